// The movie play loop: streams a movie file, decodes its pictures ahead into the six frame buffers, shows
// each when the clock reaches its time and plays the sound chunks through a sound stream whose position
// is the clock. It runs on a started library (display mode set, sound up).
#pragma once

#include <cstdint>

namespace orb::cmn {
struct StreamTap;
}

namespace orb::win {

// Without a video chunk for this long while the stream is still reading, the movie ends.
inline constexpr uint32_t MOVIE_STALL_MS = 2000;

// The first MAD chunk of the video tap (other chunks are released), or null at the end of the stream,
// on Esc or after a stall.
uint8_t* next_video_chunk(cmn::StreamTap* tap);
void drain_tap(cmn::StreamTap* tap);
// One key: Esc sets the stop flag.
uint32_t poll_escape();

// Plays `file` at `scalemode` (0 own size, 1-3 doubled); `software` asks for software output.
void movie_play_file(const char* file, int32_t scalemode, int32_t software);

// Plays a movie full screen with its sound and gives the display and the sound back: the first play
// starts the library, later ones only set its display mode and sound format. `hires` (played at its own
// size on a fast processor when `allowhires` is set) may be null. Returns at once when a file that is
// needed cannot be opened.
void play_movie(const char* file, const char* hires, int32_t software, int32_t unused, int32_t allowhires);
// Whether a play has started the library in this process.
bool movie_library_started();
// Tests: the next play starts the library again.
void resetmovieplayer();

} // namespace orb::win
