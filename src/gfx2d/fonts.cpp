/*
 * Loads bitmap fonts into numbered slots, measures text that carries inline control codes, and
 * prints it through the draw lists or the hardware display. Each font id leads through the slot
 * map to a slot, which holds three checked file blocks on the software display or a handle on the
 * hardware one. TextWalker splits text into tokens, and the measuring and software printing
 * functions run on those tokens. Software printing goes through place_text, which finds each glyph
 * in the loaded bank and queues a pointer into it. A font therefore has to be loaded before its
 * text is printed, and its queued glyphs forgotten before its bank is freed.
 */
#include "gfx2d/fonts.h"

#include <algorithm>
#include <cstdio>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "platform/files.h"
#include "platform/hardware_display.h"

namespace orb::gfx2d {

FontState font_state;

namespace {

// Null names mark an id without a font; load_font tests only the first field of a row. Being
// constants at namespace scope, these rows can be returned by reference for ids outside the
// tables.
constexpr SoftwareFontRow NO_SOFTWARE_FONT{nullptr, nullptr, nullptr};
constexpr HardwareFontRow NO_HARDWARE_FONT{nullptr, 0};

// Joins adjacent string literals at compile time, so base has to be a literal: a base ending in
// "black" gives "black.SPR", "black.DWD" and "black.WTH".
#define ORB_SOFTWARE_FONT(base)                                                                              \
    SoftwareFontRow {                                                                                        \
        base ".SPR", base ".DWD", base ".WTH"                                                                \
    }

// The position of a row is its font id, so inserting or removing one renumbers those after it. The
// empty rows, 4 and 9 to 15, are the same as in the hardware table, which lets an id exist on both
// displays or on neither.
constexpr std::array<SoftwareFontRow, FONT_TABLE_ROWS> software_fonts = {
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\Ns2g"),
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\Ns2"),
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\Ns2s"),
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\NewL2"),
    NO_SOFTWARE_FONT,
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\NewL2"),
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\Smestg"),
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\Smest"),
    ORB_SOFTWARE_FONT("front_en\\font\\sw\\Smests"),
    NO_SOFTWARE_FONT,
    NO_SOFTWARE_FONT,
    NO_SOFTWARE_FONT,
    NO_SOFTWARE_FONT,
    NO_SOFTWARE_FONT,
    NO_SOFTWARE_FONT,
    NO_SOFTWARE_FONT,
    ORB_SOFTWARE_FONT("game_gfx\\software\\black"),
    ORB_SOFTWARE_FONT("game_gfx\\software\\Smest"),
    ORB_SOFTWARE_FONT("game_gfx\\software\\Smest"),
    ORB_SOFTWARE_FONT("game_gfx\\software\\Ns2"),
    ORB_SOFTWARE_FONT("game_gfx\\software\\Tiny"),
};

#undef ORB_SOFTWARE_FONT

// Indexed by font id like the software table. Ids 0, 1 and 2 share one file and differ only in
// colour, where the software table names separate glyph files for them.
constexpr std::array<HardwareFontRow, FONT_TABLE_ROWS> hardware_fonts = {{
    {"front_en\\font\\hw\\NewSmall3.TFF", 0xff555555},
    {"front_en\\font\\hw\\NewSmall3.TFF", 0xffffffff},
    {"front_en\\font\\hw\\NewSmall3.TFF", 0xff00ffff},
    {"front_en\\font\\hw\\newlarge2.tff", 0xffffffff},
    NO_HARDWARE_FONT,
    {"front_en\\font\\hw\\newlarge2.tff", 0xff00ffff},
    {"front_en\\font\\hw\\Smallest.TFF", 0xff555555},
    {"front_en\\font\\hw\\Smallest.TFF", 0xffffffff},
    {"front_en\\font\\hw\\Smallest.TFF", 0xff00ffff},
    NO_HARDWARE_FONT,
    NO_HARDWARE_FONT,
    NO_HARDWARE_FONT,
    NO_HARDWARE_FONT,
    NO_HARDWARE_FONT,
    NO_HARDWARE_FONT,
    NO_HARDWARE_FONT,
    {"game_gfx\\hardware\\black.tff", 0xffffffff},
    {"front_en\\font\\hw\\smallest.tff", 0xffffffff},
    {"front_en\\font\\hw\\smallest.tff", 0xff00c8ff},
    {"front_en\\font\\hw\\NewSmall3.tff", 0xffffffff},
    {"game_gfx\\hardware\\alfont.tff", 0xffffffff},
}};

// Read anew on each call and not remembered per slot. A font has to be freed in the same mode it
// was loaded in, because free_font looks only at the fields of the current mode.
bool hardware_display() {
    return base::switches.hardware_mode != 0;
}

bool valid_slot(int32_t slot) {
    return slot >= 0 && slot < FONT_SLOTS;
}

// Assembles little-endian bytes one at a time, so the address needs no alignment. The casts come
// before the shifts because a top byte of 128 or more shifted by 24 would not fit a signed int.
uint32_t read_u32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Little-endian and unsigned: bytes 0x40 0x01 give 320, and the result lies in 0..65535, so a text
// code cannot carry a negative position.
int32_t read_u16(const uint8_t* bytes) {
    return static_cast<int32_t>(bytes[0] | bytes[1] << 8);
}

// Null data means nothing was loaded, which lets the cleanup loops run over an array that is only
// partly filled.
struct LoadedFile {
    void* data = nullptr;
    uint32_t size = 0;
};

// Frees the three blocks before raising the fatal error, since control does not come back to the
// caller. The name comes from the constant font table, not from the freed blocks, so it is still
// readable for the tag.
[[noreturn]] void refuse(std::array<LoadedFile, 3>& files, const char* name, FontFault fault) {
    for (LoadedFile& file : files)
        if (file.data != nullptr)
            base::free_memory(file.data);
    char tag[512];
    std::snprintf(tag, sizeof tag, "load_font: %s", name);
    base::fatal_error_detail(FONT_BAD_FILE, fault, tag, 0);
}

// Every glyph the offsets name must be a whole short-header sprite inside the bank: the glyph routines
// read the short header only and trust what they read.
void check_font(std::array<LoadedFile, 3>& files, const SoftwareFontRow& row) {
    const LoadedFile& bank = files[0];
    const LoadedFile& offsets = files[1];
    // The sizes are minimums: 3 + 96 = 99 bytes of metrics and 95 * 4 = 380 bytes of offsets.
    // Longer files pass. The offsets have to be measured before the loop below reads all 95 of
    // them.
    if (files[2].size < FONT_METRICS_SIZE)
        refuse(files, row.metrics, FONT_SHORT_METRICS);
    if (offsets.size < GLYPH_OFFSETS_SIZE)
        refuse(files, row.offsets, FONT_SHORT_OFFSETS);
    const auto* bytes = static_cast<const uint8_t*>(bank.data);
    for (int32_t i = 0; i < GLYPH_COUNT; ++i) {
        const uint32_t offset = read_u32(static_cast<const uint8_t*>(offsets.data) + i * 4);
        // The order of the tests matters: the range test guards the read of the header byte, and
        // also keeps the remaining size from wrapping below zero. An empty bank fails on the first
        // glyph, as any offset is at least 0.
        if (offset >= bank.size || (bytes[offset] & LONG_HEADER_FLAG) != 0 ||
            packed_sprite_size(bytes + offset, bank.size - offset) == 0)
            refuse(files, row.glyphs, FONT_BAD_GLYPH);
    }
}

// Expects a valid slot that is already empty, which load_font sees to. The slot's fields are
// written only after all three files have loaded and passed check_font, so font_state never points
// at refused data.
void load_software_font(int32_t slot, const SoftwareFontRow& row) {
    std::array<LoadedFile, 3> files;
    // This order fixes the indexes check_font relies on: 0 glyphs, 1 offsets, 2 metrics.
    const char* names[3] = {row.glyphs, row.offsets, row.metrics};
    try {
        for (size_t i = 0; i < files.size(); ++i)
            files[i].data = platform::load_file(platform::resolve_data_path(names[i]), &files[i].size);
    } catch (...) {
        // A missing second or third file is fatal: under test it throws, and the first must not outlive it.
        for (LoadedFile& file : files)
            if (file.data != nullptr)
                base::free_memory(file.data);
        throw;
    }
    check_font(files, row);
    font_state.glyph_banks[slot] = static_cast<uint8_t*>(files[0].data);
    font_state.glyph_bank_sizes[slot] = files[0].size;
    font_state.offset_tables[slot] = static_cast<uint8_t*>(files[1].data);
    font_state.metrics_tables[slot] = static_cast<int8_t*>(files[2].data);
}

// The glyph bank pointer stands for all three blocks, because loading sets them together and
// freeing clears them together. Callers may then read the offsets and metrics without testing
// them.
bool slot_loaded(int32_t slot) {
    return valid_slot(slot) && font_state.glyph_banks[slot] != nullptr;
}

// A slot out of range, such as the -1 get_font_metrics can pass, gives handle 0 instead of an
// index outside the array.
int32_t hw_handle(int32_t slot) {
    return valid_slot(slot) ? font_state.hw_handles[slot] : 0;
}

} // namespace

// Frees the software blocks whatever the display mode, which free_font would not do in hardware
// mode. Assigning a fresh state then nulls the pointers, so a second call finds nothing to free.
void reset_font_state() {
    for (int32_t slot = 0; slot < FONT_SLOTS; ++slot) {
        for (void* block : {static_cast<void*>(font_state.glyph_banks[slot]),
                            static_cast<void*>(font_state.offset_tables[slot]),
                            static_cast<void*>(font_state.metrics_tables[slot])})
            if (block != nullptr)
                base::free_memory(block);
    }
    font_state = FontState{};
}

const SoftwareFontRow& software_font_row(int32_t font_id) {
    if (font_id < 0 || font_id >= FONT_TABLE_ROWS)
        return NO_SOFTWARE_FONT;
    return software_fonts[static_cast<size_t>(font_id)];
}

const HardwareFontRow& hardware_font_row(int32_t font_id) {
    if (font_id < 0 || font_id >= FONT_TABLE_ROWS)
        return NO_HARDWARE_FONT;
    return hardware_fonts[static_cast<size_t>(font_id)];
}

// The slot map changes only once the id is known to have a row, so an ignored call leaves earlier
// mappings alone. Several ids may map to one slot: after loading id 0 and then id 1 into slot 2,
// text that selects id 0 is set in the font of id 1.
void load_font(int32_t slot, int32_t font_id) {
    // Ids without a row have no files to load; taking them would follow a missing name.
    if (!valid_slot(slot) || font_id < 0 || font_id >= FONT_TABLE_ROWS)
        return;
    if (hardware_display()) {
        const HardwareFontRow& row = hardware_font_row(font_id);
        if (row.file == nullptr)
            return;
        font_state.font_slot_map[static_cast<size_t>(font_id)] = static_cast<uint8_t>(slot);
        const int32_t handle = platform::hardware_display.add_hw_font(platform::resolve_data_path(row.file));
        platform::hardware_display.set_hw_font_colour(handle, row.colour);
        font_state.hw_handles[slot] = handle;
        font_state.hw_loaded[slot] = 1;
        return;
    }
    const SoftwareFontRow& row = software_font_row(font_id);
    if (row.glyphs == nullptr)
        return;
    font_state.font_slot_map[static_cast<size_t>(font_id)] = static_cast<uint8_t>(slot);
    // Loading over a font would lose its blocks for good.
    free_font(slot);
    load_software_font(slot, row);
}

// An empty slot is a no-op, so repeated calls are harmless and free_all_fonts can visit every
// slot. Map entries stay, so ids that lead here find an empty slot until the next load.
void free_font(int32_t slot) {
    if (!valid_slot(slot))
        return;
    if (hardware_display()) {
        if (font_state.hw_loaded[slot] != 0)
            platform::hardware_display.free_hw_font(font_state.hw_handles[slot]);
        font_state.hw_loaded[slot] = 0;
        return;
    }
    if (font_state.glyph_banks[slot] == nullptr)
        return;
    // Text sprites queued in earlier frames still point at these glyphs for their restore, and so do
    // the printed strings in the main layer; text of other fonts keeps its restore.
    forget_sprites_in(font_state.glyph_banks[slot], font_state.glyph_bank_sizes[slot]);
    base::free_memory(font_state.glyph_banks[slot]);
    base::free_memory(font_state.metrics_tables[slot]);
    base::free_memory(font_state.offset_tables[slot]);
    font_state.glyph_banks[slot] = nullptr;
    font_state.glyph_bank_sizes[slot] = 0;
    font_state.metrics_tables[slot] = nullptr;
    font_state.offset_tables[slot] = nullptr;
}

void free_all_fonts() {
    for (int32_t slot = 0; slot < FONT_SLOTS; ++slot)
        free_font(slot);
}

// Passing the current slot as the fallback means an id outside the map leaves the selection
// unchanged.
void select_font(int32_t font_id) {
    font_state.current_font_slot = font_slot_for_id(font_id, font_state.current_font_slot);
}

int32_t get_current_font_slot() {
    return font_state.current_font_slot;
}

// On the hardware display the answer is 1 for any slot number, without looking at hw_loaded.
int32_t is_font_loaded(int32_t slot) {
    if (hardware_display())
        return 1;
    return valid_slot(slot) && font_state.offset_tables[slot] != nullptr ? 1 : 0;
}

void get_font_metrics(int32_t font_id, int32_t* height, int32_t* line_advance) {
    // An id outside the map, other than -1, becomes slot -1 here, so on the software display both
    // results are 0 instead of the current font's values.
    const int32_t slot = font_id == -1 ? font_state.current_font_slot : font_slot_for_id(font_id, -1);
    if (hardware_display()) {
        *height = *line_advance = platform::hardware_display.get_hw_font_height(hw_handle(slot));
        return;
    }
    *height = font_height(slot);
    *line_advance = font_line_advance(slot);
}

// The limit is the size of the map, 25, not the 21 table rows. An id that was never loaded reads
// the map's initial 0 and so leads to slot 0.
int32_t font_slot_for_id(int32_t font_id, int32_t current) {
    if (font_id < 0 || font_id >= FONT_SLOTS)
        return current;
    return font_state.font_slot_map[static_cast<size_t>(font_id)];
}

// Code 65 reads the offset at byte (65 - 33) * 4 = 128. The offset needs no check here because
// check_font tested all 95 at load. The space has no glyph and gives null, though it does have an
// advance. The pointer is into the bank and is valid until the slot is freed.
const uint8_t* font_glyph(int32_t slot, int32_t code) {
    if (!slot_loaded(slot) || code < FIRST_GLYPH_CODE || code > LAST_GLYPH_CODE)
        return nullptr;
    const uint8_t* entry = font_state.offset_tables[slot] + (code - FIRST_GLYPH_CODE) * 4;
    return font_state.glyph_banks[slot] + read_u32(entry);
}

int32_t font_advance(int32_t slot, int32_t code) {
    if (!slot_loaded(slot) || code < 32 || code > LAST_GLYPH_CODE)
        return 0;
    const int8_t* metrics = font_state.metrics_tables[slot];
    // The space is at index 3, code 65 at 36 and code 127 at 98, the last of the 99 bytes. The
    // fixed advance at index 2 applies to all codes alike. The bytes are signed, so an advance may
    // be negative.
    return font_state.proportional_text != 0 ? metrics[3 + code - 32] : metrics[2];
}

int32_t font_height(int32_t slot) {
    return slot_loaded(slot) ? font_state.metrics_tables[slot][0] : 0;
}

int32_t font_line_advance(int32_t slot) {
    return slot_loaded(slot) ? font_state.metrics_tables[slot][1] : 0;
}

TextToken TextWalker::next() {
    const uint8_t code = *at;
    // The end code is not consumed: further calls keep returning End, and position() stays on the
    // terminator, which text_length relies on to leave it out of the count.
    if (code == TEXT_END)
        return TextToken{TextToken::End};
    ++at;
    switch (code) {
    case TEXT_FONT: {
        // Operands are taken without testing for the terminator, since zero is a valid operand:
        // font id 0 is written as the bytes 1 0.
        const int32_t id = *at++;
        return TextToken{TextToken::Font, id};
    }
    case TEXT_PEN_X:
    case TEXT_LINE_Y: {
        const int32_t value = read_u16(at);
        at += 2;
        return TextToken{code == TEXT_PEN_X ? TextToken::PenX : TextToken::LineY, value};
    }
    case TEXT_LINE_FEED:
    case TEXT_RETURN: {
        const uint8_t partner = code == TEXT_LINE_FEED ? TEXT_RETURN : TEXT_LINE_FEED;
        // Only the opposite code pairs up, so 10 10 is two breaks while 13 10 10 is a paired one
        // followed by a lone 10. Peeking is fine at the end of a text, where it meets the
        // terminator.
        const bool paired = *at == partner;
        if (paired)
            ++at;
        return TextToken{TextToken::LineBreak, code, paired};
    }
    default:
        if (code < 32 || code >= 128)
            return TextToken{TextToken::Ignored, code};
        return TextToken{TextToken::Character, code};
    }
}

size_t text_length(const char* text) {
    TextWalker walker(text);
    while (walker.next().kind != TextToken::End) {
    }
    return static_cast<size_t>(walker.position() - text);
}

int32_t get_string_width(const char* text) {
    // A local copy: font codes in the text affect the measurement but not the current font, unlike
    // in place_text.
    int32_t slot = font_state.current_font_slot;
    int32_t width = 0;
    int32_t widest = 0;
    TextWalker walker(text);
    for (TextToken token = walker.next(); token.kind != TextToken::End; token = walker.next()) {
        switch (token.kind) {
        case TextToken::Font:
            slot = font_slot_for_id(token.value, slot);
            break;
        case TextToken::PenX:
            widest = std::max(widest, width);
            // The new segment starts at the scaled position and not at 0, so the distance from the
            // left edge counts towards the width. The segment before it has already been compared
            // with the widest.
            width = scale_x_to_screen(token.value);
            break;
        case TextToken::LineBreak:
            widest = std::max(widest, width);
            width = 0;
            break;
        case TextToken::Character:
            width += hardware_display()
                         ? platform::hardware_display.get_hw_glyph_width(token.value, hw_handle(slot))
                         : font_advance(slot, token.value);
            break;
        default:
            break;
        }
    }
    return std::max(widest, width);
}

int32_t get_string_height(const char* text) {
    int32_t slot = font_state.current_font_slot;
    int32_t height = 0;
    // Captures the slot by reference, so each break adds the advance of the font in force at that
    // point. With a line advance of 12 and a height of 10, a text with two line feeds measures 12
    // + 12 + 10 = 34.
    auto line_advance = [&] {
        return hardware_display() ? platform::hardware_display.get_hw_font_height(hw_handle(slot))
                                  : font_line_advance(slot);
    };
    TextWalker walker(text);
    for (TextToken token = walker.next(); token.kind != TextToken::End; token = walker.next()) {
        if (token.kind == TextToken::Font)
            slot = font_slot_for_id(token.value, slot);
        else if (token.kind == TextToken::LineBreak && (token.value == TEXT_LINE_FEED || token.paired))
            height += line_advance();
    }
    return height + (hardware_display() ? platform::hardware_display.get_hw_font_height(hw_handle(slot))
                                        : font_height(slot));
}

void draw_char(int32_t character, int32_t x, int32_t y, uint32_t clip) {
    if (hardware_display()) {
        const char text[2] = {static_cast<char>(character), 0};
        float position[2] = {static_cast<float>(x), static_cast<float>(y)};
        platform::hardware_display.draw_hw_string_at(text, position, clip,
                                                     hw_handle(font_state.current_font_slot));
        return;
    }
    // The mask keeps a character that was sign-extended from a char within 0..255; codes without a
    // glyph then queue nothing.
    const uint8_t* glyph = font_glyph(font_state.current_font_slot, character & 0xFF);
    if (glyph != nullptr)
        add_text_sprite_if_enabled(glyph, x, y, NATURAL_SCALE, clip);
}

namespace {

// The software printers' walk from (x, y): font codes change the current font, pen and line codes move
// the pen, a line break returns it to x one line down, and each character is placed at the pen before
// the pen moves on by its advance in the font current after placing.
template <typename Place> void place_text(const char* text, int32_t x, int32_t y, Place place) {
    // A reference, so a font selected by a code inside the text remains current after the call,
    // and the next software text starts in it.
    int32_t& slot_now = font_state.current_font_slot;
    int32_t pen_x = x;
    int32_t line_y = y;
    TextWalker walker(text);
    for (TextToken token = walker.next(); token.kind != TextToken::End; token = walker.next()) {
        switch (token.kind) {
        case TextToken::Font:
            slot_now = font_slot_for_id(token.value, slot_now);
            break;
        case TextToken::PenX:
            pen_x = token.value;
            break;
        case TextToken::LineY:
            line_y = token.value;
            break;
        case TextToken::LineBreak:
            // Returns to the starting x even after a pen code moved the pen elsewhere. The line
            // step is taken from wherever a line code last put line_y.
            pen_x = x;
            line_y += font_line_advance(slot_now);
            break;
        case TextToken::Character:
            place(slot_now, token.value, pen_x, line_y);
            pen_x += font_advance(slot_now, token.value);
            break;
        default:
            break;
        }
    }
}

} // namespace

void print_string(const char* text, int32_t x, int32_t y, int32_t slot, uint32_t clip) {
    if (hardware_display()) {
        float position[2] = {static_cast<float>(x), static_cast<float>(y)};
        platform::hardware_display.draw_hw_string_at(text, position, clip, hw_handle(slot));
        return;
    }
    // The offsets of the first visible glyph, in the font current at the call, put its top-left on
    // (x, y); the other glyphs keep their places relative to it.
    int32_t dx = 0;
    int32_t dy = 0;
    TextWalker scan(text);
    for (TextToken token = scan.next(); token.kind != TextToken::End; token = scan.next()) {
        if (token.kind == TextToken::Character && token.value > ' ') {
            if (const uint8_t* glyph = font_glyph(font_state.current_font_slot, token.value)) {
                dx = get_sprite_x_offset(glyph);
                dy = get_sprite_y_offset(glyph);
            }
            // Stops at the first visible character even when it has no glyph, leaving both offsets
            // 0. Spaces before it are skipped here but still move the pen in place_text. With
            // offsets 3 and 2, a text at (100, 50) starting with a visible glyph has it queued at
            // (103, 52).
            break;
        }
    }
    place_text(text, x, y, [&](int32_t slot_now, int32_t code, int32_t pen_x, int32_t line_y) {
        // A space or an empty slot yields null and queues nothing; place_text moves the pen
        // regardless.
        if (const uint8_t* glyph = font_glyph(slot_now, code))
            add_sprite(glyph, pen_x + dx, line_y + dy, PRINT_KIND, PRINT_DEPTH, NATURAL_SCALE, clip);
    });
}

int32_t draw_string_with(const char* text, int32_t x, int32_t y, GlyphFunction function, uint32_t clip) {
    if (hardware_display())
        return 0;
    // Shared by the whole string, so one glyph clearing it makes the result 0 unless a later call
    // sets it again. The sprite, position and scale below are fresh copies for each glyph, so
    // changes to them do not carry over to the next.
    uint8_t done = 1;
    int32_t glyph_index = 0;
    place_text(text, x, y, [&](int32_t slot_now, int32_t code, int32_t pen_x, int32_t line_y) {
        if (const uint8_t* glyph = font_glyph(slot_now, code)) {
            const uint8_t* sprite = glyph;
            int32_t glyph_x = pen_x;
            int32_t glyph_y = line_y;
            uint16_t scale = NATURAL_SCALE;
            if (function != nullptr)
                function(&sprite, &glyph_x, &glyph_y, &scale, glyph_index, &done);
            add_text_sprite_if_enabled(sprite, glyph_x, glyph_y, scale, clip);
        }
        // Counts characters without a glyph too: in "A B" the function sees index 0 for A and 2
        // for B.
        ++glyph_index;
    });
    return done;
}

// font_advance reads this flag on each call, so a change affects both measuring and placing of
// software text from then on; text already queued keeps its positions.
void set_proportional_text() {
    font_state.proportional_text = 1;
}

void set_fixed_pitch_text() {
    font_state.proportional_text = 0;
}

void toggle_proportional_text() {
    font_state.proportional_text = font_state.proportional_text != 0 ? 0 : 1;
}

} // namespace orb::gfx2d
