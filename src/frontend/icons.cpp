/*
 * Keeps the icons of the running screen in one slot table, moves the focus among them by keys and
 * pointer, runs their callbacks and draws them. In a frame update_menu_focus has to come before
 * update_icon_states, which reads the menu bits it stored and puts a selected icon's result into
 * runner.screen_result. draw_icons then draws and also advances the moves and the title, so
 * arrivals and departures progress through drawing. A pop-up pushes the icons beneath it onto a
 * stack with suspend_screen_icons, and restore_screen_icons takes them back in reverse order. To
 * leave a screen, start_screen_exit is called once and step_screen_exit repeatedly, with drawing
 * in between, until it returns true.
 */
#include "frontend/icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/fatal.h"
#include "base/heap.h"
#include "frontend/screens.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "gfx2d/text_blocks.h"
#include "platform/input.h"
#include "platform/window.h"

namespace orb::frontend {
namespace {

constexpr uint8_t KEY_TAB = 0x0F;
constexpr uint8_t KEY_LEFT_SHIFT = 0x2A;
constexpr uint8_t KEY_RIGHT_SHIFT = 0x36;
constexpr uint8_t KEY_PAGE_UP = 0xC9;
constexpr uint8_t KEY_PAGE_DOWN = 0xD1;
// The four direction bits of the menu keys. These repeat while held; whatever lies outside the
// mask counts as a select key.
constexpr uint32_t DIRECTION_BITS = 0x0F;
// Both delays are counted in runner.steps, not frames: a held direction repeats after 32 steps and
// then after every further 3.
constexpr int32_t REPEAT_FIRST = 32;
constexpr int32_t REPEAT_NEXT = 3;
constexpr uint8_t GROUP_ORDER_BITS = 0x7F;

// What a pop-up keeps of one icon beneath it.
struct KeptIcon {
    Icon* icon = nullptr;
    // The serial the slot had when the pop-up opened. The pointer alone is not enough, since a
    // later icon may be placed at the same address.
    uint32_t serial = 0;
    uint8_t state = 0;
    uint8_t frame = 0; // state 1's own look, given back too
    uint8_t attribute_a = 0;
    uint8_t attribute_b = 0;
};
struct SuspendedScreen {
    Icon* focus = nullptr;
    uint8_t focus_group = 0;
    // A heap block held by plain pointer, so dropping the entry does not free it:
    // restore_screen_icons and reset_icon_table do that by hand.
    uint8_t* sub_menu_table = nullptr;
    std::vector<KeptIcon> icons;
};
// The newest suspended screen is at the back.
std::vector<SuspendedScreen> suspended;
bool exit_is_popup = false;

// Takes a key press: the table entry is cleared, so asking again before the table is refreshed
// gives false. held() leaves the entry in place for others.
bool latched(uint8_t code) {
    if ((platform::key_state_table[code] & 0x80) == 0)
        return false;
    platform::key_state_table[code] = 0;
    return true;
}

bool held(uint8_t code) {
    return (platform::key_state_table[code] & 0x80) != 0;
}

uint32_t clip_index(const Icon* icon) {
    // The clip rectangle's number is stored in the flags from bit 7 upwards.
    return (icon->flags & ICON_CLIP_BITS) >> 7;
}

const gfx2d::ClipRect& icon_clip(const Icon* icon) {
    return gfx2d::screen_info.clip_rects[clip_index(icon)];
}

const uint8_t* state_sprite(const Icon* icon) {
    // The remainder keeps an out-of-range state from indexing past the states array.
    const IconState& look = icon->states[icon->state % ICON_STATE_COUNT];
    if (look.frames == nullptr)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(look.frames[look.frame]);
}

// Hit box clipped to the icon's clip rectangle; false when nothing is left.
bool clipped_box(const Icon* icon, int32_t* x1, int32_t* x2, int32_t* y1, int32_t* y2) {
    const gfx2d::ClipRect& clip = icon_clip(icon);
    *x1 = std::max<int32_t>(icon->x1, clip.left);
    *x2 = std::min<int32_t>(icon->x2, clip.right);
    *y1 = std::max<int32_t>(icon->y1, clip.top);
    *y2 = std::min<int32_t>(icon->y2, clip.bottom);
    // Touching edges leave nothing: a box from 10 to 20 against a clip that starts at 20 gives x1
    // = x2 = 20 and false. The four outputs are written in either case.
    return *x1 < *x2 && *y1 < *y2;
}

bool pointer_in(const Icon* icon, int32_t px, int32_t py) {
    int32_t x1, x2, y1, y2;
    if (!clipped_box(icon, &x1, &x2, &y1, &y2))
        return false;
    // The right and bottom edges are outside, so a box from 10 to 20 is hit at 10 to 19 and two
    // adjoining icons do not share a pixel.
    return px >= x1 && px < x2 && py >= y1 && py < y2;
}

// The frame's pointer snapshot moves with the pointer, or the mouse pass of this frame would see the
// pointer where it was and hand the focus straight back.
void move_pointer_to(const Icon* icon) {
    const int32_t x = (icon->x1 + icon->x2) / 2;
    const int32_t y = (icon->y1 + icon->y2) / 2;
    platform::set_mouse_position(x, y);
    platform::window_state.mouse_x = static_cast<uint32_t>(x);
    platform::window_state.mouse_y = static_cast<uint32_t>(y);
}

bool in_group(const IconSlot& slot, uint8_t group) {
    // Key 0 belongs to no group, which keeps child icons, placed with key 0, out of the keyboard's
    // reach. The whole key is compared here, including the bit that change_group masks off.
    return slot.icon != nullptr && slot.key != 0 && slot.key == group && icon_is_focusable(slot.icon);
}

Icon* first_focusable_of(uint8_t group) {
    for (const IconSlot& slot : icon_table.slots)
        if (in_group(slot, group))
            return slot.icon;
    return nullptr;
}

void call(ScreenCallback handler, ScreenDef* def) {
    if (handler != nullptr)
        handler(def);
}

// After a list scrolled: the first focusable icon of the group in table order, or none.
void refocus_group_after_scroll(ScreenCallback handler, ScreenDef* def) {
    call(handler, def);
    // The clipped-out flags must be renewed between the handler and the search, because
    // icon_is_focusable reads them and the handler may have moved the icons.
    reclip_icons();
    icon_table.focus = first_focusable_of(icon_table.focus_group);
}

// Steps to the group's previous member in table order. With members in slots 2, 5 and 7 and the
// focus in 5, the downward scan passes 7 and 5 and takes 2; from 2 nothing lower is found, so the
// group scrolls or the focus wraps to 7. Without a current focus the last member is taken.
void focus_back(ScreenDef* def) {
    IconTable& table = icon_table;
    const int32_t current = table.focus != nullptr ? find_icon_slot(table.focus) : -1;
    Icon* last = nullptr;
    for (int32_t i = ICON_SLOTS - 1; i >= 0; --i) {
        if (!in_group(table.slots[i], table.focus_group))
            continue;
        // The first member met on the way down is the group's last one, kept as the wrap target.
        if (last == nullptr)
            last = table.slots[i].icon;
        if (current < 0 || i < current) {
            table.focus = table.slots[i].icon;
            return;
        }
    }
    if (last == nullptr)
        return;
    // At the end of a scrolling group the list is scrolled instead of wrapping, provided the
    // screen has set a handler.
    if ((table.focus_group & SCROLLING_GROUP) != 0 && runner.scroll_up_handler != nullptr)
        refocus_group_after_scroll(runner.scroll_up_handler, def);
    else
        table.focus = last;
}

// The mirror of focus_back: the next member in a higher slot, else a scroll down or a wrap to the
// first. Without a current focus the first member is taken.
void focus_on(ScreenDef* def) {
    IconTable& table = icon_table;
    const int32_t current = table.focus != nullptr ? find_icon_slot(table.focus) : -1;
    Icon* first = nullptr;
    for (int32_t i = 0; i < ICON_SLOTS; ++i) {
        if (!in_group(table.slots[i], table.focus_group))
            continue;
        if (first == nullptr)
            first = table.slots[i].icon;
        if (current < 0 || i > current) {
            table.focus = table.slots[i].icon;
            return;
        }
    }
    if (first == nullptr)
        return;
    if ((table.focus_group & SCROLLING_GROUP) != 0 && runner.scroll_down_handler != nullptr)
        refocus_group_after_scroll(runner.scroll_down_handler, def);
    else
        table.focus = first;
}

// Tab order: the groups' low 7 bits, wrapping at either end.
void change_group(bool forward) {
    IconTable& table = icon_table;
    const int32_t current = table.focus_group & GROUP_ORDER_BITS;
    // best is the nearest group in the wanted direction and wrap the one at the far end. With
    // groups 1, 3 and 5, going forward from 3 gives best 5; from 5 there is no best and wrap gives
    // 1.
    int32_t best = -1;
    int32_t wrap = -1;
    for (const IconSlot& slot : table.slots) {
        if (slot.icon == nullptr || !icon_is_focusable(slot.icon))
            continue;
        const int32_t order = slot.key & GROUP_ORDER_BITS;
        // Icons whose low seven bits are 0 are not reached by Tab.
        if (order == 0)
            continue;
        if (forward) {
            if (order > current && (best < 0 || order < best))
                best = order;
            if (wrap < 0 || order < wrap)
                wrap = order;
        } else {
            if (order < current && order > best)
                best = order;
            if (order > wrap)
                wrap = order;
        }
    }
    const int32_t target = best >= 0 ? best : wrap;
    // With just one group to choose from the focus stays where it is instead of jumping to the
    // group's first icon.
    if (target < 0 || target == current)
        return;
    for (const IconSlot& slot : table.slots) {
        if (slot.icon != nullptr && icon_is_focusable(slot.icon) && (slot.key & GROUP_ORDER_BITS) == target) {
            // The slot's full key is stored, not the masked order, so the scrolling bit survives
            // for the tests made on focus_group.
            table.focus_group = slot.key;
            table.focus = slot.icon;
            return;
        }
    }
}

int32_t scaled_step_x(int32_t steps) {
    return gfx2d::scale_x_to_screen(MOVE_PIXELS_PER_STEP * steps);
}
int32_t scaled_step_y(int32_t steps) {
    return gfx2d::scale_y_to_screen(MOVE_PIXELS_PER_STEP * steps);
}

// Kinds 5 to 8 are arrivals: the icon is displaced by 640 units and travels back to where it was
// placed. It lands there only if MOVE_PIXELS_PER_STEP times MOVE_ARRIVAL_STEPS is 640, so the
// constants must change together. The hit box is not displaced.
void start_move(Icon* icon, uint8_t kind) {
    icon->moving = kind;
    icon->move_progress = 0;
    switch (kind) {
    case 5:
        icon->x = static_cast<int16_t>(icon->x - gfx2d::scale_x_to_screen(640));
        break;
    case 6:
        icon->x = static_cast<int16_t>(icon->x + gfx2d::scale_x_to_screen(640));
        break;
    case 7:
        icon->y = static_cast<int16_t>(icon->y - gfx2d::scale_y_to_screen(640));
        break;
    case 8:
        icon->y = static_cast<int16_t>(icon->y + gfx2d::scale_y_to_screen(640));
        break;
    default:
        // Departures, kinds 1 to 4, start from where the icon stands and need no countdown; they
        // end when the icon is off the screen.
        return;
    }
    icon->move_countdown = MOVE_ARRIVAL_STEPS;
}

void shift_icon(Icon* icon, int32_t dx, int32_t dy, bool with_box) {
    icon->x = static_cast<int16_t>(icon->x + dx);
    icon->y = static_cast<int16_t>(icon->y + dy);
    if (with_box) {
        icon->x1 = static_cast<int16_t>(icon->x1 + dx);
        icon->x2 = static_cast<int16_t>(icon->x2 + dx);
        icon->y1 = static_cast<int16_t>(icon->y1 + dy);
        icon->y2 = static_cast<int16_t>(icon->y2 + dy);
    }
}

// One frame of a move. Arrivals advance by whole steps measured from the start, so that the last frame
// lands exactly on the placed position whatever the steps per frame; the hit box stays there meanwhile.
void step_move(Icon* icon, int32_t steps) {
    if (steps <= 0)
        return;
    const auto width = static_cast<int32_t>(gfx2d::screen_info.width);
    const auto height = static_cast<int32_t>(gfx2d::screen_info.height);
    switch (icon->moving) {
    case 1:
        // A departure takes the hit box along, because the box's far edge tells when the whole
        // icon has gone.
        shift_icon(icon, -scaled_step_x(steps), 0, true);
        if (icon->x2 <= 0)
            icon->moving = MOVE_NONE;
        return;
    case 2:
        shift_icon(icon, scaled_step_x(steps), 0, true);
        if (icon->x1 >= width)
            icon->moving = MOVE_NONE;
        return;
    case 3:
        shift_icon(icon, 0, -scaled_step_y(steps), true);
        if (icon->y2 <= 0)
            icon->moving = MOVE_NONE;
        return;
    case 4:
        shift_icon(icon, 0, scaled_step_y(steps), true);
        if (icon->y1 >= height)
            icon->moving = MOVE_NONE;
        return;
    case 5:
    case 6:
    case 7:
    case 8: {
        int32_t taken = steps;
        icon->move_countdown -= steps;
        if (icon->move_countdown <= 0) {
            // The countdown is negative here. With 3 steps left and 5 to take it becomes -2, and
            // taken becomes 5 - 2 = 3.
            taken += icon->move_countdown; // the overshoot shortens the last move
            icon->move_countdown = 0;
        }
        const auto before = static_cast<int32_t>(icon->move_progress);
        const int32_t after = before + taken;
        icon->move_progress = static_cast<uint32_t>(after);
        const bool horizontal = icon->moving <= 6;
        // The difference of two scaled totals, so rounding does not add up. If a step were 2.5
        // pixels cut to whole ones, two frames of one step would move 2 and then 3, reaching 5,
        // where scaling each step by itself would reach 4.
        const int32_t delta = horizontal ? scaled_step_x(after) - scaled_step_x(before)
                                         : scaled_step_y(after) - scaled_step_y(before);
        // Kinds 5 and 7 began to the left or above, so they come back in the positive direction.
        const int32_t sign = (icon->moving == 5 || icon->moving == 7) ? 1 : -1;
        shift_icon(icon, horizontal ? sign * delta : 0, horizontal ? 0 : sign * delta, false);
        if (icon->move_countdown == 0)
            icon->moving = MOVE_NONE;
        return;
    }
    default:
        icon->moving = MOVE_NONE;
        return;
    }
}

// Finds the hit box along one axis. A fixed size of -1 means that the measured size is used. Text
// begins at its position, while a sprite is laid around its hot spot or, with a fixed size,
// centred on the position.
void measure_span(int32_t position, int32_t fixed, int32_t measured, int32_t hot, bool text, bool scaled,
                  uint16_t scale, int16_t* low, int16_t* high) {
    int32_t a = 0;
    int32_t b = 0;
    if (fixed == -1) {
        if (text) {
            a = position;
            b = position + measured;
        } else if (scaled && scale != 0) {
            // 256 is natural size and larger values shrink the box. Position 100, hot spot 10,
            // size 40 and scale 512 give factor 2, so the box runs from 100 - 5 = 95 to 100 + 15 =
            // 115.
            const double factor = scale / 256.0;
            a = position - static_cast<int32_t>(std::lround(hot / factor));
            b = position - static_cast<int32_t>(std::lround((hot - measured) / factor));
        } else {
            a = position - hot;
            b = a + measured;
        }
    } else if (text) {
        a = position;
        b = position + fixed;
    } else {
        // Both halves are rounded down, so an odd size loses a pixel: 15 around position 100 gives
        // 93 to 107.
        a = position - fixed / 2;
        b = position + fixed / 2;
    }
    *low = static_cast<int16_t>(a);
    *high = static_cast<int16_t>(b);
}

// Types the title out, one character per step, while title_font_now is not 0. Once the counter
// reaches the text's length the font is set to 0, which draws the title whole from then on and is
// also the sign step_screen_exit waits for.
void draw_title(ScreenDef* def) {
    if ((def->flags & SCREEN_TITLE) == 0 || def->title_text == nullptr)
        return;
    const int32_t x = gfx2d::scale_x_to_screen(def->title_x);
    const int32_t y = gfx2d::scale_y_to_screen(def->title_y);
    if (def->title_font_now == 0) {
        gfx2d::draw_text_block(def->title_text, x, y, 0);
        return;
    }
    // A negative step count would turn into a huge unsigned number and finish the title at once,
    // so it counts as 0.
    def->title_counter += static_cast<uint32_t>(std::max(runner.steps, 0));
    const size_t length = gfx2d::text_length(def->title_text);
    if (def->title_counter >= length) {
        def->title_font_now = 0;
        gfx2d::draw_text_block(def->title_text, x, y, 0);
        return;
    }
    char shown[TITLE_BUFFER_SIZE];
    // One byte is kept for the closing zero. A title longer than the buffer shows its beginning
    // until the counter passes the full length.
    const size_t count = std::min<size_t>(def->title_counter, sizeof shown - 1);
    std::memcpy(shown, def->title_text, count);
    shown[count] = '\0';
    gfx2d::select_font(def->title_font_now);
    gfx2d::print_string(shown, x, y, gfx2d::get_current_font_slot(), 0);
}

void draw_icon(Icon* icon) {
    const uint32_t clip = clip_index(icon);
    // Text wins over a sprite: an icon that has both shows the text.
    if (icon->text != nullptr) {
        use_icon_font(icon);
        if (gfx2d::text_block_state.text_block_mode != 0)
            gfx2d::draw_text_block(icon->text, icon->x, icon->y, clip);
        else
            gfx2d::draw_string_with(icon->text, icon->x, icon->y, nullptr, clip);
        return;
    }
    const uint8_t* sprite = state_sprite(icon);
    if (sprite == nullptr)
        return;
    uint32_t draw_flags = 0;
    uint32_t depth = ICON_DEPTH;
    if ((icon->flags & ICON_BLENDED) != 0) {
        draw_flags = 0xC0;
        depth = RAISED_ICON_DEPTH;
    }
    if ((icon->flags & ICON_KEEPS_FOCUS) != 0)
        depth = RAISED_ICON_DEPTH;
    // The order of these tests matters: a plain icon drops the blend flags but keeps the raised
    // depth, and the second-layer flag is added afterwards so that it survives.
    if ((icon->flags & ICON_PLAIN) != 0)
        draw_flags = 0;
    if ((icon->flags & ICON_SECOND_LAYER) != 0)
        draw_flags |= gfx2d::FLAG_SECOND_LAYER;
    const uint32_t scale = (icon->flags & ICON_SCALED) != 0 ? icon->scale : gfx2d::NATURAL_SCALE;
    gfx2d::add_sprite_if_enabled(sprite, icon->x, icon->y, draw_flags, depth, scale, clip);
}

// Frees the child that place_icon allocated. remove_icon must run first, since it clears the slot,
// the focus and the mouse lock that may point at the child and goes on to the child's own child.
void free_child_chain(Icon* icon) {
    Icon* child = icon->child;
    icon->child = nullptr;
    if (child == nullptr)
        return;
    remove_icon(child);
    base::free_memory(child);
}

} // namespace

// Makes the font of the icon's present state current for the measuring or drawing that follows. A
// slot out of range leaves the current font as it was.
void use_icon_font(const Icon* icon) {
    const int32_t slot = icon->states[icon->state % ICON_STATE_COUNT].font_slot;
    if (slot >= 0 && slot < gfx2d::FONT_SLOTS)
        gfx2d::font_state.current_font_slot = slot;
}

IconTable icon_table;

// The one test that keys, pointer and group search share. It relies on the clipped-out flag, which
// is as fresh as the last reclip_icons or update_icon_states.
bool icon_is_focusable(const Icon* icon) {
    return icon != nullptr && (icon->flags & ICON_FOCUSABLE) != 0 &&
           (icon->flags & (ICON_CLIPPED_OUT | ICON_INACTIVE)) == 0 && icon->state != ICON_DISABLED;
}

int32_t find_icon_slot(const Icon* icon) {
    if (icon == nullptr)
        return -1;
    for (int32_t i = ICON_SLOTS - 1; i >= 0; --i)
        if (icon_table.slots[i].icon == icon)
            return i;
    return -1;
}

void clear_icon_table() {
    // The serial count outlives the clearing, so records taken earlier cannot match an icon placed
    // afterwards.
    const uint32_t serial = icon_table.next_serial;
    icon_table = IconTable{};
    icon_table.next_serial = serial;
}

void reset_icon_table() {
    // The serial count starts again below, so the suspended records, which are matched by serial,
    // have to go as well.
    for (SuspendedScreen& screen : suspended)
        if (screen.sub_menu_table != nullptr)
            base::free_memory(screen.sub_menu_table);
    suspended.clear();
    exit_is_popup = false;
    icon_table = IconTable{};
}

// Measures the look of the icon's present state, so it has to be called again when a new text,
// frame or font changes the size. With neither text nor sprite the sizes are 0 and the box is
// empty, unless the icon has a fixed size.
void calc_icon_extent(Icon* icon) {
    const bool text = icon->text != nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hot_x = 0;
    int32_t hot_y = 0;
    if (text) {
        use_icon_font(icon);
        width = gfx2d::get_string_width(icon->text);
        height = gfx2d::get_string_height(icon->text);
    } else if (const uint8_t* sprite = state_sprite(icon)) {
        width = gfx2d::get_sprite_width(sprite);
        height = gfx2d::get_sprite_height(sprite);
        hot_x = gfx2d::get_sprite_x_offset(sprite);
        hot_y = gfx2d::get_sprite_y_offset(sprite);
    }
    const bool scaled = (icon->flags & ICON_SCALED) != 0;
    measure_span(icon->x, icon->width, width, hot_x, text, scaled, icon->scale, &icon->x1, &icon->x2);
    measure_span(icon->y, icon->height, height, hot_y, text, scaled, icon->scale, &icon->y1, &icon->y2);
}

// Puts an icon into the lowest free slot. The table stores the pointer and not a copy, so the icon
// must stay alive until remove_icon. The box is measured before the entry move displaces the icon,
// which leaves it at the place of arrival.
void place_icon(Icon* icon, int32_t x, int32_t y, uint8_t key) {
    icon->x = static_cast<int16_t>(x);
    icon->y = static_cast<int16_t>(y);
    calc_icon_extent(icon);
    IconSlot* free_slot = nullptr;
    for (IconSlot& slot : icon_table.slots) {
        if (slot.icon == nullptr) {
            free_slot = &slot;
            break;
        }
    }
    // The code below uses free_slot unchecked and relies on fatal_error not returning.
    if (free_slot == nullptr)
        base::fatal_error(TOO_MANY_ICONS);
    free_slot->icon = icon;
    free_slot->key = key;
    // Each placement gets a new serial, even when the same icon is placed again, so old records of
    // the slot no longer match.
    free_slot->serial = icon_table.next_serial++;
    ++icon_table.count;
    // The child is a heap copy of its template, owned by the parent. The template's x and y are
    // offsets: a parent at 100 with a child at 12 places the child at 112. Its key 0 keeps it out
    // of the focus groups, and a child with a child of its own is handled by the same recursion.
    if ((icon->flags & ICON_HAS_CHILD) != 0 && icon->child_template != nullptr) {
        void* block = base::allocate_memory(sizeof(Icon), "Child Icon");
        Icon* child = new (block) Icon(*icon->child_template);
        child->parent = icon;
        child->child = nullptr;
        icon->child = child;
        place_icon(child, x + icon->child_template->x, y + icon->child_template->y, 0);
    }
    if (icon->entry_move != MOVE_NONE)
        start_move(icon, icon->entry_move);
}

// Takes an icon out of the table and frees its child, but not the icon itself, which remains the
// caller's. Calling it for an icon that is not in the table just sets icons_changed.
void remove_icon(Icon* icon) {
    icon_table.icons_changed = 1;
    const int32_t slot = find_icon_slot(icon);
    if (slot < 0)
        return;
    icon_table.slots[slot] = IconSlot{};
    --icon_table.count;
    // Nothing may keep pointing at an icon about to be freed.
    if (icon_table.focus == icon)
        icon_table.focus = nullptr;
    if (icon_table.mouse_lock == icon)
        icon_table.mouse_lock = nullptr;
    if ((icon->flags & ICON_HAS_CHILD) != 0)
        free_child_chain(icon);
}

void set_focus_icon(Icon* icon) {
    const int32_t slot = find_icon_slot(icon);
    if (slot < 0)
        base::fatal_error(ICON_NOT_FOUND);
    // The pointer is moved only when the focus changes, so setting the same icon again does not
    // pull the mouse back to its centre.
    if (icon_table.focus != icon)
        move_pointer_to(icon);
    icon_table.focus = icon;
    icon_table.focus_group = icon_table.slots[slot].key;
}

// Sets on_action for one state, or for all of them when state is -1.
void set_icon_state_callback(Icon* icon, int32_t state, IconCallback function) {
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s)
        if (state == -1 || state == s)
            icon->states[s].on_action = function;
}

