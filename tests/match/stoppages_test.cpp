#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/phases.h"
#include "match/restart_roles.h"
#include "match/stoppages.h"
#include "match/timekeeping.h"
#include "match/umpire.h"
#include "match_fixture.h"
#include "platform/controllers.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;
namespace presentation = orb::presentation;

namespace {

class StoppageChecks : public testing::Test {
protected:
    void SetUp() override {
        orbtest::set_up_rules_match();
        build_field_tables();
        orb::platform::reset_controllers();
        // Team 0 (side 2) along y = 2000, team 1 (side 1) along y = -2000.
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
                team_player(t, slot).x = static_cast<int16_t>(-15000 + 1700 * slot);
                team_player(t, slot).y = static_cast<int16_t>(t == 0 ? 2000 : -2000);
            }
        update_player_distances();
    }

    // The ball over the boundary at (x, y).
    static void ball_out_at(int32_t x, int32_t y, uint16_t state, int8_t bounces) {
        MatchBall& ball = match_state.ball;
        ball.x = from_whole(x);
        ball.y = from_whole(y);
        ball.state = state;
        ball.bounce_count = bounces;
        ball.flags = BALL_FLAG_ACTIVE | 0x04;
    }
};

TEST_F(StoppageChecks, OutOfBounds) {
    struct Case {
        const char* name;
        int32_t y;
        uint16_t state;
        int8_t bounces;
        int carrier_slot; // of team 1, -1 for none
        int16_t opponent_y;
        uint8_t previous_phase;
        uint8_t phase_after;
        uint16_t kind;
        int32_t event;
    };
    const Case cases[] = {
        {"on the full after a kick", 16600, BALL_AIMED_KICK | BALL_MOVING, 0, -1, 2000, 13, PHASE_FREE_KICK,
         6, 39},
        {"unkicked, state bit 1", 16600, 0x01 | BALL_MOVING, 0, -1, 2000, 13, PHASE_FREE_KICK, 6, 39},
        {"carried out, nobody near", 16600, 0, 0, 9, 2000, 13, PHASE_FREE_KICK, 11, 34},
        {"carried out, an opponent near", 16600, 0, 0, 9, 15500, 13, PHASE_THROW_IN_CALLED, 0, 41},
        {"after a bounce", 16600, BALL_AIMED_KICK | BALL_MOVING, 1, -1, 2000, 13, PHASE_THROW_IN_CALLED, 0,
         41},
        {"held over the line", 16600, 0x8000, 0, -1, 2000, 13, PHASE_BALL_UP_CALLED, 0, -1},
        {"out after a set shot bounced", 16600, BALL_MOVING, 1, -1, 2000, 62, PHASE_FREE_KICK, 11, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        presentation::reset_call_log();
        match_state.previous_phase = c.previous_phase;
        match_state.phases.kickin_set_play = c.previous_phase == 62 ? 1 : 0;
        match_state.roles.last_kicker = player_ref(1, 4);
        match_state.roles.previous_carrier = player_ref(1, 4);
        if (c.carrier_slot >= 0) {
            MatchPlayer& carrier = team_player(1, c.carrier_slot);
            carrier.y = 16600;
            team_player(0, c.carrier_slot).y = c.opponent_y;
            set_ball_carrier(&carrier);
        }
        ball_out_at(300, c.y, c.state, c.bounces);
        check_out_of_bounds();
        EXPECT_EQ(match_state.phase, c.phase_after) << c.name;
        if (c.kind != 0) {
            EXPECT_EQ(match_state.mark.award_kind, c.kind) << c.name;
            EXPECT_EQ(match_state.mark.side_awarded, 2) << c.name;
        }
        if (c.event >= 0) {
            const presentation::CallLog& log = presentation::call_log;
            bool said = false;
            for (uint32_t i = 0; i < log.commentary_calls && i < 16; ++i)
                said = said || log.recent_events[i] == c.event;
            EXPECT_TRUE(said) << c.name << ": commentary " << c.event;
        }
        EXPECT_LT(match_state.mark.y, 16384) << c.name << ": the mark is in the field";
    }

    // Over the line at y = 0 (the goal square): the point is moved to y = -2816 before the clamp.
    SetUp();
    ball_out_at(-24900, 0, BALL_MOVING, 1);
    check_out_of_bounds();
    EXPECT_EQ(match_state.phase, PHASE_THROW_IN_CALLED);
    int16_t x = -24900;
    int16_t y = -2816;
    clamp_to_field(x, y);
    EXPECT_EQ(match_state.mark.x, x);
    EXPECT_EQ(match_state.mark.y, y);

    // Outside the checked phases, nothing.
    SetUp();
    match_state.phase = 41;
    ball_out_at(300, 16600, BALL_MOVING, 1);
    check_out_of_bounds();
    EXPECT_EQ(match_state.phase, 41);
}

TEST_F(StoppageChecks, DeadBall) {
    struct Case {
        const char* name;
        uint8_t phase;
        uint16_t state;
        bool caption;
        uint16_t holder_flags;
        uint32_t time_up;
        int dead;
    };
    const Case cases[] = {
        {"live open play", 1, BALL_MOVING, false, 0, 0, 0},
        {"an aimed kick in flight", 1, BALL_AIMED_KICK | BALL_MOVING, false, 0, 0, 1},
        {"a caption", 1, 0, true, 0, 0, 1},
        {"the carrier in a one-shot animation", 1, 0, false, PLAYER_FLAG_ONE_SHOT, 0, 1},
        {"a mark", 41, 0, false, 0, 0, 1},
        {"a kick-in set play", 65, 0, false, 0, 0, 1},
        {"a throw-in being called", 37, 0, false, 0, 0, 0},
        {"time up", 41, BALL_AIMED_KICK | BALL_MOVING, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = c.phase;
        set_ball_carrier(&team_player(0, 3));
        team_player(0, 3).flags = c.holder_flags;
        if (c.holder_flags == 0)
            set_ball_carrier(nullptr);
        match_state.ball.state = c.state;
        if (c.caption)
            presentation::start_caption(3);
        match_state.globals.time_up = c.time_up;
        EXPECT_EQ(is_ball_dead(), c.dead) << c.name;
    }
}

TEST_F(StoppageChecks, Readiness) {
    auto arrive_all = [](uint32_t arrived) {
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < used_team_slots(); ++slot)
                team_player(t, slot).arrived = arrived;
    };
    arrive_all(1);
    match_state.phase = 10;
    EXPECT_EQ(phase_players_ready(19), 1);
    EXPECT_EQ(phase_players_ready(10), 1);
    team_player(0, 3).arrived = 0;
    EXPECT_EQ(phase_players_ready(19), 0) << "one player still walking";
    EXPECT_EQ(phase_players_ready(11), 1) << "the centre bounce's positions wait for the plans only";
    team_player(0, 3).busy = 1;
    EXPECT_EQ(phase_players_ready(10), 1) << "a busy player counts";
    team_player(0, 3).busy = 0;
    // The man lying injured is not waited for: he never reaches his place until he is helped off.
    // Once he walks off, or when he is not the one down, he is waited for as anyone else.
    struct Injury {
        const char* name;
        uint32_t injured;
        bool down;
        uint32_t leaving;
        int ready;
    };
    const Injury injuries[] = {
        {"lying injured", 1, true, 0, 1},
        {"walking off injured", 1, true, 1, 0},
        {"injured earlier, up again", 1, false, 0, 0},
        {"not injured", 0, false, 0, 0},
    };
    for (const Injury& c : injuries) {
        MatchPlayer& man = team_player(0, 3);
        man.injured = c.injured;
        man.leaving = c.leaving;
        match_state.events.injured_player = c.down ? ref_of(man) : NO_PLAYER;
        for (const uint8_t phase : {uint8_t{10}, uint8_t{19}})
            EXPECT_EQ(phase_players_ready(phase), c.ready) << c.name << ", phase " << int{phase};
    }
    team_player(0, 3).injured = 0;
    team_player(0, 3).leaving = 0;
    match_state.events.injured_player = NO_PLAYER;
    team_player(0, 3).controller = 1;
    match_state.teams[0].controller_count = 1;
    EXPECT_EQ(phase_players_ready(30), 1) << "a human's player is not waited for";

    // Throw-ins and ball-ups wait for both teams' ruckmen.
    arrive_all(1);
    gather_ruck_lists();
    for (const uint8_t phase : {uint8_t{37}, uint8_t{39}, uint8_t{47}}) {
        EXPECT_EQ(phase_players_ready(phase), 1);
        player_at(match_state.phases.ruck_lists[1][2])->arrived = 0;
        EXPECT_EQ(phase_players_ready(phase), 0) << int{phase} << ": team 1's ruckman";
        player_at(match_state.phases.ruck_lists[1][2])->arrived = 1;
    }

    // A ball-up's ruckmen are the three nearest the ball (slots 9, 8 and 10 of team 0 about the centre);
    // a throw-in takes the designated players first.
    match_state.ball.x = match_state.ball.y = 0;
    update_player_distances();
    gather_ruck_lists();
    const PlayerRef* rucks = match_state.phases.ruck_lists[0];
    EXPECT_EQ(rucks[0], player_ref(0, 9));
    EXPECT_EQ(rucks[1], player_ref(0, 8));
    EXPECT_EQ(rucks[2], player_ref(0, 10));
    for (int role = 1; role <= 3; ++role)
        match_state.teams[0].role_numbers[role] = static_cast<uint8_t>(role + 1);
    team_player(0, 3).off_field = 1;
    gather_ruck_lists(true);
    EXPECT_EQ(rucks[0], player_ref(0, 2));
    EXPECT_EQ(rucks[1], player_ref(0, 4)) << "the designated player off the field is passed over";
    EXPECT_EQ(rucks[2], player_ref(0, 9));
    team_player(0, 3).off_field = 0;

    // A marker far from his man is still on his way.
    arrive_all(1);
    MatchPlayer& marker = team_player(1, 6);
    marker.arrived = 0;
    marker.ai_state = 52;
    marker.target_player = player_ref(0, 6);
    marker.y = static_cast<int16_t>(team_player(0, 6).y - 700);
    EXPECT_EQ(phase_players_ready(10), 1) << "beside his man";
    marker.y = -2000;
    EXPECT_EQ(phase_players_ready(10), 0) << "far from him: one short of 35 would do, but he holds it";
    marker.ai_state = 0;
    arrive_all(1);

    // In the kick-in phases the set play decides.
    match_state.phase = 61;
    EXPECT_EQ(phase_players_ready(61), 0) << "no kicker";
    match_state.roles.set_kicker = player_ref(0, 2);
    EXPECT_EQ(kickin_plan_ready(), 1);
    match_state.phase = 10;
    EXPECT_EQ(kickin_plan_ready(), 1);
}

TEST_F(StoppageChecks, KickDeadlines) {
    struct Case {
        bool counting_up;
        bool long_clock;
        int32_t deadline;
    };
    const Case cases[] = {{false, false, 5000 - 930},
                          {false, true, 5000 - 1240},
                          {true, false, 5000 + 930},
                          {true, true, 5000 + 1240}};
    for (const Case& c : cases) {
        SetUp();
        match_state.clock.clock = 5000;
        match_state.clock.flags = c.counting_up ? CLOCK_TIME_ON_PERIOD : 0;
        match_state.mark.side_awarded = 1;
        c.long_clock ? set_kick_clock_long() : set_kick_clock_short();
        EXPECT_EQ(match_state.teams[1].kick_deadline, c.deadline);
        EXPECT_EQ(match_state.teams[0].kick_deadline, 0);
    }
    // The kicker runs out of time: the man on the mark gets the ball, 50 metres on.
    SetUp();
    match_state.phase = 42;
    match_state.mark = MarkPoint{0, 0, 0, 1, 2, 0, 0, 0};
    match_state.roles.set_kicker = player_ref(1, 9);
    match_state.roles.man_on_mark = player_ref(0, 9);
    match_state.clock.clock = 4000;
    match_state.teams[1].kick_deadline = 4001;
    check_kick_deadline();
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);
    EXPECT_EQ(match_state.mark.award_kind, AWARD_KICK_DEADLINE);
    EXPECT_EQ(match_state.roles.set_kicker, player_ref(0, 9));
    EXPECT_EQ(match_state.mark.x, 12800);
    EXPECT_EQ(match_state.teams[1].time_wasting_count, 1);
    EXPECT_EQ(match_state.phases.saved_phase_word & 0xFF, PHASE_FREE_KICK);
    // A kick under way is not timed out.
    SetUp();
    match_state.phase = 42;
    match_state.roles.set_kicker = player_ref(1, 9);
    team_player(1, 9).flags = PLAYER_FLAG_KICKING;
    match_state.teams[1].kick_deadline = 20000;
    check_kick_deadline();
    EXPECT_EQ(match_state.phase, 42);

    // A human kicker's meter holds the deadline only while it moves (it then kicks by itself); opened
    // and left alone it would hold the match up for good. A ball that has just left his foot is a kick
    // taken, whatever the meter shows.
    struct Meter {
        uint32_t on;
        int32_t mode;
        uint32_t second_stage, full;
        bool kicked_away;
        bool paid;
    };
    for (const Meter m :
         {Meter{1, 1, 0, 0, false, false}, Meter{1, -2, 0, 0, false, false}, Meter{1, 0, 1, 0, false, false},
          Meter{1, 0, 1, 1, false, true}, Meter{1, 0, 0, 0, false, true}, Meter{0, 0, 0, 0, false, true},
          Meter{1, 0, 0, 0, true, false}, Meter{0, 0, 0, 0, true, false}}) {
        SetUp();
        match_state.phase = 42;
        match_state.mark = MarkPoint{0, 0, 0, 1, 2, 0, 0, 0};
        match_state.roles.set_kicker = player_ref(1, 9);
        match_state.roles.man_on_mark = player_ref(0, 9);
        team_player(1, 9).controller = 1;
        orb::presentation::hud_state.kick_meter.on = m.on;
        orb::presentation::hud_state.kick_meter.mode = m.mode;
        orb::presentation::hud_state.kick_meter.second_stage = m.second_stage;
        orb::presentation::hud_state.kick_meter.full = m.full;
        match_state.clock.clock = 4000;
        match_state.teams[1].kick_deadline = 4001;
        set_ball_carrier(m.kicked_away ? nullptr : &team_player(1, 9));
        match_state.roles.last_kicker = m.kicked_away ? player_ref(1, 9) : NO_PLAYER;
        check_kick_deadline();
        EXPECT_EQ(match_state.phase == PHASE_FREE_KICK, m.paid)
            << m.on << " " << m.mode << " " << m.second_stage << m.full << m.kicked_away;
    }
    orb::presentation::hud_state.kick_meter = orb::presentation::KickMeter{};
}

