/*
 * Hands out restart spots by a greedy nearest match: each placing function clears the team's old
 * roles, walks a fixed point list in order and gives each point to the eligible player whose
 * formation spot is nearest. The outcome lives in match_state, as restart_role and restart_index
 * on the chosen players and, for kick-outs, as slot groups that kickin_role_slot reads afterwards,
 * so placing has to come first. Shared point lists are turned by negating both coordinates, while
 * formation tables are used as they stand. The same spots and plan points also decide whom a
 * player marks. A few independent helpers at the end deal with numbers, ball blocking, the score
 * and the rotation counter.
 */
#include "match/restart_roles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "match/interchange.h"
#include "players/team_ai_data.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

struct Point {
    int32_t x;
    int32_t y;
};

// Kick-out lists for the kicking team on side 2, kicking out from the goal at -x: seventeen field points,
// then the six bench gates. Kind 7 uses kind 0's list.
constexpr int FIELD_ROLE_POINTS = 17;
constexpr Point GATES[6] = {{-256, -17920},  {-512, -17920},  {-768, -17920},
                            {-1024, -17920}, {-1280, -17920}, {-1536, -17920}};
// Order matters here. An entry's index becomes the player's restart_index, earlier entries get
// first pick of the players, and KICKOUT_SHAPES cuts the list into groups by position. Moving a
// point can therefore change its group as well as who takes it.
constexpr Point KICKOUT_FIELD_POINTS[7][FIELD_ROLE_POINTS] = {
    {{-23040, 5120},
     {-23040, -5120},
     {-16384, 2048},
     {-15360, 5120},
     {-15360, -5120},
     {-12800, 0},
     {-256, 12800},
     {-256, -12800},
     {-8960, 7680},
     {-8960, -7680},
     {-3840, 0},
     {4096, 6400},
     {4096, -6400},
     {10240, 0},
     {12800, 9216},
     {12800, -9216},
     {17920, 0}},
    {{-23040, 3840},
     {-20480, -2560},
     {-16640, 10240},
     {-14080, 12288},
     {-16640, -10240},
     {-14080, -12288},
     {-10240, 6144},
     {-10240, -6144},
     {-6400, 0},
     {-2560, 8960},
     {-2560, -8960},
     {1280, 3072},
     {1280, -3072},
     {7680, 10240},
     {7680, -10240},
     {11520, 0},
     {16640, 5120}},
    {{-17920, 0},
     {-19200, 7680},
     {-19200, -7680},
     {-14080, 3840},
     {-14080, -3840},
     {-11520, 10240},
     {-11520, -10240},
     {-7680, 0},
     {-3840, 6400},
     {-3840, -6400},
     {0, 12800},
     {0, -12800},
     {2560, 0},
     {7680, 5120},
     {7680, -5120},
     {12800, 0},
     {17920, -3840}},
    {{-21760, 6400},
     {-21760, -6400},
     {-16384, 0},
     {-15360, 8960},
     {-15360, -8960},
     {-11520, 3840},
     {-11520, -3840},
     {-6400, 11520},
     {-6400, -11520},
     {-5120, 0},
     {1280, 7680},
     {1280, -7680},
     {5120, 0},
     {10240, 10240},
     {10240, -10240},
     {14080, 2560},
     {19200, -2560}},
    {{-17920, 9728},
     {-15360, 11264},
     {-12800, 12288},
     {-10240, 13056},
     {-7680, 13824},
     {-5120, 14336},
     {-2560, 14592},
     {-15360, 2560},
     {-12800, -2560},
     {-20480, -6400},
     {-14080, -10240},
     {-7680, -8960},
     {-2560, 0},
     {2560, -11520},
     {6400, 5120},
     {11520, -5120},
     {16640, 0}},
    {{-7680, 8960},
     {-7680, 3072},
     {-7680, -3072},
     {-7680, -8960},
     {-17920, 4352},
     {-17920, -4352},
     {-21760, 0},
     {-13056, 12288},
     {-13056, -12288},
     {-12800, 0},
     {-2560, 12800},
     {-2560, -12800},
     {2560, 4608},
     {2560, -4608},
     {8960, 9728},
     {8960, -9728},
     {14080, 0}},
    {{-14080, -12800},
     {-19200, -8960},
     {-16640, -5120},
     {-21760, 5120},
     {-16640, 7680},
     {-12800, 1280},
     {-10240, -7680},
     {-8960, 11264},
     {-5120, -2560},
     {-3840, -12800},
     {0, 6400},
     {2560, -6400},
     {6400, 12288},
     {7680, 0},
     {11520, -11520},
     {14080, 6400},
     {18432, -1280}},
};

