#include "frontend/match_statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/data_set.h"
#include "base/language.h"
#include "base/program.h"
#include "competition/competition.h"
#include "frontend/control_styles.h"
#include "frontend/controls.h"
#include "frontend/flow.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "host/process.h"
#include "host/window.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "teams/team_database.h"

namespace orb::frontend {

using base::create_list;
using base::quit_flag;

using base::get_language_string;

namespace {

constexpr int32_t HEADER_X = 523;
constexpr int32_t HEADER_Y[2] = {22, 42};
constexpr int32_t HEADER_RIGHT = 620;
constexpr int32_t TEAM_HEADING_Y = 84;
constexpr int32_t LABEL_X = 224;
constexpr int32_t HOME_X = 110;
// The away column leaves room for a club's name inside the panel, which ends at x 600.
constexpr int32_t AWAY_X = 426;
constexpr int32_t PANEL_RIGHT = 592;
constexpr int32_t TABLE_Y = 140;
constexpr int32_t ROW_GAP = 36;
constexpr int32_t PAGE_Y = 92;
constexpr int32_t PAGE_GAP = 22;
// A side's players take two pages; the second ends with the team total and the controllers.
constexpr size_t ROWS_PER_PAGE = 12;
constexpr size_t PAGE_HEAD_LINES = 2;
constexpr int32_t LAST_PAGE = 4;
// Columns of a team page: number, name, then goals, behinds, marks, possessions, tackles, free kicks.
constexpr int32_t NUMBER_X = 52; // clear of the panel's left border (x 39-41)
constexpr int32_t NAME_X = 84;
constexpr int32_t FIGURE_X[6] = {300, 345, 390, 435, 490, 545};
constexpr const char* FIGURE_HEADINGS[6] = {"G", "B", "M", "P", "T", "F"};

std::string format(const char* pattern, int32_t a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, static_cast<int>(a));
    return text;
}
std::string pair_text(int32_t a, int32_t b) {
    char text[64];
    std::snprintf(text, sizeof text, "%d / %d", static_cast<int>(a), static_cast<int>(b));
    return text;
}

struct Figures {
    int32_t values[6] = {};
};
Figures player_figures(const match::MatchPlayer& p) {
    Figures f;
    f.values[0] = p.goals;
    f.values[1] = p.behinds;
    f.values[2] = p.marks;
    f.values[3] = p.uncontested_possessions + p.contested_possessions;
    f.values[4] = p.tackles_made;
    f.values[5] = p.free_kicks;
    return f;
}

StatisticsLine figures_line(const std::string& number, const std::string& name, const Figures& f) {
    StatisticsLine line;
    line.cells.push_back({NUMBER_X, number});
    line.cells.push_back({NAME_X, name});
    for (int i = 0; i < 6; ++i)
        line.cells.push_back({FIGURE_X[i], format("%d", f.values[i])});
    return line;
}

int8_t side_club(int32_t side) {
    return side == 0 ? teams::match_settings.home_team : teams::match_settings.away_team;
}

// Between rounds the figures are those of the last human match, and so are the clubs.
int8_t statistics_club(int32_t mode, int32_t side) {
    if (mode == STATISTICS_BETWEEN_ROUNDS)
        return competition::last_human_match.clubs[side == 1 ? 1 : 0];
    return side_club(side);
}

const char* club_name(int8_t club) {
    return club >= 0 ? get_language_string(static_cast<uint32_t>(club)) : "";
}

} // namespace

StatisticsScreenState statistics_screen_state;
StatisticsPanel statistics_panel;

const match::MatchTeam& statistics_team(int32_t mode, int32_t side) {
    const int32_t s = side == 1 ? 1 : 0;
    return mode == STATISTICS_BETWEEN_ROUNDS ? competition::match_team_backups[s]
                                             : match::match_state.teams[s];
}

