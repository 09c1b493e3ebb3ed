// The process entry: picks the host backend, then hands the command line to the start-up.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "host/backend.h"
#include "host/headless/input_script.h"
#include "host/process.h"
#include "host/sdl/sdl_backend.h"

// Only a run that has its host in place reaches WinMain: in both branches a startup problem is
// printed to stderr and the process ends with status 1.
int main(int argc, char** argv) {
    if (!host::headless_requested()) {
        host::install_backend(host::make_sdl_backend());
        const std::string problem = host::backend().startup_problem();
        if (!problem.empty()) {
            std::fprintf(stderr, "orb99: %s\n(ORB99_HOST=headless runs the program without a display.)\n",
                         problem.c_str());
            host::exit_process(1);
        }
    } else {
        std::string problem;
        if (!host::start_headless_session(&problem)) {
            std::fprintf(stderr, "orb99: %s\n", problem.c_str());
            host::exit_process(1);
        }
    }
    // The arguments are rejoined with single spaces and without the program name, as WinMain takes
    // one string: arguments `a` and `b` become "a b", and none give an empty string.
    std::string command_line;
    for (int index = 1; index < argc; ++index) {
        if (index > 1)
            command_line += ' ';
        command_line += argv[index];
    }
    const int show_default = 10;
    orb::app::WinMain(1, host::executable_path().c_str(), command_line.c_str(), show_default);
}
