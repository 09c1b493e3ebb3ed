// The frame events: what an animation does to the match when its clock crosses a frame. The event list of
// each animation holds one byte a frame, an index into this table.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

using AnimEventHandler = void (*)(match::MatchPlayer& player);
inline constexpr int ANIM_EVENT_COUNT = 54;
extern const AnimEventHandler anim_event_table[ANIM_EVENT_COUNT];

// Calls the handler of an event byte; bytes outside the table do nothing.
void fire_anim_event(match::MatchPlayer& player, int8_t event);

// The movement events.
void event_root_motion(match::MatchPlayer& player);
void event_landed(match::MatchPlayer& player);
void event_turn_left_stop(match::MatchPlayer& player);
void event_turn_right_stop(match::MatchPlayer& player);
void event_turn_root_stop(match::MatchPlayer& player);
void event_veer_left(match::MatchPlayer& player);
void event_veer_right(match::MatchPlayer& player);
void event_turn_left_run(match::MatchPlayer& player);
void event_turn_right_run(match::MatchPlayer& player);
void event_turn_root_run(match::MatchPlayer& player);
void event_clear_one_shot(match::MatchPlayer& player);
void event_official_step(match::MatchPlayer& player);
void event_idle_flag(match::MatchPlayer& player);
void event_official_motion(match::MatchPlayer& player);

} // namespace orb::players
