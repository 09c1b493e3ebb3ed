// The phases in which a match waits for a person: a choice or an act only a human side's controller can
// give. A match standing in one of them, for a side a controller plays, may be waiting on purpose; standing
// anywhere else it is stuck.
#pragma once

#include <cstdint>
#include <span>

namespace orb::match {

// Whose controller the wait is for.
enum class WaitingSide : uint8_t {
    home,           // the home side, before the toss
    tossing,        // the side that won the toss, choosing its end
    plan_not_ready, // each side that has not yet chosen the side to play (or its set play)
    not_launched,   // each side that has not yet confirmed its line-up at the centre bounce
    awarded,        // the side awarded the ball: its kicker
};

struct PersonWait {
    uint8_t phase;
    const char* name;
    WaitingSide side;
    // Something other than the person ends the wait in time (the kick deadline, the restart's cap); a wait
    // without a bound stands until the person answers.
    bool bounded;
};

std::span<const PersonWait> person_waits();

// The row of the current phase when a side driven by a controller is the one waited for, else null.
const PersonWait* person_wait_now();

} // namespace orb::match
