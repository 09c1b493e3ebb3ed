/*
 * Drives host::Device3D on a headless display, drawing into a small 565 target with a 16-bit depth
 * surface and reading the pixels back through locks. The first tests cover the scene bracket,
 * refused arguments and the path from render states to pixels. The later ones cover kept drawing:
 * when unread pictures may be skipped, the device holds its draws on the surface and makes them
 * when the surface is read. Those run the same frames with keeping off and on and require equal
 * bytes. Objects are reference counted, and the fixture demands that none is left at the end.
 */
#include "host/device3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless/headless_backend.h"

namespace {

using host::RasterFormat;
using host::TLVertex;

// Describes a format by its bit masks. Formats without a case of their own become 32-bit colour
// with no alpha mask.
host::PixelFormat format_of(RasterFormat format) {
    host::PixelFormat out;
    out.flags = host::DDPF_RGB;
    switch (format) {
    case RasterFormat::Rgb565:
        out.bit_count = 16;
        out.red_mask = 0xF800;
        out.green_mask = 0x07E0;
        out.blue_mask = 0x001F;
        break;
    case RasterFormat::Argb4444:
        // The alpha mask only counts when this flag is set as well.
        out.flags |= host::DDPF_ALPHAPIXELS;
        out.bit_count = 16;
        out.alpha_mask = 0xF000;
        out.red_mask = 0x0F00;
        out.green_mask = 0x00F0;
        out.blue_mask = 0x000F;
        break;
    default:
        out.bit_count = 32;
        out.red_mask = 0xFF0000;
        out.green_mask = 0xFF00;
        out.blue_mask = 0xFF;
        break;
    }
    return out;
}

class Device3DTest : public testing::Test {
protected:
    void SetUp() override {
        host::reset_display_host();
        ASSERT_EQ(host::create_display(&display), host::DD_OK);
        target = make(32, 24, host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE,
                      format_of(RasterFormat::Rgb565));
        host::PixelFormat z;
        z.flags = host::DDPF_ZBUFFER;
        z.bit_count = 16;
        depth = make(32, 24, host::DDSCAPS_OFFSCREENPLAIN, z);
        ASSERT_EQ(host::Device3D::create(target, depth, &device), host::DD_OK);
    }
    // The device goes first, since it was created on the surfaces, and the display that made them
    // goes last. The casts give the list one pointer type, and the null test covers members a test
    // never filled, such as texture. Anything else a test creates it must release itself, or the
    // count below is not zero.
    void TearDown() override {
        for (host::DisplayObject* object :
             {static_cast<host::DisplayObject*>(device), static_cast<host::DisplayObject*>(texture),
              static_cast<host::DisplayObject*>(depth), static_cast<host::DisplayObject*>(target),
              static_cast<host::DisplayObject*>(display)})
            if (object != nullptr)
                object->release();
        EXPECT_EQ(host::live_display_objects(), 0u);
    }
    host::Surface* make(uint32_t width, uint32_t height, uint32_t caps, const host::PixelFormat& format) {
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        // The flags name the fields that are filled in; one without its flag would not be looked
        // at.
        desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
        desc.width = width;
        desc.height = height;
        desc.caps = caps;
        desc.pixel_format = format;
        host::Surface* made = nullptr;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // On failure the caller gets the null pointer.
        EXPECT_EQ(display->create_surface(&desc, &made), host::DD_OK);
        return made;
    }
    // Goes through a lock, so any drawing kept for the target is made first. The 565 value is
    // widened to 8 bits a channel with full alpha.
    uint32_t pixel(int32_t x, int32_t y) {
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        EXPECT_EQ(target->lock(nullptr, &desc, host::DDLOCK_WAIT), host::DD_OK);
        host::RasterImage image{RasterFormat::Rgb565, int32_t(desc.width), int32_t(desc.height), desc.pitch,
                                static_cast<uint8_t*>(desc.surface)};
        const uint32_t out = host::raster_read_argb(image, x, y);
        target->unlock(nullptr);
        return out;
    }
    std::vector<TLVertex> quad(float z, uint32_t colour) {
        std::vector<TLVertex> out(4);
        // At 40x30 the quad is larger than the 32x24 target and covers all of it.
        const float xy[4][2] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
        for (int i = 0; i < 4; ++i) {
            out[i].sx = xy[i][0];
            out[i].sy = xy[i][1];
            out[i].sz = z;
            out[i].colour = colour;
            // Dividing by the texture's size and not the quad's gives one texel to a pixel: the
            // right edge gets 40 / 32 = 1.25, and the part above 1 falls off the target.
            out[i].tu = xy[i][0] / 32;
            out[i].tv = xy[i][1] / 24;
        }
        return out;
    }
    host::Display* display = nullptr;
    host::Surface* target = nullptr;
    host::Surface* depth = nullptr;
    host::Surface* texture = nullptr;
    host::Device3D* device = nullptr;
};

TEST_F(Device3DTest, SceneBracketAndArguments) {
    const auto fan = quad(0.5f, 0xFFFFFFFF);
    // Drawing and ending both need an open scene, and neither call may open one by itself:
    // begin_scene below still succeeds.
    EXPECT_EQ(device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, fan.data(), 4, 0x0C),
              host::D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(device->end_scene(), host::D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->begin_scene(), host::DD_OK);
    // Scenes do not nest. The refused call leaves the first one open, as the later end_scene
    // shows.
    EXPECT_EQ(device->begin_scene(), host::D3DERR_SCENE_IN_SCENE);
    // Each of these two draws has one wrong argument, first the vertex format and then the
    // primitive type.
    EXPECT_EQ(device->draw_primitive(host::D3DPT_TRIANGLEFAN, 0x142, fan.data(), 4, 0x0C),
              host::DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->draw_primitive(5, host::D3DFVF_TLVERTEX, fan.data(), 4, 0x0C),
              host::DDERR_INVALIDPARAMS);
    // A lost target fails the draw, but the scene can still be closed, so a caller need not treat
    // the bracket specially.
    target->make_lost();
    EXPECT_EQ(device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, fan.data(), 4, 0x0C),
              host::DDERR_SURFACELOST);
    EXPECT_EQ(device->end_scene(), host::DD_OK);
    // An 8-bit page cannot be a target.
    host::PixelFormat indexed;
    indexed.flags = host::DDPF_RGB | host::DDPF_PALETTEINDEXED8;
    indexed.bit_count = 8;
    host::Surface* page = make(8, 8, host::DDSCAPS_OFFSCREENPLAIN, indexed);
    host::Device3D* refused = nullptr;
    EXPECT_EQ(host::Device3D::create(page, nullptr, &refused), host::DDERR_INVALIDPIXELFORMAT);
    // The fixture does not know this surface, so it has to be released here.
    page->release();
}

