/*
 * Turns a human player's stick and buttons into orders for the man he controls. A static builder
 * at the end fills two tables of handlers, indexed by control mode and slot, and run_held_action
 * and run_pressed_action look a handler up and call it. In play a handler mostly writes an order
 * into the man's own fields (ai_state with its target point, target man and launch kind); at
 * stoppages it writes a choice into his team's plan. Set kicks need presses in order: the aim is
 * opened, then the HUD's kick meter is started, its power fixed and the kick released. What must
 * last between ticks sits in control_actions, the match state and that meter.
 */
#include "players/control_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/program.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/camera_view.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/hud_state.h"
#include "match/match_events.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/set_plays.h"
#include "match/setup.h"
#include "match/sides.h"
#include "players/anim_control.h"
#include "players/carrier_choices.h"
#include "players/contact_planning.h"
#include "players/human_control.h"
#include "players/locomotion.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;
using match::NO_PLAYER;
using match::player_at;
using match::PlayerRef;
using match::ref_of;
using platform::ControllerState;

// Slot 0 holds the handlers for the stick and the menu bits, the other slots those for buttons. An
// entry left empty means that the slot does nothing in that mode. Both tables must stay above the
// builder object at the end, so that they are initialised before its constructor fills them.
ControlHandler held_action_table[CONTROL_MODES][CONTROL_SLOTS] = {};
ControlHandler pressed_action_table[CONTROL_MODES][CONTROL_SLOTS] = {};
// Lasts between ticks: the strength of the stick's bend on a flying ball, the camera to go back
// to, and the stand of a kicker at his mark.
ControlActionState control_actions;

namespace {

// The aim box is centred on the field's origin: an aim point may lie up to these distances either
// side of it.
constexpr int32_t AIM_LIMIT_X = 25842;
constexpr int32_t AIM_LIMIT_Y = 17664;
// Radius of the inner ring round the kicker. An aim point must lie beyond it, and short of the
// outer ring set by the meter's maximum.
constexpr int32_t AIM_NEAREST = 2560;
constexpr uint32_t ANIM_BOUNCE = 193;
constexpr uint32_t ANIM_BUMP = 264;
constexpr uint32_t ANIM_SIDE_TACKLE = 375;
constexpr uint32_t ANIM_BREAK_OFF = 364;
constexpr uint32_t ANIM_KICK_TO_SELF = 377;
// The ticks a bump or side-on tackle takes to reach its man: the speed it needs follows from them.
constexpr int32_t CONTACT_TICKS = 16;
// The centre-bounce line-up pattern has spread out on the screen: it may be confirmed.
constexpr uint32_t BOUNCE_PATTERN_SHOWN = 164;

// The player moves his own way while an animation owns him.
bool animation_driven(const MatchPlayer& p) {
    // The handlers that start a bump, a side-on tackle, a fight turn or a break-off set this flag
    // themselves, so handlers that test it first refuse further presses until the flag is cleared.
    return (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0;
}

bool is_carrier(const MatchPlayer& p) {
    return match_state.roles.ball_carrier == ref_of(p);
}

// An index outside the teams is read as team 0, which keeps the array lookups built on this in
// bounds. Code that must tell such a man apart has to test team_index itself, as leap_reaches_ball
// does.
int team_of(const MatchPlayer& p) {
    return p.team_index >= 0 && p.team_index < match::TEAM_COUNT ? p.team_index : 0;
}

match::MatchTeam& team_record(const MatchPlayer& p) {
    return match_state.teams[team_of(p)];
}

// Angles have 256 steps to the turn, so the byte subtraction wraps and the signed result is the
// shorter way round, from -128 to 127. With a = 10 and b = 250 the difference is -240, which wraps
// to 16: a lies 16 steps past b.
int8_t angle_gap(uint8_t a, uint8_t b) {
    return static_cast<int8_t>(static_cast<uint8_t>(a - b));
}

int32_t difficulty() {
    return std::clamp<int32_t>(teams::match_settings.difficulty, 0, 100);
}

// The assisted flag also picks the option scorer: with it a kick or handball with no receiver goes into
// space ahead.
bool assisted(const MatchPlayer& p) {
    return match::team_options[team_of(p)].auto_offload != 0;
}

// Callers do this once they have acted on the stick, so that the next tick can compare its
// direction with this one.
void copy_direction_history(ControllerState& c) {
    c.previous_dir_x = c.dir_x;
    c.previous_dir_y = c.dir_y;
}

// The target is held to 16 bits because the callers add a long step to his place: from x = 26000 a
// step of 7680 gives 33680, which is clamped to 32767 instead of wrapping to a negative point
// behind him.
void go_to(MatchPlayer& p, int32_t x, int32_t y) {
    p.ai_state = 6;
    p.target_x = match::clamp16(x);
    p.target_y = match::clamp16(y);
}

// The target is moved to his own place as well, so that no point from an earlier run order is left
// behind.
void stand(MatchPlayer& p) {
    p.ai_state = 0;
    p.target_x = p.x;
    p.target_y = p.y;
}

// 3 and 73 are the states ctl_tackle gives. The target must still be the present carrier, so the
// chase no longer counts once the ball changes hands.
bool chasing_carrier(const MatchPlayer& p) {
    return (p.ai_state == 3 || p.ai_state == 73) && p.target_player != NO_PLAYER &&
           p.target_player == match_state.roles.ball_carrier;
}

// The man on the mark who strays from his distance gives away a free kick.
void check_man_on_mark_distance(MatchPlayer& p) {
    if (match_state.phase != match::PHASE_MARK || match_state.roles.man_on_mark != ref_of(p))
        return;
    const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    if (kicker == nullptr)
        return;
    // Only straying too far is penalised here, not coming closer. There is a slack of 128: with a
    // mark_distance of 1000 he may stand up to 1128 from the kicker.
    const int32_t d = match::hypot_int(p.x - kicker->x, p.y - kicker->y);
    if (d <= int32_t{p.mark_distance} + 128)
        return;
    match::MarkPoint& mark = match_state.mark;
    mark.offender = ref_of(p);
    mark.side_awarded = kicker->side;
    mark.side_penalised = p.side;
    match::award_free_kick(nullptr, match::AWARD_CENTRE_CIRCLE);
}

// The stick's kick score: a target outside the stick's octant scores nothing, one inside gains 500.
int16_t kick_target_score_aimed(MatchPlayer& carrier, MatchPlayer& mate, uint16_t& kind, int16_t angle) {
    const ControllerState* c = controller_of(carrier);
    const int16_t score = kick_target_score(carrier, mate, kind, kicking_range(carrier), angle);
    // With the stick centred the plain score stands. A score of zero or less is passed on too, so
    // that the bonus below cannot revive a target the scorer has turned down.
    if (c == nullptr || c->dir_index == 0 || score <= 0)
        return score;
    // The octant is 16 steps either side of the stick. A score of 300 at a gap of 10 becomes 800,
    // and at a gap of 20 it becomes 0. The sum is capped at 32767 before it is narrowed, or a high
    // score would wrap to a negative one.
    const int gap = std::abs(angle_gap(static_cast<uint8_t>(angle), static_cast<uint8_t>(c->dir_facing)));
    return gap > 16 ? 0 : static_cast<int16_t>(std::min(32767, score + 500));
}

// The stick's handball score: the target must lie within 40 steps of the stick.
int16_t handball_target_score_aimed(MatchPlayer& carrier, MatchPlayer& mate, uint16_t& kind, int16_t angle) {
    const ControllerState* c = controller_of(carrier);
    const int16_t score = handball_target_score(carrier, mate, kind, angle);
    if (c == nullptr || c->dir_index == 0 || score <= 0)
        return score;
    // This is wider than the kick's 16 steps and gives no bonus: the stick only rules men out, and
    // the scorer alone ranks those who are left.
    const int gap = std::abs(angle_gap(static_cast<uint8_t>(angle), static_cast<uint8_t>(c->dir_facing)));
    return gap > 40 ? 0 : score;
}

// The best of the tick's candidates; kind is the launch kind its scorer gives.
MatchPlayer* best_pass_receiver(MatchPlayer& carrier, const ShotTarget* list, bool kick, uint16_t& kind) {
    // The best score starts at 0, so a man must score above zero to be chosen, and of equal men
    // the earlier in the list wins. When no one qualifies the result is null and the caller's kind
    // is left as it was.
    MatchPlayer* best = nullptr;
    int16_t best_score = 0;
    for (int i = 0; i < SHOT_LIST_LENGTH && list[i].target != NO_PLAYER; ++i) {
        // The list can also hold the goal, which is no man to pass to; ctl_kick judges a shot for
        // itself.
        if (list[i].target == TARGET_GOAL)
            continue;
        MatchPlayer* mate = player_at(list[i].target);
        if (mate == nullptr || mate == &carrier)
            continue;
        // The default launch kind is set afresh for each man, because the scorer takes it by
        // reference and may change it. Otherwise one candidate's kind could be carried over to the
        // next.
        uint16_t k = kick ? 36 : 18;
        // The human's own choice follows his stick; with assistance the team AI's scores choose.
        const int16_t score =
            !assisted(carrier) ? (kick ? kick_target_score_aimed(carrier, *mate, k, list[i].angle)
                                       : handball_target_score_aimed(carrier, *mate, k, list[i].angle))
            : kick             ? kick_target_score(carrier, *mate, k, kicking_range(carrier), list[i].angle)
                               : handball_target_score(carrier, *mate, k, list[i].angle);
        if (score > best_score) {
            best_score = score;
            best = mate;
            kind = k;
        }
    }
    return best;
}

void finish_man_on_mark_spoil() {
    MatchPlayer* marker = player_at(match_state.roles.man_on_mark);
    // Without an overlay animation there is no spoil under way, and the man on the mark is left
    // alone.
    if (marker != nullptr && marker->overlay_anim != 0) {
        start_player_anim(*marker, match::ANIM_MARK_SPOIL_FINISH, 0, 6.0);
        marker->ai_state = 0;
    }
}

void release_control_flag(MatchPlayer& p) {
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_HUMAN);
}

// The human kicker stands at his mark this tick. Nothing else ends the umpire's wait for a human side's
// kicker, so after a while of standing his set kick starts and the kick meter opens; until then an arrow
// plays on and button 1 kicks at once. (The man loses his control flag every other tick while he
// stands, so the stand is measured on the match's tick count.)
void stand_at_mark(const MatchPlayer& p) {
    ControlActionState& s = control_actions;
    const int32_t now = match_state.globals.total_time_ticks;
    // The stand starts afresh for another kicker, after a gap of more than 2 ticks, or when the
    // tick count has gone back. Calls at ticks 100, 102 and 104 keep a start of 100; if the next
    // comes at 107 the start becomes 107. A gap of 2 has to pass, because he is seen here only
    // every other tick.
    if (s.mark_stander != ref_of(p) || now - s.mark_stand_last > 2 || now < s.mark_stand_last) {
        s.mark_stander = ref_of(p);
        s.mark_stand_from = now;
    }
    s.mark_stand_last = now;
    if (now - s.mark_stand_from >= MARK_STAND_TICKS)
        match_state.phases.play_on_wait = 1;
}

// Finds the opponent to run into, weighing distance against how far he must turn. A step of angle
// costs as much as 32 units: a man 600 straight ahead scores 600 and beats one at 500 who is 10
// steps off, with 820. The distance is written only when someone is found.
MatchPlayer* opponent_ahead_for_contact(MatchPlayer& p, int32_t* distance) {
    MatchPlayer* best = nullptr;
    int32_t best_score = 0;
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int s = 0; s < match::FIELD_POSITIONS; ++s) {
            MatchPlayer& o = match::team_player(t, s);
            if (o.side == p.side || o.off_field != 0)
                continue;
            const int32_t dx = o.x - p.x;
            const int32_t dy = o.y - p.y;
            // A quick test on each axis drops distant men before the angle is worked out.
            if (std::abs(dx) > 1280 || std::abs(dy) > 1280)
                continue;
            // Only men within 32 steps, an eighth of a turn, either side of his facing count as
            // ahead.
            const int gap = std::abs(angle_gap(match::angle_to(dx, dy), static_cast<uint8_t>(p.facing)));
            if (gap > 32)
                continue;
            const int32_t d = match::hypot_int(dx, dy);
            const int32_t score = d + gap * 32;
            if (best == nullptr || score < best_score) {
                best = &o;
                best_score = score;
                *distance = d;
            }
        }
    return best;
}

