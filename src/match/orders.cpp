/*
 * Turns what each man might do this tick into the one thing he does. The tick empties the queues,
 * rebuilds the grids and refills the team quotas before the team AI runs; posting routines then
 * append orders with a priority, and arbitration copies the strongest order the team can still
 * afford into the player's AI state. Queues are emptied at the start of a tick, so a wish has to
 * be posted again for as long as it holds. Priorities are the scale the routines share: a walk to
 * a table place posts 1, a chase 127 to 254, a mark duty 255. Side 2 attacks toward positive x.
 */
#include "match/orders.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "match/ball.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/maths.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/team_ai.h"
#include "players/carrier_choices.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

// These values are stored in ai_state as they are. The quota rule below uses plain numbers for
// some of them (4, 46 and 47), so a renumbering has to change both places.
constexpr uint16_t CODE_IDLE = 0;
constexpr uint16_t CODE_INTERCEPT = 2;
constexpr uint16_t CODE_CHASE = 3;
constexpr uint16_t CODE_CONTEST = 4;
constexpr uint16_t CODE_PLACE = 6;
constexpr uint16_t CODE_KICK_DIRECTION = 11;
constexpr uint16_t CODE_SHOT = 17;
constexpr uint16_t CODE_GO_TO = 20;
constexpr uint16_t CODE_MEET_PASS = 46;
constexpr uint16_t CODE_CLOSE_ON = 47;
constexpr uint16_t CODE_MARK_APPROACH = 51;

constexpr int ROLE_MARKER = 9;
constexpr int ROLE_FOLLOWER = 12;
// Taken with the falloff 254 - 254 * distance / 768, this limit keeps chase and close-on
// priorities at 127 or more: at distance 384 the result is 254 - 127 = 127.
constexpr int32_t CLOSE_RANGE = 385;
constexpr int32_t KICK_SPOT_RANGE = 3840;

int32_t difficulty() {
    return teams::match_settings.difficulty;
}

// Rating n of the player's record (0 the speed rating), 0 without a record.
int32_t rating(const MatchPlayer& player, int n) {
    const teams::PlayerRecord* record = teams::player_record(player.record);
    return record != nullptr ? teams::rating_word(*record, teams::RATING_SPEED + n) : 0;
}

// Maps an order code to the team quota it draws on, or -1 for a code that costs nothing. Several
// codes may share a quota: 46 and 47 both draw on QUOTA_RECEIVE, so with a quota of 1 a team gets
// one of the two in a tick, not one of each.
constexpr int quota_by_rule(uint16_t code) {
    if ((code >= 57 && code <= 62) || (code >= 67 && code <= 71))
        return QUOTA_DISPOSAL;
    switch (code) {
    case 4:
        return QUOTA_CONTEST;
    case 19:
        return QUOTA_LEAD;
    case 46:
    case 47:
        return QUOTA_RECEIVE;
    case 55:
        return QUOTA_CONTEST_POSITION;
    case 56:
        return QUOTA_CONTEST_SUPPORT;
    default:
        return -1;
    }
}

// Arbitration asks this for every order of every man each tick: the rule is read from a table.
constexpr int QUOTA_CODES = 72;
// Built at compile time, with int8_t wide enough for the quota indexes and the -1. The table has
// to reach the highest code named in the rule, 71; a higher code added there also needs a larger
// QUOTA_CODES and a wider range check in order_quota.
constexpr std::array<int8_t, QUOTA_CODES> quota_by_code = [] {
    std::array<int8_t, QUOTA_CODES> table{};
    for (int code = 0; code < QUOTA_CODES; ++code)
        table[code] = static_cast<int8_t>(quota_by_rule(static_cast<uint16_t>(code)));
    return table;
}();

int quota_of_code(uint16_t code) {
    return code < QUOTA_CODES ? quota_by_code[code] : -1;
}

// The ball's coordinates pass through whole() before they are compared with a player's, which are
// used as they stand.
int32_t ball_whole_x() {
    return whole(match_state.ball.x);
}
int32_t ball_whole_y() {
    return whole(match_state.ball.y);
}

int32_t distance_to(const MatchPlayer& player, int32_t x, int32_t y) {
    return octagonal_distance(x - player.x, y - player.y);
}

