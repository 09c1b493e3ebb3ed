/*
 * Decides when a period ends, and takes goals, behinds and kick-ins from one match phase to the
 * next. keep_match_time watches the clock and calls end_period, which starts time on, sounds the
 * siren or ends the match. check_score turns the ball's scoring bits into a phase, and handle_goal
 * and handle_behind wait for the ball to settle before they set the mark. The kick-in functions
 * then pick the man on the mark, launch the chosen plan and time the kick to the lead's run. All
 * of them work on match_state, and the kick-in steps depend on mark.side_awarded being set first.
 */
#include "match/timekeeping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/string_ids.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/captions.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/hud_state.h"
#include "match/interchange.h"
#include "match/match_events.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/sides.h"
#include "match/stoppages.h"
#include "players/human_control.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

// These bits are cleared together once a score is dealt with, so that check_score does not act on
// the same score again.
constexpr uint16_t BALL_SCORING_BITS = BALL_HIT_GOAL_POST | BALL_GOAL | BALL_BEHIND | BALL_HIT_BEHIND_POST;
constexpr int32_t SIREN = 13;
constexpr int32_t SETTLED_HEIGHT = 256;

// step_quarter_clock raises the limit while globals.time_on is set, so a limit above zero is time
// still to be played after the countdown.
bool time_on_owed() {
    return match_state.clock.clock_limit > 0;
}

bool scores_differ() {
    return match_state.teams[0].score != match_state.teams[1].score;
}

// The list holds at most seven words, because the eighth place is needed for the end marker.
void period_caption(std::initializer_list<uint16_t> words) {
    uint16_t list[8];
    int n = 0;
    for (const uint16_t word : words)
        list[n++] = word;
    list[n] = base::WORD_LIST_END;
    show_word_caption(2, list);
}

// Turns a finished countdown into a count up from 0. Deadlines change sign to match: one set 1240
// ticks ahead at clock 100 is -1140, and after the 100 ticks down to 0 it has 1140 left, which is
// the count-up value it becomes.
void start_time_on() {
    MatchClock& clock = match_state.clock;
    for (MatchTeam& team : match_state.teams)
        team.kick_deadline = -team.kick_deadline;
    // A kick-in under way keeps its moments too: left counting down, its kick time would send the leads
    // back to their places and hold the kick to its deadline's last tick.
    match_state.umpire.kick_time = -match_state.umpire.kick_time;
    match_state.umpire.kickin_deadline = -match_state.umpire.kickin_deadline;
    period_word = 3;
    clock.clock = 0;
    clock.flags = (clock.flags | CLOCK_TIME_ON_PERIOD) & ~CLOCK_STOPPED;
}

// The siren: the ball let go, the clock stopped, and the next phase.
void sound_siren(uint8_t phase, int32_t period_commentary) {
    MatchBall& ball = match_state.ball;
    // A ball in hand is taken from its holder and stopped dead; a loose ball keeps its speed
    // through the siren.
    if (match_state.roles.ball_carrier != NO_PLAYER || match_state.roles.ball_official != NO_PLAYER) {
        set_ball_carrier(nullptr);
        ball.vx = ball.vy = ball.vz = 0;
    }
    MatchClock& clock = match_state.clock;
    // Dropping the time-on flag ends the count up, and the stopped flag makes keep_match_time
    // return at once, so the siren does not sound again on the next tick.
    clock.flags = (clock.flags & ~CLOCK_TIME_ON_PERIOD) | CLOCK_STOPPED;
    period_word = 3;
    sound_events.play_sfx(SIREN, 0, 127);
    if (period_commentary >= 0)
        commentary_events.play_commentary(period_commentary, -1, -1, -1, -1, 500);
    set_match_phase(phase);
}

// The match is over: full time.
void full_time(int32_t period_commentary) {
    period_caption({202, base::WORD_JOIN, 203});
    commentary_events.play_commentary(65, -1, -1, -1, -1, 500);
    sound_siren(PHASE_END_CODE_0, period_commentary);
}

// A loose ball counts as settled as soon as it is at or below the height limit, even if it is
// still moving. This keeps the goal and behind handlers from waiting for it to stop rolling.
bool ball_settled() {
    const MatchBall& ball = match_state.ball;
    return (ball.state & BALL_AT_REST) != 0 || match_state.roles.ball_carrier != NO_PLAYER ||
           match_state.roles.ball_official != NO_PLAYER || whole(ball.z) <= SETTLED_HEIGHT;
}

