#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "assetgen/sound_chunks.h"
#include "cmn/file.h"
#include "cmn/stream.h"
#include "host/paths.h"
#include "mix/library_support.h"
#include "mix/pktplay.h"
#include "mix/sndstrm.h"
#include "support/support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;
using assetgen::Chunk;
using assetgen::SoundTrack;

// A chord that moves, so a lost, repeated or shifted frame shows; it starts away from 0, where the
// captured output's leading silence ends.
std::vector<int16_t> music(int32_t frames, int32_t channels, int32_t rate = 22050) {
    std::vector<int16_t> out;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c) {
            const double t = double(i) / rate, f = c == 0 ? 220.0 : 330.0;
            out.push_back(static_cast<int16_t>(std::lround(7000 * std::sin(2 * M_PI * f * t + 0.7) +
                                                           3000 * std::sin(2 * M_PI * 2.5 * f * t + c))));
        }
    return out;
}

SoundTrack track(int32_t compression, int32_t channels, int32_t bits, int32_t frames, int32_t rate = 22050) {
    SoundTrack t;
    t.rate = rate;
    t.channels = channels;
    t.bits = bits;
    t.compression = compression;
    t.packet_frames = 1000;
    t.samples = music(frames, compression == 9 ? 1 : channels, rate);
    return t;
}

// The float set's output: the sum rounded to even, as the output converter does, and saturated.
int16_t output_of(float v) {
    return static_cast<int16_t>(std::clamp(std::lrint(v), -32768L, 32767L));
}

