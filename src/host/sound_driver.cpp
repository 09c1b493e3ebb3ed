/*
 * Plays the library's mix through one looping secondary buffer. start opens the device, fixes the
 * primary format and sets the buffer looping over a stretch of silence; serve then measures how
 * far the play position has moved, has the mix callback fill the gap up to a lead ahead of it, and
 * turns the frames played into server callbacks. The entry points share one DriverState under its
 * mutex, and until set_functions has supplied the callbacks serve writes nothing and calls no one.
 * stop and the failure paths of start go through release_output, which leaves the state ready for
 * another start.
 */
#include "host/sound_driver.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "host/sound_device.h"
#include "host/window.h"

namespace host {

// sound_driver_symbols picks these by index, so moving a name here without moving its function
// there binds it to the wrong one. The number after @ is the size of the arguments in bytes: @28
// is seven 4-byte words.
const char* const SOUND_DRIVER_ENTRY_NAMES[SOUND_DRIVER_ENTRY_COUNT] = {
    "_iSNDdirectcaps@4",         "_iSNDdirectstart@8",      "_iSNDdirectstop@0",
    "_iSNDdirectmixlatency@0",   "_iSNDdirectfxinit@12",    "_iSNDdirectrecordstart@16",
    "_iSNDdirectrecordpacket@4", "_iSNDdirectrecordstop@0", "_iSNDdirectserve@0",
    "_iSNDdirectcreate3dbuf@28", "_iSNDdirectremovebuf@4",  "_iSNDdirectplay3d@32",
    "_iSNDdirectpos3d@12",       "_iSNDdirectvol@8",        "_iSNDdirectfxlevel@8",
    "_iSNDdirectrate@8",         "_iSNDdirectstopbuf@4"};

namespace {

// The union of the bits format_of tests; ALL_RATES is likewise the union of the bits rate_of
// tests. A format or rate added there has to be added here too, or caps will not report it.
constexpr int32_t ALL_FORMATS = 0x000F;
constexpr int32_t ALL_RATES = 0x3E00;
constexpr int32_t NOT_SUPPORTED = -7;
constexpr uint32_t LEAD_MS = 40;
constexpr uint32_t BUFFER_MS = 200;
constexpr uint32_t MAX_TICKS_PER_SERVE = 10;

struct DriverState {
    // Recursive because serve holds it while the callbacks run, and a callback may enter the
    // driver again on the same thread.
    std::recursive_mutex mutex;
    SndMixCallback mix = nullptr;
    SndServerCallback server = nullptr;
    SoundDevice device = 0;
    SoundBuffer primary = 0;
    SoundBuffer secondary = 0;
    SoundDriverStatus status;
    uint32_t last_play = 0;   // byte offset of the play position at the last serve
    uint64_t tick_frames = 0; // frames played not yet counted as server ticks
    uint32_t frames_per_tick = 0;
    uint32_t largest_move = 0; // the most the play position moved between two serves
};

DriverState& driver() {
    static DriverState state;
    return state;
}

// The first match in this order wins, so flags holding both 0x0800 and 0x2000 give 22050. With no
// rate bit the result is 0, which start refuses.
uint32_t rate_of(int32_t flags) {
    if (flags & 0x0800)
        return 22050;
    if (flags & 0x0400)
        return 16000;
    if (flags & 0x1000)
        return 32000;
    if (flags & 0x2000)
        return 44100;
    if (flags & 0x0200)
        return 11025;
    return 0;
}

// Channels and bits of the output format, 0 channels when the flags hold none.
void format_of(int32_t flags, uint16_t* channels, uint16_t* bits) {
    *channels = 0;
    *bits = 16;
    // Stereo is tested before mono and 16 bits before 8, so flags with several format bits get the
    // richest one: 0xF gives 16-bit stereo.
    if (flags & 0x8) {
        *channels = 2;
    } else if (flags & 0x2) {
        *channels = 2;
        *bits = 8;
    } else if (flags & 0x4) {
        *channels = 1;
    } else if (flags & 0x1) {
        *channels = 1;
        *bits = 8;
    }
}

// Does nothing to the device when there is none, so it can follow a failure at any step of start.
// Callbacks and counters stay, and the status can still be read after a stop.
void release_output(DriverState& s) {
    if (s.device != 0)
        sound_release(s.device); // takes its buffers with it
    s.device = s.primary = s.secondary = 0;
    s.status.started = false;
}

// Writes `frames` frames from the mix callback at the write position and moves it on.
void mix_ahead(DriverState& s, uint32_t frames) {
    // Without a callback frames_mixed stays put, so the gap is still there for a later serve to
    // fill.
    if (frames == 0 || s.mix == nullptr)
        return;
    // frames_mixed is a running total, and its remainder is the place in the ring: with 4608
    // buffer frames of 4 bytes, a total of 5000 gives frame 392, byte 1568.
    const uint32_t offset =
        static_cast<uint32_t>(s.status.frames_mixed % s.status.buffer_frames) * s.status.frame_bytes;
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (buffer_lock(s.secondary, offset, frames * s.status.frame_bytes, &part1, &bytes1, &part2, &bytes2,
                    0) != SOUND_OK)
        return;
    // A lock that wraps takes two callbacks, in playing order: 200 frames from frame 4500 of 4608
    // come as 108, then 92.
    if (part1 != nullptr && bytes1 != 0)
        s.mix(part1, static_cast<int32_t>(bytes1 / s.status.frame_bytes));
    if (part2 != nullptr && bytes2 != 0)
        s.mix(part2, static_cast<int32_t>(bytes2 / s.status.frame_bytes));
    buffer_unlock(s.secondary, part1, bytes1, part2, bytes2);
    // Counts what the lock handed out rather than what was asked for, so the total matches the
    // bytes written.
    s.status.frames_mixed += (bytes1 + bytes2) / s.status.frame_bytes;
}

// Writes from the start of the buffer, so it fits only a fresh start, where frames_mixed is still
// 0.
void silence_ahead(DriverState& s, uint32_t frames, uint16_t bits) {
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (buffer_lock(s.secondary, 0, frames * s.status.frame_bytes, &part1, &bytes1, &part2, &bytes2, 0) !=
        SOUND_OK)
        return;
    // 8-bit PCM is unsigned with its midpoint at 0x80; 16-bit PCM is signed and rests at 0.
    const uint8_t silence = bits == 8 ? 0x80 : 0;
    if (part1 != nullptr)
        std::memset(part1, silence, bytes1);
    if (part2 != nullptr)
        std::memset(part2, silence, bytes2);
    buffer_unlock(s.secondary, part1, bytes1, part2, bytes2);
    s.status.frames_mixed += (bytes1 + bytes2) / s.status.frame_bytes;
}

int32_t caps(uint32_t window) {
    return is_window(window) ? ALL_FORMATS | ALL_RATES : 0;
}

// Returns 0, or -1 to -5 for the step that failed. The old output goes first because a second
// sound object is refused while one exists; as a result, a start with bad flags also ends the
// output that was running.
int32_t start(int32_t flags, uint32_t window) {
    DriverState& s = driver();
    std::lock_guard lock(s.mutex);
    release_output(s);
    uint16_t channels = 0, bits = 16;
    format_of(flags, &channels, &bits);
    const uint32_t rate = rate_of(flags);
    if (channels == 0 || rate == 0)
        return -1;
    const WaveFormat format = pcm_format(rate, channels, bits);
    if (sound_create(&s.device) != SOUND_OK) {
        s.device = 0;
        return -2;
    }
    SoundBufferDesc primary;
    primary.flags = BUFFER_PRIMARY;
    // The chain stops at the first failure, and one release then undoes whatever was built, since
    // the device takes its buffers with it.
    if (sound_set_cooperative_level(s.device, window, SOUND_LEVEL_PRIORITY) != SOUND_OK ||
        sound_create_buffer(s.device, primary, &s.primary) != SOUND_OK ||
        buffer_set_format(s.primary, format) != SOUND_OK) {
        release_output(s);
        return -3;
    }
    // The frame and tick counters begin again at 0 while the counts of starts and stops carry
    // over.
    s.status = SoundDriverStatus{.starts = s.status.starts, .stops = s.status.stops};
    s.status.flags = flags;
    s.status.rate = rate;
    s.status.frame_bytes = format.block_align;
    // Whole 256-frame blocks, so the mix callback's blocks never straddle the buffer's end.
    s.status.buffer_frames = (rate * BUFFER_MS / 1000 + 255) / 256 * 256;
    // At 22050 Hz, 200 ms is 4410 frames, rounded up to 18 blocks or 4608 frames; in 16-bit stereo
    // that makes 18432 bytes.
    SoundBufferDesc secondary;
    secondary.buffer_bytes = s.status.buffer_frames * s.status.frame_bytes;
    secondary.format = &format;
    if (sound_create_buffer(s.device, secondary, &s.secondary) != SOUND_OK) {
        release_output(s);
        return -4;
    }
    buffer_set_volume(s.secondary, VOLUME_MAX);
    buffer_set_pan(s.secondary, 0);
    // Whole frames: 441 at 44100 Hz, 220 at 22050 Hz.
    s.frames_per_tick = rate / 100;
    s.tick_frames = 0;
    s.last_play = 0;
    s.largest_move = 0;
    // Silence ahead of the first serve: the mix callback takes the library's lock, which start's callers
    // do not all hold, and only serve may call it under this driver's own lock.
    silence_ahead(s, sound_driver_lead_frames(rate), bits);
    if (buffer_play(s.secondary, 0, 0, PLAY_LOOPING) != SOUND_OK) {
        release_output(s);
        return -5;
    }
    s.status.started = true;
    ++s.status.starts;
    return 0;
}

int32_t stop() {
    DriverState& s = driver();
    std::lock_guard lock(s.mutex);
    // Stopping output that is not running succeeds but is not counted.
    if (s.status.started)
        ++s.status.stops;
    release_output(s);
    return 0;
}

int32_t serve() {
    DriverState& s = driver();
    std::lock_guard lock(s.mutex);
    if (!s.status.started)
        return 0;
    uint32_t play = 0, write = 0;
    if (buffer_get_current_position(s.secondary, &play, &write) != SOUND_OK)
        return 0;
    const uint32_t buffer_bytes = s.status.buffer_frames * s.status.frame_bytes;
    // Adding the buffer size first keeps the unsigned difference from wrapping below zero: in
    // 18432 bytes, going from 18000 to 400 gives 832 bytes, or 208 frames of 4. A full lap looks
    // like no movement, so serves must come less than one buffer length apart.
    const uint32_t moved = (play + buffer_bytes - s.last_play) % buffer_bytes / s.status.frame_bytes;
    s.last_play = play;
    s.status.frames_played += moved;
    // Fell behind the play position: start again from there rather than play stale bytes twice.
    if (s.status.frames_mixed < s.status.frames_played)
        s.status.frames_mixed = s.status.frames_played;
    // A device that takes its output in large pieces moves the play position by a piece at a time: stay
    // that far ahead, and a serve's worth more, or the next piece would be read before it is mixed.
    s.largest_move = std::max(s.largest_move, moved);
    // At 22050 Hz the lead is 882 frames until a move exceeds 442; a move of 2048 raises it to
    // 2488. The cap, 4096 of 4608 frames, keeps the write position from running round into the
    // play position.
    const uint32_t lead =
        std::min(std::max(sound_driver_lead_frames(s.status.rate), s.largest_move + 2 * s.frames_per_tick),
                 s.status.buffer_frames - 512);
    const uint64_t target = s.status.frames_played + lead;
    // The two are equal when nothing has played since the last serve; the test also protects the
    // unsigned subtraction below.
    if (target > s.status.frames_mixed)
        mix_ahead(s, static_cast<uint32_t>(target - s.status.frames_mixed));
    s.tick_frames += moved;
    uint32_t ticks = 0;
    // The remainder carries over: 500 frames at 220 a tick make 2 ticks and leave 60 for the next
    // serve.
    while (s.tick_frames >= s.frames_per_tick && ticks < MAX_TICKS_PER_SERVE) {
        s.tick_frames -= s.frames_per_tick;
        ++ticks;
    }
    // Output played faster than ticks can follow is dropped, not owed.
    if (ticks == MAX_TICKS_PER_SERVE)
        s.tick_frames %= s.frames_per_tick;
    // Runs last, when the positions and counters are settled, and still under the driver's lock.
    // Ticks are counted even with no server callback set.
    for (uint32_t i = 0; i < ticks; ++i) {
        ++s.status.server_ticks;
        if (s.server != nullptr)
            s.server();
    }
    return 0;
}

// Keeps the mix and server callbacks and ignores the others, which are declared so that the
// signature matches the eight words of the exported name. Null is accepted for both and turns that
// part off.
void set_functions(SndMixCallback mix, SndFreeChanCallback, SndPrintfCallback, SndPrintfCallback,
                   SndServerCallback server, SndPrintfCallback, SndPanVectorCallback, SndConvertCallback) {
    DriverState& s = driver();
    std::lock_guard lock(s.mutex);
    s.mix = mix;
    s.server = server;
}

int32_t version() {
    return SOUND_DRIVER_VERSION;
}

// Playback method 3 is never selected, so its entry points refuse.
int32_t refuse2(int32_t, int32_t) {
    return NOT_SUPPORTED;
}
int32_t refuse1(int32_t) {
    return NOT_SUPPORTED;
}
// The nothing functions report success without doing any work; the digit is the number of words
// taken, which must match the exported name.
int32_t nothing0() {
    return 0;
}
int32_t nothing1(int32_t) {
    return 0;
}
int32_t nothing2(int32_t, int32_t) {
    return 0;
}
int32_t nothing3(int32_t, int32_t, int32_t) {
    return 0;
}
int32_t nothing4(int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t nothing7(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t nothing8(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}

// Drops the signature, so the compiler cannot check that a function fits the name it is exported
// under.
void* entry(auto function) {
    return reinterpret_cast<void*>(function);
}

} // namespace

std::vector<ModuleSymbol> sound_driver_symbols() {
    const char* const* n = SOUND_DRIVER_ENTRY_NAMES;
    return {{"_iSNDdllversion@0", entry(version)},
            {"_iSNDdirectsetfunctions@32", entry(set_functions)},
            {n[0], entry(caps)},
            {n[1], entry(start)},
            {n[2], entry(stop)},
            {n[3], entry(nothing0)},
            {n[4], entry(nothing3)},
            {n[5], entry(nothing4)},
            {n[6], entry(nothing1)},
            {n[7], entry(nothing0)},
            {n[8], entry(serve)},
            {n[9], entry(nothing7)},
            {n[10], entry(nothing1)},
            {n[11], entry(nothing8)},
            {n[12], entry(nothing3)},
            {n[13], entry(refuse2)},
            {n[14], entry(nothing2)},
            {n[15], entry(refuse2)},
            {n[16], entry(refuse1)}};
}

// Returns a copy made under the lock, so its counters belong together.
SoundDriverStatus sound_driver_status() {
    DriverState& s = driver();
    std::lock_guard lock(s.mutex);
    return s.status;
}

// 22050 Hz gives 882 frames.
uint32_t sound_driver_lead_frames(uint32_t rate) {
    return rate * LEAD_MS / 1000;
}

// Unlike stop, this also clears the counts of starts and stops. The positions left in the state
// are set again by start.
void reset_sound_driver() {
    DriverState& s = driver();
    std::lock_guard lock(s.mutex);
    release_output(s);
    s.mix = nullptr;
    s.server = nullptr;
    s.status = SoundDriverStatus{};
}

} // namespace host
