/*
 * Lets the player put joysticks and the keyboard on the home team, the away team or neither.
 * Entering saves the sides as they stand, lists the devices, then places pictures, arrows and
 * badges; the per-frame step reads input, turns directions into moves and slides the pictures;
 * leaving takes the icons out again. The three share controller_state and must run in that order.
 * A move is stored in the platform's records and the match settings at once, and the picture
 * catches up over the following frames. Callbacks report through runner.screen_result or through a
 * message code that the next frame shows.
 */
#include "frontend/controller_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/data_set.h"
#include "base/program.h"
#include "frontend/error_popup.h"
#include "frontend/flow.h"
#include "frontend/screens.h"
#include "gfx2d/screen.h"
#include "gfx2d/sprite_sets.h"
#include "host/clock.h"
#include "host/input.h"
#include "hwdisplay/texture_table.h"
#include "platform/controllers.h"
#include "platform/input.h"
#include "teams/competition_state.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::frontend {
namespace {

namespace cf = data_set::common_frames;

// Rows stand at y 180, 257, 334 and 411. Entry i starts at 180 + 77 * i, and a scroll shifts the
// entries' y values while the arrows keep their rows.
constexpr int32_t FIRST_ROW_Y = 180;
constexpr int32_t ROW_SPACING = 77;
constexpr int32_t SHOWN_ROWS = 4;
constexpr int32_t SLIDE_PIXELS = 6;
constexpr int32_t SCROLL_PIXELS = 5;
constexpr int32_t SCROLL_FRAMES = 15;
constexpr int32_t SCROLL_ROW_CHANGE = 7;
constexpr uint32_t MESSAGE_MS = 2800;
constexpr int32_t LEFT_ARROW_X = 191;
constexpr int32_t RIGHT_ARROW_X = 451;
constexpr uint8_t RESULT_KEYBOARD = 5;
constexpr uint8_t RESULT_JOYSTICK_PICTURE = 6;
constexpr uint8_t SIDE_LOOK = 5;
constexpr uint8_t MIDDLE_LOOK = 4;
constexpr const char* MULTIPORT_NAME = "Gravis GrIP MultiPort";

// The frame code compares this pointer, not the characters, to see whether the instruction is
// already on the line. Pass this constant to show_message, not an equal literal.
constexpr const char* INSTRUCTION = "Click On The Controller To Reassign Its Buttons";
// The index is the message code: the badges post 1 and 2, the pictures 3, and may_join 4 and 5.
// Code 0 means nothing is waiting. The clamp in controller_screen_frame has to follow the size of
// this table.
constexpr const char* MESSAGES[] = {"",
                                    "Home Team",
                                    "Away Team",
                                    INSTRUCTION,
                                    "Cannot Assign Controller To CPU Team During Tournament",
                                    "Cannot Assign More Than Four Controllers To A Team"};

ControllerScreenState& st() {
    return controller_state;
}

bool in_competition() {
    return teams::game_type >= 4 && teams::game_type <= 6;
}

// A negative count is taken as zero, so the result can serve as a loop limit.
int32_t joystick_count() {
    return std::max(platform::get_joystick_count(), 0);
}

// The focused and selected states take the lit frame and the remaining states the normal one.
void set_sprite_look(Icon& icon, const gfx2d::SpriteHandle* frames, int32_t normal, int32_t lit) {
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s) {
        icon.states[s].frames = frames;
        icon.states[s].frame = static_cast<uint8_t>(s == ICON_FOCUSED || s == ICON_SELECTED ? lit : normal);
    }
}

void controller_clicked(int32_t, Icon* icon, ScreenDef*) {
    // Joysticks are listed first and in device order, so the entry index stored here is also the
    // joystick's device number.
    runner.screen_result = RESULT_JOYSTICK_PICTURE;
    flow_state.chosen_joystick = icon->entry_index;
}
void keyboard_clicked(int32_t, Icon*, ScreenDef*) {
    runner.screen_result = RESULT_KEYBOARD;
}
void set_controller_message(int32_t, Icon* icon, ScreenDef*) {
    // Stores the code only. The text changes in the next controller_screen_frame, and a later code
    // posted before that replaces this one.
    st().message = icon->message_byte;
}

