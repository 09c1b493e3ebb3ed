/*
 * Streams tagged chunks from queued files or memory blocks through a ring in the caller's buffer
 * to numbered taps, where consumers get and release them. Queuing on an idle stream starts a
 * chain: start_next picks a request, opening its file if needed, read_loop fills the ring,
 * classify routes complete chunks, and file callbacks carry the chain on. Whoever turns the state
 * from IDLE or STALLED to RUNNING under the lock owns that chain. Space comes back in ring order
 * only, so a chain without room stalls until a release or cancel restarts it.
 */
#include "cmn/stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "cmn/abort.h"
#include "cmn/file.h"
#include "cmn/loadfile.h"
#include "win/threads.h"
#include "win/timer.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\stream";
// Each file read asks for exactly this many bytes, so read_loop wants at least this much
// contiguous room, for memory requests too.
constexpr uint32_t READ_PIECE = 8192;
// Stands in place of a chunk's tag where the data breaks off before the ring's end; walkers then
// continue at ringstart.
constexpr uint32_t WRAP_TAG = 0xFFFFFFFF;
// Replaces the tag of a chunk whose space may be reused. The size after it stays intact, because
// walkers still step over it.
constexpr uint32_t RELEASED_TAG = 0xFFFFFFFE;
constexpr uint16_t NONE = 0xFFFF;
constexpr size_t NAME_SIZE = 260;

// STREAM_requeststate returns these numbers as they are, with 0 also meaning an unknown id.
enum RequestState : int32_t { FREE, QUEUED, ACTIVE, DONE, CANCELLED };
// RUNNING means a chain of reads is under way and nobody else may start one; STALLED means it gave
// up for lack of room and has no file operation pending.
enum StreamState : int32_t { IDLE, RUNNING, STALLED };

// Everything below lives in the caller's buffer; positions are byte offsets from the stream's start.
struct StreamHead {
    char magic[4];
    uint32_t lock;
    // Offsets of the tables that follow this head, in the order requests, filters, taps, ring.
    uint32_t requests, requestcount;
    uint32_t filters, filtercount;
    uint32_t taps, tapcount;
    uint32_t ringstart, ringend;
    int32_t state;
    int32_t normalpriority, greedypriority;
    // The automatic switch reacts to buffered crossing this level. At 0 nothing can fall below it,
    // so the greedy state changes only when set by hand.
    uint32_t greedylevel;
    int32_t greedystate;
    // Bytes in chunks that were routed to a tap and not yet released, including those a consumer
    // holds.
    uint32_t buffered;
    // In ring order: oldest is the first chunk not yet reclaimed, parse the next chunk to
    // classify, fill the end of the bytes read. From parse to fill the data is contiguous, as a
    // partial chunk is moved whole when the ring wraps.
    uint32_t oldest, parse, fill;
    // Slots of the request list, with NONE for no slot. The current one stays set after it is
    // done, so that start_next can follow its next link.
    uint16_t head, current, tail, freelist;
    // Name of the open file, or already of the one to open while the previous file is being
    // closed.
    char filename[NAME_SIZE];
    int32_t file;
    uint32_t position;
    // The file operation in flight, or 0. STREAM_destroy waits for it to become 0.
    int32_t op;
    uint32_t asked;
    uint32_t spare[2];
};
// One queued source. The list order is the reading order, and a finished request stays listed
// until its chunks have left the ring, so that a chunk can be traced back to it.
struct StreamRequest {
    uint32_t id;
    int32_t state;
    // In a free slot only next counts: it links the free list.
    uint16_t previous, next;
    int32_t kind;    // 0 file, 1 memory
    uint64_t source; // memory: the address; file: the start offset
    uint32_t length;
    uint32_t stoptag;
    // Value of parse when this request started; the next request's datastart ends its region in
    // the ring.
    uint32_t datastart;
    char name[NAME_SIZE];
};
// A tag matches when (tag & mask) == value. With mask 0xFFFF and value 0x12, tag 0x340012 matches;
// mask 0 with value 0 matches any tag.
struct StreamFilter {
    uint32_t mask, value;
    int32_t tap;
};
} // namespace

struct StreamTap {
    uint32_t stream; // back from this record to the stream's start
    int32_t number;
    // Sum of the sizes of the chunks waiting here, their 8 header bytes included; it is a byte
    // count, not a number of chunks.
    uint32_t waiting;
    // Ring offset of the oldest chunk waiting here. 0 means none, which is unambiguous because the
    // ring begins after the head.
    uint32_t first;
};

