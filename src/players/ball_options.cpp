/*
 * Keeps, for players and officials, slots describing ways to meet the ball, and turns a chosen
 * slot into movement and an animation. Planners take a man's slots and fill them; the start
 * functions then read them, pick one and copy it onto the man through apply_option. Both sides
 * share handed_out, which records whose slots may hold data, so that emptying and some of the
 * readers can pass over the rest. A planner that takes slots without marking them has to call
 * note_option_slots_filled afterwards, or its work is ignored by those readers and survives the
 * next emptying. The leap and the aerial contest orders at the end work from the ball and the man
 * alone, without the slots.
 */
#include "players/ball_options.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "match/ball.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/contact_planning.h"
#include "players/locomotion.h"
#include "teams/team_database.h"

namespace orb::players {

using match::MatchPlayer;

// Static storage starts zeroed, so before any planner runs all slots already read as unused.
BallOptionTables ball_option_tables;

namespace {

constexpr uint16_t OPTION_BLOCKING_FLAGS = 0x980; // a one-shot animation, in the air or coasting
// Both of these bits lie inside the blocking mask 0x980, so once apply_option has set them
// players_gate refuses the man a second start until both are cleared again.
constexpr uint16_t OPTION_STARTED_FLAGS = 0x880;
constexpr int32_t CATCH_HEIGHT_LIMIT = 768;
constexpr int32_t DISPOSAL_RANGE = 2048;
constexpr int LEAP_RATING_WORD = 25;
constexpr int32_t DEFAULT_LEAP_RATING = 12;

// Gives the row of the players' tables, or -1 for an official, a bench position or a team index
// out of range. With 18 field positions, team 1 and position 4 give 1 * 18 + 4 = 22. Callers must
// test for -1 before indexing.
int player_index(const MatchPlayer& p) {
    if (match::is_official(p) || p.team_index < 0 || p.team_index >= match::TEAM_COUNT ||
        p.position >= match::FIELD_POSITIONS)
        return -1;
    return p.team_index * match::FIELD_POSITIONS + p.position;
}

bool players_gate(const MatchPlayer& p) {
    return p.option_block == 0 && (p.flags & OPTION_BLOCKING_FLAGS) == 0;
}

// Takes a slot: his facing, his step and speed, the contact animation at the slot's rate.
void apply_option(MatchPlayer& p, const BallOption& o) {
    p.facing = static_cast<uint16_t>(o.facing & 255);
    // The target takes the same value as the facing, so no turn is left pending that would swing
    // him off the slot's line.
    p.target_facing = p.facing;
    // A 16.16 step is split into a signed whole part and an unsigned fraction. The shift rounds
    // down, so the two parts still add up for negative steps: -0.5 is stored as -1 and 0x8000,
    // which is -1 + 0.5.
    p.vel_x = static_cast<int16_t>(o.step_x >> 16);
    p.vel_x_frac = static_cast<uint16_t>(o.step_x & 0xFFFF);
    p.vel_y = static_cast<int16_t>(o.step_y >> 16);
    p.vel_y_frac = static_cast<uint16_t>(o.step_y & 0xFFFF);
    // The length is taken on the 16.16 values, so run_speed is 16.16 too and desired_speed is its
    // whole part. Steps of 3.0 and 4.0 give 327680, and so a desired speed of 5.
    p.run_speed = static_cast<int32_t>(std::lround(std::hypot(double(o.step_x), double(o.step_y))));
    p.desired_speed = static_cast<int16_t>(p.run_speed >> 16);
    set_player_anim(p, o.anim, 0, o.anim_rate);
    p.flags |= OPTION_STARTED_FLAGS;
}

// The used slot whose run ratio plus rate is nearest 2.0; the first of equals.
const BallOption* nearest_to_two(const BallOption* slots, int count) {
    const BallOption* best = nullptr;
    double best_gap = 1000000.0;
    for (int i = 0; i < count; ++i) {
        if (slots[i].used == 0)
            continue;
        // A ratio of 1.0 with a rate of 1.0 is a run at the animation's own speed, played at
        // normal rate, so the distance from 2.0 measures how forced the move is. Ratio 1.5 with
        // rate 1.0 has a gap of 0.5 and loses to 0.9 with 0.9, whose gap is 0.2. The two can also
        // offset each other, as 1.3 with 0.7 does.
        const double gap = std::fabs(slots[i].run_ratio + slots[i].anim_rate - 2.0);
        if (gap < best_gap) {
            best_gap = gap;
            best = &slots[i];
        }
    }
    return best;
}

bool carried() {
    return match::match_state.roles.ball_carrier != match::NO_PLAYER ||
           match::match_state.roles.ball_official != match::NO_PLAYER;
}

} // namespace

namespace {

// The tables are emptied every tick but only a few men fill them: the slots handed out since the last
// emptying are the only ones that can hold anything.
struct HandedOut {
    // Starts true, so the first emptying walks the marks once, finds none set and resets this.
    // After that it is true only when some slots have been marked since the last emptying.
    bool any;
    // One mark covers a man's rows in all four players' tables, so filling his catches also makes
    // his pick-ups, gathers and tap-ons count as handed out.
    bool players[OPTION_INDEXES];
    bool officials[OFFICIAL_INDEXES];
} handed_out = {true, {}, {}};

} // namespace

namespace {

// Where a man's slots of a table lie (null for none), and which entry of `handed_out` covers them.
BallOption* locate_slots(const MatchPlayer& p, OptionTable table, int& n, bool*& mark) {
    BallOptionTables& t = ball_option_tables;
    n = 0;
    mark = nullptr;
    if (table == OptionTable::Official) {
        if (!match::is_official(p))
            return nullptr;
        // The mask keeps the index inside the table, which works only while OFFICIAL_INDEXES is a
        // power of two.
        const int i = p.position & (OFFICIAL_INDEXES - 1);
        n = OFFICIAL_SLOTS;
        mark = &handed_out.officials[i];
        return t.officials[i];
    }
    const int i = player_index(p);
    if (i < 0)
        return nullptr;
    mark = &handed_out.players[i];
    switch (table) {
    case OptionTable::Catch:
        n = CATCH_SLOTS;
        return t.catches[i];
    case OptionTable::Gather:
        n = GATHER_SLOTS;
        return t.gathers[i];
    case OptionTable::Pickup:
        n = PICKUP_SLOTS;
        return t.pickups[i];
    case OptionTable::TapOn:
        n = TAP_ON_SLOTS;
        return t.tap_ons[i];
    // Officials have returned above; this case only completes the switch. The lines after it reset
    // the count and the mark, so that a caller sees the same result as for a man without slots.
    case OptionTable::Official:
        break;
    }
    n = 0;
    mark = nullptr;
    return nullptr;
}

// A man's slots of a table, or null when none were handed out since the last emptying: those hold nothing,
// and most men's are never handed out.
const BallOption* handed_out_slots(const MatchPlayer& p, OptionTable table, int& n) {
    bool* mark = nullptr;
    const BallOption* slots = locate_slots(p, table, n, mark);
    // The count in n is set even when null is returned for an unmarked man, so callers have to
    // test the pointer and not the count.
    return mark != nullptr && !*mark ? nullptr : slots;
}

} // namespace

// The man is marked as soon as the slots are handed over, whether or not the caller then writes to
// them. Use option_slots_to_fill when filling is uncertain, to spare the next emptying a needless
// clear.
BallOption* option_slots(const MatchPlayer& p, OptionTable table, int* count) {
    BallOption* slots = option_slots_to_fill(p, table, count);
    if (slots != nullptr)
        note_option_slots_filled(p, table);
    return slots;
}

// Unlike handed_out_slots, this returns an unmarked man's slots as well, so a non-null result does
// not mean there is an option in them; the reader still has to check used.
const BallOption* peek_option_slots(const MatchPlayer& p, OptionTable table, int* count) {
    return option_slots_to_fill(p, table, count);
}

BallOption* option_slots_to_fill(const MatchPlayer& p, OptionTable table, int* count) {
    int n = 0;
    bool* mark = nullptr;
    BallOption* slots = locate_slots(p, table, n, mark);
    // A man without slots gets a count of 0 here, so a loop over the count does nothing for him.
    if (count != nullptr)
        *count = n;
    return slots;
}

// Call this after writing a slot obtained from option_slots_to_fill. Without the mark,
// handed_out_slots and has_used_slot report the man as having nothing, and clear_ball_option_slots
// leaves the stale option in place for a later tick.
void note_option_slots_filled(const MatchPlayer& p, OptionTable table) {
    int n = 0;
    bool* mark = nullptr;
    if (locate_slots(p, table, n, mark) != nullptr && mark != nullptr) {
        handed_out.any = true;
        *mark = true;
    }
}

void clear_option_slots(const MatchPlayer& p, OptionTable table) {
    int n = 0;
    // Zero bytes make a valid empty slot: used is 0 and both doubles are 0.0. Going through
    // option_slots marks the man, so his rows are cleared once more at the next emptying.
    if (BallOption* slots = option_slots(p, table, &n); slots != nullptr)
        std::memset(static_cast<void*>(slots), 0, sizeof(BallOption) * static_cast<size_t>(n));
}

void clear_ball_option_slots() {
    if (!handed_out.any)
        return;
    BallOptionTables& t = ball_option_tables;
    for (int i = 0; i < OPTION_INDEXES; ++i) {
        if (!handed_out.players[i])
            continue;
        // Each sizeof is that of one man's row, not of the table. With slots of 56 bytes a marked
        // man costs 336 + 56 + 168 + 952 = 1512 bytes, against 54432 for all 36.
        std::memset(static_cast<void*>(t.catches[i]), 0, sizeof t.catches[i]);
        std::memset(static_cast<void*>(t.gathers[i]), 0, sizeof t.gathers[i]);
        std::memset(static_cast<void*>(t.pickups[i]), 0, sizeof t.pickups[i]);
        std::memset(static_cast<void*>(t.tap_ons[i]), 0, sizeof t.tap_ons[i]);
    }
    for (int i = 0; i < OFFICIAL_INDEXES; ++i)
        if (handed_out.officials[i])
            std::memset(static_cast<void*>(t.officials[i]), 0, sizeof t.officials[i]);
    // The marks may be dropped only after the rows have been cleared, since they are the sole
    // record of which rows hold data.
    handed_out = {};
}

void start_best_option_a(MatchPlayer& p) {
    const match::MatchBall& ball = match::match_state.ball;
    if (!players_gate(p) ||
        ((ball.state & match::BALL_AIMED_KICK) != 0 && match::whole(ball.z) > CATCH_HEIGHT_LIMIT))
        return;
    int n = 0;
    const BallOption* slots = handed_out_slots(p, OptionTable::Catch, n);
    if (slots == nullptr)
        return;
    // The first highest rating above 0 wins; with none above 0, slot 0. An unused slot 0 is all zeroes
    // (rate 0, busy flags set: he would stand stalled in it), so then the first highest used slot runs.
    const BallOption* best = &slots[0];
    const BallOption* best_used = nullptr;
    // Starting from 0 means a slot must be rated above 0 to displace slot 0. If slot 0 is used
    // with rating -3 and slot 1 is used with rating 0, slot 0 runs, although best_used points to
    // slot 1. If slot 0 is unused, slot 1 runs.
    int32_t best_rating = 0;
    for (int i = 0; i < n; ++i) {
        if (slots[i].used == 0)
            continue;
        if (best_used == nullptr || slots[i].rating > best_used->rating)
            best_used = &slots[i];
        if (slots[i].rating > best_rating) {
            best = &slots[i];
            best_rating = slots[i].rating;
        }
    }
    if (best_used == nullptr)
        return;
    apply_option(p, best->used != 0 ? *best : *best_used);
}

void start_best_option_b(MatchPlayer& p) {
    const match::MatchState& ms = match::match_state;
    // A low byte above 31 means that at least one of the bits 0x20, 0x40 and 0x80 is set, and any
    // of them rules out a gather.
    if (!players_gate(p) || (ms.ball.state & 0xFF) > 31)
        return;
    const match::PlayerLists& lists = ms.lists;
    const int own = p.ball_distance;
    const MatchPlayer* nearer = nullptr;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* other = match::player_at(lists.player_array[i]);
        if (other == nullptr || other == &p)
            continue;
        if (other->ball_distance < own)
            nearer = other;
        // The list is taken to run from the man nearest the ball outwards, so the first man other
        // than himself settles whether someone is nearer, and the loop ends there.
        break;
    }
    // Nobody nearer, or a team-mate nearer: it is not his to run at.
    if (nearer == nullptr || nearer->team == p.team)
        return;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* other = match::player_at(lists.player_array[i]);
        if (other == nullptr || other == &p)
            continue;
        const int32_t dx = other->x - p.x;
        const int32_t dy = other->y - p.y;
        const int32_t between = match::octagonal_distance(dx, dy);
        // Men as far from him as the ball is, or farther, are passed over; only those closer to
        // him than the ball can stop the start.
        if (between >= own)
            continue;
        if (match::sin_mul(match::angle_to(dx, dy), between) < 192)
            return;
    }
    int n = 0;
    const BallOption* slots = peek_option_slots(p, OptionTable::Gather, &n);
    if (slots == nullptr)
        return;
    if (const BallOption* best = nearest_to_two(slots, n); best != nullptr)
        apply_option(p, *best);
}

