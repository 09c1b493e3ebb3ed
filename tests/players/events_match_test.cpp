// The scripted match with the generated animations loaded, so the players' frame events act on it: a goal
// kicked through the kick animation's release, and stoppages the officials and the men see through on their
// own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/input_script.h"
#include "match/human_scene.h"
#include "match/officials.h"
#include "match/orders.h"
#include "match/scripted_run.h"
#include "motion_fixture.h"
#include "platform/controllers.h"
#include "players/anim_control.h"
#include "players/control_actions.h"
#include "players/frame_events.h"
#include "players/human_control.h"

namespace orbtest {
namespace {

// What an earlier test leaves behind that a person's scene reads: the paths, the match settings, the
// controllers and their actions.
void reset_for_a_person() {
    host::reset_paths();
    orb::teams::reset_match_settings();
    orb::platform::reset_controllers();
    orb::players::reset_control_actions();
}

TEST(EventsMatch, GoalKickedThroughTheReleaseThenTheNextBounce) {
    using namespace orb::match;
    load_motion_data();
    host::reset_paths();
    ScriptedWorld world;
    ScriptedMatch match;
    start_scripted_match();
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 5000));
    MatchPlayer& k = team_player(match_state.teams[0].team_side == 2 ? 0 : 1, 5);
    k.x = 20000;
    k.y = 0;
    k.facing = 64;
    set_ball_carrier(&k);
    match_state.events.kick_x = 27000;
    match_state.events.kick_y = 0;
    match_state.events.kick_kind = 24;
    k.flags |= PLAYER_FLAG_KICKING;
    orb::players::set_player_anim(k, 22, 0, 1.0);
    k.flags |= PLAYER_FLAG_ONE_SHOT;
    // The boot meets the ball at the kick's release frame, and the goal umpire's signal follows.
    ASSERT_TRUE(match.run_until(PHASE_GOAL, 400));
    EXPECT_EQ(match_state.roles.last_kicker, ref_of(k));
    ASSERT_TRUE(match.run_until(PHASE_CENTRE_RETURN, 2000));
    // From here the script plays the men's parts, as the other scripted sequences do.
    ScriptedMatch::freeze_players(true);
    // The second centre bounce goes to open play, not to a free kick.
    ASSERT_TRUE(match.run_until_any({PHASE_OPEN_PLAY, PHASE_FREE_KICK}, 5000))
        << match.changes() << " now " << int{match_state.phase};
    EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY);
    EXPECT_EQ(match_state.mark.pending_decision, 0);
    orb::players::reset_player_anims();
    orb::players::free_player_model();
}

TEST(EventsMatch, AKickInTakerOnceTackledHeadOnStillFetchesTheBall) {
    // The head-on tackle leaves its man out of the pick-ups until the ball is next put down. When he was
    // the one to fetch the kick-in ball from behind the goal, the kick-in waited for him for good: the
    // computer's side, and a human's side whatever its keys. Here the computer's team kicks a behind at
    // team 0's goal, whose kick-in man, brought down head-on earlier, stands in front of it.
    using namespace orb::match;
    for (const bool human : {false, true}) {
        reset_for_a_person();
        PlayerFigures figures;
        ScriptedWorld world;
        ScriptedMatch match;
        HumanPlay play;
        // The human confirms his set play, opens the kick meter and kicks, as a player might.
        const char* script = human ? "3300 key 44 down\n3450 key 44 up\n12500 key 44 down\n12650 key 44 up\n"
                                     "16000 key 46 down\n16150 key 46 up\n"
                                   : "";
        std::vector<host::ScriptedInput> events;
        std::string error;
        ASSERT_TRUE(host::parse_input_script(script, &events, &error)) << error;
        const int32_t at[2] = {20000, 0};
        ASSERT_TRUE(start_human_play(match, events, 7, at, HumanScene::behind, play));
        if (!human) {
            orb::players::clear_controller_slots(orb::platform::controllers.records[play.keyboard]);
            clear_controller_links();
            match_state.teams[0].controller_count = 0;
        }
        MatchPlayer& back = team_player(0, match_state.teams[0].role_numbers[4]);
        back.flags2 |= FLAGS2_LEFT_OUT;
        std::string phases;
        bool fetched = false;
        for (int tick = 0; tick < 62 * 20; ++tick) {
            const uint8_t phase = match_state.phase;
            human_tick(match, tick);
            if (match_state.phase != phase)
                phases += std::to_string(phase) + ">" + std::to_string(match_state.phase) + " ";
            fetched = fetched || (match_state.phase == PHASE_KICKIN &&
                                  match_state.roles.ball_carrier == match_state.roles.set_kicker);
            if (phase == PHASE_KICKIN && match_state.phase != PHASE_KICKIN)
                break;
        }
        ASSERT_NE(phases.find("36>58"), std::string::npos) << human << ": " << phases;
        EXPECT_EQ(match_state.roles.set_kicker, ref_of(back)) << human;
        EXPECT_TRUE(fetched) << human << ": " << phases;
        // With the ball in his hands in the goal square his side's set play starts.
        EXPECT_NE(match_state.phase, PHASE_KICKIN) << human << ": " << phases;
    }
}

