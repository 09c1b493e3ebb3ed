#include "matchdisplay/pitch.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/fatal.h"
#include "app/heap.h"
#include "assetgen/ground.h"
#include "assetgen/palettes.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette_map.h"
#include "host/paths.h"
#include "matchdisplay/pitch_conics.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/stubs.h"
#include "page_fixture.h"
#include "support/png.h"
#include "support/support.h"

namespace {

using namespace orb;
using namespace orb::matchdisplay;
namespace pal = gfx2d::palette_map;

constexpr uint8_t SKY = 200;

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// The ground as the game paints it, from the generated tree's grass and logos.
class PitchTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The ground polygon as "pitch.x" of the oval 9600 x 6400 scales it.
        scale_ground_polygon(15800.0 / 6400, 24200.0 / 9600);
        pitch_render_quality = 0;
        do_pitch_logos = 1;
    }
    void TearDown() override {
        free_pitch_logos();
        for (void*& buffer : grass_texture_buffers)
            if (buffer != nullptr) {
                app::free_memory(buffer);
                buffer = nullptr;
            }
        do_pitch_logos = 1;
    }

    void draw_ground_layer() {
        clear(SKY);
        draw_pitch_ground(screen(), grass_texels(0), grass_texels(1));
        draw_pitch_markings(screen());
        draw_pitch_logos(screen());
    }

    // Written to build/bin/screenshots/ in the dry weather's palette, to be looked at.
    void save(const std::string& name) const {
        const assetgen::Palette palette = assetgen::match_palette(0);
        std::vector<uint32_t> rgb(page.size());
        for (size_t i = 0; i < page.size(); ++i) {
            const uint8_t* c = &palette[page[i] * 3u];
            rgb[i] =
                static_cast<uint32_t>((c[0] * 255 / 63) << 16 | (c[1] * 255 / 63) << 8 | (c[2] * 255 / 63));
        }
        const std::string folder = std::string(ORB99_TEST_BIN_DIR) + "/screenshots";
        ASSERT_TRUE(host::make_directories(folder));
        EXPECT_TRUE(orbtest::write_png(folder + "/pitch_" + name + ".png", 640, 480, rgb));
    }
};

TEST_F(PitchTest, TheTreesGrassAndLogosLoadThroughTheGamesReaders) {
    load_grass_textures();
    for (int32_t which = 0; which < 2; ++which) {
        const auto* buffer = static_cast<const uint8_t*>(grass_texture_buffers[which]);
        ASSERT_NE(buffer, nullptr);
        const uint8_t* texels = grass_texels(which);
        // One word before the first texel holds the last four; one after the last, the first four.
        EXPECT_EQ(0, std::memcmp(buffer, texels + GRASS_TEXELS - 4, 4));
        EXPECT_EQ(0, std::memcmp(texels + GRASS_TEXELS, texels, 4));
        for (int32_t i = 0; i < GRASS_TEXELS; ++i) {
            const uint8_t t = texels[i];
            ASSERT_TRUE((t >= pal::GRASS_FIRST && t <= pal::GRASS_LAST) ||
                        (t >= pal::GRASS_SHADOW_FIRST && t <= pal::GRASS_SHADOW_LAST))
                << which << " texel " << i << " = " << int{t};
        }
    }
    // The ground beyond the oval is darker than the pitch.
    const auto mean = [](const uint8_t* texels) {
        double sum = 0;
        for (int32_t i = 0; i < GRASS_TEXELS; ++i)
            sum += texels[i] >= pal::GRASS_SHADOW_FIRST ? pal::GRASS_FIRST - 2 : texels[i];
        return sum / GRASS_TEXELS;
    };
    EXPECT_LT(mean(grass_texels(1)) + 1.5, mean(grass_texels(0)));

    load_pitch_logos();
    for (const PitchLogo& logo : pitch_logos) {
        SCOPED_TRACE(logo.path);
        ASSERT_NE(logo.pixels, nullptr);
        int32_t paint = 0;
        for (int32_t i = 0; i < logo.width * logo.height; ++i)
            paint += logo.pixels[i] != 0 ? 1 : 0;
        // Painted, with bare grass round it.
        EXPECT_GT(paint, logo.width * logo.height / 5);
        EXPECT_LT(paint, logo.width * logo.height * 9 / 10);
    }
    // Rows naming the same file load it into buffers of their own.
    EXPECT_NE(pitch_logos[3].pixels, pitch_logos[5].pixels);
    EXPECT_EQ(0, std::memcmp(pitch_logos[3].pixels, pitch_logos[5].pixels, 64 * 64));
}

// The frames of the ground layer, looked at as pictures; two runs paint the same bytes.
TEST_F(PitchTest, GroundLayerPictures) {
    load_grass_textures();
    load_pitch_logos();
    const struct {
        const char* name;
        int32_t x, height, z, yaw, pitch;
        uint8_t quality;
        uint64_t checksum;
    } views[] = {
        {"overview", 0, 9000, -9000, 0, 2400, 0, 0},
        {"behind_goal", -12500, 1400, 0, 4096, 650, 0, 0},
        {"wing", 0, 1500, -8500, 0, 600, 1, 0},
        {"close", 500, 420, -1800, 300, 900, 1, 0},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        set_view(view.x, view.height, view.z, view.yaw, view.pitch);
        pitch_render_quality = view.quality;
        draw_ground_layer();
        const uint64_t first = fnv1a(page);
        draw_ground_layer();
        EXPECT_EQ(fnv1a(page), first);
        save(view.name);
        std::printf("%s checksum 0x%016" PRIx64 "\n", view.name, first);
        // The grass reaches the bottom of the page; the sky stays above the horizon.
        EXPECT_NE(at(320, 479), SKY);
        EXPECT_GT(count(pal::PITCH_CURVED_LINES), 50u);
    }
}

} // namespace
