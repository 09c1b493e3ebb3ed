/*
 * Plays full-screen picture transitions: a picture is cut into texture tiles, covered with a grid
 * of cells, and faded, shrunk, turned or flown away. Creating an effect fills the tiles, lays the
 * grid and applies a numbered method, but nothing moves until the effect is started. Each draw
 * call then steps every shown effect, which writes vertices and advances the motion, draws it, and
 * stops it once no cell is live or visible. Effects share two sets of tile textures and a changed
 * flag, which callers poll to learn that an effect has ended or was not there.
 */
#include "hwdisplay/texture_anims.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx2d/gradients.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "platform/random.h"
#include "platform/timer.h"

namespace orb::hwdisplay {
namespace {

// Cell angles and angular velocities are kept in degrees; only rotate converts them.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// One texture-sized piece of the picture, placed in display pixels. The source arrays hold the
// cells at rest and change only when the grid is rebuilt; the out arrays are rewritten by step
// each frame from the cells still active.
struct Tile {
    TextureHandle texture = -1;
    int32_t y = 0, x = 0, width = 0, height = 0;
    std::vector<VECTOR_3D> source_vertices;
    std::vector<float> source_uv;
    std::vector<VECTOR_3D> out_vertices;
    std::vector<float> out_uv;
    std::vector<uint32_t> out_indices;
    std::vector<uint32_t> out_colours;
    // How much of the out arrays this frame uses. The arrays keep their full size, so these
    // counts, not the vector sizes, go to the draw calls.
    int32_t out_vertex_count = 0;
    int32_t out_index_count = 0;
};

// One quad of the grid and its motion. Velocities are per millisecond, and the damping and scale
// factors multiply once per millisecond, so a factor of 1 means no change. The defaults leave a
// cell at rest, and a method sets only what it moves.
struct AnimCell {
    // Once cleared, it stays cleared until build_grid makes new cells.
    uint32_t active = 1;
    // Index into the owning tile's source vertices; the cell's four corners follow one another
    // from here.
    int32_t first_vertex = 0;
    int32_t vertex_count = 4;
    // Where step put this cell in the tile's out vertices. It shifts as earlier cells drop out, so
    // it holds only for the frame just stepped.
    int32_t first_output = 0;
    int32_t tile = 0;
    float angle[3] = {0, 0, 0};
    float angular_velocity[3] = {0, 0, 0};
    float angular_damping[3] = {1, 1, 1};
    float pivot[3] = {0, 0, 0};
    float translation[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float velocity_damping[3] = {1, 1, 1};
    float scale[3] = {1, 1, 1};
    float scale_factor[3] = {1, 1, 1};
};

// Selects how step counts live cells after moving them, and so what ends the effect.
enum class Callback { None, AllLive, Shrink, Unturned, Fading };

// One effect. It owns its gradient and stopwatch, which destroy_texture_anim frees by hand, while
// its tiles only borrow textures from the shared sets.
struct TextureAnim {
    std::vector<Tile> tiles;
    std::vector<AnimCell> cells;
    // live counts cells whose motion is unfinished and drawn counts cells found visible. Either
    // one at zero after a draw ends the effect.
    int32_t live = 0;
    int32_t drawn = 0;
    uint32_t shown = 0;
    uint32_t running = 0;
    uint8_t gradient_done = 0;
    uint8_t flags = 0;
    // The method in use after a random choice has been resolved, so 11, 17 and 22 are not stored
    // here.
    int32_t method = -1;
    Callback callback = Callback::None;
    int32_t slot = -1;
    int32_t stopwatch = -1;
    uint32_t elapsed = 0;
    int32_t gradient = gfx2d::NO_GRADIENT;
};

// order lists the occupied slots from oldest to newest, with -1 after order_count. The blend,
// depth and filter settings apply to all effects alike.
struct AnimState {
    std::unique_ptr<TextureAnim> slots[TEXTURE_ANIM_SLOTS];
    int32_t order[TEXTURE_ANIM_SLOTS] = {-1, -1};
    int32_t order_count = 0;
    int32_t changed = 0;
    int32_t alpha_blend = 0, z_buffer = 0, filter = 0;
    // Shared tile textures: set A then set B, each as long as the display needs.
    std::vector<TextureHandle> sets[2];
    // Cleared when the shared textures are freed, which makes the next create_texture_anim build
    // them again.
    int32_t loaded = 0;
};
AnimState state;

int32_t display_width() {
    return int32_t(get_hw_screen_width());
}
int32_t display_height() {
    return int32_t(get_hw_screen_height());
}

// Rounds up both ways, so a partly covered edge still gets a tile. With a side of 128, a display
// of 640 by 480 needs 5 x 4 = 20 and one of 800 by 600 needs 7 x 5 = 35.
int32_t tiles_needed(int32_t w, int32_t h) {
    return ((w + ANIM_TILE_SIDE - 1) / ANIM_TILE_SIDE) * ((h + ANIM_TILE_SIDE - 1) / ANIM_TILE_SIDE);
}

// The first 20 of each set keep the names 0-19 and 20-39; larger displays interleave further names.
void shared_name(int32_t set, int32_t i, char (&name)[32]) {
    // With 20 per set, index 20 becomes 40 in the first set and 41 in the second, so either set
    // can grow without reusing a name.
    const int32_t number = i < ANIM_TILES_PER_SET
                               ? set * ANIM_TILES_PER_SET + i
                               : 2 * ANIM_TILES_PER_SET + 2 * (i - ANIM_TILES_PER_SET) + set;
    std::snprintf(name, sizeof name, "_128_128_%02d.tga", number);
}

// Adds only the textures a set lacks, so a repeated call with the same or a smaller count loads
// nothing and existing handles keep their index.
void make_shared_textures(int32_t per_set) {
    static const std::vector<uint32_t> blank(size_t(ANIM_TILE_SIDE) * ANIM_TILE_SIDE, 0);
    for (int32_t set = 0; set < 2; ++set)
        while (int32_t(state.sets[set].size()) < per_set) {
            char name[32];
            shared_name(set, int32_t(state.sets[set].size()), name);
            const TextureHandle handle =
                load_texture_from_image(name, blank.data(), ANIM_TILE_SIDE, ANIM_TILE_SIDE);
            // Gives up the reference from loading, because create_texture_anim takes a count of
            // zero to mean that no effect is using the tile.
            if (handle >= 0)
                release_texture(handle, 0);
            // A failed load is stored too, keeping each index equal to its tile number.
            state.sets[set].push_back(handle);
        }
    state.loaded = 1;
}

// Finds an effect by slot, or, when slot is negative, by its place in creation order; index is
// ignored otherwise. Returns null for an empty slot or a number out of range.
TextureAnim* resolve(int32_t slot, int32_t index) {
    if (slot < 0) {
        if (index < 0 || index >= state.order_count)
            return nullptr;
        slot = state.order[index];
    }
    if (slot < 0 || slot >= TEXTURE_ANIM_SLOTS)
        return nullptr;
    return state.slots[slot].get();
}

// Scales the random number so that 32767 becomes 1.
float random_unit() {
    return float(platform::random_number()) * (1.0f / 32767.0f);
}

gfx2d::CornerColours all_corners(float value) {
    const gfx2d::RgbColour c{value, value, value};
    return {c, c, c, c};
}

// Sets the starting corner colours and the colours to fade to. It does not start the fade; that is
// left to start.
void set_fade(TextureAnim& anim, const gfx2d::CornerColours& from, const gfx2d::CornerColours& to,
              const float durations[3]) {
    gfx2d::set_gradient_colours(anim.gradient, from);
    gfx2d::set_gradient_fade(anim.gradient, durations[0], durations[1], durations[2], to, {0, 0, 0},
                             gfx2d::GRADIENT_WHITE);
}

// Builds a grey fade towards target, from four given corner values or from random ones between low
// and high. With random_from set, from is not read and may be null.
void fade_between(TextureAnim& anim, const float from[4], bool random_from, float low, float high,
                  bool random_durations, float target) {
    gfx2d::CornerColours corners;
    for (int k = 0; k < 4; ++k) {
        const float value = random_from ? low + random_unit() * (high - low) : from[k];
        corners[size_t(k)] = {value, value, value};
    }
    float durations[3] = {750, 750, 750};
    if (random_durations)
        for (float& d : durations)
            d = 750.0f + (random_unit() * 2.0f - 1.0f) * 400.0f;
    // Random durations fall between 350 and 1150, that is 750 plus or minus 400.
    set_fade(anim, corners, all_corners(target), durations);
}

// Hinges all cells on one shared point, so the grid swings as a single sheet.
void set_cell_pivots(TextureAnim& anim, float x, float y) {
    for (AnimCell& cell : anim.cells) {
        cell.pivot[0] = x;
        cell.pivot[1] = y;
        cell.pivot[2] = 0;
    }
}

// Corners count from 0 at the smaller x and y, then 1 at the larger x, 2 at the larger x and y,
// and 3 at the smaller x.
const VECTOR_3D& cell_vertex(const TextureAnim& anim, const AnimCell& cell, int k) {
    return anim.tiles[size_t(cell.tile)].source_vertices[size_t(cell.first_vertex + k)];
}

// Sets the flags, callback, cell motion and fade for a method. It needs a freshly built grid: some
// methods read the cells' corners, and the others rely on the default values of fields they leave
// alone. The effect is left stopped.
void apply_method(TextureAnim& anim, int32_t method) {
    // 11, 17 and 22 pick at random from their own group: 4 to 10 for shrinking, 13 to 16 for
    // turning the whole sheet, 18 to 21 for turning each cell.
    if (method == 11)
        method = 4 + platform::random_number() % 7;
    else if (method == 17)
        method = 13 + platform::random_number() % 4;
    else if (method == 22)
        method = 18 + platform::random_number() % 4;
    anim.method = method;
    anim.running = 0;
    anim.flags = 0;
    anim.callback = Callback::None;
    // The picture shows in its own colours unless a fade says otherwise.
    gfx2d::set_gradient_colours(anim.gradient, all_corners(255.0f));
    const float w = float(display_width()), h = float(display_height());
    // Scales all cells towards one point in centred display coordinates, so 0, 0 is the middle of
    // the display and w / 2, 0 the edge at larger x. An axis given 1 and 1 keeps its size.
    auto shrink = [&](float px, float py, float sx, float sy, float fx, float fy) {
        anim.flags = ANIM_PIVOT | ANIM_SCALE;
        anim.callback = Callback::Shrink;
        for (AnimCell& cell : anim.cells) {
            cell.pivot[0] = px;
            cell.pivot[1] = py;
            cell.scale[0] = sx;
            cell.scale[1] = sy;
            cell.scale_factor[0] = fx;
            cell.scale_factor[1] = fy;
        }
    };
    // Turns the whole sheet about one point. At 0.18 degrees per millisecond it is edge-on after
    // about 500 ms, when the Unturned callback drops the cells.
    auto hinge = [&](float px, float py, float ax, float ay) {
        anim.flags = ANIM_PIVOT | ANIM_ROTATE_X | ANIM_ROTATE_Y | ANIM_ROTATE_Z;
        anim.callback = Callback::Unturned;
        set_cell_pivots(anim, px, py);
        for (AnimCell& cell : anim.cells) {
            cell.angular_velocity[0] = ax;
            cell.angular_velocity[1] = ay;
        }
    };
    // Turns each cell about its own corner, so the cells flap separately. For a turn about X,
    // corner 0 holds the edge at smaller y and corner 2 the one at larger y; for a turn about Y,
    // corners 0 and 1 hold the edges at smaller and larger x.
    auto corner_hinge = [&](int corner, float ax, float ay, uint8_t axis) {
        anim.flags = ANIM_PIVOT | axis;
        anim.callback = Callback::Unturned;
        for (AnimCell& cell : anim.cells) {
            const VECTOR_3D& v = cell_vertex(anim, cell, corner);
            cell.pivot[0] = v.x;
            cell.pivot[1] = v.y;
            cell.pivot[2] = v.z;
            cell.angular_velocity[0] = ax;
            cell.angular_velocity[1] = ay;
        }
    };
    // Corner values may lie outside 0 to 255, since colour_word clamps what the gradient returns.
    // Different distances beyond the range keep the corners from fading in step.
    const float fade_in_2[4] = {-350, -150, -1, -200};
    const float fade_out_24[4] = {255, 505, 655, 405};
    switch (method) {
    case 1:
    case 2:
    case 3:
    case 23:
    case 24:
    case 25: {
        anim.flags = ANIM_GRADIENT;
        anim.callback = Callback::Fading;
        // Methods 1 to 3 fade in to 255 and 23 to 25 mirror them by fading out to 0.
        const bool out = method >= 23;
        const float target = out ? 0.0f : 255.0f;
        if (method == 1 || method == 23) {
            const float start = out ? 255.0f : 0.0f;
            const float from[4] = {start, start, start, start};
            fade_between(anim, from, false, 0, 0, false, target);
        } else if (method == 2 || method == 24) {
            fade_between(anim, out ? fade_out_24 : fade_in_2, false, 0, 0, false, target);
        } else {
            fade_between(anim, nullptr, true, out ? 255.0f : -1200.0f, out ? 1455.0f : 0.0f, true, target);
        }
        break;
    }
    case 4:
        shrink(0, 0, 0.996f, 0.996f, 0.9875f, 0.9875f);
        break;
    case 5:
        shrink(0, 0, 0.996f, 0.98f, 0.9875f, 0.96875f);
        break;
    case 6:
        shrink(0, 0, 0.98f, 0.996f, 0.96875f, 0.9875f);
        break;
    case 7:
        shrink(w / 2, 0, 0.996f, 1, 0.9875f, 1);
        break;
    case 8:
        shrink(-w / 2, 0, 0.996f, 1, 0.9875f, 1);
        break;
    case 9:
        shrink(0, -h / 2, 1, 0.996f, 1, 0.9875f);
        break;
    case 10:
        shrink(0, h / 2, 1, 0.996f, 1, 0.9875f);
        break;
    case 12:
        // Each cell tumbles about its own centre while flying straight out from the middle of the
        // display.
        anim.flags = ANIM_TRANSLATE | ANIM_PIVOT | ANIM_ROTATE_X | ANIM_ROTATE_Y | ANIM_ROTATE_Z;
        anim.callback = Callback::AllLive;
        for (AnimCell& cell : anim.cells) {
            float centre[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const VECTOR_3D& v = cell_vertex(anim, cell, k);
                centre[0] += v.x / 4;
                centre[1] += v.y / 4;
                centre[2] += v.z / 4;
            }
            std::memcpy(cell.pivot, centre, sizeof centre);
            // Dividing by the length gives all cells the same speed, 0.5 units per millisecond,
            // however far out they start.
            const float length =
                std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
            // The centre cell has no direction to fly in; it only tumbles.
            if (length > 0) {
                cell.velocity[0] = centre[0] / length * 0.5f;
                cell.velocity[1] = centre[1] / length * 0.5f;
                cell.velocity[2] = -centre[2] / length * 0.5f;
            }
            // Gives each axis its own spin, from about -0.67 to 0.67 degrees per millisecond.
            for (float& a : cell.angular_velocity)
                a = (random_unit() * 2.6666667f - 1.3333334f) * 0.5f;
        }
        break;
    case 13:
        hinge(320, 0, 0, -0.18f);
        break;
    case 14:
        hinge(-320, 0, 0, 0.18f);
        break;
    case 15:
        hinge(0, -240, 0.18f, 0);
        break;
    case 16:
        hinge(0, 240, -0.18f, 0);
        break;
    case 18:
        corner_hinge(0, 0.18f, 0, ANIM_ROTATE_X);
        break;
    case 19:
        corner_hinge(2, 0.18f, 0, ANIM_ROTATE_X);
        break;
    case 20:
        corner_hinge(0, 0, 0.18f, ANIM_ROTATE_Y);
        break;
    case 21:
        corner_hinge(1, 0, -0.18f, ANIM_ROTATE_Y);
        break;
    // Other methods set no motion and no callback, so every active cell counts as live.
    default:
        break;
    }
}

struct CellSize {
    int32_t width, height;
};
// Cell size in pixels for a grid number. An unknown number gives 0 by 0, which build_grid takes as
// no grid.
CellSize grid_cell(int32_t grid) {
    switch (grid) {
    case 0:
    case 3:
    case 4:
        return {128, 128};
    case 1:
        return {32, 32};
    case 2:
        return {64, 64};
    case 5:
        return {32, 128};
    case 6:
        return {128, 32};
    default:
        return {0, 0};
    }
}

// Throws away the old cells with their motion and lays new ones over the display, clipped at its
// far edges. Tiles and their textures are kept, so an effect can be laid out again with another
// grid.
void build_grid(TextureAnim& anim, int32_t grid) {
    anim.cells.clear();
    for (Tile& tile : anim.tiles) {
        tile.source_vertices.clear();
        tile.source_uv.clear();
        tile.out_vertex_count = tile.out_index_count = 0;
    }
    const CellSize cell = grid_cell(grid);
    const int32_t w = display_width(), h = display_height();
    // Leaves the effect with no cells. Nothing is drawn for it, and the next draw while it is
    // shown ends it because its live count is 0.
    if (cell.width == 0 || w <= 0 || h <= 0)
        return;
    // Adding 0.999 before floor rounds up: 800 / 128 = 6.25 gives 7 columns, while 640 / 128 = 5
    // stays at 5.
    const auto columns = int32_t(std::floor(float(w) / float(cell.width) + 0.999f));
    const auto rows = int32_t(std::floor(float(h) / float(cell.height) + 0.999f));
    for (Tile& tile : anim.tiles) {
        const auto quads = size_t(std::floor(float(tile.width) / float(cell.width) + 0.999f) *
                                  std::floor(float(tile.height) / float(cell.height) + 0.999f));
        tile.source_vertices.reserve(quads * 4);
        tile.source_uv.reserve(quads * 8);
    }
    // Vertices are stored relative to the middle of the display, so scaling or turning about 0, 0
    // works from the centre.
    const float half_w = float(w / 2), half_h = float(h / 2);
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t x0 = column * cell.width, y0 = row * cell.height;
            const int32_t x1 = std::min(x0 + cell.width, w), y1 = std::min(y0 + cell.height, h);
            // The cell belongs to the first tile that contains its centre. Testing the centre
            // rather than a corner avoids doubt where a corner lies on the border of two tiles.
            const auto cx = int32_t(std::lround((x0 + x1) / 2.0)), cy = int32_t(std::lround((y0 + y1) / 2.0));
            int32_t owner = -1;
            for (size_t t = 0; t < anim.tiles.size() && owner < 0; ++t) {
                const Tile& tile = anim.tiles[t];
                if (cx >= tile.x && cx <= tile.x + tile.width && cy >= tile.y && cy <= tile.y + tile.height)
                    owner = int32_t(t);
            }
            if (owner < 0)
                continue;
            Tile& tile = anim.tiles[size_t(owner)];
            AnimCell c;
            c.tile = owner;
            c.first_vertex = int32_t(tile.source_vertices.size());
            // Corners go round the quad. The triangle indices in step and the corner numbers in
            // corner_hinge depend on this order.
            const int32_t xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            for (int k = 0; k < 4; ++k) {
                tile.source_vertices.push_back({float(xs[k]) - half_w, float(ys[k]) - half_h, 0.0f});
                // Mapped at the texture's own size, which edge tiles only partly fill.
                tile.source_uv.push_back(float(xs[k] - tile.x) / float(ANIM_TILE_SIDE));
                // With a side of 128, a cell from 160 to 192 in a tile starting at 128 maps from
                // 0.25 to 0.5.
                tile.source_uv.push_back(float(ys[k] - tile.y) / float(ANIM_TILE_SIDE));
            }
            anim.cells.push_back(c);
        }
    // Sizes the out arrays for every cell at once, with six indices to four vertices. Cells can
    // only drop out later, so step can write by index without growing them.
    for (Tile& tile : anim.tiles) {
        const size_t vertices = tile.source_vertices.size();
        tile.out_vertices.assign(vertices, VECTOR_3D{});
        tile.out_uv.assign(vertices * 2, 0.0f);
        tile.out_indices.assign(vertices / 4 * 6, 0);
        // Opaque white matters for its alpha: colour_word replaces the other three bytes and keeps
        // this one.
        tile.out_colours.assign(vertices, 0xFFFFFFFFu);
    }
}

// Turns a point about X, then Y, then Z, each turn starting from the result of the one before, so
// changing the order changes the pose. Axes whose flag is clear are skipped.
void rotate(float (&p)[3], const float angle[3], uint8_t flags) {
    if ((flags & ANIM_ROTATE_X) != 0) {
        const float a = angle[0] * DEGREES_TO_RADIANS, c = std::cos(a), s = std::sin(a);
        const float y = p[1] * c - p[2] * s, z = p[1] * s + p[2] * c;
        p[1] = y;
        p[2] = z;
    }
    if ((flags & ANIM_ROTATE_Y) != 0) {
        const float b = angle[1] * DEGREES_TO_RADIANS, c = std::cos(b), s = std::sin(b);
        const float x = p[0] * c - p[2] * s, z = p[0] * s + p[2] * c;
        p[0] = x;
        p[2] = z;
    }
    if ((flags & ANIM_ROTATE_Z) != 0) {
        const float g = angle[2] * DEGREES_TO_RADIANS, c = std::cos(g), s = std::sin(g);
        const float x = p[0] * c - p[1] * s, y = p[0] * s + p[1] * c;
        p[0] = x;
        p[1] = y;
    }
}

// Packs a scaled colour into the low three bytes and keeps the old alpha. Clamping comes before
// the conversion because turning a negative float into an unsigned integer is undefined; 255 at
// factor 0.25 gives 63.
uint32_t colour_word(uint32_t old, gfx2d::RgbColour c, float factor) {
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)); };
    return (old & 0xFF000000u) | (byte(c.red * factor) << 16) | (byte(c.green * factor) << 8) |
           byte(c.blue * factor);
}

