/*
 * Loads the effect samples into slots and plays them through the platform's sample player, scaled
 * by the effects volume. Playing, stopping and scheduling all check playing_allowed, so nothing
 * sounds before load_sfx has succeeded or after free_sfx. The delayed effect lives in the same
 * record as the slots: schedule_sfx fills it, and update_delayed_sfx counts it down by the match
 * clock and hands it to play_sfx.
 */
#include "presentation/sfx.h"

#include <string>

#include "base/heap.h"
#include "base/phrase_groups.h"
#include "match/records.h"
#include "platform/files.h"
#include "platform/sound.h"

namespace orb::presentation {

uint32_t commentary_enabled = 1;
uint32_t sfx_enabled = 1;
uint32_t crowd_enabled = 1;
uint8_t commentary_volume = 127;
uint8_t sfx_volume = 127;
uint8_t crowd_volume = 127;

// The slots start as 0, which passes the slot tests below; loaded at 0 keeps them from being used
// before load_sfx fills them.
SfxState sfx{0, {}, -1, 0, 0, 0};
CallLog call_log{};

namespace {

constexpr uint32_t EFFECT_GROUP = 3;
static_assert(SFX_COUNT == data_set::EFFECT_COUNT);

bool playing_allowed() {
    return sfx.loaded != 0 && sfx_enabled != 0 && platform::sound_available == 1;
}

} // namespace

void reset_sfx_state() {
    sfx = SfxState{0, {}, -1, 0, 0, 0};
    for (int32_t& slot : sfx.slots)
        slot = -1;
}

void reset_call_log() {
    call_log = CallLog{};
}

int load_sfx() {
    sfx.loaded = 0;
    if (platform::sound_available != 1 || sfx_enabled == 0)
        return 0;
    for (int i = 0; i < SFX_COUNT; ++i) {
        const std::string name = std::string(data_set::SOUND_FOLDER) + data_set::EFFECT_NAMES[i] + ".CAA";
        uint32_t size = 0;
        void* file = platform::load_file(platform::resolve_data_path(name.c_str()), &size);
        sfx.slots[i] = platform::install_sample(static_cast<const uint8_t*>(file), size, -1, EFFECT_GROUP);
        base::free_memory(file);
    }
    sfx.countdown = -1;
    sfx.loaded = 1;
    return 1;
}

void free_sfx() {
    if (platform::sound_available == 1 && sfx.loaded != 0)
        for (int32_t& slot : sfx.slots) {
            if (slot >= 0)
                platform::free_sample(platform::sample_slot(slot));
            slot = -1;
        }
    sfx.loaded = 0;
}

int32_t sfx_level(int32_t volume) {
    // Adding 1 makes full volume a factor of 128/128: at 127 a volume of 100 stays 100, at 63 it
    // becomes 64 * 100 >> 7 = 50.
    const int32_t level = ((sfx_volume & 255) + 1) * volume >> 7;
    // The sample player reads 0 as full: an effect computed silent is not played at all.
    if (level <= 0)
        return 0;
    return level > 127 ? 127 : level;
}

void play_sfx(int32_t index, int32_t rate, int32_t volume) {
    // Logged before the checks, so refused and out-of-range requests count too.
    ++call_log.sfx_calls;
    call_log.last_sfx[0] = index;
    call_log.last_sfx[1] = rate;
    call_log.last_sfx[2] = volume;
    if (!playing_allowed() || index < 0 || index >= SFX_COUNT || sfx.slots[index] < 0)
        return;
    const int32_t level = sfx_level(volume);
    if (level == 0)
        return;
    platform::play_sample(sfx.slots[index], -1, rate > 0 ? static_cast<uint32_t>(rate) : 0,
                          static_cast<uint32_t>(level), 0, 0);
}

void stop_sfx(int32_t index) {
    if (playing_allowed() && index >= 0 && index < SFX_COUNT && sfx.slots[index] >= 0)
        platform::stop_sample(sfx.slots[index]);
}

void schedule_sfx(int32_t index, int32_t rate, int32_t volume, int32_t delay) {
    if (!playing_allowed())
        return;
    sfx.index = index;
    sfx.rate = rate;
    sfx.volume = volume;
    // A negative delay would read as nothing pending, so it becomes 0 and plays at the next
    // update.
    sfx.countdown = delay < 0 ? 0 : delay;
}

void update_delayed_sfx() {
    if (!playing_allowed() || sfx.countdown < 0)
        return;
    const int32_t ticks = match::match_state.clock.tick_length;
    // A tick length of 0 or less counts as 1, so the count still falls. A delay of 5 at length 2
    // goes 3, 1, -1 and plays on the third call.
    sfx.countdown -= ticks > 0 ? ticks : 1;
    if (sfx.countdown <= 0) {
        sfx.countdown = -1;
        play_sfx(sfx.index, sfx.rate, sfx.volume);
    }
}

} // namespace orb::presentation
