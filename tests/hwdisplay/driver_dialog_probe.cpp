// driver_dialog_probe: shows the device dialog with the SDL backend on the host's device lists (a real
// display is needed: Xvfb will do) and prints "result R chosen DRIVER / DEVICE / MODE|window" once the
// user has answered its boxes.
#include <cstdio>

#include "app/layers.h"
#include "host/backend.h"
#include "host/sdl/sdl_backend.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/driver_dialog.h"

int main() {
    host::install_backend(host::make_sdl_backend());
    orb::app::connect_layers();
    namespace hw = orb::hwdisplay;
    if (hw::enumerate_drivers() != 0) {
        std::printf("no devices\n");
        return 3;
    }
    const intptr_t result = hw::run_driver_dialog(0, true);
    const hw::DeviceRecord* device = hw::current_device();
    const hw::ModeRecord* mode = hw::current_mode();
    std::printf("result %ld chosen %s / %s / %s\n", long(result), hw::current_driver()->description.c_str(),
                device->name.c_str(), device->windowed ? "window" : mode->name.c_str());
    host::backend().shutdown();
    return 0;
}
