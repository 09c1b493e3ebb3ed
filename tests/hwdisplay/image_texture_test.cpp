// A 24-bit picture made into a 16-bit texture on the headless device: the format rule, the channel
// shifts, the copies of a hardware and a software device, their loads and releases.
#include "hwdisplay/image_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/process.h"
#include "hw_fixture.h"
#include "hwdisplay/render_window.h"

namespace {

using namespace orb::hwdisplay;

// Checks the path from a list of offered pixel formats to a filled texture in three stages: which
// format is picked, how its masks turn into shifts and divisors, and what words end up in the
// surfaces. The first two stages run without a device and read their results from the out
// parameter, the image_texture global and the captured debug output. The later tests use the
// headless display and count live display objects to show that surfaces are neither leaked nor
// released too early. Formats are built by a helper taking masks in the order alpha, red, green,
// blue, where a mask left out is 0.
host::PixelFormat format(uint32_t flags, uint32_t bits, uint32_t a = 0, uint32_t r = 0, uint32_t g = 0,
                         uint32_t b = 0) {
    host::PixelFormat f;
    f.flags = flags;
    f.bit_count = bits;
    f.alpha_mask = a;
    f.red_mask = r;
    f.green_mask = g;
    f.blue_mask = b;
    return f;
}

// The debug hook is a plain function, so the lines are gathered in a global. A test clears it
// before installing the hook and removes the hook right after the call it watches.
std::vector<std::string> debug_lines;
void keep_debug_line(const std::string& text) {
    debug_lines.push_back(text);
}

// The expectations fit one rule: the first format that counts is held, and a later one replaces it
// only if it is at least as deep as wanted and shallower than the one held. In the first row 32
// bits gives way to 24 and then to 565 at index 2; 555 is no shallower, so it does not replace it.
// In the third row the 8-bit palette stays, since 16 bits is not shallower than 8.
TEST(ImageTextureFormats, KeptByTheRule) {
    const uint32_t rgb = host::DDPF_RGB, alpha = host::DDPF_ALPHAPIXELS | host::DDPF_RGB;
    const host::PixelFormat rgb565 = format(rgb, 16, 0, 0xF800, 0x07E0, 0x1F);
    const host::PixelFormat rgb555 = format(rgb, 16, 0, 0x7C00, 0x03E0, 0x1F);
    const host::PixelFormat argb4444 = format(alpha, 16, 0xF000, 0xF00, 0xF0, 0xF);
    const host::PixelFormat xrgb = format(rgb, 32, 0, 0xFF0000, 0xFF00, 0xFF);
    const host::PixelFormat rgb24 = format(rgb, 24, 0, 0xFF0000, 0xFF00, 0xFF);
    const host::PixelFormat pal8 = format(host::DDPF_PALETTEINDEXED8, 8);
    const host::PixelFormat pal4 = format(host::DDPF_PALETTEINDEXED4, 4);
    const host::PixelFormat rgb8 = format(rgb, 8, 0, 0xE0, 0x1C, 0x3);
    const host::PixelFormat not_rgb16 = format(0, 16);
    const struct {
        const char* name;
        std::vector<host::PixelFormat> offered;
        uint32_t wanted;
        int kept; // index into offered, -1: none
    } cases[] = {
        {"the smallest at least as deep as wanted", {xrgb, rgb24, rgb565, rgb555}, 16, 2},
        {"alpha formats are skipped", {argb4444, xrgb}, 16, 1},
        {"the first counts even when shallower than wanted", {pal8, rgb565}, 16, 0},
        {"4-bit palettes and 8-bit RGB do not count", {pal4, rgb8, not_rgb16, rgb24}, 16, 3},
        {"none deep enough: the first stays", {rgb565, rgb555}, 32, 0},
        {"nothing that counts", {argb4444, pal4}, 16, -1},
    };
    for (const auto& c : cases) {
        host::PixelFormat out;
        const bool kept = pick_texture_format(c.offered, c.wanted, &out);
        EXPECT_EQ(kept, c.kept >= 0) << c.name;
        // Without a kept format there is nothing to compare, and an index of -1 must not reach
        // offered.
        if (kept && c.kept >= 0) {
            EXPECT_EQ(out.bit_count, c.offered[size_t(c.kept)].bit_count) << c.name;
            // The red mask is what tells 565 from 555, as their depth and flags are equal.
            EXPECT_EQ(out.red_mask, c.offered[size_t(c.kept)].red_mask) << c.name;
            EXPECT_EQ(out.flags, c.offered[size_t(c.kept)].flags) << c.name;
        }
    }
    // Every format looked at is reported, and the one kept.
    debug_lines.clear();
    host::set_debug_output_hook(keep_debug_line);
    host::PixelFormat out;
    pick_texture_format({xrgb, rgb565}, 16, &out);
    host::set_debug_output_hook(nullptr);
    // Formats appear in the order offered, with the depth in decimal and the masks in hex without
    // leading zeros, so 0x07E0 reads 7e0.
    EXPECT_EQ(debug_lines, (std::vector<std::string>{"bitcount 32  R ff0000 G ff00 B ff Alp 0 \n ",
                                                     "bitcount 16  R f800 G 7e0 B 1f Alp 0 \n ",
                                                     "\n\nKEEP bitcount =16  R f800 G 7e0 B 1f Alp 0 \n "}));
}

// The shift is the position of the mask's lowest set bit, and the divisor is 255 divided by the
// channel's largest value, rounded down. Five bits give 255 / 31 = 8, six give 255 / 63 = 4, four
// give 255 / 15 = 17 and a single alpha bit gives 255. A channel with no mask has shift 0 and
// divisor 1.
TEST(ImageTextureFormats, ChannelShiftsAndDivisors) {
    const struct {
        host::PixelFormat format;
        uint32_t shift[4];   // alpha, red, green, blue
        uint32_t divisor[4]; // alpha, red, green, blue
    } cases[] = {
        {format(host::DDPF_RGB, 16, 0, 0xF800, 0x07E0, 0x1F), {0, 11, 5, 0}, {1, 8, 4, 8}},
        {format(host::DDPF_RGB | host::DDPF_ALPHAPIXELS, 16, 0x8000, 0x7C00, 0x3E0, 0x1F),
         {15, 10, 5, 0},
         {255, 8, 8, 8}},
        {format(host::DDPF_RGB | host::DDPF_ALPHAPIXELS, 16, 0xF000, 0xF00, 0xF0, 0xF),
         {12, 8, 4, 0},
         {17, 17, 17, 17}},
        {format(host::DDPF_RGB, 32, 0, 0xFF0000, 0xFF00, 0xFF), {0, 16, 8, 0}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        debug_lines.clear();
        host::set_debug_output_hook(keep_debug_line);
        compute_texture_channel_shifts(c.format);
        host::set_debug_output_hook(nullptr);
        // Each call with an RGB format reports exactly two lines.
        EXPECT_EQ(debug_lines.size(), 2u);
        const TextureChannelShifts& s = image_texture.shifts;
        const TextureChannel* channels[4] = {&s.alpha, &s.red, &s.green, &s.blue};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(channels[i]->shift, c.shift[i]) << c.format.red_mask << " channel " << i;
            EXPECT_EQ(channels[i]->divisor, c.divisor[i]) << c.format.red_mask << " channel " << i;
        }
    }
    // A palettised format leaves them alone.
    compute_texture_channel_shifts(format(host::DDPF_PALETTEINDEXED8, 8));
    // 16 is the red shift left by the last row of the table, the 32-bit format, so this check
    // relies on that row staying last.
    EXPECT_EQ(image_texture.shifts.red.shift, 16u);
}

// Holds one small picture and the 565 words expected from it. The image points into rgb, so rgb
// must stay declared before it, as members are initialised in that order.
class ImageTextures : public orbtest::HeadlessHwDisplay {
protected:
    // The surfaces are released while the display still exists, before the base class takes it
    // down. This also covers a test stopped early by an ASSERT.
    void TearDown() override {
        release_image_texture();
        HeadlessHwDisplay::TearDown();
    }
    // The 565 words of a surface's first `count` pixels of row `y`.
    static std::vector<uint16_t> words(host::Surface* surface, int32_t y, int32_t count) {
        std::vector<uint16_t> out;
        // Rows are found by the surface's pitch in bytes, since it can exceed two bytes times the
        // width.
        const uint8_t* row = surface->pixels() + size_t(y) * size_t(surface->pitch());
        // Each word is put together low byte first.
        for (int32_t x = 0; x < count; ++x)
            out.push_back(uint16_t(row[2 * x] | row[2 * x + 1] << 8));
        return out;
    }
    // 3 x 2: red, green, blue over white, grey, black.
    const std::vector<uint8_t> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 64, 32, 0, 0, 0};
    const RgbImage image{3, 2, rgb.data()};
    // Full channels divide to 255 / 8 = 31 and 255 / 4 = 63, which fill the five and six bit
    // fields.
    const std::vector<uint16_t> top{0xF800, 0x07E0, 0x001F};
    // The grey pixel 128, 64, 32 becomes 128 / 8 = 16, 64 / 4 = 16 and 32 / 8 = 4.
    const std::vector<uint16_t> bottom{0xFFFF, uint16_t(16 << 11 | 16 << 5 | 4), 0};
};

