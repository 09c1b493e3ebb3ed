/*
 * Builds the front end's icons and controls from a few shared looks. Icon helpers fill the frames
 * or fonts of each icon state, and the template functions put those icons into a newly created
 * control along with its geometry. The add and create functions then follow one sequence: build a
 * template, pass it to add_control, free the template and go on with the control that add_control
 * handed back. The sprite helpers read front_end_graphics.common at the moment of the call, so it
 * has to be set before they run.
 */
#include "frontend/control_styles.h"

#include <algorithm>
#include <cstring>

#include "base/data_set.h"
#include "base/lists.h"
#include "frontend/flow.h"

namespace orb::frontend {

using base::A_LLIST;

namespace {

namespace cf = data_set::common_frames;

// Fills each state so that none is left without a frame: focused, selected and held take
// lit_frame, the rest take frame. Frame numbers are narrowed to uint8_t, so they must lie in
// 0..255. Passing the same number twice gives a sprite that never changes.
Icon sprite_look(int32_t frame, int32_t lit_frame, uint16_t flags) {
    Icon icon;
    icon.flags = flags;
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s) {
        icon.states[s].frames = front_end_graphics.common;
        const bool lit = s == ICON_FOCUSED || s == ICON_SELECTED || s == ICON_HELD;
        icon.states[s].frame = static_cast<uint8_t>(lit ? lit_frame : frame);
    }
    return icon;
}

} // namespace

// Sets only the fonts, by the same three lit states as the sprites; text, flags and result are
// left to the caller.
Icon text_style(int32_t font, int32_t lit_font) {
    Icon icon;
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s) {
        const bool lit = s == ICON_FOCUSED || s == ICON_SELECTED || s == ICON_HELD;
        icon.states[s].font_slot = lit ? lit_font : font;
    }
    return icon;
}

// The text pointer is stored, not copied, so the string must outlive the icon.
Icon menu_text(const char* text, uint8_t result) {
    Icon icon = text_style(TEXT_FONT, LIT_FONT);
    icon.text = text;
    icon.flags = ICON_FOCUSABLE;
    icon.result = result;
    return icon;
}

Icon sprite_button(int32_t frame, int32_t lit_frame, uint8_t result) {
    Icon icon = sprite_look(frame, lit_frame, ICON_FOCUSABLE);
    icon.result = result;
    return icon;
}

Icon ok_button() {
    return sprite_button(cf::OK, cf::OK_LIT, 1);
}
Icon back_button() {
    return sprite_button(cf::BACK, cf::BACK_LIT, 2);
}

// The track passes one frame for both looks, so only the thumb and arrows light up. Each of the
// four box words carries ICON_SIDE_KEYS here, which the vertical scroll bar leaves out.
SliderIcons slider_icons() {
    SliderIcons icons;
    const Icon track = sprite_look(cf::SLIDER_TRACK, cf::SLIDER_TRACK, ICON_FOCUSABLE);
    const Icon thumb = sprite_look(cf::SLIDER_THUMB, cf::SLIDER_THUMB_LIT, ICON_FOCUSABLE);
    const Icon decrement = sprite_look(cf::SMALL_LEFT, cf::SMALL_LEFT_LIT, ICON_FOCUSABLE);
    const Icon increment = sprite_look(cf::SMALL_RIGHT, cf::SMALL_RIGHT_LIT, ICON_FOCUSABLE);
    set_control_icon_set(&icons, &track, &thumb, &decrement, &increment);
    set_control_box_words(&icons, ICON_FOCUSABLE | ICON_SIDE_KEYS, ICON_FOCUSABLE | ICON_SIDE_KEYS,
                          ICON_FOCUSABLE | ICON_SIDE_KEYS, ICON_FOCUSABLE | ICON_SIDE_KEYS);
    return icons;
}

