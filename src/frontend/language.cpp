#include "frontend/language.h"

namespace orb::frontend {

std::vector<uint8_t> encode_language_file(const std::vector<std::string>& strings) {
    if (strings.empty())
        return {};
    std::vector<uint8_t> file(strings.size() * 2);
    for (size_t id = 0; id < strings.size(); ++id) {
        const size_t offset = file.size();
        if (offset > 0xFFFF)
            return {};
        file[id * 2] = static_cast<uint8_t>(offset & 0xFF);
        file[id * 2 + 1] = static_cast<uint8_t>(offset >> 8);
        file.insert(file.end(), strings[id].begin(), strings[id].end());
        file.push_back(0);
    }
    return file;
}

} // namespace orb::frontend