TEST_F(Device3DTest, HeadlessHardwareDeviceIsTheRasteriser) {
    host::Device3D* hardware = nullptr;
    // Asking for hardware is not an error on a headless display: creation succeeds and the device
    // reports that it is not on the GPU.
    ASSERT_EQ(host::Device3D::create(target, depth, &hardware, true), host::DD_OK);
    EXPECT_FALSE(hardware->on_gpu());
    EXPECT_FALSE(device->on_gpu());
    hardware->release();
}

TEST_F(Device3DTest, StatesReachTheRasteriser) {
    // Clear only the viewport, then a keyed, translucent, depth-tested texture.
    ASSERT_EQ(device->clear(host::D3DCLEAR_TARGET | host::D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f), host::DD_OK);
    // From here on clears and draws reach only x 4 to 23 and y 4 to 19.
    ASSERT_EQ(device->set_viewport({4, 4, 20, 16, 0, 1}), host::DD_OK);
    // 30 + 20 goes past the target's width of 32. The refused viewport must leave the earlier one
    // in force, which the black and blue pixels below confirm.
    EXPECT_EQ(device->set_viewport({30, 4, 20, 16, 0, 1}), host::DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->clear(host::D3DCLEAR_TARGET, 0xFF000000, 1.0f), host::DD_OK);
    EXPECT_EQ(pixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(pixel(10, 10), 0xFF000000u);

    // Kept in the member so that TearDown releases it even if an ASSERT ends the test early.
    texture = make(32, 24, host::DDSCAPS_TEXTURE, format_of(RasterFormat::Argb4444));
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    ASSERT_EQ(texture->lock(nullptr, &desc, host::DDLOCK_WAIT), host::DD_OK);
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const uint16_t texel = x < 12 ? 0x0F0F : 0xFFF0; // magenta key on the left, opaque yellow
            // The texel is written low byte first, and rows are stepped by the pitch the lock
            // returned, not by the width.
            static_cast<uint8_t*>(desc.surface)[y * desc.pitch + 2 * x] = uint8_t(texel);
            static_cast<uint8_t*>(desc.surface)[y * desc.pitch + 2 * x + 1] = uint8_t(texel >> 8);
        }
    texture->unlock(nullptr);
    // The key is given in the texture's own 16-bit form and takes effect only with COLORKEYENABLE
    // set below.
    ASSERT_EQ(texture->set_colour_key(host::DDCKEY_SRCBLT, 0x0F0F), host::DD_OK);
    ASSERT_EQ(device->set_texture(0, texture), host::DD_OK);
    device->set_render_state(host::D3DRENDERSTATE_CULLMODE, host::D3DCULL_NONE);
    device->set_render_state(host::D3DRENDERSTATE_COLORKEYENABLE, 1);
    device->set_render_state(host::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->set_render_state(host::D3DRENDERSTATE_SRCBLEND, host::D3DBLEND_SRCALPHA);
    device->set_render_state(host::D3DRENDERSTATE_DESTBLEND, host::D3DBLEND_INVSRCALPHA);
    // Takes the alpha from the vertex colour, 0x80, in place of the texel's full alpha; otherwise
    // the yellow would cover the black completely.
    device->set_texture_stage_state(0, host::D3DTSS_ALPHAOP, host::D3DTOP_SELECTARG2);
    ASSERT_EQ(device->begin_scene(), host::DD_OK);
    const auto fan = quad(0.5f, 0x80FFFFFF);
    ASSERT_EQ(device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, fan.data(), 4, 0x0C),
              host::DD_OK);
    // Behind what is there now: the depth test keeps the page as it is.
    device->set_render_state(host::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    // Where yellow was drawn the depth is 0.5 and hides this quad at 0.9. Skipped key texels must
    // leave the depth at the cleared 1.0 too, or the green could not appear there.
    const auto behind = quad(0.9f, 0xFF00FF00);
    device->set_texture(0, nullptr);
    ASSERT_EQ(device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, behind.data(), 4, 0x0C),
              host::DD_OK);
    ASSERT_EQ(device->end_scene(), host::DD_OK);
    EXPECT_EQ(pixel(6, 10), 0xFF00FF00u) << "key texel: only the later quad, which nothing hides";
    const uint32_t yellow_half = pixel(20, 10);
    // Full yellow at alpha 0x80 over black gives about 128 in red and green. The tolerance of 4
    // allows for the steps of the 4-bit texels and the 565 page.
    EXPECT_NEAR(int((yellow_half >> 16) & 0xFF), 0x80, 4) << std::hex << yellow_half;
    EXPECT_NEAR(int((yellow_half >> 8) & 0xFF), 0x80, 4);
    EXPECT_EQ(yellow_half & 0xFF, 0u);
    // The quads cover this column, but the viewport ends at 24, so the first clear's blue
    // survives.
    EXPECT_EQ(pixel(28, 10), 0xFF0000FFu) << "outside the viewport";
}

