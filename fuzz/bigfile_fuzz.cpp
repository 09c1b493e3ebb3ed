// Big-file archives: every look-up stays within the bytes it is given, and an entry it finds lies within
// the archive.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "cmn/abort.h"
#include "cmn/bigfile.h"
#include "fuzz_support.h"

using namespace orb::cmn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    librarychecks = 0;
    // The copy is exactly `size` bytes on the heap, so a look-up that reads past the archive's end
    // leaves the block, where a memory checker can see it.
    const auto archive = std::make_unique<uint8_t[]>(size);
    std::copy(data, data + size, archive.get());
    const uint8_t* base = archive.get();
    typeofbigfile(base, size);
    // The header size comes from the archive's own bytes and may exceed the input, so it is cut to
    // `size` before it serves as a length below.
    const size_t header = std::min<size_t>(bigfileheadersize(base, size), size);
    // A forged count could ask for billions of look-ups; the cap bounds the time one input takes.
    const uint32_t count = std::min<uint32_t>(bigentrycount(base, size), 2000);
    uint32_t sum = 0;
    // `<=` goes one past the count on purpose: a count of 3 tries indexes 0 to 3.
    for (int32_t index = 0; index <= static_cast<int32_t>(count); ++index) {
        uint32_t offset = 0, length = 0;
        const char* name = findbigentry(base, size, nullptr, index, &offset, &length);
        if (name == nullptr)
            continue;
        for (uint32_t i = 0; i < length; ++i) // the whole entry must be readable
            sum += base[offset + i];
        locatebig(base, size, name);
        bigentryaddress(base, size, index);
        bigentryoffset(base, header, name);
        char buffer[16];
        bigentryname(base, size, index, buffer, sizeof buffer);
        bigentryname(base, header, index, buffer, sizeof buffer);
    }
    const uint8_t* slots[3];
    locatebigs(base, size, "a,B.dat,", slots);
    return static_cast<int>(sum & 0);
}
