// Movie frame output: puts a decoded frame of packed 7-bit Y, Cb, Cr words on the screen, at its own size
// or doubled. The card path converts rows to a YUY2 surface of the display and shows it as an overlay
// over the screen or stretches it onto the screen by a blit; the software path converts to 15- or 16-bit
// RGB into the display window with three qualities of doubling, and takes over for the rest of the movie
// when the card fails.
#pragma once

#include <cstdint>

namespace host {
class Surface;
}

namespace orb::win {

inline constexpr int32_t MOVIE_OUTPUT_BLIT = 0;
inline constexpr int32_t MOVIE_OUTPUT_OVERLAY = 1;
inline constexpr int32_t MOVIE_OUTPUT_SOFTWARE = 2;
// Capability bits that choose the card path.
inline constexpr uint32_t CAPS_BLT_FOURCC = 0x100;
inline constexpr uint32_t CAPS_BLT_STRETCH = 0x200;
inline constexpr uint32_t CAPS_OVERLAY_FOURCC = 0x2000;
inline constexpr uint32_t CAPS_OVERLAY_STRETCH = 0x4000;
// Above this many destination pixels the smoothing rows need a fresh display lock.
inline constexpr int32_t MOVIE_SMOOTH_AREA = 153600;
// Words of the interpolation scratch row.
inline constexpr int32_t MOVIE_SCRATCH_WORDS = 640;

// What the card path did with the frames of this movie.
struct MovieCardCounts {
    int32_t shown = 0;
    int32_t skipped = 0;  // a lost surface that cannot be restored in this mode, a busy lock
    int32_t surfaces = 0; // YUY2 surfaces made
    int32_t keyfills = 0; // the overlay's destination filled with the key colour
};

struct MovieOutputState {
    int32_t kind = MOVIE_OUTPUT_SOFTWARE;
    // The card path's surface, the display generation it was made for and the window position last seen.
    host::Surface* surface = nullptr;
    uint32_t surfacegeneration = 0;
    uint32_t positiongeneration = 0;
    bool keyed = false; // the overlay's destination holds the key colour
    bool setup = false; // the overlay or the blit's destination must be given again
    MovieCardCounts card;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t scalemode = 0;
    // Conversion tables for this depth (0: not built). Each entry: rounded form in the low half,
    // truncated form in the high half, at the component's bit position.
    int32_t tabledepth = 0;
    uint32_t red[512] = {};
    uint32_t green[512] = {};
    uint32_t blue[512] = {};
    // Component indices contributed by a 7-bit sample.
    int16_t crred[128] = {};
    int16_t cbgreen[128] = {};
    int16_t crgreen[128] = {};
    int16_t cbblue[128] = {};
    uint32_t scratch[MOVIE_SCRATCH_WORDS] = {};
    // One destination row of the widest window.
    uint32_t line[8192] = {};
    // Renews the display lock before the smoothing pass of a large area (relockdisplay unless a test
    // sets another).
    int32_t (*relock)() = nullptr;
};
MovieOutputState& movieoutput();
void resetmovieoutput();

void build_movie_tables(int32_t depth);

// The kind the capability words choose (software also when `software` is set or the query failed).
int32_t movie_output_kind_for(uint32_t caps, bool queryok, bool software);
void movie_output_setup(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scalemode,
                        int32_t software);
void movie_present(const uint32_t* frame);
void movie_output_release();
int32_t movie_presenter_kind();

// 0 done (also when clipped to nothing), -1 bad scale mode, -2 the active window is not 15 or 16 bits.
int32_t movie_software_blit(int32_t x, int32_t y, const uint32_t* frame, int32_t width, int32_t height,
                            int32_t scalemode);

// Row converters; destination words hold two pixels, the left one in the low half.
void yuv_row_to_rgb(const uint32_t* source, uint32_t* destination, int32_t words);
void yuv_row_to_rgb_doubled(const uint32_t* source, uint32_t* destination, int32_t words);
void yuv_rows_average_doubled(const uint32_t* first, const uint32_t* second, uint32_t* destination,
                              int32_t words);
// `words` - 1 source words to 2 (`words` - 1) words with pixels interpolated across.
void yuv_row_interpolate(const uint32_t* source, uint32_t* destination, int32_t words);
void yuv_rows_interpolate(const uint32_t* first, const uint32_t* second, uint32_t* destination,
                          int32_t words);
void yuv_row_to_yuy2(const uint32_t* source, uint32_t* destination, int32_t words);

} // namespace orb::win
