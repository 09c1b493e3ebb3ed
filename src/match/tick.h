// The match tick: the frame timer's callback, advancing every part of the match one tick in a fixed order.
#pragma once

#include <cstdint>

namespace orb::match {

// Keyboard scan codes the tick reads.
inline constexpr int KEY_ESCAPE = 1;
inline constexpr int KEY_R = 19;
inline constexpr int KEY_T = 20;
inline constexpr int KEY_S = 31;
inline constexpr int KEY_LEFT_CTRL = 29;
inline constexpr int KEY_RIGHT_CTRL = 157;
inline constexpr int KEY_LEFT_ALT = 56;
inline constexpr int KEY_UP = 200;
inline constexpr int KEY_LEFT = 203;
inline constexpr int KEY_RIGHT = 205;
inline constexpr int KEY_DOWN = 208;

// Ball x beyond which a side is credited with territory.
inline constexpr int32_t TERRITORY_BOUND = 384;

// State of the tick that lives outside the match block.
struct TickState {
    float view_aspect; // handed to the hardware camera; -1 until first set
    // Ctrl+T was held at the last tick, so holding it toggles the game speed once.
    uint32_t speed_keys_held;
};
extern TickState tick_state;
void reset_tick_state();

void match_update(int32_t tick_number);
void update_match_timers();
void poll_match_keys();
// Sets the match frame timer's rate and period for a game speed; an unknown speed keeps the last rate.
void set_tick_rate(uint32_t turbo_mode);

} // namespace orb::match
