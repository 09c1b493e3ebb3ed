/*
 * Checks which orders the team AI gives the players in each match phase. A test sets the phase and
 * the positions, carrier or links it depends on, runs dispatch_team_ai, or pressure_ball directly,
 * and then reads codes, targets and priorities from the players' order queues. Everything passes
 * through the global match_state, so inputs must be in place before the dispatch, and queues must
 * be emptied before a second dispatch whose orders are counted or read from the front. Tests that
 * go through several cases call SetUp again or reset just the fields they reuse.
 */
#include <gtest/gtest.h>

#include "competition/competition.h"
#include "match/grids.h"
#include "match/orders.h"
#include "match/restart_roles.h"
#include "match/set_plays.h"
#include "match/team_ai.h"
#include "match_fixture.h"
#include "players/interception.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;

namespace {

class TeamAi : public testing::Test {
protected:
    // Also called from inside tests to start a new case. The formation points are written after
    // set_up_match so that the known values below are the ones in force, and the queues are
    // emptied last so that counts start from zero.
    void SetUp() override {
        orbtest::reset_match_world();
        teams::reset_match_settings();
        teams::reset_database_store();
        reset_grid_state();
        orbtest::set_up_match();
        for (int t = 0; t < TEAM_COUNT; ++t) {
            match_state.teams[t].formation_points = FORMATION_TABLE_REF + static_cast<DataRef>(t);
            for (int slot = 0; slot < TEAM_SLOTS; ++slot) {
                // Gives each slot of both teams a point of its own: y tells the slot and x then
                // tells the team. Slot 3 of team 1, for example, gets (1300, -150).
                match_state.conditions.formations[t].points[slot][0] = 100 * slot + 1000 * t;
                match_state.conditions.formations[t].points[slot][1] = -50 * slot;
            }
        }
        list_field_players();
        clear_queues();
    }

    // Lists the first FIELD_POSITIONS slots of each team, team 0 first. The count is stored as
    // int8_t, so the total must stay within 127.
    static void list_field_players() {
        PlayerLists& lists = match_state.lists;
        int n = 0;
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int s = 0; s < FIELD_POSITIONS; ++s)
                lists.player_array[n++] = player_ref(t, s);
        lists.player_array_count = static_cast<int8_t>(n);
    }

    // Resets the counts alone. Old entries stay in the orders array, so an entry means something
    // only when order_count covers it. Repeat counts are left as they are too.
    static void clear_queues() {
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int s = 0; s < TEAM_SLOTS; ++s)
                team_player(t, s).order_count = 0;
    }

    // Sums over all TEAM_SLOTS and not just the field positions, so an order given to a man
    // outside the field list would show up as well.
    static int posted() {
        int n = 0;
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int s = 0; s < TEAM_SLOTS; ++s)
                n += team_player(t, s).order_count;
        return n;
    }

    static MatchPlayer& player(int team, int slot) { return team_player(team, slot); }
};

TEST_F(TeamAi, PhasesWithoutAHandlerPostNothing) {
    for (const int phase : {0, 5, 7, 12, 26, 30, 35, 43, 50, 51, 56, 74, 200}) {
        // Without this, orders from one phase would be counted against the next.
        clear_queues();
        match_state.phase = static_cast<uint8_t>(phase);
        dispatch_team_ai();
        EXPECT_EQ(posted(), 0) << phase;
    }
    // Phases with a handler do post: the gathering, the boundary and the pairing.
    for (const int phase : {2, 15, 16, 17, 44}) {
        clear_queues();
        match_state.phase = static_cast<uint8_t>(phase);
        dispatch_team_ai();
        EXPECT_GT(posted(), 0) << phase;
    }
}

TEST_F(TeamAi, GatheringSendsEveryoneToTheRacePoint) {
    match_state.conditions.race_point_x = 25600;
    match_state.conditions.race_point_y = 512;
    match_state.phase = 15;
    // Gives him an opponent beforehand, so that finding NO_PLAYER afterwards shows that gathering
    // breaks the link.
    player(0, 3).fight_opponent = player_ref(1, 3);
    dispatch_team_ai();
    const MatchPlayer& p = player(0, 3);
    ASSERT_EQ(p.order_count, 1);
    EXPECT_EQ(p.orders[0].code, 20);
    EXPECT_EQ(p.orders[0].x, 25600);
    EXPECT_EQ(p.orders[0].y, 512);
    EXPECT_EQ(p.orders[0].priority, 255);
    EXPECT_EQ(p.speed_percent, 35);
    EXPECT_EQ(p.fight_opponent, NO_PLAYER);
}

