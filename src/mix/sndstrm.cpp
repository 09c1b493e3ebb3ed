/*
 * Feeds tagged sound chunks from a chunk stream to a packet player and tracks how far each request
 * has played. A caller creates a stream in its own memory and queues requests on it. From then on
 * a system task pulls chunks, starts or restarts the voice on headers and submits data chunks as
 * packets without copying them. The player answers through two callbacks: one hands a finished
 * chunk back to the data stream, the other credits played frames to the oldest requests and drops
 * those that are complete. The slot table, the request arrays and the player-to-slot map are
 * shared between these threads, so that work is done under SndLock.
 */
#include "mix/sndstrm.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cmn/abort.h"
#include "mix/codec_adpcm.h"
#include "mix/pktplay.h"
#include "mix/server.h"
#include "mix/sndinit.h"
#include "win/threads.h"
#include "win/timer.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "sndstrm.c";
constexpr int32_t HEAD_BYTES = sizeof(SoundStream);
constexpr int32_t REQUEST_BYTES = sizeof(SoundStreamRequest);
// Index into SndState::shutdown; the entry is set only while at least one stream exists.
constexpr int32_t DESTROY_HOOK = 3;
// A speech frame of 432 samples takes at least 200 bits, so a packet holds no more frames than this.
constexpr int32_t SPEECH_FRAME_SAMPLES = 432;
constexpr int32_t SPEECH_FRAME_MIN_BYTES = 25;

// A null entry is a free slot. The index is also the low byte of the request ids, so it must fit
// in 8 bits.
SoundStream* streams[MAX_SOUND_STREAMS] = {};
// Maps a packet player's handle to its stream's slot, because frames_played is told only the
// player.
int8_t playerstream[MAX_PACKET_PLAYERS] = {};
int32_t debugchannel = 1;

