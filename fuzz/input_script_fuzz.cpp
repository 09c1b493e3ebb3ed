// The headless run's input script: any text is either read whole into events within their ranges and
// the clock's reach, or refused with the number of a line it holds. The events read come due in the
// order of their times, each wait for events reaching at least one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/headless/headless_backend.h"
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
            event.kind == ScriptedInput::Kind::shot ||
            (event.kind == ScriptedInput::Kind::joystick_attach && event.code >= 0 && event.code <= 32 &&
             !event.product_name.empty()) ||
            (event.kind == ScriptedInput::Kind::joystick_button && event.code >= 0 && event.code < 32) ||
            (event.kind == ScriptedInput::Kind::joystick_axis && event.code >= 0 && event.code < 8 &&
             event.x >= -32768 && event.x <= 32767) ||
            (event.kind == ScriptedInput::Kind::dialog &&
             std::all_of(event.choices.begin(), event.choices.end(),
                         [](const auto& c) { return c.second >= 0; }));
        if (!in_range || event.time_ms > INT32_MAX)
            std::abort();
    }
    host::use_virtual_clock(0);
    host::HeadlessBackend backend;
    std::vector<uint32_t> ran;
    for (const ScriptedInput& event : events)
        backend.script_event(event.time_ms, [&ran, time = event.time_ms] { ran.push_back(time); });
    for (size_t wait = 0; wait < events.size() && backend.scripted_events() != 0; ++wait)
        backend.wait_events();
    if (backend.scripted_events() != 0 || ran.size() != events.size())
        std::abort();
    for (size_t i = 1; i < ran.size(); ++i)
        if (ran[i] < ran[i - 1])
            std::abort();
    return 0;
}
