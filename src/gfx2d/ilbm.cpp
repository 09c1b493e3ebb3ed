/*
 * Turns IFF ILBM pictures into one byte per pixel, and such pixels back into ILBM files. Decoding
 * reads the headers, turns down kinds it does not handle, checks the least possible body size, and
 * only then allocates and unpacks the plane rows; a fault found in the file goes to refuse, which
 * does not return. Encoding builds the whole file in memory with ByteRun1 rows and fills in the
 * lengths once they are known. Both sides share the row width from lbm_row_width, the even chunk
 * alignment and a palette of 6-bit channels.
 */
#include "gfx2d/ilbm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/heap.h"
#include "platform/files.h"

namespace orb::gfx2d {
namespace {

struct IlbmHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 0;
    uint8_t masking = 0;
    uint8_t compression = 0;
    uint32_t display_mode = 0; // the "CAMG" word, 0 without one
    size_t body = 0;           // offset of the rows in the file image
};

// Masking kind with a plane of its own after the bit-planes of each row.
constexpr uint8_t MASK_HAS_PLANE = 1;
// Compression kinds.
constexpr uint8_t ROWS_PLAIN = 0;
constexpr uint8_t ROWS_BYTE_RUN = 1;
// Display-mode bits whose pixels are not indices into the colour map.
constexpr uint32_t MODE_HOLD_AND_MODIFY = 0x800;
constexpr uint32_t MODE_HALF_BRIGHT = 0x80;

// Callers rely on this not returning: the code after each check assumes that the check held. A
// null name is reported as empty, and a long one is cut to fit the buffer.
[[noreturn]] void refuse(LbmFault fault, const char* name) {
    char tag[512];
    std::snprintf(tag, sizeof tag, "decode_lbm: %s", name != nullptr ? name : "");
    base::fatal_error_detail(LBM_BAD_FILE, fault, tag, 0);
}

// The range is tested first, so the comparison never reads past the end of the file.
bool tag_at(const uint8_t* data, size_t size, size_t at, const char* tag, size_t length) {
    return at + length <= size && std::memcmp(data + at, tag, length) == 0;
}

uint32_t big_u16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
}
uint32_t big_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The tags lie on 4-byte steps from the start of the file ("BMHD", then "CMAP") and on 2-byte steps after
// the colour map ("BODY"), as the game's pictures are laid out. Every scan stops at the end of the file.
IlbmHeader read_ilbm_headers(const uint8_t* data, size_t size, uint8_t* palette, const char* name) {
    IlbmHeader header;
    size_t at = 0;
    while (at + 4 <= size && !tag_at(data, size, at, "BMHD", 4))
        at += 4;
    // Skips the 4-byte tag and the 4-byte chunk length. Of the fields, only the first 11 bytes are
    // needed, up to the compression kind at offset 10.
    const size_t fields = at + 8;
    if (at + 4 > size || fields + 11 > size)
        refuse(LBM_NO_HEADER, name);
    header.width = static_cast<int32_t>(big_u16(data + fields));
    header.height = static_cast<int32_t>(big_u16(data + fields + 2));
    header.planes = data[fields + 8];
    header.masking = data[fields + 9];
    header.compression = data[fields + 10];

    at += 4;
    while (at + 4 <= size && !tag_at(data, size, at, "CMAP", 4))
        at += 4;
    if (at + 8 > size)
        refuse(LBM_NO_COLOURS, name);
    // This is the map's length in bytes, three to a colour, not a number of colours.
    const size_t colours = big_u32(data + at + 4);
    const size_t map = at + 8;
    // Written as a subtraction because a huge length from the file could overflow map + colours
    // where size_t is 32 bits. The check above guarantees that map is not beyond size.
    if (colours > size - map)
        refuse(LBM_NO_COLOURS, name);
    if (palette != nullptr) {
        const size_t copied = std::min(colours, LBM_PALETTE_BYTES);
        // Channels go from 8 bits to 6, so 255 becomes 63. Palette entries beyond the file's map
        // keep what the caller had there. The palette is already written when a later check
        // refuses the picture.
        for (size_t i = 0; i < copied; ++i)
            palette[i] = static_cast<uint8_t>(data[map + i] >> 2);
    }

    // An odd map is followed by its pad byte: the next chunk starts on an even offset.
    at = map + colours;
    at += at & 1;
    while (at + 4 <= size && !(tag_at(data, size, at, "BO", 2) && tag_at(data, size, at + 2, "DY", 2)))
        at += 2;
    if (at + 8 > size)
        refuse(LBM_NO_BODY, name);
    header.body = at + 8;

    // A display-mode chunk, where there is one, lies between the header and the body on an even offset.
    for (size_t mode = fields; mode + 12 <= at; mode += 2)
        if (tag_at(data, size, mode, "CAMG", 4)) {
            // The word follows the tag and the chunk's 4-byte length. The first such chunk found
            // decides.
            header.display_mode = big_u32(data + mode + 8);
            break;
        }
    return header;
}

