/*
 * Checks the abort report and the debug log from the inside by replacing their outlets with hooks.
 * The exit hook throws AbortExit, so a report that would end the process unwinds into the test,
 * where it can be caught and its code read. Message boxes go to the headless backend, which
 * records them and can be given scripted answers. The fixture clears this shared state and
 * installs the hooks before each test, then removes them afterwards. The real exit cannot be
 * hooked this way, so one test runs a separate probe program and looks at its exit code and
 * output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/console.h"
#include "host/headless/headless_backend.h"
#include "host/process.h"
#include "support/support.h"

namespace {

using namespace orb::cmn;

struct AbortExit {
    int code;
};
[[noreturn]] void throw_exit(int code) {
    throw AbortExit{code};
}

// File-level because the hooks below are free functions with no argument that could carry a test's
// own storage. SetUp empties them, so the counts in one test do not include another's output.
std::vector<std::string> printed;
std::vector<std::string> debugged;
int reports = 0;
void capture_print(const char* text) {
    printed.emplace_back(text);
}
void capture_debug(const std::string& text) {
    debugged.push_back(text);
}
void count_report() {
    ++reports;
}

class Abort : public testing::Test {
protected:
    void SetUp() override {
        resetabort();
        printed.clear();
        debugged.clear();
        reports = 0;
        setprinthook(capture_print);
        setabortexithook(throw_exit);
        host::set_debug_output_hook(capture_debug);
        host::headless_backend()->clear_message_boxes();
    }
    void TearDown() override {
        resetabort();
        setprinthook(nullptr);
        setabortexithook(nullptr);
        host::set_debug_output_hook(nullptr);
    }
    const std::vector<host::RecordedMessageBox>& boxes() { return host::headless_backend()->message_boxes(); }
};

TEST_F(Abort, FilterCancelsAndReturnsToTheCaller) {
    // A filter result of 0 cancels the report: no box, no exit. The filter sees the formatted
    // text, with %d already replaced by 7.
    abortfilter = [](const char* text) { return std::string(text) == "op - BAD 7\n" ? 0 : 1; };
    abortmessage("op - BAD %d\n", 7);
    EXPECT_TRUE(boxes().empty());
    // The report is over: the next one is shown.
    abortfilter = nullptr;
    // A cancelled report that still counted as active would make this call return instead of
    // throwing.
    EXPECT_THROW(abortmessage("op - AGAIN\n"), AbortExit);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(Abort, BoxHoldsTheTextAndItsLocations) {
    setabortlocation("win\\threads", "createthread", 120);
    setcalledfrom("cmn\\file", "FILE_open", 33);
    try {
        abortmessage("createthread - FAILED %s\n", "NOW");
        // Reached only if abortmessage returns, which must not happen once the box is answered.
        FAIL();
    } catch (const AbortExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Abort message:");
    EXPECT_EQ(boxes()[0].flags, 0x11031u);
    EXPECT_EQ(boxes()[0].text, "createthread - FAILED NOW\nFILE win\\threads LINE 120 FUNCTION createthread\n"
                               "CALLED FROM FILE cmn\\file LINE 33 FUNCTION FILE_open\n");

    // Without a file there are no location lines.
    abortcontext() = AbortContext{};
    EXPECT_THROW(abortmessage("plain\n"), AbortExit);
    // Boxes accumulate within a test, so index 1 is the second report.
    EXPECT_EQ(boxes()[1].text, "plain\n");
}

TEST_F(Abort, OkWithReportPrintsAndReportsButCancelDoesNot) {
    abortreportonok = 1;
    abortmemreport = count_report;
    // Answers are used in order: OK for "first", Cancel for "second". Both end in the exit hook;
    // only OK also prints the text and calls the memory report.
    host::headless_backend()->script_message_box_answers({host::IDOK, host::IDCANCEL});
    EXPECT_THROW(abortmessage("first\n"), AbortExit);
    EXPECT_EQ(printed, std::vector<std::string>{"first\n"});
    EXPECT_EQ(reports, 1);
    EXPECT_THROW(abortmessage("second\n"), AbortExit);
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_EQ(reports, 1);
}

TEST_F(Abort, SecondReportWhileOneIsShownReturnsAtOnce) {
    static int nested_returned = 0;
    // The static keeps its value if the test is repeated in one process, so it is set again here.
    // It is static so that the captureless lambda can reach it.
    nested_returned = 0;
    abortnotify = [] {
        abortmessage("nested\n");
        // Counts only if the nested call returned; had it thrown, this step would be skipped.
        ++nested_returned;
    };
    EXPECT_THROW(abortmessage("outer\n"), AbortExit);
    EXPECT_EQ(nested_returned, 1);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text.substr(0, 6), "outer\n");
}

TEST_F(Abort, ProcessEndsWithCodeOneFromAnyThread) {
    const std::string probe = orbtest::built_program("library_probe");
    for (const char* mode : {"abort-main", "abort-thread"}) {
        const auto result = orbtest::run_process(probe, {mode});
        EXPECT_EQ(result.exit_code, 1) << mode;
        EXPECT_NE(result.err.find("FAILED ON"), std::string::npos) << mode;
        // Only the main thread runs the library's exit list.
        EXPECT_EQ(result.out.find("exit list ran") != std::string::npos, std::string(mode) == "abort-main")
            << mode;
    }
}

TEST_F(Abort, DebuglogChannelsLevelsAndSinks) {
    int32_t channel = 0;
    // A null channel lets even level 9 through. Otherwise the level must not exceed the channel's
    // value: with 2, level 2 prints and level 3 is dropped.
    debuglog(nullptr, 9, "always %d\n", 1);
    debuglog(&channel, 1, "never\n");
    channel = 2;
    debuglog(&channel, 2, "level two\n");
    debuglog(&channel, 3, "too deep\n");
    EXPECT_EQ(printed, (std::vector<std::string>{"always 1\n", "level two\n"}));

    clearmono();
    debugoutput = 1;
    debuglog(nullptr, 0, "to the debugger\n");
    debugoutput = 3;
    debuglog(nullptr, 0, "to the console\n");
    debugoutput = 0;
    debuglog(nullptr, 0, "nowhere\n");
    EXPECT_EQ(debugged, std::vector<std::string>{"to the debugger\n"});
    EXPECT_NE(monotext().find("to the console\n"), std::string::npos);
    EXPECT_EQ(monotext().find("nowhere"), std::string::npos);
    // Still the two lines from before, so none of the three debugoutput settings used above
    // reached the print hook.
    EXPECT_EQ(printed.size(), 2u);
}

} // namespace
