/*
 * Turns the state of the match into orders for single players: where to run in support, which
 * contest spot to fill, whom to guard, when to smother a kick. Most functions work out a field
 * point from the ball, the mark or an opponent, mirror it for the player's side and post it as an
 * order with a priority. The contest functions share one gathering of a team's men, so that one
 * call gives no man two spots. Guarding reads each man's stored opponent, which the marking
 * functions must have chosen beforehand. The rest answers distance and table queries or hands
 * controllers a new man.
 */
#include "players/positioning.h"

#include <algorithm>
#include <cstdlib>

#include "match/ball.h"
#include "match/field.h"
#include "match/interchange.h"
#include "match/loop_state.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/player_flags.h"
#include "match/restart_roles.h"
#include "platform/controllers.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/human_control.h"
#include "players/locomotion.h"
#include "players/order_codes.h"
#include "players/skeleton.h"
#include "players/team_ai_data.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;
using match::MatchTeam;
using match::PlayerRef;

namespace {

// Serves both as the ball distance from which an unforced marker lets his man go in a restart
// phase and as the cap on what nearest_player_distance returns.
constexpr int32_t FAR_AWAY = 25600;
// A man with this bit in flags2 is passed over by Mates and by find_nearest_team_player, so
// neither can give him a spot or return him.
constexpr uint16_t FLAG_HELD = 0x800;

bool restart_phase(uint8_t phase) {
    return phase == 6 || phase == 9 || phase == 41 || phase == 42 || phase == 49 || phase == 56 ||
           (phase >= 58 && phase <= 73);
}

// Side 2 attacks the goal at x = +24576, so offsets written for that direction apply to it as they
// stand and are negated for the other side. A value other than 2 counts as side 1.
int side_sign(const MatchPlayer& p) {
    return p.side == 2 ? 1 : -1;
}

// Coordinates are narrowed here, so callers can work in 32 bits and overshoot. The argument passed
// as 0 is the one ai_charge_down fills with an angle, which is why that function calls
// match::post_order itself.
void post(MatchPlayer& p, uint16_t code, uint32_t argument, int32_t x, int32_t y, int16_t priority) {
    match::post_order(p, code, argument, 0, match::clamp16(x), match::clamp16(y), priority);
}

bool is_carrier(const MatchPlayer& p) {
    return match_state.roles.ball_carrier != match::NO_PLAYER &&
           match::player_at(match_state.roles.ball_carrier) == &p;
}

// The men of one team a contest call may choose from, in the order the nearest-man search meets them
// (from the end of the ball list back), each with his place in that list and whether he carries or kicks.
// Gathered once a call: nothing the call does moves a man, takes him off or changes who kicks or carries.
struct Mates {
    MatchPlayer* men[match::MAX_ACTIVE_PLAYERS] = {};
    int places[match::MAX_ACTIVE_PLAYERS] = {};
    bool carrier[match::MAX_ACTIVE_PLAYERS] = {};
    bool kicker[match::MAX_ACTIVE_PLAYERS] = {};
    // Those the call has given a spot already.
    bool chosen[match::MAX_ACTIVE_PLAYERS] = {};
    int count = 0;

    explicit Mates(int team) {
        const match::PlayerLists& lists = match_state.lists;
        const PlayerRef carrier_ref = match_state.roles.ball_carrier;
        const PlayerRef kicker_ref = match_state.roles.set_kicker;
        // The count is clamped before it is used as an index, since the loop starts at its far end
        // and the arrays here hold only MAX_ACTIVE_PLAYERS men.
        const int listed = std::clamp<int>(lists.player_array_count, 0, match::MAX_ACTIVE_PLAYERS);
        // Walking backwards leaves `places` in falling order. nearest() depends on that: it stops
        // at the first place below `first` instead of skipping single entries.
        for (int i = listed - 1; i >= 0; --i) {
            const PlayerRef ref = lists.player_array[i];
            MatchPlayer* p = match::player_at(ref);
            if (p == nullptr || p->team_index != team || p->off_field != 0 || (p->flags2 & FLAG_HELD) != 0)
                continue;
            men[count] = p;
            places[count] = i;
            carrier[count] = carrier_ref != match::NO_PLAYER && carrier_ref == ref;
            kicker[count] = kicker_ref != match::NO_PLAYER && kicker_ref == ref;
            ++count;
        }
    }

