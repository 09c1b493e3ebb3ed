// The ball and officials' frame events on the generated animations: the release, the catch and pick-up
// reaches, the holding-the-ball check, the injury and the centre-bounce and signal events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "motion_fixture.h"
#include "platform/controllers.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/control_actions.h"
#include "players/frame_events.h"
#include "presentation/hud.h"
#include "presentation/sfx.h"
#include "teams/team_database.h"

namespace orbtest {
namespace {

using namespace orb::match;
using orb::players::fire_anim_event;

class FrameEvents : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        orb::match::reset_commentary_queue();
        orb::presentation::reset_call_log();
        reset_ball_flight();
        reset_phase_flags();
        match_state.clock.clock = 5000;
    }

    // He holds the ball in a kick (or handball) animation at its release frame.
    static MatchPlayer& ready_to_dispose(uint32_t anim, uint16_t flag, int16_t y = 0) {
        MatchPlayer& k = man(0, 3);
        k.x = 0;
        k.y = y;
        k.facing = 64;
        set_ball_carrier(&k);
        orb::players::set_player_anim(k, anim, 0, 1.0);
        k.anim_frame = from_whole(orb::players::anim_table[anim].release_frame);
        k.flags |= flag | PLAYER_FLAG_ONE_SHOT;
        return k;
    }

    // The velocity the kick solver gives for a kick from the ball over `distance` along (dx, dy).
    static void expected_velocity(int16_t elevation, int32_t dx, int32_t dy, int32_t distance,
                                  int32_t out[3]) {
        MatchBall copy = match_state.ball;
        solve_kick_velocity(copy, elevation, dx, dy, clamp16(distance));
        out[0] = copy.vx;
        out[1] = copy.vy;
        out[2] = copy.vz;
    }
};

// The kick the ball was given must be the solver's for this kick from where it left.
void expect_kick(int16_t elevation, int32_t dx, int32_t dy, int32_t length) {
    MatchBall copy = match_state.ball;
    solve_kick_velocity(copy, elevation, dx, dy, clamp16(length));
    EXPECT_EQ(match_state.ball.vx, copy.vx);
    EXPECT_EQ(match_state.ball.vy, copy.vy);
    EXPECT_EQ(match_state.ball.vz, copy.vz);
}

TEST_F(FrameEvents, KickReleaseLimitsItsLengthOutsideSetShots) {
    struct Case {
        uint8_t phase;
        int32_t target_dx;
        int32_t length;
    };
    // A computer kicker of no rating has a range of 7680; beyond 7680 + 1280 he kicks the range.
    const Case cases[] = {
        {PHASE_OPEN_PLAY, 1000, 2560},
        {PHASE_OPEN_PLAY, 5000, 5000},
        {PHASE_OPEN_PLAY, 8960, 8960},
        {PHASE_OPEN_PLAY, 9000, 7680},
        {60, 1000, 1000},
        {70, 12000, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << int(c.phase) << " target " << c.target_dx);
        SetUp();
        MatchPlayer& k = ready_to_dispose(22, PLAYER_FLAG_KICKING);
        match_state.phase = c.phase;
        int32_t foot[3];
        anim_contact_point(foot, k, 22, orb::players::anim_table[22].release_frame);
        ASSERT_TRUE(foot[0] != 0 || foot[2] != 0) << "the kick carries no contact point";
        match_state.events.kick_x = clamp16(k.x + foot[0] + c.target_dx);
        match_state.events.kick_y = clamp16(k.y + foot[2]);
        match_state.events.kick_kind = 24;
        fire_anim_event(k, 3);
        ASSERT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
        // The ball left from the boot at the release frame, not from his feet.
        EXPECT_EQ(whole(match_state.ball.x), k.x + foot[0]);
        EXPECT_EQ(whole(match_state.ball.y), k.y + foot[2]);
        if (c.length == c.target_dx)
            expect_kick(24, c.target_dx, 0, c.length);
        else
            expect_kick(24, sin_mul(64, c.length), cos_mul(64, c.length), c.length);
        EXPECT_NE(match_state.ball.vz, 0);
        EXPECT_EQ(match_state.roles.last_kicker, ref_of(k));
        EXPECT_EQ(phase_flags.ball_kicked, 1u);
        EXPECT_EQ(k.flags & (PLAYER_FLAG_KICKING | PLAYER_FLAG_HANDBALLING), 0);
        EXPECT_EQ(match_state.events.kick_time, 5001);
        EXPECT_EQ(orb::presentation::call_log.last_sfx[0], 10);
    }
}

TEST_F(FrameEvents, HumanKickIsStampedEarlierAndReachesFurther) {
    match_state.phase = PHASE_OPEN_PLAY;
    MatchPlayer& k = ready_to_dispose(22, PLAYER_FLAG_KICKING);
    k.controller = 1;
    int32_t foot[3];
    anim_contact_point(foot, k, 22, orb::players::anim_table[22].release_frame);
    // 9500 is past a computer's limit but within a human's (8960 + 1280).
    match_state.events.kick_x = clamp16(k.x + foot[0] + 9500);
    match_state.events.kick_y = clamp16(k.y + foot[2]);
    match_state.events.kick_kind = 24;
    fire_anim_event(k, 3);
    EXPECT_EQ(match_state.events.kick_time, 5000 - 62);
    expect_kick(24, 9500, 0, 9500);
}