// A bump or side-on tackle starts when the speed it needs is 14..50 and near his own.
bool try_contact(MatchPlayer& p, uint32_t anim, int32_t tolerance) {
    if (match_state.phase != match::PHASE_OPEN_PLAY || animation_driven(p))
        return false;
    int32_t d = 0;
    MatchPlayer* target = opponent_ahead_for_contact(p, &d);
    if (target == nullptr)
        return false;
    // Speeds here carry 16 fraction bits. Covering d in 16 ticks needs d / 16 a tick, so the
    // limits of 14 and 50 admit distances from 224 to 800. At 480 the speed needed is 30: a
    // side-on tackle, with tolerance 16, takes a man running at 14 to 46, and a bump, with
    // tolerance 10, one at 20 to 40.
    const int64_t needed = int64_t{d} * 65536 / CONTACT_TICKS;
    if (needed < 14 * 65536 || needed > 50 * 65536 ||
        std::llabs(needed - p.run_speed) > int64_t{tolerance} * 65536)
        return false;
    // He is turned straight at his man before the animation takes over, since the search allowed
    // him to be up to 32 steps off.
    p.facing = match::angle_to(target->x - p.x, target->y - p.y);
    p.target_player = ref_of(*target);
    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
    set_player_anim(p, anim, 0, 1.0);
    return true;
}

bool try_side_tackle(MatchPlayer& p) {
    return try_contact(p, ANIM_SIDE_TACKLE, 16);
}

// The main punch comes up half the time. With two variants each has a quarter; with a second of 0
// the first variant takes the whole other half.
void start_punch(MatchPlayer& p, uint32_t main, uint32_t first, uint32_t second) {
    uint32_t punch = main;
    if (first != 0 && (match::lfsr_random() & 1) != 0)
        punch = second != 0 && (match::lfsr_random() & 1) != 0 ? second : first;
    start_fight_action(p, punch);
}

bool kicking_team(const MatchPlayer& p) {
    const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    // With no set kicker named, the side the mark was awarded to counts as the kicking one.
    return kicker != nullptr ? kicker->side == p.side : match_state.mark.side_awarded == p.side;
}

// A press by the defending side picks no kick: it marks the side's plan ready and puts its men
// into the layout of the plan's number. When with_man_on_mark is false, whoever stands on the mark
// stays as he is.
void place_defence(MatchPlayer& p, bool with_man_on_mark) {
    match::MatchTeam& team = team_record(p);
    const int variant = std::clamp<int>(team.plan.number, 0, 7);
    team.plan.ready = 1;
    team.formation_points = match::DEFENDING_LAYOUT_TABLE_REF + static_cast<match::DataRef>(variant);
    match::place_restart_roles(team_of(p), variant);
    if (!with_man_on_mark)
        return;
    // Layout 7 is the one with no man on the mark. Layouts 0 to 6 give the job to the side's man
    // nearest the mark.
    if (variant < 7)
        match::set_man_on_mark(
            player_at(find_nearest_team_player(p.side, match_state.mark.x, match_state.mark.y)));
    else
        match::set_man_on_mark(nullptr);
}

// What a press does depends on how far the set kick has come. Before the plan is ready it does
// nothing; the first press after that only opens the aim and stores its kind. Later presses send
// off the leads, work the meter or start the aim, according to the phase.
void set_shot_type(MatchPlayer& p, uint8_t kind) {
    if (!kicking_team(p)) {
        place_defence(p, false);
        return;
    }
    match::MatchTeam& team = team_record(p);
    if (team.plan.ready == 0)
        return;
    if (team.set_shot_aim_open == 0) {
        team.set_shot_aim_open = 1;
        team.set_shot_kick_type = kind;
        return;
    }
    MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    if (kicker == nullptr)
        return;
    const uint8_t phase = match_state.phase;
    // These phases are the waiting halves of pairs: in the phase one higher (60, 66, 68, 70) the
    // leads are running.
    const bool leads = phase == 59 || phase == 65 || phase == 67 || phase == 69;
    if (leads && team.plan.launched == 0) {
        // A kick-in whose leads wait for the kicker: the human's chosen button picks the lead, and his
        // press sends the leads off, as the deadline does for a computer side. Nothing else launches a
        // human side's play, which would otherwise wait for good. He kicks from inside the field: while
        // he still walks in from behind the goal with the ball, the press waits.
        if (!is_ball_carrier(*kicker) ||
            match::inside_field(static_cast<int16_t>(kicker->x), static_cast<int16_t>(kicker->y)) == 0)
            return;
        bring_kickin_ball_to_hands(*kicker);
        // The phase sets how many leads there are to choose from: one at 69, two at 67, four at 59
        // and 65. The kind stored when the aim was opened is cut down to fit, so kind 3 gives lead
        // 0, 1 or 3. The button of the present press plays no part.
        const int index = phase == 69   ? 0
                          : phase == 67 ? (team.set_shot_kick_type & 1)
                                        : team.set_shot_kick_type & 3;
        team.plan.pattern = static_cast<int8_t>(index);
        team.plan.launched = 1;
        int32_t x = 0;
        int32_t y = 0;
        // The lead's point is looked up under the running phase, one above the present one. When
        // there is none the aim stays where it was.
        if (match::kickin_lead_point(static_cast<uint8_t>(phase + 1), index, x, y)) {
            // His aim starts on the lead's point; the arrows move it from there.
            kicker->aim_x = kicker->side == 1 ? -x : x;
            kicker->aim_y = kicker->side == 1 ? -y : y;
        }
        start_set_shot_aim(*kicker);
        // The same press starts his kick meter rising: left alone it takes his power and direction by
        // itself, so that the kick, once the leads are off, always comes.
        take_kick_meter(*kicker, 36);
        return;
    }
    if (leads || phase == 60 || phase == 66 || phase == 68 || phase == 70) {
        // Once the leads run, his presses work the kick meter as at the other set plays.
        const match::KickMeter& meter = match::hud_state.kick_meter;
        // Only the kicker's own presses count, and none at the very top of the meter. There
        // ctl_aim_kick has just taken the power by itself and the meter is about to fall, so a
        // press would count as the release and send the kick off with the largest error.
        if (ref_of(p) == ref_of(*kicker) && meter.value < meter.maximum - 1)
            take_kick_meter(*kicker, 36);
        return;
    }
    start_set_shot_aim(*kicker);
}

} // namespace

void reset_control_actions() {
    control_actions = ControlActionState{};
}

