/*
 * Draws the menu backgrounds, ground markers, kick gauge and rating bars in code and writes them
 * as game files, along with the match palettes. A background starts as a design, is painted on a
 * floating-point canvas by paint_background, and then leaves by two routes: draw_background
 * reduces it to 256 colours with a palette of its own, and draw_hw_background keeps it in 32-bit
 * colour. The small match pictures skip the canvas and set palette indices directly.
 * write_pictures runs everything in turn and stops at the first failure.
 */
#include "assetgen/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "assetgen/assetgen.h"
#include "assetgen/font_designs.h"
#include "assetgen/ground.h"
#include "assetgen/palettes.h"
#include "base/data_set.h"
#include "base/lzss.h"
#include "gfx2d/bmp.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette_map.h"
#include "hwdisplay/tga_image.h"

namespace assetgen {
namespace ds = orb::data_set;
namespace pal = orb::gfx2d::palette_map;

namespace {

// The layouts below are absolute pixel positions on this canvas, so a change of size would not
// rescale them.
constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
constexpr int32_t PLANES = 8;

// The screens' accents.
constexpr Colour TEAL{8, 44, 48};
constexpr Colour GOLD{56, 40, 10};
constexpr Colour CRIMSON{52, 14, 20};
constexpr Colour VIOLET{36, 22, 56};
constexpr Colour GREEN{18, 46, 22};
constexpr Colour ORANGE{60, 30, 8};
constexpr Colour SKY{18, 38, 62};
constexpr Colour MAGENTA{50, 16, 42};

constexpr Colour WHITE{63, 63, 63};
constexpr Colour PANEL{2, 3, 7};
// The fractions are not lost on the canvas: 3.5 becomes 14 in the 32-bit picture, between the 12
// and 16 that whole steps of 3 and 4 would give.
constexpr Colour NIGHT_TOP{0.8f, 1.2f, 3.5f};
constexpr Colour NIGHT_BOTTOM{5.0f, 7.5f, 15.0f};

// Where the large shapes of a ground lie, in pixels: the centre of the glow, the centre and radii
// of the oval, and the x at which the first streak crosses y -10.
struct Motif {
    float glow_x, glow_y;
    float oval_x, oval_y, oval_rx, oval_ry;
    float streak_x;
};
constexpr Motif motifs[4] = {
    {520, 90, 470, 330, 400, 250, 260},
    {110, 110, 170, 320, 390, 240, 420},
    {330, 40, 320, 420, 430, 230, 120},
    {560, 400, 520, 200, 380, 260, 330},
};

// A line that fades from full to nothing along its length.
void fading_line(Canvas& canvas, float x0, float y, float x1, float width, Colour colour, float opacity) {
    // The fade is made of twelve pieces of constant opacity. The first has the full value and the
    // last a twelfth of it, so 0.85 ends near 0.07.
    constexpr int32_t STEPS = 12;
    for (int32_t i = 0; i < STEPS; ++i) {
        const float a = x0 + (x1 - x0) * static_cast<float>(i) / STEPS;
        const float b = x0 + (x1 - x0) * static_cast<float>(i + 1) / STEPS;
        // The end may lie left of the start, as in the logo's left rule, so the two x values are
        // put in order here. The extra 0.01 keeps the box from having no width when both are
        // equal.
        const Shape segment =
            rounded_box(std::min(a, b), y - width * 0.5f, std::max(a, b) + 0.01f, y + width * 0.5f, 0.0f);
        canvas.paint(segment, {}, colour, opacity * (1.0f - static_cast<float>(i) / STEPS));
    }
}

// Replaces every pixel and ignores what was there, so it has to run before anything else is drawn.
// The streaks and the pitch lines are then laid over it.
void draw_ground(Canvas& canvas, const BackgroundDesign& design) {
    // The mask keeps the index inside the table of four: motif 5 uses row 1.
    const Motif& m = motifs[design.motif & 3];
    const Colour glow = mix(NIGHT_BOTTOM, design.accent, 0.55f);
    canvas.apply([&](int32_t x, int32_t y, Colour) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        Colour c = mix(NIGHT_TOP, NIGHT_BOTTOM, fy / (HEIGHT - 1));
        // The glow falls off as a bell curve over the distance in units of 430 pixels. Its share
        // is 0.62 at the centre and about 0.06 at 430 pixels.
        const float d = std::hypot(fx - m.glow_x, fy - m.glow_y) / 430.0f;
        c = mix(c, glow, std::exp(-d * d * 2.4f) * 0.62f);
        // Darkens towards the edges: the centre keeps its full value, while a corner, where both
        // terms are near 1, keeps 1 - 0.32 * 1.3, or about 0.58.
        const float vx = (fx - 320.0f) / 320.0f, vy = (fy - 240.0f) / 240.0f;
        return scale(c, 1.0f - 0.32f * (vx * vx * 0.55f + vy * vy * 0.75f));
    });
    // Light streaks across the ground.
    const Colour streak = mix(design.accent, WHITE, 0.6f);
    for (int32_t i = 0; i < 4; ++i) {
        // The gaps widen from streak to streak: the offsets are 0, 55, 128 and 219.
        const float x = m.streak_x + static_cast<float>(i) * 46.0f + static_cast<float>(i * i) * 9.0f;
        // The remainder gives uneven widths without a random source: 6, 16, 26 and 11 pixels, the
        // same on each run.
        const float w = 6.0f + static_cast<float>((i * 7) % 5) * 5.0f;
        // The streak leans 330 pixels to the left on its way down. Its ends lie 10 pixels above
        // and below the canvas, so they are not seen.
        canvas.paint(polygon({{x, -10}, {x + w, -10}, {x + w - 330, 490}, {x - 330, 490}}), {}, streak,
                     0.035f + 0.012f * static_cast<float>(i % 2));
    }
    if (!design.pitch_lines)
        return;
    // The pitch: boundary, centre square and circle, arcs at both ends.
    const Colour line = mix(design.accent, WHITE, 0.25f);
    const Shape field = ellipse(m.oval_x, m.oval_y, m.oval_rx, m.oval_ry);
    canvas.paint(outline(field, 2.0f), {}, line, 0.30f);
    // A second outline, wider and much fainter, makes a soft halo round the boundary.
    canvas.paint(outline(field, 9.0f), {}, line, 0.05f);
    const float square = m.oval_ry * 0.34f;
    canvas.paint(
        outline(rounded_box(m.oval_x - square, m.oval_y - square, m.oval_x + square, m.oval_y + square, 0.0f),
                1.4f),
        {}, line, 0.20f);
    canvas.paint(outline(circle(m.oval_x, m.oval_y, m.oval_ry * 0.12f), 1.4f), {}, line, 0.22f);
    // Each arc is part of a circle centred on an end of the oval; the intersection drops the part
    // that would lie outside the boundary.
    for (float end : {-1.0f, 1.0f}) {
        const Shape arc =
            intersect(outline(circle(m.oval_x + end * m.oval_rx, m.oval_y, m.oval_ry * 0.62f), 1.4f), field);
        canvas.paint(arc, {}, line, 0.20f);
    }
}

// Lays a dark, mostly opaque panel where a screen puts its text. The order builds it up: an offset
// shadow, the body, a rim in the accent and a faint highlight. The body covers 74 percent, so the
// ground still shows through.
void draw_quiet(Canvas& canvas, const Quiet& q, Colour accent) {
    constexpr float RADIUS = 9.0f;
    canvas.paint(rounded_box(q.left + 3, q.top + 5, q.right + 3, q.bottom + 5, RADIUS + 2), {}, {0, 0, 0},
                 0.35f);
    const Shape body = rounded_box(q.left, q.top, q.right, q.bottom, RADIUS);
    canvas.paint(body, {}, PANEL, 0.74f);
    canvas.paint(outline(body, 1.2f), {}, mix(accent, WHITE, 0.15f), 0.42f);
    // The highlight starts 14 pixels in from the sides, more than the corner radius of 9, so it
    // stays on the straight part of the top edge.
    canvas.paint(capsule(q.left + 14, q.top + 2.5f, q.right - 14, q.top + 2.5f, 1.0f), {}, WHITE, 0.07f);
}

void draw_frame(Canvas& canvas, Colour accent) {
    // Title rule under (20, 20) and the footer where OK and back sit.
    fading_line(canvas, 16, 56, 360, 2.0f, accent, 0.85f);
    // The box runs past the left, right and bottom of the canvas, so only its top edge at y 442 is
    // visible.
    canvas.paint(rounded_box(-20, 442, 660, 500, 0.0f), {}, PANEL, 0.55f);
    fading_line(canvas, 0, 442, 640, 1.2f, mix(accent, WHITE, 0.2f), 0.55f);
    canvas.paint(rounded_box(0, 0, 5, 52, 0.0f), {}, accent, 0.9f);
}

// The game's logo: a ball in the accent and the name in large pixel letters.
void draw_logo(Canvas& canvas, float cx, float cy, Colour accent) {
    const std::string name = "ORB99";
    constexpr int32_t CELL = 3;
    // Adds up the advance of each letter, including the gap after it, to centre the logo. The pen
    // step at the end of the letter loop has to use the same sum, or the name would sit off
    // centre.
    int32_t width = 0;
    std::vector<GlyphDrawing> letters;
    for (char ch : name) {
        // The lookup result is used without a test, so each character of the name must have a
        // drawing in the regular design.
        letters.push_back(enlarge_drawing(*find_glyph(regular_design(), ch), 3));
        width += (letters.back().width + 3) * CELL;
    }
    const float ball_w = 118.0f;
    const float total = ball_w + 24.0f + static_cast<float>(width);
    // Whole pixels, so that the letters' cells meet without seams.
    const float left = std::floor(cx - total * 0.5f);
    // Ball, turned up to the right, with its seam and stitches.
    const float bx = left + ball_w * 0.5f, by = cy;
    // Ball, shadow, seam and stitches all use this one angle, in radians; the seam and stitches
    // also share the ball's centre, which keeps them aligned with it.
    const float angle = -0.45f;
    const Shape ball = turned(ellipse(bx, by, 56, 34), bx, by, angle);
    canvas.paint(turned(ellipse(bx + 5, by + 7, 56, 34), bx + 5, by + 7, angle), box_around(bx, by, 70, 60),
                 {0, 0, 0}, 0.45f);
    const Colour dark = scale(accent, 0.45f), light = mix(accent, WHITE, 0.55f);
    // The box limits the work to the area round the ball, so it has to be large enough for the
    // turned ellipse; enlarge both together.
    canvas.paint(ball, box_around(bx, by, 66, 56), [&](float x, float y) {
        // The lightest point lies 18 pixels left of and 14 above the centre. From there the shade
        // darkens until it is fully dark 70 pixels away.
        const float d = std::hypot(x - (bx - 18), y - (by - 14)) / 70.0f;
        return mix(light, dark, std::clamp(d, 0.0f, 1.0f));
    });
    const Colour seam = mix(WHITE, accent, 0.15f);
    canvas.paint(turned(capsule(bx - 22, by, bx + 22, by, 2.4f), bx, by, angle), box_around(bx, by, 40, 30),
                 seam, 0.95f);
    // Seven stitches 6.5 pixels apart reach 19.5 pixels to each side, just inside the seam's 22.
    for (int32_t i = -3; i <= 3; ++i) {
        const float sx = bx + static_cast<float>(i) * 6.5f;
        canvas.paint(turned(capsule(sx, by - 4, sx, by + 4, 1.6f), bx, by, angle), box_around(bx, by, 40, 30),
                     seam, 0.9f);
    }
    // Letters: silver "ORB", accent "99", each with a drop shadow.
    float pen = left + ball_w + 24.0f;
    // The first letter's height places the whole name, so the letters are expected to be equally
    // tall.
    const float top = std::floor(cy - static_cast<float>(letters[0].height * CELL) * 0.5f);
    for (size_t i = 0; i < letters.size(); ++i) {
        const GlyphDrawing& g = letters[i];
        const bool figure = name[i] >= '0' && name[i] <= '9';
        // Pass 0 draws the shadow, pass 1 the letter over it. The shadow is shifted by 5 pixels
        // and the gap between letters is three cells, 9 pixels, so it ends before the next letter
        // begins.
        for (int32_t pass = 0; pass < 2; ++pass) {
            for (int32_t y = 0; y < g.height; ++y)
                for (int32_t x = 0; x < g.width; ++x) {
                    if (!g.at(x, y))
                        continue;
                    const float px = pen + static_cast<float>(x * CELL) + (pass == 0 ? 5.0f : 0.0f);
                    const float py = top + static_cast<float>(y * CELL) + (pass == 0 ? 6.0f : 0.0f);
                    const float height = static_cast<float>(g.height * CELL);
                    // The shade depends on the sampled height within the whole letter, not within
                    // one cell, so the gradient runs on across the cells. Squaring t keeps the
                    // silver letters bright for longer: halfway down they have gone only a quarter
                    // of the way to grey.
                    auto colour = [&](float, float sy) {
                        if (pass == 0)
                            return Colour{0, 0, 0};
                        const float t = std::clamp((sy - top) / height, 0.0f, 1.0f);
                        return figure ? mix(mix(accent, WHITE, 0.45f), accent, t)
                                      : mix(WHITE, Colour{34, 38, 48}, t * t);
                    };
                    canvas.paint(rounded_box(px, py, px + CELL, py + CELL, 0.0f),
                                 box_around(px + 1.5f, py + 1.5f, 2, 2), colour, pass == 0 ? 0.5f : 1.0f);
                }
        }
        pen += static_cast<float>((g.width + 3) * CELL);
    }
    fading_line(canvas, cx, cy + 62, cx + 250, 2.0f, accent, 0.8f);
    fading_line(canvas, cx, cy + 62, cx - 250, 2.0f, accent, 0.8f);
}

void loading_marks(Canvas& canvas, Colour accent) {
    // Twelve blocks at a pitch of 12 pixels, from x 254 to 393. Their opacity drops by 0.07 each
    // time, from 0.9 to 0.13, and so stays above zero.
    for (int32_t i = 0; i < 12; ++i) {
        const float x = 254.0f + static_cast<float>(i) * 12.0f;
        canvas.paint(rounded_box(x, 356, x + 7, 363, 2.0f), {}, mix(accent, WHITE, 0.3f),
                     0.9f - 0.07f * static_cast<float>(i));
    }
}

void controller_lanes(Canvas& canvas, Colour accent) {
    // The middle lane, where controllers wait, between the home and away columns.
    const Colour lane = mix(accent, WHITE, 0.2f);
    for (float x : {316.0f, 447.0f})
        canvas.paint(rounded_box(x, 150, x + 1.2f, 436, 0.0f), {}, lane, 0.22f);
    // Badge plinths.
    for (float x : {114.0f, 579.0f})
        canvas.paint(circle(x, 152, 38), {}, mix(accent, PANEL, 0.6f), 0.35f);
}

void formation_pitch(Canvas& canvas, Colour accent) {
    // The diagram the field players are dragged on: centre (277, 334), radii 195 x 129.
    const Shape field = ellipse(277, 334, 195, 129);
    canvas.paint(field, {}, mix(PANEL, accent, 0.35f), 0.85f);
    // The oval's width of 390 makes fifteen bands of 26 pixels, from x 82 to 472. Going up in twos
    // darkens bands 0, 2, up to 14, so both ends are dark.
    for (int32_t stripe = 0; stripe < 16; stripe += 2) {
        const float x = 82.0f + static_cast<float>(stripe) * 26.0f;
        canvas.paint(intersect(field, rounded_box(x, 190, x + 26, 480, 0.0f)), {}, {0, 0, 0}, 0.12f);
    }
    const Colour line = mix(accent, WHITE, 0.55f);
    canvas.paint(outline(field, 2.0f), {}, line, 0.7f);
    canvas.paint(outline(rounded_box(277 - 30, 334 - 30, 277 + 30, 334 + 30, 0.0f), 1.4f), {}, line, 0.45f);
    canvas.paint(outline(circle(277, 334, 9), 1.4f), {}, line, 0.5f);
    for (float end : {-1.0f, 1.0f})
        canvas.paint(intersect(outline(circle(277 + end * 195, 334, 70), 1.4f), field), {}, line, 0.45f);
}

void roles_diagram(Canvas& canvas, Colour accent) {
    // The five field roles as a diamond round the centre (role 2), the captain and vice-captain above, and
    // panels behind the player grid's rows; the boxes' top-left corners plus 9 are their centres.
    const Colour line = mix(accent, WHITE, 0.55f);
    const std::array<float, 2> top{173, 207}, left{99, 291}, bottom{173, 367}, right{249, 291};
    // The corners are listed in order round the shape; any other order would make the sides cross.
    const Shape diamond = polygon({top, right, bottom, left});
    canvas.paint(diamond, {}, mix(PANEL, accent, 0.3f), 0.6f);
    canvas.paint(outline(diamond, 1.6f), {}, line, 0.6f);
    // A line is made here as the outline of a four-sided shape one pixel thick, first from left to
    // right and then from top to bottom.
    canvas.paint(outline(polygon({left, right, {right[0], right[1] + 1}, {left[0], left[1] + 1}}), 1.0f), {},
                 line, 0.35f);
    canvas.paint(outline(polygon({top, bottom, {bottom[0] + 1, bottom[1]}, {top[0] + 1, top[1]}}), 1.0f), {},
                 line, 0.35f);
    // Seven discs: the four corners, the centre, and the two places above. They are drawn after
    // the lines so that the lines end at their rims.
    for (const auto& c : {top, left, bottom, right, std::array<float, 2>{173, 291},
                          std::array<float, 2>{54, 114}, std::array<float, 2>{293, 114}}) {
        canvas.paint(circle(c[0], c[1], 17), {}, PANEL, 0.85f);
        canvas.paint(outline(circle(c[0], c[1], 17), 1.6f), {}, line, 0.8f);
    }
    canvas.paint(rounded_box(326, 252, 634, 354, 8), {}, PANEL, 0.6f);
    canvas.paint(rounded_box(370, 414, 634, 456, 8), {}, PANEL, 0.6f);
}

// Median cut over the picture's colours: `count` representative colours.
std::vector<Colour> representative_colours(const Canvas& canvas, int32_t count) {
    // One counter for each six-bit colour, 64 * 64 * 64 in all. The key holds red in bits 12 to
    // 17, green in 6 to 11 and blue in 0 to 5, and is taken apart again in the same way below.
    std::vector<uint32_t> histogram(64 * 64 * 64, 0);
    for (int32_t y = 0; y < canvas.height(); ++y)
        for (int32_t x = 0; x < canvas.width(); ++x) {
            const Colour c = canvas.at(x, y);
            auto q = [](float v) {
                return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(std::lround(v)), 0, 63));
            };
            ++histogram[(q(c.r) * 64 + q(c.g)) * 64 + q(c.b)];
        }
    // A distinct colour and the number of pixels that have it.
    struct Item {
        int32_t channel[3];
        uint32_t weight;
    };
    std::vector<Item> items;
    for (uint32_t key = 0; key < histogram.size(); ++key)
        if (histogram[key] != 0)
            items.push_back({{static_cast<int32_t>(key >> 12), static_cast<int32_t>((key >> 6) & 63),
                              static_cast<int32_t>(key & 63)},
                             histogram[key]});
    std::vector<std::vector<Item>> boxes{items};
    // Begins with one box of all colours and splits one box in each round until there are enough.
    // Each box becomes one colour of the result.
    while (static_cast<int32_t>(boxes.size()) < count) {
        // Split the box with the widest spread, weighted by how much it covers.
        int32_t best = -1, axis = 0;
        double best_score = 0.0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].size() < 2)
                continue;
            uint64_t weight = 0;
            for (int32_t a = 0; a < 3; ++a) {
                int32_t low = 63, high = 0;
                for (const Item& item : boxes[b]) {
                    low = std::min(low, item.channel[a]);
                    high = std::max(high, item.channel[a]);
                }
                // The weight is the same for all three channels, so it is summed only in the first
                // round and then reused.
                if (a == 0)
                    for (const Item& item : boxes[b])
                        weight += item.weight;
                // The square root keeps a large flat area from winning on size alone. A spread of
                // 10 over 10000 pixels scores 1000, a spread of 40 over 400 pixels scores 800, and
                // a spread of 40 over 900 pixels would beat both with 1200.
                const double score = static_cast<double>(high - low) * std::sqrt(static_cast<double>(weight));
                if (score > best_score) {
                    best_score = score;
                    best = static_cast<int32_t>(b);
                    axis = a;
                }
            }
        }
        // No box holds two different colours any more, so the picture has fewer colours than asked
        // for and the result is shorter. menu_palette copes by repeating the last colour.
        if (best < 0)
            break;
        std::vector<Item>& box = boxes[static_cast<size_t>(best)];
        // Ties on the chosen channel are settled by the whole colour. std::sort does not keep the
        // order of equal items, so without this the split, and with it the palette, could differ
        // between libraries.
        std::sort(box.begin(), box.end(), [axis](const Item& a, const Item& b) {
            if (a.channel[axis] != b.channel[axis])
                return a.channel[axis] < b.channel[axis];
            return std::lexicographical_compare(a.channel, a.channel + 3, b.channel, b.channel + 3);
        });
        uint64_t total = 0, running = 0;
        for (const Item& item : box)
            total += item.weight;
        // Finds the point where half the pixels have been passed, while leaving at least one
        // colour on each side. Weights 5, 1, 1, 1 split after the first item, since 5 * 2 reaches
        // 8; weights 1, 1, 1, 5 never reach half within the loop and split after the third.
        size_t split = 1;
        for (size_t i = 0; i + 1 < box.size(); ++i) {
            running += box[i].weight;
            split = i + 1;
            if (running * 2 >= total)
                break;
        }
        // The upper part is copied and the box cut before push_back, because push_back may move
        // the boxes and leave the reference to this one dangling.
        std::vector<Item> upper(box.begin() + static_cast<std::ptrdiff_t>(split), box.end());
        box.resize(split);
        boxes.push_back(std::move(upper));
    }
    std::vector<Colour> out;
    for (const std::vector<Item>& box : boxes) {
        // The colour of a box is the mean of its items weighted by pixels, so it may have
        // fractions and need not occur in the picture.
        double sum[3] = {0, 0, 0}, weight = 0;
        for (const Item& item : box) {
            for (int32_t a = 0; a < 3; ++a)
                sum[a] += item.channel[a] * static_cast<double>(item.weight);
            weight += item.weight;
        }
        out.push_back({static_cast<float>(sum[0] / weight), static_cast<float>(sum[1] / weight),
                       static_cast<float>(sum[2] / weight)});
    }
    return out;
}

