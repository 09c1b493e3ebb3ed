// The player AI: every tick each free player carries out his AI state (the order that won), and the five
// officials theirs.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

// Ticks the player AI waits before it acts again; the match counts it down.
extern int32_t player_ai_delay_timer;

void run_player_ai();
// One tick of a player's AI state.
void player_ai_step(match::MatchPlayer& player);
// One tick of an official's state.
void official_ai_step(match::MatchPlayer& official);
void ai_contest_ball(match::MatchPlayer& player);
// Speed, velocity and the wanted velocity to 0.
void stop_player(match::MatchPlayer& player);

// A human's kick-in ball, still lying where he picked it up, comes to his hands before he kicks.
void bring_kickin_ball_to_hands(const match::MatchPlayer& p);

} // namespace orb::players
