#include "platform/stubs.h"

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
uint8_t key_state_table[256] = {};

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
void update_controller_hold_counts() {}
void clear_controller_records() {}

void clear_cd_playing() {}

} // namespace orb::platform