// A ball-up: once the umpire has the ball (phase 47) and as he throws it up (48) every man keeps the place
// he was sent to. The three men of the plan are the umpire's chosen ball-up players, whatever the plan's
// circles on the screen hold: read as men, a side-1 team's circles named its number-17 man, who was sent
// from the far end of the ground to a plan place and held the throw for him.
TEST_F(TeamAi, TheBallUpsThrowKeepsThePlacesOfTheUmpiresCall) {
    match_state.mark.x = -20000;
    match_state.mark.y = 3000;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        lay_out_plan_circle(t, 0, 0, 3);
        // Names slots 3, 5 and 7 of each team as the called men, so slot 17 is not among them.
        for (int k = 0; k < 3; ++k)
            match_state.phases.ruck_lists[t][k] = player_ref(t, 3 + 2 * k);
    }
    // These two checks are preconditions, not results. If team 1 were no longer on side 1, or its
    // first circle no longer held 18 in the low byte, the test would pass without meeting the case
    // it is for.
    ASSERT_EQ(match_state.teams[1].team_side, 1);
    ASSERT_EQ(match_state.teams[1].plan.entries[0].anchor & 255, 18);
    // Puts him 40000 away in x from the mark at -20000.
    player(1, 17).x = 20000;
    struct Order {
        uint16_t code;
        int16_t x, y;
    };
    // Filled in the pass for phase 47 and compared in the pass for 48, so the loop must take the
    // phases in that order.
    Order at_47[TEAM_COUNT][FIELD_POSITIONS] = {};
    for (const uint8_t phase : {47, 48}) {
        clear_queues();
        match_state.phase = phase;
        dispatch_team_ai();
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int s = 0; s < FIELD_POSITIONS; ++s) {
                const MatchPlayer& p = player(t, s);
                ASSERT_GE(p.order_count, 1) << int{phase} << " " << t << ":" << s;
                // Takes the newest order in the queue, since a man may have been given more than
                // one.
                const Order o{p.orders[p.order_count - 1].code, p.orders[p.order_count - 1].x,
                              p.orders[p.order_count - 1].y};
                if (phase == 47) {
                    at_47[t][s] = o;
                    continue;
                }
                EXPECT_EQ(o.code, at_47[t][s].code) << t << ":" << s;
                EXPECT_EQ(o.x, at_47[t][s].x) << t << ":" << s;
                EXPECT_EQ(o.y, at_47[t][s].y) << t << ":" << s;
            }
    }
    // The far man runs to his own spot, not to the ball.
    EXPECT_EQ(at_47[1][17].code, 10);
}

TEST_F(TeamAi, BoundaryByDistanceFromTheLine) {
    match_state.phase = 2;
    MatchPlayer& carrier = player(0, 0);
    set_ball_carrier(&carrier);
    MatchPlayer& in = player(0, 4);
    MatchPlayer& out = player(1, 4);
    // The two men stand on either side of the limit: 24576 still counts as inside and gets order
    // 36, while 24577 is beyond it and gets order 32.
    in.y = 24576;
    out.y = 24577;
    dispatch_team_ai();
    ASSERT_GE(carrier.order_count, 1);
    EXPECT_EQ(carrier.orders[0].code, 37);
    ASSERT_GE(in.order_count, 1);
    EXPECT_EQ(in.orders[0].code, 36);
    ASSERT_GE(out.order_count, 1);
    EXPECT_EQ(out.orders[0].code, 32);
    // The x of the return spot takes its sign from the man's side. Its y, 23296, lies 1280 inside
    // the 24576 limit.
    EXPECT_EQ(out.orders[0].x, out.side == 2 ? -256 : 256);
    EXPECT_EQ(out.orders[0].y, 23296);
    // The spot is his kick-out table's, turned for his end: a formation table is stored turned, any other
    // is written for side 2 and turned for side 1.
    struct Case {
        const char* name;
        DataRef table;
        bool turned;
    };
    const Case cases[] = {
        {"formation table", FORMATION_TABLE_REF + 1, false},
        {"kick-out table", KICKOUT_TABLE_REF, true},
    };
    for (const Case& c : cases) {
        // Must come before the lines below, because SetUp rewrites formation_points and would undo
        // the case's table. It also empties the queues filled by the previous dispatch.
        SetUp();
        match_state.phase = 2;
        set_ball_carrier(&player(0, 0));
        match_state.teams[0].formation_points = c.table;
        match_state.teams[1].formation_points = c.table;
        dispatch_team_ai();
        for (MatchPlayer* p : {&player(0, 5), &player(1, 5)}) {
            int32_t x = 0, y = 0;
            // Reads the stored point from the same table the AI is given, so the expectation
            // follows the table's contents instead of fixed numbers.
            ASSERT_TRUE(table_point(c.table, p->position, x, y)) << c.name;
            // Turning negates both coordinates. A kick-out point (x, y) is expected as (-x, -y)
            // for a man on side 1 and unchanged for one on side 2.
            const int32_t sign = c.turned && p->side != 2 ? -1 : 1;
            ASSERT_GE(p->order_count, 1) << c.name;
            EXPECT_EQ(p->orders[0].code, 36) << c.name;
            EXPECT_EQ(p->orders[0].x, sign * x) << c.name << ", side " << int{p->side};
            EXPECT_EQ(p->orders[0].y, sign * y) << c.name << ", side " << int{p->side};
        }
    }
    // Makes sure that one of the two men checked was not on side 2. Otherwise the turned case
    // would never have been exercised.
    EXPECT_NE(player(1, 5).side, 2);
}

