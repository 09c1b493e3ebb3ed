#include "match/umpire.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/data_set.h"
#include "base/program.h"
#include "base/string_ids.h"
#include "gfx2d/palette.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/camera_view.h"
#include "match/captions.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/hud_state.h"
#include "match/interchange.h"
#include "match/match_events.h"
#include "match/officials.h"
#include "match/orders.h"
#include "match/phase_fade.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/set_plays.h"
#include "match/sides.h"
#include "match/stoppages.h"
#include "match/timekeeping.h"
#include "players/anim_control.h"
#include "players/carrier_choices.h"
#include "players/human_control.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "teams/competition_state.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

constexpr int32_t CENTRE_CIRCLE = 384;
constexpr int32_t MELEE_APART = 5120;
constexpr int32_t OPEN_PLAY_HEIGHT = 608;
constexpr int32_t RUN_TOO_FAR = 4096;
constexpr uint32_t ANIM_RUN_BOUNCE = 193;
constexpr uint16_t BALL_NO_OPEN_PLAY_WAIT = 0x200;
constexpr int RATING_KICKING = 20;
constexpr int ROLE_NUMBER_COUNT = 5;
// Ten seconds.
constexpr int32_t FREE_KICK_WAIT_LIMIT = 620;
// Thirty seconds: longer than men take to walk to their places for any restart, even across the ground.
constexpr int32_t RESTART_WAIT_LIMIT = 1860;

bool umpire_busy(int index) {
    return (official(index).flags & PLAYER_FLAG_ONE_SHOT) != 0;
}

bool nobody_holds_ball() {
    return match_state.roles.ball_carrier == NO_PLAYER && match_state.roles.ball_official == NO_PLAYER;
}

// A ball-up called soon after another can leave the field umpire with no state and nobody with the
// ball (his last signal's end clears what the new call set); he is sent for the ball again.
void send_umpire_for_ball() {
    if (nobody_holds_ball() && official(FIELD_UMPIRE).official_state == 0 && !umpire_busy(FIELD_UMPIRE))
        set_official_state(FIELD_UMPIRE, 13);
}

bool both_plans_ready() {
    return match_state.teams[0].plan.ready != 0 && match_state.teams[1].plan.ready != 0;
}

bool both_plans_launched() {
    return match_state.teams[0].plan.launched != 0 && match_state.teams[1].plan.launched != 0;
}

void clear_plans() {
    for (MatchTeam& team : match_state.teams) {
        team.plan.number = 0;
        team.plan.ready = 0;
    }
}

void launch_plans_cleared() {
    for (MatchTeam& team : match_state.teams) {
        team.plan.launched = 0;
        team.plan.pattern = -1;
    }
}

// The boundary umpire on the ball's side.
int ball_side_boundary_umpire() {
    return wing_boundary_umpire(whole(match_state.ball.y));
}

// A player, not an official, holding the ball makes it live: the boundary umpire still has it in his
// hands while he winds up a throw-in.
void open_play_test() {
    const MatchBall& ball = match_state.ball;
    if (match_state.roles.ball_carrier != NO_PLAYER || (ball.state & BALL_NO_OPEN_PLAY_WAIT) != 0) {
        set_match_phase(PHASE_OPEN_PLAY);
        return;
    }
    if (static_cast<uint32_t>(ball.bounce_count) > match_state.phases.bounces_before_open_play)
        set_match_phase(PHASE_OPEN_PLAY);
}

void run_rule() {
    MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    if (carrier == nullptr || carrier->anim_index == ANIM_RUN_BOUNCE ||
        (carrier->flags & PLAYER_FLAG_ONE_SHOT) != 0)
        return;
    const BallRoles& roles = match_state.roles;
    if (octagonal_distance(carrier->x - roles.take_x, carrier->y - roles.take_y) <= RUN_TOO_FAR)
        return;
    MarkPoint& mark = match_state.mark;
    mark.side_awarded = other_side(carrier->side);
    mark.side_penalised = carrier->side;
    mark.x = carrier->x;
    mark.y = carrier->y;
    mark.offender = ref_of(*carrier);
    award_free_kick(nullptr, AWARD_RUN_TOO_FAR);
}

// A set kick gets under way: a human kicker's kick meter opens at kick type 43; a computer kicker chooses
// between a shot and a pass.
void start_set_kick_choice(MatchPlayer* kicker) {
    if (kicker == nullptr || kicker->team_index < 0)
        return;
    if (team_is_human(match_state.teams[kicker->team_index]))
        players::start_kick_aim(*kicker, 43, 0);
    else
        players::ai_choose_shot_or_pass();
}

void time_on_signal() {
    UmpireState& umpire = match_state.umpire;
    // Not over a duty he is carrying out: a ball-up's umpire between his call and fetching the ball would
    // forget the ball-up, and the players would wait for it for good.
    if ((match_state.clock.flags & CLOCK_TIME_ON_PERIOD) == 0 || match_state.phase == PHASE_OPEN_PLAY ||
        umpire_busy(FIELD_UMPIRE) || official(FIELD_UMPIRE).official_state != 0 ||
        match_state.roles.ball_official != NO_PLAYER || umpire.time_on_latch != 0 || is_ball_dead() != 0)
        return;
    set_official_state(FIELD_UMPIRE, 14);
    umpire.time_on_latch = 1;
}

