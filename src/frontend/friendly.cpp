/*
 * Runs the menus that lead up to a match: game type, match settings, the two clubs with their
 * rating bars, the training squad editor, the human/CPU club list and the main menu. A screen's
 * enter hook builds its controls and icons, its frame hook moves them and its leave hook takes
 * them down. Flow functions call run_screen, read runner.screen_result, and name what runs next
 * through next_flow; a null next_flow means nothing has been decided yet. Match settings go from
 * the live settings into match_setting_choices on entry and back out on OK. The two clubs and
 * their bar values live in friendly_state, whose side 0 the club list borrows.
 */
#include "frontend/friendly.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "base/data_set.h"
#include "base/language.h"
#include "base/lists.h"
#include "base/program.h"
#include "base/settings.h"
#include "competition/competition.h"
#include "competition/lineup.h"
#include "competition/squad_sliders.h"
#include "competition/team_selection.h"
#include "frontend/competition_screens.h"
#include "frontend/control_styles.h"
#include "frontend/controls.h"
#include "frontend/error_popup.h"
#include "frontend/file_browser.h"
#include "frontend/flow.h"
#include "frontend/formation.h"
#include "frontend/menus.h"
#include "frontend/option_screens.h"
#include "frontend/power_bars.h"
#include "frontend/screens.h"
#include "frontend/settings_screens.h"
#include "frontend/text_format.h"
#include "host/process.h"
#include "match/records.h"
#include "platform/controllers.h"
#include "platform/window.h"
#include "teams/team_database.h"

