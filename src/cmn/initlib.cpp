/*
 * Brings the library up in one fixed sequence and reports each stage to an optional step hook. The
 * caller fills the configuration words first; initlibrary reads them and writes back whether
 * display and mouse are ready, so a second call passes over those two parts. If no display comes
 * up, start-up ends before the palette, keys, hot keys and files. The hot-key actions run later,
 * when the key reader meets their codes.
 */
#include "cmn/initlib.h"

#include <atomic>

#include "cmn/abort.h"
#include "cmn/console.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/keyboard.h"
#include "cmn/loadfile.h"
#include "cmn/mem.h"
#include "cmn/memmap.h"
#include "cmn/textdev.h"
#include "win/fontobj.h"
#include "win/grafinit.h"
#include "win/palette.h"
#include "win/text.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/view3d.h"
#include "win/window.h"

namespace orb::cmn {
namespace {

LibraryConfig config;
std::atomic<StartStepHook> step_hook{nullptr};

constexpr EnvSetting ENVIRONMENT[START_ENV_COUNT] = {
    {"SST_VIDEO_24BPP", ""}, {"FX_GLIDE_SHAMELESS_PLUG", ""}, {"FX_GLIDE_NO_SPLASH", "1"},
    {"SST_RGAMMA", "1.0"},   {"SST_GGAMMA", "1.0"},           {"SST_BGAMMA", "1.0"},
    {"SST_GAMMA", "1.0"},    {"SST_DUALHEAD", "1"},           {"SSTV2_RGAMMA", "1.0"},
    {"SSTV2_GGAMMA", "1.0"}, {"SSTV2_BGAMMA", "1.0"},         {"SSTV2_GAMMA", "1.0"},
    {"SSTV2_DUALHEAD", "1"},
};

void step(int32_t number) {
    // The hook is loaded once, so clearing it from another thread between the test and the call
    // cannot lead to a null call.
    if (const StartStepHook hook = step_hook.load())
        hook(number);
}

int32_t start_hook() {
    return 0;
}

} // namespace

LibraryConfig& libraryconfig() {
    return config;
}

const EnvSetting* startenvironment() {
    return ENVIRONMENT;
}

void setstartstephook(StartStepHook hook) {
    step_hook = hook;
}

void memmapscreen() {
    memsizedisplay(graphicsdevice());
}

void memmapconsole() {
    memsizedisplay(monodevice());
}

void togglewindowed() {
    // The new mode's surfaces come up blank and nothing else would draw the library's own screen again:
    // its picture is kept across the change and put back.
    const win::WindowDesc* display = win::displaywindowdesc();
    // Must be taken before the mode request, while the old surface still holds the picture; null
    // when there is no surface.
    void* kept =
        display->surface != nullptr ? keepscreenarea(0, 0, display->width, display->height) : nullptr;
    win::displayrequest().flags ^= win::DF_FULLSCREEN;
    win::requestdisplaymode(config.width, config.height, config.depth);
    putbackscreenarea(kept, 0, 0);
}

void inithotkeys() {
    enablebreakkey(1);
    // These codes are Ctrl plus a letter, counted from a = 1: 4 is Ctrl+D, 5 Ctrl+E, 16 Ctrl+P, 24
    // Ctrl+X, 22 Ctrl+V and 23 Ctrl+W.
    interpretsub(4, memmapscreen);
    interpretsub(5, memmapconsole);
    interpretsub(16, pauseprompt);
    interpretsub(24, exitprompt);
    interpretsub(22, capturescreen);
    interpretsub(23, togglewindowed);
}

void initlibrary() {
    step(1);
    win::registermainthread();
    step(2);
    if (memclassexists(0) == 0)
        initmem(MEM_POOL_SIZE);
    step(3);
    // A caller that has already set displayready keeps its own display: neither the environment
    // nor the mode is touched.
    if (config.displayready == 0) {
        for (int32_t i = 0; i < START_ENV_COUNT; ++i)
            setenvvar(ENVIRONMENT[i].name, ENVIRONMENT[i].value, i < 2 ? 0 : 1);
        win::requestdisplaymode(config.width, config.height, config.depth);
        config.displayready = win::graphicsstate() == win::GRAPHICS_UP ? 1 : 0;
    }
    // Leaves steps 401 to 419 undone; the caller can tell by displayready still being 0.
    if (config.displayready == 0)
        return;
    setmonovisible(config.debugconsole);
    step(401);
    win::setpalette(0, 256, win::defaultpalette());
    step(402);
    win::inittimer(config.timerrate);
    step(403);
    identifycpu();
    step(404);
    CpuClockHz = getcpuspeed();
    step(405);
    win::inittextstate();
    selectdefaultfont();
    step(406);
    {
        // The text colours are set with the display window active, then the window state from
        // before comes back.
        win::WindowState windows;
        win::savewindowstate(&windows);
        win::activatedisplaywindow();
        win::textcolour(win::mapcolour(0xFFFFFFFF), win::mapcolour(0xFF000000));
        win::restorewindowstate(&windows);
    }
    step(407);
    win::initdefaultfont();
    step(408);
    if (config.mousepresent == 0) {
        initmouse();
        config.mousepresent = 1;
    }
    step(409);
    numlockoff();
    step(410);
    initkeys();
    step(411);
    initjapanesekeys();
    step(412);
    start_hook();
    step(413);
    // Until a reader is set, getkey returns 0; it is readkey that runs the functions inithotkeys
    // binds below.
    setkeyreader(readkey);
    step(414);
    abortmemreport = memreportdefault;
    step(415);
    inithotkeys();
    step(416);
    FILE_init(0, 0, 0);
    step(417);
    installloadfilehook();
    step(418);
    win::setview3dangles(30, 20, static_cast<int32_t>(win::displayrequest().width),
                         static_cast<int32_t>(win::displayrequest().height));
    step(419);
    win::setview3dorigin(0, 0);
}

void resetinitlibrary() {
    config = LibraryConfig{};
    step_hook = nullptr;
}

} // namespace orb::cmn
