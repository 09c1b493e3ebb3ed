#include "presentation/stubs.h"

#include "match/records.h"
#include "platform/cdaudio.h"
#include "presentation/hud.h"

namespace orb::presentation {
namespace {
uint32_t replay_size = 0;
}

uint32_t replay_viewing = 0;
uint32_t replay_panel_up = 0;
int32_t vcr_mode = 0;
int32_t replay_target_kind = 0;
uint32_t replay_target = 0;
int32_t replay_marked_mode = 0;
uint32_t mouse_on_replay_panel = 0;

void free_replay_buffer() {
    replay_size = 0;
}
void resize_replay_buffer(uint32_t size) {
    replay_size = size;
}
uint32_t replay_buffer_size() {
    return replay_size;
}
void stop_cd_music() {
    platform::clear_cd_playing();
}

uint32_t replay_playing = 0;
void step_replay() {}
void record_replay_frame(int32_t) {}
void enter_replay() {}
void start_quit_transition(int32_t, int32_t, int32_t) {}
void clear_replay_buffer() {}

void empty_match_hook() {}

void draw_replay_panel() {}

int32_t carry_distance_total = 0;

} // namespace orb::presentation
