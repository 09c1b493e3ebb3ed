#include "players/stubs.h"

#include "match/interchange.h"
#include "match/records.h"

namespace orb::players {

int32_t player_ai_delay_timer = 0;
int32_t toss_call_timer = 0;

void update_shot_chances() {}
void run_player_ai() {}
void pick_controlled_player(match::MatchPlayer&) {}
void update_player_decisions() {}

uint32_t choose_marking_opponent(uint32_t) {
    return 0;
}
void centre_bounce_point(int, int32_t& x, int32_t& y) {
    x = 0;
    y = 0;
}
void marking_offset(int, int, int32_t& x, int32_t& y) {
    x = 0;
    y = 0;
}

void start_kick_aim(match::MatchPlayer& kicker, int32_t kind, int32_t) {
    kicker.kick_kind = static_cast<int16_t>(kind);
}

void ai_contest_ball(match::MatchPlayer&) {}

int ai_mark_opponent(match::MatchPlayer&, int) {
    return 0;
}
void find_open_space(match::MatchPlayer&, int32_t&, int32_t&) {}
void formation_position_from_ball(match::MatchPlayer&) {}
void ai_carrier_kick_default(match::MatchPlayer&) {}
int is_in_scoring_range(match::MatchPlayer&, int32_t, int32_t, int32_t) {
    return 0;
}
uint8_t add_kick_direction_error(match::MatchPlayer&, uint8_t direction, int, int) {
    return direction;
}

void reassign_controller_from_player(match::MatchPlayer&) {}
void reset_team_controllers(match::MatchPlayer&) {}
void ctl_handball(match::MatchPlayer&, int, int) {}
void ctl_kick(match::MatchPlayer&, int, int) {}
void assign_controller_to_player(match::MatchPlayer&, match::MatchPlayer&, int, int) {}

uint32_t find_nearest_team_player(int side, int32_t x, int32_t y) {
    using namespace match;
    uint32_t best = NO_PLAYER;
    int64_t best_distance = 0;
    const PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* player = player_at(lists.player_array[i]);
        if (player == nullptr || player->side != side || player->off_field != 0 ||
            (player->flags2 & 0x800) != 0 || in_swap_list(*player) != 0)
            continue;
        const int64_t dx = int64_t{player->x} - x;
        const int64_t dy = int64_t{player->y} - y;
        const int64_t distance = dx * dx + dy * dy;
        if (best == NO_PLAYER || distance < best_distance) {
            best = lists.player_array[i];
            best_distance = distance;
        }
    }
    return best;
}

} // namespace orb::players
