// Icons: everything on a menu screen that is drawn, moves, takes the focus or can be selected. Live
// icons sit in one table of 170 slots; the screen runner calls the three passes here every frame (focus
// from keys, states and callbacks from the mouse and the select key, drawing), and screens and controls
// place and remove icons at any time. The records of icons and screens are in gfx2d/icon_records.h.
#pragma once

#include <cstdint>

#include "gfx2d/icon_records.h"
#include "gfx2d/sprite_sets.h"

namespace orb::frontend {

using gfx2d::Icon;
using gfx2d::ICON_BLENDED;
using gfx2d::ICON_CLIP_BITS;
using gfx2d::ICON_CLIPPED_OUT;
using gfx2d::ICON_DEPTH;
using gfx2d::ICON_DISABLED;
using gfx2d::ICON_FOCUSABLE;
using gfx2d::ICON_FOCUSED;
using gfx2d::ICON_FROZEN;
using gfx2d::ICON_HAS_CHILD;
using gfx2d::ICON_HELD;
using gfx2d::ICON_INACTIVE;
using gfx2d::ICON_KEEPS_FOCUS;
using gfx2d::ICON_NORMAL;
using gfx2d::ICON_PERSISTENT;
using gfx2d::ICON_PLAIN;
using gfx2d::ICON_PRESS_AND_HOLD;
using gfx2d::ICON_SCALED;
using gfx2d::ICON_SCREEN_PIXELS;
using gfx2d::ICON_SECOND_LAYER;
using gfx2d::ICON_SELECTED;
using gfx2d::ICON_SIDE_KEYS;
using gfx2d::ICON_STATE_COUNT;
using gfx2d::IconCallback;
using gfx2d::IconState;
using gfx2d::MOVE_ARRIVAL_STEPS;
using gfx2d::MOVE_NONE;
using gfx2d::MOVE_PIXELS_PER_STEP;
using gfx2d::POINTER_DEPTH;
using gfx2d::RAISED_ICON_DEPTH;
using gfx2d::SCREEN_BACKGROUND;
using gfx2d::SCREEN_DETAIL_A;
using gfx2d::SCREEN_DETAIL_B;
using gfx2d::SCREEN_POINTER;
using gfx2d::SCREEN_POPUP;
using gfx2d::SCREEN_TITLE;
using gfx2d::ScreenCallback;
using gfx2d::ScreenDef;
using gfx2d::ScreenItem;

inline constexpr int32_t ICON_SLOTS = 170;
inline constexpr int32_t TOO_MANY_ICONS = 208;
inline constexpr int32_t ICON_NOT_FOUND = 219;
// Focus keys: the low 7 bits order the groups for Tab; this bit marks a group that scrolls.
inline constexpr uint8_t SCROLLING_GROUP = 0x80;

struct IconSlot {
    Icon* icon = nullptr;
    uint8_t key = 0;
    uint32_t serial = 0; // new for every placing: names the slot's tenant across a frame
};

struct IconTable {
    IconSlot slots[ICON_SLOTS];
    int32_t count = 0;
    Icon* focus = nullptr;
    uint8_t focus_group = 0;
    uint8_t icons_changed = 0;
    uint32_t next_serial = 1;
    Icon* mouse_lock = nullptr;
    // Menu keys of this frame and the last, and the auto-repeat countdown.
    uint32_t menu_bits = 0;
    uint32_t new_menu_bits = 0;
    int32_t repeat_countdown = 32;
};
extern IconTable icon_table;

void clear_icon_table();
// Tests: the table and its frame state back to the start (nothing is freed).
void reset_icon_table();
void place_icon(Icon* icon, int32_t x, int32_t y, uint8_t key);
void remove_icon(Icon* icon);
void calc_icon_extent(Icon* icon);
// The font of the icon's current state becomes the current one.
void use_icon_font(const Icon* icon);
void set_focus_icon(Icon* icon);
// State -1 stores the callback in all five states.
void set_icon_state_callback(Icon* icon, int32_t state, IconCallback function);
void set_icon_state_value(Icon* icon, int32_t state, IconCallback function);
bool icon_is_focusable(const Icon* icon);
// The slot holding the icon, or -1.
int32_t find_icon_slot(const Icon* icon);

void update_menu_focus(ScreenDef* def);
void update_icon_states(ScreenDef* def);
void draw_icons(ScreenDef* def);
void reclip_icons();

// Pop-ups: the icons beneath keep their states, focus and looks while a pop-up covers them. Calls nest.
void suspend_screen_icons();
void freeze_suspended_icons();
// The screen beneath a pop-up as it was left: its title and its frozen icons (the hardware display
// draws them again every frame, under the pop-up's tint).
void draw_frozen_icons(ScreenDef* def);
void restore_screen_icons();

void start_screen_exit(ScreenDef* def);
// True once the title is complete and every icon that leaves has gone.
bool step_screen_exit(ScreenDef* def);
// The running screen is a pop-up (its exit keeps the icons flagged ICON_PERSISTENT).
void set_exit_is_popup(bool popup);

// Kept for screens that may want them.
void sort_icon_table();
Icon* first_icon_of_group(uint8_t key);
void remove_inactive_icons();
void copy_state_look(Icon* icon, int32_t state);
void unfreeze_persistent_icons();

} // namespace orb::frontend
