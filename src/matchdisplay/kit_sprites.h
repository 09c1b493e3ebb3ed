// The match display's kit and shadow resources: both teams' kit sprites with the four sprite-set tables
// a man is drawn from, the player shadow with its tint tables, and the shadows drawn under the men.
#pragma once

#include <cstdint>

#include "matchdisplay/depth_list.h"

namespace orb::matchdisplay {

// The match palette: 256 entries of 6-bit red, green and blue, which the match display sets up.
extern uint8_t match_palette[768];

// Tables 0 and 1: the home and away teams; 2: field and boundary umpires; 3: goal umpires.
inline constexpr int32_t SPRITE_SET_TABLES = 4;
extern PartSprites sprite_set_tables[SPRITE_SET_TABLES][TABLE_SETS];

// A team's kit files, loaded.
struct TeamKit {
    uint8_t* sprites; // "Team.spr"
    uint32_t sprites_size;
    uint32_t offsets[3 * PART_FRAMES]; // thorax, thigh, shin
    uint8_t palette[120];              // 40 entries, 6-bit
};
extern TeamKit team_kits[2];

// The kit folder of a club and a kit (0 home, 1 away), ending in a backslash.
void kit_folder(int32_t club, int32_t kit, char* out, size_t size);
// Reads one kit pair from memory; false when an offset or a sprite falls outside "Team.spr" or the offset
// table is short. The sprites stay the caller's.
bool read_team_kit(const uint8_t* spr, uint32_t spr_size, const uint8_t* dwd, uint32_t dwd_size,
                   TeamKit& kit);
// Loads both teams' kits (home team in the home kit, away team in the away kit) and fills the four tables.
// A bad file is fatal, naming it. init_sw_display must have loaded the shared bank.
void load_team_sprites();
void free_team_sprites();
// Fills the 64 x 64 texture (texels above 3 count as 3, a smaller picture leaves the rest 0) and the four
// tint tables towards black (alpha 8, 32, 64, 96) of the match palette.
void load_shadow_texture(const char* name, void** texture, void** alpha_table);
// The match's shadow texture and its tint tables, tracked allocations the match set-up fills and the
// teardown frees.
extern void* shadow_texture;
extern void* shadow_alpha_table;
// A shadow of `radius` at a ground point (display units), drawn darker towards its middle.
void draw_shadow_shape(uint8_t* screen, int32_t x, int32_t z, int32_t radius);

} // namespace orb::matchdisplay
