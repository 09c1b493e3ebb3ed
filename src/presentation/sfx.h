// The match's sound effects: 47 sample records loaded whole, played at the effects volume, and one
// effect that can wait a number of ticks. Also the record of what the match last asked of the sounds and
// the commentary, which holds whether or not sound is on.
#pragma once

#include <cstdint>

#include "match/sound_switches.h"

namespace orb::presentation {

inline constexpr int32_t SFX_COUNT = 47;
inline constexpr int32_t SFX_SIREN = 13;

// The sound switches and volumes of the settings.
using match::commentary_enabled;
using match::commentary_volume;
using match::crowd_enabled;
using match::crowd_volume;
using match::sfx_enabled;
using match::sfx_volume;

struct SfxState {
    uint32_t loaded;
    int32_t slots[SFX_COUNT];
    // The delayed effect: ticks to go (-1 none), effect, rate and volume.
    int32_t countdown;
    int32_t index;
    int32_t rate;
    int32_t volume;
};
extern SfxState sfx;
void reset_sfx_state();

// 1 when loaded (sound on and the effects option set), else 0.
int load_sfx();
void free_sfx();
// Effect `index` at a playback rate (0: the sample's own) and a volume (0..127).
void play_sfx(int32_t index, int32_t rate, int32_t volume);
void stop_sfx(int32_t index);
// Replaces the one delayed effect.
void schedule_sfx(int32_t index, int32_t rate, int32_t volume, int32_t delay);
void update_delayed_sfx();
// The level the sample player gets: 1..127, or 0 for nothing.
int32_t sfx_level(int32_t volume);

struct CallLog {
    uint32_t sfx_calls;
    int32_t last_sfx[3]; // index, rate, volume
    uint32_t commentary_calls;
    int32_t last_commentary[6];
    int32_t recent_events[16]; // the events of the last 16 calls, by call number modulo 16
    uint32_t name_swap_calls;
    int32_t last_name_swap[3]; // team, two positions
};
extern CallLog call_log;
void reset_call_log();

} // namespace orb::presentation
