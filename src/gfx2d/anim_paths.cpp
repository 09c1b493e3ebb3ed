/*
 * Moves the letters of a text along tables of per-frame offsets. The caller sets the shared
 * path_frame, then passes a function from text_path_table to the drawing; run for a glyph, it
 * turns frame and glyph index into a table index and adjusts position or scale through its
 * pointers. Offsets are distances from the resting place, not steps, so x and y must arrive at
 * their resting values each frame. The done flag is only ever cleared here, so it must be set
 * beforehand for a flag still set to mean that nothing is left to move.
 */
#include "gfx2d/anim_paths.h"

#include "gfx2d/screen.h"

namespace orb::gfx2d {

AnimPathState anim_path_state;

void reset_anim_path_state() {
    anim_path_state = AnimPathState{};
}

namespace {

// Evaluates `entry` for k from 0 to count - 1; count must not exceed the 40 slots, and slots past
// it stay 0.
template <typename Entry> constexpr PathOffsets make_table(int16_t count, Entry entry) {
    PathOffsets table;
    table.count = count;
    for (int32_t k = 0; k < count; ++k)
        table.entries[static_cast<size_t>(k)] = static_cast<int16_t>(entry(k));
    return table;
}

enum Axis { X, Y };

// Numbers count from 1, so table(4) is path_offset_tables[3]; only 1 to 8 are valid.
const PathOffsets& table(int32_t number) {
    return path_offset_tables[static_cast<size_t>(number - 1)];
}

// Frames since the glyph's own start, negative before it: at path_frame 10, glyph 3 is at 7 and
// glyph 12 at -2.
int32_t local_frame(int32_t glyph_index) {
    return anim_path_state.path_frame - glyph_index;
}

// `d` must lie within the table's count. The offset is scaled before it is added, because x and y
// are already screen pixels.
void add_offset(const PathOffsets& offsets, int32_t d, Axis axis, int32_t* x, int32_t* y) {
    const int32_t offset = offsets.entries[static_cast<size_t>(d)];
    if (axis == X)
        *x += scale_x_to_screen(offset);
    else
        *y += scale_y_to_screen(offset);
}

// A glyph not started yet is hidden; a moving one is offset and not finished; one past its table rests.
void entry_path(int32_t number, Axis axis, int32_t* x, int32_t* y, int32_t glyph_index, uint8_t* done) {
    const int32_t d = local_frame(glyph_index);
    const PathOffsets& offsets = table(number);
    if (d < 0) {
        *y = PATH_HIDDEN_Y;
        *done = 0;
    } else if (d < offsets.count) {
        *done = 0;
        // Sliding in from the left at d = 7 adds -600 + 15 * 7 = -495 before scaling. The last
        // entry is -15, so leaving x alone on the next frame completes the motion without a jump.
        add_offset(offsets, d, axis, x, y);
    }
}

// Exits to the left and top use None: a coordinate below 0 does not prove that the whole glyph is
// gone, so they stay unfinished until their table ends.
enum class Edge { None, Right, Bottom };

// A glyph not started yet rests; a moving one is offset (an edge exit is finished once it is off the
// screen); one past its table stays hidden.
void exit_path(int32_t number, Axis axis, Edge edge, int32_t* x, int32_t* y, int32_t glyph_index,
               uint8_t* done) {
    const int32_t d = local_frame(glyph_index);
    const PathOffsets& offsets = table(number);
    if (d < 0) {
        *done = 0;
    } else if (d < offsets.count) {
        add_offset(offsets, d, axis, x, y);
        // Tested after the offset is added: once x reaches the screen width, `done` keeps the
        // caller's value even if table entries remain.
        const bool on_screen = edge == Edge::Right    ? *x < static_cast<int32_t>(screen_info.width)
                               : edge == Edge::Bottom ? *y < static_cast<int32_t>(screen_info.height)
                                                      : true;
        if (on_screen)
            *done = 0;
    } else {
        *y = PATH_HIDDEN_Y;
    }
}

} // namespace

// Entry tables stop one step short of 0, where the resting glyph takes over: table 2 ends at 496 -
// 465 = 31, and its next step would be 31.
const std::array<PathOffsets, 8> path_offset_tables = {
    make_table(40, [](int32_t k) { return -480 + 12 * k; }),
    make_table(31, [](int32_t k) { return 496 - k * (k + 1) / 2; }),
    make_table(40, [](int32_t k) { return 600 - 15 * k; }),
    make_table(40, [](int32_t k) { return -600 + 15 * k; }),
    make_table(40, [](int32_t k) { return 15 + 15 * k; }),
    make_table(40, [](int32_t k) { return -15 - 15 * k; }),
    make_table(31, [](int32_t k) { return 1 + k * (k + 1) / 2; }),
    make_table(40, [](int32_t k) { return -12 - 12 * k; }),
};

// 37 rising by 3 reaches 256 at entry 73; the last entries hold natural size so the walker sees 256.
const std::array<uint16_t, ZOOM_TABLE_SIZE> zoom_table = [] {
    // A smaller scale means a larger glyph; entry 72 is 253, just short of natural size.
    std::array<uint16_t, ZOOM_TABLE_SIZE> scales{};
    for (int32_t k = 0; k < ZOOM_TABLE_SIZE; ++k)
        scales[static_cast<size_t>(k)] = static_cast<uint16_t>(k < 73 ? 37 + 3 * k : NATURAL_SCALE);
    return scales;
}();

void path_slide_in_from_left(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                             uint8_t* done) {
    entry_path(4, X, x, y, glyph_index, done);
}

void path_slide_in_from_right(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                              uint8_t* done) {
    entry_path(3, X, x, y, glyph_index, done);
}

void path_drop_in_from_top(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                           uint8_t* done) {
    entry_path(1, Y, x, y, glyph_index, done);
}

void path_rise_in_from_bottom(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                              uint8_t* done) {
    entry_path(2, Y, x, y, glyph_index, done);
}

// Past the table the scale stays as passed in, so the caller's own value applies at rest.
void path_zoom_in(const uint8_t**, int32_t*, int32_t* y, uint16_t* scale, int32_t glyph_index,
                  uint8_t* done) {
    const int32_t d = local_frame(glyph_index);
    if (d < 0) {
        *y = PATH_HIDDEN_Y;
        *done = 0;
    } else if (d < ZOOM_TABLE_SIZE) {
        *done = 0;
        *scale = zoom_table[static_cast<size_t>(d)];
    }
}

void path_diagonal_in(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                      uint8_t* done) {
    const int32_t d = local_frame(glyph_index);
    if (d < 0) {
        *y = PATH_HIDDEN_Y;
        *done = 0;
    } else if (d < table(3).count) {
        *done = 0;
        // Tables 3 and 1 both hold 40 entries, so one count bounds both. At d = 20 the glyph is
        // 300 right of and 240 above its place, before scaling.
        add_offset(table(3), d, X, x, y);
        add_offset(table(1), d, Y, x, y);
    }
}

void path_slide_out_to_right(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                             uint8_t* done) {
    exit_path(5, X, Edge::Right, x, y, glyph_index, done);
}

void path_slide_out_to_left(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                            uint8_t* done) {
    exit_path(6, X, Edge::None, x, y, glyph_index, done);
}

void path_fall_out_to_bottom(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                             uint8_t* done) {
    exit_path(7, Y, Edge::Bottom, x, y, glyph_index, done);
}

void path_rise_out_to_top(const uint8_t**, int32_t* x, int32_t* y, uint16_t*, int32_t glyph_index,
                          uint8_t* done) {
    exit_path(8, Y, Edge::None, x, y, glyph_index, done);
}

// Empty slots hold null and must be tested before a call; slot 14 repeats slot 10.
const std::array<GlyphFunction, TEXT_PATH_SLOTS> text_path_table = {
    nullptr,
    path_slide_in_from_left,
    path_slide_in_from_right,
    path_drop_in_from_top,
    path_rise_in_from_bottom,
    path_zoom_in,
    path_diagonal_in,
    nullptr,
    nullptr,
    nullptr,
    path_slide_out_to_right,
    path_slide_out_to_left,
    path_fall_out_to_bottom,
    path_rise_out_to_top,
    path_slide_out_to_right,
};

} // namespace orb::gfx2d
