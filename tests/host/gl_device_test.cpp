// The OpenGL device under a virtual X server (Mesa's software GL is enough): it draws the reference
// scene that the rasteriser draws, and the two pictures agree pixel by pixel within a small tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/reference_scene.h"
#include "support/child_process.h"
#include "support/png.h"
#include "support/support.h"

namespace {

using orbtest::Child;

struct Comparison {
    double close_share = 0; // pixels within the tolerance on every channel
    int32_t worst = 0;      // the largest difference of one channel
};

Comparison compare(const host::RasterImage& a, const host::RasterImage& b, int32_t tolerance) {
    Comparison result;
    int64_t close = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const uint32_t p = host::raster_read_argb(a, x, y), q = host::raster_read_argb(b, x, y);
            int32_t most = 0;
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)));
            result.worst = std::max(result.worst, most);
            close += most <= tolerance ? 1 : 0;
        }
    result.close_share = double(close) / (double(a.width) * a.height);
    return result;
}

void save(const host::RasterImage& image, const std::string& name) {
    std::vector<uint32_t> rgb;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            rgb.push_back(host::raster_read_argb(image, x, y) & 0xFFFFFF);
    const std::string dir = orbtest::bin_dir() + "/screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(
        orbtest::write_png(dir + "/" + name + ".png", uint32_t(image.width), uint32_t(image.height), rgb));
}

TEST(OpenGlDevice, DrawsTheReferenceSceneAsTheRasteriserDoes) {
    const std::string xvfb = orbtest::find_program("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    Child server(xvfb, {"-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, 3);
    const std::string display = server.started() ? server.read_line(10000) : std::string();
    if (display.empty())
        GTEST_SKIP() << "Xvfb could not start";
    orbtest::TempDir scratch;
    const std::string out = scratch.path() + "/gl";
    Child probe(orbtest::built_program("gl_device_probe"), {out},
                {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "XDG_RUNTIME_DIR=" + scratch.path()},
                1);
    const std::string said = probe.read_line(60000);
    if (said == "no-gl")
        GTEST_SKIP() << "no OpenGL 3.3 core context under Xvfb";
    ASSERT_EQ(said, "drawn");
    // The hardware device draws on the GPU, reads back at the end of each scene and sees a texture change.
    EXPECT_EQ(probe.read_line(20000), "device 1 ff0000 00ff00 0000ff");

    const struct {
        host::RasterFormat format;
        const char* suffix;
        const char* name;
    } targets[] = {{host::RasterFormat::Rgb565, "_565.raw", "gl_scene_565"},
                   {host::RasterFormat::Xrgb8888, "_32.raw", "gl_scene_32"}};
    for (const auto& target : targets) {
        orbtest::RasterRenderer raster(target.format, 320, 240);
        orbtest::reference_scene(raster, 320, 240);
        orbtest::RasterRenderer gl(target.format, 320, 240);
        const std::string bytes = orbtest::read_file(out + target.suffix);
        ASSERT_EQ(bytes.size(), gl.bytes.size()) << target.name;
        std::copy(bytes.begin(), bytes.end(), gl.bytes.begin());
        save(gl.image, target.name);
        const Comparison seen = compare(raster.image, gl.image, 8);
        EXPECT_GE(seen.close_share, 0.99) << target.name << ": worst channel difference " << seen.worst;
        // Not a blank or unrelated picture: sky, ground, posts and ball are where the rasteriser put them.
        for (const auto& [x, y] : {std::pair{160, 30}, {60, 200}, {160, 100}, {215, 145}, {2, 2}}) {
            const uint32_t want = host::raster_read_argb(raster.image, x, y);
            const uint32_t got = host::raster_read_argb(gl.image, x, y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int32_t((got >> shift) & 0xFF), int32_t((want >> shift) & 0xFF), 8)
                    << target.name << " at " << x << ", " << y;
        }
        std::printf("%s: %.4f of the pixels within 8 levels, worst %d\n", target.name, seen.close_share,
                    seen.worst);
    }
}

} // namespace
