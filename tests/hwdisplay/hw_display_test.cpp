// The hardware display brought up headless: the rendering window and its context on the scripted device
// lists, the framework's start and its boxes, the window procedure's callbacks, the set-up's sizes, the
// flip and the message pump.
#include "hwdisplay/hw_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/program.h"
#include "frontend/flow.h"
#include "host/headless/headless_backend.h"
#include "host/input.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/framework.h"
#include "hwdisplay/framework_errors.h"
#include "hwdisplay/render_window.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;

// Runs the hardware display on the scripted host and checks it by what the host records: client
// sizes, message boxes, presents, queued messages and the saved device file. SetUp puts the host,
// the device choice and the quit request back to a known start, and a test then calls
// setup_hw_display with its own mode, the cursor test excepted, which needs no window. The
// callbacks are plain functions that leave what they were given in namespace-level variables.
// SetUp does not reset those, so a test that uses them must set them first. TearDown undoes the
// display and then counts the host objects left alive.
class HwDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        // The final 1 replaces a value already in the environment, so the device file is written
        // under the temporary directory and not in the user's own configuration.
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        host::reset_windows();
        host::reset_display_host();
        // Copied before it is replaced: the list is shared by the whole process and some tests
        // alter it in place.
        saved = host::device_list_host();
        host::device_list_host() = host::default_device_list(true);
        reset_device_choice();
        host::headless_backend()->clear_message_boxes();
        orb::base::reset_quit_request();
    }
    void TearDown() override {
        // The display goes first, so that the count of live objects below shows whatever a test or
        // the display failed to release.
        reset_hw_display();
        reset_device_choice();
        host::device_list_host() = saved;
        EXPECT_EQ(host::live_display_objects(), 0u);
        host::reset_windows();
        host::reset_display_host();
        orb::base::reset_quit_request();
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string device_config() const { return orbtest::read_file(device_config_path()); }
    orbtest::TempDir config;
    host::DeviceListHost saved;
};

TEST_F(HwDisplayTest, SetUpSizesWindowsAndRemembersFullScreenChoices) {
    struct Case {
        int32_t mode;
        int32_t windowed;
        int32_t width, height;
        bool full_screen;
    } cases[] = {{6, 0, 1600, 1280, true}, {0, 1, 640, 480, false}, {9, 1, 640, 480, false}};
    // The file is removed in each round. Otherwise the one written by the full-screen case would
    // still be there when the windowed cases expect size 0.
    for (const Case& c : cases) {
        std::filesystem::remove(device_config_path());
        setup_hw_display(0, 0, c.mode, c.windowed);
        EXPECT_EQ(get_hw_screen_width(), uint32_t(c.width)) << c.mode;
        EXPECT_EQ(get_hw_screen_height(), uint32_t(c.height)) << c.mode;
        ASSERT_NE(get_hw_window(), 0u);
        host::Rect client;
        // The client area starts at 0, 0, so right and bottom are the width and height without the
        // window's frame.
        host::get_client_rect(get_hw_window(), &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        EXPECT_EQ(get_hw_windowed_flag(), c.full_screen ? 0 : 1);
        EXPECT_NE(get_hw_device(), nullptr);
        EXPECT_EQ(get_hw_acceleration_flag(), 1) << "the headless card counts as one: no warning box";
        EXPECT_TRUE(host::headless_backend()->message_boxes().empty());
        // A full-screen start fills the file it made; a windowed choice is never written.
        const std::string file = device_config();
        if (c.full_screen) {
            ASSERT_EQ(file.size(), DEVICE_CONFIG_SIZE);
            const DeviceConfig read =
                parse_device_config(reinterpret_cast<const uint8_t*>(file.data()), file.size());
            EXPECT_EQ(read.driver_description, "Primary Display Driver");
            // The mode name is 640 x 480 x 16 although this case sets up 1600 x 1280: the stored
            // mode and the size asked for are separate values.
            EXPECT_EQ(read.mode_name, "640 x 480 x 16");
            EXPECT_EQ(read.windowed, 0u);
            EXPECT_EQ(read.valid, 1u);
        } else {
            EXPECT_EQ(file.size(), 0u);
        }
        // The next case has to start with no display and no remembered choice. TearDown repeats
        // both calls after the last round, so they must bear being called twice.
        reset_hw_display();
        reset_device_choice();
    }
}

TEST_F(HwDisplayTest, SoftwareDeviceStartsWithTheNoAccelerationBox) {
    host::device_list_host() = host::default_device_list(false);
    // The list is swapped before the set-up, which picks its device from it. The start still
    // succeeds; the box is a warning.
    setup_hw_display(0, 0, 0, 1);
    EXPECT_EQ(get_hw_acceleration_flag(), 0);
    const auto& boxes = host::headless_backend()->message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, NO_ACCELERATION_TEXT);
}

