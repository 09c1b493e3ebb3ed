// The mono debug console, the third sink of the trace log. Its text is kept for whoever reads it.
#pragma once

#include <string>

namespace orb::cmn {

void monoprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// What the console holds, and clearing it.
std::string monotext();
void clearmono();

} // namespace orb::cmn
