/*
 * Hands out playback channels, stops and frees them, and works out the volume, pan and pitch of
 * what they play. One shared state holds two arrays under the same index: the sound's own
 * settings, and what the mixer or the driver needs. Callers keep the handle from iSNDallocchan,
 * which iSNDchanfromhandle turns back into an index. The stop, volume and pitch calls branch on
 * the channel's playback method. iSNDchannelstep moves the LFOs, fade and envelope on by one tick
 * and sends the results down those same calls.
 */
#include "mix/channel.h"

#include <algorithm>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "mix/server.h"
#include "mix/smixer.h"
#include "mix/snddll.h"
#include "mix/sndinit.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "channel.c";
ChannelState state;

// 256 × (2^(i/256) − 1), to the byte.
constexpr uint8_t CENTS_TABLE[256] = {
    0x00, 0x01, 0x02, 0x02, 0x03, 0x04, 0x04, 0x05, 0x06, 0x07, 0x07, 0x08, 0x09, 0x09, 0x0a, 0x0b,
    0x0c, 0x0c, 0x0d, 0x0e, 0x0e, 0x0f, 0x10, 0x11, 0x11, 0x12, 0x13, 0x14, 0x14, 0x15, 0x16, 0x17,
    0x17, 0x18, 0x19, 0x1a, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1e, 0x1f, 0x20, 0x21, 0x21, 0x22, 0x23,
    0x24, 0x25, 0x25, 0x26, 0x27, 0x28, 0x29, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2d, 0x2e, 0x2f, 0x30,
    0x31, 0x32, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3d,
    0x3e, 0x3f, 0x40, 0x41, 0x42, 0x43, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4b,
    0x4c, 0x4d, 0x4e, 0x4f, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x56, 0x57, 0x58, 0x59, 0x5a,
    0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a,
    0x6b, 0x6c, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x78, 0x79, 0x7a,
    0x7b, 0x7c, 0x7d, 0x7e, 0x7f, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a,
    0x8b, 0x8c, 0x8e, 0x8f, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x9a, 0x9b, 0x9c,
    0x9d, 0x9e, 0x9f, 0xa0, 0xa1, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xab, 0xac, 0xad, 0xae,
    0xaf, 0xb0, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbf, 0xc0, 0xc1,
    0xc2, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xca, 0xcb, 0xcc, 0xcd, 0xcf, 0xd0, 0xd1, 0xd2, 0xd4, 0xd5,
    0xd6, 0xd8, 0xd9, 0xda, 0xdb, 0xdd, 0xde, 0xdf, 0xe1, 0xe2, 0xe3, 0xe5, 0xe6, 0xe7, 0xe8, 0xea,
    0xeb, 0xec, 0xee, 0xef, 0xf0, 0xf2, 0xf3, 0xf5, 0xf6, 0xf7, 0xf9, 0xfa, 0xfb, 0xfd, 0xfe, 0xff};

// True just for the leading channel of a live sound: its member channels carry handle -1, and a
// channel whose free is pending has allocated at 2.
bool has_handle(const SoundChannel& c) {
    return c.allocated == 1 && c.handle >= 0;
}

void free_one(int32_t channel) {
    SoundChannel& c = state.channels[channel];
    if (c.allocated == 0) {
        LIBABORT(SOURCE, "iSNDfreechan - CHANNEL %i ALREADY FREE.\n", channel);
        return;
    }
    c.allocated = 0;
    // The time of freeing lets iSNDallocchan pick the channel that has been free longest. The old
    // handle stays in place; the cleared allocated field is what makes it invalid.
    c.timestamp = serverstate().tickcounter.load();
}

int32_t mixer_step(int32_t channel, int32_t pitch) {
    const PlatformChannel& p = state.platform[channel];
    return iSNDstep(p.rate, static_cast<uint32_t>(pitch), sndstate().outputrate.load());
}

} // namespace

ChannelState& channelstate() {
    return state;
}

// The values follow the field order of SNDPLAYOPTS. Pan and bend sit at 64, the middle, where
// iSNDpanstereo and iSNDupdatepitch shift nothing.
void SNDdefaultplayopts(SNDPLAYOPTS* o) {
    *o = SNDPLAYOPTS{-1, 255, 60, 127, 64, 127, 64, 127, 0, 4096, 0, 0};
}

