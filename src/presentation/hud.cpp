/*
 * Holds, advances and draws the match overlay: captions, the score panel with its clock, the
 * decision sign and the kick power gauge. Match code starts an element by setting its part of
 * hud_state, update_hud_frame moves the elements on by the clock's tick length, and the drawing
 * functions then read that state. Text can be placed only after a caption has been started,
 * because starting one empties the message lines and a line set without a caption is ignored. The
 * gauge can be drawn in two ways, into the locked page from loaded pictures or as scaled screen
 * objects, both from the same KickMeter.
 */
#include "presentation/hud.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/language.h"
#include "base/program.h"
#include "gfx2d/bmp.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette.h"
#include "gfx2d/tinted_boxes.h"
#include "host/process.h"
#include "hwdisplay/match_scene.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "players/human_control.h"
#include "presentation/cameras.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/player_drawing.h"
#include "presentation/radar.h"
#include "presentation/replay.h"
#include "teams/team_database.h"

namespace orb::presentation {

namespace {

void empty_line(MessageLine& line) {
    line = MessageLine{};
}

// Returns 0 and changes nothing while another caption is up, so a caption is never replaced before
// it has slid out or been cleared. The new one starts 80 lines below its place, in the slide-in
// stage.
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

void reset_hud_state() {
    hud_state = HudState{};
}

int start_caption(int32_t ticks) {
    return start_caption_of_kind(1, ticks);
}
int start_caption_held(int32_t ticks) {
    return start_caption_of_kind(2, ticks);
}

// Setting the kind to 0 is what lets the next caption start. Stage and offset are left alone,
// since start_caption_of_kind sets both anew.
void clear_caption() {
    if (hud_state.caption.kind != 0)
        host::trace("caption off");
    hud_state.caption.kind = 0;
    empty_line(hud_state.message_lines[0]);
    empty_line(hud_state.message_lines[1]);
}

// Puts the panel just above its place whatever it was doing, so a call while it is already showing
// makes it slide in again.
void show_score_panel() {
    hud_state.score_panel.offset = -80;
    hud_state.score_panel.show = 1;
    hud_state.score_panel.stage = 1;
}

// Clears the two flags that make start_kick_power and start_kick_power_stage2 refuse a second
// call, so this must run between one kick and the next. The power value and the maximum are not
// touched.
void stop_kick_power() {
    hud_state.kick_meter.on = 0;
    hud_state.kick_meter.mode = 0;
    hud_state.kick_meter.second_stage = 0;
    hud_state.kick_meter.fill = 0;
    hud_state.kick_meter.full = 0;
}

void empty_hud_hook() {}

// `words` must end with 0xFFFF, and `out` needs room for CAPTION_TEXT_CHARS characters and the
// closing zero. The words are joined as they are, with no blank added; text past the limit is
// dropped.
void build_caption_text(const uint16_t* words, char* out) {
    size_t length = 0;
    for (; *words != 0xFFFF && length < CAPTION_TEXT_CHARS; ++words) {
        const char* word = base::get_language_string(*words);
        while (*word != '\0' && length < CAPTION_TEXT_CHARS)
            out[length++] = *word++;
    }
    out[length] = '\0';
}

void append_caption_word(char* text, const char* word) {
    size_t length = std::strlen(text);
    // Caption words carry their own blanks where they join: a second one here would show as a gap.
    const bool joined = (length > 0 && text[length - 1] == ' ') || *word == ' ';
    if (length < CAPTION_TEXT_CHARS && !joined)
        text[length++] = ' ';
    while (*word != '\0' && length < CAPTION_TEXT_CHARS)
        text[length++] = *word++;
    text[length] = '\0';
}

// `out` must hold 12 bytes. A negative number is written as 0.
void number_to_text(int32_t n, char* out) {
    std::snprintf(out, 12, "%d", n < 0 ? 0 : n);
}

// Without a caption, or with a line number out of range, the call has no effect. Longer text is
// cut to the size of the line.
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
    // The program's trace keeps what the captions told the player.
    host::trace((std::string("caption ") + text).c_str());
    // The widths and heights below are measured in the selected font, so the selection has to come
    // first.
    gfx2d::select_font(MATCH_FONT_FIRST_ID + 1);
    char first[MESSAGE_LINE_CHARS + 1];
    // Besides testing the width, this leaves the tested run in `first`, and the code below relies
    // on that. The length test must precede the copy, because `first` holds MESSAGE_LINE_CHARS
    // characters and a zero.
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
        // A single line sits half a line height lower, midway between the places of a two-line
        // message.
        set_message_line(centred(first), CAPTION_FIRST_LINE_Y + height / 2, first, 0);
        return;
    }
    // Break at the last blank that leaves a first line inside the box; a text without one is cut.
    size_t split = 0;
    // The scan goes on after a blank that does not fit, and the last one that fits wins. Starting
    // at 1 keeps a leading blank from giving an empty first line.
    for (size_t i = 1; i < length; ++i)
        if (text[i] == ' ' && fits(i))
            split = i;
    if (split == 0) {
        split = MESSAGE_LINE_CHARS;
        while (split > 1 && !fits(split))
            --split;
    }
    // Called for its copy, not its answer: the search may have left a run of another length in
    // `first`.
    fits(split);
    set_message_line(centred(first), CAPTION_FIRST_LINE_Y, first, 0);
    const char* rest = text + split;
    while (*rest == ' ')
        ++rest;
    char second[MESSAGE_LINE_CHARS + 1];
    std::snprintf(second, sizeof second, "%s", rest);
    set_message_line(centred(second), CAPTION_FIRST_LINE_Y + height, second, 1);
}

