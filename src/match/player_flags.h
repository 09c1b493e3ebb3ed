// The bits of a player's two flag words. `flags2` is also the word the movement and the leaps call the
// flags-byte word: its low bits are the jump and tackle state, its high bits the pick-up and spoil kinds.
#pragma once

#include <cstdint>

namespace orb::match {

// `flags`
inline constexpr uint16_t PLAYER_FLAG_HUMAN = 0x0001;
inline constexpr uint16_t PLAYER_FLAG_KICKING = 0x0002;
inline constexpr uint16_t PLAYER_FLAG_HANDBALLING = 0x0004;
inline constexpr uint16_t PLAYER_FLAG_KICK_COMMITTED = 0x0008;
// A one-shot animation owns the man (also the officials' hold bit); root motion moves him.
inline constexpr uint16_t PLAYER_FLAG_ONE_SHOT = 0x0080;
inline constexpr uint16_t PLAYER_FLAG_AIRBORNE = 0x0100;
inline constexpr uint16_t PLAYER_FLAG_LANDED_MOVING = 0x0200;
inline constexpr uint16_t PLAYER_FLAG_LANDED_STANDING = 0x0400; // also set on a tackled man
// He moves by his velocity while an action plays (a tackle attempt, a set task).
inline constexpr uint16_t PLAYER_FLAG_COASTING = 0x0800;
inline constexpr uint16_t PLAYER_FLAG_SET_KICK = 0x1000;
inline constexpr uint16_t PLAYER_FLAG_CELEBRATING = 0x4000;
inline constexpr uint16_t PLAYER_FLAG_KEEP_SPEED = 0x8000; // his desired speed is set elsewhere
// In the air or coasting: root motion and turning leave him alone.
inline constexpr uint16_t PLAYER_FLAGS_BUSY = PLAYER_FLAG_AIRBORNE | PLAYER_FLAG_COASTING;
// Down, in the air, held or otherwise out of play.
inline constexpr uint16_t PLAYER_FLAGS_OUT_OF_PLAY = 0x0F80;

// `flags2`, the flags-byte word
// Step the main animation by `anim_rate`: a jump's rate, so also the airborne-jump bit.
inline constexpr uint16_t FLAGS2_STEP_BY_RATE = 0x0001;
inline constexpr uint16_t FLAGS2_KICKED_WAITING = 0x0002; // also the pick-up's hand-contact latch
inline constexpr uint16_t FLAGS2_DIRECT_CONTROL = 0x0004;
inline constexpr uint16_t FLAGS2_HELD = 0x0008; // held in a tackle
inline constexpr uint16_t FLAGS2_ALT_IDLES = 0x0010;
inline constexpr uint16_t FLAGS2_KNOCKED_OVER = 0x0040;
inline constexpr uint16_t FLAGS2_NEAR_TARGET = 0x0200;
inline constexpr uint16_t FLAGS2_IDLE_EVENT = 0x0400;
// Left out of the team AI's placements and restart roles; a man brought down and pinned.
inline constexpr uint16_t FLAGS2_LEFT_OUT = 0x0800;
inline constexpr uint16_t FLAGS2_SPOIL = 0x1000;
inline constexpr uint16_t FLAGS2_NORMAL_PICKUP = 0x2000;
inline constexpr uint16_t FLAGS2_DIVING_PICKUP = 0x4000;
// Cleared together when a jump lands.
inline constexpr uint16_t FLAGS2_JUMP = 0x7001;

} // namespace orb::match
