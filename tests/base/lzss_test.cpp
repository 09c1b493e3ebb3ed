/*
 * Tests the LZSS coder and the image and text-file routines built on it. Streams come from
 * lzss_encode, from a bit-by-bit writer, or from a pseudo-random generator, so that the decoder
 * also meets streams the encoder would not write. Encoder output is decoded from memory and from a
 * file, and is compared byte for byte with that of a slow exhaustive search. The image tests run
 * in a fixture that watches the tracked block count and checks that the reader closes its file.
 */
#include "base/lzss.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/heap.h"
#include "host/paths.h"
#include "platform/binary_io.h"
#include "support/support.h"

using namespace orb::base;

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// A linear congruential generator: the same seed gives the same bytes on every run, so a failing
// case can be repeated. The 32-bit arithmetic wraps by design, and bits 16 to 23 are used because
// the low bits of such a generator repeat after short periods.
std::vector<uint8_t> pseudo_random(size_t count, uint32_t seed) {
    std::vector<uint8_t> out(count);
    for (uint8_t& byte : out) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// A stream written field by field, for streams the encoder would not write.
class Stream {
public:
    Stream& literal(uint8_t value) { return bits(1, 1).bits(value, 8); }
    // A copy takes 17 bits: flag 0, a 12-bit window position and a 4-bit length counted from
    // LZSS_MIN_MATCH. A length below that minimum would wrap in the subtraction and leave a wrong
    // field, so callers must not pass one.
    Stream& copy(uint32_t position, uint32_t length) {
        return bits(0, 1).bits(position, 12).bits(length - LZSS_MIN_MATCH, 4);
    }
    // The end marker is a copy flag with position 0 and no length field. That is why no copy can
    // start at window position 0.
    Stream& end() { return bits(0, 1).bits(0, 12); }
    std::vector<uint8_t> bytes() const {
        // Rounds up to whole bytes and leaves the unused low bits zero: the 13 bits of a lone end
        // marker become 2 bytes.
        std::vector<uint8_t> out((bit_count + 7) / 8);
        for (size_t bit = 0; bit < bit_count; ++bit)
            if (stream_bits[bit])
                out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        return out;
    }

private:
    // Appends the low `count` bits of the value, highest first, matching bytes(), which puts the
    // first bit at 0x80. Returning the stream lets the fields be chained.
    Stream& bits(uint32_t value, uint32_t count) {
        for (uint32_t bit = count; bit-- > 0; ++bit_count)
            stream_bits.push_back(((value >> bit) & 1) != 0);
        return *this;
    }
    std::vector<bool> stream_bits;
    size_t bit_count = 0;
};

std::vector<uint8_t> decode_all(const std::vector<uint8_t>& stream,
                                LzssStatus expected = LzssStatus::Complete) {
    // A 17-bit copy yields at most 17 bytes and a 9-bit literal yields one, so a stream gives no
    // more than one byte per bit, or eight per byte. The extra byte keeps the buffer from being
    // empty.
    std::vector<uint8_t> out(stream.size() * 8 + 1);
    const LzssResult result = lzss_decode(stream, out.data(), out.size());
    EXPECT_EQ(result.status, expected);
    out.resize(result.length);
    return out;
}

// An open file holding `bytes`, read from the start.
std::FILE* file_holding(const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Switching one stream from writing to reading needs a repositioning call between the two, and
    // the rewind also flushes what fwrite buffered. The caller has to see that the file gets
    // closed, which deletes it.
    std::rewind(file);
    return file;
}

// Runs, short-distance repeats and far repeats mixed with noise: matches that overlap what they produce
// and reach back across the window's wrap.
std::vector<uint8_t> repetitive(size_t count, uint32_t seed) {
    std::vector<uint8_t> out;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    while (out.size() < count) {
        const uint32_t kind = next() % 4;
        // The first byte has to be a literal: with nothing produced yet there is nothing to
        // repeat, and the remainder by out.size() below would divide by zero.
        if (kind == 0 || out.empty()) {
            out.push_back(static_cast<uint8_t>(next()));
            continue;
        }
        // Kind 1 repeats from 1 to 3 bytes back, which gives runs and tight overlaps. The other
        // kinds reach up to 5000 back, farther than a 12-bit position can name, so some repeats
        // lie outside the window.
        const size_t distance = kind == 1 ? 1 + next() % 3 : 1 + next() % std::min<size_t>(out.size(), 5000);
        const size_t length = 1 + next() % 30;
        // The source moves along with the growing output, so distance 1 and length 4 turn "a" into
        // "aaaaa". A distance larger than the output so far ends the loop at once and adds
        // nothing.
        for (size_t index = 0; index < length && distance <= out.size(); ++index)
            out.push_back(out[out.size() - distance]);
    }
    out.resize(count);
    return out;
}

// The encoder's choice made the plain way: every window position tried at every byte, the longest
// copy kept, the nearest of equally long ones.
std::vector<uint8_t> encode_by_full_search(const std::vector<uint8_t>& data) {
    // The window starts as zeros and the first byte goes to position 1, because the decoder
    // assumes the same. Any other start would name different positions in the copies.
    std::vector<uint8_t> window(LZSS_WINDOW_SIZE, 0);
    uint32_t at = 1;
    Stream stream;
    size_t next = 0;
    while (next < data.size()) {
        // Near the end of the data the match may not run past the last byte, so the limit shrinks
        // with what is left.
        const size_t ahead = std::min<size_t>(LZSS_MAX_MATCH, data.size() - next);
        uint32_t best = 0, best_from = 0;
        // Going outward from the nearest position and replacing the best only when a copy is
        // strictly longer leaves the nearest of equal ones. The last step, a full window back, is
        // the write position itself, which still holds the oldest byte.
        for (uint32_t back = 1; back <= LZSS_WINDOW_SIZE; ++back) {
            const uint32_t from = (at - back) % LZSS_WINDOW_SIZE;
            // A copy starting at 0 would read as the end marker. One that starts earlier may still
            // run through position 0.
            if (from == 0)
                continue;
            uint32_t length = 0;
            // A copy that reaches the write position reads the bytes it has just made.
            while (length < ahead && (length < back ? window[(from + length) % LZSS_WINDOW_SIZE]
                                                    : data[next + length - back]) == data[next + length])
                ++length;
            if (length > best) {
                best = length;
                best_from = from;
            }
        }
        const size_t taken = best >= LZSS_MIN_MATCH ? best : 1;
        if (best >= LZSS_MIN_MATCH)
            stream.copy(best_from, best);
        else
            stream.literal(data[next]);
        // Each byte consumed enters the window, whether it went out as a literal or within a copy,
        // since the decoder stores both.
        for (size_t index = 0; index < taken; ++index) {
            window[at] = data[next++];
            at = (at + 1) % LZSS_WINDOW_SIZE;
        }
    }
    return stream.end().bytes();
}

// Asking for the descriptor flags fails once the descriptor is closed. The answer holds only while
// no other open has reused the number.
bool descriptor_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(Lzss, EncoderAndDecoderRoundTrip) {
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "Round " + std::to_string(line % 23) + ": the ball is bounced in the centre square.\n";
    // These 4095 bytes fill positions 1 to 4095, so the first X lands at position 0 and its Y at
    // 1.
    std::vector<uint8_t> only_at_zero(4095, 'b');
    // The second "XY" matches only at window position 0, which the stream cannot name.
    for (const char* tail : {"XY", "XY"})
        only_at_zero.insert(only_at_zero.end(), tail, tail + 2);
    std::vector<uint8_t> few_letters = pseudo_random(12000, 3);
    for (uint8_t& byte : few_letters)
        byte &= 3;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"zeros", std::vector<uint8_t>(300, 0)},
        {"4097 equal bytes", std::vector<uint8_t>(4097, 0xEE)},
        {"text", bytes_of(text)},
        {"pseudo-random", pseudo_random(9000, 7)},
        {"match only at window position 0", only_at_zero},
        {"repeats near and far", repetitive(20000, 5)},
        {"four letters, many equal copies", few_letters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = lzss_encode(c.data);
        EXPECT_EQ(decode_all(stream), c.data);
        std::FILE* file = file_holding(stream);
        // The spare byte lets a decoder that produces one byte too many show up as a wrong length
        // instead of an overrun.
        std::vector<uint8_t> out(c.data.size() + 1);
        const LzssResult result = lzss_decode(out.data(), out.size(), file);
        std::fclose(file);
        EXPECT_EQ(result.status, LzssStatus::Complete);
        out.resize(result.length);
        EXPECT_EQ(out, c.data);
    }
    // The search finds exactly the copies a search of the whole window finds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lzss_encode(c.data), encode_by_full_search(c.data));
    }
    // Repeats are found: long runs and repeated text shrink well below their size.
    EXPECT_LT(lzss_encode(std::vector<uint8_t>(4097, 0xEE)).size(), 600u);
    // The lines recur every 23, or 1186 bytes, which is well inside the window, so nearly all of
    // the text can go out as copies.
    EXPECT_LT(lzss_encode(bytes_of(text)).size(), text.size() / 4);
}

