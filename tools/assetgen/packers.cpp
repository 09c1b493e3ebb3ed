/*
 * Packs bytes or 16-bit pixels into five kinds of compressed stream: back references, 4x4 colour
 * blocks, Huffman codes, byte pairs and runs. Each packer takes its whole input at once, writes a
 * head with the unpacked size, then its body, and returns the bytes; nothing is kept between
 * calls. The back-reference packer searches hash chains, the pair packer rewrites its data
 * repeatedly, and the Huffman packer turns data into tokens before it can count symbols and assign
 * codes. The block packer builds its palettes with the unpacker's own function, so the indices it
 * picks refer to the colours that function gives.
 */
#include "assetgen/packers.h"

#include <algorithm>
#include <array>
#include <functional>
#include <queue>

#include "cmn/unpack.h"

namespace assetgen {
namespace {

// Highest byte first; whatever does not fit in `bytes` bytes is dropped.
void put_big(PackBytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The low bit of the code announces an extra three-byte field, written as zeros before the size.
// The size has three bytes as well, so data must be shorter than 16777216 bytes.
PackBytes header(uint8_t code, uint32_t size, bool extra_field) {
    PackBytes out = {static_cast<uint8_t>(code | (extra_field ? 1 : 0)), 0xFB};
    if (extra_field)
        put_big(out, 0, 3);
    put_big(out, size, 3);
    return out;
}

// ---- LZ ----

constexpr size_t LZ_WINDOW = 131072;
// The longest form stores length - 5 in ten bits: 5 + 1023 = 1028. The window is likewise the
// reach of its 17-bit offset.
constexpr size_t LZ_LONGEST = 1028;

// Writes literals in groups of 4 to 112 and leaves at most three in pending, as many as the next
// command's two-bit field can count. From 118 bytes it writes 112 (0xFB), then 4 (0xE0), and keeps
// 2. The cap of 112 keeps these codes below 0xFC, which ends the stream.
void flush_literal_runs(PackBytes& out, PackBytes& pending) {
    size_t at = 0;
    while (pending.size() - at > 3) {
        const size_t remaining = pending.size() - at;
        const size_t count = std::min<size_t>(112, remaining - remaining % 4);
        out.push_back(static_cast<uint8_t>(0xE0 | ((count - 4) / 4)));
        out.insert(out.end(), pending.begin() + static_cast<long>(at),
                   pending.begin() + static_cast<long>(at + count));
        at += count;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
}

// ---- Huffman ----

struct BitWriter {
    // Bits fill each byte from the top down, and a new byte is added when the next bit needs it.
    PackBytes bytes;
    uint32_t used = 0; // bits in the last byte

    void bits(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;) {
            if (used == 0)
                bytes.push_back(0);
            bytes.back() = static_cast<uint8_t>(bytes.back() | ((value >> i) & 1) << (7 - used));
            used = (used + 1) & 7;
        }
    }
    // A variable-length number. With n the position of the top bit of value + 4, it writes n - 2
    // zeros, a 1 and the n bits below the top one. 0 becomes 100; 10 becomes 14 = 1110 in binary,
    // so n = 3 and the output is 01110. Adding 4 keeps n at 2 or more, and 64 bits keep the sum
    // from overflowing.
    void number(uint32_t value) {
        const uint64_t biased = uint64_t{value} + 4;
        uint32_t n = 0;
        while ((biased >> (n + 1)) != 0)
            ++n;
        bits(0, n - 2);
        bits(1, 1);
        bits(static_cast<uint32_t>(biased - (uint64_t{1} << n)), n);
    }
};

// Code lengths of a Huffman code over the symbols with a count, at most 16 bits long.
std::array<uint32_t, 256> code_lengths(std::array<uint64_t, 256> counts) {
    // Needs at least two symbols with a count: a single one would be its own root and get length
    // 0.
    for (;;) {
        using Node = std::pair<uint64_t, int>; // weight, node
        std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
        // 256 leaves and at most 255 joined nodes fit in 512; -1 marks a node without a parent,
        // the root.
        std::vector<int> parent(512, -1);
        int next = 256;
        for (int s = 0; s < 256; ++s)
            if (counts[static_cast<size_t>(s)] != 0)
                queue.emplace(counts[static_cast<size_t>(s)], s);
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            parent[static_cast<size_t>(a.second)] = parent[static_cast<size_t>(b.second)] = next;
            queue.emplace(a.first + b.first, next++);
        }
        std::array<uint32_t, 256> lengths{};
        uint32_t longest = 0;
        for (size_t s = 0; s < 256; ++s) {
            if (counts[s] == 0)
                continue;
            // A symbol's code length is the number of steps from its leaf to the root.
            for (int node = static_cast<int>(s); parent[static_cast<size_t>(node)] >= 0;
                 node = parent[static_cast<size_t>(node)])
                ++lengths[s];
            longest = std::max(longest, lengths[s]);
        }
        if (longest <= 16)
            return lengths;
        // Halving narrows the ratio between rare and common symbols, and the | 1 keeps every used
        // symbol in the code. Repeated, it brings all counts to 1, where even 256 symbols need
        // just 8 bits, so the loop ends.
        for (uint64_t& count : counts) // flatten and try again
            if (count != 0)
                count = (count >> 1) | 1;
    }
}

// The value is the byte for Literal and Escaped and the repeat count for Run; End does not use it.
struct Token {
    enum Kind { Literal, Run, Escaped, End } kind;
    uint32_t value;
};

// ---- blocks ----

uint32_t colour_error(uint16_t a, uint16_t b) {
    // Squared distance between two 5-6-5 colours. Green has six bits, so its full range counts for
    // about four times that of red or blue.
    const int dr = (a >> 11) - (b >> 11), dg = ((a >> 5) & 63) - ((b >> 5) & 63), db = (a & 31) - (b & 31);
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

} // namespace

PackBytes pack_lz(const PackBytes& data, bool extra_field) {
    PackBytes out = header(0x10, static_cast<uint32_t>(data.size()), extra_field);
    const size_t n = data.size();
    // head holds the latest position for each hash and previous links every position to the one
    // before it with the same hash; -1 ends a chain.
    std::vector<int64_t> head(1 << 16, -1), previous(n, -1);
    // Reads three bytes, so it may be called only where i + 2 < n.
    const auto hash = [&](size_t i) {
        return ((data[i] | data[i + 1] << 8 | data[i + 2] << 16) * 2654435761u) >> 16;
    };
    const auto insert = [&](size_t i) {
        if (i + 2 < n) {
            previous[i] = head[hash(i)];
            head[hash(i)] = static_cast<int64_t>(i);
        }
    };
    PackBytes pending;
    size_t i = 0;
    while (i < n) {
        size_t best = 0, offset = 0;
        if (i + 2 < n) {
            int steps = 0;
            // The chain runs from near to far, so the first position outside the window ends the
            // search. The limit of 256 steps bounds the time on repetitive data.
            for (int64_t j = head[hash(i)]; j >= 0 && i - static_cast<size_t>(j) <= LZ_WINDOW && steps < 256;
                 j = previous[static_cast<size_t>(j)], ++steps) {
                size_t length = 0;
                const size_t limit = std::min(LZ_LONGEST, n - i);
                // The source may run into the bytes being matched: at offset 1 a single byte
                // repeats itself for the whole length.
                while (length < limit && data[static_cast<size_t>(j) + length] == data[i + length])
                    ++length;
                // Strictly longer, so among equal lengths the nearest is kept, which may fit a
                // shorter form.
                if (length > best)
                    best = length, offset = i - static_cast<size_t>(j);
            }
        }
        // Takes the shortest command that can hold length and offset: two, three or four bytes. A
        // match too short for its distance, such as 3 bytes at offset 2000, stays a literal.
        int form = 0;
        if (best >= 3 && best <= 10 && offset <= 1024)
            form = 1;
        else if (best >= 4 && best <= 67 && offset <= 16384)
            form = 2;
        else if (best >= 5)
            form = 3;
        if (form == 0) {
            pending.push_back(data[i]);
            insert(i++);
            continue;
        }
        // Has to come before the count is taken, since the command has room for 0..3 literals.
        flush_literal_runs(out, pending);
        const uint32_t literals = static_cast<uint32_t>(pending.size());
        const uint32_t o = static_cast<uint32_t>(offset - 1);
        if (form == 1) {
            best = std::min<size_t>(best, 10);
            // Length 6 at offset 300 with 2 literals: o = 299 = 0x12B, whose two top bits land in
            // bits 5 and 6, giving 0x20 | 3 << 2 | 2 = 0x2E, then 0x2B.
            out.push_back(static_cast<uint8_t>(((o >> 3) & 0x60) | ((best - 3) << 2) | literals));
            out.push_back(static_cast<uint8_t>(o));
        } else if (form == 2) {
            // Length 20 at offset 5000 with 1 literal gives 0x90, 0x53, 0x87, since o = 4999 =
            // 0x1387.
            out.push_back(static_cast<uint8_t>(0x80 | (best - 4)));
            out.push_back(static_cast<uint8_t>(literals << 6 | o >> 8));
            out.push_back(static_cast<uint8_t>(o));
        } else {
            const uint32_t l = static_cast<uint32_t>(best - 5);
            // Bit 16 of the offset goes to bit 4 and the two top bits of the length to bits 2 and
            // 3. The largest result is 0xDF, just below the literal runs at 0xE0.
            out.push_back(static_cast<uint8_t>(0xC0 | ((o >> 12) & 0x10) | ((l >> 6) & 0x0C) | literals));
            out.push_back(static_cast<uint8_t>(o >> 8));
            out.push_back(static_cast<uint8_t>(o));
            out.push_back(static_cast<uint8_t>(l));
        }
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
        // Every position the match covers enters the chains, so later matches can start inside it.
        for (size_t k = 0; k < best; ++k)
            insert(i++);
    }
    flush_literal_runs(out, pending);
    // The last command carries the remaining 0..3 literals. Empty input is the head and a bare
    // 0xFC.
    out.push_back(static_cast<uint8_t>(0xFC | pending.size()));
    out.insert(out.end(), pending.begin(), pending.end());
    return out;
}

PackBytes pack_blocks(const std::vector<uint16_t>& pixels, uint32_t width) {
    const uint32_t size = static_cast<uint32_t>(pixels.size() * 2);
    PackBytes out = header(0x18, size, false);
    out.push_back(0);
    put_big(out, width, 2);
    // Rounded up, so an incomplete last row still gets its blocks. The width must not be 0 and
    // must fit in 16 bits.
    const size_t rows = (pixels.size() + width - 1) / width;
    for (size_t band = 0; band < rows; band += 4) {
        for (uint32_t left = 0; left < width; left += 4) {
            std::vector<size_t> inside; // pixel number of each of the 16 places, or SIZE_MAX
            std::vector<uint16_t> distinct;
            for (size_t row = 0; row < 4; ++row)
                for (uint32_t column = 0; column < 4; ++column) {
                    const size_t pixel = (band + row) * width + left + column;
                    // Blocks may hang over the right edge or past the last pixel; such places
                    // neither add colours nor count as errors.
                    const bool within = left + column < width && pixel < pixels.size();
                    inside.push_back(within ? pixel : SIZE_MAX);
                    if (within &&
                        std::find(distinct.begin(), distinct.end(), pixels[pixel]) == distinct.end())
                        distinct.push_back(pixels[pixel]);
                }
            // A block can lie wholly beyond the end of a short last row, and the search below
            // needs at least one colour.
            if (distinct.empty())
                distinct.push_back(0);
            // The pair of its own colours whose palette fits the block best (exactly, when one does).
            uint16_t best[4] = {}, best_pair[2] = {};
            uint64_t best_error = UINT64_MAX;
            // Tries every ordered pair, a colour with itself included: up to 16 * 16 = 256
            // palettes a block.
            for (const uint16_t a : distinct)
                for (const uint16_t b : distinct) {
                    uint16_t colours[4];
                    orb::cmn::blockpalette(a, b, colours);
                    uint64_t error = 0;
                    for (const size_t pixel : inside) {
                        if (pixel == SIZE_MAX)
                            continue;
                        uint32_t nearest = UINT32_MAX;
                        for (const uint16_t colour : colours)
                            nearest = std::min(nearest, colour_error(colour, pixels[pixel]));
                        error += nearest;
                    }
                    if (error < best_error) {
                        best_error = error;
                        // The palette is kept with its pair because the indices below must refer
                        // to exactly the colours this pair produces.
                        std::copy(colours, colours + 4, best);
                        best_pair[0] = a, best_pair[1] = b;
                    }
                }
            for (const uint16_t colour : best_pair) // little-endian
                out.insert(out.end(), {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8)});
            for (size_t row = 0; row < 4; ++row) {
                uint8_t indices = 0;
                for (size_t column = 0; column < 4; ++column) {
                    const size_t pixel = inside[row * 4 + column];
                    if (pixel == SIZE_MAX)
                        continue;
                    uint32_t chosen = 0;
                    for (uint32_t k = 1; k < 4; ++k)
                        if (colour_error(best[k], pixels[pixel]) < colour_error(best[chosen], pixels[pixel]))
                            chosen = k;
                    // The leftmost pixel takes the lowest two bits: choices 1, 0, 3, 2 give 0xB1.
                    // Places outside the picture keep index 0.
                    indices = static_cast<uint8_t>(indices | chosen << (2 * column));
                }
                out.push_back(indices);
            }
        }
    }
    return out;
}

PackBytes pack_huffman(const PackBytes& data, int deltas, bool extra_field) {
    PackBytes work = data;
    // Runs from the end backwards so that each byte is reduced by its still unchanged neighbour:
    // 5, 7, 10 becomes 5, 2, 3. Differences wrap modulo 256, as the sums do.
    for (int pass = 0; pass < deltas; ++pass) // undo the decoder's running sums
        for (size_t i = work.size(); i-- > 1;)
            work[i] = static_cast<uint8_t>(work[i] - work[i - 1]);

    std::array<uint64_t, 256> seen{};
    for (const uint8_t byte : work)
        ++seen[byte];
    // The rarest byte serves as escape, since each use of it as data costs an escape, a number and
    // nine bits.
    const uint32_t escape = static_cast<uint32_t>(std::min_element(seen.begin(), seen.end()) - seen.begin());

    std::vector<Token> tokens;
    for (size_t i = 0; i < work.size();) {
        // Counts repeats of the byte before i, so five equal bytes become one literal and a run of
        // 4. The first byte has nothing to repeat.
        size_t run = 0;
        while (i > 0 && i + run < work.size() && work[i + run] == work[i - 1])
            ++run;
        if (run >= 3) {
            tokens.push_back({Token::Run, static_cast<uint32_t>(run)});
            i += run;
        } else {
            tokens.push_back({work[i] == escape ? Token::Escaped : Token::Literal, work[i]});
            ++i;
        }
    }
    tokens.push_back({Token::End, 0});

    std::array<uint64_t, 256> counts{};
    // Runs, escaped bytes and the end all start with the escape symbol, so they add to its count.
    for (const Token& token : tokens)
        ++counts[token.kind == Token::Literal ? token.value : escape];
    // Empty data has the end token alone; the extra symbol gets a code that is not used.
    if (std::count_if(counts.begin(), counts.end(), [](uint64_t c) { return c != 0; }) < 2)
        counts[(escape + 1) & 0xFF] = 1; // a code needs two symbols
    const std::array<uint32_t, 256> lengths = code_lengths(counts);

    std::vector<uint32_t> order; // symbols in code order
    for (uint32_t s = 0; s < 256; ++s)
        if (lengths[s] != 0)
            order.push_back(s);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return lengths[a] < lengths[b]; });
    std::array<uint32_t, 256> codes{};
    // order is sorted by length, so its last symbol has the longest code.
    const uint32_t longest = lengths[order.back()];
    std::array<uint32_t, 17> per_length{};
    uint32_t code = 0, length = 0;
    for (const uint32_t s : order) {
        // Codes count upwards and gain a zero bit at each longer length: lengths 1, 2, 2 give 0,
        // 10, 11. Counts per length and the symbol order are thus enough to rebuild them.
        while (length < lengths[s])
            code <<= 1, ++length;
        codes[s] = code++;
        ++per_length[lengths[s]];
    }

    BitWriter bits;
    bits.bits((0x30u + 2u * static_cast<uint32_t>(deltas) + (extra_field ? 1u : 0u)) << 8 | 0xFB, 16);
    if (extra_field)
        bits.bits(0, 24);
    bits.bits(static_cast<uint32_t>(data.size()), 24);
    bits.bits(escape, 8);
    for (uint32_t l = 1; l <= longest; ++l)
        bits.number(per_length[l]);
    std::array<bool, 256> used{};
    // Symbols are sent as the number of unused values skipped since the previous one, wrapping at
    // 256; 255 makes the first count start at 0. The order 65, 67, 66 is sent as 65, 1, 253.
    uint32_t previous = 255;
    for (const uint32_t s : order) {
        uint32_t d = 0;
        for (uint32_t v = (previous + 1) & 0xFF; v != s; v = (v + 1) & 0xFF)
            d += used[v] ? 0 : 1;
        bits.number(d);
        used[s] = true;
        previous = s;
    }
    const auto symbol = [&](uint32_t s) { bits.bits(codes[s], lengths[s]); };
    for (const Token& token : tokens) {
        if (token.kind == Token::Literal) {
            symbol(token.value);
            continue;
        }
        symbol(escape);
        // A run is at least 3, so 0 is free to mean that a flag bit follows: 0 before an escaped
        // byte, 1 for the end.
        bits.number(token.kind == Token::Run ? token.value : 0);
        if (token.kind == Token::Escaped)
            bits.bits(token.value, 9); // a 0 bit, then the byte
        else if (token.kind == Token::End)
            bits.bits(1, 1);
    }
    if (bits.bytes.size() % 2 != 0)
        bits.bytes.push_back(0); // the decoder reads 16-bit pieces
    return bits.bytes;
}