std::vector<Quiet> standard_quiet() {
    return {{40, 76, 600, 428}};
}

} // namespace

// The table is built on the first call and shared from then on. write_pictures goes through it
// twice, once for each kind of picture, so a design added here is written in both forms.
const std::vector<BackgroundDesign>& background_designs() {
    static const std::vector<BackgroundDesign> designs = [] {
        std::vector<BackgroundDesign> d;
        // Covers the ordinary screens, which have a frame and no logo. The splash and loading
        // screens at the end are added directly because they carry the logo and have no panels.
        auto add = [&](const char* file, Colour accent, int32_t motif, std::vector<Quiet> quiet,
                       void (*extra)(Canvas&, Colour) = nullptr) {
            d.push_back({file, accent, motif, std::move(quiet), false, true, extra});
        };
        // Title at (20, 20); the caption at y 115; badges at (90, 125) and (555, 125); rows from y 180,
        // 77 apart, between x 65 and 577; messages at y 80 or 390; OK and back at y 450.
        add("front_en\\front_end_gfx\\menu_screens\\sw\\controller_setup.lbm", TEAL, 0,
            {{86, 70, 554, 134}, {56, 172, 612, 440}}, controller_lanes);
        add(ds::BACKGROUND_JOYSTICK_CONFIGURATION, SKY, 1, {{40, 76, 600, 428}});
        const std::vector<Quiet> list = {{40, 84, 600, 330}, {40, 342, 600, 428}};
        add("front_en\\front_end_gfx\\menu_screens\\sw\\Load replay.lbm", SKY, 2, list);
        add("front_en\\front_end_gfx\\menu_screens\\sw\\save replay.lbm", MAGENTA, 2, list);
        add("front_en\\front_end_gfx\\menu_screens\\sw\\save game.lbm", ORANGE, 2, list);
        add("front_en\\front_end_gfx\\menu_screens\\sw\\load game.lbm", GREEN, 2, list);
        const Colour browser_accents[6] = {GREEN, ORANGE, CRIMSON, VIOLET, GOLD, TEAL};
        // The accents are picked by position, so there must be a colour in the array for each
        // browser background.
        for (size_t i = 0; i < ds::browser_backgrounds.size(); ++i)
            add(ds::browser_backgrounds[i], browser_accents[i], 2, list);
        // The in-game menus list each side's controllers at x 495 and 525.
        add("front_en\\front_end_gfx\\menu_screens\\sw\\In game menu.lbm", GOLD, 3,
            {{150, 80, 460, 428}, {480, 80, 620, 428}});
        add("front_en\\front_end_gfx\\menu_screens\\sw\\In game menu with difficulty setting.lbm", GOLD, 3,
            {{150, 80, 460, 360}, {150, 372, 460, 428}, {480, 80, 620, 428}});
        add("front_en\\front_end_gfx\\menu_screens\\sw\\results.lbm", CRIMSON, 1,
            {{60, 80, 580, 200}, {60, 212, 580, 428}});
        // The rounds: a heading, eight match rows from y 104 (a result's score line the last, down to
        // y 407) and a row of entries at y 448.
        add("front_en\\front_end_gfx\\menu_screens\\sw\\round results.lbm", GOLD, 1,
            {{40, 70, 600, 418}, {40, 430, 600, 470}});
        add(ds::BACKGROUND_KEY_CONFIGURATION, VIOLET, 1, standard_quiet());
        add(ds::BACKGROUND_WELCOME, GOLD, 0, {{200, 150, 440, 420}});
        add(ds::BACKGROUND_GAME_TYPE, ORANGE, 3, {{160, 100, 480, 420}});
        // The main menu's seven items stand centred on x 320 from y 158 to 398.
        add(ds::BACKGROUND_MAIN_MENU, GOLD, 2, {{190, 126, 450, 424}});
        add(ds::BACKGROUND_MATCH_SETTINGS, GREEN, 0, standard_quiet());
        add(ds::BACKGROUND_TEAM_SELECTION, CRIMSON, 0, {{30, 80, 310, 428}, {330, 80, 610, 428}});
        // The panels are painted after the pitch diagram, so they are placed clear of it: the
        // diagram spans x 82 to 472 and y 205 to 463, while the panels end at y 196 or begin at x
        // 498 or later.
        add(ds::BACKGROUND_TEAM_FORMATION, GREEN, 1,
            {{325, 18, 636, 196}, {498, 392, 636, 470}, {580, 222, 636, 300}}, formation_pitch);
        add(ds::BACKGROUND_FORMATION_ROLES, GREEN, 3, {{20, 76, 320, 420}, {326, 252, 634, 456}},
            roles_diagram);
        add(ds::BACKGROUND_SQUAD_EDITOR, CRIMSON, 2, {{30, 80, 280, 428}, {300, 80, 610, 428}});
        add(ds::BACKGROUND_CONFIGURATION, VIOLET, 0, standard_quiet());
        add(ds::BACKGROUND_SOUND_CONFIGURATION, MAGENTA, 1, standard_quiet());
        add(ds::BACKGROUND_HINTS, SKY, 3, {{110, 70, 530, 430}});
        add(ds::BACKGROUND_INFORMATION, SKY, 0, standard_quiet());
        // The difficulty's label ends at x 240, left of the kinds; the slider reaches x 540.
        add(ds::BACKGROUND_DIFFICULTY, ORANGE, 1, {{110, 100, 550, 420}});
        add(ds::BACKGROUND_OPTIONS, VIOLET, 2, standard_quiet());
        add(ds::BACKGROUND_REPLAY_MEMORY, VIOLET, 3, {{120, 120, 520, 380}});
        add(ds::BACKGROUND_MATCH_STATISTICS, CRIMSON, 2, {{40, 76, 600, 428}});
        add(ds::BACKGROUND_MEDICAL_REPORT, TEAL, 3, standard_quiet());
        add(ds::BACKGROUND_TRIBUNAL, CRIMSON, 3, standard_quiet());
        // The ladder: a heading row at y 78 and sixteen rows 21 apart.
        add(ds::BACKGROUND_LADDER, GREEN, 2, {{40, 70, 620, 444}});
        d.push_back({ds::BACKGROUND_DEMO_SPLASH, GOLD, 0, {}, true, true, nullptr});
        d.push_back({ds::LOADING_SCREEN, ORANGE, 2, {}, true, true, loading_marks});
        return d;
    }();
    return designs;
}

