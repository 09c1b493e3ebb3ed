/*
 * Keeps one process-wide table of input devices and of the device objects created on them, and
 * answers the program's input calls from it. Backends push events in through feed_input: key and
 * mouse events are queued on each acquired object that has a buffer, while joystick events
 * overwrite the device's stored reading, which is scaled only when read. A program enumerates,
 * creates an object by instance id, sets its data format, optionally sets ranges and a buffer,
 * acquires, then reads. Detaching, revoking or resetting marks objects lost, and reads then fail
 * until acquire succeeds again. One mutex guards the table, so calls into the backend or the
 * program's callback are made with it released.
 */
#include "host/input.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/backend.h"
#include "host/clock.h"

namespace host {

namespace {

// One device as the backends describe it, plus its latest joystick reading. Entries live in a
// vector, so a pointer to one is good only while the lock is held and nothing is attached.
struct AttachedDevice {
    AttachedInputDevice description;
    uint32_t id = 0;
    // Cleared on detach and not set again here. The entry stays in the list, so objects created on
    // it can still report its capabilities and info.
    bool attached = true;
    // Raw positions, -32768..32767 with 0 at rest. Ranges and dead zones belong to the device
    // objects, so two objects can scale the same reading differently.
    int32_t axes[JOYSTICK_AXES] = {};
    bool buttons[JOYSTICK_BUTTONS] = {};
    // -1 when centred, otherwise 0..35999, as feed_input stores it.
    int32_t pov[4] = {-1, -1, -1, -1};
};

// Settings and queue of one created InputDevice. It refers to its device by id rather than by
// pointer, because the device list can reallocate or be cleared while the object lives on.
struct DeviceObject {
    uint32_t instance_id = 0;
    uint32_t type = 0;
    // acquire refuses the object until this is set, so an acquired object has a format that
    // matches its type.
    bool format_set = false;
    int32_t range_min[JOYSTICK_AXES] = {};
    // With the default range 0..65535 a stick at rest reads 32768.
    int32_t range_max[JOYSTICK_AXES] = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
    // In ten-thousandths of the travel from the centre, 0..10000; set_axis_dead_zone keeps the
    // upper bound that map_axis relies on.
    uint32_t dead_zone[JOYSTICK_AXES] = {};
    // Zero means unbuffered: push_event queues nothing and get_device_data reports
    // INPUT_ERR_NOT_BUFFERED.
    uint32_t buffer_size = 0;
    bool acquired = false;
    // Separates an object whose access was taken away from one that was never acquired or was
    // given up by unacquire; read_check turns it into a different error. Only a successful acquire
    // clears it.
    bool lost = false;
    bool overflow = false;
    std::deque<InputEventData> events;
};

// The object stops reading until acquired again, and what it had buffered goes.
void lose(DeviceObject& object) {
    object.acquired = false;
    object.lost = true;
    object.events.clear();
}

// Cuts the name at capacity - 1 bytes and always terminates it. The capacity must be at least 1,
// since 0 would wrap in the subtraction.
void copy_name(char* out, size_t capacity, const std::string& name) {
    const size_t length = std::min(name.size(), capacity - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

// An axis reading in [minimum, maximum]: inside the dead zone it is exactly the centre, beyond it the
// rest of the travel is spread over the rest of the range.
int32_t map_axis(int32_t raw, int32_t minimum, int32_t maximum, uint32_t dead_zone) {
    // Widened to 64 bits because the span of two int32_t limits, and its product with the travel,
    // do not fit in 32.
    const int64_t low = minimum;
    const int64_t high = maximum;
    // The + 1 rounds the middle up for ranges with an even number of values: 0..65535 gives 32768,
    // and -1000..1000 gives 0.
    const int64_t centre = low + (high - low + 1) / 2;
    // The negative side has one step more than the positive, so each side is scaled by its own
    // travel and both ends of the range can be reached exactly.
    const int64_t travel = raw >= 0 ? 32767 : 32768;
    const int64_t amount = raw >= 0 ? int64_t(raw) : -int64_t(raw);
    const int64_t dead = travel * dead_zone / 10000;
    // Also keeps the divisions below from dividing by zero: with a dead zone of 10000, dead equals
    // travel and every reading returns here.
    if (amount <= dead)
        return static_cast<int32_t>(centre);
    // Adding live / 2 rounds to the nearest value. For example, raw 16384 in -1000..1000 with dead
    // zone 1000 has dead 3276 and live 29491, so it gives (13108 * 1000 + 14745) / 29491 = 444.
    const int64_t live = travel - dead;
    if (raw >= 0)
        return static_cast<int32_t>(centre + ((amount - dead) * (high - centre) + live / 2) / live);
    return static_cast<int32_t>(centre - ((amount - dead) * (centre - low) + live / 2) / live);
}

// What enumeration and a device's info report of an attached device.
InputDeviceInstance instance_of(const AttachedDevice& device) {
    InputDeviceInstance instance{};
    instance.size = sizeof(InputDeviceInstance);
    instance.instance_id = device.id;
    instance.product_id = device.description.product_id;
    instance.dev_type = device.description.type;
    copy_name(instance.instance_name, sizeof(instance.instance_name), device.description.instance_name);
    copy_name(instance.product_name, sizeof(instance.product_name), device.description.product_name);
    return instance;
}

} // namespace

// The attached devices and the state of every created device object. The backends feed it from their
// own event handling, which may run on another thread, so every access holds the lock.
struct InputCore {
    // Not recursive. The methods below expect the caller to hold it and must not call the public
    // functions, which take it themselves.
    std::mutex lock;
    std::vector<AttachedDevice> devices;
    std::unordered_map<const InputDevice*, DeviceObject> objects;
    // Starts at 1 so that 0 can mean "no device" in system_keyboard_id and system_mouse_id. A
    // reset does not rewind it, so an object from before the reset cannot match a device attached
    // after it.
    uint32_t next_id = 1;
    // Shared by all objects, so the numbers give one order across keyboard and mouse queues.
    // Events dropped on overflow use no number.
    uint32_t sequence = 0;
    bool fail_next_create = false;
    int32_t cursor_x = 0;
    int32_t cursor_y = 0;

    InputCore() { reset_locked(); }

    // Back to a lone keyboard and mouse, with new ids. Existing objects are kept because their
    // InputDevice owners still look them up, but their ids now match nothing, so acquiring them
    // again gives INPUT_ERR_UNPLUGGED once a format is set. The constructor may call this without
    // the lock because nothing else can reach the instance yet.
    void reset_locked() {
        devices.clear();
        fail_next_create = false;
        cursor_x = cursor_y = 0;
        for (auto& entry : objects)
            lose(entry.second);
        AttachedInputDevice keyboard;
        keyboard.type = INPUT_TYPE_KEYBOARD;
        keyboard.instance_name = keyboard.product_name = "Keyboard";
        keyboard.axes = 0;
        keyboard.buttons = 128;
        attach_locked(keyboard);
        AttachedInputDevice mouse;
        mouse.type = INPUT_TYPE_MOUSE;
        mouse.instance_name = mouse.product_name = "Mouse";
        mouse.axes = 3;
        mouse.buttons = 3;
        attach_locked(mouse);
    }

    uint32_t attach_locked(const AttachedInputDevice& description) {
        AttachedDevice device;
        device.description = description;
        device.id = next_id++;
        devices.push_back(device);
        return device.id;
    }

    // Finds detached devices too; callers that need a live one check attached themselves.
    AttachedDevice* find(uint32_t id) {
        for (auto& device : devices)
            if (device.id == id)
                return &device;
        return nullptr;
    }

    AttachedDevice* first_attached(uint32_t type) {
        for (auto& device : devices)
            if (device.attached && device.description.type == type)
                return &device;
        return nullptr;
    }

    // The nth attached joystick, for the numbered-joystick calls.
    AttachedDevice* joystick_by_number(uint32_t number) {
        // The countdown runs only for attached joysticks, because && skips it for other entries.
        // With number 1 and joysticks A (detached), B and C, B lowers it to 0 and C is returned.
        // Numbers therefore shift down when an earlier joystick is detached, unlike instance ids.
        for (auto& device : devices)
            if (device.attached && device.description.type == INPUT_TYPE_JOYSTICK && number-- == 0)
                return &device;
        return nullptr;
    }

    // A device gone after a reset has no faults, so the calling check goes on to its other
    // conditions.
    uint32_t faults_of(const DeviceObject& object) {
        const AttachedDevice* device = find(object.instance_id);
        return device ? device->description.faults : 0;
    }

    // Queues one event separately on every acquired, buffered object of the device, so one reader
    // draining its queue takes nothing from another.
    void push_event(uint32_t device_id, uint32_t offset, uint32_t data) {
        const uint32_t now = clock_ms();
        for (auto& entry : objects) {
            DeviceObject& object = entry.second;
            if (object.instance_id != device_id || !object.acquired || object.buffer_size == 0)
                continue;
            // A full queue keeps its oldest events and drops the new one. With a buffer of 2 and
            // three events, the first two stay and the next get_device_data reports the overflow.
            if (object.events.size() >= object.buffer_size) {
                object.overflow = true;
                continue;
            }
            object.events.push_back({offset, data, now, ++sequence});
        }
    }

    // A set-up call fails as its device's script says, and is refused while the object is acquired.
    int32_t setup_check(const DeviceObject& object, uint32_t fault) {
        // The scripted fault is tested first, so it shows even on an acquired object.
        if (faults_of(object) & fault)
            return INPUT_ERR_GENERIC;
        return object.acquired ? INPUT_ERR_ACQUIRED : INPUT_OK;
    }

    // An axis setting fails as the script says for the X or Y axis, and takes only a joystick's axis
    // fields.
    int32_t axis_check(const DeviceObject& object, uint32_t axis_offset, uint32_t fault_x, uint32_t fault_y) {
        const uint32_t faults = faults_of(object);
        if ((axis_offset == JOYSTICK_OFS_X && (faults & fault_x)) ||
            (axis_offset == JOYSTICK_OFS_Y && (faults & fault_y)))
            return INPUT_ERR_GENERIC;
        // The byte offset of a 32-bit field becomes an array index: offset 8 is axis 2, which
        // get_joystick_state returns as z. Offsets between fields or past the last axis are
        // refused, which keeps the callers' indexing in bounds.
        if (object.type != INPUT_TYPE_JOYSTICK || axis_offset % 4 != 0 || axis_offset / 4 >= JOYSTICK_AXES)
            return INPUT_ERR_INVALID_PARAM;
        return INPUT_OK;
    }

    // State of a created object for a read: 0 when it may be read, else the failure to report.
    int32_t read_check(const DeviceObject& object) {
        if (object.acquired)
            return INPUT_OK;
        return object.lost ? INPUT_ERR_INPUT_LOST : INPUT_ERR_NOT_ACQUIRED;
    }
};

namespace {

// Never destroyed: device objects held in the game's static state release themselves at exit.
InputCore& core() {
    static InputCore* instance = new InputCore();
    return *instance;
}

} // namespace

InputDevice::InputDevice(uint32_t id) : instance_id(id) {}

InputDevice::~InputDevice() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    // From here on push_event can no longer reach the object's queue.
    input.objects.erase(this);
}

int32_t InputDevice::set_cooperative_level(uint32_t /*window*/, uint32_t flags) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    // at() relies on create_device having entered every InputDevice in the table, and throws for
    // one that is not there.
    const DeviceObject& object = input.objects.at(this);
    if (input.faults_of(object) & INPUT_FAULT_COOPERATIVE)
        return INPUT_ERR_GENERIC;
    const bool exclusive = flags & INPUT_COOP_EXCLUSIVE;
    const bool nonexclusive = flags & INPUT_COOP_NONEXCLUSIVE;
    const bool foreground = flags & INPUT_COOP_FOREGROUND;
    const bool background = flags & INPUT_COOP_BACKGROUND;
    // Exactly one flag of each pair is required: exclusive with foreground passes, while exclusive
    // alone fails because neither foreground nor background is given. The level is checked but not
    // stored.
    if (exclusive == nonexclusive || foreground == background)
        return INPUT_ERR_INVALID_PARAM;
    return INPUT_OK;
}

int32_t InputDevice::set_data_format(InputDataFormat format) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    DeviceObject& object = input.objects.at(this);
    if (const int32_t refused = input.setup_check(object, INPUT_FAULT_DATA_FORMAT); refused != INPUT_OK)
        return refused;
    const uint32_t wanted = format == InputDataFormat::joystick   ? INPUT_TYPE_JOYSTICK
                            : format == InputDataFormat::keyboard ? INPUT_TYPE_KEYBOARD
                                                                  : INPUT_TYPE_MOUSE;
    if (wanted != object.type)
        return INPUT_ERR_INVALID_PARAM;
    object.format_set = true;
    return INPUT_OK;
}

