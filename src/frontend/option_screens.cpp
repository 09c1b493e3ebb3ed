/*
 * Runs the display, match and replay memory screens and carries their choices into the settings
 * and the game. The screens share one state object: entering resets it, builds a control panel and
 * shows the present values, each frame updates the panel, and leaving frees it. Choices are stored
 * only on OK, through the button's own action for display and replay, and through the leave
 * callback for match options. Match choices also pass through choose_for_coming_match, which holds
 * them back while a match is running until running_match_over applies them.
 */
#include "frontend/option_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/language.h"
#include "base/lists.h"
#include "base/program.h"
#include "base/settings.h"
#include "frontend/control_styles.h"
#include "frontend/flow.h"
#include "frontend/formation.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/fonts.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/spans.h"
#include "platform/controllers.h"
#include "presentation/hud.h"
#include "presentation/replay.h"
#include "teams/match_settings.h"

namespace orb::frontend {

using base::create_list;

using base::get_language_string;

namespace {

namespace so = base::settings_offset;

// In these lists the position of a word is the value the screens work with, so reordering one
// changes what a stored setting means. The closing nullptr is needed by the searches that walk a
// list to its end.
constexpr const char* LOW_HIGH[] = {"Low", "High", nullptr};
constexpr const char* OFF_ON[] = {"Off", "On", nullptr};
// The stored name state counts from 1, so "All Names" is 1 and "Off" is 4.
constexpr const char* NAMES[] = {"All Names", "Human Controlled", "Player in Possession", "Off", nullptr};
constexpr const char* DETAIL[] = {"Low", "Normal", "High", nullptr};
// The screen shows rows 0 to 8; the last list is not a row of its own but stands in for row 5 on
// the hardware display.
constexpr const char* const* ROW_ITEMS[DISPLAY_ROWS] = {LOW_HIGH, OFF_ON, OFF_ON, NAMES,  NAMES,
                                                        OFF_ON,   OFF_ON, OFF_ON, OFF_ON, DETAIL};
// Titles without %s ignore the club name passed to them.
constexpr const char* ROW_FORMATS[DISPLAY_ROWS] = {
    "Pitch Detail Level", "%s Auto-Offload", "%s Auto-Offload",   "%s Names",          "%s Names",
    "Pitch Logos",        "Radar",           "%s Mark Indicator", "%s Mark Indicator", "Detail Level"};
// Home team for rows 1, 3 and 7; away for 2, 4 and 8.
constexpr int32_t ROW_TEAM[DISPLAY_ROWS] = {-1, 0, 1, 0, 1, -1, -1, 0, 1, -1};

// In the order of QUARTER_LENGTHS: a position found in one is used as an index into the other.
constexpr const char* QUARTERS[] = {"4 Minutes",  "6 Minutes",  "8 Minutes", "10 Minutes",
                                    "15 Minutes", "20 Minutes", "2 Minutes", nullptr};
constexpr const char* WEATHER[] = {"Dry", "Cloudy", "Wet", "Clear", "Random", nullptr};
// The position of "Random" in the list above.
constexpr uint8_t RANDOM_WEATHER = 4;
constexpr const char* SPEEDS[] = {"Normal", "Turbo", "Mega Turbo", nullptr};
constexpr int32_t MATCH_ROWS = 4;

// The same size twice, in bytes here and in kilobytes below: 1024 * 1024 = 0x100000.
constexpr size_t ONE_MEGABYTE = 0x100000;
constexpr int32_t REPLAY_MINIMUM_KB = 1024;

bool hardware() {
    return base::switches.hardware_mode != 0;
}

OptionScreenState& st() {
    return option_screens;
}

// Destroys the state and builds it again at the same address, so every member starts afresh. The
// panel pointer is lost with it, so the previous screen's leave callback must already have freed
// the panel.
void reset_state() {
    st().~OptionScreenState();
    new (&st()) OptionScreenState();
}

// The home team's word lies at the offset itself, the away team's one stride further on.
uint32_t team_word(uint32_t offset, int32_t team) {
    return offset + static_cast<uint32_t>(team) * so::TEAM_STRIDE;
}

Icon ok_template = ok_button();
Icon back_template = back_button();

// ---------------------------------------------------------------------------------------------------
// Display options.

int32_t row_of(void* owner) {
    // A select's callback is handed only the control's data, so the row is found by comparing
    // pointers. Rows without a select are passed over, and -1 means the data belongs to none of
    // them.
    for (int32_t row = 0; row < DISPLAY_ROWS; ++row)
        if (st().selects[row] != nullptr && st().selects[row]->data == owner)
            return row;
    return -1;
}

void display_options_enter(ScreenDef*) {
    reset_state();
    platform::clear_input();
    const int8_t teams[2] = {teams::match_settings.home_team, teams::match_settings.away_team};
    // A team's title keeps its option's words whole; a club name too long for the column is shortened.
    constexpr int32_t TITLE_WIDTH = 255;
    // Each title is formatted twice: first with an empty name to measure the option's own words,
    // then with the name cut to the room left. If the words take 100 pixels, the name gets 155.
    for (int32_t row = 0; row < DISPLAY_ROWS; ++row) {
        const char* name =
            ROW_TEAM[row] >= 0 ? get_language_string(static_cast<uint32_t>(teams[ROW_TEAM[row]])) : "";
        char words[96];
        std::snprintf(words, sizeof words, ROW_FORMATS[row], "");
        // The width call takes no font, so the font has to be selected before measuring.
        gfx2d::select_font(TEXT_FONT);
        const int32_t room = TITLE_WIDTH - gfx2d::get_string_width(words);
        const std::string fitted = fit_text(name != nullptr ? name : "", room, TEXT_FONT);
        std::snprintf(st().titles[row], sizeof st().titles[row], ROW_FORMATS[row], fitted.c_str());
    }
    create_list(&st().panel);
    // The home team's rows on the left, the away team's on the right, the whole match's along the foot.
    constexpr int32_t ROW_X[9] = {60, 60, 340, 60, 340, 240, 420, 60, 340};
    constexpr int32_t ROW_Y[9] = {310, 100, 100, 166, 166, 310, 310, 232, 232};
    // The hardware display has no pitch detail row. Its select stays null, and
    // store_display_options then leaves that setting alone.
    const int32_t first = hardware() ? 1 : 0;
    for (int32_t row = first; row <= 8; ++row) {
        const char* const* items = display_row_items(row);
        // The three rows along the foot are narrower so that they fit side by side: starting at
        // 60, 240 and 420, a width of 170 leaves 10 pixels between them.
        const int32_t width = ROW_Y[row] == 310 ? 170 : 250;
        A_CONTROL* select = add_select(st().panel, st().titles[row], items, count_string_list(items),
                                       ROW_X[row], ROW_Y[row], width, 0);
        set_control_user_data(select, &row, sizeof row);
        auto* data = control_data<A_SELECT_CONTROL>(select);
        data->callbacks.on_chosen = next_display_option;
        // The select is created on item 0 and then moved to the value in force.
        select_item(data, get_display_option(row));
        st().selects[row] = select;
    }
    draw_control_list(st().panel);
}

// Serves the match options screen as well, as both keep their controls in the same panel.
void display_options_frame(ScreenDef*) {
    update_control_list(st().panel);
}

// The selects belong to the panel, so their pointers are cleared once it is freed. Anything that
// reads the choices has to run before this.
void options_leave(ScreenDef*) {
    free_control_list(&st().panel);
    std::fill(std::begin(st().selects), std::end(st().selects), nullptr);
    runner.escape_handler = nullptr;
    st().last_result = runner.screen_result;
}

// ---------------------------------------------------------------------------------------------------
// Match options.

void match_options_enter(ScreenDef*) {
    reset_state();
    platform::clear_input();
    create_list(&st().panel);
    // The screen shows the choices kept for the matches to come, not those of a match being played.
    const base::SettingsBlock& live = base::live_settings;
    // The search always finds an entry, because configured_quarter_length returns only lengths
    // from this table.
    const int32_t quarter =
        static_cast<int32_t>(std::find(std::begin(QUARTER_LENGTHS), std::end(QUARTER_LENGTHS),
                                       static_cast<int32_t>(configured_quarter_length())) -
                             std::begin(QUARTER_LENGTHS));
    const uint32_t speed = live.word(so::TURBO_MODE);
    // The list's size includes its closing nullptr, so speeds 0 to 2 pass and anything higher is
    // shown as "Normal".
    const int32_t selected[MATCH_ROWS] = {quarter, configured_weather(),
                                          live.word(so::PUSH_IN_BACK) != 0 ? 1 : 0,
                                          speed < std::size(SPEEDS) - 1 ? static_cast<int32_t>(speed) : 0};
    const char* labels[MATCH_ROWS] = {"Quarter Length", "Weather", "Push in the Back", "Game Speed"};
    const char* const* items[MATCH_ROWS] = {QUARTERS, WEATHER, OFF_ON, SPEEDS};
    for (int32_t row = 0; row < MATCH_ROWS; ++row)
        st().selects[row] = add_select(st().panel, labels[row], items[row], count_string_list(items[row]),
                                       200, 110 + 76 * row, 250, selected[row]);
    draw_control_list(st().panel);
}

void match_options_leave(ScreenDef* def) {
    // Storing comes first, since it reads the selects that options_leave clears. Any result other
    // than OK drops the choices.
    if (runner.screen_result == RESULT_OK)
        store_match_options();
    options_leave(def);
}

// ---------------------------------------------------------------------------------------------------
// Replay memory.

void replay_memory_enter(ScreenDef*) {
    reset_state();
    // The screen works on a copy of the settings; the live block changes only when
    // store_replay_memory copies it back.
    base::edit_settings = base::live_settings;
    create_list(&st().panel);
    const size_t free_bytes = base::largest_free_block(ONE_MEGABYTE, 1024);
    OptionScreenState& s = st();
    s.replay_maximum = static_cast<int32_t>(std::min<size_t>(free_bytes / 1024, REPLAY_MAXIMUM_KB));
    // With less than a megabyte free the lower end drops to 0, which keeps the range the right way
    // round: 700 KB free gives 0 to 700. A minimum above the maximum would make the clamp below
    // undefined.
    s.replay_minimum = s.replay_maximum < REPLAY_MINIMUM_KB ? 0 : REPLAY_MINIMUM_KB;
    // A stored size the slider cannot show is shown at its nearest end; it is kept unless OK stores
    // what the slider then shows.
    const uint32_t stored = base::edit_settings.word(so::REPLAY_BUFFER_SIZE);
    s.replay_kb =
        static_cast<int32_t>(std::clamp<int64_t>(stored / 1024, s.replay_minimum, s.replay_maximum));
    // The slider is given the address of replay_kb, the same number that the frame callback prints
    // and OK stores.
    create_value_slider(s.panel, &s.replay_kb, s.replay_minimum, s.replay_maximum, 220, 284, nullptr);
    draw_control_list(s.panel);
    update_control_list(s.panel);
    const char* captions[2] = {"Memory kept for replays", "More memory keeps a longer replay"};
    for (int32_t i = 0; i < 2; ++i) {
        s.captions[i] = text_style(i == 0 ? TEXT_FONT : SMALL_FONT);
        s.captions[i].text = captions[i];
        place_icon(&s.captions[i], 0, 180 + 34 * i, 0);
        centre_icon_text_on_screen(&s.captions[i]);
        calc_icon_extent(&s.captions[i]);
    }
}

void replay_memory_frame(ScreenDef*) {
    OptionScreenState& s = st();
    std::snprintf(s.replay_text, sizeof s.replay_text, "%ld k", static_cast<long>(s.replay_kb));
    // The icon is taken out of the icon list before it is overwritten, then set up again with the
    // new text. On the first frame it is not in the list yet.
    if (find_icon_slot(&s.replay_value) >= 0)
        remove_icon(&s.replay_value);
    s.replay_value = text_style(TEXT_FONT);
    // The icon points at the text buffer in the shared state, so the buffer has to stay in place
    // while the icon is shown.
    s.replay_value.text = s.replay_text;
    place_icon(&s.replay_value, 0, 330, 0);
    centre_icon_text_on_screen(&s.replay_value);
    calc_icon_extent(&s.replay_value);
    update_control_list(s.panel);
    platform::read_keyboard_controller();
}

void replay_memory_leave(ScreenDef*) {
    OptionScreenState& s = st();
    // These icons live in the shared state, which the next screen resets, so they must be out of
    // the icon list by then. The value icon may be missing if no frame has run.
    for (Icon* icon : {&s.replay_value, &s.captions[0], &s.captions[1]})
        if (find_icon_slot(icon) >= 0)
            remove_icon(icon);
    free_control_list(&s.panel);
    runner.escape_handler = nullptr;
}

void escape_back(ScreenDef*) {
    runner.screen_result = RESULT_BACK;
}

// This OK button stores the choices through its action, which has to run before options_leave
// clears the selects. The match options use the plain button, because their leave callback does
// the storing.
Icon display_ok = [] {
    Icon icon = ok_button();
    icon.states[ICON_SELECTED].on_action = store_display_options;
    return icon;
}();
Icon replay_ok = [] {
    Icon icon = ok_button();
    icon.states[ICON_SELECTED].on_action = store_replay_memory;
    return icon;
}();

const char* const OPTIONS_BACKGROUND[] = {data_set::BACKGROUND_OPTIONS,
                                          "front_en\\front_end_gfx\\menu_screens\\hw\\options.tga"};
const char* const REPLAY_BACKGROUND[] = {data_set::BACKGROUND_REPLAY_MEMORY,
                                         "front_en\\front_end_gfx\\menu_screens\\hw\\replay memory.tga"};
ScreenItem match_items[] = {{1, &ok_template, 110, 450, nullptr}, {1, &back_template, 50, 450, nullptr}};
ScreenItem display_items[] = {{1, &display_ok, 110, 450, nullptr}, {1, &back_template, 50, 450, nullptr}};
ScreenItem replay_items[] = {{1, &replay_ok, 110, 450, nullptr}, {1, &back_template, 50, 450, nullptr}};

// Expects exactly two items, with OK first so that it takes the focus. The names and items are
// kept as pointers and must outlive the definition.
ScreenDef option_screen(const char* name, const char* const* background, ScreenItem* items,
                        ScreenCallback enter, ScreenCallback frame, ScreenCallback leave, const char* title) {
    ScreenDef def;
    def.name = name;
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = background;
    def.items = items;
    def.item_count = 2;
    def.focus_item = &items[0];
    def.on_enter = enter;
    def.on_frame = frame;
    def.on_leave = leave;
    def.title_text = title;
    def.title_x = 20;
    def.title_y = 20;
    return def;
}

// The handler turns escape into the back result, which is one of the results that end the caller's
// loop around this screen. The leave callback takes the handler away again.
void replay_enter_with_escape(ScreenDef* def) {
    runner.escape_handler = escape_back;
    replay_memory_enter(def);
}

} // namespace

// One object serves all three screens, so only one of them can be up at a time.
OptionScreenState option_screens;

ScreenDef match_options_screen =
    option_screen("match options", OPTIONS_BACKGROUND, match_items, match_options_enter,
                  display_options_frame, match_options_leave, "MATCH OPTIONS");
ScreenDef display_options_screen =
    option_screen("display options", OPTIONS_BACKGROUND, display_items, display_options_enter,
                  display_options_frame, options_leave, "DISPLAY OPTIONS");
ScreenDef replay_memory_screen =
    option_screen("replay memory", REPLAY_BACKGROUND, replay_items, replay_enter_with_escape,
                  replay_memory_frame, replay_memory_leave, "REPLAY MEMORY");

// Filling a select, stepping through it and storing it all take their list from here, so that the
// words and their positions agree. Rows out of range are clamped to the nearest list.
const char* const* display_row_items(int32_t row) {
    if (row == 5 && hardware())
        return ROW_ITEMS[9];
    return ROW_ITEMS[std::clamp(row, 0, DISPLAY_ROWS - 1)];
}

// Gives the position in the row's list that matches the value in force. Paired rows give the team
// by subtraction: row 4 is 4 - 3 = 1, the away team.
int32_t get_display_option(int32_t row) {
    const match::TeamOptions* teams = match::team_options;
    switch (row) {
    case 0:
        return matchdisplay::pitch_render_quality;
    case 1:
    case 2:
        return teams[row - 1].auto_offload;
    case 3:
    case 4:
        // States count from 1 and list positions from 0; storing adds the 1 back.
        return static_cast<int32_t>(teams[row - 3].displayed_player_name_state) - 1;
    case 5:
        // On the hardware display: the detail level its match scene reads (shadows, floodlit lighting).
        return hardware() ? static_cast<int32_t>(base::live_settings.word(so::MATCH_OPTION_1440))
                          : matchdisplay::do_pitch_logos;
    case 6:
        return static_cast<int32_t>(presentation::is_alpha_radar_visible);
    case 7:
    case 8:
        return teams[row - 7].can_intercept_circle;
    default:
        return 0;
    }
}

// A null list, a null text or a word not in the list all give 0, the first option.
int32_t option_index(const char* const* items, const char* text) {
    for (int32_t i = 0; items != nullptr && items[i] != nullptr; ++i)
        if (text != nullptr && std::strcmp(items[i], text) == 0)
            return i;
    return 0;
}

// Steps to the option after the one shown, whichever item was clicked, and wraps at the end: with
// four name options, position 3 goes back to 0. Only the select changes here; the setting waits
// for OK.
void next_display_option(void* owner, Icon*, int32_t) {
    const int32_t row = row_of(owner);
    if (row < 0)
        return;
    A_CONTROL* select = st().selects[row];
    const char* const* items = display_row_items(row);
    const int32_t count = count_string_list(items);
    const char* shown = selected_text(select);
    int32_t index = 0;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(items[i], shown) == 0)
            index = i + 1 < count ? i + 1 : 0;
    select_item(control_data<A_SELECT_CONTROL>(select), index);
}

