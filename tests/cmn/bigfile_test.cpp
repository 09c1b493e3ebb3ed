/*
 * Looks up entries in small archives that write_viv builds in memory, in both the short and the
 * long header form. The fixture's abort filter stores each report and cancels it, so a failing
 * library call comes back with its failure value and the test can check both the value and the
 * text. The tests go from well-formed archives, through names and indexes that do not exist, to
 * archives whose header fields or sizes contradict the block they sit in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetgen/viv_writer.h"
#include "cmn/abort.h"
#include "cmn/bigfile.h"

namespace {

using namespace orb::cmn;

std::vector<std::string> reports;
int32_t capture(const char* text) {
    reports.emplace_back(text);
    // Returning 0 cancels the report, so the library call carries on and returns to the test.
    return 0;
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

class BigFiles : public testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        abortfilter = capture;
    }
    void TearDown() override { resetabort(); }
    // The position here is the entry's index. The data sizes are 11, 5 and 0 bytes, which the
    // offset checks depend on.
    const std::vector<assetgen::VivEntry> entries = {
        {"intro.mad", bytes_of("movie bytes")}, {"Front\\Menu.shp", bytes_of("shape")}, {"empty", {}}};
};

TEST_F(BigFiles, BothFormsFindEntriesByNameInAnyCaseAndByIndex) {
    for (bool long_form : {false, true}) {
        const std::vector<uint8_t> archive = assetgen::write_viv(entries, long_form);
        const uint8_t* base = archive.data();
        EXPECT_EQ(typeofbigfile(base, archive.size()), long_form ? 2 : 1);
        EXPECT_EQ(bigentrycount(base, archive.size()), 3u);
        uint32_t offset = 0, size = 0;
        // With a name given, the index argument 0 does not decide: entry 1 is found. The result is
        // the name as the archive spells it, not as the caller does.
        const char* name = findbigentry(base, archive.size(), "FRONT\\menu.SHP", 0, &offset, &size);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "Front\\Menu.shp");
        EXPECT_EQ(std::string(base + offset, base + offset + size), "shape");
        EXPECT_EQ(locatebig(base, archive.size(), "INTRO.MAD"),
                  base + bigentryoffset(base, archive.size(), "intro.mad"));
        EXPECT_EQ(bigentryaddress(base, archive.size(), 1), base + offset);
        EXPECT_EQ(bigentryaddress(base, archive.size(), 3), nullptr); // index = count
        // Room for five characters and the NUL, so "Front\Menu.shp" is cut to "Front".
        char buffer[6];
        EXPECT_STREQ(bigentryname(base, archive.size(), 1, buffer, sizeof buffer), "Front"); // cut to fit
        EXPECT_EQ(bigentryname(base, archive.size(), 3, buffer, sizeof buffer), nullptr);
        // A failed lookup also empties the buffer, so the earlier "Front" does not linger.
        EXPECT_STREQ(buffer, "");
        // A header block alone still names its entries and gives their offsets.
        const size_t header = bigfileheadersize(base, archive.size());
        // "empty" starts right after the five bytes of "shape". Only the directory is needed to
        // know that, so the header's size is enough here.
        EXPECT_EQ(bigentryoffset(base, header, "empty"), offset + 5);
        // An address is given only when the entry's data lies inside the block, and the header
        // block holds none of it.
        EXPECT_EQ(locatebig(base, header, "intro.mad"), nullptr);
    }
    // The out-of-range index and the header-only lookup above fail silently; these functions leave
    // reporting to others.
    EXPECT_TRUE(reports.empty());
}

TEST_F(BigFiles, MissesAreReported) {
    const std::vector<uint8_t> archive = assetgen::write_viv(entries, false);
    // The slots start non-null, so the null found in slot 1 shows that a missing name overwrites
    // its slot.
    const uint8_t* slots[3] = {reinterpret_cast<const uint8_t*>(1), reinterpret_cast<const uint8_t*>(1),
                               reinterpret_cast<const uint8_t*>(1)};
    // One miss does not end the list: "intro.mad" is still found, and the result is the address of
    // that last name.
    EXPECT_EQ(locatebigs(archive.data(), archive.size(), "empty,missing,intro.mad", slots), slots[2]);
    EXPECT_NE(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(reports, std::vector<std::string>{"locatebigs - FILE NOT FOUND 'missing'\n"});
    reports.clear();
    // Without a name the index is looked up and the report quotes it as #7; with a name, the
    // report quotes the name.
    EXPECT_EQ(locatebigentry(archive.data(), archive.size(), nullptr, 7, nullptr, nullptr), nullptr);
    EXPECT_EQ(locatebigentry(archive.data(), archive.size(), "gone", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(reports, (std::vector<std::string>{"locatebigentry: ENTRY #7 NOT FOUND\n",
                                                 "locatebigentry: ENTRY \"gone\" NOT FOUND\n"}));
    reports.clear();
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(typeofbigfile(junk, sizeof junk), 0);
    EXPECT_EQ(typeofbigfile(nullptr, 0), 0);
    EXPECT_EQ(reports, (std::vector<std::string>{"typeofbigfile - FILE IS NOT A BIG FILE\n",
                                                 "typeofbigfile - NO BIG FILE SET (NULL POINTER)\n"}));
}

TEST_F(BigFiles, LyingDirectoriesAreMissesNeverReadsPastTheBlock) {
    // A short header whose length field is 0: the walk starts past its end.
    std::vector<uint8_t> archive = assetgen::write_viv(entries, false);
    std::vector<uint8_t> empty = archive;
    empty[2] = empty[3] = 0;
    EXPECT_EQ(findbigentry(empty.data(), empty.size(), "intro.mad", 0, nullptr, nullptr), nullptr);

    // Each block is copied to exactly its size, so ASan sees any read past it.
    auto exact = [](const std::vector<uint8_t>& from, size_t size) {
        return std::vector<uint8_t>(from.begin(), from.begin() + static_cast<long>(size));
    };
    // A header length past the block, and a name cut before its NUL.
    std::vector<uint8_t> lying = archive;
    lying[2] = 0x7F;
    // Six header bytes, six for the first entry's offset and size, then "intr", so neither the
    // length field nor a NUL stops the walk in time.
    const std::vector<uint8_t> cut = exact(lying, 6 + 6 + 4);
    EXPECT_EQ(findbigentry(cut.data(), cut.size(), "intro.mad", 0, nullptr, nullptr), nullptr);
    // Reaching index 1 means stepping over the first name, which has no end inside the block.
    EXPECT_EQ(findbigentry(cut.data(), cut.size(), nullptr, 1, nullptr, nullptr), nullptr);
    // An entry whose data passes the end of the archive.
    std::vector<uint8_t> beyond = archive;
    // The size follows the six header bytes and the three-byte offset. It grows from 11 to at
    // least 255, while the entries hold only 16 bytes of data together.
    beyond[6 + 3 + 2] = 0xFF; // intro.mad's size
    EXPECT_EQ(locatebig(beyond.data(), beyond.size(), "intro.mad"), nullptr);
    // The damaged entry does not hide later ones, and an entry of zero length still has an
    // address.
    EXPECT_NE(locatebig(beyond.data(), beyond.size(), "empty"), nullptr);
    // The long form with a directory length beyond the block.
    std::vector<uint8_t> long_archive = assetgen::write_viv(entries, true);
    long_archive[12] = 0x7F;
    // Here the header takes 16 bytes and the first entry's offset and size 8, which leaves three
    // bytes of its name.
    const std::vector<uint8_t> long_cut = exact(long_archive, 16 + 8 + 3);
    EXPECT_EQ(findbigentry(long_cut.data(), long_cut.size(), nullptr, 0, nullptr, nullptr), nullptr);
}

} // namespace
