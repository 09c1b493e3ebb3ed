/*
 * Exercises packet players on the whole audio library over the fake driver. A test creates a
 * player inside memory it owns, starts it on a patch header, submits packets as a frame count and
 * a data pointer, and then draws them out through take, a mixer fill or the voice's own decoder.
 * The player hands each data pointer back through note_release, and the released list shows that
 * packets return in order and only once. Submitting works only between start and stop, and serials
 * count from 0 after each start.
 */
#include <gtest/gtest.h>

#include <vector>

#include "assetgen/sound_encoders.h"
#include "mix/library_support.h"
#include "mix/pktplay.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

// Static because the release callback receives nothing but the data pointer.
std::vector<const void*>& released() {
    static std::vector<const void*> kept;
    return kept;
}
void note_release(const void* data) {
    released().push_back(data);
}

class PacketPlayers : public LibraryTest {
protected:
    // The fake is registered after the base SetUp, which empties the module table, and before
    // SNDinit, which needs the driver. The default options are filled in here because every start
    // passes them.
    void SetUp() override {
        LibraryTest::SetUp();
        register_fake();
        ASSERT_EQ(SNDinit(-1, -1), 0);
        released().clear();
        iSNDdefaultpatchopts(&options);
        SNDdefaultplayopts(&play);
    }
    // A player of `capacity` slots, started on 16-bit mono at the output rate.
    int32_t started_player(int32_t capacity) {
        // play_channel reads the player through head, so head must be set before it is used. The
        // player takes the front half of the pool and the packet data the back half.
        head = pool.data();
        const int32_t p = SNDPKTPLAY_create(head, SNDPKTPLAY_memrequired(capacity), note_release, nullptr);
        EXPECT_GE(p, 0);
        EXPECT_GE(start(p), 0);
        return p;
    }
    // Running at the output rate makes one source frame one output frame, so tests can count
    // frames in the mixed output.
    int32_t start(int32_t p, uint16_t format = REP_PCM16 << 2 | 1) {
        const PatchHeader header{static_cast<uint16_t>(sndstate().outputrate.load()), format};
        return SNDPKTPLAY_start(p, &header, &options, &play);
    }
    int32_t submit(int32_t p, int32_t frames, const void* data) {
        const SNDPACKET packet{frames, data};
        return SNDPKTPLAY_submit(p, &packet);
    }
    // Plays the decoder's part: takes the next queued packet as the current one and returns its
    // frame count, or -1 when nothing is queued.
    int32_t take(int32_t p) {
        SndLock lock;
        int32_t frames = -1;
        return iSNDpktplaygetpacket(p, &frames) != nullptr ? frames : -1;
    }
    // The low five bits of the voice handle index the mixer's voices. This reads the player's
    // memory, so call it while the player is started.
    int32_t play_channel() { return reinterpret_cast<PacketPlayer*>(head)->voice & 31; }
    // Slots hold 32-bit offsets: a player's packets must lie within reach of it, so both share a pool.
    std::vector<uint8_t> pool = std::vector<uint8_t>(65536);
    // Initialised from pool, so it must stay declared after it. The back half holds 16384 samples.
    int16_t* data = reinterpret_cast<int16_t*>(pool.data() + 32768);
    uint8_t* head = nullptr;
    std::vector<uint8_t> memory;
    PatchOptions options{};
    SNDPLAYOPTS play{};
};

TEST_F(PacketPlayers, OneSlotStaysFreeUntilTheDecoderTakesAPacket) {
    const int32_t p = started_player(30);
    // Data out of a slot's reach is refused (never read).
    const auto far =
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(pool.data()) + (uintptr_t{1} << 33));
    EXPECT_EQ(submit(p, 10, far), SNDERR_BADHANDLE);
    // Thirty slots take 29 packets. The first serial is 0, so the refused packet above used none
    // up.
    for (int32_t i = 0; i < 29; ++i)
        ASSERT_EQ(submit(p, 10, &data[i]), i);
    EXPECT_EQ(submit(p, 10, &data[29]), SNDERR_FULL);
    EXPECT_EQ(SNDPKTPLAY_submitspace(p), 0);
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(p), 290);
    EXPECT_EQ(take(p), 10);
    // The packet the decoder holds counts here. Taking it freed a slot, and the next submit goes
    // on with serial 29.
    EXPECT_EQ(SNDPKTPLAY_hardwareframesoutstanding(p), 10);
    EXPECT_EQ(submit(p, 10, &data[29]), 29);
    // Serials run from 0 again after each start.
    EXPECT_EQ(SNDPKTPLAY_stop(p), 0);
    EXPECT_EQ(released().size(), 30u); // 29 queued and the current one
    ASSERT_GE(start(p), 0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(submit(p, 1, &data[i]), i);
}