// If the reference names no player, team and guernsey both go out as -1.
void name_commentary(int32_t event, PlayerRef who) {
    const MatchPlayer* player = player_at(who);
    commentary_events.play_commentary(event, player != nullptr ? player->team_index : -1,
                                      player != nullptr ? player->guernsey : -1, -1, -1, 1);
}

void goal_commentary(const MatchPlayer& kicker) {
    // The saved phase is in the low byte of the word, so the rest is masked off before comparing.
    if ((match_state.phases.saved_phase_word & 0xFF) == PHASE_FREE_KICK)
        return;
    const MatchTeam& team = match_state.teams[kicker.team_index];
    const teams::TeamRecord* club = teams::team_record(team.db_team);
    const int32_t sample =
        commentary_events.find_name_sample_slot(club != nullptr ? club->index : -1, kicker.guernsey);
    // With a recorded name, about half the goals get the name and a team line, and the others a
    // name line that differs for the captain. Without one, event 49 is followed by an extra line
    // only when the margin matches the saved close-game state.
    if (sample >= 0) {
        if ((lfsr_random() & 1) != 0) {
            name_commentary(49, ref_of(kicker));
            // The team lines are numbered from the team's name word: a word of 10 plays event 308.
            commentary_events.play_commentary(team_name_word(kicker.team_index) + 298, -1, -1, -1, -1, 1);
        } else if (team.captain == ref_of(kicker)) {
            name_commentary(57, ref_of(kicker));
        } else {
            name_commentary(56, ref_of(kicker));
            commentary_events.play_commentary(217, -1, -1, -1, -1, 1);
        }
        return;
    }
    name_commentary(49, ref_of(kicker));
    if (close_game_margin(1) == match_state.phases.close_game_state)
        commentary_events.play_commentary((lfsr_random() & 1) != 0 ? 214 : 218, -1, -1, -1, -1, 1);
}

void scoring_caption(uint16_t first, const MatchPlayer* scorer) {
    const uint16_t words[] = {first,           base::WORD_JOIN,    176, base::WORD_JOIN, 199,
                              base::WORD_JOIN, base::WORD_LIST_END};
    show_named_caption(2, words, scorer, false);
}

// Sets a deadline the given ticks ahead, in the direction the clock runs. For 1240 ticks at clock
// 3000, it is 1760 counting down and 4240 counting up. A countdown deadline may fall below zero,
// and start_time_on then carries it over. mark.side_awarded must be set already.
void set_awarded_deadline(int32_t ticks) {
    MatchTeam& team = match_state.teams[team_of_side(match_state.mark.side_awarded)];
    const MatchClock& clock = match_state.clock;
    team.kick_deadline =
        (clock.flags & CLOCK_TIME_ON_PERIOD) != 0 ? clock.clock + ticks : clock.clock - ticks;
}

} // namespace

// Ends the period when the clock has run out, or on a changed score when the next score decides,
// and then swaps the live and paused flags to suit the phase. It does nothing while the clock is
// stopped or in either stopping phase.
void keep_match_time() {
    MatchClock& clock = match_state.clock;
    const uint8_t phase = match_state.phase;
    if ((clock.flags & CLOCK_STOPPED) != 0 || phase == PHASE_STOPPING_CODE_0 ||
        phase == PHASE_STOPPING_CODE_2)
        return;
    const bool counting_up = (clock.flags & CLOCK_TIME_ON_PERIOD) != 0;
    // Counting up, the end is the limit; counting down, it is zero, and the limit then only tells
    // whether time on follows.
    const bool expired = counting_up ? clock.clock >= clock.clock_limit : clock.clock < 1;
    const bool next_score = (clock.flags & CLOCK_NEXT_SCORE_ENDS) != 0;
    if (expired || (next_score && scores_differ())) {
        // Game type 0 has no periods to end: the low 16 flag bits are cleared and the leave flag
        // is set instead.
        if (teams::game_type == 0) {
            clock.flags = (clock.flags & ~0xFFFFu) | MATCH_FLAG_LEAVE_MENU;
        } else if (next_score) {
            end_period();
        } else if (is_ball_dead() != 0) {
            // Time on starts even during a stoppage; the siren waits for live play.
            if (!counting_up && time_on_owed())
                end_period();
        } else if (phase != PHASE_END_CODE_2 && phase != PHASE_END_CODE_0 && phase != PHASE_PERIOD_BREAK) {
            // period_start is raised only when the period really ends, not when this call is about
            // to start time on.
            if (counting_up || !time_on_owed())
                match_state.conditions.period_start = 1;
            end_period();
        }
    }
    // The phase is read afresh here, because end_period may have changed it since the copy above
    // was taken.
    switch (match_state.phase) {
    case 11:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 22:
    case 23:
    case 24:
    case 39:
    case 52:
    case 57:
    case 58:
        // Only a live clock is marked paused, so the default branch resumes just what was paused;
        // a clock with neither flag is left alone.
        if ((clock.flags & CLOCK_LIVE) != 0)
            clock.flags = (clock.flags & ~CLOCK_LIVE) | CLOCK_PAUSED;
        return;
    default:
        // Resuming also waits for the HUD latch to be zero.
        if (hud_latch_word == 0 && (clock.flags & CLOCK_PAUSED) != 0)
            clock.flags = (clock.flags & ~CLOCK_PAUSED) | CLOCK_LIVE;
        return;
    }
}

