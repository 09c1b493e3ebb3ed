/*
 * Builds and runs a tree of screen controls: lists, text strings that may be editable, selects
 * that show one item at a time, and sliders. add_control copies a template into an owned control,
 * draw_control places its icons, hide_control removes them, and update_control_list has to run
 * every frame for dragging, typing and scroll bars. Icon callbacks find the control through the
 * icon's owner, which points to the data of its kind. Lists and selects make their own sliders as
 * scroll bars, and these write straight into the parent's position field. Icon focus and the
 * runner's key handlers are shared with the rest of the screen.
 */
#include "frontend/controls.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/heap.h"
#include "base/lists.h"
#include "frontend/screens.h"
#include "gfx2d/fonts.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "platform/input.h"
#include "platform/window.h"

namespace orb::frontend {

using base::A_LLIST;
using base::A_LLIST_NODE;
using base::append_list_node;
using base::create_list;
using base::free_list;
using base::free_list_node;
using base::new_list_node;
using base::remove_list_node;

namespace {

// Keyboard scan codes, used as indexes into key_state_table, where bit 0x80 is set while a key is
// down.
constexpr uint8_t KEY_BACKSPACE = 14;
constexpr uint8_t KEY_ESCAPE = 1;
constexpr uint8_t KEY_LEFT_SHIFT = 42;
constexpr uint8_t KEY_RIGHT_SHIFT = 54;
constexpr uint8_t KEY_HOME = 199;
constexpr uint8_t KEY_END = 207;
constexpr uint8_t KEY_INSERT = 210;
constexpr uint8_t KEY_DELETE = 211;

template <typename T> T* allocate(const char* tag) {
    // The blocks are later given to base::free_memory without a destructor call, so T must hold
    // nothing that needs one.
    return new (base::allocate_memory(sizeof(T), tag)) T();
}
template <typename T> T* allocate_copy(const T& source, const char* tag) {
    // A plain member copy: pointers inside still lead to the source's text and lists. add_control
    // must replace those that the copy is to own.
    return new (base::allocate_memory(sizeof(T), tag)) T(source);
}

// A copy ends at the text's first zero byte, so a code in its last byte has lost its operands: the
// zero bytes after it keep the text walker inside the block.
char* copy_text(const char* text, size_t bytes, const char* tag) {
    // At most bytes - 1 characters are copied, so a zero always follows them. With bytes 11,
    // "hello" fills five places and leaves the rest zero. A null text gives an empty block. bytes
    // must be at least 1.
    auto* block = static_cast<char*>(base::allocate_memory(bytes + gfx2d::TEXT_CODE_OVERRUN, tag));
    std::memset(block, 0, bytes + gfx2d::TEXT_CODE_OVERRUN);
    if (text != nullptr)
        std::memcpy(block, text, std::min(std::strlen(text), bytes - 1));
    return block;
}

// Every kind's data starts with its size and its owning control.
struct KindHeader {
    // This relies on the data types of all kinds beginning with these two members in this order.
    // add_control stores the owner through it without knowing the kind.
    uint32_t size;
    A_CONTROL* owner;
};
A_CONTROL* control_of(void* owner) {
    // The cast holds only for an owner that points to a control's data. An icon that uses its
    // owner for something else must not have the focus when this is asked.
    return owner != nullptr ? static_cast<KindHeader*>(owner)->owner : nullptr;
}

int32_t sprite_dimension(const Icon& icon, bool width) {
    const IconState& look = icon.states[0];
    // Text wins over a sprite, and measuring it changes the current font. For sprites the frame of
    // state 0 stands for all states, and a missing frame measures 0, so optional parts need no
    // special case.
    if (icon.text != nullptr) {
        use_icon_font(&icon);
        return width ? gfx2d::get_string_width(icon.text) : gfx2d::get_string_height(icon.text);
    }
    if (look.frames == nullptr || look.frames[look.frame] == 0)
        return 0;
    const auto* sprite = reinterpret_cast<const void*>(look.frames[look.frame]);
    return width ? gfx2d::get_sprite_width(sprite) : gfx2d::get_sprite_height(sprite);
}

bool placed(const Icon& icon) {
    return find_icon_slot(&icon) >= 0;
}
void unplace(Icon& icon) {
    if (placed(icon))
        remove_icon(&icon);
}

// The clip rectangle a control's icons use: that of the nearest list above it that clips.
uint16_t clip_bits_of(const A_CONTROL* control) {
    // Walks up through the parents, remembering the step just left, so a list can recognise its
    // own scroll bars. Those skip this list but may still be clipped by one further out.
    for (const A_CONTROL *child = control, *up = control->parent; up != nullptr;
         child = up, up = up->parent) {
        if (up->kind != CONTROL_LIST)
            continue;
        const auto* list = static_cast<const A_LIST_CONTROL*>(up->data);
        // A list's own scroll bars stand outside its box.
        if (child == list->fields.v_bar || child == list->fields.h_bar)
            continue;
        // The rectangle number goes into bits 7 and 8: rectangle 1 gives 0x080 and rectangle 3
        // gives 0x180. A list without clipping lets the search go on upwards.
        if (list->fields.clip_rect > 0 && (list->fields.flags & LIST_NO_CLIPPING) == 0)
            return static_cast<uint16_t>((list->fields.clip_rect & 3) << 7);
    }
    return 0;
}

void place_with(Icon& icon, const A_CONTROL* control, int32_t x, int32_t y, uint8_t key, uint16_t flags) {
    unplace(icon);
    // Flags of 0 mean that the icon keeps its own. The clip bits are worked out again in both
    // cases, since the control may sit in another list than before.
    if (flags != 0)
        icon.flags = flags;
    icon.flags = static_cast<uint16_t>((icon.flags & ~ICON_CLIP_BITS) | clip_bits_of(control));
    place_icon(&icon, x, y, key);
}

void call(ControlCallback callback, void* owner, Icon* icon, int32_t argument) {
    if (callback != nullptr)
        callback(owner, icon, argument);
}

// ---------------------------------------------------------------------------------------------------
// Sliders.

struct Track {
    int32_t start = 0;  // track's first pixel on the axis
    int32_t length = 0; // track's length on the axis
    int32_t thumb = 0;  // thumb's length on the axis
};

Track track_of(const A_SLIDER_CONTROL* data) {
    const bool vertical = data->fields.orientation == VERTICAL;
    const Icon& track = data->icons.track;
    Track t;
    // The start comes from the icon's placed position, so the track has to be placed before a
    // thumb position is worked out.
    t.start = vertical ? track.y : track.x;
    t.length = sprite_dimension(track, !vertical);
    t.thumb = sprite_dimension(data->icons.thumb, !vertical);
    return t;
}

int32_t mouse_on_axis(const A_SLIDER_CONTROL* data) {
    return static_cast<int32_t>(data->fields.orientation == VERTICAL ? platform::window_state.mouse_y
                                                                     : platform::window_state.mouse_x);
}

int32_t clamp_value(A_SLIDER_CONTROL* data) {
    SliderFields& f = data->fields;
    if (f.value == nullptr)
        return 0;
    // The limits may be given in either order. Without a value pointer the result is 0 and nothing
    // is written.
    const int32_t low = std::min(f.minimum, f.maximum);
    const int32_t high = std::max(f.minimum, f.maximum);
    *f.value = std::clamp(*f.value, low, high);
    return *f.value;
}

// A range or a track that leaves the thumb no room puts the thumb at the start.
bool degenerate(const A_SLIDER_CONTROL* data, const Track& t) {
    // Both conversions between value and thumb divide by one of these differences, so they must
    // ask this first to avoid dividing by zero.
    return data->fields.maximum == data->fields.minimum || t.length <= t.thumb;
}

int32_t keep_in_track(int32_t centre, const Track& t) {
    const int32_t half = t.thumb / 2;
    // With a track starting at 100 and a thumb of 20, a centre of 104 is moved to 110, so the
    // thumb begins on the track's first pixel.
    if (centre - half < t.start)
        centre = t.start + half;
    if (centre - half + t.thumb > t.start + t.length)
        centre = t.start + t.length - half - 1;
    return centre;
}

void move_thumb(A_SLIDER_CONTROL* data, int32_t centre) {
    Icon& thumb = data->icons.thumb;
    const Track t = track_of(data);
    // Positions are passed around as centres, while the icon stores its first pixel. The same
    // halved size is used both ways, so rounding cancels out for odd thumb sizes.
    const int32_t start = centre - t.thumb / 2;
    if (data->fields.orientation == VERTICAL)
        thumb.y = static_cast<int16_t>(start);
    else
        thumb.x = static_cast<int16_t>(start);
    calc_icon_extent(&thumb);
}

int32_t thumb_start(const A_SLIDER_CONTROL* data) {
    const Icon& thumb = data->icons.thumb;
    return data->fields.orientation == VERTICAL ? thumb.y : thumb.x;
}

void slider_changed(A_SLIDER_CONTROL* data, ControlCallback callback, Icon* icon) {
    // The value is clamped and the thumb moved before the callback runs, so the callback sees the
    // final state.
    place_slider_thumb(data);
    call(callback, data, icon, icon != nullptr ? icon->state : 0);
}

void thumb_pressed(int32_t, Icon* icon, ScreenDef*) {
    auto* data = static_cast<A_SLIDER_CONTROL*>(icon->owner);
    const Track t = track_of(data);
    data->fields.dragging = 1;
    // The offset between mouse and thumb centre is kept, so the thumb does not jump when grabbed.
    // Mouse at 137 on a thumb starting at 120 and 20 long: centre 130, offset 7.
    data->fields.grab_offset = mouse_on_axis(data) - (thumb_start(data) + t.thumb / 2);
    move_thumb(data, keep_in_track(thumb_start(data) + t.thumb / 2, t));
    call(data->callbacks.drag_start, data, icon, icon->state);
}

void track_pressed(int32_t, Icon* icon, ScreenDef*) {
    auto* data = static_cast<A_SLIDER_CONTROL*>(icon->owner);
    slider_track_click(data, mouse_on_axis(data));
}

void decrement_pressed(int32_t, Icon* icon, ScreenDef*) {
    slider_step(static_cast<A_SLIDER_CONTROL*>(icon->owner), false);
}
void increment_pressed(int32_t, Icon* icon, ScreenDef*) {
    slider_step(static_cast<A_SLIDER_CONTROL*>(icon->owner), true);
}

void drag_frame(A_SLIDER_CONTROL* data) {
    // The button is tested first, so on release the value stays as the last dragging frame left
    // it.
    if ((platform::input_devices.mouse_current_buttons & 1) == 0) {
        data->fields.dragging = 0;
        return;
    }
    const Track t = track_of(data);
    const int32_t mouse = mouse_on_axis(data);
    int32_t centre = mouse - data->fields.grab_offset;
    // Beyond either end of the track the grab offset no longer counts, and the thumb goes to that
    // end.
    if (mouse < t.start)
        centre = t.start + t.thumb / 2;
    else if (mouse >= t.start + t.length)
        centre = t.start + t.length - t.thumb / 2 - 1;
    move_thumb(data, keep_in_track(centre, t));
    slider_value_from_thumb(data);
    // Focus is held on the thumb, even when the mouse runs over other icons during the drag.
    if (placed(data->icons.thumb))
        set_focus_icon(&data->icons.thumb);
}

void draw_slider(A_CONTROL* control) {
    auto* data = static_cast<A_SLIDER_CONTROL*>(control->data);
    SliderIcons& icons = data->icons;
    // Drawing twice is harmless, but a change of position or look shows only after hide_slider,
    // because a drawn slider returns here.
    if (icons.drawn != 0)
        return;
    const int32_t x = control_absolute_x(control);
    const int32_t y = control_absolute_y(control);
    const bool vertical = data->fields.orientation == VERTICAL;
    const int32_t track_w = sprite_dimension(icons.track, true);
    const int32_t track_h = sprite_dimension(icons.track, false);
    // The order matters: box_bytes and box_words use the same indexes, and the position rules
    // below go by them.
    Icon* order[4] = {&icons.track, &icons.thumb, &icons.decrement, &icons.increment};
    for (int32_t i = 0; i < 4; ++i) {
        Icon& icon = *order[i];
        // The callbacks find their slider through the owner, so it is set before the icon can be
        // pressed.
        icon.owner = data;
        const int32_t w = sprite_dimension(icon, true);
        const int32_t h = sprite_dimension(icon, false);
        int32_t ix = x;
        int32_t iy = y;
        if (i == 1) {
            ix = vertical ? x + (track_w - w) / 2 : x;
            iy = vertical ? y : y + (track_h - h) / 2;
        } else if (i == 2) {
            // The arrows stand outside the track with a gap of two pixels and are centred across
            // it. For a horizontal track at x 100, 80 wide, a decrement icon of width 10 goes to
            // 88 and the increment icon to 182.
            ix = vertical ? x + (track_w - w) / 2 : x - w - 2;
            iy = vertical ? y - h - 2 : y + (track_h - h) / 2;
        } else if (i == 3) {
            ix = vertical ? x + (track_w - w) / 2 : x + track_w + 2;
            iy = vertical ? y + track_h + 2 : y + (track_h - h) / 2;
        }
        // The two arrows are optional and are left out when they have neither picture nor text.
        // Track and thumb are placed in any case.
        if (i >= 2 && icon.states[0].frames == nullptr && icon.text == nullptr)
            continue;
        place_with(icon, control, ix, iy, icons.box_bytes[i], icons.box_words[i]);
    }
    icons.track.states[ICON_SELECTED].on_action = track_pressed;
    // The flag is added after placing, because place_with may have replaced the icon's flags.
    icons.thumb.flags |= ICON_PRESS_AND_HOLD;
    icons.thumb.states[ICON_SELECTED].on_action = thumb_pressed;
    icons.decrement.states[ICON_SELECTED].on_action = decrement_pressed;
    icons.increment.states[ICON_SELECTED].on_action = increment_pressed;
    icons.drawn = 1;
    // The loop put the thumb at the start of the track. Now that the track has its coordinates,
    // the thumb can be moved to its value.
    place_slider_thumb(data);
}

void hide_slider(A_SLIDER_CONTROL* data) {
    for (Icon* icon :
         {&data->icons.track, &data->icons.thumb, &data->icons.decrement, &data->icons.increment})
        unplace(*icon);
    data->icons.drawn = 0;
    // Ending the drag keeps a hidden slider from following the mouse when it is next updated.
    data->fields.dragging = 0;
}

// ---------------------------------------------------------------------------------------------------
// Strings.

void save_states(const Icon& icon, IconState* saved) {
    std::copy(std::begin(icon.states), std::end(icon.states), saved);
}
void restore_states(Icon& icon, const IconState* saved) {
    std::copy(saved, saved + ICON_STATE_COUNT, std::begin(icon.states));
}

void forget_measure(A_STRING_CONTROL* data) {
    // -1 means not measured. control_width and control_height measure again when they find it, so
    // this must follow a change of text or look.
    data->fields.measured_width = -1;
    data->fields.measured_height = -1;
}

void relayout_string(A_STRING_CONTROL* data) {
    forget_measure(data);
    // The icon keeps a width of its own besides the control's. Both have to be dropped, or the
    // icon would keep the extent of the old text.
    data->icons.value.width = -1;
    if (placed(data->icons.value))
        calc_icon_extent(&data->icons.value);
}

void string_value_selected(int32_t state, Icon* icon, ScreenDef*);
void string_value_focused(int32_t state, Icon* icon, ScreenDef*) {
    auto* data = static_cast<A_STRING_CONTROL*>(icon->owner);
    call(data->callbacks.on_focus, data, icon, state);
}
void string_label_selected(int32_t state, Icon* icon, ScreenDef*) {
    auto* data = static_cast<A_STRING_CONTROL*>(icon->owner);
    call(data->callbacks.on_label_select, data, icon, state);
}

void draw_string(A_CONTROL* control) {
    auto* data = static_cast<A_STRING_CONTROL*>(control->data);
    StringIcons& icons = data->icons;
    if (icons.drawn != 0)
        return;
    const int32_t x = control_absolute_x(control);
    const int32_t y = control_absolute_y(control);
    icons.value.owner = data;
    // A string without text leaves the icon as the template gave it, so it can show a picture.
    if (data->fields.text != nullptr)
        icons.value.text = data->fields.text;
    icons.value.width = -1;
    // Lets Left and Right reach the text cursor instead of moving the focus. The bit goes into
    // value_flags because place_with puts those over the icon's own flags.
    if ((data->fields.flags & STRING_EDITABLE) != 0)
        icons.value_flags |= ICON_SIDE_KEYS;
    icons.value.states[ICON_FOCUSED].on_action = string_value_focused;
    icons.value.states[ICON_SELECTED].on_action = string_value_selected;
    place_with(icons.value, control, x, y, icons.value_key, icons.value_flags);
    // The label stands at an offset from the value and needs both the flag and a text.
    if ((data->fields.flags & STRING_HAS_LABEL) != 0 && icons.label.text != nullptr) {
        icons.label.owner = data;
        icons.label.states[ICON_SELECTED].on_action = string_label_selected;
        place_with(icons.label, control, x + data->fields.label_x, y + data->fields.label_y, icons.label_key,
                   icons.label_flags);
        data->fields.label_shown = 1;
    }
    icons.drawn = 1;
}

void hide_string(A_STRING_CONTROL* data) {
    if (data->icons.drawn == 0)
        return;
    unplace(data->icons.value);
    unplace(data->icons.label);
    data->fields.label_shown = 0;
    data->icons.drawn = 0;
}

void relayout_list(A_LIST_CONTROL* data);
void show_select_scroll(A_SELECT_CONTROL* data);

// A field in a list or a select scrolls its parent sideways so that the cursor stays in the box.
void keep_cursor_in_parent(A_CONTROL* control) {
    A_CONTROL* parent = control->parent;
    if (parent == nullptr || (parent->kind != CONTROL_SELECT && parent->kind != CONTROL_LIST))
        return;
    auto* data = static_cast<A_STRING_CONTROL*>(control->data);
    const StringFields& f = data->fields;
    // The width measured below depends on the current font, so the value's font is chosen first.
    use_icon_font(&data->icons.value);
    // The text up to the cursor is measured, and with the string's x this gives the cursor's place
    // before scrolling.
    const std::string before(f.text, static_cast<size_t>(std::clamp(f.cursor, 0, f.length)));
    const int32_t at = f.x + gfx2d::get_string_width(before.c_str());
    const bool select = parent->kind == CONTROL_SELECT;
    auto* select_data = select ? static_cast<A_SELECT_CONTROL*>(parent->data) : nullptr;
    auto* list_data = select ? nullptr : static_cast<A_LIST_CONTROL*>(parent->data);
    // The scroll bar's value pointer leads to this same field, so changing it here also moves the
    // thumb when that is next placed.
    int32_t& position = select ? select_data->fields.h_position : list_data->fields.h_position;
    const int32_t left = select ? select_data->fields.box_left : list_data->fields.box_left;
    const int32_t right = select ? select_data->fields.box_right : list_data->fields.box_right;
    int32_t wanted = position;
    // With a box from 0 to 200 and position 0, a cursor at 230 needs position 30. Going back to 20
    // from there would give -10 in the box, so the position becomes 20.
    if (at - wanted > right)
        wanted = at - right;
    if (at - wanted < left)
        wanted = at - left;
    wanted = std::max(wanted, 0);
    if (wanted == position)
        return;
    position = wanted;
    if (select) {
        show_select_scroll(select_data);
    } else {
        // For a select, show_select_scroll derives the offset itself. A list needs it set before
        // the layout.
        list_data->fields.h_offset = -wanted;
        relayout_list(list_data);
    }
    // Scrolling took the icon out and placed it again, so the focus is given back and typing can
    // go on.
    if (data->icons.drawn != 0)
        set_focus_icon(&data->icons.value);
}

void string_frame(A_CONTROL* control) {
    auto* data = static_cast<A_STRING_CONTROL*>(control->data);
    StringIcons& icons = data->icons;
    if (icons.drawn == 0)
        return;
    // A font slot that was changed while the string had the focus goes back to the saved one as
    // soon as it is no longer focused.
    if (icons.value.state != ICON_FOCUSED)
        for (IconState& state : icons.value.states)
            state.font_slot = icons.value_states[0].font_slot;
    StringFields& f = data->fields;
    // Typing reaches just the editable string that has the focus, and a string without a text
    // block is passed over.
    if ((f.flags & STRING_EDITABLE) == 0 || f.text == nullptr || icon_table.focus != &icons.value)
        return;
    const bool shift = (platform::key_state_table[KEY_LEFT_SHIFT] & 0x80) != 0 ||
                       (platform::key_state_table[KEY_RIGHT_SHIFT] & 0x80) != 0;
    for (int32_t code = 1; code < 256; ++code) {
        // Escape still leaves the screen, and the shift keys only choose the table.
        if (code == KEY_ESCAPE || code == KEY_LEFT_SHIFT || code == KEY_RIGHT_SHIFT)
            continue;
        if ((platform::key_state_table[code] & 0x80) == 0)
            continue;
        // A used key is cleared in the table, so later readers do not act on it too. A key the
        // string has no use for stays for others.
        if (string_control_key(data, static_cast<uint8_t>(code), shift))
            platform::key_state_table[code] = 0;
    }
    keep_cursor_in_parent(control);
    // With a period of 10 the counter starts at 20. The cursor shows from 20 to 11, ten frames,
    // and is hidden from 10 to 0, eleven frames.
    if (--f.blink_counter < 0)
        f.blink_counter = 2 * std::max(f.blink_period, 1);
    if (f.blink_counter > f.blink_period) {
        use_icon_font(&icons.value);
        char before[512] = {};
        // Copying at most 511 bytes leaves the final zero of the buffer in place.
        std::memcpy(before, f.text, static_cast<size_t>(std::clamp(f.cursor, 0, 511)));
        const int32_t cx = icons.value.x + gfx2d::get_string_width(before);
        // The clip bits are shifted back to the rectangle's number, so the cursor is cut off at
        // the same edges as the text.
        gfx2d::draw_char(f.insert_mode != 0 ? f.insert_cursor : f.overwrite_cursor, cx,
                         control_absolute_y(control), static_cast<uint32_t>(clip_bits_of(control) >> 7));
    }
}

// ---------------------------------------------------------------------------------------------------
// Lists.

void check_list_bars(A_LIST_CONTROL* data);

void list_bar_moved(void* owner, Icon*, int32_t) {
    // The owner passed in is the bar's data. Its control's parent is the list, because make_bar
    // links the two.
    auto* bar = static_cast<A_SLIDER_CONTROL*>(owner);
    A_CONTROL* list = bar->owner->parent;
    if (list == nullptr || list->kind != CONTROL_LIST)
        return;
    auto* data = static_cast<A_LIST_CONTROL*>(list->data);
    // The bar writes the positions, while the layout uses the offsets. Copying one to the other
    // here is what makes the list move.
    data->fields.applied_v_offset = static_cast<uint32_t>(std::max(data->fields.v_position, 0));
    data->fields.h_offset = -data->fields.h_position;
    relayout_list(data);
}

void set_all_callbacks(A_SLIDER_CONTROL* data, ControlCallback callback) {
    SliderCallbacks& c = data->callbacks;
    c.drag_start = c.drag_move = c.page_forward = c.forward_a = c.decrement_a = c.decrement_b = c.page_back =
        c.forward_b = c.increment_a = c.increment_b = c.spare = callback;
}

A_CONTROL* make_bar(A_CONTROL* parent, const SliderIcons& icons, int32_t orientation, int32_t maximum,
                    int32_t page, int32_t* value, uint32_t flags, int32_t x, int32_t y,
                    ControlCallback moved) {
    A_CONTROL* bar = nullptr;
    // create_control does not set the owner, and the bar is put into no list. Its parent therefore
    // has to draw, hide, update and destroy it itself.
    create_control(CONTROL_SLIDER, &bar);
    auto* data = static_cast<A_SLIDER_CONTROL*>(bar->data);
    data->owner = bar;
    data->fields.flags = flags == 0 ? 1 : flags;
    data->fields.orientation = orientation;
    data->fields.minimum = 0;
    data->fields.maximum = maximum;
    data->fields.page_forward = data->fields.page_back = page;
    // The pointer leads into the parent's data, so the bar must be dropped before that data is
    // freed.
    data->fields.value = value;
    data->fields.x = x;
    data->fields.y = y;
    data->icons = icons;
    set_all_callbacks(data, moved);
    bar->parent = parent;
    return bar;
}

void destroy_control(A_CONTROL* control);

void drop_bar(A_CONTROL*& bar) {
    // Clearing the caller's pointer matters, since the layout code tests it to decide whether a
    // bar exists.
    if (bar != nullptr)
        destroy_control(bar);
    bar = nullptr;
}

int32_t item_height(A_CONTROL* item) {
    return control_height(item);
}

void relayout_list(A_LIST_CONTROL* data) {
    ListFields& f = data->fields;
    A_CONTROL* list = data->owner;
    // A list that is not drawn only gets new item positions. No icon is touched until draw_list.
    const bool drawn = data->icons.drawn != 0;
    if (drawn && f.clip_rect > 0 && (f.flags & LIST_NO_CLIPPING) == 0) {
        const int32_t x = control_absolute_x(list);
        const int32_t y = control_absolute_y(list);
        // The box is relative to the list, the rectangle is in screen coordinates. Negative edges
        // become 0 because the arguments are unsigned.
        gfx2d::set_clip_rect(static_cast<uint32_t>(f.clip_rect & 3),
                             static_cast<uint32_t>(std::max(y + f.box_top, 0)),
                             static_cast<uint32_t>(std::max(x + f.box_left, 0)),
                             static_cast<uint32_t>(std::max(y + f.box_bottom, 0)),
                             static_cast<uint32_t>(std::max(x + f.box_right, 0)));
    }
    // A clipped list places only the items that show in its box: a long list would fill the icon table.
    const bool clipped = f.clip_rect > 0 && (f.flags & LIST_NO_CLIPPING) == 0;
    // Items are stacked downwards from here. With first_item_y 10, items 20 high, a gap of 2 and
    // an offset of 22, the first item lands at -12 and the second at 10.
    int32_t running = f.first_item_y - static_cast<int32_t>(f.applied_v_offset);
    for (A_LLIST_NODE* node = f.items != nullptr ? f.items->head : nullptr; node != nullptr;
         node = node->next) {
        auto* item = static_cast<A_CONTROL*>(node->data);
        const int32_t height = item_height(item);
        // Hiding comes before the new position, because drawing a control that still counts as
        // drawn does nothing.
        if (drawn)
            hide_control(item);
        set_control_y(item, running);
        set_control_scroll(item, f.h_offset, 0);
        // An item that is partly in the box is drawn too. With the box from 0 to 100, an item at
        // -12 and 20 high ends at 8 and shows its lower part.
        if (drawn && (!clipped || (running + height > f.box_top && running < f.box_bottom)))
            draw_control(item);
        running += height + f.gap;
    }
    if (drawn)
        reclip_icons();
}

void list_scroll_up(ScreenDef*);
void list_scroll_down(ScreenDef*);
// The one list the runner's scroll handlers act on: the last that got a vertical bar. It must be
// cleared together with the handlers when that bar or list goes.
A_LIST_CONTROL* scrolling_list = nullptr;

void check_list_bars(A_LIST_CONTROL* data) {
    ListFields& f = data->fields;
    int32_t total = 0;
    int32_t widest = 0;
    int32_t count = 0;
    for (A_LLIST_NODE* node = f.items != nullptr ? f.items->head : nullptr; node != nullptr;
         node = node->next) {
        auto* item = static_cast<A_CONTROL*>(node->data);
        total += item_height(item);
        widest = std::max(widest, control_width(item));
        ++count;
    }
    // Gaps lie between items, so there is one fewer than items. Five items of 20 with a gap of 2
    // make 108. In a box of 100 the excess is 8, and that is how far the bar can scroll.
    if (count > 1)
        total += f.gap * (count - 1);
    const int32_t box_height = f.box_bottom - f.box_top;
    const int32_t excess = total - box_height;
    if (excess > 0 && (f.flags & LIST_NO_VERTICAL_BAR) == 0) {
        if (f.v_bar == nullptr) {
            f.v_bar = make_bar(data->owner, data->icons.v_bar_template, VERTICAL, excess, box_height,
                               &f.v_position, f.v_bar_flags, f.v_bar_x, f.v_bar_y, list_bar_moved);
            if (data->icons.drawn != 0)
                draw_control(f.v_bar);
            // A new vertical bar also makes this list the target of the scroll handlers.
            scrolling_list = data;
            runner.scroll_up_handler = list_scroll_up;
            runner.scroll_down_handler = list_scroll_down;
        } else {
            // When items come or go, only the range changes. A position beyond it is clamped when
            // the thumb is next placed.
            static_cast<A_SLIDER_CONTROL*>(f.v_bar->data)->fields.maximum = excess;
        }
    } else if (f.v_bar != nullptr || excess <= 0) {
        const bool had = f.v_bar != nullptr;
        drop_bar(f.v_bar);
        // The layout is redone only if something was really scrolled or a bar was dropped. This
        // check runs every frame, and a list that fits would otherwise hide and draw its items
        // each time.
        if (had || f.v_position != 0 || f.applied_v_offset != 0) {
            f.v_position = 0;
            f.v_offset = 0;
            f.applied_v_offset = 0;
            relayout_list(data);
        }
        if (scrolling_list == data) {
            scrolling_list = nullptr;
            runner.scroll_up_handler = nullptr;
            runner.scroll_down_handler = nullptr;
        }
    }
    const int32_t box_width = f.box_right - f.box_left;
    // A horizontal bar also needs a track picture in its template. Without one, wide items simply
    // get no bar.
    if (widest > box_width && f.h_bar == nullptr &&
        data->icons.h_bar_template.track.states[0].frames != nullptr) {
        f.h_bar = make_bar(data->owner, data->icons.h_bar_template, HORIZONTAL, widest - box_width, box_width,
                           &f.h_position, 1, f.h_bar_x, f.h_bar_y, list_bar_moved);
        if (data->icons.drawn != 0)
            draw_control(f.h_bar);
    } else if (widest <= box_width && f.h_bar != nullptr) {
        drop_bar(f.h_bar);
        f.h_position = 0;
        f.h_offset = 0;
        relayout_list(data);
    }
}

void list_scroll_up(ScreenDef*) {
    if (scrolling_list != nullptr)
        scroll_list(scrolling_list, -1);
}
void list_scroll_down(ScreenDef*) {
    if (scrolling_list != nullptr)
        scroll_list(scrolling_list, 1);
}

void draw_list(A_CONTROL* control) {
    auto* data = static_cast<A_LIST_CONTROL*>(control->data);
    if (data->icons.drawn != 0)
        return;
    // The flag is set before the layout, because relayout_list places items only for a drawn list.
    data->icons.drawn = 1;
    relayout_list(data);
    check_list_bars(data);
    // check_list_bars may just have drawn a new bar, and then this does nothing. It is needed for
    // a bar that was kept while the list was hidden.
    if (data->fields.v_bar != nullptr)
        draw_control(data->fields.v_bar);
    if (data->fields.h_bar != nullptr)
        draw_control(data->fields.h_bar);
}

void hide_list(A_LIST_CONTROL* data) {
    for (A_LLIST_NODE* node = data->fields.items != nullptr ? data->fields.items->head : nullptr;
         node != nullptr; node = node->next)
        hide_control(static_cast<A_CONTROL*>(node->data));
    // The bars are hidden but not dropped, so the scroll position is still there when the list is
    // drawn again.
    if (data->fields.v_bar != nullptr)
        hide_control(data->fields.v_bar);
    if (data->fields.h_bar != nullptr)
        hide_control(data->fields.h_bar);
    data->icons.drawn = 0;
}

// ---------------------------------------------------------------------------------------------------
// Selects.

void select_bar_moved(void* owner, Icon*, int32_t) {
    auto* bar = static_cast<A_SLIDER_CONTROL*>(owner);
    A_CONTROL* select = bar->owner->parent;
    if (select == nullptr || select->kind != CONTROL_SELECT)
        return;
    show_select_scroll(static_cast<A_SELECT_CONTROL*>(select->data));
}

// The shown item again at the select's horizontal scroll position.
void show_select_scroll(A_SELECT_CONTROL* data) {
    A_CONTROL* item = selected_item(data);
    if (item == nullptr)
        return;
    hide_control(item);
    // Scrolling right by 30 shifts the item by -30. The offset takes effect when the item is
    // placed again, hence the hiding before and the drawing after.
    data->fields.h_offset = -data->fields.h_position;
    set_control_scroll(item, data->fields.h_offset, 0);
    if (data->icons.drawn != 0)
        draw_control(item);
}

void relayout_select(A_SELECT_CONTROL* data) {
    SelectFields& f = data->fields;
    A_CONTROL* item = selected_item(data);
    const int32_t box = f.box_right - f.box_left;
    const int32_t width = item != nullptr ? control_width(item) : 0;
    // The bar's range is what does not fit: an item 130 wide in a box of 100 gives a maximum of
    // 30. A bar also needs permission, the flag unset and a track picture.
    if (f.bar_allowed >= 1 && (f.flags & SELECT_NO_BAR) == 0 && width > box &&
        data->icons.bar_template.track.states[0].frames != nullptr) {
        if (f.h_bar == nullptr) {
            f.h_bar = make_bar(data->owner, data->icons.bar_template, HORIZONTAL, width - box, box,
                               &f.h_position, 1, f.bar_x, f.bar_y, select_bar_moved);
            if (data->icons.drawn != 0)
                draw_control(f.h_bar);
        } else {
            static_cast<A_SLIDER_CONTROL*>(f.h_bar->data)->fields.maximum = width - box;
        }
    } else if (f.h_bar != nullptr) {
        drop_bar(f.h_bar);
        // Without a bar there is no way back to the start, so both the position and the offset
        // return to 0.
        f.h_offset = 0;
        f.h_position = 0;
    }
}

void select_arrow(int32_t, Icon* icon, ScreenDef*) {
    auto* data = static_cast<A_SELECT_CONTROL*>(icon->owner);
    // Both arrows share this callback and are told apart by address.
    if (icon == &data->icons.next)
        select_next(data);
    else
        select_previous(data);
}

void draw_select(A_CONTROL* control) {
    auto* data = static_cast<A_SELECT_CONTROL*>(control->data);
    SelectIcons& icons = data->icons;
    if (icons.drawn != 0)
        return;
    const int32_t x = control_absolute_x(control);
    const int32_t y = control_absolute_y(control);
    // Set before relayout_select, which draws a newly made bar only for a drawn select.
    icons.drawn = 1;
    if (data->fields.label != nullptr && data->fields.label[0] != '\0') {
        icons.label.owner = data;
        icons.label.text = data->fields.label;
        place_with(icons.label, control, x, y, icons.keys[0], icons.flags[0]);
    }
    const int32_t count = data->fields.items != nullptr ? data->fields.items->count : 0;
    // With a single item there is nothing to step to, so the arrows are left out.
    if (count > 1) {
        icons.previous.owner = data;
        icons.next.owner = data;
        icons.previous.states[ICON_SELECTED].on_action = select_arrow;
        icons.next.states[ICON_SELECTED].on_action = select_arrow;
        place_with(icons.previous, control, x + data->fields.previous_x, y + data->fields.previous_y,
                   icons.keys[1], icons.flags[1]);
        place_with(icons.next, control, x + data->fields.next_x, y + data->fields.next_y, icons.keys[2],
                   icons.flags[2]);
        icons.arrows_placed = 1;
    }
    relayout_select(data);
    if (A_CONTROL* item = selected_item(data)) {
        // relayout_select may have reset the offset, so it is handed to the item only afterwards.
        set_control_scroll(item, data->fields.h_offset, 0);
        draw_control(item);
    }
    if (data->fields.h_bar != nullptr)
        draw_control(data->fields.h_bar);
}

void hide_select(A_SELECT_CONTROL* data) {
    SelectIcons& icons = data->icons;
    unplace(icons.label);
    unplace(icons.previous);
    unplace(icons.next);
    icons.arrows_placed = 0;
    // The selected item is the one on the screen, so hiding that one is enough. The selection must
    // therefore not change while its item is still shown.
    if (A_CONTROL* item = selected_item(data))
        hide_control(item);
    if (data->fields.h_bar != nullptr)
        hide_control(data->fields.h_bar);
    icons.drawn = 0;
}

void change_selection(A_SELECT_CONTROL* data, int32_t index, ControlCallback after, Icon* icon) {
    A_CONTROL* old = selected_item(data);
    if (old != nullptr) {
        // The focus is looked at before the old item is hidden, since hiding takes its icon out of
        // the table.
        const bool was_focused = old->kind == CONTROL_STRING &&
                                 icon_table.focus == &static_cast<A_STRING_CONTROL*>(old->data)->icons.value;
        hide_control(old);
        if (old->kind == CONTROL_STRING) {
            auto* string = static_cast<A_STRING_CONTROL*>(old->data);
            // The saved look removes any highlight. draw_string installs the callbacks again when
            // the item is next shown.
            restore_states(string->icons.value, string->icons.value_states);
        }
        data->fields.selected = index;
        // A new item is shown from its beginning, whatever the scroll position of the old one was.
        data->fields.h_position = 0;
        data->fields.h_offset = 0;
        relayout_select(data);
        A_CONTROL* now = selected_item(data);
        if (now != nullptr && data->icons.drawn != 0) {
            set_control_scroll(now, 0, 0);
            draw_control(now);
            // Focus moves on to the new text, so the next Left or Right still reaches this select.
            if (was_focused && now->kind == CONTROL_STRING)
                set_focus_icon(&static_cast<A_STRING_CONTROL*>(now->data)->icons.value);
        }
    } else {
        data->fields.selected = index;
    }
    // The callback comes last and also runs when the index is the same as before. select_item
    // passes null to change the selection without a call.
    call(after, data, icon, 0);
}

void string_value_selected(int32_t state, Icon* icon, ScreenDef*) {
    auto* data = static_cast<A_STRING_CONTROL*>(icon->owner);
    // The string and its parent are read after this call, so on_select must not delete the
    // control.
    call(data->callbacks.on_select, data, icon, state);
    A_CONTROL* parent = data->owner->parent;
    // Selecting an item inside a select counts as choosing it, and the select's own callback is
    // told after the string's.
    if (parent != nullptr && parent->kind == CONTROL_SELECT) {
        auto* select = static_cast<A_SELECT_CONTROL*>(parent->data);
        for (IconState& s : select->icons.label.states)
            s.font_slot = select->icons.label.states[0].font_slot;
        restore_states(data->icons.value, data->icons.value_states);
        select->icons.item_chosen = 1;
        call(select->callbacks.on_chosen, select, icon, state);
    }
}

// Left and right on a focused control: a select steps, a slider steps, an editable string moves its
// cursor. The owner of the focused icon decides.
void side_key(bool right) {
    Icon* focus = icon_table.focus;
    if (focus == nullptr || focus->owner == nullptr)
        return;
    A_CONTROL* control = control_of(focus->owner);
    if (control == nullptr)
        return;
    if (control->kind == CONTROL_STRING) {
        auto* data = static_cast<A_STRING_CONTROL*>(control->data);
        // An editable string keeps the keys for its cursor, even inside a select. A string that
        // cannot be edited passes them on to the select it belongs to.
        if ((data->fields.flags & STRING_EDITABLE) != 0) {
            StringFields& f = data->fields;
            f.cursor = std::clamp(f.cursor + (right ? 1 : -1), 0, f.length);
            relayout_string(data);
            return;
        }
        if (control->parent != nullptr && control->parent->kind == CONTROL_SELECT)
            control = control->parent;
    }
    if (control->kind == CONTROL_SELECT) {
        auto* data = static_cast<A_SELECT_CONTROL*>(control->data);
        if (right)
            select_next(data);
        else
            select_previous(data);
    } else if (control->kind == CONTROL_SLIDER) {
        slider_step(static_cast<A_SLIDER_CONTROL*>(control->data), right);
    }
}
void side_left(ScreenDef*) {
    side_key(false);
}
void side_right(ScreenDef*) {
    side_key(true);
}

void destroy_items(A_LLIST*& items) {
    if (items == nullptr)
        return;
    // The nodes hold bare pointers, so the controls are destroyed before the list that leads to
    // them is freed.
    for (A_LLIST_NODE* node = items->head; node != nullptr; node = node->next)
        destroy_control(static_cast<A_CONTROL*>(node->data));
    free_list(&items);
}

void destroy_control(A_CONTROL* control) {
    if (control == nullptr)
        return;
    // The icon table points at icons inside the data. They have to be taken out before the data is
    // freed.
    hide_control(control);
    destroy_items(control->children);
    switch (control->kind) {
    case CONTROL_LIST: {
        auto* data = static_cast<A_LIST_CONTROL*>(control->data);
        // A later scroll key would otherwise work on a list that is gone.
        if (scrolling_list == data) {
            scrolling_list = nullptr;
            runner.scroll_up_handler = nullptr;
            runner.scroll_down_handler = nullptr;
        }
        destroy_items(data->fields.items);
        // The bars' values point into this list's data, so the bars go before it does.
        drop_bar(data->fields.v_bar);
        drop_bar(data->fields.h_bar);
        break;
    }
    case CONTROL_STRING: {
        auto* data = static_cast<A_STRING_CONTROL*>(control->data);
        // Text and label are freed because add_control gave the control its own blocks. A control
        // destroyed here must not hold text that belongs to someone else.
        if (data->fields.text != nullptr)
            base::free_memory(data->fields.text);
        if (data->icons.label.text != nullptr)
            base::free_memory(const_cast<char*>(data->icons.label.text));
        break;
    }
    case CONTROL_SELECT: {
        auto* data = static_cast<A_SELECT_CONTROL*>(control->data);
        destroy_items(data->fields.items);
        drop_bar(data->fields.h_bar);
        if (data->fields.label != nullptr)
            base::free_memory(data->fields.label);
        break;
    }
    default:
        break;
    }
    // The focused icon may be part of the data about to be freed, so the focus is given up first.
    if (Icon* focus = icon_table.focus;
        focus != nullptr && control->data != nullptr && focus->owner == control->data)
        icon_table.focus = nullptr;
    free_control_user_data(control);
    // This clears only the local pointer. Whoever keeps another pointer to the control has to drop
    // it.
    free_control(&control);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Creation and panels.

void create_control(uint32_t kind, A_CONTROL** control) {
    // Makes an empty control that stands in no list and has no owner set in its data. It can be
    // filled in as a template for add_control, or turned into a bar by make_bar. An unknown kind
    // gets no data.
    A_CONTROL* record = allocate<A_CONTROL>("*control");
    record->kind = kind;
    switch (kind) {
    case CONTROL_LIST:
        record->data = allocate<A_LIST_CONTROL>("A_LIST_CONTROL");
        break;
    case CONTROL_STRING:
        record->data = allocate<A_STRING_CONTROL>("A_STRING_CONTROL");
        break;
    case CONTROL_SELECT:
        record->data = allocate<A_SELECT_CONTROL>("A_SELECT_CONTROL");
        break;
    case CONTROL_SLIDER:
    case CONTROL_BAR:
        record->data = allocate<A_SLIDER_CONTROL>("A_SLIDER_CONTROL");
        break;
    default:
        break;
    }
    *control = record;
}

void free_control(A_CONTROL** control) {
    if (control == nullptr || *control == nullptr)
        return;
    // Frees the data block and the record only, not texts, items or bars. That suits a template,
    // whose texts belong to the caller; a control from add_control goes through destroy_control.
    if ((*control)->data != nullptr)
        base::free_memory((*control)->data);
    base::free_memory(*control);
    *control = nullptr;
}

void add_control(void* panel, int32_t flag, uint32_t kind, const A_CONTROL* source, A_CONTROL** copy) {
    // The kind passed in decides how source->data is read, so it must be the kind the template was
    // made with. Children, user data and links are not taken over from the template.
    A_CONTROL* record = allocate_copy(*source, "*control");
    record->kind = kind;
    record->size = sizeof(A_CONTROL);
    record->children = nullptr;
    record->user_data_held = 0;
    record->user_data = nullptr;
    record->user_data_length = 0;
    record->parent = nullptr;
    record->panel = nullptr;
    switch (kind) {
    case CONTROL_LIST: {
        auto* data = allocate_copy(*static_cast<const A_LIST_CONTROL*>(source->data), "A_LIST_CONTROL");
        data->size = sizeof(A_LIST_CONTROL);
        data->fields.items = nullptr;
        // The copy starts with an empty list of its own; the template's items are not copied.
        create_list(&data->fields.items);
        data->fields.v_bar = data->fields.h_bar = nullptr;
        data->icons.drawn = 0;
        record->data = data;
        break;
    }
    case CONTROL_STRING: {
        auto* data = allocate_copy(*static_cast<const A_STRING_CONTROL*>(source->data), "A_STRING_CONTROL");
        data->size = sizeof(A_STRING_CONTROL);
        StringFields& f = data->fields;
        // A template without text (a picture item) gives a copy without text.
        if (f.text != nullptr || f.maximum > 0) {
            const size_t length = f.text != nullptr ? std::strlen(f.text) : 0;
            // The block must hold the present text and the longest one allowed, plus a zero.
            // "Name" with maximum 10 gets 11 bytes and keeps maximum 10; a text of 12 with the
            // same maximum gets 13 and raises it to 12.
            const size_t bytes =
                std::max<size_t>(length + 1, static_cast<size_t>(std::max(f.maximum, 0)) + 1);
            f.text = copy_text(f.text, bytes, "field.text_block");
            f.maximum = static_cast<int32_t>(bytes - 1);
            f.length = static_cast<int32_t>(std::strlen(f.text));
            // A template cursor beyond the text is pulled back to its end, as the editing code
            // relies on the cursor lying within the length.
            f.cursor = std::min(f.cursor, f.length);
            data->icons.value.text = f.text;
        }
        if (data->icons.label.text != nullptr) {
            // destroy_control frees the label, so the copy needs a block of its own.
            data->icons.label.text = copy_text(data->icons.label.text,
                                               std::strlen(data->icons.label.text) + 1, "label_text_block");
        }
        // The states are saved before drawing adds callbacks, so they hold the plain look to
        // return to.
        save_states(data->icons.value, data->icons.value_states);
        save_states(data->icons.label, data->icons.label_states);
        data->icons.drawn = 0;
        forget_measure(data);
        record->data = data;
        break;
    }
    case CONTROL_SELECT: {
        auto* data = allocate_copy(*static_cast<const A_SELECT_CONTROL*>(source->data), "A_SELECT_CONTROL");
        data->size = sizeof(A_SELECT_CONTROL);
        data->fields.items = nullptr;
        create_list(&data->fields.items);
        data->fields.h_bar = nullptr;
        if (data->fields.label != nullptr)
            data->fields.label =
                copy_text(data->fields.label, std::strlen(data->fields.label) + 1, "label_text_block");
        save_states(data->icons.label, data->icons.saved[0]);
        save_states(data->icons.previous, data->icons.saved[1]);
        save_states(data->icons.next, data->icons.saved[2]);
        data->icons.drawn = 0;
        data->icons.arrows_placed = 0;
        record->data = data;
        break;
    }
    case CONTROL_SLIDER:
    case CONTROL_BAR: {
        auto* data = allocate_copy(*static_cast<const A_SLIDER_CONTROL*>(source->data), "A_SLIDER_CONTROL");
        data->size = sizeof(A_SLIDER_CONTROL);
        data->icons.drawn = 0;
        // The value pointer is taken over as it is, so the copy works on the same variable as the
        // template. That variable must outlive the slider.
        data->fields.dragging = 0;
        record->data = data;
        break;
    }
    default:
        record->data = nullptr;
        break;
    }
    // The copied header still named the template's owner. Callbacks go through this pointer to
    // find the control.
    if (record->data != nullptr)
        static_cast<KindHeader*>(record->data)->owner = record;

    A_LLIST* target = nullptr;
    // Flag 1 means that panel is a parent control, and the new one joins its items. Otherwise
    // panel is the list itself, and the control has no parent.
    if (flag == 1) {
        auto* parent = static_cast<A_CONTROL*>(panel);
        record->parent = parent;
        if (parent->kind == CONTROL_LIST)
            target = static_cast<A_LIST_CONTROL*>(parent->data)->fields.items;
        else if (parent->kind == CONTROL_SELECT)
            target = static_cast<A_SELECT_CONTROL*>(parent->data)->fields.items;
        record->panel = parent->panel;
    } else {
        target = static_cast<A_LLIST*>(panel);
        record->panel = target;
    }
    A_LLIST_NODE* node = nullptr;
    new_list_node(&node);
    node->data = record;
    // A parent that is neither list nor select has no items to join. The node is given back, but
    // the control exists with its parent set and is reached through the returned pointer.
    if (target != nullptr)
        append_list_node(target, node);
    else
        free_list_node(&node);
    if (copy != nullptr)
        *copy = record;
}

void delete_control(A_LLIST* panel, A_CONTROL* control) {
    if (panel == nullptr || control == nullptr)
        return;
    for (A_LLIST_NODE* node = panel->head; node != nullptr; node = node->next) {
        // Controls are compared by address and only in this list, not inside its lists or selects.
        // The loop ends after a hit, because the node is no longer part of the list.
        if (node->data != control)
            continue;
        destroy_control(control);
        remove_list_node(panel, &node);
        return;
    }
}

void free_control_list(A_LLIST** panel) {
    if (panel == nullptr || *panel == nullptr)
        return;
    // Destroys the controls with everything they own and then frees the list itself.
    destroy_items(*panel);
}

int32_t set_control_user_data(A_CONTROL* control, const void* bytes, uint32_t length) {
    // Data already held is not replaced, and the call returns 0. To change it, call
    // free_control_user_data first. The bytes are copied, so the caller keeps its own.
    if (control->user_data_held != 0 || length == 0)
        return 0;
    control->user_data = base::allocate_memory(length, "control_data->user_data.data");
    std::memcpy(control->user_data, bytes, length);
    control->user_data_length = length;
    control->user_data_held = 1;
    return 1;
}

void free_control_user_data(A_CONTROL* control) {
    if (control->user_data_held != 0 && control->user_data != nullptr)
        base::free_memory(control->user_data);
    control->user_data = nullptr;
    control->user_data_length = 0;
    control->user_data_held = 0;
}

// ---------------------------------------------------------------------------------------------------
// Styling.

void set_string_control_icons(A_STRING_CONTROL* data, const Icon* value, const Icon* label) {
    forget_measure(data);
    if (value != nullptr) {
        // The new icon brings its own text pointer. The control's text is kept, as it belongs to
        // the control and is freed with it.
        const char* text = data->icons.value.text;
        data->icons.value = *value;
        data->icons.value.text = text;
        // The new look also becomes the saved one, or the next restore would bring the old look
        // back.
        save_states(data->icons.value, data->icons.value_states);
    }
    if (label != nullptr) {
        const char* text = data->icons.label.text;
        data->icons.label = *label;
        data->icons.label.text = text;
        save_states(data->icons.label, data->icons.label_states);
    }
}
void set_string_control_flags(A_STRING_CONTROL* data, uint16_t value, uint16_t label) {
    // The flags are used at the next draw, where 0 leaves the icon with the flags it has.
    data->icons.value_flags = value;
    data->icons.label_flags = label;
}
void set_string_control_keys(A_STRING_CONTROL* data, uint8_t value, uint8_t label) {
    data->icons.value_key = value;
    data->icons.label_key = label;
}
void set_select_control_icons(A_SELECT_CONTROL* data, const Icon* label, const Icon* previous,
                              const Icon* next) {
    if (label != nullptr)
        data->icons.label = *label;
    if (previous != nullptr)
        data->icons.previous = *previous;
    if (next != nullptr)
        data->icons.next = *next;
    // All three are saved again, including those that were not replaced.
    save_states(data->icons.label, data->icons.saved[0]);
    save_states(data->icons.previous, data->icons.saved[1]);
    save_states(data->icons.next, data->icons.saved[2]);
}
void set_select_control_flags(A_SELECT_CONTROL* data, uint16_t label, uint16_t previous, uint16_t next) {
    data->icons.flags[0] = label;
    data->icons.flags[1] = previous;
    data->icons.flags[2] = next;
}
void set_select_control_keys(A_SELECT_CONTROL* data, uint8_t label, uint8_t previous, uint8_t next) {
    data->icons.keys[0] = label;
    data->icons.keys[1] = previous;
    data->icons.keys[2] = next;
}
void set_control_icon_set(SliderIcons* icons, const Icon* track, const Icon* thumb, const Icon* decrement,
                          const Icon* increment) {
    if (track != nullptr)
        icons->track = *track;
    if (thumb != nullptr)
        icons->thumb = *thumb;
    if (decrement != nullptr)
        icons->decrement = *decrement;
    if (increment != nullptr)
        icons->increment = *increment;
}
void set_control_box_words(SliderIcons* icons, uint16_t track, uint16_t thumb, uint16_t decrement,
                           uint16_t increment) {
    // The indexes follow the order in draw_slider: track, thumb, decrement, increment. The bytes
    // below use the same order.
    icons->box_words[0] = track;
    icons->box_words[1] = thumb;
    icons->box_words[2] = decrement;
    icons->box_words[3] = increment;
}
void set_control_box_bytes(SliderIcons* icons, uint8_t track, uint8_t thumb, uint8_t decrement,
                           uint8_t increment) {
    icons->box_bytes[0] = track;
    icons->box_bytes[1] = thumb;
    icons->box_bytes[2] = decrement;
    icons->box_bytes[3] = increment;
}

int32_t set_string_control_text(A_STRING_CONTROL* data, const char* text) {
    StringFields& f = data->fields;
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // A text that is too long is refused, not shortened: with maximum 10, ten characters fit and
    // eleven return 0 and leave the old text. A null text empties the string.
    if (f.text == nullptr || length > static_cast<size_t>(std::max(f.maximum, 0)))
        return 0;
    std::memcpy(f.text, text, length);
    f.text[length] = '\0';
    f.length = static_cast<int32_t>(length);
    f.cursor = std::min(f.cursor, f.length);
    relayout_string(data);
    return 1;
}

// Templates take their label from the caller; `add_control` gives the copy its own.
void set_string_control_label(A_STRING_CONTROL* data, const char* label) {
    // Meant for templates. A control from add_control owns its label, and destroy_control would
    // free the pointer stored here.
    data->icons.label.text = label;
    data->fields.flags |= STRING_HAS_LABEL;
}
void set_select_control_label(A_SELECT_CONTROL* data, const char* label) {
    data->fields.label = const_cast<char*>(label);
}

void set_control_position(A_CONTROL* control, int32_t x, int32_t y) {
    set_control_x(control, x);
    set_control_y(control, y);
}

void set_control_scroll(A_CONTROL* control, int32_t x, int32_t y) {
    // The scroll offset is kept apart from x and y, so a parent can shift an item without losing
    // its own position. A nested list has no such offset and is not shifted. Icons move at the
    // next draw.
    switch (control->kind) {
    case CONTROL_STRING:
        control_data<A_STRING_CONTROL>(control)->fields.scroll_x = x;
        control_data<A_STRING_CONTROL>(control)->fields.scroll_y = y;
        break;
    case CONTROL_SELECT:
        control_data<A_SELECT_CONTROL>(control)->fields.scroll_x = x;
        control_data<A_SELECT_CONTROL>(control)->fields.scroll_y = y;
        break;
    case CONTROL_SLIDER:
    case CONTROL_BAR:
        control_data<A_SLIDER_CONTROL>(control)->fields.scroll_x = x;
        control_data<A_SLIDER_CONTROL>(control)->fields.scroll_y = y;
        break;
    default:
        break;
    }
}

void set_control_x(A_CONTROL* control, int32_t x) {
    switch (control->kind) {
    case CONTROL_LIST:
        control_data<A_LIST_CONTROL>(control)->fields.x = x;
        break;
    case CONTROL_STRING:
        control_data<A_STRING_CONTROL>(control)->fields.x = x;
        break;
    case CONTROL_SELECT:
        control_data<A_SELECT_CONTROL>(control)->fields.x = x;
        break;
    case CONTROL_SLIDER:
    case CONTROL_BAR:
        control_data<A_SLIDER_CONTROL>(control)->fields.x = x;
        break;
    default:
        break;
    }
}

void set_control_y(A_CONTROL* control, int32_t y) {
    switch (control->kind) {
    case CONTROL_LIST:
        control_data<A_LIST_CONTROL>(control)->fields.y = y;
        break;
    case CONTROL_STRING:
        control_data<A_STRING_CONTROL>(control)->fields.y = y;
        break;
    case CONTROL_SELECT:
        control_data<A_SELECT_CONTROL>(control)->fields.y = y;
        break;
    case CONTROL_SLIDER:
    case CONTROL_BAR:
        control_data<A_SLIDER_CONTROL>(control)->fields.y = y;
        break;
    default:
        break;
    }
}

int32_t control_absolute_x(const A_CONTROL* control) {
    if (control == nullptr || control->data == nullptr)
        return 0;
    int32_t own = 0;
    switch (control->kind) {
    case CONTROL_LIST:
        // A list adds no scroll here. Its items carry the list's scroll offset themselves.
        own = static_cast<const A_LIST_CONTROL*>(control->data)->fields.x;
        break;
    case CONTROL_STRING: {
        const auto& f = static_cast<const A_STRING_CONTROL*>(control->data)->fields;
        own = f.x + f.scroll_x;
        break;
    }
    case CONTROL_SELECT: {
        const auto& f = static_cast<const A_SELECT_CONTROL*>(control->data)->fields;
        own = f.x + f.scroll_x;
        break;
    }
    default: {
        const auto& f = static_cast<const A_SLIDER_CONTROL*>(control->data)->fields;
        own = f.x + f.scroll_x;
        break;
    }
    }
    // Positions add up through the parents until there is none. An item at x 10 with scroll -30 in
    // a list at 50 comes out at 30.
    return own + control_absolute_x(control->parent);
}

int32_t control_absolute_y(const A_CONTROL* control) {
    if (control == nullptr || control->data == nullptr)
        return 0;
    int32_t own = 0;
    switch (control->kind) {
    case CONTROL_LIST:
        own = static_cast<const A_LIST_CONTROL*>(control->data)->fields.y;
        break;
    case CONTROL_STRING: {
        const auto& f = static_cast<const A_STRING_CONTROL*>(control->data)->fields;
        own = f.y + f.scroll_y;
        break;
    }
    case CONTROL_SELECT: {
        const auto& f = static_cast<const A_SELECT_CONTROL*>(control->data)->fields;
        own = f.y + f.scroll_y;
        break;
    }
    default: {
        const auto& f = static_cast<const A_SLIDER_CONTROL*>(control->data)->fields;
        own = f.y + f.scroll_y;
        break;
    }
    }
    return own + control_absolute_y(control->parent);
}

int32_t control_width(const A_CONTROL* control) {
    switch (control->kind) {
    case CONTROL_LIST: {
        int32_t widest = 0;
        const A_LLIST* items = static_cast<const A_LIST_CONTROL*>(control->data)->fields.items;
        for (A_LLIST_NODE* node = items != nullptr ? items->head : nullptr; node != nullptr;
             node = node->next)
            widest = std::max(widest, control_width(static_cast<A_CONTROL*>(node->data)));
        return widest;
    }
    case CONTROL_STRING: {
        auto* data = static_cast<A_STRING_CONTROL*>(control->data);
        StringFields& f = data->fields;
        if (f.measured_width < 0) {
            // The measuring is done on a copy of the icon, so the one on the screen is not
            // disturbed. The result is kept until forget_measure.
            Icon value = data->icons.value;
            if (f.text != nullptr)
                value.text = f.text;
            f.measured_width = sprite_dimension(value, true);
        }
        int32_t width = f.measured_width;
        if ((f.flags & STRING_HAS_LABEL) != 0)
            width += f.label_x;
        return width;
    }
    case CONTROL_SELECT: {
        const auto& f = static_cast<const A_SELECT_CONTROL*>(control->data)->fields;
        // A select has the width of its box, however wide the shown item is. The bar deals with
        // the rest.
        return f.box_right - f.box_left;
    }
    case CONTROL_SLIDER:
    case CONTROL_BAR: {
        const auto* data = static_cast<const A_SLIDER_CONTROL*>(control->data);
        // In bar mode no icons decide the size, so the stored width is used.
        if ((data->fields.flags & SLIDER_BAR_MODE) != 0)
            return data->fields.width;
        const SliderIcons& i = data->icons;
        // Across its direction a slider is as wide as its widest part. Along it, the track and
        // both arrows add up, and a missing arrow counts 0.
        if (data->fields.orientation == VERTICAL)
            return std::max(sprite_dimension(i.track, true), sprite_dimension(i.thumb, true));
        return sprite_dimension(i.track, true) + sprite_dimension(i.decrement, true) +
               sprite_dimension(i.increment, true);
    }
    default:
        return 0;
    }
}

int32_t control_height(const A_CONTROL* control) {
    switch (control->kind) {
    case CONTROL_LIST: {
        int32_t total = 0;
        const A_LLIST* items = static_cast<const A_LIST_CONTROL*>(control->data)->fields.items;
        for (A_LLIST_NODE* node = items != nullptr ? items->head : nullptr; node != nullptr;
             node = node->next)
            total += control_height(static_cast<A_CONTROL*>(node->data));
        return total;
    }
    case CONTROL_STRING: {
        auto* data = static_cast<A_STRING_CONTROL*>(control->data);
        StringFields& f = data->fields;
        // Measured once and kept, like the width, since lists ask for heights every frame.
        if (f.measured_height < 0) {
            Icon value = data->icons.value;
            // An empty line keeps the height of a line.
            if (f.text != nullptr)
                value.text = f.text[0] != '\0' ? f.text : " ";
            f.measured_height = sprite_dimension(value, false);
        }
        return f.measured_height;
    }
    case CONTROL_SELECT: {
        const auto& f = static_cast<const A_SELECT_CONTROL*>(control->data)->fields;
        return f.box_bottom - f.box_top;
    }
    case CONTROL_SLIDER:
    case CONTROL_BAR: {
        const auto* data = static_cast<const A_SLIDER_CONTROL*>(control->data);
        if ((data->fields.flags & SLIDER_BAR_MODE) != 0)
            return data->fields.height;
        const SliderIcons& i = data->icons;
        if (data->fields.orientation == VERTICAL)
            return sprite_dimension(i.track, false) + sprite_dimension(i.decrement, false) +
                   sprite_dimension(i.increment, false);
        return std::max(sprite_dimension(i.track, false), sprite_dimension(i.thumb, false));
    }
    default:
        return 0;
    }
}

bool is_control_drawn(const A_CONTROL* control) {
    switch (control->kind) {
    case CONTROL_LIST:
        return control_data<A_LIST_CONTROL>(const_cast<A_CONTROL*>(control))->icons.drawn != 0;
    case CONTROL_STRING:
        return control_data<A_STRING_CONTROL>(const_cast<A_CONTROL*>(control))->icons.drawn != 0;
    case CONTROL_SELECT:
        return control_data<A_SELECT_CONTROL>(const_cast<A_CONTROL*>(control))->icons.drawn != 0;
    case CONTROL_SLIDER:
    case CONTROL_BAR:
        return control_data<A_SLIDER_CONTROL>(const_cast<A_CONTROL*>(control))->icons.drawn != 0;
    default:
        return false;
    }
}

A_CONTROL* selected_item(const A_SELECT_CONTROL* data) {
    // Gives null for an empty list or an index outside it, so callers test the result.
    A_LLIST_NODE* node = get_list_node(data->fields.items, data->fields.selected);
    return node != nullptr ? static_cast<A_CONTROL*>(node->data) : nullptr;
}

void* get_selected_item_data(const A_SELECT_CONTROL* data) {
    A_LLIST_NODE* node = get_list_node(data->fields.items, data->fields.selected);
    // This is the item's control, the same pointer selected_item returns, not the user data
    // attached to it.
    return node != nullptr ? node->data : nullptr;
}

void select_item(A_SELECT_CONTROL* data, int32_t index) {
    const int32_t count = data->fields.items != nullptr ? data->fields.items->count : 0;
    if (count <= 0)
        return;
    // An index out of range goes to the nearest end: 7 of three items selects item 2. No callback
    // is run.
    change_selection(data, std::clamp(index, 0, count - 1), nullptr, nullptr);
}

void select_next(A_SELECT_CONTROL* data) {
    const int32_t count = data->fields.items != nullptr ? data->fields.items->count : 0;
    if (count <= 0)
        return;
    // Wraps round: after the last of three items comes item 0. With a single item the selection
    // stays, but the callback still runs.
    const int32_t index = data->fields.selected + 1 >= count ? 0 : data->fields.selected + 1;
    change_selection(data, index, data->callbacks.after_next, &data->icons.next);
}

void select_previous(A_SELECT_CONTROL* data) {
    const int32_t count = data->fields.items != nullptr ? data->fields.items->count : 0;
    if (count <= 0)
        return;
    // Before item 0 comes the last one, so with three items 0 leads to 2.
    const int32_t index = data->fields.selected <= 0 ? count - 1 : data->fields.selected - 1;
    change_selection(data, index, data->callbacks.after_previous, &data->icons.previous);
}

// ---------------------------------------------------------------------------------------------------
// Drawing.

void draw_control(A_CONTROL* control) {
    // A control without data is skipped together with its children.
    if (control == nullptr || control->data == nullptr)
        return;
    switch (control->kind) {
    case CONTROL_LIST:
        draw_list(control);
        break;
    case CONTROL_STRING:
        draw_string(control);
        break;
    case CONTROL_SELECT:
        draw_select(control);
        break;
    case CONTROL_SLIDER:
        draw_slider(control);
        break;
    // A CONTROL_BAR ends up here because it places no icons. update_one lets its callback paint it
    // each frame.
    default:
        break;
    }
    draw_control_list(control->children);
}

void draw_control_list(A_LLIST* panel) {
    for (A_LLIST_NODE* node = panel != nullptr ? panel->head : nullptr; node != nullptr; node = node->next)
        draw_control(static_cast<A_CONTROL*>(node->data));
}

void hide_control(A_CONTROL* control) {
    if (control == nullptr || control->data == nullptr)
        return;
    switch (control->kind) {
    case CONTROL_LIST:
        hide_list(static_cast<A_LIST_CONTROL*>(control->data));
        break;
    case CONTROL_STRING:
        hide_string(static_cast<A_STRING_CONTROL*>(control->data));
        break;
    case CONTROL_SELECT:
        hide_select(static_cast<A_SELECT_CONTROL*>(control->data));
        break;
    case CONTROL_SLIDER:
        hide_slider(static_cast<A_SLIDER_CONTROL*>(control->data));
        break;
    default:
        break;
    }
    // Children are hidden even if the control itself was not drawn.
    hide_control_list(control->children);
}

void hide_control_list(A_LLIST* panel) {
    for (A_LLIST_NODE* node = panel != nullptr ? panel->head : nullptr; node != nullptr; node = node->next)
        hide_control(static_cast<A_CONTROL*>(node->data));
}

void redraw_control(A_CONTROL* control) {
    // Hiding first is necessary, because the drawing functions return at once for a control that
    // counts as drawn.
    hide_control(control);
    draw_control(control);
}

// ---------------------------------------------------------------------------------------------------
// Per frame.

namespace {

void update_one(A_CONTROL* control);

void update_items(A_LLIST* items) {
    // The next node is read after the control was updated, so a callback must not delete the
    // control that is being updated.
    for (A_LLIST_NODE* node = items != nullptr ? items->head : nullptr; node != nullptr; node = node->next)
        update_one(static_cast<A_CONTROL*>(node->data));
}

void update_slider(A_SLIDER_CONTROL* data) {
    if (data->fields.dragging != 0)
        drag_frame(data);
}

void update_one(A_CONTROL* control) {
    switch (control->kind) {
    case CONTROL_LIST: {
        auto* data = static_cast<A_LIST_CONTROL*>(control->data);
        if (data->fields.v_bar != nullptr) {
            auto* bar = static_cast<A_SLIDER_CONTROL*>(data->fields.v_bar->data);
            update_slider(bar);
            // During a drag the thumb leads and the list follows it. Otherwise the list's position
            // leads, and the thumb is put where it belongs.
            if (bar->fields.dragging != 0) {
                data->icons.dragging = 1;
                list_bar_moved(bar, nullptr, 0);
            } else {
                data->icons.dragging = 0;
                place_slider_thumb(bar);
            }
        }
        // Checked every frame, because editing a text or adding an item can change the total size
        // without telling the list.
        if (data->icons.drawn != 0)
            check_list_bars(data);
        update_items(data->fields.items);
        break;
    }
    case CONTROL_STRING:
        string_frame(control);
        break;
    case CONTROL_SELECT: {
        auto* data = static_cast<A_SELECT_CONTROL*>(control->data);
        // Puts the label back to its saved font slot in each frame.
        for (IconState& state : data->icons.label.states)
            state.font_slot = data->icons.saved[0][0].font_slot;
        if (data->icons.drawn != 0)
            relayout_select(data);
        if (data->fields.h_bar != nullptr) {
            auto* bar = static_cast<A_SLIDER_CONTROL*>(data->fields.h_bar->data);
            update_slider(bar);
            // drag_frame just writes the position, so the item is shown again here to follow it.
            if (bar->fields.dragging != 0)
                select_bar_moved(bar, nullptr, 0);
        }
        // Items that are not selected are not on the screen and get no update.
        if (A_CONTROL* item = selected_item(data))
            update_one(item);
        break;
    }
    case CONTROL_SLIDER:
        update_slider(static_cast<A_SLIDER_CONTROL*>(control->data));
        break;
    case CONTROL_BAR: {
        auto* data = static_cast<A_SLIDER_CONTROL*>(control->data);
        // The value belongs to the caller and may have changed since the last frame, so it is
        // brought into range before it is painted.
        clamp_value(data);
        if (data->callbacks.bar_draw != nullptr)
            data->callbacks.bar_draw(control, control_absolute_x(control), control_absolute_y(control),
                                     data->fields.width, data->fields.height, slider_percent(data));
        break;
    }
    default:
        break;
    }
    update_items(control->children);
}

bool owned_by_control(const Icon* icon) {
    // Icons without an owner belong to the screen itself, and the left and right handlers leave
    // them alone.
    return icon != nullptr && icon->owner != nullptr && control_of(icon->owner) != nullptr;
}

} // namespace

void update_control_list(A_LLIST* panel) {
    update_items(panel);
    // Left and right act on the focused control while one has the focus.
    const bool ours = runner.left_handler == nullptr || runner.left_handler == side_left;
    if (ours) {
        const bool on_control = owned_by_control(icon_table.focus);
        // The handlers are taken away as soon as the focus leaves the controls.
        runner.left_handler = on_control ? side_left : nullptr;
        runner.right_handler = on_control ? side_right : nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------
// Sliders.

void place_slider_thumb(A_SLIDER_CONTROL* data) {
    const int32_t value = clamp_value(data);
    const Track t = track_of(data);
    const SliderFields& f = data->fields;
    int32_t centre = t.start + t.thumb / 2;
    // The free way is the track less the thumb. Start 100, length 80, thumb 20, range 0 to 100:
    // value 50 gives 100 + 60 * 50 / 100 + 10 = 140. Without room the thumb stays at the start.
    if (!degenerate(data, t))
        centre = t.start + (t.length - t.thumb) * (value - f.minimum) / (f.maximum - f.minimum) + t.thumb / 2;
    move_thumb(data, keep_in_track(centre, t));
}

void slider_value_from_thumb(A_SLIDER_CONTROL* data) {
    SliderFields& f = data->fields;
    if (f.value == nullptr)
        return;
    // The reverse of place_slider_thumb: with the same track, a thumb starting at 130 gives 30 *
    // 100 / 60 = 50. Both divisions round down, so the way there and back can lose a little: 33
    // puts the thumb at 119, which reads back as 31.
    const Track t = track_of(data);
    if (degenerate(data, t)) {
        *f.value = f.minimum;
        return;
    }
    *f.value = f.minimum + (thumb_start(data) - t.start) * (f.maximum - f.minimum) / (t.length - t.thumb);
    clamp_value(data);
}

void slider_track_click(A_SLIDER_CONTROL* data, int32_t coordinate) {
    SliderFields& f = data->fields;
    if (f.value == nullptr)
        return;
    // A click from the thumb's first pixel onwards pages forward, one before it pages back.
    const bool forward = coordinate >= thumb_start(data);
    *f.value += forward ? f.page_forward : -f.page_back;
    // A page may overshoot the range, so the value is clamped before anything else sees it.
    clamp_value(data);
    slider_changed(data, forward ? data->callbacks.page_forward : data->callbacks.page_back,
                   &data->icons.track);
}

void slider_step(A_SLIDER_CONTROL* data, bool increment) {
    SliderFields& f = data->fields;
    if (f.value == nullptr)
        return;
    // A step is at least 1, even if none was set, and stops at the limit: 95 with a step of 10 and
    // a maximum of 100 becomes 100.
    if (increment && *f.value < f.maximum)
        *f.value = std::min(*f.value + std::max(f.increment, 1), f.maximum);
    else if (!increment && *f.value > f.minimum)
        *f.value = std::max(*f.value - std::max(f.decrement, 1), f.minimum);
    // The callback also runs at the limit, where the value did not change.
    if (increment)
        slider_changed(data, data->callbacks.increment_a, &data->icons.increment);
    else
        slider_changed(data, data->callbacks.decrement_a, &data->icons.decrement);
}

int32_t slider_percent(A_SLIDER_CONTROL* data) {
    const int32_t value = clamp_value(data);
    const SliderFields& f = data->fields;
    // An empty range counts as 0 percent, which avoids dividing by zero. Otherwise the result is
    // rounded down: value 2 in a range from 1 to 4 gives 33.
    if (f.maximum == f.minimum)
        return 0;
    return (value - f.minimum) * 100 / (f.maximum - f.minimum);
}

// ---------------------------------------------------------------------------------------------------
// Strings.

uint8_t key_character(int32_t character_set, uint8_t code, bool shift) {
    // The scan code is the index into the row chosen by shift. The zeros stand in string pieces of
    // their own, because an octal escape would otherwise take the digits after it as part of
    // itself.
    static constexpr const char* SET_1[2] = {
        // 0..57 without and with shift; 0 where the key types nothing.
        "\0\0"
        "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ",
        "\0\0"
        "!\"\xA3$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:@'\0|ZXCVBNM<>?\0*\0 ",
    };
    static constexpr const char* KEYPAD = "789-456+1230"; // scan codes 71..82
    if (character_set == CHARACTERS_TEXT) {
        if (code <= 57)
            return static_cast<uint8_t>(SET_1[shift ? 1 : 0][code]);
        // The table ends at 57, so the few keypad keys that type something in this set are handled
        // one by one.
        if (code == 74)
            return '-';
        if (code == 76)
            return '5';
        if (code == 78)
            return '+';
        return 0;
    }
    if (character_set != CHARACTERS_HEX && character_set != CHARACTERS_SIGNED)
        return 0;
    if (code >= 128)
        return 0;
    // The top row starts at code 2, so code 11 takes index 9, the character 0.
    if (code >= 2 && code <= 11)
        return static_cast<uint8_t>("1234567890"[code - 2]);
    // The two sign keys lie inside the keypad's range and are left out here. Only the signed set
    // takes them, further down. Code 76 gives index 5, the digit 5.
    if (code >= 71 && code <= 82 && code != 74 && code != 78)
        return static_cast<uint8_t>(KEYPAD[code - 71]);
    if (character_set == CHARACTERS_HEX) {
        // Hex letters come out in lower case with or without shift. Other keys, the signs
        // included, type nothing in this set.
        switch (code) {
        case 30:
            return 'a';
        case 48:
            return 'b';
        case 46:
            return 'c';
        case 32:
            return 'd';
        case 18:
            return 'e';
        case 33:
            return 'f';
        default:
            return 0;
        }
    }
    // Only the signed set gets this far.
    if (code == 12 || code == 74)
        return '-';
    if (code == 78)
        return '+';
    return 0;
}

bool string_control_key(A_STRING_CONTROL* data, uint8_t code, bool shift) {
    // The editing keeps the cursor between 0 and length, length at or below maximum, and a zero at
    // text[length]. The result tells string_frame whether the key was used.
    StringFields& f = data->fields;
    if (f.text == nullptr)
        return false;
    switch (code) {
    case KEY_BACKSPACE:
        if (f.cursor >= 1) {
            // The extra byte moves the terminating zero along. In "abcd" with the cursor at 2,
            // three bytes move one place left and leave "acd".
            std::memmove(f.text + f.cursor - 1, f.text + f.cursor,
                         static_cast<size_t>(f.length - f.cursor + 1));
            --f.length;
            --f.cursor;
        }
        break;
    case KEY_HOME:
        f.cursor = 0;
        break;
    case KEY_END:
        f.cursor = f.length;
        break;
    case platform::DIK_LEFT:
        if (f.cursor >= 1)
            --f.cursor;
        break;
    case platform::DIK_RIGHT:
        if (f.cursor < f.length)
            ++f.cursor;
        break;
    case KEY_INSERT:
        f.insert_mode = f.insert_mode != 0 ? 0 : 1;
        break;
    case KEY_DELETE:
        if (f.cursor < f.length) {
            // The character under the cursor goes, and the rest moves left with its zero: "abcd"
            // at cursor 1 becomes "acd". At the end of the text nothing happens.
            std::memmove(f.text + f.cursor, f.text + f.cursor + 1, static_cast<size_t>(f.length - f.cursor));
            --f.length;
        }
        break;
    default: {
        const uint8_t character = key_character(f.character_set, code, shift);
        // A key that types nothing in this character set is reported as unused, so it stays in the
        // key table for others.
        if (character == 0)
            return false;
        // A full field takes no character, but the key still counts as used and does not reach
        // anyone else.
        if (f.length >= f.maximum)
            break;
        // Overwriting needs a character under the cursor. At the end of the text the new one is
        // added, as in insert mode.
        if (f.insert_mode == 0 && f.cursor < f.length) {
            f.text[f.cursor++] = static_cast<char>(character);
        } else {
            // The tail moves right together with its zero. There is room for it because length is
            // below maximum and the block holds maximum + 1 bytes.
            std::memmove(f.text + f.cursor + 1, f.text + f.cursor,
                         static_cast<size_t>(f.length - f.cursor + 1));
            f.text[f.cursor++] = static_cast<char>(character);
            ++f.length;
            f.text[f.length] = '\0';
        }
        break;
    }
    }
    // Also needed after a key that only moved the cursor, since this path does not track whether
    // the text changed.
    relayout_string(data);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Lists.

void scroll_list(A_LIST_CONTROL* data, int32_t direction) {
    ListFields& f = data->fields;
    // Without a vertical bar there is nothing to scroll.
    if (f.v_bar == nullptr || f.items == nullptr || f.items->head == nullptr)
        return;
    auto* bar = static_cast<A_SLIDER_CONTROL*>(f.v_bar->data);
    // One step is the height of the first item plus the gap, for example 20 + 2 = 22 pixels. Lists
    // with items of equal height thus move by whole rows.
    const int32_t step = item_height(static_cast<A_CONTROL*>(f.items->head->data)) + f.gap;
    // The bar's range is the limit. The applied offset is set along with the position, since the
    // layout reads only the offset.
    f.v_position = std::clamp(f.v_position + direction * step, bar->fields.minimum, bar->fields.maximum);
    f.applied_v_offset = static_cast<uint32_t>(f.v_position);
    place_slider_thumb(bar);
    relayout_list(data);
}

A_LLIST_NODE* get_list_node(const A_LLIST* list, int32_t index) {
    // The list is walked from its head. A negative index or one past the end gives null, which
    // callers use as a range check.
    if (list == nullptr || index < 0)
        return nullptr;
    A_LLIST_NODE* node = list->head;
    for (int32_t i = 0; node != nullptr && i < index; ++i)
        node = node->next;
    return node;
}

int32_t find_list_index(const A_LLIST* list, const void* data) {
    int32_t index = 0;
    for (A_LLIST_NODE* node = list != nullptr ? list->head : nullptr; node != nullptr;
         node = node->next, ++index)
        if (node->data == data)
            return index;
    return -1;
}

int32_t count_string_list(const char* const* strings) {
    int32_t count = 0;
    // The array ends with a null pointer, which is not counted. A null array counts as empty.
    while (strings != nullptr && strings[count] != nullptr)
        ++count;
    return count;
}

} // namespace orb::frontend
