// The radar, the ground markers and the carrier's arrows drawn into a page of our own.
#include <gtest/gtest.h>

#include <vector>

#include "gfx2d/palette_map.h"
#include "gfx2d/trig.h"
#include "match/field.h"
#include "match/records.h"
#include "presentation/cameras.h"
#include "presentation/radar.h"
#include "presentation/stubs.h"

using namespace orb;
namespace pm = gfx2d::palette_map;

namespace {

class Radar : public testing::Test {
protected:
    void SetUp() override {
        gfx2d::build_sin_cos_tables();
        match::build_field_tables();
        match::clear_match_state_block();
        match::match_state.globals.player_count_per_team = 1;
        presentation::camera_type = 3;
        presentation::orbit_direction = 0;
        presentation::replay_viewing = 0;
        // Everyone off the ground unless a case puts him on it.
        for (int t = 0; t < match::TEAM_COUNT; ++t) {
            match::team_player(t, 0).x = 30000;
            match::team_player(t, 0).y = 30000;
        }
        match::match_state.ball.x = 30000 << 16;
        match::match_state.ball.y = 30000 << 16;
    }
    void TearDown() override {
        presentation::camera_type = 3;
        presentation::orbit_direction = 0;
        presentation::replay_viewing = 0;
    }
    std::vector<uint8_t> draw() {
        std::vector<uint8_t> page(640 * 480, 0);
        presentation::draw_radar_into(page.data(), 640, 640, 480);
        return page;
    }
    static int count(const std::vector<uint8_t>& page, uint8_t colour) {
        int n = 0;
        for (const uint8_t v : page)
            n += v == colour ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(Radar, TheOvalStandsTopRightAndTurnsWithTheOrbitCamera) {
    const struct {
        int32_t angle;
        presentation::RadarPlacement placement;
    } cases[] = {
        {0, {520, 86, 100, 66, 0}},
        {4096, {554, 120, 66, 100, 4096}},
        {8192, {520, 86, 100, 66, 8192}},
        {12288, {554, 120, 66, 100, 12288}},
    };
    for (const auto& c : cases) {
        const presentation::RadarPlacement p = presentation::radar_placement(640, c.angle);
        EXPECT_EQ(p.centre_x, c.placement.centre_x) << c.angle;
        EXPECT_EQ(p.centre_y, c.placement.centre_y) << c.angle;
        EXPECT_EQ(p.half_width, c.placement.half_width) << c.angle;
        EXPECT_EQ(p.half_height, c.placement.half_height) << c.angle;
    }
    // A player at the +x end, on the middle line: right of centre; a quarter turn later, above or below it.
    int32_t column = 0;
    int32_t row = 0;
    presentation::radar_pixel(presentation::radar_placement(640, 0), 12288, 0, &column, &row);
    EXPECT_EQ(column, 570);
    EXPECT_EQ(row, 86);
    const presentation::RadarPlacement turned = presentation::radar_placement(640, 4096);
    presentation::radar_pixel(turned, 12288, 0, &column, &row);
    EXPECT_EQ(column, 554);
    EXPECT_EQ(std::abs(row - 120), 50);
}

TEST_F(Radar, DotsForPlayersOnTheGroundAndBlocksForControlledOnesOutsideTheReplay) {
    const struct {
        const char* name;
        int16_t x;
        int16_t y;
        uint32_t controller;
        uint32_t replay;
        int home_dot;
        int home_block;
    } cases[] = {
        {"on the ground", 1000, 2000, 0, 0, 4, 0},
        {"controlled", 1000, 2000, 1, 0, 4, 12},
        {"controlled, in the replay viewer", 1000, 2000, 1, 1, 4, 0},
        {"beyond the boundary", 24000, 16000, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        match::MatchPlayer& man = match::team_player(0, 0);
        man.x = c.x;
        man.y = c.y;
        man.controller = c.controller;
        presentation::replay_viewing = c.replay;
        const std::vector<uint8_t> page = draw();
        EXPECT_EQ(count(page, pm::RADAR_HOME_DOT) - 4 * 16 /* the negative end's posts */, c.home_dot)
            << c.name;
        EXPECT_EQ(count(page, pm::RADAR_HOME_BLOCK), c.home_block) << c.name;
    }
}

TEST_F(Radar, TheBallOrASquareRoundItsHolderAndTheEightPosts) {
    // No one on the ground: only the posts, four blocks at each end.
    std::vector<uint8_t> page = draw();
    EXPECT_EQ(count(page, pm::RADAR_AWAY_DOT), 4 * 16);
    EXPECT_EQ(count(page, pm::RADAR_HOME_DOT), 4 * 16);
    EXPECT_EQ(count(page, pm::RADAR_BALL), 0) << "a ball beyond the boundary";
    // The loose ball: a 2 x 2 dot.
    match::match_state.ball.x = 500 << 16;
    match::match_state.ball.y = -300 << 16;
    page = draw();
    EXPECT_EQ(count(page, pm::RADAR_BALL), 4);
    // A carrier, or without one the kicker: the hollow 4 x 4 square round him.
    for (const bool carrier : {true, false}) {
        match::MatchPlayer& man = match::team_player(1, 0);
        man.x = -4000;
        man.y = 1000;
        match::match_state.roles.ball_carrier = carrier ? match::ref_of(man) : match::NO_PLAYER;
        match::match_state.roles.set_kicker = carrier ? match::NO_PLAYER : match::ref_of(man);
        page = draw();
        EXPECT_EQ(count(page, pm::RADAR_BALL), 12) << carrier;
        int32_t column = 0;
        int32_t row = 0;
        presentation::radar_pixel(presentation::radar_placement(640, 0), man.x, man.y, &column, &row);
        EXPECT_EQ(page[static_cast<size_t>(row - 1) * 640 + column], pm::RADAR_AWAY_DOT) << "his dot inside";
        EXPECT_EQ(page[static_cast<size_t>(row - 2) * 640 + column - 1], pm::RADAR_BALL);
    }
}
