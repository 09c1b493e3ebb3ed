// The test scene through the whole hardware stack: on the headless device against its checksum, and on
// the OpenGL device under a virtual X server against the headless picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gl_scene.h"
#include "host/raster.h"
#include "hw_fixture.h"
#include "hwdisplay/d3d_frame.h"
#include "support/child_process.h"
#include "support/png.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;

struct Rgb {
    int32_t r, g, b;
};
Rgb at(const std::vector<uint32_t>& words, int32_t width, int32_t x, int32_t y) {
    const uint32_t p = words[size_t(y) * size_t(width) + size_t(x)];
    return {int32_t(p >> 16 & 0xFF), int32_t(p >> 8 & 0xFF), int32_t(p & 0xFF)};
}

bool is_timber(const Rgb& p) {
    return p.r > p.g + 20 && p.g > p.b + 10;
}

// The HUD label over the crate, glyph by glyph: its frame in the label's colour on top of the crate, and
// the crate seen through its open middle. Empty when all is so; else the pixels that are not.
std::string label_faults(const std::vector<uint32_t>& words, int32_t width) {
    using namespace orbtest;
    std::string faults;
    const Rgb ink = {int32_t(LABEL_COLOUR >> 16 & 0xFF), int32_t(LABEL_COLOUR >> 8 & 0xFF),
                     int32_t(LABEL_COLOUR & 0xFF)};
    for (int32_t glyph = 0; glyph < LABEL_GLYPHS; ++glyph) {
        const int32_t x0 = LABEL_X + glyph * (LABEL_GLYPH + 2), y0 = LABEL_Y;
        // The frame's inner pixels (clear of the filtered edges) on all four sides.
        for (const auto& [dx, dy] : {std::pair{1, 6}, std::pair{LABEL_GLYPH - 2, 6}, std::pair{6, 1},
                                     std::pair{6, LABEL_GLYPH - 2}}) {
            const Rgb p = at(words, width, x0 + dx, y0 + dy);
            if (std::max({std::abs(p.r - ink.r), std::abs(p.g - ink.g), std::abs(p.b - ink.b)}) > 8)
                faults += " frame " + std::to_string(x0 + dx) + "," + std::to_string(y0 + dy);
        }
        if (!is_timber(at(words, width, x0 + LABEL_GLYPH / 2, y0 + LABEL_GLYPH / 2)))
            faults += " middle " + std::to_string(x0 + LABEL_GLYPH / 2);
    }
    return faults;
}

class GlScene : public orbtest::HeadlessHwDisplay {
protected:
    void TearDown() override {
        reset_hw_fonts();
        orbtest::HeadlessHwDisplay::TearDown();
    }
    orbtest::TempDir fonts;
};

TEST_F(GlScene, DrawsThroughTheHardwareStackToItsChecksum) {
    orbtest::draw_gl_test_scene(fonts.path());
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> words = orbtest::render_target_words(&width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    orbtest::save_screenshot(words, width, height, "gl_scene_headless");

    // What a player sees, place by place: the banner top left, grass in the foreground (cut at the near
    // plane, yet reaching the bottom corners), the crate's timber, and the glass tinting what is behind it.
    const Rgb banner = at(words, width, 100, 30);
    EXPECT_GT(banner.b, banner.r + 60) << "a blue banner";
    const Rgb stripe = at(words, width, 100, 56);
    EXPECT_GT(stripe.r, 150) << "its gold stripe";
    for (const int32_t x : {4, 635}) {
        const Rgb grass = at(words, width, x, 475);
        EXPECT_GT(grass.g, grass.r + 40) << x;
        EXPECT_GT(grass.g, grass.b + 40) << x;
    }
    int32_t timber = 0, tinted = 0;
    for (int32_t y = 120; y < 400; y += 4)
        for (int32_t x = 160; x < 560; x += 4) {
            const Rgb p = at(words, width, x, y);
            timber += is_timber(p) ? 1 : 0;
            tinted += (p.b > p.r + 30 && p.b > 110) ? 1 : 0;
        }
    EXPECT_GT(timber, 400) << "the crate fills part of the view";
    EXPECT_GT(tinted, 100) << "the glass screen shows";
    EXPECT_EQ(label_faults(words, width), "") << "the HUD label over the crate";
    EXPECT_EQ(get_hw_render_nesting(), 0);
    EXPECT_EQ(live_texture_count(), 0) << "the scene frees its textures";

    // The same scene again gives the same picture.
    orbtest::draw_gl_test_scene(fonts.path());
    int32_t w2 = 0, h2 = 0;
    EXPECT_EQ(orbtest::picture_checksum(orbtest::render_target_words(&w2, &h2)),
              orbtest::picture_checksum(words));
    EXPECT_EQ(orbtest::picture_checksum(words), 4585278892821541102ull)
        << "a regression guard: the picture was looked at";
}

Rgb unpack(uint32_t p) {
    return {int32_t(p >> 16 & 0xFF), int32_t(p >> 8 & 0xFF), int32_t(p & 0xFF)};
}

TEST_F(GlScene, TheOpenGlDeviceDrawsItAsTheRasteriserDoes) {
    const std::string xvfb = orbtest::find_program("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    orbtest::draw_gl_test_scene(fonts.path());
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> reference = orbtest::render_target_words(&width, &height);

    orbtest::Child server(xvfb, {"-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                          3);
    const std::string display = server.started() ? server.read_line(10000) : std::string();
    if (display.empty())
        GTEST_SKIP() << "Xvfb could not start";
    orbtest::TempDir scratch;
    const std::string out = scratch.path() + "/scene.raw";
    orbtest::Child probe(orbtest::built_program("gl_scene_probe"), {out, scratch.path()},
                         {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "XDG_RUNTIME_DIR=" + scratch.path()},
                         1);
    const std::string said = probe.read_line(60000);
    if (said == "no-gl")
        GTEST_SKIP() << "no OpenGL 3.3 core context under Xvfb";
    ASSERT_EQ(said, "drawn 1 640x480");
    std::ifstream in(out, std::ios::binary);
    std::vector<uint32_t> gl(reference.size());
    in.read(reinterpret_cast<char*>(gl.data()), std::streamsize(gl.size() * 4));
    ASSERT_TRUE(in) << "the probe's picture";
    orbtest::save_screenshot(gl, width, height, "gl_scene_opengl");
    EXPECT_EQ(label_faults(gl, width), "") << "the HUD label over the crate";
    std::vector<uint32_t> difference(gl.size());
    size_t close = 0;
    for (size_t i = 0; i < gl.size(); ++i) {
        const Rgb a = unpack(gl[i]), b = unpack(reference[i]);
        const int32_t most = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        close += most <= 8 ? 1 : 0;
        const uint32_t shown = uint32_t(std::min(255, most * 4));
        difference[i] = shown << 16 | shown << 8 | shown;
    }
    orbtest::save_screenshot(difference, width, height, "gl_scene_difference");
    const double share = double(close) / double(gl.size());
    std::printf("OpenGL scene: %.2f %% of pixels within 8 levels\n", share * 100.0);
    EXPECT_GE(share, 0.99);
}

} // namespace