int32_t InputDevice::set_axis_range(uint32_t axis_offset, int32_t minimum, int32_t maximum) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    DeviceObject& object = input.objects.at(this);
    if (const int32_t refused =
            input.axis_check(object, axis_offset, INPUT_FAULT_RANGE_X, INPUT_FAULT_RANGE_Y);
        refused != INPUT_OK)
        return refused;
    // An empty or reversed range is refused, so map_axis always has a low end below its high end.
    if (minimum >= maximum)
        return INPUT_ERR_INVALID_PARAM;
    // Stored readings are raw and are mapped on each read, so a new range applies from the next
    // get_joystick_state.
    object.range_min[axis_offset / 4] = minimum;
    object.range_max[axis_offset / 4] = maximum;
    return INPUT_OK;
}

int32_t InputDevice::set_axis_dead_zone(uint32_t axis_offset, uint32_t dead_zone) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    DeviceObject& object = input.objects.at(this);
    if (const int32_t refused =
            input.axis_check(object, axis_offset, INPUT_FAULT_DEAD_ZONE_X, INPUT_FAULT_DEAD_ZONE_Y);
        refused != INPUT_OK)
        return refused;
    if (dead_zone > 10000)
        return INPUT_ERR_INVALID_PARAM;
    object.dead_zone[axis_offset / 4] = dead_zone;
    return INPUT_OK;
}