// All five states take the look's frame; the picture keeps its click action and loses the message.
void take_look(ControllerEntry& entry, bool side) {
    const auto frame = static_cast<uint8_t>(data_set::controller_frames::frame(entry.kind, false));
    const IconCallback click = entry.kind == KIND_KEYBOARD ? keyboard_clicked : controller_clicked;
    for (IconState& state : entry.icon.states) {
        state.frames = front_end_graphics.controllers;
        state.frame = frame;
        state.attribute_b = side ? SIDE_LOOK : MIDDLE_LOOK;
        state.on_action = nullptr;
    }
    entry.icon.states[ICON_SELECTED].on_action = click;
}

void place_name(ControllerEntry& entry) {
    // This runs every frame to follow the picture, so a name already in the icon table is taken
    // out before it is placed at the new spot.
    if (find_icon_slot(&entry.name) >= 0)
        remove_icon(&entry.name);
    place_icon(&entry.name, entry.x + 30, entry.y + 9, 0);
}

void scroll_controllers_up(int32_t, Icon*, ScreenDef*) {
    // A countdown of -1 means the rows are at rest, so a press during a scroll is ignored. A
    // positive step moves the pictures down and brings the row above into view.
    if (st().first_row >= 1 && st().scroll_countdown < 0) {
        st().scroll_step = SCROLL_PIXELS;
        st().scroll_countdown = SCROLL_FRAMES;
    }
}
void scroll_controllers_down(int32_t, Icon*, ScreenDef*) {
    // With five joysticks a press still works while first_row is 2, which makes 3 the highest
    // first row.
    if (st().first_row < joystick_count() - 2 && st().scroll_countdown < 0) {
        st().scroll_step = -SCROLL_PIXELS;
        st().scroll_countdown = SCROLL_FRAMES;
    }
}

void escape_to_previous(ScreenDef*) {
    runner.screen_result = RESULT_BACK;
}
void escape_with_quit_question(ScreenDef*) {
    runner.screen_result = static_cast<uint8_t>(confirm_quit_to_windows());
}

void back_pressed(int32_t, Icon*, ScreenDef* def) {
    // In quit mode the player is asked first and the answer becomes the screen result. Otherwise
    // the sides saved on entry are written back, undoing the moves made here.
    if (st().quit_on_escape)
        escape_with_quit_question(def);
    else
        restore_controller_sides();
}

void list_controllers() {
    ControllerScreenState& s = st();
    // Sides are saved by platform record number, not by entry, and restore_controller_sides writes
    // them back under the same numbers. This has to happen before the first move.
    for (int32_t n = 0; n < CONTROLLER_ENTRIES; ++n)
        s.saved_sides[n] = platform::controller_side(n);
    s.count = 0;
    const int32_t joysticks = std::min(joystick_count(), CONTROLLER_ENTRIES - 1);
    for (int32_t n = 0; n < joysticks; ++n) {
        host::InputDeviceInstance info{};
        platform::get_controller_device_info(n, &info);
        // The product name is tested first and wins over the button count. Otherwise four buttons
        // or more make a pad and three or fewer a joystick.
        const uint32_t buttons = platform::get_controller_button_count(n);
        ControllerEntry& entry = s.entries[s.count];
        // A stick of fewer than two buttons is shown as a joystick.
        if (std::strncmp(info.product_name, MULTIPORT_NAME, sizeof info.product_name) == 0)
            entry.kind = KIND_MULTIPORT;
        else
            entry.kind = buttons > 3 ? KIND_PAD : KIND_JOYSTICK;
        // The count is capped at 255 because it is kept in one byte.
        s.buttons[s.count] = static_cast<uint8_t>(std::min<uint32_t>(buttons, 255));
        ++s.count;
    }
    if (platform::is_controller_selected() && s.count < CONTROLLER_ENTRIES - 1) {
        s.entries[s.count].kind = KIND_KEYBOARD;
        s.buttons[s.count] = 8;
        ++s.count;
    }
    // Entries beyond the count are reset as well, so nothing of an earlier, longer list stays
    // behind. Everything starts at rest in the middle column, and the first frame sends the
    // assigned controllers to their sides. Entry 2 gets y 180 + 154 = 334.
    for (int32_t i = 0; i < CONTROLLER_ENTRIES; ++i) {
        ControllerEntry& entry = s.entries[i];
        entry.listed = i < s.count ? 1 : 0;
        entry.position = COLUMN_MIDDLE;
        entry.motion = MOTION_REST;
        entry.arrived = 0;
        entry.x = MIDDLE_X;
        entry.y = FIRST_ROW_Y + ROW_SPACING * i;
    }
}