TEST(EventsMatch, AComputerKickInWaitingForItsLeadIsNotLostToTheKickDeadline) {
    // Clubs 9 and 12: a kick-in whose lead asks for a longer wait than the kick deadline leaves comes in
    // the first quarter of many matches (seeds 1003 and 1007 have had one in their first six minutes). The
    // kicker kicks in time; before, the ball went to the other side with a 50-metre penalty at the goal's
    // mouth. The first of a few seeds whose course meets such a kick-in is the match looked at.
    using namespace orb::match;
    host::reset_paths();
    PlayerFigures figures;
    ScriptedWorld world;
    int squeezed = 0;
    int lost = 0;
    for (uint32_t seed = 1001; seed < 1013 && squeezed == 0; ++seed) {
        friendly_clubs = FriendlyClubs{9, 12, false};
        lost = 0;
        uint8_t phase = 0;
        int32_t ticks = 0;
        play_computer_match(seed, 20, ticks, [&](int32_t t) {
            const uint8_t now = match_state.phase;
            const bool lead_phase = now == 60 || now == 66 || now == 68 || now == 70;
            if (lead_phase && phase != now && match_state.umpire.human_kicker == 0) {
                const MatchClock& clock = match_state.clock;
                const int kicking = match_state.teams[0].team_side == match_state.mark.side_awarded ? 0 : 1;
                const int32_t deadline = match_state.teams[kicking].kick_deadline;
                const int32_t left = (clock.flags & CLOCK_TIME_ON_PERIOD) != 0 ? deadline - clock.clock
                                                                               : clock.clock - deadline;
                if (match_state.umpire.kick_delay > left)
                    ++squeezed;
            }
            if (now == PHASE_FREE_KICK && phase >= 59 && phase <= 73 &&
                match_state.mark.award_kind == AWARD_KICK_DEADLINE)
                ++lost;
            phase = now;
            return t < 21000;
        });
        friendly_clubs = FriendlyClubs{};
    }
    EXPECT_GT(squeezed, 0) << "the course of play no longer meets a squeezed kick-in: pick other seeds";
    EXPECT_EQ(lost, 0);
}

TEST(EventsMatch, AThrowInBesideTheGoalIsFetchedAndThrownByTheUmpireOfItsWing) {
    // Out over the goal line wide of the posts, the throw-in's spot lies near the end, where the boundary
    // umpire of the other wing, standing at that end, can be nearer it than the one of its own wing, still
    // up the ground. The rules watch the umpire of the spot's wing: when the other one was sent to fetch
    // the ball he stood with it at the spot for good.
    using namespace orb::match;
    host::reset_paths();
    orb::teams::reset_match_settings();
    orb::platform::reset_controllers();
    PlayerFigures figures;
    ScriptedWorld world;
    ScriptedMatch match;
    start_scripted_match();
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 5000)) << match.changes();
    match.changes();
    match.plays_parts = false;
    MatchPlayer& own_wing = official(BOUNDARY_UMPIRE_1);
    MatchPlayer& other_wing = official(BOUNDARY_UMPIRE_2);
    own_wing.x = 16000;
    own_wing.y = 12500;
    other_wing.x = 24000;
    other_wing.y = -3200;
    MatchPlayer& kicker = team_player(0, 5);
    kicker.x = 21500;
    kicker.y = 3000;
    // Along the ground, so it bounces before it goes out.
    ScriptedMatch::kick(kicker, 26500, 3800, 10, 0);
    ASSERT_TRUE(match.run_until(PHASE_THROW_IN_CALLED, 400)) << match.changes();
    ASSERT_GT(match_state.mark.y, 0);
    ASSERT_EQ(nearer_boundary_umpire(), BOUNDARY_UMPIRE_2)
        << "the other wing's umpire stands nearer the spot";
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 62 * 30)) << match.changes();
    EXPECT_EQ(match.changes(), "1>37 37>38 38>39 39>54 54>1");
    EXPECT_EQ(own_wing.official_state, 0);
    EXPECT_EQ(other_wing.official_state, 0);
}

