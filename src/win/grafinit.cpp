/*
 * Starts the display, changes its mode and takes it down again. The calling side writes the wanted
 * flags and size into the shared DisplayState and sends requests; the two lib_ handlers answer
 * them with the DirectDraw work and a result text. The order is initgraphics, then
 * initddrawgraphics, which installs the handlers and opens the window, then a mode request, and
 * last publish, which copies the display obtained back into the request. One Graphics record keeps
 * that request and the start-up state between calls.
 */
#include "win/grafinit.h"

#include <cstring>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/mem.h"
#include "host/window.h"
#include "win/ddraw.h"
#include "win/palette.h"
#include "win/threads.h"
#include "win/window.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "grafinit.cpp";
// Video memory the host's display reports.

struct Graphics {
    // Holds the wish before start-up; publish then writes the obtained size, depth and pages over
    // it, while the view origin stays as it was set.
    DisplayRequest request;
    int32_t state = 0;
    // -1 equals neither 0 nor 1, so the next initgraphics reports a change and the window and
    // display object are made again.
    int32_t fullscreen = -1; // at the last initgraphics
    // Stays true across restoregraphics, so going down and up again in one run does not give
    // libatexit a second entry.
    bool registered = false;
    bool first_open = true;
    const char* result = nullptr;
};
Graphics graphics;

#define INITLOG(...) cmn::debuglog(&windowtrace, 12, __VA_ARGS__)

// Where isthread accepts the calling thread the whole display is taken down. Elsewhere the main
// window, if there is one, is just minimised and the graphics state stays up.
void abort_hook() {
    if (isthread(nullptr) != 0) {
        restoregraphics();
    } else if (const host::WindowHandle window = mainwindow()) {
        host::show_window(window, host::SW_MINIMIZE);
    }
}

void publish() {
    const DisplayState& state = displaystate();
    DisplayRequest& r = graphics.request;
    // A 16-bit mode with 15 real bits is reported as 15, although requestdisplaymode turns a wish
    // for 15 into 16.
    r.depth = state.depth == 16 && state.realbits == 15 ? 15 : static_cast<int32_t>(state.depth);
    // Counts the window descriptions that carry a valid signature, so the answer is 0, 1 or 2
    // whatever number was asked for.
    r.pages = (displaywindowdesc()->signature == WINDOW_SIGNATURE ? 1 : 0) +
              (backwindowdesc()->signature == WINDOW_SIGNATURE ? 1 : 0);
    r.width = static_cast<int32_t>(state.width);
    r.height = static_cast<int32_t>(state.height);
    r.modeindex = state.modeindex;
    // The view runs from its origin to the right and bottom edges: a width of 640 with viewx0 at
    // 40 leaves 600.
    r.viewwidth = r.width - r.viewx0;
    r.viewheight = r.height - r.viewy0;
    r.pagecount = state.pages;
    r.bankswitched = state.bankswitched;
}

int32_t lib_initgraphics(void*, host::WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    INITLOG("[INIT] lib_initgraphics\n");
    // With the window inactive the request is postponed instead of answered, after asking for the
    // window to come to the front. No DirectDraw object is made in the meantime.
    if (iswindowactive() == 0) {
        host::show_window(window, host::SW_RESTORE);
        host::set_foreground_window(window);
        postponewinrequest();
        return 1;
    }
    DisplayState& state = displaystate();
    // The old display object goes before a new one is created in the same DisplayState.
    disposewindisplay(&state);
    const char* result = createddraw(&state, graphics.request.flags);
    // The cooperative level needs an object to be set on, so it is tried only after creation
    // worked. A null result means success, and otherwise the first failure is the answer.
    if (result == nullptr)
        result = setddrawcooperative(&state);
    finishwinrequest(result);
    return 1;
}

