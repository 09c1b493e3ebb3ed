// The controller screen: every joystick and the keyboard as a picture in a column of rows, sitting in
// the middle (not playing), on the home column on the left or the away column on the right. A controller
// moves a column by its own stick or keys, or by the arrows of its row; its picture slides there.
#pragma once

#include <cstdint>

#include "frontend/icons.h"

namespace orb::frontend {

inline constexpr int32_t CONTROLLER_ENTRIES = 30;
inline constexpr int32_t TEAM_CONTROLLER_LIMIT = 4;

// Columns and motions of an entry.
inline constexpr uint8_t COLUMN_HOME = 5;
inline constexpr uint8_t COLUMN_MIDDLE = 6;
inline constexpr uint8_t COLUMN_AWAY = 7;
inline constexpr uint32_t MOTION_REST = 1;
inline constexpr uint32_t MOTION_TO_HOME = 2;
inline constexpr uint32_t MOTION_TO_MIDDLE = 3;
inline constexpr uint32_t MOTION_TO_AWAY = 4;

inline constexpr int32_t HOME_X = 191;
inline constexpr int32_t MIDDLE_X = 321;
inline constexpr int32_t AWAY_X = 451;

// Picture kinds.
inline constexpr uint8_t KIND_JOYSTICK = 1;
inline constexpr uint8_t KIND_PAD = 2;
inline constexpr uint8_t KIND_MULTIPORT = 3;
inline constexpr uint8_t KIND_KEYBOARD = 4;

struct ControllerEntry {
    uint8_t listed = 0;
    uint8_t arrived = 0;
    uint8_t kind = 0;
    uint8_t position = COLUMN_MIDDLE;
    uint32_t motion = MOTION_REST;
    int32_t x = 0;
    int32_t y = 0;
    Icon icon;
    Icon name;
    char name_text[256] = {};
};

struct ControllerScreenState {
    ControllerEntry entries[CONTROLLER_ENTRIES];
    int32_t count = 0;
    uint8_t buttons[CONTROLLER_ENTRIES] = {};
    int32_t saved_sides[CONTROLLER_ENTRIES] = {};
    int32_t first_row = 0;
    uint32_t scrolling = 0;
    int32_t scroll_step = 0;
    int32_t scroll_countdown = -1;
    uint32_t first_frame_done = 0;
    int32_t message = 0;
    uint32_t message_time = 0;
    uint32_t instruction_shown = 0;
    bool icons_built = false;
    bool quit_on_escape = false;
    uint8_t last_result = 0;
    Icon arrows[8];
    Icon badges[2];
    // The texture pages of the badges' frames that the screen holds a reference on (hardware display).
    int32_t badge_textures[2] = {-1, -1};
    Icon scroll_up;
    Icon scroll_down;
    Icon back;
    Icon message_line;
    const char* message_text = "";
};
extern ControllerScreenState controller_state;
// Tests: the screen's state back to the start.
void reset_controller_screen();

void controller_screen_enter(ScreenDef* def);
void controller_screen_frame(ScreenDef* def);
void controller_screen_leave(ScreenDef* def);
void set_controller_escape(int quit);
void restore_controller_sides();
// The move rule: `directions` bit 4 left, bit 8 right (right tested last).
void move_controller(int32_t entry, uint32_t directions);
// The same in a competition: a controller goes only onto a club people play.
void move_controller_in_competition(int32_t entry, uint32_t directions);
// The selected action of the arrows: the icon's entry index is its row, its message byte the direction.
void controller_arrow_pressed(int32_t state, Icon* icon, ScreenDef* def);
// The record of an entry: the joystick's own, and the keyboard's for the keyboard entry.
int32_t controller_record_of(int32_t entry);

} // namespace orb::frontend
