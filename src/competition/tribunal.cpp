/*
 * Turns what a match recorded about its players into weeks of absence, and wears those weeks down
 * again. Injuries and reports are matched to squad positions, given a random length and stored per
 * club in absence_records, while match_findings keeps what was found by match slot. The two arrays
 * are plain shared state, so a review must come after the match and before the weekly countdown.
 */
#include "competition/tribunal.h"

#include <algorithm>
#include <cstring>

#include "competition/competition.h"
#include "match/records.h"
#include "platform/random.h"

namespace orb::competition {

using teams::builtin_squad_sizes;
using teams::COMPETITION_CLUBS;
using teams::match_settings;
using teams::SQUAD_SIZE;

namespace {

constexpr uint8_t INJURY_BASE[INJURY_KINDS] = {2, 2, 1, 1, 1, 1, 3, 1};
constexpr uint8_t INJURY_SPREAD[INJURY_KINDS] = {8, 10, 4, 2, 2, 3, 8, 4};
constexpr int MOST_TRIES = 3;
constexpr int MOST_WEEKS = 6;

bool valid(int club, int player) {
    return club >= 0 && club < COMPETITION_CLUBS && player >= 0 && player < SQUAD_SIZE;
}

// A new suspension replaces the weeks already held; it is not added to them.
void suspend(int club, int player, int weeks) {
    absence_records[club].suspended[player] = 1;
    absence_records[club].suspension_weeks[player] = static_cast<uint8_t>(weeks);
}

} // namespace

AbsenceRecord absence_records[COMPETITION_CLUBS];
MatchFindings match_findings[2];

void reset_absences() {
    std::memset(absence_records, 0, sizeof absence_records);
    std::memset(match_findings, 0, sizeof match_findings);
}

int set_injury(int club, int player, int kind) {
    if (!valid(club, player))
        return -1;
    // The kind comes from the match record: one outside the table counts as the last kind.
    kind = std::clamp(kind, 0, INJURY_KINDS - 1);
    AbsenceRecord& record = absence_records[club];
    record.injured[player] = 1;
    record.injury_kind[player] = static_cast<uint8_t>(kind);
    // The length is the base plus a remainder below the spread: kind 0 gives 2 to 9 weeks, kind 3
    // gives 1 or 2.
    record.injury_weeks[player] =
        static_cast<uint8_t>(INJURY_BASE[kind] + platform::random_number() % INJURY_SPREAD[kind]);
    return player;
}

void judge_reports(int club, int player, int reports, int serious) {
    if (!valid(club, player) || reports <= 3)
        return;
    // More reports mean better odds per try and more tries, each hit adding a week. Four reports
    // give two tries at 1 in 5, six give three tries at 1 in 3, and from eight on base is 0, so
    // all three tries hit.
    const int base = std::max(8 - reports, 0);
    const int tries = std::min(reports / 2, MOST_TRIES);
    int weeks = 0;
    for (int i = 0; i < tries; ++i)
        if (platform::random_number() % (base + 1) == base)
            ++weeks;
    if (weeks > 0)
        suspend(club, player, weeks);
    if (serious != 0) {
        // This second call overwrites the weeks just set. With 2 weeks found and 5 serious reports
        // it is 2 + 1 + 2 = 5.
        const int more = std::min(weeks + 1 + (serious > 3 ? serious - 3 : 0), MOST_WEEKS);
        if (more > 0)
            suspend(club, player, more);
    }
}

void review_match_absences() {
    const int8_t clubs[2] = {match_settings.home_team, match_settings.away_team};
    for (int t = 0; t < 2; ++t) {
        MatchFindings& findings = match_findings[t];
        std::memset(&findings, 0, sizeof findings);
        const int club = clubs[t];
        if (club < 0 || club >= COMPETITION_CLUBS)
            continue;
        match::MatchTeam& team = match::match_state.teams[t];
        for (int p = 0; p < builtin_squad_sizes[club]; ++p) {
            for (int slot = 0; slot < match::TEAM_SLOTS; ++slot) {
                const match::MatchPlayer& player = team.players[slot].player;
                // The guernsey number is the squad position, which links a match slot to the
                // club's record.
                if (player.guernsey != p)
                    continue;
                if (player.injured == 1) {
                    set_injury(club, p, player.injury_kind);
                    findings.injured[slot] = 1;
                    ++findings.injuries;
                }
                if (player.reports > 0) {
                    judge_reports(club, p, player.reports, player.serious_reports);
                    findings.reported[slot] = 1;
                    ++findings.reports;
                }
            }
        }
    }
}

void count_down_absences() {
    for (AbsenceRecord& record : absence_records) {
        for (int p = 0; p < SQUAD_SIZE; ++p) {
            if (record.injured[p] != 0) {
                // The test for zero follows the decrement, so a last week ends the injury in the
                // same call.
                if (record.injury_weeks[p] > 0)
                    --record.injury_weeks[p];
                if (record.injury_weeks[p] == 0)
                    record.injured[p] = 0;
            }
            if (record.suspended[p] != 0) {
                if (record.suspension_weeks[p] > 0)
                    --record.suspension_weeks[p];
                if (record.suspension_weeks[p] == 0)
                    record.suspended[p] = 0;
            }
        }
    }
}

} // namespace orb::competition
