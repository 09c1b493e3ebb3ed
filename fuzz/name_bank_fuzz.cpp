// Name banks as the commentary reads them: the records walked, then each spliced behind itself.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "presentation/commentary.h"

using namespace orb::presentation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    NameRecord records[NAME_RECORD_LIMIT];
    const int32_t count = read_name_bank(data, size, records);
    if (count < 0 || count > NAME_RECORD_LIMIT)
        __builtin_trap();
    for (const NameRecord& record : records) {
        if (record.length == 0)
            continue;
        if (record.offset > size || record.length > size - record.offset)
            __builtin_trap();
        play_concatenated_sample(data + record.offset, record.length, data + record.offset, record.length);
    }
    return 0;
}
