#include "base/lzss.h"

#include <sys/stat.h>

#include <array>
#include <limits>
#include <optional>

#include "base/heap.h"
#include "platform/binary_io.h"
#include "platform/files.h"

namespace orb::base {
namespace {

constexpr uint32_t WINDOW_MASK = LZSS_WINDOW_SIZE - 1;
constexpr uint32_t POSITION_BITS = 12;
constexpr uint32_t LENGTH_BITS = 4;
constexpr uint32_t END_POSITION = 0;

// Bits of a byte source, most significant first; -1 once the source has run dry.
template <class Source> class BitReader {
public:
    explicit BitReader(Source& source) : source_(source) {}
    int32_t read(uint32_t count) {
        int32_t value = 0;
        for (uint32_t bit = 0; bit < count; ++bit) {
            if (mask_ == 0) {
                const int32_t next = source_();
                if (next < 0)
                    return -1;
                byte_ = static_cast<uint8_t>(next);
                mask_ = 0x80;
            }
            value = (value << 1) | ((byte_ & mask_) != 0 ? 1 : 0);
            mask_ >>= 1;
        }
        return value;
    }

private:
    Source& source_;
    uint8_t byte_ = 0;
    uint8_t mask_ = 0;
};

template <class Source> LzssResult decode_stream(Source& source, uint8_t* out, size_t capacity) {
    std::array<uint8_t, LZSS_WINDOW_SIZE> window{};
    uint32_t write_position = 1;
    BitReader<Source> bits(source);
    LzssResult result;
    const auto emit = [&](uint8_t value) {
        if (result.length == capacity)
            return false;
        out[result.length++] = value;
        window[write_position] = value;
        write_position = (write_position + 1) & WINDOW_MASK;
        return true;
    };
    for (;;) {
        const int32_t flag = bits.read(1);
        if (flag < 0)
            return result;
        if (flag == 1) {
            const int32_t literal = bits.read(8);
            if (literal < 0)
                return result;
            if (!emit(static_cast<uint8_t>(literal))) {
                result.status = LzssStatus::Overrun;
                return result;
            }
            continue;
        }
        const int32_t position = bits.read(POSITION_BITS);
        if (position < 0)
            return result;
        if (static_cast<uint32_t>(position) == END_POSITION) {
            result.status = LzssStatus::Complete;
            return result;
        }
        const int32_t code = bits.read(LENGTH_BITS);
        if (code < 0)
            return result;
        for (uint32_t index = 0; index < static_cast<uint32_t>(code) + LZSS_MIN_MATCH; ++index) {
            if (!emit(window[(static_cast<uint32_t>(position) + index) & WINDOW_MASK])) {
                result.status = LzssStatus::Overrun;
                return result;
            }
        }
    }
}

class BitWriter {
public:
    void write(uint32_t value, uint32_t count) {
        for (uint32_t bit = count; bit-- > 0;) {
            byte_ = static_cast<uint8_t>((byte_ << 1) | ((value >> bit) & 1));
            if (++filled_ == 8) {
                bytes_.push_back(byte_);
                byte_ = 0;
                filled_ = 0;
            }
        }
    }
    std::vector<uint8_t> finish() {
        if (filled_ != 0)
            bytes_.push_back(static_cast<uint8_t>(byte_ << (8 - filled_)));
        filled_ = 0;
        byte_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t byte_ = 0;
    uint32_t filled_ = 0;
};

// The bytes left in the file from its position, when the file can tell.
std::optional<uint64_t> bytes_left(std::FILE* file) {
    struct stat info;
    const long position = std::ftell(file);
    if (position < 0 || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto size = static_cast<uint64_t>(info.st_size);
    return size > static_cast<uint64_t>(position) ? size - static_cast<uint64_t>(position) : 0;
}

} // namespace

LzssResult lzss_decode(uint8_t* out, size_t capacity, std::FILE* file) {
    auto source = [file] { return std::fgetc(file); };
    return decode_stream(source, out, capacity);
}

LzssResult lzss_decode(std::span<const uint8_t> stream, uint8_t* out, size_t capacity) {
    size_t next = 0;
    auto source = [&] { return next < stream.size() ? int32_t{stream[next++]} : -1; };
    return decode_stream(source, out, capacity);
}

std::vector<uint8_t> lzss_encode(std::span<const uint8_t> data) {
    // The search runs over the history the decoder sees: the window's 4096 initial zeros, then the data,
    // byte j of the data being history index 4096 + j. A copy from `back` bytes behind index n compares
    // history[n - back + k] with history[n + k]; where that passes n it reads the bytes the copy makes,
    // which are the data ahead, so it is the same comparison. History index j sits at window position
    // (j + 1) mod 4096.
    const size_t start = LZSS_WINDOW_SIZE;
    const auto history = [&](size_t j) -> uint8_t { return j < start ? 0 : data[j - start]; };
    // Every index whose two bytes begin a copy, chained newest first by those two bytes. A chain is only
    // followed within the window, so a slot of `older` is read only before the index 4096 later reuses it.
    constexpr uint32_t NONE = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> newest(65536, NONE);
    std::array<uint32_t, LZSS_WINDOW_SIZE> older{};
    size_t indexed = 0;
    BitWriter bits;
    size_t next = 0;
    while (next < data.size()) {
        const size_t n = start + next;
        const size_t ahead = std::min<size_t>(LZSS_MAX_MATCH, data.size() - next);
        for (; indexed < n; ++indexed) {
            const uint32_t key = uint32_t{history(indexed)} << 8 | history(indexed + 1);
            older[indexed & WINDOW_MASK] = newest[key];
            newest[key] = static_cast<uint32_t>(indexed);
        }
        uint32_t best_length = 0;
        uint32_t best_from = 0;
        if (ahead >= LZSS_MIN_MATCH) {
            // Nearest first, so the nearest of equally long matches wins.
            for (uint32_t j = newest[uint32_t{data[next]} << 8 | data[next + 1]];
                 j != NONE && n - j <= LZSS_WINDOW_SIZE && best_length < ahead; j = older[j & WINDOW_MASK]) {
                const uint32_t from = (j + 1) & WINDOW_MASK;
                if (from == END_POSITION)
                    continue;
                uint32_t length = LZSS_MIN_MATCH;
                while (length < ahead && history(j + length) == data[next + length])
                    ++length;
                if (length > best_length) {
                    best_length = length;
                    best_from = from;
                }
            }
        }
        if (best_length >= LZSS_MIN_MATCH) {
            bits.write(0, 1);
            bits.write(best_from, POSITION_BITS);
            bits.write(best_length - LZSS_MIN_MATCH, LENGTH_BITS);
            next += best_length;
        } else {
            bits.write(1, 1);
            bits.write(data[next], 8);
            ++next;
        }
    }
    bits.write(0, 1);
    bits.write(END_POSITION, POSITION_BITS);
    return bits.finish();
}

uint8_t* read_caz_image(std::FILE* file, uint32_t* width, uint32_t* height) {
    if (file == nullptr)
        return nullptr;
    uint32_t own_width = 0;
    uint32_t own_height = 0;
    uint32_t& columns = width != nullptr ? *width : own_width;
    uint32_t& rows = height != nullptr ? *height : own_height;
    std::array<uint8_t, 8> header;
    if (std::fread(header.data(), 1, header.size(), file) != header.size()) {
        std::fclose(file);
        return nullptr;
    }
    platform::ByteReader sizes(header.data(), header.size());
    columns = sizes.u32();
    rows = sizes.u32();
    // The sizes are 32-bit, and no stream can give more than one byte per bit it holds.
    const uint64_t pixel_count = uint64_t{columns} * rows;
    const uint64_t size = pixel_count * 4;
    const std::optional<uint64_t> left = bytes_left(file);
    if (pixel_count == 0 || pixel_count > std::numeric_limits<uint32_t>::max() / 4 ||
        (left.has_value() && size > *left * 8)) {
        std::fclose(file);
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(base::allocate_memory(size, "caz_image"));
    const LzssResult result = lzss_decode(pixels, size, file);
    std::fclose(file);
    if (result.status != LzssStatus::Complete || result.length != size) {
        base::free_memory(pixels);
        return nullptr;
    }
    return pixels;
}

std::vector<uint8_t> encode_caz_image(uint32_t width, uint32_t height, std::span<const uint8_t> pixels) {
    platform::ByteWriter out;
    out.u32(width);
    out.u32(height);
    out.bytes(lzss_encode(pixels));
    return out.take();
}

int compress_text_file(const char* text_name, const char* caz_name) {
    std::vector<uint8_t> text;
    if (platform::read_whole_file(text_name, text) != 0)
        return 0;
    const std::vector<uint8_t> packed = lzss_encode(text);
    return platform::write_file(caz_name, packed.data(), packed.size());
}

int expand_caz_file(const char* caz_name, const char* text_name) {
    std::vector<uint8_t> packed;
    if (platform::read_whole_file(caz_name, packed) != 0)
        return 0;
    // A stream never gives more than one byte for each bit it holds.
    std::vector<uint8_t> text(packed.size() * 8);
    const LzssResult result = lzss_decode(packed, text.data(), text.size());
    if (result.status != LzssStatus::Complete)
        return 0;
    return platform::write_file(text_name, text.data(), result.length);
}

} // namespace orb::base
