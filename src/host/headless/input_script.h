// What the user does in a headless run, from a script file (ORB99_INPUT): one event a line, at a time in
// milliseconds on the virtual clock (at most 2147483647). Lines:
//   <ms> key <code> down|up      keyboard code of the key table (set-1 scan code, +128 extended)
//   <ms> pointer <x> <y>         the pointer moves to a point of the page
//   <ms> button <n> down|up      mouse button 0 left, 1 right, 2 middle
//   <ms> close                   the window's close button
//   <ms> joystick attach <buttons> <product name>   a joystick (numbered from 0 in attach order);
//                                one at time 0 is there before the program looks for devices
//   <ms> joystick <n> button <b> down|up             button 0..31 of joystick n
//   <ms> joystick <n> axis <a> <value>               axis 0..7 at -32768..32767
//   <ms> dialog ok|cancel [<list>:<index> ...]      the answer to the next dialog shown from then on:
//                                entries picked in the lists by control id and index, then the button
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

class HeadlessBackend;

struct ScriptedInput {
    enum class Kind {
        key,
        pointer,
        button,
        close,
        joystick_attach,
        joystick_button,
        joystick_axis,
        dialog,
        shot
    };
    uint32_t time_ms = 0;
    Kind kind = Kind::close;
    int32_t code = 0; // key code or button
    bool down = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t joystick = 0;                             // joystick lines: the joystick's number
    std::string product_name;                         // attach: its product name
    std::vector<std::pair<int32_t, int32_t>> choices; // dialog: list id and entry index, in order
};

// The events of a script text; false with `error` naming the line when one cannot be read.
bool parse_input_script(const std::string& text, std::vector<ScriptedInput>* events, std::string* error);
// Hands each event to the backend at its time, as the window and the input devices would see it.
void schedule_input_script(HeadlessBackend& backend, const std::vector<ScriptedInput>& events);
// Hands one event to the window and the input devices now, as a script's line due now would be.
void deliver_scripted_input(const ScriptedInput& event);
// The program's headless session: the virtual clock, page flips paced by the display's blanks, and
// the script named by ORB99_INPUT when set. False with `error` when the script cannot be used.
bool start_headless_session(std::string* error);

} // namespace host
