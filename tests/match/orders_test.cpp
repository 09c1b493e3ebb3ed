#include <cmath>
#include <gtest/gtest.h>

#include "competition/competition.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/orders.h"
#include "match/player_flags.h"
#include "match/restart_roles.h"
#include "match_fixture.h"
#include "players/team_ai_data.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;

namespace {

class PlayerOrders : public testing::Test {
protected:
    void SetUp() override {
        build_field_tables();
        orbtest::reset_match_world();
        teams::reset_match_settings();
        teams::reset_database_store();
        reset_grid_state();
        orbtest::set_up_match();
        // Every player is his team's formation spot, so set positions are easy to name.
        for (int t = 0; t < TEAM_COUNT; ++t) {
            match_state.teams[t].formation_points = FORMATION_TABLE_REF + static_cast<DataRef>(t);
            for (int slot = 0; slot < TEAM_SLOTS; ++slot) {
                match_state.conditions.formations[t].points[slot][0] = 100 * slot + 1000 * t;
                match_state.conditions.formations[t].points[slot][1] = -50 * slot;
            }
        }
    }

    static MatchPlayer& player(int team, int slot) { return team_player(team, slot); }

    // Arbitrates only `who`: the one entry of the sorted list.
    static void arbitrate_one(MatchPlayer& who) {
        match_state.lists.player_array[0] = ref_of(who);
        match_state.lists.player_array_count = 1;
        reset_order_quotas();
        arbitrate_orders();
    }

