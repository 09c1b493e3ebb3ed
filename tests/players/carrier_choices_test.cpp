#include <gtest/gtest.h>

#include "competition/competition.h"
#include "match/grids.h"
#include "match/orders.h"
#include "motion_fixture.h"
#include "players/carrier_choices.h"
#include "presentation/hud.h"
#include "teams/team_database.h"

namespace {

using namespace orb::match;
using namespace orb::players;
namespace teams = orb::teams;

class CarrierChoices : public orbtest::MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        seed_random();
        teams::match_settings.difficulty = 50;
        for (int k = 1; k <= 4; ++k)
            for (int w = 16; w <= 28; ++w)
                teams::set_rating_word(*teams::player_record(k), w, 0);
    }
    void TearDown() override { SetUp(); }
    static void rate(MatchPlayer& p, int record, int word, int16_t value) {
        p.record = static_cast<uint32_t>(record);
        teams::set_rating_word(*teams::player_record(record), word, value);
    }
    MatchPlayer& carrier = man(0, 0); // side 2, attacks +x
};

TEST_F(CarrierChoices, ScoringRangeNarrowsOffTheSides) {
    struct Case {
        int32_t x, y;
        int expected;
    };
    // Straight in front of goal the range counts; wide of 1792 the angle must also be within 50 steps.
    const Case cases[] = {
        {20000, 1792, 1}, {20000, 1793, 1}, {24200, 1792, 1}, {24200, 1793, 0}, {10000, 0, 0}, {16000, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_in_scoring_range(carrier, 9000, c.x, c.y), c.expected) << c.x << " " << c.y;
    // Side 1 attacks -x.
    EXPECT_EQ(is_in_scoring_range(man(1, 0), 9000, -20000, 0), 1);
    EXPECT_EQ(is_in_scoring_range(man(1, 0), 9000, 20000, 0), 0);
}

TEST_F(CarrierChoices, KickTargetScore) {
    rate(carrier, 1, 20, 200);
    MatchPlayer& mate = man(0, 1);
    carrier.facing = 64;
    struct Case {
        int16_t cx;     // the carrier's x
        int16_t mx;     // the mate's x (y 0, standing)
        int16_t facing; // the carrier's
        int16_t expected_at_least;
        int16_t expected_at_most;
        uint16_t kind;
    };
    const Case cases[] = {
        {0, -5000, 64, 0, 0, 36},         // backward: no
        {20000, 15000, 64, 1, 32767, 32}, // backward but within 5120 of the goal line: scores on
        {0, 8000, 64, 400, 32767, 32},    // forward to a free standing mate
        {0, 8000, 192, 1, 1, 36},         // he faces away: 1
    };
    for (const Case& c : cases) {
        carrier.x = c.cx;
        carrier.y = 0;
        carrier.facing = static_cast<uint16_t>(c.facing);
        mate.x = c.mx;
        mate.y = 0;
        mate.vel_x = mate.vel_y = 0;
        build_pitch_grids();
        uint16_t kind = 0;
        const int16_t s = kick_target_score(carrier, mate, kind, kicking_range(carrier),
                                            angle_to(mate.x - carrier.x, mate.y - carrier.y));
        EXPECT_GE(s, c.expected_at_least) << c.cx << " " << c.mx;
        EXPECT_LE(s, c.expected_at_most) << c.cx << " " << c.mx;
        if (s > 3) {
            EXPECT_EQ(kind, c.kind) << c.cx << " " << c.mx;
        }
    }
}

TEST_F(CarrierChoices, DefaultKickAimsAtThePointInFrontOfGoal) {
    for (const uint8_t side : {uint8_t{2}, uint8_t{1}}) {
        MatchPlayer& p = man(side == 2 ? 0 : 1, 4);
        p.x = 0;
        p.y = 3000;
        p.order_count = 0;
        rate(p, 2, 20, 255);
        ai_carrier_kick_default(p);
        ASSERT_EQ(p.order_count, 1);
        const PlayerOrder& o = p.orders[0];
        EXPECT_EQ(o.code, 18);
        EXPECT_EQ(o.extra, 32);
        EXPECT_EQ(o.priority, 1);
        const int32_t gx = side == 2 ? 22002 : -22002;
        // As far as his range (12800 for the best kicker) along the line, give or take his error.
        EXPECT_LE(angle_difference(angle_to(o.x - p.x, o.y - p.y), angle_to(gx, -3000)), 33);
        EXPECT_NEAR(hypot_int(o.x - p.x, o.y - p.y), 12800, 200);
    }
}

TEST_F(CarrierChoices, KickErrorOfASetShotAndItsLimit) {
    // A strong kicker close in front kicks straight.
    carrier.x = 22000;
    carrier.y = 0;
    rate(carrier, 1, 20, 255);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(add_kick_direction_error(carrier, 64, 0, 1), 64);
    // A weak kicker far out is off by at most 7 steps.
    carrier.x = 2000;
    carrier.y = 8000;
    rate(carrier, 1, 20, 0);
    bool missed = false;
    for (int i = 0; i < 50; ++i) {
        const uint8_t d = add_kick_direction_error(carrier, 64, 0, 1);
        EXPECT_LE(angle_difference(d, 64), 7);
        missed = missed || d != 64;
    }
    EXPECT_TRUE(missed);
    // An open-play kick is never more than 33 steps off.
    for (int i = 0; i < 100; ++i)
        EXPECT_LE(angle_difference(add_kick_direction_error(carrier, 10, 0, 0), 10), 33);
}

TEST_F(CarrierChoices, FallbackKickToAMateScalesWithDifficulty) {
    rate(carrier, 1, 20, 200);
    carrier.x = 0;
    carrier.y = 0;
    carrier.facing = 64;
    MatchPlayer& mate = man(0, 1);
    mate.x = 7000;
    mate.y = 0;
    for (int s = 2; s < FIELD_POSITIONS; ++s)
        man(0, s).off_field = 1;
    match_state.roles.ball_carrier = ref_of(carrier);
    build_pitch_grids();
    for (const int difficulty : {100, 0}) {
        teams::match_settings.difficulty = difficulty;
        carrier.order_count = 0;
        update_shot_chances();
        order_carrier_fallback(carrier, nullptr, 1000);
        if (difficulty == 100) {
            ASSERT_EQ(carrier.order_count, 1);
            EXPECT_EQ(carrier.orders[0].code, 49);
            EXPECT_EQ(carrier.orders[0].argument, ref_of(mate));
            EXPECT_GT(carrier.orders[0].priority, 0);
        } else {
            EXPECT_EQ(carrier.order_count, 0) << "never at difficulty 0";
        }
    }
}

// The set-shot kicker at the mark: in range he shoots (exactly, when close and strong); out of range he
// passes to the best-scored team-mate, or kicks long at the goal without one; at a kick-in (phase 6) he
// mostly kicks long and wide; deep in defence now and then he kicks short along the line of the goal.
TEST_F(CarrierChoices, SetShotOrPass) {
    for (int s = 1; s < FIELD_POSITIONS; ++s)
        man(0, s).off_field = 1;
    rate(carrier, 1, 20, 255);
    match_state.roles.set_kicker = ref_of(carrier);
    match_state.roles.ball_carrier = ref_of(carrier);
    carrier.facing = 64;
    auto at_mark = [&](int16_t x, int16_t y) {
        carrier.x = x;
        carrier.y = y;
        match_state.mark.x = x;
        match_state.mark.y = y;
        build_pitch_grids();
        ai_choose_shot_or_pass();
    };
    const AiGlobals& ai = match_state.ai;
    const int32_t range = kicking_range(carrier); // 12800
    match_state.phase = 41;
    at_mark(19442, 0);
    EXPECT_EQ(ai.set_shot_target, NO_PLAYER);
    EXPECT_EQ(ai.set_shot_kind, 36);
    EXPECT_EQ(ai.set_shot_x, 19442 + range);
    EXPECT_EQ(ai.set_shot_y, 0);

    // Out of range with nobody to kick to: long at the goal.
    at_mark(0, 0);
    EXPECT_EQ(ai.set_shot_target, NO_PLAYER);
    EXPECT_EQ(ai.set_shot_kind, 40);
    EXPECT_EQ(ai.set_shot_x, range);
    EXPECT_EQ(ai.set_shot_y, 0);

    // A free team-mate ahead is the target, at his spot.
    MatchPlayer& mate = man(0, 1);
    mate.off_field = 0;
    mate.x = 8000;
    mate.y = 1000;
    mate.vel_x = mate.vel_y = 0;
    at_mark(0, 0);
    EXPECT_EQ(ai.set_shot_target, ref_of(mate));
    EXPECT_EQ(ai.set_shot_kind, 32);
    EXPECT_EQ(ai.set_shot_x, 8000);
    EXPECT_EQ(ai.set_shot_y, 1000);

    // A kick-in: three times in four long and wide (32..95 for side 2), 2560 past his range.
    match_state.phase = 6;
    int long_and_wide = 0;
    for (int i = 0; i < 200; ++i) {
        at_mark(-20000, 0);
        EXPECT_EQ(ai.set_shot_target, NO_PLAYER);
        EXPECT_EQ(ai.set_shot_kind, 40);
        const int32_t dx = ai.set_shot_x + 20000;
        const uint8_t a = angle_to(dx, ai.set_shot_y);
        if (std::abs(hypot_int(dx, ai.set_shot_y) - (range + 2560)) > 100) {
            // The plain long kick at the goal.
            EXPECT_NEAR(hypot_int(dx, ai.set_shot_y), range, 100);
            EXPECT_EQ(a, 64);
            continue;
        }
        ++long_and_wide;
        EXPECT_GE(a, 32);
        EXPECT_LE(a, 95);
    }
    EXPECT_GT(long_and_wide, 120);
    EXPECT_LT(long_and_wide, 180);

    // Deep in his own end, once in four: short (kind 32) along the line of the goal.
    match_state.phase = 41;
    mate.off_field = 1;
    int short_ones = 0;
    for (int i = 0; i < 200; ++i) {
        at_mark(-20000, 0);
        if (ai.set_shot_kind != 32)
            continue;
        ++short_ones;
        EXPECT_LE(angle_difference(angle_to(ai.set_shot_x + 20000, ai.set_shot_y), 64), 4);
        EXPECT_NEAR(hypot_int(ai.set_shot_x + 20000, ai.set_shot_y), range + 1280, 100);
    }
    EXPECT_GT(short_ones, 25);
    EXPECT_LT(short_ones, 80);
    // 5121 out from his own goal line it never happens.
    for (int i = 0; i < 50; ++i) {
        at_mark(-19441, 0);
        EXPECT_EQ(ai.set_shot_kind, 40);
    }
}

TEST_F(CarrierChoices, KickAim) {
    rate(carrier, 1, 20, 255);
    const int32_t range = kicking_range(carrier); // 12800
    // At the goal, the point held short of the end wall (29682) 1280 at a time.
    carrier.x = 20000;
    carrier.y = 0;
    choose_kick_aim(carrier, 0);
    EXPECT_EQ(carrier.aim_x, 20000 + range - 3 * 1280);
    EXPECT_EQ(carrier.aim_y, 0);
    EXPECT_EQ(match_state.ai.aim_angle, 64);
    EXPECT_EQ(match_state.ai.aim_distance, range - 3 * 1280);
    carrier.x = 0;
    choose_kick_aim(carrier, 0);
    EXPECT_EQ(carrier.aim_x, range);

    // Team-mates round the mark, clockwise (mode 1) and back (mode 2), wrapping at the ends.
    for (int s = 1; s < FIELD_POSITIONS; ++s)
        man(0, s).off_field = 1;
    match_state.mark.x = 0;
    match_state.mark.y = 0;
    match_state.ball.x = 0;
    match_state.ball.y = 0;
    struct Spot {
        int slot;
        int16_t x, y;
    };
    // Angles from the mark: 2 at 32, 3 at 64, 4 at 96; 5 behind the mark, 6 too near the ball, 7 too far.
    const Spot spots[] = {{2, 5000, 5000}, {3, 7000, 0},    {4, 5000, -5000},
                          {5, -3000, 0},   {6, 1000, 1000}, {7, 12000, 12000}};
    for (const Spot& s : spots) {
        man(0, s.slot).off_field = 0;
        man(0, s.slot).x = s.x;
        man(0, s.slot).y = s.y;
    }
    carrier.aim_target = NO_PLAYER;
    carrier.aim_x = 7000;
    carrier.aim_y = 100; // just below 64
    const int sequence[] = {3, 4, 2, 3};
    for (const int slot : sequence) {
        choose_kick_aim(carrier, 1);
        EXPECT_EQ(carrier.aim_target, ref_of(man(0, slot))) << slot;
        EXPECT_EQ(carrier.aim_x, man(0, slot).x);
        EXPECT_EQ(match_state.ai.aim_angle, angle_to(man(0, slot).x, man(0, slot).y));
        EXPECT_EQ(match_state.ai.aim_distance, hypot_int(man(0, slot).x, man(0, slot).y));
    }
    for (const int slot : {2, 4, 3}) {
        choose_kick_aim(carrier, 2);
        EXPECT_EQ(carrier.aim_target, ref_of(man(0, slot))) << slot;
    }
    // Not while the kick meter runs.
    orb::presentation::hud_state.kick_meter.mode = 1;
    choose_kick_aim(carrier, 1);
    EXPECT_EQ(carrier.aim_target, ref_of(man(0, 3)));
    orb::presentation::hud_state.kick_meter.mode = 0;
}

TEST_F(CarrierChoices, NoBounceNearWhereHeTookTheBall) {
    match_state.roles.ball_carrier = ref_of(carrier);
    carrier.x = 0;
    carrier.y = 0;
    carrier.facing = 64;
    // Nobody of the other side is near the ball.
    for (int s = 0; s < FIELD_POSITIONS; ++s)
        man(1, s).ball_distance = 5000;
    build_pitch_grids();
    for (const int16_t spot : {int16_t{-3072}, int16_t{-3073}}) {
        match_state.bookkeeping.carrier_spot_x = spot;
        match_state.bookkeeping.carrier_spot_y = 0;
        carrier.order_count = 0;
        ai_carrier_default_order(carrier);
        EXPECT_EQ(carrier.order_count, spot == -3072 ? 0 : 1) << spot;
        if (carrier.order_count == 1) {
            EXPECT_EQ(carrier.orders[0].code, 50);
            EXPECT_EQ(carrier.orders[0].priority, 256);
        }
    }
}

TEST_F(CarrierChoices, DropPointGuardsTwoOfEachSide) {
    match_state.ball.state = 0x20;
    match_state.ball.landing_x = 0;
    match_state.ball.landing_y = 0;
    match_state.ball.x = from_whole(-8000);
    // The nearest three of each side to the landing point.
    PlayerLists& lists = match_state.lists;
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        for (int t = 0; t < TEAM_COUNT; ++t) {
            MatchPlayer& p = man(t, k);
            p.x = static_cast<int16_t>((t == 0 ? 1 : -1) * (300 + 300 * k));
            p.y = 0;
            p.aim_distance = static_cast<uint16_t>(300 + 300 * k);
            p.order_count = 0;
            lists.by_aim[n++] = ref_of(p);
        }
    }
    lists.player_array_count = static_cast<int8_t>(n);
    for (const uint8_t phase : {uint8_t{1}, uint8_t{60}}) {
        match_state.phase = phase;
        match_state.ai.first_guard[0] = match_state.ai.first_guard[1] = 0;
        match_state.ai.second_guard[0] = match_state.ai.second_guard[1] = 0;
        int guards[2] = {0, 0};
        for (int k = 0; k < 3; ++k)
            for (int t = 0; t < TEAM_COUNT; ++t)
                man(t, k).order_count = 0;
        send_drop_point_guards();
        for (int k = 0; k < 3; ++k) {
            for (int t = 0; t < TEAM_COUNT; ++t) {
                const MatchPlayer& p = man(t, k);
                if (p.order_count == 0)
                    continue;
                EXPECT_EQ(p.orders[0].code, 5);
                EXPECT_EQ(p.orders[0].priority, 254 - p.aim_distance / 256);
                ++guards[t];
            }
        }
        const int each = phase == 60 ? 1 : 2;
        EXPECT_EQ(guards[0], each) << int{phase};
        EXPECT_EQ(guards[1], each) << int{phase};
    }
}

} // namespace
