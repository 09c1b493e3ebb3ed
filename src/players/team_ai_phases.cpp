/*
 * Gives the men their orders in each phase of play: bounces, ball-ups, throw-ins, marks, free
 * kicks and kick-ins. A phase function walks the player list, sorts each man by his part (kicker,
 * man on the mark, role or chosen player, the rest) and posts an order with a priority, or sets
 * his target directly. The team plans, the chosen lists, the kicker's stage and the throw
 * direction live in match_state and carry over from one call and phase to the next, so the phases
 * that fill them must run before those that read them.
 */
#include "players/team_ai_phases.h"
#include "match/camera_view.h"
#include "match/records.h"
#include "match/set_plays.h"
#include "players/set_shots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "match/awards.h"
#include "match/ball.h"
#include "match/captions.h"
#include "match/field.h"
#include "match/interchange.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/player_flags.h"
#include "match/restart_roles.h"
#include "match/team_ai.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/carrier_choices.h"
#include "players/locomotion.h"
#include "players/order_codes.h"
#include "players/positioning.h"
#include "players/team_ai_data.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;
using match::MatchTeam;
using match::PlayerRef;

namespace {

// The walk-back spot lies 768 inside GOAL_LINE_X and within the x range that in_kickin_square
// accepts, so a kicker who reaches it passes that test.
constexpr int16_t WALK_BACK_X = 23794;
constexpr int16_t GOAL_LINE_X = 24562;

MatchPlayer* kicker() {
    return match::player_at(match_state.roles.set_kicker);
}
MatchPlayer* man_on_mark() {
    return match::player_at(match_state.roles.man_on_mark);
}
// The handle's record is the man himself: cheaper than working out his handle from his address.
bool is_ref(const MatchPlayer& p, PlayerRef ref) {
    // NO_PLAYER is ruled out first, so an unset role matches nobody.
    return ref != match::NO_PLAYER && match::player_at(ref) == &p;
}
bool is_kicker(const MatchPlayer& p) {
    return is_ref(p, match_state.roles.set_kicker);
}
bool is_carrier(const MatchPlayer& p) {
    return is_ref(p, match_state.roles.ball_carrier);
}
bool is_man_on_mark(const MatchPlayer& p) {
    return is_ref(p, match_state.roles.man_on_mark);
}
bool human_driven(const MatchPlayer& p) {
    return p.controller != 0;
}
bool field_player(const MatchPlayer& p) {
    return !match::is_official(p) && p.off_field == 0;
}
// Spots are written for side 2, attacking +x. Multiplying both coordinates by this sign gives side
// 1 the same place turned by half a turn: (-512, 128) becomes (512, -128).
int sign_of(const MatchPlayer& p) {
    return p.side == 2 ? 1 : -1;
}
MatchTeam* team_of(const MatchPlayer& p) {
    return match::team_at(p.team);
}
// The mask keeps the index to 0 or 1, so the reference stays on one of two neighbouring tables.
uint32_t formation_of(const MatchPlayer& p) {
    return match::FORMATION_TABLE_REF + static_cast<uint32_t>(p.team_index & 1);
}
// Coordinates arrive as 32-bit sums, such as a man's place plus an offset, and are clamped to 16
// bits here. The extra word comes last so that callers can omit it, while post_order takes it
// before the point.
void post(MatchPlayer& p, uint16_t code, uint32_t argument, int32_t x, int32_t y, int16_t priority,
          uint16_t extra = 0) {
    match::post_order(p, code, argument, extra, match::clamp16(x), match::clamp16(y), priority);
}
// Changes the flag alone. The controller field stays, so human_driven still answers as it did
// before.
void clear_human_bit(MatchPlayer& p) {
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_HUMAN);
}
bool free_to_act(const MatchPlayer& p) {
    return is_free_to_act_anim(p.anim_index) != 0 && match::player_cannot_act(p) == 0;
}

// Every field player, last entry of the list first.
template <typename F> void each_reversed(F&& f) {
    // The count is capped at the array's size, and a count of zero or less runs no step. A return
    // inside the callback ends that man's turn and not the walk, which is how the phase functions
    // below drop out once a man has his order.
    const match::PlayerLists& lists = match_state.lists;
    for (int i = std::min<int>(lists.player_array_count, match::MAX_ACTIVE_PLAYERS) - 1; i >= 0; --i)
        if (MatchPlayer* p = match::player_at(lists.player_array[i]); p != nullptr && field_player(*p))
            f(*p);
}

// The role number k (1..4) of the player's team is his.
int role_of(const MatchPlayer& p) {
    // Returns the lowest k whose role number equals his position, or 0 for no role or no team.
    // Role 1 is role_numbers[0], the ruckman.
    const MatchTeam* team = team_of(p);
    if (team == nullptr)
        return 0;
    for (int k = 0; k < 4; ++k)
        if (team->role_numbers[k] == p.position)
            return k + 1;
    return 0;
}

// The chosen ball-up or throw-in player k (1..3) of the player's team, 0 for none.
int chosen_of(const MatchPlayer& p) {
    // Reads ruck_lists, which are kept apart from the set_pieces.chosen lists that the throw-in
    // spots use.
    const PlayerRef ref = match::ref_of(p);
    for (int k = 0; k < 3; ++k)
        if (match_state.phases.ruck_lists[p.team_index & 1][k] == ref)
            return k + 1;
    return 0;
}

// The offset is turned by the marker's own side, not by the side of the man he guards. The order
// carries the guarded man's handle as well as the point worked out from where he stands now.
void guard_with_offset(MatchPlayer& p, const MatchPlayer& target, int16_t priority) {
    int32_t ox = 0;
    int32_t oy = 0;
    marking_offset(p.team_index, p.position, ox, oy);
    post(p, ORDER_GUARD, match::ref_of(target), target.x + sign_of(p) * ox, target.y + sign_of(p) * oy,
         priority);
}

// A marker guards his man at the marking offset, or takes his set place without one.
void guard_or_set_place(MatchPlayer& p, int16_t priority) {
    if (const MatchPlayer* target = match::player_at(p.marking); target != nullptr)
        guard_with_offset(p, *target, priority);
    else
        match::order_to_set_position(p, formation_of(p));
}

// The kicker restarts from the end his side defends: x -23794 for side 2, which attacks +x, and
// 23794 for side 1.
void walk_back_spot(const MatchPlayer& k, int32_t& x, int32_t& y) {
    x = k.side == 2 ? -WALK_BACK_X : WALK_BACK_X;
    y = 0;
}

// While he is in his reserved state he is left alone. A reserved state of 0 does not count as one,
// because a man at rest also has ai_state 0 and would then never be sent to his spot.
void kicker_to_walk_back(MatchPlayer& k, int16_t priority) {
    if (k.ai_state == k.reserved_ai_state && k.reserved_ai_state != 0)
        return;
    int32_t x = 0;
    int32_t y = 0;
    walk_back_spot(k, x, y);
    post(k, ORDER_GO, 0, x, y, priority);
}

void man_on_mark_step(MatchPlayer& m, int16_t far_priority) {
    const match::MarkPoint& mark = match_state.mark;
    // Measures the real distance instead of reading arrived, so a man pushed off the mark is sent
    // back to it. The floor of 1 matters for a radius of 0: a man exactly on the mark has distance
    // 0, and 0 >= 0 would keep him walking for good.
    if (match::hypot_int(m.x - mark.x, m.y - mark.y) >= std::max<int32_t>(m.arrival_radius, 1)) {
        m.arrived = 0;
        post(m, ORDER_GO, 0, mark.x, mark.y, far_priority);
        return;
    }
    if (free_to_act(m))
        man_on_mark_control(m);
    // A human's man who has reached the mark gets no order here, so his controller keeps him.
    if (!human_driven(m))
        post(m, ORDER_MAN_ON_MARK, 0, mark.x, mark.y, 1);
}

