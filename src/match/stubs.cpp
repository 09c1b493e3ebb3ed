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

void update_officials() {}

void set_official_state(int official_index, uint8_t state) {
    MatchPlayer& umpire = official(official_index);
    if (umpire.official_state == state)
        return;
    umpire.flags = static_cast<uint16_t>(umpire.flags & ~0x80);
    umpire.ai_state = 2;
    umpire.official_state = state;
    umpire.official_step = 0;
    umpire.arrived = 0;
    umpire.detouring = 0;
}

void reset_officials() {
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& umpire = official(i);
        umpire.target_x = umpire.target_y = 0;
        umpire.ai_state = 0;
        umpire.official_state = 0;
        umpire.official_step = 0;
        umpire.speed_percent = 100;
    }
}

int nearer_boundary_umpire() {
    const MarkPoint& mark = match_state.mark;
    const MatchPlayer& first = official(1);
    const MatchPlayer& second = official(2);
    return octagonal_distance(first.x - mark.x, first.y - mark.y) >
                   octagonal_distance(second.x - mark.x, second.y - mark.y)
               ? 2
               : 1;
}

uint32_t set_play_menu_up = 0;
void set_play_positions(int, int, int) {}

void set_play_reset(int team, int, int) {
    SetPlayPlan& plan = match_state.teams[team].plan;
    plan.number = 0;
    plan.ready = 0;
    plan.turn = 0;
    plan.turn_time = 0;
}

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

PhaseFlags phase_flags{};

void reset_phase_flags() {
    phase_flags = PhaseFlags{};
}

} // namespace orb::match
