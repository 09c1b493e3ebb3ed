// Writes big-file archives (".viv") in either form: a header with a directory of named entries, then
// the entries' data. Numbers are big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct VivEntry {
    std::string name;
    std::vector<uint8_t> data;
};

// The short form keeps offsets and sizes in 3 bytes (archives below 16 MB); the long form in 4.
std::vector<uint8_t> write_viv(const std::vector<VivEntry>& entries, bool long_form);

} // namespace assetgen