// A mode or slot out of range, or an empty entry, is passed over quietly, so callers need not know
// which slots a mode uses.
void run_held_action(int mode, int slot, MatchPlayer& player) {
    if (mode >= 0 && mode < CONTROL_MODES && slot >= 0 && slot < CONTROL_SLOTS &&
        held_action_table[mode][slot])
        held_action_table[mode][slot](player);
}

void run_pressed_action(int mode, int slot, MatchPlayer& player) {
    if (mode >= 0 && mode < CONTROL_MODES && slot >= 0 && slot < CONTROL_SLOTS &&
        pressed_action_table[mode][slot])
        pressed_action_table[mode][slot](player);
}

void ctl_empty(MatchPlayer&) {}

void ctl_move_player(MatchPlayer& p) {
    ControllerState* c = controller_of(p);
    if (c == nullptr)
        return;
    // Under the player camera steer_human_player does the whole job, and nothing below runs, the
    // check of the man on the mark included.
    if (base::switches.hardware_mode != 0 && match::camera_type == PLAYER_CAMERA) {
        steer_human_player(p);
        return;
    }
    if ((p.flags & 0x2080) != 0)
        return;
    if (c->dir_index == 0 || animation_driven(p)) {
        // A tackle the button started goes on while its man still has the ball, until the stick steers.
        if (!(c->dir_index == 0 && !animation_driven(p) && chasing_carrier(p)))
            stand(p);
        copy_direction_history(*c);
        return;
    }
    // This is checked only on ticks when the stick moves him, so a man who stands still is not
    // penalised from here.
    check_man_on_mark_distance(p);
    // The point is moved on with him each tick while the stick is held, so he keeps running and
    // does not arrive. When the stick is let go, stand ends the run.
    go_to(p, p.x + c->dir_x * 7680, p.y + c->dir_y * 7680);
    copy_direction_history(*c);
    if (is_carrier(p) && match_state.phase == match::PHASE_OPEN_PLAY)
        ai_carrier_default_order(p);
    p.steer_facing = static_cast<uint16_t>(c->dir_facing);
}

// While a kicked ball is still rising the stick bends its flight; otherwise it walks the man, or
// turns him when he is in a fight.
void ctl_move_or_nudge(MatchPlayer& p) {
    ControllerState* c = controller_of(p);
    if (c == nullptr)
        return;
    const uint8_t phase = match_state.phase;
    if ((phase == match::PHASE_MARK || phase == match::PHASE_FREE_KICK) && match::inside_field(p.x, p.y) == 0)
        return;
    // A man in an animation ignores the stick, except the carrier in animation 241.
    if (animation_driven(p) && !(p.anim_index == 241 && is_carrier(p)))
        return;
    match::MatchBall& ball = match_state.ball;
    const bool rising = ball.vz > 0;
    // The kick time is a moment the clock has yet to reach. The comparison turns round with the
    // flag, since the clock runs up towards it in time-on and down towards it otherwise.
    const int32_t stamp = match_state.events.kick_time;
    const bool stamp_ahead = (match_state.clock.flags & match::CLOCK_TIME_ON_PERIOD) != 0
                                 ? match_state.clock.clock < stamp
                                 : stamp < match_state.clock.clock;
    if (c->dir_index != 0 && stamp_ahead && (ball.state & 0x60) != 0 && rising && ball.bounce_count == 0) {
        // 327.68 is 65536 / 200, so an aftertouch of 100 adds 32768 to the speed on each tick,
        // half a unit with 16 fraction bits.
        const int32_t push = static_cast<int32_t>(std::lround(control_actions.aftertouch * 327.68));
        // The push goes on the axis along which the ball travels less, so that it swings sideways
        // instead of gaining or losing pace.
        if (std::abs(ball.vx) <= std::abs(ball.vy))
            ball.vx += c->dir_x * push;
        else
            ball.vy += c->dir_y * push;
        // The flight is worked out again because the velocity has just changed. The man gets no
        // new order on such a tick, since the stick was spent on the ball.
        match::flight_time(ball);
        return;
    }
    if (c->dir_index == 0) {
        stand(p);
        copy_direction_history(*c);
    } else {
        go_to(p, p.x + c->dir_x * 7680, p.y + c->dir_y * 7680);
        copy_direction_history(*c);
        MatchPlayer* opponent = player_at(p.fight_opponent);
        // Close to the man he is fighting, and facing him within 8 steps, he does not walk: the
        // run order just given is cancelled by stand. A stick more than 32 steps off his facing
        // plays a turn instead.
        if (opponent != nullptr && p.fight_action != 0 &&
            match::hypot_int(opponent->x - p.x, opponent->y - p.y) <= 768) {
            const uint8_t to_opponent = match::angle_to(opponent->x - p.x, opponent->y - p.y);
            if (std::abs(angle_gap(to_opponent, static_cast<uint8_t>(p.facing))) <= 8) {
                const int gap =
                    angle_gap(static_cast<uint8_t>(c->dir_facing), static_cast<uint8_t>(p.facing));
                if (std::abs(gap) > 32) {
                    // Beyond 96 steps the push is backwards and takes 312; to the sides the sign
                    // chooses. Facing 64, a stick at 128 gives 64 and animation 373, a stick at 0
                    // gives -64 and 372, and a stick at 192 gives -128 and 312.
                    const uint32_t anim = std::abs(gap) > 96 ? 312u : gap > 0 ? 373u : 372u;
                    p.facing = to_opponent;
                    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
                    set_player_anim(p, anim, 0, 1.0);
                }
                stand(p);
            }
        }
    }
    // In a melee he keeps his eyes on his opponent whatever the stick says. Outside it he looks
    // where the stick points, but the set kicker's steering direction is left untouched.
    if (phase == match::PHASE_MELEE) {
        if (MatchPlayer* opponent = player_at(p.fight_opponent))
            p.steer_facing = match::angle_to(opponent->x - p.x, opponent->y - p.y);
    } else if (ref_of(p) != match_state.roles.set_kicker) {
        p.steer_facing = c->dir_index != 0 ? static_cast<uint16_t>(c->dir_facing) : p.facing;
    }
}

void ctl_kick(MatchPlayer& p) {
    if (!is_carrier(p))
        return;
    if (animation_driven(p)) {
        // A press in mid-bounce is not lost: the event keeps the state number of the order he
        // wanted, 49 for a kick here and 22 in ctl_handball.
        if (p.anim_index == ANIM_BOUNCE)
            match_state.events.button_action = 49;
        return;
    }
    const ControllerState* c = controller_of(p);
    const int32_t range = kicking_range(p);
    const int32_t goal_x = attacked_goal_x(p);
    // The goal's centre lies at y = 0, hence the -p.y.
    const uint8_t to_goal = match::angle_to(goal_x - p.x, -p.y);
    const uint8_t heading = c != nullptr && c->dir_index != 0 ? static_cast<uint8_t>(c->dir_facing)
                                                              : static_cast<uint8_t>(p.facing);
    int32_t tx = 0;
    int32_t ty = 0;
    PlayerRef receiver = NO_PLAYER;
    uint16_t kind = 36;
    // He shoots when he is in range and his heading falls in the same fixed eighth of the circle
    // as the goal. With the goal at 60, a heading of 40 shares its sector of 32 steps, while 66 is
    // in the next one and makes the kick a pass.
    const bool shoots = is_in_scoring_range(p, range, p.x, p.y) != 0 && (heading >> 5) == (to_goal >> 5);
    if (shoots) {
        // The shot is sent the whole of his range along the line to goal, with the kick's
        // direction error added to that line.
        const uint8_t direction = add_kick_direction_error(p, to_goal, 0, 0);
        tx = p.x + match::sin_mul(direction, range);
        ty = p.y + match::cos_mul(direction, range);
        if (match_state.previous_phase != 9 && (match::lfsr_random() & 1) != 0)
            match::queue_commentary(10, p.team_index, p.guernsey, -1, -1, 20);
    } else {
        MatchPlayer* mate = best_pass_receiver(p, shot_lists.kick, true, kind);
        if (mate != nullptr) {
            receiver = ref_of(*mate);
            tx = mate->x;
            ty = mate->y;
        } else if (assisted(p)) {
            // With no receiver an assisted side kicks into space: 6400 ahead along his facing,
            // plus 64 times his velocity so that his run carries the ball further on.
            tx = p.x + match::sin_mul(static_cast<uint8_t>(p.facing), 6400) + 64 * p.vel_x;
            ty = p.y + match::cos_mul(static_cast<uint8_t>(p.facing), 6400) + 64 * p.vel_y;
        } else {
            // Without assistance a press with no receiver does nothing at all; no field of the
            // carrier has been changed yet.
            return;
        }
    }
    int16_t x16 = match::clamp16(tx);
    int16_t y16 = match::clamp16(ty);
    // A shot's target lies past the goal line it is meant to cross: kept on the field it would drop on
    // the line, short of the posts.
    if (!shoots)
        match::clamp_to_field(x16, y16);
    p.ai_state = 49;
    p.target_player = receiver;
    p.target_x = x16;
    p.target_y = y16;
    // In this order the field carries the launch kind and not an angle.
    p.target_facing = kind;
    p.kick_to_space = 1;
    const uint8_t phase = match_state.phase;
    if (phase == match::PHASE_MARK || phase == match::PHASE_MARK_MOVES_OFF) {
        const match::MarkPoint& mark = match_state.mark;
        // He has played on only if both hold: the kick goes more than 32 steps off the line to the
        // mark, and he has moved more than 384 from his own point. Otherwise it is a kick over the
        // mark, and the umpire's record is told that a human took it.
        const int off_line = std::abs(
            angle_gap(match::angle_to(x16 - p.x, y16 - p.y), match::angle_to(mark.x - p.x, mark.y - p.y)));
        const bool moved = match::hypot_int(p.x - p.mark_x, p.y - p.mark_y) > 384;
        if (off_line > 32 && moved) {
            match_state.events.kick_taken = 1;
            finish_man_on_mark_spoil();
        } else {
            match_state.umpire.human_kicker = 1;
        }
        // The phase moves on last, and only from the mark itself, so a kick after he has already
        // played on does not enter the phase again.
        if (phase == match::PHASE_MARK)
            match::set_match_phase(match::PHASE_MARK_MOVES_OFF);
    }
}

