#include "players/locomotion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/match_events.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/phase_fade.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "players/anim_clock.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/frame_events.h"
#include "players/order_codes.h"
#include "players/skeleton.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

namespace {

// While the motion step runs, the men sorted by x (as the tick began), so that the contact finders look
// only at those near enough, and how near the middle the posts the men steer round stand.
struct LocomotionState {
    bool indexed = false;
    int count = 0;
    MatchPlayer* by_x[match::MAX_ACTIVE_PLAYERS] = {};
    // One more x for a mark past the last, far to the right.
    int32_t x_keys[match::MAX_ACTIVE_PLAYERS + 1] = {};
    int32_t y_keys[match::MAX_ACTIVE_PLAYERS] = {};
    // The men in x order, as handles kept from tick to tick, and whether they name each man once.
    uint8_t order_refs[match::MAX_ACTIVE_PLAYERS] = {};
    int order_count = 0;
    bool order_distinct = false;
    int32_t posts_low_x = 0; // no post stands nearer the middle than this, less the posts' half-size
    // Each listed man's place in x order by handle, and whether the index holds nobody else within twice
    // the slack of a search's reach of him: while he stays within the slack of his entry, no search from
    // him can find anyone.
    uint8_t place_of_ref[1 + match::MAX_ACTIVE_PLAYERS + match::OFFICIAL_COUNT] = {};
    bool alone[match::MAX_ACTIVE_PLAYERS] = {};
};
LocomotionState locomotion_state;

constexpr int32_t ONE = 65536;
constexpr int32_t FATIGUE_LIMIT = 8160;
constexpr int32_t NEAR_TARGET = 1537;
constexpr int32_t CONTACT_RANGE = 170;
constexpr int32_t PUSH_DISTANCE = 180;
constexpr int32_t SLIDE_DISTANCE = 175;
constexpr int32_t TARGET_SPACING = 241;
constexpr int32_t SQUARE_HALF = 6144;
constexpr int32_t SQUARE_STEP = 384;
constexpr int32_t SQUARE_CORNER = 5888;
constexpr int32_t POST_HALF_SIZE = 128;
// Database values: the acceleration (32-bit attribute at byte 64), the stamina word and the sprint byte.
constexpr int ACCELERATION_ATTRIBUTE = 15;
constexpr int STAMINA_WORD = 24;
constexpr int32_t DEFAULT_ACCELERATION = 15700;
constexpr int32_t DEFAULT_STAMINA = 160;
constexpr int32_t DEFAULT_SPRINT = 160;

bool in_range(uint32_t v, uint32_t low, uint32_t high) {
    return v >= low && v <= high;
}

const teams::PlayerRecord* record_of(const MatchPlayer& p) {
    return teams::player_record(p.record);
}

// The database values of a man's record `r` (null: the defaults).
int32_t stamina_word(const teams::PlayerRecord* r) {
    return r != nullptr ? teams::rating_word(*r, STAMINA_WORD) : DEFAULT_STAMINA;
}

int32_t sprint_byte(const teams::PlayerRecord* r) {
    return r != nullptr ? r->bytes[teams::RECORD_RATING_BYTE] : DEFAULT_SPRINT;
}

int32_t top_speed_of(const MatchPlayer& p) {
    return p.top_speed == 0 ? 1 : p.top_speed;
}

bool is_human(const MatchPlayer& p) {
    return (p.flags & match::PLAYER_FLAG_HUMAN) != 0;
}

[[gnu::noinline]] bool is_fighter(const MatchPlayer& p, match::PlayerRef a, match::PlayerRef b) {
    return (a != match::NO_PLAYER && match::player_at(a) == &p) ||
           (b != match::NO_PLAYER && match::player_at(b) == &p);
}

// Asked for every man every tick; nobody fights nearly always, so that answer costs no call.
inline bool in_scuffle(const MatchPlayer& p) {
    const match::PlayerRef a = match_state.globals.fighters[0];
    const match::PlayerRef b = match_state.globals.fighters[1];
    if (a == match::NO_PLAYER && b == match::NO_PLAYER) [[likely]]
        return false;
    return is_fighter(p, a, b);
}

int team_database_index(const MatchPlayer& p) {
    const match::MatchTeam* team = match::team_at(p.team);
    return team != nullptr && team->db_team != 0 ? static_cast<int>(team->db_team) - 1 : -1;
}

int32_t distance_to_target(const MatchPlayer& p) {
    return match::octagonal_distance(p.to_target_x, p.to_target_y);
}

bool is_moving_gait(uint32_t anim) {
    return anim_kind::is(anim, anim_kind::MOVING_GAIT);
}

// Stride offsets of the moving gaits, key time.
int32_t stride_offset(uint32_t anim) {
    switch (anim) {
    case 1:
        return 349000;
    case 2:
        return 283000;
    case 3:
        return 310000;
    case 4:
        return 370000;
    case 6:
        return 890000;
    case 7:
        return 410000;
    case 8:
        return 340000;
    case 9:
        return 420000;
    default:
        return 0;
    }
}

int32_t anim_length_of(uint32_t anim) {
    return anim < ANIM_SLOTS && anim_table[anim].paf != nullptr
               ? static_cast<int32_t>(anim_length(*anim_table[anim].paf))
               : 0;
}

int32_t fixed_of(int16_t whole, uint16_t fraction) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(whole)) << 16) | fraction);
}

void set_velocity(MatchPlayer& p, int32_t vx, int32_t vy) {
    p.vel_x = static_cast<int16_t>(vx >> 16);
    p.vel_x_frac = static_cast<uint16_t>(vx & 0xFFFF);
    p.vel_y = static_cast<int16_t>(vy >> 16);
    p.vel_y_frac = static_cast<uint16_t>(vy & 0xFFFF);
}

// Moves him by the 16.16 velocity (vx, vy), which the caller has just set as his. A man is held at the
// edge of the field's 16-bit range: past it his position would overflow and wrap him to the other side of
// the world.
[[gnu::always_inline]] inline void add_velocity(MatchPlayer& p, int32_t vx, int32_t vy) {
    const auto step = [](int16_t whole, uint16_t fraction, int32_t v) {
        // The 16.16 values fill 32 bits exactly, so the field's range is the 32-bit range: their sum,
        // held at its ends rather than wrapped.
        int32_t sum = 0;
        if (__builtin_add_overflow(fixed_of(whole, fraction), v, &sum))
            return v < 0 ? INT32_MIN : INT32_MAX;
        return sum;
    };
    const int32_t x = step(p.x, p.x_frac, vx);
    const int32_t y = step(p.y, p.y_frac, vy);
    p.x = static_cast<int16_t>(x >> 16);
    p.x_frac = static_cast<uint16_t>(x & 0xFFFF);
    p.y = static_cast<int16_t>(y >> 16);
    p.y_frac = static_cast<uint16_t>(y & 0xFFFF);
}

void stop_motion(MatchPlayer& p) {
    p.run_speed = 0;
    p.vel_x = p.vel_y = 0;
    p.vel_x_frac = p.vel_y_frac = 0;
    p.move_speed = 0;
}

// Puts `mover` `distance` from `from` on the line from `from` to him, turned by `turn` steps.
void place_from(MatchPlayer& mover, const MatchPlayer& from, int32_t distance, int32_t turn) {
    const uint8_t bearing = static_cast<uint8_t>(match::angle_to(mover.x - from.x, mover.y - from.y) + turn);
    mover.x = match::clamp16(int32_t{from.x} + match::sin_mul(bearing, distance));
    mover.y = match::clamp16(int32_t{from.y} + match::cos_mul(bearing, distance));
}

