#include "players/contact_planning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <numbers>

#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/maths.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/locomotion.h"
#include "players/skeleton.h"
#include "players/steering.h"
#include "teams/team_database.h"

namespace orb::players {

using match::MatchPlayer;

namespace {

constexpr uint32_t STANDING_CATCH_ANIM = 41;
constexpr uint32_t RUNNING_CATCH_ANIM = 44;
constexpr int32_t GOAL_LINE_LIMIT = match::PLAY_LIMIT_X;
constexpr int32_t BOUNDARY_MARGIN = match::PLAY_BOUNDARY_MARGIN;
constexpr double GRAVITY = 42824.0;

// A man's catch spot for an animation at its contact frame, were he facing `facing`.
void catch_spot(const MatchPlayer& p, uint32_t anim, uint8_t facing, int32_t& x, int32_t& y) {
    int32_t point[3];
    match::model_point_at_frame(point, facing, anim, anim_table[anim].contact_frame);
    x = p.x + point[0];
    y = p.y + point[2];
}

int64_t fixed_of(int16_t whole, uint16_t frac) {
    return (int64_t{whole} << 16) | frac;
}

} // namespace

int32_t flight_ticks(int32_t elevation, int32_t distance) {
    if (elevation < 1 || elevation > 63)
        return 0;
    const double s = match::sin_mul(static_cast<uint8_t>(elevation), 256);
    const double c = match::cos_mul(static_cast<uint8_t>(elevation), 256);
    if (c <= 0.0)
        return 0;
    const double t = std::sqrt(8.0 * 961.0 * std::max(distance, 0) * s / (2511.0 * c));
    return static_cast<int32_t>(std::lround(t + 0.5)) + 1;
}

namespace {

// The offset from (from_x, from_y) a handball must cover to meet the receiver: his catch spot facing
// `standing_facing` when he stands, his running-catch spot led by the flight otherwise (16 rounds, and
// elevation 30 for a short one). The last flight time, 0 for a standing receiver.
int32_t lead_receiver(const MatchPlayer& receiver, uint8_t standing_facing, int32_t from_x, int32_t from_y,
                      uint16_t& kind, int32_t& dx, int32_t& dy) {
    int32_t base_x = 0, base_y = 0;
    if (match::player_speed(receiver) == 0) {
        catch_spot(receiver, STANDING_CATCH_ANIM, standing_facing, base_x, base_y);
        dx = base_x - from_x;
        dy = base_y - from_y;
        return 0;
    }
    catch_spot(receiver, RUNNING_CATCH_ANIM, static_cast<uint8_t>(receiver.facing), base_x, base_y);
    dx = base_x - from_x;
    dy = base_y - from_y;
    if (match::hypot_int(dx, dy) < 512)
        kind = 30;
    int32_t t = 0;
    for (int i = 0; i < 16; ++i) {
        t = flight_ticks(kind, match::hypot_int(dx, dy));
        dx = base_x + t * receiver.vel_x - from_x;
        dy = base_y + t * receiver.vel_y - from_y;
    }
    return t;
}

} // namespace

void handball_lead_point(const MatchPlayer& handballer, const MatchPlayer& receiver, uint16_t& kind,
                         int32_t& dx, int32_t& dy) {
    const match::MatchBall& ball = match::match_state.ball;
    lead_receiver(receiver, match::angle_to(handballer.x - receiver.x, handballer.y - receiver.y),
                  match::whole(ball.x), match::whole(ball.y), kind, dx, dy);
}

void kick_lead_point(MatchPlayer& kicker, const MatchPlayer& receiver, int32_t& dx, int32_t& dy,
                     int32_t from_x, int32_t from_y) {
    const int32_t rx = receiver.x - from_x;
    const int32_t ry = receiver.y - from_y;
    const int32_t length = match::hypot_int(rx, ry);
    int32_t x = receiver.x;
    int32_t y = receiver.y;
    if (length > 0) {
        x -= static_cast<int32_t>(int64_t{rx} * 512 / length);
        y -= static_cast<int32_t>(int64_t{ry} * 512 / length);
    }
    if (receiver.run_speed != 0) {
        const int32_t lead = match::player_speed(receiver) * match::octagonal_distance(rx, ry) / 180;
        const auto heading = static_cast<uint8_t>(receiver.facing);
        x = clamp_x_to_goal_lines(x + match::sin_mul(heading, lead));
        y += match::cos_mul(heading, lead);
        x = clamp_x_inside_boundary(x, y);
        kicker.target_x = match::clamp16(x);
        kicker.target_y = match::clamp16(y);
    }
    dx = x - from_x;
    dy = y - from_y;
}

void deflect_spoiled_ball(MatchPlayer& spoiler) {
    match::MatchBall& ball = match::match_state.ball;
    const auto length3 = [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); };
    const double own = length3(static_cast<double>(fixed_of(spoiler.vel_x, spoiler.vel_x_frac)),
                               static_cast<double>(fixed_of(spoiler.vel_y, spoiler.vel_y_frac)),
                               static_cast<double>(fixed_of(spoiler.vel_z, spoiler.vel_z_frac)));
    const double of_ball = length3(ball.vx, ball.vy, ball.vz);
    MatchPlayer* mate = match::player_at(spoiler.target_player);
    if (mate != nullptr && (mate == &spoiler || mate->team != spoiler.team))
        mate = nullptr;
    double to_x = 0.0, to_y = 0.0, distance = 0.0;
    double speed = own + of_ball / 2.0;
    if (mate != nullptr) {
        to_x = static_cast<double>(match::from_whole(mate->x)) - ball.x;
        to_y = static_cast<double>(match::from_whole(mate->y)) - ball.y;
        distance = std::hypot(to_x, to_y);
        speed += distance / 256.0;
    } else {
        const auto heading = static_cast<uint8_t>(spoiler.facing);
        to_x = match::sin_mul(heading, 256);
        to_y = match::cos_mul(heading, 256);
    }
    // A spoiler and ball both at rest would give a speed of 0.
    speed = std::max(speed, 65536.0);
    const double direction = std::atan2(to_x, to_y);
    const double n = mate != nullptr ? std::max(1.0, std::ceil(distance / speed)) : 1.0;
    const double target_z = mate != nullptr ? static_cast<double>(match::from_whole(mate->z)) : 0.0;
    ball.vx = static_cast<int32_t>(speed * std::sin(direction));
    ball.vy = static_cast<int32_t>(speed * std::cos(direction));
    const double ticks = mate != nullptr ? n : std::max(1.0, std::ceil(ball.z / std::max(speed, 1.0)));
    ball.vz = static_cast<int32_t>((target_z - ball.z) / ticks + ticks * GRAVITY / 2.0);
    if (mate != nullptr) {
        mate->flags |= 0x880;
        mate->ai_state = 23;
    }
    ball.gravity = static_cast<int32_t>(GRAVITY);
    ball.heading = match::angle_to(ball.vx, ball.vy);
    ball.state = static_cast<uint16_t>((ball.state & match::BALL_REBOUND_KEEP) | 0x200);
    flag_players_by_ball_speed();
}

