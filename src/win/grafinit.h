// Graphics start-up: a requested display mode turned into a running display through requests to the
// window thread, with a fixed order of fallbacks when the mode cannot be had.
#pragma once

#include <cstdint>

namespace orb::win {

struct DisplayState;

inline constexpr uint32_t DF_FULLSCREEN = 0x01;
inline constexpr uint32_t DF_SYSMEMBACK = 0x02;
inline constexpr uint32_t DF_SYSMEMSECOND = 0x04;
inline constexpr uint32_t DF_LIBMEMBACK = 0x08;
inline constexpr uint32_t DF_3DDEVICE = 0x10;
inline constexpr uint32_t DF_ONEPAGE = 0x40;
inline constexpr uint32_t DF_EMULATION = 0x80;

inline constexpr uint32_t WM_LIBINITGRAPHICS = 1124;
inline constexpr uint32_t WM_LIBSETDISPLAYMODE = 1125;

inline constexpr int32_t GRAPHICS_UP = 7;

struct DisplayRequest {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    uint32_t flags = 0x45;
    int32_t pages = 2;
    int32_t modeindex = 0;
    int32_t viewx0 = 0;
    int32_t viewy0 = 0;
    int32_t viewwidth = 320;
    int32_t viewheight = 200;
    int32_t pagecount = 0;
    int32_t bankswitched = 0;
};
DisplayRequest& displayrequest();
int32_t graphicsstate();

int32_t initgraphics();
void requestdisplaymode(int32_t width, int32_t height, int32_t depth);
int32_t selectddrawmode(DisplayState* state);
int32_t initddrawgraphics(int32_t fullscreenchanged);
const char* sendddrawrequest(uint32_t message, intptr_t argument);
int32_t setdisplaymodeindex(int32_t index);
void resetdisplaymode();
void restoregraphics();
int32_t getdisplaymodecount();
// out: width, height, real bits, shape type, flags. 0 when there is no such mode.
int32_t getdisplaymodeinfo(int32_t index, int32_t* out);
uint32_t getvideomemory(int32_t* bankswitched, int32_t* depthmask);
// The last request's failure text, or null.
const char* graphicsresult();

// Tests: the request, state and first-start marks back to the start.
void resetgraphics();

} // namespace orb::win
