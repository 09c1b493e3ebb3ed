/*
 * Drives the field, boundary and goal umpires: where each goes, which way he faces and which
 * signal he gives. Each tick the ball is first moved to an official who holds it, then a handler
 * runs for each official whose state is not 0, and last the match phase gives positions to the
 * others, with the final word on some orders. Handlers are step machines: they return while
 * waiting for an arrival, a turn or an animation and are called again next tick. They only write
 * targets, headings and ai_state into the player record. A signal does not move the step itself;
 * the handler goes on once the step has changed.
 */
#include "match/officials.h"

#include <algorithm>
#include <cstdlib>

#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/steering.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/sfx.h"
#include "teams/match_settings.h"

namespace orb::match {

namespace {

// Distances from the centre along x, negated for the other end. The goal umpire signals from the
// two nearer ones and starts from, and walks back to, the farthest, 26098.
constexpr int16_t GOAL_POST_X = 26098;
constexpr int16_t GOAL_LINE_X = 24562;
constexpr int16_t GOAL_SQUARE_X = 24818;
constexpr uint16_t AI_STAND = 0;
constexpr uint16_t AI_FETCH = 1;
constexpr uint16_t AI_GO = 2;
constexpr uint16_t AI_HOLD = 3;
constexpr uint16_t AI_WALK = 5;
constexpr uint16_t AI_CARRY = 7;
constexpr uint16_t AI_WALK_BACKWARDS = 9;
// Far longer than the other two camera lengths, and release_official_camera relies on that gap to
// tell a goal umpire's view from a timed one.
constexpr int32_t GOAL_CAMERA = 620000;
constexpr int32_t SIGNAL_CAMERA = 240;
constexpr int32_t BOUNDARY_CAMERA = 186;
constexpr int32_t SFX_WHISTLE = 12;

MatchPlayer& umpire(int i) {
    return official(i);
}

bool holds_ball(const MatchPlayer& o) {
    return match_state.roles.ball_official != NO_PLAYER && match_state.roles.ball_official == ref_of(o);
}

// Works only after init_officials has written position as the base plus the index; the mask then
// gives that index back.
int index_of(const MatchPlayer& o) {
    return (o.position - OFFICIAL_POSITION_BASE) & 7;
}

// The masked index can be as high as 7, so the remainder keeps the access inside the array.
OfficialMove& move_of(const MatchPlayer& o) {
    return match_state.officials_state.moves[index_of(o) % OFFICIAL_COUNT];
}

// Set beside the one-shot animations started here. While it is set, signal() starts nothing new
// and move_free leaves the official alone, even if his state is already 0.
bool busy(const MatchPlayer& o) {
    return (o.flags & PLAYER_FLAG_ONE_SHOT) != 0;
}

// Compares the low eight bits only, because a heading is a 256-step angle held in a wider field.
bool facing_done(const MatchPlayer& o) {
    return (o.facing & 255) == (o.steer_facing & 255);
}

// The states that give a signal at a step past the first.
bool signal_step(const MatchPlayer& o) {
    // In the other states signal() starts nothing once the step has left 0, so a handler may call
    // it every tick without the signal being given again.
    switch (o.official_state) {
    case 2:
    case 3:
    case 5:
    case 9:
    case 10:
        return true;
    default:
        return false;
    }
}

// Leaves `arrived` as it is: a handler that goes on to wait for the arrival must clear it itself,
// or the flag from an earlier walk would end the wait at once.
void go_to(MatchPlayer& o, int32_t x, int32_t y, uint16_t ai) {
    o.target_x = clamp16(x);
    o.target_y = clamp16(y);
    o.ai_state = ai;
    o.detouring = 0;
}

void stop_all_motion(MatchPlayer& o) {
    o.run_speed = 0;
    o.vel_x = o.vel_y = 0;
    o.desired_vel_x = o.desired_vel_y = 0;
    o.to_target_x = o.to_target_y = 0;
}

// Making his own position the target means that no leftover destination can draw him away.
void stand_here(MatchPlayer& o, uint16_t ai) {
    o.target_x = o.x;
    o.target_y = o.y;
    o.ai_state = ai;
}

// Sets the wanted heading only; `facing` follows later, so callers poll facing_done.
void turn_to(MatchPlayer& o, uint16_t heading) {
    o.target_facing = o.steer_facing = heading & 255;
    stand_here(o, AI_HOLD);
}

// The vector to the point is stored first, because update_player_heading is handed nothing but the
// player and has to find the direction there.
void turn_toward(MatchPlayer& o, int32_t x, int32_t y) {
    o.to_target_x = clamp16(x - o.x);
    o.to_target_y = clamp16(y - o.y);
    players::update_player_heading(o);
    stand_here(o, AI_HOLD);
}

// Towards the centre: 64 looks along +x from the negative end, 192 along -x from the other.
uint16_t field_facing(const MatchPlayer& o) {
    return o.x < 0 ? 64 : 192;
}

// The boundary line beside x on the umpire's side, `out` units beyond it.
int32_t boundary_side_y(int i, int32_t x, int32_t out) {
    // Umpire 1 works the +y side and umpire 2 the -y side. A negative `out` gives a point inside
    // the line: with an edge of 9000 and -256, umpire 1 gets 8744 and umpire 2 gets -8744.
    const int32_t edge = boundary_half_width(x);
    return i == BOUNDARY_UMPIRE_1 ? edge + out : -edge - out;
}

// Starts a signal once he faces his way and stands; true once it runs.
bool signal(MatchPlayer& o, uint32_t anim, int32_t camera = 0) {
    // Any running one-shot counts as the signal, so the result stays true on each call until the
    // flag clears.
    if (busy(o))
        return true;
    if (o.official_step != 0 && !signal_step(o))
        return false;
    // Callers repeat the call every tick, so a refusal here only puts the signal off until he has
    // turned and stopped.
    if (!facing_done(o) || o.run_speed != 0)
        return false;
    players::start_player_anim(o, anim, 0, 1.0);
    o.flags |= PLAYER_FLAG_ONE_SHOT;
    if (camera != 0)
        presentation::request_player_camera(ref_of(o), camera);
    return true;
}

// State 0 takes him out of run_state_handlers and opens him to positioning by phase. The one-shot
// flag is kept, so an animation still running holds off move_free until it ends.
void end_state(MatchPlayer& o) {
    o.official_state = 0;
    o.official_step = 0;
    o.ai_state = AI_STAND;
}

// Moves to a state from inside a handler (no re-run of the others).
void next_state(MatchPlayer& o, uint8_t state) {
    // With the flag left set, signal() would take the old animation for the new state's signal.
    // The new state's handler first runs on the next pass, and signal_busy is not cleared here,
    // unlike in set_official_state.
    o.flags &= static_cast<uint16_t>(~PLAYER_FLAG_ONE_SHOT);
    o.official_state = state;
    o.official_step = 0;
    o.arrived = 0;
    o.detouring = 0;
    o.ai_state = AI_GO;
}

// Walks to (x, y) and turns to `facing`; true once there and turned.
bool walk_and_face(MatchPlayer& o, int32_t x, int32_t y, uint16_t facing) {
    // Relies on `arrived` having been cleared when the state was entered, as next_state and
    // set_official_state do.
    if (o.arrived == 0) {
        go_to(o, x, y, AI_WALK);
        return false;
    }
    if ((o.steer_facing & 255) != (facing & 255))
        turn_to(o, facing);
    else
        stand_here(o, AI_HOLD);
    return facing_done(o);
}

// An x of 0 counts as positive, so the product with a goal distance is a real end and not the
// centre.
int sign_of_x(const MatchPlayer& o) {
    return o.x < 0 ? -1 : 1;
}

// State 2 takes the middle of the goal; the others take the nearest of y 0, 1638 and -1638. All
// three share one x, so only y matters: from y 1000, 1638 is 638 away and 0 is 1000 away, so he
// goes to 1638. On equal distances the middle wins.
void goal_umpire_approach(const MatchPlayer& o, int32_t& x, int32_t& y) {
    x = GOAL_LINE_X * sign_of_x(o);
    y = 0;
    if (o.official_state == 2)
        return;
    const auto distance = [&](int32_t py) { return hypot_int(x - o.x, py - o.y); };
    y = distance(1638) < distance(0) ? 1638 : 0;
    if (distance(-1638) < distance(y))
        y = -1638;
}

int field_umpire_state() {
    return umpire(FIELD_UMPIRE).official_state;
}

// Walks to a point, faces the field and gives one signal; then back to the post.
void walk_signal_return(MatchPlayer& o, int32_t y, uint32_t anim, bool keep_facing) {
    // Step 0 lasts until the signal has moved the step on. Passing his own steer_facing back as
    // the wanted heading means that no new turn is asked for, so he signals the way he came.
    if (o.official_step == 0) {
        const uint16_t facing = keep_facing ? o.steer_facing : field_facing(o);
        if (walk_and_face(o, GOAL_SQUARE_X * sign_of_x(o), y, facing))
            signal(o, anim);
        return;
    }
    // State 1 is the walk back to the post.
    next_state(o, 1);
}

void goal_umpire_state(MatchPlayer& o) {
    const uint8_t state = o.official_state;
    switch (state) {
    case 1:
        switch (o.official_step) {
        case 0:
            // He turns to the field before the walk is chosen, because the choice below compares
            // the way to the post with his present facing.
            turn_to(o, field_facing(o));
            if (!facing_done(o))
                return;
            o.target_x = clamp16(GOAL_POST_X * sign_of_x(o));
            o.target_y = 0;
            {
                // A post nearly behind him is reached walking backwards. From (24562, 0), facing
                // 192, the post bears 64, a turn of 128, so he backs up. From (24562, 1638) it
                // bears 97, a turn of 95, so he walks forwards.
                const uint8_t bearing = angle_to(o.target_x - o.x, o.target_y - o.y);
                const int turn = std::abs(static_cast<int8_t>(static_cast<uint8_t>(bearing - o.facing)));
                o.ai_state = turn <= 105 ? AI_WALK : AI_WALK_BACKWARDS;
            }
            o.arrived = 0;
            o.detouring = 0;
            // Clears the countdown whatever its length, which ends the long view asked for while
            // he was signalling.
            match_state.globals.stoppage_countdown = 0;
            o.official_step = 1;
            return;
        case 1:
            if (o.arrived != 0)
                o.official_step = 2;
            return;
        case 2:
            turn_to(o, field_facing(o));
            if (facing_done(o)) {
                players::start_player_anim(o, 0, 0, 1.0);
                o.official_step = 3;
            }
            return;
        default:
            // At step 3 he has nothing more to do but stays in state 1. He is therefore not free,
            // and position_goal_umpire leaves him at his post until his state is changed.
            return;
        }
    case 2:
    case 3:
    case 9: {
        presentation::request_player_camera(ref_of(o), GOAL_CAMERA);
        // The field umpire state that each goal umpire state waits on: 2 waits on 27, 3 on 28 and
        // 9 on 29. Step 0 lasts while the field umpire is still in it.
        const uint8_t holder = state == 2 ? 27 : state == 3 ? 28 : 29;
        if (o.official_step == 0) {
            int32_t x = 0;
            int32_t y = 0;
            goal_umpire_approach(o, x, y);
            if (o.arrived == 0 && move_of(o).signal_busy == 0) {
                go_to(o, x, y, AI_WALK);
                return;
            }
            // Marks the walk as over, so he is not sent off again if `arrived` drops while he
            // waits.
            move_of(o).signal_busy = 1;
            turn_to(o, field_facing(o));
            // State 9 neither waits for the turn nor gives signal 157; it goes straight to
            // watching the field umpire.
            if (state != 9 && !facing_done(o))
                return;
            if (state != 9 && !busy(o))
                signal(o, 157);
            if (field_umpire_state() != holder) {
                // Signal 157 may still be running when the field umpire finishes. Dropping its
                // flag lets the signal of step 1 start without waiting for it to end.
                o.flags &= static_cast<uint16_t>(~PLAYER_FLAG_ONE_SHOT);
                o.official_step = 1;
                move_of(o).signal_busy = 0;
            }
            return;
        }
        if (state == 2) {
            if (o.official_step == 1)
                signal(o, 158);
            else
                next_state(o, 1);
            return;
        }
        if (state == 3) {
            if (o.official_step == 1)
                signal(o, 159);
            else if (o.official_step == 2)
                next_state(o, 1);
            else
                end_state(o);
            return;
        }
        // Two signals in a row: the one of step 2 cannot start before the first has ended, because
        // signal() starts nothing while the one-shot flag is set.
        if (o.official_step == 1)
            signal(o, 164);
        else if (o.official_step == 2)
            signal(o, 159);
        else if (o.official_step == 3)
            next_state(o, 1);
        else
            end_state(o);
        return;
    }
    case 4:
        walk_signal_return(o, 0, 160, false);
        return;
    case 5: {
        presentation::request_player_camera(ref_of(o), GOAL_CAMERA);
        const bool end_1 = match_state.phases.scoring_end == 1;
        switch (o.official_step) {
        case 0:
            // walk_and_face stands first so that it runs every tick; the field umpire's state
            // counts only once he is in place and turned. For end 1 the place is (-24562, -512),
            // for the other (24562, 512).
            if (walk_and_face(o, end_1 ? -GOAL_LINE_X : GOAL_LINE_X, end_1 ? -512 : 512, field_facing(o)) &&
                field_umpire_state() != 30)
                o.official_step = 1;
            return;
        case 1:
            signal(o, 156);
            return;
        case 2:
            // Passes straight on, so the second signal is tried from the next tick.
            o.official_step = 3;
            return;
        case 3:
            signal(o, 159);
            return;
        case 4:
            next_state(o, 1);
            return;
        default:
            end_state(o);
            return;
        }
    }
    case 6:
        walk_signal_return(o, 2099, 156, false);
        return;
    case 7:
    case 8:
        // The last argument keeps the heading he walked in with, where states 4 and 6 turn him to
        // the field first.
        walk_signal_return(o, -2355, state == 7 ? 161 : 162, true);
        return;
    default:
        return;
    }
}

int home_team() {
    // The setting counts teams from 0 and the record reference from 1, so a setting of 3 matches
    // reference 4. If side 0 does not match, side 1 is taken without a check.
    return match_state.teams[0].db_team == static_cast<DbRecordRef>(teams::match_settings.home_team + 1) ? 0
                                                                                                         : 1;
}

int32_t coin() {
    // Each call takes one draw, so the number of calls shifts what later users of the same stream
    // get.
    return (lfsr_random() & 1) != 0 ? 1 : -1;
}

void coin_toss(MatchPlayer& o) {
    official_face_mark(o);
    switch (o.official_step) {
    case 0: {
        // The toss is drawn once, on the first tick that he stands still and faces the mark; the
        // step then moves on so that it cannot be drawn again.
        if (!facing_done(o) || o.run_speed != 0)
            return;
        const int home = home_team();
        const MatchTeam& team = match_state.teams[home];
        const int32_t call = coin();
        match_state.officials_state.coin_call = call;
        bool home_wins = false;
        // The home side always calls. A human's stored call is read as a signed byte, so 255
        // counts as -1 and can match the coin; otherwise a second draw stands in for the call.
        if (team_is_human(team))
            home_wins = static_cast<int8_t>(team.toss_call) == call;
        else
            home_wins = coin() == call;
        match_state.umpire.toss_winner = home_wins ? home : 1 - home;
        o.official_step = 1;
        return;
    }
    case 1:
        signal(o, match_state.umpire.toss_winner == home_team() ? 165 : 374);
        return;
    default:
        // He stays in this state until the clock shows the toss as pending. The second captains'
        // `arrived` flags are then cleared so that their next walk starts afresh; a team without
        // one is passed over.
        if ((match_state.clock.flags & CLOCK_TOSS_PENDING) != 0) {
            for (MatchTeam& team : match_state.teams)
                if (MatchPlayer* second = player_at(team.second_captain); second != nullptr)
                    second->arrived = 0;
            end_state(o);
        }
        return;
    }
}

void centre_bounce(MatchPlayer& o) {
    const MatchBall& ball = match_state.ball;
    // Aims 384 units to one side of the ball so that he ends up facing it: heading 128 looks along
    // -y, so he stands on the +y side. The ai_state is 6 within an octagonal distance of 3072 and
    // 8 beyond it.
    const auto aim = [&] {
        const int32_t bx = whole(ball.x);
        const int32_t by = whole(ball.y) + (move_of(o).arrival_heading == 128 ? 384 : -384);
        go_to(o, bx, by, octagonal_distance(bx - o.x, by - o.y) <= 3072 ? 6 : 8);
    };
    switch (o.official_step) {
    case 0:
        // The side is drawn once and kept in his move record, because the later steps need the
        // same heading.
        move_of(o).arrival_heading = (lfsr_random() & 1) != 0 ? 128 : 0;
        aim();
        o.official_step = 1;
        return;
    case 1:
        // The aim is renewed each tick as the ball may move. The walk is also cut short as soon as
        // any official has the ball.
        if (o.arrived == 0 && match_state.roles.ball_official == NO_PLAYER) {
            aim();
            return;
        }
        turn_to(o, move_of(o).arrival_heading);
        o.official_step = 2;
        return;
    case 2:
        if (!facing_done(o))
            return;
        if (holds_ball(o)) {
            o.ai_state = AI_STAND;
            o.official_step = 3;
        } else {
            o.ai_state = AI_FETCH;
        }
        return;
    case 3: {
        // He moves away from the centre on his own side until |y| reaches 640. The target of 700
        // lies past that limit, so he passes it before he would stop at the target.
        const bool done = move_of(o).arrival_heading == 128 ? o.y >= 640 : o.y <= -640;
        if (!done) {
            go_to(o, o.x, move_of(o).arrival_heading == 128 ? 700 : -700, 6);
            // Started only if it is not already playing; otherwise each tick would restart it from
            // the beginning.
            if (o.anim_index != 147)
                players::start_player_anim(o, 147, 0, 1.0);
            return;
        }
        stop_all_motion(o);
        players::start_player_anim(o, 0, 0, 1.0);
        o.target_facing = o.steer_facing = move_of(o).arrival_heading;
        stand_here(o, AI_HOLD);
        o.official_step = 4;
        return;
    }
    default:
        o.target_facing = o.steer_facing = move_of(o).arrival_heading;
        stand_here(o, AI_HOLD);
        // The state ends only with the ball in his hands and his turn complete.
        if (holds_ball(o) && facing_done(o))
            end_state(o);
        return;
    }
}

void ball_up(MatchPlayer& o) {
    const MarkPoint& mark = match_state.mark;
    switch (o.official_step) {
    case 0:
        o.ai_state = AI_FETCH;
        o.official_step = 1;
        return;
    case 1:
        // The fetch order is repeated until he has the ball, in case something else has
        // overwritten ai_state meanwhile.
        if (!holds_ball(o)) {
            o.ai_state = AI_FETCH;
            return;
        }
        move_of(o).arrival_heading = (lfsr_random() & 1) != 0 ? 128 : 0;
        // Stands 768 units from the mark on the side where the drawn heading looks back at it.
        // `arrived` is cleared after this because the fetch may have left it set.
        go_to(o, mark.x, mark.y + (move_of(o).arrival_heading == 128 ? 768 : -768), AI_GO);
        o.arrived = 0;
        o.official_step = 2;
        return;
    case 2:
        if (o.arrived == 0)
            return;
        turn_to(o, move_of(o).arrival_heading);
        o.official_step = 3;
        return;
    default:
        // Having turned, he stays in this state with no further orders until his state is changed.
        return;
    }
}

void field_umpire_state_step(MatchPlayer& o) {
    const uint8_t state = o.official_state;
    switch (state) {
    case 10:
        coin_toss(o);
        return;
    case 11:
        if (o.official_step == 0) {
            // Does without signal() so that neither his heading nor his speed can delay the start.
            if (busy(o))
                return;
            const bool first_quarter = (match_state.clock.flags & CLOCK_PERIOD_BITS) == 1;
            // The cue is skipped only when both hold: period_start is set and the period bits read
            // 1.
            if (!(match_state.conditions.period_start != 0 && first_quarter))
                presentation::start_signal_cue = 10.0;
            players::start_player_anim(o, 176, 0, 1.0);
            o.flags |= PLAYER_FLAG_ONE_SHOT;
            return;
        }
        stand_here(o, AI_HOLD);
        return;
    case 12:
        centre_bounce(o);
        return;
    case 13:
        ball_up(o);
        return;
    case 14:
        official_face_mark(o);
        signal(o, 178);
        return;
    case 15:
        official_face_mark(o);
        signal(o, 177, SIGNAL_CAMERA);
        return;
    case 16:
    case 17:
    case 18:
    case 19: {
        static constexpr uint32_t anims[] = {166, 168, 170, 171};
        official_face_mark(o);
        // The state picks the animation by its distance from 16: state 18 takes entry 2, which is
        // 170.
        signal(o, anims[state - 16], SIGNAL_CAMERA);
        return;
    }
    case 20:
        // There is no step test, so the animation starts again each time it ends, for as long as
        // the state lasts.
        if (!busy(o)) {
            o.ai_state = AI_STAND;
            players::start_player_anim(o, 172, 0, 2.0);
            o.flags |= PLAYER_FLAG_ONE_SHOT;
        }
        return;
    case 21:
        if (o.official_step == 0) {
            official_face_mark(o);
            signal(o, 173);
        } else {
            // Once the step has moved on, state 13 takes over and he fetches the ball.
            next_state(o, 13);
        }
        return;
    case 22:
        // He gives up the ball before the signal, so that he is no longer its carrier while he
        // makes it.
        if (holds_ball(o))
            set_ball_carrier(nullptr);
        official_face_mark(o);
        signal(o, match_state.mark.side_awarded == 1 ? 174 : 175);
        return;
    case 23: {
        if (o.official_step >= 2) {
            end_state(o);
            return;
        }
        // A mark at y 0 or below belongs to umpire 2, who works the -y side. Facing him is renewed
        // every tick, so it follows him as he moves.
        const MatchPlayer& boundary = umpire(match_state.mark.y < 1 ? BOUNDARY_UMPIRE_2 : BOUNDARY_UMPIRE_1);
        turn_toward(o, boundary.x, boundary.y);
        signal(o, 183);
        return;
    }
    case 24:
        official_face_mark(o);
        // signal() returns true on every tick of the animation, so signal_busy makes sure the cue
        // is set only once for each entry through set_official_state.
        if (signal(o, 184) && o.official_step == 0 && move_of(o).signal_busy == 0) {
            move_of(o).signal_busy = 1;
            presentation::start_signal_cue = 10.0;
        }
        return;
    case 25:
    case 26:
        official_face_mark(o);
        signal(o, state == 25 ? 185 : 186);
        return;
    case 27:
    case 28:
    case 29:
    case 30: {
        // Ending the state is also what frees the goal umpire, whose handler waits for the field
        // umpire to leave states 27 to 30.
        if (o.official_step >= 2) {
            end_state(o);
            return;
        }
        const MatchPlayer& goal =
            umpire(match_state.phases.scoring_end == 2 ? GOAL_UMPIRE_END_2 : GOAL_UMPIRE_END_1);
        turn_toward(o, goal.x, goal.y);
        if (o.official_step == 0)
            signal(o, 179 + (state - 27));
        return;
    }
    default:
        return;
    }
}

void throw_in_carry(MatchPlayer& o, int i) {
    const MarkPoint& mark = match_state.mark;
    switch (o.official_step) {
    case 0:
        o.ai_state = AI_FETCH;
        o.official_step = 1;
        return;
    case 1:
        if (!holds_ball(o)) {
            o.ai_state = AI_FETCH;
            return;
        }
        (void)i;
        // Carries the ball to the boundary line beside the mark, on the mark's side; a y of 0 goes
        // to the negative side, as elsewhere here.
        go_to(o, mark.x, mark.y < 1 ? -boundary_half_width(mark.x) : boundary_half_width(mark.x), AI_GO);
        o.arrived = 0;
        o.official_step = 2;
        return;
    case 2:
        if (o.arrived != 0)
            o.official_step = 3;
        return;
    default:
        return;
    }
}

void return_ball(MatchPlayer& o, int i) {
    // No step advances while a one-shot runs, so the carry cannot begin in the middle of an
    // animation.
    if (busy(o))
        return;
    const MarkPoint& mark = match_state.mark;
    const int32_t line_x = mark.side_awarded == 2 ? -GOAL_LINE_X : GOAL_LINE_X;
    switch (o.official_step) {
    case 0:
        o.ai_state = AI_FETCH;
        // Once he has the ball he carries it back; the throw it waits for is his.
        if (holds_ball(o)) {
            match_state.events.official_throw_pending = 1;
            o.official_step = 1;
        }
        return;
    case 1:
        // Waits until the throw flagged in step 0 has been dealt with, which shows as the flag
        // being back at 0.
        if (match_state.events.official_throw_pending == 0)
            return;
        go_to(o, line_x, 0, AI_CARRY);
        o.arrived = 0;
        o.official_step = 2;
        return;
    case 2: {
        if (o.arrived != 0) {
            o.official_step = 3;
            return;
        }
        // The destination is chosen again each tick, so a change of phase on the way redirects
        // him: the goal line in the kick-in phases, the mark itself in any other.
        const uint8_t phase = match_state.phase;
        if (phase == PHASE_KICKIN_WALK_BACK || phase == PHASE_KICKIN)
            go_to(o, line_x, 0, AI_CARRY);
        else
            go_to(o, mark.x, mark.y, AI_CARRY);
        return;
    }
    case 3:
        if (!holds_ball(o))
            return;
        stand_here(o, AI_STAND);
        // He puts it down at his feet on the goal line for the kicker.
        place_ball(o.x, o.y);
        match_state.phases.kicker_fetches = 1;
        // Leaves for a point 256 units inside the boundary beside the mark, on his own side.
        go_to(o, mark.x, boundary_side_y(i, mark.x, -256), AI_CARRY);
        o.arrived = 0;
        o.official_step = 4;
        return;
    default:
        return;
    }
}

void throw_in(MatchPlayer& o) {
    switch (o.official_step) {
    case 0:
        stand_here(o, AI_HOLD);
        return;
    case 1: {
        MatchBall& ball = match_state.ball;
        const uint8_t direction = static_cast<uint8_t>(match_state.umpire.throw_direction);
        // The aim is 2560 units from the umpire along the throw direction, but the kick vector
        // runs from the ball to that point, so a ball held off his centre is still aimed at the
        // same spot. Direction 64 points along +x.
        const int32_t tx = o.x + sin_mul(direction, 2560);
        const int32_t ty = o.y + cos_mul(direction, 2560);
        const int32_t dx = tx - whole(ball.x);
        const int32_t dy = ty - whole(ball.y);
        launch_kick(o, 53, dx, dy, angle_to(dx, dy), clamp16(hypot_int(dx, dy)), 512, 1024);
        o.official_step = 2;
        return;
    }
    case 2:
        if (!busy(o)) {
            players::start_player_anim(o, 191, 0, 1.0);
            o.flags |= PLAYER_FLAG_ONE_SHOT;
            // Cleared together with the start of the follow-up animation, which waits for the
            // previous one-shot to end.
            match_state.phases.restart = 0;
        }
        return;
    default:
        // Stays out of general positioning until open play has begun.
        if (match_state.phase == PHASE_OPEN_PLAY)
            end_state(o);
        return;
    }
}

void boundary_umpire_state(MatchPlayer& o, int i) {
    switch (o.official_state) {
    case 31:
        throw_in_carry(o, i);
        return;
    case 32:
        // Its signal carries one step event: once it is over he fetches the ball for the throw-in.
        if (o.official_step >= 1 && !busy(o)) {
            next_state(o, 31);
            return;
        }
        official_face_mark(o);
        if (o.official_step == 0)
            signal(o, 187, BOUNDARY_CAMERA);
        return;
    case 33:
        official_face_mark(o);
        signal(o, 188, BOUNDARY_CAMERA);
        return;
    case 36:
        return_ball(o, i);
        return;
    case 37:
        throw_in(o);
        return;
    default:
        return;
    }
}

void run_state_handlers() {
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& o = umpire(i);
        if (o.official_state == 0)
            continue;
        // The tests depend on the order of the indexes: once the field umpire is ruled out, those
        // up to the second boundary umpire are boundary umpires and the rest are goal umpires.
        if (i == FIELD_UMPIRE)
            field_umpire_state_step(o);
        else if (i <= BOUNDARY_UMPIRE_2)
            boundary_umpire_state(o, i);
        else
            goal_umpire_state(o);
    }
}

bool is_free(const MatchPlayer& o) {
    return o.official_state == 0 && !busy(o);
}

void move_free(MatchPlayer& o, int32_t x, int32_t y) {
    if (is_free(o))
        go_to(o, x, y, AI_GO);
}

void send_boundary_umpire(int i, int32_t x) {
    MatchPlayer& o = umpire(i);
    if (o.official_state != 0 || busy(o))
        return;
    go_to(o, x, boundary_side_y(i, x, 256), AI_GO);
}

void send_field_umpire_near(int32_t x, int32_t y) {
    // Keeps him 2048 units from the ball on each axis, towards the centre: a ball at (5000, -3000)
    // sends him to (2952, -952). Near an axis he ends up across it: x 1000 gives -1048.
    move_free(umpire(FIELD_UMPIRE), x > 0 ? x - 2048 : x + 2048, y > 0 ? y - 2048 : y + 2048);
}

void position_goal_umpire(int i) {
    MatchPlayer& o = umpire(i);
    // With the ball farther away than 15360 he gets no new order and keeps the one he has.
    if (!is_free(o) || o.ball_distance > 15360)
        return;
    const MatchBall& ball = match_state.ball;
    const int32_t bx = whole(ball.x);
    // Follows the ball in x only within a band behind his own goal: at the positive end, a ball at
    // 20000 gives 24818 and one at 30000 gives 27122.
    const int32_t x = i == GOAL_UMPIRE_END_2 ? std::clamp(bx, 24818, 27122) : std::clamp(bx, -27122, -24818);
    // For a high ball he stops and watches: at a distance of 4000 that means a height above 2000.
    // The animation starts only while the ball is nearer the centre than he is, and its one-shot
    // flag stops a restart every tick.
    if (whole(ball.z) > o.ball_distance / 2) {
        stand_here(o, AI_STAND);
        if (std::abs(bx) < std::abs(int32_t{o.x})) {
            players::start_player_anim(o, 316, 0, 1.0);
            o.flags |= PLAYER_FLAG_ONE_SHOT;
        }
        return;
    }
    // Compared in 16.16, where 39321 is about 0.6, so the limit is roughly 2201.6 on either side.
    // A ball between the limits keeps him in the middle, and one beyond sends him to that side.
    const int32_t y = (ball.y > from_whole(2201) + 39321)      ? 2201
                      : (ball.y < -(from_whole(2201) + 39321)) ? -2201
                                                               : 0;
    go_to(o, x, y, AI_GO);
}

void follow_ball() {
    const MatchBall& ball = match_state.ball;
    send_field_umpire_near(whole(ball.x), whole(ball.y));
    for (int i = BOUNDARY_UMPIRE_1; i <= BOUNDARY_UMPIRE_2; ++i)
        move_free(umpire(i), whole(ball.x), boundary_side_y(i, whole(ball.x), 256));
}

// Does not look at official_state, so it also overrides what a handler ordered earlier in the same
// tick.
void set_ai_state(int first, int last, uint16_t state) {
    for (int i = first; i <= last; ++i)
        umpire(i).ai_state = state;
}

void position_by_phase() {
    const uint8_t phase = match_state.phase;
    const MatchBall& ball = match_state.ball;
    const MarkPoint& mark = match_state.mark;
    const int32_t bx = whole(ball.x);
    // Cases that return leave whistle_phase as it was; those that break reach the end, where the
    // phase is recorded.
    switch (phase) {
    case 1:
    case 13:
    case 53:
    case 54:
        follow_ball();
        position_goal_umpire(GOAL_UMPIRE_END_1);
        position_goal_umpire(GOAL_UMPIRE_END_2);
        return;
    case 8:
    case 41:
    case 42:
    case 56:
        follow_ball();
        return;
    case 2:
        send_field_umpire_near(bx, whole(ball.y));
        send_boundary_umpire(BOUNDARY_UMPIRE_1, bx);
        send_boundary_umpire(BOUNDARY_UMPIRE_2, bx);
        return;
    case 6:
    case 58: {
        MatchPlayer& field = umpire(FIELD_UMPIRE);
        if (field.official_state == 0)
            go_to(field, match_state.phases.scoring_end == 1 ? -20722 : 20722, field.y < 1 ? -1280 : 1280,
                  AI_GO);
        for (int i = BOUNDARY_UMPIRE_1; i <= BOUNDARY_UMPIRE_2; ++i)
            move_free(umpire(i), mark.x, boundary_side_y(i, mark.x, 256));
        // Goal umpires with no state of their own are only turned to the field, not moved.
        if (umpire(GOAL_UMPIRE_END_1).official_state == 0)
            umpire(GOAL_UMPIRE_END_1).steer_facing = 64;
        if (umpire(GOAL_UMPIRE_END_2).official_state == 0)
            umpire(GOAL_UMPIRE_END_2).steer_facing = 192;
        return;
    }
    case 10: {
        MatchPlayer& field = umpire(FIELD_UMPIRE);
        if (field.official_state == 0) {
            // Written straight into the record instead of through set_official_state, so no
            // handler runs now and the bounce starts with the next update.
            field.official_state = 12;
            field.official_step = 0;
        }
        for (int i = BOUNDARY_UMPIRE_1; i <= BOUNDARY_UMPIRE_2; ++i)
            move_free(umpire(i), bx, boundary_side_y(i, bx, 256));
        return;
    }
    case 12:
    case 48:
        umpire(FIELD_UMPIRE).ai_state = AI_HOLD;
        send_boundary_umpire(BOUNDARY_UMPIRE_1, bx);
        send_boundary_umpire(BOUNDARY_UMPIRE_2, bx);
        return;
    case 14:
    case 15:
        // The phase is recorded at the end of the function, so the whistle sounds on the first
        // tick and not on the following ones.
        if (match_state.officials_state.whistle_phase != phase)
            presentation::play_sfx(SFX_WHISTLE, 0, 101);
        break;
    case 19:
    case 22:
    case 24:
        set_ai_state(0, OFFICIAL_COUNT - 1, AI_STAND);
        break;
    case 20:
        set_ai_state(BOUNDARY_UMPIRE_1, OFFICIAL_COUNT - 1, AI_STAND);
        break;
    case 23: {
        MatchPlayer& field = umpire(FIELD_UMPIRE);
        // The clamp keeps the team index valid whatever toss_winner holds; a side without a
        // captain leaves his heading unchanged.
        const int winner = std::clamp(match_state.umpire.toss_winner, 0, TEAM_COUNT - 1);
        if (const MatchPlayer* captain = player_at(match_state.teams[winner].captain); captain != nullptr)
            turn_toward(field, captain->x, captain->y);
        field.ai_state = AI_HOLD;
        set_ai_state(BOUNDARY_UMPIRE_1, OFFICIAL_COUNT - 1, AI_STAND);
        break;
    }
    case 37:
        // Only the umpire on the side away from the ball is sent; the one on the ball's side keeps
        // the orders he has.
        send_boundary_umpire(whole(ball.y) > 0 ? BOUNDARY_UMPIRE_2 : BOUNDARY_UMPIRE_1, mark.x);
        break;
    case 38:
    case 39: {
        follow_ball();
        const int near = whole(ball.y) < 1 ? BOUNDARY_UMPIRE_2 : BOUNDARY_UMPIRE_1;
        // Has to come after follow_ball, whose walking order for the umpire on the ball's side it
        // replaces with a hold.
        umpire(near).ai_state = AI_HOLD;
        send_boundary_umpire(near == BOUNDARY_UMPIRE_1 ? BOUNDARY_UMPIRE_2 : BOUNDARY_UMPIRE_1, bx);
        break;
    }
    case 47:
    case 57:
        send_boundary_umpire(BOUNDARY_UMPIRE_1, mark.x);
        send_boundary_umpire(BOUNDARY_UMPIRE_2, mark.x);
        break;
    case 49:
        for (int i = BOUNDARY_UMPIRE_1; i <= BOUNDARY_UMPIRE_2; ++i)
            if (umpire(i).official_state == 0)
                send_boundary_umpire(i, mark.x);
        break;
    case 55: {
        MatchPlayer& field = umpire(FIELD_UMPIRE);
        // He keeps to his own side of the centre, 1280 units out, while the boundary umpires go
        // level with it.
        go_to(field, field.x < 1 ? -1280 : 1280, 0, AI_GO);
        send_boundary_umpire(BOUNDARY_UMPIRE_1, 0);
        send_boundary_umpire(BOUNDARY_UMPIRE_2, 0);
        set_ai_state(GOAL_UMPIRE_END_1, GOAL_UMPIRE_END_2, AI_STAND);
        break;
    }
    // These phases change no orders, whereas the default makes the field and boundary umpires
    // stand and leaves the goal umpires alone.
    case 3:
    case 11:
    case 16:
    case 17:
    case 18:
    case 52:
        break;
    default:
        set_ai_state(0, BOUNDARY_UMPIRE_2, AI_STAND);
        break;
    }
    match_state.officials_state.whistle_phase = phase;
}

} // namespace

