/*
 * Drives the message pump and its neighbours against the headless host, checking what they leave
 * in pump_state, window_state and the display's surfaces. Events are either injected at once or
 * scripted some milliseconds ahead; a pump that has to wait lets the host clock run to them, so
 * the time elapsed shows which event ended the wait. Events must therefore be scripted before the
 * call that blocks. bring_up comes first in each test, its switches choosing the kind of display.
 */
#include "display_fixture.h"

#include "base/program.h"
#include "host/clock.h"
#include "platform/cdaudio.h"
#include "platform/window.h"

using namespace orb;
using platform::pump_state;

namespace {

TEST_F(DisplayTest, ActiveFrameDrainsAndReturns) {
    ASSERT_EQ(bring_up("/nm"), 1);
    pump_state.screen_dirty = 0;
    host::inject_mouse_move(10, 10);
    const uint32_t before = host::clock_ms();
    platform::process_messages();
    EXPECT_EQ(platform::window_state.mouse_x, 10u);
    // The clock standing still shows that an active pump handles the queue and returns without
    // waiting.
    EXPECT_EQ(host::clock_ms(), before);
    EXPECT_EQ(pump_state.screen_dirty, 0);
    EXPECT_EQ(pump_state.cd_paused, 0);
    EXPECT_EQ(pump_state.restore_pending, 0);
    host::Message left;
    EXPECT_FALSE(host::peek_message(&left, 0, 0, 0, host::PM_NOREMOVE));
}

TEST_F(DisplayTest, MinimisedGameWaitsInThePumpAndComesBackRestored) {
    ASSERT_EQ(bring_up("/nm"), 1);
    fill_back(6);
    platform::flip_screen();
    pump_state.screen_dirty = 0;
    bool lost_while_away = false;
    headless().script_event(0, [] { host::inject_minimise(); });
    // Sampled between the minimise at 0 and the restore at 500, because the surfaces are already
    // restored by the time flip_screen returns.
    headless().script_event(200,
                            [&] { lost_while_away = display().front_surface->is_lost() != host::DD_OK; });
    headless().script_event(500, [] { host::inject_restore(); });
    const uint32_t before = host::clock_ms();
    platform::flip_screen();
    // Leaving the exclusive display lost its pages.
    EXPECT_TRUE(lost_while_away);
    // Only the restore ends the wait: the event at 200 runs inside it without releasing the flip.
    EXPECT_EQ(host::clock_ms() - before, 500u);
    EXPECT_EQ(pump_state.app_active, 1u);
    EXPECT_EQ(pump_state.screen_dirty, 1);
    EXPECT_EQ(display().front_surface->is_lost(), host::DD_OK);
    EXPECT_EQ(display().back_surface->is_lost(), host::DD_OK);
    // CD audio was paused with the game; with none playing it stays marked paused.
    EXPECT_EQ(pump_state.cd_paused, 1);
    // With a disc marked as playing, the same loss and return of activation now clears cd_paused,
    // which stayed 1 above.
    platform::cd_audio.cd_playing = 1;
    host::inject_activation(false);
    headless().script_event(20, [] { host::inject_activation(true); });
    platform::process_messages();
    EXPECT_EQ(pump_state.cd_paused, 0);
    // cd_audio is shared state, so the flag is put back before the test ends.
    platform::cd_audio.cd_playing = 0;
}

TEST_F(DisplayTest, InactiveWindowHoldsThePumpUntilActivated) {
    ASSERT_EQ(bring_up("/nm /ne"), 1);
    host::inject_activation(false);
    // Deactivation takes effect on injection, before the pump has run.
    EXPECT_EQ(pump_state.app_active, 0u);
    headless().script_event(100, [] { host::inject_mouse_move(5, 6); });
    headless().script_event(250, [] { host::inject_activation(true); });
    const uint32_t before = host::clock_ms();
    platform::process_messages();
    EXPECT_EQ(host::clock_ms() - before, 250u);
    EXPECT_EQ(platform::window_state.mouse_x, 5u); // messages go on being handled while it waits
    EXPECT_EQ(pump_state.app_active, 1u);
    EXPECT_EQ(pump_state.screen_dirty, 1);
    // A windowed display keeps its pages.
    EXPECT_EQ(display().front_surface->is_lost(), host::DD_OK);
}

TEST_F(DisplayTest, PausedGameWaitsForABackgroundErase) {
    ASSERT_EQ(bring_up("/nm"), 1);
    // The screen saver command pauses the game; the expose 40 ms later makes the window erase its
    // background, which lifts the pause.
    host::send_message(window(), host::WM_SYSCOMMAND, host::SC_SCREENSAVE, 0);
    headless().script_event(40, [] { host::inject_expose(); });
    const uint32_t before = host::clock_ms();
    platform::process_messages();
    EXPECT_EQ(host::clock_ms() - before, 40u);
    EXPECT_EQ(pump_state.app_paused, 0u);
}

TEST_F(DisplayTest, LostSurfaceIsRestoredWhenTheGameRunsAgain) {
    ASSERT_EQ(bring_up("/nm /nf"), 1);
    display().front_surface->make_lost();
    display().primary_surface->make_lost();
    // Set by hand so that the pump enters its wait; the lost surfaces are restored on the way out
    // of it.
    pump_state.app_paused = 1;
    headless().script_event(10, [] { host::inject_expose(); });
    pump_state.screen_dirty = 0;
    platform::process_messages();
    EXPECT_EQ(display().front_surface->is_lost(), host::DD_OK);
    EXPECT_EQ(display().primary_surface->is_lost(), host::DD_OK);
    EXPECT_EQ(pump_state.screen_dirty, 1);
    // The front page shows again on the next flip.
    display().palette_entries[2] = {0, 255, 0, 0};
    platform::set_ddpal();
    // Index 2 was just made pure green, so a page filled with 2 must read 0x00FF00 once flipped.
    fill_back(2);
    platform::flip_screen();
    EXPECT_EQ(headless().capture().rgb.at(0), 0x00FF00u);
}

TEST_F(DisplayTest, ClosingTheWindowQuitsThroughTheFrontEnd) {
    ASSERT_EQ(bring_up("/nm"), 1);
    host::inject_close();
    platform::process_messages(); // would end the process if the quit were not taken over
    EXPECT_TRUE(base::quit_requested());
    EXPECT_FALSE(host::is_window(window()));
    // Flips go on harmlessly until the front end has left.
    fill_back(1);
    platform::flip_screen();
}

TEST_F(DisplayTest, QuitWhileWaitingInactiveLeavesTheWait) {
    ASSERT_EQ(bring_up("/nm"), 1);
    host::inject_activation(false);
    headless().script_event(30, [] { host::inject_quit(); });
    platform::process_messages();
    EXPECT_TRUE(base::quit_requested());
    EXPECT_EQ(pump_state.app_active, 0u);
    // No event is left over, so the quit at 30 ms was what released the wait, with the window
    // still inactive.
    EXPECT_EQ(headless().scripted_events(), 0u);
}

TEST_F(DisplayTest, ScreenSaverIsHeldOffAndCanBeRestored) {
    ASSERT_EQ(bring_up("/nm"), 1);
    host::system_parameters_info(host::SPI_SETLOWPOWERACTIVE, 0, nullptr, 0); // this one was off already
    platform::disable_screen_saver();
    // Neither 0 nor 1, so a first query that wrote nothing would fail the check.
    uint32_t value = 7;
    for (uint32_t action :
         {host::SPI_GETSCREENSAVEACTIVE, host::SPI_GETLOWPOWERACTIVE, host::SPI_GETPOWEROFFACTIVE}) {
        host::system_parameters_info(action, 0, &value, 0);
        EXPECT_EQ(value, 0u);
    }
    EXPECT_FALSE(headless().screen_saver_allowed());
    platform::restore_screen_saver();
    host::system_parameters_info(host::SPI_GETSCREENSAVEACTIVE, 0, &value, 0);
    EXPECT_EQ(value, 1u);
    host::system_parameters_info(host::SPI_GETLOWPOWERACTIVE, 0, &value, 0);
    // Restoring brings back the settings found earlier, not a blanket 1: low power was off
    // beforehand and stays off.
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(headless().screen_saver_allowed());
}

TEST_F(DisplayTest, MouseCoordinateConversions) {
    struct Case {
        const char* switches;
        // Offset from client to screen co-ordinates: with 4 and 23, the point 100, 50 becomes 104,
        // 73.
        int32_t dx, dy;
    } cases[] = {{"/nm", 0, 0}, {"/nm /ne", 4, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        // The framework runs these once per test, so each case rebuilds the fixture by hand before
        // bringing up its own display.
        TearDown();
        SetUp();
        ASSERT_EQ(bring_up(c.switches), 1);
        int32_t x = 100;
        int32_t y = 50;
        platform::client_to_screen_point(&x, &y);
        EXPECT_EQ(x, 100 + c.dx);
        EXPECT_EQ(y, 50 + c.dy);
        host::Point point{100, 50};
        host::client_to_screen(window(), &point);
        EXPECT_EQ(point.x, x); // the same place the window system finds
        // Converts the same two variables back in place, so the round trip must end at the
        // starting point.
        platform::screen_to_client_point(&x, &y);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 50);
    }
}

} // namespace
