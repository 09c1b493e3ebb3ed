/*
 * Runs ring queues of sound packets, each laid out in memory its caller supplies and found through
 * a table index. A player is created, started on a channel, fed by submit, and emptied from the
 * other end by iSNDpktplaygetpacket. A packet's frames count as queued until it is taken, then as
 * in hardware until iSNDpktplayconsumed reports them used. Packet data is not copied: its owner
 * gets it back through the release callback when the next packet is taken, or on purge or stop.
 * The owner's calls that change a player do so under the library lock.
 */
#include "mix/pktplay.h"

#include <algorithm>
#include <limits>

#include "cmn/abort.h"
#include "mix/server.h"
#include "mix/sndinit.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "pktplay.c";

// The position in this table is the index handed to owners. The entries point into caller memory,
// which nothing here frees.
PacketPlayer* players[MAX_PACKET_PLAYERS] = {};

PacketSlot* slots(PacketPlayer* p) {
    return reinterpret_cast<PacketSlot*>(reinterpret_cast<uint8_t*>(p) + sizeof(PacketPlayer));
}

const uint8_t* data_of(const PacketSlot& slot) {
    // Offsets count from the slot itself, so a slot copied as it stands to another place would
    // point at the wrong data.
    return reinterpret_cast<const uint8_t*>(&slot) + slot.data;
}

// The player of a valid index, or null (the library down or no such player).
PacketPlayer* player_of(int32_t index) {
    if (sndstate().initialised.load() == 0 || index < 0 || index >= MAX_PACKET_PLAYERS)
        return nullptr;
    return players[index];
}

bool started(const PacketPlayer* p, const char* message) {
    if (p->voice >= 0)
        return true;
    LIBABORT(SOURCE, "%s", message);
    return false;
}

void release(const PacketPlayer* p, const PacketSlot& slot) {
    if (p->release != nullptr)
        p->release(data_of(slot));
}

void purge(PacketPlayer* p, int32_t first, int32_t last) {
    PacketSlot* s = slots(p);
    int32_t kept = 0;
    // The length is copied first, because the loop lowers p->queued as it drops packets.
    const int32_t queued = p->queued;
    for (int32_t i = 0; i < queued; ++i) {
        PacketSlot& slot = s[(p->head + i) % p->capacity];
        if (slot.serial >= first && slot.serial <= last) {
            --p->queued;
            p->framesqueued -= slot.frames;
            release(p, slot);
            continue;
        }
        // Kept packets close up towards the head in their old order. The offset is worked out anew
        // for the new place: a slot moved down by one, 12 bytes, needs an offset 12 larger.
        PacketSlot& to = s[(p->head + kept) % p->capacity];
        if (&to != &slot)
            to = PacketSlot{slot.serial, slot.frames,
                            static_cast<int32_t>(data_of(slot) - reinterpret_cast<const uint8_t*>(&to))};
        ++kept;
    }
}

} // namespace

int32_t SNDPKTPLAY_memrequired(int32_t capacity) {
    return static_cast<int32_t>(sizeof(PacketPlayer)) + capacity * static_cast<int32_t>(sizeof(PacketSlot));
}

int32_t SNDPKTPLAY_create(void* memory, int32_t size, PacketRelease releasefn, FramesPlayed played) {
    // One slot always stays free, so fewer than two slots could queue nothing.
    if (memory == nullptr || size < SNDPKTPLAY_memrequired(2))
        return SNDERR_BADHANDLE;
    SndLock lock;
    for (int32_t i = 0; i < MAX_PACKET_PLAYERS; ++i) {
        if (players[i] != nullptr)
            continue;
        auto* p = static_cast<PacketPlayer*>(memory);
        *p = PacketPlayer{};
        // 12 is the size of a slot, and the cap is what the 16-bit field can hold. A size of 172
        // gives (172 - 52) / 12 = 10 slots, of which 9 can be queued.
        p->capacity = static_cast<int16_t>(
            std::min<int32_t>((size - static_cast<int32_t>(sizeof(PacketPlayer))) / 12, 32767));
        p->voice = -1;
        p->current = -1;
        p->release = releasefn;
        p->played = played;
        players[i] = p;
        return i;
    }
    return SNDERR_NOFREE;
}