TEST_F(HwDisplayTest, FailedStartsEndWithCodeOne) {
    // A window on an 8-bit desktop cannot be drawn into: the box, the line, code 1.
    host::device_list_host().desktop_bits = 8;
    // EXPECT_EXIT runs its statement in a child process and matches the text against the child's
    // stderr, so the exit does not end the test run.
    EXPECT_EXIT(setup_hw_display(0, 0, 0, 1), testing::ExitedWithCode(1), "16-bit");
    // The desktop is still at 8 bits here, yet the enumeration message is the one expected: with
    // no drivers the start fails before the depth matters.
    EXPECT_EXIT(
        {
            host::device_list_host().drivers.clear();
            setup_hw_display(0, 0, 0, 1);
        },
        testing::ExitedWithCode(1), "Enumeration failed");
}

void note_exit() {
    // Written to stderr because the callback runs in the child process, where a variable it set
    // would be lost to the test.
    std::fputs("exit callback ran\n", stderr);
}

TEST_F(HwDisplayTest, ClosingQuitsThroughTheFrontEndAndTheEndIsCodeZero) {
    setup_hw_display(0, 0, 0, 1);
    // No pump call follows: the quit request is expected to be set as soon as the close is
    // injected.
    host::inject_close();
    EXPECT_TRUE(orb::base::quit_requested()) << "the close is the program's quit";
    EXPECT_NE(get_hw_window(), 0u) << "the window stays until shutdown ends it";
    set_hw_exit_callback(note_exit);
    EXPECT_EXIT(destroy_main_window_and_exit(), testing::ExitedWithCode(0), "exit callback ran");
}

// The key and mouse callbacks return repaint_answer, so a test chooses their answer before it
// sends a message.
int key_seen = -1, modifiers_seen = -1, mouse_button = 0, repaint_answer = 0, idle_calls = 0;
int on_key(int32_t key, int32_t modifiers) {
    key_seen = key;
    modifiers_seen = modifiers;
    return repaint_answer;
}
int on_mouse(int32_t, int32_t, int32_t button) {
    mouse_button = button;
    return repaint_answer;
}
int on_idle() {
    ++idle_calls;
    // The posted quit ends run_hw_main_loop after one idle call; without it the loop would not
    // return to the test.
    host::post_quit_message(0);
    return 0;
}
// Whether the window waits for a repaint; the paint is then done, so that it waits no more.
bool repaint_waiting(host::WindowHandle window) {
    host::Message message;
    // Both filter bounds are WM_PAINT, so other queued messages stay untouched. The message is
    // left in place because painting, not removal, ends the wait.
    if (!host::peek_message(&message, window, host::WM_PAINT, host::WM_PAINT, host::PM_NOREMOVE))
        return false;
    host::PaintInfo paint;
    host::begin_paint(window, &paint);
    host::end_paint(window, &paint);
    return true;
}

