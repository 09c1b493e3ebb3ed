// Which phases wait for a person, and for whom: the exerciser tells a match waiting for its player from a
// stuck one by this.
#include <gtest/gtest.h>

#include "match/person_waits.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "teams/team_database.h"

using namespace orb::match;

namespace {

// A row describes a whole situation, from which the loop builds match_state. Sides and teams are
// counted differently: awarded holds a side, 1 or 2, while tossing holds a team index, 0 or 1, so
// the away team is 2 in the first and 1 in the second.
struct Case {
    const char* name;
    uint8_t phase;
    bool home_human; // team 0, the home side, on side 1; team 1 on side 2
    bool away_human;
    bool home_ready; // team 0's plan chosen (and launched)
    bool away_ready;
    uint8_t awarded; // the side awarded the mark
    int32_t tossing; // the team that won the toss
    bool waits;
};

// person_wait_now returns a null pointer when nobody has to act, and otherwise a record naming the
// phase. Some rows differ from their neighbour in a single value, such as the two PHASE_TOSS rows
// with tossing 1 and 0, so a failure there points at the condition that broke.
TEST(PersonWaits, APhaseWaitsOnlyForASideAControllerPlays) {
    const Case cases[] = {
        {"open play never waits", PHASE_OPEN_PLAY, true, true, false, false, 1, 0, false},
        {"a goal never waits", PHASE_GOAL, true, false, false, false, 1, 0, false},
        {"the ball-up waits for the keyboard's side", PHASE_BALL_UP_POSITIONS, true, false, false, true, 1, 0,
         true},
        {"not once it has chosen", PHASE_BALL_UP_POSITIONS, true, false, true, false, 1, 0, false},
        {"the computer's choice is no person's", PHASE_BALL_UP_POSITIONS, false, false, false, false, 1, 0,
         false},
        {"the throw-in: the away side's keyboard", PHASE_THROW_IN_RUCKS, false, true, false, false, 1, 0,
         true},
        {"the centre bounce's line-up, not launched", PHASE_CENTRE_UMPIRE_READY, true, false, false, true, 1,
         0, true},
        {"the kick-in's set play, the defending keyboard", PHASE_KICKIN, false, true, true, false, 1, 0,
         true},
        {"a mark of the keyboard's side", PHASE_MARK, true, false, true, true, 1, 0, true},
        {"a mark of the computer's side", PHASE_MARK, true, false, true, true, 2, 0, false},
        {"a free kick to the away keyboard", PHASE_FREE_KICK, false, true, true, true, 2, 0, true},
        {"the home keyboard's call before the toss", PHASE_BEFORE_TOSS, true, false, false, false, 1, 0,
         true},
        {"the away keyboard makes no call there", PHASE_BEFORE_TOSS, false, true, false, false, 1, 0, false},
        {"the end chosen by the toss's winner", PHASE_TOSS, false, true, false, false, 1, 1, true},
        {"not by its loser", PHASE_TOSS, false, true, false, false, 1, 0, false},
    };
    orb::teams::team_database = nullptr;
    for (const Case& c : cases) {
        // Zeroes what the row before left, so sides, controllers and plans have to be written
        // again for both teams below.
        clear_match_state_block();
        match_state.phase = c.phase;
        const bool human[2] = {c.home_human, c.away_human};
        const bool ready[2] = {c.home_ready, c.away_ready};
        for (int t = 0; t < TEAM_COUNT; ++t) {
            MatchTeam& team = match_state.teams[t];
            team.team_side = static_cast<uint8_t>(t + 1);
            // One controller makes the team a person's; none leaves it to the computer.
            team.controller_count = human[t] ? 1 : 0;
            // Ready and launched move together here, so no row covers a plan that is chosen but
            // not yet launched.
            team.plan.ready = ready[t] ? 1 : 0;
            team.plan.launched = ready[t] ? 1 : 0;
        }
        match_state.mark.side_awarded = c.awarded;
        match_state.phases.tossing_team = c.tossing;
        const PersonWait* wait = person_wait_now();
        EXPECT_EQ(wait != nullptr, c.waits) << c.name;
        // EXPECT_EQ does not stop the test on a mismatch, so the pointer is tested before it is
        // read.
        if (wait != nullptr) {
            EXPECT_EQ(wait->phase, c.phase) << c.name;
        }
    }
}

} // namespace
