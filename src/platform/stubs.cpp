#include "platform/stubs.h"

#include <fstream>

#include "host/paths.h"
#include "host/process.h"

namespace orb::platform {
namespace {

struct PlatformStubState {
    int controller_sides[CONTROLLER_COUNT] = {};
};
PlatformStubState stub_state;

constexpr const char* APP_CLASS = "The Tallow Forge Ltd";
constexpr const char* APP_TITLE = "ORB 99";

} // namespace

uint32_t input_record_mode = 0;

int create_main_window(WindowHandle* out_window, InstanceHandle /*instance*/) {
    if (host::instance_running(APP_CLASS, APP_TITLE) || !host::claim_instance(APP_CLASS, APP_TITLE))
        return 0;
    *out_window = 1;
    return 1;
}

int initialise_windows(WindowHandle, InstanceHandle, int, int, int) {
    return 1;
}
void release_display_objects() {}
int game_message_hook(uint32_t, uint32_t, uintptr_t, intptr_t) {
    return 1;
}
void process_messages() {}
void disable_screen_saver() {}
void initialise_directsound() {}
void release_directsound() {}
void initialise_mouse(const void*) {}
void initialise_input(InstanceHandle, WindowHandle) {}
void shutdown_input() {}

void set_controller_side(int index, int side) {
    if (index >= 0 && index < CONTROLLER_COUNT)
        stub_state.controller_sides[index] = side;
}

int controller_side(int index) {
    return (index >= 0 && index < CONTROLLER_COUNT) ? stub_state.controller_sides[index] : 0;
}

int keyboard_controller_index() {
    return 1;
}

int file_exists(const std::string& name) {
    std::ifstream file(host::resolve_path(name), std::ios::binary);
    return file.is_open() ? 1 : 0;
}

std::string cd_path(const std::string& name) {
    return "?:\\ORB99\\" + name.substr(0, 246);
}

std::string resolve_data_path(const std::string& name) {
    return file_exists(name) ? name : cd_path(name);
}

void clear_cd_playing() {}

void init_frame_timer(int32_t rate, int32_t fixed_step, FrameTimer* timer, TickCallback callback, int32_t) {
    *timer = FrameTimer{};
    timer->rate = rate;
    timer->period = rate > 0 ? (2000 / rate + 1) / 2 : 1;
    timer->fixed_step = fixed_step;
    timer->callback = callback;
    timer->speed = 100;
}

} // namespace orb::platform
