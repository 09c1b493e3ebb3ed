/*
 * Drives the windowing library's display start-up, surface locking, palette and blit code against
 * a simulated host and checks what comes out. A test shapes the host through its display options
 * or a planned one-time failure, sends a mode request, then reads back the shared display state,
 * the pixels and the printed log. The log is shared with the window thread, so it is reached under
 * a mutex. The fixture resets host and library around each test; tests that open several displays
 * also take the earlier one down in between. The last test instead runs a separate program twice
 * and compares the pictures it saved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/threads.h"
#include "host/window.h"
#include "support/png.h"
#include "support/support.h"
#include "win/ddraw.h"
#include "win/grafinit.h"
#include "win/palette.h"
#include "win/shape.h"
#include "win/shape_writer.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/win_support.h"
#include "win/window.h"

namespace {

using namespace orb::win;

// Guards the log text, which the print hook extends on whatever thread is printing, while the test
// thread copies or clears it. It is not recursive, so nothing that may print can be called while
// it is held.
std::mutex log_mutex;
// Printed text is joined exactly as it arrives and is split into lines when read. One line may
// therefore come from several prints, as with the SetDisplayMode line, whose error code is added
// after the call returns.
std::string log_text;
std::vector<std::string> reports;
void capture(const char* text) {
    std::lock_guard lock(log_mutex);
    log_text += text;
}
// The window thread may be logging as the test starts afresh.
void clear_log() {
    std::lock_guard lock(log_mutex);
    log_text.clear();
}
// Installed as the abort filter, so a report becomes a string that a test can compare whole,
// trailing newline included.
int32_t keep_report(const char* text) {
    std::lock_guard lock(log_mutex);
    reports.emplace_back(text);
    return 0;
}
// Atomic because the hook stores it on the window thread while the test thread reads it.
std::atomic<host::ThreadId> changed_on{0};
void note_change() {
    changed_on = host::current_thread_id();
}

class Display : public testing::Test {
protected:
    // The host is reset before the library, and the print hook goes in before the log is cleared,
    // so a test begins with an empty log that is already being filled by its own calls.
    void SetUp() override {
        host::use_virtual_clock(20000);
        host::reset_windows();
        host::reset_display_host();
        resetwindowthread();
        registermainthread();
        inittimer(100);
        orb::cmn::resetabort();
        orb::cmn::abortfilter = keep_report;
        orb::cmn::debugoutput = 2;
        orb::cmn::setprinthook(capture);
        windowtrace = 13;
        clear_log();
        reports.clear();
        // 4 << 20 is 4,194,304 bytes, ample for the largest block reserved here: a 640x480 shape
        // at 16 bits, 614,400 bytes of pixels plus its file structure. Without the pool the test
        // stops here.
        ASSERT_NE(orb::cmn::initmem(4 << 20), 0u);
        resetlibpalette();
    }
    // Order matters: the graphics come down while the window thread that made the objects still
    // exists, then the thread goes, then the library state and the pool. The host is reset last,
    // once the library has let go of its windows and surfaces.
    void TearDown() override {
        restoregraphics();
        resettimers();
        resetwindowthread();
        resetddraw();
        resetgraphics();
        resetwindows();
        orb::cmn::freemempool();
        orb::cmn::setprinthook(nullptr);
        orb::cmn::resetabort();
        windowtrace = 0;
        host::reset_display_host();
        host::reset_windows();
        host::use_virtual_clock(0);
    }
    // Returns a copy made under the lock, so a caller can search it at leisure while the window
    // thread goes on printing.
    static std::string logged() {
        std::lock_guard lock(log_mutex);
        return log_text;
    }
    // The lines of the log that start with `prefix`, in order.
    static std::vector<std::string> lines(const std::string& prefix) {
        std::vector<std::string> found;
        const std::string text = logged();
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // A last line whose newline has not been printed yet still counts; the position then
            // moves past the end and the loop stops.
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            // Searching backwards from position 0 can match at the very start and nowhere else,
            // which makes this a starts-with test that does not scan the whole line.
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
            at = end + 1;
        }
        return found;
    }
    // How often `text` stands in the log, at the start of a line or not.
    static size_t occurrences(const std::string& text) {
        const std::string log = logged();
        size_t count = 0;
        // Steps over the whole match, so overlapping matches count once. The text must not be
        // empty, or the search would stay in one place.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
            ++count;
        return count;
    }
    // The host's activation reaches the library through the window thread, so the change is waited
    // for instead of assumed. A failed wait ends this helper and marks the test failed, but the
    // calling test runs on.
    static void set_active(bool active) {
        host::inject_activation(active);
        ASSERT_TRUE(wintest::wait_until([&] { return iswindowactive() == (active ? 1 : 0); }));
    }
    // The flags travel in the shared request record and not as an argument, so they must be stored
    // before the call. They are replaced whole, which also drops a DF_EMULATION left by an earlier
    // failed search.
    static void request(uint32_t flags, int32_t w, int32_t h, int32_t d) {
        displayrequest().flags = flags;
        requestdisplaymode(w, h, d);
    }
};

// Runs one table of host mode lists and requests, comparing both the search steps printed and the
// request as the library leaves it afterwards.
TEST_F(Display, ModeRequestsAndTheirFallbacks) {
    struct Case {
        std::vector<host::DisplayMode> modes;
        int32_t w, h, d;
        std::vector<std::string> searched; // "[INIT] searching" and the "try" lines, in order
        // The expected request after the search, which keeps the picture's size and not that of
        // the mode found: asking for 800x600 where 1024x768 is the best fit still leaves 800x600.
        int32_t width, height, depth, state;
    };
    // Zero sizes become 640x480x16. Sizes of -1 become 1024x768, which is both the desktop's size
    // and the larger mode listed, and depth 15 is searched as 16. In the last case 800x600 fits
    // nothing, one smaller step gives 600x400, and the 640x480x16 mode holds that, so the 8-bit
    // step is not reached.
    const std::vector<Case> cases = {
        {{{640, 480, 16}, {1024, 768, 16}},
         0,
         0,
         0,
         {"[INIT] searching for display mode [640x480x16]"},
         640,
         480,
         16,
         7},
        {{{640, 480, 16}, {1024, 768, 16}},
         -1,
         -1,
         15,
         {"[INIT] searching for display mode [1024x768x16]"},
         1024,
         768,
         16,
         7},
        // The least wide mode at least as large wins.
        {{{1280, 1024, 16}, {1024, 768, 16}, {640, 480, 8}},
         800,
         600,
         16,
         {"[INIT] searching for display mode [800x600x16]"},
         800,
         600,
         16,
         7},
        // Nothing at 16 bits: smaller sizes, then 8 bits, then the default.
        {{{320, 240, 32}, {640, 480, 16}},
         800,
         600,
         16,
         {"[INIT] searching for display mode [800x600x16]", "[INIT] try smaller"},
         600,
         400,
         16,
         7},
    };
    for (const Case& c : cases) {
        host::display_options().modes = c.modes;
        request(DF_FULLSCREEN, c.w, c.h, c.d);
        // The two kinds of line are gathered separately and joined, so the order within a kind is
        // checked but not how the kinds interleave.
        std::vector<std::string> searched = lines("[INIT] searching");
        for (const std::string& line : lines("[INIT] try"))
            searched.push_back(line);
        EXPECT_EQ(searched, c.searched) << c.w;
        EXPECT_EQ(graphicsstate(), c.state);
        EXPECT_EQ(displayrequest().width, c.width);
        EXPECT_EQ(displayrequest().height, c.height);
        EXPECT_EQ(displayrequest().depth, c.depth);
        // The display, the interface and the remaining graphics state all go before the next case,
        // so its mode list is searched from a fresh start and its log holds nothing of this one.
        restoregraphics();
        resetddraw();
        resetgraphics();
        clear_log();
    }
}

// The single mode is 32-bit, which neither the 16-bit nor the 8-bit search accepts, so the whole
// ladder is walked: three smaller sizes, the drop to 8 bits, three smaller sizes again.
TEST_F(Display, EveryModeFailingSearchesInOrderThenRetriesEmulatedThenGivesUp) {
    host::display_options().modes = {{1024, 768, 32}};
    request(DF_FULLSCREEN, 800, 600, 16);
    const std::vector<std::string> expected = {
        "[INIT] try smaller", "[INIT] try smaller", "[INIT] try smaller", "[INIT] try 8bit",
        "[INIT] try smaller", "[INIT] try smaller", "[INIT] try smaller"};
    // The same seven steps are expected once for the hardware attempt and once for the emulated
    // one, fourteen lines in all.
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(lines("[INIT] try"), twice);
    EXPECT_EQ(lines("[INIT] attempting").size(), 2u);
    const std::vector<std::string> hel = lines("[DDRAW] create");
    ASSERT_EQ(hel.size(), 2u);
    EXPECT_EQ(hel[0], "[DDRAW] create default HAL");
    EXPECT_EQ(hel[1], "[DDRAW] create HEL"); // the retry asks for the emulation layer only
    // The retry changes the shared request itself, so the emulation flag is still there after the
    // search has given up.
    EXPECT_NE(displayrequest().flags & DF_EMULATION, 0u);
    EXPECT_EQ(graphicsstate(), 0);
}

// The search prefers index 1, as 1024 is the narrower width that holds 800. That mode fails to
// set, gets its mark, and the search runs again and settles on index 0, 1280x1024.
TEST_F(Display, AModeThatFailsToSetIsMarkedAndSkipped) {
    host::display_options().modes = {{1280, 1024, 16}, {1024, 768, 16}};
    // The failure is used up by the first call, so the second mode can be set normally.
    host::fail_next_call(host::DisplayCall::SetDisplayMode);
    request(DF_FULLSCREEN, 800, 600, 16);
    EXPECT_EQ(graphicsstate(), GRAPHICS_UP);
    EXPECT_NE(displaystate().modes[1].flags & MODE_FAILED, 0u);
    EXPECT_EQ(displaystate().modeindex, 0);
    EXPECT_EQ(lines("[INIT] search result"),
              (std::vector<std::string>{"[INIT] search result = 1", "[INIT] search result = 0"}));
    // Later searches skip it.
    clear_log();
    // Goes round the request helper and so keeps the full-screen flag. Index 1 would fit 1024x768
    // exactly, yet the mark from before sends the search to index 0.
    requestdisplaymode(1024, 768, 16);
    EXPECT_EQ(lines("[INIT] search result"), (std::vector<std::string>{"[INIT] search result = 0"}));
}

TEST_F(Display, ALargerModeCentresThePicture) {
    host::display_options().modes = {{640, 480, 16}, {800, 600, 16}};
    // The host sets 800x600 although 640x480 was asked for and listed. The margins are then (800 -
    // 640) / 2 = 80 and (600 - 480) / 2 = 60, while the request keeps its own size.
    host::display_options().set_instead = {800, 600, 16};
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    EXPECT_EQ(displaystate().originx, 80);
    EXPECT_EQ(displaystate().originy, 60);
    EXPECT_EQ(displayrequest().width, 640);
    ASSERT_EQ(activatedisplaywindow(), 1);
    writepixel(0, 0, 0xFFFF);
    deactivatewindow();
    const host::Surface* primary = displaystate().primary;
    // Point 0,0 of the picture must land at 80,60 of the surface: 60 rows of the pitch, then 80
    // pixels of two bytes. The pitch comes from the surface, since rows may be wider than the
    // visible pixels.
    const uint8_t* pixel = primary->pixels() + 60 * primary->pitch() + 80 * 2;
    EXPECT_EQ(pixel[0], 0xFF);
    EXPECT_EQ(pixel[1], 0xFF);
}

TEST_F(Display, WindowedCentresOnTheDesktopAndTheFullScreenFlagReopens) {
    // With -10000 on both axes going in, the window comes out centred on the 1024x768 desktop, at
    // 192,144.
    displaystate().originx = displaystate().originy = -10000;
    request(0, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    EXPECT_EQ(displaystate().originx, (1024 - 640) / 2);
    EXPECT_EQ(displaystate().originy, (768 - 480) / 2);
    EXPECT_EQ(lines("[INIT] havemode"), (std::vector<std::string>{"[INIT] havemode 1"}));
    int32_t info[5] = {};
    // Index -1 reports the windowed display: the width of the picture, 640, together with the
    // depth of the desktop. The same call returns 0 further down, once the display is full screen.
    EXPECT_EQ(getdisplaymodeinfo(-1, info), 1);
    EXPECT_EQ(info[0], 640);
    EXPECT_EQ(info[2], 32); // the desktop's depth
    const host::WindowHandle windowed = mainwindow();
    // Size and depth are unchanged, so the full-screen flag alone is enough to destroy the old
    // window and open another.
    request(DF_FULLSCREEN, 640, 480, 16);
    EXPECT_NE(mainwindow(), windowed);
    EXPECT_FALSE(host::is_window(windowed));
    EXPECT_EQ(getdisplaymodeinfo(-1, info), 0);
}

TEST_F(Display, ObjectsAreMadeOnTheWindowThreadAndRestoreTakesItAllDown) {
    // Must be set before the request, because the hook runs while the display is being made. It
    // records the thread it ran on, which shows that the change is carried out by the window
    // thread and not by the caller.
    setdisplaychangedhook(note_change);
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    EXPECT_EQ(changed_on.load(), windowthread().threadid);
    EXPECT_NE(changed_on.load(), host::current_thread_id());
    EXPECT_EQ(getdisplaymodecount(), 12);
    int32_t info[5] = {};
    ASSERT_EQ(getdisplaymodeinfo(1, info), 1);
    EXPECT_EQ(info[0], 640);
    EXPECT_EQ(info[2], 16);
    EXPECT_EQ(info[3], 0x78);
    EXPECT_EQ(info[4], 8 | 32 | 64 | 128 | 0x100);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t banked = -1, depths = 0;
    EXPECT_GT(getvideomemory(&banked, &depths), 0u);
    EXPECT_EQ(banked, 0);
    EXPECT_EQ(depths, 1 | 4 | 16);
    ASSERT_NE(orb::cmn::abortnotify.load(), nullptr);

    // One call has to undo everything the request built: the window, the row pool, the abort
    // notification and the display interface. The host's own count of live objects then shows that
    // no reference was left behind.
    restoregraphics();
    EXPECT_EQ(mainwindow(), 0u);
    EXPECT_EQ(rowpool(), nullptr);
    EXPECT_EQ(orb::cmn::abortnotify.load(), nullptr);
    EXPECT_EQ(graphicsstate(), 0);
    EXPECT_EQ(displaystate().ddraw, nullptr);
    EXPECT_EQ(host::live_display_objects(), 0u);
}

std::atomic<int> task_runs{0};
// Counts only once the request has been postponed, so a test thread held up by a busy machine cannot
// see the window active again before it asks.
int32_t reactivate_later(int32_t, int32_t) {
    {
        // The lock ends with this block, before the activation is injected below: anything printed
        // because of that would come back to the hook and wait for the same mutex.
        std::lock_guard lock(log_mutex);
        if (log_text.find("[INIT] postponed, waiting") == std::string::npos)
            return 0;
    }
    // Equality makes the activation happen once, on the twentieth counted run, however many runs
    // follow. The delay gives the waiting request a measurable time, which the test takes as at
    // least 100 ms.
    if (++task_runs == 20)
        host::inject_activation(true);
    return 0;
}

TEST_F(Display, ARequestWhileInactiveWaitsAndIsSentAgain) {
    request(0, 640, 480, 16); // full screen, the window thread takes the foreground back at once
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    set_active(false);
    // Reset before the task is added, since it may start running as soon as it is known.
    task_runs = 0;
    addsystemtask(reactivate_later, 1, 0);
    clear_log();
    const uint32_t before = host::clock_ms();
    // Does not come back until the request has been sent again and carried out, so the task that
    // reactivates the window has to be in place beforehand and can be removed right after.
    EXPECT_EQ(setdisplaymodeindex(1), 1);
    removesystemtask(reactivate_later);
    EXPECT_FALSE(lines("[INIT] postponed, waiting").empty());
    EXPECT_EQ(lines("[INIT] postponed, retrying").size(), 1u);
    EXPECT_GE(host::clock_ms() - before, 100u);
}

TEST_F(Display, PrimaryFallbacksModeXAndBackPages) {
    // The first surface creation fails, so the requested kind of back surface is given up and the
    // second attempt, for any back surface, succeeds with a flip chain of two pages.
    host::fail_next_call(host::DisplayCall::CreateSurface);
    request(DF_FULLSCREEN, 640, 480, 16);
    EXPECT_EQ(lines("[DDRAW] trying"), (std::vector<std::string>{"[DDRAW] trying for requested backsurface",
                                                                 "[DDRAW] trying for any backsurface"}));
    EXPECT_NE(displaystate().back, nullptr); // the flip chain's back page
    EXPECT_EQ(backwindowdesc()->video, 0xFF);
    EXPECT_EQ(displayrequest().pages, 2);
    restoregraphics();
    resetddraw();
    resetgraphics();

    // Library-memory back buffer: one page and an ordinary window behind it.
    clear_log();
    // With the back buffer in library memory, the back window's video field is 0, against 0xFF for
    // the surface-backed window above.
    request(DF_FULLSCREEN | DF_LIBMEMBACK, 640, 480, 16);
    EXPECT_EQ(lines("[DDRAW] attempting to use library window").size(), 1u);
    EXPECT_EQ(backwindowdesc()->video, 0);
    EXPECT_EQ(backwindowdesc()->width, 640);
    restoregraphics();
    resetddraw();
    resetgraphics();

    // One page with a system-memory back surface.
    clear_log();
    request(DF_FULLSCREEN | DF_ONEPAGE | DF_SYSMEMBACK, 640, 480, 16);
    EXPECT_EQ(lines("[DDRAW] make backbuffer DRAM surface").size(), 1u);
    ASSERT_NE(displaystate().back, nullptr);
    EXPECT_NE(displaystate().back->caps() & host::DDSCAPS_SYSTEMMEMORY, 0u);
    restoregraphics();
    resetddraw();
    resetgraphics();

    clear_log();
    // The host now hands out a ModeX primary, which makes the library create the primary a second
    // time; the query at the end must still answer that the display is ModeX.
    host::display_options().primary_modex = true;
    request(DF_FULLSCREEN, 640, 480, 16);
    EXPECT_EQ(lines("[DDRAW] recreate ModeX primary surface").size(), 1u);
    EXPECT_EQ(isdisplaymodex(), 1);
}

TEST_F(Display, LostSurfacesAreRestoredOrTheModeIsReset) {
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    // A lost surface that can be restored is brought back inside the activation, so the caller
    // sees an ordinary success and just the log tells the difference.
    displaystate().primary->make_lost();
    EXPECT_EQ(activatedisplaywindow(), 1);
    EXPECT_EQ(lines("[DDRAW] SURFACE LOST, RESTORING").size(), 1u);
    EXPECT_EQ(lines("[DDRAW] restore done").size(), 1u);
    deactivatewindow();

    clear_log();
    displaystate().primary->make_lost();
    // Primary and back both refuse one restore, which forces the whole mode to be set up again.
    // The activation still succeeds, now with a lock on a newly made primary.
    displaystate().primary->fail_restores(1);
    displaystate().back->fail_restores(1);
    host::Surface* old = displaystate().primary;
    old->add_ref(); // kept, so that the new page cannot be made at its address
    EXPECT_EQ(activatedisplaywindow(), 1);
    EXPECT_EQ(lines("[DDRAW] restore failed, reiniting").size(), 1u);
    EXPECT_EQ(lines("[DDRAW] reinit lock = 0"), (std::vector<std::string>{"[DDRAW] reinit lock = 0"}));
    EXPECT_NE(displaystate().primary, old);
    EXPECT_EQ(issurfacelocked(), 1);
    deactivatewindow();
    old->release();
}

TEST_F(Display, RelockAtTheSameAddressOrAnotherAndTheInactiveFallback) {
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(activatedisplaywindow(), 1);
    // Nothing happened to the surface, so its address is the same and the lock is held again. The
    // return value tells a drawing loop whether the pointers it holds still apply; 0 below means
    // they do not.
    EXPECT_EQ(relocksurface(nullptr), 1);
    EXPECT_EQ(issurfacelocked(), 1);
    // A reset moves the page: the relock gives up the lock. The old page is kept so that the new one
    // cannot take its memory.
    host::Surface* old = displaystate().primary;
    old->add_ref();
    displaystate().primary->make_lost();
    displaystate().primary->fail_restores(1);
    displaystate().back->fail_restores(1);
    EXPECT_EQ(relocksurface(nullptr), 0);
    EXPECT_EQ(issurfacelocked(), 0);
    old->release();

    // Minimised, full screen: the lock fails without asking the display.
    host::inject_minimise();
    ASSERT_TRUE(wintest::wait_until([] { return iswindowactive() == 0; }));
    // A failed lock still leaves an active window, a substitute of 8x8 pixels, so drawing code
    // that ignores the result writes there. The pixel at 3,3 lies within it.
    EXPECT_EQ(activatedisplaywindow(), 0);
    EXPECT_EQ(activewindow().width, 8);
    EXPECT_EQ(activewindow().height, 8);
    EXPECT_EQ(lockfailed(), 1);
    EXPECT_EQ(isdisplayusable(), 0);
    writepixel(3, 3, 0x1234); // harmless
    host::inject_restore();
    set_active(true);
    EXPECT_EQ(activatedisplaywindow(), 1);
    // The window thread's message trace may still be writing its line: the note can land inside it.
    EXPECT_EQ(occurrences("[DDRAW] locksurface - RESTORED"), 1u) << logged();
    deactivatewindow();
}

TEST_F(Display, LockOwnerAndTheGuard) {
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(activatedisplaywindow(), 1);
    EXPECT_EQ(issurfacelockedbyme(), 1);
    // Both start at -1, so a 0 or 1 must come from the other thread. Plain integers are enough,
    // because the join comes before they are read.
    int32_t elsewhere_any = -1, elsewhere_mine = -1;
    std::thread other([&] {
        elsewhere_any = issurfacelocked();
        elsewhere_mine = issurfacelockedbyme();
    });
    other.join();
    EXPECT_EQ(elsewhere_any, 1);
    EXPECT_EQ(elsewhere_mine, 0);
    // While this thread holds the lock the check returns 0 and files one report with the caller's
    // name in front. Once the window is deactivated the same call returns 1.
    EXPECT_EQ(checksurfacelock("waitkey"), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "waitkey - DO NOT CALL WITH SURFACE LOCKED\n");
    deactivatewindow();
    EXPECT_EQ(issurfacelockedbyme(), 0);
    EXPECT_EQ(checksurfacelock("waitkey"), 1);
}

TEST_F(Display, AModeListThatGrowsStopsAtItsCapacity) {
    // Ten further modes join the host's own twelve, twenty-two in all. The list is cut at its
    // capacity, and the complaint is printed once and not for each mode left over.
    host::display_options().late_modes.assign(10, host::DisplayMode{320, 200, 8});
    request(DF_FULLSCREEN, 640, 480, 16);
    EXPECT_EQ(lines("[DDRAW] DirectDraw lied too badly about the number of modes, must abort search.").size(),
              1u);
    EXPECT_EQ(displaystate().modecount, MODE_LIST_MINIMUM);
}

TEST_F(Display, EightBitPaletteTransferMarksAndClearsTheDirtyRange) {
    request(DF_FULLSCREEN, 640, 480, 8);
    ASSERT_EQ(displaystate().depth, 8u);
    ASSERT_NE(displaystate().palette, nullptr);
    EXPECT_EQ(displaystate().dirtyfirst, 0); // a new display gets every entry
    EXPECT_EQ(displaystate().dirtylast, 255);
    const uint8_t rgb[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    ASSERT_EQ(activatedisplaywindow(), 1); // transfer while locked: the lock is given up and taken again
    setpalette(40, 2, rgb);
    EXPECT_EQ(issurfacelocked(), 1);
    // This is the empty range: first is 256 and last is -1, so first lies beyond last and no entry
    // is inside. After a transfer the range has to return to it, or entries would be sent again.
    EXPECT_EQ(displaystate().dirtyfirst, 256);
    EXPECT_EQ(displaystate().dirtylast, -1);
    const host::PaletteEntry* entries = displaystate().palette->entries();
    // Two entries were given from index 40, three bytes each, so entry 41 takes the second triple,
    // 0x44, 0x55, 0x66.
    EXPECT_EQ(entries[41].red, 0x44);
    EXPECT_EQ(entries[41].blue, 0x66);
    uint32_t words[256];
    getddrawpalette(nullptr, words);
    // A word holds 0xFF on top, then red, green and blue: 0x11, 0x22, 0x33 becomes 0xFF112233.
    EXPECT_EQ(words[40], 0xFF112233u);
    EXPECT_EQ(words[255], 0xFFFFFFFFu); // the default palette was given at start
    deactivatewindow();
}

TEST_F(Display, ADrawIntoTheLockedDisplayGivesTheLockUpAsItGoes) {
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    ShapeSpec full;
    full.name = "FULL";
    full.type = 0x78;
    full.width = 640;
    full.height = 480;
    // Both bytes of a pixel are 0x5A, so it reads as 0x5A5A whichever byte comes first.
    full.data.assign(640 * 480 * 2, 0x5A);
    const std::vector<uint8_t> bytes = writeshapefile({full});
    auto* file =
        static_cast<uint8_t*>(orb::cmn::reservememadr("shapes", static_cast<int32_t>(bytes.size()), 0));
    ASSERT_NE(file, nullptr);
    std::memcpy(file, bytes.data(), bytes.size());
    ASSERT_EQ(activatedisplaywindow(), 1);
    ASSERT_EQ(issurfacelocked(), 1);
    blitshape(shapepointer(file, 0), 0, 0);
    // 640 * 480 is 307,200 pixels; divided by 40,000 that is 7 whole relocks, the remaining 27,200
    // pixels not earning another. The lock must be held again when the draw returns.
    EXPECT_EQ(drawrelocks(), 307200 / RELOCK_PIXELS); // once every 40,000 pixels
    EXPECT_EQ(issurfacelocked(), 1);
    // The very last pixel shows that drawing carried on correctly after the final relock.
    EXPECT_EQ(readpixel(639, 479), 0x5A5Au);
    deactivatewindow();
    // A library window is not a display surface: no relocks.
    WindowDesc* w = createwindow(640, 480, 16, 0);
    activatewindow(w);
    blitshape(shapepointer(file, 0), 0, 0);
    // The count belongs to the latest draw and is not a running total: it was 7 after the draw to
    // the display and is 0 now.
    EXPECT_EQ(drawrelocks(), 0);
    deactivatewindow();
    disposewindow(w);
    orb::cmn::memfree(file);
}

TEST_F(Display, SurfaceQueriesAndTheWindowOrigin) {
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    DisplayState& state = displaystate();
    // The surface comes back with a reference of its own, which the caller has to release;
    // otherwise it would outlive the display.
    host::Surface* back = attachedsurface(state.primary, Attached::Back);
    EXPECT_EQ(back, state.back);
    if (back != nullptr)
        back->release();
    EXPECT_EQ(attachedsurface(state.primary, Attached::ZBuffer), nullptr);
    EXPECT_EQ(surfacewidth(state.primary), 640);
    EXPECT_EQ(surfaceheight(state.primary), 480);
    // 640 pixels of two bytes, with no padding at the end of a row.
    EXPECT_EQ(surfacepitch(state.primary), 1280);
    EXPECT_EQ(surfaceaddress(state.primary), state.primary->pixels());
    EXPECT_EQ(surfacelost(state.primary), 0);
    EXPECT_EQ(ddrawinterface(), state.ddraw);
    restoregraphics();

    // Windowed, the primary is the desktop: points on it move by the client area's origin.
    displaystate().originx = displaystate().originy = -10000;
    request(0, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    host::Point p{3, 4};
    // The client area starts at 192,144, so the point 3,4 becomes 195,148. With no surface given,
    // as for the rectangle below, the coordinates stay as they are.
    addwindoworigin(displaystate().primary, &p);
    EXPECT_EQ(p.x, 3 + (1024 - 640) / 2);
    EXPECT_EQ(p.y, 4 + (768 - 480) / 2);
    host::Rect r{0, 0, 10, 10};
    addwindoworigin(nullptr, &r);
    EXPECT_EQ(r.right, 10);
    int32_t w = 0, h = 0;
    ASSERT_EQ(mainclientsize(&w, &h), 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// Enumeration callback that appends to the vector passed as context. The primary driver is the one
// that comes without an identifier. Returning 1 asks for the next driver; 0 would end the
// enumeration.
int32_t collect_driver(const host::Guid* guid, const char* description, const char*, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(
        std::string(guid == nullptr ? "primary: " : "other: ") + description);
    return 1;
}

TEST_F(Display, AChosenDriverIsAskedForFirstThenTheDefault) {
    host::Guid second{};
    // One byte is enough to tell the drivers apart, and it is what the creation line in the log
    // shows, as 44.
    second[0] = 0x44;
    host::display_options().drivers.push_back({second, "Second display", "display2"});
    std::vector<std::string> drivers;
    ASSERT_EQ(enumddrawdrivers(collect_driver, &drivers), 1);
    EXPECT_EQ(drivers,
              (std::vector<std::string>{"primary: Primary display driver", "other: Second display"}));

    setddrawdriver(&second);
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    EXPECT_EQ(lines("[DDRAW] create"), (std::vector<std::string>{"[DDRAW] create specific HAL"}));
    EXPECT_EQ(lines("[DDRAW] DirectDrawCreate(44)").size(), 1u);
    EXPECT_EQ(host::display_creations(), 1u);
    restoregraphics();

    // A driver the host does not have gives nothing, and the default one is made.
    host::Guid gone{};
    gone[0] = 0x55;
    setddrawdriver(&gone);
    clear_log();
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    EXPECT_EQ(lines("[DDRAW] create"),
              (std::vector<std::string>{"[DDRAW] create specific HAL", "[DDRAW] create default HAL"}));
    const std::vector<std::string> made = lines("[DDRAW] DirectDrawCreate");
    ASSERT_EQ(made.size(), 2u);
    // -2147024809 is 0x80070057, the invalid-argument result. The failed creation gives a null
    // interface, so the default driver is tried next and a working display still results.
    EXPECT_NE(made[0].find("= 0x00000000, count = 2, err = -2147024809"), std::string::npos) << made[0];
    EXPECT_EQ(host::display_creations(), 2u);
    restoregraphics();
    EXPECT_EQ(host::live_display_objects(), 0u); // the first interface went when the second came
}

TEST_F(Display, WithoutTheNewerInterfaceStartUpFails) {
    // A state of its own lets the creation step run alone, without a window or a mode. That step
    // returns null on success and a text naming the failure otherwise.
    DisplayState local;
    host::fail_next_call(host::DisplayCall::QueryDisplay2, host::DDERR_UNSUPPORTED);
    EXPECT_STREQ(createddraw(&local, 0), "FAILED TO ACQUIRE DDRAW2 INTERFACE");
    // -2147467263 is 0x80004001, the value of DDERR_UNSUPPORTED. The first interface was already
    // made when the query failed, so it has to be released again, as the empty state and the
    // object count below confirm.
    EXPECT_EQ(lines("[DDRAW] Query for DirectDraw2"),
              (std::vector<std::string>{"[DDRAW] Query for DirectDraw2, err = -2147467263"}));
    EXPECT_EQ(local.ddraw, nullptr);
    EXPECT_EQ(host::live_display_objects(), 0u);
}

// The capability word from the hardware record, as a table.
TEST_F(Display, TheCapabilityWordFollowsTheHardwareRecord) {
    using namespace host;
    // Three host capability fields go in and one library word is expected. Two rules need
    // combinations: 3D with an aligned destination removes the blit bits though the hardware
    // claims them, and a colour key counts only when hardware assistance comes with a source key.
    struct Case {
        const char* name;
        uint32_t caps, colour_key_caps, surface_caps;
        uint32_t word;
    } cases[] = {
        {"the host's default", default_hardware_caps().caps, 0, default_hardware_caps().surface_caps,
         DC_BLT | DC_BLTCOLORFILL | DC_BLTSTRETCH | DC_CANBLTSYSMEM | DC_FLIP},
        {"3D aligned drops the blits", DDCAPS_3D | DDCAPS_ALIGNBOUNDARYDEST | DDCAPS_BLT | DDCAPS_BLTSTRETCH,
         0, DDSCAPS_FLIP, DC_3D | DC_FLIP},
        {"3D alone keeps them", DDCAPS_3D | DDCAPS_BLT | DDCAPS_CANBLTSYSMEM, 0, 0,
         DC_3D | DC_BLT | DC_CANBLTSYSMEM},
        {"banks and blank information", DDCAPS_BANKSWITCHED | DDCAPS_VBI, 0, 0, DC_BANKSWITCHED | DC_VBI},
        {"hardware key with a source key", DDCAPS_COLORKEYHWASSIST, DDCKEYCAPS_SRCBLT, 0, DC_COLORKEY},
        {"hardware key without one", DDCAPS_COLORKEYHWASSIST, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 2u << 20 is 2 MiB of video memory, checked again below to show that the record really
        // came from this host setup.
        display_options().hardware_caps = {c.caps, c.colour_key_caps, c.surface_caps, 2u << 20, 0};
        DisplayState local;
        clear_log();
        ASSERT_EQ(createddraw(&local, 0), nullptr);
        // The word is kept by the library and not in the local state, so it describes the
        // interface created last and must be read before another one is made.
        EXPECT_EQ(ddrawcaps(), c.word);
        char line[80];
        std::snprintf(line, sizeof line, "[DDRAW] GetCaps (HAL=%08x, HEL=%08x) (err 0)", c.caps,
                      display_options().emulation_caps.caps);
        EXPECT_EQ(lines("[DDRAW] GetCaps"), std::vector<std::string>{line});
        EXPECT_EQ(ddrawvideomemory(), 2u << 20);
        disposewindisplay(&local);
    }
    // The emulation layer reports its own record.
    DisplayState local;
    ASSERT_EQ(createddraw(&local, DF_EMULATION), nullptr);
    // The emulated record has no blits from system memory, which the host's default hardware does
    // have, and it reports no video memory.
    EXPECT_EQ(ddrawcaps(), uint32_t{DC_BLT | DC_BLTCOLORFILL | DC_BLTSTRETCH | DC_FLIP});
    EXPECT_EQ(ddrawvideomemory(), 0u);
    disposewindisplay(&local);
}

TEST_F(Display, ModesCarryRefreshPagesAndTheRecordsAnswer) {
    auto& options = host::display_options();
    options.modes = {{640, 480, 16, 75, true}, {800, 600, 16, 60, false}, {640, 480, 8, 70, true}};
    // Added to the default capabilities rather than replacing them, so blits and flips remain
    // available to the start-up.
    options.hardware_caps.caps |= host::DDCAPS_BANKSWITCHED | host::DDCAPS_VBI;
    options.hardware_caps.video_memory_total = 4u << 20;
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    ASSERT_EQ(displaystate().modecount, 3);
    const DisplayMode* m = displaystate().modes;
    EXPECT_EQ(m[0].refresh, 75u);
    EXPECT_EQ(m[0].pages, 2);
    EXPECT_EQ(m[1].refresh, 60u);
    EXPECT_EQ(m[1].pages, 1);
    const std::vector<std::string> listed = lines("[DDRAW]   ");
    ASSERT_EQ(listed.size(), 3u);
    // The bracketed number is the bytes in a row, 640 * 2 = 1280 here and 800 * 2 = 1600 below. A
    // mode whose last host field is true is listed with two pages, one with false with a single
    // page.
    EXPECT_EQ(listed[0], "[DDRAW]    640x 480x16(16) [1280] 2 pg NF 4cc=00000000");
    EXPECT_EQ(listed[1], "[DDRAW]    800x 600x16(16) [1600] 1 pg ND 4cc=00000000");
    int32_t info[5] = {};
    ASSERT_EQ(getdisplaymodeinfo(1, info), 1);
    EXPECT_EQ(info[4] & (2 | 0x800), 2 | 0x800);
    int32_t banked = -1, depths = 0;
    EXPECT_EQ(getvideomemory(&banked, &depths), 4u << 20);
    EXPECT_EQ(banked, 1);
    // A mask of the depths on offer: the list holds 8-bit and 16-bit modes and yields 1 and 4. On
    // a 5-5-5 display, tested next, 2 stands in place of the 4.
    EXPECT_EQ(depths, 1 | 4);
}

TEST_F(Display, AFiveFiveFiveDisplayRunsAtFifteenRealBits) {
    host::display_options().sixteen_bit_555 = true;
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    // The mode is still asked for and listed as 16 bits; 15 is what the pixel format really uses,
    // and it is the depth that windows and mode queries then report.
    EXPECT_EQ(displaystate().realbits, 15);
    EXPECT_EQ(displaywindowdesc()->bpp, 15);
    int32_t info[5] = {};
    ASSERT_EQ(getdisplaymodeinfo(1, info), 1);
    EXPECT_EQ(info[2], 15);
    int32_t depths = 0;
    getvideomemory(nullptr, &depths);
    EXPECT_EQ(depths, 1 | 2 | 16);
    // Pure red mapped through the display window is red in 5-5-5.
    ASSERT_EQ(activatedisplaywindow(), 1);
    writepixel(3, 2, mapcolour(0xFFFF0000));
    deactivatewindow();
    const host::Surface* primary = displaystate().primary;
    uint16_t pixel;
    std::memcpy(&pixel, primary->pixels() + 2 * primary->pitch() + 3 * 2, 2);
    // 0xFC00 is the top bit, 0x8000, plus five bits of red, 0x7C00. In a 5-6-5 format pure red
    // would be 0xF800, so this value also proves which format the mapping used.
    EXPECT_EQ(pixel, 0xFC00); // red, and the opaque bit
}

TEST_F(Display, NoExclusiveModeIsTriedAgainLater) {
    // Unlike an ordinary failure to set a mode, this result says that another moment may do. The
    // request is postponed and sent again, and the mode must not be marked as failed.
    host::fail_next_call(host::DisplayCall::SetDisplayMode, host::DDERR_NOEXCLUSIVEMODE);
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    // Two prints make up this one line: the announcement has no newline, and the outcome follows
    // it. -2005532447 is 0x887600E1, DDERR_NOEXCLUSIVEMODE.
    const std::string call =
        "[DDRAW] calling IDirectDraw2_SetDisplayMode... [DDRAW] IDirectDraw2_SetDisplayMode";
    EXPECT_EQ(lines("[DDRAW] calling"),
              (std::vector<std::string>{call + " (err=-2005532447)", call + " (err=0)"}));
    EXPECT_EQ(lines("[INIT] postponed, retrying").size(), 1u);
    for (int32_t i = 0; i < displaystate().modecount; ++i)
        EXPECT_EQ(displaystate().modes[i].flags & MODE_FAILED, 0u) << i;
}

TEST_F(Display, FillsBlitsStatusesAndPageLocks) {
    request(DF_FULLSCREEN, 640, 480, 16);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    DisplayState& state = displaystate();
    ASSERT_NE(state.back, nullptr);
    // Right and bottom are exclusive: columns 10 to 13 and rows 20 to 21 are filled, so the pixel
    // at 14,21 stays 0.
    const host::Rect box{10, 20, 14, 22};
    ASSERT_EQ(colourfill(state.back, &box, 0xF800), 1);
    const auto pixel = [](const host::Surface* s, int x, int y) {
        uint16_t p;
        std::memcpy(&p, s->pixels() + y * s->pitch() + x * 2, 2);
        return p;
    };
    EXPECT_EQ(pixel(state.back, 10, 20), 0xF800);
    EXPECT_EQ(pixel(state.back, 13, 21), 0xF800);
    EXPECT_EQ(pixel(state.back, 14, 21), 0);
    EXPECT_EQ(blitstatus(state.back), 1);

    // A 2x2 source turned half round, its black (the key of a 16-bit surface) left out.
    host::Surface* source = makesurface(&state, 2, 2, 16, 0, 0, host::DDSCAPS_OFFSCREENPLAIN, nullptr);
    ASSERT_NE(source, nullptr);
    // Starts at a value other than the expected 0, so the result must come from the surface.
    uint32_t key = 1;
    ASSERT_EQ(source->get_colour_key(host::DDCKEY_SRCBLT, &key), host::DD_OK);
    EXPECT_EQ(key, 0u);
    const host::Rect one{0, 0, 1, 1}, two{1, 1, 2, 2};
    colourfill(source, &one, 0x001F);
    colourfill(source, &two, 0x07E0);
    const host::Rect at{10, 20, 12, 22};
    // The source has 0x001F at 0,0 and 0x07E0 at 1,1, the other two pixels being black. After half
    // a turn those two have changed places, and the black ones are skipped, leaving 0xF800 from
    // the fill.
    ASSERT_EQ(blitsurface(state.back, &at, source, nullptr, 2 | BLIT_SOURCE_KEY), 1);
    EXPECT_EQ(pixel(state.back, 10, 20), 0x07E0);
    EXPECT_EQ(pixel(state.back, 11, 21), 0x001F);
    EXPECT_EQ(pixel(state.back, 11, 20), 0xF800); // the key showed the fill through
    // Without the key flag black is copied too. Mirrored, the top row 0x001F, 0 becomes 0, 0x001F,
    // so the pixel at 10,20 is overwritten with 0.
    ASSERT_EQ(blitsurface(state.back, &at, source, nullptr, BLIT_MIRROR_LEFTRIGHT), 1);
    EXPECT_EQ(pixel(state.back, 11, 20), 0x001F);
    EXPECT_EQ(pixel(state.back, 10, 20), 0);
    EXPECT_EQ(blitsurface(state.back, &at, nullptr, nullptr, 0), 0);
    source->release();
    host::Surface* eight = makesurface(&state, 2, 2, 8, 0, 0, host::DDSCAPS_OFFSCREENPLAIN, nullptr);
    ASSERT_NE(eight, nullptr);
    eight->release(); // not 8-bit here: the display is 16-bit, so the key is 0 again

    // Page locks go through to the window's surface, counted.
    EXPECT_EQ(pagelockwindow(displaywindowdesc()), 1);
    EXPECT_EQ(state.primary->page_locks(), 1u);
    EXPECT_EQ(pageunlockwindow(displaywindowdesc()), 1);
    // One lock was taken and already given back, so a second unlock finds nothing to undo and
    // returns 0.
    EXPECT_EQ(pageunlockwindow(displaywindowdesc()), 0);

    // The flip shows at the next blank; the beam is in it right after the wait for its start.
    EXPECT_EQ(flipstatus(), 1);
    ASSERT_EQ(flipdisplay(1), 1);
    // The flip may or may not have shown by now, so either answer is accepted; after the wait for
    // the blank it must be done.
    EXPECT_GE(flipstatus(), 0);
    ASSERT_EQ(waitverticalblank(1), 1);
    EXPECT_EQ(flipstatus(), 1);
    EXPECT_EQ(verticalblankstatus(), 1);
    EXPECT_EQ(getscanline(), -1);
    // Eight milliseconds take the beam out of the blank and into the picture, where the scan line
    // is a real row between 0 and 480 instead of -1.
    host::advance_clock(8);
    EXPECT_EQ(verticalblankstatus(), 0);
    EXPECT_GT(getscanline(), 0);
    EXPECT_LT(getscanline(), 480);
}

TEST_F(Display, AnEightBitSurfaceKeysItsLastEntry) {
    request(DF_FULLSCREEN, 640, 480, 8);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    host::Surface* eight =
        makesurface(&displaystate(), 4, 4, 8, 0, 0, host::DDSCAPS_OFFSCREENPLAIN, displaystate().palette);
    ASSERT_NE(eight, nullptr);
    uint32_t key = 0;
    ASSERT_EQ(eight->get_colour_key(host::DDCKEY_SRCBLT, &key), host::DD_OK);
    // On an 8-bit display the key is index 255, whereas an off-screen surface on a 16-bit display
    // is keyed on 0.
    EXPECT_EQ(key, 255u);
    EXPECT_EQ(eight->palette(), displaystate().palette);
    eight->release();
}

TEST_F(Display, AWindowedEightBitDisplayReadsThePaletteBack) {
    host::display_options().desktop_bits = 8;
    request(0, 640, 480, 8);
    ASSERT_EQ(graphicsstate(), GRAPHICS_UP);
    ASSERT_EQ(displaystate().depth, 8u);
    ASSERT_NE(displaystate().palette, nullptr);
    const uint8_t rgb[3] = {0x10, 0x20, 0x30};
    setpalette(40, 1, rgb); // gives the whole palette the new display marked
    // Another program changes entry 100 of the shared palette; the next transfer reads it back.
    const host::PaletteEntry changed{1, 2, 3, 0};
    // Writes straight to the palette object, past the library, so the library's own copy of entry
    // 100 is out of date until the next transfer.
    displaystate().palette->set_entries(0, 100, 1, &changed);
    // Just entry 40 is marked this time. Entries outside the marked range are taken from the
    // shared palette, which is how entry 100 arrives, while entry 40 keeps the colour set here.
    setpalette(40, 1, rgb);
    EXPECT_EQ(displaystate().entries[100].red, 1);
    EXPECT_EQ(displaystate().entries[100].blue, 3);
    EXPECT_EQ(displaystate().entries[40].green, 0x20);
    EXPECT_EQ(displaystate().palette->entries()[40].green, 0x20);
    uint8_t back[3] = {};
    // The colour read back reaches the library's ordinary palette as well, and not just the
    // display's list of entries.
    getpalette(100, 1, back);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[2], 3);
}

} // namespace

namespace {

// A P6 picture as 0x00RRGGBB, or nothing.
std::vector<uint32_t> read_ppm(const std::string& path, uint32_t* width, uint32_t* height) {
    const std::string data = orbtest::read_file(path);
    // Stays 0 if the header does not match. On any failure the caller's width and height are left
    // untouched.
    unsigned w = 0, h = 0, max = 0;
    int used = 0;
    // %n stores how many characters were read but is not counted in the result, so three matched
    // numbers are a full header. A maximum of 255 means one byte per channel.
    if (std::sscanf(data.c_str(), "P6 %u %u %u%n", &w, &h, &max, &used) != 3 || max != 255)
        return {};
    // Exactly one whitespace character separates the header from the pixels, so it is skipped by
    // count: the first pixel byte could itself look like a space.
    const size_t start = static_cast<size_t>(used) + 1;
    // Widened to size_t before multiplying, so large sizes do not wrap in 32 bits. Extra bytes at
    // the end are tolerated, missing ones are not.
    if (data.size() < start + size_t{w} * h * 3)
        return {};
    std::vector<uint32_t> rgb(size_t{w} * h);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Read as unsigned bytes; a plain char may be signed, and values from 0x80 up would then
        // spread ones over the other channels.
        const auto* p = reinterpret_cast<const uint8_t*>(data.data() + start + i * 3);
        rgb[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    *width = w;
    *height = h;
    return rgb;
}

// Runs the probe program once for each depth in a headless host, reads the picture it wrote and
// compares the two pixel by pixel. The pair is also saved side by side for viewing.
TEST(DisplayProbe, DrawsTheSamePictureAtSixteenAndEightBits) {
    orbtest::TempDir scratch;
    std::vector<uint32_t> pictures[2];
    uint32_t width = 0, height = 0;
    const char* depths[2] = {"16", "8"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = scratch.path() + "/d" + depths[i] + ".ppm";
        std::vector<std::string> arguments = {"display"};
        // Depth 16 is the program's default, so only the second run names its depth: "display ppm
        // path" against "display 8 ppm path".
        if (i == 1)
            arguments.push_back("8");
        arguments.insert(arguments.end(), {"ppm", path});
        const orbtest::ProcessResult run = orbtest::run_process(
            orbtest::built_program("library_probe"), arguments, {{"ORB99_HOST", "headless"}}, 60000);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("display 640x480x") + depths[i] + " full screen"),
                  std::string::npos);
        pictures[i] = read_ppm(path, &width, &height);
        ASSERT_EQ(width, 640u);
        ASSERT_EQ(height, 480u);
    }
    // Both depths show one picture: the 8-bit one differs only where the palette lacks a colour.
    size_t far = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        const uint32_t a = pictures[0][i], b = pictures[1][i];
        // Sum of the differences in red, green and blue, between 0 and 765. Above 96, an average
        // of 32 per channel, the pixel counts as far off.
        int difference = 0;
        for (int shift : {0, 8, 16})
            difference += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
        far += difference > 96 ? 1 : 0;
    }
    // At most 2 percent may be far off: 307,200 / 50 gives 6,144, and the count must stay below
    // that.
    EXPECT_LT(far, pictures[0].size() / 50);
    EXPECT_EQ(pictures[0][30 * 640 + 30], 0x0000u) << "entry 0 swatch is black";
    // 1290 is two pictures of 640 with a gap of 10 between them. The sheet starts out grey, and
    // columns 640 to 649 keep that colour.
    std::vector<uint32_t> sheet(1290 * 480, 0x404040);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            sheet[y * 1290 + x] = pictures[0][y * 640 + x];
            sheet[y * 1290 + 650 + x] = pictures[1][y * 640 + x];
        }
    const std::string folder = orbtest::bin_dir() + "/screenshots";
    // Does nothing if the folder is already there, so repeated runs overwrite the same picture.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(orbtest::write_png(folder + "/library_display.png", 1290, 480, sheet));
}

} // namespace