TEST_F(TeamAi, PressureWithOneUnitSendsTheInterceptorOnly) {
    MatchPlayer& target = player(0, 0);
    target.x = 0;
    target.y = 0;
    target.facing = 64;
    target.vel_x = 12;
    // Stores a speed rating in the database and links the man to it. Record references count from
    // one, so the player at index 0 gets record 1.
    auto give = [](MatchPlayer& p, int16_t speed) {
        const int index = p.team_index * TEAM_SLOTS + p.position;
        teams::set_rating_word(teams::database_store.players[index], teams::RATING_SPEED, speed);
        p.record = static_cast<teams::RecordRef>(index + 1);
    };
    give(target, 120);
    for (int s = 0; s < FIELD_POSITIONS; ++s) {
        MatchPlayer& o = player(1, s);
        // Strings the opponents out at x 1500, 1800, 2100 and so on, alternating between y 400 and
        // -400, so each is at a different distance from the target. At speed 160 against 120 they
        // are all rated faster than he is.
        o.x = static_cast<int16_t>(1500 + 300 * s);
        o.y = static_cast<int16_t>(s % 2 == 0 ? 400 : -400);
        give(o, 160);
    }
    for (const int8_t quota : {int8_t{1}, int8_t{3}}) {
        clear_queues();
        match_state.teams[1].order_quotas[QUOTA_PRESSURE] = quota;
        pressure_ball(target, nullptr);
        int sent = 0;
        int repeats = 0;
        for (int s = 0; s < FIELD_POSITIONS; ++s) {
            const MatchPlayer& o = player(1, s);
            for (int k = 0; k < o.order_count; ++k) {
                EXPECT_EQ(o.orders[k].code, 2);
                EXPECT_EQ(o.orders[k].argument, ref_of(target));
                ++sent;
            }
            repeats += o.repeat_count == 10 ? 1 : 0;
        }
        // The number of orders over the whole team must equal the quota exactly: one with quota 1,
        // three with quota 3.
        EXPECT_EQ(sent, quota) << int{quota};
        // With a single unit nobody may be left with a repeat count of 10. For quota 3 the repeats
        // are not checked.
        if (quota == 1) {
            EXPECT_EQ(repeats, 0);
        }
        // clear_queues does not touch repeat_count, so it is reset here to keep one pass from
        // affecting the next.
        for (int s = 0; s < FIELD_POSITIONS; ++s)
            player(1, s).repeat_count = 0;
    }
}