namespace orb::frontend {

using base::A_LLIST;
using base::create_list;

using base::quit_flag;

using base::get_language_string;

MatchSettingChoices match_setting_choices;
// For a bar, targets holds the value it is heading for and shown the value it draws. Changing the
// club writes targets, and the frame hooks then bring shown after it a step at a time.
FriendlyState friendly_state;

namespace {

namespace so = base::settings_offset;
namespace cf = data_set::common_frames;

// The arrows wrap within 0 to 15: previous_club turns 0 into 15 and next_club turns 15 into 0.
constexpr int8_t CLUBS = 16;

void trace_flow(const char* name) {
    host::trace((std::string("flow ") + name).c_str());
}

// ---------------------------------------------------------------------------------------------------
// Game type.

Icon training_entry = menu_text("Training", RESULT_TRAINING);
Icon exhibition_entry = menu_text("Exhibition", RESULT_EXHIBITION);
Icon load_game_entry = menu_text("Load Game", RESULT_LOAD_GAME);
Icon view_replay_entry = menu_text("View Replay", RESULT_VIEW_REPLAY);
Icon competition_entry = menu_text("Competition", RESULT_COMPETITION);
Icon game_type_back = back_button();
ScreenItem game_type_items[] = {
    {1, &competition_entry, 320, 130, nullptr}, {1, &exhibition_entry, 320, 190, nullptr},
    {1, &training_entry, 320, 250, nullptr},    {1, &load_game_entry, 320, 310, nullptr},
    {1, &view_replay_entry, 320, 370, nullptr}, {1, &game_type_back, 50, 450, nullptr}};
const char* const GAME_TYPE_BACKGROUND[] = {data_set::BACKGROUND_GAME_TYPE,
                                            "front_en\\front_end_gfx\\menu_screens\\hw\\game_type.tga"};

// ---------------------------------------------------------------------------------------------------
// Match settings.

constexpr const char* QUARTER_TEXTS[] = {"4 Minutes",  "6 Minutes",  "8 Minutes", "10 Minutes",
                                         "15 Minutes", "20 Minutes", "2 Minutes", nullptr};
// The position in this list is the number stored as the match's weather, so the order is fixed:
// Clear is 3, which setup_match_settings starts from, and Random is 4, which game_type_flow writes
// before the screen opens.
constexpr const char* WEATHER_TEXTS[] = {"Dry", "Cloudy", "Wet", "Clear", "Random", nullptr};
constexpr const char* SPEED_TEXTS[] = {"Normal", "Turbo", "Mega Turbo", nullptr};
constexpr const char* TIME_TEXTS[] = {"Night", "Afternoon", "Evening", "Random", nullptr};
// The entries run parallel to REPLAY_SIZES_KB, since the selected index is used directly in that
// table. Reordering the words by size here alone would store the wrong size.
constexpr const char* REPLAY_TEXTS[] = {"Large", "Massive", "Miniscule", "Small", "Medium", nullptr};
constexpr const char* OFF_ON_TEXTS[] = {"Off", "On", nullptr};
// Team counts: the select shows entries 1.. of these, so "Empty" is never offered.
constexpr const char* MEN_TEXTS[] = {"One", "Two", "Three", nullptr};
constexpr const char* PEEL_TEXTS[] = {"One", "Two", "Three", "Four", nullptr};
// On the moon pitch these one-entry lists stand in for weather, location and time. Their selects
// can then give index 0 alone, which is why store_match_settings does not read those three rows
// there.
constexpr const char* MOON_TEXTS[3][2] = {
    {"What weather?", nullptr}, {"On the Moon", nullptr}, {"Earthrise", nullptr}};
// The order is a contract with setup_match_settings and store_match_settings, which pick the
// switches by number: 0 and 1 have words in the live settings, while 2, 3 and 4 go into the coming
// match's rules.
constexpr const char* SWITCH_LABELS[MATCH_SETTING_SWITCHES] = {"Push In Back", "One Touch Play", "Fights",
                                                               "Draws Go On", "Automatic Toss"};

// Holds the ground names, then "Random" at index GROUND_COUNT, then the null that ends the list,
// hence the 2 extra places. The first entry to the settings screen fills it.
const char* location_texts[data_set::GROUND_COUNT + 2] = {};

// The numbers index both the selects and the rows table of match_settings_enter. With five
// switches ROW_SWITCH is 6, ROW_MEN 11, ROW_PEEL 13 and SETTING_ROWS 15; the men and peel rows
// take two places, one for each team.
enum SettingRow : int32_t {
    ROW_QUARTER,
    ROW_WEATHER,
    ROW_SPEED,
    ROW_LOCATION,
    ROW_TIME,
    ROW_REPLAY,
    ROW_SWITCH,
    ROW_MEN = ROW_SWITCH + MATCH_SETTING_SWITCHES,
    ROW_PEEL = ROW_MEN + 2,
    SETTING_ROWS = ROW_PEEL + 2
};

// The panel list owns the controls, and selects merely points into it by SettingRow. The pointers
// have to be cleared whenever the list is freed.
struct SettingsScreenState {
    A_LLIST* panel = nullptr;
    A_CONTROL* selects[SETTING_ROWS] = {};
};
SettingsScreenState settings_screen;

bool moon_pitch() {
    return base::live_settings.word(so::MOON_PITCH_AVAILABLE) != 0;
}

// Team 0's word is at the offset itself and team 1's is TEAM_STRIDE further on.
uint32_t team_word(uint32_t offset, int32_t team) {
    return offset + static_cast<uint32_t>(team) * so::TEAM_STRIDE;
}

// The screen's replay size nearest the size stored.
int32_t replay_size_shown(uint32_t stored_bytes) {
    // The signed 64-bit type lets the differences below go negative before std::abs. The
    // comparison is strict, so a size halfway between two entries keeps the one that comes first
    // in the table.
    const int64_t kb = stored_bytes / 1024;
    int32_t nearest = 0;
    for (int32_t i = 1; i < static_cast<int32_t>(std::size(REPLAY_SIZES_KB)); ++i)
        if (std::abs(REPLAY_SIZES_KB[i] - kb) < std::abs(REPLAY_SIZES_KB[nearest] - kb))
            nearest = i;
    return nearest;
}

// A row without a select reads as 0, its first entry. The answers must therefore be fetched while
// the panel still exists, before match_settings_leave frees it.
int32_t selected_index(int32_t row) {
    A_CONTROL* select = settings_screen.selects[row];
    return select != nullptr ? control_data<A_SELECT_CONTROL>(select)->fields.selected : 0;
}

// First and last row left visible in a paused match, both included: 5 is the replay size and 6 to
// 10 are the five switches.
constexpr int32_t IN_MATCH_ROWS[2] = {5, 10};

void match_settings_enter(ScreenDef*) {
    // This must come first, as the rows below take their starting selections from the choices it
    // fills in.
    setup_match_settings();
    if (location_texts[0] == nullptr) {
        for (int32_t g = 0; g < data_set::GROUND_COUNT; ++g)
            location_texts[g] = data_set::grounds[static_cast<size_t>(g)];
        location_texts[data_set::GROUND_COUNT] = "Random";
    }
    SettingsScreenState& s = settings_screen;
    create_list(&s.panel);
    MatchSettingChoices& c = match_setting_choices;
    const bool moon = moon_pitch();
    struct Row {
        const char* label;
        const char* const* texts;
        int32_t selected;
    };
    // The rows must stand in SettingRow order, because their index is also the index in selects.
    // Men and peel counts start at 1 while the lists start at 0, so 1 is taken off here and added
    // again in store_match_settings.
    const Row rows[SETTING_ROWS] = {
        {"Quarter Length", QUARTER_TEXTS, c.quarter},
        {"Weather", moon ? MOON_TEXTS[0] : WEATHER_TEXTS, moon ? 0 : c.weather},
        {"Game Speed", SPEED_TEXTS, c.speed},
        {"Location", moon ? MOON_TEXTS[1] : location_texts, moon ? 0 : c.location},
        {"Match Time", moon ? MOON_TEXTS[2] : TIME_TEXTS, moon ? 0 : c.match_time},
        {"Replay Size", REPLAY_TEXTS, c.replay},
        {SWITCH_LABELS[0], OFF_ON_TEXTS, c.switches[0]},
        {SWITCH_LABELS[1], OFF_ON_TEXTS, c.switches[1]},
        {SWITCH_LABELS[2], OFF_ON_TEXTS, c.switches[2]},
        {SWITCH_LABELS[3], OFF_ON_TEXTS, c.switches[3]},
        {SWITCH_LABELS[4], OFF_ON_TEXTS, c.switches[4]},
        {"Team 1 Men", MEN_TEXTS, c.men_controlled[0] - 1},
        {"Team 2 Men", MEN_TEXTS, c.men_controlled[1] - 1},
        {"Team 1 Peel", PEEL_TEXTS, c.players_to_peel[0] - 1},
        {"Team 2 Peel", PEEL_TEXTS, c.players_to_peel[1] - 1}};
    // Three columns inside the panel: the match's conditions (wide enough for the longest ground between
    // its arrows), the rules, the team counts.
    constexpr int32_t MATCH_SETTING_X[3] = {50, 272, 446};
    constexpr int32_t MATCH_SETTING_WIDTH[3] = {210, 160, 150};
    for (int32_t row = 0; row < SETTING_ROWS; ++row) {
        const int32_t column = row / 5;
        const int32_t line = row % 5;
        s.selects[row] = add_select(s.panel, rows[row].label, rows[row].texts,
                                    count_string_list(rows[row].texts), MATCH_SETTING_X[column],
                                    80 + 70 * line, MATCH_SETTING_WIDTH[column], rows[row].selected);
    }
    draw_control_list(s.panel);
    // From a paused match only the replay size and the switches may change; the rest keep their values.
    if (formation_screen_state.match_running)
        for (int32_t row = 0; row < SETTING_ROWS; ++row)
            if (row < IN_MATCH_ROWS[0] || row > IN_MATCH_ROWS[1])
                hide_control(s.selects[row]);
}

void match_settings_frame(ScreenDef*) {
    update_control_list(settings_screen.panel);
}

// The selects are read before the list that owns them is freed. A result other than OK stores
// nothing, so the live settings and the coming match stay as they were.
void match_settings_leave(ScreenDef*) {
    if (runner.screen_result == RESULT_OK)
        store_match_settings();
    free_control_list(&settings_screen.panel);
    std::fill(std::begin(settings_screen.selects), std::end(settings_screen.selects), nullptr);
}

Icon settings_ok = ok_button();
Icon settings_back = back_button();
ScreenItem match_settings_items[] = {{1, &settings_back, 50, 450, nullptr},
                                     {1, &settings_ok, 110, 450, nullptr}};
const char* const MATCH_SETTINGS_BACKGROUND[] = {
    data_set::BACKGROUND_MATCH_SETTINGS, "front_en\\front_end_gfx\\menu_screens\\hw\\match settings.tga"};

ScreenDef make_match_settings_screen() {
    ScreenDef def =
        menu_screen("match settings", MATCH_SETTINGS_BACKGROUND, match_settings_items, 2, "MATCH SETTINGS");
    def.focus_item = &match_settings_items[1];
    def.on_enter = match_settings_enter;
    def.on_frame = match_settings_frame;
    def.on_leave = match_settings_leave;
    return def;
}

// ---------------------------------------------------------------------------------------------------
// Friendly team selection.

constexpr const char* BAR_LABELS[RATING_BARS] = {"Speed",    "Kicking", "Marking", "Stamina",
                                                 "Handball", "Height",  "Overall"};
// The attributes the six means are taken of, and the range each bar spans.
constexpr int RATING_ATTRIBUTES[6] = {0, 4, 2, 3, 5, 10};
// The bars follow the order of BAR_LABELS, and overall_value relies on the same order and spans:
// speed counts from 22 over a span of 18, and stamina from 230 over a span of 25.
constexpr int32_t BAR_MINIMUM[RATING_BARS] = {22, 0, 0, 230, 0, 400, 60};
constexpr int32_t BAR_MAXIMUM[RATING_BARS] = {40, 255, 255, 255, 255, 560, 280};
constexpr int32_t BAR_STYLE = 1;
constexpr int32_t SIDE_X[2] = {20, 316}; // each panel's left edge less 12: its centre is x + 150
// "Home" and "Away" stand above their panels, clear of the edge at y 80.
constexpr int32_t HEADING_Y = 58;

// Icons are placed and looked up by their address, so they live here for as long as the screen is
// open. An icon already on the screen is taken off before its contents are replaced.
struct FriendlyScreen {
    A_LLIST* panel = nullptr;
    Icon edit_squad[2];
    Icon badges[2];
    Icon portraits[2];
    Icon names[2];
    Icon labels[2][RATING_BARS];
    Icon arrows[2][2];
    Icon headings[2];
};
FriendlyScreen friendly_screen_state;

// A club's number is also the number of its name in the language strings. A missing string becomes
// an empty text, so callers need no null test.
const char* club_name(int8_t club) {
    const char* name = get_language_string(static_cast<uint32_t>(club));
    return name != nullptr ? name : "";
}

// Can be called again for an icon already on show: the old one is removed before it is
// overwritten. The extent is worked out last, once centring has settled where the text stands.
void place_text(Icon* icon, const char* text, int32_t font, int32_t x, int32_t y, bool centred) {
    if (find_icon_slot(icon) >= 0)
        remove_icon(icon);
    *icon = text_style(font);
    icon->text = text;
    place_icon(icon, x, y, 0);
    if (centred)
        centre_icon_text(icon, x);
    calc_icon_extent(icon);
}

// Rebuilds everything on one side that depends on the club. Only the targets of the bars are
// changed, not the values shown, so after a click on an arrow the bars travel from the old club's
// ratings to the new club's.
void show_club(int32_t side) {
    FriendlyScreen& s = friendly_screen_state;
    const int8_t club = friendly_state.clubs[side];
    Icon& badge = s.badges[side];
    if (find_icon_slot(&badge) >= 0)
        remove_icon(&badge);
    badge = sprite_button(cf::BADGE_FIRST + club, cf::BADGE_FIRST + club, 0);
    badge.flags = 0;
    place_icon(&badge, SIDE_X[side] + 58, 104, 0);
    calc_icon_extent(&badge);
    // The portrait has to be loaded before the icon is made, since the icon takes its frames from
    // the table this call fills.
    load_club_portrait(side, club);
    Icon& portrait = s.portraits[side];
    if (find_icon_slot(&portrait) >= 0)
        remove_icon(&portrait);
    portrait = Icon();
    for (IconState& state : portrait.states)
        state.frames = front_end_graphics.portraits[side];
    place_icon(&portrait, SIDE_X[side] + 118, 90, 0);
    calc_icon_extent(&portrait);
    place_text(&s.names[side], club_name(club), TEXT_FONT, SIDE_X[side] + 150, 186, true);
    club_rating_targets(club, friendly_state.targets[side]);
}

// A side's seven labelled bars, starting empty.
void add_rating_panel(A_LLIST* panel, Icon labels[RATING_BARS], int32_t side) {
    for (int32_t bar = 0; bar < RATING_BARS; ++bar) {
        // The seven bars stand 28 pixels apart, from y 236 down to 236 + 28 * 6 = 404.
        const int32_t y = 236 + 28 * bar;
        place_text(&labels[bar], BAR_LABELS[bar], SMALL_FONT, SIDE_X[side] + 20, y, false);
        friendly_state.shown[side][bar] = BAR_MINIMUM[bar];
        A_CONTROL* tmpl = nullptr;
        create_control(CONTROL_BAR, &tmpl);
        auto* data = control_data<A_SLIDER_CONTROL>(tmpl);
        data->fields.flags = SLIDER_BAR_MODE | 1;
        data->fields.x = SIDE_X[side] + 105;
        data->fields.y = y;
        data->fields.width = 165;
        data->fields.height = 14;
        data->fields.minimum = BAR_MINIMUM[bar];
        data->fields.maximum = BAR_MAXIMUM[bar];
        // The bar reads its value through this pointer, so the stepping done in the frame hooks
        // moves it without touching the control. friendly_state must outlive the panel.
        data->fields.value = &friendly_state.shown[side][bar];
        data->fields.bar_style = BAR_STYLE;
        data->callbacks.bar_draw = draw_power_bar;
        add_control(panel, 0, CONTROL_BAR, tmpl, nullptr);
        free_control(&tmpl);
    }
}

// The callback signature has no room for a side or a direction, so both are template arguments.
// The sliders are captured again for the new club, so that edits made to the club shown before do
// not pass to it.
template <int Side, int Step> void change_club(int32_t, Icon*, ScreenDef*) {
    int8_t& club = friendly_state.clubs[Side];
    club = Step < 0 ? previous_club(club) : next_club(club);
    show_club(Side);
    competition::capture_squad_sliders(Side, club);
}

void friendly_enter(ScreenDef* def) {
    FriendlyScreen& s = friendly_screen_state;
    platform::clear_input();
    // In training the two entries under a panel stand at its two ends, so that they read as two.
    if (teams::game_type == teams::GAME_TRAINING)
        for (int32_t side = 0; side < 2; ++side) {
            s.edit_squad[side] =
                menu_text("Edit Squad", side == 0 ? RESULT_EDIT_HOME_SQUAD : RESULT_EDIT_AWAY_SQUAD);
            place_icon(&s.edit_squad[side], SIDE_X[side] + 22, 430, 1);
            calc_icon_extent(&s.edit_squad[side]);
            // The screen's items: back, OK, then each side's Formation.
            if (Icon* formation = def->items[2 + side].live; formation != nullptr)
                right_align_icon_text(formation, SIDE_X[side] + 278);
        }
    load_bar_style(BAR_STYLE);
    create_list(&s.panel);
    const char* headings[2] = {"Home", "Away"};
    for (int32_t side = 0; side < 2; ++side) {
        place_text(&s.headings[side], headings[side], TEXT_FONT, SIDE_X[side] + 150, HEADING_Y, true);
        s.arrows[side][0] = sprite_button(cf::ARROW_LEFT, cf::ARROW_LEFT_LIT, 0);
        s.arrows[side][1] = sprite_button(cf::ARROW_RIGHT, cf::ARROW_RIGHT_LIT, 0);
        set_icon_state_callback(&s.arrows[side][0], ICON_SELECTED,
                                side == 0 ? change_club<0, -1> : change_club<1, -1>);
        set_icon_state_callback(&s.arrows[side][1], ICON_SELECTED,
                                side == 0 ? change_club<0, 1> : change_club<1, 1>);
        place_icon(&s.arrows[side][0], SIDE_X[side] + 22, 118, 0);
        place_icon(&s.arrows[side][1], SIDE_X[side] + 246, 118, 0);
        for (Icon& arrow : s.arrows[side])
            calc_icon_extent(&arrow);
        // show_club sets the targets and add_rating_panel then puts the shown values at their
        // minimum, so the bars fill from empty at each entry to the screen.
        show_club(side);
        add_rating_panel(s.panel, s.labels[side], side);
    }
    draw_control_list(s.panel);
}

// At least one step is taken even when the runner counted none. Stepping comes before the control
// list is updated, so the bars are handled with this frame's values.
void friendly_frame(ScreenDef*) {
    // The bars move with the frames the runner counted, so they fill at the same pace at any frame rate.
    for (int32_t step = 0; step < std::max(runner.steps, 1); ++step)
        step_rating_panels();
    update_control_list(friendly_screen_state.panel);
}

void friendly_leave(ScreenDef*) {
    FriendlyScreen& s = friendly_screen_state;
    free_control_list(&s.panel);
    // These entries are placed in training alone; the slot test passes over them in the other game
    // types.
    for (Icon& icon : s.edit_squad)
        if (find_icon_slot(&icon) >= 0)
            remove_icon(&icon);
    for (int32_t side = 0; side < 2; ++side) {
        for (Icon* icon :
             {&s.badges[side], &s.names[side], &s.headings[side], &s.arrows[side][0], &s.arrows[side][1]})
            if (find_icon_slot(icon) >= 0)
                remove_icon(icon);
        for (Icon& label : s.labels[side])
            if (find_icon_slot(&label) >= 0)
                remove_icon(&label);
        load_club_portrait(side, -1);
    }
}

Icon friendly_ok = ok_button();
Icon friendly_back = back_button();
Icon friendly_home_formation = menu_text("Formation", RESULT_HOME_FORMATION_FRIENDLY);
Icon friendly_away_formation = menu_text("Formation", RESULT_AWAY_FORMATION_FRIENDLY);
// The order is relied on elsewhere: friendly_enter finds the Formation entries at 2 + side, and
// the screen's focus starts on item 1. The count of 4 given to menu_screen has to follow any
// change.
ScreenItem friendly_items[] = {{1, &friendly_back, 50, 450, nullptr},
                               {1, &friendly_ok, 110, 450, nullptr},
                               {1, &friendly_home_formation, SIDE_X[0] + 110, 430, nullptr},
                               {1, &friendly_away_formation, SIDE_X[1] + 110, 430, nullptr}};
const char* const FRIENDLY_BACKGROUND[] = {
    data_set::BACKGROUND_TEAM_SELECTION,
    "front_en\\front_end_gfx\\menu_screens\\hw\\friendly team selection.tga"};

ScreenDef make_friendly_screen() {
    ScreenDef def =
        menu_screen("friendly team selection", FRIENDLY_BACKGROUND, friendly_items, 4, "TEAM SELECTION");
    def.focus_item = &friendly_items[1];
    def.on_enter = friendly_enter;
    def.on_frame = friendly_frame;
    def.on_leave = friendly_leave;
    return def;
}

// ---------------------------------------------------------------------------------------------------
// Squad editor (training): the squad's means under "Full Team", then each of the first 24 players with
// six sliders over the data's ranges; a chosen player takes the sliders' values.

constexpr int32_t SQUAD_ITEMS = competition::SLIDER_GROUPS + 1;
constexpr int32_t EDITOR_SLIDER_X = 310;

// The sliders point at values, which show_editor_item fills for the item on show and
// squad_editor_frame copies into the shared slider record. Typed names wait in names instead and
// reach the squad through edit_team_squad.
struct SquadEditor {
    int32_t side = 0;
    int32_t item = 0;
    int32_t values[6] = {};
    int32_t overall = 0;
    A_LLIST* panel = nullptr;
    Icon arrows[2];
    A_CONTROL* name_field = nullptr;
    A_CONTROL* sliders[6] = {};
    // Names typed for the 24 players, written into the squad on OK.
    char names[teams::MATCH_SQUAD][teams::PLAYER_NAME_BYTES] = {};
    Icon restore;
    Icon restore_all;
    Icon labels[6];
    Icon overall_text;
    char overall_buffer[32] = {};
};
SquadEditor squad_editor;

int32_t editor_club() {
    return friendly_state.clubs[squad_editor.side];
}

// The overall value is remembered as well as displayed, so that squad_editor_frame can tell when
// the text needs to be rebuilt.
void show_editor_overall() {
    SquadEditor& e = squad_editor;
    e.overall = overall_value(e.values);
    std::snprintf(e.overall_buffer, sizeof e.overall_buffer, "Overall %d", e.overall);
    place_text(&e.overall_text, e.overall_buffer, TEXT_FONT, EDITOR_SLIDER_X, 400, false);
}

A_STRING_CONTROL* editor_name_field() {
    return squad_editor.name_field != nullptr ? control_data<A_STRING_CONTROL>(squad_editor.name_field)
                                              : nullptr;
}

void load_editor_names() {
    SquadEditor& e = squad_editor;
    const teams::TeamRecord* club = teams::database_club(editor_club());
    for (int32_t i = 0; i < teams::MATCH_SQUAD; ++i) {
        const teams::PlayerRecord* player = club != nullptr ? teams::player_record(club->squad[i]) : nullptr;
        // The buffer is cleared first and one byte less than its size is copied, so the name is
        // terminated even when the record fills its field. A place without a player keeps an empty
        // name.
        std::memset(e.names[i], 0, sizeof e.names[i]);
        if (player != nullptr)
            std::memcpy(e.names[i], player->bytes, teams::PLAYER_NAME_BYTES - 1);
    }
}

// Brings the values, name, thumbs and overall text in line with e.item. "Full Team" takes the
// first six of the club's seven ratings, because the overall value is worked out from the values
// by show_editor_overall.
void show_editor_item() {
    SquadEditor& e = squad_editor;
    if (e.item == 0) {
        int32_t targets[RATING_BARS];
        club_rating_targets(editor_club(), targets);
        std::copy(targets, targets + 6, e.values);
    } else {
        const int32_t* group = competition::squad_sliders.records[e.side].players[e.item - 1];
        std::copy(group, group + 6, e.values);
    }
    // A player's name can be typed over; "Full Team" cannot.
    if (A_STRING_CONTROL* field = editor_name_field()) {
        field->fields.flags = e.item == 0 ? 0 : STRING_EDITABLE;
        // A cursor left over from a longer name could lie past the end of the new text, so it goes
        // to 0 before the text is replaced and to the new end afterwards.
        field->fields.cursor = 0;
        set_string_control_text(field, e.item == 0 ? "Full Team" : e.names[e.item - 1]);
        field->fields.cursor = field->fields.length;
    }
    // The thumbs follow the values of the item now on show.
    for (A_CONTROL* slider : e.sliders)
        if (slider != nullptr)
            place_slider_thumb(control_data<A_SLIDER_CONTROL>(slider));
    show_editor_overall();
}

// The squad places the restore covers: all of them for "Full Team", else the one player on show.
void editor_scope(bool all, int32_t* first, int32_t* end) {
    // The range is half open. Item 5 gives first 4 and end 5, which is squad place 4 alone, while
    // item 0 or the whole-database button gives 0 up to MATCH_SQUAD.
    const int32_t item = squad_editor.item;
    *first = all || item == 0 ? 0 : item - 1;
    *end = all || item == 0 ? teams::MATCH_SQUAD : item;
}

// Names typed on the open screen but not yet kept in the squad go back to the squad's; true when any did.
bool revert_typed_names(bool all) {
    SquadEditor& e = squad_editor;
    const teams::TeamRecord* club = teams::database_club(editor_club());
    int32_t first = 0;
    int32_t end = 0;
    editor_scope(all, &first, &end);
    bool any = false;
    for (int32_t i = first; i < end; ++i) {
        const teams::PlayerRecord* player = club != nullptr ? teams::player_record(club->squad[i]) : nullptr;
        if (player == nullptr)
            continue;
        // The zeroed buffer, one byte longer than what is copied into it, always ends in a null.
        // That makes both the comparison and the copy back into the typed names work on terminated
        // text.
        char kept[teams::PLAYER_NAME_BYTES] = {};
        std::memcpy(kept, player->bytes, teams::PLAYER_NAME_BYTES - 1);
        if (std::strncmp(kept, e.names[i], sizeof kept) != 0) {
            std::memcpy(e.names[i], kept, sizeof kept);
            any = true;
        }
    }
    return any;
}

// Restores the names of the item on show (the team for "Full Team") or of the whole database, after the
// notice or question the case calls for.
void editor_restore(int32_t, Icon* icon, ScreenDef*) {
    SquadEditor& e = squad_editor;
    // Both restore buttons share this callback, and the address of the icon tells which one was
    // pressed.
    const bool all = icon == &e.restore_all;
    const competition::RestoreCheck check = all ? competition::check_restore_all_names()
                                                : competition::check_restore_names(editor_club(), e.item);
    // A name typed here and not yet kept is an alteration too: the squad still has the name it replaces.
    if (check.code == -30 && revert_typed_names(all)) {
        show_editor_item();
        return;
    }
    // Code 0 restores at once, -30 shows its notice and restores nothing, and other codes put a
    // question that only Yes turns into a restore.
    bool restore = check.code == 0;
    if (check.code == -30) {
        report_error(-30, check.text, set_result_ok, nullptr, nullptr);
    } else if (check.code != 0) {
        report_error(check.code, check.text, nullptr, set_result_yes, set_result_no);
        restore = runner.screen_result == RESULT_YES;
    }
    // The popup's answer was left in the same variable that holds the screen's own result. Without
    // this reset it could be taken for an answer to the squad editor itself.
    runner.screen_result = 0;
    if (!restore)
        return;
    if (all)
        competition::restore_all_names();
    else
        competition::restore_names(editor_club(), e.item);
    // The typed copies are read back from the restored squad. Otherwise OK would hand the old
    // names to rename_player and undo the restore.
    revert_typed_names(all);
    show_editor_item();
}

template <int Step> void change_editor_item(int32_t, Icon*, ScreenDef*) {
    SquadEditor& e = squad_editor;
    // Adding SQUAD_ITEMS keeps the left side of the remainder from going negative. With 24 players
    // there are 25 items, so a step back from 0 gives (0 - 1 + 25) % 25 = 24, the last player.
    e.item = (e.item + Step + SQUAD_ITEMS) % SQUAD_ITEMS;
    show_editor_item();
}

void squad_editor_enter(ScreenDef*) {
    SquadEditor& e = squad_editor;
    platform::clear_input();
    create_list(&e.panel);
    e.arrows[0] = sprite_button(cf::ARROW_LEFT, cf::ARROW_LEFT_LIT, 0);
    e.arrows[1] = sprite_button(cf::ARROW_RIGHT, cf::ARROW_RIGHT_LIT, 0);
    set_icon_state_callback(&e.arrows[0], ICON_SELECTED, change_editor_item<-1>);
    set_icon_state_callback(&e.arrows[1], ICON_SELECTED, change_editor_item<1>);
    place_icon(&e.arrows[0], 40, 144, 0);
    place_icon(&e.arrows[1], 250, 144, 0);
    for (Icon& arrow : e.arrows)
        calc_icon_extent(&arrow);
    {
        A_CONTROL* tmpl = string_template("");
        auto* field = control_data<A_STRING_CONTROL>(tmpl);
        field->fields.character_set = CHARACTERS_TEXT;
        // One byte of the name field is kept for the terminator, matching the size of the names
        // buffers.
        field->fields.maximum = teams::PLAYER_NAME_BYTES - 1;
        field->fields.x = 70;
        field->fields.y = 150;
        add_control(e.panel, 0, CONTROL_STRING, tmpl, &e.name_field);
        free_control(&tmpl);
    }
    e.restore = menu_text("Restore Names", 0);
    e.restore_all = menu_text("Restore All Names", 0);
    for (Icon* button : {&e.restore, &e.restore_all})
        set_icon_state_callback(button, ICON_SELECTED, editor_restore);
    place_icon(&e.restore, 40, 330, 0);
    place_icon(&e.restore_all, 40, 370, 0);
    calc_icon_extent(&e.restore);
    calc_icon_extent(&e.restore_all);
    load_editor_names();
    e.item = 0;
    // The sliders are not made yet, and their null pointers are skipped inside. The call has to
    // come before the loop below all the same, because it fills the values the new sliders start
    // from.
    show_editor_item();
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t y = 96 + 48 * i;
        place_text(&e.labels[i], BAR_LABELS[i], SMALL_FONT, EDITOR_SLIDER_X, y, false);
        int32_t low = 0, high = 0;
        // The limits come from the database's range for the attribute and not from the bar tables,
        // so an edited value stays within what the data itself spans.
        teams::attribute_range(RATING_ATTRIBUTES[i], &low, &high);
        e.sliders[i] =
            create_value_slider(e.panel, &e.values[i], low, high, EDITOR_SLIDER_X + 80, y + 20, nullptr);
    }
    draw_control_list(e.panel);
}

// Controls are updated first, so the copies below hold this frame's slider positions and typing.
// With "Full Team" on show nothing is copied: its sliders move the overall text but change no
// player.
void squad_editor_frame(ScreenDef*) {
    SquadEditor& e = squad_editor;
    update_control_list(e.panel);
    if (e.item > 0) {
        // The chosen player takes what the sliders show, and the name as typed.
        std::copy(e.values, e.values + 6, competition::squad_sliders.records[e.side].players[e.item - 1]);
        if (const A_STRING_CONTROL* field = editor_name_field();
            field != nullptr && field->fields.text != nullptr)
            std::snprintf(e.names[e.item - 1], teams::PLAYER_NAME_BYTES, "%s", field->fields.text);
    }
    // The text is placed again only when the rounded overall value moves, not at each frame.
    if (overall_value(e.values) != e.overall)
        show_editor_overall();
}

// The names array is deliberately left filled, because edit_team_squad reads it after the screen
// has closed. The name field and the sliders belonged to the freed list, so their pointers are
// cleared here.
void squad_editor_leave(ScreenDef*) {
    SquadEditor& e = squad_editor;
    free_control_list(&e.panel);
    e.name_field = nullptr;
    std::fill(std::begin(e.sliders), std::end(e.sliders), nullptr);
    for (Icon* icon : {&e.arrows[0], &e.arrows[1], &e.restore, &e.restore_all, &e.overall_text})
        if (find_icon_slot(icon) >= 0)
            remove_icon(icon);
    for (Icon& label : e.labels)
        if (find_icon_slot(&label) >= 0)
            remove_icon(&label);
}

Icon squad_editor_ok = ok_button();
Icon squad_editor_back = back_button();
ScreenItem squad_editor_items[] = {{1, &squad_editor_back, 50, 450, nullptr},
                                   {1, &squad_editor_ok, 110, 450, nullptr}};
const char* const SQUAD_EDITOR_BACKGROUND[] = {data_set::BACKGROUND_SQUAD_EDITOR,
                                               "front_en\\front_end_gfx\\menu_screens\\hw\\squad editor.tga"};

ScreenDef make_squad_editor_screen() {
    ScreenDef def = menu_screen("squad editor", SQUAD_EDITOR_BACKGROUND, squad_editor_items, 2, "EDIT SQUAD");
    def.focus_item = &squad_editor_items[1];
    def.on_enter = squad_editor_enter;
    def.on_frame = squad_editor_frame;
    def.on_leave = squad_editor_leave;
    return def;
}

// Objects in one source are initialised from top to bottom, so the screen has to be defined below
// the icons and items it is built from.
ScreenDef squad_editor_screen = make_squad_editor_screen();

// ---------------------------------------------------------------------------------------------------
// The Human/CPU list of a competition: a click on a club's word flips it; the panel shows the club under
// the pointer.

constexpr int32_t LIST_TOP = 112;
constexpr int32_t LIST_ROW = 19;
constexpr int32_t LIST_NAME_X = 349;
constexpr int32_t LIST_WORD_X = 540;

// Rows are numbered by club, so one index serves the names, the words and the calls into the
// competition code. club_on_show keeps the panel from being rebuilt while the pointer rests on one
// row.
struct TeamListScreen {
    A_LLIST* panel = nullptr;
    Icon names[teams::COMPETITION_CLUBS];
    Icon words[teams::COMPETITION_CLUBS];
    Icon headings[2];
    Icon labels[RATING_BARS];
    Icon club;
    int32_t club_on_show = -1;
};
TeamListScreen team_list_screen_state;

void show_team_word(int32_t k) {
    Icon& word = team_list_screen_state.words[k];
    if (find_icon_slot(&word) >= 0)
        remove_icon(&word);
    word = menu_text(competition::team_list_word(k), 0);
    set_icon_state_callback(&word, ICON_SELECTED, [](int32_t, Icon* icon, ScreenDef*) {
        // The lambda captures nothing, so the row is recovered from the icon's place in the words
        // array. The words must therefore stay in one array in row order.
        const auto k = static_cast<int32_t>(icon - team_list_screen_state.words);
        if (competition::toggle_team_list(k) == competition::NO_MORE_TEAMS)
            report_error(competition::NO_MORE_TEAMS, nullptr, set_result_ok, nullptr, nullptr);
        // Clears what the error popup left behind, so that its OK does not count as OK for the
        // list. The word is then rebuilt from the list's present state, whether the change was
        // made or refused.
        runner.screen_result = 0;
        show_team_word(k);
    });
    place_icon(&word, LIST_WORD_X, LIST_TOP + LIST_ROW * k - 3, 0);
    calc_icon_extent(&word);
}

// The list has a single panel and uses side 0's position and targets from the team selection for
// it.
void show_list_club(int32_t club) {
    TeamListScreen& s = team_list_screen_state;
    s.club_on_show = club;
    place_text(&s.club, club_name(static_cast<int8_t>(club)), TEXT_FONT, SIDE_X[0] + 150, 186, true);
    club_rating_targets(club, friendly_state.targets[0]);
}

void team_list_enter(ScreenDef*) {
    TeamListScreen& s = team_list_screen_state;
    platform::clear_input();
    // The competition's list has to be set up before the rows are built, since show_team_word asks
    // it for each word.
    competition::enter_team_list();
    load_bar_style(BAR_STYLE);
    create_list(&s.panel);
    place_text(&s.headings[0], "Club", TEXT_FONT, LIST_NAME_X, 86, false);
    place_text(&s.headings[1], "Player", TEXT_FONT, LIST_WORD_X, 86, false);
    for (int32_t k = 0; k < teams::COMPETITION_CLUBS; ++k) {
        place_text(&s.names[k], club_name(static_cast<int8_t>(k)), SMALL_FONT, LIST_NAME_X,
                   LIST_TOP + LIST_ROW * k, false);
        show_team_word(k);
    }
    add_rating_panel(s.panel, s.labels, 0);
    show_list_club(0);
    draw_control_list(s.panel);
}

void team_list_frame(ScreenDef*) {
    TeamListScreen& s = team_list_screen_state;
    const auto y = static_cast<int32_t>(platform::window_state.mouse_y);
    const auto x = static_cast<int32_t>(platform::window_state.mouse_x);
    // A row reaches from 3 pixels above its name line to 19 pixels further down: y 127 gives 18 /
    // 19 = 0 and y 128 gives 19 / 19 = 1. Division rounds towards zero, so a point just above the
    // list would also give row 0; the test on y below rules that out.
    const int32_t row = (y - LIST_TOP + 3) / LIST_ROW;
    if (x >= LIST_NAME_X && y >= LIST_TOP - 3 && row < teams::COMPETITION_CLUBS && row != s.club_on_show)
        show_list_club(row);
    // Only side 0 is stepped, as this screen shows one panel; step_rating_panels would move both.
    for (int32_t step = 0; step < std::max(runner.steps, 1); ++step)
        for (int32_t bar = 0; bar < RATING_BARS; ++bar)
            step_towards(&friendly_state.shown[0][bar], friendly_state.targets[0][bar], RATING_STEPS[bar]);
    update_control_list(s.panel);
}

void team_list_leave(ScreenDef*) {
    TeamListScreen& s = team_list_screen_state;
    free_control_list(&s.panel);
    for (int32_t k = 0; k < teams::COMPETITION_CLUBS; ++k)
        for (Icon* icon : {&s.names[k], &s.words[k]})
            if (find_icon_slot(icon) >= 0)
                remove_icon(icon);
    for (Icon* icon : {&s.headings[0], &s.headings[1], &s.club})
        if (find_icon_slot(icon) >= 0)
            remove_icon(icon);
    for (Icon& label : s.labels)
        if (find_icon_slot(&label) >= 0)
            remove_icon(&label);
}

Icon team_list_ok = ok_button();
Icon team_list_back = back_button();
ScreenItem team_list_items[] = {{1, &team_list_back, 50, 450, nullptr},
                                {1, &team_list_ok, 110, 450, nullptr}};

ScreenDef make_team_list_screen() {
    ScreenDef def = menu_screen("team list", FRIENDLY_BACKGROUND, team_list_items, 2, "CHOOSE HUMAN TEAMS");
    def.flags |= SCREEN_POINTER;
    def.focus_item = &team_list_items[1];
    def.on_enter = team_list_enter;
    def.on_frame = team_list_frame;
    def.on_leave = team_list_leave;
    return def;
}

// The editor for one side; back forgets its changes.
void edit_team_squad(int32_t side) {
    squad_editor.side = side;
    // This has to be a copy and not a reference: while the screen runs, squad_editor_frame writes
    // straight into the shared record. It serves to find the changed players afterwards.
    const competition::SliderRecord before = competition::squad_sliders.records[side];
    run_screen(&squad_editor_screen);
    if (runner.screen_result != RESULT_OK) {
        competition::capture_squad_sliders(side, friendly_state.clubs[side]);
        return;
    }
    // The names come from the editor's buffers, which outlive its screen. All squad places are
    // passed on, whether or not they were typed over.
    for (int32_t i = 0; i < teams::MATCH_SQUAD; ++i)
        competition::rename_player(friendly_state.clubs[side], i, squad_editor.names[i]);
    // The players whose values were changed, as they now stand.
    const competition::SliderRecord& after = competition::squad_sliders.records[side];
    // This loop only reports the changes. The slider values themselves reach the squads in
    // friendly_selection_flow, on OK in a training game.
    for (int32_t i = 0; i < competition::SLIDER_GROUPS; ++i) {
        if (std::equal(std::begin(after.players[i]), std::end(after.players[i]),
                       std::begin(before.players[i])))
            continue;
        std::string line = "squad editor side " + std::to_string(side) + " player " + std::to_string(i);
        for (int32_t v = 0; v < competition::SLIDER_CAPTURED; ++v)
            line += " " + std::to_string(after.players[i][v]);
        const teams::TeamRecord* club = teams::database_club(friendly_state.clubs[side]);
        // The name bytes are not assumed to end in a null, so their length is measured up to the
        // size of the field at most.
        if (const teams::PlayerRecord* player =
                club != nullptr ? teams::player_record(club->squad[i]) : nullptr)
            line += " " + std::string(reinterpret_cast<const char*>(player->bytes),
                                      strnlen(reinterpret_cast<const char*>(player->bytes),
                                              teams::PLAYER_NAME_BYTES));
        host::trace(line.c_str());
    }
}

// ---------------------------------------------------------------------------------------------------
// Main menu.

Icon main_play = menu_text("Play", RESULT_PLAY);
Icon main_home_formation = menu_text("Home Formation", RESULT_HOME_FORMATION);
Icon main_away_formation = menu_text("Away Formation", RESULT_AWAY_FORMATION);
Icon main_settings = menu_text("Match Settings", RESULT_MATCH_SETTINGS);
Icon main_sound = menu_text("Sound", RESULT_SOUND);
Icon main_back = menu_text("Back", RESULT_MAIN_MENU_BACK);
Icon main_exit = menu_text("Exit", RESULT_EXIT);
ScreenItem main_menu_items[] = {{1, &main_play, 320, 150, nullptr},
                                {1, &main_home_formation, 320, 190, nullptr},
                                {1, &main_away_formation, 320, 230, nullptr},
                                {1, &main_settings, 320, 270, nullptr},
                                {1, &main_sound, 320, 310, nullptr},
                                {1, &main_back, 320, 350, nullptr},
                                {1, &main_exit, 320, 390, nullptr}};
const char* const MAIN_MENU_BACKGROUND[] = {data_set::BACKGROUND_MAIN_MENU,
                                            "front_en\\front_end_gfx\\menu_screens\\hw\\main menu.tga"};

// The chosen clubs become the match's teams.
void confirm_friendly_clubs() {
    teams::match_settings.home_team = friendly_state.clubs[0];
    teams::match_settings.away_team = friendly_state.clubs[1];
    // The binding takes no arguments, so both club numbers have to be in the match settings before
    // it is called.
    teams::bind_match_clubs();
    char line[96];
    std::snprintf(line, sizeof line, "friendly clubs %d v %d", friendly_state.clubs[0],
                  friendly_state.clubs[1]);
    host::trace(line);
}

void trace_team_sheet(int side) {
    const teams::TeamSheet& sheet = teams::match_settings.sheets[side];
    std::string line = "team sheet " + std::to_string(side) + " field";
    for (const teams::SheetEntry& entry : sheet.lineup)
        line += " " + std::to_string(entry.squad_number);
    line += " bench";
    for (int32_t player : sheet.bench)
        line += " " + std::to_string(player);
    line += " roles";
    // The roles are written in this fixed order, which is not the order of the array:
    // role_numbers[1] comes before role_numbers[0].
    for (int32_t slot : {sheet.fifth_role, sheet.role_numbers[1], sheet.role_numbers[0],
                         sheet.role_numbers[2], sheet.role_numbers[3], sheet.captain, sheet.vice_captain})
        line += " " + std::to_string(slot);
    host::trace(line.c_str());
    line = "team sheet " + std::to_string(side) + " codes";
    for (const teams::SheetEntry& entry : sheet.lineup)
        line += " " + std::to_string(entry.lineup_byte) + "." + std::to_string(entry.position_role);
    host::trace(line.c_str());
}

// The controller screen before the match: its OK starts it; both line-ups become the match's sheets.
void controllers_then_match() {
    // A result other than OK returns with next_flow untouched, so the caller decides where to go:
    // both callers end up at the main menu.
    run_controller_setup(0);
    if (quit_flag != 0 || runner.screen_result != RESULT_OK)
        return;
    next_flow = restart_flow;
    const teams::MatchSettings& m = teams::match_settings;
    for (int side = 0; side < 2; ++side) {
        // The tactics are applied before the trace, so the line shows the sheet the match will
        // use.
        competition::apply_team_tactics(side);
        trace_team_sheet(side);
    }
    char line[128];
    std::snprintf(
        line, sizeof line, "friendly match type %d clubs %d v %d ground %d weather %d time %d quarter %u",
        teams::game_type, m.home_team, m.away_team, m.ground, m.weather, m.time_of_day, m.quarter_length);
    host::trace(line);
}

} // namespace

