/*
 * Moves the match from one phase to the next and does what the new phase needs at its start.
 * set_match_phase is the way in: it reshuffles controller orders, records the old phase, clears
 * the waits, sets the time-on flag from a table and hands over to enter_phase, which picks the
 * entry action. Those actions write the shared match state (roles, clock flags, plans, restart and
 * set-piece marks) and drive officials, captions and commentary. The remaining functions serve
 * other code as well: role lists, the man on the mark, formation tables, the period's end and the
 * kick deadline.
 */
#include "match/phases.h"

#include <algorithm>
#include <cstdio>

#include "base/program.h"
#include "base/string_ids.h"
#include "hwdisplay/services.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/captions.h"
#include "match/interchange.h"
#include "match/officials.h"
#include "match/orders.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/set_plays.h"
#include "match/setup.h"
#include "match/sides.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/human_control.h"
#include "players/morale.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "presentation/cameras.h"
#include "presentation/commentary.h"
#include "presentation/commentary_queue.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/sfx.h"
#include "teams/competition_state.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {

// ball_kicked is read here when a behind is entered, to tell a kicked ball from a carried or
// forced one.
PhaseFlags phase_flags{};

void reset_phase_flags() {
    phase_flags = PhaseFlags{};
}
namespace {

// What an entry action does to the time-on flag: on, off, or '-' left alone; by phase, 0 unused.
constexpr char TIME_ON[PHASE_LAST + 2] =
    "-f-fnnffff-fffff-fffffffffffffffffffnnf-fffffff-fffffff-ffffffffffffffffff";
// One character for each phase from 0 to 73 plus the terminating zero makes 75. Character 4 is
// 'n', so a goal sets the flag; character 47 is '-', so a called ball-up keeps whatever was there.
static_assert(sizeof TIME_ON == PHASE_LAST + 2);

// Also the length of the shot of a goal's scorer.
constexpr int32_t CANDIDATE_CAMERA_TICKS = 186;

PhaseState& state() {
    return match_state.phases;
}

bool any_human_team() {
    return team_is_human(match_state.teams[0]) || team_is_human(match_state.teams[1]);
}

// One draw per entry: r & 31, or r & 17 when bit 4 is set, taken when below n and unused. Those draws reach
// 0..17 only, so a larger team gets its remaining numbers in order rather than drawing for ever.
void shuffle_controller_orders() {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        // The count is capped at the size of the order and used arrays, which are indexed by it
        // below.
        const int n = std::min<int>(match_state.teams[t].controller_count, MATCH_CONTROLLER_LIMIT);
        // With one controller or none there is nothing to shuffle, and the stored order is left as
        // it stands.
        if (n <= 1)
            continue;
        uint32_t* order = state().controller_order[t];
        bool used[MATCH_CONTROLLER_LIMIT] = {};
        const int drawn = std::min(n, 18);
        for (int i = 0; i < drawn; ++i) {
            for (;;) {
                const uint32_t r = lfsr_random();
                // For example, 9 has bit 4 clear and stays 9, while 21 has it set and becomes 17.
                // With bit 4 set the outcome is one of 0, 1, 16 and 17, so low numbers are not
                // equally likely to come early.
                const uint32_t candidate = (r & 16) != 0 ? r & 17 : r & 31;
                if (candidate < static_cast<uint32_t>(n) && !used[candidate]) {
                    used[candidate] = true;
                    order[i] = candidate;
                    break;
                }
            }
        }
        // Runs when n is above 18. By then 0 to 17 are all taken, so a count of 20 puts 18 and 19
        // in the last two places.
        for (int i = drawn, next = 0; i < n; ++i) {
            while (used[next])
                ++next;
            used[next] = true;
            order[i] = static_cast<uint32_t>(next);
        }
    }
}

void clear_step_counters() {
    const PlayerLists& lists = match_state.lists;
    // Two bounds apply because the count comes from the match state: the loop ends at the array's
    // capacity even if the count is larger.
    for (int i = 0; i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i)
        if (MatchPlayer* player = player_at(lists.player_array[i]))
            player->official_step = 0;
}

template <typename Action> void for_each_team_player(Action action) {
    // Covers the used slots of both teams, including players who are off the field; an action that
    // must skip those tests off_field itself.
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < used_team_slots(); ++slot)
            action(team_player(t, slot));
}