template <typename Visit> void for_each_listed(Visit visit) {
    const match::PlayerLists& lists = match_state.lists;
    const int count = std::clamp<int>(lists.player_array_count, 0, match::MAX_ACTIVE_PLAYERS);
    for (int i = 0; i < count; ++i)
        if (MatchPlayer* p = match::player_at(lists.player_array[i]))
            visit(*p, i);
}

int32_t signed_turn(uint8_t from, uint8_t to) {
    return static_cast<int8_t>(static_cast<uint8_t>(to - from));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Predicates and finders.

int is_pickup_anim(uint32_t anim) {
    return in_range(anim, 239, 241) ? 1 : 0;
}
int is_kicking_anim(uint32_t anim) {
    return in_range(anim, 21, 24) ? 1 : 0;
}
int is_fight_anim(uint32_t anim) {
    return in_range(anim, 296, 309) ? 1 : 0;
}

int before_fight_contact(const MatchPlayer& p) {
    if (is_fight_anim(p.anim_index) == 0 || anim_table[p.anim_index].events == nullptr)
        return 0;
    const int8_t* list = anim_table[p.anim_index].events;
    int32_t mark_end = -1;
    bool in_marks = false;
    for (int32_t i = 0; list[i] != EVENT_LIST_END; ++i) {
        if (list[i] != 0 && !in_marks) {
            in_marks = true;
        } else if (list[i] == 0 && in_marks) {
            mark_end = i;
            break;
        }
    }
    return mark_end >= 0 && match::whole(p.anim_frame) < mark_end ? 1 : 0;
}

int is_marking_contest_state(uint16_t ai_state) {
    return ai_state >= 57 && ai_state <= 71 ? 1 : 0;
}

int ready_at_mark(const MatchPlayer& p) {
    uint32_t& latch = match_state.phases.lineup_latch;
    if (latch == 0 && is_free_to_act_anim(p.anim_index) != 0 && std::abs(p.x - match_state.mark.x) <= 42 &&
        std::abs(p.y - match_state.mark.y) <= 42)
        latch = 1;
    return latch != 0 ? 1 : 0;
}

bool is_ball_carrier(const MatchPlayer& p) {
    return match::player_at(match_state.roles.ball_carrier) == &p;
}

bool is_holding_official(const MatchPlayer& p) {
    return match::player_at(match_state.roles.ball_official) == &p;
}

MatchPlayer* find_nearest_other_player(const MatchPlayer& p) {
    MatchPlayer* best = nullptr;
    int32_t best_distance = 0;
    for_each_listed([&](MatchPlayer& q, int) {
        if (&q == &p)
            return;
        const int32_t d = match::octagonal_distance(q.x - p.x, q.y - p.y);
        if (best == nullptr || d < best_distance) {
            best = &q;
            best_distance = d;
        }
    });
    return best;
}

MatchPlayer* find_nearest_opponent(const MatchPlayer& p) {
    MatchPlayer* best = nullptr;
    int32_t best_distance = 0;
    for_each_listed([&](MatchPlayer& q, int) {
        if (q.side == p.side)
            return;
        const int32_t d = match::octagonal_distance(q.x - p.x, q.y - p.y);
        if (best == nullptr || d < best_distance) {
            best = &q;
            best_distance = d;
        }
    });
    return best;
}

namespace {

// Men move at most this far in a tick after the index was built.
constexpr int32_t INDEX_SLACK = 96;
constexpr uint8_t NOT_LISTED = 0xFF;

// Also lets every listed man who has not arrived stop waiting: the pass over the list is the same.
void build_contact_index() {
    LocomotionState& s = locomotion_state;
    const match::PlayerLists& lists = match_state.lists;
    const int listed = std::clamp<int>(lists.player_array_count, 0, match::MAX_ACTIVE_PLAYERS);
    // Sorted by x, ties in list order. The list is reordered every tick, so the order is kept as the men's
    // handles. When those name each man once and as many men are listed, each of them still listed proves
    // the list names every man once; the insertion then starts from that order, mostly finds each man in
    // his place already, and the handles before the first place it changes stand as they were.
    // A man's sort key is his x, counted from the least there can be, above his list place (below 256), so
    // that one comparison orders by x and breaks ties by place; key_of holds them by handle.
    constexpr int REFS = 1 + match::MAX_ACTIVE_PLAYERS + match::OFFICIAL_COUNT;
    constexpr int32_t NO_KEY = -1; // below every key
    const auto key = [](const MatchPlayer& q, int place) { return (q.x - INT16_MIN) * 256 + place; };
    int32_t key_of[REFS];
    std::fill(std::begin(key_of), std::end(key_of), NO_KEY);
    int count = 0;
    for (int i = 0; i < listed; ++i) {
        const match::PlayerRef ref = lists.player_array[i];
        MatchPlayer* q = match::player_at(ref);
        if (q == nullptr)
            continue;
        if (q->arrived == 0)
            q->steering_wait = 0;
        ++count;
        key_of[ref] = key(*q, i);
    }
    int32_t keys[match::MAX_ACTIVE_PLAYERS];
    int first_moved = count;
    // Puts `k` among the n sorted before it.
    const auto insert = [&](int n, int32_t k) {
        int j = n;
        for (; j > 0 && keys[j - 1] > k; --j)
            keys[j] = keys[j - 1];
        keys[j] = k;
        first_moved = std::min(first_moved, j);
    };
    bool reuse = s.order_distinct && s.order_count == count;
    if (reuse) {
        int32_t last = NO_KEY;
        for (int k = 0; k < count; ++k) {
            const int32_t next = key_of[s.order_refs[k]];
            if (next > last) {
                keys[k] = next;
                last = next;
                continue;
            }
            if (next == NO_KEY) {
                reuse = false;
                break;
            }
            insert(k, next);
            last = keys[k];
        }
    }
    if (!reuse) {
        int n = 0;
        for (int i = 0; i < listed; ++i)
            if (const MatchPlayer* q = match::player_at(lists.player_array[i]); q != nullptr)
                insert(n++, key(*q, i));
    }
    s.order_count = count;
    s.count = count;
    if (!reuse) {
        first_moved = 0;
        std::fill(std::begin(s.place_of_ref), std::end(s.place_of_ref), NOT_LISTED);
    }
    for (int k = first_moved; k < count; ++k) {
        const match::PlayerRef ref = lists.player_array[keys[k] & 255];
        s.order_refs[k] = static_cast<uint8_t>(ref);
        s.place_of_ref[ref] = static_cast<uint8_t>(k);
        s.by_x[k] = match::player_at(ref);
    }
    // Reordering a distinct order keeps it distinct; a new one is distinct when no handle's place was taken
    // by a later entry.
    if (!reuse) {
        s.order_distinct = true;
        for (int k = 0; k < count; ++k)
            s.order_distinct = s.order_distinct && s.place_of_ref[s.order_refs[k]] == k;
    }
    // From the right, each man is alone until someone within APART on both axes turns up among those
    // after him in x order; the mark past the last ends every scan.
    constexpr int32_t APART = CONTACT_RANGE + 2 * INDEX_SLACK;
    s.x_keys[count] = INT16_MAX + APART + 1;
    for (int k = count - 1; k >= 0; --k) {
        const int32_t x = (keys[k] >> 8) + INT16_MIN;
        const int32_t y = s.by_x[k]->y;
        s.x_keys[k] = x;
        s.y_keys[k] = y;
        bool alone = true;
        for (int j = k + 1; s.x_keys[j] - x <= APART; ++j)
            if (std::abs(s.y_keys[j] - y) <= APART)
                alone = s.alone[j] = false;
        s.alone[k] = alone;
    }
    s.posts_low_x = match::goal_posts_least_along() - POST_HALF_SIZE;
    s.indexed = true;
}

// Calls visit(man, order) for the men whose index entry lies within reach of him in x and in y, where
// order is the man's place in x order (ties in list order). Without an index it visits the listed men,
// numbered in list order. `ref` is his handle.
template <typename Visit> void for_each_near(const MatchPlayer& p, match::PlayerRef ref, Visit visit) {
    const LocomotionState& s = locomotion_state;
    if (!s.indexed) {
        for_each_listed([&](MatchPlayer& q, int i) { visit(q, i); });
        return;
    }
    constexpr int32_t REACH = CONTACT_RANGE + INDEX_SLACK;
    const int32_t low = p.x - REACH;
    const int32_t high = p.x + REACH;
    // The men in reach of x stand together in x order, and his own entry, when he has one, lies among them
    // or a step away, so the run is found from there.
    int first =
        ref < std::size(s.place_of_ref) && s.place_of_ref[ref] != NOT_LISTED ? s.place_of_ref[ref] : 0;
    while (first > 0 && s.x_keys[first - 1] >= low)
        --first;
    while (first < s.count && s.x_keys[first] < low)
        ++first;
    for (int i = first; i < s.count && s.x_keys[i] <= high; ++i)
        if (std::abs(s.y_keys[i] - p.y) <= REACH)
            visit(*s.by_x[i], i);
}

// True when the index shows nobody a search from him could visit; `ref` is his handle.
[[gnu::always_inline]] inline bool alone_in_index(const MatchPlayer& p, match::PlayerRef ref) {
    const LocomotionState& s = locomotion_state;
    if (!s.indexed)
        return false;
    if (ref >= std::size(s.place_of_ref))
        return false;
    const uint8_t k = s.place_of_ref[ref];
    return k != NOT_LISTED && s.by_x[k] == &p && s.alone[k] && std::abs(p.x - s.x_keys[k]) <= INDEX_SLACK &&
           std::abs(p.y - s.y_keys[k]) <= INDEX_SLACK;
}

// The nearest man within the contact range whose bearing lies within a quarter turn of `direction`; of
// men equally near, the first in x order.
[[gnu::noinline]] MatchPlayer* nearest_in_arc(const MatchPlayer& p, match::PlayerRef ref, uint8_t direction,
                                              bool same_height, int32_t* side) {
    MatchPlayer* best = nullptr;
    int32_t best_distance = 0;
    int best_order = 0;
    int32_t best_turn = 0;
    for_each_near(p, ref, [&](MatchPlayer& q, int order) {
        if (&q == &p)
            return;
        const int32_t dx = q.x - p.x;
        const int32_t dy = q.y - p.y;
        if (std::abs(dx) >= CONTACT_RANGE || std::abs(dy) >= CONTACT_RANGE || q.off_field != 0)
            return;
        if (same_height && q.z < 85)
            return;
        const int32_t turn = signed_turn(direction, match::angle_to(dx, dy));
        if (std::abs(turn) > 64)
            return;
        const int32_t d = match::hypot_int(dx, dy);
        if (best == nullptr || d < best_distance || (d == best_distance && order < best_order)) {
            best = &q;
            best_distance = d;
            best_order = order;
            best_turn = turn;
        }
    });
    // Turning the line between them the way the other already lies off his path slides them apart.
    if (side != nullptr)
        *side = best_turn >= 0 ? 3 : -3;
    return best;
}

[[gnu::always_inline]] inline MatchPlayer* nearest_ahead(const MatchPlayer& p, match::PlayerRef ref,
                                                         int32_t* side) {
    if (alone_in_index(p, ref)) {
        if (side != nullptr)
            *side = 3;
        return nullptr;
    }
    return nearest_in_arc(p, ref, static_cast<uint8_t>(p.facing), false, side);
}

[[gnu::always_inline]] inline MatchPlayer* nearest_behind(const MatchPlayer& p, match::PlayerRef ref) {
    if (alone_in_index(p, ref))
        return nullptr;
    return nearest_in_arc(p, ref, static_cast<uint8_t>(p.facing + 128), p.z >= 85, nullptr);
}

} // namespace

MatchPlayer* nearest_player_ahead(const MatchPlayer& p, int32_t* side) {
    return nearest_ahead(p, match::ref_of(p), side);
}

MatchPlayer* nearest_player_behind(const MatchPlayer& p) {
    return nearest_behind(p, match::ref_of(p));
}

// ---------------------------------------------------------------------------------------------------------
// Gaits.

int gait_class(const MatchPlayer& p) {
    // The speed in percent of top speed, compared exactly.
    const int32_t speed = 100 * static_cast<int16_t>(match::player_speed(p));
    const int32_t top = top_speed_of(p);
    if (speed >= 70 * top)
        return 4;
    if (speed >= 50 * top)
        return 3;
    if (speed >= 25 * top)
        return 2;
    if (speed >= top)
        return 1;
    return 0;
}

uint32_t Gait(const MatchPlayer& p) {
    return static_cast<uint32_t>(gait_class(p));
}

void raise_to_gait_floor(MatchPlayer& p, uint32_t anim) {
    if (anim == ANIM_WALK_BACK_REQUEST) {
        p.run_speed = 0;
        return;
    }
    const double percent = static_cast<int16_t>(match::player_speed(p)) * 100.0 / top_speed_of(p);
    uint16_t floor = 0;
    if ((anim == 1 || anim == 6) && percent < 1)
        floor = 8;
    else if ((anim == 2 || anim == 7) && percent < 25)
        floor = 18;
    else if ((anim == 3 || anim == 8) && percent < 50)
        floor = 25;
    else if ((anim == 4 || anim == 9) && percent < 70)
        floor = 25;
    if (floor != 0)
        match::set_player_speed(p, floor);
}

int32_t match_gait_phase(const MatchPlayer& p, uint32_t anim) {
    const int32_t length = anim_length_of(anim);
    if (length <= 0)
        return 0;
    double phase = 0.5;
    const int32_t old_length = anim_length_of(p.anim_index);
    if (is_moving_gait(p.anim_index) && old_length > 0)
        phase = static_cast<double>(key_time(p.anim_frame) - stride_offset(p.anim_index)) / old_length + 0.05;
    int64_t time = stride_offset(anim) + std::llround(length * phase);
    if (time >= length)
        time -= length;
    else if (time < 0)
        time += length;
    time = std::clamp<int64_t>(time, 0, length - 1);
    return static_cast<int32_t>(time * ONE / KEY_TIME_PER_FRAME);
}

namespace {

// The motion's own steps are brought inline into the per-man pass of the tick; the named entry points
// below serve the other callers.
[[gnu::always_inline]] inline void set_gait(MatchPlayer& p) {
    const uint32_t a = p.anim_index;
    if (anim_kind::is(a, anim_kind::WALKING_BACK | anim_kind::SIDESTEP) || a == 193 ||
        (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0)
        return;
    const bool carrier = is_ball_carrier(p);
    if (carrier)
        match::carry_distance_total += p.vel_x;
    const bool with_ball = carrier || is_holding_official(p);
    const int cls = gait_class(p);
    if (cls == 0) {
        if (with_ball) {
            if (a != 5)
                set_player_anim(p, 5, 0, 1.0);
        } else if (a != 0 && !in_range(a, 194, 218)) {
            set_player_anim(p, 0, 0, 1.0);
        }
        return;
    }
    const uint32_t gait = static_cast<uint32_t>(cls) + (with_ball ? 5 : 0);
    if ((p.anim_flags & 4) != 0 || a == gait)
        return;
    const int32_t frame = match_gait_phase(p, gait);
    // The carrier's request is turned into its with-ball gait as it starts; an official holding the ball
    // is no carrier, so he asks for his with-ball gait himself.
    set_player_anim(p, carrier ? static_cast<uint32_t>(cls) : gait, 0, 1.0);
    if (p.anim_index == gait) {
        p.anim_frame = frame;
        if (match::AnimSlots* slots = anim_slots_of(p))
            set_anim_slot(*slots, static_cast<int32_t>(p.anim_index), key_time(frame), 0, 2);
    }
}

} // namespace

void set_gait_anim(MatchPlayer& p) {
    set_gait(p);
}

// ---------------------------------------------------------------------------------------------------------
// Attributes.

int32_t attribute_scaled(const MatchPlayer& p, int32_t v, int kind) {
    if (match::is_official(p))
        return v;
    // Nobody faces a human side while neither side has a controller.
    const bool any_human =
        (match_state.teams[0].controller_count | match_state.teams[1].controller_count) != 0;
    if (any_human && match::facing_human_team(p))
        v = static_cast<int32_t>(
            std::lround(static_cast<double>(v) * (teams::match_settings.difficulty / 2 + 80) / 100.0));
    const uint8_t* b = p.condition;
    // Unworn (every byte 0) scales by 255 / 255: the value as it is.
    uint64_t worn = 0;
    static_assert(sizeof p.condition == sizeof worn);
    std::memcpy(&worn, b, sizeof worn);
    if (worn == 0)
        return v;
    int32_t c = 0;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
        c = (b[3] + b[4]) / 2;
        break;
    case 4:
    case 5:
        c = (b[2] + 2 * b[6] + b[5]) / 4;
        break;
    case 6:
        c = (b[1] + b[6] + b[5] + b[2]) / 4;
        break;
    case 7:
        c = (b[1] + b[5] + b[4] + b[3] + b[2]) / 5;
        break;
    case 8:
    case 11:
    case 12:
        c = (b[1] + b[5] + b[2]) / 3;
        break;
    case 10:
        c = (b[0] + b[7]) / 2;
        break;
    default:
        c = 0;
        break;
    }
    return static_cast<int32_t>(static_cast<int64_t>(c ^ 255) * v / 255);
}

namespace {

// The common answer of attribute_scaled without the call: officials, and unworn men while nobody faces a
// human side, keep the value as it is.
[[gnu::always_inline]] inline int32_t scaled(const MatchPlayer& p, int32_t v, int kind) {
    if (match::is_official(p))
        return v;
    uint64_t worn = 0;
    std::memcpy(&worn, p.condition, sizeof worn);
    if (worn == 0 && (match_state.teams[0].controller_count | match_state.teams[1].controller_count) == 0)
        return v;
    return attribute_scaled(p, v, kind);
}

[[gnu::always_inline]] inline int32_t acceleration_of(const MatchPlayer& p, const teams::PlayerRecord* r) {
    const int32_t base =
        r != nullptr ? teams::player_attribute(*r, ACCELERATION_ATTRIBUTE) : DEFAULT_ACCELERATION;
    return scaled(p, base, 11);
}

} // namespace

int32_t acceleration_step(const MatchPlayer& p) {
    return acceleration_of(p, record_of(p));
}

// ---------------------------------------------------------------------------------------------------------
// The restart square.

void keep_out_of_square(MatchPlayer& p) {
    const match::DataRef table = match::FORMATION_TABLE_REF + static_cast<match::DataRef>(p.team_index & 1);
    int32_t x = 0;
    int32_t y = 0;
    if (!match::table_point(table, p.position, x, y))
        return;
    if (std::abs(x) >= SQUARE_HALF || std::abs(y) >= SQUARE_HALF) {
        match::order_to_position_plain(p, table);
        return;
    }
    auto round_step = [](int32_t v) {
        const int32_t r =
            static_cast<int32_t>(std::lround(v / static_cast<double>(SQUARE_STEP))) * SQUARE_STEP;
        return std::clamp(r, -SQUARE_CORNER, SQUARE_CORNER);
    };
    // Onto the nearer edge; then along it, away from the corners.
    const bool on_x_edge = std::abs(x) >= std::abs(y);
    int32_t along = on_x_edge ? round_step(y) : round_step(x);
    const int32_t edge = (on_x_edge ? x : y) < 0 ? -SQUARE_HALF : SQUARE_HALF;
    auto crowd = [&](int32_t a) {
        const int32_t sx = on_x_edge ? edge : a;
        const int32_t sy = on_x_edge ? a : edge;
        int count = 0;
        for_each_listed([&](MatchPlayer& q, int) {
            if (&q != &p && std::abs(q.target_x - sx) <= 192 && std::abs(q.target_y - sy) <= 192)
                ++count;
        });
        return count;
    };
    const int32_t direction = along >= 0 ? -1 : 1;
    // One lap of the edge at most: a full edge leaves him where the fewest targets are.
    const int positions = 2 * SQUARE_CORNER / SQUARE_STEP + 1;
    int32_t best = along;
    int best_count = crowd(along);
    int32_t a = along;
    int32_t step = direction * SQUARE_STEP;
    for (int k = 0; k < 2 * positions && best_count > 0; ++k) {
        a += step;
        if (a > SQUARE_CORNER || a < -SQUARE_CORNER) {
            step = -step;
            a += 2 * step;
            if (a > SQUARE_CORNER || a < -SQUARE_CORNER)
                break;
        }
        const int count = crowd(a);
        if (count < best_count) {
            best = a;
            best_count = count;
        }
    }
    along = best;
    const int32_t sx = on_x_edge ? edge : along;
    const int32_t sy = on_x_edge ? along : edge;
    match::post_order(p, ORDER_GO, 0, 0, match::clamp16(sx), match::clamp16(sy), 255);
}

// ---------------------------------------------------------------------------------------------------------
// Wanted speeds.

namespace {

// Ticks until the predicted ball first falls to a height; 0 when it never does.
int32_t ticks_until_ball_falls_to(int32_t height) {
    const auto& prediction = match::ball_flight.ball_prediction;
    for (int step = 1; step < match::PREDICTION_STEPS; ++step)
        if (prediction[step][1] < prediction[step - 1][1] && match::whole(prediction[step][1]) <= height)
            return step;
    return 0;
}

int32_t percent_to_reach_in(const MatchPlayer& p, int32_t ticks) {
    const int32_t d = distance_to_target(p);
    const int32_t per_tick = d / std::max(ticks, 1);
    return std::min<int32_t>(100, per_tick * 100 / top_speed_of(p));
}

void start_sprint(MatchPlayer& p) {
    p.sprint_ticks =
        static_cast<int16_t>(attribute_scaled(p, 50 + static_cast<int32_t>(match::lfsr_random() & 31), 12));
}

uint16_t wanted_speed(MatchPlayer& p, uint16_t current) {
    const uint8_t phase = match_state.phase;
    if ((phase == 58 || phase == 59 || phase == 61 || phase == 63 || phase == 65 || phase == 67 ||
         phase == 69 || phase == 71))
        return 400;
    const uint16_t state = p.ai_state;
    if (state < 2 || state > 87)
        return 90;
    switch (state) {
    case 2:
    case 4:
    case 5: {
        const int index = team_database_index(p);
        const match::MatchTeam* team = match::team_at(p.team);
        if ((index == 0 || index == 6 || index == 12 || index == 13) && team != nullptr &&
            !match::team_is_human(*team) && p.sprint_ticks <= 0 && p.sprint_cooldown <= 0)
            start_sprint(p);
        return 90;
    }
    case 6:
    case 7:
        if (phase == 1)
            return 80;
        if (phase >= 60 && phase <= 72 && phase % 2 == 0)
            return match_state.roles.ball_carrier != match::NO_PLAYER ? 100 : 80;
        return 100;
    case 48: {
        const match::MatchTeam* team = match::team_at(p.team);
        const int plan = team != nullptr ? team->plan.number : 0;
        const bool role = match::ref_of(p) == match_state.roles.ball_designated_player;
        const match::MatchBall& ball = match_state.ball;
        if (plan == 1) {
            if (role)
                return 70;
            return match::whole(ball.z) > 1024 || ball.vz < 0 ? 90 : 10;
        }
        if (plan == 2) {
            const int32_t n = ticks_until_ball_falls_to(768);
            if (n < 1) {
                const MatchPlayer* runner = match::player_at(match_state.roles.ball_designated_player);
                return runner != nullptr && runner->z > 0 ? 70 : 25;
            }
            return static_cast<uint16_t>(percent_to_reach_in(p, n));
        }
        return 70;
    }
    case 53:
        return 25;
    case 80: {
        const int32_t n = ticks_until_ball_falls_to(1536);
        return n >= 1 ? static_cast<uint16_t>(percent_to_reach_in(p, n)) : 35;
    }
    case 87:
        return current;
    default:
        return 90;
    }
}

} // namespace

void set_wanted_speeds() {
    const bool fast = match::fade_pending() && match::loop_events.view_transition_active() == 0;
    for_each_listed([&](MatchPlayer& p, int) {
        if (fast) {
            p.speed_percent = 400;
            return;
        }
        if (p.position >= match::FIELD_POSITIONS && p.position < match::TEAM_SLOTS) {
            p.speed_percent = match_state.phase == 52 ? 200 : 100;
            return;
        }
        if (is_human(p) && (p.flags2 & match::FLAGS2_DIRECT_CONTROL) == 0) {
            if (p.sprint_ticks <= 0)
                p.speed_percent = 90;
            return;
        }
        if (p.off_field != 0)
            return;
        p.speed_percent = wanted_speed(p, p.speed_percent);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Steering: the speed and velocity the man wants.

namespace {

bool ball_in_flight() {
    const match::MatchBall& ball = match_state.ball;
    return (ball.state & match::BALL_MOVING) != 0 && (ball.flags & match::BALL_FLAG_HELD) == 0 &&
           match_state.roles.ball_carrier == match::NO_PLAYER;
}

// What the match phase does to the speed a man wants, one look-up for every rule: everyone runs at the
// first official's top speed; a fighter of the scuffle runs at 18; the speed is scaled by the man's wear
// and by a human side facing him. The men who walk to the toss go at their own pace.
enum : uint8_t { OFFICIALS_PACE = 1, SCUFFLE_PACE = 2, SCALED_SPEED = 4 };
constexpr auto PHASE_SPEED_RULES = [] {
    std::array<uint8_t, 256> rules{};
    rules[10] = rules[37] = rules[47] = OFFICIALS_PACE;
    rules[3] = SCUFFLE_PACE;
    rules[1] = rules[41] = rules[45] = SCALED_SPEED;
    return rules;
}();

// The cap on the speed percentage by the size of the turn he has still to make (0..128 steps, in bands of
// 16). Indexed by his facing less his wanted heading as a byte, so that the size need not be worked out.
constexpr auto TURN_CAP = [] {
    constexpr int16_t caps[9] = {1000, 70, 55, 55, 35, 35, 35, 25, 10};
    std::array<int16_t, 256> by_turn{};
    for (int t = 0; t < 256; ++t)
        by_turn[static_cast<size_t>(t)] = caps[(t < 128 ? t : 256 - t) / 16];
    return by_turn;
}();

// The cap for a man `d` from his target. Only the men near their target slow down, so the distance is
// looked at first.
[[gnu::always_inline]] inline int32_t speed_cap_at(const MatchPlayer& p, int32_t percent, int32_t d) {
    if (d >= 1536)
        return percent;
    if (p.waypoint != 0 || p.ai_state == 80)
        return percent;
    if (!match::is_official(p) && in_scuffle(p))
        return percent;
    if (p.ai_state == 2 || p.ai_state == 4) {
        const int index = team_database_index(p);
        if (index != 4 && index != 7 && index != 8 && index != 11)
            return percent;
    }
    return std::min(percent, 20 + 10 * (d / 220));
}

} // namespace

int32_t speed_cap_by_distance(const MatchPlayer& p, int32_t percent) {
    return speed_cap_at(p, percent, distance_to_target(p));
}

void update_player_steering(MatchPlayer& p) {
    if (p.ai_state == 23)
        return;
    const int32_t distance = distance_to_target(p);
    if (distance < NEAR_TARGET)
        p.flags2 |= match::FLAGS2_NEAR_TARGET;
    else
        p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_NEAR_TARGET);
    if (distance == 0) {
        p.desired_vel_x = p.desired_vel_y = 0;
        p.steering_words[0] = p.steering_words[1] = 0;
        p.desired_speed = 0;
        return;
    }
    const uint8_t rules = PHASE_SPEED_RULES[match_state.phase];
    int32_t top = top_speed_of(p);
    if ((rules & OFFICIALS_PACE) != 0)
        top = match::official(0).top_speed;
    else if ((rules & SCUFFLE_PACE) != 0 && in_scuffle(p))
        top = 18;
    int32_t percent = speed_cap_at(p, p.speed_percent, distance);
    percent = std::min(percent, int32_t{TURN_CAP[static_cast<uint8_t>(p.facing - p.steer_facing)]});

    // The speed as 16.16, held to 32 bits: its whole part then always fits the 16-bit desired speed. The
    // speeds (0..65535) and the percentage (0..1000) are never negative, so neither is the quotient.
    const auto share = [percent](uint32_t speed) {
        const uint64_t value = (uint64_t{speed} << 16) * static_cast<uint32_t>(percent) / 100;
        return static_cast<int32_t>(std::min<uint64_t>(value, std::numeric_limits<int32_t>::max()));
    };
    int32_t s = 0;
    if (p.ai_state == 87 && ball_in_flight()) {
        s = match::from_whole(p.desired_speed);
    } else if (match_state.motion.disposal_pending == 0) {
        if ((rules & SCALED_SPEED) != 0)
            s = scaled(p, share(static_cast<uint32_t>(top)), 4);
        else
            s = share(static_cast<uint32_t>(top));
    } else {
        s = share(25);
    }
    if ((p.flags & match::PLAYER_FLAG_KEEP_SPEED) == 0)
        p.desired_speed = static_cast<int16_t>(match::whole(s));
    if (p.ai_state == 55 || p.ai_state == 56) {
        if (const MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier))
            p.desired_speed =
                static_cast<int16_t>(std::max<int32_t>(carrier->top_speed, carrier->desired_speed));
    }
    if (p.ai_state == 55 || p.ai_state == 56 || p.ai_state == 87)
        s = match::from_whole(p.desired_speed);
    // The finer table: this velocity is the one kept in full 16.16.
    const int32_t fine = static_cast<uint8_t>(p.facing) * 64;
    const int32_t vx = match::sin_fine(fine, s);
    const int32_t vy = match::cos_fine(fine, s);
    p.desired_vel_x = static_cast<int16_t>(vx >> 16);
    p.steering_words[0] = static_cast<uint16_t>(vx & 0xFFFF);
    p.desired_vel_y = static_cast<int16_t>(vy >> 16);
    p.steering_words[1] = static_cast<uint16_t>(vy & 0xFFFF);
}

// ---------------------------------------------------------------------------------------------------------
// Motion.

namespace {

// `distance` is his distance to target and `r` his record, as the caller found them.
[[gnu::always_inline]] inline void accelerate(MatchPlayer& p, int32_t distance,
                                              const teams::PlayerRecord* r) {
    const uint32_t a = p.anim_index;
    if (a == 193)
        return;
    // The walk-backs and sidesteps carry him by their own root motion; the two first sidesteps leave his
    // speed as it was.
    if (moves_by_root_only(a)) {
        if (a != 145 && a != 146)
            stop_motion(p);
        return;
    }
    if ((p.flags & match::PLAYER_FLAGS_OUT_OF_PLAY) != 0 || (p.flags2 & match::FLAGS2_STEP_BY_RATE) != 0) {
        if ((p.flags2 & match::FLAGS2_STEP_BY_RATE) != 0 || (p.flags & match::PLAYER_FLAG_COASTING) != 0)
            --p.leap_ticks[0];
        if ((p.flags2 & match::FLAGS2_STEP_BY_RATE) != 0 || (p.flags & match::PLAYER_FLAG_AIRBORNE) != 0) {
            int32_t vz = fixed_of(p.vel_z, p.vel_z_frac) - 42824;
            int32_t z = fixed_of(p.z, p.z_frac) + vz - 21412;
            if (z < 0) {
                p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_JUMP);
                p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_AIRBORNE);
                p.ai_state = 0;
                z = 0;
                vz = 0;
                p.z = 0;
                p.z_frac = 0;
                p.vel_z = 0;
                p.vel_z_frac = 0;
                if (match::ref_of(p) == match_state.roles.set_kicker) {
                    int16_t mx = match_state.mark.x;
                    int16_t my = match_state.mark.y;
                    match::clamp_to_field(mx, my);
                    p.x = mx;
                    p.y = my;
                    p.x_frac = p.y_frac = 0;
                    p.arrived = 0;
                }
                p.target_x = p.x;
                p.target_y = p.y;
                return;
            }
            p.z = static_cast<int16_t>(z >> 16);
            p.z_frac = static_cast<uint16_t>(z & 0xFFFF);
            p.vel_z = static_cast<int16_t>(vz >> 16);
            p.vel_z_frac = static_cast<uint16_t>(vz & 0xFFFF);
        }
        add_velocity(p, fixed_of(p.vel_x, p.vel_x_frac), fixed_of(p.vel_y, p.vel_y_frac));
        return;
    }
    // A distance is never negative: a sixteenth of it is a shift.
    const int32_t reach = distance >> 4;
    p.desired_speed = static_cast<int16_t>(std::min<int32_t>(p.desired_speed, reach));
    // His acceleration less his tiredness, asked only when his speed changes. Never below nothing: a
    // tiredness beyond his acceleration would speed up a man slowing down, and without end.
    const auto acceleration_left = [&p, r] {
        int32_t step = acceleration_of(p, r);
        if (p.ai_state != 55 && p.ai_state != 56)
            step -= p.fatigue;
        return std::max(step, 0);
    };
    const int32_t desired = static_cast<int32_t>(p.desired_speed) << 16;
    p.run_speed = std::min(p.run_speed, reach << 16);
    if (p.run_speed < desired) {
        const int32_t step = acceleration_left();
        int32_t rise = 0;
        if (p.ai_state == 23)
            rise = step * 8;
        else if (is_human(p) || p.sprint_ticks > 0 || p.ai_state == 55 || p.ai_state == 56)
            rise = step * 4;
        else if (!in_scuffle(p))
            rise = step * 6 / 10;
        else
            rise = step * 2;
        if (p.run_speed < ONE && p.desired_speed >= 4)
            p.run_speed = desired / 4;
        p.run_speed = std::min(p.run_speed + rise, desired);
    } else if (p.run_speed > desired) {
        const int32_t step = acceleration_left();
        int32_t fall = step * 2;
        if ((p.flags2 & match::FLAGS2_NEAR_TARGET) != 0)
            fall = step * 8;
        else if (is_human(p))
            fall = step * 4;
        p.run_speed = std::max(p.run_speed - fall, desired);
    }
    const int32_t vx = match::sin_mul(static_cast<uint8_t>(p.facing), p.run_speed);
    const int32_t vy = match::cos_mul(static_cast<uint8_t>(p.facing), p.run_speed);
    set_velocity(p, vx, vy);
    const int32_t speed = static_cast<int16_t>(match::player_speed(p));
    p.move_speed = static_cast<int16_t>(speed);
    const int32_t stamina = stamina_word(r);
    if (speed < 9) {
        p.fatigue = static_cast<int16_t>(std::max(0, p.fatigue - (stamina + 1) / 8));
    } else {
        // A shift of 31 or more leaves nothing to add.
        const int32_t shift = (stamina + 1) / 4 + 2;
        const int32_t rise = shift >= 0 && shift < 31 ? speed >> shift : 0;
        p.fatigue = static_cast<int16_t>(std::min(FATIGUE_LIMIT, p.fatigue + rise));
    }
    add_velocity(p, vx, vy);
}

} // namespace

