// Key/value text files: every value kind is searched and read from the start to the end of the text,
// and the text is read line by line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "platform/keyvalue.h"

using namespace orb::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::write_file("fz/values.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    TextBuffer buffer;
    orbfuzz::refused_or_done([&] {
        open_text_buffer(&buffer, "fz\\values.txt");
        double d = 0;
        float f = 0;
        int32_t i = 0;
        char word[TEXT_TOKEN_SIZE];
        find_text_value(&buffer, "speed", TEXT_DOUBLE, &d, " =\t", ";\n");
        find_text_value(&buffer, "x", TEXT_FLOAT, &f, " =", "\n");
        buffer.cursor = 0;
        find_text_value(&buffer, "name", TEXT_WORD, word, " =\"", "\"\n");
        // Read values one after another until the text runs out.
        buffer.cursor = 0;
        for (int n = 0; n < 64 && buffer.cursor < buffer.size; ++n) {
            const uint32_t before = buffer.cursor;
            const int32_t kind = n % 4;
            void* out = kind == TEXT_DOUBLE  ? static_cast<void*>(&d)
                        : kind == TEXT_FLOAT ? static_cast<void*>(&f)
                        : kind == TEXT_INT   ? static_cast<void*>(&i)
                                             : static_cast<void*>(word);
            if (read_text_value(&buffer, kind, out, " ,=", ";") == TEXT_NOT_READ && buffer.cursor == before)
                break;
        }
        std::vector<char> line(34);
        uint32_t cursor = 0;
        while (read_text_line(line.data(), 32, buffer.data, buffer.size, &cursor) != nullptr) {
        }
        close_text_buffer(&buffer);
    });
    return 0;
}