namespace {

// STREAM_headersize and STREAM_create compute the layout with these sizes as plain numbers, so a
// changed struct needs both updated.
static_assert(sizeof(StreamHead) == 368);
static_assert(sizeof(StreamRequest) == 296);
static_assert(sizeof(StreamFilter) == 12);
static_assert(sizeof(StreamTap) == 16);

std::atomic<uint32_t> serial{0};

uint8_t* base(StreamHead* h) {
    return reinterpret_cast<uint8_t*>(h);
}
StreamRequest& request(StreamHead* h, uint16_t slot) {
    return reinterpret_cast<StreamRequest*>(base(h) + h->requests)[slot];
}
StreamFilter& filter(StreamHead* h, uint32_t n) {
    return reinterpret_cast<StreamFilter*>(base(h) + h->filters)[n];
}
StreamTap& tap(StreamHead* h, uint32_t n) {
    return reinterpret_cast<StreamTap*>(base(h) + h->taps)[n];
}
// Copies bytes instead of dereferencing a pointer: chunk sizes are not rounded, so a chunk can
// begin at an odd offset.
uint32_t load(StreamHead* h, uint32_t at) {
    uint32_t value;
    std::memcpy(&value, base(h) + at, 4);
    return value;
}
void store(StreamHead* h, uint32_t at, uint32_t value) {
    std::memcpy(base(h) + at, &value, 4);
}
// The second word of a chunk holds its size in the low 24 bits and, while it waits, its tap number
// in the top 8. A 24 byte chunk waiting at tap 2 reads 0x02000018.
uint32_t chunk_size(StreamHead* h, uint32_t at) {
    return load(h, at + 4) & 0xFFFFFF;
}

// Each tap record knows its distance from the head, so any tap of a stream can serve as the handle
// for the whole stream.
StreamHead* stream_of(StreamTap* t) {
    return reinterpret_cast<StreamHead*>(reinterpret_cast<uint8_t*>(t) - t->stream);
}

// Reads the tap record before it can check the magic, so a non-null handle must point to readable
// memory. STREAM_destroy clears the magic, which makes later calls on a buffer still in place fail
// here.
StreamHead* valid(StreamTap* t, const char* operation) {
    if (t != nullptr) {
        StreamHead* h = stream_of(t);
        if (std::memcmp(h->magic, "STRM", 4) == 0)
            return h;
    }
    LIBABORT(SOURCE, "%s - invalid stream handle\n", operation);
    return nullptr;
}

int32_t reading_priority(StreamHead* h) {
    return h->greedystate != 0 ? h->greedypriority : h->normalpriority;
}

void add_buffered(StreamHead* h, uint32_t size) {
    const uint32_t old = h->buffered;
    h->buffered += size;
    // Only the crossing counts, so a state set by hand lasts until the level is next crossed. With
    // level 100000, going from 98000 to 102000 ends the greedy state.
    if (old < h->greedylevel && h->greedylevel <= h->buffered)
        h->greedystate = 0;
}

// True when the stream's greedy state became 1 (the read in flight should hurry).
bool remove_buffered(StreamHead* h, uint32_t size) {
    const uint32_t old = h->buffered;
    h->buffered -= std::min(size, h->buffered);
    if (old >= h->greedylevel && h->greedylevel > h->buffered) {
        h->greedystate = 1;
        return true;
    }
    return false;
}

// Tests the half-open range [start, end), which may run over the ring's end: from 900 to 300, both
// 950 and 100 are inside and 500 is not. Equal bounds give an empty range.
bool inside(uint32_t at, uint32_t start, uint32_t end) {
    return start <= end ? at >= start && at < end : at >= start || at < end;
}

// The next chunk after `at` that waits at tap `number`, or 0.
uint32_t next_waiting(StreamHead* h, uint32_t at, int32_t number) {
    // The step limit ends the walk even if the sizes in the ring lead in a circle.
    for (uint32_t steps = 0; at != h->parse && steps < h->ringend; ++steps) {
        const uint32_t tag = load(h, at);
        if (tag == WRAP_TAG) {
            at = h->ringstart;
            continue;
        }
        const uint32_t word = load(h, at + 4);
        if (tag != RELEASED_TAG && static_cast<int32_t>(word >> 24) == number)
            return at;
        // No chunk is smaller than its header; going on with such a size could leave the walk
        // standing still.
        if ((word & 0xFFFFFF) < 8)
            break;
        at += word & 0xFFFFFF;
    }
    return 0;
}

// Takes a chunk waiting at a tap off it and marks it released (under the lock).
void drop_chunk(StreamHead* h, uint32_t at) {
    const uint32_t word = load(h, at + 4);
    const int32_t number = static_cast<int32_t>(word >> 24);
    const uint32_t size = word & 0xFFFFFF;
    if (number < 1 || number > static_cast<int32_t>(h->tapcount))
        return; // a consumer holds it and gives it back
    store(h, at, RELEASED_TAG);
    // Clears the tap number but keeps the size, so that drop_region and step_oldest can still step
    // over the chunk.
    store(h, at + 4, size);
    StreamTap& t = tap(h, static_cast<uint32_t>(number - 1));
    t.waiting -= std::min(size, t.waiting);
    remove_buffered(h, size);
    // The tap's first chunk is going, so the search for its successor starts right behind it;
    // chunks of other taps and held ones are skipped.
    if (t.first == at)
        t.first = t.waiting != 0 ? next_waiting(h, at + size, number) : 0;
}

// Drops every waiting chunk in [start, end) (under the lock).
void drop_region(StreamHead* h, uint32_t start, uint32_t end) {
    for (uint32_t at = start, steps = 0; at != end && steps < h->ringend; ++steps) {
        const uint32_t tag = load(h, at);
        if (tag == WRAP_TAG) {
            at = h->ringstart;
            continue;
        }
        const uint32_t size = chunk_size(h, at);
        if (size < 8)
            break;
        if (tag != RELEASED_TAG)
            drop_chunk(h, at);
        at += size;
    }
}

void free_request(StreamHead* h, uint16_t slot) {
    StreamRequest& r = request(h, slot);
    r.state = FREE;
    r.next = h->freelist;
    h->freelist = slot;
}

void unlink(StreamHead* h, uint16_t slot) {
    StreamRequest& r = request(h, slot);
    // An end of the list is kept in the head instead of a neighbour's link, so head and tail
    // change when the slot has no neighbour on that side.
    if (r.previous != NONE)
        request(h, r.previous).next = r.next;
    else
        h->head = r.next;
    if (r.next != NONE)
        request(h, r.next).previous = r.previous;
    else
        h->tail = r.previous;
    // Falls back to the previous request where there is one: start_next then follows its next link
    // to whatever is queued after the removed slot.
    if (h->current == slot)
        h->current = r.previous != NONE ? r.previous : r.next;
}

// Reclaims released chunks from the front and stops at the first one still waiting or held. With
// 100 byte chunks at 1000, 1100 and 1200, releasing the second alone moves nothing; releasing the
// first as well moves oldest to 1200.
void step_oldest(StreamHead* h) {
    while (h->oldest != h->parse) {
        const uint32_t tag = load(h, h->oldest);
        if (tag == WRAP_TAG)
            h->oldest = h->ringstart;
        else if (tag == RELEASED_TAG && chunk_size(h, h->oldest) >= 8)
            h->oldest += chunk_size(h, h->oldest);
        else
            break;
    }
}

// Frees finished requests at the head of the list whose data has left the ring. It stops at the
// current one, so call it after step_oldest for up-to-date bounds.
void retire(StreamHead* h) {
    while (h->head != NONE && h->head != h->current) {
        const StreamRequest& r = request(h, h->head);
        if (r.next == NONE)
            break;
        const StreamRequest& next = request(h, r.next);
        // The byte before the next request's datastart is the last of this one's region. With
        // oldest 5000 and fill 9000, a next datastart of 6000 keeps this request (5999 is live),
        // while 5000 lets it go.
        if (next.state == QUEUED || inside(next.datastart - 1, h->oldest, h->fill))
            break;
        const uint16_t slot = h->head;
        unlink(h, slot);
        free_request(h, slot);
    }
}

void start_next(StreamHead* h, int32_t priority);
void read_loop(StreamHead* h, int32_t priority);

void report(const char* text) {
    LIBABORT(SOURCE, "%s", text);
}

// Ends the current request's reading and moves on.
void finish_request(StreamHead* h) {
    win::entercritsec(h->lock);
    // A cancelled request keeps its state; only an active one becomes done.
    if (h->current != NONE && request(h, h->current).state == ACTIVE)
        request(h, h->current).state = DONE;
    // Throws away the incomplete chunk, which has no further data coming.
    h->fill = h->parse;
    win::leavecritsec(h->lock);
    start_next(h, h->greedypriority);
}

// Sorts the complete chunks read; true when the request's reading is complete (its stop chunk, or a
// chunk that cannot be read).
bool classify(StreamHead* h) {
    for (;;) {
        win::entercritsec(h->lock);
        // Without 8 bytes there is no complete header to read the size from.
        if (h->current == NONE || h->fill - h->parse < 8) {
            win::leavecritsec(h->lock);
            return false;
        }
        StreamRequest& r = request(h, h->current);
        const uint32_t at = h->parse;
        const uint32_t size = load(h, at + 4);
        // Checked before waiting for the rest of the chunk, as a bad size might never be
        // satisfied. The limit must also fit in 24 bits, because the tap number shares the word.
        if (size > STREAM_MAXIMUM_CHUNK || size < 8) {
            h->fill = h->parse;
            win::leavecritsec(h->lock);
            report(size < 8 ? "STREAM - invalid chunk file (chunk too small)\n"
                            : "STREAM - invalid chunk file (chunk too large)\n");
            return true;
        }
        // For a cancelled request the bytes stay unclassified, and start_next discards them by
        // setting fill back to parse.
        if (h->fill - at < size || r.state == CANCELLED) {
            win::leavecritsec(h->lock);
            return false;
        }
        const uint32_t tag = load(h, at);
        // The ring's own marker tags cannot be told from real ones: such a chunk is dropped.
        const bool marker = tag == WRAP_TAG || tag == RELEASED_TAG;
        int32_t number = marker ? STREAM_DISCARD : STREAM_ABORT;
        // The first matching filter wins, so narrow filters must have lower numbers than broad
        // ones.
        for (uint32_t i = 0; i < h->filtercount && !marker; ++i)
            if ((tag & filter(h, i).mask) == filter(h, i).value) {
                number = filter(h, i).tap;
                break;
            }
        // A negative number names no tap: the chunk is released on the spot and does not count as
        // buffered.
        if (number < 0) {
            store(h, at, RELEASED_TAG);
        } else {
            StreamTap& t = tap(h, static_cast<uint32_t>(number - 1));
            store(h, at + 4, size | static_cast<uint32_t>(number) << 24);
            // The tap was empty, so this chunk becomes its first; otherwise the older one stays
            // first and this one is found later by next_waiting.
            if (t.waiting == 0)
                t.first = at;
            t.waiting += size;
            add_buffered(h, size);
        }
        h->parse = at + size;
        // Compares the tag as it was read, since the copy in the ring may just have been replaced
        // by RELEASED_TAG. The stop chunk itself is still delivered.
        const bool stop = tag == r.stoptag;
        win::leavecritsec(h->lock);
        if (number == STREAM_ABORT)
            report("STREAM - chunk received at abort tap\n");
        if (stop)
            return true;
    }
}

// After a read of `got` bytes: true when the request reads on.
bool after_read(StreamHead* h, uint32_t got, bool end) {
    win::entercritsec(h->lock);
    h->position += got;
    h->fill += got;
    win::leavecritsec(h->lock);
    const bool stopped = classify(h);
    win::entercritsec(h->lock);
    // Looked up again because the lock was free in between and the request may have been cancelled
    // meanwhile.
    const bool cancelled = h->current == NONE || request(h, h->current).state == CANCELLED;
    const bool more = !cancelled && !end && !stopped;
    if (!more && !cancelled)
        request(h, h->current).state = DONE;
    win::leavecritsec(h->lock);
    return more;
}

void read_done(int32_t op, int32_t status, uintptr_t user) {
    auto* h = reinterpret_cast<StreamHead*>(user);
    const int32_t result = FILE_completeop(op);
    // A failed read counts as 0 bytes, which is fewer than asked and therefore ends the request
    // just as the end of the file does.
    const uint32_t got = status == 1 ? static_cast<uint32_t>(result) : 0;
    win::entercritsec(h->lock);
    h->op = 0;
    const uint32_t asked = h->asked;
    win::leavecritsec(h->lock);
    if (after_read(h, got, got < asked))
        read_loop(h, h->greedypriority);
    else
        start_next(h, h->greedypriority);
}

// Reads until a file operation takes over, the request ends or room runs out. Only the owner of
// the RUNNING state may enter, as it alone advances parse and fill. Files leave after one started
// read and come back through read_done; memory is copied here in a loop, in the calling thread.
void read_loop(StreamHead* h, int32_t priority) {
    for (;;) {
        win::entercritsec(h->lock);
        step_oldest(h);
        retire(h);
        if (h->current == NONE) {
            h->state = IDLE;
            win::leavecritsec(h->lock);
            return;
        }
        StreamRequest& r = request(h, h->current);
        uint32_t room = 0;
        bool stall = false;
        // The free space lies behind fill, up to the ring's end. The 8 bytes held back make sure a
        // wrap marker still fits at parse.
        if (h->oldest <= h->fill) {
            room = h->ringend - h->fill - 8;
            if (room < READ_PIECE) {
                const uint32_t partial = h->fill - h->parse;
                // The partial chunk must fit in front of oldest with a byte to spare, otherwise
                // the data would run into chunks not yet reclaimed.
                if (h->oldest - h->ringstart < partial + 1) {
                    stall = true;
                } else {
                    // Moves the partial chunk before the marker overwrites its first 8 bytes. With
                    // ring 1000 to 50000, oldest 20000, parse 44000 and fill 45000, room is 4992;
                    // the 1000 bytes go to 1000, fill becomes 2000 and room 17999.
                    std::memmove(base(h) + h->ringstart, base(h) + h->parse, partial);
                    store(h, h->parse, WRAP_TAG);
                    store(h, h->parse + 4, 8);
                    // With nothing live before it, the oldest pointer follows the marker at once.
                    const bool empty = h->oldest == h->parse;
                    h->parse = h->ringstart;
                    h->fill = h->ringstart + partial;
                    if (empty)
                        h->oldest = h->ringstart;
                    room = empty ? h->ringend - h->fill - 8 : h->oldest - h->fill - 1;
                }
            }
        } else {
            // The data has wrapped and the free space ends at oldest. One byte stays unused so
            // that fill never catches up with oldest, which would look like an unwrapped ring.
            room = h->oldest - h->fill - 1;
        }
        if (stall || room < READ_PIECE) {
            // Nothing held by a consumer and still no room: the chunk can never be completed here.
            const bool hopeless = h->oldest == h->parse;
            // A hopeless case stays RUNNING, so that no release or cancel starts a second chain
            // while finish_request moves on.
            h->state = hopeless ? RUNNING : STALLED;
            win::leavecritsec(h->lock);
            if (hopeless) {
                report("STREAM - chunk too large for buffer\n");
                finish_request(h);
            }
            return;
        }
        h->state = RUNNING;
        if (r.kind == 1) {
            const uint32_t count = std::min(room, r.length - h->position);
            const uint32_t at = h->fill;
            const auto* source = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(r.source));
            const bool end = h->position + count >= r.length;
            win::leavecritsec(h->lock);
            // Copies without the lock: the space behind fill belongs to this chain until
            // after_read advances fill.
            std::memcpy(base(h) + at, source + h->position, count);
            if (!after_read(h, count, end)) {
                start_next(h, h->greedypriority);
                return;
            }
            priority = h->greedypriority;
            continue;
        }
        h->asked = READ_PIECE;
        const int32_t file = h->file;
        const uint32_t position = h->position;
        const uint32_t at = h->fill;
        win::leavecritsec(h->lock);
        const int32_t op =
            FILE_readop(file, position, base(h) + at, READ_PIECE, priority, reinterpret_cast<uintptr_t>(h));
        if (op == 0) {
            report("STREAM - unable to initiate file read\n");
            finish_request(h);
            return;
        }
        win::entercritsec(h->lock);
        // Stored before the callback is attached. The other way round, read_done could clear it
        // first and this line would bring back a finished operation, on which STREAM_destroy would
        // wait for good.
        h->op = op;
        win::leavecritsec(h->lock);
        FILE_callbackop(op, read_done);
        return;
    }
}

