/*
 * Runs the file helpers against a scratch directory that the host layer presents as drive C:, so
 * paths written with backslashes reach real files, which are then checked through std::filesystem.
 * The fixture sets up that mapping before a test body runs and clears it afterwards; tests add
 * further drives or files as they need. The name-forming test touches no disk and does without the
 * fixture. Where a helper allocates memory or opens a search, several tests compare the block
 * count or open search count, so that a leak on a failing path shows as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "base/fatal.h"
#include "base/heap.h"
#include "host/drives.h"
#include "host/paths.h"
#include "platform/fileutils.h"
#include "support/support.h"

using namespace orb::platform;
namespace fs = std::filesystem;

namespace {

class FileUtils : public testing::Test {
protected:
    void SetUp() override {
        host::reset_paths();
        host::reset_drive_types();
        // The drive map is host-wide state, so the resets have to come first: the drive counts
        // below expect C to be the one drive present at the start of a test.
        host::set_drive_root('C', disk.path());
        host::set_install_dir(disk.path());
    }
    void TearDown() override {
        host::reset_paths();
        host::reset_drive_types();
    }
    std::string at(const std::string& relative) const { return disk.path() + "/" + relative; }

    orbtest::TempDir disk;
};

TEST(FileNames, FormingNames) {
    const struct {
        const char* name;
        const char* extension;
        const char* expected;
    } names[] = {
        {"my.old.save", "game", "my old.game"},
        {"plain", "replay", "plain.replay"},
        {"a.b.c.d", "frm", "a b c.frm"},
        {"", "game", ".game"},
    };
    // The part after the last dot is dropped and the earlier dots become spaces: my.old.save turns
    // into my old, then gains .game. The result is the length of the new name, 11 in that case.
    for (const auto& c : names) {
        std::string out;
        EXPECT_EQ(make_file_name(c.name, c.extension, out), static_cast<int>(std::strlen(c.expected)));
        EXPECT_EQ(out, c.expected) << c.name;
    }

    std::string out;
    // The name is cut at its first dot, unlike above, so a.b.c leaves a. The number is padded to
    // three digits but not cut to three, as 1234 shows.
    make_numbered_file_name(out, "shot.bmp", 7);
    EXPECT_EQ(out, "shot.007");
    make_numbered_file_name(out, "a.b.c", 1234);
    EXPECT_EQ(out, "a.1234");

    join_path(out, "", "SLIDEDB.DAT");
    EXPECT_EQ(out, "SLIDEDB.DAT");
    join_path(out, "C:\\data\\", "SLIDEDB.DAT");
    EXPECT_EQ(out, "C:\\data\\SLIDEDB.DAT");
    join_path(out, "C:\\data", "SLIDEDB.DAT");
    EXPECT_EQ(out, "C:\\data\\SLIDEDB.DAT");

    char path[12] = "dir";
    // The result counts the characters without the ending: 3 + 1 + 4 = 8. The text ends in two
    // zeros, so this call needs 10 of the 12 bytes.
    EXPECT_EQ(append_path(path, sizeof path, "name"), 8);
    EXPECT_EQ(std::memcmp(path, "dir\\name\0\0", 10), 0);
    std::strcpy(path, "dir/");
    // A forward slash counts as a separator too, so none is added and the length is 4 + 1 = 5.
    EXPECT_EQ(append_path(path, sizeof path, "x"), 5);
    EXPECT_STREQ(path, "dir/x");
    EXPECT_EQ(append_path(path, sizeof path, "toolong"), -1); // 5 + 1 + 7 + two zeros > 12
    EXPECT_STREQ(path, "dir/x");
    path[0] = '\0';
    EXPECT_EQ(append_path(path, sizeof path, "x"), 1);
    EXPECT_STREQ(path, "x");

    double_character(out, "100% of 50%", '%');
    EXPECT_EQ(out, "100%% of 50%%");
    double_character(out, "", '%');
    EXPECT_EQ(out, "");

    EXPECT_EQ(is_network_path("\\\\server\\share"), 1);
    EXPECT_EQ(is_network_path("\\single"), 0);
    EXPECT_EQ(is_network_path(nullptr), 0);
}

TEST_F(FileUtils, DrivesOfTheOneFileSystem) {
    EXPECT_EQ(get_drive_type('C'), host::DRIVE_FIXED);
    EXPECT_EQ(get_drive_type('D'), host::DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(find_drive_of_type(host::DRIVE_FIXED), 'C');
    // With no match the answer is C as well, so a caller that must be sure has to ask for that
    // drive's type.
    EXPECT_EQ(find_drive_of_type(host::DRIVE_CDROM), 'C'); // none has it
    EXPECT_EQ(count_drives(), 1);

    host::set_drive_root('A', disk.path());
    host::set_drive_type('A', host::DRIVE_REMOVABLE);
    host::set_drive_root('D', disk.path());
    host::set_drive_type('D', host::DRIVE_CDROM);
    host::set_drive_root('E', disk.path());
    // C, D and E count here and A does not; taking away the CD drive D gives the 2 below. E was
    // given no type and is treated as fixed.
    EXPECT_EQ(count_drives(), 3); // from C on
    EXPECT_EQ(count_non_cd_drives(), 2);
    EXPECT_EQ(is_cd_drive('D'), 1);
    EXPECT_EQ(is_cd_drive('E'), 0);
    EXPECT_EQ(find_drive_of_type(host::DRIVE_CDROM), 'D');

    DriveSlot slots[4] = {};
    // Unlike the counts, the list takes in A, and it leaves out the CD drive.
    ASSERT_EQ(list_drives(slots, 4), 3);
    EXPECT_STREQ(slots[0], "A:\\");
    EXPECT_STREQ(slots[1], "C:\\");
    EXPECT_STREQ(slots[2], "E:\\");
    DriveSlot few[2] = {};
    EXPECT_EQ(list_drives(few, 2), 2);
    EXPECT_STREQ(few[1], "C:\\");
    EXPECT_EQ(list_drives(nullptr, 0), 0);
    DriveSlot hard[4] = {};
    ASSERT_EQ(list_hard_drives(hard, 4), 2);
    EXPECT_STREQ(hard[0], "C:\\");
    EXPECT_STREQ(hard[1], "E:\\");
}

TEST_F(FileUtils, FreeSpaceIsCountedIn64Bits) {
    const auto space = host::disk_space(disk.path());
    ASSERT_TRUE(space.has_value());
    const int64_t free_bytes = get_free_disk_space("C:\\saves\\game.sav");
    EXPECT_GT(free_bytes, 0);
    if (space->free_bytes > 0x100000000ull) { // the product no longer fits 32 bits
        EXPECT_GT(free_bytes, int64_t{0xFFFFFFFF});
    }
    EXPECT_GT(get_free_disk_space("C:"), 0); // no backslash: the path itself
    EXPECT_EQ(get_free_disk_space("Q:\\x"), NO_DISK_INFORMATION);
    EXPECT_EQ(get_free_disk_space("missing"), NO_DISK_INFORMATION);
}

TEST_F(FileUtils, DirectoriesAlongAPath) {
    // With 1 the last part is taken as a file name and not created; with 0 it becomes a directory
    // like the rest.
    EXPECT_EQ(create_directory_path("C:\\a\\b\\c\\file.txt", 1), DIRECTORY_OK);
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_FALSE(fs::exists(at("a/b/c/file.txt")));
    EXPECT_EQ(create_directory_path("C:\\a\\b\\d", 0), DIRECTORY_OK);
    EXPECT_TRUE(fs::is_directory(at("a/b/d")));
    // Without a backslash there is no directory part, so nothing is made and the call still
    // succeeds.
    EXPECT_EQ(create_directory_path("C:justafile", 1), DIRECTORY_OK);
    EXPECT_FALSE(fs::exists(at("justafile")));

    EXPECT_EQ(create_directory("C:\\new"), 1);
    EXPECT_EQ(create_directory("C:\\new"), 0);
    EXPECT_EQ(remove_directory("C:\\a"), DIRECTORY_NOT_REMOVED);
    EXPECT_EQ(remove_directory("C:\\NEW"), DIRECTORY_OK);

    char current[4096];
    EXPECT_EQ(get_current_directory(current, sizeof current), 1);
    EXPECT_EQ(std::string(current), disk.path());
    EXPECT_EQ(get_current_directory(current, 2), 0);
}

TEST_F(FileUtils, SearchesTakeWildcardsWithoutCase) {
    disk.write("saves/One.SAV", "1");
    disk.write("saves/two.sav", "22");
    disk.write("saves/README", "r");
    fs::create_directory(at("saves/sub.sav"));

    FindRecord search;
    std::vector<std::string> names;
    // Zero means the record holds a match, so the body runs before the next step and an empty
    // search skips it. The directory sub.sav matches as well as the files.
    for (int end = find_first_file("C:\\SAVES\\*.sav", 0, &search); end == 0; end = find_next_file(&search))
        names.push_back(search.data.name);
    EXPECT_EQ(find_next_file(&search), 1);
    find_close(&search);
    EXPECT_EQ(names, (std::vector<std::string>{"One.SAV", "sub.sav", "two.sav"}));

    names.clear();
    // This pattern also matches names without a dot, README among them, and yields the two dot
    // entries, which a caller that descends or deletes must skip.
    for (int end = find_first_file("C:\\saves\\*.*", 0, &search); end == 0; end = find_next_file(&search)) {
        names.push_back(search.data.name);
        if (names.back() == "two.sav") {
            EXPECT_EQ(search.data.size, 2u);
            EXPECT_EQ(search.data.attributes, FILE_ATTRIBUTE_ARCHIVE);
        }
        if (names.back() == "sub.sav") {
            EXPECT_EQ(search.data.attributes, FILE_ATTRIBUTE_DIRECTORY);
        }
    }
    find_close(&search);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "One.SAV", "README", "sub.sav", "two.sav"}));

    EXPECT_EQ(find_first_file("C:\\saves\\*.game", 0, &search), 1);
    EXPECT_EQ(search.handle, INVALID_SEARCH_HANDLE);
    EXPECT_EQ(find_next_file(&search), 1);
    EXPECT_EQ(pattern_exists("C:\\saves\\readme"), 1);
    EXPECT_EQ(pattern_exists("C:\\saves\\t?o.*"), 1);
    EXPECT_EQ(pattern_exists("C:\\nothere\\*.*"), 0);
    EXPECT_EQ(open_search_count(), 0u);
}

TEST_F(FileUtils, DeletingMatchingFilesLeavesDirectoriesLinksAndReadOnlyFiles) {
    disk.write("d/a.txt", "a");
    disk.write("d/b.dat", "b");
    const std::string locked = disk.write("d/locked.txt", "l");
    chmod(locked.c_str(), 0444);
    disk.write("d/sub/inner.txt", "i");
    const std::string target = disk.write("elsewhere/keep.txt", "k");
    fs::create_symlink(target, at("d/link.txt"));

    // The 2 are a.txt and b.dat. The read-only file, the directory sub and the link match the
    // pattern too but are passed over and not counted.
    EXPECT_EQ(delete_files_matching("C:\\d\\*.*"), 2);
    EXPECT_FALSE(fs::exists(at("d/a.txt")));
    EXPECT_FALSE(fs::exists(at("d/b.dat")));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(at("d/sub/inner.txt")));
    EXPECT_TRUE(fs::is_symlink(at("d/link.txt")));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(FileUtils, DeletingATree) {
    const uint32_t blocks = orb::base::tracked_block_count();
    // More than 256 entries, the subdirectories among the first of them.
    for (int i = 0; i < 300; ++i)
        disk.write("tree/f" + std::to_string(1000 + i), "x");
    disk.write("tree/a1/deep/er/file.txt", "x");
    disk.write("tree/a2/file.txt", "x");
    // The names a1 to a3 sort before f1000, which puts the three subdirectories within the first
    // 256 entries.
    fs::create_directories(at("tree/a3/empty"));
    EXPECT_EQ(delete_directory_tree("C:\\tree", 1), 1);
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);

    // Files stay when they are not to be deleted, and so does their directory.
    disk.write("kept/sub/file.txt", "x");
    fs::create_directories(at("kept/empty"));
    // The path may end in a backslash. Empty subdirectories go even with 0, while the file holds
    // back sub and kept, so the result is 0.
    EXPECT_EQ(delete_directory_tree("C:\\kept\\", 0), 0);
    EXPECT_TRUE(fs::exists(at("kept/sub/file.txt")));
    EXPECT_FALSE(fs::exists(at("kept/empty")));

    // A subdirectory past the first 256 entries is not gathered, and the removal fails.
    for (int i = 0; i < 300; ++i)
        disk.write("wide/f" + std::to_string(1000 + i), "x");
    disk.write("wide/zz/file.txt", "x");
    EXPECT_EQ(delete_directory_tree("C:\\wide", 1), 0);
    EXPECT_TRUE(fs::exists(at("wide/zz/file.txt")));
    // The failed call is not undone: files it reached are gone, which is why a second call gets to
    // zz.
    EXPECT_FALSE(fs::exists(at("wide/f1000")));
    EXPECT_EQ(delete_directory_tree("C:\\wide", 1), 1); // now within reach

    // A link to a directory is neither followed nor removed.
    disk.write("outside/precious.txt", "x");
    fs::create_directories(at("linked"));
    fs::create_directory_symlink(at("outside"), at("linked/to_outside"));
    EXPECT_EQ(delete_directory_tree("C:\\linked", 1), 0);
    EXPECT_TRUE(fs::exists(at("outside/precious.txt")));
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    EXPECT_EQ(open_search_count(), 0u);
}

TEST_F(FileUtils, CopyResults) {
    // The length is given because a zero sits in the middle; without it the string would stop at
    // abc and the copy would not be tried on binary data.
    disk.write("src.bin", std::string("abc\0def", 7));
    disk.write("empty.bin", "");
    const uint32_t blocks = orb::base::tracked_block_count();
    EXPECT_EQ(copy_file("C:\\dst.bin", "C:\\src.bin"), 0);
    EXPECT_EQ(orbtest::read_file(at("dst.bin")), std::string("abc\0def", 7));
    EXPECT_EQ(copy_file("C:\\dst.bin", "C:\\missing.bin"), COPY_SOURCE_MISSING);
    // An empty source gets the same result as a missing one, so the two cannot be told apart by
    // the caller.
    EXPECT_EQ(copy_file("C:\\dst.bin", "C:\\empty.bin"), COPY_SOURCE_MISSING);
    EXPECT_EQ(copy_file("C:\\no\\such\\dir\\dst.bin", "C:\\src.bin"), COPY_NOT_CREATED);
    // On Linux this device opens for writing but refuses the data, which reaches the short-write
    // result without filling a disk.
    EXPECT_EQ(copy_file("/dev/full", "C:\\src.bin"), COPY_SHORT_WRITE);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

TEST_F(FileUtils, ChunkedCopy) {
    const std::string source = disk.write("src.bin", "0123456789");
    chmod(source.c_str(), 0444);
    const uint32_t blocks = orb::base::tracked_block_count();
    ChunkedCopy copy;
    EXPECT_EQ(init_chunked_copy(&copy, 4, 0, 0), &copy);
    int32_t count = -1;
    const int32_t expected_counts[] = {4, 4, 2};
    const int expected_results[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        // Ten bytes in pieces of 4 make 4, 4 and 2. The position is kept in copy between calls,
        // count is the size of this piece, and 1 arrives together with the last piece.
        EXPECT_EQ(copy_file_chunk("C:\\dst.bin", "C:\\src.bin", &copy, &count), expected_results[i]) << i;
        EXPECT_EQ(count, expected_counts[i]) << i;
    }
    EXPECT_EQ(orbtest::read_file(at("dst.bin")), "0123456789");
    // The source's read-only attribute reaches the copy once it is whole.
    struct stat info;
    ASSERT_EQ(stat(at("dst.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);

    // Called again after the end: done at once, the destination is not opened.
    fs::remove(at("dst.bin"));
    EXPECT_EQ(copy_file_chunk("C:\\dst.bin", "C:\\src.bin", &copy, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(fs::exists(at("dst.bin")));

    // Attribute bits to clear: the copy stays writable.
    init_chunked_copy(&copy, 100, 0, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(copy_file_chunk("C:\\dst2.bin", "C:\\src.bin", &copy, &count), 1);
    ASSERT_EQ(stat(at("dst2.bin").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);

    copy.bytes_copied = -5;
    EXPECT_EQ(copy_file_chunk("C:\\dst2.bin", "C:\\src.bin", &copy, &count), 0);

    init_chunked_copy(&copy, 4, 0, 0);
    try {
        // Fatal errors arrive here as exceptions, so the line after the call is reached just when
        // nothing was thrown. The tag is the path exactly as the caller wrote it.
        copy_file_chunk("C:\\dst.bin", "C:\\missing.bin", &copy, &count);
        ADD_FAILURE() << "a missing source is fatal";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, 204);
        EXPECT_EQ(error.tag, "C:\\missing.bin");
    }
    try {
        copy_file_chunk("C:\\no\\dir\\dst.bin", "C:\\src.bin", &copy, &count);
        ADD_FAILURE() << "a destination that cannot be made is fatal";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, 203);
        EXPECT_EQ(error.tag, "C:\\no\\dir\\dst.bin");
    }
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

TEST_F(FileUtils, SavingOnlyIntoAWritableDirectory) {
    fs::create_directories(at("saves"));
    EXPECT_EQ(save_file_if_writable("C:\\saves\\a.game", "data", 4), 1);
    EXPECT_EQ(orbtest::read_file(at("saves/a.game")), "data");
    // A missing directory and a read-only one give the same code, so the caller cannot tell which
    // it was.
    EXPECT_EQ(save_file_if_writable("C:\\missing\\a.game", "data", 4), NO_DISK_INFORMATION);
    fs::create_directories(at("locked"));
    chmod(at("locked").c_str(), 0555);
    EXPECT_EQ(save_file_if_writable("C:\\locked\\a.game", "data", 4), NO_DISK_INFORMATION);
    EXPECT_FALSE(fs::exists(at("locked/a.game")));
}

} // namespace
