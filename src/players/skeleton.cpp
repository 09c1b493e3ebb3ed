/*
 * Turns keyframed animations into bone places and turns, and owns the loaded player model.
 * sample_track reads one bone's keys and a walk from parent to child composes them:
 * build_player_pose does this for a whole drawn figure, get_anim_point_position for one point in
 * field units. Points are row vectors, so the left matrix of a product acts first. The default
 * skeleton, its hand offsets and a memo of sampled points are shared state. Until
 * load_player_model has run the default skeleton's rest offsets are zero, and code that changes a
 * model's offsets must call forget_sampled_points.
 */
#include "players/skeleton.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "match/records.h"
#include "platform/files.h"
#include "players/figure_events.h"

namespace orb::players {

// The position in this list is the bone number that the tracks, the parent table and the mirror
// table use, so the order cannot change alone. find_bone_index compares the first four letters,
// which differ for all sixteen names.
const char* const bone_names[BONE_COUNT] = {"VICON01",  "LFEMUR",  "LTIBIA", "LFOOT",    "RFEMUR",  "RTIBIA",
                                            "RFOOT",    "THORAX",  "HEAD",   "LHUMERUS", "LRADIUS", "LHAND",
                                            "RHUMERUS", "RRADIUS", "RHAND",  "WEAPON"};

namespace {

struct ChildTable {
    // Indexed by variant, bone and place. A bone has at most four children, so a list of seven
    // ends in -1, the value find_chain stops at.
    int8_t lists[2][BONE_COUNT][7];
};

// Variant 1 is variant 0 without WEAPON under the root.
constexpr ChildTable make_child_table() {
    ChildTable table{};
    constexpr int8_t tree[BONE_COUNT][5] = {
        {1, 4, 7, 15, -1}, {2, -1},  {3, -1}, {-1},     {5, -1},  {6, -1}, {-1}, {8, 12, 9, -1}, {-1},
        {10, -1},          {11, -1}, {-1},    {13, -1}, {14, -1}, {-1},    {-1}};
    for (int b = 0; b < BONE_COUNT; ++b) {
        int all = 0;
        int kept = 0;
        for (int i = 0; tree[b][i] >= 0; ++i) {
            table.lists[0][b][all++] = tree[b][i];
            // Separate counters keep the second list free of gaps: the root gets 1, 4, 7, 15 in
            // variant 0 and 1, 4, 7 in variant 1.
            if (tree[b][i] != BONE_WEAPON)
                table.lists[1][b][kept++] = tree[b][i];
        }
        for (; all < 7; ++all)
            table.lists[0][b][all] = -1;
        for (; kept < 7; ++kept)
            table.lists[1][b][kept] = -1;
    }
    return table;
}
constexpr ChildTable child_table = make_child_table();

} // namespace

const int8_t (&bone_children)[2][BONE_COUNT][7] = child_table.lists;

// The table is its own inverse: 1 gives 4 and 4 gives 1. Bones without a twin map to themselves.
const int8_t bone_mirror[BONE_COUNT] = {0, 4, 5, 6, 1, 2, 3, 7, 8, 12, 13, 14, 9, 10, 11, 15};

namespace {

// Model units (centimetres) to 24.8 field units.
constexpr double FIELD_SCALE = 655.36;
// Radians to 16384ths of a turn: the factor is about 2607.6, so pi / 2 becomes 4096.
constexpr double ANGLE_UNITS = 0.5 * 65536.0 / (4.0 * std::numbers::pi);

struct SkeletonState {
    ModelInstance skeleton;
    // The same address as skeleton.model after a load. This is the owning pointer, the one
    // free_player_model destroys through.
    ModelData* model = nullptr;
    double hand_offsets[2][3] = {}; // LHAND, RHAND
};
SkeletonState skeleton_state;
// Starts at 1 because unused memo entries carry 0 and must not match.
uint32_t sampled_points_generation = 1;
uint32_t model_loads = 0;

const PafAnimation* slot_anim(uint32_t anim) {
    return anim < ANIM_SLOTS ? anim_table[anim].paf : nullptr;
}

// The chain from the root to `bone` through the variant's tree; empty when the bone is not in it.
bool find_chain(int from, int bone, uint32_t variant, int* chain, int& length) {
    // A depth-first search: a bone is pushed on entry and popped when its subtree fails, so a
    // found chain reads root first. The caller starts length at 0. Bone 11 gives 0, 7, 9, 10, 11;
    // bone 15 in variant 1 fails and leaves length at 0.
    chain[length++] = from;
    if (from == bone)
        return true;
    for (const int8_t* child = bone_children[variant & 1][from]; *child >= 0; ++child)
        if (find_chain(*child, bone, variant, chain, length))
            return true;
    --length;
    return false;
}

// The pointer leads into the model's own mesh, so it lasts only as long as the model and sees
// changes made by scale_model_bones. A missing model, bone or mesh gives a zero offset instead of
// a failure.
const float* rest_offset(const ModelInstance& skeleton, int bone) {
    static const float zero[3] = {0, 0, 0};
    if (skeleton.model == nullptr || bone < 0 || bone >= BONE_COUNT)
        return zero;
    const int32_t mesh = skeleton.bone_index[bone];
    if (mesh < 0 || static_cast<size_t>(mesh) >= skeleton.model->meshes.size())
        return zero;
    return skeleton.model->meshes[static_cast<size_t>(mesh)].pivot();
}

// The root's sampled position as evaluate_bone places it: a root-motion animation's ground movement from
// its start, else the keys themselves.
void root_position(const PafAnimation& anim, uint32_t time, const double sampled[3], double scale,
                   double out[3]) {
    if (anim.root_motion == 1) {
        double dx = 0.0;
        double dz = 0.0;
        int32_t cursor = 0;
        // The displacement comes back in the keys' own units and is scaled here, whereas sampled
        // was already scaled by sample_track.
        get_root_displacement(anim, 0, time, dx, dz, cursor, 0);
        out[0] = dx * scale;
        out[1] = sampled[1];
        out[2] = dz * scale;
    } else {
        out[0] = sampled[0];
        out[1] = sampled[1];
        out[2] = sampled[2];
    }
}

// A 24.8 coordinate moved by a distance in model units, held inside its 32 bits: a file's keys may
// move the root any distance at all.
int32_t moved(int32_t coordinate, double distance) {
    // The sum is formed in double and clamped before the cast, because casting a double outside
    // the 32-bit range is undefined. A distance of 1.0 adds round(655.36) = 655.
    const double target = static_cast<double>(coordinate) + std::round(distance * FIELD_SCALE);
    return static_cast<int32_t>(std::clamp(target, double{INT32_MIN}, double{INT32_MAX}));
}

// A zero denominator stands for a quarter turn with the numerator's sign, and 0 over 0 is taken as
// no turn, so the division never meets a zero.
double safe_atan_quotient(double numerator, double denominator) {
    if (denominator == 0.0)
        return numerator == 0.0 ? 0.0 : std::copysign(std::numbers::pi / 2, numerator);
    return std::atan(numerator / denominator);
}

// Entries with exactly one index on the x axis change sign; m[0][0] would change twice and so
// stays. A rotation remains a rotation and can be composed like any other.
Mat3 mirror_matrix(const Mat3& m) {
    // The reflection x -> -x on both sides: the same turn seen in a mirror.
    Mat3 r = m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if ((i == 0) != (j == 0))
                r.m[i][j] = -r.m[i][j];
    return r;
}

// A whole figure in model space at heading 0, from one channel.
struct LocalPose {
    double position[BONE_COUNT][3] = {};
    Mat3 matrix[BONE_COUNT];
};

// Sampling goes through the slot's own cursors and updates them, so the next frame's key search
// carries on from here. The figure is built unmirrored in plain and reaches pose only at the end.
// Bones beyond the animation's tracks keep the default rotation and no sampled offset.
void pose_channel(const ModelInstance& skeleton, const PafAnimation& anim, int mirrored,
                  match::AnimSlot& slot, uint32_t time, LocalPose& pose) {
    const double scale = skeleton.model_scale;
    LocalPose plain;
    Quat rotation[BONE_COUNT];
    double sampled[BONE_COUNT][3] = {};
    for (int b = 0; b < BONE_COUNT && b < anim.track_count; ++b)
        sample_track(time, anim.tracks[b], slot.rotation_cursors[b], slot.position_cursors[b], rotation[b],
                     sampled[b], scale);
    // Root: a root-motion animation stays over the player's position; its height still moves.
    double root[3];
    if (anim.root_motion == 1) {
        root[0] = 0.0;
        root[1] = sampled[0][1];
        root[2] = 0.0;
    } else {
        root[0] = sampled[0][0];
        root[1] = sampled[0][1];
        root[2] = sampled[0][2];
    }
    Quat accumulated[BONE_COUNT];
    const float* offset0 = rest_offset(skeleton, 0);
    for (int i = 0; i < 3; ++i)
        plain.position[0][i] = root[i] + offset0[i];
    accumulated[0] = rotation[0];
    plain.matrix[0] = quat_to_matrix(rotation[0]);
    // Parents come before their children in bone order.
    static constexpr int parent[BONE_COUNT] = {-1, 0, 1, 2, 0, 4, 5, 0, 7, 7, 9, 10, 7, 12, 13, 0};
    for (int b = 1; b < BONE_COUNT; ++b) {
        const int p = parent[b];
        // The parent goes on the left of the quaternion product. In the row-vector matrices this
        // makes the bone's own turn act first and its parent's after it.
        accumulated[b] = quat_multiply(accumulated[p], rotation[b]);
        plain.matrix[b] = quat_to_matrix(accumulated[b]);
        const float* offset = rest_offset(skeleton, b);
        const double local[3] = {offset[0] + sampled[b][0], offset[1] + sampled[b][1],
                                 offset[2] + sampled[b][2]};
        double turned[3];
        // A joint is carried by its parent, so the parent's matrix turns the offset; the bone's
        // own turn affects only what hangs from it.
        turn_point(local, plain.matrix[p], turned);
        for (int i = 0; i < 3; ++i)
            plain.position[b][i] = plain.position[p][i] + turned[i];
    }
    if (mirrored == 0) {
        pose = plain;
        return;
    }
    // The mirror image: each bone takes its twin's place and turn, reflected.
    for (int b = 0; b < BONE_COUNT; ++b) {
        // Reading from plain while writing to pose keeps the twins from overwriting each other.
        // Bone 3 at x = 12 and bone 6 at x = -10 become bone 3 at x = 10 and bone 6 at x = -12.
        const int twin = bone_mirror[b];
        pose.position[b][0] = -plain.position[twin][0];
        pose.position[b][1] = plain.position[twin][1];
        pose.position[b][2] = plain.position[twin][2];
        pose.matrix[b] = mirror_matrix(plain.matrix[twin]);
    }
}

// Relies on the numbering: thorax, head and both arms form one unbroken run. The weapon comes
// after it and so stays with the main animation.
bool in_upper_body(int bone) {
    return bone >= BONE_THORAX && bone <= BONE_RHAND;
}

} // namespace

Quat quat_multiply(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + b.w * a.x + b.z * a.y - a.z * b.y,
            a.w * b.y + b.w * a.y + a.z * b.x - b.z * a.x, a.w * b.z + b.w * a.z + b.y * a.x - a.y * b.x};
}

