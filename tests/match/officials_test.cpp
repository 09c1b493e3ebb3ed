#include <gtest/gtest.h>

#include <cmath>

#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/officials.h"
#include "match/phase_ids.h"
#include "match/player_flags.h"
#include "match_fixture.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;

namespace {

class Officials : public testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        teams::reset_match_settings();
        teams::reset_database_store();
        build_field_tables();
        orbtest::set_up_match();
        init_officials();
        match_state.phase = PHASE_OPEN_PLAY;
    }
    static MatchPlayer& ump(int i) { return official(i); }
};

TEST_F(Officials, StartPointsAndTheRestartReset) {
    struct Row {
        int index;
        int16_t x;
        int16_t y;
        uint16_t facing;
    };
    const int16_t edge = boundary_half_width(1024);
    const Row rows[] = {{FIELD_UMPIRE, 0, 513, 128},
                        {BOUNDARY_UMPIRE_1, -1024, edge, 128},
                        {BOUNDARY_UMPIRE_2, -1024, static_cast<int16_t>(-edge), 0},
                        {GOAL_UMPIRE_END_1, -26098, 0, 64},
                        {GOAL_UMPIRE_END_2, 26098, 0, 192}};
    for (const Row& r : rows) {
        const MatchPlayer& o = ump(r.index);
        EXPECT_EQ(o.x, r.x) << r.index;
        EXPECT_EQ(o.y, r.y) << r.index;
        EXPECT_EQ(o.target_x, r.x) << r.index;
        EXPECT_EQ(o.facing, r.facing) << r.index;
        EXPECT_EQ(o.speed_percent, 90) << r.index;
        EXPECT_EQ(o.top_speed, 23) << r.index;
        EXPECT_EQ(match_state.officials_state.moves[r.index].order_phase, 666) << r.index;
    }
    ump(0).official_state = 27;
    ump(3).official_step = 2;
    reset_officials();
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        EXPECT_EQ(ump(i).official_state, 0);
        EXPECT_EQ(ump(i).official_step, 0);
        EXPECT_EQ(ump(i).target_x, 0);
        EXPECT_EQ(ump(i).speed_percent, 100);
    }
}

TEST_F(Officials, SettingTheSameStateChangesNothingAndANewOneRunsEveryHandler) {
    MatchPlayer& field = ump(FIELD_UMPIRE);
    field.official_state = 14;
    field.official_step = 1;
    field.flags |= PLAYER_FLAG_ONE_SHOT;
    set_official_state(FIELD_UMPIRE, 14);
    EXPECT_EQ(field.official_step, 1);
    EXPECT_NE(field.flags & PLAYER_FLAG_ONE_SHOT, 0);
    // A goal umpire's new state runs the field umpire's handler too: he turns to the mark.
    field.flags &= static_cast<uint16_t>(~PLAYER_FLAG_ONE_SHOT);
    match_state.mark.x = 0;
    match_state.mark.y = -2000;
    field.steer_facing = 0;
    set_official_state(GOAL_UMPIRE_END_2, 4);
    EXPECT_EQ(ump(GOAL_UMPIRE_END_2).official_state, 4);
    EXPECT_EQ(field.steer_facing, 128);
}

TEST_F(Officials, TheNearerBoundaryUmpire) {
    match_state.mark.x = -1024;
    match_state.mark.y = 5000;
    EXPECT_EQ(nearer_boundary_umpire(), BOUNDARY_UMPIRE_1);
    match_state.mark.y = -5000;
    EXPECT_EQ(nearer_boundary_umpire(), BOUNDARY_UMPIRE_2);
}

TEST_F(Officials, AGoalUmpireFarFromTheBallStays) {
    MatchPlayer& goal = ump(GOAL_UMPIRE_END_2);
    match_state.ball.x = from_whole(20000);
    match_state.ball.y = from_whole(3000);
    match_state.ball.z = 0;
    goal.ball_distance = 15361;
    update_officials();
    EXPECT_EQ(goal.target_x, 26098);
    goal.ball_distance = 15360;
    update_officials();
    EXPECT_EQ(goal.target_x, 24818);
    EXPECT_EQ(goal.target_y, 2201);
    EXPECT_EQ(goal.ai_state, 2);
}

