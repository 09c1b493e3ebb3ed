// Movie files: any chunk file played as the start-up plays the intro, on the headless host and the
// virtual clock. A bad file ends the movie or is refused with a message; no input hangs the player (each
// is cut off by an Esc after a few seconds of clock time) or reads outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assetgen/chunk_writer.h"
#include "assetgen/movie.h"
#include "cmn/abort.h"
#include "cmn/keyboard.h"
#include "fuzz_support.h"
#include "host/clock.h"
#include "mix/sndinit.h"
#include "win/grafinit.h"
#include "win/movie.h"
#include "win/movie_play.h"
#include "win/threads.h"
#include "win/timer.h"

namespace {

constexpr uint32_t CUT_OFF_MS = 4000;
uint32_t began = 0;

int32_t refuse(const char*) {
    return 0; // the stream's and decoder's reports of a bad file are the designed answer
}

// The person presses Esc once the input has played for the cut-off time.
uint32_t impatient_reader() {
    if (host::clock_ms() - began > CUT_OFF_MS)
        return 27;
    return orb::cmn::readkey();
}

void play(std::string_view bytes) {
    orbfuzz::write_file("fmv/fuzz.mad", bytes);
    began = host::clock_ms();
    orbfuzz::refused_or_done([] { orb::win::play_movie("fmv\\fuzz.mad", nullptr, 1, 0, 0); });
}

// The library's sound, window and timer threads end before the process's statics go.
void stop_library() {
    orb::mix::SNDrestore();
    orb::win::restoregraphics();
    orb::win::resettimers();
    orb::win::resetwindowthread();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orb::cmn::abortfilter = refuse;
    static const bool started = [] {
        // The library starts once, with the first play of a small good movie.
        std::atexit(stop_library);
        assetgen::MovieSpec spec;
        spec.width = 32;
        spec.height = 32;
        spec.frames = 2;
        spec.picture = [](int32_t) { return assetgen::flat_picture(32, 32, 60, 64, 64); };
        const auto bytes = assetgen::write_chunks(assetgen::movie_chunks(spec));
        play(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return orb::win::movie_library_started();
    }();
    if (!started)
        return 0;
    orb::cmn::setkeyreader(impatient_reader);
    play(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