// Copies the bytes, so the address needs no 4-byte alignment.
uint32_t word_at(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

SoundStreamRequest* requests(SoundStream* s) {
    return reinterpret_cast<SoundStreamRequest*>(reinterpret_cast<uint8_t*>(s) + s->requests);
}

// For a caller's data stream the offset can be negative or reach outside the stream's own memory.
cmn::StreamTap* datastream(SoundStream* s) {
    return reinterpret_cast<cmn::StreamTap*>(reinterpret_cast<uint8_t*>(s) + s->datastream);
}

// The stream of a slot, or null when the library is down or the slot is empty.
SoundStream* stream_of(int32_t index) {
    if (index < 0 || index >= MAX_SOUND_STREAMS)
        return nullptr;
    return streams[index];
}

// A result of 0 means the slot is filled and streams[index] may be used. The test takes no lock of
// its own.
int32_t check(int32_t index) {
    if (sndstate().initialised.load() == 0)
        return SNDERR_NOTINIT;
    return stream_of(index) != nullptr ? 0 : SNDERR_BADHANDLE;
}

bool same(const PatchHeader& a, const PatchHeader& b) {
    return a.rate == b.rate && a.format == b.format;
}
bool same(const PatchOptions& a, const PatchOptions& b) {
    return a.mask == b.mask && a.basepitch == b.basepitch && a.priority == b.priority &&
           a.volume == b.volume && a.pan == b.pan && a.fxlevel == b.fxlevel && a.bendrange == b.bendrange &&
           a.quality == b.quality;
}

// The size is the low 24 bits of the second word and counts the whole chunk, tag and size words
// included; the top byte is masked off.
uint32_t chunk_bytes(const uint8_t* chunk) {
    return word_at(chunk + 4) & 0xFFFFFF;
}

// Frames the packet's bytes can hold in the stream's current representation.
int32_t frames_held(const SoundStream& s, int32_t bytes) {
    // The low two bits of the format are the channel count and the bits above them the
    // representation. The floor of 1 keeps a count of 0 from dividing by zero.
    const int32_t channels = std::max(s.header.format & 3, 1);
    switch (s.header.format >> 2) {
    case REP_PCM16:
        // Two bytes a sample: 400 bytes of stereo hold 400 / (2 * 2) = 100 frames.
        return bytes / (2 * channels);
    case REP_PCM8:
        return bytes / channels;
    case REP_ADPCM:
        // The first 4 bytes of each channel are not sample data and are taken off; a packet too
        // short for them holds nothing.
        return bytes >= 4 * channels ? adpcm_frames_in(bytes - 4 * channels, channels) : 0;
    case REP_SPEECH:
        // An upper bound, not an exact count: the added 1 covers a partial unit. 50 bytes give (50
        // / 25 + 1) * 432 = 1296 frames.
        return (bytes / SPEECH_FRAME_MIN_BYTES + 1) * SPEECH_FRAME_SAMPLES;
    default:
        return 0;
    }
}

// Starts the packet player on the current header; a rate of 0 would stop every clock that divides by it.
int32_t start_voice(SoundStream* s) {
    if (s->header.rate == 0)
        return SNDERR_UNSUPPORTED;
    return SNDPKTPLAY_start(s->player, &s->header, &s->options, &s->playoptions);
}

void release_chunk(SoundStream* s, uint8_t* chunk) {
    cmn::STREAM_release(datastream(s), chunk);
}

// Turns a data chunk into a packet. The result is always 1, so the reading loop goes on even after
// a dropped chunk. Once submitted, the chunk stays held until packet_released; on the other paths
// it must be released here.
int32_t parse_data(SoundStream* s, int32_t index, uint8_t* chunk) {
    SoundStreamRequest* r = requests(s);
    if (s->voice < 0 || s->currentrequest >= s->requestcount) {
        cmn::debuglog(&debugchannel, 1, "iSNDstreamparsedata - sound data of stream %d without a voice\n",
                      index);
        release_chunk(s, chunk);
        return 1;
    }
    SoundStreamRequest& request = r[s->currentrequest];
    // Twelve bytes precede the samples: tag, size and frame count.
    const int32_t bytes = static_cast<int32_t>(chunk_bytes(chunk)) - 12;
    const uint32_t count = bytes >= 0 ? word_at(chunk + 8) : 0;
    // The chunk's own frame count is not taken on trust, since a larger one would make the player
    // read past the data. With 1000 bytes of 16-bit mono, a count of 600 is cut to 500.
    const int32_t frames = static_cast<int32_t>(
        std::min<uint32_t>(count, static_cast<uint32_t>(frames_held(*s, std::max(bytes, 0)))));
    // The release callback finds the stream from the id, kept in the frame-count word just read. The tag and
    // size words stay the data stream's: its reader walks them under its own lock while we hold the chunk.
    const uint32_t id = static_cast<uint32_t>(request.id);
    std::memcpy(chunk + 8, &id, 4);
    const SNDPACKET packet{frames, chunk + 12};
    const int32_t serial = SNDPKTPLAY_submit(s->player, &packet);
    // A refused packet gets no release callback from the player, so the chunk goes back at once
    // and the request's totals stay as they were.
    if (serial < 0) {
        LIBABORT(SOURCE, "iSNDstreamparsedata - ERROR %i SUBMITTING PACKET.\n", serial);
        release_chunk(s, chunk);
        return 1;
    }
    // frames_played takes this down again as the frames are heard.
    request.framesqueued += frames;
    ++request.packets;
    request.lastpacket = serial;
    if (request.firstpacket < 0)
        request.firstpacket = serial;
    return 1;
}

// Parses a header into the parsed copies and applies it only when the voice may change. It returns
// 0 on every path, which ends the reading loop, so the next pass can test the pre-buffer with the
// data rate just learned or wait out a format change.
int32_t parse_header(SoundStream* s, uint8_t* chunk) {
    // Tag and size take 8 bytes; the clamp gives the parser an empty patch for a shorter chunk.
    const int32_t bytes = std::max(static_cast<int32_t>(chunk_bytes(chunk)) - 8, 0);
    int32_t count = 0;
    iSNDpatchtohdr(chunk + 8, bytes, &s->parsedheader, &s->parsedoptions, &count);
    release_chunk(s, chunk);
    if (s->currentrequest < s->requestcount) {
        SoundStreamRequest& r = requests(s)[s->currentrequest];
        r.totalframes = count;
        r.datarate = iSNDplatformcalcdatarate(&s->parsedheader);
    }
    if (!same(s->parsedheader, s->header) || !same(s->parsedoptions, s->options)) {
        // Once a header was applied, a new one waits until everything queued has played.
        if (s->state != 0) {
            s->state = 2;
            return 0;
        }
        s->header = s->parsedheader;
        s->options = s->parsedoptions;
    }
    // Same header and options as the running voice: it plays on, so requests of one format follow
    // each other without a restart.
    if (s->state == 1)
        return 0;
    s->voice = start_voice(s);
    if (s->voice < 0)
        LIBABORT(SOURCE, "iSNDstreamparseheader - FAILED TO START STREAMER VOICE.\n");
    // Set even when the voice failed to start. parse_data then drops the sound data instead of
    // leaving it to block the data stream.
    s->state = 1;
    return 0;
}

// Returns 1 when the caller may read another chunk and 0 when it must stop for this pass. Chunks
// with an unknown tag are released and skipped.
int32_t dispatch(SoundStream* s, int32_t index, uint8_t* chunk) {
    const uint32_t tag = word_at(chunk);
    if (tag == TAG_SCDL)
        return parse_data(s, index, chunk);
    if (tag == TAG_SCHL)
        return parse_header(s, chunk);
    const int32_t bytes = static_cast<int32_t>(chunk_bytes(chunk));
    // Read before the release, after which the chunk's bytes may no longer be used. A chunk under
    // 12 bytes has no count word.
    const int32_t count = bytes >= 12 ? static_cast<int32_t>(word_at(chunk + 8)) : 0;
    release_chunk(s, chunk);
    // An end chunk only moves reading on to the next request; the finished one stays listed until
    // frames_played has counted its frames.
    if (tag == TAG_SCCL && s->currentrequest < s->requestcount)
        requests(s)[s->currentrequest].count = count;
    else if (tag == TAG_SCEL && s->currentrequest < s->requestcount)
        ++s->currentrequest;
    return 1;
}

// True while the current request waits for its pre-buffer to fill.
bool held(SoundStream* s) {
    if (s->currentrequest >= s->requestcount)
        return false;
    SoundStreamRequest& r = requests(s)[s->currentrequest];
    // Without a data rate the buffered bytes can't be turned into time, so reading goes on until
    // the header has come.
    if (r.datarate == 0 || r.prebuffer == 0)
        return false;
    if (r.prebuffer < 0)
        return true;
    // The cap also limits the time that can be measured: at 176400 bytes a second it is about
    // 22675 ms, and a longer pre-buffer ends only when the data stream stalls.
    const uint64_t ready = std::min<uint32_t>(cmn::STREAM_gettable(datastream(s)), 4000000);
    // Bytes to milliseconds: 22050 bytes at 44100 a second are 500 ms, enough for a pre-buffer of
    // 500.
    if (ready * 1000 / static_cast<uint32_t>(r.datarate) >= static_cast<uint64_t>(r.prebuffer)) {
        // Clearing it makes the wait happen once; running low later does not hold the request
        // again.
        r.prebuffer = 0;
        return false;
    }
    // A stalled data stream gets no more until chunks are released.
    if (cmn::STREAM_state(datastream(s)) != 2)
        return true;
    r.prebuffer = 0;
    return false;
}

// Closes the gap in the array and keeps currentrequest on the same request. With three requests
// and currentrequest 2, removing the first leaves two and currentrequest 1.
void remove_request(SoundStream* s, int32_t at) {
    SoundStreamRequest* r = requests(s);
    // Copied out first, because the loop overwrites the entry at this position.
    const int32_t id = r[at].id;
    int32_t kept = 0;
    for (int32_t i = 0; i < s->requestcount; ++i) {
        if (r[i].id == id) {
            if (i < s->currentrequest)
                --s->currentrequest;
            continue;
        }
        r[kept++] = r[i];
    }
    s->requestcount = static_cast<uint8_t>(kept);
    s->currentrequest = std::min(s->currentrequest, s->requestcount);
}

// The player knows only the sample address. Stepping back 12 bytes finds the chunk, and the id
// that parse_data left in its third word gives the slot in its low byte.
void packet_released(const void* data) {
    SndLock lock;
    auto* chunk = const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) - 12;
    SoundStream* s = stream_of(static_cast<int32_t>(word_at(chunk + 8) & 0xFF));
    if (s != nullptr)
        release_chunk(s, chunk);
}

