#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "assetgen/viv_writer.h"
#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/mem.h"
#include "host/paths.h"
#include "support/child_process.h"
#include "support/support.h"
#include "win/nfile.h"
#include "win/threads.h"

namespace {

using namespace orb::cmn;

std::vector<std::string> reports;
int32_t capture(const char* text) {
    reports.emplace_back(text);
    return 0;
}

using Seen = std::vector<std::pair<uintptr_t, int32_t>>; // user value, status of each callback
std::mutex seen_lock;
Seen seen;
void record(int32_t, int32_t status, uintptr_t user) {
    std::lock_guard<std::mutex> guard(seen_lock);
    seen.emplace_back(user, status);
}
// The callbacks seen once there are `count` of them. The device thread marks an operation complete before
// it calls the operation's callback, so a wait for the operation can end before its callback has run.
Seen callbacks_seen(size_t count) {
    // A busy machine may take long to run the device thread at all: only a hang ends the wait early.
    orbtest::wait_unless_hung([count] {
        std::lock_guard<std::mutex> guard(seen_lock);
        return seen.size() >= count;
    });
    std::lock_guard<std::mutex> guard(seen_lock);
    return seen;
}

class FileOps : public testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        seen.clear();
        abortfilter = capture;
        host::set_install_dir(dir.path());
        orb::win::registermainthread();
        initmem();
        FILE_init(16, 0, 32);
        dir.write("data.bin", "0123456789abcdef");
        file = wait_and_complete(FILE_openop("data.bin", FILEOPEN_READONLY, 100, 0));
        ASSERT_NE(file, 0);
    }
    void TearDown() override {
        FILE_shutdown();
        freemempool();
        clearlibexit();
        host::reset_paths();
        resetabort();
    }
    static int32_t wait_and_complete(int32_t handle) {
        EXPECT_NE(handle, 0);
        FILE_waitop(handle);
        return FILE_completeop(handle);
    }
    orbtest::TempDir dir;
    int32_t file = 0;
};

struct Held {
    int32_t file;
    std::vector<int32_t> handles;
    char buffer[8][4];
};

TEST_F(FileOps, PriorityOrderWhileTheDeviceIsHeld) {
    Held held{file, {}, {}};
    // Queued while the device is held: they run once the atomic call returns, by priority, then queue order.
    FILE_atomic(
        [](int32_t, void* argument) {
            auto& h = *static_cast<Held*>(argument);
            const int32_t priorities[] = {100, 100, 50, 100};
            for (uintptr_t i = 0; i < 4; ++i) {
                const int32_t op =
                    FILE_readop(h.file, static_cast<uint32_t>(i * 4), h.buffer[i], 4, priorities[i], i);
                FILE_callbackop(op, record);
                h.handles.push_back(op);
            }
            return 1;
        },
        0, 0, &held);
    for (const int32_t op : held.handles)
        EXPECT_EQ(wait_and_complete(op), 4);
    const Seen called = callbacks_seen(4);
    ASSERT_EQ(called.size(), 4u);
    EXPECT_EQ(called[0].first, 2u);
    EXPECT_EQ(called[1].first, 0u);
    EXPECT_EQ(called[2].first, 1u);
    EXPECT_EQ(called[3].first, 3u);
    EXPECT_EQ(std::string(held.buffer[2], 4), "89ab");
}

TEST_F(FileOps, AtomicCallsHoldBackLessUrgentWork) {
    Held held{file, {}, {}};
    FILE_atomic(
        [](int32_t priority, void* argument) {
            auto& h = *static_cast<Held*>(argument);
            EXPECT_EQ(priority, 100);
            h.handles.push_back(FILE_readop(h.file, 0, h.buffer[0], 4, 150, 0));
            h.handles.push_back(FILE_readop(h.file, 4, h.buffer[1], 4, 99, 0));
            EXPECT_EQ(FILE_waitop(h.handles[1]), 1);
            EXPECT_EQ(FILE_opstatus(h.handles[0]), 0); // still held back
            // A nested call at the same priority passes; a less urgent one is refused.
            EXPECT_EQ(FILE_atomic([](int32_t, void*) { return 7; }, 0, 100, nullptr), 7);
            EXPECT_EQ(FILE_atomic([](int32_t, void*) { return 7; }, 0, 101, nullptr), 0);
            return 1;
        },
        0, 100, &held);
    EXPECT_EQ(wait_and_complete(held.handles[0]), 4);
    EXPECT_EQ(wait_and_complete(held.handles[1]), 4);
    EXPECT_EQ(reports,
              std::vector<std::string>{
                  "FILE_atomic - CALLED AT PRIORITY (101) LOWER THAN CURRENT DEVICE PRIORITY (100).\n"});
}

