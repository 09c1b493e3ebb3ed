/*
 * Checks the storage under the match code: the handles that stand for players, officials and
 * teams, and the helpers that clear or refresh records in match_state. Handles are turned into
 * pointers and back, with 0 meaning none and out-of-range values giving null. The other tests fill
 * the block, run one helper and check both what it changed and what it had to leave alone. The
 * world is reset before each test because they share that one block.
 */
#include <gtest/gtest.h>

#include <set>

#include "match_fixture.h"

using namespace orb::match;

namespace {

class MatchRecords : public testing::Test {
protected:
    void SetUp() override { orbtest::reset_match_world(); }
};

// Compares raw bytes, padding included, so it suits memory that was cleared as a block. A size of
// 0 counts as zero.
bool all_zero(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Takes every slot and official from handle to pointer and back. The set at the end catches two
// handles that lead to the same record, which the round trip alone states less directly.
TEST_F(MatchRecords, HandlesNameEveryRecordOnce) {
    std::set<const MatchPlayer*> seen;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < TEAM_SLOTS; ++slot) {
            const PlayerRef ref = player_ref(t, slot);
            // The indices were valid, so a none here would make the checks that follow pointless;
            // ASSERT ends the test.
            ASSERT_NE(ref, NO_PLAYER);
            EXPECT_EQ(player_at(ref), &team_player(t, slot));
            EXPECT_EQ(ref_of(team_player(t, slot)), ref);
            seen.insert(player_at(ref));
        }
    }
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        EXPECT_EQ(player_at(official_ref(i)), &official(i));
        EXPECT_EQ(ref_of(official(i)), official_ref(i));
        seen.insert(player_at(official_ref(i)));
    }
    EXPECT_EQ(seen.size(), size_t{MAX_ACTIVE_PLAYERS + OFFICIAL_COUNT});

    // A zeroed reference is none; handles outside the block name nothing.
    EXPECT_EQ(player_at(NO_PLAYER), nullptr);
    // Handles start at 1, so this is the first value past the last official.
    EXPECT_EQ(player_at(1 + MAX_ACTIVE_PLAYERS + OFFICIAL_COUNT), nullptr);
    EXPECT_EQ(player_at(0xFFFFFFFFu), nullptr);
    // These three indices lie just past their ranges: teams 0 and 1, slots 0 to 23, officials 0 to
    // 4.
    EXPECT_EQ(player_ref(2, 0), NO_PLAYER);
    EXPECT_EQ(player_ref(0, 24), NO_PLAYER);
    EXPECT_EQ(official_ref(5), NO_PLAYER);
    // A record that lives outside match_state has no handle, even though its type is right.
    MatchPlayer outside{};
    EXPECT_EQ(ref_of(outside), NO_PLAYER);
    EXPECT_EQ(team_at(team_ref(1)), &match_state.teams[1]);
    EXPECT_EQ(team_at(NO_TEAM), nullptr);
    EXPECT_EQ(team_at(3), nullptr);
}

// Fills the block through a normal set-up, plants values deep inside it, then demands zero over
// its full size, so a clear that stops short would show.
TEST_F(MatchRecords, ClearingZeroesTheWholeBlock) {
    orbtest::set_up_match();
    match_state.ball.display_block[3995] = 9;
    team_player(1, 23).melee_word = 9; // the record's last bytes
    clear_match_state_block();
    EXPECT_TRUE(all_zero(&match_state, sizeof match_state));
}

TEST_F(MatchRecords, RefreshingSidesAfterAChangeOfEnds) {
    orbtest::set_up_match(2); // slots 0..19 used
    // Swaps only the teams' sides. The players still carry the old ones until refresh_player_sides
    // copies them over.
    std::swap(match_state.teams[0].team_side, match_state.teams[1].team_side);
    refresh_player_sides();
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const MatchTeam& team = match_state.teams[t];
        for (int slot = 0; slot < 20; ++slot) {
            const MatchPlayer& player = team.players[slot].player;
            EXPECT_EQ(player.side, team.team_side) << t << "/" << slot;
            EXPECT_EQ(team_at(player.team), &team);
            EXPECT_EQ(player.position, slot);
            EXPECT_FALSE(is_official(player));
        }
        // The unused slots stay untouched zeros.
        for (int slot = 20; slot < TEAM_SLOTS; ++slot)
            EXPECT_TRUE(all_zero(&team.players[slot], sizeof(PlayerSlot))) << t << "/" << slot;
    }
    EXPECT_NE(match_state.teams[0].team_side, match_state.teams[1].team_side);
    // Team 0 was set up on side 2, so this proves the swap was kept and not undone by the refresh.
    EXPECT_EQ(match_state.teams[0].team_side, 1);
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        EXPECT_TRUE(is_official(official(i)));
        // Officials are numbered from 64, well above the players' slots.
        EXPECT_EQ(official(i).position, 64 + i);
        EXPECT_EQ(official(i).side, 0); // officials have no side to refresh
    }
}