void build_pictures() {
    ControllerScreenState& s = st();
    if (!s.icons_built) {
        s.icons_built = true;
        s.first_row = 0;
    }
    for (int32_t i = 0; i < s.count; ++i) {
        ControllerEntry& entry = s.entries[i];
        entry.icon = Icon{};
        entry.icon.result = entry.kind == KIND_KEYBOARD ? RESULT_KEYBOARD : RESULT_JOYSTICK_PICTURE;
        // 0x0080 selects clip rectangle 1, the one controller_screen_enter sets, so pictures that
        // scroll beyond it are cut off at its edges.
        entry.icon.flags = ICON_FOCUSABLE | ICON_KEEPS_FOCUS | 0x0080 | ICON_PLAIN;
        entry.icon.entry_index = static_cast<uint8_t>(i);
        take_look(entry, false);
        if (!in_competition()) {
            // This must follow take_look, which clears the actions of the states and then sets the
            // click alone.
            entry.icon.states[ICON_FOCUSED].on_action = set_controller_message;
            entry.icon.message_byte = 3;
        }
        place_icon(&entry.icon, entry.x, entry.y, 0);

        // The size of the field is used as the print precision, so a name that fills it without a
        // terminating zero is not read past its end. An empty name becomes one space.
        const char* name = teams::match_settings.controller_names[i];
        std::snprintf(entry.name_text, sizeof entry.name_text, "%.*s",
                      static_cast<int>(sizeof teams::match_settings.controller_names[i]),
                      name[0] != '\0' ? name : " ");
        entry.name = Icon{};
        // The icon points into the entry's own buffer. The entry is part of controller_state, so
        // the text lasts as long as the icon does.
        entry.name.text = entry.name_text;
        entry.name.flags = ICON_PLAIN | 0x0080;
        for (IconState& state : entry.name.states)
            state.font_slot = 1;
        place_name(entry);
        calc_icon_extent(&entry.icon);
    }
}

void build_arrows() {
    ControllerScreenState& s = st();
    for (int32_t row = 0; row < SHOWN_ROWS; ++row) {
        // The first row gets its arrows even with no controller listed. Later rows need one: with
        // two controllers, rows 0 and 1 are built and the loop stops at row 2.
        if (row > 0 && s.count < row + 1)
            break;
        for (int32_t side = 0; side < 2; ++side) {
            Icon& arrow = s.arrows[row * 2 + side];
            arrow = Icon{};
            arrow.flags = ICON_FOCUSABLE;
            set_sprite_look(arrow, front_end_graphics.common, side == 0 ? cf::ARROW_LEFT : cf::ARROW_RIGHT,
                            side == 0 ? cf::ARROW_LEFT_LIT : cf::ARROW_RIGHT_LIT);
            // The arrow knows its row on the screen, not its controller. controller_arrow_pressed
            // adds first_row to find the entry.
            arrow.entry_index = static_cast<uint8_t>(row);
            // On an arrow the message byte carries a direction bit for move_controller, not an
            // index into MESSAGES.
            arrow.message_byte = side == 0 ? platform::DIR_LEFT : platform::DIR_RIGHT;
            arrow.states[ICON_SELECTED].on_action = controller_arrow_pressed;
            place_icon(&arrow, side == 0 ? LEFT_ARROW_X : RIGHT_ARROW_X, FIRST_ROW_Y + ROW_SPACING * row, 0);
        }
    }
}

int32_t badge_frame(int32_t team) {
    const int8_t teams[2] = {teams::match_settings.home_team, teams::match_settings.away_team};
    // The clamp gives a team number of -1, or one past the last club, a valid badge frame.
    return cf::BADGE_FIRST + std::clamp<int32_t>(teams[team], 0, data_set::CLUB_COUNT - 1);
}

