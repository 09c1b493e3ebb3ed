#include "matchdisplay/pitch.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assetgen/ground.h"
#include "assetgen/palettes.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette_map.h"
#include "host/paths.h"
#include "matchdisplay/pitch_conics.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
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
                base::free_memory(buffer);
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
        const std::string folder = orbtest::bin_dir() + "/screenshots";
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
        {"overview", 0, 15000, -16000, 0, 1957, 0, 0},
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
        // Grass under the middle of the page.
        EXPECT_NE(at(320, 300), SKY);
        EXPECT_GT(count(pal::PITCH_CURVED_LINES), 50u);
    }
}

} // namespace

namespace {

// Pixels of the ramp the soft edges use.
size_t ramp_pixels(const std::vector<uint8_t>& page) {
    return static_cast<size_t>(std::count_if(page.begin(), page.end(), [](uint8_t p) {
        return p >= pal::LINE_RAMP_FIRST && p <= pal::LINE_RAMP_LAST;
    }));
}

TEST_F(PitchTest, SetPlayRingsPicture) {
    load_grass_textures();
    set_view(-2000, 2500, -7000, 600, 900);
    draw_ground_layer();
    draw_pitch_ring(screen(), -1500, -800, 450, 300, 0.0, 0.9, 72, 0);
    draw_pitch_ring(screen(), -900, -1400, 500, 350, 0.0, 2.2, 246, 0);
    save("setplay");
    EXPECT_GT(count(72), 100u);
    EXPECT_GT(count(246), 100u);
}

TEST_F(PitchTest, ALineThinnerThanAPixelIsFilledWithSoftEdges) {
    // The centre square's -z side, 16 units wide, seen from afar: under a pixel thick. It is drawn as
    // any quad is: filled in the line colour, its long edges soft in the two shades of their pair.
    set_view(-2000, 2500, -7000, 600, 900);
    const GroundPoint side[4] = {{-2258, 0, -2242}, {2258, 0, -2242}, {2258, 0, -2258}, {-2258, 0, -2258}};
    clear(SKY);
    draw_ground_quad(screen(), side, 1);
    int32_t left = 640;
    int32_t right = -1;
    for (int32_t x = 0; x < 640; ++x)
        for (int32_t y = 0; y < 480; ++y)
            if (at(x, y) != SKY) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GT(right - left, 200);
    // No gaps along it, and every pixel the fill's colour or one of the soft edges' pair.
    for (int32_t x = left; x <= right; ++x) {
        int32_t painted = 0;
        for (int32_t y = 0; y < 480; ++y)
            if (at(x, y) != SKY) {
                ++painted;
                const uint8_t p = at(x, y);
                EXPECT_TRUE(p == pal::PITCH_STRAIGHT_LINES || p == pal::LINE_RAMP_FIRST ||
                            p == pal::LINE_RAMP_LAST)
                    << x << "," << y << " " << int{p};
            }
        ASSERT_GE(painted, 1) << x;
    }
    EXPECT_GT(count(pal::LINE_RAMP_FIRST), 0u);
    EXPECT_GT(count(pal::LINE_RAMP_LAST), 0u);
}

TEST_F(PitchTest, AnEdgeShadesByTheWayItRunsOnThePage) {
    // The same quad with its corners walked the other way round: every edge runs the other way on the
    // page, so each soft edge takes the other shade pair.
    set_view(0, 600, -3000, 0, 900);
    const GroundPoint quad[4] = {{-800, 0, 400}, {800, 0, 430}, {800, 0, 300}, {-800, 0, 250}};
    const GroundPoint reversed[4] = {quad[3], quad[2], quad[1], quad[0]};
    clear(SKY);
    draw_ground_quad(screen(), quad, 1);
    const std::vector<uint8_t> forwards = page;
    clear(SKY);
    draw_ground_quad(screen(), reversed, 1);
    EXPECT_GT(ramp_pixels(forwards), 0u);
    EXPECT_NE(forwards, page);
}

TEST_F(PitchTest, ThePitchTextureReachesThePageBottomBelowTheWalksLimit) {
    load_grass_textures();
    // Inside the oval looking a little up: the conic's walk stops short of the page's bottom.
    set_view(0, 300, -5000, 0, -100);
    draw_ground_layer();
    int32_t light = 0;
    for (int32_t x = 0; x < 640; ++x) {
        const uint8_t p = at(x, 479);
        ASSERT_FALSE(p >= pal::GRASS_SHADOW_FIRST && p <= pal::GRASS_SHADOW_LAST) << x;
        light += p > pal::GRASS_FIRST + 6 ? 1 : 0; // shades only the pitch grass uses
    }
    EXPECT_GT(light, 100);
}

TEST_F(PitchTest, ArcsAreClippedToTheBoundaryOnlyWhenItIsOnThePage) {
    // Inside the oval looking steeply down at the +x arc: the boundary lies beyond the top of the page.
    set_view(3000, 300, 0, 4096, 1200);
    int32_t first = 0;
    int32_t last = 0;
    int32_t runs[2] = {};
    ASSERT_EQ(project_ground_conic(0, 9600, 6400, 0, 0, &first, &last, &runs[0], &runs[1], CONIC_OUTER), 0);
    // A stale boundary copy that would cut everything away if it were used.
    for (auto& ends : boundary_spans.ends) {
        ends[0] = 0;
        ends[1] = 1;
    }
    clear(SKY);
    draw_pitch_markings(screen());
    size_t beyond_stale = 0;
    for (int32_t row = 0; row < 480; ++row)
        for (int32_t x = 2; x < 640; ++x)
            beyond_stale += at(x, row) == pal::PITCH_CURVED_LINES ? 1 : 0;
    EXPECT_GT(beyond_stale, 100u);

    // Beyond the +x goal looking away from the ground, the boundary behind: the circle round the goal runs
    // on out here, but the arc is the part of it inside the oval, so nothing curved is painted.
    set_view(11000, 400, 0, 4096, 600);
    ASSERT_EQ(project_ground_conic(0, 9600, 6400, 0, 0, &first, &last, &runs[0], &runs[1], CONIC_OUTER), 0);
    ASSERT_NE(project_ground_conic(0, 5000, 5000, 0, 0, &first, &last, &runs[0], &runs[1],
                                   CONIC_OUTER | CONIC_PLUS_GOAL),
              0)
        << "the circle lies on the page";
    clear(SKY);
    draw_pitch_markings(screen());
    EXPECT_EQ(count(pal::PITCH_CURVED_LINES), 0u);

    // From behind the goal the boundary is on the page: no curved paint lies outside its outer spans.
    set_view(-11000, 900, 0, 4096, 500);
    clear(SKY);
    draw_pitch_markings(screen());
    ASSERT_GT(count(pal::PITCH_CURVED_LINES), 20u);
    for (int32_t row = 0; row < 480; ++row)
        for (int32_t x = 0; x < 640; ++x)
            if (at(x, row) == pal::PITCH_CURVED_LINES) {
                ASSERT_GE(x, boundary_spans.ends[row][0] - 1) << row;
                ASSERT_LE(x, boundary_spans.ends[row][1] + 1) << row;
            }
}

TEST_F(PitchTest, AQuadReachingBehindTheCameraIsCutAtItsPlane) {
    set_view(0, 500, 0, 0, 600);
    // Two corners behind the camera, two in front.
    const GroundPoint quad[4] = {{-200, 0, 3000}, {200, 0, 3000}, {200, 0, -1000}, {-200, 0, -1000}};
    clear(SKY);
    draw_ground_quad(screen(), quad, 1);
    int32_t far[3];
    to_camera_space(0, 0, 3000, far);
    int32_t sx = 0;
    int32_t far_row = 0;
    project_point(far[0], far[1], far[2], &sx, &far_row);
    int32_t top = -1;
    for (int32_t row = 0; row < 480 && top < 0; ++row)
        if (run(row, pal::PITCH_STRAIGHT_LINES).first >= 0)
            top = row;
    EXPECT_NEAR(top, far_row, 1);
    // Down to the page's bottom, centred and widening towards the camera.
    const auto bottom = run(479, pal::PITCH_STRAIGHT_LINES);
    ASSERT_GE(bottom.first, 0);
    EXPECT_NEAR((bottom.first + bottom.second) / 2.0, 320, 2);
    const auto middle = run((top + 479) / 2, pal::PITCH_STRAIGHT_LINES);
    EXPECT_LT(middle.second - middle.first, bottom.second - bottom.first);
    // Its long sides are more upright than level: only its far edge is soft.
    EXPECT_GT(ramp_pixels(page), 0u);
}

TEST_F(PitchTest, NothingIsPaintedWhenTheGroundLiesBehindTheCamera) {
    load_grass_textures();
    load_pitch_logos();
    // Far beyond the -z fence, looking away from the ground.
    set_view(0, 500, -20000, 8192, 300);
    draw_ground_layer();
    EXPECT_EQ(count(SKY), page.size());
    // A missing texture paints nothing either.
    set_view(0, 2000, -11000, 0, 600);
    clear(SKY);
    draw_pitch_ground(screen(), nullptr, grass_texels(1));
    EXPECT_EQ(count(SKY), page.size());
}

TEST_F(PitchTest, EdgeRunsStepThroughTheRamp) {
    EdgeRunTable table{};
    table.runs[0][0] = {10, 5, 1, 0};  // one pixel
    table.runs[1][0] = {20, 6, 8, 0};  // eight along x, grass end first
    table.runs[0][1] = {40, 7, -8, 0}; // eight leftwards, line end first
    table.runs[1][1] = {60, 8, 0, 3};  // three down
    clear(SKY);
    draw_edge_runs(screen(), table, 2, 0);
    draw_edge_runs(screen(), table, 2, 1);
    EXPECT_EQ(at(10, 5), 129);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(at(20 + i, 6), 136 - i) << i;
        EXPECT_EQ(at(40 - i, 7), 129 + i) << i;
    }
    EXPECT_EQ(at(60, 8), 129);
    EXPECT_EQ(at(60, 9), 133);
    EXPECT_EQ(at(60, 10), 136);
    EXPECT_EQ(count(SKY), page.size() - 1 - 16 - 3);
    // Stairs reaching off the page are cut to it.
    table.runs[0][0] = {636, 479, 9, 0};
    table.runs[1][0] = {3, 477, 0, -600};
    draw_edge_runs(screen(), table, 2, 0);
}

