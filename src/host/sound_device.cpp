/*
 * Keeps one sound device and its buffers behind numeric handles and turns what they play into
 * mixed output. Calls on a buffer take the one mutex, look the handle up and change its Voice,
 * which the mixer reads through a plain pointer. With a real audio device the backend pulls the
 * mix through pull_mix; with clock-paced output, frames are mixed or skipped only when some call
 * brings the output up to the clock. Samples are written between a lock and an unlock, through a
 * staging copy. The primary buffer holds no samples: it serves to set the output format, which
 * first needs the priority level. Capture, pace and fault settings belong to the same shared
 * state.
 */
#include "host/sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "host/backend.h"
#include "host/clock.h"
#include "host/mixer.h"
#include "host/window.h"

namespace host {
namespace {

// A primary buffer leaves `bytes` at 0 and its voice without data, and it is not added to the
// mixer. Code that touches the data must therefore rule out `primary` first.
struct Buffer {
    bool primary = false;
    uint32_t flags = 0;
    uint32_t bytes = 0;
    // The rate of the buffer's own format, kept for FREQUENCY_ORIGINAL because `voice.frequency`
    // changes.
    uint32_t original_frequency = 0;
    Voice voice;
    // Writes go to a staging copy and reach the data at unlock, so the mixer never reads bytes while
    // another thread writes them.
    bool locked = false;
    // Holds both locked parts back to back. The caller keeps pointers into it, so it must not be
    // resized until the unlock.
    std::vector<uint8_t> staging;
    uint32_t lock_offset = 0;
    uint32_t lock_bytes1 = 0;
    uint32_t lock_bytes2 = 0;
};

// A result to be returned by the next `count` calls of one kind.
struct Fault {
    int32_t result = SOUND_OK;
    int count = 0;
};

// Everything here is guarded by `mutex`. It is not recursive, so helpers that take a DeviceState
// expect it to be held already.
struct DeviceState {
    std::mutex mutex;
    SoundDevice device = 0;
    // Devices and buffers draw from the same counter, so a buffer handle does not pass for the
    // device.
    uint32_t next_handle = 1;
    uint32_t level = 0;
    // Each Buffer lives on the heap because the mixer holds the address of its voice, which must
    // not move while it is registered.
    std::map<SoundBuffer, std::unique_ptr<Buffer>> buffers;
    Mixer mixer;
    WaveFormat output = pcm_format(22050, 2, 8);
    AudioOutput output_kind = AudioOutput::unavailable;
    // The clock-paced output: the clock time mixed up to and the thousandths of a frame carried over.
    // The millionths of a frame carried over; the rate off true in thousandths; the frames played.
    uint32_t paced_ms = 0;
    // Stays below 1000000, one whole frame, after each catch-up.
    uint64_t paced_carry = 0;
    int32_t paced_permille = 0;
    uint64_t paced_frames = 0;
    bool capturing = false;
    std::string capture_path;
    std::vector<uint8_t> captured;
    // The captured bytes keep the format of the first mix kept; a mix in another format is converted.
    // The converter's read position, in frames after `previous`, the last frame of the mix before.
    bool capture_format_set = false;
    PcmFormat capture_format;
    double convert_position = 1.0;
    std::vector<float> previous;
    std::map<SoundCall, Fault> faults;
};

// Never destroyed: the backend's audio thread may pull while the process ends.
DeviceState& state() {
    static auto* instance = new DeviceState;
    return *instance;
}

// Uses up one planned failure. Callers ask after most of their argument checks, so a call rejected
// by those does not spend one.
int32_t take_fault(DeviceState& s, SoundCall call) {
    auto found = s.faults.find(call);
    if (found == s.faults.end() || found->second.count <= 0)
        return SOUND_OK;
    --found->second.count;
    return found->second.result;
}

PcmFormat pcm_of(const WaveFormat& format) {
    return {format.samples_per_sec, format.channels, format.bits_per_sample};
}

// 8-bit PCM is unsigned with its middle at 128; 16-bit PCM is signed around 0.
uint8_t silence_of(uint16_t bits) {
    return bits == 8 ? 0x80 : 0;
}

// Brings both widths to the 16-bit scale: an 8-bit 255 becomes (255 - 128) * 256 = 32512. The
// 16-bit bytes are little-endian.
float sample_of(const uint8_t* at, uint16_t bits) {
    return bits == 8 ? (static_cast<float>(*at) - 128.0f) * 256.0f
                     : static_cast<float>(static_cast<int16_t>(at[0] | at[1] << 8));
}

// The reverse of sample_of. Clamping comes before the narrowing cast, so a value that is too large
// stays at the limit instead of wrapping to the other sign.
void put_sample(std::vector<uint8_t>& out, float value, uint16_t bits) {
    if (bits == 8) {
        out.push_back(static_cast<uint8_t>(std::clamp(std::lround(value / 256.0f), -128L, 127L) + 128));
        return;
    }
    const auto word =
        static_cast<uint16_t>(static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L)));
    out.push_back(static_cast<uint8_t>(word));
    out.push_back(static_cast<uint8_t>(word >> 8));
}