// Chooses what follows the period named by the low three flag bits: 1, 2 or 4, tested in that
// order, with none of them meaning the last period. In each case owed time on is played before the
// siren, except when the next score decides the match.
void end_period() {
    MatchClock& clock = match_state.clock;
    const uint32_t flags = clock.flags;
    // A time-on period that runs out ends as its own period does, with no more time on (ended as the match
    // is, the first quarter's time on would end the match).
    const bool owed = (flags & CLOCK_TIME_ON_PERIOD) == 0 && time_on_owed();
    // Extra time uses the same period bits as normal play, so this flag tells an extra first or
    // second period from an ordinary one.
    const bool extra = (flags & CLOCK_EXTRA_PERIOD) != 0;
    constexpr uint16_t J = base::WORD_JOIN;
    if ((flags & 1) != 0) {
        // This is tested before owed time on, so a deciding score ends the match at once.
        if ((flags & CLOCK_NEXT_SCORE_ENDS) != 0) {
            full_time(59);
        } else if (owed) {
            start_time_on();
        } else if (extra) {
            period_caption({345});
            sound_siren(PHASE_PERIOD_BREAK, 59);
        } else {
            period_caption({202, J, base::WORD_QUARTER_TIME});
            sound_siren(PHASE_PERIOD_BREAK, 59);
        }
    } else if ((flags & 2) != 0) {
        if (owed) {
            start_time_on();
        } else if (!extra) {
            period_caption({202, J, 207});
            sound_siren(PHASE_END_CODE_2, 61);
        } else if (scores_differ()) {
            full_time(61);
        } else {
            // Scores still level after the second extra period: from here keep_match_time ends
            // play as soon as the scores differ, whatever the clock says.
            clock.flags |= CLOCK_NEXT_SCORE_ENDS;
            period_caption({346});
            sound_siren(PHASE_END_CODE_2, 61);
        }
    } else if ((flags & 4) != 0) {
        if (owed) {
            start_time_on();
        } else {
            period_caption({202, J, 339});
            commentary_events.play_commentary(63, -1, -1, -1, -1, 500);
            sound_siren(PHASE_PERIOD_BREAK, -1);
        }
    } else {
        if (owed) {
            start_time_on();
        } else if (teams::match_settings.drawn_matches_go_on != 0 && !scores_differ()) {
            period_caption({347});
            // A drawn match goes on by setting this flag, which changes how the branches for bits
            // 1 and 2 end their periods.
            clock.flags |= CLOCK_EXTRA_PERIOD;
            sound_siren(PHASE_END_CODE_2, -1);
        } else {
            full_time(-1);
        }
    }
}

