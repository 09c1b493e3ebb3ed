/*
 * Tests the language table, from the loading of its file to the look-up of strings by id. The file
 * starts with 16-bit offsets, low byte first and counted from the start of the file, and the
 * zero-terminated strings follow, so the first offset also gives the length of the offset table.
 * Most tests write a small file into a temporary install directory, load it and compare strings;
 * the last reads the generated one. Look-ups that cannot be answered must give an empty string,
 * while a file that cannot be loaded is fatal.
 */
#include "base/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetgen/text.h"
#include "base/data_set.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/fonts.h"
#include "host/paths.h"
#include "support/support.h"

using namespace orb::base;

namespace {

class Language : public testing::Test {
protected:
    void SetUp() override {
        reset_language_state();
        host::set_install_dir(install.path());
        // Counted after the reset, as the baseline for finding leaks: TearDown frees the table and
        // expects the same number again.
        blocks = orb::base::tracked_block_count();
    }
    void TearDown() override {
        free_language_table();
        reset_language_state();
        host::reset_paths();
        EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    }

    void write_language_file(const std::vector<uint8_t>& bytes) {
        install.write("front_en/lang/english.dat", std::string(bytes.begin(), bytes.end()));
    }

    orbtest::TempDir install;
    uint32_t blocks = 0;
};

} // namespace

TEST_F(Language, StringsComeFromTheLoadedTable) {
    write_language_file(encode_language_file({"Harbour", "", "Exit Match?"}));
    load_language_file();
    set_language(0);
    // The whole file is held in one tracked block, and strings are pointers into it, so they do
    // not outlive the table.
    EXPECT_EQ(orb::base::tracked_block_count(), blocks + 1);
    // String 0 starts right after the three offsets.
    EXPECT_EQ(get_language_string(0), reinterpret_cast<const char*>(language_state.tables[0]) + 6);
    EXPECT_STREQ(get_language_string(0), "Harbour");
    EXPECT_STREQ(get_language_string(1), "");
    EXPECT_STREQ(get_language_string(2), "Exit Match?");
    // Only the low 16 bits of the id count.
    EXPECT_STREQ(get_language_string(0x10002), "Exit Match?");
    EXPECT_STREQ(get_language_string(3), "");
    EXPECT_STREQ(get_language_string(0xFFFF), "");

    // Loading again replaces the table without keeping the old block.
    write_language_file(encode_language_file({"Saltmarsh"}));
    load_language_file();
    EXPECT_EQ(orb::base::tracked_block_count(), blocks + 1);
    EXPECT_STREQ(get_language_string(0), "Saltmarsh");
    EXPECT_STREQ(get_language_string(2), "");

    // An empty slot has no strings; a slot out of range changes nothing.
    set_language(1);
    EXPECT_STREQ(get_language_string(0), "");
    // LANGUAGE_SLOTS is one past the last slot; both bad values leave slot 1 active.
    set_language(LANGUAGE_SLOTS);
    set_language(-1);
    EXPECT_EQ(language_state.active, 1);
    set_language(0);
    free_language_table();
    EXPECT_STREQ(get_language_string(0), "");
}

TEST_F(Language, ACodeInTheFilesLastByteIsWalkedInsideTheBlock) {
    // String 0 is a font code whose id byte is the only zero of the file; the walk goes on to the pen
    // code in the last byte, its two operands and the end after them, all in the zeros after the file.
    const std::vector<uint8_t> file = {2, 0, 1, 0, 3};
    write_language_file(file);
    const size_t before = orb::base::tracked_total_size();
    load_language_file();
    // Five bytes of file and three zeros make a block of eight.
    ASSERT_EQ(orb::base::tracked_total_size() - before, file.size() + 3);
    const char* text = get_language_string(0);
    ASSERT_EQ(text, reinterpret_cast<const char*>(language_state.tables[0]) + 2);
    // From offset 2 the walk takes the font code and its id (1, 0), then the pen code and two
    // operands (3, 0, 0): five bytes. The end is byte 7, the last of the block.
    EXPECT_EQ(orb::gfx2d::text_length(text), 5u);
    for (size_t i = file.size(); i < file.size() + 3; ++i)
        EXPECT_EQ(language_state.tables[0][i], 0) << i;
}

TEST_F(Language, BrokenTablesGiveEmptyStrings) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t id;
    };
    // In each case the entry or its string does not fit in the file. An offset of 0x20 promises 16
    // entries, for instance, but the file has 4 bytes and entry 5 would start at byte 10. The
    // string "bc" is refused although zeros follow the file in memory: the terminator must be in
    // the file itself.
    const std::vector<Case> cases = {
        {"offset beyond the file", {4, 0, 0x40, 0, 'a', 0}, 1},
        {"offset at the end of the file", {4, 0, 6, 0, 'a', 0}, 1},
        {"no terminator", {4, 0, 6, 0, 'a', 0, 'b', 'c'}, 1},
        {"table longer than the file", {0x20, 0, 'a', 0}, 5},
        {"half an offset", {0x10, 0, 4}, 1},
        {"one byte", {2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_language_file(c.file);
        load_language_file();
        EXPECT_STREQ(get_language_string(c.id), "");
    }
}

TEST_F(Language, AStringEndingInACodeIsWalkedWithinTheLoadedBlock) {
    // The last string ends with a pen code whose operands would lie past the file.
    write_language_file({4, 0, 6, 0, 'a', 0, 'b', 2, 0});
    load_language_file();
    for (const uint32_t id : {0u, 1u})
        EXPECT_GE(orb::gfx2d::get_string_width(get_language_string(id)), 0);
    // The string starts at byte 6: 'b', the code 2, its operand 0 from the file and a second from
    // the padding make 4, and the end is at byte 10 of 12.
    EXPECT_EQ(orb::gfx2d::text_length(get_language_string(1)), 4u);
}

TEST_F(Language, AMissingOrEmptyFileIsFatal) {
    // Nothing has been written yet, so the temporary directory has no language file.
    EXPECT_THROW(load_language_file(), orb::base::FatalError);
    write_language_file({});
    EXPECT_THROW(load_language_file(), orb::base::FatalError);
}

TEST_F(Language, TheGeneratedFileHoldsEveryWordOfTheDataSet) {
    // Leaves the temporary directory for the built program's own data; TearDown resets the paths.
    host::set_install_dir(orbtest::bin_dir());
    load_language_file();
    const std::vector<std::string> words = assetgen::language_strings();
    // Ids start at 0, so there is one more string than the last id.
    ASSERT_EQ(words.size(), orb::data_set::LAST_STRING_ID + 1u);
    for (uint32_t id = 0; id < words.size(); ++id)
        EXPECT_EQ(get_language_string(id), words[id]) << "id " << id;
    for (const orb::data_set::Club& club : orb::data_set::clubs) {
        // A club's name_id counts within two separate ranges, one for the plain name and one for
        // the nickname with "The " before it.
        EXPECT_STREQ(get_language_string(orb::data_set::TEAM_NAME_FIRST + club.name_id), club.name);
        EXPECT_EQ(get_language_string(orb::data_set::TEAM_TOSS_NAME_FIRST + club.name_id),
                  std::string("The ") + club.nickname);
    }
    EXPECT_STREQ(get_language_string(orb::data_set::WORD_BLANK), " ");
    EXPECT_STREQ(get_language_string(orb::data_set::WORD_ON), "On");
    EXPECT_STREQ(get_language_string(orb::data_set::LAST_STRING_ID + 1), "");
}