int32_t iSNDallocchan(uint32_t mask, int32_t count, int32_t priority, int32_t* handle) {
    // Steps of 32 leave the low five bits free for the channel index: serial 32 on channel 3 gives
    // handle 35. Going back to 0 once the sign bit is set keeps handles from turning negative,
    // which would read as an error or a member channel.
    state.serial += 32;
    if (static_cast<int32_t>(state.serial) < 0)
        state.serial = 0;
    const int32_t channels = std::min<int32_t>(sndstate().channelcount, MAX_CHANNELS);
    int32_t picked[MAX_CHANNELS];
    bool taken[MAX_CHANNELS] = {};
    int32_t found = 0;
    count = std::clamp(count, 0, MAX_CHANNELS);
    // Free channels come first, the one with the oldest timestamp in each pass; among equal
    // timestamps the lowest index wins.
    for (int32_t pass = 0; pass < count; ++pass) {
        int32_t best = -1;
        for (int32_t i = 0; i < channels; ++i) {
            if (!(mask & (1u << i)) || state.channels[i].allocated != 0 || taken[i])
                continue;
            if (best < 0 || state.channels[i].timestamp < state.channels[best].timestamp)
                best = i;
        }
        if (best < 0)
            break;
        taken[best] = true;
        picked[found++] = best;
    }
    // Steal the lowest priority, the oldest among equals; 103 and above are never stolen.
    while (found < count) {
        int32_t best = -1;
        int32_t bound = 102;
        for (int32_t i = 0; i < channels; ++i) {
            if (!(mask & (1u << i)) || taken[i])
                continue;
            const SoundChannel& c = state.channels[i];
            // The last test lets a channel of exactly 102 in while nothing is chosen yet. With
            // priorities 102, 50, 50 and timestamps 9, 8, 3, the first is taken, the second beats
            // it on priority, and the third beats that on age.
            if (c.priority < bound ||
                (c.priority == bound && best >= 0 && c.timestamp < state.channels[best].timestamp) ||
                (c.priority == bound && best < 0)) {
                best = i;
                bound = c.priority;
            }
        }
        if (best < 0)
            break;
        taken[best] = true;
        picked[found++] = best;
    }
    // No channel has been stopped or changed up to here, so a refusal leaves the playing sounds
    // alone.
    if (found < count)
        return SNDERR_NOFREE;
    for (int32_t k = 0; k < found; ++k) {
        SoundChannel& c = state.channels[picked[k]];
        if (c.allocated != 0) {
            // A member channel has no handle of its own, so its sound is stopped through the
            // leader's. Stopping one sound can free several picked channels, hence the test of
            // allocated for each.
            const int32_t owner = c.handle >= 0 ? c.handle : state.channels[c.leader].handle;
            iSNDstopchan(owner);
            // The steal holds only if the old handle no longer resolves and this channel really
            // came free. Otherwise the channels claimed earlier in this loop are given back;
            // sounds already stopped stay stopped.
            if (iSNDchanisfree(owner) != 1 || c.allocated != 0) {
                for (int32_t j = 0; j < k; ++j)
                    state.channels[picked[j]].allocated = 0;
                return SNDERR_NOFREE;
            }
        }
        c.allocated = 1;
        c.timestamp = serverstate().tickcounter.load();
        c.priority = static_cast<uint8_t>(priority);
    }
    SoundChannel& first = state.channels[picked[0]];
    // The first pick leads. With picks 5, 2, 7, channel 5 gets the handle and a membercount of 2,
    // its members are 2 and 7, and those two get handle -1 and leader 5.
    first.handle = static_cast<int32_t>(state.serial | static_cast<uint32_t>(picked[0]));
    first.leader = static_cast<uint8_t>(picked[0]);
    first.membercount = static_cast<uint8_t>(found - 1);
    for (int32_t k = 1; k < found; ++k) {
        SoundChannel& c = state.channels[picked[k]];
        c.handle = -1;
        c.leader = static_cast<uint8_t>(picked[0]);
        first.members[k - 1] = static_cast<uint8_t>(picked[k]);
    }
    if (handle != nullptr)
        *handle = first.handle;
    return picked[0];
}

int32_t iSNDchanfromhandle(int32_t h) {
    // Five bits can name 32 channels but there are fewer, so the index is checked before it is
    // used.
    if (h < 0 || (h & 31) >= MAX_CHANNELS)
        return SNDERR_BADHANDLE;
    const SoundChannel& c = state.channels[h & 31];
    // Comparing the whole handle catches stale ones: after channel 3 goes from handle 35 to 67, 35
    // still points at channel 3 but no longer matches.
    if (c.allocated == 0 || c.handle != h)
        return SNDERR_BADHANDLE;
    return h & 31;
}