// A half turn about the centre of the field, not a mirror: both coordinates change sign, so (1000,
// -200) becomes (-1000, 200). Any side other than 2 is turned.
void turn_for_side(const MatchPlayer& player, int32_t& x, int32_t& y) {
    if (player.side != 2) {
        x = -x;
        y = -y;
    }
}

// A table's point for the player's end: formation tables are turned already.
void turn_table_point(const MatchPlayer& player, DataRef table, int32_t& x, int32_t& y) {
    if (!is_formation_table(table))
        turn_for_side(player, x, y);
}

// A table entry kept as 16-bit values in the low halves of its words.
bool short_point(DataRef table, int index, int32_t& x, int32_t& y) {
    if (!table_point(table, index, x, y))
        return false;
    // The cast restores the sign: a low half of 0xFF00 has to become -256, not 65280. Nothing is
    // converted when the table has no such entry, and the caller then posts no order.
    x = static_cast<int16_t>(x);
    y = static_cast<int16_t>(y);
    return true;
}

// Callers may pass sums or turned points beyond 16 bits; clamping holds them at the edge instead
// of letting them wrap to the opposite end of the field.
void post_place(MatchPlayer& player, int32_t x, int32_t y, int16_t priority) {
    post_order(player, CODE_PLACE, 0, 0, clamp16(x), clamp16(y), priority);
}

bool is_own_kickout_table(const MatchPlayer& player, DataRef table) {
    const MatchTeam* team = team_at(player.team);
    return team != nullptr && table == kickout_table_of(*team);
}

// The meeting point with a moving player, run at `speed` units a tick; the distance to it.
int32_t meeting_point(const MatchPlayer& player, const MatchPlayer& other, int32_t speed, int32_t& x,
                      int32_t& y) {
    // A speed of zero, as a missing record gives, would divide by zero in the estimates below.
    speed = std::max<int32_t>(speed, 1);
    // Two passes: the first guesses where the other man will be after half the running time, the
    // second measures the time again to that guess.
    const int32_t t1 = distance_to(player, other.x, other.y) / speed / 2;
    const int32_t ax = other.x + t1 * other.vel_x;
    const int32_t ay = other.y + t1 * other.vel_y;
    const int32_t t2 = distance_to(player, ax, ay) / speed / 2;
    // Stretches the half time by a quarter twice, about 1.56 times in all. With t2 = 16, k goes to
    // 20 and then 25, so the target is led by 25 ticks of his present velocity.
    int32_t k = t2 + (t2 >> 2);
    k += k >> 2;
    x = clamp16(int64_t{other.x} + int64_t{k} * other.vel_x);
    y = clamp16(int64_t{other.y} + int64_t{k} * other.vel_y);
    return distance_to(player, x, y);
}

// Clears only code and priority, leaving the other fields as they were. Arbitration falls back on
// entry 0 even when the count is zero, so that entry has to read as an idle order of no priority.
void empty_queue(MatchPlayer& player) {
    for (int i = 0; i < player.order_count && i < ORDER_QUEUE_LENGTH; ++i) {
        player.orders[i].code = 0;
        player.orders[i].priority = 0;
    }
    player.order_count = 0;
}

// Refreshes the carrier's surroundings once a tick, after the grids are built. Without a carrier
// all four words are zeroed, so no reader sees the values of the last man who had the ball.
void update_carrier_words() {
    OrderState& orders = match_state.orders;
    const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    if (carrier == nullptr) {
        orders.carrier_pattern_a = orders.carrier_pattern_b = 0;
        orders.crowding_ring = orders.crowding_forward = 0;
        return;
    }
    orders.carrier_pattern_a = grid_pattern_bits(carrier_pattern_a);
    orders.carrier_pattern_b = grid_pattern_bits(carrier_pattern_b);
    orders.crowding_ring = grid_path_count(*carrier, ring_steps, 1) & 0x27FF;
    // The forward path depends on the side because the two teams attack opposite ends.
    const GridStep* forward = carrier->side == 2 ? forward_steps_side2 : forward_steps_side1;
    orders.crowding_forward = grid_path_count(*carrier, forward, 2) & 0x27FF;
}

// Overwrites the whole order part of the player's state, so nothing of the previous order remains.
// Clearing detouring means that a detour lasts no longer than the next order applied.
void apply_entry(MatchPlayer& player, const PlayerOrder& order) {
    player.ai_state = order.code;
    player.target_player = order.argument;
    player.target_facing = order.extra;
    player.target_x = order.x;
    player.target_y = order.y;
    player.order_priority = order.priority;
    player.detouring = 0;
}

} // namespace

