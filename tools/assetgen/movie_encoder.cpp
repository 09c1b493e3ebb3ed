/*
 * Codes pictures one 16x16 macroblock at a time, each as four luma blocks and two chroma blocks of
 * 8x8. A key frame sends every block through transform, quantiser, run and level pairs and code
 * words. A delta frame first prices that same coding for each block, then searches the reference
 * for a displaced copy that costs less, and writes the cheaper mix. Bits gather in a BitWriter,
 * whose finished bytes video_chunk puts behind a 16-byte head. The reference is the caller's to
 * supply and is not updated here, so frames must be encoded in order, each against the previous
 * decoded one.
 */
#include "assetgen/movie_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>

#include "assetgen/chunk_writer.h"
#include "platform/binary_io.h"
#include "win/video_codes.h"

namespace assetgen {
namespace {

using orb::win::intra_quantiser;
using orb::win::zigzag;

// basis[k][i] = c(k) cos((2i + 1) k pi / 16): the orthonormal 8-point DCT.
const std::array<std::array<double, 8>, 8>& dct_basis() {
    // Built on the first call and shared by both transform directions, which read it with the
    // indices swapped.
    static const std::array<std::array<double, 8>, 8> basis = [] {
        std::array<std::array<double, 8>, 8> b{};
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t i = 0; i < 8; ++i)
                b[k][i] =
                    (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * i + 1) * k * std::numbers::pi / 16);
        return b;
    }();
    return basis;
}

// Index into the code table by run and level, -1 where the table has no code.
const std::array<std::array<int16_t, 41>, 32>& code_index() {
    // The table covers runs 0..31 and levels 0..40. write_coefficient tests the same limits before
    // it looks anything up, so the two must change together.
    static const std::array<std::array<int16_t, 41>, 32> index = [] {
        std::array<std::array<int16_t, 41>, 32> table{};
        for (auto& row : table)
            row.fill(-1);
        const auto& codes = orb::win::coefficient_codes();
        for (size_t i = 0; i < codes.size(); ++i)
            table[codes[i].run][codes[i].level] = static_cast<int16_t>(i);
        return table;
    }();
    return index;
}

// Has to agree with the lengths write_signed_value puts out, one bit for zero and six for the
// rest, or the delta frame decisions weigh the wrong costs.
int32_t signed_value_bits(int32_t value) {
    return value == 0 ? 1 : 6;
}

// The DC is kept apart because it has a fixed step and its own 8-bit field; levels[0] stays zero
// and is not read.
struct CodedBlock {
    int32_t dc = 0;
    int32_t levels[64] = {}; // by scan position
};

// Twice the orthonormal DCT of sample - 64 gives F; the decoder's samples are half its inverse. The DC
// carries an extra half unit so that the decoder's truncation to whole samples rounds.
CodedBlock quantise(const int32_t* samples, int32_t q) {
    // Two one-dimensional passes: each row is turned into horizontal frequencies v, then each
    // column of those into vertical frequencies u.
    const auto& basis = dct_basis();
    double rows[64];
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t v = 0; v < 8; ++v) {
            double sum = 0;
            for (int32_t x = 0; x < 8; ++x)
                sum += basis[v][x] * (samples[y * 8 + x] - 64);
            rows[y * 8 + v] = sum;
        }
    CodedBlock coded;
    for (int32_t u = 0; u < 8; ++u)
        for (int32_t v = 0; v < 8; ++v) {
            double sum = 0;
            for (int32_t y = 0; y < 8; ++y)
                sum += basis[u][y] * rows[y * 8 + v];
            const double f = 2 * sum;
            if (u == 0 && v == 0) {
                // A flat block of 100 has sample - 64 = 36, so f = 2 * 8 * 36 = 576 and dc = 576 /
                // 8 + 1 = 73. reconstruct turns 73 into 36.5, floors it to 36 and gives back 100.
                // Without the added 1 the result would sit exactly on a whole number, where the
                // smallest error below it loses a unit.
                coded.dc = std::clamp(static_cast<int32_t>(std::lround(f / 8 + 1)), -128, 127);
                continue;
            }
            // The inverse of the scaling in reconstruct. With q = 4 and a matrix entry of 16 the
            // step is 4 * 16 / 8 = 8, so f = 50 gives 6.25, is stored as 6 and comes back as 48.
            const double level = f * 8 / (q * intra_quantiser[u * 8 + v]);
            // zigzag maps scan position to row-major place; searching it for the place gives the
            // position.
            const int32_t at = static_cast<int32_t>(
                std::find(zigzag.begin(), zigzag.end(), static_cast<uint8_t>(u * 8 + v)) - zigzag.begin());
            // An escape has ten bits for the level, and a value outside its range would wrap to
            // another one when masked.
            coded.levels[at] = std::clamp(static_cast<int32_t>(std::lround(level)),
                                          orb::win::ESCAPE_LEVEL_MIN, orb::win::ESCAPE_LEVEL_MAX);
        }
    return coded;
}

