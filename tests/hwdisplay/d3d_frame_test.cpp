/*
 * Builds, shows, moves and destroys a D3DFrame on the headless display host, covering full-screen
 * and windowed frames, depth formats and calls made to fail. The fixture gives each test a fresh
 * window, an empty frame and a card description that tests copy or pass to d3d_frame_init. Its
 * teardown destroys the frame and then counts live display objects, so each fixture test is also a
 * leak check. The last test works on the global framework and device choice instead, and has to
 * put both back itself.
 */
#include "hwdisplay/d3d_frame.h"

#include <gtest/gtest.h>

#include <array>

#include "host/headless/headless_backend.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/framework_errors.h"

namespace {

using namespace orb::hwdisplay;

intptr_t plain_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return host::def_window_proc(window, message, wparam, lparam);
}

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        host::reset_windows();
        host::reset_display_host();
        host::WindowClass window_class;
        window_class.procedure = plain_procedure;
        window_class.class_name = "frame";
        ASSERT_TRUE(host::register_class(window_class));
        window = host::create_window(0, "frame", "", host::WS_CAPTION | host::WS_VISIBLE, 0, 0, 320, 240, 0);
        ASSERT_NE(window, 0u);
        card.flags = 1;
    }
    // Runs after tests that already destroyed their frame or never built one, so d3d_frame_destroy
    // has to return 0 for an empty frame too. The live objects are counted before
    // reset_display_host, while the count still reflects what the test left behind.
    void TearDown() override {
        EXPECT_EQ(d3d_frame_destroy(frame), 0u);
        EXPECT_EQ(host::live_display_objects(), 0u);
        host::destroy_window(window);
        host::reset_windows();
        host::reset_display_host();
    }
    host::WindowHandle window = 0;
    host::Device3DDesc card;
    D3DFrame frame;
};

TEST_F(FrameTest, FullScreenMakesChainDepthAndDevice) {
    const host::DisplayMode mode{640, 480, 16};
    ASSERT_EQ(
        d3d_frame_init(frame, window, card, &mode, FRAME_FULL_SCREEN | FRAME_BACK_BUFFER | FRAME_Z_BUFFER),
        0u);
    ASSERT_NE(frame.device, nullptr);
    EXPECT_EQ(frame.render_target, frame.back_buffer);
    ASSERT_NE(frame.z_buffer, nullptr);
    EXPECT_EQ(frame.width, 640u);
    EXPECT_NE(frame.z_buffer->caps() & host::DDSCAPS_VIDEOMEMORY, 0u) << "a card's depth lives on the card";
    EXPECT_EQ(d3d_frame_show(frame), 0u);
    // d3d_frame_show reports the loss to its caller; the separate restore call is what brings the
    // primary back to DD_OK.
    frame.primary->make_lost();
    EXPECT_EQ(d3d_frame_show(frame), uint32_t(host::DDERR_SURFACELOST));
    d3d_frame_restore_surfaces(frame);
    EXPECT_EQ(frame.primary->is_lost(), host::DD_OK);
}