void frame_interchange_candidate() {
    MatchPlayer* candidate = player_at(match_state.orders.interchange_candidate);
    // A candidate whose announced_mark is already set gets no second camera shot, and the stoppage
    // countdown is then left running.
    if (candidate == nullptr || candidate->announced_mark != 0)
        return;
    match_state.globals.stoppage_countdown = 0;
    presentation::request_player_camera(ref_of(*candidate), CANDIDATE_CAMERA_TICKS);
}

void rebuild_role_lists() {
    // The restart_role flags are rewritten along with the lists, so the two agree after this call.
    list_role_players(0, state().role_lists[0]);
    list_role_players(1, state().role_lists[1]);
}

void pause_clock_for_humans() {
    if (any_human_team())
        match_state.clock.flags |= CLOCK_PAUSED;
}

// Each team's three designated centre players wait a moment before they go for the ball.
void designated_players_step() {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int role = 1; role <= 3; ++role) {
            const uint8_t position = match_state.teams[t].role_numbers[role];
            // A role number outside the field positions means that the role is unfilled; using it
            // as a slot would pick a wrong player.
            if (position >= FIELD_POSITIONS)
                continue;
            MatchPlayer& player = team_player(t, position);
            player.ai_state = 9;
            // Each player draws his own delay of 0 to 63, so the three do not set off together.
            player.state9_countdown = static_cast<uint16_t>(lfsr_random() & 63);
        }
    }
}

// Undoes what the restarts set up: holds on players, set-piece marks, the clock pause, officials,
// cameras and the man on the mark. A new field that a restart sets for its own duration needs
// clearing here too.
void enter_open_play() {
    PhaseState& phases = state();
    // The set piece's holds on the ball options end with it: a man on the mark kept out of the ball at
    // one restart may take it again in open play.
    for_each_team_player([](MatchPlayer& p) {
        p.gathered = 0;
        p.restart_role = 0;
        p.option_block = 0;
    });
    phases.restart = 0;
    phases.set_piece = 0;
    phases.kicker_fetches = 0;
    reset_kickout_tables();
    // Lifts the pause that a human side's choice put on the clock and marks the clock live in the
    // same write.
    match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PAUSED) | CLOCK_LIVE;
    presentation::stop_kick_power();
    reset_officials();
    release_official_camera();
    // set_match_phase stores the phase being left before it runs the entry, so this is the phase
    // open play was reached from.
    const uint8_t previous = match_state.previous_phase;
    if ((previous == PHASE_MARK || previous == PHASE_MARK_MOVES_OFF) && phases.play_on != 0)
        set_official_state(FIELD_UMPIRE, 20);
    match_state.globals.time_on = 0;
    phases.stoppage_word = 0;
    presentation::release_rules_camera();
    BallRoles& roles = match_state.roles;
    roles.set_kicker = NO_PLAYER;
    // The man is released before his reference is dropped below; afterwards there would be no way
    // to find him. One who is idle or already finishing keeps his animation.
    if (MatchPlayer* marker = player_at(roles.man_on_mark)) {
        if (marker->anim_index != ANIM_IDLE && marker->anim_index != ANIM_MARK_SPOIL_FINISH)
            release_man_on_mark(*marker);
    }
    roles.man_on_mark = NO_PLAYER;
    if (previous == PHASE_CENTRE_BALL_UP && (lfsr_random() & 1) != 0) {
        const uint8_t position = match_state.teams[0].role_numbers[1];
        // -1 stands in for the guernsey number when the role has no valid position.
        const int32_t number = position < FIELD_POSITIONS ? team_player(0, position).guernsey : -1;
        presentation::play_commentary(31, 0, number, -1, -1, 1);
    }
}

void enter_next_period() {
    players::adjust_morale(4, 1);
    uint32_t& flags = match_state.clock.flags;
    flags &= ~(CLOCK_TIME_ON_PERIOD | CLOCK_STOPPED);
    const uint32_t period = flags & CLOCK_PERIOD_BITS;
    // Extra time plays two halves as periods 1 and 2, then the next score in period 1 again.
    const bool extra = (flags & CLOCK_EXTRA_PERIOD) != 0;
    // The bits move one place on: period 2 gives 4, and 8 stays 8 because nothing follows it. In
    // extra time 1 gives 2 and 2 gives 1.
    const uint32_t next = extra        ? (period & 1 ? 2 : 1)
                          : period & 1 ? 2
                          : period & 2 ? 4
                          : period & 4 ? 8
                                       : period;
    // The old bit goes out as the new one comes in, so two periods are not marked at once.
    flags = (flags & ~CLOCK_PERIOD_BITS) | next;
    // Ends by moving the match into the centre-bounce return, with this phase as the previous one.
    change_ends();
}