void ctl_handball(MatchPlayer& p) {
    if (!is_carrier(p) || p.overlay_anim != 0 || match::inside_field(p.x, p.y) == 0)
        return;
    // A man who has been knocked over may still get his handball away, although an animation owns
    // him.
    if (animation_driven(p) && (p.flags2 & match::FLAGS2_KNOCKED_OVER) == 0) {
        if (p.anim_index == ANIM_BOUNCE)
            match_state.events.button_action = 22;
        return;
    }
    ControllerState* c = controller_of(p);
    uint8_t heading = static_cast<uint8_t>(p.facing);
    if (c != nullptr && c->dir_index != 0) {
        heading = static_cast<uint8_t>(c->dir_facing);
    }
    uint16_t kind = 18;
    MatchPlayer* mate = best_pass_receiver(p, shot_lists.handball, false, kind);
    // Unlike a kick's target, a handball's is an offset from the carrier and not a point on the
    // field, so the plain differences are stored.
    int32_t dx = 0;
    int32_t dy = 0;
    if (mate != nullptr) {
        dx = mate->x - p.x;
        dy = mate->y - p.y;
    } else if (assisted(p)) {
        // The same idea as the kick into space but shorter, 640 ahead along the stick's heading,
        // with its own launch kind of 6.
        dx = match::sin_mul(heading, 640) + 16 * p.vel_x;
        dy = match::cos_mul(heading, 640) + 16 * p.vel_y;
        kind = 6;
    } else {
        return;
    }
    p.ai_state = 22;
    p.target_player = mate != nullptr ? ref_of(*mate) : NO_PLAYER;
    p.target_x = match::clamp16(dx);
    p.target_y = match::clamp16(dy);
    p.target_facing = kind;
    p.order_priority = (p.flags2 & match::FLAGS2_KNOCKED_OVER) != 0 ? 10 : 1000;
}

// The press has two uses. With the ball in flight it hands control to a team-mate; with the ball
// not moving it starts the reaction count that ctl_tackle looks at.
void ctl_switch_player(MatchPlayer& p) {
    match::MatchBall& ball = match_state.ball;
    if ((ball.state & 0x60) == 0x60 && ball.bounce_count == 0 && p.word_232 == 0) {
        const match::PlayerLists& lists = match_state.lists;
        for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
            // The list is gone through in its own order and the first man who passes the tests
            // settles the press, whether or not control changes hands.
            MatchPlayer* mate = player_at(lists.by_aim[i]);
            if (mate == nullptr || mate == &p || mate->side != p.side || match::is_official(*mate) ||
                mate->off_field != 0 || mate->injured != 0 || (mate->flags2 & match::FLAGS2_HELD) != 0)
                continue;
            // A man already driven by another controller is not taken from it. He is only marked,
            // and the press ends there.
            if (mate->controller != 0 && mate->controller != p.controller) {
                mate->word_232 = 1;
                return;
            }
            if (mate->controller == 0) {
                assign_controller_to_player(p, *mate, men_per_controller(p), 1);
                // A reaction count begun before the change would otherwise carry over to the new
                // choice of men.
                for (PlayerRef ref : control_candidates)
                    if (MatchPlayer* q = player_at(ref))
                        q->reaction_words[0] = q->reaction_words[1] = 0;
            }
            // While this word is set, the new man's own press cannot pass control on again during
            // the flight.
            mate->word_232 = 1;
            return;
        }
        return;
    }
    // A count that is still running is not started again, so repeated presses cannot stretch it.
    // Outside turbo mode it is 31 longer: a scaled attribute of 9 gives (9 + 31) / 2 = 20 in turbo
    // and 51 otherwise.
    if ((ball.state & match::BALL_MOVING) == 0 && p.reaction_words[0] == 0 && p.reaction_words[1] == 0) {
        const int32_t v = attribute_scaled(p, 62, 12);
        int32_t first = (v + 31) / 2;
        if (match_state.options.turbo_mode != 1)
            first += 31;
        p.reaction_words[0] = static_cast<int16_t>(first);
    }
}

// The key flips between camera 1 and the one last in use. From camera 3 the first press stores 3
// and shows 1, and the second brings 3 back.
void ctl_cycle_camera(MatchPlayer&) {
    int32_t& stored = control_actions.stored_camera;
    if (match::camera_type == 1) {
        match::camera_type = stored;
    } else {
        stored = match::camera_type;
        match::camera_type = 1;
    }
    match::camera_changed = 1;
    match::camera_events.select_camera_from_keys();
}

void ctl_tackle(MatchPlayer& p) {
    const ControllerState* c = controller_of(p);
    if (c != nullptr && (c->option_bits & 4) != 0) {
        ctl_bump(p);
        return;
    }
    if (animation_driven(p))
        return;
    // When nobody holds the ball the last man who did is tackled, so a press just after he has let
    // it go still finds him.
    MatchPlayer* target = player_at(match_state.roles.ball_carrier);
    if (target == nullptr)
        target = player_at(match_state.roles.previous_carrier);
    if (target == nullptr || target->side == p.side)
        return;
    const int32_t d = match::octagonal_distance(target->x - p.x, target->y - p.y);
    if (d > 1024)
        return;
    // From further out than 384 a side-on tackle is tried first. If the speed does not suit it,
    // the ordinary tackle order is given instead.
    if (d > 384 && try_side_tackle(p))
        return;
    // A reaction count started by ctl_switch_player and still running turns the tackle into state
    // 73.
    p.ai_state = p.reaction_words[0] > 0 ? 73 : 3;
    p.target_player = ref_of(*target);
    // The nearer the ball, the higher the priority: 304 at no distance, 177 at 640 and 50 at 1280.
    p.order_priority = static_cast<int16_t>(304 - int32_t{p.ball_distance} * 254 / 1280);
}

void ctl_bump(MatchPlayer& p) {
    try_contact(p, ANIM_BUMP, 10);
}

void ctl_smother(MatchPlayer& p) {
    MatchPlayer* kicker = player_at(match_state.roles.ball_carrier);
    // The kicker must be in one of two animations, and only the leading man of the controller
    // responds, so that one press does not send every man it drives.
    if (kicker == nullptr || (kicker->anim_index != 21 && kicker->anim_index != 24) || animation_driven(p) ||
        (p.flags & match::PLAYER_FLAG_AIRBORNE) != 0 || !is_lead_controlled_player(p))
        return;
    const uint8_t kicker_facing = static_cast<uint8_t>(kicker->facing);
    // The tackler must stand in front of the kicker, within 32 steps of where the kicker faces.
    if (std::abs(angle_gap(match::angle_to(p.x - kicker->x, p.y - kicker->y), kicker_facing)) > 32)
        return;
    // The kicking foot, a little ahead of him along his facing.
    const int32_t foot_x = kicker->x + match::sin_mul(kicker_facing, 128);
    const int32_t foot_y = kicker->y + match::cos_mul(kicker_facing, 128);
    const uint8_t to_foot = match::angle_to(foot_x - p.x, foot_y - p.y);
    // He must also be turned roughly towards the foot, within 50 steps. The last line of the
    // handler then points him exactly at it.
    if (std::abs(angle_gap(match::angle_to(foot_x - kicker->x, foot_y - kicker->y), kicker_facing)) > 50 ||
        std::abs(angle_gap(to_foot, static_cast<uint8_t>(p.facing))) > 50)
        return;
    p.ai_state = 19;
    p.target_player = ref_of(*kicker);
    p.facing = to_foot;
}

void ctl_contest_mark(MatchPlayer& p) {
    // A kick order already given is not replaced by a leap.
    if (p.ai_state == 49)
        return;
    const match::MatchBall& ball = match_state.ball;
    // There is a mark to contest only while the ball is in nobody's hands, moving, above the
    // ground and has not bounced. Otherwise the same button bumps.
    const bool free_in_air = (ball.flags & match::BALL_FLAG_HELD) == 0 &&
                             (ball.state & match::BALL_MOVING) != 0 && match::whole(ball.z) > 0 &&
                             ball.bounce_count == 0;
    if (!free_in_air) {
        ctl_bump(p);
        return;
    }
    // A leap on the man in front is tried first. Its state is set only once the plan has worked,
    // so a failed plan leaves the earlier order for the next attempt.
    if (MatchPlayer* ahead = player_at(match::player_ahead(p));
        ahead != nullptr && plan_contest_leap(p, 71, ahead, 1)) {
        p.ai_state = 71;
        return;
    }
    // The other leaps are tried in this order and the first one that can be planned is taken. If
    // none can, he does not leave the ground.
    for (int32_t kind : {60, 58, 59, 57})
        if (plan_contest_leap(p, kind, nullptr, 1) != 0) {
            p.ai_state = static_cast<uint16_t>(kind);
            return;
        }
}

