/*
 * Tests the decoders in cmn/unpack.h against blocks made by the assetgen packers and blocks
 * written by hand. Generated data is packed, decoded through unpack_exact and compared byte for
 * byte; damaged or unknown blocks must return 0. Abort messages are caught in a shared list, so a
 * test can also tell a silent refusal from a reported one. The packed blocks begin with a two-byte
 * code, and their size, where the tests write it by hand, is the three bytes after it with the
 * high byte first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "assetgen/packers.h"
#include "cmn/abort.h"
#include "cmn/unpack.h"

namespace {

using namespace orb::cmn;
using assetgen::PackBytes;

// Held at file scope because capture is a plain function with no test object to reach. It outlives
// each test, so SetUp must empty it.
std::vector<std::string> reports;
int32_t capture(const char* text) {
    reports.emplace_back(text);
    return 0;
}

// Routes abort messages into reports for the length of one test. The filter is global to the
// library, so TearDown calls resetabort, which GoogleTest runs even when an ASSERT ended the test
// early.
class Unpacking : public testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        abortfilter = capture;
    }
    void TearDown() override { resetabort(); }
};

PackBytes text_like() {
    const char* words[] = {"the ",    "ball ", "kicks ", "goal ",   "behind ",
                           "umpire ", "\n",    "mark, ", "Quarter "};
    // A fixed seed makes the same text on every run, so a failure can be repeated. Whole words are
    // added until the size reaches 6000, so the result can run a few bytes over.
    std::mt19937 random(7);
    PackBytes out;
    while (out.size() < 6000)
        for (const char c : std::string(words[random() % 9]))
            out.push_back(static_cast<uint8_t>(c));
    return out;
}

PackBytes runs() {
    PackBytes out(40, 0); // a leading run of the initial fill byte
    // Each round adds a run of 3 to at most 92 equal bytes, for example 10 bytes of 37 when i is
    // 1. The patterns after it repeat with periods 2 and 3, which gives the LZ packer matches at
    // those offsets, and the six bytes from 0x51 to 0x5A share the high nibble 5, which suits the
    // nibble runs of the runs form.
    for (int i = 0; i < 60; ++i) {
        out.insert(out.end(), static_cast<size_t>(3 + i * 7 % 90), static_cast<uint8_t>(i * 37));
        out.insert(out.end(), {1, 2, 1, 2, 1, 2, 1, 2, 9, 8, 7, 9, 8, 7, 9, 8, 7});
        out.insert(out.end(), {0x51, 0x52, 0x5F, 0x50, 0x57, 0x5A, static_cast<uint8_t>(i)});
    }
    return out;
}

PackBytes random_bytes(size_t size) {
    // The size is the seed, so each size gives its own bytes but the same ones on every run.
    std::mt19937 random(static_cast<uint32_t>(size));
    PackBytes out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

// A 5-6-5 picture whose blocks each fit one block palette: flat, two colours with black, or a gradient
// of four.
std::vector<uint16_t> picture(uint32_t width, uint32_t height) {
    std::vector<uint16_t> pixels(width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Numbers the 4x4 blocks with 64 to a row, so every block has its own number while the
            // picture is at most 256 pixels wide.
            const uint32_t block = (y / 4) * 64 + x / 4;
            // Here a lies in 0x8000 to 0xFFFE and b in 1 to 0x7FFF. So a is always above b, as the
            // four-colour palette needs, and b is never black.
            const uint16_t a = static_cast<uint16_t>(0x8000 + block * 1237 % 0x7FFF);
            const uint16_t b = static_cast<uint16_t>(block * 331 % 0x7FFF + 1);
            uint16_t palette[4];
            blockpalette(a, b, palette); // a > b: the four-colour palette
            // Shifts the pattern from row to row, so each row of a block uses all four values of
            // k.
            const uint32_t k = (x + 3 * y) % 4;
            switch (block % 3) {
            case 0:
                pixels[y * width + x] = a;
                break;
            case 1:
                // Black comes from palette entry 3, which is 0 only when the first colour is not
                // above the second. A packer must therefore store this pair with the smaller
                // colour first.
                pixels[y * width + x] = k == 0 ? 0 : k == 1 ? b : a;
                break;
            default:
                pixels[y * width + x] = palette[k];
            }
        }
    return pixels;
}

PackBytes as_bytes(const std::vector<uint16_t>& pixels) {
    PackBytes out;
    // Low byte first, the order in which the block decoder writes its pixels.
    for (const uint16_t p : pixels)
        out.insert(out.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)});
    return out;
}

// Unpacks into a heap block of exactly `capacity` bytes, so the sanitizer sees any write past it, from
// an exact copy of the packed block.
struct Unpacked {
    uint32_t result;
    // Covers the full capacity, not just result bytes. The target starts zeroed, so bytes the
    // decoder did not write show as 0.
    PackBytes bytes;
};
Unpacked unpack_exact(const PackBytes& packed, size_t capacity, size_t length = SIZE_MAX,
                      const std::function<uint32_t(const void*, size_t, void*, size_t)>& decoder = unpack) {
    // The default SIZE_MAX becomes the whole block; a smaller length cuts the block short for the
    // damage tests.
    length = std::min(length, packed.size());
    const auto source = std::make_unique<uint8_t[]>(length + 1);
    std::copy(packed.begin(), packed.begin() + static_cast<long>(length), source.get());
    const auto target = std::make_unique<uint8_t[]>(capacity + 1);
    const uint32_t result = decoder(source.get(), length, target.get(), capacity);
    return {result, PackBytes(target.get(), target.get() + capacity)};
}

// Gives each packer and its options one signature, so the tests can loop over them; name labels
// the failures.
struct Packer {
    const char* name;
    std::function<PackBytes(const PackBytes&)> pack;
};
// The block packer is absent because it needs pixels and a width rather than plain bytes;
// ColourBlocks covers it. The short-header runs form is tested apart, since it goes straight to
// unpackruns.
const std::vector<Packer> packers = {
    {"lz", [](const PackBytes& d) { return assetgen::pack_lz(d); }},
    {"lz bit 0", [](const PackBytes& d) { return assetgen::pack_lz(d, true); }},
    {"huffman", [](const PackBytes& d) { return assetgen::pack_huffman(d); }},
    {"huffman sums", [](const PackBytes& d) { return assetgen::pack_huffman(d, 1, true); }},
    {"huffman double sums", [](const PackBytes& d) { return assetgen::pack_huffman(d, 2); }},
    {"pairs", [](const PackBytes& d) { return assetgen::pack_pairs(d); }},
    {"pairs bit 0", [](const PackBytes& d) { return assetgen::pack_pairs(d, true); }},
    {"runs", [](const PackBytes& d) { return assetgen::pack_runs(d); }},
};

TEST_F(Unpacking, EveryPackerRoundTripsGeneratedData) {
    // The random sizes 3000 to 3003 leave remainders 0 to 3 when divided by 4. LZ literal commands
    // carry multiples of 4, so these sizes make the stream end with different numbers of leftover
    // bytes.
    const std::vector<std::pair<const char*, PackBytes>> inputs = {{"text", text_like()},
                                                                   {"runs", runs()},
                                                                   {"random", random_bytes(3000)},
                                                                   {"random+1", random_bytes(3001)},
                                                                   {"random+2", random_bytes(3002)},
                                                                   {"random+3", random_bytes(3003)},
                                                                   {"picture", as_bytes(picture(64, 24))},
                                                                   {"empty", {}},
                                                                   {"one", {42}},
                                                                   {"long run", PackBytes(5000, 'z')}};
    for (const Packer& packer : packers)
        for (const auto& [name, data] : inputs) {
            SCOPED_TRACE(std::string(packer.name) + " of " + name);
            const PackBytes packed = packer.pack(data);
            // An ASSERT, because a wrong size in the header makes the decoding checks after it
            // meaningless.
            ASSERT_EQ(unpacksize(packed.data(), packed.size()), data.size());
            const Unpacked out = unpack_exact(packed, data.size());
            EXPECT_EQ(out.result, data.size());
            EXPECT_EQ(out.bytes, data);
        }
    // The short header of the runs form is read by its own decoder.
    const PackBytes data = runs();
    const Unpacked out = unpack_exact(assetgen::pack_runs(data, true), data.size(), SIZE_MAX, unpackruns);
    EXPECT_EQ(out.result, data.size());
    EXPECT_EQ(out.bytes, data);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Unpacking, LzUsesEveryCommandFormAndLeavesTheBytesAfterTheOutput) {
    // Walk the commands of the packer's output to see that it uses each form.
    std::set<std::string> forms;
    for (const PackBytes& data : {text_like(), runs(), random_bytes(3000), random_bytes(3001),
                                  random_bytes(3002), random_bytes(3003)}) {
        const PackBytes packed = assetgen::pack_lz(data);
        // Commands start after the five header bytes. Each pass reads one command, then skips its
        // own bytes and the literals stored right behind it.
        for (size_t at = 5; at < packed.size();) {
            const uint8_t b0 = packed[at];
            uint32_t offset = 0, literals = 0, size = 0;
            if (b0 < 0x80) {
                forms.insert("short match");
                // Two bits of b0 and the second byte give offsets 1 to 1024. The added 1 means a
                // stored 0 is the previous byte.
                offset = ((b0 & 0x60u) << 3) + packed[at + 1] + 1, literals = b0 & 3u, size = 2;
            } else if (b0 < 0xC0) {
                forms.insert("medium match");
                // Fourteen bits give offsets up to 16384; the top two bits of the second byte hold
                // the literal count.
                offset = ((packed[at + 1] & 0x3Fu) << 8) + packed[at + 2] + 1,
                literals = packed[at + 1] >> 6u;
                size = 3;
            } else if (b0 < 0xE0) {
                forms.insert("long match");
                // Seventeen bits give offsets up to 131072: bit 0x10 of b0 moves up to 0x10000,
                // above the two offset bytes.
                offset = ((b0 & 0x10u) << 12) + (packed[at + 1] << 8u) + packed[at + 2] + 1,
                literals = b0 & 3u;
                size = 4;
            } else if (b0 < 0xFC) {
                forms.insert("literals");
                // Counts go in steps of 4, from 4 at 0xE0 to 112 at 0xFB. The remaining 1 to 3
                // literals travel with a match or the end command.
                literals = (b0 & 0x1Fu) * 4 + 4, size = 1;
            } else {
                forms.insert("end " + std::to_string(b0 & 3));
                literals = b0 & 3u, size = 1;
            }
            // Offset 0 means the command was no match. Offsets this small overlap the bytes being
            // written, so the decoder must copy one byte after another.
            if (offset >= 1 && offset <= 3)
                forms.insert("offset " + std::to_string(offset));
            at += size + literals;
        }
    }
    EXPECT_EQ(forms, (std::set<std::string>{"short match", "medium match", "long match", "literals", "end 0",
                                            "end 1", "end 2", "end 3", "offset 1", "offset 2", "offset 3"}));

    // A destination with room after the output keeps those bytes.
    const PackBytes data = text_like();
    const PackBytes packed = assetgen::pack_lz(data);
    PackBytes target(data.size() + 8, 0xEE);
    EXPECT_EQ(unpack(packed.data(), packed.size(), target.data(), target.size()), data.size());
    EXPECT_EQ(PackBytes(target.begin(), target.begin() + static_cast<long>(data.size())), data);
    EXPECT_EQ(PackBytes(target.end() - 8, target.end()), PackBytes(8, 0xEE));
    EXPECT_EQ(unpacklz(packed.data(), packed.size(), nullptr, 0, 0), data.size()); // size only
}

TEST_F(Unpacking, HandMadeBlocks) {
    struct Case {
        const char* name;
        // For LZ, 0x1D 0x00 holds literal count 1 (low two bits), offset 1 and length 10 (the
        // middle three bits, 7, plus 3). The literal 'x' goes out first and is then copied 10
        // times, which makes 11 bytes.
        PackBytes packed;
        PackBytes expected;
    };
    // In the pairs block 0xFF is the escape and 2 the number of pairs. Code 0x80 opens to 0x81
    // 'c', and 0x81 to 'a' 'b', giving "abc"; 0xFF 'd' is an escaped literal and 0xFF 0 the end.
    // In the runs block 0x82 writes two fill bytes, at first 0; 0x41 'f' makes 'f' the fill and
    // writes one; 0x02 copies two literals; 0x81 writes the fill once. 0xC4 writes four bytes
    // sharing the high nibble of 0x35: 0x35, 0x31, 0x32, 0x37.
    const std::vector<Case> cases = {
        {"lz end without literals", {0x10, 0xFB, 0, 0, 0, 0xFC}, {}},
        {"lz end with three literals", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
        {"lz offset 1 length 10", {0x10, 0xFB, 0, 0, 11, 0x1D, 0x00, 'x', 0xFC}, PackBytes(11, 'x')},
        {"pairs expand depth first",
         {0x46, 0xFB, 0, 0, 4, 0xFF, 2, 0x80, 0x81, 'c', 0x81, 'a', 'b', 0x80, 0xFF, 'd', 0xFF, 0},
         {'a', 'b', 'c', 'd'}},
        {"runs of every kind",
         {0x4A, 0xFB, 0, 0, 10, 0x82, 0x41, 'f', 0x02, 'u', 'v', 0x81, 0xC4, 0x35, 0x12, 0x7F},
         {0, 0, 'f', 'u', 'v', 'f', 0x35, 0x31, 0x32, 0x37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Unpacked out = unpack_exact(c.packed, c.expected.size());
        EXPECT_EQ(out.result, c.expected.size());
        EXPECT_EQ(out.bytes, c.expected);
    }
}

TEST_F(Unpacking, ColourBlocks) {
    uint16_t colours[4];
    blockpalette(0x1234, 0x1234, colours); // c0 = c1
    EXPECT_EQ(colours[2], 0x1234);
    EXPECT_EQ(colours[3], 0);
    blockpalette(0x0821, 0x1863, colours); // c0 < c1: the average of each field
    // The fields are 1, 1, 1 and 3, 3, 3, so the average is 2, 2, 2, which packs to 0x1042.
    EXPECT_EQ(colours[2], 0x1042);
    EXPECT_EQ(colours[3], 0);
    blockpalette(0xFFFF, 0x0000, colours); // c0 > c1: thirds, each field in place
    // As fields this is 20, 41, 20 and the next is 10, 21, 10. Two thirds of 63 would be 42, so
    // these values fix the decoder's rounding as well as its weights.
    EXPECT_EQ(colours[2], 0xA534);
    EXPECT_EQ(colours[3], 0x52AA);

    // Two blocks with c0 = c1, each row using all four indices.
    PackBytes packed = {0x18, 0xFB, 0, 0, 64, 0, 0, 8};
    // Each 0xE4 is binary 11 10 01 00, read from the low bits up, so a row takes indices 0, 1, 2,
    // 3. Entries 0 to 2 are all 0x1234 and entry 3 is 0, hence the check on every fourth pixel.
    for (int block = 0; block < 2; ++block)
        packed.insert(packed.end(), {0x34, 0x12, 0x34, 0x12, 0xE4, 0xE4, 0xE4, 0xE4});
    const Unpacked out = unpack_exact(packed, 64);
    ASSERT_EQ(out.result, 64u);
    EXPECT_EQ(blocksize18(packed.data(), packed.size()), 64u);
    for (size_t pixel = 0; pixel < 32; ++pixel)
        EXPECT_EQ(out.bytes[pixel * 2] | out.bytes[pixel * 2 + 1] << 8, pixel % 4 == 3 ? 0 : 0x1234);

    // A width that is no multiple of 4 and a last band cut short: the edge pixels are dropped.
    const std::vector<uint16_t> pixels = picture(10, 6);
    // Ten by six pixels take three by two blocks, which cover 12 by 8; the output must still be
    // only 120 bytes.
    const PackBytes data = as_bytes(pixels);
    const Unpacked edge = unpack_exact(assetgen::pack_blocks(pixels, 10), data.size());
    EXPECT_EQ(edge.result, data.size());
    EXPECT_EQ(edge.bytes, data);
    const PackBytes picture_data = as_bytes(picture(64, 24));
    const Unpacked whole = unpack_exact(assetgen::pack_blocks(picture(64, 24), 64), picture_data.size());
    EXPECT_EQ(whole.bytes, picture_data);
}

// With the end marker first nothing is decoded, yet the result is the size in the header, so a
// decoder's return value does not count the bytes it wrote.
TEST_F(Unpacking, HuffmanEndAtOnceGivesTheHeadersSize) {
    PackBytes packed = assetgen::pack_huffman({});
    packed[4] = 5; // the header's size; the stream is escape, 0, 1
    const Unpacked out = unpack_exact(packed, 5);
    EXPECT_EQ(out.result, 5u);
}

TEST_F(Unpacking, UnknownCodesAndHeaderSizes) {
    const PackBytes unknown = {0x20, 0xFB, 0, 0, 1, 0};
    EXPECT_EQ(unpack_exact(unknown, 1).result, 0u);
    EXPECT_EQ(unpacksize(unknown.data(), unknown.size()), 0u);
    EXPECT_EQ(reports, (std::vector<std::string>{"unpack - INVALID PACK CODE (20fb)\n",
                                                 "unpacksize - INVALID PACK CODE (20fb)\n"}));
    reports.clear();
    // The second byte is 0x00 instead of 0xFB, so this is not taken for a packed block at all: the
    // result is 0 with no report. The check for empty reports further down covers these calls too.
    const PackBytes not_packed = {0x10, 0x00, 0, 0, 1, 0xFC};
    EXPECT_EQ(unpack_exact(not_packed, 1).result, 0u);
    EXPECT_EQ(unpacksize(not_packed.data(), not_packed.size()), 0u);
    // With checks off an unknown code still gives 0, but no message.
    librarychecks = 0;
    EXPECT_EQ(unpack_exact(unknown, 1).result, 0u);
    EXPECT_TRUE(reports.empty());
    // The bit-0 forms keep their size behind the extra field, where the decoders read it.
    const PackBytes data = text_like();
    for (const PackBytes& packed : {assetgen::pack_lz(data, true), assetgen::pack_huffman(data, 0, true),
                                    assetgen::pack_pairs(data, true)})
        EXPECT_EQ(unpacksize(packed.data(), packed.size()), data.size());
}

TEST_F(Unpacking, DamagedBlocksGiveZeroWithinTheirBuffers) {
    const PackBytes data = text_like();
    // Kept small because every prefix of the packed block is decoded in turn, so the work grows
    // with the square of its size.
    const PackBytes small = random_bytes(300);
    for (const Packer& packer : packers) {
        SCOPED_TRACE(packer.name);
        const PackBytes packed = packer.pack(small);
        // Cut short anywhere before its padding, the block is refused.
        for (size_t length = 0; length + 1 < packed.size(); ++length)
            ASSERT_EQ(unpack_exact(packed, small.size(), length).result, 0u) << length;
        // A size above the destination.
        const PackBytes big = packer.pack(data);
        // One byte too little room must refuse the whole block rather than fill what fits.
        EXPECT_EQ(unpack_exact(big, data.size() - 1).result, 0u);
    }
    const std::vector<uint16_t> pixels = picture(16, 8);
    const PackBytes blocks = assetgen::pack_blocks(pixels, 16);
    // Unlike the loop above, this one goes up to the last byte, so a block picture missing even
    // one byte is refused.
    for (size_t length = 0; length < blocks.size(); ++length)
        ASSERT_EQ(unpack_exact(blocks, pixels.size() * 2, length).result, 0u) << length;
    EXPECT_EQ(unpack_exact(blocks, pixels.size() * 2 - 1).result, 0u);

    // The first match asks for 4 bytes at offset 1 when nothing has been written. In the second
    // block four literals already fill the 4 bytes before a match of 4 follows. 0xC8 asks for 8
    // bytes where 4 fit. The two pair loops would expand without end if the decoder did not stop
    // them.
    const std::vector<PackBytes> lying = {
        {0x10, 0xFB, 0, 0, 4, 0x04, 0x00, 0xFC},                           // a match before the start
        {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd', 0x04, 0x00, 0xFC}, // a match past the end
        {0x46, 0xFB, 0, 0, 4, 0xFF, 1, 0x80, 0x80, 'a', 0x80, 0xFF, 0},    // a pair that holds itself
        {0x46, 0xFB, 0, 0, 4, 0xFF, 2, 0x80, 0x81, 'a', 0x81, 0x80, 'b', 0x80, 0xFF, 0}, // a loop of two
        {0x4A, 0xFB, 0, 0, 4, 0xC8, 0x11, 0x22, 0x33, 0x44}, // a nibble run past the end
        {0x18, 0xFB, 0, 0, 4, 0, 0, 0},                      // width 0
    };
    // The capacity equals the size in each header, so the refusal has to come from the contents
    // and not from the size check.
    for (const PackBytes& packed : lying)
        EXPECT_EQ(unpack_exact(packed, 4).result, 0u);
    // Huffman code lengths that overfill the code space.
    PackBytes overfull = assetgen::pack_huffman(small);
    // Byte 5 is the escape, so the description of the code lengths starts at this byte.
    overfull[6] = 0xFF;
    EXPECT_EQ(unpack_exact(overfull, small.size()).result, 0u);
    // Damaged data is refused silently; only an unknown pack code is reported.
    EXPECT_TRUE(reports.empty());
}

TEST_F(Unpacking, PackersNestPairsAndEscapeHuffmanLiterals) {
    // Pair codes made of pair codes.
    const PackBytes pairs = assetgen::pack_pairs(text_like());
    std::set<uint8_t> codes;
    // Byte 6 is the number of pairs, and each entry from byte 7 on is a code and its two halves.
    // All codes are gathered before the halves are looked up, since a pair may refer to one listed
    // later.
    for (uint32_t i = 0; i < pairs[6]; ++i)
        codes.insert(pairs[7 + 3 * i]);
    bool nested = false;
    for (uint32_t i = 0; i < pairs[6]; ++i)
        nested = nested || codes.count(pairs[8 + 3 * i]) != 0 || codes.count(pairs[9 + 3 * i]) != 0;
    EXPECT_TRUE(nested);
    // Random bytes hold every value, so the Huffman escape byte itself must go out as an escaped literal.
    const PackBytes data = random_bytes(3000);
    const PackBytes packed = assetgen::pack_huffman(data);
    EXPECT_NE(std::find(data.begin(), data.end(), packed[5]), data.end());
    EXPECT_EQ(unpack_exact(packed, data.size()).bytes, data);
}

} // namespace
