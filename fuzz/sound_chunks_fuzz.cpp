// Sound streams: arbitrary chunk bytes queued from memory as a stream's request, read by the stream's
// task, dispatched to its packet player, decoded and mixed block by block on the headless device. A
// refused header, a damaged patch or packet, or chunks in any order must leave the stream consistent,
// and nothing may be read outside its chunk.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cmn/abort.h"
#include "fuzz_support.h"
#include "host/clock.h"
#include "mix/server.h"
#include "mix/sndinit.h"
#include "mix/sndstrm.h"
#include "win/threads.h"
#include "win/timer.h"

using namespace orb::mix;

namespace {

// The abort box is cancelled: the paths after each message run on.
int32_t cancel(const char*) {
    return 0;
}

// Sound first, then the window and timer threads: all end before the process's statics go.
void stop_library() {
    SNDrestore();
    orb::win::closemainwindow();
    orb::win::resettimers();
    orb::win::resetwindowthread();
}

bool start_library() {
    orbfuzz::set_up();
    orb::cmn::abortfilter = cancel;
    orb::win::registermainthread();
    std::atexit(stop_library);
    orb::win::inittimer(100);
    return orb::win::openmainwindow(320, 200, 0) != 0 && SNDinit(-1, -1) == 0;
}

} // namespace

// Input: the chunks of one request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool up = start_library();
    if (!up)
        std::abort();
    if (size < 8 || size > (1u << 20))
        return 0;
    const std::vector<uint8_t> chunks(data, data + size);
    SNDPLAYOPTS play{};
    SNDdefaultplayopts(&play);
    const int32_t memsize = SNDSTRM_memrequiredown(2, 30) + 65536;
    static std::vector<uint64_t> memory(static_cast<size_t>(memsize) / 8 + 1);
    const int32_t stream = SNDSTRM_create(&play, 2, 30, memory.data(), memsize);
    if (stream < 0)
        std::abort();
    const int32_t id = iSNDstreamrequest(stream, 0, chunks.data(), static_cast<uint32_t>(chunks.size()), 1);
    SNDSTREAMSTATUS status{};
    for (int32_t step = 0; step < 30; ++step) {
        iSNDstreamsystemtask(0, 0);
        host::advance_clock(10);
        iSNDservetask();
        if (id >= 0)
            SNDSTRM_requeststatus(id, &status);
    }
    SNDSTRM_destroy(stream);
    return 0;
}
