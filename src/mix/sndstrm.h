// Sound streams: sound requests whose tagged chunks ("SCHl" patch, "SCDl" packets, "SCCl" count, "SCEl"
// end) arrive through a chunk stream, played on one channel by a packet player. A system task reads the
// chunks; the caller polls each request's progress, which the movie uses as its clock. Each stream lives
// in caller memory: the head, the requests, the packet player and, for a stream that owns its chunk
// stream, that stream's buffer.
#pragma once

#include <cstdint>

#include "cmn/stream.h"
#include "mix/channel.h"
#include "mix/patch.h"

namespace orb::mix {

inline constexpr int32_t MAX_SOUND_STREAMS = 16;
inline constexpr uint32_t TAG_SCHL = 0x6C484353;
inline constexpr uint32_t TAG_SCCL = 0x6C434353;
inline constexpr uint32_t TAG_SCDL = 0x6C444353;
inline constexpr uint32_t TAG_SCEL = 0x6C454353;

#pragma pack(push, 4)
// Addresses are 32-bit offsets from this record, so the head keeps its size on every machine.
struct SoundStream {
    int32_t requests;   // offset of the request array
    int32_t datastream; // offset of the chunk stream's handle
    int32_t voice;      // -1 none
    int32_t player;
    uint32_t sequence;
    uint8_t state; // 0 no header applied, 1 playing, 2 header change pending
    uint8_t maxrequests;
    uint8_t requestcount;
    uint8_t currentrequest;
    uint8_t notowned;
    uint8_t spare[3];
    PatchHeader header;
    PatchHeader parsedheader;
    PatchOptions options;
    PatchOptions parsedoptions;
    SNDPLAYOPTS playoptions;
};
static_assert(sizeof(SoundStream) == 80);

struct SoundStreamRequest {
    uint32_t streamrequest; // the chunk stream's id of the request
    int32_t id;
    int32_t firstpacket; // -1 until a packet is submitted
    int32_t lastpacket;
    int32_t datarate; // bytes a second, 0 until a header arrives
    int32_t framesplayed;
    int32_t totalframes;
    int32_t framesqueued;
    int32_t packets;
    int32_t count;     // of the latest "SCCl"
    int16_t prebuffer; // ms; negative holds the request
    int16_t spare;
};
static_assert(sizeof(SoundStreamRequest) == 44);
#pragma pack(pop)

struct SNDSTREAMSTATUS {
    int32_t state;                     // 0 queued, 1 submitted, 2 playing (first request), 3 gone
    int32_t played, remaining, queued; // ms
};

int32_t SNDSTRM_memrequired(int32_t maxrequests, int32_t maxpackets);
int32_t SNDSTRM_memrequiredown(int32_t maxrequests, int32_t maxpackets);
// The memory must be aligned to 8 bytes.
int32_t SNDSTRM_create(const SNDPLAYOPTS* play, int32_t maxrequests, int32_t maxpackets, void* memory,
                       int32_t size);
int32_t SNDSTRM_createonstream(cmn::StreamTap* datastream, const SNDPLAYOPTS* play, int32_t maxrequests,
                               int32_t maxpackets, void* memory, int32_t size);
int32_t SNDSTRM_requestfile(int32_t stream, int32_t prebuffer, const char* name, uint32_t position);
int32_t SNDSTRM_requeststream(int32_t stream, int32_t prebuffer, uint32_t streamrequest);
// kind 0 a file (argument the name, handle its position), 1 chunks in memory (argument the address,
// handle their length, 0 to the first "SCEl"), 2 a request the caller queued (handle its id).
int32_t iSNDstreamrequest(int32_t stream, int32_t prebuffer, const void* argument, uint32_t handle,
                          int32_t kind);
int32_t SNDSTRM_stop(int32_t stream);
int32_t SNDSTRM_destroy(int32_t stream);
int32_t SNDSTRM_destroyall();
int32_t SNDSTRM_requeststatus(int32_t id, SNDSTREAMSTATUS* status);
int32_t SNDSTRM_setgreedylevel(int32_t stream, uint32_t level);
int32_t iSNDstreamsystemtask(int32_t argument, int32_t late);

// Tests and diagnosis: the stream in a slot, or null.
SoundStream* iSNDstreamof(int32_t stream);
// Tests: every slot free.
void resetsoundstreams();

} // namespace orb::mix