void ctl_leap(MatchPlayer& p) {
    if (animation_driven(p))
        return;
    const match::MatchBall& ball = match_state.ball;
    // With no flying ball to leap for, the button points him at the carrier, or at the side's ball
    // target when there is no carrier.
    if ((ball.state & match::BALL_MOVING) == 0 || (ball.state & 0x8440) == 0) {
        p.move_mode = 0;
        p.target_player = match_state.roles.ball_carrier != NO_PLAYER ? match_state.roles.ball_carrier
                                                                      : match_state.orders.ai_ball_target;
        return;
    }
    if (!leap_reaches_ball(p))
        return;
    p.leap_vel_z = player_rating_word(p, 25) * 65536;
    p.leap_contact_z = 512;
    p.leap_planned = 0;
    // Above a speed of 13 he takes the running leap.
    const uint16_t kind = match::player_speed(p) > 13 ? 67 : 63;
    p.ai_state = kind;
    // The state is set before the plan because he goes up even when the plan fails. He then leaps
    // at a random point 768 to 2560 away, (3 to 10) * 256, within 16 steps or so of his facing and
    // with no target man.
    if (plan_contest_leap(p, kind, nullptr, 1) == 0) {
        const int32_t r = (3 + static_cast<int32_t>(match::lfsr_random() & 7)) * 256;
        const uint8_t dir = static_cast<uint8_t>(p.facing - 16 + (match::lfsr_random() & 31));
        p.leap_target_x = p.x + match::sin_mul(dir, r);
        p.leap_target_y = p.y + match::cos_mul(dir, r);
        p.target_player = NO_PLAYER;
    }
}

void ctl_man_on_mark_leap(MatchPlayer& p) {
    if (match_state.roles.man_on_mark != ref_of(p) || animation_driven(p) || p.busy != 0)
        return;
    // He may leap only while hold_state is set. He goes straight up, with no sideways speed, and
    // for the same rating at half the rise ctl_leap gives. Outside the hold the press only lets go
    // of his control flag.
    if (p.hold_state != 0) {
        p.leap_kind = 59;
        p.leap_vel_z = player_rating_word(p, 25) * 32768;
        p.leap_contact_z = 512;
        p.leap_vel_x = p.leap_vel_y = 0;
        p.ai_state = 59;
    } else {
        release_control_flag(p);
    }
}

void ctl_punch_1(MatchPlayer& p) {
    start_punch(p, 305, 299, 300);
}
void ctl_punch_2(MatchPlayer& p) {
    start_punch(p, 306, 298, 297);
}
void ctl_punch_3(MatchPlayer& p) {
    start_punch(p, 307, 296, 0);
}
void ctl_punch_4(MatchPlayer& p) {
    start_punch(p, 302, 301, 0);
}
void ctl_punch_5(MatchPlayer& p) {
    start_punch(p, 304, 303, 0);
}

// Both fighters are released from human control before the break-off is played. The count in
// fight_words[1] goes down by one and stops at zero.
void ctl_fight_special(MatchPlayer& p) {
    if (MatchPlayer* opponent = player_at(p.fight_opponent))
        release_control_flag(*opponent);
    release_control_flag(p);
    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
    set_player_anim(p, ANIM_BREAK_OFF, 0, 1.0);
    if (p.fight_words[1] > 0)
        --p.fight_words[1];
}

// Starts a punch, and the fight itself if there is none yet. Only the first man on the
// controller's list may do it, and only in the four phases named here.
void start_fight_action(MatchPlayer& p, uint32_t punch) {
    const uint8_t phase = match_state.phase;
    const ControllerState* c = controller_of(p);
    if (c == nullptr || static_cast<PlayerRef>(c->players[0]) != ref_of(p) ||
        !(phase == 1 || phase == 3 || phase == 44 || phase == 100))
        return;
    MatchPlayer* opponent = player_at(p.fight_opponent);
    if (opponent == nullptr) {
        opponent = find_nearest_opponent(p);
        if (opponent == nullptr)
            return;
    }
    // The opponent must be within 768, except in phase 44, where the distance is not asked for.
    if (phase != 44 && match::hypot_int(opponent->x - p.x, opponent->y - p.y) > 768)
        return;
    if (match::player_speed(*opponent) > 18 || (phase != 3 && (opponent->flags & 0xd88) != 0))
        return;
    // An opponent with no controller is given the puncher's own and the human flag, so the control
    // handlers can find a controller for him too. This happens only when the fight begins.
    if (p.fight_opponent == NO_PLAYER && opponent->controller == 0) {
        opponent->controller = p.controller;
        opponent->flags |= match::PLAYER_FLAG_HUMAN;
    }
    // An opponent with the ball loses it before the fight starts.
    if (is_carrier(*opponent))
        match::set_ball_carrier(nullptr);
    p.facing = match::angle_to(opponent->x - p.x, opponent->y - p.y);
    // Half a turn is added so that the two look at each other: facing 200 gives the opponent 72.
    opponent->facing = static_cast<uint16_t>((p.facing + 128) & 0xFF);
    p.ai_state = 1;
    opponent->ai_state = 1;
    p.fight_action = static_cast<uint16_t>(punch);
    p.queued_fight_anim = static_cast<int16_t>(punch);
    p.fight_opponent = ref_of(*opponent);
    opponent->fight_opponent = ref_of(p);
    // Both men are stopped and their targets put under their feet, so that a run begun earlier
    // does not carry them apart.
    for (MatchPlayer* m : {&p, opponent}) {
        stop_player(*m);
        m->target_x = m->x;
        m->target_y = m->y;
    }
    match_state.globals.fighters[0] = ref_of(p);
    match_state.globals.fighters[1] = ref_of(*opponent);
    match::fight_camera_distance = 1800;
    match::fight_camera_height = 700;
    // The phase changes only on the first punch, after both men and the camera are set up. Later
    // punches leave it alone.
    if (phase != match::PHASE_MELEE)
        match::set_match_phase(match::PHASE_MELEE);
}

// Runs each tick of a set kick: first it moves the meter, then the aim point, and last it writes
// the aim's distance and direction where take_kick_meter reads them.
void ctl_aim_kick(MatchPlayer& p) {
    match::KickMeter& meter = match::hud_state.kick_meter;
    // The mode is both direction and rate: 0 stands still, 1 rises, and -2 falls twice as fast. At
    // difficulty 80 the meter rises by 80 a tick and falls by 160; a difficulty under 50 counts as
    // 50.
    const int32_t step = meter.mode * std::max<int32_t>(50, difficulty());
    meter.value += step;
    // A meter left alone moves on by itself at either end: the top fixes full power and the bottom
    // releases the kick. The value is brought back to the limit first, because take_kick_meter
    // reads it.
    if (meter.mode == 1 && meter.value >= meter.maximum) {
        meter.value = meter.maximum;
        take_kick_meter(p, 36);
    } else if (meter.mode == -2 && meter.value <= 0) {
        meter.value = 0;
        take_kick_meter(p, 36);
    }
    // Once the kick has been ordered the aim stays as it is.
    if (p.kick_action != 0 && p.ai_state == p.kick_action)
        return;
    const ControllerState* c = controller_of(p);
    const int32_t range = std::max<int32_t>(meter.maximum, AIM_NEAREST + 1);
    int32_t ax = p.aim_x;
    int32_t ay = p.aim_y;
    if (c != nullptr && c->dir_index != 0) {
        const int32_t held = std::max(
            {c->direction_counts[platform::SLOT_UP][0], c->direction_counts[platform::SLOT_DOWN][0],
             c->direction_counts[platform::SLOT_LEFT][0], c->direction_counts[platform::SLOT_RIGHT][0]});
        // The longer an arrow is held, the faster the aim moves: a tap shifts it by 8, ten counts
        // by 80, and from 32 counts on by 256 a tick.
        const int32_t move = 8 * std::clamp(held, 1, 32);
        ax = std::clamp(ax + c->dir_x * move, -AIM_LIMIT_X, AIM_LIMIT_X);
        ay = std::clamp(ay + c->dir_y * move, -AIM_LIMIT_Y, AIM_LIMIT_Y);
    } else if (MatchPlayer* receiver = player_at(p.kick_receiver)) {
        // With the stick centred the aim rests on the chosen receiver, provided he is beyond the
        // inner ring and within the meter's reach. Otherwise it stays where it was.
        const int32_t d = match::hypot_int(receiver->x - p.x, receiver->y - p.y);
        if (d >= AIM_NEAREST && d <= meter.maximum) {
            ax = receiver->x;
            ay = receiver->y;
        }
    }
    int32_t d = match::hypot_int(ax - p.x, ay - p.y);
    // An aim exactly on the kicker has no direction, so his facing is used.
    uint8_t direction = d > 0 ? match::angle_to(ax - p.x, ay - p.y) : static_cast<uint8_t>(p.facing);
    if (d <= AIM_NEAREST || d >= range) {
        // Pushed against either ring, the aim goes round the kicker a step a tick towards the stick, so
        // that it can come round to the far side of him.
        if (c != nullptr && c->dir_index != 0) {
            const int gap = angle_gap(static_cast<uint8_t>(c->dir_facing), direction);
            if (gap != 0)
                direction = static_cast<uint8_t>(direction + (gap > 0 ? 1 : -1));
        }
        // Out of reach either way: the point goes on the nearest or farthest ring, turned until it lies
        // inside the aim box (a few units inside the ring, for the rounding of the table's steps).
        const int32_t r = d <= AIM_NEAREST ? AIM_NEAREST + 16 : range - 16;
        for (int turn = 0; turn < 256; ++turn) {
            // Turns are tried in the order 0, -1, +1, -2, +2 and so on, so the first that fits is
            // the smallest. The 256 tries cover the whole circle; if none fits, the aim point is
            // left unmoved.
            const uint8_t a = static_cast<uint8_t>(direction + (turn & 1 ? -(turn + 1) / 2 : turn / 2));
            const int32_t x = p.x + match::sin_mul(a, r);
            const int32_t y = p.y + match::cos_mul(a, r);
            const int32_t e = match::hypot_int(x - p.x, y - p.y);
            if (std::abs(x) <= AIM_LIMIT_X && std::abs(y) <= AIM_LIMIT_Y && e > AIM_NEAREST && e < range) {
                ax = x;
                ay = y;
                direction = a;
                break;
            }
        }
        // Measured again, since the meter must describe the point that was chosen and not the one
        // that was out of reach.
        d = match::hypot_int(ax - p.x, ay - p.y);
    }
    p.aim_x = static_cast<int16_t>(ax);
    p.aim_y = static_cast<int16_t>(ay);
    meter.aim_distance = d;
    meter.aim_direction = direction;
}

