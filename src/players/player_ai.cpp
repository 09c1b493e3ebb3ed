/*
 * Gives the men on the field and the officials one AI step and one steering update per pass.
 * run_player_ai drives it: player_ai_step or official_ai_step switches on ai_state, and the chosen
 * handler sets a target, a heading or an animation, or starts a kick. update_player_steering then
 * runs on what the handler left. Handlers often write ai_state themselves, 0 meaning stand, so a
 * state can end itself or lead to another on the next pass. They share match_state for the ball,
 * the phase, the roles and the bearers.
 */
#include "players/player_ai.h"

#include <algorithm>
#include <cstdlib>

#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/maths.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/carrier_choices.h"
#include "players/contact_play.h"
#include "players/disposals.h"
#include "players/locomotion.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

int32_t player_ai_delay_timer = 0;

// Clears the fractions as well as the whole velocities, so no leftover part of a step carries
// over. The target is left alone, so handlers that end a movement call stand too.
void stop_player(MatchPlayer& p) {
    p.run_speed = 0;
    p.desired_speed = 0;
    p.vel_x = p.vel_y = 0;
    p.vel_x_frac = p.vel_y_frac = 0;
    p.desired_vel_x = p.desired_vel_y = 0;
}

namespace {

constexpr uint32_t ANIM_IDLE = 0;
constexpr uint32_t ANIM_KICK_OUT = 14;
constexpr uint32_t ANIM_CATCH_HIGH = 40;
constexpr uint32_t ANIM_CATCH_CHEST = 43;
constexpr uint32_t ANIM_CATCH_RUNNING = 44;
constexpr uint32_t ANIM_LEAP = 69;
constexpr uint32_t ANIM_CHARGE_DOWN = 86;
constexpr uint32_t ANIM_TURN_LEFT = 121;
constexpr uint32_t ANIM_TURN_RIGHT = 122;
constexpr uint32_t ANIM_TURN_BACK = 123;
constexpr uint32_t ANIM_PICKUP = 239;
constexpr uint32_t ANIM_BACKSTEP = 312;
constexpr uint32_t ANIM_SIDESTEP_LEFT = 372;
constexpr uint32_t ANIM_SIDESTEP_RIGHT = 373;
constexpr int32_t BACK_WALK_LIMIT = 2048;
// Once a man has chosen to walk back, the distance limit goes up from 2048 to 2304, so a little
// drift near the edge does not turn him round again.
constexpr int32_t BACK_WALK_RAISED = 2304;

bool is_human(const MatchPlayer& p) {
    return (p.flags & match::PLAYER_FLAG_HUMAN) != 0;
}

// His own position becomes the target, so there is nothing left to steer toward. His velocity is
// untouched; stop_player deals with that.
void stand(MatchPlayer& p) {
    p.target_x = p.x;
    p.target_y = p.y;
    p.to_target_x = p.to_target_y = 0;
    p.arrived = 1;
}

// Leaves arrived as it was: callers that want him moving clear it themselves or go on to
// steer_player. The offset is taken from the unclamped point and clamped separately.
void aim_at(MatchPlayer& p, int32_t x, int32_t y) {
    p.target_x = match::clamp16(x);
    p.target_y = match::clamp16(y);
    p.to_target_x = match::clamp16(x - p.x);
    p.to_target_y = match::clamp16(y - p.y);
    update_player_heading(p);
}

// A square test with its edges included, not a circle: with r = 43, a man 43 off on both axes
// still counts.
bool within(const MatchPlayer& p, int32_t x, int32_t y, int32_t r) {
    return std::abs(x - p.x) <= r && std::abs(y - p.y) <= r;
}

// In flight (both state bits) and in nobody's hands: every state that follows the ball asks this.
bool ball_in_air() {
    const match::MatchBall& ball = match_state.ball;
    constexpr uint16_t FLYING = match::BALL_MOVING | match::BALL_AIMED_KICK;
    return (ball.state & FLYING) == FLYING && (ball.flags & match::BALL_FLAG_HELD) == 0;
}

void rest_heading(MatchPlayer& p) {
    // Angles run 256 to the turn, with sine for x and cosine for y, so 64 points along +x and 192
    // along -x. A carrier on side 2 rests facing +x, the other side -x.
    if (is_ball_carrier(p))
        p.steer_facing = p.side == 2 ? 64 : 192;
    else
        p.steer_facing = p.target_facing;
}

void state_stand(MatchPlayer& p) {
    stand(p);
    // The heading is left alone while he is still moving, and for a human player who is not under
    // direct control.
    if (match::player_speed(p) != 0 || (is_human(p) && (p.flags2 & match::FLAGS2_DIRECT_CONTROL) == 0))
        return;
    const uint8_t phase = match_state.phase;
    if (phase == 3) {
        const MatchPlayer* a = match::player_at(match_state.globals.fighters[0]);
        const MatchPlayer* b = match::player_at(match_state.globals.fighters[1]);
        // In phase 3 the bystanders turn to the fighter from their own side. The two fighters are
        // left out and keep the headings they have.
        if (a != nullptr && b != nullptr && &p != a && &p != b) {
            const MatchPlayer* watch = a->side == p.side ? a : b;
            p.steer_facing = match::angle_to(watch->x - p.x, watch->y - p.y);
        }
        return;
    }
    // The carrier, and everybody during these phases, keeps the heading he was given instead of
    // going back to the rest heading.
    if (is_ball_carrier(p) || phase == 19 || phase == 20 || (phase >= 22 && phase <= 24) || phase == 44)
        return;
    rest_heading(p);
    // Controller numbers start at 1 and the records at 0. The new heading is copied there so that
    // the pad's record agrees with the man.
    if (p.controller >= 1 && p.controller <= platform::CONTROLLER_COUNT)
        platform::controllers.records[p.controller - 1].facing = p.steer_facing;
}

void state_support(MatchPlayer& p) {
    // Whom to support is settled in order: the carrier, then the man the ball in flight is meant
    // for, then the previous carrier. With none of them he does nothing this step.
    const MatchPlayer* supported = match::player_at(match_state.roles.ball_carrier);
    if (supported == nullptr && ball_in_air())
        supported = match::player_at(match_state.orders.ai_ball_target);
    if (supported == nullptr)
        supported = match::player_at(match_state.roles.previous_carrier);
    if (supported == nullptr || (p.flags & 0x400) != 0 || (p.flags2 & match::FLAGS2_HELD) != 0)
        return;
    // A bump that comes off takes up the whole step. This runs only with bump_setting nonzero;
    // ai_contest_ball uses choose_bump only when it is zero.
    if (match_state.ai.bump_setting != 0 && try_bump(p, *const_cast<MatchPlayer*>(supported)) != 0)
        return;
    // A target of exactly 0, 0 means no spot was given. He then heads ten steps ahead of the
    // supported man: at x = 1000 with a velocity of 30, that is 1300.
    if (p.target_x != 0 || p.target_y != 0) {
        p.to_target_x = match::clamp16(p.target_x - p.x);
        p.to_target_y = match::clamp16(p.target_y - p.y);
    } else {
        p.to_target_x = match::clamp16(supported->x + 10 * supported->vel_x - p.x);
        p.to_target_y = match::clamp16(supported->y + 10 * supported->vel_y - p.y);
    }
    p.arrived = 0;
    update_player_heading(p);
}

void state_guard_kick(MatchPlayer& p) {
    // The first man to reach the drop point guards it; the rest hold off.
    match::PlayerRef& guard = match_state.ai.kick_guard;
    // The guard's handle doubles as the taken mark. Nothing here clears it, so from the next step
    // the guard himself takes this wider branch as well.
    if (guard != match::NO_PLAYER) {
        steer_player(p, 128);
        return;
    }
    steer_player(p, 16);
    if (p.arrived != 0)
        guard = match::ref_of(p);
}

void state_go_to_mark(MatchPlayer& p) {
    const int32_t r = match::MARK_ARRIVAL_RADIUS;
    match::MotionGlobals& m = match_state.motion;
    // Arrival needs the plain radius, but a man already marked as arrived may drift to twice that
    // before he sets off again. This keeps him from shuffling on the edge.
    if (within(p, p.target_x, p.target_y, r) ||
        (p.arrived != 0 && within(p, p.target_x, p.target_y, 2 * r))) {
        p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_ONE_SHOT);
        stand(p);
        p.ai_state = 0;
        p.mark_x = p.x;
        p.mark_y = p.y;
        // Only a back-walk or an animation he is free to leave is cut short; others play on.
        if (is_walking_back_anim(p.anim_index) != 0 || is_free_to_act_anim(p.anim_index) != 0)
            set_player_anim(p, ANIM_IDLE, 0, 1.0);
        p.steer_facing = p.side == 2 ? 64 : 192;
        p.target_facing = p.steer_facing;
        return;
    }
    // Zero means the limit has not been set yet. It lives in the shared motion globals, not on the
    // man.
    if (m.back_walk_limit == 0)
        m.back_walk_limit = BACK_WALK_LIMIT;
    const uint8_t to_target = match::angle_to(p.target_x - p.x, p.target_y - p.y);
    const uint8_t target_to_mark =
        match::angle_to(match_state.mark.x - p.target_x, match_state.mark.y - p.target_y);
    // True when the mark lies back the way he came, so he should walk backwards and keep it in
    // view. With his place at heading 64 and the mark at 192 from there, the difference is 128,
    // above 112. A counter of 16 loosens the test to 96.
    const bool facing_away = match::angle_difference(to_target, target_to_mark) > 112 - m.back_walk_counter;
    const bool close = match::hypot_int(p.target_x - p.x, p.target_y - p.y) < m.back_walk_limit;
    p.to_target_x = match::clamp16(p.target_x - p.x);
    p.to_target_y = match::clamp16(p.target_y - p.y);
    if (facing_away && close) {
        // Half a turn from his direction of travel: he moves to his place while facing the other
        // way.
        const uint8_t heading = static_cast<uint8_t>(to_target - 128);
        p.steer_facing = heading;
        m.back_walk_limit = BACK_WALK_RAISED;
        // Already walking back, so he needs only the fresh heading; asking for the animation again
        // would restart it.
        if (is_walking_back_anim(p.anim_index) != 0)
            return;
        if (!is_human(p) && p.turn_word == 0 && (p.flags & match::PLAYER_FLAG_ONE_SHOT) == 0) {
            // Wrapping to 8 bits and reading it as signed gives the short way round: heading 10
            // from facing 250 is +16, not -240.
            const int32_t turn = static_cast<int8_t>(static_cast<uint8_t>(heading - p.facing));
            // Turns of 57 to 71 play a quarter turn and turns of 113 or more play the turn back.
            // Anything else is small enough, or awkward enough, to go straight into the back-walk.
            if (std::abs(turn) > 56 && std::abs(turn) < 72) {
                set_player_anim(p, turn < 0 ? ANIM_TURN_LEFT : ANIM_TURN_RIGHT, 0, 1.0);
            } else if (std::abs(turn) < 113) {
                m.back_walk_counter = 16;
                set_player_anim(p, ANIM_WALK_BACK_REQUEST, 0, 1.0);
            } else {
                set_player_anim(p, ANIM_TURN_BACK, 0, 1.0);
            }
        }
        return;
    }
    p.arrived = 0;
    update_player_heading(p);
}

