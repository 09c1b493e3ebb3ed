/*
 * Looks up entries in an archive directory that comes in two big-endian layouts. form_of
 * recognises the layout, header_length gives the directory's extent, and findbigentry walks the
 * entries from the first one; the other look-ups are built on that walk. Nothing is cached, so
 * each look-up walks again and the returned pointers point into the caller's block. With
 * librarychecks on, typeofbigfile, locatebigentry and locatebigs also report a failure through
 * abortmessage.
 */
#include "cmn/bigfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "cmn/abort.h"
#include "cmn/cpu.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\bigfile";

const uint8_t* bytes(const void* header) {
    return static_cast<const uint8_t*>(header);
}

// Form 1 starts with the bytes C0 FB, form 2 with "BIGF"; 0 means neither. The minimum lengths of
// 6 and 16 cover the fixed fields, so later code reads those without another check.
int32_t form_of(const void* header, size_t length) {
    if (header == nullptr || length < 4)
        return 0;
    if (getbigendian(header, 2) == 0xC0FB && length >= 6)
        return 1;
    if (std::memcmp(header, "BIGF", 4) == 0 && length >= 16)
        return 2;
    return 0;
}

uint32_t header_length(const void* header, int32_t form) {
    // Form 1 stores its length without the first four bytes: a stored 256 means a header of 260
    // bytes. Form 2 stores the full length at byte 12.
    return form == 1 ? getbigendian(bytes(header) + 2, 2) + 4 : getbigendian(bytes(header) + 12, 4);
}

} // namespace

int32_t typeofbigfile(const void* header, size_t length) {
    if (header == nullptr) {
        if (librarychecks.load() != 0)
            LIBABORT(SOURCE, "typeofbigfile - NO BIG FILE SET (NULL POINTER)\n");
        return 0;
    }
    const int32_t form = form_of(header, length);
    if (form == 0 && librarychecks.load() != 0)
        LIBABORT(SOURCE, "typeofbigfile - FILE IS NOT A BIG FILE\n");
    // Also reached after a report that returned, so callers can still receive 0.
    return form;
}

uint32_t bigfileheadersize(const void* header, size_t length) {
    const int32_t form = form_of(header, length);
    return form != 0 ? header_length(header, form) : 0;
}

// Gives the count as the header states it; findbigentry does not use it and goes by the
// directory's bytes.
uint32_t bigentrycount(const void* header, size_t length) {
    const int32_t form = form_of(header, length);
    if (form == 0)
        return 0;
    return form == 1 ? getbigendian(bytes(header) + 4, 2) : getbigendian(bytes(header) + 8, 4);
}

const char* findbigentry(const void* header, size_t length, const char* name, int32_t index, uint32_t* offset,
                         uint32_t* size, size_t archive) {
    // Cleared before anything can fail, so each null return leaves both outputs at 0.
    if (offset != nullptr)
        *offset = 0;
    if (size != nullptr)
        *size = 0;
    const int32_t form = form_of(header, length);
    if (form == 0)
        return nullptr;
    // An entry is an offset, a size and a NUL-ended name. The two numbers take 3 bytes each in
    // form 1 and 4 in form 2.
    const size_t field = form == 1 ? 3 : 4;
    // The directory ends at the header's length, and never past the bytes we were given.
    const size_t end = std::min<size_t>(header_length(header, form), length);
    const uint64_t limit = archive != 0 ? archive : length;
    size_t at = form == 1 ? 6 : 16;
    // Goes on only while at least one name byte lies before the end. In form 1 the first entry is
    // at 6 and its name at 12; a name of three characters has its NUL at 15, so the next entry
    // starts at 16.
    for (int32_t number = 0; at + 2 * field < end; ++number) {
        const char* entry_name = reinterpret_cast<const char*>(bytes(header) + at + 2 * field);
        // The NUL must be found inside the directory before strcasecmp runs, since that reads up
        // to it.
        const void* nul = std::memchr(entry_name, 0, end - (at + 2 * field));
        if (nul == nullptr)
            return nullptr; // a name without its NUL ends the directory
        const uint32_t entry_offset = getbigendian(bytes(header) + at, static_cast<int>(field));
        const uint32_t entry_size = getbigendian(bytes(header) + at + field, static_cast<int>(field));
        // A given name wins over the index and is compared without regard to case; among
        // duplicates the first is taken.
        const bool wanted = name != nullptr ? strcasecmp(entry_name, name) == 0 : number == index;
        if (wanted) {
            // Added in 64 bits because the sum can pass 32: 0xFFFFFFF0 + 0x20 would wrap to 0x10
            // and seem to fit. A match outside the limit ends the search, so a later duplicate is
            // not tried.
            if (static_cast<uint64_t>(entry_offset) + entry_size > limit)
                return nullptr;
            if (offset != nullptr)
                *offset = entry_offset;
            if (size != nullptr)
                *size = entry_size;
            return entry_name;
        }
        at = static_cast<size_t>(static_cast<const char*>(nul) - reinterpret_cast<const char*>(header)) + 1;
    }
    return nullptr;
}

