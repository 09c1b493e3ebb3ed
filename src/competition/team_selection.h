// The Human/CPU list of a season, a pre-season cup or a final eight: which clubs people play. The list
// keeps its own choices; the controller words change only on confirmation, and leaving otherwise puts
// back the words found on entry. The competition is then filled with clubs drawn at random.
#pragma once

#include <cstdint>

#include "competition/competition.h"

namespace orb::competition {

// Refusal of one human team too many.
inline constexpr int32_t NO_MORE_TEAMS = 44;

struct TeamListState {
    bool human[teams::COMPETITION_CLUBS] = {};
    uint32_t saved_control[teams::COMPETITION_CLUBS] = {};
};
extern TeamListState team_list;

// Entry: the list shows "Human" for each club whose word is 1 (club 0 when there is none).
void enter_team_list();
// "Human" or "CPU" for a club of the list.
const char* team_list_word(int club);
// Flips a club: 0, or NO_MORE_TEAMS when it would make more human clubs than the competition takes.
int32_t toggle_team_list(int club);
// Confirm: the controller words, the ladder's first slots and the human count from the list.
void confirm_competition_teams();
// Leaving without confirming: the words as they were on entry.
void leave_team_list();
// Fills the competition with clubs drawn at random (each once) up to its size.
void draw_competition_teams();

} // namespace orb::competition
