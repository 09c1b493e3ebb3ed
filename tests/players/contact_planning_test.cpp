// Contact planning and the ball options on fixture flights: the indexed prediction search against the
// plain walk, the planners' limits, the option starts and their gates, and a catch run through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "motion_fixture.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/contact_planning.h"
#include "players/frame_events.h"

namespace orbtest {
namespace {

using namespace orb::match;
using namespace orb::players;

class ContactPlanning : public MotionTest {
protected:
    static void SetUpTestSuite() {
        MotionTest::SetUpTestSuite();
        build_action_anim_tables();
    }
    void SetUp() override {
        MotionTest::SetUp();
        reset_ball_flight();
        reset_phase_flags();
        clear_ball_option_slots();
        match_state.phase = PHASE_OPEN_PLAY;
    }
    // The ball kicked from (x, y) to (tx, ty) at an elevation, free, with its prediction.
    static void kick_from(int32_t x, int32_t y, int32_t tx, int32_t ty, int16_t elevation) {
        MatchPlayer& kicker = man(1, 17);
        kicker.x = clamp16(x);
        kicker.y = clamp16(y);
        set_ball_carrier(&kicker);
        const int32_t dx = tx - x;
        const int32_t dy = ty - y;
        launch_kick(kicker, elevation, dx, dy, angle_to(dx, dy), clamp16(hypot_int(dx, dy)), 45,
                    BALL_AIMED_KICK);
        phase_flags.ball_kicked = 1;
        set_ball_carrier(nullptr);
        refresh_ball_prediction(match_state.ball);
    }
};

// The search as its definition reads, step by step.
int32_t walk_prediction(int32_t h) {
    for (int i = 0; i < PREDICTION_STEPS; ++i) {
        const int32_t z = ball_flight.ball_prediction[i][1];
        if (z == h)
            return i;
        if (i > 0 && ball_flight.ball_prediction[i - 1][1] > h && z < h)
            return i - 1;
    }
    return -1;
}

TEST_F(ContactPlanning, IndexedSearchIsThePlainWalk) {
    struct Flight {
        int32_t tx, ty;
        int16_t elevation;
    };
    // A high kick, a low one that bounces on, a short punt.
    for (const Flight f : {Flight{6000, 0, 40}, Flight{9000, 2000, 12}, Flight{1200, -300, 55}}) {
        kick_from(0, 0, f.tx, f.ty, f.elevation);
        int checked = 0;
        for (int32_t h = -65536; h < 2400 * 65536; h += 65536 * 37 + 12345) {
            ASSERT_EQ(prediction_step_at_height(h), walk_prediction(h)) << f.elevation << " at " << h;
            ASSERT_EQ(prediction_step_below(h), walk_prediction(h)) << f.elevation << " at " << h;
            ++checked;
        }
        // The exact heights the prediction holds, on the way up and down.
        for (int i = 0; i < PREDICTION_STEPS; i += 7) {
            const int32_t h = ball_flight.ball_prediction[i][1];
            ASSERT_EQ(prediction_step_at_height(h), walk_prediction(h)) << f.elevation << " step " << i;
        }
        EXPECT_GT(checked, 50);
    }
}

TEST_F(ContactPlanning, CatchPlannedOnlyFacingTheBall) {
    MatchPlayer& r = man(0, 2);
    // Where it comes down through chest height, short of where it lands.
    r.x = 4700;
    r.y = 0;
    kick_from(0, 0, 5000, 0, 32);
    // Early in the flight he would have to play the catch too slowly: nothing. Later he can.
    r.facing = 192;
    plan_player_intercepts(r);
    EXPECT_EQ(option_slots(r, OptionTable::Catch)[0].used, 0u);
    int ticks = 0;
    for (; ticks < 200 && option_slots(r, OptionTable::Catch)[0].used == 0; ++ticks) {
        ball_update(match_state.ball, 1);
        clear_ball_option_slots();
        plan_player_intercepts(r);
    }
    ASSERT_LT(ticks, 200);
    // Facing the ball (towards -x, 192) he can catch it; facing across (0) or away he cannot.
    struct Case {
        uint16_t facing;
        bool planned;
    };
    for (const Case c : {Case{192, true}, Case{224, true}, Case{0, false}, Case{64, false}}) {
        clear_ball_option_slots();
        r.facing = c.facing;
        plan_player_intercepts(r);
        int n = 0;
        const BallOption* slots = option_slots(r, OptionTable::Catch, &n);
        ASSERT_NE(slots, nullptr);
        int used = 0;
        for (int i = 0; i < n; ++i) {
            if (slots[i].used == 0)
                continue;
            ++used;
            EXPECT_GE(slots[i].anim_rate, 1.2);
            EXPECT_LE(slots[i].anim_rate, 3.0);
            EXPECT_LE(angle_difference(static_cast<uint8_t>(slots[i].facing), static_cast<uint8_t>(c.facing)),
                      32);
            EXPECT_EQ(slots[i].rating, ball_flight.ball_prediction[slots[i].contact_step][1]);
        }
        EXPECT_EQ(used > 0, c.planned) << c.facing;
    }
}

TEST_F(ContactPlanning, RestingBallUsesTheContactFramesTime) {
    // A ball at rest lies below every pick-up's contact height only by the frame time's reckoning.
    MatchPlayer& u = official(0);
    u.x = 0;
    u.y = 0;
    u.facing = 64;
    place_ball(40, 0);
    match_state.ball.vx = match_state.ball.vy = match_state.ball.vz = 0;
    refresh_ball_prediction(match_state.ball);
    plan_ball_contact(u);
    int n = 0;
    const BallOption* slots = option_slots(u, OptionTable::Official, &n);
    ASSERT_NE(slots, nullptr);
    for (int i = 0; i < n; ++i)
        if (slots[i].used != 0) {
            const uint32_t frame = anim_table[slots[i].anim].contact_frame;
            EXPECT_EQ(slots[i].contact_step, static_cast<uint32_t>(frame * 62.0 / 20.0));
            EXPECT_GE(slots[i].anim_rate, 1.0);
            EXPECT_LE(slots[i].anim_rate, 1.5);
        }
}

BallOption option(uint32_t anim, int32_t rating, double ratio, double rate) {
    BallOption o{};
    o.used = 1;
    o.anim = anim;
    o.rating = rating;
    o.step_x = 3 << 16;
    o.facing = 64;
    o.run_ratio = ratio;
    o.anim_rate = rate;
    return o;
}

TEST_F(ContactPlanning, CatchStartTakesTheFirstHighestSlotAndSlotZeroWhenNoneIsAboveZero) {
    MatchPlayer& p = man(0, 2);
    int n = 0;
    BallOption* slots = option_slots(p, OptionTable::Catch, &n);
    slots[2] = option(43, 5, 1, 2);
    slots[4] = option(44, 5, 1, 2);
    start_best_option_a(p);
    EXPECT_EQ(p.anim_index, 43u);
    EXPECT_EQ(p.flags & 0x880, 0x880);
    EXPECT_EQ(p.facing, 64);
    EXPECT_EQ(p.run_speed, 3 << 16);

    // No rating above 0: slot 0 runs, even when a later slot is rated higher. An unused slot 0 holds
    // nothing to run and would leave him stalled; the best used slot runs then.
    struct Case {
        const char* name;
        BallOption slot0;
        uint32_t expected;
    };
    const Case cases[] = {
        {"a used slot 0", option(46, -10 << 16, 1, 2), 46},
        {"slot 0 unused", BallOption{}, 44},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& q = man(0, 3);
        slots = option_slots(q, OptionTable::Catch, &n);
        slots[0] = c.slot0;
        slots[3] = option(45, -20 << 16, 1, 2);
        slots[5] = option(44, 0, 1, 2);
        start_best_option_a(q);
        EXPECT_EQ(q.anim_index, c.expected) << c.name;
    }
}

TEST_F(ContactPlanning, NoCatchStartAboveCatchingHeightInFlight) {
    for (int32_t height : {768, 769}) {
        SetUp();
        MatchPlayer& p = man(0, 2);
        option_slots(p, OptionTable::Catch)[0] = option(43, 5, 1, 2);
        place_ball(0, 0);
        match_state.ball.z = from_whole(height);
        match_state.ball.state |= BALL_AIMED_KICK;
        start_best_option_a(p);
        EXPECT_EQ(p.anim_index == 43u, height == 768) << height;
    }
}

TEST_F(ContactPlanning, GatherPickupAndOfficialStarts) {
    // The option whose run ratio plus rate is nearest 2.0.
    MatchPlayer& p = man(0, 2);
    p.x = 0;
    p.y = 0;
    MatchPlayer& opponent = man(1, 2);
    opponent.x = 250;
    opponent.y = -100;
    place_ball(0, -400);
    p.ball_distance = 400;
    opponent.ball_distance = 200;
    match_state.lists.player_array[0] = ref_of(opponent);
    match_state.lists.player_array[1] = ref_of(p);
    match_state.lists.player_array_count = 2;
    match_state.ball.state = 0;
    option_slots(p, OptionTable::Gather)[0] = option(142, 0, 1.2, 0.9);
    start_best_option_b(p);
    EXPECT_EQ(p.anim_index, 142u);

    // A team-mate nearer the ball: no gather.
    SetUp();
    MatchPlayer& q = man(0, 2);
    MatchPlayer& mate = man(0, 3);
    q.ball_distance = 400;
    mate.ball_distance = 200;
    match_state.lists.player_array[0] = ref_of(mate);
    match_state.lists.player_array[1] = ref_of(q);
    match_state.lists.player_array_count = 2;
    option_slots(q, OptionTable::Gather)[0] = option(142, 0, 1.2, 0.9);
    start_best_option_b(q);
    EXPECT_NE(q.anim_index, 142u);

    // The pick-up of a resting ball sets the team's flag and makes him the claimant.
    SetUp();
    MatchPlayer& r = man(0, 4);
    place_ball(100, 100);
    BallOption* pick = option_slots(r, OptionTable::Pickup);
    pick[0] = option(239, 0, 1.5, 1.6);
    pick[1] = option(241, 0, 0.9, 1.2);
    start_best_option_c(r);
    EXPECT_EQ(r.anim_index, 241u);
    EXPECT_EQ(match_state.teams[0].team_pickup_flag, 1u);
    EXPECT_EQ(match_state.events.pickup_claimant, ref_of(r));
    // Only once a restart.
    MatchPlayer& s = man(0, 5);
    option_slots(s, OptionTable::Pickup)[0] = option(239, 0, 1, 1);
    start_best_option_c(s);
    EXPECT_NE(s.anim_index, 239u);

    // An official takes the ball only in his state 1.
    for (uint16_t state : {0, 1}) {
        SetUp();
        MatchPlayer& u = official(1);
        u.ai_state = state;
        option_slots(u, OptionTable::Official)[1] = option(241, 0, 1, 1);
        start_best_option_d(u);
        EXPECT_EQ(u.anim_index == 241u, state == 1) << state;
    }
}

TEST_F(ContactPlanning, OptionBlockAndBusyMenStartNothing) {
    MatchPlayer& p = man(0, 2);
    option_slots(p, OptionTable::Catch)[0] = option(43, 5, 1, 2);
    p.option_block = 1;
    start_best_option_a(p);
    EXPECT_NE(p.anim_index, 43u);
    p.option_block = 0;
    p.flags |= PLAYER_FLAG_AIRBORNE;
    start_best_option_a(p);
    EXPECT_NE(p.anim_index, 43u);
}

TEST_F(ContactPlanning, LaunchSolverNeedsABallThatComesDown) {
    MatchPlayer& p = man(0, 2);
    p.leap_kind = 57;
    // A ball lying on the ground never comes down to his hands.
    place_ball(p.x, p.y);
    match_state.ball.vz = 0;
    EXPECT_EQ(solve_leap_launch(p, 229, 0, -1, 0, 9).ticks, 0);
    // A ball at his own rising speed never closes on him.
    match_state.ball.z = from_whole(1500);
    match_state.ball.vz = 12 << 16;
    EXPECT_EQ(solve_leap_launch(p, 229, 0, -1, 0, 9).ticks, 0);
    // Falling from above, it meets him at the top of his jump.
    match_state.ball.vz = -2 << 16;
    const LeapLaunch launch = solve_leap_launch(p, 229, 0, -1, 0, 9);
    EXPECT_GT(launch.ticks, 0);
    EXPECT_EQ(launch.ticks, static_cast<int32_t>(std::lround(double(launch.vel_z) / 42824 + 0.5)));
}

TEST_F(ContactPlanning, AerialContestOrderWithinTwoKilometresOfTheLanding) {
    MatchPlayer& p = man(0, 2);
    p.x = 0;
    p.y = 0;
    p.facing = 64;
    for (int32_t away : {2049, 2048, 0}) {
        p.order_count = 0;
        std::memset(p.orders, 0, sizeof p.orders);
        kick_from(-6000, 0, 0, 0, 40);
        match_state.ball.landing_x = clamp16(p.x + away);
        match_state.ball.landing_y = p.y;
        // Dropping straight down just in front of him.
        match_state.ball.x = from_whole(p.x + 30);
        match_state.ball.y = from_whole(p.y);
        match_state.ball.z = from_whole(1500);
        match_state.ball.vx = match_state.ball.vy = 0;
        match_state.ball.vz = -(4 << 16);
        ai_choose_disposal(p);
        if (away > 2048) {
            EXPECT_EQ(p.order_count, 0);
        } else {
            ASSERT_EQ(p.order_count, 1) << away;
            EXPECT_EQ(p.orders[0].priority, 300 - (away >> 8));
            // Standing still: a standing leap, which commits his leap plan.
            EXPECT_TRUE(p.orders[0].code == 59 || p.orders[0].code == 57) << p.orders[0].code;
            EXPECT_EQ(p.leap_planned, 1u);
            EXPECT_EQ(p.leap_kind, p.orders[0].code);
            // The heading the leap's animation turns him to.
            EXPECT_EQ(p.contest_heading, p.leap_heading);
        }
    }
}

// The display's question gives the planner's answer and leaves the match as it was: the same random
// stream and reaction words afterwards, so a frame drawn or not never changes what follows.
TEST_F(ContactPlanning, TheDisplaysLeapQuestionChangesNothing) {
    MatchPlayer& p = man(0, 2);
    p.x = 0;
    p.y = 0;
    p.facing = 64;
    struct Case {
        int32_t drop_height;
        int32_t kind;
    };
    int yes = 0;
    int no = 0;
    for (const Case c : {Case{1500, 59}, Case{1500, 60}, Case{150, 59}, Case{6000, 57}}) {
        kick_from(-6000, 0, 0, 0, 40);
        match_state.ball.x = from_whole(p.x + 30);
        match_state.ball.y = from_whole(p.y);
        match_state.ball.z = from_whole(c.drop_height);
        match_state.ball.vx = match_state.ball.vy = 0;
        match_state.ball.vz = -(4 << 16);
        p.reaction_words[0] = 7;
        p.reaction_words[1] = 9;
        const uint32_t random = match_state.random.main;
        const MatchPlayer before = p;
        const int asked = contest_leap_possible(p, c.kind, nullptr);
        EXPECT_EQ(match_state.random.main, random) << c.drop_height << " " << c.kind;
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << c.drop_height << " " << c.kind;
        // The planner itself, asked without committing, answers the same and does draw.
        EXPECT_EQ(plan_contest_leap(p, c.kind, nullptr, 0), asked) << c.drop_height << " " << c.kind;
        EXPECT_NE(match_state.random.main, random);
        (asked != 0 ? yes : no) += 1;
        p = before;
    }
    // The cases hold both answers.
    EXPECT_GT(yes, 0);
    EXPECT_GT(no, 0);
}

// A leap's run-up lasts its frames (one more for most kinds) at 3.1 ticks a frame on the run and 1.55
// standing; a leap onto a team-mate's back starts standing but takes the running rate.
TEST_F(ContactPlanning, LeapRunUpsLastTheirFramesAtTheirRate) {
    struct Case {
        int32_t kind;
        uint32_t run_up;
        int extra_frame;
        double frame_tick;
    };
    const MatchPlayer& p = man(0, 2);
    for (const Case c : {Case{57, 227, 1, 1.55}, Case{58, 231, 1, 3.1}, Case{63, 343, 0, 1.55},
                         Case{67, 331, 0, 3.1}, Case{69, 337, 1, 3.1}, Case{71, 260, 1, 3.1}}) {
        const int32_t frames = anim_length_frames(c.run_up) + c.extra_frame;
        ASSERT_GT(frames, 1) << c.kind;
        EXPECT_EQ(leap_run_up_ticks(p, c.kind), std::lround(frames * c.frame_tick + 0.5)) << c.kind;
    }
    EXPECT_EQ(leap_run_up_ticks(p, 61), -1);
}

TEST_F(ContactPlanning, TapTargetPrefersTheLeastCrowdedMate) {
    MatchPlayer& ruck = man(0, 0);
    ruck.x = 0;
    ruck.y = 0;
    ruck.tap_state = 2;
    ruck.leap_ticks[0] = 10;
    ruck.leap_target_x = 0;
    ruck.leap_target_y = 0;
    for (int s = 1; s < FIELD_POSITIONS; ++s) {
        man(0, s).x = 20000;
        man(0, s).y = 15000;
        man(1, s).x = -20000;
        man(1, s).y = -15000;
    }
    // Two mates in range: one marked by two opponents, one free.
    man(0, 1).x = 1500;
    man(0, 1).y = 0;
    man(0, 2).x = -1500;
    man(0, 2).y = 0;
    man(1, 1).x = 1600;
    man(1, 1).y = 100;
    man(1, 2).x = 1400;
    man(1, 2).y = -100;
    choose_tap_target(ruck);
    EXPECT_EQ(ruck.target_player, ref_of(man(0, 2)));
    EXPECT_EQ(ruck.tap_state, 1);
    // Once chosen, it is not chosen again.
    ruck.target_player = 0;
    choose_tap_target(ruck);
    EXPECT_EQ(ruck.target_player, 0u);
}

// A tap-on slot: the hit-out, its pass kind and facing, meeting the ball 10 ticks on where he stands.
BallOption tap_slot(uint32_t anim, uint32_t kind, uint8_t facing) {
    BallOption o = option(anim, 0, 1.0, 1.0);
    o.step_x = 0;
    o.kind = kind;
    o.facing = facing;
    o.contact_step = 10;
    return o;
}

TEST_F(ContactPlanning, OpponentPressureByDistanceSpeedAndFacing) {
    MatchPlayer& p = man(0, 3);
    for (int s = 0; s < FIELD_POSITIONS; ++s) {
        man(1, s).x = 20000;
        man(1, s).y = 15000;
        set_player_speed(man(1, s), 0);
    }
    p.x = 0;
    p.y = 0;
    // A team-mate close by is no pressure.
    man(0, 4).x = 100;
    man(0, 4).y = 0;
    set_player_speed(man(0, 4), 0);
    // One opponent at (x, 0): facing the man is bearing 192 (-x); `turn` is how far off he faces.
    const struct {
        int16_t x;
        uint16_t speed;
        int turn;
        int pressure;
    } cases[] = {
        {500, 0, 128, 1}, {768, 0, 0, 1},   {769, 0, 0, 0},   {500, 5, 0, 3},
        {500, 5, 32, 3},  {500, 5, -32, 3}, {500, 5, 33, 1},  {500, 5, 64, 1},
        {500, 5, -64, 1}, {500, 5, 65, 0},  {500, 5, 128, 0}, {769, 5, 0, 0},
    };
    MatchPlayer& q = man(1, 7);
    for (const auto& c : cases) {
        q.x = c.x;
        q.y = 0;
        set_player_speed(q, c.speed);
        q.facing = static_cast<uint8_t>(192 + c.turn);
        EXPECT_EQ(opponent_pressure(p), c.pressure) << c.x << " speed " << c.speed << " turn " << c.turn;
    }
    // They add up: a runner straight at him and one standing behind him.
    q.x = 500;
    q.facing = 192;
    man(1, 8).x = -300;
    man(1, 8).y = 200;
    EXPECT_EQ(opponent_pressure(p), 4);
}

TEST_F(ContactPlanning, TapOnPlannerKeepsToItsLimits) {
    // A ruckman standing ready under a falling kick, at places along its path: every hit-out he is
    // given plays within 0.75..1.5, faces the ball within 32 and carries its pass kind.
    kick_from(0, 0, 5000, 0, 40);
    MatchPlayer& r = man(0, 0);
    r.facing = 192;
    r.y = 0;
    int planned = 0;
    for (int tick = 0; tick < 150 && (match_state.ball.state & BALL_AT_REST) == 0; ++tick) {
        for (int32_t x = 3600; x <= 5600; x += 40) {
            r.x = clamp16(x);
            clear_ball_option_slots();
            plan_player_intercepts(r);
            int n = 0;
            const BallOption* slots = option_slots(r, OptionTable::TapOn, &n);
            ASSERT_EQ(n, 17);
            for (int i = 0; i < n; ++i) {
                const BallOption& o = slots[i];
                if (o.used == 0)
                    continue;
                ++planned;
                ASSERT_GE(o.anim, 46u);
                ASSERT_LE(o.anim, 62u);
                const uint32_t kind = o.anim == 62 ? 8u : (1u << ((o.anim - 46) % 4));
                EXPECT_EQ(o.kind, kind) << o.anim;
                EXPECT_GE(o.anim_rate, 0.75);
                EXPECT_LE(o.anim_rate, 1.5);
                EXPECT_EQ(o.run_ratio, 1.0);
                EXPECT_LE(angle_difference(static_cast<uint8_t>(o.facing), 192), 32);
            }
        }
        ball_update(match_state.ball, 1);
    }
    EXPECT_GT(planned, 0);
}

TEST_F(ContactPlanning, ContestPassesByDirectionDistanceAndSpace) {
    MatchPlayer& ruck = man(0, 0); // side 2: forward is +x
    ruck.x = 0;
    ruck.y = 0;
    BallOption* slots = option_slots(ruck, OptionTable::TapOn);
    slots[0] = tap_slot(49, 8, 64); // forward
    slots[1] = tap_slot(48, 4, 64); // back
    struct Mate {
        int slot;
        int16_t x, y;
    };
    // Ahead, behind, too near, too far, square (a left or right tap, which he has no slot for).
    for (const Mate m :
         {Mate{1, 3000, 0}, Mate{2, -3000, 0}, Mate{3, 1000, 0}, Mate{4, 6000, 0}, Mate{5, 0, 3000}}) {
        man(0, m.slot).x = m.x;
        man(0, m.slot).y = m.y;
    }
    int chosen = choose_tap_on_pass(ruck);
    ASSERT_EQ(tap_on_passes.count, 2);
    EXPECT_EQ(tap_on_passes.entries[0].mate, ref_of(man(0, 1)));
    EXPECT_EQ(tap_on_passes.entries[0].slot, 0);
    EXPECT_EQ(tap_on_passes.entries[1].mate, ref_of(man(0, 2)));
    EXPECT_EQ(tap_on_passes.entries[1].slot, 1);
    EXPECT_EQ(chosen, 0); // forward gains ground

    // The only way on goes back 3000: refused; for the other side it is forward.
    slots[0].used = 0;
    EXPECT_EQ(choose_tap_on_pass(ruck), -1);
    EXPECT_EQ(tap_on_passes.count, 1);
    ruck.side = 1;
    EXPECT_EQ(choose_tap_on_pass(ruck), 0);
    ruck.side = 2;

    // Two ahead: the one with room from his nearest opponent.
    slots[0].used = 1;
    slots[1].used = 0;
    man(0, 2).x = 3000;
    man(0, 2).y = 1500;
    man(1, 1).x = 3100;
    man(1, 1).y = 0;
    chosen = choose_tap_on_pass(ruck);
    ASSERT_EQ(tap_on_passes.count, 2);
    EXPECT_EQ(tap_on_passes.entries[chosen].mate, ref_of(man(0, 2)));
}

TEST_F(ContactPlanning, TapOnStartsBesideAContestingOpponent) {
    struct Case {
        const char* what;
        bool contest;
        bool nearer_mate_can_catch;
        int16_t ruck_x;
        bool started;
    };
    const Case cases[] = {{"contested", true, false, 0, true},
                          {"nobody contests", false, false, 0, false},
                          {"a nearer mate can catch it", true, true, 0, false},
                          {"deep in his own defence", true, false, -12801, false},
                          {"at the edge of his defence", true, false, -12800, true}};
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& ruck = man(0, 0);
        ruck.x = c.ruck_x;
        ruck.y = 0;
        option_slots(ruck, OptionTable::TapOn)[2] = tap_slot(49, 8, 64);
        MatchPlayer& mate = man(0, 1);
        mate.x = clamp16(c.ruck_x + 3000);
        mate.y = 0;
        place_ball(c.ruck_x + 50, 0);
        MatchPlayer& rival = man(1, 1);
        rival.x = clamp16(c.ruck_x + 200);
        rival.y = 100;
        rival.ai_state = c.contest ? 4 : 6;
        // The ball list: a team-mate first when he is nearer, then the ruckman.
        MatchPlayer& near = man(0, 6);
        PlayerLists& lists = match_state.lists;
        lists.player_array[0] = ref_of(c.nearer_mate_can_catch ? near : ruck);
        lists.ball_keys[0] = c.nearer_mate_can_catch ? 10 : 50;
        lists.player_array[1] = ref_of(c.nearer_mate_can_catch ? ruck : near);
        lists.ball_keys[1] = c.nearer_mate_can_catch ? 50 : 900;
        lists.player_array_count = 2;
        if (c.nearer_mate_can_catch)
            option_slots(near, OptionTable::Catch)[0] = option(43, 5, 1, 2);
        start_best_option_e(ruck);
        EXPECT_EQ(ruck.anim_index == 49u, c.started) << c.what;
        EXPECT_EQ((ruck.flags & 0x880) == 0x880, c.started) << c.what;
        if (!c.started)
            continue;
        EXPECT_EQ(ruck.target_player, ref_of(mate)) << c.what;
        EXPECT_EQ(match_state.events.handball_receiver, ref_of(mate)) << c.what;
        EXPECT_EQ(mate.ai_state, 23) << c.what;
        EXPECT_EQ(mate.speed_percent, 90) << c.what;
    }
}

} // namespace
} // namespace orbtest