TEST_F(FrameEvents, AftertouchFollowsAHumansKickForASecondOnEitherClock) {
    // A human steers his own kick for the first 62 ticks of its rise and never a computer's, in time on
    // as in the quarter.
    struct Case {
        bool up;
        bool human_kick;
        int32_t after;
        bool pushed;
    };
    const Case cases[] = {
        {false, true, 1, true},    {false, true, 61, true},    {false, true, 62, false},
        {false, false, 1, false},  {false, false, 100, false}, {true, true, 1, true},
        {true, true, 61, true},    {true, true, 62, false},    {true, false, 1, false},
        {true, false, 100, false},
    };
    orb::platform::reset_controllers();
    MatchPlayer& steerer = man(0, 0);
    steerer.controller = 1;
    orb::platform::ControllerState& pad = orb::platform::controllers.records[0];
    pad.players[0] = static_cast<orb::platform::PlayerRef>(ref_of(steerer));
    pad.dir_index = 3;
    pad.dir_x = 1;
    pad.dir_y = 0;
    for (const Case& c : cases) {
        match_state.phase = PHASE_OPEN_PLAY;
        match_state.clock.flags = c.up ? CLOCK_TIME_ON_PERIOD : 0;
        match_state.clock.clock = c.up ? 500 : 5000;
        MatchPlayer& k = ready_to_dispose(22, PLAYER_FLAG_KICKING);
        k.controller = c.human_kick ? 2 : 0;
        match_state.events.kick_x = clamp16(k.x + 6000);
        match_state.events.kick_y = k.y;
        match_state.events.kick_kind = 24;
        fire_anim_event(k, 3);
        ASSERT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
        match_state.clock.clock += c.up ? c.after : -c.after;
        MatchBall& ball = match_state.ball;
        ball.vx = 0;
        ball.vy = 20 << 16;
        ball.vz = 5 << 16;
        ball.bounce_count = 0;
        orb::players::ctl_move_or_nudge(steerer);
        EXPECT_EQ(ball.vx != 0, c.pushed) << "up " << c.up << " human " << c.human_kick << " +" << c.after;
    }
}

TEST_F(FrameEvents, KickToSpaceGoesTheRangeAlongHisFacing) {
    match_state.phase = PHASE_OPEN_PLAY;
    MatchPlayer& k = ready_to_dispose(22, PLAYER_FLAG_KICKING);
    k.controller = 1;
    k.kick_to_space = 1;
    match_state.events.kick_x = -5000; // ignored
    match_state.events.kick_kind = 24;
    fire_anim_event(k, 3);
    // Along his facing, into space, not at the request's point behind him.
    EXPECT_LE(angle_difference(static_cast<uint8_t>(match_state.ball.heading), 64), 16);
    EXPECT_GT(match_state.ball.vx, 0);
}

TEST_F(FrameEvents, SetKickerReleaseMarksTheKickTaken) {
    for (uint8_t phase : {PHASE_MARK, PHASE_MARK_MOVES_OFF, PHASE_OPEN_PLAY}) {
        SetUp();
        match_state.phase = phase;
        MatchPlayer& k = ready_to_dispose(22, PLAYER_FLAG_KICKING);
        match_state.roles.set_kicker = ref_of(k);
        match_state.events.kick_x = 5000;
        match_state.events.kick_kind = 24;
        fire_anim_event(k, 3);
        EXPECT_EQ(match_state.events.kick_taken, phase == PHASE_OPEN_PLAY ? 0u : 1u) << int(phase);
    }
}

TEST_F(FrameEvents, ReleaseBySomeoneWithoutTheBallDoesNothing) {
    match_state.phase = PHASE_OPEN_PLAY;
    MatchPlayer& k = ready_to_dispose(22, PLAYER_FLAG_KICKING);
    set_ball_carrier(&man(1, 2));
    const int32_t x = match_state.ball.x;
    fire_anim_event(k, 3);
    EXPECT_EQ(match_state.roles.ball_carrier, ref_of(man(1, 2)));
    EXPECT_EQ(match_state.ball.x, x);
    EXPECT_EQ(match_state.ball.vz, 0);
}

TEST_F(FrameEvents, HandballGoesToAStandingReceiversHands) {
    // A short one in open play still travels 512; at a stoppage it goes the distance it is.
    struct Case {
        uint8_t phase;
        int16_t rx;
        bool floored;
    };
    for (const Case& c : {Case{PHASE_OPEN_PLAY, 2000, false}, Case{PHASE_OPEN_PLAY, 400, true},
                          Case{PHASE_MARK, 400, false}}) {
        SCOPED_TRACE(testing::Message() << "phase " << int{c.phase} << " receiver at " << c.rx);
        SetUp();
        match_state.phase = c.phase;
        MatchPlayer& h = ready_to_dispose(11, PLAYER_FLAG_HANDBALLING);
        MatchPlayer& r = man(0, 4);
        r.x = c.rx;
        r.y = 300;
        r.run_speed = 0;
        match_state.events.handball_receiver = ref_of(r);
        match_state.events.handball_kind = 20;
        match_state.motion.disposal_pending = 1;
        fire_anim_event(h, 3);
        ASSERT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
        // To his catch spot as he stands, turned to face the handballer.
        MatchPlayer facing = r;
        facing.facing = angle_to(h.x - r.x, h.y - r.y);
        int32_t spot[3];
        anim_contact_point(spot, facing, 41, orb::players::anim_table[41].contact_frame);
        const int32_t dx = r.x + spot[0] - whole(match_state.ball.x);
        const int32_t dy = r.y + spot[2] - whole(match_state.ball.y);
        const auto length = static_cast<int32_t>(std::lround(std::hypot(dx, dy)));
        // The short case must lie where a lower floor would let it through.
        if (c.rx == 400) {
            ASSERT_TRUE(length > 256 && length < 512) << length;
        }
        expect_kick(20, dx, dy, c.floored ? 512 : length);
        EXPECT_EQ(match_state.motion.disposal_pending, 0u);
        if (c.phase == PHASE_OPEN_PLAY) {
            EXPECT_EQ(orb::match::commentary_queue.pending.event == 23 ||
                          orb::match::commentary_queue.pending.event == -1,
                      true);
        }
    }
}

