// A competition run round by round as the menus run it, with the round hooks standing in for the match
// launch and the screens: the difficulty rule, the pairing of later rounds, a human club through a cup,
// the finalists' picker and the weeks out booked once per match.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/language.h"
#include "competition/team_selection.h"
#include "competition_fixture.h"
#include "frontend/competition_screens.h"
#include "frontend/flow.h"
#include "frontend/match_statistics.h"
#include "frontend/saved_game.h"
#include "frontend/screens.h"
#include "host/paths.h"
#include "support/support.h"

namespace {

using namespace orb;
using teams::competition_state;

// Tally of what the screen hooks were asked to show. The three counts rise inside the hooks, while
// rounds is filled by play_out, so a test that plays a round by calling play_competition_round
// itself doesn't find that round in the list.
struct ScreensSeen {
    int findings = 0;
    int ladders = 0;
    int winners = 0;
    std::vector<int> rounds;
};
// Lives at namespace scope because the hooks that add to it are lambdas without captures and can't
// reach a member of the test object. SetUp clears it, so counts don't carry over from one test to
// the next.
ScreensSeen seen;

// The rules under test work on globals: competition_state, the game type, the match state and the
// two sets of hooks. Each test therefore starts from a reset world and hands the hooks back at the
// end; the tests themselves only set what differs from that start.
class CompetitionRounds : public ::testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_competition_world();
        frontend::reset_competition_screens();
        seen = ScreensSeen{};
        frontend::competition_screen_hooks = {[] { ++seen.findings; }, [] { ++seen.ladders; },
                                              [] { ++seen.winners; }};
    }
    // Some tests put their own lambda in round_hooks.launch_match, and SetUp puts counting lambdas
    // in the screen hooks. Both sets are put back here, so that code run later in the same program
    // doesn't call a lambda meant for one test.
    void TearDown() override {
        frontend::reset_competition_screen_hooks();
        competition::reset_round_hooks();
        frontend::reset_flow_state();
    }

    // Plays rounds until the competition ends; the rounds played in order.
    static void play_out() {
        // The bound turns an endless competition into a failed test instead of a hang. The longest
        // path these tests know is 22 season rounds followed by finals rounds 2 to 5, 26 in all,
        // so 40 leaves room.
        for (int guard = 0; guard < 40; ++guard) {
            // The round has to be noted before it is played, because play_competition_round moves
            // competition_state.round on. A cup started at round 1 is thus listed as 1, 2, 3, 5.
            seen.rounds.push_back(competition_state.round);
            if (!frontend::play_competition_round())
                return;
        }
        FAIL() << "the competition never ended";
    }

    // Writes the points only and leaves the winner flags alone, so the pairings built on these
    // results have to come from comparing the two scores.
    static void set_result(int slot, int16_t home, int16_t away) {
        competition_state.scores[slot] = teams::ScorePair{home, away};
    }
    static std::pair<int, int> pair_of(int slot) {
        return {competition_state.fixtures[slot].home, competition_state.fixtures[slot].away};
    }
};

