/*
 * Shows the in-game menu in its three modes (paused, after a match, between rounds) and carries
 * out the entry picked. run_in_game_menu sets the mode and slider value in ingame_menu_state, then
 * loops: build_menu fills the screen definition, run_screen shows it, and the code left in
 * runner.screen_result picks a sub-screen or ends the loop. The screen's enter, frame and leave
 * callbacks share the file-wide parts, which must stay unchanged while the screen runs. The
 * conversions between slider and difficulty level depend on the game type, so both directions have
 * to run under the same one.
 */
#include "frontend/ingame_menu.h"

#include <algorithm>
#include <cstdio>

#include "base/data_set.h"
#include "base/language.h"
#include "base/lists.h"
#include "base/program.h"
#include "competition/competition.h"
#include "competition/lineup.h"
#include "frontend/control_styles.h"
#include "frontend/error_popup.h"
#include "frontend/file_browser.h"
#include "frontend/flow.h"
#include "frontend/formation.h"
#include "frontend/friendly.h"
#include "frontend/match_statistics.h"
#include "frontend/menus.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "host/process.h"
#include "host/window.h"
#include "match/records.h"
#include "platform/display.h"

namespace orb::frontend {

using base::A_LLIST;
using base::create_list;

using base::quit_flag;

using base::get_language_string;

namespace {

// The paused list has exactly ten entries, so it fills this. build_menu drops entries beyond it
// without notice: an eleventh needs a larger value here and room on the screen.
constexpr int32_t MAX_ITEMS = 10;
constexpr int32_t ITEM_X = 305;
constexpr int32_t ITEM_Y = 92;
constexpr int32_t ITEM_GAP = 33;
// Ten entries at this gap put the last at 92 + 9 * 27 = 335, clear of the difficulty text at 376.
// With the normal gap of 33 it would land at 389, below that text's top.
constexpr int32_t ITEM_GAP_WITH_DIFFICULTY = 27;
constexpr int32_t SLIDER_X = 190;
constexpr int32_t SLIDER_Y = 392;
constexpr int32_t DIFFICULTY_TEXT_Y = 376;
constexpr int32_t CONTROLLER_X[2] = {495, 525};
constexpr int32_t CONTROLLER_Y[2] = {96, 262};
constexpr int32_t CONTROLLER_GAP = 20;
// Lowest level the slider can give outside training.
constexpr int32_t SINGLE_MATCH_BASE = 30;

const char* const MENU_BACKGROUND[] = {"front_en\\front_end_gfx\\menu_screens\\sw\\In game menu.lbm",
                                       "front_en\\front_end_gfx\\menu_screens\\hw\\In game menu.tga"};
const char* const DIFFICULTY_BACKGROUND[] = {
    "front_en\\front_end_gfx\\menu_screens\\sw\\In game menu with difficulty setting.lbm",
    "front_en\\front_end_gfx\\menu_screens\\hw\\In game menu with difficulty setting.tga"};

// Storage the screen definition points into, so it has to outlive run_screen. The items are kept
// because the icons are made from pointers to their strings, which stay valid until build_menu
// assigns a new list.
struct MenuScreenParts {
    std::vector<MenuItem> items;
    Icon icons[MAX_ITEMS];
    ScreenItem screen_items[MAX_ITEMS];
    A_LLIST* panel = nullptr;
    A_CONTROL* slider = nullptr;
    // The word last printed, compared by address; null means none has been printed since the
    // screen was entered.
    const char* difficulty_shown = nullptr;
    int32_t difficulty_pages_to_clear = 0;
};
MenuScreenParts parts;

// Printed text is not restored frame by frame: a new difficulty word clears the last one's row from
// both display pages first, or it is printed over it.
constexpr host::Rect DIFFICULTY_TEXT_AREA{SLIDER_X - 4, DIFFICULTY_TEXT_Y - 4, 456, SLIDER_Y};

// Called once a frame before the word is printed. A changed word sets the count to 2, and this
// call and the next frame's each wipe the page then at the back. The first word after entry has
// nothing under it, so its count is 0. Another change halfway through starts again at 2.
void clear_difficulty_text(const char* word) {
    if (word != parts.difficulty_shown) {
        parts.difficulty_pages_to_clear = parts.difficulty_shown != nullptr ? 2 : 0;
        parts.difficulty_shown = word;
    }
    host::Surface* clean = gfx2d::draw_lists.backgrounds.clean_surface;
    // Without software drawing or a clean picture to copy from, the count is dropped rather than
    // kept for a later frame.
    if (parts.difficulty_pages_to_clear <= 0 || base::switches.hardware_mode != 0 || clean == nullptr) {
        parts.difficulty_pages_to_clear = 0;
        return;
    }
    // Source and destination use the same rectangle, so the piece of background goes back exactly
    // where it belongs.
    host::Rect area = DIFFICULTY_TEXT_AREA;
    platform::blit(clean, platform::display_state.back_surface, &area, &area);
    --parts.difficulty_pages_to_clear;
}

// The pattern must hold exactly one %s. A result longer than 127 characters is cut, not overrun.
std::string padded(const char* pattern, const char* word) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, word);
    return text;
}

