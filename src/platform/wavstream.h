// The WAV stream: one long WAV file played once through a 1.2-second looping buffer that a periodic
// timer refills a fifth of a second at a time, on the timer's thread. The stream closes itself when its
// data has played out; opening another stream stops the one before.
#pragma once

#include <cstdint>
#include <string>

#include "host/sound_device.h"

namespace orb::platform {

inline constexpr int WAV_STREAM_CANNOT_OPEN = -100;
inline constexpr int WAV_STREAM_NOT_PCM = -101;
inline constexpr int WAV_STREAM_NO_BUFFER = -102;
inline constexpr int WAV_STREAM_NO_DATA = -103;

inline constexpr uint32_t WAV_STREAM_PERIOD_MS = 200;
inline constexpr uint32_t WAV_STREAM_CHUNKS = 6;

// Stops and closes any stream, then opens `path` and fills the buffer; 0 or one of the codes above.
int open_wav_stream(const std::string& path);
// Playing: stops and closes the stream. Loaded and not playing: starts it from the beginning.
void toggle_wav_stream();
void close_wav_stream();
// The timer's periodic refill.
void refill_wav_stream(uint32_t timer_id, uint32_t message, uintptr_t user, uintptr_t reserved1,
                       uintptr_t reserved2);

// What the stream is doing, read under its lock.
struct WavStreamInfo {
    host::SoundBuffer buffer = 0;
    uint32_t loaded = 0;
    uint32_t playing = 0;
    uint32_t timer_active = 0;
    uint32_t chunk_bytes = 0;
    uint32_t buffer_bytes = 0;
    uint32_t write_position = 0;
    uint32_t end_reached = 0;
    uint32_t countdown = 0;
};
WavStreamInfo wav_stream_info();

// Tests: closes the stream and clears its record.
void reset_wav_stream();

} // namespace orb::platform
