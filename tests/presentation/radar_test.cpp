// The radar, the ground markers and the carrier's arrows drawn into a page of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/data_set.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/palette_map.h"
#include "gfx2d/screen.h"
#include "gfx2d/trig.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/radar.h"
#include "presentation/replay.h"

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

namespace {

// Markers and arrows drawn from a camera above the centre, looking down at 45 degrees. Every circle,
// the target and each arrow is a plain picture of its own colour, so the page says what was laid.
class GroundMarkers : public Radar {
protected:
    enum : uint8_t { RED_CROSS = 101, YELLOW, YELLOW_CROSS, BLUE, SILVER, ORANGE, BLACK, TARGET = 120 };
    static constexpr int SIZE = 64 * 64;

    void SetUp() override {
        Radar::SetUp();
        namespace p = presentation;
        p::camera_type = 7;
        p::camera_x = 0;
        p::camera_height = 700;
        p::camera_z = -700;
        p::camera_yaw = 0;
        p::camera_pitch = 2048;
        saved_screen_ = gfx2d::screen_info;
        gfx2d::screen_info.width = 640;
        gfx2d::screen_info.height = 480;
        gfx2d::screen_info.centre_row = 240;
        for (int i = 0; i < match::CIRCLE_TEXTURES; ++i) {
            circles_[i].assign(SIZE, static_cast<uint8_t>(RED_CROSS + i));
            saved_circles_[i] = match::circle_textures[i];
            match::circle_textures[i] = circles_[i].data();
        }
        target_.assign(SIZE, TARGET);
        saved_target_ = match::target_texture;
        match::target_texture = target_.data();
        // Kick arrows 0..7 are 10 + direction (as the chosen kick lays them raw), pass arrows 8..15 any
        // non-zero texel, 16 the work picture; the blend turns a work texel k into 200 + k.
        for (int i = 0; i < match::ARROW_TEXTURES; ++i) {
            arrows_[i].assign(SIZE, i < 8 ? static_cast<uint8_t>(10 + i) : i < 16 ? 1 : 0);
            saved_arrows_[i] = match::arrow_textures[i];
            match::arrow_textures[i] = arrows_[i].data();
        }
        blend_.assign(4 * 256, 0);
        for (int k = 0; k < 4; ++k)
            std::fill_n(blend_.begin() + k * 256, 256, static_cast<uint8_t>(200 + k));
        saved_blend_ = match::arrow_alpha_table;
        match::arrow_alpha_table = blend_.data();
        match::match_state.phase = 1;
        for (auto& record : platform::controllers.records)
            std::fill(std::begin(record.players), std::end(record.players), match::NO_PLAYER);
    }
    void TearDown() override {
        for (int i = 0; i < match::CIRCLE_TEXTURES; ++i)
            match::circle_textures[i] = saved_circles_[i];
        for (int i = 0; i < match::ARROW_TEXTURES; ++i)
            match::arrow_textures[i] = saved_arrows_[i];
        match::target_texture = saved_target_;
        match::arrow_alpha_table = saved_blend_;
        gfx2d::screen_info = saved_screen_;
        for (auto& record : platform::controllers.records)
            std::fill(std::begin(record.players), std::end(record.players), match::NO_PLAYER);
        Radar::TearDown();
    }
    std::vector<uint8_t> markers() {
        std::vector<uint8_t> page(640 * 480, 0);
        presentation::draw_ground_markers(page.data());
        return page;
    }
    std::vector<uint8_t> arrows() {
        std::vector<uint8_t> page(640 * 480, 0);
        presentation::draw_carrier_arrows(page.data());
        return page;
    }
    match::MatchPlayer& man_at_centre(int team) {
        match::MatchPlayer& man = match::team_player(team, 0);
        man.x = 0;
        man.y = 0;
        return man;
    }
    // The widest run of one colour on any row.
    static int widest(const std::vector<uint8_t>& page, uint8_t colour) {
        int best = 0;
        for (int row = 0; row < 480; ++row) {
            int run = 0;
            for (int column = 0; column < 640; ++column) {
                run = page[static_cast<size_t>(row) * 640 + column] == colour ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
        return best;
    }

    std::vector<uint8_t> circles_[match::CIRCLE_TEXTURES];
    std::vector<uint8_t> arrows_[match::ARROW_TEXTURES];
    std::vector<uint8_t> target_;
    std::vector<uint8_t> blend_;
    void* saved_circles_[match::CIRCLE_TEXTURES] = {};
    void* saved_arrows_[match::ARROW_TEXTURES] = {};
    void* saved_target_ = nullptr;
    void* saved_blend_ = nullptr;
    gfx2d::ScreenInfo saved_screen_{};
};

} // namespace

TEST_F(GroundMarkers, TheLandingCrossOfAnAimedKickGrowsWithTheBallsHeight) {
    match::MatchBall& ball = match::match_state.ball;
    ball.flags = match::BALL_FLAG_ACTIVE;
    ball.state = match::BALL_AIMED_KICK;
    ball.bounce_count = 0;
    ball.landing_x = 0;
    ball.landing_y = 0;
    ball.z = 0;
    const int on_the_ground = widest(markers(), YELLOW_CROSS);
    // Radius 25 on the ground; at 2,000 units up 25 + 78.
    ball.z = 2000 << 16;
    const int high = widest(markers(), YELLOW_CROSS);
    EXPECT_GT(on_the_ground, 10);
    EXPECT_NEAR(static_cast<double>(high) / on_the_ground, 103.0 / 25.0, 0.3);
    // No cross for a kick that has bounced, an inactive ball or a ball that was not aimed.
    ball.bounce_count = 1;
    EXPECT_EQ(widest(markers(), YELLOW_CROSS), 0);
    ball.bounce_count = 0;
    ball.flags = 0;
    EXPECT_EQ(widest(markers(), YELLOW_CROSS), 0);
    ball.flags = match::BALL_FLAG_ACTIVE;
    ball.state = 0;
    EXPECT_EQ(widest(markers(), YELLOW_CROSS), 0);
}

TEST_F(GroundMarkers, ControlledPlayersByControllerContestCrossAimAndTheReplayViewer) {
    // Each circle keeps its colour to a band of columns of its own, so circles laid on one man all show.
    for (int i = 0; i < match::CIRCLE_TEXTURES; ++i)
        for (int t = 0; t < SIZE; ++t)
            circles_[i][t] = (t % 64) / 8 == i ? static_cast<uint8_t>(RED_CROSS + i) : 0;
    const uint8_t controller_colours[4] = {BLUE, SILVER, ORANGE, BLACK};
    match::MatchPlayer& man = man_at_centre(0);
    for (int c = 0; c < 6; ++c) {
        platform::controllers.records[c].players[0] = match::ref_of(man);
        const std::vector<uint8_t> page = markers();
        EXPECT_GT(count(page, controller_colours[c & 3]), 0) << "controller " << c;
        EXPECT_EQ(count(page, RED_CROSS), 0) << "no contest without the marker flag or a ball in the air";
        platform::controllers.records[c].players[0] = match::NO_PLAYER;
    }
    platform::controllers.records[0].players[0] = match::ref_of(man);
    man.marker_flag = 1;
    std::vector<uint8_t> page = markers();
    EXPECT_GT(count(page, RED_CROSS), 0);
    EXPECT_GT(count(page, YELLOW), 0);
    man.marker_flag = 0;

    // The aim marker: only in a set-shot phase, for a human kicker who has not yet kicked.
    man.controller = 1;
    man.aim_x = 0;
    man.aim_y = 0;
    man.kick_action = 0;
    match::match_state.ball.kick_type = 5;
    match::match_state.roles.set_kicker = match::ref_of(man);
    const struct {
        uint8_t phase;
        uint32_t controller;
        bool aim;
    } aims[] = {{42, 1, true}, {8, 1, true}, {61, 1, true}, {72, 1, true}, {1, 1, false}, {42, 0, false}};
    for (const auto& a : aims) {
        match::match_state.phase = a.phase;
        man.controller = a.controller;
        EXPECT_EQ(count(markers(), TARGET) > 0, a.aim) << "phase " << int{a.phase};
    }

    // In the replay viewer only the carrier's ring is laid.
    match::match_state.phase = 42;
    man.controller = 1;
    man.marker_flag = 1;
    match::match_state.roles.ball_carrier = match::ref_of(man);
    presentation::replay_viewing = 1;
    page = markers();
    EXPECT_GT(count(page, YELLOW), 0);
    for (const uint8_t colour : {RED_CROSS, BLUE, TARGET, YELLOW_CROSS})
        EXPECT_EQ(count(page, colour), 0) << int{colour};
}

TEST_F(GroundMarkers, CarrierArrowsOnePerEighthTheChosenKickAloneAndTurningWithTheOrbit) {
    match::MatchPlayer& man = man_at_centre(0);
    man.controller = 1;
    match::match_state.roles.ball_carrier = match::ref_of(man);
    match::CarrierOptions& options = match::match_state.carrier_options;
    auto set = [&](const std::vector<match::CarrierOption>& kicks,
                   const std::vector<match::CarrierOption>& passes) {
        options = {};
        std::copy(kicks.begin(), kicks.end(), options.kick_options);
        std::copy(passes.begin(), passes.end(), options.pass_options);
    };
    // Plain kick arrows (texel 1) add up in the work picture and stop at the blend's last row; two options
    // in one eighth of a turn make one arrow; pass arrows take the blue row (2) over whatever lies there.
    for (int i = 0; i < 8; ++i)
        std::fill(arrows_[i].begin(), arrows_[i].end(), uint8_t{1});
    const struct {
        std::vector<match::CarrierOption> kicks;
        std::vector<match::CarrierOption> passes;
        uint8_t row;
    } combined[] = {
        {{{1, 0}, {2, 10}}, {}, 201},           {{{1, 0}, {2, 64}}, {}, 202},
        {{{1, 0}, {2, 64}, {3, 128}}, {}, 203}, {{{1, 0}, {2, 64}, {3, 128}, {4, 192}}, {}, 203},
        {{}, {{1, 0}, {2, 10}}, 202},           {{{1, 0}, {2, 64}, {3, 128}}, {{4, 0}}, 202},
    };
    for (const auto& c : combined) {
        set(c.kicks, c.passes);
        const std::vector<uint8_t> page = arrows();
        for (uint8_t row = 200; row < 204; ++row)
            EXPECT_EQ(count(page, row) > 0, row == c.row) << "row " << int{row} << " expected " << int{c.row};
    }
    for (int i = 0; i < 8; ++i)
        std::fill(arrows_[i].begin(), arrows_[i].end(), static_cast<uint8_t>(10 + i));
    std::vector<uint8_t> page;

    // The chosen kick (key -1) is laid raw through its own picture, with nothing blended under it.
    const struct {
        int32_t heading;
        int32_t camera;
        int32_t orbit;
        uint8_t arrow;
    } chosen[] = {
        {0, 7, 0, 10},   {15, 7, 0, 10}, {16, 7, 0, 11},  {64, 7, 0, 12},
        {240, 7, 0, 10}, {64, 8, 1, 14}, {224, 8, 3, 15}, {64, 7, 3, 12},
    };
    for (const auto& c : chosen) {
        set({{-1, c.heading}}, {});
        presentation::camera_type = c.camera;
        presentation::orbit_direction = c.orbit;
        page = arrows();
        for (uint8_t a = 10; a < 18; ++a)
            EXPECT_EQ(count(page, a) > 0, a == c.arrow)
                << "heading " << c.heading << " orbit " << c.orbit << " arrow " << int{a};
        EXPECT_EQ(count(page, 200) + count(page, 201) + count(page, 202) + count(page, 203), 0);
    }

    // No arrows for a computer carrier or in the replay viewer.
    presentation::camera_type = 7;
    set({{1, 0}}, {{1, 64}});
    EXPECT_GT(count(arrows(), 202), 0);
    man.controller = 0;
    EXPECT_EQ(count(arrows(), 202), 0);
    man.controller = 1;
    presentation::replay_viewing = 1;
    EXPECT_EQ(count(arrows(), 202), 0);
}

namespace {

// The hardware display's radar queues sprites of the panel bank; stand-in handles name the pieces.
class HardwareRadar : public Radar {
protected:
    void SetUp() override {
        Radar::SetUp();
        gfx2d::reset_draw_list_state();
        presentation::reset_match_loop();
        presentation::reset_panels();
        presentation::panels.slot = 0;
        for (int32_t piece = 0; piece < data_set::panel_pieces::COUNT; ++piece)
            presentation::panels.pieces[piece] = reinterpret_cast<gfx2d::SpriteHandle>(&handles[piece]);
        match::match_state.phase = 1;
        for (match::PlayerSlot& official : match::match_state.officials) {
            official.player.x = 30000;
            official.player.y = 30000;
        }
    }
    void TearDown() override {
        presentation::reset_panels();
        presentation::reset_match_loop();
        gfx2d::reset_draw_list_state();
        Radar::TearDown();
    }
    struct Queued {
        int32_t piece, x, y, alpha;
        bool operator==(const Queued&) const = default;
    };
    // One frame's radar, as (piece, x, y, alpha) in queue order.
    std::vector<Queued> frame() {
        gfx2d::reset_draw_list_state();
        presentation::draw_radar_hw();
        std::vector<Queued> out;
        auto& list = gfx2d::draw_lists.main_layer;
        for (const gfx2d::DrawListEntry* e = list.begin(list.current); e != list.end(list.current); ++e) {
            EXPECT_EQ(e->depth, presentation::RADAR_HW_DEPTH);
            out.push_back({int32_t(e->sprite - handles), e->x, e->y, e->extra});
        }
        return out;
    }
    uint8_t handles[data_set::panel_pieces::COUNT] = {};
};

} // namespace

TEST_F(HardwareRadar, ABackgroundAndADotPerManOnTheGroundFadingIn) {
    namespace p = data_set::panel_pieces;
    match::team_player(0, 0).x = 12288; // half way to the far end and to the wing: (576, 42)
    match::team_player(0, 0).y = 8192;
    using Q = Queued;
    EXPECT_EQ(frame(), (std::vector<Q>{{p::RADAR_BACKGROUND, 432, 10, 4}, {p::RADAR_HOME_DOT, 576, 42, 8}}));
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_EQ(frame(),
              (std::vector<Q>{{p::RADAR_BACKGROUND, 432, 10, 128}, {p::RADAR_HOME_DOT, 576, 42, 255}}))
        << "the fade stops at 128, the dots at 255";
    // The stoppages that hide it take the fade back down a step a frame.
    match::match_state.phase = 20;
    EXPECT_EQ(frame().front().alpha, 124);

    // The man with the ball has his own dot, and the ball then has none; a loose ball shows itself.
    match::match_state.phase = 1;
    match::MatchPlayer& away = match::team_player(1, 0);
    away.x = -4000;
    away.y = 1000;
    match::match_state.ball.x = -4000 << 16;
    match::match_state.ball.y = 1000 << 16;
    match::match_state.roles.ball_carrier = match::ref_of(away);
    std::vector<Q> queued = frame();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[2], (Q{p::RADAR_CARRIER_DOT, 512, 70, 255}));
    match::match_state.roles.ball_carrier = match::NO_PLAYER;
    queued = frame();
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[2].piece, p::RADAR_AWAY_DOT);
    EXPECT_EQ(queued[3], (Q{p::RADAR_BALL, 512, 70, 255}));

    // An official holding the ball has the ball's dot of the officials, and the ball none.
    match::MatchPlayer& umpire = match::match_state.officials[0].player;
    umpire.x = 0;
    umpire.y = 0;
    match::match_state.roles.ball_official = match::ref_of(umpire);
    queued = frame();
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[3], (Q{p::RADAR_OFFICIAL_BALL_DOT, 528, 74, 255}));
}