void state_guard(MatchPlayer& p) {
    p.arrival_radius = 42;
    const uint8_t phase = match_state.phase;
    const MatchPlayer* guarded = match::player_at(p.target_player);
    int32_t x = p.target_x;
    int32_t y = p.target_y;
    // Only in these phases, and only while his man is still on the way, does the guard move off
    // the target he was given.
    const bool set_piece = phase == 10 || phase == 11 || phase == 12 || phase == 47 || phase == 48 ||
                           phase == 52 || phase == 57 || phase == 58;
    if (set_piece && guarded != nullptr && guarded->arrived == 0) {
        // He waits 384 short of his man's place, on the man's way to it. Once the man is near, a guard
        // on that way (or beyond the place) stands where the man must pass: each holds the other off
        // his place and the restart waits for them until it gives up. Then the guard takes the point
        // as far from the place across the man's way, on the side nearer himself.
        const int32_t dx = guarded->x - guarded->target_x;
        const int32_t dy = guarded->y - guarded->target_y;
        const uint8_t a = match::angle_to(dx, dy);
        // The angle runs from the place out toward the man, so this point lies on his path. If he
        // comes in from +x, the guard waits at the place's x + 384.
        x = guarded->target_x + match::sin_mul(a, 384);
        y = guarded->target_y + match::cos_mul(a, 384);
        // At 640 or less the man is near, so the guard gives up the path and picks one of the two
        // points a quarter turn to either side. A tie goes to the first.
        if (match::hypot_int(dx, dy) <= 640) {
            int32_t side[2][2];
            for (int s = 0; s < 2; ++s) {
                const auto b = static_cast<uint8_t>(a + (s == 0 ? 64 : -64));
                side[s][0] = guarded->target_x + match::sin_mul(b, 384);
                side[s][1] = guarded->target_y + match::cos_mul(b, 384);
            }
            const int s = match::octagonal_distance(side[0][0] - p.x, side[0][1] - p.y) <=
                                  match::octagonal_distance(side[1][0] - p.x, side[1][1] - p.y)
                              ? 0
                              : 1;
            x = side[s][0];
            y = side[s][1];
        }
    }
    // The same two-step arrival as in state_go_to_mark: 43 to arrive, 85 to stay. Once there he
    // drops to state 0.
    if (within(p, x, y, 43) || (p.arrived != 0 && within(p, x, y, 85))) {
        stand(p);
        rest_heading(p);
        p.ai_state = 0;
        return;
    }
    p.arrived = 0;
    aim_at(p, x, y);
}