// Kick-in defenders: the side not taking the kick.
void kickin_defender(MatchPlayer& p) {
    const MatchTeam* team = team_of(p);
    if (team == nullptr)
        return;
    const int plan = team->plan.number;
    const uint32_t spots = match::KICKIN_SPOT_TABLE_REF + static_cast<uint32_t>(p.team_index & 1);
    // Plan 0 is man to man: he marks an opponent if ai_mark_opponent finds him one, and takes his
    // table spot otherwise.
    if (plan == 0) {
        if (ai_mark_opponent(p, 1) == 0)
            match::order_to_set_position(p, spots);
        return;
    }
    // Any other plan number leaves him with the order he already has.
    if (plan < 1 || plan > 7)
        return;
    if (p.lineup_byte == 5 || p.lineup_byte == 7) {
        match::order_to_formation_place(p, formation_of(p));
        return;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    match::table_point(spots, p.position, sx, sy);
    const MatchPlayer* k = kicker();
    // Defenders whose spot lies near the kicker along x mark a man; the others hold their spot.
    // For a side 2 defender with the kicker at x 23794, a spot at 18432 is 5362 away and he marks,
    // while one at 12800 is 10994 away and he holds it. Without a kicker he holds his spot.
    if (k != nullptr && std::abs(sign_of(p) * sx - k->x) < 7680) {
        if (ai_mark_opponent(p, 1) == 0)
            match::order_to_set_position(p, spots);
    } else {
        match::order_to_set_position(p, spots);
    }
}

// Steps 1 to 3 of the positioning twins for one player.
void kickin_positions(MatchPlayer& p) {
    const match::MarkPoint& mark = match_state.mark;
    // Only the side not awarded the kick gets past this block, so the man on the mark and the
    // defenders below belong to that side.
    if (p.side == mark.side_awarded) {
        if (is_kicker(p))
            kicker_to_walk_back(p, 5000);
        else
            match::order_to_formation_place(p, formation_of(p));
        return;
    }
    if (is_man_on_mark(p)) {
        man_on_mark_step(p, 5000);
        return;
    }
    kickin_defender(p);
}

// Falls to 1 when team 0 does not have the awarded side, so the result is a valid team index in
// any case.
int kicking_team() {
    return match_state.teams[0].team_side == match_state.mark.side_awarded ? 0 : 1;
}

// The clock counts up in a time-on period and down otherwise, so the comparison turns with it. For
// a moment of 500, a clock reading 499 has passed it when running down but not when running up.
// Reaching the moment exactly counts as passed.
bool clock_passed(int32_t when) {
    const int32_t clock = match_state.clock.clock;
    return (match_state.clock.flags & match::CLOCK_TIME_ON_PERIOD) != 0 ? clock >= when : clock <= when;
}

// The shared tail of the kick-in phases: the set plays are offered to a human team once the kicker
// stands ready in his square.
void kickin_tail() {
    if (match::caption_showing() || match_state.set_pieces.set_play_applied != 0 ||
        match_state.phases.kickin_set_play == 0)
        return;
    // The kicker must hold the ball, have arrived, be in his square and be standing still. A
    // single one of these missing puts the offer off to a later call.
    const MatchPlayer* k = kicker();
    if (k == nullptr || !is_carrier(*k) || k->arrived == 0 || !in_kickin_square(*k) ||
        match::player_speed(*k) != 0)
        return;
    const int kicking = kicking_team();
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const bool takes = t == kicking;
        // A team whose plan is not ready gets two calls, one with 6 or 7 by whether it takes the
        // kick and one with 12. A team that is ready gets one, with 10 or 11.
        if (match_state.teams[t].plan.ready == 0) {
            match::set_play_positions(t, takes ? 6 : 7, 8);
            match::set_play_positions(t, 12, 8);
        } else {
            match::set_play_positions(t, takes ? 10 : 11, 8);
        }
    }
}

// The positioning twins: 59, 61, 63, 65, 67, 69, 71 and 73.
void positioning_twin(uint8_t phase) {
    each_reversed([](MatchPlayer& p) { kickin_positions(p); });
    // A human kicker is not hurried by this deadline. For a computer's kick its passing launches
    // the play with a pattern chosen by phase: 0 to 3 in 59 and 65, 0 or 1 in 67, and 0 in 69. The
    // remaining phases launch with the pattern already set.
    if (match_state.umpire.human_kicker == 0 && phase != 73 &&
        clock_passed(match_state.umpire.kickin_deadline)) {
        MatchTeam& team = match_state.teams[kicking_team()];
        if (phase == 59 || phase == 65)
            team.plan.pattern = static_cast<int8_t>(match::lfsr_random() & 3);
        else if (phase == 67)
            team.plan.pattern = static_cast<int8_t>(match::lfsr_random() & 1);
        else if (phase == 69)
            team.plan.pattern = 0;
        team.plan.launched = 1;
    }
    kickin_tail();
}

// The role player n (1..) of the kicking team's set play.
MatchPlayer* kickin_role(int n) {
    // Roles count from 1 here and from 0 in kickin_role_slot. A role the plan does not fill gives
    // null, which callers must test before following the pointer; comparing it with a man's
    // address is harmless and simply fails.
    const int plan = match_state.teams[kicking_team()].plan.number;
    const uint8_t slot = match::kickin_role_slot(plan, n - 1);
    if (slot == match::NO_SLOT)
        return nullptr;
    return &match::team_player(kicking_team(), slot);
}

// True once `ticks` of play have gone by since the clock read `from`, whichever way the clock runs.
bool waited_since(int32_t from, int32_t ticks) {
    // Adds or subtracts the wait to suit the clock's direction. From 1000 with a wait of 50, the
    // moment is 1050 when the clock runs up and 950 when it runs down.
    const bool up = (match_state.clock.flags & match::CLOCK_TIME_ON_PERIOD) != 0;
    return clock_passed(up ? from + ticks : from - ticks);
}

// Both this and the kick's own delay count from the same kick_time, so the lead and the kick are
// timed from one starting point.
bool lead_time_passed() {
    return waited_since(match_state.umpire.kick_time, match_state.umpire.lead_delay);
}

// The kick waits so that the ball comes down as the lead reaches his point.
bool kick_moment_passed() {
    return waited_since(match_state.umpire.kick_time, match_state.umpire.kick_delay);
}