void melee_camera() {
    const MatchPlayer* a = player_at(match_state.roles.melee_pair[0]);
    const MatchPlayer* b = player_at(match_state.roles.melee_pair[1]);
    if (a == nullptr || b == nullptr)
        return;
    const int32_t apart = octagonal_distance(a->x - b->x, a->y - b->y);
    const int32_t x = (a->x + b->x) / 2;
    const int32_t y = (a->y + b->y) / 2;
    const int32_t height = base::switches.hardware_mode != 0 ? 384 : 640;
    const double distance = apart <= 1280 ? 20 : 30;
    if (camera_request_pending == 0) {
        camera_events.request_stoppage_camera(x, height, y, distance, 7);
        return;
    }
    // A camera request already owns the view: it follows the melee instead.
    camera_events.set_camera_target_point(x, height, y, distance);
    camera_events.set_camera_look_point(x, height, y - 5120, 5000, 5000, 5000);
}

bool melee_apart() {
    const MatchPlayer* a = player_at(match_state.roles.melee_pair[0]);
    const MatchPlayer* b = player_at(match_state.roles.melee_pair[1]);
    if (a == nullptr || b == nullptr || a->fight_opponent != ref_of(*b) || b->fight_opponent != ref_of(*a))
        return true;
    return octagonal_distance(a->x - b->x, a->y - b->y) > MELEE_APART;
}

void back_to_saved_phase() {
    for (const PlayerRef ref : match_state.roles.melee_pair)
        if (MatchPlayer* p = player_at(ref))
            p->fight_opponent = NO_PLAYER;
    match_state.roles.melee_pair[0] = match_state.roles.melee_pair[1] = NO_PLAYER;
    // The melee's camera held the stoppage for as long as the rules wanted: they no longer do.
    match_state.globals.stoppage_countdown = 0;
    camera_events.release_rules_camera();
    set_match_phase(static_cast<uint8_t>(match_state.phases.saved_phase_word & 0xFF));
}

// A designated player leaving the field hands his job to the best-rated team-mate on it: the kicking
// rating picks the first designation's heir, the ruck rating the others'. The ruck rating is the height
// word, the rating a ruck contest is won by; the candidate himself may keep it, since the player who
// replaces him takes over his position.
void hand_over_designation(const MatchPlayer& leaving) {
    MatchTeam& team = match_state.teams[leaving.team_index];
    for (int role = 0; role < ROLE_NUMBER_COUNT; ++role) {
        if (team.role_numbers[role] != leaving.position)
            continue;
        const int word = role == 0 ? RATING_KICKING : teams::RATING_HEIGHT;
        int32_t best_rating = INT32_MIN;
        int best_slot = -1;
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            const MatchPlayer& player = team_player(leaving.team_index, slot);
            if (player.off_field != 0 || player.busy != 0)
                continue;
            const teams::PlayerRecord* record = teams::player_record(player.record);
            const int32_t rating = record != nullptr ? teams::rating_word(*record, word) : 0;
            if (rating > best_rating) {
                best_rating = rating;
                best_slot = slot;
            }
        }
        if (best_slot >= 0)
            team.role_numbers[role] = team_player(leaving.team_index, best_slot).position;
    }
}

void end_of_period_wait(bool caption_test, int32_t countdown, uint8_t next) {
    // The siren waits for a view that runs out, not for one held for an official's signals, nor for one
    // the rules held for a stoppage the siren has ended (play never comes back to let that one go).
    release_official_camera();
    camera_events.release_rules_camera();
    if ((caption_test && caption_showing()) || commentary_events.commentary_is_speaking() != 0 ||
        match_state.globals.stoppage_countdown != 0)
        return;
    flush_pending_commentary();
    camera_events.request_stoppage_camera(0, 256, 0, 25, 7);
    match_state.globals.stoppage_countdown = countdown + commentary_events.commentary_time_left();
    set_match_phase(next);
}

// While the match waits at the toss for a human side, a caption keeps telling him what to press; it
// comes round again whenever the banner is free.
void prompt_waiting_human(const uint16_t* words) {
    if (teams::match_settings.automatic_toss == 0 && !caption_showing())
        show_word_caption(2, words);
}

void stop_match_run(bool final_siren) {
    MatchGlobals& globals = match_state.globals;
    MatchClock& clock = match_state.clock;
    if (globals.stoppage_countdown >= 93 || (clock.flags & CLOCK_END_FADE) != 0)
        return;
    if (base::switches.hardware_mode == 0) {
        gfx2d::fade_palette(0, 255, nullptr, 12);
        clock.flags |= CLOCK_END_FADE | CLOCK_STOPPED | (final_siren ? MATCH_FLAG_LEAVE_ABANDON : 0);
    } else {
        // The view that closes on the period's end is started once: started again at every tick while the
        // stoppage waits, it never finished, and the match stood at the siren for good.
        if (loop_events.view_transition_active() != 0)
            return;
        loop_events.start_quit_transition(4, 1000, final_siren ? 32784 : 32768);
    }
    match_state.umpire.match_stopped = 1;
    const uint8_t code = final_siren ? 0 : 2;
    globals.match_exit_code = code;
    globals.hw_exit_code[0] = code;
}