ScreenDef game_type_screen = [] {
    ScreenDef def = menu_screen("game_type", GAME_TYPE_BACKGROUND, game_type_items,
                                static_cast<int16_t>(std::size(game_type_items)), "GAME TYPE");
    def.focus_item = &game_type_items[1]; // Exhibition, as before Competition joined the list
    return def;
}();
ScreenDef match_settings_screen = make_match_settings_screen();
ScreenDef friendly_screen = make_friendly_screen();
ScreenDef main_menu_screen = menu_screen("main menu", MAIN_MENU_BACKGROUND, main_menu_items, 7, "MAIN MENU");
ScreenDef team_list_screen = make_team_list_screen();

void setup_match_settings() {
    platform::clear_input();
    base::SettingsBlock& live = base::live_settings;
    MatchSettingChoices& c = match_setting_choices;
    // A paused match keeps the settings it is played with: the screen is only looked at, or changes the
    // few rows it shows there, for the matches to come. Before a match its conditions show the screen's
    // own values, which become the coming match's on OK only: a look and Back leave the coming match
    // what was chosen or stored. The replay size, the kept switches and the team counts show what is
    // stored.
    if (!formation_screen_state.match_running) {
        match::match_state.options.push_in_back_infringements =
            static_cast<uint8_t>(live.word(so::PUSH_IN_BACK) != 0);
        // These are list positions: 4 Minutes, Clear, Normal, the third ground and Night.
        // store_match_settings compares weather and speed with them later to see whether the
        // player changed either.
        c.quarter = 0;
        c.weather = 3;
        c.speed = 0;
        c.location = 2;
        c.match_time = 0;
    }
    c.replay = replay_size_shown(live.word(so::REPLAY_BUFFER_SIZE));
    // Only the first two switches are read from the live settings, any nonzero word counting as
    // on. Fights, Draws Go On and Automatic Toss keep the position they were last left in.
    c.switches[0] = live.word(so::PUSH_IN_BACK) != 0 ? 1 : 0;
    c.switches[1] = live.word(so::MATCH_OPTION_1436) != 0 ? 1 : 0;
    for (int32_t team = 0; team < 2; ++team) {
        // A stored count outside the list is brought into it: 0 becomes 1. The selects show the
        // count less 1, so without the limits the index could fall outside the three or four
        // texts.
        c.men_controlled[team] =
            std::clamp<int32_t>(static_cast<int32_t>(live.word(team_word(so::TEAM_OPTION_1496, team))), 1, 3);
        c.players_to_peel[team] =
            std::clamp<int32_t>(static_cast<int32_t>(live.word(team_word(so::TEAM_OPTION_1500, team))), 1, 4);
    }
    if (moon_pitch())
        c.match_time = 0;
    base::edit_settings = live;
}

