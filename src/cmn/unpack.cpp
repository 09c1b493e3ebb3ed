/*
 * Expands blocks packed by one of several methods, chosen by the first byte with its lowest bit
 * cleared. unpack and unpacksize check the code, and unpack hands the whole block, header
 * included, to the unpacker for it. Each unpacker compares the size stored in the header with the
 * caller's capacity before it writes, then reads and writes through small cursors whose bad flag
 * stays set after the first overrun. Success returns the stored size and failure 0, so an empty
 * block cannot be told from a damaged one.
 */
#include "cmn/unpack.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cmn/abort.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\unpack";
constexpr int MAX_PAIR_DEPTH = 256;

// Reads within the block; any read past its end marks the block damaged.
struct Input {
    // The cursor does not pass the length, so length - at cannot wrap. A read past the end gives 0
    // and sets the flag, which stays set: callers may read several fields and test once, but must
    // test before trusting a zero.
    const uint8_t* data;
    size_t length;
    size_t at = 0;
    bool bad = false;

    uint8_t byte() {
        if (at >= length) {
            bad = true;
            return 0;
        }
        return data[at++];
    }
    // Most significant byte first: the bytes 01 02 03 give 0x010203. With n up to 4 the value
    // fits.
    uint32_t big(int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = value << 8 | byte();
        return value;
    }
};

// Writes within the unpacked size; a write past it marks the block damaged.
struct Output {
    // Here size is the unpacked size from the header, already checked against the capacity, so
    // staying within it also stays within the caller's buffer.
    uint8_t* data;
    size_t size;
    size_t at = 0;
    bool bad = false;

    bool room(size_t count) {
        // Comparing with the space left avoids an overflow that at + count could have. Once the
        // flag is set, each later request fails too, even one that would fit.
        if (count > size - at)
            bad = true;
        return !bad;
    }
    // A byte that does not fit is dropped without a word, so loops that call this must look at the
    // flag.
    void put(uint8_t value) {
        if (room(1))
            data[at++] = value;
    }
};

bool known_code(uint8_t code) {
    // Bit 0 is masked off because it does not change the method: 0x10 and 0x11 are both accepted
    // here.
    switch (code & 0xFE) {
    case 0x10:
    case 0x18:
    case 0x30:
    case 0x32:
    case 0x34:
    case 0x46:
    case 0x4A:
        return true;
    default:
        return false;
    }
}

// The bit-0 forms of these codes keep a 3-byte field before the size.
size_t size_offset(uint8_t code) {
    // For 0x10 the size starts at byte 2, for 0x11 at byte 5. The odd forms 0x19 and 0x4B have no
    // such field and keep the size at byte 2.
    const uint8_t base = code & 0xFE;
    const bool extra =
        (code & 1) != 0 && (base == 0x10 || base == 0x30 || base == 0x32 || base == 0x34 || base == 0x46);
    return extra ? 5 : 2;
}

// Reads packed[0] unchecked, so the caller must have at least one byte. A block too short for its
// size field gives 0.
uint32_t header_size(const uint8_t* packed, size_t length) {
    const size_t at = size_offset(packed[0]);
    if (length < at + 3)
        return 0;
    return static_cast<uint32_t>(packed[at]) << 16 | static_cast<uint32_t>(packed[at + 1]) << 8 |
           packed[at + 2];
}

void report_code(const char* format, const uint8_t* packed, size_t length) {
    // Speaks up only when library checks are on and the two bytes look like a pack code: the
    // second is 0xFB and the first lies between 0x10 and 0x7F. Other data is refused silently, so
    // callers can try unpacking something that may not be packed.
    if (librarychecks.load() == 0 || length < 2 || packed[0] < 0x10 || packed[0] > 0x7F || packed[1] != 0xFB)
        return;
    LIBABORT(SOURCE, format, static_cast<unsigned>(packed[0] << 8 | packed[1]));
}

// ---- 0x10: byte-oriented LZ ----

