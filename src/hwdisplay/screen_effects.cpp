/*
 * Plays a full-screen transition between two pictures of one byte a pixel, packed at the screen's
 * width. run_screen_effect allocates one work frame and passes it to the chosen effect, which
 * composes each stage there from the two untouched source pictures and sends it to the back
 * surface to be flipped. Except for the block spiral, the effects advance by the elapsed frame
 * steps, so a slow machine shows fewer stages. The squash, roll and curl are driven by tables,
 * those for the roll and curl being built on first use.
 */
#include "hwdisplay/screen_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/heap.h"
#include "gfx2d/screen.h"
#include "platform/display.h"
#include "platform/timer.h"

namespace orb::hwdisplay {
namespace {

// The band and the block are an eighth of the screen: 640 x 480 gives bands of 60 rows and blocks
// of 80 x 60. The position in the list is the mode index used throughout, also for SQUASH_LISTS,
// so both must keep the same order.
struct ModeSize {
    uint32_t width;
    uint32_t height;
    int32_t band;
    BlockSize block;
};
constexpr ModeSize MODES[] = {
    {320, 200, 25, {0, 0}},    {640, 400, 50, {80, 50}},   {640, 480, 60, {80, 60}},
    {800, 600, 75, {100, 75}}, {1024, 768, 96, {128, 96}}, {1280, 1024, 128, {160, 128}},
};

// Rows left to the old picture in each band, stage by stage. Only the first list reaches 0, which
// ends the squash early; the others run to the end of the list.
constexpr std::array<std::array<uint16_t, SQUASH_HEIGHTS>, 6> SQUASH_LISTS = {{
    {24, 24, 24, 23, 23, 22, 22, 21, 20, 19, 19, 18, 17, 16, 15, 14, 13, 11, 10, 9, 8, 6, 5, 4, 3, 1, 0},
    {49, 49, 48, 48, 47, 46, 45, 43, 42, 40, 39, 37, 35, 33, 31, 29, 27, 25, 23, 20, 18, 15, 13, 10, 8, 5, 3},
    {59, 59, 58, 57, 56, 55, 53, 52, 50, 49, 47, 45, 42, 40, 38, 35, 33, 30, 27, 24, 22, 19, 16, 12, 9, 6, 3},
    {74, 73, 72, 71, 70, 69, 67, 65, 63, 61, 58, 56, 53, 50,
     47, 44, 41, 38, 34, 31, 27, 23, 19, 16, 12, 8,  4},
    {95, 95, 94, 93, 91, 90, 88, 86, 83, 81, 78, 75, 71, 68,
     64, 60, 56, 52, 48, 44, 39, 34, 30, 25, 20, 15, 10},
    {127, 126, 125, 124, 122, 119, 117, 114, 111, 107, 104, 99, 95, 91,
     86,  81,  75,  70,  64,  58,  52,  46,  40,  33,  27,  20, 13},
}};

constexpr int32_t ONE_ROW_RATE = 8192; // a rate x 8 is one source row in 16.16

// The hook sees each frame that goes through present, after the flip, with its number counted from
// 0 within the effect.
EffectFrameHook frame_hook = nullptr;
int32_t frame_index = 0;

// The rolls and curls lift rows as off a cylinder: a rate is one row over the cosine of the angle the
// surface makes there. The tables are the angles of known rates joined by straight runs.
double angle_of(int32_t rate) {
    // Needs a rate of at least 8192, since acos takes nothing above 1; 8192 itself is a flat
    // surface with angle 0.
    return std::acos(static_cast<double>(ONE_ROW_RATE) / rate);
}
int32_t rate_of(double angle) {
    return static_cast<int32_t>(std::lround(ONE_ROW_RATE / std::cos(angle)));
}
struct Anchor {
    int32_t index;
    int32_t rate;
};
// Interpolates the angle, not the rate, between neighbouring anchors. Halfway from 8192 (0
// degrees) to 16384 (60 degrees) is 30 degrees, a rate of 9459. Anchors must be in rising index
// order and there must be at least one.
template <typename Out> void fill_between(const Anchor* anchors, size_t count, Out&& out) {
    for (size_t a = 0; a + 1 < count; ++a) {
        const double from = angle_of(anchors[a].rate);
        const double to = angle_of(anchors[a + 1].rate);
        const int32_t span = anchors[a + 1].index - anchors[a].index;
        // Each run leaves out its end, which the next run writes as its first entry; the last
        // anchor is therefore written after the loop. Anchor rates are passed on exactly, without
        // the rounding of a trip through the angle.
        for (int32_t i = 0; i < span; ++i)
            out(anchors[a].index + i, i == 0 ? anchors[a].rate : rate_of(from + (to - from) * i / span));
    }
    out(anchors[count - 1].index, anchors[count - 1].rate);
}

uint8_t* row(uint8_t* buffer, uint32_t width, uint32_t r) {
    return buffer + static_cast<size_t>(r) * width;
}
const uint8_t* row(const uint8_t* buffer, uint32_t width, uint32_t r) {
    return buffer + static_cast<size_t>(r) * width;
}

// Copies the frame to the display surface and shows it.
void present(const uint8_t* frame, uint32_t width, uint32_t height) {
    int32_t pitch = 0;
    host::Surface* back = platform::display_state.back_surface;
    uint8_t* page = platform::lock_any_surface(back, &pitch, nullptr);
    // Rows go one at a time because the surface's pitch may be larger than the picture's width.
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(page + static_cast<size_t>(r) * static_cast<size_t>(pitch), row(frame, width, r), width);
    platform::unlock_any_surface(back, page);
    platform::flip_screen();
    if (frame_hook != nullptr)
        frame_hook(frame, frame_index);
    ++frame_index;
}

// Fills the back surface without flipping it, calling the hook or counting a frame.
void copy_to_display(const uint8_t* frame, uint32_t width, uint32_t height) {
    int32_t pitch = 0;
    host::Surface* back = platform::display_state.back_surface;
    uint8_t* page = platform::lock_any_surface(back, &pitch, nullptr);
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(page + static_cast<size_t>(r) * static_cast<size_t>(pitch), row(frame, width, r), width);
    platform::unlock_any_surface(back, page);
}

struct Screen {
    uint32_t width;
    uint32_t height;
    size_t size;
    int32_t mode;
};

Screen screen() {
    const uint32_t width = gfx2d::screen_info.width;
    const uint32_t height = gfx2d::screen_info.height;
    return {width, height, static_cast<size_t>(width) * height, screen_mode_index(width, height)};
}

// A negative step count becomes 0, so an effect can repeat a stage but not run backwards.
int32_t steps_now() {
    return std::max(platform::get_frame_steps(), 0);
}

void squash(const uint8_t* current, const uint8_t* next, uint8_t* work, const Screen& s) {
    // An unlisted screen size has no band or height list, so the next picture appears at once. The
    // test also keeps -1 from being used as an index.
    if (s.mode < 0) {
        present(next, s.width, s.height);
        return;
    }
    const auto& heights = SQUASH_LISTS[static_cast<size_t>(s.mode)];
    const int32_t band = MODES[s.mode].band;
    int32_t entry = 0;
    while (entry < SQUASH_HEIGHTS && heights[static_cast<size_t>(entry)] != 0) {
        build_squash_frame(current, next, work, s.width, s.height, band, heights[static_cast<size_t>(entry)]);
        present(work, s.width, s.height);
        // With two steps elapsed, every second height is skipped; with none, the same stage is
        // shown again.
        entry += steps_now();
    }
    // The second copy comes after the flip, so the surface that is now at the back holds the next
    // picture too.
    copy_to_display(next, s.width, s.height);
    platform::flip_screen();
    copy_to_display(next, s.width, s.height);
}

void comb(const uint8_t* current, const uint8_t* next, uint8_t* work, const Screen& s) {
    auto rows = 3;
    // The loop stops before the strips have moved the full height, so the finished picture is
    // copied and flipped separately below.
    while (rows < static_cast<int32_t>(s.height)) {
        build_comb_frame(current, next, work, s.width, s.height, rows);
        present(work, s.width, s.height);
        rows += 8 * steps_now();
    }
    copy_to_display(next, s.width, s.height);
    platform::flip_screen();
}

// The fold starts near the top and moves down. Row p is where the sheet leaves the screen: the
// destination first climbs from there, then turns and comes back down over what was just drawn, so
// later rows hide earlier ones. Rows above the highest one reached are uncovered and take the next
// picture.
void roll(const uint8_t* current, const uint8_t* next, uint8_t* work, const Screen& s) {
    const auto height = static_cast<int32_t>(s.height);
    const auto& table = roll_table();
    std::memcpy(work, current, s.size);
    int32_t previous_top = 0;
    // The limit lies 50 rows past the bottom because the fold reaches 40 rows above p and has to
    // leave the screen as well.
    for (int32_t p = 8; p < height + 50; p += 6 * steps_now()) {
        int32_t destination = p;
        int32_t source = p;
        uint32_t fraction = 0;
        int32_t top = std::min(p, height);
        // At most p entries are drawn, which keeps the roll short while little of the sheet has
        // been lifted.
        for (int32_t e = 0; e < ROLL_ENTRIES && e < p; ++e) {
            if (destination >= 0 && destination < height && source >= 0 && source < height)
                std::memcpy(row(work, s.width, static_cast<uint32_t>(destination)),
                            row(current, s.width, static_cast<uint32_t>(source)), s.width);
            // Tracked even when the row itself is off the screen, so that the uncovered area still
            // grows as the roll passes the bottom.
            top = std::min(top, std::max(destination, 0));
            destination -= table[static_cast<size_t>(e)].step;
            // The source moves in 16.16 fixed point with the fraction carried over. At the
            // steepest rate, 73425 x 8 = 587400, each drawn row skips 8 or 9 source rows; at 8192
            // it moves exactly one.
            const uint32_t total = fraction + static_cast<uint32_t>(table[static_cast<size_t>(e)].rate) * 8;
            fraction = total & 0xFFFF;
            const auto up = static_cast<int32_t>(total >> 16);
            if (source - up < 0)
                break;
            source -= up;
        }
        for (int32_t r = previous_top; r < top; ++r)
            std::memcpy(row(work, s.width, static_cast<uint32_t>(r)),
                        row(next, s.width, static_cast<uint32_t>(r)), s.width);
        // The uncovered edge only moves down, so each row of the next picture is copied once.
        previous_top = std::max(previous_top, top);
        present(work, s.width, s.height);
    }
    // The roll has left the screen: whatever it has not uncovered yet is the next picture.
    for (int32_t r = previous_top; r < height; ++r)
        std::memcpy(row(work, s.width, static_cast<uint32_t>(r)),
                    row(next, s.width, static_cast<uint32_t>(r)), s.width);
    present(work, s.width, s.height);
}

// Presents one frame for each block and ignores the frame steps, so the number of frames is the
// same on any machine.
void spiral(const uint8_t* current, const uint8_t* next, uint8_t* work, const Screen& s) {
    const std::vector<uint32_t> offsets = spiral_block_offsets(s.mode, s.width);
    // The smallest screen has no block list: it takes the next picture at once.
    if (offsets.empty()) {
        present(next, s.width, s.height);
        copy_to_display(next, s.width, s.height);
        return;
    }
    // Reading MODES is valid only after the empty check above, which also catches a mode of -1.
    const BlockSize block = MODES[s.mode].block;
    std::memcpy(work, current, s.size);
    for (const uint32_t offset : offsets) {
        for (int32_t r = 0; r < block.height; ++r) {
            const size_t at = offset + static_cast<size_t>(r) * s.width;
            std::memcpy(work + at, next + at, static_cast<size_t>(block.width));
        }
        present(work, s.width, s.height);
    }
    // Leaves the completed picture on the back surface as well, without another flip.
    copy_to_display(work, s.width, s.height);
}

// The curl's diagonals run up and to the right; diagonal k starts on the left edge or the bottom row.
struct Diagonals {
    int32_t width = 0;
    int32_t height = 0;
    int32_t count = 0; // W + H - 1
    std::vector<int32_t> start, length, edge_a, edge_b;
    // The guard offset lets k go down to -CURL_GUARD; those entries hold -1.
    int32_t at(const std::vector<int32_t>& table, int32_t k) const {
        return table[static_cast<size_t>(k + CURL_GUARD)];
    }
};

// On 640 x 480 there are 1119 diagonals. Number 479 starts at the bottom left corner with 480
// pixels, number 480 starts one pixel to its right, and number 1118 is the single bottom right
// pixel. The length formula relies on the screen being at least as wide as it is high.
Diagonals build_diagonals(int32_t w, int32_t h) {
    Diagonals d;
    d.width = w;
    d.height = h;
    d.count = w + h - 1;
    const size_t size = static_cast<size_t>(d.count + CURL_GUARD);
    d.start.assign(size, -1);
    d.length.assign(size, -1);
    d.edge_a.assign(size, -1);
    d.edge_b.assign(size, -1);
    for (int32_t k = 0; k < d.count; ++k) {
        const auto i = static_cast<size_t>(k + CURL_GUARD);
        d.start[i] = k < h ? k * w : (h - 1) * w + (k - h + 1);
        d.length[i] = k < h ? k + 1 : (k < w - 1 ? h : w + h - 1 - k);
        // Differences of these values between two diagonals tell how far their ends are apart:
        // edge_a for the upper right ends, edge_b for the lower left ones. They peak at k = w - 1
        // and k = h - 1, where the diagonals pass through the corners.
        d.edge_a[i] = k < w - 1 ? k + h - w + 1 : w + h - 1 - k;
        d.edge_b[i] = k < h - 1 ? k + w - h + 1 : w + h - 1 - k;
    }
    return d;
}

// Pixels along two diagonals, each from its own first pixel; stops at the end of either.
void copy_along(uint8_t* work, const uint8_t* picture, const Diagonals& d, int32_t to, int32_t to_skip,
                int32_t from, int32_t from_skip, int32_t count) {
    if (to < 0 || from < 0 || to >= d.count || from >= d.count)
        return;
    const int32_t to_length = d.at(d.length, to);
    const int32_t from_length = d.at(d.length, from);
    // One pixel up and one to the right is width - 1 bytes back.
    const int32_t stride = d.width - 1;
    for (int32_t i = 0; i < count; ++i) {
        if (to_skip + i >= to_length || from_skip + i >= from_length || from_skip + i < 0)
            return;
        work[d.at(d.start, to) - (to_skip + i) * stride] =
            picture[d.at(d.start, from) - (from_skip + i) * stride];
    }
}

// The fold travels from the bottom right corner to the top left. For each position the table walks
// the lifted sheet: the source diagonal keeps moving toward the bottom right, while the
// destination first runs ahead of the fold and then turns back over the flat part. Diagonals
// beyond the furthest destination are uncovered.
void curl(const uint8_t* current, const uint8_t* next, uint8_t* work, const Screen& s) {
    const Diagonals d = build_diagonals(static_cast<int32_t>(s.width), static_cast<int32_t>(s.height));
    const auto& table = curl_table();
    const int32_t last = d.count - 1;
    std::memcpy(work, current, s.size);
    int32_t max = d.count;
    int32_t previous = d.count;
    for (int32_t k = static_cast<int32_t>(s.width + s.height) - 11; k >= -CURL_GUARD; k -= 8 * steps_now()) {
        previous = max;
        max = k;
        int32_t to = k;
        int32_t from = k;
        uint32_t fraction = 0;
        for (int32_t e = 0; e < CURL_ENTRIES; ++e) {
            const CurlEntry entry = table[static_cast<size_t>(e)];
            if (to >= 0 && to < d.count && from >= 0 && from < d.count) {
                int32_t n = d.at(d.length, to);
                int32_t t = 0;
                // Half the difference is trimmed, because neighbouring diagonals are offset by
                // half a pixel step along their length. This keeps the picture straight across the
                // fold.
                const int32_t a = d.at(d.edge_a, to) - d.at(d.edge_a, from);
                if (a > 0) {
                    t = a / 2;
                    n -= t;
                }
                // When the source diagonal begins further out, its first pixels are skipped. On
                // 640 x 480, destination 100 and source 300 give b = -200, so copying starts at
                // source pixel 100: row 200, column 100, directly across the fold from row 100,
                // column 0.
                const int32_t b = d.at(d.edge_b, to) - d.at(d.edge_b, from);
                if (b > 0) {
                    const int32_t b2 = (b + 1) / 2;
                    n -= b2;
                    // Nothing of the sheet is left to draw on this diagonal, so the walk ends.
                    if (n <= 0)
                        break;
                    // While the sheet still rises, the destination shows its own flat pixels; once
                    // it has turned back, the lifted sheet is drawn, shifted by b2.
                    if (entry.step >= 0)
                        copy_along(work, current, d, to, 0, to, 0, d.at(d.length, to));
                    else
                        copy_along(work, current, d, to, b2, from, 0, n);
                } else {
                    copy_along(work, current, d, to, 0, from, (-b) / 2, n);
                    if (entry.step >= 0 && t > 0)
                        copy_along(work, current, d, to, n, from, (-b) / 2 + n, t & 0xFF);
                }
            }
            const uint32_t total = fraction + static_cast<uint32_t>(entry.rate) * 8;
            fraction = total & 0xFFFF;
            from += static_cast<int32_t>(total >> 16);
            // The source has passed the bottom right corner, where the sheet ends.
            if (from > last)
                break;
            to += entry.step;
            if (to < -CURL_GUARD)
                break;
            // Only destinations that were reached count, so the uncovered area starts right behind
            // the sheet.
            max = std::max(max, to);
        }
        const int32_t first = std::max(max + 1, 0);
        // Covers the diagonals released since the previous position, and at least one even if the
        // edge has not moved.
        const int32_t count = std::max(previous - max, 1);
        for (int32_t diagonal = first; diagonal < first + count && diagonal <= last; ++diagonal)
            copy_along(work, next, d, diagonal, 0, diagonal, 0, d.at(d.length, diagonal));
        present(work, s.width, s.height);
    }
    // The curl has swept past the top-left corner: what it left of the old picture gives way.
    if (std::memcmp(work, next, s.size) != 0) {
        std::memcpy(work, next, s.size);
        present(work, s.width, s.height);
    }
}

} // namespace

int32_t screen_mode_index(uint32_t width, uint32_t height) {
    for (int32_t m = 0; m < static_cast<int32_t>(std::size(MODES)); ++m)
        if (MODES[m].width == width && MODES[m].height == height)
            return m;
    return -1;
}

// An index outside the list is clamped, so -1 gives the values of mode 0; callers that must tell
// an unlisted size apart have to test screen_mode_index first.
const std::array<uint16_t, SQUASH_HEIGHTS>& squash_heights(int32_t mode) {
    return SQUASH_LISTS[static_cast<size_t>(std::clamp(mode, 0, 5))];
}

int32_t squash_band(int32_t mode) {
    return MODES[std::clamp(mode, 0, 5)].band;
}

BlockSize spiral_block(int32_t mode) {
    return MODES[std::clamp(mode, 0, 5)].block;
}

// Walks an 8 x 8 grid clockwise from the top left corner inward, in rings of 28, 20, 12 and 4
// blocks. An offset is the byte position of a block's first pixel: at 640 x 480, row 1, column 2
// is 60 x 640 + 160 = 38560.
std::vector<uint32_t> spiral_block_offsets(int32_t mode, uint32_t width) {
    std::vector<uint32_t> offsets;
    if (mode <= 0 || mode > 5)
        return offsets;
    const BlockSize block = MODES[mode].block;
    int32_t top = 0, bottom = 7, left = 0, right = 7;
    const auto add = [&](int32_t r, int32_t c) {
        offsets.push_back(static_cast<uint32_t>(r * block.height) * width +
                          static_cast<uint32_t>(c * block.width));
    };
    while (top <= bottom && left <= right) {
        for (int32_t c = left; c <= right; ++c)
            add(top, c);
        for (int32_t r = top + 1; r <= bottom; ++r)
            add(r, right);
        // These two tests keep a ring of a single row or column from being listed twice.
        if (top < bottom)
            for (int32_t c = right - 1; c >= left; --c)
                add(bottom, c);
        if (left < right)
            for (int32_t r = bottom - 1; r > top; --r)
                add(r, left);
        ++top;
        --bottom;
        ++left;
        --right;
    }
    return offsets;
}

const std::array<RollEntry, ROLL_ENTRIES>& roll_table() {
    static const std::array<RollEntry, ROLL_ENTRIES> table = [] {
        std::array<RollEntry, ROLL_ENTRIES> out{};
        // The rising run climbs from nearly flat to the steepest angle and the falling one returns
        // to flat. A step of 1 moves the destination up the screen, -1 moves it down.
        const Anchor rising[] = {{0, 8193}, {1, 8198}, {2, 8208}, {3, 8224}, {39, 73425}};
        fill_between(rising, std::size(rising), [&](int32_t i, int32_t rate) {
            out[static_cast<size_t>(i)] = {1, rate};
        });
        const Anchor falling[] = {{40, 73425}, {41, 30633}, {42, 23659}, {119, ONE_ROW_RATE}};
        fill_between(falling, std::size(falling), [&](int32_t i, int32_t rate) {
            out[static_cast<size_t>(i)] = {-1, rate};
        });
        return out;
    }();
    return table;
}

const std::array<CurlEntry, CURL_ENTRIES>& curl_table() {
    static const std::array<CurlEntry, CURL_ENTRIES> table = [] {
        std::array<CurlEntry, CURL_ENTRIES> out{};
        const auto put = [&](int16_t step) {
            return [&out, step](int32_t i, int32_t rate) {
                // The rate is stored in 16 bits, which the largest one here, 52029, fits; the
                // roll's peak of 73425 would not.
                out[static_cast<size_t>(i)] = {step, static_cast<uint16_t>(rate)};
            };
        };
        const Anchor rising[] = {{0, 8195}, {1, 8216}, {2, 8258}, {3, 8321}, {18, 21867}, {19, 52029}};
        fill_between(rising, std::size(rising), put(1));
        // A step of 0 holds the destination for one entry at the turn while the source moves on.
        out[CURL_RISING] = {0, 52029};
        const Anchor falling[] = {{21, 21867}, {22, 17004}, {23, 14531}, {559, ONE_ROW_RATE}};
        fill_between(falling, std::size(falling), put(-1));
        return out;
    }();
    return table;
}

void build_squash_frame(const uint8_t* current, const uint8_t* next, uint8_t* work, uint32_t width,
                        uint32_t height, int32_t band, int32_t strip) {
    for (int32_t b = 0; b < SQUASH_BANDS; ++b) {
        const int32_t base = b * band;
        // The odd row goes below, so the three parts always fill the band: 60 rows with a strip of
        // 49 leave 5 above and 6 below.
        const int32_t above = (band - strip) / 2;
        const int32_t below = (band - strip + 1) / 2;
        int32_t r = base;
        // Rows outside the picture are skipped, but r still advances so that the rest of the band
        // keeps its place.
        const auto put = [&](const uint8_t* picture, int32_t source) {
            if (r >= 0 && r < static_cast<int32_t>(height) && source >= 0 &&
                source < static_cast<int32_t>(height))
                std::memcpy(row(work, width, static_cast<uint32_t>(r)),
                            row(picture, width, static_cast<uint32_t>(source)), width);
            ++r;
        };
        // The gaps show the next picture's rows in their final positions; only the old picture is
        // squeezed.
        for (int32_t i = 0; i < above; ++i)
            put(next, r);
        // Source rows per strip row in 16.16. Band 60 and strip 49 give 80248, so the last strip
        // row reads source row 58 of the band. A strip of 0 is raised to 1 to avoid dividing by
        // zero.
        const uint32_t step =
            static_cast<uint32_t>(band) * 65536u / static_cast<uint32_t>(std::max(strip, 1));
        uint32_t position = 0;
        for (int32_t i = 0; i < strip; ++i) {
            put(current, base + static_cast<int32_t>(position >> 16));
            position += step;
        }
        for (int32_t i = 0; i < below; ++i)
            put(next, r);
    }
}

void build_comb_frame(const uint8_t* current, const uint8_t* next, uint8_t* work, uint32_t width,
                      uint32_t height, int32_t rows) {
    const auto h = static_cast<int32_t>(height);
    const int32_t n = std::clamp(rows, 0, h);
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* out = row(work, width, static_cast<uint32_t>(r));
        // The first 16 columns of each 32 slide down and the other 16 slide up, pulling the next
        // picture in behind them. With 480 rows and n = 3, row 0 takes row 477 of the next picture
        // in the down strips and row 3 of the current one in the up strips.
        const uint8_t* down = r < n ? row(next, width, static_cast<uint32_t>(h - n + r))
                                    : row(current, width, static_cast<uint32_t>(r - n));
        const uint8_t* up = r < h - n ? row(current, width, static_cast<uint32_t>(r + n))
                                      : row(next, width, static_cast<uint32_t>(r - (h - n)));
        // Every width in MODES is a multiple of 32, so whole groups fill the row.
        for (uint32_t group = 0; group + 32 <= width; group += 32) {
            std::memcpy(out + group, down + group, 16);
            std::memcpy(out + group + 16, up + group + 16, 16);
        }
    }
}

// An effect number out of range, or 4, returns before anything is allocated or shown. Both
// pictures must hold width x height bytes for the current screen size.
void run_screen_effect(int32_t effect, const uint8_t* current, const uint8_t* next) {
    if (effect < 1 || effect > SCREEN_EFFECT_COUNT || effect == 4)
        return;
    const Screen s = screen();
    auto* work = static_cast<uint8_t*>(base::allocate_memory(s.size, "screen effect work buffer"));
    frame_index = 0;
    // Restarting the step count keeps time spent before the effect from skipping its first stages.
    platform::reset_frame_steps();
    switch (effect) {
    case 1:
        squash(current, next, work, s);
        break;
    case 2:
        comb(current, next, work, s);
        break;
    case 3:
        roll(current, next, work, s);
        break;
    case 5:
        spiral(current, next, work, s);
        break;
    case 6:
        curl(current, next, work, s);
        break;
    default:
        break;
    }
    base::free_memory(work);
}

// A null hook turns the calls off. The frame passed to the hook is usually the work buffer, which
// is redrawn for the next stage and freed when the effect ends, so a hook that needs it later must
// copy it.
void set_effect_frame_hook(EffectFrameHook hook) {
    frame_hook = hook;
}

} // namespace orb::hwdisplay
