/*
 * Keeps a record for each input device and turns keyboard, joystick and mouse readings into
 * directions, buttons, presses and releases. build_controller_records fixes which record belongs
 * to which device, and the readers find theirs by those numbers. In menus, run_menu_input_frame
 * reads the devices and then computes the edges; in a match, the apply functions fill the records,
 * update_match_controller_edges gathers edges and update_controller_hold_counts uses them up once
 * a tick. Edges are the difference between current and previous state, so each frame must store
 * the old state before the new one and compute edges after both. Records can also be saved and
 * loaded field by field.
 */
#include "platform/controllers.h"

#include <algorithm>
#include <limits>

#include "gfx2d/screen.h"
#include "host/clock.h"
#include "platform/binary_io.h"
#include "platform/input.h"
#include "platform/pump.h"

namespace orb::platform {

ControllersState controllers;

namespace {

constexpr uint32_t MENU_REPEAT_MS = 500;
// Keys have no travel, so a keyboard axis takes only three values: 0, the centre or the full
// value.
constexpr int32_t KEYBOARD_CENTRE = 16384;
constexpr int32_t KEYBOARD_FULL = 32767;
constexpr int32_t IDLE_TICKS = 30;
constexpr int EDGE_CONTROLLERS = 6;

// Whether direction bits name a direction: not none, and not both of an opposite pair alone.
constexpr bool direction_held_table[16] = {false, true, true, false, true,  true, true, true,
                                           true,  true, true, true,  false, true, true, false};

// Left, right, up and down for each camera quarter.
constexpr uint8_t camera_turn_table[4][4] = {
    {DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN},
    {DIR_UP, DIR_DOWN, DIR_RIGHT, DIR_LEFT},
    {DIR_RIGHT, DIR_LEFT, DIR_DOWN, DIR_UP},
    {DIR_DOWN, DIR_UP, DIR_LEFT, DIR_RIGHT},
};

bool valid_record(int n) {
    return n >= 0 && n < CONTROLLER_COUNT;
}

void keep_previous_directions(ControllerState& record) {
    // Must run before the new directions are stored, or compute_edges would find no change.
    record.previous_directions = record.directions;
    record.previous_raw_directions = record.raw_directions;
}

void set_frame_buttons(ControllerState& record, uint8_t buttons) {
    record.previous_buttons = record.buttons;
    record.buttons = buttons;
}

// Fires a menu auto-repeat for one direction of joystick n when its last firing is over 500 ms ago.
bool menu_repeat_due(int n, DirectionSlot slot, uint32_t now) {
    ControllersState& state = controllers;
    // The first firing goes by the flag, as a stored time of 0 could be a real one. The unsigned
    // difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512 ms, so the
    // repeat is due.
    if (state.menu_repeat_fired[n][slot] && now - state.menu_repeat_time[n][slot] <= MENU_REPEAT_MS)
        return false;
    state.menu_repeat_fired[n][slot] = true;
    state.menu_repeat_time[n][slot] = now;
    return true;
}

void compute_edges(int n, bool add_to_unconsumed) {
    ControllerState& record = controllers.records[n];
    // An edge is a bit set on one side and clear on the other. Going from buttons 0101 to 0110
    // gives pressed 0010 and released 0001.
    const uint32_t pressed = record.buttons & ~record.previous_buttons;
    const uint32_t released = record.previous_buttons & ~record.buttons;
    const auto newly = [](uint8_t now, uint8_t before) { return static_cast<uint8_t>(now & ~before); };
    const uint8_t set = newly(record.directions, record.previous_directions);
    const uint8_t cleared = newly(record.previous_directions, record.directions);
    const uint8_t raw_set = newly(record.raw_directions, record.previous_raw_directions);
    const uint8_t raw_cleared = newly(record.previous_raw_directions, record.raw_directions);
    // Adding keeps edges from earlier frames that no tick has seen yet. A press in one frame and
    // its release in the next are then both still there.
    if (add_to_unconsumed) {
        record.pressed |= pressed;
        record.released |= released;
        record.directions_set |= set;
        record.directions_cleared |= cleared;
        record.raw_directions_set |= raw_set;
        record.raw_directions_cleared |= raw_cleared;
    } else {
        record.pressed = pressed;
        record.released = released;
        record.directions_set = set;
        record.directions_cleared = cleared;
        record.raw_directions_set = raw_set;
        record.raw_directions_cleared = raw_cleared;
    }
    // Hold counts follow this frame's own edges, not those carried over.
    for (int button = 0; button < 4; ++button) {
        const uint32_t bit = 1u << button;
        // A button that is up has count -1 and a fresh press starts at 0;
        // update_controller_hold_counts then adds one for each tick it is held.
        if (released & bit)
            record.button_hold[button] = -1;
        if (pressed & bit)
            record.button_hold[button] = 0;
    }
    // By the table, 3 and 12 (one opposite pair) and 15 (both pairs) count as no direction, while
    // 7 (a pair and one more) counts as held.
    const bool was_held = direction_held_table[record.previous_directions & 0x0F];
    const bool is_held = direction_held_table[record.directions & 0x0F];
    if (was_held && !is_held) {
        // On letting go, bit 0 marks the release, the four idle flags in bits 1 to 4 are cleared
        // and the idle counts restart, so idle time runs from this moment.
        record.direction_flags = (record.direction_flags & ~0x1Eu) | 1u;
        for (auto& counts : record.direction_counts)
            counts[1] = 0;
    } else if (!was_held && is_held) {
        // The held counts restart only when a direction follows none. Rolling from left to up
        // without a gap takes neither branch, and the counts carry on.
        for (auto& counts : record.direction_counts)
            counts[0] = 0;
    }
}

struct MouseReading {
    int32_t x = 0;
    int32_t y = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    uint8_t buttons = 0;
};

// Reads the mouse and leaves the pointer where the window code looks for it.
MouseReading read_mouse_pointer() {
    MouseReading mouse;
    read_mouse_device(&mouse.x, &mouse.y, &mouse.buttons, &mouse.dx, &mouse.dy);
    window_state.mouse_x = static_cast<uint32_t>(mouse.x);
    window_state.mouse_y = static_cast<uint32_t>(mouse.y);
    return mouse;
}

// A match frame of controller n: the directions as pressed and as turned to the camera, and the buttons.
void apply_frame(int n, int32_t x, int32_t y, uint8_t directions, uint8_t buttons) {
    if (!valid_record(n))
        return;
    ControllerState& record = controllers.records[n];
    keep_previous_directions(record);
    record.x = x;
    record.y = y;
    record.raw_directions = directions;
    // The camera is asked again each frame, so a key held down can change its turned direction,
    // and cause edges, when the view passes into another quarter. The raw directions stay as
    // pressed.
    record.directions = turn_directions_to_camera(directions);
    set_frame_buttons(record, buttons);
}

// A counter held for longer than anyone plays stays at its top instead of wrapping negative.
int32_t count_tick(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max())
        ++counter;
    return counter;
}

} // namespace