int32_t SNDPKTPLAY_start(int32_t index, const PatchHeader* header, const PatchOptions* options,
                         const SNDPLAYOPTS* play) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    iSNDcheckplayopts(play);
    SndLock lock;
    int32_t handle = -1;
    const int32_t channel =
        iSNDallocchan(static_cast<uint32_t>(options->mask), 1, options->priority, &handle);
    if (channel < 0)
        return SNDERR_NOFREE;
    // From here on started() accepts the player. If the platform refuses the voice, this is set
    // back to -1 and the channel is freed again.
    p->voice = handle;
    p->head = p->queued = 0;
    p->framesqueued = p->frameshardware = 0;
    p->nextserial = 0;
    p->current = -1;
    p->header = *header;
    SoundChannel& c = channelstate().channels[channel];
    c.pan = static_cast<uint8_t>(play->pan);
    c.basepitch = options->basepitch;
    c.multiplier = static_cast<uint16_t>(play->pitchmult);
    c.fadestep = 0;
    // Levels carry 16 fraction bits: a volume of 100 is stored as 6553600.
    c.fadelevel = play->vol * 65536;
    c.envstep = 0;
    c.ticksleft = 2147483647;
    c.envlevel = 127 * 65536;
    c.patchvolume = options->volume;
    c.patchpan = options->pan;
    c.bend = static_cast<uint8_t>(play->bend);
    c.segmentcount = 1;
    c.segmentindex = 0;
    c.patchfxlevel = options->fxlevel;
    c.playfxlevel = static_cast<uint8_t>(play->fxlevel0);
    c.bendrange = static_cast<uint16_t>(options->bendrange * 100);
    c.groupid = c.leadermark = 0;
    c.envelope = nullptr;
    c.volumecurve = c.bendcurve = nullptr;
    c.volumelfo = nullptr;
    c.pitchlfo = nullptr;
    c.cachedratio = 0;
    // Both updates come after the fields above are filled and before the play call, which passes
    // on c.finalvolume and c.finalpitch.
    iSNDupdatepitch(channel);
    iSNDupdatevolume(channel);
    // The global effect level is 0 here: the send is silent.
    const int32_t fxlevel = 0 * options->fxlevel * play->fxlevel0 / 16129;
    const int32_t r =
        iSNDplatformpacketplay(p, channel, c.pan, c.finalvolume, c.finalpitch, fxlevel, options->quality,
                               header->rate, static_cast<uint8_t>(header->format));
    if (r >= 0)
        return handle;
    p->voice = -1;
    iSNDfreechan(channel);
    return r;
}

int32_t SNDPKTPLAY_submit(int32_t index, const SNDPACKET* packet) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    if (!started(p, "SNDPKTPLAY_submit - DO NOT SUBMIT PACKETS BEFORE STARTING.\n"))
        return SNDERR_BADHANDLE;
    SndLock lock;
    // The slot kept free is the one just behind the head, which is where the packet in the
    // decoder's hands still sits. Filling it would overwrite p->current before its release.
    if (p->queued >= p->capacity - 1)
        return SNDERR_FULL;
    PacketSlot& slot = slots(p)[(p->head + p->queued) % p->capacity];
    // Taken at full pointer width first, so data too far away for a 32-bit offset is refused and
    // the queue stays unchanged.
    const auto offset = static_cast<const uint8_t*>(packet->data) - reinterpret_cast<const uint8_t*>(&slot);
    if (offset < std::numeric_limits<int32_t>::min() || offset > std::numeric_limits<int32_t>::max())
        return SNDERR_BADHANDLE;
    slot = PacketSlot{p->nextserial, std::max(packet->frames, 0), static_cast<int32_t>(offset)};
    ++p->queued;
    p->framesqueued += slot.frames;
    const int32_t serial = p->nextserial;
    // Serials wrap from 0x7FFFFFFF to 0 and so are never negative, which lets SNDPKTPLAY_stop
    // cover all of them with the range 0 to 2147483647.
    p->nextserial = (p->nextserial + 1) & 0x7FFFFFFF;
    return serial;
}

int32_t SNDPKTPLAY_submitspace(int32_t index) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    if (!started(p, "SNDPKTPLAY_submitspace - DO NOT CALL BEFORE SNDPKTPLAY_start.\n"))
        return SNDERR_BADHANDLE;
    return p->capacity - p->queued - 1;
}