TEST_F(ImageTextures, HardwareAndSoftwareDevicesGetTheirCopies) {
    RenderContext* ctx = current_render_context();
    ASSERT_NE(ctx, nullptr);
    // The display holds objects of its own, so the counts below are measured against this start.
    const uint32_t before = host::live_display_objects();
    for (const uint32_t hardware : {1u, 0u}) {
        // These flags decide the layout: non-zero gives a system copy plus a separate card
        // surface, 0 gives one surface that both pointers share.
        framework.frame.device_desc.flags = hardware;
        ASSERT_EQ(create_image_texture(ctx, image), CARD_OK) << hardware;
        EXPECT_TRUE(is_image_texture_ready());
        ASSERT_NE(image_texture.system_surface, nullptr);
        EXPECT_EQ(image_texture.system_surface->width(), 3u);
        EXPECT_EQ(image_texture.format.bit_count, 16u);
        EXPECT_EQ(words(image_texture.system_surface, 0, 3), top) << hardware;
        EXPECT_EQ(words(image_texture.system_surface, 1, 3), bottom) << hardware;
        if (hardware) {
            ASSERT_NE(image_texture.card_surface, image_texture.system_surface);
            EXPECT_EQ(words(image_texture.card_surface, 0, 3), top) << "loaded from the copy";
            EXPECT_EQ(words(image_texture.card_surface, 1, 3), bottom);
            EXPECT_EQ(host::live_display_objects(), before + 2);
        } else {
            EXPECT_EQ(image_texture.card_surface, image_texture.system_surface) << "one texture";
            EXPECT_EQ(host::live_display_objects(), before + 1);
        }
        // Made again, the previous surfaces go.
        ASSERT_EQ(create_image_texture(ctx, image), CARD_OK);
        // The count is the same as after the first creation, so the earlier surfaces were released
        // and not just overwritten.
        EXPECT_EQ(host::live_display_objects(), before + (hardware ? 2 : 1));
        release_image_texture();
        EXPECT_FALSE(is_image_texture_ready());
        EXPECT_EQ(image_texture.system_surface, nullptr);
        EXPECT_EQ(image_texture.card_surface, nullptr);
        EXPECT_EQ(host::live_display_objects(), before);
    }
    // A missing context, a zero width and missing pixels are refused with the same error code.
    EXPECT_EQ(create_image_texture(nullptr, image), CARD_BAD_ARGUMENT);
    EXPECT_EQ(create_image_texture(ctx, RgbImage{0, 2, rgb.data()}), CARD_BAD_ARGUMENT);
    EXPECT_EQ(create_image_texture(ctx, RgbImage{3, 2, nullptr}), CARD_BAD_ARGUMENT);
    host::PixelFormat out;
    EXPECT_EQ(choose_texture_format(nullptr, 16, &out), CARD_BAD_ARGUMENT);
}

TEST_F(ImageTextures, LoadsRestoreTheCardsTextureAndFailWithoutSurfaces) {
    // Both calls report failure as 0 and success as 1, and must cope with having no surfaces.
    EXPECT_EQ(load_card_texture(), 0) << "nothing made";
    EXPECT_EQ(copy_rgb_to_texture(image), 0);
    // Asks for the two-surface layout, so that losing the card texture leaves the system copy
    // intact to reload from.
    framework.frame.device_desc.flags = 1;
    ASSERT_EQ(create_image_texture(current_render_context(), image), CARD_OK);
    // A lost card texture is restored and loaded again from the copy.
    image_texture.card_surface->make_lost();
    EXPECT_EQ(load_card_texture(), 1);
    EXPECT_EQ(words(image_texture.card_surface, 0, 3), top);
    image_texture.card_surface->make_lost();
    // The next restore is made to fail, so the load cannot recover the lost surface and reports 0.
    image_texture.card_surface->fail_restores(1);
    EXPECT_EQ(load_card_texture(), 0);
    // A copy that cannot be locked is not written.
    image_texture.system_surface->make_lost();
    EXPECT_EQ(copy_rgb_to_texture(image), 0);
}

} // namespace
