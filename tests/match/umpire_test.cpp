#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/language.h"
#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/captions.h"
#include "match/field.h"
#include "match/match_events.h"
#include "match/officials.h"
#include "match/orders.h"
#include "match/restart_roles.h"
#include "match/setup.h"
#include "match/sides.h"
#include "match/stoppages.h"
#include "match/timekeeping.h"
#include "match/umpire.h"
#include "match_fixture.h"
#include "presentation/cameras.h"
#include "scripted_match.h"
#include "scripted_run.h"
#include "squad_fixture.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;
namespace base = orb::base;
namespace presentation = orb::presentation;

namespace {

class ScriptedSequences : public testing::Test {
protected:
    void SetUp() override {
        build_field_tables();
        // A new match keeps some clock bits of the last one; each case starts as a fresh program does.
        match_state.clock = MatchClock{};
        start_match(START_NEW_MATCH);
    }

    // From the toss to open play, with the phase log emptied.
    void to_open_play() {
        ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 5000)) << match.changes();
        match.changes();
        // These tests script the play: the players' AI stays out of it.
        orbtest::ScriptedMatch::freeze_players(true);
    }

    // A field player of the team playing on `side`, standing at (x, y).
    static MatchPlayer& player_on_side(uint8_t side, int slot, int16_t x, int16_t y) {
        MatchPlayer& p = team_player(match_state.teams[0].team_side == side ? 0 : 1, slot);
        p.x = x;
        p.y = y;
        return p;
    }

    orbtest::SetupWorld world;
    orbtest::ScriptedMatch match;
};

TEST_F(ScriptedSequences, FromTheTossToOpenPlay) {
    ASSERT_EQ(match_state.phase, PHASE_MATCH_START);
    ASSERT_TRUE(match.run_until(PHASE_CENTRE_RETURN, 2000))
        << match.changes() << " now " << int{match_state.phase};
    EXPECT_EQ(match.changes(), "19>22 22>20 20>23 23>24 24>10");
    // The toss gave the teams opposite sides, and every player plays his team's.
    EXPECT_EQ(match_state.teams[0].team_side + match_state.teams[1].team_side, 3);
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
            EXPECT_EQ(team_player(t, slot).side, match_state.teams[t].team_side) << t << ":" << slot;
    ASSERT_TRUE(match.run_until(PHASE_BOUNCE, 3000)) << match.changes() << " now " << int{match_state.phase};
    EXPECT_EQ(match.changes(), "10>11 11>52 52>12");
    // The match's first bounce: the whistle, the commentary's opening and the umpire's signal.
    EXPECT_EQ(presentation::call_log.last_sfx[0], 13);
    const int32_t opening = presentation::call_log.last_commentary[0];
    EXPECT_TRUE(opening == 58 || opening == 66) << opening;
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 11);
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 3000))
        << match.changes() << " now " << int{match_state.phase};
    EXPECT_EQ(match.changes(), "12>13 13>1");

    // A player inside the centre circle while the ball is still in the umpire's hands gives a free kick
    // away (the script's bounce comes down on the next tick, so the rules run here by themselves).
    SetUp();
    ASSERT_TRUE(match.run_until(PHASE_CENTRE_BALL_UP, 5000)) << match.changes();
    ASSERT_EQ(match_state.ball.bounce_count, 0);
    MatchPlayer& intruder = team_player(1, 7);
    intruder.x = 200;
    intruder.y = -150;
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);
    EXPECT_EQ(match_state.mark.award_kind, AWARD_CENTRE_CIRCLE);
    EXPECT_EQ(match_state.mark.side_awarded, match_state.teams[0].team_side);
}

// The rules of a set kick after it has left the kicker, and of a throw-in, one tick at a time.
class SetKickRules : public testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        teams::reset_match_settings();
        teams::reset_database_store();
        build_field_tables();
        orbtest::set_up_match();
        init_officials();
    }
    static void loose_ball_at(int32_t x, int32_t y, int32_t z, int8_t bounces) {
        set_ball_carrier(nullptr);
        match_state.ball.x = from_whole(x);
        match_state.ball.y = from_whole(y);
        match_state.ball.z = from_whole(z);
        match_state.ball.bounce_count = bounces;
    }
    // A free kick paid to `kicker`, holding the ball, at a mark near a goal line where the other side's
    // man already stands.
    static void start_free_kick_at_the_mark(MatchPlayer& kicker) {
        MatchPlayer& marker = team_player(1, 5);
        marker.x = 23282;
        marker.y = 3327;
        marker.arrived = 1;
        match_state.mark.x = 23282;
        match_state.mark.y = 3327;
        match_state.mark.side_awarded = kicker.side;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.roles.man_on_mark = ref_of(marker);
        set_ball_carrier(&kicker);
        match_state.phase = PHASE_OPEN_PLAY;
        set_match_phase(PHASE_FREE_KICK);
    }
};

TEST_F(SetKickRules, ASetKickIsLiveOnceItIsUpOrHasLanded) {
    // Live again, the view goes back to the overhead camera.
    struct Case {
        int32_t x, z;
        int8_t bounces;
        bool taken; // a team-mate of the kicker holds it
        uint8_t phase_after;
    };
    const Case cases[] = {
        {-13000, 700, 0, false, PHASE_OPEN_PLAY},
        // A low kick that came down in the field: nobody is sent to it in this phase, so waiting for it to
        // rise or be picked up would hold the match for good.
        {-13000, 0, 1, false, PHASE_OPEN_PLAY},
        {-13000, 0, 0, true, PHASE_OPEN_PLAY},
        {-13000, 300, 0, false, PHASE_SET_KICK_FLIGHT},
    };
    for (const Case& c : cases) {
        match_state.phase = PHASE_SET_KICK_FLIGHT;
        match_state.roles.last_kicker = ref_of(team_player(0, 5));
        loose_ball_at(c.x, 0, c.z, c.bounces);
        if (c.taken) {
            team_player(0, 6).x = c.x;
            team_player(0, 6).y = 0;
            set_ball_carrier(&team_player(0, 6));
        }
        presentation::camera_type = 7;
        run_umpire_rules();
        EXPECT_EQ(match_state.phase, c.phase_after) << c.x << " " << c.z << " " << int{c.bounces};
        EXPECT_EQ(presentation::camera_type, c.phase_after == PHASE_OPEN_PLAY ? 3 : 7)
            << c.z << " " << int{c.bounces};
    }
}

TEST_F(SetKickRules, AKickerWhoHasLetTheBallGoHasPlayedOn) {
    MatchPlayer& kicker = team_player(0, 5);
    kicker.x = -6000;
    kicker.y = 0;
    kicker.arrived = 0;
    match_state.mark.x = -6000;
    match_state.mark.y = 0;
    match_state.mark.side_awarded = kicker.side;
    MatchPlayer& marker = team_player(1, 5);
    marker.x = -6000 + (kicker.side == 2 ? 700 : -700);
    marker.y = 0;
    match_state.roles.set_kicker = ref_of(kicker);
    match_state.roles.man_on_mark = ref_of(marker);
    match_state.roles.last_kicker = NO_PLAYER;
    set_ball_carrier(&kicker);
    match_state.phase = PHASE_MARK;
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_MARK) << "he still has it: the mark stands";
    // He has kicked it on his own: play on, whatever the distance he ran.
    match_state.roles.last_kicker = ref_of(kicker);
    loose_ball_at(-9000, 0, 900, 0);
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY);
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 20);
}

// A computer kicker fetches a behind's ball from where it stopped, often behind the goal line and off to a
// side, and carries it back into his square. His kick-in's kick phase must not pay the ball out of his hands.
TEST_F(SetKickRules, AKickInKickPhaseTakesTheBallFromTheKickersHands) {
    for (const uint8_t phase : {60, 62, 64, 66, 68, 70, 72}) {
        SetUp();
        MatchPlayer& kicker = team_player(0, 5);
        const int32_t end = kicker.side == 2 ? -1 : 1; // the goal he defends
        kicker.x = end * 23816;
        kicker.y = -42;
        match_state.mark.side_awarded = kicker.side;
        match_state.mark.x = static_cast<int16_t>(end * 18930);
        match_state.mark.y = 0;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.umpire.human_kicker = 0;
        match_state.phases.kickin_set_play = 1;
        match_state.clock.clock = 30000;
        match_state.teams[team_of_side(kicker.side)].kick_deadline = 30000 - 5000;
        set_ball_carrier(&kicker);
        match_state.roles.previous_carrier = ref_of(kicker);
        // The ball's point is still where he picked it up, over the line.
        match_state.ball.x = from_whole(end * 25686);
        match_state.ball.y = from_whole(-4227);
        match_state.ball.bounce_count = 1;
        update_ball_out_flags();
        ASSERT_NE(match_state.ball.flags & BALL_FLAG_OUT, 0);
        match_state.previous_phase = static_cast<uint8_t>(phase - 1);
        match_state.phase = phase;
        run_umpire_rules();
        EXPECT_EQ(match_state.phase, phase) << int{phase};
        EXPECT_NE(match_state.mark.award_kind, 11) << int{phase};
        EXPECT_EQ(match_state.roles.ball_carrier, ref_of(kicker)) << int{phase};
        EXPECT_EQ(match_state.ball.flags & BALL_FLAG_OUT, 0) << int{phase};
    }
}