// Sets on_frame, which update_icon_states calls before on_action. State -1 again means all states.
void set_icon_state_value(Icon* icon, int32_t state, IconCallback function) {
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s)
        if (state == -1 || state == s)
            icon->states[s].on_frame = function;
}

// Renews the clipped-out flags between two passes of update_icon_states, for code that picks a
// focus straight after icons have moved. A box that merely touches the clip's edge counts as
// outside.
void reclip_icons() {
    for (IconSlot& slot : icon_table.slots) {
        Icon* icon = slot.icon;
        if (icon == nullptr)
            continue;
        icon->flags &= static_cast<uint16_t>(~ICON_CLIPPED_OUT);
        const gfx2d::ClipRect& clip = icon_clip(icon);
        if (icon->x2 <= clip.left || icon->x1 >= clip.right || icon->y2 <= clip.top ||
            icon->y1 >= clip.bottom)
            icon->flags |= ICON_CLIPPED_OUT;
    }
}

void update_menu_focus(ScreenDef* def) {
    IconTable& table = icon_table;
    const uint32_t bits = platform::read_menu_keys();
    // Bits down now that were not down in the last frame.
    uint32_t fresh = bits & ~table.menu_bits;
    if (bits != 0 && bits == table.menu_bits) {
        // The repeat runs while the same set of keys stays down; a key added or released starts
        // the long delay again. At one step per frame the first repeat comes 32 frames after the
        // press.
        table.repeat_countdown -= runner.steps;
        if (table.repeat_countdown <= 0) {
            table.repeat_countdown = REPEAT_NEXT;
            // Select keys are masked out, so holding one does not select again and again.
            fresh |= bits & DIRECTION_BITS;
        }
    } else {
        table.repeat_countdown = REPEAT_FIRST;
    }
    table.menu_bits = bits;
    table.new_menu_bits = fresh;

    Icon* const before = table.focus;
    const bool up = (fresh & platform::DIR_UP) != 0;
    const bool down = (fresh & platform::DIR_DOWN) != 0;
    const bool left = (fresh & platform::DIR_LEFT) != 0;
    const bool right = (fresh & platform::DIR_RIGHT) != 0;
    // On such an icon left and right belong to the screen's handlers, and only up and down move
    // the focus.
    if (table.focus != nullptr && (table.focus->flags & ICON_SIDE_KEYS) != 0) {
        if (left)
            call(runner.left_handler, def);
        if (right)
            call(runner.right_handler, def);
        if (up)
            focus_back(def);
        if (down)
            focus_on(def);
    } else {
        // Both latches of a pair are taken, whichever was pressed.
        const bool left_key = latched(platform::DIK_LEFT);
        const bool up_key = latched(platform::DIK_UP);
        const bool right_key = latched(platform::DIK_RIGHT);
        const bool down_key = latched(platform::DIK_DOWN);
        // The latches were read into variables first because || skips its second call when the
        // first is true, which would leave the other key in the table to act later.
        const bool back_key = left_key || up_key;
        const bool on_key = right_key || down_key;
        // The menu bits and the latch can report the same press; testing them together moves the
        // focus one place, not two.
        if (up || left || back_key)
            focus_back(def);
        if (down || right || on_key)
            focus_on(def);
    }

    // Outside a scrolling group the page keys stay in the table, where a screen's own code, such
    // as hints_key, can take them.
    if ((table.focus_group & SCROLLING_GROUP) != 0) {
        if (latched(KEY_PAGE_UP))
            refocus_group_after_scroll(runner.page_up_handler, def);
        if (latched(KEY_PAGE_DOWN))
            refocus_group_after_scroll(runner.page_down_handler, def);
    }
    if (latched(KEY_TAB))
        change_group(!(held(KEY_LEFT_SHIFT) || held(KEY_RIGHT_SHIFT)));

    if (table.focus != before && table.focus != nullptr)
        move_pointer_to(table.focus);
}

