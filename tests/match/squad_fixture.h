// Two clubs and their team sheets in the shapes of the competition code's records, and a data folder
// holding the marker pictures the match set-up reads, for the set-up tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "club_fixture.h"
#include "competition/competition.h"
#include "generated_data.h"
#include "gfx2d/ilbm.h"
#include "host/paths.h"
#include "match/setup.h"
#include "match_fixture.h"
#include "platform/controllers.h"
#include "platform/files.h"
#include "platform/stubs.h"
#include "support/support.h"

namespace orbtest {

// Every picture the set-up reads itself: a small two-colour picture.
inline void write_marker_pictures(const TempDir& install) {
    uint8_t pixels[8 * 8];
    for (int i = 0; i < 64; ++i)
        pixels[i] = static_cast<uint8_t>((i / 8 + i) & 1);
    const std::vector<uint8_t> bytes = orb::gfx2d::encode_lbm(pixels, 8, 8, 8, 1, nullptr, 0);
    const std::string picture(bytes.begin(), bytes.end());
    const char* names[] = {"redx", "yello", "yellox", "blue", "silv", "orange", "black", "target2"};
    for (const char* name : names)
        install.write(std::string("game_gfx/software/") + name + ".lbm", picture);
    for (int i = 0; i < 8; ++i) {
        char kick[32];
        std::snprintf(kick, sizeof kick, "kick%04d.lbm", i + 1);
        install.write(std::string("game_gfx/software/") + kick, picture);
        install.write("game_gfx/software/pass" + std::to_string(i) + ".lbm", picture);
    }
}

// A fresh match world with the two clubs, the data folder and a trace file of the set-up's steps.
class SetupWorld {
public:
    SetupWorld() {
        reset_match_world();
        install_two_clubs();
        orb::match::match_paused = 0;
        orb::match::match_state.globals.match_exit_code = 0;
        orb::presentation::commentary_enabled = 1;
        orb::presentation::sfx_enabled = 1;
        orb::presentation::crowd_enabled = 1;
        for (int c = 0; c < orb::platform::CONTROLLER_COUNT; ++c)
            orb::platform::set_controller_side(c, 0);
        copy_match_panels_and_fonts(ORB99_TEST_BIN_DIR, install.path());
        write_marker_pictures(install);
        host::set_install_dir(install.path());
        orb::platform::reset_file_state();
        trace_path = install.path() + "/trace.txt";
        setenv("ORB99_TRACE", trace_path.c_str(), 1);
    }
    ~SetupWorld() {
        unsetenv("ORB99_TRACE");
        orb::app::free_match_resources();
        host::reset_paths();
        orb::platform::reset_file_state();
    }
    SetupWorld(const SetupWorld&) = delete;
    SetupWorld& operator=(const SetupWorld&) = delete;

    // The steps traced since the last call.
    std::vector<std::string> steps() {
        std::vector<std::string> lines;
        std::string text = read_file(trace_path);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        std::remove(trace_path.c_str());
        return lines;
    }

    TempDir install;
    std::string trace_path;
};

} // namespace orbtest
