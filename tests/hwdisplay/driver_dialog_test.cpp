// The player's change of 3D driver: the dialog's lists over the device choice, its results, and the change
// that rebuilds the framework, restyles the window and remembers a full-screen choice.
#include "hwdisplay/driver_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "host/headless/headless_backend.h"
#include "hw_fixture.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/render_window.h"
#include "support/child_process.h"

namespace {

using namespace orb::hwdisplay;
using Items = std::vector<std::string>;

host::DialogAnswer answer(std::vector<host::DialogChoice> choices, bool ok = true) {
    return {std::move(choices), ok};
}

const host::RecordedDialog& last_dialog() {
    return host::headless_backend()->dialogs().back();
}

std::string remembered() {
    const std::string bytes = orbtest::read_file(device_config_path());
    const DeviceConfig record =
        parse_device_config(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return bytes.empty() ? "empty"
                         : record.driver_description + "/" + record.mode_name + "/" +
                               std::to_string(record.windowed) + "/" + std::to_string(record.valid);
}

class DriverChangeTest : public orbtest::HeadlessHwDisplay {};

TEST_F(DriverChangeTest, CancelAndUnchangedChoicesKeepTheDevice) {
    host::Device3D* before = get_hw_device();
    const size_t shown = host::headless_backend()->dialogs().size();
    change_hw_driver(); // no answer scripted: cancelled
    ASSERT_EQ(host::headless_backend()->dialogs().size(), shown + 1);
    const host::RecordedDialog& dialog = last_dialog();
    EXPECT_EQ(dialog.title, "Select New Direct3D Driver");
    EXPECT_EQ(dialog.result, 2);
    ASSERT_EQ(dialog.opened.size(), 3u);
    EXPECT_EQ(dialog.opened[0].items, Items{"Primary Display Driver"});
    EXPECT_EQ(dialog.opened[1].items, (Items{"Hardware 3D device", "RGB Software Rasteriser"}));
    EXPECT_EQ(dialog.opened[1].selection, 0);
    EXPECT_EQ(dialog.opened[2].items,
              (Items{"Windowed mode", "640 x 480 x 16", "800 x 600 x 16", "1024 x 768 x 16", "640 x 480 x 32",
                     "800 x 600 x 32", "1024 x 768 x 32"}));
    EXPECT_EQ(dialog.opened[2].selection, 0) << "the window is the current choice";

    // Away and back again is no change.
    host::headless_backend()->script_dialog_answers(
        {answer({{DEVICE_LIST, 1, ""}, {DEVICE_LIST, 0, ""}, {MODE_LIST, -1, "Windowed mode"}})});
    change_hw_driver();
    EXPECT_EQ(last_dialog().result, 2);
    EXPECT_EQ(get_hw_device(), before) << "nothing was rebuilt";
    EXPECT_TRUE(framework.ready);
    EXPECT_EQ(framework.pause_count, 0);
}

TEST_F(DriverChangeTest, ChangesRebuildRestyleAndRememberFullScreenChoices) {
    ASSERT_EQ(remembered(), "empty") << "the windowed start made the file";
    const host::WindowHandle window = get_hw_window();

    // The software device, still in the window: rebuilt on it, nothing written.
    host::headless_backend()->script_dialog_answers({answer({{DEVICE_LIST, -1, "RGB Software Rasteriser"}})});
    change_hw_driver();
    EXPECT_EQ(last_dialog().result, 1);
    EXPECT_EQ(current_device()->name, "RGB Software Rasteriser");
    EXPECT_EQ(last_dialog().closed[2].selection, 0) << "the device keeps the window";
    ASSERT_NE(get_hw_device(), nullptr);
    EXPECT_EQ(get_hw_acceleration_flag(), 0);
    EXPECT_EQ(framework.frame.full_screen, 0u);
    EXPECT_EQ(remembered(), "empty");

    // A full-screen mode: the window loses its frame, the frame takes the mode, the choice is written.
    host::headless_backend()->script_dialog_answers(
        {answer({{DEVICE_LIST, 0, ""}, {MODE_LIST, -1, "800 x 600 x 32"}})});
    change_hw_driver();
    EXPECT_EQ(last_dialog().result, 1);
    EXPECT_EQ(framework.frame.full_screen, 1u);
    EXPECT_EQ(uint32_t(host::get_window_long(window, host::GWL_STYLE)) & ~host::WS_VISIBLE,
              RENDER_STYLE_FULL_SCREEN);
    EXPECT_EQ(current_render_context()->width, 800);
    EXPECT_EQ(current_render_context()->height, 600);
    EXPECT_EQ(get_hw_acceleration_flag(), 1);
    EXPECT_EQ(remembered(), "Primary Display Driver/800 x 600 x 32/0/1");

    // Back into the window it had.
    host::headless_backend()->script_dialog_answers({answer({{MODE_LIST, 0, ""}})});
    change_hw_driver();
    EXPECT_EQ(last_dialog().result, 1);
    EXPECT_EQ(framework.frame.full_screen, 0u);
    EXPECT_EQ(uint32_t(host::get_window_long(window, host::GWL_STYLE)) & ~host::WS_VISIBLE,
              RENDER_STYLE_WINDOWED);
    EXPECT_EQ(current_render_context()->width, 640);
    EXPECT_EQ(current_render_context()->height, 480);
    EXPECT_EQ(remembered(), "Primary Display Driver/800 x 600 x 32/0/1") << "a window is never written";
    EXPECT_TRUE(framework.ready);
    EXPECT_EQ(get_hw_window(), window);
}

// The lists alone, over scripted drivers.
host::Device3DInfo device(const char* name, bool hardware, uint8_t id) {
    host::Device3DInfo out;
    out.guid = host::HARDWARE_DEVICE_GUID;
    out.guid[14] = 0x40;
    out.guid[15] = id;
    out.name = name;
    host::Device3DDesc& desc = hardware ? out.hardware : out.software;
    desc.flags = 1;
    desc.colour_model = hardware ? 0 : host::D3DCOLOR_RGB;
    desc.render_bit_depth = host::DDBD_16 | host::DDBD_32;
    return out;
}

host::Driver3DInfo driver(const char* description, bool primary, bool windowed, uint8_t id) {
    host::Driver3DInfo out;
    out.primary = primary;
    out.guid[0] = id;
    out.description = description;
    out.caps2 = windowed ? host::DDCAPS2_CANRENDERWINDOWED : 0;
    out.modes = {{640, 480, 16}, {800, 600, 16}, {640, 480, 32}};
    out.devices = {device("Card", true, id)};
    return out;
}

class DriverDialogTest : public testing::Test {
protected:
    void SetUp() override { saved = host::device_list_host(); }
    void TearDown() override {
        host::device_list_host() = saved;
        reset_device_choice();
    }
    host::DeviceListHost saved;
};

TEST_F(DriverDialogTest, WindowedModeOnlyForThePrimaryDriversDesktopDevices) {
    struct Case {
        const char* name;
        bool primary_renders_windowed;
        uint32_t desktop_bits;
        bool secondary_current;
        bool listed;
    } cases[] = {
        {"primary, windowed, 32-bit desktop", true, 32, false, true},
        {"primary cannot render in a window", false, 32, false, false},
        {"no mode of the desktop's depth", true, 24, false, false},
        {"a secondary driver", true, 32, true, false},
    };
    for (const Case& c : cases) {
        host::device_list_host().drivers = {driver("Primary", true, c.primary_renders_windowed, 1),
                                            driver("Add-in card", false, true, 2)};
        host::device_list_host().desktop_bits = c.desktop_bits;
        ASSERT_EQ(enumerate_drivers(), 0u) << c.name;
        if (c.secondary_current)
            ASSERT_EQ(select_device(SELECT_SECONDARY_DRIVER, nullptr), 0u);
        else
            device_choice.current_driver = 0;
        EXPECT_EQ(run_driver_dialog(0, c.listed), 2) << c.name;
        const Items& modes = last_dialog().opened[2].items;
        ASSERT_FALSE(modes.empty()) << c.name;
        EXPECT_EQ(modes.front() == WINDOWED_MODE_ITEM, c.listed) << c.name;
        EXPECT_EQ(last_dialog().opened[2].selection, 0) << c.name;
    }
}

TEST_F(DriverDialogTest, ADriverChangeTakesThatDriversDeviceAndMode) {
    host::device_list_host().drivers = {driver("Primary", true, true, 1),
                                        driver("Add-in card", false, true, 2)};
    host::device_list_host().desktop_bits = 32;
    ASSERT_EQ(enumerate_drivers(), 0u);
    host::headless_backend()->script_dialog_answers({answer({{DRIVER_LIST, -1, "Add-in card"}})});
    EXPECT_EQ(run_driver_dialog(0, false), 1);
    EXPECT_EQ(current_driver()->description, "Add-in card");
    EXPECT_EQ(current_mode()->name, "640 x 480 x 16");
    EXPECT_FALSE(current_device()->windowed);
    EXPECT_EQ(last_dialog().closed[2].items.front(), "640 x 480 x 16") << "no window on a secondary driver";

    // Cancel after choosing leaves the choice as it was.
    host::headless_backend()->script_dialog_answers(
        {answer({{DRIVER_LIST, 0, ""}, {MODE_LIST, -1, "800 x 600 x 16"}}, false)});
    EXPECT_EQ(run_driver_dialog(0, false), 2);
    EXPECT_EQ(current_driver()->description, "Add-in card");

    reset_device_choice();
    EXPECT_EQ(run_driver_dialog(0, false), -1) << "no current driver";
}

// The dialog's box on the X screen: its place and size as the server has it, or none.
struct XBox {
    bool shown = false;
    std::string id;
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const XBox&) const = default;
};
XBox dialog_box(const std::string& xwininfo, const std::map<std::string, std::string>& x) {
    XBox box;
    const auto tree = orbtest::run_process(xwininfo, {"-root", "-tree"}, x, 20000);
    for (const std::string& line : orbtest::lines_of(tree.out)) {
        const size_t at = line.find(std::string("\"") + DRIVER_DIALOG_TITLE + "\":");
        if (at == std::string::npos)
            continue;
        // "...: ()  WIDTHxHEIGHT+X+Y  +ABSX+ABSY"
        size_t size = line.find(")", at);
        // A place left of or above the screen reads "+-18".
        std::string place = size != std::string::npos ? line.substr(size + 1) : std::string();
        for (size_t sign = place.find("+-"); sign != std::string::npos; sign = place.find("+-"))
            place.erase(sign, 1);
        int32_t x_rel = 0, y_rel = 0;
        if (size != std::string::npos && std::sscanf(place.c_str(), " %dx%d%d%d %d%d", &box.width,
                                                     &box.height, &x_rel, &y_rel, &box.left, &box.top) == 6)
            box.shown = true;
        const size_t id = line.find_first_not_of(' ');
        box.id = line.substr(id, line.find(' ', id) - id);
    }
    return box;
}

// On a 1024 x 768 screen, the dialog's boxes as a player meets them (Return on each one's choice): every
// box lies whole on the screen, its last entry and Cancel within reach of the mouse.
TEST(DriverDialogOnScreen, EveryBoxFitsA1024WideScreen) {
    const std::string xvfb = orbtest::find_program("Xvfb"), xdotool = orbtest::find_program("xdotool"),
                      xwininfo = orbtest::find_program("xwininfo");
    if (xvfb.empty() || xdotool.empty() || xwininfo.empty())
        GTEST_SKIP() << "Xvfb, xdotool or xwininfo is not installed";
    orbtest::Child server(xvfb, {"-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                          3);
    const std::string display = server.started() ? server.read_line(10000) : std::string();
    if (display.empty())
        GTEST_SKIP() << "Xvfb could not start";
    orbtest::TempDir scratch;
    const std::string probe_errors = scratch.path() + "/probe-errors.txt";
    orbtest::Child probe(orbtest::built_program("driver_dialog_probe"), {},
                         {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "XDG_RUNTIME_DIR=" + scratch.path(),
                          "XDG_CONFIG_HOME=" + scratch.path()},
                         1, probe_errors);
    const std::map<std::string, std::string> x = {{"DISPLAY", ":" + display}};
    // Each box replaces the one answered before it, in the same window when the server hands its id on:
    // a box is new once the answered one has gone or changed. The bound only keeps a hung probe from
    // holding the test.
    XBox answered;
    int32_t boxes = 0;
    // A probe that has ended shows no more boxes: one last look, then none.
    bool last_look = false;
    for (int32_t looks = 0; looks < 4000 && boxes < 3 && !last_look; ++looks) {
        last_look = probe.ended();
        const XBox box = dialog_box(xwininfo, x);
        if (!box.shown) {
            answered = XBox{};
            continue;
        }
        if (box == answered)
            continue;
        // A box listed before it is mapped cannot take the key yet.
        const auto viewable = orbtest::run_process(xwininfo, {"-id", box.id}, x, 20000);
        if (viewable.out.find("IsViewable") == std::string::npos)
            continue;
        ++boxes;
        EXPECT_GE(box.left, 0) << "box " << boxes << " is " << box.width << " wide at " << box.left;
        EXPECT_LE(box.left + box.width, 1024)
            << "box " << boxes << " is " << box.width << " wide at " << box.left;
        answered = box;
        orbtest::run_process(xdotool, {"windowfocus", "--sync", box.id, "key", "Return"}, x, 20000);
    }
    // Short of three boxes, the server's windows as they stand tell a box nobody saw from a probe that
    // showed none.
    EXPECT_EQ(boxes, 3) << "the driver, the device and the mode; the server's windows:\n"
                        << (boxes == 3 ? std::string()
                                       : orbtest::run_process(xwininfo, {"-root", "-tree"}, x, 20000).out)
                        << (!probe.ended() ? std::string("the probe is still running")
                            : WIFSIGNALED(probe.end_status())
                                ? "the probe ended on signal " + std::to_string(WTERMSIG(probe.end_status()))
                                : "the probe exited " + std::to_string(WEXITSTATUS(probe.end_status())))
                        << "; its errors:\n"
                        << orbtest::read_file(probe_errors);
    const std::string said = probe.read_line(30000);
    EXPECT_EQ(said.rfind("result ", 0), 0u) << said;
}

} // namespace