// A mark paid near the end of a quarter whose regular time has run out with no time on owed: the clock
// stands at zero while the ball is dead, so a deadline set below zero would never come and a kicker who
// waits would hold the match for good. The ticks he had left past zero still run out.
TEST_F(StoppageChecks, AKickDeadlinePastTheQuarterEndStillComes) {
    match_state.phase = 42;
    match_state.mark = MarkPoint{0, 0, 0, 1, 2, 0, 0, 0};
    match_state.roles.set_kicker = player_ref(1, 9);
    match_state.roles.man_on_mark = player_ref(0, 9);
    match_state.clock.clock = 0;
    match_state.clock.flags = 0;
    match_state.teams[1].kick_deadline = -20;
    for (int tick = 0; tick < 20; ++tick) {
        check_kick_deadline();
        ASSERT_EQ(match_state.phase, 42) << "paid " << 20 - tick << " ticks early";
    }
    check_kick_deadline();
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);
    EXPECT_EQ(match_state.mark.award_kind, AWARD_KICK_DEADLINE);
    EXPECT_EQ(match_state.teams[1].time_wasting_count, 1);
}

TEST_F(StoppageChecks, RunRuleAndProtectedZone) {
    struct Run {
        int16_t run;
        uint32_t anim;
        bool award;
    };
    const Run runs[] = {{4096, 0, false}, {4097, 0, true}, {5000, 193, false}};
    for (const Run& r : runs) {
        SetUp();
        MatchPlayer& carrier = team_player(0, 8);
        set_ball_carrier(&carrier);
        carrier.x = static_cast<int16_t>(carrier.x + r.run);
        carrier.anim_index = r.anim;
        match_state.ball.state = 0;
        run_umpire_rules();
        EXPECT_EQ(match_state.phase == PHASE_FREE_KICK, r.award) << r.run;
        if (r.award) {
            EXPECT_EQ(match_state.mark.award_kind, AWARD_RUN_TOO_FAR);
            EXPECT_EQ(match_state.mark.side_awarded, 1);
        }
    }

    // A controlled player of the side not awarded, beside the kicker, leaning on him: 50 metres.
    auto lean_on_kicker = [this](uint8_t phase, uint8_t controllers) -> MatchPlayer& {
        SetUp();
        match_state.phase = phase;
        match_state.mark = MarkPoint{0, 0, 0, 2, 1, 0, 0, 0};
        MatchPlayer& kicker = team_player(0, 9);
        kicker.x = 0;
        kicker.y = 0;
        match_state.roles.set_kicker = ref_of(kicker);
        MatchPlayer& breacher = team_player(1, 9);
        breacher.x = 0;
        breacher.y = 600;
        breacher.controller = 1;
        match_state.teams[1].controller_count = controllers;
        orb::platform::ControllerState& stick = orb::platform::controllers.records[0];
        stick.players[0] = static_cast<orb::platform::PlayerRef>(ref_of(breacher));
        stick.dir_y = -1;
        stick.dir_facing = 128;
        return breacher;
    };
    for (const uint8_t controllers : {uint8_t{1}, uint8_t{2}}) {
        const MatchPlayer& breacher = lean_on_kicker(42, controllers);
        breach_scan();
        EXPECT_EQ(match_state.phase == PHASE_FREE_KICK, controllers == 1) << int{controllers};
        if (controllers == 1) {
            EXPECT_EQ(match_state.mark.award_kind, AWARD_PROTECTED_ZONE);
            EXPECT_EQ(match_state.mark.x, 12800);
            EXPECT_EQ(match_state.mark.offender, ref_of(breacher));
        }
    }
    // With the set kick in the air the penalty stands: the flight's own move to open play does not undo it.
    lean_on_kicker(PHASE_SET_KICK_FLIGHT, 1);
    match_state.ball.z = from_whole(2000);
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);
    EXPECT_EQ(match_state.mark.award_kind, AWARD_PROTECTED_ZONE);
    EXPECT_NE(match_state.roles.set_kicker, NO_PLAYER);
}