namespace {

// The prediction cut into monotone runs that share their end steps, so a crossing always lies in one run.
struct PredictionRun {
    int16_t first;
    int16_t last;
    bool falling;
    int32_t low;
    int32_t high;
};
// The answers found since the index was built: every man of a body type asks for the same heights.
struct PredictionAnswer {
    uint32_t build = 0;
    int32_t height = 0;
    int32_t step = -1;
};
// With 64 places about one ask in eight found its place taken by another height of the same build.
constexpr int PREDICTION_ANSWER_BITS = 8;
constexpr int PREDICTION_ANSWERS = 1 << PREDICTION_ANSWER_BITS;
struct PredictionIndex {
    uint32_t generation = UINT32_MAX;
    uint32_t build = 0; // counts the builds, so answers of an earlier build are stale
    int32_t head = 0;
    int32_t tail = 0;
    int count = 0;
    int next_first = 0; // where the next run starts; the runs are cut only as far as a search needs them
    PredictionRun runs[match::PREDICTION_STEPS];
    PredictionAnswer answers[PREDICTION_ANSWERS];
};
PredictionIndex prediction_index;

int32_t height_at(int i) {
    return match::ball_flight.ball_prediction[i][1];
}

// Cuts the next monotone run; false when the runs already reach the last step.
bool extend_prediction_index(PredictionIndex& ix) {
    const int first = ix.next_first;
    if (first >= match::PREDICTION_STEPS - 1)
        return false;
    int last = first + 1;
    const bool falling = height_at(last) < height_at(first);
    int32_t h = height_at(last);
    if (falling) {
        for (int32_t next = 0; last + 1 < match::PREDICTION_STEPS && (next = height_at(last + 1)) <= h;
             h = next)
            ++last;
    } else {
        for (int32_t next = 0; last + 1 < match::PREDICTION_STEPS && (next = height_at(last + 1)) >= h;
             h = next)
            ++last;
    }
    const int32_t a = height_at(first);
    const int32_t b = height_at(last);
    ix.runs[ix.count++] = {static_cast<int16_t>(first), static_cast<int16_t>(last), falling, std::min(a, b),
                           std::max(a, b)};
    ix.next_first = last;
    return true;
}

void build_prediction_index() {
    PredictionIndex& ix = prediction_index;
    ix.count = 0;
    ix.next_first = 0;
    ix.generation = match::ball_flight.generation;
    if (++ix.build == 0)
        ix.build = 1;
    ix.head = height_at(0);
    ix.tail = height_at(match::PREDICTION_STEPS - 1);
}

PredictionIndex& current_index() {
    PredictionIndex& ix = prediction_index;
    if (ix.generation != match::ball_flight.generation || ix.head != height_at(0) ||
        ix.tail != height_at(match::PREDICTION_STEPS - 1))
        build_prediction_index();
    return ix;
}

// The search's answer within one run, or -1.
int32_t search_run(const PredictionRun& run, int32_t h) {
    int lo = run.first;
    int hi = run.last;
    if (run.falling) {
        // The first step at or below h.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (height_at(mid) > h)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (height_at(lo) == h)
            return lo;
        return lo > run.first && height_at(lo - 1) > h && height_at(lo) < h ? lo - 1 : -1;
    }
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (height_at(mid) < h)
            lo = mid + 1;
        else
            hi = mid;
    }
    return height_at(lo) == h ? lo : -1;
}

// The cosine and sine of each facing, in radians as std::cos and std::sin would give them.
struct FacingTrig {
    double c;
    double s;
};
const std::array<FacingTrig, 256> facing_trig = [] {
    std::array<FacingTrig, 256> table{};
    for (int d = 0; d < 256; ++d) {
        const double turn = d * std::numbers::pi / 128.0;
        table[static_cast<size_t>(d)] = {std::cos(turn), std::sin(turn)};
    }
    return table;
}();

constexpr int SIZE_COUNT = 3;

// Short, middling or tall, as the models are chosen.
int body_type_of(const MatchPlayer& p) {
    const teams::PlayerRecord* r = teams::player_record(p.record);
    if (r == nullptr)
        return 1;
    const int32_t cm = teams::rating_word(*r, teams::RATING_HEIGHT) * 100 / 256;
    return cm < 170 ? 0 : cm < 190 ? 1 : 2;
}

struct PlannerLimits {
    double q_low, q_high;
    double r_low, r_high;
    int32_t spot_reach;
    bool rest_uses_frame_time;
    double rest_ticks_per_frame;
};

// The animation's own speed at its contact point, units a tick.
double measure_own_speed(uint32_t anim, int bone, int32_t contact_frame) {
    MatchPlayer still{};
    int32_t x0 = 0, h0 = 0, y0 = 0, x1 = 0, h1 = 0, y1 = 0;
    get_anim_point(x0, h0, y0, still, anim, 0, 0, bone);
    get_anim_point(x1, h1, y1, still, anim, contact_frame + 1, 0, bone);
    const double travelled = std::hypot(double(x1 - x0), double(y1 - y0));
    return (travelled / std::max(contact_frame, 1) + 1.0) / 3.0;
}

// The speed comes from the default skeleton's bone points alone, so it holds while they and the model it
// wears do; a few dozen animations are asked for over and over.
struct OwnSpeed {
    uint32_t version = 0; // bone points' version; never 0 for a kept speed
    const ModelData* model = nullptr;
    float scale = 0.0f;
    uint32_t anim = 0;
    int bone = 0;
    int32_t contact_frame = 0;
    double speed = 0.0;
};
OwnSpeed own_speeds[256];

