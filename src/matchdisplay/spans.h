// Software span rasterisers: a shape is walked into a span table (two x ends per screen row), then a
// filler or a texture mapper runs along each row between the ends, writing bytes into the locked 8-bit
// page through the page's row table. Nothing here allocates, and no inner loop divides.
#pragma once

#include <cstdint>

#include "gfx2d/screen.h"
#include "gfx2d/trig.h"

namespace orb::matchdisplay {

inline constexpr int32_t SCREEN_WIDTH = 640;
inline constexpr int32_t SPAN_TABLE_ROWS = 1024;
inline constexpr int32_t FOCAL_LENGTH = 686;
inline constexpr int32_t CENTRE_COLUMN = 320;
// Ground texture co-ordinates (16.16) per world unit.
inline constexpr double GROUND_TEXTURE_SCALE = 21857.28;
inline constexpr int32_t GROUND_TEXTURE_SIDE = 128;

// The pitch detail the settings choose: 0 maps the ground in steps of four pixels, non-zero pixel by pixel.
extern uint8_t pitch_render_quality;

// Per screen row two x ends, in the order a walker met them, and whether the row was written since the
// walker cleared it. Ends are kept within the i16 range.
struct SpanTable {
    int16_t ends[SPAN_TABLE_ROWS][2];
    uint32_t side[SPAN_TABLE_ROWS];
};
// The walkers' and the conic projector's table, the outer ellipse or ground polygon kept aside, and the
// boundary oval kept for clipping the arcs.
extern SpanTable span_table;
extern SpanTable outer_spans;
extern SpanTable boundary_spans;

// Rows first .. last inclusive; empty when first > last.
struct RowRange {
    int32_t first = 0;
    int32_t last = -1;
};

struct PolygonVertex {
    int32_t x;
    int32_t y;
};

// Sprite corners, both co-ordinates 16.16.
struct ScreenVertex {
    int32_t x;
    int32_t y;
};

// The page the fillers write: rows through gfx2d::screen_info.pitch_row_table, height from screen_info.
// Inline: the mesh clipper and the conic tracer ask for them once a vertex or a pixel.
inline int32_t screen_height() {
    return static_cast<int32_t>(gfx2d::screen_info.height);
}
inline int32_t horizon_row() {
    return static_cast<int32_t>(gfx2d::screen_info.centre_row);
}
uint8_t* page_row(uint8_t* screen, int32_t row);

// Stores x as one end of the row; the first end written since the walker cleared the row takes both
// places, later ones widen the pair.
void store_span_end(SpanTable& table, int32_t row, int64_t x);

// 0 when the polygon lies wholly off the page; else the working table holds the rows it covers.
int walk_polygon_edges(const PolygonVertex* vertices, int32_t count);
int walk_polygon_edges_soft(const PolygonVertex* vertices, int32_t count);
// The rows the polygon's fill covers: its top row (at least 0) to the row before its bottom row (within
// the page).
RowRange polygon_rows(const PolygonVertex* vertices, int32_t count);
void fill_polygon_spans(const PolygonVertex* vertices, uint8_t colour, uint8_t* screen, int32_t count);
void fill_polygon_spans_soft(const PolygonVertex* vertices, uint8_t colour, uint8_t* screen, int32_t count);

// A ring row by row: the outer span from the outer copy, less the inner span (working table) on the
// inner rows. The clipped form keeps every piece inside the boundary copy.
void fill_ring_spans(uint8_t* screen, int32_t inner_first, int32_t inner_last, int32_t first, int32_t last,
                     uint8_t colour);
void fill_ring_spans_clipped(uint8_t* screen, int32_t inner_first, int32_t inner_last, int32_t first,
                             int32_t last, uint8_t colour);

// One soft edge line of a flat ground quad, shaded on side 0 or 1.
void draw_soft_edge(PolygonVertex start, PolygonVertex end, uint8_t* screen, int32_t side);

// The textured ground: each row of the polygon's spans shows the ground its rays hit, in the pitch
// texture inside the ellipse's spans on the ellipse's rows and the surrounding texture elsewhere. The
// origin is the world origin made camera-relative and turned by the view. Textures are 128 x 128.
void map_ground(const SpanTable& polygon, RowRange polygon_rows, const SpanTable& ellipse,
                RowRange ellipse_rows, const uint8_t* pitch_texture, const uint8_t* ground_texture,
                uint8_t* screen, const int32_t origin[3]);

// A picture laid on the ground: the corner the picture starts from in camera space (made camera-relative
// and turned), and texels per world unit along x and z, 16.16; a negative density mirrors that way.
struct DecalMapping {
    int32_t origin[3];
    int32_t density_x;
    int32_t density_z;
};
inline constexpr int32_t DECAL_TRANSPARENT_ZERO = 2;
void map_ground_decal(const SpanTable& spans, const uint8_t* pixels, uint8_t* screen,
                      const PolygonVertex* polygon, int32_t count, int32_t width, int32_t height,
                      int32_t flags, const DecalMapping& mapping);

// A rotated, scaled rectangle walked into the working table; the slopes are the 16.16 tangents of the
// angle within its quarter turn and of its complement, the smaller first. Returns the rows it covers.
RowRange walk_sprite_quad_edges(const ScreenVertex corners[4], int32_t slope_small, int32_t slope_large);

// How a packed sprite lies on the screen: its top-left corner (16.16), its scale and turn (16.16).
struct SpriteMapping {
    const uint8_t* sprite;
    ScreenVertex corner;
    int32_t scale_x;
    int32_t scale_y;
    int32_t sine;
    int32_t cosine;
    bool mirrored;
};
// Maps every pixel of the walked rows back into the sprite; transparent pixels are left alone. The
// plain form is for quads that lie inside columns 2 .. 637; the clipped form cuts each row to the page.
void fill_sprite_spans(const SpriteMapping& mapping, uint8_t* screen, RowRange rows);
void fill_sprite_spans_clipped(const SpriteMapping& mapping, uint8_t* screen, RowRange rows);

// The identity turned about the third axis by c, then the second by b, then the first by a.
void make_rotation_matrix(int32_t a, int32_t b, int32_t c, gfx2d::Matrix3& out);

} // namespace orb::matchdisplay