void start_best_option_c(MatchPlayer& p) {
    match::MatchTeam* team = match::team_at(p.team);
    if (!players_gate(p) || team == nullptr || team->team_pickup_flag != 0 ||
        (match::match_state.ball.state & match::BALL_AT_REST) == 0)
        return;
    int n = 0;
    const BallOption* slots = handed_out_slots(p, OptionTable::Pickup, n);
    if (slots == nullptr)
        return;
    if (const BallOption* best = nearest_to_two(slots, n); best != nullptr) {
        apply_option(p, *best);
        // Set only after an option has been applied, so a man with no usable slot does not spend
        // his team's turn. While the flag stays set, the test at the top turns his team-mates
        // away, which keeps two of them from going down for the same ball.
        team->team_pickup_flag = 1;
        match::match_state.events.pickup_claimant = match::ref_of(p);
    }
}

void start_best_option_d(MatchPlayer& u) {
    // Only the two started bits hold him back here; option_block and bit 0x100, which players_gate
    // also tests, are not looked at.
    if (u.ai_state != 1 || (u.flags & OPTION_STARTED_FLAGS) != 0)
        return;
    int n = 0;
    const BallOption* slots = peek_option_slots(u, OptionTable::Official, &n);
    if (slots == nullptr)
        return;
    if (const BallOption* best = nearest_to_two(slots, n); best != nullptr)
        apply_option(u, *best);
}

