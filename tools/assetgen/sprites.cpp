/*
 * Draws the interface and match sprites from geometric shapes and writes them out in two forms.
 * The drawing functions paint on a clear Canvas and end in icon or hud, which encode it against
 * the menu or the match palette. sprite_set_designs gathers the encoded frames into sets, in which
 * a frame's position is its number. write_sprites then stores each set as a packed bank and,
 * through build_hw_sprite_sheet, as square pages of 32-bit texels with a record for each frame.
 * The pages are decoded from the packed frames, so both forms show the same pixels.
 */
#include "assetgen/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "assetgen/assetgen.h"
#include "assetgen/canvas.h"
#include "assetgen/palettes.h"
#include "assetgen/pictures.h"
#include "base/data_set.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette_map.h"
#include "gfx2d/sprite_sets.h"

namespace assetgen {
namespace ds = orb::data_set;
namespace pal = orb::gfx2d::palette_map;

namespace {

// Angles in the drawing code are in radians; y grows downward, so -PI / 2 points up when fed
// through cos and sin.
constexpr float PI = 3.14159265f;
// Clear texels round each frame of a hardware page, so filtering never reaches a neighbour.
constexpr int32_t HW_SPRITE_PADDING = 1;

// Writes the lowest byte first whatever the host's byte order: 0x0102 comes out as 02 01 00 00.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}
// Front-end font face for words drawn into sprites: the smallest white face.
constexpr int32_t WORD_FACE = 5;

// Built on the first call and kept, as nearly every colour lookup for an icon goes through it. The
// match palette below is held the same way.
const Palette& menu_colours() {
    static const Palette palette = menu_palette({});
    return palette;
}
const Palette& match_colours() {
    static const Palette palette = match_palette(0);
    return palette;
}
// Colours are fetched by palette index and not written as free values, so what is painted starts
// from shades the palette holds. ic reads the menu palette and hc the match palette; an index for
// one means nothing in the other.
Colour ic(int32_t index) {
    return palette_colour(menu_colours(), index);
}
Colour hc(int32_t index) {
    return palette_colour(match_colours(), index);
}
// Steps count up from dark to light as the drawings use them: 0 serves for rims and 7 for symbols.
// The step is added to the first index with no range check.
Colour slate(int32_t step) {
    return ic(pal::ICON_SLATE_FIRST + step);
}
Colour hud_slate(int32_t step) {
    return hc(pal::HUD_FIRST + step);
}

// Starts fully clear, so whatever a drawing leaves unpainted stays transparent in the sprite.
Canvas blank(int32_t width, int32_t height) {
    return Canvas(width, height, {}, 0.0f);
}
// The palette and the permitted entries must belong together: a canvas painted with ic or slate
// colours ends here, one painted with hc or hud_slate colours ends in hud. The hot spot is the
// pixel that lands on the position at which the sprite is drawn, by default the top left corner.
std::vector<uint8_t> icon(const Canvas& canvas, int32_t hot_x = 0, int32_t hot_y = 0) {
    return make_sprite(canvas, menu_colours(), interface_entries(), hot_x, hot_y);
}
std::vector<uint8_t> hud(const Canvas& canvas, int32_t hot_x = 0, int32_t hot_y = 0) {
    return make_sprite(canvas, match_colours(), hud_entries(), hot_x, hot_y);
}

// The interface's button look: an inked rim round a two-tone face, slate or (lit) gold.
struct Look {
    // The aggregates below fill these by position, so the order of rim, top, bottom and symbol
    // must stay as it is.
    Colour rim, top, bottom, symbol;
};
Look button_look(bool lit) {
    // Lighting a button swaps the symbol from the lightest slate to the darkest as well, because
    // the face turns from dark slate to bright gold.
    if (lit)
        return {ic(pal::ICON_GOLD_DARK), ic(pal::ICON_GOLD_LIGHT), ic(pal::ICON_GOLD), slate(0)};
    return {slate(0), slate(4), slate(3), slate(7)};
}
Look hud_look() {
    return {hud_slate(0), hud_slate(3), hud_slate(2), hud_slate(7)};
}

// Paints the whole box in the rim colour first and then a face 1.5 pixels smaller on each side,
// which leaves the rim showing. The corner radius shrinks by the same 1.5 to keep the rim even
// round the corners, and is held at zero so that a small radius cannot turn negative.
void plate(Canvas& c, float l, float t, float r, float b, float radius, const Look& look) {
    c.paint(rounded_box(l, t, r, b, radius), {}, look.rim);
    const float middle = (t + b) * 0.5f;
    // The colour is chosen for each point by height, which gives a hard change of tone at half
    // height: on a plate from 0 to 24, y 11.5 takes the top colour and 12.5 the bottom one.
    c.paint(rounded_box(l + 1.5f, t + 1.5f, r - 1.5f, b - 1.5f, std::max(radius - 1.5f, 0.0f)), {},
            [&](float, float y) { return y < middle ? look.top : look.bottom; });
}

// Arrow head pointing along `angle` (0 right, pi/2 down) centred at (cx, cy).
Shape chevron(float cx, float cy, float size, float angle) {
    // The head is laid out pointing right, with its tip 0.55 of the size ahead of the centre and
    // its back 0.4 behind, and is then turned about that centre. For size 10 at (12.5, 12) the tip
    // lies at x 18 and the back at x 8.5 before turning.
    return turned(polygon({{cx + size * 0.55f, cy},
                           {cx - size * 0.4f, cy - size * 0.6f},
                           {cx - size * 0.4f, cy + size * 0.6f}}),
                  cx, cy, -angle);
}

// Two discs of radius 11.5 and 10 play the part that plate plays for square buttons. The arrow is
// centred half a pixel to the right of the disc whatever its angle.
std::vector<uint8_t> round_button(float angle, bool lit) {
    Canvas c = blank(24, 24);
    const Look look = button_look(lit);
    c.paint(circle(12, 12, 11.5f), {}, look.rim);
    c.paint(circle(12, 12, 10), {}, [&](float, float y) { return y < 12 ? look.top : look.bottom; });
    c.paint(chevron(12.5f, 12, 10, angle), {}, look.symbol);
    return icon(c);
}

// The controls' tracks: a sunken groove with tick marks (horizontal) or a plain channel (vertical).
std::vector<uint8_t> track(int32_t length, bool vertical, bool lit) {
    // The length runs down the sprite for a vertical track and across it for a horizontal one; the
    // other side is fixed at 14 or 16 pixels. The extra height of the horizontal track makes room
    // for the tick marks under its groove.
    const int32_t w = vertical ? 14 : length, h = vertical ? length : 16;
    Canvas c = blank(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Only this border changes when the track is lit; the bed and the groove painted over it stay
    // the same.
    c.paint(rounded_box(0, 0, fw, fh, 6), {}, lit ? ic(pal::ICON_GOLD_DARK) : slate(0));
    c.paint(rounded_box(2, 2, fw - 2, fh - 2, 5), {}, slate(1));
    if (vertical) {
        c.paint(rounded_box(5.5f, 4, 8.5f, fh - 4, 1.5f), {}, slate(0));
    } else {
        c.paint(rounded_box(4, 6.5f, fw - 4, 9.5f, 1.5f), {}, slate(0));
        // Eleven marks split the track into ten equal steps, starting 7 pixels in from either end,
        // which is half the width of the 14 pixel thumb. At length 200 they stand at 7, 25.6, 44.2
        // and so on to 193. Marks 0, 5 and 10 reach lower than the others.
        for (int32_t i = 0; i <= 10; ++i) {
            const float x = 7 + (fw - 14) * static_cast<float>(i) / 10.0f;
            c.paint(rounded_box(x - 0.5f, 11.5f, x + 0.5f, i % 5 == 0 ? 14.5f : 13.0f, 0), {}, slate(4));
        }
    }
    return icon(c);
}

std::vector<uint8_t> thumb(bool vertical, bool lit) {
    const int32_t w = 14, h = vertical ? 24 : 22;
    Canvas c = blank(w, h);
    plate(c, 0, 0, static_cast<float>(w), static_cast<float>(h), 4, button_look(lit));
    const Colour grip = lit ? slate(0) : slate(6);
    // Three grip lines, 3 pixels apart and centred on the thumb, lie across its direction of
    // travel. The horizontal thumb has them at x 4, 7 and 10, the vertical one at y 9, 12 and 15.
    for (int32_t i = -1; i <= 1; ++i) {
        const float m = static_cast<float>(vertical ? h : w) * 0.5f + static_cast<float>(i) * 3.0f;
        if (vertical)
            c.paint(rounded_box(3.5f, m - 0.6f, 10.5f, m + 0.6f, 0), {}, grip);
        else
            c.paint(rounded_box(m - 0.6f, 5, m + 0.6f, static_cast<float>(h) - 5, 0), {}, grip);
    }
    return icon(c);
}

// The same build as round_button at two thirds of the size, with the rim narrowed to 1.2 pixels.
std::vector<uint8_t> small_arrow(float angle, bool lit) {
    Canvas c = blank(16, 16);
    const Look look = button_look(lit);
    c.paint(circle(8, 8, 7.6f), {}, look.rim);
    c.paint(circle(8, 8, 6.4f), {}, [&](float, float y) { return y < 8 ? look.top : look.bottom; });
    c.paint(chevron(8.3f, 8, 7, angle), {}, look.symbol);
    return icon(c);
}

// The symbol is passed in as a function because its ink depends on the look, which is chosen here;
// the caller only places the shapes, on a canvas whose centre is (26, 12).
std::vector<uint8_t> wide_button(const std::function<void(Canvas&, Colour)>& symbol, bool lit) {
    Canvas c = blank(52, 24);
    const Look look = button_look(lit);
    plate(c, 0, 0, 52, 24, 7, look);
    symbol(c, look.symbol);
    return icon(c);
}

// Two strokes share the point at the bottom of the tick, so they join without a gap. All measures
// scale with size: at size 10 the short stroke runs 3.8 across and the long one 6.7.
void tick(Canvas& c, float cx, float cy, float size, Colour colour) {
    c.paint(capsule(cx - size * 0.5f, cy, cx - size * 0.12f, cy + size * 0.38f, size * 0.22f), {}, colour);
    c.paint(capsule(cx - size * 0.12f, cy + size * 0.38f, cx + size * 0.55f, cy - size * 0.4f, size * 0.22f),
            {}, colour);
}

// The size is not the full extent: the stroke centres reach 0.4 of it each way, so a cross of size
// 10 spans 8 pixels plus the thickness of its strokes.
void cross(Canvas& c, float cx, float cy, float size, Colour colour) {
    c.paint(capsule(cx - size * 0.4f, cy - size * 0.4f, cx + size * 0.4f, cy + size * 0.4f, size * 0.22f), {},
            colour);
    c.paint(capsule(cx - size * 0.4f, cy + size * 0.4f, cx + size * 0.4f, cy - size * 0.4f, size * 0.22f), {},
            colour);
}

// ---------------------------------------------------------------------------------------------------
// Badges: a shield in the club's colours with an emblem of its own.

std::vector<uint8_t> badge(int32_t club) {
    // The club number fixes everything here: its two colours come from the palette map, and the
    // emblem is the number modulo 8, so clubs 1 and 9 carry the same stripe and can differ only in
    // colour.
    Canvas c = blank(48, 56);
    const Colour main = ic(pal::club_main_colour(club)), trim = ic(pal::club_trim_colour(club));
    // Builds the outline at a given inset, so that three calls give rim, trim and field one inside
    // the other. The bottom point rises 1.6 times as fast as the sides move in, which keeps the
    // border about as thick along the slanting edges. At inset 4.5 the sides stand at 7.5 and 40.5
    // and the point at 45.8 instead of 53.
    auto shield = [](float inset) {
        return unite(rounded_box(3 + inset, 3 + inset, 45 - inset, 30, 6 - inset * 0.5f),
                     polygon({{3 + inset, 24},
                              {45 - inset, 24},
                              {45 - inset, 30},
                              {24, 53 - inset * 1.6f},
                              {3 + inset, 30}}));
    };
    c.paint(shield(0), {}, slate(0));
    c.paint(shield(2), {}, trim);
    const Shape field = shield(4.5f);
    c.paint(field, {}, main);
    // Emblems are drawn larger than the shield and clipped to its field here, so they run cleanly
    // to the edge and never cover the trim or the rim.
    auto on_field = [&](Shape s, Colour colour) { c.paint(intersect(s, field), {}, colour); };
    switch (club % 8) {
    case 0:
        on_field(rounded_box(0, 20, 48, 30, 0), trim);
        break; // band
    case 1:
        on_field(rounded_box(19, 0, 29, 56, 0), trim);
        break; // stripe
    case 2:
        on_field(polygon({{4, 30}, {24, 14}, {44, 30}, {44, 40}, {24, 24}, {4, 40}}), trim);
        break; // chevron
    case 3: {  // star
        std::vector<std::array<float, 2>> star;
        // Ten corners, 36 degrees apart, alternate between radius 12 and radius 5, which makes
        // five points. The first sits at -90 degrees, so the star stands upright with its top at
        // (24, 14).
        for (int32_t i = 0; i < 10; ++i) {
            const float a = -PI / 2 + static_cast<float>(i) * PI / 5;
            const float r = i % 2 == 0 ? 12.0f : 5.0f;
            star.push_back({24 + r * std::cos(a), 26 + r * std::sin(a)});
        }
        on_field(polygon(star), trim);
        break;
    }
    case 4:
        on_field(outline(circle(24, 26, 9), 4), trim);
        break; // ring
    case 5:
        on_field(capsule(0, 4, 48, 52, 9), trim);
        break; // sash
    case 6:    // two stripes
        on_field(rounded_box(12, 0, 18, 56, 0), trim);
        on_field(rounded_box(30, 0, 36, 56, 0), trim);
        break;
    default: // quartered
        on_field(rounded_box(0, 0, 24, 24, 0), trim);
        on_field(rounded_box(24, 24, 48, 56, 0), trim);
        break;
    }
    // A shine along the top edge.
    c.paint(intersect(field, capsule(10, 9, 38, 9, 2)), {}, mix(main, slate(7), 0.5f), 0.5f);
    return icon(c);
}

// ---------------------------------------------------------------------------------------------------
// The menu cursor and the focus glow.

std::vector<uint8_t> cursor() {
    Canvas c = blank(16, 22);
    const std::vector<std::array<float, 2>> arrow = {{1, 1},      {1, 17},    {5, 13.5f}, {8, 20},
                                                     {11, 18.8f}, {8, 12.5f}, {13, 12.5f}};
    // The dark arrow and its outline form the border, and the smaller light arrow goes on top, so
    // the cursor can be told from both light and dark backgrounds. The hot spot stays at (0, 0),
    // one pixel up and left of the tip.
    c.paint(polygon(arrow), {}, slate(0));
    c.paint(outline(polygon(arrow), 1.6f), {}, slate(0));
    c.paint(polygon({{2.5f, 4.2f},
                     {2.5f, 14},
                     {5.4f, 11.3f},
                     {8.4f, 17.8f},
                     {9.6f, 17.2f},
                     {6.6f, 10.8f},
                     {10, 10.8f}}),
            {}, slate(7));
    return icon(c);
}

std::vector<uint8_t> highlight() {
    Canvas c = blank(240, 28);
    const Shape glow = rounded_box(2, 2, 238, 26, 11);
    // Levels from the shape's depth: the middle lightest, soft toward the edges.
    for (int32_t y = 0; y < 28; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            // The shape's value is negative inside, so its negation is the distance to the nearest
            // edge. It is sampled at the pixel's centre, hence the added halves.
            const float depth = -glow(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // The level starts at 0.08 just inside the edge, climbs with depth and levels off at
            // 0.5 from 9 pixels in. At depth 4.5 it is 0.5 * 0.42 + 0.08 = 0.29. Outside the box
            // it is zero, which leaves the pixel clear.
            const float level = depth <= 0.0f ? 0.0f : std::min(depth / 9.0f, 1.0f) * 0.42f + 0.08f;
            c.put(x, y, {}, depth <= 0.0f ? 0.0f : level);
        }
    // The frame holds strengths and not palette entries, so it must also be listed as blended in
    // its set; otherwise build_hw_sprite_sheet would look its levels up as colours.
    return make_blend_sprite(c, 0, 0);
}

// ---------------------------------------------------------------------------------------------------
// Controller pictures: a plate with the device on its left and room for the name on its right.

void draw_device(Canvas& c, int32_t kind, Colour ink, Colour face) {
    // The body of each device is painted in face and its details over it in ink. Kind 4 has no
    // case of its own and comes out as the keyboard, like any number other than 1 to 3.
    switch (kind) {
    case 1: // joystick
        c.paint(ellipse(14, 22, 9, 3.5f), {}, face);
        c.paint(capsule(14, 21, 15.5f, 9, 2.8f), {}, face);
        c.paint(circle(16, 7.5f, 3.8f), {}, face);
        c.paint(circle(19.5f, 20.5f, 1.3f), {}, ink);
        break;
    case 2: // game pad
        c.paint(
            unite(rounded_box(3, 8, 27, 20, 5), unite(circle(6.5f, 18.5f, 4.5f), circle(23.5f, 18.5f, 4.5f))),
            {}, face);
        c.paint(rounded_box(7, 12.6f, 13, 14.4f, 0), {}, ink);
        c.paint(rounded_box(9.1f, 10.5f, 10.9f, 16.5f, 0), {}, ink);
        c.paint(circle(19.5f, 12, 1.5f), {}, ink);
        c.paint(circle(23, 15.5f, 1.5f), {}, ink);
        break;
    case 3: // the hub for four controllers
        c.paint(rounded_box(5, 4, 25, 24, 4), {}, face);
        // The remainder gives the column and the quotient the row, so the four sockets land at x
        // 10 and 20 and y 9 and 19.
        for (int32_t i = 0; i < 4; ++i)
            c.paint(circle(10 + static_cast<float>(i % 2) * 10, 9 + static_cast<float>(i / 2) * 10, 2.4f), {},
                    ink);
        break;
    default: // keyboard
        c.paint(rounded_box(2, 7, 28, 22, 3), {}, face);
        // The keys are 3.2 wide at a pitch of 4.8, and the middle row is shifted by 1.2 as on a
        // real keyboard. The space bar below is painted separately.
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t key = 0; key < 5; ++key)
                c.paint(rounded_box(4.5f + key * 4.8f + (row == 1 ? 1.2f : 0), 9.5f + row * 3.8f,
                                    7.7f + key * 4.8f + (row == 1 ? 1.2f : 0), 11.9f + row * 3.8f, 0.4f),
                        {}, ink);
        c.paint(rounded_box(9, 18.5f, 21, 20.2f, 0.5f), {}, ink);
        break;
    }
}

// 126 x 28 from the entry's x, y: the name is printed at (x + 30, y + 9).
std::vector<uint8_t> controller_picture(int32_t kind, bool lit) {
    Canvas c = blank(126, 28);
    const Look look = button_look(lit);
    plate(c, 0, 0, 126, 28, 7, look);
    // A recessed field for the name; it begins at x 28, just left of where the text is printed,
    // and leaves the area before it to the device.
    c.paint(rounded_box(28, 3, 123, 25, 5), {}, lit ? ic(pal::ICON_GOLD_DARK) : slate(1));
    // The ink is the colour of the name's field, so the details of the device look like holes cut
    // into it. The device's body takes the symbol colour of the look.
    draw_device(c, kind, lit ? ic(pal::ICON_GOLD_DARK) : slate(1), look.symbol);
    return icon(c);
}

// ---------------------------------------------------------------------------------------------------
// The running figure.

std::vector<uint8_t> runner(int32_t frame) {
    Canvas c = blank(36, 44);
    // The frames divide one full stride evenly, and the frame after the last would equal frame 0,
    // so the run loops without a jump. The cast comes before the division; whole numbers would
    // give 0 for every frame.
    const float phase = static_cast<float>(frame) / ds::caric_frames::RUN_COUNT * 2 * PI;
    // The swing runs from -1 to 1 once per stride, while the absolute cosine peaks twice. The body
    // is therefore lifted by the full 1.5 pixels when the legs pass each other and sits lowest,
    // with the hip at y 25, when they are furthest apart.
    const float swing = std::sin(phase), bob = std::fabs(std::cos(phase)) * 1.5f;
    const Colour skin = ic(pal::ICON_SKIN), shade = ic(pal::ICON_SKIN_SHADE), shirt = ic(pal::ICON_GOLD);
    const Colour shorts = slate(1), socks = slate(6), ink = slate(0);
    const float hip_x = 18, hip_y = 25 - bob;
    // Angle 0 hangs straight down and a positive angle swings to the right, the way the figure
    // runs. The far end is returned so that a shin can start at its knee and the ball can follow
    // the hand.
    auto limb = [&](float x0, float y0, float angle, float length, float width, Colour colour) {
        const float x1 = x0 + std::sin(angle) * length, y1 = y0 + std::cos(angle) * length;
        c.paint(capsule(x0, y0, x1, y1, width), {}, colour);
        return std::array<float, 2>{x1, y1};
    };
    // Far limbs first, darker.
    const auto far_knee = limb(hip_x, hip_y, -swing * 0.8f, 8, 3.4f, shade);
    limb(far_knee[0], far_knee[1], -swing * 0.8f - 0.6f + std::max(-swing, 0.0f) * 0.9f, 9, 3, socks);
    // Each arm swings against the leg on its own side: this far arm takes the swing with a plus
    // sign where the far leg has a minus. The near pair is the other way round.
    limb(hip_x + 1, hip_y - 12, swing * 0.9f, 7, 2.6f, shade);
    // The shirt and the shorts are painted between the far and the near limbs, so they hide the
    // far joints while the near leg and arm lie over them. The order of these calls is what gives
    // the figure its depth.
    c.paint(rounded_box(hip_x - 5, hip_y - 15, hip_x + 5, hip_y - 1, 3), {}, shirt);
    c.paint(rounded_box(hip_x - 5, hip_y - 3, hip_x + 5, hip_y + 2, 1.5f), {}, shorts);
    const auto knee = limb(hip_x, hip_y, swing * 0.8f, 8, 3.6f, skin);
    // The shin trails the thigh by 0.6 radians and is thrown forward by up to 0.9 only while the
    // leg swings ahead. At swing 1 the thigh is at 0.8 and the shin at 1.1; at swing -1 they are
    // at -0.8 and -1.4, with the heel kicked up behind.
    limb(knee[0], knee[1], swing * 0.8f - 0.6f + std::max(swing, 0.0f) * 0.9f, 9, 3.2f, socks);
    const auto hand = limb(hip_x - 1, hip_y - 12, -swing * 0.9f, 7, 2.8f, skin);
    // The ball under the near arm, the head above.
    c.paint(turned(ellipse(hand[0] + 2, hand[1] - 1, 4.2f, 2.8f), hand[0] + 2, hand[1] - 1, -0.5f), {},
            ic(pal::ICON_RED));
    c.paint(circle(hip_x + 1, hip_y - 19.5f, 4.4f), {}, skin);
    // Hair is a circle slightly larger than the head, cut off one pixel above the head's centre.
    // The cut is measured from the hip, so it rises and falls with the body.
    c.paint(intersect(circle(hip_x + 1, hip_y - 19.5f, 4.6f), rounded_box(0, 0, 36, hip_y - 20.5f, 0)), {},
            ic(pal::HAIR_BROWN));
    c.paint(circle(hip_x + 3.4f, hip_y - 19.5f, 0.8f), {}, ink);
    return icon(c);
}

// ---------------------------------------------------------------------------------------------------
// Formation screen pieces.

std::vector<uint8_t> player_disc(Colour face, Colour rim, int32_t size) {
    Canvas c = blank(size, size);
    const float r = static_cast<float>(size) * 0.5f;
    // Three discs, each covering the middle of the one before, leave a dark edge and a coloured
    // rim of 1.5 pixels each. At size 18 the radii are 8.5, 7 and 5.5.
    c.paint(circle(r, r, r - 0.5f), {}, slate(0));
    c.paint(circle(r, r, r - 2), {}, rim);
    c.paint(circle(r, r, r - 3.5f), {}, face);
    return icon(c);
}

std::vector<uint8_t> handle(bool across) {
    // The sides swap with the direction, and the gold bar follows the longer side: upright on the
    // handle that moves across, lying on the other.
    Canvas c = blank(across ? 10 : 18, across ? 18 : 10);
    const float w = across ? 10.0f : 18.0f, h = across ? 18.0f : 10.0f;
    plate(c, 0, 0, w, h, 3, button_look(false));
    c.paint(across ? rounded_box(4, 4, 6, 14, 1) : rounded_box(4, 4, 14, 6, 1), {}, ic(pal::ICON_GOLD_LIGHT));
    return icon(c);
}

std::vector<uint8_t> file_button(bool save) {
    Canvas c = blank(34, 26);
    const Look look = button_look(false);
    plate(c, 0, 0, 34, 26, 6, look);
    if (save) {
        // Saving shows a diskette with its shutter and label; loading shows a folder whose lighter
        // front flap is painted over the back.
        c.paint(rounded_box(10, 5, 24, 21, 2), {}, look.symbol);
        c.paint(rounded_box(13, 5, 21, 10, 0.5f), {}, slate(2));
        c.paint(rounded_box(12.5f, 14, 21.5f, 21, 1), {}, slate(4));
    } else {
        c.paint(polygon({{8, 8}, {14, 8}, {16, 10}, {26, 10}, {26, 20}, {8, 20}}), {}, look.symbol);
        c.paint(polygon({{8, 20}, {11, 13}, {29, 13}, {26, 20}}), {}, ic(pal::ICON_GOLD_LIGHT));
    }
    return icon(c);
}

std::vector<uint8_t> word_plate(const std::string& word, bool backing) {
    Canvas c = blank(120, 16);
    // The plate with backing uses the ordinary button colours, and the word plates a darker slate
    // set, so the two can be told apart.
    plate(c, 0, 0, 120, 16, 4, backing ? button_look(false) : Look{slate(0), slate(2), slate(1), slate(7)});
    // An empty word leaves a bare plate, which is what the menu backing asks for. Otherwise the
    // text starts 6 pixels in and is centred in the 16 pixel height by its face's own height.
    if (!word.empty())
        draw_text(c, WORD_FACE, word, 6, (16 - text_height(WORD_FACE)) / 2, menu_colours());
    return icon(c);
}

// ---------------------------------------------------------------------------------------------------
// Tournament pieces.

std::vector<uint8_t> result_disc(int32_t outcome) {
    Canvas c = blank(20, 20);
    // Outcome 0 is a win, 1 a loss and anything else a draw. Colour and symbol both carry the
    // result: green with a tick, red with a cross, slate with two bars like an equals sign.
    const Colour face = outcome == 0 ? ic(pal::ICON_GREEN) : outcome == 1 ? ic(pal::ICON_RED) : slate(4);
    c.paint(circle(10, 10, 9.5f), {}, slate(0));
    c.paint(circle(10, 10, 8), {}, face);
    if (outcome == 0)
        tick(c, 10, 10, 10, slate(7));
    else if (outcome == 1)
        cross(c, 10, 10, 9, slate(7));
    else {
        c.paint(rounded_box(5.5f, 6.5f, 14.5f, 8.5f, 1), {}, slate(7));
        c.paint(rounded_box(5.5f, 11.5f, 14.5f, 13.5f, 1), {}, slate(7));
    }
    return icon(c);
}

// ---------------------------------------------------------------------------------------------------
// Portraits: a player of the club, head and shoulders in the club's guernsey.

std::vector<uint8_t> portrait(int32_t club) {
    Canvas c = blank(64, 80);
    // The features repeat at different intervals: hair colour and guernsey pattern every 4 clubs,
    // skin every 5 and hairline every 3. The same combination comes back only after 60 clubs,
    // colours apart.
    const Colour main = ic(pal::club_main_colour(club)), trim = ic(pal::club_trim_colour(club));
    const int32_t hair_kinds[4] = {pal::HAIR_DARK, pal::HAIR_BROWN, pal::HAIR_FAIR, pal::HAIR_RED};
    // As 3 and 4 share no factor, four clubs in a row get four different hair colours: 0 to 3 give
    // dark, red, fair and brown.
    const Colour hair = ic(hair_kinds[(club * 3) % 4]);
    const bool dark_skin = club % 5 == 2;
    const Colour skin = dark_skin ? ic(pal::SKIN_DARK) : ic(pal::ICON_SKIN);
    // The shade has to be darker than the skin it goes with, as it draws the neck, the ears, the
    // mouth and the nose; the darker skin borrows the brown hair entry for it.
    const Colour shade = dark_skin ? ic(pal::HAIR_BROWN) : ic(pal::ICON_SKIN_SHADE);
    const Shape frame = rounded_box(0, 0, 64, 80, 8);
    c.paint(frame, {}, slate(0));
    c.paint(rounded_box(2, 2, 62, 78, 6.5f), {}, trim);
    const Shape inside = rounded_box(4, 4, 60, 76, 5);
    c.paint(inside, {}, [&](float, float y) { return y < 40 ? slate(3) : slate(2); });
    // Everything from here on is clipped to the picture inside the frame. The shoulders, for
    // example, are drawn down to y 80 but end at 76, so the trim border stays whole.
    auto in = [&](Shape s, Colour colour) { c.paint(intersect(s, inside), {}, colour); };
    // Guernsey: shoulders, then the club's pattern.
    const Shape body = polygon({{6, 80}, {8, 64}, {18, 56}, {46, 56}, {56, 64}, {58, 80}});
    in(body, main);
    switch (club % 4) {
    case 0:
        in(intersect(body, rounded_box(0, 64, 64, 70, 0)), trim);
        break; // hoop
    case 1:
        in(intersect(body, polygon({{20, 56}, {44, 56}, {32, 74}})), trim);
        break; // vee
    case 2:
        in(intersect(body, rounded_box(26, 50, 38, 80, 0)), trim);
        break; // stripe
    default:
        in(intersect(body, unite(rounded_box(6, 56, 18, 80, 0), rounded_box(46, 56, 58, 80, 0))), trim);
        break; // sleeves
    }
    // The parts go on from back to front. The neck covers the collar of the guernsey, and the face
    // then covers the top of the neck and the inner halves of the ears.
    in(rounded_box(26, 46, 38, 60, 3), shade); // neck
    in(polygon({{24, 56}, {40, 56}, {32, 62}}), shade);
    in(ellipse(20.5f, 35, 2.6f, 4), shade); // ears
    in(ellipse(43.5f, 35, 2.6f, 4), shade);
    in(ellipse(32, 33, 11.5f, 14), skin); // face
    // The hair is an ellipse a little larger than the face with all below the hairline cut away.
    // The hairline falls at y 26, 27 or 28 by club.
    in(intersect(ellipse(32, 30, 12.5f, 15), rounded_box(0, 0, 64, 26 + static_cast<float>(club % 3), 0)),
       hair);
    in(circle(27.5f, 34, 1.4f), slate(0)); // eyes
    in(circle(36.5f, 34, 1.4f), slate(0));
    in(capsule(26, 30.4f, 29.5f, 30, 1.1f), hair); // brows
    in(capsule(34.5f, 30, 38, 30.4f, 1.1f), hair);
    in(capsule(29, 42, 35, 42, 1.3f), shade);       // mouth
    in(capsule(32, 35, 31.2f, 38.5f, 1.2f), shade); // nose
    return icon(c);
}

// ---------------------------------------------------------------------------------------------------
// Match panels, in the HUD entries of the match palette.

std::vector<uint8_t> gauge_half(int32_t width, bool right, Colour fill) {
    Canvas c = blank(width, 12);
    const float w = static_cast<float>(width);
    c.paint(rounded_box(0, 0, w, 12, 4), {}, hud_slate(0));
    // Filled toward the middle of the panel, where the two halves meet; the outer quarter stays dark.
    c.paint(rounded_box(2, 2, w - 2, 10, 3), {}, hud_slate(2));
    // The fill covers three quarters of the width. At width 142 the left half is filled from 35.5
    // to 140 and the right half from 2 to 106.5, so the two fills face each other at the join.
    const float inner = right ? 2.0f : w * 0.25f, outer = right ? w * 0.75f : w - 2.0f;
    c.paint(rounded_box(inner, 2, outer, 10, 3), {}, fill);
    c.paint(rounded_box(inner + 2, 3, outer - 2, 4.5f, 0.5f), {}, hc(pal::HUD_GOLD_LIGHT), 0.8f);
    // Seven dark marks divide the half into eighths. They are measured over the whole width and
    // not over the fill, so they fall at matching places in both halves.
    for (int32_t i = 1; i < 8; ++i) {
        const float x = w * static_cast<float>(i) / 8.0f;
        c.paint(rounded_box(x - 0.5f, 6, x + 0.5f, 10, 0), {}, hud_slate(0), 0.9f);
    }
    return hud(c);
}

std::vector<uint8_t> needle(bool right) {
    Canvas c = blank(7, 18);
    c.paint(polygon({{3.5f, 17.5f}, {0.5f, 4}, {3.5f, 0.5f}, {6.5f, 4}}), {}, hc(pal::HUD_WHITE));
    c.paint(capsule(3.5f, 4, 3.5f, 15, 1.2f), {}, right ? hc(pal::HUD_BLUE) : hc(pal::HUD_RED));
    // The hot spot is the needle's upper tip, so the position given when it is drawn is the point
    // it marks.
    return hud(c, 3, 0);
}

std::vector<uint8_t> panel_frame(bool right) {
    Canvas c = blank(160, 38);
    // Two halves of one rounded frame: each rounds only its outer corners.
    const float l = right ? -20.0f : 0.0f, r = right ? 160.0f : 180.0f;
    const Look look = hud_look();
    c.paint(outline(rounded_box(l + 2, 2, r - 2, 36, 9), 3.0f), {}, look.rim);
    c.paint(outline(rounded_box(l + 3.5f, 3.5f, r - 3.5f, 34.5f, 8), 1.2f), {}, hc(pal::HUD_GOLD));
    c.paint(rounded_box(l + 6, 28, r - 6, 32, 1.5f), {}, hud_slate(1));
    return hud(c);
}

std::vector<uint8_t> score_panel() {
    Canvas c = blank(288, 50);
    // Rows for the home (y 4) and away (y 28) lines: abbreviation cell 0..80, score cell from 86.
    c.paint(rounded_box(0, 0, 288, 50, 7), {}, hud_slate(0));
    for (int32_t row = 0; row < 2; ++row) {
        // The rows start at y 2 and 26 and are 22 high, which leaves the gap from 24 to 26 for the
        // gold line painted after the loop.
        const float y = 2.0f + static_cast<float>(row) * 24.0f;
        c.paint(rounded_box(2, y, 80, y + 22, 5), {}, hud_slate(2));
        c.paint(rounded_box(84, y, 140, y + 22, 5), {}, hud_slate(1));
        // A strip in the side's radar colour, stepping down into the panel.
        const Colour side = row == 0 ? hc(pal::HUD_ORANGE) : hc(pal::HUD_BLUE);
        c.paint(rounded_box(144, y + 8, 200, y + 14, 3), {}, side);
        c.paint(rounded_box(206, y + 8, 240, y + 14, 3), {}, hud_slate(3));
        c.paint(rounded_box(246, y + 8, 266, y + 14, 3), {}, hud_slate(2));
    }
    c.paint(rounded_box(4, 24.5f, 284, 25.5f, 0), {}, hc(pal::HUD_GOLD));
    // The hot spot lies at the right end of the abbreviation cell, so the panel reaches 80 pixels
    // to the left of the position it is drawn at.
    return hud(c, 80, 0);
}

std::vector<uint8_t> pause_sign() {
    Canvas c = blank(96, 40);
    plate(c, 0, 0, 96, 40, 10, hud_look());
    c.paint(outline(rounded_box(3, 3, 93, 37, 8), 1.2f), {}, hc(pal::HUD_GOLD));
    c.paint(rounded_box(36, 10, 44, 30, 2), {}, hc(pal::HUD_WHITE));
    c.paint(rounded_box(52, 10, 60, 30, 2), {}, hc(pal::HUD_WHITE));
    // The hot spot is the centre of the 96 by 40 sign, so it can be placed by its middle.
    return hud(c, 48, 20);
}

std::vector<uint8_t> decision_sign() {
    Canvas c = blank(48, 48);
    // Nested discs again make the rims: a dark edge of 2.5 pixels, a gold ring of 3.5 and a light
    // face of radius 17.5 that holds the symbol.
    c.paint(circle(24, 24, 23.5f), {}, hud_slate(0));
    c.paint(circle(24, 24, 21), {}, hc(pal::HUD_GOLD));
    c.paint(circle(24, 24, 17.5f), {}, hc(pal::HUD_GOLD_LIGHT));
    // A whistle.
    c.paint(unite(circle(20, 27, 8), rounded_box(20, 19, 36, 27, 2)), {}, hud_slate(0));
    c.paint(circle(20, 27, 3), {}, hc(pal::HUD_GOLD_LIGHT));
    c.paint(capsule(36, 16, 39, 12, 2), {}, hud_slate(0));
    return hud(c);
}

std::vector<uint8_t> radar_background() {
    Canvas c = blank(192, 128);
    // The ellipse stops one pixel short of the canvas on each side, and the corners outside it
    // stay clear. The lines inside share its centre, (96, 64).
    const Shape field = ellipse(96, 64, 95, 63);
    c.paint(field, {}, hud_slate(1));
    c.paint(outline(ellipse(96, 64, 92, 60), 1.2f), {}, hud_slate(4));
    c.paint(outline(rounded_box(84, 52, 108, 76, 0), 1.0f), {}, hud_slate(3));
    c.paint(outline(circle(96, 64, 5), 1.0f), {}, hud_slate(3));
    return hud(c);
}

std::vector<uint8_t> dot(Colour face, float radius, bool ring) {
    // The canvas is rounded up to whole pixels, so radius 2.5 gives 5 by 5 and radius 1.5 gives 3
    // by 3. The dot is centred on the canvas, and the hot spot is half the size rounded down: 2
    // for a 5 pixel dot, 1 for a 3 pixel one.
    const int32_t size = static_cast<int32_t>(std::ceil(radius * 2));
    Canvas c = blank(size, size);
    const float r = static_cast<float>(size) * 0.5f;
    // With a ring the disc itself is dark and the face colour forms a band just inside its edge,
    // which sets this dot apart from the plain ones.
    c.paint(circle(r, r, radius), {}, ring ? hud_slate(0) : face);
    if (ring)
        c.paint(outline(circle(r, r, radius - 1.2f), 1.4f), {}, face);
    return hud(c, size / 2, size / 2);
}

// ---------------------------------------------------------------------------------------------------
// The replay viewer's video-recorder panel, in the HUD entries.

Look replay_button_look(bool lit) {
    if (lit)
        return {hud_slate(0), hc(pal::HUD_GOLD_LIGHT), hc(pal::HUD_GOLD), hud_slate(0)};
    return {hud_slate(0), hud_slate(4), hud_slate(3), hc(pal::HUD_WHITE)};
}

std::vector<uint8_t> replay_background() {
    namespace rp = ds::replay_pieces;
    const auto w = static_cast<float>(rp::BACKGROUND_WIDTH), h = static_cast<float>(rp::BACKGROUND_HEIGHT);
    Canvas c = blank(rp::BACKGROUND_WIDTH, rp::BACKGROUND_HEIGHT);
    // The plate's symbol colour is not used here; it is filled in only because Look has four
    // members.
    plate(c, 0, 0, w, h, 6, {hud_slate(0), hud_slate(2), hud_slate(1), hud_slate(0)});
    c.paint(outline(rounded_box(1.5f, 1.5f, w - 1.5f, h - 1.5f, 5), 1.0f), {}, hc(pal::HUD_GOLD));
    // The grip: ridges down the left edge.
    for (int32_t i = 0; i < 6; ++i) {
        const float y = 14.0f + static_cast<float>(i) * 6.0f;
        c.paint(capsule(4, y, 8, y, 1.0f), {}, hud_slate(5));
    }
    // The time window behind the four digits, and the dividers between the groups.
    c.paint(rounded_box(10, 8, 54, 26, 3), {}, hud_slate(0));
    // These two squares are the colon between the pairs of digits.
    c.paint(rounded_box(30.5f, 13, 32.5f, 15, 0.5f), {}, hc(pal::HUD_GOLD_LIGHT));
    c.paint(rounded_box(30.5f, 19, 32.5f, 21, 0.5f), {}, hc(pal::HUD_GOLD_LIGHT));
    c.paint(rounded_box(60, 5, 61, h - 5, 0), {}, hud_slate(4));
    c.paint(rounded_box(132, 5, 133, h - 5, 0), {}, hud_slate(4));
    return hud(c);
}

// One transport or edit button: a plate with its symbol drawn by `symbol` in the look's ink.
std::vector<uint8_t> replay_button(int32_t width, int32_t height, bool lit,
                                   const std::function<void(Canvas&, Colour)>& symbol) {
    // Works like wide_button but for the match palette and with the size left to the caller, as
    // the transport, edit and eject buttons differ in size.
    Canvas c = blank(width, height);
    const Look look = replay_button_look(lit);
    plate(c, 0, 0, static_cast<float>(width), static_cast<float>(height), 3, look);
    symbol(c, look.symbol);
    return hud(c);
}

// Triangles pointing right (or left), `size` high, with their tip at x.
void arrow_head(Canvas& c, float tip, float cy, float size, bool left, Colour ink) {
    // The back edge lies 0.8 of the size behind the tip, so a head of size 7 is 5.6 long. Turning
    // it round moves the back and keeps the tip where it is.
    const float back = left ? tip + size * 0.8f : tip - size * 0.8f;
    c.paint(polygon({{tip, cy}, {back, cy - size * 0.5f}, {back, cy + size * 0.5f}}), {}, ink);
}

// The eight transport buttons, in panel order: play, fast, step, slow, then their reverses.
std::vector<uint8_t> transport_button(int32_t kind, bool lit) {
    // Kinds 0 to 3 run forward and 4 to 7 are the same four shapes mirrored: kind 5 is shape 1,
    // fast, pointing left.
    const bool left = kind >= 4;
    const int32_t shape = kind % 4;
    return replay_button(
        ds::replay_pieces::TRANSPORT_WIDTH, ds::replay_pieces::TRANSPORT_HEIGHT, lit,
        [&](Canvas& c, Colour ink) {
            const float mid = 14.5f, cy = 5.5f;
            // Mirrors an offset about the middle of the button, so each shape is laid out once,
            // for the forward direction. The fast button has its tips at 15.5 and 21.5, and its
            // reverse at 13.5 and 7.5. Each head is 5.6 long, which leaves 0.4 between the pair.
            const auto at = [&](float dx) { return left ? mid - dx : mid + dx; };
            switch (shape) {
            case 0: // play
                arrow_head(c, at(4), cy, 7, left, ink);
                break;
            case 1: // fast
                arrow_head(c, at(1), cy, 7, left, ink);
                arrow_head(c, at(7), cy, 7, left, ink);
                break;
            case 2: { // one step: a head against a bar
                arrow_head(c, at(3), cy, 7, left, ink);
                // The bar stands beyond the tip in the direction of play: at 19 with the tip at
                // 17.5, or mirrored at 10 with the tip at 11.5.
                const float bar = at(4.5f);
                c.paint(rounded_box(bar - 0.9f, cy - 3.5f, bar + 0.9f, cy + 3.5f, 0), {}, ink);
                break;
            }
            default: // slow: an open head
                c.paint(outline(polygon({{at(4), cy}, {at(-1.6f), cy - 3.5f}, {at(-1.6f), cy + 3.5f}}), 1.1f),
                        {}, ink);
                break;
            }
        });
}

// The edit buttons: mark start, mark end, cut between, keep between, apply edit.
std::vector<uint8_t> edit_button(int32_t kind, bool lit) {
    return replay_button(
        ds::replay_pieces::EDIT_WIDTH, ds::replay_pieces::EDIT_HEIGHT, lit, [&](Canvas& c, Colour ink) {
            const float cy = 4.5f;
            // An upright with a short hook at the top and the bottom, facing right when it opens a
            // span and left when it closes one.
            const auto bracket = [&](float x, bool opens) {
                const float hook = opens ? 2.5f : -2.5f;
                c.paint(rounded_box(x - 0.8f, cy - 3, x + 0.8f, cy + 3, 0), {}, ink);
                // The hook may lie on either side of the upright, so the smaller x is passed first
                // as the left edge. A closing bracket at 27 has hooks from 24.5 to 27.
                c.paint(rounded_box(std::min(x, x + hook), cy - 3, std::max(x, x + hook), cy - 1.8f, 0), {},
                        ink);
                c.paint(rounded_box(std::min(x, x + hook), cy + 1.8f, std::max(x, x + hook), cy + 3, 0), {},
                        ink);
            };
            switch (kind) {
            // The two marks mirror each other about x 22: an opening bracket with the arrow
            // pointing away to the right, and a closing bracket with the arrow pointing away to
            // the left.
            case 0:
                bracket(17, true);
                arrow_head(c, 27, cy, 5, false, ink);
                break;
            case 1:
                arrow_head(c, 17, cy, 5, true, ink);
                bracket(27, false);
                break;
            case 2: // cut between: the span between the marks crossed out
                bracket(11, true);
                bracket(33, false);
                cross(c, 22, cy, 6, ink);
                break;
            case 3: // keep between: the span between the marks filled
                bracket(11, true);
                bracket(33, false);
                c.paint(rounded_box(15, cy - 1.2f, 29, cy + 1.2f, 1), {}, ink);
                break;
            default:
                tick(c, 22, cy - 0.5f, 7, ink);
                break;
            }
        });
}

std::vector<uint8_t> eject_button(bool lit) {
    return replay_button(ds::replay_pieces::EJECT_WIDTH, ds::replay_pieces::EJECT_HEIGHT, lit,
                         [](Canvas& c, Colour ink) {
                             // The triangle's flat base ends at y 6.5 and the bar starts at 8; the
                             // gap keeps the two parts of the symbol apart.
                             c.paint(polygon({{20, 1.8f}, {26, 6.5f}, {14, 6.5f}}), {}, ink);
                             c.paint(rounded_box(14, 8, 26, 10, 0.5f), {}, ink);
                         });
}

// Seven segments of a lit digit, 9 x 14.
std::vector<uint8_t> replay_digit(int32_t digit) {
    // One mask per digit, in which bit s switches on the stroke lines[s]. The order of the strokes
    // below must therefore stay in step with these masks. The digit is used as an index without a
    // check and has to be 0 to 9.
    static constexpr uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    Canvas c = blank(ds::replay_pieces::DIGIT_WIDTH, ds::replay_pieces::DIGIT_HEIGHT);
    const float l = 1.5f, r = 7.5f, t = 1.5f, m = 7, b = 12.5f;
    // The strokes are end points on a grid of two columns and three rows. Neighbouring strokes
    // share their end points, so lit ones meet at the corners.
    const float lines[7][4] = {{l, t, r, t}, {r, t, r, m}, {r, m, r, b}, {l, b, r, b},
                               {l, m, l, b}, {l, t, l, m}, {l, m, r, m}};
    for (int32_t s = 0; s < 7; ++s) {
        // Only the lit segments: unlit ones drawn faintly run together at this size.
        if ((SEGMENTS[digit] >> s & 1) != 0)
            c.paint(capsule(lines[s][0], lines[s][1], lines[s][2], lines[s][3], 1.7f), {},
                    hc(pal::HUD_GOLD_LIGHT));
    }
    return hud(c);
}

std::vector<uint8_t> replay_marker() {
    Canvas c = blank(5, 8);
    c.paint(polygon({{4.8f, 4}, {0.2f, 0.2f}, {0.2f, 7.8f}}), {}, hc(pal::HUD_RED));
    // The hot spot is on the left edge at half height, level with the tip, so the marker extends
    // to the right of its position and is centred on it vertically.
    return hud(c, 0, 4);
}

std::vector<uint8_t> replay_cursor() {
    Canvas c = blank(13, 19);
    const std::vector<std::array<float, 2>> arrow = {{1, 1},     {1, 15.5f},    {4.6f, 12.2f}, {7.2f, 18},
                                                     {9.8f, 17}, {7.2f, 11.4f}, {11.8f, 11.4f}};
    // Built like the menu cursor but smaller and in the match palette's entries.
    c.paint(polygon(arrow), {}, hud_slate(0));
    c.paint(outline(polygon(arrow), 1.4f), {}, hud_slate(0));
    c.paint(polygon({{2.4f, 4}, {2.4f, 12.6f}, {5, 10.2f}, {7.8f, 16}, {8.7f, 15.6f}, {6, 9.8f}, {9, 9.8f}}),
            {}, hc(pal::HUD_WHITE));
    return hud(c);
}

// The blinking "replay" light in the corner of the screen.
std::vector<uint8_t> replay_blink() {
    Canvas c = blank(34, 14);
    plate(c, 0, 0, 34, 14, 4, hud_look());
    c.paint(circle(7, 7, 3.6f), {}, hc(pal::HUD_RED));
    // Two bars of a film strip: the light means "replay".
    c.paint(rounded_box(14, 4, 30, 6, 0.5f), {}, hc(pal::HUD_WHITE));
    c.paint(rounded_box(14, 8, 26, 10, 0.5f), {}, hc(pal::HUD_WHITE));
    return hud(c);
}

} // namespace

std::vector<SpriteSetDesign> sprite_set_designs() {
    std::vector<SpriteSetDesign> sets;

    {
        namespace f = ds::common_frames;
        // The list is sized to the full frame count first, since the frames are then stored by
        // number and in no fixed order. The highlight is the set's one blended frame. A frame
        // nobody fills would stay an empty vector, whereas build_hw_sprite_sheet reads a header
        // from each one, so a new frame number needs its drawing here.
        SpriteSetDesign common{
            ds::COMMON_SET, std::vector<std::vector<uint8_t>>(f::COUNT), false, {f::HIGHLIGHT}};
        for (int32_t club = 0; club < ds::CLUB_COUNT; ++club)
            common.sprites[static_cast<size_t>(f::BADGE_FIRST + club)] = badge(club);
        // These buttons name their plain and lit frames separately, so nothing here depends on the
        // two numbers being neighbours.
        for (bool lit : {false, true}) {
            common.sprites[static_cast<size_t>(lit ? f::OK_LIT : f::OK)] =
                wide_button([](Canvas& c, Colour ink) { tick(c, 26, 12, 13, ink); }, lit);
            common.sprites[static_cast<size_t>(lit ? f::BACK_LIT : f::BACK)] = wide_button(
                [](Canvas& c, Colour ink) {
                    c.paint(chevron(19, 12, 12, PI), {}, ink);
                    c.paint(rounded_box(20, 10.5f, 35, 13.5f, 1.5f), {}, ink);
                },
                lit);
            common.sprites[static_cast<size_t>(lit ? f::ARROW_LEFT_LIT : f::ARROW_LEFT)] =
                round_button(PI, lit);
            common.sprites[static_cast<size_t>(lit ? f::ARROW_RIGHT_LIT : f::ARROW_RIGHT)] =
                round_button(0, lit);
            common.sprites[static_cast<size_t>(lit ? f::SCROLL_UP_LIT : f::SCROLL_UP)] =
                round_button(-PI / 2, lit);
            common.sprites[static_cast<size_t>(lit ? f::SCROLL_DOWN_LIT : f::SCROLL_DOWN)] =
                round_button(PI / 2, lit);
        }
        for (bool lit : {false, true}) {
            // For the controls below the lit frame must come directly after the plain one, since
            // its number is found by adding one.
            const auto put = [&](int32_t frame, std::vector<uint8_t> sprite) {
                common.sprites[static_cast<size_t>(frame + (lit ? 1 : 0))] = std::move(sprite);
            };
            put(f::SLIDER_TRACK, track(200, false, lit));
            put(f::SLIDER_THUMB, thumb(false, lit));
            put(f::SCROLL_TRACK, track(200, true, lit));
            put(f::SCROLL_THUMB, thumb(true, lit));
            put(f::SMALL_LEFT, small_arrow(PI, lit));
            put(f::SMALL_RIGHT, small_arrow(0, lit));
            put(f::SMALL_UP, small_arrow(PI / 2, lit));
            put(f::SMALL_DOWN, small_arrow(-PI / 2, lit));
        }
        common.sprites[f::CURSOR] = cursor();
        common.sprites[f::HIGHLIGHT] = highlight();
        sets.push_back(std::move(common));
    }
    {
        SpriteSetDesign controllers{ds::CONTROLLERS_SET, {}, false, {}};
        // Frames are appended, so the loops set the numbering: frame 2 * (kind - 1), plus one when
        // lit. The lit game pad, kind 2, is frame 3.
        for (int32_t kind = 1; kind <= 4; ++kind)
            for (bool lit : {false, true})
                controllers.sprites.push_back(controller_picture(kind, lit));
        sets.push_back(std::move(controllers));
    }
    {
        // The stride's phases are appended in order, so the frame number is the step of the run.
        SpriteSetDesign caric{ds::CARIC_SET, {}, false, {}};
        for (int32_t frame = 0; frame < ds::caric_frames::RUN_COUNT; ++frame)
            caric.sprites.push_back(runner(frame));
        sets.push_back(std::move(caric));
    }
    {
        namespace f = ds::formation_frames;
        SpriteSetDesign formation{ds::FORMATION_SET, std::vector<std::vector<uint8_t>>(f::COUNT), false, {}};
        formation.sprites[f::FIELD_PLAYER] = player_disc(slate(6), slate(3), 18);
        formation.sprites[f::FIELD_PLAYER_LIT] =
            player_disc(ic(pal::ICON_GOLD_LIGHT), ic(pal::ICON_GOLD_DARK), 18);
        formation.sprites[f::BENCH_PLAYER] = player_disc(slate(4), ic(pal::ICON_GOLD), 18);
        formation.sprites[f::RESERVE_PLAYER] = player_disc(slate(3), slate(1), 18);
        formation.sprites[f::LATERAL_HANDLE] = handle(true);
        formation.sprites[f::LONGITUDINAL_HANDLE] = handle(false);
        formation.sprites[f::LOAD] = file_button(false);
        formation.sprites[f::SAVE] = file_button(true);
        formation.sprites[f::PREVIOUS_SLOT] = round_button(PI, false);
        formation.sprites[f::NEXT_SLOT] = round_button(0, false);
        {
            Canvas c = blank(26, 26);
            c.paint(circle(13, 13, 12.5f), {}, slate(0));
            c.paint(circle(13, 13, 11), {}, ic(pal::ICON_GREEN));
            tick(c, 13, 13, 13, slate(7));
            formation.sprites[f::USE_FORMATION] = icon(c);
        }
        {
            // Only a ring is painted, so the player disc beneath it shows through the clear
            // middle.
            Canvas c = blank(28, 28);
            c.paint(outline(circle(14, 14, 12), 2.4f), {}, ic(pal::ICON_GOLD_LIGHT));
            formation.sprites[f::HOVER] = icon(c);
        }
        formation.sprites[f::MENU_BACKING] = word_plate("", true);
        // The place of a word in its table fixes its frame, so reordering the words renumbers the
        // frames. The second menu below works the same way.
        for (int32_t i = 0; i < f::MENU_A_COUNT; ++i)
            formation.sprites[static_cast<size_t>(f::MENU_A_FIRST + i)] =
                word_plate(f::menu_a_words[static_cast<size_t>(i)], false);
        for (int32_t i = 0; i < f::MENU_B_COUNT; ++i)
            formation.sprites[static_cast<size_t>(f::MENU_B_FIRST + i)] =
                word_plate(f::menu_b_words[static_cast<size_t>(i)], false);
        sets.push_back(std::move(formation));
    }
    {
        namespace f = ds::tournament_frames;
        SpriteSetDesign tournament{
            ds::TOURNAMENT_SET, std::vector<std::vector<uint8_t>>(f::COUNT), false, {}};
        {
            Canvas c = blank(250, 28);
            plate(c, 0, 0, 250, 28, 7, {slate(0), slate(2), slate(1), slate(7)});
            // The darker box sits in the middle of the row, from 97 to 153 of 250, and marks off
            // the space between its two sides.
            c.paint(rounded_box(97, 4, 153, 24, 4), {}, slate(0));
            tournament.sprites[f::RESULT_ROW] = icon(c);
        }
        tournament.sprites[f::WIN] = result_disc(0);
        tournament.sprites[f::LOSS] = result_disc(1);
        tournament.sprites[f::DRAW] = result_disc(2);
        {
            Canvas c = blank(64, 24);
            plate(c, 0, 0, 64, 24, 6, {slate(0), slate(1), slate(0), slate(7)});
            c.paint(outline(rounded_box(2, 2, 62, 22, 5), 1.0f), {}, ic(pal::ICON_GOLD));
            tournament.sprites[f::SCORE_PLATE] = icon(c);
        }
        {
            Canvas c = blank(250, 36);
            plate(c, 0, 0, 250, 36, 10, {ic(pal::ICON_GOLD_DARK), slate(3), slate(2), slate(7)});
            c.paint(rounded_box(8, 30, 242, 32, 1), {}, ic(pal::ICON_GOLD));
            tournament.sprites[f::ROUND_BANNER] = icon(c);
        }
        for (bool lit : {false, true})
            tournament.sprites[lit ? f::CONTINUE_LIT : f::CONTINUE] = wide_button(
                [](Canvas& c, Colour ink) {
                    c.paint(chevron(24, 12, 11, 0), {}, ink);
                    c.paint(chevron(32, 12, 11, 0), {}, ink);
                },
                lit);
        sets.push_back(std::move(tournament));
    }
    // Each club gets a set of its own, holding a single frame and named after the club's folder.
    for (int32_t club = 0; club < ds::CLUB_COUNT; ++club)
        sets.push_back({std::string(ds::PORTRAIT_FOLDER) + ds::clubs[static_cast<size_t>(club)].folder +
                            ds::PORTRAIT_SUFFIX,
                        {portrait(club)},
                        false,
                        {}});
    {
        namespace p = ds::panel_pieces;
        // The true marks this as a match set: its frames are encoded with the match palette, and
        // the hardware pages must take their colours from the same one.
        SpriteSetDesign panels{ds::PANELS_SET, std::vector<std::vector<uint8_t>>(p::COUNT), true, {}};
        panels.sprites[p::GAUGE_ONE_LEFT] = gauge_half(142, false, hc(pal::HUD_ORANGE));
        panels.sprites[p::GAUGE_ONE_RIGHT] = gauge_half(142, true, hc(pal::HUD_ORANGE));
        panels.sprites[p::GAUGE_TWO_LEFT] = gauge_half(116, false, hc(pal::HUD_BLUE));
        panels.sprites[p::GAUGE_TWO_RIGHT] = gauge_half(116, true, hc(pal::HUD_BLUE));
        panels.sprites[p::NEEDLE_LEFT] = needle(false);
        panels.sprites[p::NEEDLE_RIGHT] = needle(true);
        {
            Canvas c = blank(8, 16);
            plate(c, 0, 0, 8, 16, 2.5f,
                  {hud_slate(0), hc(pal::HUD_GOLD_LIGHT), hc(pal::HUD_GOLD), hud_slate(0)});
            panels.sprites[p::SLIDER] = hud(c);
        }
        panels.sprites[p::FRAME_LEFT] = panel_frame(false);
        panels.sprites[p::FRAME_RIGHT] = panel_frame(true);
        panels.sprites[p::PAUSE] = pause_sign();
        panels.sprites[p::SCORE_PANEL] = score_panel();
        panels.sprites[p::DECISION_SIGN] = decision_sign();
        panels.sprites[p::RADAR_BACKGROUND] = radar_background();
        panels.sprites[p::RADAR_HOME_DOT] = dot(hc(pal::RADAR_HOME_DOT), 2, false);
        panels.sprites[p::RADAR_AWAY_DOT] = dot(hc(pal::RADAR_AWAY_DOT), 2, false);
        panels.sprites[p::RADAR_CARRIER_DOT] = dot(hc(pal::HUD_WHITE), 3, true);
        panels.sprites[p::RADAR_OFFICIAL_DOT] = dot(hc(pal::HUD_GREEN), 2, false);
        panels.sprites[p::RADAR_OFFICIAL_BALL_DOT] = dot(hc(pal::HUD_GOLD_LIGHT), 2.5f, false);
        panels.sprites[p::RADAR_BALL] = dot(hc(pal::HUD_WHITE), 1.5f, false);
        sets.push_back(std::move(panels));
    }
    {
        namespace rp = ds::replay_pieces;
        SpriteSetDesign replay{ds::REPLAY_PANEL_SET, std::vector<std::vector<uint8_t>>(rp::COUNT), true, {}};
        replay.sprites[rp::BACKGROUND] = replay_background();
        // Buttons come in pairs, plain then lit, counted from BUTTON_FIRST: eject takes 0 and 1,
        // the eight transport buttons 2 to 17 and the five edit buttons 18 to 27. Lit fast play, k
        // 1, is 2 * (1 + 1) + 1 = 5.
        for (int32_t lit = 0; lit < 2; ++lit) {
            replay.sprites[rp::BUTTON_FIRST + lit] = eject_button(lit != 0);
            for (int32_t k = 0; k < 8; ++k)
                replay.sprites[rp::BUTTON_FIRST + 2 * (1 + k) + lit] = transport_button(k, lit != 0);
            for (int32_t k = 0; k < 5; ++k)
                replay.sprites[rp::BUTTON_FIRST + 2 * (9 + k) + lit] = edit_button(k, lit != 0);
        }
        for (int32_t d = 0; d < 10; ++d)
            replay.sprites[rp::DIGIT_FIRST + d] = replay_digit(d);
        replay.sprites[rp::MARKER] = replay_marker();
        replay.sprites[rp::CURSOR] = replay_cursor();
        replay.sprites[rp::BLINK] = replay_blink();
        sets.push_back(std::move(replay));
    }
    return sets;
}

HwSpriteSheet build_hw_sprite_sheet(const SpriteSetDesign& set) {
    namespace g = orb::gfx2d;
    HwSpriteSheet sheet;
    sheet.name = set.name;
    // The two match sets go by different names in their hardware form; the other sets keep the
    // name of their bank.
    if (set.name == ds::PANELS_SET)
        sheet.name = ds::PANELS_HW_SET;
    else if (set.name == ds::REPLAY_PANEL_SET)
        sheet.name = ds::REPLAY_PANEL_HW_SET;

    // One page size for the set: wide enough for its widest frame, at least 256, square.
    std::vector<g::PackedSpriteHeader> headers;
    // Sizes are taken from the packed headers and include the padding, since that is the room a
    // frame takes up on a page.
    int32_t widest = 0, tallest = 0;
    for (const std::vector<uint8_t>& sprite : set.sprites) {
        headers.push_back(g::read_packed_header(sprite.data()));
        widest = std::max(widest, headers.back().width + 2 * HW_SPRITE_PADDING);
        tallest = std::max(tallest, headers.back().rows + 2 * HW_SPRITE_PADDING);
    }
    // Doubling from 256 keeps the side a power of two. A frame that needs 290 texels gives pages
    // of 512 for the whole set. Because the side covers both the widest and the tallest frame,
    // each frame is sure to fit on an empty page.
    int32_t side = 256;
    while (side < widest || side < tallest)
        side *= 2;
    sheet.page_width = sheet.page_height = side;

    // Shelves, frames in order; a frame that does not fit below the last shelf starts a page.
    const Palette& palette = set.match ? match_colours() : menu_colours();
    int32_t x = 0, y = 0, shelf = 0;
    // The records open with the number of frames, ahead of the first record.
    put_u32(sheet.records, uint32_t(set.sprites.size()));
    for (size_t i = 0; i < set.sprites.size(); ++i) {
        const g::PackedSpriteHeader& h = headers[i];
        const int32_t w = h.width + 2 * HW_SPRITE_PADDING, ht = h.rows + 2 * HW_SPRITE_PADDING;
        // Frames fill a shelf from left to right, and the next shelf starts below the tallest
        // frame of this one. An exact fit is allowed: on a side of 256, frames that take 128 with
        // their padding go two to a shelf, and the third moves down.
        if (x + w > side) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        if (sheet.pages.empty() || y + ht > side) {
            // Pages start as all zeros, which is fully clear, so the padding and the skipped
            // pixels need no writing.
            sheet.pages.emplace_back(size_t(side) * size_t(side), 0u);
            x = y = shelf = 0;
        }
        // Taken afresh for each frame and after a page may have been added, because growing the
        // list can move the pages and would leave an older reference dangling.
        std::vector<uint32_t>& page = sheet.pages.back();
        const int32_t left = x + HW_SPRITE_PADDING, top = y + HW_SPRITE_PADDING;
        const bool blend = std::find(set.blended.begin(), set.blended.end(), int32_t(i)) != set.blended.end();
        for (int32_t row = 0; row < h.rows; ++row)
            for (int32_t column = 0; column < h.width; ++column) {
                const int32_t value = g::packed_sprite_pixel(set.sprites[i].data(), column, row);
                // A negative value marks a clear pixel of the packed frame; its texel stays zero.
                if (value < 0)
                    continue;
                // Texels hold alpha in the top byte, then red, green and blue. A blend level of 8
                // gives alpha 136 and 15 gives 255, while a palette level of 63 gives 252 and its
                // texel is opaque.
                uint32_t texel;
                if (blend) {
                    // A blend level lightens what lies beneath: white at that strength.
                    texel = uint32_t(std::min(value, 15) * 17) << 24 | 0xFFFFFFu;
                } else {
                    // The palettes hold 6-bit levels, shown at four times their value.
                    const size_t c = size_t(value) * 3;
                    texel = 0xFF000000u | uint32_t(palette[c] * 4) << 16 | uint32_t(palette[c + 1] * 4) << 8 |
                            uint32_t(palette[c + 2] * 4);
                }
                page[size_t(top + row) * size_t(side) + size_t(left + column)] = texel;
            }
        g::HwSpriteFrame frame;
        // The texture coordinates frame the pixels without their padding, as fractions of the
        // page. A frame 126 wide at the left edge of a 256 page runs from 1/256 to 127/256.
        frame.u_left = float(left) / float(side);
        frame.u_right = float(left + h.width) / float(side);
        frame.v_top = float(top) / float(side);
        frame.v_bottom = float(top + h.rows) / float(side);
        // The page number is held in one byte, so a set may spread over 256 pages at most.
        frame.page = uint8_t(sheet.pages.size() - 1);
        frame.width = uint16_t(h.width);
        frame.height = uint16_t(h.rows);
        // The hot spot's offsets come from the packed header, so both forms of a sprite land at
        // the same place on the screen.
        frame.x_offset = int16_t(h.x_offset);
        frame.y_offset = int16_t(h.y_offset);
        uint8_t record[g::HW_FRAME_SIZE];
        g::write_hw_frame(record, frame);
        // The offset counts from the first record and leaves out the four-byte frame count before
        // it, so a reader has to add those four bytes to find the record in the whole file.
        put_u32(sheet.table, uint32_t(i * g::HW_FRAME_SIZE));
        sheet.records.insert(sheet.records.end(), record, record + g::HW_FRAME_SIZE);
        x += w;
        // Only the tallest frame so far matters for where the next shelf begins.
        shelf = std::max(shelf, ht);
    }
    return sheet;
}

// Writes the bank and its table, then the hardware records, their table and the pages, set by set.
// It stops at the first file that cannot be written and returns false, leaving on disk what was
// written before.
bool write_sprites(const std::string& root) {
    for (const SpriteSetDesign& set : sprite_set_designs()) {
        std::vector<uint8_t> table;
        const std::vector<uint8_t> bank = orb::gfx2d::build_sprite_bank(set.sprites, &table);
        if (!write_game_file(root, orb::gfx2d::sprite_bank_name(set.name), bank) ||
            !write_game_file(root, orb::gfx2d::sprite_bank_table_name(set.name), table))
            return false;
        const HwSpriteSheet sheet = build_hw_sprite_sheet(set);
        if (!write_game_file(root, sheet.name, sheet.records) ||
            !write_game_file(root, orb::gfx2d::hw_sprite_table_name(sheet.name), sheet.table))
            return false;
        for (size_t p = 0; p < sheet.pages.size(); ++p)
            if (!write_hw_picture(root, orb::gfx2d::hw_sprite_page_name(sheet.name, int32_t(p)),
                                  sheet.pages[p], sheet.page_width, sheet.page_height))
                return false;
    }
    // The general sprite file: no entries.
    std::vector<uint8_t> general(ds::GEN_SPRITES_HEADER_BYTES, 0);
    return write_game_file(root, ds::GEN_SPRITES_FILE, general);
}

} // namespace assetgen
