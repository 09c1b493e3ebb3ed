/*
 * Checks animation sampling from single tracks up to root motion, bone points and whole poses, and
 * then the loading of the player model they depend on. The fixture writes a generated model into a
 * temporary install directory and loads it into the shared default skeleton. Tests build
 * animations in memory and place them in slots of the global animation table, where the sampler
 * finds them by number. Sampled points are remembered between queries, so slot changes go together
 * with forgetting them. Teardown releases the animations first and the model after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "app/startup.h"
#include "assetgen/figure.h"
#include "assetgen/figure_body.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "host/paths.h"
#include "match/records.h"
#include "players/skeleton.h"
#include "players/standing_anim.h"
#include "support/support.h"

namespace {

using namespace orb::players;
using orb::base::FatalError;
using orb::players::ModelInstance;

// Key times are finer than frames; multiplying by this turns a frame number into a key time.
constexpr uint32_t F = KEY_TIME_PER_FRAME;
// Both the cosine and the sine of 45 degrees. A quaternion holds half its angle, so these are the
// parts of a quarter turn.
const double s45 = std::sqrt(0.5);

// Goes through the file writer and reader, so test animations take the form that loaded ones have.
// The caller owns the result and must release it with free_paf, unless a slot takes it over.
PafAnimation* make_anim(const AnimFileData& data) {
    const std::vector<uint8_t> bytes = write_paf(data);
    return read_paf(bytes);
}

class Skeleton : public testing::Test {
protected:
    void SetUp() override {
        orb::base::switches.hardware_mode = 0;
        host::set_install_dir(install.path());
        // The model files must exist before the load below, which ends in a fatal error when they
        // don't.
        ASSERT_TRUE(assetgen::write_player_model(install.path()));
        load_player_model();
    }
    void TearDown() override {
        for (uint32_t slot : used) {
            // Slots filled by share point at another slot's animation; freeing through them too
            // would release it twice.
            if (anim_table[slot].owns_paf != 0)
                free_paf(anim_table[slot].paf);
            anim_table[slot] = AnimRecord{};
        }
        forget_sampled_points();
        free_player_model();
        host::set_install_dir("");
    }
    // Fills a slot that owns its animation, leaving the freeing to TearDown. The old record is
    // overwritten without being freed, so a test uses a fresh slot for each animation.
    void put(uint32_t slot, const AnimFileData& data, uint32_t mirrored = 0) {
        anim_table[slot] = AnimRecord{};
        anim_table[slot].paf = make_anim(data);
        anim_table[slot].owns_paf = 1;
        anim_table[slot].mirrored = mirrored;
        used.push_back(slot);
        forget_sampled_points();
    }
    // Borrows the animation of a slot already filled, without claiming ownership, so one set of
    // keys can be read both plain and mirrored.
    void share(uint32_t slot, uint32_t from, uint32_t mirrored) {
        anim_table[slot] = AnimRecord{};
        anim_table[slot].paf = anim_table[from].paf;
        anim_table[slot].mirrored = mirrored;
        used.push_back(slot);
    }
    orbtest::TempDir install;
    std::vector<uint32_t> used;
};

TEST_F(Skeleton, SamplerInterpolatesAndRestartsItsCursor) {
    const float quarter[4] = {float(s45), 0, float(s45), 0};
    PafTrack track{};
    // The last key is minus the identity: the same orientation as the first with every sign
    // turned, which a plain blend would treat as far away.
    RotationKey keys[3] = {{0, {1, 0, 0, 0}}, {100, {quarter[0], 0, quarter[2], 0}}, {200, {-1, 0, 0, 0}}};
    PositionKey positions[2] = {{0, {0, 0, 0}}, {200, {10, 20, -40}}};
    track.rot_count = 3;
    track.rot_keys = keys;
    track.pos_count = 2;
    track.pos_keys = positions;
    struct Case {
        uint32_t time;
        Quat expected;
        double x;
    };
    // Half of a quarter turn is 45 degrees, and its quaternion holds half of that: pi/8.
    const double c8 = std::cos(std::numbers::pi / 8), s8 = std::sin(std::numbers::pi / 8);
    const Case cases[] = {
        {0, {1, 0, 0, 0}, 0},       {100, {s45, 0, s45, 0}, 5}, // at a key: the key itself
        {50, {c8, 0, s8, 0}, 2.5},                              // halfway through a quarter turn: an eighth
        {150, {c8, 0, s8, 0}, 7.5}, // -identity is the identity: the turn goes back the short way
        {999, {-1, 0, 0, 0}, 10},   // past the end: the last key
    };
    // The cursors live across the cases, so each search starts from where the last one ended, as
    // in playback.
    int32_t rot_cursor = 0;
    int32_t pos_cursor = 0;
    for (const Case& c : cases) {
        Quat q;
        double p[3];
        sample_track(c.time, track, rot_cursor, pos_cursor, q, p, 1.0);
        // A quaternion and its negative are the same rotation, so the result is brought to the
        // expected one's sign before comparing.
        const double sign = q.w * c.expected.w + q.y * c.expected.y < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(q.w * sign, c.expected.w, 1e-6) << c.time;
        EXPECT_NEAR(q.y * sign, c.expected.y, 1e-6) << c.time;
        EXPECT_NEAR(p[0], c.x, 1e-6) << c.time;
    }
    // Key 2 lies at time 200, beyond the 50 asked for, so the search has to go back to the start
    // instead of only forward.
    int32_t cursor = 2;
    find_rotation_key(track, 50, cursor);
    EXPECT_EQ(cursor, 0);
    cursor = 7; // past the key count
    find_rotation_key(track, 150, cursor);
    // Time 150 lies between keys 1 and 2; the cursor names the earlier.
    EXPECT_EQ(cursor, 1);
    // Opposite-sign equal keys hold that rotation throughout.
    RotationKey same[2] = {{0, {0.6f, 0.8f, 0, 0}}, {10, {-0.6f, -0.8f, 0, 0}}};
    PafTrack flip{2, 0, same, nullptr};
    Quat q;
    double p[3];
    rot_cursor = 0;
    sample_track(5, flip, rot_cursor, pos_cursor, q, p, 1.0);
    EXPECT_NEAR(std::fabs(q.w), 0.6, 1e-6);
    // The product 0.6 * 0.8 comes out the same for either overall sign. A plain halfway blend of
    // the two keys would cancel to zero.
    EXPECT_NEAR(q.w * q.x, 0.48, 1e-6);
}

TEST_F(Skeleton, RootDisplacementCoversPartialIntervals) {
    AnimFileData data = orbtest::standing_anim(4);
    data.root_motion = 1;
    // With root motion each key holds the distance covered in the interval ending at it, not a
    // place. The whole run is therefore 10 + 30 = 40 in x and 20 + 0 = 20 in z, although the last
    // key reads 30 and 0.
    data.tracks[0].positions = {{0, {0, 100, 0}}, {2 * F, {10, 100, 20}}, {4 * F, {30, 100, 0}}};
    const PafAnimation* anim = make_anim(data);
    struct Case {
        uint32_t t0, t1;
        double dx, dz;
    };
    // From F to 3F takes half of the first interval (5, 10) and half of the second (15, 0). From
    // F/2 to F is a quarter of the first: 2.5 and 5.
    const Case cases[] = {
        {F, 3 * F, 5 + 15, 10}, // half of each interval
        {F / 2, F, 2.5, 5},     // inside one interval
        {0, 4 * F, 40, 20},     // all of it
        {4 * F, 5 * F, 0, 0},   // past the end
    };
    for (const Case& c : cases) {
        double dx, dz;
        int32_t cursor = 0;
        get_root_displacement(*anim, c.t0, c.t1, dx, dz, cursor, 0);
        EXPECT_NEAR(dx, c.dx, 1e-6) << c.t0;
        EXPECT_NEAR(dz, c.dz, 1e-6) << c.t0;
        // The last argument mirrors the movement, which turns the sign of x. The cursor is reset
        // in the call so that both runs search from the same start.
        get_root_displacement(*anim, c.t0, c.t1, dx, dz, cursor = 0, 1);
        EXPECT_NEAR(dx, -c.dx, 1e-6) << c.t0;
    }
    // This copy never went into a slot, so TearDown would not find it.
    free_paf(const_cast<PafAnimation*>(anim));

    // Through the match's state: facing 0 moves along +y, facing 64 (heading -4096) along +x.
    put(312, data);
    orb::match::AnimSlots state{};
    state.main.anim = 312;
    get_anim_root_motion(state, 0, 4 * F);
    // Centimetres become units at 65536 per 100, and the animation's z, its forward direction,
    // becomes the match's y.
    EXPECT_EQ(state.root_x, std::lround(40 * 655.36));
    EXPECT_EQ(state.root_y, std::lround(20 * 655.36));
    data.tracks[0].positions = {{0, {0, 100, 0}}, {4 * F, {0, 100, 100}}};
    put(313, data);
    state = {};
    state.main.anim = 313;
    // A facing step is 64 heading units, so a quarter turn is 4096 and the 100 cm forward comes
    // out wholly in x.
    state.root_heading = -64 * 64;
    get_anim_root_motion(state, 0, 4 * F);
    EXPECT_EQ(state.root_x, 65536);
    EXPECT_EQ(state.root_y, 0);

    // A root carried farther than the coordinates reach stops at their ends.
    data.tracks[0].positions = {{0, {0, 100, 0}}, {4 * F, {-3e6f, 100, 3e7f}}};
    put(314, data);
    state = {};
    state.main.anim = 314;
    state.root_x = -100;
    state.root_y = 2'000'000'000;
    get_anim_root_motion(state, 0, 4 * F);
    // One call takes x to about -1.97 billion, still within 32 bits; the second would pass the
    // lower end. In y the first call already overshoots.
    get_anim_root_motion(state, 0, 4 * F);
    EXPECT_EQ(state.root_x, INT32_MIN);
    EXPECT_EQ(state.root_y, INT32_MAX);
}

TEST_F(Skeleton, PointsHeadingsMirrorsAndVariants) {
    // A lifted right arm: the shoulder turned about z, the root a quarter turn at the end.
    AnimFileData data = orbtest::standing_anim(10);
    // The half angle is 0.4, so the arm is turned by 0.8 radians.
    const float t = float(std::sin(0.4)), c = float(std::cos(0.4));
    data.tracks[12].rotations = {{0, {c, 0, 0, t}}, {10 * F, {c, 0, 0, t}}};
    data.tracks[0].rotations = {{0, {1, 0, 0, 0}}, {10 * F, {float(s45), 0, float(s45), 0}}};
    put(12, data);
    share(13, 12, 1);
    int32_t right[3], left[3];
    get_anim_point_position(nullptr, right, nullptr, 12, 0, BONE_RHAND, 0);
    get_anim_point_position(nullptr, left, nullptr, 13, 0, BONE_RHAND, 0);
    EXPECT_NE(right[0], 0);
    // The same bone is asked for in both slots; mirroring changes only the side it lies on.
    EXPECT_EQ(left[0], -right[0]);
    EXPECT_EQ(left[1], right[1]);
    EXPECT_EQ(left[2], right[2]);
    // This query takes a frame number, not a key time, so 10 is the last key. Only the size of the
    // quarter turn is checked here; the next line checks that mirroring reverses it.
    EXPECT_EQ(std::abs(get_anim_heading_at(12, 10)), 4096);
    EXPECT_EQ(get_anim_heading_at(12, 10), -get_anim_heading_at(13, 10));
    EXPECT_EQ(get_anim_heading_at(12, 0), 0);

    // A 100 cm root offset is 65536 in the point's units.
    AnimFileData moved = orbtest::standing_anim(2);
    moved.tracks[0].positions = {{0, {100, 0, 0}}, {2 * F, {100, 0, 0}}};
    put(20, moved);
    int32_t root[3];
    get_anim_point_position(nullptr, root, nullptr, 20, 0, BONE_ROOT, 0);
    EXPECT_EQ(root[0], 65536);
    EXPECT_EQ(root[1], 0);
    // Turned by a quarter heading the point swings from +x to -z.
    get_anim_point_position(nullptr, root, nullptr, 20, 0, BONE_ROOT, 4096);
    EXPECT_EQ(root[0], 0);
    EXPECT_EQ(root[2], -65536);

    // WEAPON is outside variant 1's tree; the point query forces variant 0.
    ModelInstance& skeleton = default_skeleton();
    skeleton.variant = 1;
    double angles[3], position[3];
    evaluate_bone(skeleton, 20, -1, 0, 0, BONE_WEAPON, angles, position);
    EXPECT_EQ(position[0], 0.0);
    EXPECT_EQ(position[1], 0.0);
    int32_t ball[3];
    get_anim_point_position(nullptr, ball, nullptr, 20, 0, BONE_WEAPON, 0);
    // The root is at height 0 in this animation, so the expected height is the bone's own offset.
    EXPECT_EQ(ball[1], std::lround(assetgen::body_bones[15].offset[1] * 655.36));
    // The forced variant is temporary: the caller's choice must be back afterwards.
    EXPECT_EQ(skeleton.variant, 1u);
    // Bones outside the skeleton give the zero point, also where the root has travelled.
    AnimFileData travels = orbtest::standing_anim(4);
    travels.root_motion = 1;
    travels.tracks[0].positions = {{0, {0, 100, 0}}, {4 * F, {30, 100, 90}}};
    put(21, travels);
    for (const uint32_t slot : {20u, 21u}) {
        // One below the first bone, one just past the sixteen, and one further out.
        for (const int bone : {-1, 16, 18}) {
            get_anim_point_position(nullptr, ball, nullptr, slot, 4 * F, bone, 0);
            EXPECT_EQ(ball[0] | ball[1] | ball[2], 0) << slot << " " << bone;
        }
    }
    // The default skeleton is shared, so the changed variant is put back.
    skeleton.variant = 0;
}

TEST_F(Skeleton, RememberedPointsFollowTheAnimationAndTheModel) {
    auto root_x = [](uint32_t slot) {
        int32_t point[3];
        get_anim_point_position(nullptr, point, nullptr, slot, 0, BONE_ROOT, 0);
        return point[0];
    };
    AnimFileData moved = orbtest::standing_anim(2);
    moved.tracks[0].positions = {{0, {100, 0, 0}}, {2 * F, {100, 0, 0}}};
    put(20, moved);
    EXPECT_EQ(root_x(20), 65536);
    // The repeat may be answered from memory and must agree with the first sampling.
    EXPECT_EQ(root_x(20), 65536);
    // Another animation in the slot, its record swapped without a word to the sampler.
    moved.tracks[0].positions = {{0, {50, 0, 0}}, {2 * F, {50, 0, 0}}};
    PafAnimation* half = make_anim(moved);
    PafAnimation* whole = anim_table[20].paf;
    // No forget_sampled_points here: the remembered point must be dropped because the record now
    // holds a different animation.
    anim_table[20].paf = half;
    EXPECT_EQ(root_x(20), 32768);
    // The slot gets its own animation back before the other is freed, or it would be left pointing
    // at released memory, and TearDown would free the wrong one.
    anim_table[20].paf = whole;
    free_paf(half);
    EXPECT_EQ(root_x(20), 65536);
    // A bigger figure reaches further.
    ModelInstance& skeleton = default_skeleton();
    // Scale 2 doubles the 100 cm offset to 200 cm, or 131072 units, so a point remembered at scale
    // 1 no longer applies.
    skeleton.model_scale = 2.0f;
    EXPECT_EQ(root_x(20), 131072);
    skeleton.model_scale = 1.0f;
    EXPECT_EQ(root_x(20), 65536);
    // Keys changed in place count once the sampler is told.
    PafAnimation& keys = *anim_table[20].paf;
    for (uint32_t i = 0; i < keys.tracks[0].pos_count; ++i)
        keys.tracks[0].pos_keys[i].p[0] = 25.0f;
    // An edit in place leaves the animation's address and the model's scale as they were, so
    // neither of the changes tried above gives it away.
    forget_sampled_points();
    EXPECT_EQ(root_x(20), 16384);
}

TEST_F(Skeleton, PoseMatchesTheSamplerOverlayAndMirror) {
    AnimFileData body = orbtest::standing_anim(10);
    const float t = float(std::sin(0.3)), c = float(std::cos(0.3));
    body.tracks[1].rotations = {{0, {c, t, 0, 0}}, {10 * F, {c, -t, 0, 0}}};
    body.tracks[9].rotations = {{0, {c, 0, 0, t}}, {10 * F, {c, 0, t, 0}}};
    AnimFileData arms = orbtest::standing_anim(10);
    arms.tracks[7].rotations = {{0, {c, 0, t, 0}}, {10 * F, {1, 0, 0, 0}}};
    arms.tracks[12].rotations = {{0, {c, t, 0, 0}}, {10 * F, {c, 0, 0, -t}}};
    put(12, body);
    share(13, 12, 1);
    put(30, arms);
    ModelInstance& skeleton = default_skeleton();
    const float origin[3] = {0, 0, 0};
    // Poses the shared skeleton and returns a copy of its records, since the next pose overwrites
    // them. Body and overlay are set to the same time.
    auto pose_of = [&](int32_t anim, int32_t overlay, int32_t time, bool flag = false) {
        orb::match::AnimSlot main{};
        main.anim = anim;
        main.time = time;
        orb::match::AnimSlot top{};
        top.anim = overlay;
        top.time = time;
        build_player_pose(skeleton, main, origin, 0.0f, &top, 0, flag);
        std::array<orb::players::PlayerRenderRecord, 16> records{};
        std::copy(std::begin(skeleton.render_records), std::end(skeleton.render_records), records.begin());
        return records;
    };
    // An overlay of -1 means none, so the two paths are compared with the body alone and with the
    // arms laid over it.
    for (int32_t overlay : {-1, 30}) {
        const auto records = pose_of(12, overlay, 3 * F);
        for (int b = 0; b < 16; ++b) {
            if (b == BONE_LHAND || b == BONE_RHAND)
                continue; // the sampler's hand point is the palm, 10 cm past the bone
            double angles[3], position[3];
            evaluate_bone(skeleton, 12, overlay, 3 * F, 3 * F, b, angles, position);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(records[b].position[i], position[i], 1e-3) << b << " overlay " << overlay;
        }
    }
    const auto plain = pose_of(12, -1, 7 * F);
    const auto mirrored = pose_of(13, -1, 7 * F);
    for (int b = 0; b < 16; ++b) {
        // Left and right trade places in a mirrored pose, so each bone is compared with its
        // opposite number, with x negated.
        const auto& twin = plain[bone_mirror[b]];
        EXPECT_NEAR(mirrored[b].position[0], -twin.position[0], 1e-3) << b;
        EXPECT_NEAR(mirrored[b].position[1], twin.position[1], 1e-3) << b;
        EXPECT_NEAR(mirrored[b].position[2], twin.position[2], 1e-3) << b;
    }
    // The man's mirror flag mirrors an unmirrored record as the record's own mirroring does, and adds
    // nothing to a mirrored one.
    for (const auto& flagged : {pose_of(12, -1, 7 * F, true), pose_of(13, -1, 7 * F, true)})
        for (int b = 0; b < 16; ++b)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(flagged[b].position[i], mirrored[b].position[i], 1e-3) << b;
}

TEST_F(Skeleton, PlayerModelBindsItsBonesOrIsFatal) {
    const ModelInstance& skeleton = default_skeleton();
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(skeleton.bone_index[b], b);
    EXPECT_EQ(skeleton.model_scale, 1.0f);
    // A y of exactly -1 is what remains when the bone contributes no direction, as the end of this
    // test shows.
    EXPECT_NE(hand_point_offset(BONE_RHAND)[1], -1.0); // the bone's direction is part of it
    EXPECT_GT(hand_point_offset(BONE_RHAND)[0], 0.0);
    EXPECT_LT(hand_point_offset(BONE_LHAND)[0], 0.0);
    free_player_model();

    // Measured with the model freed, so that the two failed loads can be shown to leave no memory
    // behind.
    const size_t before = orb::base::tracked_total_size();
    orb::players::ModelData model = assetgen::player_model();
    // With one mesh short, a bone has nothing to bind to, which must be fatal rather than leave a
    // partial skeleton.
    model.meshes.pop_back();
    install.write("sw display/tarntest.pgf", [&] {
        const auto bytes = orb::players::write_model_file(model);
        return std::string(bytes.begin(), bytes.end());
    }());
    try {
        load_player_model();
        FAIL();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 202);
        EXPECT_EQ(error.tag, "load_model_file: sw display\\tarntest.pgf");
    }
    // With the file gone the load fails at an earlier point, under a different code.
    std::remove((install.path() + "/sw display/tarntest.pgf").c_str());
    try {
        load_player_model();
        FAIL();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 196);
    }
    EXPECT_EQ(orb::base::tracked_total_size(), before);

    // A hand without a rest offset keeps the fixed part of its palm offset.
    model = assetgen::player_model();
    // A zero pivot gives no direction to extend the palm along, so only the fixed 2, -1, 6 may
    // remain.
    for (int i = 0; i < 3; ++i)
        model.meshes[BONE_RHAND].pivot()[i] = 0;
    const auto bytes = orb::players::write_model_file(model);
    install.write("sw display/tarntest.pgf", std::string(bytes.begin(), bytes.end()));
    // This load succeeds, so TearDown has a model to free again.
    load_player_model();
    EXPECT_EQ(hand_point_offset(BONE_RHAND)[0], 2.0);
    EXPECT_EQ(hand_point_offset(BONE_RHAND)[1], -1.0);
    EXPECT_EQ(hand_point_offset(BONE_RHAND)[2], 6.0);
}

TEST(SkeletonMaths, EulerAnglesOfADegenerateMatrixAreNotNaN) {
    Mat3 m;
    // An angle worked out from the ratio of two such zeros would be undefined.
    m.m[0][0] = m.m[0][1] = 0;
    m.m[2][2] = m.m[1][2] = 0;
    double e1, e2, e3;
    matrix_to_euler(m, e1, e2, e3);
    EXPECT_FALSE(std::isnan(e1) || std::isnan(e2) || std::isnan(e3));
    // The angles of a turn give back its matrix.
    const Mat3 turn = quat_to_matrix(euler_to_quat(0.3, -0.5, 0.2));
    // Different angle triples can describe the same turn, so the matrices are compared rather than
    // the angles.
    matrix_to_euler(turn, e1, e2, e3);
    const Mat3 again = quat_to_matrix(euler_to_quat(e1, e2, e3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(again.m[i][j], turn.m[i][j], 1e-9);
}

} // namespace
