// Sprite sets: banks of 2D sprites loaded as a whole. The caller names the set and hands in a table of
// sprite ids; once loaded, entry i of the table is the handle of sprite i, which is what the draw lists
// take. On the software display a set is a bank of packed sprites with a ".DWD" offset table; in
// hardware sprite mode it is a file of 25-byte frame records on texture pages (".sph", ".DWH" and
// "_%03d.tga"), drawn one textured quad at a time by the quad drawer here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hardware_display.h"

namespace orb::gfx2d {

// The address of a packed sprite in a loaded bank, or of a frame record of a hardware set. Unloaded, a
// table entry holds the sprite's byte offset in its bank or record file.
using SpriteHandle = uintptr_t;

inline constexpr int32_t SPRITE_SET_SLOTS = 10;
inline constexpr int32_t NO_SPRITE_SET = -1;
inline constexpr size_t HW_FRAME_SIZE = 25;
// Per texture page: room in its batch arrays.
inline constexpr size_t HW_BATCH_VERTICES = 1200;
inline constexpr size_t HW_BATCH_INDICES = 1800;

// Fatal code of a set whose files do not hold together; the tag names the file.
inline constexpr int32_t SPRITE_SET_BAD_FILE = 202;

// One frame record, file and memory layout: f32 u left, u right, v top, v bottom; u8 page; u16 width,
// height; s16 x offset, y offset (the hot spot); little-endian, back to back.
struct HwSpriteFrame {
    float u_left = 0.0f;
    float u_right = 0.0f;
    float v_top = 0.0f;
    float v_bottom = 0.0f;
    uint8_t page = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t x_offset = 0;
    int16_t y_offset = 0;
};
HwSpriteFrame read_hw_frame(const uint8_t* record);
void write_hw_frame(uint8_t* record, const HwSpriteFrame& frame);

// A hardware set, in the tracked heap ("SPRITE_ENTRY new"). The records keep their file layout so that
// a handle is the address of its record.
struct SPRITE_ENTRY {
    std::vector<uint8_t> records; // count x 25 bytes
    SpriteHandle* table = nullptr;
    int32_t count = 0;
    int32_t pages = 0;
    std::vector<int32_t> vertex_counts;
    std::vector<platform::VECTOR_3D*> vertices; // tracked ("VECTOR_3D new[]"), HW_BATCH_VERTICES each
    std::vector<int32_t> texcoord_counts;
    std::vector<std::vector<float>> texcoords; // pairs
    std::vector<int32_t> index_counts;
    std::vector<std::vector<uint32_t>> indices;
    std::vector<platform::TextureHandle> textures;
    std::vector<std::vector<uint32_t>> colours; // 0xAARRGGBB
    int32_t rebased = 0;                        // table entries that hold handles
};

// A software set: the whole bank file (tracked, from load_file) and its sprites.
struct SoftwareSpriteSet {
    uint8_t* data = nullptr;
    SpriteHandle* table = nullptr;
    int32_t count = 0;
    uint32_t length = 0;
    int32_t rebased = 0;
};

// The files of a set named "x.sph" (or "x.spr"): the bank "x.spR", its table "x.DWD", the hardware
// table "x.DWH" and the texture page "x_%03d.tga".
std::string sprite_bank_name(const std::string& name);
std::string sprite_bank_table_name(const std::string& name);
std::string hw_sprite_table_name(const std::string& name);
std::string hw_sprite_page_name(const std::string& name, int32_t page);

// Loads the set in the form hardware_sprite_mode selects into the first free slot of that form and
// returns the slot, or NO_SPRITE_SET when all ten are taken. The table file is read into `table`, which
// holds `capacity` entries (a longer table file is fatal), and its entries for the set's sprites become
// handles; entries the table file does not reach are left alone. Missing banks and table files are fatal,
// as is a bank, record file or table entry that does not hold together. A missing hardware record file
// gives an empty set with one texture page.
int32_t load_sprite_set(const char* name, SpriteHandle* table, size_t capacity);
// Frees the set of the current form in `slot` and turns its handles back into offsets; an empty slot
// is left empty.
void free_sprite_set(int32_t slot);
// The hardware set whose records hold the handle, or null.
SPRITE_ENTRY* find_sprite_set(const void* handle);
// Hardware sets: the page count and textures; 1, or 0 for an empty slot.
int32_t get_sprite_set_frames(int32_t slot, int32_t* page_count, const platform::TextureHandle** pages);
// Hardware sets: lets the card copies of the pages go while the set stays; 1, or 0 for an empty slot.
int32_t release_sprite_set_textures(int32_t slot);
void get_hw_sprite_size(const uint8_t* frame, int32_t* width, int32_t* height);

// Rows of a rotation applied about a centre: v' = c + (v - c) x M.
struct QuadMatrix {
    float m[3][3];
};
// Draws one queued sprite in hardware sprite mode: scale 256 is natural size, 512 half; kind bit 0 turns
// it upside down and bit 2 mirrors it unless it is rotated by `angle` degrees; clip index 0 draws
// unclipped; `extra` is the alpha.
void draw_hw_sprite(const uint8_t* frame, int32_t x, int32_t y, uint32_t scale, uint32_t kind, uint32_t clip,
                    float angle, uint32_t extra);
// Builds and draws one textured quad: `position` is the anchor relative to the screen centre, `factor`
// the size factor, flip bit 0 upside down and bit 1 mirrored, `matrix` (or null) a rotation about
// `centre` (a rotated quad is not clipped).
void draw_sprite_quad(SPRITE_ENTRY* set, const uint8_t* record, platform::VECTOR_3D position, float factor,
                      int32_t flip, uint32_t clip, platform::VECTOR_3D centre, const QuadMatrix* matrix,
                      uint8_t alpha);

// Render settings of the quad drawer.
void set_sprite_colour(uint32_t colour);
uint32_t get_sprite_colour();
void set_sprite_lighting(int on);
void set_sprite_alpha_blend(int on);
int get_sprite_alpha_blend();
void set_sprite_z_buffer(int on);
int get_sprite_z_buffer();
void set_sprite_filter(int on);
int get_sprite_filter();
// Whether the hardware flush draws the sprite lists under the screen-space camera.
void set_sprite_option(int on);
int get_sprite_option();
void end_hw_sprites();

// The set in a slot of either form, or null.
SPRITE_ENTRY* hardware_sprite_set(int32_t slot);
SoftwareSpriteSet* software_sprite_set(int32_t slot);

// Writes a software set: the bank (the sprites one after the other) under sprite_bank_name(name) and a
// table with one offset per sprite under sprite_bank_table_name(name). 1 when both were written.
int write_sprite_set(const char* name, const std::vector<std::vector<uint8_t>>& sprites);
// The bank and table bytes write_sprite_set writes.
std::vector<uint8_t> build_sprite_bank(const std::vector<std::vector<uint8_t>>& sprites,
                                       std::vector<uint8_t>* table);

// Tests: frees every set of both forms (their tables are not touched: they may be gone) and puts the
// render settings back to their defaults.
void reset_sprite_set_state();

} // namespace orb::gfx2d