double own_speed(uint32_t anim, int bone, int32_t contact_frame) {
    const uint32_t version = sampled_points_version();
    const ModelInstance& skeleton = default_skeleton();
    const uint32_t key = anim * 2654435761u ^ static_cast<uint32_t>(bone) * 40503u ^
                         static_cast<uint32_t>(contact_frame) * 97u;
    OwnSpeed& known = own_speeds[(key ^ key >> 16) % std::size(own_speeds)];
    if (known.version != version || known.model != skeleton.model || known.scale != skeleton.model_scale ||
        known.anim != anim || known.bone != bone || known.contact_frame != contact_frame) [[unlikely]]
        known = {version,
                 skeleton.model,
                 skeleton.model_scale,
                 anim,
                 bone,
                 contact_frame,
                 measure_own_speed(anim, bone, contact_frame)};
    return known.speed;
}

// What every candidate of one man shares: his body type, whether he stands ready, and the directions to
// the ball at the contact steps already asked for (many candidates meet it at the same step).
struct ManPlan {
    explicit ManPlan(const MatchPlayer& p)
        : size(std::clamp(body_type_of(p), 0, SIZE_COUNT - 1)),
          ready(is_free_to_act_anim(p.anim_index) != 0) {}
    int size;
    bool ready;
    // The prediction index's build, asked once for all his candidates.
    uint32_t build = 0;
    uint32_t index_build() {
        if (build == 0)
            build = current_index().build;
        return build;
    }
    static constexpr int DIRECTIONS = 8;
    int count = 0;
    int32_t steps[DIRECTIONS] = {};
    uint8_t directions[DIRECTIONS] = {};

    uint8_t direction(const MatchPlayer& p, int32_t n, int32_t bx, int32_t by) {
        for (int i = 0; i < count; ++i)
            if (steps[i] == n)
                return directions[i];
        const uint8_t d = match::angle_to(bx - p.x, by - p.y);
        const int slot = count < DIRECTIONS ? count++ : n % DIRECTIONS;
        steps[slot] = n;
        directions[slot] = d;
        return d;
    }
};

// A candidate's contact step and animation rate depend on its contact height and frame alone, so every
// man of a body type shares them: each is worked out once a prediction.
struct EntryStep {
    uint32_t build = 0;
    int32_t height = 0;
    int32_t contact_frame = 0;
    int32_t n = -1;
    double q = 0.0;
};
constexpr size_t ACTION_ENTRIES = sizeof(ActionAnimTables) / sizeof(ActionAnimPoint);
static_assert(sizeof(ActionAnimTables) % sizeof(ActionAnimPoint) == 0);
EntryStep entry_steps[ACTION_ENTRIES][SIZE_COUNT];

// Where each table starts among the entries, counted in entries.
constexpr size_t MARKS_AT = offsetof(ActionAnimTables, marks) / sizeof(ActionAnimPoint);
constexpr size_t PICKUPS_AT = offsetof(ActionAnimTables, pickups) / sizeof(ActionAnimPoint);
constexpr size_t KICK_AT = offsetof(ActionAnimTables, kick) / sizeof(ActionAnimPoint);
constexpr size_t HITOUTS_AT = offsetof(ActionAnimTables, hitouts) / sizeof(ActionAnimPoint);

// Works out an entry's contact step and rate for a prediction build.
[[gnu::noinline]] void learn_entry_step(EntryStep& known, uint32_t build, int32_t height,
                                        int32_t contact_frame) {
    known.n = prediction_step_at_height(height);
    known.q = known.n >= 1 ? contact_frame * 3.1 / known.n : 0.0;
    known.build = build;
    known.height = height;
    known.contact_frame = contact_frame;
}

// A ball at rest is met after the animation's own time to its contact frame.
[[gnu::noinline]] bool rest_rate(const PlannerLimits& limits, int32_t contact_frame, int32_t& n, double& q) {
    const match::MatchBall& ball = match::match_state.ball;
    const bool at_rest = ball.vx == 0 && ball.vy == 0 && ball.vz == 0;
    if (!limits.rest_uses_frame_time || !at_rest)
        return false;
    n = static_cast<int32_t>(contact_frame * limits.rest_ticks_per_frame);
    if (n < 1 || n >= match::PREDICTION_STEPS)
        return false;
    q = contact_frame * 3.1 / n;
    return true;
}

// Entry `at` of the tables, `entry`, for a man of body type `size`: its contact step n and rate q, and
// whether the rate lies within the limits. Most candidates fail here, before any geometry.
[[gnu::always_inline]] inline bool candidate_rate(int size, uint32_t build, size_t at,
                                                  const ActionAnimPoint& entry, const PlannerLimits& limits,
                                                  int32_t& n, double& q) {
    const int32_t height = match::from_whole(entry.point[size][1]);
    const int32_t contact_frame = anim_table[entry.anim].contact_frame;
    EntryStep& known = entry_steps[at][size];
    if (known.build != build || known.height != height || known.contact_frame != contact_frame) [[unlikely]]
        learn_entry_step(known, build, height, contact_frame);
    n = known.n;
    q = known.q;
    if (n < 1 && !rest_rate(limits, contact_frame, n, q))
        return false;
    return q >= limits.q_low && q <= limits.q_high;
}

// The rates of a run of `count` table entries from `at` for a man, all at once, so the loop keeps his body
// type and the build at hand: a bit for each entry that passes, with its contact step and rate.
struct PassingRates {
    uint32_t bits = 0;
    int32_t n[32];
    double q[32];
};
PassingRates passing_rates(ManPlan& man, size_t at, const ActionAnimPoint* entries, int count,
                           const PlannerLimits& limits) {
    PassingRates out;
    const int size = man.size;
    const uint32_t build = man.index_build();
    for (int i = 0; i < count; ++i)
        if (candidate_rate(size, build, at + static_cast<size_t>(i), entries[i], limits, out.n[i], out.q[i]))
            out.bits |= 1u << i;
    return out;
}

// Whether the ball at step n lies further from a ready man than the reach and the entry's contact offset
// together, so no bearing or turn can bring it within his reach. The margin covers the rounding of the
// turned offset. Such candidates fail the reach check of plan_candidate.
[[gnu::always_inline]] inline bool beyond_ready_reach(const MatchPlayer& p, const int16_t* offset,
                                                      const PlannerLimits& limits, int32_t n) {
    const int32_t* at = match::ball_flight.ball_prediction[n];
    const int64_t ax = int64_t{match::whole(at[0])} - p.x;
    const int64_t ay = int64_t{match::whole(at[2])} - p.y;
    const int64_t far = int64_t{limits.spot_reach} + std::abs(offset[0]) + std::abs(offset[2]) + 2;
    return ax * ax + ay * ay > far * far;
}