// Once the ball has left the kicker it goes its own way: it is brought to his feet only while he holds it.
TEST_F(SetKickRules, AKickInKickPhaseLeavesAKickedBallWhereItIs) {
    for (const uint8_t phase : {60, 66, 72}) {
        SetUp();
        MatchPlayer& kicker = team_player(0, 5);
        const int32_t end = kicker.side == 2 ? -1 : 1;
        kicker.x = static_cast<int16_t>(end * 23816);
        kicker.y = -42;
        match_state.mark.side_awarded = kicker.side;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.umpire.human_kicker = 0;
        match_state.clock.clock = 30000;
        match_state.teams[team_of_side(kicker.side)].kick_deadline = 30000 - 5000;
        match_state.roles.last_kicker = ref_of(kicker);
        loose_ball_at(end * 18000, 500, 900, 0);
        match_state.previous_phase = static_cast<uint8_t>(phase - 1);
        match_state.phase = phase;
        run_umpire_rules();
        EXPECT_EQ(match_state.phase, phase) << int{phase};
        EXPECT_EQ(whole(match_state.ball.x), end * 18000) << int{phase};
        EXPECT_EQ(whole(match_state.ball.y), 500) << int{phase};
    }
}

// Before the centre bounce lands, a man less than 384 from the centre gives away a free kick; at 384 he
// is outside the circle. The ball-up in the centre waits for the ball either way.
TEST_F(SetKickRules, AManInTheCentreCircleBeforeTheBounceGivesAwayAFreeKick) {
    struct Case {
        int16_t x, y;
        bool free_kick;
    };
    const Case cases[] = {{383, 0, true}, {384, 0, false}, {0, -383, true}, {0, 384, false}};
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& man = team_player(1, 9);
        man.x = c.x;
        man.y = c.y;
        MatchPlayer& taker = team_player(0, 9);
        taker.x = 3000;
        taker.y = 0;
        match_state.lists.player_array_count = 2;
        match_state.lists.player_array[0] = ref_of(taker);
        match_state.lists.player_array[1] = ref_of(man);
        match_state.clock.clock = 30000;
        loose_ball_at(0, 0, 600, 0);
        match_state.phase = PHASE_CENTRE_BALL_UP;
        run_umpire_rules();
        if (c.free_kick) {
            EXPECT_EQ(match_state.phase, PHASE_FREE_KICK) << c.x << "," << c.y;
            EXPECT_EQ(match_state.mark.award_kind, AWARD_CENTRE_CIRCLE) << c.x << "," << c.y;
            EXPECT_EQ(match_state.mark.offender, ref_of(man)) << c.x << "," << c.y;
            EXPECT_EQ(match_state.mark.side_awarded, other_side(man.side)) << c.x << "," << c.y;
        } else {
            EXPECT_NE(match_state.phase, PHASE_FREE_KICK) << c.x << "," << c.y;
        }
    }
}

// A man squares up to each opponent he holds a grudge of 31 or more against, in turn, keeping the one he
// holds the most against: each counts as a pair, and the nearest of them makes the melee.
TEST_F(SetKickRules, EveryManSquaredUpToCountsForTheMelee) {
    teams::match_settings.fight_level = 100;
    for (MatchTeam& team : match_state.teams)
        for (auto& row : team.relation)
            std::fill(std::begin(row), std::end(row), 0);
    MatchPlayer& p = team_player(0, 4);
    p.x = 0;
    p.y = 0;
    MatchPlayer& near = team_player(1, 2);
    near.x = 1000;
    near.y = 0;
    MatchPlayer& far = team_player(1, 7);
    far.x = 6000;
    far.y = 0;
    match_state.teams[0].relation[4][2] = 40;
    match_state.teams[0].relation[4][7] = 60;
    EXPECT_EQ(pair_melee_players(), 1);
    EXPECT_EQ(match_state.umpire.melee_pairs, 2u);
    EXPECT_EQ(p.fight_opponent, ref_of(far));
    EXPECT_EQ(far.fight_opponent, ref_of(p));
    teams::match_settings.fight_level = 0;
}

TEST_F(SetKickRules, AThrowInIsLiveOnlyOnceAPlayerHasTheBall) {
    // The boundary umpire on the ball's side has started his throw but still has the ball in his hands.
    MatchPlayer& umpire = official(BOUNDARY_UMPIRE_1);
    umpire.x = 0;
    umpire.y = 16000;
    match_state.ball.y = from_whole(16000);
    set_ball_carrier(&umpire);
    umpire.official_state = 37;
    umpire.official_step = 2;
    match_state.phase = PHASE_THROWN_IN;
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_THROWN_IN);
    MatchPlayer& ruck = team_player(0, 3);
    ruck.x = 0;
    ruck.y = 14000;
    set_ball_carrier(&ruck);
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY);
}

// A free kick starts once its kicker holds the ball and both he and the man on the mark stand on their
// spots. A man who cannot get there (a crowd on the mark, a ball he cannot pick up) holds it up for ten
// seconds at most: then the umpire hands the kicker the ball and the kick goes ahead.
TEST_F(SetKickRules, AFreeKickWaitsForItsTwoMenOnlySoLong) {
    struct Case {
        const char* name;
        bool kicker_holds, kicker_arrived, marker_exists, marker_arrived;
        int ticks_to_start;
    };
    const Case cases[] = {
        {"all ready", true, true, true, true, 1},
        {"man on the mark still walking", true, true, true, false, 621},
        {"kicker short of his spot", true, false, true, true, 621},
        {"ball at the kicker's feet", false, true, true, true, 621},
        {"no man on the mark", true, true, false, false, 621},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& kicker = team_player(0, 5);
        match_state.mark.x = -6000;
        match_state.mark.y = 0;
        match_state.mark.side_awarded = kicker.side;
        int32_t walk_x = 0;
        int32_t walk_y = 0;
        mark_approach_point(kicker.side, walk_x, walk_y);
        kicker.x = clamp16(walk_x);
        kicker.y = clamp16(walk_y);
        kicker.ai_state = c.kicker_holds ? 0 : 4;
        kicker.arrived = c.kicker_arrived ? 1 : 0;
        MatchPlayer& marker = team_player(1, 5);
        marker.x = -4000;
        marker.y = 0;
        marker.arrived = c.marker_arrived ? 1 : 0;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.roles.man_on_mark = c.marker_exists ? ref_of(marker) : NO_PLAYER;
        if (c.kicker_holds)
            set_ball_carrier(&kicker);
        else
            loose_ball_at(kicker.x + 50, kicker.y + 40, 0, 1);
        match_state.phase = PHASE_CENTRE_BALL_UP;
        set_match_phase(PHASE_FREE_KICK);
        int ticks = 0;
        while (match_state.phase == PHASE_FREE_KICK && ticks < 2000) {
            run_umpire_rules();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks_to_start) << c.name;
        EXPECT_EQ(match_state.phase, PHASE_KICKER_READY) << c.name;
        EXPECT_EQ(match_state.roles.ball_carrier, ref_of(kicker)) << c.name;
    }
}