void open_done(int32_t op, int32_t, uintptr_t user) {
    auto* h = reinterpret_cast<StreamHead*>(user);
    const int32_t file = FILE_completeop(op);
    win::entercritsec(h->lock);
    h->op = 0;
    h->file = file;
    if (file == 0)
        h->filename[0] = '\0';
    win::leavecritsec(h->lock);
    if (file == 0) {
        LIBABORT(SOURCE, "STREAM - unable to open file '%s'\n", request(h, h->current).name);
        finish_request(h);
        return;
    }
    read_loop(h, h->greedypriority);
}

void open_file(StreamHead* h, int32_t priority) {
    const int32_t op = FILE_openop(h->filename, FILEOPEN_READONLY, priority, reinterpret_cast<uintptr_t>(h));
    if (op == 0) {
        report("STREAM - unable to initiate file open\n");
        h->filename[0] = '\0';
        finish_request(h);
        return;
    }
    win::entercritsec(h->lock);
    h->op = op;
    win::leavecritsec(h->lock);
    FILE_callbackop(op, open_done);
}

void close_done(int32_t op, int32_t, uintptr_t user) {
    auto* h = reinterpret_cast<StreamHead*>(user);
    FILE_completeop(op);
    win::entercritsec(h->lock);
    h->op = 0;
    h->file = 0;
    win::leavecritsec(h->lock);
    // The head's filename already names the new file, set by start_next before the close began.
    open_file(h, reading_priority(h));
}

