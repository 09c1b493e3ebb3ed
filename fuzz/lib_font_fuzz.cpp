// The library's font files: setfont, fortext with every blitter into small windows of each depth, and
// textnpixels read nothing outside the file's block.
#include <cstdint>
#include <cstring>
#include <string>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "fuzz_support.h"
#include "win/palette.h"
#include "win/text.h"
#include "win/window.h"

using namespace orb;

namespace {

int32_t quiet(const char*) {
    return 0;
}

win::WindowDesc* windows[4];
const int32_t depths[4] = {8, 16, 24, 32};

void set_up_library() {
    static bool done = false;
    if (done)
        return;
    done = true;
    cmn::initmem(4 << 20);
    win::initrow(nullptr, 0);
    win::resetlibpalette();
    for (int i = 0; i < 4; ++i)
        windows[i] = win::createwindowadr(23, 17, depths[i], 0, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    cmn::abortfilter = quiet;
    set_up_library();
    if (size < 4 || size > (1 << 20))
        return 0;
    auto* file = static_cast<uint8_t*>(cmn::reservememadr("fuzzfont", static_cast<int32_t>(size), 0));
    if (file == nullptr)
        return 0;
    std::memcpy(file, data, size);
    win::inittextstate();
    if (win::setfont(file) != 0) {
        // Every code the font could have, in both readers' forms, with tabs and line feeds.
        std::string text = "AB\tz\n";
        for (int c = 1; c < 256; c += 7)
            text.push_back(static_cast<char>(c));
        const int32_t stops[2] = {5, 12};
        win::settabstops(2, stops);
        win::setmissingglyphbox(1);
        win::textpixels(text.c_str());
        for (win::WindowDesc* w : windows) {
            win::activatewindow(w);
            win::textcolour(w->bpp == 8 ? 200u : 0xFFFFFFu, 0);
            for (int blend = 0; blend < 2; ++blend) {
                win::settextblend(blend);
                win::fortextat(text.c_str(), -3, -2);
            }
        }
    }
    cmn::memfree(file);
    return 0;
}
