// Player orders: the one-tick queue every player's wishes are posted into, the per-team quotas, the AI
// tick that frames them, the arbitration that turns the strongest allowed order into the player's AI
// state, and the small routines that work out and post one kind of order each.
#pragma once

#include <cstdint>

#include "match/grids.h"
#include "match/records.h"

namespace orb::match {

// Order quotas of a team, by index into MatchTeam::order_quotas.
enum OrderQuota : int {
    QUOTA_DISPOSAL = 0,
    QUOTA_LEAD = 1,
    QUOTA_CONTEST = 2,
    QUOTA_PRESSURE = 3,
    QUOTA_SPARE = 4,
    QUOTA_RECEIVE = 5,
    QUOTA_CONTEST_POSITION = 6,
    QUOTA_CONTEST_SUPPORT = 7,
};

// Appends an order; a full queue drops it.
inline void post_order(MatchPlayer& player, uint16_t code, uint32_t argument, uint16_t extra, int16_t x,
                       int16_t y, int16_t priority) {
    // Inline: the team AI posts several orders for every man every tick.
    if (player.order_count < 0 || player.order_count >= ORDER_QUEUE_LENGTH)
        return;
    player.orders[player.order_count++] = PlayerOrder{code, 0, argument, extra, x, y, priority};
}
void run_ai_tick();
void reset_order_quotas();
// 1 when the team's quota for the queued entry's code is spent; `consume` spends a unit when it is not.
int order_is_blocked(MatchPlayer& player, int index, int consume);
void arbitrate_orders();
void apply_order(MatchPlayer& player, int index);
void post_default_order(MatchPlayer& player, int best_index);

// A team with a controller bound is human-controlled. Inline, as the next: every man's speed asks them.
inline bool team_is_human(const MatchTeam& team) {
    return team.controller_count != 0;
}
// The player's team is computer-driven and its opponent human-driven.
inline bool facing_human_team(const MatchPlayer& player) {
    const MatchTeam* team = team_at(player.team);
    const MatchTeam* other = team != nullptr ? team_at(team->opponent) : nullptr;
    return team != nullptr && other != nullptr && !team_is_human(*team) && team_is_human(*other);
}

// The order routines. Tables are DataRefs read by the player's position; (x, y) are for side 2 and
// turned round for a side-1 player unless said otherwise.
int32_t order_intercept_player(MatchPlayer& player, const MatchPlayer& other);
void order_chase_carrier(MatchPlayer& player);
// side_flags[side - 1] is set once a side's first contest order has been posted.
void order_contest_ball(uint8_t side_flags[2], MatchPlayer& player);
void order_to_role_position(MatchPlayer& player, DataRef table);
void order_to_formation_place(MatchPlayer& player, DataRef table);
void order_to_table_position(MatchPlayer& player, DataRef table);
void order_to_position_plain(MatchPlayer& player, DataRef table);
void order_to_mark_offset(MatchPlayer& player, DataRef table, int index);
void order_to_set_position(MatchPlayer& player, DataRef table);
void order_kick_direction(MatchPlayer& player, uint8_t direction, const GridStep* list_a,
                          const GridStep* list_b);
void carrier_open_play(MatchPlayer& player);
void order_close_on_player(MatchPlayer& player, const MatchPlayer& other);
void order_meet_pass(MatchPlayer& player, const MatchPlayer& other);
void order_to_mark_approach(MatchPlayer& player, int32_t x, int32_t y);
// Where a set kick's taker of `side` stands to kick: his walk back behind the mark, away from the goal
// he attacks.
void mark_approach_point(int side, int32_t& x, int32_t& y);

} // namespace orb::match