// The surface's bytes as a lock reads them.
std::vector<uint8_t> bytes_of(host::Surface* surface) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    EXPECT_EQ(surface->lock(nullptr, &desc, host::DDLOCK_WAIT | host::DDLOCK_READONLY), host::DD_OK);
    const auto* at = static_cast<const uint8_t*>(desc.surface);
    // Takes the pitch times the height, so any padding at the row ends is included. The copy is
    // made before the unlock, as the pointer holds only while the surface is locked.
    std::vector<uint8_t> out(at, at + size_t(desc.pitch) * desc.height);
    surface->unlock(nullptr);
    return out;
}

// Writes two bytes to a texel, so it suits 16-bit surfaces only.
void fill(host::Surface* surface, uint16_t texel) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    ASSERT_EQ(surface->lock(nullptr, &desc, host::DDLOCK_WAIT), host::DD_OK);
    for (uint32_t y = 0; y < desc.height; ++y)
        for (uint32_t x = 0; x < desc.width; ++x)
            std::memcpy(static_cast<uint8_t*>(desc.surface) + y * desc.pitch + 2 * x, &texel, 2);
    surface->unlock(nullptr);
}

// Where pictures may go unread, the device keeps its drawing and makes it when the page or the depth is
// read: the bytes are those of drawing at once, though the texture drawn from changed and was let go
// after the draw, whichever surface is read first.
TEST_F(Device3DTest, KeptDrawingIsMadeAsItWouldHaveBeenDrawn) {
    host::HeadlessBackend* headless = host::headless_backend();
    ASSERT_NE(headless, nullptr);
    struct Made {
        std::vector<uint8_t> colour, depth;
    };
    const auto draw_frame = [&](bool keep, bool depth_first) {
        // Set before the first clear, so the whole frame runs in one mode.
        headless->set_unread_pictures_skipped(keep);
        // Red on the page alone is drawn at once (no drawing is kept yet); the frame's clear of page and
        // depth then covers it, and is kept.
        EXPECT_EQ(device->clear(host::D3DCLEAR_TARGET, 0xFFFF0000, 1.0f), host::DD_OK);
        EXPECT_EQ(device->clear(host::D3DCLEAR_TARGET | host::D3DCLEAR_ZBUFFER, 0xFF000040, 1.0f),
                  host::DD_OK);
        host::Surface* picture = make(32, 24, host::DDSCAPS_TEXTURE, format_of(RasterFormat::Rgb565));
        fill(picture, 0xF800);
        device->set_texture(0, picture);
        device->set_render_state(host::D3DRENDERSTATE_CULLMODE, host::D3DCULL_NONE);
        EXPECT_EQ(device->begin_scene(), host::DD_OK);
        // Halving the x values makes this quad end at column 20. It lies nearer than the second
        // one, so the left 20 columns stay red and the rest show the later green.
        auto near = quad(0.3f, 0xFFFFFFFF);
        for (TLVertex& v : near)
            v.sx *= 0.5f;
        EXPECT_EQ(device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, near.data(), 4, 0),
                  host::DD_OK);
        // The texture changes, is drawn from again behind the first quad, and is let go.
        fill(picture, 0x07E0);
        const auto far = quad(0.6f, 0xFFFFFFFF);
        EXPECT_EQ(device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, far.data(), 4, 0),
                  host::DD_OK);
        // With keeping on, both surfaces must point to the same waiting drawing. The null test
        // matters because two null pointers are equal as well. With keeping off, the right side
        // has to be false.
        EXPECT_EQ(keep, target->deferred() != nullptr && target->deferred() == depth->deferred())
            << "kept, not drawn";
        device->set_texture(0, nullptr);
        // The last reference of the test goes while the drawing still waits, so the drawing may
        // not depend on the caller keeping the texture alive.
        picture->release();
        EXPECT_EQ(device->end_scene(), host::DD_OK);
        Made made;
        // Reading either surface first has to make the one drawing behind both; the order is
        // varied because each read is a separate way in.
        if (depth_first)
            made.depth = bytes_of(depth);
        made.colour = bytes_of(target);
        if (!depth_first)
            made.depth = bytes_of(depth);
        // Once read, nothing may be left waiting, or it would be drawn a second time over the
        // finished page.
        EXPECT_EQ(target->deferred(), nullptr);
        EXPECT_EQ(depth->deferred(), nullptr);
        return made;
    };
    // The run without keeping is the reference for the other two.
    const Made drawn = draw_frame(false, false);
    const Made colour_first = draw_frame(true, false);
    const Made depth_first = draw_frame(true, true);
    // The backend outlives this lambda's frames, so the setting is put back before the remaining
    // checks.
    headless->set_unread_pictures_skipped(false);
    EXPECT_EQ(pixel(4, 4), 0xFFFF0000u) << "the first texture in front";
    EXPECT_EQ(pixel(24, 4), 0xFF00FF00u) << "the changed one behind";
    for (const Made* kept : {&colour_first, &depth_first}) {
        EXPECT_TRUE(kept->colour == drawn.colour);
        EXPECT_TRUE(kept->depth == drawn.depth);
    }
}

