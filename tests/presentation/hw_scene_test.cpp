// The 3D display's men at a floodlit night match: both teams and the umpires, posed in their own models on
// the built ground, are drawn in the light that falls where they stand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/paths.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_fixture.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_instance.h"
#include "hwdisplay/posed_match.h"
#include "hwdisplay/scene_lighting.h"
#include "hwdisplay/shadows.h"
#include "players/anim_table.h"
#include "players/skeleton.h"
#include "presentation/hw_scene.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;

class FloodlitMen : public orbtest::HeadlessHwDisplay {
protected:
    void SetUp() override {
        HeadlessHwDisplay::SetUp();
        host::set_install_dir(orbtest::bin_dir());
        set_compressed_textures(1);
        reset_model_instances();
        reset_shadows();
        reset_scene_lighting();
        reset_match_scene();
        load_match_figures();
        load_hw_models();
    }
    void TearDown() override {
        free_match_scene();
        release_texture_passes();
        free_hw_models();
        reset_match_scene();
        reset_scene_lighting();
        reset_shadows();
        reset_model_instances();
        // The 3D display's figures go too: a later test's match would otherwise play with their
        // animations.
        orb::players::reset_player_anims();
        orb::players::free_player_model();
        orb::base::switches.hardware_mode = 0;
        HeadlessHwDisplay::TearDown();
    }
    // A floodlit night at display detail 2, the men posed round the centre, seen close from the wing.
    void night_match() {
        scene.conditions = SceneConditions{5, 0, 0, 0, false, 2};
        uint8_t weather = 0;
        choose_stadium_folders(scene.conditions, weather, [] { return 7u; });
        set_default_render_states();
        load_sky_and_pitch();
        load_stadium();
        ASSERT_EQ(floodlight_flag, 1u) << "the night's light map loads";
        scene.hooks = SceneHooks{};
        scene.hooks.camera = [] {
            static SceneCamera close;
            close = SceneCamera{1, 300, 230, 2300, 7942, -200};
            return &close;
        };
        scene.hooks.overlay_pass = orb::presentation::hw_overlay_pass;
        create_match_models(scene.conditions, 9);
    }
    // The frame with every cell of the light map at `level`, the men posed afresh (with their shadows).
    std::vector<uint32_t> frame_in_light(uint32_t level) {
        const std::vector<uint32_t> grey(64 * 64, 0xFF000000u | level << 16 | level << 8 | level);
        build_light_map(grey.data(), 64, 64);
        pose_match_men(9, 0);
        hw_begin_scene();
        gl_clear(0);
        draw_hw_scene();
        hw_end_scene();
        int32_t width = 0, height = 0;
        std::vector<uint32_t> words = orbtest::render_target_words(&width, &height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        return words;
    }
};

// Under full light a man looks as he does by day; under a dimmer floodlight every pixel of him is his
// full-light colour scaled by the light level, and the ground around him is not touched.
TEST_F(FloodlitMen, EachManIsDrawnInTheLightUnderHisFeet) {
    night_match();
    const std::vector<uint32_t> full = frame_in_light(255);
    const uint32_t level = 96;
    const std::vector<uint32_t> dim = frame_in_light(level);
    ASSERT_EQ(full.size(), dim.size());
    int32_t changed = 0, off = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] == dim[i])
            continue;
        ++changed;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t bright = int32_t(full[i] >> shift & 0xFF), seen = int32_t(dim[i] >> shift & 0xFF);
            const int32_t expected = bright * int32_t(level) / 255;
            if (std::abs(seen - expected) > 2 && off++ < 5)
                ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << " channel " << shift / 8 << ": "
                              << seen << " under the dim light, " << bright << " under full light";
        }
    }
    // Eighteen men and five umpires, near and far, cover thousands of pixels.
    EXPECT_GT(changed, 5000) << "the men are drawn in the floodlight";
    EXPECT_EQ(off, 0);
    orbtest::save_screenshot(dim, 640, 480, "floodlit-men-dim");
}

} // namespace