const char* locatebigentry(const void* header, size_t length, const char* name, int32_t index,
                           uint32_t* offset, uint32_t* size, size_t archive) {
    const char* found = findbigentry(header, length, name, index, offset, size, archive);
    if (found == nullptr && librarychecks.load() != 0) {
        if (name != nullptr)
            LIBABORT(SOURCE, "locatebigentry: ENTRY \"%s\" NOT FOUND\n", name);
        else
            LIBABORT(SOURCE, "locatebigentry: ENTRY #%d NOT FOUND\n", index);
    }
    return found;
}

// Returns 0 for an absent entry; a null name gives the first entry's offset.
uint32_t bigentryoffset(const void* header, size_t length, const char* name) {
    // Only the offset is handed out: a header block without the data behind it still answers.
    uint32_t offset = 0;
    findbigentry(header, length, name, 0, &offset, nullptr, SIZE_MAX);
    return offset;
}

const uint8_t* bigentryaddress(const void* header, size_t length, int32_t index) {
    uint32_t offset = 0;
    // With no archive size given, the whole entry must lie within `length`, so the address
    // returned is inside the caller's block.
    if (findbigentry(header, length, nullptr, index, &offset, nullptr) == nullptr)
        return nullptr;
    return bytes(header) + offset;
}

const uint8_t* locatebig(const void* header, size_t length, const char* name) {
    uint32_t offset = 0;
    if (findbigentry(header, length, name, 0, &offset, nullptr) == nullptr)
        return nullptr;
    return bytes(header) + offset;
}

// The caller provides one slot more than the list has commas: "a,b,c" fills three. A missing name
// puts null in its slot and the walk goes on, so a null result speaks only for the last name.
const uint8_t* locatebigs(const void* header, size_t length, const char* list, const uint8_t** addresses) {
    const uint8_t* last = nullptr;
    std::string names = list != nullptr ? list : "";
    size_t start = 0;
    for (int slot = 0;; ++slot) {
        const size_t comma = names.find(',', start);
        const std::string name =
            names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        last = locatebig(header, length, name.c_str());
        if (last == nullptr && librarychecks.load() != 0)
            LIBABORT(SOURCE, "locatebigs - FILE NOT FOUND '%s'\n", name.c_str());
        addresses[slot] = last;
        if (comma == std::string::npos)
            return last;
        start = comma + 1;
    }
}

char* bigentryname(const void* header, size_t length, int32_t index, char* buffer, size_t capacity) {
    if (capacity > 0)
        buffer[0] = '\0';
    // Only the name is wanted, so the limit is lifted and a header block without its data will do.
    const char* name = findbigentry(header, length, nullptr, index, nullptr, nullptr, SIZE_MAX);
    if (name == nullptr || capacity == 0)
        return nullptr;
    std::snprintf(buffer, capacity, "%s", name);
    return buffer;
}

} // namespace orb::cmn
