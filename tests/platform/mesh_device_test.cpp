/*
 * Checks how the mesh renderer lists and picks display modes, drivers and texture formats, and
 * then the device it builds from those picks. The choosing functions read the shared mesh_display
 * state, so tests of them clear it, add candidates, sort the modes where needed and then choose.
 * The DisplayTest cases instead set the emulated display's options first and go through bring_up,
 * after which the same state holds the device, viewport and chosen entries.
 */
#include <gtest/gtest.h>

#include <array>

#include "../platform/display_fixture.h"
#include "host/mesh.h"
#include "platform/mesh_device.h"

using namespace orb;
using platform::mesh_display;

namespace {

// Fills in the size, dimensions and depth that the mode list is tested on. DirectDraw descriptions
// carry their own byte size, so that field is set as well.
host::SurfaceDesc mode_desc(uint32_t width, uint32_t height, uint32_t bits) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.width = width;
    desc.height = height;
    desc.pixel_format.bit_count = bits;
    return desc;
}

// Clears the whole state, drivers and desktop depth included, so a test must call this before
// adding those. Sorting comes last because indexes into the list mean the sorted order.
void list_modes(const std::vector<std::array<uint32_t, 3>>& modes) {
    mesh_display = platform::MeshDisplayState{};
    for (const auto& mode : modes)
        platform::add_display_mode(mode_desc(mode[0], mode[1], mode[2]), nullptr);
    platform::sort_display_modes();
}

TEST(MeshDevice, ModeListKeepsFiftyModesUpTo1024By768InOrder) {
    gfx2d::set_screen_format(0, 0);
    list_modes(
        {{640, 480, 8}, {1280, 1024, 8}, {1024, 768, 16}, {640, 480, 16}, {800, 600, 8}, {1024, 769, 8}});
    ASSERT_EQ(mesh_display.mode_count, 4);
    // Deeper modes come first, and larger ones first within a depth. Two of the six are dropped:
    // 1280 by 1024 is too large both ways, and 1024 by 769 is a single line too tall.
    const int32_t expected[][3] = {{1024, 768, 16}, {640, 480, 16}, {800, 600, 8}, {640, 480, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh_display.modes[i].width, expected[i][0]) << i;
        EXPECT_EQ(mesh_display.modes[i].height, expected[i][1]) << i;
        EXPECT_EQ(mesh_display.modes[i].bits_per_pixel, expected[i][2]) << i;
    }
    // Widths run from 320 to 370. The list is full after 369, which then sorts to the front as the
    // widest.
    std::vector<std::array<uint32_t, 3>> many;
    for (uint32_t i = 0; i < 51; ++i)
        many.push_back({320 + i, 200, 8});
    list_modes(many);
    EXPECT_EQ(mesh_display.mode_count, 50);
    EXPECT_EQ(mesh_display.modes[0].width, 369); // the 51st, 370 wide, was not listed
}

TEST_F(DisplayTest, ModeChoiceTakesTheScreensModeAt8Bits) {
    // The options must be in place before bring_up, which lists the modes. The same size is
    // offered at two depths, so choosing by size alone would not be enough to land on the 8-bit
    // one.
    host::display_options().modes = {{640, 480, 8}, {640, 480, 16}, {1280, 1024, 8}, {800, 600, 8}};
    ASSERT_EQ(bring_up("/nm"), 1);
    // Of the four modes offered, 1280 by 1024 is over the limit and is not listed.
    EXPECT_EQ(mesh_display.mode_count, 3);
    const auto& chosen = mesh_display.modes[mesh_display.mode_index];
    EXPECT_EQ(chosen.width, 640);
    EXPECT_EQ(chosen.bits_per_pixel, 8);
    EXPECT_EQ(mesh_display.mode.width, 640);
    EXPECT_EQ(mesh_display.mode.driver_can_render, 1);
    // Every listed depth is one the ramp device renders.
    for (int i = 0; i < mesh_display.mode_count; ++i)
        EXPECT_EQ(mesh_display.modes[i].driver_can_render, 1);
}

