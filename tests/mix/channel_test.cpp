#include <gtest/gtest.h>

#include <cmath>

#include "mix/mix_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

// Channels over a started mixer, without the driver.
class Channels : public MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        init(SND_16STEREO);
        mixerstate().voiceend = iSNDfreechan;
        sndstate().channelcount = MAX_CHANNELS;
        sndstate().initialised = 1;
        sndstate().mastervolume = 127;
        sndstate().outputrate = 22050;
        iSNDcreatelock();
    }
    void TearDown() override {
        sndstate().initialised = 0;
        MixerTest::TearDown();
    }
    // Allocates a channel and starts a test voice on it, as a packet player's start would.
    int32_t play(int32_t priority, int32_t* handle) {
        const int32_t channel = iSNDallocchan(0xFFFF, 1, priority, handle);
        if (channel >= 0)
            start_voice(channel, sound, 127, 127, 0x10000);
        return channel;
    }
    void tick() { iSNDservertick(); }
    TestSound sound;
};

TEST_P(Channels, AllocationStealsTheOlderLowPriorityChannel) {
    int32_t handles[MAX_CHANNELS];
    for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
        const int32_t priority = i == 3 || i == 9 ? 50 : 200;
        ASSERT_EQ(play(priority, &handles[i]), i);
        tick();
    }
    int32_t handle = 0;
    EXPECT_EQ(play(60, &handle), 3);                             // 3 and 9 share 50; 3 is older
    EXPECT_EQ(iSNDchanfromhandle(handles[3]), SNDERR_BADHANDLE); // kept handle of a re-allocated channel
    EXPECT_EQ(iSNDchanisfree(handles[3]), 1);
    EXPECT_EQ(iSNDchanfromhandle(handle), 3);
    EXPECT_EQ(play(60, &handle), 9);
}

TEST_P(Channels, PrioritiesAbove102AreNeverStolen) {
    int32_t handle = 0;
    for (int32_t i = 0; i < MAX_CHANNELS; ++i)
        ASSERT_EQ(play(i == 7 ? 102 : 103, &handle), i);
    EXPECT_EQ(play(0, &handle), 7);
    EXPECT_EQ(play(0, &handle), 7); // again: it now holds priority 0
    int32_t kept = 0;
    ASSERT_EQ(play(103, &kept), 7);
    EXPECT_EQ(play(0, &handle), SNDERR_NOFREE);
    EXPECT_EQ(iSNDchanfromhandle(kept), 7);
}

TEST_P(Channels, FreedChannelsAreReusedLongestFreeFirst) {
    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(play(10, &a), 0);
    ASSERT_EQ(play(10, &b), 1);
    ASSERT_EQ(play(10, &c), 2);
    tick();
    EXPECT_EQ(iSNDstopchan(b), 0);
    tick();
    EXPECT_EQ(iSNDstopchan(a), 0);
    EXPECT_EQ(iSNDstopchan(a), SNDERR_BADHANDLE);
    int32_t d = 0;
    // Never-used channels 3..15 have stamp 0, older than both.
    EXPECT_EQ(play(10, &d), 3);
}

TEST_P(Channels, CentsToRatio) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 4096},     {1200, 8192},  {-1200, 2048},
                                                 {2400, 16384}, {-2400, 1024}, {600, 5792},
                                                 {-600, 2904},  {100, 4336},   {-1, 4088}};
    for (const auto& [cents, ratio] : cases)
        EXPECT_NEAR(iSNDcentstoratio(cents), ratio, 0) << cents;
    // Between the octaves it follows 2^(c/1200) to within the table's byte steps.
    for (int32_t c = -1199; c < 1200; c += 7)
        EXPECT_NEAR(iSNDcentstoratio(c), 4096 * std::pow(2.0, c / 1200.0), 20.0) << c;
}

