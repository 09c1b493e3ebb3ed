#include "match/stubs.h"

#include "hwdisplay/stubs.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "platform/stubs.h"
#include "presentation/hud.h"

namespace orb::match {

uint8_t team_option_bytes[2][4] = {};
TeamOptions team_options[2] = {};

void free_hardware_textures() {}
void reset_interchange() {}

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

PhaseFlags phase_flags{};

void reset_phase_flags() {
    phase_flags = PhaseFlags{};
}

void set_ball_carrier(MatchPlayer* player) {
    BallRoles& roles = match_state.roles;
    MatchBall& ball = match_state.ball;
    if (roles.ball_carrier != NO_PLAYER)
        roles.previous_carrier = roles.ball_carrier;
    if (player == nullptr) {
        roles.ball_carrier = NO_PLAYER;
        roles.ball_official = NO_PLAYER;
        ball.state |= BALL_MOVING;
        ball.flags = static_cast<uint16_t>((ball.flags & ~BALL_FLAG_HELD) | BALL_FLAG_ACTIVE);
        if (phase_flags.ball_kicked != 0)
            flight_time(ball);
        return;
    }
    if (is_official(*player)) {
        roles.ball_official = ref_of(*player);
        roles.ball_carrier = NO_PLAYER;
    } else {
        roles.ball_carrier = ref_of(*player);
        roles.ball_official = NO_PLAYER;
        ball.bounce_count = 0;
    }
    ball.state &= 0x381C;
    ball.flags = static_cast<uint16_t>((ball.flags & ~BALL_FLAG_ACTIVE) | BALL_FLAG_HELD);
    ball.vx = ball.vy = ball.vz = 0;
    ball.x = static_cast<int32_t>(static_cast<uint32_t>(player->x) << 16);
    ball.y = static_cast<int32_t>(static_cast<uint32_t>(player->y) << 16);
    ball.z = static_cast<int32_t>(static_cast<uint32_t>(player->z) << 16);
}

void block_ball_for_players() {
    const int used = match_state.globals.player_count_per_team;
    for (MatchTeam& team : match_state.teams)
        for (int slot = 0; slot < used && slot < TEAM_SLOTS; ++slot)
            if (team.players[slot].player.off_field == 0)
                team.players[slot].player.cannot_take_ball = 1;
}

int is_kicking_anim(uint32_t) {
    return 0;
}

} // namespace orb::match
