#include <gtest/gtest.h>

#include "competition/stubs.h"
#include "match/field.h"
#include "match/setup.h"
#include "match/stoppages.h"
#include "match/timekeeping.h"
#include "match/umpire.h"
#include "scripted_match.h"
#include "squad_fixture.h"

using namespace orb::match;
namespace competition = orb::competition;
namespace presentation = orb::presentation;

namespace {

class ScriptedSequences : public testing::Test {
protected:
    void SetUp() override {
        build_field_tables();
        start_match(START_NEW_MATCH);
    }

    // From the toss to open play, with the phase log emptied.
    void to_open_play() {
        ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 5000)) << match.changes();
        match.changes();
    }

    // A field player of the team playing on `side`, standing at (x, y).
    static MatchPlayer& player_on_side(uint8_t side, int slot, int16_t x, int16_t y) {
        MatchPlayer& p = team_player(match_state.teams[0].team_side == side ? 0 : 1, slot);
        p.x = x;
        p.y = y;
        return p;
    }

    orbtest::SetupWorld world;
    orbtest::ScriptedMatch match;
};

TEST_F(ScriptedSequences, FromTheTossToOpenPlay) {
    ASSERT_EQ(match_state.phase, PHASE_MATCH_START);
    ASSERT_TRUE(match.run_until(PHASE_CENTRE_RETURN, 2000))
        << match.changes() << " now " << int{match_state.phase};
    EXPECT_EQ(match.changes(), "19>22 22>20 20>23 23>24 24>10");
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 3000))
        << match.changes() << " now " << int{match_state.phase};
    EXPECT_EQ(match.changes(), "10>11 11>52 52>12 12>13 13>1");
}

} // namespace

TEST_F(ScriptedSequences, GoalsAndBehinds) {
    struct Case {
        const char* name;
        uint8_t kicker_side;
        int16_t from_x;
        int32_t to_x;
        int32_t to_y;
        bool carried;
        const char* log;
        int16_t side_2_points; // the points of the team on side 2, and of the team on side 1
        int16_t side_1_points;
    };
    const Case cases[] = {
        {"a goal", 2, 20000, 27000, 0, false, "1>4 4>10", 6, 0},
        {"a behind, wide of the goal posts", 2, 20000, 27000, 2600, false, "1>36 36>58 58>71 71>72 72>1", 1,
         0},
        {"through the kicker's own goal", 1, 20000, 27000, 0, false, "1>36 36>58 58>71 71>72 72>1", 1, 0},
        {"carried through the goal", 2, 24400, 0, 0, true, "1>36 36>58 58>71 71>72 72>1", 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        to_open_play();
        MatchPlayer& kicker = player_on_side(c.kicker_side, 5, c.from_x, 0);
        if (c.carried) {
            set_ball_carrier(&kicker);
            match_state.ball.x = from_whole(24700);
            match_state.ball.state |= BALL_GOAL;
            match_state.ball.flags = BALL_FLAG_HELD;
        } else {
            orbtest::ScriptedMatch::kick(kicker, c.to_x, c.to_y, 24, BALL_AIMED_KICK);
        }
        ASSERT_TRUE(match.run_until_any({PHASE_CENTRE_RETURN, PHASE_KICKIN}, 2000))
            << c.name << ": " << match.changes();
        if (match_state.phase == PHASE_KICKIN) {
            // The kick-in: the taker fetches the ball, and kicks it up the ground when his set play lets him.
            MatchPlayer* taker = player_at(match_state.roles.set_kicker);
            ASSERT_NE(taker, nullptr) << c.name;
            taker->x = match_state.mark.x;
            taker->y = match_state.mark.y;
            set_ball_carrier(taker);
            ASSERT_TRUE(match.run_until(72, 1000)) << c.name << ": " << match.changes();
            EXPECT_EQ(match_state.roles.man_on_mark != NO_PLAYER, true) << c.name;
            orbtest::ScriptedMatch::kick(*taker, 0, 3000, 32, 0);
            ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 1000)) << c.name << ": " << match.changes();
        }
        const int side_2 = match_state.teams[0].team_side == 2 ? 0 : 1;
        const std::string log = match.changes();
        EXPECT_EQ(log.substr(0, std::string(c.log).size()), c.log) << c.name << ": " << log;
        EXPECT_EQ(match_state.teams[side_2].score, c.side_2_points) << c.name;
        EXPECT_EQ(match_state.teams[1 - side_2].score, c.side_1_points) << c.name;
    }
}

TEST_F(ScriptedSequences, OutOfBounds) {
    // Kicked along the ground over the boundary: a throw-in, and play goes on once the ball is thrown in.
    to_open_play();
    MatchPlayer& kicker = player_on_side(2, 5, 0, 12000);
    orbtest::ScriptedMatch::kick(kicker, 0, 15900, 10, 0);
    ASSERT_TRUE(match.run_until(PHASE_THROWN_IN, 2000)) << match.changes();
    EXPECT_EQ(match.changes(), "1>37 37>38 38>39 39>54");
    EXPECT_GT(match_state.mark.y, 0);
    EXPECT_LT(match_state.mark.y, 16384);
    // The boundary umpire throws it in.
    place_ball(match_state.mark.x, match_state.mark.y - 1024);
    match_state.ball.state = BALL_MOVING;
    match_state.ball.bounce_count = 1;
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 200)) << match.changes();
    EXPECT_EQ(match.changes(), "54>1");

    // On the full from an aimed kick: a free kick to the other side.
    SetUp();
    to_open_play();
    MatchPlayer& other = player_on_side(1, 6, 0, 8000);
    orbtest::ScriptedMatch::kick(other, 0, 20000, 32, BALL_AIMED_KICK);
    ASSERT_TRUE(match.run_until(PHASE_FREE_KICK, 2000)) << match.changes();
    EXPECT_EQ(match.changes(), "1>49");
    EXPECT_EQ(match_state.mark.award_kind, AWARD_OUT_ON_THE_FULL);
    EXPECT_EQ(match_state.mark.side_awarded, 2);
}
