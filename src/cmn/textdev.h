// The library's debugging screens: two interchangeable text devices (the graphics screen in 8x8 cells
// and the mono console), the clip of the screen, boxed text, the yes/no prompt and the status line, and
// the capture of the screen to a TGA file.
#pragma once

#include <cstdint>
#include <string>

namespace orb::cmn {

struct TextDevice {
    void (*begin)();
    void (*end)();
    // 0 columns, 1 rows, 2 width and 3 height in pixels, 4 whether it is the graphics screen.
    int32_t (*metrics)(int32_t query);
    void (*printat)(int32_t column, int32_t row, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void (*printother)(int32_t column, int32_t row, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void (*showshape)(const uint8_t* shape, int32_t x, int32_t y);
    // Waits for a key; letters come upper-case.
    uint32_t (*readkey)();
    void (*clear)();
    void (*fillcells)(int32_t column, int32_t row, int32_t width, int32_t height, int32_t colour);
    void (*colours)(int32_t foreground, int32_t background);
};
const TextDevice& graphicsdevice();
const TextDevice& monodevice();
inline constexpr int32_t DEVICE_COLOURS = 19;
// A device colour index as ARGB on the screen and as an attribute on the console.
uint32_t devicecolour(int32_t index);
uint8_t monoattribute(int32_t index);

// The library's default text font as the current font.
void selectdefaultfont();

// The screen's clip, clamped to it.
void setclip(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void resetclip();
void getclip(int32_t* out);
void fillclip(uint32_t colour);
// x, y, width and height of up to `max` (at most 256) characters drawn at the text position.
void textextent(const char* text, int32_t max, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
void printboxed(const char* text);
void printboxedat(const char* text, int32_t x, int32_t y);

// The screen under a rectangle kept in a new window, and put back (the window is freed); null when no
// window could be made.
void* keepscreenarea(int32_t x, int32_t y, int32_t width, int32_t height);
void putbackscreenarea(void* kept, int32_t x, int32_t y);

// 1 for yes: the left button or "y". The screen under the box is put back.
int32_t prompt(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t buttons);
void statusline(const char* text, int32_t ticks);
// The screen's clip as a TGA file; the file layer's result.
int32_t savescreen(const char* name);
// Where the hot keys' files go: the user's directory.
std::string userfile(const char* name);
void capturescreen();
void exitprompt();
void pauseprompt();

// Tests: the clip back to the whole screen.
void resettextdev();

} // namespace orb::cmn
