/*
 * Runs the game's window procedures against a headless window. The usual path is to bring up the
 * display with a set of command-line switches, inject input into the host and pump the messages,
 * after which the tests read the shared window state, pump state and key table. Injected input has
 * no effect before the pump, while messages sent directly and calls to the hooks give their result
 * at once. Tests that need a second mode tear the fixture down and set it up again, since a second
 * main window is refused.
 */
#include "base/program.h"
#include "display_fixture.h"

using namespace orb;
using platform::pump_state;
using platform::window_state;

namespace {

void pump() {
    platform::process_messages();
}

TEST_F(DisplayTest, MainWindowTakesItsStyleAndClientSizeFromTheMode) {
    // With a frame the window measures 648 by 507 around a client area of 640 by 480: 4 on the
    // left, right and bottom, and 23 on top for border and caption.
    struct Case {
        const char* switches;
        uint32_t style;
        host::Rect rect;
        bool resizable;
    } cases[] = {
        {"/nm", 0x80080000, {0, 0, 640, 480}, false},
        // The frame and caption go around a client area of the screen's size.
        {"/nm /ne", 0x80CF0000, {0, 0, 648, 507}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        // The fixture is already set up when the test begins. Starting afresh in every round lets
        // a window be created for the next set of switches.
        TearDown();
        SetUp();
        ASSERT_EQ(bring_up(c.switches), 1);
        host::Rect rect;
        ASSERT_TRUE(host::get_window_rect(window(), &rect));
        EXPECT_EQ(rect.right - rect.left, c.rect.right);
        EXPECT_EQ(rect.bottom - rect.top, c.rect.bottom);
        host::Rect client;
        host::get_client_rect(window(), &client);
        EXPECT_EQ(client.right, 640);
        EXPECT_EQ(client.bottom, 480);
        const host::HeadlessWindow* shown = headless().window(window());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->visible);
        EXPECT_EQ(shown->setup.resizable, c.resizable);
        EXPECT_EQ(shown->setup.title, "ORB 99");
        // The window can also be found by class name and title, the way another process would look
        // for it.
        EXPECT_EQ(host::find_window("The Tallow Forge Ltd", "ORB 99"), window());
    }
}

TEST_F(DisplayTest, OnlyOneMainWindow) {
    ASSERT_EQ(bring_up("/nm"), 1);
    platform::WindowHandle second = 0;
    EXPECT_EQ(platform::create_main_window(&second, 1), 0);
    // A refusal leaves the handle at 0, so the caller cannot take it for a window.
    EXPECT_EQ(second, 0u);
    // Once the window is gone, the instance lock still stands for it.
    host::reset_windows();
    EXPECT_EQ(platform::create_main_window(&second, 1), 0);
    host::release_instance();
    EXPECT_EQ(platform::create_main_window(&second, 1), 1);
    EXPECT_NE(second, 0u);
}

TEST_F(DisplayTest, KeyMessagesReachTheKeyTable) {
    ASSERT_EQ(bring_up("/nm"), 1);
    // An extended key is mostly stored 128 above its scan code, so 72 becomes 200 and the arrows
    // stay apart from the number pad. The exceptions are listed too: extended 42 goes to 54, 69
    // stays at 69, and codes without an entry, such as 105, record nothing.
    struct Case {
        uint8_t scan_code;
        bool extended;
        uint8_t virtual_key;
        int entry; // -1: nothing recorded
    } cases[] = {
        {30, false, 'A', 30},  {1, false, 0x1B, 1},   {104, false, 0, 104},  {105, false, 0, -1},
        {72, true, 0x26, 200}, {80, true, 0x28, 208}, {75, true, 0x25, 203}, {77, true, 0x27, 205},
        {28, true, 0x0D, 156}, {29, true, 0x11, 157}, {42, true, 0x10, 54},  {53, true, 0x6F, 181},
        {69, true, 0x90, 69},  {71, true, 0x24, 199}, {83, true, 0x2E, 211}, {91, true, 0x5B, -1},
        {56, true, 0x12, -1}, // a system key: its release clears it again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scan_code));
        platform::reset_window_state();
        host::inject_key(c.scan_code, c.extended, c.virtual_key, true);
        pump();
        // The key is pressed and released before the table is read, yet the entry still holds 128.
        // An ordinary release does not clear it, so a short tap is not lost between two reads.
        host::inject_key(c.scan_code, c.extended, c.virtual_key, false);
        pump();
        int recorded = -1;
        // The whole table is searched, so a key that also marks a wrong entry is caught.
        for (int entry = 0; entry < 256; ++entry)
            if (platform::key_state_table[entry] != 0) {
                EXPECT_EQ(recorded, -1) << "second entry " << entry;
                recorded = entry;
            }
        EXPECT_EQ(recorded, c.entry);
        if (recorded >= 0) {
            EXPECT_EQ(platform::key_state_table[recorded], 128);
        }
    }
    // Auto-repeat keeps the key down; during a match nothing is recorded.
    platform::reset_window_state();
    host::inject_key(72, true, 0x26, true);
    host::inject_key(72, true, 0x26, true);
    pump();
    EXPECT_EQ(platform::key_state_table[200], 128);
    host::inject_key(72, true, 0x26, false);
    base::switches.window_keys_enabled = 0;
    platform::reset_window_state();
    host::inject_key(30, false, 'A', true);
    pump();
    EXPECT_EQ(platform::key_state_table[30], 0);
}

TEST_F(DisplayTest, AltAndF10AreKeysNotTheWindowMenu) {
    ASSERT_EQ(bring_up("/nm"), 1);
    host::inject_key(56, false, host::VK_MENU, true);
    pump();
    EXPECT_EQ(platform::key_state_table[56], 128);
    // Alt+F4 does not close the window: the system key never reaches the default procedure.
    host::inject_key(62, false, host::VK_F4, true);
    pump();
    host::inject_key(62, false, host::VK_F4, false);
    host::inject_key(56, false, host::VK_MENU, false);
    pump();
    EXPECT_EQ(platform::key_state_table[56], 0);
    EXPECT_TRUE(host::is_window(window()));
    // F10 arrives as a system key even without Alt. Unlike the ordinary keys above, such keys have
    // their entry cleared by the release.
    host::inject_key(68, false, host::VK_F10, true);
    pump();
    EXPECT_EQ(platform::key_state_table[68], 128);
    host::inject_key(68, false, host::VK_F10, false);
    pump();
    EXPECT_EQ(platform::key_state_table[68], 0);
    EXPECT_TRUE(host::is_window(window()));
    EXPECT_FALSE(base::quit_requested());
    // The keyboard's window-menu command is swallowed.
    EXPECT_EQ(host::send_message(window(), host::WM_SYSCOMMAND, host::SC_KEYMENU, 0), 0);
}

TEST_F(DisplayTest, SystemCommandsThatTakeTheWindowAwayPauseInstead) {
    ASSERT_EQ(bring_up("/nm"), 1);
    for (uintptr_t command :
         {host::SC_MINIMIZE, host::SC_TASKLIST, host::SC_SCREENSAVE, host::SC_MONITORPOWER}) {
        SCOPED_TRACE(command);
        // Cleared in every round, so each command has to set the pause by itself.
        pump_state.app_paused = 0;
        // The result 0 marks the command as handled. It does not go on to the default procedure,
        // which would minimise the window or start the screen saver.
        EXPECT_EQ(host::send_message(window(), host::WM_SYSCOMMAND, command, 0), 0);
        EXPECT_EQ(pump_state.app_paused, 1u);
        EXPECT_FALSE(host::is_iconic(window()));
    }
    // A background-erase message lets the game go on.
    host::inject_expose();
    pump();
    EXPECT_EQ(pump_state.app_paused, 0u);
    EXPECT_EQ(pump_state.screen_dirty, 1);
}

TEST_F(DisplayTest, MouseMessagesKeepPositionAndButtons) {
    ASSERT_EQ(bring_up("/nm"), 1);
    host::inject_mouse_move(123, 456);
    host::inject_mouse_button(0, true, 123, 456);
    host::inject_mouse_button(1, true, 123, 456);
    pump();
    EXPECT_EQ(window_state.mouse_x, 123u);
    EXPECT_EQ(window_state.mouse_y, 456u);
    // The buttons are bits: button 0 counts 1 and button 1 counts 2, so both give 3, and releasing
    // button 0 leaves 2.
    EXPECT_EQ(window_state.mouse_buttons, 3);
    host::inject_mouse_button(0, false, 123, 456);
    // Captured outside the client area: taken unsigned.
    host::inject_mouse_move(-1, -5);
    pump();
    EXPECT_EQ(window_state.mouse_buttons, 2);
    // The position is kept as 16 bits without a sign: -1 reads as 65535 and -5 as 65536 - 5 =
    // 65531. Code that uses it must expect values far beyond the screen.
    EXPECT_EQ(window_state.mouse_x, 65535u);
    EXPECT_EQ(window_state.mouse_y, 65531u);
}

TEST_F(DisplayTest, CursorShowsOnceOverTheFrame) {
    ASSERT_EQ(bring_up("/nm /ne"), 1);
    // The system counts shows and hides, and the cursor is visible from 0 upwards. This hide takes
    // the count to -1 and the first move over the frame back to 0. The hide at the end returns -1;
    // a second show would have made it 0.
    host::show_cursor(false); // as the start-up does
    EXPECT_FALSE(headless().cursor_shown());
    host::inject_frame_mouse_move(2, 2);
    host::inject_frame_mouse_move(3, 3);
    pump();
    EXPECT_EQ(window_state.cursor_shown, 1u);
    EXPECT_TRUE(headless().cursor_shown());
    EXPECT_EQ(host::show_cursor(false), -1); // shown once, not twice
}

TEST_F(DisplayTest, CdNotificationAndUnknownMessages) {
    ASSERT_EQ(bring_up("/nm"), 1);
    EXPECT_EQ(platform::game_message_hook(window(), host::MM_MCINOTIFY, host::MCI_NOTIFY_SUCCESSFUL, 0), 0);
    // The hook returns 0 for a message it has dealt with and 1 for one it leaves to others, which
    // here includes a notification with a different code.
    EXPECT_EQ(platform::game_message_hook(window(), host::MM_MCINOTIFY, 4, 0), 1);
    EXPECT_EQ(platform::game_message_hook(window(), 0x7FFF, 0, 0), 1);
    EXPECT_EQ(platform::mouse_message_hook(window(), host::WM_KEYDOWN, 0, 0), 1);
}

TEST_F(DisplayTest, WindowedPaintCopiesTheFrontPageExclusiveDoesNot) {
    ASSERT_EQ(bring_up("/nm /ne"), 1);
    // Entry 3 is made pure blue and handed to the display palette before the page is filled with
    // 3, so the pixel read back proves that both the copy and the colours are right.
    display().palette_entries[3] = {0, 0, 255, 0};
    platform::set_ddpal();
    fill_back(3);
    platform::flip_screen(); // invalidates the window; the pump paints it
    EXPECT_EQ(headless().capture().rgb.at(320 * 240), 0x0000FFu);
    // The paint recorded the client area's place on the screen for the remapped copy.
    EXPECT_EQ(display().remap_dest_rect.left, 4);
    EXPECT_EQ(display().remap_dest_rect.top, 23);
    EXPECT_EQ(display().remap_dest_rect.right, 644);

    TearDown();
    SetUp();
    ASSERT_EQ(bring_up("/nm"), 1);
    host::invalidate_rect(window(), nullptr, false);
    // The old rectangle is taken before the pump delivers the paint message, so an unchanged value
    // shows that painting in this mode records nothing.
    const host::Rect before = display().remap_dest_rect;
    pump();
    EXPECT_EQ(display().remap_dest_rect.right, before.right);
}

} // namespace