// Appends `frames` of a mix in `from` to the capture in its own format: channels mixed down or copied
// up, the rate changed by linear interpolation that runs on across calls.
void append_converted(DeviceState& s, const uint8_t* data, uint32_t frames, const PcmFormat& from) {
    const PcmFormat& to = s.capture_format;
    const uint32_t in_bytes = from.block_align(), in_sample = from.bits / 8u;
    std::vector<float> frame_values(size_t{frames} * to.channels);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* frame = data + size_t{f} * in_bytes;
        float* out = frame_values.data() + size_t{f} * to.channels;
        if (to.channels == 1 && from.channels > 1) {
            float sum = 0;
            for (uint16_t c = 0; c < from.channels; ++c)
                sum += sample_of(frame + size_t{c} * in_sample, from.bits);
            out[0] = sum / static_cast<float>(from.channels);
        } else {
            // A mono source has only channel 0, so the minimum copies it to both sides of a stereo
            // capture.
            for (uint16_t c = 0; c < to.channels; ++c)
                out[c] = sample_of(frame + size_t{std::min<uint16_t>(c, from.channels - 1)} * in_sample,
                                   from.bits);
        }
    }
    // Only a converter that has just been reset gets here. It starts at position 1.0, so these
    // zeros are not heard.
    if (s.previous.size() != to.channels)
        s.previous.assign(to.channels, 0.0f);
    // Frame i of this mix is position i + 1; position 0 is the last frame of the mix before.
    const auto value = [&](size_t position, uint16_t c) {
        return position == 0 ? s.previous[c] : frame_values[(position - 1) * to.channels + c];
    };
    // Source frames per captured frame. From 44100 to 22050 the step is 2: a mix of 5 frames
    // yields positions 1, 3 and 5, leaving 7 - 5 = 2 for the next mix, which is its second frame.
    const double step = static_cast<double>(from.rate) / static_cast<double>(to.rate);
    double& at = s.convert_position;
    while (at <= static_cast<double>(frames)) {
        const auto whole = static_cast<size_t>(at);
        const auto part = static_cast<float>(at - static_cast<double>(whole));
        for (uint16_t c = 0; c < to.channels; ++c) {
            const float a = value(whole, c);
            // At the last frame `part` is 0 and there is no next one to read, so `a` stands in for
            // it.
            const float b = whole < frames ? value(whole + 1, c) : a;
            put_sample(s.captured, a + (b - a) * part, to.bits);
        }
        at += step;
    }
    // Makes the position relative to the next mix. A result between 0 and 1 blends the last frame
    // of this mix with the first of the next, which is why that frame is saved below.
    at -= static_cast<double>(frames);
    if (frames > 0)
        std::copy_n(frame_values.data() + size_t{frames - 1} * to.channels, to.channels, s.previous.begin());
}

bool same_format(const PcmFormat& a, const PcmFormat& b) {
    return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits;
}

// Mixes `frames` into the capture, which moves the voices on just as `advance` does. catch_up is
// the only caller, so sound pulled by a real audio device is not captured.
void keep_mixed(DeviceState& s, uint32_t frames) {
    const PcmFormat format = s.mixer.output_format();
    if (!s.capture_format_set) {
        s.capture_format_set = true;
        s.capture_format = format;
    }
    // In the capture's own format the mixer writes straight into the grown vector. The converter
    // is reset, so a later change of format does not blend with an old frame.
    if (same_format(format, s.capture_format)) {
        const size_t old = s.captured.size();
        s.captured.resize(old + size_t{frames} * format.block_align());
        s.mixer.mix(s.captured.data() + old, frames);
        s.convert_position = 1.0;
        s.previous.clear();
        return;
    }
    std::vector<uint8_t> mixed(size_t{frames} * format.block_align());
    s.mixer.mix(mixed.data(), frames);
    append_converted(s, mixed.data(), frames, format);
}

