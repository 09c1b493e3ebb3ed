#include "win/palette.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "cmn/abort.h"
#include "win/ddraw.h"
#include "win/grafinit.h"
#include "win/window.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "palette.cpp";

// Twelve ramps from a pale tint through the pure hue (entry 5) to a dark shade; red runs
// (FC,D8,D8) .. (FC,00,00) .. (40,00,00).
constexpr std::array<std::array<int, 3>, 12> RAMP_HUES = {{
    {0xFC, 0x00, 0x00}, // red
    {0xFC, 0x7E, 0x00}, // orange
    {0xFC, 0xFC, 0x00}, // yellow
    {0x7E, 0xFC, 0x00}, // yellow-green
    {0x00, 0xFC, 0x00}, // green
    {0x00, 0xFC, 0xFC}, // cyan
    {0x00, 0x7E, 0xFC}, // sky blue
    {0x00, 0x00, 0xFC}, // blue
    {0x7E, 0x00, 0xFC}, // violet
    {0xFC, 0x00, 0xFC}, // magenta
    {0xC8, 0x78, 0x30}, // light brown
    {0x90, 0x58, 0x30}, // dark brown
}};

int ramp_value(int hue, int step) {
    constexpr int PURE = 5;
    if (step <= PURE)
        return hue + (0xFC - hue) * (PURE - step) * 0xD8 / (PURE * 0xFC);
    return hue * (0xFC * 10 - (step - PURE) * (0xFC - 0x40)) / (0xFC * 10);
}

std::array<uint8_t, 768> make_default() {
    std::array<uint8_t, 768> table{};
    static constexpr uint8_t VGA[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xA8}, {0x00, 0xA8, 0x00}, {0x00, 0xA8, 0xA8},
        {0xA8, 0x00, 0x00}, {0xA8, 0x00, 0xA8}, {0xA8, 0x54, 0x00}, {0xA8, 0xA8, 0xA8},
        {0x54, 0x54, 0x54}, {0x54, 0x54, 0xFC}, {0x54, 0xFC, 0x54}, {0x54, 0xFC, 0xFC},
        {0xFC, 0x54, 0x54}, {0xFC, 0x54, 0xFC}, {0xFC, 0xFC, 0x54}, {0xFC, 0xFC, 0xFC}};
    auto set = [&](int index, int r, int g, int b) {
        table[index * 3] = static_cast<uint8_t>(r);
        table[index * 3 + 1] = static_cast<uint8_t>(g);
        table[index * 3 + 2] = static_cast<uint8_t>(b);
    };
    for (int i = 0; i < 16; ++i)
        set(i, VGA[i][0], VGA[i][1], VGA[i][2]);
    for (int i = 0; i < 16; ++i) {
        const int grey = 0xFC - (i * (0xFC - 0x20) + 7) / 15;
        set(16 + i, grey, grey, grey);
    }
    for (int ramp = 0; ramp < 12; ++ramp)
        for (int step = 0; step < 16; ++step)
            set(32 + ramp * 16 + step, ramp_value(RAMP_HUES[ramp][0], step),
                ramp_value(RAMP_HUES[ramp][1], step), ramp_value(RAMP_HUES[ramp][2], step));
    for (int i = 0; i < 31; ++i)
        set(224 + i, i * 8, i * 8, i * 8);
    set(255, 0xFF, 0xFF, 0xFF);
    return table;
}

const std::array<uint8_t, 768> default_table = make_default();

struct LibPalette {
    std::array<std::atomic<uint32_t>, 256> entries;
    std::array<std::atomic<uint8_t>, 256> usable;
    std::atomic<uint32_t> changes{0};
    LibPalette() { reset(); }
    void reset() {
        for (int i = 0; i < 256; ++i) {
            entries[i] = 0xFF000000u | uint32_t{default_table[i * 3]} << 16 |
                         uint32_t{default_table[i * 3 + 1]} << 8 | default_table[i * 3 + 2];
            usable[i] = 1;
        }
        changes = 0;
    }
};
LibPalette palette;

// The part of [first, first + count) that lies in the palette; false when nothing does.
bool cut_range(int32_t& first, int32_t& count, int32_t* skipped) {
    *skipped = 0;
    if (first < 0) {
        *skipped = -first;
        count += first;
        first = 0;
    }
    count = std::min(count, PALETTE_ENTRIES - first);
    return count > 0 && first < PALETTE_ENTRIES;
}

} // namespace