// Writes each choice twice, to the settings block that is kept and to the variable the game reads,
// so the two stay in step.
void store_display_options(int32_t, Icon*, ScreenDef*) {
    base::SettingsBlock& live = base::live_settings;
    match::TeamOptions* teams = match::team_options;
    for (int32_t row = 0; row <= 8; ++row) {
        A_CONTROL* select = st().selects[row];
        if (select == nullptr)
            continue;
        const int32_t index = option_index(display_row_items(row), selected_text(select));
        const auto byte = static_cast<uint8_t>(index);
        switch (row) {
        case 0:
            live.word(so::PITCH_RENDER_QUALITY) = byte;
            matchdisplay::pitch_render_quality = byte;
            break;
        case 1:
        case 2:
            teams[row - 1].auto_offload = byte;
            live.word(team_word(so::TEAM_AUTO_OFFLOAD, row - 1)) = byte;
            break;
        case 3:
        case 4:
            teams[row - 3].displayed_player_name_state = static_cast<uint32_t>(index + 1);
            live.word(team_word(so::TEAM_NAME_STATE, row - 3)) = static_cast<uint32_t>(index + 1);
            break;
        case 5:
            // On the hardware display this row holds the detail level, so the pitch logos setting
            // is left untouched.
            if (hardware()) {
                live.word(so::MATCH_OPTION_1440) = byte;
            } else {
                live.word(so::PITCH_LOGOS) = byte;
                matchdisplay::do_pitch_logos = byte;
            }
            break;
        case 6:
            live.word(so::ALPHA_RADAR_VISIBLE) = byte;
            presentation::is_alpha_radar_visible = byte;
            break;
        // Only rows 7 and 8 come here, giving teams 0 and 1.
        default:
            teams[row - 7].can_intercept_circle = byte;
            live.word(team_word(so::TEAM_INTERCEPT_CIRCLE, row - 7)) = byte;
            break;
        }
    }
    // Auto-bounce has no row on this screen; the teams' present values are copied into the
    // settings along with the rest.
    for (int32_t team = 0; team < 2; ++team)
        live.word(team_word(so::TEAM_AUTO_BOUNCE, team)) = teams[team].auto_bounce;
}