// Undoes quantise from the coded numbers alone, so its result carries the quantiser's loss, which
// is what the delta coder measures.
void reconstruct(const CodedBlock& coded, int32_t q, int32_t* decoded) {
    double f[64];
    // The DC step is 8 whatever q is; q and the matrix act on the other 63 coefficients.
    f[0] = 8.0 * coded.dc;
    for (int32_t n = 1; n < 64; ++n)
        f[zigzag[n]] = coded.levels[n] * q * intra_quantiser[zigzag[n]] / 8.0;
    const auto& basis = dct_basis();
    double rows[64];
    for (int32_t u = 0; u < 8; ++u)
        for (int32_t x = 0; x < 8; ++x) {
            double sum = 0;
            for (int32_t v = 0; v < 8; ++v)
                sum += basis[v][x] * f[u * 8 + v];
            rows[u * 8 + x] = sum;
        }
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            double sum = 0;
            for (int32_t u = 0; u < 8; ++u)
                sum += basis[u][y] * rows[u * 8 + x];
            // Floor rather than a cast, so that negative values also go downwards: -3.5 becomes
            // -4, then 60. The clamp keeps the result within 0..127.
            decoded[y * 8 + x] = std::clamp(static_cast<int32_t>(std::floor(sum / 2)), -64, 63) + 64;
        }
}

// The six blocks of a macroblock in coding order: luma top-left, top-right, bottom-left, bottom-right,
// Cb, Cr. `x`, `y` are luma positions; chroma is read at (cx, cy).
void gather(const YuvPicture& p, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t blocks[6][64]) {
    // Bit 1 of b picks the lower pair and bit 0 the right-hand one, so b = 2 starts 8 lines down
    // at the left edge. Nothing is checked here: the caller must keep the whole 16x16 area inside
    // the picture.
    for (int32_t b = 0; b < 4; ++b)
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c)
                blocks[b][r * 8 + c] =
                    p.y[static_cast<size_t>(y + (b >> 1) * 8 + r) * p.width + x + (b & 1) * 8 + c];
    const int32_t chroma_width = p.width / 2;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c) {
            blocks[4][r * 8 + c] = p.cb[static_cast<size_t>(cy + r) * chroma_width + cx + c];
            blocks[5][r * 8 + c] = p.cr[static_cast<size_t>(cy + r) * chroma_width + cx + c];
        }
}