void accelerate_player(MatchPlayer& p) {
    accelerate(p, distance_to_target(p), record_of(p));
}

uint8_t avoid_obstacles(const MatchPlayer& p, uint8_t heading) {
    if ((p.flags & match::PLAYER_FLAGS_OUT_OF_PLAY) != 0)
        return heading;
    const LocomotionState& s = locomotion_state;
    if (s.indexed && std::abs(p.x) < s.posts_low_x)
        return heading;
    int32_t posts[8][2];
    match::goal_post_points(posts);
    for (const auto& post : posts) {
        const int32_t dx = p.x - post[0];
        const int32_t dy = p.y - post[1];
        if (std::abs(dx) > POST_HALF_SIZE || std::abs(dy) > POST_HALF_SIZE)
            continue;
        const uint8_t away = match::angle_to(dx, dy);
        // Round the post on the side he is already heading for.
        const int32_t turn = signed_turn(away, heading);
        return static_cast<uint8_t>(away + (turn >= 0 ? 48 : -48));
    }
    return heading;
}

namespace {

// The facing a turn animation leaves: the start facing advanced by the animation's root rotation at the
// frame reached.
uint16_t turn_end_facing(uint32_t anim, int32_t frame, uint8_t facing) {
    const int32_t yaw = get_anim_heading_at(anim, match::whole(frame));
    return static_cast<uint16_t>((facing + static_cast<int32_t>(std::lround(yaw / 64.0))) & 255);
}

// `distance` is his distance to target, as the caller found it.
[[gnu::always_inline]] inline void turn(MatchPlayer& p, int32_t distance) {
    if ((p.flags & match::PLAYER_FLAGS_BUSY) != 0)
        return;
    const int32_t speed = static_cast<int16_t>(match::player_speed(p));
    uint8_t h = static_cast<uint8_t>(p.steer_facing);
    // A man rounds a post he runs at; standing beside one he turns freely, or he could never face a ball
    // lying against it.
    // Far from both goals' posts (as the index found them this tick) there is nothing to round.
    const LocomotionState& s = locomotion_state;
    if (!match::is_official(p) && speed != 0 && !(s.indexed && std::abs(p.x) < s.posts_low_x))
        h = avoid_obstacles(p, h);
    const uint8_t facing = static_cast<uint8_t>(p.facing);
    const int32_t t = signed_turn(facing, h);
    // Already facing his way and in no turn animation: nothing below would turn him (his facing is kept
    // to its 256 steps as a turn leaves it).
    if (t == 0 && p.turn_word == 0) {
        p.facing = facing;
        return;
    }
    const int32_t at = std::abs(t);
    const uint32_t a = p.anim_index;
    if (!is_human(p) && p.turn_word == 0 && (p.flags & match::PLAYER_FLAG_ONE_SHOT) == 0 &&
        is_walking_back_anim(a) == 0) {
        uint32_t turn = 0;
        if (speed >= 23) {
            if (at > 24 && at < 40 && distance >= 1281)
                turn = t >= 0 ? 125 : 124;
            else if (at > 56 && at < 72 && distance >= 769)
                turn = t >= 0 ? 127 : 126;
            else if (at >= 105 && distance >= 2560)
                turn = 128;
        } else if (speed == 0) {
            if (at > 56 && at < 72)
                turn = t >= 0 ? 122 : 121;
            else if (at >= 113)
                turn = 123;
        }
        if (turn != 0 && anim_table[turn].paf != nullptr) {
            set_player_anim(p, turn, 0, 1.0);
            p.turn_word = 1;
            p.flags |= match::PLAYER_FLAG_ONE_SHOT;
            return;
        }
    }
    if (p.turn_word != 0) {
        const bool wide = a == 123 || a == 128;
        const bool quarter = a == 121 || a == 122 || a == 126 || a == 127;
        if ((wide && at < 96) || (quarter && at < 56)) {
            p.facing = turn_end_facing(a, p.anim_frame, facing);
            p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_ONE_SHOT);
            p.turn_word = 0;
            return;
        }
        // The animation turns him; its end event sets his facing.
        return;
    }
    // Slower men turn faster; a sprinter still turns.
    int32_t m = 7 - 6 * speed / top_speed_of(p);
    m = std::max(m, 1);
    if (p.arrived == 0 && distance < 1280)
        m += (1280 - distance) / 128;
    if (is_human(p))
        m *= 2;
    const int32_t move = std::clamp(t, -m, m);
    p.facing = static_cast<uint16_t>((facing + move) & 255);
}