namespace {

constexpr int32_t EARLY_FLIGHT_LANDING = 2560;
constexpr int32_t TAP_ON_CONTEST_RANGE = 512;
constexpr int32_t OWN_DEFENSIVE_END = 12800;
constexpr int32_t RECEIVER_RUN = 7680;
constexpr uint32_t TAP_RECEIVER_RUN = 3;

bool has_used_slot(const MatchPlayer& p, OptionTable table) {
    int n = 0;
    bool* mark = nullptr;
    const BallOption* slots = locate_slots(p, table, n, mark);
    // Slots not handed out since the last emptying hold nothing.
    if (mark != nullptr && !*mark)
        return false;
    // The null test covers a man with no slots at all, whose mark is null too and who therefore
    // gets past the check above.
    for (int i = 0; slots != nullptr && i < n; ++i)
        if (slots[i].used != 0)
            return true;
    return false;
}

// The team-mate a tap goes to runs on along his facing to take it.
void send_tap_receiver(MatchPlayer& m) {
    m.speed_percent = 90;
    update_player_steering(m);
    m.ai_state = 23;
    m.ai_timer = 0;
    if (match::player_speed(m) != 0) {
        m.speed_percent = 90;
        // A turn still under way is finished at once by snapping to the target facing. The turning
        // animation must then go as well: 124 to 128 give way to a run at speed 22, and 121 to 123
        // to the idle stance at speed 0.
        if (m.turn_word != 0) {
            m.turn_word = 0;
            m.facing = m.target_facing;
            m.steer_facing = m.target_facing;
            if (m.anim_index >= 124 && m.anim_index <= 128) {
                set_player_anim(m, TAP_RECEIVER_RUN, 0, 1.0);
                match::set_player_speed(m, 22);
            } else if (m.anim_index >= 121 && m.anim_index <= 123) {
                set_player_anim(m, match::ANIM_IDLE, 0, 1.0);
                match::set_player_speed(m, 0);
            }
        } else {
            // With no turn under way the present facing becomes the target, so he runs straight
            // on.
            m.target_facing = m.facing;
        }
    }
    const auto facing = static_cast<uint8_t>(m.facing);
    // The facing counts 256 to a full turn with sine along x, so facing 64 puts the target 7680
    // further along x and leaves y unchanged.
    m.target_x = match::clamp16(m.x + match::sin_mul(facing, RECEIVER_RUN));
    m.target_y = match::clamp16(m.y + match::cos_mul(facing, RECEIVER_RUN));
    // The offsets are taken from the clamped target, so they agree with target_x and target_y even
    // at the edge of the 16-bit range. The second steering call then works from this new target.
    m.to_target_x = match::clamp16(m.target_x - m.x);
    m.to_target_y = match::clamp16(m.target_y - m.y);
    update_player_steering(m);
}

} // namespace