// Does no range checks, so callers must pass a kind of 0 to 7 and an index of 0 to 22. Index 16 is
// the last field point, 17 is the first gate (-256, -17920) and 22 the last gate.
Point kickout_point(int kind, int index) {
    const int list = kind == 7 ? 0 : kind;
    return index < FIELD_ROLE_POINTS ? KICKOUT_FIELD_POINTS[list][index] : GATES[index - FIELD_ROLE_POINTS];
}

// Group sizes of each kick-out kind; the last group is the open one.
struct GroupShape {
    int count;
    int sizes[KICKOUT_GROUPS];
};
// Sizes are consumed in order against the point list. Kind 1 puts indexes 0-1 in group 0, 2-5 in
// group 1, 6-7 in group 2 and 8-16 in group 3. No row adds up to more than 17, so the gates are
// never handed out as kick-out roles.
constexpr GroupShape KICKOUT_SHAPES[KICKOUT_KINDS] = {
    {2, {2, 15}},   {4, {2, 4, 2, 9}}, {3, {1, 2, 14}}, {2, {2, 15}},
    {3, {7, 2, 7}}, {3, {4, 2, 11}},   {3, {1, 2, 14}}, {2, {2, 15}},
};

// Points for the team opposing a restart, for side 2. With nobody on the mark a team takes one role more
// than its kind's points; kind 0 has no points of its own and takes that role at the kick-out list's
// first. For the other kinds the last entry below is our own place for that man, on the middle of the
// ground 2560 nearer the centre than the kind's nearest line.
constexpr int RESTART_ROLE_COUNTS[KICKOUT_KINDS] = {0, 3, 4, 6, 9, 12, 9, 12};
// Each of these arrays must hold one entry more than its kind's count, because place_restart_roles
// indexes them without a bounds check. Kind 1 has a count of 3 and reads index 3, (14080, 0), when
// nobody is on the mark.
constexpr Point RESTART_POINTS_1[] = {{16640, 0}, {16640, 5120}, {16640, -5120}, {14080, 0}};
constexpr Point RESTART_POINTS_2[] = {
    {15360, 4352}, {15360, -4352}, {17920, 4352}, {17920, -4352}, {12800, 0}};
constexpr Point RESTART_POINTS_3[] = {{15360, 0},    {15360, 4352},  {15360, -4352}, {17920, 0},
                                      {17920, 5120}, {17920, -5120}, {12800, 0}};
constexpr Point RESTART_POINTS_4[] = {{19200, 0},     {14080, 0},    {14080, 4352},  {14080, -4352},
                                      {16640, 0},     {16640, 5120}, {16640, -5120}, {19200, 5888},
                                      {19200, -5888}, {11520, 0}};
constexpr Point RESTART_POINTS_5[] = {{19200, 3328},  {14080, 2560}, {14080, -2560}, {14080, 5120},
                                      {14080, -5120}, {16640, 2816}, {16640, -2816}, {16640, 5888},
                                      {16640, -5888}, {17920, 3328}, {17920, -3328}, {17920, 6400},
                                      {11520, 0}};
