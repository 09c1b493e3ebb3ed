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
#include "host/paths.h"
#include "marker_pictures.h"
#include "match/setup.h"
#include "match_fixture.h"
#include "platform/controllers.h"
#include "platform/files.h"
#include "presentation/match_loop.h"
#include "support/support.h"

namespace orbtest {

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
        copy_generated_match_data(orbtest::bin_dir(), install.path());
        write_marker_pictures(install.path());
        host::set_install_dir(install.path());
        orb::platform::reset_file_state();
        trace_path = install.path() + "/trace.txt";
        setenv("ORB99_TRACE", trace_path.c_str(), 1);
    }
    ~SetupWorld() {
        unsetenv("ORB99_TRACE");
        orb::presentation::free_match_resources();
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
