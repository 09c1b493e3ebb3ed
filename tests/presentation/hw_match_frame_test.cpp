// The hardware display's match frame at a human set shot, drawn by the match's own render frame on the
// headless device: the kick gauge's bars lie whole over the power track at the screen's foot, nothing
// else changes when the gauge goes, and two runs show the same picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/support.h"

namespace {

TEST(HardwareMatchFrame, TheSetShotDrawsTheKickGaugeWholeTheSameEveryRun) {
    std::string outputs[2], pictures[2];
    for (int run = 0; run < 2; ++run) {
        orbtest::TempDir scratch;
        const auto result = orbtest::run_process(orbtest::built_program("hw_match_frame_probe"),
                                                 {"setshot", scratch.path()}, {}, 300000);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        outputs[run] = result.out;
        pictures[run] = orbtest::read_file(scratch.path() + "/hw-setshot.png");
        ASSERT_FALSE(pictures[run].empty());
    }
    EXPECT_EQ(pictures[0], pictures[1]) << "the same bytes every run";
    char checksum[17] = {};
    int gauge = 0, elsewhere = 0, track = 0, area = 0;
    const size_t at = outputs[0].find("checksum ");
    ASSERT_NE(at, std::string::npos) << outputs[0];
    ASSERT_EQ(std::sscanf(outputs[0].c_str() + at,
                          "checksum %16s size 640x480 gauge %d elsewhere %d track %d of %d", checksum, &gauge,
                          &elsewhere, &track, &area),
              5)
        << outputs[0];
    // A guard against unnoticed change: this frame as it was looked at.
    EXPECT_STREQ(checksum, "5f4795d271363a36");
    EXPECT_GT(gauge, 5000) << "the gauge's panel and bars";
    EXPECT_EQ(elsewhere, 0) << "the gauge draws nowhere else";
    // Each bar is a quad of two faces: with one face lost the track shows as a wedge, half of it.
    EXPECT_GE(track, area * 99 / 100) << track << " of " << area;
}

} // namespace