TEST_F(FrameEvents, HandballLeadsARunningReceiverAndCutsShortAtTheBoundary) {
    struct Case {
        int16_t rx, ry;
        uint8_t facing;
        bool clamped;
    };
    // Running along the boundary at y 15500 towards +x: his lead point lies outside.
    const Case cases[] = {{1500, 0, 64, false}, {0, 16000, 0, true}};
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        MatchPlayer& h = ready_to_dispose(11, PLAYER_FLAG_HANDBALLING, c.clamped ? 15000 : 0);
        MatchPlayer& r = man(0, 4);
        r.x = c.rx;
        r.y = c.ry;
        r.facing = c.facing;
        r.ai_state = 6;
        set_player_speed(r, 20);
        r.vel_x = static_cast<int16_t>(sin_mul(c.facing, 20));
        r.vel_y = static_cast<int16_t>(cos_mul(c.facing, 20));
        match_state.events.handball_receiver = ref_of(r);
        match_state.events.handball_kind = 20;
        fire_anim_event(h, 3);
        ASSERT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
        const int32_t lx = match_state.ball.landing_x;
        const int32_t ly = match_state.ball.landing_y;
        if (c.clamped) {
            EXPECT_EQ(r.ai_state, 0);
            EXPECT_EQ(orb::match::commentary_queue.pending.event, 22);
            EXPECT_NE(inside_field(clamp16(lx), clamp16(ly)), 0);
        } else {
            // Led ahead of where he stands now, along his run.
            EXPECT_GT(lx, r.x);
            EXPECT_EQ(r.ai_state, 6);
        }
    }
}

TEST_F(FrameEvents, OfficialsReleaseFreesTheBall) {
    for (int index : {0, 1, 3}) {
        SetUp();
        MatchPlayer& u = official(index);
        set_ball_carrier(&u);
        match_state.events.official_throw_pending = 1;
        orb::players::set_player_anim(u, 167, 43, 1.0);
        fire_anim_event(u, 3);
        const bool goal_umpire = index == 3;
        EXPECT_EQ(match_state.roles.ball_official == NO_PLAYER, !goal_umpire) << index;
        EXPECT_EQ(match_state.events.official_throw_pending, goal_umpire ? 1u : 0u) << index;
    }
}

// The contact point of a catch or pick-up at the frame after the current one.
void contact_next(const MatchPlayer& p, int32_t out[3]) {
    int32_t point[3];
    anim_contact_point(point, p, p.anim_index, whole(p.anim_frame) + 1);
    out[0] = p.x + point[0];
    out[1] = p.y + point[2];
    out[2] = p.z + point[1];
}

TEST_F(FrameEvents, CatchReachesSixtyFourAcrossAndBelowSixtyFourUp) {
    struct Case {
        int32_t across, up;
        bool caught;
    };
    const Case cases[] = {{0, 0, true},   {64, 0, true},  {65, 0, false}, {0, 63, true},
                          {0, 64, false}, {0, -63, true}, {45, 45, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << ", " << c.up);
        SetUp();
        MatchPlayer& p = man(0, 2);
        p.x = 100;
        p.y = 100;
        orb::players::set_player_anim(p, 43, 0, 1.0);
        int32_t hands[3];
        contact_next(p, hands);
        place_ball(hands[0] + c.across, hands[1]);
        match_state.ball.z = from_whole(hands[2] + c.up);
        fire_anim_event(p, 16);
        EXPECT_EQ(match_state.roles.ball_carrier == ref_of(p), c.caught);
    }
}

TEST_F(FrameEvents, NoCatchWhileSomeoneCarriesOrHeCannotTakeIt) {
    MatchPlayer& p = man(0, 2);
    orb::players::set_player_anim(p, 43, 0, 1.0);
    int32_t hands[3];
    contact_next(p, hands);
    place_ball(hands[0], hands[1]);
    match_state.ball.z = from_whole(hands[2]);
    p.cannot_take_ball = 1;
    fire_anim_event(p, 16);
    EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
    p.cannot_take_ball = 0;
    set_ball_carrier(&man(1, 1));
    fire_anim_event(p, 16);
    EXPECT_EQ(match_state.roles.ball_carrier, ref_of(man(1, 1)));
}

// Two men leap for one ball in the same motion pass, one left of it facing right, one right of it facing
// left, each with his hands `off` short of it along x. The claims come in team order, team 0's first.
struct CatchDuel {
    MatchPlayer* left;
    MatchPlayer* right;
};
CatchDuel leap_for_one_ball(int left_team, int32_t left_off, int32_t right_off) {
    MatchPlayer& left = team_player(left_team, 2);
    MatchPlayer& right = team_player(1 - left_team, 2);
    left.facing = 64;
    right.facing = 192;
    orb::players::set_player_anim(left, 43, 0, 1.0);
    orb::players::set_player_anim(right, 43, 0, 1.0);
    for (auto [p, off] : {std::pair{&left, -left_off}, std::pair{&right, right_off}}) {
        p->x = 0;
        p->y = 0;
        int32_t hands[3];
        contact_next(*p, hands);
        p->x = static_cast<int16_t>(off - hands[0]);
        p->y = static_cast<int16_t>(-hands[1]);
    }
    int32_t hands[3];
    contact_next(left, hands);
    place_ball(0, 0);
    match_state.ball.z = from_whole(hands[2]);
    return {&left, &right};
}

void claim_in_team_order() {
    orb::players::open_catch_contest();
    for (MatchPlayer* p : {&team_player(0, 2), &team_player(1, 2)})
        fire_anim_event(*p, 16);
    EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER) << "nobody holds it before the pass ends";
    orb::players::settle_catch_contest();
}