void reset_capture_format(DeviceState& s) {
    s.capture_format_set = false;
    s.convert_position = 1.0;
    s.previous.clear();
}

// Brings the clock-paced output up to the clock: mixes (or, when nobody listens, just moves the voices
// over) the frames that have played since the last call.
void catch_up(DeviceState& s) {
    if (s.device == 0 || s.output_kind != AudioOutput::paced_by_clock)
        return;
    const uint32_t now = clock_ms();
    // The unsigned subtraction survives the clock's wrap: from 4294967290 to 4 is 10 ms. Read as
    // signed, a clock that went back shows up as negative.
    const int32_t elapsed = static_cast<int32_t>(now - s.paced_ms);
    s.paced_ms = now;
    if (elapsed <= 0)
        return; // a clock set back starts the count afresh
    // Milliseconds times rate times thousandths gives millionths of a frame. At 22050 Hz and true
    // pace, 10 ms is 220500000: 220 frames and 500000 carried. The next 10 ms then gives 221, so
    // no time is lost to rounding.
    const uint64_t units =
        uint64_t(elapsed) * s.output.samples_per_sec * uint64_t(1000 + s.paced_permille) + s.paced_carry;
    uint64_t frames = units / 1000000;
    s.paced_carry = units % 1000000;
    s.paced_frames += frames;
    while (frames > 0) {
        // Long gaps are mixed in pieces of at most 1048576 frames, which bounds the temporary
        // buffer in keep_mixed to 4 MiB for 16-bit stereo.
        const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(frames, 1u << 20));
        if (s.capturing) {
            keep_mixed(s, step);
        } else {
            s.mixer.advance(step);
        }
        frames -= step;
    }
}

// The callback given to open_audio. With no device open it writes only silence, which covers a
// pull that arrives while sound_release is closing the output.
void pull_mix(uint8_t* out, uint32_t bytes) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    const uint32_t frame_bytes = s.mixer.output_format().block_align();
    const uint32_t frames = s.device != 0 && frame_bytes != 0 ? bytes / frame_bytes : 0;
    if (frames > 0)
        s.mixer.mix(out, frames);
    // Fills what the mix did not cover. With 4-byte frames, 1023 bytes hold 255 frames and the
    // last 3 bytes become silence.
    std::memset(out + size_t{frames} * frame_bytes, silence_of(s.output.bits_per_sample),
                bytes - size_t{frames} * frame_bytes);
}

Buffer* find_buffer(DeviceState& s, SoundBuffer handle) {
    auto found = s.buffers.find(handle);
    return found == s.buffers.end() ? nullptr : found->second.get();
}

// Looks the buffer up and brings the output up to date: every call sees the play position of now.
Buffer* enter(DeviceState& s, SoundBuffer handle) {
    catch_up(s);
    return find_buffer(s, handle);
}

// An unsupported format and a format whose fields contradict each other get different errors. For
// 16-bit stereo at 22050 the derived fields must be 4 and 88200.
int32_t check_format(const WaveFormat& format) {
    if (format.format_tag != WAVE_FORMAT_PCM || format.channels < 1 || format.channels > 2 ||
        (format.bits_per_sample != 8 && format.bits_per_sample != 16) ||
        format.samples_per_sec < FREQUENCY_MIN || format.samples_per_sec > FREQUENCY_MAX)
        return SOUND_ERR_BAD_FORMAT;
    const uint32_t block_align = uint32_t{format.channels} * format.bits_per_sample / 8;
    if (format.block_align != block_align || format.avg_bytes_per_sec != block_align * format.samples_per_sec)
        return SOUND_ERR_INVALID_PARAM;
    return SOUND_OK;
}

uint32_t new_handle(DeviceState& s) {
    uint32_t handle = s.next_handle++;
    // Zero means "no handle", so it is skipped when the counter wraps round.
    if (handle == 0)
        handle = s.next_handle++;
    return handle;
}

// Expects `lock` held and returns with it held, but drops it around the backend call, because
// pull_mix takes the same mutex and may run before open_audio returns. State read before this call
// may have changed afterwards.
void open_output(DeviceState& s, std::unique_lock<std::mutex>& lock) {
    const WaveFormat format = s.output;
    lock.unlock();
    const AudioOutput kind =
        backend().open_audio(format.samples_per_sec, format.channels, format.bits_per_sample, pull_mix);
    lock.lock();
    s.output_kind = kind;
    // The paced clock starts now, so the time spent opening the output is not played.
    s.paced_ms = clock_ms();
    s.paced_carry = 0;
}

} // namespace

