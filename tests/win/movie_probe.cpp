// Plays a movie as the start-up does, headless on the virtual clock, and reports on it.
//   movie_probe sync FILE [PERMILLE]   for every frame shown: its time T, the movie clock, the sound
//                                      position the library reports and the sound the device has played
//                                      (all ms); then the largest and mean offsets after the first second
//                                      and the drift corrections. PERMILLE makes the device play that many
//                                      thousandths fast (or slow, negative). With ORB99_AUDIO_CAPTURE
//                                      set, the sound the device played is written there as a WAV file.
//   movie_probe frames FILE DIR MS...  writes the screen as shown at each time MS, the movie played through
//                                      the software path into DIR/intro_<MS>.png and through the card (an
//                                      overlay) into DIR/intro_card_<MS>.png.
// FILE is a game file name under the install directory, e.g. "fmv\orb99.mad".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "host/png.h"
#include "host/sound_device.h"
#include "mix/sndstrm.h"
#include "win/movie.h"
#include "win/movie_output.h"
#include "win/movie_play.h"
#include "win/palette.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/window.h"

using namespace orb::win;

namespace {

struct Sample {
    int32_t time, clock, position, heard;
};
std::vector<Sample> samples;
uint64_t device_start = 0;

// The time of the frame in `buffer`, found in the queue it is being shown from.
int32_t frame_time(const uint32_t* buffer) {
    const MovieState& m = moviestate();
    for (int32_t i = 0; i < m.queued; ++i)
        if (m.queue[i].buffer == buffer)
            return m.queue[i].time;
    return -1;
}

int32_t heard_ms() {
    const uint32_t rate = host::sound_output_format().samples_per_sec;
    return rate == 0 ? 0 : static_cast<int32_t>((host::sound_frames_played() - device_start) * 1000 / rate);
}

void measure(const uint32_t* frame) {
    const MovieState& m = moviestate();
    Sample s{frame_time(frame), static_cast<int32_t>(gettickms() - m.start), -1, -1};
    if (m.soundid >= 0) {
        orb::mix::SNDSTREAMSTATUS status{};
        orb::mix::SNDSTRM_requeststatus(m.soundid, &status);
        s.position = status.played;
        s.heard = heard_ms();
    }
    samples.push_back(s);
    movie_present(frame);
}

int sync(const char* file, int32_t permille) {
    host::set_sound_pace_permille(permille);
    moviestate().present = measure;
    moviestate().clockstarted = [] { device_start = host::sound_frames_played(); };
    play_movie(file, nullptr, 1, 0, 0);
    // With ORB99_AUDIO_CAPTURE set, what the device played goes to that WAV file.
    if (!host::write_captured_sound())
        std::fprintf(stderr, "cannot write the captured sound\n");
    std::printf("%8s %8s %8s %8s\n", "T", "clock", "sound", "heard");
    int32_t worst_clock = 0, worst_heard = 0, counted = 0;
    double sum_clock = 0, sum_heard = 0;
    for (const Sample& s : samples) {
        std::printf("%8d %8d %8d %8d\n", s.time, s.clock, s.position, s.heard);
        if (s.time < 1000 || s.position < 0)
            continue;
        const int32_t off_clock = std::abs(s.clock - s.position);
        const int32_t off_heard = std::abs(s.time - s.heard);
        worst_clock = std::max(worst_clock, off_clock);
        worst_heard = std::max(worst_heard, off_heard);
        sum_clock += off_clock;
        sum_heard += off_heard;
        ++counted;
    }
    std::printf("frames %zu, after the first second %d\n", samples.size(), counted);
    if (counted > 0)
        std::printf(
            "clock - sound: largest %d ms, mean %.1f ms\nframe - heard: largest %d ms, mean %.1f ms\n",
            worst_clock, sum_clock / counted, worst_heard, sum_heard / counted);
    std::printf("drift corrections %d, device pace %+d per mille\n", moviestate().corrections, permille);
    std::printf("device frames played before the movie clock started %llu\n",
                static_cast<unsigned long long>(device_start));
    return samples.empty() ? 1 : 0;
}

std::vector<int32_t> wanted;
std::string out_dir;
std::string prefix;
int written = 0;

void capture(const uint32_t* frame) {
    movie_present(frame);
    const int32_t now = static_cast<int32_t>(gettickms() - moviestate().start);
    if (wanted.empty() || now < wanted.front())
        return;
    const int32_t at = wanted.front();
    while (!wanted.empty() && now >= wanted.front())
        wanted.erase(wanted.begin());
    // The picture the screen shows, overlays and all.
    const host::Frame& shown = host::headless_backend()->capture();
    const std::string path = out_dir + "/" + prefix + std::to_string(at) + ".png";
    if (shown.width != 0 && host::write_png(path, shown.width, shown.height, shown.rgb)) {
        std::printf("%s (%s)\n", path.c_str(),
                    movie_presenter_kind() == MOVIE_OUTPUT_SOFTWARE  ? "software"
                    : movie_presenter_kind() == MOVIE_OUTPUT_OVERLAY ? "overlay"
                                                                     : "blit");
        ++written;
    }
}

int frames(const char* file, const char* dir, int argc, char** argv) {
    out_dir = dir;
    std::filesystem::create_directories(out_dir);
    moviestate().present = capture;
    for (const int32_t software : {1, 0}) {
        wanted.clear();
        for (int i = 0; i < argc; ++i)
            wanted.push_back(std::atoi(argv[i]));
        std::sort(wanted.begin(), wanted.end());
        prefix = software != 0 ? "intro_" : "intro_card_";
        play_movie(file, nullptr, software, 0, 0);
    }
    return static_cast<size_t>(written) == 2 * static_cast<size_t>(argc) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    std::string error;
    if (!host::start_headless_session(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 8;
    }
    registermainthread();
    if (argc >= 3 && std::strcmp(argv[1], "sync") == 0)
        return sync(argv[2], argc >= 4 ? std::atoi(argv[3]) : 0);
    if (argc >= 5 && std::strcmp(argv[1], "frames") == 0)
        return frames(argv[2], argv[3], argc - 4, argv + 4);
    std::fprintf(stderr, "usage: movie_probe sync FILE [PERMILLE] | frames FILE DIR MS...\n");
    return 2;
}
