/*
 * Exercises the swap pairs a team queues, the update that turns a queued pair into an exchange of
 * two men, and the call that seats the bench before play. The tests place men directly on or near
 * their gates instead of running the movement, then call the update and read the records back. A
 * reference to a player names a slot of the team and not a man, so after a swap the same reference
 * shows the other man, and the guernsey number tells who is there. The pair lists, roles and
 * orders are shared match state, which is why the fixture rebuilds the world before each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "competition/competition.h"
#include "match/interchange.h"
#include "match_fixture.h"
#include "players/locomotion.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;
namespace presentation = orb::presentation;

namespace {

class Interchange : public testing::Test {
protected:
    // Six bench men give slots 18 to 23, two more than the bench size of 4 in the settings, so a
    // fifth pair can be tried with a real man. Role number 255 matches no position, so nobody is
    // held back as a role player until a test names him.
    void SetUp() override {
        orbtest::reset_match_world();
        teams::reset_match_settings();
        teams::match_settings.bench_size = 4;
        orbtest::set_up_match(6);
        reset_interchange();
        for (uint8_t& role : match_state.teams[0].role_numbers)
            role = 255;
    }

    // Field slot 3 leaves for bench slot 18, already standing on the gate and turned to facing 0.
    static void leaver_on_gate() {
        // With position and facing both met, the next update completes a queued swap at once,
        // unless something holds the leaver. That makes any wait seen afterwards the work of the
        // condition under test.
        MatchPlayer& leaving = team_player(0, 3);
        int32_t x = 0;
        int32_t y = 0;
        bench_gate(18, leaving.side, x, y);
        leaving.x = static_cast<int16_t>(x);
        leaving.y = static_cast<int16_t>(y);
        leaving.facing = 0;
    }
};

TEST_F(Interchange, ValidityTests) {
    MatchTeam& team = match_state.teams[0];
    MatchPlayer& field = team_player(0, 3);
    MatchPlayer& bench = team_player(0, 18);
    EXPECT_EQ(can_go_to_bench(field), 1);
    EXPECT_EQ(can_come_off_bench(bench), 1);
    for (int slot = 18; slot < 24; ++slot)
        EXPECT_EQ(can_go_to_bench(team_player(0, slot)), 0) << "bench position " << slot;

    // Four injured equals the bench size set in the fixture. This stops men leaving the field, but
    // a fit bench man still passes his own test.
    team.injured_count = 4;
    EXPECT_EQ(can_go_to_bench(field), 0);
    EXPECT_EQ(can_come_off_bench(bench), 1);
    EXPECT_EQ(team_can_interchange(team), 0);
    team.injured_count = 0;

    bench.injured = 1;
    EXPECT_EQ(can_come_off_bench(bench), 0);
    EXPECT_EQ(can_take_field(bench), 0);
    bench.injured = 0;
    // A bench man counts as available only while off_field is set, so clearing it alone makes him
    // fail; the field man below fails for the same reason.
    bench.off_field = 0;
    EXPECT_EQ(can_come_off_bench(bench), 0);
    bench.off_field = 1;
    EXPECT_EQ(can_come_off_bench(field), 0);

    // Pairs position k with 18 + k, so entry 2 holds 2 and 20, and all four entries are taken.
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(queue_swap(team_player(0, k), team_player(0, 18 + k)), 1) << k;
    EXPECT_EQ(team.swap_count, 4);
    EXPECT_EQ(in_swap_list(team_player(0, 2)), 1);
    EXPECT_EQ(in_swap_list(team_player(0, 20)), 1);
    EXPECT_EQ(can_take_field(team_player(0, 20)), 0);
    EXPECT_EQ(can_go_to_bench(team_player(0, 2)), 0);
    EXPECT_EQ(queue_swap(team_player(0, 10), team_player(0, 22)), 0) << "a fifth pair";
    EXPECT_EQ(team.swap_count, 4);

    // A pair finishing before an earlier one frees its own entry, and a new pair takes that one.
    write_swap_pair(team, 1, SwapPair{255, 255, 0});
    // Writing the entry leaves the count alone, so it is lowered here by hand. The count is now 3
    // while entry 3 is still in use: a new pair stored at the count would overwrite 3 and 21, so
    // the free entry 1 has to be found instead.
    --team.swap_count;
    ASSERT_EQ(queue_swap(team_player(0, 10), team_player(0, 22)), 1);
    EXPECT_EQ(read_swap_pair(team, 1).off_position, 10);
    EXPECT_EQ(read_swap_pair(team, 3).off_position, 3) << "the last pair still waits";

    reset_interchange();
    EXPECT_EQ(team.swap_count, 0);
    EXPECT_EQ(read_swap_pair(team, 0).on_position, 255);
    EXPECT_EQ(read_swap_pair(team, 0).active, 0u);
}

TEST_F(Interchange, PairsWaitWhileTheLeaverIsNeeded) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below capture nothing and reach the rest of the
        // match through the global state.
        void (*block)(MatchPlayer& leaving);
    };
    const Case cases[] = {
        {"ball carrier", [](MatchPlayer& p) { match_state.roles.ball_carrier = ref_of(p); }},
        {"set kicker", [](MatchPlayer& p) { match_state.roles.set_kicker = ref_of(p); }},
        {"man on the mark", [](MatchPlayer& p) { match_state.roles.man_on_mark = ref_of(p); }},
        {"busy", [](MatchPlayer& p) { p.busy = 1; }},
        {"flag 0x001", [](MatchPlayer& p) { p.flags = 0x001; }},
        {"flag 0x080", [](MatchPlayer& p) { p.flags = 0x080; }},
        {"flag 0x100", [](MatchPlayer& p) { p.flags = 0x100; }},
        {"flag 0x400", [](MatchPlayer& p) { p.flags = 0x400; }},
        {"flag 0x800", [](MatchPlayer& p) { p.flags = 0x800; }},
        {"role player at a stoppage",
         [](MatchPlayer& p) {
             // The role holds him only together with the phase: the end of this test gives him the
             // same role in open play, and he goes.
             match_state.teams[0].role_numbers[4] = p.position;
             match_state.phase = 41;
         }},
        {"interchange hold", [](MatchPlayer&) { match_state.orders.interchange_hold = 1; }},
    };
    for (const Case& c : cases) {
        // The framework runs this once per test, not per case, so it is called again to keep one
        // case's block out of the next.
        SetUp();
        leaver_on_gate();
        const uint8_t guernsey = team_player(0, 3).guernsey;
        ASSERT_EQ(queue_swap(team_player(0, 3), team_player(0, 18)), 1);
        // The block comes after the pair is queued, so it is the update that has to respect it,
        // not the queueing.
        c.block(team_player(0, 3));
        update_interchange();
        EXPECT_EQ(team_player(0, 3).guernsey, guernsey) << c.name;
        EXPECT_EQ(read_swap_pair(match_state.teams[0], 0).active, 1u) << c.name;
        EXPECT_EQ(team_player(0, 3).leaving, 0u) << c.name;
    }
    // A role player may go in open play.
    SetUp();
    leaver_on_gate();
    match_state.teams[0].role_numbers[4] = 3;
    ASSERT_EQ(queue_swap(team_player(0, 3), team_player(0, 18)), 1);
    update_interchange();
    EXPECT_EQ(read_swap_pair(match_state.teams[0], 0).active, 0u);
}

TEST_F(Interchange, WalkToTheGateThenSwap) {
    MatchTeam& team = match_state.teams[0];
    MatchPlayer& leaving = team_player(0, 3);
    leaving.x = 5000;
    leaving.y = 0;
    leaving.facing = 40;
    // These four marks tell what belongs to the slot and what to the man: the leaver's mark must
    // pass to the newcomer, the bench man's own must vanish, and opponents marking either slot
    // must end on position 3.
    leaving.marking = player_ref(1, 9);
    leaving.paired = 1;
    team_player(0, 18).marking = player_ref(1, 2);
    team_player(1, 4).marking = player_ref(0, 18); // marks the bench slot
    team_player(1, 5).marking = player_ref(0, 3);
    match_state.orders.interchange_candidate = ref_of(leaving);
    match_state.orders.interchange_candidate_position = 3;
    // Copied by value, since the swap changes what both slots hold.
    const uint8_t leaving_number = leaving.guernsey;
    const uint8_t coming_number = team_player(0, 18).guernsey;
    ASSERT_EQ(queue_swap(leaving, team_player(0, 18)), 1);

    // Walking: no swap, target the gate of position 18 for side 2.
    update_interchange();
    EXPECT_EQ(leaving.leaving, 1u);
    EXPECT_EQ(leaving.arrived, 0u);
    EXPECT_EQ(leaving.target_x, -256);
    EXPECT_EQ(leaving.target_y, BENCH_GATE_Y);
    // The way still to go is target less position: -256 - 5000 = -5256.
    EXPECT_EQ(leaving.to_target_x, -5256);
    EXPECT_EQ(leaving.speed_percent, 100);
    EXPECT_EQ(presentation::hud_state.caption.kind, 1);
    // The language table of the fixture spells word n as its number, so this checks which word the
    // caption uses.
    EXPECT_STREQ(presentation::hud_state.message_lines[0].text, "<356>");
    leaving.injured = 1;
    update_interchange();
    EXPECT_EQ(leaving.speed_percent, 35);
    leaving.injured = 0;

    // On the gate but not turned yet: arrived, still waiting.
    leaving.x = -256 + 42;
    leaving.y = BENCH_GATE_Y - 42;
    leaving.vel_x = 7;
    update_interchange();
    EXPECT_EQ(leaving.arrived, 1u);
    EXPECT_EQ(leaving.vel_x, 0);
    EXPECT_EQ(leaving.steer_facing, 0);
    EXPECT_EQ(team_player(0, 3).guernsey, leaving_number);

    // Turned to facing 0: the swap.
    leaving.facing = 0;
    update_interchange();
    const MatchPlayer& incoming = team_player(0, 3);
    const MatchPlayer& outgoing = team_player(0, 18);
    EXPECT_EQ(incoming.guernsey, coming_number);
    EXPECT_EQ(incoming.position, 3);
    EXPECT_EQ(incoming.off_field, 0u);
    EXPECT_EQ(incoming.marking, player_ref(1, 9));
    EXPECT_EQ(incoming.paired, 1u);
    EXPECT_EQ(incoming.leaving, 0u);
    EXPECT_EQ(outgoing.guernsey, leaving_number);
    EXPECT_EQ(outgoing.position, 18);
    EXPECT_EQ(outgoing.off_field, 1u);
    EXPECT_EQ(outgoing.marking, NO_PLAYER);
    EXPECT_EQ(outgoing.paired, 0u);
    // This opponent marked slot 18 and is moved to slot 3, following the man who came on; the next
    // one already named slot 3 and is left as he was.
    EXPECT_EQ(team_player(1, 4).marking, player_ref(0, 3));
    EXPECT_EQ(team_player(1, 5).marking, player_ref(0, 3));
    EXPECT_EQ(match_state.orders.interchange_candidate, NO_PLAYER);
    EXPECT_EQ(match_state.orders.interchange_candidate_position, 255);
    EXPECT_EQ(presentation::call_log.name_swap_calls, 1u);
    EXPECT_EQ(presentation::call_log.last_name_swap[1], 3);
    EXPECT_EQ(presentation::call_log.last_name_swap[2], 18);
    EXPECT_EQ(team.swap_count, 0);
    EXPECT_EQ(read_swap_pair(team, 0).active, 0u);
    // A pair naming position 3 again names the newcomer.
    ASSERT_EQ(queue_swap(team_player(0, 3), team_player(0, 19)), 1);
    EXPECT_EQ(in_swap_list(incoming), 1);
}

// The man coming on sits on the gate the man leaving walks to: spacing the targets must not move the
// leaver back from it, or he stands short of it for good and the swap never ends.
TEST_F(Interchange, TheLeaverKeepsTheGateWhereTheNewcomerSits) {
    MatchPlayer& leaving = team_player(0, 3);
    MatchPlayer& coming = team_player(0, 18);
    int32_t gate_x = 0;
    int32_t gate_y = 0;
    bench_gate(coming.position, coming.side, gate_x, gate_y);
    coming.x = static_cast<int16_t>(gate_x);
    coming.y = static_cast<int16_t>(gate_y);
    coming.arrived = 1;
    // About 294 from the gate, well outside the arrival radius of 42, so he still has to walk and
    // his target matters.
    leaving.x = static_cast<int16_t>(gate_x - 190);
    leaving.y = static_cast<int16_t>(gate_y + 225);
    leaving.arrival_radius = 42;
    ASSERT_EQ(queue_swap(leaving, coming), 1);
    update_interchange();
    ASSERT_EQ(leaving.target_x, gate_x);
    // This is the step that spaces targets, so it must run after the update has set the gate as
    // the target.
    orb::players::update_heading_to_targets();
    EXPECT_EQ(leaving.target_x, gate_x);
    EXPECT_EQ(leaving.target_y, gate_y);
    EXPECT_EQ(leaving.arrived, 0u);
}

TEST_F(Interchange, AnInjuredLeaverNamesHisReplacement) {
    leaver_on_gate();
    // Turned away from facing 0, so he is on the gate but not yet ready to swap when his
    // replacement is named.
    team_player(0, 3).facing = 10;
    team_player(0, 3).injured = 1;
    ASSERT_EQ(queue_swap(team_player(0, 3), team_player(0, 18)), 1);
    update_interchange();
    EXPECT_EQ(match_state.orders.injured_replacement, player_ref(0, 18));
}

TEST_F(Interchange, SendBenchToGate) {
    // Seat everybody on the bench outside the field at his gate.
    auto seat_all = [] {
        for (int t = 0; t < TEAM_COUNT; ++t) {
            for (int slot = FIELD_POSITIONS; slot < 24; ++slot) {
                MatchPlayer& p = team_player(t, slot);
                int32_t x = 0;
                int32_t y = 0;
                bench_gate(p.position, p.side, x, y);
                p.x = static_cast<int16_t>(x);
                p.y = static_cast<int16_t>(y);
                p.arrived = 1;
                // Puts him back among the men on the ground, so that off_field reading 1
                // afterwards is the work of the call; the order count is cleared for the same
                // reason.
                p.off_field = 0;
                p.facing = p.steer_facing = 0;
                p.order_count = 0;
            }
        }
    };
    seat_all();
    EXPECT_EQ(send_bench_to_gate(), 1);
    EXPECT_EQ(team_player(1, 20).off_field, 1u);
    EXPECT_EQ(team_player(1, 20).speed_percent, 35);
    EXPECT_EQ(team_player(1, 20).orders[0].code, 20);
    EXPECT_EQ(team_player(1, 20).orders[0].x, 768);

    seat_all();
    // One man away from his gate is enough for the call to answer 0, and he is sent there at full
    // speed instead of the 35 of a seated man.
    team_player(0, 19).x = 0; // still on the ground
    team_player(0, 19).y = 0;
    EXPECT_EQ(send_bench_to_gate(), 0);
    EXPECT_EQ(team_player(0, 19).speed_percent, 100);

    seat_all();
    team_player(0, 20).facing = 30; // arrived, still turning
    EXPECT_EQ(send_bench_to_gate(), 0);

    seat_all();
    // Queueing accepts only a bench man who is off the field, so the flag is raised for the call
    // and dropped again after it. Facing 30 made the call answer 0 for the unpaired man above;
    // here the pair exempts him.
    team_player(0, 21).off_field = 1;
    ASSERT_EQ(queue_swap(team_player(0, 5), team_player(0, 21)), 1);
    team_player(0, 21).off_field = 0;
    team_player(0, 21).facing = 30;
    team_player(0, 20).facing = 0;
    EXPECT_EQ(send_bench_to_gate(), 1) << "a paired bench player need not sit";
}

} // namespace
