/*
 * Tests the competition rules one call at a time on two shared globals: competition_state, which
 * holds fixtures, scores and ladder, and match_state, which holds the two live teams and the
 * random state. A typical test sets the game type, resets the competition, names the teams and
 * scores of the live match, and then checks what a rule wrote into the competition. The later
 * tests run whole rounds, with fake_round answering for the controller set-up, the launches and
 * the screens and counting how often each was asked. Setting the type comes first because the same
 * result is booked differently in a season and in a cup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/program.h"
#include "competition_fixture.h"
#include "frontend/flow.h"

using namespace orb::competition;
using namespace orb::teams;
namespace match = orb::match;

namespace {

// The constructor resets the globals before each test body. state is a reference to the live
// competition_state, so writing to it sets up the game itself, while a line such as before = state
// takes a copy to compare with later.
class Competition : public testing::Test {
protected:
    Competition() { orbtest::reset_competition_world(); }
    CompetitionState& state = competition_state;
};

// Sets the points of the live match, which record_result and mark_eliminated read. The recorded
// scores in competition_state stay as they are until a result is booked.
void set_scores(int16_t home, int16_t away) {
    match::match_state.teams[0].score = home;
    match::match_state.teams[1].score = away;
}

TEST_F(Competition, TeamCountAndSizeByGameType) {
    // Both tables are indexed by the game type, 0 to 8. Count and size are different questions:
    // type 6 has 8 teams in a competition of size 16, and types 3 and 7 have 1 in 16, so neither
    // can stand in for the other.
    const int counts[] = {0, 0, 0, 1, 16, 16, 8, 1, 0};
    const int sizes[] = {0, 0, 0, 16, 16, 16, 16, 16, 0};
    for (int type = 0; type <= 8; ++type) {
        game_type = static_cast<uint8_t>(type);
        EXPECT_EQ(competition_team_count(), counts[type]) << type;
        EXPECT_EQ(competition_size(), sizes[type]) << type;
    }
}

TEST_F(Competition, StateBlockComesBackByteForByteWithItsFieldsAtTheirOffsets) {
    std::vector<uint8_t> block(COMPETITION_STATE_BYTES);
    // 37 is odd, so 256 bytes in a row all differ (11, 48, 85 and so on). A byte that is dropped,
    // moved or swapped with a near one shows, and so does a reserved byte that isn't carried
    // through.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 37 + 11);
    CompetitionState read{};
    ASSERT_TRUE(read_competition_state(block, &read));
    std::vector<uint8_t> written;
    write_competition_state(read, written);
    EXPECT_EQ(written, block);

    CompetitionState fields{};
    fields.fixtures[1].away = -3;
    fields.scores[1].away = 0x1234;
    fields.winners[2].home = 1;
    fields.round = 22;
    fields.slot_team[0] = 15;
    fields.wins[1] = 7;
    fields.draws[2] = 2;
    fields.losses[3] = 9;
    fields.points_for[0] = 0x0456;
    fields.points_against[15] = 0x0789;
    fields.team_control[1] = 2;
    fields.chosen_count = 16;
    written.clear();
    write_competition_state(fields, written);
    ASSERT_EQ(written.size(), COMPETITION_STATE_BYTES);
    // Offsets and values the file layout must keep. Sixteen two-byte fixtures fill 0 to 31, so the
    // away score of slot 1 lies at 32 + 4 + 2 = 38, low byte first: 0x34, then 0x12. A fixture's
    // -3 is stored as 0xFD. Moving a field would make saved games unreadable.
    const std::pair<size_t, uint8_t> bytes[] = {{3, 0xFD},   {38, 0x34},  {39, 0x12},  {104, 1}, {161, 22},
                                                {164, 15},   {185, 7},    {206, 2},    {227, 9}, {244, 0x56},
                                                {245, 0x04}, {314, 0x89}, {315, 0x07}, {328, 2}, {388, 16}};
    for (const auto& [offset, value] : bytes)
        EXPECT_EQ(written[offset], value) << offset;

    CompetitionState untouched{};
    untouched.round = 5;
    // A block cut to 391 bytes is refused before anything is written, so the caller's state still
    // has its round 5. Filling it as far as the bytes go would leave a half-loaded competition
    // behind.
    EXPECT_FALSE(read_competition_state(std::span(block).first(391), &untouched));
    EXPECT_EQ(untouched.round, 5);
}

// The figures that decide a slot's place on the ladder. Losses are not among them, since the order
// doesn't depend on them.
struct LadderRow {
    int8_t wins;
    int8_t draws;
    int16_t points_for;
    int16_t points_against;
};

TEST_F(Competition, LadderSortsByPointsPercentageAndWins) {
    struct Case {
        const char* name;
        std::vector<LadderRow> rows;
        std::vector<int16_t> top;
    };
    // Each case gives the first rows and the slots expected at the top. A win counts as much as
    // two draws, so in "then wins" both slots are level on points and percentage and the one with
    // the win goes first. In the last case slots 1 and 2 are equal and stay in order, ahead of
    // slot 0 with no points.
    const Case cases[] = {
        {"points first", {{1, 0, 50, 100}, {2, 0, 10, 100}}, {1, 0}},
        {"then percentage", {{2, 0, 90, 100}, {2, 0, 120, 100}}, {1, 0}},
        // Slot 1 has nothing against it: it keeps the 300 % slot 0 left on its side of the pair.
        {"no points against keeps the last value",
         {{1, 0, 300, 100}, {1, 0, 100, 0}, {1, 0, 100, 100}},
         {0, 1, 2}},
        {"then wins", {{0, 2, 100, 100}, {1, 0, 100, 100}}, {1, 0}},
        {"equal pair keeps its order", {{0, 0, 0, 0}, {1, 0, 80, 100}, {1, 0, 80, 100}}, {1, 2, 0}},
    };
    game_type = GAME_PREMIERSHIP;
    for (const Case& c : cases) {
        // Slots beyond the case's rows have to be zero, or figures from the case before would sort
        // in among them.
        state = CompetitionState{};
        for (size_t s = 0; s < c.rows.size(); ++s) {
            state.wins[s] = c.rows[s].wins;
            state.draws[s] = c.rows[s].draws;
            state.points_for[s] = c.rows[s].points_for;
            state.points_against[s] = c.rows[s].points_against;
        }
        int16_t order[LADDER_SLOTS];
        sort_ladder(order);
        EXPECT_EQ(std::vector<int16_t>(order, order + c.top.size()), c.top) << c.name;
        // The order must still name each of the sixteen slots once. Checking only the top would
        // miss a sort that loses one slot and repeats another.
        std::vector<int16_t> all(order, order + LADDER_SLOTS);
        std::sort(all.begin(), all.end());
        for (int i = 0; i < LADDER_SLOTS; ++i)
            EXPECT_EQ(all[i], i) << c.name;
    }
}

// The ladder's percentage: points for a hundred points against, truncated as the sort compares them. A
// club that has conceded nothing has no percentage to show, whatever it has scored: a dash, never a 0 that
// would read as the worst on the ladder.
TEST(LadderPercentage, IsPointsForAHundredAgainstOrADashWithNoneAgainst) {
    struct Case {
        int32_t points_for;
        int32_t points_against;
        const char* shown;
    };
    // 1 for and 3 against is 100 / 3, cut to 33. The last case gives 3276700, which doesn't fit 16
    // bits, so the product has to be worked out in 32.
    const Case cases[] = {{100, 50, "200"}, {50, 100, "50"}, {1, 3, "33"},         {0, 40, "0"},
                          {33, 0, "-"},     {0, 0, "-"},     {32767, 1, "3276700"}};
    for (const Case& c : cases) {
        char text[16];
        format_ladder_percentage(c.points_for, c.points_against, text, sizeof text);
        EXPECT_STREQ(text, c.shown) << c.points_for << " for, " << c.points_against << " against";
    }
}

TEST_F(Competition, SeasonResultsGoOnTheLadderSlotsOfTheTeams) {
    game_type = GAME_PREMIERSHIP;
    reset_competition();
    // Team and ladder slot now differ, so a result booked under the team's own number would land
    // on slot 3 instead of 10.
    std::swap(state.slot_team[3], state.slot_team[10]); // team 3 is on slot 10
    set_scores(50, 40);
    // The arguments are home team, away team and match slot. The 50-40 is booked twice, mirrored:
    // slot 10 gets the win with 50 for and 40 against, slot 7 the loss with 40 for and 50 against.
    record_result(3, 7, 2);
    EXPECT_EQ(state.scores[2].home, 50);
    EXPECT_EQ(state.wins[10], 1);
    EXPECT_EQ(state.losses[7], 1);
    EXPECT_EQ(state.points_for[10], 50);
    EXPECT_EQ(state.points_against[10], 40);
    EXPECT_EQ(state.points_for[7], 40);
    EXPECT_EQ(state.points_against[7], 50);

    // The flag is set beforehand to show that a draw leaves the winner flags alone: 30-30 adds a
    // draw to both teams but neither sets nor clears a flag.
    state.winners[4] = WinnerFlags{1, 0};
    set_scores(30, 30);
    record_result(3, 7, 4);
    EXPECT_EQ(state.draws[10], 1);
    EXPECT_EQ(state.draws[7], 1);
    EXPECT_EQ(state.winners[4].home, 1);
    EXPECT_EQ(state.winners[4].away, 0);

    // A team on no slot is booked on the slot numbered like the match.
    set_scores(10, 20);
    // Team 40 doesn't exist on the ladder, so its 10-20 defeat goes to slot 5, the number of the
    // match. Team 7 is found as usual and gets its win.
    record_result(40, 7, 5);
    EXPECT_EQ(state.losses[5], 1);
    EXPECT_EQ(state.wins[7], 1);
    // Match slots run from 0 to 15. Slot 16 has to be refused before the ladder is touched, or
    // team 7 would get a second win for a match with no place to be stored.
    record_result(3, 7, 16); // no such match slot: nothing is written
    EXPECT_EQ(state.wins[7], 1);
}

TEST_F(Competition, CupResultsSetOnlyScoresAndWinnerFlags) {
    game_type = GAME_PRE_SEASON;
    reset_competition();
    // As in a season, the drawn 44-44 keeps the flag that was there. The 20-30 after it has to
    // write both flags, since setting only the away one would leave the match with two winners.
    state.winners[1] = WinnerFlags{1, 0};
    set_scores(44, 44);
    record_result(0, 1, 1);
    EXPECT_EQ(state.scores[1].home, 44);
    EXPECT_EQ(state.winners[1].home, 1);
    set_scores(20, 30);
    record_result(0, 1, 1);
    EXPECT_EQ(state.winners[1].home, 0);
    EXPECT_EQ(state.winners[1].away, 1);
    // Teams 1 and 0 would have had a win, a loss and points here in a season. The sum stays 0
    // because a cup has no ladder to book on.
    EXPECT_EQ(state.wins[1] + state.losses[0] + state.points_for[0], 0);
}

TEST_F(Competition, PossessionOutcomes) {
    // Team means over the match squad: A = means of attributes 5 and 4, B = means of 0 and 2.
    struct Case {
        const char* name;
        int32_t attack;  // attributes 5 and 4 of every player
        int32_t scoring; // attribute 0 of every player
        int32_t kicker;  // the kicker's attribute 4
        int second_bit;  // bit 0x200 of the second draw: 1 set, 0 clear, -1 either
        int16_t points;
        int draws;
    };
    // A goal needs more than 512: 513 scores whatever the draw, while 512 leaves it to bit 0x200
    // of the second draw, with a goal when it is clear. A kicker at 256 turns the first chance
    // into a behind and adds the point after a goal, giving 7 instead of 6; a kicker at 0 does
    // neither.
    const Case cases[] = {
        {"behind", 600, 0, 256, -1, 1, 3},
        {"behind missed", 600, 0, 0, -1, 0, 3},
        {"goal and the point after", 0, 513, 256, -1, 7, 3},
        {"goal", 0, 513, 0, -1, 6, 3},
        {"nothing", 0, 512, 256, 1, 0, 2},
        {"goal by the chosen draw", 0, 512, 0, 0, 6, 3},
    };
    for (const Case& c : cases) {
        orbtest::set_club(0, 0, 45);
        TeamRecord& club = database_store.teams[0];
        for (int p = 0; p < MATCH_SQUAD; ++p) {
            PlayerRecord& record = *player_record(club.squad[p]);
            set_player_attribute(record, 5, c.attack);
            set_player_attribute(record, 4, c.attack);
            set_player_attribute(record, 0, c.scoring);
        }
        PlayerRecord kicker{};
        set_player_attribute(kicker, 4, c.kicker);
        uint32_t seed = 1;
        // Looks for a seed whose second step has the wanted bit. Trying seeds keeps the real
        // generator in use; with -1 the condition fails at once and seed 1 is taken.
        while (c.second_bit >= 0 && ((match::step_random_state(match::step_random_state(seed)) & 0x200) !=
                                     0) != (c.second_bit == 1))
            ++seed;
        match::match_state.random.main = seed;
        match::MatchTeam& team = match::match_state.teams[0];
        // db_team counts from 1, so 1 means the club at index 0 of the store, the one whose
        // players were set above.
        team.db_team = 1;
        team.score = 0;
        simulate_possession(team, &kicker);
        EXPECT_EQ(team.score, c.points) << c.name;
        uint32_t expected = seed;
        // Steps the seed as often as the case expects and compares the states. One draw more or
        // less would shift every later random number of a match, even where the points come out
        // right.
        for (int i = 0; i < c.draws; ++i)
            expected = match::step_random_state(expected);
        EXPECT_EQ(match::match_state.random.main, expected) << c.name;
    }
    // A goal and its point at the top of the score's 16 bits stay there.
    for (int p = 0; p < MATCH_SQUAD; ++p) {
        PlayerRecord& record = *player_record(database_store.teams[0].squad[p]);
        set_player_attribute(record, 5, 0);
        set_player_attribute(record, 4, 0);
        set_player_attribute(record, 0, 513);
    }
    PlayerRecord kicker{};
    set_player_attribute(kicker, 4, 256);
    match::MatchTeam& team = match::match_state.teams[0];
    // The goal and its point would make 32772, which wraps to -32764 in 16 bits. The score stops
    // at 32767 instead. No seed is chosen, since above 512 the goal doesn't depend on the draw.
    team.score = 32765;
    simulate_possession(team, &kicker);
    EXPECT_EQ(team.score, 32767);
}

TEST_F(Competition, ShuffledSlotsStayAPermutationInsideTheTable) {
    // Part of the table, all of it, and more than it holds. A count of 40 has to be cut to the
    // sixteen slots, as the min below does for the check.
    for (int count : {5, 16, 40}) {
        for (int seed : {0, 31, 127, 200}) {
            for (int i = 0; i < LADDER_SLOTS; ++i)
                state.slot_team[i] = static_cast<int8_t>(20 + i);
            // These two bytes lie directly before and after slot_team in the state. A swap with an
            // index one too low or too high would change them.
            state.reserved_162[1] = 0x5A;
            state.reserved_180[0] = 0x5B;
            shuffle_competition_slots(static_cast<int16_t>(count), static_cast<uint8_t>(seed));
            const int n = std::min(count, LADDER_SLOTS);
            std::vector<int8_t> shuffled(state.slot_team, state.slot_team + n);
            std::sort(shuffled.begin(), shuffled.end());
            // The slots were filled with 20, 21 and so on, so after sorting, slot i must hold 20 +
            // i. A team lost or doubled by the shuffle breaks the row; slots past the count must
            // not have moved at all.
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(shuffled[i], 20 + i) << count << " " << seed;
            for (int i = n; i < LADDER_SLOTS; ++i)
                EXPECT_EQ(state.slot_team[i], 20 + i);
            EXPECT_EQ(state.reserved_162[1], 0x5A);
            EXPECT_EQ(state.reserved_180[0], 0x5B);
        }
    }
}

TEST_F(Competition, FixtureTableMeetsEveryPairingWithEachTeamOnceARound) {
    std::set<std::pair<int, int>> pairings;
    for (int round = 1; round <= SEASON_ROUNDS; ++round) {
        copy_fixture_round(round);
        std::set<int> teams;
        for (int m = 0; m < SEASON_ROUND_MATCHES; ++m) {
            // Rounds count from 1 and the table from 0, hence the round - 1 in the check.
            const FixturePair pair = state.fixtures[m];
            EXPECT_EQ(pair.home, fixture_table[round - 1][m][0]);
            teams.insert(pair.home);
            teams.insert(pair.away);
            // Orders the pair so that a return match with home and away exchanged counts as the
            // same pairing. minmax gives back references to temporaries, which the set copies
            // within this statement; keeping the result in an auto variable would leave them
            // dangling.
            pairings.insert(std::minmax<int>(pair.home, pair.away));
        }
        // Eight matches name sixteen teams, so sixteen different ones mean that each plays exactly
        // once.
        EXPECT_EQ(teams.size(), 16u) << round;
    }
    // Sixteen teams form 16 * 15 / 2 = 120 pairs. Reaching that number shows that everybody meets
    // everybody at least once in the season.
    EXPECT_EQ(pairings.size(), 120u);
    const CompetitionState before = state;
    // Rounds 0 and 23 lie just outside the table. They must change nothing, since reading them
    // would take fixtures from memory beside it.
    copy_fixture_round(0);
    copy_fixture_round(23);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
}

// Two clubs that never score: every simulated match ends 1-1 before the knock-out and margin rules.
void play_scoreless(int8_t home, int8_t away, int16_t home_grade, int16_t away_grade) {
    orbtest::set_club(home, 0, home_grade);
    orbtest::set_club(away, 0, away_grade);
    set_match_teams(home, away);
    simulate_match();
}

TEST_F(Competition, DrawnKnockOutMatchesAreDecidedByGrade) {
    game_type = GAME_PRE_SEASON;
    // The lower grade wins: 42 against 47 lifts the home side's 1 to 2.
    play_scoreless(2, 5, 42, 47);
    EXPECT_EQ(match::match_state.teams[0].score, 2);
    EXPECT_EQ(match::match_state.teams[1].score, 1);
    // The point that decides it is a behind, and the doubled score doubles its behinds.
    EXPECT_EQ(match::match_state.teams[0].behinds, 2);
    EXPECT_EQ(match::match_state.teams[0].goals, 0);
    // With equal grades the away side gets the deciding point, so a knock-out match can't end
    // level.
    game_type = GAME_FINAL_EIGHT;
    play_scoreless(2, 5, 45, 45);
    EXPECT_EQ(match::match_state.teams[0].score, 1);
    EXPECT_EQ(match::match_state.teams[1].score, 2);
    // The same two clubs in a season stay at 1-1, because there a draw is a valid result.
    game_type = GAME_PREMIERSHIP;
    play_scoreless(2, 5, 45, 45);
    EXPECT_EQ(match::match_state.teams[0].score, 1);
    EXPECT_EQ(match::match_state.teams[1].score, 1);
}

TEST_F(Competition, SimulatedScoresStayAboveOneAndWithinThreeTimes) {
    orbtest::set_club(4, 240, 42); // scores freely
    orbtest::set_club(9, 0, 47);   // never scores
    match_settings.quarter_length = 20;
    bool many_behinds = false;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        match::match_state.random.main = seed * 7919;
        // Odd and even seeds exchange home and away, so the limits are tried with the strong club
        // on either side.
        set_match_teams(seed % 2 == 0 ? 4 : 9, seed % 2 == 0 ? 9 : 4);
        simulate_match();
        const int16_t home = match::match_state.teams[0].score;
        const int16_t away = match::match_state.teams[1].score;
        EXPECT_GE(std::min(home, away), 1);
        // The weaker side is kept at a third of the stronger or more, by whole-number division:
        // against 100 it needs at least 33.
        EXPECT_GE(std::min(home, away), std::max(home, away) / 3) << home << "-" << away;
        EXPECT_GT(std::max(home, away), 20);
        // Each score is told in goals and behinds that make its points, in the chains' proportion.
        for (const match::MatchTeam& team : match::match_state.teams) {
            EXPECT_EQ(6 * team.goals + team.behinds, team.score) << seed;
            EXPECT_GE(team.behinds, 0) << seed;
        }
        const match::MatchTeam& scorer = match::match_state.teams[home >= away ? 0 : 1];
        EXPECT_GT(scorer.goals, 0) << seed;
        // Splitting points into the most goals leaves at most 5 behinds. Six or more in some match
        // therefore shows that behinds are counted as they are scored; one such match among the
        // forty seeds is enough.
        many_behinds = many_behinds || scorer.behinds >= 6;
        // Has to come before the text is made, because format_slot_score reads what is stored for
        // slot 3 and not the live teams.
        record_result(static_cast<uint16_t>(match_settings.home_team),
                      static_cast<uint16_t>(match_settings.away_team), 3);
        char text[24];
        format_slot_score(3, 0, text, sizeof text);
        EXPECT_EQ(std::string(text), std::to_string(match::match_state.teams[0].goals) + "." +
                                         std::to_string(match::match_state.teams[0].behinds) + " (" +
                                         std::to_string(home) + ")");
    }
    EXPECT_TRUE(many_behinds) << "behinds are not only what goals leave over";
    // Points booked without a tally (a loaded game's) are told as the most goals they allow.
    state.scores[5] = ScorePair{77, 40};
    // An empty tally doesn't add up to the 77 points, so the text is worked out from the points
    // alone: 77 / 6 gives 12 goals with 5 left as behinds.
    slot_tallies[5] = SlotTally{};
    char text[24];
    format_slot_score(5, 0, text, sizeof text);
    EXPECT_STREQ(text, "12.5 (77)");
}

TEST_F(Competition, RatingsThatSumToNothingGiveEachSideAnEvenChance) {
    // Grade -295 with attribute 0 at 62 and the rest 0 gives a weighted rating of 0 for both clubs.
    for (int club : {1, 2}) {
        orbtest::set_club(club, 0, -295);
        // A squad entry need not have a player record, so the pointer is tested before the
        // attribute is set.
        for (int p = 0; p < SQUAD_SIZE; ++p)
            if (PlayerRecord* record = player_record(database_store.teams[club].squad[p]))
                set_player_attribute(*record, 0, 62);
        const TeamRecord& team = database_store.teams[club];
        // The case rests on this being exactly 0 for both clubs. If the rating formula changes,
        // the test stops here instead of passing without having tried two ratings that sum to
        // nothing.
        ASSERT_EQ(weighted_team_rating(team, 0, squad_count(team)), 0);
    }
    match_settings.quarter_length = 20;
    set_match_teams(1, 2);
    simulate_match();
    EXPECT_GE(match::match_state.teams[0].score, 1);
    EXPECT_GE(match::match_state.teams[1].score, 1);
}

TEST_F(Competition, SeasonRoundWithAHumanTeam) {
    game_type = GAME_PREMIERSHIP;
    reset_competition();
    for (uint32_t& control : state.team_control)
        control = TEAM_COMPUTER;
    state.round = 1;
    copy_fixture_round(1);
    state.team_control[12] = TEAM_HUMAN; // match 3: 12 v 7
    // The first answer, 2, doesn't start the match and brings the set-up back; 1 is the OK that
    // does.
    orbtest::fake_round.setup_results = {2, 1};
    orbtest::fake_round.scores = {{80, 20}};
    play_season_round();
    EXPECT_EQ(orbtest::fake_round.reset_controller_slots, 1);
    EXPECT_EQ(orbtest::fake_round.controller_setups, 2); // until OK
    EXPECT_EQ(orbtest::fake_round.launches, 1);
    EXPECT_EQ(orbtest::fake_round.last_argument, 0);
    EXPECT_EQ(state.scores[3].home, 80);
    EXPECT_EQ(match_team_backups[0].score, 80);
    // The human club won 80-20, and a season eliminates nobody by a single result in any case, so
    // a human is still in the competition.
    EXPECT_EQ(human_in_competition, 1);
    EXPECT_EQ(orbtest::fake_round.post_match_screens, 1);
    EXPECT_EQ(match_settings.home_team, 12);
    // The debrief after the round shows the human match, not the simulated ones played after it.
    EXPECT_EQ(match::match_state.teams[0].score, 80);
    EXPECT_EQ(match::match_state.teams[1].score, 20);
    EXPECT_EQ(last_human_match.clubs[0], 12);
    EXPECT_EQ(last_human_match.clubs[1], 7);
    // Each slot has one win, draw or loss, so all eight matches were booked and none twice, the
    // launched one included.
    for (int slot = 0; slot < LADDER_SLOTS; ++slot)
        EXPECT_EQ(state.wins[slot] + state.draws[slot] + state.losses[slot], 1) << slot;
}

TEST_F(Competition, AbandoningTheControllerSetUpStopsTheRound) {
    game_type = GAME_PREMIERSHIP;
    reset_competition();
    for (uint32_t& control : state.team_control)
        control = TEAM_COMPUTER;
    copy_fixture_round(1);
    state.team_control[12] = TEAM_HUMAN;
    // Answer 3 gives the round up. The matches run in order, so 0 to 2 are already simulated and
    // keep their scores, while the human match 3 and those after it stay at 0.
    orbtest::fake_round.setup_results = {3};
    play_season_round();
    EXPECT_EQ(match::match_state.clock.flags, 128u);
    EXPECT_EQ(orbtest::fake_round.launches, 0);
    // A simulated side ends with at least 1 point, so a score of 0 can be read as not played.
    EXPECT_NE(state.scores[2].home, 0); // matches 0..2 were played
    EXPECT_EQ(state.scores[3].home, 0);
    EXPECT_EQ(state.scores[4].home, 0);
}

// A closed window ends the controller set-up at once, with the screen's last result left over: the round
// is abandoned instead of asking again for ever.
TEST_F(Competition, AClosedWindowAbandonsTheRound) {
    game_type = GAME_PREMIERSHIP;
    reset_competition();
    for (uint32_t& control : state.team_control)
        control = TEAM_COMPUTER;
    copy_fixture_round(1);
    state.team_control[12] = TEAM_HUMAN;
    // Enough repeated answers of 2 to keep the set-up coming back; the single set-up counted below
    // shows that the quit flag, not the answers, ended it.
    orbtest::fake_round.setup_results = std::vector<int>(100, 2);
    orb::base::quit_flag = 1;
    play_season_round();
    // Cleared straight after the round because the flag is global and would otherwise abandon the
    // rounds of later tests too.
    orb::base::quit_flag = 0;
    EXPECT_EQ(orbtest::fake_round.controller_setups, 1);
    EXPECT_EQ(match::match_state.clock.flags & 0x80, 0x80u);
    EXPECT_EQ(orbtest::fake_round.launches, 0);
    EXPECT_EQ(state.scores[3].home, 0);
}

TEST_F(Competition, SeasonMatchCountStaysInsideTheMatchSlots) {
    game_type = GAME_PREMIERSHIP;
    reset_competition();
    for (uint32_t& control : state.team_control)
        control = TEAM_COMPUTER;
    copy_fixture_round(2);
    // Far more than the sixteen match slots. The count is cut to what the arrays hold, so slot 15
    // is the last one played and nothing is written behind it.
    round_match_count = 300;
    play_season_round();
    EXPECT_NE(state.scores[15].home, 0);
    // A negative count plays nothing and leaves the whole state as it was.
    round_match_count = -4;
    const CompetitionState before = state;
    play_season_round();
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
}

TEST_F(Competition, CupRoundFourPlaysNothing) {
    game_type = GAME_PRE_SEASON;
    reset_competition();
    state.round = 4;
    const CompetitionState before = state;
    // Simulating a match draws random numbers, so an unchanged random state shows that no match
    // was run, even one whose result wasn't stored.
    const uint32_t random = match::match_state.random.main;
    play_finals_round();
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
    EXPECT_EQ(match::match_state.random.main, random);
    EXPECT_EQ(orbtest::fake_round.round_results_screens, 0);
}

TEST_F(Competition, LeavingTheRoundResultsLeavesTheCompetition) {
    game_type = GAME_PRE_SEASON;
    reset_competition();
    for (uint32_t& control : state.team_control)
        control = TEAM_COMPUTER;
    for (int m = 0; m < 8; ++m)
        state.fixtures[m] = FixturePair{static_cast<int8_t>(2 * m), static_cast<int8_t>(2 * m + 1)};
    state.round = 1;
    // The results screen answers 3, to leave. It comes after the matches, so all eight have a
    // winner by then, and only afterwards is the abandon bit 0x80 set and the flow sent back to
    // its start.
    orbtest::fake_round.round_results_result = 3;
    play_finals_round();
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(state.winners[m].home + state.winners[m].away, 1) << m;
    EXPECT_EQ(orbtest::fake_round.launches, 0);
    EXPECT_EQ(orbtest::fake_round.round_results_screens, 1);
    EXPECT_EQ(match::match_state.clock.flags & 0x80, 0x80u);
    EXPECT_EQ(orbtest::fake_round.initial_flow, 1);
}

TEST_F(Competition, DrawnHumanFinalIsPlayedAgainUntilDecidedAndTheLoserIsOut) {
    game_type = GAME_PRE_SEASON;
    reset_competition();
    state.round = 5;
    // Slot 14 holds the cup's final, the match of round 5.
    state.fixtures[14] = FixturePair{3, 8};
    state.team_control[3] = TEAM_COMPUTER;
    state.team_control[8] = TEAM_HUMAN;
    // Two draws and then a decision, so three launches. Each replay overwrites slot 14, and only
    // the last score, 60-55, remains and sets the winner.
    orbtest::fake_round.scores = {{40, 40}, {50, 50}, {60, 55}};
    play_finals_round();
    EXPECT_EQ(orbtest::fake_round.launches, 3);
    EXPECT_EQ(state.scores[14].home, 60);
    EXPECT_EQ(state.winners[14].home, 1);
    // The beaten human club goes over to the computer, and as it was the only human one, the
    // competition has none left.
    EXPECT_EQ(state.team_control[8], TEAM_COMPUTER);
    EXPECT_EQ(human_in_competition, 0);
    // A human team played the final: its own screens follow, not the round results.
    EXPECT_EQ(orbtest::fake_round.round_results_screens, 0);
}

// A drawn final whose replay plays nothing (the window was closed meanwhile) is not launched again.
TEST_F(Competition, ADrawnFinalStopsWhenItsReplayPlaysNothing) {
    game_type = GAME_PRE_SEASON;
    reset_competition();
    state.round = 5;
    state.fixtures[14] = FixturePair{3, 8};
    state.team_control[3] = TEAM_COMPUTER;
    state.team_control[8] = TEAM_HUMAN;
    orbtest::fake_round.scores = {{40, 40}};
    // Only the first launch plays its match. The second one plays nothing, and without a check for
    // that the old 40-40 would look like another draw and be launched for ever.
    orbtest::fake_round.launches_playing = 1;
    play_finals_round();
    EXPECT_EQ(orbtest::fake_round.launches, 2);
    EXPECT_EQ(match::match_state.clock.flags & 0x80, 0x80u);
    EXPECT_EQ(state.winners[14].home + state.winners[14].away, 0) << "no result is recorded";
}

TEST_F(Competition, QualifyingFinalsSpareTheTwoBestPlacedLosers) {
    game_type = GAME_FINAL_EIGHT;
    state.round = 2;
    for (int place = 0; place < 8; ++place) {
        // Team numbers fall as places go down the ladder, so sparing by the lowest team number
        // instead of the best place would pick the wrong losers.
        state.slot_team[place] = static_cast<int8_t>(10 - place); // 1st is team 10 ... 8th team 3
        state.team_control[10 - place] = TEAM_HUMAN;
    }
    // 4th v 5th, 3rd v 6th, 2nd v 7th, 1st v 8th; the losers are 4th, 6th, 2nd and 8th.
    const int8_t pairs[4][2] = {{7, 6}, {8, 5}, {9, 4}, {10, 3}};
    const int16_t results[4][2] = {{40, 50}, {70, 60}, {30, 90}, {80, 20}};
    for (int slot = 0; slot < 4; ++slot) {
        state.fixtures[slot] = FixturePair{pairs[slot][0], pairs[slot][1]};
        state.scores[slot] = ScorePair{results[slot][0], results[slot][1]};
    }
    // mark_eliminated takes the match just played from the live teams and scores. This is the
    // second of four, and nobody can be put out yet: which losers are spared is known only when
    // all four results are in.
    set_match_teams(pairs[1][0], pairs[1][1]);
    set_scores(70, 60);
    mark_eliminated(); // not the last qualifying final yet
    for (int team = 3; team <= 10; ++team)
        EXPECT_EQ(state.team_control[team], TEAM_HUMAN);
    // The 1st v 8th match is the last of the round, and it settles all four. The stored scores
    // give the losers 7, 5, 9 and 3, so those scores have to be recorded before this call.
    set_match_teams(pairs[3][0], pairs[3][1]);
    set_scores(80, 20);
    mark_eliminated();
    // 2nd (team 9) and 4th (team 7) are spared; 6th (team 5) and 8th (team 3) are out.
    EXPECT_EQ(state.team_control[9], TEAM_HUMAN);
    EXPECT_EQ(state.team_control[7], TEAM_HUMAN);
    EXPECT_EQ(state.team_control[5], TEAM_COMPUTER);
    EXPECT_EQ(state.team_control[3], TEAM_COMPUTER);
    EXPECT_EQ(human_in_competition, 1);

    // From round 3 on each match decides for itself, with no spared losers, so only the two live
    // teams matter here.
    state.round = 3;
    set_match_teams(9, 7);
    set_scores(33, 33);
    mark_eliminated(); // a level score eliminates nobody
    EXPECT_EQ(state.team_control[7], TEAM_HUMAN);
    // In a demo nobody counts as human, even though teams 9 and 7 are still marked TEAM_HUMAN.
    game_type = GAME_DEMO;
    mark_eliminated();
    EXPECT_EQ(human_in_competition, 0);
}

} // namespace