namespace {

// The order counts: the ground fills the canvas, a screen's extra drawing comes next, and the
// panels go over both. The logo or the frame is last, so that nothing covers it. Both output
// routes call this, which makes the two versions of a screen show the same picture.
Canvas paint_background(const BackgroundDesign& design) {
    Canvas canvas(WIDTH, HEIGHT);
    draw_ground(canvas, design);
    if (design.extra != nullptr)
        design.extra(canvas, design.accent);
    for (const Quiet& q : design.quiet)
        draw_quiet(canvas, q, design.accent);
    if (design.logo)
        draw_logo(canvas, 320, 220, design.accent);
    else
        draw_frame(canvas, design.accent);
    return canvas;
}

} // namespace

std::vector<uint32_t> draw_hw_background(const BackgroundDesign& design) {
    const Canvas canvas = paint_background(design);
    std::vector<uint32_t> out(size_t(WIDTH) * HEIGHT);
    // Stretches 0 to 63 over 0 to 255 with rounding: 63 gives 255 and 20 gives 81. The clamp
    // catches values that blending may have pushed out of range.
    auto byte = [](float six_bit) {
        return uint32_t(std::clamp(std::lround(six_bit * 255.0f / 63.0f), 0L, 255L));
    };
    for (int32_t y = 0; y < HEIGHT; ++y)
        for (int32_t x = 0; x < WIDTH; ++x) {
            const Colour c = canvas.at(x, y);
            // The alpha byte is always 0xFF, so the picture is fully opaque; red, green and blue
            // follow from high to low.
            out[size_t(y) * WIDTH + size_t(x)] = 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
        }
    return out;
}