TEST_F(PitchTest, TheCentreCircleIsARingOrNothing) {
    // From above: a white ring with the grass (here the page) left inside it.
    set_view(0, 3000, -600, 0, 3600);
    clear(SKY);
    draw_pitch_markings(screen());
    int32_t circle_x[3];
    to_camera_space(0, 0, 0, circle_x);
    int32_t cx = 0;
    int32_t cy = 0;
    project_point(circle_x[0], circle_x[1], circle_x[2], &cx, &cy);
    const auto across = run(cy, pal::PITCH_CURVED_LINES);
    ASSERT_GE(across.first, 0);
    EXPECT_NEAR((across.first + across.second) / 2.0, cx, 2);
    EXPECT_EQ(at(cx, cy), SKY);
    EXPECT_GT(ramp_pixels(page), 20u);
}

TEST_F(PitchTest, SetPlayRingsMergeTheirOutlines) {
    set_view(0, 3000, -3000, 0, 2800);
    // A ring: paint round a hole, soft edges only on request.
    clear(SKY);
    draw_pitch_ring(screen(), 0, 0, 300, 200, 0.0, 0.6, 72, 0);
    const size_t ring = count(72);
    EXPECT_GT(ring, 100u);
    EXPECT_EQ(ramp_pixels(page), 0u);
    int32_t centre[3];
    to_camera_space(0, 0, 0, centre);
    int32_t cx = 0;
    int32_t cy = 0;
    project_point(centre[0], centre[1], centre[2], &cx, &cy);
    EXPECT_EQ(at(cx, cy), SKY);
    clear(SKY);
    draw_pitch_ring(screen(), 0, 0, 300, 200, 0.0, 0.6, 246, 1);
    EXPECT_GT(ramp_pixels(page), 20u);
    // Half-axes of 12 or less leave no inner outline: the outer one is filled whole.
    clear(SKY);
    draw_pitch_ring(screen(), 0, 0, 60, 10, 0.0, 0.0, 72, 0);
    EXPECT_EQ(at(cx, cy), 72);
    // Undefined sizes paint nothing.
    clear(SKY);
    draw_pitch_ring(screen(), 0, 0, std::nan(""), 10, 0.0, 0.0, 72, 1);
    draw_pitch_ring(screen(), 1e300, -1e300, 100, 100, 0.0, 0.0, 72, 1);
    EXPECT_EQ(count(72), 0u);
}