// The slider covers the range between a kind's base and 100: at 0 the level is the base, at 100 it
// is 100 for every kind, and between them it rises in proportion. The checks at both ends and at
// 33 pin the line down.
TEST_F(CompetitionRounds, DifficultyOfEachKind) {
    struct Case {
        uint8_t result;
        int base;
        const char* label;
        int game_type;
    };
    // Two kinds share the label "Medium" with different bases, 30 and 50, so the label can't be
    // used to find the base.
    const Case cases[] = {{frontend::KIND_TRAINING, 0, "Very Easy", teams::GAME_TRAINING},
                          {frontend::KIND_EXHIBITION, 30, "Medium", teams::GAME_SINGLE},
                          {frontend::KIND_PRE_SEASON, 50, "Medium", teams::GAME_PRE_SEASON},
                          {frontend::KIND_PREMIERSHIP, 60, "Tricky", teams::GAME_PREMIERSHIP},
                          {frontend::KIND_FINAL_EIGHT, 70, "Hard", teams::GAME_FINAL_EIGHT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(frontend::difficulty_level(c.result, 0), c.base);
        EXPECT_EQ(frontend::difficulty_level(c.result, 100), 100);
        // The division truncates and comes after the multiplication. For the base of 30 this is 30
        // + 70 * 33 / 100 = 30 + 23 = 53; dividing 33 by 100 first would give 0 and leave the
        // level at its base.
        EXPECT_EQ(frontend::difficulty_level(c.result, 33), c.base + (100 - c.base) * 33 / 100);
        EXPECT_STREQ(frontend::difficulty_kind_label(c.result), c.label);
        EXPECT_EQ(frontend::game_type_of_kind(c.result), c.game_type);
    }
    // Back keeps the slider's value as the level.
    for (const int slider : {0, 37, 100})
        EXPECT_EQ(frontend::difficulty_level(frontend::RESULT_BACK, slider), slider);
    // Back starts no game, so it has no game type; a caller has to test for -1 before storing the
    // answer in the unsigned game type.
    EXPECT_EQ(frontend::game_type_of_kind(frontend::RESULT_BACK), -1);
}

TEST_F(CompetitionRounds, CupRoundsPairThePreviousWinners) {
    teams::game_type = teams::GAME_PRE_SEASON;
    // A shuffled order of the sixteen clubs, in which no club but one stands on the slot of its
    // own number... slot and club must not be confused, and with this order a pairing that used
    // slot numbers in place of clubs would fail.
    const int8_t slots[16] = {7, 3, 12, 0, 9, 15, 1, 4, 11, 6, 2, 13, 8, 5, 14, 10};
    std::copy(std::begin(slots), std::end(slots), competition_state.slot_team);
    competition::pair_cup_round(1);
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(pair_of(m), std::make_pair(int{slots[2 * m]}, int{slots[2 * m + 1]})) << m;
    // Home wins in even slots, away wins in odd ones.
    for (int m = 0; m < 8; ++m)
        set_result(m, m % 2 == 0 ? 60 : 40, m % 2 == 0 ? 40 : 60);
    // Winners of neighbouring matches meet, the earlier match's winner at home. Match 0 was 7 v 3
    // with a home win and match 1 was 12 v 0 with an away win, so slot 8 becomes 7 v 0. Later
    // rounds go on in new slots, which keeps the earlier results readable.
    competition::pair_cup_round(2);
    EXPECT_EQ(pair_of(8), std::make_pair(7, 0));
    EXPECT_EQ(pair_of(9), std::make_pair(9, 4));
    EXPECT_EQ(pair_of(10), std::make_pair(11, 13));
    EXPECT_EQ(pair_of(11), std::make_pair(8, 10));
    // Away, home, home and away win in turn, so 0, 9, 11 and 10 go on. The 55-54 shows that one
    // point is enough to decide a match.
    set_result(8, 30, 50);
    set_result(9, 70, 20);
    set_result(10, 55, 54);
    set_result(11, 12, 80);
    competition::pair_cup_round(3);
    EXPECT_EQ(pair_of(12), std::make_pair(0, 9));
    EXPECT_EQ(pair_of(13), std::make_pair(11, 10));
    set_result(12, 41, 40);
    set_result(13, 20, 21);
    // The cup has no round 4, and pairing it must leave the fixtures as they are. Round 5 still
    // reads the two semi-finals in slots 12 and 13: 0 won 41-40 and 10 won 21-20, which makes the
    // final in slot 14 0 v 10.
    const teams::CompetitionState before = competition_state;
    competition::pair_cup_round(4);
    EXPECT_EQ(std::memcmp(before.fixtures, competition_state.fixtures, sizeof before.fixtures), 0);
    competition::pair_cup_round(5);
    EXPECT_EQ(pair_of(14), std::make_pair(0, 10));
}

TEST_F(CompetitionRounds, FinalEightRoundsWithTheSparedLosers) {
    teams::game_type = teams::GAME_FINAL_EIGHT;
    for (int place = 0; place < 8; ++place)
        competition_state.slot_team[place] = static_cast<int8_t>(place + 2); // 1st is club 2 ... 8th club 9
    // Slots 0 to 3 hold the first finals round, with the better-placed club at home. Clubs are
    // numbered place + 2 here, so 4th v 5th reads 5 v 6 and a place taken for a club number would
    // show.
    competition::pair_final_eight_round(2);
    EXPECT_EQ(pair_of(0), std::make_pair(5, 6)); // 4th v 5th
    EXPECT_EQ(pair_of(1), std::make_pair(4, 7)); // 3rd v 6th
    EXPECT_EQ(pair_of(2), std::make_pair(3, 8)); // 2nd v 7th
    EXPECT_EQ(pair_of(3), std::make_pair(2, 9)); // 1st v 8th
    // Winners 5, 7, 3, 9: by place 3, 5, 7, 9. Losers 6, 4, 8, 2: the spared are 2 and 4.
    set_result(0, 50, 40);
    set_result(1, 40, 50);
    set_result(2, 50, 40);
    set_result(3, 40, 50);
    // The two best-placed winners, 3 and 5, sit this round out. The other two meet the spared
    // losers crosswise: 7 plays 4, the lower of the spared, and 9, the lowest winner, plays 2, the
    // higher.
    competition::pair_final_eight_round(3);
    EXPECT_EQ(pair_of(4), std::make_pair(7, 4));
    EXPECT_EQ(pair_of(5), std::make_pair(9, 2));
    set_result(4, 60, 30);
    set_result(5, 30, 60);
    // Clubs 3 and 5 come back in here. The semi-finals gave 7 (60-30) and 2 (60-30 away), and the
    // crossing sends 3 to the second semi-final's winner and 5 to the first's.
    competition::pair_final_eight_round(4);
    EXPECT_EQ(pair_of(6), std::make_pair(3, 2)); // the best-placed winner meets the second semi's winner
    EXPECT_EQ(pair_of(7), std::make_pair(5, 7));
    set_result(6, 30, 60);
    set_result(7, 60, 30);
    // Slot 6 was 3 v 2 and went to the away side, slot 7 was 5 v 7 and went to the home side.
    // Their winners meet in slot 8, so the final eight ends in a different slot from the cup's 14.
    competition::pair_final_eight_round(5);
    EXPECT_EQ(pair_of(8), std::make_pair(2, 5));
}

TEST_F(CompetitionRounds, ASeasonsTopEightGoOnToTheFinals) {
    for (int club = 0; club < 16; ++club) {
        competition_state.team_control[club] = teams::TEAM_COMPUTER;
        competition_state.slot_team[club] = static_cast<int8_t>(club);
        competition_state.wins[club] = static_cast<int8_t>(club); // club 15 tops the ladder
        competition_state.points_for[club] = static_cast<int16_t>(100 + club);
        competition_state.points_against[club] = 100;
    }
    // Club 3 has three wins and finishes far below eighth place. Being human doesn't keep it in:
    // the loop over clubs 0 to 7 expects it marked TEAM_OUT like the computer clubs, and the
    // competition still goes on.
    competition_state.team_control[3] = teams::TEAM_HUMAN;
    // Round 22 is the season's last, so advancing changes the game type and starts the finals at
    // round 2 instead of going to 23. The call also pairs the first finals matches, as the last
    // two checks show.
    competition_state.round = 22;
    ASSERT_TRUE(frontend::advance_competition_round());
    EXPECT_EQ(teams::game_type, teams::GAME_FINAL_EIGHT);
    EXPECT_EQ(competition_state.round, 2);
    // The ladder is rewritten in order of place: place 0 gets club 15 with its 15 wins, place 7
    // gets club 8 with its 8. Moving the club without its figures would leave place 0 with the no
    // wins of club 0.
    for (int place = 0; place < 8; ++place) {
        EXPECT_EQ(competition_state.slot_team[place], 15 - place);
        EXPECT_EQ(competition_state.wins[place], 15 - place) << "the figures go with the club";
        EXPECT_EQ(competition::final_eight_finalists[place], 15 - place);
    }
    for (int club = 0; club < 8; ++club)
        EXPECT_EQ(competition_state.team_control[club], teams::TEAM_OUT) << club;
    EXPECT_EQ(pair_of(0), std::make_pair(12, 11)); // 4th v 5th
    EXPECT_EQ(pair_of(3), std::make_pair(15, 8));  // 1st v 8th
}

TEST_F(CompetitionRounds, AHumanClubWinsTheCupThroughRoundsOneTwoThreeAndFive) {
    teams::game_type = teams::GAME_PRE_SEASON;
    competition::reset_competition();
    for (int club = 0; club < 16; ++club)
        competition_state.team_control[club] = teams::TEAM_COMPUTER;
    competition_state.team_control[0] = teams::TEAM_HUMAN;
    competition_state.round = 1;
    // Only the first round is prepared by hand. play_competition_round leaves the next one paired
    // and ready, which is why play_out can call it again and again with nothing between.
    frontend::prepare_competition_round();
    play_out(); // the fake launch lets the home club win by a point; club 0 is at home in every round
    // Round 4 is stepped over on the way from 3 to 5, so four matches make the whole cup. The last
    // round ends the competition, shows the winner once and sends the flow back to its start.
    EXPECT_EQ(seen.rounds, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(orbtest::fake_round.launches, 4);
    EXPECT_EQ(frontend::competition_winner(), 0);
    EXPECT_EQ(seen.winners, 1);
    EXPECT_EQ(seen.findings, 4) << "a round with a human match shows its findings";
    EXPECT_EQ(seen.ladders, 0);
    EXPECT_EQ(frontend::next_flow, frontend::initial_flow);
}

TEST_F(CompetitionRounds, ABeatenHumanClubIsOutAndTheCupGoesOnSimulated) {
    teams::game_type = teams::GAME_PRE_SEASON;
    competition::reset_competition();
    for (int club = 0; club < 16; ++club)
        competition_state.team_control[club] = teams::TEAM_COMPUTER;
    competition_state.team_control[0] = teams::TEAM_HUMAN;
    competition_state.round = 1;
    frontend::prepare_competition_round();
    // Club 0 is at home in its first match, so 20-70 beats it. It is then handed to the computer
    // rather than marked out, and with no human left the other rounds run without a launch.
    orbtest::fake_round.scores = {{20, 70}};
    ASSERT_TRUE(frontend::play_competition_round());
    EXPECT_EQ(competition_state.team_control[0], teams::TEAM_COMPUTER);
    EXPECT_EQ(competition::human_in_competition, 0);
    // The first round was played by the direct call above, so play_out starts its list at 2.
    play_out();
    EXPECT_EQ(seen.rounds, (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(orbtest::fake_round.launches, 1) << "the later rounds are simulated";
    EXPECT_EQ(seen.findings, 1);
    EXPECT_NE(frontend::competition_winner(), 0);
    // A negative answer would also differ from 0, so this check is needed to show that some club
    // did win.
    EXPECT_GE(frontend::competition_winner(), 0);
}

TEST_F(CompetitionRounds, TheFinalEightTakesOnlyFinalistsAsHumans) {
    teams::game_type = teams::GAME_FINAL_EIGHT;
    // The list opens with club 0 already human, so seven toggles fill the eight finalist places.
    // The ninth is refused with NO_MORE_TEAMS, the same answer confirm_final_eight gives below for
    // an eight it can't accept.
    competition::enter_team_list(); // club 0 starts human
    for (int club = 1; club < 8; ++club)
        ASSERT_EQ(competition::toggle_team_list(club), 0);
    EXPECT_EQ(competition::toggle_team_list(8), competition::NO_MORE_TEAMS) << "a ninth human finalist";
    competition::confirm_competition_teams();
    competition::draw_competition_teams();

    int8_t places[8];
    frontend::default_final_eight_places(places);
    EXPECT_EQ(std::vector<int8_t>(places, places + 8), (std::vector<int8_t>{9, 15, 13, 8, 0, 12, 14, 4}));
    // Human clubs 1 to 3 are left out of the default eight: refused, nothing changed.
    const teams::CompetitionState before = competition_state;
    EXPECT_EQ(frontend::confirm_final_eight(places), competition::NO_MORE_TEAMS);
    EXPECT_EQ(std::memcmp(before.slot_team, competition_state.slot_team, sizeof before.slot_team), 0);
    // Club 6 stands in two places and human club 7 in none, so the eight entries name only seven
    // clubs.
    const int8_t twice[8] = {0, 1, 2, 3, 4, 5, 6, 6};
    EXPECT_EQ(frontend::confirm_final_eight(twice), competition::NO_MORE_TEAMS);

    // The reverse order makes place and club differ everywhere, so the checks below show that the
    // order chosen is kept. The same eight have to reach slot_team and final_eight_finalists, and
    // the clubs outside them become TEAM_OUT.
    const int8_t chosen[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_EQ(frontend::confirm_final_eight(chosen), 0);
    EXPECT_EQ(competition_state.chosen_count, 8u);
    for (int place = 0; place < 8; ++place) {
        EXPECT_EQ(competition_state.slot_team[place], chosen[place]);
        EXPECT_EQ(competition::final_eight_finalists[place], chosen[place]);
        EXPECT_EQ(competition::final_eight_table_bytes[place], teams::TEAM_HUMAN);
    }
    for (int club = 8; club < 16; ++club)
        EXPECT_EQ(competition_state.team_control[club], teams::TEAM_OUT);
}

void clear_match_players() {
    // The match state outlives a launch. Without this, the injured man of the first match would
    // still be in his slot when the second match's findings are booked, and would be booked for
    // another club.
    for (match::MatchTeam& team : match::match_state.teams)
        for (auto& slot : team.players)
            slot.player = match::MatchPlayer{};
}

// Two human matches in round 1 of a season (9 v 8 and 3 v 10), each leaving an injured or reported man.
void launch_with_findings(int) {
    // The count before this launch tells the two matches apart: 0 is 9 v 8, 1 is 3 v 10. Index 0
    // of the teams is the home side, so the first match injures a man of club 9 and reports one of
    // club 8.
    const int n = orbtest::fake_round.launches++;
    clear_match_players();
    match::MatchTeam* teams = match::match_state.teams;
    if (n == 0) {
        teams[0].players[5].player.guernsey = 5;
        teams[0].players[5].player.injured = 1;
        teams[0].players[5].player.injury_kind = 3;
        teams[1].players[2].player.guernsey = 2;
        teams[1].players[2].player.reports = 8;
    } else {
        teams[0].players[4].player.guernsey = 4;
        teams[0].players[4].player.injured = 1;
        teams[0].players[4].player.injury_kind = 1;
    }
    teams[0].score = 50;
    teams[1].score = 40;
}

TEST_F(CompetitionRounds, EveryHumanMatchOfARoundIsBookedOnceAndItsWeeksCountDown) {
    for (int club = 0; club < 16; ++club)
        competition_state.team_control[club] = teams::TEAM_COMPUTER;
    competition_state.team_control[9] = teams::TEAM_HUMAN;
    competition_state.team_control[3] = teams::TEAM_HUMAN;
    competition_state.round = 1;
    frontend::prepare_competition_round();
    competition::round_hooks.launch_match = [](int more) {
        launch_with_findings(more);
        return true;
    };
    // The bookings' draws, worked out from the same seed: kind 3 is 1 + r % 2 weeks, kind 1 2 + r % 10;
    // eight reports suspend on every one of three tries.
    platform::seed_random(77);
    // A braced list is evaluated from left to right, so r[0] is the first draw. In booking order
    // r[0] sets club 9's injury, r[1] to r[3] are the three suspension tries for club 8, and r[4]
    // sets club 3's injury.
    const int32_t r[6] = {platform::random_number(), platform::random_number(), platform::random_number(),
                          platform::random_number(), platform::random_number(), platform::random_number()};
    // Seeding again makes the round draw the same numbers. This works only while the simulated
    // matches of the round leave this generator alone; the check on r[5] would fail if anything
    // else drew from it.
    platform::seed_random(77);
    ASSERT_TRUE(frontend::play_competition_round());
    EXPECT_EQ(orbtest::fake_round.launches, 2);
    // Two human matches were played, yet the findings and the ladder come up once, for the round
    // as a whole.
    EXPECT_EQ(seen.findings, 1);
    EXPECT_EQ(seen.ladders, 1);
    const competition::AbsenceRecord* records = competition::absence_records;
    // One count down has already passed on the way to round 2.
    EXPECT_EQ(records[9].injury_weeks[5] + 1, 1 + r[0] % 2);
    // Three successful tries make three weeks, of which two are left after the count down; adding
    // one gives back what was booked.
    EXPECT_EQ(records[8].suspension_weeks[2] + 1, 3);
    EXPECT_EQ(records[3].injury_weeks[4] + 1, 2 + r[4] % 10);
    EXPECT_EQ(platform::random_number(), r[5]) << "five draws: each match booked once";
    EXPECT_EQ(records[9].injured[5], r[0] % 2 == 0 ? 0u : 1u) << "a one-week injury is over";

    // Round by round the weeks run out and the records clear.
    competition::round_hooks.launch_match = [](int) {
        // Empties the slots so that the later rounds book no new absences. Otherwise the injured
        // man left by the last launch would be booked again and his weeks would not run out.
        clear_match_players();
        match::match_state.teams[0].score = 50;
        match::match_state.teams[1].score = 40;
        return true;
    };
    // Kind 1 lasts at most 2 + 9 = 11 weeks and one has already passed. These eleven rounds count
    // down more than the ten that can be left, so every record must be clear afterwards whatever
    // the draws were.
    for (int round = 2; round <= 12; ++round)
        ASSERT_TRUE(frontend::play_competition_round());
    for (int club = 0; club < 16; ++club)
        for (int p = 0; p < teams::SQUAD_SIZE; ++p) {
            EXPECT_EQ(records[club].injured[p], 0u);
            EXPECT_EQ(records[club].suspended[p], 0u);
        }
}

TEST_F(CompetitionRounds, BetweenRoundsTheStatisticsAreTheLastHumanMatchs) {
    for (int club = 0; club < 16; ++club)
        competition_state.team_control[club] = teams::TEAM_COMPUTER;
    competition_state.team_control[12] = teams::TEAM_HUMAN; // round 1, match 3: 12 v 7
    competition_state.round = 1;
    frontend::prepare_competition_round();
    // No human match has been played yet, so there is nothing to show between rounds. The same
    // question is answered with yes after the round.
    EXPECT_FALSE(frontend::statistics_available(frontend::STATISTICS_BETWEEN_ROUNDS));
    competition::round_hooks.launch_match = [](int) {
        match::MatchTeam* teams = match::match_state.teams;
        teams[0].goals = 13;
        teams[0].behinds = 9;
        teams[0].score = 87;
        teams[1].goals = 7;
        teams[1].behinds = 12;
        teams[1].score = 54;
        // Nine minutes at 62 ticks a second, which the header must show as 09:00.
        match::match_state.globals.total_time_ticks = 62 * 60 * 9;
        return true;
    };
    ASSERT_TRUE(frontend::play_competition_round());
    // The simulated matches after it and the next round's set-up have moved the live teams on.
    competition::set_match_teams(3, 4);
    host::set_install_dir(orbtest::bin_dir());
    base::load_language_file();
    host::reset_paths();
    // The live teams are now 3 and 4, the kept match was 12 v 7. If clubs 12 and 3 had the same
    // name, the check on the home name would pass even with the live teams shown.
    ASSERT_STRNE(base::get_language_string(12), base::get_language_string(3));
    ASSERT_TRUE(frontend::statistics_available(frontend::STATISTICS_BETWEEN_ROUNDS));
    EXPECT_STREQ(frontend::statistics_team_name(frontend::STATISTICS_BETWEEN_ROUNDS, 0),
                 base::get_language_string(12));
    EXPECT_STREQ(frontend::statistics_team_name(frontend::STATISTICS_BETWEEN_ROUNDS, 1),
                 base::get_language_string(7));

    const std::vector<frontend::StatisticsLine> totals =
        frontend::statistics_totals(frontend::STATISTICS_BETWEEN_ROUNDS);
    ASSERT_GE(totals.size(), 3u);
    // Cell 0 is the home side and cell 2 the away side. The first three rows are goals, behinds
    // and points, so row 2 can be checked against the others: 6 * 13 + 9 = 87 and 6 * 7 + 12 = 54.
    const auto cells = [&](size_t row) {
        return std::make_pair(totals[row].cells[0].text, totals[row].cells[2].text);
    };
    EXPECT_EQ(cells(0), std::make_pair(std::string("13"), std::string("7")));
    EXPECT_EQ(cells(1), std::make_pair(std::string("9"), std::string("12")));
    EXPECT_EQ(cells(2), std::make_pair(std::string("87"), std::string("54")));
    EXPECT_EQ(frontend::statistics_header(frontend::STATISTICS_BETWEEN_ROUNDS)[0], "Elapsed Time: 09:00");
    // The round's results tell the human match in its goals and behinds, the others in theirs.
    char text[24];
    competition::format_slot_score(3, 0, text, sizeof text);
    EXPECT_STREQ(text, "13.9 (87)");
    for (int slot = 0; slot < 8; ++slot)
        for (int side = 0; side < 2; ++side) {
            // For both sides of all eight matches, launched or simulated, six points a goal plus
            // the behinds must equal the recorded score. A tally that isn't written together with
            // its score breaks this.
            const competition::SlotTally& tally = competition::slot_tallies[slot];
            const teams::ScorePair& score = competition_state.scores[slot];
            EXPECT_EQ(6 * tally.goals[side] + tally.behinds[side], side == 0 ? score.home : score.away)
                << slot;
        }
}

} // namespace

namespace {

// A season the computer plays alone, three rounds in, saved as the between-rounds menu saves it.
std::vector<uint8_t> season_saved_after_round_three() {
    // Resets the world itself because the test calls this twice and compares the bytes: both runs
    // need the same starting state and the same random numbers.
    orbtest::reset_competition_world();
    competition::reset_competition();
    for (int club = 0; club < 16; ++club)
        competition_state.team_control[club] = teams::TEAM_COMPUTER;
    competition_state.round = 1;
    frontend::prepare_competition_round();
    // EXPECT is needed here, since ASSERT returns without a value and gtest allows it only in
    // functions that return void.
    for (int round = 1; round <= 3; ++round)
        EXPECT_TRUE(frontend::play_competition_round());
    return frontend::write_saved_game(frontend::capture_saved_game());
}

TEST_F(CompetitionRounds, ASavedSeasonGoesOnAtItsNextRoundWithTheSameLadder) {
    const std::vector<uint8_t> saved = season_saved_after_round_three();
    EXPECT_EQ(saved, season_saved_after_round_three()) << "the same game saves the same bytes";
    std::vector<uint8_t> block;
    // Taken from the live state, which the second call has left just after round three, with round
    // 4 already prepared. It is the reference for the state after loading.
    teams::write_competition_state(competition_state, block);

    // Another program run: a fresh world, then the file loaded.
    orbtest::reset_competition_world();
    // Set to another type on purpose, so that the season found below can only have come from the
    // file.
    teams::game_type = teams::GAME_SINGLE;
    frontend::SavedGame game;
    // Reading fills only the record, applying moves it into the globals, and resuming acts on
    // those globals. The three calls have to come in this order.
    ASSERT_TRUE(frontend::read_saved_game(saved, &game));
    frontend::apply_saved_game(game);
    ASSERT_TRUE(frontend::resume_loaded_competition());
    EXPECT_EQ(teams::game_type, teams::GAME_PREMIERSHIP);
    EXPECT_EQ(competition_state.round, 4);
    EXPECT_STREQ(frontend::competition_round_name(), "Round 4");
    std::vector<uint8_t> loaded;
    teams::write_competition_state(competition_state, loaded);
    std::vector<uint8_t> expected = block;
    // The round on show has its fixtures in place, as before saving.
    EXPECT_EQ(loaded, expected);
    // Playing on shows that the loaded round can be used and not just compared: round 4 is played
    // and 5 is made ready.
    EXPECT_TRUE(frontend::play_competition_round());
    EXPECT_EQ(competition_state.round, 5);

    // A single match's file goes on at the title.
    teams::game_type = teams::GAME_SINGLE;
    // The same record with only its type changed. Resuming then answers false, which tells the
    // caller that there is no competition to go on with.
    game.game_type = teams::GAME_SINGLE;
    frontend::apply_saved_game(game);
    EXPECT_FALSE(frontend::resume_loaded_competition());
}

} // namespace