    static void give_rating(MatchPlayer& who, int word, int16_t value) {
        const int index = who.team_index * TEAM_SLOTS + who.position;
        teams::set_rating_word(teams::database_store.players[index], word, value);
        who.record = static_cast<teams::RecordRef>(index + 1);
    }
};

TEST_F(PlayerOrders, ArbitrationPicksTheStrongestAllowedOrder) {
    match_state.phase = 5; // the default order posts nothing here
    struct Post {
        uint16_t code;
        int16_t priority;
    };
    struct Case {
        const char* name;
        std::vector<Post> posts;
        PlayerRef previous_carrier;
        uint16_t state;
        int16_t priority;
    };
    const Case cases[] = {
        {"equal priorities: the first posted", {{10, 50}, {19, 50}}, 0, 10, 50},
        {"the strongest", {{10, 50}, {19, 80}, {22, 70}}, 0, 19, 80},
        {"priority 0 never wins, and does not take effect", {{10, 0}}, 0, 0, 0},
        {"nor does a negative one", {{10, -5}}, 0, 0, 0},
        {"a receive order needs a previous carrier", {{46, 90}, {10, 20}}, 0, 10, 20},
        {"close-on likewise", {{47, 90}}, 0, 0, 0},
        {"with a previous carrier it wins", {{47, 90}, {10, 20}}, player_ref(1, 0), 47, 90},
    };
    for (const Case& c : cases) {
        MatchPlayer& p = player(0, 3);
        p.order_count = 0;
        p.ai_state = 77;
        match_state.roles.previous_carrier = c.previous_carrier;
        for (const Post& post : c.posts)
            post_order(p, post.code, 0, 0, 0, 0, post.priority);
        arbitrate_one(p);
        EXPECT_EQ(p.ai_state, c.state) << c.name;
        EXPECT_EQ(p.order_priority, c.priority) << c.name;
    }
    // When nothing wins, entry 0 stands as the best and spends its code's quota all the same, though
    // it does not take effect.
    MatchPlayer& p = player(0, 3);
    p.order_count = 0;
    post_order(p, 19, 0, 0, 0, 0, 0);
    arbitrate_one(p);
    EXPECT_EQ(p.ai_state, 0);
    EXPECT_EQ(match_state.teams[0].order_quotas[QUOTA_LEAD], 0) << "entry 0 spends it";
    p.order_count = 0;
    post_order(p, 10, 0, 0, 0, 0, 60);
    post_order(p, 19, 0, 0, 0, 0, 60);
    arbitrate_one(p);
    EXPECT_EQ(p.ai_state, 10);
    EXPECT_EQ(match_state.teams[0].order_quotas[QUOTA_LEAD], 1) << "only the winner's quota is spent";
}

// An empty queue with no fallback order: entry 0, as the tick's emptying left it, takes effect. Its code
// and priority are 0; its argument, heading and target are what an earlier tick posted there.
TEST_F(PlayerOrders, AnEmptyQueueWithoutAFallbackTakesEntryZeroAsItStands) {
    match_state.phase = 5; // the default order posts nothing here
    MatchPlayer& p = player(0, 3);
    p.order_count = 0;
    p.orders[0] = PlayerOrder{0, 0, player_ref(1, 4), 96, 1200, -300, 0};
    p.ai_state = 77;
    arbitrate_one(p);
    EXPECT_EQ(p.ai_state, 0);
    EXPECT_EQ(p.order_priority, 0);
    EXPECT_EQ(p.target_player, player_ref(1, 4));
    EXPECT_EQ(p.target_facing, 96);
    EXPECT_EQ(p.target_x, 1200);
    EXPECT_EQ(p.target_y, -300);
}

TEST_F(PlayerOrders, QueueHoldsTwelveAndStuckPlayersKeepTheirState) {
    MatchPlayer& p = player(0, 3);
    for (int i = 0; i < ORDER_QUEUE_LENGTH; ++i)
        post_order(p, 10, 0, 0, 0, 0, static_cast<int16_t>(10 + i));
    post_order(p, 19, 0, 0, 0, 0, 5000);
    EXPECT_EQ(p.order_count, ORDER_QUEUE_LENGTH);
    arbitrate_one(p);
    EXPECT_EQ(p.ai_state, 10);
    EXPECT_EQ(p.order_priority, 21);

    for (const auto stuck : {+[](MatchPlayer& q) { q.busy = 1; }, +[](MatchPlayer& q) { q.flags = 0x80; },
                             +[](MatchPlayer& q) { q.ai_state = 9; }}) {
        MatchPlayer& q = player(1, 4);
        q = MatchPlayer{};
        q.team = team_ref(1);
        q.team_index = 1;
        q.ai_state = 33;
        stuck(q);
        const uint16_t before = q.ai_state;
        post_order(q, 10, 0, 0, 0, 0, 500);
        arbitrate_one(q);
        EXPECT_EQ(q.ai_state, before);
    }
}

TEST_F(PlayerOrders, ContestQuotaFollowsDifficultyAndControl) {
    match_state.phase = 5;
    struct Case {
        int32_t difficulty;
        uint8_t controllers;
        int winners;
    };
    const Case cases[] = {{0, 0, 1}, {49, 0, 1}, {50, 0, 2}, {99, 0, 2}, {100, 0, 3}, {100, 1, 1}};
    for (const Case& c : cases) {
        teams::match_settings.difficulty = c.difficulty;
        match_state.teams[1].controller_count = c.controllers;
        int listed = 0;
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& p = player(1, slot);
            p.order_count = 0;
            post_order(p, 4, 0, 0, 0, 0, 500);
            match_state.lists.player_array[listed++] = ref_of(p);
        }
        match_state.lists.player_array_count = static_cast<int8_t>(listed);
        reset_order_quotas();
        arbitrate_orders();
        int winners = 0;
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
            winners += player(1, slot).ai_state == 4 ? 1 : 0;
        EXPECT_EQ(winners, c.winners) << c.difficulty << " " << int{c.controllers};
    }
    // Quotas without a limit on contest orders of the other codes.
    EXPECT_EQ(match_state.teams[1].order_quotas[QUOTA_LEAD], 1);
    EXPECT_EQ(match_state.teams[0].order_quotas[QUOTA_PRESSURE], 3);
}

