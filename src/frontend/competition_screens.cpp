/*
 * Runs a competition from choosing its kind and difficulty to showing its winner.
 * set_up_competition resets the state, lets the player choose clubs and pairs the first round;
 * competition_flow then shows the round screen and acts on the result it ended with. Playing a
 * round leads through results, findings and ladder to the next pairing or to the winner. The
 * screens are static definitions whose callbacks share file-level icon holders, and they pass
 * their outcome on through runner.screen_result, while next_flow decides what runs afterwards. A
 * separate flow plays demo matches.
 */
#include "frontend/competition_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "base/data_set.h"
#include "base/language.h"
#include "base/lists.h"
#include "base/program.h"
#include "competition/match_launch.h"
#include "competition/team_selection.h"
#include "competition/tribunal.h"
#include "frontend/control_styles.h"
#include "frontend/controls.h"
#include "frontend/error_popup.h"
#include "frontend/flow.h"
#include "frontend/friendly.h"
#include "frontend/ingame_menu.h"
#include "frontend/menus.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette.h"
#include "gfx2d/sprite_sets.h"
#include "host/process.h"
#include "match/maths.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/cdaudio.h"
#include "platform/controllers.h"
#include "platform/input.h"
#include "platform/random.h"
#include "presentation/match_loop.h"
#include "teams/competition_state.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::frontend {

using base::A_LLIST;
using base::create_list;

using base::quit_flag;

using base::get_language_string;

DifficultyScreenState difficulty_screen_state;
FinalEightPicker final_eight_picker;

namespace {

namespace comp = competition;
namespace cf = data_set::common_frames;
namespace tf = data_set::tournament_frames;

// These codes leave a screen in runner.screen_result and are told apart by competition_flow. A
// result of 0 is reserved for staying on the screen, so no code here may be 0.
constexpr uint8_t RESULT_LADDER = 6;
constexpr uint8_t RESULT_ROUND_MENU = 7;
constexpr uint8_t RESULT_EXIT_COMPETITION = 8;
constexpr uint8_t RESULT_ABANDON = 3;
constexpr int32_t FINALISTS = 8;
constexpr uint32_t ABANDONED = match::MATCH_FLAG_LEAVE_MENU;

void trace(const std::string& line) {
    host::trace(line.c_str());
}

uint32_t& match_flags() {
    return match::match_state.clock.flags;
}

// The first language strings are the club names, so the club number is the string number. A number
// out of range gives an empty text, which lets a row without a club print nothing.
const char* club_word(int club) {
    return club >= 0 && club < teams::COMPETITION_CLUBS ? get_language_string(static_cast<uint32_t>(club))
                                                        : "";
}

// Text is drawn in the font selected last: every print selects its own.
void print_left(const char* text, int32_t x, int32_t y, int32_t font) {
    gfx2d::select_font(font);
    gfx2d::print_string(text, x, y, font, 0);
}

void print_right(const char* text, int32_t right, int32_t y, int32_t font) {
    // The width call is given no font, so the selection has to come before it; measured the other
    // way round, the text would be aligned by the width it has in whichever font was used last.
    gfx2d::select_font(font);
    gfx2d::print_string(text, right - gfx2d::get_string_width(text), y, font, 0);
}

void print_centred(const char* text, int32_t centre, int32_t y, int32_t font) {
    gfx2d::select_font(font);
    gfx2d::print_string(text, centre - gfx2d::get_string_width(text) / 2, y, font, 0);
}

// Icons are known to the icon list by their address. Callers use this before they overwrite an
// Icon that may still be placed, and on leaving a screen, where some icons may never have been
// placed at all.
void remove_if_placed(Icon* icon) {
    if (find_icon_slot(icon) >= 0)
        remove_icon(icon);
}

Icon badge_icon(int club) {
    Icon icon;
    for (IconState& state : icon.states) {
        state.frames = front_end_graphics.common;
        // The club is clamped, so -1 shows the badge of club 0 instead of reading a frame outside
        // the badges. Every state gets the same frame, so focus does not change the picture.
        state.frame = static_cast<uint8_t>(cf::BADGE_FIRST + std::clamp(club, 0, data_set::CLUB_COUNT - 1));
    }
    return icon;
}

// ---------------------------------------------------------------------------------------------------
// Difficulty.

struct Kind {
    uint8_t result;
    // The lowest level this kind can have, reached with the slider at 0; difficulty_level spreads
    // the slider over what remains up to 100.
    int32_t base;
    const char* label;
    int32_t game_type;
};
// One row per kind ties the screen result to its base, label and game type. The lookups below all
// go through this table, so a new kind needs its row here as well as an icon and an item on the
// screen.
constexpr Kind KINDS[] = {
    {KIND_TRAINING, 0, "Very Easy", teams::GAME_TRAINING},
    {KIND_EXHIBITION, 30, "Medium", teams::GAME_SINGLE},
    {KIND_PRE_SEASON, 50, "Medium", teams::GAME_PRE_SEASON},
    {KIND_PREMIERSHIP, 60, "Tricky", teams::GAME_PREMIERSHIP},
    {KIND_FINAL_EIGHT, 70, "Hard", teams::GAME_FINAL_EIGHT},
};

// Gives null for a result that is no kind. Each caller has its own answer to that: base 0, the
// label "Very Easy" or game type -1.
const Kind* kind_of(uint8_t result) {
    for (const Kind& kind : KINDS)
        if (kind.result == result)
            return &kind;
    return nullptr;
}

constexpr int32_t LABEL_RIGHT = 240;
constexpr int32_t LABEL_Y = 305;

Icon kind_icons[5] = {menu_text("Training", KIND_TRAINING), menu_text("Exhibition", KIND_EXHIBITION),
                      menu_text("Pre-Season", KIND_PRE_SEASON), menu_text("Premiership", KIND_PREMIERSHIP),
                      menu_text("Final 8", KIND_FINAL_EIGHT)};
Icon difficulty_back = back_button();
// The kinds stand above the slider, the label of the focused one to its left.
ScreenItem difficulty_items[] = {
    {1, &kind_icons[0], 320, 112, nullptr}, {1, &kind_icons[1], 320, 148, nullptr},
    {1, &kind_icons[2], 320, 184, nullptr}, {1, &kind_icons[3], 320, 220, nullptr},
    {1, &kind_icons[4], 320, 256, nullptr}, {1, &difficulty_back, 50, 450, nullptr}};
const char* const DIFFICULTY_BACKGROUND[] = {data_set::BACKGROUND_DIFFICULTY,
                                             "front_en\\front_end_gfx\\menu_screens\\hw\\difficulty.tga"};

struct DifficultyParts {
    A_LLIST* panel = nullptr;
    Icon label;
    // The label icon points at this buffer and does not own the text, so the buffer has to live as
    // long as the icon is placed.
    char label_text[32] = {};
};
DifficultyParts difficulty_parts;

// Also records which kind is shown, which is what kind_focused compares with. The icon is taken
// out before it is rebuilt and aligned only after it is placed; its extent is worked out last,
// once the text has its final position.
void show_label(uint8_t result) {
    DifficultyParts& p = difficulty_parts;
    difficulty_screen_state.shown = result;
    std::snprintf(p.label_text, sizeof p.label_text, "%s", difficulty_kind_label(result));
    remove_if_placed(&p.label);
    p.label = text_style(SMALL_FONT);
    p.label.text = p.label_text;
    place_icon(&p.label, LABEL_RIGHT, LABEL_Y, 0);
    right_align_icon_text(&p.label, LABEL_RIGHT);
    calc_icon_extent(&p.label);
}

// The focused kind names its difficulty.
void kind_focused(int32_t, Icon* icon, ScreenDef*) {
    // Without this test a repeated call for the same focused icon would take the label out and
    // place it again each time.
    if (icon->result != difficulty_screen_state.shown)
        show_label(icon->result);
}

void set_switchable(Icon* icon, bool focusable) {
    if (icon == nullptr)
        return;
    // The whole flag word is replaced, so any other flag on the icon is lost. The small font in
    // the normal state is what shows the player that a kind cannot be chosen.
    icon->flags = focusable ? ICON_FOCUSABLE : 0;
    icon->states[ICON_NORMAL].font_slot = focusable ? TEXT_FONT : SMALL_FONT;
}

// Counts from the second item: 0 is Exhibition, 1 Pre-Season, 2 Premiership and 3 Final 8. Other
// numbers are clamped to the nearest of these. The live pointer may be null, which set_switchable
// lets pass.
Icon* switchable_kind(int32_t which) {
    // Training stays focusable; the four others switch.
    ScreenItem& item = difficulty_items[1 + std::clamp(which, 0, 3)];
    return item.live;
}

void difficulty_enter(ScreenDef* def) {
    platform::clear_input();
    for (int32_t i = 0; i < 4; ++i)
        set_switchable(switchable_kind(i), false);
    for (int32_t i = 0; i < 5; ++i) {
        Icon* icon = difficulty_items[i].live;
        if (icon == nullptr)
            continue;
        // The work is done on the live icons and not on kind_icons, because the items' live
        // pointers are what the running screen uses.
        set_icon_state_callback(icon, ICON_FOCUSED, kind_focused);
        centre_icon_text(icon, 320);
        calc_icon_extent(icon);
    }
    difficulty_screen_state.shown = 0;
    show_label(KIND_TRAINING);
    // Each entry starts again in the middle. The slider writes straight into this field, so
    // difficulty_leave can read the value without asking the control.
    difficulty_screen_state.slider = 50;
    create_list(&difficulty_parts.panel);
    create_value_slider(difficulty_parts.panel, &difficulty_screen_state.slider, 0, 100, 318, 305, nullptr);
    draw_control_list(difficulty_parts.panel);
    // Reached from the game-type screen's Competition: every kind can be chosen.
    make_kinds_focusable();
    (void)def;
}

void difficulty_frame(ScreenDef*) {
    update_control_list(difficulty_parts.panel);
    print_centred("Difficulty", 418, 335, SMALL_FONT);
}

// The level is stored whichever way the screen was left. A result that is no kind has base 0, so
// leaving with the slider at 50 stores 50, while leaving with the Premiership stores 80. The panel
// and the label made on entry are released here.
void difficulty_leave(ScreenDef*) {
    DifficultyScreenState& s = difficulty_screen_state;
    s.left_with = runner.screen_result;
    teams::match_settings.difficulty = difficulty_level(runner.screen_result, s.slider);
    free_control_list(&difficulty_parts.panel);
    remove_if_placed(&difficulty_parts.label);
    char line[64];
    std::snprintf(line, sizeof line, "difficulty %d kind %d", teams::match_settings.difficulty,
                  runner.screen_result);
    trace(line);
}

ScreenDef make_difficulty_screen() {
    ScreenDef def = menu_screen("difficulty", DIFFICULTY_BACKGROUND, difficulty_items,
                                static_cast<int16_t>(std::size(difficulty_items)), "DIFFICULTY");
    def.on_enter = difficulty_enter;
    def.on_frame = difficulty_frame;
    def.on_leave = difficulty_leave;
    return def;
}

// ---------------------------------------------------------------------------------------------------
// The final-eight picker.

constexpr int32_t PICK_TOP = 110;
// Row distance in pixels; the eighth row stands at 110 + 36 * 7 = 362, above the buttons at 450.
constexpr int32_t PICK_ROW = 36;

// Index i of each array belongs to place i of final_eight_picker. The arrows have to be placed
// from these arrays themselves and not from copies, because step_pick finds its place from the
// icon's position in the array.
struct PickerParts {
    Icon previous[FINALISTS];
    Icon next[FINALISTS];
    Icon badges[FINALISTS];
};
PickerParts picker_parts;

const char* const PLACE_WORDS[FINALISTS] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};