[[gnu::always_inline]] inline void move_man(MatchPlayer& p) {
    // Nothing here moves him or his target before the speed step: one look at each serves the tick.
    const teams::PlayerRecord* record = record_of(p);
    const int32_t distance = distance_to_target(p);
    const int32_t own_sprint = sprint_byte(record);
    if (p.sprint_ticks > 0) {
        if (p.sprint_stamina > 0)
            --p.sprint_stamina;
    } else if (p.sprint_stamina < own_sprint) {
        ++p.sprint_stamina;
    } else if (p.sprint_stamina > own_sprint) {
        --p.sprint_stamina;
    }
    if (match_state.phase == 1) {
        if (p.sprint_cooldown > 0) {
            --p.sprint_cooldown;
        } else if (p.sprint_ticks > 0) {
            --p.sprint_ticks;
            const match::MatchTeam* team = match::team_at(p.team);
            const match::MatchTeam* other = team != nullptr ? match::team_at(team->opponent) : nullptr;
            const bool human_team = team != nullptr && match::team_is_human(*team);
            const bool human_other = other != nullptr && match::team_is_human(*other);
            const int32_t difficulty = teams::match_settings.difficulty;
            if (p.sprint_ticks > 0) {
                int32_t percent =
                    human_team ? (human_other ? 110 : 125 - difficulty / 5) : 100 + difficulty / 5;
                if (is_human(p))
                    percent += 10;
                p.speed_percent = static_cast<uint16_t>(percent);
            } else {
                p.sprint_cooldown =
                    static_cast<int16_t>(317 - stamina_word(record) +
                                         (is_human(p) ? 0 : static_cast<int32_t>(match::lfsr_random() & 7)));
                if (is_human(p))
                    p.speed_percent = is_ball_carrier(p) ? 70 : 90;
            }
        }
    }
    turn(p, distance);
    if (p.turn_word == 0 && p.ai_state != 9) {
        if ((p.flags & match::PLAYER_FLAG_LANDED_STANDING) == 0)
            accelerate(p, distance, record);
        if (match::fade_pending()) {
            const int32_t dx = p.x - p.target_x;
            const int32_t dy = p.y - p.target_y;
            if (match::hypot_int(dx, dy) > 512) {
                const uint8_t toward = match::angle_to(dx, dy);
                p.x = match::clamp16(p.target_x + match::sin_mul(toward, 256));
                p.y = match::clamp16(p.target_y + match::cos_mul(toward, 256));
            }
        }
    }
    set_gait(p);
}

} // namespace