// Continues the chain with the next request, or makes the stream IDLE. Since queued requests that
// are cancelled are unlinked, the one after the current is still waiting to start.
void start_next(StreamHead* h, int32_t priority) {
    win::entercritsec(h->lock);
    uint16_t slot = NONE;
    // A current request that is still queued is the first of a list that was empty; otherwise the
    // current one is finished or cancelled and its successor takes over.
    if (h->current != NONE && request(h, h->current).state == QUEUED)
        slot = h->current;
    else if (h->current != NONE && request(h, h->current).next != NONE)
        slot = h->current = request(h, h->current).next;
    if (slot == NONE) {
        h->state = IDLE;
        win::leavecritsec(h->lock);
        return;
    }
    StreamRequest& r = request(h, slot);
    r.datastart = h->parse;
    r.state = ACTIVE;
    // Drops what was read beyond the previous request's stop chunk.
    h->fill = h->parse;
    h->state = RUNNING;
    if (r.kind == 1) {
        h->position = 0;
        win::leavecritsec(h->lock);
        read_loop(h, priority);
        return;
    }
    h->position = static_cast<uint32_t>(r.source);
    // The file stays open between requests, so several pieces of one file in a row cost a single
    // open.
    if (h->file != 0 && std::strcmp(r.name, h->filename) == 0) {
        win::leavecritsec(h->lock);
        read_loop(h, priority);
        return;
    }
    std::memcpy(h->filename, r.name, NAME_SIZE);
    const int32_t open = h->file;
    win::leavecritsec(h->lock);
    if (open == 0) {
        open_file(h, priority);
        return;
    }
    const int32_t op = FILE_closeop(open, priority, reinterpret_cast<uintptr_t>(h));
    if (op == 0) {
        report("STREAM - unable to initiate file close\n");
        finish_request(h);
        return;
    }
    win::entercritsec(h->lock);
    h->op = op;
    win::leavecritsec(h->lock);
    FILE_callbackop(op, close_done);
}

