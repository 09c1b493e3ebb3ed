// The sound device: one sound object with a cooperative level, a primary buffer whose format is the mix
// format, and secondary buffers (8- or 16-bit PCM, mono or stereo, any rate) that the software mixer
// plays. Duplicates share their original's data but keep their own position, volume and frequency.
// Flag values and result codes are those the game's sound code tests.
//
// Objects are handles (0 is none); a released or unknown handle gives SOUND_ERR_INVALID_PARAM. Every call
// takes the device's lock, which the backend's audio thread takes too, so any thread may call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

using SoundDevice = uint32_t;
using SoundBuffer = uint32_t;

// Results.
inline constexpr int32_t SOUND_OK = 0;
inline constexpr int32_t SOUND_ERR_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000E);
inline constexpr int32_t SOUND_ERR_INVALID_PARAM = static_cast<int32_t>(0x80070057);
inline constexpr int32_t SOUND_ERR_ALLOCATED = static_cast<int32_t>(0x8878000A);
inline constexpr int32_t SOUND_ERR_CONTROL_UNAVAILABLE = static_cast<int32_t>(0x8878001E);
inline constexpr int32_t SOUND_ERR_INVALID_CALL = static_cast<int32_t>(0x88780032);
inline constexpr int32_t SOUND_ERR_PRIORITY_NEEDED = static_cast<int32_t>(0x88780046);
inline constexpr int32_t SOUND_ERR_BAD_FORMAT = static_cast<int32_t>(0x88780064);
inline constexpr int32_t SOUND_ERR_NO_DRIVER = static_cast<int32_t>(0x88780078);

// Cooperative levels.
inline constexpr uint32_t SOUND_LEVEL_NORMAL = 1;
inline constexpr uint32_t SOUND_LEVEL_PRIORITY = 2;
inline constexpr uint32_t SOUND_LEVEL_EXCLUSIVE = 3;
inline constexpr uint32_t SOUND_LEVEL_WRITE_PRIMARY = 4;

// Buffer capability flags.
inline constexpr uint32_t BUFFER_PRIMARY = 0x01;
inline constexpr uint32_t BUFFER_STATIC = 0x02;
inline constexpr uint32_t BUFFER_CTRL_FREQUENCY = 0x20;
inline constexpr uint32_t BUFFER_CTRL_PAN = 0x40;
inline constexpr uint32_t BUFFER_CTRL_VOLUME = 0x80;

// Play flags, status bits, lock flags.
inline constexpr uint32_t PLAY_LOOPING = 0x1;
inline constexpr uint32_t STATUS_PLAYING = 0x1;
inline constexpr uint32_t STATUS_LOOPING = 0x4;
inline constexpr uint32_t LOCK_FROM_WRITE_CURSOR = 0x1;
inline constexpr uint32_t LOCK_ENTIRE_BUFFER = 0x2;

// Limits.
inline constexpr uint32_t FREQUENCY_ORIGINAL = 0;
inline constexpr uint32_t FREQUENCY_MIN = 100;
inline constexpr uint32_t FREQUENCY_MAX = 100000;
inline constexpr int32_t VOLUME_MIN = -10000;
inline constexpr int32_t VOLUME_MAX = 0;
inline constexpr int32_t PAN_LEFT = -10000;
inline constexpr int32_t PAN_RIGHT = 10000;
inline constexpr uint32_t BUFFER_BYTES_MIN = 4;
inline constexpr uint32_t BUFFER_BYTES_MAX = 0x0FFFFFFF;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// A wave format block: the 18 bytes every format starts with.
struct WaveFormat {
    uint16_t format_tag = WAVE_FORMAT_PCM;
    uint16_t channels = 1;
    uint32_t samples_per_sec = 22050;
    uint32_t avg_bytes_per_sec = 44100;
    uint16_t block_align = 2;
    uint16_t bits_per_sample = 16;
    uint16_t extra_size = 0;
};

// A PCM format with its derived fields filled in.
WaveFormat pcm_format(uint32_t rate, uint16_t channels, uint16_t bits);

