#include "base/language.h"

#include <cstring>

#include "base/data_set.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/fonts.h"
#include "platform/binary_io.h"
#include "platform/files.h"

namespace orb::base {
using gfx2d::TEXT_CODE_OVERRUN;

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

LanguageState language_state;

void load_language_file() {
    free_language_table();
    // Text codes carry operand bytes that may be zero, so a text walker cannot tell a code cut short by
    // the end of a string from one with a zero operand, and walks on past a terminator taken as an
    // operand. Zero bytes after the file keep those reads inside the block, even where the file does not
    // end in a terminator.
    const char* name = platform::resolve_data_path(data_set::LANGUAGE_FILE);
    const uint32_t size = platform::get_filelength(name);
    if (size == 0)
        base::fatal_error(201); // the heap's answer to an empty block, as for any loaded file
    auto* table = static_cast<uint8_t*>(base::allocate_memory(size + TEXT_CODE_OVERRUN, name));
    const uint32_t read = platform::load_file_to_buffer(name, table, size);
    std::memset(table + read, 0, size + TEXT_CODE_OVERRUN - read);
    language_state.tables[0] = table;
    language_state.sizes[0] = read;
}

void set_language(int32_t language) {
    if (language >= 0 && language < LANGUAGE_SLOTS)
        language_state.active = language;
}

const char* get_language_string(uint32_t id) {
    const uint8_t* table = language_state.tables[static_cast<size_t>(language_state.active)];
    const uint32_t size = language_state.sizes[static_cast<size_t>(language_state.active)];
    if (table == nullptr)
        return "";
    platform::ByteReader reader(table, size);
    const uint32_t count = reader.u16() / 2;
    const uint32_t index = id & 0xFFFF;
    if (!reader.ok() || index >= count || !reader.seek(index * 2))
        return "";
    const uint32_t offset = reader.u16();
    if (!reader.ok() || offset >= size || std::memchr(table + offset, 0, size - offset) == nullptr)
        return "";
    return reinterpret_cast<const char*>(table + offset);
}

void free_language_table() {
    if (language_state.tables[0] != nullptr)
        base::free_memory(language_state.tables[0]);
    language_state.tables[0] = nullptr;
    language_state.sizes[0] = 0;
}

void reset_language_state() {
    for (uint8_t* table : language_state.tables)
        if (table != nullptr)
            base::free_memory(table);
    language_state = LanguageState{};
}

} // namespace orb::base
