// Routines for 8-bit zero-terminated text: the parts of a Windows-style path, blank-separated words and
// white space. Pointers returned point into the argument text.
#pragma once

#include <cstdint>
#include <memory>

namespace orb::platform {

// A new copy; null for a null text.
std::unique_ptr<char[]> duplicate_string(const char* text);
// TAB, LF, VT, FF, CR and blank.
bool is_white_space(char c);
// Anything but the end of the text and white space.
bool is_word_char(char c);
// True when the text starts with the prefix (an empty prefix always matches).
bool begins_with(const char* text, const char* prefix);
// Drops leading and trailing white space and turns every run inside into one separator, in place.
char* collapse_whitespace(char* text, char separator);
// Just past the last backslash, or the path itself.
const char* file_name_part(const char* path);
// Just past the last dot, or the name itself.
const char* file_extension(const char* name);

// Words are separated by single blanks.
int32_t count_words(const char* text);
// The start of word n (from 0); the end of the text when it has fewer words.
const char* skip_words(const char* text, int32_t n);
const char* last_word(const char* text);
// Just past the last blank in [start, end - 1); start when there is none.
const char* last_blank_before(const char* start, const char* end);
// The index of the first word that begins with the prefix, or -1.
int32_t find_word(const char* text, const char* prefix);

} // namespace orb::platform
