// The 16 playback channels: allocation with stealing, free and stop, play options, volume and pitch with
// their once-a-tick modulation, the pan laws, and starting a packet player's voice on the mixer.
#pragma once

#include <cstdint>

namespace orb::mix {

inline constexpr int32_t MAX_CHANNELS = 16;

struct EnvelopeSegment {
    int32_t ticks;
    int32_t level;
};

struct SoundChannel {
    int32_t handle = 0;
    uint8_t members[MAX_CHANNELS] = {};
    uint8_t membercount = 0;
    uint8_t allocated = 0; // 0 free, 1 allocated, 2 free pending
    uint8_t priority = 0;
    uint8_t pan = 64;
    uint32_t timestamp = 0;
    int32_t fadestep = 0, fadetarget = 0, fadelevel = 0;
    int32_t envstep = 0, envlevel = 127 << 16, ticksleft = 2147483647;
    uint8_t patchvolume = 127, finalvolume = 0, patchpan = 64, bend = 64;
    uint8_t segmentcount = 1, segmentindex = 0;
    uint8_t patchfxlevel = 0, playfxlevel = 0;
    uint8_t leadermark = 0, groupid = 0;
    uint8_t vollfolength = 0, pitchlfolength = 0, vollfoindex = 0, pitchlfoindex = 0;
    uint8_t leader = 0;
    const EnvelopeSegment* envelope = nullptr;
    const uint8_t* volumecurve = nullptr;
    const uint8_t* bendcurve = nullptr;
    const int8_t* volumelfo = nullptr;
    const uint8_t* pitchlfo = nullptr;
    uint16_t pitchlfodepth = 0, bendrange = 0;
    int16_t basepitch = 0;
    uint16_t cachedratio = 0, multiplier = 4096, finalpitch = 4096;
};

struct PlatformChannel {
    uint16_t rate = 0;
    uint8_t bits = 0, channels = 0, compression = 0;
    uint8_t method = 0; // 0..2 the mixer (1 the surround law), 3 the driver's 3D buffer
    uint8_t pansource = 1;
    int8_t prevleft = 0, prevright = 0;
    uint16_t angle = 0;
    uint32_t cleared = 0;
};

// 20 bytes, compared and copied as a whole.
struct SNDPLAYOPTS {
    int32_t id;
    uint8_t unused;
    int8_t keynum;
    int8_t velocity;
    int8_t pan;
    int8_t vol;
    int8_t bend;
    int8_t fxlevel0;
    uint8_t is3d;
    int32_t pitchmult;
    uint16_t azimuth;
    int16_t elevation;
};
static_assert(sizeof(SNDPLAYOPTS) == 20);

struct ChannelState {
    SoundChannel channels[MAX_CHANNELS];
    PlatformChannel platform[MAX_CHANNELS];
    uint32_t serial = 0;
};
ChannelState& channelstate();

void SNDdefaultplayopts(SNDPLAYOPTS* options);
int32_t iSNDallocchan(uint32_t mask, int32_t count, int32_t priority, int32_t* handle);
void iSNDfreechan(int32_t channel);
int32_t iSNDchanfromhandle(int32_t handle);
int32_t iSNDchanisfree(int32_t handle);
int32_t iSNDstopchan(int32_t handle);
int32_t iSNDstop(int32_t channel);
void iSNDcheckplayopts(const SNDPLAYOPTS* options);
int32_t iSNDvol(int32_t channel, int32_t volume);
int32_t iSNDpitchbend(int32_t channel, int32_t pitch);
void iSNDupdatevolume(int32_t channel);
void iSNDupdatepitch(int32_t channel);
int32_t iSNDcentstoratio(int32_t cents);
// header: rate in Hz, format byte (representation << 2 | channels).
int32_t iSNDplatformpacketplay(void* player, int32_t channel, int32_t pan, int32_t volume, int32_t pitch,
                               int32_t fxlevel, int32_t quality, uint16_t rate, uint8_t format);
void iSNDchannelstep(int32_t channel);
void iSNDpanstereo(int32_t pan, int32_t volume, int32_t* left, int32_t* right);
void iSNDpanangle(int32_t angle, int32_t volume, int32_t* left, int32_t* right);
void iSNDpansurround(int32_t angle, int32_t volume, int32_t pl, int32_t pr, int32_t* left, int32_t* right);
void fixsincos(int32_t angle, int32_t* sine, int32_t* cosine);
void fixsincoshires(int32_t angle, int32_t* sine, int32_t* cosine);
// The 16.16 resampling step of a sound at `rate` Hz and pitch ratio `pitch` (4.12) at the output rate.
int32_t iSNDstep(uint32_t rate, uint32_t pitch, uint32_t outputrate);

// Tests: every channel free and cleared.
void resetchannels();

} // namespace orb::mix