// The sequence matters: queues are emptied before the team AI posts, the grids exist before the
// carrier words are counted from them, and the quotas are full before arbitration spends them.
void run_ai_tick() {
    OrderState& orders = match_state.orders;
    orders.ai_ball_target =
        (match_state.ball.state & BALL_LONG_KICK) != 0 ? match_state.roles.ball_designated_player : NO_PLAYER;
    orders.team_counters[0] = orders.team_counters[1] = 0;
    build_pitch_grids();
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < used_team_slots(); ++slot) {
            MatchPlayer& player = team_player(t, slot);
            empty_queue(player);
            // The simulation's tick is one tick long, whatever the display frame took.
            if (player.ai_timer != 0)
                --player.ai_timer;
        }
    }
    update_carrier_words();
    reset_order_quotas();
    count_down_stoppage();
    update_player_distances();
    dispatch_team_ai();
    arbitrate_orders();
}

// Refills every quota, so units left over from the last tick are not carried forward. A computer
// team's level grows by one for each 50 points of difficulty: 0 to 49 gives 1, and 100 gives 3.
// The clamp keeps the level within int8_t.
void reset_order_quotas() {
    const int32_t d = difficulty() / 50 + 1;
    const auto level = static_cast<int8_t>(std::clamp<int32_t>(d, -128, 127));
    for (MatchTeam& team : match_state.teams) {
        int8_t* q = team.order_quotas;
        if (team_is_human(team)) {
            q[QUOTA_DISPOSAL] = static_cast<int8_t>(team.sheet_bytes[0]);
            q[QUOTA_CONTEST] = 1;
            q[QUOTA_PRESSURE] = 2;
            q[QUOTA_CONTEST_POSITION] = 3;
            q[QUOTA_CONTEST_SUPPORT] = 2;
        } else {
            q[QUOTA_DISPOSAL] = q[QUOTA_CONTEST] = q[QUOTA_PRESSURE] = level;
            q[QUOTA_CONTEST_POSITION] = q[QUOTA_CONTEST_SUPPORT] = level;
        }
        q[QUOTA_LEAD] = 1;
        q[QUOTA_SPARE] = 1;
        q[QUOTA_RECEIVE] = 1;
    }
}

namespace {

// The quota count an order would spend, or null when it spends none; `blocked` when it may not be taken.
inline int8_t* order_quota(MatchPlayer& player, int index, bool& blocked) {
    blocked = false;
    if (index < 0 || index >= ORDER_QUEUE_LENGTH)
        return nullptr;
    const uint16_t code = player.orders[index].code;
    if (code < 2 || code > 71)
        return nullptr;
    // Both codes concern the man who last had the ball, so without a previous carrier they are
    // refused outright, whatever the quota still holds.
    if ((code == CODE_MEET_PASS || code == CODE_CLOSE_ON) &&
        match_state.roles.previous_carrier == NO_PLAYER) {
        blocked = true;
        return nullptr;
    }
    const int quota = quota_of_code(code);
    MatchTeam* team = team_at(player.team);
    if (quota < 0 || team == nullptr)
        return nullptr;
    // Hands back a pointer into the team's own counters, so that the caller can test and spend
    // with a single lookup.
    int8_t& left = team->order_quotas[quota];
    blocked = left <= 0;
    return &left;
}

} // namespace

// With consume at 0 this is a pure test and may be repeated freely; otherwise each call that is
// not blocked takes a unit for the rest of the tick. Codes without a quota pass and cost nothing.
int order_is_blocked(MatchPlayer& player, int index, int consume) {
    bool blocked = false;
    int8_t* left = order_quota(player, index, blocked);
    if (blocked)
        return 1;
    if (consume != 0 && left != nullptr)
        --*left;
    return 0;
}

