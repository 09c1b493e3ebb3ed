/*
 * Checks who is given which job when play restarts: roles at kick-outs and other set pieces, whom
 * to mark, who is nearest a spot, and whether the margin counts as close. Players are chosen by
 * distance from their formation spots, so the fixture writes known formations for both teams. The
 * placing functions then mark the chosen players with restart_role, and the kick-out one also
 * lists their slots in groups. Tests shut players out through flags, swaps or the off-field mark
 * and watch the choice move on to the next man.
 */
#include <gtest/gtest.h>

#include <set>

#include "competition/competition.h"
#include "match/interchange.h"
#include "match/restart_roles.h"
#include "match_fixture.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;

namespace {

// The standard line-up's formation spots of the first team; the second team's are these with x negated,
// except position 17.
constexpr int32_t SPOTS[FIELD_POSITIONS][2] = {
    {-20736, 0},   {-20480, 4096}, {-20736, -4096}, {-16384, 0},   {-12800, 10240}, {-12800, -10240},
    {-12800, 0},   {-256, 12800},  {-256, -12800},  {-6400, -256}, {13824, 10240},  {13824, -10240},
    {21248, 3840}, {13824, 0},     {21248, -3840},  {-1024, 0},    {2304, 0},       {1280, 1280}};

class RestartRoles : public testing::Test {
protected:
    // The formations are part of match_state, so they are written after the calls that reset and
    // set it up. Each team is then pointed at its own formation.
    void SetUp() override {
        orbtest::reset_match_world();
        teams::reset_match_settings();
        orbtest::set_up_match();
        reset_interchange();
        for (int p = 0; p < FIELD_POSITIONS; ++p) {
            int32_t* home = match_state.conditions.formations[0].points[p];
            int32_t* away = match_state.conditions.formations[1].points[p];
            home[0] = SPOTS[p][0];
            home[1] = SPOTS[p][1];
            away[0] = p == 17 ? -1280 : -SPOTS[p][0];
            // For position 17 the x still comes out as the negated 1280; it is the y that differs,
            // 1536 instead of 1280.
            away[1] = p == 17 ? 1536 : SPOTS[p][1];
        }
        for (int t = 0; t < TEAM_COUNT; ++t) {
            match_state.teams[t].formation_points = FORMATION_TABLE_REF + static_cast<DataRef>(t);
            // 255 names no position, so nobody is designated and the choices depend on distance
            // and availability, until a test fills in a number itself.
            for (uint8_t& role : match_state.teams[t].role_numbers)
                role = 255;
        }
    }

