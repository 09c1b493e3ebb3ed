// The kits family: every club's two kits and the shared bank read back through the game's own readers,
// the directions every frame was drawn from, a run written twice, and a contact sheet to look at.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assetgen/kits.h"
#include "assetgen/palettes.h"
#include "base/data_set.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette_map.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/kit_sprites.h"
#include "matchdisplay/part_views.h"
#include "support/png.h"
#include "support/support.h"

namespace {

namespace ds = orb::data_set;
namespace kf = ds::kit_files;
namespace md = orb::matchdisplay;
namespace pm = orb::gfx2d::palette_map;

// Reads from the tree under the test binaries' folder and not from one generated for the test, so
// the data must have been built there beforehand. Game names use backslashes, which are turned
// into slashes to make a path.
std::vector<uint8_t> read_tree_file(std::string game_name) {
    for (char& c : game_name)
        if (c == '\\')
            c = '/';
    const std::string bytes = orbtest::read_file(orbtest::bin_dir() + "/" + game_name);
    return {bytes.begin(), bytes.end()};
}

// Reads a little-endian number: the bytes 10 01 00 00 in hex give 0x110, or 272. Each byte is
// widened before its shift so that the top one cannot overflow a signed int. The caller makes sure
// that four bytes are there.
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// Every opaque pixel of the sprite, by value.
template <typename Check> void each_pixel(const uint8_t* sprite, Check check) {
    const orb::gfx2d::PackedSpriteHeader header = orb::gfx2d::read_packed_header(sprite);
    // Rows are walked over their full width in groups of eight pixels. A negative value marks a
    // clear pixel and is passed over.
    for (int32_t row = 0; row < header.rows; ++row)
        for (int32_t column = 0; column < header.groups * 8; ++column) {
            const int32_t value = orb::gfx2d::packed_sprite_pixel(sprite, column, row);
            if (value >= 0)
                check(value);
        }
}

TEST(Kits, EveryClubsKitsAndTheSharedBankReadBackWithPixelsInTheirBlocks) {
    for (int32_t club = 0; club < ds::CLUB_COUNT; ++club)
        for (int32_t kit = 0; kit < 2; ++kit) {
            char folder[128];
            md::kit_folder(club, kit, folder, sizeof folder);
            const std::vector<uint8_t> spr = read_tree_file(std::string(folder) + kf::SPRITES);
            const std::vector<uint8_t> dwd = read_tree_file(std::string(folder) + kf::OFFSETS);
            const std::vector<uint8_t> pal = read_tree_file(std::string(folder) + kf::PALETTE);
            // A palette entry is three bytes, so 120 bytes are 40 colours.
            EXPECT_EQ(pal.size(), 120u) << folder;
            md::TeamKit read{};
            // The offsets in the result are used to reach the sprites below, so a kit that does
            // not read ends the test.
            ASSERT_TRUE(md::read_team_kit(spr.data(), static_cast<uint32_t>(spr.size()), dwd.data(),
                                          static_cast<uint32_t>(dwd.size()), read))
                << folder;
            // The home and away kits draw from separate blocks of the palette, which lets both
            // teams share one palette in a match. A pixel outside its own block would take some
            // other colour.
            const int32_t first = kit == 0 ? pm::HOME_KIT_FIRST : pm::AWAY_KIT_FIRST;
            int32_t outside = 0;
            // Every seventh frame of the kit's three parts is sampled. There are 32 headings to a
            // row and 7 shares no factor with 32, so the samples move across the headings: 0, 7,
            // 14, 21, 28, then heading 3 of the next row.
            for (int32_t frame = 0; frame < 3 * md::PART_FRAMES; frame += 7)
                each_pixel(spr.data() + read.offsets[frame],
                           [&](int32_t v) { outside += v < first || v >= first + pm::KIT_ENTRIES ? 1 : 0; });
            EXPECT_EQ(outside, 0) << folder;
        }
    const std::vector<uint8_t> bank = read_tree_file(kf::SHARED_BANK);
    // The bank opens with one four-byte offset per frame, and the sprites follow. The size check
    // below makes every table read in the loop stay inside the file.
    const uint32_t table = ds::shared_part_sets::COUNT * md::PART_FRAMES * 4;
    ASSERT_GE(bank.size(), table);
    int32_t in_kit_blocks = 0;
    for (uint32_t i = 0; i < ds::shared_part_sets::COUNT * md::PART_FRAMES; ++i) {
        const uint32_t offset = u32_at(bank, i * 4);
        // Offsets count from the start of the file, so one smaller than the table would point into
        // the table itself.
        ASSERT_GE(offset, table);
        ASSERT_LT(offset, bank.size());
        ASSERT_GT(orb::gfx2d::packed_sprite_size(bank.data() + offset, bank.size() - offset), 0u);
        // Every frame has its offset and size checked, but only each fifth has its pixels walked.
        if (i % 5 == 0)
            each_pixel(bank.data() + offset, [&](int32_t v) {
                // The shared parts are worn by either team, so they may not use a colour that
                // changes with the kit. The range runs from the first home entry to the last away
                // entry.
                in_kit_blocks += v >= pm::HOME_KIT_FIRST && v < pm::AWAY_KIT_FIRST + pm::KIT_ENTRIES ? 1 : 0;
            });
    }
    EXPECT_EQ(in_kit_blocks, 0);
}

// Seen side on (headings 8 and 24) pitch and roll turn alike, so there the frame's picture turned by the
// split's angle is what must come back.
TEST(Kits, EveryStoredFrameSplitsBackToItsOwnDirection) {
    for (int32_t frame = 0; frame < md::PART_FRAMES; ++frame) {
        // A frame number is its row times 32 plus its heading, so frame 40 is row 1, heading 8.
        const md::Matrix3 drawn = md::frame_orientation(frame / 32, frame % 32);
        int32_t heading = 0, pitch = 0, roll = 0;
        md::split_orientation(drawn, &heading, &pitch, &roll);
        // Adding half a step before dividing by 64 picks the nearest step: 500 becomes 532 / 64 =
        // 8, while 470 becomes 502 / 64 = 7.
        int32_t index = md::part_frame_index((heading + 32) / 64, (pitch + 32) / 64);
        int32_t angle = 16384 - roll;
        const md::FrameDirection& direction = md::frame_directions[index];
        // A direction with a turn borrows another frame's picture. The index moves to that frame,
        // and the turn, in steps of 64, is added to the angle.
        if (direction.turn != 0) {
            index = direction.frame;
            angle += direction.turn * 64;
        }
        // Turning the chosen frame by the angle must give back the direction the first frame was
        // drawn from. The angles are whole numbers, so the nine matrix entries come back close and
        // not equal.
        const md::Matrix3 back = md::multiply(md::frame_orientation(index / 32, index % 32),
                                              md::orientation_from_angles(0, 0, -angle));
        for (size_t i = 0; i < 9; ++i)
            ASSERT_NEAR(back[i], drawn[i], 2e-3) << "frame " << frame;
        if (frame % 32 != 8 && frame % 32 != 24) {
            EXPECT_EQ(index, frame);
        }
    }
}

TEST(Kits, TwoRunsWriteTheSameBytes) {
    // The bank is built in memory and held against the file in the tree, so a tree that no longer
    // matches the builder fails here too.
    EXPECT_EQ(assetgen::shared_bank_file(), read_tree_file(kf::SHARED_BANK));
    std::vector<uint8_t> spr_a, dwd_a, spr_b, dwd_b;
    assetgen::kit_files(2, pm::AWAY_KIT_FIRST, spr_a, dwd_a);
    assetgen::kit_files(2, pm::AWAY_KIT_FIRST, spr_b, dwd_b);
    EXPECT_EQ(spr_a, spr_b);
    EXPECT_EQ(dwd_a, dwd_b);
}

// Every 8th heading of every row: one club's home kit (thorax, thigh, shin), both umpires' sets and the ball.
TEST(Kits, ContactSheetOfAKitTheUmpiresAndTheBall) {
    using assetgen::PartKind;
    const int32_t club = 3;
    assetgen::Palette palette = assetgen::match_palette(0);
    const std::vector<uint8_t> team = assetgen::kit_palette(club, 0);
    // The club's colours are laid over the home block of the match palette, at three bytes per
    // entry, so kit pixels can be looked up like any others.
    std::memcpy(palette.data() + pm::HOME_KIT_FIRST * 3, team.data(), team.size());
    const auto pattern = static_cast<int32_t>(ds::club_patterns[club]);
    const PartKind kinds[] = {PartKind::KitThorax,  PartKind::KitThigh,     PartKind::KitShin,
                              PartKind::UpperArm,   PartKind::Forearm,      PartKind::Head,
                              PartKind::Foot,       PartKind::UmpireThorax, PartKind::UmpireThigh,
                              PartKind::UmpireShin, PartKind::CoatThorax,   PartKind::CoatThigh,
                              PartKind::HattedHead, PartKind::CoatForearm,  PartKind::Ball};
    constexpr int32_t CELL = 80;
    const int32_t columns = 32;
    const int32_t width = columns * CELL;
    const int32_t rows_per_kind = 1;
    const auto kind_count = static_cast<int32_t>(std::size(kinds));
    // Fifteen kinds in rows of 80 pixels and 32 columns of the same width make a sheet of 2560 by
    // 1200.
    const int32_t height = kind_count * rows_per_kind * CELL;
    std::vector<uint32_t> rgb(static_cast<size_t>(width) * height, 0x3A5F2Au);
    int32_t drawn = 0;
    for (int32_t k = 0; k < kind_count; ++k)
        for (int32_t cell = 0; cell < columns; ++cell) {
            // Four cells cover one row of frames, at headings 0, 8, 16 and 24. Cell 5 shows row 1,
            // heading 8, which is frame 40.
            const int32_t frame = (cell / 4) * 32 + (cell % 4) * 8;
            const assetgen::PartPicture picture =
                assetgen::render_part_frame(kinds[k], frame, pattern, pm::HOME_KIT_FIRST);
            // The hot spot goes to the middle of the cell across. Down the sheet it lies 20 pixels
            // below the cell's top, or 40 above it for the two heads.
            const int32_t ox = cell * CELL + CELL / 2 - picture.hot_x;
            const int32_t oy =
                k * CELL +
                (kinds[k] == PartKind::Head || kinds[k] == PartKind::HattedHead ? -CELL / 2 : CELL / 4) -
                picture.hot_y;
            for (int32_t y = 0; y < picture.height; ++y)
                for (int32_t x = 0; x < picture.width; ++x) {
                    const uint8_t v = picture.pixels[static_cast<size_t>(y * picture.width + x)];
                    const int32_t px = ox + x, py = oy + y;
                    // Value 0 is clear. Pictures are cut at the edges of the sheet but not at
                    // their cells, so a large one can reach into its neighbour.
                    if (v == 0 || px < 0 || py < 0 || px >= width || py >= height)
                        continue;
                    rgb[static_cast<size_t>(py) * width + px] = uint32_t{palette[v * 3]} * 4 << 16 |
                                                                uint32_t{palette[v * 3 + 1]} * 4 << 8 |
                                                                uint32_t{palette[v * 3 + 2]} * 4;
                    ++drawn;
                }
        }
    // Asks for 15 * 32 * 10 = 4800 pixels over the whole sheet, enough to show that it is not
    // blank. How the parts look is left to the eye.
    EXPECT_GT(drawn, kind_count * columns * 10);
    const std::string folder = orbtest::bin_dir() + "/screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(orbtest::write_png(folder + "/kits.png", static_cast<uint32_t>(width),
                                   static_cast<uint32_t>(height), rgb));
}

} // namespace
