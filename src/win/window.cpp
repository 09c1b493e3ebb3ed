/*
 * Manages the windows that drawing goes to, the pool their address tables come from and the copy
 * of the window being drawn into. Creating a window takes memory or a surface plus a row and a
 * column table from the pool, so initrow has to come first. Activation locks the window's surface
 * if it has one and copies the description into the active target, which pixeladdress and fillrect
 * then read. Tables are counted references into the pool: disposal gives them back before the
 * description goes. A mutex guards the pool walks, while the window descriptions have no lock of
 * their own.
 */
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/mem.h"
#include "host/display.h"
#include "win/ddraw.h"
#include "win/grafinit.h"
#include "win/shape.h"
#include "win/threads.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "window.cpp";

// A row-table block: size in entries, reference count, then the progression its entries hold (start,
// step, shift), so that only tables of one progression are shared.
constexpr int32_t ROW_HEADER = 5;
// A remainder below this stays part of the allocated block, so a block can be larger than the
// count asked for. With 8 spare words, 5 become the new header and 3 are left as entries.
constexpr int32_t ROW_SPLIT_SPARE = 8;

// The pool is a chain of blocks without links: the next header lies ROW_HEADER plus the block's
// size further on. A reference count of 0 marks a free block. `owned` is set only for an array
// allocated by initrow; a caller's array is never deleted here.
struct RowSpace {
    std::mutex mutex;
    int32_t* pool = nullptr;
    int32_t words = 0;
    bool owned = false;
};
RowSpace rows;

// `active` is a copy, so later changes to the source window do not reach it until the next
// activation. It shares the source's table pointers without adding a reference, so the source must
// keep its tables while it is the target.
struct Windows {
    WindowDesc active{};
    WindowDesc display{};
    WindowDesc back{};
    WindowDesc* fallback = nullptr;
};
Windows windows;

// 15-bit pixels are stored in 16 bits, so pitch and column offsets must use the storage size.
int32_t pixel_bits(int32_t bpp) {
    return bpp == 15 ? 16 : bpp;
}

// Sizes go in low byte first: a width of 320 (0x140) is stored as 0x40, 0x01. Only 16 bits of each
// side are kept, so callers have to limit larger values.
void write_shape_header(uint8_t* header, uint8_t type, int32_t width, int32_t height) {
    std::memset(header, 0, SHAPE_HEADER_SIZE);
    header[0] = type;
    header[4] = static_cast<uint8_t>(width);
    header[5] = static_cast<uint8_t>(width >> 8);
    header[6] = static_cast<uint8_t>(height);
    header[7] = static_cast<uint8_t>(height >> 8);
}

// The minima are clamped first because they are the lower bounds for the maxima; this keeps minx
// <= maxx and miny <= maxy for a window with non-negative sides.
void clamp_clip(WindowDesc* w) {
    w->minx = std::clamp(w->minx, 0, w->width);
    w->miny = std::clamp(w->miny, 0, w->height);
    w->maxx = std::clamp(w->maxx, w->minx, w->width);
    w->maxy = std::clamp(w->maxy, w->miny, w->height);
}

// These two descriptions are members of `windows`, not pool memory, and must never reach memfree.
bool is_static(const WindowDesc* w) {
    return w == &windows.display || w == &windows.back;
}

// Copies a window into the active target, taking its surface's lock.
int32_t activate(WindowDesc* window, bool validate) {
    // A window that fails validation leaves both the active target and the current lock untouched.
    if (window != nullptr && validate && validatewindow(window) == 0)
        return 0;
    // The lock comes before the copy because locksurface is handed the window itself, and anything
    // it changes there has to be in the copy. A window without a surface, or no window, releases
    // the lock still held.
    DisplayState& state = displaystate();
    int32_t result = 1;
    if (window != nullptr && window->surface != nullptr)
        result = locksurface(&state, window->surface, window);
    else if (state.lockedsurface.load() != nullptr)
        unlocksurface(&state);
    if (window != nullptr) {
        // After a failed lock the active target has still changed: drawing goes to the small
        // fallback window, or to an empty description if there is none, and the caller gets 0.
        if (result == 0) {
            WindowDesc* fallback = fallbackwindow();
            windows.active = fallback != nullptr ? *fallback : WindowDesc{};
        } else {
            windows.active = *window;
        }
    } else {
        // With no target the display's pixel format and column table remain readable, but the
        // base, row table, size and clip are all zero.
        const WindowDesc& display = windows.display;
        windows.active = WindowDesc{};
        windows.active.bpp = display.bpp;
        windows.active.type = display.type;
        windows.active.video = display.video;
        windows.active.columntable = display.columntable;
    }
    return result;
}

} // namespace

