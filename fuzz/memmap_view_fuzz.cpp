// The memory-map viewer's VIEW and HEX DUMP of a block holding any bytes, on the graphics screen: shape
// directories, raw shapes and windows are read only inside the block, the dump only inside its class.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cmn/abort.h"
#include "cmn/keyboard.h"
#include "cmn/mem.h"
#include "cmn/memmap.h"
#include "cmn/textdev.h"
#include "fuzz_support.h"
#include "win/grafinit.h"
#include "win/palette.h"
#include "win/text.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/window.h"

using namespace orb;

namespace {

int32_t quiet(const char*) {
    return 0;
}

// The library's threads end before the process's statics go.
void shut_down_library() {
    win::restoregraphics();
    win::resettimers();
    win::resetwindowthread();
}

bool set_up_library() {
    static bool up = false;
    if (up)
        return true;
    cmn::initmem(8 << 20);
    win::registermainthread();
    std::atexit(shut_down_library);
    win::inittimer(100);
    win::displayrequest().flags = 0;
    // A small screen keeps each run short: every lock given up shows the page.
    win::requestdisplaymode(320, 240, 16);
    if (win::graphicsstate() != win::GRAPHICS_UP)
        return false;
    win::inittextstate();
    cmn::selectdefaultfont();
    cmn::setkeyreader(cmn::readkey);
    up = true;
    return true;
}

void keys(std::initializer_list<uint32_t> codes) {
    for (uint32_t code : codes)
        win::pushkeyring(code, 0, 0, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    cmn::abortfilter = quiet;
    if (!set_up_library() || size < 1 || size > (1 << 18))
        return 0;
    auto* block = static_cast<uint8_t*>(cmn::reservememadr("fuzz", static_cast<int32_t>(size), 0));
    if (block == nullptr)
        return 0;
    std::memcpy(block, data, size);
    cmn::graphicsdevice().begin();
    cmn::memmapopen(cmn::graphicsdevice(), 0);
    const cmn::MemMapState& state = cmn::memmapstate();
    for (int32_t i = 0; i < state.count; ++i)
        if (reinterpret_cast<uint8_t*>(state.entries[i].block) + 16 == block)
            cmn::memmapselect(i);
    // Enough keys for every screen the view may wait on; what is left is thrown away.
    keys({0x4D00, 0x4D00, 0x4B00, 27, 27, 27});
    cmn::memmapview();
    cmn::flushkeys();
    keys({0x5100, 0x5000, 0x4800, 0x4900, 27, 27});
    cmn::memmaphexdump();
    cmn::flushkeys();
    cmn::graphicsdevice().end();
    cmn::memfree(block);
    return 0;
}