    // The nearest man not chosen yet to (x, y) among the list entries from the last to `first` that
    // `eligible(m)` allows, or -1.
    template <typename Eligible>
    int nearest(int32_t x, int32_t y, int first, bool octagonal, Eligible eligible) const {
        int best = -1;
        int64_t best_distance = 0;
        // With `first` 1 the man in list entry 0 is never picked, which is how the forward
        // searches leave him out; the back searches pass 0 and may take him.
        for (int m = 0; m < count && places[m] >= first; ++m) {
            if (chosen[m] || !eligible(m))
                continue;
            // Widened to 64 bits before squaring, so that the squared distance cannot overflow. It
            // is compared squared, while the octagonal measure is a plain distance; one search
            // uses a single measure, so the two never meet.
            const int64_t dx = int64_t{men[m]->x} - x;
            const int64_t dy = int64_t{men[m]->y} - y;
            const int64_t d =
                octagonal ? match::octagonal_distance(static_cast<int32_t>(dx), static_cast<int32_t>(dy))
                          : dx * dx + dy * dy;
            // A strict comparison, so of two men equally far away the one met first wins, and that
            // is the one later in the list.
            if (best < 0 || d < best_distance) {
                best = m;
                best_distance = d;
            }
        }
        return best;
    }
};

void start_contest_sprint(MatchPlayer& p) {
    p.sprint_cooldown = 0;
    p.sprint_ticks = static_cast<int16_t>(attribute_scaled(p, 62, 12));
}

// Forward contest spot k of `set` round (x, y): on side 2 short of the goal area the spot is turned by
// the bearing from (from_x, from_y) to the goal it attacks; on side 1 it is subtracted unturned; near the
// goal (by the player's x) the stored spot stands, negated in x on side 1.
void forward_spot(const MatchPlayer& player, int set, int k, int32_t x, int32_t y, int32_t from_x,
                  int32_t from_y, int32_t& sx, int32_t& sy) {
    // `k` must lie in 0 to 3 and `set` likewise; callers get the first from spot_count and clamp
    // the second.
    const Spot f = FORWARD_SPOTS[set][k];
    if (player.side == 2) {
        if (player.x < 14322) {
            // Angles run 256 to the turn, with 0 along +y and 64 along +x. The spot's x is laid
            // along the bearing to the goal and its y along the direction a quarter turn back.
            // With the goal dead ahead, a is 64 and b is 0, which gives simply x + f.x and y +
            // f.y.
            const uint8_t a = match::angle_to(24576 - from_x, -from_y);
            const auto b = static_cast<uint8_t>(a - 64);
            sx = x + match::sin_mul(a, f.x) + match::sin_mul(b, f.y);
            sy = y + match::cos_mul(a, f.x) + match::cos_mul(b, f.y);
        } else {
            // These spots are fixed places on the field: the point passed in and the bearing play
            // no part once the player is this deep.
            sx = FORWARD_GOAL_SPOTS[set][k].x;
            sy = FORWARD_GOAL_SPOTS[set][k].y;
        }
    } else if (player.x > -14322) {
        sx = x - f.x;
        sy = y - f.y;
    } else {
        sx = -FORWARD_GOAL_SPOTS[set][k].x;
        sy = FORWARD_GOAL_SPOTS[set][k].y;
    }
}

// How many of a set's four forward or back spots the team fills at a contest.
int spot_count(int team, int which) {
    // The clamp keeps the spot index inside the tables whatever count the team holds.
    return std::clamp<int>(match_state.teams[team].contest_spot_counts[which], 0, 4);
}
int forward_spot_count(int team) {
    return spot_count(team, 0);
}
int back_spot_count(int team) {
    return spot_count(team, 1);
}

} // namespace

int32_t zone_line(const MatchTeam& team, int line) {
    if (line < 2 || line > 7)
        return 0;
    return team.set_play_points[line - 2];
}