inline constexpr uint32_t SOUND_BUFFER_DESC_SIZE = 20;

struct SoundBufferDesc {
    uint32_t size = SOUND_BUFFER_DESC_SIZE;
    uint32_t flags = 0;
    uint32_t buffer_bytes = 0;
    const WaveFormat* format = nullptr; // none for the primary buffer
};

// The sound object. SOUND_ERR_ALLOCATED while one exists, SOUND_ERR_NO_DRIVER without an audio device.
int32_t sound_create(SoundDevice* out_device);
// The window must exist.
int32_t sound_set_cooperative_level(SoundDevice device, uint32_t window, uint32_t level);
int32_t sound_create_buffer(SoundDevice device, const SoundBufferDesc& desc, SoundBuffer* out_buffer);
// What a buffer of this format would answer at creation: SOUND_OK, or why it would be refused.
int32_t sound_check_format(const WaveFormat& format);
int32_t sound_duplicate_buffer(SoundDevice device, SoundBuffer original, SoundBuffer* out_buffer);
// Releases the object and every buffer made from it; returns the references left (0).
uint32_t sound_release(SoundDevice device);

int32_t buffer_set_format(SoundBuffer buffer, const WaveFormat& format);
int32_t buffer_get_status(SoundBuffer buffer, uint32_t* out_status);
// Locks `bytes` at `offset` for writing; past the buffer's end the lock wraps into a second part. Writes
// take effect at unlock, which takes the part pointers and the byte counts written.
int32_t buffer_lock(SoundBuffer buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2, uint32_t flags);
int32_t buffer_unlock(SoundBuffer buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
int32_t buffer_play(SoundBuffer buffer, uint32_t reserved, uint32_t priority, uint32_t flags);
int32_t buffer_stop(SoundBuffer buffer);
int32_t buffer_get_current_position(SoundBuffer buffer, uint32_t* out_play, uint32_t* out_write);
int32_t buffer_set_current_position(SoundBuffer buffer, uint32_t offset);
int32_t buffer_set_frequency(SoundBuffer buffer, uint32_t frequency);
int32_t buffer_get_frequency(SoundBuffer buffer, uint32_t* out_frequency);
int32_t buffer_set_volume(SoundBuffer buffer, int32_t volume);
int32_t buffer_get_volume(SoundBuffer buffer, int32_t* out_volume);
int32_t buffer_set_pan(SoundBuffer buffer, int32_t pan);
int32_t buffer_get_pan(SoundBuffer buffer, int32_t* out_pan);
uint32_t buffer_release(SoundBuffer buffer);

// Tests and diagnosis.
// Secondary buffers alive, duplicates included.
uint32_t live_sound_buffers();
// True when both handles play the same data (a duplicate and its original).
bool buffers_share_data(SoundBuffer a, SoundBuffer b);
// The mix format the primary buffer set.
WaveFormat sound_output_format();
// On the clock-paced (headless) device: keep the mixed output from now on, and take what was kept.
void capture_sound_output(bool on);
std::vector<uint8_t> take_sound_output();
// Keeps the output from now on and writes it as a WAV file to `path` when write_captured_sound is called
// (the process does at exit); an empty path stops keeping it.
void capture_sound_output_to(const std::string& path);
// Writes what was kept to the capture file, if one is set; false when the file cannot be written.
bool write_captured_sound();
// The clock-paced device plays `permille` thousandths fast (or slow, negative) from now on; at most
// half fast or slow. reset_sound_device sets it back to 0.
void set_sound_pace_permille(int32_t permille);
// Frames the clock-paced device has played since it was last reset.
uint64_t sound_frames_played();
// Make the next `count` calls of one kind fail with `result`.
enum class SoundCall {
    create,
    cooperative_level,
    create_buffer,
    duplicate,
    set_format,
    lock,
    unlock,
    get_status
};
void fail_sound_call(SoundCall call, int32_t result, int count = 1);
// Releases the device and everything in it and clears the failures.
void reset_sound_device();

} // namespace host
