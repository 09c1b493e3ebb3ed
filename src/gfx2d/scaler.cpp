/*
 * Resamples a packed sprite into a second packed sprite, picking the nearest source pixel for each
 * output pixel. Both scaling entry points share one path: it reads the source header, derives the
 * copy's header, makes sure the result fits the capacity and only then writes. The same row walk
 * serves for counting bytes and for writing them, so the two cannot disagree. One scaling buffer
 * is shared by the callers of scale_into_scaling_buffer; it has to be allocated first, and each
 * new copy overwrites the last.
 */
#include "gfx2d/scaler.h"

#include <array>

#include "base/heap.h"
#include "gfx2d/blitter.h"
#include "gfx2d/packed_sprite.h"

namespace orb::gfx2d {
namespace {

struct ScalerState {
    uint8_t* buffer = nullptr;
    size_t size = 0;
};
ScalerState scaler;

constexpr int32_t MAX_COLUMNS = MAX_GROUPS_PER_ROW * 8;

// The copy's header from the source's: groups rounded up, rows and width down, offsets towards zero.
PackedSpriteHeader scaled_header(const PackedSpriteHeader& source, int32_t scale) {
    PackedSpriteHeader header;
    const int64_t s = scale;
    // Rounding up keeps the last partial group: 3 groups at scale 512 give (768 + 511) / 512 = 2,
    // since 12 output pixels do not fit one group of 8.
    header.groups = static_cast<int32_t>((int64_t{source.groups} * 256 + s - 1) / s);
    header.rows = static_cast<int32_t>(int64_t{source.rows} * 256 / s);
    header.x_offset = static_cast<int32_t>(int64_t{source.x_offset} * 256 / s);
    header.y_offset = static_cast<int32_t>(int64_t{source.y_offset} * 256 / s);
    header.width = static_cast<int32_t>(int64_t{source.width} * 256 / s);
    return header;
}

// Enlarging can push a field past 16 bits: 300 rows at scale 1 become 76800, which is refused. The
// group count is not tested here but by the caller, against MAX_GROUPS_PER_ROW.
bool fits_long_header(const PackedSpriteHeader& header) {
    return header.rows <= 0xFFFF && header.width <= 0xFFFF && header.x_offset >= -0x8000 &&
           header.x_offset <= 0x7FFF && header.y_offset >= -0x8000 && header.y_offset <= 0x7FFF;
}

// Walks the copy row by row; with `out` null it only counts the bytes.
size_t resample(const uint8_t* source, const PackedSpriteHeader& from, const PackedSpriteHeader& to,
                int32_t scale, bool long_form, uint8_t* out) {
    size_t written = static_cast<size_t>(long_form ? LONG_HEADER_SIZE : SHORT_HEADER_SIZE);
    if (out != nullptr)
        write_packed_header(out, to, long_form);

    // Source column of each output column; columns past the source's groups stay transparent.
    const int32_t source_columns = from.groups * 8;
    const int32_t output_columns = to.groups * 8;
    std::array<int16_t, MAX_COLUMNS> column_of{};
    for (int32_t k = 0; k < output_columns; ++k) {
        // At scale 128 outputs 0, 1, 2, 3 take columns 0, 0, 1, 1; at 512 they take 0, 2, 4, 6.
        const int64_t column = int64_t{k} * scale / 256;
        column_of[k] = static_cast<int16_t>(column < source_columns ? column : -1);
    }

    // The source row last decoded, pixel by pixel (-1 transparent).
    std::array<int16_t, MAX_COLUMNS> pixel_of{};
    // Rows vary in length, so a row is reached only by stepping over those before it. The wanted
    // row never decreases, which lets this cursor move forward only.
    const uint8_t* next_row = source + from.size;
    int32_t next_row_number = 0;
    int32_t decoded_row = -1;
    for (int32_t l = 0; l < to.rows; ++l) {
        // l stays below from.rows * 256 / scale, so this is always an existing source row. When
        // enlarging, consecutive output rows want the same one and reuse the decoded pixels.
        const int32_t wanted = static_cast<int32_t>(int64_t{l} * scale / 256);
        if (wanted != decoded_row) {
            const uint8_t* at = skip_sprite_rows(next_row, wanted - next_row_number, from.groups);
            for (int32_t k = 0; k < source_columns; k += 8) {
                const unsigned mask = *at++;
                for (int32_t p = 0; p < 8; ++p)
                    pixel_of[k + p] = (mask & (0x80u >> p)) != 0 ? *at++ : -1;
            }
            next_row = at;
            next_row_number = wanted + 1;
            decoded_row = wanted;
        }
        for (int32_t k = 0; k < output_columns; k += 8) {
            // The mask byte comes before its pixels but is known only after them, so its place is
            // reserved here and filled in after the loop.
            uint8_t* mask_at = out != nullptr ? out + written : nullptr;
            ++written;
            unsigned mask = 0;
            for (int32_t p = 0; p < 8; ++p) {
                const int32_t column = column_of[k + p];
                if (column < 0 || pixel_of[column] < 0)
                    continue;
                mask |= 0x80u >> p;
                if (out != nullptr)
                    out[written] = static_cast<uint8_t>(pixel_of[column]);
                ++written;
            }
            if (mask_at != nullptr)
                *mask_at = static_cast<uint8_t>(mask);
        }
    }
    return written;
}

size_t scale_packed_sprite(const uint8_t* source, uint8_t* destination, size_t capacity, int32_t scale) {
    // A scale of 0 would divide by zero in scaled_header.
    if (scale < 1 || scale > 0xFFFF || destination == nullptr)
        return 0;
    const PackedSpriteHeader from = read_packed_header(source);
    if (from.groups == 0 || from.rows == 0)
        return 0;
    const PackedSpriteHeader to = scaled_header(from, scale);
    // Shrinking can leave no rows at all: 1 row at scale 512 gives 256 / 512 = 0.
    if (to.groups > MAX_GROUPS_PER_ROW || to.rows < 1 || !fits_long_header(to))
        return 0;
    const bool long_form = !fits_short_header(to);
    // Nine bytes a group at most; count exactly only when that bound does not fit.
    const size_t bound = static_cast<size_t>(LONG_HEADER_SIZE) +
                         static_cast<size_t>(to.rows) * static_cast<size_t>(to.groups) * 9;
    // resample does not check the capacity while writing, so a copy that is too large must be
    // turned away here, before the first byte.
    if (bound > capacity && resample(source, from, to, scale, long_form, nullptr) > capacity)
        return 0;
    return resample(source, from, to, scale, long_form, destination);
}

} // namespace

size_t enlarge_packed_sprite(const uint8_t* source, uint8_t* destination, size_t capacity, int32_t scale) {
    return scale_packed_sprite(source, destination, capacity, scale);
}

size_t shrink_packed_sprite(const uint8_t* source, uint8_t* destination, size_t capacity, int32_t scale) {
    return scale_packed_sprite(source, destination, capacity, scale);
}

void allocate_sprite_scaling_buffer(size_t size) {
    free_sprite_scaling_buffer();
    // The old buffer has to be freed first, because this assignment drops the only pointer to it.
    scaler.buffer = static_cast<uint8_t*>(base::allocate_memory(size, "Sprite scaling buffer"));
    scaler.size = size;
}

void free_sprite_scaling_buffer() {
    if (scaler.buffer != nullptr)
        base::free_memory(scaler.buffer);
    // Clearing the pointer makes a second free harmless and scaling without a buffer return null.
    scaler = ScalerState{};
}

const uint8_t* scale_into_scaling_buffer(const uint8_t* sprite, int32_t scale) {
    if (scaler.buffer == nullptr)
        return nullptr;
    // A scale of exactly 256 counts as shrinking; both calls run the same code.
    const size_t written = (scale >> 8) == 0
                               ? enlarge_packed_sprite(sprite, scaler.buffer, scaler.size, scale)
                               : shrink_packed_sprite(sprite, scaler.buffer, scaler.size, scale);
    return written != 0 ? scaler.buffer : nullptr;
}

void reset_scaler() {
    scaler = ScalerState{};
}

} // namespace orb::gfx2d