uint32_t lz(Input& in, Output& out) {
    // Copies bytes straight from the input. Both sides are checked before the copy, so a damaged
    // count moves neither cursor.
    const auto literals = [&](size_t count) {
        if (!out.room(count) || in.length - in.at < count) {
            out.bad = in.bad = true;
            return;
        }
        std::memcpy(out.data + out.at, in.data + in.at, count);
        out.at += count;
        in.at += count;
    };
    // Repeats output already written, offset bytes back. Each caller adds 1 to its offset, so 0
    // cannot occur; an offset reaching before the start of the output is refused. Offset 1 repeats
    // the last byte count times.
    const auto match = [&](size_t offset, size_t count) {
        if (offset > out.at || !out.room(count)) {
            out.bad = true;
            return;
        }
        // Byte by byte: short offsets overlap what they copy.
        for (size_t i = 0; i < count; ++i, ++out.at)
            out.data[out.at] = out.data[out.at - offset];
    };
    while (!in.bad && !out.bad) {
        const uint32_t b0 = in.byte();
        if (in.bad)
            break;
        // Two-byte command: up to 3 literals, then 3 to 10 bytes from at most 1024 back. The bytes
        // 25 10 mean 1 literal, then 1 + 3 = 4 bytes from 256 + 16 + 1 = 273 back.
        if (b0 < 0x80) {
            const uint32_t b1 = in.byte();
            literals(b0 & 3);
            match(((b0 & 0x60) << 3) + b1 + 1, ((b0 >> 2) & 7) + 3);
        } else if (b0 < 0xC0) {
            const uint32_t b1 = in.byte();
            const uint32_t b2 = in.byte();
            literals(b1 >> 6);
            match(((b1 & 0x3F) << 8) + b2 + 1, (b0 & 0x3F) + 4);
        } else if (b0 < 0xE0) {
            const uint32_t b1 = in.byte();
            const uint32_t b2 = in.byte();
            const uint32_t b3 = in.byte();
            literals(b0 & 3);
            match(((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1, ((b0 & 0x0C) << 6) + b3 + 5);
        } else if (b0 < 0xFC) {
            // Literals alone, in steps of four: 0xE0 copies 4 and 0xFB copies 27 * 4 + 4 = 112.
            // Remainders of 1 to 3 are carried by the other commands.
            literals((b0 & 0x1F) * 4 + 4);
        } else {
            // Codes 0xFC to 0xFF end the block after their last 0 to 3 literals. This is the only
            // way out that reports success; input that stops without such a code fails.
            literals(b0 & 3);
            return in.bad || out.bad ? 0 : 1;
        }
    }
    return 0;
}

// ---- 0x18: 4 x 4 colour blocks ----

uint16_t mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    // Blends two 5-6-5 colours with weights in 65536ths. Each field is masked before and after, so
    // the fraction of one cannot spill into its neighbour. Red 31 against 0 with weight 43690
    // gives 20, the two thirds rounded down.
    uint32_t result = 0;
    for (const uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu})
        result |= static_cast<uint32_t>(
                      (static_cast<uint64_t>(wa) * (a & mask) + uint64_t{wb} * (b & mask)) >> 16) &
                  mask;
    return static_cast<uint16_t>(result);
}

std::array<uint16_t, 4> block_colours(uint16_t c0, uint16_t c1) {
    // The order of the two colours selects the mode. If c0 is not greater, the third colour is
    // their average and the fourth is 0; 0x0000 and 0xFFFF average to 0x7BEF. Otherwise the two
    // extra colours lie a third and two thirds of the way between them; the weights add up to
    // 65536.
    if (c0 <= c1) {
        uint32_t average = 0;
        for (const uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu})
            average |= (((c0 & mask) + (c1 & mask)) / 2) & mask;
        return {c0, c1, static_cast<uint16_t>(average), 0};
    }
    return {c0, c1, mix(c0, c1, 43690, 21846), mix(c0, c1, 21846, 43690)};
}

// ---- 0x30, 0x32, 0x34: canonical Huffman ----

struct Bits {
    // Reads bits from the top of each byte downwards. The position is 64 bits wide so that a bit
    // count does not overflow where size_t has 32 bits.
    const uint8_t* data;
    size_t length;
    uint64_t position = 0; // in bits
    bool bad = false;