// Rounds up to whole bytes: 9 pixels of 1 bit take 2 bytes, 10 pixels of 15 bits take 20. The
// product is 64-bit so that a wide row cannot overflow it.
int32_t windowpitch(int32_t width, int32_t bpp) {
    return static_cast<int32_t>((static_cast<int64_t>(width) * pixel_bits(bpp) + 7) / 8);
}

// ---- row table space ----

void initrow(int32_t* pool, int32_t words) {
    std::lock_guard lock(rows.mutex);
    // The default size applies only when both arguments are zero. A caller's pool with too few
    // words is refused below, and the old pool then stays in use.
    if (pool == nullptr && words == 0)
        words = ROW_POOL_WORDS;
    if (words < ROW_POOL_MINIMUM) {
        LIBABORT(SOURCE, "initrow - INSUFFICIENT ROW TABLE SPACE (%d)\nMUST BE AT LEAST 204.\n", words);
        return;
    }
    // Replacing an owned pool frees every table in it, so windows made from it must be gone by
    // now.
    if (rows.owned)
        delete[] rows.pool;
    rows.owned = pool == nullptr;
    rows.pool = pool != nullptr ? pool : new int32_t[words];
    rows.words = words;
    // The new pool is one free block: of 14336 words, 5 are its header and 14331 are entries.
    std::memset(rows.pool, 0, sizeof(int32_t) * ROW_HEADER);
    rows.pool[0] = words - ROW_HEADER;
}

void freerowpool() {
    std::lock_guard lock(rows.mutex);
    if (rows.owned)
        delete[] rows.pool;
    rows.pool = nullptr;
    rows.words = 0;
    rows.owned = false;
}

// Returns a shared table if a live one fits, else takes the first free block that is large enough.
// The result points past the header, and each successful call needs its own removewindow. Null
// means no pool, a count below 1, no room, or a broken chain.
int32_t* allocrow(int32_t start, int32_t step, int32_t shift, int32_t count) {
    std::lock_guard lock(rows.mutex);
    if (rows.pool == nullptr || count <= 0)
        return nullptr;
    int32_t* pool = rows.pool;
    int32_t free_block = -1;
    // The walk goes on after a free block is found, because a table that can be shared may lie
    // further along.
    for (int32_t at = 0; at + ROW_HEADER <= rows.words; at += ROW_HEADER + pool[at]) {
        if (pool[at] < 0)
            return nullptr;
        if (pool[at] < count)
            continue;
        // Entries depend only on start, step, shift and their index, so windows of equal pitch can
        // use one table. The block's size was compared with the count above.
        if (pool[at + 1] > 0 && pool[at + 2] == start && pool[at + 3] == step && pool[at + 4] == shift) {
            ++pool[at + 1];
            return pool + at + ROW_HEADER;
        }
        if (pool[at + 1] == 0 && free_block < 0)
            free_block = at;
    }
    if (free_block < 0)
        return nullptr;
    int32_t* block = pool + free_block;
    const int32_t spare = block[0] - count;
    // Cuts the unused tail off as a free block. For 100 entries out of 200, the spare is 100: the
    // new header takes 5 and the rest becomes a block of 95.
    if (spare >= ROW_SPLIT_SPARE) {
        int32_t* rest = block + ROW_HEADER + count;
        std::memset(rest, 0, sizeof(int32_t) * ROW_HEADER);
        rest[0] = spare - ROW_HEADER;
        block[0] = count;
    }
    block[1] = 1;
    block[2] = start;
    block[3] = step;
    block[4] = shift;
    // The shift turns bit offsets into bytes: step 4 and shift 3 give 0, 0, 1, 1, 2 for 4-bit
    // pixels. Rows use shift 0, so their entries are plain byte offsets.
    for (int32_t i = 0; i < count; ++i)
        block[ROW_HEADER + i] = static_cast<int32_t>((start + static_cast<int64_t>(i) * step) >> shift);
    return block + ROW_HEADER;
}