void iSNDfreechan(int32_t channel) {
    if (channel < 0 || channel >= MAX_CHANNELS)
        return;
    SoundChannel& c = state.channels[channel];
    if (c.groupid == 0) {
        free_one(channel);
        return;
    }
    // Counts the group's sounds that are not yet free, by their leading channels, including one
    // whose free is pending, and finds the one with the leader mark.
    int32_t members = 0, marked = -1;
    for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
        const SoundChannel& o = state.channels[i];
        if (o.groupid != c.groupid || o.allocated == 0 || o.handle < 0)
            continue;
        ++members;
        if (o.leadermark != 0)
            marked = i;
    }
    if (members == 1) {
        free_one(channel);
    } else if (members == 2 && marked >= 0 && marked != channel && state.channels[marked].allocated == 2) {
        free_one(channel);
        free_one(marked);
    } else if (marked == channel && c.allocated == 1) {
        c.allocated = 2;
    } else {
        free_one(channel);
    }
}

int32_t iSNDchanisfree(int32_t handle) {
    if (sndstate().initialised.load() == 0)
        return SNDERR_NOTINIT;
    // A handle that does not resolve counts as free. The error code is a different value from 1,
    // so callers compare with 1, as iSNDallocchan does.
    return iSNDchanfromhandle(handle) < 0 ? 1 : 0;
}

int32_t iSNDstopchan(int32_t handle) {
    if (sndstate().initialised.load() == 0)
        return SNDERR_NOTINIT;
    SndLock lock;
    const int32_t channel = iSNDchanfromhandle(handle);
    if (channel < 0)
        return SNDERR_BADHANDLE;
    const uint8_t group = state.channels[channel].groupid;
    if (group != 0) {
        // Stopping one sound of a group stops the whole group. allocated is read afresh for each
        // channel, because stopping one may already have freed another.
        for (int32_t i = 0; i < MAX_CHANNELS; ++i)
            if (state.channels[i].groupid == group && state.channels[i].allocated != 0)
                iSNDstop(i);
    } else {
        iSNDstop(channel);
    }
    return 0;
}

