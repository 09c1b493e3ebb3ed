/*
 * Checks how sprite sets are loaded from disk, handed out as handles, freed again, and drawn as
 * textured quads. A load reads a file of records or packed sprites and a table of offsets, then
 * turns the offsets in the caller's table into addresses; freeing turns them back. The
 * hardware_sprite_mode switch selects between hardware sets, with texture pages, and software
 * banks. The fixture builds the files in a temporary install directory and clears the global state
 * around each test. The drawing tests load one hardware set and inspect what reaches a probe in
 * place of the triangle drawer.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/gradients.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "gfx2d/sprite_sets.h"
#include "host/paths.h"
#include "hwdisplay/services.h"
#include "hwdisplay/tga_image.h"
#include "platform/binary_io.h"
#include "platform/timer.h"
#include "support/hw_layer_probe.h"
#include "support/support.h"

using namespace orb::gfx2d;
using orb::base::FatalError;
using orbtest::HwLayerDraw;

namespace {

using Bytes = std::vector<uint8_t>;
// Marks table entries that a load or a free must leave alone.
constexpr SpriteHandle SENTINEL = 0x5EB7;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes offsets(std::initializer_list<uint32_t> values) {
    orb::platform::ByteWriter writer;
    for (uint32_t v : values)
        writer.u32(v);
    return writer.take();
}

// The fields are left, right, top and bottom texture coordinates, page, width, height, and the hot
// spot's x and y. The highest page is 2, so a set of these has three pages even though page 1 is
// not used by a frame.
const HwSpriteFrame FRAMES[] = {
    {0.0f, 0.5f, 0.0f, 0.25f, 0, 32, 16, 16, 8},
    {0.5f, 1.0f, 0.0f, 0.25f, 2, 8, 8, 0, 0},
    {0.0f, 1.0f, 0.5f, 1.0f, 0, 4, 4, 2, 2},
};

// Writes a record count followed by the records. The claimed count is separate from the number
// written so that a test can make a file that is too short; written must not exceed the three
// entries of FRAMES.
Bytes record_file(uint32_t claimed, size_t written) {
    orb::platform::ByteWriter writer;
    writer.u32(claimed);
    for (size_t i = 0; i < written; ++i) {
        uint8_t record[HW_FRAME_SIZE];
        write_hw_frame(record, FRAMES[i]);
        writer.bytes(record, HW_FRAME_SIZE);
    }
    return writer.take();
}

// A short-header packed sprite of one group: `rows` rows of 8 opaque pixels of `colour`.
Bytes packed(uint8_t rows, uint8_t colour) {
    // The size is 5 + 9 * rows, a mask byte and 8 pixels for each row, which is where offsets such
    // as 23 and 37 in the tests below come from.
    Bytes sprite = {1, rows, 0, 0, 8};
    for (uint8_t r = 0; r < rows; ++r) {
        sprite.push_back(0xFF);
        sprite.insert(sprite.end(), 8, colour);
    }
    return sprite;
}

// Runs the load and returns the error it throws. When nothing is thrown the test is marked failed
// and an error with code 0 is returned, so the caller's comparisons can still run.
template <typename Load> FatalError fatal_of(Load load) {
    try {
        load();
    } catch (const FatalError& error) {
        return error;
    }
    ADD_FAILURE() << "no fatal error";
    return FatalError(0, 0, "", "");
}

class SpriteSets : public testing::Test {
protected:
    void SetUp() override {
        host::set_install_dir(install.path());
        // This also zeroes hw_display_size, so the 640 by 480 size has to be set after it.
        reset_layer();
        orb::hwdisplay::hw_display_size = {640, 480};
        orb::base::switches.hardware_sprite_mode = 0;
        // Taken after the resets as the baseline for leak checks: a freed set or a failed load
        // must bring the count back to this value.
        blocks = orb::base::tracked_block_count();
    }
    void TearDown() override {
        reset_sprite_set_state();
        reset_gradient_state();
        orb::platform::reset_timer_state();
        reset_layer();
        orb::base::switches.hardware_sprite_mode = 0;
        host::reset_paths();
    }
    static void reset_layer() {
        orb::hwdisplay::reset_texture_table();
        orb::hwdisplay::reset_hw_render_layer();
        orb::hwdisplay::reset_hw_camera();
        orb::hwdisplay::hw_display_size = {};
    }
    // The hardware set "Gfx\Panels.sph", stored in lower case, with its three texture pages.
    void write_hardware_set(const Bytes& records, const Bytes& table, int pages = 3) {
        // The loads ask for "Gfx\\Panels.sph", so finding these files depends on path lookup
        // ignoring case and accepting backslashes.
        install.write("gfx/panels.sph", text(records));
        install.write("gfx/panels.dwh", text(table));
        for (int page = 0; page < pages; ++page) {
            orb::hwdisplay::TgaImage image;
            image.width = image.height = 8;
            image.pixels.assign(64, 0xFF000000u | uint32_t(page) * 0x404040u);
            const Bytes tga = image.save(32);
            // The name has a three-digit page number built by prefixing "00", which holds for
            // pages 0 to 9.
            install.write("gfx/panels_00" + std::to_string(page) + ".tga", text(tga));
        }
    }
    // Loads the hardware set into the fixture's table. Filling the table first lets a test tell
    // entries that were loaded from entries that were not. The capacity must not exceed the
    // table's 4 entries.
    int32_t load_hardware(size_t capacity = 4) {
        orb::base::switches.hardware_sprite_mode = 1;
        table.fill(SENTINEL);
        return load_sprite_set("Gfx\\Panels.sph", table.data(), capacity);
    }

    orbtest::TempDir install;
    std::array<SpriteHandle, 4> table{};
    uint32_t blocks = 0;
};

} // namespace

TEST_F(SpriteSets, FileNamesFollowTheSetName) {
    // The bank name changes just the last letter of the extension, while the table names replace
    // all of it. In the page name the dot inside the directory "a.b" must not be taken for the
    // start of the extension.
    EXPECT_EQ(sprite_bank_name("a\\common.sph"), "a\\common.spR");
    EXPECT_EQ(sprite_bank_table_name("a\\common.sph"), "a\\common.DWD");
    EXPECT_EQ(sprite_bank_table_name("game_gfx\\software\\panels.spr"), "game_gfx\\software\\panels.DWD");
    EXPECT_EQ(hw_sprite_table_name("a\\common.sph"), "a\\common.DWH");
    EXPECT_EQ(hw_sprite_page_name("a.b\\common.sph", 7), "a.b\\common_007.tga");
}

TEST_F(SpriteSets, HardwareSetHandlesAreRecordAddressesUntilFreed) {
    write_hardware_set(record_file(3, 3), offsets({0, 25, 50}));
    // Unusual values are set beforehand so that the check below can tell whether loading the pages
    // put them back.
    orb::hwdisplay::set_texture_load_options(3, 7);
    const int32_t slot = load_hardware();
    ASSERT_EQ(slot, 0);
    const SPRITE_ENTRY* set = hardware_sprite_set(slot);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 3);
    EXPECT_EQ(set->pages, 3);
    // A record is 25 bytes, so the file offsets 0, 25 and 50 become the base address plus the same
    // amounts.
    const auto base = reinterpret_cast<SpriteHandle>(set->records.data());
    EXPECT_EQ(table[0], base);
    EXPECT_EQ(table[1], base + 25);
    EXPECT_EQ(table[2], base + 50);
    EXPECT_EQ(table[3], SENTINEL);
    // The pages are loaded as colour-keyed textures and the caller's options come back.
    int32_t options[2] = {};
    orb::hwdisplay::get_texture_load_options(&options[0], &options[1]);
    EXPECT_EQ(options[0], 3);
    EXPECT_EQ(options[1], 7);
    EXPECT_EQ(orb::hwdisplay::live_texture_count(), 3);

    // Lookup is by address range: byte 24 of the last record still belongs to the set, and the
    // next byte is one past its end.
    EXPECT_EQ(find_sprite_set(reinterpret_cast<void*>(table[2] + 24)), set);
    EXPECT_EQ(find_sprite_set(reinterpret_cast<void*>(table[2] + 25)), nullptr);
    int32_t width = 0, height = 0;
    get_hw_sprite_size(reinterpret_cast<const uint8_t*>(table[0]), &width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);

    int32_t pages = 0;
    const orb::hwdisplay::TextureHandle* textures = nullptr;
    ASSERT_EQ(get_sprite_set_frames(slot, &pages, &textures), 1);
    ASSERT_EQ(pages, 3);
    // Copied out, so the checks after the release do not depend on the pointer into the set.
    const std::vector<orb::hwdisplay::TextureHandle> handles(textures, textures + 3);
    for (int page = 0; page < 3; ++page) {
        ASSERT_NE(orb::hwdisplay::texture_name(handles[page]), nullptr);
        EXPECT_EQ(std::string(orb::hwdisplay::texture_name(handles[page])),
                  "Gfx\\Panels_00" + std::to_string(page) + ".tga");
        EXPECT_EQ(orb::hwdisplay::find_card_texture(orb::hwdisplay::texture_name(handles[page]))->flags,
                  orb::hwdisplay::CARD_ALPHA_KEY);
    }
    // Released: every page keeps its row with no reference; freed: the rows go.
    EXPECT_EQ(release_sprite_set_textures(slot), 1);
    for (const orb::hwdisplay::TextureHandle handle : handles)
        EXPECT_EQ(orb::hwdisplay::get_texture_reference_count(handle), 0u);
    EXPECT_EQ(orb::hwdisplay::live_texture_count(), 3);

    free_sprite_set(slot);
    EXPECT_EQ(hardware_sprite_set(slot), nullptr);
    EXPECT_EQ(orb::hwdisplay::live_texture_count(), 0);
    // The free is given just the slot, yet it restores the offsets in the caller's table. The
    // table passed to the load must therefore still exist when the set is freed.
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 25u);
    EXPECT_EQ(table[2], 50u);
    EXPECT_EQ(table[3], SENTINEL);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    free_sprite_set(slot); // an empty slot stays empty
    EXPECT_EQ(get_sprite_set_frames(slot, &pages, &textures), 0);
    EXPECT_EQ(release_sprite_set_textures(slot), 0);

    // Loaded again: the same offsets from the new records.
    ASSERT_EQ(load_sprite_set("Gfx\\Panels.sph", table.data(), table.size()), 0);
    // The new records may lie at another address, so the handle is compared with the new base. The
    // table held 0, 25 and 50 again before this load.
    const auto again = reinterpret_cast<SpriteHandle>(hardware_sprite_set(0)->records.data());
    EXPECT_EQ(table[1] - again, 25u);
}

TEST_F(SpriteSets, MissingRecordFileGivesAnEmptySetOfOnePage) {
    install.write("gfx/panels.dwh", text(offsets({0, 25})));
    // A missing record file is tolerated, unlike a missing table file, which is fatal. With a
    // count of 0 there is no record to point at, so the offsets that were read stay as plain
    // numbers.
    const int32_t slot = load_hardware();
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(hardware_sprite_set(slot)->count, 0);
    EXPECT_EQ(hardware_sprite_set(slot)->pages, 1);
    int32_t pages = 0;
    const orb::hwdisplay::TextureHandle* textures = nullptr;
    ASSERT_EQ(get_sprite_set_frames(slot, &pages, &textures), 1);
    EXPECT_EQ(textures[0], -1) << "no picture of page 0: no texture";
    EXPECT_EQ(table[1], 25u) << "nothing to rebase";
    EXPECT_EQ(find_sprite_set(reinterpret_cast<void*>(table[1])), nullptr);
}

TEST_F(SpriteSets, EleventhSetOfAFormGivesMinusOne) {
    write_hardware_set(record_file(3, 3), offsets({0, 25, 50}));
    install.write("gfx/icons.spR", text(packed(1, 5)));
    install.write("gfx/icons.DWD", text(offsets({0})));
    // Eleven tables, one more than the slots: a loaded set goes on using its table, so sets that
    // are loaded together must not share one.
    std::array<std::array<SpriteHandle, 4>, 11> tables{};
    // The ten hardware sets are still loaded when the software pass starts, and that pass gets
    // slots 0 to 9 as well. The two forms therefore have separate slots.
    for (const uint32_t hardware : {1u, 0u}) {
        orb::base::switches.hardware_sprite_mode = hardware;
        const char* name = hardware != 0 ? "Gfx\\Panels.sph" : "gfx\\icons.spr";
        for (int32_t i = 0; i < SPRITE_SET_SLOTS; ++i)
            EXPECT_EQ(load_sprite_set(name, tables[static_cast<size_t>(i)].data(), 4), i);
        tables[10].fill(SENTINEL);
        EXPECT_EQ(load_sprite_set(name, tables[10].data(), 4), NO_SPRITE_SET);
        EXPECT_EQ(tables[10][0], SENTINEL) << "loads nothing";
        // Freeing a slot in the middle shows that the next load takes the gap.
        free_sprite_set(4);
        EXPECT_EQ(load_sprite_set(name, tables[10].data(), 4), 4);
    }
}

TEST_F(SpriteSets, TableCapacityBoundsWhatIsReadAndRebased) {
    // More records than table entries: only the entries read become handles.
    write_hardware_set(record_file(3, 3), offsets({0, 25}));
    // Three records but two offsets: entry 2 was not read from the file, so neither the load nor
    // the free may touch it.
    const int32_t slot = load_hardware();
    const auto base = reinterpret_cast<SpriteHandle>(hardware_sprite_set(slot)->records.data());
    EXPECT_EQ(table[1], base + 25);
    EXPECT_EQ(table[2], SENTINEL);
    free_sprite_set(slot);
    EXPECT_EQ(table[1], 25u);
    EXPECT_EQ(table[2], SENTINEL);

    // A table file longer than the caller's table is refused by name, and the table past it is untouched.
    write_hardware_set(record_file(3, 3), offsets({0, 25, 50}));
    // The load is told of a capacity of 2, and the third element stands guard behind it.
    std::array<SpriteHandle, 3> short_table{0, 0, SENTINEL};
    const FatalError error = fatal_of([&] { load_sprite_set("Gfx\\Panels.sph", short_table.data(), 2); });
    EXPECT_EQ(error.code, 202);
    EXPECT_EQ(error.tag, "Gfx\\Panels.DWH");
    EXPECT_EQ(short_table[2], SENTINEL);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

TEST_F(SpriteSets, FilesThatDoNotHoldTogetherAreRefusedByName) {
    // Three records end at byte 75. Offset 30 falls inside the second record and 75 is just past
    // the last one, so neither is the start of a record. The two-byte file is too short even for
    // the 4-byte count.
    const struct {
        const char* what;
        Bytes records;
        Bytes table;
        std::string tag;
    } cases[] = {
        {"records cut short", record_file(5, 3), offsets({0}), "load_sprite_set: Gfx\\Panels.sph"},
        {"no record count", Bytes{1, 0}, offsets({0}), "load_sprite_set: Gfx\\Panels.sph"},
        {"offset inside a record", record_file(3, 3), offsets({0, 30}), "load_sprite_set: Gfx\\Panels.DWH"},
        {"offset past the records", record_file(3, 3), offsets({75}), "load_sprite_set: Gfx\\Panels.DWH"},
    };
    for (const auto& c : cases) {
        write_hardware_set(c.records, c.table);
        const FatalError error = fatal_of([&] { load_hardware(); });
        EXPECT_EQ(error.code, SPRITE_SET_BAD_FILE) << c.what;
        EXPECT_EQ(error.tag, c.tag) << c.what;
        // Slot 0 must be free and the block count unchanged after a failure, otherwise a refused
        // file would use up a slot or leave memory behind.
        EXPECT_EQ(hardware_sprite_set(0), nullptr) << c.what;
        EXPECT_EQ(orb::base::tracked_block_count(), blocks) << c.what;
    }
    std::remove((install.path() + "/gfx/panels.dwh").c_str());
    EXPECT_EQ(fatal_of([&] { load_hardware(); }).code, 196) << "missing table file";
}

TEST_F(SpriteSets, SoftwareSetHandlesAreBankAddressesUntilFreed) {
    const std::vector<Bytes> sprites = {packed(2, 7), packed(1, 9), packed(3, 11)};
    // Writing a file here makes sure the gfx directory exists before write_sprite_set creates its
    // files in it.
    install.write("gfx/readme", "");
    ASSERT_EQ(write_sprite_set("gfx\\icons.spr", sprites), 1);
    // The writer also produces the offset table. The sprites take 23, 14 and 32 bytes, so they
    // start at 0, 23 and 37 and the bank is 69 bytes long.
    EXPECT_EQ(orbtest::read_file(install.path() + "/gfx/icons.DWD"), text(offsets({0, 23, 37})));

    table.fill(SENTINEL);
    const int32_t slot = load_sprite_set("Gfx\\Icons.spr", table.data(), table.size());
    ASSERT_EQ(slot, 0);
    const SoftwareSpriteSet* set = software_sprite_set(slot);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 3);
    EXPECT_EQ(set->length, 23u + 14u + 32u);
    const auto base = reinterpret_cast<SpriteHandle>(set->data);
    EXPECT_EQ(table[0], base);
    EXPECT_EQ(table[2], base + 37);
    EXPECT_EQ(table[3], SENTINEL);
    // Index 6 skips the 5-byte header and the first mask byte, and so lands on the first pixel,
    // colour 9.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(table[1])[5 + 1], 9) << "a handle points at its sprite";
    EXPECT_EQ(find_sprite_set(reinterpret_cast<void*>(table[0])), nullptr) << "not a hardware set";

    free_sprite_set(slot);
    EXPECT_EQ(software_sprite_set(slot), nullptr);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 23u);
    EXPECT_EQ(table[2], 37u);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

TEST_F(SpriteSets, TableEntriesBeyondTheBanksSpritesNameNoSprite) {
    // Two sprites, four offsets: the last two would stay raw file offsets, read as addresses.
    install.write("gfx/icons.spr", text(packed(2, 7)) + text(packed(1, 9)));
    install.write("gfx/icons.DWD", text(offsets({0, 23, 23, 0})));
    table.fill(SENTINEL);
    const int32_t slot = load_sprite_set("Gfx\\Icons.spr", table.data(), table.size());
    ASSERT_EQ(slot, 0);
    const auto base = reinterpret_cast<SpriteHandle>(software_sprite_set(slot)->data);
    // The bank holds two sprites, so two entries become addresses and the rest become 0. That goes
    // by position in the table: the third entry repeats a valid offset and is still cleared.
    EXPECT_EQ(table, (std::array<SpriteHandle, 4>{base, base + 23, 0, 0}));
    free_sprite_set(slot);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

TEST_F(SpriteSets, SoftwareBanksThatDoNotHoldTogetherAreRefusedByName) {
    // Without its last pixel the sprite is 22 bytes long, while its header and masks call for 23.
    Bytes cut = packed(2, 7);
    cut.pop_back();
    const struct {
        const char* what;
        Bytes bank;
        Bytes table;
        std::string tag;
    } cases[] = {
        {"last sprite cut", cut, offsets({0}), "load_sprite_set: gfx\\icons.spR"},
        {"offset inside a sprite", packed(2, 7), offsets({3}), "load_sprite_set: gfx\\icons.DWD"},
    };
    for (const auto& c : cases) {
        install.write("gfx/icons.spR", text(c.bank));
        install.write("gfx/icons.DWD", text(c.table));
        const FatalError error = fatal_of([&] { load_sprite_set("gfx\\icons.spr", table.data(), 4); });
        EXPECT_EQ(error.code, SPRITE_SET_BAD_FILE) << c.what;
        EXPECT_EQ(error.tag, c.tag) << c.what;
        EXPECT_EQ(software_sprite_set(0), nullptr);
        EXPECT_EQ(orb::base::tracked_block_count(), blocks) << c.what;
    }
}

namespace {

// Adds a loaded hardware set and a probe that records draws. It runs the base SetUp first, because
// the camera, the files and the load rely on the state prepared there. Positions are given in
// screen pixels and come out relative to the centre, so (330, 250) becomes (10, 10).
class HwSpriteDrawing : public SpriteSets {
protected:
    void SetUp() override {
        SpriteSets::SetUp();
        // Sprites are drawn in the overlay camera's screen space, as the draw lists do.
        orb::hwdisplay::push_hw_camera();
        write_hardware_set(record_file(3, 3), offsets({0, 25, 50}));
        ASSERT_EQ(load_hardware(), 0);
        const orb::hwdisplay::TextureHandle* textures = nullptr;
        int32_t pages = 0;
        get_sprite_set_frames(0, &pages, &textures);
        pages_.assign(textures, textures + pages);
    }
    // Draws sprite i and returns what reached the triangle drawer.
    HwLayerDraw draw(size_t i, int32_t x, int32_t y, uint32_t scale, uint32_t kind = 0, float angle = 0.0f,
                     uint32_t clip = 0) {
        // Exactly one new draw is required, so a test expecting nothing to be drawn has to call
        // draw_hw_sprite itself. The fixed 0x80 is the alpha, which returns as the top byte of the
        // vertex colours.
        const size_t before = probe.draws.size();
        draw_hw_sprite(reinterpret_cast<const uint8_t*>(table[i]), x, y, scale, kind, clip, angle, 0x80);
        EXPECT_EQ(probe.draws.size(), before + 1);
        return probe.draws.empty() ? HwLayerDraw{} : probe.draws.back();
    }
    orbtest::HwLayerProbe probe;
    std::vector<orb::hwdisplay::TextureHandle> pages_;
};

// Compares the corners in the order top left, top right, bottom right, bottom left, with y growing
// downwards. The size is asserted first so that the loop cannot index past a shorter list.
void expect_rect(const HwLayerDraw& d, float x0, float y0, float x1, float y1) {
    ASSERT_EQ(d.vertices.size(), 4u);
    const float want[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.vertices[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].y, want[i][1]) << i;
    }
}

} // namespace

TEST_F(HwSpriteDrawing, QuadsAreSizedAboutTheHotSpot) {
    const struct {
        uint32_t scale;
        float x0, y0, x1, y1;
    } cases[] = {{256, -6, 2, 26, 18}, {512, 2, 6, 18, 14}, {128, -22, -6, 42, 26}};
    // The scale divides sizes and hot spot alike. At 512 the hot spot (16, 8) becomes (8, 4) and
    // the 32 by 16 frame 16 by 8, so from the anchor (10, 10) the quad spans 2 to 18 and 6 to 14.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        expect_rect(draw(0, 330, 250, c.scale), c.x0, c.y0, c.x1, c.y1); // anchor (10, 10)
    }
    const HwLayerDraw d = draw(0, 320, 240, 256);
    EXPECT_EQ(d.texcoords, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f}));
    EXPECT_EQ(d.indices, (std::vector<uint32_t>{0, 1, 3, 1, 2, 3}));
    EXPECT_EQ(d.colours, std::vector<uint32_t>(4, 0x80FFFFFF));
    EXPECT_EQ(d.texture, pages_[0]);
    // Frame 1 names page 2, so the texture is chosen by the record's page and not by the sprite's
    // index.
    EXPECT_EQ(draw(1, 0, 0, 256).texture, pages_[2]);
}

TEST_F(HwSpriteDrawing, RenderStatesAreSetForTheSpriteAndRestored) {
    // The caller's states are the opposite of what the sprite uses by default, so both the change
    // during the draw and the restoring after it can be seen.
    orb::hwdisplay::set_bilinear_filter(1);
    orb::hwdisplay::set_z_buffer(1);
    orb::hwdisplay::set_alpha_blend(0);
    orb::hwdisplay::set_hw_spare_toggle(1);
    HwLayerDraw d = draw(0, 0, 0, 256);
    EXPECT_EQ(d.filter, 0);
    EXPECT_EQ(d.z_buffer, 0);
    EXPECT_EQ(d.alpha_blend, 1);
    EXPECT_EQ(d.spare, 0);
    EXPECT_EQ(orb::hwdisplay::get_bilinear_filter(), 1);
    EXPECT_EQ(orb::hwdisplay::get_z_buffer(), 1);
    EXPECT_EQ(orb::hwdisplay::get_alpha_blend(), 0);
    EXPECT_EQ(orb::hwdisplay::get_hw_spare_toggle(), 1);

    set_sprite_filter(1);
    set_sprite_z_buffer(1);
    set_sprite_alpha_blend(0);
    d = draw(0, 0, 0, 256);
    EXPECT_EQ(d.filter, 1);
    EXPECT_EQ(d.z_buffer, 1);
    EXPECT_EQ(d.alpha_blend, 0);
}

TEST_F(HwSpriteDrawing, KindBitsFlipUnlessRotated) {
    const struct {
        uint32_t kind;
        std::vector<float> texcoords;
    } cases[] = {
        {1, {0.0f, 0.25f, 0.5f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f}}, // upside down
        {4, {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.5f, 0.25f}}, // mirrored
        {5, {0.5f, 0.25f, 0.0f, 0.25f, 0.0f, 0.0f, 0.5f, 0.0f}}, // both
    };
    // A flip swaps texture coordinates and leaves the corners in place: bit 1 exchanges top and
    // bottom, bit 4 left and right.
    for (const auto& c : cases)
        EXPECT_EQ(draw(0, 320, 240, 256, c.kind).texcoords, c.texcoords) << c.kind;

    // Turned a quarter about the anchor: (dx, dy) goes to (-dy, dx); the kind bits are ignored.
    const HwLayerDraw d = draw(0, 330, 250, 256, 5, 90.0f);
    EXPECT_EQ(d.texcoords, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f}));
    // The top left corner (-6, 2) is (-16, -8) from the anchor (10, 10). It turns to (8, -16) and
    // ends at (18, -6).
    const float want[4][2] = {{18, -6}, {18, 26}, {2, 26}, {2, -6}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(d.vertices[i].x, want[i][0], 1e-4) << i;
        EXPECT_NEAR(d.vertices[i].y, want[i][1], 1e-4) << i;
    }
}

TEST_F(HwSpriteDrawing, ColoursComeFromTheTintAndTheGradients) {
    // The top byte of the tint, 0x11, does not reach the vertices; their alpha comes from the draw
    // call.
    set_sprite_colour(0x11FF8040);
    EXPECT_EQ(draw(0, 320, 240, 256).colours, std::vector<uint32_t>(4, 0x80FF8040));

    set_sprite_lighting(1);
    EXPECT_EQ(draw(0, 320, 240, 256).colours, std::vector<uint32_t>(4, 0x80FF8040)) << "no gradient shown";

    // A gradient over the left half of the screen: red stays, green is halved, blue is gone.
    const int32_t g = create_colour_gradient();
    set_gradient_rect(g, -320, -240, 0, 240);
    // Gradient colours multiply the tint with 255 as one: green 0x80 * 127.5 / 255 gives 0x40, and
    // blue times 0 gives 0.
    set_gradient_colours(g,
                         {RgbColour{255, 127.5f, 0}, {255, 127.5f, 0}, {255, 127.5f, 0}, {255, 127.5f, 0}});
    show_colour_gradient(g);
    // Corners x -16 and 16: the left pair lies under the gradient, the right pair outside it.
    const HwLayerDraw d = draw(0, 320, 240, 256);
    EXPECT_EQ(d.colours, (std::vector<uint32_t>{0x80FF4000, 0x80FF8040, 0x80FF8040, 0x80FF4000}));

    // Corners off the screen are lit as at its edge.
    set_gradient_rect(g, -320, -240, -300, 240);
    EXPECT_EQ(draw(0, 0, 0, 256).colours[0], 0x80FF4000u);
}

TEST_F(HwSpriteDrawing, HandlesOutsideEverySetDrawNothing) {
    // The array has the size of a record but belongs to no loaded set. The second call uses a
    // valid handle with a scale of 0, which draws nothing either.
    const uint8_t stray[HW_FRAME_SIZE] = {};
    draw_hw_sprite(stray, 0, 0, 256, 0, 0, 0.0f, 0);
    draw_hw_sprite(reinterpret_cast<const uint8_t*>(table[0]), 0, 0, 0, 0, 0, 0.0f, 0);
    EXPECT_TRUE(probe.draws.empty());
}

TEST_F(HwSpriteDrawing, ClipRectanglesCutTheQuadAndItsTexture) {
    set_clip_rect(1, 0, 0, 240, 320); // the top-left quarter: centre-relative x -320..0, y -240..0
    HwLayerDraw d = draw(0, 320, 240, 256, 0, 0.0f, 1);
    expect_rect(d, -16, -8, 0, 0);
    // The texture is cut in the same proportion as the quad: half the width remains, so the right
    // coordinate falls from 0.5 to 0.25, and half the height takes the bottom from 0.25 to 0.125.
    EXPECT_EQ(d.texcoords, (std::vector<float>{0.0f, 0.0f, 0.25f, 0.0f, 0.25f, 0.125f, 0.0f, 0.125f}));

    // From the other side: the left and top edges cut.
    set_clip_rect(2, 240, 320, 480, 640);
    d = draw(0, 320, 240, 256, 0, 0.0f, 2);
    expect_rect(d, 0, 0, 16, 8);
    EXPECT_EQ(d.texcoords, (std::vector<float>{0.25f, 0.125f, 0.5f, 0.125f, 0.5f, 0.25f, 0.25f, 0.25f}));

    // Touching the right edge stays, as a quad of no width.
    d = draw(0, 336, 200, 256, 0, 0.0f, 1);
    expect_rect(d, 0, -48, 0, -32);

    // Wholly outside: nothing drawn, unless rotated, which is never clipped.
    const size_t before = probe.draws.size();
    // Called directly because the draw helper insists on a draw. The rotated call after it relies
    // on that very check.
    draw_hw_sprite(reinterpret_cast<const uint8_t*>(table[0]), 400, 300, 256, 0, 1, 0.0f, 0);
    EXPECT_EQ(probe.draws.size(), before);
    draw(0, 400, 300, 256, 0, 45.0f, 1);
    EXPECT_EQ(draw(0, 400, 300, 256, 0, 0.0f, 0).vertices[0].x, 64.0f) << "clip index 0 does not clip";
}

TEST_F(SpriteSets, SoftwareBankOfEncodedSpritesOfBothHeaderForms) {
    uint8_t pixels[20 * 12];
    // Every fifth pixel is 0, the transparent value, so the masks are mixed. The others equal
    // their own index, which stays below 240 and fits a byte.
    for (int i = 0; i < 20 * 12; ++i)
        pixels[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : i);
    // An x offset of 300 needs the long header. The third sprite is cut from the same picture
    // starting at column 5 and keeps the picture's row length of 20.
    const std::vector<Bytes> sprites = {
        encode_packed_sprite(pixels, 20, 12, 20, 0, 3, 4, HeaderForm::Short),
        encode_packed_sprite(pixels, 20, 12, 20, 0, 300, -2, HeaderForm::Long),
        encode_packed_sprite(pixels + 5, 7, 3, 20, 0, 0, 0),
    };
    install.write("gfx/readme", "");
    ASSERT_EQ(write_sprite_set("gfx\\mixed.spr", sprites), 1);
    const int32_t slot = load_sprite_set("gfx\\mixed.spr", table.data(), table.size());
    ASSERT_EQ(software_sprite_set(slot)->count, 3);
    for (size_t i = 0; i < 3; ++i) {
        const auto* sprite = reinterpret_cast<const uint8_t*>(table[i]);
        EXPECT_EQ(packed_sprite_size(sprite, sprites[i].size()), sprites[i].size()) << i;
        // Pixel (1, 2) has index 2 * 20 + 1 = 41, and the third sprite starts 5 further on, which
        // gives 46.
        EXPECT_EQ(packed_sprite_pixel(sprite, 1, 2), i < 2 ? 41 : 46) << i;
    }
}
