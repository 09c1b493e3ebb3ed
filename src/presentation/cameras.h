// Cameras: ten camera types, each a record that eases its eye and its view towards goals set every tick
// from the ball and the state of play; the keys and the attract mode choose the type; automatic requests
// of the match's rules take the view over for a while. The chosen output becomes the view globals that
// the software display projects with.
//
// Positions are in camera units (world units x 0.390625, the world's y becoming the camera's z), angles
// in 16384ths of a turn: a positive pitch looks down, yaw 0 looks along +z and a quarter turn along +x.
#pragma once

#include <cstdint>

#include "match/camera_view.h"
#include "match/maths.h"

namespace orb::presentation {

using match::CAMERA_TYPES;
using match::CAMERA_UNITS_PER_WORLD_UNIT;

// Flag bits of a camera record.
inline constexpr uint32_t CAM_EYE_X = 0x2;
inline constexpr uint32_t CAM_EYE_HEIGHT = 0x4;
inline constexpr uint32_t CAM_EYE_Z = 0x8;
inline constexpr uint32_t CAM_AIM_PITCH = 0x10;
inline constexpr uint32_t CAM_AIM_YAW = 0x20;
inline constexpr uint32_t CAM_TURN_PITCH = 0x40;
inline constexpr uint32_t CAM_TURN_YAW = 0x80;
inline constexpr uint32_t CAM_CLAMP_PITCH = 0x100;
inline constexpr uint32_t CAM_CLAMP_YAW = 0x200;
inline constexpr uint32_t CAM_ALT_X = 0x400;
inline constexpr uint32_t CAM_ALT_HEIGHT = 0x800;
inline constexpr uint32_t CAM_ALT_Z = 0x1000;
inline constexpr uint32_t CAM_ZOOM = 0x2000;
inline constexpr uint32_t CAM_KEEP_X = 0x4000;
inline constexpr uint32_t CAM_KEEP_HEIGHT = 0x8000;
inline constexpr uint32_t CAM_KEEP_Z = 0x10000;

using match::CameraState;

// Where a request's camera reads a point each tick: three values (16-bit when the kind is 2), each
// times its scale; a null pointer leaves that co-ordinate alone.
struct CameraSource {
    uint8_t kind;
    double scale[3];
    const int32_t* value[3];
};

struct CameraRequest {
    uint32_t flags; // bit 0: leave the eye where it is; bit 1: do not aim at the target
    int32_t hold;   // ticks the request owns the view; 0 or less: never ended by time
    CameraState* camera;
    CameraSource reference;
    CameraSource target;
    int32_t eye[3];
    void (*on_end)();
};

// The view globals.
using match::camera_changed;
using match::camera_height;
using match::camera_output;
using match::camera_pitch;
using match::camera_type;
using match::camera_x;
using match::camera_yaw;
using match::camera_z;
using match::cameras;
using match::field_of_view;
using match::focal_length;
using match::last_camera_phase;
using match::orbit_direction;
using match::orbit_height_step;

extern CameraRequest camera_request;
using match::camera_request_pending;
// One further request, waiting for the running one's countdown (a tracked-heap block, or null).
extern CameraRequest* queued_camera_request;
// The values the request sources point at.
extern int32_t camera_eye_staging[3];
extern int32_t camera_target_values[3];
extern int32_t camera_reference_values[3];
// Ticks left before the attract mode changes the type.
extern int32_t demo_camera_countdown;

// Everything back to the state before a match (tests).
void reset_cameras();

void reset_camera_type(int32_t type);
void init_cameras();
void set_camera_eye(CameraState& camera, double x, double height, double z);
void set_camera_look_at(CameraState& camera, double x, double height, double z);
void point_camera_at(CameraState& camera, double x, double height, double z);
// One tick of a record's eased motion.
void move_camera(CameraState& camera);
// The output of a record into the view globals.
void copy_camera_view(const CameraState& camera);
// Brings the goals into [-8192, 8192); true when the current angles equal them.
bool wrap_camera_angles(CameraState& camera);
bool camera_eye_reached(const CameraState& camera);

void update_camera();
void update_demo_camera();
void select_camera_from_keys();
void set_camera_goals(const int32_t target[3]);
void update_orbit_camera(const int32_t target[3], bool snap);
void retarget_camera(int32_t type, int32_t x, int32_t height, int32_t z);
void set_all_camera_targets(int32_t x, int32_t height, int32_t z);
void get_replay_target_point(int32_t* x, int32_t* height, int32_t* z);

int32_t issue_camera_request(const CameraRequest& request);
void request_player_camera(match::PlayerRef actor, int32_t hold);
void request_stoppage_camera(int32_t x, int32_t height, int32_t z, double fov, int32_t type);
// A stoppage view held until the rules let go ends now, with its countdown.
void release_rules_camera();
void set_camera_look_point(int32_t x, int32_t height, int32_t z, double speed_x, double speed_height,
                           double speed_z);
void set_camera_target_point(int32_t x, int32_t height, int32_t z, double fov);
void update_camera_request();

// The camera hint of the set kick, and the fight camera's distance and height behind the fighters.
using match::fight_camera_distance;
using match::fight_camera_height;
using match::set_piece_camera_hint;

} // namespace orb::presentation