// Takes a request slot and queues it; the id or 0.
uint32_t queue_request(StreamHead* h, int32_t kind, const char* name, uint64_t source, uint32_t length,
                       uint32_t stoptag) {
    win::entercritsec(h->lock);
    const uint16_t slot = h->freelist;
    if (slot == NONE) {
        win::leavecritsec(h->lock);
        return 0;
    }
    StreamRequest& r = request(h, slot);
    h->freelist = r.next;
    // The low 8 bits of an id are the slot, the rest a serial that grows by 256: the first request
    // of the process in slot 3 gets 259. A reused slot thus gets a new id, and live turns the old
    // one away.
    uint32_t next = serial.fetch_add(256) + 256;
    // After the counter wraps, a zero serial is skipped, because id 0 reports failure.
    if ((next & ~0xFFu) == 0)
        next = serial.fetch_add(256) + 256;
    r.id = (next & ~0xFFu) | slot;
    r.state = QUEUED;
    r.kind = kind;
    r.source = source;
    r.length = length;
    r.stoptag = stoptag;
    r.datastart = 0;
    std::memset(r.name, 0, NAME_SIZE);
    if (name != nullptr)
        std::memcpy(r.name, name, std::strlen(name));
    r.previous = h->tail;
    r.next = NONE;
    if (h->tail != NONE)
        request(h, h->tail).next = slot;
    else
        h->head = h->current = slot;
    h->tail = slot;
    const uint32_t id = r.id;
    // Taking the state from IDLE to RUNNING under the lock lets only one of several queuing
    // threads start the chain; the others just leave their request in the list.
    const bool start = h->state == IDLE;
    if (start)
        h->state = RUNNING;
    const int32_t priority = reading_priority(h);
    win::leavecritsec(h->lock);
    if (start)
        start_next(h, priority);
    return id;
}

StreamRequest* live(StreamHead* h, uint32_t id) {
    const uint32_t slot = id & 0xFF;
    if (slot >= h->requestcount)
        return nullptr;
    StreamRequest& r = request(h, static_cast<uint16_t>(slot));
    return r.id == id && r.state != FREE ? &r : nullptr;
}

} // namespace

// Size of the tables alone; the buffer needs at least STREAM_MINIMUM_RING more. Two requests, one
// filter and one tap give 592 + 12 + 16 + 368 = 988.
uint32_t STREAM_headersize(int32_t requests, int32_t filters, int32_t taps) {
    return static_cast<uint32_t>(requests * 296 + filters * 12 + taps * 16 + 368);
}

