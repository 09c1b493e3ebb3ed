/*
 * Checks how injuries and reports turn into weeks of absence. Random outcomes are tested by
 * repeating a call thousands of times and comparing the lowest and highest results with a table,
 * while replaying the seeded stream shows how many values a hearing takes. The last test sets up
 * match players, runs the review and follows it into two places: findings kept by side and match
 * slot, and absence records kept by club and guernsey number.
 */
#include <gtest/gtest.h>

#include <set>

#include "competition_fixture.h"

using namespace orb::competition;
using namespace orb::teams;
namespace match = orb::match;
namespace platform = orb::platform;

namespace {

class Tribunal : public testing::Test {
protected:
    Tribunal() { orbtest::reset_competition_world(); }
};

TEST_F(Tribunal, InjuryWeeksByKind) {
    // Weeks run from base to base + spread - 1, so kind 1 gives 2 to 11. The distinct count
    // together with both ends shows that every value in between turns up.
    const int base[INJURY_KINDS] = {2, 2, 1, 1, 1, 1, 3, 1};
    const int spread[INJURY_KINDS] = {8, 10, 4, 2, 2, 3, 8, 4};
    for (int kind = 0; kind < INJURY_KINDS; ++kind) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(set_injury(4, 17, kind), 17);
            EXPECT_EQ(absence_records[4].injured[17], 1u);
            EXPECT_EQ(absence_records[4].injury_kind[17], kind);
            seen.insert(absence_records[4].injury_weeks[17]);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), spread[kind]) << kind;
        EXPECT_EQ(*seen.begin(), base[kind]) << kind;
        EXPECT_EQ(*seen.rbegin(), base[kind] + spread[kind] - 1) << kind;
    }
    // A kind beyond the table counts as the last kind.
    set_injury(4, 17, 200);
    EXPECT_EQ(absence_records[4].injury_kind[17], 7);
    EXPECT_LE(absence_records[4].injury_weeks[17], 4);
    // Clubs run from 0 to 15 and squad positions from 0 to 41, so 16 and 42 are the first values
    // refused.
    EXPECT_EQ(set_injury(16, 0, 1), -1);
    EXPECT_EQ(set_injury(0, 42, 1), -1);
}

// How many values of the 15-bit stream one call takes.
int draws_taken(int reports, int serious) {
    // The value following the call is remembered, then the same seed is replayed until it appears:
    // if the call took two values, the match comes at n = 2.
    platform::seed_random(1);
    judge_reports(0, 1, reports, serious);
    const int32_t next = platform::random_number();
    platform::seed_random(1);
    for (int n = 0; n < 8; ++n)
        if (platform::random_number() == next)
            return n;
    return -1;
}

TEST_F(Tribunal, ReportsBeforeTheTribunal) {
    struct Case {
        int reports;
        int serious;
        int tries;
        int fewest; // weeks over many hearings; 0 also means "not suspended"
        int most;
    };
    // In the rows below four reports nothing is drawn, even with nine serious ones. In the others
    // serious reports shift the range: {4, 0} gives 0 to 2 weeks, {4, 1} 1 to 3 and {4, 5} 3 to 5.
    const Case cases[] = {
        {3, 5, 0, 0, 0}, {0, 9, 0, 0, 0}, {4, 0, 2, 0, 2},  {5, 0, 2, 0, 2},
        {7, 0, 3, 0, 3}, {8, 0, 3, 3, 3}, {12, 0, 3, 3, 3}, {4, 1, 2, 1, 3},
        {4, 5, 2, 3, 5}, {8, 2, 3, 4, 4}, {9, 9, 3, 6, 6},  {6, 20, 3, 6, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draws_taken(c.reports, c.serious), c.tries) << c.reports << " " << c.serious;
        std::set<int> seen;
        int suspended = 0;
        for (int i = 0; i < 3000; ++i) {
            // Each hearing starts from an empty record, so the weeks read below come from this
            // call alone.
            absence_records[0] = AbsenceRecord{};
            judge_reports(0, 1, c.reports, c.serious);
            const int weeks = absence_records[0].suspension_weeks[1];
            EXPECT_EQ(absence_records[0].suspended[1], weeks > 0 ? 1u : 0u);
            suspended += weeks > 0;
            seen.insert(weeks);
        }
        EXPECT_EQ(*seen.begin(), c.fewest) << c.reports << " " << c.serious;
        EXPECT_EQ(*seen.rbegin(), c.most) << c.reports << " " << c.serious;
        // 1 - 0.8 * 0.8 = 0.36, about 1080 of 3000 hearings; the bounds of 900 and 1260 leave room
        // for chance.
        if (c.reports == 4 && c.serious == 0) {
            // Two tries of one in five: suspended in 36 % of hearings.
            EXPECT_GT(suspended, 3000 * 30 / 100);
            EXPECT_LT(suspended, 3000 * 42 / 100);
        }
    }
}

TEST_F(Tribunal, ReviewBooksBothTeamsOfTheLastMatch) {
    match_settings.home_team = 2; // 41 players
    match_settings.away_team = 1; // 42 players
    auto player = [](int team, int slot, int number) -> match::MatchPlayer& {
        match::MatchPlayer& p = match::team_player(team, slot);
        p.guernsey = static_cast<uint8_t>(number);
        return p;
    };
    match::MatchPlayer& hurt = player(0, 3, 10);
    hurt.injured = 1;
    hurt.injury_kind = 3;
    // Two reports are listed in the findings but bring no suspension.
    player(0, 4, 12).reports = 2;
    match::MatchPlayer& last = player(1, 20, 41); // the last squad position of a full squad
    last.reports = 9;
    player(1, 6, 30).injured = 2; // only a value of 1 counts as injured

    review_match_absences();
    const MatchFindings& home = match_findings[0];
    const MatchFindings& away = match_findings[1];
    EXPECT_EQ(home.injuries, 1);
    EXPECT_EQ(home.injured[3], 1);
    EXPECT_EQ(home.reports, 1);
    EXPECT_EQ(home.reported[4], 1);
    EXPECT_EQ(away.injuries, 0);
    EXPECT_EQ(away.reports, 1);
    EXPECT_EQ(away.reported[20], 1);

    EXPECT_EQ(absence_records[2].injured[10], 1u);
    EXPECT_EQ(absence_records[2].injury_kind[10], 3);
    // Kind 3 has base 1 and spread 2, hence 1 or 2 weeks.
    EXPECT_GE(absence_records[2].injury_weeks[10], 1);
    EXPECT_LE(absence_records[2].injury_weeks[10], 2);
    EXPECT_EQ(absence_records[2].suspended[12], 0u);
    EXPECT_EQ(absence_records[1].suspended[41], 1u);
    EXPECT_EQ(absence_records[1].suspension_weeks[41], 3);
    // Squad position 41 stays inside its own club's record.
    for (int club : {0, 3})
        for (int p = 0; p < SQUAD_SIZE; ++p)
            EXPECT_EQ(absence_records[club].injured[p] + absence_records[club].suspended[p], 0u);

    // A second review starts the findings afresh.
    hurt.injured = 0;
    review_match_absences();
    EXPECT_EQ(match_findings[0].injuries, 0);
    EXPECT_EQ(match_findings[0].injured[3], 0);
}

} // namespace
