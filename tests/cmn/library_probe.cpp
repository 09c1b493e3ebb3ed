// library_probe MODE: ends the process the library's way, so a test can watch how it ends.
//   abort-main, abort-thread: an abort report on the main thread or another thread;
//   quit: the window thread gets WM_QUIT with no quit function installed;
//   file-return: the file system's device thread is started, then main returns;
//   display [windowed] [8] [ppm PATH]: brings the library's display up at 640x480 (16 or 8 bits, full
//     screen or windowed), draws palette ramps, boxes, fills and single pixels, waits for a key (on a
//     screen) and restores the display; headless, the shown picture can be written to PATH.
//   start [8] [/d]: starts the library on 640x480x16 (or 8 bits; /d shows the mono console on standard
//     error), prints a line in the default font and reads keys with inkey until Esc, printing each, so
//     the hot keys can be tried; headless, keys come from the ORB99_INPUT script.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cmn/abort.h"
#include "cmn/console.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/initlib.h"
#include "cmn/keyboard.h"
#include "cmn/loadfile.h"
#include "cmn/mem.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "host/sdl/sdl_backend.h"
#include "host/threads.h"
#include "win/grafinit.h"
#include "win/palette.h"
#include "win/text.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/window.h"

namespace {

void say_exit_list_ran() {
    std::printf("exit list ran\n");
}

void abort_on_thread() {
    LIBABORT("probe", "probe - FAILED ON A THREAD\n");
}

using namespace orb::win;

uint32_t colour(uint32_t rgb) {
    return mapcolour(0xFF000000u | rgb);
}

void draw_picture() {
    const int32_t w = activewindow().width, h = activewindow().height;
    fillrect(0, 0, w, h, colour(0x101820));
    // The palette as a 16x16 grid of swatches.
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t x = 24 + (i % 16) * 18, y = 24 + (i / 16) * 18;
        fillrect(x, y, 16, 16, colour(libpalettecolour(static_cast<uint32_t>(i)) & 0xFFFFFF));
    }
    drawbox(20, 20, 24 + 16 * 18 + 1, 24 + 16 * 18 + 1, colour(0xFCFCFC));
    // Nested frames down each of the twelve ramps.
    for (int32_t ramp = 0; ramp < 12; ++ramp) {
        const int32_t x0 = 336 + (ramp % 4) * 74, y0 = 24 + (ramp / 4) * 74;
        for (int32_t step = 0; step < 16; ++step) {
            const uint32_t c = libpalettecolour(static_cast<uint32_t>(32 + ramp * 16 + step)) & 0xFFFFFF;
            drawbox(x0 + step * 2, y0 + step * 2, x0 + 67 - step * 2, y0 + 67 - step * 2, colour(c));
        }
    }
    // Overlapping fills, some running off the window's edge.
    const uint32_t fills[] = {0xC83030, 0xE0A020, 0x30A050, 0x3070D0, 0x9040C0};
    for (int32_t i = 0; i < 5; ++i)
        fillrect(360 + i * 56, 262 + (i % 2) * 18, 80, 60, colour(fills[i]));
    fillrect(w - 30, h - 40, 80, 80, colour(0xFCFC54));
    // Single pixels: two waves and a field of points.
    for (int32_t x = 0; x < w; ++x) {
        const double t = x / 640.0 * 6.2831853;
        writepixel(x, 410 + static_cast<int32_t>(std::lround(std::sin(t * 2) * 40)), colour(0x54FCFC));
        writepixel(x, 410 + static_cast<int32_t>(std::lround(std::cos(t * 3) * 28)), colour(0xFC54FC));
    }
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = static_cast<int32_t>(seed >> 8) % 300 + 24,
                      y = static_cast<int32_t>(seed >> 20) % 110 + 340;
        writepixel(x, y, colour(0xE0E0E0 - (i % 4) * 0x303030));
    }
}

