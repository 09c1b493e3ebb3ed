// The friendly road's rules: clubs cycle, the rating panels step towards their targets, the overall value.
#include <gtest/gtest.h>

#include "competition/lineup.h"
#include "frontend/friendly.h"
#include "teams/team_database.h"

namespace {

using namespace orb::frontend;

TEST(Friendly, ClubsCycleThroughAllSixteen) {
    EXPECT_EQ(previous_club(0), 15);
    EXPECT_EQ(next_club(15), 0);
    EXPECT_EQ(previous_club(9), 8);
    EXPECT_EQ(next_club(9), 10);
    int8_t club = 3;
    // Sixteen steps from 3 run up to 15, wrap to 0 and come back to 3, so a cycle of another
    // length would end elsewhere.
    for (int i = 0; i < 16; ++i)
        club = next_club(club);
    EXPECT_EQ(club, 3);
}

TEST(Friendly, SwappingTwoPlayersExchangesTheFirstSlotsThatHoldThemInTheChosenClubsLineup) {
    using orb::competition::lineup_store;
    reset_friendly_state();
    orb::competition::reset_team_lineups();
    // The side argument runs opposite to this index: side 1 edits the lineup of clubs[0], side 0
    // that of clubs[1].
    friendly_state.clubs[0] = 4;
    friendly_state.clubs[1] = 11;
    auto& first = lineup_store.team_lineups[4].slots;
    auto& second = lineup_store.team_lineups[11].slots;
    // Filling every slot with 100 and up leaves 30 and 5 only where they are placed below, so the
    // first match is known.
    for (int s = 0; s < orb::competition::LINEUP_SLOTS; ++s)
        first[s].player = 100 + s; // nobody the swap names
    first[2].player = 30;
    first[7].player = 5;
    first[30].player = 5; // a later slot holding the same man stays
    const int32_t second_before = second[0].player;

    swap_lineup_players(1, 30, 5);
    EXPECT_EQ(first[2].player, 5);
    EXPECT_EQ(first[7].player, 30);
    EXPECT_EQ(first[30].player, 5);
    EXPECT_EQ(second[0].player, second_before) << "side 1 is the first club chosen only";

    // Side 0 is the second club; a player it does not hold changes nothing.
    const int32_t held = second[3].player;
    // 99 has no slot in this lineup, so the swap must leave the held player alone rather than
    // write half of it.
    swap_lineup_players(0, held, 99);
    EXPECT_EQ(second[3].player, held);
    swap_lineup_players(0, held, second[9].player);
    EXPECT_NE(second[3].player, held);
    EXPECT_EQ(second[9].player, held);
}

// The value moves by the step in either direction and is clamped once it would pass the target: 50
// towards 20 by 19 gives 31, while 30 would give 11 and so stops at 20. The return is the step
// asked for, not the distance moved, even when the value already rests on its target.
TEST(Friendly, StepTowardsStopsOnItsTarget) {
    struct Case {
        int32_t value, target, step, after, returned;
    } cases[] = {{0, 100, 10, 10, 10}, {95, 100, 10, 100, 10}, {100, 100, 1, 100, 1},
                 {50, 20, 19, 31, 19}, {30, 20, 19, 20, 19},   {-5, 5, 8, 3, 3}};
    for (const Case& c : cases) {
        int32_t value = c.value;
        EXPECT_EQ(step_towards(&value, c.target, c.step), c.returned) << c.value << " -> " << c.target;
        EXPECT_EQ(value, c.after) << c.value << " -> " << c.target;
    }
}

TEST(Friendly, PanelsMoveByTheirOwnStepsAndSettle) {
    reset_friendly_state();
    for (int side = 0; side < 2; ++side)
        for (int bar = 0; bar < RATING_BARS; ++bar)
            friendly_state.targets[side][bar] = 100;
    // The panels start from zero after the reset, so one call shows exactly each bar's own step.
    step_rating_panels();
    for (int bar = 0; bar < RATING_BARS; ++bar) {
        EXPECT_EQ(friendly_state.shown[0][bar], RATING_STEPS[bar]) << bar;
        EXPECT_EQ(friendly_state.shown[1][bar], RATING_STEPS[bar]) << bar;
    }
    // With the call above this makes 101 steps, enough for even a step of 1 to reach 100; the
    // surplus calls check that a settled bar stays put.
    for (int frame = 0; frame < 100; ++frame)
        step_rating_panels();
    for (int bar = 0; bar < RATING_BARS; ++bar)
        EXPECT_EQ(friendly_state.shown[0][bar], 100) << bar;
    // The state is shared by the whole program, so it is cleared for whichever test runs next.
    reset_friendly_state();
}

TEST(Friendly, AListedPlayerIsOneOfTheClubOnShow) {
    orb::teams::reset_database_store();
    reset_friendly_state();
    const orb::teams::TeamRecord* club = orb::teams::database_club(4);
    ASSERT_NE(club, nullptr);
    // Nobody is listed until a club has been put on show, not even a man in its squad.
    EXPECT_FALSE(is_player_listed(static_cast<uint16_t>(club->squad[0])));
    list_club_players(4);
    EXPECT_TRUE(is_player_listed(static_cast<uint16_t>(club->squad[0])));
    EXPECT_TRUE(is_player_listed(static_cast<uint16_t>(club->squad[40])));
    EXPECT_FALSE(is_player_listed(static_cast<uint16_t>(orb::teams::database_club(5)->squad[0])));
    EXPECT_FALSE(is_player_listed(0));
    reset_friendly_state();
}

TEST(Friendly, OverallValueOfTheSixMeans) {
    // The weights are not equal: a plain average of the first five means would give 50 here and
    // 203 for the strong set, not 67 and 198.
    const int32_t base[6] = {22, 0, 0, 230, 0, 0};
    EXPECT_EQ(overall_value(base), 67);
    const int32_t strong[6] = {22, 255, 255, 230, 255, 0};
    EXPECT_EQ(overall_value(strong), 198);
    // The sixth mean takes no part.
    const int32_t sixth[6] = {22, 255, 255, 230, 255, 900};
    EXPECT_EQ(overall_value(sixth), 198);
}

TEST(Friendly, AClubsTargetsAreItsSquadMeansAndTheirOverallValue) {
    orb::teams::reset_database_store();
    orb::teams::use_builtin_teams();
    int32_t targets[RATING_BARS] = {};
    club_rating_targets(4, targets);
    const orb::teams::TeamRecord* club = orb::teams::database_club(4);
    ASSERT_NE(club, nullptr);
    const int squad = orb::teams::squad_count(*club);
    EXPECT_EQ(targets[0], orb::teams::team_mean(*club, 0, 0, squad));
    EXPECT_EQ(targets[1], orb::teams::team_mean(*club, 4, 0, squad));
    EXPECT_GE(targets[0], 25);
    EXPECT_LE(targets[0], 39);
    // The overall value sits in the same array as the means it is computed from, at index 6.
    EXPECT_EQ(targets[6], overall_value(targets));
    // The array still holds club 4's figures, so the call itself has to write the zero for a club
    // that does not exist.
    club_rating_targets(99, targets);
    EXPECT_EQ(targets[6], 0) << "no club, empty panel";
}

} // namespace
