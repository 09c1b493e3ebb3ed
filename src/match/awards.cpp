/*
 * Moves the ball between players, officials and nobody, and turns catches, offences and stoppages
 * into marks, free kicks, ball-ups and centre bounces. A change of holder goes through
 * set_ball_carrier, which updates the roles first and then runs take_ball or release_ball; a long
 * enough kick caught before it bounces leads from take_ball into award_mark. The awards share the
 * mark point, its two sides, the set kicker and the man on the mark in match_state, so the point
 * and sides must be filled in before award_free_kick looks for the nearest players. Marks, free
 * kicks, ball-ups and the 50-metre penalty test the period clock and go no further once time is
 * up.
 */
#include "match/awards.h"

#include <algorithm>
#include <cstdlib>

#include "base/string_ids.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/captions.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/hud_state.h"
#include "match/interchange.h"
#include "match/match_events.h"
#include "match/officials.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/sides.h"
#include "players/human_control.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

// The kick must travel more than this from the ball's origin, measured with octagonal_distance:
// 2560 pays no mark, 2561 does.
constexpr int32_t MARK_DISTANCE = 2560;
constexpr int32_t AWARD_STAMP_TICKS = 62;
constexpr uint16_t FAR_FROM_MARK = 32767;
constexpr int RATING_TEMPERAMENT = 28;

// A reference into match_state, so writes through it change the match itself.
PhaseState& state() {
    return match_state.phases;
}

// A player without a record rates 0, which makes formulas built on the rating come out as no
// change.
int32_t player_rating(const MatchPlayer& player, int word) {
    const teams::PlayerRecord* record = teams::player_record(player.record);
    return record != nullptr ? teams::rating_word(*record, word) : 0;
}

// Besides open play this accepts 60, 62, 64 and 66 to 72. The odd phases 61, 63 and 65 are
// refused, so a catch in them pays no mark.
bool mark_rule_phase(uint8_t phase) {
    return phase == PHASE_OPEN_PLAY || (phase >= 60 && phase <= 72 && (phase % 2 == 0 || phase >= 67));
}

// The same phases as above but without open play. take_ball uses it to decide whether a catch ends
// the set play.
bool kick_phase_returning_to_play(uint8_t phase) {
    return phase >= 60 && phase <= 72 && (phase % 2 == 0 || phase >= 67);
}

void hold_ball_at(const MatchPlayer& holder) {
    MatchBall& ball = match_state.ball;
    // Only bits 2, 3, 4, 11, 12 and 13 of the state survive a take. Code that needs another bit,
    // such as the long-kick test in comment_on_take, has to read it before this runs.
    ball.state &= 0x381C;
    ball.flags = static_cast<uint16_t>((ball.flags & ~BALL_FLAG_ACTIVE) | BALL_FLAG_HELD);
    ball.vx = ball.vy = ball.vz = 0;
    // Player positions are whole units and the ball's are finer, so each coordinate is converted.
    // Copying it straight across would put the ball somewhere else.
    ball.x = from_whole(holder.x);
    ball.y = from_whole(holder.y);
    ball.z = from_whole(holder.z);
}

// Expects set_ball_carrier to have moved the last holder into previous_carrier already, since both
// his timer and the change of control are looked up there.
void release_ball() {
    BallRoles& roles = match_state.roles;
    MatchBall& ball = match_state.ball;
    // Letting the ball go ends a kick-in's stoppage. The phase is read here, so a caller that
    // changes the phase before releasing the ball decides whether this branch runs.
    if (is_kickin_kick_phase(match_state.phase) || match_state.phase == PHASE_KICKIN_NO_PLAN) {
        match_state.globals.stoppage_countdown = 0;
        camera_events.reset_camera_type(7);
    }
    players::flag_players_by_ball_speed();
    // Only a timer that has run out is restarted, at 39 to 70 (39 plus a draw of 0 to 31). One
    // still counting is left alone.
    if (MatchPlayer* previous = player_at(roles.previous_carrier);
        previous != nullptr && previous->ai_timer == 0)
        previous->ai_timer = static_cast<uint16_t>(39 + (lfsr_random() & 31));
    ball.state |= BALL_MOVING;
    roles.ball_team = NO_TEAM;
    ball.flags = static_cast<uint16_t>((ball.flags & ~BALL_FLAG_HELD) | BALL_FLAG_ACTIVE);
    if (phase_flags.ball_kicked != 0)
        flight_time(ball);
    if (MatchPlayer* previous = player_at(roles.previous_carrier))
        players::control_follows_release(*previous, phase_flags.ball_kicked != 0);
}