// Writes this frame's vertices from the current pose, then advances the motion for the next frame,
// and last recounts the live cells. A stopped effect is still written, but at rest.
void step(TextureAnim& anim) {
    anim.gradient_done = uint8_t(gfx2d::update_colour_gradient(anim.gradient) != 0);
    // The cap keeps a long pause between frames from throwing the cells far ahead, and limits the
    // per-millisecond loop below.
    anim.elapsed = std::min(platform::lap_timer(anim.stopwatch), ANIM_MAX_ELAPSED_MS);
    const float t = float(anim.elapsed);
    const uint8_t flags = anim.flags;
    const uint8_t rotation = flags & (ANIM_ROTATE_X | ANIM_ROTATE_Y | ANIM_ROTATE_Z);
    for (Tile& tile : anim.tiles)
        tile.out_vertex_count = tile.out_index_count = 0;
    anim.live = 0;
    for (AnimCell& cell : anim.cells) {
        if (cell.active == 0)
            continue;
        Tile& tile = anim.tiles[size_t(cell.tile)];
        const auto base = uint32_t(tile.out_vertex_count);
        cell.first_output = int32_t(base);
        // Splits the quad into two triangles that share the diagonal from corner 0 to corner 2.
        static const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k)
            tile.out_indices[size_t(tile.out_index_count + k)] = base + order[k];
        tile.out_index_count += 6;
        // The cell's facing direction, turned like its corners. Squaring its z darkens a turning
        // cell: face on gives 1, a 60 degree turn gives 0.25, and edge-on gives 0.
        float normal[3] = {0, 0, -1};
        if (anim.running != 0)
            rotate(normal, cell.angle, flags);
        const float shade = normal[2] * normal[2];
        for (int k = 0; k < 4; ++k) {
            const size_t from = size_t(cell.first_vertex + k), to = base + size_t(k);
            const VECTOR_3D& v = tile.source_vertices[from];
            float p[3] = {v.x, v.y, v.z};
            if (anim.running != 0) {
                // The order matters: the pivot is moved to the origin, the cell is scaled and
                // turned there, then moved back, and only then shifted. Shifting earlier would
                // turn the flight path along with the cell.
                if ((flags & ANIM_PIVOT) != 0)
                    for (int a = 0; a < 3; ++a)
                        p[a] -= cell.pivot[a];
                if ((flags & ANIM_SCALE) != 0)
                    for (int a = 0; a < 3; ++a)
                        p[a] *= cell.scale[a];
                rotate(p, cell.angle, flags);
                if ((flags & ANIM_PIVOT) != 0)
                    for (int a = 0; a < 3; ++a)
                        p[a] += cell.pivot[a];
                if ((flags & ANIM_TRANSLATE) != 0)
                    for (int a = 0; a < 3; ++a)
                        p[a] += cell.translation[a];
            }
            tile.out_vertices[to] = {p[0], p[1], p[2]};
            tile.out_uv[to * 2] = tile.source_uv[from * 2];
            tile.out_uv[to * 2 + 1] = tile.source_uv[from * 2 + 1];
            gfx2d::RgbColour colour = gfx2d::GRADIENT_WHITE;
            // A fade that has not started yet still takes its colours from the gradient, while
            // other methods show a stopped picture in plain white light. The sample is taken at
            // the moved position, so a cell's colour changes as it travels.
            if (anim.running != 0 || (flags & ANIM_GRADIENT) != 0)
                gfx2d::get_gradient_colour_at(anim.gradient, p[0], p[1], &colour);
            tile.out_colours[to] =
                colour_word(tile.out_colours[to], colour, anim.running != 0 ? shade : 1.0f);
        }
        tile.out_vertex_count += 4;
        ++anim.live;
        if (anim.running == 0)
            continue;
        // Angle and position advance by the whole frame at the speed it began with; damping acts
        // afterwards.
        if (rotation != 0)
            for (int a = 0; a < 3; ++a)
                cell.angle[a] += t * cell.angular_velocity[a];
        if ((flags & ANIM_TRANSLATE) != 0)
            for (int a = 0; a < 3; ++a)
                cell.translation[a] += t * cell.velocity[a];
        // Multiplying once per millisecond makes the shrinking follow elapsed time rather than
        // frame count: a 16 ms frame at 0.9875 leaves about 0.82 of the scale.
        for (uint32_t ms = 0; ms < anim.elapsed; ++ms)
            for (int a = 0; a < 3; ++a) {
                if (rotation != 0)
                    cell.angular_velocity[a] *= cell.angular_damping[a];
                if ((flags & ANIM_TRANSLATE) != 0)
                    cell.velocity[a] *= cell.velocity_damping[a];
                if ((flags & ANIM_SCALE) != 0)
                    cell.scale[a] *= cell.scale_factor[a];
            }
    }
    // With None, the count of active cells made above stands; the other callbacks replace it.
    switch (anim.callback) {
    case Callback::None:
        break;
    // Flying cells have no end of their own, so live stays up and the effect ends only when draw
    // finds none of them visible.
    case Callback::AllLive:
        anim.live = int32_t(anim.cells.size());
        break;
    // A cell is finished when any axis falls below 0.002. From 0.996 at 0.9875 per millisecond,
    // that takes about 494 ms.
    case Callback::Shrink:
        anim.live = 0;
        for (const AnimCell& cell : anim.cells)
            if (cell.scale[0] >= 0.002f && cell.scale[1] >= 0.002f && cell.scale[2] >= 0.002f)
                ++anim.live;
        break;
    case Callback::Unturned:
        anim.live = 0;
        for (AnimCell& cell : anim.cells) {
            // Past 90 degrees on any axis the cell would show its back, so it is dropped. Its
            // vertices for this frame are already written, and it disappears from the next one.
            if (std::fabs(cell.angle[0]) > 90.0f || std::fabs(cell.angle[1]) > 90.0f ||
                std::fabs(cell.angle[2]) > 90.0f)
                cell.active = 0;
            else
                ++anim.live;
        }
        break;
    // The cells do not move, so the gradient alone decides: all are live until it reports that it
    // is done, then none.
    case Callback::Fading:
        anim.live = anim.gradient_done == 0 ? int32_t(anim.cells.size()) : 0;
        break;
    }
}