// Tests the post first, then the goal, then the behind, and acts on the first bit found. A ball
// carrying both the goal-post and goal bits therefore goes to the behind phase. No points are
// added here; handle_goal adds the goal's.
void check_score() {
    MatchBall& ball = match_state.ball;
    const BallRoles& roles = match_state.roles;
    if ((ball.state & BALL_HIT_GOAL_POST) != 0) {
        if (roles.last_kicker != NO_PLAYER) {
            commentary_events.play_commentary(-3, -1, -1, -1, -1, 0);
            clear_pending_commentary();
            name_commentary(55, roles.last_kicker);
        }
        set_match_phase(PHASE_BEHIND);
        return;
    }
    if ((ball.state & BALL_GOAL) != 0) {
        clear_pending_commentary();
        MatchPlayer* kicker = player_at(roles.last_kicker);
        const bool kicked = (ball.state & (BALL_AIMED_KICK | 0x01)) != 0;
        // A goal needs a ball that was kicked, a known kicker with a team, and an active ball. If
        // one of these is lacking, the ball goes to the behind phase, and the comment names the
        // holder or, failing him, the previous one.
        if (!kicked || kicker == nullptr || kicker->team_index < 0 || (ball.flags & BALL_FLAG_ACTIVE) == 0) {
            commentary_events.play_commentary(-3, -1, -1, -1, -1, 0);
            const PlayerRef named =
                roles.ball_carrier != NO_PLAYER ? roles.ball_carrier : roles.previous_carrier;
            if (named != NO_PLAYER)
                name_commentary(54, named);
            set_match_phase(PHASE_BEHIND);
            return;
        }
        const int32_t x = whole(ball.x);
        // A ball standing still in x travels towards neither goal.
        const bool towards_minus = ball.vx < 0;
        const bool towards_plus = ball.vx > 0;
        // Side 1 scores at the minus end. For its kicker, a ball at x -50 with negative vx is a
        // goal, and one at x 50 with positive vx is a behind. Position and direction must agree.
        const bool own_goal_end = kicker->side == 1 ? x < 0 && towards_minus : x > 0 && towards_plus;
        const bool other_end = kicker->side == 1 ? x > 0 && towards_plus : x < 0 && towards_minus;
        if (own_goal_end) {
            goal_commentary(*kicker);
            set_match_phase(PHASE_GOAL);
        } else if (other_end) {
            set_match_phase(PHASE_BEHIND);
        } else {
            // The ball is at neither end, or its direction does not fit its position: the bits are
            // dropped and play goes on in the same phase.
            ball.state &= static_cast<uint16_t>(~BALL_SCORING_BITS);
        }
        return;
    }
    if ((ball.state & BALL_BEHIND) != 0) {
        commentary_events.play_commentary(-3, -1, -1, -1, -1, 0);
        if (roles.last_kicker != NO_PLAYER)
            name_commentary(53, roles.last_kicker);
        set_match_phase(PHASE_BEHIND);
    }
}

// Runs in two stages. Until the ball settles it just marks time on, flushes the commentary and
// notes the end; the call that finds it settled adds the score, places the ball at the centre and
// changes the phase, so the points are added along with leaving the goal phase.
void handle_goal() {
    // While this is set, step_quarter_clock adds to the limit, which is how the stoppage is paid
    // back as time on.
    match_state.globals.time_on = 1;
    // The listed events stay in the queue; anything else pending is flushed now.
    const int32_t queued = commentary_queue.pending.event;
    if (queued != 1 && queued != 2 && queued != 4 && queued != 7 && queued != 9 && queued != 10 &&
        queued != 11 && queued != 12)
        flush_pending_commentary();
    MatchBall& ball = match_state.ball;
    match_state.phases.scoring_end = whole(ball.x) < 1 ? 1 : 2;
    if (!ball_settled())
        return;
    MarkPoint& mark = match_state.mark;
    mark.x = mark.y = 0;
    MatchPlayer* kicker = player_at(match_state.roles.last_kicker);
    // Without a known kicker no points are added and the mark's sides stay as they were, but the
    // restart still goes ahead.
    if (kicker != nullptr && kicker->team_index >= 0) {
        mark.side_penalised = kicker->side;
        mark.side_awarded = other_side(kicker->side);
        MatchTeam& team = match_state.teams[kicker->team_index];
        team.score = static_cast<int16_t>(team.score + 6);
        ++team.goals;
        ++kicker->goals;
    }
    ball.state &= static_cast<uint16_t>(~BALL_SCORING_BITS);
    scoring_caption(182, kicker);
    match_state.phases.stoppage_word = 1;
    place_ball(0, 0);
    set_match_phase(PHASE_CENTRE_RETURN);
}

