/*
 * Builds a failure text, adds the calling thread's location, shows it in a message box and ends
 * the process; the same code sends trace lines to a chosen sink. The switches and hooks are
 * atomics that are loaded at the moment of use, while the location is kept per thread and has to
 * be filled before abortmessage is called on that thread. Text for standard output passes through
 * libprint, where an installed hook takes the place of stdout.
 */
#include "cmn/abort.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cmn/console.h"
#include "cmn/cpu.h"
#include "host/backend.h"
#include "host/process.h"
#include "host/window.h"
#include "win/threads.h"

namespace orb::cmn {

std::atomic<int32_t> librarychecks{1};
std::atomic<int32_t> abortlocation{1};
std::atomic<int32_t> abortbreak{0};
std::atomic<int32_t> abortreportonok{0};
std::atomic<int32_t> debugoutput{2};
std::atomic<AbortFilter> abortfilter{nullptr};
std::atomic<AbortNotify> abortnotify{nullptr};
std::atomic<AbortLockHook> abortlockhook{nullptr};
std::atomic<AbortTimerHook> aborttimerhook{nullptr};
std::atomic<AbortMemReport> abortmemreport{nullptr};

namespace {

struct AbortState {
    // 1 while a report is in progress, otherwise 0.
    std::atomic<int32_t> busy{0};
    std::atomic<PrintHook> print_hook{nullptr};
    std::atomic<AbortExitHook> exit_hook{nullptr};
};
AbortState abort_state;

// Holds the caller's string pointers, not copies, so the strings must outlive their use. Values
// stay until they are overwritten.
thread_local AbortContext context;

// Appends to a bounded text, cutting what does not fit.
void append(char* text, size_t capacity, const char* more) {
    const size_t used = std::strlen(text);
    // Without room for one more character and the NUL nothing is added. With 500 of 512 bytes
    // used, 12 are left, so 11 characters of the new text fit.
    if (used + 1 >= capacity)
        return;
    std::snprintf(text + used, capacity - used, "%s", more);
}

} // namespace

AbortContext& abortcontext() {
    return context;
}

void setabortlocation(const char* file, const char* function, int32_t line) {
    context.file = file;
    context.function = function;
    context.line = line;
}

void setcalledfrom(const char* file, const char* function, int32_t line) {
    context.calledFromFile = file;
    context.calledFromFunction = function;
    context.calledFromLine = line;
}

void abortmessage(const char* format, ...) {
    int32_t idle = 0;
    // One report at a time: a second thread, or a check that fails inside a hook called below,
    // returns here instead of opening another box. Code after a failing check must therefore cope
    // with abortmessage returning.
    if (!abort_state.busy.compare_exchange_strong(idle, 1))
        return;
    char text[512] = "";
    if (format != nullptr) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
    }
    // A filter result of 0 cancels the report. The busy flag has to be cleared on this way out, or
    // every later report would be dropped.
    if (const AbortFilter filter = abortfilter.load(); filter != nullptr && filter(text) == 0) {
        abort_state.busy.store(0);
        return;
    }
    if (abortlocation.load() != 0) {
        char line[256];
        if (context.file != nullptr) {
            std::snprintf(line, sizeof line, "FILE %s LINE %d FUNCTION %s\n", context.file, context.line,
                          context.function != nullptr ? context.function : "");
            append(text, sizeof text, line);
        }
        if (context.calledFromFile != nullptr) {
            std::snprintf(line, sizeof line, "CALLED FROM FILE %s LINE %d FUNCTION %s\n",
                          context.calledFromFile, context.calledFromLine,
                          context.calledFromFunction != nullptr ? context.calledFromFunction : "");
            append(text, sizeof text, line);
        }
    }
    if (abortbreak.load() != 0) {
        host::debug_output(text);
        host::debug_output("break\n");
    }
    if (const AbortNotify notify = abortnotify.load())
        notify();
    uint32_t held_section = 0;
    // The hook runs before the box, but the section it names is left only after the box and the
    // memory report, and before the exit steps.
    if (const AbortLockHook lock_hook = abortlockhook.load())
        held_section = lock_hook();
    if (const AbortTimerHook timer_hook = aborttimerhook.load())
        timer_hook();
    host::show_cursor(true);
    const int answer = host::message_box("Abort message:", text, ABORT_BOX_FLAGS);
    if (answer == host::IDOK && abortreportonok.load() != 0) {
        if (const AbortMemReport report = abortmemreport.load()) {
            // Printed through "%s" because the finished message may itself hold percent signs.
            libprintf("%s", text);
            report();
        }
    }
    if (held_section != 0)
        win::leavecritsec(held_section);
    if (const AbortExitHook exit_hook = abort_state.exit_hook.load()) {
        // The flag is cleared first because a hook that throws never comes back here. A hook that
        // returns does not stop the exit: control goes on to the code below.
        abort_state.busy.store(0);
        exit_hook(ABORT_EXIT_CODE);
    }
    // A failure ends the process with a failure code; only the main thread runs the exit list.
    if (win::isthread(nullptr))
        libexitwith(ABORT_EXIT_CODE);
    host::exit_process(ABORT_EXIT_CODE);
}

void debuglog(const int32_t* channel, int32_t level, const char* format, ...) {
    // Tested before formatting, so a suppressed line costs little. A channel word of 3 passes
    // levels up to 3 and drops level 4.
    if (channel != nullptr && *channel < level)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Any value other than 1, 2 or 3 discards the line.
    switch (debugoutput.load()) {
    case 1:
        host::debug_output(text);
        break;
    case 2:
        libprint(text);
        break;
    case 3:
        monoprintf("%s", text);
        break;
    default:
        break;
    }
}

void setprinthook(PrintHook hook) {
    abort_state.print_hook.store(hook);
}

void libprint(const char* text) {
    if (const PrintHook hook = abort_state.print_hook.load()) {
        hook(text);
        return;
    }
    std::fputs(text, stdout);
    // Flushed at once so that the text is not left in the buffer if the process ends abruptly.
    std::fflush(stdout);
}

void libprintf(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    libprint(text);
}

void setabortexithook(AbortExitHook hook) {
    abort_state.exit_hook.store(hook);
}

// Clears the location of the calling thread only; the print hook and the exit hook stay installed.
void resetabort() {
    librarychecks = 1;
    abortlocation = 1;
    abortbreak = 0;
    abortreportonok = 0;
    debugoutput = 2;
    abortfilter = nullptr;
    abortnotify = nullptr;
    abortlockhook = nullptr;
    aborttimerhook = nullptr;
    abortmemreport = nullptr;
    abort_state.busy = 0;
    context = AbortContext{};
}

} // namespace orb::cmn