TEST_F(PlayerOrders, FallbacksWhenNothingWins) {
    match_state.phase = 1;
    MatchPlayer& carrier = player(1, 10);
    carrier.x = 5000;
    carrier.y = 700;
    struct Case {
        const char* name;
        int slot;            // the player arbitrated, of team 0
        uint8_t role;        // his positional role
        PlayerRef carrier;   // who holds the ball
        uint32_t controller; // his controller
        uint16_t ball_flags; // the ball's flags
        uint8_t phase;
        bool losing_post; // a losing order sits in his queue
        uint16_t state;
        int16_t x;
        int16_t y;
        int16_t priority;
    };
    const PlayerRef own = player_ref(0, 2);
    const PlayerRef theirs = ref_of(carrier);
    const Case cases[] = {
        // His default kick toward the goal; where it lands is checked below.
        {"computer carrier in open play: his default kick", 2, 0, own, 0, 1, 1, false, 18, -1, -1, 1},
        {"human carrier: idle", 2, 0, own, 1, 1, 1, false, 0, 0, 0, 1},
        {"ball out of play: idle", 5, 0, 0, 0, 0xCC, 1, false, 0, 0, 0, 1},
        {"marker with nobody to mark: his set position", 5, 9, 0, 0, 1, 1, false, 6, 500, -250, 1},
        {"follower, loose ball: contest", 5, 12, 0, 0, 1, 1, false, 4, 0, 0, 255},
        {"follower, own carrier: contest", 5, 12, own, 0, 1, 1, false, 4, 0, 0, 255},
        {"follower, their carrier: goal side of him", 5, 12, theirs, 0, 1, 1, false, 20, 5000 - 1024, 700,
         255},
        {"everybody else: set position", 5, 0, 0, 0, 1, 1, false, 6, 500, -250, 1},
        {"the fallback's order, not the losing one", 5, 0, 0, 0, 1, 1, true, 6, 500, -250, 1},
        {"outside open play: nothing", 5, 0, 0, 0, 1, 8, true, 0, 0, 0, 0},
        {"with a controller: nothing", 5, 0, 0, 1, 1, 1, false, 0, 0, 0, 0},
    };
    // The ball on his set position: the run to open space leaves it where it is.
    match_state.ball.x = from_whole(500);
    match_state.ball.y = from_whole(-250);
    for (const Case& c : cases) {
        MatchPlayer& p = player(0, c.slot);
        p.order_count = 0;
        p.orders[0] = PlayerOrder{}; // as a tick's emptying leaves a fresh entry
        p.ai_state = 77;
        p.position_role = c.role;
        p.controller = c.controller;
        match_state.roles.ball_carrier = c.carrier;
        match_state.ball.flags = c.ball_flags;
        match_state.phase = c.phase;
        if (c.losing_post)
            post_order(p, 19, 0, 0, 0, 0, 0);
        arbitrate_one(p);
        EXPECT_EQ(p.ai_state, c.state) << c.name;
        EXPECT_EQ(p.order_priority, c.priority) << c.name;
        if (c.x == -1 && c.y == -1) {
            // Along the line to 2560 in front of the goal he attacks, off it by his kicking error at most.
            const int32_t gx = p.side == 2 ? 22002 : -22002;
            EXPECT_LE(
                angle_difference(angle_to(p.target_x - p.x, p.target_y - p.y), angle_to(gx - p.x, -p.y)), 33)
                << c.name;
            EXPECT_EQ(p.target_facing, 32) << c.name;
            continue;
        }
        EXPECT_EQ(p.target_x, c.x) << c.name;
        EXPECT_EQ(p.target_y, c.y) << c.name;
    }
}