// The language's word; the team entries name their team with a "<...>" placeholder.
std::string menu_word(data_set::StringId id, const std::string& team = {}) {
    std::string text = get_language_string(id);
    // Replaces the first placeholder only: "<x> statistics" with team "Reds" gives "Reds
    // statistics". Text without a complete "<...>" is returned unchanged, and an empty team
    // removes the placeholder.
    const size_t open = text.find('<');
    const size_t close = open == std::string::npos ? open : text.find('>', open);
    if (close != std::string::npos)
        text.replace(open, close - open + 1, team);
    return text;
}

// Start of the level scale: training uses 0 to 100, other game types 30 to 100.
int32_t difficulty_base() {
    return teams::game_type == teams::GAME_TRAINING ? 0 : SINGLE_MATCH_BASE;
}

// Exit asks the game type's question; the two lists that end the match go on without asking.
void confirm_exit_game(int32_t, Icon*, ScreenDef*) {
    // Outside the pause, build_menu hooks this callback to the entry that goes on, so the resume
    // code is set here directly.
    if (ingame_menu_state.mode != MENU_PAUSED) {
        runner.screen_result = MENU_RESUME;
        return;
    }
    report_error(get_exit_query_code(), nullptr, set_result_ok, set_result_yes, set_result_no);
    // The question leaves its answer in the same field the menu reports through. An answer other
    // than yes puts it back to 0, so that it is not taken for a menu entry's code.
    if (runner.screen_result == RESULT_YES) {
        // pause_menu_flow ignores the menu's return value, so the wish to leave the match is also
        // recorded in the match state here.
        match::match_state.clock.flags |= match::MATCH_FLAG_LEAVE_MENU;
        formation_screen_state.match_running = false;
        runner.screen_result = MENU_EXIT;
    } else {
        runner.screen_result = 0;
    }
}

// RESULT_BACK is handled like MENU_RESUME in run_in_game_menu, so Escape goes on in all three
// modes and never asks the exit question.
void escape_to_resume(ScreenDef*) {
    runner.screen_result = RESULT_BACK;
}

void enter_ingame_menu(ScreenDef* def) {
    for (int32_t i = 0; i < def->item_count; ++i) {
        Icon* icon = def->items[i].live;
        // An item may have no live icon or no text. The extent is calculated after the centring so
        // that it is based on the centred icon.
        if (icon != nullptr && icon->text != nullptr) {
            centre_icon_text(icon, ITEM_X);
            calc_icon_extent(icon);
        }
    }
    // In the other cases parts.slider stays null, which the frame and leave callbacks use as the
    // sign that no difficulty is shown. The control works on ingame_menu_state.slider itself, so
    // that value must be set before the screen runs.
    if (menu_shows_difficulty(ingame_menu_state.mode)) {
        create_list(&parts.panel);
        parts.slider =
            create_value_slider(parts.panel, &ingame_menu_state.slider, 0, 100, SLIDER_X, SLIDER_Y, nullptr);
        draw_control_list(parts.panel);
    }
    runner.escape_handler = escape_to_resume;
}

