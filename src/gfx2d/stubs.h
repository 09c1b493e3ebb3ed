// 2D services the start-up, shutdown and match teardown call whose full forms are not built yet; every
// one is built now, and the file stays for the next.
#pragma once

namespace orb::gfx2d {} // namespace orb::gfx2d