uint8_t turn_end_heading(const MatchPlayer& p) {
    return static_cast<uint8_t>(
        turn_end_facing(p.anim_index, match::from_whole(std::max(anim_length_frames(p.anim_index) - 1, 0)),
                        static_cast<uint8_t>(p.facing)));
}

void end_turn(MatchPlayer& p) {
    p.facing = turn_end_heading(p);
    p.turn_word = 0;
}

void turn_player(MatchPlayer& p) {
    turn(p, distance_to_target(p));
}

void update_player_motion(MatchPlayer& p) {
    move_man(p);
}

// ---------------------------------------------------------------------------------------------------------
// Contact.

namespace {

bool contests_ball(const MatchPlayer& q) {
    const uint32_t a = q.anim_index;
    return is_pickup_anim(a) != 0 || in_range(a, 54, 62) || a == 142 || a == 143 || q.ai_state == 23;
}

bool in_moving_anim(uint32_t a) {
    return anim_kind::is(a, anim_kind::MOVING);
}

void slow_by_squareness(MatchPlayer& p, const MatchPlayer& other) {
    const uint8_t bearing = match::angle_to(other.x - p.x, other.y - p.y);
    const int32_t n = match::angle_difference(bearing, static_cast<uint8_t>(p.facing)) / 16;
    static constexpr int32_t CAPS[4] = {0, 8, 18, 25};
    const int32_t cap = n < 4 ? CAPS[n] : 40;
    const int32_t step = acceleration_step(p);
    const int32_t speed = static_cast<int16_t>(match::player_speed(p));
    if (n < 5 && speed > cap)
        p.run_speed = std::max(p.run_speed - (5 - n) * step, cap << 16);
    else if (n > 5 && speed < 40)
        p.run_speed = std::min(p.run_speed + (n - 5) * step, 40 << 16);
}

// The contact step of a man whose handle the caller knows.
[[gnu::always_inline]] inline void resolve_contact(MatchPlayer& p, match::PlayerRef ref) {
    if (p.off_field != 0 || (p.flags2 & match::FLAGS2_HELD) != 0 ||
        (p.flags & match::PLAYER_FLAG_COASTING) != 0 || !in_moving_anim(p.anim_index) ||
        is_free_to_act_anim(p.anim_index) != 0)
        return;
    const bool walking_back = is_walking_back_anim(p.anim_index) != 0;
    int32_t side = 0;
    MatchPlayer* other = walking_back ? nearest_behind(p, ref) : nearest_ahead(p, ref, &side);
    if (other == nullptr || match::hypot_int(other->x - p.x, other->y - p.y) >= CONTACT_RANGE) {
        p.side_step = 0;
        return;
    }
    switch (other->anim_index) {
    case 332:
    case 335:
    case 338:
    case 341:
    case 344:
    case 347:
    case 350:
    case 353:
        if (other->z > 0) {
            p.side_step = 0;
            return;
        }
        break;
    default:
        break;
    }
    if (p.side_step == 0) {
        if (side == 0)
            side = signed_turn(static_cast<uint8_t>(p.facing),
                               match::angle_to(other->x - p.x, other->y - p.y)) >= 0
                       ? 3
                       : -3;
        p.side_step = side;
    }
    if (walking_back) {
        place_from(*other, p, PUSH_DISTANCE, 0);
        p.side_step = 0;
        return;
    }
    if (contests_ball(*other)) {
        if (contests_ball(p) && p.ball_distance < other->ball_distance)
            place_from(*other, p, PUSH_DISTANCE, 0);
        else
            place_from(p, *other, PUSH_DISTANCE, 0);
        return;
    }
    if ((p.flags & (match::PLAYER_FLAG_ONE_SHOT | match::PLAYER_FLAG_COASTING)) == 0 &&
        is_free_to_act_anim(other->anim_index) == 0) {
        slow_by_squareness(p, *other);
        slow_by_squareness(*other, p);
    }
    const bool p_up = (p.flags & match::PLAYER_FLAG_AIRBORNE) != 0;
    const bool other_up = (other->flags & match::PLAYER_FLAG_AIRBORNE) != 0;
    if (is_human(p) && p_up && other_up) {
        place_from(*other, p, PUSH_DISTANCE, 0);
        return;
    }
    place_from(p, *other, SLIDE_DISTANCE, p.side_step);
    if (other->ai_state != 76 && (other->flags2 & match::FLAGS2_HELD) == 0)
        place_from(*other, p, PUSH_DISTANCE, p.side_step);
}

} // namespace