void reset_controllers() {
    controllers = ControllersState{};
}

void write_controller_record(const ControllerState& record, ByteWriter& out) {
    // The order and widths of these fields are the saved format. read_controller_record takes them
    // in the same order, so a change belongs in both, and in CONTROLLER_RECORD_BYTES, which the
    // reader checks first.
    out.bytes(record.reserved_0, sizeof(record.reserved_0));
    out.i32(record.index);
    out.i32(record.present);
    out.i32(record.kind);
    out.i32(record.side);
    out.i32(record.dir_index);
    out.i32(record.dir_facing);
    out.bytes(record.joystick_masks, sizeof(record.joystick_masks));
    out.u8(record.directions);
    out.u8(record.raw_directions);
    out.u8(record.previous_directions);
    out.u8(record.previous_raw_directions);
    out.i32(record.x);
    out.i32(record.y);
    out.i32(record.dir_x);
    out.i32(record.dir_y);
    out.u32(record.buttons);
    out.u32(record.previous_buttons);
    for (int32_t hold : record.button_hold)
        out.i32(hold);
    for (const auto& counts : record.direction_counts) {
        out.i32(counts[0]);
        out.i32(counts[1]);
    }
    out.u32(record.pressed);
    out.u32(record.released);
    out.u8(record.directions_set);
    out.u8(record.directions_cleared);
    out.u8(record.raw_directions_set);
    out.u8(record.raw_directions_cleared);
    out.u32(record.direction_flags);
    for (PlayerRef player : record.players)
        out.i32(player);
    out.i32(record.previous_dir_x);
    out.i32(record.previous_dir_y);
    out.i32(record.facing);
    out.u8(record.menu_bits);
    out.u8(record.option_bits);
    out.u8(record.turn_bits);
    out.u8(record.kick_bits);
    out.u8(record.receive_bits);
    out.bytes(record.reserved_157, sizeof(record.reserved_157));
}