PackBytes pack_pairs(const PackBytes& data, bool extra_field) {
    std::array<uint64_t, 256> seen{};
    for (const uint8_t byte : data)
        ++seen[byte];
    // The escape: a value the data lacks when there is one, never 0 (escape, 0 ends the data).
    uint32_t escape = 1;
    for (uint32_t v = 1; v < 256; ++v)
        if (seen[v] < seen[escape])
            escape = v;
    std::vector<uint32_t> free_codes;
    // Values absent from the data can stand for pairs. 0 is left out along with the escape.
    for (uint32_t v = 1; v < 256; ++v)
        if (seen[v] == 0 && v != escape)
            free_codes.push_back(v);

    constexpr uint32_t ESCAPED = 256; // the escape value itself, written as escape, escape
    std::vector<uint32_t> sequence;
    for (const uint8_t byte : data)
        sequence.push_back(byte == escape ? ESCAPED : byte);

    std::vector<std::array<uint8_t, 3>> table;
    std::vector<uint32_t> pairs(65536);
    while (!free_codes.empty()) {
        std::fill(pairs.begin(), pairs.end(), 0);
        // Escaped values are 256 and cannot stand in a table of bytes, so pairs with them are not
        // counted.
        for (size_t i = 0; i + 1 < sequence.size(); ++i)
            if (sequence[i] < 256 && sequence[i + 1] < 256)
                ++pairs[sequence[i] << 8 | sequence[i + 1]];
        const auto most = std::max_element(pairs.begin(), pairs.end());
        // A table entry takes three bytes and each replacement saves one, so four is the first
        // count that can gain.
        if (*most < 4)
            break;
        const uint32_t pair = static_cast<uint32_t>(most - pairs.begin());
        const uint32_t code = free_codes.back();
        free_codes.pop_back();
        // Codes given out earlier take part in later pairs, so an entry may expand to codes that
        // need expanding again.
        table.push_back(
            {static_cast<uint8_t>(code), static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair)});
        std::vector<uint32_t> replaced;
        for (size_t i = 0; i < sequence.size(); ++i) {
            // The range tests are needed besides the comparison: 2 followed by 256 combines to
            // 0x300, the same number as the pair 3, 0.
            if (i + 1 < sequence.size() && (sequence[i] << 8 | sequence[i + 1]) == pair &&
                sequence[i] < 256 && sequence[i + 1] < 256) {
                replaced.push_back(code);
                ++i;
            } else {
                replaced.push_back(sequence[i]);
            }
        }
        sequence.swap(replaced);
    }

    PackBytes out = header(0x46, static_cast<uint32_t>(data.size()), extra_field);
    out.push_back(static_cast<uint8_t>(escape));
    out.push_back(static_cast<uint8_t>(table.size()));
    for (const auto& entry : table)
        out.insert(out.end(), entry.begin(), entry.end());
    for (const uint32_t value : sequence) {
        if (value == ESCAPED)
            out.push_back(static_cast<uint8_t>(escape));
        out.push_back(static_cast<uint8_t>(value == ESCAPED ? escape : value));
    }
    out.push_back(static_cast<uint8_t>(escape));
    out.push_back(0);
    return out;
}