void init_officials() {
    struct Start {
        int16_t x;
        int16_t y;
        uint16_t facing;
    };
    // Taken once at x 1024 and used for both boundary umpires, who start at x -1024, which counts
    // on the boundary being the same shape at both ends.
    const int16_t edge = boundary_half_width(1024);
    // Must follow the order of the official indexes. The headings all look inwards: 128 along -y
    // from the +y side, 0 along +y from the other, 64 and 192 from the two goals.
    const Start starts[OFFICIAL_COUNT] = {{0, 513, 128},
                                          {-1024, edge, 128},
                                          {-1024, static_cast<int16_t>(-edge), 0},
                                          {-GOAL_POST_X, 0, 64},
                                          {GOAL_POST_X, 0, 192}};
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& o = umpire(i);
        o.position = static_cast<uint8_t>(OFFICIAL_POSITION_BASE + i);
        o.team_index = -1;
        o.x = o.target_x = starts[i].x;
        o.y = o.target_y = starts[i].y;
        o.facing = o.steer_facing = starts[i].facing;
        o.top_speed = 23;
        o.speed_percent = 90;
        // He already stands on his target, so no walk is outstanding.
        o.arrived = 1;
        o.official_step = 0;
        match_state.officials_state.moves[i] = OfficialMove{0, 666, 0, 0, 0};
    }
}