// Gives back one reference to a table, not a window; the block becomes free when the count reaches
// 0. Null is accepted, so callers can clean up after only one of two tables was obtained.
void removewindow(int32_t* table) {
    if (table == nullptr)
        return;
    std::unique_lock lock(rows.mutex);
    int32_t* pool = rows.pool;
    // The header's word index follows from the pointer. A table outside the current pool, or one
    // with no references left, is reported instead of being counted down.
    const int64_t header = pool != nullptr ? (table - pool) - ROW_HEADER : -1;
    if (header < 0 || header + ROW_HEADER > rows.words || pool[header + 1] <= 0) {
        lock.unlock();
        LIBABORT(SOURCE, "removewindow - ROW SPACE CORRUPTED\n");
        return;
    }
    if (--pool[header + 1] > 0)
        return;
    // Blocks do not store their predecessor, so it is found by walking from the start. The walk
    // also proves that the header is a real block; if it steps past it, the reference is put back
    // before the report.
    int32_t previous = -1;
    int32_t at = 0;
    while (at != header) {
        if (at < 0 || at + ROW_HEADER > rows.words || pool[at] < 0 || at > header) {
            ++pool[header + 1];
            lock.unlock();
            LIBABORT(SOURCE, "removewindow - ROW SPACE CORRUPTED\n");
            return;
        }
        previous = at;
        at += ROW_HEADER + pool[at];
    }
    // The following block is merged first, so that a free predecessor then absorbs both. Free
    // sizes 10, 20 and 30 become 10 and 55, then 70, each merge also gaining a 5-word header.
    const int32_t next = at + ROW_HEADER + pool[at];
    if (next + ROW_HEADER <= rows.words && pool[next + 1] == 0)
        pool[at] += ROW_HEADER + pool[next];
    if (previous >= 0 && pool[previous + 1] == 0)
        pool[previous] += ROW_HEADER + pool[at];
}

// Gives the block's size, which can exceed the count requested. The table must come from allocrow,
// since the header is read just in front of it without a check.
int32_t rowtablesize(const int32_t* table) {
    return table[-ROW_HEADER];
}

int32_t rowtablerefs(const int32_t* table) {
    return table[1 - ROW_HEADER];
}

int32_t* rowpool() {
    return rows.pool;
}

int32_t rowpoolwords() {
    return rows.words;
}

// ---- ordinary windows ----