void state_second_guard(MatchPlayer& p) {
    const match::PlayerLists& lists = match_state.lists;
    const MatchPlayer* guarded = match::player_at(p.target_player);
    // Looks for a man in state 52, the guard order, who is on the field, not left out, and has the
    // same target. The first match decides, and the loop ends there.
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* g = match::player_at(lists.player_array[i]);
        if (g == nullptr || g == &p || g->ai_state != 52 || g->off_field != 0 ||
            g->position >= match::FIELD_POSITIONS || g->target_player != p.target_player ||
            (g->flags2 & match::FLAGS2_LEFT_OUT) != 0)
            continue;
        // He moves up only if he is at most 85 farther from the guarded man than the first guard
        // is. With the guard at 500, a man at 560 goes and a man at 600 stands.
        if (guarded != nullptr && match::octagonal_distance(guarded->x - g->x, guarded->y - g->y) >=
                                      match::octagonal_distance(guarded->x - p.x, guarded->y - p.y) - 85) {
            // His spot is 341 from the first guard toward the guarded man, so the two guards do
            // not share one place.
            const uint8_t a = match::angle_to(guarded->x - g->x, guarded->y - g->y);
            aim_at(p, g->x + match::sin_mul(a, 341), g->y + match::cos_mul(a, 341));
            steer_player(p, 16);
            // Written after steer_player, so that he is still the second guard on the next step.
            p.ai_state = 76;
        } else {
            stand(p);
        }
        return;
    }
    // No first guard is left for this target, so there is nobody to back up.
    p.ai_state = 0;
}