    // Bits past the end appear as zeros and do not count as an error, because the last code may be
    // shorter than the 16 bits looked at. skip reports the overrun if the code itself goes past
    // the end.
    uint32_t peek16() const {
        uint32_t window = 0;
        for (uint64_t bit = position; bit < position + 16; ++bit) {
            const size_t byte = static_cast<size_t>(bit >> 3);
            window = window << 1 | (byte < length ? (data[byte] >> (7 - (bit & 7))) & 1 : 0);
        }
        return window;
    }
    void skip(uint32_t count) {
        position += count;
        if (position > uint64_t{length} * 8)
            bad = true;
    }
    uint32_t read(uint32_t count) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t byte = static_cast<size_t>(position >> 3);
            if (byte >= length) {
                bad = true;
                return 0;
            }
            value = value << 1 | ((data[byte] >> (7 - (position & 7))) & 1);
            ++position;
        }
        return value;
    }
    // A variable-length number: z zeros, a one, then z + 2 bits, to which 2^(z + 2) - 4 is added
    // so that the ranges join without overlap. No zeros covers 0 to 3, one zero 4 to 11, two zeros
    // 12 to 27. The bits 1 10 give 2, and 0 1 101 give 5 + 4 = 9.
    uint32_t number() {
        uint32_t zeros = 0;
        while (!bad && read(1) == 0)
            if (++zeros > 29) // the value would not fit 32 bits
                bad = true;
        if (bad)
            return 0;
        const uint32_t n = zeros + 2;
        return static_cast<uint32_t>(read(n) + (uint64_t{1} << n) - 4);
    }
};

uint32_t huffman(const uint8_t* packed, size_t length, uint8_t* destination, size_t capacity,
                 uint32_t* result) {
    Bits bits{packed, length};
    // Bit 8 of the code word is bit 0 of the block's first byte; when it is set, the 3-byte field
    // before the size is passed over.
    const uint32_t code_word = bits.read(16);
    if ((code_word & 0x100) != 0)
        bits.read(24);
    const uint32_t size = bits.read(8) << 16 | bits.read(16);
    const uint32_t escape = bits.read(8);
    if (bits.bad || size > capacity)
        return 0;
    *result = size;

    // Code lengths: first code and symbol count per length, up to a full code space.
    std::array<uint32_t, 17> first{}, count{}, base{};
    uint32_t code = 0, symbols = 0;
    uint32_t longest = 0;
    for (uint32_t l = 1;; ++l) {
        // Lengths stop at 16, the width of the window that decode looks at. Tables that have not
        // filled the code space by then are refused.
        if (l > 16)
            return 0;
        code <<= 1;
        const uint32_t n = bits.number();
        // Refuses more than 256 symbols in all, and more codes of a length than are still free.
        // These checks keep the symbol index below within its array.
        if (bits.bad || n > 256 - symbols || code + n > (1u << l))
            return 0;
        first[l] = code, count[l] = n, base[l] = symbols;
        code += n, symbols += n;
        // Example: one code of length 1 and two of length 2 give the codes 0, 10 and 11. After
        // length 2 code is 4, and 4 << 14 is 0x10000, so the space is full and the list ends. A
        // full space means that any 16 bits start with a valid code.
        if (n != 0 && (code << (16 - l)) == 0x10000) {
            longest = l;
            break;
        }
    }
    // Symbols in code order, each the (d + 1)-th unused value after the previous one.
    std::array<uint8_t, 256> symbol{};
    std::array<bool, 256> used{};
    // Starting from 255 makes the first step land on 0. A first number of 65 therefore yields the
    // value 65, and a following 0 yields 66.
    uint32_t previous = 255;
    for (uint32_t i = 0; i < symbols; ++i) {
        uint32_t d = bits.number();
        if (bits.bad)
            return 0;
        // 256 - i values are still unused, so the remainder keeps the search within one round.
        // used must be tested before d is decremented, or taken values would be counted too.
        d %= 256 - i;
        uint32_t value = previous;
        for (;;) {
            value = (value + 1) & 0xFF;
            if (!used[value] && d-- == 0)
                break;
        }
        used[value] = true;
        symbol[i] = static_cast<uint8_t>(value);
        previous = value;
    }
    // Left-aligned limits find a code's length; short codes come from one table look-up.
    std::array<uint32_t, 17> limit{};
    // A limit is the first 16-bit window too large for codes of that length. With the codes 0, 10
    // and 11 they are 0x8000 and 0x10000, so a window of 0xC000 has length 2. A length without
    // codes repeats the limit before it and thus matches nothing new.
    for (uint32_t l = 1; l <= longest; ++l)
        limit[l] = (first[l] + count[l]) << (16 - l);
    std::array<uint16_t, 256> table{}; // symbol << 8 | length, 0 for a longer code
    for (uint32_t top = 0; top < 256; ++top)
        for (uint32_t l = 1; l <= 8 && l <= longest; ++l)
            if ((top << 8) < limit[l]) {
                // The code's distance from the first of its length, added to that length's base,
                // gives the symbol. A stored length is at least 1, so an entry for symbol 0 is not
                // mistaken for the empty mark.
                table[top] = static_cast<uint16_t>(symbol[base[l] + (top >> (8 - l)) - first[l]] << 8 | l);
                break;
            }
    const auto decode = [&]() -> uint32_t {
        const uint32_t window = bits.peek16();
        const uint16_t entry = table[window >> 8];
        if (entry != 0) {
            bits.skip(entry & 0xFF);
            return entry >> 8;
        }
        // An empty entry has ruled out lengths up to 8, so the search begins at 9.
        for (uint32_t l = 9; l <= longest; ++l)
            if (window < limit[l]) {
                bits.skip(l);
                return symbol[base[l] + (window >> (16 - l)) - first[l]];
            }
        bits.bad = true;
        return 0;
    };

    Output out{destination, size};
    for (;;) {
        const uint32_t value = decode();
        if (bits.bad)
            return 0;
        // The escape value introduces three things: a number above 0 repeats the last output byte
        // that often, 0 and a set bit end the data, and 0 and a clear bit bring one plain byte.
        // The last is also how the escape value itself can be stored.
        if (value != escape) {
            out.put(static_cast<uint8_t>(value));
        } else if (const uint32_t run = bits.number(); run > 0) {
            // A run needs an earlier byte to repeat, so one at the very start is damage.
            if (out.at == 0 || !out.room(run))
                return 0;
            std::memset(out.data + out.at, out.data[out.at - 1], run);
            out.at += run;
        } else if (bits.read(1) == 1) {
            break;
        } else {
            out.put(static_cast<uint8_t>(bits.read(8)));
        }
        if (bits.bad || out.bad)
            return 0;
    }
    // number also returns 0 when it fails, and the bit read after it may then end the loop like a
    // proper end mark. This test catches that case.
    if (bits.bad)
        return 0;
    // Clears the extra-field bit so both forms compare equal. Under 0x32 the bytes are
    // differences, under 0x34 differences of differences, summed modulo 256: 5, 1, 1 become 5, 6,
    // 7 in the first and 5, 11, 18 in the second. Runs were expanded from the stored bytes, so the
    // sums must wait until all are out.
    const uint32_t kind = code_word & 0xFEFF;
    uint8_t a = 0, b = 0;
    for (size_t i = 0; i < out.at; ++i) {
        if (kind == 0x32FB) {
            a = static_cast<uint8_t>(a + out.data[i]);
            out.data[i] = a;
        } else if (kind == 0x34FB) {
            a = static_cast<uint8_t>(a + out.data[i]);
            b = static_cast<uint8_t>(b + a);
            out.data[i] = b;
        }
    }
    return 1;
}

