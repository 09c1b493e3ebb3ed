// Small string helpers and the breaking of a long text into lines of similar width for pop-ups, hints
// and information panels. Texts may hold the font's inline codes; their argument bytes are never taken
// for spaces, line breaks or the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orb::gfx2d {
struct Icon;
}

namespace orb::frontend {

using gfx2d::Icon;

// The size of the caller's array of line pointers.
inline constexpr int32_t FORMAT_MAX_LINES = 500;

char* copy_string(char* destination, const char* source);
size_t string_length(const char* text);
char* append_string(char* destination, const char* source);
// The bytes of a text up to its end, the argument bytes of codes 1 to 3 (which may be 0) included.
size_t coded_text_length(const char* text);

// Icons placed by their text, measured in the font of the icon's current state; x is in screen pixels
// and the hit box follows.
void centre_icon_text(Icon* icon, int32_t x);
void right_align_icon_text(Icon* icon, int32_t x);
void centre_icon_text_on_screen(Icon* icon);
// Centres the first occurrence of `substring` in the icon's text on x; without one the icon stays.
void align_icon_text_on_substring(Icon* icon, int32_t x, const char* substring);

// `text` as it fits `max_width` pixels in the font: whole when it fits, else cut short with "..." (the
// dots alone when not even a letter fits with them).
std::string fit_text(const char* text, int32_t max_width, int32_t font);

// Breaks `text` into lines no wider than `max_width` in the font, aiming at lines of similar width
// rather than filling each line greedily; a line break in the text always starts a line. Each line is
// a tracked block sized to what it holds; when the text would need more than the 500 lines of `lines`,
// the last line takes the rest. Returns the font's line advance times the line count; an empty text
// gives no lines and 0.
int32_t format_text_block(char** lines, int32_t* count, const char* text, int32_t max_width, int32_t font);
// The same, measuring each character with `widths` (256 entries; codes below 32 count 0); the height is
// that of the current font's lines.
int32_t format_text_block_widths(const uint8_t* widths, char** lines, int32_t* count, const char* text,
                                 int32_t max_width);
// Frees every line of the newest formatted array not yet freed and clears its pointers; formatting an
// array again frees what it held first.
void free_formatted_lines();

// Tests: forgets the last formatted array without freeing it.
void reset_text_format_state();

} // namespace orb::frontend
