/*
 * Checks the match cameras from the single movement step up to whole matches. Goals are set in a
 * camera record from the ball, the players, the keys or a request; `move_camera` then draws the
 * record towards them, and `copy_camera_view` publishes the result in the view globals.
 * `update_camera` runs this for the set once a tick, and a pending request takes the view from the
 * chosen type until the stoppage countdown is 0. Nearly everything lives in globals, so the
 * fixtures reset them around each test. World positions become camera units by a factor of
 * 0.390625, and angles run 16384 to the turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "../match/match_fixture.h"
#include "platform/match_keys.h"
#include "platform/random.h"
#include "platform/window.h"
#include "presentation/cameras.h"

using namespace orb;
using namespace orb::presentation;

namespace {

// Clears the globals both before and after a test, since the cameras, the replay state and the
// hardware switch outlive the fixture object and would leak into the next test.
class Cameras : public testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        replay_viewing = 0;
        vcr_mode = 0;
        replay_target_kind = 0;
        replay_target = 0;
    }
    void TearDown() override {
        reset_cameras();
        replay_viewing = 0;
        base::switches.hardware_mode = 0;
    }

    // A record that only does what its flags ask.
    static CameraState bare(uint32_t flags) {
        // The zeroed record has its eye, angles and speeds at 0, so the expected values can be
        // worked out from the goals alone. The field of view starts at its goal of 50, and
        // `response` divides the distance to a goal, so a smaller one pulls harder.
        CameraState camera{};
        camera.flags = flags;
        camera.response = 400;
        camera.fov_goal = camera.fov = camera.out_fov = 50;
        return camera;
    }

    static void press(uint8_t key) {
        // The latch records that the key went down and the state that it is still held. Code that
        // takes a key clears the latch, while `release` clears the state and leaves the latch
        // alone.
        platform::key_latch_table[key] = 1;
        platform::key_state_table[key] = 128;
    }
    static void release(uint8_t key) { platform::key_state_table[key] = 0; }

    // Takes the height second, in camera order, whereas the ball keeps its height in `z` and its
    // second ground axis in `y`. The record holds 65536ths of a world unit.
    static void ball_at(int32_t x, int32_t height, int32_t y) {
        match::MatchBall& ball = match::match_state.ball;
        ball.x = x * 65536;
        ball.z = height * 65536;
        ball.y = y * 65536;
    }
};

TEST_F(Cameras, MoverSteps) {
    // Half a turn exactly is taken backwards.
    CameraState turn = bare(CAM_TURN_YAW);
    // 8192 is half of 16384, so both ways round are equally long. The way back gives an
    // acceleration of -8192 / 400 = -20.48, and the speed gains four times that in one move:
    // -81.92.
    turn.yaw_goal = 8192;
    move_camera(turn);
    EXPECT_LT(turn.yaw, 0);
    EXPECT_DOUBLE_EQ(turn.yaw_speed, 4 * (-8192.0 / 400));

    // Near the goal, already heading there: braking replaces the smaller pull.
    CameraState braking = bare(CAM_TURN_YAW);
    // The pull would be 100 / 400 = 0.25. Stopping from a speed of 20 within 100 takes 20 * 20 /
    // (2 * 100) = 2, which is larger, so braking wins and the speed drops from 20 to 12.
    braking.yaw_goal = 100;
    braking.yaw_speed = 20;
    move_camera(braking);
    EXPECT_DOUBLE_EQ(braking.yaw_acceleration, -20.0 * 20 / 200);
    EXPECT_DOUBLE_EQ(braking.yaw_speed, 20 - 4 * 2.0);

    // Angles turn at most 256 a tick and snap below 1.
    CameraState fast = bare(CAM_TURN_PITCH);
    // With a response of 1 the pull is the whole 5000, so the speed would be 20000 without the
    // limit.
    fast.response = 1;
    fast.pitch_goal = 5000;
    move_camera(fast);
    EXPECT_DOUBLE_EQ(fast.pitch_speed, 256);
    CameraState snap = bare(CAM_TURN_PITCH | CAM_TURN_YAW);
    snap.pitch_goal = 0.5;
    // The snap must also clear a speed already gained; left at 30, it would carry the camera off
    // its goal again on the next move.
    snap.yaw_speed = 30;
    snap.yaw_goal = -0.75;
    move_camera(snap);
    EXPECT_DOUBLE_EQ(snap.pitch, 0.5);
    EXPECT_DOUBLE_EQ(snap.yaw, -0.75);
    EXPECT_DOUBLE_EQ(snap.yaw_speed, 0);

    // The eye: its own speed limit, 300 for a limit of 0, and a snap within 5.
    CameraState eye = bare(CAM_EYE_X | CAM_EYE_HEIGHT | CAM_EYE_Z);
    eye.response = 1;
    // The three axes take one rule each: x stops at its own limit of 100, the height at the 300
    // that stands in for a limit of 0, and z is 4.5 from its goal and lands on it at once.
    eye.eye_goal[0] = 10000;
    eye.eye_max_speed[0] = 100;
    eye.eye_goal[1] = -10000;
    eye.eye_goal[2] = 4.5;
    eye.eye_speed[2] = 3;
    move_camera(eye);
    EXPECT_DOUBLE_EQ(eye.eye[0], 100);
    EXPECT_DOUBLE_EQ(eye.eye[1], -300);
    EXPECT_DOUBLE_EQ(eye.eye[2], 4.5);
    EXPECT_DOUBLE_EQ(eye.eye_speed[2], 0);
    EXPECT_EQ(eye.out_eye[0], 100);

    // Clamps: the pitch to 0..2048, the yaw to the half turn in front.
    CameraState clamped = bare(CAM_CLAMP_PITCH | CAM_CLAMP_YAW);
    // The pitch is above its range and the yaw below its own, so both ends of the clamping are
    // used. 4096 is a quarter turn to either side.
    clamped.pitch = 2500;
    clamped.yaw = -5000;
    move_camera(clamped);
    EXPECT_DOUBLE_EQ(clamped.pitch, 2048);
    EXPECT_DOUBLE_EQ(clamped.yaw, -4096);
}

// A camera of the set, which remembers its last aim, aims as a lone record does at every step: when the
// point moves, comes back, or meets the eye (goals unchanged), and after its goals were set by hand.
TEST_F(Cameras, KnownAimFollowsTheLookAtPoint) {
    struct Step {
        double x, height, z;
        bool overwrite; // the goals are set by hand before the step
    };
    // The eye stands at (0, 2000, 0). The second step repeats the point after the goals were
    // overwritten, so a remembered aim must notice that its goals have changed, not just the
    // point. The fourth point is level with the eye and straight behind it, the fifth returns to
    // the first, and the last is the eye itself, where there is no direction to aim in.
    const Step steps[] = {{1000, 0, 0, false},     {1000, 0, 0, true},  {0, 500, 1000, false},
                          {0, 2000, -2000, false}, {1000, 0, 0, false}, {0, 2000, 0, true}};
    CameraState& own = cameras[5];
    own = bare(CAM_AIM_PITCH | CAM_AIM_YAW);
    CameraState lone = bare(CAM_AIM_PITCH | CAM_AIM_YAW);
    for (CameraState* camera : {&own, &lone})
        camera->eye[1] = 2000;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.x << ' ' << step.height << ' ' << step.z);
        for (CameraState* camera : {&own, &lone}) {
            if (step.overwrite)
                camera->pitch_goal = camera->yaw_goal = 77;
            // The overwrite comes before this call and the move after it, so both records meet the
            // changed goals in the same order.
            point_camera_at(*camera, step.x, step.height, step.z);
            move_camera(*camera);
        }
        EXPECT_EQ(own.pitch_goal, lone.pitch_goal);
        EXPECT_EQ(own.yaw_goal, lone.yaw_goal);
    }
    EXPECT_EQ(own.pitch_goal, 77); // the point on the eye leaves the goals alone
}

// A camera at rest is left alone while nothing writes its record; whatever does write it (its goals, its
// flags, its angles) sets it moving again exactly as a lone record moves. The replay camera stands for the
// set: the tick's own goal setting leaves it alone outside a replay.
TEST_F(Cameras, ACameraAtRestMovesAgainOnceItsRecordIsWritten) {
    // The ball stays put for the whole test, so whatever moves the camera comes from the writes to
    // its record.
    ball_at(1000, 0, 2000);
    CameraState& own = cameras[9];
    own.flags |= CAM_EYE_X | CAM_EYE_HEIGHT | CAM_EYE_Z | CAM_AIM_PITCH | CAM_AIM_YAW | CAM_TURN_PITCH |
                 CAM_TURN_YAW | CAM_ZOOM;
    point_camera_at(own, 0, 0, 0);
    // Copied after the flags and the look-at point are set, so both records start out byte for
    // byte the same.
    CameraState lone = own;
    // Ticks of the set beside moves of the lone record, until the record stops changing.
    const auto come_to_rest = [&] {
        for (int tick = 0; tick < 5000; ++tick) {
            // Rest means that a whole move changes no byte of the lone record. The set's camera is
            // compared first, so it has to be right on the last tick before rest too.
            const CameraState before = lone;
            update_camera();
            move_camera(lone);
            ASSERT_EQ(std::memcmp(&lone, &own, sizeof own), 0) << "tick " << tick;
            if (std::memcmp(&before, &lone, sizeof lone) == 0)
                return;
        }
        FAIL() << "the camera never came to rest";
    };

    struct Edit {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. The same write
        // goes to both records, so any later difference comes from how the set handles its camera.
        void (*write)(CameraState&);
    };
    // After the last one the record goes on changing for more than 5,000 ticks, so it comes last.
    const Edit edits[] = {
        {"eye goal", [](CameraState& c) { c.eye_goal[0] += 700; }},
        {"pitch goal", [](CameraState& c) { c.pitch_goal = 300; }},
        {"field of view goal", [](CameraState& c) { c.fov_goal = 25; }},
        {"flags", [](CameraState& c) { c.flags &= ~CAM_AIM_YAW; }},
        {"yaw", [](CameraState& c) { c.yaw += 40; }},
        {"look-at point", [](CameraState& c) { point_camera_at(c, 900, 100, -400); }},
    };
    // The edits pile up: each starts from the rest reached after the one before, and `CAM_AIM_YAW`
    // stays cleared for the last two.
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        come_to_rest();
        edit.write(own);
        edit.write(lone);
        for (int tick = 0; tick < 40; ++tick) {
            update_camera();
            move_camera(lone);
            ASSERT_EQ(std::memcmp(&lone, &own, sizeof own), 0) << "tick " << tick;
        }
    }
}

TEST_F(Cameras, DistanceKeepingAndZoom) {
    CameraState keep = bare(CAM_KEEP_X | CAM_KEEP_HEIGHT | CAM_KEEP_Z);
    // The eye is 500 from the reference across the ground, from 300 and 400. Keeping 250 halves
    // both parts, to 150 and 200.
    keep.distance = 250;
    keep.eye[0] = 300;
    keep.eye[2] = 400;
    move_camera(keep);
    EXPECT_DOUBLE_EQ(keep.eye_goal[0], 150);
    EXPECT_DOUBLE_EQ(keep.eye_goal[1], 0);
    EXPECT_DOUBLE_EQ(keep.eye_goal[2], 200);
    // x measured from the alternative reference to the look reference; a z of 0 counts as 1.
    CameraState alternative = bare(CAM_KEEP_X | CAM_ALT_X | CAM_KEEP_Z);
    // x runs 400 from the reference at 1000 to the alternative at 1400, and z counts as 1. The
    // length is taken as 400, not 400.001, so x comes out at 1000 - 100 = 900 and z at 0.25 cut to
    // 0.
    alternative.distance = 100;
    alternative.look_reference[0] = 1000;
    alternative.alt_reference[0] = 1400;
    alternative.eye[2] = 0;
    move_camera(alternative);
    EXPECT_DOUBLE_EQ(alternative.eye_goal[0], 1000 - std::trunc(400.0 * 100 / 400));
    EXPECT_DOUBLE_EQ(alternative.eye_goal[2], -std::trunc(1.0 * 100 / 400));

    // Zoom: 0 rates take 1.0 inwards... up, and 0.5 down; a 0 goal is 50 everywhere.
    CameraState zoom = bare(CAM_ZOOM);
    zoom.fov_goal = 60;
    move_camera(zoom);
    EXPECT_DOUBLE_EQ(zoom.fov, 51);
    EXPECT_DOUBLE_EQ(zoom.out_fov, 51);
    // 40.2 is less than one downward step of 0.5 from the goal, so the zoom lands on 40 instead of
    // passing it to 39.7.
    zoom.fov_goal = 40;
    zoom.fov = 40.2;
    move_camera(zoom);
    EXPECT_DOUBLE_EQ(zoom.fov, 40);
    CameraState unset = bare(0);
    unset.fov_goal = 0;
    move_camera(unset);
    EXPECT_DOUBLE_EQ(unset.fov, 50);
    EXPECT_DOUBLE_EQ(unset.out_fov, 50);
}

TEST_F(Cameras, ViewGlobalsKeepTheHeightFloor) {
    CameraState camera = bare(0);
    // An eye at 100 is under both floors: 300 normally and 200 in hardware mode. The yaw is
    // published without a sign, so -4096 becomes 16384 - 4096 = 12288. The focal length uses half
    // the field of view: 240 / tan 30° is about 415.7.
    camera.out_eye[1] = 100;
    camera.out_yaw = -4096;
    camera.out_fov = 60;
    copy_camera_view(camera);
    EXPECT_EQ(camera_height, 300);
    EXPECT_EQ(camera_yaw, 12288);
    EXPECT_DOUBLE_EQ(field_of_view, 60);
    EXPECT_NEAR(focal_length, 240 / std::tan(30 * M_PI / 180), 1e-9);
    base::switches.hardware_mode = 1;
    copy_camera_view(camera);
    EXPECT_EQ(camera_height, 200);
}

TEST_F(Cameras, DefaultsOfEveryType) {
    // One row for each type, in type order. `max_speed` holds for all three axes, and the 0 of
    // type 7 is read by the mover as 300.
    struct Row {
        uint32_t flags;
        double eye[3];
        int32_t distance, response;
        double max_speed;
    } rows[CAMERA_TYPES] = {
        {115194, {0, 1000, -2693}, 2500, 400, 100},   {115194, {0, 1200, -1300}, 1200, 400, 100},
        {128498, {0, 1500, -6400}, 500, 550, 9000},   {123130, {0, 2000, -2000}, 0, 450, 100},
        {123386, {-2000, 2000, -2000}, 0, 450, 9000}, {120314, {1500, 800, 0}, 1500, 450, 9000},
        {120314, {-1500, 800, 0}, 1500, 450, 9000},   {8702, {0, 800, -6400}, 0, 400, 0},
        {123390, {0, 1200, -1300}, 1200, 400, 100},   {506, {0, 1200, -1300}, 1200, 400, 100}};
    // Spoils one record first, so the check shows that -1 really writes the types anew.
    cameras[4].flags = 0;
    reset_camera_type(-1);
    for (int type = 0; type < CAMERA_TYPES; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(cameras[type].flags, rows[type].flags);
        EXPECT_EQ(cameras[type].distance, rows[type].distance);
        EXPECT_EQ(cameras[type].response, rows[type].response);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_DOUBLE_EQ(cameras[type].eye[axis], rows[type].eye[axis]);
            EXPECT_DOUBLE_EQ(cameras[type].eye_max_speed[axis], rows[type].max_speed);
        }
    }
    EXPECT_DOUBLE_EQ(cameras[2].fov_goal, 20);
    EXPECT_DOUBLE_EQ(cameras[3].look_at[1], -1);
    EXPECT_DOUBLE_EQ(cameras[4].zoom_in_rate, 0.7);
    EXPECT_DOUBLE_EQ(cameras[8].fov, 60);
    // A type number resets that record alone: the spoiled 7 goes back to 1500.
    cameras[5].distance = 7;
    reset_camera_type(5);
    EXPECT_EQ(cameras[5].distance, 1500);
}

TEST_F(Cameras, KeysChooseTheType) {
    for (int key = 0; key < 9; ++key) {
        press(platform::CAMERA_KEYS[key]);
        // `camera_changed` stays set until someone clears it, so it is cleared before each key;
        // otherwise the first change would answer for the later ones.
        camera_changed = 0;
        select_camera_from_keys();
        EXPECT_EQ(camera_type, key);
        EXPECT_EQ(platform::key_latch_table[platform::CAMERA_KEYS[key]], 0);
        EXPECT_EQ(camera_changed, 1u);
    }
    // The current type's key changes nothing.
    camera_changed = 0;
    press(platform::CAMERA_KEYS[8]);
    select_camera_from_keys();
    EXPECT_EQ(camera_type, 8);
    EXPECT_EQ(camera_changed, 0u);
    // The second key gives the replay camera while a replay is watched.
    replay_viewing = 1;
    press(platform::CAMERA_KEYS[1]);
    select_camera_from_keys();
    EXPECT_EQ(camera_type, 9);
    EXPECT_EQ(camera_changed, 1u);
}

TEST_F(Cameras, ReplayViewerRetargetsToItsTarget) {
    replay_viewing = 1;
    replay_target_kind = 2; // the ball
    // In camera units the ball is at (800, 100, -400). One key press moves type 3 as well as the
    // chosen type 0, so a later change of type already finds the ball.
    ball_at(2048, 256, -1024);
    camera_type = 3;
    press(platform::CAMERA_KEYS[0]);
    select_camera_from_keys();
    EXPECT_DOUBLE_EQ(cameras[0].eye[0], 800);
    EXPECT_DOUBLE_EQ(cameras[0].eye[2], -400 - 2693);
    EXPECT_DOUBLE_EQ(cameras[3].eye[0], 800);
    // A centre bounce seen in the replay retargets every type to the ball.
    match::match_state.phase = 10;
    // 2560 world units are 1000 camera units, and type 3 stands 2000 behind its target.
    ball_at(0, 0, 2560);
    update_camera();
    EXPECT_EQ(last_camera_phase, 10);
    EXPECT_DOUBLE_EQ(cameras[3].eye[2], 1000 - 2000);
}

TEST_F(Cameras, AttractModeChangesTypeEvery620TicksNeverRepeating) {
    teams::game_type = 0;
    // A fixed seed makes the drawn types the same on every run.
    platform::seed_random(99);
    camera_type = 3;
    int changes = 0;
    int32_t previous = camera_type;
    int32_t since = 0;
    std::set<int32_t> seen;
    for (int tick = 0; changes < 1000; ++tick) {
        update_demo_camera();
        ++since;
        if (camera_changed != 0) {
            camera_changed = 0;
            ASSERT_NE(camera_type, previous);
            // The first change is left out because the count towards it may have begun before this
            // loop.
            if (changes > 0) {
                ASSERT_EQ(since, 620);
            }
            previous = camera_type;
            seen.insert(camera_type);
            since = 0;
            ++changes;
        }
    }
    // A thousand draws are enough for each type the demo can pick to turn up, and there are nine
    // of them.
    EXPECT_EQ(seen.size(), 9u);
    teams::game_type = 1;
    const int32_t kept = camera_type;
    // 2000 ticks span more than three periods of 620, so a change would have shown.
    for (int tick = 0; tick < 2000; ++tick)
        update_demo_camera();
    EXPECT_EQ(camera_type, kept);
}

TEST_F(Cameras, FarViewZoomsWithTheTarget) {
    // Type 2 stands at z -6400. A target at its own end gets the wide 50 and one at the far end,
    // 12800 away, the narrow 20.
    const int32_t home[3] = {0, 0, -6400};
    set_camera_goals(home);
    EXPECT_DOUBLE_EQ(cameras[2].fov_goal, 50);
    const int32_t away[3] = {0, 0, 6400};
    set_camera_goals(away);
    EXPECT_DOUBLE_EQ(cameras[2].fov_goal, 20);
}

TEST_F(Cameras, OverheadViewByBallAndPhase) {
    using match::match_state;
    // His position and his aim point are far apart, so the expected reference shows that the view
    // follows the aim: 4000 * 0.390625 = 1562.5. A controller of 1 makes him the human kicker of
    // that case.
    match::MatchPlayer& kicker = match::team_player(0, 3);
    kicker.x = 800;
    kicker.y = 1600;
    kicker.aim_x = 4000;
    kicker.aim_y = -800;
    kicker.controller = 1;
    match::MatchPlayer& carrier = match::team_player(1, 2);
    carrier.x = -1600;
    carrier.y = 3200;
    // `fov` and the references belong to type 3, `type7` to the field of view goal of type 7. The
    // z reference is 2000 behind the point followed, so the plain target at 100 gives -1900. The
    // mark is first drawn 200 and 100 towards the middle: (1600, -800) becomes (1400, -700), which
    // is 546.875 across.
    struct Case {
        const char* name;
        uint8_t phase;
        bool in_flight;
        int32_t vz;
        bool kicker, carrier;
        uint16_t carrier_flags;
        double fov;
        double reference_x, reference_z;
        double type7;
    } cases[] = {
        {"rising", 1, true, 5, false, false, 0, 60, 2000 * 0.390625, 1000 * 0.390625 - 2000, 40},
        {"falling", 1, true, -5, false, false, 0, 30, 2000 * 0.390625, 1000 * 0.390625 - 2000, 25},
        {"phase 41", 41, false, 0, false, false, 0, 60, 100, -1900, 40},
        {"phase 9", 9, false, 0, false, false, 0, 60, 100, -1900, 40},
        {"human kicker", 42, false, 0, true, false, 0, 60, 4000 * 0.390625, -800 * 0.390625 - 2000, 40},
        {"mark drawn in", 38, false, 0, false, false, 0, 50, (1600 - 200) * 0.390625,
         (-800 + 100) * 0.390625 - 2000, 0},
        {"phase 13", 13, false, 0, false, false, 0, 30, 2000 * 0.390625, 1000 * 0.390625 - 2000, 30},
        {"carrier running", 1, false, 0, false, true, 2, 60, -1600 * 0.390625, 3200 * 0.390625 - 2000, 40},
        {"carrier standing", 1, false, 0, false, true, 0, 30, -1600 * 0.390625, 3200 * 0.390625 - 2000, 40},
        {"the rest", 1, false, 0, false, false, 0, 30, 100, -1900, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a goal that a case does not write shows its default and not the
        // value of the case before. Type 7 under "mark drawn in" expects such a 0, which the mover
        // takes as 50.
        reset_camera_type(-1);
        camera_output = &cameras[3];
        match_state.phase = c.phase;
        match_state.ball.state = c.in_flight ? 0x60 : 0;
        match_state.ball.bounce_count = 0;
        match_state.ball.vz = c.vz;
        match_state.ball.z = 700 << 16;
        match_state.ball.landing_x = 2000;
        match_state.ball.landing_y = 1000;
        match_state.mark.x = 1600;
        match_state.mark.y = -800;
        match_state.roles.set_kicker = c.kicker ? match::ref_of(kicker) : 0;
        match_state.roles.ball_carrier = c.carrier ? match::ref_of(carrier) : 0;
        carrier.flags = c.carrier_flags;
        const int32_t target[3] = {100, 50, 100};
        set_camera_goals(target);
        EXPECT_DOUBLE_EQ(cameras[3].fov_goal, c.fov);
        EXPECT_DOUBLE_EQ(cameras[3].look_reference[0], c.reference_x);
        EXPECT_DOUBLE_EQ(cameras[3].look_reference[2], c.reference_z);
        EXPECT_DOUBLE_EQ(cameras[7].fov_goal, c.type7);
    }
}

TEST_F(Cameras, OrbitTurnsAndRaises) {
    camera_type = 8;
    // Held through all the steps, as the loop releases just the step's own key.
    press(platform::KEY_LEFT_CONTROL);
    const int32_t target[3] = {1000, 0, 500};
    // The direction wraps over its four quarters: left from 0 gives 3, and right from 3 gives 0.
    // The height does not wrap: lowering at 0 and raising at 2 change nothing.
    const struct Step {
        uint8_t key;
        int32_t direction, height;
    } steps[] = {{platform::KEY_ORBIT_TURN_LEFT, 3, 0},  {platform::KEY_ORBIT_TURN_RIGHT, 0, 0},
                 {platform::KEY_ORBIT_TURN_RIGHT, 1, 0}, {platform::KEY_ORBIT_LOWER, 1, 0},
                 {platform::KEY_ORBIT_RAISE, 1, 1},      {platform::KEY_ORBIT_RAISE, 1, 2},
                 {platform::KEY_ORBIT_RAISE, 1, 2}};
    for (const Step& step : steps) {
        press(step.key);
        update_orbit_camera(target, false);
        release(step.key);
        EXPECT_EQ(orbit_direction, step.direction);
        EXPECT_EQ(orbit_height_step, step.height);
    }
    // A quarter turn round: the eye beside the target, looking along the field's x.
    EXPECT_NEAR(std::abs(cameras[8].eye_goal[0] - 1000), 1200, 1);
    EXPECT_NEAR(cameras[8].eye_goal[2], 500, 1);
    EXPECT_DOUBLE_EQ(cameras[8].eye_goal[1], 200 + 1000);
    // Without the modifier the keys do nothing; with another type neither.
    release(platform::KEY_LEFT_CONTROL);
    press(platform::KEY_ORBIT_TURN_LEFT);
    update_orbit_camera(target, false);
    EXPECT_EQ(orbit_direction, 1);
}

TEST_F(Cameras, RetargetingPlacesEachType) {
    for (int type = 0; type < CAMERA_TYPES; ++type)
        retarget_camera(type, 400, 100, 800);
    EXPECT_DOUBLE_EQ(cameras[0].eye[0], 400);
    EXPECT_DOUBLE_EQ(cameras[0].eye[1], 1000);
    EXPECT_DOUBLE_EQ(cameras[0].eye[2], 800 - 2693);
    // Type 2 follows the target's x at 160/192 of its size: 400 gives 333.
    EXPECT_DOUBLE_EQ(cameras[2].look_reference[0], std::trunc(400 * 160 / 192.0));
    EXPECT_DOUBLE_EQ(cameras[2].look_reference[1], 1500);
    EXPECT_DOUBLE_EQ(cameras[3].eye[0], 400);
    EXPECT_DOUBLE_EQ(cameras[3].eye[2], 800 - 2000);
    // Type 4 keeps its default offset of -2000 on both ground axes: 400 - 2000 and 800 - 2000.
    EXPECT_DOUBLE_EQ(cameras[4].look_reference[0], -1600);
    EXPECT_DOUBLE_EQ(cameras[4].look_reference[2], -1200);
    for (int type : {5, 6}) {
        EXPECT_DOUBLE_EQ(cameras[type].eye[0], 400);
        EXPECT_DOUBLE_EQ(cameras[type].eye[2], 800);
    }
    // Types 1 and 9 end 2693 from the target across the ground, facing it.
    for (int type : {1, 9}) {
        SCOPED_TRACE(type);
        EXPECT_NEAR(std::hypot(cameras[type].eye[0] - 400, cameras[type].eye[2] - 800), 2693, 2);
        EXPECT_EQ(cameras[type].flags, cameras[0].flags);
    }
    EXPECT_EQ(camera_changed, 1u);
    // All but types 3 and 4 face the target at once.
    EXPECT_NEAR(cameras[0].yaw, 0, 1);
    EXPECT_GT(cameras[0].pitch, 0);
    EXPECT_EQ(camera_request_pending, 0u);
}

// ---- requests ----

class CameraRequests : public Cameras {
protected:
    // The order matters: the base clears the world first, then a match is set up in it, and the
    // cameras start last, from that match.
    void SetUp() override {
        Cameras::SetUp();
        orbtest::set_up_match();
        init_cameras();
    }
    // Returns a reference, so a test can end a stoppage by writing 0, as the rules of the match
    // do.
    static int32_t& countdown() { return match::match_state.globals.stoppage_countdown; }
};

TEST_F(CameraRequests, PlayerRequestFramesHisActorWithTheEndView) {
    match::MatchPlayer& actor = match::team_player(0, 5);
    // In camera units he is at (400, -200). The eye takes his x but stands at the end of the
    // field, z 6400, with the field of view closing to 10.
    actor.x = 1024;
    actor.y = -512;
    match::match_state.phase = 47;
    request_player_camera(match::ref_of(actor), 186);
    ASSERT_EQ(camera_request_pending, 1u);
    EXPECT_EQ(camera_request.camera, &cameras[7]);
    EXPECT_EQ(countdown(), 186);
    EXPECT_DOUBLE_EQ(cameras[7].fov_goal, 10);
    EXPECT_DOUBLE_EQ(cameras[7].eye[0], 400);
    EXPECT_DOUBLE_EQ(cameras[7].eye[1], 800);
    EXPECT_DOUBLE_EQ(cameras[7].eye[2], 6400);
    EXPECT_DOUBLE_EQ(cameras[7].look_at[0], 400);
    EXPECT_DOUBLE_EQ(cameras[7].look_at[1], 180);
    update_camera();
    EXPECT_EQ(camera_output, &cameras[7]);
    EXPECT_EQ(camera_x, 400);

    // While the countdown runs a second request only writes its zoom values.
    match::MatchPlayer& other = match::team_player(1, 5);
    // 0.25 is a marker: its change to 1.0 shows that the second request reached the zoom values,
    // while the countdown and the look-at point still belong to the first.
    cameras[7].zoom_out_rate = 0.25;
    request_player_camera(match::ref_of(other), 50);
    EXPECT_EQ(countdown(), 186);
    EXPECT_DOUBLE_EQ(cameras[7].zoom_out_rate, 1.0);
    EXPECT_DOUBLE_EQ(cameras[7].look_at[0], 400);

    // Another player is the umpire's focus: ignored.
    countdown() = 0;
    update_camera();
    EXPECT_EQ(camera_request_pending, 0u);
    match::match_state.globals.focus_player = match::ref_of(actor);
    request_player_camera(match::ref_of(other), 50);
    EXPECT_EQ(camera_request_pending, 0u);
    request_player_camera(match::ref_of(actor), 50);
    EXPECT_EQ(camera_request_pending, 1u);
}

namespace {
// A file-level counter, because the callback takes no arguments. It outlives the test, so it is
// cleared before it is read.
int end_calls = 0;
void count_end() {
    ++end_calls;
}
} // namespace

TEST_F(CameraRequests, StoppagesHoldTheViewAndQueuedRequestsFollow) {
    match::match_state.phase = 3;
    camera_type = 0;
    // The point is in world units, so (2560, 256, 5120) is (1000, 100, 2000) for the camera; 35 is
    // the field of view and 4 the type. The largest 32-bit countdown means that the hold does not
    // run out by itself and the rules must end it.
    request_stoppage_camera(2560, 256, 5120, 35.0, 4);
    ASSERT_EQ(camera_request_pending, 1u);
    EXPECT_EQ(countdown(), 0x7FFFFFFF);
    EXPECT_DOUBLE_EQ(cameras[4].fov, 35.0);
    EXPECT_DOUBLE_EQ(cameras[4].eye[2], 2000 - 2000);
    for (int tick = 0; tick < 100; ++tick)
        update_camera();
    EXPECT_EQ(camera_output, &cameras[4]);

    // A request with a hold arriving now waits for the rules to end the stoppage.
    CameraRequest next{};
    next.hold = 30;
    next.camera = &cameras[7];
    // A request carries its eye in camera units already: 111 reaches the record unscaled.
    next.eye[0] = 111;
    next.eye[1] = 900;
    next.on_end = count_end;
    issue_camera_request(next);
    ASSERT_NE(queued_camera_request, nullptr);
    update_camera();
    EXPECT_EQ(camera_output, &cameras[4]);
    countdown() = 0;
    // One update both ends the stoppage and starts the queued request, whose hold of 30 becomes
    // the new countdown.
    update_camera();
    EXPECT_EQ(queued_camera_request, nullptr);
    EXPECT_EQ(camera_output, &cameras[7]);
    EXPECT_EQ(countdown(), 30);
    EXPECT_DOUBLE_EQ(cameras[7].eye[0], 111);

    // It ends by time (the match counts the countdown down): the callback once, the chosen type back.
    end_calls = 0;
    countdown() = 0;
    update_camera();
    // The second update shows that the ended request is gone: the callback is not called again,
    // and the view stays with type 0, chosen at the start.
    update_camera();
    EXPECT_EQ(end_calls, 1);
    EXPECT_EQ(camera_request_pending, 0u);
    EXPECT_EQ(camera_output, &cameras[0]);
}

TEST_F(CameraRequests, LookAndTargetPointsActOnlyWhileARequestIsPending) {
    set_camera_target_point(1000, 0, 1000, 20.0);
    set_camera_look_point(1000, 0, 1000, 1, 2, 3);
    // Both globals still hold 0, so a point sent without a request is dropped and cannot turn up
    // in a later one.
    EXPECT_EQ(camera_target_values[0], 0);
    EXPECT_EQ(camera_reference_values[0], 0);
    match::match_state.phase = 3;
    request_stoppage_camera(0, 0, 0, 40.0, 2);
    set_camera_target_point(2048, 100, -2048, 20.0);
    set_camera_look_point(512, 0, 1024, 7, 8, 9);
    // The zoom goal and the speed limits are in the record before any update; the two points are
    // checked after one. (2048, -2048) becomes (800, -800), and (512, 1024) becomes (200, 400).
    EXPECT_DOUBLE_EQ(cameras[2].fov_goal, 20.0);
    EXPECT_DOUBLE_EQ(cameras[2].eye_max_speed[1], 8);
    update_camera();
    EXPECT_DOUBLE_EQ(cameras[2].look_at[0], 800);
    EXPECT_DOUBLE_EQ(cameras[2].look_at[2], -800);
    EXPECT_DOUBLE_EQ(cameras[2].look_reference[0], 200);
    EXPECT_DOUBLE_EQ(cameras[2].look_reference[2], 400);
    // Dropping the request by retargeting also drops what was queued.
    CameraRequest queued{};
    queued.hold = 5;
    issue_camera_request(queued);
    ASSERT_NE(queued_camera_request, nullptr);
    retarget_camera(0, 0, 0, 0);
    EXPECT_EQ(camera_request_pending, 0u);
    EXPECT_EQ(queued_camera_request, nullptr);
}

TEST_F(CameraRequests, AMatchKeepsTheViewFiniteAndInRange) {
    orbtest::place_from_stream();
    for (int tick = 0; tick < 3000; ++tick) {
        match::match_update(tick);
        // 300 is the floor outside hardware mode. The asserts stop at the first bad tick and print
        // its number, as later ticks start from that state.
        ASSERT_GE(camera_height, 300) << tick;
        ASSERT_TRUE(std::isfinite(field_of_view)) << tick;
        ASSERT_GE(field_of_view, 10) << tick;
        ASSERT_LE(field_of_view, 90) << tick;
        ASSERT_TRUE(std::isfinite(focal_length)) << tick;
        ASSERT_GE(camera_pitch, 0);
        ASSERT_LT(camera_pitch, 16384);
    }
}

} // namespace

namespace {

// The ball's bearing off the middle of the view and its angle below it, in 16384ths of a turn.
void ball_in_view(int32_t& across, int32_t& down) {
    // The ball's `y` is the camera's z and its `z` the height, and the shift drops the fraction of
    // the world position.
    const match::MatchBall& ball = match::match_state.ball;
    const double dx = (ball.x >> 16) * CAMERA_UNITS_PER_WORLD_UNIT - camera_x;
    const double dz = (ball.y >> 16) * CAMERA_UNITS_PER_WORLD_UNIT - camera_z;
    const double dh = (ball.z >> 16) * CAMERA_UNITS_PER_WORLD_UNIT - camera_height;
    const double steps = 16384 / (2 * 3.141592653589793);
    // The yaw is published as 0 to 16383 but the bearing can be negative, so the difference is
    // brought within half a turn: -100 against 16300 is -16400, which is really -16.
    across = static_cast<int32_t>(std::remainder(std::atan2(dx, dz) * steps - camera_yaw, 16384.0));
    down = static_cast<int32_t>(std::atan2(-dh, std::hypot(dx, dz)) * steps - camera_pitch);
}

} // namespace

// The player camera chosen (as every quarter after the first starts with it): once an official's close-up
// ends, the view turns back to the ball and opens its zoom, whichever end the official stood at.
TEST_F(CameraRequests, ThePlayerCameraChosenComesBackToTheBallAfterARequest) {
    struct Case {
        int official;
        int32_t official_x;
        int32_t ball_x;
        int32_t ball_y;
    };
    // The officials stand at both ends and the ball lies elsewhere, so the view has to turn by
    // different amounts and in both directions.
    const Case cases[] = {{4, 26098, 0, 3000}, {3, -26098, -12000, -6000}, {4, 26098, 20000, 9000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.official);
        init_cameras();
        camera_type = 7;
        match::match_state.phase = 58;
        match::MatchPlayer& umpire = match::official(c.official);
        umpire.x = static_cast<int16_t>(c.official_x);
        umpire.y = 0;
        ball_at(c.ball_x, 0, c.ball_y);
        // 620000 is far more than the ticks run here, so it is the countdown set to 0 below that
        // ends the close-up.
        request_player_camera(match::ref_of(umpire), 620000);
        ASSERT_EQ(camera_request_pending, 1u);
        for (int tick = 0; tick < 30; ++tick)
            update_camera();
        // The umpire's return to his post ends the close-up.
        countdown() = 0;
        // The turn and the zoom are limited per tick, so the view needs time to come round before
        // it is checked.
        for (int tick = 0; tick < 240; ++tick)
            update_camera();
        EXPECT_EQ(camera_request_pending, 0u);
        int32_t across = 0;
        int32_t down = 0;
        ball_in_view(across, down);
        // Half the field of view in the same 16384ths: at 25 degrees, 12.5 * 16384 / 360 is 568. A
        // ball nearer the middle than this is in view.
        const int32_t half_view = static_cast<int32_t>(field_of_view / 2 * 16384 / 360);
        EXPECT_LT(std::abs(across), half_view) << "yaw " << camera_yaw << " fov " << field_of_view;
        EXPECT_LT(std::abs(down), half_view) << "pitch " << camera_pitch;
        EXPECT_GE(field_of_view, 25.0);
    }
}