void start_best_option_e(MatchPlayer& p) {
    const match::MatchState& ms = match::match_state;
    const match::MatchBall& ball = ms.ball;
    if (!players_gate(p) || !has_used_slot(p, OptionTable::TapOn))
        return;
    const bool early_flight = (ball.state & (match::BALL_MOVING | match::BALL_AIMED_KICK)) ==
                                  (match::BALL_MOVING | match::BALL_AIMED_KICK) &&
                              ball.bounce_count == 0;
    if (early_flight &&
        match::octagonal_distance(ball.landing_x - match::whole(ball.x),
                                  ball.landing_y - match::whole(ball.y)) > EARLY_FLIGHT_LANDING)
        return;
    // A free team-mate nearer the ball (or its landing point) who can meet it himself has it.
    const match::PlayerLists& lists = ms.lists;
    // While the kick has yet to bounce, nearness is measured to the landing point, otherwise to
    // the ball. The order and the keys must come from the same pair, because keys[i] belongs to
    // order[i].
    const match::PlayerRef* order = early_flight ? lists.by_aim : lists.player_array;
    const int32_t* keys = early_flight ? lists.aim_keys : lists.ball_keys;
    // If he is not in the list this stays at the maximum, and everyone in it counts as nearer.
    int32_t own = INT32_MAX;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i)
        if (match::player_at(order[i]) == &p)
            own = keys[i];
    // This repeats the height test of start_best_option_a, so a team-mate's catch slot is not
    // counted while that function would refuse to start it.
    const bool high_in_flight =
        (ball.state & match::BALL_AIMED_KICK) != 0 && match::whole(ball.z) > CATCH_HEIGHT_LIMIT;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* other = match::player_at(order[i]);
        if (other == nullptr || other == &p)
            continue;
        // The keys rise along the list, so no one beyond this point is nearer; a man at an equal
        // distance does not take precedence.
        if (keys[i] >= own)
            break;
        if (other->team == p.team && (other->flags & OPTION_BLOCKING_FLAGS) == 0 &&
            ((!high_in_flight && has_used_slot(*other, OptionTable::Catch)) ||
             has_used_slot(*other, OptionTable::TapOn)))
            return;
    }
    if (p.team_index < 0 || p.team_index >= match::TEAM_COUNT)
        return;
    const int o = 1 - p.team_index;
    // The first opponent who passes the filter settles the matter, since each path after the
    // continue returns. With no such opponent in range nothing starts.
    for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot) {
        const MatchPlayer& q = match::team_player(o, slot);
        if (q.off_field != 0 || q.ai_state != 4 || (q.flags & 0x400) != 0 ||
            match::octagonal_distance(q.x - p.x, q.y - p.y) > TAP_ON_CONTEST_RANGE)
            continue;
        // Not from deep in his own defence.
        if ((p.side == 2 && p.x < -OWN_DEFENSIVE_END) || (p.side == 1 && p.x > OWN_DEFENSIVE_END))
            return;
        const int chosen = choose_tap_on_pass(p);
        if (chosen < 0)
            return;
        const TapOnPass& pass = tap_on_passes.entries[chosen];
        MatchPlayer* mate = match::player_at(pass.mate);
        const BallOption* slots = peek_option_slots(p, OptionTable::TapOn);
        if (mate == nullptr || slots == nullptr)
            return;
        p.target_player = pass.mate;
        match::match_state.events.handball_receiver = pass.mate;
        send_tap_receiver(*mate);
        // pass.slot is an index into this man's own tap-on slots, so they must not be emptied
        // between the choice of the pass and this line.
        apply_option(p, slots[pass.slot]);
        return;
    }
}