void the_toss() {
    const int t = std::clamp(match_state.phases.tossing_team, 0, TEAM_COUNT - 1);
    MatchTeam& team = match_state.teams[t];
    MatchTeam& other = match_state.teams[1 - t];
    const bool automatic = teams::match_settings.automatic_toss != 0;
    if (!team_is_human(team) || automatic) {
        team.team_side = static_cast<uint8_t>((lfsr_random() & 1) != 0 ? 2 : 1);
    } else if (team.toss_side_choice == 1 || team.toss_side_choice == 2) {
        team.team_side = team.toss_side_choice;
    } else {
        return;
    }
    other.team_side = other_side(team.team_side);
    refresh_player_sides();
    MatchPlayer* captain = player_at(team.captain);
    MatchPlayer* other_captain = player_at(other.captain);
    if (captain != nullptr) {
        const bool facing_east = captain->facing >= 33 && captain->facing <= 159;
        const bool calls_two = team.toss_call == 2 || team.team_side == 2;
        const uint32_t anim = calls_two == facing_east ? 174 : 175;
        players::set_player_anim(*captain, anim, 40, 1.0);
        captain->flags |= PLAYER_FLAG_CELEBRATING;
    }
    if (other_captain != nullptr)
        players::set_player_anim(*other_captain, 147, 0, 1.0);
    set_match_phase(PHASE_AFTER_TOSS);
}

bool captains_arrived() {
    for (const MatchTeam& team : match_state.teams) {
        for (const PlayerRef ref : {team.captain, team.second_captain}) {
            const MatchPlayer* p = player_at(ref);
            if (p != nullptr && p->arrived == 0)
                return false;
        }
    }
    return true;
}

void kick_phase(bool before_kick_check) {
    match_state.globals.time_on = 1;
    breach_scan();
    check_kick_deadline();
    // A computer kicker fetched the ball where it stopped, often over the goal line, and carried it into
    // his square: its point stayed where he picked it up, and the boundary check would pay it out of his
    // hands. (A human kicker's is brought to him as he kicks.)
    if (match_state.umpire.human_kicker == 0 && match_state.roles.set_kicker != NO_PLAYER &&
        match_state.roles.ball_carrier == match_state.roles.set_kicker) {
        const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        match_state.ball.x = from_whole(kicker->x);
        match_state.ball.y = from_whole(kicker->y);
        update_ball_out_flags();
    }
    check_out_of_bounds();
    if (before_kick_check && (match_state.ball.state & BALL_MOVING) == 0)
        check_kick_deadline();
}

// Phases 8, 42 and 45: the set kick is on once the kicker has let the ball go.
void kicker_ready(uint8_t phase) {
    const bool free = nobody_holds_ball();
    breach_scan();
    check_kick_deadline();
    if (free && match_state.phase == phase)
        set_match_phase(PHASE_SET_KICK_FLIGHT);
}

