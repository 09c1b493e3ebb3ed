// Sound decoders: every in-memory member of the PCM, ADPCM and speech families, in both routine sets,
// over arbitrary data of exactly the frames it holds (speech: of its bytes), asked for runs of varied
// lengths. Nothing may be read outside the data.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cmn/abort.h"
#include "fuzz_support.h"
#include "mix/codec_adpcm.h"
#include "mix/smixer.h"

using namespace orb::mix;

namespace {

int32_t cancel(const char*) {
    return 0;
}

} // namespace

// Input: codec index, flags (bit 0 the 16-bit set), loop start and end as fractions of 255, then data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orb::cmn::abortfilter = cancel;
    if (size < 4)
        return 0;
    const int32_t index = data[0] % CODEC_COUNT;
    if (index % 4 == 3 || index == 25)
        return 0; // packet members need a packet player; no speech sound loops
    iSNDmixforceset(data[1] & 1);
    iSNDmixinit(8, nullptr);
    const size_t bytes = size - 4;
    const auto sound = std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes);
    std::copy(data + 4, data + size, sound.get());
    const int32_t channels = (index / 4) % 2 == 1 ? 2 : 1;
    int32_t frames = 0;
    if (index >= 24)
        frames = 432 * (1 + data[2] % 8);
    else if (index >= 16)
        frames = adpcm_frames_in(static_cast<int32_t>(bytes), channels);
    else
        frames = static_cast<int32_t>(bytes) / (index >= 8 ? 2 * channels : channels);
    int32_t loopstart = frames * data[2] / 256, loopend = frames * data[3] / 256;
    if (index >= 24) {
        loopstart = static_cast<int32_t>(bytes); // the speech sound's size
        loopend = 0;
    }
    alignas(16) static uint8_t state[CODEC_STATE_SIZE];
    CodecDecode decode = nullptr;
    CodecPosition position = nullptr;
    mixerstate().codecs[index](0, state, reinterpret_cast<intptr_t>(sound.get()), frames, loopstart, loopend,
                               &decode, &position);
    if (decode == nullptr)
        std::abort();
    static float out[MAX_INPUT_FRAMES * 2];
    for (int32_t call = 0; call < 16; ++call) {
        const int32_t n = 1 + (call * 37 + data[call % size]) % MAX_INPUT_FRAMES;
        if (decode(state, n, out) < 0)
            break;
    }
    iSNDmixforceset(-1);
    return 0;
}
