#include "players/stubs.h"

#include "match/records.h"

namespace orb::players {

void man_on_mark_control(match::MatchPlayer&) {}

void start_set_shot_aim(match::MatchPlayer&) {}

int plan_contest_leap(match::MatchPlayer&, int32_t, match::MatchPlayer*) {
    return 0;
}

} // namespace orb::players
