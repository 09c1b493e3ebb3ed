/*
 * Drives the display host on the headless backend under a virtual clock, from blits, colour keys
 * and timing to enumeration, YUV surfaces, overlays and captured pictures. Pixels go in through
 * lock, copy and unlock, and are read back from the surface's memory, a device context or the
 * backend's captured frame. The fixture gives each test a fresh display at 1000 ms and a list of
 * surfaces to release before that display. Options, clock, windows and backend are shared by the
 * whole process, so tests reset what they change or leave it to the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/display.h"
#include "host/headless/headless_backend.h"

namespace {

// A display with 4x3 off-screen surfaces of 16 bits; pixel (x, y) of a filled source is 10 * y + x + 1.
class HostDisplay : public testing::Test {
protected:
    // The reset comes before the creation: it restores the default options and the creation count,
    // which a later test expects to be exactly one.
    void SetUp() override {
        host::use_virtual_clock(1000);
        host::reset_display_host();
        ASSERT_EQ(host::create_display(&display), host::DD_OK);
    }
    void TearDown() override {
        // Surfaces go before the display that made them. A test must not release a surface it
        // leaves in this list, or it would be released twice.
        for (host::Surface* surface : made)
            surface->release();
        // Null when a test has already released the display itself, as the overlay test does.
        if (display != nullptr)
            display->release();
        // Counted after the releases above, so a palette, extra display or unlisted surface that a
        // test forgot to release shows up here.
        EXPECT_EQ(host::live_display_objects(), 0u);
        host::reset_display_host();
        host::use_virtual_clock(0);
    }
    // Makes a 5-6-5 surface and hands its ownership to the fixture through the list; callers just
    // use the pointer.
    host::Surface* surface(uint32_t w, uint32_t h, uint32_t caps = host::DDSCAPS_OFFSCREENPLAIN) {
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
        desc.width = w;
        desc.height = h;
        desc.caps = caps;
        desc.pixel_format.flags = host::DDPF_RGB;
        desc.pixel_format.bit_count = 16;
        desc.pixel_format.red_mask = 0xF800;
        desc.pixel_format.green_mask = 0x7E0;
        desc.pixel_format.blue_mask = 0x1F;
        host::Surface* out = nullptr;
        EXPECT_EQ(display->create_surface(&desc, &out), host::DD_OK);
        made.push_back(out);
        return out;
    }
    // Coordinates are in pixels and are not checked. The row offset uses the pitch, which may
    // exceed width * 2, and memcpy avoids reading a byte buffer through a 16-bit pointer.
    static uint16_t at(const host::Surface* s, uint32_t x, uint32_t y) {
        uint16_t pixel;
        std::memcpy(&pixel, s->pixels() + y * s->pitch() + x * 2, 2);
        return pixel;
    }
    // Gives each pixel its own number as long as the surface is at most 10 wide; at x = 10 the
    // value would meet the 11 that starts the next row. A 4x3 surface holds 1 to 4, 11 to 14 and
    // 21 to 24.
    static void numbered(host::Surface* s) {
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        // Locking fills in the size, pitch and address used below, so nothing here depends on how
        // the surface was described when it was made.
        ASSERT_EQ(s->lock(nullptr, &desc, host::DDLOCK_WAIT), host::DD_OK);
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x) {
                const auto pixel = static_cast<uint16_t>(10 * y + x + 1);
                std::memcpy(static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * 2, &pixel, 2);
            }
        s->unlock(desc.surface);
    }
    // The surface's pixels row by row.
    static std::vector<std::vector<int>> rows(const host::Surface* s) {
        // One inner list per row, in the same shape as the expected tables, so a whole surface is
        // compared at once.
        std::vector<std::vector<int>> out(s->height());
        for (uint32_t y = 0; y < s->height(); ++y)
            for (uint32_t x = 0; x < s->width(); ++x)
                out[y].push_back(at(s, x, y));
        return out;
    }
    host::Display* display = nullptr;
    // Surfaces the teardown will release, in the order they were made.
    std::vector<host::Surface*> made;
};

using Rows = std::vector<std::vector<int>>;

TEST_F(HostDisplay, BlitEffectsTurnAndMirrorTheSource) {
    host::Surface* source = surface(3, 2);
    numbered(source); // 1 2 3 / 11 12 13
    // The size is the destination's, so quarter turns of the 3x2 source ask for 2x3 and nothing is
    // stretched. The combined case fixes the order, turn first and mirror second: the turned row
    // 11 1 becomes 1 11. Mirroring first would have put 13 3 in the top row.
    struct Case {
        const char* name;
        uint32_t effects;
        uint32_t w, h;
        Rows expected;
    } cases[] = {
        {"plain", 0, 3, 2, {{1, 2, 3}, {11, 12, 13}}},
        {"mirror left-right", host::DDBLTFX_MIRRORLEFTRIGHT, 3, 2, {{3, 2, 1}, {13, 12, 11}}},
        {"mirror up-down", host::DDBLTFX_MIRRORUPDOWN, 3, 2, {{11, 12, 13}, {1, 2, 3}}},
        {"rotate 180", host::DDBLTFX_ROTATE180, 3, 2, {{13, 12, 11}, {3, 2, 1}}},
        // A quarter turn clockwise: the source's left column becomes the top row, read upwards.
        {"rotate 90", host::DDBLTFX_ROTATE90, 2, 3, {{11, 1}, {12, 2}, {13, 3}}},
        {"rotate 270", host::DDBLTFX_ROTATE270, 2, 3, {{3, 13}, {2, 12}, {1, 11}}},
        {"rotate 90 mirrored",
         host::DDBLTFX_ROTATE90 | host::DDBLTFX_MIRRORLEFTRIGHT,
         2,
         3,
         {{1, 11}, {2, 12}, {3, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new destination for each case keeps an earlier picture from passing for this one's
        // result.
        host::Surface* dest = surface(c.w, c.h);
        host::BltFx fx;
        fx.effects = c.effects;
        // Null rectangles stand for the whole of both surfaces.
        ASSERT_EQ(dest->blt(nullptr, source, nullptr, host::DDBLT_DDFX | host::DDBLT_WAIT, &fx), host::DD_OK);
        EXPECT_EQ(rows(dest), c.expected);
    }
    // A stretched turn scales along the turned axes.
    host::Surface* wide = surface(4, 6);
    host::BltFx fx;
    fx.effects = host::DDBLTFX_ROTATE90;
    // The 2x3 turned picture fills 4x6, so each source pixel covers a 2x2 block: 11 takes columns
    // 0 and 1 of rows 0 and 1.
    ASSERT_EQ(wide->blt(nullptr, source, nullptr, host::DDBLT_DDFX, &fx), host::DD_OK);
    EXPECT_EQ(
        rows(wide),
        (Rows{
            {11, 11, 1, 1}, {11, 11, 1, 1}, {12, 12, 2, 2}, {12, 12, 2, 2}, {13, 13, 3, 3}, {13, 13, 3, 3}}));
    // The effects need their record.
    EXPECT_EQ(wide->blt(nullptr, source, nullptr, host::DDBLT_DDFX, nullptr), host::DDERR_INVALIDPARAMS);
}

TEST_F(HostDisplay, ColourFillAndSourceKey) {
    host::Surface* dest = surface(4, 3);
    host::BltFx fx;
    fx.fill_colour = 0x7777;
    // A colour fill takes no source; the colour comes from the effects record, and the null
    // rectangle fills the whole surface.
    ASSERT_EQ(dest->blt(nullptr, nullptr, nullptr, host::DDBLT_COLORFILL, &fx), host::DD_OK);
    fx.fill_colour = 0xF800;
    // Left, top, right, bottom, with the last two exclusive: this covers x 1 and 2 of row 1 alone.
    const host::Rect middle{1, 1, 3, 2};
    ASSERT_EQ(dest->blt(&middle, nullptr, nullptr, host::DDBLT_COLORFILL, &fx), host::DD_OK);
    EXPECT_EQ(rows(dest), (Rows{{0x7777, 0x7777, 0x7777, 0x7777},
                                {0x7777, 0xF800, 0xF800, 0x7777},
                                {0x7777, 0x7777, 0x7777, 0x7777}}));
    // The right edge, 6, lies past the width of 4. Such a rectangle is refused, not clipped to the
    // surface.
    const host::Rect outside{2, 2, 6, 3};
    EXPECT_EQ(dest->blt(&outside, nullptr, nullptr, host::DDBLT_COLORFILL, &fx), host::DDERR_INVALIDRECT);

    host::Surface* source = surface(4, 3);
    numbered(source);
    uint32_t key = 0;
    EXPECT_EQ(source->get_colour_key(host::DDCKEY_SRCBLT, &key), host::DDERR_NOCOLORKEY);
    // In the numbered source the value 12 occurs once, at (1, 1), which is the pixel examined
    // below.
    ASSERT_EQ(source->set_colour_key(host::DDCKEY_SRCBLT, 12), host::DD_OK);
    ASSERT_EQ(source->get_colour_key(host::DDCKEY_SRCBLT, &key), host::DD_OK);
    EXPECT_EQ(key, 12u);
    // Without the key flag the key colour is copied; with it the destination shows through.
    host::Surface* copy = surface(4, 3);
    ASSERT_EQ(copy->blt(nullptr, source, nullptr, 0), host::DD_OK);
    EXPECT_EQ(at(copy, 1, 1), 12);
    // The destination still holds the 0xF800 filled into its middle, so the pixel at (1, 1) tells
    // a skipped key colour from a copied one. Its neighbour at (0, 1) takes the source's 11.
    ASSERT_EQ(dest->blt(nullptr, source, nullptr, host::DDBLT_KEYSRC), host::DD_OK);
    EXPECT_EQ(at(dest, 1, 1), 0xF800);
    EXPECT_EQ(at(dest, 0, 1), 11);
}

TEST_F(HostDisplay, BlitFlipAndBlankStatusFollowTheClock) {
    // A blit now keeps the destination busy for 3 ms of virtual time: started at 1000, it is done
    // at 1003. Nothing completes until the test moves the clock.
    host::display_options().blit_ms = 3;
    host::Surface* dest = surface(4, 3);
    host::Surface* source = surface(4, 3);
    EXPECT_EQ(dest->get_blt_status(host::DDGBS_ISBLTDONE), host::DD_OK);
    ASSERT_EQ(dest->blt(nullptr, source, nullptr, 0), host::DD_OK);
    EXPECT_EQ(dest->get_blt_status(host::DDGBS_ISBLTDONE), host::DDERR_WASSTILLDRAWING);
    EXPECT_EQ(dest->get_blt_status(host::DDGBS_CANBLT), host::DDERR_WASSTILLDRAWING);
    host::advance_clock(3);
    EXPECT_EQ(dest->get_blt_status(host::DDGBS_ISBLTDONE), host::DD_OK);
    // The call must name one of the two questions; zero flags are an error even when the surface
    // is idle.
    EXPECT_EQ(dest->get_blt_status(0), host::DDERR_INVALIDPARAMS);

    // Blanks start at 1000 ms (frame 60) and at 1017 (frame 61); each lasts a millisecond. In between
    // the beam runs down the headless desktop's 768 rows.
    struct Beam {
        uint32_t now;
        int32_t in_blank;
        int32_t line; // -1: the scan line fails
    } beams[] = {{1000, 1, -1}, {1001, 0, 0}, {1008, 0, 343}, {1016, 0, 735}, {1017, 1, -1}, {1018, 0, 16}};
    // The rows fit a 768-row sweep over the 15.67 ms left of a 16.67 ms frame. At 1008 the beam
    // has run for 7 ms: 7 * 768 / 15.67 = 343. Frame 61 really begins at 1016.67, so at 1018 its
    // sweep is 0.33 ms old and the row is 16, not 0.
    for (const Beam& b : beams) {
        SCOPED_TRACE(b.now);
        host::use_virtual_clock(b.now);
        // Starts at -1, which is neither expected answer, so a call that succeeds without writing
        // the result is noticed.
        int32_t blank = -1;
        ASSERT_EQ(display->get_vertical_blank_status(&blank), host::DD_OK);
        EXPECT_EQ(blank, b.in_blank);
        uint32_t line = 0;
        const host::HResult hr = display->get_scan_line(&line);
        // During the blank there is no current row, so just the error code is checked.
        if (b.line < 0) {
            EXPECT_EQ(hr, host::DDERR_VERTICALBLANKINPROGRESS);
        } else {
            EXPECT_EQ(hr, host::DD_OK);
            EXPECT_EQ(static_cast<int32_t>(line), b.line);
        }
    }

    // A flip is done from the next blank on.
    host::use_virtual_clock(1005);
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_BACKBUFFERCOUNT;
    desc.width = 4;
    desc.height = 3;
    desc.back_buffer_count = 1;
    // A flipping chain need not involve the primary: this is an off-screen surface with one back
    // buffer.
    desc.caps = host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_FLIP | host::DDSCAPS_COMPLEX;
    host::Surface* chain = nullptr;
    ASSERT_EQ(display->create_surface(&desc, &chain), host::DD_OK);
    // Just the front surface is listed. The back buffer belongs to the chain and must go with it
    // for the teardown's count to reach zero.
    made.push_back(chain);
    EXPECT_EQ(chain->get_flip_status(host::DDGFS_ISFLIPDONE), host::DD_OK);
    ASSERT_EQ(chain->flip(nullptr, host::DDFLIP_WAIT), host::DD_OK);
    EXPECT_EQ(chain->get_flip_status(host::DDGFS_ISFLIPDONE), host::DDERR_WASSTILLDRAWING);
    host::advance_clock(11); // 1016
    // At 1016 the blank is still one millisecond away, so neither question about the flip may be
    // answered with yes.
    EXPECT_EQ(chain->get_flip_status(host::DDGFS_CANFLIP), host::DDERR_WASSTILLDRAWING);
    host::advance_clock(1); // 1017: the blank
    EXPECT_EQ(chain->get_flip_status(host::DDGFS_ISFLIPDONE), host::DD_OK);
    // A surface made without a chain gives its own error instead of reporting a finished flip.
    EXPECT_EQ(source->get_flip_status(host::DDGFS_ISFLIPDONE), host::DDERR_NOTFLIPPABLE);
}

// Locks nest: two locks need two unlocks. An unlock with none outstanding fails and leaves the
// count at 0 instead of wrapping below it.
TEST_F(HostDisplay, PageLocksAreCounted) {
    host::Surface* s = surface(4, 3);
    EXPECT_EQ(s->page_unlock(0), host::DDERR_NOTPAGELOCKED);
    EXPECT_EQ(s->page_lock(0), host::DD_OK);
    EXPECT_EQ(s->page_lock(0), host::DD_OK);
    EXPECT_EQ(s->page_locks(), 2u);
    EXPECT_EQ(s->page_unlock(0), host::DD_OK);
    EXPECT_EQ(s->page_unlock(0), host::DD_OK);
    EXPECT_EQ(s->page_unlock(0), host::DDERR_NOTPAGELOCKED);
    EXPECT_EQ(s->page_locks(), 0u);
}

// Holds the identifier as text: "null" for the driver listed without one, otherwise the last byte
// in decimal, which is enough to recognise the one added by the test.
struct Driver {
    std::string guid;
    std::string description;
    std::string name;
};
// The context is the caller's list, which is appended to and not cleared. Returning 1 asks for the
// next driver.
int32_t list_driver(const host::Guid* guid, const char* description, const char* name, void* context) {
    auto* list = static_cast<std::vector<Driver>*>(context);
    list->push_back({guid == nullptr ? "null" : std::to_string((*guid)[15]), description, name});
    return 1;
}

TEST_F(HostDisplay, CreationByDriverCapsAndEnumeration) {
    // The one creation is the fixture's own.
    EXPECT_EQ(host::display_creations(), 1u);
    std::vector<Driver> drivers;
    ASSERT_EQ(host::enumerate_drivers(list_driver, &drivers), host::DD_OK);
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].guid, "null");
    EXPECT_FALSE(drivers[0].description.empty());

    // The default records: blits, colour fill, stretch and system-memory blits, YUV overlays and blits,
    // flipping, 8 MiB.
    host::DisplayCaps hal, hel;
    ASSERT_EQ(display->get_caps(&hal, &hel), host::DD_OK);
    // Compared as a whole, so a capability added to or dropped from the defaults fails here.
    EXPECT_EQ(hal.caps, host::DDCAPS_BLT | host::DDCAPS_BLTCOLORFILL | host::DDCAPS_BLTSTRETCH |
                            host::DDCAPS_CANBLTSYSMEM | host::DDCAPS_BLTFOURCC | host::DDCAPS_OVERLAY |
                            host::DDCAPS_OVERLAYFOURCC | host::DDCAPS_OVERLAYSTRETCH);
    EXPECT_EQ(hal.colour_key_caps, host::DDCKEYCAPS_DESTOVERLAY);
    EXPECT_NE(hal.surface_caps & host::DDSCAPS_FLIP, 0u);
    EXPECT_EQ(hal.video_memory_total, 8u << 20);
    EXPECT_EQ(hal.video_memory_free, 8u << 20);
    // Video memory in use is not free.
    surface(100, 10, host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_VIDEOMEMORY);
    // The second record may be null when the emulation layer's capabilities are not wanted.
    ASSERT_EQ(display->get_caps(&hal, nullptr), host::DD_OK);
    // 100 * 10 pixels of 2 bytes are 2000 bytes. The surface stays in the fixture's list, so its
    // memory is still in use here.
    EXPECT_EQ(hal.video_memory_free, (8u << 20) - 2000);

    // A second driver: creation by its identifier, an unknown one refused, the emulation layer's caps.
    host::Guid second{};
    second[15] = 7;
    host::display_options().drivers.push_back({second, "Second display", "display2"});
    // The callback appends, so without this the first driver would be counted twice.
    drivers.clear();
    host::enumerate_drivers(list_driver, &drivers);
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[1].guid, "7");
    host::Display* other = nullptr;
    ASSERT_EQ(host::create_display(&second, &other), host::DD_OK);
    other->release();
    host::Guid unknown{};
    unknown[0] = 1;
    EXPECT_EQ(host::create_display(&unknown, &other), host::DDERR_INVALIDPARAMS);
    // This identifier works without being in the driver list. The hardware record of such a
    // display then shows the emulation layer's capabilities and no video memory.
    ASSERT_EQ(host::create_display(&host::EMULATION_ONLY_GUID, &other), host::DD_OK);
    ASSERT_EQ(other->get_caps(&hal, &hel), host::DD_OK);
    EXPECT_EQ(hal.caps, host::display_options().emulation_caps.caps);
    EXPECT_EQ(hal.video_memory_total, 0u);
    other->release();
    // The fixture's display, the second driver's and the emulated one; the refused creation does
    // not count.
    EXPECT_EQ(host::display_creations(), 3u);

    // The newer interface: the same object, or the injected failure.
    host::Display* two = nullptr;
    ASSERT_EQ(display->query_display2(&two), host::DD_OK);
    EXPECT_EQ(two, display);
    // The query gave out a reference of its own although the object is the same. Releasing it
    // leaves the fixture's reference for the teardown.
    two->release();
    // The injected failure waits for the next call of this kind, so it must be set right before
    // it.
    host::fail_next_call(host::DisplayCall::QueryDisplay2);
    EXPECT_EQ(display->query_display2(&two), host::DDERR_GENERIC);
}

// The callback fills this by position, so the order of the fields matters. A refresh of 0 means
// the description did not flag one.
struct Seen {
    uint32_t width, bits, refresh, pitch, caps, red_mask;
};
host::HResult note_mode(const host::SurfaceDesc& desc, void* context) {
    static_cast<std::vector<Seen>*>(context)->push_back(
        {desc.width, desc.pixel_format.bit_count,
         (desc.flags & host::DDSD_REFRESHRATE) ? desc.refresh_rate : 0, static_cast<uint32_t>(desc.pitch),
         desc.caps, desc.pixel_format.red_mask});
    // Asks for the next mode; stopping here would leave the test with a single entry.
    return host::DDENUMRET_OK;
}

TEST_F(HostDisplay, ModeDescriptionsAndTheFiveFiveFiveOption) {
    auto& options = host::display_options();
    // Width, height, bits, refresh rate, and whether the mode can flip. The two differ in each of
    // these, so a mix-up between them shows.
    options.modes = {{640, 480, 16, 75, true}, {320, 200, 8, 70, false}};
    options.sixteen_bit_555 = true;
    std::vector<Seen> seen;
    ASSERT_EQ(display->enum_display_modes(0, nullptr, &seen, note_mode), host::DD_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].refresh, 75u);
    // 640 pixels of 2 bytes make 1280.
    EXPECT_EQ(seen[0].pitch, 1280u);
    EXPECT_NE(seen[0].caps & host::DDSCAPS_FLIP, 0u);
    EXPECT_EQ(seen[0].red_mask, 0x7C00u); // 5-5-5
    EXPECT_EQ(seen[1].refresh, 70u);
    EXPECT_EQ(seen[1].caps & host::DDSCAPS_FLIP, 0u);
    // The option replaces the computed pitch in both descriptions, even for the mode that cannot
    // flip.
    options.flip_chain_pitch = 2048;
    seen.clear();
    display->enum_display_modes(0, nullptr, &seen, note_mode);
    EXPECT_EQ(seen[0].pitch, 2048u);
    EXPECT_EQ(seen[1].pitch, 2048u);
}

// ---- packed YUV surfaces: made where the card offers them, stretched onto RGB by blits and overlays ----

host::SurfaceDesc yuy2_desc(uint32_t w, uint32_t h, uint32_t caps, uint32_t four_cc = host::FOURCC_YUY2) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.width = w;
    desc.height = h;
    // Video memory is added for the caller, who passes just the kind of surface: off-screen or
    // overlay.
    desc.caps = caps | host::DDSCAPS_VIDEOMEMORY;
    // The four-character code describes the format alone; bit count and colour masks are left at
    // their defaults.
    desc.pixel_format.flags = host::DDPF_FOURCC;
    desc.pixel_format.four_cc = four_cc;
    return desc;
}

// Writes words of bytes Y0, U, Y1, V, row by row.
void fill_yuy2(host::Surface* s, const std::vector<std::vector<uint32_t>>& rows) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    ASSERT_EQ(s->lock(nullptr, &desc, 0), host::DD_OK);
    // A word is two pixels in 4 bytes. Rows are placed by the pitch, and the caller must not pass
    // more words or rows than the surface holds.
    for (size_t y = 0; y < rows.size(); ++y)
        std::memcpy(static_cast<uint8_t*>(desc.surface) + y * desc.pitch, rows[y].data(), rows[y].size() * 4);
    s->unlock(desc.surface);
}

// The first luma sits in the lowest byte, so on a little-endian machine memory reads Y0, U, Y1, V.
// For example 16, 128, 235, 128 gives 0x80EB8010.
constexpr uint32_t yuy2_word(uint8_t y0, uint8_t u, uint8_t y1, uint8_t v) {
    return uint32_t{y0} | uint32_t{u} << 8 | uint32_t{y1} << 16 | uint32_t{v} << 24;
}

TEST_F(HostDisplay, YuvSurfacesAreMadeOnlyWhereTheCardOffersThem) {
    using namespace host;
    const uint32_t overlay_bits = DDCAPS_OVERLAY | DDCAPS_OVERLAYFOURCC | DDCAPS_OVERLAYSTRETCH;
    const uint32_t blit_bits = DDCAPS_BLTFOURCC;
    // Each case names the capabilities to take away from the card before the surface is asked for.
    struct Case {
        const char* name;
        SurfaceDesc desc;
        uint32_t remove_caps;
        HResult result;
    } cases[] = {
        {"off-screen", yuy2_desc(8, 4, DDSCAPS_OFFSCREENPLAIN), 0, DD_OK},
        {"overlay", yuy2_desc(8, 4, DDSCAPS_OVERLAY), 0, DD_OK},
        {"off-screen without YUV blits", yuy2_desc(8, 4, DDSCAPS_OFFSCREENPLAIN), blit_bits,
         DDERR_UNSUPPORTED},
        {"overlay without overlays", yuy2_desc(8, 4, DDSCAPS_OVERLAY), overlay_bits, DDERR_UNSUPPORTED},
        {"another four-character code", yuy2_desc(8, 4, DDSCAPS_OFFSCREENPLAIN, four_cc('U', 'Y', 'V', 'Y')),
         0, DDERR_INVALIDPIXELFORMAT},
        {"half a pixel pair", yuy2_desc(7, 4, DDSCAPS_OFFSCREENPLAIN), 0, DDERR_INVALIDPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the defaults first, or the bits removed by an earlier case would still be
        // missing.
        display_options().hardware_caps = default_hardware_caps();
        display_options().hardware_caps.caps &= ~c.remove_caps;
        Surface* made_now = nullptr;
        ASSERT_EQ(display->create_surface(&c.desc, &made_now), c.result);
        // A refused creation must leave the pointer null; there is nothing to examine or release
        // then.
        if (made_now == nullptr)
            continue;
        made.push_back(made_now);
        // YUY2 averages 2 bytes a pixel, so 8 pixels take 16.
        EXPECT_EQ(made_now->pitch(), 16);
        EXPECT_EQ(made_now->pixel_format().four_cc, FOURCC_YUY2);
        // GDI draws no YUV, and an overlay is an overlay only when made as one.
        DeviceContext dc;
        EXPECT_EQ(made_now->get_dc(&dc), DDERR_UNSUPPORTED);
        if ((c.desc.caps & DDSCAPS_OVERLAY) == 0) {
            EXPECT_EQ(made_now->update_overlay(nullptr, nullptr, nullptr, DDOVER_SHOW),
                      DDERR_NOTAOVERLAYSURFACE);
        }
    }
    // An RGB overlay is not offered, nor are YUV surfaces by the emulation layer.
    SurfaceDesc rgb = yuy2_desc(8, 4, DDSCAPS_OVERLAY);
    // The last case removed no capabilities, so the card still offers overlays: it is the RGB
    // format that is refused here.
    rgb.pixel_format = PixelFormat{PIXEL_FORMAT_SIZE, DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
    Surface* refused = nullptr;
    EXPECT_EQ(display->create_surface(&rgb, &refused), DDERR_INVALIDPIXELFORMAT);
    Display* emulation = nullptr;
    // A separate display with its own reference, released below; the fixture's display is not
    // touched.
    ASSERT_EQ(create_display(&EMULATION_ONLY_GUID, &emulation), DD_OK);
    const SurfaceDesc plain = yuy2_desc(8, 4, DDSCAPS_OFFSCREENPLAIN);
    EXPECT_EQ(emulation->create_surface(&plain, &refused), DDERR_UNSUPPORTED);
    emulation->release();
    // Restores can be made to fail as after a change of display mode.
    made.back()->make_lost();
    made.back()->fail_restores(1, DDERR_WRONGMODE);
    EXPECT_EQ(made.back()->restore(), DDERR_WRONGMODE);
    // A failed restore leaves the surface lost. The injected failure covered one call, so the next
    // restore succeeds.
    EXPECT_EQ(made.back()->is_lost(), DDERR_SURFACELOST);
    EXPECT_EQ(made.back()->restore(), DD_OK);
}

// Studio range: luma 16 black, 235 white; a stretch interpolates between the source's pixels and rows.
TEST_F(HostDisplay, AStretchBlitConvertsYuvToTheDestinationsRgb) {
    using namespace host;
    const SurfaceDesc desc = yuy2_desc(2, 2, DDSCAPS_OFFSCREENPLAIN);
    Surface* yuv = nullptr;
    ASSERT_EQ(display->create_surface(&desc, &yuv), DD_OK);
    made.push_back(yuv);
    // Black then white over mid-grey red; below it, a pair of full red.
    fill_yuy2(yuv, {{yuy2_word(16, 128, 235, 128)}, {yuy2_word(81, 90, 81, 240)}});
    Surface* rgb = surface(4, 4);
    const Rect to{0, 0, 4, 4};
    // Doubling 2x2 to 4x4 puts source pixel n at destination 2n, with a mixture at the odd
    // positions between.
    ASSERT_EQ(rgb->blt(&to, yuv, nullptr, 0), DD_OK);
    // Drops the low bits as a 5-6-5 pixel does; used where the colour must match exactly.
    auto rgb565 = [](int r, int g, int b) { return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); };
    // Widens the pixel back to 8 bits and allows 10 either way. One step of a 5-bit channel is
    // about 8, so rounding by a single step passes and by two does not.
    auto near = [](uint16_t pixel, int r, int g, int b) {
        const int pr = (pixel >> 11) * 255 / 31, pg = ((pixel >> 5) & 63) * 255 / 63,
                  pb = (pixel & 31) * 255 / 31;
        return std::abs(pr - r) <= 10 && std::abs(pg - g) <= 10 && std::abs(pb - b) <= 10;
    };
    EXPECT_EQ(at(rgb, 0, 0), rgb565(0, 0, 0));
    // Luma halfway from 16 to 235 is 125.5, and (125.5 - 16) * 255 / 219 is about 128.
    EXPECT_TRUE(near(at(rgb, 1, 0), 128, 128, 128)) << at(rgb, 1, 0); // between black and white
    EXPECT_EQ(at(rgb, 2, 0), rgb565(255, 255, 255));
    EXPECT_EQ(at(rgb, 3, 0), rgb565(255, 255, 255)); // the edge repeats the last pixel
    // Row 2 falls exactly on the source's second row, whose Y 81, U 90, V 240 is full red in
    // studio range.
    EXPECT_TRUE(near(at(rgb, 0, 2), 255, 0, 0)) << at(rgb, 0, 2);
    EXPECT_TRUE(near(at(rgb, 3, 3), 255, 0, 0)) << at(rgb, 3, 3);
    EXPECT_TRUE(near(at(rgb, 0, 1), 128, 0, 0)) << at(rgb, 0, 1); // between black and red
    // Effects, keys, YUV destinations and palette destinations are not the card's.
    BltFx fx;
    fx.effects = DDBLTFX_MIRRORLEFTRIGHT;
    // The same mirror flag is accepted between RGB surfaces; with a YUV source the blit is refused
    // instead of ignoring the effect.
    EXPECT_EQ(rgb->blt(&to, yuv, nullptr, DDBLT_DDFX, &fx), DDERR_UNSUPPORTED);
    EXPECT_EQ(yuv->blt(nullptr, rgb, nullptr, 0), DDERR_UNSUPPORTED);
}

// Adds nothing of its own; a window class needs a procedure, and these tests want just the window.
intptr_t plain_window_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam) {
    return host::def_window_proc(window, message, wparam, lparam);
}

// A fresh window list with one class `name` whose windows take the default handling.
bool register_plain_class(const char* name) {
    host::reset_windows();
    host::WindowClass window_class;
    window_class.procedure = plain_window_procedure;
    window_class.class_name = name;
    // The result is returned for the caller to assert, since a test cannot go on without its
    // window class.
    return host::register_class(window_class);
}

// An overlay shows through the primary's key colour inside its destination, follows what is written
// into it, and goes when hidden.
TEST_F(HostDisplay, AnOverlayShowsWhereThePrimaryHoldsTheKeyColour) {
    using namespace host;
    ASSERT_TRUE(register_plain_class("overlay"));
    const WindowHandle window = create_window(0, "overlay", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0);
    ASSERT_EQ(display->set_cooperative_level(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // The primary made next takes its size and format from this mode, and the loops and offsets
    // below count on 640x480 at 16 bits.
    ASSERT_EQ(display->set_display_mode(640, 480, 16), DD_OK);
    SurfaceDesc primary_desc;
    primary_desc.size = SURFACE_DESC_SIZE;
    primary_desc.flags = DDSD_CAPS;
    primary_desc.caps = DDSCAPS_PRIMARYSURFACE;
    Surface* primary = nullptr;
    ASSERT_EQ(display->create_surface(&primary_desc, &primary), DD_OK);
    made.push_back(primary);
    const SurfaceDesc desc = yuy2_desc(2, 2, DDSCAPS_OVERLAY);
    Surface* overlay = nullptr;
    ASSERT_EQ(display->create_surface(&desc, &overlay), DD_OK);
    made.push_back(overlay);
    fill_yuy2(overlay, {{yuy2_word(235, 128, 235, 128)}, {yuy2_word(235, 128, 235, 128)}});
    // Covers columns and rows 10 to 13, so the 2x2 overlay is stretched to twice its size.
    const Rect to{10, 10, 14, 14};
    // Keying on the destination needs a key set on the primary first; the same request succeeds
    // once that is done below.
    EXPECT_EQ(overlay->update_overlay(nullptr, primary, &to, DDOVER_SHOW | DDOVER_KEYDEST), DDERR_NOCOLORKEY);
    // The key colour (1) on the left half of the destination, blue elsewhere.
    SurfaceDesc locked;
    locked.size = SURFACE_DESC_SIZE;
    ASSERT_EQ(primary->lock(nullptr, &locked, DDLOCK_WAIT), DD_OK);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The boundary at 12 splits the destination: columns 10 and 11 hold the key, 12 and 13
            // do not. Column 9 holds the key too but lies outside, which tests the rectangle apart
            // from the key.
            const uint16_t pixel = x < 12 ? 1 : 0x1F;
            std::memcpy(static_cast<uint8_t*>(locked.surface) + y * locked.pitch + x * 2, &pixel, 2);
        }
    primary->unlock(locked.surface);
    // The key is a range from low to high; equal ends make it the single colour 1.
    ASSERT_EQ(primary->set_overlay_key(DDCKEY_DESTOVERLAY, 1, 1), DD_OK);
    const OverlayFx fx{DDOVERFX_ARITHSTRETCHY};
    ASSERT_EQ(overlay->update_overlay(nullptr, primary, &to, DDOVER_SHOW | DDOVER_KEYDEST | DDOVER_DDFX, &fx),
              DD_OK);
    const Frame& shown = headless_backend()->capture();
    ASSERT_EQ(shown.width, 640u);
    // Frame pixels are 0xRRGGBB, stored row after row with no padding.
    auto pixel = [&](int x, int y) { return shown.rgb[static_cast<size_t>(y) * 640 + x]; };
    EXPECT_EQ(pixel(10, 10), 0xFFFFFFu); // overlay, through the key
    EXPECT_EQ(pixel(11, 13), 0xFFFFFFu);
    EXPECT_EQ(pixel(12, 10), 0x0000FFu); // inside the destination, not the key
    EXPECT_EQ(pixel(9, 10), 0x000008u);  // the key colour (a blue of 1) outside the destination
    // Row 14 is the first below the destination, as the bottom edge is exclusive.
    EXPECT_EQ(pixel(10, 14), 0x000008u);
    // New pictures written into the overlay show at once.
    fill_yuy2(overlay, {{yuy2_word(16, 128, 16, 128)}, {yuy2_word(16, 128, 16, 128)}});
    // Captured anew, because the frame taken earlier is not to be relied on after the overlay
    // changes. The index is the pixel (10, 10).
    EXPECT_EQ(headless_backend()->capture().rgb[10 * 640 + 10], 0x000000u);
    ASSERT_EQ(overlay->update_overlay(nullptr, primary, nullptr, DDOVER_HIDE), DD_OK);
    // White written into the hidden overlay must stay unseen: the same pixel shows the primary's
    // key colour again.
    fill_yuy2(overlay, {{yuy2_word(235, 128, 235, 128)}, {yuy2_word(235, 128, 235, 128)}});
    EXPECT_EQ(headless_backend()->capture().rgb[10 * 640 + 10], 0x000008u);
    // Released here, not in the teardown, so that the window outlives the display bound to it.
    // Clearing the list and the pointer keeps the teardown from releasing them again.
    for (Surface* s : made)
        s->release();
    made.clear();
    display->release();
    display = nullptr;
    destroy_window(window);
    host::reset_windows();
}

// What the window shows is the page, pixel for pixel, in every page format: the colours the page's own
// device context reads back, the palette indices of an 8-bit page, and black where a window on the
// desktop reaches past the page.
TEST_F(HostDisplay, TheShownFrameIsThePageInEveryFormat) {
    using namespace host;
    ASSERT_TRUE(register_plain_class("shown"));
    struct Case {
        uint32_t bits; // of the mode set; a window on the desktop takes the desktop's
        bool exclusive;
        int32_t x, y; // the window on the desktop
    };
    // Full-screen runs cover the three pixel sizes. The window at (-7, -5) starts off the page, so
    // its first 7 columns and 5 rows must come out black.
    for (const Case c : {Case{8, true, 0, 0}, Case{16, true, 0, 0}, Case{32, true, 0, 0},
                         Case{0, false, -7, -5}, Case{0, false, 600, 470}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, exclusive " << c.exclusive);
        const WindowHandle window = create_window(0, "shown", "", WS_POPUP | WS_VISIBLE, c.x, c.y, 64, 48, 0);
        ASSERT_EQ(display->set_cooperative_level(window, c.exclusive ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN
                                                                     : DDSCL_NORMAL),
                  DD_OK);
        if (c.exclusive) {
            ASSERT_EQ(display->set_display_mode(640, 480, c.bits), DD_OK);
        }
        SurfaceDesc primary_desc;
        primary_desc.size = SURFACE_DESC_SIZE;
        primary_desc.flags = DDSD_CAPS;
        primary_desc.caps = DDSCAPS_PRIMARYSURFACE;
        Surface* primary = nullptr;
        ASSERT_EQ(display->create_surface(&primary_desc, &primary), DD_OK);
        Palette* palette = nullptr;
        const bool indexed = c.bits == 8;
        if (indexed) {
            PaletteEntry entries[256];
            // The bytes wrap at 256. Green alone differs for each of the 256 entries, so a wrong
            // index cannot give the right colour.
            for (uint32_t i = 0; i < 256; ++i)
                entries[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 5), 0};
            ASSERT_EQ(display->create_palette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette), DD_OK);
            ASSERT_EQ(primary->set_palette(palette), DD_OK);
        }
        SurfaceDesc locked;
        locked.size = SURFACE_DESC_SIZE;
        ASSERT_EQ(primary->lock(nullptr, &locked, DDLOCK_WAIT), DD_OK);
        // 1, 2 or 4 bytes a pixel. On the desktop this comes from the locked surface, because the
        // case itself gives no depth.
        const uint32_t bytes = locked.pixel_format.bit_count / 8;
        // Every value of a 16-bit pixel and of each 8-bit channel turns up.
        for (uint32_t y = 0; y < locked.height; ++y)
            for (uint32_t x = 0; x < locked.width; ++x) {
                // The product wraps at 32 bits, which scatters neighbouring pixels over the whole
                // range. The copy below takes as many of its low bytes as a pixel has.
                const uint32_t value = (y * locked.width + x) * 0x9E3779B1u >> 5;
                std::memcpy(static_cast<uint8_t*>(locked.surface) + y * locked.pitch + x * bytes, &value,
                            bytes);
            }
        primary->unlock(locked.surface);
        display->present();
        const Frame& shown = headless_backend()->capture();
        ASSERT_EQ(shown.rgb.size(), size_t(shown.width) * shown.height);
        // Indices accompany the colours for an 8-bit page and are empty for the others.
        ASSERT_EQ(shown.indices.size(), indexed ? shown.rgb.size() : 0u);
        Rect client;
        ASSERT_TRUE(get_client_rect(window, &client));
        Point origin;
        client_to_screen(window, &origin);
        // Full screen shows the page from its corner whatever the window's position; on the
        // desktop the picture starts at the client area's place on the screen.
        if (c.exclusive)
            origin = {0, 0};
        ASSERT_EQ(shown.width, c.exclusive ? 640u : uint32_t(client.right));
        DeviceContext dc{};
        ASSERT_EQ(primary->get_dc(&dc), DD_OK);
        // Mismatches are counted and checked once, since a failure message for each of 307200
        // pixels would be unreadable.
        size_t wrong = 0;
        for (uint32_t y = 0; y < shown.height; ++y)
            for (uint32_t x = 0; x < shown.width; ++x) {
                const int32_t px = origin.x + int32_t(x), py = origin.y + int32_t(y);
                // Guards both reads below: outside the page there is no pixel to ask for, and the
                // index lookup would run out of the surface's memory.
                const bool on_page =
                    px >= 0 && py >= 0 && px < int32_t(locked.width) && py < int32_t(locked.height);
                const uint32_t ref = on_page ? get_pixel(dc, px, py) : 0;
                // A device context returns red in the lowest byte while the frame keeps it
                // highest, so the outer bytes swap: 0x0000FF becomes 0xFF0000.
                const uint32_t expected = (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
                const size_t at = size_t(y) * shown.width + x;
                // The column is used as a byte offset, which fits one-byte pixels alone; the
                // comparison ignores this value for other formats.
                const uint8_t index = on_page ? primary->pixels()[py * primary->pitch() + px] : 0;
                wrong += shown.rgb[at] != expected || (indexed && shown.indices[at] != index);
            }
        EXPECT_EQ(wrong, 0u);
        primary->release_dc(dc);
        if (palette != nullptr)
            palette->release();
        primary->release();
        // The next case may be a window on the desktop, so the mode set for this one must not stay
        // in force.
        if (c.exclusive)
            display->restore_display_mode();
        // Gives up exclusive use before the window it was granted to is destroyed.
        display->set_cooperative_level(window, DDSCL_NORMAL);
        destroy_window(window);
    }
    host::reset_windows();
}

// Skipping unread pictures changes nothing anyone can see: the pictures read (after several presents, a
// palette change, on a window reaching past the page) are the ones made at once, and the summary's
// checksum and count are the same; only the pictures nobody read are not made.
TEST_F(HostDisplay, PicturesMadeOnlyWhenReadAreThePicturesShown) {
    using namespace host;
    ASSERT_TRUE(register_plain_class("unread"));
    // What one run leaves behind: copies of the four pictures read, and the backend's totals.
    struct Reads {
        std::vector<Frame> read;
        uint64_t checksum = 0;
        uint64_t presents = 0;
        uint64_t made = 0;
    };
    // Plays the same drawing and reading sequence under the given settings, so two runs can differ
    // in nothing but those. It checks with EXPECT because ASSERT cannot leave a lambda that
    // returns a value.
    const auto run = [&](uint32_t bits, bool exclusive, bool skip, bool unseen = false) {
        Reads out;
        HeadlessBackend& screen = *headless_backend();
        // Clears the totals of the run before; otherwise the counts compared below would include
        // them.
        screen.reset_screen();
        screen.set_frame_summary(true);
        screen.set_unread_pictures_skipped(skip);
        screen.set_drawing_unseen(unseen);
        const WindowHandle window =
            create_window(0, "unread", "", WS_POPUP | WS_VISIBLE, 600, 470, 64, 48, 0);
        EXPECT_EQ(display->set_cooperative_level(window, exclusive ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN
                                                                   : DDSCL_NORMAL),
                  DD_OK);
        if (exclusive) {
            EXPECT_EQ(display->set_display_mode(640, 480, bits), DD_OK);
        }
        SurfaceDesc primary_desc;
        primary_desc.size = SURFACE_DESC_SIZE;
        primary_desc.flags = DDSD_CAPS;
        primary_desc.caps = DDSCAPS_PRIMARYSURFACE;
        Surface* primary = nullptr;
        EXPECT_EQ(display->create_surface(&primary_desc, &primary), DD_OK);
        Palette* palette = nullptr;
        PaletteEntry entries[256];
        for (uint32_t i = 0; i < 256; ++i)
            entries[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 5), 0};
        if (bits == 8 && exclusive) {
            EXPECT_EQ(display->create_palette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette), DD_OK);
            EXPECT_EQ(primary->set_palette(palette), DD_OK);
        }
        // Each unlock presents the page.
        const auto draw = [&](uint32_t seed) {
            SurfaceDesc locked;
            locked.size = SURFACE_DESC_SIZE;
            EXPECT_EQ(primary->lock(nullptr, &locked, DDLOCK_WAIT), DD_OK);
            const uint32_t bytes = locked.pixel_format.bit_count / 8;
            for (uint32_t y = 0; y < locked.height; ++y)
                for (uint32_t x = 0; x < locked.width; ++x) {
                    const uint32_t value = (y * locked.width + x + seed) * 0x9E3779B1u >> 5;
                    std::memcpy(static_cast<uint8_t*>(locked.surface) + y * locked.pitch + x * bytes, &value,
                                bytes);
                }
            primary->unlock(locked.surface);
        };
        // Two pages before the first read: the picture of the first is the kind that skipping may
        // leave unmade.
        draw(1);
        draw(2);
        // Stored by value, so a later capture cannot change a picture already collected.
        out.read.push_back(screen.capture());
        draw(3);
        if (palette != nullptr) {
            for (PaletteEntry& entry : entries)
                entry.red = uint8_t(entry.red ^ 0x5A);
            EXPECT_EQ(palette->set_entries(0, 0, 256, entries), DD_OK); // presents the new colours
        }
        out.read.push_back(screen.capture());
        out.read.push_back(screen.capture()); // read twice, made once
        // The drawn page is presented twice, by the unlock and by the explicit call, and read once
        // afterwards.
        draw(4);
        display->present();
        out.read.push_back(screen.capture());
        // Collected before the cleanup, since resetting the screen would clear the totals and
        // restoring the mode might add to them.
        out.checksum = screen.frame_checksum();
        out.presents = screen.present_count();
        out.made = screen.pictures_made();
        if (palette != nullptr)
            palette->release();
        primary->release();
        if (exclusive)
            display->restore_display_mode();
        display->set_cooperative_level(window, DDSCL_NORMAL);
        destroy_window(window);
        screen.reset_screen();
        return out;
    };
    struct Case {
        uint32_t bits;
        bool exclusive;
    };
    // A depth of 0 goes with the desktop window, which takes the desktop's own format.
    for (const Case c : {Case{8, true}, Case{16, true}, Case{32, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, exclusive " << c.exclusive);
        const Reads made = run(c.bits, c.exclusive, false);
        const Reads skipped = run(c.bits, c.exclusive, true);
        ASSERT_EQ(skipped.read.size(), made.read.size());
        for (size_t i = 0; i < made.read.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(skipped.read[i].width, made.read[i].width);
            EXPECT_EQ(skipped.read[i].height, made.read[i].height);
            // Compared inside EXPECT_TRUE so that a failure does not print two whole pictures.
            EXPECT_TRUE(skipped.read[i].rgb == made.read[i].rgb);
            EXPECT_TRUE(skipped.read[i].indices == made.read[i].indices);
        }
        // The first read shows the page drawn with seed 2 and the last the one with seed 4.
        // Without this difference the comparisons above could pass on a picture that does not
        // change.
        EXPECT_FALSE(made.read[0].rgb == made.read[3].rgb) << "the pictures differ from present to present";
        if (c.bits == 8) {
            EXPECT_FALSE(made.read[0].rgb == made.read[1].rgb) << "a new palette is a new picture";
        }
        EXPECT_EQ(skipped.checksum, made.checksum);
        EXPECT_EQ(skipped.presents, made.presents);
        // With skipping off, each present makes its picture at once, read or not.
        EXPECT_EQ(made.made, made.presents);
        // Four reads but three pictures: the second and third read have no present between them
        // and share one.
        EXPECT_EQ(skipped.made, 3u) << "only the three pictures read were made";
        // A run that reads no picture keeps no page to make one from: read all the same, a picture is
        // empty, never an older page; the presents and their sum are those of every other run.
        const Reads unseen = run(c.bits, c.exclusive, true, true);
        // The settings ask for no pictures at all, yet the run still reads four times to show what
        // such a read yields.
        for (const Frame& picture : unseen.read) {
            EXPECT_EQ(picture.width, 0u);
            EXPECT_EQ(picture.height, 0u);
            EXPECT_TRUE(picture.rgb.empty());
        }
        EXPECT_EQ(unseen.presents, made.presents);
        EXPECT_EQ(unseen.checksum, made.checksum);
    }
    // Different pictures, different sums: the summary still tells runs apart.
    EXPECT_NE(run(16, true, true).checksum, run(32, true, true).checksum);
    host::reset_windows();
}

} // namespace