int64_t squared_error(const int32_t* a, const int32_t* b) {
    int64_t sum = 0;
    for (int32_t i = 0; i < 64; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// What it takes to copy one block: the brightness added to the reference and the squared error
// that is left.
struct Copy {
    int32_t offset = 0;
    int64_t error = 0;
};

// The brightness offset that fits a copied block best, with the decoder's clamp.
Copy best_copy(const int32_t* source, const int32_t* reference) {
    int32_t difference = 0;
    for (int32_t i = 0; i < 64; ++i)
        difference += source[i] - reference[i];
    // The mean difference is the least-squares offset as long as no sample clamps.
    const int32_t mean = static_cast<int32_t>(std::lround(difference / 64.0));
    Copy best{0, std::numeric_limits<int64_t>::max()};
    // An offset is coded within -16..16. If the source is 70 throughout and the reference 50, the
    // mean of 20 becomes 16 and leaves an error of 64 * 4 * 4 = 1024, against 25600 with no
    // offset.
    for (const int32_t offset : {std::clamp(mean, -16, 16), 0}) {
        int64_t error = 0;
        for (int32_t i = 0; i < 64; ++i) {
            const int32_t value = std::clamp(reference[i] + offset, 0, 127) - source[i];
            error += value * value;
        }
        // On a tie zero wins, because it takes one bit instead of six.
        if (error < best.error || (error == best.error && offset == 0))
            best = {offset, error};
    }
    return best;
}

// One motion vector with its price and the best copy for each of the six blocks. While the cost is
// infinite the copies hold defaults, and their zero errors mean nothing.
struct Candidate {
    int32_t dx = 0;
    int32_t dy = 0;
    double cost = std::numeric_limits<double>::infinity();
    Copy copies[6];
};

} // namespace

// Also serves as the allocator for the other picture builders, so the plane sizes are set in one
// place.
YuvPicture flat_picture(int32_t width, int32_t height, uint8_t y, uint8_t cb, uint8_t cr) {
    YuvPicture p;
    p.width = width;
    p.height = height;
    p.y.assign(static_cast<size_t>(width) * height, y);
    p.cb.assign(static_cast<size_t>(width / 2) * (height / 2), cb);
    p.cr.assign(static_cast<size_t>(width / 2) * (height / 2), cr);
    return p;
}

YuvPicture frame_planes(const uint32_t* frame, int32_t width, int32_t height) {
    YuvPicture p = flat_picture(width, height, 0, 0, 0);
    // A word holds two pixels, from the top byte down: Y, Y, Cb, Cr. 0x50463C40 is luma 80 and 70
    // with Cb 60 and Cr 64. Words per row therefore equals the chroma width too.
    const int32_t words = width / 2;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t k = 0; k < words; ++k) {
            const uint32_t word = frame[static_cast<size_t>(y) * words + k];
            p.y[static_cast<size_t>(y) * width + 2 * k] = static_cast<uint8_t>(word >> 24);
            p.y[static_cast<size_t>(y) * width + 2 * k + 1] = static_cast<uint8_t>(word >> 16);
            // The chroma planes have half the rows, so they are taken from the even lines and the
            // odd lines' chroma is skipped.
            if (y % 2 == 0) {
                p.cb[static_cast<size_t>(y / 2) * words + k] = static_cast<uint8_t>(word >> 8);
                p.cr[static_cast<size_t>(y / 2) * words + k] = static_cast<uint8_t>(word);
            }
        }
    return p;
}