// The place's own club does not count, so a search that comes full circle can settle on the club
// it started from.
bool placed_elsewhere(int club, int place) {
    for (int i = 0; i < FINALISTS; ++i)
        if (i != place && final_eight_picker.places[i] == club)
            return true;
    return false;
}

void show_pick(int place) {
    Icon& badge = picker_parts.badges[place];
    remove_if_placed(&badge);
    badge = badge_icon(final_eight_picker.places[place]);
    place_icon(&badge, 250, PICK_TOP + PICK_ROW * place - 4, 0);
    calc_icon_extent(&badge);
}

// Steps a place to the next (or previous) club not placed yet.
template <int Step> void step_pick(int32_t, Icon* icon, ScreenDef*) {
    const PickerParts& p = picker_parts;
    const Icon* row = Step < 0 ? p.previous : p.next;
    // The callback is given the icon and no row number; the distance from the start of its array
    // is the place, so the icon at next[3] steps place 3.
    const auto place = static_cast<int>(icon - row);
    int club = final_eight_picker.places[place];
    for (int tries = 0; tries < teams::COMPETITION_CLUBS; ++tries) {
        // Adding the club count before the remainder keeps the value from going negative: stepping
        // back from club 0 gives the last club. The loop makes at most one full lap, so it ends
        // even when no other club is free.
        club = (club + Step + teams::COMPETITION_CLUBS) % teams::COMPETITION_CLUBS;
        if (!placed_elsewhere(club, place))
            break;
    }
    final_eight_picker.places[place] = static_cast<int8_t>(club);
    // Choosing an arrow must not end the picker, so the result is cleared.
    runner.screen_result = 0;
    show_pick(place);
}

void picker_enter(ScreenDef*) {
    PickerParts& p = picker_parts;
    platform::clear_input();
    for (int place = 0; place < FINALISTS; ++place) {
        p.previous[place] = menu_text("<", 0);
        p.next[place] = menu_text(">", 0);
        // The callbacks are set after menu_text, whose assignment replaces the whole icon and
        // would wipe them out.
        set_icon_state_callback(&p.previous[place], ICON_SELECTED, step_pick<-1>);
        set_icon_state_callback(&p.next[place], ICON_SELECTED, step_pick<1>);
        place_icon(&p.previous[place], 200, PICK_TOP + PICK_ROW * place, 0);
        place_icon(&p.next[place], 560, PICK_TOP + PICK_ROW * place, 0);
        calc_icon_extent(&p.previous[place]);
        calc_icon_extent(&p.next[place]);
        show_pick(place);
    }
}

