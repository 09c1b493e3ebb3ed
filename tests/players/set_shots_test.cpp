/*
 * Puts a kicker, an opponent and the mark at fixed coordinates, then calls the man-on-mark control
 * or the set-shot aim directly and checks what is left on the men and in the match state. The
 * lineup latch carries progress between calls: until it is set the man is sent to his spot, and
 * once set he can raise his arms or jump. Who carries the ball and whether the kicker has
 * committed decide which of these happens.
 */
#include <gtest/gtest.h>

#include "match/phase_ids.h"
#include "match/player_flags.h"
#include "motion_fixture.h"
#include "players/carrier_choices.h"
#include "players/set_shots.h"
#include "presentation/hud.h"

namespace {

using namespace orb::match;
using namespace orb::players;

class ManOnMark : public orbtest::MotionTest {
protected:
    MatchPlayer& kicker = man(0, 2);
    MatchPlayer& q = man(1, 3);
    void SetUp() override {
        MotionTest::SetUp();
        match_state.mark.x = 5000;
        match_state.mark.y = 0;
        kicker.x = 4000;
        kicker.y = 0;
        q.x = 5000;
        q.y = 0;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.roles.ball_carrier = ref_of(kicker);
        match_state.roles.man_on_mark = ref_of(q);
        set_player_anim(q, 194, 0, 1.0); // standing, as the game starts him
        orb::presentation::hud_state.kick_meter.on = 0;
    }
    // Null while no order is queued, so a test must know there is one before reading through it.
    const PlayerOrder* last_order() const {
        return q.order_count > 0 ? &q.orders[q.order_count - 1] : nullptr;
    }
};

TEST_F(ManOnMark, LinesUpThenFacesTheKickerWithArmsUp) {
    // Off his spot the computer takes him back to it.
    q.x = 6000;
    q.flags |= PLAYER_FLAG_HUMAN;
    man_on_mark_control(q);
    EXPECT_EQ(q.flags & PLAYER_FLAG_HUMAN, 0);
    ASSERT_NE(last_order(), nullptr);
    EXPECT_EQ(last_order()->code, 20);
    EXPECT_EQ(last_order()->x, 5000);
    EXPECT_EQ(last_order()->priority, 255);
    EXPECT_EQ(match_state.phases.lineup_latch, 0u);

    // On it he latches, turns to the kicker and raises his arms while the ball is held.
    q.x = 5030;
    // Thirty units off the mark counts as on it, where a thousand did not.
    const uint32_t idle = q.anim_index;
    man_on_mark_control(q);
    EXPECT_EQ(match_state.phases.lineup_latch, 1u);
    // The kicker stands at x 4000, on the low side; 64 faces +x, so 192, half of 256 further
    // round, faces him.
    EXPECT_EQ(q.target_facing, 192);
    EXPECT_EQ(q.anim_index, ANIM_MARK_SPOIL_START);
    EXPECT_NE(q.anim_index, idle);

    // The ball gone, the arms come down.
    match_state.roles.ball_carrier = NO_PLAYER;
    man_on_mark_control(q);
    EXPECT_EQ(q.anim_index, ANIM_MARK_SPOIL_FINISH);
}

TEST_F(ManOnMark, TheComputerJumpsAtTheKickOnly) {
    struct Case {
        const char* what;
        uint16_t kicker_flags;
        uint8_t controller;
        uint16_t state;
        bool jumps;
    };
    const Case cases[] = {
        {"kicking, computer", PLAYER_FLAG_KICK_COMMITTED, 0, 0, true},
        {"no kick yet", 0, 0, 0, false},
        {"a human drives him", PLAYER_FLAG_KICK_COMMITTED, 1, 0, false},
        {"already in a contest", PLAYER_FLAG_KICK_COMMITTED, 0, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row needs a rebuilt scene: the jump in the first leaves an order and a state that
        // later rows expect to be absent.
        SetUp();
        // Latching by hand skips the line-up, so one call reaches the jump decision.
        match_state.phases.lineup_latch = 1;
        match_state.roles.ball_carrier = NO_PLAYER;
        kicker.flags = c.kicker_flags;
        q.controller = c.controller;
        q.ai_state = c.state;
        q.facing = 200;
        man_on_mark_control(q);
        // A man who doesn't jump keeps his state, so the contest's 60 must survive.
        EXPECT_EQ(q.ai_state, c.jumps ? 59 : c.state);
        EXPECT_EQ(q.order_count > 0, c.jumps);
        if (c.jumps) {
            EXPECT_EQ(last_order()->code, 59);
            EXPECT_EQ(last_order()->priority, 1000);
            EXPECT_EQ(q.leap_vel_z, player_rating_word(q, 25) * 32768);
            // Facing the kicker would be 192, so 200 shows that the heading comes from the man's
            // own facing.
            EXPECT_EQ(q.contest_heading, 200);
            EXPECT_EQ(q.leap_contact_z, 512);
        }
    }
}

TEST_F(ManOnMark, SetShotAimOpensTheMeterForAHumanKickerOnly) {
    match_state.teams[0].set_shot_kick_type = 2;
    // A marker value: the refused call must leave the aim untouched.
    kicker.aim_x = 1234;
    start_set_shot_aim(kicker);
    EXPECT_EQ(orb::presentation::hud_state.kick_meter.on, 0);
    EXPECT_EQ(match_state.ai.kick_pending, NO_PLAYER);
    EXPECT_EQ(kicker.aim_x, 1234);

    kicker.controller = 1;
    start_set_shot_aim(kicker);
    EXPECT_EQ(orb::presentation::hud_state.kick_meter.on, 1);
    EXPECT_EQ(match_state.ai.kick_pending, ref_of(kicker));
    // The team's kick type 2 names no kick of his: the meter hands him the plain kick.
    EXPECT_EQ(kicker.kick_action, 49);
}

} // namespace