// Draws each tile with one call and then tests its cells for visibility. It must follow step in
// the same frame, as it reads the vertices and first_output that step wrote.
void draw(TextureAnim& anim) {
    for (size_t t = 0; t < anim.tiles.size(); ++t) {
        Tile& tile = anim.tiles[t];
        if (tile.out_index_count == 0)
            continue;
        select_texture(tile.texture);
        set_hw_vertex_array(tile.out_vertex_count, 0, tile.out_vertices.data());
        set_hw_texcoord_array(tile.out_vertex_count, 0, tile.out_uv.data());
        set_hw_colour_array(tile.out_vertex_count, 0, tile.out_colours.data());
        draw_hw_triangles(tile.out_index_count, tile.out_indices.data());
        for (AnimCell& cell : anim.cells) {
            if (cell.active == 0 || cell.tile != int32_t(t))
                continue;
            double points[4][3];
            for (int k = 0; k < 4; ++k) {
                const VECTOR_3D& v = tile.out_vertices[size_t(cell.first_output + k)];
                points[k][0] = v.x;
                points[k][1] = v.y;
                points[k][2] = v.z;
            }
            // A cell found out of view is dropped for good, so it costs nothing in later frames
            // and cannot come back before the grid is rebuilt.
            if (hw_points_visible(4, points) != 0)
                ++anim.drawn;
            else
                cell.active = 0;
        }
    }
}