WindowDesc* createwindowadr(int32_t width, int32_t height, int32_t bpp, int32_t memclass, int32_t report) {
    // Depth 0 means the display's depth, or 8 bits while the display has none.
    if (bpp == 0) {
        bpp = static_cast<int32_t>(displaystate().depth);
        if (bpp == 0)
            bpp = 8;
    }
    // A side of 0 would be refused by every later activation; refuse it here.
    if (width < 1 || width > WINDOW_MAX_WIDTH || height < 1 || height > WINDOW_MAX_HEIGHT) {
        if (report != 0)
            LIBABORT(SOURCE, "createwindow - INVALID WINDOW DIMENSIONS\nrequested: %dx%dx%d maximum: %dx%d\n",
                     width, height, bpp, WINDOW_MAX_WIDTH, WINDOW_MAX_HEIGHT);
        return nullptr;
    }
    const uint32_t type = cmn::depthtoshapetype(bpp);
    if (type == 0) {
        if (report != 0)
            LIBABORT(SOURCE,
                     "createwindow - INVALID DEPTH\nrequested: %dx%dx%d BPP MUST BE 1,4,8,15,16,24,OR 32\n",
                     width, height, bpp);
        return nullptr;
    }
    // One block holds the description (72 bytes), a shape header (16) and the rows. `base` points
    // at the shape header, so the pixels can be used as a shape directly.
    const int32_t pitch = windowpitch(width, bpp);
    const int64_t bytes = static_cast<int64_t>(pitch) * height + WINDOW_BLOCK_OVERHEAD;
    char name[48];
    std::snprintf(name, sizeof name, "%dx%dx%d", width, height, bpp);
    auto* block = bytes <= INT32_MAX
                      ? static_cast<uint8_t*>(cmn::reservememadr(name, static_cast<int32_t>(bytes),
                                                                 static_cast<uint32_t>(memclass)))
                      : nullptr;
    if (block == nullptr) {
        if (report != 0)
            LIBABORT(SOURCE, "createwindowadr - OUT OF MEMORY\nrequested: %dx%dx%d bytes: %d available: %d\n",
                     width, height, bpp, static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX)),
                     cmn::largestfreememclass(memclass));
        return nullptr;
    }
    // Only the description and shape header are cleared here; the rows are not.
    std::memset(block, 0, WINDOW_BLOCK_OVERHEAD);
    auto* window = reinterpret_cast<WindowDesc*>(block);
    *window = WindowDesc{WINDOW_SIGNATURE,
                         width,
                         height,
                         0,
                         0,
                         width,
                         height,
                         static_cast<uint8_t>(bpp),
                         static_cast<uint8_t>(type),
                         0,
                         0,
                         block + WINDOW_DESC_SIZE,
                         pitch,
                         nullptr,
                         nullptr,
                         nullptr};
    write_shape_header(window->base, static_cast<uint8_t>(type), width, height);
    if (rows.pool == nullptr) {
        cmn::memfree(block);
        if (report != 0)
            LIBABORT(SOURCE,
                     "createwindow - ROW TABLE MANAGER NOT INITIALIZED\ncall initrow or initgraphics first.  "
                     "requested: %dx%dx%d.\n",
                     width, height, bpp);
        return nullptr;
    }
    // Row offsets start behind the shape header: at 320x200x8, row 2 begins 16 + 2 * 320 = 656
    // bytes after `base`. Column offsets are pixel bits divided by 8.
    window->rowtable = allocrow(SHAPE_HEADER_SIZE, pitch, 0, height);
    window->columntable = allocrow(0, pixel_bits(bpp), 3, width);
    if (window->rowtable == nullptr || window->columntable == nullptr) {
        removewindow(window->rowtable);
        removewindow(window->columntable);
        cmn::memfree(block);
        if (report != 0)
            LIBABORT(SOURCE, "createwindowblock - OUT OF ROW SPACE\nrequested: %dx%d\n", width, height);
        return nullptr;
    }
    return window;
}

// Failures are reported only while library checks are on; null comes back either way.
WindowDesc* createwindow(int32_t width, int32_t height, int32_t bpp, int32_t memclass) {
    return createwindowadr(width, height, bpp, memclass, cmn::librarychecks.load());
}

WindowDesc* createwindowquiet(int32_t width, int32_t height, int32_t bpp, int32_t memclass) {
    return createwindowadr(width, height, bpp, memclass, 0);
}

// The surface is unlocked before its release, and the tables go back before the block that holds
// their pointers is freed. The signature and type fields are spoiled so that the description no
// longer validates.
void disposewindow(WindowDesc* window) {
    if (window == nullptr)
        return;
    if (window->surface != nullptr) {
        DisplayState& state = displaystate();
        if (state.lockedsurface.load() == window->surface)
            unlocksurface(&state);
        window->surface->release();
        window->surface = nullptr;
    }
    removewindow(window->rowtable);
    removewindow(window->columntable);
    window->rowtable = window->columntable = nullptr;
    window->bpp = 0;
    window->type = 0;
    window->signature = DESTROYED_SIGNATURE;
    cmn::memfree(window);
}

// ---- video windows ----

