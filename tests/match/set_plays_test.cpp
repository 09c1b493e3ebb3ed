/*
 * Drives set_play_positions call by call and checks the plan and set_play state it leaves in
 * match_state. Its second argument, the kind, picks the work: 0 lays out the option circle, 6 and
 * 7 slide the rows in, 10 and 11 slide them out, 13 and 14 run the wheel, and the rest cover
 * aiming, the toggle and patterns. Showing a row or starting the wheel needs set_play_reset with
 * the same kind first. Plans persist from call to call, so the tests rewrite the fields they
 * depend on before each case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "match/maths.h"
#include "match/restart_roles.h"
#include "match/set_plays.h"
#include "match_fixture.h"

using namespace orb::match;

namespace {

// One whole unit in 16.16 fixed point. The sliding rows keep u in this scale, while the circle and
// pattern tests compare u in whole units.
constexpr int32_t ONE = 65536;

// Leaves the state in which a row may slide: a controller on both teams and a kicker who has
// arrived and carries the ball. A test for the opposite takes one of these away.
class SetPlays : public testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        orbtest::set_up_match();
        for (int t = 0; t < TEAM_COUNT; ++t) {
            match_state.teams[t].controller_count = 1;
            match_state.teams[t].plan = SetPlayPlan{};
            // -1 stands for no pattern. Pattern 0 is a real one, so the zeroed plan alone would
            // not do.
            match_state.teams[t].plan.pattern = -1;
        }
        match_state.set_play = SetPlayDisplay{};
        // With a tick length of 1, the call counts in the assertions can be read as ticks.
        match_state.clock.tick_length = 1;
        // The kicker holds the ball on his mark.
        MatchPlayer& kicker = team_player(0, 0);
        kicker.arrived = 1;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.roles.ball_carrier = ref_of(kicker);
    }
    static SetPlayPlan& plan(int team) { return match_state.teams[team].plan; }
};

// On a circle of four, one option is 64 of the 256 units in a full turn, and a negative turn moves
// to the higher option. From 3, -64 gives 4, which wraps to 0; from 0, 64 gives -1, which wraps to
// 3. A finished turn is used up, so turn and turn_time return to 0.
TEST_F(SetPlays, CircleTurnsWrapBothWaysAndAZeroCountLaysOutNothing) {
    struct Case {
        int8_t from;
        int32_t turn;
        int8_t to;
    };
    for (const Case c : {Case{3, -64, 0}, Case{0, 64, 3}, Case{1, 64, 0}, Case{2, -64, 3}}) {
        SCOPED_TRACE(testing::Message() << "from " << int{c.from} << " turn " << c.turn);
        plan(0) = SetPlayPlan{};
        plan(0).number = c.from;
        plan(0).turn = c.turn;
        set_play_positions(0, 0, 4);
        EXPECT_EQ(plan(0).number, c.to);
        EXPECT_EQ(plan(0).turn, 0);
        EXPECT_EQ(plan(0).turn_time, 0);
        // The chosen entry stands at the top of the circle, the others a quarter turn on each.
        const PlanEntry& chosen = plan(0).entries[c.to];
        EXPECT_EQ(chosen.anchor, 110); // team 0 plays on side 2
        EXPECT_EQ(chosen.u, 260);
        EXPECT_EQ(chosen.v, 256);
        // Two places on is the opposite entry. Top 256 and bottom 768 put the centre at 512 with a
        // vertical radius of 256.
        EXPECT_EQ(plan(0).entries[(c.to + 2) % 4].v, 768);
    }
    // Half way through a turn the circle has turned with it and the option holds.
    plan(0) = SetPlayPlan{};
    // At 45 degrees the vertical arm is 256 * 0.707 = 181, so v is 512 - 181 = 331. The horizontal
    // radius is smaller, so u moves only from 260 to 358.
    plan(0).turn = 32;
    set_play_positions(0, 0, 4);
    EXPECT_EQ(plan(0).number, 0);
    EXPECT_EQ(plan(0).turn_time, 32);
    EXPECT_EQ(plan(0).entries[0].u, 358); // an eighth of a turn round
    EXPECT_EQ(plan(0).entries[0].v, 331);

    plan(1) = SetPlayPlan{};
    plan(1).turn = 5;
    set_play_positions(1, 0, 0);
    lay_out_plan_circle(1, 0, 2, 0);
    for (const PlanEntry& e : plan(1).entries)
        EXPECT_EQ(e.u, 0);
}

// Calls of kind 6 until each entry first leaves 480, for the team's row.
TEST_F(SetPlays, RowsSlideInTurnAndRaiseTheirOwnFlag) {
    set_play_reset(0, 6, 8);
    EXPECT_EQ(kickout_table_of(match_state.teams[0]), KICKOUT_TABLE_REF);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(plan(0).entries[i].anchor, 6 + 80 * i);
        EXPECT_EQ(plan(0).entries[i].u, 480 * ONE);
    }
    int first_move[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int shown_at = -1;
    // The cap ends the loop if the flag never rises; shown_at then stays -1 and the ASSERT below
    // fails instead of the test hanging.
    for (int call = 1; call <= 200 && shown_at < 0; ++call) {
        set_play_positions(0, 6, 8);
        for (int i = 0; i < 8; ++i)
            if (first_move[i] < 0 && plan(0).entries[i].u != 480 * ONE)
                first_move[i] = call;
        if (match_state.set_play.menu_shown_low != 0)
            shown_at = call;
    }
    // Entry i waits ten calls for each entry before it: entry 0 moves on call 1, entry 3 on call
    // 31 and entry 7 on call 71.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(first_move[i], 1 + 10 * i) << "entry " << i;
    EXPECT_EQ(first_move[7] - first_move[0], 70);
    // The flag reports the whole row in place, so it cannot rise before the last entry has begun
    // to move.
    ASSERT_GT(shown_at, 71);
    for (const PlanEntry& e : plan(0).entries) {
        EXPECT_EQ(e.u, 426 * ONE);
        EXPECT_EQ(e.delay, -1);
    }
    EXPECT_EQ(match_state.set_play.menu_shown_high, 0);

    // The defending row comes the other way, last entry on the left.
    set_play_reset(1, 7, 8);
    EXPECT_EQ(plan(1).entries[0].anchor, 566);
    EXPECT_EQ(plan(1).entries[7].anchor, 6);
    for (int call = 0; call < 200 && match_state.set_play.menu_shown_high == 0; ++call)
        set_play_positions(1, 7, 8);
    EXPECT_EQ(plan(1).entries[7].u, 6 * ONE);

    // Hiding each row lowers its own flag only.
    for (int call = 0; call < 200 && match_state.set_play.menu_shown_high != 0; ++call)
        set_play_positions(1, 11, 8);
    // The two rows share one display, so taking one away must leave the other's flag up.
    EXPECT_EQ(match_state.set_play.menu_shown_high, 0);
    EXPECT_EQ(match_state.set_play.menu_shown_low, 1);
    EXPECT_EQ(plan(1).entries[3].u, -80 * ONE);
    for (int call = 0; call < 200 && match_state.set_play.menu_shown_low != 0; ++call)
        set_play_positions(0, 10, 8);
    EXPECT_EQ(match_state.set_play.menu_shown_low, 0);
    EXPECT_EQ(plan(0).entries[0].u, 640 * ONE);
}

// Each case breaks one condition and meets the other two, so a row that moves points at the
// condition that was ignored.
TEST_F(SetPlays, RowsWaitForAnArrivedKickerAndAHumanTeam) {
    struct Case {
        const char* what;
        uint8_t controllers;
        uint32_t arrived;
        bool carrying;
    };
    for (const Case c : {Case{"computer team", 0, 1, true}, Case{"kicker walking", 1, 0, true},
                         Case{"ball elsewhere", 1, 1, false}}) {
        SCOPED_TRACE(c.what);
        match_state.teams[0].controller_count = c.controllers;
        team_player(0, 0).arrived = c.arrived;
        match_state.roles.ball_carrier = c.carrying ? ref_of(team_player(0, 0)) : NO_PLAYER;
        set_play_reset(0, 6, 8);
        for (int call = 0; call < 100; ++call)
            set_play_positions(0, 6, 8);
        EXPECT_EQ(plan(0).entries[0].u, 480 * ONE);
        EXPECT_EQ(match_state.set_play.menu_shown_low, 0);
    }
}

TEST_F(SetPlays, WheelSpinsToItsStopAndHolds) {
    // The wheel has positions 0 to 10 and stops at 0 or at wheel_target, whichever it meets first.
    // From 10 in mode 1 it wraps to 0 in one position, 20 calls; from 1 it reaches 5 in four, 80
    // calls. Mode -1 runs downwards: 3 to 0 takes 60 calls and 7 to 5 takes 40.
    struct Case {
        int32_t from;
        int32_t mode;
        int32_t stop;
        int calls; // at 20 calls a position
    };
    for (const Case c : {Case{10, 1, 0, 20}, Case{1, 1, 5, 80}, Case{3, -1, 0, 60}, Case{7, -1, 5, 40}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " mode " << c.mode);
        set_play_reset(0, 13, 0);
        EXPECT_EQ(plan(0).wheel_target, 5);
        // Written after the reset, which sets a starting index of its own, as kind 14 shows below.
        plan(0).wheel_index = c.from;
        plan(0).wheel_mode = c.mode;
        // Runs to one call short of the stop, where the mode must still be set; the next call
        // lands on the stop and clears it.
        for (int call = 1; call < c.calls; ++call)
            set_play_positions(0, 13, 0);
        EXPECT_NE(plan(0).wheel_mode, 0);
        set_play_positions(0, 13, 0);
        EXPECT_EQ(plan(0).wheel_index, c.stop);
        EXPECT_EQ(plan(0).wheel_mode, 0);
        for (int call = 0; call < 100; ++call)
            set_play_positions(0, 13, 0);
        EXPECT_EQ(plan(0).wheel_index, c.stop);
    }
    // Side 1 keeps its wheel on the right; kind 14 holds it at 0 or 1.
    set_play_reset(1, 14, 0);
    EXPECT_EQ(plan(1).wheel_x, 400);
    EXPECT_EQ(plan(1).wheel_y, 150);
    EXPECT_EQ(plan(1).wheel_index, 1);
    plan(1).wheel_mode = 2;
    set_play_positions(1, 14, 0);
    EXPECT_EQ(plan(1).wheel_index, 0);
}

TEST_F(SetPlays, AimZonesBearingAndMarkers) {
    struct Zone {
        int32_t x, y;
    };
    const Zone zones[PLAN_OPTIONS] = {{1280, 1920}, {1792, 2304}, {2304, 3072}, {2816, 3840}};
    for (int option = 0; option < PLAN_OPTIONS; ++option) {
        EXPECT_EQ(option_aim_zone(option).x, zones[option].x);
        EXPECT_EQ(option_aim_zone(option).y, zones[option].y);
    }

    struct Bearing {
        int16_t x, y;
        uint8_t bearing;
    };
    // Bearings count 256 to a turn: 192 points to lower x, 64 to higher x, 128 to lower y and 0 to
    // higher y. A mark at the origin gets 192. At (4000, 4000) the result is 17 past 128, not the
    // 32 of an even diagonal, so a plain angle of the mark would not match.
    for (const Bearing b : {Bearing{10000, 0, 192}, Bearing{0, 0, 192}, Bearing{-10000, 0, 64},
                            Bearing{0, 1000, 128}, Bearing{0, -1000, 0}, Bearing{4000, 4000, 145}}) {
        SCOPED_TRACE(testing::Message() << "mark " << b.x << ", " << b.y);
        match_state.mark.x = b.x;
        match_state.mark.y = b.y;
        set_play_positions(0, 5, 0);
        EXPECT_EQ(match_state.set_play.aim_bearing, b.bearing);
        EXPECT_EQ(match_state.mark.x, b.x);
    }

    // Each marker is the ellipse through its zone's corner, out along the bearing.
    match_state.mark.x = 8000;
    match_state.mark.y = 0;
    plan(0).number = 0;
    plan(1).number = 3;
    // One call for team 0 fills both markers, each from its own team's option number.
    set_play_positions(0, 5, 0);
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const Zone z = zones[t == 0 ? 0 : 3];
        const ZoneMarker& m = match_state.set_play.markers[t];
        // Option 0 gives hypot(1280, 960) = 1600 and option 3 gives hypot(2816, 1920), about 3408.
        const double corner = std::hypot(z.x, z.y / 2.0);
        EXPECT_NEAR(m.radius_a, corner, corner * 0.03) << "team " << t;
        EXPECT_NEAR(m.radius_b, corner, corner * 0.03) << "team " << t;
        // Bearing 192 leads to lower x, so the centres are 8000 - (960 + 1536) = 5504 and 8000 -
        // (1920 + 1536) = 4544.
        EXPECT_NEAR(m.x, 8000 - (z.y / 2 + 1536), 8);
        EXPECT_NEAR(m.y, 0, 8);
        EXPECT_EQ(m.alpha, t == 0 ? 129 : 250);
    }
}

TEST_F(SetPlays, AimZoneTurnsToTheNextOptionAndWraps) {
    match_state.mark.x = 8000;
    plan(0).number = 0;
    plan(0).turn = 1;
    // The comma makes the first call before the radius is read, so the loop below counts on from
    // call 2.
    const int32_t start_a = (set_play_positions(0, 5, 0), match_state.set_play.markers[0].radius_a);
    // 1280 -> 1792 across at 32 a call: the seventeenth call arrives.
    for (int call = 2; call <= 16; ++call)
        set_play_positions(0, 5, 0);
    EXPECT_EQ(plan(0).number, 0);
    EXPECT_GT(match_state.set_play.markers[0].radius_a, start_a);
    set_play_positions(0, 5, 0);
    EXPECT_EQ(plan(0).number, 1);
    EXPECT_EQ(plan(0).turn, 0);

    // Here a positive turn raises the option number, the reverse of the circle: 3 goes on to 0,
    // and -1 then brings it back to 3.
    plan(1).number = 3;
    plan(1).turn = 1;
    for (int call = 0; call < 100 && plan(1).turn != 0; ++call)
        set_play_positions(1, 5, 0);
    EXPECT_EQ(plan(1).number, 0);
    plan(1).turn = -1;
    for (int call = 0; call < 100 && plan(1).turn != 0; ++call)
        set_play_positions(1, 5, 0);
    EXPECT_EQ(plan(1).number, 3);
}

TEST_F(SetPlays, ToggleFollowsTheMarksSide) {
    struct Case {
        bool attacking;
        uint32_t from;
        uint32_t to;
    };
    for (const Case c : {Case{true, 0, 1}, Case{true, 1, 0}, Case{false, 0, 2}, Case{false, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << "attacking " << c.attacking << " from " << c.from);
        // Team 0 plays on side 2, so 1 is the other side. The toggle swaps 0 and 1 for its own
        // side's mark and 0 and 2 otherwise.
        match_state.mark.side_awarded = c.attacking ? match_state.teams[0].team_side : 1;
        plan(0).toggle = c.from;
        plan(0).number = 2;
        plan(0).entries[2].anchor = 166;
        // The half unit shows that toggle_y drops the fraction: 431.5 becomes 431.
        plan(0).entries[2].u = 431 * ONE + ONE / 2;
        set_play_positions(0, 12, 8);
        EXPECT_EQ(plan(0).toggle, c.to);
        EXPECT_EQ(plan(0).toggle_x, 166);
        EXPECT_EQ(plan(0).toggle_y, 431);
    }
}

TEST_F(SetPlays, PatternSpreadsTheRowAboutTheChosenEntry) {
    plan(0).number = 1;
    plan(0).entries[1] = PlanEntry{110, 300, 400, 0};
    plan(0).pattern = 5;
    // Spread every tick of the set piece, the row keeps its place.
    for (int call = 0; call < 20; ++call)
        set_play_positions(0, 4, 0);
    EXPECT_EQ(match_state.teams[0].plan_anim, 164u);
    struct Spot {
        int32_t u, v;
    };
    // (-3840, 6400), (3840, 6400), (0, -6400) at 4.2667 / 256 of a unit.
    const Spot spots[] = {{236, 293}, {364, 293}, {300, 507}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plan(0).entries[i].u, spots[i].u) << i;
        EXPECT_EQ(plan(0).entries[i].v, spots[i].v) << i;
        EXPECT_EQ(plan(0).entries[i].delay, 256) << i;
    }
    // This pattern has three spots, so the fourth entry is marked unused.
    EXPECT_EQ(plan(0).entries[3].anchor, -1);

    // The chosen entry drops to 192 and sets the first pattern; the rest close on the middle.
    plan(1) = SetPlayPlan{};
    plan(1).pattern = -1;
    plan(1).number = 0;
    plan(1).entries[0] = PlanEntry{110, 300, 200, 0};
    plan(1).entries[1] = PlanEntry{110, 250, 300, 0};
    // Entries move 4 a call. Entry 0 goes 200, 196, 192, and the pattern is set only on reaching
    // 192, so it is still -1 after one call. Entry 1 goes 250, 254, 258 and then stops at 260
    // without overshooting.
    set_play_positions(1, 1, 2);
    EXPECT_EQ(plan(1).entries[0].v, 196);
    EXPECT_EQ(plan(1).pattern, -1);
    EXPECT_EQ(plan(1).entries[1].u, 254);
    for (int call = 0; call < 5; ++call)
        set_play_positions(1, 1, 2);
    EXPECT_EQ(plan(1).entries[0].v, 192);
    EXPECT_EQ(plan(1).pattern, 0);
    EXPECT_EQ(plan(1).entries[1].u, 260);
}

} // namespace
