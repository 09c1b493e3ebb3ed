// Who takes a loose ball: the phases that allow it, gathering, pick-ups and fumbles, hand contacts and
// officials fetching it.
#include <gtest/gtest.h>

#include "match/ball.h"
#include "match/field.h"
#include "match_fixture.h"

namespace {

using namespace orb::match;
namespace teams = orb::teams;
namespace presentation = orb::presentation;

// Ball positions and velocities are 16.16 fixed point, while player positions are whole units.
// Ball values are therefore multiplied by this on the way in and shifted right by 16 before being
// compared with a player.
constexpr int32_t UNIT = 65536;

// A test places the ball, brings players to it with at_ball(), writes the candidate order with
// nearest() and runs update_ball_holders(), then reads roles.ball_carrier and the ball's state. No
// match tick runs in between, so the lists and positions are exactly what the test wrote.
class BallPickup : public ::testing::Test {
protected:
    // Table-driven tests call this again before every case, because a carrier, flag or pick-up
    // count left by the last case would decide the next one. Anything a case needs different has
    // to be set after the call.
    void SetUp() override {
        orbtest::reset_match_world();
        orbtest::set_up_match();
        teams::reset_match_settings();
        // Below the limit of 40 above which idle humans are passed over, so that rule stays out of
        // the other tests.
        teams::match_settings.difficulty = 20;
        build_field_tables();
        match_state.conditions.ground_friction = 0.6f;
        // Everybody far away; the tests bring who they need to the ball.
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < TEAM_SLOTS; ++slot) {
                // Slots stand 1000 apart, so slot 0 is at x -20000 and slot 5 at -15000. With the
                // ball at y 1000, the rows at y 10000 and -10000 keep everybody at least 9000
                // units from it.
                team_player(t, slot).x = static_cast<int16_t>(-20000 + 1000 * slot);
                team_player(t, slot).y = static_cast<int16_t>(t == 0 ? 10000 : -10000);
            }
        loose_ball(3000, 1000, 0);
    }

    // Takes whole units. Flags and state are overwritten, which also drops a held flag, and the
    // velocity is zeroed, so a test that wants a moving ball or a kick kind sets it afterwards.
    // The bounce count is left as it was.
    static MatchBall& loose_ball(int32_t x, int32_t y, int32_t z) {
        MatchBall& ball = match_state.ball;
        ball.flags = BALL_FLAG_ACTIVE;
        ball.state = BALL_MOVING;
        ball.x = x * UNIT;
        ball.y = y * UNIT;
        ball.z = z * UNIT;
        ball.vx = ball.vy = ball.vz = 0;
        return ball;
    }

    // The distance list as the bookkeeping would leave it: these players nearest, in this order.
    static void nearest(std::initializer_list<PlayerRef> refs) {
        // The order comes from the arguments and is not checked against where the players stand.
        // Keys rise by 100 an entry (0, 100, 200) to agree with that order.
        int i = 0;
        for (const PlayerRef ref : refs) {
            match_state.lists.player_array[i] = ref;
            match_state.lists.by_aim[i] = ref;
            match_state.lists.ball_keys[i] = 100 * i;
            ++i;
        }
        // Clear the tail, so that players from an earlier list cannot turn up as candidates.
        for (; i < MAX_ACTIVE_PLAYERS; ++i)
            match_state.lists.player_array[i] = match_state.lists.by_aim[i] = NO_PLAYER;
    }

    // Reads the ball's current position, so the ball must be placed first. The offset dx is in
    // whole units along x.
    static MatchPlayer& at_ball(int team, int slot, int dx = 0) {
        MatchPlayer& player = team_player(team, slot);
        player.x = static_cast<int16_t>((match_state.ball.x >> 16) + dx);
        player.y = static_cast<int16_t>(match_state.ball.y >> 16);
        return player;
    }
};

