#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/restart_roles.h"
#include "match/set_plays.h"
#include "match/timekeeping.h"
#include "match_fixture.h"
#include "players/order_codes.h"
#include "players/positioning.h"
#include "players/team_ai_data.h"
#include "players/team_ai_phases.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;
namespace players = orb::players;

namespace {

class SetPieces : public testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        teams::reset_match_settings();
        teams::reset_database_store();
        reset_grid_state();
        build_field_tables();
        orbtest::set_up_match();
        PlayerLists& lists = match_state.lists;
        int n = 0;
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int s = 0; s < FIELD_POSITIONS; ++s)
                lists.player_array[n++] = player_ref(t, s);
        lists.player_array_count = static_cast<int8_t>(n);
        clear_queues();
    }
    static void clear_queues() {
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int s = 0; s < TEAM_SLOTS; ++s)
                team_player(t, s).order_count = 0;
    }
    // The last order posted for a player, or null.
    static const PlayerOrder* last(const MatchPlayer& p) {
        return p.order_count > 0 && p.order_count <= ORDER_QUEUE_LENGTH ? &p.orders[p.order_count - 1]
                                                                        : nullptr;
    }
    static MatchPlayer& side_player(uint8_t side, int slot) {
        return team_player(match_state.teams[0].team_side == side ? 0 : 1, slot);
    }
    // A mark or free kick to `side` at (x, 0): his sixth man holds the ball on it as its set kicker.
    static MatchPlayer& set_kicker_on_the_mark(uint8_t side, int16_t x) {
        MatchPlayer& kicker = side_player(side, 5);
        kicker.x = x;
        kicker.y = 0;
        match_state.mark.x = x;
        match_state.mark.y = 0;
        match_state.mark.side_awarded = side;
        match_state.roles.set_kicker = ref_of(kicker);
        set_ball_carrier(&kicker);
        return kicker;
    }
    // The kick-in's taker in his square, the ball in his hands and no order of his own under way.
    // Side 2's kick-in from its mark in front of its goal, its kicker named (the role lists pass him by) and
    // the set play of phase 69 placed; returns the kicker.
    static MatchPlayer& kickin_of_plan_69() {
        match_state.mark.side_awarded = 2;
        match_state.mark.x = -23000;
        match_state.mark.y = 0;
        MatchPlayer& k = side_player(2, 0);
        MatchTeam& team = match_state.teams[k.team_index];
        match_state.roles.set_kicker = player_ref(k.team_index, k.position);
        team.plan.number = static_cast<int8_t>(kickin_plan_of_phase(69));
        place_kickout_roles(k.team_index, team.plan.number);
        return k;
    }
    static void kickin_taker_holds_the_ball(MatchPlayer& k) {
        k.x = -23000;
        k.y = 0;
        k.arrived = 1;
        k.ai_state = 0;
        k.reserved_ai_state = 0;
        match_state.phase = 58; // taking the ball in a kick phase would end the set play
        set_ball_carrier(&k);
        match_state.roles.set_kicker = ref_of(k);
    }
    // The team AI's step of a mark's or a free kick's phase, on empty order queues.
    static void run_set_kick_phase(uint8_t phase) {
        match_state.phase = phase;
        clear_queues();
        if (phase == PHASE_MARK)
            players::team_ai_phase_41();
        else
            players::team_ai_phase_49();
    }
};

TEST_F(SetPieces, TheKickInGoalSquare) {
    struct Case {
        uint8_t side;
        int16_t x;
        int16_t y;
        bool in;
    };
    const Case cases[] = {
        {1, 22258, 0, false},   {1, 22259, 0, true},     {1, 22259, 818, true}, {1, 22259, 819, false},
        {1, 24561, -818, true}, {1, 24562, 0, false},    {2, -22259, 0, true},  {2, -22258, 0, false},
        {2, -24562, 0, false},  {2, -23000, 819, false},
    };
    for (const Case& c : cases) {
        MatchPlayer& k = side_player(c.side, 0);
        k.x = c.x;
        k.y = c.y;
        EXPECT_EQ(players::in_kickin_square(k), c.in) << int{c.side} << " " << c.x << "," << c.y;
    }
}

TEST_F(SetPieces, EveryKickInPhaseSlidesAHumanTeamsPlanRowsAway) {
    // Once the kicker stands still with the ball in his goal square and the plan is chosen, each kick-in
    // phase's handler takes a human team's set-play rows off the screen, the kick itself (60) as well.
    using Handler = void (*)();
    const std::pair<uint8_t, Handler> phases[] = {
        {59, players::team_ai_phase_59}, {60, players::team_ai_phase_60}, {61, players::team_ai_phase_61},
        {62, players::team_ai_phase_62}, {66, players::team_ai_phase_66}, {73, players::team_ai_phase_73}};
    for (const auto& [phase, handler] : phases) {
        match_state.mark.side_awarded = 2;
        match_state.mark.x = -23000;
        match_state.mark.y = 0;
        MatchPlayer& k = side_player(2, 0);
        k.x = -23000;
        k.y = 0;
        k.arrived = 1;
        set_ball_carrier(&k);
        match_state.roles.set_kicker = player_ref(k.team_index, k.position);
        match_state.phases.kickin_set_play = 1;
        match_state.set_pieces.set_play_applied = 0;
        MatchTeam& team = match_state.teams[k.team_index];
        team.controller_count = 1;
        team.plan.ready = 1;
        for (PlanEntry& e : team.plan.entries)
            e = PlanEntry{};
        match_state.phase = phase;
        clear_queues();
        handler();
        EXPECT_GT(team.plan.entries[0].u, 0) << int{phase};
        team.controller_count = 0;
    }
}

