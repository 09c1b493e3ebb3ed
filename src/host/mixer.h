// The software mixer behind the sound device: resamples every playing voice to the output rate (linear
// interpolation), applies its volume and pan, and sums the voices into the output format. It takes no
// lock itself; the sound device calls it under its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

struct PcmFormat {
    uint32_t rate = 22050;
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t block_align() const { return uint32_t{channels} * bits / 8; }
};

// One buffer's sound: its bytes (shared with its duplicates) and its own playing state.
struct Voice {
    std::shared_ptr<std::vector<uint8_t>> data;
    PcmFormat format;
    uint32_t frames = 0;    // whole frames in the data
    uint32_t frequency = 0; // playback rate in frames a second
    int32_t volume = 0;     // hundredths of a decibel, -10000..0
    int32_t pan = 0;        // hundredths of a decibel, -10000 (left) .. 10000 (right)
    uint64_t position = 0;  // frame index in the high 32 bits, fraction in the low 32
    bool playing = false;
    bool looping = false;
    // Derived from volume and pan: channel gains with 32768 as unity.
    int32_t gain_left = 32768;
    int32_t gain_right = 32768;
};

// Recomputes a voice's channel gains after its volume or pan changed.
void update_voice_gain(Voice& voice);

class Mixer {
public:
    void set_output(const PcmFormat& format) { output = format; }
    const PcmFormat& output_format() const { return output; }

    void add(Voice* voice);
    void remove(Voice* voice);
    size_t voice_count() const { return voices.size(); }

    // Mixes `frames` frames of the playing voices into `out` (output format) and moves them on. A one-shot
    // voice that reaches its end stops with its position back at 0; a looping one wraps.
    void mix(uint8_t* out, uint32_t frames);
    // Moves the playing voices on by `frames` output frames without producing output.
    void advance(uint32_t frames);

private:
    PcmFormat output;
    std::vector<Voice*> voices;
    std::vector<int32_t> left;
    std::vector<int32_t> right;
};

} // namespace host
