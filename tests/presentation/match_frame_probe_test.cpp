// The frame probe: each scene of the table renders to a PNG with a checksum that two runs agree on, and
// the frame shows the men (pixels of both kits, the umpires and the ball's colours).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "match_frame_scenes.h"
#include "support/child_process.h"
#include "support/support.h"

TEST(MatchFrameProbe, EveryScenesFrameIsWrittenAndTwoRunsAgree) {
    const std::string probe = orbtest::built_program("match_frame_probe");
    for (const orbtest::FrameScene& scene : orbtest::frame_scenes()) {
        const auto first = orbtest::run_process(probe, {scene.name});
        const auto second = orbtest::run_process(probe, {scene.name});
        ASSERT_EQ(first.exit_code, 0) << scene.name << ": " << first.err;
        EXPECT_EQ(first.out, second.out) << scene.name;
        EXPECT_NE(first.out.find(std::string("scene ") + scene.name + " checksum "), std::string::npos);
        int home = 0, away = 0, umpires = 0, ball = 0;
        const size_t at = first.out.find(" home ");
        ASSERT_NE(at, std::string::npos) << first.out;
        ASSERT_EQ(std::sscanf(first.out.c_str() + at, " home %d away %d umpires %d ball %d", &home, &away,
                              &umpires, &ball),
                  4);
        EXPECT_GT(home, 200) << scene.name;
        EXPECT_GT(away, 200) << scene.name;
        // The close view frames one man; only the bounce is sure to hold the field umpire and the ball.
        if (std::string(scene.name) == "bounce") {
            EXPECT_GT(umpires, 20) << scene.name;
            EXPECT_GT(ball, 0) << "the ball is up at the bounce";
        }
        EXPECT_TRUE(
            std::filesystem::exists(std::string(ORB99_TEST_BIN_DIR) + "/screenshots/" + scene.name + ".png"));
    }
    EXPECT_NE(orbtest::run_process(probe, {"no such scene"}).exit_code, 0);
}
