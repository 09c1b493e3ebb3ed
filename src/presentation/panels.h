// The match's five text fonts and its bank of panel sprites (gauges, frames, the pause sign, the score
// panel, the radar pieces), loaded at match set-up and freed at teardown; and the general sprite bank
// loaded once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/data_set.h"
#include "gfx2d/sprite_sets.h"

namespace orb::presentation {

inline constexpr int32_t MATCH_FONT_SLOTS = 5;
inline constexpr int32_t MATCH_FONT_FIRST_ID = 16;
inline constexpr const char* PANELS_HW_SET = data_set::PANELS_HW_SET;

struct PanelState {
    int32_t slot = gfx2d::NO_SPRITE_SET;
    gfx2d::SpriteHandle pieces[data_set::panel_pieces::COUNT] = {};
};
extern PanelState panels;

// The general sprite bank as loaded: the file kept whole, and its entry count.
struct GenSpriteBank {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t count = 0;
};
extern GenSpriteBank gen_sprites;

// Tests: forgets the panel slot and the bank (nothing is freed).
void reset_panels();

// Loads the bank of the display in use into a free slot and keeps it; -1 when no slot was free.
int32_t load_panels();
void free_panels();
// The piece's sprite, or null while no bank is loaded.
gfx2d::SpriteHandle panel_sprite(int32_t piece);

void load_match_fonts();
void free_match_fonts();

// Loads "game_gfx\software\gen_spr.wth" whole and keeps it; a missing file is fatal, a bank that does not
// hold together is fatal with the file's name.
void load_gen_sprites();
void free_gen_sprites();
// The entry count of a bank in memory, or -1 when its header or its widths run past the buffer.
int64_t read_gen_sprite_count(const uint8_t* data, size_t size);

} // namespace orb::presentation