void menu_frame(ScreenDef*) {
    // Updating the controls first lets the difficulty word below follow this frame's slider value.
    update_control_list(parts.panel);
    // Between rounds no match is set up: the last match's controllers would only mislead.
    for (int32_t side = 0; ingame_menu_state.mode != MENU_BETWEEN_ROUNDS && side < 2; ++side) {
        // The heading goes at the top and the names follow 20 apart: "Home" at 96, its first
        // controller at 116, a second at 136.
        int32_t y = CONTROLLER_Y[side];
        // The software display prints in the font selected, the 3D display in the slot named: both are
        // given, so the two show the same. The controllers and the difficulty are written like the
        // entries, not in the dim small font that reads as unavailable.
        gfx2d::select_font(LIT_FONT);
        gfx2d::print_string(side == 0 ? "Home" : "Away", CONTROLLER_X[side], y, LIT_FONT, 0);
        std::vector<std::string> names = list_controllers_by_team(side);
        if (names.empty())
            names.emplace_back("Computer");
        gfx2d::select_font(TEXT_FONT);
        for (const std::string& name : names) {
            y += CONTROLLER_GAP;
            gfx2d::print_string(name.c_str(), CONTROLLER_X[side], y, TEXT_FONT, 0);
        }
    }
    if (parts.slider != nullptr) {
        const char* word = difficulty_word(difficulty_from_slider(ingame_menu_state.slider));
        // Must come before the printing, or it would wipe the new word. It is called even when the
        // word is unchanged, as the second page is still due a frame after a change.
        clear_difficulty_text(word);
        const std::string text = std::string("Difficulty: ") + word;
        gfx2d::select_font(TEXT_FONT);
        gfx2d::print_string(text.c_str(), SLIDER_X, DIFFICULTY_TEXT_Y, TEXT_FONT, 0);
    }
}

void leave_ingame_menu(ScreenDef*) {
    // The slider is coarser than the level: one left where it was shown keeps the level as it was.
    int32_t& difficulty = teams::match_settings.difficulty;
    // Example for a single match at level 50: the slider shows 20 * 100 / 70 = 28, which converts
    // back to 30 + 70 * 28 / 100 = 49. Without this test, merely opening the menu would lower the
    // level by one.
    if (parts.slider != nullptr && ingame_menu_state.slider != slider_from_difficulty(difficulty))
        difficulty = difficulty_from_slider(ingame_menu_state.slider);
    free_control_list(&parts.panel);
    // The slider was created in the panel's list, so its pointer must not outlive it. With the
    // word forgotten too, the next entry starts with nothing to clear.
    parts.slider = nullptr;
    parts.difficulty_shown = nullptr;
    parts.difficulty_pages_to_clear = 0;
    // The runner is shared with the sub-screens opened from this menu, so its handler is taken
    // back.
    runner.escape_handler = nullptr;
}

// The mode's items become the screen's icons, spaced to fit above the difficulty when it shows.
void build_menu(int32_t mode) {
    // Assigning the list releases the previous strings, so this may run only between two runs of
    // the screen.
    parts.items = ingame_menu_items(mode);
    const bool difficulty = menu_shows_difficulty(mode);
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(parts.items.size()), MAX_ITEMS);
    for (int32_t i = 0; i < count; ++i) {
        const MenuItem& item = parts.items[static_cast<size_t>(i)];
        Icon& icon = parts.icons[i];
        // These icons get result 0 and leave the real code to confirm_exit_game. While paused that
        // is the exit entry; in the other modes it is the one that resumes.
        const bool asks = item.result == MENU_EXIT || (mode != MENU_PAUSED && item.result == MENU_RESUME);
        icon = menu_text(item.text.c_str(), asks ? 0 : item.result);
        if (asks)
            icon.states[ICON_SELECTED].on_action = confirm_exit_game;
        parts.screen_items[i] = {
            1, &icon, static_cast<int16_t>(ITEM_X),
            static_cast<int16_t>(ITEM_Y + i * (difficulty ? ITEM_GAP_WITH_DIFFICULTY : ITEM_GAP)), nullptr};
    }
    ingame_menu_screen.items = parts.screen_items;
    ingame_menu_screen.item_count = static_cast<int16_t>(count);
    // Relies on the list not being empty, which holds for all three modes.
    ingame_menu_screen.focus_item = &parts.screen_items[0];
    ingame_menu_screen.title_text = ingame_menu_title(mode);
    ingame_menu_screen.background_names = difficulty ? DIFFICULTY_BACKGROUND : MENU_BACKGROUND;
}

// Side 0 is home, any other value away. Leaving the formation screen with anything but RESULT_OK
// skips applying the tactics.
void interchange(int32_t side) {
    const int8_t club = side == 0 ? teams::match_settings.home_team : teams::match_settings.away_team;
    friendly_state.clubs[side] = club;
    run_formation_for_side(side);
    // The resumed match turns the changed line-up into interchanges.
    if (runner.screen_result == RESULT_OK)
        competition::apply_team_tactics(side);
}

