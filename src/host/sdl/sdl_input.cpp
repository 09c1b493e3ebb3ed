/*
 * Turns SDL's keyboard, mouse and joystick state into the host's input events. Keys and the mouse
 * arrive as window events and are passed on at once as device 0, whether or not joystick support
 * is running. Joysticks are polled instead: events only open and close them, and an update reads
 * the whole state of the open ones. The list in `sdl_input` ties SDL's handles to the host's
 * device numbers; it is filled after a successful start and emptied by the stop. Virtual joysticks
 * are kept apart from that list and reach the host only through SDL, as real hardware does.
 */
#include "host/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "host/input.h"
#include "host/sdl/keymap.h"
#include "host/sdl/sdl_backend.h"

namespace host {
namespace {

// One joystick attached to the host. `joystick` is set either way, but for a game controller it is
// borrowed from `controller`, so just one of the two handles gets closed.
struct OpenJoystick {
    SDL_JoystickID instance = -1;
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
    uint32_t device_id = 0;
};

// Game-controller buttons in the order the game numbers them: the four face buttons first, so that
// the default mapping (buttons 1 to 4) lands on them; the triggers follow as buttons.
constexpr SDL_GameControllerButton CONTROLLER_BUTTONS[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
// The triggers count as two more buttons: 11 + 2 = 13, the triggers being numbers 11 and 12 from
// zero. copy_controller has to feed exactly this many.
constexpr int CONTROLLER_BUTTON_COUNT = static_cast<int>(std::size(CONTROLLER_BUTTONS)) + 2;
// Half of a trigger's travel, which SDL reports as 0 to 32767.
constexpr int16_t TRIGGER_PRESSED = 16384;

struct SdlInputState {
    bool started = false;
    std::vector<OpenJoystick> joysticks;
    // Indexed by the number attach_virtual_joystick returns. Entries are not removed, so those
    // numbers stay valid.
    std::vector<SDL_Joystick*> virtual_joysticks;
};
// Nothing here locks this state, so start, stop, events and updates must not overlap.
SdlInputState sdl_input;

// `value2` matters to the kinds that carry a pair, motion and cursor; the others leave it at 0.
void feed(InputEvent::Kind kind, uint32_t device, int32_t code, int32_t value, int32_t value2 = 0) {
    InputEvent event;
    event.kind = kind;
    event.device = device;
    event.code = code;
    event.value = value;
    event.value2 = value2;
    feed_input(event);
}

// `index` is a place in SDL's present device list and shifts as devices come and go. The instance
// number stays with the device, so that is what is stored and compared.
void open_joystick(int index) {
    if (index < 0 || index >= SDL_NumJoysticks())
        return;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    // SDL also queues an "added" event for devices present when the subsystem starts, so one
    // opened by start_sdl_input comes round again and must not be attached twice.
    for (const auto& open : sdl_input.joysticks)
        if (open.instance == instance)
            return;
    OpenJoystick open;
    open.instance = instance;
    AttachedInputDevice device;
    device.type = INPUT_TYPE_JOYSTICK;
    // A controller that fails to open leaves `controller` null and is tried as a plain joystick
    // below.
    if (SDL_IsGameController(index) && (open.controller = SDL_GameControllerOpen(index)) != nullptr) {
        open.joystick = SDL_GameControllerGetJoystick(open.controller);
        const char* name = SDL_GameControllerName(open.controller);
        device.instance_name = device.product_name = name ? name : "Game controller";
        // This is the number of axes, not the highest code: copy_controller feeds codes 0, 1, 3,
        // 4, 6 and 7.
        device.axes = 6;
        device.buttons = CONTROLLER_BUTTON_COUNT;
        device.povs = 1;
    } else if ((open.joystick = SDL_JoystickOpen(index)) != nullptr) {
        const char* name = SDL_JoystickName(open.joystick);
        device.instance_name = device.product_name = name ? name : "Joystick";
        // copy_joystick applies the same limits to its loops, so it feeds no code beyond the
        // counts declared here.
        device.axes = static_cast<uint32_t>(std::min(SDL_JoystickNumAxes(open.joystick), JOYSTICK_AXES));
        device.buttons =
            static_cast<uint32_t>(std::min(SDL_JoystickNumButtons(open.joystick), JOYSTICK_BUTTONS));
        device.povs = static_cast<uint32_t>(std::min(SDL_JoystickNumHats(open.joystick), 4));
    } else {
        return;
    }
    device.product_id = SDL_JoystickGetProduct(open.joystick);
    open.device_id = attach_input_device(device);
    sdl_input.joysticks.push_back(open);
}

void close_joystick(const OpenJoystick& open) {
    detach_input_device(open.device_id);
    // Closing the controller also lets go of the joystick handle borrowed from it; closing both
    // would release it twice.
    if (open.controller != nullptr)
        SDL_GameControllerClose(open.controller);
    else
        SDL_JoystickClose(open.joystick);
}

// The angle is in hundredths of a degree clockwise from up, so right is 9000. A centred hat gives
// -1, and so do opposite directions held together, which match no case.
int32_t hat_to_pov(uint8_t hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return -1;
    }
}

void copy_controller(const OpenJoystick& open) {
    using Kind = InputEvent::Kind;
    SDL_GameController* pad = open.controller;
    const auto button = [pad](SDL_GameControllerButton which) {
        return SDL_GameControllerGetButton(pad, which) != 0;
    };
    int32_t x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    int32_t y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    // The d-pad steers as the stick does, at full travel.
    const bool up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    const bool down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    const bool left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    const bool right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // Opposite directions cancel out and leave the stick's own value in place.
    if (left != right)
        x = left ? -32768 : 32767;
    if (up != down)
        y = up ? -32768 : 32767;
    const int16_t left_trigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    const int16_t right_trigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    feed(Kind::joystick_axis, open.device_id, 0, x);
    feed(Kind::joystick_axis, open.device_id, 1, y);
    feed(Kind::joystick_axis, open.device_id, 3, SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX));
    feed(Kind::joystick_axis, open.device_id, 4, SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    // Stretches the trigger's 0 to 32767 over the signed range: released gives -32768, half way
    // gives 0, fully pressed gives 32766.
    feed(Kind::joystick_axis, open.device_id, 6, left_trigger * 2 - 32768);
    feed(Kind::joystick_axis, open.device_id, 7, right_trigger * 2 - 32768);
    int index = 0;
    for (SDL_GameControllerButton which : CONTROLLER_BUTTONS)
        feed(Kind::joystick_button, open.device_id, index++, button(which) ? 1 : 0);
    feed(Kind::joystick_button, open.device_id, index++, left_trigger >= TRIGGER_PRESSED ? 1 : 0);
    feed(Kind::joystick_button, open.device_id, index++, right_trigger >= TRIGGER_PRESSED ? 1 : 0);
    // The d-pad is reported a second time as a hat, built from SDL's direction bits so that
    // diagonals come out of hat_to_pov.
    uint8_t hat = SDL_HAT_CENTERED;
    hat |= up ? SDL_HAT_UP : 0;
    hat |= down ? SDL_HAT_DOWN : 0;
    hat |= left ? SDL_HAT_LEFT : 0;
    hat |= right ? SDL_HAT_RIGHT : 0;
    feed(Kind::joystick_pov, open.device_id, 0, hat_to_pov(hat));
}

void copy_joystick(const OpenJoystick& open) {
    using Kind = InputEvent::Kind;
    SDL_Joystick* stick = open.joystick;
    const int axes = std::min(SDL_JoystickNumAxes(stick), JOYSTICK_AXES);
    for (int axis = 0; axis < axes; ++axis)
        feed(Kind::joystick_axis, open.device_id, axis, SDL_JoystickGetAxis(stick, axis));
    const int buttons = std::min(SDL_JoystickNumButtons(stick), JOYSTICK_BUTTONS);
    for (int button = 0; button < buttons; ++button)
        feed(Kind::joystick_button, open.device_id, button, SDL_JoystickGetButton(stick, button));
    const int hats = std::min(SDL_JoystickNumHats(stick), 4);
    for (int hat = 0; hat < hats; ++hat)
        feed(Kind::joystick_pov, open.device_id, hat, hat_to_pov(SDL_JoystickGetHat(stick, hat)));
}

} // namespace

void start_sdl_input() {
    if (sdl_input.started)
        return;
    // Without this hint SDL drops joystick input while the application has no focused window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The game-controller subsystem brings the joystick one with it. On failure `started` stays
    // false, so updates do nothing and a later call may try again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return;
    sdl_input.started = true;
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        open_joystick(index);
}

void stop_sdl_input() {
    if (!sdl_input.started)
        return;
    // The handles have to be closed while the subsystem is still running.
    for (const auto& open : sdl_input.joysticks)
        close_joystick(open);
    sdl_input.joysticks.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    sdl_input.started = false;
}

void sdl_input_event(const SDL_Event& event, int32_t screen_x, int32_t screen_y) {
    using Kind = InputEvent::Kind;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // The keyboard device reports changes only, not the auto-repeat.
        const KeyCode key = key_code_for(event.key.keysym.scancode);
        // A scancode without an entry in the key map has virtual key 0 and is dropped.
        if (event.key.repeat == 0 && key.virtual_key != 0)
            feed(Kind::key, 0, keyboard_code(key), event.type == SDL_KEYDOWN ? 1 : 0);
        break;
    }
    case SDL_MOUSEMOTION:
        feed(Kind::mouse_motion, 0, 0, event.motion.xrel, event.motion.yrel);
        feed(Kind::cursor, 0, 0, screen_x, screen_y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // The host numbers the buttons left, right, middle, while SDL puts the middle one second.
        // Any other button becomes -1 and only moves the cursor.
        const int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                           : event.button.button == SDL_BUTTON_RIGHT  ? 1
                           : event.button.button == SDL_BUTTON_MIDDLE ? 2
                           : event.button.button == SDL_BUTTON_X1     ? 3
                                                                      : -1;
        // The cursor goes first, so that the button change is seen at the place of the click.
        feed(Kind::cursor, 0, 0, screen_x, screen_y);
        if (button >= 0)
            feed(Kind::mouse_button, 0, button, event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0);
        break;
    }
    case SDL_MOUSEWHEEL:
        // One notch is 120 units, so a `y` of -2 feeds -240.
        feed(Kind::mouse_wheel, 0, 0, event.wheel.y * 120);
        break;
    case SDL_JOYDEVICEADDED:
        // For an arriving device `which` is a list index; for a leaving one, below, it is the
        // instance number.
        if (sdl_input.started)
            open_joystick(event.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
        for (auto open = sdl_input.joysticks.begin(); open != sdl_input.joysticks.end(); ++open) {
            if (open->instance == event.jdevice.which) {
                close_joystick(*open);
                // Erasing invalidates the iterator, so the loop must end here.
                sdl_input.joysticks.erase(open);
                break;
            }
        }
        break;
    default:
        break;
    }
}