// Men are served in the order of player_array, and each spends his quota unit before the next man
// is looked at. A scarce quota therefore goes to the first man in the array whose best order needs
// it, not to the strongest order in the team.
void arbitrate_orders() {
    const PlayerLists& lists = match_state.lists;
    const int count = std::clamp<int>(lists.player_array_count, 0, MAX_ACTIVE_PLAYERS);
    for (int i = 0; i < count; ++i) {
        MatchPlayer* player = player_at(lists.player_array[i]);
        // A man skipped here keeps the AI state of an earlier tick, since nothing is applied to
        // him.
        if (player == nullptr || is_official(*player) || player_cannot_act(*player) != 0)
            continue;
        int16_t best_priority = 0;
        int best = 0;
        for (int k = 0; k < player->order_count && k < ORDER_QUEUE_LENGTH; ++k) {
            // The strict comparison lets the earliest of equal priorities win, and an order posted
            // with priority 0 or less can never win. The test spends nothing, so orders that are
            // merely considered leave the quota whole.
            if (player->orders[k].priority > best_priority && order_is_blocked(*player, k, 0) == 0) {
                best_priority = player->orders[k].priority;
                best = k;
            }
        }
        // Entry 0 stands as the best when nothing won, and spends its quota unit all the same.
        if (order_is_blocked(*player, best, 1) != 0) {
            best_priority = 0;
            best = 0;
        }
        if (best_priority == 0) {
            // Remembered before the fallback posts, because an order appended now lands at exactly
            // this index. Comparing it with the count afterwards shows whether anything was added.
            const int posted_from = player->order_count;
            const PlayerRef ref = ref_of(*player);
            // An uncontrolled carrier in phase 1 gets a default kick. Any other carrier, and every
            // man while the ball is out, is told to idle rather than sent to a place.
            if (ref == match_state.roles.ball_carrier && match_state.phase == 1 && player->controller == 0)
                players::ai_carrier_kick_default(*player);
            else if (ref == match_state.roles.ball_carrier || (match_state.ball.flags & BALL_FLAG_OUT) != 0)
                post_order(*player, CODE_IDLE, 0, 0, 0, 0, 1);
            else
                post_default_order(*player, best);
            // On an empty queue the fallback's order lands in entry 0; posting nothing leaves entry 0 as
            // the emptying left it, an idle order. Behind orders that all lost, the fallback's own order is
            // the one taken, and none at all is the idle order: an order that lost must not be carried out.
            if (posted_from > 0) {
                if (player->order_count > posted_from)
                    apply_order(*player, posted_from);
                else
                    apply_entry(*player, PlayerOrder{});
                continue;
            }
        }
        apply_order(*player, best);
    }
}

void apply_order(MatchPlayer& player, int index) {
    if (index < 0 || index >= ORDER_QUEUE_LENGTH)
        return;
    apply_entry(player, player.orders[index]);
}

// Acts only in phase 1 and only for men without a controller; otherwise it posts nothing and the
// caller leaves the man idle.
void post_default_order(MatchPlayer& player, int /*best_index*/) {
    if (match_state.phase != 1 || player.controller != 0)
        return;
    if (player.position_role == ROLE_MARKER && player.marking != NO_PLAYER) {
        players::ai_mark_opponent(player, 0);
        return;
    }
    if (player.position_role == ROLE_FOLLOWER) {
        const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
        // With the ball loose or in his own side's hands the follower goes for the contest; he
        // shadows only an opposing carrier.
        if (carrier == nullptr || carrier->side == player.side) {
            post_order(player, CODE_CONTEST, 0, 0, 0, 0, 255);
        } else {
            // Puts him 1024 units ahead of the carrier, on the way to the goal the carrier
            // attacks. A side 1 follower faces a side 2 carrier heading for positive x, so a
            // carrier at x = 3000 gives him 4024.
            const int32_t x = carrier->x + (player.side != 2 ? 1024 : -1024);
            post_order(player, CODE_GO_TO, 0, 0, clamp16(x), carrier->y, 255);
        }
        return;
    }
    const MatchTeam* team = team_at(player.team);
    if (team != nullptr)
        order_to_set_position(player, kickout_table_of(*team));
}

// Runs at an eighth of the speed rating, so a rating of 200 plans for 25 units a tick. The
// returned distance is to the meeting point, not to where the other man is now.
int32_t order_intercept_player(MatchPlayer& player, const MatchPlayer& other) {
    int32_t x = 0;
    int32_t y = 0;
    const int32_t distance = meeting_point(player, other, rating(player, 0) / 8, x, y);
    post_order(player, CODE_INTERCEPT, ref_of(other), 0, static_cast<int16_t>(x), static_cast<int16_t>(y),
               100);
    return distance;
}

