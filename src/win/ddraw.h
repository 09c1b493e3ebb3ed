// The library's display objects: the display and its mode list, the primary and back pages with their
// windows, the palette, the surface lock and the recovery of lost surfaces. Objects are made, changed
// and released on the window thread; the lock and the small queries work from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/display.h"
#include "host/window.h"

namespace orb::win {

struct WindowDesc;

struct DisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refresh;
    uint32_t flags;
    uint16_t pages;
    uint8_t depth;
    uint8_t realbits;
};
static_assert(sizeof(DisplayMode) == 20);

// Capability flags word, and the extra bits of a mode's flags.
inline constexpr uint32_t DC_BANKSWITCHED = 0x08;
inline constexpr uint32_t DC_FLIP = 0x10;
inline constexpr uint32_t DC_3D = 0x20;
inline constexpr uint32_t DC_BLT = 0x40;
inline constexpr uint32_t DC_BLTCOLORFILL = 0x80;
inline constexpr uint32_t DC_BLTSTRETCH = 0x100;
inline constexpr uint32_t DC_COLORKEY = 0x200;
inline constexpr uint32_t DC_CANBLTSYSMEM = 0x400;
inline constexpr uint32_t DC_VBI = 0x800;
inline constexpr uint32_t MODE_ALPHA = 1;
inline constexpr uint32_t MODE_ZBUFFER = 2;
inline constexpr uint32_t MODE_MODEX = 4;
inline constexpr uint32_t MODE_FLIPPING = 16;
inline constexpr uint32_t MODE_FAILED = 0x80000000;
inline constexpr int32_t MODE_LIST_MINIMUM = 16;

struct DisplayState {
    host::Display* ddraw = nullptr;
    host::Clipper* clipper = nullptr;
    int32_t modecount = 0;
    int32_t modeindex = 0;
    DisplayMode* modes = nullptr;
    int32_t modecapacity = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    int32_t memclass = 0;
    host::Palette* palette = nullptr;
    uint32_t paletteheader[2] = {0x300, 256};
    host::PaletteEntry entries[256] = {};
    uint16_t dirtyfirst = 256;
    int16_t dirtylast = -1;
    uint8_t sysmemsecond = 0; // "B"
    uint8_t sysmemback = 0;   // "D"
    uint8_t libmemback = 0;
    uint8_t requestedpages = 2;
    std::atomic<host::Surface*> lockedsurface{nullptr};
    uint8_t* lockedaddress = nullptr;
    uint8_t lockedbanked = 0;
    host::Surface* primary = nullptr;
    host::Surface* back = nullptr;
    WindowDesc* displaywindow = nullptr;
    WindowDesc* backwindow = nullptr;
    host::WindowHandle mainwindow = 0;
    int32_t originx = 0;
    int32_t originy = 0;
    uint8_t realbits = 0;
    uint8_t fullscreen = 0;
    uint8_t device3d = 0;
    std::atomic<uint8_t> modex{0};
    uint8_t canflip = 0;
    uint8_t bankswitched = 0;
    uint8_t pages = 0;
    // The thread holding the lock, for the owner query.
    std::atomic<uint64_t> lockowner{0};
    // The surfaces are up and drawing can go on.
    std::atomic<uint8_t> ready{0};
    // Moves on each time the display's surfaces are made anew (a mode change, a switch to a window).
    std::atomic<uint32_t> generation{0};
};

// The library's own display state.
DisplayState& displaystate();

// Window thread: each answers 0 on success or a failure text.
const char* createddraw(DisplayState* state, uint32_t displayflags);
const char* setddrawcooperative(DisplayState* state);
// 1 set, 0 failed (the entry is marked failed), -1 try again later; index -1 is the default mode.
int32_t setddrawmode(DisplayState* state, int32_t index);
// 1, or 0 with the failure text in `result` (null when there is none).
int32_t configwindisplay(DisplayState* state, const char** result);
void removewindisplay(DisplayState* state);
void disposewindisplay(DisplayState* state);
host::Surface* makesurface(DisplayState* state, int32_t width, int32_t height, int32_t depth, int32_t backs,
                           int32_t kind, uint32_t caps, host::Palette* palette);