// Picks one comment and a morale step from the margin as the team records hold it at the call. The
// tests run in order, and the close-game memory is consulted and updated only when the three plain
// margin cases have failed.
void lead_commentary(const MatchPlayer& scorer) {
    // Checking the team index first keeps both score lookups inside the array.
    if ((match_state.clock.flags & CLOCK_NEXT_SCORE_ENDS) != 0 || scorer.team_index < 0)
        return;
    const int32_t own = match_state.teams[scorer.team_index].score;
    const int32_t other = match_state.teams[1 - scorer.team_index].score;
    const int32_t behind_by = other - own;
    int32_t rating_state = 1;
    int32_t event = -1;
    // With 40 against 43 the margin is 3, giving event 131 and morale state 2; with 40 against 46
    // it is 6 and event 132 follows with state 1.
    if (behind_by >= 1 && behind_by <= 5) {
        event = 131;
        rating_state = 2;
    } else if (own == 0 && other == 0) {
        event = 130;
    } else if (behind_by == 6) {
        event = 132;
    } else {
        // A reference, so the assignment at the end of this branch carries the closeness over to
        // the next goal.
        int32_t& remembered = state().close_game_state;
        const int close = close_game_margin(1);
        if (close == 1) {
            event = 126;
            rating_state = 4;
        } else if (close == -1 && remembered == 0) {
            // Said on the change from 0 to -1 and not repeated while the result stays -1; the next
            // case covers the way back in the same manner.
            event = 129;
            rating_state = 4;
        } else if (close == 0 && remembered == -1) {
            event = 127;
            rating_state = 2;
        }
        // Stored even if no comment was chosen, since the next goal compares against the latest
        // state.
        remembered = close;
    }
    if (event >= 0)
        presentation::play_commentary(event, scorer.team_index, scorer.guernsey, -1, -1, 1);
    players::adjust_morale(2, rating_state);
}

void enter_goal() {
    PhaseState& phases = state();
    BallRoles& roles = match_state.roles;
    // The sign of the ball's x decides the end, and with it which goal umpire signals below.
    phases.scoring_end = whole(match_state.ball.x) < 0 ? 1 : 2;
    roles.goal_scorer = roles.last_kicker;
    set_official_state(FIELD_UMPIRE, 27);
    set_official_state(phases.scoring_end == 1 ? GOAL_UMPIRE_END_1 : GOAL_UMPIRE_END_2, 2);
    // With no known kicker the goal still stands, but the camera, celebration, crowd and
    // commentary steps are skipped.
    if (MatchPlayer* scorer = player_at(roles.goal_scorer)) {
        presentation::request_player_camera(roles.goal_scorer, CANDIDATE_CAMERA_TICKS);
        players::set_player_anim(*scorer, ANIM_GOAL_CELEBRATION, 0, 1.0);
        scorer->flags |= PLAYER_FLAG_CELEBRATING;
        presentation::update_crowd_noise(0);
        presentation::crowd_react(0, scorer->team_index);
        lead_commentary(*scorer);
    }
    // Empties the remembered phase. Zero is no phase's number, so a later exit from a melee finds
    // no match and leaves the melee words alone.
    phases.saved_phase_word &= ~0xFFu;
    reset_kickout_tables();
    rebuild_role_lists();
}

bool takes_kickin(const MatchPlayer& player) {
    return player.busy == 0 && player.gathered == 0 && player.off_field == 0 &&
           ref_of(player) != match_state.orders.interchange_candidate;
}

// The player in the team's fifth role is preferred; if he is unavailable the best kicker among the
// field slots is taken. If nobody qualifies, set_kicker keeps its earlier value.
void choose_kickin_taker(int team) {
    const uint8_t fifth = match_state.teams[team].role_numbers[4];
    if (fifth < FIELD_POSITIONS && takes_kickin(team_player(team, fifth))) {
        match_state.roles.set_kicker = player_ref(team, fifth);
        return;
    }
    // Starting below zero lets a player without a record, who counts as 0, still be chosen. The
    // strict comparison keeps the lower slot on a tie: ratings 60, 75, 75 select the second
    // player.
    int32_t best_rating = -1;
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        const MatchPlayer& player = team_player(team, slot);
        if (player.off_field != 0 || player.busy != 0)
            continue;
        const teams::PlayerRecord* record = teams::player_record(player.record);
        const int32_t kicking = record != nullptr ? teams::rating_word(*record, 20) : 0;
        if (kicking > best_rating) {
            best_rating = kicking;
            match_state.roles.set_kicker = ref_of(player);
        }
    }
}