// Works in three stages: the pointer sets the states and may move the focus, the select keys then
// act on the focused icon, and last the callbacks run. Directions were already dealt with by
// update_menu_focus.
void update_icon_states(ScreenDef* def) {
    IconTable& table = icon_table;
    IconSlot snapshot[ICON_SLOTS];
    std::copy(std::begin(table.slots), std::end(table.slots), snapshot);

    const auto px = static_cast<int32_t>(platform::window_state.mouse_x);
    const auto py = static_cast<int32_t>(platform::window_state.mouse_y);
    const bool button_held = (platform::input_devices.mouse_current_buttons & 1) != 0;
    const bool button_pressed = (platform::input_devices.mouse_new_buttons & 1) != 0;
    if (!button_held)
        table.mouse_lock = nullptr;

    for (IconSlot& slot : table.slots) {
        Icon* icon = slot.icon;
        if (icon == nullptr)
            continue;
        // Lets the code below tell a button still held since its press on this icon from one that
        // was already down on arrival.
        icon->previous_state = icon->state;
        int32_t x1, x2, y1, y2;
        if (clipped_box(icon, &x1, &x2, &y1, &y2))
            icon->flags &= static_cast<uint16_t>(~ICON_CLIPPED_OUT);
        else
            icon->flags |= ICON_CLIPPED_OUT;
        if (!icon_is_focusable(icon))
            continue;
        const bool inside = px >= x1 && px < x2 && py >= y1 && py < y2;
        // While a press-and-hold icon has the lock, the pointer can't give the focus to another
        // icon.
        if (inside && (table.mouse_lock == nullptr || table.mouse_lock == icon)) {
            // The pointer is over two overlapping icons. A focused icon flagged ICON_KEEPS_FOCUS
            // stays in charge and this one just gets the focused look; otherwise the focus passes
            // to this one, which can be pressed in the same frame.
            if (icon != table.focus && table.focus != nullptr && pointer_in(table.focus, px, py)) {
                if ((table.focus->flags & ICON_KEEPS_FOCUS) != 0) {
                    icon->state = ICON_FOCUSED;
                    continue;
                }
                table.focus->state = ICON_NORMAL;
                table.focus = icon;
                table.focus_group = slot.key;
            }
            if (icon == table.focus) {
                if (button_pressed) {
                    icon->state = ICON_SELECTED;
                    if ((icon->flags & ICON_PRESS_AND_HOLD) != 0)
                        table.mouse_lock = icon;
                } else if (button_held &&
                           (icon->previous_state == ICON_SELECTED || icon->previous_state == ICON_HELD)) {
                    icon->state = ICON_HELD;
                } else {
                    icon->state = ICON_FOCUSED;
                }
            } else {
                // The old focus may have had its turn earlier in this loop and been marked
                // focused, so it is reset here, or two icons would show the focus.
                if (table.focus != nullptr)
                    table.focus->state = ICON_NORMAL;
                table.focus = icon;
                table.focus_group = slot.key;
                icon->state = ICON_FOCUSED;
                // A press the frame sees with the pointer's arrival (a quick flick and click, or a pointer
                // moved while the screen faded in) is meant for the entry it arrived on, not lost.
                if (button_pressed) {
                    icon->state = ICON_SELECTED;
                    if ((icon->flags & ICON_PRESS_AND_HOLD) != 0)
                        table.mouse_lock = icon;
                }
            }
        } else if (icon != table.focus) {
            icon->state = ICON_NORMAL;
        } else {
            // The focus stays on its icon when the pointer is elsewhere, which keyboard use
            // depends on.
            icon->state = ICON_FOCUSED;
        }
    }

    Icon* focus = table.focus;
    if (focus != nullptr) {
        // A locked icon stays held even when the pointer slides off it.
        if (table.mouse_lock != nullptr && button_held && !button_pressed)
            focus->state = ICON_HELD;
        const bool select_new = (table.new_menu_bits & ~DIRECTION_BITS) != 0;
        const bool select_held = (table.menu_bits & ~DIRECTION_BITS) != 0;
        // A press by pointer goes first. A select key counts as held only if this icon was already
        // selected or held, so a key kept down while the focus moves does nothing to the next
        // icon.
        if (focus->state != ICON_SELECTED && focus->state != ICON_HELD) {
            if (select_new)
                focus->state = ICON_SELECTED;
            else if (select_held &&
                     (focus->previous_state == ICON_SELECTED || focus->previous_state == ICON_HELD))
                focus->state = ICON_HELD;
        }
        if (focus->state == ICON_SELECTED)
            runner.screen_result = focus->result;
    }

    // Callbacks may place and remove icons: each call checks that its icon still holds the slot it held
    // when the pass began.
    for (int32_t i = 0; i < ICON_SLOTS; ++i) {
        const IconSlot& was = snapshot[i];
        const auto still_there = [&] {
            // Both are compared because a freed icon's address may be used again for a new one.
            // Sorting the table from a callback also fails this test for icons that changed slots,
            // and their callbacks wait for the next frame.
            return table.slots[i].icon == was.icon && table.slots[i].serial == was.serial;
        };
        if (was.icon == nullptr || !still_there())
            continue;
        Icon* icon = was.icon;
        if ((icon->flags & ICON_CLIPPED_OUT) != 0)
            continue;
        if (IconCallback on_frame = icon->states[icon->state % ICON_STATE_COUNT].on_frame)
            on_frame(icon->state, icon, def);
        if (!still_there())
            continue;
        // The state is read again since on_frame may have changed it. on_action runs on every such
        // frame in whichever state it is set for, not just on a selection, so handlers have to
        // look at the state they are given.
        if (IconCallback on_action = icon->states[icon->state % ICON_STATE_COUNT].on_action)
            on_action(icon->state, icon, def);
        // Covers icons that a callback has selected. A callback that zeroes screen_result to stay
        // on the screen must also take its icon out of ICON_SELECTED, or a result other than 0 is
        // stored again here.
        if (still_there() && icon->state == ICON_SELECTED && runner.screen_result == 0)
            runner.screen_result = icon->result;
    }
    // Cleared after the callbacks, so their own removals do not leave it set.
    table.icons_changed = 0;
}