// The ball goes to the hands nearest it, whichever team's claim came first.
TEST_F(FrameEvents, ContestedCatchInOnePassGoesToTheNearestHands) {
    struct Case {
        int32_t left_off, right_off;
        int winner; // 0 left, 1 right, -1 nobody
    };
    const Case cases[] = {{40, 10, 1}, {10, 40, 0}, {90, 30, 1}, {30, 90, 0}, {90, 80, -1}};
    for (const Case& c : cases)
        for (int left_team = 0; left_team < 2; ++left_team) {
            SCOPED_TRACE(testing::Message()
                         << c.left_off << " v " << c.right_off << ", team " << left_team << " on the left");
            SetUp();
            const CatchDuel duel = leap_for_one_ball(left_team, c.left_off, c.right_off);
            claim_in_team_order();
            const PlayerRef expected =
                c.winner < 0 ? NO_PLAYER : ref_of(c.winner == 0 ? *duel.left : *duel.right);
            EXPECT_EQ(match_state.roles.ball_carrier, expected);
        }
}

// Hands equally near the ball: the catch must not go to whoever was moved first. A scene and its mirror,
// the same two places with the teams swapped, give the ball to the same place; and over a few draws each
// place takes some.
TEST_F(FrameEvents, EquallyNearHandsDoNotFavourTheTeamMovedFirst) {
    bool left_won = false;
    bool right_won = false;
    for (uint32_t k = 1; k <= 8; ++k) {
        const uint32_t seed = k * 0x9E3779B9u; // states spread as a match's are, not a few low bits
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        bool left_takes[2] = {};
        for (int left_team = 0; left_team < 2; ++left_team) {
            SetUp();
            match_state.random.main = seed;
            const CatchDuel duel = leap_for_one_ball(left_team, 20, 20);
            claim_in_team_order();
            const PlayerRef carrier = match_state.roles.ball_carrier;
            ASSERT_TRUE(carrier == ref_of(*duel.left) || carrier == ref_of(*duel.right));
            left_takes[left_team] = carrier == ref_of(*duel.left);
        }
        EXPECT_EQ(left_takes[0], left_takes[1]) << "the mirrored scene went the other way";
        left_won = left_won || left_takes[0];
        right_won = right_won || !left_takes[0];
    }
    EXPECT_TRUE(left_won && right_won) << "one place takes every tie";
}

// A catch or pick-up finishing after a free kick was paid must leave the ball for the kicker to fetch:
// an opponent who took it held up the kick for good.
TEST_F(FrameEvents, AfterAFreeKickOnlyTheKickerTakesTheBall) {
    struct Case {
        uint8_t phase;
        bool kicker_named;
        int taker_team; // 0: a team-mate of nobody (no kicker) / the kicker's own man; 1: an opponent
        bool is_kicker;
        bool takes;
    };
    const Case cases[] = {
        {PHASE_OPEN_PLAY, false, 1, false, true}, // open play: whoever reaches it
        {PHASE_FREE_KICK, true, 1, false, false}, // the penalised side's man on the mark
        {PHASE_FREE_KICK, true, 0, false, false}, // even a team-mate of the kicker
        {PHASE_FREE_KICK, true, 0, true, true},   // the kicker himself
        {PHASE_KICKIN, true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.phase} << " " << c.taker_team << " " << c.is_kicker);
        // The catch.
        SetUp();
        match_state.phase = c.phase;
        MatchPlayer& kicker = man(0, 5);
        MatchPlayer& taker = c.is_kicker ? kicker : man(c.taker_team, 2);
        match_state.roles.set_kicker = c.kicker_named ? ref_of(kicker) : NO_PLAYER;
        taker.facing = 64;
        orb::players::set_player_anim(taker, 43, 0, 1.0);
        int32_t hands[3];
        contact_next(taker, hands);
        place_ball(hands[0], hands[1]);
        match_state.ball.z = from_whole(hands[2]);
        fire_anim_event(taker, 16);
        EXPECT_EQ(match_state.roles.ball_carrier == ref_of(taker), c.takes) << "catch";
        // The pick-up.
        SetUp();
        match_state.phase = c.phase;
        MatchPlayer& kicker2 = man(0, 5);
        MatchPlayer& picker = c.is_kicker ? kicker2 : man(c.taker_team, 2);
        match_state.roles.set_kicker = c.kicker_named ? ref_of(kicker2) : NO_PLAYER;
        orb::players::set_player_anim(picker, 239, 0, 1.0);
        picker.flags |= PLAYER_FLAG_ONE_SHOT;
        match_state.events.pickup_claimant = ref_of(picker);
        contact_next(picker, hands);
        place_ball(hands[0], hands[1]);
        fire_anim_event(picker, 25);
        EXPECT_EQ(match_state.roles.ball_carrier == ref_of(picker), c.takes) << "pick-up";
    }
}

TEST_F(FrameEvents, PickupReachesThirtyThree) {
    for (int32_t off : {0, 32, 33, 40}) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        MatchPlayer& p = man(0, 2);
        orb::players::set_player_anim(p, 239, 0, 1.0);
        p.flags |= PLAYER_FLAG_ONE_SHOT;
        set_player_speed(p, 10);
        match_state.events.pickup_claimant = ref_of(p);
        int32_t hands[3];
        contact_next(p, hands);
        place_ball(hands[0], hands[1] + off);
        fire_anim_event(p, 25);
        EXPECT_EQ(match_state.roles.ball_carrier == ref_of(p), off < 33) << off;
        EXPECT_EQ(p.run_speed, 0);
        EXPECT_EQ(orb::players::last_pickup_player(), ref_of(p));
        EXPECT_EQ(match_state.events.pickup_claimant, NO_PLAYER);
    }
}