TEST_F(Officials, PositionsByPhase) {
    match_state.ball.x = from_whole(6000);
    match_state.ball.y = from_whole(-3000);
    update_officials();
    EXPECT_EQ(ump(FIELD_UMPIRE).target_x, 6000 - 2048);
    EXPECT_EQ(ump(FIELD_UMPIRE).target_y, -3000 + 2048);
    EXPECT_EQ(ump(BOUNDARY_UMPIRE_1).target_x, 6000);
    EXPECT_EQ(ump(BOUNDARY_UMPIRE_1).target_y, boundary_half_width(6000) + 256);
    EXPECT_EQ(ump(BOUNDARY_UMPIRE_2).target_y, -boundary_half_width(6000) - 256);
    // Between periods the field umpire stands 1280 from the centre on his own side of it.
    match_state.phase = PHASE_BETWEEN_PERIODS;
    ump(FIELD_UMPIRE).x = -300;
    update_officials();
    EXPECT_EQ(ump(FIELD_UMPIRE).target_x, -1280);
    EXPECT_EQ(ump(FIELD_UMPIRE).target_y, 0);
    // A centre return hands the field umpire the bounce.
    match_state.phase = PHASE_CENTRE_RETURN;
    update_officials();
    EXPECT_EQ(ump(FIELD_UMPIRE).official_state, 12);
}

TEST_F(Officials, TheReturningUmpireWaitsForHisOwnThrow) {
    // Fetching the ball back after a behind: once he holds it, the throw he waits for is pending, so the
    // kick-in comes.
    MatchPlayer& boundary = ump(BOUNDARY_UMPIRE_1);
    match_state.mark.side_awarded = 1;
    set_official_state(BOUNDARY_UMPIRE_1, 36);
    EXPECT_EQ(boundary.ai_state, 1);
    set_ball_carrier(&boundary);
    match_state.events.official_throw_pending = 0;
    update_officials();
    EXPECT_EQ(match_state.events.official_throw_pending, 1u);
    EXPECT_EQ(boundary.official_step, 1);
    update_officials();
    EXPECT_EQ(boundary.official_step, 2);
    EXPECT_EQ(boundary.target_x, 24562);
    EXPECT_EQ(boundary.ai_state, 7);
}

TEST_F(Officials, TheThrowInGoesUpAtElevation53AlongTheThrow) {
    MatchPlayer& boundary = ump(BOUNDARY_UMPIRE_2);
    boundary.x = 0;
    boundary.y = -16000;
    match_state.ball.x = from_whole(0);
    match_state.ball.y = from_whole(-16000);
    match_state.umpire.throw_direction = 0; // toward +y, into the field
    set_official_state(BOUNDARY_UMPIRE_2, 37);
    boundary.official_step = 1;
    update_officials();
    EXPECT_EQ(boundary.official_step, 2);
    EXPECT_EQ(match_state.ball.vx, 0);
    EXPECT_GT(match_state.ball.vy, 0);
    EXPECT_GT(match_state.ball.vz, 0);
    // A steep throw: it rises faster than it goes across.
    EXPECT_GT(match_state.ball.vz, match_state.ball.vy);
}

TEST_F(Officials, TheCentreBounceWalkEndsPastTheLine) {
    MatchPlayer& field = ump(FIELD_UMPIRE);
    field.official_state = 12;
    field.official_step = 3;
    match_state.officials_state.moves[FIELD_UMPIRE].arrival_heading = 128;
    field.y = 600;
    update_officials();
    EXPECT_EQ(field.official_step, 3);
    EXPECT_EQ(field.ai_state, 6);
    field.y = 640;
    field.run_speed = 5 << 16;
    update_officials();
    EXPECT_EQ(field.official_step, 4);
    EXPECT_EQ(field.run_speed, 0);
    EXPECT_EQ(field.target_facing, 128);
}