// Lays the stream out in the caller's buffer and returns its first tap as the handle. The buffer
// stays the caller's and must remain in place until STREAM_destroy has returned.
StreamTap* STREAM_create(int32_t requests, int32_t filters, int32_t taps, void* buffer, uint32_t size) {
    // Computed in 64 bits with negative counts taken as 0, so that absurd counts cannot wrap to a
    // small size before the range checks reject them.
    const uint64_t header = uint64_t{static_cast<uint32_t>(std::max(requests, 0))} * 296 +
                            uint64_t{static_cast<uint32_t>(std::max(filters, 0))} * 12 +
                            uint64_t{static_cast<uint32_t>(std::max(taps, 0))} * 16 + 368;
    const char* failure = nullptr;
    // The size is compared with the header first, because the subtraction would wrap for a smaller
    // buffer.
    if (buffer == nullptr || size < header || size - header < STREAM_MINIMUM_RING)
        failure = "STREAM_create - stream buffer too small\n";
    else if (requests < 2)
        failure = "STREAM_create - a minimum of two requests is required\n";
    else if (requests > 256)
        failure = "STREAM_create - too many requests\n";
    else if (filters < 1 || filters > 16)
        failure = "STREAM_create - invalid number of filters\n";
    else if (taps < 1 || taps > filters)
        failure = "STREAM_create - invalid number of taps\n";
    if (failure != nullptr) {
        report(failure);
        return nullptr;
    }
    auto* h = static_cast<StreamHead*>(buffer);
    std::memset(h, 0, static_cast<size_t>(header));
    std::memcpy(h->magic, "STRM", 4);
    h->lock = win::createcritsec();
    h->requests = 368;
    h->requestcount = static_cast<uint32_t>(requests);
    h->filters = h->requests + h->requestcount * 296;
    h->filtercount = static_cast<uint32_t>(filters);
    h->taps = h->filters + h->filtercount * 12;
    h->tapcount = static_cast<uint32_t>(taps);
    h->ringstart = h->taps + h->tapcount * 16;
    h->ringend = size;
    h->state = IDLE;
    h->normalpriority = 150;
    h->greedypriority = 50;
    h->oldest = h->parse = h->fill = h->ringstart;
    h->head = h->current = h->tail = NONE;
    h->freelist = NONE;
    // Goes backwards because free_request pushes to the front: slot 0 ends up first on the free
    // list.
    for (int32_t i = requests - 1; i >= 0; --i) {
        StreamRequest& r = request(h, static_cast<uint16_t>(i));
        r.id = static_cast<uint32_t>(i);
        free_request(h, static_cast<uint16_t>(i));
    }
    // Initially each filter matches any tag and leads to tap 1, so the stream works without a call
    // to STREAM_setfilter.
    for (uint32_t i = 0; i < h->filtercount; ++i)
        filter(h, i) = {0, 0, 1};
    for (uint32_t i = 0; i < h->tapcount; ++i) {
        StreamTap& t = tap(h, i);
        t.stream = h->taps + i * 16;
        t.number = static_cast<int32_t>(i + 1);
        t.waiting = 0;
        t.first = 0;
    }
    return &tap(h, 0);
}

int32_t STREAM_setfilter(StreamTap* handle, int32_t number, uint32_t mask, uint32_t value,
                         int32_t tapnumber) {
    StreamHead* h = valid(handle, "STREAM_setfilter");
    if (h == nullptr)
        return 0;
    const char* failure = nullptr;
    if (number < 1 || number > static_cast<int32_t>(h->filtercount))
        failure = "STREAM_setfilter - invalid filter number\n";
    else if (number == static_cast<int32_t>(h->filtercount) && (mask != 0 || value != 0))
        failure = "STREAM_setfilter - last filter must be null\n";
    else if ((tapnumber < 1 && tapnumber != STREAM_DISCARD && tapnumber != STREAM_ABORT) ||
             tapnumber > static_cast<int32_t>(h->tapcount))
        failure = "STREAM_setfilter - invalid tap number\n";
    else if (h->state != IDLE)
        failure = "STREAM_setfilter - stream must be idle to set filter\n";
    if (failure != nullptr) {
        report(failure);
        return 0;
    }
    filter(h, static_cast<uint32_t>(number - 1)) = {mask, value, tapnumber};
    return 1;
}

void STREAM_destroy(StreamTap* handle) {
    StreamHead* h = valid(handle, "STREAM_destroy");
    if (h == nullptr)
        return;
    STREAM_kill(handle);
    // STREAM_kill only marks an active request, so a running chain still has to notice this and
    // any file operation must complete before the lock and buffer may go.
    for (;;) {
        win::entercritsec(h->lock);
        const bool busy = h->state == RUNNING || h->op != 0;
        win::leavecritsec(h->lock);
        if (!busy)
            break;
        if (win::isthread(nullptr) != 0)
            win::runsystemtasks(0, 0);
        win::sleepthread(0);
    }
    std::memset(h->magic, 0, 4);
    win::freecritsec(h->lock);
    if (h->file != 0)
        FILE_closewait(h->file, 100);
    h->file = 0;
}

void STREAM_setpriority(StreamTap* handle, int32_t normal, int32_t greedy) {
    if (StreamHead* h = valid(handle, "STREAM_setpriority")) {
        h->normalpriority = normal;
        h->greedypriority = greedy;
    }
}

void STREAM_setgreedylevel(StreamTap* handle, uint32_t level) {
    StreamHead* h = valid(handle, "STREAM_setgreedylevel");
    if (h == nullptr)
        return;
    win::entercritsec(h->lock);
    // Changes the greedy state only if the new level puts the buffered bytes on the other side.
    // With 30000 buffered, raising the level from 20000 to 40000 turns it on. The call comes after
    // unlocking, since STREAM_setgreedystate takes the lock itself.
    const bool before = h->buffered < h->greedylevel, after = h->buffered < level;
    h->greedylevel = level;
    win::leavecritsec(h->lock);
    if (before != after)
        STREAM_setgreedystate(handle, after ? 1 : 0);
}

void STREAM_setgreedystate(StreamTap* handle, int32_t state) {
    StreamHead* h = valid(handle, "STREAM_setgreedystate");
    if (h == nullptr)
        return;
    win::entercritsec(h->lock);
    h->greedystate = state;
    // Only a change to 1 reaches the operation in flight; leaving the greedy state affects later
    // priorities alone.
    const int32_t op = state == 1 && h->state == RUNNING ? h->op : 0;
    win::leavecritsec(h->lock);
    if (op != 0)
        FILE_setoppriority(op, h->greedypriority);
}