// A running catch: a cheer, and his name when there is a sample of it.
void cheer_running_catch(const MatchPlayer& taker) {
    const int32_t team = taker.team_index;
    // One of eight cheers, samples 1 to 8.
    sound_events.play_sfx(1 + static_cast<int32_t>(lfsr_random() & 7), 0, 105);
    const MatchTeam* side = team_at(taker.team);
    const teams::TeamRecord* club = side != nullptr ? teams::team_record(side->db_team) : nullptr;
    if (commentary_events.find_name_sample_slot(club != nullptr ? club->index : -1, taker.guernsey) >= 0)
        commentary_events.play_commentary(75, team, taker.guernsey, -1, -1, 1);
    else
        commentary_events.play_commentary(lfsr_random() % 3 == 0 ? 295 : 74, team, taker.guernsey, -1, -1, 1);
    sound_events.crowd_react(0, team);
}

// Splits takes three ways: not from a kick, from a team-mate's kick, and the rest as intercepts,
// which includes a kick with no previous carrier known. It reads ball_kicked, the phase and the
// ball's state, so take_ball has to call it before changing them.
void comment_on_take(MatchPlayer& taker, int32_t distance) {
    const MatchBall& ball = match_state.ball;
    const BallRoles& roles = match_state.roles;
    const MatchPlayer* previous = player_at(roles.previous_carrier);
    const bool kicked = phase_flags.ball_kicked != 0;
    const bool open_play = match_state.phase == PHASE_OPEN_PLAY;
    sound_events.play_sfx(0, 0, 101);
    if (!kicked) {
        const bool long_kick = (ball.state & BALL_LONG_KICK) != 0;
        // The random number is drawn only after a long kick, because && stops early. Reordering
        // the test would shift each later draw of the shared generator.
        commentary_events.play_commentary(long_kick && lfsr_random() % 5 == 0 ? 22 : -1, -1, -1, -1, -1, 2);
        return;
    }
    const int32_t team = taker.team_index;
    if (previous != nullptr && previous->team == taker.team) {
        // A short kick to a team-mate, or one outside open play, counts as neither a contested nor
        // an uncontested possession. Half the time it gets the generic call, otherwise nothing is
        // said.
        if (distance <= MARK_DISTANCE || !open_play) {
            if ((lfsr_random() & 1) != 0)
                commentary_events.play_commentary(-1, -1, -1, -1, -1, 2);
            return;
        }
        sound_events.schedule_sfx(12, 0, 101, 31);
        // Contested means the nearest listed opponent is at most 1024 from the ball. The distances
        // are the ones held before this take, as take_ball refreshes them later.
        if (get_first_opponent_entry(taker) <= 1024)
            ++taker.contested_possessions;
        else
            ++taker.uncontested_possessions;
        if (taker.anim_index == ANIM_RUNNING_CATCH) {
            cheer_running_catch(taker);
            return;
        }
        // How far the catch lies beyond 10240 towards the goal the taker attacks, which is at
        // positive x for side 2. Side 2 at x 12000 gives 1760, and so does the other side at
        // -12000; zero or less brings no crowd reaction.
        const int32_t deep = taker.side == 2 ? taker.x - 10240 : -10240 - taker.x;
        if (deep > 0)
            sound_events.crowd_react(0, team);
        const uint32_t r = lfsr_random() % 10;
        if (r == 2)
            commentary_events.play_commentary(69, team, taker.guernsey, -1, -1, 1);
        else if (r == 1)
            commentary_events.play_commentary(68, team, taker.guernsey, -1, -1, 1);
        else
            commentary_events.play_commentary(73, team, taker.guernsey, -1, -1, 50);
        return;
    }
    // An intercept.
    if (distance > MARK_DISTANCE && open_play)
        sound_events.schedule_sfx(12, 0, 101, 31);
    if (taker.anim_index == ANIM_RUNNING_CATCH) {
        cheer_running_catch(taker);
        return;
    }
    // An opponent within 768 makes it a catch under pressure, which gets its own line and a crowd
    // reaction in place of the draw below.
    if (get_first_opponent_entry(taker) <= 768) {
        commentary_events.play_commentary(77, team, taker.guernsey, -1, -1, 5);
        sound_events.crowd_react(0, team);
        return;
    }
    sound_events.update_crowd_noise(2);
    // A draw of 2 leaves the intercept without a spoken line. Without a previous carrier, -1 goes
    // in place of his team and number.
    const uint32_t r = lfsr_random() % 3;
    const int32_t previous_team = previous != nullptr ? previous->team_index : -1;
    const int32_t previous_number = previous != nullptr ? previous->guernsey : -1;
    if (r == 0)
        commentary_events.play_commentary(12, previous_team, previous_number, team, taker.guernsey, 4);
    else if (r == 1)
        commentary_events.play_commentary(71, previous_team, previous_number, -1, -1, 4);
}

