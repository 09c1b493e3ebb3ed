#include "cmn/console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace orb::cmn {
namespace {

struct ConsoleState {
    std::mutex mutex;
    std::string text;
};
ConsoleState console;

} // namespace

void monoprintf(const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    std::lock_guard lock(console.mutex);
    console.text += buffer;
}

std::string monotext() {
    std::lock_guard lock(console.mutex);
    return console.text;
}

void clearmono() {
    std::lock_guard lock(console.mutex);
    console.text.clear();
}

} // namespace orb::cmn