TEST_F(SetPieces, TheKickInTakerWalksBackToTheBackOfHisGoalSquare) {
    // Before the kick-in he goes to 23794 out along the centre line at his own end, whichever end that is.
    for (const uint8_t side : {uint8_t{1}, uint8_t{2}}) {
        match_state.mark.side_awarded = side;
        match_state.mark.x = side == 2 ? -23000 : 23000;
        match_state.mark.y = 300;
        MatchPlayer& k = side_player(side, 0);
        k.x = side == 2 ? -20000 : 20000;
        k.y = 2000;
        k.ai_state = 0;
        k.reserved_ai_state = 0;
        set_ball_carrier(&k);
        match_state.roles.set_kicker = player_ref(k.team_index, k.position);
        match_state.phase = 59;
        clear_queues();
        players::team_ai_phase_59();
        const PlayerOrder* order = last(k);
        ASSERT_NE(order, nullptr) << int{side};
        EXPECT_EQ(order->x, side == 2 ? -23794 : 23794) << int{side};
        EXPECT_EQ(order->y, 0) << int{side};
        EXPECT_EQ(order->priority, 5000) << int{side};
    }
}

TEST_F(SetPieces, AKickInWithALeadWaitsForItsMomentsOnEitherClock) {
    // The kick time is set as the set play launches; the leads go 62 ticks on and the kicker waits his
    // kick delay, so that the ball comes down as the lead arrives. A stale kick time from an earlier kick
    // must not send a human kicker's leads: they go when his ball does.
    using Handler = void (*)();
    const std::pair<uint8_t, Handler> phases[] = {{60, players::team_ai_phase_60},
                                                  {66, players::team_ai_phase_66},
                                                  {68, players::team_ai_phase_68},
                                                  {70, players::team_ai_phase_70}};
    match_state.mark.side_awarded = 2;
    match_state.mark.x = -23000;
    match_state.mark.y = 0;
    MatchPlayer& k = side_player(2, 0);
    const int kicking = k.team_index;
    MatchTeam& team = match_state.teams[kicking];
    match_state.roles.set_kicker = player_ref(kicking, k.position); // the role lists pass him by
    match_state.umpire.lead_delay = 62;
    match_state.umpire.kick_delay = 300;
    struct Seen {
        bool kicked;
        bool led;
    };
    for (const bool up : {false, true}) {
        const int32_t kick_time = up ? 400 : 30000;
        match_state.clock.flags = up ? CLOCK_TIME_ON_PERIOD : 0;
        team.kick_deadline = up ? kick_time + 5000 : kick_time - 5000; // far off
        for (const auto& entry : phases) {
            // Named copies: the lambda below cannot capture structured bindings on every compiler.
            const uint8_t phase = entry.first;
            const Handler handler = entry.second;
            const int plan = kickin_plan_of_phase(static_cast<uint8_t>(phase - 1));
            team.plan.number = static_cast<int8_t>(plan);
            place_kickout_roles(kicking, plan);
            // In 66 the first role player crosses the field; the second is the first to lead.
            const uint8_t slot = kickin_role_slot(plan, phase == 66 ? 1 : 0);
            ASSERT_NE(slot, NO_SLOT) << int{phase};
            const MatchPlayer& lead = team_player(kicking, slot);
            auto run = [&](int32_t ticks_on, bool human, int32_t stamp, bool ball_moving) {
                kickin_taker_holds_the_ball(k);
                if (ball_moving)
                    match_state.ball.state |= BALL_MOVING;
                match_state.umpire.human_kicker = human ? 1 : 0;
                match_state.umpire.kick_time = stamp;
                match_state.clock.clock = up ? kick_time + ticks_on : kick_time - ticks_on;
                match_state.phase = phase;
                clear_queues();
                handler();
                Seen seen{false, false};
                for (int i = 0; i < std::min<int>(k.order_count, ORDER_QUEUE_LENGTH); ++i)
                    seen.kicked |= k.orders[i].code == players::ORDER_KICK_NOW;
                for (int i = 0; i < std::min<int>(lead.order_count, ORDER_QUEUE_LENGTH); ++i)
                    seen.led |= lead.orders[i].code == players::ORDER_LEAD;
                return seen;
            };
            struct Case {
                int32_t ticks_on;
                bool kicked;
                bool led;
            };
            const Case cases[] = {{1, false, false},  {61, false, false}, {62, false, true},
                                  {299, false, true}, {300, true, true},  {450, true, true}};
            for (const Case& c : cases) {
                const Seen seen = run(c.ticks_on, false, kick_time, false);
                EXPECT_EQ(seen.kicked, c.kicked)
                    << "up " << up << " phase " << int{phase} << " +" << c.ticks_on;
                EXPECT_EQ(seen.led, c.led) << "up " << up << " phase " << int{phase} << " +" << c.ticks_on;
            }
            // A human kicker, with the kick time of a kick taken 5,000 ticks earlier in the period.
            const int32_t stale = up ? kick_time - 5000 : kick_time + 5000;
            EXPECT_FALSE(run(1, true, stale, false).led) << "up " << up << " phase " << int{phase};
            EXPECT_TRUE(run(1, true, stale, true).led) << "up " << up << " phase " << int{phase};
            EXPECT_FALSE(run(1, true, stale, true).kicked) << "up " << up << " phase " << int{phase};
        }
    }
}

