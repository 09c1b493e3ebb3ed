/*
 * Answers 0 for a contest leap, whatever men and kind are passed.
 */
#include "players/stubs.h"

#include "match/records.h"

namespace orb::players {

int plan_contest_leap(match::MatchPlayer&, int32_t, match::MatchPlayer*) {
    return 0;
}

} // namespace orb::players
