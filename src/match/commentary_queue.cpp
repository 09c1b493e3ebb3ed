/*
 * Keeps at most one commentary event waiting and passes it to commentary_events when flushed; a
 * newly queued event overwrites the old one.
 */
#include "match/commentary_queue.h"

#include "match/match_events.h"

namespace orb::match {

CommentaryQueueState commentary_queue{{NO_COMMENTARY, -1, -1, -1, -1, 0}};
int32_t carry_distance_total = 0;
int32_t last_spoken_event = -1;
uint32_t kick_off_target = 0;

void reset_commentary_queue() {
    clear_pending_commentary();
}

void queue_commentary(int32_t event, int32_t team_a, int32_t player_a, int32_t team_b, int32_t player_b,
                      int32_t urgency) {
    commentary_queue.pending = CommentaryEvent{event, team_a, player_a, team_b, player_b, urgency};
}

void flush_pending_commentary() {
    // Copied out and the slot emptied before the call, so an event queued while play_commentary
    // runs would not be wiped afterwards.
    const CommentaryEvent event = commentary_queue.pending;
    clear_pending_commentary();
    if (event.event != NO_COMMENTARY)
        commentary_events.play_commentary(event.event, event.team_a, event.player_a, event.team_b,
                                          event.player_b, event.urgency);
}

void clear_pending_commentary() {
    commentary_queue.pending = CommentaryEvent{NO_COMMENTARY, -1, -1, -1, -1, 0};
}

} // namespace orb::match