// Time on comes while a computer kicker's kick-in waits for its moments, launched 100 ticks before
// regular time ends: the ticks waited stay waited as the clock turns to count up. The lead, gone 62 ticks
// on, is not called back; the kick comes 300 ticks on, 200 into time on, neither at once for a deadline
// seen as passed nor held to the deadline's last tick; and the set play is not launched early.
TEST_F(SetPieces, TimeOnKeepsTheTicksAKickInHasWaited) {
    MatchPlayer& k = kickin_of_plan_69();
    const int kicking = k.team_index;
    MatchTeam& team = match_state.teams[kicking];
    const int plan = team.plan.number;
    const MatchPlayer& lead = team_player(kicking, kickin_role_slot(plan, 0));
    match_state.umpire.human_kicker = 0;
    match_state.umpire.lead_delay = 62;
    match_state.umpire.kick_delay = 300;
    // A match's first quarter, on the clock counting down to regular time's end at 0.
    teams::game_type = 1;
    match_state.clock.flags = 1 | CLOCK_LIVE;
    match_state.clock.clock_limit = 50;
    match_state.umpire.kick_time = 100;
    team.kick_deadline = 100 - 1000;
    match_state.umpire.kickin_deadline = 100 - 400;
    match_state.clock.clock = 0;
    match_state.phase = 70;
    keep_match_time();
    ASSERT_NE(match_state.clock.flags & CLOCK_TIME_ON_PERIOD, 0u);
    ASSERT_EQ(match_state.clock.clock, 0);

    struct Seen {
        bool kicked;
        bool led;
        bool launched;
    };
    const auto at = [&](int32_t clock, uint8_t phase) {
        kickin_taker_holds_the_ball(k);
        team.plan.launched = 0;
        match_state.clock.clock = clock;
        match_state.phase = phase;
        clear_queues();
        if (phase == 70)
            players::team_ai_phase_70();
        else
            players::team_ai_phase_69();
        Seen seen{false, false, team.plan.launched != 0};
        for (int i = 0; i < std::min<int>(k.order_count, ORDER_QUEUE_LENGTH); ++i)
            seen.kicked |= k.orders[i].code == players::ORDER_KICK_NOW;
        for (int i = 0; i < std::min<int>(lead.order_count, ORDER_QUEUE_LENGTH); ++i)
            seen.led |= lead.orders[i].code == players::ORDER_LEAD;
        return seen;
    };
    for (const int32_t clock : {0, 1, 199}) {
        const Seen seen = at(clock, 70);
        EXPECT_TRUE(seen.led) << "time on " << clock << ": the lead called back";
        EXPECT_FALSE(seen.kicked) << "time on " << clock << ": kicked before his moment";
    }
    EXPECT_TRUE(at(200, 70).kicked) << "the kick waits past its moment";
    EXPECT_FALSE(at(0, 69).launched) << "the set play launched as time on began";
    EXPECT_FALSE(at(299, 69).launched);
    EXPECT_TRUE(at(300, 69).launched) << "the set play's deadline, 400 ticks on";
}

TEST_F(SetPieces, ThePlanFourDecoyCrossesTheEighthRolePlayersLineThenRunsUpTheMiddle) {
    // Role player 1 runs across to 512 beyond role player 8's line while he has not got past it (level
    // counts as not past), then makes for the middle of the ground, 14322 out in his own half.
    struct Case {
        uint8_t side;
        int16_t y; // role player 8 stands at y 0
        bool crossing;
    };
    const Case cases[] = {{1, -2000, true}, {1, 0, true}, {1, 2000, false},
                          {2, 2000, true},  {2, 0, true}, {2, -2000, false}};
    for (const Case& c : cases) {
        match_state.mark.side_awarded = c.side;
        match_state.mark.x = c.side == 2 ? -23000 : 23000;
        match_state.mark.y = 0;
        MatchPlayer& k = side_player(c.side, 17);
        const int kicking = k.team_index;
        MatchTeam& team = match_state.teams[kicking];
        team.plan.number = 4;
        match_state.roles.set_kicker = player_ref(kicking, k.position);
        place_kickout_roles(kicking, 4);
        const uint8_t s1 = kickin_role_slot(4, 0);
        const uint8_t s8 = kickin_role_slot(4, 7);
        ASSERT_NE(s1, NO_SLOT);
        ASSERT_NE(s8, NO_SLOT);
        MatchPlayer& r1 = team_player(kicking, s1);
        MatchPlayer& r8 = team_player(kicking, s8);
        r1.x = c.side == 2 ? -16000 : 16000;
        r1.y = c.y;
        r8.x = static_cast<int16_t>(r1.x + 3000);
        r8.y = 0;
        // The leads are due; the kicker's deadline is far off.
        match_state.umpire.human_kicker = 0;
        match_state.umpire.lead_delay = 62;
        match_state.umpire.kick_delay = 10;
        match_state.clock.flags = 0;
        match_state.umpire.kick_time = 30000;
        match_state.clock.clock = 30000 - 500;
        team.kick_deadline = 0;
        k.x = static_cast<int16_t>(match_state.mark.x);
        k.y = 0;
        k.arrived = 1;
        match_state.phase = 58;
        set_ball_carrier(&k);
        match_state.roles.set_kicker = player_ref(kicking, k.position);
        match_state.phase = 66;
        clear_queues();
        players::team_ai_phase_66();
        const PlayerOrder* go = nullptr;
        for (int i = 0; i < std::min<int>(r1.order_count, ORDER_QUEUE_LENGTH); ++i)
            if (r1.orders[i].code == players::ORDER_GO && r1.orders[i].priority == 10000)
                go = &r1.orders[i];
        ASSERT_NE(go, nullptr) << "side " << int{c.side} << " y " << c.y;
        if (c.crossing) {
            EXPECT_EQ(go->x, r1.x) << "side " << int{c.side} << " y " << c.y;
            EXPECT_EQ(go->y, c.side == 1 ? 512 : -512) << "side " << int{c.side} << " y " << c.y;
        } else {
            EXPECT_EQ(go->x, c.side == 1 ? 14322 : -14322) << "side " << int{c.side} << " y " << c.y;
            EXPECT_EQ(go->y, 0) << "side " << int{c.side} << " y " << c.y;
            EXPECT_EQ(r1.speed_percent, 100) << "side " << int{c.side} << " y " << c.y;
        }
    }
}