// Every plane row packs to at least a control byte and one data byte per 128 bytes it holds; a plain one
// is the row itself.
uint64_t smallest_body(const IlbmHeader& header, size_t plane_row_bytes) {
    // A 320-pixel row has 40 bytes per plane, so packed it needs at least 2; 8 planes and 200 rows
    // then need 3200 bytes. The product is taken in 64 bits, as the header's largest values would
    // overflow 32.
    const uint64_t per_plane_row =
        header.compression == ROWS_PLAIN ? plane_row_bytes : (plane_row_bytes + 127) / 128 * 2;
    return per_plane_row * static_cast<uint64_t>(header.planes) * static_cast<uint64_t>(header.height);
}

// ORs the 8 pixels of one plane byte into the chunky row.
inline void spread_plane_byte(uint8_t* pixels, uint8_t value, uint8_t plane_bit) {
    // The highest bit is the leftmost pixel: value 0xA0 sets the plane's bit in pixels 0 and 2.
    // Bits are only added, so the pixels must start at zero.
    for (int i = 0; i < 8; ++i) {
        if ((value & (0x80 >> i)) != 0)
            pixels[i] |= plane_bit;
    }
}

// Rows are interleaved: all planes of the first row, lowest bit first, then those of the next. The
// read position never passes size, which keeps the size - at subtractions from wrapping.
void unpack_ilbm_body(const uint8_t* data, size_t size, const IlbmHeader& header, int32_t row_width,
                      uint8_t* pixels, const char* name) {
    const size_t plane_row_bytes = static_cast<size_t>(row_width) / 8;
    size_t at = header.body;
    for (int32_t row = 0; row < header.height; ++row) {
        uint8_t* out = pixels + static_cast<size_t>(row) * static_cast<size_t>(row_width);
        for (int32_t plane = 0; plane < header.planes; ++plane) {
            // Planes past the limit get a zero bit: their bytes are still read, to keep the
            // position right for the next row, but they change no pixel.
            const uint8_t plane_bit = plane < LBM_MAX_PLANES ? static_cast<uint8_t>(1u << plane) : 0;
            size_t produced = 0;
            if (header.compression == ROWS_PLAIN) {
                if (plane_row_bytes > size - at)
                    refuse(LBM_BODY_SHORT, name);
                for (; produced < plane_row_bytes; ++produced)
                    spread_plane_byte(out + produced * 8, data[at++], plane_bit);
            }
            while (produced < plane_row_bytes) {
                if (at >= size)
                    refuse(LBM_BODY_SHORT, name);
                // Read as signed: 0 to 127 copies the next control + 1 bytes, while -1 to -127
                // repeats the next byte 1 - control times. For example, 0xFE is -2 and repeats the
                // byte 3 times.
                const int32_t control = static_cast<int8_t>(data[at++]);
                if (control == -128)
                    continue; // a no-operation in ByteRun1
                if (control >= 0) {
                    const size_t count = static_cast<size_t>(control) + 1;
                    if (count > size - at)
                        refuse(LBM_BODY_SHORT, name);
                    // A run has to end within its own plane row. This check also keeps the writes
                    // inside the pixel buffer.
                    if (count > plane_row_bytes - produced)
                        refuse(LBM_RUN_TOO_LONG, name);
                    for (size_t i = 0; i < count; ++i, ++produced)
                        spread_plane_byte(out + produced * 8, data[at + i], plane_bit);
                    at += count;
                } else {
                    const size_t count = static_cast<size_t>(1 - control);
                    if (at >= size)
                        refuse(LBM_BODY_SHORT, name);
                    if (count > plane_row_bytes - produced)
                        refuse(LBM_RUN_TOO_LONG, name);
                    const uint8_t value = data[at++];
                    for (size_t i = 0; i < count; ++i, ++produced)
                        spread_plane_byte(out + produced * 8, value, plane_bit);
                }
            }
        }
    }
}

