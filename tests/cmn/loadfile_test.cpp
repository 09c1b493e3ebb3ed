/*
 * Exercises whole-file loading and saving against a real temporary directory, judged by return
 * values, block contents and captured reports. The fixture makes that directory the install dir
 * and brings up the memory pool before the file system, because a loaded file comes back as a pool
 * block; teardown drops the pool after the file system. Reports go through the abort filter into
 * one shared list, emptied for each test and between groups of checks. Blocks handed out by a load
 * belong to the test, which purges them itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "assetgen/viv_writer.h"
#include "cmn/abort.h"
#include "cmn/bigfile.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/loadfile.h"
#include "cmn/mem.h"
#include "host/paths.h"
#include "support/support.h"
#include "win/nfile.h"
#include "win/threads.h"

namespace {

using namespace orb::cmn;

std::vector<std::string> reports;
// Returning 0 lets the reporting call carry on and hand back its failure value, which the tests
// then check.
int32_t capture(const char* text) {
    reports.emplace_back(text);
    return 0;
}

std::atomic<int> blocks_moved{0};
void count_block(int32_t) {
    ++blocks_moved;
}

// The trailer is 12 bytes: the mark CRCF, four filler bytes, then the CRC with its low byte first.
// For 0x1234 the last four bytes are 34 12 00 00.
std::string with_trailer(const std::string& data, uint32_t crc) {
    std::string out = data + "CRCF" + std::string(4, 'x');
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(crc >> (8 * i)));
    return out;
}

class WholeFiles : public testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        abortfilter = capture;
        host::set_install_dir(dir.path());
        orb::win::registermainthread();
        initmem();
        FILE_init(16, 0, 32);
        installloadfilehook();
    }
    void TearDown() override {
        setbigfile(nullptr);
        FILE_shutdown();
        setpostloadhook(nullptr);
        freemempool();
        clearlibexit();
        host::reset_paths();
        resetabort();
    }
    // The length comes from the block's own size, so text without a terminating zero is compared
    // in full. The block must not be null.
    std::string block_text(const void* block) {
        return std::string(static_cast<const char*>(block), static_cast<size_t>(memblocksize(block)));
    }
    orbtest::TempDir dir;
};

TEST_F(WholeFiles, CrcTrailers) {
    const std::string data = "some file contents";
    dir.write("good.bin", with_trailer(data, memcrc(data.data(), data.size())));
    dir.write("bad.bin", with_trailer(data, 0x1234));
    dir.write("plain.bin", data);
    dir.write("empty.bin", "");
    // 0xFBEA is the memcrc of zero bytes, so this trailer matches and the load gives an empty
    // block, not a failure.
    dir.write("trailer.bin", with_trailer("", 0xFBEA));

    void* good = loadfileadr("good.bin", 0);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(block_text(good), data); // 12 bytes shorter
    void* plain = loadfileadr("plain.bin", 0);
    EXPECT_EQ(block_text(plain), data);
    void* empty = loadfileadr("empty.bin", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(memblocksize(empty), 0);
    void* trailer = loadfileadr("trailer.bin", 0);
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(memblocksize(trailer), 0);
    EXPECT_TRUE(reports.empty());

    const int32_t free_before = largestfreemem();
    EXPECT_EQ(loadfileadr("bad.bin", 0), nullptr);
    EXPECT_EQ(largestfreemem(), free_before); // the refused block was freed
    ASSERT_EQ(reports.size(), 1u);
    // The reported filelen counts the trailer, 18 + 12 = 30, while the calculated CRC covers just
    // the 18 data bytes.
    EXPECT_EQ(
        reports[0], "loadfile - CRC FOR FILE 'bad.bin' DOES NOT MATCH CALCULATION.\nfilelen 30, crcfile "
                    "1234,crccalc " +
                        [&] {
                            char text[16];
                            std::snprintf(text, sizeof text, "%x", memcrc(data.data(), data.size()));
                            return std::string(text);
                        }() +
                        "\n");
    reports.clear();
    EXPECT_EQ(loadfileadr("missing.bin", 0), nullptr);
    EXPECT_EQ(loadfileadrquiet("missing.bin", 0), nullptr);
    // Two failed loads leave one report, as the quiet variant returns null without one.
    EXPECT_EQ(reports, std::vector<std::string>{"loadfileadr - unable to open file missing.bin\n"});
    for (void* block : {good, plain, empty, trailer})
        purgememadr(block);
}

TEST_F(WholeFiles, SavesSizesAndLoadsAtAnAddress) {
    std::string data(20000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    ASSERT_EQ(savefileadr("saved.bin", data.data(), static_cast<uint32_t>(data.size())), 1);
    EXPECT_EQ(orbtest::read_file(dir.path() + "/saved.bin"), data);
    EXPECT_EQ(filesize("saved.bin"), data.size());
    // loadfileatadr is given no length, so the buffer must already have room for the whole file.
    std::string back(data.size(), '\0');
    EXPECT_EQ(loadfileatadr("saved.bin", back.data()), back.data());
    EXPECT_EQ(back, data);
    // Saving again replaces the file.
    ASSERT_EQ(savefileadr("saved.bin", "short", 5), 1);
    EXPECT_EQ(orbtest::read_file(dir.path() + "/saved.bin"), "short");

    // A blocking read in 8,192-byte pieces stops at the end of the file.
    ASSERT_EQ(savefileadr("saved.bin", data.data(), static_cast<uint32_t>(data.size())), 1);
    int32_t file = 0;
    ASSERT_EQ(FILE_openwait("saved.bin", FILEOPEN_READONLY, 100, &file), 1);
    std::string piece(30000, '\0');
    // Each piece is one platform read of at most a 16,384-byte block: three for 19,900 bytes, where one
    // whole transfer would take two.
    blocks_moved = 0;
    orb::win::setfileblockhook(count_block);
    // The read starts at offset 100 and asks for 30,000 bytes, but 19,900 remain. The pieces are
    // 8,192 + 8,192 + 3,516, and the short third one ends the read.
    EXPECT_EQ(FILE_readwait(file, 100, piece.data(), 30000, 100), data.size() - 100);
    orb::win::setfileblockhook(nullptr);
    EXPECT_EQ(blocks_moved.load(), 3);
    EXPECT_EQ(piece.substr(0, data.size() - 100), data.substr(100));
    EXPECT_EQ(FILE_closewait(file, 100), 1);
    EXPECT_EQ(filesizequiet("missing.bin"), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(WholeFiles, ScatterLoads) {
    dir.write("a.bin", "first");
    dir.write("c.bin", "third");
    const char* names[] = {"a.bin", "missing.bin", "c.bin"};
    void* blocks[3] = {};
    EXPECT_EQ(scatterloadfileadr(0, names, blocks, 0), 0);
    // The result is 0 here just as for the empty list, so it does not tell that a file failed. The
    // names after the missing one are still loaded, and a caller has to test each slot for null.
    EXPECT_EQ(scatterloadfileadr(3, names, blocks, 0), 0);
    EXPECT_EQ(block_text(blocks[0]), "first");
    EXPECT_EQ(blocks[1], nullptr);
    EXPECT_EQ(block_text(blocks[2]), "third");
    EXPECT_EQ(reports, std::vector<std::string>{"scatterloadfileadr - unable to load file missing.bin\n"});
    purgememadr(blocks[0]);
    purgememadr(blocks[2]);
}

TEST_F(WholeFiles, BigFileHeadersAndTheCurrentBigFile) {
    std::vector<assetgen::VivEntry> entries;
    // 300 entries make the directory longer than BIG_HEADER_READ, so loadbigfileheader needs a
    // second read; the assertion on length below guards that condition.
    for (int i = 0; i < 300; ++i)
        entries.push_back({"entry number " + std::to_string(i) + ".dat", {static_cast<uint8_t>(i)}});
    const std::vector<uint8_t> archive = assetgen::write_viv(entries, true);
    dir.write("pack.viv", std::string(archive.begin(), archive.end()));
    const uint32_t length = bigfileheadersize(archive.data(), archive.size());
    ASSERT_GT(length, BIG_HEADER_READ);

    void* header = loadbigfileheader("pack.viv", 0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(memblocksize(header)), length);
    EXPECT_EQ(std::memcmp(header, archive.data(), length), 0);
    // The lookup ignores case, and the header alone must give the same offset as the whole
    // archive.
    EXPECT_EQ(bigentryoffset(header, length, "ENTRY NUMBER 299.DAT"),
              bigentryoffset(archive.data(), archive.size(), "entry number 299.dat"));
    purgememadr(header);
    dir.write("text.txt", "not a big file at all");
    EXPECT_EQ(loadbigfileheader("text.txt", 0), nullptr);
    EXPECT_EQ(reports.back(), "loadbigfileheader - invalid big file header in file text.txt\n");
    reports.clear();

    // A file that ends inside its directory, in the first read or the second, is no big file.
    const std::vector<uint8_t> small = assetgen::write_viv({{"one.dat", {1}}, {"two.dat", {2}}}, true);
    const size_t small_length = bigfileheadersize(small.data(), small.size());
    // Taken with no header held, so the comparison after the loop shows that both refused loads
    // gave back what they had reserved.
    const int32_t free_before = largestfreemem();
    for (const std::string& cut : {std::string(small.begin(), small.begin() + small_length - 3),
                                   std::string(archive.begin(), archive.begin() + length - 3)}) {
        dir.write("cut.viv", cut);
        EXPECT_EQ(loadbigfileheader("cut.viv", 0), nullptr) << cut.size();
        EXPECT_EQ(reports,
                  std::vector<std::string>{"loadbigfileheader - invalid big file header in file cut.viv\n"});
        reports.clear();
    }
    EXPECT_EQ(largestfreemem(), free_before);

    // A name without an extension gets .viv, while other.big below keeps its own.
    EXPECT_STREQ(setbigfile("pack"), "pack.viv");
    // The entry exists only inside the archive, so it is found through the current big file and is
    // gone once null clears that.
    EXPECT_EQ(fileexists("entry number 7.dat"), 1);
    dir.write("other.big", std::string(archive.begin(), archive.end()));
    EXPECT_STREQ(setbigfile("other.big"), "other.big");
    EXPECT_EQ(setbigfile(nullptr), nullptr);
    EXPECT_EQ(getbigfile(), nullptr);
    EXPECT_EQ(fileexists("entry number 7.dat"), 0);
    EXPECT_TRUE(reports.empty());
}

} // namespace
