#include "app/layers.h"

#include "presentation/match_events.h"

namespace orb::app {

void connect_layers() {
    presentation::install_match_events();
}

} // namespace orb::app