void enter_behind() {
    PhaseState& phases = state();
    BallRoles& roles = match_state.roles;
    const MatchBall& ball = match_state.ball;
    phases.scoring_end = whole(ball.x) < 0 ? 1 : 2;
    const bool kicked = phase_flags.ball_kicked != 0;
    PlayerRef scorer_ref = roles.ball_carrier != NO_PLAYER ? roles.ball_carrier : roles.previous_carrier;
    // A kicked ball belongs to its last kicker, whoever has touched or held it since; the carrier
    // counts only when it was not kicked.
    if (kicked)
        scorer_ref = roles.last_kicker;
    roles.goal_scorer = scorer_ref;
    MatchPlayer* scorer = player_at(scorer_ref);
    if (kicked && scorer != nullptr && match_state.ai.last_action == 17)
        apply_event_morale(*scorer, 3);

    // The point goes to the team attacking the goal the ball went through.
    const int attacking = team_of_side(whole(ball.x) < 1 ? 1 : 2);
    MatchTeam& team = match_state.teams[attacking];
    ++team.score;
    ++team.behinds;
    // The team gets its point either way, but a defender who put the ball through earns no behind
    // in his own figures.
    if (scorer != nullptr && scorer->team_index == attacking)
        ++scorer->behinds;

    const int goal_umpire = phases.scoring_end == 1 ? GOAL_UMPIRE_END_1 : GOAL_UMPIRE_END_2;
    // The post comes first, because a ball that hit one may also have been kicked and would
    // otherwise get the signal for an ordinary behind.
    if ((ball.state & (BALL_HIT_GOAL_POST | BALL_HIT_BEHIND_POST)) != 0) {
        set_official_state(FIELD_UMPIRE, 30);
        set_official_state(goal_umpire, 5);
    } else if (!kicked || roles.ball_carrier != NO_PLAYER) {
        set_official_state(FIELD_UMPIRE, 29);
        set_official_state(goal_umpire, 9);
    } else {
        set_official_state(FIELD_UMPIRE, 28);
        set_official_state(goal_umpire, 3);
    }
    players::adjust_morale(1, 1);
    // The team that conceded the point kicks in, so its taker is chosen now, ahead of the kick-in
    // phases.
    choose_kickin_taker(1 - attacking);
}

void enter_throw_in_called() {
    state().restart = 1;
    state().set_piece = 1;
    frame_interchange_candidate();
    presentation::clear_pending_commentary();
    // The mark's y tells which touchline the ball crossed, and so which boundary umpire throws.
    const int umpire = match_state.mark.y < 1 ? BOUNDARY_UMPIRE_2 : BOUNDARY_UMPIRE_1;
    // If that umpire already has the ball he keeps it; otherwise the carrier is cleared.
    if (match_state.roles.ball_official != official_ref(umpire))
        set_ball_carrier(nullptr);
}

// Shared by the kick-in, the mark and the move to play on. The deadline goes to the side awarded
// the ball, so the mark has to be filled in before these phases are entered.
void enter_kicker_ready() {
    match_state.globals.stoppage_countdown = 0;
    match_state.globals.time_on = 0;
    presentation::clear_pending_commentary();
    set_kick_deadline(930);
}

