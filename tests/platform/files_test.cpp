/*
 * Checks the file layer against a temporary install directory: finding names, loading, replacing
 * files, reading CD sectors and rounding sizes to clusters. A name that is not found locally
 * resolves to a path on the CD drive, built in a shared buffer from a shared drive letter, so the
 * fixture resets this state around each test. Loading, length, sector and drive calls report
 * failure by throwing a FatalError, which fatal_of() catches, while write_file() returns 0 and
 * open_cd_file() returns NO_FILE.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "base/fatal.h"
#include "base/heap.h"
#include "host/paths.h"
#include "platform/files.h"
#include "support/support.h"

using namespace orb::platform;
using orb::base::FatalError;

namespace {

class Files : public testing::Test {
protected:
    void SetUp() override {
        host::set_install_dir(install.path());
        reset_file_state();
    }
    void TearDown() override {
        host::reset_paths();
        reset_file_state();
    }
    // The code and tag of the fatal error `action` raises.
    template <typename Action> std::pair<int, std::string> fatal_of(Action action) {
        try {
            action();
        } catch (const FatalError& error) {
            return {error.code, error.tag};
        }
        // The code -1 is also raised by a real error, as the cluster size test shows, so the tag
        // is what tells the two apart.
        return {-1, "no fatal error"};
    }
    orbtest::TempDir install;
};

TEST_F(Files, LocalNamesResolveToThemselvesInAnyCase) {
    install.write("Front_En/Lang/English.dat", "hello");
    const char* name = "FRONT_EN\\lang\\english.DAT";
    // This compares pointers, not text: a name found locally comes back as the caller's own
    // string, uncopied.
    EXPECT_EQ(resolve_data_path(name), name);
    EXPECT_EQ(file_exists("front_en/LANG/english.dat"), 1);
    EXPECT_EQ(get_filelength(name), 5u);
    uint32_t size = 0;
    auto* block = static_cast<char*>(load_file(name, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(block, "hello"); // a zero byte follows the data
    orb::base::free_memory(block);
    // A directory is no file.
    EXPECT_EQ(file_exists("front_en"), 0);
}

TEST_F(Files, MissingFileFallsBackToTheCdAndFailsWithoutOne) {
    const char* name = "front_en\\lang\\english.dat";
    const char* resolved = resolve_data_path(name);
    // After a reset the drive letter is '?', so the fallback path starts with it until another
    // letter is set.
    EXPECT_STREQ(resolved, "?:\\ORB99\\front_en\\lang\\english.dat");
    const auto [code, tag] = fatal_of([&] { load_file(resolved); });
    EXPECT_EQ(code, 196);
    EXPECT_EQ(tag, "load_file: ?:\\ORB99\\front_en\\lang\\english.dat");
    EXPECT_EQ(fatal_of([&] { get_filelength(resolved); }).second,
              "get_filelength: ?:\\ORB99\\front_en\\lang\\english.dat");
    char buffer[8];
    // This loader puts the bare name in the tag, while the two calls above put their own name in
    // front of it.
    EXPECT_EQ(fatal_of([&] { load_file_to_buffer(name, buffer, sizeof buffer); }),
              std::make_pair(196, std::string(name)));

    orbtest::TempDir cd;
    cd.write("ORB99/FRONT_EN/LANG/ENGLISH.DAT", "from cd");
    // Giving '?' a directory makes the same fallback path lead to a real file, which is found
    // although its case differs.
    host::set_drive_root('?', cd.path());
    uint32_t size = 0;
    auto* block = static_cast<char*>(load_file(resolve_data_path(name), &size));
    EXPECT_STREQ(block, "from cd");
    orb::base::free_memory(block);
    EXPECT_STREQ(cd_path("typical_install.caz"), "?:\\ORB99\\typical_install.caz");
}

TEST_F(Files, CdFallbackIsBoundedToItsBuffer) {
    const std::string long_name(400, 'x');
    const char* resolved = resolve_data_path(long_name.c_str());
    // A long name is cut, not refused. The root takes 9 characters, the name at most CD_NAME_MAX,
    // and the last byte is for the closing zero.
    EXPECT_EQ(std::strlen(resolved), CD_ROOT_SIZE - 1);
    EXPECT_EQ(std::string(resolved), "?:\\ORB99\\" + std::string(CD_NAME_MAX, 'x'));
    // The buffer is shared: the next fallback replaces it.
    EXPECT_STREQ(cd_path("a.dat"), "?:\\ORB99\\a.dat");
    set_cd_drive_letter('E');
    EXPECT_STREQ(cd_path("b.dat"), "E:\\ORB99\\b.dat");
}

TEST_F(Files, EmptyFileIsAZeroByteAllocation) {
    install.write("empty.dat", "");
    // An existing but empty file gives 201, unlike the 196 of a missing one.
    EXPECT_EQ(fatal_of([] { load_file("empty.dat"); }).first, 201);
}

TEST_F(Files, LoadIntoABufferChecksItsCapacity) {
    install.write("six.dat", "abcdef");
    char buffer[8] = {};
    // A capacity equal to the file size is enough, since no closing zero is added here; the string
    // ends because the buffer was zeroed.
    EXPECT_EQ(load_file_to_buffer("six.dat", buffer, 6), 6u);
    EXPECT_STREQ(buffer, "abcdef");
    char small[5] = {'-', '-', '-', '-', '-'};
    EXPECT_EQ(fatal_of([&] { load_file_to_buffer("six.dat", small, sizeof small); }),
              std::make_pair(202, std::string("six.dat")));
    EXPECT_EQ(small[0], '-'); // nothing was read into it
}

TEST_F(Files, WriteReplacesAndReportsFailure) {
    install.write("save.dat", "old and longer");
    // The name matches save.dat in another case, and the new content is shorter, so any rest of
    // the old text would show.
    EXPECT_EQ(write_file("SAVE.DAT", "new", 3), 1);
    EXPECT_EQ(orbtest::read_file(install.path() + "/save.dat"), "new");
    EXPECT_EQ(write_file("fresh.dat", "", 0), 1);
    EXPECT_EQ(file_exists("fresh.dat"), 1);

    host::set_drive_root('R', "/proc"); // a read-only place even for the superuser
    EXPECT_EQ(write_file("R:\\orb99.sav", "x", 1), 0);
    EXPECT_EQ(write_file("Q:\\unmapped.sav", "x", 1), 0);
    EXPECT_EQ(write_file("/dev/full", "x", 1), 0); // the short write
    // Makes "dir" a directory with something in it, which a file cannot replace.
    install.write("dir/keep", "");
    EXPECT_EQ(write_file("dir", "x", 1), 0);
}

// A save cut short (the disk filled up) must leave the previous save as it was.
TEST_F(Files, ShortWriteKeepsTheOldFile) {
    install.write("save.dat", "the previous save");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that write_file() can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again. With 8 bytes allowed, the 64-byte
    // save is cut short.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string longer(64, 'n');
    const int result = write_file("SAVE.DAT", longer.data(), longer.size());
    // The limit holds for the whole process, so it is lifted before any check can fail and write
    // output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(orbtest::read_file(install.path() + "/save.dat"), "the previous save");
    EXPECT_EQ(file_exists("save.dat.new"), 0);
    EXPECT_EQ(write_file("save.dat", longer.data(), longer.size()), 1);
    EXPECT_EQ(orbtest::read_file(install.path() + "/save.dat"), longer);
}

TEST_F(Files, SectorReadsCountPartialSectorsWhole) {
    install.write("cd.img", std::string(2 * CD_SECTOR_SIZE + 1000, 'c'));
    const FileHandle handle = open_cd_file("CD.IMG");
    ASSERT_NE(handle, NO_FILE);
    std::string buffer(3 * CD_SECTOR_SIZE, '\0');
    EXPECT_EQ(cd_load(handle, buffer.data(), 2), 2);
    // The handle keeps its position: after two whole sectors only 1000 bytes are left, and they
    // count as one sector. The next read is at the end and gives 0.
    EXPECT_EQ(cd_load(handle, buffer.data(), 3), 1);
    EXPECT_EQ(cd_load(handle, buffer.data(), 3), 0);
    EXPECT_EQ(cd_load(handle, buffer.data(), -1), 0);
    close_file(handle);
    EXPECT_EQ(open_cd_file("missing.img"), NO_FILE);
    EXPECT_EQ(fatal_of([&] { cd_load(NO_FILE, buffer.data(), 1); }),
              std::make_pair(198, std::string("cd_load")));
}

TEST_F(Files, CdDriveAndClusterSizes) {
    EXPECT_EQ(fatal_of([] { find_cd_drive(); }).first, 194);
    host::set_drive_root('?', install.path());
    EXPECT_EQ(find_cd_drive(), '?');

    // Rounding up a single byte gives the cluster size itself, so the test does not depend on the
    // file system it runs on.
    const uint64_t cluster = cluster_rounded_size(1, 0);
    ASSERT_GT(cluster, 0u);
    EXPECT_EQ(cluster_rounded_size(0, 0), 0u);
    EXPECT_EQ(cluster_rounded_size(cluster, 0), cluster);
    EXPECT_EQ(cluster_rounded_size(cluster + 1, 0), 2 * cluster);
    // 5 << 32 is 20 GiB, which would be lost in 32-bit arithmetic.
    EXPECT_EQ(cluster_rounded_size(uint64_t{5} << 32, 0) % cluster, 0u);
    EXPECT_EQ(fatal_of([] { cluster_rounded_size(1, 'Q'); }),
              std::make_pair(-1, std::string("Sector Filesize")));
}

} // namespace
