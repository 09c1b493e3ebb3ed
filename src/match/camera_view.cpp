/*
 * Defines the view globals with their starting values; camera_type 3 and camera_output at
 * cameras[3] name the same record, so changing one default means changing the other.
 */
#include "match/camera_view.h"

namespace orb::match {

int32_t set_piece_camera_hint = 0;
int32_t fight_camera_distance = 0;
int32_t fight_camera_height = 0;

int32_t camera_x = 0;
int32_t camera_height = 0;
int32_t camera_z = 0;
int32_t camera_pitch = 0;
int32_t camera_yaw = 0;
double field_of_view = 50.0;
double focal_length = 686.0;
int32_t camera_type = 3;
uint32_t camera_changed = 0;
int32_t orbit_direction = 0;
int32_t orbit_height_step = 0;
uint8_t last_camera_phase = 0;
CameraState cameras[CAMERA_TYPES];
CameraState* camera_output = &cameras[3];
uint32_t camera_request_pending = 0;

} // namespace orb::match