int32_t InputDevice::set_buffer_size(uint32_t events) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    DeviceObject& object = input.objects.at(this);
    if (const int32_t refused = input.setup_check(object, INPUT_FAULT_BUFFER_SIZE); refused != INPUT_OK)
        return refused;
    object.buffer_size = events;
    return INPUT_OK;
}

int32_t InputDevice::acquire() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    DeviceObject& object = input.objects.at(this);
    const AttachedDevice* device = input.find(object.instance_id);
    // The order of the checks decides the error: a missing format is reported even when the device
    // is also unplugged.
    if (!object.format_set)
        return INPUT_ERR_INVALID_PARAM;
    if (device == nullptr || !device->attached)
        return INPUT_ERR_UNPLUGGED;
    if (device->description.faults & INPUT_FAULT_ACQUIRE)
        return INPUT_ERR_GENERIC;
    if (object.acquired)
        return INPUT_NO_EFFECT;
    object.acquired = true;
    // Each acquisition starts with an empty queue and no old overflow, so nothing from an earlier
    // one is delivered.
    object.lost = false;
    object.overflow = false;
    object.events.clear();
    return INPUT_OK;
}

int32_t InputDevice::unacquire() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    DeviceObject& object = input.objects.at(this);
    if (!object.acquired)
        return INPUT_NO_EFFECT;
    // Queued events are left in place but cannot be read: get_device_data fails until acquire,
    // which clears them. Unlike lose, this makes later reads report INPUT_ERR_NOT_ACQUIRED.
    object.acquired = false;
    return INPUT_OK;
}

