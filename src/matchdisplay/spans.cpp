#include "matchdisplay/spans.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "match/camera_view.h"

namespace orb::matchdisplay {

uint8_t pitch_render_quality = 0;
SpanTable span_table;
SpanTable outer_spans;
SpanTable boundary_spans;

namespace {

constexpr int32_t LAST_COLUMN = SCREEN_WIDTH - 1;
constexpr uint8_t EDGE_LIGHT = 129;
constexpr uint8_t EDGE_DARK = 136;

void order(int32_t& left, int32_t& right) {
    if (left > right)
        std::swap(left, right);
}

// Rows of the page and of the table a routine may touch.
int32_t row_limit() {
    return std::min(screen_height(), SPAN_TABLE_ROWS);
}

void clear_sides(SpanTable& table, int32_t first, int32_t last) {
    for (int32_t row = std::max(first, 0); row <= std::min(last, row_limit() - 1); ++row)
        table.side[row] = 0;
}

// A row's ends, ordered.
void row_ends(const SpanTable& table, int32_t row, int32_t* left, int32_t* right) {
    *left = table.ends[row][0];
    *right = table.ends[row][1];
    order(*left, *right);
}

void fill_bytes(uint8_t* screen, int32_t row, int32_t left, int32_t right, uint8_t colour) {
    left = std::max(left, 0);
    right = std::min(right, LAST_COLUMN);
    if (left <= right)
        std::memset(page_row(screen, row) + left, colour, static_cast<size_t>(right - left + 1));
}

// ---- ground mapping ----

// The ground under the page as the view sees it. A pixel's ray leaves the eye, 686 units behind the
// camera, towards (x - 320, horizon - row, 686) in camera space; the ground is the plane through the
// reference point (camera space) whose normal is the world's up turned by the pitch.
class GroundRays {
public:
    explicit GroundRays(const int32_t reference[3]) {
        const double yaw = match::camera_yaw * gfx2d::RADIANS_PER_STEP;
        const double pitch = match::camera_pitch * gfx2d::RADIANS_PER_STEP;
        double cy = 0;
        double cp = 0;
        const double sy = gfx2d::sin_cos(yaw, &cy);
        const double sp = gfx2d::sin_cos(pitch, &cp);
        // Camera space back to world axes: the transpose of the view's turn.
        world_x[0] = cy;
        world_x[1] = sp * sy;
        world_x[2] = cp * sy;
        world_z[0] = -sy;
        world_z[1] = sp * cy;
        world_z[2] = cp * cy;
        normal_y = cp;
        normal_z = -sp;
        for (int i = 0; i < 3; ++i)
            origin[i] = reference[i];
        height = normal_y * origin[1] + normal_z * (origin[2] + FOCAL_LENGTH);
    }

