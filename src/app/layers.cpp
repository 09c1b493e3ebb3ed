#include "app/layers.h"

namespace orb::app {

void connect_layers() {}

} // namespace orb::app