// Relies on set_ball_carrier having made the taker the carrier, because award_mark finds its
// kicker through that role. The order inside matters: the comment and the mark are judged on the
// kick as it was, then the kick's traces are cleared and the ball is put in his hands.
void take_ball(MatchPlayer& taker) {
    BallRoles& roles = match_state.roles;
    MatchBall& ball = match_state.ball;
    // Measured from where the ball set off to where the taker stands, not to the ball's present
    // position.
    const int32_t distance = octagonal_distance(taker.x - ball.origin_x, taker.y - ball.origin_y);
    // The kick-in's own kicker fetching the ball keeps the kick-in on.
    const bool fetching_kicker =
        (match_state.phase == PHASE_KICKIN || match_state.phase == PHASE_KICKIN_WALK_BACK) &&
        roles.set_kicker == ref_of(taker);
    if (!fetching_kicker)
        state().kickin_set_play = 0;
    taker.possession_ticks = 0;
    players::control_follows_take(taker);
    clear_pending_commentary();
    commentary_events.play_commentary(-3, -1, -1, -1, -1, 0);
    advance_restart_rotation();
    roles.take_x = taker.x;
    roles.take_y = taker.y;
    const bool kicked = phase_flags.ball_kicked != 0;
    const bool before_bounce = ball.bounce_count == 0;
    // Comes before award_mark, which moves the phase out of open play and would send
    // comment_on_take down the wrong branch.
    if (before_bounce)
        comment_on_take(taker, distance);
    // All four must hold: a kick, no bounce yet, more than 2560 covered and a phase that pays
    // marks. A handball of any length, or a kick that touched the ground, leaves play running.
    if (kicked && before_bounce && distance > MARK_DISTANCE && mark_rule_phase(match_state.phase))
        award_mark();
    // The kick is over once somebody holds the ball: a handball from him is no kick to mark.
    phase_flags.ball_kicked = 0;
    if (taker.controller == 0 && teams::match_settings.carrier_pace == 0 && taker.record != 0) {
        // An uncontrolled carrier runs at about three quarters of his speed rating: 100 gives 75,
        // and 103 gives 78 because the quarter is rounded down.
        const int32_t pace = player_rating(taker, teams::RATING_SPEED);
        taker.top_speed = static_cast<uint16_t>(pace - (pace >> 2));
    }
    ball.bounce_count = 0;
    // The ball is moved to the taker before the distances are refreshed, otherwise they would be
    // worked out from its old position.
    hold_ball_at(taker);
    roles.ball_team = taker.team;
    update_player_distances();
    const PlayerRef candidate = match_state.orders.interchange_candidate;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < used_team_slots(); ++slot) {
            MatchPlayer& player = team_player(t, slot);
            // Left untouched are men off the field, busy men, and the interchange candidate once
            // his mark is announced. The others, the taker included, drop their claim to the ball
            // and any kick or handball under way.
            if (player.off_field != 0 || player.busy != 0 ||
                (ref_of(player) == candidate && player.announced_mark != 0))
                continue;
            player.ball_claim = 0;
            if (player.ai_state == 23)
                player.ai_state = 0;
            player.flags =
                static_cast<uint16_t>(player.flags & ~(PLAYER_FLAG_KICKING | PLAYER_FLAG_HANDBALLING));
        }
    }
    state().run_bounce = 20;
    // Tested after award_mark, which sets PHASE_MARK when it pays. If the time was up it changed
    // no phase, and a catch from a set kick then goes on as open play.
    if (kick_phase_returning_to_play(match_state.phase))
        set_match_phase(PHASE_OPEN_PLAY);
}

// The player of `side` nearest the mark point; null when nobody can be found.
MatchPlayer* nearest_to_mark(uint8_t side) {
    // Searches round the shared mark point, so that has to be set first.
    return player_at(players::find_nearest_team_player(side, match_state.mark.x, match_state.mark.y));
}