void put_big_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
void put_big_u32(std::vector<uint8_t>& out, uint32_t value) {
    put_big_u16(out, value >> 16);
    put_big_u16(out, value & 0xFFFF);
}
void put_tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}
void patch_big_u32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value >> 24);
    out[at + 1] = static_cast<uint8_t>(value >> 16);
    out[at + 2] = static_cast<uint8_t>(value >> 8);
    out[at + 3] = static_cast<uint8_t>(value);
}

} // namespace

// The pixels returned come from base::allocate_memory and pass to the caller. Their rows are
// lbm_row_width(width) bytes apart, while size_out receives the width from the header, so a caller
// must not step by that width.
uint8_t* decode_lbm(const void* file, size_t size, uint8_t* palette, const char* name, LbmSize* size_out) {
    const auto* data = static_cast<const uint8_t*>(file);
    // A null file counts as an empty one, so the header search refuses it without reading
    // anything.
    if (data == nullptr)
        size = 0;
    const IlbmHeader header = read_ilbm_headers(data, size, palette, name);
    // Without planes there is no body to bound the picture's size.
    if (header.width == 0 || header.height == 0 || header.planes == 0)
        refuse(LBM_EMPTY, name);
    if (header.compression != ROWS_PLAIN && header.compression != ROWS_BYTE_RUN)
        refuse(LBM_COMPRESSION, name);
    // Such a file has an extra plane row after each row's planes, which the unpacker does not step
    // over.
    if (header.masking == MASK_HAS_PLANE)
        refuse(LBM_MASK_PLANE, name);
    if ((header.display_mode & (MODE_HOLD_AND_MODIFY | MODE_HALF_BRIGHT)) != 0)
        refuse(LBM_HAM_OR_HALFBRITE, name);
    const int32_t row_width = lbm_row_width(header.width);
    // A body too short for its rows is refused before a picture's worth of memory is taken for it.
    if (smallest_body(header, static_cast<size_t>(row_width) / 8) > size - header.body)
        refuse(LBM_BODY_SHORT, name);

    const size_t bytes = static_cast<size_t>(row_width) * static_cast<size_t>(header.height);
    auto* pixels = static_cast<uint8_t*>(base::allocate_memory(bytes, "iff_buffer"));
    if (pixels == nullptr)
        base::fatal_error(195);
    // Needed because unpacking only ORs bits in.
    std::memset(pixels, 0, bytes);
    try {
        unpack_ilbm_body(data, size, header, row_width, pixels, name);
    } catch (...) {
        // Under test the refusal throws: the buffer must not outlive it.
        base::free_memory(pixels);
        throw;
    }
    if (size_out != nullptr)
        *size_out = LbmSize{header.width, header.height};
    return pixels;
}

void pack_byte_run(const uint8_t* row, size_t count, std::vector<uint8_t>& out) {
    // Length of the run of equal bytes starting at i: at least 1, and at most 128, the longest
    // that one control byte can express.
    const auto run_at = [&](size_t i) {
        size_t run = 1;
        while (i + run < count && run < 128 && row[i + run] == row[i])
            ++run;
        return run;
    };
    size_t i = 0;
    while (i < count) {
        const size_t run = run_at(i);
        // A repeat costs two bytes, so it gains only from three equal bytes on. The control byte
        // is 1 - run as a signed byte: 3 gives 254 and 128 gives 129. The no-operation value 128
        // is therefore never written.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        const size_t start = i;
        // Collects literal bytes until a run of three begins or 128 are gathered. The first byte
        // needs no second test, since its run was just found too short. The row 5 5 7 7 7 becomes
        // 1 5 5, then 254 7.
        while (i < count && i - start < 128 && (i == start || run_at(i) < 3))
            ++i;
        out.push_back(static_cast<uint8_t>(i - start - 1));
        out.insert(out.end(), row + start, row + i);
    }
}