WaveFormat pcm_format(uint32_t rate, uint16_t channels, uint16_t bits) {
    WaveFormat format;
    format.format_tag = WAVE_FORMAT_PCM;
    format.channels = channels;
    format.samples_per_sec = rate;
    format.bits_per_sample = bits;
    format.block_align = static_cast<uint16_t>(channels * bits / 8);
    format.avg_bytes_per_sec = rate * format.block_align;
    format.extra_size = 0;
    return format;
}

int32_t sound_check_format(const WaveFormat& format) {
    return check_format(format);
}

int32_t sound_create(SoundDevice* out_device) {
    DeviceState& s = state();
    std::unique_lock lock(s.mutex);
    if (out_device == nullptr)
        return SOUND_ERR_INVALID_PARAM;
    *out_device = 0;
    if (const int32_t fault = take_fault(s, SoundCall::create); fault != SOUND_OK)
        return fault;
    if (s.device != 0)
        return SOUND_ERR_ALLOCATED;
    const SoundDevice device = new_handle(s);
    // Set before open_output drops the lock, so that a second sound_create in that gap is refused
    // as already allocated.
    s.device = device;
    s.level = 0;
    s.output = pcm_format(22050, 2, 8);
    s.mixer.set_output(pcm_of(s.output));
    open_output(s, lock);
    if (s.output_kind == AudioOutput::unavailable) {
        // Undone on failure, so that a later call can try again.
        s.device = 0;
        return SOUND_ERR_NO_DRIVER;
    }
    *out_device = device;
    return SOUND_OK;
}

int32_t sound_set_cooperative_level(SoundDevice device, uint32_t window, uint32_t level) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    // The level must be one of the consecutive values from normal to write-primary. It is checked
    // later, when the primary buffer's format is set.
    if (device == 0 || device != s.device || !is_window(window) || level < SOUND_LEVEL_NORMAL ||
        level > SOUND_LEVEL_WRITE_PRIMARY)
        return SOUND_ERR_INVALID_PARAM;
    if (const int32_t fault = take_fault(s, SoundCall::cooperative_level); fault != SOUND_OK)
        return fault;
    s.level = level;
    return SOUND_OK;
}

int32_t sound_create_buffer(SoundDevice device, const SoundBufferDesc& desc, SoundBuffer* out_buffer) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    catch_up(s);
    if (out_buffer == nullptr)
        return SOUND_ERR_INVALID_PARAM;
    *out_buffer = 0;
    if (device == 0 || device != s.device || desc.size != SOUND_BUFFER_DESC_SIZE)
        return SOUND_ERR_INVALID_PARAM;
    if (const int32_t fault = take_fault(s, SoundCall::create_buffer); fault != SOUND_OK)
        return fault;
    auto buffer = std::make_unique<Buffer>();
    buffer->flags = desc.flags;
    if (desc.flags & BUFFER_PRIMARY) {
        // The primary buffer takes its format from the device, so a description that brings a size
        // or a format is refused.
        if (desc.buffer_bytes != 0 || desc.format != nullptr)
            return SOUND_ERR_INVALID_PARAM;
        buffer->primary = true;
    } else {
        if (desc.format == nullptr || desc.buffer_bytes < BUFFER_BYTES_MIN ||
            desc.buffer_bytes > BUFFER_BYTES_MAX)
            return SOUND_ERR_INVALID_PARAM;
        if (const int32_t bad = check_format(*desc.format); bad != SOUND_OK)
            return bad;
        Voice& voice = buffer->voice;
        voice.format = pcm_of(*desc.format);
        try {
            // The data starts as silence, so a buffer played before it is filled makes no sound.
            // It is shared because duplicates play from the same bytes.
            voice.data = std::make_shared<std::vector<uint8_t>>(desc.buffer_bytes,
                                                                silence_of(desc.format->bits_per_sample));
        } catch (const std::bad_alloc&) {
            return SOUND_ERR_OUT_OF_MEMORY;
        }
        buffer->bytes = desc.buffer_bytes;
        // Rounds down to whole frames: 10 bytes of 16-bit stereo give 2 frames, and the last 2
        // bytes can be written but are not played.
        voice.frames = desc.buffer_bytes / voice.format.block_align();
        voice.frequency = desc.format->samples_per_sec;
        buffer->original_frequency = voice.frequency;
        update_voice_gain(voice);
    }
    const SoundBuffer handle = new_handle(s);
    // The mixer gets the address before the map takes ownership. Moving the unique_ptr does not
    // move the Buffer, so the pointer stays good.
    if (!buffer->primary)
        s.mixer.add(&buffer->voice);
    s.buffers[handle] = std::move(buffer);
    *out_buffer = handle;
    return SOUND_OK;
}