// The protected zone has four bounds: within 768 of the kicker, within 5120 of the ball, at least 64 steps
// off the line from the mark to the goal, and the stick within 32 steps of the kicker. Each is held on
// both sides. A man on +y stands exactly 64 steps off the line, so every row but two holds that bound too.
TEST_F(StoppageChecks, TheProtectedZoneEndsAtItsBounds) {
    struct Case {
        const char* name;
        int16_t x, y;   // the opponent; kicker and mark at (0, 0), the goal at +x
        int32_t ball_y; // the ball on the y axis
        uint16_t stick; // where his stick points; the kicker lies at 128 from anywhere on +y
        bool breach;
    };
    const Case cases[] = {
        {"768 from the kicker", 0, 768, 0, 128, true},
        {"769 from the kicker", 0, 769, 0, 128, false},
        {"5120 from the ball", 0, 600, 600 - 5120, 128, true},
        {"5121 from the ball", 0, 600, 600 - 5121, 128, false},
        {"65 steps off the line", -10, 600, 0, 128, true},
        {"63 steps off the line", 10, 600, 0, 128, false},
        {"stick 32 steps left", 0, 600, 0, 128 + 32, true},
        {"stick 33 steps left", 0, 600, 0, 128 + 33, false},
        {"stick 32 steps right", 0, 600, 0, 128 - 32, true},
        {"stick 33 steps right", 0, 600, 0, 128 - 33, false},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.mark = MarkPoint{0, 0, 0, 2, 1, 0, 0, 0};
        MatchPlayer& kicker = team_player(0, 9);
        kicker.x = kicker.y = 0;
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.ball.x = 0;
        match_state.ball.y = from_whole(c.ball_y);
        MatchPlayer& opponent = team_player(1, 9);
        opponent.x = c.x;
        opponent.y = c.y;
        opponent.controller = 1;
        orb::platform::ControllerState& stick = orb::platform::controllers.records[0];
        stick.players[0] = static_cast<orb::platform::PlayerRef>(ref_of(opponent));
        stick.dir_y = -1;
        stick.dir_facing = c.stick;
        EXPECT_EQ(is_breaching_protected_zone(opponent), c.breach ? 1 : 0) << c.name;
    }
}