// ---- 0x46: byte pairs ----

struct Pairs {
    // Indexed by byte value. first and second count only where is_code is set; other values stand
    // for themselves.
    std::array<bool, 256> is_code{};
    std::array<uint8_t, 256> first{}, second{};
};

// False when the expansion nests too deep (a code that expands into itself) or overruns the output.
bool expand(const Pairs& pairs, uint8_t value, Output& out, int depth) {
    // Each half may be a code again, so the expansion goes down the left one first to keep the
    // output order. A chain without repetition has at most 256 codes, at depths 0 to 255, so the
    // limit stops only a code that leads back to itself.
    if (!pairs.is_code[value]) {
        out.put(value);
        return !out.bad;
    }
    if (depth >= MAX_PAIR_DEPTH)
        return false;
    return expand(pairs, pairs.first[value], out, depth + 1) &&
           expand(pairs, pairs.second[value], out, depth + 1);
}

} // namespace

uint32_t unpacklz(const void* packed, size_t length, void* destination, size_t capacity, int32_t flag) {
    const auto* p = static_cast<const uint8_t*>(packed);
    if (p == nullptr || length < 5)
        return 0;
    // Commands begin right after the 3-byte size: at byte 5 for 0x10 and at byte 8 for 0x11.
    const size_t start = size_offset(p[0]) + 3;
    const uint32_t size = header_size(p, length);
    // With a flag of 0 only the size is wanted, and the destination is not touched.
    if (flag == 0)
        return size;
    if (size > capacity || length < start)
        return 0;
    Input in{p, length, start};
    Output out{static_cast<uint8_t*>(destination), size};
    return lz(in, out) != 0 ? size : 0;
}