// Takes a caption through stage 1 (sliding in), 2 (held) and 3 (sliding out), and clears it at the
// end. At one tick a frame SLIDE is 2 and the 80 lines take 40 frames; at three ticks it is 6 and
// they take 14.
void update_caption_stages(int32_t match_phase, int32_t ticks) {
    CaptionState& caption = hud_state.caption;
    // The hold counts down by the tick, so the slides go by the tick too: a slow frame moves them further.
    const int32_t SLIDE = 2 * std::max(1, ticks);
    constexpr int32_t OFF_SCREEN = 80;
    switch (caption.stage) {
    case 1:
        caption.offset = caption.offset > SLIDE ? caption.offset - SLIDE : 0;
        if (caption.offset == 0) {
            // The hold is set only once the caption has arrived, so the slide takes nothing from
            // its time.
            caption.hold_timer = caption.duration * 15360;
            caption.stage = 2;
        }
        break;
    case 2:
        // The test is for exactly 0, so whatever lowers the timer has to stop there. Phase 20
        // keeps the caption up even after its time is over.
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

namespace {

namespace pieces = data_set::panel_pieces;

constexpr int32_t CAPTION_FONT = 1;
constexpr int32_t LABEL_FONT = 2;
constexpr int32_t PANEL_HIDDEN = -80;
constexpr int32_t TICKS_SHOWN_AS_QUARTER = 74400; // 20 minutes of 3720 ticks
constexpr int32_t TICKS_SHOWN_AS_MINUTE = 3720;
constexpr int32_t TICKS_SHOWN_AS_SECOND = 62;
constexpr int32_t GAUGE_BAR_LENGTH = 470;
constexpr int32_t GAUGE_HALF = 235;
constexpr int32_t GAUGE_BAR_HEIGHT = 10;
constexpr uint32_t PANEL_DEPTH = 128;
constexpr uint32_t SIGN_DEPTH = 128;
// A special line number for show_message_lines that asks for a single centred line; it is never
// used as an index.
constexpr int32_t MESSAGE_BOX_CENTRED_LINE = 69;
// Two bits of the match clock's flags. latch_hud_flag trades the first for the second, and
// release_hud_flag trades them back.
constexpr uint32_t LIVE_BIT = 0x20;
constexpr uint32_t HELD_BIT = 0x10;

// The five pictures of the gauge, in file order.
constexpr const char* POWER_BAR_FILES[5] = {
    "game_gfx\\software\\powerbar_yellow.bmp", "game_gfx\\software\\powerbar_orange.bmp",
    "game_gfx\\software\\powerbar_yellow_vert_ends.bmp", "game_gfx\\software\\powerbar_orange_vert_ends.bmp",
    "game_gfx\\software\\powerbar_marker.bmp"};
// The order must match POWER_BAR_FILES, since load_power_bars uses one index for both.
enum PowerBar { BAR_YELLOW, BAR_ORANGE, ENDS_YELLOW, ENDS_ORANGE, BAR_MARKER, POWER_BAR_COUNT };
// Owns its pixels, which free_power_bars gives back. A null pointer means not loaded, and blit_bar
// then draws nothing.
struct Picture {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
Picture power_bars[POWER_BAR_COUNT];

// Match font n is loaded under the font id 16 + n.
void select_match_font(int32_t n) {
    gfx2d::select_font(MATCH_FONT_FIRST_ID + n);
}

bool set_shot_phase(uint8_t phase) {
    return phase >= match::PHASE_KICKIN && phase <= 72;
}

bool panel_hidden() {
    return set_shot_phase(match::match_state.phase) || replay_playing != 0;
}

// A missing club or an index out of range falls back to club 0, so there is a name to draw in
// every case.
const char* club_abbreviation(int team) {
    const teams::TeamRecord* club = teams::team_record(match::match_state.teams[team].db_team);
    const int index = club != nullptr && club->index < data_set::CLUB_COUNT ? club->index : 0;
    return data_set::clubs[static_cast<size_t>(index)].abbreviation;
}

const char* club_name(int team) {
    const teams::TeamRecord* club = teams::team_record(match::match_state.teams[team].db_team);
    const int index = club != nullptr && club->index < data_set::CLUB_COUNT ? club->index : 0;
    return data_set::clubs[static_cast<size_t>(index)].name;
}

void queue_panel_piece(int32_t piece, int32_t x, int32_t y, uint32_t depth) {
    // The hardware text is drawn between the two layers: a panel under text goes in the lower one.
    const uint32_t flags = base::switches.hardware_sprite_mode != 0 ? gfx2d::FLAG_SECOND_LAYER : 0;
    if (const gfx2d::SpriteHandle sprite = panel_sprite(piece); sprite != 0)
        gfx2d::add_sprite_ex_if_enabled(reinterpret_cast<const uint8_t*>(sprite), x, y, flags, depth, 256, 0,
                                        0);
    // Counts the request even when the piece has no sprite to queue.
    ++hud_state.overlay_sprite_count;
}

// Offset 0 is fully shown and PANEL_HIDDEN fully away. Sliding in takes 40 ticks, or 20 in
// time-on, and sliding out takes 40. While the next score ends the match the panel stays frozen
// where it is.
void update_score_panel(int32_t t) {
    ScorePanel& panel = hud_state.score_panel;
    const uint32_t flags = match::match_state.clock.flags;
    if ((flags & match::CLOCK_NEXT_SCORE_ENDS) != 0)
        return;
    const bool time_on = (flags & match::CLOCK_TIME_ON_PERIOD) != 0;
    if (panel.stage == 1) {
        panel.offset = static_cast<int16_t>(std::min(0, panel.offset + (time_on ? 4 : 2) * t));
        if (panel.offset == 0)
            panel.stage = 2;
    } else if (panel.stage == 3) {
        panel.offset = static_cast<int16_t>(std::max(PANEL_HIDDEN, panel.offset - 2 * t));
        // Once away, the panel comes straight back if time-on is being played with the clock
        // running; otherwise stage 0 stops it from being drawn.
        if (panel.offset == PANEL_HIDDEN)
            panel.stage = time_on && (flags & match::CLOCK_STOPPED) == 0 ? 1 : 0;
    }
}

// The sign shows while `timer` runs and is off while `gap` runs, and each finished gap uses up one
// repeat. With repeats of 3 it has one long showing and two short blinks, each about two frames on
// after two frames off, because 2 * t scales with the length of the frame.
void update_decision_sign(int32_t t) {
    DecisionSign& sign = hud_state.decision_sign;
    if (sign.repeats <= 0)
        return;
    if (sign.timer > 0) {
        sign.timer -= t;
        if (sign.timer <= 0) {
            sign.timer = 0;
            sign.gap = 2 * t;
        }
        return;
    }
    sign.gap -= t;
    if (sign.gap <= 0) {
        sign.gap = 0;
        if (--sign.repeats > 0)
            sign.timer = 2 * t;
    }
}

// The second stage fills with the ticks since it began, whichever way the clock runs.
void update_kick_power() {
    KickMeter& gauge = hud_state.kick_meter;
    if (gauge.on == 0 || gauge.second_stage == 0)
        return;
    const int64_t elapsed =
        std::llabs(static_cast<int64_t>(match::match_state.clock.clock) - gauge.stage_two_clock);
    // The fill reaches half the bar when `stage_two_argument` ticks have passed and the whole bar
    // at twice that. With an argument of 50, 25 ticks give 118, 100 ticks give 470, and 101 ticks
    // give 475, which counts as overfull.
    const int64_t fill =
        std::llround(static_cast<double>(elapsed) / std::max(1, gauge.stage_two_argument) * GAUGE_HALF);
    if (fill >= GAUGE_BAR_LENGTH + 1) {
        gauge.fill = GAUGE_BAR_LENGTH;
        gauge.full = 1;
        // A player who lets the gauge run out is not waited for: the set kicker goes on to aim.
        if (match::MatchPlayer* kicker = match::player_at(match::match_state.roles.set_kicker))
            players::start_set_shot_aim(*kicker);
        return;
    }
    gauge.fill = static_cast<int32_t>(fill);
}

void print_in_font(const char* text, int32_t x, int32_t y, int32_t font) {
    select_match_font(font);
    gfx2d::print_string(text, x, y, font, 0);
}

// Centres each line on column 320 from its present width, so the x kept in the message line plays
// no part here. Adding the offset to y makes the text rise into place and sink away again.
void draw_caption_lines() {
    select_match_font(CAPTION_FONT);
    for (const MessageLine& line : hud_state.message_lines) {
        if (line.text[0] == '\0')
            continue;
        const int32_t x = 320 - gfx2d::get_string_width(line.text) / 2;
        gfx2d::print_string(line.text, x, line.y + hud_state.caption.offset, CAPTION_FONT, 0);
    }
}

// The held caption's score screen: both clubs' goals, behinds and points in a table over a dark box
// that slides with the caption.
void draw_score_screen() {
    constexpr int32_t BOX_WIDTH = 440;
    constexpr int32_t BOX_HEIGHT = 96;
    constexpr int32_t BOX_X = 320 - BOX_WIDTH / 2;
    // The box moves four lines for each line of caption offset, so at the starting offset of 80 it
    // lies at 500, below the page. From offset 75 down it comes into view, and at 0 it rests at
    // 180.
    const int32_t box_y = 180 + hud_state.caption.offset * 4;
    if (box_y >= 480)
        return;
    int32_t pitch = 0;
    if (uint8_t* page = lock_back_page(&pitch)) {
        // The shade table is built from the palette in force at the first call and kept from then
        // on.
        static uint8_t shade[256];
        static bool made = false;
        if (!made) {
            gfx2d::make_tint_table(match_palette, shade, 0x02040CB0);
            made = true;
        }
        // Only the rows need cutting to the page, as the columns run from 100 to 540 and always
        // fit in 640.
        const int32_t top = std::max(0, box_y);
        const int32_t bottom = std::min(480, box_y + BOX_HEIGHT);
        for (int32_t row = top; row < bottom; ++row) {
            uint8_t* line = page + static_cast<ptrdiff_t>(row) * pitch + BOX_X;
            for (int32_t i = 0; i < BOX_WIDTH; ++i)
                line[i] = shade[line[i]];
        }
        unlock_back_page(page);
    }
    select_match_font(CAPTION_FONT);
    const int32_t line = gfx2d::get_string_height("Very silly indeed") + 6;
    constexpr int32_t COLUMNS[3] = {BOX_X + 270, BOX_X + 330, BOX_X + 390};
    const char* heads[3] = {"G", "B", "PTS"};
    for (int c = 0; c < 3; ++c)
        gfx2d::print_string(heads[c], COLUMNS[c] - gfx2d::get_string_width(heads[c]) / 2, box_y + 10,
                            CAPTION_FONT, 0);
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const match::MatchTeam& team = match::match_state.teams[t];
        const int32_t y = box_y + 14 + line * (t + 1);
        gfx2d::print_string(club_name(t), BOX_X + 16, y, CAPTION_FONT, 0);
        const int32_t values[3] = {team.goals, team.behinds, team.score};
        for (int c = 0; c < 3; ++c) {
            char number[12];
            std::snprintf(number, sizeof number, "%d", values[c]);
            gfx2d::print_string(number, COLUMNS[c] - gfx2d::get_string_width(number) / 2, y, CAPTION_FONT, 0);
        }
    }
}

// `picture` at (x, y) with texel 0 left out, cut to `width` columns and to the page.
void blit_bar(uint8_t* screen, int32_t pitch, int32_t page_width, int32_t page_height, const Picture& picture,
              int32_t x, int32_t y, int32_t width) {
    if (picture.pixels == nullptr)
        return;
    width = std::min(width, picture.width);
    for (int32_t row = 0; row < picture.height; ++row) {
        const int32_t py = y + row;
        if (py < 0 || py >= page_height)
            continue;
        const uint8_t* source = picture.pixels + static_cast<ptrdiff_t>(row) * picture.width;
        uint8_t* line = screen + static_cast<ptrdiff_t>(py) * pitch;
        for (int32_t i = std::max(0, -x); i < width && x + i < page_width; ++i)
            if (source[i] != 0)
                line[x + i] = source[i];
    }
}

} // namespace

// Does nothing while the gauge is already on, so the maximum stays fixed during a kick. A kicker
// without a record counts as having an attribute of 0.
void start_kick_power(const match::MatchPlayer& kicker) {
    KickMeter& gauge = hud_state.kick_meter;
    if (gauge.on != 0)
        return;
    const teams::PlayerRecord* record = teams::player_record(kicker.record);
    const int32_t kicking = record != nullptr ? std::clamp(teams::player_attribute(*record, 4), 0, 255) : 0;
    gauge.on = 1;
    gauge.frame_width = 640;
    gauge.frame_height = 480;
    // With a kicking value of 128 and no controller this gives 7680 + 2570 = 10250; a value of 255
    // with a controller gives the most, 14080.
    gauge.maximum = 7680 + kicking * 5120 / 255 + (kicker.controller != 0 ? 1280 : 0);
}

void start_kick_power_stage2(int32_t ticks) {
    KickMeter& gauge = hud_state.kick_meter;
    if (gauge.second_stage != 0)
        return;
    gauge.second_stage = 1;
    gauge.anchor_x = 160;
    gauge.anchor_y = 420;
    gauge.stage_two_clock = match::match_state.clock.clock;
    // At least 1, because update_kick_power divides by it.
    gauge.stage_two_argument = std::max(1, ticks);
    gauge.fill = 0;
    gauge.full = 0;
}

void show_decision_sign(int32_t ticks, int32_t repeats) {
    hud_state.decision_sign = DecisionSign{ticks, 0, repeats};
}

// Breaks `text` at blanks into at most `max_lines` lines and returns how many were written; the
// rest of the text is dropped. Widths come from the font selected by the caller. Where seven
// characters of equal width fit, "KICK OUT ON" becomes "KICK" and "OUT ON".
int32_t format_caption_text(const char* text, int32_t width, char (*lines)[MESSAGE_LINE_CHARS + 1],
                            int32_t max_lines) {
    int32_t count = 0;
    const char* rest = text;
    while (*rest != '\0' && count < max_lines) {
        while (*rest == ' ')
            ++rest;
        if (*rest == '\0')
            break;
        char* out = lines[count];
        // The longest run up to a blank that fits; a word wider than the line is cut.
        size_t taken = 0;
        size_t best = 0;
        while (rest[taken] != '\0' && taken < MESSAGE_LINE_CHARS) {
            ++taken;
            // The output line doubles as scratch space for measuring, so it is written again once
            // the final length is known.
            std::memcpy(out, rest, taken);
            out[taken] = '\0';
            if (gfx2d::get_string_width(out) > width) {
                --taken;
                break;
            }
            if (rest[taken] == ' ' || rest[taken] == '\0')
                best = taken;
        }
        // Taking at least one character moves `rest` forward even when a single letter is wider
        // than the line; with none taken the loop would never end.
        if (best == 0)
            best = std::max<size_t>(taken, 1);
        std::memcpy(out, rest, best);
        out[best] = '\0';
        rest += best;
        ++count;
    }
    return count;
}

// Line n goes into slot n and stands n - 1 line heights below the first line's place, so n = 1 is
// on the first line itself. The special number uses slot 0 and sits half a height lower.
void show_message_lines(const char* text, int32_t n) {
    if (hud_state.caption.kind == 0)
        return;
    select_match_font(CAPTION_FONT);
    const int32_t height = gfx2d::get_string_height("Very silly indeed");
    char line[MESSAGE_LINE_CHARS + 1];
    std::snprintf(line, sizeof line, "%s", text);
    const int32_t x = (CAPTION_BOX_WIDTH - gfx2d::get_string_width(line)) / 2 + CAPTION_BOX_X;
    if (n == MESSAGE_BOX_CENTRED_LINE) {
        set_message_line(x, CAPTION_FIRST_LINE_Y + height / 2, line, 0);
        return;
    }
    set_message_line(x, (n - 1) * height + CAPTION_FIRST_LINE_Y, line, n);
}

// Fills the first two lines with blanks instead of emptying them, so draw_caption_lines still
// takes them as lines with text.
void blank_message_lines() {
    if (hud_state.caption.kind == 0)
        return;
    for (int n = 0; n < 2; ++n) {
        MessageLine& line = hud_state.message_lines[n];
        std::memset(line.text, ' ', MESSAGE_LINE_CHARS);
        line.text[MESSAGE_LINE_CHARS] = '\0';
        line.x = 0;
        line.y = 0;
    }
}

// Acts only if the bit is set, and latch_word records that it was taken. release_hud_flag
// therefore never sets a bit that this function did not clear, and a second call changes nothing.
void latch_hud_flag() {
    uint32_t& flags = match::match_state.clock.flags;
    if (hud_state.latch_word != 0 || (flags & LIVE_BIT) == 0)
        return;
    flags = (flags & ~LIVE_BIT) | HELD_BIT;
    hud_state.latch_word = 1;
}

void release_hud_flag() {
    uint32_t& flags = match::match_state.clock.flags;
    if (hud_state.latch_word == 0)
        return;
    flags = (flags & ~HELD_BIT) | LIVE_BIT;
    hud_state.latch_word = 0;
}

// Stretches any quarter length to a shown 20 minutes. An eighth of the quarter becomes 9300 shown
// ticks, printed as "2:30", and half becomes "10:00". The count runs on past 20:00 when the clock
// does; a negative clock or a quarter length of 0 shows "0:00".
void format_quarter_clock(int32_t clock, int32_t quarter_ticks, char* out, size_t size) {
    const int64_t shown =
        quarter_ticks > 0 ? std::llround(static_cast<double>(clock) / quarter_ticks * TICKS_SHOWN_AS_QUARTER)
                          : 0;
    const int64_t t20 = std::max<int64_t>(0, shown);
    std::snprintf(out, size, "%d%s%02d", static_cast<int>(t20 / TICKS_SHOWN_AS_MINUTE), ":",
                  static_cast<int>((t20 / TICKS_SHOWN_AS_SECOND) % 60));
}

// The order of the tests decides the label, since several flags can be set at once: sudden death
// comes before an extra period, and that before the quarter bits. With no earlier bit set the
// answer is the fourth quarter.
const char* quarter_label(uint32_t flags) {
    if ((flags & match::CLOCK_NEXT_SCORE_ENDS) != 0 && (flags & match::CLOCK_STOPPED) == 0)
        return "SUDDEN DEATH";
    if ((flags & match::CLOCK_EXTRA_PERIOD) != 0)
        return "EXT";
    if ((flags & 0x1) != 0)
        return "1ST";
    if ((flags & 0x2) != 0)
        return "2ND";
    if ((flags & 0x4) != 0)
        return "3RD";
    return "4TH";
}

void update_hud_frame() {
    const int32_t t = match::match_state.clock.tick_length;
    update_caption_stages(match::match_state.phase, t);
    update_score_panel(t);
    update_decision_sign(t);
    update_kick_power();
}

void draw_score_panel() {
    const int32_t y = hud_state.score_panel.offset;
    queue_panel_piece(pieces::SCORE_PANEL, 80, y + 4, PANEL_DEPTH);
    select_match_font(CAPTION_FONT);
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        char score[12];
        // The clamp keeps the score to the three digits the format pads to, so 7 shows as "007".
        std::snprintf(score, sizeof score, "%03d",
                      std::clamp<int>(match::match_state.teams[t].score, 0, 999));
        gfx2d::print_string(score, 90, y + 8 + 24 * t, CAPTION_FONT, 0);
        gfx2d::print_string(club_abbreviation(t), 2, y + 6 + 24 * t, CAPTION_FONT, 0);
    }
}

void draw_hud() {
    if (hud_state.caption.kind == 1)
        draw_caption_lines();
    else if (hud_state.caption.kind == 2)
        draw_score_screen();
    const match::MatchState& state = match::match_state;
    const uint32_t flags = state.clock.flags;
    if (!panel_hidden()) {
        const int32_t y = hud_state.score_panel.offset;
        if (hud_state.score_panel.stage != 0)
            draw_score_panel();
        char clock[16];
        format_quarter_clock(state.clock.clock, state.conditions.quarter_display_ticks, clock, sizeof clock);
        if (hud_state.score_panel.stage != 0)
            print_in_font(clock, 80, y + 60, CAPTION_FONT);
        const bool time_on = (flags & match::CLOCK_TIME_ON_PERIOD) != 0;
        const bool stopped = (flags & match::CLOCK_STOPPED) != 0;
        const char* label = quarter_label(flags);
        // In sudden death and in time-on the label has a fixed place and shows even with the panel
        // away; otherwise it moves with the panel and goes when the panel goes.
        if ((flags & match::CLOCK_NEXT_SCORE_ENDS) != 0 && !stopped)
            print_in_font(label, 10, 10, LABEL_FONT);
        else if (time_on && !stopped)
            print_in_font(label, 20, 60, LABEL_FONT);
        else if (hud_state.score_panel.stage != 0)
            print_in_font(label, 20, y + 60, LABEL_FONT);
        if (time_on)
            print_in_font("TIME ON", 10, 455, LABEL_FONT);
    }
    const DecisionSign& sign = hud_state.decision_sign;
    if (sign.repeats > 0 && sign.timer > 0) {
        const uint8_t phase = state.phase;
        // In these phases the sign moves up 40 lines, clear of the rows from 429 down where the
        // kick gauge draws its bars.
        const bool raised = phase >= match::PHASE_KICKIN && phase <= 73 && phase != 59 && phase != 60;
        queue_panel_piece(pieces::DECISION_SIGN, 580, raised ? 380 : 420, SIGN_DEPTH);
    }
    // Leaves match font 0 selected for whatever prints next.
    select_match_font(0);
}

// Frees the old pictures first, so a second load does not leak them.
void load_power_bars() {
    free_power_bars();
    for (int i = 0; i < POWER_BAR_COUNT; ++i)
        gfx2d::load_bmp_sprite(POWER_BAR_FILES[i], &power_bars[i].pixels, &power_bars[i].width,
                               &power_bars[i].height);
}

void free_power_bars() {
    for (Picture& picture : power_bars) {
        if (picture.pixels != nullptr)
            base::free_memory(picture.pixels);
        // Clearing the entry makes a second call harmless and stops blit_bar from using freed
        // pixels.
        picture = Picture{};
    }
}

void draw_kick_power_bar() {
    int32_t pitch = 0;
    if (uint8_t* page = lock_back_page(&pitch)) {
        draw_kick_power_bar_into(page, pitch, 640, 480);
        unlock_back_page(page);
    }
}

// The bar runs from column 183 to 653, past the edge of a 640 page, and relies on blit_bar to cut
// it there.
void draw_kick_power_bar_into(uint8_t* screen, int32_t pitch, int32_t width, int32_t height) {
    const KickMeter& gauge = hud_state.kick_meter;
    if (gauge.on == 0)
        return;
    const int32_t ax = 160;
    const int32_t ay = 420;
    const Picture& marker = power_bars[BAR_MARKER];
    const auto place_marker = [&](int32_t fill) {
        blit_bar(screen, pitch, width, height, marker, ax + 23 + fill - marker.width / 2,
                 ay + 9 - (marker.height - GAUGE_BAR_HEIGHT) / 2, marker.width);
    };
    // Stage one: the yellow bar fills with the power the kicker builds, across the gauge's frame; in
    // stage two it stays to show the power chosen, under the orange bars.
    const double power = gauge.mode == -2 ? gauge.stored_power : gauge.value;
    // The small addend avoids a division by zero while the maximum is still 0. A power of 5120 out
    // of 7680 gives 313 of the 470 columns.
    const auto chosen = static_cast<int32_t>(
        std::lround(std::clamp(power / (gauge.maximum + 0.00001), 0.0, 1.0) * GAUGE_BAR_LENGTH));
    const Picture& ends = power_bars[gauge.second_stage != 0 ? ENDS_ORANGE : ENDS_YELLOW];
    const int32_t ends_y = ay + 9 - (ends.height - GAUGE_BAR_HEIGHT) / 2;
    blit_bar(screen, pitch, width, height, ends, ax + 23 - ends.width, ends_y, ends.width);
    blit_bar(screen, pitch, width, height, ends, ax + 23 + GAUGE_BAR_LENGTH, ends_y, ends.width);
    blit_bar(screen, pitch, width, height, power_bars[BAR_YELLOW], ax + 23, ay + 9, chosen);
    if (gauge.second_stage == 0) {
        place_marker(chosen);
        return;
    }
    const int32_t fill = gauge.fill;
    if (fill < 1)
        return;
    // The two orange bars grow from opposite ends, the lower from the right and the upper from the
    // left. At a fill of 235 both tips are at column 418, the moment the stage's ticks have
    // passed.
    blit_bar(screen, pitch, width, height, power_bars[BAR_ORANGE], ax + 493 - fill, ay + 19, fill);
    blit_bar(screen, pitch, width, height, power_bars[BAR_ORANGE], ax + 23, ay + 9, fill);
    place_marker(fill);
}

// Writes up to three bars and returns the number, 0 when the gauge is off. They are in drawing
// order, with the black background first so that the others cover it. The last value of each is
// the share filled, in percent.
int32_t hw_kick_power_bars(HwGaugeBar out[3]) {
    const KickMeter& gauge = hud_state.kick_meter;
    if (gauge.on == 0)
        return 0;
    constexpr int32_t ax = 160;
    constexpr int32_t ay = 420;
    int32_t count = 0;
    out[count++] = {HW_BAR_BLACK, ax + 23, ay + 9, GAUGE_BAR_LENGTH, GAUGE_BAR_HEIGHT, 100.0f};
    const double power = gauge.mode == -2 ? gauge.stored_power : gauge.value;
    const double chosen = std::clamp(power / (gauge.maximum + 0.00001), 0.0, 1.0) * 100.0;
    // A power bar narrower than one pixel is left out.
    if (chosen * GAUGE_BAR_LENGTH / 100.0 >= 1.0)
        out[count++] = {HW_BAR_MULTI,     ax + 23,          ay + 9,
                        GAUGE_BAR_LENGTH, GAUGE_BAR_HEIGHT, static_cast<float>(chosen)};
    if (gauge.second_stage != 0 && gauge.fill >= 1)
        out[count++] = {HW_BAR_RED, ax + 493 - gauge.fill, ay + 19, gauge.fill, GAUGE_BAR_HEIGHT, 100.0f};
    return count;
}

void queue_hw_kick_power_bar() {
    if (hud_state.kick_meter.on == 0)
        return;
    // After the panel's sprites at their depth, so the bars lie over the gauge's frame.
    gfx2d::queue_draw_callback(draw_hw_kick_power_bar, 0, 160, 420, 32, 32764, 0);
}

// Works the bars out when the callback runs, not when it was queued, so a gauge stopped in between
// draws nothing.
void draw_hw_kick_power_bar(uint32_t, uint32_t, uint32_t, uint32_t) {
    HwGaugeBar bars[3];
    const int32_t count = hw_kick_power_bars(bars);
    for (int32_t i = 0; i < count; ++i)
        hwdisplay::draw_screen_object(hwdisplay::scene.bars[bars[i].object], static_cast<float>(bars[i].x),
                                      static_cast<float>(bars[i].y), static_cast<float>(bars[i].width),
                                      static_cast<float>(bars[i].height), bars[i].fill);
}

} // namespace orb::presentation