// Each call moves the kick one stage on: from idle to rising, from rising to falling with the
// power stored, and from falling to the kick itself. The calls come both from the player's presses
// and from ctl_aim_kick when the meter reaches an end.
void take_kick_meter(MatchPlayer& p, int kind) {
    match::KickMeter& meter = match::hud_state.kick_meter;
    if (meter.mode == 0) {
        // A kicker who fetched the ball from over the line kicks from the field of play: his press waits
        // until he has walked back in.
        if (match::inside_field(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)) == 0)
            return;
        meter.mode = 1;
        meter.value = 0;
        return;
    }
    if (meter.mode == 1) {
        meter.stored_power = meter.value;
        meter.mode = -2;
        return;
    }
    meter.mode = 0;
    p.kick_target_x = p.aim_x;
    p.kick_target_y = p.aim_y;
    p.kick_kind = static_cast<int16_t>(kind);
    // The kick takes its launch kind from the order's extra word, as the button's kick hands it over.
    p.target_facing = static_cast<uint16_t>(kind);
    p.ai_state = p.kick_action != 0 ? p.kick_action : 49;
    p.target_x = p.aim_x;
    p.target_y = p.aim_y;
    const MatchPlayer* receiver = player_at(p.kick_receiver);
    const int32_t power = meter.stored_power;
    // A good kick goes exactly to the receiver: the power must be within 1280 of the aim's
    // distance, and the meter must have fallen below 1280 when it was released.
    if (receiver != nullptr && std::abs(power - meter.aim_distance) < 1280 && meter.value < 1280) {
        p.target_player = p.kick_receiver;
        p.target_x = receiver->x;
        p.target_y = receiver->y;
    } else {
        // Releasing the meter early turns the kick by one step for each 40 left on it, at most 32
        // steps.
        int32_t e = std::clamp(meter.value / 40, -32, 32);
        const int32_t max = std::max(1, meter.maximum);
        // The tolerance shrinks as power and difficulty grow. At difficulty 50 with power 8000 of
        // 10000, t is 60: a release at 600 gives an error of 15, and 1500 is not above 1920, so it
        // is forgiven; at 1000 the error is 25, and 2500 keeps it. At difficulty 0 t is 100 and
        // every error is forgiven.
        int32_t t = 100 - power * difficulty() / max;
        t = t < 10 ? 10 : t >= 100 ? 100 : t;
        if (std::abs(e) * 100 <= 32 * t)
            e = 0;
        meter.direction_error = e;
        // Side 1 attacks the other way, so the error is mirrored for it.
        const int32_t signed_e = p.side == 1 ? -e : e;
        const uint8_t direction = static_cast<uint8_t>(meter.aim_direction + signed_e);
        const int32_t length = power + 1792;
        p.target_player = NO_PLAYER;
        p.target_x = match::clamp16(p.x + match::sin_mul(direction, length));
        p.target_y = match::clamp16(p.y + match::cos_mul(direction, length));
    }
    p.kick_target_x = p.target_x;
    p.kick_target_y = p.target_y;
    const uint8_t phase = match_state.phase;
    // Outside phases 59 to 73, a kicker more than 384 from his point has played on, and the man on
    // the mark must finish his spoil.
    if (!(phase >= 59 && phase <= 73) && match::hypot_int(p.x - p.mark_x, p.y - p.mark_y) > 384) {
        match_state.events.kick_taken = 1;
        finish_man_on_mark_spoil();
    }
}

void ctl_take_kick_meter(MatchPlayer& p) {
    take_kick_meter(p, 36);
}

void ctl_kick_kind_1(MatchPlayer& p) {
    choose_kick_aim(p, 1);
}

void ctl_kick_kind_2(MatchPlayer& p) {
    choose_kick_aim(p, 2);
}

// Watches the man with the mark. A centred stick leaves him standing there; the first push plays
// on and only changes the state; from the next tick he runs as in open play.
void ctl_play_on_check(MatchPlayer& p) {
    if ((p.flags & 0x880) != 0 || !is_carrier(p))
        return;
    ControllerState* c = controller_of(p);
    if (c == nullptr)
        return;
    if (match_state.phases.play_on == 0) {
        if (c->dir_index == 0) {
            if (match_state.phase == match::PHASE_MARK && ref_of(p) == match_state.roles.set_kicker)
                stand_at_mark(p);
            release_control_flag(p);
            return;
        }
        // His place is noted before he moves off. The distance tests here, in ctl_kick and in
        // take_kick_meter are measured from this point.
        p.mark_x = p.x;
        p.mark_y = p.y;
        stop_player(p);
        set_player_anim(p, 0, 0, 1.0);
        p.ai_state = 0;
        match_state.phases.play_on = 1;
        match::set_match_phase(match::PHASE_MARK_MOVES_OFF);
        return;
    }
    ctl_move_player(p);
    // Once he has gone more than 1024 from the point the ball is treated as kicked. The flag is
    // tested first so that this happens once.
    if (match::hypot_int(p.x - p.mark_x, p.y - p.mark_y) > 1024 && match_state.events.kick_taken == 0) {
        match_state.events.kick_taken = 1;
        finish_man_on_mark_spoil();
    }
}

void ctl_stop(MatchPlayer& p) {
    stop_player(p);
    stand(p);
}

void ctl_pick_target(MatchPlayer& p) {
    pick_controlled_player(p);
}

// The human side's choices at stoppages work on the team's set-play plan, the same words the phase
// handlers and the rules read for a computer side: the option turn and the ready flag at bounces,
// ball-ups and throw-ins, the line-up pattern and its launch at the centre bounce, the plan number at a
// kick-in.
void ctl_choose_restart_side(MatchPlayer& p) {
    match::SetPlayPlan& plan = team_record(p).plan;
    const ControllerState* c = controller_of(p);
    // A turn already under way has to finish, with plan.turn back at zero, before another arrow
    // counts. The confirmation below waits for the same thing.
    if (c == nullptr || plan.ready != 0 || plan.turn != 0)
        return;
    if ((c->menu_bits & 1) != 0)
        plan.turn = 2;
    else if ((c->menu_bits & 2) != 0)
        plan.turn = -2;
}

void ctl_confirm_restart_side(MatchPlayer& p) {
    match::SetPlayPlan& plan = team_record(p).plan;
    if (plan.turn == 0)
        plan.ready = 1;
}

void ctl_choose_kickin_side(MatchPlayer& p) {
    match::SetPlayPlan& plan = team_record(p).plan;
    const ControllerState* c = controller_of(p);
    if (c == nullptr || plan.ready != 0 || plan.turn != 0)
        return;
    if ((c->menu_bits & 1) != 0) {
        plan.turn = 1;
        // The new turn is timed from its beginning.
        plan.turn_time = 0;
    } else if ((c->menu_bits & 2) != 0) {
        plan.turn = -1;
        plan.turn_time = 0;
    }
}

void ctl_confirm_kickin_side(MatchPlayer& p) {
    match_state.clock.flags = (match_state.clock.flags | 0x20u) & ~0x10u;
    team_record(p).plan.ready = 1;
}

void ctl_step_bounce_variant(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    const ControllerState* c = controller_of(p);
    if (c == nullptr || team.plan.launched != 0)
        return;
    const int variant = team.plan.pattern;
    // There are nine patterns, 0 to 8, and the steps wrap round: up from 8 gives 0, down from 0
    // gives 8. A pattern outside the range is brought back into it by the same step.
    if ((c->menu_bits & 1) != 0)
        team.plan.pattern = static_cast<int8_t>(variant >= 8 ? 0 : variant + 1);
    else if ((c->menu_bits & 2) != 0)
        team.plan.pattern = static_cast<int8_t>(variant <= 0 || variant > 8 ? 8 : variant - 1);
    // The line-up has to spread out again from the start, and until it has,
    // ctl_confirm_bounce_variant refuses the press.
    team.plan_anim = 0;
}

void ctl_confirm_bounce_variant(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    if (team.plan.launched != 0 || team.plan.pattern < 0 || team.plan_anim != BOUNCE_PATTERN_SHOWN)
        return;
    if (match_state.globals.ball_up_released != 0)
        match_state.clock.flags = (match_state.clock.flags | 0x20u) & ~0x10u;
    // The men get their positions before the launch flag is set. After that neither another step
    // nor another confirmation has any effect.
    match::set_play_positions(team_of(p), 4, 0);
    team.plan.launched = 1;
}

