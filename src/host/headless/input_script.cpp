/*
 * Reads a text script of timed user input and plays it into the headless backend.
 * start_headless_session sets the clock and the picture options from the environment, then passes
 * the script through parse_input_script and schedule_input_script. Each event is queued on the
 * backend and reaches deliver when due, except a joystick attached from the start, which is
 * delivered at once. deliver turns events into input feeds, window injections, shots or dialog
 * answers. The pointer position and the list of attached joysticks are shared between events, so
 * delivery order matters.
 */
#include "host/headless/input_script.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/input.h"
#include "host/sound_device.h"
#include "host/window.h"

namespace host {
namespace {

// Any word but "down" or "up" fails and leaves *down untouched.
bool read_state(const std::string& word, bool* down) {
    if (word == "down")
        *down = true;
    else if (word == "up")
        *down = false;
    else
        return false;
    return true;
}

// Virtual keys only tell the window which keys are modifiers; other keys get one outside that range.
uint8_t virtual_key_for(int32_t code) {
    // The mask drops bit 0x80, so 0x9D maps to VK_CONTROL just as 0x1D does, and 0xB8 to VK_MENU
    // like 0x38.
    switch (code & 0x7F) {
    case 0x38:
        return VK_MENU;
    case 0x1D:
        return VK_CONTROL;
    case 0x2A:
    case 0x36:
        return VK_SHIFT;
    case 0x3E:
        return VK_F4;
    case 0x44:
        return VK_F10;
    default:
        return static_cast<uint8_t>(0x92 + (code & 0x3F));
    }
}

// Joysticks the script attached, by their number.
std::vector<uint32_t> attached_joysticks;

// Script numbers count from 0 in the order of attachment. A number not yet attached gives 0, which
// deliver takes as no device.
uint32_t joystick_device(int32_t n) {
    return n >= 0 && static_cast<size_t>(n) < attached_joysticks.size()
               ? attached_joysticks[static_cast<size_t>(n)]
               : 0;
}

struct Pointer {
    int32_t x = 0;
    int32_t y = 0;
};
// The last scripted position. Button lines carry no co-ordinates, so deliver uses this for the
// click.
Pointer pointer;

void deliver(const ScriptedInput& event) {
    InputEvent input;
    switch (event.kind) {
    case ScriptedInput::Kind::key:
        input.kind = InputEvent::Kind::key;
        input.code = event.code;
        input.value = event.down ? 1 : 0;
        // The key goes out twice, once to the input devices and once to the window, so a program
        // reading either one sees it. Bit 0x80 of the code becomes a separate flag for the window,
        // which gets the low seven bits.
        feed_input(input);
        inject_key(static_cast<uint8_t>(event.code & 0x7F), (event.code & 0x80) != 0,
                   virtual_key_for(event.code), event.down);
        return;
    case ScriptedInput::Kind::pointer:
        pointer = {event.x, event.y};
        input.kind = InputEvent::Kind::cursor;
        input.value = event.x;
        input.value2 = event.y;
        feed_input(input);
        inject_mouse_move(event.x, event.y);
        return;
    case ScriptedInput::Kind::button:
        input.kind = InputEvent::Kind::mouse_button;
        input.code = event.code;
        input.value = event.down ? 1 : 0;
        feed_input(input);
        inject_mouse_button(event.code, event.down, pointer.x, pointer.y);
        return;
    case ScriptedInput::Kind::close:
        inject_close();
        return;
    case ScriptedInput::Kind::shot:
        // The time written in the script is passed on, not the clock's, so the trace line is
        // labelled alike even when the event runs late.
        trace_frame_shown(event.time_ms);
        return;
    case ScriptedInput::Kind::dialog:
        if (HeadlessBackend* backend = headless_backend()) {
            DialogAnswer answer;
            answer.ok = event.down;
            // Choices from a script go by index; the empty text keeps run_dialog from searching by
            // name.
            for (const auto& [list, index] : event.choices)
                answer.choices.push_back({list, index, {}});
            // Queued behind earlier answers, so the line must come due before the dialog it is
            // meant for opens.
            backend->add_dialog_answer(answer);
        }
        return;
    case ScriptedInput::Kind::joystick_attach: {
        AttachedInputDevice device;
        device.instance_name = event.product_name;
        device.product_name = event.product_name;
        device.buttons = static_cast<uint32_t>(event.code);
        // The position in this list is the number that later button and axis lines use.
        attached_joysticks.push_back(attach_input_device(device));
        return;
    }
    case ScriptedInput::Kind::joystick_button:
    case ScriptedInput::Kind::joystick_axis:
        input.kind = event.kind == ScriptedInput::Kind::joystick_button ? InputEvent::Kind::joystick_button
                                                                        : InputEvent::Kind::joystick_axis;
        input.device = joystick_device(event.joystick);
        input.code = event.code;
        input.value = event.kind == ScriptedInput::Kind::joystick_button ? (event.down ? 1 : 0) : event.x;
        // Input for a joystick that is not attached is dropped without an error.
        if (input.device != 0)
            feed_input(input);
        return;
    }
}

} // namespace

void deliver_scripted_input(const ScriptedInput& event) {
    deliver(event);
}

namespace {

// Reads what follows "joystick": "attach 8 Some Pad", "0 button 3 down" or "0 axis 1 -32768". A
// false return makes parse_input_script reject the whole line.
bool read_joystick_line(std::istringstream& words, ScriptedInput* event) {
    std::string first;
    if (!(words >> first))
        return false;
    if (first == "attach") {
        event->kind = ScriptedInput::Kind::joystick_attach;
        if (!(words >> event->code) || event->code < 0 || event->code > 32)
            return false;
        // Takes the rest of the line, so a name may hold spaces and the caller finds no words left
        // over.
        std::getline(words >> std::ws, event->product_name);
        return !event->product_name.empty() && event->product_name.size() < 260;
    }
    char* end = nullptr;
    const long n = std::strtol(first.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so both "x" and "3x" leave *end nonzero
    // and are refused.
    if (*end != '\0' || n < 0 || n >= 32)
        return false;
    event->joystick = static_cast<int32_t>(n);
    std::string what;
    std::string state;
    if (!(words >> what))
        return false;
    if (what == "button") {
        event->kind = ScriptedInput::Kind::joystick_button;
        return static_cast<bool>(words >> event->code >> state) && event->code >= 0 && event->code < 32 &&
               read_state(state, &event->down);
    }
    if (what == "axis") {
        event->kind = ScriptedInput::Kind::joystick_axis;
        return static_cast<bool>(words >> event->code >> event->x) && event->code >= 0 && event->code < 8 &&
               event->x >= -32768 && event->x <= 32767;
    }
    return false;
}

// Reads "ok" or "cancel" and then list:index pairs. "ok 5:2 7:0" presses OK after picking entry 2
// of list 5 and entry 0 of list 7.
bool read_dialog_line(std::istringstream& words, ScriptedInput* event) {
    event->kind = ScriptedInput::Kind::dialog;
    std::string button;
    if (!(words >> button) || (button != "ok" && button != "cancel"))
        return false;
    event->down = button == "ok";
    std::string choice;
    while (words >> choice) {
        int32_t list = 0, index = 0;
        char colon = 0;
        std::istringstream parts(choice);
        std::string rest;
        // The last read must fail: it catches characters stuck to the pair, as in "5:2x".
        if (!(parts >> list >> colon >> index) || colon != ':' || index < 0 || parts >> rest)
            return false;
        event->choices.emplace_back(list, index);
    }
    return true;
}

} // namespace

// Each line is a time in milliseconds, a kind and its arguments, such as "1500 key 28 down". Blank
// lines and lines starting with # are skipped but still counted, so error messages give the true
// line number. The first bad line stops the reading, and events from the lines before it stay in
// *events.
bool parse_input_script(const std::string& text, std::vector<ScriptedInput>* events, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        ScriptedInput event;
        std::string kind;
        std::string state;
        char* end = nullptr;
        // strtoul accepts a minus sign and wraps the value, hence the separate tests for '-'. Too
        // many digits give the largest unsigned long, which the limit below refuses before the
        // time is narrowed to 32 bits.
        const unsigned long time = std::strtoul(first.c_str(), &end, 10);
        // The wrapping 32-bit clock tells later from earlier only within 2^31 ms.
        if (*end == '\0' && first[0] != '-' && time > INT32_MAX) {
            *error = "line " + std::to_string(number) + ": the time " + first +
                     " is past the clock's reach of " + std::to_string(INT32_MAX) + " ms";
            return false;
        }
        bool ok = *end == '\0' && first[0] != '-' && static_cast<bool>(words >> kind);
        event.time_ms = static_cast<uint32_t>(time);
        if (ok && kind == "key") {
            event.kind = ScriptedInput::Kind::key;
            ok = static_cast<bool>(words >> event.code >> state) && event.code > 0 && event.code < 256 &&
                 read_state(state, &event.down);
        } else if (ok && kind == "pointer") {
            event.kind = ScriptedInput::Kind::pointer;
            ok = static_cast<bool>(words >> event.x >> event.y);
        } else if (ok && kind == "button") {
            event.kind = ScriptedInput::Kind::button;
            ok = static_cast<bool>(words >> event.code >> state) && event.code >= 0 && event.code <= 2 &&
                 read_state(state, &event.down);
        } else if (ok && kind == "close") {
            event.kind = ScriptedInput::Kind::close;
        } else if (ok && kind == "shot") {
            event.kind = ScriptedInput::Kind::shot;
        } else if (ok && kind == "joystick") {
            ok = read_joystick_line(words, &event);
        } else if (ok && kind == "dialog") {
            ok = read_dialog_line(words, &event);
        } else {
            ok = false;
        }
        std::string rest;
        // Words left over fail the line, so "10 close now" is refused. The dialog reader has
        // already run its stream to the end, so nothing is found there.
        if (!ok || words >> rest) {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        events->push_back(event);
    }
    return true;
}

// Script times are points on the host clock, while script_event wants a delay from now. With the
// clock at 100, an event at 250 gets a delay of 150 and one at 40 gets 0. Events for the same
// moment keep their order in the script.
void schedule_input_script(HeadlessBackend& backend, const std::vector<ScriptedInput>& events) {
    const uint32_t now = clock_ms();
    // Numbering starts again at 0 for the new script.
    attached_joysticks.clear();
    for (const ScriptedInput& event : events) {
        // A joystick plugged in from the start is there before the program enumerates its devices.
        if (event.kind == ScriptedInput::Kind::joystick_attach && event.time_ms <= now) {
            deliver(event);
            continue;
        }
        const uint32_t delay = event.time_ms > now ? event.time_ms - now : 0;
        // The event is captured by copy because it may run long after the caller's vector is gone.
        backend.script_event(delay, [event] { deliver(event); });
    }
}

// Does nothing and succeeds when another backend is installed. It returns false only when the
// named script cannot be opened or parsed; the clock and picture options are already set by then.
bool start_headless_session(std::string* error) {
    HeadlessBackend* backend = headless_backend();
    if (backend == nullptr)
        return true;
    // This must come before the script is scheduled, since delays are counted from the current
    // clock. Flip pacing also has an effect only on a virtual clock.
    use_virtual_clock(0);
    backend->set_flip_pacing(true);
    // With a null value it asks whether the variable is set and not empty; otherwise the text must
    // match exactly.
    const auto set = [](const char* name, const char* value) {
        const char* got = std::getenv(name);
        return got != nullptr && (value == nullptr ? got[0] != '\0' : std::string(got) == value);
    };
    // The trace ends with the frames' checksum unless ORB99_FRAME_SUMMARY=0 says nobody compares it, or
    // =count that only their count is read.
    const bool traced = set("ORB99_TRACE", nullptr);
    const bool count_only = set("ORB99_FRAME_SUMMARY", "count");
    // With ORB99_TRACE set, an unset ORB99_FRAME_SUMMARY gives count and checksum, "count" gives
    // the count alone and "0" gives neither. Without a trace both options are off.
    const bool summary = traced && !set("ORB99_FRAME_SUMMARY", "0") && !count_only;
    backend->set_frame_summary(summary);
    backend->set_count_frames_only(traced && count_only);
    // Pictures nobody reads (no shot, no screen's picture) are not made: the same run, sooner.
    const bool skip = set("ORB99_SKIP_UNREAD_FRAMES", "1");
    backend->set_unread_pictures_skipped(skip);
    // Where no picture of the run is read at all (no summary, no screens' pictures, no shot in the
    // script), the software 3D device does not draw either.
    backend->set_drawing_unseen(skip && !summary && !set("ORB99_SHOTS", nullptr));
    // What the null audio device mixes, written as a WAV file at exit.
    const char* capture = std::getenv("ORB99_AUDIO_CAPTURE");
    if (capture != nullptr && capture[0] != '\0')
        capture_sound_output_to(capture);
    const char* path = std::getenv("ORB99_INPUT");
    if (path == nullptr || path[0] == '\0')
        return true;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = std::string("cannot read the input script ") + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<ScriptedInput> events;
    if (!parse_input_script(text.str(), &events, error)) {
        *error = std::string(path) + ", " + *error;
        return false;
    }
    // A shot reads the picture through capture, so one shot anywhere in the script turns drawing
    // back on for the whole run.
    for (const ScriptedInput& event : events)
        if (event.kind == ScriptedInput::Kind::shot)
            backend->set_drawing_unseen(false);
    schedule_input_script(*backend, events);
    return true;
}

} // namespace host