// Kinds 6 and 7 share the lists of kinds 4 and 5, and their counts of 9 and 12 match, so editing
// one of those lists changes two kinds. The pointers carry no length; RESTART_ROLE_COUNTS is the
// only bound.
const Point* const RESTART_POINTS[KICKOUT_KINDS] = {&KICKOUT_FIELD_POINTS[0][0],
                                                    RESTART_POINTS_1,
                                                    RESTART_POINTS_2,
                                                    RESTART_POINTS_3,
                                                    RESTART_POINTS_4,
                                                    RESTART_POINTS_5,
                                                    RESTART_POINTS_4,
                                                    RESTART_POINTS_5};

bool valid_team(int team) {
    return team >= 0 && team < TEAM_COUNT;
}

// A position outside the table falls back to entry 0, which keeps the read in bounds. The pointer
// refers to live match state and gives x at [0] and y at [1], already turned for the team's end.
const int32_t* formation_spot(int team, const MatchPlayer& player) {
    const uint8_t position = player.position < TEAM_SLOTS ? player.position : 0;
    return match_state.conditions.formations[team].points[position];
}

// Takes 64-bit differences because 32 bits are too few. Spots 46080 apart in x and 25600 in y give
// 2123366400 + 655360000 = 2778726400, above the 32-bit signed limit of 2147483647. The root is
// not needed, since results are only compared with each other.
int64_t squared_distance(int64_t dx, int64_t dy) {
    return dx * dx + dy * dy;
}

// The eligible slot whose formation spot is nearest (x, y). The points are drawn for side 2, and the
// formation spots are kept for the end the team now defends, so a side-1 team turns the point once. (A
// turn for the team's side and another for its man's would cancel and send a side-1 team's roles to
// the men at the wrong end.)
template <typename Eligible> int nearest_slot(int team, int32_t x, int32_t y, Eligible eligible) {
    if (!valid_team(team))
        return -1;
    // For a side-1 team the point (16640, 5120) becomes (-16640, -5120). Callers must pass the
    // point unturned, or it would be turned twice.
    if (match_state.teams[team].team_side == 1) {
        x = -x;
        y = -y;
    }
    int best = -1;
    int64_t best_distance = 0;
    for (int slot = 0; slot < used_team_slots(); ++slot) {
        const MatchPlayer& player = team_player(team, slot);
        // Skipping players who already hold a role is what gives each man at most one point as the
        // placing loops call this again and again. It also means that roles left from an earlier
        // restart would hide players unless they are cleared first.
        if (player.off_field != 0 || in_swap_list(player) != 0 || (player.flags2 & 0x800) != 0 ||
            player.restart_role != 0 || !eligible(player))
            continue;
        const int32_t* spot = formation_spot(team, player);
        const int64_t distance = squared_distance(spot[0] - int64_t{x}, spot[1] - int64_t{y});
        // The strict comparison keeps the lower slot when two players are equally near, so the
        // outcome is repeatable. Testing best < 0 first lets the first candidate in whatever his
        // distance, as best_distance starts at 0.
        if (best < 0 || distance < best_distance) {
            best = slot;
            best_distance = distance;
        }
    }
    return best;
}

// Resets only restart_role; restart_index keeps its old value, so the index means something only
// while the role is set.
void clear_restart_roles(int team) {
    for (int slot = 0; slot < used_team_slots(); ++slot)
        team_player(team, slot).restart_role = 0;
}

void give_role(int team, int slot, int index) {
    MatchPlayer& player = team_player(team, slot);
    player.restart_role = 1;
    player.restart_index = static_cast<uint8_t>(index);
}

// A team's current plan point for a position, the right way round for the team.
bool plan_point(const MatchTeam& team, int position, int32_t& x, int32_t& y) {
    const DataRef table = kickout_table_of(team);
    if (!table_point(table, position, x, y))
        return false;
    if (!is_formation_table(table) && team.team_side == 1) {
        x = -x;
        y = -y;
    }
    return true;
}

} // namespace