// Sends the player to his stored opponent, shifted by the marking offset for his position. The
// result is 1 only in a restart phase with the order posted. In other phases it is 0 even when an
// order went out, so a caller must not read 0 as "nothing posted". No order is given if the
// opponent is missing, being swapped or carrying the ball.
int ai_mark_opponent(MatchPlayer& player, int force) {
    MatchPlayer* opponent = match::player_at(player.marking);
    if (opponent == nullptr || match::in_swap_list(*opponent) != 0 || is_carrier(*opponent))
        return 0;
    int32_t ox = 0;
    int32_t oy = 0;
    marking_offset(player.team_index, player.position, ox, oy);
    const int32_t x = opponent->x + side_sign(player) * ox;
    const int32_t y = opponent->y + side_sign(player) * oy;
    if (restart_phase(match_state.phase)) {
        // Unless forced, a marker in a restart phase ignores an opponent 25600 or more from the
        // ball, and the 0 tells the caller he is still without a task.
        if (opponent->ball_distance >= FAR_AWAY && force == 0)
            return 0;
        post(player, ORDER_GUARD, player.marking, x, y, 7);
        return 1;
    }
    // Outside the restart phases only job 9 follows his man unasked; the other jobs need `force`.
    if (player.position_role == 9 || force != 0)
        post(player, ORDER_GUARD, player.marking, x, y, 7);
    return 0;
}

namespace {

// The step a quarter of the way towards the ball, in whole cells, for an offset from the ball. It depends
// on the offset alone, and each man asks it for his own spot every tick while the ball is still, so the
// answers are kept by offset.
struct SpaceStep {
    bool known = false;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t x = 0;
    int32_t y = 0;
};
// One entry per slot, picked by the top eight bits of the hash. Two offsets that share a slot
// overwrite each other, which costs a recomputation but never gives a wrong step, because the
// offset is compared as well.
SpaceStep space_steps[256];

// The reference points into the shared table and holds its values only until another offset lands
// in the same slot, so use it before calling again.
const SpaceStep& step_towards_ball(int32_t dx, int32_t dy) {
    const uint32_t hash = static_cast<uint32_t>(dx) * 0x9E3779B1u ^ static_cast<uint32_t>(dy) * 0x85EBCA77u;
    SpaceStep& step = space_steps[hash >> 24];
    if (!step.known || step.dx != dx || step.dy != dy) {
        const int32_t d = match::hypot_int(dx, dy) / 4;
        const uint8_t a = match::angle_to(dx, dy);
        // Clearing the low seven bits rounds down to a multiple of 128, also below zero: a step of
        // 100 becomes 0, while one of -100 becomes -128.
        step = {true, dx, dy, match::sin_mul(a, d) & ~127, match::cos_mul(a, d) & ~127};
    }
    return step;
}

} // namespace

// Changes the point in place: first the step towards the ball, then the bound of the player's
// line. The bound comes last so that the pull of the ball cannot drag a man across his line.
void find_open_space(MatchPlayer& player, int32_t& x, int32_t& y) {
    const int32_t bx = match::whole(match_state.ball.x);
    const int32_t by = match::whole(match_state.ball.y);
    const SpaceStep& step = step_towards_ball(bx - x, by - y);
    x += step.x;
    y += step.y;
    const uint8_t phase = match_state.phase;
    // In these phases the point keeps its step towards the ball but is not held to the line.
    if (phase == 6 || phase == 8 || phase == 58)
        return;
    const MatchTeam* team = match::team_at(player.team);
    const int line = player.lineup_byte;
    if (team == nullptr || line < 2 || line > 7)
        return;
    // The team's lines are stored turned for its end like its formation, so each bound is the line itself
    // on either side: comparing side 1 with the line negated held its forwards nowhere and its backs
    // behind the far goal.
    const int32_t l = zone_line(*team, line);
    const bool two = player.side == 2;
    switch (line) {
    case 2:
        y = two ? std::min(y, l) : std::max(y, l);
        break;
    case 3:
        y = two ? std::max(y, l) : std::min(y, l);
        break;
    case 4:
    case 5:
        x = two ? std::max(x, l) : std::min(x, l);
        break;
    default:
        x = two ? std::min(x, l) : std::max(x, l);
        break;
    }
}

