// The frame probe: each scene of the table renders to a PNG with a checksum that two runs agree on, and
// the frame shows the men (pixels of both kits, the umpires and the ball's colours).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "match_frame_scenes.h"
#include "support/child_process.h"
#include "support/support.h"

TEST(MatchFrameProbe, EveryScenesFrameIsWrittenAndTwoRunsAgree) {
    const std::string probe = orbtest::built_program("match_frame_probe");
    const std::vector<orbtest::FrameScene>& scenes = orbtest::frame_scenes();
    // A few scenes at a time, each scene's two runs one after the other (both write its picture).
    std::vector<std::pair<orbtest::ProcessResult, orbtest::ProcessResult>> runs(scenes.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker)
        workers.emplace_back([&] {
            for (size_t i = next++; i < scenes.size(); i = next++)
                runs[i] = {orbtest::run_process(probe, {scenes[i].name}),
                           orbtest::run_process(probe, {scenes[i].name})};
        });
    for (std::thread& worker : workers)
        worker.join();
    std::map<std::string, int> paints;
    for (size_t i = 0; i < scenes.size(); ++i) {
        const orbtest::FrameScene& scene = scenes[i];
        const auto& [first, second] = runs[i];
        ASSERT_EQ(first.exit_code, 0) << scene.name << ": " << first.err;
        EXPECT_EQ(first.out, second.out) << scene.name;
        EXPECT_NE(first.out.find(std::string("scene ") + scene.name + " checksum "), std::string::npos);
        int home = 0, away = 0, umpires = 0, ball = 0, grass = 0, lines = 0, paint = 0, ring = 0;
        const size_t at = first.out.find(" home ");
        ASSERT_NE(at, std::string::npos) << first.out;
        ASSERT_EQ(std::sscanf(first.out.c_str() + at,
                              " home %d away %d umpires %d ball %d grass %d lines %d paint %d ring %d", &home,
                              &away, &umpires, &ball, &grass, &lines, &paint, &ring),
                  8);
        const std::string name = scene.name;
        paints[name] = paint;
        // The men are specks from the overview's height; the human's shot at goal has no opponent near.
        if (name != "overview") {
            EXPECT_GT(home, 200) << scene.name;
        }
        if (name != "overview" && name != "human_kick") {
            EXPECT_GT(away, 200) << scene.name;
        }
        // The human's acts show the ball by his man.
        if (name.rfind("human_", 0) == 0) {
            EXPECT_GT(ball, 0) << scene.name;
        }
        // Grass under the scene, the markings on it; the rings only in the set-play phase.
        EXPECT_GT(grass, 640 * 480 / 4) << scene.name;
        EXPECT_GT(lines, 100) << scene.name;
        EXPECT_EQ(ring > 200, name == "setplay") << scene.name;
        // The close view frames one man; only the bounce is sure to hold the field umpire and the ball.
        if (name == "bounce") {
            EXPECT_GT(umpires, 20) << scene.name;
            EXPECT_GT(ball, 0) << "the ball is up at the bounce";
        }
        EXPECT_TRUE(std::filesystem::exists(orbtest::bin_dir() + "/screenshots/" + scene.name + ".png"));
    }
    // The overview shows every logo; with the switch off none is drawn.
    EXPECT_GT(paints["overview"], 300);
    EXPECT_LE(paints["bounce_nologo"], paints["bounce"]);
    EXPECT_NE(orbtest::run_process(probe, {"no such scene"}).exit_code, 0);
}