TEST_F(BallPickup, PhasesThatAllowAPickUp) {
    struct Case {
        uint8_t phase;
        uint32_t stoppage;
        int8_t bounces;
        uint32_t required;
        int32_t vz;
        int expected;
    };
    // Phase 6 is refused with a zero stoppage word and allowed with 1. Phase 13 with one bounce
    // required is refused at no bounces, allowed after one, and refused again if the ball is still
    // rising (vz 5). A falling ball, as in phase 54 with vz -5, is no obstacle.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 1},  {41, 0, 0, 0, 0, 1},  {49, 0, 0, 0, 0, 1},  {58, 0, 0, 0, 0, 1},
        {73, 0, 0, 0, 0, 1}, {100, 0, 0, 0, 0, 1}, {74, 0, 0, 0, 0, 0},  {10, 0, 0, 0, 0, 0},
        {6, 0, 0, 0, 0, 0},  {6, 1, 0, 0, 0, 1},   {36, 1, 0, 0, 0, 1},  {13, 0, 0, 1, 0, 0},
        {13, 0, 1, 1, 0, 1}, {13, 0, 1, 1, 5, 0},  {54, 0, 0, 0, -5, 1}, {53, 0, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        match_state.phase = c.phase;
        match_state.phases.stoppage_word = c.stoppage;
        match_state.phases.bounces_before_open_play = c.required;
        match_state.ball.bounce_count = c.bounces;
        match_state.ball.vz = c.vz;
        EXPECT_EQ(phase_allows_pickup(), c.expected) << int{c.phase} << " " << int{c.bounces} << " " << c.vz;
    }
    // Phase 1 was allowed in the first row; an official assigned to the ball is enough to refuse
    // it.
    match_state.phase = 1;
    match_state.roles.ball_official = official_ref(0);
    EXPECT_EQ(phase_allows_pickup(), 0);
}

TEST_F(BallPickup, NearestFreePlayerGathersALowBall) {
    // He is on the ball and first in the list, so it is his cannot_take_ball mark that sends the
    // search on to the second entry, 100 units away.
    MatchPlayer& blocked = at_ball(0, 3);
    blocked.cannot_take_ball = 1;
    MatchPlayer& taker = at_ball(1, 7, 100);
    nearest({player_ref(0, 3), player_ref(1, 7)});
    update_ball_holders();
    EXPECT_EQ(match_state.roles.ball_carrier, player_ref(1, 7));
    EXPECT_NE(match_state.ball.flags & BALL_FLAG_HELD, 0);
    // The ball started at x 3000 and the taker stands at 3100, so equality here means that
    // gathering moved the ball to him.
    EXPECT_EQ(match_state.ball.x >> 16, taker.x);
}

TEST_F(BallPickup, GatheringNeedsTheBallLowAndClose) {
    // Both limits are exclusive: height 582 gathers and 583 does not, distance 127 gathers and 128
    // does not. The last two rows put the ball right at the player's feet, so the refusal can come
    // only from his flags or his animation.
    struct Case {
        const char* name;
        int32_t height;
        int dx;
        uint16_t flags;
        uint32_t anim;
        bool gathers;
    };
    // Reach 700: five sixths of it is 583.
    const Case cases[] = {
        {"low and close", 582, 127, 0, 0, true},
        {"too high", 583, 0, 0, 0, false},
        {"too far", 0, 128, 0, 0, false},
        {"held by an animation", 0, 0, 0x80, 0, false},
        {"picking up already", 0, 0, 0, 240, false},
    };
    for (const Case& c : cases) {
        SetUp();
        loose_ball(3000, 1000, c.height);
        MatchPlayer& player = at_ball(0, 4, c.dx);
        player.flags = c.flags;
        player.anim_index = c.anim;
        nearest({player_ref(0, 4)});
        update_ball_holders();
        EXPECT_EQ(match_state.roles.ball_carrier == player_ref(0, 4), c.gathers) << c.name;
    }
}

