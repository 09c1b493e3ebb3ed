// The library's packed blocks: a two-byte pack code, the unpacked size, then the data of one of five
// formats. Every decoder reads only the `length` bytes of the block and writes only the `capacity` bytes
// of the destination; a damaged block gives 0 (the destination may then hold part of the output).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::cmn {

// The unpacked size or 0; an unknown code is reported while the library checks are on.
uint32_t unpack(const void* packed, size_t length, void* destination, size_t capacity);
// The size the destination needs, 0 for an unknown code.
uint32_t unpacksize(const void* packed, size_t length);

// `flag` 0 only returns the size.
uint32_t unpacklz(const void* packed, size_t length, void* destination, size_t capacity, int32_t flag = 1);
uint32_t unpackblocks(const void* packed, size_t length, void* destination, size_t capacity);
uint32_t unpackhuff(const void* packed, size_t length, void* destination, size_t capacity);
uint32_t unpackpairs(const void* packed, size_t length, void* destination, size_t capacity);
uint32_t unpackruns(const void* packed, size_t length, void* destination, size_t capacity);
uint32_t blocksize18(const void* packed, size_t length);
// The four colours of a 0x18 block with end colours c0 and c1.
void blockpalette(uint16_t c0, uint16_t c1, uint16_t colours[4]);

} // namespace orb::cmn
