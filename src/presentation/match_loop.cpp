#include "presentation/match_loop.h"

#include <cstring>

#include "host/display.h"
#include "platform/display.h"

namespace orb::presentation {

void clear_back_surface(host::Surface* surface) {
    int32_t pitch = 0;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    uint8_t* pixels = platform::lock_any_surface(surface, &pitch, &desc);
    for (uint32_t row = 0; row < desc.height; ++row)
        std::memset(pixels + static_cast<size_t>(row) * static_cast<size_t>(pitch), 0,
                    static_cast<size_t>(pitch));
    platform::unlock_any_surface(surface, pixels);
}

} // namespace orb::presentation
