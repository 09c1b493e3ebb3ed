/*
 * Checks the two pitch grids, the sorted player lists, the distance, bearing and jitter updates,
 * and the searches that look ahead of a player. Each test starts from a reset match with the
 * players spread in two rows, moves the few it needs and calls the update it checks. All of it
 * works on the global match state, so order matters: positions come first, then build_pitch_grids
 * or update_player_distances, and only then the reads, since cells, keys and bearings keep their
 * old values until their update runs again. Team 0 is side 2 of the grids and team 1 is side 1.
 */
#include <gtest/gtest.h>

#include "competition/competition.h"
#include "match/grids.h"
#include "match_fixture.h"

using namespace orb::match;

namespace {

class PitchGrids : public testing::Test {
protected:
    void SetUp() override { start(4); }

    // Two teams of 18 + bench, each player alone in his cell: team 0 along y = 6000, team 1 along y = -6000.
    void start(int bench) {
        // The resets come before the set-up, so a test can call this again midway and start from
        // clean placements. The set-up must precede the loop, which takes the number of players
        // per team from it: 22 with a bench of 4, 18 with none.
        orbtest::reset_match_world();
        reset_grid_state();
        orb::teams::reset_match_settings();
        orbtest::set_up_match(bench);
        for (int t = 0; t < TEAM_COUNT; ++t) {
            for (int slot = 0; slot < match_state.globals.player_count_per_team; ++slot) {
                MatchPlayer& p = team_player(t, slot);
                // Steps of 1024 are two columns of 512, so neighbours never share a cell. The last
                // of 22 stands at -20000 + 21 * 1024 = 1504.
                p.x = static_cast<int16_t>(-20000 + slot * 1024);
                p.y = static_cast<int16_t>(t == 0 ? 6000 : -6000);
                // The grids leave out a player with off_field set, so it is cleared for the bench
                // slots too.
                p.off_field = 0;
            }
        }
        build_player_lists();
    }

    static MatchPlayer& place(int team, int slot, int16_t x, int16_t y) {
        MatchPlayer& p = team_player(team, slot);
        p.x = x;
        p.y = y;
        return p;
    }

    static uint8_t cell(int side, int16_t x, int16_t y) {
        // The raw byte: the low four bits count the side's own players, and 0x10 marks a player
        // with flag 0x400, whichever team he is in.
        return grid_of_side(side).cells[grid_cell_index(grid_column_of(x), grid_row_of(y))];
    }