bool is_formation_table(DataRef table) {
    return table >= FORMATION_TABLE_REF && table < FORMATION_TABLE_REF + TEAM_COUNT;
}

bool table_point(DataRef table, int index, int32_t& x, int32_t& y) {
    if (index < 0)
        return false;
    // The reference ranges must stay apart, since the first match decides which table is read and
    // the offset from its base picks the team, plan or kind. Reference 2, for example, is offset
    // 1, the formation of team 1.
    if (is_formation_table(table)) {
        if (index >= TEAM_SLOTS)
            return false;
        const int32_t* point = match_state.conditions.formations[table - FORMATION_TABLE_REF].points[index];
        x = point[0];
        y = point[1];
        return true;
    }
    if (table >= ROLE_TABLE_REF && table < ROLE_TABLE_REF + 5) {
        if (index >= 4)
            return false;
        // Offsets 0 and 1 have tables of their own, and offsets 2 to 4 map to CENTRE_SETUPS[1] to
        // [3]. Reference 43 is offset 3 and so reads CENTRE_SETUPS[2].
        const int which = static_cast<int>(table - ROLE_TABLE_REF);
        const players::Spot spot = which == 0   ? players::DEFAULT_ROLE_TABLE[index]
                                   : which == 1 ? players::FIRST_ROLE_TABLE[index]
                                                : players::CENTRE_SETUPS[which - 1][index];
        x = spot.x;
        y = spot.y;
        return true;
    }
    if (table >= KICKIN_SPOT_TABLE_REF && table < KICKIN_SPOT_TABLE_REF + TEAM_COUNT) {
        if (index >= FIELD_POSITIONS)
            return false;
        const players::Spot spot = players::KICKIN_DEFENDER_SPOTS[table - KICKIN_SPOT_TABLE_REF][index];
        x = spot.x;
        y = spot.y;
        return true;
    }
    if (table >= CENTRE_BALL_UP_TABLE_REF && table < CENTRE_BALL_UP_TABLE_REF + 4) {
        if (index >= FIELD_POSITIONS)
            return false;
        const players::Spot spot = players::CENTRE_BALL_UP_SPOTS[table - CENTRE_BALL_UP_TABLE_REF][index];
        x = spot.x;
        y = spot.y;
        return true;
    }
    if (table >= DEFENDING_LAYOUT_TABLE_REF && table < DEFENDING_LAYOUT_TABLE_REF + KICKOUT_KINDS) {
        if (index >= FIELD_POSITIONS)
            return false;
        const players::Spot spot = players::DEFENDING_LAYOUTS[table - DEFENDING_LAYOUT_TABLE_REF][index];
        x = spot.x;
        y = spot.y;
        return true;
    }
    // The index limit is part of this condition, unlike in the branches above, so an index of 23
    // or more falls through to the final false.
    if (table >= KICKOUT_TABLE_REF && table < KICKOUT_TABLE_REF + KICKOUT_KINDS && index < KICKOUT_POINTS) {
        const Point point = kickout_point(static_cast<int>(table - KICKOUT_TABLE_REF), index);
        x = point.x;
        y = point.y;
        return true;
    }
    return false;
}

// Leaves out the set kicker, who has his own job at the restart. When he belongs to the other team
// the test excludes nobody.
int nearest_to_kickout_point(int team, int32_t x, int32_t y) {
    const PlayerRef kicker = match_state.roles.set_kicker;
    return nearest_slot(team, x, y, [&](const MatchPlayer& player) { return ref_of(player) != kicker; });
}

int nearest_to_restart_point(int team, int32_t x, int32_t y) {
    const PlayerRef man_on_mark = match_state.roles.man_on_mark;
    return nearest_slot(team, x, y, [&](const MatchPlayer& player) { return ref_of(player) != man_on_mark; });
}

