/*
 * Exercises the animation table and its file loader on a freshly generated set of animations in a
 * temporary install folder. The slot definitions say which slots load a file and which borrow
 * another slot's, and the tests compare the filled table, its memory use and its fatal errors with
 * them. The table, the install folder and the display switch are global, so the fixture sets the
 * last two before loading and empties the table afterwards. A last group checks what starting a
 * slot writes into a player, which needs no loaded animation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "app/startup.h"
#include "assetgen/assetgen.h"
#include "assetgen/figure.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "host/paths.h"
#include "match/records.h"
#include "players/anim_table.h"
#include "players/standing_anim.h"
#include "support/support.h"

namespace {

using namespace orb::players;
using orb::base::FatalError;

// Copies by iterator range, so zero bytes inside the binary file survive; building from a C string
// would stop at the first one.
std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Each test gets its own folder with the full generated set, so a test can overwrite or delete a
// file without disturbing the others.
class AnimTable : public testing::Test {
protected:
    void SetUp() override {
        host::set_install_dir(install.path());
        orb::base::switches.hardware_mode = 0;
        ASSERT_TRUE(assetgen::write_anims(install.path()));
    }
    void TearDown() override {
        // The table outlives the fixture, so it is emptied here even when a failed assertion ended
        // the test early.
        reset_player_anims();
        host::set_install_dir("");
    }
    orbtest::TempDir install;
};

TEST_F(AnimTable, TranscribedListKeepsItsCounts) {
    std::set<std::string> files;
    std::map<std::string, size_t> lengths;
    int loads = 0;
    for (const AnimSlotDef& def : anim_slot_defs()) {
        const size_t length = decode_event_list(def.events).size();
        // A negative shares marks a slot that loads its own file; otherwise shares is the number
        // of the slot whose animation it borrows.
        if (def.shares < 0) {
            ++loads;
            files.insert(anim_def_file(def));
        }
        // Slots that load or share one file play lists of one length.
        const AnimSlotDef& owner =
            def.shares < 0 ? def : *find_anim_slot_def(static_cast<uint32_t>(def.shares));
        // emplace keeps an existing entry, so the first slot seen for a file sets the length and
        // later slots are compared with it.
        auto [it, added] = lengths.emplace(anim_def_file(owner), length);
        EXPECT_EQ(it->second, length) << def.slot;
    }
    EXPECT_EQ(anim_slot_defs().size(), 354u);
    // 265 loads over 231 distinct files means 34 loads read a file that another slot also loads.
    // The remaining 354 - 265 = 89 slots share a loaded animation.
    EXPECT_EQ(loads, 265);
    EXPECT_EQ(files.size(), 231u);
    // "0*3" repeats a value: three zeros, the 44, then five zeros make nine entries, with no end
    // marker in the result.
    EXPECT_EQ(decode_event_list("0*3 44 0*5"), (std::vector<int8_t>{0, 0, 0, 44, 0, 0, 0, 0, 0}));
}

TEST_F(AnimTable, LoadsSharesMirrorsAndFreesWhatItOwns) {
    // Taken before the load, so the final difference shows exactly what stays allocated after the
    // free.
    const size_t before = orb::base::tracked_total_size();
    load_player_anims();
    int filled = 0;
    for (uint32_t slot = 0; slot < FIRST_BLEND_SLOT; ++slot)
        filled += anim_table[slot].paf != nullptr ? 1 : 0;
    EXPECT_EQ(filled, 354);
    for (uint32_t empty :
         {27u, 28u, 31u, 39u, 72u, 76u, 105u, 129u, 130u, 141u, 144u, 147u, 315u, 319u, 358u, 359u, 376u})
        EXPECT_EQ(anim_table[empty].paf, nullptr) << empty;
    for (const AnimSlotDef& def : anim_slot_defs()) {
        const AnimRecord& record = anim_table[def.slot];
        EXPECT_EQ(record.mirrored, def.mirrored) << def.slot;
        // Only the loading slot owns the data. A sharing slot holds the same pointer without
        // owning it, which keeps the free from releasing one block twice.
        EXPECT_EQ(record.owns_paf, def.shares < 0 ? 1u : 0u) << def.slot;
        if (def.shares >= 0) {
            EXPECT_EQ(record.paf, anim_table[def.shares].paf) << def.slot;
        }
        EXPECT_STREQ(record.name, def.name);
    }
    // Mirroring is a mark on the record: slots 12 and 13 use the same keys and differ in how they
    // are played.
    EXPECT_EQ(anim_table[12].paf, anim_table[13].paf);
    EXPECT_EQ(anim_table[13].mirrored, 1u);
    EXPECT_STREQ(anim_table[400].name, "blend anim for player /d");
    EXPECT_EQ(anim_table[400].paf->tracks[15].pos_count, 2u);

    EXPECT_EQ(anim_table[40].contact_frame, 22);
    EXPECT_EQ(anim_table[21].release_frame, 21);
    EXPECT_EQ(anim_table[1].contact_frame, 0);
    EXPECT_EQ(anim_table[1].release_frame, 0);
    // Frame counts follow the root's last key: the mark-spoil start plays its whole event list.
    EXPECT_EQ(anim_length_frames(355),
              static_cast<int32_t>(decode_event_list(find_anim_slot_def(355)->events).size()));
    // Without this, the comparison above would also pass if both lengths were zero.
    EXPECT_GT(anim_length_frames(355), 0);
    EXPECT_EQ(anim_length_frames(27), 0);
    // ANIM_SLOTS is one past the last valid index, and gives length 0 just as an empty slot does.
    EXPECT_EQ(anim_length_frames(ANIM_SLOTS), 0);

    free_player_anims();
    // No slot keeps an animation, a shared one neither: it was freed with its owner.
    for (uint32_t slot = 0; slot < FIRST_BLEND_SLOT; ++slot)
        EXPECT_EQ(anim_table[slot].paf, nullptr) << slot;
    EXPECT_EQ(anim_length_frames(13), 0);
    // Only the blend slots stay: a header of 16 tracks and a key block each.
    const size_t blend = sizeof(PafAnimation) + 16 * sizeof(PafTrack) + 16 * (2 * 20 + 2 * 16);
    // Each track of a blend slot has room for two 20-byte rotation keys and two 16-byte position
    // keys, 72 bytes, so the key block is 16 * 72 = 1152 bytes.
    EXPECT_EQ(orb::base::tracked_total_size() - before, 48 * blend);
}

TEST_F(AnimTable, SoftwareDisplayReadsTheSafFolder) {
    const std::string walk = "3d display/safs/L_walk_nb.saf";
    // Three frames is the marker: only the .saf copy is replaced, so that length proves which
    // folder was read although the .paf path was asked for.
    const std::string marked = as_text(write_paf(orbtest::standing_anim(3)));
    install.write(walk, marked);
    PafAnimation* anim = load_paf("3d display\\pafs\\L_walk_nb.paf");
    EXPECT_EQ(anim_length(*anim), 3 * KEY_TIME_PER_FRAME);
    free_paf(anim);
    // The hardware display reads the ".paf" files, which this folder lacks for the name.
    orb::base::switches.hardware_mode = 1;
    try {
        load_paf("3d display\\pafs\\missing.paf");
        FAIL();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 196);
        EXPECT_EQ(error.tag, "load_paf: 3d display\\pafs\\missing.paf");
    }
    orb::base::switches.hardware_mode = 0;
}

TEST_F(AnimTable, BadFilesAreFatalAndNameTheFile) {
    auto truncated = write_paf(orbtest::standing_anim(2));
    truncated.resize(truncated.size() - 1);
    auto fifteen = write_paf(orbtest::standing_anim(2, 15));
    AnimFileData backwards = orbtest::standing_anim(2);
    // With its second key at time 0, the track's times no longer rise.
    backwards.tracks[3].rotations[1].time = 0;
    AnimFileData no_root_keys = orbtest::standing_anim(2);
    no_root_keys.tracks[0].positions.clear();
    AnimFileData not_a_number = orbtest::standing_anim(2);
    not_a_number.tracks[5].rotations[0].q[2] = std::numeric_limits<float>::quiet_NaN();
    AnimFileData infinite = orbtest::standing_anim(2);
    infinite.tracks[0].positions[1].p[0] = std::numeric_limits<float>::infinity();
    AnimFileData too_short = orbtest::standing_anim(2);
    // One time unit less than a whole frame, the nearest length that must be refused.
    too_short.tracks[0].positions[1].time = KEY_TIME_PER_FRAME - 1;
    // Counts whose key bytes overflow 32 bits must not wrap into a small size.
    auto huge = write_paf(orbtest::standing_anim(2));
    // Read as a little-endian number these bytes are 0x0FFFFFFF, or 268435455 keys. At 20 bytes a
    // key that is 5368709100, which would wrap in 32 bits to 1073741804.
    huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0xFF, huge[8] = 0x0F;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool whole_table; // the check belongs to the table's loader
    };
    const Case cases[] = {
        {"short", truncated, false},
        {"huge counts", huge, false},
        {"15 tracks", fifteen, false},
        {"key times back", write_paf(backwards), false},
        {"rotation not a number", write_paf(not_a_number), false},
        {"infinite position", write_paf(infinite), false},
        {"root without position keys", write_paf(no_root_keys), true},
        {"shorter than a frame", write_paf(too_short), true},
    };
    for (const Case& c : cases) {
        install.write("3d display/safs/L_walk_nb.saf", as_text(c.bytes));
        try {
            // load_paf alone accepts the last two cases; their rules apply only when the whole
            // table is loaded.
            if (c.whole_table)
                load_player_anims();
            else
                free_paf(load_paf("3d display\\pafs\\L_walk_nb.paf"));
            ADD_FAILURE() << c.what;
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, 202) << c.what;
            // The tag names the file really opened, with the safs folder and .saf extension, not
            // the path that was requested.
            EXPECT_EQ(error.tag, "load_paf: 3d display\\safs\\L_walk_nb.saf") << c.what;
        }
        // The error can leave the table partly filled, so it is emptied before the next case.
        reset_player_anims();
    }
    std::remove((install.path() + "/3d display/safs/L_walk_nb.saf").c_str());
    try {
        load_player_anims();
        FAIL();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 196);
    }
}

TEST_F(AnimTable, RotationOnlyFileKeepsItsKeyBlock) {
    AnimFileData anim = orbtest::standing_anim(2);
    // A lone file may lack root position keys; only the table's loader insists on them.
    anim.tracks[0].positions.clear();
    install.write("3d display/safs/rotations.saf", as_text(write_paf(anim)));
    const size_t before = orb::base::tracked_total_size();
    PafAnimation* paf = load_paf("3d display\\pafs\\rotations.paf");
    const auto* keys = static_cast<const uint8_t*>(paf->keys);
    // The end of the last track's rotation keys, measured from the block's start: 16 tracks * 2
    // keys * 20 bytes = 640, with no gaps for the absent positions.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(paf->tracks[15].rot_keys + 2) - keys, 640);
    EXPECT_EQ(paf->tracks[0].pos_count, 0u);
    EXPECT_EQ(paf->tracks[0].pos_keys, nullptr);
    EXPECT_EQ(orb::base::tracked_total_size() - before, sizeof(PafAnimation) + 16 * sizeof(PafTrack) + 640);
    free_paf(paf);
}

TEST_F(AnimTable, OnStartAppliesTheSlotsRow) {
    struct Case {
        uint32_t slot;
        uint32_t next;
        uint32_t next2;
        uint32_t alt;
        uint8_t flags;
        bool clears_speed;
        bool clears_move;
    };
    const Case cases[] = {
        {13, 77, 77, 77, 1, false, false},                                       // next left alone, flag set
        {51, 77, 77, 77, 1, false, false},    {374, 0, 77, 77, 0, false, false}, // mirrored without the flag
        {342, 2, 77, 77, 0, false, false},                                       // unmirrored like 341
        {220, 273, 77, 221, 0, false, false}, {310, 77, 310, 77, 0, false, false},
        {150, 0, 77, 77, 0, true, false},     {345, 0, 77, 77, 0, true, true},
    };
    for (const Case& c : cases) {
        orb::match::MatchPlayer player{};
        // 77 marks a field as untouched, so a row expecting 77 means the slot must leave that
        // field alone.
        player.next_anim = player.next_overlay_anim = player.alt_next_anim = 77;
        player.vel_x = player.vel_y = 5;
        player.run_speed = 5 << 16;
        player.move_speed = 9;
        apply_anim_slot_start(player, c.slot);
        EXPECT_EQ(player.next_anim, c.next) << c.slot;
        EXPECT_EQ(player.next_overlay_anim, c.next2) << c.slot;
        EXPECT_EQ(player.alt_next_anim, c.alt) << c.slot;
        EXPECT_EQ(player.anim_flags, c.flags) << c.slot;
        EXPECT_EQ(player.run_speed == 0 && player.vel_x == 0 && player.vel_y == 0, c.clears_speed) << c.slot;
        // Checked apart from the running speed because slots differ: 150 stops the run but keeps
        // move_speed at 9, while 345 clears both.
        EXPECT_EQ(player.move_speed == 0, c.clears_move) << c.slot;
    }
    // Slots 374 and 342 both end with flags 0, so the flags cannot show whether a slot is
    // mirrored; the definition is asked directly.
    EXPECT_EQ(find_anim_slot_def(342)->mirrored, 0);
}

} // namespace
