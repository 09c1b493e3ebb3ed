// The `kits` family: the men's body-part sprites. Each part is a few rounded solids on the figure's
// proportions, lit from one fixed light and seen from the 256 directions of a sprite set; the shared bank
// "orb.spr", each club's home and away kit and the player shadow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "matchdisplay/part_views.h"

namespace assetgen {

// The sets the family draws.
enum class PartKind {
    UpperArm,
    Forearm,
    Head,
    Foot,
    UmpireThorax,
    UmpireThigh,
    UmpireShin,
    CoatThorax,
    CoatThigh,
    CoatShin,
    HattedHead,
    CoatUpperArm,
    CoatForearm,
    Ball,
    KitThorax, // kit sets: pixels are Team.pal entries 0..39, the block's base added
    KitThigh,
    KitShin,
};

struct PartPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hot_x = 0; // the joint, from the top-left
    int32_t hot_y = 0;
    std::vector<uint8_t> pixels; // 0 transparent
};

// A part (in its bone's own axes) seen through `bone_to_camera` at `units_per_pixel` (camera units a
// pixel); the joint lands on the hot spot. Kit parts take `pattern` (data_set::KitPattern) and add
// `kit_base` to their entries.
PartPicture render_part(PartKind kind, const orb::gfx2d::Matrix3& bone_to_camera, double units_per_pixel,
                        int32_t pattern = 0, int32_t kit_base = 0);
// The sprite-set index a part is drawn for (its axes and scale).
int32_t part_set_of(PartKind kind);
double part_units_per_pixel(PartKind kind);
// Frame (row, column) of a part's set.
PartPicture render_part_frame(PartKind kind, int32_t frame, int32_t pattern = 0, int32_t kit_base = 0);

// The shared bank's sets in bank order, and the files.
const std::vector<PartKind>& shared_bank_kinds();
std::vector<uint8_t> shared_bank_file();
// One kit pair: Team.spr and Team.dwd of a pattern in a block (32 home, 72 away), and Team.pal.
void kit_files(int32_t pattern, int32_t kit_base, std::vector<uint8_t>& spr, std::vector<uint8_t>& dwd);
std::vector<uint8_t> kit_palette(int32_t club, int32_t kit);
std::vector<uint8_t> shadow_texels();

bool write_kits(const std::string& root);

} // namespace assetgen
