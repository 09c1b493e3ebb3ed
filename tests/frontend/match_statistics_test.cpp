// The statistics screen's tables from a match with chosen counters: the header, the seven totals rows,
// a team page with its players, total and controllers, and where each mode takes its figures from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "competition/competition.h"
#include "frontend/controls.h"
#include "frontend/match_statistics.h"
#include "frontend/screens.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "teams/team_database.h"

using namespace orb;
using namespace orb::frontend;

namespace {

std::string cell_text(A_CONTROL* cell) {
    const char* text = control_data<A_STRING_CONTROL>(cell)->fields.text;
    return text != nullptr ? text : "";
}

// A page button's action, as a click on it runs it.
void press(int item) {
    Icon* icon = const_cast<Icon*>(match_statistics_screen.items[item].icon_template);
    icon->states[ICON_SELECTED].on_action(ICON_SELECTED, icon, &match_statistics_screen);
}

std::vector<std::string> texts(const StatisticsLine& line) {
    std::vector<std::string> out;
    for (const StatisticsCell& cell : line.cells)
        out.push_back(cell.text);
    return out;
}

class MatchStatistics : public ::testing::Test {
protected:
    void SetUp() override {
        match::clear_match_state_block();
        teams::use_builtin_teams();
        teams::match_settings.quarter_length = 4;
        match::match_state.conditions.quarter_display_ticks = 4 * match::TICKS_PER_MINUTE;
        platform::reset_controllers();
        set_team(match::match_state.teams[0], 12, 8, 80, 5, 31, 90, 140, 60, 75);
        set_team(match::match_state.teams[1], 9, 14, 68, 7, 28, 85, 120, 55, 66);
        competition::match_team_backups[0] = competition::match_team_backups[1] = match::MatchTeam{};
        set_team(competition::match_team_backups[0], 3, 4, 22, 1, 2, 3, 4, 5, 6);
    }
    void TearDown() override {
        match::clear_match_state_block();
        competition::match_team_backups[0] = competition::match_team_backups[1] = match::MatchTeam{};
        platform::reset_controllers();
    }
    static void set_team(match::MatchTeam& t, int goals, int behinds, int score, int frees, int tackles,
                         int passes, int kicks, int targets, int handballs) {
        t.goals = static_cast<int16_t>(goals);
        t.behinds = static_cast<int16_t>(behinds);
        t.score = static_cast<int16_t>(score);
        t.free_kicks = static_cast<int16_t>(frees);
        t.tackles = static_cast<uint16_t>(tackles);
        t.passes = static_cast<uint16_t>(passes);
        t.kicks = static_cast<uint16_t>(kicks);
        t.handball_targets = static_cast<uint16_t>(targets);
        t.handballs = static_cast<uint16_t>(handballs);
    }
};

TEST_F(MatchStatistics, TheHeaderAndTheSevenTotalsRows) {
    match::match_state.globals.total_time_ticks = 61 * TICKS_PER_SECOND + 30;
    const std::vector<std::string> header = statistics_header(STATISTICS_PAUSED);
    EXPECT_EQ(header[0], "Elapsed Time: 01:01");
    EXPECT_EQ(header[1], "Quarter Length: 4 mins");
    EXPECT_EQ(elapsed_time_text(0), "Elapsed Time: 00:00");
    EXPECT_EQ(elapsed_time_text(62 * 3725), "Elapsed Time: 62:05");

    const std::vector<std::vector<std::string>> expected = {
        {"12", "Goals", "9"},
        {"8", "Behinds", "14"},
        {"80", "Points", "68"},
        {"5", "Free Kicks", "7"},
        {"31", "Tackles Made", "28"},
        {"90 / 140", "Completed Kicks", "85 / 120"},
        {"60 / 75", "Completed Handballs", "55 / 66"},
    };
    for (const int32_t mode : {STATISTICS_PAUSED, STATISTICS_AFTER_MATCH}) {
        const std::vector<StatisticsLine> rows = statistics_totals(mode);
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(texts(rows[i]), expected[i]) << "mode " << mode << " row " << i;
    }
    // Between rounds the figures are the copies kept after the last human match.
    const std::vector<StatisticsLine> kept = statistics_totals(STATISTICS_BETWEEN_ROUNDS);
    EXPECT_EQ(texts(kept[0]), (std::vector<std::string>{"3", "Goals", "0"}));
    EXPECT_EQ(texts(kept[6]), (std::vector<std::string>{"5 / 6", "Completed Handballs", "0 / 0"}));
}

// The quarter length is the match's own: one chosen from its pause for the next match (4 minutes here)
// does not change it, during the match, after it or between the rounds of a competition.
TEST_F(MatchStatistics, TheHeaderDescribesTheMatchPlayed) {
    match::match_state.conditions.quarter_display_ticks = 2 * match::TICKS_PER_MINUTE;
    competition::last_human_match = {{0, 1}, 0, 6};
    EXPECT_EQ(statistics_header(STATISTICS_PAUSED)[1], "Quarter Length: 2 mins");
    EXPECT_EQ(statistics_header(STATISTICS_AFTER_MATCH)[1], "Quarter Length: 2 mins");
    EXPECT_EQ(statistics_header(STATISTICS_BETWEEN_ROUNDS)[1], "Quarter Length: 6 mins");
    competition::last_human_match = {};
}

TEST_F(MatchStatistics, ATeamPageListsItsPlayersTheTotalAndItsControllers) {
    const teams::TeamRecord* club = teams::database_club(0);
    ASSERT_NE(club, nullptr);
    match::MatchTeam& home = match::match_state.teams[0];
    for (int slot = 0; slot < 3; ++slot) {
        match::MatchPlayer& p = home.players[slot].player;
        p.record = club->squad[slot];
        p.guernsey = static_cast<uint8_t>(slot);
        p.goals = static_cast<uint8_t>(slot + 1);
        p.marks = 4;
        p.uncontested_possessions = 2;
        p.contested_possessions = static_cast<uint8_t>(slot);
        p.tackles_made = 1;
    }
    home.players[1].player.free_kicks = 2;
    platform::build_controller_records();
    platform::set_controller_side(platform::keyboard_controller_index(), -1);
    const std::vector<StatisticsLine> page = statistics_team_page(STATISTICS_PAUSED, 0);
    // Name, heading, three players, total, controllers.
    ASSERT_EQ(page.size(), 7u);
    EXPECT_EQ(texts(page[0])[0].rfind("Team Name:  ", 0), 0u);
    const std::vector<std::string> second = texts(page[3]);
    const std::string name(reinterpret_cast<const char*>(teams::player_record(club->squad[1])->bytes));
    EXPECT_EQ(second, (std::vector<std::string>{"2", name, "2", "0", "4", "3", "1", "2"}));
    EXPECT_EQ(texts(page[5]), (std::vector<std::string>{"", "Team Total", "6", "0", "12", "9", "3", "2"}));
    EXPECT_EQ(texts(page[6]), (std::vector<std::string>{"Controllers: Keyboard"}));
    EXPECT_EQ(list_controllers_by_team(1), std::vector<std::string>{});
}

// Entering builds the panel: the two header lines at x 523 (no font is loaded here, so each fits), y 22
// and 42, and the list of the seven totals rows, each its label with the home cell left of it and the
// away cell right of it on the same line. The totals show on their page only; leaving frees it all.
TEST_F(MatchStatistics, ThePanelHoldsTheHeaderAndTheSevenTotalsRows) {
    reset_icon_table();
    reset_runner_state();
    match::match_state.globals.total_time_ticks = 61 * TICKS_PER_SECOND;
    statistics_screen_state = {STATISTICS_PAUSED, PAGE_TOTALS};
    match_statistics_screen.on_enter(&match_statistics_screen);
    const StatisticsPanel& p = statistics_panel;
    ASSERT_NE(p.panel, nullptr);
    const std::vector<std::string> header = statistics_header(STATISTICS_PAUSED);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(p.header[i], nullptr);
        EXPECT_EQ(cell_text(p.header[i]), header[static_cast<size_t>(i)]);
        EXPECT_EQ(control_absolute_x(p.header[i]), 523);
        EXPECT_EQ(control_absolute_y(p.header[i]), i == 0 ? 22 : 42);
        EXPECT_TRUE(is_control_drawn(p.header[i]));
    }