// A candidate whose contact step n and rate q passed: fills the next free slot when he can meet the ball
// with it, and says whether it did.
bool plan_candidate(MatchPlayer& p, ManPlan& man, const ActionAnimPoint& entry, const PlannerLimits& limits,
                    BallOption* slots, int slot_count, uint32_t kind, int32_t n, double q) {
    const int16_t* offset = entry.point[man.size];
    const int32_t contact_frame = anim_table[entry.anim].contact_frame;
    const int32_t* at = match::ball_flight.ball_prediction[n];
    const int32_t bx = match::whole(at[0]);
    const int32_t by = match::whole(at[2]);
    const uint8_t direction = man.direction(p, n, bx, by);
    if (match::angle_difference(direction, static_cast<uint8_t>(p.facing)) > 32)
        return false;
    const FacingTrig& turn = facing_trig[direction];
    const double ox = offset[0] * turn.c + offset[2] * turn.s;
    const double oy = -offset[0] * turn.s + offset[2] * turn.c;
    const double spot_x = p.x + ox;
    const double spot_y = p.y + oy;
    const bool ready = man.ready;
    if (ready) {
        // Further along either axis than the reach is further in all.
        const double across_x = bx - spot_x;
        const double across_y = by - spot_y;
        if (std::fabs(across_x) > limits.spot_reach || std::fabs(across_y) > limits.spot_reach ||
            std::hypot(across_x, across_y) > limits.spot_reach)
            return false;
    }
    const double step_x = (at[0] - spot_x * 65536.0) / n;
    const double step_y = (at[2] - spot_y * 65536.0) / n;
    const double r =
        ready ? 1.0 : std::hypot(step_x, step_y) / 65536.0 / own_speed(entry.anim, entry.bone, contact_frame);
    if (r < limits.r_low || r > limits.r_high)
        return false;
    for (int i = 0; i < slot_count; ++i) {
        if (slots[i].used != 0)
            continue;
        BallOption& o = slots[i];
        o.used = 1;
        o.contact_step = static_cast<uint32_t>(n);
        o.rating = at[1];
        o.anim = entry.anim;
        o.kind = kind;
        o.step_x = static_cast<int32_t>(step_x);
        o.step_y = static_cast<int32_t>(step_y);
        o.facing = direction;
        o.distance = static_cast<uint32_t>(std::lround(std::hypot(spot_x - p.x, spot_y - p.y)));
        o.run_ratio = r;
        o.anim_rate = q;
        return true;
    }
    return false;
}

constexpr PlannerLimits CATCH_LIMITS{1.2, 3.0, 0.0, 1.6, 256, false, 0.0};
constexpr PlannerLimits PICKUP_LIMITS{1.3, 1.8, 0.0, 1.8, 32, true, 93.0 / 40.0};
constexpr PlannerLimits OFFICIAL_LIMITS{1.0, 1.5, 0.0, 1.4, 32, true, 62.0 / 20.0};
constexpr PlannerLimits GATHER_LIMITS{1.0, 1.5, 1.0, 1.5, 32, false, 0.0};
constexpr PlannerLimits TAP_ON_LIMITS{0.75, 1.5, 0.75, 1.5, 128, false, 0.0};

// The way a hit-out (46..62) sends the ball: 1 left, 2 right, 4 back, 8 forward.
uint32_t hit_out_pass_kind(uint32_t anim) {
    if (anim >= 62)
        return 8;
    static constexpr uint32_t KINDS[4] = {1, 2, 4, 8};
    return KINDS[(anim - 46) % 4];
}

} // namespace

int32_t prediction_step_at_height(int32_t h) {
    PredictionIndex& ix = current_index();
    PredictionAnswer& answer =
        ix.answers[static_cast<uint32_t>(h) * 2654435761u >> (32 - PREDICTION_ANSWER_BITS)];
    if (answer.build == ix.build && answer.height == h)
        return answer.step;
    int32_t found = -1;
    for (int i = 0; found < 0 && (i < ix.count || extend_prediction_index(ix)); ++i) {
        const PredictionRun& run = ix.runs[i];
        if (h < run.low || h > run.high)
            continue;
        found = search_run(run, h);
    }
    answer = {ix.build, h, found};
    return found;
}

int32_t prediction_step_below(int32_t h) {
    return prediction_step_at_height(h);
}

void invalidate_prediction_index() {
    prediction_index.generation = UINT32_MAX;
}

void plan_player_intercepts(MatchPlayer& p) {
    ManPlan man(p);
    int n = 0;
    // Most men fill nothing: only a filled table is owed an emptying.
    auto planned = [&p](OptionTable table, bool filled) {
        if (filled)
            note_option_slots_filled(p, table);
    };
    // Each candidate whose rate passes gets its meeting worked out, in table order, until the slots are full.
    auto plan = [&](OptionTable table, size_t at, const ActionAnimPoint* entries, int count,
                    const PlannerLimits& limits, BallOption* slots, bool hit_out = false) {
        const PassingRates rates = passing_rates(man, at, entries, count, limits);
        bool filled = false;
        for (uint32_t bits = rates.bits; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(bits);
            const ActionAnimPoint& entry = entries[i];
            if (man.ready && beyond_ready_reach(p, entry.point[man.size], limits, rates.n[i]))
                continue;
            filled = plan_candidate(p, man, entry, limits, slots, n,
                                    hit_out ? hit_out_pass_kind(entry.anim) : 0, rates.n[i], rates.q[i]) ||
                     filled;
        }
        planned(table, filled);
    };
    if (BallOption* slots = option_slots_to_fill(p, OptionTable::Pickup, &n); slots != nullptr) {
        // The standing pick-up and the running one.
        plan(OptionTable::Pickup, PICKUPS_AT, &action_anim_tables.pickups[0], 1, PICKUP_LIMITS, slots);
        plan(OptionTable::Pickup, PICKUPS_AT + 2, &action_anim_tables.pickups[2], 1, PICKUP_LIMITS, slots);
    }
    if (BallOption* slots = option_slots_to_fill(p, OptionTable::Gather, &n); slots != nullptr)
        plan(OptionTable::Gather, KICK_AT, action_anim_tables.kick, 1, GATHER_LIMITS, slots);
    if (BallOption* slots = option_slots_to_fill(p, OptionTable::TapOn, &n); slots != nullptr)
        plan(OptionTable::TapOn, HITOUTS_AT, action_anim_tables.hitouts,
             static_cast<int>(std::size(action_anim_tables.hitouts)), TAP_ON_LIMITS, slots, true);
    if (BallOption* slots = option_slots_to_fill(p, OptionTable::Catch, &n); slots != nullptr) {
        const bool ready = man.ready;
        const int first = ready ? 0 : 3;
        const int last = p.ball_claim != 0 ? first + 2 : first + 3;
        PlannerLimits limits = CATCH_LIMITS;
        if (ready)
            limits.r_high = 3.0;
        plan(OptionTable::Catch, MARKS_AT + static_cast<size_t>(first), &action_anim_tables.marks[first],
             last - first, limits, slots);
    }
}

