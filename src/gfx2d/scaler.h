// Scaled sprites: a nearest-neighbour copy of a packed sprite at 256 / scale of its size, written as a
// packed sprite of its own (in the sprite scaling buffer) for the blitter to draw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx2d/fonts.h" // NATURAL_SCALE

namespace orb::gfx2d {

// The two sizes the set-ups ask for: front end and match.
inline constexpr size_t FRONT_END_SCALING_BUFFER_SIZE = 65536;
inline constexpr size_t MATCH_SCALING_BUFFER_SIZE = 307200;

// Output pixel k of output row l is source pixel k * scale / 256 of source row l * scale / 256. Both
// header forms are read; the short form is written when the copy's header fits it. Returns the bytes
// written, or 0 when there is no copy to draw: a scale outside 1..65535, a copy wider than 127 groups or
// without rows, or one that would not fit `capacity` (nothing is written past it).
size_t enlarge_packed_sprite(const uint8_t* source, uint8_t* destination, size_t capacity, int32_t scale);
size_t shrink_packed_sprite(const uint8_t* source, uint8_t* destination, size_t capacity, int32_t scale);

// The scaling buffer the draw lists copy into, from the tracked heap; allocating again replaces it.
void allocate_sprite_scaling_buffer(size_t size);
void free_sprite_scaling_buffer();
// Scales into the buffer (enlarging below 256, shrinking above) and returns the copy; null when there
// is no buffer or no copy to draw.
const uint8_t* scale_into_scaling_buffer(const uint8_t* sprite, int32_t scale);

// Tests: forget the buffer without freeing it.
void reset_scaler();

} // namespace orb::gfx2d