void draw_icons(ScreenDef* def) {
    gfx2d::mark_text_blocks_stale();
    if ((def->flags & SCREEN_POINTER) != 0 && platform::input_devices.mouse_cursor_sprite != nullptr)
        gfx2d::add_sprite_if_enabled(static_cast<const uint8_t*>(platform::input_devices.mouse_cursor_sprite),
                                     static_cast<int32_t>(platform::window_state.mouse_x),
                                     static_cast<int32_t>(platform::window_state.mouse_y), 0, POINTER_DEPTH,
                                     gfx2d::NATURAL_SCALE, 0);
    draw_title(def);
    for (IconSlot& slot : icon_table.slots) {
        Icon* icon = slot.icon;
        // Icons under a pop-up are part of its captured picture.
        if (icon == nullptr || (icon->flags & (ICON_INACTIVE | ICON_FROZEN)) == (ICON_INACTIVE | ICON_FROZEN))
            continue;
        // Moves advance nowhere else, so an icon that is not drawn here stands still.
        if (icon->moving != MOVE_NONE)
            step_move(icon, runner.steps);
        draw_icon(icon);
    }
    gfx2d::erase_stale_text_blocks();
}

// Puts the present icons to sleep under a pop-up. Persistent ones are just marked frozen and go on
// working; the others are disabled and made inactive, after what restore_screen_icons needs has
// been noted.
void suspend_screen_icons() {
    SuspendedScreen screen;
    screen.focus = icon_table.focus;
    screen.focus_group = icon_table.focus_group;
    screen.sub_menu_table = static_cast<uint8_t*>(base::allocate_memory(ICON_SLOTS, "Sub menu table"));
    std::memset(screen.sub_menu_table, 0, ICON_SLOTS);
    for (int32_t i = 0; i < ICON_SLOTS; ++i) {
        Icon* icon = icon_table.slots[i].icon;
        if (icon == nullptr)
            continue;
        if ((icon->flags & ICON_PERSISTENT) != 0) {
            icon->flags |= ICON_FROZEN;
            continue;
        }
        IconState& disabled = icon->states[ICON_DISABLED];
        // The disabled state's own look is saved before it is overwritten below.
        screen.icons.push_back({icon, icon_table.slots[i].serial, icon->state, disabled.frame,
                                disabled.attribute_a, disabled.attribute_b});
        screen.sub_menu_table[i] = icon->state;
        const IconState& look = icon->states[icon->state % ICON_STATE_COUNT];
        const uint8_t frame = look.frame;
        const uint8_t a = look.attribute_a;
        const uint8_t b = look.attribute_b;
        // The icon borrows its present look for the disabled state, so it does not change on the
        // screen. The frames pointer and font slot are not copied; those of the disabled state
        // apply.
        disabled.frame = frame;
        disabled.attribute_a = a;
        disabled.attribute_b = b;
        icon->state = ICON_DISABLED;
        icon->flags |= ICON_INACTIVE;
    }
    suspended.push_back(std::move(screen));
}