TEST(Lzss, ArbitraryStreamsStayWithinTheOutput) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // Stream lengths run from 1 to 97 bytes and capacities from 0 to 39, so seeds divisible by
        // 40 also try an output with no room at all.
        const std::vector<uint8_t> stream = pseudo_random(1 + seed % 97, seed);
        // Exactly sized, so that the sanitizer sees any write past it.
        std::vector<uint8_t> out(seed % 40);
        const LzssResult result = lzss_decode(stream, out.data(), out.size());
        EXPECT_LE(result.length, out.size());
        if (result.status == LzssStatus::Complete) {
            // A complete stream decodes to the same bytes with room to spare.
            std::vector<uint8_t> again(out.size() + 64);
            EXPECT_EQ(lzss_decode(stream, again.data(), again.size()).length, result.length);
        }
    }
}

TEST(Lzss, TheEmptyStreamIsTheEndMarkerAlone) {
    // Flag 0 and twelve zero position bits make 13 bits, padded to 16. In the 0x07 below, the top
    // five bits finish the marker and the three set bits lie after it.
    EXPECT_EQ(lzss_encode({}), (std::vector<uint8_t>{0x00, 0x00}));
    EXPECT_EQ(Stream().end().bytes(), (std::vector<uint8_t>{0x00, 0x00}));
    EXPECT_TRUE(decode_all({0x00, 0x00}).empty());
    // Bits after the marker are not read.
    EXPECT_TRUE(decode_all({0x00, 0x07, 0xFF}).empty());
}