TEST_F(HwDisplayTest, WindowProcedureCallbacks) {
    setup_hw_display(0, 0, 0, 1);
    const host::WindowHandle window = get_hw_window();
    // Uses up a paint owed since the set-up, which would otherwise spoil the first EXPECT_FALSE on
    // repaint_waiting.
    repaint_waiting(window);
    set_hw_key_callback(on_key);
    struct Case {
        uint32_t message;
        uintptr_t key;
        int expected;
    } keys[] = {{host::WM_KEYDOWN, 0x0D, 0x0D},
                {host::WM_KEYDOWN, 0x25, 0x25},
                {host::WM_KEYDOWN, 0x41, -1},
                {0x0102, 'a', 'a'},
                {0x0102, '7', '7'},
                {0x0102, '#', -1}};
    // Key-downs report listed keys and message 0x0102 reports characters: 0x41 as a key-down gives
    // nothing, while 'a' as a character does. The reset to -1 keeps one case's key from passing
    // for the next one's.
    for (const Case& c : keys) {
        key_seen = -1;
        host::send_message(window, c.message, c.key, 0);
        EXPECT_EQ(key_seen, c.expected) << c.key;
    }
    // Shift is injected and pumped, not sent, so that the host's key state holds it down when the
    // next key-down asks for the modifiers.
    host::inject_key(0x2A, false, host::VK_SHIFT, true);
    pump_hw_messages();
    host::send_message(window, host::WM_KEYDOWN, 0x20, 0);
    EXPECT_EQ(modifiers_seen, KEY_SHIFT);
    host::inject_key(0x2A, false, host::VK_SHIFT, false);
    pump_hw_messages();

    // A callback's answer decides the repaint.
    repaint_answer = 0;
    host::send_message(window, host::WM_KEYDOWN, 0x20, 0);
    EXPECT_FALSE(repaint_waiting(window));
    repaint_answer = 1;
    host::send_message(window, host::WM_KEYDOWN, 0x20, 0);
    EXPECT_TRUE(repaint_waiting(window));

    set_mouse_down_callback(on_mouse);
    set_mouse_up_callback(on_mouse);
    // The position is packed with y in the high half and x in the low, here x 10 and y 20. The
    // press takes the mouse capture and the release gives it back.
    host::send_message(window, host::WM_RBUTTONDOWN, 0, (20 << 16) | 10);
    EXPECT_EQ(mouse_button, BUTTON_RIGHT);
    EXPECT_EQ(host::get_capture(), window);
    host::send_message(window, host::WM_RBUTTONUP, 0, (20 << 16) | 10);
    EXPECT_EQ(host::get_capture(), 0u);

    // Minimised, the loop does not call the idle callback; restored, it does.
    set_hw_frame_callback(on_idle);
    idle_calls = 0;
    host::send_message(window, host::WM_SIZE, host::SIZE_MINIMIZED, 0);
    // Posted by hand, since on_idle, which would post it, must not run while the window is
    // minimised.
    host::post_quit_message(0);
    run_hw_main_loop();
    EXPECT_EQ(idle_calls, 0);
    host::send_message(window, host::WM_SIZE, host::SIZE_RESTORED, (480 << 16) | 640);
    run_hw_main_loop();
    EXPECT_EQ(idle_calls, 1);
}

TEST_F(HwDisplayTest, CursorPositionIsRelativeToTheStoredWindowCorner) {
    set_gl_window_geometry(100, 50, 640, 480);
    const int32_t left = 100 + host::get_system_metrics(host::SM_CXFRAME);
    const int32_t top =
        50 + host::get_system_metrics(host::SM_CYFRAME) + host::get_system_metrics(host::SM_CYCAPTION);
    // At 0, 0 the expected values are below zero: a cursor left of or above the client corner is
    // not clamped.
    for (const auto& [cx, cy] : {std::pair{300, 200}, std::pair{0, 0}}) {
        host::set_cursor_pos(cx, cy);
        int32_t x = -1, y = -1;
        get_window_cursor_position(&x, &y);
        EXPECT_EQ(x, cx - left);
        EXPECT_EQ(y, cy - top);
    }
}