TEST_F(StoppageChecks, Melees) {
    teams::match_settings.fight_level = 100;
    for (const uint8_t phase : {uint8_t{37}, uint8_t{47}, uint8_t{49}, uint8_t{41}}) {
        SetUp();
        teams::match_settings.fight_level = 100;
        match_state.phase = phase;
        match_state.previous_phase = 1;
        match_state.teams[0].relation[4][4] = 40;
        team_player(1, 4).y = 1000; // 1000 from his team-mate's enemy
        check_melee();
        const bool melee = phase != 41;
        EXPECT_EQ(match_state.phase, melee ? PHASE_MELEE_BREAKS_OUT : phase) << int{phase};
        if (!melee)
            continue;
        EXPECT_EQ(match_state.phases.saved_phase_word & 0xFF, phase);
        // A camera request that owns the view follows the pair: the point between them, looked at from
        // 5120 below.
        presentation::reset_cameras();
        presentation::camera_request_pending = 1;
        run_umpire_rules();
        EXPECT_EQ(match_state.phase, PHASE_MELEE_BREAKS_OUT) << "together";
        EXPECT_EQ(presentation::camera_target_values[0], -8200);
        EXPECT_EQ(presentation::camera_target_values[1], 640);
        EXPECT_EQ(presentation::camera_target_values[2], 1500);
        EXPECT_EQ(presentation::camera_reference_values[2], 1500 - 5120);
        presentation::reset_cameras();
        team_player(1, 4).y = -6000;
        run_umpire_rules();
        EXPECT_EQ(match_state.phase, phase) << "apart";
    }
    // The edges: a pair exactly 2560 apart starts none, 2559 does; a melee exactly 5120 apart goes on.
    for (const int16_t apart : {int16_t{2560}, int16_t{2559}}) {
        SetUp();
        teams::match_settings.fight_level = 100;
        match_state.phase = 47;
        match_state.previous_phase = 1;
        match_state.teams[0].relation[4][4] = 40;
        team_player(1, 4).y = static_cast<int16_t>(2000 - apart);
        check_melee();
        EXPECT_EQ(match_state.phase, apart == 2560 ? 47 : PHASE_MELEE_BREAKS_OUT) << apart;
    }
    team_player(1, 4).y = 2000 - 5120;
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, PHASE_MELEE_BREAKS_OUT) << "5120 apart";
    team_player(1, 4).y = 2000 - 5121;
    run_umpire_rules();
    EXPECT_EQ(match_state.phase, 47) << "5121 apart";

    // Too weak a grudge, or too far apart, or fights turned off: no melee.
    struct Quiet {
        uint8_t grudge;
        int16_t y;
        uint32_t level;
    };
    for (const Quiet q :
         {Quiet{30, 1000, 100}, Quiet{40, -1000, 100}, Quiet{40, 1000, 0}, Quiet{60, 1000, 101}}) {
        SetUp();
        teams::match_settings.fight_level = q.level;
        match_state.phase = 47;
        match_state.previous_phase = 1;
        match_state.teams[0].relation[4][4] = q.grudge;
        team_player(1, 4).y = q.y;
        team_player(0, 4).y = 2000 + 2600 * (q.y < 0);
        check_melee();
        EXPECT_EQ(match_state.phase, 47) << int{q.grudge} << " " << q.y << " " << q.level;
    }
}

