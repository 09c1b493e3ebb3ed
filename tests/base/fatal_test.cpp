/*
 * Checks fatal errors at three depths: the text looked up for a code, the message put together
 * from code, sub code and tag, and what happens when the error is raised. Inside the test program
 * a raised error arrives as a FatalError exception, so its fields can be examined. The real ending
 * cannot be watched from within, so the last test runs fatal_probe as a separate process and reads
 * its exit code and stderr.
 */
#include <gtest/gtest.h>

#include "base/fatal.h"
#include "host/headless/headless_backend.h"
#include "support/support.h"

using orb::base::FatalError;

namespace {

TEST(FatalText, LooksCodesUpWithUnknownCodesUnspecified) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {201, "zero byte memory allocation attempted\n"},
        {229, "Can't lock sound buffer\n"},
        {230, "Can't unlock sound buffer\n"},
        {237, "DirectX error.\n"},
        {12345, "unspecified error\n"},
        {99999, "unspecified error\n"},
        {1, "unspecified error\n"},
        {-1, "unspecified error\n"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(orb::base::fatal_text(c.code), c.text) << c.code;
}

TEST(FatalDetail, AddsSubCodeTagAndSystemText) {
    EXPECT_EQ(orb::base::format_fatal_detail(222, 0x887601C2, "lock_surface", 0),
              "Can't lock DirectDraw Surface\nSub code: 0X887601C2\n\nlock_surface");
    EXPECT_EQ(orb::base::format_fatal_detail(196, 0, nullptr, 0), "file not found\nSub code: 0X0\n");
    errno = ENOENT;
    const std::string with_system = orb::base::format_fatal_detail(202, 1, "load_file: x", 2);
    // Only the start is compared exactly, as the wording of the system's text differs between
    // platforms; the greater length shows that something follows the tag.
    EXPECT_EQ(with_system.rfind("Can't load file\nSub code: 0X1\n\nload_file: x\n", 0), 0u);
    EXPECT_GT(with_system.size(), std::string("Can't load file\nSub code: 0X1\n\nload_file: x\n").size());
}

TEST(FatalDetail, LongTagIsCutToTheMessageBuffer) {
    const std::string tag(5000, 'x');
    // The result is one short of the capacity, which leaves room for a terminating zero.
    const std::string message = orb::base::format_fatal_detail(222, 1, tag.c_str(), 0);
    EXPECT_EQ(message.size(), orb::base::FATAL_MESSAGE_CAPACITY - 1);
}

TEST(FatalError, HookSeesCodeSubCodeAndTag) {
    try {
        orb::base::fatal_error_detail(222, 0x887601C2, "lock_surface", 0);
        FAIL() << "returned";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 222);
        EXPECT_EQ(error.sub_code, 0x887601C2u);
        EXPECT_EQ(error.tag, "lock_surface");
    }
    EXPECT_THROW(orb::base::fatal_error(0), FatalError);
}

// The process really ends: exit code 1, the box titled "Error" (its text reaches stderr), none for code 0.
TEST(FatalError, EndsTheProcessWithExitCodeOne) {
    const std::string probe = orbtest::built_program("fatal_probe");
    const auto shown = orbtest::run_process(probe, {"201"});
    EXPECT_EQ(shown.exit_code, 1);
    EXPECT_EQ(shown.err, "[Error] zero byte memory allocation attempted\n");

    // The probe reads the sub code as hexadecimal without a prefix, and takes the detailed path
    // only when both sub code and tag are given.
    const auto detailed = orbtest::run_process(probe, {"222", "887601C2", "lock_surface"});
    EXPECT_EQ(detailed.exit_code, 1);
    // The message has no newline after its tag, yet the output ends with one; the text for 201
    // brings its own and gets no second.
    EXPECT_EQ(detailed.err, "[Error] Can't lock DirectDraw Surface\nSub code: 0X887601C2\n\nlock_surface\n");

    const auto quiet = orbtest::run_process(probe, {"0"});
    EXPECT_EQ(quiet.exit_code, 1);
    EXPECT_EQ(quiet.err, "");

    // Code 0 with a tag shows no box, but says why on stderr.
    const auto quiet_tagged = orbtest::run_process(probe, {"0", "0", "WinMain: create_main_window failed"});
    EXPECT_EQ(quiet_tagged.exit_code, 1);
    EXPECT_EQ(quiet_tagged.err, "orb99: WinMain: create_main_window failed\n");
}

} // namespace