TEST_F(FrameEvents, HoldingTheBallAtTheEndOfATackle) {
    struct Case {
        uint16_t carrier_flags2;
        uint16_t carrier_flags;
        bool is_carrier;
        uint8_t decision;
    };
    const Case cases[] = {
        {0, 0, true, 5},
        {FLAGS2_KNOCKED_OVER, 0, true, 4},
        {FLAGS2_KNOCKED_OVER, PLAYER_FLAG_KICKING, true, 0},
        {0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& tackler = man(0, 1);
        MatchPlayer& held = man(1, 1);
        if (c.is_carrier)
            set_ball_carrier(&held);
        held.flags2 |= c.carrier_flags2;
        held.flags |= c.carrier_flags;
        tackler.hold_partner = ref_of(held);
        fire_anim_event(tackler, 14);
        EXPECT_EQ(match_state.mark.pending_decision, c.decision);
        if (c.decision != 0) {
            EXPECT_EQ(match_state.mark.offender, ref_of(held));
        }
        EXPECT_EQ(tackler.hold_partner, NO_PLAYER);
    }
}

TEST_F(FrameEvents, OneInjuryAtATimeAndNeverADesignatedPlayer) {
    MatchTeam& team = match_state.teams[0];
    team.role_numbers[0] = 7;
    MatchPlayer& designated = man(0, 7);
    fire_anim_event(designated, 21);
    EXPECT_EQ(match_state.events.injured_player, NO_PLAYER);
    EXPECT_EQ(designated.next_anim, orb::players::ANIM_GET_UP);

    MatchPlayer& hurt = man(0, 3);
    set_ball_carrier(&hurt);
    fire_anim_event(hurt, 21);
    EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
    EXPECT_EQ(hurt.ai_state, 26);
    EXPECT_EQ(match_state.events.injured_player, ref_of(hurt));
    EXPECT_GE(hurt.injury_loops, 2);
    EXPECT_LE(hurt.injury_loops, 5);
    EXPECT_TRUE(hurt.next_anim >= 285 && hurt.next_anim <= 287);
    EXPECT_EQ(team.injured_count, 1);
    EXPECT_EQ(match_state.mark.x, hurt.x);

    MatchPlayer& second = man(1, 3);
    fire_anim_event(second, 21);
    EXPECT_EQ(match_state.events.injured_player, ref_of(hurt));
    EXPECT_EQ(second.next_anim, orb::players::ANIM_GET_UP);
    EXPECT_EQ(match_state.teams[1].injured_count, 0);
}

// The injury's kind is drawn, and each kind has its own animation to go down in.
TEST_F(FrameEvents, AnInjuryGoesDownInTheAnimationOfItsKind) {
    const uint32_t by_kind[8] = {287, 285, 286, 285, 285, 286, 285, 287};
    bool seen[8] = {};
    for (uint32_t n = 1; n < 200; ++n) {
        const uint32_t seed = n * 0x9E3779B9u;
        SetUp();
        match_state.random.main = seed;
        MatchPlayer& hurt = man(0, 3);
        fire_anim_event(hurt, 21);
        const uint8_t kind = match_state.events.injury_kind;
        ASSERT_LT(kind, 8) << seed;
        EXPECT_EQ(hurt.injury_kind, kind) << seed;
        EXPECT_EQ(hurt.next_anim, by_kind[kind]) << "kind " << int{kind};
        seen[kind] = true;
    }
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_TRUE(seen[kind]) << "kind " << kind << " never drawn";
}

TEST_F(FrameEvents, CentreBounceCeremony) {
    match_state.phases.tossing_team = 1;
    match_state.phases.role_lists[0][0] = ref_of(man(0, 0));
    match_state.phases.role_lists[1][0] = ref_of(man(1, 0));
    man(1, 0).position = 17;
    MatchPlayer& u = official(0);
    u.hold_state = 1;
    man(0, 0).hold_state = 1;
    man(1, 0).hold_state = 1;

    fire_anim_event(u, 42);
    EXPECT_NE(match_state.clock.flags & 0x200u, 0u);
    EXPECT_EQ(u.hold_state, 0);
    EXPECT_EQ(orb::match::commentary_queue.pending.event, 94);
    EXPECT_EQ(orb::match::commentary_queue.pending.team_b, 1);
    EXPECT_EQ(orb::match::commentary_queue.pending.player_b, 17);

    fire_anim_event(u, 43);
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(man(t, 0).anim_index, 318u);
        EXPECT_NE(man(t, 0).flags & PLAYER_FLAG_ONE_SHOT, 0);
    }

    fire_anim_event(u, 46);
    EXPECT_EQ(match_state.clock.flags & 0x300u, 0x100u);
    EXPECT_EQ(man(0, 0).hold_state, 0);
    EXPECT_EQ(man(1, 0).hold_state, 0);
}

TEST_F(FrameEvents, SignalsStepTheRightOfficial) {
    // Goal umpire of the scoring end, boundary umpire by the ball's side.
    struct Case {
        int event;
        uint8_t scoring_end;
        int32_t ball_y;
        int stepped;
    };
    const Case cases[] = {{45, 2, 0, 4}, {45, 1, 0, 3}, {47, 0, 0, 2}, {47, 0, 1, 1}, {47, 0, -500, 2}};
    for (const Case& c : cases) {
        SetUp();
        match_state.phases.scoring_end = c.scoring_end;
        place_ball(0, c.ball_y);
        MatchPlayer& caller = official(0);
        fire_anim_event(caller, static_cast<int8_t>(c.event));
        EXPECT_EQ(official(c.stepped).official_step, 1) << c.event << " " << c.ball_y;
        EXPECT_EQ(caller.official_step, 1);
    }
}

TEST_F(FrameEvents, BounceReleaseAndSoundVolumeIsClamped) {
    fire_anim_event(official(0), 35);
    EXPECT_EQ(match_state.globals.ball_up_released, 1u);
    struct Case {
        int32_t vz;
        int32_t volume;
    };
    for (const Case c : {Case{0, 55}, Case{-100 * 65536, 127}, Case{-10 * 65536, 65}, Case{80 * 65536, 0}}) {
        match_state.ball.vz = c.vz;
        fire_anim_event(official(0), 36);
        EXPECT_EQ(orb::presentation::call_log.last_sfx[0], 26);
        EXPECT_EQ(orb::presentation::call_log.last_sfx[2], c.volume);
        EXPECT_GE(orb::presentation::call_log.last_sfx[1], 21922);
    }
}