int32_t InputDevice::poll() {
    // Must come before the lock is taken: a backend that calls feed_input from here would
    // otherwise deadlock on the same mutex. The other read calls follow the same order.
    backend().poll_input();
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const int32_t check = input.read_check(input.objects.at(this));
    return input_failed(check) ? check : INPUT_NO_EFFECT;
}

int32_t InputDevice::get_capabilities(InputDeviceCaps* caps) const {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const DeviceObject& object = input.objects.at(this);
    // The caller has to fill in size before the call; a mismatch is refused before anything is
    // written.
    if (caps == nullptr || caps->size != sizeof(InputDeviceCaps))
        return INPUT_ERR_INVALID_PARAM;
    const AttachedDevice* device = input.find(object.instance_id);
    if (device == nullptr)
        return INPUT_ERR_UNPLUGGED;
    if (device->description.faults & INPUT_FAULT_CAPABILITIES)
        return INPUT_ERR_GENERIC;
    *caps = InputDeviceCaps{};
    // The reset just above wiped the size the caller had set, so it is put back for the next call.
    caps->size = sizeof(InputDeviceCaps);
    // A detached device still answers, with flags 0. Only one dropped by a reset gives
    // INPUT_ERR_UNPLUGGED.
    caps->flags = device->attached ? INPUT_CAPS_ATTACHED : 0;
    caps->dev_type = device->description.type;
    caps->axes = device->description.axes;
    caps->buttons = device->description.buttons;
    caps->povs = device->description.povs;
    return INPUT_OK;
}

