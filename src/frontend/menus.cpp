/*
 * Builds the welcome and configuration screens from static tables of text entries and runs them as
 * flows. Each entry carries a result code; run_screen leaves a code in runner.screen_result, and
 * the flow switches on it. The welcome flow shows its screen once per call and hands over through
 * next_flow, while the configuration flow loops in place until OK, back or a quit. Both look at
 * quit_flag before going on, so a quit raised inside a nested screen ends them too.
 */
#include "frontend/menus.h"

#include <iterator>
#include <string>

#include "base/data_set.h"
#include "base/program.h"
#include "competition/competition.h"
#include "competition/lineup.h"
#include "frontend/control_styles.h"
#include "frontend/file_browser.h"
#include "frontend/flow.h"
#include "frontend/friendly.h"
#include "frontend/hints_screen.h"
#include "frontend/option_screens.h"
#include "frontend/screens.h"
#include "frontend/settings_screens.h"
#include "frontend/text_format.h"
#include "host/process.h"
#include "platform/controllers.h"

namespace orb::frontend {

using base::quit_flag;

namespace {

constexpr int8_t SINGLE_MATCH_HOME = 0;
constexpr int8_t SINGLE_MATCH_AWAY = 9;

void trace_flow(const char* name) {
    host::trace((std::string("flow ") + name).c_str());
}

// A column of menu entries centred on the screen.
void centre_entries(ScreenDef* def) {
    for (int32_t i = 0; i < def->item_count; ++i) {
        Icon* icon = def->items[i].live;
        // Items with no live icon, or whose icon has no text, keep the position their table gives
        // them.
        if (icon == nullptr || icon->text == nullptr)
            continue;
        centre_icon_text(icon, 320);
        // The extent is worked out after the centring, on the icon's final position.
        calc_icon_extent(icon);
    }
}

// The second argument is the result the entry gives; it has to match a case in welcome_flow, or
// choosing the entry just shows the menu again.
Icon play_entry = menu_text("Play", RESULT_PLAY);
Icon hints_entry = menu_text("Hints and Tips", RESULT_HINTS);
Icon configuration_entry = menu_text("Configuration", RESULT_CONFIGURATION);
Icon quit_entry = menu_text("Quit", RESULT_YES);
ScreenItem welcome_items[] = {{1, &play_entry, 320, 170, nullptr},
                              {1, &hints_entry, 320, 220, nullptr},
                              {1, &configuration_entry, 320, 270, nullptr},
                              {1, &quit_entry, 320, 320, nullptr}};

Icon sound_entry = menu_text("Sound", RESULT_SOUND);
Icon joystick_entry = menu_text("Joystick", RESULT_JOYSTICK_SCREEN);
Icon keys_entry = menu_text("Keys", RESULT_KEY_SCREEN);
Icon match_entry = menu_text("Match Options", RESULT_MATCH_OPTIONS);
Icon display_entry = menu_text("Display Options", RESULT_DISPLAY_OPTIONS);
Icon replay_entry = menu_text("Replay Memory", RESULT_REPLAY_MEMORY);
Icon data_directory_entry = menu_text("Data Directory", RESULT_DATA_DIRECTORY);
Icon delete_files_entry = menu_text("Delete Files", RESULT_DELETE_FILES);
Icon ok_template = ok_button();
Icon back_template = back_button();
// Eight entries 38 pixels apart, from 110 to 376, with the two buttons along the foot.
ScreenItem configuration_items[] = {
    {1, &sound_entry, 320, 110, nullptr},          {1, &joystick_entry, 320, 148, nullptr},
    {1, &keys_entry, 320, 186, nullptr},           {1, &match_entry, 320, 224, nullptr},
    {1, &display_entry, 320, 262, nullptr},        {1, &replay_entry, 320, 300, nullptr},
    {1, &data_directory_entry, 320, 338, nullptr}, {1, &delete_files_entry, 320, 376, nullptr},
    {1, &back_template, 50, 450, nullptr},         {1, &ok_template, 110, 450, nullptr}};

// The screen definition keeps only a pointer to these names, so the array has to last as long as
// the screen.
const char* const WELCOME_BACKGROUND[] = {data_set::BACKGROUND_WELCOME,
                                          "front_en\\front_end_gfx\\menu_screens\\hw\\welcome.tga"};
const char* const CONFIGURATION_BACKGROUND[] = {
    data_set::BACKGROUND_CONFIGURATION, "front_en\\front_end_gfx\\menu_screens\\hw\\configuration.tga"};

// Runs a screen again until it is left by OK or back.
void run_until_left(ScreenDef* def) {
    // A quit ends the loop as well; without that test the screen would come straight back up.
    do {
        run_screen(def);
    } while (runner.screen_result != RESULT_OK && runner.screen_result != RESULT_BACK && quit_flag == 0);
}

} // namespace

// Keeps pointers to the items, the background names and the title without copying them, so they
// must outlive the definition. There must be at least one item, because the focus starts on the
// first.
ScreenDef menu_screen(const char* name, const char* const* background, ScreenItem* items, int16_t count,
                      const char* title) {
    ScreenDef def;
    def.name = name;
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = background;
    def.items = items;
    def.item_count = count;
    def.focus_item = &items[0];
    def.on_enter = centre_entries;
    def.title_text = title;
    def.title_x = 20;
    def.title_y = 20;
    return def;
}

// The count is written by hand here and has to follow welcome_items; the configuration screen
// takes its count from the array.
ScreenDef welcome_screen = menu_screen("welcome", WELCOME_BACKGROUND, welcome_items, 4, "WELCOME");
ScreenDef configuration_screen =
    menu_screen("configuration", CONFIGURATION_BACKGROUND, configuration_items,
                static_cast<int16_t>(std::size(configuration_items)), "CONFIGURATION");

// Runs on every pass through welcome_flow, so coming back to the title puts these two teams and
// the kept quarter length back in place of whatever was set up before.
void set_single_match_defaults() {
    teams::competition_state.round = 1;
    teams::game_type = 3;
    teams::match_settings.bench_size = 4;
    teams::match_settings.home_team = SINGLE_MATCH_HOME;
    teams::match_settings.away_team = SINGLE_MATCH_AWAY;
    teams::match_settings.quarter_length = configured_quarter_length();
    competition::apply_team_tactics(0);
    competition::apply_team_tactics(1);
}

void welcome_flow() {
    trace_flow("welcome_flow");
    set_single_match_defaults();
    // Cleared first, so that the test at the end can tell whether anything called from here named
    // the next flow.
    next_flow = nullptr;
    run_screen(&welcome_screen);
    switch (runner.screen_result) {
    case RESULT_BACK:
        next_flow = initial_flow;
        break;
    case RESULT_YES:
        show_demo_splash();
        quit_flag = 1;
        break;
    case RESULT_PLAY:
        game_type_flow();
        break;
    case RESULT_HINTS:
        hints_screen();
        break;
    case RESULT_CONFIGURATION:
        configuration_flow();
        break;
    default:
        break;
    }
    // With no successor named, as after the configuration menu is left, the welcome screen follows
    // itself. A quit leaves next_flow empty.
    if (next_flow == nullptr && quit_flag == 0)
        next_flow = welcome_flow;
}

void configuration_flow() {
    trace_flow("configuration_flow");
    while (quit_flag == 0) {
        run_screen(&configuration_screen);
        // Copied at once, because the settings screens use the same runner and leave their own
        // results in it.
        const uint8_t result = runner.screen_result;
        if (result == RESULT_OK || result == RESULT_BACK || quit_flag != 0)
            return;
        switch (result) {
        case RESULT_SOUND:
            run_sound_configuration();
            break;
        case RESULT_JOYSTICK_SCREEN: {
            const int32_t joysticks = platform::get_joystick_count();
            // A joystick may have been unplugged since it was chosen: with two present, a choice
            // of 3 becomes 1. With none present the choice is left as it was.
            if (joysticks > 0 && flow_state.chosen_joystick > joysticks - 1)
                flow_state.chosen_joystick = joysticks - 1;
            run_joystick_configuration();
            break;
        }
        case RESULT_KEY_SCREEN:
            run_key_configuration();
            break;
        case RESULT_MATCH_OPTIONS:
            run_screen(&match_options_screen);
            break;
        case RESULT_DISPLAY_OPTIONS:
            run_screen(&display_options_screen);
            break;
        case RESULT_REPLAY_MEMORY:
            // Only OK, back or a quit leaves this screen; the match and display options run once
            // and return on whatever result ends them.
            run_until_left(&replay_memory_screen);
            break;
        case RESULT_DATA_DIRECTORY:
            browse_mode5_flow();
            break;
        case RESULT_DELETE_FILES:
            delete_files_flow();
            break;
        default:
            break;
        }
    }
}

} // namespace orb::frontend
