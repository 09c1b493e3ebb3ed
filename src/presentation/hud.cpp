#include "presentation/hud.h"

namespace orb::presentation {
namespace {

void empty_line(MessageLine& line) {
    line = MessageLine{};
}

int start_caption_of_kind(int32_t kind, int32_t ticks) {
    if (hud_state.caption.kind != 0)
        return 0;
    hud_state.caption.hold_timer = 0;
    hud_state.caption.duration = ticks;
    hud_state.caption.offset = 80;
    hud_state.caption.stage = 1;
    hud_state.caption.kind = kind;
    empty_line(hud_state.message_lines[0]);
    empty_line(hud_state.message_lines[1]);
    return 1;
}

} // namespace

HudState hud_state{};
uint32_t is_alpha_radar_visible = 1;

void reset_hud_state() {
    hud_state = HudState{};
}

int start_caption(int32_t ticks) {
    return start_caption_of_kind(1, ticks);
}
int start_caption_held(int32_t ticks) {
    return start_caption_of_kind(2, ticks);
}

void clear_caption() {
    hud_state.caption.kind = 0;
    empty_line(hud_state.message_lines[0]);
    empty_line(hud_state.message_lines[1]);
}

void show_score_panel() {
    hud_state.score_panel.offset = -80;
    hud_state.score_panel.show = 1;
    hud_state.score_panel.stage = 1;
}

void stop_kick_power() {
    hud_state.kick_meter.on = 0;
    hud_state.kick_meter.mode = 0;
}

void empty_hud_hook() {}

} // namespace orb::presentation