    // World x and z, relative to the reference point, of the ground under (column, row); false when the
    // row's rays do not reach the ground in front of the eye.
    bool row_line(int32_t row, double* x0, double* z0, double* dx, double* dz) const {
        const double d = horizon_row() - row;
        const double denominator = normal_y * d + normal_z * FOCAL_LENGTH;
        if (denominator == 0)
            return false;
        const double t = height / denominator;
        if (!(t > 0) || !std::isfinite(t))
            return false;
        // At column 320 and per column to the right.
        const double rel[3] = {-origin[0], t * d - origin[1], FOCAL_LENGTH * (t - 1) - origin[2]};
        *x0 = world_x[0] * rel[0] + world_x[1] * rel[1] + world_x[2] * rel[2];
        *z0 = world_z[0] * rel[0] + world_z[1] * rel[1] + world_z[2] * rel[2];
        *dx = world_x[0] * t;
        *dz = world_z[0] * t;
        return true;
    }

private:
    double world_x[3];
    double world_z[3];
    double normal_y;
    double normal_z;
    double origin[3];
    double height;
};

// 16.16 texture co-ordinate of a ground distance, kept far inside the 64-bit range.
int64_t texture_coordinate(double ground, double scale) {
    const double value = std::clamp(ground * scale, -0x1p50, 0x1p50);
    return static_cast<int64_t>(std::floor(value));
}

// One row's texture line: u and v at the left end and their steps per pixel.
struct RowLine {
    int32_t left = 0;
    int64_t u = 0;
    int64_t v = 0;
    int64_t du = 0;
    int64_t dv = 0;
    int64_t du4 = 0; // steps over four pixels, for the low detail
    int64_t dv4 = 0;
};

// Only the steps asked for are worked out: whole-pixel steps, or four-pixel ones for the low detail.
RowLine row_line(const GroundRays& rays, int32_t row, int32_t left, int32_t right, double scale_x,
                 double scale_z, bool four_pixel_steps, bool* ok) {
    RowLine line;
    double x0 = 0;
    double z0 = 0;
    double dx = 0;
    double dz = 0;
    *ok = rays.row_line(row, &x0, &z0, &dx, &dz);
    if (!*ok)
        return line;
    line.left = left;
    line.u = texture_coordinate(x0 + dx * (left - CENTRE_COLUMN), scale_x);
    line.v = texture_coordinate(z0 + dz * (left - CENTRE_COLUMN), scale_z);
    if (right > left) {
        const int64_t u_right = texture_coordinate(x0 + dx * (right - CENTRE_COLUMN), scale_x);
        const int64_t v_right = texture_coordinate(z0 + dz * (right - CENTRE_COLUMN), scale_z);
        if (four_pixel_steps) {
            line.du4 = (u_right - line.u) * 4 / (right - left);
            line.dv4 = (v_right - line.v) * 4 / (right - left);
        } else {
            line.du = (u_right - line.u) / (right - left);
            line.dv = (v_right - line.v) / (right - left);
        }
    }
    return line;
}

uint8_t ground_texel(const uint8_t* texture, int64_t u, int64_t v) {
    constexpr int64_t mask = GROUND_TEXTURE_SIDE - 1;
    return texture[((v >> 16) & mask) * GROUND_TEXTURE_SIDE + ((u >> 16) & mask)];
}

// Columns from .. to of a row from one ground texture.
void map_ground_segment(const uint8_t* texture, uint8_t* row, int32_t from, int32_t to, const RowLine& line) {
    if (from > to)
        return;
    uint8_t* out = row + from;
    uint8_t* const end = row + to + 1;
    if (pitch_render_quality != 0) {
        int64_t u = line.u + line.du * (from - line.left);
        int64_t v = line.v + line.dv * (from - line.left);
        for (; out < end; ++out, u += line.du, v += line.dv)
            *out = ground_texel(texture, u, v);
        return;
    }
    // Low detail: the steps are four pixels long; up to a word boundary a pixel takes a quarter step, then
    // each group of four takes four neighbouring texels of the first one's row, backwards when u falls.
    // A group read past either end of the texture takes the other end's texels, as the copies beside the
    // texture hold them.
    const int64_t du = line.du4 / 4;
    const int64_t dv = line.dv4 / 4;
    int64_t u = line.u + du * (from - line.left);
    int64_t v = line.v + dv * (from - line.left);
    for (; out < end && (reinterpret_cast<uintptr_t>(out) & 3) != 0; ++out, u += du, v += dv)
        *out = ground_texel(texture, u, v);
    constexpr int64_t mask = GROUND_TEXTURE_SIDE - 1;
    constexpr int64_t texels = GROUND_TEXTURE_SIDE * GROUND_TEXTURE_SIDE - 1;
    const int64_t direction = line.du4 < 0 ? -1 : 1;
    for (; end - out >= 4; out += 4, u += line.du4, v += line.dv4) {
        const int64_t first = ((v >> 16) & mask) * GROUND_TEXTURE_SIDE + ((u >> 16) & mask);
        // Most groups lie wholly inside the texture: one word read, reversed when u falls.
        if (direction > 0 && first <= texels - 3) {
            std::memcpy(out, texture + first, 4);
            continue;
        }
        if (direction < 0 && first >= 3) {
            uint32_t word = 0;
            std::memcpy(&word, texture + first - 3, 4);
            word = __builtin_bswap32(word);
            std::memcpy(out, &word, 4);
            continue;
        }
        out[0] = texture[first];
        out[1] = texture[(first + direction) & texels];
        out[2] = texture[(first + 2 * direction) & texels];
        out[3] = texture[(first + 3 * direction) & texels];
    }
    for (; out < end; ++out, u += du, v += dv)
        *out = ground_texel(texture, u, v);
}

// ---- sprites ----

// The sprite being drawn, unpacked: a palette index and an opaque flag per pixel, its rows packed one
// after the other so that a small sprite stays in the cache.
constexpr int32_t SCRATCH_SIDE = 1024;
struct SpriteScratch {
    uint8_t pixels[SCRATCH_SIDE * SCRATCH_SIDE];
    uint8_t opaque[SCRATCH_SIDE * SCRATCH_SIDE];
};
SpriteScratch scratch;

// What a mask byte says of its eight pixels, highest bit first: the opaque flags, the packed byte each
// pixel takes (a clear one repeats a neighbour's, never read) and how many bytes the group holds.
struct MaskLayout {
    std::array<uint8_t, 8> opaque;
    std::array<uint8_t, 8> source;
    uint8_t count;
};
constexpr auto mask_layouts = [] {
    std::array<MaskLayout, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        MaskLayout& layout = table[mask];
        uint8_t count = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            const bool set = (mask & (0x80u >> bit)) != 0;
            layout.opaque[bit] = set ? 1 : 0;
            layout.source[bit] = static_cast<uint8_t>(count > 0 && !set ? count - 1 : count);
            count = static_cast<uint8_t>(count + (set ? 1 : 0));
        }
        layout.count = count;
    }
    return table;
}();