// A kept value that is not in the table gives the first length, so callers can count on getting a
// listed one.
uint32_t configured_quarter_length() {
    const auto kept = static_cast<int32_t>(base::live_settings.word(so::QUARTER_LENGTH));
    return std::find(std::begin(QUARTER_LENGTHS), std::end(QUARTER_LENGTHS), kept) !=
                   std::end(QUARTER_LENGTHS)
               ? static_cast<uint32_t>(kept)
               : static_cast<uint32_t>(QUARTER_LENGTHS[0]);
}

uint8_t configured_weather() {
    const uint32_t kept = base::live_settings.word(so::WEATHER_SELECTION);
    // Without the closing nullptr the list has five entries, so 0 to 4 pass and 5 or more becomes
    // "Random".
    return static_cast<uint8_t>(kept < std::size(WEATHER) - 1 ? kept : RANDOM_WEATHER);
}

void store_match_options() {
    // A row without a select keeps 0, the first option of its list.
    int32_t index[MATCH_ROWS] = {};
    const char* const* items[MATCH_ROWS] = {QUARTERS, WEATHER, OFF_ON, SPEEDS};
    for (int32_t row = 0; row < MATCH_ROWS; ++row)
        if (st().selects[row] != nullptr)
            index[row] = option_index(items[row], selected_text(st().selects[row]));
    // The length chosen is the one kept: the select must not silently do nothing.
    const auto quarter_minutes = static_cast<uint32_t>(QUARTER_LENGTHS[index[0]]);
    MatchChoices choices;
    choices.quarter_length = quarter_minutes;
    choices.weather = static_cast<uint8_t>(index[1]);
    choices.push_in_back = static_cast<uint8_t>(index[2]);
    choices.turbo_mode = static_cast<uint32_t>(index[3]);
    choose_for_coming_match(choices);
    // The settings are written at once, even during a match whose own choices are held back, so
    // the screen shows the new values when it is next entered.
    base::SettingsBlock& live = base::live_settings;
    live.word(so::QUARTER_LENGTH) = quarter_minutes;
    live.word(so::WEATHER_SELECTION) = static_cast<uint32_t>(index[1]);
    live.word(so::PUSH_IN_BACK) = static_cast<uint32_t>(index[2]);
    live.word(so::TURBO_MODE) = static_cast<uint32_t>(index[3]);
}

