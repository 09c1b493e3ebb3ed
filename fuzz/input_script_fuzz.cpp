// The headless run's input script: any text is either read whole into events within their ranges, or
// refused with the number of a line it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/input_script.h"

using host::ScriptedInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptedInput> events;
    std::string error;
    if (!host::parse_input_script(text, &events, &error)) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    for (const ScriptedInput& event : events) {
        const bool in_range =
            (event.kind == ScriptedInput::Kind::key && event.code > 0 && event.code < 256) ||
            (event.kind == ScriptedInput::Kind::button && event.code >= 0 && event.code <= 2) ||
            event.kind == ScriptedInput::Kind::pointer || event.kind == ScriptedInput::Kind::close ||
            (event.kind == ScriptedInput::Kind::joystick_attach && event.code >= 0 && event.code <= 32 &&
             !event.product_name.empty()) ||
            (event.kind == ScriptedInput::Kind::joystick_button && event.code >= 0 && event.code < 32) ||
            (event.kind == ScriptedInput::Kind::joystick_axis && event.code >= 0 && event.code < 8 &&
             event.x >= -32768 && event.x <= 32767);
        if (!in_range)
            std::abort();
    }
    return 0;
}
