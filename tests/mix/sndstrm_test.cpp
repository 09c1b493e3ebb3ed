#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "assetgen/sound_chunks.h"
#include "assetgen/sound_encoders.h"
#include "cmn/file.h"
#include "cmn/stream.h"
#include "host/paths.h"
#include "mix/library_support.h"
#include "mix/pktplay.h"
#include "mix/sndstrm.h"
#include "support/child_process.h"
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
        wintest::wait_until([&] { return orb::cmn::STREAM_state(ds) != 1; });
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

// The chunks of PCM 16-bit mono packets of `frames` each at `rate`, with a patch of `total` frames.
std::vector<Chunk> pcm_request(int32_t rate, const std::vector<int32_t>& packets, int32_t total = -1,
                               int32_t start = 0) {
    int32_t sum = 0;
    for (const int32_t f : packets)
        sum += f;
    std::vector<Chunk> chunks = {
        assetgen::header_chunk(assetgen::sound_patch(rate, 1, 16, 0, total >= 0 ? total : sum))};
    int32_t at = start;
    for (const int32_t f : packets) {
        std::vector<int16_t> samples;
        for (int32_t i = 0; i < f; ++i, ++at)
            samples.push_back(static_cast<int16_t>(1000 + at % 20000));
        chunks.push_back(assetgen::data_chunk(f, assetgen::encode_pcm(samples, 16)));
    }
    chunks.push_back(assetgen::end_chunk());
    return chunks;
}

class StreamRequests : public SoundStreams {
protected:
    int32_t request(int32_t stream, int32_t prebuffer, const std::vector<Chunk>& chunks) {
        kept.push_back(assetgen::write_chunks(chunks));
        return iSNDstreamrequest(stream, prebuffer, kept.back().data(),
                                 static_cast<uint32_t>(kept.back().size()), 1);
    }
    SNDSTREAMSTATUS status(int32_t id) {
        SNDSTREAMSTATUS out{};
        EXPECT_EQ(SNDSTRM_requeststatus(id, &out), 0);
        return out;
    }
    orb::cmn::StreamTap* data_stream(int32_t stream) {
        SoundStream* s = iSNDstreamof(stream);
        return reinterpret_cast<orb::cmn::StreamTap*>(reinterpret_cast<uint8_t*>(s) + s->datastream);
    }
    std::vector<std::vector<uint8_t>> kept;
};

TEST_F(StreamRequests, TheLibrarysSystemTasksServeTheStreams) {
    const int32_t stream = own();
    const int32_t id = request(stream, 0, pcm_request(22050, {500, 500}));
    SNDSTREAMSTATUS st{};
    // The stream's reader runs in real time, however fast the clock is moved.
    orbtest::wait_unless_hung(
        [&] {
            host::advance_clock(10);
            orb::win::runsystemtasks(0, 0);
            st = status(id);
            return st.state == 2;
        },
        1000);
    EXPECT_EQ(st.state, 2);
}

TEST_F(StreamRequests, AnEqualHeaderKeepsTheVoiceAndANewRateWaitsForThePacketsToPlay) {
    const int32_t stream = own();
    std::vector<Chunk> chunks = pcm_request(22050, {1000});
    std::vector<Chunk> again = pcm_request(22050, {1000}, 1000, 1000);
    std::vector<Chunk> slower = pcm_request(11025, {1000}, 1000, 2000);
    chunks.pop_back(); // one request: header, packet, the same header, packet, a new rate, packet
    chunks.insert(chunks.end(), again.begin(), again.end() - 1);
    chunks.insert(chunks.end(), slower.begin(), slower.end());
    chunks[0] = again[0] = assetgen::header_chunk(assetgen::sound_patch(22050, 1, 16, 0, 4000));
    chunks[2] = chunks[0];
    chunks[4] = assetgen::header_chunk(assetgen::sound_patch(11025, 1, 16, 0, 4000));
    host::capture_sound_output(true);
    ASSERT_GE(request(stream, 0, chunks), 0);
    SoundStream* s = iSNDstreamof(stream);
    iSNDstreamsystemtask(0, 0);
    const int32_t first = s->voice;
    ASSERT_GE(first, 0);
    iSNDstreamsystemtask(0, 0); // packet, the equal header: no restart
    EXPECT_EQ(s->voice, first);
    EXPECT_EQ(s->state, 1);
    iSNDstreamsystemtask(0, 0); // packet, the new header: waits
    EXPECT_EQ(s->voice, first);
    EXPECT_EQ(s->state, 2);
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(s->player), 2000);
    play_for(40);
    EXPECT_EQ(s->voice, first); // still playing the first two packets
    play_for(200);
    EXPECT_EQ(s->state, 1);
    EXPECT_NE(s->voice, first);
    EXPECT_EQ(channelstate().platform[s->voice & 31].rate, 11025);
    play_for(300);
    const std::vector<int16_t> out = heard(host::take_sound_output());
    // The first 2000 frames back to back; the slower packet follows, each frame twice.
    for (int32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(out[i], 1000 + i) << i;
    size_t at = 2000;
    while (at < out.size() && out[at] == 0)
        ++at;
    ASSERT_LT(at + 2000, out.size());
    EXPECT_EQ(out[at], 3000);
    EXPECT_EQ(out[at + 1998], 3999);
}