void resolve_player_contact(MatchPlayer& p) {
    resolve_contact(p, match::ref_of(p));
}

// ---------------------------------------------------------------------------------------------------------
// The tick's steps.

void update_team_motion(match::MatchTeam& team) {
    const int count = std::clamp(match_state.globals.player_count_per_team, 0, match::TEAM_SLOTS);
    const bool fighting = match_state.phase == 3;
    // The handles of this team's men follow one another from its first.
    const auto first_ref =
        static_cast<match::PlayerRef>(1 + (&team - &match_state.teams[0]) * match::TEAM_SLOTS);
    for (int i = 0; i < count; ++i) {
        MatchPlayer& p = team.players[i].player;
        if (p.off_field != 0 && p.leaving == 0)
            continue;
        if ((p.anim_index == 355 || p.anim_index == 356) &&
            (match_state.roles.man_on_mark == match::NO_PLAYER || match_state.phase == 1))
            set_player_anim(p, 357, 0, 4.0);
        move_man(p);
        anim_clock::advance(p);
        // Only a tackler holding his man has work there; the rest take no call.
        if (p.hold_state == 1)
            update_tackle_hold(p);
        if (p.off_field == 0)
            resolve_contact(p, first_ref + static_cast<match::PlayerRef>(i));
        if (fighting && in_scuffle(p))
            match::clamp_to_field(p.x, p.y);
    }
}