TEST_F(MatchRecords, ClearingPlayerLinksEndsFightsAndTasks) {
    orbtest::set_up_match();
    // Puts a player in the middle of a fight with the given opponent. The word after the fight
    // words is set as well, to catch a clear that runs too far.
    auto arm = [](MatchPlayer& player, PlayerRef opponent) {
        player.busy = 1;
        player.byte_220 = 2;
        player.fight_action = 296;
        for (int16_t& word : player.fight_words)
            word = 40;
        player.fight_opponent = opponent;
        player.word_232 = 5; // past the fight words: kept
    };
    MatchPlayer& home = team_player(0, 3);
    MatchPlayer& away = team_player(1, 7);
    MatchPlayer& bench = team_player(0, 19);
    arm(home, player_ref(1, 7));
    arm(away, player_ref(0, 3));
    arm(bench, player_ref(1, 2));
    team_player(0, 5).fight_opponent = 999; // names nobody: dropped, no table write
    match_state.teams[0].relation[3][7] = 1;
    // Same player, but slot 8 is not his opponent. The entry must survive, which shows that just
    // the pair's own entries are dropped and not the whole row.
    match_state.teams[0].relation[3][8] = 1;
    match_state.teams[1].relation[7][3] = 1;
    // Belongs to the bench player's fight, which the clearing leaves alone along with his record.
    match_state.teams[0].relation[19][2] = 1;
    match_state.globals.scuffle_count = 2;
    match_state.globals.fighters[0] = player_ref(0, 3);
    match_state.globals.fighters[1] = player_ref(1, 7);

    // Ends the fights of the field slots: each man's opponent leads to the relation entry to
    // clear, after which the link itself becomes none.
    clear_player_links();

    for (const MatchPlayer* player : {&home, &away}) {
        EXPECT_EQ(player->busy, 0u);
        EXPECT_EQ(player->byte_220, 0);
        EXPECT_EQ(player->fight_action, 0);
        for (int16_t word : player->fight_words)
            EXPECT_EQ(word, 0);
        EXPECT_EQ(player->fight_opponent, NO_PLAYER);
        EXPECT_EQ(player->word_232, 5);
    }
    EXPECT_EQ(team_player(0, 5).fight_opponent, NO_PLAYER);
    EXPECT_EQ(match_state.teams[0].relation[3][7], 0);
    EXPECT_EQ(match_state.teams[0].relation[3][8], 1);
    EXPECT_EQ(match_state.teams[1].relation[7][3], 0);
    // Bench slots are not field slots: left as they were.
    EXPECT_EQ(bench.busy, 1u);
    EXPECT_EQ(bench.fight_opponent, player_ref(1, 2));
    EXPECT_EQ(match_state.teams[0].relation[19][2], 1);
    EXPECT_EQ(match_state.globals.scuffle_count, 0u);
    EXPECT_EQ(match_state.globals.fighters[0], NO_PLAYER);
    EXPECT_EQ(match_state.globals.fighters[1], NO_PLAYER);
}

// The speed has 16 fraction bits. Reading 0x0012ABCD gives 0x12, and writing 20, or 0x14, replaces
// the upper half while the fraction ABCD stays.
TEST_F(MatchRecords, SpeedIsTheIntegerHalfOfRunSpeed) {
    MatchPlayer& player = team_player(0, 0);
    player.run_speed = 0x0012ABCD;
    EXPECT_EQ(player_speed(player), 0x12);
    set_player_speed(player, 20);
    EXPECT_EQ(player.run_speed, 0x0014ABCD);
}

} // namespace