// The kicking twins: 60, 62, 64, 66, 68, 70 and 72.
void kicking_twin(uint8_t phase) {
    // Phase 60 skips this pass because it places all its men below. In the other phases this pass
    // gives everyone a place first, and the second walk then adds to those orders or replaces
    // them.
    if (phase != 60)
        each_reversed([](MatchPlayer& p) { kickin_positions(p); });
    const match::MarkPoint& mark = match_state.mark;
    // Guards are sent while the ball is in its first flight: nobody holds it, it is moving and it
    // has not bounced.
    if (phase != 66 && match_state.roles.ball_carrier == match::NO_PLAYER &&
        (match_state.ball.state & match::BALL_MOVING) != 0 && match_state.ball.bounce_count == 0)
        send_drop_point_guards();
    // In these phases role players run to lead points and the kick is timed to them. In 62, 64 and
    // 72 there is no lead to wait for.
    const bool leads = phase == 60 || phase == 66 || phase == 68 || phase == 70;
    const bool human = match_state.umpire.human_kicker != 0;
    // A human kicker's kick-in sets no kick time (the one kept is an earlier kick's): his leads go when
    // the ball does.
    const bool led = human ? (match_state.ball.state & match::BALL_MOVING) != 0 : lead_time_passed();
    each_reversed([&](MatchPlayer& p) {
        ai_choose_disposal(p);
        start_best_option_e(p);
        start_best_option_a(p);
        if (is_man_on_mark(p)) {
            // On the mark he is put under man_on_mark_control; short of it he is still walked
            // there, whether a human drives him or not.
            if (p.arrived != 0) {
                if (free_to_act(p))
                    man_on_mark_control(p);
                if (!human_driven(p))
                    post(p, ORDER_MAN_ON_MARK, 0, mark.x, mark.y, 1);
            } else {
                post(p, ORDER_GO, 0, mark.x, mark.y, 2);
            }
            return;
        }
        if (p.side != mark.side_awarded) {
            const MatchTeam* team = team_of(p);
            // Defenders with plan 0 guard their man in all the kicking phases. Other plans get a
            // layout table in phase 60, where no earlier pass has placed them; elsewhere they keep
            // the order from kickin_positions. The clamp keeps the table index within 0 to 7.
            if (team != nullptr && team->plan.number == 0)
                guard_or_set_place(p, 10);
            else if (phase == 60 && team != nullptr)
                match::order_to_table_position(
                    p, match::DEFENDING_LAYOUT_TABLE_REF +
                           static_cast<uint32_t>(std::clamp<int>(team->plan.number, 0, 7)));
            return;
        }
        if (is_kicker(p)) {
            // A human decides for himself when to kick, so his man is only walked back and, in the
            // listed phases, turned to face the goal he attacks.
            if (human) {
                kicker_to_walk_back(p, 2);
                if (phase == 64 || leads)
                    p.target_facing = p.side == 2 ? 64 : 192;
                return;
            }
            // A lead far from his point may ask for a longer wait than the kick deadline leaves: the ball
            // goes on the deadline's last tick rather than to the other side for time wasting.
            const MatchTeam* own = team_of(p);
            const bool due =
                !leads || kick_moment_passed() || (own != nullptr && clock_passed(own->kick_deadline));
            // He must hold the ball and must not already be in his reserved state; otherwise the
            // kick would be ordered again on each call while he is carrying it out.
            if (is_carrier(p) && (p.ai_state != p.reserved_ai_state || p.reserved_ai_state == 0) && due) {
                start_set_shot_aim(p);
                // With leads he kicks at his aim point at once, since the moment has been timed;
                // without them he goes through the set shot with the target kept in
                // match_state.ai.
                if (leads)
                    post(p, ORDER_KICK_NOW, 0, p.aim_x, p.aim_y, 10000, 32);
                else
                    post(p, ORDER_SET_SHOT, match_state.ai.set_shot_target, match_state.ai.set_shot_x,
                         match_state.ai.set_shot_y, 10000, match_state.ai.set_shot_kind);
            }
            return;
        }
        if (!leads) {
            if (phase == 60)
                match::order_to_formation_place(p, formation_of(p));
            return;
        }
        // Until the leads go, the runners hold their formation places, which keeps their full run
        // for the moment the kick is timed to.
        if (!led) {
            match::order_to_formation_place(p, formation_of(p));
            return;
        }
        // How many roles lead in each phase: four in 60 and 68, seven in 66 and one in 70. A man
        // who fills none of them falls through to his formation place.
        const int count = phase == 60 ? 4 : phase == 66 ? 7 : phase == 68 ? 4 : 1;
        for (int n = 1; n <= count; ++n) {
            if (kickin_role(n) != &p)
                continue;
            int32_t x = 0;
            int32_t y = 0;
            // In phase 66 role 1 has a run of his own, so the lead points start at role 2: role 2
            // takes point 0 and role 7 takes point 5. In the other phases role 1 takes point 0.
            const int point = phase == 66 ? n - 2 : n - 1;
            if (phase == 66 && n == 1) {
                // Role player 1 crosses to 512 beyond role player 8's line, then runs up the middle. He
                // crosses upward on side 1 and downward on side 2; level with the line he is not yet past.
                const MatchPlayer* eighth = kickin_role(8);
                // With role player 8 at y 2000, a side 1 runner heads for y 2512 and turns up the
                // middle once his own y is above 2000. Aiming 512 beyond the line makes sure he
                // crosses it instead of stopping on it. If nobody fills role 8 he counts as past
                // at once, so the pointer is not followed.
                const int32_t d = p.side == 1 ? 512 : -512;
                const bool past = eighth == nullptr || (p.side == 1 ? eighth->y < p.y : eighth->y > p.y);
                if (!past) {
                    post(p, ORDER_GO, 0, p.x, eighth->y + d, 10000);
                } else {
                    p.speed_percent = 100;
                    post(p, ORDER_GO, 0, p.side == 1 ? 14322 : -14322, 0, 10000);
                }
                return;
            }
            // A role without a lead point gives false; the loop then runs out and he takes his
            // formation place.
            if (match::kickin_lead_point(phase, point, x, y)) {
                post(p, ORDER_LEAD, 0, sign_of(p) * x, sign_of(p) * y, phase == 66 ? 255 : 10);
                return;
            }
        }
        if (phase == 60) {
            // Roles 5 and 6 are outside the four leads counted above. They are sent to where roles
            // 1 and 2 are now, so the point follows the leading man from call to call.
            MatchPlayer* first = kickin_role(1);
            MatchPlayer* second = kickin_role(2);
            if (kickin_role(5) == &p && first != nullptr) {
                post(p, ORDER_SECOND_GUARD, match::ref_of(*first), first->x, first->y, 255);
                return;
            }
            if (kickin_role(6) == &p && second != nullptr) {
                post(p, ORDER_SECOND_GUARD, match::ref_of(*second), second->x, second->y, 255);
                return;
            }
        }
        match::order_to_formation_place(p, formation_of(p));
    });
    kickin_tail();
}

// Forward group of the mark phases 8, 9, 42 and 45.
void forward_group(bool contest_also_in_flight) {
    MatchPlayer* k = kicker();
    // Without a kicker there is nobody to arrange the forwards for, and both calls below need him.
    if (k == nullptr)
        return;
    const MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier);
    const bool kicking = carrier != nullptr && is_kicking_anim(carrier->anim_index) != 0;
    const bool in_flight = (match_state.ball.state & match::BALL_MOVING) != 0;
    // Once the carrier is in a kicking animation or the ball is moving, the forwards go for the
    // contest. Before that they take places about the mark.
    if (contest_also_in_flight && (kicking || in_flight))
        order_contest_forwards(*k);
    else
        position_for_contest(*k, match_state.mark.x, match_state.mark.y, 2);
}

// The man on the mark after the kick is called (phases 9, 42, 45): to the mark, then follows the ball
// once play on is called.
void follow_ball_or_mark(MatchPlayer& m, int16_t support_priority) {
    const match::MarkPoint& mark = match_state.mark;
    const bool play_on = match_state.phases.play_on != 0;
    // Shared by the arrived and the not yet arrived case, so play on has the same effect wherever
    // it catches him. The support order aims at the ball's present place and is posted afresh on
    // each call.
    auto follow = [&] {
        if (m.anim_index == 355 || m.anim_index == 356)
            set_player_anim(m, 357, 0, 4.0);
        post(m, ORDER_SUPPORT, 0, match::whole(match_state.ball.x), match::whole(match_state.ball.y),
             support_priority);
        const MatchPlayer* k = kicker();
        // While the kicker still holds the ball he can be run down, so the chase and the charge
        // are added after the support order. Once the ball is gone the support order stands alone.
        if (k != nullptr && is_carrier(*k)) {
            match::order_chase_carrier(m);
            match::scan_opponents(m);
            ai_charge_down(m);
        }
    };
    if (m.arrived == 0) {
        if (!play_on)
            post(m, ORDER_GO, 0, mark.x, mark.y, 2);
        else
            follow();
        return;
    }
    // The mark is guarded only until play on is called; after that a computer's man follows the
    // ball, while a human's man who has arrived is left to his controller by the return below.
    if (free_to_act(m) && !play_on)
        man_on_mark_control(m);
    if (human_driven(m))
        return;
    if (play_on)
        follow();
    else
        post(m, ORDER_MAN_ON_MARK, 0, mark.x, mark.y, 255);
}

void human_kicker_to_aim(MatchPlayer& k, bool behind_aim) {
    // A kicker already in his reserved state is not pulled out of it; the state is written
    // directly further down, without going through an order that might weigh priorities.
    if (k.ai_state == k.reserved_ai_state && k.reserved_ai_state != 0)
        return;
    const match::MarkPoint& mark = match_state.mark;
    // The angle runs from the mark to the aim point, not from the man, so the line does not swing
    // as he walks back along it.
    const uint8_t angle = match::angle_to(k.aim_x - mark.x, k.aim_y - mark.y);
    k.ai_state = 6;
    if (behind_aim) {
        // Half a turn round in 8 bits: an angle of 64 gives 192, and 200 gives 328, which wraps to
        // 72.
        const auto away = static_cast<uint8_t>(angle + 128);
        // Near a goal line or the boundary the walk back stays in the field of play, clear of the mark.
        int32_t x = 0;
        int32_t y = 0;
        match::walk_back_point(mark.x, mark.y, away, 1792, x, y);
        k.target_x = static_cast<int16_t>(x);
        k.target_y = static_cast<int16_t>(y);
    } else {
        // Making his own place the target keeps him still while he turns to the aim.
        k.target_x = k.x;
        k.target_y = k.y;
    }
    k.target_facing = angle;
}

void set_shot_order(MatchPlayer& k) {
    post(k, ORDER_SET_SHOT, match_state.ai.set_shot_target, match_state.ai.set_shot_x,
         match_state.ai.set_shot_y, 255, match_state.ai.set_shot_kind);
}

// Everyone who is neither kicker nor man on the mark at a mark or free kick.
void mark_others(MatchPlayer& p, bool mark_first) {
    // Without a kicker nobody counts as an opponent, and everyone just runs to space.
    const MatchPlayer* k = kicker();
    const bool opponent = k != nullptr && p.side != k->side;
    const MatchTeam* team = team_of(p);
    // Marking first means a plan 0 opponent who finds a man to mark returns before the run to
    // space is ordered. With mark_first unset the run is ordered first and the marking follows it,
    // for opponents on any plan.
    if (mark_first && opponent && team != nullptr && team->plan.number == 0 && ai_mark_opponent(p, 1) != 0)
        return;
    order_run_to_space(p, formation_of(p), 3072);
    if (!mark_first && opponent)
        ai_mark_opponent(p, 0);
}