TEST_F(SetPieces, AKickInKickerWaitingForHisLeadKicksBeforeHisKickDeadlinePasses) {
    // A lead far from his point can ask for a longer wait than the kick deadline leaves: the kicker then
    // kicks on the deadline's last tick rather than give the ball away for time wasting.
    MatchPlayer& k = kickin_of_plan_69();
    const int kicking = k.team_index;
    MatchTeam& team = match_state.teams[kicking];
    match_state.umpire.human_kicker = 0;
    match_state.umpire.lead_delay = 62;
    match_state.umpire.kick_delay = 1000;
    for (const bool up : {false, true}) {
        const int32_t kick_time = up ? 400 : 30000;
        match_state.clock.flags = up ? CLOCK_TIME_ON_PERIOD : 0;
        match_state.umpire.kick_time = kick_time;
        team.kick_deadline = up ? kick_time + 900 : kick_time - 900;
        for (const auto& [ticks_on, kicked] : {std::pair{899, false}, std::pair{900, true}}) {
            k.x = -23000;
            k.y = 0;
            k.ai_state = 0;
            k.reserved_ai_state = 0;
            match_state.phase = 58;
            set_ball_carrier(&k);
            match_state.roles.set_kicker = player_ref(kicking, k.position);
            match_state.clock.clock = up ? kick_time + ticks_on : kick_time - ticks_on;
            match_state.phase = 70;
            clear_queues();
            players::team_ai_phase_70();
            bool seen = false;
            for (int i = 0; i < std::min<int>(k.order_count, ORDER_QUEUE_LENGTH); ++i)
                seen |= k.orders[i].code == players::ORDER_KICK_NOW;
            EXPECT_EQ(seen, kicked) << "up " << up << " +" << ticks_on;
        }
    }
}

TEST_F(SetPieces, TheKickInPlanDrawNeverGivesSevenAndFavoursNought) {
    int counts[8] = {};
    for (int i = 0; i < 8000; ++i)
        ++counts[players::draw_kickin_plan()];
    EXPECT_EQ(counts[7], 0);
    for (int plan = 1; plan <= 6; ++plan) {
        EXPECT_GT(counts[plan], 700) << plan;
        EXPECT_LT(counts[plan], 1300) << plan;
        EXPECT_NEAR(static_cast<double>(counts[0]) / counts[plan], 2.0, 0.45) << plan;
    }
}

TEST_F(SetPieces, TheLineUpTakesThePairingWithTheShortestLongestWalk) {
    // Plan index 1: spots (0, 6400) and (0, -6400). The nearest to the first spot is also fairly near the
    // second; the pairing that keeps the longest walk short sends him to the second.
    MatchTeam& team = match_state.teams[0];
    team.plan.pattern = 1;
    for (int s = 0; s < FIELD_POSITIONS; ++s) {
        team_player(0, s).x = 20000;
        team_player(0, s).y = static_cast<int16_t>(s * 100);
    }
    for (int k = 0; k < 4; ++k)
        team.role_numbers[k] = static_cast<uint8_t>(10 + k);
    MatchPlayer& a = team_player(0, 0);
    MatchPlayer& b = team_player(0, 1);
    a.x = 0;
    a.y = 3000; // nearest (0, 6400), and 9400 from (0, -6400)
    b.x = 0;
    b.y = 12000; // 5600 from (0, 6400), 18400 from (0, -6400)
    PlayerRef picked[3] = {};
    ASSERT_EQ(players::assign_line_positions(0, picked), 2);
    EXPECT_EQ(picked[0], ref_of(b));
    EXPECT_EQ(picked[1], ref_of(a));
    EXPECT_EQ(b.target_y, 6400);
    EXPECT_EQ(a.target_y, -6400);
}

TEST_F(SetPieces, RunToSpaceExactlyAtReachRunsThere) {
    MatchPlayer& p = side_player(2, 4);
    p.lineup_byte = 0;
    match_state.phase = PHASE_KICKIN;
    // The ball on the spot: find_open_space leaves it where it is.
    match_state.conditions.formations[p.team_index].points[p.position][0] = 3072;
    match_state.conditions.formations[p.team_index].points[p.position][1] = 0;
    match_state.ball.x = from_whole(3072);
    match_state.ball.y = 0;
    match_state.mark.x = 0;
    match_state.mark.y = 0;
    const uint32_t table = FORMATION_TABLE_REF + static_cast<uint32_t>(p.team_index);
    players::order_run_to_space(p, table, 3072);
    ASSERT_NE(last(p), nullptr);
    EXPECT_EQ(last(p)->code, 10);
    clear_queues();
    players::order_run_to_space(p, table, 3073);
    ASSERT_NE(last(p), nullptr);
    EXPECT_EQ(last(p)->code, 6);
    EXPECT_EQ(last(p)->priority, 2255);
}

TEST_F(SetPieces, AManMarkerGuardsInOpenPlayButSaysNothing) {
    MatchPlayer& p = side_player(2, 3);
    MatchPlayer& man = side_player(1, 3);
    p.marking = ref_of(man);
    p.position_role = 9;
    man.x = 1000;
    man.y = 500;
    match_state.phase = PHASE_OPEN_PLAY;
    EXPECT_EQ(players::ai_mark_opponent(p, 0), 0);
    ASSERT_NE(last(p), nullptr);
    EXPECT_EQ(last(p)->code, 52);
    // In a restart the guard is posted and said.
    clear_queues();
    match_state.phase = PHASE_KICKIN;
    man.ball_distance = 1000;
    EXPECT_EQ(players::ai_mark_opponent(p, 0), 1);
    // Far from the ball, only a forced call guards.
    man.ball_distance = 25600;
    EXPECT_EQ(players::ai_mark_opponent(p, 0), 0);
    EXPECT_EQ(players::ai_mark_opponent(p, 1), 1);
}

