// Windows: rectangles of pixels the library draws into, either its own blocks or the pages of the
// display. One window at a time is the active target, whose copy all drawing reads. Pixel addresses
// come from a row and a column table per window, taken from one pool of words shared by all windows.
#pragma once

#include <cstdint>

namespace host {
class Surface;
}

namespace orb::win {

inline constexpr uint32_t WINDOW_SIGNATURE = 0x57494E44;    // 'WIND'
inline constexpr uint32_t DESTROYED_SIGNATURE = 0x57494E6B; // 'WINk'
inline constexpr int32_t WINDOW_MAX_WIDTH = 16384;
inline constexpr int32_t WINDOW_MAX_HEIGHT = 8192;
inline constexpr int32_t ROW_POOL_WORDS = 14336;
inline constexpr int32_t ROW_POOL_MINIMUM = 204;
inline constexpr int32_t SHAPE_HEADER_SIZE = 16;

struct WindowDesc {
    uint32_t signature;
    int32_t width;
    int32_t height;
    int32_t minx;
    int32_t miny;
    int32_t maxx; // exclusive
    int32_t maxy; // exclusive
    uint8_t bpp;
    uint8_t type;
    uint8_t video; // 0xFF for a window on a display surface
    uint8_t unused;
    uint8_t* base;
    int32_t pitch;
    int32_t* rowtable;
    int32_t* columntable;
    host::Surface* surface;
};
// Our record sizes: a description, a window block's overhead before its rows, a saved window state.
inline constexpr int32_t WINDOW_DESC_SIZE = 72;
static_assert(sizeof(WindowDesc) == WINDOW_DESC_SIZE);
inline constexpr int32_t WINDOW_BLOCK_OVERHEAD = WINDOW_DESC_SIZE + SHAPE_HEADER_SIZE;
struct WindowState {
    WindowDesc active;
    WindowDesc display;
};
inline constexpr int32_t WINDOW_STATE_SIZE = 2 * WINDOW_DESC_SIZE;
static_assert(sizeof(WindowState) == WINDOW_STATE_SIZE);

// Bytes that hold `width` pixels of `bpp` bits.
int32_t windowpitch(int32_t width, int32_t bpp);

WindowDesc* createwindowadr(int32_t width, int32_t height, int32_t bpp, int32_t memclass, int32_t report);
WindowDesc* createwindow(int32_t width, int32_t height, int32_t bpp, int32_t memclass);
WindowDesc* createwindowquiet(int32_t width, int32_t height, int32_t bpp, int32_t memclass);
void disposewindow(WindowDesc* window);

// where: -1 the display window, -2 the back window, else a memory class for a new description.
WindowDesc* makevideowindow(int32_t width, int32_t height, int32_t pitch, int32_t bpp, int32_t where,
                            uint8_t* address, host::Surface* surface);
void updatevideowindow(WindowDesc* window, int32_t pitch, uint8_t* address);
WindowDesc* videowindowdefadr(int32_t width, int32_t height, int32_t bpp, int32_t where, uint32_t caps);
void disposevideowindow(WindowDesc* window);
int32_t pagelockwindow(WindowDesc* window);
int32_t pageunlockwindow(WindowDesc* window);

int32_t activatewindow(WindowDesc* window);
void deactivatewindow();
int32_t activatedisplaywindow();
int32_t activatebackwindow();
int32_t displaywindow();
WindowDesc* displaywindowdesc();
WindowDesc* backwindowdesc();
// The copy all drawing reads.
WindowDesc& activewindow();
// The 8x8 window drawing falls back to when a lock fails; made once.
WindowDesc* fallbackwindow();
void disposefallbackwindow();

void savewindowstate(WindowState* buffer);
void restorewindowstate(const WindowState* buffer);

int32_t validatewindow(const WindowDesc* window);
int32_t checkwindow(const WindowDesc* window, int32_t value, const char* field, int32_t low, int32_t high,
                    int32_t hex);

uint8_t* pixeladdress(int32_t x, int32_t y);
void setwindowclip(WindowDesc* window, int32_t minx, int32_t miny, int32_t maxx, int32_t maxy);
void resetwindowclip(WindowDesc* window);
void fillrect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
void drawbox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

int32_t checksurfacelock(const char* caller);

// Row table space.
void initrow(int32_t* pool, int32_t words);
void freerowpool();
int32_t* allocrow(int32_t start, int32_t step, int32_t shift, int32_t count);
void removewindow(int32_t* table);
// Header words of the block that holds a table: size, reference count.
int32_t rowtablesize(const int32_t* table);
int32_t rowtablerefs(const int32_t* table);
int32_t* rowpool();
int32_t rowpoolwords();

// Tests: windows, pool and active target back to nothing (the pool is freed).
void resetwindows();

} // namespace orb::win