// A free kick is taken as a mark is: from the walk back behind its mark, away from the goal its taker
// attacks. A taker who holds the ball elsewhere, whatever he last arrived at, has still to bring it there,
// though he stand within a walk back of the mark: in front of it, or behind the goal line where he picked
// the ball up (the out-on-the-full free kick is marked in the field while the ball lies there). Only one
// held off it for the longest any restart waits kicks from where he stands.
TEST_F(SetKickRules, AFreeKickIsTakenFromItsWalkBack) {
    struct Case {
        const char* name;
        int32_t dx, dy; // from the walk back
        int ticks_to_start;
    };
    const Case cases[] = {
        {"at his walk back", 0, 0, 1},
        {"a little off it", 40, -40, 1},
        {"farther off it", 150, -150, 1861},
        {"on the mark", 23282 - 22632, 3327 - 4997, 1861},
        {"a walk back in front of the mark", 23932 - 22632, 1657 - 4997, 1861},
        {"behind the goal line, within a walk back of the mark", 24900 - 22632, 2500 - 4997, 1861},
        {"behind the goal line where he picked the ball up", 26568 - 22632, -1655 - 4997, 1861},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& kicker = team_player(0, 5);
        start_free_kick_at_the_mark(kicker);
        ASSERT_EQ(kicker.side, 2) << "the mark wants the taker to attack the goal at +x";
        int32_t walk_x = 0;
        int32_t walk_y = 0;
        mark_approach_point(kicker.side, walk_x, walk_y);
        // Behind the mark, away from the goal, in the field: where the cases are measured from.
        ASSERT_NEAR(walk_x, 22632, 64);
        ASSERT_NEAR(walk_y, 4997, 64);
        kicker.x = clamp16(22632 + c.dx);
        kicker.y = clamp16(4997 + c.dy);
        kicker.arrived = 1;
        int ticks = 0;
        while (match_state.phase == PHASE_FREE_KICK && ticks < 3000) {
            run_umpire_rules();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks_to_start) << c.name;
        EXPECT_EQ(match_state.phase, PHASE_KICKER_READY) << c.name;
    }
}

// Each free kick's taker turns to the umpire and acknowledges him, not only the match's first.
TEST_F(SetKickRules, EveryFreeKickStartsTheTakersTurnToTheUmpire) {
    MatchPlayer& kicker = team_player(0, 5);
    kicker.x = 1000;
    kicker.y = 0;
    match_state.mark.x = 1000;
    match_state.mark.y = 0;
    match_state.mark.side_awarded = kicker.side;
    match_state.mark.side_penalised = other_side(kicker.side);
    match_state.phase = PHASE_OPEN_PLAY;
    match_state.set_pieces.face_stage = 2; // the last free kick's taker acknowledged the umpire
    award_free_kick(&kicker, AWARD_RUN_TOO_FAR);
    ASSERT_EQ(match_state.phase, PHASE_FREE_KICK);
    EXPECT_EQ(match_state.set_pieces.face_stage, 0);
}

// A taker still walking to his mark when the wait runs out is not stopped where he crosses into reach:
// starting the kick on the run, he would carry his run through it. The kick waits for him to stand.
TEST_F(SetKickRules, AFreeKickTakerOnTheMoveIsNotStartedOnTheRun) {
    MatchPlayer& kicker = team_player(0, 5);
    kicker.arrived = 0;
    set_player_speed(kicker, 24);
    start_free_kick_at_the_mark(kicker);
    int32_t walk_x = 0;
    int32_t walk_y = 0;
    mark_approach_point(kicker.side, walk_x, walk_y);
    kicker.x = clamp16(walk_x + 60);
    kicker.y = clamp16(walk_y);
    for (int tick = 0; tick < 700; ++tick)
        run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);
    set_player_speed(kicker, 0);
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_KICKER_READY);
}

// Paid against a side whose kicker holds the ball, the free kick's taker finds it at that kicker's feet:
// a kick-in kicker's ball can still lie where he picked it up, behind the goal line. The 50-metre penalty
// for his time stands where it is put, 128 short of the goal line.
TEST_F(SetKickRules, AKickInsTimeRunningOutDropsTheBallAtTheKickersFeet) {
    for (const uint8_t phase : {uint8_t{59}, uint8_t{71}, uint8_t{60}}) {
        SetUp();
        MatchPlayer& kicker = team_player(0, 8);
        const int32_t end = kicker.side == 2 ? -1 : 1; // the goal he defends
        kicker.x = static_cast<int16_t>(end * 23836);
        kicker.y = 23;
        MatchPlayer& marker = team_player(1, 15);
        marker.x = static_cast<int16_t>(end * 18937);
        marker.y = 110;
        match_state.mark.side_awarded = kicker.side;
        match_state.mark.side_penalised = other_side(kicker.side);
        match_state.mark.x = static_cast<int16_t>(end * 20978);
        match_state.mark.y = 0;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.roles.man_on_mark = ref_of(marker);
        match_state.umpire.human_kicker = 1;
        match_state.clock.clock = 30000;
        match_state.teams[team_of_side(kicker.side)].kick_deadline = 30001;
        set_ball_carrier(&kicker);
        match_state.ball.x = from_whole(end * 27075);
        match_state.ball.y = from_whole(1930);
        match_state.previous_phase = static_cast<uint8_t>(phase - 1);
        match_state.phase = phase;
        run_umpire_rules();
        ASSERT_EQ(match_state.phase, PHASE_FREE_KICK) << int{phase};
        EXPECT_EQ(match_state.mark.award_kind, AWARD_KICK_DEADLINE) << int{phase};
        EXPECT_EQ(match_state.roles.set_kicker, ref_of(marker)) << int{phase};
        EXPECT_EQ(match_state.mark.x, end * 24434) << int{phase};
        EXPECT_EQ(match_state.mark.y, 0) << int{phase};
        EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER) << int{phase};
        EXPECT_EQ(whole(match_state.ball.x), end * 23836) << int{phase};
        EXPECT_EQ(whole(match_state.ball.y), 23) << int{phase};
    }
}

// A ball-up waits for the field umpire to hold the ball. An umpire left with nothing to do while it lies
// on the ground is sent for it; one who holds it, or is still busy with an animation, is left alone.
TEST_F(SetKickRules, ABallUpNeverWaitsOnAnIdleUmpire) {
    struct Case {
        uint8_t phase;
        bool umpire_holds, umpire_busy;
        uint8_t state_after;
    };
    const Case cases[] = {
        {PHASE_BALL_UP_CALLED, false, false, 13},
        {PHASE_BALL_UP_POSITIONS, false, false, 13},
        {PHASE_BALL_UP_CALLED, false, true, 0},
        {PHASE_BALL_UP_POSITIONS, true, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& umpire = official(FIELD_UMPIRE);
        umpire.x = 12714;
        umpire.y = 2050;
        if (c.umpire_holds)
            set_ball_carrier(&umpire);
        else
            loose_ball_at(12663, 2101, 0, 1);
        umpire.official_state = 0;
        umpire.official_step = 0;
        umpire.flags = c.umpire_busy ? PLAYER_FLAG_ONE_SHOT : 0;
        match_state.phase = c.phase;
        run_umpire_rules();
        EXPECT_EQ(umpire.official_state, c.state_after)
            << int{c.phase} << " holds " << c.umpire_holds << " busy " << c.umpire_busy;
    }
}

// A restart waits for its men to reach their places, but a man who cannot arrive (worn out, penned in)
// holds it only thirty seconds; a new restart waits afresh however long the last one took.
TEST_F(SetKickRules, ARestartWaitsForAManWhoCannotArriveOnlySoLong) {
    struct Case {
        uint8_t phase, next;
        bool one_walking;
        int ticks_to_leave;
    };
    const Case cases[] = {
        {PHASE_MATCH_START, PHASE_BEFORE_TOSS, false, 1},
        {PHASE_MATCH_START, PHASE_BEFORE_TOSS, true, 1861},
        {PHASE_BALL_UP_CALLED, PHASE_BALL_UP_POSITIONS, false, 1},
        {PHASE_BALL_UP_CALLED, PHASE_BALL_UP_POSITIONS, true, 1861},
        {PHASE_BALL_UP_THROW, PHASE_BALL_UP_AFTER_THROW, false, 1},
        {PHASE_BALL_UP_THROW, PHASE_BALL_UP_AFTER_THROW, true, 1861},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phases.restart_wait = 5000;
        match_state.phase = PHASE_OPEN_PLAY;
        set_match_phase(c.phase);
        set_ball_carrier(&official(FIELD_UMPIRE));
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
                MatchPlayer& p = team_player(t, slot);
                p.arrived = 1;
                p.busy = 0;
                p.controller = 0;
            }
        MatchPlayer& walker = team_player(1, 0);
        walker.x = -15463;
        walker.target_x = -7526;
        walker.arrived = c.one_walking ? 0 : 1;
        int ticks = 0;
        while (match_state.phase == c.phase && ticks < 4000) {
            run_umpire_rules();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks_to_leave) << int{c.phase} << " walking " << c.one_walking;
        EXPECT_EQ(match_state.phase, c.next) << int{c.phase} << " walking " << c.one_walking;
    }
}

} // namespace

