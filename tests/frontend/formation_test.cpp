// The formation and roles screens' rules: drops on the pitch diagram, pushes clear of other players,
// swaps outside and during a match, the slots' browsing, reserves by squad and cup, and the role boxes.
#include <gtest/gtest.h>

#include <cstring>

#include "competition/competition.h"
#include "competition/lineup.h"
#include "frontend/formation.h"
#include "frontend/friendly.h"
#include "match/records.h"

namespace {

using namespace orb::frontend;
using namespace orb::base;
namespace competition = orb::competition;
namespace teams = orb::teams;
namespace match = orb::match;

class Formation : public testing::Test {
protected:
    Formation() {
        reset_formation_state();
        reset_friendly_state();
        competition::clear_lineup_store();
        teams::reset_match_settings();
        competition::reset_team_lineups();
        teams::game_type = teams::GAME_SINGLE;
        friendly_state.clubs[0] = 1; // a squad of 42
        begin_formation(0);
    }
    ~Formation() override {
        reset_formation_state();
        std::memset(static_cast<void*>(&match::match_state.teams), 0, sizeof match::match_state.teams);
    }
    FormationScreenState& s = formation_screen_state;
    competition::LineupSlot& slot(int k) { return s.shown.slots[k]; }
};

TEST_F(Formation, ADropStaysOnTheOvalAndReturnsFromOutside) {
    const struct {
        int x, y;
        bool stays;
    } cases[] = {{277 + 195, 334, true},  {277 + 196, 334, false}, {277, 334 - 129, true},
                 {277, 334 - 130, false}, {277 - 195, 334, true},  {277 - 196, 334, false}};
    for (const auto& c : cases) {
        slot(17) = {17, 7, 9, 180, 0};
        EXPECT_EQ(drop_field_player(17, c.x, c.y), c.stays) << c.x << "," << c.y;
        EXPECT_EQ(slot(17).x, c.stays ? c.x - 277 : 180) << c.x << "," << c.y;
        EXPECT_EQ(slot(17).y, c.stays ? c.y - 334 : 0) << c.x << "," << c.y;
    }
}

TEST_F(Formation, AnOverlappingDropIsPushedClearOrReturns) {
    // Slot 12 stands at (120, 0): a drop 5 right and 3 down goes 16 beyond it along x.
    ASSERT_TRUE(drop_field_player(17, 277 + 125, 334 + 3));
    EXPECT_EQ(slot(17).x, 136);
    EXPECT_EQ(slot(17).y, 3);
    // Mostly above it: pushed along y.
    ASSERT_TRUE(drop_field_player(17, 277 + 122, 334 - 6));
    EXPECT_EQ(slot(17).x, 122);
    EXPECT_EQ(slot(17).y, -16);
    // Two men 20 apart push a drop between them back and forth: after 18 pushes it returns.
    slot(17) = {17, 7, 9, 180, 0};
    slot(0).x = 100;
    slot(0).y = 0;
    slot(1).x = 120;
    slot(1).y = 0;
    EXPECT_FALSE(drop_field_player(17, 277 + 100, 334));
    EXPECT_EQ(slot(17).x, 180);
    // A push that would carry him off the pitch returns him too.
    slot(0).x = 190;
    EXPECT_FALSE(drop_field_player(17, 277 + 192, 334));
    EXPECT_EQ(slot(17).x, 180);
}

TEST_F(Formation, ADraggedPlayerIsHeldFifteenPixelsClear) {
    // Slot 12 stands at (120, 0); the drag shows 15 clear where the drop settles 16 clear.
    const struct {
        int x, y, shown_x, shown_y;
    } cases[] = {{125, 3, 135, 3}, {115, 2, 105, 2}, {122, -6, 122, -15}, {150, 0, 150, 0}};
    for (const auto& c : cases) {
        int x = 277 + c.x;
        int y = 334 + c.y;
        drag_point(17, &x, &y);
        EXPECT_EQ(x - 277, c.shown_x) << c.x << "," << c.y;
        EXPECT_EQ(y - 334, c.shown_y) << c.x << "," << c.y;
    }
    // His own place never pushes him.
    int x = 277 + 120;
    int y = 334;
    drag_point(12, &x, &y);
    EXPECT_EQ(x, 277 + 120);
}

TEST_F(Formation, RestingOnAPlayerForSixtyTwoFramesShowsHisHighlight) {
    const int x = 277 + slot(12).x;
    const int y = 334 + slot(12).y;
    for (int frame = 1; frame < HOVER_FRAMES; ++frame)
        ASSERT_FALSE(hover_step(x, y)) << frame;
    EXPECT_TRUE(hover_step(x + 3, y - 2)) << "still on the same man";
    EXPECT_EQ(s.hover_slot, 12);
    // Another man, or empty grass, starts the count again.
    const int ox = 277 + slot(0).x;
    const int oy = 334 + slot(0).y;
    EXPECT_FALSE(hover_step(ox, oy));
    EXPECT_FALSE(hover_step(277 + 60, 334 + 100));
    EXPECT_EQ(s.hover_slot, -1);
    for (int frame = 1; frame < HOVER_FRAMES; ++frame)
        hover_step(ox, oy);
    EXPECT_TRUE(hover_step(ox, oy));
}

TEST_F(Formation, TheCodeMenuStaysOnThePageAndSetsOneCode) {
    constexpr int height = CODE_MENU_ROWS * CODE_MENU_ROW;
    const struct {
        int x, y;
        bool double_click;
        int left, top;
    } cases[] = {
        {100, 100, false, 160, 108},           // beside and below the pointer
        {520, 100, false, 640 - 150, 108},     // 560 would put the entries off the page
        {100, 300, false, 160, 308 - 16},      // lifted a row at a time
        {100, 100, true, 160, 100},            // a double click opens beside the pointer
        {530, 100, true, 530 - 60 - 150, 100}, // or to its left, right of x 520
        {300, 400, true, 360, 400 - 6 * 16},   // lifted while low
    };
    for (const auto& c : cases) {
        open_code_menu(3, c.x, c.y, c.double_click);
        EXPECT_EQ(s.menu_x, c.left) << c.x << "," << c.y;
        EXPECT_EQ(s.menu_y, c.top) << c.x << "," << c.y;
        EXPECT_LE(s.menu_y + height, 480);
    }
    // The current entries stand 30 pixels out: their first 30 pixels are nobody's.
    open_code_menu(3, 100, 100, false);
    const int code_a = slot(3).code_a;
    const int code_b = slot(3).code_b;
    const int row_a = s.menu_y + 16 * (code_a - 2);
    EXPECT_EQ(code_menu_entry_at(160 + 5, row_a + 8), 0);
    EXPECT_EQ(code_menu_entry_at(160 + 35, row_a + 8), code_a);
    // Browsing slots waits for the menu.
    next_formation_slot();
    EXPECT_EQ(s.shown_slot, 0);
    const int other_a = code_a == 8 ? 2 : code_a + 1;
    const int picked = code_menu_entry_at(160 + 5, s.menu_y + 16 * (other_a - 2) + 3);
    ASSERT_EQ(picked, other_a);
    choose_code(picked);
    EXPECT_EQ(slot(3).code_a, other_a);
    EXPECT_EQ(slot(3).code_b, code_b);
    EXPECT_EQ(s.menu_slot, -1);
    // Code B's four entries follow code A's seven.
    open_code_menu(3, 100, 100, false);
    const int last_b = s.menu_y + 16 * 10 + 8;
    EXPECT_EQ(code_menu_entry_at(160 + 35, last_b), 12);
    choose_code(12);
    EXPECT_EQ(slot(3).code_b, 12);
    EXPECT_EQ(slot(3).code_a, other_a);
}

TEST_F(Formation, PlayersSwapFreelyOutsideAMatch) {
    EXPECT_TRUE(swap_places(Place::field, 3, Place::bench, 0, 0));
    EXPECT_EQ(slot(3).player, 18);
    EXPECT_EQ(slot(18).player, 3);
    EXPECT_TRUE(swap_places(Place::reserve, 2, Place::field, 5, 0));
    EXPECT_EQ(slot(5).player, competition::lineup_store.team_lineups[1].slots[26].player);
    // The spot and codes stay with the place.
    EXPECT_EQ(slot(3).x, -115);
    EXPECT_EQ(s.status, STATUS_NONE);
}

TEST_F(Formation, DuringAMatchForbiddenSwapsShowIllegalSwapForTwoAndAHalfSeconds) {
    s.match_running = true;
    // Bench player 18 is injured on the side's team: he may not come on.
    match::MatchPlayer& bench = match::match_state.teams[0].players[18].player;
    bench.record = 1;
    bench.guernsey = 18;
    bench.position = 18;
    bench.team = 1;
    bench.off_field = 1;
    bench.injured = 1;
    const int32_t before = slot(3).player;
    EXPECT_FALSE(swap_places(Place::bench, 0, Place::field, 3, 1000));
    EXPECT_EQ(slot(3).player, before);
    EXPECT_STREQ(formation_status_text(1000 + 2499), "Illegal Swap");
    EXPECT_EQ(formation_status_text(1000 + 2500), nullptr);
    EXPECT_EQ(s.status, STATUS_SHOWN);
    EXPECT_FALSE(can_pick_up(Place::bench, 0, 5000));
    // Reserves cannot be picked up or swapped.
    EXPECT_FALSE(can_pick_up(Place::reserve, 0, 6000));
    EXPECT_FALSE(swap_places(Place::field, 2, Place::reserve, 0, 6000));
    EXPECT_STREQ(formation_status_text(6000), "Illegal Swap");
    EXPECT_TRUE(can_pick_up(Place::field, 2, 6000));
}

TEST_F(Formation, SlotsWrapAndKeepTheirEdits) {
    previous_formation_slot();
    EXPECT_EQ(s.shown_slot, 9);
    EXPECT_STREQ(s.shown.name, "Empty Formation Slot");
    slot(4).x = -100;
    next_formation_slot();
    EXPECT_EQ(s.shown_slot, 0);
    EXPECT_EQ(competition::lineup_store.formation_slots[9].slots[4].x, -100) << "the slot left is stored";
    for (int i = 0; i < 9; ++i)
        next_formation_slot();
    EXPECT_EQ(s.shown_slot, 9);
    next_formation_slot();
    EXPECT_EQ(s.shown_slot, 0);
    // Using preset 9 copies it into slot 0.
    previous_formation_slot();
    use_formation_slot();
    EXPECT_EQ(s.shown_slot, 0);
    EXPECT_EQ(slot(4).x, -100);
}

TEST_F(Formation, ReservesFollowTheSquadAndTheCup) {
    EXPECT_EQ(reserve_icon_count(), 20);
    teams::game_type = teams::GAME_PRE_SEASON;
    EXPECT_EQ(reserve_icon_count(), 18);
    teams::game_type = teams::GAME_SINGLE;
    friendly_state.clubs[0] = 0; // a squad of 41
    begin_formation(0);
    EXPECT_EQ(reserve_icon_count(), 19);
}

TEST_F(Formation, ASquadOfFortyOneNeverShowsPlayerFortyOne) {
    friendly_state.clubs[0] = 0;
    teams::match_settings.bench_size = 6;
    // A preset names player 41 on the bench and in reserve 6.
    competition::TeamLineup& preset = competition::lineup_store.formation_slots[3];
    preset.slots[23].player = 41;
    std::swap(preset.slots[30].player, preset.slots[43].player);
    begin_formation(0);
    for (int k = 0; k < 3; ++k)
        next_formation_slot();
    ASSERT_EQ(s.shown_slot, 3);
    for (int k = 0; k < competition::LINEUP_SLOTS - 1; ++k)
        EXPECT_NE(slot(k).player, 41) << k;
    EXPECT_EQ(slot(43).player, 41) << "the reserve place without an icon";
}

TEST_F(Formation, StoringTheTacticsKeepsTheTeamsName) {
    std::strcpy(s.shown.name, "Preset");
    slot(2).x = -150;
    store_team_tactics();
    const competition::TeamLineup& team = competition::lineup_store.team_lineups[1];
    EXPECT_EQ(team.slots[2].x, -150);
    EXPECT_STREQ(team.name, "Default Formation");
}

class Roles : public Formation {
protected:
    Roles() {
        competition::lineup_store.working_role_slots = {1, 2, 3, 4, 5, 10, 0};
        enter_roles();
    }
    RolesScreenState& r = roles_state;
};

TEST_F(Roles, Role7DraggedIntoSpaceIsEmptiedAndStoredAsNone) {
    EXPECT_TRUE(r.role7_parked);
    drop_role(-1, 12, 6, false); // player 12 into role 7
    EXPECT_FALSE(r.role7_parked);
    EXPECT_EQ(r.holders[6], 12);
    drop_role(6, 12, -1, false); // and out into empty space
    EXPECT_TRUE(r.role7_parked);
    leave_roles();
    EXPECT_EQ(competition::lineup_store.working_role_slots[6], -1);
    competition::store_role_slots(1, s.shown);
    EXPECT_EQ(competition::lineup_store.team_role_slots[1][6], 0);
    EXPECT_EQ(competition::lineup_store.team_role_slots[1][5], 10);
}

TEST_F(Roles, TheCaptainDroppedOnAParkedRole7ChangesNothing) {
    drop_role(5, 9, 6, false);
    EXPECT_TRUE(r.role7_parked);
    EXPECT_EQ(r.holders[5], 9);
    EXPECT_EQ(r.holders[6], -1);
}

TEST_F(Roles, BoxesExchangeAndTheBenchTakesOnlyTheCaptains) {
    drop_role(0, 0, 2, false); // role 1 onto role 3
    EXPECT_EQ(r.holders[0], 2);
    EXPECT_EQ(r.holders[2], 0);
    drop_role(0, 2, -1, false); // role 1 into space: unchanged
    EXPECT_EQ(r.holders[0], 2);
    drop_role(0, 19, -1, true); // role 1 on a bench player: refused
    EXPECT_EQ(r.holders[0], 2);
    drop_role(5, 19, -1, true); // the captain's role to a bench player
    EXPECT_EQ(r.holders[5], 19);
    drop_role(1, 3, -1, false); // role 2 to player 3, who held role 4: they exchange
    EXPECT_EQ(r.holders[1], 3);
    EXPECT_EQ(r.holders[3], 1);
    leave_roles();
    EXPECT_EQ(competition::lineup_store.working_role_slots, (competition::RoleSlots{3, 4, 1, 2, 5, 20, -1}));
}

} // namespace