StreamTap* STREAM_taphandle(StreamTap* handle, int32_t number) {
    StreamHead* h = valid(handle, "STREAM_taphandle");
    if (h == nullptr)
        return nullptr;
    if (number < 1 || number > static_cast<int32_t>(h->tapcount)) {
        report("STREAM_taphandle - invalid tap number\n");
        return nullptr;
    }
    return &tap(h, static_cast<uint32_t>(number - 1));
}

int32_t STREAM_tapnum(StreamTap* t) {
    return valid(t, "STREAM_tapnum") != nullptr ? t->number : 0;
}

uint32_t STREAM_queuefile(StreamTap* handle, const char* name, uint32_t start, uint32_t stoptag) {
    StreamHead* h = valid(handle, "STREAM_queuefile");
    // A longer name cut short would open another file.
    if (h == nullptr || name == nullptr || std::strlen(name) >= NAME_SIZE)
        return 0;
    return queue_request(h, 0, name, start, 0, stoptag);
}

// Keeps the address, not a copy: the memory must stay valid until the request is done or its
// cancelled copying has stopped.
uint32_t STREAM_queuemem(StreamTap* handle, const void* address, uint32_t length, uint32_t stoptag) {
    StreamHead* h = valid(handle, "STREAM_queuemem");
    if (h == nullptr || address == nullptr)
        return 0;
    // A length of 0 is measured by walking the chunks through the one with the stop tag: chunks of
    // 24 and 40 bytes, the second being the stop, give 64.
    if (length == 0) {
        const auto* p = static_cast<const uint8_t*>(address);
        for (;;) {
            uint32_t tag, size;
            std::memcpy(&tag, p + length, 4);
            std::memcpy(&size, p + length + 4, 4);
            if (size < 8 || size > STREAM_MAXIMUM_CHUNK)
                break; // the classification reports it
            length += size;
            if (tag == stoptag)
                break;
        }
    }
    return queue_request(h, 1, nullptr, reinterpret_cast<uintptr_t>(address), length, stoptag);
}

// A queued request disappears at once. One already started is marked, and its waiting chunks are
// dropped, while chunks a consumer holds stay valid until released.
void STREAM_cancelrequest(StreamTap* handle, uint32_t id) {
    StreamHead* h = valid(handle, "STREAM_cancelrequest");
    if (h == nullptr)
        return;
    win::entercritsec(h->lock);
    StreamRequest* r = live(h, id);
    if (r == nullptr || r->state == CANCELLED) {
        win::leavecritsec(h->lock);
        return;
    }
    const uint16_t slot = static_cast<uint16_t>(id & 0xFF);
    if (r->state == QUEUED) {
        unlink(h, slot);
        free_request(h, slot);
        win::leavecritsec(h->lock);
        return;
    }
    r->state = CANCELLED;
    // The head request's own start may lie in space already reclaimed, so its region begins at
    // oldest.
    const uint32_t start = slot == h->head ? h->oldest : r->datastart;
    uint32_t end = h->parse;
    if (r->next != NONE && (request(h, r->next).state == ACTIVE || request(h, r->next).state == DONE))
        end = request(h, r->next).datastart;
    drop_region(h, start, end);
    // A stalled stream has no read in flight to move it on: the dropped chunks count as released. A
    // cancelled current request gives way to the next one; an earlier one leaves room for the current.
    const bool restart = h->state == STALLED;
    const bool current = slot == h->current;
    if (restart)
        h->state = RUNNING;
    const int32_t priority = reading_priority(h);
    win::leavecritsec(h->lock);
    if (restart && current)
        start_next(h, priority);
    else if (restart)
        read_loop(h, priority);
}

// Empties the stream without waiting for a read in flight. Chunks already handed out are marked
// released too, so their pointers must not be used or released afterwards.
void STREAM_kill(StreamTap* handle) {
    StreamHead* h = valid(handle, "STREAM_kill");
    if (h == nullptr)
        return;
    win::entercritsec(h->lock);
    // Works back from the tail: queued requests are removed, and the loop ends once an active one
    // has been marked cancelled or a finished one is met.
    while (h->tail != NONE && (request(h, h->tail).state == QUEUED || request(h, h->tail).state == ACTIVE)) {
        const uint16_t slot = h->tail;
        if (request(h, slot).state == QUEUED) {
            unlink(h, slot);
            free_request(h, slot);
        } else {
            request(h, slot).state = CANCELLED;
        }
    }
    while (h->head != NONE && h->head != h->current) {
        const uint16_t slot = h->head;
        unlink(h, slot);
        free_request(h, slot);
    }
    // The current request stays in the list, marked, so that a running chain sees the cancellation
    // and a later request can be linked behind it.
    if (h->current != NONE)
        request(h, h->current).state = CANCELLED;
    for (uint32_t i = 0; i < h->tapcount; ++i)
        tap(h, i).waiting = 0, tap(h, i).first = 0;
    remove_buffered(h, h->buffered);
    for (uint32_t at = h->oldest, steps = 0; at != h->parse && steps < h->ringend; ++steps) {
        const uint32_t tag = load(h, at);
        if (tag == WRAP_TAG) {
            at = h->ringstart;
            continue;
        }
        const uint32_t size = chunk_size(h, at);
        if (size < 8)
            break;
        store(h, at, RELEASED_TAG);
        store(h, at + 4, size);
        at += size;
    }
    // A stalled stream has no operation pending that would make it idle later; a running one gets
    // there through start_next.
    if (h->state == STALLED)
        h->state = IDLE;
    win::leavecritsec(h->lock);
}