// A designated candidate hands his jobs on: the first to the best kicker, the others to the tallest,
// passing over players off the field or busy, the first found keeping a tie.
TEST_F(ScriptedSequences, DesignatedJobsPassOn) {
    match_state.phase = 10;
    MatchTeam& team = match_state.teams[1];
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        teams::PlayerRecord& record = *teams::player_record(team_player(1, slot).record);
        teams::set_rating_word(record, 20, 10);
        teams::set_rating_word(record, teams::RATING_HEIGHT, 10);
    }
    auto rate = [](int slot, int word, int16_t value) {
        teams::set_rating_word(*teams::player_record(team_player(1, slot).record), word, value);
    };
    rate(2, 20, 200);
    rate(9, 20, 250);
    team_player(1, 9).off_field = 1;
    rate(4, teams::RATING_HEIGHT, 180);
    rate(11, teams::RATING_HEIGHT, 180);
    rate(12, teams::RATING_HEIGHT, 240);
    team_player(1, 12).busy = 1;
    team.role_numbers[0] = team.role_numbers[3] = 6;
    team.role_numbers[1] = 7;
    match_state.orders.interchange_candidate = player_ref(1, 6);
    update_designated_roles();
    EXPECT_EQ(team.role_numbers[0], 2) << "the best kicker on the field";
    EXPECT_EQ(team.role_numbers[3], 4) << "the first of the two tallest free players";
    EXPECT_EQ(team.role_numbers[1], 7) << "another player's job stays";
}

TEST_F(ScriptedSequences, GoalsAndBehinds) {
    struct Case {
        const char* name;
        uint8_t kicker_side;
        int16_t from_x;
        int32_t to_x;
        int32_t to_y;
        bool carried;
        bool post; // the ball strikes a goal post on its way through
        const char* log;
        int16_t side_2_points; // the points of the team on side 2, and of the team on side 1
        int16_t side_1_points;
    };
    const Case cases[] = {
        {"a goal", 2, 20000, 27000, 0, false, false, "1>4 4>10", 6, 0},
        {"a behind, wide of the goal posts", 2, 20000, 27000, 2600, false, false,
         "1>36 36>58 58>71 71>72 72>1", 1, 0},
        {"through the kicker's own goal", 1, 20000, 27000, 0, false, false, "1>36 36>58 58>71 71>72 72>1", 1,
         0},
        {"carried through the goal", 2, 24400, 0, 0, true, false, "1>36 36>58 58>71 71>72 72>1", 1, 0},
        {"off a goal post", 2, 20000, 27000, 0, false, true, "1>36 36>58 58>71 71>72 72>1", 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        to_open_play();
        MatchPlayer& kicker = player_on_side(c.kicker_side, 5, c.from_x, 0);
        // The bounce's caption has had its time, so the score's is shown.
        presentation::clear_caption();
        presentation::hud_state.caption.stage = 0;
        if (c.carried) {
            set_ball_carrier(&kicker);
            match_state.ball.x = from_whole(24700);
            match_state.ball.state |= BALL_GOAL;
            match_state.ball.flags = BALL_FLAG_HELD;
        } else {
            orbtest::ScriptedMatch::kick(kicker, c.to_x, c.to_y, 24, BALL_AIMED_KICK);
            if (c.post)
                match_state.ball.state |= BALL_HIT_GOAL_POST;
        }
        ASSERT_TRUE(match.run_until_any({PHASE_CENTRE_RETURN, PHASE_KICKIN}, 2000))
            << c.name << ": " << match.changes();
        const std::string name(reinterpret_cast<const char*>(teams::player_record(kicker.record)->bytes));
        if (match_state.phase == PHASE_CENTRE_RETURN) {
            // The goal counts for the team and the kicker, and the caption names him.
            EXPECT_EQ(match_state.teams[kicker.team_index].goals, 1) << c.name;
            EXPECT_EQ(kicker.goals, 1) << c.name;
            EXPECT_NE(presentation::hud_state.caption.kind, 0) << c.name;
            const std::string shown = std::string(presentation::hud_state.message_lines[0].text) + " " +
                                      presentation::hud_state.message_lines[1].text;
            EXPECT_NE(shown.find(name), std::string::npos) << c.name << ": " << shown;
        }
        if (match_state.phase == PHASE_KICKIN) {
            // The kick-in mark in front of the goal the ball went through, moved towards the centre.
            EXPECT_EQ(match_state.mark.y, 0) << c.name;
            EXPECT_EQ(std::abs(match_state.mark.x), 20978 - 2048) << c.name;
            EXPECT_EQ(match_state.mark.x > 0, match_state.mark.side_awarded == 1) << c.name;
            // The kick-in: the taker fetches the ball, and kicks it up the ground when his set play lets him.
            MatchPlayer* taker = player_at(match_state.roles.set_kicker);
            ASSERT_NE(taker, nullptr) << c.name;
            taker->x = match_state.mark.x;
            taker->y = match_state.mark.y;
            set_ball_carrier(taker);
            ASSERT_TRUE(match.run_until(72, 1000)) << c.name << ": " << match.changes();
            EXPECT_EQ(match_state.roles.man_on_mark != NO_PLAYER, true) << c.name;
            orbtest::ScriptedMatch::kick(*taker, 0, 3000, 32, 0);
            ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 1000)) << c.name << ": " << match.changes();
        }
        const int side_2 = match_state.teams[0].team_side == 2 ? 0 : 1;
        const std::string log = match.changes();
        EXPECT_EQ(log.substr(0, std::string(c.log).size()), c.log) << c.name << ": " << log;
        EXPECT_EQ(match_state.teams[side_2].score, c.side_2_points) << c.name;
        EXPECT_EQ(match_state.teams[1 - side_2].score, c.side_1_points) << c.name;
    }
}

TEST_F(ScriptedSequences, OutOfBounds) {
    // Kicked along the ground over the boundary: a throw-in, and play goes on once the ball is thrown in.
    to_open_play();
    MatchPlayer& kicker = player_on_side(2, 5, 0, 12000);
    orbtest::ScriptedMatch::kick(kicker, 0, 15900, 10, 0);
    ASSERT_TRUE(match.run_until(PHASE_THROWN_IN, 2000)) << match.changes();
    EXPECT_EQ(match.changes(), "1>37 37>38 38>39 39>54");
    EXPECT_GT(match_state.mark.y, 0);
    EXPECT_LT(match_state.mark.y, 16384);
    // The boundary umpire throws it in.
    place_ball(match_state.mark.x, match_state.mark.y - 1024);
    match_state.ball.state = BALL_MOVING;
    match_state.ball.bounce_count = 1;
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 200)) << match.changes();
    EXPECT_EQ(match.changes(), "54>1");

    // On the full from an aimed kick: a free kick to the other side.
    SetUp();
    to_open_play();
    MatchPlayer& other = player_on_side(1, 6, 0, 8000);
    orbtest::ScriptedMatch::kick(other, 0, 20000, 32, BALL_AIMED_KICK);
    ASSERT_TRUE(match.run_until(PHASE_FREE_KICK, 2000)) << match.changes();
    EXPECT_EQ(match.changes(), "1>49");
    EXPECT_EQ(match_state.mark.award_kind, AWARD_OUT_ON_THE_FULL);
    EXPECT_EQ(match_state.mark.side_awarded, 2);
}

