// The view of the match: the camera records, the view globals the software display projects with, and
// the few camera values the rules and the players set or read (the type chosen, whether a request of the
// rules holds the view, the set kick's and the fight's camera hints). The cameras' motion lives above.
//
// Positions are in camera units (world units x 0.390625, the world's y becoming the camera's z), angles
// in 16384ths of a turn: a positive pitch looks down, yaw 0 looks along +z and a quarter turn along +x.
#pragma once

#include <cstdint>

namespace orb::match {

inline constexpr int CAMERA_TYPES = 10;
inline constexpr double CAMERA_UNITS_PER_WORLD_UNIT = 0.390625;

struct CameraState {
    uint32_t flags;
    int32_t distance;
    double alt_reference[3];
    double look_reference[3];
    double eye_goal[3];
    double eye_speed[3];
    double eye_max_speed[3];
    double eye_acceleration[3];
    double eye[3];
    double look_at[3];
    double pitch;
    double yaw;
    double pitch_goal;
    double yaw_goal;
    double pitch_speed;
    double yaw_speed;
    double pitch_acceleration;
    double yaw_acceleration;
    int32_t response;
    double zoom_out_rate;
    double zoom_in_rate;
    double fov_goal;
    double fov;
    double fov_rest;
    // What the frame shows when this record is the output.
    double out_fov;
    int32_t out_eye[3];
    int32_t out_pitch;
    int32_t out_yaw;
};

// The view globals.
extern int32_t camera_x;
extern int32_t camera_height;
extern int32_t camera_z;
extern int32_t camera_pitch;
extern int32_t camera_yaw;
extern double field_of_view;
extern double focal_length;
extern int32_t camera_type;
extern uint32_t camera_changed;
extern int32_t orbit_direction;
extern int32_t orbit_height_step;
extern uint8_t last_camera_phase;
extern CameraState cameras[CAMERA_TYPES];
// The record whose output the frame uses.
extern CameraState* camera_output;
// Set while a camera request owns the view.
extern uint32_t camera_request_pending;

// The camera hint of the set kick (2 while the kicker is in his kicking animation), and the fight camera's
// distance and height behind the fighters.
extern int32_t set_piece_camera_hint;
extern int32_t fight_camera_distance;
extern int32_t fight_camera_height;

} // namespace orb::match