void ctl_step_set_play_variant(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    const ControllerState* c = controller_of(p);
    if (c == nullptr || team.plan.ready != 0 || match_state.phases.stoppage_word == 0)
        return;
    if ((c->menu_bits & 12) == 0)
        return;
    // Adding 7 and keeping three bits steps back by one among eight plays, so 0 goes to 7, and
    // adding 1 takes 7 round to 0.
    const int variant = (std::clamp<int>(team.plan.number, 0, 7) + ((c->menu_bits & 8) != 0 ? 1 : 7)) & 7;
    team.plan.number = static_cast<int8_t>(variant);
    // The number means different things to the two sides: the kicking side takes a kickout pattern
    // from it, the other a defending layout.
    if (kicking_team(p)) {
        team.formation_points = match::KICKOUT_TABLE_REF + static_cast<match::DataRef>(variant);
        match::place_kickout_roles(team_of(p), variant);
    } else {
        team.formation_points = match::DEFENDING_LAYOUT_TABLE_REF + static_cast<match::DataRef>(variant);
        match::place_restart_roles(team_of(p), variant);
    }
    match::choice_display.mode = 8;
    match::choice_display.phase = 0;
    match::choice_display.time = 2 * match_state.clock.tick_length;
}

void ctl_confirm_set_play_variant(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    // The other side, computer or human, waits for this confirmation before it sets its own play.
    match_state.phases.kickin_ready = 1;
    team.plan.ready = 1;
    team.plan.number = static_cast<int8_t>(std::clamp<int>(team.plan.number, 0, 7));
    // The man on the mark stands for the side defending the kick, whichever side confirmed.
    const int defending = kicking_team(p) ? match::other_side(p.side) : p.side;
    // As in place_defence, number 7 leaves the mark empty. The number read is that of the side
    // that confirmed, even when that side is the one kicking.
    if (team.plan.number < 7)
        match::set_man_on_mark(
            player_at(find_nearest_team_player(defending, match_state.mark.x, match_state.mark.y)));
    else
        match::set_man_on_mark(nullptr);
}

void ctl_set_shot_type_0(MatchPlayer& p) {
    set_shot_type(p, 0);
}
void ctl_set_shot_type_1(MatchPlayer& p) {
    set_shot_type(p, 1);
}
void ctl_set_shot_type_2(MatchPlayer& p) {
    set_shot_type(p, 2);
}
void ctl_set_shot_type_3(MatchPlayer& p) {
    set_shot_type(p, 3);
}

// Unlike set_shot_type, the press that opens the aim also starts the meter. It works the meter for
// the man who pressed and does not look up the set kicker.
void ctl_set_shot_power(MatchPlayer& p) {
    if (!kicking_team(p)) {
        place_defence(p, true);
        return;
    }
    match::MatchTeam& team = team_record(p);
    if (team.set_shot_aim_open == 0) {
        team.set_shot_aim_open = 1;
        team.set_shot_kick_type = 0;
    }
    const match::KickMeter& meter = match::hud_state.kick_meter;
    // The same guard as in set_shot_type: at the top of the meter the power has just been taken,
    // and a press there would release the kick.
    if (meter.value < meter.maximum - 1)
        take_kick_meter(p, 36);
}

void ctl_kick_to_self(MatchPlayer& p) {
    // A human kicker's ball still lies where it went out, over the goal line (only a computer kicker's is
    // brought to him in the kick phase): he plays on from where he stands, so it goes with him, or the
    // first tick of open play would pay it out of his hands.
    if (is_carrier(p)) {
        match_state.ball.x = match::from_whole(p.x);
        match_state.ball.y = match::from_whole(p.y);
        // The out flags are worked out again from the ball's new place, before the phase turns to
        // open play.
        match::update_ball_out_flags();
    }
    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
    set_player_anim(p, ANIM_KICK_TO_SELF, 0, 1.0);
    match::set_match_phase(match::PHASE_OPEN_PLAY);
    match::camera_events.reset_camera_type(7);
}

void ctl_choose_toss(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    const ControllerState* c = controller_of(p);
    // Once the captain has confirmed, his call can no longer be changed.
    if (c == nullptr || team.toss_side_choice != 0)
        return;
    if ((c->menu_bits & 1) != 0)
        team.toss_call = 1;
    else if ((c->menu_bits & 2) != 0)
        team.toss_call = static_cast<uint8_t>(-1);
}

void ctl_confirm_toss(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    // This relies on there being two teams, numbered 0 and 1.
    const match::MatchTeam& other = match_state.teams[1 - team_of(p)];
    // A call the other side does not share (a computer side makes none) still lets the captains go to
    // the toss: the side is settled by the call at the toss itself.
    if (team.toss_call != 0 && team.toss_call == other.toss_call)
        team.toss_side_choice = 1;
    else
        team.toss_side_choice = static_cast<uint8_t>(-1);
}

void ctl_choose_toss_call(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    const ControllerState* c = controller_of(p);
    if (c == nullptr)
        return;
    if (base::switches.hardware_mode != 0) {
        // The 3D arrow swings between the two ends and must finish its swing before it turns again. The
        // call comes into the toss unmade (or as the heads-or-tails call of before it), so an arrow first
        // makes it: with only the swing from one end to the other, the toss could never be called.
        if (toss_call_timer != 0)
            return;
        const uint8_t wanted = (c->menu_bits & 4) != 0 ? 1 : (c->menu_bits & 8) != 0 ? 2 : 0;
        // Pressing the arrow of the call already made does not start another swing, so it cannot
        // hold up a change to the other end.
        if (wanted != 0 && team.toss_call != wanted) {
            team.toss_call = wanted;
            toss_call_timer = 70;
        }
        return;
    }
    if ((c->menu_bits & 4) != 0)
        team.toss_call = 1;
    else if ((c->menu_bits & 8) != 0)
        team.toss_call = 2;
}

void ctl_confirm_toss_call(MatchPlayer& p) {
    match::MatchTeam& team = team_record(p);
    // Confirming before any call has been made copies a zero, which leaves the choice open.
    team.toss_side_choice = team.toss_call;
}

// Lets a spoiler in the air direct the ball with the stick. Stage 1 means that a target has still
// to be chosen and stage 2 that one has been, so each new push goes back to 1 and the search runs
// once for it.
void ctl_steer_spoil(MatchPlayer& p) {
    ctl_move_player(p);
    const ControllerState* c = controller_of(p);
    if (p.leap_stage == 2 && c != nullptr && c->dir_index != 0) {
        const uint8_t bits = c->directions;
        // A diagonal is cut down to one of four headings, and the first bit that matches wins:
        // with bits 1 and 8 both set the heading is 0.
        p.leap_heading = (bits & 1) != 0 ? 0 : (bits & 8) != 0 ? 64 : (bits & 2) != 0 ? 128 : 192;
        p.leap_stage = 1;
    }
    if (p.leap_stage != 1)
        return;
    // The meeting point is copied because leap_target_x and leap_target_y are overwritten with the
    // spoil's destination below.
    const int32_t meet_x = p.leap_target_x;
    const int32_t meet_y = p.leap_target_y;
    const int32_t ticks = std::max(0, p.leap_ticks[0]);
    MatchPlayer* best = nullptr;
    int best_gap = 0;
    int32_t best_x = 0;
    int32_t best_y = 0;
    for (int s = 0; s < match::FIELD_POSITIONS; ++s) {
        MatchPlayer& mate = match::team_player(team_of(p), s);
        if (&mate == &p || mate.off_field != 0 || mate.injured != 0 ||
            (mate.flags2 & match::FLAGS2_HELD) != 0)
            continue;
        // A team-mate is let in by where he is now, within an eighth of a turn of the heading. The
        // choice among those let in goes by where he will be.
        if (std::abs(angle_gap(match::angle_to(mate.x - p.x, mate.y - p.y), p.leap_heading)) > 32)
            continue;
        const int32_t speed = mate.ai_state == 48 ? mate.top_speed * 9 / 10 : mate.move_speed;
        // His place at contact is his present one plus his run along his facing over the ticks
        // that remain. It must be at least 512 and less than 2560 from the meeting point to be of
        // use.
        const int32_t px = mate.x + match::sin_mul(static_cast<uint8_t>(mate.facing), speed * ticks);
        const int32_t py = mate.y + match::cos_mul(static_cast<uint8_t>(mate.facing), speed * ticks);
        const int32_t d = match::octagonal_distance(px - meet_x, py - meet_y);
        if (d < 512 || d >= 2560)
            continue;
        const int gap = std::abs(angle_gap(match::angle_to(px - p.x, py - p.y), p.leap_heading));
        if (best == nullptr || gap < best_gap) {
            best = &mate;
            best_gap = gap;
            best_x = px;
            best_y = py;
        }
    }
    if (best != nullptr) {
        p.leap_target_x = best_x;
        p.leap_target_y = best_y;
        p.target_player = ref_of(*best);
    } else {
        // With nobody to find, the ball goes to a random point 1280 to 3072 from the spoiler, (5
        // to 12) * 256, from 16 steps below the heading to 15 above it.
        const int32_t r = (5 + static_cast<int32_t>(match::lfsr_random() & 7)) * 256;
        const uint8_t dir = static_cast<uint8_t>(p.leap_heading - 16 + (match::lfsr_random() & 31));
        p.leap_target_x = p.x + match::sin_mul(dir, r);
        p.leap_target_y = p.y + match::cos_mul(dir, r);
        p.target_player = NO_PLAYER;
    }
    p.leap_stage = 2;
}