// What the match plays by as it goes on from the menu: the settings screens must leave it as launched.
void trace_match_going_on() {
    const teams::MatchSettings& m = teams::match_settings;
    const match::MatchOptions& options = match::match_state.options;
    char line[160];
    // The casts give each %u the unsigned int it expects, whatever the field's own type.
    std::snprintf(line, sizeof line,
                  "resume game quarter %u weather %u speed %u push in back %u fights %u draws go on %u "
                  "automatic toss %u",
                  static_cast<unsigned>(m.quarter_length), static_cast<unsigned>(m.weather),
                  static_cast<unsigned>(options.turbo_mode),
                  static_cast<unsigned>(options.push_in_back_infringements),
                  static_cast<unsigned>(m.fight_level), static_cast<unsigned>(m.drawn_matches_go_on),
                  static_cast<unsigned>(m.automatic_toss));
    host::trace(line);
}

} // namespace

// The screen callbacks receive just the ScreenDef, so the mode and slider value reach them through
// this.
IngameMenuState ingame_menu_state;

// Holds the parts that stay the same. build_menu sets the items, focus, title and background
// before each run, so the background given here is a starting value.
ScreenDef ingame_menu_screen = [] {
    ScreenDef def;
    def.name = "In game menu";
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = MENU_BACKGROUND;
    def.on_enter = enter_ingame_menu;
    def.on_frame = menu_frame;
    def.on_leave = leave_ingame_menu;
    def.title_x = 20;
    def.title_y = 20;
    return def;
}();

const char* ingame_menu_title(int32_t mode) {
    switch (mode) {
    case MENU_PAUSED:
        return "Runner's Report";
    case MENU_AFTER_MATCH:
        return "Locker Room Debrief";
    default:
        // Reached from the round screen, whose title it keeps rather than an empty bar.
        return "COMPETITION";
    }
}

std::vector<MenuItem> ingame_menu_items(int32_t mode) {
    // Between rounds the statistics are the last human match's, named by its clubs.
    const int32_t figures = mode == MENU_BETWEEN_ROUNDS ? STATISTICS_BETWEEN_ROUNDS : mode;
    std::string home = statistics_team_name(figures, 0);
    std::string away = statistics_team_name(figures, 1);
    if (home.empty())
        home = "Home";
    if (away.empty())
        away = "Away";
    namespace ds = data_set;
    const auto word = [](ds::StringId id, uint8_t result) {
        return MenuItem{padded("    %s    ", menu_word(id).c_str()), result};
    };
    const auto team_word = [](ds::StringId id, const std::string& team, uint8_t result) {
        return MenuItem{padded("    %s    ", menu_word(id, team).c_str()), result};
    };
    const MenuItem home_statistics = team_word(ds::WORD_TEAM_ONE_STATISTICS, home, MENU_HOME_STATISTICS);
    const MenuItem away_statistics = team_word(ds::WORD_TEAM_TWO_STATISTICS, away, MENU_AWAY_STATISTICS);
    // A new entry needs a case for its result in run_in_game_menu, or picking it just shows the
    // menu again. Modes without a case here get the between-rounds list.
    switch (mode) {
    case MENU_PAUSED:
        return {word(ds::WORD_RESUME_GAME, MENU_RESUME),
                team_word(ds::WORD_TEAM_ONE_INTERCHANGE, home, MENU_HOME_INTERCHANGE),
                team_word(ds::WORD_TEAM_TWO_INTERCHANGE, away, MENU_AWAY_INTERCHANGE),
                word(ds::WORD_SAVE_REPLAY, MENU_SAVE_REPLAY),
                word(ds::WORD_MATCH_SETTINGS, MENU_MATCH_SETTINGS),
                word(ds::WORD_MATCH_STATISTICS, MENU_MATCH_STATISTICS),
                home_statistics,
                away_statistics,
                word(ds::WORD_CONFIGURATION, MENU_CONFIGURATION),
                word(ds::WORD_EXIT_GAME, MENU_EXIT)};
    case MENU_AFTER_MATCH: {
        const bool friendly =
            teams::game_type == teams::GAME_SINGLE || teams::game_type == teams::GAME_TRAINING;
        return {{friendly ? padded("    %s     ", menu_word(ds::WORD_CONTINUE).c_str())
                          : padded("    %s    ", menu_word(ds::WORD_NEXT_GAME).c_str()),
                 MENU_RESUME},
                word(ds::WORD_SAVE_REPLAY, MENU_SAVE_REPLAY),
                word(ds::WORD_MATCH_STATISTICS, MENU_MATCH_STATISTICS),
                home_statistics,
                away_statistics};
    }
    default:
        return {word(ds::WORD_CONTINUE, MENU_RESUME),
                word(ds::WORD_SAVE_GAME, MENU_SAVE_GAME),
                word(ds::WORD_SAVE_REPLAY, MENU_SAVE_REPLAY),
                word(ds::WORD_MATCH_STATISTICS, MENU_MATCH_STATISTICS),
                home_statistics,
                away_statistics,
                word(ds::WORD_CONFIGURATION, MENU_CONFIGURATION)};
    }
}

