// Motion design for the player figure: a pose is a handful of joint angles plus foot and hand targets,
// solved into per-bone rotations on the game's skeleton; a motion is a pose per frame, written as an
// animation file with keys thinned where the motion is slow.
//
// Figure space: centimetres, y up, the man facing +z with his right side on +x, the ground at y = 0.
// Angles are in degrees.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "players/anim_table.h"
#include "players/skeleton.h"

namespace assetgen::motion {

struct V3 {
    double x = 0;
    double y = 0;
    double z = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline V3 lerp(V3 a, V3 b, double u) {
    return a + (b - a) * u;
}
double length(V3 v);

using orb::players::Quat;
// The rotation that turns points about `axis` by `degrees` (right-handed) as the game's sampler applies it.
Quat turn(V3 axis, double degrees);
inline Quat turn_x(double degrees) {
    return turn({1, 0, 0}, degrees);
}
inline Quat turn_y(double degrees) {
    return turn({0, 1, 0}, degrees);
}
inline Quat turn_z(double degrees) {
    return turn({0, 0, 1}, degrees);
}
Quat operator*(const Quat& a, const Quat& b);
Quat inverse(const Quat& q);
V3 rotate(const Quat& q, V3 v);

// Where a foot goes: its bone point (the sole, 2 cm up at rest) in figure space, or relative to its hip in
// the pelvis's axes when `local`.
struct Leg {
    V3 foot;
    double pitch = 0; // toes up (+) or down (-)
    bool local = false;
};

// An arm by angles (forward raise, outward raise, twist, elbow bend), or reaching its palm to a target in
// figure space.
struct Arm {
    double forward = 0;
    double out = 0;
    double twist = 0;
    double elbow = 0;
    bool reach = false;
    V3 target;
};

enum class Ball { rest, hands, right, left, at };

struct Pose {
    V3 root{0, 100, 0};
    double yaw = 0;   // + turns toward the man's right
    double pitch = 0; // + leans forward
    double roll = 0;  // + drops the right hip
    double spine_pitch = 0;
    double spine_yaw = 0;
    double spine_roll = 0;
    double head_pitch = 0;
    double head_yaw = 0;
    Leg leg[2]; // left, right
    Arm arm[2]; // left, right
    Ball ball = Ball::rest;
    V3 ball_at;    // for Ball::at, in figure space
    V3 ball_nudge; // added to a held ball's place
};

// The standing man: feet under the hips, arms hanging.
Pose stand();

// The whole figure for one pose.
struct Solved {
    Quat rotation[16];
    V3 root;
    V3 joint[16];  // bone points in figure space
    V3 palm[2];    // left, right
    V3 ball;       // the ball point in figure space
    V3 ball_track; // what track 15's position keys carry
};
Solved solve(const Pose& pose);
// The ball's place for a pose under one mode.
V3 ball_place(const Pose& pose, const Solved& figure, Ball mode);

// Blends two poses' numbers; the ball's place is blended after solving.
Pose blend(const Pose& a, const Pose& b, double u);
double smooth(double u);

// A timeline of poses at frames; between keys the blend eases in and out.
class Timeline {
public:
    Timeline& key(double frame, const Pose& pose);
    Pose at(double frame, Ball* from = nullptr, Ball* to = nullptr, double* u = nullptr) const;
    Solved solve_at(double frame) const;

private:
    std::vector<std::pair<double, Pose>> keys_;
};

// One animation file: `frames` frames, the figure given per frame time (frames are sampled at whole
// frames and the end). Root motion moves the root in x and z and the file stores it as deltas.
struct MotionSpec {
    uint32_t frames = 1;
    uint8_t root_motion = 0;
    std::function<Solved(double frame)> figure;
    std::set<uint32_t> exact_frames; // contact, release and turn frames keep their keys
    uint32_t substeps = 1;           // samples a frame: more where feet must stay put between frames
};
orb::players::AnimFileData build_motion(const MotionSpec& spec);

} // namespace assetgen::motion
