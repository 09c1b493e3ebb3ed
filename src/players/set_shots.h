// The man on the mark's step at a set shot, and the kicker's aim once the kick gauge has filled.
#pragma once

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// The man on the mark faces the kicker, raises his arms while the ball is held, drops them once it has
// gone and, run by the computer, jumps at the kick; before he has lined up the computer walks him there.
void man_on_mark_control(match::MatchPlayer& player);

// A human kicker's kick meter opens with his team's kick type; a computer kicker keeps the aim point his
// set-up chose.
void start_set_shot_aim(match::MatchPlayer& kicker);

} // namespace orb::players
