// The heads-up display of the match: the caption banner and message lines, the score screen of held
// captions, the sliding score panel with quarter label and clock, the umpire's decision sign and the
// kick-power gauge of set shots; and the radar switch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "match/hud_state.h"
#include "match/records.h"

namespace orb::presentation {

using match::CaptionState;
using match::DecisionSign;
using match::hud_state;
using match::HudState;
using match::is_alpha_radar_visible;
using match::KickMeter;
using match::MESSAGE_LINE_CHARS;
using match::MESSAGE_LINE_COUNT;
using match::MessageLine;
using match::ScorePanel;

void reset_hud_state();

// Start a caption of `ticks` unless one is active; 1 when started, 0 when refused.
int start_caption(int32_t ticks);
int start_caption_held(int32_t ticks);
void clear_caption();

using match::CAPTION_TEXT_CHARS;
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

// The caption banner over `ticks` ticks: it slides in 2 pixels a tick, holds for its duration (longer
// while the match is in phase 20), and slides out, ending the caption.
void update_caption_stages(int32_t match_phase, int32_t ticks = 1);

// Starts the score panel sliding in from hidden.
void show_score_panel();
// Closes both stages of the kick-power meter.
void stop_kick_power();
// Opens the gauge for a kicker unless it is up: its range from his kicking, more for a human.
void start_kick_power(const match::MatchPlayer& kicker);
// Starts the gauge's second stage, which fills over `ticks` (at least 1), unless it runs.
void start_kick_power_stage2(int32_t ticks);
// Shows the decision sign for `ticks`, `repeats` times.
void show_decision_sign(int32_t ticks, int32_t repeats);

// While a caption is active: one text as message line n, centred in the box; n 69 centres it alone.
void show_message_lines(const char* text, int32_t n);
// While a caption is active: lines 0 and 1 become blank lines at (0, 0).
void blank_message_lines();
// Splits text at blanks into lines no wider than `width` pixels in the current font; at most
// `max_lines` lines of MESSAGE_LINE_CHARS, each ended. Returns the number of lines.
int32_t format_caption_text(const char* text, int32_t width, char (*lines)[MESSAGE_LINE_CHARS + 1],
                            int32_t max_lines);

// Hides the clock's live bit while the HUD holds the frame, and gives it back.
void latch_hud_flag();
void release_hud_flag();

using match::hud_latch_word;
using match::period_word;

// The clock as the panel shows it: a quarter always reads as 20 minutes; time on counts up from 0:00.
void format_quarter_clock(int32_t clock, int32_t quarter_ticks, char* out, size_t size);
// The quarter label of a flags word ("1ST" .. "4TH", "EXT", or "SUDDEN DEATH").
const char* quarter_label(uint32_t flags);

// Once a display frame: captions, score panel, decision sign and the gauge's second stage.
void update_hud_frame();
// The frame's HUD layer: captions or the score screen, the score panel, its labels, the sign.
void draw_hud();
void draw_score_panel();
// The five bar pictures of the gauge.
void load_power_bars();
void free_power_bars();
// The gauge onto the page after the sprites (software display).
void draw_kick_power_bar();
void draw_kick_power_bar_into(uint8_t* screen, int32_t pitch, int32_t width, int32_t height);

// The gauge on the hardware display, drawn with the scene's bar objects: the dark track, the power
// chosen in stage one (kept through stage two) and the second stage's fill running in from the right.
inline constexpr int32_t HW_BAR_RED = 0;
inline constexpr int32_t HW_BAR_MULTI = 1;
inline constexpr int32_t HW_BAR_BLACK = 2;
struct HwGaugeBar {
    int32_t object; // index of the scene's bar objects
    int32_t x, y, width, height;
    float fill; // percent of the width shown
};
// The bars of the gauge as it stands, in drawing order; gives how many (none while the gauge is off).
int32_t hw_kick_power_bars(HwGaugeBar out[3]);
// Queues the gauge's draw-list callback, so the bars draw in the frame's scene after the sprites.
void queue_hw_kick_power_bar();
// The callback itself (its arguments are unused: the gauge's state says everything).
void draw_hw_kick_power_bar(uint32_t argument, uint32_t x, uint32_t y, uint32_t value);

// A hook of the tick that does nothing.
void empty_hud_hook();

// The choice display, which a human's set-play choice starts.
using match::choice_display;
using match::ChoiceDisplay;

} // namespace orb::presentation