// Phases 41 and 49: the kicker decides whether to play on; the rest find space.
void mark_taken(bool free_kick) {
    MatchPlayer* k = kicker();
    const match::MarkPoint& mark = match_state.mark;
    if (k != nullptr)
        position_for_contest(*k, mark.x, mark.y, 3);
    each_reversed([&](MatchPlayer& p) {
        if (is_kicker(p)) {
            // The ball he holds goes with him to his walk back, and a run played on from there counts from
            // there: left where he picked it up, behind the goal line, the person's play on was a behind,
            // or soon a run too far.
            if (free_kick && is_carrier(p)) {
                // The ball is kept in a finer scale than the men, so his whole coordinates are
                // converted; take_x and take_y stay in whole units.
                match_state.ball.x = match::from_whole(p.x);
                match_state.ball.y = match::from_whole(p.y);
                match_state.roles.take_x = p.x;
                match_state.roles.take_y = p.y;
            }
            if (human_driven(p)) {
                // Paid away from the ball, a human's man is walked to it like anyone else's, and with it
                // to his mark; the controller drives him again once he holds it there.
                if (!free_kick ||
                    (is_carrier(p) ? match::at_free_kick_mark(p) : match_state.phases.kicker_fetches == 0))
                    return;
                clear_human_bit(p);
            }
            if (free_kick) {
                // The taker fetches the ball, whatever held him off it at the last restart.
                p.option_block = 0;
                start_best_option_c(p);
                if (!is_carrier(p)) {
                    post(p, ORDER_CONTEST, 0, p.x, p.y, 10000);
                    return;
                }
            }
            // The approach is lined up on the goal his side attacks, at +x for side 2.
            match::order_to_mark_approach(p, p.side == 2 ? 24576 : -24576, 0);
            const MatchTeam* team = team_of(p);
            // A free kick is always taken as a set kick: no rule of its phase calls play on, so a
            // taker who played on here would leave the match waiting for a kick already gone.
            if (!free_kick && team != nullptr && !match::team_is_human(*team) && is_carrier(p) &&
                match::inside_field(p.x, p.y) != 0 &&
                is_in_scoring_range(p, kicking_range(p), mark.x, mark.y) == 0 &&
                !clock_passed(team->kick_deadline)) {
                // The starting value is also a limit: opponents at 25600 or farther do not replace
                // it. If none is nearer, near stays null and nearest stays 25600, which still
                // counts as plenty of room below.
                int32_t nearest = 25600;
                MatchPlayer* near = nullptr;
                for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot) {
                    // The index picks the opposing team: 1 - 0 for team 0's kicker and 1 - 1 for
                    // team 1's.
                    MatchPlayer& o = match::team_player(1 - (p.team_index & 1), slot);
                    if (o.off_field != 0)
                        continue;
                    const int32_t d = match::octagonal_distance(o.x - p.x, o.y - p.y);
                    if (d < nearest) {
                        nearest = d;
                        near = &o;
                    }
                }
                // With the nearest opponent more than 1024 away he has time for a handball or the
                // fallback. Closer than that both are skipped and he goes straight to open play.
                if (nearest > 1024) {
                    ai_carrier_handball(p, nearest);
                    order_carrier_fallback(p, near, nearest);
                }
                // Out of range he plays on; in range he walks back for his set shot, since a kick
                // taken here is watched by no rule and the ball would lie dead where it fell.
                match::carrier_open_play(p);
            }
            return;
        }
        if (is_man_on_mark(p)) {
            // Keeps the man on the mark out of the options; the kicker has the same field cleared
            // above when he takes a free kick.
            p.option_block = 1;
            post(p, ORDER_GO, 0, mark.x, mark.y, 2);
            if (p.arrived != 0 && free_to_act(p))
                man_on_mark_control(p);
            return;
        }
        order_run_to_space(p, formation_of(p), 3072);
        const MatchPlayer* m = man_on_mark();
        // The kicking side's followers line up behind the play, as they do behind a carrier.
        if (p.side == mark.side_awarded && p.position_role == 12)
            formation_position_from_ball(p);
        // Teammates of the man on the mark look for someone to mark, after the run to space is
        // ordered. A man already marking the kicker is left as he is.
        if (m != nullptr && p.side == m->side && p.marking != match_state.roles.set_kicker)
            ai_mark_opponent(p, 0);
    });
}

// Throw-in geometry: the base point T and the directions u (A - 64) and v (A).
struct ThrowFrame {
    int32_t tx;
    int32_t ty;
    uint8_t u;
    uint8_t v;
};

// With update set, the direction is worked out from the mark and stored in match_state; without it
// the stored one is used again, so later phases line up with the first.
ThrowFrame throw_frame(bool update) {
    const match::MarkPoint& mark = match_state.mark;
    // The umpire throws along it too: one inward direction, square to the boundary.
    int32_t& angle = match_state.umpire.throw_direction;
    ThrowFrame f{};
    const auto a = static_cast<uint8_t>(angle);
    f.tx = mark.x + match::sin_mul(a, 2048);
    f.ty = mark.y + match::cos_mul(a, 2048);
    if (update) {
        // A mark at (20000, 0) gives 0 degrees, then 128, then 192 with the quarter turn added,
        // which points to -x, into the field. A mark at (0, 12000) gives -90 degrees, then 64,
        // then 128, which points to -y. The weight on y makes the direction differ from a plain
        // line to the centre, and the mask brings sums above 255 back into a single turn.
        const double degrees =
            std::atan2(-2.25 * mark.y, static_cast<double>(mark.x)) * 180.0 / std::numbers::pi;
        angle = (static_cast<int32_t>(std::lround((degrees + 180.0) * 256.0 / 360.0)) + 64) & 255;
    }
    f.v = static_cast<uint8_t>(angle);
    // The cast wraps a quarter turn below zero: 32 - 64 becomes 224.
    f.u = static_cast<uint8_t>(angle - 64);
    return f;
}

// Team 1 has its a offset reversed along u, so the teams mirror each other across the throwing
// line, while b is taken off along v for both. With a 300 and b 500, the teams stand 300 to either
// side of the line, both 500 back from T toward the boundary.
void throw_spot(const ThrowFrame& f, int team, int32_t a, int32_t b, int32_t& x, int32_t& y) {
    const int32_t s = team == 0 ? 1 : -1;
    x = f.tx + s * match::sin_mul(f.u, a) - match::sin_mul(f.v, b);
    y = f.ty + s * match::cos_mul(f.u, a) - match::cos_mul(f.v, b);
}

// Pattern k's pair i, false at the pair (0, 0) that ends it.
bool pattern_pair(int k, int i, int32_t& a, int32_t& b) {
    // An index out of range also ends a list, so a full pattern without a closing (0, 0) stops at
    // its last spot. In that case a and b keep what they held.
    if (k < 0 || k >= match::SET_PLAY_PATTERNS || i < 0 || i >= match::SET_PLAY_PATTERN_SPOTS)
        return false;
    a = match_state.set_play_patterns[k].offsets[i][0];
    b = match_state.set_play_patterns[k].offsets[i][1];
    return a != 0 || b != 0;
}

// The designated players of the team, then the rest of the list.
int gather_designated(int team, PlayerRef* out, int limit) {
    int n = 0;
    const MatchTeam& t = match_state.teams[team];
    // Starts at 1, so the ruckman in role_numbers[0] is not put at the front; he can still come in
    // from the player list below.
    for (int k = 1; k <= 3 && n < limit; ++k) {
        const MatchPlayer& p =
            match::team_player(team, std::min<int>(t.role_numbers[k], match::TEAM_SLOTS - 1));
        if (p.off_field == 0)
            out[n++] = match::ref_of(p);
    }
    const match::PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS && n < limit; ++i) {
        const MatchPlayer* p = match::player_at(lists.player_array[i]);
        // The search through what is already gathered keeps a role player from being listed twice.
        // The comparison is by handle.
        if (p == nullptr || p->team_index != team || p->off_field != 0 ||
            std::find(out, out + n, lists.player_array[i]) != out + n)
            continue;
        out[n++] = lists.player_array[i];
    }
    return n;
}

// Refills both lists and their counts together. The throw-in spots are handed out by place in
// these lists, so a refill after orders have gone out can change who gets which spot.
void refill_chosen() {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        match_state.set_pieces.chosen_count[t] =
            static_cast<uint8_t>(gather_designated(t, match_state.set_pieces.chosen[t], 8));
}