TEST_F(StoppageChecks, ScoreCaption) {
    teams::reset_database_store();
    for (int t = 0; t < TEAM_COUNT; ++t) {
        teams::database_store.teams[t].index = static_cast<uint16_t>(t == 0 ? 3 : 12);
        match_state.teams[t].db_team = static_cast<teams::RecordRef>(t + 1);
    }
    match_state.teams[0].score = 7;
    match_state.teams[1].score = 106;
    update_score_caption(1);
    EXPECT_EQ(presentation::hud_state.caption.kind, 2);
    // The wider line first, the away team's on a tie; both scores start in one column (no font is loaded,
    // so every width is 0).
    EXPECT_STREQ(presentation::hud_state.message_lines[0].text, "<12> 106");
    EXPECT_STREQ(presentation::hud_state.message_lines[1].text, "<3> 7");
    EXPECT_EQ(presentation::hud_state.message_lines[0].x, presentation::hud_state.message_lines[1].x);

    // Not while a caption shows (the request waits), nor with the kick meter up; Ctrl+S forces it.
    presentation::reset_hud_state();
    presentation::start_caption(4);
    match_state.globals.score_caption_requested = 1;
    update_score_caption(0);
    EXPECT_EQ(presentation::hud_state.caption.kind, 1);
    EXPECT_EQ(match_state.globals.score_caption_requested, 1u);
    presentation::reset_hud_state();
    presentation::hud_state.kick_meter.on = 1;
    update_score_caption(0);
    EXPECT_EQ(presentation::hud_state.caption.kind, 0);
    presentation::hud_state.kick_meter.on = 0;
    match_state.globals.score_caption_requested = 0;
    update_score_caption(0);
    EXPECT_EQ(presentation::hud_state.caption.kind, 0);
    update_score_caption(1);
    EXPECT_EQ(presentation::hud_state.caption.kind, 2);
}

} // namespace