// Formation tables are loaded as field points for their team's end, so nobody turns them again; the tables
// written for side 2 (the role tables) are turned for a side-1 player.
TEST_F(PlayerOrders, PlaceRoutinesTurnOnlySideTwoTablesForSideOne) {
    match_state.mark = MarkPoint{300, 400, 0, 0, 0, 0, 0, 0};
    match_state.teams[0].role_numbers[2] = 5;
    match_state.teams[1].role_numbers[2] = 5;
    // Team 1's table holds (1000 + 100 slot, -50 slot); the kick-out list of kind 1 is a foreign table.
    const DataRef foreign = FORMATION_TABLE_REF; // team 0's table, read by a team 1 player
    const orb::players::Spot role = orb::players::DEFAULT_ROLE_TABLE[2];
    struct Case {
        const char* name;
        void (*post)(MatchPlayer&, DataRef);
        int team;
        DataRef table;
        int16_t x;
        int16_t y;
        int16_t priority;
    };
    const Case cases[] = {
        {"formation place, side 2", order_to_formation_place, 0, 1, 500, -250, 1},
        {"formation place, side 1", order_to_formation_place, 1, 2, 1500, -250, 1},
        {"table position, side 1", order_to_table_position, 1, 2, 1500, -250, 1},
        {"plain position, side 1", order_to_position_plain, 1, 2, 1500, -250, 1},
        {"role position (role 2) from a formation table, side 1", order_to_role_position, 1, 2, 1200, -100,
         1},
        {"role position (role 2) from the role table, side 1 turned", order_to_role_position, 1,
         ROLE_TABLE_REF, static_cast<int16_t>(-role.x), static_cast<int16_t>(-role.y), 1},
        {"role position (role 2) from the role table, side 2", order_to_role_position, 0, ROLE_TABLE_REF,
         static_cast<int16_t>(role.x), static_cast<int16_t>(role.y), 1},
        {"set position, own table", order_to_set_position, 1, 2, 1500, -250, 1},
        {"set position, another team's formation table", order_to_set_position, 1, foreign, 500, -250, 1},
        {"mark offset, own table by position",
         +[](MatchPlayer& p, DataRef t) { order_to_mark_offset(p, t, 3); }, 1, 2, 1800, 150, 255},
        {"mark offset, another formation table by index",
         +[](MatchPlayer& p, DataRef t) { order_to_mark_offset(p, t, 3); }, 1, foreign, 600, 250, 255},
    };
    for (const Case& c : cases) {
        MatchPlayer& p = player(c.team, 5);
        p.order_count = 0;
        // The ball on the point: a set position's run to open space leaves it there.
        match_state.ball.x = from_whole(c.x);
        match_state.ball.y = from_whole(c.y);
        c.post(p, c.table);
        ASSERT_EQ(p.order_count, 1) << c.name;
        EXPECT_EQ(p.orders[0].code, 6) << c.name;
        EXPECT_EQ(p.orders[0].x, c.x) << c.name;
        EXPECT_EQ(p.orders[0].y, c.y) << c.name;
        EXPECT_EQ(p.orders[0].priority, c.priority) << c.name;
    }
    // A player who holds none of the roles has no entry.
    MatchPlayer& other = player(1, 6);
    order_to_role_position(other, 2);
    EXPECT_EQ(other.order_count, 0);
}

