// Keys typed at the real window under a virtual X server reach the key table through the window's key
// messages, and the keyboard device and its controller record through the input devices. Joysticks come
// through SDL's virtual devices, with or without the game-controller mapping.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"
#include "support/support.h"

namespace {

using orbtest::Child;
using orbtest::find_program;

class RealKeyboard : public testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = find_program("Xvfb");
        xdotool = find_program("xdotool");
        if (xvfb.empty() || xdotool.empty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        server = std::make_unique<Child>(
            xvfb,
            std::vector<std::string>{"-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, 3);
        display = server->started() ? server->read_line(10000) : std::string();
        if (display.empty())
            GTEST_SKIP() << "Xvfb could not start";
    }

    void start_probe(const std::string& mode) {
        probe = std::make_unique<Child>(
            orbtest::built_program("sdl_input_probe"), std::vector<std::string>{mode},
            std::vector<std::string>{"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11",
                                     "SDL_RENDER_DRIVER=software", "XDG_RUNTIME_DIR=" + scratch.path()},
            1);
        ASSERT_EQ(probe->read_line(20000), "ready");
        // The full-screen window lies under the pointer, which gives it the keys. The 640x480 page sits
        // at 80, 60 of the 800x600 screen.
        xdo({"mousemove", "400", "300"});
        usleep(200 * 1000);
    }

    void xdo(const std::vector<std::string>& arguments) {
        const auto result = orbtest::run_process(xdotool, arguments, {{"DISPLAY", ":" + display}});
        EXPECT_EQ(result.exit_code, 0) << result.err;
    }

    // Reads the probe's state lines until one starts with `wanted`; false when none does within 5 seconds.
    bool wait_for(const std::string& wanted) {
        for (std::string line = probe->read_line(5000); !line.empty(); line = probe->read_line(5000))
            if (line.compare(0, wanted.size(), wanted) == 0)
                return true;
        return false;
    }

    orbtest::TempDir scratch;
    std::string xdotool;
    std::string display;
    std::unique_ptr<Child> server;
    std::unique_ptr<Child> probe;
};

TEST_F(RealKeyboard, KeyMessagesRecordPressesInTheKeyTable) {
    start_probe("messages");
    EXPECT_TRUE(wait_for("left=0 right=0 directions=0 buttons=0"));
    xdo({"keydown", "Left"});
    EXPECT_TRUE(wait_for("left=128 right=0 directions=0 buttons=0"));
    // Key messages record presses only: with no device read, Left stays set after its release.
    xdo({"keyup", "Left"});
    xdo({"key", "Right"});
    EXPECT_TRUE(wait_for("left=128 right=128 directions=0 buttons=0"));
}

TEST_F(RealKeyboard, TheKeyboardDeviceSetsAndClearsKeysAndFillsItsRecord) {
    start_probe("devices");
    EXPECT_TRUE(wait_for("left=0 right=0 directions=0 buttons=0"));
    xdo({"keydown", "Left"});
    EXPECT_TRUE(wait_for("left=128 right=0 directions=4 buttons=0"));
    xdo({"keydown", "1"}); // game button 1 until the settings map others
    EXPECT_TRUE(wait_for("left=128 right=0 directions=4 buttons=1"));
    xdo({"keyup", "Left"});
    xdo({"keyup", "1"});
    EXPECT_TRUE(wait_for("left=0 right=0 directions=0 buttons=0 mouse=320,240,0"));

    // The mouse device: the pointer in the page's co-ordinates and its buttons.
    xdo({"mousemove", "480", "360"});
    EXPECT_TRUE(wait_for("left=0 right=0 directions=0 buttons=0 mouse=400,300,0"));
    xdo({"mousedown", "3"});
    EXPECT_TRUE(wait_for("left=0 right=0 directions=0 buttons=0 mouse=400,300,2"));
}

TEST(SdlJoysticks, PadsAndPlainJoysticksReadThroughTheGame) {
    orbtest::TempDir scratch;
    const auto result =
        orbtest::run_process(orbtest::built_program("sdl_joystick_probe"), {},
                             {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", scratch.path()}});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The pad: 11 buttons and its two triggers; face button B is the second. Its d-pad steers as the
    // stick does. The plain joystick keeps its own axes and buttons.
    EXPECT_EQ(result.out, "joysticks=2 buttons=13,6\n"
                          "stick left, B: 0 directions=4 buttons=2\n"
                          "stick inside the dead zone: 0 directions=0 buttons=0\n"
                          "d-pad up right, right trigger: 0 directions=9 buttons=1000\n"
                          "plain stick down, button 6: 1 directions=2 buttons=20\n");
}

} // namespace