int32_t iSNDstop(int32_t channel) {
    switch (state.platform[channel].method) {
    case 0:
    case 1:
    case 2:
        if (mixerstate().voices[channel].active != 0)
            iSNDmixstop(channel);
        else if (state.channels[channel].allocated != 0)
            iSNDfreechan(channel); // its voice never started or already ended
        return 0;
    case 3:
        return iSNDdllstopbuf(channel);
    default:
        LIBABORT(SOURCE, "iSNDstop - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SNDERR_UNSUPPORTED;
    }
}

void iSNDcheckplayopts(const SNDPLAYOPTS* o) {
    // The fields checked against 0..127 are signed bytes, which cannot hold more than 127, so a
    // test for below zero covers the whole range.
    if (o->keynum < 0)
        LIBABORT(SOURCE, "iSNDcheckplayopts - KEYNUM OF %i OUT OF RANGE 0..127.\n", o->keynum);
    if (o->velocity < 0)
        LIBABORT(SOURCE, "iSNDcheckplayopts - VELOCITY OF %i OUT OF RANGE 0..127.\n", o->velocity);
    if (o->vol < 0)
        LIBABORT(SOURCE, "iSNDcheckplayopts - VOL OF %i OUT OF RANGE 0..127.\n", o->vol);
    if (o->bend < 0)
        LIBABORT(SOURCE, "iSNDcheckplayopts - BEND OF %i OUT OF RANGE 0..127.\n", o->bend);
    if (o->fxlevel0 < 0)
        LIBABORT(SOURCE, "iSNDcheckplayopts - FXLEVEL0 OF %i OUT OF RANGE 0..127.\n", o->fxlevel0);
    if (o->is3d != 0) {
        if (o->elevation < -16384 || o->elevation > 16383)
            LIBABORT(SOURCE, "iSNDcheckplayopts - ELEVATION OF %i OUT OF RANGE -16384..16383.\n",
                     o->elevation);
    } else if (o->pan < 0) {
        LIBABORT(SOURCE, "iSNDcheckplayopts - PAN OF %i OUT OF RANGE 0..127.\n", o->pan);
    }
}

// Turns down only the side away from the pan; at 64 both sides get the full level. Pan 96 at level
// 127 gives left 127 * 31 >> 6 = 61 and right 127.
void iSNDpanstereo(int32_t pan, int32_t v, int32_t* left, int32_t* right) {
    *left = *right = v;
    if (pan > 64)
        *left = v * (127 - pan) >> 6;
    else if (pan < 64)
        *right = v * pan >> 6;
}

// A full turn is 65536, cut to 1024 steps for the sine table. At level 100, a sine of 32768 gives
// left 50 and right 150, which the clamp brings down to 127.
void iSNDpanangle(int32_t angle, int32_t v, int32_t* left, int32_t* right) {
    const int32_t s = cmn::fixsin((angle & 0xFFFF) >> 6);
    *left = std::clamp(static_cast<int32_t>((int64_t{v} * (65536 - s)) >> 16), 0, 127);
    *right = std::clamp(static_cast<int32_t>((int64_t{v} * (65536 + s)) >> 16), 0, 127);
}

void iSNDpansurround(int32_t angle, int32_t v, int32_t pl, int32_t pr, int32_t* left, int32_t* right) {
    iSNDpanangle(angle, v, left, right);
    int32_t cls;
    // Classes the previous levels by sign and size: 1 and 2 for equal signs, 3 and 4 for opposite
    // ones. 2 and 3 mean the right side was at least as loud, or louder.
    if (pl < 0 && pr < 0)
        cls = pl < pr ? 1 : 2;
    else if ((pl < 0) != (pr < 0))
        cls = std::abs(pl) > std::abs(pr) ? 4 : 3;
    else
        cls = pl >= pr ? 1 : 2;
    int32_t flip = 0;
    angle &= 0xFFFF;
    // The front half wants equal signs and the rear half opposite ones, so a flip comes only on
    // crossing over. Left flips if the right side was the stronger and is louder now, otherwise
    // right does. From 60 and 100 to rear levels 40 and 90, the result is -40 and 90, and the next
    // rear call keeps those signs.
    if (angle < 16384 || angle >= 49152) {
        const int32_t c = *left < *right ? 2 : 1;
        if (cls > 2)
            flip = (c >= 2 && cls == 3) ? 1 : 2;
    } else {
        const int32_t c = *left < *right ? 3 : 4;
        if (cls < 3)
            flip = (c <= 3 && cls == 2) ? 1 : 2;
    }
    if (pl < 0)
        *left = -*left;
    if (pr < 0)
        *right = -*right;
    if (flip == 1)
        *left = -*left;
    else if (flip == 2)
        *right = -*right;
}

int32_t iSNDvol(int32_t channel, int32_t volume) {
    PlatformChannel& p = state.platform[channel];
    int32_t left = 0, right = 0;
    switch (p.method) {
    case 0:
    case 2:
        if (p.pansource == 1)
            iSNDpanstereo(state.channels[channel].pan, volume, &left, &right);
        else
            iSNDpanangle(p.angle, volume, &left, &right);
        break;
    // Pan 64 becomes angle 0, pan 127 becomes 16128, and pan 0 becomes -16384, which wraps to
    // 49152, so pans 0 to 127 stay in the front half.
    case 1:
        // The pan byte is the only angle this law has.
        iSNDpansurround((state.channels[channel].pan - 64) * 256, volume, p.prevleft, p.prevright, &left,
                        &right);
        // The signs are kept for the next call, which needs them to tell whether a side must flip.
        // Sizes are at most 127, so they fit the signed byte.
        p.prevleft = static_cast<int8_t>(left);
        p.prevright = static_cast<int8_t>(right);
        break;
    case 3:
        return iSNDdllvol(channel, volume);
    default:
        LIBABORT(SOURCE, "iSNDvol - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SNDERR_UNSUPPORTED;
    }
    // Negative levels (surround) mean an inverted side; the mixer takes their size.
    iSNDmixsetvolume(channel, std::abs(left), std::abs(right));
    return 0;
}

int32_t iSNDstep(uint32_t rate, uint32_t pitch, uint32_t outputrate) {
    if (outputrate == 0)
        return 0;
    // The product needs 64 bits. 44100 Hz at pitch 4096 on a 22050 Hz output gives 131072, two
    // source samples for each output sample.
    const uint64_t step = (uint64_t{rate} * pitch * 65536 / 4096) / outputrate;
    return static_cast<int32_t>(std::min<uint64_t>(step, 0x7FFFFFFF));
}

int32_t iSNDpitchbend(int32_t channel, int32_t pitch) {
    PlatformChannel& p = state.platform[channel];
    switch (p.method) {
    case 0:
    case 1:
    case 2:
        iSNDmixsetstep(channel, mixer_step(channel, pitch));
        return 0;
    case 3:
        // The driver takes a rate rather than a step: 22050 Hz at pitch 8192 becomes 44100.
        return iSNDdllrate(channel,
                           static_cast<int32_t>(uint64_t{p.rate} * static_cast<uint32_t>(pitch) / 4096));
    default:
        LIBABORT(SOURCE, "iSNDpitchbend - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SNDERR_UNSUPPORTED;
    }
}

void iSNDupdatevolume(int32_t channel) {
    SoundChannel& c = state.channels[channel];
    // 2048383 is 127 cubed, so four factors of 0 to 127 come back to 0 to 127: three at full and a
    // fade of 64 give 64. The LFO entry is signed and can push the product below zero, which the
    // clamp catches before the curve is indexed.
    int64_t v = int64_t{c.fadelevel >> 16} * c.patchvolume * (c.envlevel >> 16) *
                sndstate().mastervolume.load() / 2048383;
    if (c.volumelfo != nullptr)
        v = v * c.volumelfo[c.vollfoindex] / 127;
    v = std::clamp<int64_t>(v, 0, 127);
    if (c.volumecurve != nullptr)
        v = c.volumecurve[v] & 127;
    c.finalvolume = static_cast<uint8_t>(v);
}

void iSNDupdatepitch(int32_t channel) {
    SoundChannel& c = state.channels[channel];
    // Zero marks the cached ratio as out of date; whoever changes the bend, LFO or base pitch must
    // clear it or the change is not heard. The multiplier is applied afresh on each call.
    if (c.cachedratio == 0) {
        int32_t cents = c.basepitch;
        if (c.bendrange != 0) {
            const int32_t b = c.bendcurve != nullptr ? c.bendcurve[c.bend & 127] : c.bend;
            // Bend is centred on 64: with a range of 200, a bend of 0 gives -200 cents and 127
            // gives 196.
            cents += ((b - 64) * c.bendrange) >> 6;
        }
        if (c.pitchlfo != nullptr)
            cents += ((c.pitchlfo[c.pitchlfoindex] - 64) * c.pitchlfodepth) >> 6;
        c.cachedratio = static_cast<uint16_t>(std::min(iSNDcentstoratio(cents), 0xFFFF));
    }
    c.finalpitch =
        static_cast<uint16_t>(std::min<uint32_t>(uint32_t{c.cachedratio} * c.multiplier >> 12, 0xFFFF));
}

int32_t iSNDcentstoratio(int32_t c) {
    int64_t r = 4096;
    while (c >= 1200) {
        c -= 1200;
        r *= 2;
    }
    while (c < -1199) {
        c += 1200;
        r >>= 1;
    }
    // Maps the remaining -1199..1199 cents to 1/256 octave steps. 1900 cents leaves 700 with r at
    // 8192; index 149 holds 128, so the result is 8192 * 384 >> 8 = 12288, three times 4096. A
    // negative index reads the octave below from its start, hence the one extra bit of shift.
    const int16_t i = static_cast<int16_t>((c * 13981) >> 16);
    const int64_t result = i >= 0 ? r * (CENTS_TABLE[i] + 256) >> 8 : r * (CENTS_TABLE[256 + i] + 256) >> 9;
    return static_cast<int32_t>(std::min<int64_t>(result, 0x7FFFFFFF));
}

int32_t iSNDplatformpacketplay(void* player, int32_t channel, int32_t pan, int32_t volume, int32_t pitch,
                               int32_t fxlevel, int32_t quality, uint16_t rate, uint8_t format) {
    PlatformChannel& p = state.platform[channel];
    // Makes later iSNDvol calls pan by the pan byte instead of the angle.
    p.pansource = 1;
    p.angle = 0;
    p.cleared = 0;
    p.rate = rate;
    p.channels = format & 3;
    // The low two bits are the channel count, the rest the representation: 9 is 8-bit mono, 2 is
    // 16-bit stereo.
    switch (format >> 2) {
    case 3:
        p.bits = 16;
        p.compression = 7;
        break;
    case 4:
        p.bits = 16;
        p.compression = 9;
        break;
    case 2:
        p.bits = 8;
        p.compression = 0;
        break;
    case 0:
        p.bits = 16;
        p.compression = 0;
        break;
    default:
        LIBABORT(SOURCE, "iSNDplatformpacketplay - UNSUPPORTED SAMPLE REPRESENTATION.\n");
        return SNDERR_REPRESENTATION;
    }
    int32_t left = 0, right = 0;
    iSNDpanstereo(pan, volume, &left, &right);
    int32_t sampleformat = 0;
    if (p.bits == 16 && p.channels == 1)
        sampleformat = 4;
    else if (p.bits == 16 && p.channels == 2)
        sampleformat = 8;
    else if (p.bits == 8 && p.channels == 1)
        sampleformat = 1;
    else if (p.bits == 8 && p.channels == 2)
        sampleformat = 2;
    else {
        LIBABORT(SOURCE, "iSNDplatformpacketplay - UNSUPPORTED SAMPLE FORMAT.\n");
        return SNDERR_UNSUPPORTED;
    }
    // Reads the rate stored in the platform channel above, so that must be set first.
    const int32_t step = mixer_step(channel, pitch);
    quality = std::clamp(quality + sndstate().qualitybias, 0, 100);
    p.method = 0;
    return iSNDmixstart(channel, sampleformat, p.compression, 0, reinterpret_cast<intptr_t>(player), 0, -1,
                        -1, left, right, step, quality, fxlevel);
}

void iSNDchannelstep(int32_t channel) {
    SoundChannel& c = state.channels[channel];
    if (!has_handle(c))
        return;
    if (c.pitchlfo != nullptr && c.pitchlfolength != 0) {
        if (++c.pitchlfoindex >= c.pitchlfolength)
            c.pitchlfoindex = 0;
        // Without this, iSNDupdatepitch would reuse the ratio from the previous LFO position.
        c.cachedratio = 0;
        iSNDupdatepitch(channel);
        iSNDpitchbend(channel, c.finalpitch);
    }
    bool changed = false;
    if (c.volumelfo != nullptr && c.vollfolength != 0) {
        if (++c.vollfoindex >= c.vollfolength)
            c.vollfoindex = 0;
        changed = true;
    }
    if (c.fadestep != 0) {
        c.fadelevel += c.fadestep;
        changed = true;
        // A step past the target is pulled back to it and ends the fade.
        if ((c.fadestep > 0 && c.fadelevel >= c.fadetarget) ||
            (c.fadestep < 0 && c.fadelevel <= c.fadetarget)) {
            c.fadelevel = c.fadetarget;
            c.fadestep = 0;
        }
        // A fade to a negative target therefore ends the sound, while a target of 0 leaves it
        // running silently. The channel may be free after the stop, so nothing more is touched.
        if (c.fadelevel < 0) {
            iSNDstopchan(c.handle);
            return;
        }
    }
    if (c.envstep != 0) {
        c.envlevel += c.envstep;
        changed = true;
    }
    // The step above is added before this test, so a segment of 4 ticks gets its fourth step on
    // the tick that loads the next one. Running out of segments, or having no envelope, ends the
    // sound.
    if (c.ticksleft == 0) {
        ++c.segmentindex;
        if (c.segmentindex >= c.segmentcount || c.envelope == nullptr) {
            iSNDstopchan(c.handle);
            return;
        }
        const EnvelopeSegment& segment = c.envelope[c.segmentindex];
        // A negative length holds the level: divided by so large a count, the step rounds to 0.
        c.ticksleft = segment.ticks < 0 ? 2147483647 : segment.ticks;
        c.envstep = c.ticksleft != 0
                        ? static_cast<int32_t>((int64_t{segment.level} * 65536 - c.envlevel) / c.ticksleft)
                        : 0;
    }
    --c.ticksleft;
    if (changed) {
        iSNDupdatevolume(channel);
        if (c.handle >= 0)
            iSNDvol(channel, c.finalvolume);
    }
}

void fixsincos(int32_t angle, int32_t* sine, int32_t* cosine) {
    *sine = cmn::fixsin(angle);
    *cosine = cmn::fixsin(angle + 256);
}

void fixsincoshires(int32_t angle, int32_t* sine, int32_t* cosine) {
    int32_t s = 0, c = 0;
    fixsincos((angle & 0xFFFF) >> 6, &s, &c);
    // First-order correction for the low six bits, with 411774 as two pi in 16.16. For angle 32
    // with a cosine of 65536, d is 25735 and the sine gains 201.
    const int64_t d = (int64_t{angle & 63} * 411774) >> 9;
    *sine = s + static_cast<int32_t>((((c >> 2) * d) >> 21));
    *cosine = c - static_cast<int32_t>((((s >> 2) * d) >> 21));
}

void resetchannels() {
    // The serial restarts too, so handle values given out earlier can come up again.
    state = ChannelState{};
}

} // namespace orb::mix