// Starts from the man's own formation point, already turned for his team's end, so there is no
// mirroring here. If the table has no point for his position he gets no order.
void order_support_position(MatchPlayer& player) {
    int32_t x = 0;
    int32_t y = 0;
    if (!match::table_point(match::FORMATION_TABLE_REF + static_cast<uint32_t>(player.team_index & 1),
                            player.position, x, y))
        return;
    find_open_space(player, x, y);
    post(player, ORDER_RUN, 0, x, y, 2);
}

void order_run_to_space(MatchPlayer& player, uint32_t table, int32_t reach) {
    int32_t x = 0;
    int32_t y = 0;
    if (!match::table_point(table, player.position, x, y))
        return;
    // Formation points are stored turned for the team's end, so only points from other tables are
    // negated for side 1. Mirroring a formation point as well would send the man to the opposite
    // end.
    const bool formation = table == match::FORMATION_TABLE_REF + static_cast<uint32_t>(player.team_index & 1);
    if (!formation && player.side != 2) {
        x = -x;
        y = -y;
    }
    find_open_space(player, x, y);
    const int32_t mx = match_state.mark.x;
    const int32_t my = match_state.mark.y;
    // A point at least `reach` from the mark is used as it is.
    if (match::octagonal_distance(x - mx, y - my) >= reach) {
        post(player, ORDER_RUN, 0, x, y, 2);
        return;
    }
    // Otherwise he is put on the circle of radius `reach` round the mark, in the direction where
    // he stands now, not where the table wanted him. With reach 1280 and the man 3000 from the
    // mark along +y, he is sent to 1280 from it along +y, so he need not cross the mark.
    const uint8_t a = match::angle_to(player.x - mx, player.y - my);
    post(player, ORDER_PLACE, 0, mx + match::sin_mul(a, reach), my + match::cos_mul(a, reach), 2255);
}

// Side 2 gets a point at lower x than the mark and side 1 one at higher x: with mark.x 5000 and a
// distance of 1000 that is 4000 or 6000. y stays the mark's.
void order_to_point_ahead(MatchPlayer& player, int32_t distance) {
    post(player, ORDER_GO, 0, match_state.mark.x - side_sign(player) * distance, match_state.mark.y, 255);
}

// Fills contest spots round (x, y) for the player's whole team, not for him alone; he supplies the
// side, the bearing and the closeness to goal. Bit 2 of `groups` asks for the forward spots, bit 1
// for the back ones. Forwards are served first, and men they take are no longer open to the back
// spots.
void position_for_contest(MatchPlayer& player, int32_t x, int32_t y, int groups) {
    const int team = player.team_index;
    if (team < 0 || team >= match::TEAM_COUNT)
        return;
    const int set = std::clamp(match_state.orders.restart_rotation, 0, 3);
    Mates mates(team);
    if ((groups & 2) != 0) {
        for (int k = 0; k < forward_spot_count(team); ++k) {
            int32_t sx = 0;
            int32_t sy = 0;
            forward_spot(player, set, k, x, y, player.x, player.y, sx, sy);
            // A spot off the field is dropped, not moved inside, so fewer men may be sent than the
            // team's count.
            if (match::inside_field(match::clamp16(sx), match::clamp16(sy)) == 0)
                continue;
            const int m =
                mates.nearest(sx, sy, 1, false, [&](int i) { return !mates.kicker[i] && !mates.carrier[i]; });
            if (m < 0)
                continue;
            mates.chosen[m] = true;
            MatchPlayer* mate = mates.men[m];
            // A man already within 512 of his spot and free to act is ordered to where he stands,
            // which spares him a tiny shuffle.
            if (is_free_to_act_anim(mate->anim_index) != 0 &&
                match::hypot_int(mate->x - sx, mate->y - sy) <= 512) {
                sx = mate->x;
                sy = mate->y;
            }
            post(*mate, ORDER_FORWARD_SPOT, 0, sx, sy, 1400);
            start_contest_sprint(*mate);
        }
    }
    if ((groups & 1) != 0) {
        for (int k = 0; k < back_spot_count(team); ++k) {
            const Spot b = BACK_SPOTS[set][k];
            int32_t sx = x + side_sign(player) * b.x;
            int32_t sy = y + side_sign(player) * b.y;
            if (match::inside_field(match::clamp16(sx), match::clamp16(sy)) == 0)
                continue;
            // Unlike the forward search this one lets the kicker through, so he can be the nearest
            // man.
            const int m = mates.nearest(sx, sy, 0, true, [&](int i) { return !mates.carrier[i]; });
            if (m < 0)
                continue;
            mates.chosen[m] = true;
            MatchPlayer* mate = mates.men[m];
            // The kicker uses up the spot nearest to him but gets no order: he stays on his kick,
            // and nobody else is sent to that spot.
            if (mates.kicker[m])
                continue;
            if (is_free_to_act_anim(mate->anim_index) != 0 &&
                match::hypot_int(mate->x - sx, mate->y - sy) <= 512) {
                sx = mate->x;
                sy = mate->y;
            }
            post(*mate, ORDER_BACK_SPOT, 0, sx, sy, 1200);
            start_contest_sprint(*mate);
        }
    }
}