// The old man is released before the role is overwritten, except when he is chosen again or is
// still finishing a spoil. Null leaves nobody on the mark.
void replace_man_on_mark(MatchPlayer* marker) {
    MatchPlayer* previous = player_at(match_state.roles.man_on_mark);
    if (previous != nullptr && previous != marker && previous->anim_index != ANIM_MARK_SPOIL_FINISH)
        release_man_on_mark(*previous);
    match_state.roles.man_on_mark = marker != nullptr ? ref_of(*marker) : NO_PLAYER;
}

void clear_award_words() {
    state().award_words[0] = state().award_words[1] = 0;
    state().play_on_wait = 0;
}

// Every award does nothing but note it once the period's time is up.
bool time_up_stops_award() {
    // Has a side effect beyond the answer: it raises time_up. Callers must return on true without
    // starting a new phase.
    if (!period_time_up())
        return false;
    match_state.globals.time_up = 1;
    return true;
}

// The offset is added in a time-on period and subtracted otherwise: with the clock at 500, 62
// ticks give 562 or 438. Zero stamps the present clock value.
void stamp_award_clock(int32_t ticks) {
    const MatchClock& clock = match_state.clock;
    state().award_clock_stamp =
        (clock.flags & CLOCK_TIME_ON_PERIOD) != 0 ? clock.clock + ticks : clock.clock - ticks;
}

// Reads the awarded side and the offender from the mark, so both must describe this award. A kind
// without a case below shows no caption and no signal.
void free_kick_caption_and_signal(uint16_t kind) {
    const MarkPoint& mark = match_state.mark;
    const auto awarded = team_name_word(team_of_side(mark.side_awarded));
    const MatchPlayer* offender = player_at(mark.offender);
    // With no offender known the awarded team's word stands in, so a caption naming a team is
    // never left with a gap.
    const uint16_t offender_team = offender != nullptr ? team_name_word(offender->team_index) : awarded;
    constexpr uint16_t END = base::WORD_LIST_END;
    constexpr uint16_t J = base::WORD_JOIN;
    switch (kind) {
    case AWARD_DECISION_4:
    case AWARD_OUT_ON_THE_FULL:
    case AWARD_RUN_TOO_FAR: {
        const uint16_t first = kind == AWARD_DECISION_4 ? 336 : kind == AWARD_OUT_ON_THE_FULL ? 329 : 333;
        const uint16_t words[] = {first, 175, J, 179, J, awarded, 170, END};
        show_word_caption(2, words);
        if (kind == AWARD_OUT_ON_THE_FULL) {
            set_official_state(nearer_boundary_umpire(), 33);
            if (offender != nullptr && match_state.ai.last_action == 17)
                apply_event_morale(*player_at(mark.offender), 3);
        } else {
            set_official_state(FIELD_UMPIRE, kind == AWARD_DECISION_4 ? 26 : 17);
        }
        break;
    }
    case AWARD_KICK_DEADLINE: {
        // The side named is the one the ball goes to: the man who stood the mark takes the kick, and by
        // now a man of the side that ran out of time has taken his place on the mark.
        const uint16_t words[] = {awarded, J, 201, END};
        show_word_caption(2, words);
        set_official_state(FIELD_UMPIRE, 22);
        break;
    }
    case AWARD_DECISION_10:
    case AWARD_DECISION_15: {
        const uint16_t words[] = {static_cast<uint16_t>(kind == AWARD_DECISION_10 ? 340 : 341), END};
        show_named_caption(2, words, offender, false);
        set_official_state(FIELD_UMPIRE, kind == AWARD_DECISION_10 ? 24 : 22);
        break;
    }
    case AWARD_OUT_FROM_KICKIN: {
        const uint16_t words[] = {337, offender_team, END};
        show_word_caption(2, words);
        set_official_state(FIELD_UMPIRE, 26);
        break;
    }
    case AWARD_PROTECTED_ZONE: {
        const uint16_t words[] = {343, 342, END};
        show_named_caption(2, words, offender, false);
        set_official_state(FIELD_UMPIRE, 22);
        break;
    }
    case AWARD_CENTRE_CIRCLE: {
        const uint16_t words[] = {344, J, END};
        show_word_caption(2, words);
        set_official_state(FIELD_UMPIRE, 22);
        break;
    }
    default:
        break;
    }
}

// A free kick, mark or ball-up is taken in the field of play, wherever the offence or the catch was: a
// spot behind the goal line would send the kick (and the kicker's walk back) off the ground.
void keep_mark_in_play() {
    // keep_in_play adjusts its arguments in place. The mark is held in 16 bits, so the work is
    // done on wider copies and written back.
    MarkPoint& mark = match_state.mark;
    int32_t x = mark.x;
    int32_t y = mark.y;
    keep_in_play(x, y);
    mark.x = static_cast<int16_t>(x);
    mark.y = static_cast<int16_t>(y);
}