void state_centre_line(MatchPlayer& p) {
    const bool throw_pending = match_state.phases.official_holds_ball != 0;
    // While an official holds the ball he is given no new target; only the flag test at the end
    // still runs.
    if (!throw_pending) {
        // A man off the x = 0 line goes straight along his own x to y = 0. One already on it heads
        // for the ball's x at y = 1792. The ball's position is 16.16 fixed point, hence the shift.
        if (p.x == 0)
            aim_at(p, match_state.ball.x >> 16, 1792);
        else
            aim_at(p, p.x, 0);
        steer_player(p, 16);
        if (p.arrived != 0)
            p.flags2 &= static_cast<uint16_t>(~0x10);
        else
            p.ai_state = 79;
    }
    // The flag also goes once somebody carries the ball, or it is held without the 0x8000 bit,
    // even if he never reached his spot.
    if (match_state.roles.ball_carrier != match::NO_PLAYER ||
        ((match_state.ball.flags & match::BALL_FLAG_HELD) != 0 && (match_state.ball.flags & 0x8000) == 0))
        p.flags2 &= static_cast<uint16_t>(~0x10);
}

void state_man_on_mark(MatchPlayer& p) {
    const MatchPlayer* kicker = match::player_at(match_state.roles.set_kicker);
    if (kicker == nullptr)
        return;
    const uint8_t f = static_cast<uint8_t>(kicker->facing);
    // The kicker must face within 32, an eighth of a turn, of his side's attacking direction;
    // otherwise the man on the mark stays as he is.
    const bool toward = kicker->side == 2 ? (f >= 32 && f <= 96) : (f >= 160 && f <= 224);
    if (!toward)
        return;
    const uint8_t to_kicker = match::angle_to(kicker->x - p.x, kicker->y - p.y);
    p.steer_facing = to_kicker;
    p.target_facing = to_kicker;
    // He turns to the kicker first. Sidesteps wait until he faces him exactly and his animation
    // lets him act.
    if (static_cast<uint8_t>(p.facing) != to_kicker || is_free_to_act_anim(p.anim_index) == 0)
        return;
    // Keep on the line from the kicker through the point 7680 ahead of him.
    const int32_t ax = kicker->x + match::sin_mul(f, 7680);
    const int32_t ay = kicker->y + match::cos_mul(f, 7680);
    // The cross product over the line's length is his signed distance from the line. With the
    // kicker at the origin facing +x, a man at y = 100 is about +100 off and steps right. Up to 32
    // either way is left alone, and the max keeps the divisor from being zero.
    const int64_t cross = static_cast<int64_t>(ax - kicker->x) * (p.y - kicker->y) -
                          static_cast<int64_t>(ay - kicker->y) * (p.x - kicker->x);
    const int64_t off = cross / std::max(1, match::hypot_int(ax - kicker->x, ay - kicker->y));
    if (std::llabs(off) > 32)
        set_player_anim(p, off > 0 ? ANIM_SIDESTEP_RIGHT : ANIM_SIDESTEP_LEFT, 0, 1.0);
}

void state_mark_ball(MatchPlayer& p) {
    int32_t x = 0;
    int32_t y = 0;
    const int32_t n =
        ball_in_air() ? plan_catch(p, ANIM_CATCH_RUNNING, static_cast<uint8_t>(p.facing), x, y) : -1;
    // n is the number of steps until the catch and is divided by below, so 0 and the no-catch
    // result must both leave here.
    if (n < 1) {
        steer_player(p, 42);
        return;
    }
    // The speed that brings him there just in time: 600 away with 20 steps left needs 30. The cap
    // is 130% of top speed, so a top speed of 20 allows 26.
    const int32_t needed = match::hypot_int(x - p.x, y - p.y) / n;
    p.desired_speed = match::clamp16(std::min<int32_t>(needed, p.top_speed * 13 / 10));
    aim_at(p, x, y);
    p.arrived = 0;
    // He snaps to the new heading instead of turning to it, and the next plan_catch call starts
    // from this facing.
    p.facing = p.steer_facing;
}