TEST_F(PacketPlayers, PurgeReleasesTheRangeAndKeepsTheRestInOrder) {
    const int32_t p = started_player(12);
    // Each length carries its serial, 100 + i, so the frames taken later show which packet they
    // came from.
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_EQ(submit(p, 100 + i, &data[i]), i);
    // Both ends of the range are included: serials 3, 4 and 5 go.
    EXPECT_EQ(SNDPKTPLAY_purge(p, 3, 5), 0);
    EXPECT_EQ(released(), (std::vector<const void*>{&data[3], &data[4], &data[5]}));
    // Seven packets remain: 700 + 33 = 733 frames.
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(p), 100 * 7 + 0 + 1 + 2 + 6 + 7 + 8 + 9);
    std::vector<int32_t> order;
    for (int32_t frames = take(p); frames >= 0; frames = take(p))
        order.push_back(frames - 100);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 6, 7, 8, 9}));
}

TEST_F(PacketPlayers, CallsBeforeStartGiveTheirMessages) {
    // Created but not started; each call below only leaves its message and returns, so the six
    // arrive in call order.
    const int32_t p = SNDPKTPLAY_create(pool.data(), SNDPKTPLAY_memrequired(4), note_release, nullptr);
    ASSERT_GE(p, 0);
    submit(p, 1, data);
    SNDPKTPLAY_submitspace(p);
    SNDPKTPLAY_framesoutstanding(p);
    SNDPKTPLAY_hardwareframesoutstanding(p);
    SNDPKTPLAY_purge(p, 0, 1);
    SNDPKTPLAY_stop(p);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "SNDPKTPLAY_submit - DO NOT SUBMIT PACKETS BEFORE STARTING.\n",
                             "SNDPKTPLAY_submitspace - DO NOT CALL BEFORE SNDPKTPLAY_start.\n",
                             "SNDPKTPLAY_framesoutstanding - DO NOT CALL BEFORE SNDPKTPLAY_start.\n",
                             "SNDPKTPLAY_hardwareframesoutstanding - DO NOT CALL BEFORE SNDPKTPLAY_start.\n",
                             "SNDPKTPLAY_purge - DO NOT CALL BEFORE SNDPKTPLAY_start.\n",
                             "SNDPKTPLAY_stop - DO NOT CALL BEFORE SNDPKTPLAY_start.\n"}));
    // The refused submit did not take the packet over, so there is nothing to give back.
    EXPECT_TRUE(released().empty());
    // After stop the same calls complain again.
    ASSERT_GE(start(p), 0);
    EXPECT_EQ(SNDPKTPLAY_stop(p), 0);
    reports().clear();
    submit(p, 1, data);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(PacketPlayers, SizesAndTheTable) {
    std::vector<uint8_t> big(400000);
    // Two slots are the least a player accepts: one byte less is refused, while the exact size
    // succeeds below.
    EXPECT_EQ(SNDPKTPLAY_create(big.data(), SNDPKTPLAY_memrequired(2) - 1, nullptr, nullptr),
              SNDERR_BADHANDLE);
    EXPECT_EQ(SNDPKTPLAY_create(big.data(), 40, nullptr, nullptr), SNDERR_BADHANDLE);
    // 393,268 bytes and more would wrap a 16-bit capacity.
    const int32_t p = SNDPKTPLAY_create(big.data(), 400000, nullptr, nullptr);
    ASSERT_GE(p, 0);
    // The capacity is capped at 32767, the largest signed 16-bit number, however large the memory.
    EXPECT_EQ(reinterpret_cast<PacketPlayer*>(big.data())->capacity, 32767);
    // With the big player these fill the table's 16 entries; the refused creates above took none.
    // The next create therefore finds no free entry.
    std::vector<std::vector<uint8_t>> more(15, std::vector<uint8_t>(SNDPKTPLAY_memrequired(2)));
    for (auto& m : more)
        EXPECT_GE(SNDPKTPLAY_create(m.data(), static_cast<int32_t>(m.size()), nullptr, nullptr), 0);
    std::vector<uint8_t> last(SNDPKTPLAY_memrequired(2));
    EXPECT_EQ(SNDPKTPLAY_create(last.data(), static_cast<int32_t>(last.size()), nullptr, nullptr),
              SNDERR_NOFREE);
    EXPECT_EQ(SNDPKTPLAY_destroy(p), 0);
    // Destroying a player frees its entry, and the next create receives the same handle.
    EXPECT_EQ(SNDPKTPLAY_create(last.data(), static_cast<int32_t>(last.size()), nullptr, nullptr), p);
}