// Tells whether this man should be the one to go up: the ball is within 3840 of him and at least
// 608 high, and no other controlled team-mate is nearer to where it lands. Two men equally near
// both qualify.
bool leap_reaches_ball(const MatchPlayer& p) {
    const match::MatchBall& ball = match_state.ball;
    if (p.team_index < 0 ||
        match::octagonal_distance(p.x - match::whole(ball.x), p.y - match::whole(ball.y)) > 3840 ||
        match::whole(ball.z) < 608)
        return false;
    const int32_t mine = match::octagonal_distance(p.x - ball.landing_x, p.y - ball.landing_y);
    for (int s = 0; s < match::FIELD_POSITIONS; ++s) {
        const MatchPlayer& mate = match::team_player(team_of(p), s);
        if (&mate != &p && mate.controller != 0 &&
            match::octagonal_distance(mate.x - ball.landing_x, mate.y - ball.landing_y) < mine)
            return false;
    }
    return true;
}

bool is_lead_controlled_player(const MatchPlayer& player) {
    const ControllerState* c = controller_of(player);
    if (c == nullptr)
        return false;
    // The man with the ball in his hands leads. The ball's point stays where he took it while he carries
    // it (a kicker walks back from his mark for his run-up), so a team-mate standing there would take
    // the buttons from him, and no press would reach his kick.
    const PlayerRef carrier = match_state.roles.ball_carrier;
    // If the carrier is one of this controller's men the question is settled here, whatever the
    // distances are.
    if (carrier != NO_PLAYER)
        for (platform::PlayerRef ref : c->players)
            if (static_cast<PlayerRef>(ref) == carrier)
                return carrier == ref_of(player);
    const match::MatchBall& ball = match_state.ball;
    const bool flying = (ball.state & 0x60) == 0x60;
    const MatchPlayer* lead = nullptr;
    int32_t best = 0;
    for (platform::PlayerRef ref : c->players) {
        const MatchPlayer* p = player_at(static_cast<PlayerRef>(ref));
        // A man still listed whose link was let go (the sheets reloaded after the menus) is not driven
        // by it: leading, he would take every press and act on none.
        if (p == nullptr || controller_of(*p) != c)
            continue;
        // Under a flying ball the man nearest the landing point leads, otherwise the man nearest
        // the ball. Between equals the earlier on the list leads.
        const int32_t d = flying ? match::octagonal_distance(p->x - ball.landing_x, p->y - ball.landing_y)
                                 : p->ball_distance;
        if (lead == nullptr || d < best) {
            lead = p;
            best = d;
        }
    }
    return lead == &player;
}

bool in_set_shot_range(const MatchPlayer& player) {
    const uint8_t phase = match_state.phase;
    if (!(phase >= 58 && phase <= 73))
        return false;
    const match::MarkPoint& mark = match_state.mark;
    const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    const bool near =
        match::octagonal_distance(player.x - mark.x, player.y - mark.y) <= 1792 ||
        (kicker != nullptr && match::octagonal_distance(player.x - kicker->x, player.y - kicker->y) <= 1792);
    if (!near)
        return false;
    // With no kicker named, the goal is taken from the side awarded the mark: the positive end for
    // side 2, the negative one otherwise.
    const int32_t goal_x =
        kicker != nullptr ? attacked_goal_x(*kicker) : (mark.side_awarded == 2 ? 24562 : -24562);
    const uint8_t to_goal = match::angle_to(goal_x - mark.x, -mark.y);
    // He must also be on the goal's side of the mark, within a quarter turn of the line from the
    // mark to the goal.
    return std::abs(angle_gap(match::angle_to(player.x - mark.x, player.y - mark.y), to_goal)) <= 64;
}

bool within_distance(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t r) {
    return match::hypot_int(bx - ax, by - ay) <= r;
}

namespace {

// Both ends are included. Handlers put in with 1 to 15 answer every button slot, single or
// combined, which is how a choice is confirmed with any button.
void fill(ControlHandler (&row)[CONTROL_SLOTS], int from, int to, ControlHandler h) {
    for (int s = from; s <= to; ++s)
        row[s] = h;
}

// The constructor fills the tables while the program's static objects are being set up. Later
// assignments replace earlier ones, so a single slot may be changed after a fill.
struct TableBuilder {
    TableBuilder() {
        auto& H = held_action_table;
        auto& P = pressed_action_table;
        // 0: carrying the ball in open play.
        H[0][0] = ctl_move_player;
        P[0][1] = ctl_kick;
        P[0][2] = ctl_handball;
        P[0][4] = ctl_switch_player;
        P[0][8] = ctl_cycle_camera;
        // 1: a team-mate has it.
        H[1][0] = ctl_move_player;
        P[1][1] = pick_controlled_player;
        P[1][4] = ctl_switch_player;
        // 2: an opponent has it.
        H[2][0] = ctl_move_player;
        P[2][1] = pick_controlled_player;
        P[2][2] = ctl_tackle;
        P[2][4] = ctl_switch_player;
        P[2][6] = ctl_bump;
        P[2][8] = ctl_smother;
        // 3: loose or in flight.
        H[3][0] = ctl_move_or_nudge;
        P[3][2] = ctl_contest_mark;
        P[3][4] = ctl_switch_player;
        P[3][6] = ctl_bump;
        P[3][8] = ctl_leap;
        P[3][12] = ctl_punch_1;
        // An empty handler has the same effect as no entry.
        fill(H[4], 0, 6, ctl_empty);
        P[4][1] = pick_controlled_player;
        fill(H[5], 0, 6, ctl_empty);
        fill(P[5], 1, 6, ctl_empty);
        H[6][0] = ctl_aim_kick;
        P[6][1] = ctl_take_kick_meter;
        P[6][2] = ctl_kick_kind_2;
        P[6][4] = ctl_kick_kind_1;
        // Sits in both tables, so the play-on test runs for a stick just pushed as well as for one
        // held.
        H[7][0] = ctl_play_on_check;
        P[7][0] = ctl_play_on_check;
        P[7][1] = ctl_kick;
        P[7][2] = ctl_handball;
        P[8][1] = ctl_stop;
        P[8][4] = ctl_pick_target;
        P[9][2] = ctl_man_on_mark_leap;
        // The fight is the one mode whose working buttons are in the held table, and the stick
        // here turns him round his opponent.
        H[10][0] = ctl_move_or_nudge;
        H[10][1] = ctl_punch_1;
        H[10][2] = ctl_punch_2;
        H[10][3] = ctl_fight_special;
        H[10][4] = ctl_punch_3;
        H[10][8] = ctl_punch_5;
        H[10][12] = ctl_punch_4;
        P[11][0] = ctl_choose_restart_side;
        fill(P[11], 1, 15, ctl_confirm_restart_side);
        P[12][0] = ctl_step_bounce_variant;
        fill(P[12], 1, 15, ctl_confirm_bounce_variant);
        for (int m : {13, 15, 16}) {
            H[m][0] = ctl_move_player;
            fill(P[m], 2, 15, ctl_leap);
        }
        P[14][0] = ctl_choose_kickin_side;
        fill(P[14], 1, 15, ctl_confirm_kickin_side);
        H[17][0] = ctl_play_on_check;
        fill(P[17], 1, 15, ctl_man_on_mark_leap);
        P[18][0] = ctl_step_set_play_variant;
        fill(P[18], 1, 15, ctl_confirm_set_play_variant);
        // Four buttons give the four kinds. The kind matters on the press that opens the aim, when
        // set_shot_type stores it.
        for (int m : {19, 20}) {
            H[m][0] = ctl_aim_kick;
            P[m][0] = ctl_step_set_play_variant;
            P[m][1] = ctl_set_shot_type_0;
            P[m][2] = ctl_set_shot_type_1;
            P[m][4] = ctl_set_shot_type_2;
            P[m][8] = ctl_set_shot_type_3;
        }
        for (int m : {21, 22, 23, 24, 31, 32}) {
            H[m][0] = ctl_aim_kick;
            P[m][0] = ctl_step_set_play_variant;
            fill(P[m], 1, 15, ctl_set_shot_power);
        }
        for (int m : {25, 26, 29, 30}) {
            H[m][0] = ctl_aim_kick;
            P[m][0] = ctl_step_set_play_variant;
            fill(P[m], 1, 15, ctl_set_shot_type_0);
        }
        // Only two kinds are offered here, so the four buttons share them in pairs.
        for (int m : {27, 28}) {
            H[m][0] = ctl_aim_kick;
            P[m][0] = ctl_step_set_play_variant;
            P[m][1] = P[m][4] = ctl_set_shot_type_0;
            P[m][2] = P[m][8] = ctl_set_shot_type_1;
        }
        P[33][0] = ctl_step_set_play_variant;
        fill(P[33], 1, 15, ctl_kick_to_self);
        P[34][0] = ctl_choose_toss;
        fill(P[34], 1, 15, ctl_confirm_toss);
        P[35][0] = ctl_choose_toss_call;
        fill(P[35], 1, 15, ctl_confirm_toss_call);
    }
};
// Exists only for its constructor. It must stay below the two tables in the same source file,
// which fixes the order of their initialisation.
const TableBuilder tables;

} // namespace

} // namespace orb::players
