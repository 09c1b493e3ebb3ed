#include "presentation/stubs.h"

#include "match/records.h"
#include "platform/cdaudio.h"
#include "presentation/hud.h"

namespace orb::presentation {
int32_t replay_marked_mode = 0;

void free_power_bars() {}
void stop_cd_music() {
    platform::clear_cd_playing();
}

void start_quit_transition(int32_t, int32_t, int32_t) {}
void load_power_bars() {}

void start_kick_power_stage2(int32_t) {}
int32_t period_word = 0;
uint32_t hud_latch_word = 0;

void empty_match_hook() {}

// The caption stages run already: without them no caption ever ends, and the siren waits for them.
void update_hud_frame() {
    update_caption_stages(match::match_state.phase);
}
void draw_hud() {}
void draw_carrier_arrows() {}
void draw_ground_markers() {}
void draw_radar() {}
void draw_kick_power_bar() {}

int32_t carry_distance_total = 0;

} // namespace orb::presentation