uint32_t libpalettecolour(uint32_t index) {
    return palette.entries[index & 255].load();
}

const uint8_t* defaultpalette() {
    return default_table.data();
}

void resetlibpalette() {
    palette.reset();
}

uint32_t palettechanges() {
    return palette.changes.load();
}

void setcolourusable(int32_t index, int32_t usable) {
    if (index >= 0 && index < PALETTE_ENTRIES)
        palette.usable[index] = usable != 0 ? 1 : 0;
}

void setpalette(int32_t first, int32_t count, const uint8_t* rgb) {
    int32_t skipped;
    if (!cut_range(first, count, &skipped))
        return;
    rgb += skipped * 3;
    for (int32_t i = 0; i < count; ++i)
        palette.entries[first + i] =
            0xFF000000u | uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    transferpalette(nullptr, first, count);
}

void setpalettewords(int32_t first, int32_t count, const uint32_t* argb) {
    int32_t skipped;
    if (!cut_range(first, count, &skipped))
        return;
    for (int32_t i = 0; i < count; ++i)
        palette.entries[first + i] = argb[skipped + i];
    transferpalette(nullptr, first, count);
}

void vgapalette(int32_t first, int32_t count, const uint8_t* rgb6) {
    int32_t skipped;
    if (!cut_range(first, count, &skipped))
        return;
    rgb6 += skipped * 3;
    auto widen = [](uint8_t v) { return uint32_t((v * 4 + (v >> 4)) & 0xFF); };
    for (int32_t i = 0; i < count; ++i)
        palette.entries[first + i] =
            0xFF000000u | widen(rgb6[i * 3]) << 16 | widen(rgb6[i * 3 + 1]) << 8 | widen(rgb6[i * 3 + 2]);
    transferpalette(nullptr, first, count);
}

void getpalette(int32_t first, int32_t count, uint8_t* rgb) {
    int32_t skipped;
    if (!cut_range(first, count, &skipped))
        return;
    rgb += skipped * 3;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = palette.entries[first + i].load();
        rgb[i * 3] = static_cast<uint8_t>(entry >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(entry >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(entry);
    }
}

void getpalettewords(int32_t first, int32_t count, uint32_t* argb) {
    int32_t skipped;
    if (!cut_range(first, count, &skipped))
        return;
    for (int32_t i = 0; i < count; ++i)
        argb[skipped + i] = palette.entries[first + i].load();
}

void getvgapalette(int32_t, int32_t, uint8_t*) {
    LIBABORT(SOURCE, "getvgapalette - STOP USING VGA PALETTES, THEY`VE BEEN OBSOLETE FOR 5 YEARS!\n");
}

void transferpalette(DisplayState* state, int32_t first, int32_t count) {
    if (state == nullptr)
        state = &displaystate();
    int32_t skipped;
    if (!cut_range(first, count, &skipped))
        return;
    ++palette.changes;
    if (graphicsstate() != GRAPHICS_UP || state->depth > 8)
        return;
    for (int32_t i = first; i < first + count; ++i) {
        const uint32_t entry = palette.entries[i].load();
        state->entries[i] = {static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 8),
                             static_cast<uint8_t>(entry), 0};
    }
    state->dirtyfirst = static_cast<uint16_t>(std::min<int32_t>(state->dirtyfirst, first));
    state->dirtylast = static_cast<int16_t>(std::max<int32_t>(state->dirtylast, first + count - 1));
    const bool locked = state->lockedsurface.load() != nullptr;
    WindowState saved;
    if (locked) {
        savewindowstate(&saved);
        deactivatewindow();
    }
    setwinpalette(state);
    if (!state->fullscreen) {
        // The system may have changed entries of a shared desktop palette.
        for (int32_t i = 0; i < PALETTE_ENTRIES; ++i) {
            const host::PaletteEntry& e = state->entries[i];
            const uint32_t alpha = palette.entries[i].load() & 0xFF000000u;
            palette.entries[i] = alpha | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
        }
    }
    if (locked)
        restorewindowstate(&saved);
}

