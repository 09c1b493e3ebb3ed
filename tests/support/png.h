// Screenshots for people to look at: the host layer's PNG writer.
#pragma once

#include "host/png.h"

namespace orbtest {
using host::write_png;
} // namespace orbtest