TEST_F(PitchTest, TheLogoSwitchGatesLoadingAndDrawingButNotFreeing) {
    set_view(0, 9000, -9000, 0, 2400);
    const uint32_t blocks = base::tracked_block_count();
    // Off at set-up: nothing loaded; turned on mid-match: still nothing drawn.
    do_pitch_logos = 0;
    load_pitch_logos();
    EXPECT_EQ(base::tracked_block_count(), blocks);
    do_pitch_logos = 1;
    clear(SKY);
    draw_pitch_logos(screen());
    EXPECT_EQ(count(SKY), page.size());
    free_pitch_logos();
    // On at set-up, off mid-match: not drawn, and freed all the same.
    load_pitch_logos();
    EXPECT_EQ(base::tracked_block_count(), blocks + PITCH_LOGO_COUNT);
    clear(SKY);
    draw_pitch_logos(screen());
    EXPECT_GT(page.size() - count(SKY), 1000u);
    do_pitch_logos = 0;
    clear(SKY);
    draw_pitch_logos(screen());
    EXPECT_EQ(count(SKY), page.size());
    free_pitch_logos();
    EXPECT_EQ(base::tracked_block_count(), blocks);
    for (const PitchLogo& logo : pitch_logos)
        EXPECT_EQ(logo.pixels, nullptr);
}