// Makes a driver with the three properties that the cases vary. The depths are a set of bits, so
// one driver can render several.
platform::D3DDriver driver(bool hardware, uint32_t colour_model, uint32_t depths) {
    platform::D3DDriver made;
    made.is_hardware = hardware ? 1 : 0;
    made.desc.colour_model = colour_model;
    made.desc.render_bit_depth = depths;
    return made;
}

// Drivers that lack the wanted depth are out first. Among the rest, hardware beats software, the
// mono model beats RGB in software, and the earlier of two equals wins. In the fourth case the
// hardware driver renders 16 bits but 8 are asked for, so the software driver at index 1 is taken.
// An empty mask matches no driver at all.
TEST(MeshDevice, DriverChoice) {
    using host::D3DCOLOR_MONO;
    using host::D3DCOLOR_RGB;
    struct Case {
        std::vector<platform::D3DDriver> drivers;
        uint32_t mask;
        int32_t chosen;
    } cases[] = {
        {{driver(false, D3DCOLOR_RGB, host::DDBD_8), driver(false, D3DCOLOR_MONO, host::DDBD_8),
          driver(true, D3DCOLOR_RGB, host::DDBD_8)},
         host::DDBD_8,
         2},
        {{driver(false, D3DCOLOR_RGB, host::DDBD_8), driver(false, D3DCOLOR_MONO, host::DDBD_8)},
         host::DDBD_8,
         1},
        {{driver(false, D3DCOLOR_MONO, host::DDBD_8), driver(false, D3DCOLOR_MONO, host::DDBD_8)},
         host::DDBD_8,
         0},
        {{driver(true, D3DCOLOR_RGB, host::DDBD_16), driver(false, D3DCOLOR_MONO, host::DDBD_8)},
         host::DDBD_8,
         1},
        {{driver(false, D3DCOLOR_MONO, host::DDBD_16)}, host::DDBD_8, platform::NO_CHOICE},
        {{driver(false, D3DCOLOR_MONO, host::DDBD_8)}, 0, platform::NO_CHOICE},
    };
    for (const Case& c : cases) {
        // The drivers are appended by count, so the state is cleared for each case; otherwise
        // earlier candidates would still be in the running.
        mesh_display = platform::MeshDisplayState{};
        for (const auto& made : c.drivers)
            mesh_display.drivers[mesh_display.driver_count++] = made;
        EXPECT_EQ(platform::choose_driver(c.mask), c.chosen);
    }
}

TEST(MeshDevice, DriverAndModeChoice) {
    gfx2d::set_screen_format(0, 0);
    // Driver and mode go in as a wish and come out as the choice. In these cases an index of 0 or
    // more names a list entry, -25 is replaced by a picked index, and -24 as a mode stays on the
    // desktop's depth.
    struct Case {
        uint32_t driver_depths;
        uint32_t desktop_bits;
        int32_t driver_in, mode_in;
        int32_t driver_out, mode_out;
    } cases[] = {
        // Full screen: the screen's 8-bit mode (index 2 after sorting) is kept.
        {host::DDBD_8 | host::DDBD_16, 32, -25, 2, 0, 2},
        // Windowed on a 32-bit desktop with a device that renders it.
        {host::DDBD_8 | host::DDBD_32, 32, -25, -24, 0, -24},
        // A device that cannot render the desktop: nothing to choose.
        {host::DDBD_8, 32, -25, -24, -100, -24},
        // A given driver that cannot render the mode: the desktop, where it renders that.
        {host::DDBD_16 | host::DDBD_32, 32, 0, 2, 0, -24},
        // ... else the first mode it renders, or the screen's 8-bit mode from there on.
        {host::DDBD_16, 24, 0, 2, 0, 0},
        {host::DDBD_8, 24, -25, -25, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver_in << "," << c.mode_in << " depths " << c.driver_depths);
        // Sorted, this gives 640 by 480 at 16 bits as index 0, 800 by 600 at 8 bits as 1 and 640
        // by 480 at 8 bits as 2. The last case therefore shows a preference: index 1 is the first
        // mode the driver renders, yet the screen's own size at 2 is taken.
        list_modes({{640, 480, 8}, {640, 480, 16}, {800, 600, 8}});
        mesh_display.desktop_bits = c.desktop_bits;
        // Added after list_modes, which would have wiped it.
        mesh_display.drivers[mesh_display.driver_count++] =
            driver(false, host::D3DCOLOR_MONO, c.driver_depths);
        int32_t chosen_driver = c.driver_in;
        int32_t chosen_mode = c.mode_in;
        platform::choose_driver_and_mode(&chosen_driver, &chosen_mode);
        EXPECT_EQ(chosen_driver, c.driver_out);
        // Without a driver the mode has no meaning, so the mode given in that row is not compared.
        if (c.driver_out >= 0) {
            EXPECT_EQ(chosen_mode, c.mode_out);
        }
    }
}