TEST_F(TeamAi, ScufflePhaseEndsWithoutAPairOrWhenThePairPartsFar) {
    match_state.phases.saved_phase_word = 1;
    // Entered without a pair: straight back to the saved phase.
    set_match_phase(3);
    dispatch_team_ai();
    EXPECT_EQ(match_state.phase, 1);
    struct Case {
        int16_t apart;
        uint8_t phase_after;
    };
    // The distance limit is inclusive: at 3840 apart the scuffle goes on in phase 3, and at 3841
    // it ends and the saved phase 1 returns.
    for (const Case c : {Case{3840, 3}, Case{3841, 1}}) {
        set_match_phase(3);
        MatchPlayer& a = player(0, 5);
        MatchPlayer& b = player(1, 5);
        a.x = 0;
        a.y = 0;
        b.x = c.apart;
        b.y = 0;
        a.fight_opponent = ref_of(b);
        b.fight_opponent = ref_of(a);
        match_state.ai.pair[0] = ref_of(a);
        match_state.ai.pair[1] = ref_of(b);
        dispatch_team_ai();
        EXPECT_EQ(match_state.phase, c.phase_after) << c.apart;
        // Ending the scuffle must also dissolve the pair, both in the shared AI state and in the
        // man's own link.
        if (c.phase_after == 1) {
            EXPECT_EQ(match_state.ai.pair[0], NO_PLAYER);
            EXPECT_EQ(a.fight_opponent, NO_PLAYER);
        }
    }
}

TEST_F(TeamAi, PairingChoosesTheNearestLinkedPair) {
    match_state.phase = 44;
    MatchPlayer& a = player(0, 5);
    MatchPlayer& b = player(1, 5);
    MatchPlayer& c = player(0, 6);
    MatchPlayer& d = player(1, 6);
    // The first pair stands 1000 apart and the second 300. The nearer pair has the higher slots,
    // so simply taking the first linked pair found would fail.
    a.x = 0, a.y = 0, b.x = 1000, b.y = 0;
    c.x = 0, c.y = 5000, d.x = 300, d.y = 5000;
    a.fight_opponent = ref_of(b);
    b.fight_opponent = ref_of(a);
    c.fight_opponent = ref_of(d);
    d.fight_opponent = ref_of(c);
    dispatch_team_ai();
    // Either man may come first in the pair.
    EXPECT_TRUE((match_state.ai.pair[0] == ref_of(c) && match_state.ai.pair[1] == ref_of(d)) ||
                (match_state.ai.pair[0] == ref_of(d) && match_state.ai.pair[1] == ref_of(c)));
    // A man of the pair that was passed over still gets an order of his own.
    ASSERT_GE(a.order_count, 1);
    EXPECT_EQ(a.orders[0].code, 86);
    EXPECT_EQ(a.orders[0].priority, 10000);
    const MatchPlayer& lone = player(0, 9);
    ASSERT_GE(lone.order_count, 1);
    EXPECT_EQ(lone.orders[0].code, 0);
}

TEST_F(TeamAi, OpenPlayLooseBallAndTheRepeatCounter) {
    match_state.phase = 1;
    set_ball_carrier(nullptr);
    match_state.orders.ai_ball_target = NO_PLAYER;
    MatchPlayer& p = player(0, 7);
    // A man told to repeat his order drops the count without a carrier and plays as the rest.
    p.repeat_count = 4;
    dispatch_team_ai();
    EXPECT_EQ(p.repeat_count, 0);
    // With a carrier he posts his order again at 255 and counts down.
    clear_queues();
    MatchPlayer& carrier = player(1, 0);
    set_ball_carrier(&carrier);
    p.repeat_count = 4;
    // The repeated order is rebuilt from these fields: ai_state supplies the code and target_x the
    // x checked below.
    p.ai_state = 6;
    p.target_x = 1234;
    p.target_y = -55;
    dispatch_team_ai();
    EXPECT_EQ(p.repeat_count, 3);
    ASSERT_GE(p.order_count, 1);
    EXPECT_EQ(p.orders[0].code, 6);
    EXPECT_EQ(p.orders[0].x, 1234);
    EXPECT_EQ(p.orders[0].priority, 255);
    // The centre-line flag sends him back to it.
    clear_queues();
    // The count still stands at 3 here. Cleared, it cannot make him repeat the old order instead
    // of answering the flag.
    p.repeat_count = 0;
    p.flags2 |= 0x10;
    dispatch_team_ai();
    ASSERT_GE(p.order_count, 1);
    EXPECT_EQ(p.orders[0].code, 79);
}