bool read_controller_record(ByteReader& in, int record_number, ControllerState* record) {
    // Checked for the whole record up front, so short input uses up no bytes and does not mark the
    // reader failed.
    if (!in.has(CONTROLLER_RECORD_BYTES))
        return false;
    // Filled as a local copy, so the caller's record is untouched unless the whole read succeeds.
    ControllerState r{};
    in.bytes(r.reserved_0, sizeof(r.reserved_0));
    in.i32(); // the record keeps its own number
    r.index = record_number;
    r.present = in.i32();
    r.kind = in.i32();
    if (r.kind != CONTROLLER_JOYSTICK && r.kind != CONTROLLER_KEYBOARD && r.kind != CONTROLLER_MOUSE)
        r.kind = CONTROLLER_UNUSED;
    r.side = in.i32();
    r.dir_index = in.i32();
    // An index outside 0 to 8 is replaced by 0, not clamped: 9 becomes 0, not 8.
    if (r.dir_index < 0 || r.dir_index > 8)
        r.dir_index = 0;
    r.dir_facing = in.i32();
    in.bytes(r.joystick_masks, sizeof(r.joystick_masks));
    // Direction bytes index 16-entry tables.
    const auto directions = [&in] { return static_cast<uint8_t>(in.u8() & 0x0F); };
    // Only the low four bits are kept, so a saved 0x13 is read as 0x03.
    r.directions = directions();
    r.raw_directions = directions();
    r.previous_directions = directions();
    r.previous_raw_directions = directions();
    r.x = in.i32();
    r.y = in.i32();
    r.dir_x = in.i32();
    r.dir_y = in.i32();
    r.buttons = in.u32();
    r.previous_buttons = in.u32();
    // Tick counters: -1 (up) or more for a button, 0 or more for a direction.
    for (int32_t& hold : r.button_hold)
        hold = std::max(in.i32(), -1);
    for (auto& counts : r.direction_counts) {
        counts[0] = std::max(in.i32(), 0);
        counts[1] = std::max(in.i32(), 0);
    }
    r.pressed = in.u32();
    r.released = in.u32();
    r.directions_set = directions();
    r.directions_cleared = directions();
    r.raw_directions_set = directions();
    r.raw_directions_cleared = directions();
    r.direction_flags = in.u32();
    for (PlayerRef& player : r.players) {
        player = in.i32();
        if (player < NO_PLAYER || player > MAX_PLAYER_REF)
            player = NO_PLAYER;
    }
    r.previous_dir_x = in.i32();
    r.previous_dir_y = in.i32();
    r.facing = in.i32();
    r.menu_bits = in.u8();
    r.option_bits = in.u8();
    r.turn_bits = in.u8();
    r.kick_bits = in.u8();
    r.receive_bits = in.u8();
    in.bytes(r.reserved_157, sizeof(r.reserved_157));
    if (!in.ok())
        return false;
    *record = r;
    return true;
}

int initialise_input(uint32_t instance, uint32_t window) {
    // The devices must be started first, because building the records asks how many joysticks
    // there are.
    start_direct_input(instance, window);
    build_controller_records();
    return 1;
}

void shutdown_input() {
    release_input_devices();
    // With a count of -1 every joystick range check fails and the joystick loops run zero times.
    // The mouse number of -1 is turned away by valid_record.
    controllers.controller_joystick_count = -1;
    controllers.mouse_controller = -1;
}

