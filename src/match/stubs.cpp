#include "match/stubs.h"

#include "hwdisplay/stubs.h"
#include "match/field.h"
#include "match/grids.h"
#include "platform/stubs.h"
#include "presentation/hud.h"

namespace orb::match {

uint8_t team_option_bytes[2][4] = {};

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

void init_officials() {
    struct Start {
        int16_t x;
        int16_t y;
        uint16_t facing;
    };
    const int16_t boundary_y = boundary_half_width(1024);
    const Start starts[OFFICIAL_COUNT] = {{0, 513, 128},
                                          {-1024, boundary_y, 128},
                                          {-1024, static_cast<int16_t>(-boundary_y), 0},
                                          {-26098, 0, 64},
                                          {26098, 0, 192}};
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& umpire = official(i);
        umpire.position = static_cast<uint8_t>(OFFICIAL_POSITION_BASE + i);
        umpire.team_index = -1;
        umpire.x = umpire.target_x = starts[i].x;
        umpire.y = umpire.target_y = starts[i].y;
        umpire.facing = umpire.steer_facing = starts[i].facing;
        umpire.top_speed = 23;
        umpire.speed_percent = 90;
        umpire.arrived = 1;
        umpire.official_step = 0;
    }
}

void set_match_phase(uint8_t phase) {
    if (phase == match_state.phase)
        return;
    match_state.previous_phase = match_state.phase;
    match_state.phase = phase;
}

int queue_swap(MatchPlayer& field_player, MatchPlayer& bench_player) {
    MatchTeam* team = team_at(bench_player.team);
    if (team == nullptr || team->swap_count >= 4)
        return 0;
    uint8_t* pair = team->swap_pairs[team->swap_count++];
    pair[0] = bench_player.position;
    pair[1] = field_player.position;
    pair[4] = 1;
    return 1;
}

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