// The data stream's reader walks the tag and size words of every chunk in its ring under its own lock, from
// its own thread: a chunk handed to the packet player keeps those words as they were read, and the packet
// is given back to its stream all the same.
TEST_F(StreamRequests, AHeldChunkKeepsTheDataStreamsWordsAndGoesBackToItsStream) {
    const int32_t stream = own();
    ASSERT_GE(request(stream, 0, pcm_request(22050, {400, 400, 400})), 0);
    SoundStream* s = iSNDstreamof(stream);
    const auto tags_in_ring = [&](uint32_t tag) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(memory.data());
        int32_t found = 0;
        for (size_t at = 0; at + 4 <= memory.size() * 8; ++at)
            found += std::memcmp(bytes + at, &tag, 4) == 0 ? 1 : 0;
        return found;
    };
    iSNDstreamsystemtask(0, 0); // the header starts the voice
    ASSERT_GE(s->voice, 0);
    iSNDstreamsystemtask(0, 0); // the packets
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(s->player), 1200);
    EXPECT_EQ(tags_in_ring(TAG_SCDL), 3); // all three held, none written over
    orb::cmn::StreamTap* ds = data_stream(stream);
    const uint32_t held = orb::cmn::STREAM_bufferusage(ds);
    EXPECT_GT(held, 3u * 800);
    play_for(200);
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(s->player), 0);
    EXPECT_EQ(orb::cmn::STREAM_bufferusage(ds), 0u); // every packet released to its own stream
    EXPECT_EQ(tags_in_ring(TAG_SCDL), 0);
}

TEST_F(StreamRequests, APreBufferWaitsForItsBytesOrAStalledDataStream) {
    // 16-bit mono at 22050 Hz is 44100 bytes a second: 500 ms is 22050 bytes. Behind the header wait two
    // packets, a count and an end: 12 + 12 + 8 bytes of heads around the data.
    for (const int32_t ready : {22049, 22050}) {
        const int32_t stream = own();
        const int32_t data = ready - 12 - 12 - 12 - 8;
        std::vector<Chunk> chunks = pcm_request(22050, {5000, (data - 10000) / 2});
        chunks[2].data.resize(size_t(4 + data - 10000));
        chunks.insert(chunks.end() - 1, assetgen::count_chunk(2));
        const int32_t id = request(stream, 500, chunks);
        // The data stream reads on its own thread: each pass waits for it, so the count is never early.
        for (int32_t pass = 0; pass < 4; ++pass) {
            iSNDstreamsystemtask(0, 0);
            wait_read(stream);
        }
        EXPECT_EQ(orb::cmn::STREAM_gettable(data_stream(stream)), ready == 22050 ? 0u : uint32_t(ready));
        EXPECT_EQ(status(id).state, ready == 22050 ? 2 : 0) << ready;
        EXPECT_EQ(SNDSTRM_destroy(stream), 0);
    }
    // A ring too small for 500 ms stalls with less ready: the stream starts all the same.
    const int32_t stream = own(4, 30, 24576);
    const int32_t id = request(stream, 500, pcm_request(22050, {4500, 4500, 4500}));
    wait_read(stream);
    iSNDstreamsystemtask(0, 0);
    wait_read(stream);
    EXPECT_EQ(orb::cmn::STREAM_state(data_stream(stream)), 2);
    EXPECT_LT(orb::cmn::STREAM_gettable(data_stream(stream)), 22050u);
    iSNDstreamsystemtask(0, 0);
    EXPECT_EQ(status(id).state, 2);
}

