// The palette rules over every generated palette, picture and sprite, as one table of rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "assetgen/palettes.h"
#include "assetgen/pictures.h"
#include "assetgen/sprites.h"
#include "base/data_set.h"
#include "base/heap.h"
#include "frontend/error_popup.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette.h"
#include "gfx2d/palette_map.h"
#include "gfx2d/sprite_sets.h"
#include "platform/files.h"
#include "tree_fixture.h"

using namespace orb::gfx2d;
namespace ds = orb::data_set;
namespace pm = orb::gfx2d::palette_map;

namespace {

using Colours = std::array<uint8_t, LBM_PALETTE_BYTES>;

// One decoded picture, used for the menu backgrounds and for the weather palettes. The name is the
// file it came from, and the rules return it to say which picture broke them.
struct Picture {
    std::string name;
    Colours palette{};
    // Palette indices row after row, counted with lbm_row_width rather than the plain width, so
    // anything a row stores past its visible width is judged too.
    std::vector<uint8_t> pixels;
};

// One frame of a sprite set, cut down to its palette indices. Positions are dropped, because the
// rules only ask which indices occur.
struct SpritePixels {
    std::string set;
    int32_t frame;
    bool blended;
    // Picks which of the last two rules judges the frame: each of them skips the frames that
    // belong to the other.
    bool match;
    std::vector<int32_t> values; // opaque pixels only
};

// Everything the rules look at, loaded once per test. The rules take it as const, so a test may
// damage its own tree without touching another's.
struct Tree {
    std::vector<Picture> menus;
    std::vector<Picture> weathers;
    std::vector<SpritePixels> sprites;
};

// Loads and decodes one picture. The raw file and the decoded pixels are separate heap blocks
// owned here, and both are freed once the pixels have been copied into the vector.
Picture load_picture(const std::string& name) {
    Picture picture;
    picture.name = name;
    uint32_t size = 0;
    void* file = orb::platform::load_file(name.c_str(), &size);
    LbmSize extent;
    uint8_t* pixels = decode_lbm(file, size, picture.palette.data(), name.c_str(), &extent);
    picture.pixels.assign(pixels, pixels + lbm_row_width(extent.width) * extent.height);
    orb::base::free_memory(pixels);
    orb::base::free_memory(file);
    return picture;
}

Tree load_tree() {
    Tree tree;
    for (const assetgen::BackgroundDesign& design : assetgen::background_designs())
        tree.menus.push_back(load_picture(design.file));
    // The position in the list is the weather's number, and weather 0 is the one the others are
    // compared with.
    for (int32_t weather = 0; weather < 4; ++weather)
        tree.weathers.push_back(load_picture(assetgen::match_palette_file(weather)));
    for (const assetgen::SpriteSetDesign& design : assetgen::sprite_set_designs()) {
        std::vector<SpriteHandle> table(design.sprites.size());
        const int32_t slot = load_sprite_set(design.name.c_str(), table.data(), table.size());
        // An ASSERT_ macro would not compile here: it returns without a value, and this function
        // returns a Tree.
        EXPECT_NE(slot, NO_SPRITE_SET) << design.name;
        for (size_t i = 0; i < table.size(); ++i) {
            // The handle is read as the address of the packed sprite, so all of its pixels must be
            // collected before free_sprite_set below.
            const auto* sprite = reinterpret_cast<const uint8_t*>(table[i]);
            SpritePixels entry{design.name,
                               static_cast<int32_t>(i),
                               std::find(design.blended.begin(), design.blended.end(), i) !=
                                   design.blended.end(),
                               design.match,
                               {}};
            for (int32_t row = 0; row < get_sprite_height(sprite); ++row)
                for (int32_t column = 0; column < get_sprite_width(sprite); ++column) {
                    const int32_t value = packed_sprite_pixel(sprite, column, row);
                    // A negative value marks a transparent pixel. Index 0 is kept as an opaque
                    // pixel, so a blended frame holding 0 breaks the "levels 1..15" rule.
                    if (value >= 0)
                        entry.values.push_back(value);
                }
            tree.sprites.push_back(std::move(entry));
        }
        free_sprite_set(slot);
    }
    return tree;
}

// Entries are three bytes each, red, green, blue, with c from 0 to 2. The green of entry 129 is
// byte 129 * 3 + 1 = 388.
int32_t channel(const Colours& palette, int32_t index, int32_t c) {
    return palette[static_cast<size_t>(index * 3 + c)];
}

bool same_entry(const Colours& a, const Colours& b, int32_t index) {
    return channel(a, index, 0) == channel(b, index, 0) && channel(a, index, 1) == channel(b, index, 1) &&
           channel(a, index, 2) == channel(b, index, 2);
}

// Sum of the three channel differences, from 0 for equal colours to 765 for black against white.
// (10, 20, 30) against (12, 17, 30) gives 2 + 3 + 0 = 5.
int32_t distance(const Colours& palette, int32_t i, int32_t j) {
    int32_t sum = 0;
    for (int32_t c = 0; c < 3; ++c)
        sum += std::abs(channel(palette, i, c) - channel(palette, j, c));
    return sum;
}

// A rule returns an empty string when it holds, else what broke it.
struct Rule {
    const char* what;
    // Stops at the first fault, so a rule reports one offender at a time and others may show up
    // once that one is corrected.
    std::function<std::string(const Tree&)> check;
};

// Both tests walk this table. A new rule must hold for the generated tree, and if it also trips on
// the second test's damage, the count expected there changes.
const Rule rules[] = {
    {"entry 0 is black in every palette",
     [](const Tree& tree) -> std::string {
         for (const auto* list : {&tree.menus, &tree.weathers})
             for (const Picture& p : *list)
                 if (p.palette[0] != 0 || p.palette[1] != 0 || p.palette[2] != 0)
                     return p.name;
         return "";
     }},
    {"menu pixels are at most 127",
     [](const Tree& tree) -> std::string {
         for (const Picture& p : tree.menus)
             for (uint8_t value : p.pixels)
                 if (value > pm::MENU_PICTURE_LAST)
                     return p.name + " holds " + std::to_string(value);
         return "";
     }},
    {"the interface block, the pop-up edge and the bar background are equal in every menu CMAP",
     [](const Tree& tree) -> std::string {
         // The first menu is the yardstick, so the list must not be empty; the first test asserts
         // that before it runs any rule.
         const Picture& first = tree.menus.front();
         for (const Picture& p : tree.menus) {
             for (int32_t i = pm::INTERFACE_FIRST; i <= pm::INTERFACE_LAST; ++i)
                 if (!same_entry(first.palette, p.palette, i))
                     return p.name + " entry " + std::to_string(i);
             for (int32_t i : {int32_t{pm::POPUP_EDGE}, int32_t{pm::RATING_BAR_EMPTY}})
                 if (!same_entry(first.palette, p.palette, i))
                     return p.name + " entry " + std::to_string(i);
         }
         return "";
     }},
    {"the pop-up's tint finds the darkened copy of every menu colour",
     [](const Tree& tree) -> std::string {
         // Builds the tint table from each menu's own palette, then checks that the entry chosen
         // for each colour a menu pixel may use lies within 1 per channel of the exact blend.
         for (const Picture& p : tree.menus) {
             std::array<uint8_t, 256> table{};
             const uint32_t tint = orb::frontend::POPUP_TINT_COLOUR;
             make_tint_table(p.palette.data(), table.data(), tint);
             const int32_t alpha = static_cast<int32_t>(tint & 0xFF);
             for (int32_t i = 0; i < 128; ++i)
                 for (int32_t c = 0; c < 3; ++c) {
                     // The tint is packed as red, green, blue, alpha from the top byte down, so
                     // the shifts are 24, 16 and 8.
                     const int32_t target = static_cast<int32_t>(tint >> (24 - 8 * c) & 0xFF);
                     // Each product is shifted down by itself, so both halves round down. With
                     // alpha 128, target 10 and channel 201, that is 5 + 100 = 105.
                     const int32_t wanted =
                         ((target * alpha) >> 8) + ((channel(p.palette, i, c) * (256 - alpha)) >> 8);
                     if (std::abs(channel(p.palette, table[static_cast<size_t>(i)], c) - wanted) > 1)
                         return p.name + " entry " + std::to_string(i);
                 }
         }
         return "";
     }},
    {"every entry outside the weather ranges is equal across the four weather palettes",
     [](const Tree& tree) -> std::string {
         for (const Picture& p : tree.weathers)
             for (int32_t i = 0; i < 256; ++i)
                 if (!assetgen::weather_entry(i) && !same_entry(tree.weathers.front().palette, p.palette, i))
                     return p.name + " entry " + std::to_string(i);
         return "";
     }},
    {"the weathers differ in their grass and sky",
     [](const Tree& tree) -> std::string {
         // Starting b after a visits each of the six pairs once and never compares a palette with
         // itself. Sharing either sampled entry, grass or sky, is enough to fail.
         for (size_t a = 0; a < tree.weathers.size(); ++a)
             for (size_t b = a + 1; b < tree.weathers.size(); ++b)
                 if (same_entry(tree.weathers[a].palette, tree.weathers[b].palette, pm::GRASS_FIRST + 5) ||
                     same_entry(tree.weathers[a].palette, tree.weathers[b].palette, pm::SKY_FIRST))
                     return tree.weathers[a].name + " and " + tree.weathers[b].name;
         return "";
     }},
    {"the fixed match indices hold their colours",
     [](const Tree& tree) -> std::string {
         for (const Picture& p : tree.weathers) {
             const Colours& c = p.palette;
             if (distance(c, pm::MATCH_FILL, pm::BLACK) == 0)
                 return p.name + ": the set-up fill is the black of entry 0";
             if (distance(c, pm::PITCH_CURVED_LINES, pm::PITCH_STRAIGHT_LINES) != 0 ||
                 channel(c, pm::PITCH_STRAIGHT_LINES, 1) < 50)
                 return p.name + ": the lines are not one light colour";
             // The soft edge runs from the line (129) to the grass (136).
             for (int32_t i = pm::LINE_RAMP_FIRST; i < pm::LINE_RAMP_LAST; ++i)
                 if (distance(c, i, pm::PITCH_STRAIGHT_LINES) >= distance(c, i + 1, pm::PITCH_STRAIGHT_LINES))
                     return p.name + ": the line ramp turns back at " + std::to_string(i);
             // Every two of these must differ by at least 12 summed over the channels, so a
             // difference of 4 in each just passes.
             const int32_t radar[] = {pm::RADAR_AWAY_DOT, pm::RADAR_AWAY_BLOCK, pm::RADAR_BALL,
                                      pm::RADAR_HOME_BLOCK, pm::RADAR_HOME_DOT};
             for (int32_t a : radar)
                 for (int32_t b : radar)
                     if (a != b && distance(c, a, b) < 12)
                         return p.name + ": radar colours " + std::to_string(a) + " and " + std::to_string(b);
             // Each step must stand out from the empty meter and differ from the step before it.
             // The first step has no predecessor in the ramp, hence the test on i.
             for (int32_t i = pm::KICK_METER_RAMP_FIRST; i <= pm::KICK_METER_RAMP_LAST; ++i)
                 if (distance(c, i, pm::KICK_METER_EMPTY) < 12 ||
                     (i > pm::KICK_METER_RAMP_FIRST && distance(c, i, i - 1) == 0))
                     return p.name + ": kick meter entry " + std::to_string(i);
             if (distance(c, pm::AWAY_SET_PLAY_RING, pm::GRASS_FIRST + 5) < 24)
                 return p.name + ": the second team's ring is lost in the grass";
             // These must match exactly, channel by channel, with no tolerance.
             for (const auto& entry : pm::shared_entries)
                 if (channel(c, entry.index, 0) != entry.red || channel(c, entry.index, 1) != entry.green ||
                     channel(c, entry.index, 2) != entry.blue)
                     return p.name + ": text entry " + std::to_string(entry.index);
         }
         return "";
     }},
    {"front-end sprites use the interface block, blended ones levels 1..15",
     [](const Tree& tree) -> std::string {
         for (const SpritePixels& s : tree.sprites) {
             if (s.match)
                 continue;
             for (int32_t v : s.values) {
                 // A blended frame's values are levels rather than palette entries, so they get
                 // their own range instead of the interface block.
                 const bool fits =
                     s.blended ? (v >= 1 && v <= 15) : (v >= pm::INTERFACE_FIRST && v <= pm::INTERFACE_LAST);
                 if (!fits)
                     return s.set + " frame " + std::to_string(s.frame) + " holds " + std::to_string(v);
             }
         }
         return "";
     }},
    {"match panels use the HUD and text entries",
     [](const Tree& tree) -> std::string {
         for (const SpritePixels& s : tree.sprites) {
             if (!s.match)
                 continue;
             for (int32_t v : s.values)
                 if (!(v >= pm::HUD_FIRST && v <= pm::HUD_LAST) &&
                     !(v >= pm::TEXT_FIRST && v <= pm::TEXT_LAST))
                     return s.set + " frame " + std::to_string(s.frame) + " holds " + std::to_string(v);
         }
         return "";
     }},
};

class PaletteRules : public GeneratedTree {};

} // namespace

