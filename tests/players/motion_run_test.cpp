// Scripted runs with the test as the AI: men sent about the field walk, run, turn and stop on their
// points with their feet in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "competition/competition.h"
#include "match/interchange.h"
#include "motion_fixture.h"
#include "support/png.h"

namespace {

using namespace orb::match;
using namespace orb::players;

class MotionRun : public orbtest::MotionTest {
protected:
    static bool is_idle(uint32_t anim) { return anim == 0 || (anim >= 194 && anim <= 218); }
    static int gait_of(uint32_t anim) {
        if (is_idle(anim))
            return 0;
        return anim >= 1 && anim <= 4 ? static_cast<int>(anim) : -1;
    }
    static int32_t to_24_8(int16_t whole, uint16_t fraction) {
        return (int32_t{whole} << 8) | (fraction >> 8);
    }
};

TEST_F(MotionRun, RunsUpThroughTheGaitsAndStopsOnHisPoint) {
    MatchPlayer& p = man(0, 0);
    p.x = -5000;
    p.y = 0;
    p.facing = p.steer_facing = 64;
    send(p, 5000, 0);
    std::vector<int> gaits;
    int changes_between_gaits = 0;
    int carried = 0;
    for (int t = 0; t < 800 && !(p.arrived != 0 && is_idle(p.anim_index)); ++t) {
        const uint32_t before = p.anim_index;
        tick({&p});
        const int g = gait_of(p.anim_index);
        if (g >= 0 && (gaits.empty() || gaits.back() != g))
            gaits.push_back(g);
        // A change from one moving gait to another keeps the stride's phase.
        if (before != p.anim_index && gait_of(before) > 0 && g > 0) {
            ++changes_between_gaits;
            if (p.anim_frame != 0)
                ++carried;
        }
    }
    ASSERT_GE(gaits.size(), 5u);
    EXPECT_EQ(std::vector<int>(gaits.begin(), gaits.begin() + 5), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(gaits.back(), 0);
    EXPECT_GT(changes_between_gaits, 3);
    EXPECT_EQ(carried, changes_between_gaits);
    EXPECT_LE(std::abs(p.x - 5000), 42);
    EXPECT_LE(std::abs(p.y), 42);
    EXPECT_EQ(p.arrived, 1u);
    EXPECT_EQ(player_speed(p), 0);
}

// At a steady speed in each gait, a planted foot stays where it was put down.
TEST_F(MotionRun, PlantedFeetDoNotSlide) {
    struct Case {
        int gait;
        uint16_t percent; // of a top speed of 30
    };
    for (const Case c : {Case{1, 20}, Case{2, 40}, Case{3, 60}, Case{4, 90}}) {
        MatchPlayer& p = man(0, 0);
        double worst = 0;
        int stances = 0;
        for (int foot = 0; foot < 2; ++foot) {
            SetUp();
            p.x = -20000;
            p.y = 0;
            p.facing = p.steer_facing = 64;
            p.speed_percent = c.percent;
            send(p, 20000, 0);
            bool planted = false;
            double low = 0, high = 0;
            for (int t = 0; t < 400; ++t) {
                tick({&p});
                if (t < 150)
                    continue;
                ASSERT_EQ(p.anim_index, static_cast<uint32_t>(c.gait));
                int32_t point[3];
                get_anim_point_position(nullptr, point, nullptr, p.anim_index,
                                        static_cast<uint32_t>(key_time(p.anim_frame)),
                                        foot == 0 ? BONE_LFOOT : BONE_RFOOT, (p.facing & 255) * 64);
                const double height_cm = point[1] / 655.36;
                const double along_cm = (to_24_8(p.x, p.x_frac) + point[0]) / 655.36;
                if (height_cm <= 3.0) {
                    if (!planted)
                        low = high = along_cm;
                    low = std::min(low, along_cm);
                    high = std::max(high, along_cm);
                    planted = true;
                } else if (planted) {
                    worst = std::max(worst, high - low);
                    ++stances;
                    planted = false;
                }
            }
        }
        EXPECT_GE(stances, 2) << "gait " << c.gait;
        EXPECT_LT(worst, 5.0) << "gait " << c.gait;
        std::printf("gait %d: planted feet move at most %.2f cm over %d stances\n", c.gait, worst, stances);
    }
}

TEST_F(MotionRun, TurnsRoundOnTheSpotForATargetBehind) {
    MatchPlayer& p = man(0, 0);
    p.x = 0;
    p.y = 0;
    p.facing = p.steer_facing = 64;
    send(p, -3000, 0);
    bool turned = false;
    for (int t = 0; t < 60; ++t) {
        tick({&p});
        turned = turned || p.anim_index == 123;
        if (p.anim_index == 123) {
            EXPECT_EQ(p.x, 0); // turns where he stands
        }
    }
    EXPECT_TRUE(turned);
    EXPECT_LE(angle_difference(static_cast<uint8_t>(p.facing), 192), 8);
    EXPECT_LT(p.x, -50);
}

// Sent to a mark behind him, he walks back onto it facing away from it, moved by the walk-back's steps.
TEST_F(MotionRun, WalksBackOntoAMarkBehindHim) {
    MatchPlayer& p = man(0, 0);
    p.x = 0;
    p.y = 0;
    p.facing = p.steer_facing = 64;
    send(p, -1500, 0);
    int back_ticks = 0;
    for (int t = 0; t < 600; ++t) {
        update_players_motion();
        steer_player(p, 42);
        if (p.arrived == 0) {
            p.steer_facing = static_cast<uint8_t>(angle_to(p.to_target_x, p.to_target_y) + 128);
            if (is_walking_back_anim(p.anim_index) == 0)
                set_player_anim(p, ANIM_WALK_BACK_REQUEST, 0, 1.0);
        } else if (is_walking_back_anim(p.anim_index) != 0) {
            set_player_anim(p, 0, 0, 1.0);
        }
        update_player_steering(p);
        if (is_walking_back_anim(p.anim_index) != 0) {
            ++back_ticks;
            EXPECT_EQ(p.facing, 64);
            EXPECT_EQ(player_speed(p), 0);
        }
        if (p.arrived != 0 && t > 10)
            break;
    }
    EXPECT_GT(back_ticks, 100);
    EXPECT_LE(std::abs(p.x + 1500), 50);
    EXPECT_LE(std::abs(p.y), 5);
    EXPECT_EQ(p.facing, 64);
}

TEST_F(MotionRun, MenSentThroughEachOtherDoNotOverlap) {
    struct Case {
        int16_t ax, ay, bx, by;
    };
    for (const Case c : {Case{-2000, 0, 2000, 0}, Case{-2000, 30, 2000, -30}, Case{-2000, 0, 0, -2000}}) {
        SetUp();
        MatchPlayer& a = man(0, 0);
        MatchPlayer& b = man(1, 0);
        a.x = c.ax;
        a.y = c.ay;
        b.x = c.bx;
        b.y = c.by;
        a.facing = a.steer_facing = angle_to(-c.ax, -c.ay);
        b.facing = b.steer_facing = angle_to(-c.bx, -c.by);
        send(a, -c.ax, -c.ay);
        send(b, -c.bx, -c.by);
        int32_t closest = 1 << 30;
        for (int t = 0; t < 400; ++t) {
            tick({&a, &b});
            closest = std::min(closest, hypot_int(a.x - b.x, a.y - b.y));
        }
        EXPECT_GE(closest, 170) << c.ax << "," << c.ay;
        // Both still get where they were going.
        EXPECT_LE(octagonal_distance(a.x + c.ax, a.y + c.ay), 200);
        EXPECT_LE(octagonal_distance(b.x + c.bx, b.y + c.by), 200);
    }
}

// One tick whose list names a man twice (and so misses another) must not keep the missed man out of the
// contact index once the list is whole again: a man running at him, standing, must still go round him.
TEST_F(MotionRun, AManListedTwiceForATickLeavesNobodyOutAfterwards) {
    MatchPlayer& a = man(0, 0);
    MatchPlayer& b = man(1, 0);
    PlayerLists& lists = match_state.lists;
    lists.player_array[FIELD_POSITIONS] = player_ref(0, 0); // b's entry
    tick({});
    list_players();
    a.x = -2000;
    a.y = 0;
    b.x = b.target_x = 0;
    b.y = b.target_y = 0;
    a.facing = a.steer_facing = angle_to(4000, 0);
    send(a, 2000, 0);
    int32_t closest = 1 << 30;
    for (int t = 0; t < 400; ++t) {
        tick({&a});
        closest = std::min(closest, hypot_int(a.x - b.x, a.y - b.y));
    }
    EXPECT_GE(closest, 170);
    EXPECT_LE(octagonal_distance(a.x - 2000, a.y), 200);
}

// A running spoil's last part hands him, still owned by the leap, to the jog, whose first frame's event
// frees him. A man running into him there can slow him to a stand before that frame ends: the jog, stepped
// by his speed, then never reaches its event, and he must still be freed rather than left drifting on the
// leap's velocity with the AI passing him by.
TEST_F(MotionRun, ALeapLandingIntoAJogHeldUpByAManAheadIsStillFreed) {
    MatchPlayer& p = man(1, 13);
    MatchPlayer& q = man(0, 13);
    p.x = p.target_x = 0;
    p.y = p.target_y = 0;
    p.facing = p.steer_facing = 160;
    // Slow enough a man that the jog does not raise his speed.
    p.top_speed = 20;
    set_player_anim(p, 333, 6, 1.0);
    p.flags = PLAYER_FLAG_ONE_SHOT;
    set_player_speed(p, 5);
    p.vel_x = -5;
    p.vel_y = -5;
    for (int t = 0; t < 20 && p.anim_index != 2; ++t)
        tick({});
    ASSERT_EQ(p.anim_index, 2u);
    ASSERT_NE(p.flags & PLAYER_FLAG_ONE_SHOT, 0);
    // A man running at him from straight ahead, kept there tick after tick.
    int slowed_to_a_stand = 0;
    for (int t = 0; t < 30 && slowed_to_a_stand == 0; ++t) {
        q.x = static_cast<int16_t>(p.x + sin_mul(160, 175));
        q.y = static_cast<int16_t>(p.y + cos_mul(160, 175));
        q.facing = q.steer_facing = angle_to(p.x - q.x, p.y - q.y);
        set_player_anim(q, 2, 0, 1.0);
        set_player_speed(q, 20);
        send(q, p.x, p.y);
        tick({&q});
        slowed_to_a_stand += player_speed(p) == 0 ? 1 : 0;
    }
    ASSERT_GT(slowed_to_a_stand, 0) << "the man ahead never slowed him to a stand";
    EXPECT_EQ(p.anim_index, 2u);
    const int16_t x = p.x;
    const int16_t y = p.y;
    for (int t = 0; t < 186; ++t)
        tick({});
    EXPECT_EQ(p.flags & PLAYER_FLAG_ONE_SHOT, 0);
    EXPECT_LE(octagonal_distance(p.x - x, p.y - y), 200) << "drifted to " << p.x << "," << p.y;
    // Free again, he goes where he is sent.
    send(p, static_cast<int16_t>(p.x + 2000), p.y);
    const int16_t from = p.x;
    for (int t = 0; t < 186; ++t)
        tick({&p});
    EXPECT_GT(p.x - from, 1000);
}

TEST_F(MotionRun, OfficialsWalkWhereTheyAreSent) {
    const int16_t points[OFFICIAL_COUNT][2] = {
        {1500, 1500}, {-3000, 14000}, {3000, 14000}, {-20000, 2000}, {20000, -2000}};
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& u = official(i);
        u.target_x = points[i][0];
        u.target_y = points[i][1];
        u.arrived = 0;
        u.official_state = 0;
    }
    for (int t = 0; t < 1500; ++t) {
        update_officials_motion();
        for (int i = 0; i < OFFICIAL_COUNT; ++i) {
            MatchPlayer& u = official(i);
            if (u.arrived == 0)
                steer_player(u, 42);
            update_player_steering(u);
        }
    }
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        const MatchPlayer& u = official(i);
        EXPECT_EQ(u.arrived, 1u) << i;
        EXPECT_LE(std::abs(u.x - points[i][0]), 42) << i;
        EXPECT_LE(std::abs(u.y - points[i][1]), 42) << i;
        EXPECT_TRUE(is_idle(u.anim_index)) << i << " plays " << u.anim_index;
    }
    // The field umpire's hand point follows him, in centimetres.
    const HandPoint hand = umpire_hand_point();
    EXPECT_NEAR(hand.x, 1500 / 2.56, 60);
    EXPECT_NEAR(hand.y, 1500 / 2.56, 60);
    EXPECT_GT(hand.z, 50);