SliderIcons scroll_bar_icons() {
    SliderIcons icons;
    const Icon track = sprite_look(cf::SCROLL_TRACK, cf::SCROLL_TRACK, ICON_FOCUSABLE);
    const Icon thumb = sprite_look(cf::SCROLL_THUMB, cf::SCROLL_THUMB_LIT, ICON_FOCUSABLE);
    const Icon decrement = sprite_look(cf::SMALL_UP, cf::SMALL_UP_LIT, ICON_FOCUSABLE);
    const Icon increment = sprite_look(cf::SMALL_DOWN, cf::SMALL_DOWN_LIT, ICON_FOCUSABLE);
    set_control_icon_set(&icons, &track, &thumb, &decrement, &increment);
    set_control_box_words(&icons, ICON_FOCUSABLE, ICON_FOCUSABLE, ICON_FOCUSABLE, ICON_FOCUSABLE);
    return icons;
}

// The const_cast only fits the field's type. The template keeps the caller's pointer, so the text
// must stay valid while the template is in use.
A_CONTROL* string_template(const char* text, int32_t font, int32_t lit_font) {
    A_CONTROL* control = nullptr;
    create_control(CONTROL_STRING, &control);
    auto* data = control_data<A_STRING_CONTROL>(control);
    const Icon value = text_style(font, lit_font);
    set_string_control_icons(data, &value, nullptr);
    set_string_control_flags(data, ICON_FOCUSABLE, 0);
    data->fields.text = const_cast<char*>(text);
    return control;
}

A_CONTROL* select_template(const char* label, int32_t x, int32_t y, int32_t box_width) {
    A_CONTROL* control = nullptr;
    create_control(CONTROL_SELECT, &control);
    auto* data = control_data<A_SELECT_CONTROL>(control);
    SelectFields& f = data->fields;
    f.x = x;
    f.y = y;
    f.label = const_cast<char*>(label);
    f.box_left = 0;
    f.box_right = box_width;
    f.box_top = 0;
    f.box_bottom = 24;
    f.bar_allowed = 0;
    f.flags = SELECT_NO_BAR;
    // The arrows stand either side of the shown item, which starts 22 pixels in.
    f.previous_x = 0;
    f.previous_y = 2;
    // Measured back from the right edge: a box 200 wide puts the next arrow at x 182.
    f.next_x = box_width - 18;
    f.next_y = 2;
    const Icon label_icon = text_style(TEXT_FONT, TEXT_FONT);
    Icon previous = sprite_look(cf::SMALL_LEFT, cf::SMALL_LEFT_LIT, ICON_FOCUSABLE);
    Icon next = sprite_look(cf::SMALL_RIGHT, cf::SMALL_RIGHT_LIT, ICON_FOCUSABLE);
    set_select_control_icons(data, &label_icon, &previous, &next);
    set_select_control_flags(data, 0, ICON_FOCUSABLE | ICON_SIDE_KEYS, ICON_FOCUSABLE | ICON_SIDE_KEYS);
    data->icons.bar_template = slider_icons();
    return control;
}

A_CONTROL* list_template(int32_t x, int32_t y, int32_t width, int32_t height, int32_t clip_rect) {
    A_CONTROL* control = nullptr;
    create_control(CONTROL_LIST, &control);
    auto* data = control_data<A_LIST_CONTROL>(control);
    ListFields& f = data->fields;
    f.x = x;
    f.y = y;
    f.box_left = 0;
    f.box_top = 0;
    f.box_right = width;
    f.box_bottom = height;
    f.clip_rect = clip_rect;
    // The bar stands outside the box, 8 pixels past its right edge: a list 200 wide has it at x
    // 208.
    f.v_bar_x = width + 8;
    f.v_bar_y = 18;
    f.gap = 2;
    data->icons.v_bar_template = scroll_bar_icons();
    return control;
}