void store_match_settings() {
    MatchSettingChoices& c = match_setting_choices;
    const bool moon = moon_pitch();
    // The rows a paused match hides are not the player's to change there.
    const bool conditions_shown = !formation_screen_state.match_running;
    // The choices are about to be overwritten by what the selects show, so the values the screen
    // opened with are set aside for the comparisons further down.
    const int32_t weather_shown = c.weather;
    const int32_t speed_shown = c.speed;
    if (conditions_shown) {
        c.quarter = selected_index(ROW_QUARTER);
        c.speed = selected_index(ROW_SPEED);
    }
    // On the moon pitch these selects hold one entry each, and reading them would turn the weather
    // into 0, "Dry". The choices made by setup_match_settings stand instead.
    if (conditions_shown && !moon) {
        c.weather = selected_index(ROW_WEATHER);
        c.location = selected_index(ROW_LOCATION);
        c.match_time = selected_index(ROW_TIME);
    }
    // The replay size is written only when changed: a size the Replay Memory screen stored between the
    // screen's five is kept.
    const int32_t replay_shown = c.replay;
    c.replay = selected_index(ROW_REPLAY);
    for (int32_t i = 0; i < MATCH_SETTING_SWITCHES; ++i)
        c.switches[i] = selected_index(ROW_SWITCH + i);
    for (int32_t team = 0; team < 2; ++team) {
        c.men_controlled[team] = selected_index(ROW_MEN + team) + 1;
        c.players_to_peel[team] = selected_index(ROW_PEEL + team) + 1;
    }

    teams::MatchSettings& m = teams::match_settings;
    match::MatchOptions& options = match::match_state.options;
    base::SettingsBlock& live = base::live_settings;
    if (conditions_shown) {
        // The index goes through QUARTER_MINUTES because the list is not in rising order: "2
        // Minutes" is its last entry.
        m.quarter_length = static_cast<uint32_t>(QUARTER_MINUTES[c.quarter]);
        options.quarter_length = m.quarter_length;
        m.weather = static_cast<uint8_t>(c.weather);
        options.weather_selection = m.weather;
        // "Random" is stored as the index just past the last ground, so whoever reads the ground
        // has to expect GROUND_COUNT as well as a real one.
        m.ground = static_cast<uint8_t>(c.location);
        m.time_of_day = static_cast<uint8_t>(c.match_time);
        m.turbo_mode = static_cast<uint32_t>(c.speed);
        options.turbo_mode = m.turbo_mode;
        // The screen's own Clear and Normal are stored only when the player changed them: the weather and
        // speed kept by Match Options stay otherwise.
        if (c.weather != weather_shown)
            live.word(so::WEATHER_SELECTION) = m.weather;
        if (c.speed != speed_shown)
            live.word(so::TURBO_MODE) = m.turbo_mode;
    }
    MatchChoices rules;
    rules.push_in_back = static_cast<uint8_t>(c.switches[0]);
    // The fights switch is a plain on or off here, while the rule is a level: on gives 100 and off
    // gives 0.
    rules.fight_level = c.switches[2] != 0 ? 100 : 0;
    rules.drawn_matches_go_on = static_cast<uint32_t>(c.switches[3]);
    rules.automatic_toss = static_cast<uint32_t>(c.switches[4]);
    choose_for_coming_match(rules);
    live.word(so::PUSH_IN_BACK) = static_cast<uint32_t>(c.switches[0]);
    live.word(so::MATCH_OPTION_1436) = static_cast<uint32_t>(c.switches[1]);
    if (c.replay != replay_shown)
        live.word(so::REPLAY_BUFFER_SIZE) = static_cast<uint32_t>(REPLAY_SIZES_KB[c.replay]) * 1024;
    // A paused match hides these rows, but their selects still hold the counts the screen opened
    // with, so the same numbers are written back.
    for (int32_t team = 0; team < 2; ++team) {
        live.word(team_word(so::TEAM_OPTION_1496, team)) = static_cast<uint32_t>(c.men_controlled[team]);
        live.word(team_word(so::TEAM_OPTION_1500, team)) = static_cast<uint32_t>(c.players_to_peel[team]);
    }
    // The editing copy was taken when the screen opened and is now behind the live settings.
    // Copying again keeps the two equal.
    base::edit_settings = live;
}

