// Every file the start-up, the front end and the match launch read on the main road, loaded from a
// freshly generated tree through the game's own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_set.h"
#include "base/heap.h"
#include "gfx2d/fonts.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/sprite_sets.h"
#include "hwdisplay/texture_table.h"
#include "platform/files.h"
#include "tree_fixture.h"

using namespace orb::gfx2d;
namespace ds = orb::data_set;

namespace {

// Backgrounds by the names the screens pass, including those the code spells itself.
std::vector<std::string> background_names() {
    const std::string sw = "front_en\\front_end_gfx\\menu_screens\\sw\\";
    std::vector<std::string> names = {
        sw + "controller_setup.lbm",
        "front_en\\front_end_gfx\\menu_screens\\joystick config.lbm",
        sw + "Load replay.lbm",
        sw + "save replay.lbm",
        sw + "save game.lbm",
        sw + "load game.lbm",
        sw + "In game menu.lbm",
        sw + "In game menu with difficulty setting.lbm",
        sw + "results.lbm",
        sw + "round results.lbm",
        ds::BACKGROUND_KEY_CONFIGURATION,
        ds::BACKGROUND_DEMO_SPLASH,
        ds::BACKGROUND_WELCOME,
        ds::BACKGROUND_GAME_TYPE,
        ds::BACKGROUND_MAIN_MENU,
        ds::BACKGROUND_MATCH_SETTINGS,
        ds::BACKGROUND_TEAM_SELECTION,
        ds::BACKGROUND_TEAM_FORMATION,
        ds::BACKGROUND_FORMATION_ROLES,
        ds::BACKGROUND_CONFIGURATION,
        ds::BACKGROUND_SOUND_CONFIGURATION,
        ds::BACKGROUND_HINTS,
        ds::BACKGROUND_INFORMATION,
        ds::BACKGROUND_DIFFICULTY,
        ds::BACKGROUND_OPTIONS,
        ds::BACKGROUND_REPLAY_MEMORY,
        ds::BACKGROUND_MATCH_STATISTICS,
        ds::BACKGROUND_MEDICAL_REPORT,
        ds::BACKGROUND_TRIBUNAL,
        ds::LOADING_SCREEN,
    };
    // The browser backgrounds are taken from the game's table as a whole, so a picture added there
    // is tested without a change here.
    names.insert(names.end(), ds::browser_backgrounds.begin(), ds::browser_backgrounds.end());
    return names;
}

// A set's file name with the number of frames the game's code counts on. The tests hold the loaded
// file against this number, so a frame added on one side alone is caught.
struct SetRow {
    std::string name;
    int32_t frames;
};

std::vector<SetRow> sprite_sets() {
    std::vector<SetRow> sets = {
        {ds::COMMON_SET, ds::common_frames::COUNT},
        {ds::CONTROLLERS_SET, ds::controller_frames::COUNT},
        {ds::CARIC_SET, ds::caric_frames::COUNT},
        {ds::FORMATION_SET, ds::formation_frames::COUNT},
        {ds::TOURNAMENT_SET, ds::tournament_frames::COUNT},
        {ds::PANELS_SET, ds::panel_pieces::COUNT},
    };
    // Each club has a portrait set of its own, in a path put together from the club's folder name,
    // and all of them must hold the same number of frames.
    for (const ds::Club& club : ds::clubs)
        sets.push_back({std::string(ds::PORTRAIT_FOLDER) + club.folder + ds::PORTRAIT_SUFFIX,
                        ds::portrait_frames::COUNT});
    return sets;
}

// Adds nothing to the shared fixture; its name is the suite name under which the tests below are
// listed and filtered.
class DataTree : public GeneratedTree {};

} // namespace

