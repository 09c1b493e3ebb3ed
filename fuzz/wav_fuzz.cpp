// WAV files: loaded whole into a sample slot, and opened as a stream that fills its buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "platform/sound.h"
#include "platform/wavfile.h"
#include "platform/wavstream.h"

using namespace orb::platform;

// Both loaders take a path rather than bytes, so the input is written out once and the same file
// serves the whole-file load, the sample slot and the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    const std::string path =
        orbfuzz::write_file("fz/sound.wav", std::string_view(reinterpret_cast<const char*>(data), size));
    uint32_t bytes = 0;
    std::unique_ptr<WaveFormatBlock> format;
    std::vector<uint8_t> samples;
    load_wav_file(path, bytes, format, samples);

    orbfuzz::start_sound();
    orbfuzz::refused_or_done([&] {
        const int slot = load_sample(path, -1, 0);
        play_sample(slot, -1, 0, 100, 0, 0);
    });
    // Zero means the stream opened, so only then is there one to close; the reset runs either way.
    if (open_wav_stream(path) == 0)
        close_wav_stream();
    reset_wav_stream();
    orbfuzz::stop_sound();
    return 0;
}
