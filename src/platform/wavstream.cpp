/*
 * Plays one PCM WAV file through a looping sound buffer that is topped up from the file while it
 * sounds. Opening fills the whole ring and leaves the stream loaded; the toggle then starts the
 * buffer and a periodic timer, whose ticks overwrite chunks that have already been heard. Once the
 * data runs out, the ticks count down what is still to be heard and close the stream from the
 * timer's own thread. All state sits in one record behind one lock, which the helpers other than
 * kill_timer and stop_stream expect their caller to hold.
 */
#include "platform/wavstream.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "host/mm_timer.h"
#include "platform/sound.h"
#include "platform/wavfile.h"

namespace orb::platform {
namespace {

struct WavStream {
    host::SoundBuffer buffer = 0;
    // Set in the last step of prepare, so a failed open leaves it 0 and stop_and_close finds
    // nothing to release.
    uint32_t loaded = 0;
    uint32_t playing = 0;
    uint32_t timer_active = 0;
    uint32_t timer_id = 0;
    // Set by every stop path: a refill that gets the lock after it does nothing.
    uint32_t stop_flag = 0;
    std::unique_ptr<RiffFile> file;
    std::unique_ptr<WaveFormatBlock> format;
    ChunkInfo riff;
    ChunkInfo data;
    uint32_t chunk_bytes = 0;
    uint32_t buffer_bytes = 0;
    uint32_t write_position = 0;
    uint32_t end_reached = 0;
    // Once end_reached is set, the refills left before the stream closes itself.
    uint32_t countdown = 0;
};

// The refill runs on the timer's thread: every field is read and written under this lock. Timers are
// killed outside it, since killing waits for a refill that may be waiting for the lock.
std::mutex stream_lock;
WavStream stream;

// 8-bit PCM is unsigned and rests at its midpoint, 0x80; wider samples are signed and rest at 0.
uint8_t silence_byte() {
    return stream.format && stream.format->format.bits_per_sample == 8 ? 0x80 : 0;
}

// Marks the stream stopping and takes its timer out; the caller kills the timer.
uint32_t detach_timer() {
    // Set even when no timer runs. A successful prepare clears it again.
    stream.stop_flag = 1;
    if (!stream.timer_active)
        return 0;
    // Taking the id out under the lock gives it to one caller: a second stop path gets 0 and does
    // not kill the timer twice.
    stream.timer_active = 0;
    const uint32_t id = stream.timer_id;
    stream.timer_id = 0;
    return id;
}

// Ends the timer period that toggle_wav_stream began, so it must run once for each detached timer.
void kill_timer(uint32_t id) {
    host::time_kill_event(id);
    host::time_end_period(WAV_STREAM_PERIOD_MS);
}

// The two flags make a second call do nothing. The sound is stopped before the buffer it plays
// from is released.
void stop_and_close() {
    if (stream.playing) {
        stream.playing = 0;
        host::buffer_stop(stream.buffer);
    }
    if (stream.loaded) {
        close_wav_file(stream.file, stream.format);
        host::buffer_release(stream.buffer);
        stream.buffer = 0;
        stream.loaded = 0;
    }
}

// The stop paths of the main thread.
void stop_stream() {
    uint32_t id = 0;
    {
        std::lock_guard lock(stream_lock);
        id = detach_timer();
    }
    // The lock is free during the kill. A refill that gets in at this point sees stop_flag and
    // returns.
    if (id != 0)
        kill_timer(id);
    std::lock_guard lock(stream_lock);
    stop_and_close();
}

void fill_silence(uint8_t* bytes, uint32_t count) {
    std::memset(bytes, silence_byte(), count);
}

// Whole chunks the play cursor has still to cover before it reaches `write`, going round the ring
// if need be. With a ring of 211,680 and chunks of 35,280, play 180,000 and write 35,280 are
// 66,960 bytes apart, which gives 1.
uint32_t chunks_until(uint32_t play, uint32_t write) {
    const uint32_t distance = play > write ? stream.buffer_bytes - play + write : write - play;
    return distance / stream.chunk_bytes;
}

void advance_write_position() {
    stream.write_position += stream.chunk_bytes;
    if (stream.write_position >= stream.buffer_bytes)
        stream.write_position = 0;
}

// The previous stream must be closed first, since its file, format and buffer are overwritten
// here. Each failure path undoes what was opened before it returns its code.
int prepare(const std::string& path) {
    if (open_wav_file(path, stream.file, stream.format, stream.riff) != 0)
        return WAV_STREAM_CANNOT_OPEN;
    if (stream.format->format.format_tag != host::WAVE_FORMAT_PCM) {
        close_wav_file(stream.file, stream.format);
        return WAV_STREAM_NOT_PCM;
    }
    if (seek_wav_data(*stream.file, stream.data, stream.riff, stream.format->format.block_align) != 0) {
        close_wav_file(stream.file, stream.format);
        return WAV_STREAM_NO_DATA;
    }
    const host::WaveFormat& format = stream.format->format;
    // A fifth of 1.2 seconds, kept to whole frames so the ring never splits a sample.
    uint64_t chunk = uint64_t{format.avg_bytes_per_sec} * 120 / 100 / WAV_STREAM_CHUNKS;
    if (format.block_align > 1)
        chunk -= chunk % format.block_align;
    // At 44,100 Hz in 16-bit stereo, 176,400 bytes a second give a chunk of 35,280 bytes and a
    // ring of 211,680.
    stream.chunk_bytes = static_cast<uint32_t>(std::min<uint64_t>(chunk, host::BUFFER_BYTES_MAX));
    stream.buffer_bytes = static_cast<uint32_t>(std::min<uint64_t>(chunk * WAV_STREAM_CHUNKS, ~0u));
    host::SoundBufferDesc desc{host::SOUND_BUFFER_DESC_SIZE, SAMPLE_BUFFER_FLAGS, stream.buffer_bytes,
                               &format};
    // A very low byte rate rounds the chunk down to 0, which chunks_until would divide by, so it
    // is refused here.
    if (stream.chunk_bytes == 0 ||
        host::sound_create_buffer(sound_object(), desc, &stream.buffer) != host::SOUND_OK) {
        stream.buffer = 0;
        close_wav_file(stream.file, stream.format);
        return WAV_STREAM_NO_BUFFER;
    }
    stream.end_reached = 0;
    stream.countdown = 0;
    void* part = nullptr;
    uint32_t part_bytes = 0;
    // The range starts at 0 and covers the whole buffer, so it cannot wrap and no second part is
    // asked for.
    bool filled = host::buffer_lock(stream.buffer, 0, stream.buffer_bytes, &part, &part_bytes, nullptr,
                                    nullptr, 0) == host::SOUND_OK;
    if (filled) {
        auto* bytes = static_cast<uint8_t*>(part);
        uint32_t got = 0;
        read_wav_data(*stream.file, part_bytes, bytes, stream.data, got);
        // The file is shorter than the ring. With chunks of 35,280 bytes, 90,000 bytes read give a
        // countdown of 2.
        if (got < part_bytes) {
            stream.countdown = got / stream.chunk_bytes;
            stream.end_reached = 1;
            fill_silence(bytes + got, part_bytes - got);
        }
        filled = host::buffer_unlock(stream.buffer, part, part_bytes, nullptr, 0) == host::SOUND_OK;
    }
    if (!filled) {
        host::buffer_release(stream.buffer);
        stream.buffer = 0;
        close_wav_file(stream.file, stream.format);
        return WAV_STREAM_NO_BUFFER;
    }
    stream.write_position = 0;
    stream.stop_flag = 0;
    stream.loaded = 1;
    return 0;
}

} // namespace

int open_wav_stream(const std::string& path) {
    stop_stream();
    std::lock_guard lock(stream_lock);
    return prepare(path);
}

void toggle_wav_stream() {
    {
        std::lock_guard lock(stream_lock);
        if (!stream.playing) {
            if (!stream.loaded)
                return;
            // Not playing but loaded means freshly opened or a failed start, so the ring still
            // holds the start of the file.
            host::buffer_set_current_position(stream.buffer, 0);
            host::buffer_play(stream.buffer, 0, 0, host::PLAY_LOOPING);
            if (host::time_begin_period(WAV_STREAM_PERIOD_MS) != host::TIMERR_NOERROR) {
                host::buffer_stop(stream.buffer);
                stream.timer_active = 0;
                stream.playing = 0;
                return;
            }
            // Held under the lock, so a first refill sees the timer's id.
            const uint32_t id =
                host::time_set_event(WAV_STREAM_PERIOD_MS, 10, refill_wav_stream, 0, host::TIME_PERIODIC);
            if (id == 0) {
                // Without refills the buffer would loop for ever: stay loaded and silent.
                host::time_end_period(WAV_STREAM_PERIOD_MS);
                host::buffer_stop(stream.buffer);
                stream.timer_active = 0;
                stream.playing = 0;
                return;
            }
            stream.timer_id = id;
            stream.timer_active = 1;
            stream.playing = 1;
            return;
        }
    }
    stop_stream();
}

void close_wav_stream() {
    stop_stream();
}

void refill_wav_stream(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    std::lock_guard lock(stream_lock);
    if (stream.stop_flag || !stream.loaded || !stream.playing)
        return;
    uint32_t play = 0;
    if (host::buffer_get_current_position(stream.buffer, &play, nullptr) != host::SOUND_OK)
        return;
    const uint32_t write = stream.write_position;
    // The chunk to refill is still sounding.
    if (write < play && play < write + stream.chunk_bytes)
        return;
    // The countdown is tested before it is lowered, so the stream closes on the refill after the
    // one that reached 0.
    if (stream.end_reached && stream.countdown == 0) {
        // Killing our own timer from its thread does not wait.
        if (const uint32_t id = detach_timer(); id != 0)
            kill_timer(id);
        stop_and_close();
        return;
    }
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (stream.end_reached) {
        --stream.countdown;
        // Silence is laid while more than one refill remains. From 3, this refill goes to 2 and
        // writes; the next two just count to 1 and 0.
        if (stream.countdown > 1 && host::buffer_lock(stream.buffer, write, stream.chunk_bytes, &part1,
                                                      &bytes1, &part2, &bytes2, 0) == host::SOUND_OK) {
            fill_silence(static_cast<uint8_t*>(part1), bytes1);
            if (part2 != nullptr)
                fill_silence(static_cast<uint8_t*>(part2), bytes2);
            host::buffer_unlock(stream.buffer, part1, bytes1, part2, bytes2);
            advance_write_position();
        }
        return;
    }
    if (host::buffer_lock(stream.buffer, write, stream.chunk_bytes, &part1, &bytes1, &part2, &bytes2, 0) !=
        host::SOUND_OK)
        return;
    void* parts[2] = {part1, part2};
    const uint32_t sizes[2] = {bytes1, bytes2};
    // A locked range that runs past the end of the ring comes back as two parts; an unused part
    // has size 0.
    for (int index = 0; index < 2; ++index) {
        if (sizes[index] == 0)
            continue;
        auto* bytes = static_cast<uint8_t*>(parts[index]);
        uint32_t got = 0;
        read_wav_data(*stream.file, sizes[index], bytes, stream.data, got);
        // Data that ends exactly where a part ends is not noticed here, but by the short read of a
        // later refill.
        if (got < sizes[index]) {
            fill_silence(bytes + got, sizes[index] - got);
            stream.end_reached = 1;
            stream.countdown = chunks_until(play, write);
        }
    }
    host::buffer_unlock(stream.buffer, part1, bytes1, part2, bytes2);
    advance_write_position();
}

WavStreamInfo wav_stream_info() {
    std::lock_guard lock(stream_lock);
    // The values are matched by position, so their order must follow the fields of WavStreamInfo.
    return {stream.buffer,         stream.loaded,      stream.playing,
            stream.timer_active,   stream.chunk_bytes, stream.buffer_bytes,
            stream.write_position, stream.end_reached, stream.countdown};
}

void reset_wav_stream() {
    // Overwriting the record would lose a live buffer and timer id, so both are given up first.
    stop_stream();
    std::lock_guard lock(stream_lock);
    stream = WavStream{};
}

} // namespace orb::platform
