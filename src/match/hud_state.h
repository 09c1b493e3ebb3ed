// What the heads-up display shows that the rules and the players read and set: the caption's stage and
// its message lines, the kick-power gauge of set shots, the score panel's stage, the decision sign, the
// radar switch and the choice display. Drawing it is done above.
#pragma once

#include <cstdint>

namespace orb::match {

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
    // The gauge: its second stage fills with the ticks since it started, over `argument` ticks.
    uint32_t second_stage;
    int32_t frame_width;
    int32_t frame_height;
    int32_t anchor_x;
    int32_t anchor_y;
    int32_t stage_two_clock;
    int32_t stage_two_argument;
    int32_t fill;  // pixels of the orange bar, 0..470
    uint32_t full; // the fill reached its end and the kicker's aim step ran
};

// The sliding score panel. stage: 0 hidden, 1 sliding in, 2 shown, 3 sliding out; offset -80 is hidden.
struct ScorePanel {
    int32_t stage;
    int16_t offset;
    uint16_t pad_06;
    uint32_t show;
};

// The umpire's decision sign: shown while `timer` runs, blinking off for `gap` ticks between repeats.
struct DecisionSign {
    int32_t timer;
    int32_t gap;
    int32_t repeats;
};

struct HudState {
    uint32_t overlay_sprite_count;
    CaptionState caption;
    MessageLine message_lines[MESSAGE_LINE_COUNT];
    KickMeter kick_meter;
    // Set when a match is left with the meter up, so the teardown puts it away.
    uint32_t kick_meter_shown;
    ScorePanel score_panel;
    DecisionSign decision_sign;
    // latch_hud_flag swapped the flags word's 0x20 for 0x10; release_hud_flag swaps it back.
    uint32_t latch_word;
};
extern HudState hud_state;
// The radar setting: non-zero shows the radar. A setting, so resetting the HUD keeps it.
extern uint32_t is_alpha_radar_visible;

// Caption texts: at most 128 characters and their end.
inline constexpr int CAPTION_TEXT_CHARS = 128;

// The score panel's stage under the name the time-keeping sets to 3 at each period change.
extern int32_t& period_word;
// Whether latch_hud_flag holds the flags word.
extern uint32_t& hud_latch_word;

// The choice display, which a human's set-play choice starts.
struct ChoiceDisplay {
    int32_t mode;
    int32_t phase;
    int32_t time;
};
extern ChoiceDisplay choice_display;

} // namespace orb::match