// Returns the tap's oldest waiting chunk, or null. The pointer is to the 8 byte header, with the
// data behind it, and stays valid until STREAM_release.
uint8_t* STREAM_get(StreamTap* t) {
    StreamHead* h = valid(t, "STREAM_get");
    if (h == nullptr)
        return nullptr;
    win::entercritsec(h->lock);
    if (t->waiting == 0) {
        win::leavecritsec(h->lock);
        return nullptr;
    }
    const uint32_t at = t->first;
    const uint32_t size = chunk_size(h, at);
    // Clearing the tap number marks the chunk as held, so drop_chunk and next_waiting pass over
    // it. It still counts as buffered and still blocks oldest.
    store(h, at + 4, size);
    t->waiting -= std::min(size, t->waiting);
    t->first = t->waiting != 0 ? next_waiting(h, at + size, t->number) : 0;
    win::leavecritsec(h->lock);
    return base(h) + at;
}

void STREAM_release(StreamTap* handle, void* chunk) {
    StreamHead* h = valid(handle, "STREAM_release");
    if (h == nullptr)
        return;
    const auto* p = static_cast<uint8_t*>(chunk);
    // Checks only that a header could lie there; the pointer must be one that STREAM_get returned.
    if (p < base(h) + h->ringstart || p > base(h) + h->ringend - 8) {
        report("STREAM_release - chunk does not belong to specified stream\n");
        return;
    }
    const uint32_t at = static_cast<uint32_t>(p - base(h));
    win::entercritsec(h->lock);
    if (load(h, at) == RELEASED_TAG) {
        win::leavecritsec(h->lock);
        report("STREAM_release - chunk has already been released\n");
        return;
    }
    store(h, at, RELEASED_TAG);
    const bool hurry = remove_buffered(h, chunk_size(h, at));
    const int32_t op = hurry && h->state == RUNNING ? h->op : 0;
    // Restarts the chain even if an older chunk still blocks the space; read_loop then finds no
    // room and stalls again. Reclaiming is left to its step_oldest.
    const bool restart = h->state == STALLED;
    if (restart)
        h->state = RUNNING;
    const int32_t priority = reading_priority(h);
    win::leavecritsec(h->lock);
    if (op != 0)
        FILE_setoppriority(op, h->greedypriority);
    if (restart)
        read_loop(h, priority);
}

// Both are asked from other threads than the file device's that changes them.
uint32_t STREAM_gettable(StreamTap* t) {
    StreamHead* h = valid(t, "STREAM_gettable");
    if (h == nullptr)
        return 0;
    win::entercritsec(h->lock);
    const uint32_t waiting = t->waiting;
    win::leavecritsec(h->lock);
    return waiting;
}

int32_t STREAM_state(StreamTap* handle) {
    StreamHead* h = valid(handle, "STREAM_state");
    if (h == nullptr)
        return 0;
    win::entercritsec(h->lock);
    const int32_t state = h->state;
    win::leavecritsec(h->lock);
    return state;
}

// True once nothing more is being read and nothing waits at this tap. Chunks the consumer still
// holds do not count, and a stalled stream has not ended.
int32_t STREAM_isendofstream(StreamTap* t) {
    StreamHead* h = valid(t, "STREAM_isendofstream");
    if (h == nullptr)
        return 0;
    win::entercritsec(h->lock);
    const bool end = h->state == IDLE && t->waiting == 0;
    win::leavecritsec(h->lock);
    return end ? 1 : 0;
}

uint32_t STREAM_buffersize(StreamTap* handle) {
    StreamHead* h = valid(handle, "STREAM_buffersize");
    return h != nullptr ? h->ringend - h->ringstart : 0;
}

uint32_t STREAM_bufferusage(StreamTap* handle) {
    StreamHead* h = valid(handle, "STREAM_bufferusage");
    return h != nullptr ? h->buffered : 0;
}

// Names the request that the tap's next chunk came from, or 0 if none waits, by finding whose
// region of the ring contains it.
uint32_t STREAM_taprequestid(StreamTap* t) {
    StreamHead* h = valid(t, "STREAM_taprequestid");
    if (h == nullptr)
        return 0;
    win::entercritsec(h->lock);
    uint32_t id = 0;
    if (t->waiting != 0) {
        for (uint16_t slot = h->head; slot != NONE; slot = request(h, slot).next) {
            const StreamRequest& r = request(h, slot);
            if (r.state == QUEUED || r.state == FREE)
                break;
            // A region ends where the next started request begins, or at fill for the last one
            // started. With the head from 2000 and the next from 6000, a chunk at 7000 belongs to
            // the second.
            uint32_t end = h->fill;
            if (r.next != NONE && request(h, r.next).state != QUEUED)
                end = request(h, r.next).datastart;
            const uint32_t start = slot == h->head ? h->oldest : r.datastart;
            if (inside(t->first, start, end) || (start == end && t->first == start)) {
                id = r.id;
                break;
            }
        }
    }
    win::leavecritsec(h->lock);
    return id;
}

// Gives 0 for an unknown id and also once a request was retired, so a finished one shows DONE only
// while it is still listed.
int32_t STREAM_requeststate(StreamTap* handle, uint32_t id) {
    StreamHead* h = valid(handle, "STREAM_requeststate");
    if (h == nullptr)
        return 0;
    win::entercritsec(h->lock);
    const StreamRequest* r = live(h, id);
    const int32_t state = r != nullptr ? r->state : 0;
    win::leavecritsec(h->lock);
    return state;
}

} // namespace orb::cmn