int32_t lib_setdisplaymode(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t index, intptr_t*) {
    INITLOG("[INIT] lib_setdisplaymode\n");
    if (iswindowactive() == 0) {
        postponewinrequest();
        return 1;
    }
    DisplayState& state = displaystate();
    // The current display is removed before the index is looked at, so -2 means removal alone: it
    // finishes with success and sets no mode.
    removewindisplay(&state);
    if (index == -2) {
        finishwinrequest(nullptr);
        return 1;
    }
    const int32_t set = setddrawmode(&state, static_cast<int32_t>(index));
    // Three outcomes: negative puts the request off to be tried again, zero is a final failure,
    // and a positive value goes on to configure the display.
    if (set < 0) {
        postponewinrequest();
    } else if (set == 0) {
        finishwinrequest("MODE");
    } else {
        const char* result = nullptr;
        // A zero return without a text is no failure, so that request is postponed as well.
        if (configwindisplay(&state, &result) != 0)
            finishwinrequest(nullptr);
        else if (result != nullptr)
            finishwinrequest(result);
        else
            postponewinrequest();
    }
    return 1;
}

} // namespace

DisplayRequest& displayrequest() {
    return graphics.request;
}

int32_t graphicsstate() {
    return graphics.state;
}

const char* graphicsresult() {
    return graphics.result;
}

// Copies the request's flags into DisplayState and marks graphics as up; no window or mode is
// touched yet. Returns 1 when fullscreen differs from the last call, which the caller must hand to
// initddrawgraphics. The memory pool has to exist first.
int32_t initgraphics() {
    if (cmn::mempool() == nullptr) {
        LIBABORT(SOURCE, "initgraphics - INITMEM REQUIRED BEFORE INITGRAPHICS\n");
        return 0;
    }
    DisplayState& state = displaystate();
    const uint32_t flags = graphics.request.flags;
    const int32_t fullscreen = (flags & DF_FULLSCREEN) != 0 ? 1 : 0;
    const int32_t changed = fullscreen != graphics.fullscreen ? 1 : 0;
    graphics.fullscreen = fullscreen;
    state.fullscreen = static_cast<uint8_t>(fullscreen);
    if ((flags & DF_3DDEVICE) != 0) {
        // A 3D device overrides the memory flags and the page count: two pages, no system or
        // library memory buffers.
        state.libmemback = state.sysmemback = state.sysmemsecond = 0;
        state.device3d = 1;
        state.requestedpages = 2;
        state.pages = 2;
    } else {
        state.libmemback = (flags & DF_LIBMEMBACK) != 0 ? 1 : 0;
        state.sysmemback = (flags & DF_SYSMEMBACK) != 0 ? 1 : 0;
        state.sysmemsecond = (flags & DF_SYSMEMSECOND) != 0 ? 1 : 0;
        state.device3d = 0;
        state.requestedpages = static_cast<uint8_t>(graphics.request.pages);
        // One page wins over the requested count here, while requestedpages keeps the wish. The
        // default flags 0x45 include DF_ONEPAGE, so with pages at 2 this gives requestedpages 2
        // and pages 1.
        state.pages = (flags & DF_ONEPAGE) != 0 || state.libmemback != 0
                          ? 1
                          : static_cast<uint8_t>(graphics.request.pages);
    }
    state.memclass = cmn::getdefaultmemclass();
    // Runs once per start. restoregraphics and a failed requestdisplaymode set the state back to
    // 0, so the abort hooks are installed again on the next call.
    if (graphics.state != GRAPHICS_UP) {
        initrow(nullptr, 0);
        if (!graphics.registered) {
            cmn::libatexit(restoregraphics);
            graphics.registered = true;
        }
        graphics.state = GRAPHICS_UP;
        cmn::abortnotify = abort_hook;
        cmn::abortlockhook = displaylockforabort;
    }
    deactivatewindow();
    return changed;
}

// Sends one request to the window thread and turns its answer round: the text "okay" becomes null,
// and any other text is returned as the failure.
const char* sendddrawrequest(uint32_t message, intptr_t argument) {
    deactivatewindow();
    INITLOG("[INIT] send ddraw request %d %d\n", message, static_cast<int32_t>(argument));
    if (sendwinrequest(message, argument, 0) == 0) {
        LIBABORT(SOURCE, "initgraphics - FAILED TO SEND MESSAGE TO WINDOW THREAD.\n");
        return "SEND";
    }
    INITLOG("[INIT] sent message\n");
    const char* result = winrequestresult();
    INITLOG("[INIT] message processed (%s)\n", result);
    return std::strcmp(result, "okay") == 0 ? nullptr : result;
}