void update_officials() {
    // An official carries the ball he holds: a throw-in or bounce starts from where he stands, not from
    // where he picked it up.
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        const MatchPlayer& o = umpire(i);
        if (holds_ball(o)) {
            match_state.ball.x = from_whole(o.x);
            match_state.ball.y = from_whole(o.y);
        }
    }
    // The handlers come first, so an official who ends his state this tick can be positioned in
    // the same tick, and position_by_phase can overrule an ai_state they set.
    run_state_handlers();
    position_by_phase();
}

void set_official_state(int official_index, uint8_t state) {
    MatchPlayer& o = umpire(official_index);
    // Asking again for the state he is in changes nothing, so repeated calls do not restart his
    // signal.
    if (o.official_state == state)
        return;
    o.flags = static_cast<uint16_t>(o.flags & ~PLAYER_FLAG_ONE_SHOT);
    o.ai_state = AI_GO;
    o.official_state = state;
    o.official_step = 0;
    o.arrived = 0;
    o.detouring = 0;
    move_of(o).signal_busy = 0;
    // Lets the new state give its first orders now instead of on the next tick. It runs the
    // handlers of all officials with a state, so others may advance as well; handlers therefore
    // change state through next_state.
    run_state_handlers();
}

void release_official_camera() {
    int32_t& countdown = match_state.globals.stoppage_countdown;
    // The timed views last seconds; only a goal umpire's view leaves a countdown this long.
    if (countdown <= GOAL_CAMERA / 2 || countdown > GOAL_CAMERA)
        return;
    countdown = 0;
    // His request ends now, so a view asked for next starts at once instead of queueing behind it.
    presentation::update_camera_request();
}