// On the hardware display the badges' pages are held on the card while the screen shows them, and let
// go when it ends (a reference taken at each entry and never given back would pin them for good).
void reference_badge_textures() {
    ControllerScreenState& s = st();
    for (int32_t t = 0; t < 2; ++t) {
        // -1 means no reference is held. It is stored before the early exits below, so
        // release_badge_textures lets go only what was really taken.
        s.badge_textures[t] = -1;
        const gfx2d::SpriteHandle handle = front_end_graphics.common[badge_frame(t)];
        const gfx2d::SPRITE_ENTRY* set = gfx2d::find_sprite_set(reinterpret_cast<const void*>(handle));
        if (set == nullptr)
            continue;
        // The frame names its page by index within its own sprite set, so the index is checked
        // against that set before it is turned into a texture number.
        const gfx2d::HwSpriteFrame frame = gfx2d::read_hw_frame(reinterpret_cast<const uint8_t*>(handle));
        if (frame.page >= set->textures.size())
            continue;
        // The texture is remembered only when the reference was granted, which keeps taking and
        // releasing in step.
        if (hwdisplay::add_texture_reference(set->textures[frame.page]) != 0)
            s.badge_textures[t] = set->textures[frame.page];
    }
}

void release_badge_textures() {
    for (int32_t& texture : st().badge_textures) {
        // Setting -1 afterwards makes a second call do nothing. Without the hardware display no
        // reference was taken, and the loop passes over both slots.
        if (texture >= 0)
            hwdisplay::release_texture(texture, 0);
        texture = -1;
    }
}

void build_badges() {
    ControllerScreenState& s = st();
    const int16_t xs[2] = {90, 555};
    for (int32_t t = 0; t < 2; ++t) {
        Icon& badge = s.badges[t];
        badge = Icon{};
        badge.flags = ICON_FOCUSABLE;
        const int32_t frame = badge_frame(t);
        set_sprite_look(badge, front_end_graphics.common, frame, frame);
        // Codes 1 and 2 select "Home Team" and "Away Team" in MESSAGES.
        badge.message_byte = static_cast<uint8_t>(t + 1);
        badge.states[ICON_FOCUSED].on_action = set_controller_message;
        place_icon(&badge, xs[t], 125, 0);
    }
}

void show_message(const char* text) {
    ControllerScreenState& s = st();
    // Only the pointer is kept, here and in the icon, so the text must outlive the line. Constants
    // are passed in this file.
    s.message_text = text;
    Icon& line = s.message_line;
    line.text = text;
    line.width = -1;
    calc_icon_extent(&line);
    // The width is read after the new extent is worked out, and the line is centred on x 320: a
    // text 200 wide starts at 220.
    const int32_t width = line.x2 - line.x1;
    // With four or more controllers the fourth row stands at 411, so the line moves from below the
    // rows to above them.
    const int32_t y = s.count < SHOWN_ROWS ? 390 : 80;
    if (find_icon_slot(&line) >= 0)
        remove_icon(&line);
    place_icon(&line, 320 - width / 2, y, 0);
}

void team_move(ControllerEntry& entry, int32_t e, int32_t side, uint32_t motion) {
    // The team is stored by entry and the side by platform record. The two numbers differ for the
    // keyboard, so they must not be mixed up. Side -1 is home, 1 is away, and 0 is the middle with
    // team -1.
    const int32_t record = controller_record_of(e);
    int8_t team = -1;
    if (side < 0)
        team = teams::match_settings.home_team;
    else if (side > 0)
        team = teams::match_settings.away_team;
    if (e >= 0 && e < CONTROLLER_ENTRIES)
        teams::match_settings.controller_teams[e] = team;
    entry.motion = motion;
    // The side counts from now on, while the picture is still sliding.
    platform::set_controller_side(record, side);
}

int32_t controllers_on_teams() {
    int32_t n = 0;
    // The platform's sides are counted rather than the entries' positions, so a controller on its
    // way to a team is already included.
    for (int32_t r = 0; r < platform::CONTROLLER_COUNT; ++r) {
        const int side = platform::controller_side(r);
        if (side == -1 || side == 1)
            ++n;
    }
    return n;
}