// Decides the spacing and background in build_menu and the slider's creation in enter_ingame_menu;
// both must get the same answer for the layout to fit.
bool menu_shows_difficulty(int32_t mode) {
    return mode == MENU_PAUSED &&
           (teams::game_type == teams::GAME_SINGLE || teams::game_type == teams::GAME_TRAINING);
}

// Spreads 0 to 100 over the range from the base to 100, rounding down: slider 50 gives 30 + 70 *
// 50 / 100 = 65 in a single match and 50 in training.
int32_t difficulty_from_slider(int32_t slider) {
    const int32_t base = difficulty_base();
    return base + (100 - base) * std::clamp(slider, 0, 100) / 100;
}

// The reverse, also cut to whole numbers: level 65 in a single match gives 35 * 100 / 70 = 50. A
// level below the base comes out negative and is held at 0. With a base of 0 or 30 the divisor is
// never zero.
int32_t slider_from_difficulty(int32_t difficulty) {
    const int32_t base = difficulty_base();
    return std::clamp((difficulty - base) * 100 / (100 - base), 0, 100);
}

// The limits belong to the band above: 40 is already "Medium". In a single match the slider starts
// at level 30, so its lowest word is "Easy".
const char* difficulty_word(int32_t level) {
    if (level < 20)
        return "Very Easy";
    if (level < 40)
        return "Easy";
    if (level < 60)
        return "Medium";
    if (level < 80)
        return "Tricky";
    return "Hard";
}

// Returns MENU_RESUME or MENU_EXIT; the other entries run their screen and come back to the menu.
int32_t run_in_game_menu(int32_t mode) {
    host::trace(mode == MENU_PAUSED        ? "in-game menu paused"
                : mode == MENU_AFTER_MATCH ? "in-game menu debrief"
                                           : "in-game menu rounds");
    IngameMenuState& s = ingame_menu_state;
    s.mode = mode;
    s.slider = slider_from_difficulty(teams::match_settings.difficulty);
    while (quit_flag == 0) {
        // Built again on each pass, so words and team names are looked up afresh after a
        // sub-screen.
        build_menu(mode);
        run_screen(&ingame_menu_screen);
        // Copied at once, because the sub-screens report through the same field.
        const uint8_t result = runner.screen_result;
        // A quit during the screen ends the loop before its result is acted on.
        if (quit_flag != 0)
            break;
        switch (result) {
        case MENU_RESUME:
        case RESULT_BACK:
            if (mode == MENU_PAUSED)
                trace_match_going_on();
            return MENU_RESUME;
        case MENU_EXIT:
            return MENU_EXIT;
        case MENU_SAVE_REPLAY:
            run_file_browser(MODE_SAVE_REPLAY);
            break;
        case MENU_SAVE_GAME:
            run_file_browser(MODE_SAVE_GAME);
            break;
        case MENU_HOME_STATISTICS:
        case MENU_AWAY_STATISTICS:
            run_match_statistics(mode, result == MENU_HOME_STATISTICS ? PAGE_HOME : PAGE_AWAY);
            break;
        case MENU_MATCH_STATISTICS:
            run_match_statistics(mode, PAGE_TOTALS);
            break;
        case MENU_HOME_INTERCHANGE:
        case MENU_AWAY_INTERCHANGE:
            interchange(result == MENU_HOME_INTERCHANGE ? 0 : 1);
            break;
        case MENU_MATCH_SETTINGS:
            run_screen(&match_settings_screen);
            break;
        case MENU_CONFIGURATION:
            configuration_flow();
            break;
        // A code without a case, such as the 0 left after a declined exit, brings the menu up
        // again.
        default:
            break;
        }
    }
    // Reached only when the program is quitting, which callers see as an exit.
    return MENU_EXIT;
}

void pause_menu_flow() {
    // Cleared before the menu runs, so a flow chosen while it is open is not wiped.
    next_flow = nullptr;
    run_in_game_menu(MENU_PAUSED);
}

// The animations stay loaded for as long as the menu and its sub-screens run, and are freed
// however it ends; the result makes no difference here.
void run_post_match_screens() {
    load_caricature_anim();
    run_in_game_menu(MENU_AFTER_MATCH);
    free_front_end_anims();
}

} // namespace orb::frontend
