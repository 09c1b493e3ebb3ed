// After a match: injured players get weeks out by the kind of their injury, and reported players may be
// suspended by the tribunal. Kept per club and per squad player for the medical and tribunal findings.
#pragma once

#include <cstdint>

#include "teams/team_database.h"

namespace orb::competition {

inline constexpr int INJURY_KINDS = 8;

// A club's absences, by squad position (the whole squad: positions run to 41).
struct AbsenceRecord {
    uint32_t injured[teams::SQUAD_SIZE];
    uint8_t injury_kind[teams::SQUAD_SIZE];
    uint8_t injury_weeks[teams::SQUAD_SIZE];
    uint32_t suspended[teams::SQUAD_SIZE];
    uint8_t suspension_weeks[teams::SQUAD_SIZE];
};
extern AbsenceRecord absence_records[teams::COMPETITION_CLUBS];

// The last match's findings for each match team (home first), by match player slot.
struct MatchFindings {
    uint8_t injured[24];
    uint8_t reported[24];
    int32_t injuries;
    int32_t reports;
};
extern MatchFindings match_findings[2];
void reset_absences();

// Injures squad player `player` of `club` with an injury of `kind`; returns the player's index in the
// club's record, or -1 for a club or player out of range.
int set_injury(int club, int player, int kind);
// The tribunal's verdict on `reports` reports, `serious` of them serious.
void judge_reports(int club, int player, int reports, int serious);
// Books the injuries and reports of both teams of the last match.
void review_match_absences();
// A week passes: every injury and suspension has a week less, and ends at 0.
void count_down_absences();

} // namespace orb::competition
