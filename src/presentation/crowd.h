// The crowd: one looping murmur whose level and pitch follow the ball along the ground, and cheers, boos
// and chants played as effects on the match's events and at random times.
#pragma once

#include <cstdint>

namespace orb::presentation {

inline constexpr int8_t CROWD_PLAYING = 3;
inline constexpr int8_t CROWD_STOPPED = -2;

struct CrowdState {
    int8_t state;
    int8_t previous_state;
    uint32_t loaded;
    int32_t slot;
    int32_t timer; // ticks to the next random crowd effect
    uint8_t level; // 97..129
    int32_t frequency;
    uint8_t current_volume; // 0..127
};
extern CrowdState crowd;
void reset_crowd_state();

// 1 when the crowd loop is loaded, else 0.
int load_crowd_sounds();
void free_crowd_sounds();
// Codes 0 (a cheer), 2 (a boo), 5 (a chant), 3 (start or resume), -1 (stop), -3 (the tick).
void update_crowd_noise(int32_t code);
// Kind 0: a boo when `flag` is set and the two clubs' regions share nothing, else a cheer.
void crowd_react(int32_t kind, int32_t flag);

} // namespace orb::presentation