// Going onto a team from the middle: the limit first, then in a competition the team must be human.
bool may_join(int8_t team, bool human_clubs_only) {
    if (controllers_on_teams() >= TEAM_CONTROLLER_LIMIT) {
        st().message = 5;
        return false;
    }
    // The range is tested before team_control is indexed, so a team number of -1 or one outside
    // the competition clubs is refused.
    if (human_clubs_only && (team < 0 || team >= teams::COMPETITION_CLUBS ||
                             teams::competition_state.team_control[team] != teams::TEAM_HUMAN)) {
        st().message = 4;
        return false;
    }
    return true;
}

void slide(ControllerEntry& entry, int32_t steps) {
    // A move covers six pixels for each step that has passed and is cut off at the column. From
    // 321 to 191 is 130 pixels, so the 22nd step lands exactly on the column. Position changes
    // only on arrival.
    const int32_t move = SLIDE_PIXELS * steps;
    switch (entry.motion) {
    case MOTION_TO_HOME:
        if (entry.x >= HOME_X + 1) {
            entry.x = std::max(entry.x - move, HOME_X);
            take_look(entry, false);
        }
        if (entry.x == HOME_X) {
            entry.motion = MOTION_REST;
            entry.position = COLUMN_HOME;
            entry.arrived = 1;
            take_look(entry, true);
        }
        break;
    case MOTION_TO_MIDDLE:
        // Position still names the column the picture left, and that tells from which side it
        // comes back to the middle.
        if (entry.position == COLUMN_HOME) {
            if (entry.x < MIDDLE_X)
                entry.x = std::min(entry.x + move, MIDDLE_X);
            if (entry.x >= MIDDLE_X) {
                entry.motion = MOTION_REST;
                entry.position = COLUMN_MIDDLE;
                take_look(entry, false);
            }
        } else {
            if (entry.x >= MIDDLE_X + 1)
                entry.x = std::max(entry.x - move, MIDDLE_X);
            if (entry.x < MIDDLE_X + 1) {
                entry.motion = MOTION_REST;
                entry.position = COLUMN_MIDDLE;
                take_look(entry, false);
            }
        }
        break;
    case MOTION_TO_AWAY:
        if (entry.x < AWAY_X) {
            entry.x = std::min(entry.x + move, AWAY_X);
            take_look(entry, false);
        }
        if (entry.x == AWAY_X) {
            entry.motion = MOTION_REST;
            entry.position = COLUMN_AWAY;
            entry.arrived = 1;
            take_look(entry, true);
        }
        break;
    default:
        break;
    }
}

} // namespace

ControllerScreenState controller_state;

void reset_controller_screen() {
    controller_state.~ControllerScreenState();
    // The state is rebuilt in place, so members take their default values again without a
    // temporary copy of this large object.
    new (&controller_state) ControllerScreenState();
}

int32_t controller_record_of(int32_t entry) {
    // A joystick's entry and record numbers are the same. An entry out of range comes back
    // unchanged, so callers must check the result before using it as an index.
    if (entry >= 0 && entry < st().count && st().entries[entry].kind == KIND_KEYBOARD)
        return platform::keyboard_controller_index();
    return entry;
}

void controller_arrow_pressed(int32_t, Icon* icon, ScreenDef*) {
    const int32_t entry = st().first_row + icon->entry_index;
    // An arrow whose row shows no controller after a scroll does nothing.
    if (entry < 0 || entry >= st().count)
        return;
    move_controller(entry, icon->message_byte);
}

void set_controller_escape(int quit) {
    st().quit_on_escape = quit != 0;
    // controller_screen_leave clears the handler, so this has to be called again for each showing
    // that needs the Escape key.
    runner.escape_handler = quit != 0 ? escape_with_quit_question : escape_to_previous;
}

void restore_controller_sides() {
    for (int32_t n = 0; n < CONTROLLER_ENTRIES; ++n)
        platform::set_controller_side(n, st().saved_sides[n]);
}

