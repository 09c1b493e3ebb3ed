// Shape files: the directory walk, colour tables, unpacking, conversion to every class and clipped draws
// into small windows of each depth read nothing outside the file's block.
#include <cstdint>
#include <cstring>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "fuzz_support.h"
#include "win/convert.h"
#include "win/palette.h"
#include "win/shape.h"
#include "win/window.h"

using namespace orb;

namespace {

int32_t quiet(const char*) {
    return 0;
}

win::WindowDesc* windows[6];
const int32_t depths[6] = {4, 8, 15, 16, 24, 32};

// Runs its body once per process, since the static flag outlives each call: later inputs share the
// same heap, palette and six windows.
void set_up_library() {
    static bool done = false;
    if (done)
        return;
    done = true;
    cmn::initmem(8 << 20);
    win::initrow(nullptr, 0);
    win::resetlibpalette();
    for (int i = 0; i < 6; ++i)
        windows[i] = win::createwindowadr(9, 7, depths[i], 0, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    cmn::abortfilter = quiet;
    set_up_library();
    // The upper limit of 1 MiB keeps the size within int32_t for the cast below and under the 8
    // MiB given to initmem.
    if (size < 16 || size > (1 << 20))
        return 0;
    auto* file = static_cast<uint8_t*>(cmn::reservememadr("fuzz", static_cast<int32_t>(size), 0));
    if (file == nullptr)
        return 0;
    std::memcpy(file, data, size);
    const int32_t count = win::shapecount(file);
    // The count comes from the input, so at most 32 entries are walked; a zero or negative count
    // walks none.
    for (int32_t i = 0; i < count && i < 32; ++i) {
        const uint8_t* shape = win::shapepointer(file, i);
        if (shape == nullptr || win::shapebpp(shape[0] & 0x7F) == 0)
            continue;
        uint32_t clut[256];
        win::getclutptr(shape, clut);
        uint16_t clut16[256];
        win::getclut16ptr(shape, clut16);
        const uint8_t* unpacked = win::unshp(shape);
        // unshp can hand back the shape itself, which lies inside the file's block; only a
        // separate result is freed here.
        if (unpacked != nullptr && unpacked != shape)
            cmn::memfree(const_cast<uint8_t*>(unpacked));
        for (uint8_t type : {0x7A, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x42}) {
            if (uint8_t* converted = win::convertshapedepth(shape, type, false, true))
                cmn::memfree(converted);
        }
        for (win::WindowDesc* w : windows) {
            win::activatewindow(w);
            // The position varies with the index, x from -2 to 2 and y from -1 to 2: shape 0 goes
            // to (-2, -1), shape 7 to (0, 2).
            win::blitshape(shape, -2 + i % 5, -1 + i % 4);
        }
    }
    win::locateshapequiet(file, "ABCD");
    cmn::memfree(file);
    return 0;
}