// A distance of one step or less lands exactly on the target, so the value never overshoots and
// then swings about it. From 22 towards 30 in steps of 3 it goes 25, 28, 30.
int32_t step_towards(int32_t* value, int32_t target, int32_t step) {
    if (std::abs(*value - target) <= step) {
        *value = target;
        return step;
    }
    if (*value < target) {
        *value += step;
        return *value;
    }
    *value -= step;
    return step;
}

// Five of the six values count, each scaled to between 0 and 1 over its range; height, s[5], is
// left out. Values within their ranges give 67 to 285. Speed 31, kicking 255, marking 0, stamina
// 255 and handball 0 add up to 0.5 + 1 + 0 + 1 + 0 = 2.5, and 67 + 43.6 * 2.5 = 176.
int32_t overall_value(const int32_t s[6]) {
    const double v =
        67.0 + 43.6 * (s[1] / 255.0 + (s[0] - 22) / 18.0 + s[2] / 255.0 + (s[3] - 230) * 0.04 + s[4] / 255.0);
    return static_cast<int16_t>(static_cast<int32_t>(v + 0.5));
}

// The first six targets are means over the club's whole squad. They must be complete before the
// seventh, which is worked out from them in place. A club the database does not have gets zeros
// throughout.
void club_rating_targets(int club, int32_t targets[RATING_BARS]) {
    const teams::TeamRecord* record = teams::database_club(club);
    if (record == nullptr) {
        std::fill(targets, targets + RATING_BARS, 0);
        return;
    }
    const int squad = teams::squad_count(*record);
    for (int i = 0; i < 6; ++i)
        targets[i] = teams::team_mean(*record, RATING_ATTRIBUTES[i], 0, squad);
    targets[6] = overall_value(targets);
}

