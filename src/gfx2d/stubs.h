// 2D services the start-up, shutdown and match teardown call whose full forms are not built yet.
#pragma once

#include <cstdint>

namespace orb::gfx2d {

void free_all_fonts();

} // namespace orb::gfx2d