// Spot lists 0..plan to each team's listed players in turn (order 6, priority 255).
void throw_in_spots(const ThrowFrame& f, bool only_computer_spots) {
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const int plan = std::clamp<int>(match_state.teams[t].plan.number, 0, 3);
        // Carries on across the patterns: if pattern 0 has three spots and the plan is 1, listed
        // players 0 to 2 take those and player 3 starts on pattern 1.
        int next = 0;
        for (int k = 0; k <= plan; ++k) {
            int32_t a = 0;
            int32_t b = 0;
            for (int s = 0; pattern_pair(k, s, a, b); ++s) {
                // Ends only this pattern, but next does not move again, so the patterns after it
                // stop at their first spot too.
                if (next >= match_state.set_pieces.chosen_count[t])
                    break;
                // The place in the list is used up before the man is checked. A skipped human or
                // an empty entry therefore leaves his spot open, and the others keep theirs
                // instead of moving up.
                MatchPlayer* p = match::player_at(match_state.set_pieces.chosen[t][next++]);
                if (p == nullptr || (only_computer_spots && human_driven(*p)))
                    continue;
                int32_t x = 0;
                int32_t y = 0;
                throw_spot(f, t, a, b, x, y);
                post(*p, ORDER_PLACE, 0, x, y, 255);
            }
        }
    }
}

// The ruckman goes for the ball in the air: its landing point less his reach along his heading.
void ruckman_to_ball(MatchPlayer& p, uint32_t anim) {
    const match::MatchBall& ball = match_state.ball;
    if ((ball.state & match::BALL_MOVING) != 0) {
        int32_t hx = 0;
        int32_t hh = 0;
        int32_t hy = 0;
        // Frames count from 0, so the last one is the length less 1; the floor keeps an empty
        // animation at frame 0. Heading 0 is passed so that the reach can be read from the y part
        // alone.
        get_anim_point(hx, hh, hy, p, anim, std::max(0, anim_length_frames(anim) - 1), 0, 14);
        const int32_t reach = std::abs(hy);
        const auto heading = static_cast<uint8_t>(p.facing);
        // He aims short of the landing point by his reach, so that his reach and not his feet
        // meets the ball. Facing +x with a reach of 300 and a landing x of 5000, he is sent to x
        // 4700.
        post(p, ORDER_TO_BALL, 0, ball.landing_x - match::sin_mul(heading, reach),
             ball.landing_y - match::cos_mul(heading, reach), 256);
    } else {
        // With the ball not moving there is no flight to meet, so he waits where he is ordered to
        // stand.
        post(p, ORDER_STAND, 0, ball.landing_x, ball.landing_y, 1);
    }
    ai_choose_disposal(p);
}

// The chosen players beside the ruckman at a ball-up, by the team's plan.
void beside_ruckman(MatchPlayer& p, int k, const MatchPlayer& ruckman) {
    const MatchTeam* team = team_of(p);
    // k is 1 to 3 and becomes the table's column; 0, which chosen_of returns for no place, is
    // turned away here.
    if (team == nullptr || k < 1 || k > 3)
        return;
    const Spot s = RUCK_SIDE_PLACES[std::clamp<int>(team->plan.number, 0, 3)][k - 1];
    // For plan 1 and k 2 the table holds (-128, 512); a side 2 man stands at that offset from the
    // ruckman and a side 1 man at (128, -512). The place follows the ruckman as he moves.
    post(p, ORDER_BESIDE, match::ref_of(ruckman), ruckman.x + sign_of(p) * s.x, ruckman.y + sign_of(p) * s.y,
         1);
}

// A computer team draws its plan number 0..3 once a restart.
void draw_plan(int t) {
    MatchTeam& team = match_state.teams[t];
    // The ready mark makes the draw happen once: later calls return here until something clears
    // it. A human team's plan is never touched.
    if (match::team_is_human(team) || team.plan.ready != 0)
        return;
    team.plan.number = static_cast<int8_t>(match::lfsr_random() & 3);
    team.plan.ready = 1;
}

// Sets 0 to 4 use two spots, and their third entry is a filler that is not read; sets 5 to 7 use
// all three. The coordinates are field positions, not turned by side.
constexpr int32_t LINE_SPOTS[8][3][2] = {
    {{-3840, -6400}, {3840, 6400}, {0, 0}},     {{0, 6400}, {0, -6400}, {0, 0}},
    {{-3840, 6400}, {3840, -6400}, {0, 0}},     {{-3840, -6400}, {3840, -6400}, {0, 0}},
    {{-3840, 6400}, {3840, 6400}, {0, 0}},      {{-3840, 6400}, {3840, 6400}, {0, -6400}},
    {{-3840, -6400}, {3840, -6400}, {0, 6400}}, {{-3840, -6400}, {3840, -6400}, {0, -6400}},
};

} // namespace

// The square is at the end the kicker's side defends. The x limits themselves are outside, while y
// 818 and -818 are still inside.
bool in_kickin_square(const MatchPlayer& k) {
    const bool x_in = k.side == 2 ? (k.x > -GOAL_LINE_X && k.x < -22258) : (k.x > 22258 && k.x < GOAL_LINE_X);
    return x_in && std::abs(k.y) <= 818;
}

// Turns a 7 into 0, so plan 0 comes from two of the eight draws and plans 1 to 6 from one each.
int draw_kickin_plan() {
    const auto plan = static_cast<int>(match::lfsr_random() & 7);
    return plan == 7 ? 0 : plan;
}

// Works in two steps: it picks the nearest eligible man for each spot, then reshuffles the picked
// men among the spots. It fills the first n entries of picked, returns n and leaves each man's
// spot in his target fields, from which the caller posts the order. If too few men are eligible, n
// is below the number of spots.
int assign_line_positions(int t, PlayerRef picked[3]) {
    const MatchTeam& team = match_state.teams[t];
    const int set = std::clamp<int>(team.plan.pattern, 0, 7);
    const int spots = set >= 5 ? 3 : 2;
    int n = 0;
    for (int s = 0; s < spots; ++s) {
        const int32_t sx = LINE_SPOTS[set][s][0];
        const int32_t sy = LINE_SPOTS[set][s][1];
        MatchPlayer* best = nullptr;
        int64_t best_d = 0;
        for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot) {
            MatchPlayer& p = match::team_player(t, slot);
            const PlayerRef ref = match::ref_of(p);
            // Left out are men off the field or about to be swapped, men carrying the 0x800 flag,
            // holders of the four roles and men picked for an earlier spot.
            if (p.off_field != 0 || match::in_swap_list(p) != 0 || (p.flags2 & 0x800) != 0 ||
                role_of(p) != 0 || std::find(picked, picked + n, ref) != picked + n)
                continue;
            // 64 bits are needed for the squares: 35000 on both axes gives 2450000000, more than a
            // signed 32-bit number holds.
            const int64_t dx = int64_t{p.x} - sx;
            const int64_t dy = int64_t{p.y} - sy;
            const int64_t d = dx * dx + dy * dy;
            if (best == nullptr || d < best_d) {
                best = &p;
                best_d = d;
            }
        }
        if (best != nullptr)
            picked[n++] = match::ref_of(*best);
    }
    // The matching of players to spots whose farthest walk is shortest.
    int order[3] = {0, 1, 2};
    int best_order[3] = {0, 1, 2};
    // A negative value means no matching has been tried yet; real distances squared are never
    // below 0.
    int64_t best_worst = -1;
    do {
        int64_t worst = 0;
        for (int i = 0; i < n; ++i) {
            // Judges a matching by its longest walk, not by the sum. If one way gives walks of 100
            // and 900 and the other 600 and 500, the second wins with 600, so the line-up is
            // complete sooner.
            const MatchPlayer* p = match::player_at(picked[order[i]]);
            const int64_t dx = int64_t{p->x} - LINE_SPOTS[set][i][0];
            const int64_t dy = int64_t{p->y} - LINE_SPOTS[set][i][1];
            worst = std::max(worst, dx * dx + dy * dy);
        }
        // The strict comparison keeps the earlier matching on a tie. The order starts sorted,
        // which next_permutation needs in order to go through them all.
        if (best_worst < 0 || worst < best_worst) {
            best_worst = worst;
            std::copy(order, order + 3, best_order);
        }
    } while (std::next_permutation(order, order + n));
    // A separate array is needed because picked is still being read through best_order while the
    // new order is built.
    PlayerRef matched[3] = {};
    for (int i = 0; i < n; ++i) {
        matched[i] = picked[best_order[i]];
        MatchPlayer* p = match::player_at(matched[i]);
        p->target_x = static_cast<int16_t>(LINE_SPOTS[set][i][0]);
        p->target_y = static_cast<int16_t>(LINE_SPOTS[set][i][1]);
    }
    std::copy(matched, matched + n, picked);
    return n;
}