int32_t sound_duplicate_buffer(SoundDevice device, SoundBuffer original, SoundBuffer* out_buffer) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    if (out_buffer == nullptr)
        return SOUND_ERR_INVALID_PARAM;
    *out_buffer = 0;
    Buffer* source = enter(s, original);
    if (device == 0 || device != s.device || source == nullptr || source->primary)
        return SOUND_ERR_INVALID_PARAM;
    if (const int32_t fault = take_fault(s, SoundCall::duplicate); fault != SOUND_OK)
        return fault;
    auto buffer = std::make_unique<Buffer>();
    buffer->flags = source->flags;
    buffer->bytes = source->bytes;
    buffer->original_frequency = source->original_frequency;
    // Copies the present volume, pan and frequency, and shares the sample data instead of copying
    // it: an unlock on either buffer changes what both play. Position and play state start afresh
    // below, and the lock state is not taken over.
    buffer->voice = source->voice;
    buffer->voice.position = 0;
    buffer->voice.playing = false;
    buffer->voice.looping = false;
    const SoundBuffer handle = new_handle(s);
    s.mixer.add(&buffer->voice);
    s.buffers[handle] = std::move(buffer);
    *out_buffer = handle;
    return SOUND_OK;
}

uint32_t sound_release(SoundDevice device) {
    DeviceState& s = state();
    std::unique_lock lock(s.mutex);
    if (device == 0 || device != s.device)
        return 0;
    catch_up(s);
    // The mixer holds plain pointers to the voices, so they are removed before the buffers are
    // destroyed.
    for (auto& [handle, buffer] : s.buffers)
        s.mixer.remove(&buffer->voice);
    s.buffers.clear();
    s.device = 0;
    // The state is cleared first and the backend closed after the mutex is dropped. Closing while
    // holding it could wait for ever on an audio thread that is itself waiting in pull_mix.
    const AudioOutput kind = s.output_kind;
    s.output_kind = AudioOutput::unavailable;
    if (kind == AudioOutput::device) {
        lock.unlock();
        backend().close_audio();
    }
    return 0;
}

int32_t buffer_set_format(SoundBuffer handle, const WaveFormat& format) {
    DeviceState& s = state();
    std::unique_lock lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr)
        return SOUND_ERR_INVALID_PARAM;
    if (!buffer->primary)
        return SOUND_ERR_INVALID_CALL;
    // Only the primary buffer's format can change, and only once the cooperative level is at least
    // priority.
    if (s.level < SOUND_LEVEL_PRIORITY)
        return SOUND_ERR_PRIORITY_NEEDED;
    if (const int32_t fault = take_fault(s, SoundCall::set_format); fault != SOUND_OK)
        return fault;
    if (const int32_t bad = check_format(format); bad != SOUND_OK)
        return bad;
    catch_up(s); // what played until now played in the old format
    s.output = format;
    s.mixer.set_output(pcm_of(format));
    // A real device has to be reopened to change its format. The lock is dropped for the close,
    // for the same reason as in sound_release, and `buffer` is not used afterwards since it may be
    // gone by then.
    if (s.output_kind == AudioOutput::device) {
        lock.unlock();
        backend().close_audio();
        lock.lock();
        open_output(s, lock);
        if (s.output_kind == AudioOutput::unavailable)
            return SOUND_ERR_NO_DRIVER;
    } else {
        // The carry was counted in frames of the old rate.
        s.paced_carry = 0;
    }
    return SOUND_OK;
}

int32_t buffer_get_status(SoundBuffer handle, uint32_t* out_status) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr || out_status == nullptr)
        return SOUND_ERR_INVALID_PARAM;
    *out_status = 0;
    if (const int32_t fault = take_fault(s, SoundCall::get_status); fault != SOUND_OK)
        return fault;
    // Looping is reported only together with playing, so a stopped buffer gives 0 whatever it was
    // started with.
    if (buffer->voice.playing)
        *out_status = STATUS_PLAYING | (buffer->voice.looping ? STATUS_LOOPING : 0);
    return SOUND_OK;
}