// Common to marks and free kicks. Past the phase test it deals with marks alone, where one taken
// deep from an opponent's ball may start a grudge.
void enter_award_paid(uint8_t phase) {
    PhaseState& phases = state();
    if (phase == PHASE_FREE_KICK) {
        frame_interchange_candidate();
        presentation::clear_pending_commentary();
    }
    match_state.globals.time_on = 0;
    phases.set_piece = 0;
    phases.lineup_latch = 0;
    match_state.orders.restart_rotation_copy = match_state.orders.restart_rotation;
    phases.mark_approach_pace = 2048;
    if (phase != PHASE_MARK)
        return;
    MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    const MatchPlayer* previous = player_at(match_state.roles.previous_carrier);
    const MarkPoint& mark = match_state.mark;
    const int32_t x = whole(match_state.ball.x);
    // The direction depends on the awarded side: for side 1 an x of 13000 counts as deep, for the
    // other side -13000 does.
    const bool deep = mark.side_awarded == 1 ? x > 12800 : x < -12800;
    // The previous carrier must have been an opponent, so a mark from a team-mate's kick stirs up
    // nothing.
    if (kicker == nullptr || previous == nullptr || previous->team == kicker->team ||
        mark.award_kind == AWARD_OUT_ON_THE_FULL || !deep)
        return;
    // The nearest player to the kicker, measured as the awards measure.
    MatchPlayer* nearest = nullptr;
    int64_t best = 0;
    for_each_team_player([&](MatchPlayer& p) {
        if (&p == kicker || p.off_field != 0)
            return;
        // Widened before subtracting and squaring: a difference above 46340 already has a square
        // too large for 32 bits.
        const int64_t dx = int64_t{p.x} - kicker->x;
        const int64_t dy = int64_t{p.y} - kicker->y;
        if (nearest == nullptr || dx * dx + dy * dy < best) {
            nearest = &p;
            best = dx * dx + dy * dy;
        }
    });
    // The search covered both teams, so a team-mate standing closest means no grudge, even with an
    // opponent just behind him.
    if (nearest != nullptr && nearest->team != kicker->team) {
        players::raise_grudge(*nearest, *kicker, 6);
        players::raise_grudge(*kicker, *nearest, 6);
    }
}

void enter_ball_up_called() {
    PhaseState& phases = state();
    phases.restart = 1;
    frame_interchange_candidate();
    phases.set_piece = 1;
    // The field umpire keeps a ball he is already holding; otherwise it is taken from whoever
    // carries it.
    if (match_state.roles.ball_official != official_ref(FIELD_UMPIRE))
        set_ball_carrier(nullptr);
    gather_ruck_lists();
    rebuild_role_lists();
}

// Serves both the centre bounce and the ball-up around the ground; the centre bounce pauses the
// clock for human teams first.
void enter_ball_up_positions() {
    PhaseState& phases = state();
    match_state.globals.stoppage_countdown = 0;
    phases.set_piece = 1;
    phases.restart = 1;
    presentation::clear_pending_commentary();
    set_play_reset(0, 4, 0);
    set_play_reset(1, 4, 0);
}

void enter_kickin() {
    PhaseState& phases = state();
    phases.kickin_set_play = 1;
    phases.kickin_pace = 2;
    phases.kickin_ready = 0;
    phases.kickin_counters[0] = 8;
    phases.kickin_counters[1] = 0;
    MarkPoint& mark = match_state.mark;
    // Moves the mark 2048 towards the centre along x: 20000 becomes 17952 and -20000 becomes
    // -17952.
    mark.x = static_cast<int16_t>(mark.x > 0 ? mark.x - 2048 : mark.x < 0 ? mark.x + 2048 : 0);
    // The clock stands only if the side kicking in is human; an opponent's controller does not
    // stop it.
    if (team_is_human(match_state.teams[team_of_side(mark.side_awarded)]))
        match_state.clock.flags |= CLOCK_PAUSED;
    frame_interchange_candidate();
    match_state.globals.time_on = 0;
    phases.set_piece = 1;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        match_state.teams[t].plan.number = 0;
        // Clearing ready for both teams is what starts the wait for a set-play choice; it lasts
        // until the plan is marked ready again.
        match_state.teams[t].plan.ready = 0;
    }
    reset_kickout_tables();
    place_kickout_roles(0, 0);
    place_kickout_roles(1, 0);
    // When the kicker fetches the ball himself his steps start over, and no boundary umpire is
    // sent for it.
    if (phases.kicker_fetches != 0) {
        if (MatchPlayer* kicker = player_at(match_state.roles.set_kicker))
            kicker->official_step = 0;
        return;
    }
    const int32_t bx = whole(match_state.ball.x);
    const int32_t by = whole(match_state.ball.y);
    const MatchPlayer& first = official(BOUNDARY_UMPIRE_1);
    const MatchPlayer& second = official(BOUNDARY_UMPIRE_2);
    const int32_t d1 = octagonal_distance(first.x - bx, first.y - by);
    const int32_t d2 = octagonal_distance(second.x - bx, second.y - by);
    // The nearer boundary umpire is sent; on equal distances it is the second.
    set_official_state(d1 < d2 ? BOUNDARY_UMPIRE_1 : BOUNDARY_UMPIRE_2, 36);
}

