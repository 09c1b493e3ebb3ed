// The orders the team AI posts, by the AI state each one becomes when it wins (the player AI's states).
#pragma once

#include <cstdint>

namespace orb::players {

inline constexpr uint16_t ORDER_STAND = 0;
inline constexpr uint16_t ORDER_SUPPORT = 2;
inline constexpr uint16_t ORDER_CONTEST = 4;
inline constexpr uint16_t ORDER_PLACE = 6;
inline constexpr uint16_t ORDER_RUN = 10;
inline constexpr uint16_t ORDER_SHOT = 17;
inline constexpr uint16_t ORDER_GO = 20;
inline constexpr uint16_t ORDER_KICK_NOW = 42;
inline constexpr uint16_t ORDER_SET_SHOT = 43;
inline constexpr uint16_t ORDER_BESIDE = 48;
inline constexpr uint16_t ORDER_MARK_APPROACH = 51;
inline constexpr uint16_t ORDER_GUARD = 52;
inline constexpr uint16_t ORDER_GOAL_LINE = 53;
inline constexpr uint16_t ORDER_FORWARD_SPOT = 55;
inline constexpr uint16_t ORDER_BACK_SPOT = 56;
inline constexpr uint16_t ORDER_SECOND_GUARD = 76;
inline constexpr uint16_t ORDER_LINE_UP = 79;
inline constexpr uint16_t ORDER_TO_BALL = 80;
inline constexpr uint16_t ORDER_MAN_ON_MARK = 81;
inline constexpr uint16_t ORDER_LEAD = 87;

} // namespace orb::players