// The top two bits of a command choose its kind and the low six hold a count up to 63: 0x00
// literals, 0x40 a run with its byte, 0x80 a run of the last run byte, 0xC0 bytes with equal high
// halves. No end mark is written; the size in the head tells the length. In the short form that
// size has 16 bits.
PackBytes pack_runs(const PackBytes& data, bool short_form) {
    PackBytes out;
    if (short_form) {
        out = {0x4B, 0x31};
        put_big(out, static_cast<uint32_t>(data.size()), 2);
    } else {
        out = header(0x4A, static_cast<uint32_t>(data.size()), false);
    }
    PackBytes pending;
    // Called before any other command, or the waiting literals would come out after bytes that
    // follow them.
    const auto flush = [&] {
        if (pending.empty())
            return;
        out.push_back(static_cast<uint8_t>(pending.size()));
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    };
    // Starts at 0, so a first run of five zeros is the single byte 0x85, while three sevens need
    // 0x43 0x07 and make 7 the new fill.
    uint8_t fill = 0;
    const size_t n = data.size();
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (run < 63 && i + run < n && data[i + run] == data[i])
            ++run;
        if (run >= 3) {
            flush();
            if (data[i] == fill) {
                out.push_back(static_cast<uint8_t>(0x80 | run));
            } else {
                out.push_back(static_cast<uint8_t>(0x40 | run));
                out.push_back(data[i]);
                fill = data[i];
            }
            i += run;
            continue;
        }
        size_t same_high = 1;
        while (same_high < 63 && i + same_high < n && (data[i + same_high] & 0xF0) == (data[i] & 0xF0))
            ++same_high;
        // The first byte is written whole and the rest as low halves, two to a byte: 41 42 43 44
        // 45 becomes C5 41 23 45. With an even count the last half byte is padded with 0.
        if (same_high >= 4) {
            flush();
            out.push_back(static_cast<uint8_t>(0xC0 | same_high));
            out.push_back(data[i]);
            for (size_t j = 1; j < same_high; j += 2) {
                const uint8_t low = j + 1 < same_high ? data[i + j + 1] & 0x0F : 0;
                out.push_back(static_cast<uint8_t>((data[i + j] & 0x0F) << 4 | low));
            }
            i += same_high;
            continue;
        }
        pending.push_back(data[i++]);
        if (pending.size() == 63)
            flush();
    }
    flush();
    return out;
}

} // namespace assetgen