void handle_phase() {
    PhaseState& phases = match_state.phases;
    MatchBall& ball = match_state.ball;
    const uint8_t phase = match_state.phase;
    switch (phase) {
    case PHASE_OPEN_PLAY:
        phases.set_piece = 0;
        apply_pending_decision();
        if (match_state.phase != PHASE_OPEN_PLAY)
            return;
        check_score();
        if (match_state.phase != PHASE_OPEN_PLAY)
            return;
        check_out_of_bounds();
        if (match_state.phase == PHASE_OPEN_PLAY)
            run_rule();
        return;
    case PHASE_NEXT_PERIOD:
        if ((match_state.clock.flags & 0xFFFF) != 0)
            place_ball(0, 0);
        set_match_phase((match_state.clock.flags & (2 | 4 | 8 | CLOCK_TOSS_PENDING)) == 0
                            ? PHASE_MATCH_START
                            : PHASE_CENTRE_RETURN);
        return;
    case PHASE_MELEE:
        melee_camera();
        if (melee_apart())
            back_to_saved_phase();
        return;
    case PHASE_MELEE_BREAKS_OUT:
        melee_camera();
        if (const MatchPlayer* a = player_at(match_state.roles.melee_pair[0]))
            if (const MatchPlayer* b = player_at(match_state.roles.melee_pair[1]))
                if (octagonal_distance(a->x - b->x, a->y - b->y) <= MELEE_APART)
                    return;
        back_to_saved_phase();
        return;
    case PHASE_GOAL:
    case 18:
        handle_goal();
        return;
    case PHASE_KICKIN_READY:
    case PHASE_KICKER_READY:
        kicker_ready(phase);
        return;
    case PHASE_KICKIN_WALK_BACK: {
        // The kick-in taker walked back: once he is there and his team set, the set play or the kick.
        MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        if (kicker == nullptr || kicker->arrived == 0 || phase_players_ready(PHASE_KICKIN_WALK_BACK) == 0)
            return;
        start_set_kick_choice(kicker);
        auto camera_units = [](int32_t v) {
            return static_cast<int32_t>(std::lround(v * CAMERA_UNITS_PER_WORLD_UNIT));
        };
        camera_events.set_all_camera_targets(camera_units(kicker->x), camera_units(kicker->z),
                                             camera_units(kicker->y));
        MatchTeam& team = match_state.teams[team_of_side(match_state.mark.side_awarded)];
        if (team.plan.number == 1) {
            team.plan.launched = 0;
            team.plan.pattern = 0;
            set_match_phase(PHASE_KICKIN_FIRST_PLAN);
        } else {
            set_match_phase(PHASE_KICKIN_READY);
        }
        return;
    }
    case PHASE_SET_KICK_FLIGHT: {
        breach_scan();
        if (match_state.phase != PHASE_SET_KICK_FLIGHT)
            return;
        const bool inside = inside_field(clamp16(whole(ball.x)), clamp16(whole(ball.y))) != 0;
        const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
        // A low kick that lands in the field is as live as a high one: waiting for it to rise or be
        // picked up would hold the match, since nobody is sent to a ball that lies still in this phase.
        if (inside &&
            (whole(ball.z) > OPEN_PLAY_HEIGHT || ball.bounce_count != 0 ||
             (carrier != nullptr && match_state.roles.ball_carrier != match_state.roles.last_kicker))) {
            // Play is live again: the overhead view takes it up from the kicker's.
            camera_type = 3;
            match_state.globals.stoppage_countdown = 0;
            set_match_phase(PHASE_OPEN_PLAY);
        } else if (!inside && ball.bounce_count != 0) {
            MarkPoint& mark = match_state.mark;
            std::swap(mark.side_awarded, mark.side_penalised);
            award_free_kick(nullptr, AWARD_OUT_ON_THE_FULL);
        }
        return;
    }
    case PHASE_CENTRE_RETURN: {
        const MatchConditions& conditions = match_state.conditions;
        // After a score the field umpire first takes the ball back to the centre; the bounce waits for his
        // walk to end.
        const MatchPlayer& field_umpire = official(FIELD_UMPIRE);
        const bool walk_over = field_umpire.official_state == 12 && field_umpire.official_step > 3;
        if (match_state.roles.ball_official != NO_PLAYER && field_umpire.official_step > 3) {
            phases.stoppage_word = 0;
            set_play_reset(0, 4, 0);
            set_play_reset(1, 4, 0);
        }
        const bool go_on = conditions.period_start == 0 ? walk_over
                                                        : phase_players_ready(PHASE_CENTRE_RETURN) != 0 ||
                                                              (match_state.clock.flags & 1) != 0;
        if (go_on) {
            official(FIELD_UMPIRE).official_state = 0;
            official(FIELD_UMPIRE).official_step = 0;
            set_match_phase(PHASE_CENTRE_POSITIONS);
        }
        return;
    }
    case PHASE_CENTRE_POSITIONS:
        if (both_plans_ready()) {
            launch_plans_cleared();
            set_match_phase(PHASE_CENTRE_UMPIRE_READY);
        }
        return;
    case PHASE_CENTRE_UMPIRE_READY:
        if (both_plans_launched() && match_state.conditions.period_start != 0) {
            sound_events.play_sfx(13, 0, 127);
            match_state.conditions.period_start = 0;
            // The match's first bounce: the commentary opens and the umpire signals the start.
            if ((match_state.clock.flags & 1) != 0 && match_state.globals.ball_up_released == 0) {
                commentary_events.play_commentary((lfsr_random() & 1) != 0 ? 66 : 58, -1, -1, -1, -1, 1);
                if (official(FIELD_UMPIRE).official_state == 0)
                    set_official_state(FIELD_UMPIRE, 11);
            }
        }
        if (phase_players_ready(PHASE_CENTRE_UMPIRE_READY) != 0 && !umpire_busy(FIELD_UMPIRE) &&
            send_bench_to_gate() != 0)
            set_match_phase(PHASE_BOUNCE);
        return;
    case PHASE_BOUNCE:
        // The bounce goes up from the field umpire's hand, and his bounce lets it go: when he has not
        // fetched it himself, it is his now.
        if (match_state.roles.ball_official != official_ref(FIELD_UMPIRE))
            set_ball_carrier(&official(FIELD_UMPIRE));
        launch_centre_bounce(0, 0);
        phases.stoppage_word = 1;
        set_match_phase(PHASE_CENTRE_BALL_UP);
        return;
    case PHASE_CENTRE_BALL_UP:
        if (ball.bounce_count == 0) {
            const PlayerLists& lists = match_state.lists;
            for (int i = std::min<int>(lists.player_array_count, MAX_ACTIVE_PLAYERS) - 1; i >= 0; --i) {
                MatchPlayer* p = player_at(lists.player_array[i]);
                if (p == nullptr || p->off_field != 0 || octagonal_distance(p->x, p->y) >= CENTRE_CIRCLE)
                    continue;
                MarkPoint& mark = match_state.mark;
                mark.offender = ref_of(*p);
                mark.side_awarded = other_side(p->side);
                mark.side_penalised = p->side;
                mark.x = mark.y = 0;
                award_free_kick(nullptr, AWARD_CENTRE_CIRCLE);
                return;
            }
        }
        open_play_test();
        return;
    case PHASE_END_CODE_2:
        end_of_period_wait(true, 310, PHASE_STOPPING_CODE_2);
        return;
    case PHASE_END_CODE_0:
        end_of_period_wait(false, 930, PHASE_STOPPING_CODE_0);
        return;
    case PHASE_STOPPING_CODE_0:
    case PHASE_STOPPING_CODE_2:
        stop_match_run(phase == PHASE_STOPPING_CODE_0);
        return;
    case PHASE_MATCH_START:
        if (match_state.umpire.prematch_said == 0) {
            match_state.umpire.prematch_said = 1;
            const int32_t round = teams::competition_state.round;
            const bool finals = teams::game_type == 5 && round >= 2 && round <= 5;
            commentary_events.play_commentary(finals ? 231 + round : 232, -1, -1, -1, -1, 1);
        }
        if (phase_players_ready(PHASE_MATCH_START) != 0) {
            match_state.clock.flags &= ~CLOCK_TOSS_PENDING;
            set_match_phase(PHASE_BEFORE_TOSS);
        }
        return;
    case PHASE_TOSS_MEET:
        check_toss_start();
        if ((match_state.clock.flags & CLOCK_TOSS_PENDING) != 0)
            set_match_phase(PHASE_TOSS);
        return;
    case PHASE_PERIOD_BREAK:
        // The break is passed over in the dark once the view's countdown runs low, the men set down at
        // their places for the new ends. A siren in a score's stoppage finds the view held for the goal
        // umpire's signals, or by the rules for the kick-in; kept, it outlasts the break, and the men walk
        // the length of the ground in the next quarter's walk back while its bounce waits.
        release_official_camera();
        camera_events.release_rules_camera();
        if (!caption_showing() && !umpire_busy(FIELD_UMPIRE))
            set_match_phase(PHASE_BETWEEN_PERIODS);
        return;
    case PHASE_BEFORE_TOSS: {
        const int home =
            match_state.teams[0].db_team ==
                    (teams::team_database != nullptr && teams::match_settings.home_team >= 0
                         ? teams::team_database->teams[teams::match_settings.home_team % teams::CLUB_LIMIT]
                         : 0)
                ? 0
                : 1;
        const MatchTeam& team = match_state.teams[home];
        const bool human = team_is_human(team);
        const MatchPlayer* a = player_at(match_state.teams[0].captain);
        const MatchPlayer* b = player_at(match_state.teams[1].captain);
        const bool captains_met =
            a != nullptr && b != nullptr && a->official_step > 3 && b->official_step > 3;
        if ((human && teams::match_settings.automatic_toss != 0) ||
            (captains_met && (!human || team.toss_side_choice != 0))) {
            // The button is in: its prompt goes now, or it would stand while the captains meet, when
            // every caption holds.
            if (human && teams::match_settings.automatic_toss == 0 && hud_state.caption.kind == 1)
                hud_events.clear_caption();
            set_match_phase(PHASE_TOSS_MEET);
        } else if (human && captains_met) {
            static constexpr uint16_t press[] = {data_set::WORD_TOSS_PRESS_PROMPT, base::WORD_LIST_END};
            prompt_waiting_human(press);
        }
        return;
    }
    case PHASE_TOSS: {
        const MatchTeam& team = match_state.teams[std::clamp(match_state.phases.tossing_team, 0, 1)];
        // His call is in: the prompts for it have had their say, and the toss's outcome takes the banner.
        if (team_is_human(team) && teams::match_settings.automatic_toss == 0 &&
            (team.toss_side_choice == 1 || team.toss_side_choice == 2) && hud_state.caption.kind == 1)
            hud_events.clear_caption();
        the_toss();
        if (match_state.phase == PHASE_TOSS && team_is_human(team) && team.toss_side_choice != 1 &&
            team.toss_side_choice != 2) {
            static constexpr uint16_t call[] = {data_set::WORD_TOSS_CALL_PROMPT, base::WORD_LIST_END};
            prompt_waiting_human(call);
        }
        return;
    }
    case PHASE_AFTER_TOSS: {
        const MatchTeam& team = match_state.teams[std::clamp(match_state.phases.tossing_team, 0, 1)];
        const MatchPlayer* captain = player_at(team.captain);
        if ((captain == nullptr || (captain->flags & PLAYER_FLAG_CELEBRATING) == 0) && captains_arrived())
            set_match_phase(PHASE_CENTRE_RETURN);
        return;
    }
    case PHASE_BEHIND:
        if (handle_behind())
            prepare_kickin();
        return;
    case PHASE_THROW_IN_CALLED: {
        const MatchPlayer& umpire = official(ball_side_boundary_umpire());
        const uint8_t saved = static_cast<uint8_t>(phases.saved_phase_word & 0xFF);
        if (umpire.official_step > 2 &&
            (match_state.previous_phase != PHASE_MELEE || phase != saved || phase_players_ready(saved) != 0))
            set_match_phase(PHASE_THROW_IN_FETCH);
        return;
    }
    case PHASE_THROW_IN_FETCH:
        if (official(ball_side_boundary_umpire()).arrived != 0) {
            clear_plans();
            gather_ruck_lists(true);
            set_match_phase(PHASE_THROW_IN_RUCKS);
        }
        return;
    case PHASE_THROW_IN_RUCKS:
        if (both_plans_ready()) {
            set_official_state(FIELD_UMPIRE, 23);
            set_official_state(ball_side_boundary_umpire(), 37);
            set_match_phase(PHASE_THROWN_IN);
        }
        return;
    case PHASE_MARK: {
        if (MatchPlayer* taker = player_at(match_state.roles.set_kicker))
            players::give_kicker_his_controller(*taker);
        if (check_play_on() != 0)
            return;
        breach_scan();
        if (match_state.phase != PHASE_MARK)
            return;
        MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
        const bool human_holds = carrier != nullptr && carrier->team_index >= 0 &&
                                 team_is_human(match_state.teams[carrier->team_index]);
        if (kicker != nullptr && kicker->arrived != 0 &&
            (kicker->flags & (PLAYER_FLAG_KICKING | PLAYER_FLAG_HANDBALLING)) == 0 &&
            !(human_holds && phases.play_on_wait == 0)) {
            phases.stoppage_word = 0;
            start_set_kick_choice(kicker);
            set_match_phase(PHASE_KICKER_READY);
        }
        return;
    }
    case PHASE_MARK_MOVES_OFF:
        if (check_play_on() == 0)
            kicker_ready(phase);
        return;
    case PHASE_BALL_UP_CALLED:
        send_umpire_for_ball();
        if (phase_players_ready(PHASE_BALL_UP_CALLED) != 0) {
            set_play_reset(0, 4, 0);
            set_play_reset(1, 4, 0);
            set_match_phase(PHASE_BALL_UP_POSITIONS);
        }
        return;
    case PHASE_BALL_UP_POSITIONS:
        send_umpire_for_ball();
        if (both_plans_ready()) {
            launch_plans_cleared();
            if (phase_players_ready(PHASE_BALL_UP_POSITIONS) != 0 &&
                match_state.roles.ball_official != NO_PLAYER &&
                official(FIELD_UMPIRE).facing == official(FIELD_UMPIRE).target_facing) {
                official(FIELD_UMPIRE).official_state = 0;
                official(FIELD_UMPIRE).official_step = 0;
                phases.stoppage_word = 0;
                set_match_phase(PHASE_BALL_UP_THROW);
            }
        }
        return;
    case PHASE_BALL_UP_THROW:
        if (phase_players_ready(PHASE_BALL_UP_THROW) != 0) {
            sound_events.play_sfx(25, 0, 101);
            launch_centre_bounce(match_state.mark.x, match_state.mark.y);
            set_match_phase(PHASE_BALL_UP_AFTER_THROW);
        }
        return;
    case PHASE_BALL_UP_AFTER_THROW:
        open_play_test();
        return;
    case PHASE_THROWN_IN:
        if (official(ball_side_boundary_umpire()).official_step >= 2)
            open_play_test();
        return;
    case PHASE_FREE_KICK: {
        const MatchPlayer* marker = player_at(match_state.roles.man_on_mark);
        MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        // The kick waits for the kicker to hold the ball and for both men to reach their spots, but not
        // for ever: a crowd on the mark can keep either from arriving, or the kicker from the ball lying
        // at his feet. Then the umpire hands the kicker the ball and the kick goes ahead, once he has
        // brought it to his mark and stands there: started on the run, he would carry his run through
        // the kick, far from the mark. Only a taker held off it for the longest a restart may wait kicks
        // from where he is.
        const bool waited_out = ++phases.free_kick_wait > FREE_KICK_WAIT_LIMIT;
        const bool at_mark =
            kicker != nullptr &&
            ((at_free_kick_mark(*kicker) && (kicker->arrived != 0 || player_speed(*kicker) == 0)) ||
             phases.free_kick_wait > RESTART_WAIT_LIMIT);
        if (waited_out && kicker != nullptr &&
            match_state.roles.ball_carrier != match_state.roles.set_kicker) {
            set_ball_carrier(kicker);
            if (kicker->ai_state == 4)
                kicker->ai_state = 0;
        }
        if ((waited_out || (marker != nullptr && marker->arrived != 0)) && kicker != nullptr &&
            match_state.roles.ball_carrier == match_state.roles.set_kicker && kicker->ai_state != 4 &&
            (kicker->arrived != 0 || waited_out) && at_mark) {
            phases.stoppage_word = 0;
            start_set_kick_choice(kicker);
            set_match_phase(PHASE_KICKER_READY);
        }
        return;
    }
    case PHASE_BETWEEN_PERIODS:
        set_match_phase(PHASE_NEXT_PERIOD);
        return;
    case PHASE_KICKIN:
        breach_scan();
        check_kick_deadline();
        if (match_state.phase == PHASE_KICKIN)
            kickin_set_up();
        return;
    case 59:
    case 61:
    case 63:
    case 65:
    case 67:
    case 69:
    case 71: {
        breach_scan();
        check_kick_deadline();
        check_out_of_bounds();
        if (match_state.phase != phase)
            return;
        phases.kickin_ready = static_cast<uint32_t>(phase_players_ready(phase));
        const bool leads = phase == 59 || phase == 65 || phase == 67 || phase == 69;
        if (leads && phases.kickin_ready != 0 && match_state.umpire.human_kicker != 0)
            if (MatchPlayer* kicker = player_at(match_state.roles.set_kicker))
                players::start_kick_aim(*kicker, 42, 1);
        const MatchTeam& team = match_state.teams[team_of_side(match_state.mark.side_awarded)];
        if (phases.kickin_ready != 0 && team.plan.launched != 0) {
            if (leads)
                kickin_lead_timing();
            else if (match_state.umpire.human_kicker != 0) {
                // The short set plays: the human kicker's gauge opens at the kick type his aim chose.
                if (MatchPlayer* kicker = player_at(match_state.roles.set_kicker))
                    players::start_kick_aim(*kicker, kicker->kick_action, 0);
            } else if (phase == 71) {
                players::ai_choose_shot_or_pass();
            }
            set_match_phase(static_cast<uint8_t>(phase + 1));
        }
        return;
    }
    case 60:
    case 62:
    case 64:
    case 66:
    case 68:
    case 70:
    case 72:
        kick_phase(true);
        // The kicked ball: the camera waits where it comes down.
        if ((ball.state & BALL_AIMED_KICK) != 0)
            camera_events.set_camera_target_point(ball.landing_x, 512, ball.landing_y, field_of_view);
        if (match_state.phase == phase && ball.bounce_count != 0 && nobody_holds_ball())
            set_match_phase(PHASE_OPEN_PLAY);
        return;
    case PHASE_KICKIN_NO_PLAN:
        kick_phase(false);
        return;
    default:
        return;
    }
}

} // namespace

