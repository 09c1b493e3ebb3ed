/*
 * Draws packed sprites into a page of one byte per pixel. A sprite row is a run of eight-column
 * groups, each a mask byte followed by its opaque pixels only. A draw reads the header, places the
 * picture by its offsets, cuts the rows at the clip, finds which columns of each group lie on the
 * page, and runs a routine chosen by the group's mask. Page, background, clip, alpha table and
 * colour choice live in the shared blitter state and must be set before a draw that uses them;
 * drawing into a caller's buffer bypasses that state.
 */
#include "gfx2d/blitter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "gfx2d/packed_sprite.h"

namespace orb::gfx2d {

BlitterState blitter;

namespace {

// A span routine for one mask with every position visible: the pixel bytes of the group are at
// `source`, the group's leftmost column at `destination`.
using SpanFn = void (*)(const uint8_t* source, uint8_t* destination);
// The same for a group cut by the page's edge: `visible` has bit 7 - p set for each position p on the
// page; `column` is the group's leftmost column in `row` (negative when it starts left of the page).
using ClippedSpanFn = void (*)(const uint8_t* source, uint8_t* row, int32_t column, uint8_t mask,
                               uint8_t visible);

// Writes position J of a group when mask M marks it opaque, and nothing otherwise. Packed pixels
// have no gaps, so the source index counts the mask bits before J: for M = 0xB0 and J = 3, M >> 5
// is binary 101, which gives source[2].
template <unsigned M, unsigned J, bool Offset, bool Mirror>
inline void put_pixel(const uint8_t* source, uint8_t* destination) {
    if constexpr (((M >> (7 - J)) & 1u) != 0) {
        // Source index: the opaque pixels left of this one.
        constexpr unsigned k = static_cast<unsigned>(std::popcount(M >> (8 - J)));
        uint8_t value = source[k];
        if constexpr (Offset)
            value = static_cast<uint8_t>(value + COLOUR_OFFSET);
        // Mirroring turns only the destination; the source is still read in stored order. Position
        // 3 lands on column 4.
        destination[Mirror ? 7 - J : J] = value;
    }
}

// Transparent positions are not written, so the page shows through them. A full mask without
// offset or mirroring is eight bytes already in order, hence the plain copy.
template <unsigned M, bool Offset, bool Mirror>
void span_packed(const uint8_t* source, uint8_t* destination) {
    if constexpr (M == 0xFF && !Offset && !Mirror) {
        std::memcpy(destination, source, 8);
    } else {
        [&]<unsigned... J>(std::integer_sequence<unsigned, J...>) {
            (put_pixel<M, J, Offset, Mirror>(source, destination), ...);
        }
        (std::make_integer_sequence<unsigned, 8>{});
    }
}

// Source and destination share their columns here, so a pixel is read at J itself rather than at a
// count of earlier opaque ones. This copies clean background through a sprite's mask.
template <unsigned M> void span_unpacked(const uint8_t* source, uint8_t* destination) {
    if constexpr (M == 0xFF) {
        std::memcpy(destination, source, 8);
    } else {
        [&]<unsigned... J>(std::integer_sequence<unsigned, J...>) {
            ((((M >> (7 - J)) & 1u) != 0 ? (void)(destination[J] = source[J]) : (void)0), ...);
        }
        (std::make_integer_sequence<unsigned, 8>{});
    }
}

// Instantiates the routine for masks 0 to 255 in order, so that a mask byte read from a sprite
// indexes its own routine directly. Entry 0 writes nothing.
template <bool Offset, bool Mirror> constexpr std::array<SpanFn, 256> make_packed_table() {
    return []<unsigned... M>(std::integer_sequence<unsigned, M...>) {
        return std::array<SpanFn, 256>{&span_packed<M, Offset, Mirror>...};
    }
    (std::make_integer_sequence<unsigned, 256>{});
}

constexpr std::array<SpanFn, 256> make_unpacked_table() {
    return []<unsigned... M>(std::integer_sequence<unsigned, M...>) {
        return std::array<SpanFn, 256>{&span_unpacked<M>...};
    }
    (std::make_integer_sequence<unsigned, 256>{});
}

constexpr std::array<SpanFn, 256> plain_straight = make_packed_table<false, false>();
constexpr std::array<SpanFn, 256> plain_mirrored = make_packed_table<false, true>();
constexpr std::array<SpanFn, 256> offset_straight = make_packed_table<true, false>();
constexpr std::array<SpanFn, 256> offset_mirrored = make_packed_table<true, true>();
constexpr std::array<SpanFn, 256> unpacked_straight = make_unpacked_table();

template <bool Offset, bool Mirror>
void span_packed_clipped(const uint8_t* source, uint8_t* row, int32_t column, uint8_t mask, uint8_t visible) {
    int32_t k = 0;
    for (int32_t j = 0; j < 8; ++j) {
        if ((mask & (0x80u >> j)) == 0)
            continue;
        // `visible` speaks of page positions, so a mirrored pixel must be turned before it is
        // tested.
        const int32_t position = Mirror ? 7 - j : j;
        if ((visible & (0x80u >> position)) != 0) {
            uint8_t value = source[k];
            if constexpr (Offset)
                value = static_cast<uint8_t>(value + COLOUR_OFFSET);
            row[column + position] = value;
        }
        // A hidden opaque pixel still uses up its source byte: with mask 0xC0 and position 0 off
        // the page, position 1 must read source[1].
        ++k;
    }
}

// The background's row stands in for the source: same columns as the destination.
void span_unpacked_clipped(const uint8_t* background_row, uint8_t* row, int32_t column, uint8_t mask,
                           uint8_t visible) {
    // Positions off the page are not read from the background either.
    const unsigned shown = mask & visible;
    for (int32_t p = 0; p < 8; ++p)
        if ((shown & (0x80u >> p)) != 0)
            row[column + p] = background_row[column + p];
}

// Pairs the routines for whole groups, indexed by mask, with the one for cut groups. Both must
// agree on offset and mirroring, or a sprite would change its look at the page's edge.
struct PackedSpans {
    const SpanFn* full;
    ClippedSpanFn clipped;
};
constexpr PackedSpans plain_straight_spans{plain_straight.data(), &span_packed_clipped<false, false>};
constexpr PackedSpans plain_mirrored_spans{plain_mirrored.data(), &span_packed_clipped<false, true>};
constexpr PackedSpans offset_straight_spans{offset_straight.data(), &span_packed_clipped<true, false>};
constexpr PackedSpans offset_mirrored_spans{offset_mirrored.data(), &span_packed_clipped<true, true>};

// `pitch` is the distance in bytes from one row to the next; columns are cut at `width`, so bytes
// between the two are left alone.
struct Page {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
};

// Right and bottom are exclusive: a sprite starting at column `right` is already outside.
struct Clip {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// Bit 7 - p set for each position p of the group at `column` that lies on a page `width` wide.
uint8_t visible_positions(int32_t column, int32_t width) {
    // Column -3 gives low = 3 and the result 0x1F; column 635 on a page 640 wide gives high = 5
    // and 0xF8. A narrow page can cut both ends of one group.
    const int32_t low = std::max(0, -column);
    const int32_t high = std::min(8, width - column);
    // Besides answering for groups off the page, this keeps both shifts below within 0 to 7;
    // column -40 would otherwise shift by 40.
    if (low >= high)
        return 0;
    return static_cast<uint8_t>((0xFFu >> low) & (0xFFu << (8 - high)));
}

// Rows left to draw after cutting at the clip's top and bottom (kept within the page).
struct RowSpan {
    // The mask byte that opens the first row to draw, past the rows cut off above.
    const uint8_t* source;
    int32_t first;
    int32_t count;
};

// Returns false and leaves `out` untouched when no row remains. Ten rows starting at row -3 of the
// page lose three: the body moves past them, and seven rows are drawn from row 0.
bool clip_rows(const uint8_t* body, int32_t groups, int32_t rows, int32_t first, const Page& page,
               const Clip& clip, RowSpan* out) {
    const int32_t top = std::max(clip.top, 0);
    const int32_t bottom = std::min(clip.bottom, page.height);
    if (first >= bottom)
        return false;
    if (first < top) {
        const int32_t skip = top - first;
        if (skip >= rows)
            return false;
        body = skip_sprite_rows(body, skip, groups);
        rows -= skip;
        first = top;
    }
    if (first + rows > bottom)
        rows = bottom - first;
    // Catches a sprite without rows, and also a clip whose bottom is not below its top, since
    // `first` has by then moved to the top.
    if (rows <= 0)
        return false;
    *out = RowSpan{body, first, rows};
    return true;
}

// Visible positions of each group, the groups stepping from `first_column` by `step` columns.
bool group_visibility(int32_t groups, int32_t first_column, int32_t step, int32_t width, uint8_t* visible) {
    bool all = true;
    // The loop does not stop at the first cut group, because the callers need an entry for each
    // group when the result is false.
    for (int32_t k = 0; k < groups; ++k) {
        visible[k] = visible_positions(first_column + step * k, width);
        all = all && visible[k] == 0xFF;
    }
    return all;
}

// Draws packed rows; group k's leftmost column is first_column + step * k.
void draw_packed_rows(const RowSpan& span, int32_t groups, int32_t first_column, int32_t step,
                      const Page& page, const PackedSpans& spans) {
    // The array's size limits the groups a row may have. Visibility depends on columns alone, so
    // one pass serves all the rows.
    uint8_t visible[MAX_GROUPS_PER_ROW + 1];
    const bool all_visible = group_visibility(groups, first_column, step, page.width, visible);
    const uint8_t* source = span.source;
    uint8_t* row = page.pixels + static_cast<ptrdiff_t>(span.first) * page.pitch;
    for (int32_t r = 0; r < span.count; ++r, row += page.pitch) {
        int32_t column = first_column;
        if (all_visible) {
            for (int32_t k = 0; k < groups; ++k, column += step) {
                const uint8_t mask = *source++;
                if (mask != 0)
                    spans.full[mask](source, row + column);
                // The next mask byte follows this group's opaque pixels directly, so the source
                // moves by their count, not by eight.
                source += bit_count_table[mask];
            }
            continue;
        }
        for (int32_t k = 0; k < groups; ++k, column += step) {
            const uint8_t mask = *source++;
            const uint8_t shown = visible[k];
            if (shown == 0xFF)
                spans.full[mask](source, row + column);
            else if (shown != 0)
                spans.clipped(source, row, column, mask, shown);
            // Groups that are cut or off the page advance the source too; otherwise the next mask
            // would be read from the middle of pixel data.
            source += bit_count_table[mask];
        }
    }
}

// The low four bits of the source byte pick one of 16 rows of 256 entries, and the pixel already
// on the page picks the entry: source 0x25 over pixel 0x40 reads entry 0x540. The colour offset
// plays no part.
void blend_group(const uint8_t* source, uint8_t* row, int32_t column, uint8_t mask, uint8_t visible,
                 const uint8_t* alpha_table) {
    int32_t k = 0;
    for (int32_t p = 0; p < 8; ++p) {
        if ((mask & (0x80u >> p)) == 0)
            continue;
        if ((visible & (0x80u >> p)) != 0) {
            uint8_t& pixel = row[column + p];
            pixel = alpha_table[((source[k] & 0x0F) << 8) | pixel];
        }
        ++k;
    }
}

// Follows the flag last set by select_span_tables, not the kind of the sprite being drawn.
const PackedSpans& current_straight() {
    return blitter.colour_offset ? offset_straight_spans : plain_straight_spans;
}
const PackedSpans& current_mirrored() {
    return blitter.colour_offset ? offset_mirrored_spans : plain_mirrored_spans;
}

Page destination_page() {
    return Page{blitter.destination, blitter.pitch, blitter.width, blitter.height};
}
Clip loaded_clip() {
    return Clip{blitter.left, blitter.right, blitter.top, blitter.bottom};
}

// The clip's left and right only reject a sprite lying wholly outside them; one that straddles
// them is cut at the page's edges instead. Top and bottom cut exactly, row by row.
void draw_straight(const uint8_t* sprite, int32_t x, int32_t y, const Page& page, const Clip& clip,
                   const PackedSpans& spans) {
    const PackedSpriteHeader header = read_packed_header(sprite);
    const int32_t left_column = x - header.x_offset;
    const int32_t top_row = y - header.y_offset;
    if (left_column >= clip.right || left_column + header.width <= clip.left)
        return;
    RowSpan span;
    if (!clip_rows(sprite + header.size, header.groups, header.rows, top_row, page, clip, &span))
        return;
    draw_packed_rows(span, header.groups, left_column, 8, page, spans);
}

// Mirrored about column x: the picture's leftmost column lands on x + x offset - 1 and it extends left.
void draw_mirrored(const uint8_t* sprite, int32_t x, int32_t y, const Page& page, const Clip& clip,
                   const PackedSpans& spans) {
    const PackedSpriteHeader header = read_packed_header(sprite);
    // `edge` is one past the rightmost column. With x = 100, x offset 4 and width 20 the picture
    // covers columns 84 to 103, and its first stored group covers 96 to 103.
    const int32_t edge = x + header.x_offset;
    if (edge <= clip.left || edge - header.width >= clip.right)
        return;
    RowSpan span;
    if (!clip_rows(sprite + header.size, header.groups, header.rows, y - header.y_offset, page, clip, &span))
        return;
    // Groups are still read in stored order, so they step left by eight while the mirrored
    // routines turn the pixels inside each one.
    draw_packed_rows(span, header.groups, edge - 8, -8, page, spans);
}

} // namespace

void reset_blitter() {
    blitter = BlitterState{};
}

// The pixels are written by later draws and must stay valid until then. The loaded clip does not
// change with the page, so a page of another size may need set_blit_clip too.
void set_blit_destination(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    blitter.destination = pixels;
    blitter.pitch = pitch;
    blitter.width = width;
    blitter.height = height;
}

// The background is read with the same row and column numbers as the page, so both must share
// their origin; pitch and size may differ.
void set_blit_background(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    blitter.background = pixels;
    blitter.background_pitch = pitch;
    blitter.background_width = width;
    blitter.background_height = height;
}

// The table needs 16 * 256 = 4096 entries. With null, blended sprites are skipped.
void set_blit_alpha_table(const uint8_t* table) {
    blitter.alpha_table = table;
}

// Mind the order of arguments: both columns come first, then both rows.
void set_blit_clip(int32_t left, int32_t right, int32_t top, int32_t bottom) {
    blitter.left = left;
    blitter.right = right;
    blitter.top = top;
    blitter.bottom = bottom;
}

// The choice persists until the next call, so it also governs later draws through
// draw_packed_sprite.
void select_span_tables(uint8_t kind) {
    blitter.colour_offset = (kind & KIND_COLOUR_OFFSET) != 0;
}

// Tells how a page `width` wide cuts a group: 0 is whole, 8 is hidden, 1 to 7 count the columns
// lost on the right, and 9 to 15 are 8 plus the columns kept on the left edge. At width 640,
// column 635 gives 3 and column -3 gives 13. The left edge is tested first, so it wins when both
// cut.
int32_t clip_code(int32_t first_column, int32_t width) {
    if (first_column + 8 <= 0 || first_column >= width)
        return 8;
    if (first_column < 0)
        return 8 + (first_column + 8);
    if (first_column + 8 > width)
        return first_column + 8 - width;
    return 0;
}

// Rows vary in length, so the skipped ones must be walked group by group. A row of two groups with
// masks 0xF0 and 0x00 takes (1 + 4) + (1 + 0) = 6 bytes.
const uint8_t* skip_sprite_rows(const uint8_t* body, int32_t rows, int32_t groups) {
    for (int32_t i = rows * groups; i > 0; --i)
        body += 1 + bit_count_table[*body];
    return body;
}

// Mirroring is tested first, so a mirrored sprite obeys the loaded clip and is not blended,
// whatever other bits `kind` has. Blending is reached only through the unclipped branch. The
// colour offset comes from the earlier select_span_tables call.
void draw_packed_sprite(const uint8_t* sprite, int32_t x, int32_t y, uint8_t kind) {
    if (blitter.destination == nullptr)
        return;
    if ((kind & KIND_MIRROR) != 0)
        draw_mirrored(sprite, x, y, destination_page(), loaded_clip(), current_mirrored());
    else if ((kind & KIND_UNCLIPPED) != 0)
        draw_packed_sprite_unclipped(sprite, x, y, kind);
    else
        draw_straight(sprite, x, y, destination_page(), loaded_clip(), current_straight());
}

// Ignores the loaded clip but still cuts at the page's edges, using a clip as large as the page.
void draw_packed_sprite_unclipped(const uint8_t* sprite, int32_t x, int32_t y, uint8_t kind) {
    if (blitter.destination == nullptr)
        return;
    const Page page = destination_page();
    const Clip whole{0, page.width, 0, page.height};
    if ((kind & KIND_BLEND) == 0) {
        draw_straight(sprite, x, y, page, whole, current_straight());
        return;
    }
    // Screens without an alpha table have no blended sprites to show.
    if (blitter.alpha_table == nullptr)
        return;
    const PackedSpriteHeader header = read_packed_header(sprite);
    const int32_t left_column = x - header.x_offset;
    RowSpan span;
    if (!clip_rows(sprite + header.size, header.groups, header.rows, y - header.y_offset, page, whole, &span))
        return;
    // No test rejects a sprite beside the page here: its groups all get visibility 0 and are
    // passed over in the loop.
    uint8_t visible[MAX_GROUPS_PER_ROW + 1];
    const bool all_visible = group_visibility(header.groups, left_column, 8, page.width, visible);
    const uint8_t* source = span.source;
    uint8_t* row = page.pixels + static_cast<ptrdiff_t>(span.first) * page.pitch;
    for (int32_t r = 0; r < span.count; ++r, row += page.pitch) {
        if (all_visible) {
            // The row pointer moves to the sprite's first column only when all groups are visible;
            // the slower path keeps `row` at the page's edge and passes the column separately.
            source = blend_sprite_row(source, row + left_column, header.groups, blitter.alpha_table);
            continue;
        }
        int32_t column = left_column;
        for (int32_t k = 0; k < header.groups; ++k, column += 8) {
            const uint8_t mask = *source++;
            if (visible[k] != 0)
                blend_group(source, row, column, mask, visible[k], blitter.alpha_table);
            source += bit_count_table[mask];
        }
    }
}

// Blends one row without edge tests, so all groups * 8 columns at `destination` must exist.
// Returns the start of the next row's data, which the caller carries on from.
const uint8_t* blend_sprite_row(const uint8_t* source, uint8_t* destination, int32_t groups,
                                const uint8_t* alpha_table) {
    for (int32_t k = 0; k < groups; ++k, destination += 8) {
        const uint8_t mask = *source++;
        blend_group(source, destination, 0, mask, 0xFF, alpha_table);
        source += bit_count_table[mask];
    }
    return source;
}

// Erases a sprite by copying the background through its mask, leaving pixels under its transparent
// parts alone. The position must be the one it was drawn at. There is no `kind`, so the shape is
// that of a straight draw.
void restore_sprite_background(const uint8_t* sprite, int32_t x, int32_t y) {
    if (blitter.destination == nullptr || blitter.background == nullptr)
        return;
    const PackedSpriteHeader header = read_packed_header(sprite);
    const int32_t left_column = x - header.x_offset;
    if (left_column >= blitter.right || left_column + header.width <= blitter.left)
        return;
    // Only where both the page and the clean background have pixels.
    const Page page{blitter.destination, blitter.pitch, std::min(blitter.width, blitter.background_width),
                    std::min(blitter.height, blitter.background_height)};
    RowSpan span;
    if (!clip_rows(sprite + header.size, header.groups, header.rows, y - header.y_offset, page, loaded_clip(),
                   &span))
        return;
    uint8_t visible[MAX_GROUPS_PER_ROW + 1];
    const bool all_visible = group_visibility(header.groups, left_column, 8, page.width, visible);
    const uint8_t* source = span.source;
    uint8_t* row = page.pixels + static_cast<ptrdiff_t>(span.first) * page.pitch;
    const uint8_t* background_row =
        blitter.background + static_cast<ptrdiff_t>(span.first) * blitter.background_pitch;
    for (int32_t r = 0; r < span.count; ++r, row += page.pitch, background_row += blitter.background_pitch) {
        int32_t column = left_column;
        for (int32_t k = 0; k < header.groups; ++k, column += 8) {
            const uint8_t mask = *source++;
            // The sprite's own pixels are skipped unread; only the mask matters, as the colours
            // come from the background.
            source += bit_count_table[mask];
            const uint8_t shown = all_visible ? 0xFF : visible[k];
            if (shown == 0xFF)
                unpacked_straight[mask](background_row + column, row + column);
            else if (shown != 0)
                span_unpacked_clipped(background_row, row, column, mask, shown);
        }
    }
}

// Selects before drawing, since the draw takes the colour offset from the shared state. That
// choice stays in force afterwards.
void draw_sprite_now(const uint8_t* sprite, int32_t x, int32_t y, uint8_t kind) {
    select_span_tables(kind);
    draw_packed_sprite(sprite, x, y, kind);
}

// Takes neither page nor clip nor colour offset from the shared state, so it can be used between
// other draws without disturbing them. Transparent pixels leave the buffer as it was.
void draw_sprite_to_buffer(const uint8_t* sprite, int32_t x, int32_t y, uint8_t* buffer, int32_t pitch,
                           int32_t width, int32_t height) {
    const Page page{buffer, pitch, width, height};
    draw_straight(sprite, x, y, page, Clip{0, width, 0, height}, plain_straight_spans);
}

// Drawing at the sprite's own offsets cancels them, so its top left pixel lands at buffer[0]. The
// buffer needs width * rows bytes and keeps its old content under transparent pixels. A group at
// column 16 of a sprite 20 wide is cut to its first four positions.
void unpack_sprite(const uint8_t* sprite, uint8_t* buffer) {
    const PackedSpriteHeader header = read_packed_header(sprite);
    const Page page{buffer, header.width, header.width, header.rows};
    draw_straight(sprite, header.x_offset, header.y_offset, page, Clip{0, header.width, 0, header.rows},
                  plain_straight_spans);
}

// Runs one group's routine for a code in the numbering of clip_code and reports how far source and
// destination move. `destination` is the group's leftmost column, even when that column is hidden.
SpanAdvance run_span_routine(SpanTable table, int32_t code, uint8_t mask, const uint8_t* source,
                             uint8_t* destination) {
    if (table == SpanTable::UnpackedStraight && code == 16)
        code = 0;
    // Positions a code leaves visible, as bit 7 - p.
    uint8_t visible = 0xFF;
    // Code 3 loses three columns on the right and gives 0xF8; code 13 keeps five on the left edge
    // of the page, 0xFF >> 3 = 0x1F. Other codes outside 1 to 15 leave the group whole.
    if (code >= 1 && code <= 7)
        visible = static_cast<uint8_t>(0xFFu << code);
    else if (code == 8)
        visible = 0;
    else if (code >= 9 && code <= 15)
        visible = static_cast<uint8_t>(0xFFu >> (16 - code));

    if (table == SpanTable::UnpackedStraight) {
        if (visible == 0xFF)
            unpacked_straight[mask](source, destination);
        else
            span_unpacked_clipped(source, destination, 0, mask, visible);
        // Unpacked pixels include the transparent ones, so the source moves by eight whatever the
        // mask.
        return SpanAdvance{8, 8};
    }
    const PackedSpans* spans = &plain_straight_spans;
    bool mirrored = false;
    switch (table) {
    case SpanTable::PlainMirrored:
        spans = &plain_mirrored_spans;
        mirrored = true;
        break;
    case SpanTable::OffsetStraight:
        spans = &offset_straight_spans;
        break;
    case SpanTable::OffsetMirrored:
        spans = &offset_mirrored_spans;
        mirrored = true;
        break;
    // PlainStraight needs no case of its own: it keeps the values set before the switch.
    default:
        break;
    }
    if (visible == 0xFF)
        spans->full[mask](source, destination);
    else if (visible != 0)
        spans->clipped(source, destination, 0, mask, visible);
    // The source advance counts hidden pixels too. A mirrored group reports no destination
    // advance, so its caller must step to the next group itself.
    return SpanAdvance{bit_count_table[mask], mirrored ? 0 : 8};
}

} // namespace orb::gfx2d