TEST_F(SetPieces, NearestPlayerDistanceOfAnEmptyTeam) {
    for (int s = 0; s < TEAM_SLOTS; ++s)
        team_player(1, s).off_field = 1;
    EXPECT_EQ(players::nearest_player_distance(1, 0, 0), 25600);
    team_player(1, 2).off_field = 0;
    team_player(1, 2).x = 300;
    team_player(1, 2).y = 400;
    EXPECT_EQ(players::nearest_player_distance(1, 0, 0), octagonal_distance(300, 400));
}

TEST_F(SetPieces, ZoneLinesKeepEachManOnHisSide) {
    match_state.phase = PHASE_OPEN_PLAY;
    // Each team's lines come from its sheet, turned for its end: side 2 attacks +x, side 1 -x, so one
    // sheet gives mirrored lines on the two sides.
    const int32_t lines[6] = {-5000, 5000, 19000, 8000, -8000, -19000};
    for (MatchTeam& team : match_state.teams)
        for (int i = 0; i < 6; ++i)
            team.set_play_points[i] = team.team_side == 2 ? lines[i] : -lines[i];
    struct Case {
        uint8_t line;
        uint8_t side;
        int32_t x, y; // the point (the ball on it: only the zone line moves it)
        int32_t want_x, want_y;
    };
    const Case cases[] = {
        // Side 2: a wing on each flank, forwards ahead of their lines, backs behind theirs.
        {2, 2, 0, 0, 0, -5000},
        {2, 2, 0, -6000, 0, -6000},
        {3, 2, 0, 0, 0, 5000},
        {4, 2, 10000, 0, 19000, 0},
        {5, 2, 10000, 0, 10000, 0},
        {5, 2, 0, 0, 8000, 0},
        {6, 2, 0, 0, -8000, 0},
        {7, 2, -10000, 0, -19000, 0},
        {7, 2, -20000, 0, -20000, 0},
        // Side 1: the same lines mirrored.
        {2, 1, 0, 0, 0, 5000},
        {3, 1, 0, 0, 0, -5000},
        {4, 1, -10000, 0, -19000, 0},
        {5, 1, 0, 0, -8000, 0},
        {6, 1, 0, 0, 8000, 0},
        {7, 1, 10000, 0, 19000, 0},
        {7, 1, 20000, 0, 20000, 0},
    };
    for (const Case& c : cases) {
        MatchPlayer& p = side_player(c.side, 5);
        p.lineup_byte = c.line;
        match_state.ball.x = from_whole(c.x);
        match_state.ball.y = from_whole(c.y);
        int32_t x = c.x;
        int32_t y = c.y;
        players::find_open_space(p, x, y);
        EXPECT_EQ(x, c.want_x) << int{c.line} << " side " << int{c.side} << " at " << c.x << "," << c.y;
        EXPECT_EQ(y, c.want_y) << int{c.line} << " side " << int{c.side} << " at " << c.x << "," << c.y;
    }
    // Outside a zone line's bytes the point stays, and at the restarts that ignore them.
    MatchPlayer& free_man = side_player(2, 6);
    free_man.lineup_byte = 8;
    int32_t x = 0, y = 0;
    match_state.ball.x = match_state.ball.y = 0;
    players::find_open_space(free_man, x, y);
    EXPECT_EQ(x, 0);
    free_man.lineup_byte = 4;
    match_state.phase = 58;
    players::find_open_space(free_man, x, y);
    EXPECT_EQ(x, 0);
}

TEST_F(SetPieces, FollowersLineUpBehindThePlayByItsBand) {
    // Beyond 11762 toward a goal the side defending it lines up at the play itself, half as far apart;
    // everywhere else the followers stand 12800 back toward their own goal.
    struct Case {
        uint8_t side;
        int16_t rx; // where the carrier stands, on the centre line's y
        int32_t x;  // before the point is kept on the ground
        int32_t spacing;
    };
    const Case cases[] = {
        {1, 11763, 11763, 3072},   {1, 11762, 11762 + 12800, 6144},   {1, -11763, -11763 + 12800, 6144},
        {2, -11763, -11763, 3072}, {2, -11762, -11762 - 12800, 6144}, {2, 11763, 11763 - 12800, 6144},
    };
    for (const Case& c : cases) {
        MatchPlayer& p = side_player(c.side, 9);
        for (int s = 0; s < FIELD_POSITIONS; ++s)
            team_player(p.team_index, s).position_role = 0;
        p.position_role = 12; // the one follower
        MatchPlayer& carrier = side_player(c.side == 1 ? 2 : 1, 3);
        carrier.x = c.rx;
        carrier.y = 0;
        set_ball_carrier(&carrier);
        match_state.orders.team_counters[p.team_index & 1] = 1; // the second follower's place
        clear_queues();
        players::formation_position_from_ball(p);
        int16_t x = clamp16(c.x);
        int16_t y = clamp16(c.side == 2 ? c.spacing : -c.spacing);
        clamp_to_field(x, y);
        const PlayerOrder* order = last(p);
        ASSERT_NE(order, nullptr) << int{c.side} << " " << c.rx;
        EXPECT_EQ(order->x, x) << int{c.side} << " " << c.rx;
        EXPECT_EQ(order->y, y) << int{c.side} << " " << c.rx;
        EXPECT_EQ(order->priority, 50) << int{c.side} << " " << c.rx;
    }
}

