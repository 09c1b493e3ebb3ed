// The checks round stoppages: the boundary and the throw-in call, whether play is stopped, the set-shot
// kick deadlines and the protected zone, the score caption, the walk-off of the quarter breaks and
// whether the user leaves the match.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

void check_out_of_bounds();
void call_throw_in();
int is_ball_dead();
// The kicking team's deadline 15 (short) or 20 (long) seconds off the clock.
void set_kick_clock_short();
void set_kick_clock_long();
// The kicker ran out of time: the mark goes to the other side, 50 metres on.
void check_kick_deadline();
int is_breaching_protected_zone(const MatchPlayer& player);
// Every controlled player who breaches the protected zone gives a 50-metre free kick away.
void breach_scan();
// 1 when the kicker of a mark has played on.
int check_play_on();
void show_score_caption();
void update_score_caption(int32_t force);
void team_ai_walk_off();
int should_leave_match();

} // namespace orb::match
