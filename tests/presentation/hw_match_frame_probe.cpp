// hw_match_frame_probe SCENE OUT: brings the game up headless on the hardware display as "/3d" does, sets a
// match up on the built tree through the match set-up (the ground, the stadium, the men's models, the
// panels and the bar objects), plays it by script to the named scene (match_frame_scenes.h), renders one
// frame through the match's render frame and writes OUT/hw-SCENE.png, printing the checksum of the picture
// on show and how many pixels change when the kick gauge is put away (at the screen's foot, and elsewhere).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/layers.h"
#include "app/startup.h"
#include "host/backend.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "host/png.h"
#include "host/process.h"
#include "host/window.h"
#include "match_frame_scenes.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: hw_match_frame_probe SCENE OUT\n");
        return 2;
    }
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    std::string problem;
    if (!host::start_headless_session(&problem)) {
        std::fprintf(stderr, "hw_match_frame_probe: %s\n", problem.c_str());
        return 1;
    }
    const orbtest::FrameScene* scene = orbtest::find_frame_scene(argv[1]);
    if (scene == nullptr) {
        std::fprintf(stderr, "hw_match_frame_probe: no scene %s\n", argv[1]);
        return 2;
    }
    const std::string out = argv[2];
    setenv("XDG_CONFIG_HOME", out.c_str(), 1);
    setenv("XDG_DATA_HOME", out.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", out.c_str(), 1);

    // The start-up's own steps, in its order, for "/3d /nm".
    namespace app = orb::app;
    app::describe_application(&orb::base::app_description);
    app::parse_command_line("/3d /nm");
    orb::gfx2d::set_screen_format(0, 0);
    if (orb::platform::create_main_window(&orb::base::app_description.window, 1) == 0 ||
        orb::platform::initialise_windows(orb::base::app_description.window, 1, host::SW_SHOWDEFAULT, 0, 0) ==
            0) {
        std::fprintf(stderr, "hw_match_frame_probe: the window did not come up\n");
        return 1;
    }
    app::start_hardware_display();
    app::initialise_game(&orb::base::app_description);

    // The scripted match of the software frames, set up with the hardware display on; a scene that
    // starts a match of its own keeps it on.
    orbtest::ScriptedMatch match;
    match.hardware_display = true;
    orbtest::start_scripted_match(0, 0, match.hardware_display);
    if (!scene->play(match)) {
        std::fprintf(stderr, "hw_match_frame_probe: the match did not reach %s\n", scene->name);
        return 1;
    }
    orb::presentation::render_match_frame();

    host::HeadlessBackend* headless = host::headless_backend();
    const host::Frame& frame = headless->capture();
    if (frame.rgb.empty()) {
        std::fprintf(stderr, "hw_match_frame_probe: nothing on show\n");
        return 1;
    }
    uint64_t checksum = 0xCBF29CE484222325ull;
    for (const uint32_t pixel : frame.rgb)
        checksum = (checksum ^ pixel) * 0x100000001B3ull;
    const std::string path = out + "/hw-" + scene->name + ".png";
    if (!host::write_png(path, frame.width, frame.height, frame.rgb)) {
        std::fprintf(stderr, "hw_match_frame_probe: cannot write %s\n", path.c_str());
        return 1;
    }
    // The same frame again with the kick gauge put away: what changes, inside the gauge's panel (the
    // strip at the foot of the screen) and outside it.
    const std::vector<uint32_t> with_gauge = frame.rgb;
    const uint32_t width = frame.width;
    orb::presentation::hud_state.kick_meter.on = 0;
    orb::presentation::render_match_frame();
    const std::vector<uint32_t>& without = headless->capture().rgb;
    // The power bar's track, from x 183 to the screen's edge and 10 rows from y 429, is covered whole.
    int32_t inside = 0, outside = 0, track = 0;
    for (size_t i = 0; i < with_gauge.size() && i < without.size(); ++i) {
        if (with_gauge[i] == without[i])
            continue;
        const uint32_t x = static_cast<uint32_t>(i % width), y = static_cast<uint32_t>(i / width);
        (x >= 160 && y >= 420 ? inside : outside) += 1;
        track += x >= 183 && y >= 429 && y < 439 ? 1 : 0;
    }
    std::printf("scene %s checksum %016" PRIx64 " size %ux%u gauge %d elsewhere %d track %d of %u png %s\n",
                scene->name, checksum, frame.width, frame.height, inside, outside, track, (width - 183) * 10,
                path.c_str());
    std::fflush(stdout);
    host::exit_process(0);
}