// Unpacks into the scratch picture; false when there is nothing to draw.
bool unpack_sprite(const uint8_t* sprite, int32_t* width, int32_t* rows, int32_t* stride) {
    const gfx2d::PackedSpriteHeader header = gfx2d::read_packed_header(sprite);
    const int32_t columns = header.groups * 8;
    *width = std::min(header.width, columns);
    *stride = columns;
    *rows = std::min(header.rows, SCRATCH_SIDE);
    if (*width <= 0 || *rows <= 0)
        return false;
    const uint8_t* at = sprite + header.size;
    for (int32_t y = 0; y < *rows; ++y) {
        uint8_t* pixels = scratch.pixels + y * columns;
        uint8_t* opaque = scratch.opaque + y * columns;
        for (int32_t group = 0; group < header.groups; ++group, pixels += 8, opaque += 8) {
            const MaskLayout& layout = mask_layouts[*at++];
            std::memcpy(opaque, layout.opaque.data(), 8);
            if (layout.count == 8)
                std::memcpy(pixels, at, 8);
            else if (layout.count != 0)
                for (int32_t x = 0; x < 8; ++x)
                    pixels[x] = at[layout.source[x]];
            at += layout.count;
        }
    }
    return true;
}

void fill_sprite_rows(const SpriteMapping& mapping, uint8_t* screen, RowRange rows) {
    if (mapping.scale_x <= 0 || mapping.scale_y <= 0 || mapping.sprite == nullptr)
        return;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    if (!unpack_sprite(mapping.sprite, &width, &height, &stride))
        return;
    const int64_t s = mapping.sine;
    const int64_t c = mapping.cosine;
    // Sprite pixels (16.16) per screen column.
    const int64_t du = c * 65536 / mapping.scale_x;
    const int64_t dv = -s * 65536 / mapping.scale_y;
    const int32_t first = std::max(rows.first, 0);
    const int32_t last = std::min(rows.last, row_limit() - 1);
    for (int32_t row = first; row <= last; ++row) {
        if (span_table.side[row] == 0)
            continue;
        int32_t left = 0;
        int32_t right = 0;
        row_ends(span_table, row, &left, &right);
        left = std::max(left, 0);
        right = std::min(right, LAST_COLUMN);
        if (left > right)
            continue;
        const int64_t dx = (static_cast<int64_t>(left) << 16) - mapping.corner.x;
        const int64_t dy = (static_cast<int64_t>(row) << 16) - mapping.corner.y;
        int64_t u = (dx * c + dy * s) / mapping.scale_x;
        int64_t v = (dy * c - dx * s) / mapping.scale_y;
        uint8_t* out = page_row(screen, row) + left;
        for (int32_t x = left; x <= right; ++x, ++out, u += du, v += dv) {
            const int64_t column = u >> 16;
            const int64_t line = v >> 16;
            if (column < 0 || column >= width || line < 0 || line >= height)
                continue;
            const int64_t at = line * stride + (mapping.mirrored ? width - 1 - column : column);
            if (scratch.opaque[at] != 0)
                *out = scratch.pixels[at];
        }
    }
}

} // namespace