TEST_F(BallPickup, HumansStandingIdleArePassedOverAboveDifficulty40) {
    for (const auto& [difficulty, gathers] : {std::pair{40, true}, std::pair{41, false}}) {
        SetUp();
        // Must follow SetUp(), which puts the difficulty back to 20.
        teams::match_settings.difficulty = difficulty;
        MatchPlayer& human = at_ball(0, 2);
        human.flags = 0x1;
        human.anim_index = 200; // an idle
        nearest({player_ref(0, 2)});
        update_ball_holders();
        EXPECT_EQ(match_state.roles.ball_carrier == player_ref(0, 2), gathers) << difficulty;
    }
}

TEST_F(BallPickup, KickMeantForOnePlayerIsHisBeforeItBounces) {
    at_ball(1, 1);
    // The designated player is 50 units off and second in the list, yet he gets the ball ahead of
    // the man standing on it.
    at_ball(0, 9, 50);
    nearest({player_ref(1, 1), player_ref(0, 9)});
    match_state.ball.state = BALL_MOVING | BALL_LONG_KICK;
    match_state.roles.ball_designated_player = player_ref(0, 9);
    update_ball_holders();
    EXPECT_EQ(match_state.roles.ball_carrier, player_ref(0, 9));

    SetUp();
    at_ball(1, 1);
    nearest({player_ref(1, 1)});
    match_state.ball.state = BALL_MOVING | BALL_LONG_KICK;
    // After one bounce the kick is open to others, so the nearest player takes it without being
    // designated.
    match_state.ball.bounce_count = 1;
    update_ball_holders();
    EXPECT_EQ(match_state.roles.ball_carrier, player_ref(1, 1));
}

TEST_F(BallPickup, PickUpIsCleanOrFumbled) {
    struct Case {
        const char* name;
        int32_t handling;
        uint16_t kind;
        bool human;
        bool clean;
    };
    // Handling of 1000 and 0 are used as extremes to force the outcome. The last row repeats the
    // failing handling with a controller on the player, and he still picks up cleanly.
    const Case cases[] = {
        {"safe hands", 1000, 0x2000, false, true},
        {"no hands, normal", 0, 0x2000, false, false},
        {"no hands, diving", 0, 0x4000, false, false},
        {"no hands, human", 0, 0x2000, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        teams::pickup_attributes.handling = c.handling;
        match_state.teams[1].controller_count = 1; // a computer team against a human one
        MatchBall& ball = loose_ball(3000, 1000, 30);
        ball.vx = 8 * UNIT;
        ball.vz = -2 * UNIT;
        MatchPlayer& player = at_ball(0, 6, 40);
        player.flags2 = static_cast<uint16_t>(0x1 | c.kind);
        // A clean pick-up switches the player to this animation, which is how the check on
        // anim_index below tells that it began.
        player.alt_next_anim = 241;
        if (c.human)
            player.controller = 1;
        nearest({player_ref(0, 6)});
        update_ball_holders();
        // Sides count from 1, the pick-up tallies from 0.
        const int side = player.side - 1;
        if (c.clean) {
            EXPECT_EQ(match_state.roles.ball_carrier, player_ref(0, 6)) << c.name;
            EXPECT_EQ(player.anim_index, 241u);
            EXPECT_EQ(match_state.pickups.clean[side], 1);
            EXPECT_EQ(match_state.pickups.fumbles[side], 0);
        } else {
            EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER) << c.name;
            // The fumbler is barred from the ball, so he cannot simply gather it again. The ball
            // came in at 8 units a tick along x; after a stoop it must be below 2, after a dive no
            // lower than -1.
            EXPECT_EQ(player.cannot_take_ball, 1);
            EXPECT_EQ(match_state.pickups.fumbles[side], 1);
            // Knocked on by a dive, back off a stoop.
            if (c.kind == 0x4000)
                EXPECT_GE(ball.vx, -1 * UNIT);
            else
                EXPECT_LT(ball.vx, 2 * UNIT);
        }
    }
}

