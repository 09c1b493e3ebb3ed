// Big-file archives: a header with a directory of named entries, then the entries' data. Every look-up
// stays within the header's length and within the `length` bytes it is given; an entry is found only
// when its data lies within `archive` bytes (the whole archive's size; 0: the same as `length`).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::cmn {

int32_t typeofbigfile(const void* header, size_t length);
uint32_t bigfileheadersize(const void* header, size_t length);
uint32_t bigentrycount(const void* header, size_t length);
// The entry's name in the directory, with its offset and size; null (offset and size 0) when absent.
// A null name looks the entry up by index.
const char* findbigentry(const void* header, size_t length, const char* name, int32_t index, uint32_t* offset,
                         uint32_t* size, size_t archive = 0);
const char* locatebigentry(const void* header, size_t length, const char* name, int32_t index,
                           uint32_t* offset, uint32_t* size, size_t archive = 0);
uint32_t bigentryoffset(const void* header, size_t length, const char* name);
const uint8_t* bigentryaddress(const void* header, size_t length, int32_t index);
const uint8_t* locatebig(const void* header, size_t length, const char* name);
// `list` holds names separated by ","; each address goes to the next slot. Returns the last address.
const uint8_t* locatebigs(const void* header, size_t length, const char* list, const uint8_t** addresses);
// Copies the name, cut to fit `capacity` bytes with its NUL; null (and an empty buffer) when absent.
char* bigentryname(const void* header, size_t length, int32_t index, char* buffer, size_t capacity);

} // namespace orb::cmn