void run_umpire_rules() {
    if (match_state.umpire.rules_suspended != 0)
        return;
    keep_match_time();
    update_designated_roles();
    check_melee();
    time_on_signal();
    ++match_state.phases.restart_wait;
    handle_phase();
}

int kickin_plan_ready() {
    const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    if (kicker == nullptr || kicker->team_index < 0)
        return 0;
    const uint8_t phase = match_state.phase;
    if (phase < 59 || phase > 72)
        return 1;
    const int team = kicker->team_index;
    if (phase == 63 || phase == 64 || phase == 71 || phase == 72) {
        // Everyone sent near the kicker.
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            const MatchPlayer& p = team_player(team, slot);
            if (&p != kicker && p.off_field == 0 && p.arrived == 0 &&
                octagonal_distance(p.target_x - kicker->x, p.target_y - kicker->y) < 15360)
                return 0;
        }
        return 1;
    }
    // The set play's role players: the leads and the players beside them.
    static constexpr int ROLE_PLAYERS[7] = {0, 6, 1, 0, 8, 4, 1};
    const int plan = kickin_plan_of_phase(phase);
    for (int n = 0; n < ROLE_PLAYERS[plan]; ++n) {
        const uint8_t slot = kickin_role_slot(plan, n);
        if (slot == NO_SLOT)
            break;
        if (team_player(team, slot).arrived == 0)
            return 0;
    }
    return 1;
}

