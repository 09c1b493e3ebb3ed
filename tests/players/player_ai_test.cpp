#include <gtest/gtest.h>

#include <cstring>

#include "match/awards.h"
#include "match/ball.h"
#include "match/phases.h"
#include "motion_fixture.h"
#include "platform/controllers.h"
#include "players/disposals.h"
#include "players/player_ai.h"

namespace {

using namespace orb::match;
using namespace orb::players;

class PlayerAi : public orbtest::MotionTest {
protected:
    MatchPlayer& p = man(0, 2);
    void SetUp() override {
        MotionTest::SetUp();
        seed_random();
        p.x = 1000;
        p.y = 1000;
        p.target_x = p.x;
        p.target_y = p.y;
        p.facing = 10;
        p.steer_facing = 10;
        p.target_facing = 40;
    }
};

TEST_F(PlayerAi, StatesThatStandOrHoldTheirMan) {
    struct Case {
        const char* name;
        uint16_t state;
        bool carrier;
        uint16_t state_after;
    };
    const Case cases[] = {
        {"kick order for a non-carrier: nothing", 17, false, 17},
        {"default kick for a non-carrier: nothing", 18, false, 18},
        {"fallback kick for a non-carrier: nothing", 49, false, 49},
        {"catch for a non-carrier: back to standing", 25, false, 0},
        {"a state held while others act", 13, false, 13},
        {"a state past the table", 88, false, 88},
        {"another past the table", 200, false, 200},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.roles.ball_carrier = c.carrier ? ref_of(p) : NO_PLAYER;
        p.ai_state = c.state;
        const MatchPlayer before = p;
        player_ai_step(p);
        EXPECT_EQ(p.ai_state, c.state_after) << c.name;
        if (c.state_after == c.state) {
            EXPECT_EQ(p.anim_index, before.anim_index) << c.name;
            EXPECT_EQ(p.flags, before.flags) << c.name;
            EXPECT_EQ(p.steer_facing, before.steer_facing) << c.name;
        }
    }
}

TEST_F(PlayerAi, AFrozenPlayerDoesNothing) {
    for (const uint16_t state : {uint16_t{6}, uint16_t{4}, uint16_t{42}, uint16_t{45}}) {
        SetUp();
        p.frozen = 1;
        p.ai_state = state;
        p.target_x = 5000;
        match_state.roles.ball_carrier = ref_of(p);
        const MatchPlayer before = p;
        player_ai_step(p);
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << state;
    }
}

TEST_F(PlayerAi, StandTakesTheRestHeadingUnlessThePhaseKeepsIt) {
    struct Case {
        uint8_t phase;
        bool carrier;
        uint16_t heading;
    };
    const Case cases[] = {{1, false, 40}, {19, false, 10}, {22, false, 10}, {44, false, 10}, {1, true, 10}};
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = c.phase;
        match_state.roles.ball_carrier = c.carrier ? ref_of(p) : NO_PLAYER;
        p.ai_state = 0;
        player_ai_step(p);
        EXPECT_EQ(p.steer_facing, c.heading) << int{c.phase};
        EXPECT_EQ(p.arrived, 1u);
        EXPECT_EQ(p.target_x, p.x);
    }
    // A man with a controller hands it the heading he rests at.
    SetUp();
    match_state.phase = 1;
    p.controller = 3;
    p.ai_state = 0;
    orb::platform::controllers.records[2].facing = 0;
    player_ai_step(p);
    EXPECT_EQ(orb::platform::controllers.records[2].facing, 40);
    p.controller = 0;
    // In a scuffle a spectator watches the fighter of his own side.
    SetUp();
    match_state.phase = 3;
    MatchPlayer& own = man(0, 5);
    MatchPlayer& theirs = man(1, 5);
    match_state.globals.fighters[0] = ref_of(theirs);
    match_state.globals.fighters[1] = ref_of(own);
    p.ai_state = 0;
    player_ai_step(p);
    EXPECT_EQ(p.steer_facing, angle_to(own.x - p.x, own.y - p.y));
}

