// The language file "front_en\lang\english.dat": a table of u16 little-endian offsets, one per string,
// counted from the start of the file, then the zero-terminated strings. The string count is not stored:
// it is the first offset / 2, since string 0 begins where the table ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orb::base {

// The file image of `strings` in id order. Empty when there are no strings or when a string would
// start at or beyond 65,536, where its u16 offset cannot reach it.
std::vector<uint8_t> encode_language_file(const std::vector<std::string>& strings);

// The game holds language tables in slots; slot 0 holds the file loaded at start, and one slot is the
// active one that strings are taken from.
inline constexpr int32_t LANGUAGE_SLOTS = 4;
struct LanguageState {
    std::array<uint8_t*, LANGUAGE_SLOTS> tables{}; // tracked blocks, null when empty
    std::array<uint32_t, LANGUAGE_SLOTS> sizes{};
    int32_t active = 0;
};
extern LanguageState language_state;

// Loads the file whole into slot 0, freeing the table it held; a missing file is fatal.
void load_language_file();
// Makes slot n the active table; a slot number out of range is ignored.
void set_language(int32_t language);
// String `id` (its low 16 bits) of the active table. An id beyond the table, an offset outside the file
// or a string not ended inside it gives "".
const char* get_language_string(uint32_t id);
// Frees the table of slot 0 (the front end is ending).
void free_language_table();
// Tests: frees every table and makes slot 0 active.
void reset_language_state();

} // namespace orb::base