A_CONTROL* slider_template(int32_t* value, int32_t minimum, int32_t maximum, int32_t x, int32_t y) {
    A_CONTROL* control = nullptr;
    create_control(CONTROL_SLIDER, &control);
    auto* data = control_data<A_SLIDER_CONTROL>(control);
    SliderFields& f = data->fields;
    f.flags = 1;
    f.x = x;
    f.y = y;
    f.minimum = minimum;
    f.maximum = maximum;
    f.value = value;
    // Integer division drops the remainder: a range of 0 to 100 steps by 10, one of 0 to 25 by 2.
    const int32_t step = (maximum - minimum) / 10;
    f.page_forward = f.page_back = f.increment = f.decrement = step;
    data->icons = slider_icons();
    return control;
}

// The second argument of add_control is 1 here, where the parent is a control, and 0 where a
// control goes straight onto a panel.
A_CONTROL* add_string_item(A_CONTROL* parent, const char* text, int32_t font, int32_t lit_font) {
    A_CONTROL* item_template = string_template(text, font, lit_font);
    A_CONTROL* item = nullptr;
    add_control(parent, 1, CONTROL_STRING, item_template, &item);
    free_control(&item_template);
    return item;
}

// The label and selection are settled on the added control, after its template is gone. A null or
// empty label counts as none.
A_CONTROL* add_select(A_LLIST* panel, const char* label, const char* const* items, int32_t count, int32_t x,
                      int32_t y, int32_t box_width, int32_t selected) {
    A_CONTROL* select_tmpl = select_template(label, x, y, box_width);
    A_CONTROL* select = nullptr;
    add_control(panel, 0, CONTROL_SELECT, select_tmpl, &select);
    free_control(&select_tmpl);
    // The label stands above the box; the shown item sits between the arrows.
    auto* data = control_data<A_SELECT_CONTROL>(select);
    // With a label the arrows move down from y 2 to 28, matching the items, which start at 26
    // instead of 0.
    if (label != nullptr && label[0] != '\0') {
        data->fields.previous_y += 26;
        data->fields.next_y += 26;
    }
    for (int32_t i = 0; i < count; ++i) {
        A_CONTROL* item = add_string_item(select, items[i]);
        auto* string = control_data<A_STRING_CONTROL>(item);
        string->fields.x = 22;
        string->fields.y = label != nullptr && label[0] != '\0' ? 26 : 0;
        // Added to the flags already there, so the item stays focusable.
        string->icons.value_flags |= ICON_SIDE_KEYS;
    }
    // An index out of range goes to the nearest item: with 3 items, 7 becomes 2 and -1 becomes 0.
    // The count test comes first because std::clamp is undefined when its upper bound, here -1, is
    // below the lower.
    data->fields.selected = count > 0 ? std::clamp(selected, 0, count - 1) : 0;
    return select;
}

// The kind is checked before the data is read as a string control. The pointer returned is the
// item's own text, so use it only while that item and its text last.
const char* selected_text(A_CONTROL* select) {
    A_CONTROL* item = selected_item(control_data<A_SELECT_CONTROL>(select));
    if (item == nullptr || item->kind != CONTROL_STRING)
        return "";
    const char* text = control_data<A_STRING_CONTROL>(item)->fields.text;
    return text != nullptr ? text : "";
}

// The slider works through the pointer to the caller's value, which must therefore outlive it. The
// callbacks go into the template before add_control, so the new control is made with them in
// place.
A_CONTROL* create_value_slider(A_LLIST* panel, int32_t* value, int32_t minimum, int32_t maximum, int32_t x,
                               int32_t y, ControlCallback callback) {
    A_CONTROL* tmpl = slider_template(value, minimum, maximum, x, y);
    auto* data = control_data<A_SLIDER_CONTROL>(tmpl);
    SliderCallbacks& c = data->callbacks;
    c.drag_start = c.drag_move = c.page_forward = c.forward_a = c.decrement_a = c.decrement_b = c.page_back =
        c.forward_b = c.increment_a = c.increment_b = c.spare = callback;
    A_CONTROL* slider = nullptr;
    add_control(panel, 0, CONTROL_SLIDER, tmpl, &slider);
    free_control(&tmpl);
    return slider;
}

} // namespace orb::frontend