TEST_F(PitchTest, PicturesOfTheWrongSizeAreReadWithinThemselves) {
    orbtest::TempDir folder;
    const auto picture = [&](const std::string& name, int32_t width, int32_t height) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
        for (int32_t i = 0; i < width * height; ++i)
            pixels[i] = static_cast<uint8_t>(1 + (i % width + i / width) % 200);
        const std::string path = folder.path() + "/" + name;
        EXPECT_EQ(gfx2d::write_lbm(path.c_str(), pixels.data(), width, height, width, 8, nullptr, 0), 1);
        return path;
    };
    // A grass picture smaller than the texture is refused, naming the file.
    const std::string small = picture("small.lbm", 128, 96);
    const std::string wide = picture("wide.lbm", 160, 130);
    void* pitch = nullptr;
    void* ground = nullptr;
    try {
        load_ground_textures(wide.c_str(), &pitch, small.c_str(), &ground);
        ADD_FAILURE() << "a small grass picture was read";
    } catch (const base::FatalError& error) {
        EXPECT_NE(error.tag.find("small.lbm"), std::string::npos);
    }
    // A wider one gives its first 128 columns of each row.
    ASSERT_NE(pitch, nullptr);
    const uint8_t* texels = static_cast<const uint8_t*>(pitch) + 4;
    EXPECT_EQ(texels[128], 1 + 1);                     // row 1, column 0
    EXPECT_EQ(texels[127 * 128 + 127], 1 + 254 % 200); // row 127, column 127
    base::free_memory(pitch);

    // A logo picture smaller than its row: copied within both, the rest transparent.
    const std::string tiny = picture("tiny.lbm", 32, 16);
    const char* saved[PITCH_LOGO_COUNT];
    for (int32_t i = 0; i < PITCH_LOGO_COUNT; ++i) {
        saved[i] = pitch_logos[i].path;
        pitch_logos[i].path = tiny.c_str();
    }
    load_pitch_logos();
    const uint8_t* logo = pitch_logos[2].pixels;
    for (int32_t i = 0; i < PITCH_LOGO_COUNT; ++i)
        pitch_logos[i].path = saved[i];
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo[0], 1);
    EXPECT_EQ(logo[64 + 31], 1 + 32);
    EXPECT_EQ(logo[32], 0);
    EXPECT_EQ(logo[16 * 64], 0);
}

} // namespace