// Expects a unit quaternion, since the diagonal terms hold only for one. The matrix of
// quat_multiply(a, b) equals matrix_multiply of b's matrix by a's, in that order.
Mat3 quat_to_matrix(const Quat& q) {
    Mat3 r;
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    r.m[0][0] = 1 - 2 * y * y - 2 * z * z;
    r.m[0][1] = -2 * x * y - 2 * w * z;
    r.m[0][2] = 2 * w * y - 2 * x * z;
    r.m[1][0] = 2 * w * z - 2 * x * y;
    r.m[1][1] = 1 - 2 * x * x - 2 * z * z;
    r.m[1][2] = 2 * w * x + 2 * y * z;
    r.m[2][0] = -2 * x * z - 2 * w * y;
    r.m[2][1] = 2 * y * z - 2 * w * x;
    r.m[2][2] = 1 - 2 * x * x - 2 * y * y;
    return r;
}

// Angles are in radians. With only e2 = h set, the result is (cos h/2, 0, sin h/2, 0), the heading
// turn that build_player_pose uses.
Quat euler_to_quat(double e1, double e2, double e3) {
    const double c1 = std::cos(e1 / 2), s1 = std::sin(e1 / 2);
    const double c2 = std::cos(e2 / 2), s2 = std::sin(e2 / 2);
    const double c3 = std::cos(e3 / 2), s3 = std::sin(e3 / 2);
    return {c1 * c3 * c2 - s1 * s3 * s2, c1 * s3 * s2 + s1 * c3 * c2, c1 * c3 * s2 - s1 * s3 * c2,
            -c1 * s3 * c2 - s1 * c3 * s2};
}

