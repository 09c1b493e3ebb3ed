// The 16-bone skeleton: sampling animations at a key time, bone points for the AI, root motion, the
// whole-figure pose for drawing, the shared player model, and the model-instance operations of the pose.
#pragma once

#include <cstdint>

#include "players/anim_table.h"
#include "players/model_file.h"

namespace orb::match {
struct AnimSlot;
struct AnimSlots;
} // namespace orb::match

namespace orb::players {

enum Bone : int {
    BONE_ROOT = 0,
    BONE_LFEMUR = 1,
    BONE_LTIBIA = 2,
    BONE_LFOOT = 3,
    BONE_RFEMUR = 4,
    BONE_RTIBIA = 5,
    BONE_RFOOT = 6,
    BONE_THORAX = 7,
    BONE_HEAD = 8,
    BONE_LHUMERUS = 9,
    BONE_LRADIUS = 10,
    BONE_LHAND = 11,
    BONE_RHUMERUS = 12,
    BONE_RRADIUS = 13,
    BONE_RHAND = 14,
    BONE_WEAPON = 15,
};
inline constexpr int BONE_COUNT = 16;
extern const char* const bone_names[BONE_COUNT];
// Children per variant (0 with WEAPON, 1 without), ended by -1.
extern const int8_t (&bone_children)[2][BONE_COUNT][7];
// Each bone's left-right twin.
extern const int8_t bone_mirror[BONE_COUNT];

// Quaternion, scalar first.
struct Quat {
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
// Row-major; a point p turns as p M (row vector times matrix).
struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

Quat quat_multiply(const Quat& a, const Quat& b);
Mat3 quat_to_matrix(const Quat& q);
Quat euler_to_quat(double e1, double e2, double e3);
// Never NaN: a 0/0 quotient counts as angle 0.
void matrix_to_euler(const Mat3& m, double& e1, double& e2, double& e3);
Quat slerp(const Quat& a, const Quat& b, double u);
void rotate_2d(double& x, double& z, double angle);
Mat3 matrix_multiply(const Mat3& a, const Mat3& b);
void turn_point(const double p[3], const Mat3& m, double out[3]);

// Moves the cursor to the last key at or below the time; a cursor at or past the end, or past the time,
// restarts at 0.
void find_rotation_key(const PafTrack& track, uint32_t time, int32_t& cursor);
void find_position_key(const PafTrack& track, uint32_t time, int32_t& cursor);
// Interpolated rotation and position (times the scale) of one track.
void sample_track(uint32_t time, const PafTrack& track, int32_t& rot_cursor, int32_t& pos_cursor,
                  Quat& rotation, double position[3], double scale);
// Ground movement of a root-motion animation between two key times, in model units.
void get_root_displacement(const PafAnimation& anim, uint32_t t0, uint32_t t1, double& dx, double& dz,
                           int32_t& cursor, int mirrored);
// Adds the main channel's root movement between t0 and t1, turned by the state's heading, to its 24.8
// position.
void get_anim_root_motion(match::AnimSlots& state, uint32_t t0, uint32_t t1);

// The orientation (radians) and model-space position of a bone; the overlay (-1 for none) drives the
// chains through THORAX. A bone outside the skeleton's tree gives zeros.
void evaluate_bone(const ModelInstance& skeleton, uint32_t anim, int32_t overlay, uint32_t time,
                   uint32_t overlay_time, int bone, double angles[3], double position[3]);
// A bone's point relative to where the player stands, turned by the heading (16384ths of a turn), in
// 24.8 field units (x, height, y); `angles` in 16384ths (may be null). Null skeleton: the default one.
// `mirror` mirrors the point also where the animation's record does not (a slot played mirrored by its
// flag).
void get_anim_point_position(const ModelInstance* skeleton, int32_t out[3], int32_t angles[3], uint32_t anim,
                             uint32_t time, int bone, int32_t heading, bool mirror = false);
// Bone points are remembered as sampled; whoever changes an animation or the model in place forgets them
// (loading or freeing the animations or the model does).
void forget_sampled_points();
// Changes whenever they are forgotten: what is derived from bone points holds while it stays the same.
uint32_t sampled_points_version();
// The root's turning angle at a frame, in 16384ths of a turn (positive toward the man's right).
int32_t get_anim_heading_at(uint32_t anim, int32_t frame);
// Whether an animation carries the ball point's track.
int anim_has_contact_data(uint32_t anim);

// Poses a whole figure for drawing: the main slot drives the body, the overlay slot (its anim -1 for
// none, or null) the upper body. Heading in radians. A channel plays mirrored when its animation's record
// is, or when the man's own flag asks for it (a slot that sets the flag on an unmirrored file).
void build_player_pose(ModelInstance& instance, match::AnimSlot& main, const float position[3], float heading,
                       match::AnimSlot* overlay, int pass, bool main_mirrored = false,
                       bool overlay_mirrored = false);

// The first mesh whose bone name, upper-cased, starts with the skeleton bone's 4-letter name; -1 for none.
int find_bone_index(const ModelData& model, int bone);
void transform_model_vertices(ModelInstance& instance, const float position[3], const float rotation[3],
                              const float scale[3]);
void scale_model_bones(ModelInstance& instance, float factor);
void set_model_variant(ModelInstance& instance, uint32_t variant);
void reset_model_bone_batches(ModelInstance& instance);
void clear_bone_channels(ModelInstance& instance, int first, int end, uint32_t mask);

// The default skeleton, built on the shared player model.
ModelInstance& default_skeleton();
// Counts the player model's loads: copies of the default skeleton made before the last load point at a
// model that is gone.
uint32_t player_model_loads();
// The palm offsets of RHAND and LHAND derived at model load.
const double* hand_point_offset(int bone);
inline constexpr const char* HW_PLAYER_MODEL = "3d display\\pgfs\\midplayer_shorthair.pgf";
inline constexpr const char* SW_PLAYER_MODEL = "sw display\\tarntest.pgf";
void load_player_model();
void free_player_model();

} // namespace orb::players
