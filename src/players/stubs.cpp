#include "players/stubs.h"

#include "match/interchange.h"
#include "match/records.h"

namespace orb::players {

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

int ai_mark_opponent(match::MatchPlayer&, int) {
    return 0;
}
void find_open_space(match::MatchPlayer&, int32_t&, int32_t&) {}
void formation_position_from_ball(match::MatchPlayer&) {}
void order_support_position(match::MatchPlayer&) {}
void open_play_positioning(match::MatchPlayer&) {}
void position_for_contest(match::MatchPlayer&, int32_t, int32_t, int) {}
void ai_charge_down(match::MatchPlayer&) {}
void order_to_point_ahead(match::MatchPlayer&, int32_t) {}
void order_run_to_space(match::MatchPlayer&, uint32_t, int32_t) {}
void apply_team_plan_position(match::MatchPlayer&, int) {}
void man_on_mark_control(match::MatchPlayer&) {}

void team_ai_phases_4_10() {}
void team_ai_phase_6() {}
void team_ai_phase_8() {}
void team_ai_phase_9() {}
void team_ai_phase_11() {}
void team_ai_phase_13() {}
void team_ai_phases_25_40_46() {}
void team_ai_phase_36() {}
void team_ai_phases_37_38() {}
void team_ai_phase_39() {}
void team_ai_phase_41() {}
void team_ai_phases_42_45() {}
void team_ai_phase_47() {}
void team_ai_phase_49() {}
void team_ai_phase_52() {}
void team_ai_phase_53() {}
void team_ai_phase_54() {}
void team_ai_phase_57() {}
void team_ai_phase_58() {}
void team_ai_phase_59() {}
void team_ai_phase_60() {}
void team_ai_phase_61() {}
void team_ai_phase_62() {}
void team_ai_phase_63() {}
void team_ai_phase_64() {}
void team_ai_phase_65() {}
void team_ai_phase_66() {}
void team_ai_phase_67() {}
void team_ai_phase_68() {}
void team_ai_phase_69() {}
void team_ai_phase_70() {}
void team_ai_phase_71() {}
void team_ai_phase_72() {}
void team_ai_phase_73() {}

void start_best_option_e(match::MatchPlayer&) {}
void choose_kick_aim(match::MatchPlayer&, int) {}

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

void start_set_shot_aim(match::MatchPlayer&) {}

int plan_contest_leap(match::MatchPlayer&, int32_t, match::MatchPlayer*) {
    return 0;
}

} // namespace orb::players