TEST_F(PlayerAi, GoToPointsArriveAndCountDown) {
    // Arrival within 42 for the place states: back to standing, except the contest positions.
    for (const uint16_t state : {uint16_t{6}, uint16_t{55}, uint16_t{56}}) {
        SetUp();
        p.ai_state = state;
        p.target_x = static_cast<int16_t>(p.x + 40);
        player_ai_step(p);
        EXPECT_EQ(p.ai_state, state == 6 ? 0 : state);
        EXPECT_EQ(p.arrived, 1u);
    }
    // State 9 holds the heading and counts down to 0.
    SetUp();
    p.ai_state = 9;
    p.state9_countdown = 2;
    player_ai_step(p);
    EXPECT_EQ(p.ai_state, 9);
    EXPECT_EQ(p.steer_facing, 40);
    player_ai_step(p);
    EXPECT_EQ(p.ai_state, 0);
    // State 8 runs straight on 5120 along the target heading.
    SetUp();
    p.ai_state = 8;
    p.target_facing = 64;
    player_ai_step(p);
    EXPECT_EQ(p.target_x, p.x + 5120);
    EXPECT_EQ(p.target_y, p.y);
}

TEST_F(PlayerAi, CentrePickUpWithin43) {
    // The ruckman gathers the bounced ball only within 43 of the centre on both axes.
    struct Case {
        int16_t x, y;
        bool gathers;
    };
    for (const Case c : {Case{43, 0, true}, Case{44, 0, false}, Case{0, 43, true}, Case{0, -44, false},
                         Case{-43, 43, true}, Case{43, 44, false}}) {
        SetUp();
        p.x = c.x;
        p.y = c.y;
        p.ai_state = 37;
        player_ai_step(p);
        if (c.gathers) {
            EXPECT_EQ(p.ai_state, 6) << c.x << "," << c.y;
            EXPECT_EQ(p.anim_index, 239u) << c.x << "," << c.y;
            EXPECT_EQ(match_state.roles.ball_carrier, ref_of(p)) << c.x << "," << c.y;
            EXPECT_EQ(p.flags2 & FLAGS2_DIRECT_CONTROL, 0) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(p.ai_state, 37) << c.x << "," << c.y;
            // He runs at the centre.
            EXPECT_EQ(p.steer_facing, angle_to(-c.x, -c.y)) << c.x << "," << c.y;
            EXPECT_NE(p.flags2 & FLAGS2_DIRECT_CONTROL, 0) << c.x << "," << c.y;
        }
    }
}

TEST_F(PlayerAi, KickNowAndTheSetShotKick) {
    match_state.roles.ball_carrier = ref_of(p);
    p.ai_state = 42;
    p.target_x = 9000;
    p.target_y = 1000;
    player_ai_step(p);
    EXPECT_EQ(p.ai_state, 0);
    EXPECT_NE(p.flags & PLAYER_FLAG_KICKING, 0);
    EXPECT_EQ(match_state.roles.last_kicker, ref_of(p));
    EXPECT_TRUE(p.anim_index == 21 || p.anim_index == 22 || p.anim_index == 237 || p.anim_index == 238);

    // The set shot turns to the target first, then kicks with 24 and moves the phase on.
    struct Case {
        uint8_t phase;
        uint8_t next;
    };
    for (const Case c : {Case{61, 62}, Case{63, 64}, Case{71, 72}, Case{6, 9}, Case{8, 9}}) {
        SetUp();
        match_state.phase = c.phase;
        p.ai_state = 43;
        p.target_x = 1000;
        p.target_y = 9000; // straight along +y: heading 0
        p.facing = 30;
        player_ai_step(p);
        EXPECT_EQ(p.ai_state, 43) << "still turning";
        EXPECT_EQ(p.steer_facing, 0);
        p.facing = 0;
        player_ai_step(p);
        EXPECT_EQ(p.ai_state, 0);
        EXPECT_EQ(p.anim_index, 24u);
        EXPECT_EQ(match_state.phase, c.next) << int{c.phase};
    }
}

TEST_F(PlayerAi, LeapAndFollowingThePreviousCarrier) {
    p.ai_state = 45;
    p.facing = 64;
    player_ai_step(p);
    EXPECT_EQ(p.anim_index, 69u);
    EXPECT_EQ(p.flags & 0x180, 0x180);
    EXPECT_EQ(p.ai_state, 0);

    SetUp();
    MatchPlayer& prev = man(1, 7);
    match_state.roles.previous_carrier = ref_of(prev);
    prev.x = 1030;
    prev.y = 1000;
    prev.vel_x = 1;
    p.ai_state = 46;
    player_ai_step(p);
    EXPECT_EQ(p.ai_state, 3) << "within 43 he tackles";
    EXPECT_EQ(p.target_player, ref_of(prev));
    prev.x = 3000;
    p.ai_state = 46;
    player_ai_step(p);
    EXPECT_EQ(p.ai_state, 46);
    EXPECT_EQ(p.target_x, 3010);
}

