#include <cmath>

#include <gtest/gtest.h>

#include "match/field.h"
#include "match_fixture.h"

using namespace orb::match;

namespace {

class FieldGeometry : public testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        build_field_tables();
    }
};

TEST_F(FieldGeometry, BoundaryTablesFollowTheOval) {
    const auto& width = field_state.field_half_width;
    const auto& length = field_state.field_half_length;
    EXPECT_EQ(width[0], 16384);
    EXPECT_EQ(width[64], 16370);
    EXPECT_EQ(width[1250], 9521);
    EXPECT_EQ(width[1535], 591);
    EXPECT_EQ(width[1536], 0);
    EXPECT_EQ(length[0], 24576);
    EXPECT_EQ(length[500], 21447);
    EXPECT_EQ(length[595], 20002);
    EXPECT_EQ(length[1023], 1086);
    EXPECT_EQ(length[1024], 0);
    EXPECT_EQ(boundary_half_width(-1024), 16370);
    EXPECT_EQ(boundary_half_width(30000), 0);
    EXPECT_EQ(boundary_half_length(16400), 0);
}

TEST_F(FieldGeometry, InsideTestCountsTheBoundaryAsInside) {
    struct Case {
        int16_t x, y;
        int inside;
    };
    const Case cases[] = {
        {0, 0, 1},         {24576, 0, 1},     {-24576, 0, 1},      {0, 16384, 1},    {0, -16384, 1},
        {24577, 0, 0},     {0, 16385, 0},     {20000, 9521, 1},    {20000, 9530, 0}, {-20000, -9530, 0},
        {17378, 11585, 1}, {32767, 32767, 0}, {-32768, -32768, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inside_field(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(FieldGeometry, ClampFitsTheAxisNearerTheSideFirst) {
    struct Case {
        int16_t x, y, want_x, want_y;
    };
    const Case cases[] = {
        {30000, 0, 24576, 0},
        // |y| above 8192: y is fitted to the half-width at x first, and x then fits as it stands.
        {20000, 12000, 20000, 9521},
        // |y| up to 8192: x is fitted first.
        {24000, 8000, 21447, 8000},
        {-24000, -8000, -21447, -8000},
        {0, -20000, 0, -16384},
        {100, -100, 100, -100},
        // A far corner: y comes to 0 at the end of the oval, then x stops there.
        {-32768, -32768, -24576, 0},
        {32767, 9000, 24576, 0},
    };
    for (const Case& c : cases) {
        int16_t x = c.x;
        int16_t y = c.y;
        clamp_to_field(x, y);
        EXPECT_EQ(x, c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(y, c.want_y) << c.x << "," << c.y;
    }
}

TEST_F(FieldGeometry, ClampLeavesInsidePointsAloneAndIsStable) {
    for (int32_t px = -30000; px <= 30000; px += 977) {
        for (int32_t py = -20000; py <= 20000; py += 613) {
            int16_t x = static_cast<int16_t>(px);
            int16_t y = static_cast<int16_t>(py);
            // A point a unit inside the oval (or more) keeps its place.
            const double scale = 1.0 + 2.0 / 16384.0;
            const bool well_inside = (px * scale) * (px * scale) / (24576.0 * 24576.0) +
                                         (py * scale) * (py * scale) / (16384.0 * 16384.0) <=
                                     1.0;
            clamp_to_field(x, y);
            if (well_inside) {
                EXPECT_EQ(x, px);
                EXPECT_EQ(y, py);
            }
            EXPECT_LE(std::abs(x), 24576);
            EXPECT_LE(std::abs(y), 16384);
            const int16_t once_x = x;
            const int16_t once_y = y;
            clamp_to_field(x, y);
            EXPECT_EQ(x, once_x) << px << "," << py;
            EXPECT_EQ(y, once_y) << px << "," << py;
        }
    }
}

// A mover at the origin running along +y at `speed`, towards `target`.
MatchPlayer& mover(uint16_t speed, int16_t target_x, int16_t target_y) {
    MatchPlayer& a = team_player(0, 0);
    a.x = 0;
    a.y = 0;
    a.steer_facing = 0;
    set_player_speed(a, speed);
    a.target_x = target_x;
    a.target_y = target_y;
    return a;
}

MatchPlayer& other(int16_t x, int16_t y, uint16_t heading, uint16_t speed, int16_t target_x = 0,
                   int16_t target_y = 0) {
    MatchPlayer& b = team_player(1, 0);
    b.x = x;
    b.y = y;
    b.steer_facing = heading;
    set_player_speed(b, speed);
    b.target_x = target_x;
    b.target_y = target_y;
    return b;
}

TEST_F(FieldGeometry, SideStepPointsStandAcrossTheBearing) {
    MatchPlayer& a = mover(4, 0, 5000);
    MatchPlayer& b = other(0, 1000, 0, 0);
    side_step_points(a, &b, 0, 1000);
    EXPECT_EQ(field_state.side_step_left.x, -340);
    EXPECT_EQ(field_state.side_step_left.y, 1000);
    EXPECT_EQ(field_state.side_step_right.x, 340);
    EXPECT_EQ(field_state.side_step_right.y, 1000);
    side_step_points(a, nullptr, 0, 1000);
    EXPECT_EQ(field_state.side_step_left.x, 0);
    EXPECT_EQ(field_state.side_step_left.y, 0);
    EXPECT_EQ(field_state.side_step_right.x, 0);
    EXPECT_EQ(field_state.side_step_right.y, 0);
}

TEST_F(FieldGeometry, MoverSteersRoundAStandingPlayerOnTheShorterSide) {
    MatchPlayer& a = mover(4, 2000, 3000);
    const MatchPlayer& b = other(0, 1000, 0, 0);
    collision_check(a, b);
    EXPECT_EQ(a.detouring, 1);
    EXPECT_EQ(a.detour_x, 340);
    EXPECT_EQ(a.detour_y, 1000);
    EXPECT_EQ(a.target_x, 340);
    EXPECT_EQ(a.target_y, 1000);
    EXPECT_EQ(a.to_target_x, 340);
    EXPECT_EQ(a.to_target_y, 1000);
    EXPECT_EQ(a.saved_target_x, 2000);
    EXPECT_EQ(a.saved_target_y, 3000);

    // Still detouring: the target from before the first detour is kept.
    a.y = 100;
    collision_check(a, b);
    EXPECT_EQ(a.detouring, 1);
    EXPECT_EQ(a.saved_target_x, 2000);
    EXPECT_EQ(a.saved_target_y, 3000);

    // The other way round the target lies to the left.
    MatchPlayer& c = mover(4, -2000, 3000);
    c.detouring = 0;
    collision_check(c, b);
    EXPECT_EQ(c.detour_x, -340);
    EXPECT_EQ(c.detour_y, 1000);
}

TEST_F(FieldGeometry, DetoursOnlyWithinTheAvoidanceRange) {
    // A standing man straight ahead is rounded from 512 to 2560 away, both edges included.
    struct Case {
        const char* name;
        uint16_t mover_speed;
        uint16_t mover_flags;
        int16_t other_y;
        bool detour;
    };
    const Case cases[] = {
        {"too near", 4, 0, 511, false},
        {"at the inner edge", 4, 0, 512, true},
        {"at the outer edge", 4, 0, 2560, true},
        {"too far", 4, 0, 2561, false},
        {"owned by an animation", 4, 0x80, 1000, false},
        {"mover standing", 0, 0, 1000, false},
    };
    for (const Case& c : cases) {
        orbtest::reset_match_world();
        MatchPlayer& a = mover(c.mover_speed, 0, 5000);
        a.flags = c.mover_flags;
        const MatchPlayer& b = other(0, c.other_y, 0, 0);
        collision_check(a, b);
        EXPECT_EQ(a.detouring, c.detour ? 1 : 0) << c.name;
        if (c.detour) {
            EXPECT_NE(a.detour_x, NO_DETOUR) << c.name;
        } else {
            EXPECT_EQ(a.detour_x, NO_DETOUR) << c.name;
            EXPECT_EQ(a.target_y, 5000) << c.name;
        }
    }
}

TEST_F(FieldGeometry, FollowerIsLeftAloneOrFallsInOrPasses) {
    // Slower than the player ahead on the same heading: nothing.
    MatchPlayer& a = mover(3, 0, 10000);
    collision_check(a, other(0, 1000, 0, 5, 0, 12000));
    EXPECT_EQ(a.detouring, 0);

    // Faster, with the leader going the same way: he takes the leader's pace.
    orbtest::reset_match_world();
    MatchPlayer& b = mover(8, 0, 10000);
    MatchPlayer& leader = other(0, 1000, 0, 4, 0, 12000);
    leader.move_speed = 4;
    leader.speed_percent = 55;
    collision_check(b, leader);
    EXPECT_EQ(b.detouring, 0);
    EXPECT_EQ(b.move_speed, 4);
    EXPECT_EQ(b.speed_percent, 55);

    // Faster, with the leader stopping short of the follower's target: round the catching point
    // 660 / 4 = 165 ticks ahead, 1000 + 165 × 4 along +y.
    orbtest::reset_match_world();
    MatchPlayer& c = mover(8, -500, 10000);
    collision_check(c, other(0, 1000, 0, 4, 0, 3000));
    EXPECT_EQ(c.detouring, 1);
    EXPECT_EQ(c.detour_x, -340);
    EXPECT_EQ(c.detour_y, 1660);

    // Faster but arriving before he closes up: nothing.
    orbtest::reset_match_world();
    MatchPlayer& d = mover(8, 0, 1200);
    collision_check(d, other(0, 1000, 0, 4, 0, 3000));
    EXPECT_EQ(d.detouring, 0);
}

TEST_F(FieldGeometry, HeadOnPlayersPassAtTheirMeetingPoint) {
    // Equal speeds: they meet halfway along the 1660-unit gap, 830 short of B.
    MatchPlayer& a = mover(4, 0, 5000);
    collision_check(a, other(0, 2000, 128, 4));
    EXPECT_EQ(a.detouring, 1);
    EXPECT_EQ(a.detour_x, 340);
    EXPECT_EQ(a.detour_y, 1170);

    // A target short of the meeting: nothing.
    orbtest::reset_match_world();
    MatchPlayer& b = mover(4, 0, 1500);
    collision_check(b, other(0, 2000, 128, 4));
    EXPECT_EQ(b.detouring, 0);
}

TEST_F(FieldGeometry, CrossingPathsMeetWhereTheLawOfSinesPutsThem) {
    // A runs along +y, B along -x from (1000, 1000): both reach (0, 1000) after 1000 units.
    MatchPlayer& a = mover(4, 0, 5000);
    collision_check(a, other(1000, 1000, 192, 4));
    EXPECT_EQ(a.detouring, 1);
    EXPECT_EQ(a.detour_x, -339);
    EXPECT_EQ(a.detour_y, 1000);

    struct Case {
        const char* name;
        uint16_t heading;
        uint16_t speed;
    };
    const Case misses[] = {
        {"B running away", 64, 4},
        {"B parallel", 0, 4},
        {"B arriving far later", 192, 1},
    };
    for (const Case& c : misses) {
        orbtest::reset_match_world();
        MatchPlayer& m = mover(4, 0, 5000);
        collision_check(m, other(1000, 1000, c.heading, c.speed));
        EXPECT_EQ(m.detouring, 0) << c.name;
        EXPECT_EQ(m.target_y, 5000) << c.name;
    }
}

// A walk back cut by the field's edge ends no farther from the mark than its length: fitted back into play
// along the edge, a point could end farther off, and a free kick's taker sent there stands beyond the reach
// of his mark.
TEST_F(FieldGeometry, AWalkBackNeverEndsFartherThanItsLength) {
    struct Case {
        int32_t mark_x, mark_y;
    };
    const Case cases[] = {{-21000, -8233}, {-18909, 10267}, {-19898, -9386}, {21000, 8233}, {0, 0}};
    for (const Case& c : cases) {
        for (int away = 0; away < 256; away += 4) {
            int32_t x = 0;
            int32_t y = 0;
            walk_back_point(c.mark_x, c.mark_y, static_cast<uint8_t>(away), 1792, x, y);
            const double d = std::hypot(double(x - c.mark_x), double(y - c.mark_y));
            EXPECT_LE(d, 1792 + 32) << c.mark_x << "," << c.mark_y << " away " << away << " -> " << x << ","
                                    << y;
        }
    }
}

// A taker walking to his walk back stops within 42 of it in x and in y, or 84 when he was standing arrived
// as he set off. Near the side boundary the walk back must keep that box in the field: clamped onto the
// line itself, he stood over it and kicked from outside the field (a free kick of seed 4425 whose mark was
// (5247, -15980)). Marks on the line and just inside it, along both sides and into the corners, every way.
TEST_F(FieldGeometry, AWalkBackNearTheSideKeepsTheTakersReachInTheField) {
    constexpr int32_t reach = 84;
    struct Case {
        int32_t mark_x, mark_y;
    };
    const Case cases[] = {
        {5247, -15980},  {0, 16384},       {0, -16300},   {-3000, 16250}, {9000, -15200}, {-12000, 14297},
        {15000, -12900}, {-18000, -11100}, {20000, 9500}, {-21500, 7900}, {22500, -6500}, {-23000, 5700},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(inside_field(static_cast<int16_t>(c.mark_x), static_cast<int16_t>(c.mark_y)), 1)
            << c.mark_x << "," << c.mark_y;
        for (int away = 0; away < 256; away += 4) {
            int32_t x = 0;
            int32_t y = 0;
            walk_back_point(c.mark_x, c.mark_y, static_cast<uint8_t>(away), 1792, x, y);
            for (const int sx : {-1, 1})
                for (const int sy : {-1, 1})
                    EXPECT_EQ(inside_field(static_cast<int16_t>(x + sx * reach),
                                           static_cast<int16_t>(y + sy * reach)),
                              1)
                        << c.mark_x << "," << c.mark_y << " away " << away << " -> " << x << "," << y;
        }
    }

    // A walk back clear of the boundary by more than that reach stays where the mark and its bearing put it.
    struct Kept {
        int32_t mark_x, mark_y;
        uint8_t away;
        int32_t want_x, want_y;
    };
    const Kept kept[] = {
        {0, -14000, 128, 0, -15792}, // 592 inside the side line
        {5247, -12000, 128, 5247, -13792},
        {-8000, 13500, 0, -8000, 15292}, // about 200 inside
        {0, 0, 64, 1792, 0},
    };
    for (const Kept& k : kept) {
        int32_t x = 0;
        int32_t y = 0;
        walk_back_point(k.mark_x, k.mark_y, k.away, 1792, x, y);
        EXPECT_EQ(x, k.want_x) << k.mark_x << "," << k.mark_y << " away " << int{k.away};
        EXPECT_EQ(y, k.want_y) << k.mark_x << "," << k.mark_y << " away " << int{k.away};
    }
}

} // namespace
