/*
 * Owns the event tables and empties them by assigning fresh ones, whose entries do nothing.
 */
#include "match/match_events.h"

#include "players/figure_events.h"

namespace orb::match {

CommentaryEvents commentary_events;
SoundEvents sound_events;
HudEvents hud_events;
CameraEvents camera_events;
LoopEvents loop_events;
DisplayEvents display_events;

void reset_match_events() {
    commentary_events = {};
    sound_events = {};
    hud_events = {};
    camera_events = {};
    loop_events = {};
    display_events = {};
    // Declared with the players, but reset together with the match's own tables.
    players::figure_events = {};
}

} // namespace orb::match