TEST(MeshDevice, TextureFormatChoice) {
    auto format = [](uint32_t flags, uint32_t bits, uint32_t red, uint32_t green, uint32_t blue) {
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        desc.pixel_format.flags = flags;
        desc.pixel_format.bit_count = bits;
        desc.pixel_format.red_mask = red;
        desc.pixel_format.green_mask = green;
        desc.pixel_format.blue_mask = blue;
        return desc;
    };
    // The expected colour depths are the numbers of set bits in the masks: 0xF800 has five, 0x7E0
    // six and 0x1F five. The format below has five in each.
    const host::SurfaceDesc rgb565 = format(host::DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F);
    const host::SurfaceDesc rgb555 = format(host::DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F);
    const host::SurfaceDesc indexed8 = format(host::DDPF_RGB | host::DDPF_PALETTEINDEXED8, 8, 0, 0, 0);
    const host::SurfaceDesc indexed4 = format(host::DDPF_RGB | host::DDPF_PALETTEINDEXED4, 4, 0, 0, 0);
    const host::SurfaceDesc alpha = format(host::DDPF_RGB | host::DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF);
    struct Case {
        std::vector<host::SurfaceDesc> formats;
        // How many of the offered formats are kept. In the third case the alpha format is not
        // stored, so the palettised one moves up to index 0, and the plain format after it does
        // not displace it.
        size_t listed;
        uint32_t palettised, index_bits, red, green, blue;
    } cases[] = {
        {{rgb565, indexed8, indexed4}, 3, 1, 4, 0, 0, 0}, // the last palettised format wins
        {{rgb565, rgb555}, 2, 0, 0, 5, 6, 5},             // else the first
        {{alpha, indexed8, rgb555}, 2, 1, 8, 0, 0, 0},    // alpha formats are passed over
    };
    for (const Case& c : cases) {
        mesh_display = platform::MeshDisplayState{};
        for (const auto& offered : c.formats)
            platform::add_texture_format(offered, nullptr);
        ASSERT_EQ(mesh_display.texture_formats.size(), c.listed);
        const auto& chosen =
            mesh_display.texture_formats[static_cast<size_t>(mesh_display.texture_format_index)];
        EXPECT_EQ(chosen.palettised, c.palettised);
        EXPECT_EQ(chosen.index_bits, c.index_bits);
        EXPECT_EQ(chosen.red_bits, c.red);
        EXPECT_EQ(chosen.green_bits, c.green);
        EXPECT_EQ(chosen.blue_bits, c.blue);
    }
}