void team_ai_phases_4_10() {
    match::send_bench_to_gate();
    // Lets team_ai_phase_52 line the teams up afresh for the coming bounce.
    if (match_state.phase == match::PHASE_CENTRE_RETURN)
        match_state.set_pieces.line_up_done[0] = match_state.set_pieces.line_up_done[1] = 0;
    each_reversed([](MatchPlayer& p) {
        clear_human_bit(p);
        const int role = role_of(p);
        if (role == 1) {
            order_to_point_ahead(p, 2048);
        } else if (role >= 2) {
            // Team 0 takes fixed places from the table and team 1 guards, so one side has settled
            // places for the other to stand by.
            if (p.team_index == 1)
                guard_or_set_place(p, 10);
            else
                match::order_to_role_position(p, match::ROLE_TABLE_REF + 1);
        } else {
            match::order_to_position_plain(p, formation_of(p));
        }
    });
}

void team_ai_phase_6() {
    MatchPlayer* k = kicker();
    const int32_t spot_x = match_state.phases.scoring_end == 1 ? -WALK_BACK_X : WALK_BACK_X;
    if (k != nullptr) {
        // The restart has two stages. While kicker_fetches is 0 he waits at the spot until the
        // goal umpires are done; then it is set to 1, and from the next call on he fetches the
        // ball and brings it back.
        if (match_state.phases.kicker_fetches == 1) {
            k->option_block = 0;
            start_best_option_c(*k);
            if (is_carrier(*k)) {
                if (k->arrived == 0) {
                    post(*k, ORDER_GO, 0, spot_x, 0, 1200);
                } else {
                    k->target_facing = k->side == 2 ? 64 : 192;
                    // He is ordered to stand only once he has finished turning; the facing is
                    // masked to 8 bits to compare it with the target.
                    if ((k->facing & 255) == k->target_facing)
                        post(*k, ORDER_STAND, 0, k->x, k->y, 1200, k->target_facing);
                }
            } else {
                // Cleared while he is without the ball, so that once he has it he must really
                // reach the spot before the arrived branch takes over.
                k->arrived = 0;
                k->speed_percent = 25;
                post(*k, ORDER_CONTEST, 0, k->x, k->y, 1200);
            }
        } else {
            bool signalling = false;
            for (int i = match::GOAL_UMPIRE_END_1; i <= match::GOAL_UMPIRE_END_2; ++i) {
                const MatchPlayer& u = match::official(i);
                // Either umpire alone is enough to hold the kicker back: one in state 2 or 3 whose
                // step is still below 4.
                signalling =
                    signalling || ((u.official_state == 2 || u.official_state == 3) && u.official_step < 4);
            }
            if (signalling)
                post(*k, ORDER_GOAL_LINE, 0, spot_x, 0, 1200);
            else
                match_state.phases.kicker_fetches = 1;
        }
    }
    if (MatchPlayer* m = man_on_mark(); m != nullptr)
        post(*m, ORDER_GO, 0, match_state.mark.x, match_state.mark.y, 2);
}

void team_ai_phase_8() {
    if (MatchPlayer* k = kicker(); k != nullptr)
        position_for_contest(*k, match_state.mark.x, match_state.mark.y, 2);
    each_reversed([](MatchPlayer& p) {
        if (is_kicker(p)) {
            // A computer's kicker is ordered to his set shot. A human's stays where he stands and
            // is turned to his aim, so false is passed for the walk back.
            if (!human_driven(p))
                set_shot_order(p);
            else
                human_kicker_to_aim(p, false);
            return;
        }
        if (is_man_on_mark(p)) {
            if (p.arrived == 0) {
                post(p, ORDER_GO, 0, match_state.mark.x, match_state.mark.y, 2);
                return;
            }
            if (free_to_act(p))
                man_on_mark_control(p);
            if (!human_driven(p))
                post(p, ORDER_MAN_ON_MARK, 0, match_state.mark.x, match_state.mark.y, 1);
            return;
        }
        mark_others(p, true);
    });
}

void team_ai_phase_9() {
    if (MatchPlayer* k = kicker(); k != nullptr)
        position_for_contest(*k, match_state.mark.x, match_state.mark.y, 2);
    each_reversed([](MatchPlayer& p) {
        if (is_kicker(p)) {
            // The kicker is held where he is in this phase, while the man on the mark may already
            // follow the ball if play on has been called.
            post(p, ORDER_STAND, 0, p.x, p.y, 1);
            return;
        }
        if (is_man_on_mark(p)) {
            follow_ball_or_mark(p, 10);
            return;
        }
        mark_others(p, false);
    });
}

void team_ai_phase_11() {
    match::send_bench_to_gate();
    // Both plans are drawn before the walk, since a role player's place depends on the other
    // team's plan as well as on his own.
    draw_plan(0);
    draw_plan(1);
    each_reversed([](MatchPlayer& p) {
        const MatchTeam* team = team_of(p);
        if (team == nullptr)
            return;
        const int role = role_of(p);
        if (role == 1) {
            order_to_point_ahead(p, 2048);
            return;
        }
        if (role >= 2) {
            const int plan = team->plan.number;
            const int other = match_state.teams[1 - (p.team_index & 1)].plan.number;
            // When both teams have plan 0, team 0 takes the default table and team 1 guards. When
            // just one has it, that team guards. Plans 1 to 3 lead to the tables at offsets 2 to
            // 4, after the two shared ones.
            if (plan == 0 && p.team_index == 0 && other == 0)
                match::order_to_role_position(p, match::ROLE_TABLE_REF);
            else if (plan == 0)
                guard_or_set_place(p, 10000);
            else
                match::order_to_role_position(p, match::ROLE_TABLE_REF + 1 +
                                                     static_cast<uint32_t>(std::clamp(plan, 1, 3)));
            return;
        }
        // Called before the guarding order, which is then posted with the low priority of 1.
        keep_out_of_square(p);
        guard_or_set_place(p, 1);
    });
    match::set_play_positions(0, 0, 4);
    match::set_play_positions(1, 0, 4);
}

void team_ai_phase_13() {
    const MatchPlayer& umpire = match::official(match::FIELD_UMPIRE);
    // While an official still has the ball and the umpire is more than 512 from the mark in y,
    // nobody gets an order. As soon as no official has it, play goes on whatever the umpire's
    // distance.
    if (std::abs(umpire.y - match_state.mark.y) > 512 && match_state.roles.ball_official != match::NO_PLAYER)
        return;
    each_reversed([](MatchPlayer& p) {
        if (match::player_cannot_act(p) != 0)
            return;
        const MatchTeam* team = team_of(p);
        if (team == nullptr)
            return;
        const int role = role_of(p);
        if (role == 1) {
            // The ruckman makes for the landing point itself here, without the allowance for reach
            // that ruckman_to_ball makes.
            post(p, ORDER_TO_BALL, 0, match_state.ball.landing_x, match_state.ball.landing_y, 256);
            ai_choose_disposal(p);
            return;
        }
        if (role >= 2) {
            if ((match_state.ball.state & 0x200) != 0) {
                post(p, ORDER_CONTEST, 0, p.x, p.y, 255);
                return;
            }
            const MatchPlayer& ruckman =
                match::team_player(p.team_index, std::min<int>(team->role_numbers[0], 17));
            // Roles 2 to 4 become places 1 to 3 beside the ruckman.
            beside_ruckman(p, role - 1, ruckman);
            return;
        }
        // The rest take their plan's spots round the centre: hold the lines, push up, flood back or spread.
        match::order_to_table_position(
            p, match::CENTRE_BALL_UP_TABLE_REF +
                   static_cast<match::DataRef>(std::clamp<int>(team->plan.number, 0, 3)));
    });
}

void team_ai_phases_25_40_46() {
    int n = 0;
    each_reversed([&](MatchPlayer& p) {
        // Stops giving orders after 36 men, counted as the walk meets them from the end of the
        // list.
        if (n++ >= 36)
            return;
        clear_human_bit(p);
        post(p, ORDER_STAND, 0, p.x, p.y, 1);
    });
}

