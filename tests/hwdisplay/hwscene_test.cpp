// The 3D ground of the built data tree drawn on the headless device for every ground, the dull day, the
// floodlit night, the moon and the grand final: every model the scene names loads, the pictures are not
// empty and differ from case to case, and a second run draws the same pixels; the last two are a match
// in progress, both teams and the umpires posed in their models by day and at night.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/support.h"

namespace {

using orbtest::lines_of;

TEST(HardwareSceneProbe, EveryGroundDrawsTheSameEveryRun) {
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 2; ++run) {
        orbtest::TempDir scratch;
        const auto result =
            orbtest::run_process(orbtest::built_program("hwscene_probe"),
                                 {orbtest::bin_dir(), scratch.path()}, {{"ORB99_HOST", "headless"}}, 300000);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err.find("cannot read"), std::string::npos) << result.err;
        runs.push_back(lines_of(result.out));
    }
    EXPECT_EQ(runs[0], runs[1]);
    ASSERT_EQ(runs[0].size(), 13u);
    std::set<std::string> sums;
    for (const std::string& line : runs[0])
        sums.insert(line.substr(line.find(' ') + 1, 16));
    EXPECT_EQ(sums.size(), runs[0].size()) << "each ground, weather and occasion looks different";
}

} // namespace
