/*
 * Keeps a looping crowd murmur and its one-off effects in step with the match. Requests for noise
 * go through update_crowd_noise, which does nothing unless both the crowd loop and the match
 * effects are loaded. Code 3 starts the loop, code -3 moves its volume and pitch along with the
 * ball, and code -1 silences it together with the crowd effects and the commentary. The functions
 * share the one `crowd` record, and its current_volume is also handed to each effect played.
 */
#include "presentation/crowd.h"

#include <cstdlib>
#include <string>

#include "base/phrase_groups.h"
#include "match/maths.h"
#include "match/phase_fade.h"
#include "match/records.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "presentation/commentary.h"
#include "presentation/sfx.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::presentation {

CrowdState crowd{};

namespace {

constexpr const char* CROWD_FILE = "ORB99_SFX\\CROWD.WAV";
constexpr uint32_t CROWD_GROUP = 2;
// Indexed by club index. Each value is a set of region bits, and two clubs share a region when
// their masks have a bit in common: clubs 0 and 10 both hold 2, while clubs 0 and 1 hold 2 and 8
// and share none.
constexpr uint32_t REGION_MASKS[16] = {2, 8, 1, 1, 1, 16, 1, 1, 1, 1, 2, 1, 1, 4, 16, 1};
constexpr int32_t RANDOM_EFFECTS[6] = {19, 20, 21, 22, 23, 24};
constexpr int32_t STOPPED_EFFECTS[11] = {19, 20, 21, 22, 23, 24, 14, 15, 16, 17, 18};
constexpr uint8_t TRAINING = 7;

// The crowd is heard only beside the match's effects: its cheers are effects, and its loop goes with them.
bool active() {
    return sfx.loaded != 0 && crowd.loaded != 0;
}

// The set-up loads the crowd before the effects, so at that moment "the effects are loaded" can only be
// asked as "the effects will load"; asked of the flag, the crowd would never load in a first match.
bool effects_will_load() {
    return platform::sound_available == 1 && sfx_enabled != 0;
}

int32_t tick_count() {
    return match::match_state.clock.tick_length;
}

// Gives 930 to 1860 ticks, as 15 to 30 steps of 62.
int32_t next_timer() {
    return static_cast<int32_t>(15 + (match::lfsr_random() & 15)) * 62;
}

void play_effect(int32_t effect) {
    play_sfx(effect, 0, crowd.current_volume);
}

bool random_effects_allowed() {
    return teams::game_type != TRAINING && !match::fade_pending();
}

// A missing club or an index of 16 and above gives 0, which shares a bit with no mask, so
// crowd_react then sees two different regions.
uint32_t region_of(int team) {
    const teams::TeamRecord* club = teams::team_record(match::match_state.teams[team].db_team);
    return club != nullptr && club->index < 16 ? REGION_MASKS[club->index] : 0;
}

void tick() {
    const int32_t a = std::abs(match::whole(match::match_state.ball.x));
    crowd.level = static_cast<uint8_t>(97 + (a >> 8) / 3);
    crowd.frequency = (a >> 3) + 20715;
    const int32_t ticks = tick_count();
    if (crowd.state >= 0) {
        // With the ball at x 0 the level is 97. A crowd_volume of 127 then gives 128 * 97 * 127 >>
        // 14 = 96, while 255 gives 192, which is cut to 127.
        int32_t target = ((crowd_volume & 255) + 1) * crowd.level * 127 >> 14;
        if (target > 127)
            target = 127;
        // The volume walks to its target by 2 a tick, or by 1 on a frame of no ticks; min and max
        // keep it from passing the target.
        const int32_t step = ticks == 0 ? 1 : 2 * ticks;
        int32_t volume = crowd.current_volume;
        volume = volume < target ? std::min(volume + step, target) : std::max(volume - step, target);
        crowd.current_volume = static_cast<uint8_t>(volume);
        platform::set_sample_frequency(crowd.slot, 0, static_cast<uint32_t>(crowd.frequency));
        platform::set_sample_volume(crowd.slot, 0, crowd.current_volume);
    }
    crowd.timer -= ticks;
    // While effects are barred the timer stays at or below 0 without being renewed, so the delayed
    // effect plays on the first tick that allows it.
    if (crowd.timer <= 0 && random_effects_allowed()) {
        play_effect(RANDOM_EFFECTS[(match::lfsr_random() & 0xFFFF) % 6]);
        crowd.timer = next_timer();
    }
}

} // namespace

void reset_crowd_state() {
    // The values go by field order. The previous state is stopped although the state is playing,
    // so the first code 3 really starts the loop.
    crowd = CrowdState{CROWD_PLAYING, CROWD_STOPPED, 0, -1, 0, 97, 20715, 0};
}

int load_crowd_sounds() {
    crowd.loaded = 0;
    if ((sfx.loaded == 0 && !effects_will_load()) || crowd_enabled == 0)
        return 0;
    crowd.slot = platform::load_sample(platform::resolve_data_path(CROWD_FILE), crowd.slot, CROWD_GROUP);
    crowd.current_volume = 0;
    crowd.timer = next_timer();
    crowd.loaded = 1;
    return 1;
}

void free_crowd_sounds() {
    if (platform::sound_available == 1 && crowd.loaded != 0 && crowd.slot >= 0)
        platform::free_sample(platform::sample_slot(crowd.slot));
    crowd.loaded = 0;
    crowd.slot = -1;
}

void update_crowd_noise(int32_t code) {
    if (!active())
        return;
    switch (code) {
    case 0:
        play_effect(14 + static_cast<int32_t>((match::lfsr_random() & 0xFFFF) % 3));
        break;
    case 2:
        play_effect(17 + static_cast<int32_t>(match::lfsr_random() & 1));
        break;
    case 5:
        if (random_effects_allowed())
            play_effect(RANDOM_EFFECTS[(match::lfsr_random() & 0xFFFF) % 6]);
        break;
    case 3:
        crowd.state = CROWD_PLAYING;
        // Without this test a repeated code 3 would play the loop again from its start.
        if (crowd.previous_state != CROWD_PLAYING) {
            platform::play_sample(crowd.slot, 0, 0, 127, 0, -1);
            // The player reads level 0 as full: the loop starts from the current level, silent or not.
            platform::set_sample_volume(crowd.slot, 0, crowd.current_volume);
            crowd.previous_state = CROWD_PLAYING;
        }
        break;
    case -1:
        if (crowd.state >= 0) {
            platform::stop_sample(crowd.slot);
            for (const int32_t effect : STOPPED_EFFECTS)
                stop_sfx(effect);
        }
        // Starting from 0 makes the next code 3 fade the murmur in through tick.
        crowd.current_volume = 0;
        crowd.state = CROWD_STOPPED;
        crowd.previous_state = CROWD_STOPPED;
        stop_commentary();
        break;
    case -3:
        tick();
        break;
    default:
        break;
    }
}

void crowd_react(int32_t kind, int32_t flag) {
    if (kind != 0)
        return;
    if ((region_of(0) & region_of(1)) == 0 && flag != 0)
        update_crowd_noise(2);
    else
        update_crowd_noise(0);
}

} // namespace orb::presentation