// The same spots as position_for_contest, laid round the ball's landing point. Both groups are
// always filled, men near their spot are not left standing, and no sprint is started.
void open_play_positioning(MatchPlayer& player) {
    const int team = player.team_index;
    if (team < 0 || team >= match::TEAM_COUNT)
        return;
    const int set = std::clamp(match_state.orders.restart_rotation, 0, 3);
    const int32_t x = match_state.ball.landing_x;
    const int32_t y = match_state.ball.landing_y;
    Mates mates(team);
    for (int k = 0; k < forward_spot_count(team); ++k) {
        int32_t sx = 0;
        int32_t sy = 0;
        // Turned by the landing point's bearing on the goal, not the player's.
        forward_spot(player, set, k, x, y, x, y, sx, sy);
        if (match::inside_field(match::clamp16(sx), match::clamp16(sy)) == 0)
            continue;
        // Every man from list entry 1 on may be picked here, kicker and carrier included.
        const int m = mates.nearest(sx, sy, 1, true, [](int) { return true; });
        if (m < 0)
            continue;
        mates.chosen[m] = true;
        MatchPlayer* mate = mates.men[m];
        post(*mate, ORDER_FORWARD_SPOT, 0, sx, sy, 1400);
    }
    for (int k = 0; k < back_spot_count(team); ++k) {
        const Spot b = BACK_SPOTS[set][k];
        const int32_t sx = x + side_sign(player) * b.x;
        const int32_t sy = y + side_sign(player) * b.y;
        if (match::inside_field(match::clamp16(sx), match::clamp16(sy)) == 0)
            continue;
        // A back man qualifies only if 1536 units from where he stands, straight towards the spot,
        // is still inside the field. The test uses that fixed length even when the spot itself is
        // closer.
        const int m = mates.nearest(sx, sy, 0, true, [&](int i) {
            const MatchPlayer& p = *mates.men[i];
            const uint8_t a = match::angle_to(sx - p.x, sy - p.y);
            return !mates.kicker[i] &&
                   match::inside_field(match::clamp16(p.x + match::sin_mul(a, 1536)),
                                       match::clamp16(p.y + match::cos_mul(a, 1536))) != 0;
        });
        if (m < 0)
            continue;
        mates.chosen[m] = true;
        MatchPlayer* mate = mates.men[m];
        post(*mate, ORDER_BACK_SPOT, 0, sx, sy, 1200);
    }
}

// Sends as many men as the team has forward spots, nearest first, all to the player's own aim
// point instead of to separate spots. An aim point off the field gives no orders.
void order_contest_forwards(MatchPlayer& player) {
    const int team = player.team_index;
    if (team < 0 || team >= match::TEAM_COUNT || match::inside_field(player.aim_x, player.aim_y) == 0)
        return;
    Mates mates(team);
    for (int k = 0; k < forward_spot_count(team); ++k) {
        const int m =
            mates.nearest(player.aim_x, player.aim_y, 1, true, [&](int i) { return !mates.carrier[i]; });
        // Every round searches for the same point, so once nobody is left the later rounds would
        // fail too.
        if (m < 0)
            return;
        mates.chosen[m] = true;
        post(*mates.men[m], ORDER_FORWARD_SPOT, 0, player.aim_x, player.aim_y, 1400);
    }
}

