// The named texture table: every texture the hardware display draws with is a row of one table of 200,
// found by its file name and counted by reference, over the card textures of the same name. Loading a
// name again adds a reference; the last release invalidates the card copy (mode 0) or frees the row
// (mode 1).
#pragma once

#include <cstdint>
#include <vector>

namespace orb::hwdisplay {

// A row of the table; -1 is no texture.
using TextureHandle = int32_t;
inline constexpr int32_t TEXTURE_ROWS = 200;

// -1 when the table is full or the picture cannot be read (no row is kept then).
TextureHandle load_texture(const char* name);
// The same lookup; a new row takes the caller's 32-bit pixels (row 0 at the top).
TextureHandle load_texture_from_image(const char* name, const uint32_t* pixels, int32_t width,
                                      int32_t height);
// A 1 x 1 texture of one 0xAARRGGBB colour with its alpha, named "alphatex" with the colour and a counter.
TextureHandle make_colour_texture(uint32_t colour);
int add_texture_reference(TextureHandle slot);
int release_texture(TextureHandle slot, int32_t mode);
int release_texture_range(TextureHandle first, TextureHandle last, int32_t mode);
void select_texture(TextureHandle slot);
uint32_t get_texture_reference_count(TextureHandle slot);
void set_texture_load_options(int32_t first, int32_t second);
void get_texture_load_options(int32_t* first, int32_t* second);
void set_compressed_textures(int on);
int compressed_textures();
// The picture of a texture name: from its ".tfz" with compressed textures on, else the TGA file. Empty
// when it cannot be read.
std::vector<uint32_t> read_texture_image(const char* name, int32_t* width, int32_t* height);

// The live rows, and the name of a row (null for a free one).
int32_t live_texture_count();
const char* texture_name(TextureHandle slot);
TextureHandle selected_texture();
// Tests: frees every row and its card texture, and the options as at start.
void reset_texture_table();

} // namespace orb::hwdisplay
