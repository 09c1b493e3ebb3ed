// Saved settings: the key-value store's text file and the fallback "ORB.DAT" block, read at start-up and
// written back at the end.
#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "fuzz_support.h"
#include "host/registry.h"

using namespace orb::base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    const auto [store, fallback] = orbfuzz::split(data, size);
    orbfuzz::write_file(host::registry_file_path(), store);
    orbfuzz::write_file(settings_file_path(), fallback);
    host::reset_registry();
    orbfuzz::refused_or_done([&] {
        SettingsBlock block;
        load_settings(block);
        save_settings(block);
    });
    host::reset_registry();
    return 0;
}