// Returns false while the ball is still in the air, and true once the mark is set for the kick-in.
// It changes neither the score nor the phase, which leaves both to its caller.
bool handle_behind() {
    match_state.globals.time_on = 1;
    MatchBall& ball = match_state.ball;
    match_state.phases.scoring_end = whole(ball.x) < 1 ? 1 : 2;
    const MatchPlayer* scorer = player_at(match_state.roles.goal_scorer);
    const uint8_t previous = match_state.previous_phase;
    if (scorer != nullptr && scorer->side == 2 && match_state.phases.scoring_end == 1 && previous != 8 &&
        previous != 42 && previous != 56 && get_first_opponent_entry(*scorer) >= 401 &&
        (lfsr_random() & 1) != 0)
        name_commentary(12, ref_of(*scorer));
    if (!ball_settled())
        return false;
    MarkPoint& mark = match_state.mark;
    const bool minus_end = whole(ball.x) < 1;
    // The side defending that end gets the kick-in: a ball at x -22600 awards side 2, penalises
    // side 1 and puts the mark at -22514.
    mark.side_awarded = minus_end ? 2 : 1;
    mark.side_penalised = minus_end ? 1 : 2;
    mark.x = static_cast<int16_t>(minus_end ? -22514 : 22514);
    mark.y = 0;
    // The caption is shown only if the scorer belongs to the side that was attacking this end.
    if (scorer != nullptr && scorer->side == mark.side_penalised)
        scoring_caption(332, scorer);
    ball.state &= static_cast<uint16_t>(~BALL_SCORING_BITS);
    return true;
}

// Sets the mark, the man on it and the deadline, and moves to the kick-in phase once the ball is
// low. While the ball is higher the phase stays, so the work here must bear being repeated with
// the same result.
void prepare_kickin() {
    MatchBall& ball = match_state.ball;
    ball.state &= static_cast<uint16_t>(~BALL_SCORING_BITS);
    hud_events.stop_kick_power();
    if (period_time_up())
        match_state.globals.time_up = 1;
    match_state.phases.stoppage_word = 1;
    MarkPoint& mark = match_state.mark;
    const int awarded = team_of_side(mark.side_awarded);
    const uint16_t words[] = {316, base::WORD_JOIN, team_name_word(awarded), base::WORD_LIST_END};
    show_word_caption(2, words);
    mark.y = 0;
    mark.x = static_cast<int16_t>(mark.side_awarded == 1 ? 20978 : -20978);

    // The man on the mark: the penalised player whose kick-out spot is nearest the kick-out point.
    const int penalised = 1 - awarded;
    const MatchTeam& team = match_state.teams[penalised];
    MatchPlayer* best = nullptr;
    int64_t best_distance = 0;
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        MatchPlayer& player = team_player(penalised, slot);
        int32_t x = 0;
        int32_t y = 0;
        // Players off the field, being swapped or busy are passed over, as are those whose
        // position has no point in the table.
        if (player.off_field != 0 || in_swap_list(player) != 0 || player.busy != 0 ||
            !table_point(kickout_table_of(team), player.position, x, y))
            continue;
        // Only formation tables are kept turned for their team; the set plays' lists are written for side 2.
        if (!is_formation_table(kickout_table_of(team)) && player.side == 1) {
            x = -x;
            y = -y;
        }
        // The penalised side stands at the end it attacks: side 2 measures from x 20480, where
        // side 1 kicks in.
        const int64_t dx = x - int64_t{player.side == 2 ? 20480 : -20480};
        // The squares need 64 bits: 40960 squared is already 1677721600, and a large y would carry
        // the sum past a 32-bit integer.
        const int64_t distance = dx * dx + int64_t{y} * y;
        // On equal distances the lower slot keeps the job, so repeated calls do not switch between
        // two men.
        if (best == nullptr || distance < best_distance) {
            best = &player;
            best_distance = distance;
        }
    }
    // A man left over from an earlier choice is released, unless he is already idle or finishing
    // his spoil.
    if (MatchPlayer* previous = player_at(match_state.roles.man_on_mark);
        previous != nullptr && previous != best && previous->anim_index != ANIM_IDLE &&
        previous->anim_index != ANIM_MARK_SPOIL_FINISH)
        release_man_on_mark(*previous);
    match_state.roles.man_on_mark = best != nullptr ? ref_of(*best) : NO_PLAYER;
    advance_restart_rotation();

    // The ball record keeps no rest counter, so the ball coming below 512 is the whole test.
    if (whole(ball.z) < 512) {
        const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        const int32_t bx = whole(ball.x);
        const int32_t by = whole(ball.y);
        bool umpire_fetches = false;
        if (kicker != nullptr) {
            const int32_t own_goal = mark.side_awarded == 1 ? GOAL_LINE_X : -GOAL_LINE_X;
            const int32_t to_kicker = octagonal_distance(kicker->x - bx, kicker->y - by);
            const int32_t to_first =
                octagonal_distance(official(BOUNDARY_UMPIRE_1).x - bx, official(BOUNDARY_UMPIRE_1).y - by);
            const int32_t to_second =
                octagonal_distance(official(BOUNDARY_UMPIRE_2).x - bx, official(BOUNDARY_UMPIRE_2).y - by);
            // An umpire fetches only if all the tests hold. With the kicker 3000 away, the umpires
            // at 1500 and 2800 and the goal 5000 away, he does; with the kicker at 2500, the
            // kicker goes himself. With no kicker known, the flag below is set to 1.
            umpire_fetches = to_kicker > 2560 && octagonal_distance(own_goal - bx, by) > 3840 &&
                             to_kicker > to_first && to_kicker > to_second;
        }
        // Set afresh: a free kick's fetching kicker must not send every later kick-in's kicker too.
        match_state.phases.kicker_fetches = umpire_fetches ? 0 : 1;
        set_match_phase(PHASE_KICKIN);
    }
    // Each call moves the deadline on, so the 1240 ticks count from the last call, the one that
    // found the ball low.
    set_awarded_deadline(1240);
}