// One frame is reused for init after init, so a failed init has to leave it empty enough for the
// next.
TEST_F(FrameTest, DepthFreeDevicesAndFailures) {
    const host::DisplayMode mode{640, 480, 16};
    host::Device3DDesc hsr = card;
    // A device with this capability needs no depth buffer, so init succeeds with z_buffer null
    // although FRAME_Z_BUFFER was asked for.
    hsr.raster_caps = host::D3DPRASTERCAPS_ZBUFFERLESSHSR;
    ASSERT_EQ(
        d3d_frame_init(frame, window, hsr, &mode, FRAME_FULL_SCREEN | FRAME_BACK_BUFFER | FRAME_Z_BUFFER),
        0u);
    EXPECT_EQ(frame.z_buffer, nullptr);
    EXPECT_EQ(d3d_frame_destroy(frame), 0u);

    const host::DisplayMode palettised{640, 480, 8};
    EXPECT_EQ(d3d_frame_init(frame, window, card, &palettised, FRAME_FULL_SCREEN | FRAME_Z_BUFFER),
              ERR_NEEDS_16_BIT_DESKTOP);
    EXPECT_EQ(frame.display, nullptr) << "nothing stays after a failure";
    // Full screen needs a mode and every frame needs a window; leaving out either gives
    // 0x80070057, the standard invalid-argument code.
    EXPECT_EQ(d3d_frame_init(frame, window, card, nullptr, FRAME_FULL_SCREEN), 0x80070057u);
    EXPECT_EQ(d3d_frame_init(frame, 0, card, &mode, 0), 0x80070057u);
    // The injected failure is spent on one call, so it is armed again before the next init. The
    // code returned tells which step failed: 0x82000002 for the cooperative level, 0x82000004 for
    // the device.
    host::fail_next_call(host::DisplayCall::SetCooperativeLevel);
    EXPECT_EQ(d3d_frame_init(frame, window, card, &mode, FRAME_FULL_SCREEN), 0x82000002u);
    host::fail_next_call(host::DisplayCall::CreateDevice);
    EXPECT_EQ(d3d_frame_init(frame, window, card, &mode, FRAME_FULL_SCREEN | FRAME_BACK_BUFFER), 0x82000004u);
    // Checked here, ahead of the teardown's own destroy, to show that the failed inits released
    // whatever they had already created.
    EXPECT_EQ(host::live_display_objects(), 0u);
}

TEST_F(FrameTest, WindowedWithoutBackBufferOnlyReportsLostState) {
    ASSERT_EQ(d3d_frame_init(frame, window, card, nullptr, FRAME_Z_BUFFER), 0u);
    EXPECT_EQ(frame.back_buffer, nullptr);
    // With no back buffer, drawing goes straight to the primary. Showing then has nothing to copy,
    // but it must still notice a lost surface.
    EXPECT_EQ(frame.render_target, frame.primary);
    EXPECT_EQ(d3d_frame_show(frame), 0u);
    frame.primary->make_lost();
    EXPECT_EQ(d3d_frame_show(frame), uint32_t(host::DDERR_SURFACELOST));
    D3DFrame none;
    EXPECT_EQ(d3d_frame_show(none), ERR_NO_PRIMARY_TO_SHOW);
}