TEST_F(StreamRequests, StatusFollowsEachRequestUntilItHasPlayed) {
    const int32_t stream = own(3);
    const int32_t a = request(stream, 0, pcm_request(22050, {2205, 2205}));
    const int32_t b = request(stream, 0, pcm_request(22050, {2205, 2205}, 4410, 4410));
    EXPECT_EQ(a & 0xFF, stream);
    EXPECT_EQ(b - a, 256);
    EXPECT_EQ(status(a).state, 0);
    for (int32_t pass = 0; pass < 3; ++pass)
        iSNDstreamsystemtask(0, 0);
    SNDSTREAMSTATUS sa = status(a), sb = status(b);
    EXPECT_EQ(sa.state, 2);
    EXPECT_EQ(sa.played, 0);
    EXPECT_EQ(sa.remaining, 200);
    EXPECT_EQ(sa.queued, 200);
    EXPECT_EQ(sb.state, 1);
    EXPECT_EQ(sb.queued, 200);
    play_for(100);
    sa = status(a);
    EXPECT_GT(sa.played, 0);
    EXPECT_NEAR(sa.played + sa.remaining, 200, 1); // each figure rounds down
    play_for(200);
    // The first has played: gone, with zeros; the frames beyond it went to the second.
    sa = status(a);
    EXPECT_EQ(sa.state, 3);
    EXPECT_EQ(sa.played + sa.remaining + sa.queued, 0);
    sb = status(b);
    EXPECT_EQ(sb.state, 2);
    EXPECT_GT(sb.played, 50);
    play_for(300);
    EXPECT_EQ(status(b).state, 3);
    // Ids: the sequence wraps to 0 at its 2^23-th step; a full request array refuses.
    iSNDstreamof(stream)->sequence = 0x7FFFFF00u;
    EXPECT_EQ(request(stream, 0, pcm_request(22050, {100})), stream);
    EXPECT_EQ(request(stream, 0, pcm_request(22050, {100})), 256 | stream);
    EXPECT_GE(request(stream, 0, pcm_request(22050, {100})), 0);
    EXPECT_EQ(request(stream, 0, pcm_request(22050, {100})), SNDERR_FULL);
    // Stop empties the stream.
    iSNDstreamsystemtask(0, 0);
    EXPECT_EQ(SNDSTRM_stop(stream), 0);
    EXPECT_EQ(status(stream).state, 3);
    EXPECT_EQ(iSNDstreamof(stream)->voice, -1);
    EXPECT_EQ(orb::cmn::STREAM_bufferusage(data_stream(stream)), 0u);
    SNDSTREAMSTATUS none{};
    EXPECT_EQ(SNDSTRM_requeststatus(-5, &none), SNDERR_BADHANDLE);
    EXPECT_EQ(SNDSTRM_requeststatus(stream + 1, &none), SNDERR_BADHANDLE);
}

// Damaged requests: nothing plays that cannot, nothing is read past its chunk, nothing is kept.
TEST_F(StreamRequests, DamagedRequestsAreReleasedUnplayed) {
    const int32_t stream = own();
    SoundStream* s = iSNDstreamof(stream);
    // Data before the first header: released unplayed; the packet after the header plays.
    std::vector<Chunk> early = pcm_request(22050, {300, 300, 300}, 300);
    std::swap(early[0], early[2]);
    std::swap(early[0], early[1]); // data, data, header, data, end
    host::capture_sound_output(true);
    const int32_t id = request(stream, 0, early);
    play_for(200);
    std::vector<int16_t> out = heard(host::take_sound_output());
    ASSERT_GE(out.size(), 300u);
    EXPECT_EQ(out[0], 1000 + 600);
    EXPECT_EQ(out[299], 1000 + 899);
    EXPECT_EQ(out[300], 0);
    EXPECT_EQ(status(id).state, 3);
    EXPECT_EQ(orb::cmn::STREAM_bufferusage(data_stream(stream)), 0u);
    // A frame count beyond the packet's data is cut to the data.
    std::vector<Chunk> big = pcm_request(22050, {1000});
    big[1].data[0] = big[1].data[1] = big[1].data[2] = 0xFF;
    const int32_t cut = request(stream, 0, big);
    iSNDstreamsystemtask(0, 0);
    iSNDstreamsystemtask(0, 0);
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(s->player), 1000);
    play_for(200);
    EXPECT_EQ(status(cut).state, 3);
    EXPECT_EQ(SNDSTRM_stop(stream), 0);
    // A rate of 0 and compression 5 cannot start a voice: their data goes back unplayed.
    for (const int32_t compression : {0, 5}) {
        reports().clear();
        std::vector<Chunk> bad = pcm_request(compression == 0 ? 0 : 22050, {500, 500});
        bad[0] = assetgen::header_chunk(
            assetgen::sound_patch(compression == 0 ? 0 : 22050, 1, 16, compression, 1000));
        const int32_t refused = request(stream, 0, bad);
        for (int32_t pass = 0; pass < 3; ++pass)
            iSNDstreamsystemtask(0, 0);
        EXPECT_TRUE(reported("iSNDstreamparseheader - FAILED TO START STREAMER VOICE.\n")) << compression;
        EXPECT_LT(s->voice, 0);
        const SNDSTREAMSTATUS st = status(refused);
        EXPECT_EQ(st.state, 0);
        EXPECT_EQ(st.played + st.remaining + st.queued, 0);
        EXPECT_EQ(orb::cmn::STREAM_bufferusage(data_stream(stream)), 0u);
        EXPECT_EQ(SNDSTRM_stop(stream), 0);
    }
}

} // namespace