// Hands out the staging copy in one part, or in two when the range runs past the end and continues
// at the start. The outputs are cleared first, so a failed lock leaves no stale pointers. A buffer
// holds one lock at a time.
int32_t buffer_lock(SoundBuffer handle, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2, uint32_t flags) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr || part1 == nullptr || bytes1 == nullptr)
        return SOUND_ERR_INVALID_PARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2 != nullptr)
        *part2 = nullptr;
    if (bytes2 != nullptr)
        *bytes2 = 0;
    if (buffer->primary)
        return SOUND_ERR_PRIORITY_NEEDED;
    if (buffer->locked)
        return SOUND_ERR_INVALID_CALL;
    if (const int32_t fault = take_fault(s, SoundCall::lock); fault != SOUND_OK)
        return fault;
    // The flags replace the caller's values before the range check. The upper 32 bits of
    // `position` are the frame and the lower ones the fraction.
    if (flags & LOCK_FROM_WRITE_CURSOR)
        offset = static_cast<uint32_t>(buffer->voice.position >> 32) * buffer->voice.format.block_align();
    if (flags & LOCK_ENTIRE_BUFFER)
        bytes = buffer->bytes;
    if (offset >= buffer->bytes || bytes == 0 || bytes > buffer->bytes)
        return SOUND_ERR_INVALID_PARAM;
    // With 1000 bytes, offset 800 and 300 wanted, the first part is 200 bytes and the second is
    // 100 from the start of the buffer.
    const uint32_t first = std::min(bytes, buffer->bytes - offset);
    const uint32_t second = bytes - first;
    if (second > 0 && (part2 == nullptr || bytes2 == nullptr))
        return SOUND_ERR_INVALID_PARAM;
    const std::vector<uint8_t>& data = *buffer->voice.data;
    // Staging starts with the present contents, so bytes the caller leaves alone are written back
    // unchanged.
    buffer->staging.assign(data.begin() + offset, data.begin() + offset + first);
    buffer->staging.insert(buffer->staging.end(), data.begin(), data.begin() + second);
    buffer->locked = true;
    buffer->lock_offset = offset;
    buffer->lock_bytes1 = first;
    buffer->lock_bytes2 = second;
    *part1 = buffer->staging.data();
    *bytes1 = first;
    if (second > 0) {
        *part2 = buffer->staging.data() + first;
        *bytes2 = second;
    }
    return SOUND_OK;
}

// Takes the very pointers buffer_lock gave out. The byte counts may be smaller than what was
// locked, and only that many bytes are copied. After an error the buffer stays locked, so the call
// can be repeated.
int32_t buffer_unlock(SoundBuffer handle, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr || !buffer->locked)
        return SOUND_ERR_INVALID_PARAM;
    if (const int32_t fault = take_fault(s, SoundCall::unlock); fault != SOUND_OK)
        return fault;
    uint8_t* staged = buffer->staging.data();
    if (part1 != staged || bytes1 > buffer->lock_bytes1 ||
        (part2 != nullptr && (part2 != staged + buffer->lock_bytes1 || bytes2 > buffer->lock_bytes2)))
        return SOUND_ERR_INVALID_PARAM;
    std::vector<uint8_t>& data = *buffer->voice.data;
    std::memcpy(data.data() + buffer->lock_offset, staged, bytes1);
    // The second part goes to the start of the buffer, since it is the piece that wrapped round.
    if (part2 != nullptr)
        std::memcpy(data.data(), staged + buffer->lock_bytes1, bytes2);
    buffer->locked = false;
    buffer->staging.clear();
    buffer->staging.shrink_to_fit();
    return SOUND_OK;
}

// Carries on from the present position and does not rewind. On a buffer already playing, only the
// looping changes. The primary buffer has nothing to play, so the call just succeeds.
int32_t buffer_play(SoundBuffer handle, uint32_t reserved, uint32_t /*priority*/, uint32_t flags) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr || reserved != 0)
        return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary)
        return SOUND_OK;
    buffer->voice.playing = true;
    buffer->voice.looping = (flags & PLAY_LOOPING) != 0;
    return SOUND_OK;
}

int32_t buffer_stop(SoundBuffer handle) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr)
        return SOUND_ERR_INVALID_PARAM;
    // The position is kept, so a later play resumes here.
    buffer->voice.playing = false;
    return SOUND_OK;
}