TEST(Lzss, CopiesReadWhatTheyProduceAndUnwrittenPositionsReadZero) {
    // 'a' lands at position 1; a copy of 5 from there repeats it as it goes.
    EXPECT_EQ(decode_all(Stream().literal('a').copy(1, 5).end().bytes()), bytes_of("aaaaaa"));
    // With 'a' at position 1 and 'b' at 2, the copy reads a, b and then its own output a, b, a.
    EXPECT_EQ(decode_all(Stream().literal('a').literal('b').copy(1, 5).end().bytes()), bytes_of("abababa"));
    // Position 100 has not been written in this stream.
    EXPECT_EQ(decode_all(Stream().literal('x').copy(100, 3).end().bytes()),
              (std::vector<uint8_t>{'x', 0, 0, 0}));
    // The longest copy, reaching round the end of the window.
    const std::vector<uint8_t> copied = decode_all(Stream().copy(4090, 17).end().bytes());
    // The copy reads positions 4090 to 4095 and then 0 to 10. From position 1 on it meets bytes it
    // has just written itself, which are zeros as well.
    EXPECT_EQ(copied, std::vector<uint8_t>(17, 0));
}

TEST(Lzss, StreamsWithoutEndOrBeyondTheOutputAreReported) {
    // The two literals take 18 bits, padded to 24. The six zero bits left over look like the start
    // of an end marker but are too few for one.
    const std::vector<uint8_t> unfinished = Stream().literal('a').literal('b').bytes();
    std::vector<uint8_t> out(8, 0xCC);
    LzssResult result = lzss_decode(unfinished, out.data(), out.size());
    EXPECT_EQ(result.status, LzssStatus::Truncated);
    EXPECT_EQ(result.length, 2u);
    // Cut inside a copy's fields.
    result = lzss_decode(std::vector<uint8_t>{0x30}, out.data(), out.size());
    // 0x30 holds the copy flag and only seven of the twelve position bits.
    EXPECT_EQ(result.status, LzssStatus::Truncated);

    // Nothing is written past the capacity, by a literal or inside a copy.
    for (const std::vector<uint8_t>& stream :
         {Stream().literal(1).literal(2).literal(3).literal(4).end().bytes(),
          Stream().literal(1).copy(1, 9).end().bytes()}) {
        // The buffer is larger than the capacity of 3 passed in, so byte 3 acts as a guard. In the
        // second stream the limit falls inside the copy, after two of its nine bytes.
        std::vector<uint8_t> guarded(6, 0xCC);
        result = lzss_decode(stream, guarded.data(), 3);
        EXPECT_EQ(result.status, LzssStatus::Overrun);
        EXPECT_EQ(result.length, 3u);
        EXPECT_EQ(guarded[3], 0xCC);
    }
}