TEST_F(DataTree, EveryBackgroundDecodesAsAFullScreenPicture) {
    for (const std::string& name : background_names()) {
        SCOPED_TRACE(name);
        uint32_t size = 0;
        void* file = orb::platform::load_file(name.c_str(), &size);
        // An assertion that ends the test here keeps a missing file from reaching the decoder as a
        // null pointer.
        ASSERT_NE(file, nullptr);
        std::array<uint8_t, LBM_PALETTE_BYTES> palette{};
        LbmSize picture;
        // The pixels come back in a block of their own, apart from the file's, so both are freed
        // at the end of each turn. The palette and the size are filled in through the pointers.
        uint8_t* pixels = decode_lbm(file, size, palette.data(), name.c_str(), &picture);
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
        orb::base::free_memory(pixels);
        orb::base::free_memory(file);
    }
}

// The hardware display's form of each menu background and its loading picture, read as the screen runner
// reads them: the 32-bit ".tga" and the packed ".tfz" start-up prefers, the same full-screen picture.
TEST_F(DataTree, EveryHardwareBackgroundReadsAsTheSameFullScreenPictureInBothForms) {
    // The loading picture has a constant of its own; the other names are worked out from the
    // software list.
    std::vector<std::string> names = {ds::HW_LOADING_SCREEN};
    // The name is taken by value because it is edited below.
    for (std::string name : background_names()) {
        const size_t folder = name.find("\\sw\\");
        const size_t dot = name.rfind(".lbm");
        if (folder == std::string::npos || dot == std::string::npos)
            continue;
        // Both replacements put four characters in place of four, so the position found for the
        // folder still holds after the extension has changed: menu_screens\sw\results.lbm becomes
        // menu_screens\hw\results.tga.
        name.replace(dot, 4, ".tga");
        name.replace(folder, 4, "\\hw\\");
        names.push_back(name);
    }
    // If the folder or the extension were spelled differently, the loop above would skip nearly
    // every name and the test would pass on the loading picture alone. This floor stops that.
    ASSERT_GT(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<uint32_t> forms[2];
        // The counter is both the switch and the index: forms[0] is read with compressed textures
        // off and forms[1] with them on, from the same ".tga" name.
        for (int packed = 0; packed < 2; ++packed) {
            orb::hwdisplay::set_compressed_textures(packed);
            int32_t width = 0, height = 0;
            forms[packed] = orb::hwdisplay::read_texture_image(name.c_str(), &width, &height);
            EXPECT_EQ(width, 640) << packed;
            EXPECT_EQ(height, 480) << packed;
        }
        // The switch is global, and the assertion below can leave the test at once, so it is put
        // back first. Otherwise later tests could run with compressed textures on.
        orb::hwdisplay::set_compressed_textures(0);
        // Also makes sure that forms[0][0] exists before the colour count below reads it.
        ASSERT_EQ(forms[0].size(), 640u * 480u);
        EXPECT_TRUE(forms[0] == forms[1]) << "the packed picture is the picture";
        // A designed picture, not one colour.
        EXPECT_NE(std::count(forms[0].begin(), forms[0].end(), forms[0][0]), 640 * 480);
    }
}

TEST_F(DataTree, MatchPalettesCarryAWholeColourMap) {
    for (const char* name : {"palette\\PAL_orb.lbm", "palette\\PAL_orb_d.lbm", "palette\\PAL_orb_s.lbm",
                             "palette\\PAL_orb_w.lbm"}) {
        SCOPED_TRACE(name);
        uint32_t size = 0;
        void* file = orb::platform::load_file(name, &size);
        ASSERT_NE(file, nullptr);
        // A short map would leave the marker bytes of the tail in place.
        std::array<uint8_t, LBM_PALETTE_BYTES> palette;
        // 0xFF is above the highest value allowed below, so a byte the decoder never writes fails
        // the check.
        palette.fill(0xFF);
        // Only the palette matters here; the decoded pixels are freed as soon as they are
        // returned.
        orb::base::free_memory(decode_lbm(file, size, palette.data(), name));
        // Colour components run from 0 to 63. A map left in the 0 to 255 range fails here just as
        // an unwritten byte does.
        for (uint8_t value : palette)
            ASSERT_LE(value, 63);
        orb::base::free_memory(file);
    }
}

