// Formation files: the template, save-load-save, and the files a load refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "competition/lineup.h"
#include "support/support.h"

namespace {

using namespace orb::competition;

void put_word(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    const std::string text = orbtest::read_file(path);
    return {text.begin(), text.end()};
}

// The reserves run 22 upwards to 41, so the bench's 40 and 41 come twice: a line-up's reset takes them out.
TEST(Lineup, TheTemplateFieldsEighteenBenchesSixAndKeepsTheRestInReserve) {
    const TeamLineup& t = lineup_template();
    EXPECT_STREQ(t.name, "Default Formation");
    std::vector<int> seen(42, 0);
    for (const LineupSlot& slot : t.slots)
        ++seen[static_cast<size_t>(slot.player)];
    for (int player = 0; player < 42; ++player)
        EXPECT_EQ(seen[static_cast<size_t>(player)], player >= 40 ? 2 : 1) << player;
    EXPECT_EQ(t.slots[22].player, 40);
    EXPECT_EQ(t.slots[23].player, 41);
    EXPECT_EQ(t.slots[43].player, 41);
    EXPECT_EQ(t.slots[17].x, 180);
    EXPECT_EQ(t.slots[20].code_a, -1);
}

TEST(Lineup, AFormationFileSavedLoadedAndSavedAgainIsTheSame) {
    orbtest::TempDir scratch;
    const std::string file = scratch.path() + "/attack.frm";
    TeamLineup lineup = lineup_template();
    lineup.slots[3].x = -195;
    lineup.slots[3].y = 129;
    std::swap(lineup.slots[5].player, lineup.slots[30].player);
    ASSERT_EQ(save_formation_file(file.c_str(), "attack", &lineup), 1);
    EXPECT_STREQ(lineup.name, "attack");
    const std::vector<uint8_t> first = file_bytes(file);
    ASSERT_EQ(first.size(), FORMATION_FILE_BYTES);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[4])), "attack");

    TeamLineup loaded;
    ASSERT_EQ(load_formation_file(file.c_str(), &loaded), 1);
    EXPECT_EQ(loaded.slots[5].player, 28);
    EXPECT_EQ(loaded.slots[3].y, 129);
    ASSERT_EQ(save_formation_file(file.c_str(), nullptr, &loaded), 1);
    EXPECT_EQ(file_bytes(file), first);
}

TEST(Lineup, ABadFormationFileChangesNothing) {
    const std::vector<uint8_t> good = write_formation(lineup_template());
    constexpr size_t SLOTS = 284;
    const struct {
        const char* name;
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
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        TeamLineup kept = lineup_template();
        kept.slots[0].player = 7;
        EXPECT_FALSE(read_formation(bytes, &kept)) << c.name;
        EXPECT_EQ(kept.slots[0].player, 7) << c.name;
        EXPECT_STREQ(kept.name, "Default Formation") << c.name;
    }
    // The bench and reserves' unused words are not checked.
    TeamLineup loaded;
    EXPECT_TRUE(read_formation(good, &loaded));
    TeamLineup missing;
    EXPECT_EQ(load_formation_file("/nonexistent/none.frm", &missing), 0);
}

} // namespace