void picker_frame(ScreenDef*) {
    for (int place = 0; place < FINALISTS; ++place) {
        // The club is used as an index without a check. This holds because the places come from
        // default_final_eight_places and step_pick, which both stay within the competition's
        // clubs.
        const int club = final_eight_picker.places[place];
        const int32_t y = PICK_TOP + PICK_ROW * place;
        print_left(PLACE_WORDS[place], 110, y, TEXT_FONT);
        // The name ends short of the Human/CPU word.
        print_left(fit_text(club_word(club), 170, TEXT_FONT).c_str(), 300, y, TEXT_FONT);
        // The word comes from the choices kept in the team list, not from the controller words.
        // confirm_final_eight compares against the controller words.
        print_left(comp::team_list.human[club] ? "Human" : "CPU", 480, y, SMALL_FONT);
    }
}

void picker_leave(ScreenDef*) {
    PickerParts& p = picker_parts;
    for (int place = 0; place < FINALISTS; ++place)
        for (Icon* icon : {&p.previous[place], &p.next[place], &p.badges[place]})
            remove_if_placed(icon);
}

// The eight are confirmed while the picker is still up: a refusal is told over it (its pictures are
// gone once it has ended, and the pop-up needs them beneath it) and the player stays to change them.
Icon picker_ok = [] {
    Icon icon = ok_button();
    icon.states[ICON_SELECTED].on_action = [](int32_t, Icon*, ScreenDef*) {
        // The order matters: confirm_final_eight is only tried when the result is OK, and it
        // changes the competition when it accepts. After that the result stays OK and the picker
        // ends.
        if (runner.screen_result != RESULT_OK || confirm_final_eight(final_eight_picker.places) == 0)
            return;
        report_error(comp::NO_MORE_TEAMS, nullptr, set_result_ok, nullptr, nullptr);
        // The pop-up leaves its own result behind. Unless it is cleared, the OK given there would
        // end the picker with an eight that was refused.
        runner.screen_result = 0;
    };
    return icon;
}();
Icon picker_back = back_button();
ScreenItem picker_items[] = {{1, &picker_back, 50, 450, nullptr}, {1, &picker_ok, 110, 450, nullptr}};
// A row runs from its place to its next arrow, wider than either team-selection panel: the ladder's
// picture has one panel across the screen.
const char* const PICKER_BACKGROUND[] = {data_set::BACKGROUND_LADDER,
                                         "front_en\\front_end_gfx\\menu_screens\\hw\\ladder.tga"};

ScreenDef make_picker_screen() {
    ScreenDef def = menu_screen("final eight", PICKER_BACKGROUND, picker_items, 2, "CHOOSE THE FINAL EIGHT");
    def.focus_item = &picker_items[1];
    def.on_enter = picker_enter;
    def.on_frame = picker_frame;
    def.on_leave = picker_leave;
    return def;
}
ScreenDef picker_screen = make_picker_screen();

// The picker until it is confirmed with a valid eight (its OK confirms them); false when left.
bool run_final_eight_picker() {
    // Every run starts from the ranked eight, so picks from an earlier visit are not kept.
    default_final_eight_places(final_eight_picker.places);
    run_screen(&picker_screen);
    return quit_flag == 0 && runner.screen_result == RESULT_OK;
}

// ---------------------------------------------------------------------------------------------------
// Round names and ranges.

struct CompetitionRun {
    // competition_round_name writes its answer here and returns this buffer, so a returned name
    // changes with the next call.
    char round_name[32] = {};
    // Stays -1 until the last final has been played.
    int8_t winner = -1;
};
CompetitionRun run_state;

bool in_season() {
    return teams::game_type == teams::GAME_PREMIERSHIP;
}

// The fixture slot of the deciding match. The winner and the score line on the winner's screen are
// both read through it, so that they speak of the same match.
int final_slot() {
    return teams::game_type == teams::GAME_PRE_SEASON ? 14 : 8;
}

// ---------------------------------------------------------------------------------------------------
// Screens of the rounds. They share the rows of the round's matches.

constexpr int32_t ROW_TOP = 106;
// A result's score line stands below its club names' descenders.
constexpr int32_t SCORE_DROP = 19;
constexpr int32_t ROW_GAP = 38;
constexpr int32_t HOME_BADGE_X = 60;
constexpr int32_t AWAY_BADGE_X = 560;

// The first index is the side, 0 for home and 1 for away, and the second the row on the screen.
// Row i shows fixture slot first + i. Round screen and results screen share this holder, so one
// must have left before the other enters.
struct RoundRows {
    Icon badges[2][comp::SEASON_ROUND_MATCHES];
    Icon marks[2][comp::SEASON_ROUND_MATCHES];
    int32_t first = 0;
    int32_t count = 0;
};
RoundRows rows;

// Filled by run_round_results_screen before its screen starts and released after it. The result
// marks point into this array.
gfx2d::SpriteHandle tournament[tf::COUNT] = {};
int32_t tournament_slot = gfx2d::NO_SPRITE_SET;

void place_round_badges() {
    int first = 0;
    int end = 0;
    competition_round_range(&first, &end);
    rows.first = first;
    // The holder has room for one season round, so the row count is capped at that, whatever range
    // the round gives.
    rows.count = std::min(end - first, comp::SEASON_ROUND_MATCHES);
    for (int i = 0; i < rows.count; ++i) {
        const teams::FixturePair& pair = teams::competition_state.fixtures[first + i];
        const int32_t y = ROW_TOP + ROW_GAP * i - 6;
        for (int side = 0; side < 2; ++side) {
            Icon& badge = rows.badges[side][i];
            remove_if_placed(&badge);
            badge = badge_icon(side == 0 ? pair.home : pair.away);
            place_icon(&badge, side == 0 ? HOME_BADGE_X : AWAY_BADGE_X, y, 0);
            calc_icon_extent(&badge);
        }
    }
}

// Goes over the whole arrays instead of the current count. That also covers the marks, which the
// round screen never places.
void remove_round_rows() {
    for (auto& side : rows.badges)
        for (Icon& icon : side)
            remove_if_placed(&icon);
    for (auto& side : rows.marks)
        for (Icon& icon : side)
            remove_if_placed(&icon);
}

void print_round_heading() {
    print_centred(competition_round_name(), 320, 80, LIT_FONT);
}

// Round screen: the matches to come, a human club's name lit. A word under the name took the room between
// two rows and crowded the next.
void round_frame(ScreenDef*) {
    print_round_heading();
    for (int i = 0; i < rows.count; ++i) {
        const teams::FixturePair& pair = teams::competition_state.fixtures[rows.first + i];
        const int32_t y = ROW_TOP + ROW_GAP * i;
        print_left(club_word(pair.home), 110, y, comp::is_human_team(pair.home) ? LIT_FONT : TEXT_FONT);
        print_centred("v", 320, y, SMALL_FONT);
        print_right(club_word(pair.away), 540, y, comp::is_human_team(pair.away) ? LIT_FONT : TEXT_FONT);
    }
}

