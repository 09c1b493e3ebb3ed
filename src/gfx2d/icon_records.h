// The records of the menus' icons and screens: an icon's states, looks and callbacks, its flags, and a
// screen's definition. The front end runs them; the replay panel of a match is made of them too.
#pragma once

#include <cstdint>

#include "gfx2d/sprite_sets.h"

namespace orb::gfx2d {

struct Icon;
struct ScreenDef;

using IconCallback = void (*)(int32_t state, Icon* icon, ScreenDef* def);
using ScreenCallback = void (*)(ScreenDef* def);

// Icon states.
inline constexpr uint8_t ICON_NORMAL = 0;
inline constexpr uint8_t ICON_DISABLED = 1;
inline constexpr uint8_t ICON_FOCUSED = 2;
inline constexpr uint8_t ICON_SELECTED = 3;
inline constexpr uint8_t ICON_HELD = 4;
inline constexpr int32_t ICON_STATE_COUNT = 5;

// Icon flags.
inline constexpr uint16_t ICON_FOCUSABLE = 0x0001;
inline constexpr uint16_t ICON_SIDE_KEYS = 0x0002; // left and right go to the screen's handlers
inline constexpr uint16_t ICON_FROZEN = 0x0004;
inline constexpr uint16_t ICON_INACTIVE = 0x0008;
inline constexpr uint16_t ICON_PRESS_AND_HOLD = 0x0010;
inline constexpr uint16_t ICON_HAS_CHILD = 0x0020;
inline constexpr uint16_t ICON_KEEPS_FOCUS = 0x0040;
inline constexpr uint16_t ICON_CLIP_BITS = 0x0180;
inline constexpr uint16_t ICON_SCALED = 0x0200;
inline constexpr uint16_t ICON_CLIPPED_OUT = 0x0400;
inline constexpr uint16_t ICON_SCREEN_PIXELS = 0x0800;
inline constexpr uint16_t ICON_SECOND_LAYER = 0x1000;
inline constexpr uint16_t ICON_BLENDED = 0x2000;
inline constexpr uint16_t ICON_PLAIN = 0x4000;
inline constexpr uint16_t ICON_PERSISTENT = 0x8000;

// Moves: 1-4 leave the screen (left, right, up, down), 5-8 arrive from 640 design pixels away.
inline constexpr uint8_t MOVE_NONE = 0;
inline constexpr int32_t MOVE_ARRIVAL_STEPS = 40;
inline constexpr int32_t MOVE_PIXELS_PER_STEP = 16;

// Depths of the draw lists.
inline constexpr uint32_t POINTER_DEPTH = 250;
inline constexpr uint32_t RAISED_ICON_DEPTH = 125;
inline constexpr uint32_t ICON_DEPTH = 100;

// The look and the callbacks of one state. A sprite icon shows frame `frame` of its sprite table; a
// text icon is drawn in font slot `font_slot`.
struct IconState {
    const gfx2d::SpriteHandle* frames = nullptr;
    int32_t font_slot = 0;
    uint8_t frame = 0;
    uint8_t spare = 0;
    uint8_t attribute_a = 0; // kept with the frame while the icon is suspended
    uint8_t attribute_b = 0;
    IconCallback on_frame = nullptr;  // every frame while the icon is in this state
    IconCallback on_action = nullptr; // after it, while the icon still holds its slot
};

struct Icon {
    uint8_t state = ICON_NORMAL;
    uint8_t previous_state = ICON_NORMAL;
    const char* text = nullptr; // null for a sprite icon
    uint8_t entry_move = MOVE_NONE;
    uint8_t exit_move = MOVE_NONE;
    uint32_t move_progress = 0; // steps of the move in progress
    uint8_t moving = MOVE_NONE;
    IconState states[ICON_STATE_COUNT];
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = -1; // -1: measured from the text or the sprite frame
    int16_t height = -1;
    uint8_t result = 0;
    uint16_t flags = 0;
    const Icon* child_template = nullptr; // with ICON_HAS_CHILD; its x and y offset the child
    uint16_t scale = 256;                 // with ICON_SCALED
    // The controller screen's two bytes of its picture icons.
    uint8_t entry_index = 0;
    uint8_t message_byte = 0;
    int32_t move_countdown = 0;
    Icon* child = nullptr;
    Icon* parent = nullptr;
    // Hit box: x1 and y1 inside, x2 and y2 outside.
    int16_t x1 = 0;
    int16_t x2 = 0;
    int16_t y1 = 0;
    int16_t y2 = 0;
    void* owner = nullptr; // a control's kind data, which its icon callbacks reach through here
};

// Screen flags.
inline constexpr uint16_t SCREEN_POINTER = 0x0001;
inline constexpr uint16_t SCREEN_DETAIL_A = 0x0002;
inline constexpr uint16_t SCREEN_DETAIL_B = 0x0004;
inline constexpr uint16_t SCREEN_TITLE = 0x0008;
inline constexpr uint16_t SCREEN_BACKGROUND = 0x0010;
inline constexpr uint16_t SCREEN_POPUP = 0x0020;

struct ScreenItem {
    uint8_t key = 0;
    const Icon* icon_template = nullptr;
    int16_t x = 0; // 640x480 design space, or screen pixels with ICON_SCREEN_PIXELS
    int16_t y = 0;
    Icon* live = nullptr;
};

// A screen's definition. The runner writes the title's typing fields and the items' live icons.
struct ScreenDef {
    const char* name = ""; // for the trace
    int16_t item_count = 0;
    uint16_t flags = SCREEN_DETAIL_A | SCREEN_DETAIL_B;
    const char* const* background_names = nullptr;   // software ".lbm", hardware ".tga"
    const char* const* next_picture_names = nullptr; // the picture the exit transition leads to
    int32_t transition = 0;
    ScreenItem* focus_item = nullptr;
    ScreenCallback on_enter = nullptr;
    ScreenCallback on_leave = nullptr;
    ScreenCallback on_frame = nullptr;
    const char* title_text = nullptr;
    int16_t title_x = 0;
    int16_t title_y = 0;
    uint8_t title_font_in = 0; // 0: drawn whole; else typed out in this font after opening
    uint8_t title_font_out = 0;
    uint32_t title_counter = 0;
    uint8_t title_font_now = 0;
    ScreenItem* items = nullptr;
};

} // namespace orb::gfx2d