TEST_F(DisplayTest, DeviceViewportAndRenderStates) {
    ASSERT_EQ(bring_up("/nm"), 1);
    ASSERT_EQ(mesh_display.driver_count, 1);
    EXPECT_STREQ(mesh_display.driver.name, "Ramp Emulation");
    EXPECT_EQ(mesh_display.driver.is_hardware, 0);
    EXPECT_EQ(mesh_display.driver.does_perspective, 1);
    EXPECT_EQ(mesh_display.driver.has_z_buffer, 1);
    EXPECT_EQ(mesh_display.driver.can_render_in_window, 1);
    EXPECT_EQ(mesh_display.device->device_class(), host::MeshDeviceClass::Ramp);
    EXPECT_EQ(mesh_display.texture_format.palettised, 1u);
    EXPECT_EQ(mesh_display.texture_format.index_bits, 8u);
    host::ViewportData data;
    ASSERT_EQ(mesh_display.viewport->get_viewport(&data), host::DD_OK);
    EXPECT_EQ(data.width, 640u);
    EXPECT_EQ(data.height, 480u);
    // The scales are half the view's size, 640 / 2 and 480 / 2, which spreads coordinates from -1
    // to 1 over the full width and height.
    EXPECT_FLOAT_EQ(data.scale_x, 320.0f);
    EXPECT_FLOAT_EQ(data.scale_y, 240.0f);
    EXPECT_FLOAT_EQ(data.max_x, 1.0f);
    EXPECT_FLOAT_EQ(data.max_z, 0.0f);

    platform::begin_mesh_render_states();
    host::MeshDevice* device = mesh_display.device;
    // Setting the states must not leave a scene open, since the checks below expect to open the
    // first one themselves.
    EXPECT_FALSE(device->in_scene());
    struct State {
        uint32_t state, value;
    } states[] = {{host::D3DRENDERSTATE_SPECULARENABLE, 0},
                  {host::D3DRENDERSTATE_ZWRITEENABLE, 0},
                  {host::D3DRENDERSTATE_SHADEMODE, host::D3DSHADE_FLAT},
                  {host::D3DRENDERSTATE_FILLMODE, host::D3DFILL_SOLID},
                  {host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_COPY}};
    for (const State& expected : states) {
        // Starts at a value that is not expected, so a query that stores nothing cannot pass for
        // the states whose value is 0.
        uint32_t value = 99;
        device->get_render_state(expected.state, &value);
        EXPECT_EQ(value, expected.value) << expected.state;
    }
    uint32_t model = 0;
    device->get_light_state(host::D3DLIGHTSTATE_COLORMODEL, &model);
    EXPECT_EQ(model, host::D3DCOLOR_MONO);
    // Replaces the copy blending checked just above, so the new value can only come from this
    // call.
    platform::set_texture_blend_modulate();
    uint32_t blend = 0;
    device->get_render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, &blend);
    EXPECT_EQ(blend, host::D3DTBLEND_MODULATE);

    // Scenes open only once the meshes are ready, and not twice.
    EXPECT_EQ(platform::begin_mesh_scene(), 0);
    // Set by hand in place of loading meshes; the flag alone is what lets the scene open here.
    mesh_display.mesh_ready = 1;
    EXPECT_EQ(platform::begin_mesh_scene(), 1);
    EXPECT_EQ(platform::begin_mesh_scene(), 0);
    EXPECT_EQ(platform::end_mesh_scene(), 1);
    // Ending is refused as well once no scene is open, so begin and end calls have to be paired.
    EXPECT_EQ(platform::end_mesh_scene(), 0);

    // Setting the view up again replaces the device and viewport.
    EXPECT_EQ(platform::setup_d3d_view(0), 1);
    EXPECT_EQ(mesh_display.view_ready, 1u);
    // The local device pointer was taken before the view was set up again, so the check goes
    // through mesh_display and the old pointer is not used any more.
    EXPECT_NE(mesh_display.device, nullptr);
}

TEST_F(DisplayTest, DevicesAreTriedRampThenRgbThenHardware) {
    auto drivers = host::default_mesh_drivers();
    // Copied from the default driver so that the fields not changed here stay valid.
    host::MeshDriverInfo rgb = drivers[0];
    rgb.device_class = host::MeshDeviceClass::Rgb;
    rgb.name = "RGB Emulation";
    rgb.emulation.colour_model = host::D3DCOLOR_RGB;
    // The RGB driver is listed first, so picking the ramp driver cannot be put down to list order.
    host::mesh_drivers() = {rgb, drivers[0]};
    // Must be armed before bring_up: the failure hits the first attempt to create a device, and
    // the attempt after it goes through.
    host::fail_next_call(host::DisplayCall::CreateDevice);
    ASSERT_EQ(bring_up("/nm"), 1);
    // The ramp device was chosen but could not be made: the next class was.
    EXPECT_STREQ(mesh_display.driver.name, "Ramp Emulation");
    // The driver entry still names the one that was chosen, while the device is of another class.
    // Code that needs to know what is really rendering has to ask the device.
    EXPECT_EQ(mesh_display.device->device_class(), host::MeshDeviceClass::Rgb);
}

} // namespace