TEST_F(BallPickup, HandContactTurnsTheBallBack) {
    MatchBall& ball = loose_ball(3000, 1000, 600);
    ball.vx = 10 * UNIT;
    ball.vy = -4 * UNIT;
    ball.vz = -3 * UNIT;
    ball.state = BALL_MOVING | BALL_AIMED_KICK | BALL_GOAL;
    MatchPlayer& player = at_ball(1, 2, 255);
    player.flags2 = 0x2 | 0x10;
    nearest({player_ref(1, 2)});
    update_ball_holders();
    EXPECT_EQ(ball.vx, -10 * UNIT);
    EXPECT_EQ(ball.vy, 4 * UNIT);
    // The fall is cut from 3 units a tick to a single 1/65536 of a unit, so the ball hardly drops
    // but still counts as falling.
    EXPECT_EQ(ball.vz, -1);
    EXPECT_EQ(ball.heading, angle_to(-10, 4));
    // The kick kind is cleared by the touch, while the goal bit survives it.
    EXPECT_EQ(ball.state, BALL_MOVING | BALL_GOAL);
    // The contact uses up the 0x2 request and leaves the other bits alone, so one request turns
    // the ball once.
    EXPECT_EQ(player.flags2, 0x10);
    EXPECT_EQ(presentation::call_log.last_sfx[0], SFX_HAND_CONTACT);
    EXPECT_EQ(presentation::call_log.last_commentary[0], 32);
    EXPECT_EQ(presentation::call_log.last_commentary[2], 2);

    // Out of reach, nothing happens.
    ball.z = 704 * UNIT;
    // Ask for the contact again with the ball too high. A second turn would make vx +10 units, so
    // the unchanged -10 shows there was none, and the request stays pending.
    player.flags2 = 0x2;
    update_ball_holders();
    EXPECT_EQ(ball.vx, -10 * UNIT);
    EXPECT_EQ(player.flags2, 0x2);
}

TEST_F(BallPickup, OfficialFetchingTheBallTakesItFromEverybody) {
    MatchPlayer& carrier = at_ball(0, 8);
    set_ball_carrier(&carrier);
    official(3).ai_state = 1;
    official(4).ai_state = 1;
    update_ball_holders();
    EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
    EXPECT_EQ(team_player(1, 3).cannot_take_ball, 1);
    EXPECT_EQ(team_player(0, 19).cannot_take_ball, 0); // on the bench
    // With the ball taken from the carrier and nobody holding it yet, both officials go on
    // fetching.
    EXPECT_EQ(official(4).ai_state, 1);

    // Once one holds it the other stands down.
    set_ball_carrier(&official(3));
    update_ball_holders();
    EXPECT_EQ(official(3).ai_state, 1);
    EXPECT_EQ(official(4).ai_state, 0);
}

} // namespace

namespace {

// The first candidate to pick the ball up keeps it: nobody further down the list takes it off him in the
// same tick.
TEST_F(BallPickup, TheFirstCleanPickUpKeepsTheBall) {
    teams::pickup_attributes.handling = 1000;
    MatchBall& ball = loose_ball(3000, 1000, 30);
    ball.vz = -2 * UNIT;
    // The two stand equally far from the ball, 20 units either side, and both are set up for a
    // clean pick-up, so list order alone decides.
    MatchPlayer& first = at_ball(0, 6, 20);
    MatchPlayer& second = at_ball(1, 6, -20);
    for (MatchPlayer* p : {&first, &second}) {
        p->flags2 = 0x1 | 0x2000;
        p->alt_next_anim = 241;
    }
    nearest({player_ref(0, 6), player_ref(1, 6)});
    update_ball_holders();
    EXPECT_EQ(match_state.roles.ball_carrier, player_ref(0, 6));
    // Still 0 rather than 241: the second man never started his pick-up.
    EXPECT_EQ(second.anim_index, 0u);
    // Summed over both sides, so a second pick-up would show whichever side it was credited to.
    EXPECT_EQ(match_state.pickups.clean[0] + match_state.pickups.clean[1], 1);
}

} // namespace