int32_t SNDPKTPLAY_framesoutstanding(int32_t index) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    if (!started(p, "SNDPKTPLAY_framesoutstanding - DO NOT CALL BEFORE SNDPKTPLAY_start.\n"))
        return SNDERR_BADHANDLE;
    // Taking a packet moves its frames from one counter to the other; the lock keeps the sum from
    // being read halfway.
    SndLock lock;
    return p->framesqueued + p->frameshardware;
}

int32_t SNDPKTPLAY_hardwareframesoutstanding(int32_t index) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    if (!started(p, "SNDPKTPLAY_hardwareframesoutstanding - DO NOT CALL BEFORE SNDPKTPLAY_start.\n"))
        return SNDERR_BADHANDLE;
    return p->frameshardware;
}

// Drops queued packets whose serials lie from first to last, both included. The packet the decoder
// is using has left the queue and is not touched.
int32_t SNDPKTPLAY_purge(int32_t index, int32_t first, int32_t last) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    if (!started(p, "SNDPKTPLAY_purge - DO NOT CALL BEFORE SNDPKTPLAY_start.\n"))
        return SNDERR_BADHANDLE;
    SndLock lock;
    purge(p, first, last);
    return 0;
}

int32_t SNDPKTPLAY_stop(int32_t index) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    if (!started(p, "SNDPKTPLAY_stop - DO NOT CALL BEFORE SNDPKTPLAY_start.\n"))
        return SNDERR_BADHANDLE;
    SndLock lock;
    // The channel is stopped before any packet goes back, since an owner may reuse the memory once
    // it is released.
    iSNDstopchan(p->voice);
    purge(p, 0, 2147483647);
    // The packet in use is no longer in the queue, so the purge above has missed it.
    if (p->current >= 0) {
        release(p, slots(p)[p->current]);
        p->current = -1;
    }
    p->frameshardware = 0;
    p->voice = -1;
    return 0;
}

int32_t SNDPKTPLAY_destroy(int32_t index) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    // SNDPKTPLAY_stop takes the lock again below, which works because the lock is recursive.
    SndLock lock;
    // A voice left playing would ask a freed entry for packets; its packets go back first.
    if (p->voice >= 0)
        SNDPKTPLAY_stop(index);
    players[index] = nullptr;
    return 0;
}

int32_t SNDPKTPLAY_setbytes(int32_t index, PacketBytes bytes) {
    PacketPlayer* p = player_of(index);
    if (p == nullptr)
        return SNDERR_NOTINIT;
    SndLock lock;
    p->bytes = bytes;
    return 0;
}

const uint8_t* iSNDpktplaygetpacket(int32_t index, int32_t* frames, int32_t* bytes) {
    PacketPlayer* p = players[index];
    if (p == nullptr)
        return nullptr;
    if (p->current >= 0) {
        const int32_t current = p->current;
        // Cleared before the callback runs, so a stop made from inside it cannot release the same
        // packet twice.
        p->current = -1;
        release(p, slots(p)[current]);
    }
    if (p->queued == 0)
        return nullptr;
    const PacketSlot& slot = slots(p)[p->head];
    // The slot is remembered while the head moves past it; its data stays with the decoder until
    // the next call here.
    p->current = p->head;
    *frames = slot.frames;
    --p->queued;
    p->head = static_cast<int16_t>((p->head + 1) % p->capacity);
    p->frameshardware += slot.frames;
    p->framesqueued -= slot.frames;
    if (bytes != nullptr)
        *bytes = p->bytes != nullptr ? p->bytes(data_of(slot)) : -1;
    return data_of(slot);
}

void iSNDpktplayconsumed(int32_t index, int32_t frames) {
    PacketPlayer* p = players[index];
    if (p == nullptr)
        return;
    p->frameshardware -= frames;
    if (p->played != nullptr)
        p->played(index, frames);
}

int32_t iSNDpktplayfindvoice(int32_t channel) {
    // The low five bits of a voice handle are its channel number. Players that are not started
    // hold -1 and are passed over.
    for (int32_t i = 0; i < MAX_PACKET_PLAYERS; ++i)
        if (players[i] != nullptr && players[i]->voice >= 0 && (players[i]->voice & 31) == channel)
            return i;
    return -1;
}

void resetpacketplayers() {
    std::fill(std::begin(players), std::end(players), nullptr);
}

} // namespace orb::mix