void centre_entries(ScreenDef* def) {
    for (int32_t i = 0; i < def->item_count; ++i) {
        Icon* icon = def->items[i].live;
        // Items without a live icon or without text are passed over; there is nothing to centre.
        // The item's x is taken as the middle of the text, not as its left edge.
        if (icon == nullptr || icon->text == nullptr)
            continue;
        centre_icon_text(icon, def->items[i].x);
        calc_icon_extent(icon);
    }
}

void round_enter(ScreenDef* def) {
    platform::clear_input();
    centre_entries(def);
    place_round_badges();
}

void rows_leave(ScreenDef*) {
    remove_round_rows();
}

const char* const ROUND_BACKGROUND[] = {"front_en\\front_end_gfx\\menu_screens\\sw\\round results.lbm",
                                        "front_en\\front_end_gfx\\menu_screens\\hw\\round results.tga"};
Icon play_round_entry = menu_text("Play Round", RESULT_OK);
Icon ladder_entry = menu_text("Ladder", RESULT_LADDER);
Icon round_menu_entry = menu_text("Menu", RESULT_ROUND_MENU);
// Leaving is asked while the round screen is still up: its pictures are gone once it has ended, and
// the question needs them beneath it. Yes ends the screen for the competition's end; No stays.
void ask_leave_competition(ScreenDef*) {
    // The pop-up is run from inside the screen and leaves Yes or No in runner.screen_result, which
    // is then translated into a result of this screen.
    report_error(get_exit_query_code(), nullptr, set_result_ok, set_result_yes, set_result_no);
    // When the program is closing, the result is left as it is, since competition_flow looks at
    // quit_flag before it reads any result.
    if (quit_flag != 0)
        return;
    runner.screen_result = runner.screen_result == RESULT_YES ? RESULT_EXIT_COMPETITION : 0;
}

Icon exit_entry = [] {
    // The entry's own result is 0, so selecting it does not end the screen by itself; the answer
    // to the question decides.
    Icon icon = menu_text("Exit", 0);
    icon.states[ICON_SELECTED].on_action = [](int32_t, Icon*, ScreenDef* def) { ask_leave_competition(def); };
    return icon;
}();
ScreenItem round_items[] = {{1, &play_round_entry, 110, 448, nullptr},
                            {1, &round_menu_entry, 260, 448, nullptr},
                            {1, &exit_entry, 380, 448, nullptr},
                            {1, &ladder_entry, 520, 448, nullptr}};

ScreenDef make_round_screen() {
    ScreenDef def;
    def.name = "round";
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = ROUND_BACKGROUND;
    def.items = round_items;
    def.item_count = static_cast<int16_t>(std::size(round_items));
    def.focus_item = &round_items[0];
    def.on_enter = [](ScreenDef* screen) {
        round_enter(screen);
        // Escape asks the same question as the Exit entry. The handler is shared by all screens,
        // so it is taken away on leaving; otherwise Escape on a later screen would still ask to
        // leave the competition.
        runner.escape_handler = ask_leave_competition;
    };
    def.on_frame = round_frame;
    def.on_leave = [](ScreenDef* screen) {
        rows_leave(screen);
        runner.escape_handler = nullptr;
    };
    def.title_text = "COMPETITION";
    def.title_x = 20;
    def.title_y = 20;
    return def;
}
ScreenDef round_screen = make_round_screen();

// Round results: each match's scores and the winner marked.
void results_frame(ScreenDef*) {
    print_round_heading();
    for (int i = 0; i < rows.count; ++i) {
        const int slot = rows.first + i;
        const teams::FixturePair& pair = teams::competition_state.fixtures[slot];
        const int32_t y = ROW_TOP + ROW_GAP * i;
        char home[24];
        char away[24];
        comp::format_slot_score(slot, 0, home, sizeof home);
        comp::format_slot_score(slot, 1, away, sizeof away);
        print_left(club_word(pair.home), 110, y, TEXT_FONT);
        // The home score ends at 293 and the away score begins at 349. The gap between them holds
        // the two marks, which results_enter places at 300 and 322.
        print_right(home, 293, y + SCORE_DROP, TEXT_FONT);
        print_right(club_word(pair.away), 540, y, TEXT_FONT);
        print_left(away, 349, y + SCORE_DROP, TEXT_FONT);
    }
}

void results_enter(ScreenDef* def) {
    // This has to come first: it fills rows.first and rows.count, which the loop below relies on.
    round_enter(def);
    for (int i = 0; i < rows.count; ++i) {
        const teams::ScorePair& score = teams::competition_state.scores[rows.first + i];
        const int32_t y = ROW_TOP + ROW_GAP * i + SCORE_DROP - 2;
        for (int side = 0; side < 2; ++side) {
            const int16_t mine = side == 0 ? score.home : score.away;
            const int16_t theirs = side == 0 ? score.away : score.home;
            // Each side is judged from its own point of view: at 80 to 75 the home side gets WIN
            // and the away side LOSS, and equal scores give both DRAW.
            const int32_t frame = mine > theirs ? tf::WIN : mine < theirs ? tf::LOSS : tf::DRAW;
            Icon& mark = rows.marks[side][i];
            remove_if_placed(&mark);
            mark = Icon{};
            for (IconState& state : mark.states) {
                state.frames = tournament;
                state.frame = static_cast<uint8_t>(frame);
            }
            place_icon(&mark, side == 0 ? 300 : 322, y + 2, 0);
            calc_icon_extent(&mark);
        }
    }
}

Icon results_continue = menu_text("Continue", RESULT_OK);
ScreenItem results_items[] = {{1, &results_continue, 320, 448, nullptr}};

ScreenDef make_round_results_screen() {
    // Takes over background, flags and on_leave from the round screen. The new on_enter does not
    // install the escape handler, so Escape does not ask about leaving here; the inherited
    // on_leave clears it all the same, which does no harm.
    ScreenDef def = make_round_screen();
    def.name = "round results";
    def.items = results_items;
    def.item_count = 1;
    def.focus_item = &results_items[0];
    def.on_enter = results_enter;
    def.on_frame = results_frame;
    def.title_text = "ROUND RESULTS";
    return def;
}
ScreenDef round_results_screen = make_round_results_screen();

// ---------------------------------------------------------------------------------------------------
// Findings.

struct FindingRow {
    int club;
    int player;
    int kind; // -1 for a suspension
    int weeks;
};
// Both findings screens draw from this one holder, so collect_findings has to run again before
// each of them. The medical flag also picks the headings and the text for an empty list.
struct FindingsParts {
    bool medical = true;
    FindingRow rows[24] = {};
    int count = 0;
};
FindingsParts findings;

std::string player_name(int club, int player) {
    const teams::TeamRecord* record = teams::database_club(club);
    const teams::PlayerRecord* p = record != nullptr ? teams::player_record(record->squad[player]) : nullptr;
    // A missing club or player gives an empty name, so the row still shows its club and weeks.
    if (p == nullptr)
        return "";
    // The name is a field of fixed size that may fill all its bytes without an ending zero, so the
    // length is bounded by the field.
    return std::string(reinterpret_cast<const char*>(p->bytes),
                       strnlen(reinterpret_cast<const char*>(p->bytes), teams::PLAYER_NAME_BYTES));
}