// Awarded: the offender's opponents, at his position unless `keep_mark`.
bool award_against_offender(bool keep_mark) {
    // Without an offender there is no side to award to, and the caller must drop the decision on
    // false.
    MatchPlayer* offender = player_at(match_state.mark.offender);
    if (offender == nullptr)
        return false;
    MarkPoint& mark = match_state.mark;
    mark.side_awarded = other_side(offender->side);
    mark.side_penalised = offender->side;
    // With `keep_mark` the point set earlier stays, though it is still brought into the field
    // below.
    if (!keep_mark) {
        mark.x = offender->x;
        mark.y = offender->y;
    }
    keep_mark_in_play();
    return true;
}

void restart_with_centre_bounce() {
    // Released first, while the phase is still the old one that release_ball tests. The ball is
    // then placed at the mark, and the new phase comes last.
    set_ball_carrier(nullptr);
    place_ball(match_state.mark.x, match_state.mark.y);
    set_match_phase(PHASE_CENTRE_RETURN);
}

} // namespace

bool ball_kept_for_kicker(const MatchPlayer& player) {
    const uint8_t phase = match_state.phase;
    const PlayerRef kicker = match_state.roles.set_kicker;
    // Officials may always take the ball, and so may the kicker himself. With no set kicker named,
    // nobody is turned away, as there is no one to keep it for.
    return (phase == PHASE_FREE_KICK || (phase >= PHASE_KICKIN && phase <= 73)) && kicker != NO_PLAYER &&
           kicker != ref_of(player) && !is_official(player);
}

void set_ball_carrier(MatchPlayer* player) {
    BallRoles& roles = match_state.roles;
    PhaseState& phases = state();
    phases.deadline_warning = 0;
    phases.possession_words[0] = phases.possession_words[1] = 0;
    // Kept only when somebody really had the ball. If A releases it and B takes it, the carrier is
    // empty at B's turn, so A remains the previous carrier and the take can be judged as a pass or
    // an intercept.
    if (roles.ball_carrier != NO_PLAYER)
        roles.previous_carrier = roles.ball_carrier;
    // An official becomes ball_official, never ball_carrier. This path skips take_ball, so it pays
    // no mark, counts no possession and changes no phase.
    if (player != nullptr && is_official(*player)) {
        phases.official_holds_ball = 1;
        roles.ball_official = ref_of(*player);
        roles.ball_carrier = NO_PLAYER;
        hold_ball_at(*player);
        update_player_distances();
        return;
    }
    // The roles are settled before the calls below, since both take_ball and release_ball work
    // from them.
    roles.ball_carrier = player != nullptr ? ref_of(*player) : NO_PLAYER;
    roles.ball_official = NO_PLAYER;
    phases.official_holds_ball = 0;
    if (player == nullptr)
        release_ball();
    else
        take_ball(*player);
}