// Outside game type 5 the closeness alone decides. Within it, rounds 2 to 4 and round 5 have
// events of their own, and other rounds mostly share the ordinary ones.
int32_t closing_event() {
    const int close = close_game_margin(0);
    if (teams::game_type != 5)
        return close == -1 ? 281 : close == 0 ? 279 : 280;
    const int32_t round = teams::competition_state.round;
    const bool early = round >= 2 && round <= 4;
    switch (close) {
    case -1:
        return early ? 277 : round == 5 ? 270 : 281;
    case 0: {
        if (early)
            return 275;
        if (round != 5)
            return 279;
        const MatchTeam& home = match_state.teams[0];
        const MatchTeam& away = match_state.teams[1];
        // A level score counts team 0 as the leader. In round 5 a human leader gives 284 and a
        // computer one 270.
        const MatchTeam& leader = home.score >= away.score ? home : away;
        return team_is_human(leader) ? 284 : 270;
    }
    case 1:
        return early ? 276 : round == 5 ? 284 : 280;
    default:
        return round >= 2 && round <= 5 ? 274 : 281;
    }
}

void opening_commentary() {
    presentation::play_commentary(-3, -1, -1, -1, -1, 0);
    static constexpr int32_t EVENTS[7][3] = {{245, 240, 245}, {246, 241, 246}, {243, 239, 243},
                                             {244, 238, 244}, {242, 237, 242}, {258, 257, 258},
                                             {258, 257, 258}};
    // Both choices are clamped to the table's seven rows and three columns. Ground 2 at time 1
    // gives event 239; a ground of 9 is read as row 6 and gives 257.
    const uint8_t ground = std::min<uint8_t>(match_state.conditions.ground_choice, 6);
    const uint8_t time = std::min<uint8_t>(match_state.conditions.time_of_day_choice, 2);
    presentation::play_commentary(EVENTS[ground][time], -1, -1, -1, -1, 1);
    presentation::comment_on_match_state();
}

void toss_caption() {
    // Clamped because the value indexes the team array, and an unset or stray number must still
    // name a team.
    const int tossing = std::clamp(state().tossing_team, 0, TEAM_COUNT - 1);
    // The last words depend on the winner's side: side 1 takes 348 and 349, the other side 350
    // alone.
    const uint16_t words[] = {static_cast<uint16_t>(team_name_word(tossing) + 20),
                              base::WORD_JOIN,
                              164,
                              base::WORD_JOIN,
                              166,
                              static_cast<uint16_t>(match_state.teams[tossing].team_side == 1 ? 348 : 350),
                              static_cast<uint16_t>(match_state.teams[tossing].team_side == 1 ? 349 : 0xFFFF),
                              base::WORD_LIST_END};
    show_word_caption(10, words);
}