TEST_F(FrameEvents, FieldUmpiresBounceLetsTheBallGoAtItsFrame) {
    // The bounce animation: the ball-up flag at its start, the ball leaves his hand at the release.
    MatchPlayer& u = official(0);
    u.x = 0;
    u.y = 0;
    set_ball_carrier(&u);
    orb::players::set_player_anim(u, 167, 0, 1.0);
    u.flags |= PLAYER_FLAG_ONE_SHOT;
    int ticks = 0;
    while (match_state.roles.ball_official != NO_PLAYER && ticks < 400) {
        orb::players::advance_player_anim(u);
        ++ticks;
    }
    ASSERT_EQ(match_state.roles.ball_official, NO_PLAYER) << "the bounce never let the ball go";
    EXPECT_EQ(match_state.globals.ball_up_released, 1u);
    EXPECT_EQ(whole(u.anim_frame), orb::players::anim_table[167].release_frame);
    // Thrown down from about a metre and a half up in his hand.
    EXPECT_GT(whole(match_state.ball.z), 100);
    EXPECT_NE(match_state.ball.flags & BALL_FLAG_ACTIVE, 0);
}

} // namespace
} // namespace orbtest

namespace orbtest {
namespace {

class ContactEvents : public FrameEvents {
protected:
    // A tap-on slot left over from the planner, which the hit-out clears.
    static void option_slots_of_tap(MatchPlayer& p) {
        orb::players::option_slots(p, orb::players::OptionTable::TapOn)[3].used = 1;
    }
    static int tap_slots_used(const MatchPlayer& p) {
        int n = 0;
        const orb::players::BallOption* slots =
            orb::players::option_slots(p, orb::players::OptionTable::TapOn, &n);
        int used = 0;
        for (int i = 0; i < n; ++i)
            used += slots[i].used != 0 ? 1 : 0;
        return used;
    }
    // A tackler in his low bump a frame before contact, facing +x, and a man where his arms will be.
    MatchPlayer& tackler_with_victim(MatchPlayer& victim, uint8_t victim_facing, uint16_t victim_speed) {
        MatchPlayer& t = man(0, 1);
        t.x = 0;
        t.y = 0;
        t.facing = 64;
        orb::players::set_player_anim(t, 264, 16, 1.0);
        t.flags |= PLAYER_FLAG_ONE_SHOT;
        int32_t x = 0, h = 0, y = 0;
        orb::players::get_anim_point(x, h, y, t, 264, 17, 64, 9);
        victim.x = clamp16(t.x + x + 10);
        victim.y = clamp16(t.y + y);
        victim.facing = victim_facing;
        set_player_speed(victim, victim_speed);
        t.target_player = ref_of(victim);
        return t;
    }
};

TEST_F(ContactEvents, TackleClassesByWhereHeIsTakenFrom) {
    struct Case {
        uint8_t victim_facing; // the tackler faces 64
        uint16_t speed;
        uint32_t reaction;
        int32_t start;
    };
    // Same way (from behind), either side, head on; standing and moving.
    const Case cases[] = {{64, 0, 265, 20}, {128, 0, 266, 20}, {0, 0, 267, 20}, {192, 0, 268, 3},
                          {64, 10, 269, 2}, {128, 10, 270, 3}, {0, 10, 271, 3}, {192, 10, 272, 7}};
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        MatchPlayer& victim = man(1, 4);
        MatchPlayer& t = tackler_with_victim(victim, c.victim_facing, c.speed);
        t.flags |= PLAYER_FLAG_HUMAN; // a computer would not tackle from behind without the temper
        place_ball(victim.x, victim.y);
        set_ball_carrier(&victim);
        ASSERT_GT(orb::players::tackle_reach(t, victim), 0);
        fire_anim_event(t, 28);
        EXPECT_EQ(victim.anim_index, c.reaction) << int(c.victim_facing) << " " << c.speed;
        EXPECT_EQ(whole(victim.anim_frame), c.start) << int(c.victim_facing) << " " << c.speed;
        EXPECT_EQ(victim.flags & 0x480, 0x480);
        // The carrier is brought down and the ball thrown up.
        EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
        EXPECT_EQ(t.tackles_made, 1);
        EXPECT_EQ(orb::presentation::call_log.sfx_calls >= 2, true);
    }
}

TEST_F(ContactEvents, ComputerWithoutTemperWillNotTackleFromBehind) {
    MatchPlayer& victim = man(1, 4);
    MatchPlayer& t = tackler_with_victim(victim, 64, 0);
    t.flags |= PLAYER_FLAG_COASTING;
    fire_anim_event(t, 28);
    EXPECT_EQ(t.flags & PLAYER_FLAG_COASTING, 0);
    EXPECT_NE(victim.anim_index, 265u);
}

TEST_F(ContactEvents, TackleInfringements) {
    struct Case {
        bool carrier;
        int32_t ball_dx; // from the tackler
        int32_t possession;
        uint8_t push_in_back;
        uint8_t victim_facing;
        uint8_t decision;
    };
    const Case cases[] = {
        {false, 3000, 0, 0, 128, 15},  // a man off the ball, far from it: late
        {true, 3000, 100, 0, 128, 0},  // the carrier, just taken the ball
        {true, 3000, 200, 0, 128, 15}, // the carrier, held it too long
        {true, 0, 0, 1, 64, 10},       // in the back, with the rule on
        {true, 0, 0, 0, 64, 0},        // in the back, with it off
        {true, 0, 0, 1, 128, 0},       // from the side: fair
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        match_state.options.push_in_back_infringements = c.push_in_back;
        MatchPlayer& victim = man(1, 4);
        MatchPlayer& t = tackler_with_victim(victim, c.victim_facing, 0);
        t.flags |= PLAYER_FLAG_HUMAN;
        if (c.carrier) {
            set_ball_carrier(&victim);
            match_state.teams[1].team_possession_ticks = c.possession;
        }
        match_state.ball.x = from_whole(t.x + c.ball_dx);
        match_state.ball.y = from_whole(t.y);
        fire_anim_event(t, 28);
        EXPECT_EQ(match_state.mark.pending_decision, c.decision)
            << c.carrier << " " << c.ball_dx << " " << c.possession << " " << int(c.push_in_back);
        if (c.decision != 0) {
            EXPECT_EQ(match_state.mark.offender, ref_of(t));
        }
    }
}

TEST_F(ContactEvents, PunchDamageFromTheFrontAndBehind) {
    struct Case {
        uint8_t opponent_facing; // the puncher faces 64 from -x of him
        int16_t stamina;
        uint32_t reaction_low, reaction_high;
        int32_t start;
        int16_t stamina_after;
    };
    // Attributes 21 and 24 of 60 and 40: (100 >> 1) × 0.6 = 30, half from behind.
    const Case cases[] = {{192, 100, 288, 289, 4, 70},
                          {64, 100, 259, 259, 15, 85},
                          {192, 20, 295, 295, 4, -10},
                          {64, 10, 265, 265, 15, -5}};
    orb::teams::PlayerRecord& record = *orb::teams::player_record(1);
    orb::teams::set_rating_word(record, 21, 60);
    orb::teams::set_rating_word(record, 24, 40);
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& p = man(0, 1);
        MatchPlayer& f = man(1, 1);
        p.record = 1;
        p.x = 0;
        p.y = 0;
        p.facing = 64;
        orb::players::set_player_anim(p, 296, 0, 1.0);
        int32_t x = 0, h = 0, y = 0;
        orb::players::get_anim_point(x, h, y, p, 296, 1, 64, 11);
        f.x = clamp16(x + 20);
        f.y = clamp16(y);
        f.facing = c.opponent_facing;
        f.fight_words[0] = c.stamina;
        p.fight_opponent = ref_of(f);
        fire_anim_event(p, 38);
        EXPECT_EQ(f.fight_words[0], c.stamina_after) << int(c.opponent_facing) << " " << c.stamina;
        EXPECT_TRUE(f.anim_index >= c.reaction_low && f.anim_index <= c.reaction_high) << f.anim_index;
        EXPECT_EQ(whole(f.anim_frame), c.start);
    }
    orb::teams::set_rating_word(record, 21, 0);
    orb::teams::set_rating_word(record, 24, 0);
}

