// A GPU behind the hardware 3D device: it draws what the rasteriser would, from the same states and
// vertices, into an off-screen target of the render size, whose pixels are read back into the render
// target's memory at the end of each scene (so flips, screenshots and locks see them).
#pragma once

#include <cstdint>

#include "host/raster.h"

namespace host {

class Renderer3D {
public:
    virtual ~Renderer3D() = default;
    // Sizes the off-screen target; false when the GPU cannot make one.
    virtual bool resize(int32_t width, int32_t height) = 0;
    virtual void clear(int32_t x, int32_t y, int32_t width, int32_t height, bool colour, uint32_t argb,
                       bool depth, float z) = 0;
    // A list or fan, with the state's texture uploaded when its identity or revision is new.
    virtual void draw(const RasterState& state, uint32_t primitive, const TLVertex* vertices,
                      uint32_t count) = 0;
    // The target's pixels into the image (of the target's size), in the image's format.
    virtual void read(const RasterImage& out) = 0;
};

} // namespace host