// The kick-out's ball goes along (24562 - y, -y), y being the kicker's own: from near the -x goal off the
// centre line, into the ground and back towards the middle.
TEST_F(PlayerAi, KickOutGoesAlongTheOffsetOfTheMansY) {
    p.x = -20000;
    p.y = 8000;
    place_ball(p.x, p.y);
    set_ball_carrier(&p);
    p.ai_state = 14;
    player_ai_step(p);
    EXPECT_EQ(p.anim_index, 14u);
    EXPECT_NE(p.flags & PLAYER_FLAG_ONE_SHOT, 0);
    const MatchBall& ball = match_state.ball;
    EXPECT_EQ(int{angle_to(ball.vx, ball.vy)}, int{angle_to(24562 - 8000, -8000)});
}

TEST_F(PlayerAi, InjuredPlayerIsForcedDownThenHelpedOff) {
    // He lies down in the injury's own animation, by its kind.
    const uint32_t by_kind[8] = {287, 285, 286, 285, 285, 286, 285, 287};
    for (uint8_t kind = 0; kind < 8; ++kind) {
        SetUp();
        match_state.events.injured_player = ref_of(p);
        match_state.events.injury_kind = kind;
        p.ai_state = 6;
        player_ai_step(p);
        EXPECT_EQ(p.anim_index, by_kind[kind]) << "kind " << int{kind};
        EXPECT_EQ(p.ai_state, 0);
    }
    SetUp();
    match_state.events.injured_player = ref_of(p);
    match_state.events.injury_kind = 2;
    player_ai_step(p);
    // Helped off: walks to the boundary at y -17920, then faces 0 and leaves.
    p.flags = 0;
    p.leaving = 1;
    player_ai_step(p);
    EXPECT_EQ(p.target_y, -17920);
    EXPECT_EQ(p.speed_percent, 35);
    p.y = -17900;
    p.facing = 0;
    player_ai_step(p);
    EXPECT_EQ(p.off_field, 1u);
    EXPECT_EQ(match_state.events.injured_player, NO_PLAYER);
    // Carried: placed between the bearers.
    SetUp();
    match_state.ai.bearers[0] = ref_of(official(0));
    match_state.ai.bearers[1] = ref_of(official(1));
    p.ai_state = 75;
    player_ai_step(p);
    EXPECT_EQ(p.x, official(0).x + 256);
    EXPECT_EQ(p.y, official(0).y);
}

TEST_F(PlayerAi, GuardsStandOffTheirMan) {
    MatchPlayer& guarded = man(1, 3);
    guarded.x = 2000;
    guarded.y = 2000;
    MatchPlayer& first = man(0, 4);
    first.ai_state = 52;
    first.target_player = ref_of(guarded);
    first.x = 1800;
    first.y = 2000;
    p.ai_state = 76;
    p.target_player = ref_of(guarded);
    p.y = 2000;
    // The first guard is no nearer his man: the second stands 341 from him toward the man.
    p.x = 1900;
    player_ai_step(p);
    EXPECT_EQ(p.target_x, 1800 + 341);
    // The first guard is much nearer: the second stands still.
    p.x = 1000;
    player_ai_step(p);
    EXPECT_EQ(p.target_x, 1000);
    // Without a first guard he goes back to standing.
    first.ai_state = 0;
    p.ai_state = 76;
    player_ai_step(p);
    EXPECT_EQ(p.ai_state, 0);
}