namespace {

TEST_F(StoppageChecks, SetKicksGetUnderWay) {
    struct Case {
        uint8_t phase;
        int8_t plan;
        bool kicker_holds;
        uint8_t after;
        bool aim_opened;     // the human kicker's kick meter opened at kick type 43
        bool kicked = false; // he has kicked the ball away himself
    };
    const Case cases[] = {
        {PHASE_KICKIN_WALK_BACK, 1, true, PHASE_KICKIN_FIRST_PLAN, true},
        {PHASE_KICKIN_WALK_BACK, 0, true, PHASE_KICKIN_READY, true},
        {PHASE_MARK, 0, false, PHASE_KICKER_READY, true},
        {PHASE_KICKER_READY, 0, true, PHASE_KICKER_READY, false},
        {PHASE_KICKER_READY, 0, false, PHASE_SET_KICK_FLIGHT, false},
        {PHASE_MARK_MOVES_OFF, 0, false, PHASE_SET_KICK_FLIGHT, false},
        {PHASE_KICKIN_READY, 0, false, PHASE_SET_KICK_FLIGHT, false},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < used_team_slots(); ++slot)
                team_player(t, slot).arrived = 1;
        match_state.mark = MarkPoint{0, 0, 0, 2, 1, 0, 0, 0};
        MatchPlayer& kicker = team_player(0, 9);
        match_state.roles.set_kicker = ref_of(kicker);
        match_state.teams[0].plan.number = c.plan;
        match_state.teams[0].kick_deadline = 0; // plenty of time left
        match_state.phase = c.phase;
        // The kicker is human-driven here, so a mark does not turn into play on by itself.
        match_state.teams[0].controller_count = 1;
        kicker.controller = 1;
        if (c.kicker_holds)
            set_ball_carrier(&kicker);
        match_state.roles.last_kicker = c.kicked ? ref_of(kicker) : NO_PLAYER;
        run_umpire_rules();
        EXPECT_EQ(match_state.phase, c.after) << int{c.phase} << " plan " << int{c.plan};
        // His meter opens at the set shot's kick type: the state his kick runs.
        EXPECT_EQ(kicker.kick_action == 43, c.aim_opened) << int{c.phase};
    }
}

} // namespace

// Who fetches the ball for a kick-in is decided for each kick-in: a free kick's fetching kicker, earlier in
// the match, does not keep the boundary umpire from fetching a ball far from the kicker.
TEST_F(StoppageChecks, WhoFetchesTheBallForAKickin) {
    match_state.phases.kicker_fetches = 1;
    match_state.phase = PHASE_FREE_KICK;
    set_match_phase(PHASE_OPEN_PLAY);
    EXPECT_EQ(match_state.phases.kicker_fetches, 0u) << "open play forgets the fetch";

    for (const bool kicker_near : {false, true}) {
        SetUp();
        match_state.phases.kicker_fetches = 1; // as a free kick left it
        match_state.phase = PHASE_BEHIND;
        match_state.mark.side_awarded = 2;
        match_state.mark.side_penalised = 1;
        MatchPlayer& kicker = team_player(0, 0);
        kicker.x = static_cast<int16_t>(kicker_near ? -19000 : -14000);
        kicker.y = 0;
        match_state.roles.set_kicker = ref_of(kicker);
        // The ball behind the goal at -x, off to the side; both boundary umpires nearer it than the kicker.
        place_ball(-19000, 3000);
        official(BOUNDARY_UMPIRE_1).x = official(BOUNDARY_UMPIRE_2).x = -19000;
        official(BOUNDARY_UMPIRE_1).y = 4000;
        official(BOUNDARY_UMPIRE_2).y = 0;
        official(BOUNDARY_UMPIRE_1).official_state = official(BOUNDARY_UMPIRE_2).official_state = 0;
        prepare_kickin();
        ASSERT_EQ(match_state.phase, PHASE_KICKIN) << kicker_near;
        EXPECT_EQ(match_state.phases.kicker_fetches, kicker_near ? 1u : 0u);
        EXPECT_EQ(official(BOUNDARY_UMPIRE_1).official_state, kicker_near ? 0 : 36) << kicker_near;
    }
}

// While the kick-in is set up, every tick gives the awarded team 1240 ticks (20 seconds) from the clock
// as it is then, in the clock's counting direction, whether the ball has come down yet or not.
TEST_F(StoppageChecks, AKickinKickerHasTwentySecondsFromEachTick) {
    for (const bool counting_up : {false, true})
        for (const bool ball_down : {false, true}) {
            SCOPED_TRACE(testing::Message() << (counting_up ? "time on" : "quarter") << ", ball "
                                            << (ball_down ? "down" : "in the air"));
            SetUp();
            match_state.phase = PHASE_BEHIND;
            match_state.mark.side_awarded = 1;
            match_state.mark.side_penalised = 2;
            match_state.roles.set_kicker = player_ref(1, 0);
            match_state.clock.flags = counting_up ? CLOCK_TIME_ON_PERIOD : 0;
            match_state.clock.clock_limit = 100000;
            place_ball(22000, 3000);
            match_state.ball.z = from_whole(ball_down ? 0 : 2000);
            const int32_t step = counting_up ? 1 : -1;
            for (const int32_t clock : {5000, 5000 + 7 * step}) {
                match_state.clock.clock = clock;
                prepare_kickin();
                EXPECT_EQ(match_state.teams[1].kick_deadline, clock + 1240 * step) << clock;
                EXPECT_EQ(match_state.teams[0].kick_deadline, 0) << "only the awarded team is timed";
            }
            EXPECT_EQ(match_state.phase, ball_down ? PHASE_KICKIN : PHASE_BEHIND);
        }
}