bool write_ppm(const std::string& path, const host::Frame& frame) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%u %u\n255\n", frame.width, frame.height);
    for (const uint32_t rgb : frame.rgb) {
        const unsigned char bytes[3] = {static_cast<unsigned char>(rgb >> 16),
                                        static_cast<unsigned char>(rgb >> 8),
                                        static_cast<unsigned char>(rgb)};
        std::fwrite(bytes, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

int display_probe(int argc, char** argv) {
    bool windowed = false;
    int32_t depth = 16;
    std::string ppm;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "windowed") == 0)
            windowed = true;
        else if (std::strcmp(argv[i], "8") == 0)
            depth = 8;
        else if (std::strcmp(argv[i], "ppm") == 0 && i + 1 < argc)
            ppm = argv[++i];
    }
    orb::cmn::initmem();
    inittimer(100);
    displayrequest().flags = windowed ? 0 : DF_FULLSCREEN;
    requestdisplaymode(640, 480, depth);
    if (graphicsstate() != GRAPHICS_UP) {
        std::printf("display failed: %s\n", graphicsresult() != nullptr ? graphicsresult() : "?");
        return 5;
    }
    if (activatedisplaywindow() == 0)
        return 6;
    draw_picture();
    deactivatewindow();
    std::printf("display %dx%dx%d %s\n", displayrequest().width, displayrequest().height,
                displayrequest().depth, windowed ? "windowed" : "full screen");
    std::fflush(stdout);
    if (!host::headless_requested()) {
        // On a screen: until a key, at most a minute, drawing again after the desktop took the page.
        const uint32_t start = host::clock_ms();
        while (readkeyring() == 0 && host::clock_ms() - start < 60000) {
            sleepthread(10);
            runsystemtasks(0, 0);
            if ((host::clock_ms() - start) % 500 < 10 && activatedisplaywindow() != 0) {
                draw_picture();
                deactivatewindow();
            }
        }
    } else if (!ppm.empty() && !write_ppm(ppm, host::headless_backend()->capture())) {
        return 7;
    }
    restoregraphics();
    return 0;
}

int start_probe(int argc, char** argv) {
    orb::cmn::LibraryConfig& config = orb::cmn::libraryconfig();
    config.width = 640;
    config.height = 480;
    config.depth = 16;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "8") == 0)
            config.depth = 8;
        else if (std::strcmp(argv[i], "/d") == 0)
            config.debugconsole = 1;
    }
    if (host::headless_requested()) {
        std::string error;
        if (!host::start_headless_session(&error)) {
            std::printf("%s\n", error.c_str());
            return 8;
        }
    }
    orb::cmn::initlibrary();
    if (config.displayready == 0)
        return 5;
    if (activatedisplaywindow() != 0) {
        fillrect(0, 0, 640, 480, colour(0x102030));
        textcolour(colour(0xF0F0F0), colour(0x102030));
        fortextat(
            "Library started: Ctrl+X exit, Ctrl+P pause, Ctrl+V snap, Ctrl+D/E memory map, Ctrl+W window", 8,
            8);
        deactivatewindow();
    }
    orb::cmn::monoprintf("library started\n");
    std::printf("library started %dx%dx%d\n", config.width, config.height, config.depth);
    std::fflush(stdout);
    for (uint32_t key = 0; (key = orb::cmn::inkey()) != 27;) {
        std::printf("key %04x\n", key);
        std::fflush(stdout);
    }
    restoregraphics();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool on_screen =
        argc >= 2 && (std::strcmp(argv[1], "display") == 0 || std::strcmp(argv[1], "start") == 0);
    if (on_screen && !host::headless_requested())
        host::install_backend(host::make_sdl_backend());
    else
        host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::win::registermainthread();
    orb::cmn::libatexit(say_exit_list_ran);
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "abort-main") == 0) {
        LIBABORT("probe", "probe - FAILED ON THE MAIN THREAD\n");
        return 3;
    }
    if (std::strcmp(argv[1], "abort-thread") == 0) {
        orb::win::ThreadRecord record;
        orb::win::createthread(abort_on_thread, 0, 0, 0, &record);
        // The thread's failure ends the process, however long a loaded machine takes to run it: only a
        // thread that returns instead comes back here.
        while (!host::join_thread(record.handle, 1000)) {
        }
        return 3;
    }
    if (std::strcmp(argv[1], "quit") == 0) {
        orb::win::inittimer(100);
        if (orb::win::openmainwindow(320, 200, 0) == 0)
            return 4;
        orb::win::sendwinmessage(host::WM_CLOSE, 0, 0, 0);
        const int32_t start = orb::win::gettime();
        orb::win::waitticks(300);
        std::printf("still running after %d ticks\n", orb::win::gettime() - start);
        return 3;
    }
    if (std::strcmp(argv[1], "display") == 0)
        return display_probe(argc, argv);
    if (std::strcmp(argv[1], "start") == 0)
        return start_probe(argc, argv);
    if (std::strcmp(argv[1], "file-return") == 0) {
        orb::cmn::FILE_init(0, 0, 0);
        std::printf("exists %d\n", orb::cmn::fileexists(argv[0]));
        return 0;
    }
    return 2;
}