namespace {

// Where the kick-in goes by the plan: a computer kicker gets his aim point and kick type, a human one the
// kick meter's type, range and bearing.
void aim_kickin(MatchPlayer& kicker, int plan) {
    UmpireState& umpire = match_state.umpire;
    const bool human = umpire.human_kicker != 0;
    KickMeter& meter = hud_state.kick_meter;
    switch (plan) {
    case 0:
    case 3:
        if (human) {
            players::start_kick_aim(kicker, 43, 0);
            meter.aim_distance = 8960;
            meter.aim_direction = kicker.side == 2 ? 64 : 192;
        } else {
            // The aim is 8960 towards the centre from the kicker's own end, on the middle line:
            // from x -20978 it is -12018.
            umpire.aim_x = clamp16(kicker.x + (kicker.x < 0 ? 8960 : -8960));
            umpire.aim_y = 0;
            umpire.aim_height = 32;
            kicker.kick_kind = plan == 0 ? 43 : 42;
        }
        return;
    case 2: {
        // At the key player's role point, the first of the plan's list.
        const uint8_t key = kickin_role_slot(2, 0);
        int32_t x = 0;
        int32_t y = 0;
        // With no key player or no point for him, the aim and the meter are left as they were.
        if (key == NO_SLOT || !table_point(KICKOUT_TABLE_REF + 2, 0, x, y))
            return;
        // The list is written for side 2, so side 1 uses the point turned through the centre.
        if (kicker.side == 1) {
            x = -x;
            y = -y;
        }
        const int32_t distance = hypot_int(x - kicker.x, y - kicker.y);
        if (human) {
            players::start_kick_aim(kicker, 43, 0);
            const teams::PlayerRecord* record = teams::player_record(kicker.record);
            const int32_t kicking = record != nullptr ? teams::rating_word(*record, 20) : 0;
            // The reach is capped by the kicker's rating: 0 allows 8960, 100 allows 10967 and 255
            // allows 14080. A nearer target keeps its own distance.
            meter.aim_distance = std::min(distance, 7680 + kicking * 5120 / 255 + 1280);
            meter.aim_direction = angle_to(x - kicker.x, y - kicker.y);
        } else {
            umpire.aim_x = clamp16(x);
            umpire.aim_y = clamp16(y);
            umpire.aim_height = 32;
            kicker.kick_kind = 43;
        }
        return;
    }
    // These plans kick to a running lead, so the aim is not known yet; kickin_lead_timing sets it
    // for a computer kicker and starts the power meter for a human.
    case 1:
    case 4:
    case 5:
    case 6:
        if (!human)
            kicker.kick_kind = 42;
        return;
    default:
        if (human)
            players::start_kick_aim(kicker, 43, 0);
        return;
    }
}

} // namespace

// Each plan has two neighbouring phases: 59 and 60 give plan 1, and 69 and 70 give plan 6. Other
// phases give -1, including 71, where plan 0 goes.
int kickin_plan_of_phase(uint8_t phase) {
    return phase >= 59 && phase <= 70 ? (phase - 59) / 2 + 1 : -1;
}

