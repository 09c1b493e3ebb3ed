// The hints text built from any file: every character of the file comes through in order (line breaks
// become breaks or blanks, a carriage return before a break goes), and no zero byte ends it early.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/hints_screen.h"

namespace {

// The text without its breaks and blanks, which the joins may change.
std::string letters(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i)
        if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\0')
            out.push_back(text[i]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = orb::frontend::build_hints_text(data, size);
    if (text.size() > size || text.find('\0') != std::string::npos)
        std::abort();
    if (letters(text.data(), text.size()) != letters(reinterpret_cast<const char*>(data), size))
        std::abort();
    return 0;
}