TEST_F(TeamAi, TrainingComputerPlayersStand) {
    match_state.phase = 1;
    teams::game_type = 7;
    // A controller on team 0 makes it the learner's side, leaving team 1 to the computer.
    match_state.teams[0].controller_count = 1;
    MatchPlayer& carrier = player(1, 0);
    set_ball_carrier(&carrier);
    dispatch_team_ai();
    // Starts at 1 because slot 0 is the carrier, who is checked separately below.
    for (int s = 1; s < FIELD_POSITIONS; ++s) {
        const MatchPlayer& p = player(1, s);
        ASSERT_GE(p.order_count, 1) << s;
        EXPECT_EQ(p.orders[p.order_count - 1].code, 0) << s;
        EXPECT_EQ(p.orders[p.order_count - 1].priority, 2255) << s;
    }
    ASSERT_GE(carrier.order_count, 1);
    EXPECT_EQ(carrier.orders[0].priority, 2255);
    // With the ball loose they only take their support places: the ball is left to the learner.
    set_ball_carrier(nullptr);
    match_state.ball.bounce_count = 1; // on the ground: nobody guards a drop point
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int s = 0; s < FIELD_POSITIONS; ++s)
            player(t, s).order_count = 0;
    dispatch_team_ai();
    for (int s = 0; s < FIELD_POSITIONS; ++s) {
        const MatchPlayer& p = player(1, s);
        ASSERT_EQ(p.order_count, 1) << s;
        EXPECT_EQ(p.orders[0].code, 10) << s;
        EXPECT_EQ(p.orders[0].priority, 2) << s;
    }
    // game_type is not part of match_state, so it is set back by hand.
    teams::game_type = 1;
}

TEST_F(TeamAi, TossStanceFacesTheStartTable) {
    match_state.phase = 20;
    MatchTeam& team = match_state.teams[0];
    // Makes S number 4. Man 4 is then expected to face entry 7 of the start table, and man 9 entry
    // 4.
    team.role_numbers[0] = 4;
    team.captain = player_ref(0, 0);
    team.second_captain = player_ref(0, 1);
    dispatch_team_ai();
    // The player numbered S faces entry 7; the others entry S.
    const MatchPlayer& s = player(0, 4);
    ASSERT_GE(s.order_count, 1);
    EXPECT_EQ(s.orders[0].code, 0);
    EXPECT_EQ(s.orders[0].priority, 12000);
    // The facing travels in the order's extra field, as the angle from the man's own position to
    // the point.
    EXPECT_EQ(s.orders[0].extra, angle_to(start_table[7][0] - s.x, start_table[7][1] - s.y));
    const MatchPlayer& other = player(0, 9);
    EXPECT_EQ(other.orders[0].extra, angle_to(start_table[4][0] - other.x, start_table[4][1] - other.y));
    // The captains face the umpire.
    const MatchPlayer& captain = player(0, 0);
    ASSERT_GE(captain.order_count, 1);
    EXPECT_EQ(captain.orders[0].extra, angle_to(official(0).x - captain.x, official(0).y - captain.y));
}

// At the toss each side's captains stand in its own half: the first captain 512 from the centre, the second
// beside him at y -256 on side 1 and +256 on side 2, each half the other turned round.
TEST_F(TeamAi, TheTossCaptainsMeetEachInHisOwnHalf) {
    for (const uint8_t first_side : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(testing::Message() << "team 0 on side " << int{first_side});
        SetUp();
        match_state.phase = 22;
        for (int t = 0; t < TEAM_COUNT; ++t) {
            MatchTeam& team = match_state.teams[t];
            // 3 minus the side gives the other side, so the two passes cover both ways round.
            team.team_side = t == 0 ? first_side : static_cast<uint8_t>(3 - first_side);
            team.captain = player_ref(t, 0);
            team.second_captain = player_ref(t, 1);
            // Each player carries his own copy of the side, which has to agree with the team's
            // after the change.
            for (int slot = 0; slot < TEAM_SLOTS; ++slot)
                player(t, slot).side = team.team_side;
            player(t, 0).official_step = 0;
        }
        dispatch_team_ai();
        for (int t = 0; t < TEAM_COUNT; ++t) {
            const int32_t x = match_state.teams[t].team_side == 1 ? 512 : -512;
            const int32_t y = match_state.teams[t].team_side == 1 ? -256 : 256;
            // Looks through the whole queue, since the order need not be first. The second bound
            // keeps the index inside the array whatever the count says.
            auto goes_to = [](const MatchPlayer& p, int32_t tx, int32_t ty) {
                for (int i = 0; i < p.order_count && i < ORDER_QUEUE_LENGTH; ++i)
                    if (p.orders[i].code == 20 && p.orders[i].x == tx && p.orders[i].y == ty)
                        return true;
                return false;
            };
            EXPECT_TRUE(goes_to(player(t, 0), x, 0)) << "team " << t << " captain";
            EXPECT_TRUE(goes_to(player(t, 1), x, y)) << "team " << t << " second captain";
        }
    }
}

} // namespace