// Gives up the effect's hold on its tiles, while the handles stay in the shared sets for the next
// effect.
void release_tiles(TextureAnim& anim) {
    for (Tile& tile : anim.tiles)
        if (tile.texture >= 0)
            release_texture(tile.texture, 0);
}

// Resets the stopwatch so that time spent waiting before the start does not count as motion, and
// clears the changed flag so callers can watch for the end of this effect.
void start(TextureAnim& anim) {
    anim.running = 1;
    platform::reset_timer(anim.stopwatch);
    gfx2d::start_colour_gradient(anim.gradient);
    state.changed = 0;
}

} // namespace

void load_texture_anim_textures() {
    make_shared_textures(std::max(ANIM_TILES_PER_SET, tiles_needed(display_width(), display_height())));
}

void free_texture_anim_textures() {
    // An effect still holding tiles must not release rows that may belong to other textures later.
    for (auto& anim : state.slots)
        if (anim != nullptr)
            for (Tile& tile : anim->tiles)
                tile.texture = -1;
    // Passes 1 here, where an effect giving up a tile passes 0. The sets are emptied as well, so
    // stale handles cannot be handed out.
    for (auto& set : state.sets) {
        for (TextureHandle handle : set)
            if (handle >= 0)
                release_texture(handle, 1);
        set.clear();
    }
    state.loaded = 0;
}