void order_chase_carrier(MatchPlayer& player) {
    const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    // Nobody chases a carrier already held in a tackle, in the air or committed to his kick.
    if (player.turn_word != 0 || carrier == nullptr || (carrier->flags2 & FLAGS2_HELD) != 0 ||
        (carrier->flags & (0x100 | 0x8)) != 0 || carrier->z != 0)
        return;
    // Range is measured to the ball, while the bearing and the posted point are the carrier's.
    const int32_t distance = distance_to(player, ball_whole_x(), ball_whole_y());
    if (distance >= CLOSE_RANGE)
        return;
    const uint8_t bearing = angle_to(carrier->x - player.x, carrier->y - player.y);
    // Angles are bytes with 256 steps to the circle, so 40 steps is about 56 degrees to either
    // side. A man facing further away has to turn before he can chase.
    if (angle_difference(static_cast<uint8_t>(player.facing), bearing) > 40)
        return;
    const int32_t priority = 254 - 254 * distance / 768;
    if (priority < 0)
        return;
    post_order(player, CODE_CHASE, ref_of(*carrier), 0, carrier->x, carrier->y,
               static_cast<int16_t>(priority));
}

void order_contest_ball(uint8_t side_flags[2], MatchPlayer& player) {
    const MatchBall& ball = match_state.ball;
    // A pass keeps its bit after the bounce has dropped the man it was meant for; from then on the ball is
    // anybody's, or a ball nobody goes for would lie loose for ever.
    const bool meant_for_one =
        (ball.state & BALL_LONG_KICK) != 0 && match_state.roles.ball_designated_player != NO_PLAYER;
    if (meant_for_one || ((ball.state & BALL_AIMED_KICK) != 0 && ball.bounce_count == 0))
        return;
    if (player.side != 1 && player.side != 2)
        return;
    uint8_t& first = side_flags[player.side - 1];
    // The first caller of a side gets 1001 wherever he stands, so the order in which men are
    // offered decides who goes. Later men are graded by distance: 6400 units gives 254 - 100 =
    // 154, and from 16320 units the value is negative and nothing is posted. The caller has to
    // clear the flags before a new round.
    int32_t priority = 1001;
    if (first != 0)
        priority = 254 - distance_to(player, ball_whole_x(), ball_whole_y()) / 64;
    else
        first = 1;
    if (priority < 0)
        return;
    post_order(player, CODE_CONTEST, 0, 0, 0, 0, static_cast<int16_t>(priority));
}

// Finds the man among the team's four role numbers and uses the index of that role, not his
// position, to read the table. A man who holds none of the roles gets no order.
void order_to_role_position(MatchPlayer& player, DataRef table) {
    const MatchTeam* team = team_at(player.team);
    if (team == nullptr)
        return;
    for (int role = 0; role < 4; ++role) {
        int32_t x = 0;
        int32_t y = 0;
        if (team->role_numbers[role] != player.position || !short_point(table, role, x, y))
            continue;
        turn_table_point(player, table, x, y);
        post_place(player, x, y, 1);
        return;
    }
}

// Reads the entry at full width, where the next two routines take signed low halves. The routine
// has to match how the table is stored.
void order_to_formation_place(MatchPlayer& player, DataRef table) {
    int32_t x = 0;
    int32_t y = 0;
    if (!table_point(table, player.position, x, y))
        return;
    turn_table_point(player, table, x, y);
    post_place(player, x, y, 1);
}

void order_to_table_position(MatchPlayer& player, DataRef table) {
    int32_t x = 0;
    int32_t y = 0;
    if (!short_point(table, player.position, x, y))
        return;
    turn_table_point(player, table, x, y);
    post_place(player, x, y, 1);
}

// Posts the point without turning it, so the table must already be written for the side that uses
// it.
void order_to_position_plain(MatchPlayer& player, DataRef table) {
    int32_t x = 0;
    int32_t y = 0;
    if (short_point(table, player.position, x, y))
        post_place(player, x, y, 1);
}

