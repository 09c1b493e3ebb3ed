/*
 * Loads and frees the match's panel sprites and fonts and the general sprite bank. The panels and
 * the general bank live in globals whose empty state means nothing is loaded. Their loaders free
 * the former bank first, so a load can be repeated, and panel_sprite gives out pieces only while a
 * slot is held.
 */
#include "presentation/panels.h"

#include <cstring>
#include <iterator>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/fonts.h"
#include "platform/binary_io.h"
#include "platform/files.h"

namespace orb::presentation {
namespace {
constexpr base::FatalCode GEN_SPRITES_BAD_FILE = 202; // "Can't load file"
}

PanelState panels;
GenSpriteBank gen_sprites;

void reset_panels() {
    panels = PanelState{};
    gen_sprites = GenSpriteBank{};
}

int32_t load_panels() {
    // A set-up run again without its teardown between would otherwise hold a second bank.
    free_panels();
    const char* name = base::switches.hardware_mode != 0 ? PANELS_HW_SET : data_set::PANELS_SET;
    // A data tree without the hardware bank leaves the hardware display without panels.
    if (base::switches.hardware_sprite_mode != 0 &&
        platform::file_exists(gfx2d::hw_sprite_table_name(name).c_str()) == 0)
        return panels.slot;
    // The early return above gives NO_SPRITE_SET, since free_panels has just put that in the slot.
    panels.slot = gfx2d::load_sprite_set(name, panels.pieces, std::size(panels.pieces));
    return panels.slot;
}

void free_panels() {
    if (panels.slot != gfx2d::NO_SPRITE_SET)
        gfx2d::free_sprite_set(panels.slot);
    panels.slot = gfx2d::NO_SPRITE_SET;
}

gfx2d::SpriteHandle panel_sprite(int32_t piece) {
    // free_panels resets the slot but does not clear the pieces, so this slot test is what keeps
    // old handles from being given out.
    if (panels.slot == gfx2d::NO_SPRITE_SET || piece < 0 || piece >= data_set::panel_pieces::COUNT)
        return 0;
    return panels.pieces[piece];
}

void load_match_fonts() {
    // Slots 0 to 4 take font ids 16 to 20.
    for (int32_t n = 0; n < MATCH_FONT_SLOTS; ++n)
        gfx2d::load_font(n, MATCH_FONT_FIRST_ID + n);
    gfx2d::select_font(0);
}

void free_match_fonts() {
    for (int32_t n = 0; n < MATCH_FONT_SLOTS; ++n)
        gfx2d::free_font(n);
}

int64_t read_gen_sprite_count(const uint8_t* data, size_t size) {
    if (data == nullptr)
        return -1;
    platform::ByteReader reader(data, size);
    const uint32_t count = reader.u32();
    // The check allows one byte per entry: a count of 7 with 6 bytes left gives -1. The 64-bit
    // return keeps a full 32-bit count apart from that -1.
    if (!reader.ok() || count > reader.remaining())
        return -1;
    return count;
}

void load_gen_sprites() {
    free_gen_sprites();
    uint32_t size = 0;
    auto* data = static_cast<uint8_t*>(platform::load_file(data_set::GEN_SPRITES_FILE, &size));
    const int64_t count = read_gen_sprite_count(data, size);
    if (count < 0) {
        base::free_memory(data);
        base::fatal_error_detail(GEN_SPRITES_BAD_FILE, 0, data_set::GEN_SPRITES_FILE, 0);
    }
    gen_sprites = GenSpriteBank{data, size, static_cast<uint32_t>(count)};
}

void free_gen_sprites() {
    if (gen_sprites.data != nullptr)
        base::free_memory(gen_sprites.data);
    gen_sprites = GenSpriteBank{};
}

} // namespace orb::presentation