void start_leap(MatchPlayer& p) {
    constexpr uint32_t LEAP_ANIM = 243;
    const auto facing = static_cast<uint8_t>(p.facing);
    p.vel_x = static_cast<int16_t>(match::sin_mul(facing, 8));
    p.vel_y = static_cast<int16_t>(match::cos_mul(facing, 8));
    // He may have been running with a fractional speed; clearing it makes the take-off exactly the
    // whole-unit velocity set above.
    p.vel_x_frac = p.vel_y_frac = 0;
    const teams::PlayerRecord* record = teams::player_record(p.record);
    // A rating of 0 would put no time in the air; the least leap still leaves the ground.
    const int32_t rating = std::max<int32_t>(
        1, record != nullptr ? teams::rating_word(*record, LEAP_RATING_WORD) : DEFAULT_LEAP_RATING);
    int32_t hands[3] = {};
    get_anim_point(hands[0], hands[1], hands[2], p, LEAP_ANIM, 5, facing, 11);
    // The animation point comes back as x, height, y, so index 1 goes to the height and index 2 to
    // y.
    p.leap_contact_dx = match::clamp16(hands[0]);
    p.leap_contact_z = match::clamp16(hands[1]);
    p.leap_contact_dy = match::clamp16(hands[2]);
    p.flags2 |= 0x1001;
    // The time in the air grows with the rating: 12 gives 12 * 131072 / 42824 = 36 ticks, and 1
    // gives 3. The lower bound of 1 keeps the division below from ever dividing by zero.
    const int64_t air_ticks = std::max<int64_t>(1, (int64_t{rating} << 17) / 42824);
    // The rate is 16.16 frames a tick, chosen to end the animation on landing. A clip of 18 frames
    // over 36 ticks would get 32768, half a frame a tick.
    p.anim_rate = static_cast<int32_t>((int64_t{anim_length_frames(LEAP_ANIM)} << 16) / air_ticks);
    // Both bits of 0x180 are in the option blocking mask, so players_gate starts no ball option
    // for him while they remain set.
    p.flags = static_cast<uint16_t>((p.flags & ~match::PLAYER_FLAG_COASTING) | 0x180);
    set_player_anim(p, LEAP_ANIM, 0, 1.0);
}