namespace {

// What was chosen during the running match, for the next one.
MatchChoices waiting_choices;

// Merges choice by choice: a field that is set replaces the one waiting, and an unset field leaves
// it alone. If the weather is chosen first and the fight level later, both wait; if the weather is
// chosen twice, the later one stands.
void take_up(MatchChoices& into, const MatchChoices& from) {
    const auto take = [](auto& field, const auto& value) {
        if (value.has_value())
            field = value;
    };
    take(into.quarter_length, from.quarter_length);
    take(into.weather, from.weather);
    take(into.turbo_mode, from.turbo_mode);
    take(into.push_in_back, from.push_in_back);
    take(into.fight_level, from.fight_level);
    take(into.drawn_matches_go_on, from.drawn_matches_go_on);
    take(into.automatic_toss, from.automatic_toss);
}

// Each test asks whether a choice was made, not whether it is non-zero, so weather 0 ("Dry") is
// applied. Quarter length, weather and turbo mode go to both the match settings and the match
// options, which must agree.
void apply_choices(const MatchChoices& choices) {
    teams::MatchSettings& m = teams::match_settings;
    match::MatchOptions& options = match::match_state.options;
    if (choices.quarter_length)
        m.quarter_length = options.quarter_length = *choices.quarter_length;
    if (choices.weather)
        m.weather = options.weather_selection = *choices.weather;
    if (choices.turbo_mode)
        m.turbo_mode = options.turbo_mode = *choices.turbo_mode;
    if (choices.push_in_back)
        options.push_in_back_infringements = *choices.push_in_back;
    if (choices.fight_level)
        m.fight_level = *choices.fight_level;
    if (choices.drawn_matches_go_on)
        m.drawn_matches_go_on = *choices.drawn_matches_go_on;
    if (choices.automatic_toss)
        m.automatic_toss = *choices.automatic_toss;
}

} // namespace

void choose_for_coming_match(const MatchChoices& choices) {
    if (formation_screen_state.match_running)
        take_up(waiting_choices, choices);
    else
        apply_choices(choices);
}

// The flag goes down first, so later choices apply directly. The waiting choices are emptied once
// applied, or they would be applied again after the next match and override newer ones.
void running_match_over() {
    formation_screen_state.match_running = false;
    apply_choices(waiting_choices);
    waiting_choices = MatchChoices{};
}

void store_replay_memory(int32_t, Icon*, ScreenDef*) {
    // The slider counts kilobytes and the setting bytes: 4096 becomes 4194304.
    base::edit_settings.word(so::REPLAY_BUFFER_SIZE) = static_cast<uint32_t>(st().replay_kb) * 1024;
    base::live_settings = base::edit_settings;
    // A reference, so that raising the size below changes the live settings themselves and the
    // kept value equals the size the buffer is given. A slider at 700 KB ends up as 1048576 bytes.
    uint32_t& size = base::live_settings.word(so::REPLAY_BUFFER_SIZE);
    if (size < ONE_MEGABYTE)
        size = ONE_MEGABYTE;
    presentation::resize_replay_buffer(size);
}

} // namespace orb::frontend
