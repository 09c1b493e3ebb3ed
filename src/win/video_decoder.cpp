/*
 * Turns a bitstream of variable-length codes into a frame of 32-bit words, two 7-bit luma samples
 * and one pair of chroma samples to a word. Starting a frame resets the bit window and builds the
 * dequantisation table; 16x16 macroblocks then follow left to right, top to bottom. Their blocks
 * are either copied from a reference frame with an offset or decoded as coefficients and inverse
 * transformed. Both paths leave 16.16 samples centred on zero, which are clamped and packed at the
 * end. Everything works on one shared state, so two frames cannot be decoded interleaved.
 */
#include "win/video_decoder.h"

#include <algorithm>

#include "win/video_codes.h"

namespace orb::win {
namespace {

VideoDecoderState state;

// A code table entry: the bits it takes (sign included), and what they mean.
enum : uint8_t { CODE_COEFFICIENT, CODE_END, CODE_ESCAPE, CODE_NINE_ZEROS, CODE_SIX_ZEROS };
struct CodeEntry {
    uint8_t kind = CODE_END;
    // Counts the whole code, including any leading zeros that chose a second table, so one
    // read_bits call consumes it.
    uint8_t length = END_OF_BLOCK_LENGTH; // a pattern that is no code ends the block like end-of-block
    uint8_t run = 0;
    int16_t level = 0;
};

// Indexed by the window's top 9 bits; by the 8 bits after nine zeros; by the 8 bits after six zeros.
struct CodeTables {
    // Splitting the lookup keeps the tables small: codes of up to 9 bits resolve here, and indexes
    // 0 to 7 only point on to one of the other two tables.
    CodeEntry first[512];
    CodeEntry after_nine[256];
    CodeEntry after_six[256];
};

// Fills every index that starts with the last `length` bits of `code`.
void fill(CodeEntry* table, int32_t index_bits, uint32_t code, int32_t length, const CodeEntry& entry) {
    code &= (1u << length) - 1;
    // The bits behind a short code belong to whatever follows, so each of their values must find
    // the same entry. End-of-block, 10 in a 9-bit index, leaves 7 spare bits and fills 256 to 383.
    const int32_t spare = index_bits - length;
    for (uint32_t low = 0; low < (1u << spare); ++low)
        table[code << spare | low] = entry;
}

const CodeTables& code_tables() {
    static const CodeTables tables = [] {
        CodeTables t;
        fill(t.first, 9, END_OF_BLOCK_BITS, END_OF_BLOCK_LENGTH, {CODE_END, END_OF_BLOCK_LENGTH, 0, 0});
        fill(t.first, 9, ESCAPE_BITS, ESCAPE_LENGTH, {CODE_ESCAPE, ESCAPE_LENGTH, 0, 0});
        // Nine bits below 8 start with six zeros. These entries have length 0 because
        // decode_coefficient replaces them with a second-level entry before consuming anything.
        for (uint32_t index = 0; index < 8; ++index)
            t.first[index] = {index == 0 ? CODE_NINE_ZEROS : CODE_SIX_ZEROS, 0, 0, 0};
        for (const CoefficientCode& code : coefficient_codes())
            for (uint32_t sign = 0; sign < 2; ++sign) {
                // Folding the sign into the code lets one lookup give a signed level. A 2-bit code
                // 11 becomes 110 and 111, which fill 384 to 447 and 448 to 511.
                const uint32_t bits = static_cast<uint32_t>(code.bits) << 1 | sign;
                const int32_t length = code.length + 1;
                const CodeEntry entry = {CODE_COEFFICIENT, static_cast<uint8_t>(length), code.run,
                                         static_cast<int16_t>(sign != 0 ? -code.level : code.level)};
                // The leading zeros pick the table, and only the bits behind them form its index.
                // This bounds the lengths, sign included: 9 bits without six leading zeros, 14
                // with six, 17 with nine; a longer code would make the spare count in fill
                // negative.
                const bool six_zeros = length > 6 && (bits >> (length - 6)) == 0;
                const bool nine_zeros = length > 9 && (bits >> (length - 9)) == 0;
                if (!six_zeros)
                    fill(t.first, 9, bits, length, entry);
                else if (nine_zeros)
                    fill(t.after_nine, 8, bits, length - 9, entry);
                else
                    fill(t.after_six, 8, bits, length - 6, entry);
            }
        return t;
    }();
    return tables;
}

void refill() {
    // The window is kept left-aligned with at least 49 valid bits after each refill, more than the
    // longest single read of 22 bits. Valid may not exceed 48 here, or the shift below would go
    // negative.
    while (state.valid <= 48) {
        uint32_t word = 0;
        // The stream is a row of little-endian 16-bit words read from their top bit: bytes 34 12
        // (hex) give the bits of 0x1234. Past the end, missing bytes read as zero, so a short
        // stream never reads outside its buffer.
        if (state.next < state.length)
            word = state.data[state.next];
        if (state.next + 1 < state.length)
            word |= static_cast<uint32_t>(state.data[state.next + 1]) << 8;
        state.next += 2;
        state.window |= static_cast<uint64_t>(word) << (48 - state.valid);
        state.valid += 16;
    }
}

// Looks at the next bits without consuming them. The count must be at least 1, since shifting a
// 64-bit value by 64 is undefined.
uint32_t peek(int32_t count) {
    return static_cast<uint32_t>(state.window >> (64 - count));
}

constexpr int32_t FRACTION_BITS = 24;
constexpr int64_t fixed(double value) {
    return static_cast<int64_t>(value * (1 << FRACTION_BITS) + 0.5);
}
constexpr int64_t ROOT_HALF = fixed(0.7071067811865476);
constexpr int64_t K_0_541 = fixed(0.5411961001461970);
constexpr int64_t K_1_306 = fixed(1.3065629648763766);
constexpr int64_t K_0_382 = fixed(0.3826834323650898);

int64_t times(int64_t value, int64_t constant) {
    // Adding half before the shift rounds to nearest instead of always down.
    return (value * constant + (int64_t{1} << (FRACTION_BITS - 1))) >> FRACTION_BITS;
}

// One 1-D pass: out[i] = in[0] + sum over u of sqrt(2) a(u) in[u] cos((2i + 1) u pi / 16), the input
// carrying the pre-scale 1 / a(u). Kept in 64 bits: coefficients are bounded by the dequantisation, so
// no input a damaged stream can give overflows.
void idct_1d(const int64_t* in, int64_t* out, int32_t step_in, int32_t step_out) {
    const int64_t i0 = in[0], i1 = in[step_in], i2 = in[2 * step_in], i3 = in[3 * step_in];
    const int64_t i4 = in[4 * step_in], i5 = in[5 * step_in], i6 = in[6 * step_in], i7 = in[7 * step_in];

    // Odd inputs are combined here and even ones below. Each output pair i and 7 - i shares the
    // same two terms, once added and once subtracted, so eight outputs need only five
    // multiplications.
    const int64_t z13 = i5 + i3, z2 = i5 - i3, z11 = i1 + i7, z4 = i1 - i7;
    const int64_t z3 = z11 - z13;
    const int64_t z5 = times(z2 + z4, K_0_382);
    const int64_t odd_a = times(z2, K_0_541) + z5;
    const int64_t odd_c = times(z4, K_1_306) - z5;
    const int64_t odd_b = times(z3, ROOT_HALF);
    const int64_t t4 = odd_a, t5 = odd_a + odd_b, t6 = odd_b + odd_c, t7 = z11 + z13 + odd_c;

    const int64_t t10 = i0 + i4, t11 = i0 - i4;
    const int64_t t12 = times(i2 - i6, ROOT_HALF);
    const int64_t t13 = i2 + i6 + t12;
    const int64_t t0 = t10 + t13, t3 = t10 - t13, t1 = t11 + t12, t2 = t11 - t12;

    out[0] = t0 + t7;
    out[step_out] = t1 + t6;
    out[2 * step_out] = t2 + t5;
    out[3 * step_out] = t3 + t4;
    out[4 * step_out] = t3 - t4;
    out[5 * step_out] = t2 - t5;
    out[6 * step_out] = t1 - t6;
    out[7 * step_out] = t0 - t7;
}

// A dequantised coefficient may not exceed what a block of 7-bit samples can give by much; a damaged
// stream's larger values are cut to this.
constexpr int64_t COEFFICIENT_LIMIT = int64_t{1} << 27;

void build_dequant(int32_t q) {
    const std::array<int32_t, 64>& prescale = dct_prescale();
    for (int32_t i = 0; i < 64; ++i) {
        // DC ignores the frame's quantiser scale. With a prescale of 8192, a matrix entry of 8
        // gives 8192 * (8 << 15) >> 16 = 32768, half a sample step in 16.16. The other entries
        // come to prescale * q * matrix / 16.
        const int64_t scale =
            i == 0 ? int64_t{intra_quantiser[0]} << 15 : int64_t{q} * intra_quantiser[i] * (int64_t{1} << 12);
        const int64_t product = prescale[i] * scale;
        // Adding the highest bit shifted out rounds the result to nearest.
        state.dequant[i] = static_cast<int32_t>((product >> 16) + ((product >> 15) & 1));
    }
}

struct Source {
    const uint32_t* frame = nullptr; // null: no reference, copies read mid grey
    int32_t x = 0;
    int32_t y = 0;
};

// Where a macroblock's copies come from: its own position moved by (dx, dy), kept inside the frame
// (the odd lane reads one pixel right of the area, which stays inside because the frame is 16-aligned).
Source copy_source(const uint32_t* reference, int32_t dx, int32_t dy) {
    Source source;
    const int32_t words = state.width / 2;
    if (state.reference == nullptr || reference == nullptr || words <= 0)
        return source;
    // The macroblock's position is recovered from its pointer. Comparing as integers avoids
    // ordering pointers that may belong to different buffers; one outside the frame or off a word
    // boundary yields the grey source.
    const uintptr_t base = reinterpret_cast<uintptr_t>(state.reference);
    const uintptr_t at = reinterpret_cast<uintptr_t>(reference);
    const uintptr_t size = static_cast<uintptr_t>(words) * static_cast<uintptr_t>(state.height) * 4;
    if (at < base || at - base >= size || (at - base) % 4 != 0)
        return source;
    const uintptr_t word = (at - base) / 4;
    // A word holds two pixels, so the column doubles. At width 32 a row has 16 words, and word 264
    // is x = 16, y = 16.
    const int32_t x = static_cast<int32_t>(word % static_cast<uintptr_t>(words)) * 2;
    const int32_t y = static_cast<int32_t>(word / static_cast<uintptr_t>(words));
    if (x > state.width - MACROBLOCK_SIZE || y > state.height - MACROBLOCK_SIZE)
        return source;
    source.frame = state.reference;
    // Clamping the moved corner keeps the whole 16x16 area inside the frame, so the copy loops
    // need no bounds checks.
    source.x = std::clamp(x + dx, 0, state.width - MACROBLOCK_SIZE);
    source.y = std::clamp(y + dy, 0, state.height - MACROBLOCK_SIZE);
    return source;
}

void copy_luma_block(const Source& source, int32_t block, int32_t offset) {
    const int32_t words = state.width / 2;
    const int32_t left = source.x + (block & 1) * 8;
    const int32_t top = source.y + (block >> 1) * 8;
    // Blocks 0 to 3 are the top left, top right, bottom left and bottom right quarters of a luma
    // area 16 samples wide.
    int32_t* out = state.luma + (block >> 1) * 8 * 16 + (block & 1) * 8;
    for (int32_t r = 0; r < 8; ++r, out += 16)
        for (int32_t c = 0; c < 8; ++c) {
            int32_t value = 64;
            if (source.frame != nullptr) {
                const int32_t x = left + c;
                const uint32_t word = source.frame[static_cast<size_t>(top + r) * words + x / 2];
                // The even pixel sits in the top byte and the odd one below it, so an odd
                // horizontal move switches lanes as well as words.
                value = static_cast<int32_t>((x & 1) == 0 ? word >> 24 : (word >> 16) & 0xFF);
            }
            out[c] = (value + offset) * 65536;
        }
}

void copy_chroma_block(const Source& source, int32_t* out, int32_t shift, int32_t offset) {
    const int32_t words = state.width / 2;
    for (int32_t r = 0; r < 8; ++r, out += 8)
        for (int32_t c = 0; c < 8; ++c) {
            int32_t value = 64;
            if (source.frame != nullptr)
                value = static_cast<int32_t>(
                    (source.frame[static_cast<size_t>(source.y + 2 * r) * words + source.x / 2 + c] >>
                     shift) &
                    0xFF);
            out[c] = (value + offset) * 65536;
        }
}

} // namespace

VideoDecoderState& video_decoder() {
    return state;
}

void reset_video_decoder() {
    state = VideoDecoderState{};
}

// Consumes bits and refills at once, so the next peek again finds enough of them. The used count
// also includes zero bits supplied past the end.
void read_bits(int32_t count) {
    state.window <<= count;
    state.valid -= count;
    state.used += static_cast<uint64_t>(count);
    refill();
}

// A 0 bit alone means 0. Otherwise 1, a sign bit and four more bits give -16 to 16: 100000 is 1,
// 101111 is 16, 110000 is -16 and 111111 is -1.
int32_t read_signed_value() {
    const uint32_t top = peek(6);
    if ((top & 0x20) == 0) {
        read_bits(1);
        return 0;
    }
    read_bits(6);
    return (top & 0x10) == 0 ? static_cast<int32_t>(top & 15) + 1 : static_cast<int32_t>(top & 15) - 16;
}

CoefficientRead decode_coefficient() {
    const CodeTables& tables = code_tables();
    const CodeEntry* entry = &tables.first[peek(9)];
    if (entry->kind == CODE_NINE_ZEROS)
        entry = &tables.after_nine[peek(17) & 0xFF];
    else if (entry->kind == CODE_SIX_ZEROS)
        entry = &tables.after_six[peek(14) & 0xFF];
    if (entry->kind == CODE_ESCAPE) {
        // Prefix, level and run are peeked together as 22 bits, the run lowest. A level field of
        // 0x3FF becomes 1023 - 1024 = -1.
        const uint32_t bits = peek(ESCAPE_LENGTH + 16);
        read_bits(ESCAPE_LENGTH + 16);
        const int32_t level = static_cast<int32_t>((bits >> 6) & 0x3FF);
        return {0, static_cast<int32_t>(bits & 63), level >= 512 ? level - 1024 : level};
    }
    read_bits(entry->length);
    return {entry->kind == CODE_END ? 1 : 0, entry->run, entry->level};
}

// Reads a signed 8-bit DC value, then run and level pairs up to the end code. The result is the
// scan position reached; 1 means no pair followed, which lets the caller skip the transform.
int32_t decode_intra_block() {
    std::fill(std::begin(state.coefficients), std::end(state.coefficients), 0);
    state.coefficients[0] = static_cast<int8_t>(peek(8)) * state.dequant[0];
    read_bits(8);
    int32_t n = 1;
    for (;;) {
        const CoefficientRead code = decode_coefficient();
        if (code.end != 0)
            return n;
        n += code.run;
        // A run past the block's end stores nothing; the block still reads on to its end.
        if (n < 64) {
            const int32_t at = zigzag[n];
            // An escaped level times its dequantisation factor can exceed 32 bits, so the product
            // is taken in 64 and clamped before it is stored.
            const int64_t value = int64_t{code.level} * state.dequant[at];
            state.coefficients[at] =
                static_cast<int32_t>(std::clamp(value, -COEFFICIENT_LIMIT, COEFFICIENT_LIMIT));
        }
        // Stopping at 65 keeps the position from growing without bound when a stream goes on
        // sending codes after the block is full.
        n = std::min(n + 1, 65);
    }
}

// Transforms the rows first, then the columns, adding no rounding shift between them, so the
// output keeps its 16 fraction bits.
void inverse_dct(int32_t* block, int32_t stride) {
    int64_t rows[64];
    for (int32_t u = 0; u < 8; ++u) {
        const int32_t* in = state.coefficients + u * 8;
        int64_t wide[8];
        bool ac = false;
        for (int32_t v = 0; v < 8; ++v) {
            wide[v] = in[v];
            ac = ac || (v > 0 && in[v] != 0);
        }
        // With nothing but its first coefficient, a row transforms to that value eight times, so
        // copying it gives the identical result.
        if (!ac)
            std::fill(rows + u * 8, rows + u * 8 + 8, wide[0]);
        else
            idct_1d(wide, rows + u * 8, 1, 1);
    }
    int64_t samples[64];
    for (int32_t x = 0; x < 8; ++x)
        idct_1d(rows + x, samples + x, 8, 8);
    constexpr int64_t LIMIT = int64_t{1} << 30;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            block[y * stride + x] = static_cast<int32_t>(std::clamp(samples[y * 8 + x], -LIMIT, LIMIT));
}

// Shortcut for a DC-only block: both passes of the transform would spread that coefficient
// unchanged over the 64 samples.
void fill_block(int32_t* block, int32_t stride) {
    for (int32_t y = 0; y < 8; ++y)
        std::fill(block + y * stride, block + y * stride + 8, state.coefficients[0]);
}

uint32_t packed_sample(int32_t sample) {
    // The whole integer part is clamped: a sample far out of range must not wrap round to the other end.
    return static_cast<uint32_t>(std::clamp(sample >> 16, -64, 63) + 64);
}

// Eight words of one output row: two luma samples, then blue and red chroma, each clamped.
void pack_row(const int32_t* y, const int32_t* cb, const int32_t* cr, uint32_t* out) {
    for (int32_t k = 0; k < 8; ++k)
        out[k] = packed_sample(y[2 * k]) << 24 | packed_sample(y[2 * k + 1]) << 16 |
                 packed_sample(cb[k]) << 8 | packed_sample(cr[k]);
}

void decode_frame_start(const uint8_t* bitstream, size_t length, int32_t delta, int32_t q,
                        const uint32_t* reference_frame, int32_t width, int32_t height) {
    // Builds the tables now rather than during the first coefficient lookup.
    code_tables();
    state.data = bitstream;
    state.length = bitstream == nullptr ? 0 : length;
    state.next = 0;
    state.window = 0;
    state.valid = 0;
    state.used = 0;
    // Must follow the reset of position and window above, because the first macroblock peeks
    // before it consumes anything.
    refill();
    state.delta = delta;
    // Only the low 8 bits of the scale count, taken as signed: 200 acts as -56.
    build_dequant(static_cast<int8_t>(q));
    const bool sized =
        width > 0 && height > 0 && width % MACROBLOCK_SIZE == 0 && height % MACROBLOCK_SIZE == 0;
    // Dimensions that are not positive multiples of 16 drop the reference, so copies turn grey
    // instead of reading by a wrong stride.
    state.reference = sized ? reference_frame : nullptr;
    state.width = sized ? width : 0;
    state.height = sized ? height : 0;
}

// Expects decode_frame_start to have run, and macroblocks to come in stream order, since each
// continues at the bit where the last one stopped.
void decode_macroblock(const uint32_t* reference, uint32_t* output, int32_t width) {
    int32_t pattern = 0;
    Source source;
    // Key frames carry no macroblock header, so the pattern stays 0 and all six blocks are intra
    // coded.
    if (state.delta != 0) {
        const uint32_t header = peek(2);
        if (header == 0) {
            read_bits(2);
        } else {
            // A leading 1 is a complete one-bit header meaning that all six blocks are copied; the
            // second bit peeked already belongs to the motion vector.
            if (header >= 2) {
                read_bits(1);
                pattern = 0x3F;
            } else {
                // The header 01 is followed by a 6-bit copy mask whose lowest bit is block 0. A
                // mask of 000011 copies the two upper luma blocks and decodes the other four.
                pattern = static_cast<int32_t>(peek(8) & 0x3F);
                read_bits(8);
            }
            const int32_t dx = read_signed_value();
            const int32_t dy = read_signed_value();
            source = copy_source(reference, dx, dy);
        }
    }
    for (int32_t block = 0; block < 6; ++block) {
        int32_t* samples = block < 4 ? state.luma + (block >> 1) * 8 * 16 + (block & 1) * 8
                                     : (block == 4 ? state.cb : state.cr);
        const int32_t stride = block < 4 ? 16 : 8;
        if ((pattern >> block & 1) != 0) {
            const int32_t offset = read_signed_value();
            // Taking off 64 centres the stored 0 to 127 samples on zero like the transform's
            // output. A sample of 64 with offset 0 becomes 0 and packs back to 64.
            if (block < 4)
                copy_luma_block(source, block, offset - 64);
            else
                copy_chroma_block(source, samples, block == 4 ? 8 : 0, offset - 64);
        } else if (decode_intra_block() == 1) {
            fill_block(samples, stride);
        } else {
            inverse_dct(samples, stride);
        }
    }
    const size_t row_words = static_cast<size_t>(width / 2);
    for (int32_t r = 0; r < 16; ++r) {
        const int32_t* y = state.luma + r * 16;
        // Each chroma row serves two output lines.
        const int32_t* cb = state.cb + (r / 2) * 8;
        const int32_t* cr = state.cr + (r / 2) * 8;
        pack_row(y, cb, cr, output + r * row_words);
    }
}

// Returns false, writing nothing, for dimensions that are not positive multiples of 16; true does
// not tell whether the stream was long enough. Output needs width * height / 2 words, and so does
// a reference, which must be a different buffer because copies may reach macroblocks already
// written.
bool decode_video_frame(std::span<const uint8_t> bitstream, int32_t delta, int32_t q,
                        const uint32_t* reference, uint32_t* output, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width % MACROBLOCK_SIZE != 0 || height % MACROBLOCK_SIZE != 0)
        return false;
    decode_frame_start(bitstream.data(), bitstream.size(), delta, q, reference, width, height);
    for (int32_t y = 0; y < height; y += MACROBLOCK_SIZE)
        for (int32_t x = 0; x < width; x += MACROBLOCK_SIZE) {
            // Halved because a word holds two pixels: at width 32 the macroblock at (16, 16)
            // starts at word (16 * 32 + 16) / 2 = 264.
            const size_t at = (static_cast<size_t>(y) * width + x) / 2;
            decode_macroblock(reference != nullptr ? reference + at : nullptr, output + at, width);
        }
    return true;
}

} // namespace orb::win