// Expects the mark's point, both sides and the offender to be filled in by the caller. A null
// kicker means the awarded side's nearest man. The checks come before the first change to the
// award, so a dropped one leaves the counts and the phase as they were.
void award_free_kick(MatchPlayer* kicker, uint16_t kind) {
    if (time_up_stops_award()) {
        hud_events.stop_kick_power();
        return;
    }
    MarkPoint& mark = match_state.mark;
    // The 50-metre penalty has placed its own mark, in the field and at most 128 short of the goal line.
    if (kind != AWARD_KICK_DEADLINE && kind != AWARD_PROTECTED_ZONE)
        keep_mark_in_play();
    if (kicker == nullptr)
        kicker = nearest_to_mark(mark.side_awarded);
    // Nobody to take the kick: the award is dropped whole.
    if (kicker == nullptr || kicker->team_index < 0)
        return;
    clear_award_words();
    mark.award_kind = kind;
    const uint8_t phase = match_state.phase;
    MatchPlayer* marker = player_at(match_state.roles.man_on_mark);
    // In these phases a man on the mark who is not idle is let go before a new one is chosen.
    if ((phase == PHASE_MARK || phase == PHASE_KICKER_READY || phase == 56) && marker != nullptr &&
        marker->anim_index != ANIM_IDLE)
        release_man_on_mark(*marker);
    hud_events.stop_kick_power();

    PhaseState& phases = state();
    phases.play_on = 0;
    match_state.roles.set_kicker = ref_of(*kicker);
    ++match_state.teams[kicker->team_index].free_kicks;
    ++kicker->free_kicks;
    kicker->flags = static_cast<uint16_t>(kicker->flags & ~(PLAYER_FLAG_KICKING | PLAYER_FLAG_HANDBALLING));

    // Without a penalised player near there is nobody on the mark; the kick goes on.
    MatchPlayer* new_marker = nearest_to_mark(mark.side_penalised);
    replace_man_on_mark(new_marker);
    // The kicker gets the far value in place of a measured distance to the mark.
    kicker->mark_distance = FAR_FROM_MARK;
    if (new_marker != nullptr)
        players::reassign_controller_from_player(*new_marker);
    // Done after the marker, so the kicker has the last word on who is controlled.
    players::reassign_controller_from_player(*kicker);

    clear_pending_commentary();
    const MatchConditions& conditions = match_state.conditions;
    const bool far = std::abs(mark.x - conditions.boundary_point_x) > 1792 ||
                     std::abs(mark.y - conditions.boundary_point_y) > 1792;
    commentary_events.play_commentary(last_spoken_event == 40 || far ? 47 : 48, kicker->team_index,
                                      kicker->guernsey, -1, -1, 7);
    sound_events.play_sfx(25, 0, 101);
    phases.stoppage_word = 1;
    free_kick_caption_and_signal(kind);

    match_state.roles.take_x = kicker->x;
    match_state.roles.take_y = kicker->y;
    // A kicker who already holds the ball has nothing to fetch. Otherwise any holder drops it, and
    // the fetch is noted even when the ball was loose.
    if (match_state.roles.ball_carrier != ref_of(*kicker)) {
        if (MatchPlayer* holder = player_at(match_state.roles.ball_carrier)) {
            // He drops it where he stands: a set kicker's ball can still lie where he picked it up,
            // over the goal line, and the taker would fetch it from there.
            match_state.ball.x = from_whole(holder->x);
            match_state.ball.y = from_whole(holder->y);
            // Released before PHASE_FREE_KICK is set, so release_ball still sees the interrupted
            // phase and can close a kick-in.
            set_ball_carrier(nullptr);
        }
        phases.kicker_fetches = 1;
    }
    // Every taker turns to the umpire and acknowledges him, not only the match's first.
    match_state.set_pieces.face_stage = 0;
    set_match_phase(PHASE_FREE_KICK);
    stamp_award_clock(AWARD_STAMP_TICKS);
}

bool at_free_kick_mark(const MatchPlayer& kicker) {
    int32_t x = 0;
    int32_t y = 0;
    mark_approach_point(kicker.side, x, y);
    // The reach is inclusive and straight-line: 60 and 70 off is about 92 and counts as there, 70
    // and 70 is about 99 and does not.
    return hypot_int(kicker.x - x, kicker.y - y) <= FREE_KICK_MARK_REACH;
}

// Needs the ball carrier set beforehand, as he is the man paid. Called from take_ball, it runs
// before the ball is put in his hands, so his own position becomes the mark.
void award_mark() {
    clear_award_words();
    hud_events.stop_kick_power();
    PhaseState& phases = state();
    // Set ahead of the time check, so a mark taken after time is still noted as paid while nothing
    // else about it is set up.
    phases.mark_paid = 1;
    if (time_up_stops_award())
        return;
    MatchPlayer* kicker = player_at(match_state.roles.ball_carrier);
    if (kicker == nullptr)
        return;
    phases.play_on = 0;
    ++kicker->marks;
    MarkPoint& mark = match_state.mark;
    mark.x = kicker->x;
    mark.y = kicker->y;
    keep_mark_in_play();
    mark.side_awarded = kicker->side;
    mark.side_penalised = other_side(kicker->side);
    match_state.roles.set_kicker = ref_of(*kicker);

    MatchPlayer* marker = nearest_to_mark(mark.side_penalised);
    replace_man_on_mark(marker);
    if (marker != nullptr) {
        // Capped at 65535 because the field is an unsigned 16-bit one; a larger distance would
        // wrap and look near.
        marker->mark_distance = static_cast<uint16_t>(
            std::min(octagonal_distance(marker->x - mark.x, marker->y - mark.y), 65535));
        marker->ai_state = 16;
        players::reassign_controller_from_player(*marker);
        marker->arrived = 0;
    }
    kicker->mark_distance = FAR_FROM_MARK;
    players::reassign_controller_from_player(*kicker);
    phases.lineup_latch = 0;
    set_match_phase(PHASE_MARK);
    // Cleared after the phase change, so he starts the new phase as not yet arrived.
    kicker->arrived = 0;
    kicker->flags = static_cast<uint16_t>(kicker->flags & ~(PLAYER_FLAG_KICKING | PLAYER_FLAG_HANDBALLING));
    stamp_award_clock(0);
}

