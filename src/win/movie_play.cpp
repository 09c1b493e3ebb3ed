/*
 * Plays a movie by decoding its pictures ahead of time and showing each one when the movie clock
 * reaches it. play_movie checks the files, readies display and sound, and hands one file to
 * movie_play_file, which owns the ring, stream, frame buffers and sound stream of that play. Two
 * taps split the stream: next_video_chunk takes pictures from one, while a sound stream or
 * drain_tap empties the other. Buffers are filled first, then the clock starts, then decoding and
 * showing alternate. Esc travels as the stop flag in the shared movie state, which the waiting
 * loops test.
 */
#include "win/movie_play.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/initlib.h"
#include "cmn/keyboard.h"
#include "cmn/mem.h"
#include "cmn/stream.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/process.h"
#include "host/window.h"
#include "mix/channel.h"
#include "mix/sndinit.h"
#include "mix/sndstrm.h"
#include "win/grafinit.h"
#include "win/movie.h"
#include "win/movie_output.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/video_decoder.h"

namespace orb::win {

namespace {

constexpr uint32_t STREAM_BUFFER_SIZE = 0x100000;
// Bytes in front of the packed picture data. The play loop reads the period at byte 12, width at
// 16, height at 18 and a signed byte at 21.
constexpr int32_t MAD_HEADER = 24;
// The stream's state while its file device reads.
constexpr int32_t STREAM_RUNNING = 1;
constexpr int32_t SCREEN_WIDTH = 640;
constexpr int32_t SCREEN_HEIGHT = 480;

// The movie's blocks carry names, so that the memory map tells them apart.
uint32_t default_class() {
    return static_cast<uint32_t>(cmn::getdefaultmemclass());
}

// Built byte by byte, so neither alignment nor the processor's byte order matters: 18 00 00 00
// (hex) gives 24.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool tag_is(const uint8_t* chunk, const char* tag) {
    return std::memcmp(chunk, tag, 4) == 0;
}

// The three kinds differ in what depends on them: MADk is decoded without a reference, MADm needs
// one and becomes the next one, MADe needs one but never becomes one, so only MADe can be left out
// without harm to later pictures.
bool is_mad(const uint8_t* chunk) {
    return tag_is(chunk, "MADk") || tag_is(chunk, "MADm") || tag_is(chunk, "MADe");
}

// The size counts the whole chunk, header included, which is why decode subtracts MAD_HEADER from
// it.
uint32_t chunk_size(const uint8_t* chunk) {
    return le32(chunk + 4);
}

bool library_started = false;

// Milliseconds on the real clock, whichever clock the host runs.
uint32_t real_ms() {
    // The cast wraps after about 49 days; callers only subtract two readings, and unsigned
    // subtraction stays right across the wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The file opens for reading, as the stream will open it.
bool openable(const char* name) {
    if (name == nullptr || *name == 0)
        return false;
    const std::string path = host::file_full_path(name);
    std::error_code ignored;
    // Opening alone would not do as a test, since a directory can also be opened for reading on
    // Linux.
    if (!std::filesystem::is_regular_file(path, ignored))
        return false;
    int error = 0;
    const int file = host::file_open(
        path, host::FILE_ACCESS_READ | host::FILE_SHARE_READ | host::FILE_SHARE_WRITE | host::FILE_SEQUENTIAL,
        &error);
    if (file < 0)
        return false;
    host::file_close(file);
    return true;
}

// The library's waits: take the host's events, run the system tasks and give the clock a millisecond.
void wait_pass() {
    cmn::libwaitpass();
}

} // namespace

uint32_t poll_escape() {
    // Only the low 16 bits are compared, so flags above them do not hide Esc. The key is returned
    // whatever it was.
    const uint32_t key = cmn::getkey();
    if ((key & 0xFFFF) == 27)
        moviestate().stop = 1;
    return key;
}

uint8_t* next_video_chunk(cmn::StreamTap* tap) {
    // Two stall timers: `since` runs on the movie's tick clock from the last chunk of any kind,
    // `reading_since` on the real clock, restarted by every pass that waits on the tick clock.
    uint32_t since = gettickms();
    uint32_t reading_since = real_ms();
    for (;;) {
        uint8_t* chunk = cmn::STREAM_get(tap);
        if (chunk != nullptr) {
            // A chunk shorter than the header is released like a foreign one. Otherwise the header
            // reads would run past it and `size - MAD_HEADER` in decode would wrap to a huge
            // length.
            if (chunk_size(chunk) >= MAD_HEADER && is_mad(chunk))
                return chunk;
            cmn::STREAM_release(tap, chunk);
            since = gettickms();
            continue;
        }
        // Asked only after the tap came up empty, so chunks already read are still delivered at
        // the end of the file.
        if (cmn::STREAM_isendofstream(tap) != 0)
            return nullptr;
        poll_escape();
        if (moviestate().stop != 0)
            return nullptr;
        // On the virtual clock a read in flight takes no time: the movie waits for the file device on
        // the real clock (still giving up after the stall time), so how fast the file is read cannot
        // make frames late. A stream that is stalled (its ring full) waits on the movie's clock.
        if (host::clock_is_virtual() && cmn::STREAM_state(tap) == STREAM_RUNNING) {
            if (real_ms() - reading_since > MOVIE_STALL_MS) {
                cmn::libprintf("[MOVIE] no picture for %u ms, movie ended\n", MOVIE_STALL_MS);
                return nullptr;
            }
            // Does the event and task part of wait_pass without its millisecond, because the
            // virtual clock must stand still while the device reads.
            if (isthread(nullptr) != 0)
                host::pump_events();
            runsystemtasks(0, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        reading_since = real_ms();
        if (gettickms() - since > MOVIE_STALL_MS) {
            cmn::libprintf("[MOVIE] no picture for %u ms, movie ended\n", MOVIE_STALL_MS);
            return nullptr;
        }
        wait_pass();
    }
}

// Takes what is ready and returns at the first empty answer, without waiting. Needed when no sound
// stream consumes the tap: sound chunks left unreleased would go on filling the ring that the
// pictures also come through.
void drain_tap(cmn::StreamTap* tap) {
    while (uint8_t* chunk = cmn::STREAM_get(tap))
        cmn::STREAM_release(tap, chunk);
}

// Reserves the frame buffers and, when every one was reserved, opens the presenter at (x, y).
bool movie_output_open(int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t* (&buffers)[MOVIE_BUFFERS], int32_t scalemode, int32_t software) {
    // Two bytes a pixel, as one 32-bit word holds two pixels: 320x240 needs 153600 bytes.
    const int32_t framebytes = width * height * 2;
    bool reserved = true;
    for (auto& buffer : buffers) {
        buffer = static_cast<uint32_t*>(cmn::reservememadr("YUVBUF", framebytes, default_class()));
        reserved = reserved && buffer != nullptr;
    }
    if (reserved) {
        // The queue and presenter are set up only with a full set of buffers. After a partial
        // failure the caller still runs movie_output_close, which skips the null entries.
        movie_queue_reset(buffers);
        movie_output_setup(x, y, width, height, scalemode, software);
    }
    return reserved;
}

// Frees the frame buffers that were reserved and closes the presenter.
void movie_output_close(uint32_t* (&buffers)[MOVIE_BUFFERS]) {
    for (uint32_t* buffer : buffers)
        if (buffer != nullptr)
            cmn::memfree(buffer);
    movie_output_release();
}

void movie_play_file(const char* file, int32_t scalemode, int32_t software) {
    MovieState& m = moviestate();
    // The drop flag is not reset here: play_movie has just set it from the processor's quality.
    m.stop = 0;
    m.shown = 0;
    // A presenter set beforehand is kept.
    if (m.present == nullptr)
        m.present = movie_present;
    void* ring =
        cmn::reservememadr("Stream Buffer", static_cast<int32_t>(STREAM_BUFFER_SIZE), default_class());
    if (ring == nullptr)
        return;
    cmn::StreamTap* stream = cmn::STREAM_create(2, 2, 2, ring, STREAM_BUFFER_SIZE);
    if (stream == nullptr) {
        cmn::memfree(ring);
        return;
    }
    cmn::StreamTap* video = cmn::STREAM_taphandle(stream, 1);
    cmn::StreamTap* sound = cmn::STREAM_taphandle(stream, 2);
    cmn::STREAM_setfilter(stream, 1, 0xFFFF, 0x4353, 2);
    const uint32_t request = cmn::STREAM_queuefile(stream, file, 0, 0);

    // The first picture is fetched before any frame buffer exists because its header gives the
    // size to reserve. It stays in hand and is the first one considered for decoding.
    uint8_t* chunk = next_video_chunk(video);
    int32_t width = 0;
    int32_t height = 0;
    if (chunk != nullptr) {
        // Read as signed, so a stored 0xFFF0 becomes -16 and is refused below.
        width = static_cast<int16_t>(le16(chunk + 16));
        height = static_cast<int16_t>(le16(chunk + 18));
        // A size the frame buffers and the screen cannot hold ends the movie.
        if (width <= 0 || height <= 0 || width % MACROBLOCK_SIZE != 0 || height % MACROBLOCK_SIZE != 0 ||
            width > SCREEN_WIDTH || height > SCREEN_HEIGHT) {
            cmn::libprintf("[MOVIE] frame size %dx%d refused\n", width, height);
            cmn::STREAM_release(video, chunk);
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        // The stream goes before the ring, since it works in that memory.
        cmn::STREAM_destroy(stream);
        cmn::memfree(ring);
        return;
    }
    m.period = le32(chunk + 12);
    m.time = 0;
    m.fraction = 0;
    // Centres the picture. A 320x240 movie lands at (160, 120) at its own size; doubled it covers
    // 640x480, so half its drawn width is `width` itself and it lands at (0, 0).
    const int32_t x = scalemode == 0 ? (SCREEN_WIDTH - width) / 2 : SCREEN_WIDTH / 2 - width;
    const int32_t y = scalemode == 0 ? (SCREEN_HEIGHT - height) / 2 : SCREEN_HEIGHT / 2 - height;
    uint32_t* buffers[MOVIE_BUFFERS] = {};
    const bool reserved = movie_output_open(x, y, width, height, buffers, scalemode, software);
    // The picture that the next delta is built on. It is handed to free_frame_buffer because
    // overwriting it would spoil that delta.
    const uint32_t* reference = nullptr;
    bool shown = false;
    // Decodes the chunk in hand into the next free buffer, showing due frames between macroblock rows.
    auto decode = [&](bool polls) {
        // Callers must have seen a free buffer first; both loops below test for one before they
        // call decode.
        uint32_t* out = free_frame_buffer(reference);
        const uint32_t size = chunk_size(chunk);
        const bool delta = !tag_is(chunk, "MADk");
        decode_frame_start(chunk + MAD_HEADER, size - MAD_HEADER, delta ? 1 : 0,
                           static_cast<int8_t>(chunk[21]), delta ? reference : nullptr, width, height);
        shown = false;
        for (int32_t by = 0; by < height; by += MACROBLOCK_SIZE) {
            for (int32_t bx = 0; bx < width; bx += MACROBLOCK_SIZE) {
                // Offset in words, two pixels each: with width 320, by 16 and bx 32 it is (5120 +
                // 32) / 2 = 2576. The same offset serves the reference and the output.
                const size_t o = static_cast<size_t>(by * width + bx) / 2;
                decode_macroblock(reference != nullptr ? reference + o : nullptr, out + o, width);
            }
            // Once a frame has been shown during this picture, the remaining rows skip the clock
            // test.
            if (polls && !shown)
                shown = show_due_frames(movie_clock()) != 0;
        }
        // The tag must be read before the release below, after which the chunk's memory belongs to
        // the stream again.
        if (!tag_is(chunk, "MADe"))
            reference = out;
        cmn::STREAM_release(video, chunk);
        // Queued only when complete, under the present m.time, so advance_frame_time has to follow
        // decode, not precede it.
        queue_frame(m.time, out);
    };

    int32_t soundstream = -1;
    void* overhead = nullptr;
    if (reserved) {
        // Pre-fill. Software output never shows droppable frames, these included.
        if (movie_presenter_kind() == MOVIE_OUTPUT_SOFTWARE)
            m.drop = 1;
        while (chunk != nullptr && free_frame_buffer(reference) != nullptr) {
            if (m.drop != 0 && tag_is(chunk, "MADe")) {
                cmn::STREAM_release(video, chunk);
                // A dropped picture still takes up its time. Without this step the pictures after
                // it would be shown too early.
                advance_frame_time();
                chunk = next_video_chunk(video);
                continue;
            }
            // No polling for due frames, as the clock starts only after the pre-fill.
            decode(false);
            advance_frame_time();
            chunk = next_video_chunk(video);
        }
        mix::SNDPLAYOPTS options{};
        mix::SNDdefaultplayopts(&options);
        const int32_t need = mix::SNDSTRM_memrequired(1, 30);
        overhead = cmn::reservememadr("Audio Overhead", need, default_class());
        int32_t soundid = -1;
        if (overhead != nullptr) {
            soundstream = mix::SNDSTRM_createonstream(sound, &options, 1, 30, overhead, need);
            // Sound is requested only if the pre-fill has already brought in a sound chunk.
            // Otherwise soundid stays -1 and the clock is started without a sound to follow.
            if (soundstream >= 0 && cmn::STREAM_gettable(sound) != 0)
                soundid = mix::SNDSTRM_requeststream(soundstream, 0, request);
        }
        movie_clock_start(soundid < 0 ? -1 : soundid);
        m.stop = 0;

        while (chunk != nullptr && m.stop == 0) {
            runsystemtasks(0, 0);
            if (movie_presenter_kind() == MOVIE_OUTPUT_SOFTWARE)
                m.drop = 1;
            int32_t now = movie_clock();
            // Dropped already when its lead over the clock falls below the margin, not only once
            // it is late, to win back decoding time.
            if (tag_is(chunk, "MADe") && (m.drop != 0 || m.time - now < MOVIE_DROP_AHEAD_MS)) {
                cmn::STREAM_release(video, chunk);
                advance_frame_time();
                chunk = next_video_chunk(video);
                if (chunk == nullptr)
                    break;
            }
            // Too little lead is left to keep decoding deltas. Skipping must run on to a MADk,
            // since the deltas in between build on pictures that were passed over; a MADk already
            // in hand is decoded at once.
            if (m.time - now < MOVIE_SKIP_AHEAD_MS) {
                while (chunk != nullptr && !tag_is(chunk, "MADk")) {
                    cmn::STREAM_release(video, chunk);
                    advance_frame_time();
                    chunk = next_video_chunk(video);
                }
                if (chunk == nullptr)
                    break;
            }
            // Frames queued far ahead (a long frame period) must not hold Esc off.
            while (free_frame_buffer(reference) == nullptr && m.stop == 0) {
                // Showing frames is what frees buffers, and wait_pass moves the clock towards the
                // next one.
                show_due_frames(movie_clock());
                wait_pass();
                poll_escape();
            }
            if (m.stop != 0)
                break;
            decode(true);
            if (m.soundid < 0)
                drain_tap(sound);
            advance_frame_time();
            chunk = next_video_chunk(video);
            poll_escape();
        }
        // Only a stop leaves a chunk in hand here.
        if (chunk != nullptr)
            cmn::STREAM_release(video, chunk);
        // Let the queue run out, unless Esc ends the movie here too.
        for (int32_t now = movie_clock(); now < m.time && m.queued > 0 && m.stop == 0; now = movie_clock()) {
            show_due_frames(now);
            wait_pass();
            poll_escape();
        }
        if (m.soundid >= 0) {
            // Until the sound has finished, or the file is read, its sound taken and nothing left to play.
            for (;;) {
                mix::SNDSTREAMSTATUS status{};
                mix::SNDSTRM_requeststatus(m.soundid, &status);
                poll_escape();
                if (status.state == 3 || m.stop != 0)
                    break;
                // The request reads 3 once read to its end, 0 once every chunk of it is given back.
                const int32_t read = cmn::STREAM_requeststate(stream, request);
                if ((read == 0 || read == 3) && cmn::STREAM_gettable(sound) == 0 && status.queued <= 0)
                    break;
                wait_pass();
            }
        }
    }
    // The sound stream goes first: it draws on the stream's tap and works in the overhead block.
    // The ring and the overhead are freed only after their users are gone.
    if (soundstream >= 0)
        mix::SNDSTRM_destroy(soundstream);
    cmn::STREAM_destroy(stream);
    cmn::memfree(ring);
    if (overhead != nullptr)
        cmn::memfree(overhead);
    movie_output_close(buffers);
}

} // namespace orb::win

namespace orb::win {

void play_movie(const char* file, const char* hires, int32_t software, int32_t, int32_t allowhires) {
    // Both tests come before any change to display or sound. With `allowhires` set the second file
    // must open too, even if movie_quality then picks the first.
    if (!openable(file))
        return;
    if (allowhires != 0 && !openable(hires))
        return;
    cmn::LibraryConfig& config = cmn::libraryconfig();
    config.width = SCREEN_WIDTH;
    config.height = SCREEN_HEIGHT;
    config.depth = 16;
    displayrequest().flags = DF_FULLSCREEN;
    if (!library_started) {
        host::trace("movie_start_library");
        cmn::initlibrary();
        mix::SNDinit(-1, -1);
        library_started = true;
    } else {
        requestdisplaymode(SCREEN_WIDTH, SCREEN_HEIGHT, 16);
        // The last play gave the sound back: it is started again rather than left silent.
        if (mix::SNDchangeformat(-1, -1) == mix::SNDERR_NOTINIT)
            mix::SNDinit(-1, -1);
    }
    const uint32_t began = host::clock_ms();
    const MovieQuality quality = movie_quality(cmn::CpuClockHz, cmn::cpuinfo.intel != 0, allowhires != 0);
    moviestate().drop = quality.drop;
    if (quality.hires)
        movie_play_file(hires, 0, software);
    else
        movie_play_file(file, quality.scalemode, software);
    const int32_t kind = movie_presenter_kind();
    // The count and the stop flag remain in the movie state after the play, until the next one
    // clears them.
    const std::string shown = "movie_shown " + std::to_string(moviestate().shown) + " in " +
                              std::to_string(host::clock_ms() - began) + " ms" +
                              (kind == MOVIE_OUTPUT_OVERLAY ? " by overlay"
                               : kind == MOVIE_OUTPUT_BLIT  ? " by blit"
                                                            : " in software") +
                              (moviestate().stop != 0 ? " stopped" : "");
    host::trace(shown.c_str());
    mix::SNDrestore();
    restoregraphics();
    host::trace("movie_library_down");
}

bool movie_library_started() {
    return library_started;
}

// Only forgets the flag; nothing is shut down.
void resetmovieplayer() {
    library_started = false;
}

} // namespace orb::win
