// The lower layers own small interfaces for what they must make happen above them (a caption the rules
// start, a sprite drawn on the hardware display, the window procedure the pump reaches); the layers
// above register their implementations here. The program does it first thing at start-up; every other
// program that runs the game's code (tests, probes, tools) does it before anything else.
#pragma once

namespace orb::app {

void connect_layers();

} // namespace orb::app
