/*
 * Turns key poses of a sixteen-bone figure into a keyed animation. A timeline eases and blends
 * neighbouring keys, the blended pose is solved into bone rotations by inverse kinematics for legs
 * and arms, and forward kinematics then yields the joints, palms and ball. The builder samples a
 * figure function at even steps, aligns the quaternion signs and drops rotation keys that
 * interpolation can restore. Solving runs from the pelvis outwards, because limbs are solved in
 * their parent's axes and the ball may hang on the palms. Lengths are centimetres, and angles in
 * poses are degrees.
 */
#include "assetgen/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assetgen/figure_body.h"

namespace assetgen::motion {
namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;

V3 offset_of(int bone) {
    const float* o = body_bones[bone].offset;
    return {o[0], o[1], o[2]};
}

double dot(const Quat& a, const Quat& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

// The input must not be the zero quaternion, as its length is the divisor.
Quat normalised(Quat q) {
    const double n = std::sqrt(dot(q, q));
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

double wrap(double angle) {
    while (angle > PI)
        angle -= 2 * PI;
    while (angle <= -PI)
        angle += 2 * PI;
    return angle;
}

// The palm relative to the forearm's origin: the wrist, then the sampler's palm offset for a hand that
// hangs straight down its forearm.
V3 palm_in_forearm(int side) {
    return {side == 1 ? 2.0 : -2.0, -29.0 - 11.0, 6.0};
}

// Both tables are indexed by side, 0 for left and 1 for right. The solver also counts on bone
// order: shin and foot follow their thigh, and the forearm follows its upper arm.
constexpr int THIGH[2] = {orb::players::BONE_LFEMUR, orb::players::BONE_RFEMUR};
constexpr int UPPER_ARM[2] = {orb::players::BONE_LHUMERUS, orb::players::BONE_RHUMERUS};

// Leg rotations (thigh, shin, foot) reaching the foot point to `target`, given in the pelvis's axes.
void solve_leg(const Quat& pelvis, int side, V3 target_local, double foot_pitch, bool level_in_world,
               double yaw, Quat out[3]) {
    const V3 hip = offset_of(THIGH[side]);
    const V3 d = target_local - hip;
    const double l1 = 47.0;
    // The ankle sits 2 cm off the shin's axis, so the triangle uses the slanted length of about
    // 48.04 and `tilt`, about 2.4 degrees, is added back to the knee turn.
    const double l2 = std::hypot(48.0, 2.0);
    const double tilt = std::atan2(2.0, 48.0);
    const double zeta = std::atan2(d.x, -d.y);
    const double down = std::hypot(d.x, d.y) * (d.y <= 0 ? 1.0 : -1.0);
    double r = std::hypot(down, d.z);
    // Keeps the triangle solvable and `r` off zero for the division below. A target beyond about
    // 95.03 cm is aimed at with a nearly straight leg, and the foot stops short of it.
    r = std::clamp(r, std::fabs(l1 - l2) + 0.01, l1 + l2 - 0.01);
    // Law of cosines: `gamma` is the inner angle at the knee and `spread` the angle between the
    // thigh and the line from hip to target. For a target 90 cm straight below the hip, `gamma` is
    // about 142.5 degrees, so the knee bends 37.5, the thigh swings 19 forward and the shin turns
    // back 39.9 with the tilt.
    const double gamma = std::acos(std::clamp((l1 * l1 + l2 * l2 - r * r) / (2 * l1 * l2), -1.0, 1.0));
    const double knee = PI - gamma;
    const double toward = std::atan2(-d.z, down);
    const double spread = std::acos(std::clamp((l1 * l1 + r * r - l2 * l2) / (2 * l1 * r), -1.0, 1.0));
    const double alpha = toward - spread;
    out[0] = turn_z(zeta / DEG) * turn_x(alpha / DEG);
    out[1] = turn_x((knee + tilt) / DEG);
    const Quat shin_world = pelvis * out[0] * out[1];
    // The foot's own turn cancels what pelvis, thigh and shin add up to. A planted foot thus keeps
    // just the figure's yaw and its own pitch however the pelvis leans, while a local foot follows
    // the pelvis.
    const Quat wanted = level_in_world ? turn_y(yaw) * turn_x(-foot_pitch) : pelvis * turn_x(-foot_pitch);
    out[2] = inverse(shin_world) * wanted;
}

// Upper arm and forearm rotations putting the palm at `target` (figure space).
void solve_arm(const Quat& chest, V3 shoulder, int side, V3 target, double twist, Quat& upper, Quat& fore) {
    // The closed form below leaves out the palm's sideways offset and the twist, so the aim point
    // is moved by the remaining miss on successive rounds while `target` stays fixed.
    V3 aim = target;
    for (int round = 0; round < 4; ++round) {
        const V3 d = rotate(inverse(chest), aim - shoulder);
        const double want = length(d);
        auto reach = [&](double bend) {
            return V3{0, -33, 0} + rotate(turn_x(-bend), palm_in_forearm(side));
        };
        // Bisects the elbow bend in degrees. The distance from shoulder to palm shrinks as the
        // elbow bends, so a reach that is too long raises the lower bound. A target beyond the
        // straight arm's 73.3 cm or so drives the bend to 0, and one too near drives it to 150.
        double lo = 0.0;
        double hi = 150.0;
        for (int i = 0; i < 30; ++i) {
            const double mid = (lo + hi) / 2;
            if (length(reach(mid)) > want)
                lo = mid;
            else
                hi = mid;
        }
        const double bend = (lo + hi) / 2;
        const V3 v = reach(bend);
        const double r0 = std::hypot(v.y, v.z);
        // Scales the aim to the palm's radius in the y-z plane; the floor on `want` avoids
        // dividing by zero when the target is at the shoulder.
        const V3 u = d * (r0 / std::max(want, 1e-6));
        const double phi = std::atan2(v.z, v.y);
        // The turn about z leaves z unchanged, so the turn about x alone must bring the palm to
        // the height `u.z`. The sine has two solutions, hence the two values of `alpha` tried
        // below.
        const double c = std::asin(std::clamp(u.z / r0, -1.0, 1.0));
        double best_alpha = 0;
        double best_rho = 0;
        double best_cost = 1e9;
        for (double alpha : {c - phi, PI - c - phi}) {
            const double y1 = v.y * std::cos(alpha) - v.z * std::sin(alpha);
            // With `y1` near zero the arm points along z, where a turn about z moves nothing, so 0
            // is taken instead of dividing by it.
            const double rho = std::fabs(y1) < 1e-9 ? 0.0 : std::atan2(-u.x / y1, u.y / y1);
            // Prefers the smaller swing, with sideways turns weighing five times as much as
            // forward ones. For a target straight below the shoulder, one candidate needs a half
            // turn about z and the other none, so the second wins.
            const double cost = std::fabs(wrap(rho)) + 0.2 * std::fabs(wrap(alpha));
            if (cost < best_cost) {
                best_cost = cost;
                best_alpha = alpha;
                best_rho = rho;
            }
        }
        upper = turn_z(wrap(best_rho) / DEG) * turn_x(wrap(best_alpha) / DEG) * turn_y(twist);
        fore = turn_x(-bend);
        // The palm sits 2 cm off the arm's plane: aim again by what was missed.
        const V3 palm = shoulder + rotate(chest * upper, v);
        aim = aim + (target - palm);
    }
}

} // namespace

double length(V3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The axis may have any length but zero, since it is divided by its length here.
Quat turn(V3 axis, double degrees) {
    const double half = degrees * DEG / 2;
    const double s = std::sin(half);
    const double n = length(axis);
    // The sampler turns row vectors with x mirrored against the usual quaternion form.
    return {std::cos(half), axis.x / n * s, -axis.y / n * s, -axis.z / n * s};
}

// As used here, `a * b` applies `b` first and then `a`, so a bone's world turn is its parent's
// world turn times its own.
Quat operator*(const Quat& a, const Quat& b) {
    return orb::players::quat_multiply(a, b);
}

// The conjugate is the inverse for unit quaternions only.
Quat inverse(const Quat& q) {
    return {q.w, -q.x, -q.y, -q.z};
}

V3 rotate(const Quat& q, V3 v) {
    const orb::players::Mat3 m = orb::players::quat_to_matrix(q);
    const double p[3] = {v.x, v.y, v.z};
    double out[3];
    orb::players::turn_point(p, m, out);
    return {out[0], out[1], out[2]};
}

Pose stand() {
    Pose pose;
    pose.leg[0].foot = {-11, 2, 1};
    pose.leg[1].foot = {11, 2, 1};
    pose.arm[0].out = 8;
    pose.arm[1].out = 8;
    pose.arm[0].elbow = 12;
    pose.arm[1].elbow = 12;
    return pose;
}

// The order matters: the legs need the pelvis, the arms need the chest, the palms need the
// finished joint chain and the ball needs the palms.
Solved solve(const Pose& pose) {
    using namespace orb::players;
    Solved s;
    s.root = pose.root;
    const Quat pelvis = turn_y(pose.yaw) * turn_x(pose.pitch) * turn_z(-pose.roll);
    // Bones not assigned below, such as the hands, keep this default rotation.
    for (Quat& q : s.rotation)
        q = Quat{};
    s.rotation[BONE_ROOT] = pelvis;
    for (int side = 0; side < 2; ++side) {
        const Leg& leg = pose.leg[side];
        // A local foot is given from the hip in the pelvis's axes. Otherwise it is a point in
        // figure space, so the root is subtracted and the pelvis's turn undone.
        const V3 target =
            leg.local ? offset_of(THIGH[side]) + leg.foot : rotate(inverse(pelvis), leg.foot - pose.root);
        Quat q[3];
        solve_leg(pelvis, side, target, leg.pitch, !leg.local, pose.yaw, q);
        for (int i = 0; i < 3; ++i)
            s.rotation[THIGH[side] + i] = q[i];
    }
    const Quat spine = turn_y(pose.spine_yaw) * turn_x(pose.spine_pitch) * turn_z(-pose.spine_roll);
    s.rotation[BONE_THORAX] = spine;
    s.rotation[BONE_HEAD] = turn_y(pose.head_yaw) * turn_x(pose.head_pitch);
    const Quat chest = pelvis * spine;
    const V3 thorax = pose.root + rotate(pelvis, offset_of(BONE_THORAX));
    for (int side = 0; side < 2; ++side) {
        const Arm& arm = pose.arm[side];
        const int upper = UPPER_ARM[side];
        if (arm.reach) {
            const V3 shoulder = thorax + rotate(chest, offset_of(upper));
            solve_arm(chest, shoulder, side, arm.target, arm.twist, s.rotation[upper], s.rotation[upper + 1]);
        } else {
            // Outward swing and twist change sign on the left so that equal values give mirrored
            // arms; forward swing and elbow bend need no mirroring.
            const double out = side == 1 ? arm.out : -arm.out;
            s.rotation[upper] =
                turn_z(out) * turn_x(-arm.forward) * turn_y(side == 1 ? arm.twist : -arm.twist);
            s.rotation[upper + 1] = turn_x(-arm.elbow);
        }
    }
    // Forward kinematics as the sampler does it.
    static constexpr int parent[16] = {-1, 0, 1, 2, 0, 4, 5, 0, 7, 7, 9, 10, 7, 12, 13, 0};
    Quat world[16];
    world[0] = pelvis;
    s.joint[0] = pose.root;
    // One pass is enough because a parent's index in the table is lower than its child's.
    for (int b = 1; b < 16; ++b) {
        world[b] = world[parent[b]] * s.rotation[b];
        s.joint[b] = s.joint[parent[b]] + rotate(world[parent[b]], offset_of(b));
    }
    for (int side = 0; side < 2; ++side) {
        const int hand = side == 1 ? BONE_RHAND : BONE_LHAND;
        // Removes the 29 cm from elbow to wrist, as the hand's joint is already at the wrist.
        s.palm[side] = s.joint[hand] + rotate(world[hand], palm_in_forearm(side) - V3{0, -29, 0});
    }
    s.ball = ball_place(pose, s, pose.ball);
    // The track holds the ball's shift from the weapon bone's rest offset, in the pelvis's axes. A
    // ball in rest mode therefore gives zero, apart from rounding.
    s.ball_track = rotate(inverse(pelvis), s.ball - pose.root) - offset_of(BONE_WEAPON);
    return s;
}

// The palms in `figure` must already be filled in. The mode is passed apart from `pose.ball` so
// that a blend can place the ball by both of its keys' modes.
V3 ball_place(const Pose& pose, const Solved& figure, Ball mode) {
    switch (mode) {
    case Ball::hands:
        return lerp(figure.palm[0], figure.palm[1], 0.5) + pose.ball_nudge;
    case Ball::right:
        return figure.palm[1] + pose.ball_nudge;
    case Ball::left:
        return figure.palm[0] + pose.ball_nudge;
    case Ball::at:
        return pose.ball_at;
    case Ball::rest:
    default: {
        const Quat pelvis = turn_y(pose.yaw) * turn_x(pose.pitch) * turn_z(-pose.roll);
        return pose.root + rotate(pelvis, offset_of(orb::players::BONE_WEAPON));
    }
    }
}

// Eases in and out with zero slope at both ends: 0.25 gives 0.15625 and 0.5 stays 0.5.
double smooth(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

Pose blend(const Pose& a0, const Pose& b0, double u) {
    Pose a = a0;
    Pose b = b0;
    // Arms and legs in different modes meet as targets.
    for (int side = 0; side < 2; ++side) {
        // The arm set by angles is solved once, and its palm becomes the target, so both ends can
        // be mixed as points.
        if (a.arm[side].reach != b.arm[side].reach) {
            Pose& angled = a.arm[side].reach ? b : a;
            angled.arm[side].target = solve(angled).palm[side];
            angled.arm[side].reach = true;
        }
        if (a.leg[side].local != b.leg[side].local) {
            Pose& local = a.leg[side].local ? a : b;
            local.leg[side].foot = solve(local).joint[THIGH[side] + 2];
            local.leg[side].local = false;
        }
    }
    auto mix = [u](double x, double y) { return x + (y - x) * u; };
    // Fields not mixed below, such as the ball's mode, switch over at the halfway point.
    Pose r = u < 0.5 ? a : b;
    r.root = lerp(a.root, b.root, u);
    // Angles mix as plain numbers without taking the short way round: yaw from 170 to -170 passes
    // through 0, whereas 170 to 190 turns 20 degrees.
    r.yaw = mix(a.yaw, b.yaw);
    r.pitch = mix(a.pitch, b.pitch);
    r.roll = mix(a.roll, b.roll);
    r.spine_pitch = mix(a.spine_pitch, b.spine_pitch);
    r.spine_yaw = mix(a.spine_yaw, b.spine_yaw);
    r.spine_roll = mix(a.spine_roll, b.spine_roll);
    r.head_pitch = mix(a.head_pitch, b.head_pitch);
    r.head_yaw = mix(a.head_yaw, b.head_yaw);
    for (int side = 0; side < 2; ++side) {
        r.leg[side].foot = lerp(a.leg[side].foot, b.leg[side].foot, u);
        r.leg[side].pitch = mix(a.leg[side].pitch, b.leg[side].pitch);
        Arm& arm = r.arm[side];
        arm.forward = mix(a.arm[side].forward, b.arm[side].forward);
        arm.out = mix(a.arm[side].out, b.arm[side].out);
        arm.twist = mix(a.arm[side].twist, b.arm[side].twist);
        arm.elbow = mix(a.arm[side].elbow, b.arm[side].elbow);
        arm.target = lerp(a.arm[side].target, b.arm[side].target, u);
    }
    r.ball_at = lerp(a.ball_at, b.ball_at, u);
    r.ball_nudge = lerp(a.ball_nudge, b.ball_nudge, u);
    return r;
}

// Keys must be added in ascending frame order, because the lookup scans them in sequence.
Timeline& Timeline::key(double frame, const Pose& pose) {
    keys_.emplace_back(frame, pose);
    return *this;
}

// Needs at least one key. `from` and `to` go together: when `from` is given, `to` is written too.
Pose Timeline::at(double frame, Ball* from, Ball* to, double* share) const {
    size_t i = 0;
    while (i + 1 < keys_.size() && keys_[i + 1].first <= frame)
        ++i;
    // Before the first key, after the last or exactly on a key, that pose is returned unblended.
    // Past this point the frame lies strictly between two keys, so the divisor below is positive.
    if (i + 1 >= keys_.size() || frame <= keys_[i].first) {
        const Pose& only = keys_[i].second;
        if (from != nullptr)
            *from = *to = only.ball;
        if (share != nullptr)
            *share = 0;
        return only;
    }
    const double u = smooth((frame - keys_[i].first) / (keys_[i + 1].first - keys_[i].first));
    if (from != nullptr) {
        *from = keys_[i].second.ball;
        *to = keys_[i + 1].second.ball;
    }
    if (share != nullptr)
        *share = u;
    return blend(keys_[i].second, keys_[i + 1].second, u);
}

Solved Timeline::solve_at(double frame) const {
    Ball from = Ball::rest;
    Ball to = Ball::rest;
    double u = 0;
    const Pose pose = at(frame, &from, &to, &u);
    Solved s = solve(pose);
    // The blended pose carries one ball mode that flips halfway, which would make the ball jump.
    // Placing it by both modes and mixing by the eased share gives a continuous path, and the
    // track is then recomputed to match.
    if (from != to) {
        s.ball = lerp(ball_place(pose, s, from), ball_place(pose, s, to), u);
        const Quat pelvis = s.rotation[0];
        s.ball_track = rotate(inverse(pelvis), s.ball - pose.root) - offset_of(orb::players::BONE_WEAPON);
    }
    return s;
}

orb::players::AnimFileData build_motion(const MotionSpec& spec) {
    using orb::players::KEY_TIME_PER_FRAME;
    const uint32_t sub = std::max<uint32_t>(spec.substeps, 1);
    const uint32_t n = std::max<uint32_t>(spec.frames, 1) * sub;
    // Whole-number division may drop a remainder, so the last key's time is computed from the
    // frame count instead.
    const uint32_t step_time = KEY_TIME_PER_FRAME / sub;
    std::vector<Solved> samples;
    samples.reserve(n + 1);
    for (uint32_t f = 0; f <= n; ++f) {
        samples.push_back(spec.figure(static_cast<double>(f) / sub));
        // One hemisphere per track, so that the sampler turns the short way.
        if (f > 0)
            for (int b = 0; b < 16; ++b) {
                Quat& q = samples[f].rotation[b];
                q = normalised(q);
                // A quaternion and its negative are the same rotation. The previous sample has
                // already been aligned, so the choice of sign carries along the whole track.
                if (dot(q, samples[f - 1].rotation[b]) < 0)
                    q = {-q.w, -q.x, -q.y, -q.z};
            }
        else
            for (Quat& q : samples[0].rotation)
                q = normalised(q);
    }
    // Both ends and the listed exact frames must survive thinning. With 2 substeps, exact frame 3
    // is sample 6.
    auto keep = [&](uint32_t f) {
        return f == 0 || f == n || (f % sub == 0 && spec.exact_frames.count(f / sub) != 0);
    };
    orb::players::AnimFileData anim;
    anim.root_motion = spec.root_motion;
    anim.tracks.resize(16);
    for (int b = 0; b < 16; ++b) {
        // Thin the keys: a key goes when the turn between its neighbours passes within a small angle of it.
        std::vector<uint32_t> kept = {0};
        for (uint32_t f = 1; f < n; ++f) {
            if (keep(f)) {
                kept.push_back(f);
                continue;
            }
            const uint32_t from = kept.back();
            // Spans stay short, so the search stays cheap.
            bool fits = f + 1 - from <= 24;
            // Tests whether a span from the last kept key to sample f + 1 reproduces the samples
            // it would skip. If not, f is kept; the span up to f has either passed this test
            // already or is a single step.
            for (uint32_t g = from + 1; g <= f && fits; ++g) {
                const double u = static_cast<double>(g - from) / (f + 1 - from);
                const Quat q = orb::players::slerp(samples[from].rotation[b], samples[f + 1].rotation[b], u);
                // The dot product of unit quaternions is the cosine of half the angle between
                // them, so the 0.3 degree tolerance is halved.
                fits = std::fabs(dot(q, samples[g].rotation[b])) > std::cos(0.3 * DEG / 2);
            }
            if (!fits)
                kept.push_back(f);
        }
        kept.push_back(n);
        for (uint32_t f : kept) {
            const Quat& q = samples[f].rotation[b];
            anim.tracks[b].rotations.push_back({f == n ? spec.frames * KEY_TIME_PER_FRAME : f * step_time,
                                                {float(q.w), float(q.x), float(q.y), float(q.z)}});
        }
    }
    for (uint32_t f = 0; f <= n; ++f) {
        const V3 root = samples[f].root;
        V3 stored = root;
        if (spec.root_motion != 0) {
            const V3 before = f > 0 ? samples[f - 1].root : root;
            // With root motion, x and z are stored as steps from the previous sample while y stays
            // absolute: x positions 0, 3, 7 become 0, 3, 4.
            stored = {root.x - before.x, root.y, root.z - before.z};
        }
        const uint32_t time = f == n ? spec.frames * KEY_TIME_PER_FRAME : f * step_time;
        anim.tracks[0].positions.push_back({time, {float(stored.x), float(stored.y), float(stored.z)}});
        const V3 ball = samples[f].ball_track;
        // Track 15 is the ball's. Like the root's, its positions are written for every sample
        // without thinning.
        anim.tracks[15].positions.push_back({time, {float(ball.x), float(ball.y), float(ball.z)}});
    }
    return anim;
}

} // namespace assetgen::motion