// Inactive icons are still drawn by draw_icons until this adds the second flag; from then on
// draw_frozen_icons draws them instead. Persistent icons carry the frozen flag alone and stay with
// draw_icons.
void freeze_suspended_icons() {
    for (IconSlot& slot : icon_table.slots)
        if (slot.icon != nullptr && (slot.icon->flags & ICON_INACTIVE) != 0)
            slot.icon->flags |= ICON_FROZEN;
}

// Draws the sleeping icons where they stand, without advancing their moves. A null def leaves out
// the title.
void draw_frozen_icons(ScreenDef* def) {
    if (def != nullptr)
        draw_title(def);
    for (IconSlot& slot : icon_table.slots) {
        Icon* icon = slot.icon;
        if (icon != nullptr && (icon->flags & (ICON_INACTIVE | ICON_FROZEN)) == (ICON_INACTIVE | ICON_FROZEN))
            draw_icon(icon);
    }
}

void restore_screen_icons() {
    if (suspended.empty())
        return;
    SuspendedScreen screen = std::move(suspended.back());
    suspended.pop_back();
    for (const KeptIcon& kept : screen.icons) {
        const int32_t slot = find_icon_slot(kept.icon);
        if (slot < 0 || icon_table.slots[slot].serial != kept.serial)
            continue; // removed while the pop-up ran
        Icon* icon = kept.icon;
        // The icon that opened the pop-up was selected or held; coming back as such it would act
        // again at once, so it returns merely focused.
        icon->state = (kept.state == ICON_SELECTED || kept.state == ICON_HELD) ? ICON_FOCUSED : kept.state;
        icon->previous_state = icon->state;
        IconState& disabled = icon->states[ICON_DISABLED];
        disabled.frame = kept.frame;
        disabled.attribute_a = kept.attribute_a;
        disabled.attribute_b = kept.attribute_b;
        icon->flags &= static_cast<uint16_t>(~(ICON_FROZEN | ICON_INACTIVE));
    }
    base::free_memory(screen.sub_menu_table);
    // If the old focus has left the table meanwhile, the present focus stays, so the table does
    // not point at a removed icon.
    if (screen.focus == nullptr || find_icon_slot(screen.focus) >= 0) {
        icon_table.focus = screen.focus;
        icon_table.focus_group = screen.focus_group;
    }
}

