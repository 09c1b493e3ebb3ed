// Chunk streams: a file (or memory) of back-to-back chunks is read in the background into a ring inside
// the caller's buffer; every complete chunk is sorted by a table of tag filters onto a tap, and consumers
// take chunks from their tap in place and give them back when done. Several queued requests are read one
// after another into the same ring.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::cmn {

struct StreamTap;

inline constexpr uint32_t STREAM_MINIMUM_RING = 24576;
inline constexpr uint32_t STREAM_MAXIMUM_CHUNK = 0xFFFFFF;
inline constexpr int32_t STREAM_DISCARD = -1;
inline constexpr int32_t STREAM_ABORT = -2;

uint32_t STREAM_headersize(int32_t requests, int32_t filters, int32_t taps);
// The buffer must be aligned to 8 bytes.
StreamTap* STREAM_create(int32_t requests, int32_t filters, int32_t taps, void* buffer, uint32_t size);
int32_t STREAM_setfilter(StreamTap* handle, int32_t filter, uint32_t mask, uint32_t value, int32_t tap);
void STREAM_destroy(StreamTap* handle);
void STREAM_setpriority(StreamTap* handle, int32_t normal, int32_t greedy);
void STREAM_setgreedylevel(StreamTap* handle, uint32_t level);
void STREAM_setgreedystate(StreamTap* handle, int32_t state);
StreamTap* STREAM_taphandle(StreamTap* handle, int32_t tap);
int32_t STREAM_tapnum(StreamTap* tap);
// The request's id, 0 when no request slot is free (or the name is too long).
uint32_t STREAM_queuefile(StreamTap* handle, const char* name, uint32_t start, uint32_t stoptag);
// `length` 0: the chunks up to and including the first with the stop tag.
uint32_t STREAM_queuemem(StreamTap* handle, const void* address, uint32_t length, uint32_t stoptag);
void STREAM_cancelrequest(StreamTap* handle, uint32_t id);
void STREAM_kill(StreamTap* handle);
uint8_t* STREAM_get(StreamTap* tap);
void STREAM_release(StreamTap* handle, void* chunk);
uint32_t STREAM_gettable(StreamTap* tap);
int32_t STREAM_state(StreamTap* handle);
int32_t STREAM_isendofstream(StreamTap* tap);
uint32_t STREAM_buffersize(StreamTap* handle);
uint32_t STREAM_bufferusage(StreamTap* handle);
uint32_t STREAM_taprequestid(StreamTap* tap);
int32_t STREAM_requeststate(StreamTap* handle, uint32_t id);

} // namespace orb::cmn