TEST_F(PlayerOrders, ChaseContestAndCloseOn) {
    MatchPlayer& chaser = player(0, 3);
    MatchPlayer& carrier = player(1, 3);
    struct Case {
        const char* name;
        void (*change)(MatchPlayer& chaser, MatchPlayer& carrier);
        int16_t priority; // 0: nothing posted
    };
    const Case cases[] = {
        {"in reach and in front", [](MatchPlayer&, MatchPlayer&) {}, 254 - 254 * 300 / 768},
        {"turning", [](MatchPlayer& p, MatchPlayer&) { p.turn_word = 1; }, 0},
        {"carrier in the air", [](MatchPlayer&, MatchPlayer& c) { c.z = 10; }, 0},
        {"carrier flag 8", [](MatchPlayer&, MatchPlayer& c) { c.flags = 8; }, 0},
        {"carrier flag 0x100", [](MatchPlayer&, MatchPlayer& c) { c.flags = 0x100; }, 0},
        {"carrier held in a tackle", [](MatchPlayer&, MatchPlayer& c) { c.flags2 = FLAGS2_HELD; }, 0},
        {"carrier second flag 0x100", [](MatchPlayer&, MatchPlayer& c) { c.flags2 = 0x100; },
         254 - 254 * 300 / 768},
        {"ball 385 away", [](MatchPlayer& p, MatchPlayer&) { p.x = -385; }, 0},
        {"carrier 41 steps off his facing", [](MatchPlayer& p, MatchPlayer&) { p.facing = 64 - 41; }, 0},
        {"carrier 40 steps off his facing", [](MatchPlayer& p, MatchPlayer&) { p.facing = 64 + 40; },
         254 - 254 * 300 / 768},
    };
    for (const Case& c : cases) {
        chaser = MatchPlayer{};
        chaser.team = team_ref(0);
        chaser.side = 2;
        chaser.x = -300;
        chaser.facing = 64;
        carrier = MatchPlayer{};
        carrier.team = team_ref(1);
        match_state.roles.ball_carrier = ref_of(carrier);
        match_state.ball.x = match_state.ball.y = 0;
        c.change(chaser, carrier);
        order_chase_carrier(chaser);
        if (c.priority == 0) {
            EXPECT_EQ(chaser.order_count, 0) << c.name;
            continue;
        }
        ASSERT_EQ(chaser.order_count, 1) << c.name;
        EXPECT_EQ(chaser.orders[0].code, 3) << c.name;
        EXPECT_EQ(chaser.orders[0].argument, ref_of(carrier)) << c.name;
        EXPECT_EQ(chaser.orders[0].priority, c.priority) << c.name;
    }

    // Contest: the first of each side gets 1001, the rest by their distance.
    match_state.roles.ball_carrier = NO_PLAYER;
    uint8_t flags[2] = {0, 0};
    MatchPlayer& a = player(0, 7);
    MatchPlayer& b = player(0, 8);
    MatchPlayer& c = player(1, 7);
    MatchPlayer& far = player(1, 8);
    a.x = b.x = 6400;
    c.x = 640;
    far.x = 20000;
    for (MatchPlayer* p : {&a, &b, &c, &far})
        order_contest_ball(flags, *p);
    EXPECT_EQ(a.orders[0].priority, 1001);
    EXPECT_EQ(b.orders[0].priority, 254 - 100);
    EXPECT_EQ(c.orders[0].priority, 1001);
    EXPECT_EQ(far.order_count, 0);
    match_state.roles.ball_designated_player = ref_of(player(0, 11));
    for (const uint16_t state : {uint16_t{0x80}, uint16_t{0x40}}) {
        uint8_t fresh[2] = {0, 0};
        match_state.ball.state = state;
        MatchPlayer& p = player(0, 9);
        p.order_count = 0;
        order_contest_ball(fresh, p);
        EXPECT_EQ(p.order_count, 0) << state;
    }
    match_state.ball.bounce_count = 1;
    uint8_t fresh[2] = {0, 0};
    order_contest_ball(fresh, player(0, 9));
    EXPECT_EQ(player(0, 9).order_count, 1) << "a bounced ball may be contested";
    // A pass whose man was dropped at the bounce is anybody's ball, though it keeps its bit.
    match_state.ball.state = 0x82;
    player(0, 9).order_count = 0;
    uint8_t again[2] = {0, 0};
    order_contest_ball(again, player(0, 9));
    EXPECT_EQ(player(0, 9).order_count, 0) << "still meant for the designated man";
    match_state.roles.ball_designated_player = NO_PLAYER;
    order_contest_ball(again, player(0, 9));
    EXPECT_EQ(player(0, 9).order_count, 1) << "nobody's pass any more";

    MatchPlayer& closer = player(0, 10);
    MatchPlayer& target = player(1, 10);
    closer.x = 0;
    target.x = 384;
    match_state.roles.previous_carrier = ref_of(target);
    order_close_on_player(closer, target);
    ASSERT_EQ(closer.order_count, 1);
    EXPECT_EQ(closer.orders[0].code, 47);
    EXPECT_EQ(closer.orders[0].priority, 254 - 254 * 384 / 768);
    target.x = 385;
    order_close_on_player(closer, target);
    EXPECT_EQ(closer.order_count, 1);
}