namespace {

void apply_move_rule(int32_t e, uint32_t directions, bool human_clubs_only) {
    if (e < 0 || e >= st().count)
        return;
    ControllerEntry& entry = st().entries[e];
    // A picture that is sliding takes no new move. A direction that stays set is therefore acted
    // on again only after the picture has arrived.
    if (entry.motion != MOTION_REST)
        return;
    // A move goes one column at a time: home to away needs two, with a stop in the middle. With
    // both bits set in the middle, the home move is made first and the away move, if allowed,
    // replaces it.
    const uint8_t position = entry.position;
    if ((directions & platform::DIR_LEFT) != 0) {
        if (position == COLUMN_MIDDLE) {
            if (may_join(teams::match_settings.home_team, human_clubs_only))
                team_move(entry, e, -1, MOTION_TO_HOME);
        } else if (position == COLUMN_AWAY) {
            team_move(entry, e, 0, MOTION_TO_MIDDLE);
        }
    }
    if ((directions & platform::DIR_RIGHT) != 0) {
        if (position == COLUMN_HOME) {
            team_move(entry, e, 0, MOTION_TO_MIDDLE);
        } else if (position == COLUMN_MIDDLE) {
            if (may_join(teams::match_settings.away_team, human_clubs_only))
                team_move(entry, e, 1, MOTION_TO_AWAY);
        }
    }
}

} // namespace

void move_controller(int32_t e, uint32_t directions) {
    if (in_competition())
        move_controller_in_competition(e, directions);
    else
        apply_move_rule(e, directions, false);
}

void move_controller_in_competition(int32_t e, uint32_t directions) {
    apply_move_rule(e, directions, true);
}

void controller_screen_enter(ScreenDef* def) {
    ControllerScreenState& s = st();
    if (base::switches.hardware_mode != 0)
        reference_badge_textures();
    s.scrolling = 0;
    s.back = Icon{};
    s.back.flags = ICON_FOCUSABLE;
    s.back.result = RESULT_BACK;
    set_sprite_look(s.back, front_end_graphics.common, cf::BACK, cf::BACK_LIT);
    s.back.states[ICON_SELECTED].on_action = back_pressed;
    place_icon(&s.back, 50, 450, 2);
    gfx2d::set_clip_rect(1, 140, 65, 440, 577);

    // The builders need the count, kinds and positions that list_controllers fills in, so it comes
    // first.
    list_controllers();
    build_pictures();
    build_arrows();
    build_badges();

    // Makes the next frame read the recorded sides and start the slides from the middle.
    s.first_frame_done = 0;
    s.scroll_countdown = -1;
    if (s.count >= SHOWN_ROWS) {
        s.scroll_up = Icon{};
        s.scroll_up.flags = ICON_FOCUSABLE;
        set_sprite_look(s.scroll_up, front_end_graphics.common, cf::SCROLL_UP, cf::SCROLL_UP_LIT);
        s.scroll_up.states[ICON_SELECTED].on_action = scroll_controllers_up;
        place_icon(&s.scroll_up, 580, 250, 0);
        s.scroll_down = Icon{};
        s.scroll_down.flags = ICON_FOCUSABLE;
        set_sprite_look(s.scroll_down, front_end_graphics.common, cf::SCROLL_DOWN, cf::SCROLL_DOWN_LIT);
        s.scroll_down.states[ICON_SELECTED].on_action = scroll_controllers_down;
        place_icon(&s.scroll_down, 580, 350, 0);
    }
    s.message_line = Icon{};
    for (IconState& state : s.message_line.states)
        state.font_slot = 1;
    s.message = 0;
    s.message_time = host::clock_ms();
    // The line must be reset before this call, and the count must be known, since it decides the
    // height of the line.
    show_message(INSTRUCTION);
    platform::clear_input();
    // Left and Right move the keyboard between the columns here: they must not move the focus as well,
    // or the next Return picks an entry the player never chose.
    for (int32_t i = 0; i < def->item_count; ++i)
        if (Icon* icon = def->items[i].live; icon != nullptr && (icon->flags & ICON_FOCUSABLE) != 0)
            icon->flags |= ICON_SIDE_KEYS;
    for (Icon* icon : {&s.back, &s.scroll_up, &s.scroll_down})
        icon->flags |= ICON_SIDE_KEYS;
    for (Icon& arrow : s.arrows)
        arrow.flags |= ICON_SIDE_KEYS;
    if (def->focus_item != nullptr && def->focus_item->live != nullptr)
        set_focus_icon(def->focus_item->live);
}