// The library on our own driver over the headless device; chunk streams read files from a temporary
// install directory.
class SoundStreams : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        host::set_install_dir(dir.path());
        orb::cmn::FILE_init(16, 0, 64);
        ASSERT_EQ(SNDinit(-1, -1), 0);
        SNDdefaultplayopts(&play);
    }
    void TearDown() override {
        SNDrestore();
        orb::cmn::FILE_shutdown();
        host::reset_paths();
        LibraryTest::TearDown();
    }
    // Moves the clock in 10 ms steps: the stream's task, then the driver's serve.
    void play_for(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            iSNDstreamsystemtask(0, 0);
            host::advance_clock(10);
            iSNDservetask();
        }
    }
    // Waits (in real time) until the stream's own data stream has read everything queued.
    void wait_read(int32_t stream) {
        SoundStream* s = iSNDstreamof(stream);
        auto* ds = reinterpret_cast<orb::cmn::StreamTap*>(reinterpret_cast<uint8_t*>(s) + s->datastream);
        for (int32_t i = 0; i < 2000 && orb::cmn::STREAM_state(ds) == 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int32_t own(int32_t maxrequests = 4, int32_t maxpackets = 30, int32_t ring = 262144) {
        const int32_t size = SNDSTRM_memrequiredown(maxrequests, maxpackets) + ring;
        memory.assign(size_t(size) / 8 + 1, 0);
        return SNDSTRM_create(&play, maxrequests, maxpackets, memory.data(), size);
    }
    // The left channel of the captured output from the first frame that is not silent.
    static std::vector<int16_t> heard(const std::vector<uint8_t>& bytes, int32_t channel = 0) {
        std::vector<int16_t> out;
        bool started = false;
        for (size_t f = 0; f + 4 <= bytes.size(); f += 4) {
            const auto v = static_cast<int16_t>(bytes[f + 2 * channel] | bytes[f + 2 * channel + 1] << 8);
            started = started || v != 0;
            if (started)
                out.push_back(v);
        }
        return out;
    }
    orbtest::TempDir dir;
    SNDPLAYOPTS play{};
    std::vector<uint64_t> memory;
};

TEST_F(SoundStreams, MemoryFiguresAndLimits) {
    EXPECT_EQ(SNDSTRM_memrequired(1, 30), 80 + 44 + 52 + 12 * 30);
    // On the caller's data stream: the figure exactly, and one byte less.
    // The data stream and the sound streams' memory share a pool, within reach of each other.
    std::vector<uint64_t> pool(65536 + 17 * 128);
    orb::cmn::StreamTap* ds = orb::cmn::STREAM_create(2, 1, 1, pool.data(), 65536 * 8);
    ASSERT_NE(ds, nullptr);
    uint64_t* mem = pool.data() + 65536;
    const auto at = [&](int32_t i) { return pool.data() + 65536 + 128 * (i + 1); };
    const int32_t exact = SNDSTRM_memrequired(3, 10);
    EXPECT_EQ(SNDSTRM_createonstream(ds, &play, 3, 10, mem, exact - 1), SNDERR_BADHANDLE);
    EXPECT_TRUE(reported("SNDSTRM_create... - INSUFFICIENT AMOUNT OF MEMORY FOR STREAMING.\n"));
    // A data stream out of reach of the stream's memory is refused (its handle is not touched).
    auto* far =
        reinterpret_cast<orb::cmn::StreamTap*>(reinterpret_cast<uintptr_t>(mem) + (uint64_t{1} << 33));
    EXPECT_EQ(SNDSTRM_createonstream(far, &play, 3, 10, mem, exact), SNDERR_BADHANDLE);
    const int32_t onstream = SNDSTRM_createonstream(ds, &play, 3, 10, mem, exact);
    EXPECT_EQ(onstream, 0);
    EXPECT_NE(sndstate().shutdown[3], nullptr);
    // An own data stream needs its bookkeeping and the smallest ring more.
    const int32_t need = SNDSTRM_memrequiredown(3, 10) + 24576;
    std::vector<uint64_t> big(size_t(need) / 8 + 1);
    reports().clear();
    EXPECT_EQ(SNDSTRM_create(&play, 3, 10, big.data(), need - 1), SNDERR_BADHANDLE);
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(SNDSTRM_create(&play, 3, 10, big.data(), need), 1);
    for (const int32_t bad : {0, 128}) {
        reports().clear();
        EXPECT_LT(SNDSTRM_create(&play, bad, 10, big.data(), need), 0);
        EXPECT_EQ(reports(),
                  std::vector<std::string>{"SNDSTRM_create... - maxrequests OF " + std::to_string(bad) +
                                           " IS OUT OF RANGE. VALID RANGE IS 1..127.\n"});
    }
    // Sixteen streams at most (packet players run out with them).
    for (int32_t i = 0; i < 14; ++i)
        EXPECT_GE(SNDSTRM_createonstream(ds, &play, 1, 4, at(i), 1024), 0);
    EXPECT_EQ(SNDSTRM_createonstream(ds, &play, 1, 4, at(15), 1024), SNDERR_NOFREE);

    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(SNDSTRM_destroy(i), 0);
    EXPECT_NE(sndstate().shutdown[3], nullptr);
    EXPECT_EQ(SNDSTRM_destroy(15), 0);
    EXPECT_EQ(sndstate().shutdown[3], nullptr);
    EXPECT_EQ(SNDSTRM_destroy(15), SNDERR_BADHANDLE);
    // The library's shut-down destroys what is left.
    ASSERT_EQ(SNDSTRM_createonstream(ds, &play, 1, 4, at(15), 1024), 0);
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_EQ(iSNDstreamof(0), nullptr);
    SNDSTREAMSTATUS status{};
    EXPECT_EQ(SNDSTRM_requeststatus(0, &status), SNDERR_NOTINIT);
    orb::cmn::STREAM_destroy(ds);
}

// What a request's chunks sound like through the library, one format after another.
TEST_F(SoundStreams, AFilePlaysToTheDeviceSampleForSample) {
    struct Case {
        int32_t compression, channels, bits;
    };
    for (const Case c : {Case{0, 1, 16}, Case{0, 2, 8}, Case{7, 2, 16}, Case{9, 1, 16}}) {
        const SoundTrack t = track(c.compression, c.channels, c.bits, 9000);
        std::vector<float> decoded;
        const std::vector<uint8_t> file = assetgen::write_sound_chunks(t, &decoded);
        dir.write("sound.dat", std::string(file.begin(), file.end()));
        const int32_t stream = own();
        ASSERT_EQ(stream, 0);
        host::capture_sound_output(true);
        const int32_t id = SNDSTRM_requestfile(stream, 0, "SOUND.DAT", 0);
        ASSERT_GE(id, 0);
        wait_read(stream);
        play_for(1000);
        SNDSTREAMSTATUS status{};
        EXPECT_EQ(SNDSTRM_requeststatus(id, &status), 0);
        EXPECT_EQ(status.state, 3) << c.compression;
        const std::vector<uint8_t> bytes = host::take_sound_output();
        host::capture_sound_output(false);
        for (int32_t ch = 0; ch < 2; ++ch) {
            const std::vector<int16_t> out = heard(bytes, ch);
            ASSERT_GE(out.size(), 9000u);
            const int32_t from = t.channels == 2 && c.compression != 9 ? ch : 0;
            const int32_t stride = c.compression == 9 ? 1 : t.channels;
            for (int32_t i = 0; i < 9000; ++i)
                ASSERT_EQ(out[i], output_of(decoded[size_t(i) * stride + from])) << c.compression << " " << i;
            for (size_t i = 9000; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0) << i;
        }
        EXPECT_EQ(SNDSTRM_destroy(stream), 0);
    }
}

// On the caller's data stream, with a request the caller queued from memory.
TEST_F(SoundStreams, ARequestTheCallerQueuedPlaysOnItsStream) {
    const SoundTrack t = track(7, 1, 16, 5000);
    std::vector<float> decoded;
    const std::vector<uint8_t> chunks = assetgen::write_sound_chunks(t, &decoded);
    std::vector<uint64_t> ring(16384);
    // The data stream's buffer and the sound stream's memory share a pool, within reach of each other.
    orb::cmn::StreamTap* ds = orb::cmn::STREAM_create(2, 1, 1, ring.data(), 16384 * 8 - 4096);
    ASSERT_NE(ds, nullptr);
    const int32_t stream =
        SNDSTRM_createonstream(ds, &play, 1, 30, ring.data() + (16384 - 512), SNDSTRM_memrequired(1, 30));
    ASSERT_EQ(stream, 0);
    host::capture_sound_output(true);
    const uint32_t queued = orb::cmn::STREAM_queuemem(ds, chunks.data(), 0, TAG_SCEL);
    const int32_t id = SNDSTRM_requeststream(stream, 0, queued);
    ASSERT_GE(id, 0);
    play_for(600);
    const std::vector<int16_t> out = heard(host::take_sound_output());
    ASSERT_GE(out.size(), 5000u);
    for (int32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(out[i], output_of(decoded[i])) << i;
    EXPECT_EQ(SNDSTRM_destroy(stream), 0);
    orb::cmn::STREAM_destroy(ds);
}

} // namespace