// Gives one follower a place in a staggered row behind the play. The play is taken to be at the
// carrier, else at the landing point if the ball state has bit 0x40, else at the ball. Each call
// uses up one place in the row through the team's counter, so the counter must be back at 0 when a
// new round of followers begins.
void formation_position_from_ball(MatchPlayer& player) {
    MatchTeam* team = match::team_at(player.team);
    if (team == nullptr)
        return;
    int32_t rx = 0;
    int32_t ry = 0;
    if (const MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier); carrier != nullptr) {
        rx = carrier->x;
        ry = carrier->y;
    } else if ((match_state.ball.state & 0x40) != 0) {
        rx = match_state.ball.landing_x;
        ry = match_state.ball.landing_y;
    } else {
        rx = match::whole(match_state.ball.x);
        ry = match::whole(match_state.ball.y);
    }
    // The followers: the team's job-12 field players, so never 0 for one of them.
    int n = 0;
    for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot)
        n += match::team_player(player.team_index, slot).position_role == 12 ? 1 : 0;
    // Keeps the divisions below from dividing by zero if the team has no man in that job.
    n = std::max(n, 1);
    uint8_t& index = match_state.orders.team_counters[player.team_index & 1];
    const bool two = player.side == 2;
    // Behind means towards the team's own end: lower x for side 2, higher x for side 1.
    const int32_t back = two ? rx - 12800 : rx + 12800;
    int32_t x = back;
    int32_t s = 6144 / n;
    // For side 1, 12800 behind a play at x = 11762 is already 24562, next to the goal line at
    // 24576. Deeper than that the row stands level with the play and at half the spacing.
    if (rx > 11762 && !two) {
        x = rx;
        s = 3072 / n;
    } else if (rx < -11762 && two) {
        x = rx;
        s = 3072 / n;
    }
    // With three followers, side 2 and ry = 0, s is 2048 and the men get y = 0, 2048 and 4096 as
    // the counter goes from 0 to 2. Side 1 spreads towards lower y.
    const int32_t y = two ? ry / 2 + s * index : ry / 2 - s * index;
    int16_t px = match::clamp16(x);
    int16_t py = match::clamp16(y);
    match::clamp_to_field(px, py);
    post(player, ORDER_RUN, 0, px, py, 50);
    ++index;
}

// Orders a smother when the player is in front of a kicking carrier, facing him, and just far
// enough away for his hand to meet the ball off the boot. The cheap tests on flags, distance and
// bearing come first, before the skeleton is asked for any points.
void ai_charge_down(MatchPlayer& player) {
    MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier);
    if (carrier == nullptr || (carrier->flags & match::PLAYER_FLAG_KICKING) == 0 ||
        (player.flags & 0x180) != 0 || player.ball_distance > 3840)
        return;
    const uint8_t bearing = match::angle_to(player.x - carrier->x, player.y - carrier->y);
    const auto heading = static_cast<uint8_t>(carrier->target_facing);
    // The signed byte makes the difference wrap: bearing 250 against heading 5 gives 245, read as
    // -11, a small angle. The limit of 64 is a quarter turn, so the player must be in the half of
    // the field the kicker faces.
    if (std::abs(static_cast<int8_t>(static_cast<uint8_t>(bearing - heading))) > 64 ||
        carrier->anim_index != 21)
        return;
    int32_t fx = 0;
    int32_t fh = 0;
    int32_t fy = 0;
    get_anim_point(fx, fh, fy, *carrier, 21, 0, heading, BONE_RFOOT);
    // The meeting point lies 512 beyond the kicker's right foot along his heading, with the foot
    // taken from the start of the kick animation.
    const int32_t px = carrier->x + fx + match::sin_mul(heading, 512);
    const int32_t py = carrier->y + fy + match::cos_mul(heading, 512);
    int32_t rx = 0;
    int32_t rh = 0;
    int32_t ry = 0;
    // The hand is measured at the last frame of the smother with heading 0, so its y is how far in
    // front of the body it ends.
    get_anim_point(rx, rh, ry, player, 86, std::max(0, anim_length_frames(86) - 1), 0, BONE_RHAND);
    const int32_t reach = std::abs(ry);
    const int32_t dx = px - player.x;
    const int32_t dy = py - player.y;
    const uint8_t angle = match::angle_to(dx, dy);
    // A man in a turn is judged by the way the turn will leave him facing.
    const uint8_t h = player.turn_word != 0 ? turn_end_heading(player) : static_cast<uint8_t>(player.facing);
    // Three tests: the way to the meeting point must run against the kick to within 50 of 256,
    // about 70 degrees; it must be within the same angle of the player's facing; and its length
    // must match the hand's reach to within 256. Too close fails as well as too far.
    if (std::abs(static_cast<int8_t>(static_cast<uint8_t>(angle + 128 - heading))) > 50 ||
        std::abs(static_cast<int8_t>(static_cast<uint8_t>(angle - h))) > 50 ||
        std::abs(match::hypot_int(dx, dy) - reach) >= 256)
        return;
    // The turn is dropped together with the new facing, so that the body points exactly along the
    // angle the order carries.
    player.turn_word = 0;
    player.facing = player.target_facing = angle;
    match::post_order(player, 19, match_state.roles.ball_carrier, angle, player.x, player.y, 1000);
}

