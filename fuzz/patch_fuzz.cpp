// Patches: any bytes as a whole chunk's patch are walked within them, and the header they give has a
// representation the mixer knows or the one the aborts leave.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cmn/abort.h"
#include "fuzz_support.h"
#include "mix/patch.h"

using namespace orb::mix;

namespace {

int32_t cancel(const char*) {
    return 0; // the paths after a cancelled report run too
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orb::cmn::abortfilter = cancel;
    // An exact copy, so a read past the patch is a read past the allocation.
    const auto patch = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
    std::copy(data, data + size, patch.get());
    PatchHeader header{};
    PatchOptions options{};
    int32_t count = 0;
    iSNDpatchtohdr(patch.get(), static_cast<int32_t>(size), &header, &options, &count);
    const int32_t representation = header.format >> 2;
    if (representation != 0 && representation != 2 && representation != 3 && representation != 4 &&
        representation != 6)
        std::abort();
    const int32_t rate = iSNDplatformcalcdatarate(&header);
    if (rate < 0)
        std::abort();
    return 0;
}