TEST_F(PlayerOrders, MeetingPointsAndSlowPlayers) {
    MatchPlayer& runner = player(0, 3);
    MatchPlayer& other = player(0, 4);
    runner.x = runner.y = 0;
    other.x = 1000;
    other.y = 0;
    other.vel_x = 5;
    give_rating(runner, teams::RATING_SPEED, 80);
    // t1 = 1000 / 10 / 2 = 50, (1250, 0); t2 = 62; k = 77, then 96: 1000 + 96 × 5.
    EXPECT_EQ(order_intercept_player(runner, other), 1480);
    EXPECT_EQ(runner.orders[0].code, 2);
    EXPECT_EQ(runner.orders[0].x, 1480);
    EXPECT_EQ(runner.orders[0].argument, ref_of(other));
    EXPECT_EQ(runner.orders[0].priority, 100);

    // Ratings too low to give a speed still post, at one unit a tick.
    for (int16_t speed = 0; speed < 16; ++speed) {
        runner.order_count = 0;
        give_rating(runner, teams::RATING_SPEED, speed);
        order_intercept_player(runner, other);
        order_meet_pass(runner, other);
        ASSERT_EQ(runner.order_count, 2) << speed;
        EXPECT_EQ(runner.orders[1].code, 46);
        EXPECT_EQ(runner.orders[1].priority, 1);
    }
    // The pass is met inside the field.
    other.x = 24000;
    other.vel_x = 100;
    runner.order_count = 0;
    order_meet_pass(runner, other);
    EXPECT_LE(runner.orders[0].x, 24576);
}

