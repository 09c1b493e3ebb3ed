// The hardware display's match frame, drawn by the match's own render frame on the headless device: two runs
// show the same picture, each scene the picture it was looked at in. At a human set shot the kick gauge's
// bars lie whole over the power track at the screen's foot and nothing else changes when the gauge goes; a
// scene that starts a match of its own (a human under a long kick) is still drawn by the hardware display.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/support.h"

namespace {

struct FrameCase {
    const char* scene;
    const char* checksum; // a guard against unnoticed change: the frame as it was looked at
    bool gauge;           // the kick gauge is up
};

TEST(HardwareMatchFrame, EachSceneDrawsItsPictureTheSameEveryRun) {
    const FrameCase cases[] = {
        {"setshot", "a42ee2d2c588ec81", true},
        // The human's man under the ball with his controller's ring and the yellow ring of the mark (a
        // ring, open in the middle, not the carrier's filled pip), the ball in the air above; a frame left
        // to the software display showed the bare navy of the cleared screen, and a free ball stood where
        // it was last held.
        {"human_under_ball", "b5611bb72b7a720a", false},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.scene);
        std::string outputs[2], pictures[2];
        for (int run = 0; run < 2; ++run) {
            orbtest::TempDir scratch;
            const auto result = orbtest::run_process(orbtest::built_program("hw_match_frame_probe"),
                                                     {c.scene, scratch.path()}, {}, 300000);
            ASSERT_EQ(result.exit_code, 0) << result.err;
            outputs[run] = result.out;
            pictures[run] = orbtest::read_file(scratch.path() + "/hw-" + c.scene + ".png");
            ASSERT_FALSE(pictures[run].empty());
        }
        EXPECT_EQ(pictures[0], pictures[1]) << "the same bytes every run";
        char checksum[17] = {};
        int gauge = 0, elsewhere = 0, track = 0, area = 0;
        const size_t at = outputs[0].find("checksum ");
        ASSERT_NE(at, std::string::npos) << outputs[0];
        ASSERT_EQ(std::sscanf(outputs[0].c_str() + at,
                              "checksum %16s size 640x480 gauge %d elsewhere %d track %d of %d", checksum,
                              &gauge, &elsewhere, &track, &area),
                  5)
            << outputs[0];
        EXPECT_STREQ(checksum, c.checksum);
        EXPECT_EQ(elsewhere, 0) << "the gauge draws nowhere else";
        if (!c.gauge)
            continue;
        EXPECT_GT(gauge, 5000) << "the gauge's panel and bars";
        // Each bar is a quad of two faces: with one face lost the track shows as a wedge, half of it.
        EXPECT_GE(track, area * 99 / 100) << track << " of " << area;
    }
}

} // namespace
