// The hints text built from any file: every character of the file comes through in order (line breaks
// become breaks or blanks, a carriage return before a break goes, zeros and text codes become blanks).
// Each of its lines then becomes an item of a list, as the hints screen shows them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/lists.h"
#include "frontend/control_styles.h"
#include "frontend/controls.h"
#include "frontend/hints_screen.h"
#include "fuzz_support.h"

namespace {

// The text without its breaks and blanks, which the joins may change, and without the bytes that show
// as blanks.
std::string letters(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i)
        if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && static_cast<uint8_t>(text[i]) > 3)
            out.push_back(text[i]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = orb::frontend::build_hints_text(data, size);
    if (text.size() > size || text.find('\0') != std::string::npos)
        std::abort();
    // Every letter comes through, in order, and no text code is left to take operands.
    if (letters(text.data(), text.size()) != letters(reinterpret_cast<const char*>(data), size) ||
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) <= 3; }))
        std::abort();
    orbfuzz::set_up();
    using namespace orb::frontend;
    using namespace orb::base;
    A_LLIST* panel = nullptr;
    create_list(&panel);
    A_CONTROL* list_tmpl = list_template(130, 130, 400, 250, 1);
    A_CONTROL* list = nullptr;
    add_control(panel, 0, CONTROL_LIST, list_tmpl, &list);
    free_control(&list_tmpl);
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        add_string_item(list, text.substr(at, end - at).c_str());
        at = end + 1;
    }
    free_control_list(&panel);
    return 0;
}