TEST_F(ContactEvents, SpoilDeflectsToAMateOrToTheGround) {
    for (bool to_mate : {true, false}) {
        SetUp();
        MatchPlayer& p = man(0, 1);
        p.x = 0;
        p.y = 0;
        p.facing = 64;
        orb::players::set_player_anim(p, 243, 4, 1.0);
        int32_t hand[3];
        int32_t x = 0, h = 0, y = 0;
        orb::players::get_anim_point(x, h, y, p, 243, 5, 64, 11);
        hand[0] = x;
        hand[1] = y;
        hand[2] = h;
        place_ball(hand[0], hand[1]);
        match_state.ball.z = from_whole(hand[2]);
        match_state.ball.vz = -(3 << 16);
        MatchPlayer& mate = man(0, 2);
        mate.x = 0;
        mate.y = 3000;
        p.target_player = to_mate ? ref_of(mate) : 0;
        fire_anim_event(p, 44);
        if (to_mate) {
            EXPECT_EQ(mate.ai_state, 23);
            EXPECT_EQ(mate.flags & 0x880, 0x880);
            EXPECT_LE(angle_difference(static_cast<uint8_t>(match_state.ball.heading), 0), 2);
            EXPECT_GT(match_state.ball.vz, 0);
        } else {
            EXPECT_NE(match_state.ball.vx, 0);
        }
        EXPECT_EQ(match_state.ball.state & 0x200, 0x200);
    }
}

TEST_F(ContactEvents, HitOutsSendTheBallTheirWayWithTheirOwnHand) {
    // Each hit-out with the ball at its hand a frame before contact, no receiver: the ball goes 288 along
    // the hit's direction. 47, 51, 54 and 58 hit with the hand mirrored from their file's (51's record
    // shares no mirror: it plays mirrored by its flag).
    struct Case {
        uint32_t anim;
        uint8_t direction; // for a man facing 64
        int bone;
        uint32_t twin; // the slot playing the same file unmirrored, 0 for none
    };
    const Case cases[] = {{46, 0, 14, 0},    {47, 128, 14, 46}, {48, 192, 14, 0}, {49, 64, 14, 0},
                          {51, 128, 14, 50}, {54, 0, 11, 55},   {57, 64, 11, 0},  {58, 0, 11, 59},
                          {60, 192, 14, 0},  {62, 64, 11, 0}};
    for (const Case& c : cases) {
        const int32_t contact = orb::players::anim_table[c.anim].contact_frame;
        // Where the hand meets the ball, for a man at the origin facing 64.
        int32_t x = 0, h = 0, y = 0;
        orb::players::get_anim_point(x, h, y, man(0, 1), c.anim, contact, 64, c.bone, c.twin != 0);
        if (c.twin != 0) {
            // The same file's hand, reflected across the man (along x for a man facing 0).
            int32_t mx = 0, mh = 0, my = 0, tx = 0, th = 0, ty = 0;
            orb::players::get_anim_point(mx, mh, my, man(0, 1), c.anim, contact, 0, c.bone, true);
            orb::players::get_anim_point(tx, th, ty, man(0, 1), c.twin, contact, 0, c.bone);
            EXPECT_NE(tx, 0) << c.anim;
            EXPECT_NEAR(mx, -tx, 1) << c.anim;
            EXPECT_EQ(mh, th) << c.anim;
            EXPECT_EQ(my, ty) << c.anim;
        }
        // At the hand's level the ball goes; 42 above it, nothing.
        for (const int32_t off : {0, 41, 42}) {
            SetUp();
            MatchPlayer& p = man(0, 1);
            p.x = 0;
            p.y = 0;
            p.facing = 64;
            orb::players::set_player_anim(p, c.anim, contact - 1, 1.0);
            p.flags |= PLAYER_FLAG_ONE_SHOT;
            place_ball(x, y);
            match_state.ball.z = from_whole(h + off);
            match_state.ball.prev_x = x;
            match_state.ball.prev_y = y;
            match_state.ball.prev_z = h + off;
            match_state.events.handball_kind = 30;
            option_slots_of_tap(p);
            fire_anim_event(p, 20);
            EXPECT_EQ(tap_slots_used(p), 0) << c.anim;
            const bool launched = (match_state.ball.vx | match_state.ball.vy) != 0;
            ASSERT_EQ(launched, off <= 41) << c.anim << " " << off;
            if (!launched)
                continue;
            EXPECT_LE(angle_difference(angle_to(match_state.ball.vx, match_state.ball.vy), c.direction), 1)
                << c.anim;
            EXPECT_EQ(p.reaction_words[1], 50);
        }
    }
}