void team_ai_phase_36() {
    // Sends the kicker in team_ai_phase_58 back to fetching the ball, whatever stage an earlier
    // restart ended in.
    match_state.set_pieces.kicker_stage = 0;
    const int kicking = kicking_team();
    match::set_play_reset(kicking, 6, 0);
    match::set_play_reset(1 - kicking, 7, 0);
    MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier);
    // The ball is taken from a player who is not the kicker, and he is blocked from the options so
    // that he does not go straight back to it. Officials keep it.
    if (carrier != nullptr && !match::is_official(*carrier) && !is_kicker(*carrier)) {
        match::set_ball_carrier(nullptr);
        carrier->option_block = 1;
    }
    if (MatchPlayer* k = kicker(); k != nullptr)
        post(*k, ORDER_GOAL_LINE, 0, match_state.mark.side_awarded == 1 ? GOAL_LINE_X : -GOAL_LINE_X, 0,
             1500);
}

void team_ai_phases_37_38() {
    each_reversed([](MatchPlayer& p) { clear_human_bit(p); });
    // The direction is computed here for the whole throw-in, and the chosen lists are filled after
    // it; team_ai_phase_39 and team_ai_phase_54 read both.
    const ThrowFrame f = throw_frame(true);
    refill_chosen();
    // The first pattern's places for the first listed players, then the second pattern's for those
    // near the mark.
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const int count = match_state.set_pieces.chosen_count[t];
        int first = 0;
        int32_t a = 0;
        int32_t b = 0;
        // Leaves first as the number of spots in pattern 0. If that is 3, listed players 0 to 2
        // take them and player 3 takes spot 0 of pattern 1.
        while (pattern_pair(0, first, a, b))
            ++first;
        for (int i = 0; i < count; ++i) {
            MatchPlayer* p = match::player_at(match_state.set_pieces.chosen[t][i]);
            if (p == nullptr)
                continue;
            int32_t x = 0;
            int32_t y = 0;
            if (i < first) {
                pattern_pair(0, i, a, b);
                throw_spot(f, t, a, b, x, y);
            } else {
                // The first man who is more than 2560 from the mark, or finds no spot left, ends
                // the list for his team; men after him are not looked at even if they are near.
                if (!pattern_pair(1, i - first, a, b) ||
                    match::octagonal_distance(p->x - match_state.mark.x, p->y - match_state.mark.y) > 2560)
                    break;
                throw_spot(f, 1, a, b, x, y);
            }
            post(*p, ORDER_PLACE, 0, x, y, 255);
        }
    }
}

void team_ai_phase_39() {
    const ThrowFrame f = throw_frame(false);
    match::set_play_positions(0, 5, 0);
    match::set_play_positions(1, 5, 0);
    // Until both plans are ready nobody is placed. Computer teams settle theirs at once, so a wait
    // beyond the next call is for a human's choice.
    if (match_state.teams[0].plan.ready == 0 || match_state.teams[1].plan.ready == 0) {
        for (MatchTeam& team : match_state.teams) {
            if (match::team_is_human(team))
                continue;
            // The plan grows by one for each 8192 from the centre along x: at x 20000, 20000 / 256
            // is 78 and 78 / 32 is 2. A larger plan makes throw_in_spots use more patterns.
            team.plan.number = static_cast<int8_t>((std::abs(match_state.mark.x) / 256) / 32);
            team.plan.ready = 1;
        }
        refill_chosen();
        return;
    }
    each_reversed([](MatchPlayer& p) {
        clear_human_bit(p);
        // Everybody gets his set place first; the listed players then get their throw-in spots on
        // top with priority 255, so this order of calls matters.
        match::order_to_set_position(p, formation_of(p));
    });
    throw_in_spots(f, false);
}

void team_ai_phase_41() {
    mark_taken(false);
}

void team_ai_phases_42_45() {
    forward_group(true);
    const MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier);
    // Set again on each call, so the hint falls back to 0 as soon as the carrier is no longer in a
    // kicking animation.
    match::set_piece_camera_hint = carrier != nullptr && is_kicking_anim(carrier->anim_index) != 0 ? 2 : 0;
    each_reversed([](MatchPlayer& p) {
        if (is_kicker(p)) {
            if (!human_driven(p)) {
                set_shot_order(p);
            } else {
                const match::MarkPoint& mark = match_state.mark;
                const uint8_t angle = match::angle_to(p.aim_x - mark.x, p.aim_y - mark.y);
                // The difference is read as a signed 8-bit number, so it works across the wrap:
                // angles 250 and 4 differ by 246, which reads as -10 and is within 16. A plain
                // subtraction would reject them.
                if (std::abs(static_cast<int8_t>(static_cast<uint8_t>(angle - match_state.ai.aim_angle))) <=
                    16)
                    human_kicker_to_aim(p, true);
            }
            return;
        }
        if (is_man_on_mark(p)) {
            follow_ball_or_mark(p, 255);
            return;
        }
        mark_others(p, false);
    });
}

void team_ai_phase_47() {
    each_reversed([](MatchPlayer& p) {
        clear_human_bit(p);
        // Also skips men whose position number is beyond the field positions, who have no place in
        // the tables.
        if (match::player_cannot_act(p) != 0 || p.position >= match::FIELD_POSITIONS)
            return;
        if (role_of(p) == 1) {
            order_to_point_ahead(p, 2048);
            return;
        }
        if (const int k = chosen_of(p); k != 0) {
            apply_team_plan_position(p, k);
            return;
        }
        order_run_to_space(p, formation_of(p), 3072);
    });
}

// The free kick's taker turns to the umpire, then acknowledges him.
void face_umpire_step(MatchPlayer* k) {
    // Away from his walk back he goes to it first: stood still, he would kick from where he is.
    if (k == nullptr || human_driven(*k) || match_state.set_pieces.face_stage > 1 ||
        (is_carrier(*k) && !match::at_free_kick_mark(*k)))
        return;
    const MatchPlayer& umpire = match::official(match::FIELD_UMPIRE);
    // Stage 0 turns him, stage 1 plays the acknowledgement and stage 2 means it is done. He moves
    // on from stage 0 only when he both faces the umpire and stands still.
    if (match_state.set_pieces.face_stage == 0) {
        k->target_facing = match::angle_to(umpire.x - k->x, umpire.y - k->y);
        post(*k, ORDER_STAND, 0, k->x, k->y, 5000, k->target_facing);
        if ((k->facing & 255) == k->target_facing && match::player_speed(*k) == 0)
            match_state.set_pieces.face_stage = 1;
    } else {
        // The stage is advanced with the animation, so it is started once and not on every call.
        set_player_anim(*k, 358, 0, 1.0);
        k->flags |= match::PLAYER_FLAG_ONE_SHOT;
        match_state.set_pieces.face_stage = 2;
    }
}

void team_ai_phase_49() {
    mark_taken(true);
    // Runs after mark_taken, so its stand order comes on top of the approach to the mark that the
    // kicker has just been given.
    face_umpire_step(kicker());
}

void team_ai_phase_52() {
    match::send_bench_to_gate();
    if (match_state.teams[0].plan.launched == 0 || match_state.teams[1].plan.launched == 0) {
        match::set_play_positions(0, 1, 4);
        match::set_play_positions(1, 1, 4);
    }
    each_reversed([](MatchPlayer& p) {
        const MatchTeam* team = team_of(p);
        if (team == nullptr)
            return;
        const int role = role_of(p);
        if (role == 1) {
            order_to_point_ahead(p, 2048);
        } else if (role >= 2) {
            const int plan = team->plan.number;
            const int other = match_state.teams[1 - (p.team_index & 1)].plan.number;
            if (plan == 0 && p.team_index == 0 && other == 0)
                match::order_to_role_position(p, match::ROLE_TABLE_REF);
            else if (plan == 0)
                guard_or_set_place(p, 10000);
            else
                match::order_to_role_position(p, match::ROLE_TABLE_REF + 1 +
                                                     static_cast<uint32_t>(std::clamp(plan, 1, 3)));
        } else {
            // Men without a role are only kept out of the square here; unlike in team_ai_phase_11
            // they get no guarding order after it.
            keep_out_of_square(p);
        }
    });
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        const MatchTeam& other = match_state.teams[1 - t];
        if (match::team_is_human(team)) {
            // The cast makes a signed pattern of -1 read as 255, so a human team whose pattern is
            // -1 is not offered its positions.
            if (team.plan.launched == 0 && static_cast<uint8_t>(team.plan.pattern) != 255)
                match::set_play_positions(t, 4, 0);
            continue;
        }
        // A team is lined up once per bounce; the mark is cleared on the centre return in
        // team_ai_phases_4_10.
        if (match_state.set_pieces.line_up_done[t] != 0)
            continue;
        // Against another computer the team draws its own set, 0 to 7. Against a human it waits
        // until he has launched his and then copies it, so both teams fill the same spots.
        if (!match::team_is_human(other)) {
            if (team.plan.launched == 0)
                team.plan.pattern = static_cast<int8_t>(match::lfsr_random() & 7);
        } else if (other.plan.launched != 0) {
            team.plan.pattern = other.plan.pattern;
        } else {
            continue;
        }
        PlayerRef picked[3] = {};
        const int n = assign_line_positions(t, picked);
        for (int i = 0; i < n; ++i) {
            MatchPlayer* p = match::player_at(picked[i]);
            p->flags2 |= 0x10;
            // The target was stored by assign_line_positions, which also guarantees that the first
            // n handles belong to real men.
            post(*p, ORDER_LINE_UP, 0, p->target_x, p->target_y, 10000, p->facing);
        }
        match_state.set_pieces.line_up_done[t] = 1;
        team.plan.launched = 1;
    }
}

