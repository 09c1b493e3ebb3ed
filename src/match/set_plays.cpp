/*
 * Steps the set-play menus and markers that live in each team's plan inside match_state. A caller
 * seeds a kind with set_play_reset, then calls set_play_positions repeatedly; each call hands the
 * team to one helper that moves the plan on by one step. The kinds share the plan's fields:
 * turn_time is an angle for the circle, a distance for the aim zones and a time for the wheel, so
 * a reset belongs between kinds that use it differently. The option points feed both the aim zones
 * and the shared pattern table, which keeps the two in agreement.
 */
#include "match/set_plays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/program.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/restart_roles.h"

namespace orb::match {

namespace {

// One type serves two tables with different end marks: a row of OPTION_POINTS ends when both
// members are 0, a row of PLAN_PATTERNS when x is -1. A pair such as (0, 6400) is therefore a real
// entry in the second table.
struct Offset {
    int32_t x;
    int32_t y;
};

// The points each option's kick may go to, relative to the kick and ended by (0, 0).
constexpr Offset OPTION_POINTS[PLAN_OPTIONS][4] = {
    {{-256, 0}, {-1024, -768}, {512, -1152}, {0, 0}},
    {{-1536, -384}, {1536, -1536}, {0, 0}, {0, 0}},
    {{2048, -768}, {1024, -1920}, {-512, -2304}, {0, 0}},
    {{2048, -3072}, {-2560, -2688}, {0, 0}, {0, 0}},
};

// Kind 4's spreads of the row about the chosen entry, ended by p = -1.
constexpr Offset PLAN_PATTERNS[8][4] = {
    {{-3840, -6400}, {3840, 6400}, {-1, 0}, {-1, 0}},    {{0, 6400}, {0, -6400}, {-1, 0}, {-1, 0}},
    {{-3840, 6400}, {3840, -6400}, {-1, 0}, {-1, 0}},    {{-3840, -6400}, {3840, -6400}, {-1, 0}, {-1, 0}},
    {{-3840, 6400}, {3840, 6400}, {-1, 0}, {-1, 0}},     {{-3840, 6400}, {3840, 6400}, {0, -6400}, {-1, 0}},
    {{-3840, -6400}, {3840, -6400}, {0, 6400}, {-1, 0}}, {{-3840, -6400}, {3840, -6400}, {0, -6400}, {-1, 0}},
};

// Rows that slide (kinds 6, 7, 10 and 11) hold u in 16.16, while the circle and the spreads store
// plain units in the same field.
constexpr int32_t FIXED_ONE = 65536;
constexpr int32_t WHEEL_STEP_TIME = 20;
// Differs from the -1 that slide_row leaves in a delay on arrival, so an arrived entry is not
// taken for the end of a spread.
constexpr int32_t SPREAD_END = -2;

// Keeps loops over the plan inside its entries; a negative count becomes an empty row.
int clamp_count(int count) {
    return std::clamp(count, 0, PLAN_ENTRIES);
}
// The second modulo is needed because % keeps the sign in C++: -1 gives -1, then 3, so stepping
// back from option 0 reaches option 3.
int wrap_option(int option) {
    return ((option % PLAN_OPTIONS) + PLAN_OPTIONS) % PLAN_OPTIONS;
}
bool on_side_1(const MatchTeam& team) {
    return team.team_side == 1;
}

// Slides each entry's 16.16 u towards `target` by an eighth of the way, the step kept within min..max;
// an entry still waiting out its delay stays. True when all `count` stand at the target.
bool slide_row(SetPlayPlan& plan, int count, int32_t target, int32_t min_step, int32_t max_step) {
    // Worked in 64 bits so that the difference from a 32-bit u cannot overflow.
    const int64_t goal = static_cast<int64_t>(target) * FIXED_ONE;
    int arrived = 0;
    for (int i = 0; i < count; ++i) {
        PlanEntry& e = plan.entries[i];
        if (e.delay > 0) {
            --e.delay;
            continue;
        }
        const int64_t distance = goal - e.u;
        // With kind 6's limits of 1/4 and 4 units, an entry 54 units away moves 4, one 16 away
        // moves 2, and from 2 units inwards the lower limit of 1/4 keeps it from creeping ever
        // more slowly.
        const int64_t step = std::clamp<int64_t>(std::llabs(distance) / 8, min_step, max_step);
        // The last step lands exactly on the goal instead of passing it. An entry already there
        // has distance 0 and is counted again on later calls, so the result stays true.
        if (std::llabs(distance) <= step) {
            e.u = static_cast<int32_t>(goal);
            e.delay = -1;
            ++arrived;
        } else {
            e.u += static_cast<int32_t>(distance < 0 ? -step : step);
        }
    }
    // An empty row never counts as arrived, so it cannot change a menu flag.
    return count > 0 && arrived == count;
}

// The choice opens once the set kicker himself holds the ball and has reached his place.
bool kicker_ready_to_choose() {
    const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    return kicker != nullptr && match_state.roles.ball_carrier == match_state.roles.set_kicker &&
           kicker->arrived != 0;
}

void turn_circle(int team_index, int count) {
    MatchTeam& team = match_state.teams[team_index];
    SetPlayPlan& plan = team.plan;
    if (count == 0)
        return;
    // turn_time adds to every angle in lay_out_plan_circle. With four entries and a turn of 1, it
    // climbs to 64, which puts the entry before the first at angle 256, that is 0. Making that
    // entry the first and clearing turn_time then draws the same picture, so the handover shows no
    // jump.
    if (plan.turn != 0) {
        plan.turn_time += plan.turn;
        if (std::abs(plan.turn_time) >= 256 / count) {
            plan.turn_time = 0;
            plan.number = static_cast<int8_t>(wrap_option(plan.number + (plan.turn > 0 ? -1 : 1)));
            plan.turn = 0;
        }
    }
    lay_out_plan_circle(team_index, 0, plan.number, count);
}

// Brings the chosen entry's v to 192 and the others' u to 260, four units a call. An entry
// starting at v = 256 takes 16 calls; on arrival the first spread is selected, unless one has been
// selected already.
void lower_chosen_entry(MatchTeam& team, int count) {
    if (!team_is_human(team))
        return;
    SetPlayPlan& plan = team.plan;
    const int chosen = wrap_option(plan.number);
    for (int i = 0; i < count; ++i) {
        PlanEntry& e = plan.entries[i];
        if (i == chosen) {
            e.v = std::max(e.v - 4, 192);
            if (e.v == 192 && plan.pattern < 0)
                plan.pattern = 0;
        } else if (e.u != 260) {
            e.u = e.u < 260 ? std::min(e.u + 4, 260) : std::max(e.u - 4, 260);
        }
    }
}

// The spread writes over the chosen entry itself, so the point it spreads about is kept in the entry
// that ends it; spreading again from the overwritten entry would walk the row off the screen.
void spread_pattern(MatchTeam& team) {
    SetPlayPlan& plan = team.plan;
    // Advances even when no spread is selected. From 0 the cap of 164 is reached on the fifteenth
    // call.
    team.plan_anim = std::min<uint32_t>(team.plan_anim + 11, 164);
    if (plan.pattern < 0 || plan.pattern >= 8)
        return;
    const Offset* row = PLAN_PATTERNS[plan.pattern];
    int pairs = 0;
    // Rows hold two or three pairs, so the ending entry is number 2 or 3 of the plan.
    while (pairs < 4 && row[pairs].x != -1)
        ++pairs;
    PlanEntry& end = plan.entries[pairs];
    // Both marks must match before the kept point is trusted; otherwise this is the first spread
    // and the chosen entry still stands at its own place.
    const bool spread = end.anchor == -1 && end.delay == SPREAD_END;
    const PlanEntry base = spread ? end : plan.entries[wrap_option(plan.number)];
    for (int i = 0; i < pairs; ++i) {
        PlanEntry& e = plan.entries[i];
        // An offset of 3840 becomes 64 and one of 6400 becomes 107. The second is subtracted from
        // v, so a positive offset lowers it.
        e.u = base.u + static_cast<int32_t>(std::lround(row[i].x * 4.266666666666667 / 256));
        e.v = base.v - static_cast<int32_t>(std::lround(row[i].y * 4.266666666666667 / 256));
        e.delay = 256;
    }
    end = PlanEntry{-1, base.u, base.v, SPREAD_END};
}

// The zone of the team's option moves towards the next option's while a turn is asked for; it becomes
// the option in force once both extents have arrived.
AimZone turning_zone(SetPlayPlan& plan) {
    // From option 0 to 1 the zone grows from (1280, 1920) to (1792, 2304). The ratio 384 / 512 =
    // 0.75 makes y cover its shorter way in the same time as x, and starting from turn_time 0 both
    // arrive on the seventeenth call.
    const AimZone from = option_aim_zone(plan.number);
    if (plan.turn == 0)
        return from;
    const int next = wrap_option(plan.number + plan.turn);
    const AimZone to = option_aim_zone(next);
    const int32_t dx = to.x - from.x;
    const int32_t dy = to.y - from.y;
    // The fallback of 1 avoids a division by zero when an extent does not change.
    const double ratio = dx == 0 || dy == 0 ? 1.0 : std::abs(static_cast<double>(dy) / dx);
    const int32_t moved_x = std::min(plan.turn_time, std::abs(dx));
    const int32_t moved_y = std::min(static_cast<int32_t>(std::lround(plan.turn_time * ratio)), std::abs(dy));
    const AimZone zone{from.x + (dx < 0 ? -moved_x : moved_x), from.y + (dy < 0 ? -moved_y : moved_y)};
    plan.turn_time += 32;
    if (zone.x == to.x && zone.y == to.y) {
        plan.number = static_cast<int8_t>(next);
        plan.turn = 0;
        plan.turn_time = 0;
    }
    return zone;
}

void show_aim_zones() {
    const MarkPoint& mark = match_state.mark;
    const int32_t mark_x = mark.x == 0 ? 1 : mark.x;
    // The bearing leads from the mark back towards the centre, in 256 steps to the turn. A mark at
    // (1000, 0) gives 0 degrees, then 128 + 64 = 192, whose sine is -1, so the markers lie at a
    // smaller x.
    const double degrees = std::atan2(-2.25 * mark.y, static_cast<double>(mark_x)) * 180.0 / std::numbers::pi;
    SetPlayDisplay& display = match_state.set_play;
    display.aim_bearing = static_cast<uint8_t>((std::lround((degrees + 180.0) * 256.0 / 360.0) + 64) & 255);
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const AimZone zone = turning_zone(match_state.teams[t].plan);
        ZoneMarker& marker = display.markers[t];
        // Half the zone's length plus 1536 puts its near edge 1536 units from the mark whatever
        // the option.
        const int32_t reach = zone.y / 2 + 1536;
        marker.x = mark.x + sin_mul(display.aim_bearing, reach);
        marker.y = mark.y + cos_mul(display.aim_bearing, reach);
        // The ellipse through the zone's corner, by the corner's angle on the 8.8 table.
        const double corner = std::atan2(zone.y / 2.0, static_cast<double>(zone.x));
        const auto e = static_cast<uint8_t>(std::lround(corner * 128.0 / std::numbers::pi) & 255);
        // The floor of 1 keeps the divisions below from dividing by zero. For option 0 the corner
        // is (1280, 960), with cosine 0.8 and sine 0.6, so both radii come to about 1600.
        const int32_t cos_e = std::max<int32_t>(sine_table_8_8[e + 64], 1);
        const int32_t sin_e = std::max<int32_t>(sine_table_8_8[e], 1);
        marker.radius_a = zone.x * 256 / cos_e;
        marker.radius_b = zone.y * 128 / sin_e;
        marker.alpha = t == 0 ? 129 : 250;
    }
}

// The team awarded the mark switches between 0 and 1, the other between 0 and 2. Each call is one
// press, so this must not be stepped continuously as the slides are.
void flip_toggle(MatchTeam& team) {
    SetPlayPlan& plan = team.plan;
    if (team.team_side == match_state.mark.side_awarded)
        plan.toggle = plan.toggle == 0 ? 1 : 0;
    else
        plan.toggle = plan.toggle == 0 ? 2 : 0;
    const PlanEntry& chosen = plan.entries[wrap_option(plan.number)];
    plan.toggle_x = chosen.anchor;
    plan.toggle_y = chosen.u / FIXED_ONE;
}

void place_wheel(MatchTeam& team, int32_t x_side_1) {
    team.plan.wheel_x = on_side_1(team) ? x_side_1 : 100;
    team.plan.wheel_y = on_side_1(team) ? 150 : 250;
}

void spin_wheel(MatchTeam& team) {
    SetPlayPlan& plan = team.plan;
    place_wheel(team, 440);
    plan.wheel_target = 5;
    if (plan.wheel_mode != 1 && plan.wheel_mode != -1)
        return;
    // At least 1 is added, so the wheel still turns when the tick length is 0. With a tick of 50
    // it moves two positions and carries 10 over.
    plan.turn_time += std::max<int32_t>(match_state.clock.tick_length, 1);
    while (plan.turn_time >= WHEEL_STEP_TIME && plan.wheel_mode != 0) {
        plan.turn_time -= WHEEL_STEP_TIME;
        // Adding WHEEL_POSITIONS first keeps the index from going negative: from 0 backwards it
        // becomes 10.
        plan.wheel_index = (plan.wheel_index + plan.wheel_mode + WHEEL_POSITIONS) % WHEEL_POSITIONS;
        // Position 0 is a stop as well as the target, so a forward spin from 0 halts at 5 and the
        // next one runs through 10 to 0.
        if (plan.wheel_index == plan.wheel_target || plan.wheel_index == 0) {
            plan.wheel_mode = 0;
            plan.turn_time = 0;
        }
    }
}

} // namespace