// Gives callers outside the four colours that unpackblocks uses for the same pair.
void blockpalette(uint16_t c0, uint16_t c1, uint16_t colours[4]) {
    const std::array<uint16_t, 4> all = block_colours(c0, c1);
    std::copy(all.begin(), all.end(), colours);
}

uint32_t blocksize18(const void* packed, size_t length) {
    const auto* p = static_cast<const uint8_t*>(packed);
    return p != nullptr && length >= 5 ? header_size(p, length) : 0;
}

uint32_t unpackblocks(const void* packed, size_t length, void* destination, size_t capacity) {
    const auto* p = static_cast<const uint8_t*>(packed);
    if (p == nullptr || length < 8)
        return 0;
    const uint32_t size = header_size(p, length);
    // The width stands at bytes 6 and 7, high byte first. It must be refused when 0, since the
    // band loop would then make no progress towards the pixel count.
    const uint32_t width = static_cast<uint32_t>(p[6]) << 8 | p[7];
    if (size > capacity || width == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    const uint64_t pixels = size / 2;
    Input in{p, length, 8};
    // A band is four pixel rows, and each block takes 8 input bytes. A width of 6 and 60 bytes of
    // output mean 30 pixels in 5 rows, stored as two bands of two blocks.
    for (uint64_t band = 0; band * width * 4 < pixels; ++band) {
        for (uint32_t left = 0; left < width; left += 4) {
            const uint16_t c0 = static_cast<uint16_t>(in.byte() | in.byte() << 8);
            const uint16_t c1 = static_cast<uint16_t>(in.byte() | in.byte() << 8);
            const std::array<uint16_t, 4> colours = block_colours(c0, c1);
            for (uint32_t row = 0; row < 4; ++row) {
                const uint8_t indices = in.byte();
                for (uint32_t column = 0; column < 4; ++column) {
                    const uint64_t x = left + column;
                    const uint64_t pixel = (band * 4 + row) * width + x;
                    // Blocks are stored whole even where the picture's width or height is not a
                    // multiple of 4; their surplus pixels are skipped, not written.
                    if (x >= width || pixel >= pixels)
                        continue;
                    // Two bits per pixel, the leftmost in the lowest bits. The colour is then
                    // stored low byte first, whatever the machine.
                    const uint16_t colour = colours[(indices >> (2 * column)) & 3];
                    out[pixel * 2] = static_cast<uint8_t>(colour);
                    out[pixel * 2 + 1] = static_cast<uint8_t>(colour >> 8);
                }
            }
            // Checked once per block: the zeros that replace missing input do no harm meanwhile,
            // as the pixel test bounds the writes.
            if (in.bad)
                return 0;
        }
    }
    return size;
}

uint32_t unpackhuff(const void* packed, size_t length, void* destination, size_t capacity) {
    if (packed == nullptr)
        return 0;
    uint32_t size = 0;
    if (huffman(static_cast<const uint8_t*>(packed), length, static_cast<uint8_t*>(destination), capacity,
                &size) == 0)
        return 0;
    return size;
}

uint32_t unpackpairs(const void* packed, size_t length, void* destination, size_t capacity) {
    const auto* p = static_cast<const uint8_t*>(packed);
    if (p == nullptr || length < 2)
        return 0;
    // As for unpacksize, every bit-0 form keeps its size behind the extra field.
    Input in{p, length, size_offset(p[0])};
    const uint32_t size = in.big(3);
    const uint8_t escape = in.byte();
    const uint32_t entries = in.byte();
    if (in.bad || size > capacity)
        return 0;
    Pairs pairs;
    for (uint32_t i = 0; i < entries; ++i) {
        // After the header come three bytes per entry: the code and the two values it stands for.
        // If a code is listed twice the later pair replaces the earlier one. Missing entries set
        // the flag, and the loop below then does not start.
        const uint8_t code = in.byte();
        pairs.is_code[code] = true;
        pairs.first[code] = in.byte();
        pairs.second[code] = in.byte();
    }
    Output out{static_cast<uint8_t*>(destination), size};
    while (!in.bad) {
        const uint8_t value = in.byte();
        if (in.bad)
            break;
        if (value == escape) {
            const uint8_t next = in.byte();
            // Escape and 0 end the data. A read past the end gives 0 as well, so the flag decides
            // between a finished and a cut-off block. Any other byte after the escape is written
            // as it is, even if it is a code.
            if (next == 0)
                return in.bad ? 0 : size;
            out.put(next);
        } else if (!expand(pairs, value, out, 0)) {
            return 0;
        }
        if (out.bad)
            return 0;
    }
    return 0;
}

uint32_t unpackruns(const void* packed, size_t length, void* destination, size_t capacity) {
    const auto* p = static_cast<const uint8_t*>(packed);
    if (p == nullptr || length < 4)
        return 0;
    // The bytes 4B 31 mark a form with a 2-byte size. unpack accepts only 0xFB or 0x32 as the
    // second byte, so this form is reached by calling this function directly.
    const bool short_form = p[0] == 0x4B && p[1] == 0x31;
    Input in{p, length, 2};
    const uint32_t size = in.big(short_form ? 2 : 3);
    if (in.bad || size > capacity)
        return 0;
    Output out{static_cast<uint8_t*>(destination), size};
    uint8_t fill = 0;
    // There is no end mark: the loop stops once the stored size is reached. Each round takes at
    // least a control byte, so damaged data runs out of input instead of looping on.
    while (out.at < size) {
        const uint8_t control = in.byte();
        // The low six bits are a count of up to 63 and the top two choose the operation: copy
        // bytes, fill with a new value, fill with the last one, or join shared high halves. The
        // fill value is 0 until one is given.
        const uint32_t n = control & 0x3F;
        switch (control >> 6) {
        case 0:
            for (uint32_t i = 0; i < n && !in.bad; ++i)
                out.put(in.byte());
            break;
        case 1:
            fill = in.byte();
            [[fallthrough]];
        case 2:
            if (out.room(n)) {
                std::memset(out.data + out.at, fill, n);
                out.at += n;
            }
            break;
        default: {
            const uint8_t first = in.byte();
            // The first byte is whole, and later ones keep its high half and take only a low half
            // each, two per input byte. C4 35 71 90 gives 35 37 31 39; the last half is left
            // unused because the count of 4 is reached.
            const uint8_t high = first & 0xF0;
            out.put(first);
            for (uint32_t i = 1; i < n && !in.bad && !out.bad; i += 2) {
                const uint8_t x = in.byte();
                out.put(static_cast<uint8_t>(high + (x >> 4)));
                if (i + 1 < n)
                    out.put(static_cast<uint8_t>(high + (x & 0x0F)));
            }
            break;
        }
        }
        if (in.bad || out.bad)
            return 0;
    }
    return size;
}

uint32_t unpack(const void* packed, size_t length, void* destination, size_t capacity) {
    const auto* p = static_cast<const uint8_t*>(packed);
    if (p == nullptr || length < 2)
        return 0;
    // Both bytes are checked before the method is chosen, so the default case below is left with
    // just the three Huffman codes.
    if ((p[1] != 0xFB && p[1] != 0x32) || !known_code(p[0])) {
        report_code("unpack - INVALID PACK CODE (%x)\n", p, length);
        return 0;
    }
    switch (p[0] & 0xFE) {
    case 0x10:
        return unpacklz(p, length, destination, capacity);
    case 0x18:
        return unpackblocks(p, length, destination, capacity);
    case 0x46:
        return unpackpairs(p, length, destination, capacity);
    case 0x4A:
        return unpackruns(p, length, destination, capacity);
    default:
        return unpackhuff(p, length, destination, capacity);
    }
}

uint32_t unpacksize(const void* packed, size_t length) {
    const auto* p = static_cast<const uint8_t*>(packed);
    if (p == nullptr || length < 2)
        return 0;
    // Applies the same test as unpack, so a code refused there has no size here either. No data is
    // unpacked: a size above 0 does not mean that the block is whole.
    if ((p[1] != 0xFB && p[1] != 0x32) || !known_code(p[0])) {
        report_code("unpacksize - INVALID PACK CODE (%x)\n", p, length);
        return 0;
    }
    return header_size(p, length);
}

} // namespace orb::cmn