// Gives man k (1 to 3) of a team his task at a ball-up. Plans 1 to 3 place him at that plan's spot
// round the mark. With plan 0 he guards the opponent's k-th ruck man, except that when both teams
// have plan 0, team 0 takes the spots of table 0; otherwise each side would only follow the other.
void apply_team_plan_position(MatchPlayer& player, int k) {
    MatchTeam* team = match::team_at(player.team);
    if (team == nullptr || k < 1 || k > 3)
        return;
    const int t = player.team_index & 1;
    const MatchTeam& other = match_state.teams[1 - t];
    const int plan = team->plan.number;
    const auto place = [&](int table) {
        const Spot s = BALL_UP_PLAN_SPOTS[table][k - 1];
        int32_t x = match_state.mark.x + side_sign(player) * s.x;
        int32_t y = match_state.mark.y + side_sign(player) * s.y;
        // A ball-up near a goal would put the place on the goal line or a post, where a man circles for
        // ever and the ball-up never starts.
        match::keep_in_play(x, y);
        post(player, ORDER_PLACE, 0, x, y, 255);
    };
    const auto guard = [&] {
        // The same k on the other team's ruck list; an empty entry leaves the man without an
        // order.
        const MatchPlayer* target = match::player_at(match_state.phases.ruck_lists[1 - t][k - 1]);
        if (target == nullptr)
            return;
        int32_t ox = 0;
        int32_t oy = 0;
        marking_offset(t, player.position, ox, oy);
        post(player, ORDER_GUARD, match::ref_of(*target), target->x + side_sign(player) * ox,
             target->y + side_sign(player) * oy, 10000);
    };
    if (plan >= 1 && plan <= 3)
        place(plan);
    else if (plan == 0 && other.plan.number == 0 && t == 0)
        place(0);
    else if (plan == 0)
        guard();
}

// Returns 25600 when nobody on the field is nearer, so that value means "at least this far" and
// not a measured distance.
int32_t nearest_player_distance(int team, int32_t x, int32_t y) {
    int32_t best = FAR_AWAY;
    for (int slot = 0; slot < match::used_team_slots(); ++slot) {
        const MatchPlayer& p = match::team_player(team, slot);
        if (p.off_field == 0)
            best = std::min(best, match::octagonal_distance(p.x - x, p.y - y));
    }
    return best;
}

// Searches by side, not by team index. Men being swapped are skipped as well, a tie goes to the
// man earlier in the list, and NO_PLAYER comes back if nobody qualifies.
uint32_t find_nearest_team_player(int side, int32_t x, int32_t y) {
    uint32_t best = match::NO_PLAYER;
    int64_t best_distance = 0;
    const match::PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* player = match::player_at(lists.player_array[i]);
        if (player == nullptr || player->side != side || player->off_field != 0 ||
            (player->flags2 & FLAG_HELD) != 0 || match::in_swap_list(*player) != 0)
            continue;
        const int64_t dx = int64_t{player->x} - x;
        const int64_t dy = int64_t{player->y} - y;
        const int64_t distance = dx * dx + dy * dy;
        if (best == match::NO_PLAYER || distance < best_distance) {
            best = lists.player_array[i];
            best_distance = distance;
        }
    }
    return best;
}