void build_controller_records() {
    ControllersState& state = controllers;
    // Only the number and kind are reset for all records; sides, button masks and held state
    // survive a rebuild.
    for (int n = 0; n < CONTROLLER_COUNT; ++n) {
        state.records[n].index = n;
        state.records[n].kind = CONTROLLER_UNUSED;
    }
    const int joysticks = std::min(get_di_joystick_count(), MAX_CONTROLLER_JOYSTICKS);
    state.controller_joystick_count = joysticks;
    // Joysticks come first, then the mouse, then the keyboard. With 2 joysticks, records 0 and 1
    // are joysticks, 2 is the mouse, 3 the keyboard, and the record count is 4.
    state.mouse_controller = joysticks;
    state.keyboard_controller = joysticks + 1;
    state.controller_record_count = joysticks + 2;
    for (int n = 0; n < joysticks + 2; ++n) {
        state.records[n].present = 1;
        state.records[n].kind = n == joysticks       ? CONTROLLER_MOUSE
                                : n == joysticks + 1 ? CONTROLLER_KEYBOARD
                                                     : CONTROLLER_JOYSTICK;
    }
}

void set_joystick_buttons(int controller, uint8_t mask_1, uint8_t mask_2, uint8_t mask_3, uint8_t mask_4) {
    // Only joystick records take masks; the mouse and keyboard numbers lie past the joystick count
    // and are ignored.
    if (controller < 0 || controller >= controllers.controller_joystick_count)
        return;
    uint8_t* masks = controllers.records[controller].joystick_masks;
    masks[0] = mask_1;
    masks[1] = mask_2;
    masks[2] = mask_3;
    masks[3] = mask_4;
}

void set_key_mapping(const uint8_t codes[8]) {
    // The eight codes must be in KeyMapping order, as mapped_key_down uses that value as the
    // index.
    std::copy(codes, codes + 8, controllers.key_mapping);
}

bool mapped_key_down(KeyMapping key) {
    return key_state_table[controllers.key_mapping[key]] != 0;
}

void read_keyboard_controller() {
    // The buffer is read before the record number is checked, so the key table is brought up to
    // date even when there is no keyboard record.
    read_keyboard_buffer();
    const int n = controllers.keyboard_controller;
    if (!valid_record(n))
        return;
    ControllerState& record = controllers.records[n];
    keep_previous_directions(record);
    record.x = KEYBOARD_CENTRE;
    record.y = KEYBOARD_CENTRE;
    uint8_t bits = 0;
    if (mapped_key_down(KEY_MAP_LEFT)) {
        bits |= DIR_LEFT;
        record.x = 0;
    }
    // Opposite keys are not resolved: with left and right both down, both bits are set and x ends
    // at the full value, because right is tested later.
    if (mapped_key_down(KEY_MAP_RIGHT)) {
        bits |= DIR_RIGHT;
        record.x = KEYBOARD_FULL;
    }
    if (mapped_key_down(KEY_MAP_UP)) {
        bits |= DIR_UP;
        record.y = 0;
    }
    if (mapped_key_down(KEY_MAP_DOWN)) {
        bits |= DIR_DOWN;
        record.y = KEYBOARD_FULL;
    }
    record.directions = bits;
    // No camera turn is applied here, so both sets are equal, unlike in apply_frame.
    record.raw_directions = bits;
    uint8_t buttons = 0;
    for (int button = 0; button < 4; ++button)
        if (mapped_key_down(static_cast<KeyMapping>(KEY_MAP_BUTTON_1 + button)))
            buttons |= static_cast<uint8_t>(1u << button);
    set_frame_buttons(record, buttons);
}

void read_device_controller(int n) {
    if (n < 0 || n >= controllers.controller_joystick_count)
        return;
    uint8_t directions = 0;
    uint32_t buttons = 0;
    read_joystick(n, &directions, &buttons);
    const uint32_t now = host::clock_ms();
    ControllerState& record = controllers.records[n];
    record.x = 0;
    record.y = 0;
    record.previous_directions = record.directions;
    // Directions are pulses here, not held states. A held stick sets its bit only in the frame
    // where its repeat fires and reads as released in between, so each repeat gives a new edge.
    record.directions = 0;
    // Left hides right when both are reported, and up hides down below. The two axes repeat
    // separately, so a diagonal can set one bit of each, which is why the vertical bits are added
    // with |=.
    if (directions & DIR_LEFT) {
        if (menu_repeat_due(n, SLOT_LEFT, now)) {
            record.directions = DIR_LEFT;
            record.x = -1;
        }
    } else if (directions & DIR_RIGHT) {
        if (menu_repeat_due(n, SLOT_RIGHT, now)) {
            record.directions = DIR_RIGHT;
            record.x = 1;
        }
    }
    if (directions & DIR_UP) {
        if (menu_repeat_due(n, SLOT_UP, now)) {
            record.directions |= DIR_UP;
            record.y = -1;
        }
    } else if (directions & DIR_DOWN) {
        if (menu_repeat_due(n, SLOT_DOWN, now)) {
            record.directions |= DIR_DOWN;
            record.y = 1;
        }
    }
    record.previous_buttons = record.buttons;
    // Keeps the full 32-bit button word, whereas set_frame_buttons takes only 8 bits.
    record.buttons = buttons;
}