// A melee at a throw-in: the melee's camera holds the stoppage only while the pair fight, so open play
// starts with no stoppage counting and half time can still stop the match.
TEST_F(ScriptedSequences, MeleeAtAThrowInLetsTheStoppageGo) {
    to_open_play();
    orbtest::ScriptedMatch::kick(player_on_side(2, 5, 0, 12000), 0, 15900, 10, 0);
    ASSERT_TRUE(match.run_until(PHASE_THROW_IN_CALLED, 2000)) << match.changes();
    teams::match_settings.fight_level = 100;
    match_state.teams[0].relation[4][4] = 40;
    MatchPlayer& a = team_player(0, 4);
    MatchPlayer& b = team_player(1, 4);
    a.x = b.x = -3000;
    a.y = 6000;
    b.y = 5000;
    ASSERT_TRUE(match.run_until(PHASE_MELEE_BREAKS_OUT, 5)) << match.changes();
    match.run(3);
    ASSERT_EQ(presentation::camera_request_pending, 1u) << "the melee camera holds the view";
    ASSERT_GT(match_state.globals.stoppage_countdown, 1000000);
    b.y = -2000;
    ASSERT_TRUE(match.run_until(PHASE_THROW_IN_CALLED, 5)) << match.changes();
    EXPECT_EQ(match_state.globals.stoppage_countdown, 0);
    EXPECT_EQ(presentation::camera_request_pending, 0u);
    teams::match_settings.fight_level = 0;
    ASSERT_TRUE(match.run_until(PHASE_THROWN_IN, 2000)) << match.changes();
    place_ball(match_state.mark.x, match_state.mark.y - 1024);
    match_state.ball.state = BALL_MOVING;
    match_state.ball.bounce_count = 1;
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 200)) << match.changes();
    EXPECT_EQ(match_state.globals.stoppage_countdown, 0);
    match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | 2;
    match_state.clock.clock = 1;
    EXPECT_TRUE(match.run_until(PHASE_STOPPING_CODE_2, 3000)) << match.changes();

    // A stoppage view the rules still hold when play goes on is let go.
    SetUp();
    to_open_play();
    set_match_phase(PHASE_THROW_IN_CALLED);
    presentation::request_stoppage_camera(0, 256, 0, 25, 7);
    ASSERT_EQ(presentation::camera_request_pending, 1u);
    set_match_phase(PHASE_OPEN_PLAY);
    EXPECT_EQ(match_state.globals.stoppage_countdown, 0);
    EXPECT_EQ(presentation::camera_request_pending, 0u);
    // Also when a camera key took the view over and left the rules' countdown behind.
    set_match_phase(PHASE_THROW_IN_CALLED);
    presentation::request_stoppage_camera(0, 256, 0, 25, 7);
    presentation::retarget_camera(3, 0, 2000, 0);
    ASSERT_EQ(presentation::camera_request_pending, 0u);
    ASSERT_GT(match_state.globals.stoppage_countdown, 1000000);
    set_match_phase(PHASE_OPEN_PLAY);
    EXPECT_EQ(match_state.globals.stoppage_countdown, 0);
}

class TimeKeeping : public testing::Test {
protected:
    void SetUp() override {
        orbtest::set_up_rules_match();
        build_field_tables();
        match_state.clock.flags = 1 | CLOCK_LIVE;
        match_state.clock.clock = 0;
        match_state.clock.clock_limit = 0;
        teams::game_type = 1;
        presentation::reset_call_log();
    }
    static std::string caption() { return presentation::hud_state.message_lines[0].text; }
};

TEST_F(TimeKeeping, TheSirenAndTimeOn) {
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t clock;
        int32_t owed;
        uint8_t phase;
        bool caption_showing;
        int16_t home;
        uint32_t time_up;
        uint8_t phase_after;
        uint32_t flags_after;
        int32_t clock_after;
        uint32_t period_start;
    };
    const Case cases[] = {
        {"the siren in open play", 1, 0, 0, 1, false, 0, 0, PHASE_PERIOD_BREAK, 1 | CLOCK_STOPPED, 0, 1},
        {"time on owed: the clock turns round", 1, 0, 50, 1, false, 0, 0, 1, 1 | CLOCK_TIME_ON_PERIOD, 0, 0},
        {"time on starts in a stoppage too", 1, 0, 50, 41, false, 0, 0, 41, 1 | CLOCK_TIME_ON_PERIOD, 0, 0},
        {"the siren waits for a dead ball", 1, 0, 0, 41, false, 0, 0, 41, 1, 0, 0},
        {"and for a caption", 1, 0, 0, 1, true, 0, 0, 1, 1, 0, 0},
        {"not yet", 1, 5, 0, 1, false, 0, 0, 1, 1, 5, 0},
        {"time on run out", 1 | CLOCK_TIME_ON_PERIOD, 50, 50, 1, false, 0, 0, PHASE_PERIOD_BREAK,
         1 | CLOCK_STOPPED, 50, 1},
        {"time on still running", 1 | CLOCK_TIME_ON_PERIOD, 49, 50, 1, false, 0, 0, 1,
         1 | CLOCK_TIME_ON_PERIOD, 49, 0},
        {"next score: the first tick the scores differ", 2 | CLOCK_EXTRA_PERIOD | CLOCK_NEXT_SCORE_ENDS, 500,
         0, 41, false, 6, 0, PHASE_END_CODE_0, 2 | CLOCK_EXTRA_PERIOD | CLOCK_NEXT_SCORE_ENDS | CLOCK_STOPPED,
         500, 0},
        {"an award refused at the end ends the period", 1, 0, 0, 41, false, 0, 1, PHASE_PERIOD_BREAK,
         1 | CLOCK_STOPPED, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.clock.flags = c.flags;
        match_state.clock.clock = c.clock;
        match_state.clock.clock_limit = c.owed;
        match_state.phase = c.phase;
        match_state.teams[0].score = c.home;
        match_state.globals.time_up = c.time_up;
        if (c.caption_showing)
            presentation::start_caption(5);
        keep_match_time();
        EXPECT_EQ(match_state.phase, c.phase_after) << c.name;
        EXPECT_EQ(match_state.clock.flags & ~(CLOCK_LIVE | CLOCK_PAUSED), c.flags_after) << c.name;
        EXPECT_EQ(match_state.clock.clock, c.clock_after) << c.name;
        EXPECT_EQ(match_state.conditions.period_start, c.period_start) << c.name;
        EXPECT_EQ(presentation::call_log.last_sfx[0] == 13, c.phase_after != c.phase)
            << c.name << ": the siren";
    }
    // The demo ends at its siren.
    SetUp();
    teams::game_type = 0;
    keep_match_time();
    EXPECT_EQ(match_state.clock.flags, 128u);

    // Clock bits: paused in the set-up phases, live again elsewhere.
    SetUp();
    match_state.clock.clock = 100;
    match_state.phase = 52;
    keep_match_time();
    EXPECT_EQ(match_state.clock.flags & (CLOCK_LIVE | CLOCK_PAUSED), CLOCK_PAUSED);
    match_state.phase = 1;
    keep_match_time();
    EXPECT_EQ(match_state.clock.flags & (CLOCK_LIVE | CLOCK_PAUSED), CLOCK_LIVE);
}

TEST_F(TimeKeeping, PeriodEnds) {
    struct Case {
        uint32_t flags;
        uint32_t drawn_go_on;
        int16_t home;
        int16_t away;
        const char* text;
        uint8_t phase;
        uint32_t flags_added;
    };
    const Case cases[] = {
        {1, 0, 0, 0, "<202><169><357>", PHASE_PERIOD_BREAK, 0},
        {1 | CLOCK_EXTRA_PERIOD, 0, 0, 0, "<345>", PHASE_PERIOD_BREAK, 0},
        {1 | CLOCK_NEXT_SCORE_ENDS, 0, 6, 0, "<202><169><203>", PHASE_END_CODE_0, 0},
        {2, 0, 0, 0, "<202><169><207>", PHASE_END_CODE_2, 0},
        {2 | CLOCK_TIME_ON_PERIOD, 0, 0, 0, "<202><169><207>", PHASE_END_CODE_2, 0},
        {2 | CLOCK_EXTRA_PERIOD, 0, 6, 0, "<202><169><203>", PHASE_END_CODE_0, 0},
        {2 | CLOCK_EXTRA_PERIOD, 0, 6, 6, "<346>", PHASE_END_CODE_2, CLOCK_NEXT_SCORE_ENDS},
        {4, 0, 0, 0, "<202><169><339>", PHASE_PERIOD_BREAK, 0},
        {8, 0, 6, 6, "<202><169><203>", PHASE_END_CODE_0, 0},
        {8, 1, 6, 6, "<347>", PHASE_END_CODE_2, CLOCK_EXTRA_PERIOD},
        {8 | CLOCK_TIME_ON_PERIOD, 1, 6, 0, "<202><169><203>", PHASE_END_CODE_0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // Time on is owed, but a period already in time on takes its own row.
        match_state.clock.clock_limit = (c.flags & CLOCK_TIME_ON_PERIOD) != 0 ? 40 : 0;
        match_state.clock.flags = c.flags;
        teams::match_settings.drawn_matches_go_on = c.drawn_go_on;
        match_state.teams[0].score = c.home;
        match_state.teams[1].score = c.away;
        set_ball_carrier(&team_player(0, 3));
        end_period();
        EXPECT_EQ(caption(), c.text) << c.flags;
        EXPECT_EQ(match_state.phase, c.phase) << c.flags;
        EXPECT_EQ(match_state.clock.flags, (c.flags & ~CLOCK_TIME_ON_PERIOD) | c.flags_added | CLOCK_STOPPED)
            << c.flags;
        EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER) << c.flags;
        EXPECT_EQ(presentation::period_word, 3) << c.flags;
    }
    // Time on owed in regular time: the clock counts up from 0 and the kick deadlines turn round.
    SetUp();
    match_state.clock.flags = 4;
    match_state.clock.clock_limit = 300;
    match_state.teams[1].kick_deadline = 700;
    end_period();
    EXPECT_EQ(match_state.phase, 1);
    EXPECT_EQ(match_state.clock.flags, 4 | CLOCK_TIME_ON_PERIOD);
    EXPECT_EQ(match_state.teams[1].kick_deadline, -700);
}

