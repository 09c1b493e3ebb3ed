// Who has the ball and what the umpire has awarded: taking and releasing the ball with the mark rule,
// marks, free kicks of every kind, ball-ups, the 50-metre penalty and the pending decisions.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

// Gives the ball to a player or an official, or releases it (null).
void set_ball_carrier(MatchPlayer* player);
// Once a free kick or kick-in has been awarded the ball is the kicker's to fetch: a catch or pick-up
// finishing after the award must not hand it to anybody else, or the set kick never comes.
bool ball_kept_for_kicker(const MatchPlayer& player);
// A free kick of `kind` at the mark point to `kicker`, or to the awarded side's player nearest the mark.
void award_free_kick(MatchPlayer* kicker, uint16_t kind);
// A free kick is taken as a mark is: from the walk back behind its mark, away from the goal its taker
// attacks and in the field. Stopped anywhere else within a walk back of the mark, he kicked from behind the
// goal line or over the boundary, and the ball went straight out again.
inline constexpr int32_t FREE_KICK_MARK_REACH = 96;
// Whether the taker stands within that reach of his walk back.
bool at_free_kick_mark(const MatchPlayer& kicker);
// Pays a mark to the carrier.
void award_mark();
// Mode 0 calls it with a caption, 1 and 2 without the count and the call.
void start_ball_up(MatchPlayer* offender, uint16_t mode);
// Acts on the pending decision in open play.
void apply_pending_decision();
// The 50-metre penalty.
void place_set_shot_mark();
// The nearest opponent's distance to the ball; 32767 with no opponent listed.
int16_t get_first_opponent_entry(const MatchPlayer& player);
void apply_event_morale(MatchPlayer& player, uint8_t code);
// Up to three field players of each team into its ruck list.
// Each team's three ruckmen: a throw-in's designated players first, then the players nearest the ball.
void gather_ruck_lists(bool designated_first = false);
// The same for one team into `list` (three entries).
void gather_designated_players(int team, PlayerRef* list, bool designated_first);

} // namespace orb::match