// Tells step_screen_exit to leave persistent icons in place. The setting lasts until it is changed
// or the table is reset.
void set_exit_is_popup(bool popup) {
    exit_is_popup = popup;
}

void start_screen_exit(ScreenDef* def) {
    // An outgoing font of 0 means no typing, and the title then counts as finished at once.
    def->title_font_now = def->title_font_out;
    def->title_counter = 0;
    for (IconSlot& slot : icon_table.slots) {
        Icon* icon = slot.icon;
        if (icon == nullptr || (icon->flags & (ICON_FROZEN | ICON_INACTIVE)) != 0)
            continue;
        start_move(icon, icon->exit_move);
        if (icon->exit_move == MOVE_NONE)
            icon->moving = MOVE_NONE;
    }
}

// Removes the icons whose exit move has ended, and returns true once a pass finds none still
// moving. With two icons done and one under way it removes the two and returns false. Until the
// title has finished nothing is removed.
bool step_screen_exit(ScreenDef* def) {
    const bool title_done = (def->flags & SCREEN_TITLE) == 0 || def->title_font_now == 0;
    if (!title_done)
        return false;
    bool all_gone = true;
    for (IconSlot& slot : icon_table.slots) {
        Icon* icon = slot.icon;
        // Children are passed over because remove_icon frees them with their parent.
        if (icon == nullptr || (icon->flags & ICON_INACTIVE) != 0 || icon->parent != nullptr)
            continue;
        if (exit_is_popup && (icon->flags & ICON_PERSISTENT) != 0)
            continue;
        if (icon->moving != MOVE_NONE) {
            all_gone = false;
            continue;
        }
        remove_icon(icon);
    }
    return all_gone;
}