int32_t texture_anim_textures_loaded() {
    return state.loaded;
}

TextureHandle texture_anim_shared_texture(int32_t set, int32_t i) {
    if (set < 0 || set > 1 || i < 0 || i >= int32_t(state.sets[set].size()))
        return -1;
    return state.sets[set][size_t(i)];
}

// Builds an effect and returns its slot, or -1 when all slots are taken. The picture is copied at
// its own size from the corner at 0, 0, not stretched; the display beyond it, or all of it when
// picture is null, is opaque black.
int32_t create_texture_anim(const uint32_t* picture, int32_t width, int32_t height, int32_t grid,
                            int32_t method, int32_t shown) {
    // A third effect is refused before it takes any tile texture.
    int32_t slot = 0;
    while (slot < TEXTURE_ANIM_SLOTS && state.slots[slot] != nullptr)
        ++slot;
    if (slot == TEXTURE_ANIM_SLOTS)
        return -1;
    const int32_t w = display_width(), h = display_height();
    const int32_t needed = tiles_needed(w, h);
    // The sets are indexed by tile number below, so both must cover the whole display first. This
    // also handles a display that has grown since the textures were loaded.
    if (int32_t(state.sets[0].size()) < needed || state.loaded == 0)
        make_shared_textures(std::max(ANIM_TILES_PER_SET, needed));

    auto anim = std::make_unique<TextureAnim>();
    std::vector<uint32_t> pixels(size_t(ANIM_TILE_SIDE) * ANIM_TILE_SIDE);
    for (int32_t ty = 0; ty < h; ty += ANIM_TILE_SIDE)
        for (int32_t tx = 0; tx < w; tx += ANIM_TILE_SIDE) {
            Tile tile;
            tile.x = tx;
            tile.y = ty;
            tile.width = std::min(ANIM_TILE_SIDE, w - tx);
            tile.height = std::min(ANIM_TILE_SIDE, h - ty);
            const size_t i = anim->tiles.size();
            TextureHandle handle = state.sets[0][i];
            // A non-zero count means another effect holds this tile, so its twin from the second
            // set is used. This lets two effects exist at once without overwriting each other's
            // picture.
            if (get_texture_reference_count(handle) != 0)
                handle = state.sets[1][i];
            std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
            for (int32_t y = 0; y < tile.height; ++y)
                for (int32_t x = 0; x < tile.width; ++x) {
                    const int32_t px = tx + x, py = ty + y;
                    if (picture != nullptr && px < width && py < height)
                        pixels[size_t(y) * ANIM_TILE_SIDE + size_t(x)] =
                            picture[size_t(py) * size_t(width) + size_t(px)];
                }
            const char* name = texture_name(handle);
            // The pixels are copied only into a 32-bit bitmap of exactly one tile with no row
            // padding, since the whole block is copied at once. Otherwise the tile keeps -1. The
            // copy must come before load_texture, which loads by name.
            if (CardTexture* card = name != nullptr ? find_card_texture(name) : nullptr;
                card != nullptr && card->bitmap.bits == 32 && card->bitmap.width == ANIM_TILE_SIDE &&
                card->bitmap.height == ANIM_TILE_SIDE && card->bitmap.stride == ANIM_TILE_SIDE * 4) {
                std::memcpy(card->bitmap.memory.data(), pixels.data(), pixels.size() * 4);
                tile.texture = load_texture(name);
            }
            anim->tiles.push_back(std::move(tile));
        }
    // The order is fixed: apply_method writes to the gradient and reads the cells' corners, so the
    // gradient and the grid must exist first.
    anim->gradient = gfx2d::create_colour_gradient();
    anim->stopwatch = platform::create_timer();
    build_grid(*anim, grid);
    apply_method(*anim, method);
    anim->shown = shown != 0 ? 1 : 0;
    if (anim->shown != 0)
        gfx2d::show_colour_gradient(anim->gradient);
    anim->slot = slot;
    state.slots[slot] = std::move(anim);
    // Joins at the end of the order, as the newest effect.
    state.order[state.order_count++] = slot;
    return slot;
}