int32_t InputDevice::get_device_info(InputDeviceInstance* info) const {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const DeviceObject& object = input.objects.at(this);
    if (info == nullptr || info->size != sizeof(InputDeviceInstance))
        return INPUT_ERR_INVALID_PARAM;
    const AttachedDevice* device = input.find(object.instance_id);
    if (device == nullptr)
        return INPUT_ERR_UNPLUGGED;
    *info = instance_of(*device);
    return INPUT_OK;
}

int32_t InputDevice::get_joystick_state(JoystickState* state) {
    backend().poll_input();
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const DeviceObject& object = input.objects.at(this);
    if (state == nullptr || object.type != INPUT_TYPE_JOYSTICK)
        return INPUT_ERR_INVALID_PARAM;
    if (const int32_t check = input.read_check(object); input_failed(check))
        return check;
    const AttachedDevice* device = input.find(object.instance_id);
    if (device == nullptr || !device->attached)
        return INPUT_ERR_INPUT_LOST;
    if (device->description.faults & INPUT_FAULT_STATE)
        return INPUT_ERR_GENERIC;
    int32_t axes[JOYSTICK_AXES];
    for (int axis = 0; axis < JOYSTICK_AXES; ++axis)
        axes[axis] = map_axis(device->axes[axis], object.range_min[axis], object.range_max[axis],
                              object.dead_zone[axis]);
    state->x = axes[0];
    state->y = axes[1];
    state->z = axes[2];
    state->rx = axes[3];
    state->ry = axes[4];
    state->rz = axes[5];
    state->sliders[0] = axes[6];
    state->sliders[1] = axes[7];
    // A centred hat's -1 becomes 0xFFFFFFFF in the unsigned field.
    for (int pov = 0; pov < 4; ++pov)
        state->pov[pov] = static_cast<uint32_t>(device->pov[pov]);
    for (int button = 0; button < JOYSTICK_BUTTONS; ++button)
        state->buttons[button] = device->buttons[button] ? INPUT_DOWN : 0;
    return INPUT_OK;
}