// An array lets one expectation compare all four sides and print them when they differ.
std::array<int32_t, 4> corners(const host::Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

TEST_F(FrameTest, WindowedRectanglesFollowAMove) {
    for (const uint32_t flags : {FRAME_BACK_BUFFER, 0u}) {
        ASSERT_EQ(d3d_frame_init(frame, window, card, nullptr, flags | FRAME_Z_BUFFER), 0u);
        // Copied before the move, since without a back buffer the move changes frame.view.
        const host::Rect view = frame.view;
        const int32_t w = int32_t(frame.width), h = int32_t(frame.height);
        d3d_frame_move(frame, 40, 25);
        EXPECT_EQ(corners(frame.screen), corners({40, 25, 40 + w, 25 + h})) << flags;
        // A back buffer keeps its own coordinates wherever the window goes. Without one the
        // primary is the target, so the view has to be the window's place on the screen, here from
        // 40, 25 to 40 + w, 25 + h.
        EXPECT_EQ(corners(frame.view), corners(flags ? view : frame.screen))
            << "the view follows only without a back buffer";
        EXPECT_EQ(d3d_frame_destroy(frame), 0u);
    }
    const host::DisplayMode mode{640, 480, 16};
    ASSERT_EQ(d3d_frame_init(frame, window, card, &mode, FRAME_FULL_SCREEN | FRAME_BACK_BUFFER), 0u);
    d3d_frame_move(frame, 40, 25);
    EXPECT_EQ(corners(frame.screen), corners({0, 0, 640, 480})) << "full screen stays put";
}

TEST_F(FrameTest, DepthFormatSearch) {
    const auto depth = [](uint32_t flags, uint32_t bits) {
        host::PixelFormat f;
        f.flags = flags;
        f.bit_count = bits;
        // Left at 0 so that the size of 32 expected below can only come from the search itself.
        f.size = 0;
        return f;
    };
    const uint32_t z = host::DDPF_ZBUFFER, zs = host::DDPF_ZBUFFER | host::DDPF_STENCILBUFFER;
    const struct {
        std::vector<host::PixelFormat> offered;
        uint32_t flags;
        int32_t taken; // index into offered, -1: none
    } cases[] = {
        {{depth(z, 24), depth(z, 32)}, 0, 1},               // a later match replaces an earlier
        {{depth(z, 24), depth(z, 16), depth(z, 32)}, 0, 1}, // the first 16-bit one ends the search
        {{depth(zs, 16), depth(z, 24)}, 0, 1},              // stencil formats are not plain depth
        {{depth(zs, 32), depth(z, 16)}, FRAME_STENCIL, 0},
        {{depth(z, 16)}, FRAME_STENCIL, -1},
        {{}, 0, -1},
    };
    for (const auto& c : cases) {
        host::PixelFormat out = depth(0, 0);
        const bool found = choose_z_buffer_format(c.offered, c.flags, &out);
        EXPECT_EQ(found, c.taken >= 0) << c.offered.size() << " " << c.flags;
        // With no match only the return value matters; what the output then holds is not checked.
        if (c.taken >= 0) {
            EXPECT_EQ(out.bit_count, c.offered[size_t(c.taken)].bit_count);
            EXPECT_EQ(out.flags, c.offered[size_t(c.taken)].flags);
            EXPECT_EQ(out.size, 32u);
        }
    }
    // Our devices offer no stencil: asking for it fails the frame, whatever else is asked.
    const host::DisplayMode mode{640, 480, 16};
    EXPECT_EQ(d3d_frame_init(frame, window, card, &mode, FRAME_FULL_SCREEN | FRAME_STENCIL), 0x82000005u);
    EXPECT_EQ(frame.display, nullptr);
    ASSERT_EQ(d3d_frame_init(frame, window, card, &mode, FRAME_FULL_SCREEN | FRAME_Z_BUFFER), 0u);
    EXPECT_EQ(frame.z_format.size, 32u);
    // The surface carries the format the search picked: plain depth at 16 bits, the depth at which
    // the search stops.
    EXPECT_EQ(frame.z_buffer->pixel_format().flags, host::DDPF_ZBUFFER);
    EXPECT_EQ(frame.z_buffer->pixel_format().bit_count, 16u);
}

} // namespace

namespace {

// Only the first CreateDevice fails, so the second attempt, on the software device, succeeds. The
// player sees one box, and the current device has moved from hardware to software.
TEST_F(FrameTest, AFailingCardFallsBackToTheSoftwareDeviceOnce) {
    const host::DeviceListHost saved = host::device_list_host();
    host::device_list_host() = host::default_device_list(true);
    ASSERT_EQ(enumerate_drivers(), 0u);
    ASSERT_TRUE(current_device()->hardware);
    host::headless_backend()->clear_message_boxes();
    framework.windowed = false;
    host::fail_next_call(host::DisplayCall::CreateDevice);
    EXPECT_EQ(framework_init_device(window), 0u);
    const auto& boxes = host::headless_backend()->message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, framework_error_message(0x82000004, ERROR_KIND_SOFTWARE));
    EXPECT_FALSE(current_device()->hardware);
    uint32_t filter = 0;
    framework.frame.device->get_texture_stage_state(0, host::D3DTSS_MAGFILTER, &filter);
    EXPECT_EQ(filter, host::D3DTFG_LINEAR);
    // The fixture's teardown destroys only its own frame, so the framework's has to go here or its
    // objects would be counted as leaks.
    EXPECT_EQ(d3d_frame_destroy(framework.frame), 0u);

    // The software device has nothing to fall back to: its failure ends the start without the box.
    host::device_list_host() = host::default_device_list(false);
    ASSERT_EQ(enumerate_drivers(), 0u);
    host::headless_backend()->clear_message_boxes();
    host::fail_next_call(host::DisplayCall::CreateDevice);
    EXPECT_EQ(framework_init_device(window), 0x82000004u);
    EXPECT_TRUE(host::headless_backend()->message_boxes().empty());
    EXPECT_EQ(framework.frame.display, nullptr);
    // The framework and the device choice outlive the test. The framework can simply be
    // overwritten because the failed start left its frame without a display.
    framework = Framework{};
    reset_device_choice();
    host::device_list_host() = saved;
}

} // namespace