bool write_hw_picture(const std::string& root, const std::string& game_name,
                      const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    orb::hwdisplay::TgaImage image;
    image.image_type = 2;
    image.width = width;
    image.height = height;
    image.bits_per_pixel = 32;
    // In a TGA descriptor the low four bits give the alpha depth, 8 here, and bit 5 puts the first
    // row at the top, which is the order of the pixels.
    image.descriptor = 0x28;
    image.pixels = pixels;
    // Bytes B, G, R, A, as the game reads them.
    std::vector<uint8_t> bytes;
    // Taking the lowest byte first turns the pixel 0xFF102030 into the bytes 30, 20, 10, FF.
    bytes.reserve(pixels.size() * 4);
    for (const uint32_t pixel : pixels)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(pixel >> shift));
    std::string packed = game_name;
    // The name is cut at its first dot, so the folders in it must not contain one. A name without
    // a dot is kept whole and just gains the extension.
    packed = packed.substr(0, packed.find('.')) + ".tfz";
    return write_game_file(root, game_name, image.save(32)) &&
           write_game_file(root, packed,
                           orb::base::encode_caz_image(uint32_t(width), uint32_t(height), bytes));
}

std::string hw_background_name(const char* software_name) {
    std::string name = software_name;
    if (const size_t at = name.find("\\sw\\"); at != std::string::npos)
        name.replace(at, 4, "\\hw\\");
    const size_t dot = name.rfind('.');
    // The dot counts as the start of an extension only if no backslash follows it; otherwise it
    // belongs to a folder and stays.
    if (dot != std::string::npos && name.find('\\', dot) == std::string::npos)
        name.resize(dot);
    return name + ".tga";
}