    // The point is the one of his pose at the officials' step, even when asked after he has moved on; a
    // point set by hand stands until the next step.
    MatchPlayer& umpire = official(0);
    refresh_umpire_hand_point();
    umpire.x = static_cast<int16_t>(umpire.x + 2000);
    umpire.facing = static_cast<uint16_t>((umpire.facing + 64) & 255);
    umpire.anim_frame += 3 << 16;
    const HandPoint asked_late = umpire_hand_point();
    EXPECT_EQ(asked_late.x, hand.x);
    EXPECT_EQ(asked_late.y, hand.y);
    EXPECT_EQ(asked_late.z, hand.z);
    set_umpire_hand_point(HandPoint{1, 2, 3});
    EXPECT_EQ(umpire_hand_point().y, 2);
    update_officials_motion();
    EXPECT_NEAR(umpire_hand_point().x, (1500 + 2000) / 2.56, 60);
}

// A player swapped for a bench man walks to the gate by himself, turns there, and the swap completes.
TEST_F(MotionRun, SwappedPlayerWalksToTheGate) {
    orb::teams::match_settings.bench_size = 2;
    match_state.globals.player_count_per_team = FIELD_POSITIONS + 2;
    for (int s = FIELD_POSITIONS; s < FIELD_POSITIONS + 2; ++s)
        man(0, s).off_field = 1;
    reset_interchange();
    MatchPlayer& leaving = man(0, 3);
    leaving.x = 3000;
    leaving.y = -4000;
    const uint8_t number = leaving.guernsey = 33;
    ASSERT_EQ(queue_swap(leaving, man(0, FIELD_POSITIONS)), 1);
    bool swapped = false;
    for (int t = 0; t < 3000 && !swapped; ++t) {
        update_players_motion();
        update_interchange();
        swapped = man(0, FIELD_POSITIONS).guernsey == number;
    }
    EXPECT_TRUE(swapped);
    EXPECT_EQ(man(0, FIELD_POSITIONS).off_field, 1u);
    EXPECT_EQ(man(0, 3).off_field, 0u);
    int32_t gx = 0, gy = 0;
    bench_gate(FIELD_POSITIONS, 2, gx, gy);
    EXPECT_LE(std::abs(man(0, FIELD_POSITIONS).x - gx), 64);
    EXPECT_LE(std::abs(man(0, FIELD_POSITIONS).y - gy), 64);
}

} // namespace

