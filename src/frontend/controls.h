// The GUI controls: scrolling lists, editable text fields, cycling selectors, sliders and bars, built on
// the icon table. A screen styles a template, hands it to `add_control` (which keeps a deep copy in a
// panel), calls `update_control_list` every frame and `free_control_list` on leaving. Every record and
// block starts with its own size; the icons inside are whole `Icon` records whose owner is the kind data.
#pragma once

#include <cstdint>

#include "base/lists.h"
#include "frontend/icons.h"

namespace orb::frontend {

inline constexpr uint32_t CONTROL_LIST = 0;
inline constexpr uint32_t CONTROL_STRING = 1;
inline constexpr uint32_t CONTROL_SELECT = 2;
inline constexpr uint32_t CONTROL_SLIDER = 3;
// A slider drawn only by its bar callback: nothing that dispatches by kind touches it.
inline constexpr uint32_t CONTROL_BAR = 4;

struct A_CONTROL;
// Called with the owning kind data, the icon and an argument (the icon's state).
using ControlCallback = void (*)(void* owner, Icon* icon, int32_t argument);
using BarDrawCallback = void (*)(A_CONTROL* control, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t percent);

struct A_CONTROL {
    uint32_t size = sizeof(A_CONTROL);
    uint32_t kind = 0;
    void* data = nullptr;
    base::A_LLIST* panel = nullptr;
    base::A_LLIST* children = nullptr;
    uint32_t user_data_held = 0;
    void* user_data = nullptr;
    uint32_t user_data_length = 0;
    A_CONTROL* parent = nullptr;
};

// The icons of a slider (and the scroll-bar templates of lists and selects).
struct SliderIcons {
    uint32_t size = sizeof(SliderIcons);
    uint8_t box_bytes[4] = {};  // key bytes of track, thumb, decrement, increment
    uint16_t box_words[4] = {}; // their attribute words
    Icon track;
    Icon thumb;
    Icon decrement;
    Icon increment;
    uint8_t drawn = 0;
};

// String control flags.
inline constexpr uint32_t STRING_EDITABLE = 1;
inline constexpr uint32_t STRING_HAS_LABEL = 2;
inline constexpr uint32_t STRING_LABEL_SHOWN = 4;
// Character sets.
inline constexpr int32_t CHARACTERS_NONE = 0;
inline constexpr int32_t CHARACTERS_TEXT = 1;
inline constexpr int32_t CHARACTERS_HEX = 2;
inline constexpr int32_t CHARACTERS_SIGNED = 3;

struct StringFields {
    uint32_t size = sizeof(StringFields);
    uint32_t flags = 0;
    int32_t cursor_colour = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    int32_t maximum = 0;
    uint8_t insert_cursor = '_';
    uint8_t overwrite_cursor = '|';
    int32_t cursor = 0;
    int32_t length = 0;
    int32_t blink_period = 15;
    int32_t blink_counter = 0;
    int32_t character_set = CHARACTERS_NONE;
    int32_t insert_mode = 1;
    char* text = nullptr;
    uint8_t label_shown = 0;
    int32_t label_x = 0;
    int32_t label_y = 0;
    // The text's measured size, -1 until measured again after a change: long lists measure every frame.
    int32_t measured_width = -1;
    int32_t measured_height = -1;
};
struct StringCallbacks {
    uint32_t size = sizeof(StringCallbacks);
    ControlCallback on_focus = nullptr;
    ControlCallback on_select = nullptr;
    ControlCallback on_release = nullptr;
    ControlCallback on_label_focus = nullptr;
    ControlCallback on_label_select = nullptr;
    ControlCallback on_label_release = nullptr;
};
struct StringIcons {
    uint32_t size = sizeof(StringIcons);
    uint8_t value_key = 0;
    uint8_t label_key = 0;
    uint16_t value_flags = 0;
    uint16_t label_flags = 0;
    uint8_t value_extra = 0;
    uint8_t label_extra = 0;
    uint8_t current_state = 0;
    Icon value;
    Icon label;
    IconState value_states[ICON_STATE_COUNT] = {};
    IconState label_states[ICON_STATE_COUNT] = {};
    uint8_t drawn = 0;
    uint8_t focused_by_parent = 0;
};
struct A_STRING_CONTROL {
    uint32_t size = sizeof(A_STRING_CONTROL);
    A_CONTROL* owner = nullptr;
    StringFields fields;
    StringCallbacks callbacks;
    StringIcons icons;
};

// List control flags.
inline constexpr uint32_t LIST_NO_VERTICAL_BAR = 0x1000;
inline constexpr uint32_t LIST_NO_CLIPPING = 0x4000;

struct ListFields {
    uint32_t size = sizeof(ListFields);
    uint32_t flags = 0;
    int32_t box_top = 0;
    int32_t box_left = 0;
    int32_t box_bottom = 0;
    int32_t box_right = 0;
    int32_t clip_rect = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t h_offset = 0;
    int32_t v_offset = 0;
    int32_t v_bar_x = 0;
    int32_t v_bar_y = 0;
    int32_t h_bar_x = 0;
    int32_t h_bar_y = 0;
    uint32_t v_bar_flags = 0;
    int32_t v_position = 0;
    int32_t h_position = 0;
    A_CONTROL* h_bar = nullptr;
    A_CONTROL* v_bar = nullptr;
    base::A_LLIST* items = nullptr;
    int32_t gap = 0;
    int32_t first_item_y = 0;
    uint32_t applied_v_offset = 0;
};
struct ListIcons {
    uint32_t size = sizeof(ListIcons);
    SliderIcons h_bar_template;
    SliderIcons v_bar_template;
    uint8_t dragging = 0;
    uint8_t drawn = 0;
};
struct A_LIST_CONTROL {
    uint32_t size = sizeof(A_LIST_CONTROL);
    A_CONTROL* owner = nullptr;
    ListFields fields;
    uint32_t callbacks_size = 4; // no callbacks of its own
    ListIcons icons;
};

inline constexpr uint32_t SELECT_NO_BAR = 2;

struct SelectFields {
    uint32_t size = sizeof(SelectFields);
    uint32_t flags = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    int32_t previous_x = 0;
    int32_t previous_y = 0;
    int32_t next_x = 0;
    int32_t next_y = 0;
    int32_t box_top = 0;
    int32_t box_left = 0;
    int32_t box_bottom = 0;
    int32_t box_right = 0;
    uint32_t bar_allowed = 0;
    int32_t bar_x = 0;
    int32_t bar_y = 0;
    char* label = nullptr;
    A_CONTROL* h_bar = nullptr;
    int32_t h_position = 0;
    int32_t selected = 0;
    base::A_LLIST* items = nullptr;
    int32_t h_offset = 0;
};
struct SelectCallbacks {
    uint32_t size = sizeof(SelectCallbacks);
    ControlCallback after_next = nullptr;
    ControlCallback after_previous = nullptr;
    ControlCallback on_chosen = nullptr;
    ControlCallback on_released = nullptr;
};
struct SelectIcons {
    uint32_t size = sizeof(SelectIcons);
    SliderIcons bar_template;
    uint8_t keys[3] = {};
    uint16_t flags[3] = {};
    Icon label;
    Icon previous;
    Icon next;
    IconState saved[3][ICON_STATE_COUNT] = {};
    uint8_t drawn = 0;
    uint8_t arrows_placed = 0;
    uint8_t item_chosen = 0;
};
struct A_SELECT_CONTROL {
    uint32_t size = sizeof(A_SELECT_CONTROL);
    A_CONTROL* owner = nullptr;
    SelectFields fields;
    SelectCallbacks callbacks;
    SelectIcons icons;
};

inline constexpr uint32_t SLIDER_BAR_MODE = 2;
inline constexpr int32_t HORIZONTAL = 0;
inline constexpr int32_t VERTICAL = 1;

struct SliderFields {
    uint32_t size = sizeof(SliderFields);
    uint32_t flags = 1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t orientation = HORIZONTAL;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t page_forward = 1;
    int32_t page_back = 1;
    int32_t increment = 1;
    int32_t decrement = 1;
    int32_t* value = nullptr;
    int32_t grab_offset = 0;
    uint8_t dragging = 0;
    int32_t bar_style = 0;
};
struct SliderCallbacks {
    uint32_t size = sizeof(SliderCallbacks);
    ControlCallback drag_start = nullptr;
    ControlCallback drag_move = nullptr;
    ControlCallback page_forward = nullptr;
    ControlCallback forward_a = nullptr;
    ControlCallback decrement_a = nullptr;
    ControlCallback decrement_b = nullptr;
    ControlCallback page_back = nullptr;
    ControlCallback forward_b = nullptr;
    ControlCallback increment_a = nullptr;
    ControlCallback increment_b = nullptr;
    ControlCallback spare = nullptr;
    BarDrawCallback bar_draw = nullptr;
};
struct A_SLIDER_CONTROL {
    uint32_t size = sizeof(A_SLIDER_CONTROL);
    A_CONTROL* owner = nullptr;
    SliderFields fields;
    SliderCallbacks callbacks;
    SliderIcons icons;
};

// Creation and panels.
void create_control(uint32_t kind, A_CONTROL** control);
void free_control(A_CONTROL** control);
// Flag 1: `panel` is a list or select control (passed as its A_CONTROL) and the copy goes into its items.
void add_control(void* panel, int32_t flag, uint32_t kind, const A_CONTROL* source, A_CONTROL** copy);
void delete_control(base::A_LLIST* panel, A_CONTROL* control);
void free_control_list(base::A_LLIST** panel);
int32_t set_control_user_data(A_CONTROL* control, const void* bytes, uint32_t length);
void free_control_user_data(A_CONTROL* control);

// Styling.
void set_string_control_icons(A_STRING_CONTROL* data, const Icon* value, const Icon* label);
void set_string_control_flags(A_STRING_CONTROL* data, uint16_t value, uint16_t label);
void set_string_control_keys(A_STRING_CONTROL* data, uint8_t value, uint8_t label);
void set_select_control_icons(A_SELECT_CONTROL* data, const Icon* label, const Icon* previous,
                              const Icon* next);
void set_select_control_flags(A_SELECT_CONTROL* data, uint16_t label, uint16_t previous, uint16_t next);
void set_select_control_keys(A_SELECT_CONTROL* data, uint8_t label, uint8_t previous, uint8_t next);
void set_control_icon_set(SliderIcons* icons, const Icon* track, const Icon* thumb, const Icon* decrement,
                          const Icon* increment);
void set_control_box_words(SliderIcons* icons, uint16_t track, uint16_t thumb, uint16_t decrement,
                           uint16_t increment);
void set_control_box_bytes(SliderIcons* icons, uint8_t track, uint8_t thumb, uint8_t decrement,
                           uint8_t increment);
// 0, with nothing changed, when the text is longer than the maximum.
int32_t set_string_control_text(A_STRING_CONTROL* data, const char* text);
void set_string_control_label(A_STRING_CONTROL* data, const char* label);
void set_select_control_label(A_SELECT_CONTROL* data, const char* label);
void set_control_position(A_CONTROL* control, int32_t x, int32_t y);
void set_control_scroll(A_CONTROL* control, int32_t x, int32_t y);
void set_control_x(A_CONTROL* control, int32_t x);
void set_control_y(A_CONTROL* control, int32_t y);
int32_t control_absolute_x(const A_CONTROL* control);
int32_t control_absolute_y(const A_CONTROL* control);
int32_t control_width(const A_CONTROL* control);
int32_t control_height(const A_CONTROL* control);
bool is_control_drawn(const A_CONTROL* control);
void* get_selected_item_data(const A_SELECT_CONTROL* data);
// The selected item's control, or null.
A_CONTROL* selected_item(const A_SELECT_CONTROL* data);
void select_item(A_SELECT_CONTROL* data, int32_t index);
void select_next(A_SELECT_CONTROL* data);
void select_previous(A_SELECT_CONTROL* data);

// Drawing.
void draw_control(A_CONTROL* control);
void draw_control_list(base::A_LLIST* panel);
void hide_control(A_CONTROL* control);
void hide_control_list(base::A_LLIST* panel);
void redraw_control(A_CONTROL* control);

void update_control_list(base::A_LLIST* panel);

// Sliders: the thumb from the value and back, a track click, the arrows.
void place_slider_thumb(A_SLIDER_CONTROL* data);
void slider_value_from_thumb(A_SLIDER_CONTROL* data);
void slider_track_click(A_SLIDER_CONTROL* data, int32_t coordinate);
void slider_step(A_SLIDER_CONTROL* data, bool increment);
// Bar mode: the percent handed to the bar callback.
int32_t slider_percent(A_SLIDER_CONTROL* data);

// Strings: one key, as the text input handles it; true when the key was taken.
bool string_control_key(A_STRING_CONTROL* data, uint8_t code, bool shift);
// The character a key types in a set, or 0.
uint8_t key_character(int32_t character_set, uint8_t code, bool shift);

// Lists: the scroll keys.
void scroll_list(A_LIST_CONTROL* data, int32_t direction);

// List operations the controls use.
base::A_LLIST_NODE* get_list_node(const base::A_LLIST* list, int32_t index);
int32_t find_list_index(const base::A_LLIST* list, const void* data);
int32_t count_string_list(const char* const* strings);

template <typename T> T* control_data(A_CONTROL* control) {
    return control != nullptr ? static_cast<T*>(control->data) : nullptr;
}

} // namespace orb::frontend