int32_t initddrawgraphics(int32_t fullscreenchanged) {
    // The handlers must be in place before the window opens, because the first request follows
    // directly after.
    setwinmessagehandler(WM_LIBINITGRAPHICS, lib_initgraphics);
    setwinmessagehandler(WM_LIBSETDISPLAYMODE, lib_setdisplaymode);
    DisplayState& state = displaystate();
    DisplayRequest& r = graphics.request;
    if (graphics.first_open && state.fullscreen != 0) {
        INITLOG("[INIT] first init fullscreen\n");
        if (r.width == 0)
            r.width = 640;
        if (r.height == 0)
            r.height = 480;
    }
    const char* result = nullptr;
    // An existing display object is kept when the fullscreen choice is unchanged, and then only
    // the mode request that follows does any work.
    if (state.ddraw == nullptr || fullscreenchanged != 0) {
        INITLOG("[INIT] opening window\n");
        if (fullscreenchanged != 0 && mainwindow() != 0)
            closemainwindow();
        if (openmainwindow(static_cast<int32_t>(state.width), static_cast<int32_t>(state.height),
                           state.fullscreen) != 0) {
            result = sendddrawrequest(WM_LIBINITGRAPHICS, 0);
            host::set_foreground_window(mainwindow());
        } else {
            result = "OPEN";
        }
    }
    // The default palette is loaded on the first opening only, so colours set later survive
    // another mode change.
    if (graphics.first_open) {
        graphics.first_open = false;
        setpalette(0, PALETTE_ENTRIES, defaultpalette());
    }
    graphics.result = result;
    if (result != nullptr) {
        INITLOG("[INIT] initddrawgraphics failed = %s\n", result);
        return 0;
    }
    return 1;
}

// Finds a mode the display accepts and returns 1, or 0 when none is left. A wish for 640x480x16 is
// searched as 640x480, 440x280 and 240x80, then the same three sizes at 8 bits, and at last index
// -1 is tried.
int32_t selectddrawmode(DisplayState* state) {
    if (state == nullptr)
        state = &displaystate();
    int32_t have = 0;
    // In a window there is no list to search, so -1 is sent straight away.
    if (state->fullscreen == 0) {
        have = sendddrawrequest(WM_LIBSETDISPLAYMODE, -1) == nullptr ? 1 : 0;
        INITLOG("[INIT] havemode %d\n", have);
        return have;
    }
    const int32_t first_w = static_cast<int32_t>(state->width), first_h = static_cast<int32_t>(state->height);
    int32_t want_w = first_w, want_h = first_h, want_d = static_cast<int32_t>(state->depth);
    INITLOG("[INIT] searching for display mode [%dx%dx%d]\n", want_w, want_h, want_d);
    while (have == 0) {
        int32_t found = -1;
        int32_t best = 100000;
        for (int32_t i = 0; i < state->modecount; ++i) {
            const DisplayMode& m = state->modes[i];
            INITLOG("[INIT]  ->mode %d of %d [%dx%dx%d]\n", i, state->modecount, m.width, m.height, m.depth);
            if (m.depth != want_d || (m.flags & MODE_FAILED) != 0 || static_cast<int32_t>(m.width) < want_w ||
                static_cast<int32_t>(m.height) < want_h)
                continue;
            // Only the width decides among modes that are large enough. For 500x400, 640x480
            // differs by 140 and beats 800x600 at 300; on a tie the earlier mode stays.
            const int32_t difference = static_cast<int32_t>(m.width) - want_w;
            if (difference < best) {
                best = difference;
                found = i;
            }
        }
        INITLOG("[INIT] search result = %d\n", found);
        if (found >= 0) {
            // The state takes the wanted size, not that of the possibly larger mode. It must be
            // set before the request, since the handler works from this state.
            state->width = static_cast<uint32_t>(want_w);
            state->height = static_cast<uint32_t>(want_h);
            // A refused mode is marked and left out of the next pass over the same size, so the
            // loop cannot pick it again and comes to an end.
            if (sendddrawrequest(WM_LIBSETDISPLAYMODE, found) == nullptr)
                have = 1;
            else
                state->modes[found].flags |= MODE_FAILED;
            continue;
        }
        if (want_w > 320) {
            INITLOG("[INIT] try smaller\n");
            want_w -= 200;
            want_h -= 200;
        } else if (want_d != 8) {
            INITLOG("[INIT] try 8bit\n");
            want_w = first_w;
            want_h = first_h;
            want_d = 8;
        } else {
            INITLOG("[INIT] attempting default resolution\n");
            have = sendddrawrequest(WM_LIBSETDISPLAYMODE, -1) == nullptr ? 1 : 0;
            break;
        }
    }
    INITLOG("[INIT] havemode %d\n", have);
    if (have == 0)
        INITLOG("[INIT] all video modes failed\n");
    return have;
}

