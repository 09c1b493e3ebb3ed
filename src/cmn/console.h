// The mono debug console: 80x25 cells of character and attribute in two pages, written at a cursor with
// a scrolling region below a top row. It is the third sink of the trace log and one of the two text
// devices; when made visible (the /d switch) it redraws its rows on standard error after each change.
#pragma once

#include <cstdint>
#include <string>

namespace orb::cmn {

inline constexpr int32_t MONO_COLUMNS = 80, MONO_ROWS = 25, MONO_BYTES = MONO_COLUMNS * MONO_ROWS * 2;
inline constexpr int32_t MONO_PAGES = 2;

void monoprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void monoprintat(int32_t column, int32_t row, const char* format, ...) __attribute__((format(printf, 3, 4)));
void monowrite(const char* text);
void clearmono();
void setmonotop(int32_t row);
void setmonoattr(int32_t attribute);
void setmonotab(int32_t width);
void setmonopage(int32_t page);
void getmonocursor(int32_t* column, int32_t* row);
// Nothing is written below level 2.
void setmonolevel(int32_t level);
int32_t getmonolevel();
void setmonovisible(int32_t on);

// A cell of the current page: attribute << 8 | character.
uint16_t monocell(int32_t column, int32_t row);
// The rows of the current page as text, trailing blanks cut, one line each.
std::string monotext();

// Tests: level, page, cursor, attribute, tab, top row and both pages back to the start.
void resetmono();

} // namespace orb::cmn
