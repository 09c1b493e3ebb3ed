#include "players/figure_events.h"

namespace orb::players {

FigureEvents figure_events;

} // namespace orb::players
