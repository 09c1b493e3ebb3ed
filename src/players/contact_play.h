// The contact behaviours of the player AI: chasing and tackling, the bumps computer players make on men
// contesting the ball, and the scuffles in which two players square up and fight.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

// The score of a tackle by `player` on his order's target at distance d (before the human and the
// standing-target terms of chase_and_tackle).
int32_t tackle_score(const match::MatchPlayer& player, const match::MatchPlayer& target, int32_t d);
void chase_and_tackle(match::MatchPlayer& player);
// The AI pass steps the teams in a fixed order, and a carrier who starts his kick or handball in it would
// be safe from every tackler stepped after him: tacklers judge the men as they stood when the pass began.
// `begin_tackle_pass` notes them; `end_tackle_pass` goes back to judging them as they are.
void begin_tackle_pass();
void end_tackle_pass();
void attempt_tackle(match::MatchPlayer& player, int32_t score);
void resolve_tackle(match::MatchPlayer& tackler, match::MatchPlayer& target, int knock, int outcome);

void choose_bump(match::MatchPlayer& player);
// 1 when the bump started.
int try_bump(match::MatchPlayer& player, match::MatchPlayer& victim);

// The scuffle: the starter (state 86) and a fighter (state 1).
void scuffle_starter_step(match::MatchPlayer& player);
void scuffle_fighter_step(match::MatchPlayer& player);
// A fight animation that lands on the opponent from where the player stands; -1 for none.
int32_t choose_fight_anim(match::MatchPlayer& player, const match::MatchPlayer& opponent);

} // namespace orb::players