uint8_t* page_row(uint8_t* screen, int32_t row) {
    return screen + gfx2d::screen_info.pitch_row_table[row];
}

void store_span_end(SpanTable& table, int32_t row, int64_t x) {
    const auto end = static_cast<int16_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
    if (table.side[row] == 0) {
        table.ends[row][0] = end;
        table.ends[row][1] = end;
        table.side[row] = 1;
        return;
    }
    // Later ends widen the pair, so that a convex shape's row comes out whole whatever the order and the
    // number of edges that reach it.
    table.ends[row][0] = std::min(table.ends[row][0], end);
    table.ends[row][1] = std::max(table.ends[row][1], end);
}

int walk_polygon_edges(const PolygonVertex* vertices, int32_t count) {
    if (count < 1)
        return 0;
    int32_t min_x = vertices[0].x;
    int32_t max_x = min_x;
    int32_t min_y = vertices[0].y;
    int32_t max_y = min_y;
    for (int32_t i = 1; i < count; ++i) {
        min_x = std::min(min_x, vertices[i].x);
        max_x = std::max(max_x, vertices[i].x);
        min_y = std::min(min_y, vertices[i].y);
        max_y = std::max(max_y, vertices[i].y);
    }
    const int32_t height = row_limit();
    if (max_x < 0 || min_x >= SCREEN_WIDTH || max_y < 0 || min_y >= height)
        return 0;
    clear_sides(span_table, min_y, max_y);
    for (int32_t i = 0; i < count; ++i) {
        PolygonVertex top = vertices[i];
        PolygonVertex bottom = vertices[(i + 1) % count];
        if (top.y > bottom.y)
            std::swap(top, bottom);
        if (top.y == bottom.y) {
            if (top.y >= 0 && top.y < height) {
                store_span_end(span_table, top.y, top.x);
                store_span_end(span_table, top.y, bottom.x);
            }
            continue;
        }
        // A vertex two edges share is written by the edge that leaves it downwards.
        int32_t last = bottom.y;
        if (bottom.y != max_y && top.x != bottom.x)
            --last;
        const int64_t dx = static_cast<int64_t>(bottom.x) - top.x;
        const int64_t dy = static_cast<int64_t>(bottom.y) - top.y;
        const int32_t first = std::max(top.y, 0);
        last = std::min(last, height - 1);
        if (first > last)
            continue;
        const int64_t lead = (static_cast<int64_t>(first) - top.y) * dx;
        int64_t step = lead / dy;
        int64_t error = lead % dy;
        const int64_t whole = dx / dy;
        const int64_t part = dx % dy;
        for (int32_t row = first; row <= last; ++row) {
            store_span_end(span_table, row, top.x + step);
            step += whole;
            error += part;
            if (error >= dy) {
                ++step;
                error -= dy;
            } else if (error <= -dy) {
                --step;
                error += dy;
            }
        }
    }
    return 1;
}

int walk_polygon_edges_soft(const PolygonVertex* vertices, int32_t count) {
    return walk_polygon_edges(vertices, count);
}

RowRange polygon_rows(const PolygonVertex* vertices, int32_t count) {
    if (count < 1)
        return {};
    int32_t min_y = vertices[0].y;
    int32_t max_y = min_y;
    for (int32_t i = 1; i < count; ++i) {
        min_y = std::min(min_y, vertices[i].y);
        max_y = std::max(max_y, vertices[i].y);
    }
    return {std::max(min_y, 0), std::min(max_y, row_limit()) - 1};
}