WindowDesc* makevideowindow(int32_t width, int32_t height, int32_t pitch, int32_t bpp, int32_t where,
                            uint8_t* address, host::Surface* surface) {
    // A side of 0 is accepted here, unlike in createwindowadr; the tables then get one entry.
    if (width < 0 || width > 2400 || height < 0 || height > 1600)
        return nullptr;
    WindowDesc* window = nullptr;
    // The display and back descriptions are reused in place, so their old tables are returned
    // first. Their old surface pointer is merely overwritten, without a release.
    if (where == -1 || where == -2) {
        window = where == -1 ? &windows.display : &windows.back;
        removewindow(window->rowtable);
        removewindow(window->columntable);
    } else {
        window = static_cast<WindowDesc*>(
            cmn::reservememadr("VIDWIND", WINDOW_DESC_SIZE, static_cast<uint32_t>(where)));
        if (window == nullptr)
            return nullptr;
    }
    *window = WindowDesc{WINDOW_SIGNATURE,
                         width,
                         height,
                         0,
                         0,
                         width,
                         height,
                         static_cast<uint8_t>(bpp),
                         static_cast<uint8_t>(cmn::depthtoshapetype(bpp)),
                         0xFF,
                         0,
                         address,
                         pitch,
                         allocrow(0, pitch, 0, std::max(height, 1)),
                         allocrow(0, pixel_bits(bpp), 3, std::max(width, 1)),
                         surface};
    // On failure the surface remains the caller's to release. A static description is left empty,
    // an allocated one is freed.
    if (window->rowtable == nullptr || window->columntable == nullptr) {
        removewindow(window->rowtable);
        removewindow(window->columntable);
        *window = WindowDesc{};
        if (!is_static(window))
            cmn::memfree(window);
        return nullptr;
    }
    return window;
}

// Null selects the active copy. A new base alone needs no new table, because row entries are
// offsets that depend only on the pitch.
void updatevideowindow(WindowDesc* window, int32_t pitch, uint8_t* address) {
    if (window == nullptr)
        window = &windows.active;
    window->base = address;
    if (pitch != window->pitch) {
        int32_t* table = allocrow(0, pitch, 0, std::max(window->height, 1));
        // The active copy's old table belongs to the window it was copied from, so it must not be
        // released here.
        if (window != &windows.active)
            removewindow(window->rowtable);
        window->rowtable = table;
        window->pitch = pitch;
    }
    clamp_clip(window);
}

WindowDesc* videowindowdefadr(int32_t width, int32_t height, int32_t bpp, int32_t where, uint32_t caps) {
    DisplayState& state = displaystate();
    if (bpp != static_cast<int32_t>(state.depth)) {
        LIBABORT(SOURCE,
                 "videowindowdefadr - DEPTHS DIFFERENT THAN THAT OF THE DISPLAY NOT YET SUPPORTED.\n");
        return nullptr;
    }
    // The new surface belongs to the window once makevideowindow succeeds; until then it has to be
    // released here. The description starts with a null base.
    host::Surface* surface = makesurface(&state, width, height, bpp, 0, 0, caps, state.palette);
    if (surface == nullptr)
        return nullptr;
    WindowDesc* window = makevideowindow(width, height, surface->pitch(), bpp, where, nullptr, surface);
    if (window == nullptr)
        surface->release();
    return window;
}

void disposevideowindow(WindowDesc* window) {
    if (window == nullptr)
        return;
    removewindow(window->rowtable);
    removewindow(window->columntable);
    window->rowtable = window->columntable = nullptr;
    // Only an allocated description releases its surface and memory. The display and back windows
    // are just emptied, leaving their surfaces to whoever holds them.
    if (!is_static(window)) {
        if (window->surface != nullptr) {
            DisplayState& state = displaystate();
            if (state.lockedsurface.load() == window->surface)
                unlocksurface(&state);
            window->surface->release();
        }
        window->signature = DESTROYED_SIGNATURE;
        cmn::memfree(window);
    } else {
        *window = WindowDesc{};
    }
}

int32_t pagelockwindow(WindowDesc* window) {
    return window != nullptr ? pagelocksurface(window->surface) : 0;
}

int32_t pageunlockwindow(WindowDesc* window) {
    return window != nullptr ? pageunlocksurface(window->surface) : 0;
}

// ---- the active target ----

int32_t activatewindow(WindowDesc* window) {
    return activate(window, true);
}

void deactivatewindow() {
    activate(nullptr, false);
}

int32_t activatedisplaywindow() {
    return activatewindow(&windows.display);
}

int32_t activatebackwindow() {
    return activatewindow(&windows.back);
}

// Refused while isdisplaymodex() is non-zero; the active target then stays as it was.
int32_t displaywindow() {
    if (isdisplaymodex() != 0) {
        LIBABORT(SOURCE, "displaywindow - DOES NOT WORK IN THIS DISPLAY MODE (isdisplaymodex()=%d)\n",
                 isdisplaymodex());
        return 0;
    }
    return activatedisplaywindow();
}