std::vector<uint8_t> encode_lbm(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                int32_t planes, const uint8_t* palette, int32_t colours) {
    // Bad arguments give an empty vector, which write_lbm turns into a result of 0. A picture
    // without colours is allowed and gets an empty map.
    if (pixels == nullptr || width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF || pitch < width ||
        planes < 1 || planes > LBM_MAX_PLANES || colours < 0 || colours > 256 ||
        (colours > 0 && palette == nullptr))
        return {};
    std::vector<uint8_t> out;
    put_tag(out, "FORM");
    // Placeholder for the length, patched at the end. The tags before it and the 20-byte header
    // chunk put BMHD at offset 12 and CMAP at 40, both on the 4-byte steps that read_ilbm_headers
    // scans.
    put_big_u32(out, 0);
    put_tag(out, "ILBM");

    put_tag(out, "BMHD");
    put_big_u32(out, 20);
    put_big_u16(out, static_cast<uint32_t>(width));
    put_big_u16(out, static_cast<uint32_t>(height));
    put_big_u32(out, 0); // origin
    out.push_back(static_cast<uint8_t>(planes));
    out.push_back(0); // no mask plane
    out.push_back(1); // ByteRun1
    out.push_back(0);
    put_big_u16(out, 0); // transparent colour
    out.push_back(1);    // square pixels
    out.push_back(1);
    put_big_u16(out, static_cast<uint32_t>(width));
    put_big_u16(out, static_cast<uint32_t>(height));

    put_tag(out, "CMAP");
    put_big_u32(out, static_cast<uint32_t>(colours * 3));
    for (int32_t i = 0; i < colours * 3; ++i) {
        // Repeating the top two bits at the bottom spreads 0 to 63 over 0 to 255. A value of 32
        // becomes 130, and the decoder's shift by 2 brings back 32.
        const uint8_t value = palette[i] & 63;
        out.push_back(static_cast<uint8_t>(value << 2 | value >> 4)); // 63 becomes 255
    }
    // An odd number of colours gives an odd map, such as 9 bytes for 3. The pad byte is left out
    // of the chunk's length, and the reader skips it in the same way.
    if ((out.size() & 1) != 0)
        out.push_back(0);

    put_tag(out, "BODY");
    const size_t body_size_at = out.size();
    put_big_u32(out, 0);
    const size_t body = out.size();
    const size_t plane_row_bytes = static_cast<size_t>(lbm_row_width(width)) / 8;
    std::vector<uint8_t> plane_row(plane_row_bytes);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int32_t plane = 0; plane < planes; ++plane) {
            // The buffer is reused for each plane and bits are only ORed in, so old ones must be
            // cleared. Bits beyond the picture's width stay zero.
            std::fill(plane_row.begin(), plane_row.end(), 0);
            for (int32_t x = 0; x < width; ++x) {
                // Pixel 10 lands in byte 1 under mask 0x20. Pixel bits above the chosen planes are
                // dropped.
                if (((source[x] >> plane) & 1) != 0)
                    plane_row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            // Each plane row is packed by itself, so no run crosses into the next;
            // unpack_ilbm_body would refuse one that did.
            pack_byte_run(plane_row.data(), plane_row.size(), out);
        }
    }
    // Patched before the pad byte is added, so that the body's length leaves it out.
    patch_big_u32(out, body_size_at, static_cast<uint32_t>(out.size() - body));
    if ((out.size() & 1) != 0)
        out.push_back(0);
    // The outer length covers everything after its own tag and length field, pad bytes included.
    patch_big_u32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

int write_lbm(const char* name, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
              int32_t planes, const uint8_t* palette, int32_t colours) {
    const std::vector<uint8_t> file = encode_lbm(pixels, width, height, pitch, planes, palette, colours);
    if (file.empty())
        return 0;
    return platform::write_file(name, file.data(), file.size());
}

} // namespace orb::gfx2d