TEST_F(DataTree, EverySpriteSetLoadsIntoATableOfItsFrameCount) {
    for (const SetRow& set : sprite_sets()) {
        SCOPED_TRACE(set.name);
        // One entry more than the set, left alone by the loader: the table file is exactly as long.
        std::vector<SpriteHandle> table(static_cast<size_t>(set.frames) + 1, 0x5EB7);
        const int32_t slot = load_sprite_set(set.name.c_str(), table.data(), table.size());
        ASSERT_NE(slot, NO_SPRITE_SET);
        const SoftwareSpriteSet* loaded = software_sprite_set(slot);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->count, set.frames);
        // The spare last entry must still hold its marker, which shows that the loader wrote no
        // more than the set's own frames, although it was told of room for one more.
        EXPECT_EQ(table.back(), 0x5EB7u);
        for (int32_t i = 0; i < set.frames; ++i) {
            // In software mode a handle is the address of the packed sprite inside the loaded set,
            // so it can be cast back and measured against the set's data.
            const auto* sprite = reinterpret_cast<const uint8_t*>(table[static_cast<size_t>(i)]);
            // The bytes from this frame to the end of the set's data. A size of 0 for that room
            // counts as a broken frame.
            const size_t room = loaded->data + loaded->length - sprite;
            EXPECT_GT(packed_sprite_size(sprite, room), 0u) << "frame " << i;
        }
        // The handles point into the set's data, so the set is freed only after the last frame has
        // been looked at.
        free_sprite_set(slot);
    }
}

TEST_F(DataTree, FrontEndSpritesFitTheScalerAndItsShortHeader) {
    for (const SetRow& set : sprite_sets()) {
        // The panels set is left out because the short header and the size limit are asked of the
        // front end's sprites only.
        if (set.name == ds::PANELS_SET)
            continue;
        SCOPED_TRACE(set.name);
        std::vector<SpriteHandle> table(static_cast<size_t>(set.frames));
        const int32_t slot = load_sprite_set(set.name.c_str(), table.data(), table.size());
        ASSERT_NE(slot, NO_SPRITE_SET);
        for (SpriteHandle handle : table) {
            const auto* sprite = reinterpret_cast<const uint8_t*>(handle);
            EXPECT_EQ(packed_header_size(sprite), SHORT_HEADER_SIZE);
            // The limit is on the area and not on either side: 256 by 256 is exactly 65536 and
            // passes, 320 by 205 is 65600 and fails.
            EXPECT_LE(get_sprite_width(sprite) * get_sprite_height(sprite), 65536);
        }
        free_sprite_set(slot);
    }
}

TEST_F(DataTree, FontsTextAndTheGeneralSpriteFileLoad) {
    // The index is the slot and the value is the font's number, and the two part ways after slot
    // 3: slot 4 takes font 6.
    const int32_t front_end[] = {0, 1, 2, 3, 6, 7, 8};
    for (int32_t slot = 0; slot < 7; ++slot)
        load_font(slot, front_end[slot]);
    // Fonts 16 to 20 go into slots 0 to 4 while those still hold fonts from the first round, so
    // loading over a filled slot is exercised too.
    for (int32_t slot = 0; slot < 5; ++slot)
        load_font(slot, 16 + slot);
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_TRUE(is_font_loaded(slot));

    for (const char* name : {ds::LANGUAGE_FILE, ds::HINTS_FILE}) {
        uint32_t size = 0;
        void* file = orb::platform::load_file(name, &size);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_GT(size, 0u);
        orb::base::free_memory(file);
    }
    uint32_t size = 0;
    auto* general = static_cast<uint8_t*>(orb::platform::load_file(ds::GEN_SPRITES_FILE, &size));
    ASSERT_NE(general, nullptr);
    // The file must be its header and nothing more, which agrees with the sprite count of 0
    // checked below.
    ASSERT_EQ(size, ds::GEN_SPRITES_HEADER_BYTES);
    uint32_t count = 0;
    // The count is the first four bytes of the header. Copying them out avoids reading a number
    // through a byte pointer.
    std::memcpy(&count, general, 4);
    EXPECT_EQ(count, 0u);
    orb::base::free_memory(general);
}