void read_mouse() {
    // The pointer position is already stored by the call itself. The mouse's controller record is
    // not touched here.
    window_state.mouse_buttons = read_mouse_pointer().buttons;
}

void run_menu_input_frame() {
    read_keyboard_controller();
    read_mouse();
    for (int n = 0; n < controllers.controller_joystick_count; ++n)
        read_device_controller(n);
    // Edges come last, once every device has stored its previous and current state.
    for (int n = 0; n < EDGE_CONTROLLERS; ++n)
        update_controller_edges(n);
}

void update_controller_edges(int n) {
    if (!valid_record(n))
        return;
    // Menu edges are replaced each frame and so last one frame. Clearing the mark keeps a later
    // match frame from adding to them.
    compute_edges(n, false);
    controllers.edges_unconsumed[n] = false;
}

void update_match_controller_edges(int n) {
    if (!valid_record(n))
        return;
    // Only a record in play has its edges consumed by the tick; others start afresh each frame.
    const bool in_play = controllers.records[n].side != 0;
    // If a button goes down in one frame and nothing changes in the next, the second frame adds to
    // the edges instead of replacing them, and the tick still finds the press.
    compute_edges(n, in_play && controllers.edges_unconsumed[n]);
    controllers.edges_unconsumed[n] = in_play;
}

// Ends a tick for the records in play: it advances the counters and then wipes the gathered edges,
// so whatever needs this tick's presses and releases has to read them before this call.
void update_controller_hold_counts() {
    for (int n = 0; n < CONTROLLER_COUNT; ++n) {
        ControllerState& record = controllers.records[n];
        if (record.side == 0)
            continue;
        for (int button = 0; button < 4; ++button)
            if (record.buttons & (1u << button))
                count_tick(record.button_hold[button]);
        // The release mark set by compute_edges lasts only until the next tick.
        record.direction_flags &= ~1u;
        for (int slot = 0; slot < 4; ++slot) {
            // A direction's two counters are exclusive: each tick adds to the held count or the
            // idle count. The idle count is raised inside the condition itself, so the test sees
            // the new value, and the flag first appears on the 31st idle tick.
            if (record.directions & (1u << slot)) {
                count_tick(record.direction_counts[slot][0]);
            } else if (count_tick(record.direction_counts[slot][1]) > IDLE_TICKS) {
                // Slot 0 sets 0x02 and slot 3 sets 0x10, just the bits that compute_edges clears
                // with 0x1E.
                record.direction_flags |= 2u << slot;
            }
        }
        record.pressed = 0;
        record.released = 0;
        record.directions_set = 0;
        record.directions_cleared = 0;
        record.raw_directions_set = 0;
        record.raw_directions_cleared = 0;
        // The next match frame then replaces the edges instead of adding to them.
        controllers.edges_unconsumed[n] = false;
    }
}

void clear_input() {
    for (uint8_t& key : key_state_table)
        key = 0;
    clear_key_latches();
    for (int n = 0; n < controllers.controller_joystick_count; ++n) {
        uint8_t directions = 0;
        uint32_t buttons = 0;
        // The reading is taken and dropped. The controller records are not changed, so state held
        // in them stays until the next frame is read.
        read_joystick(n, &directions, &buttons);
    }
    const int keyboard = controllers.keyboard_controller;
    // The keyboard buffer is read only when the keyboard's record has a side, meaning it is in
    // play.
    if (valid_record(keyboard) && controllers.records[keyboard].side != 0)
        read_keyboard_buffer();
}