// Requires the tracked block count to be the same after a test as before it, so a test must free
// each image it receives.
class CazImage : public testing::Test {
protected:
    void SetUp() override { blocks = orb::base::tracked_block_count(); }
    void TearDown() override { EXPECT_EQ(orb::base::tracked_block_count(), blocks); }

    // Reads the bytes as an image file and checks that the file was closed.
    uint8_t* read(const std::vector<uint8_t>& file_bytes, uint32_t* width, uint32_t* height) {
        std::FILE* file = file_holding(file_bytes);
        // The descriptor is noted beforehand because the FILE pointer may not be used once
        // read_caz_image has closed it.
        const int fd = ::fileno(file);
        uint8_t* pixels = read_caz_image(file, width, height);
        EXPECT_FALSE(descriptor_open(fd)) << "the file was left open";
        return pixels;
    }

    uint32_t blocks = 0;
};

TEST_F(CazImage, ReadsTheImageItsSizesPromise) {
    // Four bytes for each pixel of a 3 by 5 image, 60 in all.
    const std::vector<uint8_t> pixels = pseudo_random(3 * 5 * 4, 11);
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* image = read(encode_caz_image(3, 5, pixels), &width, &height);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 5u);
    EXPECT_EQ(std::vector<uint8_t>(image, image + pixels.size()), pixels);
    orb::base::free_memory(image);
    // Without places for the sizes.
    image = read(encode_caz_image(3, 5, pixels), nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    orb::base::free_memory(image);
}

TEST_F(CazImage, RefusesImagesWhoseStreamOrSizesDoNotHoldTogether) {
    const std::vector<uint8_t> pixels = pseudo_random(4 * 4 * 4, 3);
    std::vector<uint8_t> longer = pixels;
    longer.push_back(9);
    std::vector<uint8_t> unfinished = encode_caz_image(4, 4, pixels);
    // The marker's 13 bits are followed by at most 7 padding bits, so dropping 16 bits always cuts
    // into the marker.
    unfinished.resize(unfinished.size() - 2);
    orb::platform::ByteWriter huge;
    // Multiplied together and by four, these sizes overflow 64 bits, so a size check done after
    // the multiplication could accept a small wrapped result.
    huge.u32(0xFFFFFFFF);
    huge.u32(0xFFFFFFFF);
    huge.zeros(64);
    orb::platform::ByteWriter beyond_stream;
    // The header asks for 1000 * 1000 * 4 = 4,000,000 bytes while the stream holds 16.
    beyond_stream.u32(1000);
    beyond_stream.u32(1000);
    beyond_stream.bytes(lzss_encode(std::vector<uint8_t>(16, 0)));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    const std::vector<Case> cases = {
        {"fewer bytes", encode_caz_image(4, 4, std::span(pixels).first(60))},
        {"more bytes", encode_caz_image(4, 4, longer)},
        {"no end marker", unfinished},
        {"short header", {4, 0, 0, 0, 4, 0}},
        {"zero width", encode_caz_image(0, 4, {})},
        {"overflowing sizes", huge.take()},
        {"more than the stream can hold", beyond_stream.take()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.file, nullptr, nullptr), nullptr);
        // Counted inside the loop as well, so that a leak is reported under the name of the case
        // that caused it.
        EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    }
}

TEST(Lzss, TextFilesConvertToTheirCompressedFormAndBack) {
    orbtest::TempDir dir;
    // The bare file names used below are resolved against this directory. It is a setting of the
    // whole process, hence the reset at the end.
    host::set_install_dir(dir.path());
    std::string text;
    for (int line = 0; line < 50; ++line)
        text += "Kick " + std::to_string(line) + " goes long.\n";
    dir.write("hint.txt", text);
    EXPECT_EQ(compress_text_file("hint.txt", "hint.caz"), 1);
    EXPECT_LT(orbtest::read_file(dir.path() + "/hint.caz").size(), text.size());
    EXPECT_EQ(expand_caz_file("hint.caz", "back.txt"), 1);
    EXPECT_EQ(orbtest::read_file(dir.path() + "/back.txt"), text);

    EXPECT_EQ(compress_text_file("missing.txt", "x.caz"), 0);
    dir.write("broken.caz", std::string("\xFF\xFF", 2));
    // The two bytes hold one full literal, then a literal flag with six of its eight bits, so the
    // stream ends early and the conversion must return 0.
    EXPECT_EQ(expand_caz_file("broken.caz", "y.txt"), 0);
    host::reset_paths();
}