// Groups are stored by kind and not by team, so placing a second team with the same kind
// overwrites the first team's groups. A bad team or kind returns before anything is cleared.
void place_kickout_roles(int team, int kind) {
    if (!valid_team(team) || kind < 0 || kind >= KICKOUT_KINDS)
        return;
    clear_restart_roles(team);
    KickoutGroups& groups = match_state.orders.kickout_groups[kind];
    groups = KickoutGroups{};
    // Slot 0 is a real player, so unused entries need NO_SLOT to be told apart from him.
    for (auto& group : groups.slots)
        for (uint8_t& slot : group)
            slot = NO_SLOT;
    groups.alone = NO_SLOT;
    // Eligibility does not depend on the point, so once a search fails every later one would too.
    const GroupShape& shape = KICKOUT_SHAPES[kind];
    int index = 0;
    for (int g = 0; g < shape.count; ++g) {
        // The index runs on across groups and is not reset, which ties each group to its stretch
        // of the point list. When players run out, the early return leaves the groups partly
        // filled, but counts still matches what was stored.
        for (int n = 0; n < shape.sizes[g]; ++n, ++index) {
            if (index >= KICKOUT_POINTS)
                return;
            const Point point = kickout_point(kind, index);
            const int slot = nearest_to_kickout_point(team, point.x, point.y);
            if (slot < 0)
                return;
            give_role(team, slot, index);
            groups.slots[g][groups.counts[g]++] = static_cast<uint8_t>(slot);
            // This is overwritten for every member of group 0, so it ends as the player given the
            // seventh point, (-2560, 14592), or the last one found if the players ran out sooner.
            if (kind == 4 && g == 0)
                groups.alone = static_cast<uint8_t>(slot);
        }
    }
}

// Treats the groups as one list by taking each group's count off n. With counts 1, 2 and 14, n = 2
// leaves 1 after the first group and returns slots[1][1]. Clipping the count keeps the read inside
// a group's row. The answer reflects the latest place_kickout_roles call for this kind.
uint8_t kickin_role_slot(int kind, int n) {
    if (kind < 0 || kind >= KICKOUT_KINDS || n < 0)
        return NO_SLOT;
    const KickoutGroups& groups = match_state.orders.kickout_groups[kind];
    for (int g = 0; g < KICKOUT_GROUPS; ++g) {
        const int count = std::min<int>(groups.counts[g], KICKOUT_GROUP_SLOTS);
        if (n < count)
            return groups.slots[g][n];
        n -= count;
    }
    return NO_SLOT;
}

// The points are returned unturned, so a caller working for a side-1 team has to negate both. Each
// count below must equal its array's length, as it is the only bound on the index.
bool kickin_lead_point(uint8_t kick_phase, int index, int32_t& x, int32_t& y) {
    static constexpr Point LEADS_60[] = {{-12800, 6400}, {-12800, -6400}, {-15360, 7680}, {-15360, -7680}};
    static constexpr Point LEADS_66[] = {{-11520, 11520}, {-11520, -11520}, {-7680, 11520},
                                         {-7680, -11520}, {-3840, 11520},   {-3840, -11520}};
    static constexpr Point LEADS_68[] = {{-17408, 8192}, {-17408, -8192}, {-16640, 8448}, {-16640, -8448}};
    static constexpr Point LEADS_70[] = {{-15360, 8960}};
    const Point* list = nullptr;
    int count = 0;
    switch (kick_phase) {
    case 60:
        list = LEADS_60;
        count = 4;
        break;
    case 66:
        list = LEADS_66;
        count = 6;
        break;
    case 68:
        list = LEADS_68;
        count = 4;
        break;
    case 70:
        list = LEADS_70;
        count = 1;
        break;
    default:
        return false;
    }
    if (index < 0 || index >= count)
        return false;
    x = list[index].x;
    y = list[index].y;
    return true;
}