// A caller that never clears the whole page again keeps adding to one kept drawing: past its bound the
// drawing is made and the device draws at once until the next whole clear, so it holds no more than the
// bound however long the game runs, and the page is the same as drawn at once.
TEST_F(Device3DTest, AKeptDrawingStaysWithinItsBound) {
    host::HeadlessBackend* headless = host::headless_backend();
    ASSERT_NE(headless, nullptr);
    const auto page_after = [&](bool keep) {
        headless->set_unread_pictures_skipped(keep);
        EXPECT_EQ(device->clear(host::D3DCLEAR_TARGET | host::D3DCLEAR_ZBUFFER, 0xFF000040, 1.0f),
                  host::DD_OK);
        // The whole clear starts a kept drawing, and only when keeping is on.
        EXPECT_EQ(keep, target->deferred() != nullptr);
        size_t most = 0;
        // A strip a pixel wide in each of the left half's columns, in a colour of its own, frame after
        // frame: the picture holds the last of each column's and the clear on the right.
        // Enough frames to pass the bound on their vertices alone.
        const uint32_t frames = uint32_t(host::Device3D::KEPT_DRAWING_BYTES / (4 * sizeof(TLVertex))) + 1000;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // The strips go round columns 0 to 15, so columns 16 to 31 show nothing but the clear.
            const float x = float(frame % 16);
            std::vector<TLVertex> strip(4);
            const float xy[4][2] = {{x, 0}, {x + 1, 0}, {x + 1, 24}, {x, 24}};
            for (int i = 0; i < 4; ++i) {
                strip[i].sx = xy[i][0];
                strip[i].sy = xy[i][1];
                strip[i].sz = 0.5f;
                // The product wraps at 32 bits and the shift leaves 24, so the alpha stays at FF.
                // Frame 1 gives 0x9E3779B1, shifted to 0x9E3779.
                strip[i].colour = 0xFF000000u | (frame * 2654435761u >> 8);
            }
            EXPECT_EQ(device->begin_scene(), host::DD_OK);
            EXPECT_EQ(
                device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, strip.data(), 4, 0),
                host::DD_OK);
            EXPECT_EQ(device->end_scene(), host::DD_OK);
            // Measured after each frame, since the size falls again once the drawing is made; the
            // last value alone would miss the peak.
            most = std::max(most, device->kept_bytes());
        }
        EXPECT_LE(most, host::Device3D::KEPT_DRAWING_BYTES);
        if (keep) {
            // Without this lower limit a device that kept nothing would also stay within the
            // bound.
            EXPECT_GT(most, host::Device3D::KEPT_DRAWING_BYTES / 2) << "the drawing was kept up to its bound";
        }
        return bytes_of(target);
    };
    const std::vector<uint8_t> drawn = page_after(false);
    const std::vector<uint8_t> kept = page_after(true);
    headless->set_unread_pictures_skipped(false);
    EXPECT_TRUE(kept == drawn);
    // Blue 0x40 is 8 in five bits, and widening it gives 8 * 8 + 8 / 4 = 66, or 0x42.
    EXPECT_EQ(pixel(20, 10), 0xFF000042u) << "the clear (its blue as 565 keeps it), right of the strips";
}