int32_t findnearestcolour(uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    int32_t best = 0;
    int best_distance = 99999;
    for (int32_t i = 0; i < PALETTE_ENTRIES; ++i) {
        if (palette.usable[i].load() == 0)
            continue;
        const uint32_t entry = palette.entries[i].load();
        const int dr = static_cast<int>((entry >> 16) & 0xFF) - r;
        const int dg = static_cast<int>((entry >> 8) & 0xFF) - g;
        const int db = static_cast<int>(entry & 0xFF) - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

uint32_t argbto16(uint32_t c) {
    return ((c >> 3) & 31) + ((c & 0xF80000) >> 8) + ((c & 0xFC00) >> 5);
}

uint32_t argbto15(uint32_t c) {
    if (c == 0)
        return 0;
    return ((c & 0xF80000) >> 9) + ((c >> 3) & 31) + ((c & 0xF800) >> 6) + 0x8000;
}

uint32_t swapredblue(uint32_t c) {
    return (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
}

uint32_t getargb(uint32_t v) {
    const int32_t bpp = activewindow().bpp;
    switch (bpp) {
    case 15:
        if (v >= 0x10000) {
            LIBABORT(SOURCE,
                     "getargb - INVALID 15 BIT COLOUR.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR %d "
                     "($%x).\n",
                     bpp, static_cast<int32_t>(v), v);
            return 0;
        }
        return ((v & 0x8000) != 0 ? 0xFF000000u : 0) | (v >> 10 & 31) << 19 | (v >> 5 & 31) << 11 |
               (v & 31) << 3;
    case 16:
        if (v > 65535) {
            LIBABORT(SOURCE,
                     "getargb - INVALID 16 BIT COLOUR.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR %d "
                     "($%x).\n",
                     bpp, static_cast<int32_t>(v), v);
            return 0;
        }
        return (v != 0 ? 0xFF000000u : 0) | (v >> 11) << 19 | (v >> 5 & 63) << 10 | (v & 31) << 3;
    case 24:
    case 32:
        return v;
    default:
        if (v > 255) {
            LIBABORT(
                SOURCE,
                "getargb - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR INDEX "
                "%d ($%x).\n",
                bpp, static_cast<int32_t>(v), v);
            return 0;
        }
        return palette.entries[v].load();
    }
}

uint32_t mapcolour(uint32_t argb) {
    const int32_t bpp = activewindow().bpp;
    if (bpp <= 8)
        return static_cast<uint32_t>(findnearestcolour(argb));
    if (bpp == 15)
        return argbto15(argb);
    if (bpp == 16)
        return argbto16(argb);
    if (bpp >= 24)
        return argb;
    return 0;
}

uint32_t readpixel(int32_t x, int32_t y) {
    const WindowDesc& w = activewindow();
    if (w.bpp != 4 && w.bpp != 8 && w.bpp != 15 && w.bpp != 16 && w.bpp != 24 && w.bpp != 32) {
        LIBABORT(SOURCE, "readpixel - INVALID CURRENTWINDOW. BPP %d\n", w.bpp);
        return 0;
    }
    if (x < w.minx || x >= w.maxx || y < w.miny || y >= w.maxy)
        return 0;
    const uint8_t* p = pixeladdress(x, y);
    switch (w.bpp) {
    case 4:
        return (x & 1) != 0 ? *p >> 4 : *p & 15;
    case 8:
        return *p;
    case 15:
    case 16:
        return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    case 24:
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    default:
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
}

void writepixel(int32_t x, int32_t y, uint32_t value) {
    const WindowDesc& w = activewindow();
    if (w.bpp != 4 && w.bpp != 8 && w.bpp != 15 && w.bpp != 16 && w.bpp != 24 && w.bpp != 32) {
        LIBABORT(SOURCE, "writepixel - INVALID CURRENTWINDOW. BPP %d\n", w.bpp);
        return;
    }
    if (x < w.minx || x >= w.maxx || y < w.miny || y >= w.maxy)
        return;
    uint8_t* p = pixeladdress(x, y);
    switch (w.bpp) {
    case 4:
        *p = (x & 1) != 0 ? static_cast<uint8_t>((*p & 0x0F) | (value & 15) << 4)
                          : static_cast<uint8_t>((*p & 0xF0) | (value & 15));
        break;
    case 8:
        *p = static_cast<uint8_t>(value);
        break;
    case 15:
    case 16:
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        break;
    case 24:
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        break;
    default:
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(value >> (8 * i));
        break;
    }
}

uint32_t readpixeladr(int32_t x, int32_t y) {
    return readpixel(x, y);
}

void writepixeladr(int32_t x, int32_t y, uint32_t value) {
    writepixel(x, y, value);
}

} // namespace orb::win