// Values below 0 wrap to the last club just as 0 does, so the result is not negative.
int8_t previous_club(int8_t club) {
    return club <= 0 ? CLUBS - 1 : static_cast<int8_t>(club - 1);
}
int8_t next_club(int8_t club) {
    return club >= CLUBS - 1 ? 0 : static_cast<int8_t>(club + 1);
}

// Confirming comes before the draw, and both happen on OK only. Other results go through
// leave_team_list, and the caller receives the screen's result in either case.
uint8_t run_team_list() {
    run_screen(&team_list_screen);
    const uint8_t result = runner.screen_result;
    if (result == RESULT_OK) {
        competition::confirm_competition_teams();
        competition::draw_competition_teams();
    } else {
        competition::leave_team_list();
    }
    return result;
}

void step_rating_panels() {
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t bar = 0; bar < RATING_BARS; ++bar)
            step_towards(&friendly_state.shown[side][bar], friendly_state.targets[side][bar],
                         RATING_STEPS[bar]);
}

// The old sprite set is released before anything else, so changing clubs does not pile up sets. A
// club outside the table, such as the -1 passed by friendly_leave, stops there and leaves the side
// without a portrait.
void load_club_portrait(int32_t side, int club) {
    FrontEndGraphics& graphics = front_end_graphics;
    int32_t& slot = graphics.portrait_slots[side];
    if (slot != gfx2d::NO_SPRITE_SET)
        gfx2d::free_sprite_set(slot);
    slot = gfx2d::NO_SPRITE_SET;
    graphics.portraits[side][0] = 0;
    if (club < 0 || club >= data_set::CLUB_COUNT)
        return;
    const std::string name = std::string(data_set::PORTRAIT_FOLDER) +
                             data_set::clubs[static_cast<size_t>(club)].folder + data_set::PORTRAIT_SUFFIX;
    slot =
        gfx2d::load_sprite_set(name.c_str(), graphics.portraits[side], std::size(graphics.portraits[side]));
}

