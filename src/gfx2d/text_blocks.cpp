/*
 * Shows texts on the software display by keeping each as an off-screen surface in a fixed pool of
 * records. draw_text_block reads the leading codes, looks for a live record with the same text,
 * place and font, and renders a new one only when there is none. A frame must run in order:
 * mark_text_blocks_stale, draw_text_block for the texts still shown, then erase_stale_text_blocks,
 * which erases whatever is still marked. Page bits in a record tell which pages hold the text and
 * so when the record is free. The current font in font_state is shared and changed by codes in the
 * texts.
 */
#include "gfx2d/text_blocks.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "base/program.h"
#include "gfx2d/blitter.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/screen.h"
#include "platform/display.h"
#include "platform/hardware_display.h"

namespace orb::gfx2d {

TextBlockState text_block_state;

namespace {

bool hardware_display() {
    return base::switches.hardware_mode != 0;
}

void release_surface(TextBlock& block) {
    if (block.surface == nullptr)
        return;
    // A block queued this frame must not be blitted from the released surface by the flush.
    auto& queued = draw_lists.text_blocks;
    for (int32_t i = 0; i < queued.count; ++i)
        if (queued.entries[i].surface == block.surface)
            queued.entries[i].surface = nullptr;
    platform::release_dd_object(block.surface);
    block.surface = nullptr;
}

// The remainder keeps the index inside the table: an index of CLIP_RECT_COUNT wraps round to the
// first rectangle.
const ClipRect& clip_rect(uint8_t clip) {
    return screen_info.clip_rects[clip % CLIP_RECT_COUNT];
}

// The rectangle (x, y, width, height) cut to the clip rectangle; empty when nothing is left.
host::Rect cut_to_clip(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t clip) {
    const ClipRect& bounds = clip_rect(clip);
    host::Rect rect{std::max<int32_t>(x, bounds.left), std::max<int32_t>(y, bounds.top),
                    std::min<int32_t>(x + width, bounds.right), std::min<int32_t>(y + height, bounds.bottom)};
    // With a left bound of 0, x = -5 and width 20 give 0 to 15, while x = -30 gives right -10
    // below left 0 and so the empty rectangle.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return host::Rect{};
    return rect;
}

bool empty(const host::Rect& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// The background picture under the block, as far as it lies inside the clip rectangle and the picture;
// false when none of it does.
bool copy_background(const TextBlock& block, uint8_t* pixels) {
    host::Surface* picture = draw_lists.backgrounds.picture_surface;
    host::Rect rect = cut_to_clip(block.x, block.y, block.width, block.height, block.clip);
    if (picture != nullptr) {
        rect.right = std::min<int32_t>(rect.right, static_cast<int32_t>(picture->width()));
        rect.bottom = std::min<int32_t>(rect.bottom, static_cast<int32_t>(picture->height()));
    }
    if (empty(rect))
        return false;
    // Without a picture there is nothing to copy, but the block is inside its clip rectangle, so
    // its glyphs are still wanted.
    if (picture == nullptr)
        return true;
    const uint8_t* source = platform::get_surface_pointer(picture);
    const int32_t source_pitch = platform::get_surface_width(picture);
    // Rows are placed relative to the block, not to the cut rectangle: a block at x = 100 cut at
    // 110 gets its first copied pixel in column 10. Stepping by block.width is right only because
    // render has made it equal to the surface's pitch.
    for (int32_t row = rect.top; row < rect.bottom; ++row)
        std::memcpy(pixels + (row - block.y) * block.width + (rect.left - block.x),
                    source + static_cast<size_t>(row) * source_pitch + rect.left,
                    static_cast<size_t>(rect.right - rect.left));
    return true;
}

// Glyphs are cut to the block: a glyph reaching past its line or advance must not write beyond it.
void draw_glyphs(const TextBlock& block, uint8_t* pixels) {
    int32_t pen_x = 0;
    int32_t line_top = 0;
    // A reference, so a font code inside the text also changes the font used by texts drawn after
    // this one.
    int32_t& slot = font_state.current_font_slot;
    TextWalker walker(block.text.c_str());
    for (TextToken token = walker.next(); token.kind != TextToken::End; token = walker.next()) {
        switch (token.kind) {
        case TextToken::Font:
            slot = font_slot_for_id(token.value, slot);
            break;
        case TextToken::PenX:
            // Counted from the block's left edge, as pen_x starts at 0 there and returns to it at
            // each line break.
            pen_x = scale_x_to_screen(token.value);
            break;
        case TextToken::LineBreak:
            line_top += font_line_advance(slot);
            pen_x = 0;
            break;
        case TextToken::Character:
            if (const uint8_t* glyph = font_glyph(slot, token.value))
                draw_sprite_to_buffer(glyph, pen_x, line_top, pixels, block.width, block.width, block.height);
            // The pen moves on even when the font has no glyph for the character, which leaves a
            // gap.
            pen_x += font_advance(slot, token.value);
            break;
        default:
            break;
        }
    }
}

// Creates the surface, queues it for the page being drawn, then fills it with background and
// glyphs. When copy_background finds nothing visible the glyphs are skipped, but the record keeps
// its surface and stays live, so the same text is found again instead of being rendered each
// frame.
void render(TextBlock& block) {
    host::Surface* surface = nullptr;
    uint8_t* pixels = platform::create_surface_kind(&surface, static_cast<uint32_t>(block.width),
                                                    static_cast<uint32_t>(block.height), 0);
    // The block's rows are as far apart as they are wide.
    for (int32_t pitch = platform::get_surface_width(surface); pitch != block.width;
         pitch = platform::get_surface_width(surface)) {
        platform::release_dd_object(surface);
        block.width = pitch;
        pixels = platform::create_surface_kind(&surface, static_cast<uint32_t>(block.width),
                                               static_cast<uint32_t>(block.height), 0);
    }
    block.surface = surface;
    add_text_block(surface, block.x, block.y, static_cast<uint32_t>(block.width),
                   static_cast<uint32_t>(block.height), 0, block.clip);
    if (copy_background(block, pixels))
        draw_glyphs(block, pixels);
}

// The text itself is compared last, after the cheaper fields. A retiring block never matches,
// because its surface is already gone; asking for its text again takes a fresh record while the
// old one finishes its erasure.
TextBlock* find_block(const std::string& text, int32_t x, int32_t y, uint8_t slot, uint16_t sum,
                      uint8_t check) {
    for (TextBlock& block : text_block_state.blocks)
        if (block.live && block.retiring == 0 && block.x == x && block.y == y && block.font_slot == slot &&
            block.character_sum == sum && block.check_byte == check && block.text == text)
            return &block;
    return nullptr;
}

// Edges that only touch do not count: a block starting at x = 40 does not overlap a rectangle
// whose right is 40.
bool overlaps(const TextBlock& block, const host::Rect& rect) {
    return block.x < rect.right && rect.left < block.x + block.width && block.y < rect.bottom &&
           rect.top < block.y + block.height;
}

// An erased block takes back the picture over its whole rectangle, which wipes the parts of other
// blocks still on show there (labels side by side, a dragged label passing over others). Those are
// put back: into the clean background when `clean` is given, and on the page being drawn.
void redraw_blocks_under(const TextBlock& erased, host::Surface* clean) {
    const host::Rect rect{erased.x, erased.y, erased.x + erased.width, erased.y + erased.height};
    for (TextBlock& block : text_block_state.blocks) {
        // Stale and retiring blocks are left out, since they are due to be erased themselves and
        // putting them back would undo that.
        if (&block == &erased || !block.live || block.stale != 0 || block.retiring != 0 ||
            block.surface == nullptr || !overlaps(block, rect))
            continue;
        if (clean != nullptr) {
            const host::Rect area = cut_to_clip(block.x, block.y, block.width, block.height, block.clip);
            if (!empty(area)) {
                // The same area in the block's own coordinates: a block at y = 50 cut at 53 is
                // read from its row 3.
                const host::Rect source{area.left - block.x, area.top - block.y, area.right - block.x,
                                        area.bottom - block.y};
                platform::blit(block.surface, clean, &source, &area);
            }
        } else {
            add_text_block(block.surface, block.x, block.y, static_cast<uint32_t>(block.width),
                           static_cast<uint32_t>(block.height), 1, block.clip);
        }
    }
}

} // namespace

// Surfaces go first, because overwriting the state would lose the only pointers the records have
// to them.
void reset_text_block_state() {
    for (TextBlock& block : text_block_state.blocks)
        release_surface(block);
    text_block_state = TextBlockState{};
}

uint8_t text_check_byte(size_t length) {
    uint8_t check = 0;
    for (size_t k = 1; k <= length; ++k)
        check = static_cast<uint8_t>(static_cast<uint8_t>(check + k) ^ static_cast<uint8_t>(k));
    return check;
}

void draw_text_block(const char* text, int32_t x, int32_t y, uint32_t clip) {
    if (hardware_display()) {
        float position[2] = {static_cast<float>(x), static_cast<float>(y)};
        // The whole text is passed on, leading codes included, with the font that is current at
        // the call.
        const int32_t slot = font_state.current_font_slot;
        platform::hardware_display.draw_hw_string_at(text, position, clip,
                                                     font_state.hw_handles[static_cast<size_t>(slot)]);
        return;
    }
    // Leading codes place the block and choose its font; what follows is the text.
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    // The comparison is signed, so bytes from 128 up count as codes like those below 32. A code
    // not handled here is skipped as a single byte.
    while (static_cast<int8_t>(*at) < 32) {
        const uint8_t code = *at++;
        if (code == TEXT_END)
            return;
        if (code == TEXT_FONT) {
            font_state.current_font_slot = font_slot_for_id(*at++, font_state.current_font_slot);
        } else if (code == TEXT_PEN_X || code == TEXT_LINE_Y) {
            // Low byte first: 44 then 1 gives 44 + 256 = 300, which is then scaled to the screen.
            const int32_t value = at[0] | at[1] << 8;
            at += 2;
            if (code == TEXT_PEN_X)
                x = scale_x_to_screen(value);
            else
                y = scale_y_to_screen(value);
        }
    }
    const char* start = reinterpret_cast<const char*>(at);
    const std::string body(start, text_length(start));
    uint16_t sum = 0;
    // Bytes are added as signed values and the sum wraps at 16 bits: "AB" gives 65 + 66 = 131,
    // while a byte of 0xE9 adds -23.
    for (char c : body)
        sum = static_cast<uint16_t>(sum + static_cast<int8_t>(c));
    const uint8_t check = text_check_byte(body.size());
    const auto slot = static_cast<uint8_t>(font_state.current_font_slot);
    const uint8_t page = screen_info.page_number;

    if (TextBlock* block = find_block(body, x, y, slot, sum, check)) {
        block->stale = 0;
        // Only one page holds the block so far. With bits 1 and page 2 being drawn they become 3,
        // and later requests queue nothing; if page 1 is drawn again first, the bits stay 1 and
        // the block is queued once more.
        if (block->page_bits == 1 || block->page_bits == 2) {
            block->page_bits |= page;
            add_text_block(block->surface, x, y, static_cast<uint32_t>(block->width),
                           static_cast<uint32_t>(block->height), 1, clip);
        }
        return;
    }

    // Measured only after the leading codes have been read, as they may have changed the font.
    const int32_t width = get_string_width(start);
    const int32_t height = get_string_height(start);
    if (width <= 0 || height <= 0)
        return;
    auto free_record = std::find_if(text_block_state.blocks.begin(), text_block_state.blocks.end(),
                                    [](const TextBlock& block) { return !block.live; });
    // fatal_error must not return, because free_record would be the end iterator below.
    if (free_record == text_block_state.blocks.end())
        base::fatal_error(TOO_MANY_TEXT_BLOCKS);
    TextBlock& block = *free_record;
    release_surface(block);
    block = TextBlock{};
    block.live = true;
    block.text = body;
    block.x = x;
    block.y = y;
    block.font_slot = slot;
    block.page_bits = page;
    block.clip = static_cast<uint8_t>(clip);
    block.character_sum = sum;
    block.check_byte = check;
    block.width = width;
    block.height = height;
    render(block);
}

void mark_text_blocks_stale() {
    if (hardware_display())
        return;
    // Dead records are marked too, which is harmless: a reused record is reset before it is
    // filled.
    for (TextBlock& block : text_block_state.blocks)
        block.stale = 1;
}

void erase_stale_text_blocks() {
    if (hardware_display())
        return;
    const uint8_t page = screen_info.page_number;
    for (TextBlock& block : text_block_state.blocks) {
        if (!block.live || block.stale == 0)
            continue;
        // A block on both pages needs two passes. With bits 3, the pass for page 1 leaves 2 and
        // the pass for page 2 leaves 0, which frees the record. Until then this flag keeps
        // find_block from reviving it.
        block.retiring = 1;
        // Runs on the first pass only, since the surface is null afterwards. The picture goes back
        // into the clean background before the neighbours are stamped over it; the other order
        // would wipe them.
        if (block.surface != nullptr) {
            release_surface(block);
            const host::Rect rect = cut_to_clip(block.x, block.y, block.width, block.height, block.clip);
            const ScreenBackgrounds& backgrounds = draw_lists.backgrounds;
            if (!empty(rect) && backgrounds.picture_surface != nullptr &&
                backgrounds.clean_surface != nullptr) {
                platform::blit(backgrounds.picture_surface, backgrounds.clean_surface, &rect, &rect);
                redraw_blocks_under(block, backgrounds.clean_surface);
            }
        }
        if ((block.page_bits & page) != 0) {
            block.page_bits = static_cast<uint8_t>(block.page_bits & ~page);
            if (block.page_bits == 0) {
                block.live = false;
                block.text.clear();
            }
            // Place and size are still valid here although the record may just have been marked
            // free, as only the text was cleared.
            add_text_block_restore(nullptr, block.x, block.y, static_cast<uint32_t>(block.width),
                                   static_cast<uint32_t>(block.height), block.erase_count, block.clip);
            ++block.erase_count;
            redraw_blocks_under(block, nullptr);
        }
    }
}

// Queues no restore, so texts already on the pages or in the clean background stay there until
// something else draws over them.
void clear_text_blocks() {
    if (hardware_display())
        return;
    // The surfaces of blocks still on show would otherwise never be released.
    for (TextBlock& block : text_block_state.blocks) {
        release_surface(block);
        block.live = false;
        block.text.clear();
    }
}

// Only stored here; draw_text_block makes blocks whatever the mode is.
void set_text_block_mode(uint8_t mode) {
    text_block_state.text_block_mode = mode;
}

} // namespace orb::gfx2d
