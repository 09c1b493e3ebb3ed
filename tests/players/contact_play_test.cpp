/*
 * Checks the contact between players: how a tackle is scored and resolved, how long a hold lasts
 * and what it costs the held man, when a bump is allowed, and how a scuffle ends. The tests place
 * a few men by hand in the global match state, call the contact functions directly and read back
 * animations, flags, counters and decisions. Headings count 256 steps to a full turn, with 64
 * along +x and 192 along -x. Where a case must start afresh it calls SetUp again, so whatever the
 * case needs has to be written after that call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/phase_ids.h"
#include "motion_fixture.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/contact_play.h"
#include "players/skeleton.h"
#include "teams/team_database.h"

namespace {

using namespace orb::match;
using namespace orb::players;
namespace teams = orb::teams;

// Sets up a tackler from team 1 standing 200 units along +x from a target of team 0, facing him
// and chasing him.
class ContactPlay : public orbtest::MotionTest {
protected:
    // The references are bound once per test and stay in use across repeated SetUp calls, so
    // resetting must change the players in place and not move them.
    MatchPlayer& tackler = man(1, 2);
    MatchPlayer& target = man(0, 2);
    void SetUp() override {
        MotionTest::SetUp();
        seed_random();
        teams::match_settings.difficulty = 50;
        // Zeroes rating words 16 to 28 of records 1 and 2. The words the tests set (17, 19, 21, 23
        // and 28) all lie in that range, so no rating carries over from one case to the next.
        for (int k = 1; k <= 2; ++k)
            for (int w = 16; w <= 28; ++w)
                teams::set_rating_word(*teams::player_record(k), w, 0);
        target.x = 0;
        target.y = 0;
        tackler.x = 200;
        tackler.y = 0;
        // He stands at x 200 and the target at 0, so straight at him is -x, heading 192.
        tackler.facing = 192;
        tackler.target_player = ref_of(target);
        tackler.ai_state = 3;
        match_state.globals.player_count_per_team = FIELD_POSITIONS;
    }
    // Running the setup again puts the difficulty back to 50 and the rating words back to 0, so
    // the next test does not inherit what this one wrote.
    void TearDown() override { SetUp(); }
};

// Gives each rating its own value so that a missing or doubled term shows in the sum. The
// tackler's words 19, 21 and 23 add, the target's words 21 and 23 subtract, and his word 17 counts
// by half its excess over 128: 100 + 50 - 36 - 10 - 20 + 30 = 114.
TEST_F(ContactPlay, TackleScoreTerms) {
    tackler.record = 1;
    target.record = 2;
    auto* t = teams::player_record(1);
    auto* v = teams::player_record(2);
    teams::set_rating_word(*t, 19, 100);
    teams::set_rating_word(*t, 21, 50);
    teams::set_rating_word(*t, 23, 30);
    teams::set_rating_word(*v, 17, 200);
    teams::set_rating_word(*v, 21, 10);
    teams::set_rating_word(*v, 23, 20);
    // 100 + c + 50 - (200 - 128) / 2 - 10 - 20 + 30, c by distance and by who drives him.
    EXPECT_EQ(tackle_score(tackler, target, 0), 114 + 3);
    EXPECT_EQ(tackle_score(tackler, target, 384), 114);
    // Beyond 384 the distance term turns negative, and the shift rounds it down: -616 >> 7 is -5,
    // so the score is 109. A division would give -4.
    EXPECT_EQ(tackle_score(tackler, target, 1000), 114 + ((384 - 1000) >> 7));
    tackler.flags |= PLAYER_FLAG_HUMAN;
    // At distance 0 the human flag makes the distance term 48 in place of 3.
    EXPECT_EQ(tackle_score(tackler, target, 0), 114 + 48);
}

// Goes through chase_and_tackle, so the outcome follows from the target's role and flags and not
// from a score handed in. Whatever the outcome, the tackler's chase is over and he drops to state
// 0.
TEST_F(ContactPlay, TackleOutcomes) {
    struct Case {
        const char* name;
        bool carrier;
        uint16_t target_flags;
        uint32_t target_anim; // 0: none started
        uint32_t tackler_anim;
        bool held;
    };
    const Case cases[] = {
        {"not the carrier: outcome 0", false, 0, 133, 281, true},
        {"handballing carrier: outcome 5", true, PLAYER_FLAG_HANDBALLING, 0, 281, true},
        {"kicking carrier: outcome 3", true, PLAYER_FLAG_KICKING, 0, 138, false},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.roles.ball_carrier = c.carrier ? ref_of(target) : NO_PLAYER;
        target.flags = c.target_flags;
        target.facing = 0;
        // Read after SetUp and before the tackle, to show that a man caught kicking or handballing
        // keeps the animation he had.
        const uint32_t before = target.anim_index;
        chase_and_tackle(tackler);
        EXPECT_EQ(tackler.anim_index, c.tackler_anim) << c.name;
        if (c.target_anim != 0) {
            EXPECT_EQ(target.anim_index, c.target_anim) << c.name;
            EXPECT_EQ(match_state.teams[1].tackles, 1) << c.name;
            EXPECT_EQ(tackler.tackles_made, 1) << c.name;
        } else {
            EXPECT_EQ(target.anim_index, before) << c.name;
        }
        EXPECT_EQ((target.flags2 & FLAGS2_HELD) != 0, c.held) << c.name;
        EXPECT_EQ(tackler.ai_state, 0) << c.name;
    }
    // The kicker's kick is turned by a third of the angle between them, at most 42 steps.
    SetUp();
    match_state.roles.ball_carrier = ref_of(target);
    target.flags = PLAYER_FLAG_KICKING;
    target.facing = 64;
    target.steer_facing = 64;
    tackler.facing = 192;
    chase_and_tackle(tackler);
    // 64 - 192 is -128, the lowest value int8_t holds, and dividing by 3 truncates it to -42. The
    // cast to eight bits is what makes the difference wrap round the circle.
    EXPECT_EQ(target.turn_correction, static_cast<int8_t>(static_cast<uint8_t>(64 - 192)) / 3);
}

// The AI pass steps team 0 first. A carrier who starts his kick or handball in the pass is tackled as he
// stood when it began, whichever team steps first; one already kicking when it began is not.
TEST_F(ContactPlay, TacklersJudgeTheCarrierAsTheAiPassFoundHim) {
    struct Case {
        const char* name;
        int tackler_team;
        uint16_t flags_before;
        uint16_t flags_in_pass;
        bool tackled;
    };
    const Case cases[] = {
        {"team 0's carrier starts a kick, team 1 tackles", 1, 0, PLAYER_FLAG_KICKING | PLAYER_FLAG_ONE_SHOT,
         true},
        {"team 1's carrier starts a kick, team 0 tackles", 0, 0, PLAYER_FLAG_KICKING | PLAYER_FLAG_ONE_SHOT,
         true},
        {"team 0's carrier starts a handball, team 1 tackles", 1, 0,
         PLAYER_FLAG_HANDBALLING | PLAYER_FLAG_ONE_SHOT, true},
        {"team 0's carrier was kicking already", 1, PLAYER_FLAG_KICKING, 0, false},
    };
    for (const Case& c : cases) {
        // Needed for each case: the first and third use the same tackler, and his tackle count
        // must come out as 1 both times.
        SetUp();
        MatchPlayer& t = man(c.tackler_team, 2);
        MatchPlayer& v = man(1 - c.tackler_team, 2);
        t.flags = 0;
        v.x = 0;
        v.y = 0;
        t.x = 200;
        t.y = 0;
        t.facing = 192;
        t.target_player = ref_of(v);
        t.ai_state = 3;
        t.record = 1;
        // Word 19 goes into the tackle score at full value, so 200 makes this a strong tackle.
        teams::set_rating_word(*teams::player_record(1), 19, 200);
        match_state.roles.ball_carrier = ref_of(v);
        v.flags = c.flags_before;
        // The order is the point of the test. Flags set before this call belong to the carrier as
        // the pass found him; those added after it are a disposal begun during the pass, which
        // must not save him from the tackle.
        begin_tackle_pass();
        v.flags |= c.flags_in_pass;
        chase_and_tackle(t);
        end_tackle_pass();
        EXPECT_EQ(v.anim_index == 131 || v.anim_index == 132, c.tackled) << c.name << " " << v.anim_index;
        EXPECT_EQ(t.tackles_made, c.tackled ? 1 : 0) << c.name;
        // The disposal he began is cut off with its animation.
        if (c.tackled) {
            EXPECT_EQ(v.flags & (PLAYER_FLAG_KICKING | PLAYER_FLAG_HANDBALLING), 0) << c.name;
        }
    }
}

TEST_F(ContactPlay, AStrongTackleOnTheCarrierWinsTheBallOrHoldsHim) {
    match_state.roles.ball_carrier = ref_of(target);
    // Indexed by outcome: 1 for animation 131, 2 for animation 132, and slot 0 collects anything
    // else.
    int seen[4] = {};
    for (int i = 0; i < 40; ++i) {
        SetUp();
        match_state.roles.ball_carrier = ref_of(target);
        target.flags = 0;
        tackler.flags = 0;
        // Written after SetUp, which seeds the random state itself. The seeds run 1000, 8919,
        // 16838 and so on, so the rounds do not all repeat one draw.
        match_state.random.main = 1000 + 7919 * static_cast<uint32_t>(i);
        attempt_tackle(tackler, 300);
        if (target.anim_index == 131)
            ++seen[1];
        else if (target.anim_index == 132)
            ++seen[2];
        else
            ++seen[0];
    }
    // A score above 240 gives outcome 1 or 2 only, by a draw against his strength (0 here: mostly 2).
    EXPECT_EQ(seen[0], 0);
    EXPECT_GT(seen[1] + seen[2], 0);
    // Weaker scores knock him (2) or miss (3).
    SetUp();
    match_state.roles.ball_carrier = ref_of(target);
    attempt_tackle(tackler, 150);
    EXPECT_EQ(target.anim_index, 132u);
    EXPECT_NE(target.flags2 & FLAGS2_KNOCKED_OVER, 0);
    SetUp();
    match_state.roles.ball_carrier = ref_of(target);
    attempt_tackle(tackler, 50);
    EXPECT_EQ(tackler.anim_index, 138u);
}

// A man tackled in the middle of a turn faces where the turn would have ended; the tackler leaves a turn
// too. Given no tackle animation (a missed tackle), the turn plays on and turns him once, not twice.
TEST_F(ContactPlay, ATackledTurningManTakesTheTurnsEndFacing) {
    constexpr uint32_t HALF_TURN = 128;
    const int32_t last = anim_length_frames(HALF_TURN) - 1;
    // The animation's heading is 64 times finer than a facing, so it is divided by 64, rounded,
    // added to the starting facing of 64 and wrapped to 0..255.
    const auto end_facing =
        static_cast<uint16_t>((64 + std::lround(get_anim_heading_at(HALF_TURN, last) / 64.0)) & 255);
    // If the turn ended where it began, the facing checks below could not tell a finished turn
    // from one that was dropped.
    ASSERT_NE(end_facing, 64);
    struct Case {
        const char* name;
        int outcome;
        uint32_t target_anim;
    };
    const Case cases[] = {
        {"knocked over", 2, 132},
        {"missed: the turn plays on", 3, HALF_TURN},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.roles.ball_carrier = ref_of(target);
        target.facing = 64;
        // Starts him at frame 10, part way through, so a facing taken from the current frame would
        // differ from the one at the turn's end.
        set_player_anim(target, HALF_TURN, 10, 1.0);
        target.turn_word = 1;
        tackler.turn_word = 1;
        resolve_tackle(tackler, target, 1, c.outcome);
        EXPECT_EQ(target.anim_index, c.target_anim) << c.name;
        EXPECT_EQ(target.turn_word, 0u) << c.name;
        EXPECT_EQ(tackler.turn_word, 0u) << c.name;
        // Runs only for the missed tackle, where the turn is still playing; the knocked man has
        // already left it. The limit of 400 ticks keeps a turn that never ends from hanging the
        // test.
        for (int tick = 0; tick < 400 && target.anim_index == HALF_TURN; ++tick)
            advance_player_anim(target);
        EXPECT_NE(target.anim_index, HALF_TURN) << c.name;
        EXPECT_EQ(target.facing, end_facing) << c.name;
    }
}

// A held carrier who keeps the ball until the hold has played out is penalised: a ball-up when he was
// tackled on his feet, a free kick when he was brought down. One who gets rid of it is let go at once.
TEST_F(ContactPlay, AHoldLastsUntilItsCheckOnTheHeldMan) {
    struct Case {
        const char* name;
        // Passed to resolve_tackle as its third argument: 0 leaves the carrier on his feet, 1
        // brings him down, and this alone separates a ball-up from a free kick.
        int knock;
        int disposes_at; // tick the carrier loses the ball, -1 never
        uint16_t decision;
    };
    const Case cases[] = {
        {"kept on his feet: ball-up", 0, -1, DECISION_BALL_UP},
        {"kept when down: free kick", 1, -1, DECISION_FREE_KICK},
        {"got rid of it", 0, 30, DECISION_NONE},
    };
    for (const Case& c : cases) {
        SetUp();
        set_ball_carrier(&target);
        resolve_tackle(tackler, target, c.knock, 2);
        int decided_at = -1;
        int let_go_at = -1;
        // Each tick the ball is lost first, then the tackler's animation advances, then the hold
        // is checked, so a disposal is seen by the hold in the same tick. The loop stops when
        // hold_state reaches 0.
        for (int tick = 0; tick < 240 && let_go_at < 0; ++tick) {
            if (tick == c.disposes_at)
                set_ball_carrier(nullptr);
            advance_player_anim(tackler);
            update_tackle_hold(tackler);
            // Keeps only the first tick with a decision, since the decision stays pending on later
            // ticks.
            if (decided_at < 0 && match_state.mark.pending_decision != DECISION_NONE)
                decided_at = tick;
            if (tackler.hold_state == 0)
                let_go_at = tick;
        }
        EXPECT_EQ(match_state.mark.pending_decision, c.decision) << c.name;
        ASSERT_GE(let_go_at, 0) << c.name << ": he never lets go";
        if (c.decision != DECISION_NONE) {
            // The offender is the man who was held and kept the ball, not the tackler.
            EXPECT_EQ(match_state.mark.offender, ref_of(target)) << c.name;
            // Well past the grab: the hold's whole length, about 72 ticks.
            EXPECT_GT(decided_at, 60) << c.name;
            EXPECT_LE(let_go_at, decided_at + 1) << c.name;
        } else {
            // With the ball gone at tick 30 he must be free before tick 38, long before the hold
            // would have run its length.
            EXPECT_LT(let_go_at, c.disposes_at + 8) << c.name;
        }
        // Once he lets go the grab goes on to its end and he moves again.
        for (int tick = 0; tick < 120 && tackler.anim_index == 281; ++tick)
            advance_player_anim(tackler);
        EXPECT_NE(tackler.anim_index, 281u) << c.name;
    }
}

TEST_F(ContactPlay, NoBumpBelowDifficulty70) {
    match_state.phase = 1;
    MatchPlayer& v = man(0, 6);
    v.ai_state = 4;
    v.x = 900;
    v.y = 0;
    tackler.x = 100;
    tackler.ai_state = 4;
    // The ball's position is kept in fixed point while players use whole units, hence the
    // conversion. The ball lies at 1000, just past the opponent at 900.
    match_state.ball.x = from_whole(1000);
    match_state.ball.y = 0;
    // The two ends of the range below 70. Each is tried 20 times, and a single bump animation on
    // any try fails the test.
    for (const int difficulty : {0, 69}) {
        teams::match_settings.difficulty = difficulty;
        for (int i = 0; i < 20; ++i) {
            choose_bump(tackler);
            EXPECT_NE(tackler.anim_index, 264u);
            EXPECT_NE(tackler.anim_index, 375u);
        }
    }
}

TEST_F(ContactPlay, BumpNeedsTheMeetingPointAheadAndASpeedInTheWindow) {
    match_state.phase = 1;
    teams::match_settings.difficulty = 100;
    MatchPlayer& v = man(0, 6);
    v.x = 2000;
    v.y = 0;
    v.facing = 0;
    set_player_speed(v, 0);
    tackler.x = 0;
    tackler.y = 0;
    tackler.facing = 64;
    struct Case {
        int32_t speed; // the bumper's, whole units
        uint16_t facing;
        bool bumps;
    };
    // Needed: 2000 / 27 = 74 a tick, outside 14..40: never. Nearer: 540 / 27 = 20.
    const Case cases[] = {{20, 64, false}};
    for (const Case& c : cases) {
        match_state.ai.bump_cooldown = 0;
        set_player_speed(tackler, static_cast<uint16_t>(c.speed));
        tackler.facing = c.facing;
        EXPECT_EQ(try_bump(tackler, v), c.bumps ? 1 : 0);
    }
    v.x = 540;
    struct Near {
        int32_t speed;
        uint16_t facing;
        int bumps;
    };
    // The first man runs straight at the meeting point at the needed 20. The second has the same
    // speed but faces 26 steps away from it, and the third faces it but runs at only 5.
    for (const Near& c : {Near{20, 64, 1}, Near{20, 90, 0}, Near{5, 64, 0}}) {
        SetUp();
        match_state.phase = 1;
        // SetUp has put the difficulty back to 50, so it must be raised again here; at 100 the
        // cooldown checked below comes to 0.
        teams::match_settings.difficulty = 100;
        match_state.ai.bump_cooldown = 0;
        v.x = 540;
        v.y = 0;
        tackler.x = 0;
        tackler.y = 0;
        teams::player_record(1);
        tackler.record = 1;
        teams::set_rating_word(*teams::player_record(1), 28, 100);
        set_player_speed(tackler, static_cast<uint16_t>(c.speed));
        tackler.facing = c.facing;
        EXPECT_EQ(try_bump(tackler, v), c.bumps) << c.speed << " " << c.facing;
        if (c.bumps != 0) {
            // Comparing with the mask itself demands both bits; a test for non-zero would pass
            // with either one.
            EXPECT_EQ(tackler.flags & 0x880, 0x880);
            EXPECT_EQ(match_state.ai.bump_cooldown, 0) << "(100 - difficulty) x 6 ticks";
            EXPECT_EQ(tackler.target_player, ref_of(v));
        }
    }
}

TEST_F(ContactPlay, ABumpCoolsDownLongerTheEasierTheMatch) {
    // After a bump nobody bumps again for (100 - difficulty) x 6 ticks: 3 s at 70, 1.5 s at 85.
    struct Case {
        int difficulty;
        int cooldown;
    };
    for (const Case c : {Case{70, 180}, Case{85, 90}, Case{100, 0}}) {
        SetUp();
        match_state.phase = 1;
        teams::match_settings.difficulty = c.difficulty;
        match_state.ai.bump_cooldown = 0;
        MatchPlayer& v = man(0, 6);
        v.x = 540;
        v.y = 0;
        v.facing = 0;
        set_player_speed(v, 0);
        tackler.x = 0;
        tackler.y = 0;
        tackler.record = 1;
        teams::set_rating_word(*teams::player_record(1), 28, 100);
        set_player_speed(tackler, 20);
        tackler.facing = 64;
        ASSERT_EQ(try_bump(tackler, v), 1) << c.difficulty;
        EXPECT_EQ(match_state.ai.bump_cooldown, c.cooldown) << c.difficulty;
        // At difficulty 100 the cooldown is 0, so there is no waiting time in which a second man
        // could be refused.
        if (c.cooldown == 0)
            continue;
        // A second man in the same place is refused while it runs.
        MatchPlayer& other = man(1, 3);
        other.x = 0;
        other.y = 0;
        other.record = 1;
        set_player_speed(other, 20);
        other.facing = 64;
        EXPECT_EQ(try_bump(other, v), 0) << c.difficulty;
        // Clearing the cooldown by hand changes nothing else, so the bump that follows shows the
        // refusal came from the cooldown and not from the second man's place or speed.
        match_state.ai.bump_cooldown = 0;
        EXPECT_EQ(try_bump(other, v), 1) << c.difficulty << ": once it has run out";
    }
}

TEST_F(ContactPlay, ScuffleEndsWhenThePairNoLongerHoldEachOther) {
    MatchPlayer& a = man(0, 8);
    MatchPlayer& b = man(1, 8);
    a.x = 0;
    // 270 apart falls inside the 256..287 band, so the first step squares up instead of closing
    // the distance.
    b.x = 270;
    a.y = b.y = 0;
    a.fight_opponent = ref_of(b);
    b.fight_opponent = ref_of(a);
    match_state.globals.fighters[0] = ref_of(a);
    match_state.globals.fighters[1] = ref_of(b);
    // The phase to go back to: when the scuffle ends, phase 3 must give way to this 1.
    match_state.phases.saved_phase_word = 1;
    match_state.phase = 3;
    a.ai_state = 86;
    a.scuffle_step = 0;
    scuffle_starter_step(a);
    EXPECT_EQ(a.scuffle_step, 1) << "256..287 apart: square up";
    scuffle_starter_step(a);
    EXPECT_EQ(a.scuffle_step, 2);
    EXPECT_TRUE(a.anim_index == 310 || a.anim_index == 311);
    EXPECT_EQ(a.aggression_count, 1);
    // b turns away to a third player: the scuffle is over.
    b.fight_opponent = ref_of(man(0, 9));
    a.scuffle_step = 1;
    scuffle_starter_step(a);
    EXPECT_EQ(match_state.phase, 1);
    EXPECT_EQ(a.fight_opponent, NO_PLAYER);
    EXPECT_EQ(match_state.globals.fighters[0], NO_PLAYER);
}

} // namespace
