// Bitmap fonts and text printing. A software font is three files: a bank of short-header packed glyphs
// (".SPR"), the u32 offset of the glyph of each code 33..127 in it (".DWD"), and signed-byte metrics
// (".WTH": height, line advance, fixed advance, then the advances of codes 32..127). Up to 25 fonts are
// loaded into slots; font ids name them through `font_slot_map`. Text carries inline codes: 1 + font id
// switches the font, 2 + u16 sets the pen x, 3 + u16 sets the line y, 10 and 13 break the line (10 13
// and 13 10 break it once), 0 ends; other bytes below 32 and bytes 128..255 are passed over. Glyphs are
// queued in the draw lists, never drawn at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orb::gfx2d {

inline constexpr int32_t FONT_SLOTS = 25;
inline constexpr int32_t FONT_TABLE_ROWS = 21;
inline constexpr int32_t FIRST_GLYPH_CODE = 33;
inline constexpr int32_t LAST_GLYPH_CODE = 127;
inline constexpr int32_t GLYPH_COUNT = LAST_GLYPH_CODE - FIRST_GLYPH_CODE + 1;
inline constexpr uint32_t GLYPH_OFFSETS_SIZE = GLYPH_COUNT * 4;
// Height, line advance, fixed advance and the advances of codes 32..127.
inline constexpr uint32_t FONT_METRICS_SIZE = 3 + (LAST_GLYPH_CODE - 32 + 1);

// A font file that does not hold together is refused through this fatal code, the file named in the
// tag ("load_font: <name>") and the fault as sub code.
inline constexpr int32_t FONT_BAD_FILE = 202;
enum FontFault : uint32_t {
    FONT_SHORT_METRICS = 1, // ".WTH" shorter than its 99 bytes
    FONT_SHORT_OFFSETS = 2, // ".DWD" without an offset for each of the 95 glyphs
    FONT_BAD_GLYPH = 3,     // an offset outside the bank, or a glyph that is not a whole short-header sprite
};

inline constexpr uint8_t TEXT_END = 0;
inline constexpr uint8_t TEXT_FONT = 1;
inline constexpr uint8_t TEXT_PEN_X = 2;
inline constexpr uint8_t TEXT_LINE_Y = 3;
// The most a text walker reads past a text's terminator: a code in its last byte takes the terminator
// and the byte after it as operands, then reads one more for the next code. Text codes carry operands
// that may be zero, so the walker cannot tell the two apart: every block a text is walked in keeps this
// many zero bytes after its terminator.
inline constexpr uint32_t TEXT_CODE_OVERRUN = 3;
inline constexpr uint8_t TEXT_LINE_FEED = 10;
inline constexpr uint8_t TEXT_RETURN = 13;

// Glyph placement and kind of `print_string`.
inline constexpr uint32_t PRINT_KIND = 0x20;
inline constexpr uint32_t PRINT_DEPTH = 250;
inline constexpr uint32_t NATURAL_SCALE = 256;

// Called by `draw_string_with` for every glyph before it is queued: it may change the glyph's sprite,
// position and scale for this frame, and clears `*done` while it is not finished. `glyph_index` counts
// the characters 32..127 of the string from 0.
using GlyphFunction = void (*)(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                               int32_t glyph_index, uint8_t* done);

struct FontState {
    // Software display: the loaded files (tracked blocks), null in an empty slot.
    std::array<uint8_t*, FONT_SLOTS> glyph_banks{};
    std::array<uint8_t*, FONT_SLOTS> offset_tables{};
    std::array<int8_t*, FONT_SLOTS> metrics_tables{};
    std::array<uint32_t, FONT_SLOTS> glyph_bank_sizes{};
    // Hardware display: the font handle and whether the slot holds one.
    std::array<int32_t, FONT_SLOTS> hw_handles{};
    std::array<uint8_t, FONT_SLOTS> hw_loaded{};
    // Font id to slot. Freeing a slot does not clear its entries.
    std::array<uint8_t, FONT_SLOTS> font_slot_map{};
    int32_t current_font_slot = 0;
    uint8_t proportional_text = 1;
};
extern FontState font_state;
// Tests: frees what is loaded and returns to the state at start.
void reset_font_state();

// The files of one font id on the software display (".SPR", ".DWD", ".WTH"), all null for an id
// without a font; and the hardware font file and colour 0xAARRGGBB.
struct SoftwareFontRow {
    const char* glyphs;
    const char* offsets;
    const char* metrics;
};
struct HardwareFontRow {
    const char* file;
    uint32_t colour;
};
const SoftwareFontRow& software_font_row(int32_t font_id);
const HardwareFontRow& hardware_font_row(int32_t font_id);

// Ids without a row in the table of the display in use, and slots out of range, are ignored. A slot is
// loaded over without freeing what it held.
void load_font(int32_t slot, int32_t font_id);
void free_font(int32_t slot);
void free_all_fonts();
void select_font(int32_t font_id);
int32_t get_current_font_slot();
int32_t is_font_loaded(int32_t slot);
// Font id -1 is the current font.
void get_font_metrics(int32_t font_id, int32_t* height, int32_t* line_advance);

// The widest line in pixels; code 2 starts a new segment at its x scaled from 640 wide.
int32_t get_string_width(const char* text);
// (lines - 1) line advances plus one font height; a lone 13 adds nothing.
int32_t get_string_height(const char* text);

// One glyph of the current font as a text sprite.
void draw_char(int32_t character, int32_t x, int32_t y, uint32_t clip);
// A string as sprites, placed so that the first visible glyph's top-left lands on (x, y). `slot` is
// read on the hardware display only; software text starts in the current font.
void print_string(const char* text, int32_t x, int32_t y, int32_t slot, uint32_t clip);
// A string as text sprites with each glyph offered to `function` first; 1 unless the function reported
// a glyph not finished.
int32_t draw_string_with(const char* text, int32_t x, int32_t y, GlyphFunction function, uint32_t clip);

void set_proportional_text();
void set_fixed_pitch_text();
void toggle_proportional_text();

// For the text blocks: the slot a code 1 with this font id switches to (the current one for an id
// beyond the map), a glyph of a slot (null when the slot is empty or the code has no glyph), a
// character's advance and a slot's line metrics (0 for an empty slot).
int32_t font_slot_for_id(int32_t font_id, int32_t current);
const uint8_t* font_glyph(int32_t slot, int32_t code);
int32_t font_advance(int32_t slot, int32_t code);
int32_t font_height(int32_t slot);
int32_t font_line_advance(int32_t slot);

// Walks text by the inline codes: one token per call.
struct TextToken {
    enum Kind : uint8_t { End, Font, PenX, LineY, LineBreak, Character, Ignored };
    Kind kind = End;
    int32_t value = 0;   // font id, u16 position, or the character
    bool paired = false; // line break: 10 13 or 13 10
};
class TextWalker {
public:
    explicit TextWalker(const char* text) : at(reinterpret_cast<const uint8_t*>(text)) {}
    TextToken next();
    const char* position() const { return reinterpret_cast<const char*>(at); }

private:
    const uint8_t* at;
};
// The bytes of a text up to its end code, operands of codes 1, 2 and 3 included.
size_t text_length(const char* text);

} // namespace orb::gfx2d