// Team 0 (side 2) kicks in from the goal at -x; its plan sends the kicker's aim and the next phase.
TEST_F(StoppageChecks, KickinSetPlays) {
    struct Case {
        int plan;
        bool human;
        int16_t kicker_x;
        uint8_t next;
        int16_t kick_kind;
        int16_t aim_x; // the computer's aim point (y 0), or 0 when the plan leaves it alone
        int32_t meter_distance;
        int32_t meter_direction;
    };
    const Case cases[] = {
        {0, false, -20978, 71, 43, -20978 + 8960, 0, 0},
        {1, false, -20978, 59, 42, 0, 0, 0},
        {2, false, -20978, 61, 43, -17920, 0, 0},
        {3, false, -20978, 63, 42, -20978 + 8960, 0, 0},
        {5, false, -20978, 67, 42, 0, 0, 0},
        {7, false, -20978, 73, 0, 0, 0, 0},
        // A human side's kicker stands with the ball in the square (x -22258 to the goal line).
        {0, true, -23000, 71, 43, 0, 8960, 64},
        {2, true, -23000, 61, 43, 0, 5080, 64},
        {9, true, -23000, PHASE_KICKIN_WALK_BACK, 43, 0, 0, 0},
        // Its confirmed play waits while he is behind the goal line or out in front of the square.
        {2, true, -29000, PHASE_KICKIN, 0, 0, 0, 0},
        {2, true, -20978, PHASE_KICKIN, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "plan " << c.plan << (c.human ? " human" : " computer"));
        SetUp();
        MatchTeam& team = match_state.teams[0];
        team.controller_count = c.human ? 1 : 0;
        MatchPlayer& kicker = team_player(0, 0);
        kicker.x = c.kicker_x;
        kicker.y = 0;
        // A human side's kicker is in a controller's hands, which opens his kick meter.
        kicker.controller = c.human ? 1 : 0;
        match_state.roles.set_kicker = ref_of(kicker);
        set_ball_carrier(&kicker);
        kicker.arrived = 1;
        match_state.mark.side_awarded = 2;
        match_state.mark.side_penalised = 1;
        if (c.plan < KICKOUT_KINDS)
            place_kickout_roles(0, c.plan);
        team.plan.number = static_cast<int8_t>(c.plan);
        team.plan.ready = 1;
        presentation::hud_state.kick_meter = presentation::KickMeter{};
        match_state.phase = PHASE_KICKIN;
        kickin_set_up();
        EXPECT_EQ(match_state.phase, c.next);
        // A computer kicker takes his kick type as his kick's kind, a human's meter as its kick's state.
        EXPECT_EQ(c.human ? int{kicker.kick_action} : int{kicker.kick_kind}, c.kick_kind);
        EXPECT_EQ(match_state.umpire.aim_x, c.aim_x);
        EXPECT_EQ(match_state.umpire.aim_y, 0);
        EXPECT_EQ(presentation::hud_state.kick_meter.aim_distance, c.meter_distance);
        EXPECT_EQ(presentation::hud_state.kick_meter.aim_direction, c.meter_direction);
    }
}

// Which players a kick-in set play waits for, and whom its lead times.
TEST_F(StoppageChecks, KickinRolePlayers) {
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
        team_player(0, slot).arrived = 1;
    MatchPlayer& kicker = team_player(0, 0);
    kicker.x = -20978;
    kicker.y = 0;
    match_state.roles.set_kicker = ref_of(kicker);
    match_state.mark.side_awarded = 2;

    struct Case {
        uint8_t phase;
        int role_player; // the role player who is not there yet
        int ready;
    };
    const Case cases[] = {
        {59, 5, 0}, {60, 6, 1}, {61, 0, 0}, {62, 1, 1}, {65, 7, 0},
        {66, 8, 1}, {67, 3, 0}, {68, 4, 1}, {69, 0, 0}, {70, 1, 1},
    };
    for (const Case& c : cases) {
        const int plan = kickin_plan_of_phase(c.phase);
        place_kickout_roles(0, plan);
        const uint8_t slot = kickin_role_slot(plan, c.role_player);
        ASSERT_NE(slot, NO_SLOT) << int{c.phase};
        team_player(0, slot).arrived = 0;
        match_state.phase = c.phase;
        EXPECT_EQ(kickin_plan_ready(), c.ready) << int{c.phase};
        team_player(0, slot).arrived = 1;
    }

    // The short set plays wait for everyone sent within 15360 of the kicker.
    match_state.phase = 63;
    MatchPlayer& near = team_player(0, 5);
    near.arrived = 0;
    near.target_x = -20978 + 15000;
    near.target_y = 0;
    EXPECT_EQ(kickin_plan_ready(), 0);
    near.target_x = -20978 + 15400;
    EXPECT_EQ(kickin_plan_ready(), 1);
    near.arrived = 1;

    // The lead: role player k runs to point k of the plan's list (in 65 the role players after the first).
    struct Lead {
        uint8_t phase;
        int8_t index;
        int role_player;
        int32_t x;
        int32_t y;
    };
    const Lead leads[] = {{59, 2, 2, -15360, 7680}, {65, 1, 2, -11520, -11520}, {69, 0, 0, -15360, 8960}};
    for (const Lead& l : leads) {
        const int plan = kickin_plan_of_phase(l.phase);
        place_kickout_roles(0, plan);
        match_state.teams[0].plan.pattern = l.index;
        match_state.phase = l.phase;
        match_state.clock.clock = 5000;
        kickin_lead_timing();
        EXPECT_EQ(match_state.umpire.kickin_target_x, l.x) << int{l.phase};
        EXPECT_EQ(match_state.umpire.kickin_target_y, l.y) << int{l.phase};
        EXPECT_EQ(match_state.umpire.kick_time, 5000);
        const MatchPlayer& lead = team_player(0, kickin_role_slot(plan, l.role_player));
        EXPECT_EQ(match_state.umpire.kick_delay, kickin_lead_delay(lead, l.x, l.y)) << int{l.phase};
        // The computer kicker's kick now goes where the lead is timed to arrive.
        EXPECT_EQ(kicker.aim_x, l.x) << int{l.phase};
        EXPECT_EQ(kicker.aim_y, l.y) << int{l.phase};
    }

    // Side 1 kicks the other way: the lead's point, and the aim, are mirrored.
    match_state.mark.side_awarded = 1;
    match_state.teams[0].team_side = 1;
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
        team_player(0, slot).side = 1;
    place_kickout_roles(0, 6);
    match_state.teams[0].plan.pattern = 0;
    match_state.phase = 69;
    kickin_lead_timing();
    EXPECT_EQ(kicker.aim_x, 15360);
    EXPECT_EQ(kicker.aim_y, -8960);
}

