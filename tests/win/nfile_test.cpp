/*
 * Drives the handle-based file calls against real files in a temporary folder, which also serves
 * as the install directory, so bare names resolve there. The fixture builds a fresh handle table
 * for each test, then closes it and clears the mapping failure and the block hook a test may have
 * left set. Tests open a handle, act on it and often read the whole file back through it; abort
 * texts land in a shared list.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "host/files.h"
#include "host/paths.h"
#include "support/child_process.h"
#include "support/support.h"
#include "win/nfile.h"

namespace {

using namespace orb::win;

std::vector<std::string> reports;
// Answers 0 so that the failing call returns to the test, which can then check its result as well
// as its report.
int32_t capture(const char* text) {
    reports.emplace_back(text);
    return 0;
}

class FileLayer : public testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        orb::cmn::abortfilter = capture;
        initfiletable(8);
        host::set_install_dir(dir.path());
    }
    void TearDown() override {
        closefiletable();
        host::set_file_mapping_fails(false);
        setfileblockhook(nullptr);
        host::reset_paths();
        orb::cmn::resetabort();
    }
    // Folds result and handle into one number: 0 means the open failed.
    int32_t open(const std::string& name, uint32_t mode, uint32_t block = 0) {
        int32_t handle = 0;
        return fileopen(name.c_str(), mode, block, &handle) != 0 ? handle : 0;
    }
    // Trims the string to the count really read, so a short read shows as a mismatch. The file
    // position is moved to the end of what was read.
    std::string contents(int32_t handle) {
        uint32_t size = 0;
        fileinfo(handle, nullptr, nullptr, &size, nullptr);
        std::string out(size, '\0');
        fileseek(handle, 0);
        out.resize(fileread(handle, out.data(), size));
        return out;
    }
    orbtest::TempDir dir;
};

TEST_F(FileLayer, HandlesAndOpenModes) {
    char byte = 0;
    // Nothing is open yet, so these handles must be refused. The three results are added: a sum of
    // 0 means no call claimed success.
    for (const int32_t handle : {0, ~8, ~100, 5})
        EXPECT_EQ(fileread(handle, &byte, 1) + fileclose(handle) + fileseek(handle, 0), 0u) << handle;

    struct Case {
        uint32_t mode;
        bool exists;
        bool opens;
        const char* after; // contents seen by the opened handle
    };
    // CREATE without TRUNCATE refuses an existing file, TRUNCATE without CREATE refuses a missing
    // one, and both together take either and leave it empty.
    const Case cases[] = {
        {FILEMODE_READ, true, true, "old"},
        {FILEMODE_READ, false, false, ""},
        {FILEMODE_READ | FILEMODE_WRITE | FILEMODE_CREATE, false, true, ""},
        {FILEMODE_READ | FILEMODE_WRITE | FILEMODE_CREATE, true, false, ""},
        {FILEMODE_READ | FILEMODE_WRITE | FILEMODE_CREATE | FILEMODE_TRUNCATE, true, true, ""},
        {FILEMODE_READ | FILEMODE_WRITE | FILEMODE_CREATE | FILEMODE_TRUNCATE, false, true, ""},
        {FILEMODE_READ | FILEMODE_WRITE | FILEMODE_TRUNCATE, true, true, ""},
        {FILEMODE_READ | FILEMODE_WRITE | FILEMODE_TRUNCATE, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.exists ? " existing" : " new"));
        const std::string path = dir.path() + "/case";
        // The row before may have left the file behind, and a row marked as new needs it gone.
        filedelete(path.c_str());
        if (c.exists)
            dir.write("case", "old");
        const int32_t handle = open(path, c.mode);
        EXPECT_EQ(handle != 0, c.opens);
        if (handle != 0) {
            EXPECT_EQ(contents(handle), c.after);
            EXPECT_EQ(fileclose(handle), 1);
        }
    }
    // A failed open leaves the drive lock: another thread can still use the drive.
    EXPECT_EQ(open("missing", FILEMODE_READ), 0);
    dir.write("present", "x");
    // launch::async forces a second thread. A deferred task would run only when asked for its
    // result, and the poll below would never see it ready.
    auto other = std::async(std::launch::async, [&] {
        const int32_t handle = open("present", FILEMODE_READ);
        return handle != 0 && fileclose(handle) == 1;
    });
    // A deadlock never ends; a busy machine may take long to run the thread at all.
    ASSERT_TRUE(orbtest::wait_unless_hung(
        [&] { return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(other.get());
}

TEST_F(FileLayer, ReadsWritesAndPositions) {
    dir.write("data.bin", "0123456789");
    const int32_t handle = open("data.bin", FILEMODE_READ | FILEMODE_WRITE);
    ASSERT_NE(handle, 0);
    char buffer[16] = {};
    EXPECT_EQ(fileseek(handle, 7), 1);
    EXPECT_EQ(fileread(handle, buffer, 16), 3u);
    EXPECT_EQ(fileread(handle, buffer, 16), 0u); // at the end
    EXPECT_EQ(fileseek(handle, 99), 1);          // clamped to the size
    EXPECT_EQ(filetell(handle), 10u);
    EXPECT_EQ(filewrite(handle, "abcdef", 6), 6u); // past the end: the file grows
    uint32_t size = 0;
    fileinfo(handle, nullptr, nullptr, &size, nullptr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(fileseek(handle, 4), 1);
    // The cut falls at the current position, 4, and not at the 2 passed here: sixteen bytes become
    // 0123.
    EXPECT_EQ(filesetend(handle, 2), 1);
    EXPECT_EQ(contents(handle), "0123");
    EXPECT_EQ(fileclose(handle), 1);
    EXPECT_EQ(orbtest::read_file(dir.path() + "/data.bin"), "0123");

    // A view reads its memory and never grows.
    const std::string memory = "view bytes";
    int32_t view = 0;
    // The view covers 4 of the 10 bytes and points straight at the string's memory, so the string
    // must outlive the handle.
    ASSERT_EQ(openfileview(memory.data(), 4, 0, 0, &view), 1);
    EXPECT_EQ(contents(view), "view");
    EXPECT_EQ(filewrite(view, "xxxx", 4), 0u);
    EXPECT_EQ(filesetend(view, 0), 0);
    EXPECT_EQ(memory, "view bytes");
    EXPECT_EQ(filemappedaddress(view), memory.data());
    EXPECT_EQ(fileclose(view), 1);
}

TEST_F(FileLayer, MappedFilesAndFailedMappings) {
    dir.write("mapped.bin", "mapped contents");
    const int32_t mapped = open("mapped.bin", FILEMODE_READ | FILEMODE_MAPPED);
    uint32_t mode = 0;
    fileinfo(mapped, &mode, nullptr, nullptr, nullptr);
    EXPECT_EQ(mode & FILEMODE_MAPPED, FILEMODE_MAPPED);
    EXPECT_NE(filemappedaddress(mapped), nullptr);
    EXPECT_EQ(contents(mapped), "mapped contents");
    EXPECT_EQ(filewrite(mapped, "x", 1), 0u); // read-only mapping
    fileclose(mapped);

    // With mapping made to fail, the open still succeeds but falls back to ordinary reads: the
    // mapped flag is gone from the mode and the address is null.
    host::set_file_mapping_fails(true);
    const int32_t plain = open("mapped.bin", FILEMODE_READ | FILEMODE_MAPPED);
    ASSERT_NE(plain, 0);
    fileinfo(plain, &mode, nullptr, nullptr, nullptr);
    EXPECT_EQ(mode & FILEMODE_MAPPED, 0u);
    EXPECT_EQ(filemappedaddress(plain), nullptr);
    EXPECT_EQ(contents(plain), "mapped contents");
    fileclose(plain);
}

int32_t cancelled_handle = 0;
int blocks_seen = 0;
// Cancels on the first call only; later calls move the counter past 1, which lets the second read
// run undisturbed.
void cancel_after_first_block(int32_t handle) {
    if (++blocks_seen == 1)
        cancelled_handle = handle, filecancel(handle);
}

TEST_F(FileLayer, BlockSizesAndCancel) {
    uint32_t sector = host::file_block_size(dir.path());
    if (sector == 0)
        sector = FILE_DEFAULT_SECTOR;
    dir.write("big.bin", std::string(3 * sector + 5, 'b'));
    // A requested size is rounded up to whole sectors, so sector + 1 gives two; 0 picks the
    // default.
    const struct {
        uint32_t wanted, expected;
    } sizes[] = {{0, FILE_DEFAULT_BLOCK}, {1, sector}, {sector, sector}, {sector + 1, 2 * sector}};
    for (const auto& size : sizes) {
        const int32_t handle = open("big.bin", FILEMODE_READ, size.wanted);
        uint32_t block = 0;
        fileinfo(handle, nullptr, &block, nullptr, nullptr);
        EXPECT_EQ(block, size.expected) << size.wanted;
        fileclose(handle);
    }
    // A cancel between blocks stops the read after the block in hand; the next read runs whole.
    const int32_t handle = open("big.bin", FILEMODE_READ, sector);
    std::string buffer(3 * sector + 5, '\0');
    setfileblockhook(cancel_after_first_block);
    EXPECT_EQ(fileread(handle, buffer.data(), 3 * sector + 5), sector);
    EXPECT_EQ(cancelled_handle, handle);
    EXPECT_EQ(filecancel(handle), 0); // the busy flag is clear again
    // The cancelled read left the position after the block it delivered, so the rest follows: with
    // 512-byte sectors, 1541 - 512 = 1029 bytes.
    EXPECT_EQ(fileread(handle, buffer.data(), 3 * sector + 5), 2 * sector + 5);
    fileclose(handle);
}

TEST_F(FileLayer, NamesAndDirectories) {
    dir.write("Data/Sub/File.BIN", "found");
    // Backslashes and different letter case must still find the file; fullpathname below answers
    // with the spelling on disk.
    const int32_t handle = open("data\\SUB\\file.bin", FILEMODE_READ);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(contents(handle), "found");
    EXPECT_EQ(filedrive(handle), 0);
    fileclose(handle);
    char path[260];
    EXPECT_EQ(fullpathname("DATA\\sub\\FILE.bin", path, sizeof path), 1);
    EXPECT_EQ(std::string(path), dir.path() + "/Data/Sub/File.BIN");
    EXPECT_EQ(driveofname("big.viv|entry"), 0);
    EXPECT_EQ(driveletterofname(nullptr), 0);

    // The current directory belongs to the whole process, so it is put back at the end; otherwise
    // later tests would run inside this test's folder.
    const std::string before = host::current_directory();
    EXPECT_EQ(setdirectory("Data"), 1);
    char current[512];
    const int32_t length = getdirectory(current);
    EXPECT_EQ(std::string(current, static_cast<size_t>(length)), dir.path() + "/Data");
    EXPECT_EQ(setdirectory("nowhere"), 0);
    EXPECT_EQ(reports, std::vector<std::string>{"setdirectory - FAILED ON 'nowhere'\n"});
    host::set_current_directory(before);
}

} // namespace