TEST_F(PaletteRules, HoldOverEveryGeneratedPaletteAndPicture) {
    const Tree tree = load_tree();
    // These guards come before the rules because front() on an empty list is undefined, and a rule
    // that loops over an empty list would pass without checking anything.
    ASSERT_EQ(tree.weathers.size(), 4u);
    ASSERT_GT(tree.menus.size(), 30u);
    ASSERT_FALSE(tree.sprites.empty());
    for (const Rule& rule : rules)
        EXPECT_EQ(rule.check(tree), "") << rule.what;
}

TEST_F(PaletteRules, CatchAPictureThatBreaksThem) {
    // The rules themselves must see a fault: a menu pixel in the upper half and a changed shared entry.
    Tree tree = load_tree();
    // 200 is above the menu limit of 127, which breaks the menu pixel rule alone.
    tree.menus[3].pixels[1000] = 200;
    // Flipping the lowest bit moves the red by exactly 1, the smallest change there is, so the
    // equality rules must catch it without any tolerance.
    tree.menus[5].palette[pm::INTERFACE_FIRST * 3] ^= 1;
    tree.weathers[2].palette[pm::HUD_FIRST * 3] ^= 1;
    int32_t broken = 0;
    for (const Rule& rule : rules)
        broken += rule.check(tree).empty() ? 0 : 1;
    // One rule for each change: menu pixels, the menus' shared block, and the entries equal across
    // weathers. An exact count also shows that the other rules stay quiet.
    EXPECT_EQ(broken, 3);
}