void place_restart_roles(int team, int kind) {
    if (!valid_team(team) || kind < 0 || kind >= KICKOUT_KINDS)
        return;
    const PlayerRef man_on_mark = match_state.roles.man_on_mark;
    // The extra role fills the gap when nobody is on the mark: kind 3 hands out 6 roles with a man
    // there and 7 without.
    const int count = RESTART_ROLE_COUNTS[kind] + (man_on_mark == NO_PLAYER ? 1 : 0);
    clear_restart_roles(team);
    for (int i = 0; i < count; ++i) {
        // The kick-in's man on the mark holds the first role.
        if (kind == 7 && i == 0) {
            MatchPlayer* marker = player_at(man_on_mark);
            // The search leaves out the man on the mark, so he can only get role 0 directly here.
            // If he is absent or plays for the other team, the first point goes through the normal
            // search instead.
            if (marker != nullptr && marker->team_index == team) {
                marker->restart_role = 1;
                marker->restart_index = 0;
                continue;
            }
        }
        const Point point = RESTART_POINTS[kind][i];
        const int slot = nearest_to_restart_point(team, point.x, point.y);
        if (slot < 0)
            return;
        give_role(team, slot, i);
    }
}

// Unlike nearest_slot, this looks only at the first FIELD_POSITIONS slots and does not skip
// players who already hold a restart role. It changes nothing in match state.
PlayerRef nearest_player_to_kickout(int team) {
    if (!valid_team(team))
        return NO_PLAYER;
    const int32_t x = match_state.teams[team].team_side == 2 ? 20480 : -20480;
    PlayerRef best = NO_PLAYER;
    int64_t best_distance = 0;
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        const MatchPlayer& player = team_player(team, slot);
        if (player.off_field != 0 || in_swap_list(player) != 0 || (player.flags2 & 0x800) != 0)
            continue;
        const int32_t* spot = formation_spot(team, player);
        const int64_t distance = squared_distance(spot[0] - int64_t{x}, spot[1]);
        if (best == NO_PLAYER || distance < best_distance) {
            best = ref_of(player);
            best_distance = distance;
        }
    }
    return best;
}

namespace {

// Whether an on-field team-mate of `player` already marks `opponent`.
bool marked_by_team_mate(const MatchPlayer& player, PlayerRef opponent) {
    const int team = player.team_index;
    for (int slot = 0; slot < used_team_slots(); ++slot) {
        const MatchPlayer& mate = team_player(team, slot);
        if (&mate != &player && mate.off_field == 0 && mate.marking == opponent)
            return true;
    }
    return false;
}

// The measure fills in a distance and returns true, or returns false to rule the opponent out.
// Distances are compared only within one search, so any scale will do as long as one measure uses
// it throughout. Ties go to the lower slot.
template <typename Measure> PlayerRef nearest_free_opponent(const MatchPlayer& player, Measure measure) {
    if (!valid_team(player.team_index))
        return NO_PLAYER;
    const int other = 1 - player.team_index;
    PlayerRef best = NO_PLAYER;
    int64_t best_distance = 0;
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        const MatchPlayer& opponent = team_player(other, slot);
        const PlayerRef ref = ref_of(opponent);
        int64_t distance = 0;
        if (opponent.off_field != 0 || marked_by_team_mate(player, ref) || !measure(opponent, distance))
            continue;
        if (best == NO_PLAYER || distance < best_distance) {
            best = ref;
            best_distance = distance;
        }
    }
    return best;
}

} // namespace

PlayerRef pick_opponent_to_mark(const MatchPlayer& player) {
    // This check has to come before formation_spot, which indexes the formations by team without
    // testing it.
    if (!valid_team(player.team_index))
        return NO_PLAYER;
    const int32_t* own = formation_spot(player.team_index, player);
    const int other = 1 - player.team_index;
    return nearest_free_opponent(player, [&](const MatchPlayer& opponent, int64_t& distance) {
        const int32_t* spot = formation_spot(other, opponent);
        distance = squared_distance(spot[0] - int64_t{own[0]}, spot[1] - int64_t{own[1]});
        return true;
    });
}