namespace {

// A picture of a run from a standstill to a sprint with a sharp turn, drawn from the match's own
// animation state: the figure every 8 ticks (side view, his own frame), and the ground track seen from
// above with his feet every tick (dark while planted) and his facing every 8 ticks. Written to the file
// that ORB99_STRIP_PNG names.
class StickStrip : public orbtest::MotionTest {};

TEST_F(StickStrip, RunWithASharpTurn) {
    MatchPlayer& p = man(0, 0);
    p.x = -6000;
    p.y = -2000;
    p.facing = p.steer_facing = 64;
    send(p, 6000, -2000);
    constexpr int CELL = 80;
    constexpr int COLUMNS = 20;
    constexpr int TICKS = 320;
    constexpr int TRACK_H = 720;
    const int rows = (TICKS / 8 + COLUMNS - 1) / COLUMNS;
    const int width = CELL * COLUMNS;
    const int height = rows * CELL * 2 + TRACK_H;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xF4F1E8);
    auto plot = [&](int x, int y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<size_t>(y) * width + x] = colour;
    };
    auto line = [&](double x0, double y0, double x1, double y1, uint32_t colour) {
        const int n = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= n; ++i)
            plot(static_cast<int>(std::lround(x0 + (x1 - x0) * i / n)),
                 static_cast<int>(std::lround(y0 + (y1 - y0) * i / n)), colour);
    };
    static constexpr int parent[16] = {-1, 0, 1, 2, 0, 4, 5, 0, 7, 7, 9, 10, 7, 12, 13, 0};
    // The track from above, +x to the right and +y up, 0.27 pixels a unit.
    auto track_x = [](double units) { return 40 + (units + 6200) * 0.27; };
    auto track_y = [&](double units) { return rows * CELL * 2 + TRACK_H - 30 - (units + 2200) * 0.27; };
    int top_gait = 0;
    bool turned = false;
    for (int t = 0; t < TICKS; ++t) {
        // A sharp turn once he sprints: the target swings 90 degrees to his left.
        if (t == 150)
            send(p, p.x, 3600);
        tick({&p});
        top_gait = std::max(top_gait, gait_class(p));
        turned = turned || (p.anim_index >= 124 && p.anim_index <= 128);
        // The pose as the display would sample it: the main slot's animation at its key time.
        const AnimSlots& slots = *anim_slots_of(p);
        const uint32_t anim = static_cast<uint32_t>(slots.main.anim);
        const uint32_t time = static_cast<uint32_t>(key_time(p.anim_frame));
        int32_t points[16][3];
        for (int b = 0; b < 16; ++b)
            get_anim_point_position(nullptr, points[b], nullptr, anim, time, b, (p.facing & 255) * 64);
        const double px = p.x + p.x_frac / 65536.0;
        const double py = p.y + p.y_frac / 65536.0;
        for (int foot : {BONE_LFOOT, BONE_RFOOT}) {
            const bool planted = points[foot][1] / 655.36 <= 3.0;
            const double fx = track_x(px + points[foot][0] / 256.0);
            const double fy = track_y(py + points[foot][2] / 256.0);
            const uint32_t colour = planted ? (foot == BONE_LFOOT ? 0x902020 : 0x203090) : 0xC8C0B0;
            const int size = planted ? 1 : 0;
            for (int dx = -size; dx <= size; ++dx)
                for (int dy = -size; dy <= size; ++dy)
                    plot(static_cast<int>(fx) + dx, static_cast<int>(fy) + dy, colour);
        }
        if (t % 8 != 0)
            continue;
        // Facing mark on the track.
        const double cx = track_x(px);
        const double cy = track_y(py);
        const uint8_t f = static_cast<uint8_t>(p.facing);
        line(cx, cy, cx + std::sin(f * 2 * M_PI / 256) * 14, cy - std::cos(f * 2 * M_PI / 256) * 14,
             0x208020);
        // The figure in its cell, seen from the side in his own frame (forward to the right).
        const int k = t / 8;
        const double ox = (k % COLUMNS) * CELL + CELL * 0.5;
        const double oy = (k / COLUMNS) * CELL * 2 + CELL * 2 - 10;
        line(ox - CELL * 0.45, oy, ox + CELL * 0.45, oy, 0xB0A890);
        auto screen = [&](int b, double& sx, double& sy) {
            // Turn the point back into his own frame: forward along his facing.
            const double fx = std::sin(f * 2 * M_PI / 256);
            const double fy = std::cos(f * 2 * M_PI / 256);
            const double forward = (points[b][0] * fx + points[b][2] * fy) / 655.36;
            sx = ox + forward * 0.42;
            sy = oy - points[b][1] / 655.36 * 0.42;
        };
        for (int b = 1; b < 16; ++b) {
            double x0, y0, x1, y1;
            screen(parent[b], x0, y0);
            screen(b, x1, y1);
            const bool left = b == 1 || b == 2 || b == 3 || (b >= 9 && b <= 11);
            const bool right = b == 4 || b == 5 || b == 6 || (b >= 12 && b <= 14);
            line(x0, y0, x1, y1, left ? 0xB03030 : right ? 0x3050C0 : 0x202020);
        }
        double hx, hy;
        screen(BONE_HEAD, hx, hy);
        for (int a = 0; a < 24; ++a)
            plot(static_cast<int>(hx + 4 * std::cos(a * M_PI / 12)),
                 static_cast<int>(hy - 6 + 4 * std::sin(a * M_PI / 12)), 0x202020);
    }
    EXPECT_EQ(top_gait, 4);
    EXPECT_TRUE(turned);
    EXPECT_LE(angle_difference(static_cast<uint8_t>(p.facing), angle_to(p.to_target_x, p.to_target_y)), 8);
    if (const char* path = std::getenv("ORB99_STRIP_PNG")) {
        EXPECT_TRUE(
            orbtest::write_png(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels));
    }
}

} // namespace
