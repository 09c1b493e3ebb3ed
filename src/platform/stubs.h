// Platform services the start-up and shutdown call whose full forms are not built yet. Each does the
// least its callers rely on; a module that builds one for real moves its declaration out of here.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace orb::platform {} // namespace orb::platform