// Slots 0 and 1 belong to the two sides. The third slot is released and marked empty here, and
// nothing is loaded into it again.
void load_team_portraits() {
    FrontEndGraphics& graphics = front_end_graphics;
    if (graphics.portrait_slots[2] != gfx2d::NO_SPRITE_SET)
        gfx2d::free_sprite_set(graphics.portrait_slots[2]);
    graphics.portrait_slots[2] = gfx2d::NO_SPRITE_SET;
    for (int32_t side = 0; side < 2; ++side)
        load_club_portrait(side, friendly_state.clubs[side]);
}

uint16_t listed_player_ids[LISTED_PLAYER_IDS] = {};

void list_club_players(int club) {
    // Clearing first keeps players of the club listed before from remaining behind a shorter
    // squad. For an unknown club the list stays empty, and ids past LISTED_PLAYER_IDS are dropped.
    std::fill(std::begin(listed_player_ids), std::end(listed_player_ids), uint16_t{0});
    const teams::TeamRecord* record = teams::database_club(club);
    if (record == nullptr)
        return;
    for (int p = 0; p < teams::squad_count(*record) && p < LISTED_PLAYER_IDS; ++p)
        listed_player_ids[p] = static_cast<uint16_t>(record->squad[p]);
}

bool is_player_listed(uint16_t id) {
    // 0 fills the unused entries: it names no player.
    return id != 0 && std::find(std::begin(listed_player_ids), std::end(listed_player_ids), id) !=
                          std::end(listed_player_ids);
}