std::string elapsed_time_text(int32_t ticks) {
    const long seconds = std::max(ticks, 0) / TICKS_PER_SECOND;
    char text[48];
    std::snprintf(text, sizeof text, "Elapsed Time: %02ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

std::string quarter_length_text(uint32_t minutes) {
    return format("Quarter Length: %d mins", static_cast<int32_t>(minutes));
}

const char* side_team_name(int32_t side) {
    return club_name(side_club(side));
}

const char* statistics_team_name(int32_t mode, int32_t side) {
    return club_name(statistics_club(mode, side));
}

bool statistics_available(int32_t mode) {
    return mode != STATISTICS_BETWEEN_ROUNDS || competition::last_human_match.clubs[0] >= 0;
}

std::vector<std::string> statistics_header(int32_t mode) {
    const int32_t elapsed = mode == STATISTICS_BETWEEN_ROUNDS ? competition::last_human_match.elapsed_ticks
                                                              : match::match_state.globals.total_time_ticks;
    // The match described, not the coming one: a length chosen from its pause waits for the next.
    const uint32_t quarter = mode == STATISTICS_BETWEEN_ROUNDS ? competition::last_human_match.quarter_length
                                                               : match::played_quarter_length();
    return {elapsed_time_text(elapsed), quarter_length_text(quarter),
            std::string("Home Team: ") + statistics_team_name(mode, 0),
            std::string("Away Team: ") + statistics_team_name(mode, 1)};
}

std::vector<StatisticsLine> statistics_totals(int32_t mode) {
    const match::MatchTeam& h = statistics_team(mode, 0);
    const match::MatchTeam& a = statistics_team(mode, 1);
    const auto row = [](const char* label, std::string home, std::string away) {
        return StatisticsLine{{{HOME_X, std::move(home)}, {LABEL_X, label}, {AWAY_X, std::move(away)}}};
    };
    return {
        row("Goals", format("%d", h.goals), format("%d", a.goals)),
        row("Behinds", format("%d", h.behinds), format("%d", a.behinds)),
        row("Points", format("%d", h.score), format("%d", a.score)),
        row("Free Kicks", format("%d", h.free_kicks), format("%d", a.free_kicks)),
        row("Tackles Made", format("%d", h.tackles), format("%d", a.tackles)),
        row("Completed Kicks", pair_text(h.passes, h.kicks), pair_text(a.passes, a.kicks)),
        row("Completed Handballs", pair_text(h.handball_targets, h.handballs),
            pair_text(a.handball_targets, a.handballs)),
    };
}

std::vector<StatisticsLine> statistics_team_page(int32_t mode, int32_t side) {
    const match::MatchTeam& team = statistics_team(mode, side);
    std::vector<StatisticsLine> lines;
    char title[96];
    std::snprintf(title, sizeof title, "Team Name:  %s", statistics_team_name(mode, side));
    lines.push_back({{{NUMBER_X, title}}});
    StatisticsLine heading{{{NUMBER_X, "Players:"}}};
    for (int i = 0; i < 6; ++i)
        heading.cells.push_back({FIGURE_X[i], FIGURE_HEADINGS[i]});
    lines.push_back(heading);
    Figures total;
    for (const match::PlayerSlot& slot : team.players) {
        const teams::PlayerRecord* record = teams::player_record(slot.player.record);
        if (record == nullptr)
            continue;
        const Figures f = player_figures(slot.player);
        for (int i = 0; i < 6; ++i)
            total.values[i] += f.values[i];
        const std::string name(
            reinterpret_cast<const char*>(record->bytes),
            ::strnlen(reinterpret_cast<const char*>(record->bytes), teams::PLAYER_NAME_BYTES));
        lines.push_back(figures_line(format("%d", slot.player.guernsey + 1), name, f));
    }
    lines.push_back(figures_line("", "Team Total", total));
    std::string controllers;
    for (const std::string& c : list_controllers_by_team(side))
        controllers = controllers.empty() ? c : controllers + ", " + c;
    if (!controllers.empty())
        lines.push_back({{{NUMBER_X, "Controllers: " + controllers}}});
    return lines;
}

std::vector<std::string> list_controllers_by_team(int32_t side) {
    constexpr int32_t JOYSTICK = 1;
    constexpr int32_t KEYBOARD = 2;
    const int32_t wanted = side == 0 ? -1 : 1;
    std::vector<std::string> names;
    int32_t joystick = 0;
    for (const platform::ControllerState& record : platform::controllers.records) {
        if (record.kind == JOYSTICK)
            ++joystick;
        if (record.present == 0 || record.side != wanted)
            continue;
        if (record.kind == KEYBOARD)
            names.emplace_back("Keyboard");
        else if (record.kind == JOYSTICK)
            names.push_back(format("Joystick %d", joystick));
    }
    return names;
}

namespace {

const char* const STATISTICS_BACKGROUND[] = {
    data_set::BACKGROUND_MATCH_STATISTICS, "front_en\\front_end_gfx\\menu_screens\\hw\\match statistics.tga"};

void draw_line(const StatisticsLine& line, int32_t y, int32_t font) {
    // The software display prints in the current font, whatever slot is asked for.
    gfx2d::select_font(font);
    for (const StatisticsCell& cell : line.cells)
        gfx2d::print_string(cell.text.c_str(), cell.x, y, font, 0);
}

// Printed text is not restored frame by frame: a page turned must clear the last page's lines from
// both display pages, or the new page is printed over them.
constexpr host::Rect PAGE_AREA{0, 64, 640, 440};
int32_t pages_to_clear = 0;

void clear_page_area() {
    host::Surface* clean = gfx2d::draw_lists.backgrounds.clean_surface;
    if (pages_to_clear <= 0 || base::switches.hardware_mode != 0 || clean == nullptr) {
        pages_to_clear = 0;
        return;
    }
    host::Rect area = PAGE_AREA;
    platform::blit(clean, platform::display_state.back_surface, &area, &area);
    --pages_to_clear;
}

// Read, not chosen: no cell takes the focus from the page buttons.
A_CONTROL* add_cell(void* parent, int32_t flag, const std::string& text, int32_t font, int32_t x, int32_t y) {
    A_CONTROL* tmpl = string_template(text.c_str(), font, font);
    auto* data = control_data<A_STRING_CONTROL>(tmpl);
    data->fields.x = x;
    data->fields.y = y;
    data->icons.value_flags = ICON_PLAIN;
    A_CONTROL* cell = nullptr;
    add_control(parent, flag, CONTROL_STRING, tmpl, &cell);
    free_control(&tmpl);
    return cell;
}

// A line is its first cell; the others are that cell's children, placed from it, so that they are drawn,
// hidden and moved with it.
A_CONTROL* add_line(void* parent, int32_t flag, const StatisticsLine& line, size_t first_cell, int32_t font,
                    int32_t y) {
    const StatisticsCell& lead = line.cells[first_cell];
    A_CONTROL* first = add_cell(parent, flag, lead.text, font, lead.x, y);
    for (size_t i = 0; i < line.cells.size(); ++i) {
        if (i == first_cell)
            continue;
        if (first->children == nullptr)
            create_list(&first->children);
        A_CONTROL* cell = add_cell(first->children, 0, line.cells[i].text, font, line.cells[i].x - lead.x, 0);
        cell->parent = first;
    }
    return first;
}

void build_totals(int32_t mode) {
    StatisticsPanel& p = statistics_panel;
    p.totals_page.push_back(add_line(p.panel, 0, {{{HOME_X, "Home Team:"}, {AWAY_X, "Away Team:"}}}, 0,
                                     SMALL_FONT, TEAM_HEADING_Y));
    p.totals_page.push_back(
        add_line(p.panel, 0,
                 {{{HOME_X, statistics_team_name(mode, 0)},
                   {AWAY_X, fit_text(statistics_team_name(mode, 1), PANEL_RIGHT - AWAY_X, LIT_FONT)}}},
                 0, LIT_FONT, TEAM_HEADING_Y + 18));
    A_CONTROL* tmpl = list_template(0, TABLE_Y, 640, 480 - TABLE_Y, 0);
    control_data<A_LIST_CONTROL>(tmpl)->fields.flags = LIST_NO_VERTICAL_BAR;
    add_control(p.panel, 0, CONTROL_LIST, tmpl, &p.totals);
    free_control(&tmpl);
    p.totals_page.push_back(p.totals);
    // Each row is its label with the home and the away value as its two cells.
    const std::vector<StatisticsLine> rows = statistics_totals(mode);
    auto* list = control_data<A_LIST_CONTROL>(p.totals);
    for (size_t i = 0; i < rows.size(); ++i) {
        A_CONTROL* row = add_line(p.totals, 1, rows[i], 1, TEXT_FONT, 0);
        if (i == 0)
            list->fields.gap = ROW_GAP - control_height(row);
    }
}

void show_totals(bool shown) {
    StatisticsPanel& p = statistics_panel;
    if (shown == p.totals_shown)
        return;
    for (A_CONTROL* control : p.totals_page)
        shown ? draw_control(control) : hide_control(control);
    p.totals_shown = shown;
}

void free_statistics_panel() {
    StatisticsPanel& p = statistics_panel;
    free_control_list(&p.panel);
    p = StatisticsPanel{};
}

// The team pages are printed by the screen each frame: a page of a side's players is too many words to
// hold as text blocks alongside the last page's while they are erased.
void statistics_frame(ScreenDef*) {
    clear_page_area();
    update_control_list(statistics_panel.panel);
    const StatisticsScreenState& s = statistics_screen_state;
    if (!statistics_available(s.mode) || s.page == PAGE_TOTALS)
        return;
    const std::vector<StatisticsLine> lines = statistics_team_page(s.mode, (s.page - 1) / 2);
    const bool second = (s.page - 1) % 2 == 1;
    int32_t y = PAGE_Y;
    for (size_t i = 0; i < std::min(PAGE_HEAD_LINES, lines.size()); ++i, y += PAGE_GAP)
        draw_line(lines[i], y, i == 0 ? LIT_FONT : SMALL_FONT);
    const size_t first = PAGE_HEAD_LINES + (second ? ROWS_PER_PAGE : 0);
    const size_t end = second ? lines.size() : std::min(lines.size(), PAGE_HEAD_LINES + ROWS_PER_PAGE);
    for (size_t i = first; i < end; ++i, y += PAGE_GAP)
        draw_line(lines[i], y, SMALL_FONT);
}

void escape_back(ScreenDef*) {
    runner.screen_result = RESULT_BACK;
}

void enter_match_statistics(ScreenDef*) {
    pages_to_clear = 0;
    runner.escape_handler = escape_back;
    const int32_t mode = statistics_screen_state.mode;
    free_statistics_panel();
    StatisticsPanel& p = statistics_panel;
    create_list(&p.panel);
    const std::vector<std::string> header = statistics_header(mode);
    host::trace(("statistics " + header[0] + ", " + header[1]).c_str());
    gfx2d::select_font(SMALL_FONT);
    for (size_t i = 0; i < 2; ++i) {
        // At x 523 a line of the small font runs off the screen: such a line ends at the panel's margin.
        const int32_t width = gfx2d::get_string_width(header[i].c_str());
        p.header[i] = add_cell(p.panel, 0, header[i], SMALL_FONT, std::min(HEADER_X, HEADER_RIGHT - width),
                               HEADER_Y[i]);
        draw_control(p.header[i]);
    }
    if (!statistics_available(mode)) {
        const char* text = "No match of yours has been played yet";
        gfx2d::select_font(TEXT_FONT);
        draw_control(add_cell(p.panel, 0, text, TEXT_FONT, 320 - gfx2d::get_string_width(text) / 2, 220));
        return;
    }
    build_totals(mode);
    show_totals(statistics_screen_state.page == PAGE_TOTALS);
}

void statistics_leave(ScreenDef*) {
    runner.escape_handler = nullptr;
    free_statistics_panel();
}

void turn_to(int32_t page) {
    statistics_screen_state.page = page;
    show_totals(page == PAGE_TOTALS);
    pages_to_clear = 2;
}
void previous_page(int32_t, Icon*, ScreenDef*) {
    const int32_t page = statistics_screen_state.page;
    turn_to(page == PAGE_TOTALS ? LAST_PAGE : page - 1);
}
void next_page(int32_t, Icon*, ScreenDef*) {
    const int32_t page = statistics_screen_state.page;
    turn_to(page == LAST_PAGE ? PAGE_TOTALS : page + 1);
}

Icon statistics_ok = ok_button();
Icon statistics_previous = [] {
    Icon icon = menu_text("Previous Page", 0);
    icon.states[ICON_SELECTED].on_action = previous_page;
    return icon;
}();
Icon statistics_next = [] {
    Icon icon = menu_text("Next Page", 0);
    icon.states[ICON_SELECTED].on_action = next_page;
    return icon;
}();
ScreenItem statistics_items[] = {{1, &statistics_ok, 110, 450, nullptr},
                                 {1, &statistics_previous, 300, 450, nullptr},
                                 {1, &statistics_next, 480, 450, nullptr}};

} // namespace

ScreenDef match_statistics_screen = [] {
    ScreenDef def;
    def.name = "match statistics";
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = STATISTICS_BACKGROUND;
    def.items = statistics_items;
    def.item_count = 3;
    def.focus_item = &statistics_items[0];
    def.on_enter = enter_match_statistics;
    def.on_frame = statistics_frame;
    def.on_leave = statistics_leave;
    def.title_text = "MATCH STATISTICS";
    def.title_x = 20;
    def.title_y = 20;
    return def;
}();

void run_match_statistics(int32_t mode, int32_t page) {
    StatisticsScreenState& s = statistics_screen_state;
    s.mode = mode;
    // Each side's players take two pages.
    s.page = page == PAGE_HOME ? 1 : page == PAGE_AWAY ? 3 : PAGE_TOTALS;
    do {
        run_screen(&match_statistics_screen);
    } while (quit_flag == 0 && runner.screen_result != RESULT_OK && runner.screen_result != RESULT_BACK);
}

} // namespace orb::frontend