void update_sdl_joysticks() {
    if (!sdl_input.started || sdl_input.joysticks.empty())
        return;
    // Refreshes the state that both copy functions read. They feed all of it each time, not just
    // the changes.
    SDL_JoystickUpdate();
    for (const auto& open : sdl_input.joysticks) {
        if (open.controller != nullptr)
            copy_controller(open);
        else
            copy_joystick(open);
    }
}

// SDL counts the starts of a subsystem, so this works before or after start_sdl_input. The extra
// handle opened here is the one the setters write through.
int attach_virtual_joystick(bool controller, int axes, int buttons, int hats) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return -1;
    const int index = SDL_JoystickAttachVirtual(
        controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (joystick == nullptr)
        return -1;
    sdl_input.virtual_joysticks.push_back(joystick);
    return static_cast<int>(sdl_input.virtual_joysticks.size()) - 1;
}

// An unknown joystick number is ignored and the value is clamped to 16 bits. SDL applies it at the
// next joystick update, not at once.
void set_virtual_joystick_axis(int joystick, int axis, int value) {
    if (joystick >= 0 && joystick < static_cast<int>(sdl_input.virtual_joysticks.size()))
        SDL_JoystickSetVirtualAxis(sdl_input.virtual_joysticks[joystick], axis,
                                   static_cast<Sint16>(std::clamp(value, -32768, 32767)));
}

void set_virtual_joystick_button(int joystick, int button, bool down) {
    if (joystick >= 0 && joystick < static_cast<int>(sdl_input.virtual_joysticks.size()))
        SDL_JoystickSetVirtualButton(sdl_input.virtual_joysticks[joystick], button, down ? 1 : 0);
}

} // namespace host
