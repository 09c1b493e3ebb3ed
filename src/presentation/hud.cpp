#include "presentation/hud.h"

#include <cstdio>
#include <cstring>

#include "frontend/language.h"
#include "frontend/stubs.h"
#include "gfx2d/fonts.h"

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

void build_caption_text(const uint16_t* words, char* out) {
    size_t length = 0;
    for (; *words != 0xFFFF && length < CAPTION_TEXT_CHARS; ++words) {
        const char* word = frontend::get_language_string(*words);
        while (*word != '\0' && length < CAPTION_TEXT_CHARS)
            out[length++] = *word++;
    }
    out[length] = '\0';
}

void append_caption_word(char* text, const char* word) {
    size_t length = std::strlen(text);
    if (length < CAPTION_TEXT_CHARS)
        text[length++] = ' ';
    while (*word != '\0' && length < CAPTION_TEXT_CHARS)
        text[length++] = *word++;
    text[length] = '\0';
}

void number_to_text(int32_t n, char* out) {
    std::snprintf(out, 12, "%d", n < 0 ? 0 : n);
}

void set_message_line(int32_t x, int32_t y, const char* text, int32_t n) {
    if (hud_state.caption.kind == 0 || n < 0 || n >= MESSAGE_LINE_COUNT)
        return;
    MessageLine& line = hud_state.message_lines[n];
    std::snprintf(line.text, sizeof line.text, "%s", text);
    line.x = x;
    line.y = y;
}

void show_message(const char* text) {
    if (hud_state.caption.kind == 0)
        return;
    char first[MESSAGE_LINE_CHARS + 1];
    const auto fits = [&](size_t length) {
        if (length > MESSAGE_LINE_CHARS)
            return false;
        std::memcpy(first, text, length);
        first[length] = '\0';
        return gfx2d::get_string_width(first) <= CAPTION_BOX_WIDTH;
    };
    const size_t length = std::strlen(text);
    const auto centred = [](const char* line) {
        return (CAPTION_BOX_WIDTH - gfx2d::get_string_width(line)) / 2 + CAPTION_BOX_X;
    };
    const int32_t height = gfx2d::get_string_height("Very silly indeed");
    if (fits(length)) {
        set_message_line(centred(first), CAPTION_FIRST_LINE_Y + height / 2, first, 0);
        return;
    }
    // Break at the last blank that leaves a first line inside the box; a text without one is cut.
    size_t split = 0;
    for (size_t i = 1; i < length; ++i)
        if (text[i] == ' ' && fits(i))
            split = i;
    if (split == 0) {
        split = MESSAGE_LINE_CHARS;
        while (split > 1 && !fits(split))
            --split;
    }
    fits(split);
    set_message_line(centred(first), CAPTION_FIRST_LINE_Y, first, 0);
    const char* rest = text + split;
    while (*rest == ' ')
        ++rest;
    char second[MESSAGE_LINE_CHARS + 1];
    std::snprintf(second, sizeof second, "%s", rest);
    set_message_line(centred(second), CAPTION_FIRST_LINE_Y + height, second, 1);
}

void update_caption_stages(int32_t match_phase) {
    CaptionState& caption = hud_state.caption;
    constexpr int32_t SLIDE = 2;
    constexpr int32_t OFF_SCREEN = 80;
    switch (caption.stage) {
    case 1:
        caption.offset = caption.offset > SLIDE ? caption.offset - SLIDE : 0;
        if (caption.offset == 0) {
            caption.hold_timer = caption.duration * 15360;
            caption.stage = 2;
        }
        break;
    case 2:
        if (caption.hold_timer == 0 && match_phase != 20)
            caption.stage = 3;
        break;
    case 3:
        caption.offset = caption.offset + SLIDE < OFF_SCREEN ? caption.offset + SLIDE : OFF_SCREEN;
        if (caption.offset == OFF_SCREEN) {
            caption.stage = 0;
            clear_caption();
        }
        break;
    default:
        break;
    }
}

} // namespace orb::presentation