TEST_F(SetPieces, AContestFillsAsManySpotsAsTheTeamCounts) {
    struct Case {
        int8_t forward, back;
    };
    for (const Case c : {Case{3, 3}, {1, 2}, {0, 4}}) {
        match_state.orders.restart_rotation = 2;
        MatchPlayer& p = side_player(2, 0);
        MatchTeam& team = match_state.teams[p.team_index];
        team.contest_spot_counts[0] = c.forward;
        team.contest_spot_counts[1] = c.back;
        for (int s = 0; s < FIELD_POSITIONS; ++s) {
            side_player(2, s).x = static_cast<int16_t>(-8000 + 900 * s);
            side_player(2, s).y = static_cast<int16_t>(s % 2 == 0 ? 2000 : -2000);
        }
        p.x = 0;
        p.y = 0;
        match_state.lists.player_array[0] = ref_of(p);
        clear_queues();
        players::position_for_contest(p, 0, 0, 3);
        int forward = 0;
        int back = 0;
        for (int s = 0; s < FIELD_POSITIONS; ++s) {
            const MatchPlayer& m = side_player(2, s);
            for (int i = 0; i < std::min<int>(m.order_count, ORDER_QUEUE_LENGTH); ++i) {
                forward += m.orders[i].code == 55 ? 1 : 0;
                back += m.orders[i].code == 56 ? 1 : 0;
            }
        }
        EXPECT_EQ(forward, c.forward) << int{c.forward} << "/" << int{c.back};
        EXPECT_EQ(back, c.back) << int{c.forward} << "/" << int{c.back};
    }
}

TEST_F(SetPieces, ContestSpotsTurnTowardGoalOnSideTwoOnly) {
    match_state.orders.restart_rotation = 2;
    match_state.teams[side_player(2, 0).team_index].contest_spot_counts[0] = 3;
    for (int s = 0; s < FIELD_POSITIONS; ++s) {
        side_player(2, s).x = -20000;
        side_player(2, s).y = static_cast<int16_t>(600 * s - 5000);
    }
    MatchPlayer& p = side_player(2, 0);
    p.x = 0;
    p.y = 0;
    // The first entry of the list (nearest the ball) never takes a forward spot; make him the player.
    match_state.lists.player_array[0] = ref_of(p);
    MatchPlayer& mate = side_player(2, 1);
    mate.x = 3800;
    mate.y = 0;
    match_state.lists.player_array[1] = ref_of(mate);
    players::position_for_contest(p, 0, 0, 2);
    EXPECT_EQ(p.order_count, 0);
    ASSERT_NE(last(mate), nullptr);
    EXPECT_EQ(last(mate)->code, 55);
    EXPECT_NEAR(last(mate)->x, 3840, 40);
    EXPECT_NEAR(last(mate)->y, 0, 40);
}

TEST_F(SetPieces, TableDataLiesInsideTheFieldAndApart) {
    const auto inside = [](const players::Spot& s) { return inside_field(s.x, s.y) != 0; };
    const auto apart = [](const players::Spot* spots, int n) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (std::hypot(spots[i].x - spots[j].x, spots[i].y - spots[j].y) < 512)
                    return false;
        return true;
    };
    for (const auto& setup : players::CENTRE_SETUPS) {
        EXPECT_TRUE(apart(setup, 4));
        for (const players::Spot& s : setup)
            EXPECT_TRUE(inside(s));
    }
    EXPECT_TRUE(apart(players::DEFAULT_ROLE_TABLE, 4));
    EXPECT_TRUE(apart(players::FIRST_ROLE_TABLE, 4));
    for (const auto& spots : players::BALL_UP_PLAN_SPOTS)
        EXPECT_TRUE(apart(spots, 3));
    for (const auto& plan_spots : players::CENTRE_BALL_UP_SPOTS) {
        EXPECT_TRUE(apart(plan_spots, 18));
        for (const players::Spot& s : plan_spots)
            EXPECT_TRUE(inside(s)) << s.x << "," << s.y;
    }
    for (const auto& layout : players::DEFENDING_LAYOUTS) {
        EXPECT_TRUE(apart(layout, 18));
        for (const players::Spot& s : layout)
            EXPECT_TRUE(inside(s)) << s.x << "," << s.y;
    }
    for (const auto& team_spots : players::KICKIN_DEFENDER_SPOTS) {
        EXPECT_TRUE(apart(team_spots, 18));
        for (const players::Spot& s : team_spots)
            EXPECT_TRUE(inside(s)) << s.x << "," << s.y;
    }
}

TEST_F(SetPieces, AfterTheCentreBounceTheRestTakeTheirPlansSpots) {
    // Role players 1 to 4 are numbers 13 to 16; everyone else stands where his team's plan puts him,
    // team 1 (side 1) on the mirrored spots.
    for (MatchTeam& team : match_state.teams) {
        const uint8_t roles[5] = {13, 14, 15, 16, 255};
        std::copy(roles, roles + 5, team.role_numbers);
    }
    match_state.teams[0].plan.number = 2;
    match_state.teams[1].plan.number = 3;
    match_state.mark.x = 0;
    match_state.mark.y = 0;
    official(FIELD_UMPIRE).y = 200;
    match_state.phase = PHASE_CENTRE_BALL_UP;
    players::team_ai_phase_13();
    struct Case {
        int team, slot;
        uint16_t code;
        int plan; // -1: not a table spot
    };
    const Case cases[] = {
        {0, 0, players::ORDER_PLACE, 2},    {0, 9, players::ORDER_PLACE, 2},
        {0, 17, players::ORDER_PLACE, 2},   {1, 0, players::ORDER_PLACE, 3},
        {1, 12, players::ORDER_PLACE, 3},   {1, 17, players::ORDER_PLACE, 3},
        {0, 14, players::ORDER_BESIDE, -1}, {1, 16, players::ORDER_BESIDE, -1},
    };
    for (const Case& c : cases) {
        const PlayerOrder* order = last(team_player(c.team, c.slot));
        ASSERT_NE(order, nullptr) << c.team << " " << c.slot;
        EXPECT_EQ(order->code, c.code) << c.team << " " << c.slot;
        if (c.plan < 0)
            continue;
        const players::Spot spot = players::CENTRE_BALL_UP_SPOTS[c.plan][c.slot];
        const int sign = c.team == 0 ? 1 : -1;
        EXPECT_EQ(order->x, sign * spot.x) << c.team << " " << c.slot;
        EXPECT_EQ(order->y, sign * spot.y) << c.team << " " << c.slot;
        EXPECT_EQ(order->priority, 1);
    }
}