void swap_lineup_players(int side, int32_t a, int32_t b) {
    // Side 1 means the first club here and other values the second, unlike the 0 and 1 used for
    // the sides in the screens above.
    const int club = friendly_state.clubs[side == 1 ? 0 : 1];
    if (club < 0 || club >= competition::LINEUP_TEAMS)
        return;
    competition::TeamLineup& lineup = competition::lineup_store.team_lineups[club];
    competition::LineupSlot* holds_a = nullptr;
    competition::LineupSlot* holds_b = nullptr;
    // Both players have to be found before anything is written, so a number missing from the
    // line-up leaves it unchanged. The first slot holding each number is taken, and only the
    // numbers are exchanged: the slots keep the rest of their contents.
    for (competition::LineupSlot& slot : lineup.slots) {
        if (holds_a == nullptr && slot.player == a)
            holds_a = &slot;
        else if (holds_b == nullptr && slot.player == b)
            holds_b = &slot;
    }
    if (holds_a == nullptr || holds_b == nullptr)
        return;
    holds_a->player = b;
    holds_b->player = a;
}

// Nothing is freed here; the panel pointers are simply dropped. The screens have to be closed
// first, as their leave hooks release the lists.
void reset_friendly_state() {
    match_setting_choices = MatchSettingChoices();
    friendly_state = FriendlyState();
    settings_screen = SettingsScreenState();
    friendly_screen_state.panel = nullptr;
    std::fill(std::begin(listed_player_ids), std::end(listed_player_ids), uint16_t{0});
}

void game_type_flow() {
    trace_flow("game_type_flow");
    next_flow = nullptr;
    // The loop shows the screen again until some branch names a next flow or the program is
    // quitting. Branches that merely ran another screen use continue to come back to this test.
    while (next_flow == nullptr && quit_flag == 0) {
        run_screen(&game_type_screen);
        uint8_t result = runner.screen_result;
        if (quit_flag != 0)
            return;
        if (result == RESULT_BACK) {
            next_flow = welcome_flow;
            return;
        }
        if (result == RESULT_COMPETITION) {
            // The difficulty screen's Training and Exhibition go on as this screen's own.
            const uint8_t kind = run_difficulty_screen();
            if (quit_flag != 0)
                return;
            if (kind == KIND_TRAINING) {
                result = RESULT_TRAINING;
            } else if (kind == KIND_EXHIBITION) {
                result = RESULT_EXHIBITION;
            } else {
                // A negative type means that no competition was chosen, and the game type screen
                // comes back.
                const int32_t type = game_type_of_kind(kind);
                if (type >= 0)
                    set_up_competition(static_cast<uint8_t>(type));
                continue;
            }
        }
        if (result == RESULT_LOAD_GAME) {
            load_game_flow();
            continue;
        }
        if (result == RESULT_VIEW_REPLAY) {
            view_replay_flow();
            continue;
        }
        if (result != RESULT_TRAINING && result != RESULT_EXHIBITION)
            continue;
        teams::game_type = result == RESULT_TRAINING ? teams::GAME_TRAINING : teams::GAME_SINGLE;
        // Position 4 in the weather list is "Random". It stands until the settings screen is
        // confirmed, which replaces it with the weather selected there.
        teams::match_settings.weather = 4;
        teams::match_settings.bench_size = 4;
        friendly_state.clubs[0] = teams::match_settings.home_team;
        friendly_state.clubs[1] = teams::match_settings.away_team;
        // Going back from the match settings leaves next_flow null, so the loop shows the game
        // type screen once more.
        friendly_selection_flow();
    }
}

void friendly_selection_flow() {
    trace_flow("friendly_selection_flow");
    run_screen(&match_settings_screen);
    if (runner.screen_result != RESULT_OK || quit_flag != 0)
        return;
    // The sliders are captured before the first team selection, so the squad editor has values for
    // both clubs even when no arrow is ever pressed.
    for (int32_t side = 0; side < 2; ++side)
        competition::capture_squad_sliders(side, friendly_state.clubs[side]);
    while (quit_flag == 0) {
        run_screen(&friendly_screen);
        const uint8_t result = runner.screen_result;
        if (quit_flag != 0)
            return;
        if (result == RESULT_EDIT_HOME_SQUAD || result == RESULT_EDIT_AWAY_SQUAD) {
            edit_team_squad(result == RESULT_EDIT_HOME_SQUAD ? 0 : 1);
            continue;
        }
        if (result == RESULT_OK) {
            // Training plays with the squads as edited.
            if (teams::game_type == teams::GAME_TRAINING)
                for (int32_t side = 0; side < 2; ++side)
                    competition::apply_squad_sliders(side, friendly_state.clubs[side]);
            confirm_friendly_clubs();
            // Set before the controller screen, because controllers_then_match replaces it with
            // the match's flow only on OK. Backing out of that screen therefore leads to the main
            // menu, with the clubs already confirmed.
            next_flow = main_menu_flow;
            controllers_then_match();
            return;
        }
        if (result == RESULT_BACK) {
            // Naming the flow ends the caller's loop, so the game type menu starts afresh instead
            // of being resumed inside the old call.
            next_flow = game_type_flow;
            return;
        }
        if (result == RESULT_HOME_FORMATION_FRIENDLY || result == RESULT_AWAY_FORMATION_FRIENDLY) {
            run_formation_for_side(result == RESULT_HOME_FORMATION_FRIENDLY ? 0 : 1);
        }
    }
}

void main_menu_flow() {
    trace_flow("main_menu_flow");
    // Cleared so that the test at the end can tell whether a choice named a next flow. If none
    // did, the main menu names itself and is shown again after the formation, settings or sound
    // screens.
    next_flow = nullptr;
    run_screen(&main_menu_screen);
    switch (runner.screen_result) {
    case RESULT_EXIT:
        quit_flag = 1;
        return;
    case RESULT_MAIN_MENU_BACK:
        next_flow = welcome_flow;
        return;
    case RESULT_PLAY:
        controllers_then_match();
        break;
    case RESULT_HOME_FORMATION:
    case RESULT_AWAY_FORMATION:
        // The side is worked out before the call, since the formation screens leave results of
        // their own in the runner.
        run_formation_for_side(runner.screen_result == RESULT_HOME_FORMATION ? 0 : 1);
        break;
    case RESULT_MATCH_SETTINGS:
    case RESULT_MATCH_OPTIONS:
        run_screen(&match_settings_screen);
        break;
    case RESULT_SOUND:
        run_sound_configuration();
        break;
    default:
        break;
    }
    if (next_flow == nullptr && quit_flag == 0)
        next_flow = main_menu_flow;
}

} // namespace orb::frontend
