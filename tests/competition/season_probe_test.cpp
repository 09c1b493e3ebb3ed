/*
 * Runs the built season_probe program three times, twice with one seed and once with another, and
 * checks what it prints. Equal seeds must give identical text and different seeds different text.
 * The first run's output is then parsed into match results and ladder rows, which are held against
 * the rules of the competition: matches per round, ladder arithmetic, finals pairings and decided
 * finals. The parser depends on the probe's line formats, so the two must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

struct Result {
    std::string kind;
    int round;
    int home;
    int away;
    int home_score;
    int away_score;
};

struct SeasonRun {
    std::vector<Result> results;
    std::vector<std::vector<int>>
        ladder; // place, team, wins, draws, losses, for, against, percentage, points
    std::vector<std::string> lines;
};

// Lines of other kinds, such as the premiers and the checksum, are kept in lines alone.
SeasonRun parse(const std::string& out) {
    SeasonRun run;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        run.lines.push_back(line);
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "ladder") {
            // The row starts as nine zeros, so a line with too few numbers leaves zeros at its
            // end.
            std::vector<int> row(9);
            for (int& value : row)
                words >> value;
            run.ladder.push_back(row);
        } else if (kind == "season" || kind == "final8" || kind == "cup") {
            // "cup R3 5-12 88-71" becomes round 3, home 5, away 12, scores 88 and 71. A "none"
            // line adds no result.
            std::string round;
            std::string teams;
            std::string scores;
            words >> round >> teams >> scores;
            if (teams == "none" || round.empty() || round[0] != 'R')
                continue;
            Result r{kind, std::stoi(round.substr(1)), 0, 0, 0, 0};
            std::sscanf(teams.c_str(), "%d-%d", &r.home, &r.away);
            std::sscanf(scores.c_str(), "%d-%d", &r.home_score, &r.away_score);
            run.results.push_back(r);
        }
    }
    return run;
}

// A round without matches has no entry, so comparing whole maps also catches a missing or an extra
// round.
std::map<int, int> count_by_round(const SeasonRun& run, const std::string& kind) {
    std::map<int, int> counts;
    for (const Result& r : run.results)
        if (r.kind == kind)
            ++counts[r.round];
    return counts;
}

TEST(SeasonProbe, PlaysASeasonFinalEightAndCupTheSameWayFromOneSeed) {
    const std::string probe = orbtest::built_program("season_probe");
    const auto first = orbtest::run_process(probe, {"12345"});
    const auto second = orbtest::run_process(probe, {"12345"});
    const auto other = orbtest::run_process(probe, {"54321"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, other.out);

    const SeasonRun run = parse(first.out);
    const std::map<int, int> season = count_by_round(run, "season");
    ASSERT_EQ(season.size(), 22u);
    for (const auto& [round, matches] : season)
        EXPECT_EQ(matches, 8) << "round " << round;

    for (const Result& r : run.results) {
        EXPECT_GE(r.home_score, 1) << r.kind << " R" << r.round;
        EXPECT_GE(r.away_score, 1) << r.kind << " R" << r.round;
        const int winning = std::max(r.home_score, r.away_score);
        const int losing = std::min(r.home_score, r.away_score);
        // The loser needs at least a third of the winner's score, rounded down: 33 against 100.
        EXPECT_GE(losing, winning / 3) << r.kind << " R" << r.round;
        // Season matches may be drawn, but a finals or cup match has to produce a team for the
        // next round.
        if (r.kind != "season") {
            EXPECT_NE(r.home_score, r.away_score) << r.kind << " R" << r.round << " is decided";
        }
    }

    ASSERT_EQ(run.ladder.size(), 16u);
    int points_for = 0;
    int points_against = 0;
    for (const std::vector<int>& row : run.ladder) {
        // Each team plays once a round, so its wins, draws and losses add up to the 22 rounds.
        EXPECT_EQ(row[2] + row[3] + row[4], 22);
        EXPECT_EQ(row[8], 4 * row[2] + 2 * row[3]);
        points_for += row[5];
        points_against += row[6];
    }
    // A point for one team is a point against another, so the two totals over the whole ladder
    // must agree.
    EXPECT_EQ(points_for, points_against);
    for (size_t i = 1; i < run.ladder.size(); ++i)
        EXPECT_GE(run.ladder[i - 1][8], run.ladder[i][8]);

    // The first week of the final eight from the top eight: 4 v 5, 3 v 6, 2 v 7, 1 v 8.
    EXPECT_EQ(count_by_round(run, "final8"), (std::map<int, int>{{2, 4}, {3, 2}, {4, 2}, {5, 1}}));
    // Ladder places count from 1, hence the - 1 when indexing: place 4 is ladder[3], and its
    // column 1 is the team. Pairs are listed in the order the probe prints the matches.
    const int week_one[4][2] = {{4, 5}, {3, 6}, {2, 7}, {1, 8}};
    int slot = 0;
    for (const Result& r : run.results) {
        if (r.kind != "final8" || r.round != 2)
            continue;
        EXPECT_EQ(r.home, run.ladder[week_one[slot][0] - 1][1]);
        EXPECT_EQ(r.away, run.ladder[week_one[slot][1] - 1][1]);
        ++slot;
    }
    // The cup plays rounds 1, 2, 3 and 5.
    EXPECT_EQ(count_by_round(run, "cup"), (std::map<int, int>{{1, 8}, {2, 4}, {3, 2}, {5, 1}}));
    EXPECT_NE(first.out.find("cup R4 none"), std::string::npos);
    EXPECT_NE(first.out.find("checksum "), std::string::npos);
}

} // namespace
