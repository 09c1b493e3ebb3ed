/*
 * Gives the fuzz targets a process they can run in repeatedly: `set_up` builds the headless host,
 * virtual clock and scratch folder on its first call and hands back the same folder afterwards.
 * `write_file` calls it itself, so files can be written without a prior set-up. Fatal errors leave
 * the game code as exceptions, which `refused_or_done` catches.
 */
#include "fuzz_support.h"
#include "app/layers.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/startup.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/mm_timer.h"
#include "host/paths.h"
#include "host/sound_device.h"
#include "host/window.h"
#include "platform/sound.h"

namespace orbfuzz {
namespace {

[[noreturn]] void throw_fatal(const orb::base::FatalError& error) {
    throw error;
}

} // namespace

const std::string& set_up() {
    // The static's initialiser runs the lambda once per process, so the backend, hooks and exit
    // handler are installed a single time.
    static const std::string scratch = [] {
        // In memory where the machine has it: the game's writers sync every file they write.
        char pattern[] = "/dev/shm/orb99-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            // `mkdtemp` fills in the X's in place, so the pattern must be a writable array; the
            // shorter /tmp pattern fits with its terminating zero.
            std::memcpy(pattern, "/tmp/orb99-fuzz-XXXXXX", sizeof "/tmp/orb99-fuzz-XXXXXX");
            made = mkdtemp(pattern);
        }
        const std::string dir = made != nullptr ? made : "/tmp";
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        host::install_backend(std::make_unique<host::HeadlessBackend>());
        orb::app::connect_layers();
        host::use_virtual_clock(0);
        host::set_install_dir(dir);
        orb::base::set_fatal_hook(throw_fatal);
        // Kept apart from the string, which is destroyed before the exit handlers run.
        static char removed_at_exit[sizeof pattern];
        // The pattern is what gets removed, not `dir`: if both attempts fail and `dir` is /tmp,
        // /tmp itself is not deleted.
        std::memcpy(removed_at_exit, pattern, sizeof pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed_at_exit, ignored);
        });
        return dir;
    }();
    return scratch;
}

std::string write_file(const std::string& relative, std::string_view bytes) {
    const std::filesystem::path path = std::filesystem::path(set_up()) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller gets the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::pair<std::string_view, std::string_view> split(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    if (size < 2)
        return {all, {}};
    // The length is little-endian and cut to what is left: 03 01 means 259, but in a 100-byte
    // input the first part gets 98 bytes and the second is empty.
    const size_t first = std::min<size_t>(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
    return {all.substr(2, first), all.substr(2 + first)};
}

void start_sound() {
    orb::platform::reset_sound_state();
    host::reset_sound_device();
    host::reset_timers();
    host::reset_windows();
    host::register_class({0, host::def_window_proc, 1, 0, 0, "sound"});
    // The class must be registered before the window is created, and the window stored before the
    // sound start that follows.
    orb::base::app_description.window =
        host::create_window(0, "sound", "sound", host::WS_POPUP | host::WS_CAPTION, 0, 0, 64, 64, 1);
    orb::platform::initialise_directsound();
}

void stop_sound() {
    orb::platform::reset_sound_state();
    host::reset_sound_device();
    host::reset_windows();
    orb::base::app_description.window = 0;
    host::reset_timers();
}

} // namespace orbfuzz