void order_to_mark_offset(MatchPlayer& player, DataRef table, int index) {
    int32_t x = 0;
    int32_t y = 0;
    // The team's own table gives the player's own offset; a list written for side 2 still turns for side 1
    // (only formation tables are stored turned), or side 1 would stand on side 2's side of the mark.
    if (!short_point(table, is_own_kickout_table(player, table) ? player.position : index, x, y))
        return;
    turn_table_point(player, table, x, y);
    // The table holds offsets, so the turn has to come before the mark is added; turning the sum
    // would move the mark itself to the other end. Priority 255 puts this above the
    // distance-graded orders.
    post_place(player, match_state.mark.x + x, match_state.mark.y + y, 255);
}

void order_to_set_position(MatchPlayer& player, DataRef table) {
    int32_t x = 0;
    int32_t y = 0;
    if (!table_point(table, player.position, x, y))
        return;
    // Formation tables are stored turned for their team; every other table, the team's current kick-out
    // or defending list included, is written for side 2.
    turn_table_point(player, table, x, y);
    // The search for space starts from the turned point; run before the turn, it would look around
    // the wrong end of the field.
    players::find_open_space(player, x, y);
    post_place(player, x, y, 1);
}

// Scores one direction the carrier might kick in and posts it, so that calls for several
// directions compete in arbitration. Crowding along the first path costs four points a unit, along
// the second half a point.
void order_kick_direction(MatchPlayer& player, uint8_t direction, const GridStep* list_a,
                          const GridStep* list_b) {
    const AiBookkeeping& book = match_state.bookkeeping;
    const bool against_human = facing_human_team(player);
    // Far from the recorded carrier spot most tries are dropped: 200 of the 256 byte values end
    // here. Against a human team difficulty lowers the gate, so at 100 it is 175 and more tries
    // get through.
    if (distance_to(player, book.carrier_spot_x, book.carrier_spot_y) > KICK_SPOT_RANGE) {
        const int32_t gate = against_human ? 200 - difficulty() / 4 : 200;
        if (static_cast<int32_t>(lfsr_random() & 0xFF) < gate)
            return;
    }
    const uint32_t crowd_a = grid_path_count(player, list_a, 1);
    // When both lists are the same the second count is zero, so one path is not charged twice and
    // its open bit earns no extra bonus.
    uint32_t crowd_b = list_a == list_b ? 0 : grid_path_count(player, list_b, 2);
    const int32_t ahead_x = player.x + sin_mul(direction, 1024);
    const int32_t ahead_y = player.y + cos_mul(direction, 1024);
    // A direction whose point 1024 units ahead lies outside the field is not offered at all.
    if (inside_field(clamp16(ahead_x), clamp16(ahead_y)) == 0)
        return;
    if ((crowd_b & 0x1000) != 0)
        crowd_b += 2;
    if ((crowd_b & 0x8000) != 0)
        crowd_b += 1;
    int32_t bonus = 0;
    const bool attacking_half =
        player.side == 2 ? player.x >= 1 && player.x <= 24561 : player.x >= -24561 && player.x <= -1;
    // Bit 0x2000 of a count earns a bonus only in the half the player attacks: 20 for the first
    // path alone, 10 for the second alone, 30 for both.
    if (attacking_half) {
        const bool a_open = (crowd_a & 0x2000) != 0;
        if (a_open)
            bonus = 20;
        if ((crowd_b & 0x2000) != 0)
            bonus = a_open ? 30 : 10;
    }
    // With counts of 3 and 6, both open bits set and the attacking half, this gives 30 - 3 - 12 +
    // 246 = 261. Against a human team at difficulty 60 another 40 is added, making 301.
    int32_t priority = bonus - static_cast<int32_t>((crowd_b >> 1) & 0x3FF) -
                       4 * static_cast<int32_t>(crowd_a & 0x7FF) + 246;
    if (against_human)
        priority += 100 - difficulty();
    // The floor of 1 keeps even a badly crowded direction eligible, because arbitration never
    // picks a priority of 0.
    priority = std::clamp<int32_t>(priority, 1, INT16_MAX);
    post_order(player, CODE_KICK_DIRECTION, 0, direction, 0, 0, static_cast<int16_t>(priority));
}