// Table order is the order in which keys walk through a group, so this makes them go by column
// from left to right and downwards within one: (300,100), (100,200), (100,50) becomes (100,50),
// (100,200), (300,100). The present x and y count, which for an arriving icon are the displaced
// ones.
void sort_icon_table() {
    std::stable_sort(std::begin(icon_table.slots), std::end(icon_table.slots),
                     [](const IconSlot& a, const IconSlot& b) {
                         // Empty slots go to the end, and two empty ones compare as equal, as the
                         // sort requires.
                         if (a.icon == nullptr || b.icon == nullptr)
                             return a.icon != nullptr && b.icon == nullptr;
                         if (a.icon->x != b.icon->x)
                             return a.icon->x < b.icon->x;
                         return a.icon->y < b.icon->y;
                     });
}

// Gives null for key 0 and for a group without a focusable icon.
Icon* first_icon_of_group(uint8_t key) {
    return first_focusable_of(key);
}

// Removing a parent may clear a child's slot further along, which the loop then finds empty.
// Records of these icons on the suspended stack do no harm, as restore_screen_icons skips what it
// no longer finds.
void remove_inactive_icons() {
    for (IconSlot& slot : icon_table.slots)
        if (slot.icon != nullptr && (slot.icon->flags & ICON_INACTIVE) != 0)
            remove_icon(slot.icon);
}

void copy_state_look(Icon* icon, int32_t state) {
    // A copy, not a reference, because the loop also writes to the state it came from. The frames
    // pointers and font slots of the states stay as they are.
    const IconState look = icon->states[state % ICON_STATE_COUNT];
    for (IconState& other : icon->states) {
        other.frame = look.frame;
        other.attribute_a = look.attribute_a;
        other.attribute_b = look.attribute_b;
    }
}

// Undoes the mark suspend_screen_icons put on persistent icons. restore_screen_icons does not do
// this, since they are not in its list.
void unfreeze_persistent_icons() {
    for (IconSlot& slot : icon_table.slots)
        if (slot.icon != nullptr && (slot.icon->flags & ICON_PERSISTENT) != 0)
            slot.icon->flags &= static_cast<uint16_t>(~ICON_FROZEN);
}

} // namespace orb::frontend