// Spreads the played frames over the requests from the oldest on. If 500 frames have played and
// the first two requests have 300 and 400 queued, the first gets 300, the second 200, and 200 stay
// queued.
void frames_played(int32_t player, int32_t frames) {
    if (player < 0 || player >= MAX_PACKET_PLAYERS)
        return;
    SndLock lock;
    SoundStream* s = stream_of(playerstream[player]);
    if (s == nullptr)
        return;
    SoundStreamRequest* r = requests(s);
    int32_t at = 0;
    while (frames > 0 && at < s->requestcount) {
        SoundStreamRequest& request = r[at];
        const int32_t taken = std::min(frames, request.framesqueued);
        request.framesplayed += taken;
        request.framesqueued -= taken;
        frames -= taken;
        // Needing taken > 0 keeps a request that has nothing queued yet, whose totalframes may
        // still be 0. After a removal the next request slides into this position, so the index
        // stays.
        if (request.framesplayed >= request.totalframes && taken > 0)
            remove_request(s, at);
        else
            ++at;
    }
}

void destroy_hook(int32_t) {
    SNDSTRM_destroyall();
}

// Shared by both public create calls; a null data stream means the stream builds its own. The
// memory holds the head, the requests, the packet player and then the own data stream, and must
// outlive the stream. The play options are copied and must not be null.
int32_t create(cmn::StreamTap* given, const SNDPLAYOPTS* play, int32_t maxrequests, int32_t maxpackets,
               void* memory, int32_t size) {
    if (sndstate().initialised.load() == 0)
        return SNDERR_NOTINIT;
    if (maxrequests < 1 || maxrequests > 127) {
        LIBABORT(SOURCE, "SNDSTRM_create... - maxrequests OF %i IS OUT OF RANGE. VALID RANGE IS 1..127.\n",
                 maxrequests);
        return SNDERR_BADHANDLE;
    }
    if (memory == nullptr) {
        LIBABORT(SOURCE, "SNDSTRM_create... - pmem WAS NULL.\n");
        return SNDERR_BADHANDLE;
    }
    const int32_t playerbytes = SNDPKTPLAY_memrequired(std::max(maxpackets, 0));
    // Summed in 64 bits so that large packet counts can't wrap the total before it is compared
    // with the size.
    const int64_t used = int64_t{HEAD_BYTES} + int64_t{REQUEST_BYTES} * maxrequests + playerbytes;
    // An own data stream starts on the next 8-byte boundary of the memory.
    const int64_t ownstart =
        (reinterpret_cast<uintptr_t>(memory) + used + 7) / 8 * 8 - reinterpret_cast<uintptr_t>(memory);
    const int64_t need = given != nullptr ? used
                                          : ownstart + cmn::STREAM_headersize(maxrequests + 1, 1, 1) +
                                                cmn::STREAM_MINIMUM_RING;
    if (size < need) {
        LIBABORT(SOURCE, "SNDSTRM_create... - INSUFFICIENT AMOUNT OF MEMORY FOR STREAMING.\n");
        return SNDERR_BADHANDLE;
    }
    auto* base = static_cast<uint8_t*>(memory);
    auto* s = static_cast<SoundStream*>(memory);
    if (given != nullptr) {
        // The head stores this distance in 32 bits, so a data stream too far away in a 64-bit
        // address space is refused.
        const ptrdiff_t offset = reinterpret_cast<uint8_t*>(given) - base;
        if (offset < std::numeric_limits<int32_t>::min() || offset > std::numeric_limits<int32_t>::max())
            return SNDERR_BADHANDLE;
    }
    SndLock lock;
    int32_t index = 0;
    while (index < MAX_SOUND_STREAMS && streams[index] != nullptr)
        ++index;
    if (index == MAX_SOUND_STREAMS)
        return SNDERR_NOFREE;
    // Clears the head and requests only; the player's part is left to SNDPKTPLAY_create.
    std::memset(s, 0, static_cast<size_t>(used - playerbytes));
    const int32_t player =
        SNDPKTPLAY_create(base + used - playerbytes, playerbytes, packet_released, frames_played);
    if (player < 0)
        return player;
    // Gives a packet's byte size from the chunk's size word, which is why parse_data must leave
    // that word alone.
    SNDPKTPLAY_setbytes(player, [](const void* data) {
        return std::max(static_cast<int32_t>(chunk_bytes(static_cast<const uint8_t*>(data) - 12)) - 12, 0);
    });
    s->requests = HEAD_BYTES;
    s->player = player;
    if (given != nullptr) {
        s->datastream = static_cast<int32_t>(reinterpret_cast<uint8_t*>(given) - base);
        s->notowned = 1;
    } else {
        cmn::StreamTap* own = cmn::STREAM_create(maxrequests + 1, 1, 1, base + ownstart,
                                                 static_cast<uint32_t>(size - ownstart));
        // The slot isn't filled yet, so the player is the only thing to undo.
        if (own == nullptr) {
            SNDPKTPLAY_destroy(player);
            return SNDERR_BADHANDLE;
        }
        s->datastream = static_cast<int32_t>(reinterpret_cast<uint8_t*>(own) - base);
        s->notowned = 0;
        cmn::STREAM_setgreedylevel(own, cmn::STREAM_buffersize(own) / 3);
    }
    playerstream[player] = static_cast<int8_t>(index);
    s->sequence = 0;
    // The cleared head holds 0 here, which would count as a running voice when SNDSTRM_stop looks
    // at it.
    s->voice = -1;
    s->maxrequests = static_cast<uint8_t>(maxrequests);
    s->playoptions = *play;
    // The first stream installs the system task and shutdown hook. The test must come before the
    // slot is filled, or it would never find the table empty.
    if (std::none_of(std::begin(streams), std::end(streams), [](const SoundStream* p) { return p; })) {
        win::addsystemtask(iSNDstreamsystemtask, 0, 1);
        sndstate().shutdown[DESTROY_HOOK] = destroy_hook;
    }
    streams[index] = s;
    // Brings the stream to its idle state. The slot must be filled by now, and SndLock is taken a
    // second time inside, so the lock has to nest on one thread.
    SNDSTRM_stop(index);
    return index;
}

} // namespace