TEST_F(PlayerOrders, KickDirectionPriority) {
    // Step lists of one cell each, worth 0x2000 for one opponent.
    static const GridStep list_a[] = {{1, 0, 13}, {127, 127, 0}};
    static const GridStep list_b[] = {{2, 0, 13}, {127, 127, 0}};
    static const GridStep crowded[] = {{3, 0, 0}, {127, 127, 0}};
    MatchPlayer& kicker = player(0, 3);
    PitchGrid& opponents = grid_of_side(1);
    struct Case {
        const char* name;
        int16_t x;
        uint8_t a_count; // opponents in A's cell, B's cell and the crowded cell
        uint8_t b_count;
        uint8_t crowd;
        bool human_opponent;
        int16_t priority;
    };
    const Case cases[] = {
        {"open field", 1000, 0, 0, 0, false, 246},
        {"A open ahead in the attacking half", 1000, 1, 0, 0, false, 266},
        {"B open ahead", 1000, 0, 1, 0, false, 256},
        {"both", 1000, 1, 1, 0, false, 276},
        {"both, in his own half", -1000, 1, 1, 0, false, 246},
        {"two opponents in A's path", 1000, 0, 0, 2, false, 238},
        {"against a human team, difficulty 40", 1000, 0, 0, 0, true, 306},
        {"swamped: at least 1", 1000, 0, 0, 15, false, 186},
    };
    teams::match_settings.difficulty = 40;
    for (const Case& c : cases) {
        reset_grid_state();
        kicker.order_count = 0;
        kicker.x = c.x;
        kicker.y = 0;
        kicker.grid_column = 60;
        kicker.grid_row = 30;
        match_state.bookkeeping.carrier_spot_x = c.x;
        opponents.cells[grid_cell_index(61, 30)] = c.a_count;
        opponents.cells[grid_cell_index(62, 30)] = c.b_count;
        opponents.cells[grid_cell_index(63, 30)] = c.crowd;
        match_state.teams[1].controller_count = c.human_opponent ? 1 : 0;
        const GridStep* a = c.crowd != 0 ? crowded : list_a;
        order_kick_direction(kicker, 64, a, list_b);
        ASSERT_EQ(kicker.order_count, 1) << c.name;
        EXPECT_EQ(kicker.orders[0].code, 11) << c.name;
        EXPECT_EQ(kicker.orders[0].extra, 64) << c.name;
        EXPECT_EQ(kicker.orders[0].priority, c.priority) << c.name;
    }
    reset_grid_state();
    opponents.cells[grid_cell_index(61, 30)] = 15;
    static const GridStep packed[] = {{1, 0, 6}, {127, 127, 0}};
    kicker.order_count = 0;
    order_kick_direction(kicker, 64, packed, packed);
    EXPECT_EQ(kicker.orders[0].priority, 1) << "never below 1";

    // Kicking out of the field posts nothing.
    kicker.order_count = 0;
    kicker.x = 24000;
    match_state.bookkeeping.carrier_spot_x = 24000;
    order_kick_direction(kicker, 64, list_a, list_b);
    EXPECT_EQ(kicker.order_count, 0);

    // Far from the carrier spot a random byte must reach 200.
    kicker.x = 1000;
    match_state.teams[1].controller_count = 0;
    match_state.bookkeeping.carrier_spot_x = 1000 - 3841;
    for (const bool passes : {true, false}) {
        uint32_t seed = 1;
        while (((step_random_state(seed) & 0xFF) >= 200) != passes)
            ++seed;
        match_state.random.main = seed;
        kicker.order_count = 0;
        order_kick_direction(kicker, 64, list_a, list_b);
        EXPECT_EQ(kicker.order_count, passes ? 1 : 0);
    }
}