// Runs the entry action of the phase just set. It relies on set_match_phase having stored the
// current and previous phases and applied the time-on table, which some actions then override.
void enter_phase(uint8_t phase) {
    PhaseState& phases = state();
    // Every restart deals the human controllers afresh before its own entry runs.
    if (phase == PHASE_CENTRE_RETURN || phase == PHASE_THROW_IN_CALLED || phase == PHASE_MARK ||
        phase == PHASE_BALL_UP_CALLED || phase == PHASE_FREE_KICK || phase == PHASE_KICKIN)
        players::reassign_controllers_at_restart();
    switch (phase) {
    case PHASE_OPEN_PLAY:
        enter_open_play();
        break;
    case PHASE_NEXT_PERIOD:
        enter_next_period();
        break;
    case PHASE_GOAL:
        enter_goal();
        break;
    case PHASE_KICKIN_WALK_BACK:
        presentation::play_sfx(12, 0, 101);
        break;
    case PHASE_KICKIN_READY:
        // set_piece is raised here since the shared kicker entry does not touch it.
        phases.set_piece = 1;
        enter_kicker_ready();
        break;
    case PHASE_SET_KICK_FLIGHT:
        phases.set_piece = 0;
        break;
    case PHASE_CENTRE_RETURN:
        frame_interchange_candidate();
        match_state.roles.goal_scorer = NO_PLAYER;
        phases.set_piece = 1;
        reset_kickout_tables();
        rebuild_role_lists();
        break;
    case PHASE_CENTRE_POSITIONS:
        // The clock is stopped before the choice is opened, as both human teams may take their
        // time over it.
        pause_clock_for_humans();
        enter_ball_up_positions();
        break;
    case PHASE_BOUNCE:
        phases.set_piece = 0;
        presentation::stamp_commentary_time();
        break;
    case PHASE_CENTRE_BALL_UP:
    case PHASE_BALL_UP_AFTER_THROW:
        phases.restart = 1;
        // A throw-in sets this to 0 instead, so the two kinds of ruck contest start with different
        // counts.
        phases.bounces_before_open_play = 1;
        phases.set_piece = 0;
        designated_players_step();
        break;
    case PHASE_END_CODE_2:
        presentation::clear_pending_commentary();
        break;
    case PHASE_END_CODE_0:
        presentation::clear_pending_commentary();
        presentation::queue_commentary(closing_event(), -1, -1, -1, -1, 500);
        break;
    case PHASE_STOPPING_CODE_0:
        presentation::clear_pending_commentary();
        presentation::silence_commentary();
        break;
    case PHASE_TOSS_MEET:
        phases.set_piece = 1;
        set_official_state(FIELD_UMPIRE, 10);
        break;
    case PHASE_PERIOD_BREAK:
        set_official_state(FIELD_UMPIRE, 15);
        presentation::stop_kick_power();
        break;
    case PHASE_BEFORE_TOSS: {
        if (base::switches.hardware_mode != 0)
            hwdisplay::reset_phase_object();
        phases.set_piece = 1;
        for (int t = 0; t < TEAM_COUNT; ++t) {
            // A team without a captain is skipped; the other captain still starts his walk from
            // the first step.
            if (MatchPlayer* captain = player_at(match_state.teams[t].captain)) {
                captain->official_step = 0;
                captain->arrived = 0;
            }
        }
        static constexpr uint16_t words[] = {351, 352, base::WORD_LIST_END};
        if (team_is_human(match_state.teams[0]))
            show_word_caption(2, words);
        break;
    }
    case PHASE_TOSS: {
        if (base::switches.hardware_mode != 0)
            hwdisplay::drop_last_texture_pass();
        phases.set_piece = 1;
        static constexpr uint16_t words[] = {353, 354, base::WORD_LIST_END};
        const int tossing = std::clamp(phases.tossing_team, 0, TEAM_COUNT - 1);
        // Both conditions must hold: with team 0 human and a computer side winning the toss, no
        // prompt appears.
        if (team_is_human(match_state.teams[0]) && team_is_human(match_state.teams[tossing]))
            show_word_caption(2, words);
        break;
    }
    case PHASE_AFTER_TOSS:
        opening_commentary();
        phases.set_piece = 1;
        toss_caption();
        break;
    case PHASE_BEHIND:
        enter_behind();
        break;
    case PHASE_THROW_IN_CALLED:
        enter_throw_in_called();
        break;
    case PHASE_THROW_IN_RUCKS:
        phases.restart = 1;
        pause_clock_for_humans();
        break;
    case PHASE_MARK:
    case PHASE_FREE_KICK:
        enter_award_paid(phase);
        break;
    case PHASE_KICKER_READY:
    case PHASE_MARK_MOVES_OFF:
        enter_kicker_ready();
        break;
    case PHASE_BALL_UP_CALLED:
        enter_ball_up_called();
        break;
    case PHASE_CENTRE_UMPIRE_READY:
        phases.restart = 1;
        phases.set_piece = 1;
        presentation::clear_pending_commentary();
        break;
    case PHASE_THROWN_IN:
        phases.restart = 1;
        phases.set_piece = 0;
        if ((lfsr_random() & 1) != 0)
            presentation::play_commentary(43, -1, -1, -1, -1, 1);
        phases.bounces_before_open_play = 0;
        // Controllers are handed over first, then the same designated players receive their
        // waiting state and random delay.
        players::give_controllers_designated_players();
        designated_players_step();
        break;
    case PHASE_BALL_UP_POSITIONS:
        enter_ball_up_positions();
        break;
    case PHASE_KICKIN:
        enter_kickin();
        break;
    // Phases without an entry action end up here, among them the kick-in set plays 59 to 73; the
    // resets in set_match_phase are enough for them.
    default:
        break;
    }
}

} // namespace