int32_t SNDSTRM_memrequired(int32_t maxrequests, int32_t maxpackets) {
    return HEAD_BYTES + REQUEST_BYTES * maxrequests + SNDPKTPLAY_memrequired(maxpackets);
}

// Covers everything but the ring: the caller adds the ring's bytes, at least
// cmn::STREAM_MINIMUM_RING, to get a size that create accepts.
int32_t SNDSTRM_memrequiredown(int32_t maxrequests, int32_t maxpackets) {
    // The data stream starts on an 8-byte boundary (of 8-byte aligned memory).
    const int32_t head = (SNDSTRM_memrequired(maxrequests, maxpackets) + 7) / 8 * 8;
    return head + static_cast<int32_t>(cmn::STREAM_headersize(maxrequests + 1, 1, 1));
}

int32_t SNDSTRM_create(const SNDPLAYOPTS* play, int32_t maxrequests, int32_t maxpackets, void* memory,
                       int32_t size) {
    return create(nullptr, play, maxrequests, maxpackets, memory, size);
}

int32_t SNDSTRM_createonstream(cmn::StreamTap* datastream, const SNDPLAYOPTS* play, int32_t maxrequests,
                               int32_t maxpackets, void* memory, int32_t size) {
    if (datastream == nullptr)
        return SNDERR_BADHANDLE;
    return create(datastream, play, maxrequests, maxpackets, memory, size);
}

