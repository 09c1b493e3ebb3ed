/*
 * Checks the 8-bit BMP encoder and decoder against each other, against a small file laid out by
 * hand, and against files with a spoiled header. The tests start from an encoded picture or a
 * zeroed buffer, patch bytes at fixed offsets, then decode. A refusal shows in two ways:
 * read_bmp_header returns the fault, while decode_bmp raises a FatalError that carries it as
 * sub_code. Pixels that decode_bmp returns belong to the caller, who hands them to free_memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/bmp.h"
#include "host/paths.h"
#include "support/support.h"

using namespace orb::gfx2d;
using orb::base::FatalError;

namespace {

using Bytes = std::vector<uint8_t>;

// Since 37 is odd, any 256 neighbouring pixels all differ, so a swapped or shifted row shows in
// the 13 x 5 and 16 x 16 pictures.
Bytes pixels_of(int32_t width, int32_t height) {
    Bytes pixels(static_cast<size_t>(width * height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + 5);
    return pixels;
}

// Stores the value low byte first, as BMP fields are: 26 becomes 1A 00 00 00. Nothing checks
// bounds, so four bytes must exist from `at` on.
void put32(Bytes& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

TEST(Bmp, WrittenPicturesReadBackUpright) {
    for (const auto& [width, height] : {std::pair{13, 5}, {16, 16}, {1, 1}, {640, 3}}) {
        const Bytes pixels = pixels_of(width, height);
        const Bytes file = encode_bmp(pixels.data(), width, height, width, nullptr);
        // Stored rows are padded to a multiple of four bytes: width 13 takes 16, width 1 takes 4,
        // and 640 stays 640. The 13 x 5 file is thus 1078 + 80 bytes.
        const uint32_t row_bytes = (static_cast<uint32_t>(width) + 3) & ~3u;
        ASSERT_EQ(file.size(), 1078u + row_bytes * height);
        // The bottom row is stored first.
        EXPECT_EQ(file[1078], pixels[static_cast<size_t>((height - 1) * width)]);
        int32_t w = 0;
        int32_t h = 0;
        uint8_t* read = decode_bmp(file.data(), file.size(), &w, &h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        EXPECT_EQ(0, std::memcmp(read, pixels.data(), pixels.size())) << width << "x" << height;
        orb::base::free_memory(read);
    }
}

TEST(Bmp, CoreHeaderIsRead) {
    // 2 x 2 with the 12-byte header: file header, core header, then the rows (bottom first, padded).
    Bytes file(14 + 12 + 8, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 10, 26);
    // Size 12 selects the core header, whose width and height are 16-bit fields at 18 and 20.
    put32(file, 14, 12);
    file[18] = 2;
    file[20] = 2;
    file[22] = 1;
    file[24] = 8;
    file[26] = 3; // bottom row
    file[27] = 4;
    file[30] = 1; // top row
    file[31] = 2;
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* read = decode_bmp(file.data(), file.size(), &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ((Bytes{read, read + 4}), (Bytes{1, 2, 3, 4}));
    orb::base::free_memory(read);
}

TEST(Bmp, BadFilesAreRefusedWithTheirFault) {
    const Bytes pixels = pixels_of(8, 4);
    const Bytes good = encode_bmp(pixels.data(), 8, 4, 8, nullptr);
    struct Case {
        const char* what;
        size_t at; // 0: cut the file to `value` bytes
        uint32_t value;
        BmpFault fault;
    } cases[] = {
        {"not BM", 0, 0, BMP_NOT_BITMAP},
        {"4 bits", 28, 4, BMP_BIT_DEPTH},
        {"24 bits", 28, 24, BMP_BIT_DEPTH},
        {"run-length packed", 30, 1, BMP_COMPRESSED},
        {"zero width", 18, 0, BMP_BAD_SIZE},
        {"top-down rows", 22, static_cast<uint32_t>(-4), BMP_BAD_SIZE},
        {"huge width", 18, 1025, BMP_BAD_SIZE},
        {"huge height", 22, 0x7FFFFFFF, BMP_BAD_SIZE},
        {"rows start past the end", 10, 0xFFFFFF00u, BMP_ROWS_OUTSIDE},
        {"odd header size", 14, 20, BMP_BAD_HEADER},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        // The case with both numbers zero spoils the signature instead. Bit depth is a 16-bit
        // field with the compression field right behind it at 30, so it is written as two single
        // bytes.
        if (c.at == 0 && c.value == 0)
            file[0] = 'X';
        else if (c.at == 28)
            file[28] = static_cast<uint8_t>(c.value), file[29] = 0;
        else
            put32(file, c.at, c.value);
        BmpHeader header;
        EXPECT_EQ(read_bmp_header(file.data(), file.size(), &header), c.fault) << c.what;
        int32_t w = 0;
        int32_t h = 0;
        try {
            decode_bmp(file.data(), file.size(), &w, &h);
            ADD_FAILURE() << c.what << " was read";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, 0) << c.what;
            EXPECT_EQ(error.sub_code, c.fault) << c.what;
            EXPECT_EQ(error.tag, bmp_fault_tag(c.fault)) << c.what;
        }
    }
    // One byte short of the last row.
    BmpHeader header;
    // The 8 x 4 picture's rows end exactly at the file's end, 1078 + 32 = 1110 bytes.
    EXPECT_EQ(read_bmp_header(good.data(), good.size() - 1, &header), BMP_ROWS_OUTSIDE);
    EXPECT_EQ(read_bmp_header(good.data(), 20, &header), BMP_NOT_BITMAP);
    EXPECT_STREQ(bmp_fault_tag(BMP_BIT_DEPTH), "colour_bit_depth > 8");
}

// A refused picture of the data tree leaves none of its memory behind: the loader's fatal error does not
// return, so whatever it still held would stay allocated for the rest of the run.
TEST(Bmp, ARefusedSpriteFileLeavesNoBlock) {
    orbtest::TempDir install;
    host::set_install_dir(install.path());
    const Bytes pixels = pixels_of(8, 4);
    Bytes file = encode_bmp(pixels.data(), 8, 4, 8, nullptr);
    file[28] = 24; // 24 bits a pixel
    install.write("bad.bmp", std::string(file.begin(), file.end()));
    // Counted right before the load, so that only blocks the loader keeps can change it.
    const uint32_t before = orb::base::tracked_block_count();
    uint8_t* read = nullptr;
    int32_t w = 0;
    int32_t h = 0;
    try {
        load_bmp_sprite("bad.bmp", &read, &w, &h);
        ADD_FAILURE() << "a 24-bit picture was read";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.sub_code, BMP_BIT_DEPTH);
    }
    EXPECT_EQ(orb::base::tracked_block_count(), before);
    host::reset_paths();
}
