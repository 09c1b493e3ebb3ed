// Formation files: the template, save-load-save, and the files a load refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "competition/competition.h"
#include "competition/lineup.h"
#include "match/records.h"
#include "support/support.h"
#include "teams/team_database.h"

namespace {

using namespace orb::competition;
using namespace orb::teams;

// Stores the value as four bytes, lowest first: 300 (0x12C) becomes 2C 01 00 00. The cast to
// unsigned comes before the shift, so -1 gives four FF bytes. The offset is not checked against
// the size, so the four bytes must already exist.
void put_word(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// The string's iterators do not convert to uint8_t, so the braces pick the range constructor and
// copy the text, zero bytes included.
std::vector<uint8_t> file_bytes(const std::string& path) {
    const std::string text = orbtest::read_file(path);
    return {text.begin(), text.end()};
}

// The reserves run 22 upwards to 41, so the bench's 40 and 41 come twice: a line-up's reset takes them out.
TEST(Lineup, TheTemplateFieldsEighteenBenchesSixAndKeepsTheRestInReserve) {
    const TeamLineup& t = lineup_template();
    EXPECT_STREQ(t.name, "Default Formation");
    // One counter per player index, 0 to 41. The 44 slots share 42 players, which is why two of
    // them must come up twice.
    std::vector<int> seen(42, 0);
    for (const LineupSlot& slot : t.slots)
        ++seen[static_cast<size_t>(slot.player)];
    for (int player = 0; player < 42; ++player)
        EXPECT_EQ(seen[static_cast<size_t>(player)], player >= 40 ? 2 : 1) << player;
    // Slot 22 is the fifth bench place. Reserves start at slot 24 with player 22, so player 41
    // lands in slot 24 + 19 = 43 as well as in slot 23.
    EXPECT_EQ(t.slots[22].player, 40);
    EXPECT_EQ(t.slots[23].player, 41);
    EXPECT_EQ(t.slots[43].player, 41);
    EXPECT_EQ(t.slots[17].x, 180);
    EXPECT_EQ(t.slots[20].code_a, -1);
}

// The edits take a field slot to the edges a load accepts and exchange a field player with a
// reserve, so a lost sign or a slot read from the wrong place would show.
TEST(Lineup, AFormationFileSavedLoadedAndSavedAgainIsTheSame) {
    orbtest::TempDir scratch;
    const std::string file = scratch.path() + "/attack.frm";
    TeamLineup lineup = lineup_template();
    lineup.slots[3].x = -195;
    lineup.slots[3].y = 129;
    // Slot 30 is the seventh reserve and holds player 22 + 6 = 28, the number expected in slot 5
    // after the load.
    std::swap(lineup.slots[5].player, lineup.slots[30].player);
    // The name passed in is also written into the line-up, which is why the save takes it by a
    // non-const pointer.
    ASSERT_EQ(save_formation_file(file.c_str(), "attack", &lineup), 1);
    EXPECT_STREQ(lineup.name, "attack");
    const std::vector<uint8_t> first = file_bytes(file);
    ASSERT_EQ(first.size(), FORMATION_FILE_BYTES);
    EXPECT_EQ(first[0], 1);
    // The marker fills the first four bytes and the name follows at offset 4. Building a string
    // from the pointer relies on the name ending in a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[4])), "attack");

    TeamLineup loaded;
    ASSERT_EQ(load_formation_file(file.c_str(), &loaded), 1);
    EXPECT_EQ(loaded.slots[5].player, 28);
    EXPECT_EQ(loaded.slots[3].y, 129);
    // A null name saves the line-up under the name it already has. Any other name would make the
    // bytes differ from offset 4 on.
    ASSERT_EQ(save_formation_file(file.c_str(), nullptr, &loaded), 1);
    EXPECT_EQ(file_bytes(file), first);
}

TEST(Lineup, ABadFormationFileChangesNothing) {
    const std::vector<uint8_t> good = write_formation(lineup_template());
    // Byte offset of the first slot: a 4-byte marker, a 256-byte name and 24 bytes of zone lines
    // come before it. A slot is five words of 4 bytes: player, code A, code B, x, y. So the player
    // of slot 7 stands at 284 + 20 * 7 = 424.
    constexpr size_t SLOTS = 284;
    const struct {
        const char* name;
        // Makes one change to an otherwise good file. The values sit just outside what is accepted
        // or well beyond it: player 42 where 41 is the last, a line at -196 where -195 is the
        // edge, or 256 letters that leave the name no closing zero.
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"a byte short", [](auto& b) { b.pop_back(); }},
        {"a byte long", [](auto& b) { b.push_back(0); }},
        {"marker 0", [](auto& b) { put_word(b, 0, 0); }},
        {"player 42", [](auto& b) { put_word(b, SLOTS + 20 * 7, 42); }},
        {"a reserve of player -1", [](auto& b) { put_word(b, SLOTS + 20 * 43, -1); }},
        {"code A 9", [](auto& b) { put_word(b, SLOTS + 4, 9); }},
        {"code B 8", [](auto& b) { put_word(b, SLOTS + 20 * 17 + 8, 8); }},
        {"spot x 300", [](auto& b) { put_word(b, SLOTS + 12, 300); }},
        {"spot y -130", [](auto& b) { put_word(b, SLOTS + 16, -130); }},
        {"a zone line off the pitch", [](auto& b) { put_word(b, 268, -196); }},
        {"an unended name", [](auto& b) { std::memset(&b[4], 'a', 256); }},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh copy, so a refusal cannot come from an earlier case's change.
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        TeamLineup kept = lineup_template();
        // The file has player 0 in this slot. A reader that filled the line-up before it had
        // finished checking would replace the 7.
        kept.slots[0].player = 7;
        EXPECT_FALSE(read_formation(bytes, &kept)) << c.name;
        EXPECT_EQ(kept.slots[0].player, 7) << c.name;
        EXPECT_STREQ(kept.name, "Default Formation") << c.name;
    }
    // The bench and reserves' unused words are not checked.
    TeamLineup loaded;
    // The same bytes unspoiled are accepted, so each refusal above comes from its own change. They
    // include the -1 that the template keeps as code A of bench slot 20.
    EXPECT_TRUE(read_formation(good, &loaded));
    TeamLineup missing;
    EXPECT_EQ(load_formation_file("/nonexistent/none.frm", &missing), 0);
}

TEST(Lineup, ResetGivesEveryTeamItsDefaultsAndTwentyReserves) {
    clear_lineup_store();
    reset_team_lineups();
    for (int t = 0; t < LINEUP_TEAMS; ++t) {
        const TeamLineup& lineup = lineup_store.team_lineups[t];
        // The default squads count players from 1 and the slots count from 0, hence the - 1 in the
        // comparison.
        const auto& defaults = default_squad_players(t);
        for (int s = 0; s < 24; ++s)
            EXPECT_EQ(lineup.slots[s].player, defaults[static_cast<size_t>(s)] - 1) << t << "/" << s;
        // Slots 0..21 and the reserves name each of the 42 players exactly once.
        std::vector<int> seen(42, 0);
        // Slots 22 and 23 are left out because their players may also stand among the reserves.
        // That leaves 22 + 20 = 42 slots for 42 players.
        for (int s = 0; s < LINEUP_SLOTS; ++s)
            if (s < 22 || s >= 24)
                ++seen[static_cast<size_t>(lineup.slots[s].player)];
        // Forty-two counters equal to 1 rule out both a missing player and a repeated one.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 42) << t;
        // A squad of 41 names nobody as player 41 on the field or the bench.
        if (builtin_squad_sizes[t] == 41) {
            for (int s = 0; s < 24; ++s)
                EXPECT_NE(lineup.slots[s].player, 41) << t << "/" << s;
        }
        EXPECT_EQ(lineup_store.team_role_slots[t], default_role_slots(t));
        // Validation changes the roles it is given, so it works on a copy here.
        RoleSlots roles = default_role_slots(t);
        validate_role_slots(roles, lineup, 4);
        EXPECT_EQ(roles, default_role_slots(t)) << "the defaults need no mending, team " << t;
    }
    // An empty formation slot is the template under another name: 180 is the template's x for slot
    // 17.
    for (const TeamLineup& slot : lineup_store.formation_slots) {
        EXPECT_STREQ(slot.name, "Empty Formation Slot");
        EXPECT_EQ(slot.slots[17].x, 180);
    }
}

TEST(Lineup, ReservesStopAtTheLastSlotWhateverTheDuplicates) {
    // Two line-ups side by side: a reserve written past slot 43 of the first would run into the
    // start of the second, whose marker and name are checked at the end.
    TeamLineup pair[2] = {lineup_template(), lineup_template()};
    for (int s = 0; s < 22; ++s)
        pair[0].slots[s].player = s % 11;
    // The first 22 slots name just players 0 to 10, which leaves 31 others for 20 reserve places.
    // Filling must stop at player 11 + 19 = 30 in slot 43.
    append_reserves(pair[0]);
    for (int s = 24; s < LINEUP_SLOTS; ++s)
        EXPECT_EQ(pair[0].slots[s].player, 11 + (s - 24)) << s;
    EXPECT_EQ(pair[1].marker, 1);
    EXPECT_STREQ(pair[1].name, "Default Formation");
}

TEST(Lineup, RoleValidationMendsEachBreach) {
    // The template: slot s holds player s on the field, 18..21, 40, 41 on the bench, 22..41 in reserve.
    const struct {
        const char* name;
        // How many bench slots, counted from slot 18, may supply roles 6 and 7: 4 reaches slot 21
        // and 6 reaches slot 23. The first five roles need a field player whatever the limit is.
        int limit;
        // A role holds a player index plus one, and 0 or less means nobody. With limit 4, role 6
        // at 41 is player 40 in slot 22, out of reach, so it falls back to 1, the player of slot
        // 0. Role 7 falls back to 0. Role 6 is mended first, so a role 7 equal to the new value is
        // dropped too.
        RoleSlots in, out;
    } cases[] = {
        {"all in order", 4, {1, 2, 3, 4, 5, 10, 11}, {1, 2, 3, 4, 5, 10, 11}},
        {"role 1 on the bench", 4, {20, 2, 3, 4, 5, 10, 11}, {1, 2, 3, 4, 5, 10, 11}},
        {"role 3 on a reserve", 4, {1, 2, 31, 4, 5, 10, 11}, {1, 2, 3, 4, 5, 10, 11}},
        {"one man in roles 1 and 2", 4, {3, 3, 1, 4, 5, 10, 11}, {3, 2, 1, 4, 5, 10, 11}},
        {"role 7 is role 6", 4, {1, 2, 3, 4, 5, 10, 10}, {1, 2, 3, 4, 5, 10, 0}},
        {"no role 6", 4, {1, 2, 3, 4, 5, 0, 11}, {1, 2, 3, 4, 5, 1, 11}},
        {"no role 6, slot 0 is role 7", 4, {1, 2, 3, 4, 5, 0, 1}, {1, 2, 3, 4, 5, 1, 0}},
        {"stored defaults of -1", 4, {-1, 2, 3, 4, 5, 10, -1}, {1, 2, 3, 4, 5, 10, 0}},
        {"bench 22 and 23, limit 4", 4, {1, 2, 3, 4, 5, 41, 42}, {1, 2, 3, 4, 5, 1, 0}},
        {"bench 22 and 23, limit 6", 6, {1, 2, 3, 4, 5, 41, 42}, {1, 2, 3, 4, 5, 41, 42}},
        {"captain in reserve, limit 6", 6, {1, 2, 3, 4, 5, 31, 11}, {1, 2, 3, 4, 5, 1, 11}},
        {"bench 19 as captain, limit 0", 0, {1, 2, 3, 4, 5, 20, 11}, {1, 2, 3, 4, 5, 1, 11}},
    };
    for (const auto& c : cases) {
        RoleSlots roles = c.in;
        validate_role_slots(roles, lineup_template(), c.limit);
        EXPECT_EQ(roles, c.out) << c.name;
    }
}

// Side 0 plays team 2 on the template line-up and side 1 plays team 5 on its defaults. Both
// references point into global stores, so a test edits the stored line-up through home and reads
// the result in sheet.
class Tactics : public testing::Test {
protected:
    Tactics() {
        clear_lineup_store();
        reset_match_settings();
        // This writes the line-ups and roles of all teams, so it must run before team 2 gets the
        // template and its own roles below.
        reset_team_lineups();
        match_settings.home_team = 2;
        match_settings.away_team = 5;
        lineup_store.team_lineups[2] = lineup_template();
        lineup_store.team_role_slots[2] = {1, 2, 3, 4, 5, 10, 0};
    }
    TeamLineup& home = lineup_store.team_lineups[2];
    TeamSheet& sheet = match_settings.sheets[0];
};

TEST_F(Tactics, ZoneLinesAndSpotsBecomePercentages) {
    // Lines at zero still give non-zero percentages: 100 * 6 / 129 = 4.6511626 for the first two
    // and 100 * 6 / 195 = 3.0769231 for the other four, with opposite signs within the group.
    std::fill(std::begin(home.lateral_lines), std::end(home.lateral_lines), 0);
    std::fill(std::begin(home.longitudinal_lines), std::end(home.longitudinal_lines), 0);
    home.slots[3].x = 195;
    // The y axis is turned round on the sheet, so -129 becomes +100, while x keeps its sign.
    home.slots[4].y = -129;
    home.slots[5].x = -195;
    apply_team_tactics(0);
    const float zones[6] = {4.6511626f, -4.6511626f, -3.0769231f, -3.0769231f, 3.0769231f, 3.0769231f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(sheet.zone_lines[i], zones[i], 1e-5f) << i;
    EXPECT_NEAR(sheet.lineup[3].formation_x, 100.0f, 1e-4f);
    EXPECT_NEAR(sheet.lineup[4].formation_y, 100.0f, 1e-4f);
    EXPECT_NEAR(sheet.lineup[5].formation_x, -100.0f, 1e-4f);
    EXPECT_EQ(sheet.lineup[7].squad_number, 7);
    EXPECT_EQ(sheet.lineup[7].lineup_byte, 2);
    EXPECT_EQ(sheet.lineup[17].position_role, 9);
    // Bench places count from slot 18, so place 4 is slot 22, which holds player 40 in the
    // template.
    EXPECT_EQ(sheet.bench[4], 40);
    // The away side reads the away team's line-up into the second sheet.
    lineup_store.team_lineups[5].slots[0].player = 33;
    apply_team_tactics(1);
    EXPECT_EQ(match_settings.sheets[1].lineup[0].squad_number, 33);
}

TEST_F(Tactics, EachRoleNamesItsHoldersSlot) {
    // Players and slots differ, so a role found one index off shows.
    for (int s = 0; s < LINEUP_FIELD_SLOTS; ++s)
        home.slots[s].player = 17 - s;
    // Player index plus one again: 18 is player 17, who stands in slot 0 after the reversal, and 9
    // is player 8 in slot 9.
    lineup_store.team_role_slots[2] = {18, 17, 16, 15, 14, 9, 0};
    // These would name player 6 in slot 11 for each role if the sheet were built from the working
    // roles. They must also come through unchanged.
    lineup_store.working_role_slots = {7, 7, 7, 7, 7, 7, 7};
    apply_team_tactics(0);
    EXPECT_EQ(sheet.fifth_role, 0);
    // Roles 2 and 3 cross over on the sheet: role 2 goes to entry 1 and role 3 to entry 0.
    EXPECT_EQ(sheet.role_numbers[1], 1);
    EXPECT_EQ(sheet.role_numbers[0], 2);
    EXPECT_EQ(sheet.role_numbers[2], 3);
    EXPECT_EQ(sheet.role_numbers[3], 4);
    EXPECT_EQ(sheet.captain, 9);
    // The sheet keeps both the captain's slot, 9, and his player index, 8. An empty role gives -1
    // for both.
    EXPECT_EQ(sheet.captain_player, 8);
    EXPECT_EQ(sheet.vice_captain, -1);
    EXPECT_EQ(sheet.vice_captain_player, -1);
    EXPECT_EQ(lineup_store.working_role_slots, (RoleSlots{7, 7, 7, 7, 7, 7, 7}));
}

TEST_F(Tactics, TheDefaultSheetComesFromTheTemplateAndTheBuiltInRolesAndStoresNothing) {
    // The stored line-up and roles differ from the built-in ones everywhere the sheet could read them.
    for (int s = 0; s < LINEUP_FIELD_SLOTS; ++s) {
        home.slots[s].player = 17 - s;
        home.slots[s].x = 7;
    }
    home.lateral_lines[0] = 0;
    const RoleSlots stored_roles = lineup_store.team_role_slots[2];

    apply_default_tactics(0);
    // Taken by value, because the second computation writes into the same sheet.
    const TeamSheet from_defaults = sheet;
    for (int s = 0; s < LINEUP_FIELD_SLOTS; ++s)
        EXPECT_TRUE(home.slots[s].player == 17 - s && home.slots[s].x == 7) << "the stored slot " << s;
    EXPECT_EQ(lineup_store.team_role_slots[2], stored_roles) << "the stored roles are left alone";

    // The same computation as the team's own sheet, on the template and the team's built-in roles.
    home = lineup_template();
    lineup_store.team_role_slots[2] = default_role_slots(2);
    apply_team_tactics(0);
    // Comparing bytes covers the whole sheet, including fields that no other check here names.
    EXPECT_EQ(std::memcmp(&from_defaults, &sheet, sizeof sheet), 0);
    // The stored line-up had player 17 in this slot, so 0 can come from the template alone.
    EXPECT_EQ(from_defaults.lineup[0].squad_number, 0);
    EXPECT_NE(from_defaults.captain, -1);

    // The away side's default sheet is the away team's.
    apply_default_tactics(1);
    EXPECT_EQ(match_settings.sheets[1].lineup[17].squad_number, 17);
}

TEST_F(Tactics, CaptainsAreLookedForOnTheBenchUpToTheLimit) {
    const struct {
        // The stored 20 and 42 are players 19 and 41, in bench slots 19 and 23. Limit 6 reaches
        // both, limit 4 ends at slot 21 and loses the vice-captain, and limit 0 also moves the
        // captain to slot 0.
        int limit;
        int captain, captain_player, vice, vice_player;
        RoleSlots stored;
    } cases[] = {
        {6, 19, 19, 23, 41, {1, 2, 3, 4, 5, 20, 42}},
        {4, 19, 19, -1, -1, {1, 2, 3, 4, 5, 20, 0}},
        {0, 0, 0, -1, -1, {1, 2, 3, 4, 5, 1, 0}},
    };
    for (const auto& c : cases) {
        match_settings.bench_size = static_cast<uint8_t>(c.limit);
        // Set again for each case, since building the sheet writes the mended roles back to the
        // store.
        lineup_store.team_role_slots[2] = {1, 2, 3, 4, 5, 20, 42};
        apply_team_tactics(0);
        EXPECT_EQ(sheet.captain, c.captain) << c.limit;
        EXPECT_EQ(sheet.captain_player, c.captain_player) << c.limit;
        EXPECT_EQ(sheet.vice_captain, c.vice) << c.limit;
        EXPECT_EQ(sheet.vice_captain_player, c.vice_player) << c.limit;
        EXPECT_EQ(lineup_store.team_role_slots[2], c.stored)
            << "the mended roles are kept, limit " << c.limit;
    }
}

TEST(DefaultGame, SetsTheSingleMatchAndResetsTheLineups) {
    reset_database_store();
    reset_match_settings();
    clear_lineup_store();
    team_database = &builtin_team_database;
    // This and the next two lines start from values unlike the expected ones, so leaving them
    // alone would fail the test.
    game_type = GAME_PREMIERSHIP;
    match_settings.time_of_day = 2;
    match_settings.automatic_toss = 1;
    default_game();
    EXPECT_EQ(game_type, GAME_SINGLE);
    EXPECT_EQ(match_settings.home_team, 0);
    EXPECT_EQ(match_settings.away_team, 9);
    // The teams are database entries looked up by team index, so both sides are compared with the
    // same built-in database that was selected above.
    EXPECT_EQ(orb::match::match_state.teams[0].db_team, builtin_team_database.teams[0]);
    EXPECT_EQ(orb::match::match_state.teams[1].db_team, builtin_team_database.teams[9]);
    EXPECT_EQ(match_settings.match_mode, 3u);
    EXPECT_EQ(match_settings.weather, 4);
    EXPECT_EQ(match_settings.loaded_game_bytes[0], 1);
    EXPECT_EQ(match_settings.loaded_game_bytes[1], 1);
    EXPECT_EQ(match_settings.time_of_day, 0);
    EXPECT_EQ(match_settings.automatic_toss, 0u);
    EXPECT_EQ(lineup_store.team_lineups[9].marker, 1);
    EXPECT_EQ(lineup_store.team_role_slots[9], default_role_slots(9));
    EXPECT_STREQ(lineup_store.formation_slots[3].name, "Empty Formation Slot");
}

} // namespace