// Appends a request and returns its id, or a negative error. The array is filled only after the
// data stream has accepted the request, so a failure leaves no entry behind.
int32_t iSNDstreamrequest(int32_t index, int32_t prebuffer, const void* argument, uint32_t handle,
                          int32_t kind) {
    if (const int32_t r = check(index); r < 0)
        return r;
    SndLock lock;
    SoundStream* s = streams[index];
    if (s->requestcount >= s->maxrequests)
        return SNDERR_FULL;
    uint32_t streamrequest = handle;
    if (kind == 0)
        streamrequest =
            cmn::STREAM_queuefile(datastream(s), static_cast<const char*>(argument), handle, TAG_SCEL);
    else if (kind == 1)
        streamrequest = cmn::STREAM_queuemem(datastream(s), argument, handle, TAG_SCEL);
    if (streamrequest == 0)
        return SNDERR_DLL;
    // Steps of 256 leave the low byte free for the slot. The third request of a new stream in slot
    // 2 gets 768 | 2 = 770, and 770 & 0xFF leads back to 2.
    s->sequence += 256;
    // Starts over before the top bit is set, since a negative id would read as an error.
    if (static_cast<int32_t>(s->sequence) < 0)
        s->sequence = 0;
    SoundStreamRequest& r = requests(s)[s->requestcount];
    r = SoundStreamRequest{};
    r.streamrequest = streamrequest;
    r.id = static_cast<int32_t>(s->sequence | static_cast<uint32_t>(index));
    r.firstpacket = r.lastpacket = -1;
    // Stored in 16 bits, so the value must lie within -32768..32767.
    r.prebuffer = static_cast<int16_t>(prebuffer);
    ++s->requestcount;
    return r.id;
}