TEST_F(ScriptedSequences, PeriodEnds) {
    struct Case {
        uint32_t period;
        const char* log;
        uint8_t last_phase;
        uint32_t next_period;
    };
    // Quarter breaks play on through the walk-off; half time and full time stop the match run.
    const Case cases[] = {
        {1, "1>21 21>55 55>2 2>10", PHASE_CENTRE_RETURN, 2},
        {4, "1>21 21>55 55>2 2>10", PHASE_CENTRE_RETURN, 8},
        {2, "1>14 14>17", PHASE_STOPPING_CODE_2, 0},
        {8, "1>15 15>16", PHASE_STOPPING_CODE_0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        to_open_play();
        const uint8_t home_side = match_state.teams[0].team_side;
        match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | c.period;
        match_state.clock.clock = 1;
        ASSERT_TRUE(match.run_until(c.last_phase, 3000)) << c.period << ": " << match.changes();
        EXPECT_EQ(match.changes(), c.log) << c.period;
        if (c.next_period != 0) {
            EXPECT_EQ(match_state.clock.flags & CLOCK_PERIOD_BITS, c.next_period);
            EXPECT_NE(match_state.teams[0].team_side, home_side) << "ends changed";
            EXPECT_EQ(match_state.clock.clock, TICKS_PER_MINUTE * teams::match_settings.quarter_length);
            continue;
        }
        // The run ends once the countdown runs low.
        match.run(1000);
        const bool full_time = c.period == 8;
        const uint32_t ended = CLOCK_END_FADE | CLOCK_STOPPED | (full_time ? MATCH_FLAG_LEAVE_ABANDON : 0);
        EXPECT_EQ(match_state.clock.flags & ended, ended) << c.period;
        EXPECT_EQ(match_state.globals.match_exit_code, full_time ? 0 : 2);
        EXPECT_EQ(match_state.globals.hw_exit_code[0], full_time ? 0 : 2);
    }
}

// On the 3D display the run ends through the view closing on the siren: it is started once and left to
// finish, however many ticks the stoppage still runs.
int quit_views_started = 0;
TEST_F(ScriptedSequences, PeriodEndsOnThe3DDisplayCloseTheViewOnce) {
    const auto kept = loop_events;
    const auto kept_mode = base::switches.hardware_mode;
    loop_events.start_quit_transition = [](int32_t, int32_t, int32_t) { ++quit_views_started; };
    loop_events.view_transition_active = [] { return quit_views_started > 0 ? 1 : 0; };
    for (const uint32_t period : {2u, 8u}) {
        SetUp();
        quit_views_started = 0;
        to_open_play();
        base::switches.hardware_mode = 1;
        match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | period;
        match_state.clock.clock = 1;
        const uint8_t stopping = period == 8 ? PHASE_STOPPING_CODE_0 : PHASE_STOPPING_CODE_2;
        ASSERT_TRUE(match.run_until(stopping, 3000)) << period << ": " << match.changes();
        match.run(1000);
        EXPECT_EQ(quit_views_started, 1) << period;
        EXPECT_EQ(match_state.globals.match_exit_code, period == 8 ? 0 : 2) << period;
        base::switches.hardware_mode = kept_mode;
    }
    loop_events = kept;
    base::switches.hardware_mode = kept_mode;
}

TEST_F(ScriptedSequences, AGoalUmpiresViewEndsWithHisStoppage) {
    // A goal umpire signalling a behind holds the camera until his walk back to the post. When the kick-in
    // is taken before that walk, nothing else lets the view go: the carriers would wait on it for the rest
    // of the quarter and the final siren for ever.
    struct Case {
        const char* name;
        bool through_restart; // play resumes by the restart, else the officials are reset with the view held
    };
    const Case cases[] = {{"play resumes", true}, {"held at the siren", false}};
    for (const Case& c : cases) {
        SetUp();
        to_open_play();
        set_official_state(GOAL_UMPIRE_END_1, 9);
        match.run(3);
        ASSERT_GT(match_state.globals.stoppage_countdown, 100000)
            << c.name << ": the goal umpire holds the view";
        if (c.through_restart) {
            set_match_phase(PHASE_KICKIN_WALK_BACK);
            set_match_phase(PHASE_OPEN_PLAY);
            EXPECT_EQ(match_state.globals.stoppage_countdown, 0) << c.name;
        } else {
            reset_officials();
        }
        match.changes();
        match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | 8;
        match_state.clock.clock = 1;
        ASSERT_TRUE(match.run_until(PHASE_STOPPING_CODE_0, 3000)) << c.name << ": " << match.changes();
        match.run(1000);
        EXPECT_NE(match_state.clock.flags & CLOCK_END_FADE, 0u) << c.name;
    }
}

// A set kick's view is held for as long as the rules want it. When the siren goes out of that stoppage (a
// kick-in whose kick ran out of time after the quarter's end) play never comes back to let it go: the
// half-time wait would stand on the view's countdown for good.
TEST_F(ScriptedSequences, ARulesViewHeldAtTheSirenIsLetGo) {
    to_open_play();
    set_match_phase(PHASE_KICKIN);
    presentation::request_stoppage_camera(0, 256, 0, 25, 7);
    ASSERT_GT(match_state.globals.stoppage_countdown, 1000000);
    match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | 2;
    set_match_phase(PHASE_END_CODE_2);
    EXPECT_TRUE(match.run_until(PHASE_STOPPING_CODE_2, 3000)) << match.changes();
}

TEST_F(ScriptedSequences, EscapeDuringTheBreaks) {
    to_open_play();
    match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | 8;
    match_state.clock.clock = 1;
    ASSERT_TRUE(match.run_until(PHASE_STOPPING_CODE_0, 3000));
    EXPECT_GT(match_state.globals.stoppage_countdown, 93);
    orb::platform::key_state_table[KEY_ESCAPE] = 128;
    match.tick();
    EXPECT_LE(match_state.globals.stoppage_countdown, 93);
    EXPECT_EQ(match_state.clock.flags & MATCH_FLAG_END_LOOP, 0u) << "Escape does not leave the match here";
    match.tick();
    EXPECT_NE(match_state.clock.flags & CLOCK_END_FADE, 0u);
    orb::platform::key_state_table[KEY_ESCAPE] = 0;

    SetUp();
    match_state.phase = PHASE_PERIOD_BREAK;
    match_state.globals.stoppage_countdown = 500;
    orb::platform::key_state_table[KEY_ESCAPE] = 128;
    EXPECT_EQ(should_leave_match(), 0);
    EXPECT_EQ(match_state.globals.stoppage_countdown, 61);
    match_state.phase = PHASE_OPEN_PLAY;
    EXPECT_EQ(should_leave_match(), 1);
    match_state.conditions.replay_control = 0;
    EXPECT_EQ(should_leave_match(), 0) << "not while a replay is controlled";
    orb::platform::key_state_table[KEY_ESCAPE] = 0;
}

// A drawn match going on plays extra time as periods 1 and 2, then the next score in period 1.
TEST_F(TimeKeeping, ExtraTimeRestartsThePeriods) {
    struct Case {
        uint32_t flags;
        uint32_t next;
    };
    const Case cases[] = {
        {8 | CLOCK_EXTRA_PERIOD, 1},
        {1 | CLOCK_EXTRA_PERIOD, 2},
        {2 | CLOCK_EXTRA_PERIOD | CLOCK_NEXT_SCORE_ENDS, 1},
        {1, 2},
        {2, 4},
        {4, 8},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = PHASE_END_CODE_2;
        match_state.clock.flags = c.flags;
        set_match_phase(PHASE_NEXT_PERIOD);
        EXPECT_EQ(match_state.clock.flags & CLOCK_PERIOD_BITS, c.next) << c.flags;
    }
}

TEST_F(TimeKeeping, KickinLeadDelay) {
    MatchPlayer& kicker = team_player(0, 2);
    kicker.x = 0;
    kicker.y = -3000;
    match_state.roles.set_kicker = ref_of(kicker);
    MatchPlayer& lead = team_player(0, 3);
    lead.x = 0;
    lead.y = 0;
    teams::set_rating_word(teams::database_store.players[0], teams::RATING_SPEED, 100);
    lead.record = 1;
    match_state.phase = 59;
    match_state.umpire.lead_delay = 62;
    const uint32_t random = match_state.random.main;
    // 5120 at 55 units a tick: 93 ticks, plus the lead delay, less the ball's flight from the kicker.
    const int32_t delay = kickin_lead_delay(lead, 5120, 0);
    EXPECT_EQ(match_state.random.main, random) << "the flight is worked out without a draw";
    EXPECT_LT(delay, 93 + 62);
    EXPECT_GT(delay, 0);
    EXPECT_EQ(match_state.umpire.kickin_target_x, 5120);
    // A side-1 lead runs to the turned point; a rating of 0 gives the slowest run, not a fault.
    lead.side = 1;
    teams::set_rating_word(teams::database_store.players[0], teams::RATING_SPEED, 0);
    const int32_t slow = kickin_lead_delay(lead, 5120, 0);
    EXPECT_EQ(match_state.umpire.kickin_target_x, -5120);
    EXPECT_GT(slow, 1000000);
    match_state.phase = 61;
    EXPECT_EQ(kickin_lead_delay(lead, 5120, 0), 0);
}

// The lead of a kick-in sets off a second (62 ticks) after the call, and the kick waits for that too.
TEST_F(TimeKeeping, AKickInLeadSetsOffASecondAfterTheCall) {
    match_state.phase = 59;
    match_state.umpire.lead_delay = 0;
    kickin_lead_timing();
    EXPECT_EQ(match_state.umpire.lead_delay, 62);
    MatchPlayer& lead = team_player(0, 3);
    match_state.roles.set_kicker = ref_of(team_player(0, 2));
    const int32_t with_delay = kickin_lead_delay(lead, 5120, 0);
    match_state.umpire.lead_delay = 0;
    EXPECT_EQ(with_delay - kickin_lead_delay(lead, 5120, 0), 62);
}

TEST_F(TimeKeeping, TimeOnSignalOncePerPeriod) {
    orbtest::SetupWorld world;
    start_match(START_NEW_MATCH);
    match_state.phase = 41;
    match_state.clock.flags |= CLOCK_TIME_ON_PERIOD;
    match_state.clock.clock = 10;
    match_state.clock.clock_limit = 500;
    match_state.globals.time_up = 1; // play is not dead
    run_umpire_rules();
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 14);
    EXPECT_EQ(match_state.umpire.time_on_latch, 1u);
    official(FIELD_UMPIRE).official_state = 0;
    run_umpire_rules();
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 0) << "signalled once";
    // Not over a duty: a ball-up's umpire about to fetch the ball keeps to it, and signals once he is free.
    match_state.umpire.time_on_latch = 0;
    match_state.phase = PHASE_BALL_UP_POSITIONS;
    official(FIELD_UMPIRE).official_state = 13;
    official(FIELD_UMPIRE).flags &= static_cast<uint16_t>(~PLAYER_FLAG_ONE_SHOT);
    run_umpire_rules();
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 13) << "the ball-up goes on";
    EXPECT_EQ(match_state.umpire.time_on_latch, 0u);
    official(FIELD_UMPIRE).official_state = 0;
    run_umpire_rules();
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 14);
    // Every period start arms it again.
    for (const int kind : {START_NEXT_QUARTER, START_NEXT_QUARTER_CONTROLS, START_RESTART_PAUSED}) {
        match_state.umpire.time_on_latch = 1;
        start_match(kind);
        EXPECT_EQ(match_state.umpire.time_on_latch, 0u) << kind;
    }
}

