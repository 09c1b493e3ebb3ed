// The match statistics screen: a header (elapsed time, quarter length, the two clubs), the team totals
// side by side, and a page for each team listing its players' figures, the team total and the
// controllers that played for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/lists.h"
#include "frontend/controls.h"
#include "frontend/icons.h"

namespace orb::match {
struct MatchTeam;
}

namespace orb::frontend {

// Where the figures come from: the live teams during a pause (0) or after the match (1), or the
// copies kept after a competition's last human match (2).
inline constexpr int32_t STATISTICS_PAUSED = 0;
inline constexpr int32_t STATISTICS_AFTER_MATCH = 1;
inline constexpr int32_t STATISTICS_BETWEEN_ROUNDS = 2;
// Pages: the totals, then each side's players.
inline constexpr int32_t PAGE_TOTALS = 0;
inline constexpr int32_t PAGE_HOME = 1;
inline constexpr int32_t PAGE_AWAY = 2;
inline constexpr int32_t TICKS_PER_SECOND = 62;

const match::MatchTeam& statistics_team(int32_t mode, int32_t side);

// One line of a page: text cells at their x positions.
struct StatisticsCell {
    int32_t x;
    std::string text;
};
struct StatisticsLine {
    std::vector<StatisticsCell> cells;
};

std::string elapsed_time_text(int32_t ticks);
std::string quarter_length_text(uint32_t minutes);
// The club of a side by name, from the language table.
const char* side_team_name(int32_t side);
// The club of a side whose figures the screen shows in a mode (between rounds: the last human match's).
const char* statistics_team_name(int32_t mode, int32_t side);
// False between rounds before any human match was played: there are no figures to show.
bool statistics_available(int32_t mode);
// The header: elapsed time, quarter length, home and away clubs.
std::vector<std::string> statistics_header(int32_t mode);
// The seven totals rows: label, home value, away value.
std::vector<StatisticsLine> statistics_totals(int32_t mode);
// A side's page: the club's name, each player who took part with his figures, the team total and the
// controllers that played for it.
std::vector<StatisticsLine> statistics_team_page(int32_t mode, int32_t side);
// "Keyboard" or "Joystick %d" for every controller on that side (0 home, 1 away).
std::vector<std::string> list_controllers_by_team(int32_t side);

struct StatisticsScreenState {
    int32_t mode = STATISTICS_PAUSED;
    int32_t page = PAGE_TOTALS;
};
extern StatisticsScreenState statistics_screen_state;
// The screen's panel, built on entering: the two header lines, and the totals page (the clubs' headings
// and the list of the seven totals rows, each a label with its home and away cells), shown on the totals
// page only. Freed on leaving.
struct StatisticsPanel {
    base::A_LLIST* panel = nullptr;
    A_CONTROL* header[2] = {};
    A_CONTROL* totals = nullptr;
    std::vector<A_CONTROL*> totals_page;
    bool totals_shown = false;
};
extern StatisticsPanel statistics_panel;
extern ScreenDef match_statistics_screen;
// Runs the screen from a page; Previous and Next turn the pages in place, OK or back leaves.
void run_match_statistics(int32_t mode, int32_t page);

} // namespace orb::frontend