TEST_F(PacketPlayers, PacketsOfOddLengthsPlayBackToBack) {
    // The ramp climbs by 4, so neighbours stay distinct when the level scales them down, and its
    // top, 17380, fits 16 bits.
    for (int32_t i = 0; i < 4096; ++i)
        data[i] = static_cast<int16_t>(1000 + 4 * i);
    const int32_t p = started_player(8);
    int32_t at = 0;
    // The packets lie end to end in data, so the ramp runs on across their edges; together they
    // hold 473 frames.
    for (const int32_t frames : {37, 101, 255, 3, 77}) {
        ASSERT_GE(submit(p, frames, &data[at]), 0);
        at += frames;
    }
    std::vector<int16_t> out(2 * 1024);
    {
        // The block gives the lock up again before the player is called below.
        SndLock lock;
        iSNDmixfill(out.data(), 1024);
    }
    // A rising ramp: a gap or a repeat at a packet's edge would break it.
    for (int32_t i = 1; i < at; ++i)
        ASSERT_GT(out[2 * i], out[2 * (i - 1)]) << i;
    EXPECT_GT(out[0], 0);
    for (int32_t i = at; i < 1024; ++i)
        ASSERT_EQ(out[2 * i], 0) << i;
    // Each packet went back when the decoder asked for the next, the last when none was left; the voice
    // waits for more, and stop releases nothing twice.
    EXPECT_EQ(released().size(), 5u);
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(p), 0);
    EXPECT_EQ(mixerstate().voices[play_channel()].active, 1);
    EXPECT_EQ(SNDPKTPLAY_stop(p), 0);
    EXPECT_EQ(released().size(), 5u);
    // Destroying a playing player stops it and gives its packets back.
    ASSERT_GE(start(p), 0);
    ASSERT_GE(submit(p, 10, &data[0]), 0);
    // Read before destroy, while the player's memory still names its voice.
    const int32_t channel = play_channel();
    EXPECT_EQ(SNDPKTPLAY_destroy(p), 0);
    EXPECT_EQ(released().size(), 6u);
    EXPECT_EQ(mixerstate().voices[channel].active, 0);
}

TEST_F(PacketPlayers, AdpcmPacketsDecodeToTheEncodersReconstruction) {
    std::vector<int16_t> sound;
    // 600 interleaved samples, 300 stereo frames. The right channel is inverted and halved, so
    // swapped channels would show.
    for (int32_t i = 0; i < 2 * 300; ++i)
        sound.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05) * (i % 2 == 0 ? 1 : -0.5)));
    // One encoder makes all three packets in sequence, and want collects the samples a decoder
    // should rebuild from them.
    assetgen::AdpcmEncoder encoder{2};
    std::vector<float> want;
    // Packets of 84, 140 and 76 frames; the last ends inside a block.
    const std::vector<uint8_t> a = encoder.packet({sound.begin(), sound.begin() + 168}, &want);
    const std::vector<uint8_t> b = encoder.packet({sound.begin() + 168, sound.begin() + 448}, &want);
    const std::vector<uint8_t> c = encoder.packet({sound.begin() + 448, sound.end()}, &want);
    // The packets live beside the player, within reach of its slots.
    const int32_t size = SNDPKTPLAY_memrequired(8);
    memory.assign(size_t(size), 0);
    for (const std::vector<uint8_t>* packet : {&a, &b, &c})
        memory.insert(memory.end(), packet->begin(), packet->end());
    // Set only after the packets are appended, since growing the vector can move its memory; the
    // player and the packet pointers need it to stay put from here on.
    head = memory.data();
    const int32_t p = SNDPKTPLAY_create(head, size, note_release, nullptr);
    ASSERT_GE(start(p, REP_ADPCM << 2 | 2), 0);
    ASSERT_GE(submit(p, 84, &memory[size_t(size)]), 0);
    ASSERT_GE(submit(p, 140, &memory[size + a.size()]), 0);
    ASSERT_GE(submit(p, 76, &memory[size + a.size() + b.size()]), 0);
    MixerVoice& v = mixerstate().voices[play_channel()];
    std::vector<float> got;
    SndLock lock;
    // The requests cut across the packet edges at frames 84 and 224. After 163 frames only 137 are
    // left, so the request for 200 returns 137.
    for (const int32_t n : {50, 100, 13, 200}) {
        std::vector<float> out(size_t(2 * n));
        const int32_t r = v.decode(v.codecstate, n, out.data());
        EXPECT_EQ(r, std::min<int32_t>(n, 300 - static_cast<int32_t>(got.size()) / 2)) << n;
        // The whole buffer is kept, including what lies past the returned count, so that the tail
        // can be checked too.
        got.insert(got.end(), out.begin(), out.end());
    }
    for (int32_t i = 0; i < 600; ++i)
        ASSERT_EQ(got[i], want[i]) << i;
    // Past the last real frame there must be silence, not leftovers from the unfinished block.
    for (size_t i = 600; i < got.size(); ++i)
        ASSERT_EQ(got[i], 0.0f) << i;
    std::vector<float> out(64);
    EXPECT_EQ(v.decode(v.codecstate, 32, out.data()), 0); // nothing queued: the voice waits
}

} // namespace