    static void put_ball(int32_t x, int32_t y) {
        // Ball coordinates carry 16 fraction bits. The product still fits 32 bits at the largest
        // position used, 32767.
        match_state.ball.x = x * 65536;
        match_state.ball.y = y * 65536;
    }
};

TEST_F(PitchGrids, CellsCountEachSideAndKeepTheFirstFourPlayers) {
    for (int slot = 0; slot < 5; ++slot)
        place(0, slot, static_cast<int16_t>(1000 + slot), 1000);
    place(1, 0, -300, -8000);
    place(1, 1, 300, -8000);
    // Flag 0x400 takes this player out of his side's count but sets 0x10 in both grids. The next
    // two, one with off_field and one with flags2 0x800, leave no trace in the cell.
    place(1, 2, 1020, 1020).flags = 0x400;
    place(1, 3, 1000, 1000).off_field = 1;
    place(1, 4, 1000, 1000).flags2 = 0x800;
    MatchPlayer& far_corner = place(1, 5, 32767, 20000);
    MatchPlayer& near_corner = place(1, 6, -32768, -32768);
    build_pitch_grids();

    // Five of side 2 and one flagged player in cell (65, 33): counted, but only four have a slot.
    const int shared = grid_cell_index(65, 33);
    // Five counted players plus the 0x10 mark. Side 1 has the mark alone, because none of its
    // three players here is counted.
    EXPECT_EQ(grid_of_side(2).cells[shared], 0x15);
    EXPECT_EQ(grid_of_side(1).cells[shared], 0x10);
    for (int k = 0; k < GRID_CELL_SLOTS; ++k)
        EXPECT_EQ(grid_of_side(2).slots[shared][k], player_ref(0, k));
    // The fifth player has no slot in the cell, yet his own column and row are still recorded:
    // 1004 / 512 is 1, plus 64 gives 65, and 1000 / 512 is 1, plus 32 gives 33.
    EXPECT_EQ(team_player(0, 4).grid_column, 65);
    EXPECT_EQ(team_player(0, 4).grid_row, 33);

    // x = -300 and x = 300 both fall in column 64.
    EXPECT_EQ(grid_column_of(-300), 64);
    // The division rounds towards zero before 64 is added, so column 64 is twice as wide as the
    // others and runs from -511 to 511.
    EXPECT_EQ(grid_column_of(300), 64);
    EXPECT_EQ(grid_column_of(-511), 64);
    EXPECT_EQ(grid_column_of(512), 65);
    EXPECT_EQ(grid_column_of(-512), 63);
    EXPECT_EQ(cell(1, 0, -8000), 2);
    EXPECT_EQ(cell(2, 0, -8000), 0);

    // Positions off the grid are kept to its edge cells.
    EXPECT_EQ(far_corner.grid_column, 127);
    // 20000 / 512 is 39, plus 32 gives row 71, which is cut to 63. In the other corner -32768
    // gives row -32, raised to 0.
    EXPECT_EQ(far_corner.grid_row, 63);
    EXPECT_EQ(near_corner.grid_column, 0);
    EXPECT_EQ(near_corner.grid_row, 0);
}

TEST_F(PitchGrids, CountsStopAtFifteenInsteadOfSpilling) {
    start(0);
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
        place(0, slot, 2000, 2000);
    place(1, 0, 2000, 2000).flags = 0x400;
    build_pitch_grids();
    // Eighteen players share the cell, but the count holds at 15: a sixteenth would carry into the
    // 0x10 mark, which here comes from the flagged opponent alone.
    EXPECT_EQ(cell(2, 2000, 2000), 0x1F);
    EXPECT_EQ(cell(1, 2000, 2000), 0x10);
}

TEST_F(PitchGrids, PatternBitsReadTheOpponentsRoundTheCarrierMirroredForSide1) {
    // A step is a column offset, a row offset and the shift applied to that cell's count; the end
    // marker closes the list.
    const GridStep steps[] = {
        {1, 0, 4}, {0, 0, 0}, {-1, 0, 8}, {0, 1, 2}, {GRID_STEPS_END, GRID_STEPS_END, 0}};
    // Carrier of side 2 in column 74; opponents (side 1): two ahead, one level, three behind, one above.
    place(0, 10, 5200, 100);
    place(1, 0, 5700, 100);
    place(1, 1, 5800, 200);
    place(1, 2, 5300, 150);
    place(1, 3, 4700, 100);
    place(1, 4, 4800, 100);
    place(1, 5, 4900, 200);
    place(1, 6, 5200, 600);
    // Team-mates never count.
    place(0, 11, 5300, 100);
    build_pitch_grids();
    EXPECT_EQ(grid_pattern_bits(steps), 0) << "no carrier";
    match_state.roles.ball_carrier = player_ref(0, 10);
    // 32 for the two ahead, 1 level, 768 for the three behind and 4 for the one above: 805.
    EXPECT_EQ(grid_pattern_bits(steps), (2 << 4) + 1 + (3 << 8) + (1 << 2));

    // A carrier of side 1 reads the other way along x, from the grid of side 2.
    start(4);
    place(1, 10, 5200, 100);
    place(0, 0, 5700, 100);
    place(0, 1, 4700, 100);
    place(0, 2, 4800, 100);
    build_pitch_grids();
    match_state.roles.ball_carrier = player_ref(1, 10);
    // Mirrored, step +1 reads column 73 with its two opponents and step -1 reads column 75 with
    // one: 32 + 256 = 288.
    EXPECT_EQ(grid_pattern_bits(steps), (2 << 4) + (1 << 8));

    // On the edge of the grid only the cells inside are read.
    start(4);
    place(0, 10, 32767, 0);
    place(1, 0, 32300, 0);
    place(1, 1, 31800, 0);
    build_pitch_grids();
    match_state.roles.ball_carrier = player_ref(0, 10);
    // The carrier is in the last column, 127, so the step to 128 adds nothing. x = 32300 shares
    // his column and 31800 falls in 126, giving 1 + 256.
    EXPECT_EQ(grid_pattern_bits(steps), 1 + (1 << 8));
}

TEST_F(PitchGrids, PathCountMarksCellsOffTheGridAndFlaggedCrowds) {
    const GridStep left[] = {{-1, 0, 0}, {GRID_STEPS_END, GRID_STEPS_END, 0}};
    const GridStep up[] = {{0, 1, 0}, {GRID_STEPS_END, GRID_STEPS_END, 0}};
    const GridStep ahead[] = {{1, 0, 1}, {2, 0, 0}, {GRID_STEPS_END, GRID_STEPS_END, 0}};

    // y = 16384 works out as row 64 and is cut to 63, so this player stands in the corner cell and
    // a step left or up leaves the grid.
    MatchPlayer& edge = place(0, 0, -32768, 16384);
    place(0, 1, 2600, 3000);
    // Two opponents in the player's own cell, three in the next, and two flagged in the one after.
    place(1, 0, 2700, 3000);
    place(1, 1, 2800, 3000);
    for (int slot = 2; slot < 5; ++slot)
        place(1, slot, static_cast<int16_t>(3100 + slot), 3000);
    place(1, 5, 3700, 3000).flags = 0x400;
    place(0, 5, 3800, 3000).flags = 0x400;
    build_pitch_grids();
    const MatchPlayer& p = team_player(0, 1);

    // Leaving by the columns gives 0x8000 sign-extended to 32 bits; leaving by the rows gives
    // 0x4000.
    EXPECT_EQ(grid_path_count(edge, left, 2), 0xFFFF8000u);
    EXPECT_EQ(grid_path_count(edge, up, 2), 0x4000u);
    // The three opponents one column ahead give 3 << 1 = 6. The flagged pair two columns ahead
    // adds nothing to the count but raises 0x0800, one man from each team being enough.
    EXPECT_EQ(grid_path_count(p, ahead, 2), (3u << 1) + 0 + 0x0800u);
    // With 1 as the last argument the two opponents in the player's own cell also count, eight
    // each: 16 + 6 + 0x0800.
    EXPECT_EQ(grid_path_count(p, ahead, 1), 8u * 2 + (3u << 1) + 0x0800u);

    // One flagged player is not a crowd.
    team_player(0, 5).flags = 0;
    build_pitch_grids();
    EXPECT_EQ(grid_path_count(p, ahead, 2), 3u << 1);
}

TEST_F(PitchGrids, ListsAreSortedByEachKeyAndEqualKeysKeepTheirOrder) {
    put_ball(0, 0);
    match_state.ball.landing_x = 10000;
    match_state.ball.landing_y = -6000;
    // The aim distances are only recomputed while the ball is in flight, which this state stands
    // for.
    match_state.ball.state = 0x20;
    // Two players at the same distance from the ball: team 0's comes first in slot order.
    place(0, 0, 1000, 0);
    place(1, 0, -1000, 0);
    update_player_distances();

    const PlayerLists& lists = match_state.lists;
    const int count = lists.player_array_count;
    ASSERT_EQ(count, 44);
    for (int i = 0; i < count; ++i) {
        const MatchPlayer& by_ball = *player_at(lists.player_array[i]);
        // Each key array runs parallel to its list: entry i holds the key of the player at entry
        // i.
        EXPECT_EQ(lists.ball_keys[i], by_ball.ball_distance);
        EXPECT_EQ(by_ball.ball_distance, octagonal_distance(by_ball.x, by_ball.y));
        EXPECT_EQ(player_at(lists.by_aim[i])->aim_distance, lists.aim_keys[i]);
        EXPECT_EQ(player_at(lists.by_x[i])->x, lists.x_keys[i]);
        EXPECT_EQ(player_at(lists.by_y[i])->y, lists.y_keys[i]);
        if (i > 0) {
            EXPECT_LE(lists.ball_keys[i - 1], lists.ball_keys[i]);
            EXPECT_LE(lists.aim_keys[i - 1], lists.aim_keys[i]);
            EXPECT_LE(lists.x_keys[i - 1], lists.x_keys[i]);
            EXPECT_LE(lists.y_keys[i - 1], lists.y_keys[i]);
        }
    }
    EXPECT_EQ(lists.player_array[0], player_ref(0, 0));
    EXPECT_EQ(lists.player_array[1], player_ref(1, 0));
    EXPECT_EQ(lists.by_aim[0], player_ref(1, 21)); // (1504, -6000), nearest the landing point

    // The previous tick's order decides among equals.
    std::swap(match_state.lists.player_array[0], match_state.lists.player_array[1]);
    // The sort starts from the order already in the array, so two players both 1000 away stay as
    // swapped.
    update_player_distances();
    EXPECT_EQ(lists.player_array[0], player_ref(1, 0));
    EXPECT_EQ(lists.player_array[1], player_ref(0, 0));

    // Without a flight the aim distances stand as they were.
    match_state.ball.state = 0;
    match_state.ball.landing_x = 0;
    // This player stands at x = -16928, so moving the landing point from 10000 to 0 would change
    // his distance if it were recomputed.
    const uint16_t aim_before = team_player(0, 3).aim_distance;
    update_player_distances();
    EXPECT_EQ(team_player(0, 3).aim_distance, aim_before);
}

TEST_F(PitchGrids, OfficialsAndPlayersGetDistanceAndBearingToTheBall) {
    put_ball(0, 0);
    official(0).y = 513;
    place(0, 0, 300, 300);
    update_player_distances();
    update_ball_bearings();
    EXPECT_EQ(official(0).ball_distance, 513);
    // A full turn is 256, with 0 along +y and 64 along +x. Seen from y = 513 the ball lies along
    // -y, 128; from (300, 300) it lies midway between -y and -x, 160.
    EXPECT_EQ(official(0).ball_bearing, 128);
    EXPECT_EQ(team_player(0, 0).ball_bearing, 160);
    // The longer axis plus half the shorter: 300 + 150.
    EXPECT_EQ(team_player(0, 0).ball_distance, 450);
    // A distance beyond 16 bits is kept at the largest.
    put_ball(32767, 32767);
    place(1, 0, -32768, -32768);
    update_player_distances();
    // The sum would be 65535 + 32767 = 98302, too large for the 16-bit field.
    EXPECT_EQ(team_player(1, 0).ball_distance, 65535);

    team_player(0, 2).ai_state = 17;
    save_previous_ai_states();
    EXPECT_EQ(team_player(0, 2).previous_ai_state, 17);
}

TEST_F(PitchGrids, BookkeepingKeepsCarrierSpotDelayPickupAndSetShotWords) {
    AiBookkeeping& book = match_state.bookkeeping;
    match_state.globals.stoppage_countdown = 2;
    MatchPlayer& carrier = place(0, 4, 1234, -567);
    match_state.roles.ball_carrier = player_ref(0, 4);
    // Team 0 has a player in animation 240 and keeps its pickup flag; team 1 has none and loses
    // it.
    team_player(0, 5).anim_index = 240;
    match_state.teams[0].team_pickup_flag = 1;
    match_state.teams[1].team_pickup_flag = 1;
    // The controller makes team 0 the human team, whose words are cleared even at difficulty 29.
    match_state.teams[0].controller_count = 1;
    for (auto& words : book.set_shot_choice)
        words[0] = words[1] = 7;
    orb::teams::match_settings.difficulty = 29;

    match_state.phase = 10;
    update_player_distances();
    EXPECT_EQ(match_state.globals.stoppage_countdown, 2) << "the tick counts it, not the distances";
    count_down_stoppage();
    EXPECT_EQ(match_state.globals.stoppage_countdown, 1);
    EXPECT_EQ(book.carrier_spot_x, 1234);
    EXPECT_EQ(book.carrier_spot_y, -567);
    EXPECT_EQ(match_state.teams[0].team_pickup_flag, 1u);
    EXPECT_EQ(match_state.teams[1].team_pickup_flag, 0u);
    // Below 30 only a human team's words are cleared.
    EXPECT_EQ(book.set_shot_choice[0][0], 0u);
    EXPECT_EQ(book.set_shot_choice[0][1], 0u);
    EXPECT_EQ(book.set_shot_choice[1][0], 7u);

    // In open play the spot stays where the last stoppage left it.
    match_state.phase = 1;
    carrier.x = 5000;
    orb::teams::match_settings.difficulty = 30;
    update_player_distances();
    for (int tick = 0; tick < 2; ++tick)
        count_down_stoppage();
    EXPECT_EQ(match_state.globals.stoppage_countdown, 0) << "and stops at 0";
    EXPECT_EQ(book.carrier_spot_x, 1234);
    EXPECT_EQ(book.set_shot_choice[1][0], 0u);
    EXPECT_EQ(book.set_shot_choice[1][1], 0u);
}

TEST_F(PitchGrids, JitterIsRefilledFromTheMainStreamInListOrder) {
    start(0);
    match_state.bookkeeping.jitter_radius = 1000;
    team_player(1, 3).facing = 100;
    team_player(0, 3).ai_state = 52;
    team_player(0, 3).target_player = player_ref(1, 3);
    // A copy taken before the update lets the loop replay the same draws; one draw more or fewer
    // would shift every later record.
    uint32_t state = match_state.random.main;
    update_player_distances();
    int32_t last_countdown = 0;

    for (int i = 0; i < 36; ++i) {
        const int team = i / FIELD_POSITIONS;
        const int slot = i % FIELD_POSITIONS;
        state = step_random_state(state);
        // The first draw of each pair sets the countdown, from 100 to 611 ticks.
        const int32_t countdown = static_cast<int32_t>(state & 0x1FF) + 100;
        last_countdown = countdown;
        state = step_random_state(state);
        // The mask keeps bits 0 to 4 and 6, so the angle is 0 to 31 or 64 to 95. The player in
        // state 52 adds his target's facing of 100 and 80 more, and the sum wraps at 256: 95 + 180
        // becomes 19.
        uint32_t angle = state & 95;
        if (team == 0 && slot == 3)
            angle += 100 + 80;
        const JitterRecord& jitter = match_state.bookkeeping.jitter[team][slot];
        EXPECT_EQ(jitter.countdown, countdown) << i;
        EXPECT_EQ(jitter.dx, sin_mul(static_cast<uint8_t>(angle), 1000)) << i;
        EXPECT_EQ(jitter.dy, cos_mul(static_cast<uint8_t>(angle), 1000)) << i;
    }
    EXPECT_EQ(match_state.random.main, state);

    // Next tick every countdown drops by one and nothing is drawn.
    update_player_distances();
    EXPECT_EQ(match_state.random.main, state);
    EXPECT_EQ(match_state.bookkeeping.jitter[1][17].countdown, last_countdown - 1);
}

TEST_F(PitchGrids, PlayerAheadLooksTowardsTheBallAlongTheAimList) {
    put_ball(0, 5000);
    match_state.ball.state = 0x20;
    match_state.ball.landing_x = 0;
    match_state.ball.landing_y = 1500;
    MatchPlayer& p = place(0, 0, 0, 0);
    MatchPlayer& q = place(1, 0, 0, 500);

    struct Case {
        const char* name;
        int16_t q_y;
        uint16_t q_facing;
        uint16_t q_flags;
        int16_t landing_y;
        bool ahead;
    };
    // Each later row changes one thing from the first. A facing of 250 is 6 short of a full turn,
    // so it still counts as close to the ball's bearing of 0.
    const Case cases[] = {
        {"facing the ball", 500, 0, 0, 1500, true},
        {"facing across the zero bearing", 500, 250, 0, 1500, true},
        {"facing back", 500, 128, 0, 1500, false},
        {"too close", 100, 0, 0, 1500, false},
        {"busy", 500, 0, 0x100, 1500, false},
        {"far from the aim point", 500, 0, 0, 3000, false},
    };
    for (const Case& c : cases) {
        q.y = c.q_y;
        q.facing = c.q_facing;
        q.flags = c.q_flags;
        match_state.ball.landing_y = c.landing_y;
        // Both updates must follow the changes: the search depends on the sorted aim list and on
        // the bearings to the ball.
        update_player_distances();
        update_ball_bearings();
        EXPECT_EQ(player_ahead(p), c.ahead ? player_ref(1, 0) : NO_PLAYER) << c.name;
    }
}

TEST_F(PitchGrids, SpaceAheadMovesThePointToTheProbeNearestAnOpponent) {
    MatchPlayer& p = place(0, 0, 0, 0);
    p.facing = 64;
    place(1, 0, 5100, -300);
    orb::teams::match_settings.difficulty = 50; // probes from y + 640 down in 64s, 20 of them

    int32_t x = 5000;
    int32_t y = 0;
    find_space_ahead(p, x, y);
    EXPECT_EQ(x, 5000);
    // The probes run from 640 down to 640 - 19 * 64 = -576. The sixteenth, at -320, is only 20
    // from the opponent's y of -300, while -256 is 44 away.
    EXPECT_EQ(y, -320);

    // No opponent in reach of any probe: the first probe.
    place(1, 0, -5000, -300);
    x = 5000;
    y = 0;
    find_space_ahead(p, x, y);
    EXPECT_EQ(x, 5000);
    // The rest of team 1 is still along y = -6000, far from every probe as well.
    EXPECT_EQ(y, 640);

    // At difficulty 0 there are no probes and the point stays.
    orb::teams::match_settings.difficulty = 0;
    x = 5000;
    y = 0;
    find_space_ahead(p, x, y);
    EXPECT_EQ(x, 5000);
    EXPECT_EQ(y, 0);
}

} // namespace
