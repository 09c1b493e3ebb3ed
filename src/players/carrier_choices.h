// What a computer-driven ball carrier does with the ball: bounce on, handball, kick to a team-mate or long
// toward goal; how far off line his kicks go; and who guards where a kicked ball comes down.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

// Targets the carrier could reach this tick, ended by a null target (kick list: TARGET_GOAL is the goal).
inline constexpr int SHOT_LIST_LENGTH = 18;
inline constexpr match::PlayerRef TARGET_GOAL = 0xFFFFFFFFu;
struct ShotTarget {
    match::PlayerRef target;
    int16_t angle;
    int16_t pad;
};
struct ShotLists {
    ShotTarget handball[SHOT_LIST_LENGTH + 1];
    ShotTarget kick[SHOT_LIST_LENGTH + 1];
};
extern ShotLists shot_lists;

// The goal the player attacks: x 24562 for side 2, -24562 for side 1.
int32_t attacked_goal_x(const match::MatchPlayer& player);
// His kicking range: kicking rating × 5120 / 255 + 7680, 1280 more under a human.
int32_t kicking_range(const match::MatchPlayer& player);
// Rating word of the player's record, 0 without one.
int32_t player_rating_word(const match::MatchPlayer& player, int word);

void update_shot_chances();
int is_in_scoring_range(match::MatchPlayer& player, int32_t range, int32_t x, int32_t y);
int16_t kick_target_score(match::MatchPlayer& carrier, match::MatchPlayer& mate, uint16_t& kind,
                          int32_t range, int32_t angle);
int16_t handball_target_score(match::MatchPlayer& carrier, match::MatchPlayer& mate, uint16_t& kind,
                              int32_t angle);
void ai_carrier_default_order(match::MatchPlayer& carrier);
void ai_carrier_handball(match::MatchPlayer& carrier, int32_t opponent_distance);
void order_carrier_fallback(match::MatchPlayer& carrier, match::MatchPlayer* opponent,
                            int32_t opponent_distance);
void ai_carrier_kick_default(match::MatchPlayer& player);
uint8_t add_kick_direction_error(match::MatchPlayer& player, uint8_t direction, int mode, int set_shot);
void send_drop_point_guards();
// The computer set-shot kicker's choice at the mark: a shot, a pass to the best-placed team-mate or a
// long kick; fills the match's set-shot target.
void ai_choose_shot_or_pass();
// Mode 0 aims a kicker at the goal he attacks; modes 1 and 2 move the aim to the next team-mate ahead of
// the mark one way round or the other. Nothing while the kick meter runs.
void choose_kick_aim(match::MatchPlayer& player, int mode);

} // namespace orb::players
