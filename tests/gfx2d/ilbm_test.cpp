/*
 * Tests the ILBM picture decoder and encoder and the byte-run packer. Input files are either laid
 * out byte by byte, so that single header fields and packets can be set, or produced by encode_lbm
 * and read back. Most tests decode through one helper that copies the pixels and frees the
 * decoder's tracked block; the tests of damaged input call decode_lbm directly, catch FatalError
 * and compare the tracked block count before and after. Decoded rows lie lbm_row_width pixels
 * apart, not the picture's width, and the pixel indexes depend on that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"

using namespace orb::gfx2d;
using orb::base::FatalError;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first and keeps only the low 16 bits: 0x1234 becomes 0x12, 0x34. put_u32
// extends the same order by sending its upper half first.
void put_u16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void put_u32(Bytes& out, uint32_t v) {
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}
// The stored size counts the data alone, although an odd length is followed by a zero byte. Three
// data bytes give 4 + 4 + 3 + 1 = 12 bytes with a size field of 3.
void put_chunk(Bytes& out, const char* tag, const Bytes& data) {
    out.insert(out.end(), tag, tag + 4);
    put_u32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        out.push_back(0);
}

// What a hand-made file's header says beyond its size, and an optional display-mode chunk.
struct Form {
    uint8_t masking = 0;
    uint8_t compression = 1;
    int64_t display_mode = -1; // no "CAMG" chunk
};

// A file laid out by hand: FORM header, BMHD, (CAMG,) CMAP and BODY with the row bytes given.
Bytes hand_made(int width, int height, int planes, const Bytes& cmap, const Bytes& body, Form form = {}) {
    // The four zeros after FORM are its length, which is not filled in later, so tests that expect
    // pixels from these files rely on the decoder not bounding its reading by that field.
    Bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
    Bytes bmhd;
    put_u16(bmhd, static_cast<uint32_t>(width));
    put_u16(bmhd, static_cast<uint32_t>(height));
    put_u32(bmhd, 0);
    bmhd.insert(bmhd.end(), {static_cast<uint8_t>(planes), form.masking, form.compression, 0, 0, 0, 1, 1});
    put_u16(bmhd, static_cast<uint32_t>(width));
    put_u16(bmhd, static_cast<uint32_t>(height));
    put_chunk(out, "BMHD", bmhd);
    if (form.display_mode >= 0) {
        Bytes mode;
        put_u32(mode, static_cast<uint32_t>(form.display_mode));
        put_chunk(out, "CAMG", mode);
    }
    // Written even when the map is empty: a chunk of size 0 still counts as present, so tests that
    // ignore colours can pass {} without meeting LBM_NO_COLOURS.
    put_chunk(out, "CMAP", cmap);
    put_chunk(out, "BODY", body);
    return out;
}

// Decodes and copies the pixels out of the tracked block, which is freed.
struct Decoded {
    std::vector<uint8_t> pixels;
    LbmSize size;
};
Decoded decode(const Bytes& file, uint8_t* palette = nullptr) {
    Decoded result;
    uint8_t* block = decode_lbm(file.data(), file.size(), palette, "test.lbm", &result.size);
    const size_t bytes = static_cast<size_t>(lbm_row_width(result.size.width)) * result.size.height;
    result.pixels.assign(block, block + bytes);
    orb::base::free_memory(block);
    return result;
}

// A linear congruential step that wraps modulo 2^32; the top 8 bits are returned because the low
// bits of such a generator repeat quickly. The caller owns the state, so a fixed seed repeats the
// same bytes on each run.
uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

} // namespace

TEST(Ilbm, RowsAreRoundedTo16PixelsAndKeepTheirPlace) {
    for (const int width : {100, 250, 500, 640}) {
        const int height = width == 640 ? 480 : 3;
        Bytes pixels(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i / width + i % 7);
        const Bytes file = encode_lbm(pixels.data(), width, height, width, 8, nullptr, 0);
        const Decoded got = decode(file);
        const int row_width = lbm_row_width(width);
        EXPECT_EQ(row_width, width == 100 ? 112 : width == 250 ? 256 : width == 500 ? 512 : 640);
        EXPECT_EQ(got.size.width, width);
        EXPECT_EQ(got.size.height, height);
        ASSERT_EQ(got.pixels.size(), static_cast<size_t>(row_width) * height);
        EXPECT_EQ(got.pixels[row_width], pixels[width]) << "row 1 starts one row width on";
        EXPECT_EQ(got.pixels[row_width + 3], pixels[width + 3]);
        EXPECT_EQ(got.pixels[row_width - 1], width == row_width ? pixels[width - 1] : 0);
    }
}

// The control byte 0xF3 asks for 257 - 243 = 14 copies of the 0xFF after it, which is 112 bits,
// one for each pixel of the rounded row.
TEST(Ilbm, PaddingBitsOfThePlaneRowsFillTheExtraPixels) {
    // 100 pixels: plane rows of 14 bytes, all set, so the 12 pixels past the width are 1 as well.
    const Decoded got = decode(hand_made(100, 1, 1, {}, {0xF3, 0xFF}));
    ASSERT_EQ(got.pixels.size(), 112u);
    for (size_t x = 0; x < 112; ++x)
        EXPECT_EQ(got.pixels[x], 1) << x;
}

// A control byte n up to 127 copies the next n + 1 bytes; one above 128 repeats the next byte 257
// - n times, so 0xFF gives 2. In the third case 0x80 takes no data byte with it, and 0x00 then
// copies one byte, 0x0F.
TEST(Ilbm, ByteRunControlBytes) {
    const struct {
        Bytes body;
        std::string pixels;
    } cases[] = {
        {{0xFF, 0xAA}, "1010101010101010"},                         // a run: AA twice
        {{0x01, 0x80, 0x01}, "1000000000000001"},                   // two literal bytes
        {{0x80, 0x00, 0x0F, 0x80, 0x00, 0xF0}, "0000111111110000"}, // -128 does nothing
    };
    for (const auto& c : cases) {
        const Decoded got = decode(hand_made(16, 1, 1, {}, c.body));
        std::string text;
        for (uint8_t p : got.pixels)
            text += static_cast<char>('0' + p);
        EXPECT_EQ(text, c.pixels);
    }
}

// Plane rows are interleaved: both planes of row 0 come before those of row 1. The packet 0x01,
// 0x10, 0x00 fills plane 1 of row 0, where 0x10 sets the fourth bit from the top, pixel 3. Index
// 16 is the first pixel of row 1.
TEST(Ilbm, PlaneOneGivesValueTwo) {
    // Row 0: plane 0 empty, plane 1 has pixel 3. Row 1: pixel 0 in both planes.
    const Decoded got =
        decode(hand_made(16, 2, 2, {}, {0xFF, 0x00, 0x01, 0x10, 0x00, 0x01, 0x80, 0x00, 0x01, 0x80, 0x00}));
    EXPECT_EQ(got.pixels[3], 2);
    EXPECT_EQ(got.pixels[2], 0);
    EXPECT_EQ(got.pixels[16], 3);
}

// The 96 map bytes are 32 colours, each byte shifted right by 2: 0xFC gives 63, and byte 10 holds
// 20, giving 5. The array is longer than a palette and filled with 0x77, so a write past the map's
// entries or past byte 767 shows up.
TEST(Ilbm, ColourMapIsShiftedTo6BitsAndOnlyItsEntriesChange) {
    Bytes cmap(96);
    for (size_t i = 0; i < cmap.size(); ++i)
        cmap[i] = static_cast<uint8_t>(i * 2);
    cmap[5] = 0xFC;
    std::array<uint8_t, 800> palette;
    palette.fill(0x77);
    decode(hand_made(16, 1, 1, cmap, {0xFF, 0x00}), palette.data());
    EXPECT_EQ(palette[5], 63);
    EXPECT_EQ(palette[10], 5);
    EXPECT_EQ(palette[95], (95 * 2) >> 2);
    EXPECT_EQ(palette[96], 0x77);

    // A map longer than 256 colours stops at the palette's end.
    Bytes long_map(900, 0xFF);
    palette.fill(0x77);
    decode(hand_made(16, 1, 1, long_map, {0xFF, 0x00}), palette.data());
    EXPECT_EQ(palette[767], 63);
    EXPECT_EQ(palette[768], 0x77);
}

// Three map bytes take a fourth as padding, which the size field does not count. A decoder that
// stepped by the size alone would look for the BODY tag one byte too early.
TEST(Ilbm, OddColourMapIsFollowedByItsPadByte) {
    const Decoded got = decode(hand_made(16, 1, 1, {0x40, 0x80, 0xC0}, {0xFF, 0xFF}));
    EXPECT_EQ(got.pixels[15], 1);
}

TEST(Ilbm, WriterRoundTripsEveryPlaneCount) {
    uint32_t seed = 7;
    for (int planes = 1; planes <= 8; ++planes) {
        for (const int width : {16, 37, 1100}) {
            const int height = 5;
            Bytes pixels(static_cast<size_t>(width) * height);
            for (size_t i = 0; i < pixels.size(); ++i) {
                // Long runs and long stretches of noise, so both packet kinds reach their 128-byte limit.
                const bool noisy = (i / 300) % 2 == 0;
                pixels[i] = static_cast<uint8_t>(noisy ? next_random(seed) : i / 400);
            }
            const int colours = 1 << planes;
            Bytes palette(static_cast<size_t>(colours) * 3);
            for (size_t i = 0; i < palette.size(); ++i)
                palette[i] = static_cast<uint8_t>((i * 7) & 63);
            const Bytes file =
                encode_lbm(pixels.data(), width, height, width, planes, palette.data(), colours);
            ASSERT_FALSE(file.empty());
            std::array<uint8_t, 768> got_palette{};
            const Decoded got = decode(file, got_palette.data());
            ASSERT_EQ(got.size.width, width);
            const int row_width = lbm_row_width(width);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < row_width; ++x) {
                    // Bits without a plane are lost: with 3 planes the mask is 7, so a source
                    // pixel of 205 comes back as 5. Columns past the width hold the encoder's zero
                    // padding.
                    const uint8_t want = x < width ? pixels[y * width + x] & ((1 << planes) - 1) : 0;
                    ASSERT_EQ(got.pixels[y * row_width + x], want) << planes << " planes, " << x << "," << y;
                }
            }
            EXPECT_TRUE(std::equal(palette.begin(), palette.end(), got_palette.begin())) << planes;
        }
    }
}

TEST(Ilbm, WriterRefusesWhatTheFormCannotHold) {
    const uint8_t pixels[4] = {};
    EXPECT_TRUE(encode_lbm(pixels, 2, 2, 2, 0, nullptr, 0).empty());
    EXPECT_TRUE(encode_lbm(pixels, 2, 2, 2, 9, nullptr, 0).empty());
    EXPECT_TRUE(encode_lbm(pixels, 0, 2, 2, 1, nullptr, 0).empty());
    EXPECT_TRUE(encode_lbm(pixels, 2, 2, 1, 1, nullptr, 0).empty());
    EXPECT_TRUE(encode_lbm(pixels, 2, 2, 2, 1, nullptr, 2).empty());
}

// A run of n bytes is stored as 257 - n, so 128 becomes 0x81 and the last 44 become 0xD5.
TEST(Ilbm, PackingKeepsRunsAndLiteralsWithinTheirLimits) {
    Bytes row(300, 9);
    Bytes packed;
    pack_byte_run(row.data(), row.size(), packed);
    EXPECT_EQ(packed, (Bytes{0x81, 9, 0x81, 9, 0xD5, 9})); // 128 + 128 + 44
}

TEST(Ilbm, PlainRowsDecodeAsTheirPackedForm) {
    // Two rows of 32 pixels, two planes: each plane row is 4 bytes as they stand.
    const Bytes rows = {0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF, 0x81, 0x18,
                        0x01, 0x02, 0x03, 0x04, 0xFE, 0xDC, 0xBA, 0x98};
    Bytes packed;
    for (size_t at = 0; at < rows.size(); at += 4) {
        packed.push_back(0x03);
        packed.insert(packed.end(), rows.begin() + at, rows.begin() + at + 4);
    }
    // Transparent-colour masking and an ordinary display mode leave the pixels alone.
    const Decoded plain =
        decode(hand_made(32, 2, 2, {}, rows, {.masking = 2, .compression = 0, .display_mode = 0x8000}));
    const Decoded expected = decode(hand_made(32, 2, 2, {}, packed));
    EXPECT_EQ(plain.pixels, expected.pixels);
    EXPECT_EQ(plain.pixels[0], 1); // plane 0 only
    EXPECT_EQ(plain.pixels[8], 2); // plane 1 only
    EXPECT_EQ(plain.pixels[12], 3);
    EXPECT_EQ(plain.pixels[32 + 7], 1);
}

TEST(Ilbm, BadFilesAreRefusedByNameWithoutLeaking) {
    const Bytes good = hand_made(16, 2, 1, {1, 2, 3, 4, 5, 6}, {0xFF, 0x00, 0xFF, 0x00});
    const size_t body = good.size() - 4;
    const auto without_tag = [&](const char* tag) {
        Bytes file = good;
        for (size_t i = 0; i + 4 <= file.size(); ++i) {
            if (std::memcmp(file.data() + i, tag, 4) == 0)
                file[i] = 'X';
        }
        return file;
    };
    Bytes big_cmap_size = good;
    // Offset 44 is the high byte of the CMAP size: 12 bytes of FORM header, 28 of BMHD chunk and 4
    // of tag come before it. The size becomes 0xF0000006.
    big_cmap_size[44] = 0xF0; // the CMAP size reaches past the file
    // At 16 pixels a plane row is 2 bytes, so 0xFD, a run of 4, and 0x02, three literals, both
    // cross its end. Cutting at body + 3 keeps the second 0xFF but drops the value it should
    // repeat.
    const struct {
        const char* what;
        Bytes file;
        uint32_t fault;
    } cases[] = {
        {"no header", without_tag("BMHD"), LBM_NO_HEADER},
        {"header cut", Bytes(good.begin(), good.begin() + 24), LBM_NO_HEADER},
        {"no colour map", without_tag("CMAP"), LBM_NO_COLOURS},
        {"colour map past the end", big_cmap_size, LBM_NO_COLOURS},
        {"no body", without_tag("BODY"), LBM_NO_BODY},
        {"empty picture", hand_made(0, 2, 1, {}, {0xFF, 0}), LBM_EMPTY},
        {"body cut in a run", Bytes(good.begin(), good.begin() + body + 3), LBM_BODY_SHORT},
        {"literal past the end", hand_made(16, 1, 1, {}, {0x01, 0x80}), LBM_BODY_SHORT},
        {"huge picture, tiny body", hand_made(0xFFFF, 0xFFFF, 8, {}, {0xFF, 0}), LBM_BODY_SHORT},
        // Without planes no body bounds the size: 0xFFFF squared would take 4 GiB for nothing.
        {"no planes", hand_made(64, 64, 0, {}, {}), LBM_EMPTY},
        {"run crosses the row", hand_made(16, 2, 1, {}, {0xFD, 0xFF, 0xFF, 0}), LBM_RUN_TOO_LONG},
        {"literal crosses the row", hand_made(16, 1, 1, {}, {0x02, 1, 2, 3}), LBM_RUN_TOO_LONG},
        {"plain rows cut", hand_made(16, 2, 1, {}, {1, 2}, {.compression = 0}), LBM_BODY_SHORT},
        {"unknown compression", hand_made(16, 1, 1, {}, {0x01, 1, 2}, {.compression = 2}), LBM_COMPRESSION},
        {"mask plane", hand_made(16, 1, 1, {}, {0x01, 1, 2, 0x01, 1, 2}, {.masking = 1}), LBM_MASK_PLANE},
        {"hold-and-modify", hand_made(16, 1, 6, {}, Bytes(12, 0), {.compression = 0, .display_mode = 0x800}),
         LBM_HAM_OR_HALFBRITE},
        {"extra half-brite", hand_made(16, 1, 6, {}, Bytes(12, 0), {.compression = 0, .display_mode = 0x80}),
         LBM_HAM_OR_HALFBRITE},
    };
    const uint32_t blocks = orb::base::tracked_block_count();
    for (const auto& c : cases) {
        try {
            LbmSize size;
            decode_lbm(c.file.data(), c.file.size(), nullptr, "pics\\broken.lbm", &size);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, LBM_BAD_FILE) << c.what;
            EXPECT_EQ(error.sub_code, c.fault) << c.what;
            EXPECT_EQ(error.tag, "decode_lbm: pics\\broken.lbm") << c.what;
        }
    }
    // Each case is expected to throw, so an equal count shows that a block allocated before the
    // fault was found has been freed again.
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

TEST(Ilbm, CutAndCorruptedFilesAreDecodedOrRefusedWithinTheirBytes) {
    // Copies of the bytes the file holds, so that ASan sees any read past them.
    std::vector<uint8_t> pixels(37 * 5);
    uint32_t seed = 7;
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(next_random(seed) & 7);
    std::array<uint8_t, 24> palette{};
    const Bytes good = encode_lbm(pixels.data(), 37, 5, 37, 3, palette.data(), 8);
    ASSERT_FALSE(good.empty());
    // Either outcome is accepted: a block, which is freed at once, or a FatalError carrying
    // LBM_BAD_FILE. On a refusal the throw comes before free_memory is entered, so there is
    // nothing for this lambda to release.
    const auto try_decode = [](const Bytes& file) {
        const auto copy = std::make_unique<uint8_t[]>(file.size() + 1);
        std::copy(file.begin(), file.end(), copy.get());
        std::array<uint8_t, LBM_PALETTE_BYTES> out{};
        try {
            LbmSize size;
            orb::base::free_memory(decode_lbm(copy.get(), file.size(), out.data(), "fuzz.lbm", &size));
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, LBM_BAD_FILE);
        }
    };
    const uint32_t blocks = orb::base::tracked_block_count();
    for (size_t cut = 0; cut < good.size(); ++cut)
        try_decode(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    // At most three bytes change per round, since two picks may hit the same place. Two 8-bit
    // draws form a position up to 65535 before the modulo, so the damage is not confined to the
    // first 256 bytes.
    for (int round = 0; round < 2000; ++round) {
        Bytes file = good;
        for (int k = 0; k < 3; ++k)
            file[(next_random(seed) << 8 | next_random(seed)) % file.size()] =
                static_cast<uint8_t>(next_random(seed));
        try_decode(file);
    }
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}
