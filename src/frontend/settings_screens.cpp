/*
 * Runs the menu screens for remapping keys, binding joystick buttons and setting sound switches
 * and volumes. On entry a configuration screen rebuilds its state object (`key_config`,
 * `joystick_config` or `sound_config`) and copies the live settings into `base::edit_settings`.
 * Its frame callback then changes only that copy or the state object, and its leave callback
 * copies the result back to the live settings when `runner.screen_result` is `RESULT_OK`. Leaving
 * any other way drops the edits, because the next entry overwrites the copy. Leave also takes down
 * the icons and controls that enter placed, so the two must be changed together. Without a
 * joystick, a plain notice screen with no saved state replaces the joystick screen.
 */
#include "frontend/settings_screens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/data_set.h"
#include "base/lists.h"
#include "base/program.h"
#include "base/settings.h"
#include "frontend/control_styles.h"
#include "frontend/error_popup.h"
#include "frontend/flow.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/fonts.h"
#include "host/input.h"
#include "platform/controllers.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/match_loop.h"
#include "presentation/sfx.h"
#include "teams/match_settings.h"

namespace orb::frontend {

using base::create_list;

using base::quit_flag;

namespace {

namespace so = base::settings_offset;

// Indexed by prompt number, in the same order as the words behind `key_row_offset`. Reordering one
// without the other would store a key under the wrong action.
constexpr const char* KEY_PROMPTS[KEY_ROWS] = {"Up",       "Down",     "Left",     "Right",
                                               "Button 1", "Button 2", "Button 3", "Button 4"};
// Two help lines for each prompt. An empty second line still gets an icon, so that stepping from
// one prompt to the next replaces both lines.
constexpr const char* KEY_HELP[KEY_ROWS][2] = {
    {"Arrow Keys - Control Direction of Movement", ""},
    {"Arrow Keys - Control Direction of Movement", ""},
    {"Arrow Keys - Control Direction of Movement", ""},
    {"Arrow Keys - Control Direction of Movement", ""},
    {"In Possession of Ball - Kick", "Without Ball - Select Player"},
    {"In Possession of Ball - Handball / Disposal", "Without Ball - Tackle / Charge Down Kick"},
    {"In Possession of Ball - Speed Burst / Evasion", "Without Ball - Speed Burst / Jostle"},
    {"In Possession of Ball - Bounce", "Without Ball - Hit Out on Bounce"},
};
constexpr const char* REFUSED_MESSAGE = "That key cannot be used";
constexpr const char* DUPLICATE_MESSAGE = "That key is already used";
constexpr int32_t KEY_ROW_X = 92;
constexpr int32_t KEY_NAME_X = 380;
constexpr int32_t KEY_FIRST_Y = 184;
constexpr int32_t KEY_ROW_SPACING = 30;
// The capture loop skips both control keys, so holding one is neither taken nor refused. They
// still have entries in the name table, so a stored mapping that holds one can be shown.
constexpr uint8_t KEY_CONTROL_LEFT = 29;
constexpr uint8_t KEY_CONTROL_RIGHT = 157;

struct KeyName {
    uint8_t code;
    const char* name;
};
// Names for keys that `key_name` should not show as a typed character. This table is searched
// first, and a code not listed falls through to the character lookup, so an entry here overrides
// the character.
constexpr KeyName KEY_NAMES[] = {
    {12, "Minus"},        {13, "Equals"},       {14, "Delete Back"},
    {15, "Tab"},          {26, "Left Bracket"}, {27, "Right Bracket"},
    {28, "Enter"},        {29, "Ctrl Left"},    {39, "Semicolon"},
    {40, "Apostrophe"},   {41, "Accent Grave"}, {42, "Left Shift"},
    {43, "Backslash"},    {51, "Comma"},        {52, "Period"},
    {53, "Slash"},        {54, "Right Shift"},  {55, "Keypad Multiply"},
    {56, "Alt"},          {57, "Space"},        {58, "Caps Lock"},
    {59, "F1"},           {60, "F2"},           {61, "F3"},
    {62, "F4"},           {63, "F5"},           {64, "F6"},
    {65, "F7"},           {66, "F8"},           {67, "F9"},
    {68, "F10"},          {69, "Num Lock"},     {70, "Scroll Lock"},
    {71, "Keypad Home"},  {72, "Keypad Up"},    {73, "Keypad Pg Up"},
    {74, "Keypad Minus"}, {75, "Keypad Left"},  {76, "Keypad 5"},
    {77, "Keypad Right"}, {78, "Keypad Plus"},  {79, "Keypad End"},
    {80, "Keypad Down"},  {81, "Keypad Pg Dn"}, {82, "Keypad Ins"},
    {83, "Keypad Del"},   {87, "F11"},          {88, "F12"},
    {100, "F13"},         {101, "F14"},         {102, "F15"},
    {156, "Enter"},       {157, "Ctrl Right"},  {181, "Keypad Divide"},
    {184, "Alt Right"},   {199, "Home"},        {200, "Up Arrow"},
    {201, "Page Up"},     {203, "Left Arrow"},  {205, "Right Arrow"},
    {207, "End"},         {208, "Down Arrow"},  {209, "Page Down"},
    {210, "Insert"},      {211, "Delete"},
};

// The key, sound and no-joystick screens point at this one icon, so a change to its look or action
// reaches them all. The joystick screen has its own OK because its action must check the bindings
// first.
Icon ok_template = ok_button();
Icon back_template = back_button();

// Puts text at a position, whether or not the icon is already on screen. Callers use it both to
// create and to refresh, as when a key row goes from asked to answered.
Icon& place_text(Icon& icon, const char* text, int32_t x, int32_t y, int32_t font = TEXT_FONT) {
    // An icon still in the table must come out before the assignment below replaces its whole
    // contents, including whatever the table's drawing relies on.
    if (find_icon_slot(&icon) >= 0)
        remove_icon(&icon);
    icon = text_style(font, font);
    icon.text = text;
    place_icon(&icon, x, y, 0);
    return icon;
}
// Does nothing for an icon that was never placed, so leave callbacks can pass optional ones, such
// as the joystick arrows, without checking.
void take_away(Icon& icon) {
    if (find_icon_slot(&icon) >= 0)
        remove_icon(&icon);
}
void centre_on(Icon& icon, int32_t x) {
    centre_icon_text(&icon, x);
    calc_icon_extent(&icon);
}

// Returns a reference into the edit copy, so assigning to it changes a setting without touching
// the live ones. The change only counts once a leave callback copies the block across.
uint32_t& edit_word(uint32_t offset) {
    return base::edit_settings.word(offset);
}

// ---------------------------------------------------------------------------------------------------
// Key configuration.

void show_key_row(int32_t row, bool answered) {
    // Draws one prompt in either of two forms. With Up bound to code 200, the asked form reads
    // "Press key for Up :" and "(Up Arrow)" in the lit font, and the answered form reads "Key Up
    // :" and "Up Arrow" in the normal one.
    KeyConfigState& s = key_config;
    char name[32];
    // Read from the edit copy, so before the prompt is answered this is the old binding and
    // afterwards the new one. The caller must store the key before redrawing the row.
    const auto code = static_cast<uint8_t>(edit_word(key_row_offset(row)));
    key_name(code, name, sizeof name);
    if (answered) {
        std::snprintf(s.left_text[row], sizeof s.left_text[row], "Key %s :", KEY_PROMPTS[row]);
        std::snprintf(s.right_text[row], sizeof s.right_text[row], "%s", name);
    } else {
        std::snprintf(s.left_text[row], sizeof s.left_text[row], "Press key for %s :", KEY_PROMPTS[row]);
        std::snprintf(s.right_text[row], sizeof s.right_text[row], "(%s)", name);
    }
    const int32_t font = answered ? TEXT_FONT : LIT_FONT;
    // Rows run down from 184 in steps of 30, so row 3 sits at 274.
    const int32_t y = KEY_FIRST_Y + KEY_ROW_SPACING * row;
    place_text(s.left[row], s.left_text[row], KEY_ROW_X, y, font);
    place_text(s.right[row], s.right_text[row], KEY_NAME_X, y, font);
}

void show_key_help() {
    KeyConfigState& s = key_config;
    for (int32_t line = 0; line < 2; ++line) {
        // After the last answer `prompt` equals `KEY_ROWS`, one past the table. The test keeps the
        // index in range and blanks both help lines.
        const char* text = s.prompt < KEY_ROWS ? KEY_HELP[s.prompt][line] : "";
        place_text(s.help[line], text, 0, 120 + 24 * line, SMALL_FONT);
        centre_on(s.help[line], 320);
    }
}

void show_key_message(const char* text) {
    KeyConfigState& s = key_config;
    s.message_text = text;
    // Null means no message: the icon goes and nothing is placed. The capture loop passes it on an
    // accepted key, so an earlier refusal does not linger.
    if (text == nullptr) {
        take_away(s.message);
        return;
    }
    place_text(s.message, text, 300, 450, TEXT_FONT);
    centre_on(s.message, 320);
}

void key_configuration_enter(ScreenDef*) {
    KeyConfigState& s = key_config;
    // Destroying and rebuilding in place puts every field back to its initial value, including the
    // prompt number and the taken keys. It relies on leave having removed the icons, since their
    // storage is reused here.
    s.~KeyConfigState();
    new (&s) KeyConfigState();
    base::edit_settings = base::live_settings;
    // Both the input and the key table are cleared, or a key still marked as down from the
    // previous menu could be taken as the answer to the first prompt.
    platform::clear_input();
    std::fill(std::begin(platform::key_state_table), std::end(platform::key_state_table), uint8_t{0});
    show_key_row(0, false);
    show_key_help();
    // Nothing has the focus while keys are asked for: Enter and the arrows are keys to map.
    icon_table.focus = nullptr;
    icon_table.focus_group = 0;
}

void key_configuration_frame(ScreenDef* def) {
    KeyConfigState& s = key_config;
    // Keys are asked for only while the screen runs: as it fades in or leaves, its OK may already be
    // gone, and a key taken then would be one the player never saw asked for.
    if (s.prompt >= KEY_ROWS || runner.fading)
        return;
    // While keys are asked for, Return and the arrows are keys to map, not menu moves: the keys come in
    // here, before the menu reads them.
    platform::read_keyboard_buffer();
    // Scans from the lowest code up and handles at most one key per frame: each path that finds a
    // usable key returns. If two go down together, the lower code answers this prompt and the
    // other is left for a later frame.
    for (int32_t code = 1; code < 256; ++code) {
        // The top bit of an entry marks a key as down.
        if ((platform::key_state_table[code] & 0x80) == 0 || code == KEY_CONTROL_LEFT ||
            code == KEY_CONTROL_RIGHT)
            continue;
        const auto key = static_cast<uint8_t>(code);
        // Escape still leaves the screen after showing the refusal.
        if (code != 1)
            platform::key_state_table[code] = 0;
        // Refusal comes before the duplicate test. In both cases the prompt number stays put, so
        // the same action is asked for again.
        if (key_refused(key)) {
            show_key_message(REFUSED_MESSAGE);
            return;
        }
        // Only the first `prompt` entries are answers given in this visit. Old bindings of later
        // prompts do not count, so Up may take the key that Down used to have; Down is then asked
        // for and must get another.
        if (std::find(s.taken, s.taken + s.prompt, key) != s.taken + s.prompt) {
            show_key_message(DUPLICATE_MESSAGE);
            return;
        }
        show_key_message(nullptr);
        s.taken[s.prompt] = key;
        // The store comes before `show_key_row`, which reads the name back from this word.
        edit_word(key_row_offset(s.prompt)) = key;
        show_key_row(s.prompt, true);
        ++s.prompt;
        // Asks for the next action, or after the last one gives the focus to the screen's own
        // focus item, here OK. Until then nothing had the focus, so Enter could not press a
        // button.
        if (s.prompt < KEY_ROWS) {
            show_key_row(s.prompt, false);
        } else if (def->focus_item != nullptr && def->focus_item->live != nullptr) {
            icon_table.focus_group = def->focus_item->key;
            set_focus_icon(def->focus_item->live);
        }
        // Runs after the prompt number has moved on, so the help matches the action now being
        // asked for, or goes blank at the end.
        show_key_help();
        return;
    }
}

void key_configuration_leave(ScreenDef*) {
    KeyConfigState& s = key_config;
    // Prompts not answered still hold the codes copied at entry, so OK after a partial run keeps
    // the old bindings for the rest. The mapping is applied after the copy because it reads the
    // live settings.
    if (runner.screen_result == RESULT_OK) {
        base::live_settings = base::edit_settings;
        base::apply_key_mapping(base::live_settings);
    }
    for (int32_t row = 0; row < KEY_ROWS; ++row) {
        take_away(s.left[row]);
        take_away(s.right[row]);
    }
    for (Icon& icon : s.help)
        take_away(icon);
    take_away(s.message);
    runner.escape_handler = nullptr;
}

const char* const KEY_BACKGROUND[] = {data_set::BACKGROUND_KEY_CONFIGURATION,
                                      "front_en\\front_end_gfx\\menu_screens\\hw\\key configuration.tga"};
ScreenItem key_items[] = {{1, &ok_template, 110, 450, nullptr}, {1, &back_template, 50, 450, nullptr}};

// ---------------------------------------------------------------------------------------------------
// Joystick configuration.

constexpr const char* FUNCTION_NAMES[JOYSTICK_FUNCTIONS] = {"Pass / Tackle", "Kick / Select",
                                                            "Speed Burst / Fend", "Quit"};
// Each function has its own run of words, one per joystick, 4 bytes apart. The second joystick's
// kick word is therefore at `JOY_KICK_SELECT` + 4.
constexpr uint32_t FUNCTION_OFFSETS[JOYSTICK_FUNCTIONS] = {so::JOY_PASS_TACKLE, so::JOY_KICK_SELECT,
                                                           so::JOY_SPEEDBURST_FEND, so::JOY_QUIT};
// This row gets special text on a joystick with too few buttons, so it must stay in step with the
// order of `FUNCTION_NAMES`.
constexpr int32_t SPEED_BURST_ROW = 2;
constexpr const char* MULTIPORT_NAME = "Gravis GrIP MultiPort";
// Font 7 of the front end's set sits in slot 5.
constexpr int32_t JOYSTICK_NAME_FONT = 5;
constexpr const char* HELP_LINES[] = {
    "With the ball:",
    "Kick: Button A",
    "Handball: Button B",
    "Speed burst: Buttons A+B",
    "Without the ball:",
    "Tackle: Button B",
    "Select player: Button A",
    "Fighting:",
    "Hook: Button A and direction",
    "Uppercut: Button B and direction",
    "Head butt:",
    "   Buttons B and C together",
    "Submit: Button D",
};

// Turns a negative count into 0, so callers can use it in limits and comparisons without a
// separate failure case.
int32_t joystick_count() {
    return std::max(platform::get_joystick_count(), 0);
}

// Reaches the string control holding a row's text, by way of the select control's current item.
// The result is null when the row is not built or has no selected item, and callers must test for
// that.
A_STRING_CONTROL* row_item(int32_t row) {
    A_CONTROL* select = joystick_config.rows[row];
    if (select == nullptr)
        return nullptr;
    A_CONTROL* item = selected_item(control_data<A_SELECT_CONTROL>(select));
    return item != nullptr ? control_data<A_STRING_CONTROL>(item) : nullptr;
}

// Redraws one row from the mask of the shown joystick. With two buttons, rows 0 and 1 show their
// bindings, row 2 shows "Button A+B" and row 3 shows "Not Configured".
void show_row(int32_t row) {
    JoystickConfigState& s = joystick_config;
    A_STRING_CONTROL* item = row_item(row);
    if (item == nullptr)
        return;
    char text[32];
    if (row >= s.functions)
        std::snprintf(text, sizeof text, "%s", row == SPEED_BURST_ROW ? "Button A+B" : "Not Configured");
    else
        joystick_button_name(s.masks[s.joystick][row], text, sizeof text);
    // The control is hidden before its text and flags change and drawn again after, so the icons
    // are rebuilt from the new values.
    hide_control(item->owner);
    set_string_control_text(item, text);
    // A row the joystick has no button for cannot be chosen.
    item->icons.value_flags = row < s.functions ? ICON_FOCUSABLE | ICON_SIDE_KEYS : 0;
    draw_control(item->owner);
}

// Moves the focus only if the row's icon is actually in the icon table; otherwise the old focus
// stays. The group is set along with the icon so the two agree.
void focus_row(int32_t row) {
    if (A_STRING_CONTROL* item = row_item(row); item != nullptr && find_icon_slot(&item->icons.value) >= 0) {
        icon_table.focus_group = item->icons.value_key;
        set_focus_icon(&item->icons.value);
    }
}

// Steps down with wrap-round over the rows that can be bound. With 2 functions, row 0 leads to 1
// and row 1 back to 0; rows 2 and 3 are never reached.
int32_t next_row(int32_t row, int32_t functions) {
    return row + 1 >= std::min(functions, JOYSTICK_FUNCTIONS) ? 0 : row + 1;
}

// Finds the chosen row by comparing the control data passed in with that of the four selects. It
// only records the row and a request; the frame callback passes the request to
// `joystick_capture_step`.
void row_chosen(void* owner, Icon*, int32_t) {
    JoystickConfigState& s = joystick_config;
    for (int32_t row = 0; row < JOYSTICK_FUNCTIONS; ++row)
        if (s.rows[row] != nullptr && s.rows[row]->data == owner)
            s.current = row;
    s.capture_requested = true;
}

void show_joystick() {
    JoystickConfigState& s = joystick_config;
    // Capped at 4, the number of rows. The capture and row code use it as the limit of what can be
    // bound on this joystick, so it must be set before the rows are shown.
    s.functions =
        static_cast<int32_t>(std::min<uint32_t>(platform::get_joystick_button_count(s.joystick), 4));
    const char* name = teams::match_settings.controller_names[s.joystick];
    if (name[0] != '\0')
        std::snprintf(s.name_text, sizeof s.name_text, "%.31s", name);
    else
        std::snprintf(s.name_text, sizeof s.name_text, "Joystick %d", s.joystick + 1);
    place_text(s.name, s.name_text, 0, 148, JOYSTICK_NAME_FONT);
    right_align_icon_text(&s.name, 192);
    calc_icon_extent(&s.name);

    host::InputDeviceInstance info{};
    platform::get_joystick_device_info(s.joystick, &info);
    const uint32_t buttons = platform::get_joystick_button_count(s.joystick);
    const char* kind = "";
    // The product name is tested before the button count, so a matching device gets its own label
    // however many buttons it reports. Otherwise 4 or more buttons, then 2 or more, choose the
    // word, and fewer leave it empty.
    if (std::strncmp(info.product_name, MULTIPORT_NAME, sizeof info.product_name) == 0)
        kind = " Gravis";
    else if (buttons >= 4)
        kind = " GamePad";
    else if (buttons >= 2)
        kind = " Joystick";
    std::snprintf(s.caption_text, sizeof s.caption_text, "Controller:%s", kind);
    place_text(s.caption, s.caption_text, 60, 100, TEXT_FONT);
    for (int32_t row = 0; row < JOYSTICK_FUNCTIONS; ++row)
        show_row(row);
    // Switching joystick starts again at the first row, armed, so the next button press can be
    // taken at once.
    s.current = 0;
    s.armed = true;
    focus_row(0);
}

void step_joystick(int32_t, Icon* icon, ScreenDef*) {
    JoystickConfigState& s = joystick_config;
    const int32_t count = std::max(std::min(joystick_count(), CONFIGURED_JOYSTICKS), 1);
    // Adding `count` before subtracting keeps the left side from going negative. With 2 joysticks,
    // going back from 0 gives (0 + 2 - 1) % 2 = 1. The count is at least 1, so the remainder never
    // divides by zero.
    s.joystick = icon == &s.next ? (s.joystick + 1) % count : (s.joystick + count - 1) % count;
    show_joystick();
}

void joystick_ok_check(int32_t, Icon*, ScreenDef*) {
    const int32_t player = joystick_unset_player();
    // Zero means no player lacks a button, and the screen result is then left as it stands.
    if (player == 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "Player %d must configure all buttons", player);
    report_error(-30, text, set_result_ok, nullptr, nullptr);
    // The pop-up's own OK sets the shared result. Clearing it afterwards keeps this screen
    // running, so the player can finish the bindings instead of leaving with some missing.
    runner.screen_result = 0;
}

void joystick_configuration_enter(ScreenDef*) {
    JoystickConfigState& s = joystick_config;
    s.~JoystickConfigState();
    new (&s) JoystickConfigState();
    platform::clear_input();
    runner.escape_handler = nullptr;
    base::edit_settings = base::live_settings;
    // Bindings are edited in `masks` and not in the edit copy, so stepping between joysticks keeps
    // the changes made to each until leave writes them back.
    for (int32_t j = 0; j < CONFIGURED_JOYSTICKS; ++j)
        for (int32_t f = 0; f < JOYSTICK_FUNCTIONS; ++f)
            s.masks[j][f] = edit_word(FUNCTION_OFFSETS[f] + 4 * static_cast<uint32_t>(j));
    // The remembered joystick may have been unplugged, so the choice is held to those present.
    // With no joystick the upper limit becomes 0 rather than -1, which keeps the clamp's range
    // valid.
    s.joystick = std::clamp(flow_state.chosen_joystick, 0, std::max(joystick_count() - 1, 0));
    create_list(&s.panel);
    for (int32_t row = 0; row < JOYSTICK_FUNCTIONS; ++row) {
        // A select with a single item serves as a row of changeable text: `show_row` rewrites that
        // item in place, and choosing it reports through `row_chosen`.
        const char* items[] = {"Not Configured"};
        s.rows[row] = add_select(s.panel, FUNCTION_NAMES[row], items, 1, 60, 190 + 60 * row, 220, 0);
        control_data<A_SELECT_CONTROL>(s.rows[row])->callbacks.on_chosen = row_chosen;
        control_data<A_STRING_CONTROL>(selected_item(control_data<A_SELECT_CONTROL>(s.rows[row])))
            ->icons.value_key = 3;
    }
    draw_control_list(s.panel);
    // With a single joystick there is nothing to step to, so the arrows are not placed. Leave can
    // still pass them to `take_away`.
    if (joystick_count() > 1) {
        s.previous = sprite_button(data_set::common_frames::SMALL_UP, data_set::common_frames::SMALL_UP_LIT);
        s.next = sprite_button(data_set::common_frames::SMALL_DOWN, data_set::common_frames::SMALL_DOWN_LIT);
        s.previous.states[ICON_SELECTED].on_action = step_joystick;
        s.next.states[ICON_SELECTED].on_action = step_joystick;
        place_icon(&s.previous, 28, 119, 4);
        place_icon(&s.next, 28, 159, 4);
    }
    for (size_t i = 0; i < std::size(HELP_LINES); ++i) {
        const bool heading = i == 0 || i == 4 || i == 7;
        place_text(s.help[i], HELP_LINES[i], 330, 110 + 22 * static_cast<int32_t>(i),
                   heading ? TEXT_FONT : SMALL_FONT);
    }
    show_joystick();
}

void joystick_configuration_frame(ScreenDef*) {
    JoystickConfigState& s = joystick_config;
    platform::read_keyboard_controller();
    platform::read_device_controller(s.joystick);
    // Updating the controls comes before the capture test below, so a row chosen in this frame is
    // handled in this frame.
    update_control_list(s.panel);
    const platform::ControllerState& record = platform::controllers.records[s.joystick];
    // 32 stands for no button, one past the highest bit. The loop below picks the lowest button
    // that is down, so with buttons 1 and 3 held, button 1 counts.
    int32_t button = 32;
    for (int32_t bit = 0; bit < 32; ++bit) {
        if ((record.buttons >> bit) & 1u) {
            button = bit;
            break;
        }
    }
    // Arms the capture once the buttons are all up. A held button thus binds one row and cannot
    // run on into the next ones in later frames.
    if (button == 32)
        s.armed = true;
    // Either a chosen row or a pressed button starts a capture step. A choice without a joystick
    // button only moves the focus, because 32 fails the button test there.
    if (s.capture_requested || button < 32) {
        s.capture_requested = true;
        joystick_capture_step(button, record.directions);
    }
}

void joystick_configuration_leave(ScreenDef*) {
    JoystickConfigState& s = joystick_config;
    for (Icon* icon : {&s.name, &s.caption, &s.previous, &s.next})
        take_away(*icon);
    for (Icon& icon : s.help)
        take_away(icon);
    // Writes back the masks of all configured joysticks, not just the one shown. Those not touched
    // return the values loaded at entry.
    if (runner.screen_result == RESULT_OK) {
        for (int32_t j = 0; j < CONFIGURED_JOYSTICKS; ++j)
            for (int32_t f = 0; f < JOYSTICK_FUNCTIONS; ++f)
                edit_word(FUNCTION_OFFSETS[f] + 4 * static_cast<uint32_t>(j)) = s.masks[j][f];
        base::live_settings = base::edit_settings;
        // The settings copy alone does not tell the input code about the new bindings, so they are
        // passed on too, in row order: pass, kick, speed burst, quit.
        for (int32_t j = 0; j < CONFIGURED_JOYSTICKS; ++j)
            platform::set_joystick_buttons(
                j, static_cast<uint8_t>(s.masks[j][0]), static_cast<uint8_t>(s.masks[j][1]),
                static_cast<uint8_t>(s.masks[j][2]), static_cast<uint8_t>(s.masks[j][3]));
    }
    free_control_list(&s.panel);
    runner.escape_handler = nullptr;
}

// An ordinary OK button whose action is replaced by the check for unbound buttons.
Icon joystick_ok = [] {
    Icon icon = ok_button();
    icon.states[ICON_SELECTED].on_action = joystick_ok_check;
    return icon;
}();
const char* const JOYSTICK_BACKGROUND[] = {data_set::BACKGROUND_JOYSTICK_CONFIGURATION,
                                           "front_en\\front_end_gfx\\menu_screens\\joystick config.tga"};
ScreenItem joystick_items[] = {{1, &back_template, 50, 450, nullptr}, {1, &joystick_ok, 110, 450, nullptr}};

// The screen without a joystick: the system's game controller panel, or OK.
void open_control_panel(int32_t, Icon*, ScreenDef*) {
    platform::run_input_control_panel();
}
void no_joystick_frame(ScreenDef*) {
    platform::read_keyboard_controller();
}
Icon no_joystick_text = [] {
    Icon icon = text_style(TEXT_FONT, TEXT_FONT);
    icon.text = "No Joystick";
    return icon;
}();
Icon control_panel_icon = [] {
    Icon icon = menu_text("Game Controllers", 0);
    icon.states[ICON_SELECTED].on_action = open_control_panel;
    return icon;
}();
ScreenItem no_joystick_items[] = {{1, &ok_template, 110, 450, nullptr},
                                  {0, &no_joystick_text, 262, 220, nullptr},
                                  {1, &control_panel_icon, 236, 280, nullptr}};

// ---------------------------------------------------------------------------------------------------
// Sound.

constexpr uint32_t SWITCH_OFFSETS[4] = {so::COMMENTARY, so::SFX, so::CROWD, so::SECOND_VOICE};
constexpr uint32_t VOLUME_OFFSETS[3] = {so::COMMENTARY_VOLUME, so::SFX_VOLUME, so::CROWD_VOLUME};
constexpr const char* SWITCH_NAMES[4] = {"Commentary", "Effects", "Crowd", "Second Voice"};
constexpr const char* TEST_SAMPLES[3] = {"orb99_sfx\\commtest.wav", "orb99_sfx\\sfxtest.wav",
                                         "orb99_sfx\\crowd.wav"};
constexpr int32_t SLIDER_X = 334;
constexpr int32_t SLIDER_YS[3] = {142, 267, 392};
// Written at each entry to the sound screen. `refresh_test_volumes` uses the second value as the
// master level for the test sounds.
constexpr uint32_t SOUND_SCREEN_DEFAULTS[3] = {255, 255, 67};

void sound_switch_pressed(int32_t, Icon* icon, ScreenDef*);

// Rebuilds one switch from the edit copy, with a label such as "Crowd: Off". The whole icon is
// made anew, so its action and index have to be set again as well.
void show_switch(int32_t i) {
    SoundConfigState& s = sound_config;
    const bool on = edit_word(SWITCH_OFFSETS[i]) != 0;
    std::snprintf(s.switch_text[i], sizeof s.switch_text[i], "%s: %s", SWITCH_NAMES[i], on ? "On" : "Off");
    Icon& icon = s.switches[i];
    // Noted before the icon is taken away, so the focus can be given back to the rebuilt one and
    // keyboard users do not lose their place after a flip.
    const bool had_focus = icon_table.focus == &icon;
    take_away(icon);
    icon = menu_text(s.switch_text[i], 0);
    // The switch's five states take their look again after a flip.
    icon.states[ICON_SELECTED].on_action = sound_switch_pressed;
    // Carries the switch's index to `sound_switch_pressed`, which has no other way to tell the
    // four icons apart.
    icon.message_byte = static_cast<uint8_t>(i);
    // The first three line up with their sliders; the second voice sits 40 below commentary, at
    // 182.
    place_icon(&icon, 90, i < 3 ? SLIDER_YS[i] : SLIDER_YS[0] + 40, 2);
    if (had_focus)
        set_focus_icon(&icon);
}

bool sample_loaded(int32_t i) {
    return sound_config.samples[i] >= 0;
}

// Stops the sample before starting it again, so repeated calls do not pile up copies of the same
// test sound. The new voice is kept for later volume changes.
void play_test(int32_t i, int32_t volume) {
    if (!sample_loaded(i))
        return;
    platform::stop_sample(sound_config.samples[i]);
    sound_config.voices[i] =
        platform::play_sample(sound_config.samples[i], -1, 0, static_cast<uint32_t>(volume), 0, -1);
}

void stop_test(int32_t i) {
    if (sample_loaded(i))
        platform::stop_sample(sound_config.samples[i]);
    // A voice of -1 tells `refresh_test_volumes` that the sound is not playing and must be
    // started, not just adjusted.
    sound_config.voices[i] = -1;
}

void sound_switch_pressed(int32_t, Icon* icon, ScreenDef*) {
    const int32_t i = icon->message_byte;
    uint32_t& word = edit_word(SWITCH_OFFSETS[i]);
    word = word != 0 ? 0 : 1;
    // Stopping first clears the voice, so the refresh starts the sound afresh if the switch is now
    // on and leaves it silent if off. The second voice has no test sound and skips this.
    if (i < 3) {
        stop_test(i);
        refresh_test_volumes();
    }
    for (int32_t n = 0; n < 4; ++n)
        show_switch(n);
}

void sound_slider_moved(void*, Icon*, int32_t) {
    refresh_test_volumes();
}

void sound_configuration_enter(ScreenDef*) {
    SoundConfigState& s = sound_config;
    s.~SoundConfigState();
    new (&s) SoundConfigState();
    presentation::stop_cd_music();
    base::edit_settings = base::live_settings;
    for (int32_t i = 0; i < 3; ++i) {
        // Set in the live settings as well as in the edit copy, so these three values stay even
        // when the player leaves with Back.
        base::live_settings.word(so::SOUND_SCREEN_VALUES + 4 * static_cast<uint32_t>(i)) =
            SOUND_SCREEN_DEFAULTS[i];
        edit_word(so::SOUND_SCREEN_VALUES + 4 * static_cast<uint32_t>(i)) = SOUND_SCREEN_DEFAULTS[i];
        // A test sound the data does not hold is left silent.
        if (platform::file_exists(TEST_SAMPLES[i]) != 0)
            s.samples[i] = platform::load_sample(platform::resolve_data_path(TEST_SAMPLES[i]), -1, 1);
        // The sliders run from 0 to 127, so a larger stored value is cut to fit. A stored 200
        // becomes 127, and the first frame then writes 127 into the edit copy.
        s.volumes[i] = static_cast<int32_t>(std::min<uint32_t>(edit_word(VOLUME_OFFSETS[i]), 127));
    }
    create_list(&s.panel);
    // The sliders are given the addresses of `volumes`, so the state object must outlive the
    // panel, and the values must be loaded before this point.
    for (int32_t i = 0; i < 3; ++i)
        create_value_slider(s.panel, &s.volumes[i], 0, 127, SLIDER_X, SLIDER_YS[i], sound_slider_moved);
    draw_control_list(s.panel);
    for (int32_t i = 0; i < 4; ++i)
        show_switch(i);
    refresh_test_volumes();
}

void sound_configuration_frame(ScreenDef*) {
    SoundConfigState& s = sound_config;
    update_control_list(s.panel);
    for (int32_t i = 0; i < 3; ++i) {
        // The sliders change `volumes`, while the test sounds are computed from the edit copy.
        // Copying a changed level across and refreshing again is what makes it heard, and what
        // lets OK save it.
        if (s.volumes[i] != static_cast<int32_t>(edit_word(VOLUME_OFFSETS[i]))) {
            edit_word(VOLUME_OFFSETS[i]) = static_cast<uint32_t>(s.volumes[i]);
            refresh_test_volumes();
        }
    }
}

void sound_configuration_leave(ScreenDef*) {
    SoundConfigState& s = sound_config;
    // The running game's sound variables are set directly, besides saving the settings. The second
    // voice has no such variable here and travels only with the settings copy.
    if (runner.screen_result == RESULT_OK) {
        presentation::sfx_volume = static_cast<uint8_t>(edit_word(so::SFX_VOLUME));
        presentation::sfx_enabled = edit_word(so::SFX);
        presentation::commentary_volume = static_cast<uint8_t>(edit_word(so::COMMENTARY_VOLUME));
        presentation::crowd_volume = static_cast<uint8_t>(edit_word(so::CROWD_VOLUME));
        presentation::commentary_enabled = edit_word(so::COMMENTARY);
        presentation::crowd_enabled = edit_word(so::CROWD);
        base::live_settings = base::edit_settings;
        // By now the OK has done its work, and the caller sees the same result as for Back.
        // `run_sound_configuration` ends its loop on either.
        runner.screen_result = RESULT_BACK;
    }
    for (int32_t i = 0; i < 3; ++i) {
        if (sample_loaded(i)) {
            // The sound is stopped before its sample is freed. The slot is then set to -1, so
            // `sample_loaded` no longer reports it.
            stop_test(i);
            platform::free_sample(platform::sample_slot(s.samples[i]));
        }
        s.samples[i] = -1;
    }
    for (Icon& icon : s.switches)
        take_away(icon);
    free_control_list(&s.panel);
    runner.escape_handler = nullptr;
}

const char* const SOUND_BACKGROUND[] = {data_set::BACKGROUND_SOUND_CONFIGURATION,
                                        "front_en\\front_end_gfx\\menu_screens\\hw\\sound configuration.tga"};
ScreenItem sound_items[] = {{1, &ok_template, 110, 450, nullptr}, {1, &back_template, 50, 450, nullptr}};

ScreenDef make_screen(const char* name, const char* const* background, ScreenItem* items, int16_t count,
                      ScreenCallback enter, ScreenCallback frame, ScreenCallback leave, const char* title) {
    ScreenDef def;
    def.name = name;
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = background;
    def.items = items;
    def.item_count = count;
    // The first item gets the focus, so the order of the item arrays matters: the joystick screen
    // lists Back first, the others OK.
    def.focus_item = &items[0];
    def.on_enter = enter;
    def.on_frame = frame;
    def.on_leave = leave;
    def.title_text = title;
    def.title_x = 20;
    def.title_y = 20;
    return def;
}

void no_joystick_enter(ScreenDef*) {
    platform::clear_input();
}

} // namespace

KeyConfigState key_config;
JoystickConfigState joystick_config;
SoundConfigState sound_config;

ScreenDef key_configuration_screen =
    make_screen("key configuration", KEY_BACKGROUND, key_items, 2, key_configuration_enter,
                key_configuration_frame, key_configuration_leave, "KEY CONFIGURATION");
ScreenDef joystick_configuration_screen = make_screen(
    "joystick configuration", JOYSTICK_BACKGROUND, joystick_items, 2, joystick_configuration_enter,
    joystick_configuration_frame, joystick_configuration_leave, "Joystick Configuration");
// Has no leave callback because its enter only clears the input and places nothing.
ScreenDef no_joystick_screen =
    make_screen("no joystick", JOYSTICK_BACKGROUND, no_joystick_items, 3, no_joystick_enter,
                no_joystick_frame, nullptr, "Joystick Configuration");
ScreenDef sound_configuration_screen =
    make_screen("sound configuration", SOUND_BACKGROUND, sound_items, 2, sound_configuration_enter,
                sound_configuration_frame, sound_configuration_leave, "SOUND CONFIGURATION");

// Fills the caller's buffer and returns it, so the call can be used inside an expression. Code 57
// gives "Space" from the table; a code with neither an entry nor a character gives an empty
// string.
const char* key_name(uint8_t code, char* buffer, size_t capacity) {
    for (const KeyName& entry : KEY_NAMES) {
        if (entry.code == code) {
            std::snprintf(buffer, capacity, "%s", entry.name);
            return buffer;
        }
    }
    const uint8_t character = key_character(CHARACTERS_TEXT, code, false);
    if (character == 0)
        std::snprintf(buffer, capacity, "%s", "");
    else
        std::snprintf(buffer, capacity, "%c", std::toupper(character));
    return buffer;
}

// Tells which codes may not be bound. By the name table these include Enter, Home, End, Page Up,
// Page Down, Insert, Delete and F1 to F12, the last two listed singly because their codes lie
// outside the 59 to 68 range. Code 1 is Escape, which must stay free to leave the screen.
bool key_refused(uint8_t code) {
    switch (code) {
    case 1:
    case 28:
    case 156:
    case 25:
    case 19:
    case 86:
    case 199:
    case 207:
    case 201:
    case 209:
    case 210:
    case 211:
    case 87:
    case 88:
        return true;
    default:
        return code >= 59 && code <= 68;
    }
}

// Row 3 gives `KEY_MAPPING` + 12. A row out of range is held to the first or last word, so a bad
// index cannot reach a neighbouring setting.
uint32_t key_row_offset(int32_t row) {
    // Start-up binds up from the first word, down from the second, left from the third and right from the
    // fourth, whatever the words are called in the store.
    return so::KEY_MAPPING + 4 * static_cast<uint32_t>(std::clamp(row, 0, KEY_ROWS - 1));
}

const char* joystick_button_name(uint32_t mask, char* buffer, size_t capacity) {
    // This early return is also what lets the loop below end: with no bit set it would never find
    // one.
    if (mask == 0) {
        std::snprintf(buffer, capacity, "%s", "Not Configured");
        return buffer;
    }
    // Names the lowest set bit, counting from 1: mask 4 has bit 2 set and reads "Fire 3".
    int32_t bit = 0;
    while (((mask >> bit) & 1u) == 0)
        ++bit;
    std::snprintf(buffer, capacity, "Fire %d", bit + 1);
    return buffer;
}

// Handles one request: first moves between rows by the stick, then binds the button, if there is
// one, to the current row. A bound row passes the focus to the next, so a player can go through
// them by pressing one button after another.
void joystick_capture_step(int32_t button, uint8_t directions) {
    JoystickConfigState& s = joystick_config;
    if (!s.capture_requested)
        return;
    // Cleared before anything else, so an early return does not leave the request to run again
    // next frame.
    s.capture_requested = false;
    // At least 1, so that wrapping upwards cannot give row -1 on a joystick without buttons. The
    // test on `s.current` below still stops such a joystick from binding anything.
    const int32_t functions = std::max(s.functions, 1);
    if ((directions & platform::DIR_DOWN) != 0)
        s.current = next_row(s.current, functions);
    if ((directions & platform::DIR_UP) != 0)
        s.current = s.current <= 0 ? std::min(functions, JOYSTICK_FUNCTIONS) - 1 : s.current - 1;
    focus_row(s.current);
    const uint32_t buttons = platform::get_joystick_button_count(s.joystick);
    // Ends the step when no button is down (32), when the last one has not been released, or when
    // the row is beyond what this joystick can bind. Moves of the focus made above still stand.
    if (button >= static_cast<int32_t>(buttons) || !s.armed || s.current >= s.functions)
        return;
    s.armed = false;
    uint32_t* masks = s.masks[s.joystick];
    const uint32_t mask = 1u << button;
    // Only rows above the current one are protected: a button they use is refused with a message.
    // A row below that has it simply loses it, in the loop at the end.
    for (int32_t row = 0; row < s.current; ++row) {
        if (masks[row] == mask) {
            report_error(35, nullptr, set_result_ok, nullptr, nullptr);
            // As in the OK check, the pop-up's result is cleared so that closing it does not end
            // this screen.
            runner.screen_result = 0;
            return;
        }
    }
    // Pressing the button a row already has clears that row, which is how a binding is removed.
    masks[s.current] = masks[s.current] == mask ? 0 : mask;
    show_row(s.current);
    s.current = next_row(s.current, functions);
    focus_row(s.current);
    // Clears later rows that share a button with an earlier one. With masks 1, 2, 4, 8, pressing
    // the third button on row 0 gives 4, 2, 0, 8. Zeros are passed over, since several rows may be
    // unset at once.
    for (int32_t row = 1; row < JOYSTICK_FUNCTIONS; ++row) {
        for (int32_t earlier = 0; earlier < row; ++earlier) {
            if (masks[row] != 0 && masks[row] == masks[earlier]) {
                masks[row] = 0;
                show_row(row);
            }
        }
    }
}

// Returns the number, from 1, of the first player with an unbound button, or 0 if there is none. A
// joystick with fewer than 4 buttons needs only the first two functions; the others need all four.
int32_t joystick_unset_player() {
    const int32_t count = std::min(joystick_count(), CONFIGURED_JOYSTICKS);
    for (int32_t j = 0; j < count; ++j) {
        const int32_t needed = platform::get_joystick_button_count(j) < 4 ? 2 : 4;
        for (int32_t f = 0; f < needed; ++f)
            if (joystick_config.masks[j][f] == 0)
                return j + 1;
    }
    return 0;
}

// Scales by a master level where 255 means full: 100 at 255 stays 100, and 100 at 128 gives 12800
// / 255 = 50. The product is taken in 64 bits, so it cannot overflow first.
int32_t test_volume(int32_t volume, uint32_t master) {
    return static_cast<int32_t>(static_cast<int64_t>(volume) * static_cast<int64_t>(master) / 255);
}

// Brings the test sounds in line with the edit copy: stops those switched off, starts those with
// no voice, and adjusts a playing one only if its level changed. Commentary is started again on
// each call while switched on.
void refresh_test_volumes() {
    SoundConfigState& s = sound_config;
    const uint32_t master = edit_word(so::SOUND_SCREEN_VALUES + 4);
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t volume = test_volume(static_cast<int32_t>(edit_word(VOLUME_OFFSETS[i])), master);
        const bool on = edit_word(SWITCH_OFFSETS[i]) != 0;
        // Compared before the stored level is replaced on the next line, or a change would never
        // be seen.
        const bool changed = volume != s.shown_volumes[i];
        s.shown_volumes[i] = volume;
        if (!sample_loaded(i))
            continue;
        if (!on)
            stop_test(i);
        else if (s.voices[i] < 0 || i == 0)
            play_test(i, volume); // the commentary's test phrase starts again
        else if (changed)
            platform::set_sample_volume(s.samples[i], s.voices[i], static_cast<uint32_t>(volume));
    }
}

void run_key_configuration() {
    run_screen(&key_configuration_screen);
}

void run_joystick_configuration() {
    // The count is taken once per call. After a joystick is set up through the control panel, this
    // function has to be called again to reach the configuration screen.
    if (joystick_count() <= 0) {
        run_screen(&no_joystick_screen);
        return;
    }
    run_screen(&joystick_configuration_screen);
}

void run_sound_configuration() {
    // Any result other than OK or Back opens the screen again, unless the program is quitting.
    // Entry reloads the edit copy, so unsaved changes are lost on such a reopening.
    do {
        run_screen(&sound_configuration_screen);
    } while (runner.screen_result != RESULT_OK && runner.screen_result != RESULT_BACK && quit_flag == 0);
}

} // namespace orb::frontend
