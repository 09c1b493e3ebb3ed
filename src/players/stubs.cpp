#include "players/stubs.h"

#include <cmath>

#include "match/interchange.h"
#include "match/records.h"
#include "players/skeleton.h"

namespace orb::players {

int32_t player_ai_delay_timer = 0;
int32_t toss_call_timer = 0;

void build_action_anim_tables() {}

void update_players_motion() {}
void update_officials_motion() {}
void update_shot_chances() {}
void set_wanted_speeds() {}
void run_player_ai() {}
void pick_controlled_player(match::MatchPlayer&) {}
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

uint32_t last_pickup_player = 0;
HandPoint umpire_hand_point{0, 0, 0};

void start_kick_aim(match::MatchPlayer& kicker, int32_t kind, int32_t) {
    kicker.kick_kind = static_cast<int16_t>(kind);
}

void get_anim_point(int32_t out[3], const match::MatchPlayer&, uint32_t anim, int32_t, int32_t frame,
                    int32_t facing, int32_t point, int32_t) {
    const auto time =
        static_cast<uint32_t>(std::lround(static_cast<double>(frame) * 65536.0 * 0.762939453125));
    int32_t position[3] = {};
    get_anim_point_position(nullptr, position, nullptr, anim, time, point, facing * 64);
    for (int i = 0; i < 3; ++i)
        out[i] = position[i] >> 8;
}

void set_player_anim(match::MatchPlayer& player, uint32_t anim, int32_t frame, double speed) {
    player.anim_index = anim;
    player.anim_frame = static_cast<int32_t>(static_cast<uint32_t>(frame) << 16);
    player.anim_speed = speed;
}

int is_free_to_act_anim(uint32_t anim) {
    if (anim >= 194 && anim <= 218)
        return 1;
    switch (anim) {
    case 121:
    case 122:
    case 123:
    case 176:
    case 0:
    case 5:
    case 82:
        return 1;
    default:
        return 0;
    }
}

int is_pickup_anim(uint32_t anim) {
    return anim >= 239 && anim <= 241 ? 1 : 0;
}

void flag_players_by_ball_speed() {}
void clear_ball_option_slots() {}
void plan_player_intercepts(match::MatchPlayer&) {}
void ai_contest_ball(match::MatchPlayer&) {}
void plan_ball_contact(match::MatchPlayer&) {}
void start_best_option_d(match::MatchPlayer&) {}

void pickup_hand_offset(const match::MatchPlayer&, int16_t offset[3]) {
    offset[0] = offset[1] = offset[2] = 0;
}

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
void steer_player(match::MatchPlayer&) {}

void reassign_controller_from_player(match::MatchPlayer&) {}
void reset_team_controllers(match::MatchPlayer&) {}
void adjust_morale(int32_t, int32_t) {}
void raise_grudge(match::MatchPlayer&, match::MatchPlayer&, int32_t) {}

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