// Builds test pictures with samples inside 0..127; the seed matters to Noise alone.
YuvPicture sample_picture(SamplePicture kind, int32_t width, int32_t height, uint32_t seed) {
    YuvPicture p = flat_picture(width, height, 64, 64, 64);
    const int32_t cw = width / 2;
    const int32_t ch = height / 2;
    const auto at = [](int32_t x, int32_t y, int32_t w) { return static_cast<size_t>(y) * w + x; };
    switch (kind) {
    case SamplePicture::Gradients:
        // Luma climbs along the diagonal from 8 to 8 + 111 = 119, reached where x + y = width +
        // height - 2.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                p.y[at(x, y, width)] = static_cast<uint8_t>(8 + 111 * (x + y) / (width + height - 2));
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x) {
                // Cb rises from left to right and Cr falls from top to bottom, both between 24 and
                // 104. The max avoids a division by zero when the plane is one sample wide or
                // high.
                p.cb[at(x, y, cw)] = static_cast<uint8_t>(24 + 80 * x / std::max(1, cw - 1));
                p.cr[at(x, y, cw)] = static_cast<uint8_t>(104 - 80 * y / std::max(1, ch - 1));
            }
        break;
    case SamplePicture::DiscsAndBars: {
        // Eight bars of colour across, three discs over them.
        static constexpr uint8_t BARS[8][3] = {{120, 64, 64}, {100, 20, 70}, {90, 80, 20},  {80, 30, 30},
                                               {50, 98, 98},  {40, 50, 108}, {30, 110, 60}, {10, 64, 64}};
        struct Disc {
            double x, y, r;
            uint8_t yuv[3];
        };
        const Disc discs[3] = {{0.3, 0.4, 0.22, {110, 40, 100}},
                               {0.7, 0.6, 0.18, {20, 100, 40}},
                               {0.55, 0.25, 0.1, {64, 120, 120}}};
        // Positions are fractions of the picture, so luma and chroma sample the same shapes at
        // their own sizes. The first disc that covers a point wins.
        const auto colour = [&](double fx, double fy, int32_t plane) {
            for (const Disc& d : discs) {
                // Scaling by the aspect ratio keeps the discs round; radii are fractions of the
                // height.
                const double dx = (fx - d.x) * width / height;
                if (dx * dx + (fy - d.y) * (fy - d.y) < d.r * d.r)
                    return d.yuv[plane];
            }
            return BARS[std::min(7, static_cast<int32_t>(fx * 8))][plane];
        };
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                p.y[at(x, y, width)] = colour((x + 0.5) / width, (y + 0.5) / height, 0);
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x) {
                p.cb[at(x, y, cw)] = colour((x + 0.5) / cw, (y + 0.5) / ch, 1);
                p.cr[at(x, y, cw)] = colour((x + 0.5) / cw, (y + 0.5) / ch, 2);
            }
        break;
    }
    case SamplePicture::Noise: {
        // The standard fixes this generator's output, so a seed gives the same picture everywhere,
        // provided the planes are filled in this order.
        std::mt19937 random(seed);
        for (uint8_t& v : p.y)
            v = static_cast<uint8_t>(random() % 128);
        for (uint8_t& v : p.cb)
            v = static_cast<uint8_t>(random() % 128);
        for (uint8_t& v : p.cr)
            v = static_cast<uint8_t>(random() % 128);
        break;
    }
    }
    return p;
}

// Takes the low `count` bits of value, highest first; higher bits are ignored and a count of 0
// adds nothing.
void BitWriter::put(uint32_t value, int32_t count) {
    for (int32_t i = count - 1; i >= 0; --i) {
        pending_ = pending_ << 1 | ((value >> i) & 1);
        if (++pending_bits_ == 16) {
            words_.push_back(static_cast<uint16_t>(pending_));
            pending_ = 0;
            pending_bits_ = 0;
        }
    }
    total_ += static_cast<size_t>(count);
}