// Offers a shot at goal when the carrier is in range and no stoppage is counting down. Range grows
// with rating 4: 7680 at 0 and 12800 at 255, with 1280 more for a man under a controller.
void carrier_open_play(MatchPlayer& player) {
    if (match_state.globals.stoppage_countdown != 0)
        return;
    const int32_t kicking = rating(player, 4);
    const int32_t range = 7680 + 5120 * kicking / 255 + (player.controller != 0 ? 1280 : 0);
    if (players::is_in_scoring_range(player, range, player.x, player.y) == 0)
        return;
    const int32_t goal_x = player.side == 2 ? GOAL_LINE_X : -GOAL_LINE_X;
    uint8_t bearing = angle_to(goal_x - player.x, -player.y);
    bearing = players::add_kick_direction_error(player, bearing, 0, 0);
    // The target lies a full range away along the bearing with its error added, so it may fall
    // beyond or beside the goal. The clamp keeps it within 16 bits.
    const int32_t x = std::clamp<int32_t>(player.x + sin_mul(bearing, range), -32767, 32767);
    const int32_t y = std::clamp<int32_t>(player.y + cos_mul(bearing, range), -32767, 32767);
    // Ratings of 200 and 100 give 2650 + 50, plus 0 to 15 at random. Below 18930 units from the
    // centre line this is halved to about 1350, still above the 1001 of a side's first contest
    // order.
    auto priority = static_cast<int16_t>(2 * (kicking + 1125) + rating(player, 5) / 2 +
                                         static_cast<int32_t>(lfsr_random() & 15));
    if (std::abs(int32_t{player.x}) < 18930)
        priority = static_cast<int16_t>(priority / 2);
    post_order(player, CODE_SHOT, 0, 32, static_cast<int16_t>(x), static_cast<int16_t>(y), priority);
}

void order_close_on_player(MatchPlayer& player, const MatchPlayer& other) {
    const int32_t distance = distance_to(player, other.x, other.y);
    if (distance >= CLOSE_RANGE)
        return;
    const int32_t priority = 254 - 254 * distance / 768;
    if (priority > 0)
        post_order(player, CODE_CLOSE_ON, ref_of(other), 0, other.x, other.y, static_cast<int16_t>(priority));
}

// Plans with the man's present speed, or a sixteenth of his speed rating when he stands still. The
// priority is only 1, so almost any other order he is given outranks it.
void order_meet_pass(MatchPlayer& player, const MatchPlayer& other) {
    int32_t speed = player_speed(player);
    if (speed == 0)
        speed = rating(player, 0) / 16;
    int32_t x = 0;
    int32_t y = 0;
    meeting_point(player, other, speed, x, y);
    auto px = static_cast<int16_t>(x);
    auto py = static_cast<int16_t>(y);
    // A moving man's projected point can lie outside the boundary, so it is brought back before it
    // is posted.
    clamp_to_field(px, py);
    post_order(player, CODE_MEET_PASS, ref_of(other), 0, px, py, 1);
}

namespace {

void approach_point(int32_t x, int32_t y, int32_t& px, int32_t& py) {
    const MarkPoint& mark = match_state.mark;
    // The bearing runs from the mark to the target, and adding 128, half of the 256 steps, points
    // directly away from it. The stand is asked for 1792 units back along that line.
    const uint8_t bearing = angle_to(x - mark.x, y - mark.y);
    // Near a goal line or the boundary the walk back stays in the field of play, clear of the mark.
    walk_back_point(mark.x, mark.y, static_cast<uint8_t>(bearing + 128), 1792, px, py);
}

} // namespace

// Aims at the middle of the goal line, y = 0, through the same helper as the order below, so both
// give the same spot for the same target.
void mark_approach_point(int side, int32_t& x, int32_t& y) {
    approach_point(side == 2 ? 24576 : -24576, 0, x, y);
}

void order_to_mark_approach(MatchPlayer& player, int32_t x, int32_t y) {
    int32_t px = 0;
    int32_t py = 0;
    approach_point(x, y, px, py);
    const MatchTeam* team = team_at(player.team);
    OrderState& orders = match_state.orders;
    // Only a computer team moves the rotation on, and only once its man is within 256 units of the
    // spot while the rotation still equals its copy. The order is posted either way, so he keeps
    // walking to the exact point.
    if (team != nullptr && !team_is_human(*team) && distance_to(player, px, py) <= 256 &&
        orders.restart_rotation == orders.restart_rotation_copy)
        advance_restart_rotation();
    post_order(player, CODE_MARK_APPROACH, 0, 0, clamp16(px), clamp16(py), 255);
}

} // namespace orb::match
