// A point or direction of three floats, as the 3D layers hand vertices around.
#pragma once

namespace orb::gfx2d {

struct VECTOR_3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

} // namespace orb::gfx2d