void state_injured_down(MatchPlayer& p) {
    // The flag set at the end of this handler blocks it on later steps, so the fall is not
    // restarted while it plays.
    if ((p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0)
        return;
    const uint8_t kind = match_state.events.injury_kind;
    uint32_t anim = 287;
    if (kind == 1 || kind == 3 || kind == 4 || kind == 6)
        anim = 285;
    else if (kind == 2 || kind == 5)
        anim = 286;
    set_player_anim(p, anim, 0, 1.0);
    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
}

void state_helped_off(MatchPlayer& p) {
    if ((p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0)
        return;
    p.speed_percent = 35;
    // He leaves straight along his own x, so only y has to change.
    const int32_t tx = p.x;
    const int32_t ty = -17920;
    if (within(p, tx, ty, 43)) {
        stand(p);
        stop_player(p);
        p.steer_facing = 0;
        p.target_facing = 0;
        // He must have turned to heading 0 before he counts as off. Until then he stands here,
        // still the injured player, and this runs again next step.
        if (static_cast<uint8_t>(p.facing) == 0) {
            p.off_field = 1;
            // Clearing the injured player closes the event; off_field now makes run_player_ai skip
            // him.
            match_state.events.injured_player = match::NO_PLAYER;
            match_state.events.injury_kind = 255;
        }
        return;
    }
    aim_at(p, tx, ty);
    p.arrived = 0;
}

void state_carried(MatchPlayer& p) {
    const MatchPlayer* a = match::player_at(match_state.ai.bearers[0]);
    const MatchPlayer* b = match::player_at(match_state.ai.bearers[1]);
    if (a == nullptr || b == nullptr)
        return;
    // He is placed 256 from the first bearer toward the second. official_ai_step keeps the second
    // 512 from the first, so he rides midway between them.
    const uint8_t bearing = match::angle_to(b->x - a->x, b->y - a->y);
    p.x = match::clamp16(a->x + match::sin_mul(bearing, 256));
    p.y = match::clamp16(a->y + match::cos_mul(bearing, 256));
    stand(p);
    stop_player(p);
}

void state_centre_pickup(MatchPlayer& p) {
    // The centre is 0, 0, so his own position negated is the vector to it.
    p.to_target_x = match::clamp16(-p.x);
    p.to_target_y = match::clamp16(-p.y);
    if (std::abs(p.x) <= 43 && std::abs(p.y) <= 43) {
        set_player_anim(p, ANIM_PICKUP, 0, 1.0);
        p.flags |= match::PLAYER_FLAG_ONE_SHOT;
        // The ball is put exactly on the centre before he becomes its carrier. Direct control,
        // which he had on the walk in, ends here.
        match::place_ball(0, 0);
        match::set_ball_carrier(&p);
        p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_DIRECT_CONTROL);
        p.ai_state = 6;
        stand(p);
        stop_player(p);
        return;
    }
    p.steer_facing = match::angle_to(-p.x, -p.y);
    p.flags2 |= match::FLAGS2_DIRECT_CONTROL;
}

// A human's kick-in from his kick meter: the ball's point is still where he picked it up, often behind the
// goal line. It is brought to his hands first, or the kick phase's boundary check would pay the ball out
// before it left them.
void kick_now(MatchPlayer& p) {
    // Records the kick but does not launch it: both callers run start_kick afterwards. A computer
    // player keeps the target he already has.
    match_state.roles.last_kicker = match::ref_of(p);
    match_state.roles.previous_carrier = match::ref_of(p);
    match::stop_kick_meter();
    if (is_human(p)) {
        // The target and launch kind that his kick meter handed over.
        p.target_x = p.kick_target_x;
        p.target_y = p.kick_target_y;
        // For a kick, target_facing carries the launch kind and not a heading.
        p.target_facing = static_cast<uint16_t>(p.kick_kind);
        bring_kickin_ball_to_hands(p);
    }
}

void state_set_shot_kick(MatchPlayer& p) {
    kick_now(p);
    const uint8_t heading = match::angle_to(p.target_x - p.x, p.target_y - p.y);
    p.steer_facing = heading;
    // The kick waits until he faces the target exactly. Until then he stays in state 43 and
    // kick_now runs again on each step.
    if (static_cast<uint8_t>(p.facing) != heading)
        return;
    start_kick(p);
    match_state.ai.kick_pending = match::NO_PLAYER;
    // Each waiting phase moves on to its kick phase, such as 61 to 62; phases not listed stay as
    // they are.
    switch (match_state.phase) {
    case 61:
        match::set_match_phase(62);
        break;
    case 63:
        match::set_match_phase(64);
        break;
    case 71:
        match::set_match_phase(72);
        break;
    case 6:
    case 8:
        match::set_match_phase(9);
        break;
    default:
        break;
    }
    p.ai_state = 0;
}

void follow_previous_carrier(MatchPlayer& p) {
    const MatchPlayer* c = match::player_at(match_state.roles.previous_carrier);
    if (c == nullptr) {
        p.ai_state = 0;
        return;
    }
    const int32_t x = c->x + 10 * c->vel_x;
    const int32_t y = c->y + 10 * c->vel_y;
    // Close enough to the point ten steps ahead of the previous carrier, he switches to state 3,
    // the chase, with that man as his target.
    if (within(p, x, y, 43)) {
        p.ai_state = 3;
        p.target_player = match::ref_of(*c);
        p.arrived = 1;
        p.vel_x = p.vel_y = 0;
        return;
    }
    aim_at(p, x, y);
    p.arrived = 0;
}

void kick_out(MatchPlayer& p) {
    set_player_anim(p, ANIM_KICK_OUT, 0, 1.0);
    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
    // No order leads here (no order code sets state 14). The offset is the goal line's x less his y, as
    // written; it is not mirrored by side, which a kick-out ever wired in would need.
    match::launch_kick(p, 45, match::GOAL_LINE_X - p.y, -p.y, 45, 25600, 45, 128);
}

} // namespace