TEST_F(TimeKeeping, WalkOffAndTheInterchangeCandidate) {
    // First and third quarters: to the formation spots; second and fourth: off the ground by the race.
    match_state.conditions.race_point_y = -20000;
    for (const uint32_t period : {1u, 2u}) {
        SetUp();
        match_state.conditions.race_point_y = -20000;
        match_state.clock.flags = period;
        match_state.conditions.formations[0].points[3][0] = 7000;
        MatchPlayer& p = team_player(0, 3);
        p.busy = 1;
        p.x = 100;
        team_player(1, 4).x = 9000;
        team_ai_walk_off();
        EXPECT_EQ(p.busy, 0u);
        ASSERT_EQ(p.order_count, 1);
        if (period == 1) {
            EXPECT_EQ(p.orders[0].code, 6);
            EXPECT_EQ(p.orders[0].x, 7000);
        } else {
            EXPECT_EQ(p.orders[0].code, 27);
            EXPECT_EQ(p.orders[0].x, -256);
            EXPECT_EQ(p.orders[0].y, -20000);
            EXPECT_EQ(team_player(1, 4).orders[0].y, 25088) << "away from the middle: to the far side";
        }
    }

    // A computer team's candidate is announced and his change queued once the stoppage countdown ends.
    SetUp();
    teams::match_settings.bench_size = 4;
    orbtest::set_up_match(4);
    reset_interchange();
    match_state.phase = 10;
    match_state.orders.interchange_candidate = player_ref(1, 6);
    match_state.globals.stoppage_countdown = 5;
    update_designated_roles();
    EXPECT_EQ(team_player(1, 6).announced_mark, 0u);
    EXPECT_EQ(match_state.teams[1].swap_count, 1) << "queued while the countdown runs";
    match_state.globals.stoppage_countdown = 0;
    update_designated_roles();
    EXPECT_EQ(team_player(1, 6).announced_mark, 1u);
}

// With the time up, an award or a throw-in call changes nothing but the time-up flag, and the next tick's
// time-keeping ends the period.
TEST_F(TimeKeeping, TimeUpRefusesStoppages) {
    for (const bool throw_in : {false, true}) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        MatchPlayer& offender = team_player(1, 3);
        match_state.mark.side_awarded = 2;
        match_state.mark.side_penalised = 1;
        match_state.mark.offender = ref_of(offender);
        if (throw_in)
            call_throw_in();
        else
            award_free_kick(nullptr, 7);
        EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY) << throw_in;
        EXPECT_EQ(match_state.globals.time_up, 1u) << throw_in;
        EXPECT_EQ(is_ball_dead(), 0) << throw_in;
        keep_match_time();
        EXPECT_EQ(match_state.phase, PHASE_PERIOD_BREAK) << throw_in;
    }
}

// Time on: the clock counts up towards the time owed, which still grows while play is stopped.
TEST_F(ScriptedSequences, TimeOnGrowsInStoppages) {
    to_open_play();
    match_state.clock.flags |= CLOCK_TIME_ON_PERIOD;
    match_state.clock.clock = 10;
    match_state.clock.clock_limit = 3000;
    orbtest::ScriptedMatch::kick(player_on_side(2, 5, 20000, 0), 27000, 2600, 24, BALL_AIMED_KICK);
    ASSERT_TRUE(match.run_until(PHASE_BEHIND, 2000)) << match.changes();
    const int32_t clock = match_state.clock.clock;
    const int32_t owed = match_state.clock.clock_limit;
    match.run(20);
    ASSERT_EQ(match_state.phase, PHASE_BEHIND) << match.changes();
    EXPECT_EQ(match_state.clock.clock, clock + 20);
    EXPECT_EQ(match_state.clock.clock_limit, owed + 20);
}

