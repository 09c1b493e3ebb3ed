// The library's font files: setfont, fortext with every blitter into small windows of each depth, and
// textnpixels read nothing outside the file's block.
#include <cstdint>
#include <cstring>
#include <string>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "fuzz_support.h"
#include "win/fontobj.h"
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
    // The font object of the same file: layout with every switch, and the PC driver's draw. Its texture is
    // built for the window active at the start, the 8-bit one, so that every depth draws.
    win::activatewindow(windows[0]);
    if (win::FontObject* font = win::FONT_setfont(file)) {
        for (int32_t id = 5; id <= 7; ++id)
            win::FONT_setattribute(font, id, 1);
        win::FONT_setattribute(font, 1, 0x3000);
        win::FONT_setcliprect(font, 2, 20, 1, 15);
        const uint8_t pairs[8] = {65, 0, 66, 0, 0xFE, 0, 0, 0};
        win::FONT_setkerning(font, pairs, 1);
        float extent[4];
        win::FONT_textextent(font, "AB\tz\n?", extent);
        for (win::WindowDesc* w : windows) {
            win::activatewindow(w);
            win::FONTdrawtext(font, -2, 9, 0, "AB\tz\n\x81\x40Q");
        }
        win::FONT_free(font);
    }
    cmn::memfree(file);
    return 0;
}