int32_t buffer_get_current_position(SoundBuffer handle, uint32_t* out_play, uint32_t* out_write) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr || buffer->primary)
        return buffer == nullptr ? SOUND_ERR_INVALID_PARAM : SOUND_ERR_INVALID_CALL;
    // The mixer reads from the play cursor on, so the first byte safe to write is the same one.
    const uint32_t play =
        static_cast<uint32_t>(buffer->voice.position >> 32) * buffer->voice.format.block_align();
    if (out_play != nullptr)
        *out_play = play;
    if (out_write != nullptr)
        *out_write = play;
    return SOUND_OK;
}

int32_t buffer_set_current_position(SoundBuffer handle, uint32_t offset) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr || buffer->primary || offset >= buffer->bytes)
        return SOUND_ERR_INVALID_PARAM;
    // Bytes past the last whole frame are never played: the mixer would read beyond the data there.
    const uint32_t frame = offset / buffer->voice.format.block_align();
    if (frame >= buffer->voice.frames)
        return SOUND_ERR_INVALID_PARAM;
    // The shift also clears the fraction, so playing starts exactly on the frame.
    buffer->voice.position = uint64_t{frame} << 32;
    return SOUND_OK;
}

namespace {

// The frequency, volume and pan calls share their checks: a live handle (and, for a getter, somewhere to
// put the answer), then a secondary buffer made with the control asked for.
template <typename Apply>
int32_t with_control(SoundBuffer handle, uint32_t control, bool args_ok, Apply apply) {
    // The lock is held while `apply` runs, so it may change the voice but must not call a function
    // that locks the state again.
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr || !args_ok)
        return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary || !(buffer->flags & control))
        return SOUND_ERR_CONTROL_UNAVAILABLE;
    return apply(*buffer);
}

template <typename Value>
int32_t read_control(SoundBuffer handle, uint32_t control, Value Voice::*field, Value* out) {
    return with_control(handle, control, out != nullptr, [&](Buffer& buffer) {
        *out = buffer.voice.*field;
        return SOUND_OK;
    });
}

// Volume and pan: a value in range, then the channel gains follow.
int32_t set_gain_control(SoundBuffer handle, uint32_t control, int32_t Voice::*field, int32_t value,
                         int32_t low, int32_t high) {
    // The range is checked after the handle and the control flag, so a buffer made without the
    // control reports that even for a bad value.
    return with_control(handle, control, true, [&](Buffer& buffer) {
        if (value < low || value > high)
            return SOUND_ERR_INVALID_PARAM;
        buffer.voice.*field = value;
        update_voice_gain(buffer.voice);
        return SOUND_OK;
    });
}

} // namespace

int32_t buffer_set_frequency(SoundBuffer handle, uint32_t frequency) {
    return with_control(handle, BUFFER_CTRL_FREQUENCY, true, [&](Buffer& buffer) {
        // The request for the original rate is resolved before the range check, so the getter
        // later returns the real rate and not the marker.
        if (frequency == FREQUENCY_ORIGINAL)
            frequency = buffer.original_frequency;
        if (frequency < FREQUENCY_MIN || frequency > FREQUENCY_MAX)
            return SOUND_ERR_INVALID_PARAM;
        buffer.voice.frequency = frequency;
        return SOUND_OK;
    });
}

int32_t buffer_get_frequency(SoundBuffer handle, uint32_t* out_frequency) {
    return read_control(handle, BUFFER_CTRL_FREQUENCY, &Voice::frequency, out_frequency);
}

int32_t buffer_set_volume(SoundBuffer handle, int32_t volume) {
    return set_gain_control(handle, BUFFER_CTRL_VOLUME, &Voice::volume, volume, VOLUME_MIN, VOLUME_MAX);
}

int32_t buffer_get_volume(SoundBuffer handle, int32_t* out_volume) {
    return read_control(handle, BUFFER_CTRL_VOLUME, &Voice::volume, out_volume);
}

int32_t buffer_set_pan(SoundBuffer handle, int32_t pan) {
    return set_gain_control(handle, BUFFER_CTRL_PAN, &Voice::pan, pan, PAN_LEFT, PAN_RIGHT);
}

int32_t buffer_get_pan(SoundBuffer handle, int32_t* out_pan) {
    return read_control(handle, BUFFER_CTRL_PAN, &Voice::pan, out_pan);
}