// Takes the largest distance on each axis and adds a margin. Option 0 reaches 1024 and 1152,
// giving (1280, 1920). Options outside the table wrap round.
AimZone option_aim_zone(int option) {
    AimZone zone{0, 0};
    for (const Offset& o : OPTION_POINTS[wrap_option(option)]) {
        if (o.x == 0 && o.y == 0)
            break;
        zone.x = std::max(zone.x, std::abs(o.x));
        zone.y = std::max(zone.y, std::abs(o.y));
    }
    return {zone.x + 256, zone.y + 768};
}

void set_play_reset(int team_index, int kind, int count) {
    if (team_index < 0 || team_index >= TEAM_COUNT)
        return;
    MatchTeam& team = match_state.teams[team_index];
    SetPlayPlan& plan = team.plan;
    plan.number = 0;
    plan.ready = 0;
    plan.turn = 0;
    plan.turn_time = 0;
    const int n = clamp_count(count);
    switch (kind) {
    case 6:
        // Entries start together at 480 but wait 0, 10, 20 and so on calls, so they slide in one
        // after another. Their v is left as it was.
        for (int i = 0; i < n; ++i)
            plan.entries[i] = PlanEntry{6 + 80 * i, 480 * FIXED_ONE, plan.entries[i].v, 10 * i};
        team.formation_points = KICKOUT_TABLE_REF;
        match_state.set_play.menu_shown_low = 0;
        break;
    // Uses the same anchors as kind 6 in reverse: four entries stand at 246, 166, 86 and 6.
    case 7:
        // The last entry first: the row fills from the right.
        for (int i = 0; i < n; ++i)
            plan.entries[i] = PlanEntry{80 * n - 74 - 80 * i, -48 * FIXED_ONE, plan.entries[i].v, 10 * i};
        team.formation_points = KICKOUT_TABLE_REF; // kind 0's restart points are the kick-out's
        match_state.set_play.menu_shown_high = 0;
        break;
    case 13:
        place_wheel(team, 440);
        if (base::switches.hardware_mode == 0)
            plan.wheel_target = 5;
        plan.wheel_index = 0;
        plan.wheel_mode = 0;
        break;
    case 14:
        place_wheel(team, 400);
        plan.wheel_index = 1;
        plan.wheel_mode = 1;
        break;
    default:
        break;
    }
}