TEST(EventsMatch, AnInjuredManSentToTheBenchLeavesAndHisReplacementComesOn) {
    // The line-up screen of a paused match sends a man who went down injured to the bench: when play
    // resumes the swap is queued, he is helped to the gate and the first man on the bench takes his place.
    using namespace orb::match;
    host::reset_paths();
    orb::teams::reset_match_settings();
    orb::platform::reset_controllers();
    PlayerFigures figures;
    ScriptedWorld world;
    ScriptedMatch match;
    start_scripted_match();
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 5000)) << match.changes();
    match.plays_parts = false;
    match.run(62 * 3);
    const MatchTeam& team = match_state.teams[0];
    MatchPlayer* hurt = nullptr;
    for (int slot = 0; slot < FIELD_POSITIONS && hurt == nullptr; ++slot) {
        MatchPlayer& p = team_player(0, slot);
        bool role = false;
        for (const uint8_t number : team.role_numbers)
            role = role || number == p.position;
        if (!role && ref_of(p) != match_state.roles.ball_carrier && (p.flags & PLAYER_FLAG_HUMAN) == 0)
            hurt = &p;
    }
    ASSERT_NE(hurt, nullptr);
    const PlayerRef field_slot = ref_of(*hurt);
    const uint8_t hurt_number = hurt->guernsey;
    const uint8_t bench_number = team_player(0, 18).guernsey;
    // Brought down: the injury follows the fall.
    orb::players::set_player_anim(*hurt, orb::players::ANIM_GET_UP, 0, 1.0);
    hurt->flags |= PLAYER_FLAG_ONE_SHOT;
    orb::players::event_injure_player(*hurt);
    ASSERT_EQ(match_state.events.injured_player, field_slot);
    match.run(62 * 2);

    ASSERT_EQ(can_go_to_bench(*hurt), 1);
    ASSERT_EQ(queue_swap(*hurt, team_player(0, 18)), 1);
    bool walked = false;
    for (int tick = 0; tick < 62 * 90 && team_player(0, 18).guernsey != hurt_number; ++tick) {
        match.tick();
        walked = walked || team_player(0, 18).guernsey == hurt_number || player_at(field_slot)->leaving != 0;
    }
    EXPECT_TRUE(walked) << "the injured man never set off";
    const MatchPlayer& newcomer = *player_at(field_slot);
    const MatchPlayer& benched = team_player(0, 18);
    ASSERT_EQ(newcomer.guernsey, bench_number) << "still on the field at tick " << match.ticks;
    EXPECT_EQ(benched.guernsey, hurt_number);
    EXPECT_EQ(benched.off_field, 1u);
    EXPECT_EQ(newcomer.off_field, 0u);
    EXPECT_EQ(team.swap_count, 0);
    // The newcomer is not taken for the injured man: he plays on.
    EXPECT_NE(match_state.events.injured_player, field_slot);
    match.run(62 * 2);
    EXPECT_TRUE(newcomer.anim_index < 285 || newcomer.anim_index > 287) << newcomer.anim_index;
    EXPECT_EQ(newcomer.injured, 0u);
    EXPECT_EQ(newcomer.off_field, 0u);
}

