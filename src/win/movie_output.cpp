/*
 * Shows decoded movie frames, either through a YUY2 surface on the display card or as 15- or
 * 16-bit RGB written in software. movie_output_setup picks the way from the card's capabilities;
 * movie_present then sends frames by it, and a card error moves the rest to software. A source
 * word holds two pixels: first luma in the top byte, second luma below it, then the shared cb and
 * cr, seven bits each. The software way adds up table entries, so the tables must match the
 * window's depth. One MovieOutputState is shared by all of this.
 */
#include "win/movie_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cmn/abort.h"
#include "host/display.h"
#include "host/window.h"
#include "win/ddraw.h"
#include "win/threads.h"
#include "win/window.h"

namespace orb::win {

namespace {

MovieOutputState state;

// Lets table indexes run from -256 to 255. Luma gives -64 to 63 and the largest chroma term is
// 113, so sums stay within -177 to 176 and need no check for each pixel.
constexpr int32_t INDEX_BIAS = 256;

int32_t rounded_term(double factor, int32_t sample) {
    // The half centres the 128 samples on zero: 0 becomes -63.5 and 127 becomes 63.5, so a factor
    // of 1.402 gives -89 and 89.
    return static_cast<int32_t>(std::lround(factor * (sample - 64 + 0.5)));
}

// One component's table: value 2i + 129 clamped, quantised to `bits`, at `shift`.
void build_component(uint32_t* table, int32_t bits, int32_t shift) {
    const int32_t drop = 8 - bits;
    const int32_t top = (1 << bits) - 1;
    for (int32_t i = -INDEX_BIAS; i < INDEX_BIAS; ++i) {
        const int32_t v = std::clamp(2 * i + 129, 0, 255);
        // Rounding can pass the top value, hence the limit. With 5 bits, i = 3 gives v = 135,
        // which rounds to 17 and truncates to 16; v = 255 would round to 32 and is held at 31.
        const uint32_t rounded = static_cast<uint32_t>(std::min((v + (1 << (drop - 1))) >> drop, top));
        const uint32_t truncated = static_cast<uint32_t>(v >> drop);
        // Both forms share one entry, so a single lookup serves two neighbouring pixels that
        // differ slightly. For 17 and 16 at shift 11 the entry is 0x80008800.
        table[i + INDEX_BIAS] = (rounded << shift) | ((truncated << shift) << 16);
    }
}

// The pair entry of one pixel: rounded form low, truncated form high.
inline uint32_t pixel_entry(uint32_t luma, uint32_t cb, uint32_t cr) {
    // Masking to seven bits here lets callers pass shifted words with other bytes still above.
    const int32_t y = static_cast<int32_t>(luma & 0x7F) - 64 + INDEX_BIAS;
    // The three components occupy separate bits in each half, so plain addition joins them without
    // carries.
    return state.red[y + state.crred[cr & 0x7F]] +
           state.green[y + state.cbgreen[cb & 0x7F] + state.crgreen[cr & 0x7F]] +
           state.blue[y + state.cbblue[cb & 0x7F]];
}

// The left pixel takes the rounded low half and the right pixel the truncated high half, which on
// a little-endian machine is their order in memory.
inline uint32_t pair(uint32_t w) {
    const uint32_t cb = (w >> 8) & 0xFF;
    const uint32_t cr = w & 0xFF;
    return (pixel_entry(w >> 24, cb, cr) & 0xFFFFu) | (pixel_entry((w >> 16) & 0xFF, cb, cr) & 0xFFFF0000u);
}

inline uint32_t average(uint32_t a, uint32_t b) {
    // Per byte (a + b) >> 1 without carries between bytes.
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

inline void store(uint8_t* at, const uint32_t* words, int32_t count) {
    std::memcpy(at, words, static_cast<size_t>(count) * 4);
}

} // namespace

MovieOutputState& movieoutput() {
    return state;
}

void resetmovieoutput() {
    // The surface has to be released first, because the assignment below drops the only pointer to
    // it.
    movie_output_release();
    state = MovieOutputState{};
}

// Fills the chroma terms and the three component tables. A depth of 16 means 5-6-5 bits; anything
// else is laid out as 5-5-5.
void build_movie_tables(int32_t depth) {
    for (int32_t s = 0; s < 128; ++s) {
        state.crred[s] = static_cast<int16_t>(rounded_term(1.402, s));
        state.cbgreen[s] = static_cast<int16_t>(rounded_term(-0.3441, s));
        state.crgreen[s] = static_cast<int16_t>(rounded_term(-0.7141, s));
        state.cbblue[s] = static_cast<int16_t>(rounded_term(1.772, s));
    }
    if (depth == 16) {
        build_component(state.red, 5, 11);
        build_component(state.green, 6, 5);
    } else {
        build_component(state.red, 5, 10);
        build_component(state.green, 5, 5);
    }
    build_component(state.blue, 5, 0);
    // movie_software_blit compares this with the window's depth and builds the tables again only
    // when they differ.
    state.tabledepth = depth;
}

void yuv_row_to_rgb(const uint32_t* source, uint32_t* destination, int32_t words) {
    for (int32_t i = 0; i < words; ++i)
        destination[i] = pair(source[i]);
}

// Each pixel's full entry is stored, so it covers two screen pixels, rounded on the left and
// truncated on the right. The destination needs twice as many words as the source.
void yuv_row_to_rgb_doubled(const uint32_t* source, uint32_t* destination, int32_t words) {
    for (int32_t i = 0; i < words; ++i) {
        const uint32_t w = source[i];
        destination[2 * i] = pixel_entry(w >> 24, w >> 8, w);
        destination[2 * i + 1] = pixel_entry(w >> 16, w >> 8, w);
    }
}

// Makes the row between two source rows: luma and chroma are averaged before conversion, then the
// pixels are doubled as in yuv_row_to_rgb_doubled.
void yuv_rows_average_doubled(const uint32_t* first, const uint32_t* second, uint32_t* destination,
                              int32_t words) {
    for (int32_t i = 0; i < words; ++i) {
        const uint32_t w = average(first[i], second[i]);
        destination[2 * i] = pixel_entry(w >> 24, w >> 8, w);
        destination[2 * i + 1] = pixel_entry(w >> 16, w >> 8, w);
    }
}

// Doubles the width by putting the mean of two neighbours between them, still in the source
// format. The last word serves only as right neighbour, so n words give 2n - 2: 4 in, 6 out.
void yuv_row_interpolate(const uint32_t* source, uint32_t* destination, int32_t words) {
    for (int32_t i = 0; i + 1 < words; ++i) {
        const uint32_t w0 = source[i];
        const uint32_t w1 = source[i + 1];
        const uint32_t y0 = w0 >> 24;
        const uint32_t y1 = (w0 >> 16) & 0xFF;
        const uint32_t next = w1 >> 24;
        destination[2 * i] = (y0 << 24) | (((y0 + y1) >> 1) << 16) | (w0 & 0xFFFF);
        // The second word lies half way to the next source word, so its chroma is the average of
        // both.
        destination[2 * i + 1] = (y1 << 24) | (((y1 + next) >> 1) << 16) | (average(w0, w1) & 0xFFFF);
    }
}

// Averages the two rows first and then interpolates across, two words at a time, so it needs no
// extra row buffer. It also writes 2n - 2 words.
void yuv_rows_interpolate(const uint32_t* first, const uint32_t* second, uint32_t* destination,
                          int32_t words) {
    for (int32_t i = 0; i + 1 < words; ++i) {
        const uint32_t pairs[2] = {average(first[i], second[i]), average(first[i + 1], second[i + 1])};
        yuv_row_interpolate(pairs, destination + 2 * i, 2);
    }
}

void yuv_row_to_yuy2(const uint32_t* source, uint32_t* destination, int32_t words) {
    for (int32_t i = 0; i < words; ++i) {
        const uint32_t w = source[i] & 0x7F7F7F7Fu;
        // Stretches seven bits to the video range in all four bytes at once: 0 becomes 16, 64
        // becomes 128 and 127 becomes 254 - 31 + 16 = 239. No byte overflows, so nothing carries
        // into its neighbour.
        const uint32_t v = 2 * w - ((w >> 2) & 0x1F1F1F1Fu) + 0x10101010u;
        // YUY2 wants luma, cb, luma, cr in memory. The second luma and cb are already in place, so
        // only the outer bytes change over.
        destination[i] = (v & 0x00FFFF00u) | (v >> 24) | (v << 24);
    }
}

// Draws into the active window, which the caller must have made active. Returns -1 for an unknown
// scale mode and -2 for a depth other than 15 or 16; a frame clipped away or with nothing to draw
// is still 0.
int32_t movie_software_blit(int32_t x, int32_t y, const uint32_t* frame, int32_t width, int32_t height,
                            int32_t scalemode) {
    if (scalemode < 0 || scalemode > 3)
        return -1;
    const int32_t f = scalemode == 0 ? 1 : 2;
    const WindowDesc& window = activewindow();
    if (window.bpp != 15 && window.bpp != 16)
        return -2;
    if (state.tabledepth != window.bpp)
        build_movie_tables(window.bpp);
    if (window.base == nullptr || frame == nullptr || width <= 0 || height <= 0)
        return 0;
    const int32_t rowwords = width / 2;

    // Makes the first pixel start on a four-byte boundary, as rows are stored in whole words. With
    // a base two bytes past one, x = 10 becomes 11.
    x = (x & ~1) + static_cast<int32_t>((reinterpret_cast<uintptr_t>(window.base) & 3) >> 1);
    int32_t right = x + f * width;
    int32_t bottom = y + f * height;
    int32_t skipwords = 0;
    int32_t skiprows = 0;
    if (x < window.minx) {
        // Clipping drops whole source words and rounds up, so drawing never starts left of the
        // window. With f = 2, minx = 5 and x = 0, two words are skipped and x becomes 8.
        skipwords = (window.minx - x + 2 * f - 1) / (2 * f);
        x += 2 * f * skipwords;
    }
    if (y < window.miny) {
        skiprows = (window.miny - y + f - 1) / f;
        y += f * skiprows;
    }
    right = std::min(right, window.maxx);
    bottom = std::min(bottom, window.maxy);
    if (right <= x || bottom <= y || skiprows >= height)
        return 0;
    // Counts the source words that fit, each covering 2f pixels. At least two are needed, since
    // interpolation looks at the next word.
    int32_t n = (right - x) / (2 * f);
    if (n < 2)
        return 0;
    // Either limit comes to at most 8192 words in the line buffer, because the doubled modes write
    // two words for each source word.
    n = std::min(n, f == 1 ? 8192 : 4096);
    // The interpolated row must fit the scratch row.
    if (scalemode == 3)
        n = std::min(n, MOVIE_SCRATCH_WORDS / 2 + 1);
    const uint32_t* source = frame + static_cast<ptrdiff_t>(skiprows) * rowwords + skipwords;
    const int32_t sourcerows = height - skiprows;
    // Reads the window's base and pitch at each call, so rows drawn after the relock below use the
    // values then in force.
    auto row = [&](int32_t r) { return window.base + static_cast<ptrdiff_t>(r) * window.pitch + x * 2; };
    uint32_t* line = state.line;

    if (scalemode == 0) {
        for (int32_t k = 0; k < sourcerows && y + k < bottom; ++k) {
            yuv_row_to_rgb(source + static_cast<ptrdiff_t>(k) * rowwords, line, n);
            store(row(y + k), line, n);
        }
        return 0;
    }
    // Source rows go to every second screen row, rounded up: five screen rows take three, at
    // offsets 0, 2 and 4.
    const int32_t evenrows = std::min(sourcerows, (bottom - y + 1) / 2);
    // The rows in between are filled at once for a small area; a larger one must first get through
    // the relock, which is asked for only in that case.
    const bool smooth = scalemode >= 2 && ((right - x) * (bottom - y) <= MOVIE_SMOOTH_AREA ||
                                           (state.relock ? state.relock : relockdisplay)() != 0);
    if (scalemode <= 2) {
        const int32_t words = n;
        for (int32_t k = 0; k < evenrows; ++k) {
            yuv_row_to_rgb_doubled(source + static_cast<ptrdiff_t>(k) * rowwords, line, words);
            store(row(y + 2 * k), line, 2 * words);
        }
        if (scalemode == 2 && smooth) {
            // Every row in between needs a source row below it, so none is drawn after the last
            // one.
            for (int32_t k = 0; k + 1 < evenrows && y + 2 * k + 1 < bottom; ++k) {
                yuv_rows_average_doubled(source + static_cast<ptrdiff_t>(k) * rowwords,
                                         source + static_cast<ptrdiff_t>(k + 1) * rowwords, line, words);
                store(row(y + 2 * k + 1), line, 2 * words);
            }
        }
        return 0;
    }
    for (int32_t k = 0; k < evenrows; ++k) {
        yuv_row_interpolate(source + static_cast<ptrdiff_t>(k) * rowwords, state.scratch, n);
        yuv_row_to_rgb(state.scratch, line, 2 * n - 2);
        store(row(y + 2 * k), line, 2 * n - 2);
    }
    if (smooth) {
        for (int32_t k = 0; k + 1 < evenrows && y + 2 * k + 1 < bottom; ++k) {
            yuv_rows_interpolate(source + static_cast<ptrdiff_t>(k) * rowwords,
                                 source + static_cast<ptrdiff_t>(k + 1) * rowwords, state.scratch, n);
            yuv_row_to_rgb(state.scratch, line, 2 * n - 2);
            store(row(y + 2 * k + 1), line, 2 * n - 2);
        }
    }
    return 0;
}

// Both bits of a pair are required, since the card must take the format and stretch it too. An
// overlay is preferred to a blit, and software is the answer to everything else.
int32_t movie_output_kind_for(uint32_t caps, bool queryok, bool software) {
    if (software || !queryok)
        return MOVIE_OUTPUT_SOFTWARE;
    if ((caps & (CAPS_OVERLAY_FOURCC | CAPS_OVERLAY_STRETCH)) == (CAPS_OVERLAY_FOURCC | CAPS_OVERLAY_STRETCH))
        return MOVIE_OUTPUT_OVERLAY;
    if ((caps & (CAPS_BLT_FOURCC | CAPS_BLT_STRETCH)) == (CAPS_BLT_FOURCC | CAPS_BLT_STRETCH))
        return MOVIE_OUTPUT_BLIT;
    return MOVIE_OUTPUT_SOFTWARE;
}

void movie_output_setup(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scalemode,
                        int32_t software) {
    // Must come before the new size and kind are stored, because a surface left from the last
    // movie was made for the old ones.
    movie_output_release();
    state.x = x;
    state.y = y;
    state.width = width;
    state.height = height;
    state.scalemode = scalemode;
    state.card = MovieCardCounts{};
    state.keyed = false;
    state.setup = true;
    host::DisplayCaps hardware;
    host::DisplayCaps emulation;
    host::Display* display = displaystate().ddraw;
    // The card is asked only if software was not demanded and a display object exists; a failed
    // query counts as no capabilities.
    const bool queried =
        software == 0 && display != nullptr && display->get_caps(&hardware, &emulation) == host::DD_OK;
    state.kind = movie_output_kind_for(queried ? hardware.caps : 0, queried, software != 0);
}

namespace {

// Gives up the card for the rest of the movie.
void card_failed(const char* what, host::HResult result) {
    cmn::libprintf("[MOVIE] %s failed (%08x): frames go out in software\n", what,
                   static_cast<uint32_t>(result));
    // The surface is not released here but stays until movie_output_release.
    state.kind = MOVIE_OUTPUT_SOFTWARE;
}

// Puts a frame on the screen through the card: false when the frame is skipped or the card failed.
bool card_present(const uint32_t* frame) {
    // Must run with the display lock held. A false return has two meanings, told apart by
    // state.kind: unchanged means this frame is skipped, software means the card is given up.
    DisplayState& display = displaystate();
    if (display.ready.load() == 0 || display.ddraw == nullptr || display.primary == nullptr)
        return false; // the display is being made anew: this frame waits for the next surface
    const uint32_t generation = display.generation.load();
    // The surface belongs to one making of the display, so a new generation means it has to be
    // created again.
    if (state.surface == nullptr || state.surfacegeneration != generation) {
        if (state.surface != nullptr)
            state.surface->release();
        state.surface = nullptr;
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        desc.flags = host::DDSD_CAPS | host::DDSD_HEIGHT | host::DDSD_WIDTH | host::DDSD_PIXELFORMAT;
        desc.caps =
            (state.kind == MOVIE_OUTPUT_OVERLAY ? host::DDSCAPS_OVERLAY : host::DDSCAPS_OFFSCREENPLAIN) |
            host::DDSCAPS_VIDEOMEMORY;
        desc.width = static_cast<uint32_t>(state.width);
        desc.height = static_cast<uint32_t>(state.height);
        desc.pixel_format.flags = host::DDPF_FOURCC;
        desc.pixel_format.four_cc = host::FOURCC_YUY2;
        const host::HResult made = display.ddraw->create_surface(&desc, &state.surface);
        if (made != host::DD_OK) {
            state.surface = nullptr;
            card_failed("YUY2 surface", made);
            return false;
        }
        ++state.card.surfaces;
        state.surfacegeneration = generation;
        state.setup = true;
        // A new display has a new screen: the key colour goes on it again.
        state.keyed = false;
    }
    const int32_t s = state.scalemode == 0 ? 1 : 2;
    if (state.kind == MOVIE_OUTPUT_OVERLAY) {
        const uint32_t position = windowpositiongeneration();
        // The key colour must lie under the overlay for it to show, so it is painted at the start
        // and again whenever the window has moved. The movement also calls for a new overlay
        // position, hence setup.
        if (!state.keyed || position != state.positiongeneration) {
            if (displaywindow() == 0)
                return false;
            state.positiongeneration = position;
            fillrect(state.x, state.y, state.width * s, state.height * s, 1);
            deactivatewindow();
            state.keyed = true;
            state.setup = true;
            ++state.card.keyfills;
        }
    }
    host::Surface* surface = state.surface;
    if (surface->is_lost() == host::DDERR_SURFACELOST) {
        const host::HResult restored = surface->restore();
        // The screen is in another mode for now, so the frame is skipped and the card kept. Any
        // other restore error ends its use.
        if (restored == host::DDERR_WRONGMODE)
            return false;
        if (restored != host::DD_OK) {
            card_failed("restoring the YUY2 surface", restored);
            return false;
        }
        state.setup = true;
    }
    host::SurfaceDesc locked;
    locked.size = host::SURFACE_DESC_SIZE;
    const host::HResult lock = surface->lock(nullptr, &locked, 0);
    // Both conditions can pass by themselves, so one frame is lost and not the card.
    if (lock == host::DDERR_SURFACELOST || lock == host::DDERR_WASSTILLDRAWING)
        return false;
    if (lock != host::DD_OK) {
        card_failed("locking the YUY2 surface", lock);
        return false;
    }
    const int32_t words = state.width / 2;
    for (int32_t row = 0; row < state.height; ++row)
        yuv_row_to_yuy2(frame + static_cast<ptrdiff_t>(row) * words,
                        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.surface) +
                                                    static_cast<ptrdiff_t>(row) * locked.pitch),
                        words);
    surface->unlock(locked.surface);
    // An overlay already on screen shows the new contents of its surface by itself. Only a blit
    // has to be repeated for each frame.
    if (state.kind == MOVIE_OUTPUT_OVERLAY && !state.setup)
        return true;
    // The whole frame, onto the screen through the main window.
    const host::Rect source{0, 0, state.width, state.height};
    host::Rect dest{state.x, state.y, state.x + state.width * s, state.y + state.height * s};
    host::Point origin;
    // The primary surface uses screen coordinates, while x and y are relative to the window's
    // client area.
    if (host::client_to_screen(getmainwindow(), &origin)) {
        dest.left += origin.x;
        dest.right += origin.x;
        dest.top += origin.y;
        dest.bottom += origin.y;
    }
    host::HResult shown;
    if (state.kind == MOVIE_OUTPUT_OVERLAY) {
        // The key is colour 1, the same value painted by the fillrect above; the two must stay
        // equal or the overlay will not appear.
        shown = display.primary->set_overlay_key(host::DDCKEY_DESTOVERLAY, 1, 1);
        const host::OverlayFx fx{host::DDOVERFX_ARITHSTRETCHY};
        if (shown == host::DD_OK)
            shown =
                surface->update_overlay(&source, display.primary, &dest,
                                        host::DDOVER_SHOW | host::DDOVER_KEYDEST | host::DDOVER_DDFX, &fx);
    } else {
        shown = display.primary->blt(&dest, surface, &source, 0);
    }
    if (shown == host::DDERR_SURFACELOST)
        return false;
    if (shown != host::DD_OK) {
        card_failed(state.kind == MOVIE_OUTPUT_OVERLAY ? "showing the overlay" : "the stretch blit", shown);
        return false;
    }
    // Cleared only after success, so a failed or skipped attempt places the overlay again with the
    // next frame.
    state.setup = false;
    return true;
}

} // namespace

// Shows one frame by the current way and counts card frames as shown or skipped.
void movie_present(const uint32_t* frame) {
    if (state.kind != MOVIE_OUTPUT_SOFTWARE) {
        entercritsec(displaylock());
        const bool shown = card_present(frame);
        leavecritsec(displaylock());
        if (shown) {
            ++state.card.shown;
            return;
        }
        // If the card was given up during this very frame, control falls through and the same
        // frame is drawn in software.
        if (state.kind != MOVIE_OUTPUT_SOFTWARE) {
            ++state.card.skipped;
            return;
        }
    }
    if (displaywindow() == 0)
        return;
    movie_software_blit(state.x, state.y, frame, state.width, state.height, state.scalemode);
    deactivatewindow();
}

void movie_output_release() {
    if (state.surface == nullptr)
        return;
    // The lock keeps the surface from being released while movie_present is using it on another
    // thread.
    entercritsec(displaylock());
    state.surface->release();
    state.surface = nullptr;
    leavecritsec(displaylock());
}

int32_t movie_presenter_kind() {
    return state.kind;
}

} // namespace orb::win
