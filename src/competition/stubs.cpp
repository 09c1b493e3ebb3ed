#include "competition/stubs.h"

namespace orb::competition {

void use_builtin_teams() {}

} // namespace orb::competition