void collect_findings(bool medical) {
    FindingsParts& f = findings;
    f.medical = medical;
    f.count = 0;
    for (int club = 0; club < teams::COMPETITION_CLUBS; ++club) {
        const comp::AbsenceRecord& record = comp::absence_records[club];
        // Rows are taken in club order, then squad order, until the 24 rows are full; findings
        // after that are left out. A player who is both injured and suspended appears in each of
        // the two lists.
        for (int p = 0; p < teams::SQUAD_SIZE && f.count < static_cast<int>(std::size(f.rows)); ++p) {
            if (medical && record.injured[p] != 0)
                f.rows[f.count++] = {club, p, record.injury_kind[p], record.injury_weeks[p]};
            else if (!medical && record.suspended[p] != 0)
                f.rows[f.count++] = {club, p, -1, record.suspension_weeks[p]};
        }
    }
}

void findings_frame(ScreenDef*) {
    const FindingsParts& f = findings;
    print_left("Club", 60, 84, LIT_FONT);
    print_left("Player", 230, 84, LIT_FONT);
    print_left(f.medical ? "Injury" : "Finding", 420, 84, LIT_FONT);
    print_right("Weeks", 590, 84, LIT_FONT);
    if (f.count == 0)
        print_centred(f.medical ? "No injuries this round" : "No players reported this round", 320, 200,
                      TEXT_FONT);
    for (int i = 0; i < f.count; ++i) {
        const FindingRow& row = f.rows[i];
        const int32_t y = 112 + 20 * i;
        print_left(club_word(row.club), 60, y, SMALL_FONT);
        print_left(player_name(row.club, row.player).c_str(), 230, y, SMALL_FONT);
        // A kind of -1 marks a suspension and must be caught before the word is looked up, as the
        // clamp would turn it into the first injury.
        print_left(row.kind >= 0 ? get_language_string(data_set::WORD_INJURY_FIRST +
                                                       std::clamp(row.kind, 0, comp::INJURY_KINDS - 1))
                                 : "Suspended",
                   420, y, SMALL_FONT);
        char weeks[8];
        std::snprintf(weeks, sizeof weeks, "%d", row.weeks);
        print_right(weeks, 590, y, SMALL_FONT);
    }
}

const char* const MEDICAL_BACKGROUND[] = {data_set::BACKGROUND_MEDICAL_REPORT,
                                          "front_en\\front_end_gfx\\menu_screens\\hw\\medical report.tga"};
const char* const TRIBUNAL_BACKGROUND[] = {
    data_set::BACKGROUND_TRIBUNAL, "front_en\\front_end_gfx\\menu_screens\\hw\\tribunal findings.tga"};
Icon findings_ok = ok_button();
ScreenItem findings_items[] = {{1, &findings_ok, 110, 450, nullptr}};

ScreenDef make_findings_screen(const char* name, const char* const* background, const char* title) {
    ScreenDef def = menu_screen(name, background, findings_items, 1, title);
    def.on_frame = findings_frame;
    return def;
}
ScreenDef medical_def =
    make_findings_screen("medical report", MEDICAL_BACKGROUND, "MEDICAL OFFICER'S PROGNOSIS");
ScreenDef tribunal_def = make_findings_screen("tribunal findings", TRIBUNAL_BACKGROUND, "TRIBUNAL FINDINGS");

// ---------------------------------------------------------------------------------------------------
// Ladder.

const char* const LADDER_BACKGROUND[] = {data_set::BACKGROUND_LADDER,
                                         "front_en\\front_end_gfx\\menu_screens\\hw\\ladder.tga"};
// Right edges of the number columns. Heading c uses entry c + 1, so "W" ends at 292 and entry 0 is
// not used by any number.
constexpr int32_t LADDER_COLUMNS[] = {0, 292, 326, 360, 422, 484, 546, 606};
constexpr const char* LADDER_HEADINGS[] = {"W", "D", "L", "For", "Agst", "%", "Pts"};
// Position of "%" among the headings and the values. It must move with them if a column is added
// before it, since this one column is formatted by its own function.
constexpr size_t PERCENTAGE_COLUMN = 5;

void ladder_frame(ScreenDef*) {
    const teams::CompetitionState& s = teams::competition_state;
    int16_t order[teams::LADDER_SLOTS];
    // Sorting gives slots in order of place and leaves the stored columns where they are. Each
    // figure is therefore read at order[place], and the club number comes from slot_team for that
    // slot.
    comp::sort_ladder(order);
    const int n = comp::competition_team_count();
    print_left("Club", 76, 78, LIT_FONT);
    for (size_t c = 0; c < std::size(LADDER_HEADINGS); ++c)
        print_right(LADDER_HEADINGS[c], LADDER_COLUMNS[c + 1], 78, LIT_FONT);
    for (int place = 0; place < n; ++place) {
        const int slot = order[place];
        const int32_t y = 104 + 21 * place;
        char text[16];
        std::snprintf(text, sizeof text, "%d", place + 1);
        print_right(text, 62, y, SMALL_FONT);
        print_left(club_word(s.slot_team[slot]), 76, y, SMALL_FONT);
        // The values stand in the order of the headings; the 0 only holds the place of the
        // percentage. Points are 4 for a win and 2 for a draw, so 10 wins and 1 draw make 42.
        const int values[] = {s.wins[slot],
                              s.draws[slot],
                              s.losses[slot],
                              s.points_for[slot],
                              s.points_against[slot],
                              0,
                              4 * s.wins[slot] + 2 * s.draws[slot]};
        for (size_t c = 0; c < std::size(values); ++c) {
            if (c == PERCENTAGE_COLUMN)
                comp::format_ladder_percentage(s.points_for[slot], s.points_against[slot], text, sizeof text);
            else
                std::snprintf(text, sizeof text, "%d", values[c]);
            print_right(text, LADDER_COLUMNS[c + 1], y, SMALL_FONT);
        }
    }
}

Icon ladder_ok = ok_button();
ScreenItem ladder_items[] = {{1, &ladder_ok, 110, 450, nullptr}};
ScreenDef make_ladder_screen() {
    ScreenDef def = menu_screen("ladder", LADDER_BACKGROUND, ladder_items, 1, "LADDER");
    def.on_frame = ladder_frame;
    return def;
}
ScreenDef ladder_screen = make_ladder_screen();

// ---------------------------------------------------------------------------------------------------
// Winner.

struct WinnerParts {
    Icon badge;
    Icon portrait;
    char score[64] = {};
};
WinnerParts winner_parts;

void winner_enter(ScreenDef* def) {
    WinnerParts& p = winner_parts;
    centre_entries(def);
    // play_competition_round stores the winner before this screen is run.
    const int club = run_state.winner;
    p.badge = badge_icon(club);
    place_icon(&p.badge, 170, 150, 0);
    calc_icon_extent(&p.badge);
    // The portrait is loaded before its icon is built, because the icon's states take their frames
    // from portrait place 2.
    load_club_portrait(2, club);
    p.portrait = Icon{};
    for (IconState& state : p.portrait.states)
        state.frames = front_end_graphics.portraits[2];
    place_icon(&p.portrait, 380, 120, 0);
    calc_icon_extent(&p.portrait);
    const int slot = final_slot();
    const teams::FixturePair& pair = teams::competition_state.fixtures[slot];
    char home[24];
    char away[24];
    comp::format_slot_score(slot, 0, home, sizeof home);
    comp::format_slot_score(slot, 1, away, sizeof away);
    // The line is built once on entry and kept in the holder, so winner_frame has only to print
    // it.
    std::snprintf(p.score, sizeof p.score, "%s %s  %s %s", club_word(pair.home), home, club_word(pair.away),
                  away);
}