void plan_ball_contact(MatchPlayer& u) {
    ManPlan man(u);
    int n = 0;
    if (BallOption* slots = option_slots_to_fill(u, OptionTable::Official, &n); slots != nullptr) {
        bool filled = false;
        // The standing pick-up and the running one.
        for (const size_t i : {size_t{0}, size_t{2}}) {
            const PassingRates rates =
                passing_rates(man, PICKUPS_AT + i, &action_anim_tables.pickups[i], 1, OFFICIAL_LIMITS);
            if (rates.bits != 0)
                filled = plan_candidate(u, man, action_anim_tables.pickups[i], OFFICIAL_LIMITS, slots, n, 0,
                                        rates.n[0], rates.q[0]) ||
                         filled;
        }
        if (filled)
            note_option_slots_filled(u, OptionTable::Official);
    }
}

namespace {

constexpr int32_t GRAVITY_FIXED = 42824;
constexpr int32_t TAKE_OFF_FLOOR = -65536;      // a take-off this far down ends the search
constexpr int32_t TAKE_OFF_LOWEST = -6 * 65536; // and one below this meets nothing
constexpr int LEAP_LEAP_WORD = 25;
constexpr int32_t DEFAULT_LEAP = 12;
constexpr int32_t TEAM_LEAP_PERCENT = 100;
constexpr int32_t UNIT = 65536;

struct LeapKind {
    int16_t kind;
    uint16_t contact_anim;
    uint8_t frame;
    int8_t point; // -1: the ball-contact point
    uint8_t cap;
    uint16_t run_up;
    bool moving;
    bool plus_one;     // the delay counts the run-up's frames + 1
    double frame_tick; // ticks a run-up frame takes: a leap onto a team-mate's back runs at the moving rate
};
constexpr LeapKind LEAP_KINDS[] = {
    {57, 229, 0, -1, 9, 227, false, true, 1.55},   {58, 233, 0, -1, 12, 231, true, true, 3.1},
    {59, 221, 0, -1, 12, 219, false, true, 1.55},  {60, 225, 0, -1, 12, 223, true, true, 3.1},
    {62, 243, 5, 11, 18, 242, false, true, 1.55},  {63, 344, 5, 14, 18, 343, false, false, 1.55},
    {64, 347, 5, 14, 18, 346, false, false, 1.55}, {65, 350, 5, 14, 18, 350, false, false, 1.55},
    {66, 353, 5, 14, 18, 353, false, false, 1.55}, {67, 332, 4, 11, 18, 331, true, false, 3.1},
    {68, 335, 4, 14, 18, 334, true, false, 3.1},   {69, 338, 4, 11, 18, 337, true, true, 3.1},
    {70, 341, 4, 11, 18, 340, true, true, 3.1},    {71, 262, 0, -1, 15, 260, false, true, 3.1},
};

constexpr int32_t FIRST_LEAP_KIND = 57;
constexpr int32_t LAST_LEAP_KIND = 71;
// Each kind's place in the table, -1 for none.
constexpr auto LEAP_KIND_AT = [] {
    std::array<int8_t, LAST_LEAP_KIND - FIRST_LEAP_KIND + 1> at{};
    at.fill(-1);
    for (size_t i = 0; i < std::size(LEAP_KINDS); ++i)
        at[static_cast<size_t>(LEAP_KINDS[i].kind - FIRST_LEAP_KIND)] = static_cast<int8_t>(i);
    return at;
}();

const LeapKind* leap_kind_of(int32_t kind) {
    if (kind < FIRST_LEAP_KIND || kind > LAST_LEAP_KIND)
        return nullptr;
    const int8_t at = LEAP_KIND_AT[static_cast<size_t>(kind - FIRST_LEAP_KIND)];
    return at < 0 ? nullptr : &LEAP_KINDS[at];
}

int32_t leap_rating(const MatchPlayer& p) {
    const teams::PlayerRecord* r = teams::player_record(p.record);
    return r != nullptr ? teams::rating_word(*r, LEAP_LEAP_WORD) : DEFAULT_LEAP;
}

// An animation's contact (x, height, y) at a frame for a facing, in whole units from the man.
void contact_offset(const MatchPlayer& p, uint32_t anim, int32_t frame, int point, uint8_t facing,
                    int32_t out[3]) {
    if (point < 0) {
        match::model_point_at_frame(out, facing, anim, frame);
        return;
    }
    get_anim_point(out[0], out[1], out[2], p, anim, frame, facing, point);
}

// Ticks until the ball, falling at vz from z, meets a man rising at v from the contact height; 0 for none.
int32_t meeting_ticks(int64_t z, int64_t contact, int64_t v, int64_t vz) {
    if (v == vz)
        return 0;
    const double t = std::round(double(z - contact) / double(v - vz) + 0.9999999999);
    return t < 1.0 || t > 1e6 ? 0 : static_cast<int32_t>(t);
}
int32_t apex_ticks(int64_t v) {
    return static_cast<int32_t>(std::lround(double(v) / GRAVITY_FIXED + 0.5));
}

} // namespace

namespace {

// What a leap kind's animations give whoever leaps: the run-up's delay and forward travel, the contact's
// height, and the contact offset for each facing (filled as facings are asked for). Derived from bone
// points, so rebuilt when they are forgotten.
struct LeapShape {
    uint32_t version = 0;
    int32_t delay = 0;
    double run_forward = 0.0;
    int32_t contact_height = 0;
    bool has_offset[256] = {};
    int32_t offset[256][3] = {};
};
LeapShape leap_shapes[std::size(LEAP_KINDS)];

LeapShape& leap_shape(const MatchPlayer& p, const LeapKind& k) {
    LeapShape& shape = leap_shapes[&k - LEAP_KINDS];
    if (shape.version == sampled_points_version())
        return shape;
    shape = LeapShape{};
    shape.version = sampled_points_version();
    const int32_t frames = anim_length_frames(k.run_up);
    shape.delay = static_cast<int32_t>(std::lround((k.plus_one ? frames + 1 : frames) * k.frame_tick + 0.5));
    int32_t run_from[3] = {}, run_to[3] = {};
    contact_offset(p, k.run_up, 0, k.point, 0, run_from);
    contact_offset(p, k.run_up, std::max(frames - 1, 0), k.point, 0, run_to);
    shape.run_forward = std::hypot(double(run_to[0] - run_from[0]), double(run_to[2] - run_from[2]));
    int32_t probe[3] = {};
    contact_offset(p, k.contact_anim, k.frame, k.point, 0, probe);
    shape.contact_height = probe[1];
    return shape;
}

const int32_t* leap_offset(const MatchPlayer& p, const LeapKind& k, LeapShape& shape, uint8_t facing) {
    if (!shape.has_offset[facing]) {
        contact_offset(p, k.contact_anim, k.frame, k.point, facing, shape.offset[facing]);
        shape.has_offset[facing] = true;
    }
    return shape.offset[facing];
}

} // namespace