// Launches the kick-in plan once it is ready. Until then it returns early and leaves the phase
// alone, so it can be called again. The order matters at the end: roles are placed from the chosen
// patterns before the pattern is reset, and the kick is aimed before the phase changes.
void kickin_set_up() {
    const MarkPoint& mark = match_state.mark;
    const int kicking = team_of_side(mark.side_awarded);
    MatchTeam& team = match_state.teams[kicking];
    UmpireState& umpire = match_state.umpire;
    // Set before the early returns, because aim_kickin and kickin_lead_timing both branch on it.
    umpire.human_kicker = team_is_human(team) ? 1 : 0;
    MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    // Anyone but the set kicker has to give up the ball.
    if (match_state.roles.ball_carrier != NO_PLAYER &&
        match_state.roles.ball_carrier != match_state.roles.set_kicker)
        set_ball_carrier(nullptr);
    if (match_state.globals.stoppage_countdown == 0)
        camera_events.request_stoppage_camera(mark.side_awarded == 1 ? 22002 : -22002, 256, 0, 80, 7);
    // The plan table waits for the team AI to have chosen a plan.
    if (team.plan.ready == 0)
        return;
    // A human side may confirm its set play before its kicker has fetched the ball: the play waits until
    // he stands with it in the square, as a computer side's choice does. Launched earlier, the kicker
    // walked to his spot without it and the ball lay where it went out until the kick's time ran out.
    if (team_is_human(team) &&
        (kicker == nullptr || match_state.roles.ball_carrier != match_state.roles.set_kicker ||
         kicker->arrived == 0 || !players::in_kickin_square(*kicker) || player_speed(*kicker) != 0))
        return;
    camera_events.set_camera_look_point(mark.side_awarded == 1 ? 27122 : -27122, 4352, 0, 5000, 5000, 5000);
    for (MatchTeam& each : match_state.teams)
        each.plan.launched = 0;
    if (!team_is_human(team)) {
        const MatchClock& clock = match_state.clock;
        // A computer side gets 248 ticks from the launch: at clock 1000 counting down, the
        // deadline is 752. A human side's deadline is not touched here.
        umpire.kickin_deadline =
            (clock.flags & CLOCK_TIME_ON_PERIOD) != 0 ? clock.clock + 248 : clock.clock - 248;
    }
    static constexpr uint8_t NEXT[8] = {71, 59, 61, 63, 65, 67, 69, 73};
    const int plan = team.plan.number;
    // A plan number outside the table gets no set play: the default aim is used and the kicker
    // walks back.
    if (plan < 0 || plan > 7) {
        if (kicker != nullptr)
            aim_kickin(*kicker, plan);
        match_state.globals.stoppage_countdown = 0;
        set_match_phase(PHASE_KICKIN_WALK_BACK);
        return;
    }
    if (plan == 7) {
        match_state.phases.kickin_set_play = 0;
        set_match_phase(PHASE_KICKIN_NO_PLAN);
        return;
    }
    // The teams' kick-out tables stay their formations: those are read by player position (the set
    // positions, the man on the mark), while the chosen lists are read by role, for side 2, and each
    // chosen role player is sent to his point by the role placement here.
    const int other = 1 - kicking;
    // The pattern is clamped because it picks one of the kick-out tables; 0 stands in for anything
    // negative.
    place_kickout_roles(kicking, std::clamp<int>(team.plan.pattern, 0, KICKOUT_KINDS - 1));
    place_restart_roles(other, std::clamp<int>(match_state.teams[other].plan.pattern, 0, KICKOUT_KINDS - 1));
    team.plan.launched = 0;
    // Placement has used the pattern up. From here the same field is the index of the lead to kick
    // to, which kickin_lead_timing reads, and it starts at the first.
    team.plan.pattern = 0;
    match_state.phases.kickin_set_play = 1;
    if (kicker != nullptr)
        aim_kickin(*kicker, plan);
    set_match_phase(NEXT[plan]);
}