namespace {
bool lies_injured(const MatchPlayer& p) {
    return p.injured != 0 && p.leaving == 0 && match_state.events.injured_player == ref_of(p);
}

// A marker counts as in place beside his man; far from him he is still on his way.
bool near_his_man(const MatchPlayer& p) {
    const MatchPlayer* target = player_at(p.target_player);
    return target != nullptr && octagonal_distance(target->x - p.x, target->y - p.y) <= 768;
}
} // namespace

RestartCapCount restart_cap_count;

int phase_players_ready(uint8_t phase) {
    // A restart waits for its men, but not for ever: a man too tired to run, or one penned in by a crowd,
    // can take minutes to reach his place. Once the restart has waited so long it goes ahead without him.
    if (match_state.phases.restart_wait > RESTART_WAIT_LIMIT) {
        if (!restart_cap_count.counted)
            ++restart_cap_count.restarts;
        restart_cap_count.counted = true;
        return 1;
    }
    restart_cap_count.counted = false;
    const uint8_t current = match_state.phase;
    if (current >= 59 && current <= 73)
        return kickin_plan_ready();
    const PlayerRef candidate = match_state.orders.interchange_candidate;
    int count = candidate != NO_PLAYER ? 1 : 0;
    const bool lenient = phase == 11 || phase == 39 || phase == 52;
    const PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* p = player_at(lists.player_array[i]);
        if (p == nullptr || p->off_field != 0)
            continue;
        if (p->busy != 0 && p->arrived == 0) {
            ++count;
        } else if (lies_injured(*p)) {
            // The injured man stays down where he fell until he is helped off: waiting for him to
            // reach his place would hold the restart for ever.
            ++count;
        } else if (p->arrived != 0) {
            ++count;
        } else if (p->ai_state == 52 && near_his_man(*p)) {
            ++count;
        } else if (p->controller == 0 && p->busy == 0 && ref_of(*p) != candidate && !lenient) {
            return 0;
        }
    }
    auto arrived = [](PlayerRef ref) {
        const MatchPlayer* p = player_at(ref);
        return p == nullptr || p->arrived != 0;
    };
    const PhaseState& phases = match_state.phases;
    switch (phase) {
    case 2:
    case 10:
    case 55:
        return count >= 35 ? 1 : 0;
    case 11:
        return 1;
    case 14:
    case 15:
        return count >= 1 ? 1 : 0;
    case 19:
        return count >= 36 ? 1 : 0;
    case 37:
    case 39:
    case 47:
    case 48:
    case 57:
        // Throw-ins wait for both teams' ruckmen, as ball-ups do.
        for (const auto& list : phases.ruck_lists)
            for (const PlayerRef ref : list)
                if (!arrived(ref))
                    return 0;
        return 1;
    case 52:
        for (const auto& list : phases.role_lists)
            for (const PlayerRef ref : list)
                if (!arrived(ref))
                    return 0;
        return 1;
    default: {
        const int needed = 36 - match_state.teams[0].swap_count - match_state.teams[1].swap_count -
                           match_state.teams[0].controller_count - match_state.teams[1].controller_count;
        return count >= needed ? 1 : 0;
    }
    }
}

