// The five officials: their signal, toss, bounce, ball-up and throw-in states, run once a tick, and where
// each one stands by the match phase when he has no state.
#pragma once

#include <cstdint>

#include "match/phase_ids.h"
#include "match/records.h"

namespace orb::match {

// Places the five officials on their start points.
void init_officials();
// Runs every official's state, then places the free ones by the phase.
void update_officials();
// A new state for an official; all five handlers then run at once. Setting the state he has does nothing.
void set_official_state(int official_index, uint8_t state);
// The officials' restart reset of open play.
void reset_officials();
// Lets go of a camera a goal umpire holds on his signals: his walk back to the post would end it, and once
// play moves on without that walk nothing else would, holding the end of the period and the carriers.
void release_official_camera();
// The boundary umpire (1 or 2) nearer the mark point.
int nearer_boundary_umpire();
// The boundary umpire of the wing a point at `y` lies on: 2 below 1, 1 from there.
inline int wing_boundary_umpire(int32_t y) {
    return y < 1 ? BOUNDARY_UMPIRE_2 : BOUNDARY_UMPIRE_1;
}
// Turns an official toward the point he watches: the mark for the field and goal umpires, the field umpire
// for a boundary umpire.
void official_face_mark(MatchPlayer& umpire);
// Turns an official away from the throw-in; true once he faces that way.
bool face_away_from_throw(MatchPlayer& umpire);

} // namespace orb::match