// Works out when to kick so that the ball and the lead meet. A computer kicker gets a start time,
// a delay and an aim point; a human gets the delay through the power meter.
void kickin_lead_timing() {
    UmpireState& umpire = match_state.umpire;
    // This must be set before kickin_lead_delay is called, since that adds it to the run time.
    umpire.lead_delay = 62;
    const uint8_t phase = match_state.phase;
    const int kicking = team_of_side(match_state.mark.side_awarded);
    // In phase 65 role player 0 is skipped: index 0 sends role player 1 to point 0.
    const int index = match_state.teams[kicking].plan.pattern;
    // The lead runs to the point the plan index picks: role player k to point k, in phase 65 the role
    // players after the first.
    const uint8_t lead_slot = kickin_role_slot(kickin_plan_of_phase(phase), index + (phase == 65 ? 1 : 0));
    int32_t x = 0;
    int32_t y = 0;
    // If there is no such role player or no point for the index, the kick time and the aim stay as
    // they were.
    if (lead_slot == NO_SLOT || !kickin_lead_point(static_cast<uint8_t>(phase + 1), index, x, y))
        return;
    const MatchPlayer& lead = team_player(kicking, lead_slot);
    if (umpire.human_kicker == 0) {
        umpire.kick_time = match_state.clock.clock;
        // This call also fills kickin_target_x and kickin_target_y, already turned for the side,
        // so it has to come before the aim is copied from them below.
        umpire.kick_delay = kickin_lead_delay(lead, x, y);
        // The kick is timed for the lead's point, so it goes there: his aim point is otherwise whatever
        // an earlier kick left, often (0, 0), and the ball went to the centre while the lead ran wide.
        if (MatchPlayer* kicker = player_at(match_state.roles.set_kicker)) {
            kicker->aim_x = clamp16(umpire.kickin_target_x);
            kicker->aim_y = clamp16(umpire.kickin_target_y);
        }
    } else {
        hud_events.start_kick_power_stage2(kickin_lead_delay(lead, x, y));
    }
}

// Returns the ticks to wait before kicking: the lead's running time less the ball's flight time.
// It also stores the target point, turned for side 1. In phases without a timed lead it returns 0
// and leaves the stored target alone.
int32_t kickin_lead_delay(const MatchPlayer& lead, int32_t x, int32_t y) {
    const uint8_t phase = match_state.phase;
    if (phase != 59 && phase != 65 && phase != 67 && phase != 69)
        return 0;
    if (lead.side == 1) {
        x = -x;
        y = -y;
    }
    UmpireState& umpire = match_state.umpire;
    umpire.kickin_target_x = x;
    umpire.kickin_target_y = y;
    const teams::PlayerRecord* record = teams::player_record(lead.record);
    const int64_t speed = record != nullptr ? teams::rating_word(*record, teams::RATING_SPEED) : 0;
    // A rating of 0 would leave nothing to divide by: he runs at the slowest pace instead.
    const int64_t per_tick = std::max<int64_t>(1, speed * (phase == 65 ? 80 : 55) * 65536 / 100);
    // Distance and pace both carry 16 fraction bits, so their quotient is in ticks. A rating of
    // 100 runs 55 units a tick, or 80 in phase 65; 5500 units at 55 take 100 ticks, and a
    // lead_delay of 62 makes the run 162.
    const int64_t distance = int64_t{octagonal_distance(x - lead.x, y - lead.y)} << 16;
    const int32_t run = clamp32(std::llround(static_cast<double>(distance) / static_cast<double>(per_tick)) +
                                umpire.lead_delay);
    // The ball's flight from the kicker to the target at 45 degrees, on a copy: no random draw.
    int32_t flight = 0;
    if (const MatchPlayer* kicker = player_at(match_state.roles.set_kicker)) {
        MatchBall copy = match_state.ball;
        // The flight starts from the kicker's place at ground level, wherever the real ball is
        // now.
        copy.x = from_whole(kicker->x);
        copy.y = from_whole(kicker->y);
        copy.z = 0;
        const int32_t dx = x - kicker->x;
        const int32_t dy = y - kicker->y;
        const int32_t reach = hypot_int(dx, dy);
        // With the target right at the kicker's feet there is no direction to solve for, and the
        // flight stays 0.
        if (reach > 0) {
            solve_kick_velocity(copy, 32, dx, dy, clamp16(reach));
            flight = flight_time(copy);
        }
    }
    // A run of 162 with a flight of 90 gives 71. The result is negative when the flight outlasts
    // the run: 62 with 90 gives -29.
    return clamp32(int64_t{run} - flight - 1);
}

} // namespace orb::match