void update_players_motion() {
    build_contact_index();
    open_catch_contest();
    for (match::MatchTeam& team : match_state.teams)
        update_team_motion(team);
    settle_catch_contest();
    locomotion_state.indexed = false;
}

namespace {

// The umpire's pose as the officials' step last left it; his hand is worked out from it only when the
// bounce asks, which is seldom, rather than every tick.
struct UmpirePose {
    uint32_t anim;
    int32_t whole_frame; // 16.16, the fraction dropped
    uint16_t facing;
    int16_t x;
    int16_t y;
    int16_t z;
};
struct UmpireHand {
    HandPoint point{0, 0, 0};
    UmpirePose pose{};
    bool pose_pending = false;
};
UmpireHand umpire_hand;

HandPoint hand_point_of(const UmpirePose& pose) {
    int32_t point[3] = {};
    get_anim_point_position(nullptr, point, nullptr, pose.anim,
                            static_cast<uint32_t>(key_time(pose.whole_frame)), BONE_WEAPON,
                            static_cast<int32_t>(pose.facing & 255) * 64);
    auto cm = [](int32_t whole, int32_t point_24_8) {
        const double units = whole + point_24_8 / 256.0;
        return static_cast<int32_t>(std::lround(units / 2.56));
    };
    return HandPoint{cm(pose.x, point[0]), cm(pose.y, point[2]), cm(pose.z, point[1])};
}

} // namespace