TEST_F(PlayerOrders, MarkApproachAndShotChecks) {
    match_state.mark = MarkPoint{};
    MatchPlayer& kicker = player(0, 3);
    struct Case {
        int16_t x;
        uint8_t controllers;
        int32_t copy;
        int32_t rotation_after;
    };
    // Approach towards +x: the point is 1792 behind the mark, at (-1792, 0).
    const Case cases[] = {{-1700, 0, 0, 1}, {-1400, 0, 0, 0}, {-1700, 1, 0, 0}, {-1700, 0, 3, 0}};
    for (const Case& c : cases) {
        kicker.order_count = 0;
        kicker.x = c.x;
        match_state.teams[0].controller_count = c.controllers;
        match_state.orders.restart_rotation = 0;
        match_state.orders.restart_rotation_copy = c.copy;
        order_to_mark_approach(kicker, 5000, 0);
        ASSERT_EQ(kicker.order_count, 1);
        EXPECT_EQ(kicker.orders[0].code, 51);
        EXPECT_EQ(kicker.orders[0].x, -1792);
        EXPECT_EQ(kicker.orders[0].priority, 255);
        EXPECT_EQ(match_state.orders.restart_rotation, c.rotation_after) << c.x;
    }
    // Near a goal line or the boundary the walk back stops where the field of play ends.
    struct Edge {
        int16_t mark_x, mark_y;
        int32_t toward_x, toward_y, want_x, want_y;
    };
    for (const Edge e : {Edge{-22000, 600, 24562, 600, -23282, 600}, Edge{-9000, 0, -24562, 0, -7208, 0}}) {
        match_state.mark = MarkPoint{e.mark_x, e.mark_y, 0, 1, 2, 0, 0, 0};
        kicker.order_count = 0;
        order_to_mark_approach(kicker, e.toward_x, e.toward_y);
        ASSERT_EQ(kicker.order_count, 1);
        EXPECT_EQ(kicker.orders[0].x, e.want_x) << e.mark_x;
        EXPECT_EQ(kicker.orders[0].y, e.want_y) << e.mark_x;
    }
    // A mark on the play limit or in a corner: cut short, the walk back would end beside the man on the
    // mark, and the two would push each other off their spots for as long as the phase lasts. It turns
    // along the field's edge instead, still in play and well clear of the mark.
    struct Cut {
        int16_t mark_x, mark_y;
        int32_t toward_x, toward_y;
    };
    for (const Cut c : {Cut{-23282, -3900, 24562, 0}, Cut{23282, 0, -24562, 0}, Cut{23282, 2000, 24562, 0},
                        Cut{-20000, 9500, 24562, 0}, Cut{1000, 15800, 1000, -16384}}) {
        match_state.mark = MarkPoint{c.mark_x, c.mark_y, 0, 1, 2, 0, 0, 0};
        kicker.order_count = 0;
        order_to_mark_approach(kicker, c.toward_x, c.toward_y);
        ASSERT_EQ(kicker.order_count, 1);
        int32_t x = kicker.orders[0].x;
        int32_t y = kicker.orders[0].y;
        const double from_mark = std::hypot(x - c.mark_x, y - c.mark_y);
        EXPECT_GE(from_mark, 1024.0) << c.mark_x << "," << c.mark_y << " -> " << x << "," << y;
        keep_in_play(x, y);
        EXPECT_EQ(x, kicker.orders[0].x) << c.mark_x << "," << c.mark_y;
        EXPECT_EQ(y, kicker.orders[0].y) << c.mark_x << "," << c.mark_y;
    }
    match_state.orders.restart_rotation = 3;
    advance_restart_rotation();
    EXPECT_EQ(match_state.orders.restart_rotation, 0);

    // The shot waits for live play and for a goal in range.
    for (const int16_t delay : {int16_t{5}, int16_t{0}}) {
        kicker.order_count = 0;
        match_state.globals.stoppage_countdown = delay;
        carrier_open_play(kicker);
        EXPECT_EQ(kicker.order_count, 0);
    }
}

TEST_F(PlayerOrders, AiTickSendsOpponentsAfterTheCarrierAndTheRestToTheirPlaces) {
    orbtest::place_from_stream();
    MatchPlayer& stale = player(0, 4);
    post_order(stale, 19, 0, 0, 0, 0, 900);
    stale.ai_timer = 3;
    run_ai_tick();
    EXPECT_EQ(stale.ai_timer, 2);
    const PlayerRef carrier = match_state.roles.ball_carrier;
    const MatchPlayer* c = player_at(carrier);
    ASSERT_NE(c, nullptr);
    int chasers = 0;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            const MatchPlayer& p = player(t, slot);
            if (ref_of(p) == carrier)
                continue;
            if (p.side == c->side) {
                // His team-mates take up places: support runs, the contest spots, their formation places.
                EXPECT_TRUE(p.ai_state == 6 || p.ai_state == 10 || p.ai_state == 55 || p.ai_state == 56)
                    << t << " " << slot << " state " << p.ai_state;
                continue;
            }
            if (p.ai_state == 2 || p.ai_state == 3) {
                EXPECT_EQ(p.target_player, carrier) << t << " " << slot;
                ++chasers;
            }
        }
        // Bench players sit and take no orders.
        EXPECT_EQ(player(t, FIELD_POSITIONS).ai_state, 0);
    }
    // The other team's pressure quota (and his nearest opponent) limit the men sent after him.
    const MatchTeam& other = match_state.teams[1 - c->team_index];
    EXPECT_GE(chasers, 1);
    EXPECT_LE(chasers, other.order_quotas[QUOTA_PRESSURE] + 1);
}

} // namespace