// A page of a flip chain drawn from as a texture: after each flip it is the picture the page now holds,
// kept or drawn at once. Three frames on an 8x8 chain: red; blue with the shown page (red) on the left;
// the shown page (that second frame) over the whole of the third.
TEST_F(Device3DTest, AFlippedPageDrawnFromIsThePictureItNowHolds) {
    host::HeadlessBackend* headless = host::headless_backend();
    ASSERT_NE(headless, nullptr);
    // Spans the full height of 8 and the width asked for. The texture coordinates are divided by
    // 8, so texels and pixels match one to one and a narrower quad shows only the texture's left
    // part.
    const auto quad_over = [](float right) {
        std::vector<TLVertex> out(4);
        const float xy[4][2] = {{0, 0}, {right, 0}, {right, 8}, {0, 8}};
        for (int i = 0; i < 4; ++i) {
            out[i].sx = xy[i][0];
            out[i].sy = xy[i][1];
            out[i].sz = 0.5f;
            out[i].colour = 0xFFFFFFFF;
            out[i].tu = xy[i][0] / 8;
            out[i].tv = xy[i][1] / 8;
        }
        return out;
    };
    // Builds a fresh flip chain on each call, so the kept run cannot inherit pictures from the run
    // drawn at once.
    const auto third_frame_row = [&](bool keep) {
        headless->set_unread_pictures_skipped(keep);
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT |
                     host::DDSD_BACKBUFFERCOUNT;
        desc.width = 8;
        desc.height = 8;
        // One back buffer makes two pages. The two surface pointers stay the same across a flip
        // while the pictures behind them change places.
        desc.back_buffer_count = 1;
        desc.caps = host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_FLIP | host::DDSCAPS_COMPLEX |
                    host::DDSCAPS_3DDEVICE;
        desc.pixel_format = format_of(RasterFormat::Rgb565);
        host::Surface* shown = nullptr;
        EXPECT_EQ(display->create_surface(&desc, &shown), host::DD_OK);
        host::Surface* drawn = nullptr;
        // The attached surface comes with a reference of its own, which is released at the end.
        EXPECT_EQ(shown->get_attached_surface(host::DDSCAPS_BACKBUFFER, &drawn), host::DD_OK);
        host::Device3D* chain_device = nullptr;
        EXPECT_EQ(host::Device3D::create(drawn, nullptr, &chain_device), host::DD_OK);
        chain_device->set_render_state(host::D3DRENDERSTATE_CULLMODE, host::D3DCULL_NONE);

        EXPECT_EQ(chain_device->clear(host::D3DCLEAR_TARGET, 0xFFFF0000, 1.0f), host::DD_OK);
        EXPECT_EQ(shown->flip(nullptr, host::DDFLIP_WAIT), host::DD_OK);

        EXPECT_EQ(chain_device->clear(host::D3DCLEAR_TARGET, 0xFF0000FF, 1.0f), host::DD_OK);
        // Set once and not again before the third frame, so the device itself must notice that the
        // picture behind this surface has changed.
        EXPECT_EQ(chain_device->set_texture(0, shown), host::DD_OK);
        EXPECT_EQ(chain_device->begin_scene(), host::DD_OK);
        const auto left = quad_over(4);
        EXPECT_EQ(
            chain_device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, left.data(), 4, 0),
            host::DD_OK);
        EXPECT_EQ(chain_device->end_scene(), host::DD_OK);
        // No draw or clear comes between the two readings, so the flip alone has to change the
        // number.
        const uint32_t before_flip = shown->revision();
        EXPECT_EQ(shown->flip(nullptr, host::DDFLIP_WAIT), host::DD_OK);
        const uint32_t after_flip = shown->revision();

        // The textured quad covers this green entirely; a green pixel in the row would mean that
        // the quad was not drawn.
        EXPECT_EQ(chain_device->clear(host::D3DCLEAR_TARGET, 0xFF00FF00, 1.0f), host::DD_OK);
        EXPECT_EQ(chain_device->begin_scene(), host::DD_OK);
        const auto whole = quad_over(8);
        EXPECT_EQ(
            chain_device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, whole.data(), 4, 0),
            host::DD_OK);
        EXPECT_EQ(chain_device->end_scene(), host::DD_OK);
        EXPECT_NE(after_flip, before_flip) << "the flip changed the shown page's picture";

        // The number is taken before the read, because bytes_of makes the waiting drawing and that
        // must count as a change to the page.
        const uint32_t waiting = drawn->revision();
        const std::vector<uint8_t> bytes = bytes_of(drawn);
        if (keep) {
            EXPECT_NE(drawn->revision(), waiting) << "the kept drawing made into the page";
        }
        std::vector<uint16_t> row(8);
        // The first row is enough, as the picture is the same in each row: 8 pixels of 2 bytes.
        std::memcpy(row.data(), bytes.data(), 16);
        chain_device->release();
        drawn->release();
        shown->release();
        return row;
    };
    // Four red and four blue pixels in 565, the second frame's picture. All red would mean that
    // the texture still showed the first frame.
    const std::vector<uint16_t> expected = {0xF800, 0xF800, 0xF800, 0xF800, 0x001F, 0x001F, 0x001F, 0x001F};
    EXPECT_EQ(third_frame_row(false), expected) << "drawn at once";
    EXPECT_EQ(third_frame_row(true), expected) << "kept";
    headless->set_unread_pictures_skipped(false);
}

} // namespace