TEST_P(Channels, PanLaws) {
    int32_t l = 0, r = 0;
    iSNDpanstereo(64, 100, &l, &r);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 100);
    iSNDpanstereo(127, 100, &l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 100);
    iSNDpanstereo(0, 100, &l, &r);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 0);
    iSNDpanstereo(96, 127, &l, &r);
    EXPECT_EQ(l, 127 * 31 >> 6);
    // The angle law: a quarter turn sends everything right, capped at 127.
    iSNDpanangle(0, 100, &l, &r);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 100);
    iSNDpanangle(16384, 100, &l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 127);
    iSNDpanangle(-16384, 100, &l, &r);
    EXPECT_EQ(l, 127);
    EXPECT_EQ(r, 0);
    // Surround: the previous pair's class picks the side that is inverted.
    struct Case {
        int32_t angle, pl, pr, left, right;
    };
    // Worked by hand: angle 4096 gives (30, 69) and 53248 gives (96, 3) before any inversion.
    const Case cases[] = {
        {0, 50, 50, 50, 50},        // front, class 1: nothing flipped
        {32768, 50, 50, 50, -50},   // rear, class 1: the right flipped
        {32768, 40, 60, 50, -50},   // rear, class 2 with equal sides (c = 4): the right flipped
        {0, -40, 60, -50, -50},     // front, class 3 with c = 1: left inverted as before, right flipped
        {4096, -60, 40, -30, -69},  // front, class 4: left inverted as before, right flipped
        {53248, -10, -20, -96, -3}, // front, both negative (class 2): both inverted, nothing flipped
    };
    for (const Case& c : cases) {
        int32_t left = 0, right = 0;
        iSNDpansurround(c.angle, 50, c.pl, c.pr, &left, &right);
        int32_t al = 0, ar = 0;
        iSNDpanangle(c.angle, 50, &al, &ar);
        EXPECT_EQ(std::abs(left), al) << c.angle;
        EXPECT_EQ(std::abs(right), ar) << c.angle;
        EXPECT_EQ(left, c.left) << c.angle << " " << c.pl << " " << c.pr;
        EXPECT_EQ(right, c.right) << c.angle << " " << c.pl << " " << c.pr;
    }
}

TEST_P(Channels, PitchGivesTheVoiceItsStep) {
    EXPECT_EQ(iSNDstep(22050, 4096, 44100), 32768);
    EXPECT_EQ(iSNDstep(22050, 8192, 22050), 0x20000);
    EXPECT_EQ(iSNDstep(44100, 65535, 11025), static_cast<int32_t>(uint64_t{44100} * 65535 * 16 / 11025));
    int32_t handle = 0;
    const int32_t channel = play(10, &handle);
    channelstate().platform[channel].rate = 22050;
    sndstate().outputrate = 44100;
    iSNDpitchbend(channel, 4096);
    EXPECT_EQ(mixerstate().voices[channel].resampler.step, 32768);
    channelstate().platform[channel].method = 3; // the driver's own buffers, and no driver bound
    EXPECT_EQ(iSNDpitchbend(channel, 4096), SNDERR_UNSUPPORTED);
    channelstate().platform[channel].method = 7;
    EXPECT_EQ(iSNDpitchbend(channel, 4096), SNDERR_UNSUPPORTED);
    EXPECT_TRUE(reported("iSNDpitchbend - UNSUPPORTED 3D PLAYBACK METHOD.\n"));
    channelstate().platform[channel].method = 0;
}