int32_t SNDSTRM_requestfile(int32_t stream, int32_t prebuffer, const char* name, uint32_t position) {
    return iSNDstreamrequest(stream, prebuffer, name, position, 0);
}

int32_t SNDSTRM_requeststream(int32_t stream, int32_t prebuffer, uint32_t streamrequest) {
    return iSNDstreamrequest(stream, prebuffer, nullptr, streamrequest, 2);
}

// Forgets all requests but keeps the stream usable. The sequence isn't reset, so ids handed out
// before the stop don't match the requests that follow.
int32_t SNDSTRM_stop(int32_t index) {
    if (const int32_t r = check(index); r < 0)
        return r;
    SndLock lock;
    SoundStream* s = streams[index];
    if (s->voice >= 0)
        SNDPKTPLAY_stop(s->player);
    s->voice = -1;
    // A caller's data stream is left alone, including whatever is queued on it.
    if (s->notowned == 0)
        cmn::STREAM_kill(datastream(s));
    // State 0 lets the next header be applied at once instead of waiting for a drained player.
    s->requestcount = s->currentrequest = s->state = 0;
    s->header = s->parsedheader = PatchHeader{};
    s->options = s->parsedoptions = PatchOptions{};
    return 0;
}

int32_t SNDSTRM_destroy(int32_t index) {
    if (const int32_t r = check(index); r < 0)
        return r;
    SNDSTRM_stop(index);
    SoundStream* s = streams[index];
    {
        SndLock lock;
        int32_t live = 0;
        for (const SoundStream* other : streams)
            live += other != nullptr ? 1 : 0;
        // The last stream takes the system task and the hook with it; create installs them again
        // for the next first one.
        if (live == 1) {
            win::removesystemtask(iSNDstreamsystemtask);
            sndstate().shutdown[DESTROY_HOOK] = nullptr;
        }
        // The slot is still filled here, so a chunk released during this call can find its stream.
        SNDPKTPLAY_destroy(s->player);
        streams[index] = nullptr;
    }
    // Comes after the player is gone, because the player's packets point into this data stream's
    // chunks.
    if (s->notowned == 0)
        cmn::STREAM_destroy(datastream(s));
    return 0;
}

// Has effect only while the library is still marked initialised, since SNDSTRM_destroy refuses
// otherwise; its results are ignored.
int32_t SNDSTRM_destroyall() {
    for (int32_t i = 0; i < MAX_SOUND_STREAMS; ++i)
        if (streams[i] != nullptr)
            SNDSTRM_destroy(i);
    return 0;
}