MenuPicture draw_background(const BackgroundDesign& design) {
    Canvas canvas = paint_background(design);

    // The accent and its light and dark shades always get an entry; the rest follow the picture.
    std::vector<Colour> own = {design.accent, mix(design.accent, WHITE, 0.45f), scale(design.accent, 0.5f),
                               mix(design.accent, WHITE, 0.8f)};
    // The four shades above come out of the same budget. With 62 slots, 58 are left for the
    // colours found in the picture.
    const std::vector<Colour> found =
        representative_colours(canvas, static_cast<int32_t>(menu_own_entries().size() - own.size()));
    own.insert(own.end(), found.begin(), found.end());
    MenuPicture picture;
    picture.palette = menu_palette(own);
    // Only black and the screen's own entries may be used, which keeps the picture off the
    // interface block and the tinted copies in the upper half.
    std::vector<uint8_t> usable = {pal::BLACK};
    usable.insert(usable.end(), menu_own_entries().begin(), menu_own_entries().end());
    picture.pixels = reduce_to_palette(canvas, picture.palette, usable, true);
    return picture;
}

// The order must match the rows of the weather table in palettes.cpp. The index is clamped in the
// same way as in match_palette, so a file and its palette always belong together.
const char* match_palette_file(int32_t weather) {
    static const char* const files[WEATHER_COUNT] = {"palette\\PAL_orb.lbm", "palette\\PAL_orb_d.lbm",
                                                     "palette\\PAL_orb_s.lbm", "palette\\PAL_orb_w.lbm"};
    return files[std::clamp(weather, 0, WEATHER_COUNT - 1)];
}