void refresh_umpire_hand_point() {
    const MatchPlayer& umpire = match::official(0);
    umpire_hand.pose = UmpirePose{
        umpire.anim_index, umpire.anim_frame & ~0xFFFF, umpire.facing, umpire.x, umpire.y, umpire.z};
    umpire_hand.pose_pending = true;
}

HandPoint umpire_hand_point() {
    if (umpire_hand.pose_pending) {
        umpire_hand.point = hand_point_of(umpire_hand.pose);
        umpire_hand.pose_pending = false;
    }
    return umpire_hand.point;
}

void set_umpire_hand_point(const HandPoint& point) {
    umpire_hand.point = point;
    umpire_hand.pose_pending = false;
}

void update_officials_motion() {
    for (match::PlayerSlot& slot : match_state.officials) {
        move_man(slot.player);
        anim_clock::advance(slot.player);
    }
    refresh_umpire_hand_point();
}

void update_heading_to_targets() {
    const match::PlayerLists& lists = match_state.lists;
    const int count = std::clamp<int>(lists.player_array_count, 0, match::MAX_ACTIVE_PLAYERS);
    const int half = match_state.phase == 4 ? count : count / 2;
    struct Offsets {
        int32_t x;
        int32_t y;
    };
    Offsets offsets[match::MAX_ACTIVE_PLAYERS] = {};
    bool moved[match::MAX_ACTIVE_PLAYERS] = {};
    MatchPlayer* men[match::MAX_ACTIVE_PLAYERS];
    // Only the first half of the list is spaced, and only against itself.
    for (int i = 0; i < half; ++i) {
        men[i] = match::player_at(lists.player_array[i]);
        const MatchPlayer* p = men[i];
        if (p == nullptr)
            continue;
        const uint8_t a = match::angle_to(p->to_target_x, p->to_target_y);
        offsets[i] = {match::sin_mul(a, p->arrival_radius), match::cos_mul(a, p->arrival_radius)};
    }
    for (int i = 0; i < half; ++i) {
        MatchPlayer* p = men[i];
        // A man walking off for an interchange must reach his gate itself, where the man coming on waits:
        // moved back from it he stood short of it for good and the swap never ended.
        if (p == nullptr || p->leaving != 0 || p->ai_state == 86 || p->ai_state == 5 || p->ai_state == 4 ||
            (p->flags & match::PLAYER_FLAG_ONE_SHOT) != 0 ||
            match::ref_of(*p) == match_state.roles.set_kicker ||
            (p->to_target_x == 0 && p->to_target_y == 0) ||
            (std::abs(p->to_target_x) <= p->arrival_radius && std::abs(p->to_target_y) <= p->arrival_radius))
            continue;
        const int32_t ox = std::abs(offsets[i].x);
        const int32_t oy = std::abs(offsets[i].y);
        for (int j = 0; j < half; ++j) {
            if (j == i || !(j > i || moved[j]))
                continue;
            const MatchPlayer* q = men[j];
            if (q == nullptr)
                continue;
            const int32_t qx = q->arrived == 0 ? q->target_x - offsets[j].x : q->x;
            const int32_t qy = q->arrived == 0 ? q->target_y - offsets[j].y : q->y;
            const int32_t dx = p->target_x - qx;
            const int32_t dy = p->target_y - qy;
            if (std::abs(dx) + ox >= TARGET_SPACING || std::abs(dy) + oy >= TARGET_SPACING ||
                match::hypot_int(dx, dy) + std::max(ox, oy) >= TARGET_SPACING)
                continue;
            const uint8_t back = static_cast<uint8_t>(match::angle_to(p->to_target_x, p->to_target_y) + 128);
            const int32_t shift = 280 - p->arrival_radius;
            p->target_x = match::clamp16(p->target_x + match::sin_mul(back, shift));
            p->target_y = match::clamp16(p->target_y + match::cos_mul(back, shift));
            p->to_target_x = match::clamp16(int32_t{p->target_x} - p->x);
            p->to_target_y = match::clamp16(int32_t{p->target_y} - p->y);
            if (std::abs(p->to_target_x) <= p->arrival_radius &&
                std::abs(p->to_target_y) <= p->arrival_radius) {
                p->arrived = 1;
                p->target_x = p->x;
                p->target_y = p->y;
                p->to_target_x = p->to_target_y = 0;
                p->desired_vel_x = p->desired_vel_y = 0;
                if (is_ball_carrier(*p))
                    p->steer_facing = p->side == 2 ? 64 : 192;
                else if (!is_holding_official(*p) && p->official_state == 0)
                    p->steer_facing = p->target_facing;
            } else {
                p->steer_facing = match::angle_to(p->to_target_x, p->to_target_y);
                p->target_facing = p->steer_facing;
            }
            moved[i] = true;
            break;
        }
    }
}

} // namespace orb::players
