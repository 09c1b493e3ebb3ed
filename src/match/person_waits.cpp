/*
 * Tells whether the match is standing still for a person, and for what. A constant table pairs a
 * phase with the side it waits on; person_wait_now finds the row of the current phase, then asks
 * waits_for about the teams in turn until one is human and still owes its answer. It reads the
 * shared match state and settings without changing them.
 */
#include "match/person_waits.h"

#include <algorithm>
#include <iterator>

#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "match/sides.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

using enum WaitingSide;

// The lookup stops at the first match, so a phase gets a single row. The bare numbers are the odd,
// position-taking phases of the kick-in set plays; their even kick phases have no row, so phase 60
// yields no wait.
constexpr PersonWait WAITS[] = {
    {PHASE_BEFORE_TOSS, "the toss: the home side's call", home, false},
    {PHASE_TOSS, "the choice of ends", tossing, false},
    {PHASE_CENTRE_POSITIONS, "centre bounce: the side to play", plan_not_ready, false},
    {PHASE_CENTRE_UMPIRE_READY, "centre bounce: the line-up", not_launched, true},
    {PHASE_BALL_UP_POSITIONS, "ball-up: the side to play", plan_not_ready, false},
    {PHASE_THROW_IN_RUCKS, "throw-in: the side to play", plan_not_ready, false},
    {PHASE_MARK, "mark: the kicker to his mark", awarded, false},
    {PHASE_KICKER_READY, "the kicker ready: the kick meter", awarded, true},
    {PHASE_MARK_MOVES_OFF, "play on from the mark", awarded, true},
    {PHASE_FREE_KICK, "free kick or the 50-metre walk: the kicker to his mark", awarded, true},
    {PHASE_KICKIN_WALK_BACK, "kick-in: the kicker's walk back", awarded, true},
    {PHASE_KICKIN_READY, "kick-in: the kicker ready", awarded, true},
    // The clock stands while the set play is chosen, and the kick deadline with it.
    {PHASE_KICKIN, "kick-in: the set-play choice", plan_not_ready, false},
    {59, "kick-in set play: the kicker ready", awarded, true},
    {61, "kick-in set play: the kicker ready", awarded, true},
    {63, "kick-in set play: the kicker ready", awarded, true},
    {65, "kick-in set play: the kicker ready", awarded, true},
    {67, "kick-in set play: the kicker ready", awarded, true},
    {69, "kick-in set play: the kicker ready", awarded, true},
    {71, "kick-in set play: the kicker ready", awarded, true},
};

// The home side as the toss reads it: the team whose club is the match settings' home club.
int home_team() {
    const teams::TeamDatabase* database = teams::team_database;
    const int home = teams::match_settings.home_team;
    // A negative home team has to be caught before the remainder: % keeps the sign in C++ and
    // would index in front of the array. Without a database or a valid number, the comparison
    // below is made with club 0.
    const auto club = database != nullptr && home >= 0 ? database->teams[home % teams::CLUB_LIMIT] : 0;
    return match_state.teams[0].db_team == club ? 0 : 1;
}

bool waits_for(const MatchTeam& team, WaitingSide side, int index) {
    if (!team_is_human(team))
        return false;
    switch (side) {
    case home:
        return index == home_team();
    case tossing:
        return index == std::clamp(match_state.phases.tossing_team, 0, TEAM_COUNT - 1);
    case plan_not_ready:
        // The index plays no part here, so either human team that is still unready holds the wait.
        return team.plan.ready == 0;
    case not_launched:
        return team.plan.launched == 0;
    case awarded:
        return index == team_of_side(match_state.mark.side_awarded);
    }
    return false;
}

} // namespace

std::span<const PersonWait> person_waits() {
    return WAITS;
}

const PersonWait* person_wait_now() {
    const auto row = std::find_if(std::begin(WAITS), std::end(WAITS),
                                  [](const PersonWait& wait) { return wait.phase == match_state.phase; });
    if (row == std::end(WAITS))
        return nullptr;
    // The row is returned without the team, so the result is the same whether one side or both
    // still owe an answer.
    for (int t = 0; t < TEAM_COUNT; ++t)
        if (waits_for(match_state.teams[t], row->side, t))
            return row;
    return nullptr;
}

} // namespace orb::match
