// The heads-up display's state that the match reads back: the caption banner, the kick-power meter,
// the overlay-sprite counter and the radar switch. Drawing them comes later.
#pragma once

#include <cstdint>

namespace orb::presentation {

inline constexpr int MESSAGE_LINE_COUNT = 8;
inline constexpr int MESSAGE_LINE_CHARS = 64;

struct MessageLine {
    char text[MESSAGE_LINE_CHARS + 1];
    int32_t x;
    int32_t y;
};

// kind: 0 none, 1 timed caption, 2 held caption. stage: 0 off, 1 sliding in, 2 holding, 3 sliding out.
struct CaptionState {
    int32_t kind;
    int32_t stage;
    int32_t offset; // pixels; 80 is fully off screen
    int32_t duration;
    int32_t hold_timer; // the match counts it down by 256 a tick
};

// mode: 0 idle, 1 rising, -2 falling.
struct KickMeter {
    uint32_t on;
    int32_t mode;
    int32_t value;
    int32_t maximum;
    int32_t stored_power;
    int32_t aim_distance;
    int32_t aim_direction;
    int32_t direction_error;
};

// The sliding score panel. stage: 0 hidden, 1 sliding in, 2 shown, 3 sliding out; offset -80 is hidden.
struct ScorePanel {
    int32_t stage;
    int16_t offset;
    uint16_t pad_06;
    uint32_t show;
};

struct HudState {
    uint32_t overlay_sprite_count;
    CaptionState caption;
    MessageLine message_lines[MESSAGE_LINE_COUNT];
    KickMeter kick_meter;
    // Set when a match is left with the meter up, so the teardown puts it away.
    uint32_t kick_meter_shown;
    ScorePanel score_panel;
};
extern HudState hud_state;
// The radar setting: non-zero shows the radar. A setting, so resetting the HUD keeps it.
extern uint32_t is_alpha_radar_visible;

void reset_hud_state();

// Start a caption of `ticks` unless one is active; 1 when started, 0 when refused.
int start_caption(int32_t ticks);
int start_caption_held(int32_t ticks);
void clear_caption();

// Caption texts: at most 128 characters and their end.
inline constexpr int CAPTION_TEXT_CHARS = 128;
inline constexpr int CAPTION_BOX_X = 100;
inline constexpr int CAPTION_BOX_WIDTH = 463;
inline constexpr int CAPTION_FIRST_LINE_Y = 413;
// Joins the language texts of a list of word ids ended by 0xFFFF; `out` holds CAPTION_TEXT_CHARS + 1.
void build_caption_text(const uint16_t* words, char* out);
// Adds a blank and a text, keeping the text to CAPTION_TEXT_CHARS.
void append_caption_word(char* text, const char* word);
// Decimal digits of n (0 for a negative n); `out` holds 12.
void number_to_text(int32_t n, char* out);
// While a caption is active: copies the text (cut to a line's length) into message line n at (x, y).
void set_message_line(int32_t x, int32_t y, const char* text, int32_t n);
// While a caption is active: wraps the text at blanks into message lines 0 and 1, centred in the box.
void show_message(const char* text);

// One tick of the caption banner: it slides in, holds for its duration (longer while the match is in
// phase 20), and slides out, ending the caption.
void update_caption_stages(int32_t match_phase);

// Starts the score panel sliding in from hidden.
void show_score_panel();
// Closes both stages of the kick-power meter.
void stop_kick_power();

// A hook of the tick that does nothing.
void empty_hud_hook();

} // namespace orb::presentation