void winner_frame(ScreenDef*) {
    print_centred(teams::game_type == teams::GAME_PRE_SEASON ? "Cup Winners" : "Premiers", 320, 90, LIT_FONT);
    print_centred(club_word(run_state.winner), 320, 300, LIT_FONT);
    print_centred(winner_parts.score, 320, 340, SMALL_FONT);
}

void winner_leave(ScreenDef*) {
    // The icons go before the animations are freed, since the portrait icon still refers to frames
    // that the last call gives back.
    remove_if_placed(&winner_parts.badge);
    remove_if_placed(&winner_parts.portrait);
    free_front_end_anims();
}

Icon winner_continue = menu_text("Continue", RESULT_OK);
ScreenItem winner_items[] = {{1, &winner_continue, 320, 396, nullptr}};
const char* const WINNER_BACKGROUND[] = {"front_en\\front_end_gfx\\menu_screens\\sw\\results.lbm",
                                         "front_en\\front_end_gfx\\menu_screens\\hw\\results.tga"};
ScreenDef make_winner_screen() {
    ScreenDef def = menu_screen("winner", WINNER_BACKGROUND, winner_items, 1, nullptr);
    // This screen has no title text, so the title flag that menu_screen may have set is taken off.
    def.flags &= static_cast<uint16_t>(~SCREEN_TITLE);
    def.on_enter = winner_enter;
    def.on_frame = winner_frame;
    def.on_leave = winner_leave;
    return def;
}
ScreenDef winner_def = make_winner_screen();

// A new match of the demo type, whose first quarter is short so that a quarter break soon shows.
constexpr int32_t DEMO_QUARTER_CLOCK = 620;
void start_demo_match() {
    teams::game_type = teams::GAME_DEMO;
    match::set_opening_quarter_clock(DEMO_QUARTER_CLOCK);
}

void end_competition(const char* why) {
    trace(std::string("competition ends ") + why);
    // competition_flow names itself as the next flow at its start, so this has to be called after
    // that to take effect.
    next_flow = initial_flow;
}

void trace_round(const char* what) {
    char line[96];
    std::snprintf(line, sizeof line, "competition %s type %d round %d %s", what, teams::game_type,
                  teams::competition_state.round, competition_round_name());
    trace(line);
}

void trace_results(int first, int end) {
    std::string line = "round results";
    for (int m = first; m < end; ++m) {
        const teams::FixturePair& pair = teams::competition_state.fixtures[m];
        const teams::ScorePair& score = teams::competition_state.scores[m];
        // One entry per match, as club numbers and then scores: clubs 3 and 7 with 80 to 75 are
        // written as " 3-7:80-75".
        line += " " + std::to_string(pair.home) + "-" + std::to_string(pair.away) + ":" +
                std::to_string(score.home) + "-" + std::to_string(score.away);
    }
    trace(line);
}

} // namespace

ScreenDef difficulty_screen = make_difficulty_screen();
ScreenDef& medical_screen = medical_def;
ScreenDef& tribunal_screen = tribunal_def;
ScreenDef& winner_screen = winner_def;
// play_competition_round calls findings, ladder and winner through this table, so they can be
// replaced without touching the round logic. The Ladder entry of the round screen calls
// run_ladder_screen directly and is not affected by a replacement.
CompetitionScreenHooks competition_screen_hooks = {run_findings_screens, run_ladder_screen,
                                                   run_winner_screen};

void reset_competition_screen_hooks() {
    competition_screen_hooks = {run_findings_screens, run_ladder_screen, run_winner_screen};
}

int32_t difficulty_base_of(uint8_t result) {
    const Kind* kind = kind_of(result);
    return kind != nullptr ? kind->base : 0;
}

int32_t difficulty_level(uint8_t result, int32_t slider) {
    const int32_t base = difficulty_base_of(result);
    // The slider covers the room between the base and 100. The Premiership with the slider at 50
    // gives 60 + 40 * 50 / 100 = 80. Multiplying before dividing keeps the fraction: Final 8 at 33
    // gives 70 + 990 / 100 = 79.
    return base + (100 - base) * std::clamp(slider, 0, 100) / 100;
}

const char* difficulty_kind_label(uint8_t result) {
    const Kind* kind = kind_of(result);
    return kind != nullptr ? kind->label : "Very Easy";
}

int32_t game_type_of_kind(uint8_t result) {
    const Kind* kind = kind_of(result);
    return kind != nullptr ? kind->game_type : -1;
}

uint8_t run_difficulty_screen() {
    run_screen(&difficulty_screen);
    return runner.screen_result;
}

void make_kinds_focusable() {
    for (int32_t i = 0; i < 4; ++i)
        set_switchable(switchable_kind(i), true);
}

// Takes the same numbers as switchable_kind. difficulty_enter makes every kind focusable again, so
// a call made before the screen is entered has no lasting effect.
void make_kind_unfocusable(int32_t which) {
    set_switchable(switchable_kind(which), false);
}

void default_final_eight_places(int8_t places[8]) {
    // The clubs ranked 1 to 8, best first.
    const int8_t* ranks = match::CLUB_RANKS;
    for (int place = 0; place < FINALISTS; ++place) {
        // Fallback for a rank no club holds: the place keeps the club with its own number, so the
        // result is always a valid index. Ranks count from 1 and places from 0.
        places[place] = static_cast<int8_t>(place);
        for (int club = 0; club < teams::COMPETITION_CLUBS; ++club)
            if (ranks[club] == place + 1)
                places[place] = static_cast<int8_t>(club);
    }
}

// Checks everything before it writes anything, so a refusal leaves the competition as it was. The
// same code is returned for a club out of range, for a club placed twice and for a human club left
// out of the eight.
int32_t confirm_final_eight(const int8_t places[8]) {
    bool placed[teams::COMPETITION_CLUBS] = {};
    for (int place = 0; place < FINALISTS; ++place) {
        const int club = places[place];
        if (club < 0 || club >= teams::COMPETITION_CLUBS || placed[club])
            return comp::NO_MORE_TEAMS;
        placed[club] = true;
    }
    // A person's club may not be dropped silently: each human club has to be among the chosen
    // eight.
    for (int club = 0; club < teams::COMPETITION_CLUBS; ++club)
        if (!placed[club] && teams::competition_state.team_control[club] == teams::TEAM_HUMAN)
            return comp::NO_MORE_TEAMS;
    teams::CompetitionState& state = teams::competition_state;
    for (int club = 0; club < teams::COMPETITION_CLUBS; ++club)
        if (!placed[club])
            state.team_control[club] = teams::TEAM_OUT;
    for (int place = 0; place < FINALISTS; ++place) {
        const int club = places[place];
        // A human club keeps its word. Any other chosen club is set to the computer, whatever its
        // word was before.
        if (state.team_control[club] != teams::TEAM_HUMAN)
            state.team_control[club] = teams::TEAM_COMPUTER;
        // The order of the places is kept in three arrays side by side, which have to agree: the
        // ladder slots, the finalists and their controller words.
        state.slot_team[place] = static_cast<int8_t>(club);
        comp::final_eight_finalists[place] = static_cast<int8_t>(club);
        comp::final_eight_table_bytes[place] = static_cast<uint8_t>(state.team_control[club]);
    }
    state.chosen_count = FINALISTS;
    return 0;
}