TEST_F(Officials, AGoalUmpireWalksBackToHisPostForwardsOrBackwards) {
    // Facing the field, he walks to the post when it lies within 105 steps of his facing and walks
    // backwards when it lies further round, rather than turning his back on play.
    constexpr int32_t POST_X = 26098;
    struct Case {
        int turn;
        uint16_t walk_state; // 5 walk, 9 walk backwards
    };
    for (const Case c : {Case{0, 5}, Case{64, 5}, Case{105, 5}, Case{106, 9}, Case{-106, 9}, Case{-128, 9}}) {
        SetUp();
        MatchPlayer& o = ump(GOAL_UMPIRE_END_2);
        // A spot 3000 from the post from which the post lies `turn` steps round from his facing 192.
        bool found = false;
        for (int i = 0; i < 4096 && !found; ++i) {
            const double a = i * 2.0 * 3.14159265358979 / 4096;
            const auto x = static_cast<int16_t>(POST_X - std::lround(3000 * std::cos(a)));
            const auto y = static_cast<int16_t>(-std::lround(3000 * std::sin(a)));
            const uint8_t bearing = angle_to(POST_X - x, -y);
            if (static_cast<int8_t>(static_cast<uint8_t>(bearing - 192)) == c.turn) {
                o.x = x;
                o.y = y;
                found = true;
            }
        }
        ASSERT_TRUE(found) << c.turn;
        o.facing = o.steer_facing = o.target_facing = 192;
        set_official_state(GOAL_UMPIRE_END_2, 1);
        o.official_step = 0;
        update_officials();
        EXPECT_EQ(o.target_x, POST_X) << c.turn;
        EXPECT_EQ(o.ai_state, c.walk_state) << c.turn;
    }
}

TEST_F(Officials, AThrowInLeavesTheUmpiresHandsWhereHeStands) {
    // He picked the ball up beyond the line and carried it back to his spot: the throw starts from him,
    // into the field, not from where the ball once lay.
    MatchPlayer& boundary = ump(BOUNDARY_UMPIRE_1);
    match_state.ball.x = from_whole(-1200);
    match_state.ball.y = from_whole(16900);
    set_ball_carrier(&boundary);
    boundary.x = 0;
    boundary.y = 16000;
    match_state.umpire.throw_direction = 128; // from the positive-y line, into the field
    set_official_state(BOUNDARY_UMPIRE_1, 37);
    boundary.official_step = 1;
    update_officials();
    EXPECT_EQ(boundary.official_step, 2);
    EXPECT_EQ(whole(match_state.ball.x), 0);
    EXPECT_EQ(whole(match_state.ball.y), 16000);
    EXPECT_EQ(match_state.ball.vx, 0);
    EXPECT_LT(match_state.ball.vy, 0);
}

} // namespace

// A human home side's heads-or-tails call (1, or 255 for the other face) wins the toss exactly when the coin
// falls that way; a side that made no call never wins it.
TEST_F(Officials, AHumanHomeSideWinsTheTossWhenItsCallMatchesTheCoin) {
    teams::match_settings.home_team = static_cast<int32_t>(match_state.teams[0].db_team) - 1;
    match_state.teams[0].controller_count = 1;
    match_state.teams[1].controller_count = 0;
    bool seen[2][2] = {};
    for (uint8_t call : {uint8_t{1}, uint8_t{255}, uint8_t{0}}) {
        for (uint32_t seed = 1; seed <= 16; ++seed) {
            match_state.random.main = seed * 2654435761u;
            match_state.teams[0].toss_call = call;
            MatchPlayer& field = ump(FIELD_UMPIRE);
            field.official_state = 10;
            field.official_step = 0;
            field.run_speed = 0;
            for (int tick = 0; tick < 4 && field.official_step == 0; ++tick) {
                update_officials();
                field.facing = field.steer_facing;
                field.run_speed = 0;
            }
            ASSERT_EQ(field.official_step, 1) << "the toss never happened";
            const int32_t coin = match_state.officials_state.coin_call;
            const bool home_won = match_state.umpire.toss_winner == 0;
            EXPECT_EQ(home_won, call != 0 && static_cast<int8_t>(call) == coin)
                << "call " << int{call} << " coin " << coin;
            if (call != 0)
                seen[call == 1][coin == 1] = true;
        }
    }
    // Both calls met both faces of the coin.
    EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}
