/*
 * Defines presentation state that starts at zero and is shared through the header, with a music
 * stop that only calls the platform's clear_cd_playing.
 */
#include "presentation/stubs.h"

#include "match/records.h"
#include "platform/cdaudio.h"
#include "presentation/hud.h"

namespace orb::presentation {
int32_t replay_marked_mode = 0;
ChoiceDisplay choice_display = {};
int32_t fight_camera_distance = 0;
int32_t fight_camera_height = 0;

void stop_cd_music() {
    platform::clear_cd_playing();
}


void empty_match_hook() {}

int32_t carry_distance_total = 0;
double start_signal_cue = 0.0;
int32_t set_piece_camera_hint = 0;

} // namespace orb::presentation