TEST_F(HwDisplayTest, FlipPresentsClearsAndPumps) {
    setup_hw_display(0, 0, 0, 0);
    host::Device3D* device = get_hw_device();
    ASSERT_NE(device, nullptr);
    device->clear(host::D3DCLEAR_TARGET, 0xFFC03020, 1.0f);
    // Counted beforehand, so that presents made during the set-up do not matter.
    const uint64_t presents = host::headless_backend()->present_count();
    flip_hw_screen();
    EXPECT_EQ(host::headless_backend()->present_count(), presents + 1);
    const host::Frame& shown = host::headless_backend()->capture();
    ASSERT_FALSE(shown.rgb.empty());
    // Five or six bits per channel survive in a 16-bit pixel, and a five-bit channel moves in
    // steps of 8, hence the tolerance.
    for (int shift : {0, 8, 16}) // what was drawn is on the screen, at 16 bits
        EXPECT_NEAR(int((shown.rgb[0] >> shift) & 0xFF), int((0xC03020u >> shift) & 0xFF), 8) << shift;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    ASSERT_EQ(get_hw_back_buffer()->lock(nullptr, &desc, host::DDLOCK_WAIT), host::DD_OK);
    EXPECT_EQ(*static_cast<uint16_t*>(desc.surface), 0) << "the next page starts cleared";
    get_hw_back_buffer()->unlock(desc.surface);
}

TEST_F(HwDisplayTest, PumpStopsAtTheQuitMessage) {
    setup_hw_display(0, 0, 0, 1);
    const host::WindowHandle window = get_hw_window();
    host::Message message;
    // Empties the queue of what the set-up posted, so that the order below is exactly one move and
    // then the quit.
    while (host::peek_message(&message, 0, 0, 0, host::PM_REMOVE)) {
    }
    host::post_message(window, host::WM_MOVE, 0, 0);
    host::post_quit_message(0);
    EXPECT_EQ(pump_hw_messages(), 0);
    host::post_message(window, host::WM_MOVE, 0, 0);
    EXPECT_TRUE(host::peek_message(&message, 0, 0, 0, host::PM_NOREMOVE));
    // The answer is 0 here too, with no quit in the queue, so it does not tell a quit from an
    // emptied queue.
    EXPECT_EQ(pump_hw_messages(), 0);
    EXPECT_FALSE(host::peek_message(&message, 0, 0, 0, host::PM_NOREMOVE));
}

// A list, where key_seen holds just the last key, so that order and repeats show.
std::vector<std::pair<int, int>> typed;
int on_typed(int32_t key, int32_t modifiers) {
    typed.emplace_back(key, modifiers);
    return 0;
}

// Keys typed on the keyboard reach the key callback through the pump: letters and digits as the
// characters they type, the listed keys once each, with the modifiers held.
TEST_F(HwDisplayTest, TypedKeysReachTheKeyCallbackThroughThePump) {
    setup_hw_display(0, 0, 0, 1);
    set_hw_key_callback(on_typed);
    typed.clear();
    auto press = [](uint8_t scan, uint8_t key) {
        host::inject_key(scan, false, key, true);
        host::inject_key(scan, false, key, false);
    };
    press(0x1E, 'A');
    host::inject_key(0x2A, false, host::VK_SHIFT, true);
    press(0x1E, 'A');
    host::inject_key(0x2A, false, host::VK_SHIFT, false);
    press(0x08, '7');
    press(0x1C, 0x0D);
    press(0x39, 0x20);
    press(0x3B, 0x70); // F1: not a listed key
    press(0x0C, 0xBD); // '-': not a listed character
    pump_hw_messages();
    // Seven presses give five entries. Return and space would appear twice if both their key-down
    // and their character were reported, and Shift itself reports nothing.
    const std::vector<std::pair<int, int>> expected = {
        {'a', 0}, {'A', KEY_SHIFT}, {'7', 0}, {0x0D, 0}, {0x20, 0}};
    EXPECT_EQ(typed, expected);
}

} // namespace