// A kick-in set play with leads: the kicking team's plan 1 runs 58 -> 59 -> 60, its lead timed to the
// plan's point, and play goes on once the kick comes down.
TEST_F(ScriptedSequences, KickinWithLeads) {
    to_open_play();
    orbtest::ScriptedMatch::kick(player_on_side(2, 5, 20000, 0), 27000, 2600, 24, BALL_AIMED_KICK);
    ASSERT_TRUE(match.run_until(PHASE_KICKIN, 2000)) << match.changes();
    MatchPlayer* taker = player_at(match_state.roles.set_kicker);
    ASSERT_NE(taker, nullptr);
    taker->x = match_state.mark.x;
    taker->y = match_state.mark.y;
    set_ball_carrier(taker);
    // The team AI's choice: plan 1, its roles laid out, and the first lead point.
    MatchTeam& kicking = match_state.teams[taker->team_index];
    kicking.plan.number = 1;
    place_kickout_roles(taker->team_index, 1);
    ASSERT_TRUE(match.run_until(60, 1000)) << match.changes();
    EXPECT_EQ(match.changes(), "1>36 36>58 58>59 59>60");
    EXPECT_EQ(taker->kick_kind, 42);
    EXPECT_EQ(std::abs(match_state.umpire.kickin_target_x), 12800);
    EXPECT_EQ(std::abs(match_state.umpire.kickin_target_y), 6400);
    EXPECT_EQ(match_state.umpire.kick_time, match_state.clock.clock);
    orbtest::ScriptedMatch::kick(*taker, 0, 3000, 32, 0);
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 1000)) << match.changes();
    EXPECT_EQ(match.changes(), "60>1");
}

// A marking kicker who never kicks: his side is warned 310 ticks before his 15 seconds are up, then the
// man who stood the mark takes a free kick 50 metres on, and the caption names that man's side as the
// one that gets the ball. He too stands still with it, and is warned and loses it the same way.
TEST_F(ScriptedSequences, AKickerWhoTakesTooLongLosesTheBallToTheManOnTheMark) {
    static int32_t warned_at;
    static uint32_t whistles;
    struct WhistleWatch {
        decltype(sound_events.schedule_sfx) kept = sound_events.schedule_sfx;
        WhistleWatch() {
            sound_events.schedule_sfx = [](int32_t index, int32_t, int32_t, int32_t) {
                if (index == 12 && match_state.phase == PHASE_KICKER_READY)
                    ++whistles;
            };
        }
        ~WhistleWatch() { sound_events.schedule_sfx = kept; }
    } watch;
    to_open_play();
    orbtest::load_numbered_language();
    const std::string home = orb::base::get_language_string(team_name_word(0));
    const std::string away = orb::base::get_language_string(team_name_word(1));
    ASSERT_NE(home, away);
    ASSERT_EQ(home.find(away), std::string::npos);
    ASSERT_EQ(away.find(home), std::string::npos);
    // A long kick to a team-mate, caught on the full: a mark.
    MatchPlayer& kicker = player_on_side(2, 5, 0, 0);
    MatchPlayer& marker = player_on_side(2, 6, 6000, 0);
    orbtest::ScriptedMatch::kick(kicker, marker.x, 0, 24, BALL_AIMED_KICK);
    match.run(2);
    set_ball_carrier(&marker);
    ASSERT_EQ(match_state.phase, PHASE_MARK) << match.changes();
    int expected_team = 1 - marker.team_index;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "set kick " << round);
        ASSERT_TRUE(match.run_until(PHASE_KICKER_READY, 3000)) << match.changes();
        const int32_t ready_at = match.ticks;
        MatchPlayer* on_mark = player_at(match_state.roles.man_on_mark);
        ASSERT_NE(on_mark, nullptr);
        ASSERT_EQ(on_mark->team_index, expected_team);
        presentation::clear_caption();
        presentation::hud_state.caption.stage = 0;
        // The warning is the umpire's whistle, called for while the kicker still holds the ball.
        warned_at = -1;
        whistles = 0;
        match.after_tick = [](orbtest::ScriptedMatch& m) {
            if (warned_at < 0 && whistles != 0)
                warned_at = m.ticks;
        };
        ASSERT_TRUE(match.run_until(PHASE_FREE_KICK, 2000)) << match.changes();
        match.after_tick = nullptr;
        const int32_t paid_at = match.ticks;
        // The deadline is 930 ticks on; the warning within 310 of it.
        EXPECT_GE(paid_at - ready_at, 930);
        EXPECT_LE(paid_at - ready_at, 932);
        ASSERT_GE(warned_at, 0) << "no warning";
        EXPECT_GE(paid_at - warned_at, 309);
        EXPECT_LE(paid_at - warned_at, 311);
        EXPECT_EQ(match_state.mark.award_kind, AWARD_KICK_DEADLINE);
        EXPECT_EQ(match_state.roles.set_kicker, ref_of(*on_mark));
        EXPECT_EQ(match_state.mark.side_awarded, on_mark->side);
        const std::string caption = presentation::hud_state.message_lines[0].text;
        const std::string gets = expected_team == 0 ? home : away;
        const std::string lost = expected_team == 0 ? away : home;
        EXPECT_EQ(caption.rfind(gets, 0), 0u) << caption;
        EXPECT_EQ(caption.find(lost), std::string::npos) << caption;
        const std::string reason = orb::base::get_language_string(201);
        EXPECT_EQ(caption.substr(caption.size() - std::min(caption.size(), reason.size())), reason)
            << caption;
        expected_team = 1 - expected_team;
    }
}

// The siren can sound in a score's stoppage: in the walk back to the centre after a goal, or in the
// kick-in after a behind, as soon as the score's caption is off. That break is passed over in the dark as
// one in open play is, the men set down at their places for the new ends. The view held for the goal
// umpire's signals held the break too: the men walked the length of the ground from their old ends in
// sight while the new quarter's centre bounce waited the longest a restart may wait.
TEST(QuarterBreakRoad, ABreakInAScoresStoppageIsPassedOverAsOneInPlay) {
    struct Case {
        const char* name;
        uint8_t stoppage;
    };
    const Case cases[] = {{"open play", PHASE_OPEN_PLAY},
                          {"the walk back after a goal", PHASE_CENTRE_RETURN},
                          {"the kick-in after a behind", PHASE_KICKIN}};
    orbtest::PlayerFigures figures;
    orbtest::ScriptedWorld world;
    for (const Case& c : cases) {
        bool wound = false;
        uint8_t last = 0;
        uint8_t broke_from = 0;
        int32_t new_quarter = -1;
        bool in_the_dark = false;
        int32_t walk_back = -1;
        int32_t ticks = 0;
        bool signalling_at_break_end = false;
        orbtest::play_computer_match(1014, 20, ticks, [&](int32_t t) {
            const uint8_t now = match_state.phase;
            // The first such stoppage once play is under way comes in the quarter's time on, with the
            // time on spent: the siren waits only for the ball to be live.
            if (!wound && now == c.stoppage && match_state.conditions.period_start == 0) {
                match_state.clock.flags |= CLOCK_TIME_ON_PERIOD;
                match_state.clock.clock = match_state.clock.clock_limit;
                wound = true;
            }
            if (now == PHASE_PERIOD_BREAK && last != now)
                broke_from = last;
            if (now == PHASE_BETWEEN_PERIODS && last == PHASE_PERIOD_BREAK)
                for (const int end : {GOAL_UMPIRE_END_1, GOAL_UMPIRE_END_2}) {
                    const uint8_t state = official(end).official_state;
                    signalling_at_break_end |= state == 2 || state == 3 || state == 5 || state == 9;
                }
            if (now == PHASE_CENTRE_RETURN && last == PHASE_BETWEEN_PERIODS) {
                new_quarter = t;
                in_the_dark = phase_fade.fade_target == PHASE_CENTRE_POSITIONS;
            }
            last = now;
            if (new_quarter < 0 || now != PHASE_CENTRE_POSITIONS)
                return t < 40000;
            walk_back = t - new_quarter;
            return false;
        });
        ASSERT_TRUE(wound) << c.name << ": the match met no such stoppage";
        EXPECT_EQ(int{broke_from}, int{c.stoppage}) << c.name << ": the siren came elsewhere";
        // The road: the goal umpire is still signalling the score when the break's caption goes off.
        if (c.stoppage != PHASE_OPEN_PLAY) {
            EXPECT_TRUE(signalling_at_break_end)
                << c.name << ": his signals ended within the break; the course of play walks another road";
        }
        ASSERT_GE(walk_back, 0) << c.name << ": no centre bounce in the new quarter by tick " << ticks;
        EXPECT_TRUE(in_the_dark) << c.name << ": the break was not passed over";
        EXPECT_LT(walk_back, 620) << c.name << ": the walk back to the centre stood " << walk_back
                                  << " ticks";
    }
}