TEST_F(FileOps, CancelCallbacksAndCompletion) {
    Held held{file, {}, {}};
    FILE_atomic(
        [](int32_t, void* argument) {
            auto& h = *static_cast<Held*>(argument);
            const int32_t op = FILE_readop(h.file, 0, h.buffer[0], 4, 10, 5);
            FILE_callbackop(op, record);
            FILE_cancelop(op);
            FILE_cancelop(op);
            h.handles.push_back(op);
            return 1;
        },
        0, 0, &held);
    const int32_t cancelled = held.handles[0];
    EXPECT_EQ(FILE_opstatus(cancelled), -1);
    EXPECT_EQ(callbacks_seen(1), (Seen{{5, -1}}));
    EXPECT_EQ(FILE_completeop(cancelled), 0);
    EXPECT_EQ(FILE_completeop(cancelled), 0);
    EXPECT_EQ(reports,
              std::vector<std::string>{"FILE_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n"});
    EXPECT_EQ(FILE_opstatus(cancelled), -3);

    // A callback set after completion runs at once, and only once.
    seen.clear();
    const int32_t op = FILE_sizeop(file, 100, 9);
    EXPECT_EQ(FILE_waitop(op), 1);
    FILE_callbackop(op, record);
    FILE_callbackop(op, record);
    EXPECT_EQ(callbacks_seen(1), (Seen{{9, 1}}));
    EXPECT_EQ(FILE_completeop(op), 16);

    // Callbacks set while operations complete run exactly once each.
    seen.clear();
    std::vector<int32_t> ops;
    char buffer[4];
    for (uintptr_t i = 0; i < 20; ++i) {
        ops.push_back(FILE_readop(file, 0, buffer, 4, 100, i));
        FILE_callbackop(ops.back(), record);
    }
    for (const int32_t each : ops)
        EXPECT_EQ(wait_and_complete(each), 4);
    EXPECT_EQ(callbacks_seen(20).size(), 20u);
}

TEST_F(FileOps, WaitsFromAnotherThread) {
    char buffer[16];
    const int32_t op = FILE_readop(file, 0, buffer, 16, 100, 0);
    auto waiter = std::async(std::launch::async, [op] { return FILE_waitop(op); });
    // A deadlock never ends; a busy machine may take long to run the thread at all.
    ASSERT_TRUE(orbtest::wait_unless_hung(
        [&] { return waiter.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(waiter.get(), 1);
    EXPECT_EQ(FILE_completeop(op), 16);
    EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
    EXPECT_EQ(FILE_waitop(0), -3);
}

TEST(FileSystem, ProcessEndsWhenMainReturnsWithADeviceRunning) {
    // The device thread waits on the file system's state: leaving main has to stop it first.
    const auto result =
        orbtest::run_process(orbtest::built_program("library_probe"), {"file-return"}, {}, 5000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "exists 1\n");
}

TEST_F(FileOps, RegisteredBigFilesServeEntries) {
    const std::vector<uint8_t> archive = assetgen::write_viv(
        {{"movie.dat", {'m', 'o', 'v', 'i', 'e'}}, {"data.bin", {'b', 'i', 'g'}}, {"only.txt", {'o', 'k'}}},
        false);
    dir.write("pack.viv", std::string(archive.begin(), archive.end()));
    EXPECT_EQ(FILE_registerbigop("pack.viv", 5, 100, 0), 0); // no memory class 5 to hold the record
    const int32_t id = wait_and_complete(FILE_registerbigop("pack.viv", 0, 100, 0));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(wait_and_complete(FILE_deleteop("pack.viv", 100, 0)), 1); // the mapping stays

    char buffer[16] = {};
    const int32_t entry = wait_and_complete(FILE_openop("pack.viv|MOVIE.DAT", FILEOPEN_READONLY, 100, 0));
    ASSERT_NE(entry, 0);
    EXPECT_EQ(wait_and_complete(FILE_readop(entry, 1, buffer, 16, 100, 0)), 4); // stops at the entry's end
    EXPECT_EQ(std::string(buffer, 4), "ovie");
    EXPECT_EQ(wait_and_complete(FILE_closeop(entry, 100, 0)), 1);
    EXPECT_EQ(wait_and_complete(FILE_openop("other.viv|movie.dat", FILEOPEN_READONLY, 100, 0)), 0);

    // A plain read-only name: the disk first, the archives only when the disk has nothing.
    const int32_t disk = wait_and_complete(FILE_openop("data.bin", FILEOPEN_READONLY, 100, 0));
    EXPECT_EQ(wait_and_complete(FILE_readop(disk, 0, buffer, 16, 100, 0)), 16);
    wait_and_complete(FILE_closeop(disk, 100, 0));
    const int32_t fallback = wait_and_complete(FILE_openop("only.txt", FILEOPEN_READONLY, 100, 0));
    EXPECT_EQ(wait_and_complete(FILE_readop(fallback, 0, buffer, 16, 100, 0)), 2);
    wait_and_complete(FILE_closeop(fallback, 100, 0));
    EXPECT_EQ(wait_and_complete(FILE_openop("only.txt", 0, 100, 0)), 0); // writable opens stay on disk
    EXPECT_EQ(wait_and_complete(FILE_existsop("pack.viv|only.txt", 100, 0)), 1);
    EXPECT_EQ(wait_and_complete(FILE_unregisterbigop(id, 100, 0)), 1);
    EXPECT_EQ(wait_and_complete(FILE_existsop("only.txt", 100, 0)), 0);
}

} // namespace
