// Test codecs that feed mixer voices exactly, and fixtures for the mixer alone and for the whole audio
// library on the headless host.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "host/clock.h"
#include "host/modules.h"
#include "host/sound_device.h"
#include "host/sound_driver.h"
#include "host/window.h"
#include "mix/channel.h"
#include "mix/server.h"
#include "mix/smixer.h"
#include "mix/sndinit.h"
#include "win/threads.h"
#include "win/timer.h"

namespace mixtest {

using namespace orb::mix;

// What a test codec plays: frame i of channel c.
enum class Wave { counter, constant, sine };
struct TestSound {
    Wave wave = Wave::counter;
    int32_t frames = -1; // -1 endless; past the end the decoder answers `end_result`
    int32_t channels = 1;
    int32_t bits = 16;
    int32_t amplitude = 1000;
    double period = 100.0; // frames, sine
    int32_t end_result = -1;
    int32_t start = 0;
    std::vector<int32_t>* requests = nullptr; // each decode's frame count
    float float_scale = 1.0f; // the float set's values times this: a damaged decoder's outsized output
};

inline int32_t sample_of(const TestSound& s, int32_t frame, int32_t channel) {
    int32_t v = 0;
    switch (s.wave) {
    case Wave::counter:
        v = (s.start + frame) % 30000 * (channel == 0 ? 1 : -1);
        break;
    case Wave::constant:
        v = s.amplitude * (channel == 0 ? 1 : 2);
        break;
    case Wave::sine:
        v = static_cast<int32_t>(
            std::lround(s.amplitude * std::sin(6.283185307179586 * frame / s.period + channel * 1.0)));
        break;
    }
    if (s.bits == 8)
        v = std::clamp(v / 256, -128, 127);
    return std::clamp(v, -32768, 32767);
}

struct CodecState {
    const TestSound* sound;
    int32_t next;
};

inline int32_t test_decode(void* state, int32_t n, void* out) {
    CodecState& c = *static_cast<CodecState*>(state);
    const TestSound& s = *c.sound;
    if (s.requests != nullptr)
        s.requests->push_back(n);
    if (s.frames >= 0 && c.next >= s.frames)
        return s.end_result;
    const bool sixteen = mixerstate().mmx != 0;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t ch = 0; ch < s.channels; ++ch) {
            const bool past = s.frames >= 0 && c.next + i >= s.frames;
            const int32_t v = past ? 0 : sample_of(s, c.next + i, ch);
            const int32_t k = i * s.channels + ch;
            if (!sixteen)
                static_cast<float*>(out)[k] = static_cast<float>(s.bits == 8 ? v * 256 : v) * s.float_scale;
            else if (s.bits == 8)
                static_cast<int8_t*>(out)[k] = static_cast<int8_t>(v);
            else
                static_cast<int16_t*>(out)[k] = static_cast<int16_t>(v);
        }
    }
    c.next += n;
    return 1;
}

inline int32_t test_position(void* state) {
    return static_cast<CodecState*>(state)->next;
}

inline int32_t test_codec_init(int32_t, void* state, intptr_t a, int32_t, int32_t, int32_t,
                               CodecDecode* decode, CodecPosition* position) {
    auto* c = static_cast<CodecState*>(state);
    c->sound = reinterpret_cast<const TestSound*>(a);
    c->next = 0;
    *decode = test_decode;
    *position = test_position;
    return sizeof(CodecState);
}

inline void install_test_codecs() {
    for (CodecInit& codec : mixerstate().codecs)
        codec = test_codec_init;
}

inline int32_t format_of(const TestSound& s) {
    return s.bits == 8 ? (s.channels == 2 ? 2 : 1) : (s.channels == 2 ? 8 : 4);
}

// Starts voice `v` on a test sound (play type 1, one-shot; a is the sound).
inline int32_t start_voice(int32_t v, const TestSound& s, int32_t left, int32_t right, int32_t step,
                           int32_t quality = 0) {
    return iSNDmixstart(v, format_of(s), 0, 1, reinterpret_cast<intptr_t>(&s), 0, 0, 0, left, right, step,
                        quality, 0);
}

inline std::vector<std::string>& reports() {
    static std::vector<std::string> kept;
    return kept;
}
inline int32_t keep_report(const char* text) {
    reports().emplace_back(text);
    return 0;
}
inline bool reported(const std::string& text) {
    for (const std::string& r : reports())
        if (r == text)
            return true;
    return false;
}

inline std::vector<int32_t>& freed_voices() {
    static std::vector<int32_t> kept;
    return kept;
}
inline void note_voice_end(int32_t voice) {
    freed_voices().push_back(voice);
}

// The mixer alone, in the set given by the test's parameter (0 float, 1 the 16-bit set).
class MixerTest : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        resetaudio();
        reports().clear();
        freed_voices().clear();
        orb::cmn::abortfilter = keep_report;
        iSNDmixforceset(GetParam());
        init(SND_16STEREO);
    }
    void TearDown() override {
        resetaudio();
        orb::cmn::resetabort();
    }
    void init(int32_t flags) {
        iSNDmixinit(flags, note_voice_end);
        install_test_codecs();
    }
    bool sixteen() const { return GetParam() != 0; }
    // What the set makes of a source value v at level l through 16-bit stereo output.
    int32_t through(int32_t v, int32_t level) const {
        if (sixteen())
            return std::clamp(2 * ((v * level * 256) >> 16), -32768, 32767);
        return std::clamp(static_cast<int32_t>(std::lrint(static_cast<float>(v) *
                                                          (static_cast<float>(level) * (1.0f / 127.0f)))),
                          -32768, 32767);
    }
    std::vector<int16_t> mix16(int32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
        iSNDmixfill(out.data(), frames);
        return out;
    }
};

// Drives one codec of the real table directly.
class CodecTest : public MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        iSNDmixinit(SND_16STEREO, nullptr); // the real codec table
    }
    void start(int32_t index, const void* data, int32_t b, int32_t c, int32_t d) {
        ASSERT_NE(mixerstate().codecs[index], nullptr) << index;
        mixerstate().codecs[index](0, state, reinterpret_cast<intptr_t>(data), b, c, d, &decoder, &position);
        ASSERT_NE(decoder, nullptr);
    }
    alignas(16) uint8_t state[CODEC_STATE_SIZE] = {};
    CodecDecode decoder = nullptr;
    CodecPosition position = nullptr;
};

inline const char* set_name(const testing::TestParamInfo<int32_t>& info) {
    return info.param != 0 ? "Packed16" : "Float";
}

} // namespace mixtest