TEST_F(SetPieces, KickOutDefendersWithAPlanTakeItsLayoutAtTheKickedEnd) {
    // Whichever side defends, its men stand at the end the kick comes from, where the play's layout
    // puts them; the kicking side's own kick-out lists would send them to the far end.
    struct Case {
        uint8_t kicking_side;
        int plan, slot;
    };
    const Case cases[] = {{1, 1, 13}, {1, 5, 6}, {1, 7, 9}, {2, 3, 10}, {2, 4, 7}, {2, 6, 17}};
    for (const Case& c : cases) {
        match_state.mark.side_awarded = c.kicking_side;
        match_state.mark.x = c.kicking_side == 2 ? -22000 : 22000;
        match_state.mark.y = 0;
        const int defending = match_state.teams[0].team_side == c.kicking_side ? 1 : 0;
        match_state.teams[defending].plan.number = static_cast<int8_t>(c.plan);
        match_state.phase = 60;
        clear_queues();
        players::team_ai_phase_60();
        const MatchPlayer& p = team_player(defending, c.slot);
        const PlayerOrder* order = last(p);
        ASSERT_NE(order, nullptr) << c.plan << " " << c.slot;
        const players::Spot spot = players::DEFENDING_LAYOUTS[c.plan][c.slot];
        const int sign = p.side == 2 ? 1 : -1;
        EXPECT_EQ(order->code, players::ORDER_PLACE);
        EXPECT_EQ(order->x, sign * spot.x) << c.plan << " " << c.slot;
        EXPECT_EQ(order->y, sign * spot.y) << c.plan << " " << c.slot;
        // The kick comes from the goal at the mark's end: the defenders' spots lie on that half.
        EXPECT_GT(order->x * match_state.mark.x, 0) << c.plan << " " << c.slot;
    }
}

TEST_F(SetPieces, TheTeamsCurrentListTurnsForSideOne) {
    // A team whose current table is a kick-out list or a defending layout (written for side 2) sends a
    // side-1 man to the turned spot, set place and mark offset alike, as every other reader of that table
    // does.
    struct Case {
        uint8_t side;
        DataRef table;
        int slot;
        bool mark_offset;
    };
    const Case cases[] = {
        {1, KICKOUT_TABLE_REF, 6, false},
        {1, KICKOUT_TABLE_REF + 3, 11, false},
        {1, DEFENDING_LAYOUT_TABLE_REF + 2, 4, false},
        {2, KICKOUT_TABLE_REF + 5, 9, false},
        {1, KICKOUT_TABLE_REF, 6, true},
        {1, DEFENDING_LAYOUT_TABLE_REF + 6, 15, true},
        {2, KICKOUT_TABLE_REF + 1, 3, true},
    };
    match_state.phase = 58; // no zone lines: the spot is only stepped towards the ball
    match_state.ball.x = 0;
    match_state.ball.y = 0;
    match_state.mark.x = 3000;
    match_state.mark.y = -1500;
    for (const Case& c : cases) {
        MatchPlayer& p = side_player(c.side, c.slot);
        MatchTeam& team = *team_at(p.team);
        team.formation_points = c.table;
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(table_point(c.table, p.position, x, y));
        if (c.mark_offset) {
            x = static_cast<int16_t>(x);
            y = static_cast<int16_t>(y);
        }
        if (c.side == 1) {
            x = -x;
            y = -y;
        }
        clear_queues();
        if (c.mark_offset) {
            order_to_mark_offset(p, c.table, 0);
            x += match_state.mark.x;
            y += match_state.mark.y;
        } else {
            order_to_set_position(p, c.table);
            players::find_open_space(p, x, y);
        }
        const PlayerOrder* order = last(p);
        ASSERT_NE(order, nullptr) << int{c.side} << " " << c.table << " " << c.slot;
        EXPECT_EQ(order->x, x) << int{c.side} << " " << c.table << " " << c.slot << " " << c.mark_offset;
        EXPECT_EQ(order->y, y) << int{c.side} << " " << c.table << " " << c.slot << " " << c.mark_offset;
    }
}

TEST_F(SetPieces, ABallUpPlanPlaceNearAGoalStaysInPlay) {
    // Plan 2's first place lies 1280 goalward of the mark: from a ball-up at the goal-line limit it would
    // be on the goal line beside a post, where a man can never settle. Away from the goals it stands as
    // drawn.
    struct Case {
        uint8_t side;
        int32_t mark_x, mark_y;
        int32_t x, y;
    };
    const Case cases[] = {
        {1, PLAY_LIMIT_X, -1393, PLAY_LIMIT_X, -881},
        {2, -PLAY_LIMIT_X, 1393, -PLAY_LIMIT_X, 881},
        {1, 2000, 300, 3280, 812},
        {2, -2000, 300, -3280, -212},
    };
    for (const Case& c : cases) {
        MatchPlayer& p = side_player(c.side, 8);
        MatchTeam& team = *team_at(p.team);
        team.plan.number = 2;
        match_state.mark.x = c.mark_x;
        match_state.mark.y = c.mark_y;
        clear_queues();
        players::apply_team_plan_position(p, 1);
        const PlayerOrder* order = last(p);
        ASSERT_NE(order, nullptr) << int{c.side} << " " << c.mark_x;
        EXPECT_EQ(order->code, players::ORDER_PLACE);
        EXPECT_EQ(order->x, c.x) << int{c.side} << " " << c.mark_x;
        EXPECT_EQ(order->y, c.y) << int{c.side} << " " << c.mark_x;
    }
}