// One team's three ruckmen: its designated players first when asked, then the players nearest the ball.
void gather_designated_players(int t, PlayerRef* list, bool designated_first) {
    const PlayerLists& lists = match_state.lists;
    for (int k = 0; k < 3; ++k)
        list[k] = NO_PLAYER;
    for (int slot = 0; slot < used_team_slots(); ++slot)
        team_player(t, slot).gathered = 0;
    const MatchTeam& team = match_state.teams[t];
    int gathered = 0;
    auto gather = [&](MatchPlayer& player) {
        // Refuses men of the other team, which the ball-ordered array also holds, and those off
        // the field, busy, in a swap or not on their team's side. The man in role 0 is passed over
        // as well.
        if (gathered >= 3 || player.gathered != 0 || player.team_index != t ||
            player.position >= FIELD_POSITIONS || player.off_field != 0 || in_swap_list(player) != 0 ||
            player.busy != 0 || player.side != team.team_side || player.position == team.role_numbers[0])
            return;
        player.gathered = 1;
        list[gathered++] = ref_of(player);
    };
    if (designated_first)
        for (int role = 1; role <= 3; ++role)
            if (team.role_numbers[role] < FIELD_POSITIONS)
                gather(team_player(t, team.role_numbers[role]));
    // The rest from the players nearest the ball: the first slots may stand at the far end.
    for (int i = 0; i < std::min<int>(lists.player_array_count, MAX_ACTIVE_PLAYERS); ++i)
        if (MatchPlayer* player = player_at(lists.player_array[i]))
            gather(*player);
    // Makes up the number in slot order when the array gave fewer than three eligible men.
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
        gather(team_player(t, slot));
}

void gather_ruck_lists(bool designated_first) {
    for (int t = 0; t < TEAM_COUNT; ++t)
        gather_designated_players(t, state().ruck_lists[t], designated_first);
}

void start_ball_up(MatchPlayer* offender, uint16_t mode) {
    hud_events.stop_kick_power();
    if (time_up_stops_award())
        return;
    // Modes 1 and 2 skip the call and the count; every other mode makes them if there is an
    // offender.
    if (mode != 1 && mode != 2 && offender != nullptr) {
        commentary_events.play_commentary(33, offender->team_index, offender->guernsey, -1, -1, 1);
        if (offender->team_index >= 0)
            ++match_state.teams[offender->team_index].ball_up_count;
    }
    // Both teams' plans are dropped, as they belonged to the play that has just stopped.
    for (MatchTeam& team : match_state.teams) {
        team.plan.number = 0;
        team.plan.ready = 0;
    }
    gather_ruck_lists();
    set_match_phase(PHASE_BALL_UP_CALLED);
    state().stoppage_word = 1;
    // Shown only while no other caption is up, so it does not overwrite one.
    if (mode == 0 && offender != nullptr && offender->team_index >= 0 && hud_state.caption.kind == 0) {
        const uint16_t words[] = {team_name_word(offender->team_index), base::WORD_JOIN, 334, 335,
                                  base::WORD_LIST_END};
        show_word_caption(2, words);
    }
    set_official_state(FIELD_UMPIRE, 21);
    // Comes after the phase change, so release_ball already sees the ball-up and not a kick-in.
    set_ball_carrier(nullptr);
}

