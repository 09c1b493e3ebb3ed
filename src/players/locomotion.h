// Movement of every man once a tick toward the target his AI or controller set: wanted speeds, turning
// (with turn animations for sharp turns), speeding up and slowing down with attributes and tiredness,
// men kept from walking through each other, targets kept apart, and the gait animation kept in step with
// his speed. Also the small questions about animations and the player finders the players' code asks.
#pragma once

#include <array>
#include <cstdint>

namespace orb::match {
struct MatchPlayer;
struct MatchTeam;
} // namespace orb::match

namespace orb::players {

// What kind of animation a number is, as bits of a table built once: the motion asks these for every man
// many times a tick.
namespace anim_kind {
inline constexpr uint8_t FREE_TO_ACT = 1;
inline constexpr uint8_t WALKING_BACK = 2;
inline constexpr uint8_t SIDESTEP = 4;
inline constexpr uint8_t ROOT_ONLY = 8;    // root motion alone moves him: the walk-backs and the sidesteps
inline constexpr uint8_t MOVING_GAIT = 16; // the running gaits, with and without the ball
inline constexpr uint8_t MOVING = 32;      // a gait, a root-motion-only animation or a running turn
inline constexpr uint32_t LIMIT = 512;     // no kind names a number at or past this

consteval std::array<uint8_t, LIMIT> make_table() {
    std::array<uint8_t, LIMIT> t{};
    const auto mark = [&t](uint32_t low, uint32_t high, uint8_t bits) {
        for (uint32_t a = low; a <= high; ++a)
            t[a] |= bits;
    };
    mark(194, 218, FREE_TO_ACT);
    mark(121, 123, FREE_TO_ACT);
    for (uint32_t a : {176u, 0u, 5u, 82u})
        mark(a, a, FREE_TO_ACT);
    for (uint32_t a : {257u, 258u, 312u})
        mark(a, a, WALKING_BACK | ROOT_ONLY);
    for (uint32_t a : {145u, 146u, 372u, 373u})
        mark(a, a, SIDESTEP | ROOT_ONLY);
    mark(316, 316, ROOT_ONLY);
    mark(1, 4, MOVING_GAIT);
    mark(6, 9, MOVING_GAIT);
    for (uint32_t a = 0; a < LIMIT; ++a)
        if ((t[a] & (MOVING_GAIT | ROOT_ONLY)) != 0)
            t[a] |= MOVING;
    mark(124, 128, MOVING);
    return t;
}
inline constexpr std::array<uint8_t, LIMIT> table = make_table();

inline bool is(uint32_t anim, uint8_t bits) {
    return anim < LIMIT && (table[anim] & bits) != 0;
}
} // namespace anim_kind

// Animation predicates (on an animation number).
inline int is_free_to_act_anim(uint32_t anim) {
    return anim_kind::is(anim, anim_kind::FREE_TO_ACT) ? 1 : 0;
}
inline int is_walking_back_anim(uint32_t anim) {
    return anim_kind::is(anim, anim_kind::WALKING_BACK) ? 1 : 0;
}
int is_pickup_anim(uint32_t anim);
int is_kicking_anim(uint32_t anim);
inline int is_sidestep_anim(uint32_t anim) {
    return anim_kind::is(anim, anim_kind::SIDESTEP) ? 1 : 0;
}
int is_fight_anim(uint32_t anim);
// A fight animation before its punch lands (the first run of event marks in its list).
int before_fight_contact(const match::MatchPlayer& player);
int is_marking_contest_state(uint16_t ai_state);
// The line-up latch: once a free man stands within 42 of the mark point.
int ready_at_mark(const match::MatchPlayer& player);
// Root motion alone moves a man while one of these plays: the walk-backs and the sidesteps.
inline bool moves_by_root_only(uint32_t anim) {
    return anim_kind::is(anim, anim_kind::ROOT_ONLY);
}

bool is_ball_carrier(const match::MatchPlayer& player);
bool is_holding_official(const match::MatchPlayer& player);

// Gait classes: 0 idle, 1 walk, 2 jog, 3 run, 4 sprint, by speed in percent of top speed.
int gait_class(const match::MatchPlayer& player);
// The gait animation a handballer restarts his run with (follows the gait classes).
uint32_t Gait(const match::MatchPlayer& player);
// Raises a man's speed to the floor of the gait animation starting (0 for the walk-back request).
void raise_to_gait_floor(match::MatchPlayer& player, uint32_t anim);
// The 16.16 frame in the new gait at the stride phase of the man's current one.
int32_t match_gait_phase(const match::MatchPlayer& player, uint32_t anim);
void set_gait_anim(match::MatchPlayer& player);

// A value scaled by difficulty (computer men against a human side) and by the man's condition.
int32_t attribute_scaled(const match::MatchPlayer& player, int32_t value, int kind);
// His acceleration step, 16.16 units per tick per tick, before tiredness.
int32_t acceleration_step(const match::MatchPlayer& player);

// Player finders.
match::MatchPlayer* find_nearest_other_player(const match::MatchPlayer& player);
match::MatchPlayer* find_nearest_opponent(const match::MatchPlayer& player);
// The nearest man within 170 on both axes ahead of him (or behind), with the side to pass him on (-3 or
// 3); null for none.
match::MatchPlayer* nearest_player_ahead(const match::MatchPlayer& player, int32_t* side);
match::MatchPlayer* nearest_player_behind(const match::MatchPlayer& player);

// Sends a man standing inside the restart square to its edge.
void keep_out_of_square(match::MatchPlayer& player);

// The tick's steps.
void set_wanted_speeds();
void update_players_motion();
void update_team_motion(match::MatchTeam& team);
void update_officials_motion();
void update_heading_to_targets();

// One man's steps.
void update_player_steering(match::MatchPlayer& player);
void update_player_motion(match::MatchPlayer& player);
void accelerate_player(match::MatchPlayer& player);
void turn_player(match::MatchPlayer& player);
// A turn cut short: he faces where it would have taken him, and is out of it.
void end_turn(match::MatchPlayer& player);
// Where the turn animation he plays will leave him facing.
uint8_t turn_end_heading(const match::MatchPlayer& player);
uint8_t avoid_obstacles(const match::MatchPlayer& player, uint8_t heading);
int32_t speed_cap_by_distance(const match::MatchPlayer& player, int32_t percent);
void resolve_player_contact(match::MatchPlayer& player);

// The field umpire's hand, in centimetres (x, y, height) from the field's centre, as his animation left
// it at the last refresh (the officials' step refreshes it every tick); the centre bounce starts the ball
// there. Setting it stands until the next refresh.
struct HandPoint {
    int32_t x;
    int32_t y;
    int32_t z;
};
HandPoint umpire_hand_point();
void set_umpire_hand_point(const HandPoint& point);
void refresh_umpire_hand_point();

} // namespace orb::players