void set_controller_side(int n, int side) {
    if (valid_record(n))
        controllers.records[n].side = side;
}

int controller_side(int n) {
    // A number out of range gives 0, the same answer as a controller that is not in play.
    return valid_record(n) ? controllers.records[n].side : 0;
}

int keyboard_controller_index() {
    return controllers.keyboard_controller;
}

void clear_controller_records() {
    // Only the player references are cleared; kind, side, buttons and counts stay as they are.
    for (ControllerState& record : controllers.records)
        for (PlayerRef& player : record.players)
            player = NO_PLAYER;
}

int get_joystick_count() {
    // This is -1 after shutdown_input, so callers must not take it as zero or more.
    return controllers.controller_joystick_count;
}

uint32_t get_controller_button_count(int n) {
    if (n < 0 || n >= controllers.controller_joystick_count)
        return 0;
    return get_joystick_button_count(n);
}

bool is_controller_selected() {
    return controllers.keyboard_controller >= 0;
}

int32_t get_controller_device_info(int n, host::InputDeviceInstance* info) {
    return get_joystick_device_info(n, info);
}

ControllerHooks controller_hooks;

uint8_t turn_directions_to_camera(uint8_t directions) {
    // Without a hook the yaw is 0, which gives quarter 0 and leaves the directions unchanged.
    const int32_t yaw = controller_hooks.camera_yaw != nullptr ? controller_hooks.camera_yaw() : 0;
    // A quarter is 4096 units, and adding half of one rounds to the nearest: 2047 gives quarter 0
    // and 2048 gives 1. The mask wraps negative yaw, so -2049 becomes -1 and then quarter 3. In
    // quarter 1, left turns into up.
    const int quarter = ((yaw + 2048) >> 12) & 3;
    const uint8_t* turned = camera_turn_table[quarter];
    uint8_t bits = 0;
    if (directions & DIR_LEFT)
        bits |= turned[0];
    if (directions & DIR_RIGHT)
        bits |= turned[1];
    if (directions & DIR_UP)
        bits |= turned[2];
    if (directions & DIR_DOWN)
        bits |= turned[3];
    return bits;
}

void apply_keyboard_frame(uint8_t directions, uint8_t buttons) {
    // The axes stay centred in a match; the directions are carried by the bits alone.
    apply_frame(controllers.keyboard_controller, KEYBOARD_CENTRE, KEYBOARD_CENTRE, directions, buttons);
}

void apply_joystick_frame(int n, uint8_t live_directions, uint8_t directions, uint8_t buttons) {
    // The axes follow the live directions, while the bits stored in the record come from the other
    // argument. Right wins over left, and down over up.
    const int32_t x = (live_directions & DIR_RIGHT) ? 1 : (live_directions & DIR_LEFT) ? -1 : 0;
    const int32_t y = (live_directions & DIR_DOWN) ? 1 : (live_directions & DIR_UP) ? -1 : 0;
    apply_frame(n, x, y, directions, buttons);
}

void apply_mouse_frame(uint8_t* directions, uint8_t* buttons) {
    const MouseReading mouse = read_mouse_pointer();
    // At least 1, because std::clamp needs an upper bound no lower than 0; a screen width of 0
    // then pins the pointer to 0.
    const auto width = static_cast<int32_t>(std::max<uint32_t>(gfx2d::screen_info.width, 1));
    const auto height = static_cast<int32_t>(std::max<uint32_t>(gfx2d::screen_info.height, 1));
    controllers.match_pointer_x = std::clamp(mouse.x, 0, width - 1);
    controllers.match_pointer_y = std::clamp(mouse.y, 0, height - 1);
    *directions = static_cast<uint8_t>((mouse.dx != 0 ? DIR_RIGHT : 0) | (mouse.dy != 0 ? DIR_DOWN : 0));
    *buttons = mouse.buttons;
    // The buttons now belong to the match frame, so the copy that read_mouse leaves in the window
    // state is emptied.
    window_state.mouse_buttons = 0;
    // The record's x and y get the signed movement, not the pointer position; the direction bits
    // tell only which axes moved.
    apply_frame(controllers.mouse_controller, mouse.dx, mouse.dy, *directions, *buttons);
}

} // namespace orb::platform