int32_t SNDSTRM_requeststatus(int32_t id, SNDSTREAMSTATUS* out) {
    *out = SNDSTREAMSTATUS{};
    if (sndstate().initialised.load() == 0)
        return SNDERR_NOTINIT;
    if (id < 0 || stream_of(id & 0xFF) == nullptr)
        return SNDERR_BADHANDLE;
    SndLock lock;
    SoundStream* s = streams[id & 0xFF];
    const SoundStreamRequest* r = requests(s);
    int32_t at = 0;
    while (at < s->requestcount && r[at].id != id)
        ++at;
    // Reached for a request that has played out, one dropped by a stop and an id that was never
    // given alike.
    if (at == s->requestcount) {
        out->state = 3;
        return 0;
    }
    const SoundStreamRequest& request = r[at];
    // Nothing submitted yet: state and times stay 0.
    if (request.firstpacket < 0)
        return 0;
    out->state = at == 0 ? 2 : 1;
    // The first request plays with the applied header; later ones may already belong to a newer,
    // still pending one, so the latest parsed rate is used.
    const uint32_t rate = at == 0 ? s->header.rate : s->parsedheader.rate;
    if (request.framesqueued > 4000000)
        LIBABORT(SOURCE, "SNDSTRM_requeststatus - TOO MUCH BUFFERED, MATH OVERFLOW.\n");
    // A header may give a rate of 0: the request then has no duration.
    if (rate == 0)
        return 0;
    // Frames to milliseconds with a 64-bit product. At 22050 Hz, 11025 played of 66150 frames give
    // 500 ms played and 2500 ms remaining.
    const auto ms = [&](int64_t frames) { return static_cast<int32_t>(frames * 1000 / rate); };
    out->played = ms(request.framesplayed);
    out->remaining = ms(int64_t{request.totalframes} - request.framesplayed);
    out->queued = ms(request.framesqueued);
    return 0;
}

int32_t SNDSTRM_setgreedylevel(int32_t index, uint32_t level) {
    if (const int32_t r = check(index); r < 0)
        return r;
    cmn::STREAM_setgreedylevel(datastream(streams[index]), level);
    return 0;
}

// Serves the streams in slot order, for each one finishing a pending header change, checking the
// pre-buffer and then reading chunks. The lock is dropped between streams, so the mixer isn't kept
// out for the whole pass.
int32_t iSNDstreamsystemtask(int32_t, int32_t) {
    if (win::issurfacelocked() != 0)
        return 0;
    for (int32_t index = 0; index < MAX_SOUND_STREAMS; ++index) {
        // The mixer's callbacks change the requests on another thread: every look is under the lock.
        SndLock lock;
        SoundStream* s = streams[index];
        if (s == nullptr || s->requestcount == 0)
            continue;
        // The old voice must play out first; no chunk is read meanwhile, so sound in the new
        // format can't reach the player early.
        if (s->state == 2) {
            if (s->voice >= 0 && SNDPKTPLAY_framesoutstanding(s->player) > 0)
                continue;
            s->header = s->parsedheader;
            s->options = s->parsedoptions;
            if (s->voice >= 0)
                SNDPKTPLAY_stop(s->player);
            s->voice = start_voice(s);
            if (s->voice < 0)
                LIBABORT(SOURCE, "iSNDstreamsystemtask - COULDN'T START PACKET LAYER.\n");
            s->state = 1;
        }
        if (held(s))
            continue;
        // Limit for a stream with no voice, which would otherwise read on for as long as chunks
        // arrive.
        int32_t budget = 10;
        if (s->state == 1 && s->voice >= 0) {
            // A chunk makes at most one packet, so reading no more chunks than there are free
            // places never overfills the player.
            budget = SNDPKTPLAY_submitspace(s->player);
            if (budget <= 0)
                continue;
        }
        int32_t result = 1;
        // Stops at the budget, at an empty data stream or after a header.
        do {
            --budget;
            uint8_t* chunk = cmn::STREAM_get(datastream(s));
            if (chunk == nullptr)
                break;
            result = dispatch(s, index, chunk);
        } while (budget > 0 && result == 1);
    }
    return 0;
}

SoundStream* iSNDstreamof(int32_t stream) {
    return stream_of(stream);
}

// Only forgets the streams: players, data streams and the shutdown hook entry are not touched
// here.
void resetsoundstreams() {
    std::fill(std::begin(streams), std::end(streams), nullptr);
    std::fill(std::begin(playerstream), std::end(playerstream), int8_t{0});
    win::removesystemtask(iSNDstreamsystemtask);
}

} // namespace orb::mix
