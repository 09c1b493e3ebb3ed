// match_frame_probe SCENE: sets a match up headless on the generated data, plays it by script to the named
// scene (match_frame_scenes.h), renders one frame through the render frame and writes
// screenshots/SCENE.png beside the program in the match palette, printing the frame's checksum.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/layers.h"
#include "gfx2d/palette_map.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "match_frame_scenes.h"
#include "presentation/player_drawing.h"
#include "support/png.h"

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: match_frame_probe SCENE\n");
        return 2;
    }
    const orbtest::FrameScene* scene = orbtest::find_frame_scene(argv[1]);
    if (scene == nullptr) {
        std::fprintf(stderr, "match_frame_probe: no scene %s\n", argv[1]);
        return 2;
    }
    orbtest::FrameWorld world;
    if (!world.ready) {
        std::fprintf(stderr, "match_frame_probe: the display did not come up\n");
        return 1;
    }
    orbtest::ScriptedMatch match;
    if (!orbtest::play_to_scene(*scene, match)) {
        std::fprintf(stderr, "match_frame_probe: the match did not reach %s\n", scene->name);
        return 1;
    }
    orb::presentation::render_match_frame();
    const std::vector<uint8_t> indices = orbtest::page_indices();
    std::vector<uint32_t> rgb(indices.size());
    const uint8_t* palette = orb::presentation::match_palette;
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t* c = palette + indices[i] * 3;
        rgb[i] = uint32_t{static_cast<uint8_t>(c[0] << 2 | c[0] >> 4)} << 16 |
                 uint32_t{static_cast<uint8_t>(c[1] << 2 | c[1] >> 4)} << 8 |
                 static_cast<uint8_t>(c[2] << 2 | c[2] >> 4);
    }
    std::filesystem::create_directories(world.screenshots);
    const std::string path = world.screenshots + "/" + scene->name + ".png";
    if (!orbtest::write_png(path, 640, static_cast<uint32_t>(indices.size() / 640), rgb)) {
        std::fprintf(stderr, "match_frame_probe: cannot write %s\n", path.c_str());
        return 1;
    }
    // What the frame shows: pixels of the home kit, the away kit, the umpires and the ball; of the grass,
    // the markings with their soft edges, the logos' paint and the second team's set-play ring.
    namespace pm = orb::gfx2d::palette_map;
    int32_t home = 0, away = 0, umpires = 0, ball = 0, grass = 0, lines = 0, paint = 0, ring = 0;
    for (const uint8_t v : indices) {
        home += v >= pm::HOME_KIT_FIRST && v < pm::HOME_KIT_FIRST + pm::KIT_ENTRIES ? 1 : 0;
        away += v >= pm::AWAY_KIT_FIRST && v < pm::AWAY_KIT_FIRST + pm::KIT_ENTRIES ? 1 : 0;
        umpires += v >= pm::UMPIRE_FIRST && v <= pm::UMPIRE_LAST ? 1 : 0;
        ball += v >= pm::BALL_FIRST && v <= pm::BALL_LAST ? 1 : 0;
        grass += (v >= pm::GRASS_FIRST && v <= pm::GRASS_LAST) ||
                         (v >= pm::GRASS_SHADOW_FIRST && v <= pm::GRASS_SHADOW_LAST)
                     ? 1
                     : 0;
        lines +=
            v == pm::PITCH_CURVED_LINES || (v >= pm::PITCH_STRAIGHT_LINES && v <= pm::LINE_RAMP_LAST) ? 1 : 0;
        paint +=
            v == pm::HUD_GOLD || v == pm::HUD_GOLD_LIGHT || v == pm::HUD_RED || v == pm::HUD_BLUE ? 1 : 0;
        ring += v == 246 ? 1 : 0;
    }
    std::printf("scene %s checksum %016" PRIx64
                " home %d away %d umpires %d ball %d grass %d lines %d paint %d ring %d png %s\n",
                scene->name, orbtest::fnv1a64(indices), home, away, umpires, ball, grass, lines, paint, ring,
                path.c_str());
    return 0;
}
