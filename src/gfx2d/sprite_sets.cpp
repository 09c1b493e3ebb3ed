/*
 * Loads sprite sets into a fixed number of slots and draws hardware sprites as textured quads.
 * Loading reads an offset table into the caller's array, loads the bank or frame records, checks
 * the offsets and turns them into addresses; freeing turns them back, so the array must outlive
 * the set. A program switch selects the hardware or software path on both load and free and must
 * not change in between. Drawing finds a frame's set by address, builds a quad on the frame's
 * texture page and submits it at once, using render settings shared by all sets.
 */
#include "gfx2d/sprite_sets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/gradients.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "platform/binary_io.h"
#include "platform/files.h"

namespace orb::gfx2d {
namespace {

using platform::TextureHandle;

// draw_sprite_quad reads these for each quad. The top byte of colour is ignored there, because
// alpha comes with each sprite. factors holds the same tint as fractions of 255, and
// set_sprite_colour keeps the two in step.
struct SpriteRenderSettings {
    int alpha_blend = 1;
    int z_buffer = 0;
    int filter = 0;
    uint32_t colour = 0xFFFFFFFF;
    float factors[3] = {1.0f, 1.0f, 1.0f}; // red, green, blue
    int lighting = 0;
    int option = 1;
};

// A null pointer marks a free slot. Hardware sets are built by hand on the tracked heap and must
// go through destroy_hardware_set; for software sets the bank in data is freed by hand before the
// record is reset.
struct SpriteSetState {
    std::array<SPRITE_ENTRY*, SPRITE_SET_SLOTS> hardware{};
    std::array<std::unique_ptr<SoftwareSpriteSet>, SPRITE_SET_SLOTS> software;
    SpriteRenderSettings settings;
};
SpriteSetState sprite_set_state;

constexpr float ONE_255TH = 0.003921569f;

bool hardware_sprites() {
    return base::switches.hardware_sprite_mode != 0;
}

// Ends the load. The detail depends on the caller: a table index, a byte offset in the bank or a
// record count. Memory not yet owned by a slot must be released by the caller, either before this
// call or in a catch block around it.
[[noreturn]] void refuse(const std::string& name, uint32_t detail) {
    char tag[512];
    std::snprintf(tag, sizeof tag, "load_sprite_set: %s", name.c_str());
    base::fatal_error_detail(SPRITE_SET_BAD_FILE, detail, tag, 0);
}

// A name shorter than count is dropped whole, leaving just the tail.
std::string replace_tail(const std::string& name, size_t count, const char* tail) {
    const size_t keep = name.size() >= count ? name.size() - count : 0;
    return name.substr(0, keep) + tail;
}

// Reads the table file's u32 offsets into the caller's table; returns the entries read.
size_t load_offset_table(const std::string& name, SpriteHandle* table, size_t capacity) {
    std::vector<uint8_t> bytes(capacity * 4);
    const uint32_t size = platform::load_file_to_buffer(name.c_str(), bytes.data(), bytes.size());
    platform::ByteReader reader(bytes.data(), size);
    // A trailing piece of fewer than four bytes is ignored: a 10-byte table gives 2 entries.
    const size_t entries = size / 4;
    for (size_t i = 0; i < entries; ++i)
        table[i] = reader.u32();
    return entries;
}

// Turns the first `count` offsets into handles of `base`; each must name a sprite start that `valid`
// accepts, or the table file is refused.
template <typename Valid>
int32_t rebase_table(SpriteHandle* table, size_t entries, int32_t count, const uint8_t* base,
                     const std::string& table_name, Valid valid) {
    // Entries beyond the number of sprites keep their raw offsets: with 10 entries and 8 sprites,
    // the last 2 are neither checked nor changed.
    const int32_t rebased = static_cast<int32_t>(std::min(entries, static_cast<size_t>(count)));
    for (int32_t i = 0; i < rebased; ++i) {
        if (!valid(table[i]))
            refuse(table_name, static_cast<uint32_t>(i));
    }
    // Rebasing waits until every offset has passed, so a refused table still holds plain offsets
    // and not a mixture of offsets and addresses.
    for (int32_t i = 0; i < rebased; ++i)
        table[i] += reinterpret_cast<SpriteHandle>(base);
    return rebased;
}

// Needs the same base and count as the load, while the base address is still known; otherwise the
// table does not return to its file offsets.
void unbase_table(SpriteHandle* table, int32_t rebased, const uint8_t* base) {
    for (int32_t i = 0; i < rebased; ++i)
        table[i] -= reinterpret_cast<SpriteHandle>(base);
}

// The vertex arrays are raw tracked-heap blocks that the vectors inside the set do not own, so
// they go first. The set was created by placement new, so its destructor is called by hand before
// its memory is returned.
void destroy_hardware_set(SPRITE_ENTRY* set) {
    for (VECTOR_3D* vertices : set->vertices)
        base::free_memory(vertices);
    set->~SPRITE_ENTRY();
    base::free_memory(set);
}

// Fills the table, reads the frame records, builds one batch of arrays per texture page, rebases
// the table and loads the textures. The slot is taken only at the end, so a refused load leaves it
// free.
int32_t load_hardware_set(const std::string& name, SpriteHandle* table, size_t capacity) {
    int32_t slot = 0;
    while (slot < SPRITE_SET_SLOTS && sprite_set_state.hardware[static_cast<size_t>(slot)] != nullptr)
        ++slot;
    // Leaves before the caller's table has been touched.
    if (slot == SPRITE_SET_SLOTS)
        return NO_SPRITE_SET;

    const std::string table_name = hw_sprite_table_name(name);
    const size_t entries = load_offset_table(table_name, table, capacity);

    // The records: none when the file is missing.
    std::vector<uint8_t> records;
    int32_t count = 0;
    if (platform::file_exists(name.c_str()) != 0) {
        // A file under four bytes cannot hold even the record count.
        if (platform::get_filelength(name.c_str()) < 4)
            refuse(name, 0);
        uint32_t size = 0;
        void* file = platform::load_file(name.c_str(), &size);
        platform::ByteReader reader(file, size);
        const uint32_t n = reader.u32();
        // Dividing the remaining bytes, instead of multiplying the count, keeps a huge count from
        // overflowing the test.
        if (n > reader.remaining() / HW_FRAME_SIZE) {
            // refuse does not return, so the file has to be freed before it.
            base::free_memory(file);
            refuse(name, n);
        }
        count = static_cast<int32_t>(n);
        records.resize(n * HW_FRAME_SIZE);
        reader.bytes(records.data(), records.size());
        base::free_memory(file);
    }
    // The page count comes from the highest page named: frames on pages 0, 2 and 1 give 3. It
    // starts at 1 so that a set without records still has a page 0.
    int32_t pages = 1;
    for (int32_t i = 0; i < count; ++i)
        pages = std::max(pages, read_hw_frame(&records[static_cast<size_t>(i) * HW_FRAME_SIZE]).page + 1);

    void* memory = base::allocate_memory(sizeof(SPRITE_ENTRY), "SPRITE_ENTRY new");
    auto* set = new (memory) SPRITE_ENTRY;
    set->records = std::move(records);
    set->table = table;
    set->count = count;
    set->pages = pages;
    const auto page_count = static_cast<size_t>(pages);
    // The batch arrays are indexed by page and sized once here. Texture coordinates take two
    // floats per vertex.
    set->vertex_counts.assign(page_count, 0);
    set->texcoord_counts.assign(page_count, 0);
    set->index_counts.assign(page_count, 0);
    set->texcoords.assign(page_count, std::vector<float>(HW_BATCH_VERTICES * 2));
    set->indices.assign(page_count, std::vector<uint32_t>(HW_BATCH_INDICES));
    set->colours.assign(page_count, std::vector<uint32_t>(HW_BATCH_VERTICES));
    for (size_t page = 0; page < page_count; ++page) {
        auto* vertices = static_cast<VECTOR_3D*>(
            base::allocate_memory(HW_BATCH_VERTICES * sizeof(VECTOR_3D), "VECTOR_3D new[]"));
        // Starts the lifetime of the array's elements in the raw block.
        std::uninitialized_default_construct_n(vertices, HW_BATCH_VERTICES);
        set->vertices.push_back(vertices);
        std::fill_n(set->colours[page].begin(), 4, 0xFFFFFFFFu);
    }

    // Taken after the records have moved into the set. Handles point straight into this storage,
    // so the vector must not be resized while the set is loaded.
    const uint8_t* base = set->records.data();
    const size_t record_bytes = set->records.size();
    try {
        // An offset must fall on the start of a record, not merely inside the data.
        set->rebased = rebase_table(table, entries, count, base, table_name, [&](SpriteHandle offset) {
            return offset < record_bytes && offset % HW_FRAME_SIZE == 0;
        });
    } catch (...) {
        // No slot holds the set yet, so nothing else would release it.
        destroy_hardware_set(set);
        throw;
    }

    // The load options belong to the display and affect other textures too, so they are saved here
    // and put back after the pages are loaded.
    int32_t saved_first = 0;
    int32_t saved_second = 0;
    platform::hardware_display.get_texture_load_options(&saved_first, &saved_second);
    platform::hardware_display.set_texture_load_options(16, 1);
    // Pages load in ascending order so that textures[page] matches the page number in a frame
    // record.
    for (int32_t page = 0; page < pages; ++page)
        set->textures.push_back(
            platform::hardware_display.load_texture(hw_sprite_page_name(name, page).c_str()));
    platform::hardware_display.set_texture_load_options(saved_first, saved_second);

    sprite_set_state.hardware[static_cast<size_t>(slot)] = set;
    return slot;
}

// Walks the bank once to find where each sprite starts, then accepts only table offsets that match
// one of those starts. As in the hardware path, the slot is filled last.
int32_t load_software_set(const std::string& name, SpriteHandle* table, size_t capacity) {
    const std::string bank = sprite_bank_name(name);
    int32_t slot = 0;
    while (slot < SPRITE_SET_SLOTS && sprite_set_state.software[static_cast<size_t>(slot)] != nullptr)
        ++slot;
    if (slot == SPRITE_SET_SLOTS)
        return NO_SPRITE_SET;

    auto set = std::make_unique<SoftwareSpriteSet>();
    set->table = table;
    const std::string table_name = sprite_bank_table_name(name);
    const size_t entries = load_offset_table(table_name, table, capacity);
    set->data = static_cast<uint8_t*>(platform::load_file(bank.c_str(), &set->length));

    // Every sprite must lie whole inside the bank.
    std::vector<size_t> starts;
    size_t at = 0;
    while (at < set->length) {
        // Sprites lie back to back, so each size leads to the next start. A size of 0 means that
        // no whole sprite fits in the bytes left; it would also keep the loop from advancing.
        const size_t size = packed_sprite_size(set->data + at, set->length - at);
        if (size == 0) {
            base::free_memory(set->data);
            refuse(bank, static_cast<uint32_t>(at));
        }
        starts.push_back(at);
        at += size;
    }
    set->count = static_cast<int32_t>(starts.size());
    try {
        set->rebased =
            rebase_table(table, entries, set->count, set->data, table_name, [&](SpriteHandle offset) {
                // The starts were collected in ascending order, as a binary search needs. With
                // sprites of 40 and 60 bytes, offsets 0 and 40 pass and 50 is refused.
                return std::binary_search(starts.begin(), starts.end(), static_cast<size_t>(offset));
            });
    } catch (...) {
        base::free_memory(set->data);
        throw;
    }
    // Software handles are drawn as addresses: offsets listed beyond the bank's sprites name none.
    for (size_t i = static_cast<size_t>(set->rebased); i < entries; ++i)
        table[i] = 0;
    sprite_set_state.software[static_cast<size_t>(slot)] = std::move(set);
    return slot;
}

// Where a corner of the sprite lands under a rotation about `centre`.
VECTOR_3D rotate_about(VECTOR_3D corner, VECTOR_3D centre, const QuadMatrix& matrix) {
    // The offset from the centre is multiplied as a row vector, so m[0] says where the x axis goes
    // and m[1] where the y axis goes.
    const float dx = corner.x - centre.x;
    const float dy = corner.y - centre.y;
    const float dz = corner.z - centre.z;
    const auto& m = matrix.m;
    return {centre.x + (dx * m[0][0] + dy * m[1][0] + dz * m[2][0]),
            centre.y + (dx * m[0][1] + dy * m[1][1] + dz * m[2][1]),
            centre.z + (dx * m[0][2] + dy * m[1][2] + dz * m[2][2])};
}

uint32_t channel_byte(float value) {
    // Written as a negated comparison so that NaN also gives 0; converting NaN to an integer would
    // be undefined.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255u : static_cast<uint32_t>(std::nearbyint(value));
}

// The tint lit by the gradients at a point of the screen.
uint32_t lit_colour(float x, float y, uint8_t alpha) {
    RgbColour light;
    get_gradient_colour_at(-1, x, y, &light);
    const float* factors = sprite_set_state.settings.factors;
    // The division by 255 and the multiplication by 255 cancel out, leaving light times tint: a
    // light of 200 with a factor of 0.5 gives 100. Alpha is passed through unlit.
    const uint32_t red = channel_byte(light.red * ONE_255TH * factors[0] * 255.0f);
    const uint32_t green = channel_byte(light.green * ONE_255TH * factors[1] * 255.0f);
    const uint32_t blue = channel_byte(light.blue * ONE_255TH * factors[2] * 255.0f);
    return static_cast<uint32_t>(alpha) << 24 | red << 16 | green << 8 | blue;
}

float clamp_to(float value, float low, float high) {
    return value < low ? low : value > high ? high : value;
}

} // namespace

// Reads the fields one by one in file order. The single page byte puts the 16-bit fields at odd
// offsets, so the record cannot simply be viewed as a struct.
HwSpriteFrame read_hw_frame(const uint8_t* record) {
    platform::ByteReader reader(record, HW_FRAME_SIZE);
    HwSpriteFrame frame;
    frame.u_left = reader.f32();
    frame.u_right = reader.f32();
    frame.v_top = reader.f32();
    frame.v_bottom = reader.f32();
    frame.page = reader.u8();
    frame.width = reader.u16();
    frame.height = reader.u16();
    frame.x_offset = reader.i16();
    frame.y_offset = reader.i16();
    return frame;
}

// Must keep the field order of read_hw_frame. The record needs room for HW_FRAME_SIZE bytes.
void write_hw_frame(uint8_t* record, const HwSpriteFrame& frame) {
    platform::ByteWriter writer;
    writer.f32(frame.u_left);
    writer.f32(frame.u_right);
    writer.f32(frame.v_top);
    writer.f32(frame.v_bottom);
    writer.u8(frame.page);
    writer.u16(frame.width);
    writer.u16(frame.height);
    writer.i16(frame.x_offset);
    writer.i16(frame.y_offset);
    std::memcpy(record, writer.data().data(), HW_FRAME_SIZE);
}

// These four functions derive the file names from the set's name. MENU.SPH gives the bank
// MENU.SPR, its table MENU.DWD, the hardware table MENU.DWH and the first page MENU_000.tga.
std::string sprite_bank_name(const std::string& name) {
    return replace_tail(name, 1, "R");
}
std::string sprite_bank_table_name(const std::string& name) {
    return replace_tail(sprite_bank_name(name), 3, "DWD");
}
std::string hw_sprite_table_name(const std::string& name) {
    return replace_tail(name, 3, "DWH");
}
std::string hw_sprite_page_name(const std::string& name, int32_t page) {
    const size_t stop = name.rfind('.');
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%03d.tga", page);
    // Without a dot rfind returns npos, and the whole name is kept before the suffix.
    return name.substr(0, stop) + suffix;
}

int32_t load_sprite_set(const char* name, SpriteHandle* table, size_t capacity) {
    // A std::string cannot be built from a null pointer, so null becomes an empty name.
    const std::string set_name = name != nullptr ? name : "";
    return hardware_sprites() ? load_hardware_set(set_name, table, capacity)
                              : load_software_set(set_name, table, capacity);
}

// Does nothing for a slot that is out of range or empty. Afterwards the rebased entries of the
// caller's table are file offsets again, while entries that load_software_set zeroed stay zero.
void free_sprite_set(int32_t slot) {
    if (slot < 0 || slot >= SPRITE_SET_SLOTS)
        return;
    const auto index = static_cast<size_t>(slot);
    if (hardware_sprites()) {
        SPRITE_ENTRY* set = sprite_set_state.hardware[index];
        if (set == nullptr)
            return;
        for (TextureHandle texture : set->textures)
            platform::hardware_display.release_texture(texture, 1);
        // Has to come before the set is destroyed, since it needs the address of the records.
        unbase_table(set->table, set->rebased, set->records.data());
        destroy_hardware_set(set);
        sprite_set_state.hardware[index] = nullptr;
        return;
    }
    std::unique_ptr<SoftwareSpriteSet>& set = sprite_set_state.software[index];
    if (set == nullptr)
        return;
    unbase_table(set->table, set->rebased, set->data);
    // Sprites queued in the last frames would be restored from the freed bank.
    forget_sprites_in(set->data, set->length);
    base::free_memory(set->data);
    set.reset();
}

// Accepts an address anywhere inside a set's records, not only at the start of one. Sets without
// records are skipped, as they have no address range to compare.
SPRITE_ENTRY* find_sprite_set(const void* handle) {
    const auto address = reinterpret_cast<uintptr_t>(handle);
    for (SPRITE_ENTRY* set : sprite_set_state.hardware) {
        if (set == nullptr || set->count == 0)
            continue;
        const auto first = reinterpret_cast<uintptr_t>(set->records.data());
        if (address >= first && address < first + set->records.size())
            return set;
    }
    return nullptr;
}

// Both outputs stay untouched when 0 is returned. The texture array still belongs to the set, so
// the pointer must not be used after the set is freed.
int32_t get_sprite_set_frames(int32_t slot, int32_t* page_count, const TextureHandle** pages) {
    const SPRITE_ENTRY* set = hardware_sprite_set(slot);
    if (set == nullptr)
        return 0;
    *page_count = set->pages;
    *pages = set->textures.data();
    return 1;
}

// The set stays loaded and keeps its list of texture handles; only free_sprite_set empties the
// slot.
int32_t release_sprite_set_textures(int32_t slot) {
    const SPRITE_ENTRY* set = hardware_sprite_set(slot);
    if (set == nullptr)
        return 0;
    for (TextureHandle texture : set->textures)
        platform::hardware_display.release_texture(texture, 0);
    return 1;
}

void get_hw_sprite_size(const uint8_t* frame, int32_t* width, int32_t* height) {
    const HwSpriteFrame record = read_hw_frame(frame);
    *width = record.width;
    *height = record.height;
}

// Turns screen coordinates and a fixed-point scale into the centred coordinates and float factor
// that draw_sprite_quad takes. A rotated sprite is drawn unflipped, and draw_sprite_quad does not
// clip it.
void draw_hw_sprite(const uint8_t* frame, int32_t x, int32_t y, uint32_t scale, uint32_t kind, uint32_t clip,
                    float angle, uint32_t extra) {
    SPRITE_ENTRY* set = find_sprite_set(frame);
    if (set == nullptr || scale == 0)
        return; // not a frame of a loaded set: nothing to draw it with
    // Positions are measured from the middle of the display: on one 640 wide, x = 320 becomes 0.
    const int32_t half_width = platform::hardware_display.hw_display_width() / 2;
    const int32_t half_height = platform::hardware_display.hw_display_height() / 2;
    const VECTOR_3D anchor{static_cast<float>(x - half_width), static_cast<float>(y - half_height), 0.0f};
    // The scale is a divisor with 256 as natural size: 512 gives 0.5 and 128 gives 2. The check
    // for 0 above protects this division.
    const float factor = 256.0f / static_cast<float>(scale);
    const auto alpha = static_cast<uint8_t>(extra);
    if (angle == 0.0f) {
        // Bit 0 of kind becomes flip 1, top to bottom, and bit 2 becomes flip 2, left to right; a
        // kind of 5 gives 3, both.
        const int32_t flip = ((kind & 1) != 0 ? 1 : 0) + ((kind & 4) != 0 ? 2 : 0);
        draw_sprite_quad(set, frame, anchor, factor, flip, clip, anchor, nullptr, alpha);
        return;
    }
    const float r = angle * 0.0174532924f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    // At 90 degrees c is 0 and s is 1, so a corner one unit right of the anchor lands one unit
    // below it: positive angles turn clockwise on the screen.
    const QuadMatrix matrix{{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    draw_sprite_quad(set, frame, anchor, factor, 0, clip, anchor, &matrix, alpha);
}

// Places the frame, cuts it to the clip rectangle or rotates it, appends it to its page's batch
// and draws that batch at once. The early returns all come before any render state is changed.
void draw_sprite_quad(SPRITE_ENTRY* set, const uint8_t* record, VECTOR_3D position, float factor,
                      int32_t flip, uint32_t clip, VECTOR_3D centre, const QuadMatrix* matrix,
                      uint8_t alpha) {
    const HwSpriteFrame frame = read_hw_frame(record);
    // The frame's offset is its anchor inside the image, so it is subtracted. At position 0 with
    // x_offset 10, width 40 and factor 0.5, the quad runs from -5 to 15.
    float x0 = position.x - static_cast<float>(frame.x_offset) * factor;
    float y0 = position.y - static_cast<float>(frame.y_offset) * factor;
    float x1 = x0 + static_cast<float>(frame.width) * factor;
    float y1 = y0 + static_cast<float>(frame.height) * factor;
    const float z = position.z;
    float u_left = frame.u_left;
    float u_right = frame.u_right;
    float v_top = frame.v_top;
    float v_bottom = frame.v_bottom;
    // Flipping swaps texture edges and leaves the corners alone. It comes before clipping so that
    // the cuts below work on the edges as they will be drawn.
    if ((flip & 1) != 0)
        std::swap(v_top, v_bottom);
    if ((flip & 2) != 0)
        std::swap(u_left, u_right);

    const int32_t half_width = platform::hardware_display.hw_display_width() / 2;
    const int32_t half_height = platform::hardware_display.hw_display_height() / 2;
    // Clip index 0 means no cutting. A rotated quad is not cut either, as its edges no longer run
    // along the axes.
    if (matrix == nullptr && clip != 0) {
        // Zeroed because get_clip_rect writes nothing for an index out of range.
        uint32_t clip_top = 0, clip_left = 0, clip_bottom = 0, clip_right = 0;
        get_clip_rect(clip, &clip_top, &clip_left, &clip_bottom, &clip_right);
        const auto left = static_cast<float>(static_cast<int32_t>(clip_left) - half_width);
        const auto right = static_cast<float>(static_cast<int32_t>(clip_right) - half_width);
        const auto top = static_cast<float>(static_cast<int32_t>(clip_top) - half_height);
        const auto bottom = static_cast<float>(static_cast<int32_t>(clip_bottom) - half_height);
        // Also protects the first division below: past this point y1 is at least top, so whenever
        // y0 is under top the height is above zero.
        if (y1 < top || y0 > bottom || x0 > right || x1 < left)
            return;
        // Each cut moves the texture edge in proportion, from the values already cut.
        if (y0 < top) {
            // With y0 = -10, y1 = 30 and top = 0, t is 10 / 40 = 0.25, and a v range of 0 to 0.8
            // then starts at 0.2.
            const float t = (top - y0) / (y1 - y0);
            y0 = top;
            v_top = v_top + (v_bottom - v_top) * t;
        }
        if (y1 > bottom) {
            // Continuing that example with bottom = 15, t is 15 / 30 = 0.5 and v_bottom becomes
            // 0.8 - 0.6 * 0.5 = 0.5. Using the height already cut is what makes this right.
            const float t = (y1 - bottom) / (y1 - y0);
            y1 = bottom;
            v_bottom = v_bottom - (v_bottom - v_top) * t;
        }
        if (x0 < left) {
            const float t = (left - x0) / (x1 - x0);
            x0 = left;
            u_left = u_left + (u_right - u_left) * t;
        }
        if (x1 > right) {
            const float t = (x1 - right) / (x1 - x0);
            x1 = right;
            u_right = u_right - (u_right - u_left) * t;
        }
    }

    // Corners run top left, top right, bottom right, bottom left. The texture coordinates, indices
    // and colours below depend on this order.
    std::array<VECTOR_3D, 4> corners = {VECTOR_3D{x0, y0, z}, VECTOR_3D{x1, y0, z}, VECTOR_3D{x1, y1, z},
                                        VECTOR_3D{x0, y1, z}};
    if (matrix != nullptr) {
        for (VECTOR_3D& corner : corners)
            corner = rotate_about(corner, centre, *matrix);
    }

    // A page number beyond the set's pages falls back to page 0, so it cannot index outside the
    // batch arrays.
    const auto page = static_cast<size_t>(frame.page < set->pages ? frame.page : 0);
    const auto base = static_cast<uint32_t>(set->vertex_counts[page]);
    // A quad that does not fit the batch is dropped. The counts are cleared after each draw, so
    // base normally starts at 0.
    if (base + 4 > HW_BATCH_VERTICES)
        return;
    VECTOR_3D* vertices = set->vertices[page] + base;
    float* texcoords = set->texcoords[page].data() + 2 * static_cast<size_t>(set->texcoord_counts[page]);
    uint32_t* indices = set->indices[page].data() + set->index_counts[page];
    uint32_t* colours = set->colours[page].data() + base;
    const float uv[8] = {u_left, v_top, u_right, v_top, u_right, v_bottom, u_left, v_bottom};
    // Two triangles, corners 0, 1, 3 and 1, 2, 3, sharing the diagonal from top right to bottom
    // left.
    const uint32_t quad[6] = {base, base + 1, base + 3, base + 1, base + 2, base + 3};
    std::copy(corners.begin(), corners.end(), vertices);
    std::copy(uv, uv + 8, texcoords);
    std::copy(quad, quad + 6, indices);

    const SpriteRenderSettings& settings = sprite_set_state.settings;
    if (settings.lighting == 0) {
        // The sprite's own alpha replaces the top byte of the tint: 0xFF112233 with alpha 0x80
        // gives 0x80112233.
        const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | (settings.colour & 0x00FFFFFF);
        std::fill_n(colours, 4, colour);
    } else {
        const auto hw = static_cast<float>(half_width);
        const auto hh = static_cast<float>(half_height);
        // The light is sampled at the edges of the rectangle as it stood before rotation, held
        // within the display so that a sprite partly off screen takes the light at the border.
        const float left = clamp_to(x0, -hw, hw);
        const float right = clamp_to(x1, -hw, hw);
        const float top = clamp_to(y0, -hh, hh);
        const float bottom = clamp_to(y1, -hh, hh);
        colours[0] = lit_colour(left, top, alpha);
        colours[1] = lit_colour(right, top, alpha);
        colours[2] = lit_colour(right, bottom, alpha);
        colours[3] = lit_colour(left, bottom, alpha);
    }
    set->vertex_counts[page] += 4;
    // Counts coordinate pairs, not floats, which is why the write position above doubles it.
    set->texcoord_counts[page] += 4;
    set->index_counts[page] += 6;

    // Drawn at once, with the sprite's render states around it.
    const int saved_filter = platform::hardware_display.get_bilinear_filter();
    const int saved_z_buffer = platform::hardware_display.get_z_buffer();
    const int saved_alpha_blend = platform::hardware_display.get_alpha_blend();
    const int saved_spare = platform::hardware_display.get_hw_spare_toggle();
    platform::hardware_display.set_bilinear_filter(settings.filter);
    platform::hardware_display.set_z_buffer(settings.z_buffer);
    platform::hardware_display.set_alpha_blend(settings.alpha_blend);
    platform::hardware_display.set_hw_spare_toggle(0);
    platform::hardware_display.select_texture(set->textures[page]);
    platform::hardware_display.set_hw_vertex_array(set->vertex_counts[page], 1, set->vertices[page]);
    platform::hardware_display.set_hw_texcoord_array(set->texcoord_counts[page], 1,
                                                     set->texcoords[page].data());
    platform::hardware_display.set_hw_colour_array(set->vertex_counts[page], 1, set->colours[page].data());
    platform::hardware_display.draw_hw_triangles(set->index_counts[page], set->indices[page].data());
    // Emptying the batch lets the next quad on this page start again at vertex 0 and keeps this
    // one from being drawn twice.
    set->vertex_counts[page] = 0;
    set->texcoord_counts[page] = 0;
    set->index_counts[page] = 0;
    platform::hardware_display.set_hw_spare_toggle(saved_spare);
    platform::hardware_display.set_alpha_blend(saved_alpha_blend);
    platform::hardware_display.set_bilinear_filter(saved_filter);
    platform::hardware_display.set_z_buffer(saved_z_buffer);
}

// Sets both forms of the tint together: the packed colour serves unlit quads and the factors serve
// lit ones. A red byte of 128 gives a factor of about 0.502.
void set_sprite_colour(uint32_t colour) {
    SpriteRenderSettings& settings = sprite_set_state.settings;
    settings.colour = colour;
    settings.factors[0] = static_cast<float>((colour >> 16) & 255) / 255.0f;
    settings.factors[1] = static_cast<float>((colour >> 8) & 255) / 255.0f;
    settings.factors[2] = static_cast<float>(colour & 255) / 255.0f;
}
uint32_t get_sprite_colour() {
    return sprite_set_state.settings.colour;
}
void set_sprite_lighting(int on) {
    sprite_set_state.settings.lighting = on;
}
void set_sprite_alpha_blend(int on) {
    sprite_set_state.settings.alpha_blend = on;
}
int get_sprite_alpha_blend() {
    return sprite_set_state.settings.alpha_blend;
}
void set_sprite_z_buffer(int on) {
    sprite_set_state.settings.z_buffer = on;
}
int get_sprite_z_buffer() {
    return sprite_set_state.settings.z_buffer;
}
void set_sprite_filter(int on) {
    sprite_set_state.settings.filter = on;
}
int get_sprite_filter() {
    return sprite_set_state.settings.filter;
}
void set_sprite_option(int on) {
    sprite_set_state.settings.option = on;
}
int get_sprite_option() {
    return sprite_set_state.settings.option;
}
// Has nothing to flush, because draw_sprite_quad submits each quad itself.
void end_hw_sprites() {}

// Null means either a slot out of range or an empty one. The slot keeps ownership of the set.
SPRITE_ENTRY* hardware_sprite_set(int32_t slot) {
    return slot >= 0 && slot < SPRITE_SET_SLOTS ? sprite_set_state.hardware[static_cast<size_t>(slot)]
                                                : nullptr;
}
SoftwareSpriteSet* software_sprite_set(int32_t slot) {
    return slot >= 0 && slot < SPRITE_SET_SLOTS ? sprite_set_state.software[static_cast<size_t>(slot)].get()
                                                : nullptr;
}

std::vector<uint8_t> build_sprite_bank(const std::vector<std::vector<uint8_t>>& sprites,
                                       std::vector<uint8_t>* table) {
    std::vector<uint8_t> bank;
    platform::ByteWriter offsets;
    for (const std::vector<uint8_t>& sprite : sprites) {
        // The offset is taken before the sprite is appended: sprites of 40 and 60 bytes get
        // offsets 0 and 40 in a bank of 100 bytes.
        offsets.u32(static_cast<uint32_t>(bank.size()));
        bank.insert(bank.end(), sprite.begin(), sprite.end());
    }
    if (table != nullptr)
        *table = offsets.take();
    return bank;
}

int write_sprite_set(const char* name, const std::vector<std::vector<uint8_t>>& sprites) {
    const std::string set_name = name != nullptr ? name : "";
    std::vector<uint8_t> table;
    const std::vector<uint8_t> bank = build_sprite_bank(sprites, &table);
    // The bank is written first, and the table is skipped if that fails. If only the table fails,
    // the new bank stays on disk although the result is 0.
    return platform::write_file(sprite_bank_name(set_name).c_str(), bank.data(), bank.size()) != 0 &&
                   platform::write_file(sprite_bank_table_name(set_name).c_str(), table.data(),
                                        table.size()) != 0
               ? 1
               : 0;
}

// Clears both kinds of set whatever the current mode. Unlike free_sprite_set it neither restores
// the callers' tables nor releases textures, so handles left in those tables must not be used
// afterwards.
void reset_sprite_set_state() {
    for (SPRITE_ENTRY*& set : sprite_set_state.hardware) {
        if (set != nullptr) {
            destroy_hardware_set(set);
            set = nullptr;
        }
    }
    for (auto& set : sprite_set_state.software) {
        if (set != nullptr) {
            base::free_memory(set->data);
            set.reset();
        }
    }
    sprite_set_state.settings = SpriteRenderSettings{};
}

} // namespace orb::gfx2d