// A kicked ball between the goal posts: a goal at the kicker's attacking end, a behind at the other, each
// only while it travels towards that end. A ball standing still in x travels towards neither, at either
// end, for either side.
TEST_F(StoppageChecks, AGoalOrABehindByTheEndAndTheWayTheBallTravels) {
    struct Case {
        uint8_t kicker_side;
        int32_t x;
        int32_t vx;
        uint8_t phase;
    };
    const Case cases[] = {
        {2, 24600, 1, PHASE_GOAL},     {2, 24600, 0, PHASE_OPEN_PLAY},  {2, 24600, -1, PHASE_OPEN_PLAY},
        {2, -24600, -1, PHASE_BEHIND}, {2, -24600, 0, PHASE_OPEN_PLAY}, {2, -24600, 1, PHASE_OPEN_PLAY},
        {1, -24600, -1, PHASE_GOAL},   {1, -24600, 0, PHASE_OPEN_PLAY}, {1, -24600, 1, PHASE_OPEN_PLAY},
        {1, 24600, 1, PHASE_BEHIND},   {1, 24600, 0, PHASE_OPEN_PLAY},  {1, 24600, -1, PHASE_OPEN_PLAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "side " << int{c.kicker_side} << " kicker, x " << c.x << ", vx " << c.vx);
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        MatchPlayer& kicker = team_player(c.kicker_side == 2 ? 0 : 1, 5);
        ASSERT_EQ(kicker.side, c.kicker_side);
        match_state.roles.last_kicker = ref_of(kicker);
        MatchBall& ball = match_state.ball;
        ball.x = from_whole(c.x);
        ball.y = 0;
        ball.vx = c.vx * 65536;
        ball.state = BALL_GOAL | BALL_AIMED_KICK | BALL_MOVING;
        ball.flags = BALL_FLAG_ACTIVE;
        check_score();
        EXPECT_EQ(match_state.phase, c.phase);
        if (c.phase == PHASE_OPEN_PLAY) {
            EXPECT_EQ(ball.state & BALL_GOAL, 0) << "the scoring bits are cleared";
        }
    }
}

// At a kick-in the man on the mark is the same man of the penalised side at either end: the kick-out list
// the set play leaves every team (written for side 2) is turned round for a side-1 team.
TEST_F(StoppageChecks, TheKickinsManOnTheMarkIsTheSameAtEitherEnd) {
    int chosen[3] = {-1, -1, -1};
    for (const uint8_t awarded : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(testing::Message() << "side " << int{awarded} << " awarded");
        SetUp();
        match_state.phase = PHASE_BEHIND;
        match_state.mark.side_awarded = awarded;
        match_state.mark.side_penalised = awarded == 1 ? 2 : 1;
        for (MatchTeam& team : match_state.teams)
            team.formation_points = KICKOUT_TABLE_REF;
        match_state.roles.man_on_mark = NO_PLAYER;
        place_ball(awarded == 1 ? 22000 : -22000, 3000);
        match_state.ball.z = from_whole(2000); // still in the air: only the man on the mark is chosen
        prepare_kickin();
        const MatchPlayer* marker = player_at(match_state.roles.man_on_mark);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->side, match_state.mark.side_penalised);
        // His spot lies at the kick-in's end, in the penalised side's own frame.
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(table_point(KICKOUT_TABLE_REF, marker->position, x, y));
        if (marker->side == 1)
            x = -x;
        EXPECT_EQ(x > 0, match_state.mark.x > 0)
            << "his spot x " << x << ", the mark's " << match_state.mark.x;
        chosen[awarded] = marker->position;
    }
    EXPECT_EQ(chosen[1], chosen[2]);
}

// A ball held over the line is marked back in the field 1280 towards the centre, along the line from the
// ball itself to the centre, wherever it went out.
TEST_F(StoppageChecks, TheMarkForABallHeldOverTheLineMovesStraightTowardsTheCentre) {
    struct Case {
        int32_t x;
        int32_t y;
    };
    const Case cases[] = {{-30000, 20000}, {30000, -20000}, {-26000, 9000}, {26000, 9000}, {-8000, 19000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ball out at (" << c.x << ", " << c.y << ")");
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        ball_out_at(c.x, c.y, 0x8000, 0);
        check_out_of_bounds();
        ASSERT_EQ(match_state.phase, PHASE_BALL_UP_CALLED);
        int16_t px = clamp16(c.x);
        int16_t py = clamp16(c.y);
        clamp_to_field(px, py);
        const double dx = match_state.mark.x - px;
        const double dy = match_state.mark.y - py;
        EXPECT_NEAR(std::hypot(dx, dy), 1280, 8);
        // Along the line from the ball to the centre: within a step of the 256-step circle.
        const double across = (dx * -c.y - dy * -c.x) / (std::hypot(dx, dy) * std::hypot(c.x, c.y));
        EXPECT_LT(std::abs(across), std::sin(2 * 3.14159265 / 256))
            << "mark (" << match_state.mark.x << ", " << match_state.mark.y << ")";
    }
}
