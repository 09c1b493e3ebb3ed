#include "win/shape.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/mem.h"
#include "cmn/unpack.h"
#include "win/convert.h"
#include "win/threads.h"
#include "win/window.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "shape.cpp";
constexpr int32_t MAX_SHAPE_INDEX = 1000000;

// The library block around `p`: its first byte and its end; both null when `p` lies in none.
struct Extent {
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
};
Extent extent_of(const void* p) {
    const auto* data = static_cast<const uint8_t*>(cmn::findmemblock(p));
    if (data == nullptr)
        return {};
    return {data, data + cmn::memblocksize(data)};
}

// `bytes` bytes from `p` lie inside the extent (always, when it is unknown).
bool inside(const Extent& e, const uint8_t* p, int64_t bytes) {
    if (e.end == nullptr)
        return true;
    return bytes >= 0 && p >= e.start && p <= e.end && bytes <= e.end - p;
}

bool is_clut(uint8_t type) {
    switch (type) {
    case CLUT_RGB6:
    case CLUT_15SWAPPED:
    case CLUT_RGB8:
    case CLUT_16:
    case CLUT_ARGB:
    case CLUT_16A:
    case CLUT_15:
    case CLUT_15A:
        return true;
    default:
        return false;
    }
}

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool signature_ok(const uint8_t* file, const char* caller) {
    if (file[0] == 'S' && file[1] == 'H' && file[2] == 'P')
        return true;
    LIBABORT(SOURCE, "%s - UNRECOGNIZED SHAPE SIGNATURE AT 0x%x.\nFOUND %4.4s. SIGNATURE SHOULD BE SHPx\n",
             caller, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file)),
             reinterpret_cast<const char*>(file));
    return false;
}

// The directory entries that lie inside the file.
int32_t listed(const uint8_t* file, const Extent& e) {
    const auto n = static_cast<int32_t>(read32(file + 8));
    if (n <= 0)
        return 0;
    if (e.end == nullptr)
        return n;
    const int64_t room = (e.end - file - SHAPE_FILE_HEADER) / SHAPE_DIRECTORY_ENTRY;
    return static_cast<int32_t>(std::clamp<int64_t>(room, 0, n));
}

// The header of directory entry `index`, or null when it lies outside the file.
const uint8_t* entry_shape(const uint8_t* file, const Extent& e, int32_t index) {
    const uint32_t offset = read32(file + SHAPE_FILE_HEADER + SHAPE_DIRECTORY_ENTRY * index + 4);
    const uint8_t* shape = file + offset;
    if (e.end != nullptr && (offset > static_cast<uint64_t>(e.end - file) || !inside(e, shape, 16)))
        return nullptr;
    return shape;
}

bool same_name(const uint8_t* entry, const char* name) {
    for (int i = 0; i < 4; ++i) {
        const char want = name[i];
        if (want == 0) {
            for (int j = i; j < 4; ++j)
                if (entry[j] != 0 && entry[j] != ' ')
                    return false;
            return true;
        }
        if (entry[i] != static_cast<uint8_t>(want))
            return false;
    }
    return true;
}

const uint8_t* locate(const uint8_t* file, const char* name, bool report) {
    if (!signature_ok(file, "locateshape"))
        return nullptr;
    const Extent e = extent_of(file);
    for (int32_t i = listed(file, e) - 1; i >= 0; --i)
        if (same_name(file + SHAPE_FILE_HEADER + SHAPE_DIRECTORY_ENTRY * i, name))
            if (const uint8_t* shape = entry_shape(file, e, i))
                return shape;
    if (report && cmn::librarychecks.load() != 0) {
        const char* block = e.start != nullptr ? cmn::memblockname(e.start) : nullptr;
        LIBABORT(SOURCE, "locateshape - '%-4.4s' SHAPE NOT FOUND IN '%s'\n", name,
                 block != nullptr ? block : "");
    }
    return nullptr;
}

// ---- row moves ----

uint32_t nibble(const uint8_t* row, int32_t i) {
    return (row[i >> 1] >> ((i & 1) * 4)) & 15;
}
void set_nibble(uint8_t* row, int32_t i, uint32_t v) {
    uint8_t& b = row[i >> 1];
    b = (i & 1) != 0 ? static_cast<uint8_t>((b & 0x0F) | (v & 15) << 4)
                     : static_cast<uint8_t>((b & 0xF0) | (v & 15));
}