bool set_up_competition(uint8_t game_type) {
    teams::game_type = game_type;
    comp::reset_competition();
    comp::reset_absences();
    // Left before it began: nothing of a competition stays behind for a later load to take up.
    if (run_team_list() != RESULT_OK || quit_flag != 0 ||
        (game_type == teams::GAME_FINAL_EIGHT && !run_final_eight_picker())) {
        // Undoes the game type set at the top. The picker is only opened after the team list ended
        // with OK and the program is not closing, so leaving either of them comes here.
        teams::game_type = teams::GAME_SINGLE;
        return false;
    }
    if (game_type == teams::GAME_PRE_SEASON)
        comp::shuffle_competition_slots(teams::LADDER_SLOTS,
                                        static_cast<uint8_t>(match::lfsr_random() & 0xFF));
    // The final eight is counted from round 2 to 5, the same numbers that a season goes on with
    // when it reaches its finals. Season and cup start at 1.
    teams::competition_state.round = static_cast<int8_t>(game_type == teams::GAME_FINAL_EIGHT ? 2 : 1);
    comp::human_in_competition = 0;
    for (int club = 0; club < teams::COMPETITION_CLUBS; ++club)
        if (comp::is_human_team(club))
            comp::human_in_competition = 1;
    run_state = CompetitionRun{};
    // Pairing depends on the game type, the round and the chosen or shuffled clubs, so it comes
    // after all of these are settled.
    prepare_competition_round();
    next_flow = competition_flow;
    char line[64];
    std::snprintf(line, sizeof line, "competition starts type %d", game_type);
    trace(line);
    return true;
}

// Puts the matches of the current round into the fixtures. It has to be called after every change
// of round or game type, before the round screen reads them.
void prepare_competition_round() {
    const int round = teams::competition_state.round;
    if (teams::game_type == teams::GAME_PREMIERSHIP) {
        comp::copy_fixture_round(round);
        comp::round_match_count = comp::SEASON_ROUND_MATCHES;
    } else if (teams::game_type == teams::GAME_PRE_SEASON) {
        comp::pair_cup_round(round);
    } else if (teams::game_type == teams::GAME_FINAL_EIGHT) {
        comp::pair_final_eight_round(round);
    }
}

bool resume_loaded_competition() {
    // A saved game of another type is turned down before anything is reset, so its state is left
    // alone.
    const uint8_t type = teams::game_type;
    if (type != teams::GAME_PREMIERSHIP && type != teams::GAME_PRE_SEASON && type != teams::GAME_FINAL_EIGHT)
        return false;
    // Line-ups, absences and the goals and behinds of past results are not kept in a saved game.
    comp::reset_absences();
    std::fill(std::begin(comp::slot_tallies), std::end(comp::slot_tallies), comp::SlotTally{});
    comp::last_human_match = comp::LastHumanMatch{};
    // The winner goes back to -1, as the run belongs to the competition that was open before the
    // load.
    run_state = CompetitionRun{};
    comp::human_in_competition = 0;
    for (int club = 0; club < teams::COMPETITION_CLUBS; ++club)
        if (comp::is_human_team(club))
            comp::human_in_competition = 1;
    // The round number is kept as loaded and only its pairings are made again. next_flow is not
    // touched here; choosing it is left to the caller.
    prepare_competition_round();
    trace_round("loaded");
    return true;
}

const char* competition_round_name() {
    const int round = teams::competition_state.round;
    const char* name = nullptr;
    if (teams::game_type == teams::GAME_FINAL_EIGHT) {
        // Round 2 is the first entry, so the index is round - 2 and round 5 gives "Grand Final".
        constexpr const char* NAMES[] = {"Qualifying Finals", "Semi Finals", "Preliminary Finals",
                                         "Grand Final"};
        if (round >= 2 && round <= 5)
            name = NAMES[round - 2];
    } else if (teams::game_type == teams::GAME_PRE_SEASON) {
        // The fourth entry is empty because advance_competition_round steps over round 4 of the
        // cup; it keeps "Final" at round 5.
        constexpr const char* NAMES[] = {"First Round", "Quarter Finals", "Semi Finals", "", "Final"};
        if (round >= 1 && round <= 5)
            name = NAMES[round - 1];
    }
    if (name != nullptr)
        std::snprintf(run_state.round_name, sizeof run_state.round_name, "%s", name);
    else
        std::snprintf(run_state.round_name, sizeof run_state.round_name, "Round %d", round);
    return run_state.round_name;
}

// The range is half open: end is one past the last slot. A season round always fills the slots
// from 0, since its fixtures are copied in anew each week, while the slots of a finals round
// depend on the round.
void competition_round_range(int* first, int* end) {
    if (teams::game_type == teams::GAME_PREMIERSHIP) {
        *first = 0;
        *end = comp::SEASON_ROUND_MATCHES;
        return;
    }
    comp::finals_range(teams::game_type, teams::competition_state.round, first, end);
}

int competition_winner() {
    return run_state.winner;
}

int run_round_results_screen() {
    int first = 0;
    int end = 0;
    competition_round_range(&first, &end);
    trace_results(first, end);
    // The frames are loaded before the screen runs because results_enter hands them to the marks
    // at once. They are freed only after the screen has ended and removed those icons.
    tournament_slot = gfx2d::load_sprite_set(data_set::TOURNAMENT_SET, tournament, std::size(tournament));
    run_screen(&round_results_screen);
    if (tournament_slot != gfx2d::NO_SPRITE_SET)
        gfx2d::free_sprite_set(tournament_slot);
    tournament_slot = gfx2d::NO_SPRITE_SET;
    return runner.screen_result;
}

void run_findings_screens() {
    for (const bool medical : {true, false}) {
        // Tested before each of the two screens, so closing the window on the medical report does
        // not bring up the tribunal.
        if (quit_flag != 0)
            return;
        collect_findings(medical);
        std::string line = medical ? "findings medical" : "findings tribunal";
        for (int i = 0; i < findings.count; ++i)
            line += " " + std::to_string(findings.rows[i].club) + "/" +
                    std::to_string(findings.rows[i].player) + ":" + std::to_string(findings.rows[i].weeks);
        trace(line);
        run_screen(medical ? &medical_screen : &tribunal_screen);
    }
}

void run_ladder_screen() {
    if (quit_flag == 0) {
        // The ladder as it stands: each place's club, points for and against, and its percentage as shown.
        const teams::CompetitionState& s = teams::competition_state;
        int16_t order[teams::LADDER_SLOTS];
        comp::sort_ladder(order);
        std::string line = "ladder rows";
        for (int place = 0; place < comp::competition_team_count(); ++place) {
            const int slot = order[place];
            char percentage[16];
            comp::format_ladder_percentage(s.points_for[slot], s.points_against[slot], percentage,
                                           sizeof percentage);
            line += " " + std::to_string(s.slot_team[slot]) + ":" + std::to_string(s.points_for[slot]) + "-" +
                    std::to_string(s.points_against[slot]) + ":" + percentage;
        }
        trace(line);
        run_screen(&ladder_screen);
    }
}