// On entry *count is the most events to take, on return the number taken. With 5 queued and *count
// 2, the two oldest are removed and three wait for the next call.
int32_t InputDevice::get_device_data(InputEventData* items, uint32_t* count) {
    backend().poll_input();
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    DeviceObject& object = input.objects.at(this);
    if (count == nullptr)
        return INPUT_ERR_INVALID_PARAM;
    if (const int32_t check = input.read_check(object); input_failed(check)) {
        *count = 0;
        return check;
    }
    if (object.buffer_size == 0) {
        *count = 0;
        return INPUT_ERR_NOT_BUFFERED;
    }
    const uint32_t taken = std::min<uint32_t>(*count, static_cast<uint32_t>(object.events.size()));
    for (uint32_t item = 0; item < taken; ++item) {
        // A null items still removes the events, which lets a caller flush the queue.
        if (items != nullptr)
            items[item] = object.events.front();
        object.events.pop_front();
    }
    *count = taken;
    // Reported once, together with the events that survived; the next call returns INPUT_OK unless
    // more were dropped.
    if (object.overflow) {
        object.overflow = false;
        return INPUT_BUFFER_OVERFLOW;
    }
    return INPUT_OK;
}

InputSystem::~InputSystem() = default;

int32_t InputSystem::enum_devices(uint32_t type,
                                  const std::function<int(const InputDeviceInstance&)>& callback,
                                  uint32_t /*flags*/) {
    backend().poll_input();
    // A snapshot, so the callback runs unlocked and may attach or detach devices without
    // disturbing the loop. A device can be gone by the time it is passed on, which create_device
    // checks again.
    std::vector<InputDeviceInstance> found;
    {
        InputCore& input = core();
        std::lock_guard guard(input.lock);
        for (const auto& device : input.devices) {
            // Type 0 matches every type.
            if (!device.attached || (type != 0 && device.description.type != type))
                continue;
            found.push_back(instance_of(device));
        }
    }
    // The callback creates devices, which takes the lock again.
    for (const auto& instance : found)
        if (callback(instance) == INPUT_ENUM_STOP)
            break;
    return INPUT_OK;
}

int32_t InputSystem::create_device(uint32_t instance_id, std::unique_ptr<InputDevice>* out) {
    if (out == nullptr)
        return INPUT_ERR_INVALID_PARAM;
    // Done before locking, because destroying a device already held in *out runs ~InputDevice,
    // which takes the same lock. On failure the caller is left with null.
    out->reset();
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const AttachedDevice* device = input.find(instance_id);
    if (device == nullptr || !device->attached)
        return INPUT_ERR_DEVICE_NOT_FOUND;
    if (device->description.faults & INPUT_FAULT_CREATE)
        return INPUT_ERR_GENERIC;
    std::unique_ptr<InputDevice> created(new InputDevice(instance_id));
    DeviceObject object;
    object.instance_id = instance_id;
    object.type = device->description.type;
    // Entered before the caller gets the pointer, since every InputDevice method looks itself up
    // in this table.
    input.objects.emplace(created.get(), object);
    *out = std::move(created);
    return INPUT_OK;
}

int32_t InputSystem::run_control_panel(uint32_t /*window*/, uint32_t /*flags*/) {
    return INPUT_OK;
}

int32_t create_input_system(uint32_t version, std::unique_ptr<InputSystem>* out) {
    if (out == nullptr)
        return INPUT_ERR_INVALID_PARAM;
    out->reset();
    // Versions up to INPUT_VERSION are accepted alike.
    if (version > INPUT_VERSION)
        return INPUT_ERR_INVALID_PARAM;
    {
        InputCore& input = core();
        std::lock_guard guard(input.lock);
        // Fails a single call: the flag is used up here, and calls refused by the argument checks
        // above leave it set.
        if (input.fail_next_create) {
            input.fail_next_create = false;
            return INPUT_ERR_GENERIC;
        }
    }
    out->reset(new InputSystem());
    return INPUT_OK;
}

void fail_next_input_system_create() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    input.fail_next_create = true;
}

