#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "motion_fixture.h"

namespace {

using namespace orb::match;
using namespace orb::players;

class MotionRun : public orbtest::MotionTest {};

TEST_F(MotionRun, Explore) {
    MatchPlayer& p = man(0, 0);
    p.x = -5000;
    p.y = 0;
    p.facing = 64;
    send(p, 5000, 0);
    for (int t = 0; t < 800; ++t) {
        tick({&p});
        if (t % 10 == 0)
            std::printf("t %3d x %6d y %5d f %3d sp %2d des %2d anim %3u fr %6.2f arr %u st %u\n", t, p.x, p.y,
                        p.facing, player_speed(p), p.desired_speed, p.anim_index, p.anim_frame / 65536.0,
                        p.arrived, p.ai_state);
    }
}

} // namespace