// Lays a new grid and method over the same picture, without touching the tile textures. The effect
// ends up stopped and needs start_texture_anim again. If there is no such effect, the changed flag
// is raised instead.
void restart_texture_anim(int32_t slot, int32_t index, int32_t grid, int32_t method) {
    TextureAnim* anim = resolve(slot, index);
    if (anim == nullptr) {
        state.changed = 1;
        return;
    }
    gfx2d::stop_colour_gradient(anim->gradient);
    build_grid(*anim, grid);
    apply_method(*anim, method);
}

void destroy_texture_anim(int32_t slot, int32_t index) {
    TextureAnim* anim = resolve(slot, index);
    // Raised even when nothing is found, so a caller waiting on the flag is not left waiting.
    state.changed = 1;
    if (anim == nullptr)
        return;
    release_tiles(*anim);
    // Takes the slot from the effect itself, because the argument may be negative when the effect
    // was chosen by index.
    const int32_t at = anim->slot;
    for (int32_t i = 0; i < state.order_count; ++i)
        if (state.order[i] == at) {
            // Closes the gap and keeps the others in order: with slots 1, 0 listed, destroying
            // slot 1 leaves 0, -1.
            for (int32_t j = i; j + 1 < state.order_count; ++j)
                state.order[j] = state.order[j + 1];
            state.order[--state.order_count] = -1;
            break;
        }
    platform::free_timer(anim->stopwatch);
    gfx2d::free_colour_gradient(anim->gradient);
    // Comes last, as it deletes the effect that the calls above still read.
    state.slots[at].reset();
}

