// The `sprites` family: the front end's sprite sets, the club portraits, the match panels and the
// general sprite file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// One software set: the name the game passes to load_sprite_set and its packed sprites in frame order.
struct SpriteSetDesign {
    std::string name;
    std::vector<std::vector<uint8_t>> sprites;
    bool match = false;           // drawn in the match palette (HUD entries) rather than a menu's
    std::vector<int32_t> blended; // frames holding blend levels rather than colours
};

// Every set the family writes, drawn.
std::vector<SpriteSetDesign> sprite_set_designs();

// The hardware form of a set: frame records after their count, the table of record offsets and the
// texture pages (0xAARRGGBB, transparent where the software sprite has no pixel), all pages of one size.
struct HwSpriteSheet {
    std::string name; // the ".sph" name the game loads in hardware sprite mode
    std::vector<uint8_t> records;
    std::vector<uint8_t> table;
    int32_t page_width = 0;
    int32_t page_height = 0;
    std::vector<std::vector<uint32_t>> pages;
};
HwSpriteSheet build_hw_sprite_sheet(const SpriteSetDesign& set);

bool write_sprites(const std::string& root);

} // namespace assetgen
