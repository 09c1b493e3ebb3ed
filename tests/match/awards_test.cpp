/*
 * Checks how the match rules turn a catch, an offence or a pending decision into a mark, a free
 * kick or a ball-up. The tests set up one shared global match state, call a rule function and then
 * read the phase, the roles, the mark and the counters it left there. set_ball_carrier is the
 * usual way in: a take can pay a mark, count a possession or set off commentary, and a release
 * starts the ball moving. As nothing resets the shared state between the cases of a loop, the
 * tests call SetUp again before each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/interchange.h"
#include "match/orders.h"
#include "match/phases.h"
#include "match_fixture.h"
#include "teams/team_database.h"

using namespace orb::match;
namespace teams = orb::teams;
namespace presentation = orb::presentation;

namespace {

// Puts the players where distances can be worked out by hand. Slot 9 stands at x = 300 and slot 10
// at x = 2000, with the two teams 4000 apart in y, so the nearest player to a given spot is known
// beforehand.
class Awards : public testing::Test {
protected:
    void SetUp() override {
        build_field_tables();
        orbtest::set_up_rules_match();
        // Team 0 (side 2) stands along y = 2000, team 1 (side 1) along y = -2000, slot by slot up x.
        for (int t = 0; t < TEAM_COUNT; ++t) {
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
                MatchPlayer& p = team_player(t, slot);
                p.x = static_cast<int16_t>(-15000 + 1700 * slot);
                p.y = static_cast<int16_t>(t == 0 ? 2000 : -2000);
            }
        }
        // Distances are stored, not worked out on demand, so this has to come after the players
        // are placed. A test that moves a player and relies on distances must call it again.
        update_player_distances();
    }

    // Reads the first message line, where the awards put their text. An award without a caption is
    // expected to leave it empty.
    static std::string caption() { return presentation::hud_state.message_lines[0].text; }

    // A kicked ball in flight from (ox, 0), caught by `taker`.
    static void kicked_from(int16_t origin_x, int8_t bounces) {
        // Coordinates of the origin are whole units, unlike the ball's own position, which is in
        // 16.16 fixed point. Call this after SetUp, which would otherwise wipe the kick out.
        MatchBall& ball = match_state.ball;
        ball.origin_x = origin_x;
        ball.origin_y = 0;
        ball.bounce_count = bounces;
        phase_flags.ball_kicked = 1;
        ball.flags = BALL_FLAG_ACTIVE;
    }
};

// A mark needs a kick, no bounce, more than 2560 units from origin to taker and a phase that
// allows it. Each refused case breaks one of these conditions and keeps the others, so a failure
// points at the condition that went wrong.
TEST_F(Awards, TheMarkRule) {
    MatchPlayer& taker = team_player(0, 9); // at (300, 2000)
    struct Case {
        const char* name;
        uint8_t phase;
        int16_t origin_x;
        int8_t bounces;
        uint32_t kicked;
        bool mark;
    };
    const Case cases[] = {
        {"long kick caught in open play", 1, -6000, 0, 1, true},
        {"2560 away is not enough", 1, static_cast<int16_t>(300 - 2560), 0, 1, false},
        {"after a bounce", 1, -6000, 1, 1, false},
        {"not kicked", 1, -6000, 0, 0, false},
        {"kick-in kick 60", 60, -6000, 0, 1, true},
        {"kick-in 67", 67, -6000, 0, 1, true},
        {"kick-in 72", 72, -6000, 0, 1, true},
        {"kick-in 61", 61, -6000, 0, 1, false},
        {"no set play, 73", 73, -6000, 0, 1, false},
        {"a stoppage", 37, -6000, 0, 1, false},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = c.phase;
        match_state.ball.y = 0;
        kicked_from(c.origin_x, c.bounces);
        match_state.ball.origin_y = 2000; // level with the taker: distance by x alone
        // Has to follow kicked_from, which sets the flag to 1, so that the "not kicked" case can
        // clear it.
        phase_flags.ball_kicked = c.kicked;
        set_ball_carrier(&taker);
        EXPECT_EQ(match_state.phase == PHASE_MARK, c.mark) << c.name;
        EXPECT_EQ(taker.marks, c.mark ? 1 : 0) << c.name;
        EXPECT_EQ(match_state.roles.ball_carrier, ref_of(taker)) << c.name;
        EXPECT_EQ(phase_flags.ball_kicked, 0u) << c.name << ": a handball from him is no kick";
        if (c.mark) {
            EXPECT_EQ(match_state.roles.set_kicker, ref_of(taker));
            EXPECT_EQ(match_state.mark.x, taker.x);
            EXPECT_EQ(match_state.mark.side_awarded, 2);
            // The mark goes to side 2, team 0, so the man on the mark must come from team 1 and be
            // put in AI state 16 for it.
            const MatchPlayer* marker = player_at(match_state.roles.man_on_mark);
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(marker->team_index, 1);
            EXPECT_EQ(marker->ai_state, 16);
            EXPECT_EQ(match_state.phases.award_clock_stamp, match_state.clock.clock);
        }
        if (c.phase >= 60 && !c.mark) {
            EXPECT_EQ(match_state.phase, c.phase == 73 || c.phase == 61 ? c.phase : PHASE_OPEN_PLAY)
                << c.name;
        }
    }
    // An unkicked take in a kick-in kick phase goes back to open play.
    SetUp();
    // Phase 64 is another kick-in kick phase. With no kick there is no mark to pay, and the take
    // itself ends the set play.
    match_state.phase = 64;
    set_ball_carrier(&taker);
    EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY);
}

TEST_F(Awards, TakesReleasesAndOfficials) {
    MatchPlayer& taker = team_player(0, 9);
    MatchPlayer& mate = team_player(0, 3);
    // A team-mate's kick taken after it went far: contested with an opponent near the ball, else not.
    for (const bool contested : {true, false}) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        match_state.roles.previous_carrier = ref_of(mate);
        match_state.ball.x = from_whole(taker.x);
        match_state.ball.y = from_whole(contested ? -1500 : 2000);
        team_player(1, 9).y = contested ? -1500 : -2000;
        update_player_distances();
        kicked_from(-10000, 0);
        // The period's time is up: the mark is not paid, the possession still counts.
        match_state.clock.flags |= CLOCK_TIME_ON_PERIOD;
        match_state.clock.clock_limit = 0;
        set_ball_carrier(&taker);
        EXPECT_EQ(taker.contested_possessions, contested ? 1 : 0);
        EXPECT_EQ(taker.uncontested_possessions, contested ? 0 : 1);
        EXPECT_EQ(match_state.globals.time_up, 1u);
        EXPECT_EQ(match_state.roles.take_x, taker.x);
        EXPECT_EQ(match_state.roles.ball_team, team_ref(0));
        EXPECT_NE(match_state.ball.flags & BALL_FLAG_HELD, 0);
    }

    // The ball to an official: no carrier, the previous one kept.
    SetUp();
    set_ball_carrier(&taker);
    // Handing the ball to an official clears the carrier but keeps the last player as previous
    // carrier, so it is still known whom the ball came from.
    set_ball_carrier(&official(FIELD_UMPIRE));
    EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
    EXPECT_EQ(match_state.roles.previous_carrier, ref_of(taker));
    EXPECT_EQ(match_state.roles.ball_official, official_ref(FIELD_UMPIRE));
    EXPECT_EQ(match_state.phases.official_holds_ball, 1u);

    // A release after a kick works out where the ball comes down.
    SetUp();
    set_ball_carrier(&taker);
    phase_flags.ball_kicked = 1;
    // Velocities are 16.16 fixed point, 40 along x and 20 upwards. The landing point is set to 0
    // first, which lies behind the taker at 300, so the check below passes only if the release has
    // worked out a new one.
    match_state.ball.vx = 40 << 16;
    match_state.ball.vz = 20 << 16;
    match_state.ball.gravity = BALL_GRAVITY;
    match_state.ball.landing_x = 0;
    set_ball_carrier(nullptr);
    EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
    EXPECT_NE(match_state.ball.state & BALL_MOVING, 0);
    EXPECT_EQ(match_state.ball.flags & (BALL_FLAG_ACTIVE | BALL_FLAG_HELD), BALL_FLAG_ACTIVE);
    EXPECT_GT(match_state.ball.landing_x, taker.x);
    EXPECT_EQ(match_state.roles.ball_team, NO_TEAM);
    EXPECT_GE(taker.ai_timer, 39);
}

// A running catch off a kick, by a team-mate or an intercepting opponent, draws a cheer and event 75 naming
// the catcher when he has a name sample; without one, event 295 (one draw in three) or 74.
TEST_F(Awards, ARunningCatchIsCheeredByNameOrWithoutOne) {
    MatchPlayer& taker = team_player(0, 9);
    const teams::RecordRef club_ref = 3;
    const teams::TeamRecord* club = teams::team_record(club_ref);
    ASSERT_NE(club, nullptr);
    // The event that follows the take's "stop the phrase" (-3).
    const auto said_on_take = [] {
        const auto& log = presentation::call_log;
        for (uint32_t i = 0; i + 1 < log.commentary_calls && i + 1 < 16; ++i)
            if (log.recent_events[i] == -3)
                return log.recent_events[i + 1];
        return -99;
    };
    for (const bool intercept : {false, true}) {
        for (const bool named : {true, false}) {
            const std::string name =
                std::string(intercept ? "intercept" : "team-mate") + (named ? ", named" : ", no name sample");
            int seen_295 = 0, seen_74 = 0;
            for (uint32_t draw = 0; draw < 12; ++draw) {
                SetUp();
                match_state.teams[0].db_team = club_ref;
                presentation::reset_call_log();
                // The name slots are indexed by the club record's index, not by the reference used
                // to look the club up. All are set to -1 first, so a name can only be found
                // through the one slot filled with the taker's guernsey number.
                auto& slots = presentation::commentary.name_slots[club->index];
                std::fill(std::begin(slots), std::end(slots), -1);
                if (named)
                    slots[2] = taker.guernsey;
                match_state.phase = PHASE_OPEN_PLAY;
                match_state.roles.previous_carrier = ref_of(team_player(intercept ? 1 : 0, 3));
                // A different seed for each draw lets the unnamed catch reach both of its events.
                // The seeds are fixed, so the run gives the same result each time.
                match_state.random.main = 1000 + 7919 * draw;
                kicked_from(-10000, 0);
                // The animation must be in place before the take, because the take is what looks
                // at it.
                taker.anim_index = ANIM_RUNNING_CATCH;
                set_ball_carrier(&taker);
                const int32_t event = said_on_take();
                const auto& sfx = presentation::call_log.last_sfx;
                EXPECT_TRUE(sfx[0] >= 1 && sfx[0] <= 8 && sfx[2] == 105)
                    << name << ": a cheer, not sound " << sfx[0] << " at " << sfx[2];
                if (named) {
                    EXPECT_EQ(event, 75) << name;
                } else {
                    EXPECT_TRUE(event == 295 || event == 74) << name << ": " << event;
                    seen_295 += event == 295;
                    seen_74 += event == 74;
                }
            }
            if (!named) {
                // Both events have to turn up, with 74 the more frequent, in keeping with a draw
                // that picks 295 one time in three. A single draw could not show this.
                EXPECT_GT(seen_295, 0) << name;
                EXPECT_GT(seen_74, seen_295) << name;
            }
        }
    }
}

// The stoppage countdown moves once a tick, however many takes the tick holds.
TEST_F(Awards, TakesDoNotCountTheStoppageDown) {
    match_state.phase = PHASE_OPEN_PLAY;
    match_state.globals.stoppage_countdown = 100;
    set_ball_carrier(&team_player(0, 9));
    set_ball_carrier(&team_player(1, 9));
    EXPECT_EQ(match_state.globals.stoppage_countdown, 100);
    run_ai_tick();
    EXPECT_EQ(match_state.globals.stoppage_countdown, 99);
}

// Each kind of award chooses its own caption, and which official acts and in what state. The rest
// is common to them: the nearest player of the awarded side kicks, the nearest opponent stands on
// the mark, the carrier loses the ball and the counters go up by one. A state of 0 in the table
// means the official is not checked.
TEST_F(Awards, FreeKicksByKind) {
    struct Case {
        uint16_t kind;
        const char* text;
        int official_index;
        int official_state;
    };
    const Case cases[] = {
        {4, "<336><175><169><179><169><0><170>", FIELD_UMPIRE, 26},
        {6, "<329><175><169><179><169><0><170>", BOUNDARY_UMPIRE_1, 33},
        {7, "<333><175><169><179><169><0><170>", FIELD_UMPIRE, 17},
        {9, "<0><169><201>", FIELD_UMPIRE, 22},
        {10, "<340> Tully", FIELD_UMPIRE, 24},
        {11, "<337><0>", FIELD_UMPIRE, 26},
        {14, "<343><342> Tully", FIELD_UMPIRE, 22},
        {15, "<341> Tully", FIELD_UMPIRE, 22},
        {16, "<344><169>", FIELD_UMPIRE, 22},
        {5, "", FIELD_UMPIRE, 0},
    };
    // Runs the table under both clock directions, because the clock stamp is worked out
    // differently for each.
    for (const bool counting_up : {false, true}) {
        for (const Case& c : cases) {
            SetUp();
            if (counting_up) {
                match_state.clock.flags |= CLOCK_TIME_ON_PERIOD;
                match_state.clock.clock = 100;
                match_state.clock.clock_limit = 500;
            }
            // The mark is at x = 2000, so boundary umpire 1 is 2000 away along x and umpire 2 is
            // 7000. That makes umpire 1 the one expected for kind 6.
            official(BOUNDARY_UMPIRE_1).x = 0;
            official(BOUNDARY_UMPIRE_2).x = 9000;
            // The offender's name ends the captions that name him.
            team_player(1, 3).record = 1;
            std::memcpy(teams::database_store.players[0].bytes, "Tully", 6);
            match_state.mark = MarkPoint{2000, 0, 0, 2, 1, 0, 0, player_ref(1, 3)};
            // The ball starts with the penalised side, so the award has a carrier to take it from.
            set_ball_carrier(&team_player(1, 10));
            award_free_kick(nullptr, c.kind);
            // Team 0's nearest to (2000, 0) is slot 10 at (2000, 2000); team 1's the same slot.
            EXPECT_EQ(match_state.roles.set_kicker, player_ref(0, 10)) << c.kind;
            EXPECT_EQ(match_state.roles.man_on_mark, player_ref(1, 10)) << c.kind;
            EXPECT_EQ(match_state.teams[0].free_kicks, 1) << c.kind;
            EXPECT_EQ(team_player(0, 10).free_kicks, 1) << c.kind;
            EXPECT_EQ(match_state.phase, PHASE_FREE_KICK) << c.kind;
            EXPECT_EQ(match_state.mark.award_kind, c.kind);
            EXPECT_EQ(caption(), c.text) << c.kind;
            if (c.official_state != 0) {
                EXPECT_EQ(official(c.official_index).official_state, c.official_state) << c.kind;
            }
            // The stamp lies 62 ahead in the direction the clock runs: 100 + 62 when counting up,
            // and 14880 - 62 when counting down from the set-up's clock.
            EXPECT_EQ(match_state.phases.award_clock_stamp, counting_up ? 100 + 62 : 14880 - 62) << c.kind;
            EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER) << "the carrier drops the ball";
            EXPECT_EQ(match_state.phases.kicker_fetches, 1u);
            EXPECT_EQ(match_state.phases.stoppage_word, 1u);
        }
    }

    // A kicker named; nobody on the penalised side near: the kick goes on without a man on the mark.
    SetUp();
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
        team_player(1, slot).off_field = 1;
    match_state.mark = MarkPoint{2000, 0, 0, 2, 1, 0, 0, 0};
    award_free_kick(&team_player(0, 2), 7);
    // A kicker passed in takes the kick even though slot 10 is much nearer the spot: the search is
    // for a null kicker.
    EXPECT_EQ(match_state.roles.set_kicker, player_ref(0, 2));
    EXPECT_EQ(match_state.roles.man_on_mark, NO_PLAYER);
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);

    // Nobody of the awarded side to take it: the award is dropped.
    SetUp();
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
        team_player(0, slot).off_field = 1;
    match_state.mark = MarkPoint{2000, 0, 0, 2, 1, 0, 0, 0};
    // With no one able to kick, the award must leave no half-made state: no counter, no award
    // kind, no set kicker and no change of phase.
    award_free_kick(nullptr, 7);
    EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY);
    EXPECT_EQ(match_state.teams[0].free_kicks, 0);
    EXPECT_EQ(match_state.mark.award_kind, 0);
    EXPECT_EQ(match_state.roles.set_kicker, NO_PLAYER);
}

// A shot at goal (the match's last action a shot) that goes out on the full or through for a behind moves
// the kicker's morale by his temperament, 2 at 100; after any other kick it does not. A behind also lifts
// the whole scoring side by 2.
TEST_F(Awards, AMissedShotAtGoalMovesTheKickersMorale) {
    struct Case {
        bool behind; // else out on the full
        uint8_t last_action;
        int32_t morale_change;
    };
    // Action 17 is the shot. It is worth 2 out on the full and 4 for a behind, the latter being
    // his own 2 and the 2 his side gets. After action 49 a behind still brings the side's 2.
    const Case cases[] = {
        {false, 17, 2}, {false, 49, 0}, {false, 22, 0}, {true, 17, 4}, {true, 49, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& kicker = team_player(1, 3);
        kicker.record = 1;
        // Sets the temperament to 100, at which the change is 2. The record number above ties the
        // match player to this database entry.
        teams::set_rating_word(teams::database_store.players[0], 28, 100);
        kicker.morale = 50;
        match_state.ai.last_action = c.last_action;
        match_state.roles.last_kicker = ref_of(kicker);
        if (c.behind) {
            phase_flags.ball_kicked = 1;
            // The ball's position is fixed point, so the whole value is shifted up by 16. It lies
            // past the -x end of the ground.
            match_state.ball.x = -24700 << 16;
            set_match_phase(PHASE_BEHIND);
        } else {
            match_state.mark = MarkPoint{2000, 0, 0, 2, 1, 0, 0, ref_of(kicker)};
            award_free_kick(nullptr, AWARD_OUT_ON_THE_FULL);
        }
        EXPECT_EQ(kicker.morale, 50 + c.morale_change) << c.behind << " " << int{c.last_action};
    }
}

// Wherever the offence or the catch was, the kick is taken in the field of play: 1280 short of the goal
// lines and inside the boundary. A spot already there stays.
TEST_F(Awards, FreeKicksAndMarksAreTakenInTheFieldOfPlay) {
    enum class Paid { free_kick, mark, decision };
    struct Case {
        const char* name;
        Paid paid;
        int16_t x, y;
        int32_t want_x, want_y; // INT32_MIN: inside, not a set point
    };
    constexpr int32_t ANY = INT32_MIN;
    const Case cases[] = {
        {"free kick behind the +x goal line", Paid::free_kick, 25888, 0, 23282, 0},
        {"free kick far behind the -x goal line", Paid::free_kick, -27685, 1200, -23282, 1200},
        {"free kick in the goal square", Paid::free_kick, 24000, -300, 23282, -300},
        {"free kick over the side boundary", Paid::free_kick, 6000, 17000, ANY, ANY},
        {"free kick in the field", Paid::free_kick, 2000, 0, 2000, 0},
        {"mark over the goal line", Paid::mark, 24700, 500, 23282, 500},
        {"mark in the field", Paid::mark, -9000, 4000, -9000, 4000},
        {"decision against a man behind the goal", Paid::decision, 26000, -900, 23282, -900},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& own = team_player(0, 10);
        MatchPlayer& theirs = team_player(1, 10);
        switch (c.paid) {
        case Paid::free_kick:
            match_state.mark = MarkPoint{c.x, c.y, 0, 2, 1, 0, 0, 0};
            award_free_kick(nullptr, AWARD_RUN_TOO_FAR);
            break;
        case Paid::mark:
            own.x = c.x;
            own.y = c.y;
            // No kick is flagged, so this take pays no mark by itself and award_mark below is what
            // does.
            set_ball_carrier(&own);
            award_mark();
            break;
        case Paid::decision:
            theirs.x = c.x;
            theirs.y = c.y;
            match_state.roles.decision_subject = ref_of(theirs);
            match_state.mark.offender = ref_of(theirs);
            match_state.mark.pending_decision = DECISION_FREE_KICK;
            match_state.phase = PHASE_OPEN_PLAY;
            apply_pending_decision();
            break;
        }
        const MarkPoint& mark = match_state.mark;
        ASSERT_EQ(match_state.phase, c.paid == Paid::mark ? PHASE_MARK : PHASE_FREE_KICK) << c.name;
        // For a spot beyond the side boundary the exact point is not fixed by the test. It only
        // has to satisfy the general limits below.
        if (c.want_x != ANY) {
            EXPECT_EQ(mark.x, c.want_x) << c.name;
            EXPECT_EQ(mark.y, c.want_y) << c.name;
        }
        EXPECT_EQ(inside_field(mark.x, mark.y), 1) << c.name << " " << mark.x << " " << mark.y;
        // The boundary curves in, so the room along x shrinks as y grows. The limit for this y is
        // the half length there less 256, and never below zero where the ground has run out.
        EXPECT_LE(std::abs(mark.x), std::max(0, boundary_half_length(mark.y) - 256)) << c.name;
        EXPECT_LE(std::abs(mark.x), 23282) << c.name;
    }
}

// First the ball-up by mode and offender, then where the penalty puts the mark.
TEST_F(Awards, BallUpsAndTheFiftyMetrePenalty) {
    struct Case {
        uint16_t mode;
        bool offender;
        bool counted;
        const char* text;
    };
    // A ball-up is counted against a team, and announced by event 33, in modes 0 and 3 when there
    // is an offender. The caption belongs to mode 0 alone. The phase, the umpire's state and the
    // ruck list are the same in each case.
    const Case cases[] = {{0, true, true, "<0><169><334><335>"},
                          {0, false, false, ""},
                          {1, true, false, ""},
                          {2, true, false, ""},
                          {3, true, true, ""}};
    for (const Case& c : cases) {
        SetUp();
        presentation::reset_call_log();
        MatchPlayer* offender = c.offender ? &team_player(1, 4) : nullptr;
        start_ball_up(offender, c.mode);
        EXPECT_EQ(match_state.phase, PHASE_BALL_UP_CALLED);
        EXPECT_EQ(match_state.teams[1].ball_up_count, c.counted ? 1 : 0) << c.mode;
        EXPECT_EQ(presentation::call_log.last_commentary[0] == 33, c.counted) << c.mode;
        EXPECT_EQ(caption(), c.text) << c.mode;
        EXPECT_EQ(official(FIELD_UMPIRE).official_state, 21);
        EXPECT_NE(match_state.phases.ruck_lists[0][2], NO_PLAYER);
        EXPECT_EQ(match_state.phases.stoppage_word, 1u);
    }

    struct Penalty {
        int16_t x;
        int16_t y;
        uint8_t side;
        int16_t to_x;
        int16_t to_y;
    };
    // Side 2 is moved towards +x and side 1 towards -x, by 12800 on the centre line. From 11000
    // that gives 23800; from 15000 it would give 27800, so the mark stops at 24434 with y set to
    // 0.
    const Penalty penalties[] = {
        {0, 0, 2, 12800, 0},
        {0, 0, 1, -12800, 0},
        {15000, 0, 2, 24434, 0},
        {-15000, 3000, 1, -24434, 0},
        {11000, 0, 2, 23800, 0},
        // Landing exactly on 24434 is clamped to it (y 0); a unit short is not.
        {11684, 1000, 2, 24434, 0},
        {-11684, 1000, 1, -24434, 0},
        {11683, 1000, 2, 24433, 400},
        {-11683, 1000, 1, -24433, 400},
        // Off the centre line the mark moves along the bearing of (goal x, -y): towards the goal's end
        // and the centre line, less steeply than straight at the goal (that would be (21250, 2000)).
        {10000, 8000, 2, 22150, 4000},
        {-10000, -8000, 1, -22150, -4000},
    };
    for (const Penalty& p : penalties) {
        SetUp();
        match_state.mark = MarkPoint{p.x, p.y, 0, p.side, 0, 0, 0, 0};
        place_set_shot_mark();
        EXPECT_EQ(match_state.mark.x, p.to_x) << p.x;
        EXPECT_EQ(match_state.mark.y, p.to_y) << p.x;
    }
}

// The codes differ in whom they need. Codes 2 and 3 act on the decision's subject, while 4, 5, 10
// and 15 act on the offender. When that player is missing, the decision is cleared and play stays
// open. During a stoppage, phase 37 here, the decision is left pending and nothing changes.
TEST_F(Awards, PendingDecisions) {
    struct Case {
        uint16_t code;
        bool subject;
        bool offender;
        uint8_t phase;
        uint8_t phase_after;
        bool cleared;
    };
    const Case cases[] = {
        {2, true, false, 1, PHASE_CENTRE_RETURN, true}, {3, true, false, 1, PHASE_CENTRE_RETURN, true},
        {2, false, false, 1, PHASE_OPEN_PLAY, true},    {4, false, true, 1, PHASE_FREE_KICK, true},
        {4, false, false, 1, PHASE_OPEN_PLAY, true},    {5, false, true, 1, PHASE_BALL_UP_CALLED, true},
        {5, false, false, 1, PHASE_OPEN_PLAY, true},    {10, false, true, 1, PHASE_FREE_KICK, true},
        {15, false, true, 1, PHASE_FREE_KICK, true},    {15, false, false, 1, PHASE_OPEN_PLAY, true},
        {6, true, true, 1, PHASE_OPEN_PLAY, true},      {4, false, true, 37, 37, false},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = c.phase;
        match_state.mark.pending_decision = c.code;
        match_state.mark.offender = c.offender ? player_ref(1, 4) : NO_PLAYER;
        match_state.roles.decision_subject = c.subject ? player_ref(1, 4) : NO_PLAYER;
        apply_pending_decision();
        EXPECT_EQ(match_state.phase, c.phase_after) << c.code;
        EXPECT_EQ(match_state.mark.pending_decision == 0, c.cleared) << c.code;
        // The offender is from team 1, so the award must go to side 2, which is team 0.
        if (c.phase_after == PHASE_FREE_KICK || c.phase_after == PHASE_BALL_UP_CALLED) {
            EXPECT_EQ(match_state.mark.side_awarded, 2) << c.code;
        }
        // Code 2 goes the other way round: it is counted for team 0, but the subject's own side 1
        // is awarded the ball, which is placed at his x. Code 3 is counted for team 1 and uses
        // another umpire state.
        if (c.code == 2 && c.subject) {
            EXPECT_EQ(match_state.teams[0].decision_count, 1);
            EXPECT_EQ(match_state.mark.side_awarded, 1);
            EXPECT_EQ(official(FIELD_UMPIRE).official_state, 16);
            EXPECT_EQ(whole(match_state.ball.x), team_player(1, 4).x);
        }
        if (c.code == 3 && c.subject) {
            EXPECT_EQ(match_state.teams[1].decision_count, 1);
            EXPECT_EQ(official(FIELD_UMPIRE).official_state, 25);
        }
    }
}

TEST_F(Awards, NothingButTheTimeUpFlagOnceThePeriodIsOver) {
    using Award = void (*)();
    // The lambdas capture nothing, so they convert to plain function pointers and differing calls
    // can share one loop.
    const Award awards[] = {[] { award_free_kick(nullptr, 7); }, [] { award_mark(); },
                            [] { start_ball_up(&team_player(1, 2), 0); }, [] { place_set_shot_mark(); }};
    for (const Award award : awards) {
        SetUp();
        match_state.clock.clock = 0;
        match_state.clock.clock_limit = 0;
        match_state.mark = MarkPoint{2000, 0, 0, 2, 1, 0, 0, 0};
        // Gives award_mark a carrier to pay, so that its doing nothing is due to the clock and not
        // to a missing player.
        set_ball_carrier(&team_player(0, 5));
        award();
        EXPECT_EQ(match_state.globals.time_up, 1u);
        EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY);
        // place_set_shot_mark would have moved this mark 12800 units towards the goal, so the
        // unchanged 2000 shows that it stopped at the clock check.
        EXPECT_EQ(match_state.mark.x, 2000);
        EXPECT_EQ(match_state.teams[0].free_kicks, 0);
        EXPECT_EQ(team_player(0, 5).marks, 0);
    }
    // Some time on still owed: the period is not over.
    SetUp();
    match_state.clock.clock = 0;
    // A clock at 0 is not enough to end the period: with a limit of 50 the same free kick is paid.
    match_state.clock.clock_limit = 50;
    match_state.mark = MarkPoint{2000, 0, 0, 2, 1, 0, 0, 0};
    award_free_kick(nullptr, 7);
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);
}

TEST_F(Awards, RoleListsAndTheManOnTheMark) {
    // A role number names the player's slot, so role 0 leads to slot 4 and role 2 to slot 9. The
    // list keeps its gap at role 1 and does not close up.
    match_state.teams[0].role_numbers[0] = 4;
    match_state.teams[0].role_numbers[2] = 9;
    // A mark left over from an earlier restart. Building the list has to clear it, or player 7
    // would still count as having a role beside player 9.
    team_player(0, 7).restart_role = 1;
    PlayerRef list[4];
    list_role_players(0, list);
    EXPECT_EQ(list[0], player_ref(0, 4));
    EXPECT_EQ(list[1], NO_PLAYER);
    EXPECT_EQ(list[2], player_ref(0, 9));
    EXPECT_EQ(team_player(0, 7).restart_role, 0);
    EXPECT_EQ(team_player(0, 9).restart_role, 1);

    MatchPlayer& first = team_player(1, 2);
    first.anim_index = 40;
    set_man_on_mark(&first);
    EXPECT_EQ(match_state.roles.man_on_mark, ref_of(first));
    // Becoming the man on the mark does not touch his animation. It is when another takes over
    // that the first is sent into the finishing animation, at speed 4.
    EXPECT_EQ(first.anim_index, 40u);
    set_man_on_mark(&team_player(1, 3));
    EXPECT_EQ(first.anim_index, ANIM_MARK_SPOIL_FINISH);
    EXPECT_EQ(first.anim_speed, 4.0);
    // The nearest opponent to the ball at (0, 0), with the benches seated far off.
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = FIELD_POSITIONS; slot < match_state.globals.player_count_per_team; ++slot)
            team_player(t, slot).x = 20000;
    update_player_distances();
    EXPECT_EQ(get_first_opponent_entry(team_player(0, 0)), team_player(1, 9).ball_distance);
    EXPECT_GT(team_player(1, 9).ball_distance, 0);
    match_state.lists.player_array_count = 0;
    // With the player list empty there is no opponent to report, and the answer is 32767, the
    // largest 16-bit distance, so that a caller looking for someone near finds nobody.
    EXPECT_EQ(get_first_opponent_entry(team_player(0, 0)), 32767);
}

} // namespace