// Reads the nth attached joystick directly, with no device object, acquisition, range or dead zone
// involved.
uint32_t joy_get_pos_ex(uint32_t id, LegacyJoyInfo* info) {
    backend().poll_input();
    if (info == nullptr || info->size != sizeof(LegacyJoyInfo))
        return JOY_ERR_INVALID_PARAM;
    if (id >= 16)
        return JOY_ERR_PARMS;
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const AttachedDevice* device = input.joystick_by_number(id);
    if (device == nullptr)
        return JOY_ERR_UNPLUGGED;
    // Shifts the signed reading to 0..65535: -32768 becomes 0, rest becomes 32768 and 32767
    // becomes 65535.
    const auto position = [&](int axis) { return static_cast<uint32_t>(device->axes[axis] + 32768); };
    info->x = position(0);
    info->y = position(1);
    info->z = position(2);
    // The order differs from the stored one: r is axis 5, which get_joystick_state calls rz, while
    // u and v are axes 3 and 4, its rx and ry.
    info->r = position(5);
    info->u = position(3);
    info->v = position(4);
    info->buttons = 0;
    info->button_number = 0;
    // Builds a bit mask and a count of held buttons: with 0 and 3 down, buttons is 9 and
    // button_number is 2.
    for (int button = 0; button < JOYSTICK_BUTTONS; ++button) {
        if (device->buttons[button]) {
            info->buttons |= 1u << button;
            ++info->button_number;
        }
    }
    // Centred is 0xFFFF here, which no real direction reaches since they end at 35999.
    info->pov = device->pov[0] < 0 ? 0xFFFFu : static_cast<uint32_t>(device->pov[0]);
    return JOY_OK;
}

uint32_t joy_get_dev_caps(uint32_t id, LegacyJoyCaps* caps, uint32_t size) {
    if (caps == nullptr || size != sizeof(LegacyJoyCaps))
        return JOY_ERR_INVALID_PARAM;
    if (id >= 16)
        return JOY_ERR_PARMS;
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const AttachedDevice* device = input.joystick_by_number(id);
    if (device == nullptr)
        return JOY_ERR_UNPLUGGED;
    *caps = LegacyJoyCaps{};
    caps->product_id = static_cast<uint16_t>(device->description.product_id);
    copy_name(caps->product_name, sizeof(caps->product_name), device->description.product_name);
    // Matches the fixed scale joy_get_pos_ex reports; the minimums stay zero from the reset above.
    caps->x_max = caps->y_max = caps->z_max = 65535;
    caps->r_max = caps->u_max = caps->v_max = 65535;
    caps->num_buttons = std::min<uint32_t>(device->description.buttons, JOYSTICK_BUTTONS);
    caps->max_buttons = JOYSTICK_BUTTONS;
    // Capped at the six axes joy_get_pos_ex can return, so a device with eight reports 6.
    caps->num_axes = std::min<uint32_t>(device->description.axes, 6);
    caps->max_axes = 6;
    caps->period_min = 10;
    caps->period_max = 1000;
    return JOY_OK;
}

void get_cursor_pos(int32_t* x, int32_t* y) {
    backend().poll_input();
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    *x = input.cursor_x;
    *y = input.cursor_y;
}

void set_cursor_pos(int32_t x, int32_t y) {
    {
        InputCore& input = core();
        std::lock_guard guard(input.lock);
        input.cursor_x = x;
        input.cursor_y = y;
    }
    // Called with the lock released, so a backend may feed the resulting cursor event straight
    // back. The position is stored first, so it holds even if no event follows.
    backend().move_cursor(x, y);
}

uint32_t system_mouse_button_count() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const AttachedDevice* mouse = input.first_attached(INPUT_TYPE_MOUSE);
    return mouse ? mouse->description.buttons : 0;
}

// Returns the new instance id, which the backend passes back in joystick events and to
// detach_input_device. Plugging the same device in again gives a new id.
uint32_t attach_input_device(const AttachedInputDevice& device) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    return input.attach_locked(device);
}