    // Adds up the role marks, which are 0 or 1, so the sum is the number of players holding a
    // role.
    static int roles_held(int team) {
        int held = 0;
        for (int slot = 0; slot < match_state.globals.player_count_per_team; ++slot)
            held += team_player(team, slot).restart_role;
        return held;
    }
};

// Runs the kick-out kinds one after another without a reset. A kind hands out 17 roles, or 16 for
// kind 4, split into groups of the listed sizes.
TEST_F(RestartRoles, KickoutRolesFillTheGroups) {
    struct Case {
        int kind;
        std::vector<int> sizes;
    };
    const Case cases[] = {{0, {2, 15}},   {1, {2, 4, 2, 9}}, {2, {1, 2, 14}}, {3, {2, 15}},
                          {4, {7, 2, 7}}, {5, {4, 2, 11}},   {6, {1, 2, 14}}, {7, {2, 15}}};
    for (const Case& c : cases) {
        place_kickout_roles(0, c.kind);
        const KickoutGroups& groups = match_state.orders.kickout_groups[c.kind];
        std::set<int> chosen;
        int total = 0;
        for (size_t g = 0; g < c.sizes.size(); ++g) {
            // Stops before a wrong count is used to index the slots below.
            ASSERT_EQ(groups.counts[g], c.sizes[g]) << c.kind << " group " << g;
            for (int i = 0; i < groups.counts[g]; ++i) {
                const MatchPlayer& p = team_player(0, groups.slots[g][i]);
                EXPECT_EQ(p.restart_role, 1);
                // The index runs on across the groups. Kind 1 has sizes 2, 4, 2 and 9, so its
                // groups begin at 0, 2, 6 and 8.
                EXPECT_EQ(p.restart_index, total) << c.kind;
                chosen.insert(groups.slots[g][i]);
                ++total;
            }
        }
        EXPECT_EQ(static_cast<int>(chosen.size()), total) << "nobody twice, kind " << c.kind;
        // Also shows that the roles of the kind before were taken back; otherwise the 16 of kind 4
        // would still include leftovers from kind 3.
        EXPECT_EQ(roles_held(0), total);
        if (c.kind == 4) {
            // The last of the first group's seven men is also noted as standing alone.
            EXPECT_EQ(groups.alone, groups.slots[0][6]);
        }
    }
    // The first point of kind 0, (-23040, 5120), is nearest position 1's spot.
    place_kickout_roles(0, 0);
    // Position 1 stands at (-20480, 4096), off by 2560 and 1024. Position 0 is nearer in x but
    // 5120 away in y.
    EXPECT_EQ(match_state.orders.kickout_groups[0].slots[0][0], 1);
    // A side-1 team gets the point turned once, (23040, -5120): position 2's spot.
    place_kickout_roles(1, 0);
    EXPECT_EQ(match_state.orders.kickout_groups[0].slots[0][0], 2);
    EXPECT_EQ(roles_held(0), 17) << "placing one team leaves the other's roles";
}

// Shuts players out in four ways: taking the kick, a flag bit, being off the field, and a queued
// swap, which rules out both the man leaving and the one coming on.
TEST_F(RestartRoles, ThoseWhoCannotTakeARole) {
    match_state.roles.set_kicker = player_ref(0, 1);
    team_player(0, 2).flags2 = 0x800;
    team_player(0, 3).off_field = 1;
    ASSERT_EQ(queue_swap(team_player(0, 4), team_player(0, 18)), 1);
    place_kickout_roles(0, 0);
    for (const int slot : {1, 2, 3, 4, 18})
        EXPECT_EQ(team_player(0, slot).restart_role, 0) << slot;
    // Eighteen field players less slots 1 to 4 leave 14.
    EXPECT_EQ(roles_held(0), 14);

    // Kind 7 stops at the first failed search: six players left (0 and 13..17).
    for (int slot = 5; slot < FIELD_POSITIONS; ++slot)
        team_player(0, slot).off_field = slot < 13 ? 1 : 0;
    place_kickout_roles(0, 7);
    const KickoutGroups& groups = match_state.orders.kickout_groups[7];
    // The first group fills its 2 places and the second gets the remaining 4 of its usual 15, so
    // the counts record the players found and not the places wanted.
    EXPECT_EQ(groups.counts[0], 2);
    EXPECT_EQ(groups.counts[1], 4);
    // All six now hold roles, so a further search finds nobody.
    EXPECT_EQ(nearest_to_kickout_point(0, 0, 0), -1);
}

TEST_F(RestartRoles, RestartRolesAndTheManOnTheMark) {
    // The opposing team on side 1: kind 2's points turned to the goal at -x.
    match_state.roles.man_on_mark = player_ref(1, 3);
    place_restart_roles(1, 2);
    // Kind 2 has 4 roles and an extra one. With a man already on the mark the extra is not handed
    // out, and he gets no role himself.
    EXPECT_EQ(roles_held(1), 4);
    EXPECT_EQ(team_player(1, 3).restart_role, 0);

    match_state.roles.man_on_mark = NO_PLAYER;
    place_restart_roles(1, 2);
    EXPECT_EQ(roles_held(1), 5);
    // Every kind has its point for the extra role.
    for (int kind = 0; kind < 8; ++kind) {
        place_restart_roles(1, kind);
        const int counts[] = {0, 3, 4, 6, 9, 12, 9, 12};
        // The extra role comes on top of the listed count, so even kind 0, with no roles of its
        // own, places one player.
        EXPECT_EQ(roles_held(1), counts[kind] + 1) << kind;
    }
    // Nobody left: no roles and no error.
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
        team_player(1, slot).off_field = 1;
    EXPECT_EQ(nearest_to_restart_point(1, 16640, 0), -1);
    place_restart_roles(1, 5);
    // Kind 7 had just placed 13 roles, so 0 shows that old roles are cleared even when nobody can
    // be chosen.
    EXPECT_EQ(roles_held(1), 0);
}

TEST_F(RestartRoles, SquadQueries) {
    // Shirt numbers run one above the slots here; a number nobody wears gives 255.
    EXPECT_EQ(player_position_by_number(1, 7), 6);
    EXPECT_EQ(player_position_by_number(1, 99), 255);

    // The kick-out spot (20480, 0) for side 2 is nearest positions 12 and 14: the first wins.
    EXPECT_EQ(nearest_player_to_kickout(0), player_ref(0, 12));
    team_player(0, 12).off_field = 1;
    EXPECT_EQ(nearest_player_to_kickout(0), player_ref(0, 14));
    // Not needed by the marking checks; it gives block_ball_for_players an absent player to pass
    // over.
    team_player(1, 0).off_field = 1;

    // Team 0's full back at (-20736, 0) faces team 1's positions 12 and 14 at (-21248, ±3840).
    MatchPlayer& back = team_player(0, 0);
    EXPECT_EQ(pick_opponent_to_mark(back), player_ref(1, 12));
    EXPECT_EQ(pick_opponent_to_mark_by_plan(back), player_ref(1, 12));
    // A team-mate already marks position 12, so the choice falls to 14.
    team_player(0, 5).marking = player_ref(1, 12);
    EXPECT_EQ(pick_opponent_to_mark(back), player_ref(1, 14));
    team_player(0, 5).marking = NO_PLAYER;
    // Makes position 12 the fifth designated player. The plain pick still takes him, while the
    // pick by plan passes over him to 14.
    match_state.teams[1].role_numbers[4] = 12;
    EXPECT_EQ(pick_opponent_to_mark(back), player_ref(1, 12));
    EXPECT_EQ(pick_opponent_to_mark_by_plan(back), player_ref(1, 14));
    // The man on the mark must stay there, so he is given no one to follow.
    match_state.roles.man_on_mark = ref_of(back);
    EXPECT_EQ(pick_opponent_to_mark_by_plan(back), NO_PLAYER);

    block_ball_for_players();
    EXPECT_EQ(team_player(1, 1).cannot_take_ball, 1);
    EXPECT_EQ(team_player(1, 0).cannot_take_ball, 0);
    EXPECT_EQ(team_player(0, FIELD_POSITIONS).cannot_take_ball, 0);
}

// The result is 1 or -1 once the lead reaches a limit, and 0 below it. The sign is seen from the
// home team, unless just the away team has a controller: 15-0 then gives -1. The limit depends on
// the quarter length, for example 15 points at 10 and 23 at 15.
TEST_F(RestartRoles, CloseGameMargin) {
    struct Case {
        uint32_t quarter_length;
        int16_t home;
        int16_t away;
        uint8_t home_controllers;
        uint8_t away_controllers;
        // Non-zero counts a goal for the last kicker's team. At 9-0 a home kicker makes it 15-0,
        // which reaches the limit, while an away kicker makes it 9-6, which doesn't.
        int32_t with_kick;
        int kicker_team; // -1: no last kicker
        int expected;
    };
    const Case cases[] = {
        {10, 15, 0, 0, 0, 0, -1, 1},  {10, 14, 0, 0, 0, 0, -1, 0},  {10, 15, 0, 1, 0, 0, -1, 1},
        {10, 0, 15, 1, 0, 0, -1, -1}, {10, 15, 0, 0, 1, 0, -1, -1}, {10, 14, 0, 0, 1, 0, -1, 0},
        {10, 15, 0, 1, 1, 0, -1, 1},  {10, 20, 20, 1, 0, 0, -1, 0}, {2, 8, 0, 0, 0, 0, -1, 1},
        {2, 7, 0, 0, 0, 0, -1, 0},    {4, 8, 0, 0, 0, 0, -1, 1},    {6, 9, 0, 0, 0, 0, -1, 1},
        {6, 8, 0, 0, 0, 0, -1, 0},    {8, 12, 0, 0, 0, 0, -1, 1},   {8, 11, 0, 0, 0, 0, -1, 0},
        {15, 23, 0, 0, 0, 0, -1, 1},  {15, 22, 0, 0, 0, 0, -1, 0},  {20, 30, 0, 0, 0, 0, -1, 1},
        {20, 29, 0, 0, 0, 0, -1, 0},  {3, 0, 0, 0, 0, 0, -1, 1},    {3, 4, 0, 0, 0, 5, -1, 0},
        {10, 9, 0, 0, 0, 1, 0, 1},    {10, 9, 0, 0, 0, 1, 1, 0},    {10, 9, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        teams::match_settings.quarter_length = c.quarter_length;
        match_state.teams[0].score = c.home;
        match_state.teams[1].score = c.away;
        match_state.teams[0].controller_count = c.home_controllers;
        match_state.teams[1].controller_count = c.away_controllers;
        // Only the kicker's team matters to the rows, so slot 5 stands for any player of it.
        match_state.roles.last_kicker = c.kicker_team < 0 ? NO_PLAYER : player_ref(c.kicker_team, 5);
        EXPECT_EQ(close_game_margin(c.with_kick), c.expected)
            << c.quarter_length << " " << c.home << "-" << c.away << " kick " << c.with_kick;
    }
}

} // namespace
