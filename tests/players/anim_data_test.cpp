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
    ASSERT_TRUE(assetgen::write_models(install.path()));
    ASSERT_TRUE(assetgen::write_anims(install.path()));
    std::string report;
    const int breaches = assetgen::run_anim_check(install.path(), report);
    EXPECT_EQ(breaches, 0) << report;
    EXPECT_NE(report.find("files 231"), std::string::npos);
    host::set_install_dir("");
}

// A walk whose feet never step and a turn that never turns are caught.
TEST(AnimData, CheckReportsMotionThatBreaksTheRules) {
    orbtest::TempDir install;
    ASSERT_TRUE(assetgen::write_models(install.path()));
    ASSERT_TRUE(assetgen::write_anims(install.path()));
    for (const auto& [stem, frames] : {std::pair<std::string, uint32_t>{"L_walk_nb", 20}, {"L_turn2", 37}}) {
        const auto bytes = orb::players::write_paf(orbtest::standing_anim(frames));
        for (const char* folder : {"safs/", "pafs/"})
            install.write(std::string("3d display/") + folder + stem + (folder[0] == 's' ? ".saf" : ".paf"),
                          std::string(bytes.begin(), bytes.end()));
    }
    std::string report;
    EXPECT_GT(assetgen::run_anim_check(install.path(), report), 0);
    EXPECT_NE(report.find("BREACH gait slot 1 "), std::string::npos) << report;
    EXPECT_NE(report.find("BREACH turn slot 123 "), std::string::npos) << report;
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