uint32_t buffer_release(SoundBuffer handle) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    Buffer* buffer = enter(s, handle);
    if (buffer == nullptr)
        return 0;
    // Taken out of the mixer first, since the erase destroys the voice. Duplicates keep the shared
    // data alive.
    s.mixer.remove(&buffer->voice);
    s.buffers.erase(handle);
    return 0;
}

uint32_t live_sound_buffers() {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    // The primary buffer is not counted.
    return static_cast<uint32_t>(std::count_if(s.buffers.begin(), s.buffers.end(),
                                               [](const auto& entry) { return !entry.second->primary; }));
}

bool buffers_share_data(SoundBuffer a, SoundBuffer b) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    const Buffer* first = find_buffer(s, a);
    const Buffer* second = find_buffer(s, b);
    // Two primary buffers both have null data, so the null check keeps them from counting as
    // shared.
    return first != nullptr && second != nullptr && first->voice.data &&
           first->voice.data == second->voice.data;
}

WaveFormat sound_output_format() {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    return s.output;
}

void capture_sound_output(bool on) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    // Time up to now is settled under the old setting, so the capture begins or ends at this
    // moment. Turning it off keeps the bytes already captured.
    catch_up(s);
    s.capturing = on;
}

std::vector<uint8_t> take_sound_output() {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    catch_up(s);
    std::vector<uint8_t> taken;
    taken.swap(s.captured);
    // The next mix kept sets the format anew.
    reset_capture_format(s);
    return taken;
}

void capture_sound_output_to(const std::string& path) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    catch_up(s);
    s.capture_path = path;
    // An empty path turns capturing off. This is the same switch that capture_sound_output sets.
    s.capturing = !path.empty();
}

// Writes the capture as a WAV file, replacing what was there, and returns true when no path is
// set. The bytes are taken out under the lock and written after it, so the disk does not hold up
// the mixer. A later call writes only what was captured since.
bool write_captured_sound() {
    std::string path;
    WaveFormat format;
    std::vector<uint8_t> data;
    {
        DeviceState& s = state();
        std::lock_guard lock(s.mutex);
        path = s.capture_path;
        if (path.empty())
            return true;
        catch_up(s);
        // With nothing captured yet there is no capture format, so the header describes the
        // present output and the data is empty.
        format = s.capture_format_set
                     ? pcm_format(s.capture_format.rate, s.capture_format.channels, s.capture_format.bits)
                     : s.output;
        data.swap(s.captured);
        reset_capture_format(s);
    }
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                          'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    // Writes the low `bytes` bytes of a value, lowest first, as WAV needs on any machine.
    auto put = [&header](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    const auto data_bytes = static_cast<uint32_t>(data.size());
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36: 1000
    // data bytes give 1036 here and 1000 at offset 40.
    put(4, 36 + data_bytes, 4);
    put(20, WAVE_FORMAT_PCM, 2);
    put(22, format.channels, 2);
    put(24, format.samples_per_sec, 4);
    put(28, format.avg_bytes_per_sec, 4);
    put(32, format.block_align, 2);
    put(34, format.bits_per_sample, 2);
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    put(40, data_bytes, 4);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(header, 1, sizeof header, out) == sizeof header &&
                         std::fwrite(data.data(), 1, data.size(), out) == data.size();
    // The close comes first in the expression, so the file is closed even after a short write. Its
    // result counts because buffered bytes may fail only then.
    return std::fclose(out) == 0 && written;
}

void set_sound_pace_permille(int32_t permille) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    // Time already passed is played at the old pace. The clamp keeps the factor in catch_up
    // between 0.5 and 1.5.
    catch_up(s);
    s.paced_permille = std::clamp(permille, -500, 500);
}

uint64_t sound_frames_played() {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    catch_up(s);
    return s.paced_frames;
}

void fail_sound_call(SoundCall call, int32_t result, int count) {
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    // Replaces an earlier plan for the same call; a count of 0 cancels it.
    s.faults[call] = {result, count};
}

// The device number is read in a scope of its own because sound_release locks the mutex itself.
// The handle counter is left running, so handles from before the reset do not match new ones.
void reset_sound_device() {
    SoundDevice device = 0;
    {
        DeviceState& s = state();
        std::lock_guard lock(s.mutex);
        device = s.device;
    }
    if (device != 0)
        sound_release(device);
    DeviceState& s = state();
    std::lock_guard lock(s.mutex);
    s.faults.clear();
    s.paced_permille = 0;
    s.paced_frames = 0;
    s.capturing = false;
    s.capture_path.clear();
    s.captured.clear();
    reset_capture_format(s);
}

} // namespace host
