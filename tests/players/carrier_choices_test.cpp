#include <gtest/gtest.h>

#include "competition/competition.h"
#include "competition/team_database.h"
#include "match/grids.h"
#include "match/orders.h"
#include "motion_fixture.h"
#include "players/carrier_choices.h"

namespace {

using namespace orb::match;
using namespace orb::players;
namespace competition = orb::competition;

class CarrierChoices : public orbtest::MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        seed_random();
        competition::match_settings.difficulty = 50;
        for (int k = 1; k <= 4; ++k)
            for (int w = 16; w <= 28; ++w)
                competition::set_rating_word(*competition::player_record(k), w, 0);
    }
    void TearDown() override { SetUp(); }
    static void rate(MatchPlayer& p, int record, int word, int16_t value) {
        p.record = static_cast<uint32_t>(record);
        competition::set_rating_word(*competition::player_record(record), word, value);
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
        competition::match_settings.difficulty = difficulty;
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