PlayerRef pick_opponent_to_mark_by_plan(const MatchPlayer& player) {
    if (!valid_team(player.team_index) || ref_of(player) == match_state.roles.man_on_mark)
        return NO_PLAYER;
    int32_t x = 0;
    int32_t y = 0;
    if (!plan_point(match_state.teams[player.team_index], player.position, x, y))
        return NO_PLAYER;
    const MatchTeam& other = match_state.teams[1 - player.team_index];
    return nearest_free_opponent(player, [&](const MatchPlayer& opponent, int64_t& distance) {
        int32_t ox = 0;
        int32_t oy = 0;
        // The opponent in the position held in role_numbers[4] is never chosen, nor is one whose
        // position has no entry in his team's table. Such opponents are skipped and the search
        // goes on.
        if (opponent.position == other.role_numbers[4] || !plan_point(other, opponent.position, ox, oy))
            return false;
        distance = octagonal_distance(ox - x, oy - y);
        return true;
    });
}

// Looks through all used slots, including players off the field. If two players wore the same
// number, the lower slot would answer.
uint8_t player_position_by_number(int team, uint8_t number) {
    if (!valid_team(team))
        return 255;
    for (int slot = 0; slot < used_team_slots(); ++slot) {
        const MatchPlayer& player = team_player(team, slot);
        if (player.guernsey == number)
            return player.position;
    }
    return 255;
}

void block_ball_for_players() {
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < used_team_slots(); ++slot)
            if (team_player(t, slot).off_field == 0)
                team_player(t, slot).cannot_take_ball = 1;
}

// A nonzero with_kick counts six points for the last kicker's team before the lead is judged. At
// quarter length 6 the threshold is 9: a kicker's team ahead 50 to 46 leads by 4, which is close,
// but 4 + 6 = 10 is clear.
int close_game_margin(int32_t with_kick) {
    const MatchTeam& first = match_state.teams[0];
    const MatchTeam& second = match_state.teams[1];
    int32_t margin = first.score - second.score;
    const MatchPlayer* kicker = player_at(match_state.roles.last_kicker);
    if (with_kick != 0 && kicker != nullptr && valid_team(kicker->team_index)) {
        const MatchTeam& own = match_state.teams[kicker->team_index];
        const MatchTeam& rival = match_state.teams[1 - kicker->team_index];
        margin = own.score - rival.score + 6;
    }
    const int32_t size = std::abs(margin);
    int32_t threshold = with_kick;
    switch (teams::match_settings.quarter_length) {
    case 2:
    case 4:
        threshold = 8;
        break;
    case 6:
        threshold = 9;
        break;
    case 8:
        threshold = 12;
        break;
    case 10:
        threshold = 15;
        break;
    case 15:
        threshold = 23;
        break;
    case 20:
        threshold = 30;
        break;
    default:
        break;
    }
    const bool clear = size >= threshold;
    const bool first_human = first.controller_count != 0;
    const bool second_human = second.controller_count != 0;
    // With two human teams or none there is no side to take, so a clear lead gives 1 whoever holds
    // it.
    if (first_human == second_human)
        return clear ? 1 : 0;
    const MatchTeam& human = first_human ? first : second;
    const MatchTeam& computer = first_human ? second : first;
    if (human.score == computer.score)
        return 0;
    if (!clear)
        return 0;
    // The sign comes from the actual scores, without the six points added above. In the 50 to 46
    // case, a human team on 46 gets -1.
    return human.score > computer.score ? 1 : -1;
}

void advance_restart_rotation() {
    int32_t& rotation = match_state.orders.restart_rotation;
    // Cycles through 0, 1, 2, 3 and back to 0; a value already above 3 also returns to 0.
    rotation = rotation + 1 >= 4 ? 0 : rotation + 1;
}

} // namespace orb::match
