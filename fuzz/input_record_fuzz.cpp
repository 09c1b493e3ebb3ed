// Input recordings: the set-up block of controller records (file 00000) and the logged frames that
// follow (file 00001), played back through the match's input frames until the log runs out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_support.h"
#include "platform/controllers.h"
#include "platform/input_record.h"

using namespace orb::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string logs = [] {
        const std::string dir = orbfuzz::set_up() + "/logs";
        std::filesystem::create_directories(dir);
        // The logs are named relative to the current directory.
        if (chdir(dir.c_str()) != 0)
            return std::string();
        return dir;
    }();
    if (logs.empty())
        return 0;
    const auto [header, frames] = orbfuzz::split(data, size);
    orbfuzz::write_file(logs + "/input_record_00000.log", header);
    orbfuzz::write_file(logs + "/input_record_00001.log", frames);
    std::filesystem::remove(logs + "/input_record_00002.log");

    reset_controllers();
    build_controller_records();
    reset_input_recording();
    for (int n = 0; n < INPUT_RECORD_HEADER_RECORDS; ++n)
        controllers.records[n].side = 1;
    start_input_playback();
    for (int frame = 0; frame < 512 && input_recording.input_record_mode == INPUT_RECORD_PLAYBACK; ++frame) {
        run_match_input_frame();
        update_controller_hold_counts();
    }
    reset_input_recording();
    return 0;
}
