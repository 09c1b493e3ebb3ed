#include "platform/stubs.h"

#include "host/process.h"

namespace orb::platform {
namespace {

struct PlatformStubState {
    int controller_sides[CONTROLLER_COUNT] = {};
};
PlatformStubState stub_state;

} // namespace

uint32_t input_record_mode = 0;
uint8_t cd_playing = 0;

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

void clear_cd_playing() {
    cd_playing = 0;
}
void pause_cd_audio() {}
void resume_cd_audio() {}

} // namespace orb::platform
