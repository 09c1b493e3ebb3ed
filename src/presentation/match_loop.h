// The match loop's screen services that the front end shares.
#pragma once

namespace host {
class Surface;
}

namespace orb::presentation {

// Zero-fills every row of the surface; a failed lock is fatal 222, a failed unlock fatal 221.
void clear_back_surface(host::Surface* surface);

} // namespace orb::presentation