void destroy_all_texture_anims() {
    for (int32_t slot = 0; slot < TEXTURE_ANIM_SLOTS; ++slot)
        if (state.slots[slot] != nullptr)
            destroy_texture_anim(slot, 0);
}

void show_texture_anim(int32_t slot, int32_t index) {
    if (TextureAnim* anim = resolve(slot, index)) {
        anim->shown = 1;
        gfx2d::show_colour_gradient(anim->gradient);
    }
}

// A hidden effect is neither stepped nor drawn, so its motion waits where it was, and it cannot be
// ended by the draw loop.
void hide_texture_anim(int32_t slot, int32_t index) {
    if (TextureAnim* anim = resolve(slot, index)) {
        anim->shown = 0;
        gfx2d::hide_colour_gradient(anim->gradient);
    }
}

// Starting an effect that does not exist raises the changed flag, so to a polling caller it looks
// like one that has already ended.
void start_texture_anim(int32_t slot, int32_t index) {
    if (TextureAnim* anim = resolve(slot, index))
        start(*anim);
    else
        state.changed = 1;
}

// Stops the motion but keeps the effect, its slot and its tiles until it is destroyed.
void end_texture_anim(int32_t slot, int32_t index) {
    if (TextureAnim* anim = resolve(slot, index)) {
        gfx2d::stop_colour_gradient(anim->gradient);
        anim->running = 0;
    }
    state.changed = 1;
}

