// The squad editor's values and files: capture and apply by squad slot, the two database-change files
// with their refusals, and restoring edited names with the notice or question each case gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "competition/squad_sliders.h"
#include "frontend/friendly.h"
#include "support/support.h"

namespace {

using namespace orb::competition;
using namespace orb::teams;

// The database, the slider state and the data directory are globals, so they are set up before
// each test and put back after it. The scratch member already exists when the constructor body
// runs, so its path can be used there, and it outlives the destructor body.
class SquadSliders : public testing::Test {
protected:
    SquadSliders() {
        reset_database_store();
        reset_squad_sliders();
        std::snprintf(orb::base::live_settings.data_directory, sizeof orb::base::live_settings.data_directory,
                      "%s", scratch.path().c_str());
    }
    ~SquadSliders() override {
        orb::base::live_settings.data_directory[0] = '\0';
        reset_database_store();
        reset_squad_sliders();
    }
    // Returns the live record behind a squad slot counted from 0, so writing through it changes
    // the database.
    PlayerRecord& player(int club, int slot) { return *player_record(database_club(club)->squad[slot]); }
    // Writes the name straight into the record without going through rename_player(), so the
    // edited flag has to be set by hand. The field is zeroed first so that no tail of a longer old
    // name remains. strcpy checks no length: the name and its terminator must fit in
    // PLAYER_NAME_BYTES.
    void rename(int club, int slot, const char* name) {
        std::memset(player(club, slot).bytes, 0, PLAYER_NAME_BYTES);
        std::strcpy(reinterpret_cast<char*>(player(club, slot).bytes), name);
        squad_sliders.names_edited = true;
    }
    orbtest::TempDir scratch;
};

TEST_F(SquadSliders, ValuesGoBackToTheSquadSlotTheyCameFrom) {
    capture_squad_sliders(1, 4);
    // The first six words of a player group are not in attribute order: they hold attributes 0, 4,
    // 2, 3, 5 and 10, so word 1 is attribute 4 and word 5 is attribute 10.
    const SliderRecord& record = squad_sliders.records[1];
    EXPECT_EQ(record.players[7][0], player_attribute(player(4, 7), 0));
    EXPECT_EQ(record.players[7][1], player_attribute(player(4, 7), 4));
    EXPECT_EQ(record.players[7][5], player_attribute(player(4, 7), 10));
    // Every group applied lands on its own slot, the last of the 24 included, and nothing beyond.
    const PlayerRecord beyond = player(4, 24);
    // A different value for each slot makes a shift by one slot show up.
    for (int i = 0; i < SLIDER_GROUPS; ++i)
        squad_sliders.records[1].players[i][2] = 100 + i;
    // Too large for 16 bits, so the check below fails if attribute 10 is narrowed on its way to
    // the player.
    squad_sliders.records[1].players[23][5] = 70000;
    apply_squad_sliders(1, 4);
    for (int i = 0; i < SLIDER_GROUPS; ++i)
        EXPECT_EQ(player_attribute(player(4, i), 2), 100 + i) << i;
    EXPECT_EQ(player_attribute(player(4, 23), 10), 70000);
    EXPECT_EQ(std::memcmp(player(4, 24).bytes, beyond.bytes, PLAYER_RECORD_BYTES), 0);
    // A chosen player takes the editor's six values.
    const int32_t values[SLIDER_CAPTURED] = {22, 200, 150, 230, 90, 12};
    // Maps the position in values to the attribute it sets: values[1], 200, goes to attribute 4.
    constexpr int ATTRIBUTES[SLIDER_CAPTURED] = {0, 4, 2, 3, 5, 10};
    write_player_values(player(2, 0), values);
    for (int w = 0; w < SLIDER_CAPTURED; ++w)
        EXPECT_EQ(player_attribute(player(2, 0), ATTRIBUTES[w]), values[w]) << w;
}

TEST_F(SquadSliders, TheSliderFileRoundTripsAndRefusesOtherSizes) {
    // Distinct values starting at -3, so swapped words and a lost sign both show.
    for (int i = 0; i < SLIDER_TEAM_VALUES; ++i)
        squad_sliders.records[0].team[i] = i * 7 - 3;
    // Word 12 lies beyond the six captured ones, and the file has to carry it too.
    squad_sliders.records[1].players[23][12] = -5;
    ASSERT_EQ(write_slider_file(), 1);
    const std::string bytes = orbtest::read_file(scratch.path() + "/SLIDEDB.DAT");
    ASSERT_EQ(bytes.size(), SLIDER_FILE_BYTES);
    // Copied before the reset, so the values compared below can have come back only from the file.
    const SliderRecord written[2] = {squad_sliders.records[0], squad_sliders.records[1]};
    reset_squad_sliders();
    ASSERT_EQ(read_slider_file(), 1);
    EXPECT_EQ(write_slider_records(squad_sliders.records), write_slider_records(written));
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // One byte short, one byte over and empty. Growing the vector appends a zero byte.
    for (size_t size : {SLIDER_FILE_BYTES - 1, SLIDER_FILE_BYTES + 1, size_t{0}}) {
        std::vector<uint8_t> cut = data;
        cut.resize(size);
        SliderRecord kept[2];
        // A marker: if it is still 99 after a refusal, the reader has not overwritten it.
        kept[0].team[0] = 99;
        EXPECT_FALSE(read_slider_records(cut, kept)) << size;
        EXPECT_EQ(kept[0].team[0], 99) << size;
    }
}

// A file whose player words hold what no 16-bit attribute can is refused whole and changes nothing (a
// player's value A too: the team's sums of it would overflow); the team's 32-bit values and the unfilled
// words take any value.
TEST_F(SquadSliders, TheSliderFileRefusesValuesNoAttributeHolds) {
    const SliderRecord empty[2] = {};
    const std::vector<uint8_t> good = write_slider_records(empty);
    // Byte offset of a 32-bit word in the file, where side 1 starts 1300 bytes in: team_word(1,
    // 12) is 1300 + 48 = 1348.
    const auto team_word = [](int side, int word) { return static_cast<size_t>(side * 1300 + word * 4); };
    // The player groups follow the team's values, so those are skipped before counting groups and
    // words.
    const auto player_word = [](int side, int group, int word) {
        return static_cast<size_t>(side * 1300 +
                                   (SLIDER_TEAM_VALUES + group * SLIDER_PLAYER_VALUES + word) * 4);
    };
    // The read field says whether the file must be accepted. A name gives the attribute, not the
    // word: attribute 5 sits in word 4.
    const struct {
        const char* what;
        size_t at;
        int32_t value;
        bool read;
    } cases[] = {
        {"player attribute 3 at the largest int", player_word(0, 0, 3), 0x7FFFFFFF, false},
        {"player attribute 0 below -32768", player_word(1, 23, 0), -32769, false},
        {"player attribute 5 at 32768", player_word(0, 11, 4), 32768, false},
        {"team attribute word 12", team_word(1, 12), 40000, false},
        {"player attribute at its limit", player_word(0, 5, 2), 32767, true},
        {"team attribute at its limit", team_word(0, 0), -32768, true},
        {"player value A", player_word(0, 3, 5), 0x7FFFFFFF, false},
        {"player value A at its limit", player_word(1, 20, 5), 32767, true},
        {"team value B", team_word(1, 11), INT32_MIN, true},
        {"an unfilled player word", player_word(1, 2, 9), 0x7FFFFFFF, true},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Stores the value low byte first: 40000 is 0x9C40 and becomes 40 9C 00 00. The cast to
        // unsigned makes the shifts of negative values well defined.
        for (int i = 0; i < 4; ++i)
            bytes[c.at + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
        SliderRecord kept[2];
        kept[0].team[0] = 99;
        // An accepted file must also encode back to the same bytes, so the value was kept as it
        // stood and not clamped.
        EXPECT_EQ(read_slider_records(bytes, kept), c.read) << c.what;
        if (c.read)
            EXPECT_EQ(write_slider_records(kept), bytes) << c.what;
        else
            EXPECT_EQ(kept[0].team[0], 99) << c.what;
    }
}

// A hand-made slider file read and applied to a club leaves the friendly screen's bars for that club as
// they were: one no editor could write is refused before any value reaches a player.
TEST_F(SquadSliders, AHandMadeSliderFileLeavesAClubsBarsSound) {
    constexpr int CLUB = 3;
    int32_t before[orb::frontend::RATING_BARS];
    orb::frontend::club_rating_targets(CLUB, before);
    capture_squad_sliders(0, CLUB);
    // Fits in 32 bits but is far above 32767, and two of them already overflow a 32-bit sum.
    for (auto& group : squad_sliders.records[0].players)
        group[5] = 2080374784;
    // Writing does not check the values, so the bad file can be made with the ordinary writer.
    ASSERT_EQ(write_slider_file(), 1);
    // Puts the club's real values back in the record. The refused read must leave them there, so
    // applying them changes nothing. Had the read stored the file's values, the apply would carry
    // them to the players.
    capture_squad_sliders(0, CLUB);
    EXPECT_EQ(read_slider_file(), 0);
    apply_squad_sliders(0, CLUB);
    int32_t after[orb::frontend::RATING_BARS];
    orb::frontend::club_rating_targets(CLUB, after);
    for (int bar = 0; bar < orb::frontend::RATING_BARS; ++bar)
        EXPECT_EQ(after[bar], before[bar]) << bar;
}

TEST_F(SquadSliders, AMissingNameFileIsCreatedEmptyAndMasksRoundTrip) {
    // A leftover mask, to show that reading with no file present clears the masks in memory as
    // well as creating the file.
    squad_sliders.name_change_masks[5] = 7;
    ASSERT_EQ(read_name_changes(), 1);
    // 32 bytes are sixteen masks of two bytes each.
    EXPECT_EQ(orbtest::read_file(scratch.path() + "/DELTADB.DAT"), std::string(32, '\0'));
    for (uint16_t mask : squad_sliders.name_change_masks)
        EXPECT_EQ(mask, 0);
    // Sets the lowest and the highest bit, so losing either byte of the mask would show. It is
    // zeroed in memory after the write, so that the value has to come from the file.
    squad_sliders.name_change_masks[3] = 0x8001;
    ASSERT_EQ(write_name_changes(), 1);
    squad_sliders.name_change_masks[3] = 0;
    ASSERT_EQ(read_name_changes(), 1);
    EXPECT_EQ(squad_sliders.name_change_masks[3], 0x8001);
    // Sets masks[0] to 1 and the rest to 0. The refused inputs are all 0xFF, so a partial read
    // would change the 1.
    uint16_t masks[COMPETITION_CLUBS] = {1};
    EXPECT_FALSE(read_name_change_masks(std::vector<uint8_t>(31, 0xFF), masks));
    EXPECT_FALSE(read_name_change_masks(std::vector<uint8_t>(33, 0xFF), masks));
    EXPECT_EQ(masks[0], 1);
}

TEST_F(SquadSliders, RestoringNamesNoticesOrAsksByCase) {
    // Item 0 means the whole team and item n the player in squad slot n - 1. A case with nothing
    // to say has a null text, which EXPECT_STREQ matches only with null.
    struct Case {
        const char* name;
        int club, item;
        int32_t code;
        const char* text;
    };
    // Nothing edited yet.
    EXPECT_EQ(check_restore_all_names().code, -30);
    EXPECT_STREQ(check_restore_all_names().text, "No players in the database have been altered");
    EXPECT_STREQ(check_restore_names(3, 2).text, "No player names have been altered");
    // Slot 1 is item 2 in the cases below.
    rename(3, 1, "Somebody Else");
    const Case cases[] = {
        {"the changed player", 3, 2, 0, nullptr},
        {"an unchanged player", 3, 3, -30, "This player name has not been altered"},
        {"the changed team", 3, 0, 29, nullptr},
        {"an unchanged team", 4, 0, -30, "No players in this team have been altered"},
    };
    for (const Case& c : cases) {
        const RestoreCheck check = check_restore_names(c.club, c.item);
        EXPECT_EQ(check.code, c.code) << c.name;
        EXPECT_STREQ(check.text, c.text) << c.name;
    }
    // With a name changed, the check on the whole database asks a question under code -31, where
    // it gave the -30 notice before.
    EXPECT_EQ(check_restore_all_names().code, -31);
    EXPECT_STREQ(check_restore_all_names().text, "Warning, Entire Database will be restored - Continue?");
    restore_names(3, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(player(3, 1).bytes), builtin_player_names[3][1]);
    // Another club and the last slot, so restoring everything has to reach beyond the club
    // restored above.
    rename(7, 23, "Another One");
    restore_all_names();
    EXPECT_STREQ(reinterpret_cast<const char*>(player(7, 23).bytes), builtin_player_names[7][23]);
    EXPECT_EQ(check_restore_all_names().code, -30);
}

TEST_F(SquadSliders, ATypedNameIsKeptOnlyWhenItNamesSomebody) {
    // A copy, not a pointer into the record, because the name there is overwritten later and
    // compared with this one.
    const std::string before = reinterpret_cast<const char*>(player(5, 4).bytes);
    const struct {
        // Empty, blank and null names are refused, as are slots outside 0 to 23. The null case is
        // spelled out in the failure message because streaming a null char pointer is undefined.
        const char* typed;
        int slot;
        bool taken;
    } refused[] = {
        {"", 4, false}, {"   ", 4, false}, {nullptr, 4, false}, {"Nobody", 24, false}, {"Nobody", -1, false}};
    for (const auto& c : refused) {
        EXPECT_EQ(rename_player(5, c.slot, c.typed), c.taken) << (c.typed ? c.typed : "null") << c.slot;
        EXPECT_EQ(reinterpret_cast<const char*>(player(5, 4).bytes), before);
    }
    EXPECT_FALSE(squad_sliders.names_edited);
    // The same name again changes nothing and marks nothing.
    EXPECT_TRUE(rename_player(5, 4, before.c_str()));
    EXPECT_FALSE(squad_sliders.names_edited);
    EXPECT_EQ(check_restore_names(5, 5).code, -30);
    // A long name is cut to fit its field and can be restored.
    const std::string long_name(40, 'q');
    // The 40 letters are cut to PLAYER_NAME_BYTES - 1, which leaves room for the terminator.
    EXPECT_TRUE(rename_player(5, 4, long_name.c_str()));
    EXPECT_EQ(reinterpret_cast<const char*>(player(5, 4).bytes), std::string(PLAYER_NAME_BYTES - 1, 'q'));
    EXPECT_TRUE(squad_sliders.names_edited);
    // Each club has a mask with one bit per squad slot: slot 4 sets bit 4, which is 16.
    EXPECT_EQ(squad_sliders.name_change_masks[5], 1 << 4);
    EXPECT_EQ(check_restore_names(5, 5).code, 0);
    // Item 5 is slot 4 again, and the full original name must return although the typed one was
    // cut.
    restore_names(5, 5);
    EXPECT_EQ(reinterpret_cast<const char*>(player(5, 4).bytes), before);
}

} // namespace
