/*
 * Lets the user mark clubs as human and turns the marks into a competition's entry list.
 * enter_team_list copies the controls into team_list, toggles change only that copy, and
 * confirm_competition_teams writes it to competition_state, after which draw_competition_teams
 * fills the remaining slots with computer clubs. leave_team_list puts saved_control back, which
 * holds the controls from entry or those last stored by the confirmation.
 */
#include "competition/team_selection.h"

#include <algorithm>
#include <iterator>

#include "match/maths.h"

namespace orb::competition {

using teams::COMPETITION_CLUBS;
using teams::competition_state;
using teams::CompetitionState;
using teams::GAME_FINAL_EIGHT;
using teams::GAME_PRE_SEASON;
using teams::GAME_PREMIERSHIP;
using teams::game_type;
using teams::LADDER_SLOTS;
using teams::TEAM_COMPUTER;
using teams::TEAM_HUMAN;
using teams::TEAM_OUT;

TeamListState team_list;

namespace {

int32_t human_count() {
    return static_cast<int32_t>(std::count(std::begin(team_list.human), std::end(team_list.human), true));
}

void clear_ladder_counts() {
    CompetitionState& state = competition_state;
    std::fill(std::begin(state.team_control), std::end(state.team_control), TEAM_OUT);
    std::fill(std::begin(state.slot_team), std::end(state.slot_team), int8_t{0});
    std::fill(std::begin(state.wins), std::end(state.wins), int8_t{0});
    std::fill(std::begin(state.draws), std::end(state.draws), int8_t{0});
    std::fill(std::begin(state.losses), std::end(state.losses), int8_t{0});
    state.chosen_count = 0;
}

} // namespace

void enter_team_list() {
    TeamListState& list = team_list;
    std::copy(std::begin(competition_state.team_control), std::end(competition_state.team_control),
              list.saved_control);
    // Only a club marked human is human here: clubs drawn earlier (2) stay computer clubs.
    for (int k = 0; k < COMPETITION_CLUBS; ++k)
        list.human[k] = competition_state.team_control[k] == TEAM_HUMAN;
    // Club 0 becomes human when no other is, so the list does not open without one.
    if (human_count() == 0)
        list.human[0] = true;
}

const char* team_list_word(int club) {
    return club >= 0 && club < COMPETITION_CLUBS && team_list.human[club] ? "Human" : "CPU";
}

int32_t toggle_team_list(int club) {
    if (club < 0 || club >= COMPETITION_CLUBS)
        return 0;
    bool& human = team_list.human[club];
    // The limit matters only when a club is switched to human; switching back to computer is not
    // held up by it.
    if (!human && human_count() >= competition_team_count())
        return NO_MORE_TEAMS;
    human = !human;
    return 0;
}

void confirm_competition_teams() {
    clear_ladder_counts();
    if (game_type != GAME_PREMIERSHIP && game_type != GAME_PRE_SEASON && game_type != GAME_FINAL_EIGHT)
        return;
    CompetitionState& state = competition_state;
    const int size = competition_team_count();
    // The slots are numbered in order first, then the human clubs overwrite them from slot 0. With
    // 8 places and clubs 3 and 9 human, the slots read 3, 9, 2, 3 and so on, and a chosen_count of
    // 2 tells the draw where to go on.
    for (int i = 0; i < size && i < LADDER_SLOTS; ++i)
        state.slot_team[i] = static_cast<int8_t>(i);
    for (int k = 0; k < COMPETITION_CLUBS; ++k) {
        if (!team_list.human[k])
            continue;
        state.team_control[k] = TEAM_HUMAN;
        // The limit at the toggle keeps the human clubs within the ladder.
        if (state.chosen_count < static_cast<uint32_t>(std::min(size, LADDER_SLOTS)))
            state.slot_team[state.chosen_count++] = static_cast<int8_t>(k);
    }
    std::copy(std::begin(state.team_control), std::end(state.team_control), team_list.saved_control);
}

void leave_team_list() {
    std::copy(std::begin(team_list.saved_control), std::end(team_list.saved_control),
              competition_state.team_control);
}

void draw_competition_teams() {
    CompetitionState& state = competition_state;
    const uint32_t size = static_cast<uint32_t>(std::min(competition_team_count(), LADDER_SLOTS));
    // The search for a TEAM_OUT club keeps the loop from running forever once every club is taken.
    while (state.chosen_count < size &&
           std::find(std::begin(state.team_control), std::end(state.team_control), TEAM_OUT) !=
               std::end(state.team_control)) {
        // Five random bits give 0 to 31, and values above 15 are drawn again, not wrapped: 20 is
        // rejected, 7 is kept.
        uint32_t r = match::lfsr_random() & 31;
        while (r > 15)
            r = match::lfsr_random() & 31;
        if (state.team_control[r] != TEAM_OUT)
            continue;
        state.team_control[r] = TEAM_COMPUTER;
        state.slot_team[state.chosen_count++] = static_cast<int8_t>(r);
    }
}

} // namespace orb::competition