void matrix_to_euler(const Mat3& m, double& e1, double& e2, double& e3) {
    // atan covers half a turn, so a negative denominator adds pi: 1 over -1 gives -pi/4 + pi = 3
    // pi/4.
    e3 = safe_atan_quotient(m.m[0][1], m.m[0][0]);
    if (m.m[0][0] < 0)
        e3 += std::numbers::pi;
    // e3 has to be known first. Projecting the first row's x and y parts on that direction gives
    // their joint length, the divisor for e2.
    const double denominator = std::sin(e3) * m.m[0][1] + std::cos(e3) * m.m[0][0];
    e2 = safe_atan_quotient(m.m[0][2], denominator);
    if (denominator < 0)
        e2 += std::numbers::pi;
    e1 = safe_atan_quotient(m.m[1][2], m.m[2][2]);
    if (m.m[2][2] < 0)
        e1 += std::numbers::pi;
}

Quat slerp(const Quat& a, const Quat& b0, double u) {
    Quat b = b0;
    double d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // A quaternion and its negative are the same turn, so flipping one of them makes the blend
    // take the shorter way round.
    if (d < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    // Rounding can lift the product of two equal keys just over 1, where acos has no value. The
    // zero-sine test below protects the divisions in the same way.
    if (d >= 1.0)
        return a;
    const double angle = std::acos(d);
    const double s = std::sin(angle);
    if (s == 0.0)
        return a;
    const double ka = std::sin((1 - u) * angle) / s;
    const double kb = std::sin(u * angle) / s;
    return {a.w * ka + b.w * kb, a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb};
}

namespace {

// Both results are computed before either is stored, because each needs the old x and z. A
// positive angle carries +x towards +z.
void rotate_2d_by(double& x, double& z, double c, double s) {
    const double nx = x * c - z * s;
    const double nz = x * s + z * c;
    x = nx;
    z = nz;
}

// The cosine and sine of every whole facing's turn, taken from the same angle rotate_2d would be given.
struct FacingTurn {
    double c;
    double s;
};
// Entry i holds the turn of (i - 256) * 64 units: entry 0 is a full turn back, 256 is none and 512
// a full turn forward.
const std::array<FacingTurn, 513> facing_turns = [] {
    std::array<FacingTurn, 513> table{};
    for (int i = 0; i < 513; ++i) {
        const int32_t units = (i - 256) * 64;
        const double angle = units * 2 * std::numbers::pi / 16384.0;
        table[static_cast<size_t>(i)] = {std::cos(angle), std::sin(angle)};
    }
    return table;
}();

// Turns by an angle in 16384ths of a turn, as rotate_2d would by its radians.
void turn_by_units(double& x, double& z, int32_t units) {
    // Multiples of 64 within one turn either way come from the table: -4096 / 64 + 256 picks entry
    // 192. Other angles use the same angle expression, so the two paths agree.
    if (units % 64 == 0 && units >= -16384 && units <= 16384) {
        const FacingTurn& t = facing_turns[static_cast<size_t>(units / 64 + 256)];
        rotate_2d_by(x, z, t.c, t.s);
        return;
    }
    rotate_2d(x, z, units * 2 * std::numbers::pi / 16384.0);
}

} // namespace

void rotate_2d(double& x, double& z, double angle) {
    rotate_2d_by(x, z, std::cos(angle), std::sin(angle));
}

Mat3 matrix_multiply(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

// out must not share storage with p, since the later components still read all of p.
void turn_point(const double p[3], const Mat3& m, double out[3]) {
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j];
}

namespace {

// Leaves cursor on the last key at or before time, or on 0 when time precedes the first key. The
// scan only moves forward, so a cursor out of range or ahead of time restarts at 0. With keys at
// 0, 10 and 20, time 15 gives 1. With no keys the result is 0 and no key is read.
template <typename Key> void find_key(const Key* keys, uint32_t count, uint32_t time, int32_t& cursor) {
    if (cursor < 0 || static_cast<uint32_t>(cursor) >= count || time < keys[cursor].time)
        cursor = 0;
    while (static_cast<uint32_t>(cursor) + 1 < count && keys[cursor + 1].time <= time)
        ++cursor;
}

} // namespace

void find_rotation_key(const PafTrack& track, uint32_t time, int32_t& cursor) {
    find_key(track.rot_keys, track.rot_count, time, cursor);
}

void find_position_key(const PafTrack& track, uint32_t time, int32_t& cursor) {
    find_key(track.pos_keys, track.pos_count, time, cursor);
}

// Times outside the keys hold the first or last key. Only the position is scaled. A track with no
// keys gives the default rotation or a zero position.
void sample_track(uint32_t time, const PafTrack& track, int32_t& rot_cursor, int32_t& pos_cursor,
                  Quat& rotation, double position[3], double scale) {
    rotation = Quat{};
    if (track.rot_count > 0) {
        find_rotation_key(track, time, rot_cursor);
        const RotationKey& a = track.rot_keys[rot_cursor];
        const Quat qa{a.q[0], a.q[1], a.q[2], a.q[3]};
        if (time <= a.time || static_cast<uint32_t>(rot_cursor) + 1 >= track.rot_count) {
            rotation = qa;
        } else {
            const RotationKey& b = track.rot_keys[rot_cursor + 1];
            const Quat qb{b.q[0], b.q[1], b.q[2], b.q[3]};
            if (time >= b.time)
                rotation = qb;
            else
                rotation = slerp(qa, qb, static_cast<double>(time - a.time) / (b.time - a.time));
        }
    }
    position[0] = position[1] = position[2] = 0.0;
    if (track.pos_count > 0) {
        find_position_key(track, time, pos_cursor);
        const PositionKey& a = track.pos_keys[pos_cursor];
        double u = 0.0;
        // b starts out as a, so when there is no later key the blend below adds nothing.
        const PositionKey* b = &a;
        if (time > a.time && static_cast<uint32_t>(pos_cursor) + 1 < track.pos_count) {
            b = &track.pos_keys[pos_cursor + 1];
            u = std::min(1.0, static_cast<double>(time - a.time) / (b->time - a.time));
        }
        for (int i = 0; i < 3; ++i)
            position[i] = (a.p[i] + (b->p[i] - a.p[i]) * u) * scale;
    }
}

// The keys are read as steps, each holding the movement since the key before it. The span from t0
// to t1 sums whole steps and parts of the end ones: with keys at 0, 10 and 20 holding 0, 4 and 6,
// the span 5 to 15 gives 0.5 * 4 + 0.5 * 6 = 5. The result is unscaled, and a t1 at or before t0
// gives no movement.
void get_root_displacement(const PafAnimation& anim, uint32_t t0, uint32_t t1, double& dx, double& dz,
                           int32_t& cursor, int mirrored) {
    dx = 0.0;
    dz = 0.0;
    if (anim.track_count == 0 || t1 <= t0)
        return;
    const PafTrack& root = anim.tracks[0];
    if (root.pos_count < 2)
        return;
    find_position_key(root, t0, cursor);
    uint32_t i = static_cast<uint32_t>(cursor);
    if (i + 1 >= root.pos_count)
        return;
    const PositionKey* keys = root.pos_keys;
    const double span0 = keys[i + 1].time - keys[i].time;
    // The share of the first step that lies before t0. The clamp makes it 0 when t0 precedes the
    // first key.
    const double u0 = std::clamp((static_cast<double>(t0) - keys[i].time) / span0, 0.0, 1.0);
    if (t1 >= keys[i + 1].time) {
        dx += (1 - u0) * keys[i + 1].p[0];
        dz += (1 - u0) * keys[i + 1].p[2];
        // The min cuts the last step at t1. The loop ends with the final key, so time beyond it
        // adds no movement.
        for (uint32_t j = i + 2; j < root.pos_count && keys[j - 1].time < t1; ++j) {
            const double covered = (static_cast<double>(std::min(t1, keys[j].time)) - keys[j - 1].time) /
                                   (keys[j].time - keys[j - 1].time);
            dx += keys[j].p[0] * covered;
            dz += keys[j].p[2] * covered;
        }
    } else {
        const double u1 = (static_cast<double>(t1) - keys[i].time) / span0;
        dx += keys[i + 1].p[0] * (u1 - u0);
        dz += keys[i + 1].p[2] * (u1 - u0);
    }
    if (mirrored != 0)
        dx = -dx;
}

// Moves the stored root over the field by what the main animation covers between t0 and t1. It
// shares the root's position cursor with pose_channel, and find_key recovers wherever the other
// left it.
void get_anim_root_motion(match::AnimSlots& state, uint32_t t0, uint32_t t1) {
    if (state.main.anim < 0)
        return;
    const uint32_t slot = static_cast<uint32_t>(state.main.anim);
    const PafAnimation* anim = slot_anim(slot);
    if (anim == nullptr)
        return;
    double dx = 0.0;
    double dz = 0.0;
    get_root_displacement(*anim, t0, t1, dx, dz, state.main.position_cursors[0],
                          anim_table[slot].mirrored != 0);
    // Mirroring was applied in the animation's own frame, so it has to come before this turn.
    // Model z then becomes field y.
    turn_by_units(dx, dz, state.root_heading);
    state.root_x = moved(state.root_x, dx);
    state.root_y = moved(state.root_y, dz);
}

// Samples one bone without touching an animation slot, which is why the cursors start at 0 for
// each track. Angles are in radians and the position in scaled model units. Both stay zero when
// the animation, bone or chain is missing, and there is no other sign of failure.
void evaluate_bone(const ModelInstance& skeleton, uint32_t anim_number, int32_t overlay, uint32_t time,
                   uint32_t overlay_time, int bone, double angles[3], double position[3]) {
    angles[0] = angles[1] = angles[2] = 0.0;
    position[0] = position[1] = position[2] = 0.0;
    const PafAnimation* main = slot_anim(anim_number);
    const PafAnimation* upper = overlay >= 0 ? slot_anim(static_cast<uint32_t>(overlay)) : nullptr;
    if (main == nullptr || main->track_count < BONE_COUNT || bone < 0 || bone >= BONE_COUNT ||
        (upper != nullptr && upper->track_count < BONE_COUNT))
        return;
    int chain[BONE_COUNT];
    int length = 0;
    if (!find_chain(BONE_ROOT, bone, skeleton.variant, chain, length))
        return;
    bool through_thorax = false;
    for (int i = 0; i < length; ++i)
        through_thorax = through_thorax || chain[i] == BONE_THORAX;
    // A bone at or beyond the thorax takes its whole chain, root included, from the overlay at the
    // overlay's time. The rest stay on the main animation.
    const PafAnimation& anim = upper != nullptr && through_thorax ? *upper : *main;
    const uint32_t t = upper != nullptr && through_thorax ? overlay_time : time;
    const double scale = skeleton.model_scale;

    Quat rotation;
    double sampled[3];
    int32_t rot_cursor = 0;
    int32_t pos_cursor = 0;
    sample_track(t, anim.tracks[0], rot_cursor, pos_cursor, rotation, sampled, scale);
    double root[3];
    root_position(anim, t, sampled, scale, root);
    const float* offset0 = rest_offset(skeleton, 0);
    for (int i = 0; i < 3; ++i)
        position[i] = root[i] + offset0[i];
    Mat3 matrix = quat_to_matrix(rotation);
    // The root needs no walk down the chain. A turn by h leaves -sin h and cos h in the last row,
    // so the negated atan2 gives h back.
    if (bone == BONE_ROOT) {
        // The heading: where the turned forward axis points.
        angles[1] = -std::atan2(matrix.m[2][0], matrix.m[2][2]);
        return;
    }
    Quat accumulated = rotation;
    for (int i = 1; i < length; ++i) {
        const int b = chain[i];
        const float* offset = rest_offset(skeleton, b);
        rot_cursor = 0;
        pos_cursor = 0;
        sample_track(t, anim.tracks[b], rot_cursor, pos_cursor, rotation, sampled, scale);
        const double local[3] = {offset[0] + sampled[0], offset[1] + sampled[1], offset[2] + sampled[2]};
        double turned[3];
        // matrix is still the parent's here. It takes in this bone's rotation only after the
        // offset has been turned.
        turn_point(local, matrix, turned);
        for (int k = 0; k < 3; ++k)
            position[k] += turned[k];
        accumulated = quat_multiply(accumulated, rotation);
        matrix = quat_to_matrix(accumulated);
    }
    // For a hand the point moves on from the joint by the hand's offset, which turns with the hand
    // itself.
    if (bone == BONE_RHAND || bone == BONE_LHAND) {
        double turned[3];
        turn_point(hand_point_offset(bone), matrix, turned);
        for (int k = 0; k < 3; ++k)
            position[k] += turned[k];
    }
    double e1, e2, e3;
    matrix_to_euler(matrix, e1, e2, e3);
    angles[0] = e1;
    angles[1] = -e2;
    angles[2] = e3;
}

namespace {

// The default skeleton's bone points as sampled, before mirroring and turning: the planners and the
// officials ask for the same few points of the same animations many times a tick. An entry holds only
// while the animation record, the model and the generation it was sampled under are unchanged.
struct SampledPoint {
    uint32_t generation = 0;
    uint32_t anim = 0;
    uint32_t time = 0;
    int32_t bone = -1;
    const PafAnimation* paf = nullptr;
    const ModelData* model = nullptr;
    float scale = 0.0f;
    double angles[3] = {};
    double position[3] = {};

    // Different requests can land in one slot, so the whole request is compared, the scale for
    // exact equality. The variant is left out because entries are sampled with variant 0.
    bool matches(uint32_t a, uint32_t t, int b, const PafAnimation* p, const ModelInstance& skeleton) const {
        return generation == sampled_points_generation && anim == a && time == t && bone == b && paf == p &&
               model == skeleton.model && scale == skeleton.model_scale;
    }
    void keep(uint32_t a, uint32_t t, int b, const PafAnimation* p, const ModelInstance& skeleton,
              const double a3[3], const double p3[3]) {
        generation = sampled_points_generation;
        anim = a;
        time = t;
        bone = b;
        paf = p;
        model = skeleton.model;
        scale = skeleton.model_scale;
        std::memcpy(angles, a3, sizeof angles);
        std::memcpy(position, p3, sizeof position);
    }
};
constexpr uint32_t SAMPLED_POINT_SLOTS = 4096;
SampledPoint sampled_points[SAMPLED_POINT_SLOTS];

// One slot for a request and no probing: a clash overwrites the older entry and costs only a new
// sampling. The shift folds high bits down, since the remainder by 4096 keeps just the low twelve.
SampledPoint& sampled_point_slot(uint32_t anim, uint32_t time, int bone) {
    const uint32_t key = (anim * 2654435761u) ^ (time * 40503u) ^ (static_cast<uint32_t>(bone) * 97u);
    return sampled_points[(key ^ (key >> 15)) % SAMPLED_POINT_SLOTS];
}

} // namespace

uint32_t sampled_points_version() {
    return sampled_points_generation;
}

// Raising the generation makes the stored entries stale at once, without clearing 4096 slots.
void forget_sampled_points() {
    // Generation 0 marks an empty slot; a wrap skips it.
    if (++sampled_points_generation == 0)
        ++sampled_points_generation;
}

// The point is relative to the figure's ground position, so the player's place still has to be
// added. A missing animation or a bone number out of range leaves zeros in both outputs.
// angles_out may be null.
void get_anim_point_position(const ModelInstance* skeleton, int32_t out[3], int32_t angles_out[3],
                             uint32_t anim, uint32_t time, int bone, int32_t heading, bool mirror) {
    out[0] = out[1] = out[2] = 0;
    if (angles_out != nullptr)
        angles_out[0] = angles_out[1] = angles_out[2] = 0;
    const PafAnimation* paf = slot_anim(anim);
    // No point for a bone the skeleton lacks, rather than the root's travel taken from nothing.
    if (paf == nullptr || bone < 0 || bone >= BONE_COUNT)
        return;
    // In software mode the caller's skeleton gives way to the default one. The const_cast is
    // needed because variant is changed for the sampling and restored after it.
    ModelInstance& chosen = skeleton == nullptr || base::switches.hardware_mode == 0
                                ? skeleton_state.skeleton
                                : const_cast<ModelInstance&>(*skeleton);
    double angles[3];
    double position[3];
    // Only the default skeleton's points are remembered; another instance is sampled afresh on
    // each call.
    SampledPoint* memo =
        &chosen == &skeleton_state.skeleton ? &sampled_point_slot(anim, time, bone) : nullptr;
    if (memo != nullptr && memo->matches(anim, time, bone, paf, chosen)) {
        std::memcpy(angles, memo->angles, sizeof angles);
        std::memcpy(position, memo->position, sizeof position);
    } else {
        const uint32_t saved_variant = chosen.variant;
        // Variant 1 has no weapon in its tree, so a request for the ball point would find no
        // chain.
        chosen.variant = 0;
        evaluate_bone(chosen, anim, -1, time, 0, bone, angles, position);
        // Takes the root's ground travel out again, so the point is measured from where the player
        // stands. The height stays in.
        if (paf->root_motion == 1) {
            double root[3];
            evaluate_bone(chosen, anim, -1, time, 0, BONE_ROOT, angles, root);
            position[0] -= root[0];
            position[2] -= root[2];
        }
        chosen.variant = saved_variant;
        if (memo != nullptr)
            memo->keep(anim, time, bone, paf, chosen, angles, position);
    }
    // A mirrored slot and a mirrored request do not cancel: one or both give a single reflection.
    // The memo keeps the unmirrored point, so both cases can use the same entry.
    const bool mirrored = mirror || anim_table[anim].mirrored != 0;
    if (angles_out != nullptr) {
        angles_out[0] = static_cast<int32_t>(std::lround(angles[0] * ANGLE_UNITS));
        angles_out[1] = static_cast<int32_t>(std::lround(-angles[1] * ANGLE_UNITS));
        angles_out[2] = static_cast<int32_t>(std::lround(angles[2] * ANGLE_UNITS));
        // Reflecting x keeps the first angle and reverses the other two.
        if (mirrored) {
            angles_out[1] = -angles_out[1];
            angles_out[2] = -angles_out[2];
        }
    }
    if (mirrored)
        position[0] = -position[0];
    // The turn follows the mirroring, which belongs to the figure's own frame. A point at z = 100
    // with heading 4096 moves to x = 100, and the scale makes that 65536.
    turn_by_units(position[0], position[2], -heading);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int32_t>(std::lround(position[i] * FIELD_SCALE));
}

// Gives the root's own turn in 16384ths of a turn and throws the point away. A missing animation
// gives 0.
int32_t get_anim_heading_at(uint32_t anim, int32_t frame) {
    int32_t point[3];
    int32_t angles[3];
    get_anim_point_position(nullptr, point, angles, anim, static_cast<uint32_t>(frame) * KEY_TIME_PER_FRAME,
                            BONE_ROOT, 0);
    return angles[1];
}

// Tracks are numbered by bone, so more than BONE_WEAPON of them means the ball point has its own
// track.
int anim_has_contact_data(uint32_t anim) {
    const PafAnimation* paf = slot_anim(anim);
    return paf != nullptr && paf->track_count > BONE_WEAPON ? 1 : 0;
}

// Poses the body, lays the overlay's upper body over it, then turns and places each bone. heading
// is in radians. Without a usable main animation it returns at once and the instance keeps its
// last pose.
void build_player_pose(ModelInstance& instance, match::AnimSlot& main, const float position[3], float heading,
                       match::AnimSlot* overlay, int pass, bool main_mirrored, bool overlay_mirrored) {
    if (main.anim < 0)
        return;
    const PafAnimation* body = slot_anim(static_cast<uint32_t>(main.anim));
    if (body == nullptr || body->track_count < BONE_COUNT)
        return;
    auto clamped = [](const match::AnimSlot& slot, const PafAnimation& anim) {
        // Holds the time between 0 and length - 1, so a slot that ran past its end shows the last
        // moment: length 40 and time 55 give 39. Negative times and empty animations give 0.
        const uint32_t length = anim_length(anim);
        const uint32_t last = length > 0 ? length - 1 : 0;
        return std::min(static_cast<uint32_t>(std::max(slot.time, 0)), last);
    };
    LocalPose pose;
    pose_channel(instance, *body, main_mirrored || anim_table[main.anim].mirrored != 0, main,
                 clamped(main, *body), pose);
    const PafAnimation* upper = nullptr;
    if (overlay != nullptr && overlay->anim >= 0)
        upper = slot_anim(static_cast<uint32_t>(overlay->anim));
    // An overlay with too few tracks is passed over, and the main animation keeps the upper body.
    if (upper != nullptr && upper->track_count >= BONE_COUNT) {
        // The upper body hangs from the main root's place, turned by the overlay's root.
        LocalPose top;
        pose_channel(instance, *upper, overlay_mirrored || anim_table[overlay->anim].mirrored != 0, *overlay,
                     clamped(*overlay, *upper), top);
        for (int b = 0; b < BONE_COUNT; ++b) {
            if (!in_upper_body(b))
                continue;
            // With the main root at height 90, the overlay's root at 100 and its head at 165, the
            // head lands at 155.
            for (int i = 0; i < 3; ++i)
                pose.position[b][i] = pose.position[0][i] + top.position[b][i] - top.position[0][i];
            pose.matrix[b] = top.matrix[b];
        }
    }
    const Mat3 turn = quat_to_matrix(euler_to_quat(0.0, heading, 0.0));
    const bool software = base::switches.hardware_mode == 0;
    // Bone positions are written in any case; this switch skips only the vertex work.
    const bool place_meshes = !software && figure_events.meshes_unseen() == 0;
    const ModelData* model = instance.model;
    for (int b = 0; b < BONE_COUNT; ++b) {
        double world[3];
        turn_point(pose.position[b], turn, world);
        for (int i = 0; i < 3; ++i)
            instance.positions[b][i] = static_cast<float>(world[i] + position[i]);
        // The bone's turn acts first and the figure's heading second, matching how the positions
        // were turned above.
        const Mat3 matrix = matrix_multiply(pose.matrix[b], turn);
        if (software) {
            PlayerRenderRecord& record = instance.render_records[b];
            for (int i = 0; i < 3; ++i) {
                record.position[i] = instance.positions[b][i];
                for (int j = 0; j < 3; ++j)
                    record.matrix[i][j] = matrix.m[i][j];
            }
            continue;
        }
        if (!place_meshes)
            continue;
        const int32_t mesh = instance.bone_index[b];
        if (model == nullptr || mesh < 0 || static_cast<size_t>(mesh) >= model->meshes.size())
            continue;
        const std::vector<float>& points = model->meshes[static_cast<size_t>(mesh)].vertices;
        BoneBatch& batch = instance.bone_batches[b];
        batch.points.resize(points.size());
        // Vertices are turned about the bone's joint and then shifted to it. A tail of fewer than
        // three floats is skipped, and the count below leaves it out too.
        for (size_t v = 0; v + 2 < points.size(); v += 3) {
            const double p[3] = {points[v], points[v + 1], points[v + 2]};
            double turned[3];
            turn_point(p, matrix, turned);
            for (int i = 0; i < 3; ++i)
                batch.points[v + i] = static_cast<float>(turned[i] + instance.positions[b][i]);
        }
        batch.count = static_cast<int32_t>(points.size() / 3);
    }
    // In software mode the render records are the whole result; batches and shadow belong to the
    // hardware path.
    if (software)
        return;
    if (place_meshes)
        figure_events.copy_pose_to_batches(instance);
    // The last argument is the ball flag: a ball in hand casts its own round shadow.
    if (instance.shadow_code >= 0)
        figure_events.cast_object_shadow(instance, instance.shadow_code, pass);
}

// Finds the first mesh whose name starts with the bone's first four letters in either case, so
// "lfoot_a" counts as LFOOT. Shorter names are passed over, which keeps the letter index in range.
// The result is -1 when nothing fits.
int find_bone_index(const ModelData& model, int bone) {
    if (bone < 0 || bone >= BONE_COUNT)
        return -1;
    for (size_t m = 0; m < model.meshes.size(); ++m) {
        const std::string& name = model.meshes[m].bone_name;
        if (name.size() < 4)
            continue;
        bool same = true;
        for (size_t i = 0; i < 4; ++i)
            same = same && std::toupper(static_cast<unsigned char>(name[i])) == bone_names[bone][i];
        if (same)
            return static_cast<int>(m);
    }
    return -1;
}

// Bakes scale, turn and shift into both kinds of batch. It starts from the model's own points, so
// repeated calls do not build on each other. A point is scaled, turned about x, y and z in that
// order, shifted, and then has x and y negated. Rotations are in radians.
void transform_model_vertices(ModelInstance& instance, const float position[3], const float rotation[3],
                              const float scale[3]) {
    Mat3 matrix;
    for (int axis = 0; axis < 3; ++axis) {
        // Turning about an axis mixes the other two columns.
        const int a = axis == 0 ? 1 : 0;
        const int b = axis == 2 ? 1 : 2;
        const double c = std::cos(rotation[axis]);
        const double s = std::sin(rotation[axis]);
        for (int row = 0; row < 3; ++row) {
            const double ca = matrix.m[row][a];
            const double cb = matrix.m[row][b];
            matrix.m[row][a] = ca * c - cb * s;
            matrix.m[row][b] = cb * c + ca * s;
        }
    }
    // Comes before the model test, so an instance without a model still loses its old bone points.
    reset_model_bone_batches(instance);
    if (instance.model == nullptr)
        return;
    // Every mesh moves into the static batch of its pass, in mesh order, as the batches were built.
    for (RenderBatch& batch : instance.batches)
        batch.vertex_count = 0;
    const auto& meshes = instance.model->meshes;
    for (size_t m = 0; m < meshes.size() && m < static_cast<size_t>(MAX_MODEL_MESHES); ++m) {
        const uint32_t pass = instance.passes[m];
        if (pass >= static_cast<uint32_t>(TEXTURE_PASSES))
            continue;
        RenderBatch& batch = instance.batches[pass];
        const std::vector<float>& points = meshes[m].vertices;
        // Takes the smaller of the stated count, with negatives as 0, and the points really
        // present.
        const size_t count = std::min<size_t>(
            static_cast<size_t>(std::max<int16_t>(meshes[m].vertex_count, 0)), points.size() / 3);
        // The batch's vector is not grown here: its size is the limit, and surplus vertices are
        // dropped.
        for (size_t v = 0; v < count && static_cast<size_t>(batch.vertex_count) < batch.vertices.size();
             ++v) {
            const double p[3] = {points[3 * v] * scale[0], points[3 * v + 1] * scale[1],
                                 points[3 * v + 2] * scale[2]};
            double turned[3];
            turn_point(p, matrix, turned);
            batch.vertices[static_cast<size_t>(batch.vertex_count++)] = {
                static_cast<float>(-(turned[0] + position[0])),
                static_cast<float>(-(turned[1] + position[1])), static_cast<float>(turned[2] + position[2])};
        }
    }
    // The same transform again, now with one batch for each bone, and without regard to the pass
    // or the stated vertex count.
    for (int b = 0; b < BONE_COUNT; ++b) {
        const int32_t mesh = instance.bone_index[b];
        if (mesh < 0 || static_cast<size_t>(mesh) >= instance.model->meshes.size())
            continue;
        const std::vector<float>& points = instance.model->meshes[static_cast<size_t>(mesh)].vertices;
        BoneBatch& batch = instance.bone_batches[b];
        batch.points.resize(points.size());
        for (size_t v = 0; v + 2 < points.size(); v += 3) {
            const double p[3] = {points[v] * scale[0], points[v + 1] * scale[1], points[v + 2] * scale[2]};
            double turned[3];
            turn_point(p, matrix, turned);
            batch.points[v] = static_cast<float>(-(turned[0] + position[0]));
            batch.points[v + 1] = static_cast<float>(-(turned[1] + position[1]));
            batch.points[v + 2] = static_cast<float>(turned[2] + position[2]);
        }
        batch.count = static_cast<int32_t>(points.size() / 3);
    }
}

// Changes the model itself, so instances sharing it follow, and calls multiply: 1.1 twice gives
// 1.21. Only the weapon's vertices are scaled; for the other bones just the joints move.
void scale_model_bones(ModelInstance& instance, float factor) {
    if (instance.model == nullptr)
        return;
    // The bones' rest offsets change in place.
    forget_sampled_points();
    auto& meshes = instance.model->meshes;
    for (int b = 0; b < BONE_COUNT; ++b) {
        const int32_t mesh = instance.bone_index[b];
        if (mesh < 0 || static_cast<size_t>(mesh) >= meshes.size())
            continue;
        for (int i = 0; i < 3; ++i)
            meshes[static_cast<size_t>(mesh)].pivot()[i] *= factor;
        if (b == BONE_WEAPON)
            for (float& value : meshes[static_cast<size_t>(mesh)].vertices)
                value *= factor;
    }
}

// Only the low bit counts, so 3 means variant 1.
void set_model_variant(ModelInstance& instance, uint32_t variant) {
    instance.variant = variant & 1;
    figure_events.apply_variant_counts(instance);
}

// The channels are left as they are; clear_bone_channels deals with those.
void reset_model_bone_batches(ModelInstance& instance) {
    for (BoneBatch& batch : instance.bone_batches) {
        batch.points.clear();
        batch.count = 0;
    }
}

// end is excluded, and the range is cut to the real bones. Bit k of mask picks channel k, so a
// mask of 5 clears channels 0 and 2.
void clear_bone_channels(ModelInstance& instance, int first, int end, uint32_t mask) {
    for (int b = std::max(first, 0); b < end && b < BONE_COUNT; ++b)
        for (int k = 0; k < 4; ++k)
            if ((mask & (1u << k)) != 0)
                instance.bone_batches[b].channels[k] = 0;
}

// The reference stays good across loads because the same object is assigned to. The model pointer
// inside it does not survive a reload.
ModelInstance& default_skeleton() {
    return skeleton_state.skeleton;
}

// Counts completed loads, and freeing does not lower it, so a changed number means a new model.
uint32_t player_model_loads() {
    return model_loads;
}

// Zero until a model is loaded. A bone other than the right hand gets the left hand's offset, so
// check the bone first, as evaluate_bone does.
const double* hand_point_offset(int bone) {
    return skeleton_state.hand_offsets[bone == BONE_RHAND ? 1 : 0];
}

void load_player_model() {
    // The old model goes first, so the two are never held in memory together.
    free_player_model();
    const char* path = base::switches.hardware_mode != 0 ? HW_PLAYER_MODEL : SW_PLAYER_MODEL;
    char tag[512];
    std::snprintf(tag, sizeof tag, "load_model_file: %s", path);
    auto* model = new (base::allocate_memory(sizeof(ModelData), "player model")) ModelData{};
    // The model was built in place inside a block from allocate_memory, so teardown takes the
    // destructor and then free_memory; a plain delete would not match.
    auto fail = [&](base::FatalCode code, int error) {
        model->~ModelData();
        base::free_memory(model);
        base::fatal_error_detail(code, static_cast<uint32_t>(error), tag, 0);
    };
    if (load_model_file(*model, path) == 0) {
        const bool exists = platform::file_exists(path) != 0;
        fail(exists ? 202 : 196, exists ? EINVAL : ENOENT);
    }
    ModelInstance& skeleton = skeleton_state.skeleton;
    skeleton = ModelInstance{};
    skeleton.model = model;
    bind_model_bones(skeleton);
    skeleton.model_scale = 1.0f;
    // The ball point is part of every player figure.
    if (find_bone_index(*model, BONE_WEAPON) < 0) {
        // fail destroys the model, so the skeleton drops its pointer first.
        skeleton = ModelInstance{};
        fail(202, EINVAL);
    }
    // Ownership passes to the shared state only after the checks, so free_player_model cannot meet
    // a model that fail already destroyed.
    skeleton_state.model = model;
    ++model_loads;
    // A new model may sit at the old one's address, which the memo's pointer test would not
    // notice.
    forget_sampled_points();
    static constexpr int hands[2] = {BONE_LHAND, BONE_RHAND};
    for (int h = 0; h < 2; ++h) {
        const float* d = rest_offset(skeleton, hands[h]);
        const double length = std::sqrt(double{d[0]} * d[0] + double{d[1]} * d[1] + double{d[2]} * d[2]);
        // The offset is a fixed part plus 10 units along the hand's rest direction. A right-hand
        // rest offset of (3, 0, 4) has length 5 and gives (2 + 6, -1, 6 + 8) = (8, -1, 14). A zero
        // rest offset leaves the fixed part alone.
        const double fixed[3] = {h == 1 ? 2.0 : -2.0, -1.0, 6.0};
        for (int i = 0; i < 3; ++i)
            skeleton_state.hand_offsets[h][i] = fixed[i] + (length > 0.0 ? 10.0 * d[i] / length : 0.0);
    }
}

// With nothing loaded it still resets the state, so load_player_model can call it every time. The
// reset also clears the hand offsets and the skeleton's pointer to the freed model.
void free_player_model() {
    if (skeleton_state.model != nullptr) {
        skeleton_state.model->~ModelData();
        base::free_memory(skeleton_state.model);
    }
    skeleton_state = SkeletonState{};
    forget_sampled_points();
}

} // namespace orb::players