void lay_out_plan_circle(int team_index, int skip, int first, int count) {
    const int n = clamp_count(count);
    if (skip != 0 || n == 0 || team_index < 0 || team_index >= TEAM_COUNT)
        return;
    MatchTeam& team = match_state.teams[team_index];
    const int32_t anchor = team.team_side == 2 ? 110 : 530;
    for (int i = 0; i < n; ++i) {
        // Any `first` is accepted, negative ones included: -1 with four entries fills 3, 0, 1, 2.
        PlanEntry& e = team.plan.entries[(((first % n) + n) % n + i) % n];
        // The mask wraps negative angles too. The cosine is read 64 places further on, so the
        // table has to reach index 319.
        const auto a = static_cast<uint8_t>((std::lround(i * 256.0 / n) + team.plan.turn_time) & 255);
        e.anchor = anchor;
        e.u = 260 + (sine_table_8_8[a] * 140 >> 8);
        e.v = 512 - (sine_table_8_8[a + 64] * 256 >> 8);
    }
}

void set_play_positions(int team_index, int kind, int count) {
    if (team_index < 0 || team_index >= TEAM_COUNT)
        return;
    MatchTeam& team = match_state.teams[team_index];
    SetPlayDisplay& display = match_state.set_play;
    const int n = clamp_count(count);
    switch (kind) {
    case 0:
        turn_circle(team_index, n);
        break;
    case 1:
        lower_chosen_entry(team, n);
        break;
    case 4:
        spread_pattern(team);
        break;
    case 5:
        show_aim_zones();
        break;
    // The tests run left to right, so neither the delays nor the row move until the kicker is
    // ready and the team is human. The flag goes up once the whole row has arrived.
    case 6:
    case 7:
        if (kicker_ready_to_choose() && team_is_human(team) &&
            slide_row(team.plan, n, kind == 6 ? 426 : 6, FIXED_ONE / 4, 4 * FIXED_ONE))
            (kind == 6 ? display.menu_shown_low : display.menu_shown_high) = 1;
        break;
    // The way out mirrors the way in, from 426 to 640 or from 6 to -80, with larger steps and
    // without waiting for the kicker.
    case 10:
    case 11:
        // Each row's own flag goes down with it.
        if (team_is_human(team) &&
            slide_row(team.plan, n, kind == 10 ? 640 : -80, 3 * FIXED_ONE / 8, 6 * FIXED_ONE))
            (kind == 10 ? display.menu_shown_low : display.menu_shown_high) = 0;
        break;
    case 12:
        flip_toggle(team);
        break;
    case 13:
        spin_wheel(team);
        break;
    case 14:
        place_wheel(team, 400);
        if (team.plan.wheel_mode == 2)
            team.plan.wheel_index = 0;
        else if (team.plan.wheel_mode == 1)
            team.plan.wheel_index = 1;
        break;
    default:
        break;
    }
}

void fill_set_play_patterns() {
    // The clearing supplies the (0, 0) that ends each pattern, since the loop below copies nothing
    // but real points.
    for (SetPlayPattern& pattern : match_state.set_play_patterns)
        pattern = SetPlayPattern{};
    for (int option = 0; option < PLAN_OPTIONS; ++option)
        for (int i = 0; i < 4 && (OPTION_POINTS[option][i].x != 0 || OPTION_POINTS[option][i].y != 0); ++i) {
            match_state.set_play_patterns[option].offsets[i][0] =
                static_cast<int16_t>(OPTION_POINTS[option][i].x);
            match_state.set_play_patterns[option].offsets[i][1] =
                static_cast<int16_t>(OPTION_POINTS[option][i].y);
        }
}

} // namespace orb::match