TEST_P(Channels, PlayOptionMessages) {
    SNDPLAYOPTS o;
    SNDdefaultplayopts(&o);
    iSNDcheckplayopts(&o);
    EXPECT_TRUE(reports().empty());
    o.keynum = -1;
    o.velocity = -2;
    o.vol = -3;
    o.bend = -4;
    o.fxlevel0 = -5;
    o.pan = -6;
    iSNDcheckplayopts(&o);
    EXPECT_TRUE(reported("iSNDcheckplayopts - KEYNUM OF -1 OUT OF RANGE 0..127.\n"));
    EXPECT_TRUE(reported("iSNDcheckplayopts - VELOCITY OF -2 OUT OF RANGE 0..127.\n"));
    EXPECT_TRUE(reported("iSNDcheckplayopts - VOL OF -3 OUT OF RANGE 0..127.\n"));
    EXPECT_TRUE(reported("iSNDcheckplayopts - BEND OF -4 OUT OF RANGE 0..127.\n"));
    EXPECT_TRUE(reported("iSNDcheckplayopts - FXLEVEL0 OF -5 OUT OF RANGE 0..127.\n"));
    EXPECT_TRUE(reported("iSNDcheckplayopts - PAN OF -6 OUT OF RANGE 0..127.\n"));
    reports().clear();
    SNDdefaultplayopts(&o);
    o.is3d = 1;
    o.pan = -6; // not checked in 3D
    o.elevation = -16385;
    iSNDcheckplayopts(&o);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "iSNDcheckplayopts - ELEVATION OF -16385 OUT OF RANGE -16384..16383.\n"});
}

TEST_P(Channels, TheTickStepsFadesAndEnvelopes) {
    int32_t handle = 0;
    const int32_t channel = play(10, &handle);
    SoundChannel& c = channelstate().channels[channel];
    c.fadelevel = 100 << 16;
    c.patchvolume = 127;
    c.fadestep = -(30 << 16);
    c.fadetarget = 40 << 16;
    tick();
    EXPECT_EQ(c.fadelevel, 70 << 16);
    EXPECT_EQ(c.finalvolume, 70);
    EXPECT_EQ(mixerstate().voices[channel].targetleft, 70);
    tick();
    EXPECT_EQ(c.fadelevel, 40 << 16); // stopped at its target
    EXPECT_EQ(c.fadestep, 0);
    // A fade below 0 stops the channel.
    c.fadestep = -(50 << 16);
    c.fadetarget = -(10 << 16);
    tick();
    EXPECT_EQ(iSNDchanisfree(handle), 1);

    // Envelope: two segments, then the channel ends.
    const EnvelopeSegment segments[] = {{0, 127}, {4, 63}, {2, 0}};
    const int32_t second = play(10, &handle);
    ASSERT_GE(second, 0);
    SoundChannel& e = channelstate().channels[second];
    e.fadelevel = 127 << 16;
    e.envelope = segments;
    e.segmentcount = 3;
    e.ticksleft = 0;
    tick(); // enters segment 1: 4 ticks from 127 to 63
    EXPECT_EQ(e.segmentindex, 1);
    EXPECT_EQ(e.envstep, (63 * 65536 - 127 * 65536) / 4);
    for (int32_t i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(e.segmentindex, 2);
    EXPECT_NEAR(e.envlevel >> 16, 63, 1);
    tick(); // the last segment's second tick
    EXPECT_EQ(iSNDchanisfree(handle), 0);
    tick(); // past the last segment
    EXPECT_EQ(iSNDchanisfree(handle), 1);
}

TEST_P(Channels, GroupedChannelsFreeTogether) {
    int32_t handle = 0;
    const int32_t first = iSNDallocchan(0xFFFF, 2, 10, &handle);
    ASSERT_EQ(first, 0);
    ChannelState& s = channelstate();
    EXPECT_EQ(s.channels[1].handle, -1);
    EXPECT_EQ(s.channels[1].leader, 0);
    EXPECT_EQ(s.channels[0].members[0], 1);
    // A group where both hold handles: the marked one waits for its partner.
    s.channels[1].handle = 1;
    for (int32_t i : {0, 1})
        s.channels[i].groupid = 5;
    s.channels[0].leadermark = 1;
    iSNDfreechan(0);
    EXPECT_EQ(s.channels[0].allocated, 2);
    iSNDfreechan(1);
    EXPECT_EQ(s.channels[0].allocated, 0);
    EXPECT_EQ(s.channels[1].allocated, 0);
    iSNDfreechan(1);
    EXPECT_TRUE(reported("iSNDfreechan - CHANNEL 1 ALREADY FREE.\n"));
}

INSTANTIATE_TEST_SUITE_P(BothSets, Channels, testing::Values(0, 1), set_name);

} // namespace
