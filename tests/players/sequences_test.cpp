// Headless sequences in which the test plays the team AI: the frame events, the contact planning and the
// ball options carry the ball from one man to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "match/scripted_run.h"
#include "match/sides.h"
#include "platform/controllers.h"
#include "players/anim_control.h"
#include "players/control_actions.h"

namespace orbtest {
namespace {

// Open play with two men of one team alone near the ball, the rest held far away.
struct SequenceScene {
    ScriptedWorld world;
    ScriptedMatch match;

    SequenceScene() {
        using namespace orb::match;
        // Earlier tests leave their settings behind.
        orb::teams::reset_match_settings();
        orb::platform::reset_controllers();
        orb::players::reset_control_actions();
        start_scripted_match();
        EXPECT_TRUE(match.run_until(PHASE_OPEN_PLAY, 5000));
    }
    // A man standing still where he is put, facing `facing`; frozen, so no order of the AI moves him.
    static void stand(orb::match::MatchPlayer& p, int16_t x, int16_t y, uint8_t facing) {
        p.x = x;
        p.y = y;
        p.facing = p.steer_facing = p.target_facing = facing;
        p.run_speed = 0;
        p.desired_speed = 0;
        p.move_speed = 0;
        p.vel_x = p.vel_y = 0;
        p.vel_x_frac = p.vel_y_frac = 0;
        p.target_x = x;
        p.target_y = y;
        p.speed_percent = 0;
        p.arrived = 1;
        p.frozen = 1;
        orb::players::set_player_anim(p, 0, 0, 1.0);
    }
    static int team_of_side(uint8_t side) {
        return orb::match::match_state.teams[0].team_side == side ? 0 : 1;
    }
    // Everybody but the named men stands still far from the play.
    static void clear_the_field(std::initializer_list<const orb::match::MatchPlayer*> keep) {
        using namespace orb::match;
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < used_team_slots(); ++slot) {
                MatchPlayer& p = team_player(t, slot);
                if (std::find(keep.begin(), keep.end(), &p) != keep.end())
                    continue;
                p.x = static_cast<int16_t>(-12000 + slot * 600);
                p.y = static_cast<int16_t>(t == 0 ? -12000 : 12000);
                p.frozen = 1;
            }
    }
};

TEST(Sequences, KickToAStandingTeamMateIsCaughtThroughHisOptionAndMarked) {
    using namespace orb::match;
    host::reset_paths();
    PlayerFigures figures;
    SequenceScene scene;
    const int t = SequenceScene::team_of_side(2);
    MatchPlayer& k = team_player(t, 5);
    MatchPlayer& r = team_player(t, 6);
    // Within his range of goal, so he takes his kick instead of playing on.
    SequenceScene::clear_the_field({&k, &r});
    k.x = 12000;
    k.y = 0;
    k.facing = 64;
    // He faces the kicker: a man sent to guard the drop point would face away, and nobody plans a catch
    // behind his back.
    SequenceScene::stand(r, 17000, 300, 192);
    set_ball_carrier(&k);
    // The kick the player AI would start: a flat one to him.
    match_state.events.kick_receiver = ref_of(r);
    match_state.events.kick_kind = 12;
    k.flags |= PLAYER_FLAG_KICKING;
    orb::players::set_player_anim(k, 22, 0, 1.0);
    k.flags |= PLAYER_FLAG_ONE_SHOT;
    uint32_t catch_anim = 0;
    for (int i = 0; i < 200 && match_state.roles.ball_carrier != ref_of(r); ++i) {
        scene.match.tick();
        // A started option owns him with its contact animation.
        if ((r.flags & 0x880) == 0x880 && r.anim_index >= 40 && r.anim_index <= 45)
            catch_anim = r.anim_index;
    }
    ASSERT_EQ(match_state.roles.ball_carrier, ref_of(r));
    EXPECT_NE(catch_anim, 0u) << "not caught through a catch option";
    EXPECT_EQ(r.anim_index, catch_anim);
    EXPECT_EQ(match_state.ball.bounce_count, 0);
    EXPECT_EQ(match_state.phase, PHASE_MARK) << scene.match.changes();
    EXPECT_EQ(match_state.roles.set_kicker, ref_of(r));
    EXPECT_EQ(r.marks, 1);
}

TEST(Sequences, HandballToARunningTeamMateIsCaught) {
    using namespace orb::match;
    host::reset_paths();
    PlayerFigures figures;
    SequenceScene scene;
    const int t = SequenceScene::team_of_side(2);
    MatchPlayer& k = team_player(t, 5);
    MatchPlayer& r = team_player(t, 6);
    SequenceScene::clear_the_field({&k, &r});
    SequenceScene::stand(k, 0, 0, 64);
    k.frozen = 0;
    // He runs back towards the handballer.
    SequenceScene::stand(r, 1800, 200, 192);
    r.target_x = -6000;
    r.target_y = 200;
    r.speed_percent = 100;
    r.arrived = 0;
    set_player_speed(r, 18);
    set_ball_carrier(&k);
    match_state.events.handball_receiver = ref_of(r);
    match_state.events.handball_kind = 40;
    k.flags |= PLAYER_FLAG_HANDBALLING;
    orb::players::set_player_anim(k, 16, 0, 1.0);
    k.flags |= PLAYER_FLAG_ONE_SHOT;
    uint32_t catch_anim = 0;
    bool was_running = false;
    for (int i = 0; i < 200 && match_state.roles.ball_carrier != ref_of(r); ++i) {
        scene.match.tick();
        if (match_state.roles.ball_carrier == NO_PLAYER && catch_anim == 0)
            was_running = was_running || player_speed(r) != 0;
        if ((r.flags & 0x880) == 0x880 && r.anim_index >= 40 && r.anim_index <= 45)
            catch_anim = r.anim_index;
    }
    ASSERT_EQ(match_state.roles.ball_carrier, ref_of(r));
    EXPECT_TRUE(was_running);
    EXPECT_NE(catch_anim, 0u) << "not caught through a catch option";
    EXPECT_EQ(match_state.ball.bounce_count, 0);
}

TEST(Sequences, LooseBallIsTakenThroughAnOption) {
    using namespace orb::match;
    host::reset_paths();
    PlayerFigures figures;
    SequenceScene scene;
    // The man is one whose option starts before he is within gathering reach: one who comes in faster
    // (slot 5, since the course to open play changed: about 21 a tick where he ran at 13) gathers the ball
    // there with no pick-up at all.
    const int t = SequenceScene::team_of_side(2);
    MatchPlayer& m = team_player(t, 6);
    MatchPlayer& o = team_player(1 - t, 5);
    SequenceScene::clear_the_field({&m, &o});
    SequenceScene::stand(m, 0, 0, 64);
    SequenceScene::stand(o, 900, 900, 0);
    // A ball lying loose ahead of him: his AI runs him at it and his pick-up option takes it.
    place_ball(500, 0);
    uint32_t taken_with = 0;
    for (int i = 0; i < 300 && match_state.roles.ball_carrier == NO_PLAYER; ++i) {
        scene.match.tick();
        if ((m.flags & 0x880) == 0x880)
            taken_with = m.anim_index;
    }
    ASSERT_EQ(match_state.roles.ball_carrier, ref_of(m));
    EXPECT_TRUE(taken_with == 239 || taken_with == 241) << taken_with;
    EXPECT_EQ(m.anim_index, taken_with);
}

// A free kick paid in a crowd, the ball lying still among men the rule keeps off it: the taker still
// gets to try for it, walks up and picks it up, however many stand nearer the ball than he does.
TEST(Sequences, AFreeKickTakerPicksUpTheStillBallInACrowd) {
    using namespace orb::match;
    host::reset_paths();
    PlayerFigures figures;
    struct Case {
        int crowd;
    };
    for (const Case c : {Case{0}, Case{6}}) {
        SequenceScene scene;
        const int t = SequenceScene::team_of_side(2);
        MatchPlayer& kicker = team_player(t, 5);
        std::vector<const MatchPlayer*> keep{&kicker};
        for (int i = 0; i < c.crowd; ++i)
            keep.push_back(&team_player(i % 2 == 0 ? 1 - t : t, 6 + i));
        SequenceScene::clear_the_field({});
        kicker.frozen = 0;
        kicker.x = -300;
        kicker.y = 0;
        // The crowd stands over the ball, nearer it than the taker.
        for (int i = 0; i < c.crowd; ++i) {
            auto& man = const_cast<MatchPlayer&>(*keep[1 + i]);
            SequenceScene::stand(man, static_cast<int16_t>(i % 2 == 0 ? 90 : -90),
                                 static_cast<int16_t>(i / 2 * 90 - 90), 0);
        }
        place_ball(0, 0);
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.roles.man_on_mark = NO_PLAYER;
        match_state.mark.x = 0;
        match_state.mark.y = 0;
        match_state.mark.side_awarded = kicker.side;
        match_state.mark.side_penalised = other_side(kicker.side);
        set_match_phase(PHASE_FREE_KICK);
        // Well inside the umpire's patience, which hands him the ball after ten seconds.
        int ticks = 0;
        for (; ticks < 500 && match_state.roles.ball_carrier == NO_PLAYER; ++ticks)
            scene.match.tick();
        EXPECT_EQ(match_state.roles.ball_carrier, ref_of(kicker)) << c.crowd << " in the crowd, " << ticks;
    }
}

TEST(Sequences, SideTackleBringsTheCarrierDownAndSpillsTheBall) {
    using namespace orb::match;
    host::reset_paths();
    PlayerFigures figures;
    SequenceScene scene;
    const int t = SequenceScene::team_of_side(2);
    MatchPlayer& c = team_player(t, 5);
    MatchPlayer& tackler = team_player(1 - t, 5);
    SequenceScene::clear_the_field({&c, &tackler});
    SequenceScene::stand(c, 0, 0, 64);
    // Beside him, facing his flank.
    SequenceScene::stand(tackler, 0, -160, 0);
    set_ball_carrier(&c);
    // The tackle the player AI would start.
    tackler.target_player = ref_of(c);
    orb::players::set_player_anim(tackler, 375, 0, 1.0);
    tackler.flags |= PLAYER_FLAG_ONE_SHOT | PLAYER_FLAG_COASTING;
    bool spilled = false;
    for (int i = 0; i < 60 && !spilled; ++i) {
        scene.match.tick();
        spilled = match_state.roles.ball_carrier == NO_PLAYER;
    }
    ASSERT_TRUE(spilled) << "the tackle never connected";
    // Taken from the side: the side reception, standing (266) or on the move (270).
    EXPECT_TRUE(c.anim_index == 266 || c.anim_index == 270) << c.anim_index;
    EXPECT_EQ(c.flags & 0x480, 0x480);
    EXPECT_GT(match_state.ball.vz, 0);
    EXPECT_EQ(tackler.tackles_made, 1);
}

TEST(Sequences, UmpiresBounceStartsTheClockAndLetsTheBallGo) {
    using namespace orb::match;
    host::reset_paths();
    PlayerFigures figures;
    ScriptedWorld world;
    ScriptedMatch match;
    orb::teams::reset_match_settings();
    orb::platform::reset_controllers();
    start_scripted_match();
    ASSERT_TRUE(match.run_until(PHASE_CENTRE_BALL_UP, 5000)) << match.changes();
    // From here the umpire's own animation plays the bounce: the fixture's stand-in stays out of it.
    MatchPlayer& umpire = official(0);
    ASSERT_EQ(match_state.roles.ball_official, ref_of(umpire));
    ASSERT_EQ(umpire.anim_index, 167u);
    EXPECT_EQ(match_state.globals.ball_up_released, 0u);
    const uint32_t clock_at_start = match_state.clock.clock;
    int released_at = -1;
    int let_go_at = -1;
    uint32_t clock_at_let_go = clock_at_start;
    for (int i = 0; i < 300 && let_go_at < 0; ++i) {
        match_update(match.ticks++);
        if (released_at < 0 && match_state.globals.ball_up_released != 0)
            released_at = i;
        if (match_state.roles.ball_official == NO_PLAYER) {
            let_go_at = i;
            clock_at_let_go = match_state.clock.clock;
            EXPECT_EQ(umpire.anim_index, 167u);
            EXPECT_EQ(whole(umpire.anim_frame), orb::players::anim_table[167].release_frame);
        }
    }
    ASSERT_GE(released_at, 0) << "the bounce never started the clock";
    ASSERT_GT(let_go_at, released_at) << "the ball left his hand before the bounce began";
    EXPECT_NE(clock_at_let_go, clock_at_start);
    // Thrown down from his hand.
    EXPECT_GT(whole(match_state.ball.z), 100);
    EXPECT_LT(match_state.ball.vz, 0);
}

} // namespace
} // namespace orbtest
