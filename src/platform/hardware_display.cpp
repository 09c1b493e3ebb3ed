/*
 * Holds the single shared display table, whose entries start null.
 */
#include "platform/hardware_display.h"

namespace orb::platform {

HardwareDisplay hardware_display;

} // namespace orb::platform