void fill_polygon_spans(const PolygonVertex* vertices, uint8_t colour, uint8_t* screen, int32_t count) {
    const RowRange rows = polygon_rows(vertices, count);
    for (int32_t row = rows.first; row <= rows.last; ++row) {
        if (span_table.side[row] == 0)
            continue;
        int32_t left = 0;
        int32_t right = 0;
        row_ends(span_table, row, &left, &right);
        if (left >= SCREEN_WIDTH || right < 0)
            continue;
        fill_bytes(screen, row, left, right, colour);
    }
}

void fill_polygon_spans_soft(const PolygonVertex* vertices, uint8_t colour, uint8_t* screen, int32_t count) {
    fill_polygon_spans(vertices, colour, screen, count);
}

namespace {

// A ring piece: both ends on the page's left or right edge means the shape lies off that edge.
void fill_ring_piece(uint8_t* screen, int32_t row, int32_t left, int32_t right, uint8_t colour,
                     bool clipped) {
    order(left, right);
    left = std::clamp(left, 0, LAST_COLUMN);
    right = std::clamp(right, 0, LAST_COLUMN);
    if ((left == 0 && right == 0) || (left == LAST_COLUMN && right == LAST_COLUMN))
        return;
    if (clipped) {
        int32_t bound_left = 0;
        int32_t bound_right = 0;
        row_ends(boundary_spans, row, &bound_left, &bound_right);
        left = std::max(left, bound_left);
        right = std::min(right, bound_right);
    }
    fill_bytes(screen, row, left, right, colour);
}

void fill_ring(uint8_t* screen, int32_t inner_first, int32_t inner_last, int32_t first, int32_t last,
               uint8_t colour, bool clipped) {
    first = std::max(first, 0);
    last = std::min(last, row_limit() - 1);
    for (int32_t row = first; row <= last; ++row) {
        int32_t outer_left = 0;
        int32_t outer_right = 0;
        row_ends(outer_spans, row, &outer_left, &outer_right);
        outer_left = std::clamp(outer_left, 0, LAST_COLUMN);
        outer_right = std::clamp(outer_right, 0, LAST_COLUMN);
        if (row >= inner_first && row <= inner_last) {
            int32_t inner_left = 0;
            int32_t inner_right = 0;
            row_ends(span_table, row, &inner_left, &inner_right);
            fill_ring_piece(screen, row, outer_left, inner_left, colour, clipped);
            fill_ring_piece(screen, row, std::max(inner_right, 0), outer_right, colour, clipped);
        } else {
            fill_ring_piece(screen, row, outer_left, outer_right, colour, clipped);
        }
    }
}

} // namespace

void fill_ring_spans(uint8_t* screen, int32_t inner_first, int32_t inner_last, int32_t first, int32_t last,
                     uint8_t colour) {
    fill_ring(screen, inner_first, inner_last, first, last, colour, false);
}

void fill_ring_spans_clipped(uint8_t* screen, int32_t inner_first, int32_t inner_last, int32_t first,
                             int32_t last, uint8_t colour) {
    fill_ring(screen, inner_first, inner_last, first, last, colour, true);
}