TEST_F(SetPieces, TheThrowInDirectionPointsIntoTheField) {
    // The umpire throws along it, so it must lead back in from wherever the ball went out.
    struct Case {
        int16_t x, y;
        int direction;
    };
    const Case cases[] = {{0, 16000, 128}, {0, -16000, 0}, {22000, 0, 192}, {-22000, 0, 64}};
    for (const Case& c : cases) {
        match_state.mark.x = c.x;
        match_state.mark.y = c.y;
        match_state.phase = PHASE_THROW_IN_CALLED;
        players::team_ai_phases_37_38();
        EXPECT_EQ(match_state.umpire.throw_direction, c.direction) << c.x << "," << c.y;
        const int32_t in_x = c.x + sin_mul(static_cast<uint8_t>(match_state.umpire.throw_direction), 2560);
        const int32_t in_y = c.y + cos_mul(static_cast<uint8_t>(match_state.umpire.throw_direction), 2560);
        EXPECT_LT(std::abs(in_x) + std::abs(in_y), std::abs(c.x) + std::abs(c.y)) << c.x << "," << c.y;
    }
}

TEST_F(SetPieces, ASetKickerInRangeWaitsForHisSetShot) {
    // At a mark or a free kick within range of goal, the computer kicker walks back to take his set shot;
    // a shot snapped from the mark would be watched by no rule of these phases.
    for (const uint8_t phase : {PHASE_MARK, PHASE_FREE_KICK}) {
        MatchPlayer& kicker = set_kicker_on_the_mark(2, 20000);
        match_state.globals.stoppage_countdown = 0;
        run_set_kick_phase(phase);
        bool approach = false;
        for (int i = 0; i < kicker.order_count && i < ORDER_QUEUE_LENGTH; ++i) {
            EXPECT_NE(kicker.orders[i].code, players::ORDER_SHOT) << int{phase};
            approach = approach || kicker.orders[i].code == players::ORDER_MARK_APPROACH;
        }
        EXPECT_TRUE(approach) << int{phase};
    }
}

// At a mark or a free kick the kicking side's followers line up behind the play, as they do behind a
// carrier in open play; the other side's followers do not. Both ends, both awards.
TEST_F(SetPieces, AtAMarkTheKickingSidesFollowersLineUpBehindThePlay) {
    for (const uint8_t awarded : {uint8_t{1}, uint8_t{2}})
        for (const uint8_t phase : {PHASE_MARK, PHASE_FREE_KICK}) {
            SCOPED_TRACE(testing::Message() << "side " << int{awarded} << " awarded, phase " << int{phase});
            SetUp();
            const uint8_t penalised = awarded == 1 ? 2 : 1;
            set_kicker_on_the_mark(awarded, 0);
            match_state.mark.side_penalised = penalised;
            match_state.roles.man_on_mark = NO_PLAYER;
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
                team_player(0, slot).position_role = team_player(1, slot).position_role = 0;
            MatchPlayer& own = side_player(awarded, 12);
            MatchPlayer& other = side_player(penalised, 12);
            own.position_role = other.position_role = 12;
            own.x = other.x = 3000;
            own.y = other.y = 3000;
            run_set_kick_phase(phase);
            auto lines_up = [](const MatchPlayer& p) {
                for (int i = 0; i < p.order_count && i < ORDER_QUEUE_LENGTH; ++i)
                    if (p.orders[i].code == players::ORDER_RUN && p.orders[i].priority == 50)
                        return true;
                return false;
            };
            EXPECT_TRUE(lines_up(own));
            EXPECT_FALSE(lines_up(other));
        }
}

} // namespace

TEST_F(SetPieces, ThrowInLineUpsFollowTheSharedPatternTable) {
    // Ball out on the +y line, thrown back toward -y: the base point lies 2048 inside the mark, the
    // lateral offset runs along x (mirrored for team 1) and the back offset along y, away from the field.
    fill_set_play_patterns();
    match_state.mark.x = 0;
    match_state.mark.y = 16000;
    match_state.umpire.throw_direction = 128;
    match_state.phase = PHASE_THROW_IN_RUCKS;
    const int32_t base_y = 16000 - 2048;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        match_state.teams[t].plan.ready = 1;
        match_state.set_pieces.chosen_count[t] = 8;
        for (int i = 0; i < 8; ++i)
            match_state.set_pieces.chosen[t][i] = player_ref(t, i + 2);
    }
    match_state.teams[0].plan.number = 2;
    match_state.teams[1].plan.number = 1;
    struct Case {
        int team;
        int listed;
        int32_t a, b;
    };
    const Case cases[] = {
        {0, 0, -256, 0},     {0, 2, 512, -1152}, {0, 3, -1536, -384}, {0, 5, 2048, -768},
        {0, 7, -512, -2304}, {1, 0, -256, 0},    {1, 1, -1024, -768}, {1, 4, 1536, -1536},
    };
    players::team_ai_phase_39();
    for (const Case& c : cases) {
        const MatchPlayer& p = team_player(c.team, c.listed + 2);
        ASSERT_NE(last(p), nullptr) << c.team << " " << c.listed;
        EXPECT_EQ(last(p)->code, players::ORDER_PLACE);
        EXPECT_EQ(last(p)->priority, 255);
        EXPECT_NEAR(last(p)->x, (c.team == 0 ? 1 : -1) * c.a, 2) << c.team << " " << c.listed;
        EXPECT_NEAR(last(p)->y, base_y + c.b, 2) << c.team << " " << c.listed;
    }
    // Team 1's plan 1 has five places: its sixth listed man keeps his set place (priority 1).
    EXPECT_EQ(last(team_player(1, 7))->priority, 1);

    // The players stand where the ground markers show: change the table and the places follow it.
    match_state.set_play_patterns[0].offsets[0][0] = 768;
    match_state.set_play_patterns[0].offsets[0][1] = -512;
    clear_queues();
    players::team_ai_phase_39();
    EXPECT_NEAR(last(team_player(0, 2))->x, 768, 2);
    EXPECT_NEAR(last(team_player(0, 2))->y, base_y - 512, 2);
}