int32_t is_texture_anim_running(int32_t slot, int32_t index) {
    const TextureAnim* anim = resolve(slot, index);
    return anim != nullptr ? int32_t(anim->running) : 0;
}

// 1 once an effect has ended, been destroyed or not been found; starting any effect sets it back
// to 0. The flag is shared, so it does not tell which effect changed.
int32_t get_texture_anim_flag() {
    return state.changed;
}

int32_t texture_anims_shown() {
    for (const auto& anim : state.slots)
        if (anim != nullptr && anim->shown != 0)
            return 1;
    return 0;
}

// Returns the slot created next after this one, or -1 if it is the newest or is not listed.
int32_t next_texture_anim(int32_t slot) {
    for (int32_t i = 0; i + 1 < state.order_count; ++i)
        if (state.order[i] == slot)
            return state.order[i + 1];
    return -1;
}

// Steps and draws all shown effects, then stops those that have finished. With no effects at all
// it raises the changed flag.
void draw_texture_anims() {
    if (state.order_count == 0) {
        state.changed = 1;
        return;
    }
    // The caller's render settings are saved here and put back after the loop, so the effects' own
    // settings do not leak into the rest of the frame.
    const int alpha = get_alpha_blend(), z = get_z_buffer(), filter = get_bilinear_filter();
    set_alpha_blend(state.alpha_blend);
    set_z_buffer(state.z_buffer);
    set_bilinear_filter(state.filter);
    push_hw_camera();
    // Goes from newest to oldest, so without depth testing the oldest effect lies on top.
    for (int32_t i = state.order_count - 1; i >= 0; --i) {
        TextureAnim& anim = *state.slots[state.order[i]];
        anim.live = anim.drawn = 0;
        if (anim.shown == 0)
            continue;
        step(anim);
        draw(anim);
    }
    pop_hw_camera();
    set_alpha_blend(alpha);
    set_z_buffer(z);
    set_bilinear_filter(filter);
    for (int32_t i = 0; i < state.order_count; ++i) {
        TextureAnim& anim = *state.slots[state.order[i]];
        // Either count at zero is enough: live for a finished motion, drawn for cells that have
        // all left the view. The effect keeps its slot until it is destroyed.
        if (anim.shown != 0 && (anim.live == 0 || anim.drawn == 0)) {
            gfx2d::stop_colour_gradient(anim.gradient);
            anim.running = 0;
            state.changed = 1;
        }
    }
}

// Stored for all effects together and applied at the next draw_texture_anims, as are the depth and
// filter settings below.
void set_texture_anim_alpha_blend(int32_t on) {
    state.alpha_blend = on;
}
int32_t get_texture_anim_alpha_blend() {
    return state.alpha_blend;
}
void set_texture_anim_z_buffer(int32_t on) {
    state.z_buffer = on;
}
int32_t get_texture_anim_z_buffer() {
    return state.z_buffer;
}
void set_texture_anim_filter(int32_t on) {
    state.filter = on;
}
int32_t get_texture_anim_filter() {
    return state.filter;
}

// Copies out an effect's state for inspection. It returns false and leaves out untouched when
// there is no such effect; live and drawn are those of the latest draw.
bool texture_anim_view(int32_t slot, TextureAnimView* out) {
    const TextureAnim* anim = resolve(slot, 0);
    if (anim == nullptr)
        return false;
    TextureAnimView view;
    view.tiles = int32_t(anim->tiles.size());
    view.cells = int32_t(anim->cells.size());
    for (const AnimCell& cell : anim->cells)
        view.active_cells += int32_t(cell.active);
    view.live = anim->live;
    view.drawn = anim->drawn;
    view.running = anim->running;
    view.shown = anim->shown;
    view.flags = anim->flags;
    view.method = anim->method;
    // An effect without cells has no first angle to copy, so the view keeps its own initial value.
    if (!anim->cells.empty())
        std::memcpy(view.first_angle, anim->cells[0].angle, sizeof view.first_angle);
    *out = view;
    return true;
}

// Returns -1 for a missing effect or tile number, and also for a tile that holds no texture.
TextureHandle texture_anim_tile_texture(int32_t slot, int32_t tile) {
    const TextureAnim* anim = resolve(slot, 0);
    if (anim == nullptr || tile < 0 || tile >= int32_t(anim->tiles.size()))
        return -1;
    return anim->tiles[size_t(tile)].texture;
}

// Effects go first, while their tile handles are still valid, then the shared textures. Clearing
// the state alone would lose the timers, gradients and handles without releasing them.
void reset_texture_anims() {
    destroy_all_texture_anims();
    free_texture_anim_textures();
    state = AnimState{};
}

} // namespace orb::hwdisplay