// Picks the opposing field slot whose formation point is nearest to the player's own, among those
// no team-mate is marking. It compares formations, not where the men stand now, so the answer
// changes only with the formations, the player's position and the markings already given.
uint32_t choose_marking_opponent(uint32_t ref) {
    const MatchPlayer* player = match::player_at(ref);
    if (player == nullptr || player->team_index < 0 || player->team_index >= match::TEAM_COUNT)
        return match::NO_PLAYER;
    const int t = player->team_index;
    const int o = 1 - t;
    // Formation tables hold field points, turned for each team's end when they were loaded.
    const auto spot = [](int team, int slot, int32_t& x, int32_t& y) {
        const int32_t* point = match_state.conditions.formations[team].points[slot];
        x = point[0];
        y = point[1];
    };
    int32_t px = 0;
    int32_t py = 0;
    spot(t, player->position % match::TEAM_SLOTS, px, py);
    uint32_t best = match::NO_PLAYER;
    int64_t best_distance = 0;
    for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot) {
        const PlayerRef candidate = match::player_ref(o, slot);
        bool taken = false;
        // The player's own slot is left out, so the opponent he already has does not count as
        // taken and may be chosen again.
        for (int mate = 0; mate < match::FIELD_POSITIONS && !taken; ++mate)
            taken = mate != player->position && match::team_player(t, mate).marking == candidate;
        if (taken)
            continue;
        int32_t x = 0;
        int32_t y = 0;
        spot(o, slot, x, y);
        const int64_t dx = int64_t{x} - px;
        const int64_t dy = int64_t{y} - py;
        const int64_t d = dx * dx + dy * dy;
        if (best == match::NO_PLAYER || d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    return best;
}

// All markings are cleared before any is chosen, because an old one would make its opponent look
// taken. The result is stored before the next man chooses, so team-mates get different opponents,
// and lower slots have first choice.
void assign_direct_opponents() {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot)
            match::team_player(t, slot).marking = match::NO_PLAYER;
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot)
            match::team_player(t, slot).marking = choose_marking_opponent(match::player_ref(t, slot));
}

// The setup follows team 0's plan whichever team asks, and the point is returned unmirrored. Plan
// and k are both clamped to 0 to 3 to stay inside the table.
void centre_bounce_point(int k, int32_t& x, int32_t& y) {
    const int plan = std::clamp<int>(match_state.teams[0].plan.number, 0, 3);
    const Spot s = CENTRE_SETUPS[plan][std::clamp(k, 0, 3)];
    x = s.x;
    y = s.y;
}

// The offset comes back unmirrored, so callers multiply it by side_sign. Numbers outside 0 to 17
// use the nearest end of the table.
void marking_offset(int, int number, int32_t& x, int32_t& y) {
    const Spot s = MARKING_OFFSETS[std::clamp(number, 0, 17)];
    x = s.x;
    y = s.y;
}

// Gives controllers a fresh choice of man after a request. While the ball is below 609 the request
// stays pending and is tried again at the next call; once the ball is high enough, one pass over
// the controllers uses it up.
void repick_controlled_players() {
    // Only once the ball is above a man's reach.
    constexpr int32_t BALL_HIGH = 609;
    match::MatchLoopState& loop = match::match_loop;
    if (loop.repick_requested == 0 || match::whole(match_state.ball.z) < BALL_HIGH)
        return;
    const PlayerRef previous = match_state.roles.previous_carrier;
    for (platform::ControllerState& record : platform::controllers.records) {
        const auto ref = static_cast<PlayerRef>(record.players[0]);
        MatchPlayer* player = match::player_at(ref);
        if (player == nullptr)
            continue;
        // With two or more controllers on his team another takes the ball's new man; a lone one re-picks.
        const MatchTeam* team = match::team_at(player->team);
        if (team != nullptr && team->controller_count >= 2 && ref == previous)
            continue;
        // A man who still has a controller link is left as he is.
        if (player->controller != 0)
            continue;
        // The pick finds his controller by his link, so the record whose man he is gives it back first,
        // as the control pass's repair would.
        player->controller = static_cast<match::ControllerRef>(&record - platform::controllers.records + 1);
        pick_controlled_player(*player);
    }
    loop.repick_requested = 0;
}

} // namespace orb::players