// Works on a copy of the words, so the writer itself is unchanged and can still be added to.
std::vector<uint8_t> BitWriter::finish() const {
    std::vector<uint16_t> words = words_;
    // Moves the leftover bits to the top of their word: after 101 alone the word is 0xA000, stored
    // as the bytes 00 A0.
    if (pending_bits_ > 0)
        words.push_back(static_cast<uint16_t>(pending_ << (16 - pending_bits_)));
    words.push_back(0);
    words.push_back(0);
    std::vector<uint8_t> bytes;
    for (const uint16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

// Zero is a single 0 bit. 1..16 become 100000..101111 and -16..-1 become 110000..111111. Values
// must stay in that range: 17 would spill into the sign bit and read as -16.
void write_signed_value(BitWriter& out, int32_t value) {
    if (value == 0)
        out.put(0, 1);
    else if (value > 0)
        out.put(0b100000 | static_cast<uint32_t>(value - 1), 6);
    else
        out.put(0b110000 | static_cast<uint32_t>(value + 16), 6);
}

// The level goes out as ten-bit two's complement, so -3 is 0x3FD; the run has six bits, enough for
// 0..63.
void write_escape(BitWriter& out, int32_t run, int32_t level) {
    out.put(orb::win::ESCAPE_BITS, orb::win::ESCAPE_LENGTH);
    out.put(static_cast<uint32_t>(level) & 0x3FF, 10);
    out.put(static_cast<uint32_t>(run), 6);
}

void write_coefficient(BitWriter& out, int32_t run, int32_t level) {
    const int32_t size = std::abs(level);
    // These limits guard the lookup. The table holds magnitudes, so the sign follows as a bit of
    // its own, 1 for negative.
    if (run < 32 && size > 0 && size <= 40) {
        const int16_t index = code_index()[run][size];
        if (index >= 0) {
            const orb::win::CoefficientCode& code = orb::win::coefficient_codes()[index];
            out.put(code.bits, code.length);
            out.put(level < 0 ? 1 : 0, 1);
            return;
        }
    }
    write_escape(out, run, level);
}

void write_end_of_block(BitWriter& out) {
    out.put(orb::win::END_OF_BLOCK_BITS, orb::win::END_OF_BLOCK_LENGTH);
}

void write_intra_block(BitWriter& out, int32_t dc, const std::vector<RunLevel>& coefficients) {
    // Eight bits of two's complement: a DC of -5 is written as 0xFB. It is not predicted from the
    // neighbouring block.
    out.put(static_cast<uint32_t>(dc) & 0xFF, 8);
    for (const RunLevel& c : coefficients)
        write_coefficient(out, c.run, c.level);
    write_end_of_block(out);
}

void write_block_samples(BitWriter& out, const int32_t* samples, int32_t q, int32_t* decoded) {
    const CodedBlock coded = quantise(samples, q);
    std::vector<RunLevel> coefficients;
    int32_t run = 0;
    // Turns levels into pairs of zeros skipped and value. With 5 at position 1 and -2 at position
    // 4 the pairs are {0, 5} and {2, -2}. Zeros after the last level are not written; the
    // end-of-block code stands for them.
    for (int32_t n = 1; n < 64; ++n) {
        if (coded.levels[n] == 0) {
            ++run;
            continue;
        }
        coefficients.push_back({run, coded.levels[n]});
        run = 0;
    }
    write_intra_block(out, coded.dc, coefficients);
    if (decoded != nullptr)
        reconstruct(coded, q, decoded);
}

// Macroblocks go left to right, top to bottom, with chroma read at half the luma position. No
// block refers to another picture, so decoding can start here.
std::vector<uint8_t> encode_key_frame(const YuvPicture& picture, int32_t q) {
    BitWriter out;
    int32_t blocks[6][64];
    for (int32_t y = 0; y < picture.height; y += 16)
        for (int32_t x = 0; x < picture.width; x += 16) {
            gather(picture, x, y, x / 2, y / 2, blocks);
            for (const int32_t* block : blocks)
                write_block_samples(out, block, q);
        }
    return out.finish();
}

namespace {

// One macroblock of a delta frame: its blocks' intra costs, and the copies of a motion candidate weighed
// against them (squared error plus lambda per bit).
struct DeltaMacroblockCoder {
    // Both pictures are held by reference and must outlive the coder.
    const YuvPicture& picture;
    const YuvPicture& reference;
    int32_t x, y, q;
    // The price of one bit in units of squared error, which lets bits and distortion be added up.
    double lambda;
    int32_t source[6][64];
    double intra_cost[6];

    DeltaMacroblockCoder(const YuvPicture& picture, const YuvPicture& reference, int32_t x, int32_t y,
                         int32_t q, double lambda)
        : picture(picture), reference(reference), x(x), y(y), q(q), lambda(lambda) {
        gather(picture, x, y, x / 2, y / 2, source);
        for (int32_t b = 0; b < 6; ++b) {
            // Codes the block into a throwaway writer to learn its exact length; write codes it
            // again if intra wins.
            BitWriter scratch;
            int32_t decoded[64];
            write_block_samples(scratch, source[b], q, decoded);
            intra_cost[b] =
                static_cast<double>(squared_error(source[b], decoded)) + lambda * scratch.bit_count();
        }
    }

    double copy_cost(const Copy& copy) const {
        return static_cast<double>(copy.error) + lambda * signed_value_bits(copy.offset);
    }

    // Motion that would reach outside the frame is never chosen.
    Candidate evaluate(int32_t dx, int32_t dy) const {
        // Returned with infinite cost when the vector is out of range, so a comparison by cost
        // drops it.
        Candidate c;
        c.dx = dx;
        c.dy = dy;
        if (std::abs(dx) > 16 || std::abs(dy) > 16 || x + dx < 0 || y + dy < 0 ||
            x + dx > picture.width - 16 || y + dy > picture.height - 16)
            return c;
        int32_t copied[6][64];
        // The shift rounds down for negative motion, so dx = -3 moves chroma by -2 where a
        // division would give -1.
        gather(reference, x + dx, y + dy, x / 2 + (dx >> 1), y / 2 + (dy >> 1), copied);
        c.cost = lambda * (signed_value_bits(dx) + signed_value_bits(dy));
        for (int32_t b = 0; b < 6; ++b) {
            c.copies[b] = best_copy(source[b], copied[b]);
            // Each block takes the cheaper of copy and intra, as decide will do. The header bits
            // are left out here and added there.
            c.cost += std::min(copy_cost(c.copies[b]), intra_cost[b]);
        }
        return c;
    }

    bool copies_help(const Candidate& c) const {
        for (int32_t b = 0; b < 6; ++b)
            if (copy_cost(c.copies[b]) < intra_cost[b])
                return true;
        return false;
    }

    static bool exact(const Candidate& c) {
        return std::all_of(std::begin(c.copies), std::end(c.copies),
                           [](const Copy& copy) { return copy.error == 0; });
    }

    // No motion and the neighbours' motion first, then steps from the best of them; all of -16..16 only
    // when copies still do no good.
    Candidate search(const std::vector<const DeltaMacroblock*>& neighbours) const {
        // Zero motion stays inside the frame, so best has a finite cost from the start and later
        // candidates must beat it.
        Candidate best = evaluate(0, 0);
        for (const DeltaMacroblock* n : neighbours)
            if (n->pattern != 0) {
                const Candidate c = evaluate(n->dx, n->dy);
                if (c.cost < best.cost)
                    best = c;
            }
        // Moves to the cheapest of the eight surrounding vectors until none is better. 32 steps
        // are enough to cross from -16 to 16.
        for (int32_t step = 0; step < 32 && !exact(best); ++step) {
            Candidate next = best;
            for (int32_t sy = -1; sy <= 1; ++sy)
                for (int32_t sx = -1; sx <= 1; ++sx) {
                    const Candidate c = evaluate(best.dx + sx, best.dy + sy);
                    if (c.cost < next.cost)
                        next = c;
                }
            if (next.dx == best.dx && next.dy == best.dy)
                break;
            best = next;
        }
        // 33 * 33 = 1089 candidates, so this is kept for macroblocks where every block would still
        // rather be intra.
        if (!exact(best) && !copies_help(best))
            for (int32_t dy = -16; dy <= 16; ++dy)
                for (int32_t dx = -16; dx <= 16; ++dx) {
                    const Candidate c = evaluate(dx, dy);
                    if (c.cost < best.cost)
                        best = c;
                }
        return best;
    }

    // Header 00 (all intra), 1 (all copied) or 01 with a pattern, whichever costs least.
    DeltaMacroblock decide(const Candidate& best) const {
        DeltaMacroblock mb;
        double mixed = lambda * (signed_value_bits(best.dx) + signed_value_bits(best.dy));
        double intra = lambda * 2;
        for (int32_t b = 0; b < 6; ++b) {
            intra += intra_cost[b];
            // Ties go to the copy. Offsets are recorded for copied blocks alone; the others keep
            // zero.
            if (std::isfinite(best.cost) && copy_cost(best.copies[b]) <= intra_cost[b]) {
                mb.pattern |= 1 << b;
                mb.offsets[b] = best.copies[b].offset;
                mixed += copy_cost(best.copies[b]);
            } else {
                mixed += intra_cost[b];
            }
        }
        // The header is 1 bit when all six blocks are copies, otherwise 01 and six pattern bits, 8
        // in all.
        mixed += lambda * (mb.pattern == 0x3F ? 1 : 8);
        // An intra macroblock is returned with zero motion and pattern 0, which tells write to
        // send no vector and search to ignore it as a neighbour.
        if (mb.pattern == 0 || intra <= mixed)
            return DeltaMacroblock{};
        mb.dx = best.dx;
        mb.dy = best.dy;
        return mb;
    }

    void write(BitWriter& out, const DeltaMacroblock& mb) const {
        if (mb.pattern == 0) {
            out.put(0, 2);
        } else {
            if (mb.pattern == 0x3F)
                out.put(1, 1);
            else
                out.put(0x40 | static_cast<uint32_t>(mb.pattern), 8);
            write_signed_value(out, mb.dx);
            write_signed_value(out, mb.dy);
        }
        for (int32_t b = 0; b < 6; ++b) {
            if ((mb.pattern >> b & 1) != 0)
                write_signed_value(out, mb.offsets[b]);
            else
                write_block_samples(out, source[b], q);
        }
    }
};

} // namespace

DeltaFrame encode_delta_frame(const YuvPicture& picture, const YuvPicture& reference, int32_t q) {
    const int32_t columns = picture.width / 16;
    // The price of a bit grows with the square of the quantiser: 85 at q = 10, and held at 1 for q
    // = 1.
    const double lambda = std::max(1.0, 0.85 * q * q);
    DeltaFrame frame;
    BitWriter out;
    for (int32_t y = 0; y < picture.height; y += 16)
        for (int32_t x = 0; x < picture.width; x += 16) {
            const DeltaMacroblockCoder coder(picture, reference, x, y, q, lambda);
            const size_t index = frame.macroblocks.size();
            // These pointers reach into frame.macroblocks, whose storage may move on push_back, so
            // they are collected afresh for each macroblock and used before the new one is added.
            std::vector<const DeltaMacroblock*> neighbours;
            if (x > 0)
                neighbours.push_back(&frame.macroblocks[index - 1]);
            if (y > 0) {
                neighbours.push_back(&frame.macroblocks[index - columns]);
                // The last column has no macroblock above and to the right; index - columns + 1
                // would be the first of the current row.
                if (x + 16 < picture.width)
                    neighbours.push_back(&frame.macroblocks[index - columns + 1]);
            }
            const DeltaMacroblock mb = coder.decide(coder.search(neighbours));
            coder.write(out, mb);
            frame.macroblocks.push_back(mb);
        }
    frame.bitstream = out.finish();
    return frame;
}

// The tag must have at least four characters, of which four are used. Width and height go into
// 16-bit fields and q into a signed byte, hence its limit of 127.
std::vector<uint8_t> video_chunk(const char* tag, const std::vector<uint8_t>& bitstream, uint32_t period,
                                 int32_t width, int32_t height, int32_t q) {
    orb::platform::ByteWriter out;
    out.u32(0);
    out.u32(period);
    out.i16(static_cast<int16_t>(width));
    out.i16(static_cast<int16_t>(height));
    out.u8(0);
    out.i8(static_cast<int8_t>(q));
    out.u16(0);
    out.bytes(bitstream.data(), bitstream.size());
    return write_chunks({Chunk{std::string(tag, 4), out.take()}});
}

} // namespace assetgen
