// Whole-file loads: any file loads into a block of at most its size (its CRC trailer checked and cut),
// and a big-file directory read never leaves its blocks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmn/abort.h"
#include "cmn/file.h"
#include "cmn/loadfile.h"
#include "cmn/mem.h"
#include "fuzz_support.h"
#include "win/threads.h"

using namespace orb::cmn;

namespace {

int32_t refuse(const char*) {
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    static const bool started = [] {
        orb::win::registermainthread();
        initmem();
        FILE_init(16, 0, 32);
        installloadfilehook();
        // The device thread must stop before the process's static objects go.
        std::atexit(FILE_shutdown);
        return true;
    }();
    (void)started;
    abortfilter = refuse;
    const std::string path =
        orbfuzz::write_file("input.bin", std::string_view(reinterpret_cast<const char*>(data), size));
    if (void* block = loadfileadrquiet(path.c_str(), 0)) {
        if (static_cast<size_t>(memblocksize(block)) > size)
            std::abort();
        purgememadr(block);
    }
    if (void* header = loadbigfileheader(path.c_str(), 0))
        purgememadr(header);
    return 0;
}