void ai_choose_disposal(MatchPlayer& p) {
    const match::MatchState& ms = match::match_state;
    if (carried() || match::ball_free_in_air() == 0)
        return;
    const int32_t landing = match::hypot_int(ms.ball.landing_x - p.x, ms.ball.landing_y - p.y);
    if (landing > DISPOSAL_RANGE)
        return;
    // The nearer the landing point, the higher the priority: 300 at the spot itself, down to 292
    // at the limit of 2048.
    const auto priority = static_cast<int16_t>(300 - (landing >> 8));
    const auto post = [&](uint16_t code, uint32_t argument) {
        match::post_order(p, code, argument, 0, p.x, p.y, priority);
    };
    const uint8_t phase = ms.phase;
    if (phase == 13 || phase == 53) {
        // The chain stops at the first plan that returns 0, so order 67 is posted only when all
        // four plans succeed. The tap target is chosen before posting because the order's argument
        // is read from target_player.
        if (plan_contest_leap(p, 68, nullptr, 0) != 0 && plan_contest_leap(p, 69, nullptr, 0) != 0 &&
            plan_contest_leap(p, 70, nullptr, 0) != 0 && plan_contest_leap(p, 67, nullptr, 1) != 0) {
            choose_tap_target(p);
            post(67, p.target_player);
        }
        return;
    }
    if (phase == 54) {
        if (plan_contest_leap(p, 64, nullptr, 0) == 0 || plan_contest_leap(p, 65, nullptr, 0) == 0 ||
            plan_contest_leap(p, 66, nullptr, 0) == 0)
            return;
        if (plan_contest_leap(p, 63, nullptr, 1) != 0) {
            choose_tap_target(p);
            post(63, p.target_player);
        }
        return;
    }
    const match::MatchTeam* team = match::team_at(p.team);
    const bool computer_team = team != nullptr && team->controller_count == 0;
    // Stays null for a team with a controller, and that switches off the order 71 attempt in
    // try_set for its men.
    MatchPlayer* ahead = computer_team ? match::player_at(match::player_ahead(p)) : nullptr;
    // Tries the man ahead first, then kind_a, then kind_b, and posts the first plan that succeeds.
    // Returning at once is what holds this function to a single order.
    const auto try_set = [&](uint16_t kind_a, uint16_t kind_b) {
        if (ahead != nullptr && plan_contest_leap(p, 71, ahead, 1) != 0) {
            post(71, match::ref_of(*ahead));
            return true;
        }
        for (uint16_t kind : {kind_a, kind_b})
            if (plan_contest_leap(p, kind, nullptr, 1) != 0) {
                post(kind, 0);
                return true;
            }
        return false;
    };
    // A moving man tries the pair 60 and 58 first. If both fail and his speed is below 8 he goes
    // on to 59 and 57, as a standing man does directly; at 8 or more he gives up.
    if (match::player_speed(p) != 0 && try_set(60, 58))
        return;
    if (match::player_speed(p) >= 8)
        return;
    try_set(59, 57);
}

} // namespace orb::players
