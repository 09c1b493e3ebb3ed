/*
 * Takes the two chosen clubs from the front end into a match and back. launch_match sets up the
 * match, refuses some launches, then loops: play_one_run plays a stretch, the front end is brought
 * back, and the shared match flags choose between the results screen, the pause menu and the end.
 * The exit code left in match_state by one run is the start kind of the next. The results screen
 * is a static definition over the icons in results_parts, so prepare_results_screen must fill them
 * before the screen is run.
 */
#include "competition/match_launch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/data_set.h"
#include "base/language.h"
#include "base/program.h"
#include "competition/competition.h"
#include "frontend/control_styles.h"
#include "frontend/error_popup.h"
#include "frontend/flow.h"
#include "frontend/formation.h"
#include "frontend/ingame_menu.h"
#include "frontend/loading_screen.h"
#include "frontend/option_screens.h"
#include "frontend/screens.h"
#include "gfx2d/palette.h"
#include "host/process.h"
#include "match/interchange.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/cdaudio.h"
#include "platform/controllers.h"
#include "presentation/match_loop.h"
#include "teams/team_database.h"

namespace orb::competition {

using teams::bind_match_clubs;
using teams::competition_state;
using teams::GAME_FINAL_EIGHT;
using teams::GAME_PRE_SEASON;
using teams::GAME_SINGLE;
using teams::GAME_TRAINING;
using teams::game_type;
using teams::match_settings;
using teams::use_builtin_teams;

namespace {

constexpr int8_t FINAL_ROUND = 5;
constexpr uint32_t RESULT_BITS = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0400;
constexpr int32_t FADE_OUT_STEP = 24;

const char* const RESULTS_PAIR[2] = {"front_en\\front_end_gfx\\menu_screens\\sw\\results.lbm",
                                     "front_en\\front_end_gfx\\menu_screens\\hw\\results.tga"};
const char* const ROUND_RESULTS_PAIR[2] = {"front_en\\front_end_gfx\\menu_screens\\sw\\round results.lbm",
                                           "front_en\\front_end_gfx\\menu_screens\\hw\\round results.tga"};

uint32_t& match_flags() {
    return match::match_state.clock.flags;
}

// The results screen: both clubs' badges, names and scores (goals.behinds (points)) and Continue.
struct ResultsParts {
    char names[2][64] = {};
    char scores[2][32] = {};
    frontend::Icon badges[2];
    frontend::Icon name_icons[2];
    frontend::Icon score_icons[2];
    frontend::Icon heading;
    frontend::Icon next;
};
ResultsParts results_parts;
constexpr int16_t SIDE_X[2] = {170, 470};
// Each x here is the middle of the item, not its left edge. Continue stays first because
// results_screen puts the focus on entry 0.
frontend::ScreenItem results_items[] = {
    {1, &results_parts.next, 320, 396, nullptr},
    {0, &results_parts.heading, 320, 92, nullptr},
    {0, &results_parts.badges[0], SIDE_X[0], 130, nullptr},
    {0, &results_parts.badges[1], SIDE_X[1], 130, nullptr},
    {0, &results_parts.name_icons[0], SIDE_X[0], 240, nullptr},
    {0, &results_parts.name_icons[1], SIDE_X[1], 240, nullptr},
    {0, &results_parts.score_icons[0], SIDE_X[0], 290, nullptr},
    {0, &results_parts.score_icons[1], SIDE_X[1], 290, nullptr},
};

// Runs on entering the screen, once the icons have contents to measure. Half the width is taken
// off the item's x, so an icon 100 wide on an item at 170 starts at 120. The extent is worked out
// again afterwards because the first one belongs to the old position.
void centre_results(frontend::ScreenDef* def) {
    for (int32_t i = 0; i < def->item_count; ++i) {
        frontend::Icon* icon = def->items[i].live;
        if (icon == nullptr)
            continue;
        frontend::calc_icon_extent(icon);
        icon->x = static_cast<int16_t>(def->items[i].x - (icon->x2 - icon->x1) / 2);
        frontend::calc_icon_extent(icon);
    }
}

// Leaves the front end's graphics released and the message callback cleared; launch_match restores
// both after every call.
void play_one_run() {
    frontend::release_front_end_graphics();
    if (base::switches.hardware_mode == 0) {
        frontend::show_sw_loading_screen(data_set::LOADING_SCREEN);
    } else {
        const int8_t home = match_settings.home_team, away = match_settings.away_team;
        frontend::show_hw_loading_screen(
            home >= 0 ? base::get_language_string(static_cast<uint32_t>(home)) : "",
            away >= 0 ? base::get_language_string(static_cast<uint32_t>(away)) : "");
    }
    frontend::clear_message_callback();
    platform::clear_cd_playing();
    if (base::switches.hardware_mode == 0)
        platform::clear_input();
    // Zero on the first run of a launch, then whatever the run before left, read as a signed byte,
    // so a low byte of 0xFF comes out as -1.
    const int kind = static_cast<int8_t>(match::match_state.globals.match_exit_code);
    // Only the first eight kinds are stored, but later runs are still counted, so runs can exceed
    // the array's size.
    if (launch_record.runs < static_cast<int32_t>(std::size(launch_record.start_kinds)))
        launch_record.start_kinds[launch_record.runs] = kind;
    ++launch_record.runs;
    if (game_type == GAME_TRAINING) {
        game_type = GAME_SINGLE;
        presentation::play_match(kind);
        game_type = GAME_TRAINING;
    } else {
        presentation::play_match(kind);
    }
}

} // namespace

// results_screen refers to this array, so select_results_background changes the picture by
// replacing its entries.
const char* results_background[2] = {RESULTS_PAIR[0], RESULTS_PAIR[1]};
LaunchRecord launch_record;

frontend::ScreenDef results_screen = [] {
    frontend::ScreenDef def;
    def.name = "results";
    def.flags = frontend::SCREEN_POINTER | frontend::SCREEN_DETAIL_A | frontend::SCREEN_DETAIL_B |
                frontend::SCREEN_BACKGROUND;
    def.background_names = results_background;
    def.item_count = static_cast<int16_t>(std::size(results_items));
    def.items = results_items;
    def.focus_item = &results_items[0];
    def.on_enter = centre_results;
    return def;
}();

// Call it after the match and after init_front_end_graphics, since it formats the scores as they
// stand and takes the badge frames from front_end_graphics.common.
void prepare_results_screen() {
    ResultsParts& p = results_parts;
    const int8_t clubs[2] = {match_settings.home_team, match_settings.away_team};
    for (int side = 0; side < 2; ++side) {
        const match::MatchTeam& team = match::match_state.teams[side];
        std::snprintf(p.names[side], sizeof p.names[side], "%s",
                      clubs[side] >= 0 ? base::get_language_string(static_cast<uint32_t>(clubs[side])) : "");
        // The total is the team's own score field and is not worked out here: 12 goals, 7 behinds
        // and a score of 79 give "12.7 (79)".
        std::snprintf(p.scores[side], sizeof p.scores[side], "%d.%d (%d)", team.goals, team.behinds,
                      team.score);
        // The clamp keeps the frame inside the run of badges; a club of -1 gets the first badge
        // and an empty name.
        const int32_t frame = data_set::common_frames::BADGE_FIRST +
                              std::clamp<int32_t>(clubs[side], 0, data_set::CLUB_COUNT - 1);
        p.badges[side] = frontend::Icon{};
        for (frontend::IconState& state : p.badges[side].states) {
            state.frames = frontend::front_end_graphics.common;
            state.frame = static_cast<uint8_t>(frame);
        }
        p.name_icons[side] = frontend::text_style(frontend::LIT_FONT);
        p.name_icons[side].text = p.names[side];
        p.score_icons[side] = frontend::text_style(frontend::TEXT_FONT);
        p.score_icons[side].text = p.scores[side];
    }
    p.heading = frontend::text_style(frontend::TEXT_FONT);
    p.heading.text = "Full Time";
    p.next = frontend::menu_text("Continue", frontend::RESULT_OK);
}

// With MATCH_FLAG_RESULTS set, flags of 0x8001 choose RESULTS_PAIR, while 0x8000 alone leaves the
// names already in place. Without it the round decides: round 5 of GAME_FINAL_EIGHT or
// GAME_PRE_SEASON gives RESULTS_PAIR, and round 4, or another game type, gives ROUND_RESULTS_PAIR.
void select_results_background() {
    const char* const* pair = nullptr;
    if ((match_flags() & MATCH_FLAG_RESULTS) != 0) {
        if ((match_flags() & RESULT_BITS) != 0)
            pair = RESULTS_PAIR;
    } else {
        const bool final_round = competition_state.round == FINAL_ROUND &&
                                 (game_type == GAME_FINAL_EIGHT || game_type == GAME_PRE_SEASON);
        pair = final_round ? RESULTS_PAIR : ROUND_RESULTS_PAIR;
    }
    if (pair != nullptr) {
        results_background[0] = pair[0];
        results_background[1] = pair[1];
    }
}

// Returns false for a refused launch, and true once a run has been played, even when the window
// was closed during it. The clubs, standings and language are set up before the refusals, so a
// refused launch has been through that work too.
bool launch_match(int) {
    host::trace("launch_match");
    const uint8_t entry_type = game_type;
    bind_match_clubs();
    std::memcpy(match::club_standing, match::CLUB_RANKS, sizeof match::CLUB_RANKS);
    use_builtin_teams();
    match::reset_interchange();
    base::load_language_file();
    base::set_language(0);
    use_builtin_teams();
    // No set-up word is written here: the match set-up keeps no such word, and nothing would read it.

    if (entry_type != GAME_TRAINING && entry_type != GAME_SINGLE) {
        // A competition match needs a person on at least one side: a computer club at home against
        // a human club is played, two computer clubs are refused.
        if (is_human_team(match_settings.home_team)) {
            human_in_competition = 1;
        } else if (!is_human_team(match_settings.away_team)) {
            human_in_competition = 0;
            return false;
        } else {
            human_in_competition = 1;
        }
    }

    const uint8_t entry_result = frontend::runner.screen_result;
    // RESULT_YES refuses and leaves next_flow alone; the other refused answers set it to the
    // initial flow.
    if (entry_result == frontend::RESULT_YES)
        return false;
    if (entry_result != frontend::RESULT_OK && entry_result != 5) {
        frontend::next_flow = frontend::initial_flow;
        return false;
    }

    char settings_line[96];
    std::snprintf(settings_line, sizeof settings_line, "launch settings quarter %u weather %u difficulty %d",
                  static_cast<unsigned>(match_settings.quarter_length),
                  static_cast<unsigned>(match_settings.weather), static_cast<int>(match_settings.difficulty));
    host::trace(settings_line);
    launch_record = LaunchRecord{};
    // A launch plays a new match: a start kind left pending by a match left for good (the attract mode's,
    // left by a key) would take that one up again.
    match::match_state.globals.match_exit_code = 0;
    const int8_t home = match_settings.home_team;
    const int8_t away = match_settings.away_team;
    const bool friendly = entry_type == GAME_TRAINING || entry_type == GAME_SINGLE;
    // Each pass is one stretch of play, and the loop comes round again only after a pause menu
    // that chose to go on.
    for (;;) {
        play_one_run();
        frontend::install_message_callback();
        frontend::init_front_end_graphics();
        // Undoes any change of game type made during the run, so the tests below and the next run
        // see the type the launch began with.
        game_type = entry_type;
        presentation::empty_match_hook();
        gfx2d::fade_palette(0, 255, nullptr, FADE_OUT_STEP);
        if (game_type == GAME_TRAINING) {
            match_settings.home_team = home;
            match_settings.away_team = away;
        }
        // A closed window ends the match and the program; no screen is shown.
        if (base::quit_flag != 0)
            break;
        // Tested before MATCH_FLAG_END_LOOP, so a match with both flags set shows its result and
        // not the pause menu.
        if ((match_flags() & match::MATCH_FLAG_LEAVE_ABANDON) != 0) {
            frontend::running_match_over();
            select_results_background();
            frontend::load_caricature_anim();
            prepare_results_screen();
            frontend::run_screen(&results_screen);
            // A competition's round runner shows its own screens after the round.
            if (!friendly)
                return true;
            frontend::run_in_game_menu(frontend::MENU_AFTER_MATCH);
            break;
        }
        if ((match_flags() & match::MATCH_FLAG_END_LOOP) == 0)
            break;
        // Paused by the player or stopped at half time: the menu, then the match goes on as it left.
        frontend::formation_screen_state.match_running = true;
        const int32_t choice = frontend::run_in_game_menu(frontend::MENU_PAUSED);
        if (choice == frontend::MENU_EXIT || (match_flags() & match::MATCH_FLAG_LEAVE_MENU) != 0 ||
            base::quit_flag != 0) {
            frontend::running_match_over();
            // An abandoned competition is told by bit 7 of the match flags.
            if (!friendly && base::quit_flag == 0)
                return true;
            break;
        }
    }
    // A friendly that showed its result has been through running_match_over already, so that call
    // has to bear being repeated.
    frontend::running_match_over();
    frontend::next_flow = frontend::initial_flow;
    return true;
}

} // namespace orb::competition