void controller_screen_frame(ScreenDef*) {
    ControllerScreenState& s = st();
    const uint32_t now = host::clock_ms();
    if (s.message != 0) {
        s.message_time = now;
        // Code 3 changes the text only the first time. Later it just restarts the clock, so
        // focusing a picture does not wipe a refusal that is still showing.
        if (s.message != 3 || s.instruction_shown == 0)
            show_message(MESSAGES[std::clamp(s.message, 0, 5)]);
        if (s.message == 3)
            s.instruction_shown = 1;
        s.message = 0;
    }
    // The unsigned difference stays right when the millisecond clock wraps round to zero.
    if (now - s.message_time >= MESSAGE_MS && s.message_text != INSTRUCTION)
        show_message(INSTRUCTION);

    if (s.first_frame_done == 0) {
        s.first_frame_done = 1;
        for (int32_t i = 0; i < s.count; ++i) {
            // The recorded sides are only turned into motions here, not set again. The entry still
            // counts as being in the middle until its slide ends.
            const int side = platform::controller_side(controller_record_of(i));
            ControllerEntry& entry = s.entries[i];
            if (side == -1) {
                teams::match_settings.controller_teams[i] = teams::match_settings.home_team;
                entry.motion = MOTION_TO_HOME;
            } else if (side == 1) {
                teams::match_settings.controller_teams[i] = teams::match_settings.away_team;
                entry.motion = MOTION_TO_AWAY;
            } else {
                entry.motion = MOTION_REST;
            }
        }
    }
    for (int32_t i = 0; i < s.count; ++i) {
        const int32_t record = controller_record_of(i);
        if (in_competition()) {
            platform::run_menu_input_frame();
        } else if (s.entries[i].kind == KIND_KEYBOARD) {
            platform::read_keyboard_controller();
        } else {
            platform::read_device_controller(record);
        }
        // The record is checked against the platform's own table size, which is a different limit
        // from the number of entries.
        if (record >= 0 && record < platform::CONTROLLER_COUNT)
            move_controller(i, platform::controllers.records[record].directions);
    }

    if (s.scroll_countdown >= 0) {
        // Started at 15, the countdown gives fifteen moves, at 14 down to 0, and then rests at -1.
        // The first row changes at 7, on the eighth move, so from about half way the arrows act on
        // the new rows.
        --s.scroll_countdown;
        if (s.scroll_countdown >= 0) {
            for (int32_t i = 0; i < s.count; ++i)
                s.entries[i].y += s.scroll_step;
            if (s.scroll_countdown == SCROLL_ROW_CHANGE)
                s.first_row += s.scroll_step < 0 ? 1 : -1;
        }
    }
    // A negative step count is taken as zero, so a slide cannot run backwards.
    const int32_t steps = std::max(runner.steps, 0);
    for (int32_t i = 0; i < s.count; ++i) {
        ControllerEntry& entry = s.entries[i];
        slide(entry, steps);
        // slide has just changed the entry's x and y. The icon takes them over first, then the
        // name is placed relative to them.
        entry.icon.x = static_cast<int16_t>(entry.x);
        entry.icon.y = static_cast<int16_t>(entry.y);
        place_name(entry);
        calc_icon_extent(&entry.icon);
    }
}

void controller_screen_leave(ScreenDef*) {
    ControllerScreenState& s = st();
    s.back.states[ICON_SELECTED].on_action = nullptr;
    // The scroll buttons and lower arrows are placed only when there are enough controllers, so
    // each icon is looked up before it is removed.
    auto remove = [](Icon& icon) {
        if (find_icon_slot(&icon) >= 0)
            remove_icon(&icon);
    };
    for (int32_t i = 0; i < s.count; ++i) {
        remove(s.entries[i].icon);
        remove(s.entries[i].name);
    }
    for (Icon& badge : s.badges)
        remove(badge);
    release_badge_textures();
    for (Icon& arrow : s.arrows)
        remove(arrow);
    remove(s.scroll_up);
    remove(s.scroll_down);
    remove(s.message_line);
    remove(s.back);
    runner.escape_handler = nullptr;
    s.last_result = runner.screen_result;
}

} // namespace orb::frontend
