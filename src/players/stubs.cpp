#include "players/stubs.h"

namespace orb::players {

int32_t player_ai_delay_timer = 0;
int32_t toss_call_timer = 0;

void load_player_model() {}
void load_player_anims() {}
void build_action_anim_tables() {}
void free_player_model() {}
void free_player_anims() {}

void update_players_motion() {}
void update_officials_motion() {}
void update_shot_chances() {}
void set_wanted_speeds() {}
void run_player_ai() {}
void repick_controlled_players() {}
void update_player_decisions() {}
void update_heading_to_targets() {}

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

} // namespace orb::players