void bring_kickin_ball_to_hands(const MatchPlayer& p) {
    const uint8_t phase = match_state.phase;
    // Does nothing unless this man is the human set kicker in phases 59 to 73, so kick_now can
    // call it for any human kick.
    if (match_state.umpire.human_kicker == 0 || match::ref_of(p) != match_state.roles.set_kicker ||
        phase < 59 || phase > 73)
        return;
    match::MatchBall& ball = match_state.ball;
    ball.x = match::from_whole(p.x);
    ball.y = match::from_whole(p.y);
    ball.flags &= static_cast<uint16_t>(~(0x04 | 0x08 | 0x40 | 0x80)); // over a line
}

// Picks the point to run to from what the ball is doing: its landing point in flight, a planned
// catch when it is high, a spot short of it when it lies still, and otherwise the ball itself.
void ai_contest_ball(MatchPlayer& p) {
    if (is_ball_carrier(p) || is_holding_official(p)) {
        p.ai_state = 0;
        // A backstep started beside a still ball makes no sense once he has it, so it is cut.
        if (p.anim_index == ANIM_BACKSTEP)
            set_player_anim(p, ANIM_IDLE, 0, 1.0);
        return;
    }
    const match::MatchBall& ball = match_state.ball;
    int32_t x = ball.x >> 16;
    int32_t y = ball.y >> 16;
    if (ball_in_air()) {
        x = ball.landing_x;
        y = ball.landing_y;
    } else if ((ball.z >> 16) >= 512) {
        // Where a chest catch facing his rest heading meets the ball coming down.
        int32_t cx = 0;
        int32_t cy = 0;
        // If no catch can be planned, x and y keep the ball's present position.
        if (plan_catch(p, ANIM_CATCH_HIGH, static_cast<uint8_t>(p.target_facing), cx, cy) >= 0) {
            x = cx;
            y = cy;
        }
    } else if (ball.vx == 0 && ball.vy == 0) {
        // He stops short of a still ball by the pick-up's reach, so his hands come down on it; on top of
        // it he steps back first.
        constexpr int32_t too_close = 48;
        constexpr int32_t stand_off = 112;
        const int32_t d = match::octagonal_distance(x - p.x, y - p.y);
        // Under 48 he is on top of the ball and steps back if he is free to. He then drops through
        // to the ordinary aim at the ball.
        if (d < too_close && is_free_to_act_anim(p.anim_index) != 0)
            set_player_anim(p, ANIM_BACKSTEP, 0, 1.0);
        if (d >= too_close) {
            // From 300 away he aims at a point 188 ahead, 112 short of the ball. From 80 away the
            // point is 32 behind him, so he backs off.
            const uint8_t a = match::angle_to(x - p.x, y - p.y);
            x -= match::sin_mul(a, stand_off);
            y -= match::cos_mul(a, stand_off);
            aim_at(p, x, y);
            // Standing off, he faces the ball, not the spot under his feet.
            p.steer_facing = p.target_facing = a;
            p.arrived = 0;
            return;
        }
    }
    if (match_state.phase == 1 && !match::is_official(p) && match_state.ai.bump_setting == 0 &&
        (ball_in_air() || ball.bounce_count != 0))
        choose_bump(p);
    aim_at(p, x, y);
    p.arrived = 0;
}

