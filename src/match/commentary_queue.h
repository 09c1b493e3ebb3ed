// The one-slot queue of commentary waiting to be spoken, which the match's rules read back, and the few
// values the rules and the commentary share.
#pragma once

#include <cstdint>

namespace orb::match {

inline constexpr int32_t NO_COMMENTARY = -1;

// A phrase-group event with its two players (team and number, -1 for none) and its urgency.
struct CommentaryEvent {
    int32_t event;
    int32_t team_a;
    int32_t player_a;
    int32_t team_b;
    int32_t player_b;
    int32_t urgency;
};

struct CommentaryQueueState {
    CommentaryEvent pending; // event NO_COMMENTARY when empty
};
extern CommentaryQueueState commentary_queue;

void reset_commentary_queue();
// Stores one event, replacing one not yet spoken.
void queue_commentary(int32_t event, int32_t team_a, int32_t player_a, int32_t team_b, int32_t player_b,
                      int32_t urgency);
// Speaks the queued event, if any, and empties the queue.
void flush_pending_commentary();
void clear_pending_commentary();

// The event of the phrase last started.
extern int32_t last_spoken_event;
// Raised when an aimed kick goes astray at the top of its flight; the scheduler's long-kick flag.
extern uint32_t kick_off_target;
// How far the carrier has run with the ball along x since he took it.
extern int32_t carry_distance_total;

} // namespace orb::match
