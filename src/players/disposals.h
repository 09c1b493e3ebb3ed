// The disposal and aerial behaviours of the player AI: starting a kick with its records, commentary and
// animation; a handball with the receiver's lead and the handball animation; the receiver; the leaps of
// marking contests.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

// The kick animation for a man at `speed` whose facing is `turn` steps off the kick heading, kicking d
// (straight-line) far; `heading_offset` is the heading change the animation makes; `stands` says he is
// stopped dead for it.
uint32_t choose_kick_anim(int32_t speed, int32_t turn, int32_t d, int32_t& heading_offset, bool& stands);
void start_kick(match::MatchPlayer& player);
void start_handball(match::MatchPlayer& player);
uint32_t choose_handball_anim(match::MatchPlayer& player);
void receive_step(match::MatchPlayer& player);
// Where a man must be for an animation's ball contact, played facing `facing`, to meet the ball's
// predicted flight; the steps ahead of the meeting, or -1 when the flight never comes to that height.
int32_t plan_catch(const match::MatchPlayer& player, uint32_t anim, uint8_t facing, int32_t& x, int32_t& y);
void marking_contest_step(match::MatchPlayer& player);

} // namespace orb::players