void draw_soft_edge(PolygonVertex start, PolygonVertex end, uint8_t* screen, int32_t side) {
    if (start.y > end.y)
        std::swap(start, end);
    while (start.x < -32768 || start.x > 65535) {
        start.x /= 2;
        start.y /= 2;
    }
    const int32_t height = row_limit();
    const int64_t dx = static_cast<int64_t>(end.x) - start.x;
    const int64_t dy = static_cast<int64_t>(end.y) - start.y;
    if (start.y >= height || end.y < 0 || std::llabs(dx) <= dy)
        return;
    if (dy == 0) {
        fill_bytes(screen, start.y, std::min(start.x, end.x), std::max(start.x, end.x) - 1, EDGE_LIGHT);
        return;
    }
    const uint8_t pair[2] = {side == 0 ? EDGE_LIGHT : EDGE_DARK, side == 0 ? EDGE_DARK : EDGE_LIGHT};
    const int32_t direction = dx > 0 ? 1 : -1;
    const int64_t count = std::llabs(dx);
    const int64_t y_step = (dy << 16) / count;
    const int64_t y_end = static_cast<int64_t>(height) << 16;
    int64_t y = (static_cast<int64_t>(start.y) << 16) + 32768;
    int64_t x = start.x;
    int64_t i = 0;
    // Skip what lies above the page or beside it.
    if (y < 0 && y_step > 0) {
        const int64_t skip = std::min(count, (-y + y_step - 1) / y_step);
        i += skip;
        x += direction * skip;
        y += y_step * skip;
    }
    const int64_t beside = direction > 0 ? -x : x - LAST_COLUMN;
    if (beside > 0) {
        const int64_t skip = std::min(count - i, beside);
        i += skip;
        x += direction * skip;
        y += y_step * skip;
    }
    int64_t previous_row = y >> 16;
    for (; i < count && y < y_end; ++i, x += direction, y += y_step) {
        if (x < 0 || x > LAST_COLUMN)
            break;
        const int64_t row = y >> 16;
        if (row < 0)
            continue;
        uint8_t* line = page_row(screen, static_cast<int32_t>(row));
        if (side == 0 && row != previous_row) {
            const int64_t back = x - direction;
            if (back >= 0 && back <= LAST_COLUMN)
                line[back] = EDGE_LIGHT;
        }
        previous_row = row;
        line[x] = pair[(y >> 15) & 1];
    }
}

void map_ground(const SpanTable& polygon, RowRange polygon_rows, const SpanTable& ellipse,
                RowRange ellipse_rows, const uint8_t* pitch_texture, const uint8_t* ground_texture,
                uint8_t* screen, const int32_t origin[3]) {
    const GroundRays rays(origin);
    const int32_t first = std::max(polygon_rows.first, 0);
    const int32_t last = std::min(polygon_rows.last, row_limit() - 1);
    for (int32_t row = first; row <= last; ++row) {
        if (polygon.side[row] == 0)
            continue;
        int32_t left = 0;
        int32_t right = 0;
        row_ends(polygon, row, &left, &right);
        if (left > LAST_COLUMN || right < 0)
            continue;
        left = std::max(left, 0);
        right = std::min(right, LAST_COLUMN);
        bool ok = false;
        const RowLine line = row_line(rays, row, left, right, GROUND_TEXTURE_SCALE, GROUND_TEXTURE_SCALE,
                                      pitch_render_quality == 0, &ok);
        if (!ok)
            continue;
        uint8_t* out = page_row(screen, row);
        if (row < ellipse_rows.first || row > ellipse_rows.last) {
            map_ground_segment(ground_texture, out, left, right, line);
            continue;
        }
        int32_t inside_left = 0;
        int32_t inside_right = 0;
        row_ends(ellipse, row, &inside_left, &inside_right);
        const int32_t pitch_left = std::max(inside_left, left);
        const int32_t pitch_right = std::min(inside_right, right);
        if (pitch_left > pitch_right) {
            map_ground_segment(ground_texture, out, left, right, line);
            continue;
        }
        map_ground_segment(ground_texture, out, left, pitch_left - 1, line);
        map_ground_segment(pitch_texture, out, pitch_left, pitch_right, line);
        map_ground_segment(ground_texture, out, pitch_right + 1, right, line);
    }
}