void player_ai_step(MatchPlayer& p) {
    if (p.frozen != 0)
        return;
    // An injury comes before any order. His ai_state is set to 0, so the old order does not resume
    // afterwards, and the leaving flag chooses between lying down and being helped off.
    if (match_state.events.injured_player != match::NO_PLAYER &&
        match_state.events.injured_player == match::ref_of(p)) {
        const uint16_t state = p.leaving != 0 ? 72 : 26;
        p.ai_state = 0;
        if (state == 72)
            state_helped_off(p);
        else
            state_injured_down(p);
        return;
    }
    // A copy, because handlers below rewrite p.ai_state while the shared cases still need the
    // state they came in with.
    const uint16_t state = p.ai_state;
    switch (state) {
    case 0:
        state_stand(p);
        break;
    case 1:
        scuffle_fighter_step(p);
        break;
    case 2:
        state_support(p);
        break;
    case 3:
    case 47:
    case 73:
        chase_and_tackle(p);
        break;
    case 4:
        ai_contest_ball(p);
        break;
    case 5:
    case 80:
        state_guard_kick(p);
        break;
    case 6:
    case 7:
    case 20:
    case 27:
    case 30:
    case 32:
    case 36:
    case 48:
    case 55:
    case 56:
    case 15:
        // State 15 steers like the others in this group, but ends as soon as somebody holds the
        // ball.
        if (state == 15 && (match_state.ball.flags & match::BALL_FLAG_HELD) != 0) {
            p.ai_state = 0;
            break;
        }
        steer_player(p, 42);
        break;
    case 8:
    case 11:
        if (state == 11)
            match_state.ai.last_action = 11;
        p.steer_facing = p.target_facing;
        // The target is reset 5120 ahead on every step, so it moves on with him and he keeps
        // running in the same direction.
        p.target_x = match::clamp16(p.x + match::sin_mul(static_cast<uint8_t>(p.target_facing), 5120));
        p.target_y = match::clamp16(p.y + match::cos_mul(static_cast<uint8_t>(p.target_facing), 5120));
        p.to_target_x = match::clamp16(p.target_x - p.x);
        p.to_target_y = match::clamp16(p.target_y - p.y);
        break;
    case 9:
        p.steer_facing = p.target_facing;
        // A countdown that is already 0 ends the state on its first step.
        if (p.state9_countdown > 0)
            --p.state9_countdown;
        if (p.state9_countdown == 0)
            p.ai_state = 0;
        break;
    case 10:
        steer_player(p, 512);
        break;
    case 12:
    case 22:
        match_state.ai.last_action = 22;
        start_handball(p);
        break;
    case 14:
        kick_out(p);
        break;
    case 17:
        // He may have lost the ball since the order was given; without it there is no kick.
        if (!is_ball_carrier(p))
            break;
        // About half of these shots get a call, and none when the previous phase was 9.
        if (match_state.previous_phase != 9 && (match::lfsr_random() & 1) != 0)
            match::queue_commentary(10, p.team_index, p.position, -1, -1, 0);
        match_state.ai.last_action = 17;
        start_kick(p);
        break;
    case 18:
    case 49:
        if (!is_ball_carrier(p))
            break;
        match_state.ai.last_action = 49;
        start_kick(p);
        // A human's plain kick-in from his kick meter (a set-shot kick type that names no kick) moves the
        // set play on to its kick phase, as a set-shot kick does: nothing else launches a human side's
        // play, and left in the waiting phase the ball kicked in flew on with no phase to end the play.
        if (match_state.umpire.human_kicker != 0 && match::ref_of(p) == match_state.roles.set_kicker &&
            match_state.phase >= 59 && match_state.phase <= 71 && match_state.phase % 2 == 1) {
            // The ball comes to his hands before the phase changes, so the kick phase does not
            // begin with the ball behind a line. Only the odd waiting phases from 59 to 71 move
            // on, each by one.
            bring_kickin_ball_to_hands(p);
            match::set_match_phase(static_cast<uint8_t>(match_state.phase + 1));
        }
        break;
    case 19:
        set_player_anim(p, ANIM_CHARGE_DOWN, 0, 1.0);
        p.flags |= match::PLAYER_FLAG_ONE_SHOT;
        p.flags2 |= match::FLAGS2_KICKED_WAITING;
        p.steer_facing = p.target_facing;
        break;
    case 23:
        receive_step(p);
        break;
    case 24:
        steer_player_waypoints(p, 42);
        break;
    case 25:
        if (!is_ball_carrier(p)) {
            p.ai_state = 0;
            break;
        }
        // He keeps the state while he is held or any of these bits is set, and plays the catch on
        // the first step that allows it.
        if ((p.flags & 0x780) == 0 && (p.flags2 & match::FLAGS2_HELD) == 0) {
            set_player_anim(p, ANIM_CATCH_CHEST, 0, 1.0);
            p.flags |= match::PLAYER_FLAG_ONE_SHOT;
            p.ai_state = 0;
        }
        break;
    case 26:
        state_injured_down(p);
        break;
    case 28:
    case 77:
        steer_player(p, 16);
        break;
    case 37:
        state_centre_pickup(p);
        break;
    case 42:
        // Unlike state 43 this does not wait for him to face the target: the kick goes on the same
        // step.
        kick_now(p);
        start_kick(p);
        match_state.ai.kick_pending = match::NO_PLAYER;
        p.ai_state = 0;
        break;
    case 43:
        state_set_shot_kick(p);
        break;
    case 45: {
        set_player_anim(p, ANIM_LEAP, 0, 1.0);
        p.flags |= match::PLAYER_FLAG_ONE_SHOT | match::PLAYER_FLAG_AIRBORNE;
        p.ai_state = 0;
        // The leap carries him forward along his facing at an eighth of the rating word: a rating
        // of 80 gives 10.
        const int32_t v = player_rating_word(p, 16) / 8;
        p.vel_x = match::clamp16(match::sin_mul(static_cast<uint8_t>(p.facing), v));
        p.vel_y = match::clamp16(match::cos_mul(static_cast<uint8_t>(p.facing), v));
        break;
    }
    case 46:
        follow_previous_carrier(p);
        break;
    case 50:
        if (is_ball_carrier(p))
            match::start_run_bounce(p);
        break;
    case 51:
        state_go_to_mark(p);
        break;
    case 52:
        state_guard(p);
        break;
    case 53:
        steer_player(p, 768);
        break;
    case 72:
        state_helped_off(p);
        break;
    case 75:
        state_carried(p);
        break;
    case 76:
        state_second_guard(p);
        break;
    case 78:
        steer_player_backwards(p, 16);
        state_guard_kick(p);
        break;
    case 79:
        state_centre_line(p);
        break;
    case 81:
        state_man_on_mark(p);
        break;
    case 86:
        scuffle_starter_step(p);
        break;
    case 87:
        state_mark_ball(p);
        break;
    default:
        // These fifteen states share one handler, which is passed only the man.
        if (state >= 57 && state <= 71)
            marking_contest_step(p);
        break;
    }
}