void run_winner_screen() {
    if (quit_flag == 0)
        run_screen(&winner_screen);
}

bool advance_competition_round() {
    // Moving to the next round is the passing of a week. The countdown comes after the findings
    // were shown, so those screens still gave the full number of weeks.
    comp::count_down_absences();
    teams::CompetitionState& state = teams::competition_state;
    switch (teams::game_type) {
    case teams::GAME_PREMIERSHIP:
        if (state.round < comp::SEASON_ROUNDS) {
            ++state.round;
        } else {
            // The top eight go on to the finals.
            comp::take_top_eight();
            teams::game_type = teams::GAME_FINAL_EIGHT;
            state.round = 2;
        }
        break;
    case teams::GAME_PRE_SEASON:
        // Round 5 is the last one: the round number stays and false is returned, with nothing
        // paired.
        if (state.round >= 5)
            return false;
        ++state.round;
        if (state.round == 4) {
            // The cup's fourth week has no matches.
            trace("competition round 4 passed over");
            comp::play_finals_round();
            // The cup thus goes from round 3 straight to 5 in one call, and only round 5 is
            // paired.
            ++state.round;
        }
        break;
    case teams::GAME_FINAL_EIGHT:
        if (state.round >= 5)
            return false;
        ++state.round;
        break;
    default:
        return false;
    }
    prepare_competition_round();
    return true;
}

bool play_competition_round() {
    trace_round("plays");
    int first = 0;
    int end = 0;
    competition_round_range(&first, &end);
    // Counted before play, while the range and fixtures are those of this round. It decides later
    // whether the findings are shown.
    const bool human_round = comp::count_human_matches(first, end) > 0;
    // The flag may still be set from an earlier match. Left standing, it would end the competition
    // after this round although nobody had abandoned it.
    match_flags() &= ~ABANDONED;
    if (in_season()) {
        comp::round_match_count = comp::SEASON_ROUND_MATCHES;
        comp::play_season_round();
    } else {
        comp::play_finals_round();
    }
    if (quit_flag != 0)
        return false;
    if ((match_flags() & ABANDONED) != 0) {
        end_competition("abandoned");
        return false;
    }
    if (in_season() && comp::round_hooks.run_round_results_screen() == RESULT_ABANDON) {
        end_competition("abandoned");
        return false;
    }
    if (human_round)
        competition_screen_hooks.findings();
    if (in_season())
        competition_screen_hooks.ladder();
    if (quit_flag != 0)
        return false;
    // Read before the round is advanced. The last round of a season is never the last final, as a
    // season goes on into the final eight.
    const bool last_final = !in_season() && teams::competition_state.round == 5;
    if (last_final) {
        // Stored first because the winner's screen takes its club from run_state.
        run_state.winner = static_cast<int8_t>(comp::slot_winner(final_slot()));
        char line[64];
        std::snprintf(line, sizeof line, "competition winner %d", run_state.winner);
        trace(line);
        competition_screen_hooks.winner();
        end_competition("won");
        return false;
    }
    // Comes after the ladder has been shown: at the end of a season this call changes the game
    // type, and in_season would then answer no.
    advance_competition_round();
    return true;
}

void competition_flow() {
    trace("flow competition_flow");
    // The flow names itself as its successor, so after the ladder or a finished round the round
    // screen comes up again. end_competition replaces this choice when the competition is over.
    // One call handles one round screen.
    next_flow = competition_flow;
    trace_round("round screen");
    run_screen(&round_screen);
    if (quit_flag != 0)
        return;
    switch (runner.screen_result) {
    case RESULT_OK:
        play_competition_round();
        break;
    case RESULT_LADDER:
        run_ladder_screen();
        break;
    case RESULT_ROUND_MENU:
        run_in_game_menu(MENU_BETWEEN_ROUNDS);
        break;
    case RESULT_EXIT_COMPETITION:
        end_competition("left");
        break;
    default:
        break;
    }
}

void attract_flow() {
    trace("flow attract_flow");
    teams::MatchSettings& m = teams::match_settings;
    // The demo changes these settings for its own matches. They are kept here and put back after
    // the loop, so the player's choices survive.
    const uint32_t quarter = m.quarter_length;
    const uint8_t weather = m.weather;
    const uint8_t conditions[2] = {m.conditions[0], m.conditions[1]};
    const match::MatchOptions options = match::match_state.options;
    const uint8_t entry_type = teams::game_type;
    // The menu graphics are given up for the length of the demo and loaded again after the loop,
    // before the menus return.
    release_front_end_graphics();
    reset_controller_slots();
    platform::clear_cd_playing();
    match_flags() = 1;
    int matches = 0;
    do {
        teams::game_type = teams::GAME_DEMO;
        m.conditions[0] = m.conditions[1] = 0;
        // The mask gives clubs 0 to 15. The away club is drawn again until it differs from the
        // home club, so a club never meets itself.
        const auto home = static_cast<int8_t>(platform::random_number() & 15);
        auto away = static_cast<int8_t>(platform::random_number() & 15);
        while (away == home)
            away = static_cast<int8_t>(platform::random_number() & 15);
        m.home_team = home;
        m.away_team = away;
        // Follows the two team numbers, which have to be in place before the clubs are bound for
        // the match.
        teams::bind_match_clubs();
        m.quarter_length = 20;
        m.weather = 4;
        match_flags() = 1;
        // Each demo match is a new one, with fresh squads, whatever the last match left pending.
        match::match_state.globals.match_exit_code = 0;
        start_demo_match();
        char line[64];
        std::snprintf(line, sizeof line, "attract match %d v %d", home, away);
        trace(line);
        // The count is raised after the comparison, so the first match starts without this fade
        // and the later ones have it.
        if (matches++ > 0)
            gfx2d::fade_palette(0, 255, nullptr, 12);
        presentation::play_match(match::START_NEW_MATCH);
        gfx2d::fade_palette(0, 0, nullptr, 12);
        // A closed window ends the demo without a key: leave for the program's quit.
    } while ((match_flags() & match::MATCH_FLAG_END_LOOP) == 0 && quit_flag == 0);
    // Assigning the whole word also clears the end-of-loop flag that stopped the demo, so it is
    // not carried into the next match.
    match_flags() = 1;
    init_front_end_graphics();
    presentation::empty_match_hook();
    m.quarter_length = quarter;
    m.weather = weather;
    m.conditions[0] = conditions[0];
    m.conditions[1] = conditions[1];
    match::match_state.options = options;
    teams::game_type = entry_type;
    next_flow = initial_flow;
}

// Puts the screens' own memory back to its starting values, with no winner; the competition state
// and the absences are not touched.
void reset_competition_screens() {
    difficulty_screen_state = DifficultyScreenState{};
    final_eight_picker = FinalEightPicker{};
    run_state = CompetitionRun{};
}

} // namespace orb::frontend
