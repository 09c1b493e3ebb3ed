// A run of the game on a script, with the pictures its `shot` lines take.
#pragma once

#include "support/png.h"
#include "support/support.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orbtest {

struct ShotRun {
    int exit_code = -1;
    std::string err;
    std::vector<std::string> trace;
    std::map<int, Picture> shots; // by the time of the shot
};

// Runs the program with `arguments` in its own scratch directory; `cpu_limit_ms` 0 is run_process's default.
inline ShotRun run_with_shots(const std::vector<std::string>& arguments, const std::string& script_text,
                              unsigned cpu_limit_ms = 0) {
    TempDir scratch;
    const std::string script = scratch.write("road.txt", script_text);
    const std::string trace = scratch.path() + "/trace";
    // Only the shots and the trace's road are read: without the frame summary, which reads every
    // picture, the 3D device draws just the frames the shots and screens' pictures show.
    auto environment = headless_road_environment(scratch, script, trace);
    std::filesystem::create_directories(scratch.path() + "/shots");
    environment["ORB99_SHOTS"] = scratch.path() + "/shots";
    const auto result = run_process(built_program("orb99"), arguments, environment, cpu_limit_ms);
    ShotRun run;
    run.exit_code = result.exit_code;
    run.err = result.err;
    run.trace = lines_of(read_file(trace));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() + "/shots")) {
        int at = 0;
        if (std::sscanf(entry.path().filename().string().c_str(), "%*d-frame_at_%d.png", &at) == 1)
            run.shots[at] = read_png(read_file(entry.path().string()));
    }
    return run;
}

} // namespace orbtest
