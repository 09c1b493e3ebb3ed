// Loading the men's files: the shared bank and a kit pair are refused, naming the file, when an offset or
// a sprite falls outside them; the shadow's texels stay within the four tint tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/data_set.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "host/paths.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/kit_sprites.h"
#include "platform/files.h"
#include "support/support.h"

using namespace orb::matchdisplay;
namespace kf = orb::data_set::kit_files;

namespace {

// Parent directories are made first because the stream won't create them. An existing file is
// truncated, so a test can write one path again and again. The stream is a temporary that closes
// at the end of the statement, which puts the bytes on disk before a loader opens the file.
void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `tables` offset tables all pointing at one small sprite after them (or at `bad` for entry 5).
std::vector<uint8_t> bank(int32_t tables, uint32_t first, int64_t bad = -1) {
    const uint8_t pixels[6] = {3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> sprite =
        orb::gfx2d::encode_packed_sprite(pixels, 3, 2, 3, 0, 1, 1, orb::gfx2d::HeaderForm::Short);
    // The zeroed front is room for the offset tables, filled in below once the sprite's place is
    // known. `first` must be at least tables * PART_FRAMES * 4, or the offsets would overwrite the
    // sprite.
    std::vector<uint8_t> out(first, 0);
    const auto at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), sprite.begin(), sprite.end());
    for (int32_t i = 0; i < tables * PART_FRAMES; ++i) {
        // Entry 5 alone goes wrong, so a loader has to look beyond the first offset to notice it.
        // The default of -1 means no bad entry, which leaves 0 usable as a bad value.
        const uint32_t value = i == 5 && bad >= 0 ? static_cast<uint32_t>(bad) : at;
        // Offsets are stored low byte first: 0x1234 becomes 34 12 00 00.
        for (int b = 0; b < 4; ++b)
            out[static_cast<size_t>(i) * 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
    }
    return out;
}

class KitFiles : public testing::Test {
protected:
    void SetUp() override {
        host::set_install_dir(dir.path());
        orb::platform::reset_file_state();
    }
    // Also runs after tests that loaded nothing or have freed the bank already, so both frees must
    // accept an empty display.
    void TearDown() override {
        free_sw_display();
        free_team_sprites();
        host::set_install_dir("");
    }
    orbtest::TempDir dir;
};

TEST_F(KitFiles, ASharedBankWithAnOffsetOutsideItOrAShortTableIsRefusedByName) {
    const int32_t sets = orb::data_set::shared_part_sets::COUNT;
    const uint32_t table = static_cast<uint32_t>(sets) * PART_FRAMES * 4;
    const std::vector<uint8_t> whole = bank(sets, table);
    put(dir.path() + "/sw team gfx/orb.spr", whole);
    init_sw_display(kf::SHARED_BANK, 0, orb::data_set::shared_part_sets::BALL);
    EXPECT_NE(sw_display.ball.offsets, nullptr);
    // Freed before the refusals, so that a bank found below can't be a leftover of this good load.
    free_sw_display();
    struct Case {
        const char* name;
        // Each case breaks one thing. 1 << 20 lies far past the end, and 16 is inside the file but
        // points at entry 4 of the tables. The sprite ends the file, so losing two bytes cuts it
        // while its offset stays in range. 100 bytes hold just 25 offsets.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"an offset past the end", bank(sets, table, 1 << 20)},
        {"an offset into the tables", bank(sets, table, 16)},
        {"a sprite cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 2)},
        {"a table cut short", std::vector<uint8_t>(100, 0)},
    };
    for (const Case& c : cases) {
        put(dir.path() + "/sw team gfx/orb.spr", c.bytes);
        // A load that returns is reported without ending the test, so the remaining cases still
        // run.
        try {
            init_sw_display(kf::SHARED_BANK, 0, orb::data_set::shared_part_sets::BALL);
            ADD_FAILURE() << c.name << " was taken";
        } catch (const orb::base::FatalError& error) {
            EXPECT_EQ(error.tag, kf::SHARED_BANK) << c.name;
        }
        // A refused load must leave no half-loaded bank behind.
        EXPECT_EQ(sw_display.bank, nullptr) << c.name;
    }
}

TEST_F(KitFiles, AKitPairIsReadOnlyWhenEveryOffsetHoldsAWholeSprite) {
    const std::vector<uint8_t> good = bank(3, 3 * PART_FRAMES * 4);
    // The pair as the files hold it: the offsets alone, the sprites alone.
    const std::vector<uint8_t> dwd(good.begin(), good.begin() + 3 * PART_FRAMES * 4);
    std::vector<uint8_t> spr(good.begin() + 3 * PART_FRAMES * 4, good.end());
    // The offsets from `bank` count from the start of the whole buffer, but a kit's sprites are in
    // a file of their own. With the tables split off, the one sprite sits at 0, so every offset
    // becomes 0.
    std::vector<uint8_t> rebased = dwd;
    for (size_t i = 0; i < rebased.size(); i += 4)
        rebased[i] = rebased[i + 1] = rebased[i + 2] = rebased[i + 3] = 0;
    TeamKit kit{};
    EXPECT_TRUE(read_team_kit(spr.data(), static_cast<uint32_t>(spr.size()), rebased.data(),
                              static_cast<uint32_t>(rebased.size()), kit));
    std::vector<uint8_t> outside = rebased;
    // Byte 40 is the low byte of entry 10, whose offset becomes 255, beyond the small sprite file.
    outside[40] = 0xFF;
    EXPECT_FALSE(read_team_kit(spr.data(), static_cast<uint32_t>(spr.size()), outside.data(),
                               static_cast<uint32_t>(outside.size()), kit));
    // 3000 bytes is 750 offsets, too few for the three tables.
    EXPECT_FALSE(read_team_kit(spr.data(), static_cast<uint32_t>(spr.size()), rebased.data(), 3000, kit));
    // The offsets of 0 still fall inside these four bytes, so the refusal has to come from the
    // sprite's own extent.
    EXPECT_FALSE(read_team_kit(spr.data(), 4, rebased.data(), static_cast<uint32_t>(rebased.size()), kit));
}

TEST_F(KitFiles, ShadowTexelsAboveThreeCountAsThreeAndASmallPictureLeavesTheRestClear) {
    std::vector<uint8_t> picture(40 * 30);
    // The width of 40 is a multiple of 8, so each row runs 0 to 7 from its first column and a
    // texel's value is its column modulo 8.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i % 8);
    put(dir.path() + "/game_gfx/software/shadow2.lbm",
        orb::gfx2d::encode_lbm(picture.data(), 40, 30, 40, 8, nullptr, 0));
    void* texture = nullptr;
    void* tints = nullptr;
    load_shadow_texture(kf::SHADOW, &texture, &tints);
    const auto* texels = static_cast<const uint8_t*>(texture);
    int above = 0;
    for (int i = 0; i < 64 * 64; ++i)
        above += texels[i] > 3 ? 1 : 0;
    EXPECT_EQ(above, 0);
    EXPECT_EQ(texels[0 * 64 + 7], 3) << "7 counts as 3";
    EXPECT_EQ(texels[0 * 64 + 2], 2);
    // Row 29 is the picture's last, but column 45 is past its width of 40. The next check takes
    // row 35, below its 30 rows.
    EXPECT_EQ(texels[29 * 64 + 45], 0) << "outside the picture";
    EXPECT_EQ(texels[35 * 64 + 3], 0);
    // The texture and the tints are separate blocks that belong to the caller.
    orb::base::free_memory(texture);
    orb::base::free_memory(tints);
}

} // namespace
