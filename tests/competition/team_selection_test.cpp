// The Human/CPU list: what it shows on entry, toggles within the competition's size, confirmation,
// leaving without confirming, and the draw that fills the competition.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "competition/team_selection.h"
#include "competition_fixture.h"

namespace {

using namespace orb::competition;
using namespace orb::teams;

class TeamList : public testing::Test {
protected:
    // The competition state is global, so the fixture, built anew for each test, resets it;
    // otherwise clubs chosen in one test would show up in the next.
    TeamList() { orbtest::reset_competition_world(); }
    CompetitionState& state = competition_state;
};

TEST_F(TeamList, EntryShowsHumanOnlyForClubsMarkedHuman) {
    // Only a word of exactly 1 shows as Human: 2, 0 and 0x40000000 all show as CPU. When no club
    // holds a 1, as in the first case, the list offers club 0 as Human.
    const struct {
        const char* name;
        uint32_t words[3];
        const char* shown[3];
    } cases[] = {
        {"nobody human: club 0", {0, 0, 0}, {"Human", "CPU", "CPU"}},
        {"drawn earlier stays CPU", {2, 1, 0}, {"CPU", "Human", "CPU"}},
        {"a word left at 0x40000000", {0x40000000, 0, 1}, {"CPU", "CPU", "Human"}},
    };
    for (const auto& c : cases) {
        // Clears all the clubs, since a case sets just the first three and a leftover human
        // further on would stop club 0 from being offered.
        std::fill(std::begin(state.team_control), std::end(state.team_control), TEAM_OUT);
        std::copy(std::begin(c.words), std::end(c.words), state.team_control);
        enter_team_list();
        for (int k = 0; k < 3; ++k)
            EXPECT_STREQ(team_list_word(k), c.shown[k]) << c.name << " " << k;
        // In the first case club 0 shows Human while its word stays 0: the default lives in the
        // list alone.
        EXPECT_EQ(state.team_control[0], c.words[0]) << "entry writes no word: " << c.name;
    }
}

TEST_F(TeamList, TogglesConfirmAndBack) {
    game_type = GAME_PREMIERSHIP;
    state.team_control[5] = TEAM_COMPUTER;
    enter_team_list();
    // With no human club on entry, club 0 starts as Human, so these three toggles leave 3 and 9
    // chosen.
    EXPECT_EQ(toggle_team_list(3), 0);
    EXPECT_EQ(toggle_team_list(0), 0); // club 0 back to CPU
    EXPECT_EQ(toggle_team_list(9), 0);
    EXPECT_EQ(state.team_control[3], TEAM_OUT) << "nothing written before confirming";
    // Back: the words found on entry.
    state.team_control[5] = 0x40000000;
    leave_team_list();
    EXPECT_EQ(state.team_control[5], TEAM_COMPUTER);
    EXPECT_EQ(state.team_control[3], TEAM_OUT);

    // Leaving restored the control words but kept the list's toggles, so confirming now still
    // writes clubs 3 and 9.
    confirm_competition_teams();
    EXPECT_EQ(state.team_control[3], TEAM_HUMAN);
    EXPECT_EQ(state.team_control[9], TEAM_HUMAN);
    EXPECT_EQ(state.team_control[0], TEAM_OUT);
    EXPECT_EQ(state.team_control[5], TEAM_OUT) << "the old draw is cleared";
    EXPECT_EQ(state.chosen_count, 2u);
    EXPECT_EQ(state.slot_team[0], 3);
    EXPECT_EQ(state.slot_team[1], 9);
    draw_competition_teams();
    EXPECT_EQ(state.chosen_count, 16u);
    std::set<int> clubs(std::begin(state.slot_team), std::end(state.slot_team));
    EXPECT_EQ(clubs.size(), 16u) << "each club once";
    EXPECT_EQ(std::count(std::begin(state.team_control), std::end(state.team_control), TEAM_COMPUTER), 14);
}

TEST_F(TeamList, AFinalEightTakesNoMoreThanEightHumans) {
    game_type = GAME_FINAL_EIGHT;
    enter_team_list(); // club 0 human
    // Club 0 already counts, so seven more reach the limit of eight and the next is refused.
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(toggle_team_list(k), 0) << k;
    EXPECT_EQ(toggle_team_list(8), NO_MORE_TEAMS);
    EXPECT_STREQ(team_list_word(8), "CPU");
    EXPECT_EQ(toggle_team_list(2), 0); // one out makes room
    EXPECT_EQ(toggle_team_list(8), 0);
    confirm_competition_teams();
    EXPECT_EQ(state.chosen_count, 8u);
    draw_competition_teams();
    EXPECT_EQ(state.chosen_count, 8u) << "the draw adds nobody";
    // All sixteen human in a season: the draw adds nobody either.
    game_type = GAME_PREMIERSHIP;
    // The eight humans confirmed above (0, 1 and 3 to 8) are found again on entry. Toggling all
    // sixteen would switch those off, hence the check in the loop.
    enter_team_list();
    for (int k = 0; k < 16; ++k)
        if (!team_list.human[k]) {
            EXPECT_EQ(toggle_team_list(k), 0) << k;
        }
    confirm_competition_teams();
    draw_competition_teams();
    EXPECT_EQ(state.chosen_count, 16u);
    EXPECT_EQ(std::count(std::begin(state.team_control), std::end(state.team_control), TEAM_HUMAN), 16);
}

} // namespace
