// The library started headless on the virtual clock, with a person's key presses scripted through the
// host and the screen read back from the display window.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/console.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/initlib.h"
#include "cmn/keyboard.h"
#include "cmn/loadfile.h"
#include "cmn/mem.h"
#include "cmn/memmap.h"
#include "cmn/textdev.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/headless/headless_backend.h"
#include "host/window.h"
#include "support/support.h"
#include "win/ddraw.h"
#include "win/fontobj.h"
#include "win/grafinit.h"
#include "win/palette.h"
#include "win/text.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/view3d.h"
#include "win/win_support.h"
#include "win/window.h"

namespace libtest {

inline std::vector<std::string>& reports() {
    static std::vector<std::string> kept;
    return kept;
}
inline int32_t keep_report(const char* text) {
    reports().emplace_back(text);
    return 0;
}
inline std::atomic<int>& synced() {
    static std::atomic<int> count{0};
    return count;
}
inline int32_t sync_handler(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    ++synced();
    return 1;
}

// Keys: set-1 scan code and virtual key.
struct Key {
    uint8_t scan;
    uint8_t vk;
    bool extended = false;
};
inline constexpr Key CTRL{29, 0x11}, ESC{1, 0x1B}, KEY_N{49, 'N'}, KEY_Y{21, 'Y'}, KEY_Q{16, 'Q'},
    KEY_X{45, 'X'}, KEY_P{25, 'P'}, KEY_V{47, 'V'}, KEY_D{32, 'D'}, KEY_E{18, 'E'}, KEY_W{17, 'W'};

class Library : public testing::Test {
protected:
    void SetUp() override {
        host::use_virtual_clock(20000);
        host::reset_windows();
        host::reset_display_host();
        orb::win::resetwindowthread();
        orb::cmn::resetabort();
        orb::cmn::abortfilter = keep_report;
        reports().clear();
        setenv("XDG_CONFIG_HOME", scratch.path().c_str(), 1);
        host::headless_backend()->reset_screen();
    }
    void TearDown() override {
        orb::win::restoregraphics();
        orb::win::resettimers();
        orb::win::resetwindowthread();
        orb::win::resetddraw();
        orb::win::resetgraphics();
        orb::win::resetwindows();
        orb::win::freedefaultfont();
        orb::win::releasetextstate();
        orb::cmn::FILE_shutdown();
        orb::cmn::setpostloadhook(nullptr);
        orb::cmn::freemempool();
        orb::cmn::clearmemclasses();
        orb::cmn::resetkeyboard();
        orb::cmn::resetmono();
        orb::cmn::resetmemmap();
        orb::cmn::resetinitlibrary();
        orb::cmn::clearlibexit();
        orb::cmn::resetabort();
        orb::win::resetview3d();
        orb::win::resetlibpalette();
        host::reset_display_host();
        host::reset_windows();
        host::use_virtual_clock(0);
        unsetenv("XDG_CONFIG_HOME");
    }
    void start(int32_t depth = 16) {
        orb::cmn::LibraryConfig& config = orb::cmn::libraryconfig();
        config.width = 640;
        config.height = 480;
        config.depth = depth;
        orb::cmn::initlibrary();
        ASSERT_EQ(config.displayready, 1);
    }
    // Runs `action` on the main thread once the clock is `ms` past now (inside the library's waits).
    static void at(uint32_t ms, std::function<void()> action) {
        host::headless_backend()->script_event(ms, std::move(action));
    }
    // Waits until the window thread has handled every message sent before: false when the window closed
    // first (or there is none), as a key that ends what the window was opened for may close it.
    [[nodiscard]] static bool sync() {
        orb::win::setwinmessagehandler(0x5000, sync_handler);
        const int before = synced().load();
        return wintest::post_and_wait(orb::win::mainwindow(), 0x5000,
                                      [&] { return synced().load() > before; });
    }
    // A press of 150 ms at `ms` from now, with modifiers held around it.
    static void press(uint32_t ms, Key key, std::vector<Key> held = {}) {
        at(ms, [key, held] {
            for (const Key& k : held)
                host::inject_key(k.scan, k.extended, k.vk, true);
            host::inject_key(key.scan, key.extended, key.vk, true);
        });
        // The key reaches the ring before it is let go, as a person's slow press would. A window the key
        // closed (an Esc that ends the movie) has taken it already.
        at(ms + 100, [] { (void)sync(); });
        at(ms + 150, [key, held] {
            host::inject_key(key.scan, key.extended, key.vk, false);
            for (const Key& k : held)
                host::inject_key(k.scan, k.extended, k.vk, false);
        });
    }
    // The screen's pixel bytes, row after row.
    static std::vector<uint8_t> screen() {
        orb::win::WindowState windows;
        orb::win::savewindowstate(&windows);
        std::vector<uint8_t> bytes;
        if (orb::win::activatedisplaywindow() != 0) {
            const orb::win::WindowDesc& w = orb::win::activewindow();
            const size_t row = static_cast<size_t>(w.width * ((w.bpp + 7) / 8));
            for (int32_t y = 0; y < w.height; ++y) {
                const uint8_t* p = orb::win::pixeladdress(0, y);
                bytes.insert(bytes.end(), p, p + row);
            }
        }
        orb::win::restorewindowstate(&windows);
        return bytes;
    }
    static uint32_t pixel(const std::vector<uint8_t>& bytes, int32_t x, int32_t y, int32_t bpp = 16) {
        const size_t at =
            (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * static_cast<size_t>(bpp / 8);
        return bpp == 16 ? static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8) : bytes[at];
    }
    // A colour as the screen's pixel value.
    static uint32_t screen_colour(uint32_t argb) {
        orb::win::WindowState windows;
        orb::win::savewindowstate(&windows);
        orb::win::activatedisplaywindow();
        const uint32_t value = orb::win::mapcolour(argb);
        orb::win::restorewindowstate(&windows);
        return value;
    }
    // The screen as 0xRRGGBB words.
    static std::vector<uint32_t> screen_rgb() {
        orb::win::WindowState windows;
        orb::win::savewindowstate(&windows);
        std::vector<uint32_t> rgb;
        if (orb::win::activatedisplaywindow() != 0) {
            const orb::win::WindowDesc& w = orb::win::activewindow();
            for (int32_t y = 0; y < w.height; ++y)
                for (int32_t x = 0; x < w.width; ++x)
                    rgb.push_back(orb::win::getargb(orb::win::readpixel(x, y)) & 0xFFFFFF);
        }
        orb::win::restorewindowstate(&windows);
        return rgb;
    }
    // Where the library's user files go.
    std::string user_path(const std::string& name) const { return scratch.path() + "/orb99/" + name; }
    // Draws a picture to compare against: bands of colour with a diagonal.
    static void draw_scene() {
        orb::win::WindowState windows;
        orb::win::savewindowstate(&windows);
        ASSERT_NE(orb::win::activatedisplaywindow(), 0);
        for (int32_t band = 0; band < 8; ++band)
            orb::win::fillrect(
                0, band * 60, 640, 60,
                orb::win::mapcolour(0xFF000000u | static_cast<uint32_t>(band * 0x1F0A05 + 0x203040)));
        for (int32_t i = 0; i < 480; ++i)
            orb::win::fillrect(i + 80, i, 6, 1, orb::win::mapcolour(0xFFF0E060));
        orb::win::restorewindowstate(&windows);
    }
    orbtest::TempDir scratch;
};

} // namespace libtest