// Full start-up for one size: 0 stands for 640, 480 and 16 bits, -1 for 1024, 768 and 16 bits. On
// failure graphicsstate() is 0 afterwards.
void requestdisplaymode(int32_t width, int32_t height, int32_t depth) {
    width = width == 0 ? 640 : width == -1 ? 1024 : width;
    height = height == 0 ? 480 : height == -1 ? 768 : height;
    if (depth == 0 || depth == -1 || depth == 15)
        depth = 16;
    DisplayState& state = displaystate();
    for (;;) {
        const int32_t changed = initgraphics();
        graphics.request.width = width;
        graphics.request.height = height;
        graphics.request.depth = depth;
        // initgraphics does not set the size, so it is written here, before the window opens with
        // it.
        state.width = static_cast<uint32_t>(width);
        state.height = static_cast<uint32_t>(height);
        state.depth = static_cast<uint32_t>(depth);
        INITLOG("[INIT] requested mode is %dx%dx%d\n", width, height, depth);
        if (initddrawgraphics(changed) == 0)
            break;
        INITLOG("[INIT] select mode which matches %dx%dx%d\n", width, height, depth);
        const int32_t selected = selectddrawmode(&state);
        INITLOG("[INIT] selectddrawmode return %d\n", selected);
        if (selected != 0) {
            publish();
            return;
        }
        INITLOG("[INIT] all video modes failed\n");
        // Emulation is the last resort and is tried once: the flag stays set in the request, so a
        // second failure ends the loop.
        if ((graphics.request.flags & DF_EMULATION) != 0)
            break;
        graphics.request.flags |= DF_EMULATION;
        graphics.fullscreen = -1; // the display object is made again, emulation only
        if (mainwindow() != 0)
            closemainwindow();
    }
    graphics.state = 0;
}

int32_t setdisplaymodeindex(int32_t index) {
    const int32_t changed = initgraphics();
    if (initddrawgraphics(changed) == 0)
        return 0;
    DisplayState& state = displaystate();
    // -2 and -1 pass through as requests of their own; an index outside the mode list becomes -1.
    if (index < -2 || index >= state.modecount)
        index = -1;
    const char* result = sendddrawrequest(WM_LIBSETDISPLAYMODE, index);
    // Published even after a refusal, so the request describes the display as it stands and not
    // the wish.
    publish();
    return result == nullptr && graphics.state == GRAPHICS_UP ? 1 : 0;
}

void resetdisplaymode() {
    closemainwindow();
    setdisplaymodeindex(displaystate().modeindex);
}

// Also runs at exit and from the abort hook, so it must cope with being called when nothing is up.
// The window closes first, and the row pool and hooks go only if graphics was started.
void restoregraphics() {
    deactivatewindow();
    INITLOG("[INIT] restoring graphics\n");
    if (mainwindow() != 0)
        closemainwindow();
    if (graphics.state == GRAPHICS_UP) {
        disposefallbackwindow();
        freerowpool();
        graphics.state = 0;
        graphics.fullscreen = -1;
        cmn::abortnotify = nullptr;
        cmn::abortlockhook = nullptr;
    }
    INITLOG("[INIT] restore completed\n");
}

