// Fatal errors: a failure the game cannot go on from ends the process here, with a message box titled
// "Error" (none for code 0) and exit code 1. Neither routine returns.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orb::base {

using FatalCode = int;

inline constexpr uint32_t FATAL_WITH_SYSTEM_TEXT = 2;

[[noreturn]] void fatal_error(FatalCode code);
[[noreturn]] void fatal_error_detail(FatalCode code, uint32_t sub_code, const char* tag, uint32_t flags);

// The table's text for a code; "unspecified error\n" for a code it does not hold.
const char* fatal_text(FatalCode code);

// The message the detailed form shows, bounded to the size of its message buffer.
std::string format_fatal_detail(FatalCode code, uint32_t sub_code, const char* tag, uint32_t flags);
inline constexpr size_t FATAL_MESSAGE_CAPACITY = 2032;

// What a fatal error carries, as a test sees it.
struct FatalError : std::runtime_error {
    FatalError(FatalCode code, uint32_t sub_code, std::string tag, const std::string& message)
        : std::runtime_error(message), code(code), sub_code(sub_code), tag(std::move(tag)) {}
    FatalCode code;
    uint32_t sub_code;
    std::string tag;
};

// Under test a hook stands before the message box: it may throw (the test harness throws FatalError)
// and so keep the process alive. A hook that returns lets the fatal path go on.
using FatalHook = void (*)(const FatalError& error);
void set_fatal_hook(FatalHook hook);
FatalHook fatal_hook();

// Called before the message box when installed (the pump's exit hook).
using ExitHook = void (*)();
void set_exit_hook(ExitHook hook);
ExitHook exit_hook();

} // namespace orb::base