void reset_officials() {
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& o = umpire(i);
        o.target_x = o.target_y = 0;
        o.ai_state = AI_STAND;
        o.official_state = 0;
        o.official_step = 0;
        // Full speed, where init_officials gives 90 percent. Positions and move records are left
        // as they are.
        o.speed_percent = 100;
    }
}

int nearer_boundary_umpire() {
    const MarkPoint& mark = match_state.mark;
    const MatchPlayer& first = umpire(BOUNDARY_UMPIRE_1);
    const MatchPlayer& second = umpire(BOUNDARY_UMPIRE_2);
    // On equal distances umpire 1 is chosen, because the comparison is strict.
    return octagonal_distance(first.x - mark.x, first.y - mark.y) >
                   octagonal_distance(second.x - mark.x, second.y - mark.y)
               ? BOUNDARY_UMPIRE_2
               : BOUNDARY_UMPIRE_1;
}

void official_face_mark(MatchPlayer& o) {
    const int i = index_of(o);
    // Boundary umpires face the field umpire, not the mark.
    if (i == BOUNDARY_UMPIRE_1 || i == BOUNDARY_UMPIRE_2) {
        const MatchPlayer& field = umpire(FIELD_UMPIRE);
        turn_toward(o, field.x, field.y);
    } else {
        turn_toward(o, match_state.mark.x, match_state.mark.y);
    }
}

bool face_away_from_throw(MatchPlayer& o) {
    // The opposite heading, wrapped to 256 steps: direction 200 gives 328, which becomes 72. The
    // result is false until he has really turned that far, so the caller has to ask again.
    const auto heading = static_cast<uint16_t>((match_state.umpire.throw_direction + 128) & 255);
    o.target_facing = o.steer_facing = heading;
    o.ai_state = AI_HOLD;
    return (o.facing & 255) == heading;
}

} // namespace orb::match