TEST_F(ContactEvents, InjuredManMarkedForTheBenchTurnsAndGetsUp) {
    for (bool marked : {true, false}) {
        SetUp();
        MatchPlayer& p = man(0, 5);
        p.facing = 250;
        orb::players::set_player_anim(p, 285, 0, 1.0);
        match_state.orders.interchange_candidate = marked ? ref_of(p) : NO_PLAYER;
        const uint8_t before = match_state.teams[0].injury_replacements;
        fire_anim_event(p, 49);
        EXPECT_EQ(p.facing, marked ? 58 : 250);
        EXPECT_EQ(p.target_facing, marked ? 58 : 0);
        EXPECT_EQ((p.flags & 0x400) != 0, marked);
        EXPECT_EQ(match_state.teams[0].injury_replacements, before + (marked ? 1 : 0));
        EXPECT_EQ(p.next_anim == 150u, marked);
    }
}

TEST_F(ContactEvents, StandingLeapLastsAsLongAsHisTimeInTheAir) {
    // Rating 0 would divide by nothing: it leaps as the least rating does.
    struct Case {
        int16_t rating;
        int32_t air_ticks; // (rating << 17) / 42824
    };
    orb::teams::PlayerRecord& record = *orb::teams::player_record(1);
    const int32_t frames = orb::players::anim_length_frames(243);
    for (const Case c : {Case{40, 122}, Case{1, 3}, Case{0, 3}}) {
        SetUp();
        orb::teams::set_rating_word(record, 25, c.rating);
        MatchPlayer& p = man(0, 1);
        p.record = 1;
        p.facing = 64;
        p.flags = PLAYER_FLAG_COASTING;
        orb::players::start_leap(p);
        EXPECT_EQ(p.anim_index, 243u);
        EXPECT_EQ(p.anim_rate, (frames << 16) / c.air_ticks) << c.rating;
        EXPECT_EQ(p.vel_x, 8);
        EXPECT_EQ(p.vel_y, 0);
        EXPECT_EQ(p.flags & 0x980, 0x180);
        EXPECT_EQ(p.flags2 & 0x1001, 0x1001);
        int32_t x = 0, h = 0, y = 0;
        orb::players::get_anim_point(x, h, y, p, 243, 5, 64, 11);
        EXPECT_EQ(p.leap_contact_z, h);
        EXPECT_EQ(p.leap_contact_dx, x);
    }
    orb::teams::set_rating_word(record, 25, 0);
}

TEST_F(ContactEvents, StandingSpoilTakesOffAtItsRunUpsLeapEvent) {
    // The run-up's take-off starts the spoil itself, plan or none; another run-up without a plan stays down.
    for (const uint32_t run_up : {242u, 343u}) {
        SetUp();
        MatchPlayer& p = man(0, 1);
        p.facing = 0;
        orb::players::set_player_anim(p, run_up, 11, 1.0);
        p.flags |= PLAYER_FLAG_ONE_SHOT;
        fire_anim_event(p, 17);
        const bool leaps = run_up == 242;
        EXPECT_EQ(p.anim_index, leaps ? 243u : run_up) << run_up;
        EXPECT_EQ((p.flags & PLAYER_FLAG_AIRBORNE) != 0, leaps) << run_up;
        EXPECT_EQ(p.vel_y, leaps ? 8 : 0) << run_up;
    }
}

TEST_F(ContactEvents, GroundKickToTheMateOnTheLine) {
    match_state.phase = PHASE_OPEN_PLAY;
    MatchPlayer& p = man(0, 1);
    p.x = 0;
    p.y = 0;
    p.facing = 192; // away from the goal he attacks, so the kick goes to his mate
    orb::players::set_player_anim(p, 142, 0, 1.0);
    p.anim_frame = from_whole(static_cast<int32_t>(orb::players::anim_table[142].contact_frame) - 1);
    p.flags |= PLAYER_FLAG_ONE_SHOT;
    int32_t x = 0, h = 0, y = 0;
    orb::players::get_anim_point(x, h, y, p, 142, whole(p.anim_frame) + 1, 192, 3);
    place_ball(x, y);
    p.ball_bearing = 192;
    MatchPlayer& mate = man(0, 2);
    mate.x = -3000;
    mate.y = 100;
    mate.ball_distance = 3000;
    p.ball_distance = 0;
    match_state.lists.player_array[0] = ref_of(p);
    match_state.lists.player_array[1] = ref_of(mate);
    match_state.lists.player_array_count = 2;
    fire_anim_event(p, 27);
    EXPECT_EQ(p.target_player, ref_of(mate));
    EXPECT_EQ(match_state.events.last_ground_kicker, ref_of(p));
    EXPECT_LT(match_state.ball.vx, 0);
    EXPECT_GT(match_state.ball.vz, 0);
    EXPECT_NE(match_state.ball.flags & BALL_FLAG_ACTIVE, 0);
}

} // namespace
} // namespace orbtest