void team_ai_phase_53() {
    each_reversed([](MatchPlayer& p) {
        if (match::player_cannot_act(p) != 0)
            return;
        const MatchTeam* team = team_of(p);
        if (team == nullptr)
            return;
        if (role_of(p) == 1) {
            ruckman_to_ball(p, 331);
            return;
        }
        const int k = chosen_of(p);
        if (k == 0) {
            order_run_to_space(p, formation_of(p), 3072);
            return;
        }
        // The role number is capped at 17, the last of the 18 field positions, before it is used
        // as a slot.
        const MatchPlayer& ruckman =
            match::team_player(p.team_index, std::min<int>(team->role_numbers[0], 17));
        beside_ruckman(p, k, ruckman);
    });
}

void team_ai_phase_54() {
    const ThrowFrame f = throw_frame(false);
    // The order of the three steps matters: all computer-driven men get a table place, the listed
    // ones then a throw-in spot, and last the computer's ruckmen are sent to the ball.
    each_reversed([](MatchPlayer& p) {
        if (!human_driven(p))
            match::order_to_table_position(p, formation_of(p));
    });
    throw_in_spots(f, true);
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const MatchTeam& team = match_state.teams[t];
        if (match::team_is_human(team))
            continue;
        MatchPlayer& ruckman = match::team_player(t, std::min<int>(team.role_numbers[0], 17));
        if (ruckman.off_field == 0)
            ruckman_to_ball(ruckman, 242);
    }
}

void team_ai_phase_57() {
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const MatchTeam& other = match_state.teams[1 - t];
        if (!match::team_is_human(other) || other.plan.ready != 0)
            draw_plan(t);
    }
    each_reversed([](MatchPlayer& p) {
        clear_human_bit(p);
        if (match::player_cannot_act(p) != 0)
            return;
        const MatchTeam* team = team_of(p);
        if (role_of(p) == 1) {
            // Everyone's human flag was cleared above; a human team's ruckman gets his back once
            // he has arrived, so the person takes over only when the man is in place.
            if (team != nullptr && match::team_is_human(*team) && p.arrived != 0)
                p.flags |= match::PLAYER_FLAG_HUMAN;
            order_to_point_ahead(p, 2048);
            return;
        }
        if (const int k = chosen_of(p); k != 0) {
            apply_team_plan_position(p, k);
            return;
        }
        order_run_to_space(p, formation_of(p), 3072);
    });
    match::set_play_positions(0, 0, 4);
    match::set_play_positions(1, 0, 4);
}

void team_ai_phase_58() {
    const MatchPlayer* k = kicker();
    if (match_state.phases.kickin_set_play != 0) {
        for (int t = 0; t < match::TEAM_COUNT; ++t) {
            MatchTeam& team = match_state.teams[t];
            if (match::team_is_human(team) || team.plan.ready != 0)
                continue;
            const MatchTeam& other = match_state.teams[1 - t];
            // The kicking team readies first, and not before its kicker stands still with the ball
            // in his square; against a human it also waits for kickin_ready. The defenders then
            // answer. The loop takes team 0 first, so when team 0 kicks, team 1 can answer in the
            // same call, while team 0 answers team 1 on the next.
            if (team.team_side == match_state.mark.side_awarded) {
                if (k == nullptr || !is_carrier(*k) || !in_kickin_square(*k) ||
                    match::player_speed(*k) != 0 || k->arrived == 0)
                    continue;
                if (match::team_is_human(other) && match_state.phases.kickin_ready == 0)
                    continue;
                team.plan.number = static_cast<int8_t>(draw_kickin_plan());
                team.plan.ready = 1;
                match::place_kickout_roles(t, team.plan.number);
            } else if (other.plan.ready != 0) {
                team.plan.number = static_cast<int8_t>(draw_kickin_plan());
                team.plan.ready = 1;
                match::place_restart_roles(t, team.plan.number);
            }
        }
    }
    each_reversed([](MatchPlayer& p) {
        clear_human_bit(p);
        if (is_kicker(p)) {
            if (match_state.phases.kicker_fetches == 1) {
                // The restart kick: fetch the ball, walk back, stand facing up the field.
                p.option_block = 0;
                start_best_option_c(p);
                // A reference into match_state, so the stage lasts from call to call: 0 fetches
                // the ball, 1 walks back with it, 2 stands ready.
                uint8_t& stage = match_state.set_pieces.kicker_stage;
                int32_t x = 0;
                int32_t y = 0;
                walk_back_spot(p, x, y);
                const uint16_t facing = match_state.mark.side_awarded == 2 ? 64 : 192;
                // A kicker who has lost the ball fetches it again.
                if (stage != 0 && !is_carrier(p))
                    stage = 0;
                // A head-on tackle earlier in the quarter left him out of the pick-ups until the ball is
                // next put down, which on this restart nobody does: nobody else may take the ball, so
                // the kick-in would wait on him for good.
                p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_LEFT_OUT);
                if (stage == 0) {
                    post(p, ORDER_CONTEST, 0, p.x, p.y, 1200);
                    if (is_carrier(p)) {
                        // An arrival left over from before would make stage 1 end at once, where
                        // he picked the ball up.
                        p.arrived = 0;
                        stage = 1;
                    }
                } else if (stage == 1) {
                    post(p, ORDER_GO, 0, x, y, 1200);
                    if (p.arrived != 0) {
                        p.target_facing = facing;
                        stage = 2;
                    }
                } else {
                    // The facing is set again on each call, and a human team's kicker is handed
                    // back here, since the clearing at the top of the walk takes his flag away
                    // each time.
                    p.target_facing = facing;
                    post(p, ORDER_STAND, 0, p.x, p.y, 12000, facing);
                    const MatchTeam* team = team_of(p);
                    if (team != nullptr && match::team_is_human(*team))
                        p.flags |= match::PLAYER_FLAG_HUMAN;
                }
            } else {
                // Without the fetch he just walks to his spot, and the stage is put back so that a
                // later fetch starts from the beginning.
                match_state.set_pieces.kicker_stage = 0;
                kicker_to_walk_back(p, 5000);
            }
            return;
        }
        if (is_man_on_mark(p)) {
            man_on_mark_step(p, 5000);
            return;
        }
        if (p.side == match_state.mark.side_awarded)
            match::order_to_formation_place(p, formation_of(p));
        else
            kickin_defender(p);
    });
    kickin_tail();
}

// The phases from here on enter two shared steps: odd numbers place the men before the kick and
// even numbers carry it out. The number passed selects the pattern draw, the leads and the orders.
void team_ai_phase_59() {
    positioning_twin(59);
}
void team_ai_phase_60() {
    kicking_twin(60);
}
void team_ai_phase_61() {
    positioning_twin(61);
}
void team_ai_phase_62() {
    kicking_twin(62);
}
void team_ai_phase_63() {
    positioning_twin(63);
}
// No leads in this phase: a computer's kicker is ordered to his set shot as soon as he holds the
// ball and is free of his reserved state.
void team_ai_phase_64() {
    kicking_twin(64);
}
void team_ai_phase_65() {
    positioning_twin(65);
}
void team_ai_phase_66() {
    kicking_twin(66);
}
void team_ai_phase_67() {
    positioning_twin(67);
}
void team_ai_phase_68() {
    kicking_twin(68);
}
// Here the deadline launches pattern 0 without a draw.
void team_ai_phase_69() {
    positioning_twin(69);
}
void team_ai_phase_70() {
    kicking_twin(70);
}
void team_ai_phase_71() {
    positioning_twin(71);
}
void team_ai_phase_72() {
    kicking_twin(72);
}
// The one positioning phase in which the deadline neither chooses a pattern nor launches the play.
void team_ai_phase_73() {
    positioning_twin(73);
}

} // namespace orb::players