// Any thread.
int32_t locksurface(DisplayState* state, host::Surface* surface, WindowDesc* window);
void unlocksurface(DisplayState* state);
int32_t relocksurface(DisplayState* state);
int32_t probesurface(DisplayState* state, host::Surface* surface);
void setwinpalette(DisplayState* state);
void getddrawpalette(DisplayState* state, uint32_t* words);
// 1 when the calling thread holds the surface lock.
int32_t issurfacelockedbyme();

int32_t flipdisplay(int32_t wait);
// 1 once the last flip of the display has shown, 0 while it waits for the blank, -1 on error.
int32_t flipstatus();
int32_t waitverticalblank(int32_t which);
// The beam's row, or -1 on error (also during the blank).
int32_t getscanline();
// 1 in the vertical blank, 0 outside it, -1 on error.
int32_t verticalblankstatus();
// Fills a rectangle of a surface (null: all of it) with a colour in its pixel format; 1 done.
int32_t colourfill(host::Surface* surface, const host::Rect* rect, uint32_t colour);
// Blit options: the low two bits turn the picture (1 by 90, 2 by 180, 3 by 270 degrees).
inline constexpr uint32_t BLIT_ROTATE_MASK = 3;
inline constexpr uint32_t BLIT_MIRROR_LEFTRIGHT = 4;
inline constexpr uint32_t BLIT_MIRROR_UPDOWN = 8;
inline constexpr uint32_t BLIT_SOURCE_KEY = 16;
// Copies a rectangle between surfaces (null rectangles: the whole surface); 1 done.
int32_t blitsurface(host::Surface* dest, const host::Rect* destrect, host::Surface* source,
                    const host::Rect* sourcerect, uint32_t options);
// 1 when the surface's last blit is done, 0 while it runs, -1 on error.
int32_t blitstatus(host::Surface* surface);
// Keep a surface's memory in place (and let it go); 1 done.
int32_t pagelocksurface(host::Surface* surface);
int32_t pageunlocksurface(host::Surface* surface);
// The driver "create specific HAL" asks for; null or all zero: none.
void setddrawdriver(const host::Guid* guid);
// Calls back for each display driver with its identifier (null for the primary), description and name.
int32_t enumddrawdrivers(host::DriverCallback callback, void* context);
// Video memory the display's hardware record states (0 before creation).
uint32_t ddrawvideomemory();

// The surface attached to one (a new reference), by kind: back buffer, alpha or z-buffer; null when none.
enum class Attached { Back, Alpha, ZBuffer };
host::Surface* attachedsurface(host::Surface* surface, Attached kind);
int32_t surfacewidth(const host::Surface* surface);
int32_t surfaceheight(const host::Surface* surface);
int32_t surfacepitch(const host::Surface* surface);
// The first byte of its pixels (no lock is taken).
const uint8_t* surfaceaddress(const host::Surface* surface);
int32_t surfacelost(const host::Surface* surface);
// The main window's client size; 0 when there is none.
int32_t mainclientsize(int32_t* width, int32_t* height);
void showmainwindow(int32_t show);
void foregroundmainwindow();
host::Display* ddrawinterface();
// Adds the window origin when the surface is the primary (a windowed display draws at its client area).
void addwindoworigin(const host::Surface* surface, host::Point* point);
void addwindoworigin(const host::Surface* surface, host::Rect* rect);
host::WindowHandle getmainwindow();
int32_t ddrawobjectcount();
uint32_t ddrawcaps();
int32_t locklongest();
int32_t lockfailed();
extern std::atomic<int32_t> modexallowed;
using DisplayChangedHook = void (*)();
void setdisplaychangedhook(DisplayChangedHook hook);
int32_t countbits(uint32_t word);
// Bits per pixel a surface really uses (15 for 5-5-5).
int32_t surfacerealbits(const host::Surface* surface);
// The display lock (a library critical section), made on first use.
uint32_t displaylock();

// The abort hook's view of the lock: the section to leave, or 0.
uint32_t displaylockforabort();

// Tests: everything released and back to the start.
void resetddraw();

} // namespace orb::win