// The match's ground markers: 64 x 64, texel 0 transparent. A ring, or a disc with a cross for the
// pictures whose name ends in x; the target is rings; the arrows point in eight directions.
namespace {

constexpr int32_t MARKER_SIZE = 64;

std::vector<uint8_t> ring_marker(uint8_t colour, bool cross) {
    std::vector<uint8_t> texels(MARKER_SIZE * MARKER_SIZE, 0);
    for (int32_t y = 0; y < MARKER_SIZE; ++y)
        for (int32_t x = 0; x < MARKER_SIZE; ++x) {
            // The middle of texels 0 to 63 is 31.5, between two texels, which makes the ring
            // symmetrical.
            const float dx = x - 31.5f;
            const float dy = y - 31.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The ring is 7 texels thick. The outermost rows and columns are at least 31.5 from
            // the middle, so the picture's edge stays transparent.
            const bool on_ring = r >= 24 && r < 31;
            // Two diagonal strips, each limited to the space inside the ring; the texels between
            // them stay 0.
            const bool on_cross = cross && r < 24 && (std::fabs(dx - dy) < 4 || std::fabs(dx + dy) < 4);
            if (on_ring || on_cross)
                texels[y * MARKER_SIZE + x] = colour;
        }
    return texels;
}

std::vector<uint8_t> target_marker() {
    std::vector<uint8_t> texels(MARKER_SIZE * MARKER_SIZE, 0);
    for (int32_t y = 0; y < MARKER_SIZE; ++y)
        for (int32_t x = 0; x < MARKER_SIZE; ++x) {
            const float r = std::hypot(x - 31.5f, y - 31.5f);
            // Bands 6 texels wide alternate from a red middle. The last one, from 30 to 31, is
            // white and forms a thin rim.
            if (r < 31)
                texels[y * MARKER_SIZE + x] =
                    static_cast<int32_t>(r / 6) % 2 == 0 ? pal::MARKER_RED : pal::MARKER_WHITE;
        }
    return texels;
}

// An arrow from the middle towards direction `d` (eighths of a turn), in up to three shades along it.
std::vector<uint8_t> arrow_marker(int32_t d, const uint8_t shades[3]) {
    std::vector<uint8_t> texels(MARKER_SIZE * MARKER_SIZE, 0);
    // Direction 0 points up, since y grows downwards and the cosine is negated; 2 points right and
    // 4 down.
    const float angle = static_cast<float>(d) * 3.14159265f / 4;
    const float ux = std::sin(angle);
    const float uy = -std::cos(angle);
    for (int32_t y = 0; y < MARKER_SIZE; ++y)
        for (int32_t x = 0; x < MARKER_SIZE; ++x) {
            const float px = x - 31.5f;
            const float py = y - 31.5f;
            // Turns the texel's position into distances along and across the arrow, so that one
            // description of the shape serves all eight directions.
            const float along = px * ux + py * uy;  // towards the tip
            const float across = px * uy - py * ux; // to the side
            const bool shaft = along > -26 && along < 8 && std::fabs(across) < 5;
            // The head is about 15 texels wide to each side at its base, where along is 8, and
            // narrows to nothing at 30.
            const bool head = along >= 8 && along < 30 && std::fabs(across) < (30 - along) * 0.7f;
            if (shaft || head)
                texels[y * MARKER_SIZE + x] =
                    shades[std::clamp(static_cast<int32_t>((along + 26) / 19), 0, 2)];
        }
    return texels;
}

bool write_marker(const std::string& root, const std::string& name, const std::vector<uint8_t>& texels) {
    // No colour map is passed, because the texels are indices into whichever match palette is in
    // use. An empty result from the encoder counts as failure.
    const std::vector<uint8_t> file =
        orb::gfx2d::encode_lbm(texels.data(), MARKER_SIZE, MARKER_SIZE, MARKER_SIZE, PLANES, nullptr, 0);
    return !file.empty() && write_game_file(root, "game_gfx\\software\\" + name + ".lbm", file);
}

bool write_markers(const std::string& root) {
    const struct {
        const char* name;
        uint8_t colour;
        bool cross;
    } rings[] = {{"redx", pal::MARKER_RED, true},      {"yello", pal::MARKER_YELLOW, false},
                 {"yellox", pal::MARKER_YELLOW, true}, {"blue", pal::MARKER_BLUE, false},
                 {"silv", pal::MARKER_SILVER, false},  {"orange", pal::MARKER_ORANGE, false},
                 {"black", pal::MARKER_BLACK, false}};
    for (const auto& ring : rings)
        if (!write_marker(root, ring.name, ring_marker(ring.colour, ring.cross)))
            return false;
    if (!write_marker(root, "target2", target_marker()))
        return false;
    const uint8_t kick_shades[3] = {pal::ARROW_SHADE_FIRST, pal::ARROW_SHADE_FIRST + 1,
                                    pal::ARROW_SHADE_LAST};
    const uint8_t pass_shades[3] = {pal::MARKER_GREEN, pal::MARKER_GREEN, pal::MARKER_WHITE};
    char name[16];
    for (int32_t d = 0; d < 8; ++d) {
        // The kick pictures are numbered from 1 with four digits and the pass pictures from 0 with
        // one, so direction 0 is kick0001 and pass0.
        std::snprintf(name, sizeof name, "kick%04d", d + 1);
        if (!write_marker(root, name, arrow_marker(d, kick_shades)))
            return false;
        std::snprintf(name, sizeof name, "pass%d", d);
        if (!write_marker(root, name, arrow_marker(d, pass_shades)))
            return false;
    }
    return true;
}

// The kick-power gauge's pictures in the HUD's colours, texel 0 transparent: two bars 470 x 10 lit from
// above, the caps that close the gauge at both ends, and the marker riding the fill's end.
constexpr int32_t BAR_LENGTH = 470;
constexpr int32_t BAR_HEIGHT = 10;
constexpr int32_t CAP_WIDTH = 6;
constexpr int32_t CAP_HEIGHT = 16;
constexpr int32_t POINTER_WIDTH = 7;
constexpr int32_t POINTER_HEIGHT = 18;

std::vector<uint8_t> power_bar(uint8_t light, uint8_t body, uint8_t shade) {
    std::vector<uint8_t> texels(BAR_LENGTH * BAR_HEIGHT);
    for (int32_t y = 0; y < BAR_HEIGHT; ++y) {
        // From the top, the ten rows are one of rim, two light, four body, two shade and one of
        // rim. The rim is tested first because row 9 would also pass the shade test.
        const uint8_t colour = y == 0 || y == BAR_HEIGHT - 1 ? pal::HUD_FIRST
                               : y <= 2                      ? light
                               : y >= BAR_HEIGHT - 3         ? shade
                                                             : body;
        std::fill_n(texels.begin() + y * BAR_LENGTH, BAR_LENGTH, colour);
        // A notch every tenth of the bar, so its fill can be read at a glance.
        for (int32_t x = BAR_LENGTH / 10; x < BAR_LENGTH; x += BAR_LENGTH / 10)
            if (y > 0 && y < BAR_HEIGHT - 1)
                texels[y * BAR_LENGTH + x] = pal::HUD_FIRST + 2;
    }
    return texels;
}

std::vector<uint8_t> bar_caps(uint8_t accent) {
    std::vector<uint8_t> texels(CAP_WIDTH * CAP_HEIGHT);
    for (int32_t y = 0; y < CAP_HEIGHT; ++y)
        for (int32_t x = 0; x < CAP_WIDTH; ++x) {
            const bool rim = x == 0 || x == CAP_WIDTH - 1 || y == 0 || y == CAP_HEIGHT - 1;
            texels[y * CAP_WIDTH + x] = rim                ? pal::HUD_FIRST
                                        : x == 2 || x == 3 ? accent
                                                           : pal::HUD_SLATE_LAST;
        }
    return texels;
}

std::vector<uint8_t> bar_pointer() {
    std::vector<uint8_t> texels(POINTER_WIDTH * POINTER_HEIGHT, 0);
    for (int32_t y = 0; y < POINTER_HEIGHT; ++y)
        for (int32_t x = 0; x < POINTER_WIDTH; ++x) {
            // A slim white post with a dark rim, pointed at both ends.
            const int32_t inset = y < 3 ? 3 - y : y >= POINTER_HEIGHT - 3 ? y - (POINTER_HEIGHT - 4) : 0;
            // The inset is 3, 2, 1 in the first three rows and 1, 2, 3 in the last three, so the
            // tips are a single column wide. What lies outside stays transparent.
            if (x < inset || x >= POINTER_WIDTH - inset)
                continue;
            const bool rim =
                x == inset || x == POINTER_WIDTH - 1 - inset || y == 0 || y == POINTER_HEIGHT - 1;
            texels[y * POINTER_WIDTH + x] = rim ? pal::HUD_FIRST : pal::HUD_WHITE;
        }
    return texels;
}

bool write_power_bars(const std::string& root) {
    // Any weather would do, as these bars use only HUD entries and match_palette gives those the
    // same colours each time.
    const Palette palette = match_palette(0);
    const auto write = [&](const char* name, const std::vector<uint8_t>& texels, int32_t width,
                           int32_t height) {
        const std::vector<uint8_t> file =
            orb::gfx2d::encode_bmp(texels.data(), width, height, width, palette.data());
        return !file.empty() && write_game_file(root, std::string("game_gfx\\software\\") + name, file);
    };
    return write("powerbar_yellow.bmp", power_bar(pal::HUD_WHITE, pal::HUD_GOLD_LIGHT, pal::HUD_GOLD),
                 BAR_LENGTH, BAR_HEIGHT) &&
           write("powerbar_orange.bmp", power_bar(pal::HUD_GOLD_LIGHT, pal::HUD_ORANGE, pal::HUD_RED),
                 BAR_LENGTH, BAR_HEIGHT) &&
           write("powerbar_yellow_vert_ends.bmp", bar_caps(pal::HUD_GOLD_LIGHT), CAP_WIDTH, CAP_HEIGHT) &&
           write("powerbar_orange_vert_ends.bmp", bar_caps(pal::HUD_ORANGE), CAP_WIDTH, CAP_HEIGHT) &&
           write("powerbar_marker.bmp", bar_pointer(), POINTER_WIDTH, POINTER_HEIGHT);
}

// The rating bars: a rounded, lit tube from the interface colours. Drawing copies the first part of it
// and repeats the last column past its width, so the right end stays open.
bool write_rating_bar(const std::string& root, const char* name, Colour light, Colour dark) {
    // The local height of 14 hides the gauge's BAR_HEIGHT of 10 inside this function.
    constexpr int32_t BAR_WIDTH = 200;
    constexpr int32_t BAR_HEIGHT = 14;
    // No own colours are given, so those entries stay at zero; the reduction below is limited to
    // the interface entries for that reason.
    static const Palette palette = menu_palette({});
    Canvas canvas(BAR_WIDTH, BAR_HEIGHT);
    for (int32_t y = 0; y < BAR_HEIGHT; ++y)
        for (int32_t x = 0; x < BAR_WIDTH; ++x) {
            const float t = static_cast<float>(y) / (BAR_HEIGHT - 1);
            // A highlight a third of the way down, shading to the dark colour at the foot.
            const float glow = std::exp(-std::pow((t - 0.3f) * 4.0f, 2.0f));
            Colour c = mix(mix(light, dark, t), Colour{255, 255, 255}, glow * 0.35f);
            // The dark rim runs along the top, the foot and the left side only.
            if (y == 0 || y == BAR_HEIGHT - 1 || x == 0)
                c = scale(dark, 0.45f);
            canvas.put(x, y, c);
        }
    const std::vector<uint8_t> pixels = reduce_to_palette(canvas, palette, interface_entries(), true);
    const std::vector<uint8_t> file =
        orb::gfx2d::encode_bmp(pixels.data(), BAR_WIDTH, BAR_HEIGHT, BAR_WIDTH, palette.data());
    return !file.empty() &&
           write_game_file(root, std::string("front_en\\front_end_gfx\\Powerbar_gfx\\") + name, file);
}

bool write_rating_bars(const std::string& root) {
    const struct {
        const char* name;
        Colour light;
        Colour dark;
    } bars[] = {{"powerbar.bmp", {250, 200, 70}, {190, 110, 20}},
                {"pb_red.bmp", {240, 90, 70}, {150, 30, 30}},
                {"pb_green.bmp", {120, 220, 100}, {40, 130, 50}},
                {"pb_install_empty.bmp", {80, 90, 110}, {40, 46, 60}},
                {"pb_install_filled.bmp", {110, 180, 250}, {40, 90, 170}}};
    for (const auto& bar : bars)
        if (!write_rating_bar(root, bar.name, bar.light, bar.dark))
            return false;
    return true;
}

} // namespace