TEST(EventsMatch, AFreeKickBesideTheGoalItsSideAttacksIsTakenFromItsWalkBackInTheField) {
    // Paid beside the goal its side attacks, as after a kick out on the full: the mark is put in the field,
    // 1280 short of the goal line, while the taker holds the ball behind the line, within a walk back of the
    // mark. He takes it to his walk back, 1792 behind the mark and away from the goal, before he kicks;
    // kicked from where he stood, the ball went out on the full again. A person's man is walked there too
    // before his keys drive him: given back behind the line, his first arrow played on out of bounds, a free
    // kick the other way.
    using namespace orb::match;
    for (const bool human : {false, true}) {
        reset_for_a_person();
        PlayerFigures figures;
        ScriptedWorld world;
        ScriptedMatch match;
        HumanPlay play;
        // A tap of the right arrow every second, into the field.
        std::string script;
        for (int ms = 300; human && ms < 20000; ms += 1000)
            script += std::to_string(ms) + " key 205 down\n" + std::to_string(ms + 150) + " key 205 up\n";
        std::vector<host::ScriptedInput> events;
        std::string error;
        ASSERT_TRUE(host::parse_input_script(script, &events, &error)) << error;
        const int32_t at[2] = {-25000, -1500};
        ASSERT_TRUE(start_human_play(match, events, 7, at, HumanScene::free_kick, play));
        if (!human) {
            orb::players::clear_controller_slots(orb::platform::controllers.records[play.keyboard]);
            clear_controller_links();
            match_state.teams[0].controller_count = 0;
        }
        ASSERT_EQ(match_state.phase, PHASE_FREE_KICK) << human;
        const MatchPlayer& kicker = *player_at(match_state.roles.set_kicker);
        ASSERT_EQ(kicker.side, 1) << "the scene wants team 0 to attack the goal at -x";
        ASSERT_LT(hypot_int(kicker.x - match_state.mark.x, kicker.y - match_state.mark.y), 2048);
        ASSERT_GT(std::abs(int32_t{kicker.x}), GOAL_LINE_X);
        int32_t walk_x = 0;
        int32_t walk_y = 0;
        mark_approach_point(kicker.side, walk_x, walk_y);
        ASSERT_EQ(inside_field(clamp16(walk_x), clamp16(walk_y)), 1);
        std::string phases;
        int taken = -1; // the tick the free kick is kicked, or played on
        int16_t taken_x = 0;
        int16_t taken_y = 0;
        int32_t ball_x = 0; // where the ball is as he kicks or plays on
        int32_t ball_y = 0;
        bool other_way = false;
        for (int tick = 0; tick < 62 * 30 && (taken < 0 || tick < taken + 62 * 3); ++tick) {
            const uint8_t phase = match_state.phase;
            human_tick(match, tick);
            if (match_state.phase != phase) {
                phases += std::to_string(phase) + ">" + std::to_string(match_state.phase) + " ";
                if (match_state.phase == PHASE_FREE_KICK && match_state.mark.side_awarded != kicker.side)
                    other_way = true;
            }
            const bool kicked = match_state.roles.last_kicker == ref_of(kicker) &&
                                match_state.roles.ball_carrier != ref_of(kicker);
            const bool played_on = phase == PHASE_FREE_KICK && match_state.phase == PHASE_OPEN_PLAY;
            if (taken < 0 && (kicked || played_on)) {
                taken = tick;
                taken_x = kicker.x;
                taken_y = kicker.y;
                ball_x = whole(match_state.ball.x);
                ball_y = whole(match_state.ball.y);
            }
        }
        ASSERT_GE(taken, 0) << human << ": " << phases;
        EXPECT_EQ(inside_field(taken_x, taken_y), 1) << human << " at " << taken_x << " " << taken_y;
        EXPECT_LT(std::abs(int32_t{taken_x}), GOAL_LINE_X) << human << " at " << taken_x;
        EXPECT_LE(hypot_int(taken_x - walk_x, taken_y - walk_y), 256)
            << human << " at " << taken_x << " " << taken_y << ", walk back " << walk_x << " " << walk_y;
        // The ball goes with him: played on where he picked it up, it was a behind at once.
        EXPECT_LE(hypot_int(ball_x - taken_x, ball_y - taken_y), 256)
            << human << " ball at " << ball_x << " " << ball_y << ": " << phases;
        EXPECT_EQ(phases.find(">36 "), std::string::npos) << human << ": " << phases;
        EXPECT_FALSE(other_way) << human << ": " << phases;
    }
}

} // namespace
} // namespace orbtest
