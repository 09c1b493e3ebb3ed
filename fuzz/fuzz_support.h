// What every fuzz target shares: the headless host on a virtual clock, fatal errors as exceptions (a
// clear refusal of a bad file is the designed answer, not a finding), and a scratch install directory
// that the target writes its input into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/fatal.h"

namespace orbfuzz {

// Sets the process up once; later calls do nothing. Returns the scratch directory.
const std::string& set_up();

// Writes `bytes` to `relative` under the scratch directory, or to an absolute path (directories created),
// and returns its path.
std::string write_file(const std::string& relative, std::string_view bytes);

// Splits an input into two parts at a length taken from its first two bytes.
std::pair<std::string_view, std::string_view> split(const uint8_t* data, size_t size);

// The game's sound system on the headless sound device, with the window it is tied to; and its end.
void start_sound();
void stop_sound();

// Runs `body`, taking a fatal error as the answer to a bad input.
template <typename Body> void refused_or_done(Body body) {
    try {
        body();
    } catch (const orb::base::FatalError&) {
    }
}

} // namespace orbfuzz