// Returns false as soon as a picture cannot be encoded or written. Files written before that stay
// in place.
bool write_pictures(const std::string& root) {
    if (!write_markers(root) || !write_power_bars(root) || !write_ground_pictures(root) ||
        !write_rating_bars(root))
        return false;
    for (const BackgroundDesign& design : background_designs()) {
        const MenuPicture picture = draw_background(design);
        const std::vector<uint8_t> file = orb::gfx2d::encode_lbm(picture.pixels.data(), WIDTH, HEIGHT, WIDTH,
                                                                 PLANES, picture.palette.data(), 256);
        if (file.empty() || !write_game_file(root, design.file, file))
            return false;
    }
    for (const BackgroundDesign& design : background_designs()) {
        const std::vector<uint32_t> pixels = draw_hw_background(design);
        if (!write_hw_picture(root, hw_background_name(design.file), pixels, WIDTH, HEIGHT))
            return false;
    }
    // The match palettes: only the colour map matters, so the picture is a small swatch of the ramps.
    for (int32_t weather = 0; weather < WEATHER_COUNT; ++weather) {
        const Palette palette = match_palette(weather);
        // 16 * 16 is exactly 256 pixels, so the count from 0 to 255 shows each palette entry once.
        std::vector<uint8_t> swatch(16 * 16);
        std::iota(swatch.begin(), swatch.end(), 0);
        const std::vector<uint8_t> file =
            orb::gfx2d::encode_lbm(swatch.data(), 16, 16, 16, PLANES, palette.data(), 256);
        if (file.empty() || !write_game_file(root, match_palette_file(weather), file))
            return false;
    }
    return true;
}

} // namespace assetgen