WindowDesc* displaywindowdesc() {
    return &windows.display;
}

WindowDesc* backwindowdesc() {
    return &windows.back;
}

WindowDesc& activewindow() {
    return windows.active;
}

// Created quietly at the depth current on first use, and kept at that depth until disposed. If
// creation fails the pointer stays null, so the next call tries again.
WindowDesc* fallbackwindow() {
    if (windows.fallback == nullptr) {
        const int32_t depth = static_cast<int32_t>(displaystate().depth);
        windows.fallback = createwindowquiet(8, 8, depth != 0 ? depth : 8, displaystate().memclass);
    }
    return windows.fallback;
}

void disposefallbackwindow() {
    disposewindow(windows.fallback);
    windows.fallback = nullptr;
}

// Copies descriptions only: no pixels, table references or lock, and not the back window.
void savewindowstate(WindowState* buffer) {
    buffer->active = windows.active;
    buffer->display = windows.display;
}

void restorewindowstate(const WindowState* buffer) {
    windows.display = buffer->display;
    const WindowDesc& saved = buffer->active;
    WindowDesc* owner = nullptr;
    // The display is already restored at this point, so the saved surface is compared with the
    // restored display and the current back window.
    if (saved.surface != nullptr)
        owner = saved.surface == windows.display.surface ? &windows.display
                : saved.surface == windows.back.surface  ? &windows.back
                                                         : nullptr;
    if (owner != nullptr) {
        // Locking again can give another address, so base and row table come from the fresh lock
        // while the clip and other fields come from the saved state.
        activate(owner, false);
        const WindowDesc locked = windows.active;
        windows.active = saved;
        windows.active.base = locked.base;
        windows.active.rowtable = locked.rowtable;
    } else {
        // The saved target is on neither page, so a lock still held is dropped and the description
        // is put back unchanged.
        DisplayState& state = displaystate();
        if (state.lockedsurface.load() != nullptr)
            unlocksurface(&state);
        windows.active = saved;
    }
}

// Both bounds are inclusive, and equal bounds select the message for an exact value. The result is
// 0 for a bad field even when library checks are off and nothing is reported.
int32_t checkwindow(const WindowDesc* w, int32_t value, const char* field, int32_t low, int32_t high,
                    int32_t hex) {
    if (value >= low && value <= high)
        return 1;
    if (cmn::librarychecks.load() != 0) {
        const auto at = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w));
        if (low == high)
            LIBABORT(
                SOURCE,
                hex != 0
                    ? "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %x.  SHOULD BE %x.  %dx%dx%d @ %lx\n"
                    : "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %d.  SHOULD BE %d.  %dx%dx%d @ %lx\n",
                field, value, low, w->width, w->height, w->bpp, at);
        else
            LIBABORT(SOURCE,
                     hex != 0 ? "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %x.  SHOULD BE %x..%x.  "
                                "%dx%dx%d @ %lx\n"
                              : "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %d.  SHOULD BE %d..%d.  "
                                "%dx%dx%d @ %lx\n",
                     field, value, low, high, w->width, w->height, w->bpp, at);
    }
    return 0;
}

int32_t validatewindow(const WindowDesc* w) {
    if (w == nullptr)
        return 0;
    // Results are combined with &= rather than returned early, so every bad field gets its own
    // report.
    int32_t ok = 1;
    ok &= checkwindow(w, static_cast<int32_t>(w->signature), "signature",
                      static_cast<int32_t>(WINDOW_SIGNATURE), static_cast<int32_t>(WINDOW_SIGNATURE), 1);
    ok &= checkwindow(w, w->width, "width", 1, WINDOW_MAX_WIDTH, 0);
    ok &= checkwindow(w, w->height, "height", 1, WINDOW_MAX_WIDTH, 0);
    ok &= checkwindow(w, w->bpp, "bpp", 1, 32, 0);
    ok &= checkwindow(w, w->type, "type", 0, 127, 1);
    ok &= checkwindow(w, w->minx, "minx", 0, WINDOW_MAX_WIDTH, 0);
    ok &= checkwindow(w, w->maxx, "maxx", 0, WINDOW_MAX_WIDTH, 0);
    ok &= checkwindow(w, w->miny, "miny", 0, WINDOW_MAX_WIDTH, 0);
    ok &= checkwindow(w, w->maxy, "maxy", 0, WINDOW_MAX_WIDTH, 0);
    return ok;
}

