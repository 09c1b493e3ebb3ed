/*
 * Drives set_match_phase and checks what entering a phase does to the shared match state: clock,
 * scores, roles, player animations, umpire signals, commentary and captions. A test prepares the
 * global match_state, makes the call, then reads the same globals and the presentation logs back.
 * Because all of that is global, tests that loop over cases run SetUp again before a case, and
 * they write their own values after it. The order matters also because the result depends on the
 * phase being left, and because one call may run on into a further phase.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "competition/competition.h"
#include "match/ball.h"
#include "match/interchange.h"
#include "match/phases.h"
#include "match/restart_roles.h"
#include "match_fixture.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;
namespace presentation = orb::presentation;

namespace {

class MatchPhases : public testing::Test {
protected:
    // Tests also call this themselves to get a fresh match between cases. Anything a case needs
    // must be written after the call.
    void SetUp() override {
        orbtest::set_up_rules_match(10);
        for (int t = 0; t < TEAM_COUNT; ++t) {
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
                // Spreads the field players out so that no two share a spot: team 0 on negative x
                // and team 1 on positive x. Slot 0 stands at 500 and slot 17 at 500 + 600 * 17 =
                // 10700, which still fits the 16-bit coordinate.
                team_player(t, slot).x = static_cast<int16_t>((t == 0 ? -1 : 1) * (500 + 600 * slot));
                team_player(t, slot).y = static_cast<int16_t>(300 * slot);
            }
        }
    }

    // Returned as a std::string so that comparisons go by content, not by pointer. The captions
    // come out as numbered tokens such as <351>, which keeps the expectations free of wording.
    static std::string caption() { return presentation::hud_state.message_lines[0].text; }
    static int32_t last_commentary() { return presentation::call_log.last_commentary[0]; }
};

// Enters the phases one after another and checks whether each sets, clears or keeps the time-on
// flag. The starting value 7 is neither 0 nor 1, so a phase that leaves the flag alone can be told
// from one that writes it.
TEST_F(MatchPhases, TimeOnByPhase) {
    for (int phase = 1; phase <= PHASE_LAST; ++phase) {
        SetUp();
        // The starting phase must differ from the one entered, since entering the current phase
        // takes the short reshuffling path. Phase 1 is therefore entered from 5 and the others
        // from 1.
        match_state.phase = phase == 1 ? 5 : 1;
        match_state.globals.time_on = 7;
        set_match_phase(static_cast<uint8_t>(phase));
        // Phase 2 leaves it alone, but its change of ends restarts the quarter clock, which clears it.
        uint32_t expected = 0;
        if (phase == 4 || phase == 5 || phase == 36 || phase == 37)
            expected = 1;
        else if (phase == 10 || phase == 16 || phase == 39 || phase == 47 || phase == 55)
            expected = 7;
        // The message also prints the phase reached, which can differ from the one asked for when
        // the entry moves on by itself.
        EXPECT_EQ(match_state.globals.time_on, expected)
            << "phase " << phase << " now " << int{match_state.phase};
    }
}

// Enters PHASE_MARK twice. The values written between the two calls show what the second one
// touches: official_step is cleared and the controller order redrawn, while the previous phase and
// set_piece stay.
TEST_F(MatchPhases, TheCurrentPhaseAgainOnlyReshuffles) {
    match_state.teams[0].controller_count = 5;
    match_state.teams[1].controller_count = 25; // more than the draws can reach
    set_match_phase(PHASE_MARK);
    ASSERT_EQ(match_state.previous_phase, PHASE_OPEN_PLAY);
    team_player(1, 3).official_step = 4;
    match_state.phases.set_piece = 7;
    match_state.orders.restart_rotation = 2;
    set_match_phase(PHASE_MARK);
    EXPECT_EQ(match_state.previous_phase, PHASE_OPEN_PLAY);
    EXPECT_EQ(team_player(1, 3).official_step, 0);
    EXPECT_EQ(match_state.phases.set_piece, 7u);
    // The copy stays 0 although the rotation was set to 2 before the second call; a real entry
    // would have copied it, as RestartEntries shows for a free kick.
    EXPECT_EQ(match_state.orders.restart_rotation_copy, 0);
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const int n = match_state.teams[t].controller_count;
        // The draw is random, so the order itself can't be checked. Sorting the first n entries
        // and comparing them with 0 to n - 1 proves that the shuffle lost and repeated no
        // controller.
        std::vector<uint32_t> order(match_state.phases.controller_order[t],
                                    match_state.phases.controller_order[t] + n);
        std::sort(order.begin(), order.end());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(order[i], static_cast<uint32_t>(i)) << t;
    }
}

// During a replay the phase and the time-on flag still change, but no goal scorer is recorded even
// though a last kicker is set. The second half covers leaving a melee.
TEST_F(MatchPhases, ReplaysAndMelees) {
    teams::match_settings.replay = 1;
    match_state.roles.last_kicker = player_ref(0, 3);
    match_state.globals.time_on = 1;
    set_match_phase(PHASE_GOAL);
    EXPECT_EQ(match_state.phase, PHASE_GOAL);
    EXPECT_EQ(match_state.previous_phase, PHASE_OPEN_PLAY);
    EXPECT_EQ(match_state.globals.time_on, 0u);
    EXPECT_EQ(match_state.roles.goal_scorer, NO_PLAYER);
    // The setting is global, so it has to be off again before the melee cases.
    teams::match_settings.replay = 0;

    for (const uint8_t next : {PHASE_MARK, PHASE_FREE_KICK}) {
        match_state.phase = PHASE_MELEE;
        // The phase the melee interrupted sits in the low bits; the filled upper half shows that
        // the rest of the word must not count in the comparison. Going back to the saved
        // PHASE_MARK clears the players' melee words, while going on to PHASE_FREE_KICK keeps the
        // 9.
        match_state.phases.saved_phase_word = 0xABCD0000u | PHASE_MARK;
        team_player(1, 5).melee_word = 9;
        set_match_phase(next);
        EXPECT_EQ(team_player(1, 5).melee_word, next == PHASE_MARK ? 0u : 9u);
    }
}

// The period is one bit, moved up at each change: 1, 2, 4, 8. The last row shows that it stays at
// 8 instead of leaving the period bits.
TEST_F(MatchPhases, NextPeriodMovesThePeriodBit) {
    const uint32_t cases[][2] = {{1, 2}, {2, 4}, {4, 8}, {8, 8}};
    for (const auto& c : cases) {
        SetUp();
        match_state.clock.flags = c[0] | CLOCK_TIME_ON_PERIOD | CLOCK_STOPPED;
        set_match_phase(PHASE_NEXT_PERIOD);
        EXPECT_EQ(match_state.clock.flags & CLOCK_PERIOD_BITS, c[1]);
        EXPECT_EQ(match_state.clock.flags & (CLOCK_TIME_ON_PERIOD | CLOCK_STOPPED), 0u);
        // One call passes through two phases: PHASE_NEXT_PERIOD hands on to PHASE_CENTRE_RETURN
        // and so ends up as the previous phase.
        EXPECT_EQ(match_state.phase, PHASE_CENTRE_RETURN);
        EXPECT_EQ(match_state.previous_phase, PHASE_NEXT_PERIOD);
        // Team 0 begins on side 2, so side 1 here means the ends were swapped.
        EXPECT_EQ(match_state.teams[0].team_side, 1) << "ends changed";
    }
}

// Fills the stoppage state with leftovers, then checks that open play resets them: restart words,
// kick-out formation, paused clock, gathered players, umpire signals and the set kicker.
TEST_F(MatchPhases, OpenPlayClearsTheStoppage) {
    match_state.phase = PHASE_MARK;
    match_state.phases.restart = match_state.phases.set_piece = match_state.phases.stoppage_word = 1;
    match_state.phases.play_on = 1;
    match_state.teams[1].formation_points = KICKOUT_TABLE_REF + 3;
    match_state.clock.flags = CLOCK_PAUSED;
    team_player(0, 2).gathered = 1;
    official(2).official_state = 32;
    match_state.roles.set_kicker = player_ref(0, 4);
    MatchPlayer& marker = team_player(1, 4);
    marker.anim_index = ANIM_MARK_SPOIL_START;
    // Frames carry 16 fraction bits, so this is frame 5, partway through the animation.
    marker.anim_frame = 5 << 16;
    match_state.roles.man_on_mark = ref_of(marker);
    set_match_phase(PHASE_OPEN_PLAY);
    const PhaseState& phases = match_state.phases;
    // The words are unsigned, so a sum of 0 stands for all three being cleared.
    EXPECT_EQ(phases.restart + phases.set_piece + phases.stoppage_word, 0u);
    EXPECT_EQ(match_state.teams[1].formation_points, FORMATION_TABLE_REF + 1);
    EXPECT_EQ(match_state.clock.flags, CLOCK_LIVE);
    EXPECT_EQ(team_player(0, 2).gathered, 0u);
    EXPECT_EQ(official(2).official_state, 0);
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 20) << "play on after a mark";
    EXPECT_EQ(match_state.roles.set_kicker, NO_PLAYER);
    EXPECT_EQ(match_state.roles.man_on_mark, NO_PLAYER);
    EXPECT_EQ(marker.anim_index, ANIM_MARK_SPOIL_FINISH);
    EXPECT_EQ(marker.anim_frame, 0) << "355 is 0 frames long until the table loads";
    EXPECT_EQ(marker.anim_speed, 4.0);

    // Without play on, or after another phase, no signal; a man standing idle is not restarted.
    SetUp();
    match_state.phase = PHASE_FREE_KICK;
    // Play on stays set, so the missing signal comes from leaving a free kick instead of a mark.
    match_state.phases.play_on = 1;
    team_player(1, 4).anim_index = ANIM_IDLE;
    match_state.roles.man_on_mark = player_ref(1, 4);
    set_match_phase(PHASE_OPEN_PLAY);
    EXPECT_EQ(official(FIELD_UMPIRE).official_state, 0);
    EXPECT_EQ(team_player(1, 4).anim_index, ANIM_IDLE);
}

// Checks the commentary chosen from the scores at the goal. Counting a goal's six points, 4-10
// comes level and gives 132, while 10-13 and 10-15 put the scorer's team in front and give 131.
// The last two rows differ only in the remembered state: -1 brings call 127, 0 brings none.
TEST_F(MatchPhases, GoalSignalsAndTheLeadCall) {
    struct Case {
        int16_t own;
        int16_t other;
        uint8_t human_home;
        int32_t remembered;
        int32_t event;
    };
    const Case cases[] = {
        {10, 13, 0, 0, 131}, {10, 15, 0, 0, 131}, {0, 0, 0, 0, 130},  {4, 10, 0, 0, 132},
        {30, 0, 0, 0, 126},  {0, 30, 1, 0, 129},  {5, 0, 1, -1, 127}, {5, 0, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        teams::match_settings.quarter_length = 10;
        // Stands for no call, which is what the last row expects to find untouched.
        presentation::call_log.last_commentary[0] = -1;
        MatchPlayer& scorer = team_player(0, 7);
        match_state.roles.last_kicker = ref_of(scorer);
        // Positions carry 16 fraction bits. A positive x is the end of GOAL_UMPIRE_END_2, so that
        // umpire signals and the one at the other end stays at 0.
        match_state.ball.x = 20000 << 16;
        match_state.teams[0].score = c.own;
        match_state.teams[1].score = c.other;
        match_state.teams[0].controller_count = c.human_home;
        match_state.phases.close_game_state = c.remembered;
        set_match_phase(PHASE_GOAL);
        EXPECT_EQ(last_commentary(), c.event) << c.own << "-" << c.other;
        EXPECT_EQ(match_state.roles.goal_scorer, ref_of(scorer));
        // The celebration request plays one of the five celebrations.
        EXPECT_TRUE(scorer.anim_index >= 323 && scorer.anim_index <= 329 && scorer.anim_index != 324 &&
                    scorer.anim_index != 325)
            << scorer.anim_index;
        EXPECT_NE(scorer.flags & PLAYER_FLAG_CELEBRATING, 0);
        EXPECT_EQ(official(FIELD_UMPIRE).official_state, 27);
        EXPECT_EQ(official(GOAL_UMPIRE_END_2).official_state, 2);
        EXPECT_EQ(official(GOAL_UMPIRE_END_1).official_state, 0);
    }
}

// The end the ball crosses decides who gets the point, while the way it crossed picks the signals:
// kicked, off the post or carried. The kick-in then goes to a player of the team that conceded.
TEST_F(MatchPhases, BehindPointsTakerAndSignals) {
    struct Case {
        const char* name;
        int32_t ball_x;
        uint32_t kicked;
        uint16_t ball_state;
        bool fifth_busy;
        int field_state;
        int goal_umpire;
        int goal_state;
    };
    const Case cases[] = {
        {"kicked through at +x", 24700, 1, 0, false, 28, GOAL_UMPIRE_END_2, 3},
        {"off the post", 24700, 1, BALL_HIT_BEHIND_POST, false, 30, GOAL_UMPIRE_END_2, 5},
        {"carried through", 24700, 0, 0, false, 29, GOAL_UMPIRE_END_2, 9},
        {"fifth designated player busy", 24700, 1, 0, true, 28, GOAL_UMPIRE_END_2, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        // Kicking ratings: team 1's player 6 is the best kick.
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            const int index = TEAM_SLOTS + slot;
            // Makes slot 6 stand out with 200 against 50, so the fallback choice has a single
            // answer. A record reference is the database index plus one, so slot 0 of team 1
            // refers to index TEAM_SLOTS by the value TEAM_SLOTS + 1.
            teams::set_rating_word(teams::database_store.players[index], 20,
                                   static_cast<int16_t>(slot == 6 ? 200 : 50));
            team_player(1, slot).record = static_cast<teams::RecordRef>(index + 1);
        }
        MatchPlayer& kicker = team_player(0, 9);
        match_state.roles.last_kicker = ref_of(kicker);
        match_state.roles.previous_carrier = ref_of(kicker);
        phase_flags.ball_kicked = c.kicked;
        match_state.ball.x = c.ball_x << 16;
        match_state.ball.state = c.ball_state;
        team_player(1, 14).busy = c.fifth_busy ? 1 : 0;
        set_match_phase(PHASE_BEHIND);
        EXPECT_EQ(match_state.teams[0].score, 1) << c.name;
        EXPECT_EQ(match_state.teams[0].behinds, 1) << c.name;
        EXPECT_EQ(kicker.behinds, 1) << c.name;
        EXPECT_EQ(match_state.teams[1].score, 0) << c.name;
        // Slot 14 is the fifth designated player and takes the kick when free; when he is busy the
        // best kicker, slot 6, replaces him.
        EXPECT_EQ(match_state.roles.set_kicker, player_ref(1, c.fifth_busy ? 6 : 14)) << c.name;
        EXPECT_EQ(official(FIELD_UMPIRE).official_state, c.field_state) << c.name;
        EXPECT_EQ(official(c.goal_umpire).official_state, c.goal_state) << c.name;
        EXPECT_EQ(match_state.globals.time_on, 1u);
    }
    // Through the goal at -x: the side-1 team's point; a kicker of the other team gets no behind.
    SetUp();
    match_state.roles.last_kicker = player_ref(0, 9);
    phase_flags.ball_kicked = 1;
    match_state.ball.x = -24700 << 16;
    set_match_phase(PHASE_BEHIND);
    // The last kicker belongs to team 0, yet team 1 scores, because the point follows the end and
    // not the kicker.
    EXPECT_EQ(match_state.teams[1].score, 1);
    EXPECT_EQ(team_player(0, 9).behinds, 0);
    EXPECT_EQ(official(GOAL_UMPIRE_END_1).official_state, 3);
}

TEST_F(MatchPhases, RestartEntries) {
    // Ball-up called: three players a team, skipping the unavailable and the first designated player.
    team_player(0, 0).off_field = 1;
    team_player(0, 1).busy = 1;
    // Slot 2 now waits to leave the field. Together with slot 0 off the field, slot 1 busy and
    // slot 3 designated, this makes slot 4 the first of team 0 that can be picked.
    ASSERT_EQ(queue_swap(team_player(0, 2), team_player(0, 18)), 1);
    match_state.teams[0].role_numbers[0] = 3;
    set_match_phase(PHASE_BALL_UP_CALLED);
    EXPECT_EQ(match_state.phases.ruck_lists[0][0], player_ref(0, 4));
    EXPECT_EQ(match_state.phases.ruck_lists[0][1], player_ref(0, 5));
    EXPECT_EQ(match_state.phases.ruck_lists[0][2], player_ref(0, 6));
    EXPECT_EQ(match_state.phases.ruck_lists[1][0], player_ref(1, 0));
    EXPECT_EQ(team_player(0, 6).gathered, 1u);
    EXPECT_EQ(team_player(0, 7).gathered, 0u);
    EXPECT_EQ(match_state.phases.restart, 1u);
    // Its role lists rebuilt: role 0 is position 3 now.
    EXPECT_EQ(match_state.phases.role_lists[0][0], player_ref(0, 3));
    EXPECT_EQ(team_player(0, 3).restart_role, 1);

    // The designated centre players wait a moment after the bounce.
    for (const uint8_t phase : {PHASE_CENTRE_BALL_UP, PHASE_BALL_UP_AFTER_THROW, PHASE_THROWN_IN}) {
        SetUp();
        set_match_phase(phase);
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int role = 1; role <= 3; ++role) {
                // Designated roles 1 to 3 are slots 11 to 13 in the fixture's line-up.
                const MatchPlayer& p = team_player(t, 10 + role);
                EXPECT_EQ(p.ai_state, 9) << int{phase};
                EXPECT_LT(p.state9_countdown, 64);
            }
        EXPECT_EQ(match_state.phases.bounces_before_open_play, phase == PHASE_THROWN_IN ? 0u : 1u);
    }

    // Kick-in: the mark moves in, plans are cleared and the kick-out roles laid out.
    SetUp();
    match_state.mark.x = -22514;
    match_state.mark.side_awarded = 2;
    match_state.teams[1].plan.number = 3;
    match_state.teams[1].plan.ready = 1;
    set_match_phase(PHASE_KICKIN);
    // The mark at the -x end moves 2048 towards the centre, from -22514 to -20466.
    EXPECT_EQ(match_state.mark.x, -22514 + 2048);
    EXPECT_EQ(match_state.teams[1].plan.number, 0);
    EXPECT_EQ(match_state.teams[1].plan.ready, 0u);
    EXPECT_EQ(match_state.phases.kickin_pace, 2);
    EXPECT_EQ(match_state.phases.kickin_counters[0], 8);
    EXPECT_EQ(match_state.orders.kickout_groups[0].counts[1], 15);
    // Either boundary umpire may have the signal, so the sum is tested instead of one of them.
    EXPECT_NE(official(BOUNDARY_UMPIRE_1).official_state + official(BOUNDARY_UMPIRE_2).official_state, 0);

    // Marks and free kicks: the rotation is copied for the approach.
    SetUp();
    match_state.orders.restart_rotation = 3;
    match_state.phases.lineup_latch = 1;
    set_match_phase(PHASE_FREE_KICK);
    EXPECT_EQ(match_state.orders.restart_rotation_copy, 3);
    EXPECT_EQ(match_state.phases.lineup_latch, 0u);
    EXPECT_EQ(match_state.phases.mark_approach_pace, 2048);
}

// Before the toss a caption appears for a controller on team 0, and at the toss for one on the
// winning team. After the toss it appears with no controllers at all, and its tokens depend on
// which team won.
TEST_F(MatchPhases, TossCaptions) {
    struct Case {
        uint8_t phase;
        uint8_t home_controllers;
        uint8_t away_controllers;
        int32_t tossing;
        // A caption already on show keeps the new one from being put up, so the first message line
        // stays empty.
        bool caption_showing;
        const char* text;
    };
    const Case cases[] = {
        {PHASE_BEFORE_TOSS, 1, 0, 0, false, "<351><352>"},
        {PHASE_BEFORE_TOSS, 0, 1, 0, false, ""},
        {PHASE_BEFORE_TOSS, 1, 0, 0, true, ""},
        {PHASE_TOSS, 1, 1, 1, false, "<353><354>"},
        {PHASE_TOSS, 1, 0, 1, false, ""},
        {PHASE_AFTER_TOSS, 0, 0, 1, false, "<20><169><164><169><166><348><349>"},
        {PHASE_AFTER_TOSS, 0, 0, 0, false, "<20><169><164><169><166><350>"},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.teams[0].controller_count = c.home_controllers;
        match_state.teams[1].controller_count = c.away_controllers;
        match_state.phases.tossing_team = c.tossing;
        if (c.caption_showing)
            presentation::start_caption(5);
        set_match_phase(c.phase);
        EXPECT_EQ(caption(), c.text) << int{c.phase};
    }
}

} // namespace
