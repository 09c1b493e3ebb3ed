#include "competition/stubs.h"

namespace orb::competition {

uint8_t game_type = 0;

void use_builtin_teams() {}

} // namespace orb::competition
