/*
 * Opens joysticks, a keyboard and a mouse through the host's DirectInput-style interface and turns
 * their data into key states, direction bits and button masks. start_direct_input stores the
 * window, creates the interface and enumerates; the callbacks fill the device tables in
 * input_devices, which the readers then reach through bounds-checked lookups. Keyboard and mouse
 * deliver buffered events, while joysticks are asked for their present state. A separate, older
 * joystick interface has its own scan, which must run before its poll, and shares only the state
 * structure.
 */
#include "platform/input.h"

#include "host/process.h"
#include "platform/pump.h"

namespace orb::platform {

InputDevicesState input_devices;

namespace {

// Nonexclusive and background access: other programs can use the device too, and input keeps
// arriving while the window is not in front.
constexpr uint32_t COOPERATIVE_LEVEL = host::INPUT_COOP_NONEXCLUSIVE | host::INPUT_COOP_BACKGROUND;
// Also sizes the mouse's buffer, since both kinds of device open through buffered_enum_callback.
constexpr uint32_t KEYBOARD_BUFFER_EVENTS = 16;
// Middle of the 0 to 32767 range that joystick_enum_callback sets on both axes. Only this exact
// value counts as centred in read_joystick.
constexpr int32_t AXIS_CENTRE = 16384;

// Gives up access before dropping the device. The emptied pointer makes a second call do nothing
// and makes the device lookups return null.
void release_record(InputDeviceRecord& record) {
    if (record.device) {
        record.device->unacquire();
        record.device.reset();
    }
}

// The count rises only after every step has succeeded, so a device that fails part way is released
// and its slot goes to the next one. The table therefore has no gaps below joystick_count.
int joystick_enum_callback(const host::InputDeviceInstance& instance) {
    InputDevicesState& input = input_devices;
    if (input.joystick_count >= MAX_JOYSTICKS) {
        host::debug_output("Too many joystick devices.\n");
        return host::INPUT_ENUM_STOP;
    }
    InputDeviceRecord& record = input.joysticks[input.joystick_count];
    // A failure here ends the enumeration, whereas a failure in the later steps skips just this
    // device.
    if (host::input_failed(input.direct_input->create_device(instance.instance_id, &record.device))) {
        host::debug_output("Failed to create device.\n");
        return host::INPUT_ENUM_STOP;
    }
    if (host::input_failed(record.device->set_cooperative_level(input.window, COOPERATIVE_LEVEL))) {
        release_record(record);
        return host::INPUT_ENUM_CONTINUE;
    }
    if (host::input_failed(record.device->set_data_format(host::InputDataFormat::joystick))) {
        host::debug_output("IDirectInputDevice::SetDataFormat FAILED\n");
        release_record(record);
        return host::INPUT_ENUM_CONTINUE;
    }
    // Comes after the data format, which gives the axis offsets their meaning, and before acquire,
    // because DirectInput refuses these changes on an acquired device.
    if (!di_set_joystick_range_and_deadzone(record, 0, 32767, 1000)) {
        host::debug_output("di_set_joystick_range_and_deadzone FAILED\n");
        release_record(record);
        return host::INPUT_ENUM_CONTINUE;
    }
    if (host::input_failed(record.device->acquire())) {
        host::debug_output("IDirectInputDevice::Acquire FAILED\n");
        release_record(record);
        return host::INPUT_ENUM_CONTINUE;
    }
    ++input.joystick_count;
    return host::INPUT_ENUM_CONTINUE;
}

// The keyboard and the mouse: only the first one that opens is used.
int buffered_enum_callback(const host::InputDeviceInstance& instance, InputDeviceRecord* table,
                           int32_t* count, host::InputDataFormat format, const char* too_many) {
    InputDevicesState& input = input_devices;
    // The first success already stops its enumeration, so this is reached with a count of 1 when
    // an earlier enumeration filled the slot.
    if (*count >= 1) {
        host::debug_output(too_many);
        return host::INPUT_ENUM_STOP;
    }
    InputDeviceRecord& record = table[*count];
    if (host::input_failed(input.direct_input->create_device(instance.instance_id, &record.device)))
        return host::INPUT_ENUM_CONTINUE;
    host::InputDevice& device = *record.device;
    // The order matters: format and buffer size cannot be changed once the device is acquired, so
    // acquire comes last. The first failure skips the remaining steps. Without a buffer size,
    // get_device_data would have no events to return.
    if (host::input_failed(device.set_cooperative_level(input.window, COOPERATIVE_LEVEL)) ||
        host::input_failed(device.set_data_format(format)) ||
        host::input_failed(device.set_buffer_size(KEYBOARD_BUFFER_EVENTS)) ||
        host::input_failed(device.acquire())) {
        release_record(record);
        return host::INPUT_ENUM_CONTINUE;
    }
    ++*count;
    return host::INPUT_ENUM_STOP;
}

int keyboard_enum_callback(const host::InputDeviceInstance& instance) {
    InputDevicesState& input = input_devices;
    return buffered_enum_callback(instance, input.keyboards, &input.keyboard_count,
                                  host::InputDataFormat::keyboard, "Too many keyboard devices.\n");
}

int mouse_enum_callback(const host::InputDeviceInstance& instance) {
    InputDevicesState& input = input_devices;
    return buffered_enum_callback(instance, input.mice, &input.mouse_count, host::InputDataFormat::mouse,
                                  "Too many mouse devices.\n");
}

// Fills in caps for the opened devices and stores the type only where the query succeeds. For
// keyboards it also selects the last one for reading, so one keyboard gives index 1 - 1 = 0. With
// no keyboard the loop does not run and the index stays as it was.
void query_capabilities(InputDeviceRecord* table, int32_t count, uint32_t type) {
    for (int32_t index = 0; index < count; ++index) {
        if (get_device_capabilities(table[index]) == host::INPUT_OK)
            table[index].type = type;
        if (type == host::INPUT_TYPE_KEYBOARD)
            input_devices.keyboard_read_index = input_devices.keyboard_count - 1;
    }
}

// The pointer is borrowed; input_devices keeps ownership. It is null for an index out of range and
// also after release_input_devices, which empties the slots.
host::InputDevice* keyboard_device() {
    const InputDevicesState& input = input_devices;
    if (input.keyboard_read_index < 0 || input.keyboard_read_index >= input.keyboard_count)
        return nullptr;
    return input.keyboards[input.keyboard_read_index].device.get();
}

host::InputDevice* mouse_device() {
    const InputDevicesState& input = input_devices;
    if (input.mouse_read_index < 0 || input.mouse_read_index >= input.mouse_count)
        return nullptr;
    return input.mice[input.mouse_read_index].device.get();
}

host::InputDevice* joystick_device(int n) {
    if (n < 0 || n >= input_devices.joystick_count)
        return nullptr;
    return input_devices.joysticks[n].device.get();
}

} // namespace

// Puts back the counts and indexes as well, which release_input_devices leaves alone.
void reset_input_devices() {
    input_devices = InputDevicesState{};
}

int create_direct_input(InstanceHandle instance) {
    input_devices.instance = instance;
    return host::input_failed(host::create_input_system(host::INPUT_VERSION, &input_devices.direct_input))
               ? 0
               : 1;
}

int start_direct_input(InstanceHandle instance, WindowHandle window) {
    // Clears keys left marked as down, since no release event would arrive for them.
    for (uint8_t& key : key_state_table)
        key = 0;
    // Must be set before enumeration, because the callbacks pass it to set_cooperative_level.
    input_devices.window = window;
    if (create_direct_input(instance))
        enumerate_input_devices();
    // The result is 1 even when the interface could not be created; the device counts show what
    // was opened.
    return 1;
}

// Each capability query follows its own enumeration, because the count built up by the callback
// bounds the query's loop.
void enumerate_input_devices() {
    InputDevicesState& input = input_devices;
    if (!input.direct_input)
        return;
    input.direct_input->enum_devices(host::INPUT_TYPE_JOYSTICK, joystick_enum_callback,
                                     host::INPUT_ENUM_ATTACHED_ONLY);
    query_capabilities(input.joysticks, input.joystick_count, host::INPUT_TYPE_JOYSTICK);
    input.direct_input->enum_devices(host::INPUT_TYPE_KEYBOARD, keyboard_enum_callback,
                                     host::INPUT_ENUM_ATTACHED_ONLY);
    query_capabilities(input.keyboards, input.keyboard_count, host::INPUT_TYPE_KEYBOARD);
    input.direct_input->enum_devices(host::INPUT_TYPE_MOUSE, mouse_enum_callback,
                                     host::INPUT_ENUM_ATTACHED_ONLY);
    query_capabilities(input.mice, input.mouse_count, host::INPUT_TYPE_MOUSE);
}

// Returns 1 only if all four settings are accepted; the first failure returns at once and leaves
// the earlier settings in place.
int di_set_joystick_range_and_deadzone(InputDeviceRecord& record, int32_t minimum, int32_t maximum,
                                       uint32_t dead_zone) {
    if (!record.device)
        return 0;
    host::InputDevice& device = *record.device;
    // The properties cannot be changed while the device is acquired. It is left unacquired, so the
    // caller has to acquire it afterwards.
    device.unacquire();
    if (host::input_failed(device.set_axis_range(host::JOYSTICK_OFS_X, minimum, maximum))) {
        host::debug_output("SetProperty(RANGE, X-Axis) failed.\n");
        return 0;
    }
    if (host::input_failed(device.set_axis_range(host::JOYSTICK_OFS_Y, minimum, maximum))) {
        host::debug_output("SetProperty(RANGE, Y-Axis) failed.\n");
        return 0;
    }
    if (host::input_failed(device.set_axis_dead_zone(host::JOYSTICK_OFS_X, dead_zone))) {
        host::debug_output("SetProperty(DEADZONE, X-Axis) failed.\n");
        return 0;
    }
    if (host::input_failed(device.set_axis_dead_zone(host::JOYSTICK_OFS_Y, dead_zone))) {
        host::debug_output("SetProperty(DEADZONE, Y-Axis) failed.\n");
        return 0;
    }
    return 1;
}

void read_keyboard_buffer() {
    host::InputDevice* device = keyboard_device();
    if (device == nullptr)
        return;
    host::InputEventData items[KEYBOARD_BUFFER_EVENTS];
    // Goes in as the room in items and comes back as the number of events read, which may be zero.
    uint32_t count = KEYBOARD_BUFFER_EVENTS;
    if (host::input_failed(device->get_device_data(items, &count)))
        return;
    for (uint32_t item = 0; item < count; ++item) {
        // Presses go through press_key, marked as coming from the device, while releases clear the
        // table directly. The mask keeps the index within 0 to 255.
        if ((items[item].data & host::INPUT_DOWN) != 0)
            press_key(items[item].offset, KeySource::device);
        else
            key_state_table[items[item].offset & 0xFF] = 0;
    }
}

void read_joystick(int n, uint8_t* directions, uint32_t* buttons) {
    *directions = 0;
    *buttons = 0;
    host::InputDevice* device = joystick_device(n);
    if (device == nullptr)
        return;
    // Some joysticks do not refresh their data by themselves, so the poll comes before the state
    // is read.
    device->poll();
    host::JoystickState state{};
    if (host::input_failed(device->get_joystick_state(&state)))
        return;
    // For example, x = 10000 and y = 30000 give DIR_LEFT and DIR_DOWN, as y grows downwards. An
    // axis at exactly 16384 adds no bit.
    uint8_t bits = 0;
    if (state.x < AXIS_CENTRE)
        bits |= DIR_LEFT;
    else if (state.x > AXIS_CENTRE)
        bits |= DIR_RIGHT;
    if (state.y < AXIS_CENTRE)
        bits |= DIR_UP;
    else if (state.y > AXIS_CENTRE)
        bits |= DIR_DOWN;
    // Bit n stands for button n, so buttons 0 and 2 held together give 1 + 4 = 5.
    uint32_t pressed = 0;
    for (int button = 0; button < host::JOYSTICK_BUTTONS; ++button)
        if (state.buttons[button] & host::INPUT_DOWN)
            pressed |= 1u << button;
    *directions = bits;
    *buttons = pressed;
}

// Takes buffered events one at a time until none are left, adding up the movement: steps of 3 and
// -1 give a dx of 2. The position does not come from these events but from the system cursor, so
// it is returned even when no mouse device is open.
void read_mouse_device(int32_t* x, int32_t* y, uint8_t* buttons, int32_t* dx, int32_t* dy) {
    *dx = 0;
    *dy = 0;
    host::InputDevice* device = mouse_device();
    while (device != nullptr) {
        host::InputEventData item{};
        uint32_t count = 1;
        int32_t result = device->get_device_data(&item, &count);
        bool reacquired = true;
        // After a loss the device must be acquired again before it can be read. The count is set
        // back to 1 because the failed read may have changed it; if acquiring fails, the loop
        // ends.
        while (result == host::INPUT_ERR_INPUT_LOST) {
            if (host::input_failed(device->acquire())) {
                reacquired = false;
                break;
            }
            count = 1;
            result = device->get_device_data(&item, &count);
        }
        if (!reacquired || host::input_failed(result) || count == 0)
            break;
        // The event holds movement as an unsigned number; the cast brings back the sign, so
        // 0xFFFFFFFF becomes -1.
        const auto value = static_cast<int32_t>(item.data);
        if (item.offset == host::MOUSE_OFS_X) {
            *dx += value;
        } else if (item.offset == host::MOUSE_OFS_Y) {
            *dy += value;
        } else if (item.offset >= host::MOUSE_OFS_BUTTON0 && item.offset <= host::MOUSE_OFS_BUTTON3) {
            // Events report only changes, so the held buttons are kept in input_devices between
            // calls. An offset two above MOUSE_OFS_BUTTON0 gives 1 << 2 = 4.
            const auto bit = static_cast<uint8_t>(1u << (item.offset - host::MOUSE_OFS_BUTTON0));
            if (item.data & host::INPUT_DOWN)
                input_devices.mouse_device_buttons |= bit;
            else
                input_devices.mouse_device_buttons &= static_cast<uint8_t>(~bit);
        }
    }
    int32_t cursor_x = 0;
    int32_t cursor_y = 0;
    // The system gives screen coordinates; callers get them relative to the window's client area.
    host::get_cursor_pos(&cursor_x, &cursor_y);
    screen_to_client_point(&cursor_x, &cursor_y);
    *x = cursor_x;
    *y = cursor_y;
    *buttons = input_devices.mouse_device_buttons;
}

// Empties the slots but keeps the counts, so the count getters still give the old numbers while
// the lookups return null.
void release_input_devices() {
    InputDevicesState& input = input_devices;
    for (int32_t index = 0; index < input.joystick_count; ++index)
        release_record(input.joysticks[index]);
    for (int32_t index = 0; index < input.keyboard_count; ++index)
        release_record(input.keyboards[index]);
    for (int32_t index = 0; index < input.mouse_count; ++index)
        release_record(input.mice[index]);
}

int get_di_joystick_count() {
    return input_devices.joystick_count;
}

int get_di_keyboard_count() {
    return input_devices.keyboard_count;
}

int get_di_mouse_count() {
    return input_devices.mouse_count;
}

// Uses the capabilities stored at enumeration and does not ask the device again.
uint32_t get_joystick_button_count(int n) {
    if (n < 0 || n >= input_devices.joystick_count)
        return 0;
    return input_devices.joysticks[n].caps.buttons;
}

int32_t get_joystick_device_info(int n, host::InputDeviceInstance* info) {
    host::InputDevice* device = joystick_device(n);
    if (device == nullptr || info == nullptr)
        return host::INPUT_ERR_INVALID_PARAM;
    // DirectInput expects the caller to state the structure's size before the call.
    info->size = sizeof(host::InputDeviceInstance);
    return device->get_device_info(info);
}

int32_t get_device_capabilities(InputDeviceRecord& record) {
    // Cleared first so that a failed query leaves no figures from an earlier one.
    record.caps = host::InputDeviceCaps{};
    record.caps.size = sizeof(host::InputDeviceCaps);
    if (!record.device)
        return host::INPUT_ERR_INVALID_PARAM;
    return record.device->get_capabilities(&record.caps);
}

bool acquire_input_device(host::InputDevice* device) {
    return device != nullptr && !host::input_failed(device->acquire());
}

int32_t run_input_control_panel() {
    if (!input_devices.direct_input)
        return host::INPUT_ERR_GENERIC;
    return input_devices.direct_input->run_control_panel(input_devices.window, 0);
}

// Takes client coordinates, the same kind that read_mouse_device returns, and converts them for
// the system cursor.
void set_mouse_position(int32_t x, int32_t y) {
    client_to_screen_point(&x, &y);
    host::set_cursor_pos(x, y);
}

void initialise_mouse(const void* cursor_sprite) {
    input_devices.mouse_cursor_sprite = cursor_sprite;
    input_devices.mouse_button_count = host::system_mouse_button_count();
    // With no buttons on record, one already held at the first poll_mouse counts as newly pressed.
    input_devices.mouse_current_buttons = 0;
    input_devices.mouse_new_buttons = 0;
}

void poll_mouse() {
    process_messages();
    int32_t x = 0;
    int32_t y = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    uint8_t buttons = 0;
    read_mouse_device(&x, &y, &buttons, &dx, &dy);
    InputDevicesState& input = input_devices;
    // Stored after process_messages has run, so these values replace whatever was there during the
    // pumping.
    window_state.mouse_x = static_cast<uint32_t>(x);
    window_state.mouse_y = static_cast<uint32_t>(y);
    window_state.mouse_buttons = buttons;
    input.mouse_list_buttons = buttons;
    // Keeps buttons that are down now but were up at the last poll: with 1 before and 3 now, 3 &
    // ~1 = 2. This has to happen before the current buttons are overwritten.
    input.mouse_new_buttons = static_cast<uint8_t>(buttons & ~input.mouse_current_buttons);
    input.mouse_current_buttons = buttons;
}

uint32_t read_menu_keys() {
    read_keyboard_buffer();
    struct MenuKey {
        uint8_t code;
        uint32_t bit;
    };
    constexpr MenuKey MENU_KEYS[] = {
        {DIK_LEFT, DIR_LEFT}, {DIK_RIGHT, DIR_RIGHT},        {DIK_UP, DIR_UP},
        {DIK_DOWN, DIR_DOWN}, {DIK_RETURN, MENU_KEY_RETURN},
    };
    uint32_t keys = 0;
    for (const MenuKey& key : MENU_KEYS) {
        if (key_state_table[key.code] != 0) {
            keys |= key.bit;
            // Reading uses up the key, so it is reported once until something marks it as pressed
            // again.
            key_state_table[key.code] = 0;
        }
    }
    return keys;
}

// Tries ids 0 to 15 and lists the first four that answer. If only ids 0 and 3 answer, legacy_ids
// starts with 0, 3 and the count is 2.
void scan_legacy_joysticks() {
    InputDevicesState& input = input_devices;
    input.legacy_count = 0;
    for (uint32_t id = 0; id < 16; ++id) {
        host::LegacyJoyInfo info{};
        info.size = sizeof(info);
        info.flags = host::JOY_RETURN_X | host::JOY_RETURN_Y | host::JOY_RETURN_BUTTONS;
        if (host::joy_get_pos_ex(id, &info) != host::JOY_OK) {
            input.legacy_present[id] = 0;
            continue;
        }
        input.legacy_present[id] = 1;
        // Further joysticks are still marked as present, but the lists hold just four.
        if (input.legacy_count >= 4)
            continue;
        host::LegacyJoyCaps caps{};
        // A joystick whose capabilities cannot be read is still listed, with a button count of 0.
        const bool have_caps = host::joy_get_dev_caps(id, &caps, sizeof(caps)) == host::JOY_OK;
        input.legacy_ids[input.legacy_count] = static_cast<uint8_t>(id);
        input.legacy_button_counts[input.legacy_count] =
            have_caps ? static_cast<uint8_t>(caps.num_buttons) : 0;
        ++input.legacy_count;
    }
}

void poll_legacy_joysticks(LegacyJoystickStates* states) {
    const InputDevicesState& input = input_devices;
    for (int32_t k = 0; k < input.legacy_count; ++k) {
        host::LegacyJoyInfo info{};
        info.size = sizeof(info);
        info.flags = host::JOY_RETURN_X | host::JOY_RETURN_Y | host::JOY_RETURN_BUTTONS;
        // A failed read leaves this entry of states as the caller passed it; entries from
        // legacy_count upwards are not written either.
        if (host::joy_get_pos_ex(input.legacy_ids[k], &info) != host::JOY_OK)
            continue;
        uint8_t bits = 0;
        // The wide middle band gives no direction: 60000 is right, 5000 is left, and 32768 or
        // either limit itself is neither.
        if (info.x > 53248)
            bits |= DIR_RIGHT;
        if (info.x < 12288)
            bits |= DIR_LEFT;
        if (info.y > 53248)
            bits |= DIR_DOWN;
        if (info.y < 12288)
            bits |= DIR_UP;
        states->joysticks[k].directions = bits;
        states->joysticks[k].buttons = info.buttons;
    }
}

// Reads all four entries whatever legacy_count is, so the caller must have set the unused ones.
// Buttons above the fourth are dropped.
uint32_t pack_legacy_joystick_bits(const LegacyJoystickStates* states) {
    // Buttons 1 to 4 of each joystick go into the high half of its byte.
    constexpr uint32_t BUTTON_MASKS[4] = {1, 2, 4, 8};
    uint32_t packed = 0;
    for (int k = 0; k < 4; ++k) {
        const LegacyJoystickState& state = states->joysticks[k];
        uint32_t byte = state.directions & 0x0Fu;
        for (int button = 0; button < 4; ++button)
            if (state.buttons & BUTTON_MASKS[button])
                byte |= 0x10u << button;
        // Joystick k takes byte k. If the second has direction bits 1 and button mask 2, its byte
        // is 0x01 | 0x20 = 0x21, which adds 0x2100 to the result.
        packed |= byte << (8 * k);
    }
    return packed;
}

} // namespace orb::platform