namespace {

// The take-off speed at which the ball comes down to his hands as he reaches the top of his jump: from
// the strength v, lower by a step of 1.0, halving the step on each overshoot. `floor_reached`: the
// search ran into the small negative limit first.
struct TakeOff {
    bool found;
    bool floor_reached;
    int64_t v;
    int32_t t1;
};
TakeOff search_take_off(int64_t z_d, int64_t contact, int64_t vz_d, int64_t v) {
    int32_t t1 = meeting_ticks(z_d, contact, v, vz_d);
    int32_t t2 = apex_ticks(v);
    if (t1 < 1 || t1 > t2)
        return {};
    int64_t step = UNIT;
    bool floor_reached = false;
    for (int guard = 0; t1 != t2 && guard < 256; ++guard) {
        const int64_t lower = v - step;
        if (lower < TAKE_OFF_FLOOR) {
            floor_reached = true;
            break;
        }
        const int32_t a = meeting_ticks(z_d, contact, lower, vz_d);
        const int32_t b = apex_ticks(lower);
        if (a == 0)
            return {};
        if (a > b) {
            step /= 2;
            if (step == 0)
                return {};
            continue;
        }
        v = lower;
        t1 = a;
        t2 = b;
    }
    if (t1 != t2 && !floor_reached)
        return {};
    return {true, floor_reached, v, t1};
}

// The search depends on the ball, the contact height and the strength alone: a man's test and then his
// commit, and men of equal strength under the same ball, ask the same question in one tick.
struct TakeOffMemo {
    static constexpr int ENTRIES = 4;
    struct Entry {
        bool used;
        int64_t z_d, contact, vz_d, v;
        TakeOff answer;
    } entries[ENTRIES];
    int next;
};
TakeOffMemo take_off_memos[std::size(LEAP_KINDS)];

TakeOff take_off_for(const LeapKind& k, int64_t z_d, int64_t contact, int64_t vz_d, int64_t v) {
    TakeOffMemo& memo = take_off_memos[&k - LEAP_KINDS];
    for (const TakeOffMemo::Entry& e : memo.entries)
        if (e.used && e.z_d == z_d && e.contact == contact && e.vz_d == vz_d && e.v == v)
            return e.answer;
    const TakeOff answer = search_take_off(z_d, contact, vz_d, v);
    memo.entries[memo.next] = {true, z_d, contact, vz_d, v, answer};
    memo.next = (memo.next + 1) % TakeOffMemo::ENTRIES;
    return answer;
}

} // namespace