void apply_pending_decision() {
    MarkPoint& mark = match_state.mark;
    const uint16_t code = mark.pending_decision;
    // A decision made outside open play is not lost: it stays pending until a call finds the match
    // in open play.
    if (code == DECISION_NONE || match_state.phase != PHASE_OPEN_PLAY)
        return;
    // Cleared before acting, so it is acted on once at most, even when the subject or offender
    // turns out to be missing.
    mark.pending_decision = DECISION_NONE;
    constexpr uint16_t END = base::WORD_LIST_END;
    constexpr uint16_t J = base::WORD_JOIN;
    switch (code) {
    case DECISION_FOR_SUBJECT:
    case DECISION_AGAINST_SUBJECT: {
        MatchPlayer* subject = player_at(match_state.roles.decision_subject);
        if (subject == nullptr || subject->team_index < 0)
            return;
        const bool for_subject = code == DECISION_FOR_SUBJECT;
        set_official_state(FIELD_UMPIRE, for_subject ? 16 : 25);
        mark.side_awarded = for_subject ? subject->side : other_side(subject->side);
        mark.side_penalised = other_side(mark.side_awarded);
        mark.x = subject->x;
        mark.y = subject->y;
        keep_mark_in_play();
        const int own = subject->team_index;
        // The count goes to the team the decision went against, the caption to the team it
        // favoured. With the subject in team 0, a decision for him counts for team 1 and names
        // team 0; one against him does the reverse.
        ++match_state.teams[for_subject ? 1 - own : own].decision_count;
        const uint16_t named = team_name_word(for_subject ? own : 1 - own);
        const uint16_t words[] = {
            static_cast<uint16_t>(for_subject ? 285 : 330), 170, J, 173, J, 179, J, named, END};
        show_word_caption(2, words);
        restart_with_centre_bounce();
        return;
    }
    case DECISION_FREE_KICK:
        if (award_against_offender(false)) {
            // Signalled before the award is tried, so the umpire's sign shows even if time is up
            // and award_free_kick returns at once.
            set_official_state(FIELD_UMPIRE, 26);
            award_free_kick(nullptr, AWARD_DECISION_4);
        }
        return;
    case DECISION_BALL_UP:
        if (award_against_offender(false)) {
            set_official_state(FIELD_UMPIRE, 21);
            start_ball_up(player_at(mark.offender), 0);
        }
        return;
    case DECISION_FREE_KICK_10:
    case DECISION_FREE_KICK_15:
        if (award_against_offender(true)) {
            set_official_state(FIELD_UMPIRE, code == DECISION_FREE_KICK_10 ? 24 : 22);
            // The decision code is passed on as the award kind, so these two codes must keep the
            // same values as AWARD_DECISION_10 and AWARD_DECISION_15 or the caption will not
            // match.
            award_free_kick(nullptr, code);
        }
        return;
    default:
        return;
    }
}

// Needs side_awarded and the old mark in place. It only moves the mark and has it announced; the
// kick itself comes from award_free_kick, which leaves the point alone for the two penalty kinds.
void place_set_shot_mark() {
    if (time_up_stops_award())
        return;
    MarkPoint& mark = match_state.mark;
    const bool side_2 = mark.side_awarded == 2;
    const int32_t goal_x = side_2 ? GOAL_LINE_X : -GOAL_LINE_X;
    // Along (goal x, -y) rather than straight at the goal: the mark still moves nearer the goal, and
    // towards the centre line by less.
    const uint8_t bearing = angle_to(goal_x, -mark.y);
    // The sine goes with x and the cosine with y, so bearing 0 points along y. The step is 12800
    // long.
    const int32_t x = mark.x + sin_mul(bearing, 12800);
    const int32_t y = mark.y + cos_mul(bearing, 12800);
    // A step that reaches 24434 or beyond is set there, straight in front of goal. For side 2 a
    // mark at x 12000 and y 0 would land on 24800, so it becomes 24434 and 0.
    if (std::abs(x) >= 24434) {
        mark.x = static_cast<int16_t>(side_2 ? 24434 : -24434);
        mark.y = 0;
    } else {
        mark.x = static_cast<int16_t>(x);
        mark.y = clamp16(y);
    }
    // 0 when team 0 is on the awarded side, 1 otherwise.
    const int32_t flag = match_state.teams[0].team_side != mark.side_awarded ? 1 : 0;
    commentary_events.play_commentary(46, flag, -1, -1, -1, 10);
}

// Takes the first opponent met, so the answer is the nearest only while the array is ordered by
// distance to the ball. Distances are capped at 32767 to fit the signed result.
int16_t get_first_opponent_entry(const MatchPlayer& player) {
    const PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* other = player_at(lists.player_array[i]);
        if (other != nullptr && other->side != player.side)
            return static_cast<int16_t>(std::min<int32_t>(other->ball_distance, 32767));
    }
    return 32767;
}

// Code 2 costs 3 per cent of the temperament rating and code 3 adds 2 per cent; other codes do
// nothing. Division drops the fraction, so a rating of 50 gives -1 or +1, and one of 30 changes
// nothing either way.
void apply_event_morale(MatchPlayer& player, uint8_t code) {
    const int32_t temperament = player_rating(player, RATING_TEMPERAMENT);
    if (code == 2)
        player.morale += (-3 * temperament) / 100;
    else if (code == 3)
        player.morale += (2 * temperament) / 100;
}

} // namespace orb::match
