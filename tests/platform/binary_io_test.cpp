/*
 * Checks that little-endian values survive a round trip through three layers: an in-memory writer
 * and reader, helpers over a C stream, and functions over file handles. Each round trip writes
 * values of mixed width, compares the raw bytes with a literal, then reads them back in the same
 * order, since nothing in the data marks where a value starts. The other cases cover short input,
 * refused patches and a missing file. The stream and handle fixtures give each test its own
 * temporary storage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host/paths.h"
#include "platform/binary_io.h"
#include "platform/files.h"
#include "support/support.h"

using namespace orb::platform;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteWriterAndReader, RoundTripLittleEndian) {
    ByteWriter out;
    out.u8(0xAB);
    out.i8(-2);
    out.u16(0x1234);
    out.i16(-300);
    out.u32(0x12345678);
    out.i32(INT32_MIN);
    out.f32(1.0f);
    out.string_z("name");
    out.fixed_text("a long name", 6);
    out.fixed_text("ab", 4);
    out.bytes(Bytes{9, 8, 7});
    out.zeros(2);
    // The window ends inside the float: the integers take 14 bytes, and the last two zeros are the
    // low half of 1.0f (00 00 80 3F). -300 is 0xFED4, hence D4 FE.
    EXPECT_EQ(Bytes(out.data().begin(), out.data().begin() + 16),
              (Bytes{0xAB, 0xFE, 0x34, 0x12, 0xD4, 0xFE, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0x80, 0, 0}));

    ByteReader in(out.data());
    EXPECT_EQ(in.u8(), 0xAB);
    EXPECT_EQ(in.i8(), -2);
    EXPECT_EQ(in.u16(), 0x1234);
    EXPECT_EQ(in.i16(), -300);
    EXPECT_EQ(in.u32(), 0x12345678u);
    EXPECT_EQ(in.i32(), INT32_MIN);
    EXPECT_EQ(in.f32(), 1.0f);
    EXPECT_EQ(in.string_z(), "name");
    EXPECT_EQ(in.fixed_text(6), "a lon"); // cut to leave its zero byte
    EXPECT_EQ(in.fixed_text(4), "ab");
    uint8_t three[3];
    EXPECT_TRUE(in.bytes(three, 3));
    EXPECT_EQ(three[2], 7);
    // Only the two bytes from zeros(2) are left, so each read consumed exactly the width its
    // writer produced.
    EXPECT_EQ(in.remaining(), 2u);
    EXPECT_TRUE(in.skip(2));
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.remaining(), 0u);

    // Same bytes out again.
    ByteWriter again;
    in.seek(0);
    again.bytes(in.view(out.size()));
    EXPECT_EQ(again.data(), out.data());
}

TEST(ByteWriterAndReader, RunningPastTheEndFailsAndStaysFailed) {
    const Bytes data{1, 2, 3};
    ByteReader in(data);
    EXPECT_EQ(in.u16(), 0x0201);
    // Four bytes are wanted and one is left. The read yields 0 and consumes nothing, so the
    // position stays at 2.
    EXPECT_EQ(in.u32(), 0u);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.position(), 2u);
    EXPECT_EQ(in.u8(), 0); // a byte remains, but the reader has failed
    EXPECT_FALSE(in.has(1));

    const Bytes no_zero{'a', 'b'};
    ByteReader text(no_zero);
    EXPECT_EQ(text.string_z(), "");
    EXPECT_FALSE(text.ok());

    // Each case asks for four bytes, or offset 4, from three bytes of data, and returns true only
    // if the read delivered something.
    const struct {
        const char* what;
        bool (*read)(ByteReader&);
    } cases[] = {
        {"view", [](ByteReader& r) { return !r.view(4).empty(); }},
        {"bytes",
         [](ByteReader& r) {
             uint8_t b[4];
             return r.bytes(b, 4);
         }},
        {"skip", [](ByteReader& r) { return r.skip(4); }},
        {"seek", [](ByteReader& r) { return r.seek(4); }},
        {"fixed_text", [](ByteReader& r) { return !r.fixed_text(4).empty(); }},
        {"f32", [](ByteReader& r) { return r.f32() != 0.0f; }},
    };
    for (const auto& c : cases) {
        // A fresh reader per case, because a failure sticks and would mask the next result.
        ByteReader r(data);
        EXPECT_FALSE(c.read(r)) << c.what;
        EXPECT_FALSE(r.ok()) << c.what;
    }
    // Seeking to the size itself is valid; only offsets beyond it fail.
    ByteReader at_end(data);
    EXPECT_TRUE(at_end.seek(3));
    EXPECT_TRUE(at_end.ok());

    ByteReader empty;
    EXPECT_EQ(empty.u8(), 0);
    EXPECT_FALSE(empty.ok());
}

TEST(ByteWriterAndReader, PatchOnlyInsideTheBuffer) {
    ByteWriter out;
    out.u32(0);
    out.u8(5);
    EXPECT_TRUE(out.patch_u32(0, 0xA1B2C3D4));
    // Offset 2 would need bytes 2 to 5, but the buffer ends at byte 4.
    EXPECT_FALSE(out.patch_u32(2, 1));
    // Adding the width of 4 to this offset wraps round to 2, so a bounds check on the plain sum
    // would accept it.
    EXPECT_FALSE(out.patch_u32(SIZE_MAX - 1, 1));
    EXPECT_EQ(out.data(), (Bytes{0xD4, 0xC3, 0xB2, 0xA1, 5}));
}

class Streams : public testing::Test {
protected:
    void SetUp() override { stream = std::tmpfile(); }
    void TearDown() override { std::fclose(stream); }
    // Returns everything written so far and leaves the stream at its start, ready for reading. C
    // requires a flush or reposition between writing and reading the same stream.
    Bytes contents() {
        std::fflush(stream);
        std::rewind(stream);
        Bytes bytes;
        for (int c; (c = std::fgetc(stream)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        std::rewind(stream);
        return bytes;
    }
    std::FILE* stream = nullptr;
};

TEST_F(Streams, ValuesLowByteFirst) {
    EXPECT_EQ(fwrite_byte(stream, 0x7F), 1u);
    fwrite_word(stream, 0x1234);
    fwrite_dword(stream, 0x12345678);
    // The count includes the terminating zero.
    EXPECT_EQ(fwrite_string(stream, "abc"), 4u);
    const uint8_t block[] = {0x00, 0x00, 0x80, 0x3F, 0xEE};
    EXPECT_EQ(fwrite_block(stream, block, sizeof block), 5u);
    EXPECT_EQ(contents(),
              (Bytes{0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 'c', 0, 0, 0, 0x80, 0x3F, 0xEE}));

    EXPECT_EQ(fread_byte(stream), 0x7F);
    EXPECT_EQ(fread_word(stream), 0x1234);
    EXPECT_EQ(fread_dword(stream), 0x12345678u);
    char text[4];
    EXPECT_EQ(fread_block(stream, text, 4), 4u);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(fread_float(stream), 1.0f);
    // Bytes the stream lacks read as 0.
    const auto tail = fread_new_block(stream, 3);
    EXPECT_EQ(tail[0], 0xEE);
    EXPECT_EQ(tail[1], 0);
    EXPECT_EQ(fread_dword(stream), 0u);
}

class Handles : public testing::Test {
protected:
    // Relative file names in these tests resolve inside the temporary directory.
    void SetUp() override { host::set_install_dir(install.path()); }
    void TearDown() override { host::reset_paths(); }
    orbtest::TempDir install;
};

TEST_F(Handles, ValuesRoundTripAndFloatsAreWrittenAsIntegers) {
    FileHandle out = create_file_for_writing("values.bin");
    ASSERT_NE(out, NO_FILE);
    write_file_byte(out, 0x42);
    write_file_word(out, 0xBEEF);
    write_file_dword(out, 0xCAFEF00D);
    const float floats[] = {2.9f, -2.9f, 1.75f, 1e10f, std::numeric_limits<float>::quiet_NaN()};
    write_file_floats(out, floats, 5);
    const uint16_t words[] = {1, 0xFFFF};
    write_file_words(out, words, 2);
    const uint32_t dwords[] = {7, 0x80000000};
    write_file_dwords(out, dwords, 2);
    const uint8_t raw[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(write_file_block(out, raw, 4), 4);
    write_file_float(out, 0.5f);
    close_file(out);

    // The floats start at 7, after 1 + 2 + 4 bytes, and the fourth at 7 + 3 * 4 = 19. Fractions
    // are dropped toward zero: 2.9 gives 2, -2.9 gives -2.
    const std::string bytes = orbtest::read_file(install.path() + "/values.bin");
    EXPECT_EQ(bytes.substr(7, 8), std::string("\x02\x00\x00\x00\xFE\xFF\xFF\xFF", 8));
    EXPECT_EQ(bytes.substr(19, 8), std::string("\x00\x00\x00\x80\x00\x00\x00\x80", 8)); // out of range, NaN

    // The different letter case must still find values.bin.
    FileHandle in = open_file_for_reading("VALUES.BIN");
    ASSERT_NE(in, NO_FILE);
    read_file_words(in, nullptr, 0); // a count below 1 reads nothing
    EXPECT_EQ(read_file_byte(in), 0x42);
    EXPECT_EQ(read_file_word(in), 0xBEEF);
    EXPECT_EQ(read_file_dword(in), 0xCAFEF00Du);
    uint32_t as_ints[5];
    read_file_dwords(in, as_ints, 5);
    EXPECT_EQ(static_cast<int32_t>(as_ints[0]), 2);
    EXPECT_EQ(static_cast<int32_t>(as_ints[1]), -2);
    EXPECT_EQ(as_ints[2], 1u);
    uint16_t words_in[2];
    read_file_words(in, words_in, 2);
    EXPECT_EQ(words_in[1], 0xFFFF);
    uint32_t dwords_in[2];
    read_file_dwords(in, dwords_in, 2);
    EXPECT_EQ(dwords_in[1], 0x80000000u);
    float one;
    // Reading takes the raw bits without conversion, so the block 00 00 80 3F comes back as 1.0f.
    read_file_floats(in, &one, 1);
    EXPECT_EQ(one, 1.0f);
    uint8_t rest[8] = {};
    EXPECT_EQ(read_file_block(in, rest, 8), 4); // the integer 0, then the end
    EXPECT_EQ(read_file_dword(in), 0u);
    close_file(in);
    EXPECT_EQ(read_file_byte(NO_FILE), 0);
}

} // namespace