    ASSERT_NE(p.totals, nullptr);
    const base::A_LLIST* rows = control_data<A_LIST_CONTROL>(p.totals)->fields.items;
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count, 7);
    const std::vector<StatisticsLine> expected = statistics_totals(STATISTICS_PAUSED);
    int32_t last_y = -1;
    for (int32_t i = 0; i < 7; ++i) {
        auto* row = static_cast<A_CONTROL*>(get_list_node(rows, i)->data);
        ASSERT_NE(row->children, nullptr);
        ASSERT_EQ(row->children->count, 2) << "row " << i;
        auto* home = static_cast<A_CONTROL*>(get_list_node(row->children, 0)->data);
        auto* away = static_cast<A_CONTROL*>(get_list_node(row->children, 1)->data);
        const std::vector<std::string> want = texts(expected[static_cast<size_t>(i)]);
        EXPECT_EQ((std::vector<std::string>{cell_text(home), cell_text(row), cell_text(away)}), want);
        const int32_t y = control_absolute_y(row);
        EXPECT_GT(y, last_y) << "row " << i << " below the last";
        last_y = y;
        EXPECT_EQ(control_absolute_y(home), y);
        EXPECT_EQ(control_absolute_y(away), y);
        EXPECT_LT(control_absolute_x(home), control_absolute_x(row));
        EXPECT_GT(control_absolute_x(away), control_absolute_x(row));
        EXPECT_TRUE(is_control_drawn(home) && is_control_drawn(away)) << "row " << i;
    }

    // Items: OK, Previous Page, Next Page. The team pages hide the totals; the totals page shows them.
    press(2);
    EXPECT_EQ(statistics_screen_state.page, 1);
    EXPECT_FALSE(is_control_drawn(p.totals));
    EXPECT_TRUE(is_control_drawn(p.header[0]));
    press(1);
    EXPECT_EQ(statistics_screen_state.page, PAGE_TOTALS);
    EXPECT_TRUE(is_control_drawn(p.totals));
    press(1);
    EXPECT_EQ(statistics_screen_state.page, 4);
    EXPECT_FALSE(is_control_drawn(p.totals));

    match_statistics_screen.on_leave(&match_statistics_screen);
    EXPECT_EQ(statistics_panel.panel, nullptr);
    EXPECT_EQ(icon_table.count, 0) << "the cells' icons left behind";
}

// Between rounds before any match of the player's: the header and the notice, no totals.
TEST_F(MatchStatistics, WithoutAMatchPlayedThePanelHasNoTotals) {
    reset_icon_table();
    reset_runner_state();
    competition::last_human_match = {};
    statistics_screen_state = {STATISTICS_BETWEEN_ROUNDS, PAGE_TOTALS};
    match_statistics_screen.on_enter(&match_statistics_screen);
    EXPECT_NE(statistics_panel.header[1], nullptr);
    EXPECT_EQ(statistics_panel.totals, nullptr);
    EXPECT_EQ(statistics_panel.panel->count, 3) << "two header lines and the notice";
    match_statistics_screen.on_leave(&match_statistics_screen);
    EXPECT_EQ(icon_table.count, 0);
}

} // namespace