int plan_contest_leap(MatchPlayer& p, int32_t kind, MatchPlayer* partner, int commit) {
    if ((p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0)
        return 0;
    const LeapKind* k = leap_kind_of(kind);
    if (k == nullptr)
        return 0;
    p.reaction_words[0] = static_cast<int16_t>(50 + (match::lfsr_random() & 31));
    p.reaction_words[1] = 12;
    const match::MatchBall& ball = match::match_state.ball;
    const int32_t rating = leap_rating(p);
    int32_t tolerance = rating;
    int64_t v = int64_t{TEAM_LEAP_PERCENT * rating / 100} << 16;
    double cap = k->cap;
    // 1. The run-up.
    LeapShape& shape = leap_shape(p, *k);
    const int32_t delay = shape.delay;
    const double run_forward = shape.run_forward;
    // 2. The ball after the run-up.
    const int64_t contact = int64_t{shape.contact_height} << 16;
    const int64_t z_d =
        int64_t{ball.z} + int64_t{delay} * ball.vz - int64_t{delay} * delay * GRAVITY_FIXED / 2;
    const int64_t vz_d = int64_t{ball.vz} - int64_t{delay} * GRAVITY_FIXED;
    if (z_d < contact + (int64_t{128} << 16))
        return 0;
    // 3. A human jumps higher.
    if ((p.flags & match::PLAYER_FLAG_HUMAN) != 0 && kind != 71) {
        v = v * 3 / 2;
        cap *= 1.5;
        tolerance = 32;
    }
    // 4. Timing: the ball comes down to his hands as he reaches the top of his jump.
    const TakeOff take_off = take_off_for(*k, z_d, contact, vz_d, v);
    if (!take_off.found)
        return 0;
    v = take_off.v;
    const int32_t t1 = take_off.t1;
    const bool floor_reached = take_off.floor_reached;
    // 5. Where they meet.
    const int32_t total = delay + t1;
    const int64_t meet_x = int64_t{ball.x} + int64_t{total} * ball.vx;
    const int64_t meet_y = int64_t{ball.y} + int64_t{total} * ball.vy;
    const int32_t mx = static_cast<int32_t>(meet_x >> 16);
    const int32_t my = static_cast<int32_t>(meet_y >> 16);
    const uint8_t d = kind == 71 && partner != nullptr ? match::angle_to(partner->x - p.x, partner->y - p.y)
                                                       : match::angle_to(mx - p.x, my - p.y);
    int32_t vel_x = 0, vel_y = 0;
    if (!floor_reached) {
        const int32_t* offset = leap_offset(p, *k, shape, d);
        double start_x = p.x;
        double start_y = p.y;
        if (k->moving) {
            start_x += run_forward * facing_trig[d].s;
            start_y += run_forward * facing_trig[d].c;
        }
        const double need_x = (double(meet_x) / UNIT - offset[0] - start_x) / t1;
        const double need_y = (double(meet_y) / UNIT - offset[2] - start_y) / t1;
        if (std::fabs(std::trunc(need_x)) > cap || std::fabs(std::trunc(need_y)) > cap)
            return 0;
        if (k->moving && partner == nullptr &&
            match::angle_difference(static_cast<uint8_t>(p.facing), d) > tolerance)
            return 0;
        vel_x = static_cast<int32_t>(need_x * UNIT);
        vel_y = static_cast<int32_t>(need_y * UNIT);
    }
    if (v < TAKE_OFF_LOWEST)
        return 0;
    // 6. The plan.
    if (commit != 0) {
        p.leap_vel_z = static_cast<int32_t>(v);
        p.leap_vel_x = vel_x;
        p.leap_vel_y = vel_y;
        p.leap_contact_z = static_cast<int16_t>(shape.contact_height);
        p.leap_kind = static_cast<int16_t>(kind);
        p.leap_heading = d;
        // The leap's animation turns him to this heading.
        p.contest_heading = d;
        p.leap_planned = 1;
        p.leap_partner = partner != nullptr ? match::ref_of(*partner) : match::NO_PLAYER;
        p.leap_ticks[0] = p.leap_ticks[1] = total;
        p.leap_target_x = static_cast<int32_t>(meet_x);
        p.leap_target_y = static_cast<int32_t>(meet_y);
        p.leap_flags = kind >= 62 && kind <= 70 ? match::FLAGS2_SPOIL : 0;
    }
    return 1;
}

int32_t leap_run_up_ticks(const match::MatchPlayer& player, int32_t kind) {
    const LeapKind* k = leap_kind_of(kind);
    return k == nullptr ? -1 : leap_shape(player, *k).delay;
}

int contest_leap_possible(MatchPlayer& p, int32_t kind, MatchPlayer* partner) {
    const uint32_t random = match::match_state.random.main;
    int16_t reactions[2] = {p.reaction_words[0], p.reaction_words[1]};
    const int answer = plan_contest_leap(p, kind, partner, 0);
    match::match_state.random.main = random;
    p.reaction_words[0] = reactions[0];
    p.reaction_words[1] = reactions[1];
    return answer;
}

LeapLaunch solve_leap_launch(const MatchPlayer& p, uint32_t anim, int32_t frame, int point, int mode,
                             int32_t cap) {
    const match::MatchBall& ball = match::match_state.ball;
    LeapLaunch out{0, 0, 0, 0};
    int64_t v = int64_t{TEAM_LEAP_PERCENT * leap_rating(p) / 100} << 16;
    if (mode == 1 && (p.flags & match::PLAYER_FLAG_HUMAN) != 0)
        v = v * 3 / 2;
    int32_t offset[3] = {};
    contact_offset(p, anim, frame, mode == 1 ? point : -1, p.leap_heading, offset);
    switch (p.leap_kind) {
    case 57:
        cap = 9;
        break;
    case 58:
    case 59:
    case 60:
        cap = 12;
        break;
    case 71:
        cap = 16;
        break;
    default:
        if (p.leap_kind >= 62 && p.leap_kind <= 70)
            cap = 18;
        break;
    }
    const int64_t contact = int64_t{offset[1]} << 16;
    int32_t t1 = meeting_ticks(ball.z, contact, v, ball.vz);
    if (t1 < 1)
        return out;
    int32_t t2 = apex_ticks(v);
    const int64_t direction = t1 > t2 ? 1 : -1;
    int64_t step = UNIT;
    for (int guard = 0; t1 != t2 && guard < 256; ++guard) {
        const int64_t next = v + direction * step;
        if (next < TAKE_OFF_LOWEST)
            break;
        const int32_t a = meeting_ticks(ball.z, contact, next, ball.vz);
        const int32_t b = apex_ticks(next);
        if (a == 0)
            return out;
        if ((a > b) != (t1 > t2) && a != b) {
            step /= 2;
            if (step == 0)
                return out;
            continue;
        }
        v = next;
        t1 = a;
        t2 = b;
    }
    if (t1 != t2 && v >= TAKE_OFF_LOWEST)
        return out;
    const double bx = (double(ball.x) + double(t1) * ball.vx) / UNIT;
    const double by = (double(ball.y) + double(t1) * ball.vy) / UNIT;
    const double need_x = (bx - offset[0] - p.x) / t1;
    const double need_y = (by - offset[2] - p.y) / t1;
    out.ticks = t1;
    out.vel_z = static_cast<int32_t>(v);
    out.vel_x = std::fabs(std::trunc(need_x)) > cap ? 0 : static_cast<int32_t>(need_x * UNIT);
    out.vel_y = std::fabs(std::trunc(need_y)) > cap ? 0 : static_cast<int32_t>(need_y * UNIT);
    return out;
}

int opponent_pressure(const MatchPlayer& p) {
    const int t = p.team_index;
    if (t < 0 || t >= match::TEAM_COUNT)
        return 0;
    int count = 0;
    for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot) {
        const MatchPlayer& q = match::team_player(1 - t, slot);
        if (match::hypot_int(p.x - q.x, p.y - q.y) > 768)
            continue;
        if (match::player_speed(q) == 0) {
            ++count;
            continue;
        }
        const int32_t off =
            match::angle_difference(static_cast<uint8_t>(q.facing), match::angle_to(p.x - q.x, p.y - q.y));
        count += off <= 32 ? 3 : off <= 64 ? 1 : 0;
    }
    return count;
}

void choose_tap_target(MatchPlayer& p) {
    if (p.tap_state != 2)
        return;
    const int32_t ticks = p.leap_ticks[0];
    const int32_t cx = p.leap_target_x >> 16;
    const int32_t cy = p.leap_target_y >> 16;
    MatchPlayer* best = nullptr;
    int best_count = 0;
    int32_t best_x = 0, best_y = 0;
    const int t = p.team_index;
    if (t < 0 || t >= match::TEAM_COUNT)
        return;
    const int o = 1 - t;
    const MatchPlayer* opposing_first = match::player_at(match::match_state.phases.role_lists[o][0]);
    for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot) {
        MatchPlayer& m = match::team_player(t, slot);
        if (&m == &p || m.off_field != 0 || (m.flags2 & match::FLAGS2_HELD) != 0)
            continue;
        const int64_t speed =
            m.ai_state == 48 ? (int64_t{m.top_speed} << 16) * 9 / 10 : int64_t{m.desired_speed} << 16;
        const auto heading = static_cast<uint8_t>(m.facing);
        const int32_t px =
            m.x + static_cast<int32_t>(int64_t{match::sin_mul(heading, 65536)} * ticks * speed >> 32);
        const int32_t py =
            m.y + static_cast<int32_t>(int64_t{match::cos_mul(heading, 65536)} * ticks * speed >> 32);
        const int32_t from_contact = match::octagonal_distance(px - cx, py - cy);
        if (from_contact <= 512 || from_contact >= 2560)
            continue;
        int count = 0;
        for (int s2 = 0; s2 < match::FIELD_POSITIONS; ++s2) {
            const MatchPlayer& q = match::team_player(o, s2);
            if (q.off_field != 0 || (q.flags2 & match::FLAGS2_HELD) != 0 || &q == opposing_first)
                continue;
            if (match::octagonal_distance(q.x - m.x, q.y - m.y) <= 1280)
                ++count;
        }
        if (best == nullptr || count < best_count) {
            best = &m;
            best_count = count;
            best_x = px;
            best_y = py;
        }
    }
    if (best == nullptr) {
        const int32_t length = static_cast<int32_t>((match::lfsr_random() & 7) + 5) * 256;
        uint8_t direction = static_cast<uint8_t>(48 + (match::lfsr_random() & 31));
        if (p.side == 1)
            direction = static_cast<uint8_t>(direction + 128);
        best_x = p.x + match::sin_mul(direction, length);
        best_y = p.y + match::cos_mul(direction, length);
    }
    p.target_x = match::clamp16(best_x);
    p.target_y = match::clamp16(best_y);
    p.target_player = best != nullptr ? match::ref_of(*best) : match::NO_PLAYER;
    p.tap_state = 1;
}

