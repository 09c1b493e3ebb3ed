#include "competition/match_launch.h"

#include <cstring>

#include "app/data_set.h"
#include "app/startup.h"
#include "competition/competition.h"
#include "competition/team_database.h"
#include "frontend/error_popup.h"
#include "frontend/flow.h"
#include "frontend/language.h"
#include "frontend/loading_screen.h"
#include "frontend/screens.h"
#include "gfx2d/palette.h"
#include "host/process.h"
#include "match/interchange.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/stubs.h"
#include "platform/cdaudio.h"
#include "platform/controllers.h"
#include "presentation/match_loop.h"
#include "presentation/stubs.h"

namespace orb::competition {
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

// Until the competition screens give the results screen its items: the background and an OK icon.
frontend::Icon results_ok = [] {
    frontend::Icon icon;
    icon.flags = frontend::ICON_FOCUSABLE;
    icon.result = frontend::RESULT_OK;
    for (int32_t s = 0; s < frontend::ICON_STATE_COUNT; ++s) {
        icon.states[s].frames = frontend::front_end_graphics.common;
        icon.states[s].frame = static_cast<uint8_t>(
            s == frontend::ICON_FOCUSED || s == frontend::ICON_SELECTED ? data_set::common_frames::OK_LIT
                                                                        : data_set::common_frames::OK);
    }
    return icon;
}();
frontend::ScreenItem results_items[] = {{1, &results_ok, 560, 420, nullptr}};

void play_one_run() {
    frontend::release_front_end_graphics();
    if (app::switches.hardware_mode == 0)
        frontend::show_sw_loading_screen(data_set::LOADING_SCREEN);
    frontend::clear_message_callback();
    platform::clear_cd_playing();
    if (app::switches.hardware_mode == 0)
        platform::clear_input();
    const int kind = static_cast<int8_t>(match::match_state.globals.match_exit_code);
    if (game_type == GAME_TRAINING) {
        game_type = GAME_SINGLE;
        presentation::play_match(kind);
        game_type = GAME_TRAINING;
    } else {
        presentation::play_match(kind);
    }
}

} // namespace

const char* results_background[2] = {RESULTS_PAIR[0], RESULTS_PAIR[1]};

frontend::ScreenDef results_screen = [] {
    frontend::ScreenDef def;
    def.name = "results";
    def.flags = frontend::SCREEN_POINTER | frontend::SCREEN_DETAIL_A | frontend::SCREEN_DETAIL_B |
                frontend::SCREEN_BACKGROUND;
    def.background_names = results_background;
    def.item_count = 1;
    def.items = results_items;
    def.focus_item = &results_items[0];
    return def;
}();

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

bool launch_match(int) {
    host::trace("launch_match");
    const uint8_t entry_type = game_type;
    bind_match_clubs();
    std::memcpy(match::match_order_table, CLUB_STANDING, sizeof CLUB_STANDING);
    use_builtin_teams();
    match::reset_interchange();
    frontend::load_language_file();
    frontend::set_language(0);
    use_builtin_teams();
    // No set-up word is written here: the match set-up keeps no such word, and nothing would read it.

    if (entry_type != GAME_TRAINING && entry_type != GAME_SINGLE) {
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
    if (entry_result == frontend::RESULT_YES)
        return false;
    if (entry_result != frontend::RESULT_OK && entry_result != 5) {
        frontend::next_flow = frontend::initial_flow;
        return false;
    }

    const int8_t home = match_settings.home_team;
    const int8_t away = match_settings.away_team;
    for (;;) {
        play_one_run();
        frontend::install_message_callback();
        frontend::init_front_end_graphics();
        game_type = entry_type;
        presentation::empty_match_hook();
        gfx2d::fade_palette(0, 255, nullptr, FADE_OUT_STEP);
        if (game_type == GAME_TRAINING) {
            match_settings.home_team = home;
            match_settings.away_team = away;
        }
        if ((match_flags() & MATCH_FLAG_RESULTS) != 0) {
            select_results_background();
            frontend::load_caricature_anim();
            frontend::run_screen(&results_screen);
            if (frontend::runner.screen_result == frontend::RESULT_YES) {
                match_flags() |= match::MATCH_FLAG_LEAVE_MENU;
                frontend::next_flow = frontend::initial_flow;
                return true;
            }
            frontend::show_demo_splash();
            frontend::quit_flag = 1;
            return true;
        }
        frontend::show_demo_splash();
        if (game_type != GAME_TRAINING && game_type != GAME_SINGLE && human_in_competition == 0)
            return true;
        if (frontend::runner.screen_result == frontend::RESULT_YES ||
            (match_flags() & match::MATCH_FLAG_LEAVE_ABANDON) != 0 || frontend::quit_flag != 0)
            break;
    }
    frontend::next_flow = frontend::initial_flow;
    return true;
}

} // namespace orb::competition