void check_melee() {
    const uint8_t phase = match_state.phase;
    constexpr uint32_t leaving = MATCH_FLAG_END_LOOP | MATCH_FLAG_LEAVE_MENU | MATCH_FLAG_LEAVE_ABANDON;
    if (fade_pending() || (match_state.clock.flags & leaving) != 0 ||
        match_state.globals.leave_pending != 0 || match_state.umpire.match_stopped != 0 || phase < 3 ||
        phase > 49)
        return;
    if (phase == PHASE_MELEE) {
        if (melee_apart())
            back_to_saved_phase();
        return;
    }
    if (phase != 37 && phase != 47 && phase != 49)
        return;
    const uint8_t previous = match_state.previous_phase;
    if (previous == PHASE_MELEE || previous == PHASE_MELEE_BREAKS_OUT || pair_melee_players() == 0)
        return;
    match_state.phases.saved_phase_word = (match_state.phases.saved_phase_word & ~0xFFu) | phase;
    match_state.globals.stoppage_countdown = 0;
    set_match_phase(PHASE_MELEE_BREAKS_OUT);
}

int pair_melee_players() {
    uint32_t level = teams::match_settings.fight_level;
    if (level > 100)
        level = 0;
    const BallRoles& roles = match_state.roles;
    if (level == 0) {
        // No grudge counts at all.
        match_state.umpire.melee_pairs = 0;
        return 0;
    }
    // Who may square up, worked out once: the pairing below asks it of every pair.
    bool free[TEAM_COUNT][FIELD_POSITIONS];
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            const MatchPlayer& p = team_player(t, slot);
            const PlayerRef ref = player_ref(t, slot);
            free[t][slot] = p.off_field == 0 && p.busy == 0 && ref != roles.set_kicker &&
                            ref != roles.man_on_mark && p.fight_opponent == NO_PLAYER;
        }
    int32_t nearest = INT32_MAX;
    int pairs = 0;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const MatchTeam& team = match_state.teams[t];
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& p = team_player(t, slot);
            if (!free[t][slot])
                continue;
            int partner_slot = -1;
            int32_t partner_grudge = 0;
            for (int o = 0; o < FIELD_POSITIONS; ++o) {
                if (!free[1 - t][o])
                    continue;
                const int32_t grudge = team.relation[slot][o] * static_cast<int32_t>(level) / 100;
                if (grudge >= 31 && (partner_slot < 0 || grudge > partner_grudge)) {
                    // Every man he squares up to counts, and the nearest of them, even one he turns from
                    // for a bigger grudge.
                    partner_slot = o;
                    partner_grudge = grudge;
                    ++pairs;
                    const MatchPlayer& other = team_player(1 - t, o);
                    nearest = std::min(nearest, octagonal_distance(other.x - p.x, other.y - p.y));
                }
            }
            if (partner_slot < 0)
                continue;
            MatchPlayer& o = team_player(1 - t, partner_slot);
            const PlayerRef partner = player_ref(1 - t, partner_slot);
            p.fight_opponent = partner;
            o.fight_opponent = player_ref(t, slot);
            free[t][slot] = false;
            free[1 - t][partner_slot] = false;
            match_state.roles.melee_pair[0] = player_ref(t, slot);
            match_state.roles.melee_pair[1] = partner;
        }
    }
    match_state.umpire.melee_pairs = static_cast<uint32_t>(pairs);
    return pairs > 0 && nearest < 2560 ? 1 : 0;
}

