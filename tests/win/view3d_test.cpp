/*
 * Checks how the 3D view turns angles and a display size into a centre and two focal factors, and
 * how points are projected through them. The view is one shared state, so the fixture resets it
 * before and after each test. A test first sets the angles, then projects points or reads view3d()
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "win/view3d.h"

namespace {

using namespace orb::win;

class View : public testing::Test {
protected:
    void SetUp() override { resetview3d(); }
    void TearDown() override { resetview3d(); }
};

TEST_F(View, AnglesOverTheWholeDisplay) {
    setview3dorigin(0, 0);
    setview3dangles(30, 20, 640, 480);
    EXPECT_EQ(view3d().centrex, 320);
    EXPECT_EQ(view3d().centrey, 240);
    // 30 degrees are 30 * 1024 / 360 = 85.3 steps of a 1024-step turn, cut to 85; 20 degrees give
    // 56.9, cut to 56.
    EXPECT_EQ(view3d().anglex, 85);
    EXPECT_EQ(view3d().angley, 56);
    // Half the size over the tangent of the angle; the vertical factor points up the screen.
    const double step = 2 * 3.14159265358979 / 1024;
    EXPECT_NEAR(view3d().focalx, 320 / std::tan(85 * step), 1.0);
    EXPECT_NEAR(view3d().focaly, -240 / std::tan(56 * step), 1.0);
    int32_t x = 0, y = 0;
    project3d(100, 50, 1000, &x, &y);
    EXPECT_EQ(x, 100 * view3d().focalx / 1000 + 320);
    EXPECT_EQ(y, 50 * view3d().focaly / 1000 + 240);
    EXPECT_LT(y, 240);
    // The origin moves the centre with it.
    setview3dorigin(10, 20);
    EXPECT_EQ(view3d().centrex, 330);
    EXPECT_EQ(view3d().centrey, 260);
}

TEST_F(View, PointsAtTheEyeAreMarkedBehind) {
    setview3dangles(30, 20, 640, 480);
    int32_t x = 0, y = 0;
    project3d(5, 5, 0, &x, &y);
    EXPECT_EQ(x, VIEW_OFF_SCREEN);
    EXPECT_EQ(y, VIEW_OFF_SCREEN);
    EXPECT_EQ(view3d().behind, 1u);
    project3d(5, 5, 10, &x, &y);
    EXPECT_EQ(view3d().behind, 1u); // until the caller clears it
    project3d(5, 5, -3, &x, &y);
    EXPECT_EQ(x, VIEW_OFF_SCREEN);
}

TEST_F(View, WithoutAVerticalAngleTheAspectGivesIt) {
    setview3d(85, 0, 640, 480);
    EXPECT_EQ(view3d().focaly, -view3d().focalx);
    EXPECT_NE(view3d().angley, 0);
    // The aspect is 16.16 fixed point, so 2 * 65536 doubles the vertical factor.
    view3d().aspect = 2 * 65536;
    setview3d(85, 0, 640, 480);
    EXPECT_EQ(view3d().focaly, -2 * view3d().focalx);
}

TEST_F(View, AnglesWithoutASineLeaveTheView) {
    setview3dangles(30, 20, 640, 480);
    const View3D before = view3d();
    // Steps 0 and 512 are no turn and half a turn, where the sine is zero. One such angle in the
    // pair is enough to leave the whole view as it was.
    for (const auto& angles : {std::pair{0, 56}, std::pair{512, 56}, std::pair{85, 512}}) {
        setview3d(angles.first, angles.second, 320, 200);
        EXPECT_EQ(view3d().focalx, before.focalx);
        EXPECT_EQ(view3d().focaly, before.focaly);
        EXPECT_EQ(view3d().centrex, before.centrex);
        EXPECT_EQ(view3d().anglex, before.anglex);
    }
}

} // namespace
