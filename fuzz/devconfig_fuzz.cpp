// The remembered 3D device choice: "devconfig.dat" read at the hardware display's start and applied to
// the device lists.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "host/device_list.h"
#include "hwdisplay/device_choice.h"

using namespace orb::hwdisplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::write_file(device_config_path(), std::string_view(reinterpret_cast<const char*>(data), size));
    orbfuzz::refused_or_done([&] {
        bool windowed = (size & 1) != 0;
        if (choose_start_device(windowed) == 0)
            remember_device_choice(!windowed);
    });
    reset_device_choice();
    return 0;
}