int32_t getdisplaymodecount() {
    if (displaystate().ddraw == nullptr)
        requestdisplaymode(0, 0, 0);
    return displaystate().modecount;
}

// Fills five values in out and returns 1, or returns 0 and leaves out untouched. Asking starts a
// default display when there is none yet.
int32_t getdisplaymodeinfo(int32_t index, int32_t* out) {
    if (displaystate().ddraw == nullptr)
        requestdisplaymode(0, 0, 0);
    const DisplayState& state = displaystate();
    // -1 describes the current display and is valid only in a window; fullscreen callers must use
    // a list index.
    if (index == -1) {
        if (state.fullscreen != 0)
            return 0;
        const WindowDesc* display = displaywindowdesc();
        out[0] = static_cast<int32_t>(state.width);
        out[1] = static_cast<int32_t>(state.height);
        out[2] = static_cast<int32_t>(state.depth);
        out[3] = display->type;
        out[4] =
            (state.bankswitched != 0 ? 2 : 0) | (state.modex.load() != 0 ? 4 : 0) | (state.pages > 1 ? 8 : 0);
        return 1;
    }
    if (index < 0 || index >= state.modecount)
        return 0;
    const DisplayMode& m = state.modes[index];
    out[0] = static_cast<int32_t>(m.width);
    out[1] = static_cast<int32_t>(m.height);
    out[2] = m.realbits;
    out[3] = static_cast<int32_t>(cmn::depthtoshapetype(m.realbits == 15 ? 15 : m.depth));
    // A mode X entry reports 4 alone, without the capability bits below.
    if ((m.flags & MODE_MODEX) != 0) {
        out[4] = 4;
        return 1;
    }
    int32_t flags = 0;
    flags |= (m.flags & DC_BANKSWITCHED) != 0 ? 2 : 0;
    flags |= (m.flags & (MODE_FLIPPING | DC_FLIP)) != 0 ? 8 : 0;
    flags |= (m.flags & MODE_ZBUFFER) != 0 ? 16 : 0;
    flags |= (m.flags & DC_CANBLTSYSMEM) != 0 ? 32 : 0;
    flags |= (m.flags & DC_BLT) != 0 ? 64 : 0;
    flags |= (m.flags & DC_BLTCOLORFILL) != 0 ? 128 : 0;
    flags |= (m.flags & DC_BLTSTRETCH) != 0 ? 0x100 : 0;
    flags |= (m.flags & DC_COLORKEY) != 0 ? 0x200 : 0;
    flags |= (m.flags & DC_3D) != 0 ? 0x400 : 0;
    flags |= (m.flags & DC_VBI) != 0 ? 0x800 : 0;
    out[4] = flags;
    return 1;
}

// Unlike the mode queries this never starts a display: without one the memory is 0. Either pointer
// may be null.
uint32_t getvideomemory(int32_t* bankswitched, int32_t* depthmask) {
    const DisplayState& state = displaystate();
    if (bankswitched != nullptr)
        *bankswitched = state.bankswitched;
    if (depthmask != nullptr) {
        int32_t mask = 0;
        for (int32_t i = 0; i < state.modecount; ++i) {
            const DisplayMode& m = state.modes[i];
            // One bit per depth found in the list: 8-bit and true 16-bit modes together give 1 + 4
            // = 5, and a 15-bit mode adds 2.
            mask |= m.depth == 8    ? 1
                    : m.depth == 16 ? (m.realbits == 15 ? 2 : 4)
                    : m.depth == 24 ? 8
                    : m.depth == 32 ? 16
                                    : 0;
        }
        *depthmask = mask;
    }
    return state.ddraw != nullptr ? ddrawvideomemory() : 0;
}

void resetgraphics() {
    graphics = Graphics{};
}

} // namespace orb::win