int32_t handball_lead_ticks(const MatchPlayer& receiver, int32_t from_x, int32_t from_y, uint16_t kind) {
    int32_t dx = 0, dy = 0;
    int32_t t = lead_receiver(receiver, match::angle_to(from_x - receiver.x, from_y - receiver.y), from_x,
                              from_y, kind, dx, dy);
    if (t == 0)
        t = flight_ticks(kind, match::hypot_int(dx, dy));
    return t + 1;
}

TapOnPassList tap_on_passes;

namespace {

constexpr uint16_t TAP_ON_ELEVATION = 18; // the hit-out's launch toward a receiver
constexpr int32_t TAP_ON_NEAREST = 1536;
constexpr int32_t TAP_ON_FURTHEST = 5120;
constexpr int32_t ATTACKING_THIRD = 11762;

// The pass kind a tap in direction `toward` takes from a man tapping along `facing`.
uint32_t tap_kind_toward(uint8_t facing, uint8_t toward) {
    const auto d = static_cast<int8_t>(static_cast<uint8_t>(facing - toward));
    if (std::abs(d) < 33)
        return 8;
    if (std::abs(d) > 96)
        return 4;
    return d < 1 ? 2 : 1;
}

bool free_to_take_a_tap(const MatchPlayer& m) {
    return m.off_field == 0 && m.injured == 0 && (m.flags2 & match::FLAGS2_HELD) == 0 &&
           (m.flags & 0xd90) == 0 && (m.flags2 & 0x0b) == 0;
}

// Forward is +x for side 2, -x for side 1.
int32_t forward_gain(const MatchPlayer& p, int32_t from_x, int32_t to_x) {
    return p.side == 1 ? from_x - to_x : to_x - from_x;
}

} // namespace

int choose_tap_on_pass(MatchPlayer& p) {
    TapOnPassList& list = tap_on_passes;
    list.count = 0;
    const int t = p.team_index;
    if (t < 0 || t >= match::TEAM_COUNT)
        return -1;
    int n = 0;
    const BallOption* slots = peek_option_slots(p, OptionTable::TapOn, &n);
    if (slots == nullptr)
        return -1;
    for (int s = 0; s < n; ++s) {
        const BallOption& o = slots[s];
        if (o.used == 0)
            continue;
        // Where he meets the ball, and where the tap leaves from.
        const int32_t px = p.x + static_cast<int32_t>((int64_t{o.step_x} * o.contact_step) >> 16);
        const int32_t py = p.y + static_cast<int32_t>((int64_t{o.step_y} * o.contact_step) >> 16);
        for (int slot = 0; slot < match::FIELD_POSITIONS; ++slot) {
            MatchPlayer& m = match::team_player(t, slot);
            if (&m == &p || !free_to_take_a_tap(m))
                continue;
            const int32_t apart = match::hypot_int(m.x - p.x, m.y - p.y);
            if (apart <= TAP_ON_NEAREST || apart >= TAP_ON_FURTHEST)
                continue;
            const int32_t ticks =
                static_cast<int32_t>(o.contact_step) + handball_lead_ticks(m, px, py, TAP_ON_ELEVATION);
            const int32_t mx = m.x + ticks * m.vel_x;
            const int32_t my = m.y + ticks * m.vel_y;
            if (match::inside_field(match::clamp16(mx), match::clamp16(my)) == 0)
                continue;
            if (match::hypot_int(mx - px, my - py) > TAP_ON_FURTHEST)
                continue;
            if (tap_kind_toward(static_cast<uint8_t>(o.facing), match::angle_to(mx - px, my - py)) != o.kind)
                continue;
            if (list.count >= TAP_ON_PASS_ENTRIES)
                break;
            list.entries[list.count++] = {match::ref_of(m), o.anim, o.contact_step, s, mx, my, px, py};
        }
    }
    if (list.count == 0)
        return -1;
    if (list.count == 1) {
        // A single way on that goes backward is no way on.
        const TapOnPass& e = list.entries[0];
        return forward_gain(p, e.contact_x, e.mate_x) < -1280 ? -1 : 0;
    }
    int best = -1;
    int32_t best_score = 0;
    for (int i = 0; i < list.count; ++i) {
        const TapOnPass& e = list.entries[i];
        const MatchPlayer* m = match::player_at(e.mate);
        if (m == nullptr)
            continue;
        int32_t score = forward_gain(p, e.contact_x, e.mate_x);
        if ((m->side == 2 && e.mate_x > ATTACKING_THIRD) || (m->side == 1 && e.mate_x < -ATTACKING_THIRD))
            score -= std::abs(e.mate_y);
        if (const MatchPlayer* marker = find_nearest_opponent(*m); marker != nullptr)
            score += std::abs(marker->x - m->x) + std::abs(marker->y - m->y);
        if (best < 0 || score > best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

int32_t clamp_x_to_goal_lines(int32_t x) {
    return std::clamp(x, -GOAL_LINE_LIMIT, GOAL_LINE_LIMIT);
}

int32_t clamp_x_inside_boundary(int32_t x, int32_t y) {
    const int32_t half = std::max(0, match::boundary_half_length(y) - BOUNDARY_MARGIN);
    return std::clamp(x, -half, half);
}

} // namespace orb::players