void official_ai_step(MatchPlayer& o) {
    switch (o.ai_state) {
    case 0:
        stand(o);
        o.desired_vel_x = o.desired_vel_y = 0;
        // An official on a duty (a bounce, a throw-in, a signal) keeps the heading the duty gave him.
        if (!is_holding_official(o) && o.official_state == 0)
            o.steer_facing = o.target_facing;
        break;
    case 3:
        stand(o);
        break;
    case 4:
    case 5:
    case 7:
        // States 4, 5 and 7 differ only in pace: 25, 55 and 100 percent.
        o.speed_percent = o.ai_state == 4 ? 25 : o.ai_state == 5 ? 55 : 100;
        steer_player(o, 42);
        break;
    case 6:
        steer_player(o, 16);
        break;
    case 8:
        o.speed_percent = 100;
        steer_player(o, 16);
        break;
    case 9:
        steer_player_backwards(o, 512);
        break;
    case 13:
        // Only the second bearer is placed by hand; the first steers normally and leads.
        if (match_state.ai.bearers[1] == match::ref_of(o)) {
            const MatchPlayer* first = match::player_at(match_state.ai.bearers[0]);
            if (first != nullptr) {
                const uint8_t present = match::angle_to(o.x - first->x, o.y - first->y);
                // The second bearer belongs directly behind the first, opposite to the way the
                // first is moving.
                const uint8_t wanted =
                    static_cast<uint8_t>(match::angle_to(first->vel_x, first->vel_y) + 128);
                // He swings at most 2 of 256 per step, so a change of direction does not throw him
                // across. From 250 toward 4 the short way is +10, limited to +2, giving 252.
                const int32_t turn =
                    std::clamp<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(wanted - present)), -2, 2);
                const uint8_t bearing = static_cast<uint8_t>(present + turn);
                o.x = match::clamp16(first->x + match::sin_mul(bearing, 512));
                o.y = match::clamp16(first->y + match::cos_mul(bearing, 512));
            }
            stand(o);
            o.vel_x = o.vel_y = 0;
        } else {
            steer_player(o, 42);
        }
        break;
    case 2:
    case 10:
    case 12:
    case 18:
    case 21:
        steer_player(o, 42);
        break;
    default:
        break;
    }
}

void run_player_ai() {
    if (match_state.ai.bump_cooldown != 0)
        --match_state.ai.bump_cooldown;
    // The tackle pass must stay open for the whole player loop, since the chase states run inside
    // it. It is closed before the officials move.
    begin_tackle_pass();
    for (match::MatchTeam& team : match_state.teams) {
        for (int slot = 0; slot < match::used_team_slots(); ++slot) {
            MatchPlayer& p = team.players[slot].player;
            if (p.off_field != 0)
                continue;
            // Men with either of these bits set get neither AI nor steering this pass, unless they
            // are being held.
            if ((p.flags & 0x81) != 0 && (p.flags2 & match::FLAGS2_HELD) == 0)
                continue;
            player_ai_step(p);
            // Runs after the AI step, so the steering works from this step's target and not the
            // last one's.
            update_player_steering(p);
        }
    }
    end_tackle_pass();
    for (int i = 0; i < match::OFFICIAL_COUNT; ++i) {
        MatchPlayer& o = match::official(i);
        official_ai_step(o);
        update_player_steering(o);
    }
}

} // namespace orb::players