TEST_F(PlayerAi, ASupporterFollowsTheDesignatedManOnlyWhileTheBallFlies) {
    // The designated man stands in for a carrier only while the ball is in flight and in nobody's hands;
    // a ball rolling loose, or one held, leaves the supporter with the man who last had it.
    struct Case {
        const char* name;
        uint16_t state;
        uint16_t flags;
        bool follows_designated;
    };
    const Case cases[] = {
        {"in flight", BALL_MOVING | BALL_AIMED_KICK, 0, true},
        {"rolling loose", BALL_MOVING, 0, false},
        {"aimed but not moving", BALL_AIMED_KICK, 0, false},
        {"in flight but held", BALL_MOVING | BALL_AIMED_KICK, BALL_FLAG_HELD, false},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& designated = man(0, 5);
        MatchPlayer& previous = man(0, 6);
        designated.x = 5000;
        designated.y = 0;
        previous.x = -5000;
        previous.y = 0;
        set_ball_carrier(nullptr);
        match_state.orders.ai_ball_target = player_ref(0, 5);
        match_state.roles.previous_carrier = player_ref(0, 6);
        match_state.ball.state = c.state;
        match_state.ball.flags = c.flags;
        p.target_x = p.target_y = 0;
        p.ai_state = 2;
        player_ai_step(p);
        EXPECT_EQ(p.to_target_x > 0, c.follows_designated) << c.name;
    }
}

TEST_F(PlayerAi, AnOfficialOnADutyKeepsHisHeadingStanding) {
    struct Case {
        uint8_t duty;
        int turned_to;
    };
    for (const Case c : {Case{0, 40}, Case{3, 10}, Case{7, 10}}) {
        SetUp();
        MatchPlayer& u = official(2);
        u.ai_state = 0;
        u.official_state = c.duty;
        u.steer_facing = 10;
        u.target_facing = 40;
        official_ai_step(u);
        EXPECT_EQ(u.steer_facing, c.turned_to) << int{c.duty};
    }
}

TEST_F(PlayerAi, AGuardAtTheCentreBounceLetsHisManReachHisPlace) {
    // At the centre bounce a guard waits near his man's place while the man walks to it: the man must
    // still get there, or the bounce waits for him until the restart's time runs out. The places are
    // those of centre bounces that stalled so in whole matches.
    struct Case {
        int16_t man_x, man_y, spot_x, spot_y, guard_x, guard_y;
    };
    for (const Case c : {Case{-1886, -1031, -2304, -1280, -2035, -1124},
                         Case{1323, 1079, 1280, 1024, 1212, 944}, Case{1330, 1001, 1280, 1024, 1520, 825},
                         Case{-1277, 1639, -1767, 1610, -1440, 1590}, Case{-600, 0, -3000, 0, -2616, 0}}) {
        SetUp();
        match_state.phase = 52;
        MatchPlayer& guarded = man(1, 7);
        MatchPlayer& guard = man(0, 7);
        guarded.x = c.man_x;
        guarded.y = c.man_y;
        send(guarded, c.spot_x, c.spot_y);
        guard.x = c.guard_x;
        guard.y = c.guard_y;
        guard.target_player = ref_of(guarded);
        guard.target_x = guard.x;
        guard.target_y = guard.y;
        guard.arrived = 0;
        int ticks = 0;
        for (; ticks < 1200 && guarded.arrived == 0; ++ticks) {
            // The team AI posts the guard's order again every tick.
            guard.ai_state = 52;
            player_ai_step(guard);
            tick({&guarded, &guard});
        }
        EXPECT_NE(guarded.arrived, 0)
            << c.man_x << "," << c.man_y << " after " << ticks << " ticks at " << guarded.x << ","
            << guarded.y << ", his guard at " << guard.x << "," << guard.y;
    }
}

TEST_F(PlayerAi, OfficialsStates) {
    struct Case {
        uint8_t state;
        int16_t dx;
        uint16_t percent;
        bool moves;
    };
    const Case cases[] = {{0, 300, 90, false}, {3, 300, 90, false}, {4, 300, 25, true}, {5, 300, 55, true},
                          {7, 300, 100, true}, {8, 300, 100, true}, {2, 40, 90, false}, {30, 300, 90, false}};
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& u = official(2);
        // The officials' moves are their AI states, as the players' are.
        u.ai_state = c.state;
        u.arrived = 0;
        u.target_x = static_cast<int16_t>(u.x + c.dx);
        official_ai_step(u);
        EXPECT_EQ(u.speed_percent, c.percent) << int{c.state};
        EXPECT_EQ(u.to_target_x != 0, c.moves) << int{c.state};
    }
}

} // namespace