// ---- drawing ----

uint8_t* pixeladdress(int32_t x, int32_t y) {
    // Neither coordinate is checked, so both must lie inside the window. For a 320x200x8 memory
    // window, (5, 2) gives base + 656 + 5. Below 8 bits per pixel the result is the byte
    // containing the pixel.
    const WindowDesc& w = windows.active;
    return w.base + w.rowtable[y] + w.columntable[x];
}

void setwindowclip(WindowDesc* window, int32_t minx, int32_t miny, int32_t maxx, int32_t maxy) {
    if (window == nullptr)
        window = &windows.active;
    // Each bound is limited to the window on its own, so a maximum given below its minimum stays
    // below it.
    window->minx = std::clamp(minx, 0, window->width);
    window->miny = std::clamp(miny, 0, window->height);
    window->maxx = std::clamp(maxx, 0, window->width);
    window->maxy = std::clamp(maxy, 0, window->height);
}

void resetwindowclip(WindowDesc* window) {
    setwindowclip(window, 0, 0, window != nullptr ? window->width : windows.active.width,
                  window != nullptr ? window->height : windows.active.height);
}

void fillrect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
    if (width <= 0 || height <= 0)
        return;
    const WindowDesc& w = windows.active;
    uint32_t value = colour;
    // Repeats the colour through 32 bits so that one word covers several pixels: 5 at 4 bits
    // becomes 0x55555555, and 0x1234 at 16 bits becomes 0x12341234. Other depths pass the colour
    // on unchanged.
    switch (w.bpp) {
    case 4:
        value = (colour & 15) * 0x11u * 0x01010101u;
        break;
    case 8:
        value = (colour & 0xFF) * 0x01010101u;
        break;
    case 15:
    case 16:
        value = (colour & 0xFFFF) * 0x00010001u;
        break;
    default:
        break;
    }
    // The rectangle is passed as a shape header without pixels; the colour travels in the
    // operation set. Header sides are 16-bit, hence the limit of 65535.
    uint8_t header[SHAPE_HEADER_SIZE];
    write_shape_header(header, w.type, std::min(width, 0xFFFF), std::min(height, 0xFFFF));
    OpSet ops = fillopset();
    ops.value = value;
    movdfl(header, x, y, &ops);
}

// Both corners are inclusive and may come in either order. The sides skip the top and bottom rows:
// from (2, 2) to (5, 4), rows 2 and 4 are 4 pixels wide and each side is one pixel at row 3. For
// flat boxes the side height is not positive and fillrect returns.
void drawbox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    fillrect(x1, y1, x2 - x1 + 1, 1, colour);
    fillrect(x2, y1 + 1, 1, y2 - y1 - 1, colour);
    fillrect(x1, y1 + 1, 1, y2 - y1 - 1, colour);
    if (y2 > y1)
        fillrect(x1, y2, x2 - x1 + 1, 1, colour);
}

// Returns 0 only when all three conditions hold: isthread(nullptr) is non-zero, graphics are up
// and a surface is locked.
int32_t checksurfacelock(const char* caller) {
    if (isthread(nullptr) != 0 && graphicsstate() == GRAPHICS_UP && issurfacelocked() != 0) {
        LIBABORT(SOURCE, "%s - DO NOT CALL WITH SURFACE LOCKED\n", caller);
        return 0;
    }
    return 1;
}

// Tables held by other windows go with an owned pool, so those windows can no longer be disposed
// normally: removewindow reports a table when there is no pool.
void resetwindows() {
    DisplayState& state = displaystate();
    if (state.lockedsurface.load() != nullptr)
        unlocksurface(&state);
    windows.fallback = nullptr;
    windows.active = WindowDesc{};
    windows.display = WindowDesc{};
    windows.back = WindowDesc{};
    freerowpool();
}

} // namespace orb::win
