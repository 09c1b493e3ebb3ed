// Packet players: a queue of sound packets (runs of coded frames in someone else's memory) played
// gaplessly on one channel. The owner submits packets; the voice's packet decoder takes them one at a
// time and reports the frames it used; each packet goes back to its owner through the release callback
// when the next one is taken or the player stops. Each player lives in caller memory.
#pragma once

#include <algorithm>
#include <cstdint>

#include "mix/channel.h"
#include "mix/patch.h"

namespace orb::mix {

inline constexpr int32_t MAX_PACKET_PLAYERS = 16;

using PacketRelease = void (*)(const void* data);
using FramesPlayed = void (*)(int32_t player, int32_t frames);
// Bytes a packet's data holds, for decoders whose frames have no fixed size; -1 unknown.
using PacketBytes = int32_t (*)(const void* data);

struct SNDPACKET {
    int32_t frames;
    const void* data;
};

#pragma pack(push, 4)
// In caller memory: the head, then `capacity` slots. Addresses inside are 32-bit offsets from the record
// that holds them, so the records keep their sizes on every machine.
struct PacketSlot {
    int32_t serial;
    int32_t frames;
    int32_t data; // offset from this slot
};
static_assert(sizeof(PacketSlot) == 12);

struct PacketPlayer {
    int32_t voice; // channel handle, -1 not started
    int32_t nextserial;
    int16_t capacity;
    int16_t head;
    int16_t current; // slot the decoder is using, -1 none
    int16_t queued;
    int32_t framesqueued;
    int32_t frameshardware; // handed to the decoder, not yet reported used
    PacketRelease release;
    FramesPlayed played;
    PatchHeader header;
    PacketBytes bytes; // may be null
};
static_assert(sizeof(PacketPlayer) == 52);
#pragma pack(pop)

int32_t SNDPKTPLAY_memrequired(int32_t capacity);
int32_t SNDPKTPLAY_create(void* memory, int32_t size, PacketRelease release, FramesPlayed played);
int32_t SNDPKTPLAY_start(int32_t player, const PatchHeader* header, const PatchOptions* options,
                         const SNDPLAYOPTS* playoptions);
int32_t SNDPKTPLAY_submit(int32_t player, const SNDPACKET* packet);
int32_t SNDPKTPLAY_submitspace(int32_t player);
int32_t SNDPKTPLAY_framesoutstanding(int32_t player);
int32_t SNDPKTPLAY_hardwareframesoutstanding(int32_t player);
int32_t SNDPKTPLAY_purge(int32_t player, int32_t first, int32_t last);
int32_t SNDPKTPLAY_stop(int32_t player);
int32_t SNDPKTPLAY_destroy(int32_t player);
// The owner's answer to how many bytes a packet holds (speech packets are read no further).
int32_t SNDPKTPLAY_setbytes(int32_t player, PacketBytes bytes);

// Decoder side, under the mixer.
// `bytes` (when given) receives the owner's size of the packet, -1 when it keeps none.
const uint8_t* iSNDpktplaygetpacket(int32_t player, int32_t* frames, int32_t* bytes = nullptr);
void iSNDpktplayconsumed(int32_t player, int32_t frames);
int32_t iSNDpktplayfindvoice(int32_t channel);

// A packet decoder's side of its player: the packet in use and the frames to report at the next call.
struct PacketFeed {
    int32_t player;
    int32_t left;     // frames left in the current packet
    int32_t consumed; // frames handed out by the last call
};

// The packet members' common loop: reports the last call's frames, then takes packets until n frames
// are copied or the queue is empty. open(data, frames, bytes) starts a packet (bytes -1 when its owner
// keeps no size) and answers its usable frames;
// copy(count, at) hands out count frames of it at frame `at`. Answers the frames copied.
template <class Open, class Copy> int32_t iSNDfeedpackets(PacketFeed& f, int32_t n, Open open, Copy copy) {
    if (f.consumed > 0) {
        iSNDpktplayconsumed(f.player, f.consumed);
        f.consumed = 0;
    }
    int32_t done = 0;
    while (done < n) {
        if (f.left <= 0) {
            int32_t frames = 0, bytes = -1;
            const uint8_t* data = iSNDpktplaygetpacket(f.player, &frames, &bytes);
            if (data == nullptr)
                break;
            f.left = open(data, frames, bytes);
            continue;
        }
        const int32_t count = std::min(f.left, n - done);
        copy(count, done);
        f.left -= count;
        done += count;
    }
    f.consumed = done;
    return done;
}

// Tests: every table entry free.
void resetpacketplayers();

} // namespace orb::mix