void update_designated_roles() {
    const uint8_t phase = match_state.phase;
    if (phase != 10 && phase != 37 && phase != 47 && phase != 49 && phase != 58)
        return;
    MatchPlayer* candidate = player_at(match_state.orders.interchange_candidate);
    if (candidate == nullptr || candidate->announced_mark != 0 || candidate->team_index < 0)
        return;
    if (!caption_showing()) {
        static constexpr uint16_t words[] = {base::WORD_JOIN, 355, base::WORD_LIST_END};
        show_named_caption(4, words, candidate, true);
    }
    const MatchTeam& team = match_state.teams[candidate->team_index];
    const bool counting = match_state.globals.stoppage_countdown != 0;
    if (team_is_human(team) && !counting)
        commentary_events.play_commentary((lfsr_random() & 1) != 0 ? 85 : 289, candidate->team_index,
                                          candidate->guernsey, -1, -1, 1);
    else if (team_can_interchange(team) != 0)
        queue_requested_swap();
    if (counting)
        return;
    candidate->announced_mark = 1;
    hand_over_designation(*candidate);
}

void check_toss_start() {
    const MatchPlayer& umpire = official(FIELD_UMPIRE);
    if (umpire.official_state != 10 || umpire.official_step < 2)
        return;
    match_state.phases.tossing_team = std::clamp(match_state.umpire.toss_winner, 0, TEAM_COUNT - 1);
    match_state.clock.flags |= CLOCK_TOSS_PENDING;
}

} // namespace orb::match