using BlockCopy = void (*)(const void*, void*, size_t);

void draw4(uint8_t* s, int32_t sx, uint8_t* w, int32_t wx, int32_t n, uint32_t) {
    for (int32_t i = 0; i < n; ++i)
        set_nibble(w, wx + i, nibble(s, sx + i));
}
void grab4(uint8_t* s, int32_t sx, uint8_t* w, int32_t wx, int32_t n, uint32_t) {
    for (int32_t i = 0; i < n; ++i)
        set_nibble(s, sx + i, nibble(w, wx + i));
}
template <int Bytes, BlockCopy Copy>
void draw_bytes(uint8_t* s, int32_t sx, uint8_t* w, int32_t wx, int32_t n, uint32_t) {
    Copy(s + static_cast<ptrdiff_t>(sx) * Bytes, w + static_cast<ptrdiff_t>(wx) * Bytes,
         static_cast<size_t>(n) * Bytes);
}
template <int Bytes> void grab_bytes(uint8_t* s, int32_t sx, uint8_t* w, int32_t wx, int32_t n, uint32_t) {
    std::memmove(s + static_cast<ptrdiff_t>(sx) * Bytes, w + static_cast<ptrdiff_t>(wx) * Bytes,
                 static_cast<size_t>(n) * Bytes);
}
void fill4(uint8_t*, int32_t, uint8_t* w, int32_t wx, int32_t n, uint32_t value) {
    for (int32_t i = 0; i < n; ++i)
        set_nibble(w, wx + i, value);
}
template <int Bytes> void fill_bytes(uint8_t*, int32_t, uint8_t* w, int32_t wx, int32_t n, uint32_t value) {
    uint8_t* p = w + static_cast<ptrdiff_t>(wx) * Bytes;
    if (Bytes == 1) {
        std::memset(p, static_cast<int>(value & 0xFF), static_cast<size_t>(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i, p += Bytes)
        for (int b = 0; b < Bytes; ++b)
            p[b] = static_cast<uint8_t>(value >> (8 * b));
}

template <BlockCopy Copy> constexpr OpSet draw_set() {
    return {{draw4, draw_bytes<1, Copy>, draw_bytes<2, Copy>, draw_bytes<2, Copy>, draw_bytes<3, Copy>,
             draw_bytes<4, Copy>},
            nullptr,
            2,
            0,
            0,
            false,
            false};
}
const OpSet draw32_ops = draw_set<cmn::memcopy32>();
const OpSet drawfld_ops = draw_set<cmn::memcopyfld>();
const OpSet drawfild_ops = draw_set<cmn::memcopyfild>();
const OpSet drawmmx_ops = draw_set<cmn::memcopymmx>();
const OpSet grab_ops{{grab4, grab_bytes<1>, grab_bytes<2>, grab_bytes<2>, grab_bytes<3>, grab_bytes<4>},
                     nullptr,
                     0,
                     0,
                     0,
                     true,
                     false};
const OpSet fill_ops{{fill4, fill_bytes<1>, fill_bytes<2>, fill_bytes<2>, fill_bytes<3>, fill_bytes<4>},
                     nullptr,
                     0,
                     0,
                     0,
                     false,
                     true};

std::atomic<int32_t> drawset{-1};
std::atomic<int32_t> relocks{0};

int32_t routine_index(int32_t bpp) {
    switch (bpp) {
    case 4:
        return 0;
    case 8:
        return 1;
    case 15:
        return 2;
    case 16:
        return 3;
    case 24:
        return 4;
    case 32:
        return 5;
    default:
        return -1;
    }
}

const OpSet& chosen_draw_set() {
    if (drawset.load() < 0)
        drawset = cmn::cpuinfo.mmx != 0 ? 3 : 1;
    static const OpSet* const sets[4] = {&draw32_ops, &drawfld_ops, &drawfild_ops, &drawmmx_ops};
    return *sets[drawset.load()];
}

} // namespace

int32_t attachoffset(const uint8_t* shape) {
    const int32_t v = shape[1] | shape[2] << 8 | shape[3] << 16;
    return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}

void setattachoffset(uint8_t* shape, int32_t offset) {
    shape[1] = static_cast<uint8_t>(offset);
    shape[2] = static_cast<uint8_t>(offset >> 8);
    shape[3] = static_cast<uint8_t>(offset >> 16);
}

int32_t shapexpos(const uint8_t* shape) {
    const int32_t v = (shape[12] | shape[13] << 8) & 0xFFF;
    return (v & 0x800) != 0 ? v - 0x1000 : v;
}

int32_t shapeypos(const uint8_t* shape) {
    const int32_t v = (shape[14] | shape[15] << 8) & 0xFFF;
    return (v & 0x800) != 0 ? v - 0x1000 : v;
}

int32_t shapebpp(uint8_t type) {
    switch (type) {
    case 0x79:
    case 0x44:
        return 1;
    case 0x7A:
    case 0x40:
        return 4;
    case 0x7B:
    case 0x41:
        return 8;
    case 0x7E:
    case 0x42:
    case 0x2D:
        return 15;
    case 0x78:
    case 0x6D:
    case 0x29:
        return 16;
    case 0x7F:
    case 0x43:
    case 0x22:
    case 0x24:
        return 24;
    case 0x7D:
    case 0x2A:
    case 0x2C:
    case 0x2E:
        return 32;
    default:
        return 0;
    }
}

int32_t shaperowbytes(const uint8_t* shape) {
    const ShapeHeader h = readshapeheader(shape);
    if (h.type == SHAPE_8BIT)
        return h.width;
    if ((h.type & SHAPE_PACKED) != 0) {
        LIBABORT(SOURCE, "shaperowbytes - PACKED SHAPES NOT SUPPORTED. PACKTYPE %02x\n", h.type);
        return 0;
    }
    int32_t bits = shapebpp(h.type);
    if (bits == 15)
        bits = 16;
    if (h.type >= 0x40 && h.type <= 0x4F)
        return (h.width * bits + 15) / 16 * 2;
    return (h.width * bits + 7) / 8;
}

int64_t shapedatasize(const uint8_t* shape) {
    return int64_t{shaperowbytes(shape)} * readshapeheader(shape).height;
}

const uint8_t* shapelimit(const void* p) {
    return extent_of(p).end;
}

int32_t shapecount(const uint8_t* file) {
    signature_ok(file, "shapecount");
    return static_cast<int32_t>(read32(file + 8));
}

const uint8_t* shapepointer(const uint8_t* file, int32_t index) {
    if (!signature_ok(file, "shapepointer"))
        return nullptr;
    const auto n = static_cast<int32_t>(read32(file + 8));
    if (index < 0 || index >= n) {
        if (index > MAX_SHAPE_INDEX)
            LIBABORT(SOURCE, "shapename - INVALID SHAPE NUMBER\n requested: %d, available: %d\n", index,
                     n - 1);
        return nullptr;
    }
    const Extent e = extent_of(file);
    if (index >= listed(file, e))
        return nullptr;
    return entry_shape(file, e, index);
}

int32_t shapename(const uint8_t* file, int32_t index, char* name) {
    if (!signature_ok(file, "shapename"))
        return 0;
    const auto n = static_cast<int32_t>(read32(file + 8));
    const Extent e = extent_of(file);
    if (index < 0 || index >= n || index >= listed(file, e)) {
        LIBABORT(SOURCE, "shapename - INVALID SHAPE NUMBER\n requested: %d, available: %d\n", index, n - 1);
        return 0;
    }
    std::memcpy(name, file + SHAPE_FILE_HEADER + SHAPE_DIRECTORY_ENTRY * index, 4);
    return 1;
}

const uint8_t* locateshape(const uint8_t* file, const char* name) {
    return locate(file, name, true);
}

const uint8_t* locateshapequiet(const uint8_t* file, const char* name) {
    return locate(file, name, false);
}

const uint8_t* getshapeclut(const uint8_t* shape) {
    const uint8_t type = shape[0] & 0x7F;
    if (shapebpp(type) == 0 && !is_clut(type)) {
        LIBABORT(SOURCE, "getshapeclut - INVALID SHAPE TYPE ($%02x)\n", shape[0]);
        return nullptr;
    }
    const Extent e = extent_of(shape);
    const uint8_t* p = shape;
    // A chain that loops or leaves the block ends.
    for (int32_t link = 0; link <= SHAPE_CHAIN_LIMIT; ++link) {
        if (is_clut(p[0] & 0x7F))
            return p;
        const int32_t offset = attachoffset(p);
        if (offset == 0)
            return nullptr;
        if (e.end != nullptr && (offset < e.start - p || offset > e.end - p || !inside(e, p + offset, 16)))
            return nullptr;
        p += offset;
    }
    return nullptr;
}

const uint8_t* unshp(const uint8_t* shape) {
    if ((shape[0] & SHAPE_PACKED) == 0)
        return shape;
    const Extent e = extent_of(shape);
    const uint8_t* packed = shape + 16;
    const size_t length =
        e.end != nullptr ? static_cast<size_t>(std::max<ptrdiff_t>(e.end - packed, 0)) : size_t{1} << 30;
    const uint32_t size = cmn::unpacksize(packed, length);
    ShapeHeader header;
    std::memcpy(&header, shape, 16);
    header.type &= 0x7F;
    // The unpacked rows must be what the header says.
    uint8_t unpacked_header[16];
    std::memcpy(unpacked_header, &header, 16);
    const int64_t rows = shapedatasize(unpacked_header);
    // Far larger than any picture the library draws.
    constexpr uint32_t largest = 1u << 26;
    if (size == 0 || size > largest || static_cast<int64_t>(size) < rows)
        return nullptr;
    // The colour table attached to the packed shape goes with the copy, behind its rows: an offset from
    // the copy back to the packed shape's block may not fit the field, and chains stay inside one block.
    const uint8_t* clut = attachoffset(shape) != 0 ? getshapeclut(shape) : nullptr;
    int32_t clutbytes = 0;
    if (clut != nullptr) {
        const ShapeHeader c = readshapeheader(clut);
        const int32_t entry = c.type == CLUT_15SWAPPED ? 2 : std::max(shapebpp(c.type) + 7, 8) / 8;
        clutbytes = 16 + c.width * entry;
        if (e.end != nullptr)
            clutbytes = static_cast<int32_t>(std::min<int64_t>(clutbytes, e.end - clut));
    }
    auto* made =
        static_cast<uint8_t*>(cmn::reservememadr("unshp", static_cast<int32_t>(size) + 16 + 3 + clutbytes,
                                                 static_cast<uint32_t>(cmn::getdefaultmemclass())));
    if (made == nullptr)
        return nullptr;
    std::memcpy(made, &header, 16);
    if (cmn::unpack(packed, length, made + 16, size) == 0) {
        cmn::memfree(made);
        return nullptr;
    }
    setattachoffset(made, 0);
    if (clut != nullptr) {
        const uint32_t at = (16 + size + 3) & ~3u;
        std::memcpy(made + at, clut, static_cast<size_t>(clutbytes));
        setattachoffset(made + at, 0);
        setattachoffset(made, static_cast<int32_t>(at));
    }
    return made;
}

const OpSet& drawopset() {
    return chosen_draw_set();
}

const OpSet& grabopset() {
    return grab_ops;
}

const OpSet& fillopset() {
    return fill_ops;
}

int32_t drawrelocks() {
    return relocks.load();
}

void movdfl(const uint8_t* shape, int32_t x, int32_t y, const OpSet* ops) {
    const uint8_t type = shape[0];
    if (shapebpp(type & 0x7F) == 0) {
        LIBABORT(SOURCE, "movdfl - INVALID SHAPE TYPE ($%02x)\n", type);
        return;
    }
    const WindowDesc& w = activewindow();
    const int32_t target = ops->targettype != 0 ? ops->targettype : w.type;
    if (target == 0) {
        LIBABORT(SOURCE, "movdfl - INVALID TARGET (WINDOW) TYPE %d\n", target);
        return;
    }
    const bool fill = ops->fill;
    RowMove routine = ops->override;
    RowConverter convert = nullptr;
    uint8_t* temporary = nullptr;
    if (routine == nullptr && type != target && !fill) {
        if (ops->grab)
            return; // a grab only takes rows of the window's own type
        if ((type & SHAPE_PACKED) == 0)
            convert = chooserowconverter(shape, static_cast<uint8_t>(target), ops->mode != 2);
        if (convert == nullptr) {
            temporary =
                convertshapedepth(shape, static_cast<uint8_t>(target), ops->mode == 1, ops->mode != 2);
            if (temporary == nullptr)
                return;
            shape = temporary;
        }
    } else if ((type & SHAPE_PACKED) != 0 && !fill) {
        const uint8_t* unpacked = unshp(shape);
        if (unpacked == nullptr)
            return;
        temporary = const_cast<uint8_t*>(unpacked);
        shape = unpacked;
    }
    const ShapeHeader h = readshapeheader(shape);
    const int32_t x0 = std::max(x, w.minx), x1 = std::min(x + static_cast<int32_t>(h.width), w.maxx);
    const int32_t y0 = std::max(y, w.miny), y1 = std::min(y + static_cast<int32_t>(h.height), w.maxy);
    const int32_t index = routine_index(w.bpp);
    if (routine == nullptr && index >= 0)
        routine = ops->routines[index];
    const int32_t rowbytes = fill ? 0 : shaperowbytes(shape);
    // A shape whose rows leave its block is not drawn.
    const bool fits =
        fill || temporary != nullptr || inside(extent_of(shape), shape + 16, int64_t{rowbytes} * h.height);
    if (x0 < x1 && y0 < y1 && routine != nullptr && w.base != nullptr && w.rowtable != nullptr && fits) {
        const int32_t count = x1 - x0;
        const int32_t sx = x0 - x;
        std::vector<uint8_t> rowbuffer;
        if (convert != nullptr && ops->mode != 2)
            rowbuffer.assign(static_cast<size_t>(count) * 4 + 8, 0);
        const bool relocking = w.video == 0xFF && issurfacelocked() != 0;
        int32_t moved = 0;
        relocks = 0;
        auto* pixels = const_cast<uint8_t*>(shape) + 16;
        for (int32_t row = y0; row < y1; ++row) {
            const WindowDesc& now = activewindow();
            uint8_t* windowrow = now.base + now.rowtable[row];
            uint8_t* shaperow = pixels + static_cast<ptrdiff_t>(row - y) * rowbytes;
            if (convert != nullptr && ops->mode == 2) {
                convert(shaperow, sx, windowrow, x0, count);
            } else if (convert != nullptr) {
                convert(shaperow, sx, rowbuffer.data(), 0, count);
                routine(rowbuffer.data(), 0, windowrow, x0, count, ops->value);
            } else {
                routine(shaperow, sx, windowrow, x0, count, ops->value);
            }
            moved += count;
            if (relocking && moved >= RELOCK_PIXELS) {
                moved = 0;
                ++relocks;
                if (relockdisplay() == 0)
                    break;
            }
        }
    }
    if (temporary != nullptr)
        cmn::memfree(temporary);
}

void blitshape(const uint8_t* shape, int32_t x, int32_t y) {
    const OpSet& set = chosen_draw_set();
    movdfl(shape, x, y, &set);
    if (&set == &drawmmx_ops)
        cmn::clearmmx();
}

void blitshapepos(const uint8_t* shape) {
    blitshape(shape, shapexpos(shape), shapeypos(shape));
}

void blitshapecentre(const uint8_t* shape, int32_t x, int32_t y) {
    const ShapeHeader h = readshapeheader(shape);
    blitshape(shape, x - h.centrex, y - h.centrey);
}

void grabshape(uint8_t* shape, int32_t x, int32_t y) {
    ShapeHeader h = readshapeheader(shape);
    h.xpos = static_cast<uint16_t>((h.xpos & 0xF000) | (x & 0xFFF));
    h.ypos = static_cast<uint16_t>((h.ypos & 0xF000) | (y & 0xFFF));
    std::memcpy(shape, &h, sizeof h);
    movdfl(shape, x, y, &grab_ops);
}

void grabshapepos(uint8_t* shape) {
    movdfl(shape, shapexpos(shape), shapeypos(shape), &grab_ops);
}

void grabshapecentre(uint8_t* shape, int32_t x, int32_t y) {
    const ShapeHeader h = readshapeheader(shape);
    grabshape(shape, x - h.centrex, y - h.centrey);
}

} // namespace orb::win
