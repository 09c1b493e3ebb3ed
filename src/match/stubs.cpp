#include "match/stubs.h"

#include "hwdisplay/stubs.h"
#include "match/grids.h"
#include "platform/stubs.h"
#include "presentation/hud.h"

namespace orb::match {

uint32_t match_paused = 0;
void* sprite_scaling_buffer = nullptr;
void* arrow_alpha_table = nullptr;
uint8_t match_order_table[16] = {};
uint8_t team_option_bytes[2][4] = {};

void free_marker_textures() {}
void free_hardware_textures() {}
void reset_interchange() {}

void ball_update(MatchBall&, int32_t) {}
void update_ball_events() {}
void update_ball_out_flags() {}
void update_ball_holders() {}
void run_ai_tick() {
    build_pitch_grids();
    update_player_distances();
}
void update_interchange() {}
void update_officials() {}
void run_umpire_rules() {}
void load_formation_positions() {}

void update_score_caption(int32_t force) {
    if (force == 0 && match_state.globals.score_caption_requested != 1)
        return;
    if (presentation::hud_state.kick_meter.on != 0 || presentation::hud_state.caption.kind != 0)
        return;
    match_state.globals.score_caption_requested = 0;
    presentation::start_caption_held(3);
}

int should_leave_match() {
    constexpr uint32_t leaving = MATCH_FLAG_END_LOOP | MATCH_FLAG_LEAVE_MENU | MATCH_FLAG_LEAVE_ABANDON;
    if ((match_state.clock.flags & leaving) != 0 || match_state.globals.leave_pending != 0 ||
        hwdisplay::view_transition_active() != 0)
        return 0;
    if (platform::key_state_table[1] == 0)
        return 0;
    const uint8_t phase = match_state.phase;
    return phase == 16 || phase == 17 || phase == 21 ? 0 : 1;
}

} // namespace orb::match
