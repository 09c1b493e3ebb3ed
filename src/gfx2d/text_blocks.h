// Text blocks: static menu texts rendered once, with the background picture under them, into a small
// off-screen surface that is blitted onto each page once and stamped into the clean background. A
// screen asks again each frame for every text it shows; a block no longer asked for is erased page by
// page. On the hardware display text goes to the hardware string drawer and no records are kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {
class Surface;
}

namespace orb::gfx2d {

inline constexpr int32_t TEXT_BLOCK_RECORDS = 120;
inline constexpr int32_t TOO_MANY_TEXT_BLOCKS = 211;

struct TextBlock {
    bool live = false;
    // The text after its leading codes, compared byte for byte when the block is asked for again.
    std::string text;
    int32_t x = 0;
    int32_t y = 0;
    uint16_t character_sum = 0; // of the text's bytes as signed values
    uint8_t check_byte = 0;     // from the text's length
    uint8_t font_slot = 0;
    uint8_t page_bits = 0; // bit 0: page 1 holds the block, bit 1: page 2
    uint8_t erase_count = 0;
    uint8_t stale = 0;
    uint8_t retiring = 0; // being erased; never reused
    host::Surface* surface = nullptr;
    int32_t width = 0; // equal to the surface's row pitch
    int32_t height = 0;
    uint8_t clip = 0;
};

struct TextBlockState {
    std::array<TextBlock, TEXT_BLOCK_RECORDS> blocks{};
    // Read by the screens' icon pass: blocks when set, glyph by glyph otherwise.
    uint8_t text_block_mode = 1;
};
extern TextBlockState text_block_state;
// Tests: releases the surfaces still held and empties every record.
void reset_text_block_state();

// The check byte of a text of `length` bytes.
uint8_t text_check_byte(size_t length);

// Asks for the text as a block at (x, y) this frame. Leading codes may switch the font and set x and y
// (design-space values); a text of codes only draws nothing. All records live is fatal 211.
void draw_text_block(const char* text, int32_t x, int32_t y, uint32_t clip);
void mark_text_blocks_stale();
// Erases the blocks not asked for since the last mark: from the clean background at once, from each
// page when that page is next drawn; a record is free once both pages are clean.
void erase_stale_text_blocks();
// Frees every record, releasing the surfaces of the live ones.
void clear_text_blocks();
void set_text_block_mode(uint8_t mode);

} // namespace orb::gfx2d