void detach_input_device(uint32_t instance_id) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    AttachedDevice* device = input.find(instance_id);
    if (device == nullptr)
        return;
    // Every object on the device is also marked lost, acquired or not: reads give
    // INPUT_ERR_INPUT_LOST, and acquire then answers INPUT_ERR_UNPLUGGED.
    device->attached = false;
    for (auto& entry : input.objects)
        if (entry.second.instance_id == instance_id)
            lose(entry.second);
}

uint32_t system_keyboard_id() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const AttachedDevice* keyboard = input.first_attached(INPUT_TYPE_KEYBOARD);
    return keyboard ? keyboard->id : 0;
}

uint32_t system_mouse_id() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    const AttachedDevice* mouse = input.first_attached(INPUT_TYPE_MOUSE);
    return mouse ? mouse->id : 0;
}

// Entry point for the backends. Key and mouse events go to the first attached device of their
// type, whatever event.device says; joystick events are matched by that id.
void feed_input(const InputEvent& event) {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    using Kind = InputEvent::Kind;
    switch (event.kind) {
    case Kind::key: {
        const AttachedDevice* keyboard = input.first_attached(INPUT_TYPE_KEYBOARD);
        // The key code itself is the event's offset; 0 and codes above 255 are dropped.
        if (keyboard != nullptr && event.code > 0 && event.code < 256)
            input.push_event(keyboard->id, static_cast<uint32_t>(event.code), event.value ? INPUT_DOWN : 0);
        break;
    }
    case Kind::mouse_motion:
    case Kind::mouse_wheel:
    case Kind::mouse_button: {
        const AttachedDevice* mouse = input.first_attached(INPUT_TYPE_MOUSE);
        if (mouse == nullptr)
            break;
        // Motion is relative, and each axis that moved becomes its own event. Negative amounts are
        // stored as two's complement, so -5 becomes 0xFFFFFFFB and the reader casts it back. This
        // does not move the cursor, which has its own event kind.
        if (event.kind == Kind::mouse_motion) {
            if (event.value != 0)
                input.push_event(mouse->id, MOUSE_OFS_X, static_cast<uint32_t>(event.value));
            if (event.value2 != 0)
                input.push_event(mouse->id, MOUSE_OFS_Y, static_cast<uint32_t>(event.value2));
        } else if (event.kind == Kind::mouse_wheel) {
            input.push_event(mouse->id, MOUSE_OFS_Z, static_cast<uint32_t>(event.value));
        } else if (event.code >= 0 && event.code <= 3) {
            input.push_event(mouse->id, MOUSE_OFS_BUTTON0 + static_cast<uint32_t>(event.code),
                             event.value ? INPUT_DOWN : 0);
        }
        break;
    }
    case Kind::cursor:
        input.cursor_x = event.value;
        input.cursor_y = event.value2;
        break;
    case Kind::joystick_axis:
    case Kind::joystick_button:
    case Kind::joystick_pov: {
        AttachedDevice* device = input.find(event.device);
        if (device == nullptr || device->description.type != INPUT_TYPE_JOYSTICK)
            break;
        // Clamping keeps a reading within the travel map_axis assumes, so a mapped value cannot
        // leave the object's range.
        if (event.kind == Kind::joystick_axis && event.code >= 0 && event.code < JOYSTICK_AXES)
            device->axes[event.code] = std::clamp(event.value, -32768, 32767);
        else if (event.kind == Kind::joystick_button && event.code >= 0 && event.code < JOYSTICK_BUTTONS)
            device->buttons[event.code] = event.value != 0;
        else if (event.kind == Kind::joystick_pov && event.code >= 0 && event.code < 4)
            device->pov[event.code] = event.value < 0 ? -1 : event.value % 36000;
        break;
    }
    }
}

// Takes access from acquired objects only, so others keep reporting INPUT_ERR_NOT_ACQUIRED. The
// devices stay attached, so acquire can succeed again at once.
void revoke_input() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    for (auto& entry : input.objects)
        if (entry.second.acquired)
            lose(entry.second);
}

void reset_input() {
    InputCore& input = core();
    std::lock_guard guard(input.lock);
    input.reset_locked();
}

} // namespace host
