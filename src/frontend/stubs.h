// Front-end services of later screens, until they are built: each does the least its callers rely on.
#pragma once

#include <cstdint>

namespace orb::frontend {

// What the competition's round runners call, until the screens are built: each traces its call.
// The next flow becomes the initial flow.
void go_to_initial_flow();

} // namespace orb::frontend
