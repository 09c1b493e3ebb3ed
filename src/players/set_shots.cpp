/*
 * Runs the man on the mark one step at a time and opens a human kicker's aim. A step walks him to
 * the mark, turns him to the kicker, holds his arms up while somebody carries the ball, lowers
 * them afterwards, and may then start a leap. The walk, the raised arms and the lowering each end
 * the step, so the leap waits for a later call. Progress is kept in match_state and the player
 * records, not here.
 */
#include "players/set_shots.h"

#include "match/maths.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/carrier_choices.h"
#include "players/human_control.h"
#include "players/locomotion.h"
#include "players/order_codes.h"
#include "players/steering.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

namespace {

using match::ANIM_MARK_SPOIL_FINISH;
using match::ANIM_MARK_SPOIL_START;
constexpr uint32_t ANIM_MARK_SPOIL_HOLD = 356;
constexpr uint16_t SPOIL_JUMP_STATE = 59;
constexpr int16_t LINE_UP_PRIORITY = 255;
constexpr int16_t SPOIL_PRIORITY = 1000;
constexpr int16_t SPOIL_REACH = 512;

bool free_to_act(const MatchPlayer& p) {
    return is_free_to_act_anim(p.anim_index) != 0 && match::player_cannot_act(p) == 0;
}
bool in_spoil_hold(const MatchPlayer& p) {
    return p.anim_index == ANIM_MARK_SPOIL_START || p.anim_index == ANIM_MARK_SPOIL_HOLD;
}

// The leap goes straight up: rating word 25 times 32768, with no sideways speed. The contest
// heading is the facing he has now, not the target_facing he may still be turning to.
void prepare_spoil_jump(MatchPlayer& q) {
    q.leap_vel_z = player_rating_word(q, 25) * 32768;
    q.contest_heading = q.facing;
    q.leap_contact_z = SPOIL_REACH;
    q.leap_vel_x = q.leap_vel_y = 0;
    q.leap_contact_dx = q.leap_contact_dy = 0;
    q.leap_kind = SPOIL_JUMP_STATE;
    q.ai_state = SPOIL_JUMP_STATE;
    match::post_order(q, SPOIL_JUMP_STATE, 0, 0, match_state.mark.x, match_state.mark.y, SPOIL_PRIORITY);
}

} // namespace

void man_on_mark_control(MatchPlayer& q) {
    if (is_marking_contest_state(q.ai_state) != 0 || (q.flags & match::PLAYER_FLAG_AIRBORNE) != 0 ||
        q.busy != 0)
        return;
    const match::MarkPoint& mark = match_state.mark;
    if (ready_at_mark(q) == 0) {
        // Repeated on each step until he is ready, so a human gets no hold of him during the walk.
        q.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_HUMAN);
        match::post_order(q, ORDER_GO, 0, 0, mark.x, mark.y, LINE_UP_PRIORITY);
        update_player_heading(q);
        return;
    }
    const MatchPlayer* kicker = match::player_at(match_state.roles.set_kicker);
    if (kicker != nullptr)
        q.target_facing = match::angle_to(kicker->x - q.x, kicker->y - q.y);
    if (match_state.roles.ball_carrier != match::NO_PLAYER) {
        if (free_to_act(q) && !in_spoil_hold(q))
            set_player_anim(q, ANIM_MARK_SPOIL_START, 0, 4.0);
        return;
    }
    // No carrier means the ball has left the hands. Raised arms are lowered first, and the leap
    // below needs a step that finds them down.
    if (in_spoil_hold(q)) {
        set_player_anim(q, ANIM_MARK_SPOIL_FINISH, 0, 4.0);
        return;
    }
    const bool kicking = kicker != nullptr && (kicker->flags & match::PLAYER_FLAG_KICK_COMMITTED) != 0;
    if (q.controller == 0 && free_to_act(q) && q.arrived != 0 && kicking &&
        is_sidestep_anim(q.anim_index) == 0)
        prepare_spoil_jump(q);
}

void start_set_shot_aim(MatchPlayer& kicker) {
    if (kicker.controller == 0)
        return;
    // Without a team record the kick type falls back to 0.
    const match::MatchTeam* team = match::team_at(kicker.team);
    start_kick_aim(kicker, team != nullptr ? team->set_shot_kick_type : 0, 0);
}

} // namespace orb::players
