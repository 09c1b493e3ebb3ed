#include "players/stubs.h"

#include "match/records.h"

namespace orb::players {

int32_t toss_call_timer = 0;

void pick_controlled_player(match::MatchPlayer&) {}
void update_player_decisions() {}

void start_kick_aim(match::MatchPlayer& kicker, int32_t kind, int32_t) {
    kicker.kick_kind = static_cast<int16_t>(kind);
}

void man_on_mark_control(match::MatchPlayer&) {}

void start_best_option_e(match::MatchPlayer&) {}

void reassign_controller_from_player(match::MatchPlayer&) {}
void reset_team_controllers(match::MatchPlayer&) {}
void ctl_handball(match::MatchPlayer&, int, int) {}
void ctl_kick(match::MatchPlayer&, int, int) {}
void assign_controller_to_player(match::MatchPlayer&, match::MatchPlayer&, int, int) {}

void start_set_shot_aim(match::MatchPlayer&) {}

int plan_contest_leap(match::MatchPlayer&, int32_t, match::MatchPlayer*) {
    return 0;
}

} // namespace orb::players