void map_ground_decal(const SpanTable& spans, const uint8_t* pixels, uint8_t* screen,
                      const PolygonVertex* polygon, int32_t count, int32_t width, int32_t height,
                      int32_t flags, const DecalMapping& mapping) {
    if (width <= 0 || height <= 0)
        return;
    const GroundRays rays(mapping.origin);
    // Texture co-ordinates wrap within the next powers of two; texels beyond the picture are left out.
    const int64_t column_mask = static_cast<int64_t>(std::bit_ceil(static_cast<uint32_t>(width))) - 1;
    const int64_t row_mask = static_cast<int64_t>(std::bit_ceil(static_cast<uint32_t>(height))) - 1;
    const bool skip_zero = (flags & DECAL_TRANSPARENT_ZERO) != 0;
    const RowRange rows = polygon_rows(polygon, count);
    for (int32_t row = rows.first; row <= rows.last; ++row) {
        if (spans.side[row] == 0)
            continue;
        int32_t left = 0;
        int32_t right = 0;
        row_ends(spans, row, &left, &right);
        if (left > LAST_COLUMN || right < 0)
            continue;
        left = std::max(left, 0);
        right = std::min(right, LAST_COLUMN);
        bool ok = false;
        const RowLine line =
            row_line(rays, row, left, right, mapping.density_x, mapping.density_z, false, &ok);
        if (!ok)
            continue;
        int64_t u = line.u;
        int64_t v = line.v;
        uint8_t* out = page_row(screen, row) + left;
        for (int32_t x = left; x <= right; ++x, ++out, u += line.du, v += line.dv) {
            const int64_t column = (u >> 16) & column_mask;
            const int64_t texel_row = (v >> 16) & row_mask;
            if (column >= width || texel_row >= height)
                continue;
            const uint8_t texel = pixels[texel_row * width + column];
            if (texel != 0 || !skip_zero)
                *out = texel;
        }
    }
}

RowRange walk_sprite_quad_edges(const ScreenVertex corners[4], int32_t slope_small, int32_t slope_large) {
    int64_t min_y = corners[0].y;
    int64_t max_y = min_y;
    for (int i = 1; i < 4; ++i) {
        min_y = std::min<int64_t>(min_y, corners[i].y);
        max_y = std::max<int64_t>(max_y, corners[i].y);
    }
    // Rows whose centre line lies within the quad: from the first at or below the top to the last above
    // the bottom.
    const auto ceil_row = [](int64_t y) { return static_cast<int32_t>((y + 65535) >> 16); };
    RowRange rows{std::max(ceil_row(min_y), 0), std::min(ceil_row(max_y) - 1, row_limit() - 1)};
    if (rows.first > rows.last)
        return rows;
    clear_sides(span_table, rows.first, rows.last);
    for (int i = 0; i < 4; ++i) {
        const ScreenVertex& a = corners[i];
        const ScreenVertex& b = corners[(i + 1) % 4];
        if (a.y == b.y)
            continue;
        // Corners run clockwise on the page: edges going down are on the right.
        const bool right_side = b.y > a.y;
        const ScreenVertex& top = right_side ? a : b;
        const ScreenVertex& bottom = right_side ? b : a;
        const int64_t dx = static_cast<int64_t>(bottom.x) - top.x;
        const int64_t dy = static_cast<int64_t>(bottom.y) - top.y;
        int64_t slope = std::llabs(dx) < dy ? slope_small : slope_large;
        if (slope < 0 || slope > (int64_t{1} << 40))
            slope = std::llabs(dx) * 65536 / dy; // the tangent is out of range at a quarter turn
        if (dx < 0)
            slope = -slope;
        const int32_t first = std::max(ceil_row(top.y), rows.first);
        const int32_t last = std::min(ceil_row(bottom.y) - 1, rows.last);
        if (first > last)
            continue;
        int64_t x = top.x + (slope * ((static_cast<int64_t>(first) << 16) - top.y) >> 16);
        for (int32_t row = first; row <= last; ++row, x += slope) {
            const int64_t column = right_side ? (x - 1) >> 16 : (x + 65535) >> 16;
            store_span_end(span_table, row, column);
        }
    }
    return rows;
}

// Both forms cut each row to the page: two comparisons a row buy safety from any caller.
void fill_sprite_spans(const SpriteMapping& mapping, uint8_t* screen, RowRange rows) {
    fill_sprite_rows(mapping, screen, rows);
}

void fill_sprite_spans_clipped(const SpriteMapping& mapping, uint8_t* screen, RowRange rows) {
    fill_sprite_rows(mapping, screen, rows);
}

void make_rotation_matrix(int32_t a, int32_t b, int32_t c, gfx2d::Matrix3& out) {
    out = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gfx2d::rotate_matrix_z(c, out);
    gfx2d::rotate_matrix_y(b, out);
    gfx2d::rotate_matrix_x(a, out);
}

} // namespace orb::matchdisplay
