// Text on the hardware display: a font is a description of glyph rectangles on one to eight glyph pages
// held as textures. Strings become textured quads batched per page and drawn at the flush, one texture
// selection and one draw per page; strings may also be queued (up to 100) and drawn in order at the flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"

namespace orb::hwdisplay {

inline constexpr int32_t HW_FONT_SLOTS = 15;
inline constexpr int32_t HW_FONT_PAGES = 8;
inline constexpr int32_t HW_PAGE_CAPACITY = 500;
inline constexpr int32_t HW_TEXT_QUEUE = 100;
// Strings queued past the hundred records wait behind them, up to this many in all.
inline constexpr int32_t HW_TEXT_QUEUE_BOUND = 20 * HW_TEXT_QUEUE;
inline constexpr size_t HW_FONT_HEADER_SIZE = 20;
inline constexpr size_t HW_GLYPH_RECORD_SIZE = 22;

struct HwGlyph {
    float u_left = 0, u_right = 0, v_top = 0, v_bottom = 0;
    uint8_t page = 0, width = 0, height = 0, advance = 0, x_offset = 0, y_offset = 0;
};

// Record i is the glyph of character first + i (characters taken as signed bytes).
struct HwFontDescription {
    uint32_t page_count = 0;
    uint32_t line_height = 0;
    uint32_t space_width = 0;
    uint32_t first = 0;
    std::vector<HwGlyph> glyphs;
};

// False for a file shorter than its glyph records or with more pages than a font holds.
bool parse_hw_font_description(const uint8_t* data, size_t size, HwFontDescription* out);
std::vector<uint8_t> encode_hw_font_description(const HwFontDescription& description);

// The slot of a new font (`page_capacities`: quads per page, null for 500 each); -1 when the table is
// full or the description cannot be read. A name already in the table shares its description.
int32_t add_hw_font(const char* name, const int32_t* page_capacities = nullptr);
// The live fonts left.
int32_t free_hw_font(int32_t n);
void free_all_hw_fonts();
// Taken only when slot n holds a font.
void set_current_hw_font(int32_t n);
int32_t get_current_hw_font();
int32_t hw_font_count();

// Positions are x, y, z in screen pixels, written back after the last glyph (not in queue mode). Clip 0
// is no clip; a matrix of nine floats turns each glyph about `origin` (no clipping then).
void draw_hw_string(const char* text, float* position);
void draw_hw_string_with(const char* text, float* position, int32_t n);
void draw_hw_string_turned(const char* text, float* position, uint32_t clip, int32_t n, const float* matrix,
                           const float* origin);
// x and y only, at depth 0.
void draw_hw_string_at(const char* text, float* xy, uint32_t clip, int32_t n);
void draw_hw_string_at(const char* text, float* xy, int32_t n);
// The flush: queued strings in order, then every page with quads.
void draw_hw_fonts();
// The draw lists' name of the flush.
inline void draw_hw_text_list() {
    draw_hw_fonts();
}

// A copy of a string waiting in the queue, to be queued again in a later frame.
struct HwKeptText {
    int32_t font = -1;
    std::string text;
    float position[3] = {};
    uint32_t clip = 0;
    bool turned = false;
    float matrix[9] = {};
    float origin[3] = {};
};
// The strings queued so far this frame, in order, taken out of the queue.
std::vector<HwKeptText> take_hw_text_queue();
// Queues kept strings again; one whose font slot is empty now is skipped.
void queue_hw_texts(const std::vector<HwKeptText>& texts);

int32_t get_hw_glyph_width(int32_t character, int32_t n);
int32_t get_hw_font_height(int32_t n);
int32_t get_hw_string_width(const char* text, int32_t n);
int32_t get_hw_string_height(const char* text, int32_t n);
// 0xAARRGGBB.
void set_hw_font_colour(int32_t n, uint32_t rgb);
void unload_hw_font_pages(int32_t n);
// The page count (0 for no font); up to 8 handles into `handles` when given.
int32_t get_hw_font_pages(int32_t n, TextureHandle* handles);

void set_hw_text_queue_mode(uint32_t on);
uint32_t get_hw_text_queue_mode();
void set_hw_text_gradient_tint(uint32_t on);
uint32_t get_hw_text_gradient_tint();
void set_hw_text_alpha_blend(uint32_t on);
uint32_t get_hw_text_alpha_blend();
void set_hw_text_z_buffer(uint32_t on);
uint32_t get_hw_text_z_buffer();
void set_hw_text_filter(uint32_t on);
uint32_t get_hw_text_filter();
void set_hw_text_flag(uint32_t value);
uint32_t get_hw_text_flag();

// Tests: the quads waiting on a page (vertices, texture coordinates and colours, four per quad), and the
// strings queued.
struct HwPageView {
    int32_t quads = 0;
    const VECTOR_3D* vertices = nullptr;
    const float* uv = nullptr;
    const uint32_t* colours = nullptr;
    const uint32_t* indices = nullptr;
};
HwPageView hw_font_page(int32_t n, int32_t page);
int32_t hw_text_queue_length();
const HwFontDescription* hw_font_description(int32_t n);
// Tests: frees every font and the queue; the switches as at start.
void reset_hw_fonts();

} // namespace orb::hwdisplay
