#include <gtest/gtest.h>

#include <string>

#include "assetgen/anim_check.h"
#include "assetgen/anim_design.h"
#include "assetgen/figure.h"
#include "assetgen/figure_body.h"
#include "host/paths.h"
#include "hwdisplay/model_file.h"
#include "players/anim_table.h"
#include "players/standing_anim.h"
#include "support/support.h"

namespace {

// The generated animations and player model, read back through the game's loader and sampler: contact
// heights at every size, turn yaws, gait slide and phase, root travel.
TEST(AnimData, GeneratedTreePassesTheCheck) {
    orbtest::TempDir install;
    ASSERT_TRUE(assetgen::write_player_model(install.path()));
    ASSERT_TRUE(assetgen::write_anims(install.path()));
    std::string report;
    const int breaches = assetgen::run_anim_check(install.path(), report);
    EXPECT_EQ(breaches, 0) << report;
    EXPECT_NE(report.find("files 231"), std::string::npos);
    host::set_install_dir("");
}

// A walk whose feet never step, a turn that never turns, a leap part that does not start where the part
// before ends, and a man sunk into the ground are caught.
TEST(AnimData, CheckReportsMotionThatBreaksTheRules) {
    orbtest::TempDir install;
    ASSERT_TRUE(assetgen::write_player_model(install.path()));
    ASSERT_TRUE(assetgen::write_anims(install.path()));
    orb::players::AnimFileData sunk = orbtest::standing_anim(107);
    for (auto& key : sunk.tracks[0].positions)
        key.p[1] = 60;
    const std::pair<std::string, orb::players::AnimFileData> files[] = {
        {"L_walk_nb", orbtest::standing_anim(20)},
        {"L_turn2", orbtest::standing_anim(37)},
        {"L_part2catch7", orbtest::standing_anim(7)},
        {"L_idle1", sunk}};
    for (const auto& [stem, anim] : files) {
        const auto bytes = orb::players::write_paf(anim);
        for (const char* folder : {"safs/", "pafs/"})
            install.write(std::string("3d display/") + folder + stem + (folder[0] == 's' ? ".saf" : ".paf"),
                          std::string(bytes.begin(), bytes.end()));
    }
    std::string report;
    EXPECT_GT(assetgen::run_anim_check(install.path(), report), 0);
    EXPECT_NE(report.find("BREACH gait slot 1 "), std::string::npos) << report;
    EXPECT_NE(report.find("BREACH turn slot 123 "), std::string::npos) << report;
    EXPECT_NE(report.find("BREACH slot 223 ends "), std::string::npos) << report;
    EXPECT_NE(report.find("BREACH file L_idle1 puts point"), std::string::npos) << report;
    host::set_install_dir("");
}

TEST(AnimData, BuilderWritesTheSameBytesEachRun) {
    const auto first = assetgen::design_anim_files();
    const auto second = assetgen::design_anim_files();
    ASSERT_EQ(first.size(), 231u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].stem;
    EXPECT_EQ(orb::hwdisplay::write_model_file(assetgen::player_model()),
              orb::hwdisplay::write_model_file(assetgen::player_model()));
}

} // namespace
