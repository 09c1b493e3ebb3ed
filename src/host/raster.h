// The software rasteriser under the 3D device: transformed, lit vertices (x, y, z, rhw, diffuse,
// specular, one texture pair) drawn as triangle lists and fans into 565 or 32-bit pages with a 16-bit
// depth buffer. Pixel centres lie on integer screen co-ordinates and edges follow the top-left rule, so
// triangles that share an edge cover each pixel once. Everything after the vertices is integer
// arithmetic, so a picture's bytes do not depend on the compiler or its floating-point contraction.
#pragma once

#include <cstdint>

#include "host/mesh.h"

namespace host {

inline constexpr uint32_t D3DPT_TRIANGLELIST = 4;
inline constexpr uint32_t D3DFVF_TLVERTEX = 0x1C4;

// Render states beyond the mesh device's.
inline constexpr uint32_t D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4;
inline constexpr uint32_t D3DRENDERSTATE_ZENABLE = 7;
inline constexpr uint32_t D3DRENDERSTATE_ALPHATESTENABLE = 15;
inline constexpr uint32_t D3DRENDERSTATE_SRCBLEND = 19;
inline constexpr uint32_t D3DRENDERSTATE_DESTBLEND = 20;
inline constexpr uint32_t D3DRENDERSTATE_CULLMODE = 22;
inline constexpr uint32_t D3DRENDERSTATE_ZFUNC = 23;
inline constexpr uint32_t D3DRENDERSTATE_DITHERENABLE = 26;
inline constexpr uint32_t D3DRENDERSTATE_ALPHABLENDENABLE = 27;
inline constexpr uint32_t D3DRENDERSTATE_COLORKEYENABLE = 41;

inline constexpr uint32_t D3DSHADE_GOURAUD = 2;
inline constexpr uint32_t D3DCULL_NONE = 1;
inline constexpr uint32_t D3DCULL_CW = 2;
inline constexpr uint32_t D3DCULL_CCW = 3;

inline constexpr uint32_t D3DCMP_NEVER = 1;
inline constexpr uint32_t D3DCMP_LESS = 2;
inline constexpr uint32_t D3DCMP_EQUAL = 3;
inline constexpr uint32_t D3DCMP_LESSEQUAL = 4;
inline constexpr uint32_t D3DCMP_GREATER = 5;
inline constexpr uint32_t D3DCMP_NOTEQUAL = 6;
inline constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
inline constexpr uint32_t D3DCMP_ALWAYS = 8;

inline constexpr uint32_t D3DBLEND_ZERO = 1;
inline constexpr uint32_t D3DBLEND_ONE = 2;
inline constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr uint32_t D3DBLEND_SRCALPHA = 5;
inline constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
inline constexpr uint32_t D3DBLEND_DESTALPHA = 7;
inline constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
inline constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
inline constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;
inline constexpr uint32_t D3DBLEND_SRCALPHASAT = 11;

// Texture-stage states and their values.
inline constexpr uint32_t D3DTSS_COLOROP = 1;
inline constexpr uint32_t D3DTSS_COLORARG1 = 2;
inline constexpr uint32_t D3DTSS_COLORARG2 = 3;
inline constexpr uint32_t D3DTSS_ALPHAOP = 4;
inline constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
inline constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
inline constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
inline constexpr uint32_t D3DTSS_MAGFILTER = 16;
inline constexpr uint32_t D3DTSS_MINFILTER = 17;
inline constexpr uint32_t D3DTOP_DISABLE = 1;
inline constexpr uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr uint32_t D3DTOP_MODULATE = 4;
inline constexpr uint32_t D3DTA_DIFFUSE = 0;
inline constexpr uint32_t D3DTA_CURRENT = 1;
inline constexpr uint32_t D3DTA_TEXTURE = 2;
inline constexpr uint32_t D3DTFG_POINT = 1;
inline constexpr uint32_t D3DTFG_LINEAR = 2;

// Texture capabilities and the raster capability the device enumeration reports.
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x80;
inline constexpr uint32_t D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x8000;

enum class RasterFormat : uint8_t { Rgb565, Argb1555, Argb4444, Argb8888, Xrgb8888 };

uint32_t raster_bytes_per_pixel(RasterFormat format);

// A page in memory; pitch in bytes. Render targets are Rgb565, Argb8888 or Xrgb8888.
struct RasterImage {
    RasterFormat format = RasterFormat::Xrgb8888;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
};

// 0 is nearest, 0xFFFF farthest; pitch in values.
struct RasterDepth {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint16_t* values = nullptr;
};

struct RasterTexture {
    RasterImage image;
    bool has_colour_key = false;
    uint32_t colour_key = 0; // in the texture's own pixel format
    uint64_t identity = 0;   // the surface it came from, for a GPU's copy; 0 for none
    uint32_t revision = 0;
};

// What the render and stage-0 states come to for one draw.
struct RasterState {
    int32_t viewport_x = 0;
    int32_t viewport_y = 0;
    int32_t viewport_width = 0;
    int32_t viewport_height = 0;
    bool z_enable = false;
    bool z_write = true;
    uint32_t z_func = D3DCMP_LESSEQUAL;
    uint32_t cull = D3DCULL_NONE;
    bool blend = false;
    uint32_t source_blend = D3DBLEND_ONE;
    uint32_t destination_blend = D3DBLEND_ZERO;
    bool colour_key = false;
    bool specular = false;
    bool linear = false;
    uint32_t colour_op = D3DTOP_MODULATE;
    uint32_t colour_arg1 = D3DTA_TEXTURE;
    uint32_t colour_arg2 = D3DTA_CURRENT;
    uint32_t alpha_op = D3DTOP_SELECTARG1;
    uint32_t alpha_arg1 = D3DTA_TEXTURE;
    uint32_t alpha_arg2 = D3DTA_CURRENT;
    const RasterTexture* texture = nullptr; // none: the stage passes the diffuse colour through
};

// 0xAARRGGBB to and from a pixel of the format (565 rounds to its nearest level).
uint32_t raster_encode(RasterFormat format, uint32_t argb);
uint32_t raster_decode(RasterFormat format, uint32_t pixel);
uint32_t raster_pixel(const RasterImage& image, int32_t x, int32_t y);
uint32_t raster_read_argb(const RasterImage& image, int32_t x, int32_t y);

// Fills the part of the rectangle inside the image (and depth buffer, when given) with the colour and
// with the depth z in 0..1.
void raster_clear(const RasterImage& target, RasterDepth* depth, int32_t x, int32_t y, int32_t width,
                  int32_t height, bool clear_colour, uint32_t argb, bool clear_depth, float z);

// Draws a triangle list or fan; false for any other primitive. Nothing is written outside the viewport
// clipped to the target; a triangle with a vertex that is not a finite number is skipped.
bool raster_draw(const RasterImage& target, RasterDepth* depth, const RasterState& state, uint32_t primitive,
                 const TLVertex* vertices, uint32_t count);

} // namespace host
