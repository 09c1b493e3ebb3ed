#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>

#include "host/headless/headless_backend.h"
#include "host/process.h"
#include "host/threads.h"
#include "support/child_process.h"

namespace {

// A library thread's failure report can come while the main thread shows a box of its own: every box is
// shown and answered, one at a time.
TEST(MessageBoxThreads, BoxesFromTwoThreadsAtOnceAreEachRecorded) {
    host::HeadlessBackend* backend = host::headless_backend();
    ASSERT_NE(backend, nullptr);
    backend->clear_message_boxes();
    constexpr int COUNT = 500;
    std::atomic<bool> started{false};
    std::atomic<int> answered{0};
    const auto show_boxes = [&](const char* title) {
        for (int i = 0; i < COUNT; ++i)
            answered += host::message_box(title, "", 0) == host::IDOK ? 1 : 0;
    };
    testing::internal::CaptureStderr(); // every box's text goes to stderr too
    const host::Handle thread = host::create_thread([&] {
        started = true;
        show_boxes("other");
    });
    while (thread != 0 && !started.load())
        host::sleep_yield(0);
    show_boxes("main");
    // A loaded machine may hold the other thread back for long: only a hang leaves it running.
    const bool joined =
        thread != 0 && orbtest::wait_unless_hung([&] { return host::join_thread(thread, 0); });
    // Pass on whatever else was written meanwhile, such as a sanitizer's report.
    std::istringstream printed(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(printed, line);)
        if (line.rfind("[main]", 0) != 0 && line.rfind("[other]", 0) != 0)
            std::fprintf(stderr, "%s\n", line.c_str());
    ASSERT_TRUE(joined);
    host::close_handle(thread);

    EXPECT_EQ(answered.load(), 2 * COUNT);
    int from_other = 0;
    for (const host::RecordedMessageBox& box : backend->message_boxes())
        from_other += box.title == "other" ? 1 : 0;
    EXPECT_EQ(backend->message_boxes().size(), size_t{2 * COUNT});
    EXPECT_EQ(from_other, COUNT);
    backend->clear_message_boxes();
}

} // namespace