// The way to change phase. Writing match_state.phase directly would skip the previous-phase
// record, the cleared waits, the time-on flag and the entry action.
void set_match_phase(uint8_t phase) {
    shuffle_controller_orders();
    clear_step_counters();
    // Setting the current phase again still reshuffles the controllers and clears the step
    // counters, but runs no entry action a second time.
    if (phase == match_state.phase)
        return;
    const uint8_t current = match_state.phase;
    match_state.previous_phase = current;
    PhaseState& phases = state();
    // Tests the phase being left, so it works from the copy taken before match_state.phase is
    // overwritten.
    if (phase == (phases.saved_phase_word & 0xFF) && current == PHASE_MELEE)
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
                team_player(t, slot).melee_word = 0;
    // Written before the entry runs: an entry that changes phase again must find this one as
    // current, so that it is recorded as the previous phase.
    match_state.phase = phase;
    phases.free_kick_wait = 0;
    phases.restart_wait = 0;
    presentation::say_if_quiet(0);
    presentation::say_listed_filler();
    phases.end_request = 0;
    // A replay takes the new phase number and the cleared waits but no entry action, so scores,
    // roles and commentary are not touched a second time.
    if (teams::match_settings.replay != 0) {
        match_state.globals.time_on = 0;
        return;
    }
    const char time_on = phase <= PHASE_LAST ? TIME_ON[phase] : 'f';
    // A '-' matches neither test and the flag keeps its value.
    if (time_on == 'n')
        match_state.globals.time_on = 1;
    else if (time_on == 'f')
        match_state.globals.time_on = 0;
    // Stays last, because the next-period entry moves the match on from inside this call; work
    // placed after it would run under the later phase.
    enter_phase(phase);
}

// Fills the list with the players holding the team's first four roles and flags them. The flags
// are wiped across the used slots first, so players from an earlier restart do not stay marked.
void list_role_players(int team, PlayerRef list[4]) {
    for (int slot = 0; slot < used_team_slots(); ++slot)
        team_player(team, slot).restart_role = 0;
    for (int role = 0; role < 4; ++role) {
        list[role] = NO_PLAYER;
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& player = team_player(team, slot);
            // Matches the player's position, not his slot. If two players share it both are
            // flagged, and the later slot goes into the list.
            if (player.position == match_state.teams[team].role_numbers[role]) {
                list[role] = ref_of(player);
                player.restart_role = 1;
            }
        }
    }
}

// Cutting the start animation short enters the finish at the mirrored frame: with 30 frames and
// frame 10 showing, it begins at 19. From another animation it begins at 0.
void release_man_on_mark(MatchPlayer& player) {
    int32_t frame = 0;
    if (player.anim_index == ANIM_MARK_SPOIL_START)
        frame =
            std::max(0, players::anim_length_frames(ANIM_MARK_SPOIL_START) - whole(player.anim_frame) - 1);
    players::set_player_anim(player, ANIM_MARK_SPOIL_FINISH, frame, 4.0);
}

void set_man_on_mark(MatchPlayer* player) {
    MatchPlayer* current = player_at(match_state.roles.man_on_mark);
    // Naming the same man again does not release him, and one already finishing is not restarted.
    if (current != nullptr && current != player && current->anim_index != ANIM_MARK_SPOIL_FINISH)
        release_man_on_mark(*current);
    // Passing null leaves the mark empty, after the earlier man has been released.
    match_state.roles.man_on_mark = player != nullptr ? ref_of(*player) : NO_PLAYER;
}

void reset_kickout_tables() {
    // Each team points at its own entry, team 0 at the first and team 1 at the next.
    for (int t = 0; t < TEAM_COUNT; ++t)
        match_state.teams[t].formation_points = FORMATION_TABLE_REF + static_cast<DataRef>(t);
}

bool period_time_up() {
    const MatchClock& clock = match_state.clock;
    // Counting up, the period ends when the clock reaches its limit. Counting down, the clock must
    // be below 1 and the limit spent as well: clock 0 with a limit of 300 is not yet the end.
    if ((clock.flags & CLOCK_TIME_ON_PERIOD) != 0)
        return clock.clock >= clock.clock_limit;
    return clock.clock < 1 && clock.clock_limit <= 0;
}

void set_kick_deadline(int32_t ticks) {
    MatchTeam& team = match_state.teams[team_of_side(match_state.mark.side_awarded)];
    const MatchClock& clock = match_state.clock;
    // With the clock at 5000 and 930 ticks allowed, the deadline is 5930 when it counts up and
    // 4070 when it counts down.
    team.kick_deadline =
        (clock.flags & CLOCK_TIME_ON_PERIOD) != 0 ? clock.clock + ticks : clock.clock - ticks;
}

} // namespace orb::match
