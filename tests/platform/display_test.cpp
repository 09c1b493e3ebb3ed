/*
 * Checks the display layer from set-up to shutdown through the DisplayTest fixture. bring_up()
 * parses the switches, creates the window and builds the surfaces, palette and mesh view; the
 * tests then read the shared display state, the screen tables and the frame captured by the
 * headless host. Drawing goes to the back page and reaches the captured frame through
 * flip_screen(), while palette edits need set_ddpal(). A failure during set-up makes bring_up()
 * return 0, whereas the drawing and surface calls made afterwards throw a FatalError with a code
 * and a tag.
 */
#include "display_fixture.h"

#include "base/fatal.h"
#include "host/clock.h"
#include "host/mesh.h"
#include "platform/mesh_device.h"

using namespace orb;
using platform::display_state;

namespace {

// Each switch combination decides who owns the screen, whether pages flip and which palette
// entries are free, and the rest of the state has to agree with that.
TEST_F(DisplayTest, SetUpsForEachSwitchCombination) {
    struct Case {
        const char* switches;
        bool exclusive;
        bool flips;
        // Expected flags of entries 10 to 245. The ten entries at each end of the palette keep
        // 0x40 in every mode.
        uint8_t free_entry_flags;
    } cases[] = {
        {"/nm", true, true, 0x41},
        {"/nm /nf", true, false, 0x41},
        // Windowed turns page flipping off by itself.
        {"/nm /ne", false, false, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        // Closes the set-up made by the framework or by the round before, so each combination
        // starts from reset state. The framework's own TearDown() closes the last round.
        TearDown();
        SetUp();
        ASSERT_EQ(bring_up(c.switches), 1);
        EXPECT_EQ(base::switches.flip_pages, c.flips ? 1 : 0);
        EXPECT_EQ(display().direct_draw->exclusive(), c.exclusive);
        EXPECT_EQ(headless().window(window())->fullscreen, c.exclusive);
        ASSERT_NE(display().front_surface, nullptr);
        ASSERT_NE(display().back_surface, nullptr);
        EXPECT_EQ(display().target_surface, display().back_surface);
        // When pages flip, the front page is itself the primary surface and this pointer stays
        // null. Otherwise the two pages are off-screen and the primary is a separate surface that
        // they are copied to.
        EXPECT_EQ(display().primary_surface != nullptr, !c.flips);
        EXPECT_EQ(display().clipper != nullptr, !c.exclusive);
        const uint32_t caps = display().front_surface->caps();
        // Bits that are in the mask but not in the expected value must be clear: 0x4000 in the
        // first check, and in the second 0x200, which the first requires to be set.
        if (c.flips) {
            EXPECT_EQ(caps & 0x6a18u, 0x2a18u) << std::hex << caps; // primary, system memory
        } else {
            EXPECT_EQ(caps & 0x2a58u, 0x2858u) << std::hex << caps; // off-screen pair
        }
        EXPECT_EQ(display().front_surface->width(), 640u);
        EXPECT_EQ(display().back_surface->pixel_format().bit_count, 8u);
        EXPECT_EQ(display().back_surface->palette(), display().palette_object);
        EXPECT_EQ(display().palette_entries[0].flags, 0x40);
        EXPECT_EQ(display().palette_entries[9].flags, 0x40);
        EXPECT_EQ(display().palette_entries[10].flags, c.free_entry_flags);
        EXPECT_EQ(display().palette_entries[245].flags, c.free_entry_flags);
        EXPECT_EQ(display().palette_entries[246].flags, 0x40);
        const auto& mesh = platform::mesh_display;
        EXPECT_EQ(mesh.view_ready, 1u);
        EXPECT_EQ(mesh.display_width, 640u);
        EXPECT_EQ(mesh.display_height, 480u);
        // The mesh device renders straight into the page that the 2D code draws on, so both end up
        // in the same flip.
        EXPECT_EQ(mesh.device->target(), display().back_surface);
        EXPECT_EQ(mesh.device->current_viewport(), mesh.viewport);
        // Windowed, the render origin is the client area's corner on the screen.
        EXPECT_EQ(mesh.origin_x, c.exclusive ? 0 : 4);
        EXPECT_EQ(mesh.origin_y, c.exclusive ? 0 : 23);
    }
}

TEST_F(DisplayTest, FlipExchangesThePagesAndShowsTheFrontOne) {
    ASSERT_EQ(bring_up("/nm"), 1);
    // The number starts at 2 and changes between 1 and 2 with each flip, so the four flips below
    // give 1, 2, 1, 2.
    EXPECT_EQ(gfx2d::screen_info.page_number, 2);
    std::vector<uint8_t> pages;
    for (uint8_t frame = 1; frame <= 4; ++frame) {
        fill_back(frame);
        platform::flip_screen();
        pages.push_back(gfx2d::screen_info.page_number);
        // On screen: the frame just drawn. In the back page: the one drawn two flips before.
        EXPECT_EQ(headless().capture().indices.at(1000), frame);
        // The first flip brings in a page that was never drawn on, hence 0. After the second flip
        // the back page holds 1, after the third 2, so a caller must redraw the page and cannot
        // build on the frame just shown.
        EXPECT_EQ(display().back_surface->pixels()[0], frame >= 2 ? frame - 1 : 0);
    }
    EXPECT_EQ(pages, (std::vector<uint8_t>{1, 2, 1, 2}));
    EXPECT_EQ(headless().capture().width, 640u);
    EXPECT_EQ(headless().capture().height, 480u);
}

TEST_F(DisplayTest, EveryModeShowsTheDrawnPage) {
    for (const char* switches : {"/nm", "/nm /nf", "/nm /ne"}) {
        SCOPED_TRACE(switches);
        TearDown();
        SetUp();
        ASSERT_EQ(bring_up(switches), 1);
        display().palette_entries[7] = {10, 20, 30, 0};
        // Editing palette_entries changes only the table in memory; this call hands it to the
        // palette object that the screen uses.
        platform::set_ddpal();
        fill_back(7);
        platform::flip_screen();
        const host::Frame& shown = headless().capture();
        ASSERT_EQ(shown.width, 640u);
        ASSERT_EQ(shown.height, 480u);
        // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, with red in the highest byte. The last pixel is
        // checked too, so a page that arrives only in part fails.
        EXPECT_EQ(shown.rgb.at(0), 0x0A141Eu);
        EXPECT_EQ(shown.rgb.at(640 * 480 - 1), 0x0A141Eu);
    }
}

TEST_F(DisplayTest, PaletteUploadChangesTheColoursOnScreenWithoutAFlip) {
    ASSERT_EQ(bring_up("/nm"), 1);
    fill_back(5);
    platform::flip_screen();
    const uint64_t presents = headless().present_count();
    display().palette_entries[5] = {200, 100, 50, 0};
    const uint32_t before = host::clock_ms();
    platform::set_ddpal();
    // The upload waited for the next vertical blank of a 60 Hz display.
    EXPECT_GT(host::clock_ms(), before);
    // At 60 Hz a blank comes about every 16.7 ms, so the wait is at most 17 whole milliseconds.
    EXPECT_LE(host::clock_ms() - before, 17u);
    // The upload alone causes one present. The captured index stays 5 and only its colour changes,
    // to 200, 100, 50 or 0xC86432.
    EXPECT_EQ(headless().present_count(), presents + 1);
    EXPECT_EQ(headless().capture().indices.at(0), 5);
    EXPECT_EQ(headless().capture().rgb.at(0), 0xC86432u);
}

TEST_F(DisplayTest, PaddedPagesRebuildThePitchTable) {
    // Has to be set before bring_up(), because the pages and the row tables are made during
    // set-up.
    host::display_options().flip_chain_pitch = 1024;
    ASSERT_EQ(bring_up("/nm"), 1);
    EXPECT_EQ(gfx2d::screen_info.row_pitch, 1024u);
    // Row 1 starts at byte 1024 in a padded page but at byte 640 in a packed picture, so code must
    // pick the table that fits the memory it walks.
    EXPECT_EQ(gfx2d::screen_info.pitch_row_table[1], 1024u);
    EXPECT_EQ(gfx2d::screen_info.packed_row_table[1], 640u);
    // A packed picture copied into a padded page lands row by row.
    std::vector<uint8_t> picture(640 * 480);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i / 640);
    platform::copy_to_surface(picture.data(), display().back_surface, 640, 480);
    // Offset 3079 is row 3, column 7 of the padded page, and each picture byte holds its row
    // number. A copy in one block would have put byte 3079 of the picture there, which belongs to
    // row 4.
    EXPECT_EQ(display().back_surface->pixels()[1024 * 3 + 7], 3);
    fill_back(9);
    platform::flip_screen();
    EXPECT_EQ(headless().capture().indices.at(640 * 479 + 639), 9);
}

TEST_F(DisplayTest, WrongSizedCopyIsFatalBeforeAnyByteIsCopied) {
    ASSERT_EQ(bring_up("/nm"), 1);
    host::Surface* surface = nullptr;
    platform::create_surface_kind(&surface, 32, 16, 0);
    const std::vector<uint8_t> picture(32 * 16, 0xAB);
    // One column short, one row too many, and the two sides exchanged. The last has the same 512
    // bytes as the surface, so comparing the total size would not catch it.
    for (auto [width, height] : {std::pair{31u, 16u}, std::pair{32u, 17u}, std::pair{16u, 32u}}) {
        try {
            platform::copy_to_surface(picture.data(), surface, width, height);
            ADD_FAILURE() << "no fatal error";
        } catch (const base::FatalError& error) {
            EXPECT_EQ(error.code, 231);
            EXPECT_EQ(error.tag, "");
        }
        EXPECT_EQ(surface->pixels()[0], 0);
        // The error must not leave the surface locked, or the correct copy after the loop could
        // not use it.
        EXPECT_FALSE(surface->locked());
    }
    platform::copy_to_surface(picture.data(), surface, 32, 16);
    EXPECT_EQ(surface->pixels()[32 * 16 - 1], 0xAB);
    platform::release_dd_object(surface);
}

TEST_F(DisplayTest, SurfaceKinds) {
    ASSERT_EQ(bring_up("/nm"), 1);
    struct Case {
        uint32_t kind, bits, flags, red, green, blue;
    } cases[] = {
        {0, 8, 0x60, 0, 0, 0},
        {1, 16, 0x40, 0x7C00, 0x3E0, 0x1F},
        {2, 16, 0x40, 0xF800, 0x7E0, 0x1F},
        {3, 16, 0x40, 0x7C00, 0x3E0, 0x1F},
        {4, 24, 0x40, 0xFF0000, 0xFF00, 0xFF},
        {5, 32, 0x40, 0xFF0000, 0xFF00, 0xFF},
        // Other kinds take the display's own format: 8-bit palette-indexed here.
        {6, 8, 0x60, 0, 0, 0},
        {99, 8, 0x60, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        host::Surface* surface = nullptr;
        uint8_t* memory = platform::create_surface_kind(&surface, 100, 20, c.kind);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(memory, surface->pixels());
        EXPECT_EQ(surface->caps(), 0x840u);
        const host::PixelFormat& format = surface->pixel_format();
        EXPECT_EQ(format.bit_count, c.bits);
        EXPECT_EQ(format.flags, c.flags);
        EXPECT_EQ(format.red_mask, c.red);
        EXPECT_EQ(format.green_mask, c.green);
        EXPECT_EQ(format.blue_mask, c.blue);
        // The width is in bytes, not pixels: 100 pixels of 24 bits give 300.
        EXPECT_EQ(platform::get_surface_width(surface), static_cast<int32_t>(100 * c.bits / 8));
        // The memory stays where it was for the surface's life.
        EXPECT_EQ(platform::get_surface_pointer(surface), memory);
        platform::release_dd_object(surface);
    }
}

TEST_F(DisplayTest, FailingDisplayCallsAreFatalWithTheirCodes) {
    ASSERT_EQ(bring_up("/nm"), 1);
    // Returns the error that the action throws. If it throws nothing, the code is -1, which
    // matches none of the codes expected below, so a missing error fails the check.
    auto fatal_of = [](auto&& action) {
        try {
            action();
        } catch (const base::FatalError& error) {
            return error;
        }
        return base::FatalError(-1, 0, "", "");
    };
    // Arms a single failure for the next call of this kind, so the later create_surface() calls
    // work again.
    host::fail_next_call(host::DisplayCall::CreateSurface, host::DDERR_OUTOFMEMORY);
    host::Surface* surface = nullptr;
    base::FatalError error = fatal_of([&] { platform::create_surface(&surface, 8, 8, 0); });
    EXPECT_EQ(error.code, 220);
    EXPECT_EQ(error.sub_code, static_cast<uint32_t>(host::DDERR_OUTOFMEMORY));
    EXPECT_EQ(error.tag, "create_surface");

    // One lost page makes both calls below fail, each with its own code: 222 for the lock and 225
    // for the flip. The page is restored afterwards because the blits further down need it.
    display().back_surface->make_lost();
    error = fatal_of([] { platform::lock_surface(0); });
    EXPECT_EQ(error.code, 222);
    EXPECT_EQ(error.sub_code, static_cast<uint32_t>(host::DDERR_SURFACELOST));
    EXPECT_EQ(error.tag, "lock_surface");
    error = fatal_of([] { platform::flip_screen(); });
    EXPECT_EQ(error.code, 225);
    EXPECT_EQ(error.tag, "flip_screen");
    display().back_surface->restore();

    error = fatal_of([] { platform::unlock_surface(1, nullptr); });
    EXPECT_EQ(error.code, 221);
    EXPECT_EQ(error.sub_code, static_cast<uint32_t>(host::DDERR_NOTLOCKED));

    // A busy surface: the locks that wait get it, the one that does not is fatal.
    platform::create_surface(&surface, 8, 8, 0);
    surface->make_busy(1);
    EXPECT_NE(platform::get_surface_pointer(surface), nullptr);
    // The waiting lock above has used up the busy state, so it is set again for the call that does
    // not wait.
    surface->make_busy(1);
    error = fatal_of([&] { platform::get_surface_width(surface); });
    EXPECT_EQ(error.code, 222);
    EXPECT_EQ(error.sub_code, static_cast<uint32_t>(host::DDERR_WASSTILLDRAWING));
    EXPECT_EQ(error.tag, "get_surface_width");

    // Blits between different formats fail.
    host::Surface* wide = nullptr;
    // The size equals that of the back page, so the 32-bit format is the only thing that differs
    // and must be the cause of the errors.
    platform::create_surface_kind(&wide, 640, 480, 5);
    error = fatal_of([&] { platform::blit(wide, display().back_surface, nullptr, nullptr); });
    EXPECT_EQ(error.code, 224);
    EXPECT_EQ(error.tag, "blit");
    // This shares code 224 with blit(), so only the tag tells which call failed.
    error = fatal_of([&] { platform::copy_to_vram(wide, display().back_surface); });
    EXPECT_EQ(error.code, 224);
    EXPECT_EQ(error.tag, "copy_to_vram");
    // TearDown() expects no live display objects, so surfaces made by a test have to be released
    // by it.
    platform::release_dd_object(wide);
    platform::release_dd_object(surface);
}

TEST_F(DisplayTest, CopyToVramRestoresLostSurfacesAndRetries) {
    ASSERT_EQ(bring_up("/nm"), 1);
    host::Surface* picture = nullptr;
    uint8_t* pixels = platform::create_surface_kind(&picture, 640, 480, 0);
    std::memset(pixels, 0x33, 640 * 480);
    display().back_surface->make_lost();
    // Unlike lock_surface() and flip_screen(), this call survives a lost page: it restores the
    // surface and copies again, so the picture has to be complete afterwards.
    platform::copy_to_vram(picture, display().back_surface);
    // is_lost() answers with a result code, and DD_OK means that the surface is usable.
    EXPECT_EQ(display().back_surface->is_lost(), host::DD_OK);
    EXPECT_EQ(display().back_surface->pixels()[640 * 480 - 1], 0x33);
    platform::release_dd_object(picture);
}

TEST_F(DisplayTest, ClearScreenBufferBlanksBothPages) {
    ASSERT_EQ(bring_up("/nm"), 1);
    fill_back(4);
    platform::flip_screen();
    // The flip has moved the first filled page to the front, so after this fill both pages hold 4.
    // Otherwise a page that was still 0 from the start would pass without being cleared.
    fill_back(4);
    platform::clear_screen_buffer();
    EXPECT_EQ(display().back_surface->pixels()[12345], 0);
    EXPECT_EQ(display().front_surface->pixels()[12345], 0);
    // The test makes no flip after clearing, so the blank picture has to reach the screen through
    // the clear itself.
    EXPECT_EQ(headless().capture().indices.at(12345), 0);
}

TEST_F(DisplayTest, ColourMatchFindsThePixelValueAndPutsThePixelBack) {
    ASSERT_EQ(bring_up("/nm"), 1);
    display().palette_entries[77] = {252, 0, 4, 0};
    display().palette_entries[12] = {8, 8, 8, 0};
    platform::set_ddpal();
    host::Surface* surface = nullptr;
    uint8_t* pixels = platform::create_surface_kind(&surface, 4, 4, 0);
    // A new 8-bit surface needs the palette attached before a colour can be matched to an index.
    surface->set_palette(display().palette_object);
    pixels[0] = 12;
    // With -1 no colour is looked up; the answer is the value already in the first pixel.
    EXPECT_EQ(platform::colour_match(surface, -1), 12);
    EXPECT_EQ(platform::colour_match(surface, 0x0400FC), 77); // 0x00BBGGRR
    // The match uses the first pixel as its work place, so it must write the old 12 back when
    // done.
    EXPECT_EQ(pixels[0], 12);
    platform::release_dd_object(surface);

    // A 32-bit surface keeps all 32 bits of its pixel.
    platform::create_surface_kind(&surface, 1, 1, 5);
    // 0x0000FF is pure red in the argument's order, and red sits at 0xFF0000 in a kind 5 pixel.
    EXPECT_EQ(platform::colour_match(surface, 0x0000FF), 0xFF0000);
    platform::release_dd_object(surface);
}

TEST_F(DisplayTest, FailingSetUpCallsLeaveNothingBehindAndReturnZero) {
    // Each row breaks one host call of the set-up. CreateSurface appears with and without flipping
    // because the two ways make different surfaces, and CreateClipper needs /ne, the mode that has
    // a clipper.
    struct Case {
        host::DisplayCall call;
        const char* switches;
    } cases[] = {
        {host::DisplayCall::CreateDisplay, "/nm"},     {host::DisplayCall::SetCooperativeLevel, "/nm"},
        {host::DisplayCall::SetDisplayMode, "/nm"},    {host::DisplayCall::CreateSurface, "/nm"},
        {host::DisplayCall::CreateSurface, "/nm /nf"}, {host::DisplayCall::GetAttachedSurface, "/nm"},
        {host::DisplayCall::CreateClipper, "/nm /ne"}, {host::DisplayCall::CreatePalette, "/nm"},
        {host::DisplayCall::SetPalette, "/nm"},        {host::DisplayCall::QueryMeshSystem, "/nm"},
        {host::DisplayCall::CreateDevice, "/nm"},      {host::DisplayCall::CreateViewport, "/nm"},
        {host::DisplayCall::AddViewport, "/nm"},       {host::DisplayCall::SetViewport, "/nm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        TearDown();
        SetUp();
        // Armed after SetUp() and right before bring_up(), so it hits the first call of that kind
        // in the set-up under test.
        host::fail_next_call(c.call);
        EXPECT_EQ(bring_up(c.switches), 0);
        EXPECT_EQ(display().direct_draw, nullptr);
        EXPECT_EQ(display().front_surface, nullptr);
        EXPECT_EQ(platform::mesh_display.device, nullptr);
        // Whatever was created before the failing call has to be released again, however far the
        // set-up had come.
        EXPECT_EQ(host::live_display_objects(), 0u);
    }
    // No mode of the screen's size and depth: the set-up fails rather than setting an unknown mode.
    TearDown();
    SetUp();
    host::display_options().modes = {{800, 600, 16}};
    EXPECT_EQ(bring_up("/nm"), 0);
}

TEST_F(DisplayTest, ShutdownReleasesEveryDisplayObject) {
    ASSERT_EQ(bring_up("/nm /ne"), 1);
    EXPECT_GT(host::live_display_objects(), 0u);
    // TearDown() makes both release calls again after this test, so each must also work when
    // nothing is left to release.
    EXPECT_EQ(platform::release_display_objects(), 1);
    EXPECT_EQ(platform::mesh_display.view_ready, 0u);
    EXPECT_EQ(platform::release_d3d_viewport(), 1);
    EXPECT_EQ(host::live_display_objects(), 0u);
}

} // namespace
