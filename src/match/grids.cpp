/*
 * Keeps the match's player lists, sorted by distance to the ball, distance to the aim point, x and
 * y, and a coarse grid of player counts for each side. build_player_lists fills the lists
 * unsorted; update_player_distances then measures, rekeys and sorts them. build_pitch_grids turns
 * the listed men's positions into cell counts, and grid_pattern_bits and grid_path_count add up
 * the other side's counts along a step list. Both read the cell stored on the player, so their
 * answers are only as fresh as the last build. player_ahead likewise leans on the aim list and on
 * the bearings stored by update_ball_bearings.
 */
#include "match/grids.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "match/ball.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "teams/match_settings.h"

namespace orb::match {
namespace {

constexpr int JITTER_PLACES = 36;
constexpr uint32_t ANIM_PICKUP_FIRST = 239; // L_pickup1a, L_pickup1b, L_pickup2
constexpr uint32_t ANIM_PICKUP_LAST = 241;
constexpr uint16_t AI_STATE_GUARD = 52;

// A step list ends where both dx and dy hold the end value; the shift plays no part in the test.
constexpr GridStep END{GRID_STEPS_END, GRID_STEPS_END, 0};

// Derives a mirrored list at compile time. With keep_shift false every weight becomes 0, so each
// man found counts as one.
template <size_t N>
constexpr std::array<GridStep, N> transformed(const std::array<GridStep, N>& list, int sign_x, int sign_y,
                                              bool keep_shift) {
    std::array<GridStep, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const GridStep step = list[i];
        // The end marker is copied untouched: flipping its sign could turn it into an ordinary
        // step, and a walk along the list would run off the array.
        if (step.dx == GRID_STEPS_END && step.dy == GRID_STEPS_END) {
            out[i] = step;
            continue;
        }
        out[i] = {static_cast<int8_t>(step.dx * sign_x), static_cast<int8_t>(step.dy * sign_y),
                  keep_shift ? step.shift : int8_t{0}};
    }
    return out;
}

// Each entry is a column step, a row step and a left shift that weights the count found there. A
// shift of 2 makes each man in the carrier's own cell count four, while the cells with shift 0
// count one a man.
constexpr std::array<GridStep, 22> pattern_a{
    {{0, 2, 0},  {0, 1, 1},  {0, 0, 2},   {0, -1, 1}, {0, -2, 0}, {1, 2, 0},  {1, 1, 1},  {1, 0, 1},
     {1, -1, 1}, {1, -2, 0}, {2, 2, 0},   {2, 1, 0},  {2, 0, 1},  {2, -1, 0}, {2, -2, 0}, {3, 1, 0},
     {3, 0, 0},  {3, -1, 0}, {-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, END}};
constexpr std::array<GridStep, 7> pattern_b{
    {{0, 1, 0}, {0, 0, 0}, {0, -1, 0}, {1, 1, 0}, {1, 0, 0}, {1, -1, 0}, END}};
constexpr std::array<GridStep, 9> ring{
    {{-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, -1, 0}, {0, -1, 0}, END}};
// The same cells as pattern_a without the weights. grid_path_count does not mirror steps by side
// as grid_pattern_bits does, so each direction of play needs its own list.
constexpr auto forward_2 = transformed(pattern_a, 1, 1, false);
constexpr auto forward_1 = transformed(pattern_a, -1, 1, false);
// Runs straight along +x, the weights falling from 3 to 0 with distance and towards the flanks.
constexpr std::array<GridStep, 13> kick_64{{{1, 0, 3},
                                            {1, 1, 2},
                                            {1, -1, 2},
                                            {2, 0, 2},
                                            {3, 0, 1},
                                            {4, 0, 0},
                                            {2, 1, 1},
                                            {2, -1, 1},
                                            {3, 1, 0},
                                            {3, -1, 0},
                                            {4, 1, 0},
                                            {4, -1, 0},
                                            END}};
constexpr std::array<GridStep, 14> kick_32{{{1, 1, 3},
                                            {0, 1, 2},
                                            {1, 0, 2},
                                            {0, 2, 1},
                                            {2, 0, 1},
                                            {2, 2, 2},
                                            {1, 2, 1},
                                            {2, 1, 1},
                                            {3, 3, 1},
                                            {1, 3, 0},
                                            {3, 1, 0},
                                            {2, 3, 0},
                                            {3, 2, 0},
                                            END}};
// Mirrored from the two lists above, weights kept. Flipping y turns (1, 1) into (1, -1), and
// kick_160 then flips x as well to give (-1, -1), so kick_96 has to be defined before it.
constexpr auto kick_96 = transformed(kick_32, 1, -1, true);
constexpr auto kick_192 = transformed(kick_64, -1, 1, true);
constexpr auto kick_160 = transformed(kick_96, -1, 1, true);
constexpr auto kick_224 = transformed(kick_32, -1, 1, true);

bool at_end(const GridStep& step) {
    return step.dx == GRID_STEPS_END && step.dy == GRID_STEPS_END;
}

int other_side(int side) {
    return side == 2 ? 1 : 2;
}

// Distances are kept in 16 bits; a longer one stays as far as it can be.
uint16_t short_distance(int32_t dx, int32_t dy) {
    return static_cast<uint16_t>(std::min(octagonal_distance(dx, dy), 65535));
}

// The ball's position carries 16 fraction bits, while players' positions are whole units; the
// shift brings the two to the same scale.
int32_t ball_x() {
    return match_state.ball.x >> 16;
}
int32_t ball_y() {
    return match_state.ball.y >> 16;
}

// The stored count is clamped before it bounds a loop, so a negative count gives an empty list and
// a large one cannot run past the active players.
int list_count() {
    return std::clamp<int>(match_state.lists.player_array_count, 0, MAX_ACTIVE_PLAYERS);
}

bool plays_pickup(const MatchPlayer& player) {
    return player.anim_index >= ANIM_PICKUP_FIRST && player.anim_index <= ANIM_PICKUP_LAST;
}

// Draws a new countdown of 100 to 611 and a new offset at jitter_radius. Both numbers come from
// one random sequence, countdown first, so changing the order or number of draws changes every
// later result.
void refill_jitter(JitterRecord& jitter, const MatchPlayer& player) {
    jitter.countdown = static_cast<int32_t>(lfsr_random() & 0x1FF) + 100;
    uint32_t angle = lfsr_random() & 95;
    // For a man guarding another, the draw of 0 to 95 becomes 80 to 175 past the marked man's
    // facing, an arc centred on the point behind him (128 is half a turn). A facing of 200 and a
    // draw of 50 make 330, which the 8-bit cast wraps to 74. Otherwise the angle stays within 0 to
    // 95.
    const MatchPlayer* marked = player_at(player.target_player);
    if (player.ai_state == AI_STATE_GUARD && marked != nullptr)
        angle += marked->facing + 80;
    const int32_t radius = match_state.bookkeeping.jitter_radius;
    jitter.dx = sin_mul(static_cast<uint8_t>(angle), radius);
    jitter.dy = cos_mul(static_cast<uint8_t>(angle), radius);
}

// One listed man's jitter clock: it counts down, and when it has run out he is given a new jitter.
void step_jitter(const MatchPlayer& player) {
    // Both tests guard the table index below: position and team_index must lie inside the jitter
    // table.
    if (player.off_field != 0 || player.position >= FIELD_POSITIONS)
        return;
    if (player.team_index < 0 || player.team_index >= TEAM_COUNT)
        return;
    // The record belongs to the team and position, not to the man, so whoever holds the position
    // carries on with its running clock.
    JitterRecord& jitter = match_state.bookkeeping.jitter[player.team_index][player.position];
    // The refill comes on the call after the clock reaches 0, so a countdown of 100 lasts 100
    // calls and is replaced on the 101st.
    if (jitter.countdown != 0)
        --jitter.countdown;
    else
        refill_jitter(jitter, player);
}

template <typename Fn> void for_each_listed(Fn fn) {
    const int count = list_count();
    for (int i = 0; i < count; ++i)
        if (MatchPlayer* player = player_at(match_state.lists.player_array[i]))
            fn(*player);
}

template <typename Fn> void for_each_official(Fn fn) {
    for (int i = 0; i < OFFICIAL_COUNT; ++i)
        fn(official(i));
}

// Refills a key array in its list's present order, which must be done before sorting because each
// list is ordered differently. An entry without a player gets the largest key, so it sorts behind
// the men.
template <typename Key, typename Read> void rekey(const PlayerRef* list, Key* keys, int count, Read read) {
    for (int i = 0; i < count; ++i) {
        const MatchPlayer* player = player_at(list[i]);
        keys[i] = player != nullptr ? read(*player) : std::numeric_limits<Key>::max();
    }
}

} // namespace

// The array length is lost in these pointers, so the end marker is all that stops a walk along a
// list.
const GridStep* const carrier_pattern_a = pattern_a.data();
const GridStep* const carrier_pattern_b = pattern_b.data();
const GridStep* const ring_steps = ring.data();
const GridStep* const forward_steps_side2 = forward_2.data();
const GridStep* const forward_steps_side1 = forward_1.data();
const GridStep* const kick_steps_64 = kick_64.data();
const GridStep* const kick_steps_32 = kick_32.data();
const GridStep* const kick_steps_96 = kick_96.data();
const GridStep* const kick_steps_192 = kick_192.data();
const GridStep* const kick_steps_160 = kick_160.data();
const GridStep* const kick_steps_224 = kick_224.data();

// Each listed man can add one entry to the filled list, so it must have room for all of them.
static_assert(GRID_FILLED_MAX >= MAX_ACTIVE_PLAYERS);

GridState grid_state;

void reset_grid_state() {
    std::memset(&grid_state, 0, sizeof grid_state);
}

// Side 2 has the first grid and any other value the second, in step with other_side, which also
// treats everything but 2 as side 1.
PitchGrid& grid_of_side(int side) {
    return grid_state.grids[side == 2 ? 0 : 1];
}

// Division truncates towards zero, so positions just either side of the middle share the centre
// column. Anything beyond the grid lands in its border column, so the result is a valid index.
int grid_column_of(int32_t x) {
    return std::clamp(x / GRID_CELL_SIZE + GRID_COLUMNS / 2, 0, GRID_COLUMNS - 1);
}

int grid_row_of(int32_t y) {
    return std::clamp(y / GRID_CELL_SIZE + GRID_ROWS / 2, 0, GRID_ROWS - 1);
}

// Empties only the cells written by the previous build, then counts the listed men afresh. In each
// cell the low nibble counts that grid's own side and the high nibble counts men with the
// landed-standing flag, who go into both grids whatever their side. Three men of a side and one
// landed man read 0x13.
void build_pitch_grids() {
    // This must come before filled is overwritten. A cell can appear in it several times, which
    // merely clears it again. The slots are not cleared, so they mean something only up to the
    // cell's low nibble.
    const int emptied = std::clamp<int32_t>(grid_state.filled_count, 0, GRID_FILLED_MAX);
    for (int i = 0; i < emptied; ++i)
        for (PitchGrid& grid : grid_state.grids)
            grid.cells[grid_state.filled[i]] = 0;
    int filled = 0;
    const int count = list_count();
    for (int i = 0; i < count; ++i) {
        const PlayerRef ref = match_state.lists.player_array[i];
        MatchPlayer* player = player_at(ref);
        if (player == nullptr || player->off_field != 0 || (player->flags2 & FLAGS2_LEFT_OUT) != 0)
            continue;
        const int column = grid_column_of(player->x);
        const int row = grid_row_of(player->y);
        player->grid_column = static_cast<int16_t>(column);
        player->grid_row = static_cast<int16_t>(row);
        const int cell = grid_cell_index(column, row);
        // The cell is noted before any count is tried, so it is cleared next time even when a full
        // nibble leaves it unchanged.
        grid_state.filled[filled++] = static_cast<uint16_t>(cell);
        // Each nibble stops at 15 rather than spilling into the other count.
        if ((player->flags & PLAYER_FLAG_LANDED_STANDING) != 0) {
            for (PitchGrid& grid : grid_state.grids)
                if ((grid.cells[cell] & 0xF0) != 0xF0)
                    grid.cells[cell] = static_cast<uint8_t>(grid.cells[cell] + 0x10);
            continue;
        }
        PitchGrid& grid = grid_of_side(player->side);
        if ((grid.cells[cell] & 0x0F) == 0x0F)
            continue;
        grid.cells[cell] = static_cast<uint8_t>(grid.cells[cell] + 1);
        const int counted = grid.cells[cell] & 0x0F;
        // Only the first GRID_CELL_SLOTS men of a cell are kept by reference; later ones are
        // counted but not recorded.
        if (counted <= GRID_CELL_SLOTS)
            grid.slots[cell][counted - 1] = ref;
    }
    grid_state.filled_count = filled;
}

// Sums the other side's counts around the ball carrier, each shifted left by its step's weight.
// One opponent in a cell of shift 2 and two in a cell of shift 1 give 4 + 4 = 8, so different
// layouts can share a value. Cells off the grid add nothing, and without a carrier the result is
// 0.
uint16_t grid_pattern_bits(const GridStep* steps) {
    const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    if (carrier == nullptr)
        return 0;
    const PitchGrid& grid = grid_of_side(other_side(carrier->side));
    uint32_t bits = 0;
    for (; !at_end(*steps); ++steps) {
        // The lists are written for play towards +x, so they are mirrored for a side 1 carrier.
        const int dx = carrier->side == 1 ? -steps->dx : steps->dx;
        const int column = carrier->grid_column + dx;
        const int row = carrier->grid_row + steps->dy;
        if (column < 0 || column >= GRID_COLUMNS || row < 0 || row >= GRID_ROWS)
            continue;
        bits += static_cast<uint32_t>(grid.cells[grid_cell_index(column, row)] & 15) << steps->shift;
    }
    return static_cast<uint16_t>(bits);
}

// Adds the other side's weighted counts along the list and ORs warning bits on top, so a repeated
// warning does not build up. Steps are taken as written, so the caller has to pick the list that
// suits the direction.
uint32_t grid_path_count(const MatchPlayer& player, const GridStep* steps, int mode) {
    const PitchGrid& grid = grid_of_side(other_side(player.side));
    const int own_column = std::clamp<int>(player.grid_column, 0, GRID_COLUMNS - 1);
    const int own_row = std::clamp<int>(player.grid_row, 0, GRID_ROWS - 1);
    uint32_t result = 0;
    // Mode 1 starts from eight times the whole byte of the player's own cell, landed men included:
    // 0x12 is 18, giving 144.
    if (mode == 1)
        result =
            static_cast<uint32_t>(8 * static_cast<int8_t>(grid.cells[grid_cell_index(own_column, own_row)]));
    for (; !at_end(*steps); ++steps) {
        const int column = player.grid_column + steps->dx;
        const int row = player.grid_row + steps->dy;
        if (column < 0 || column >= GRID_COLUMNS) {
            // Leaving by a column sets the top bit, so the result reads as negative when taken as
            // signed; leaving by a row sets only 0x4000.
            result |= 0xFFFF8000u;
            continue;
        }
        if (row < 0 || row >= GRID_ROWS) {
            result |= 0x4000u;
            continue;
        }
        const uint8_t cell = grid.cells[grid_cell_index(column, row)];
        result += static_cast<uint32_t>(cell & 15) << steps->shift;
        // One landed man in the cell (0x10) does not set this bit; two (0x20) do.
        if (static_cast<int8_t>(cell & 0xF0) > 0x10)
            result |= 0x0800u;
    }
    return result;
}

// Puts team 0's men and then team 1's into all four lists, each entry with its key at the same
// index. Nothing is sorted here and men off the field are listed too, so code that needs an order
// has to wait for update_player_distances.
void build_player_lists() {
    PlayerLists& lists = match_state.lists;
    const int per_team = std::clamp(match_state.globals.player_count_per_team, 0, TEAM_SLOTS);
    int listed = 0;
    for (int team = 0; team < TEAM_COUNT; ++team) {
        for (int slot = 0; slot < per_team; ++slot, ++listed) {
            const PlayerRef ref = player_ref(team, slot);
            const MatchPlayer& player = team_player(team, slot);
            lists.player_array[listed] = ref;
            lists.ball_keys[listed] = player.ball_distance;
            lists.by_aim[listed] = ref;
            lists.aim_keys[listed] = player.aim_distance;
            lists.by_x[listed] = ref;
            lists.x_keys[listed] = player.x;
            lists.by_y[listed] = ref;
            lists.y_keys[listed] = player.y;
        }
    }
    lists.player_array_count = static_cast<int8_t>(listed);
}

// Stops at 0 and brings a negative countdown back to 0.
void count_down_stoppage() {
    int32_t& countdown = match_state.globals.stoppage_countdown;
    countdown = countdown > 0 ? countdown - 1 : 0;
}

void update_player_distances() {
    AiBookkeeping& book = match_state.bookkeeping;
    for (MatchTeam& team : match_state.teams) {
        // The flag is only ever cleared here, once none of the team's first FIELD_POSITIONS men is
        // in a pickup animation.
        bool picking_up = false;
        for (int slot = 0; slot < FIELD_POSITIONS && !picking_up; ++slot)
            picking_up = plays_pickup(team.players[slot].player);
        if (!picking_up)
            team.team_pickup_flag = 0;
    }

    const int32_t bx = ball_x();
    const int32_t by = ball_y();
    PlayerLists& lists = match_state.lists;
    const int count = list_count();
    // Only the first 36 places have their clocks run, in the order left before this call's sort;
    // with a longer list the men behind them keep their countdown.
    const int jitter_places = std::min(count, JITTER_PLACES);
    // The listed men's distances are their keys in the ball list too. The jitter clocks run in the same
    // pass, in list order as ever: neither reads what the other writes.
    for (int i = 0; i < count; ++i) {
        MatchPlayer* p = player_at(lists.player_array[i]);
        if (p == nullptr) {
            lists.ball_keys[i] = std::numeric_limits<int32_t>::max();
            continue;
        }
        if (i < jitter_places)
            step_jitter(*p);
        p->ball_distance = short_distance(bx - p->x, by - p->y);
        lists.ball_keys[i] = p->ball_distance;
    }
    for_each_official([&](MatchPlayer& p) { p.ball_distance = short_distance(bx - p.x, by - p.y); });
    // While the ball is not moving the aim distances keep their last values. Officials are
    // measured as well, though they are in none of the sorted lists.
    if ((match_state.ball.state & BALL_MOVING) != 0) {
        const int32_t ax = match_state.ball.landing_x;
        const int32_t ay = match_state.ball.landing_y;
        auto measure_aim = [&](MatchPlayer& p) { p.aim_distance = short_distance(ax - p.x, ay - p.y); };
        for_each_listed(measure_aim);
        for_each_official(measure_aim);
    }

    // Keys are rebuilt only after all the measuring, or the sorts would work from old distances.
    // The ball keys were already filled in list order by the loop above.
    const auto n = static_cast<int16_t>(count);
    rekey(lists.by_aim, lists.aim_keys, count, [](const MatchPlayer& p) { return int32_t{p.aim_distance}; });
    rekey(lists.by_x, lists.x_keys, count, [](const MatchPlayer& p) { return p.x; });
    rekey(lists.by_y, lists.y_keys, count, [](const MatchPlayer& p) { return p.y; });
    sort_by_long_key(lists.player_array, lists.ball_keys, n);
    sort_by_long_key(lists.by_aim, lists.aim_keys, n);
    sort_by_short_key(lists.by_x, lists.x_keys, n);
    sort_by_short_key(lists.by_y, lists.y_keys, n);

    // In phase 1, or with nobody carrying the ball, the last recorded spot stands.
    if (match_state.phase != 1) {
        if (const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier)) {
            book.carrier_spot_x = carrier->x;
            book.carrier_spot_y = carrier->y;
        }
    }

    // From difficulty 30 up both teams' choices are cleared; below that, only those of a team with
    // a controller.
    const bool all_teams = teams::match_settings.difficulty >= 30;
    for (int team = 0; team < TEAM_COUNT; ++team)
        if (all_teams || match_state.teams[team].controller_count != 0)
            book.set_shot_choice[team][0] = book.set_shot_choice[team][1] = 0;
}

void update_ball_bearings() {
    // Each man's last offset from the ball and its bearing, by handle: a man standing still while the ball
    // does too keeps his bearing without working it out again.
    struct Bearing {
        // Without this flag a first offset of (0, 0) would match the blank record and pass off its
        // 0 as a worked-out bearing.
        bool known = false;
        int32_t dx = 0;
        int32_t dy = 0;
        uint8_t bearing = 0;
    };
    static Bearing last[PLAYER_HANDLES];
    const int32_t bx = ball_x();
    const int32_t by = ball_y();
    auto bear = [&](PlayerRef ref) {
        MatchPlayer* p = player_at(ref);
        if (p == nullptr)
            return;
        const int32_t dx = bx - p->x;
        const int32_t dy = by - p->y;
        // The handle indexes the table directly, so this comes after the null check. Entries
        // outlive the call, but they are compared by the offset itself, so an old one is reused
        // only for the same offset.
        Bearing& b = last[ref];
        if (!b.known || b.dx != dx || b.dy != dy)
            b = {true, dx, dy, angle_to(dx, dy)};
        p->ball_bearing = b.bearing;
    };
    const int count = list_count();
    for (int i = 0; i < count; ++i)
        bear(match_state.lists.player_array[i]);
    for (int i = 0; i < OFFICIAL_COUNT; ++i)
        bear(official_ref(i));
}

// Has to run before the states are changed for the step, or the previous state would equal the new
// one. Officials are not covered.
void save_previous_ai_states() {
    for_each_listed([](MatchPlayer& p) { p.previous_ai_state = p.ai_state; });
}

namespace {

// Whether every listed man from place `from` of the aim list is further than 1280 from the aim point.
bool all_far_from_aim(const PlayerLists& lists, int from, int count) {
    for (int i = from; i < count; ++i)
        if (const MatchPlayer* other = player_at(lists.by_aim[i]);
            other != nullptr && other->aim_distance <= 1280)
            return false;
    return true;
}

} // namespace

// Returns the first man in aim order who stands 128 to 768 from the player, is nearer to him than
// the ball, lies within a quarter turn of the ball's bearing and faces away from him to within 32
// of 256 steps. Busy men are passed over. The ball distance and bearing are stored values, so they
// must be up to date.
PlayerRef player_ahead(const MatchPlayer& player) {
    const PlayerLists& lists = match_state.lists;
    const int count = list_count();
    // Past the aim point's 1280 only "nobody" can come back; the list is kept in aim order, so once one
    // man is that far the rest usually are too, and their bearings need not be weighed.
    bool far_checked = false;
    for (int i = 0; i < count; ++i) {
        const MatchPlayer* other = player_at(lists.by_aim[i]);
        if (other == nullptr)
            continue;
        // A shortcut that leaves the answer unchanged: it looks down the rest of the list once,
        // and if a nearer man is still there the search goes on without checking again.
        if (other->aim_distance > 1280 && !far_checked) {
            if (all_far_from_aim(lists, i, count))
                return NO_PLAYER;
            far_checked = true;
        }
        if (other == &player || (other->flags & PLAYER_FLAGS_BUSY) != 0)
            continue;
        const int32_t dx = other->x - player.x;
        const int32_t dy = other->y - player.y;
        const int32_t d = octagonal_distance(dx, dy);
        if (d < 128 || d > 768)
            continue;
        // A man in range but too far from the aim point ends the whole search, even if a later
        // entry would have qualified.
        if (other->aim_distance > 1280)
            return NO_PLAYER;
        // Bearings compared the short way round, so a facing of 250 and a bearing of 2 count as close.
        const uint8_t bearing = angle_to(dx, dy);
        if (angle_difference(static_cast<uint8_t>(other->facing), bearing) < 33 &&
            angle_difference(static_cast<uint8_t>(player.ball_bearing), bearing) < 64 &&
            d < player.ball_distance)
            return lists.by_aim[i];
    }
    return NO_PLAYER;
}

void find_space_ahead(const MatchPlayer& player, int32_t& x, int32_t& y) {
    // Difficulty sets how far the probes spread: at 50 the reach is 640 and there are 20 probes.
    // Below 3 there are none, and the point passed in is left as it is.
    const int32_t reach = teams::match_settings.difficulty * 1280 / 100;
    const int probes = 2 * reach / 64;
    if (probes <= 0)
        return;
    const auto facing = static_cast<uint8_t>(player.facing);
    const auto back = static_cast<uint8_t>(facing - 64);
    const auto across = static_cast<uint8_t>(facing + 64);
    // The probes lie on a line through the given point, square to the player's facing. They start
    // a full reach to one side and move 64 at a time, so at a reach of 640 they run from -640 to
    // 576.
    int32_t px = x + sin_mul(back, reach);
    int32_t py = y + cos_mul(back, reach);
    const int32_t step_x = sin_mul(across, 64);
    const int32_t step_y = cos_mul(across, 64);
    // The first probe is the starting answer, so if no opponent is counted the point still moves
    // there.
    int32_t best_x = px;
    int32_t best_y = py;
    int32_t best = INT32_MAX;
    for (int k = 0; k < probes; ++k, px += step_x, py += step_y) {
        int32_t nearest = INT32_MAX;
        for_each_listed([&](const MatchPlayer& q) {
            if (q.team == player.team || q.off_field != 0 || (q.flags2 & FLAGS2_LEFT_OUT) != 0)
                return;
            if (px - q.x >= 2 * reach || py - q.y >= 2 * reach)
                return;
            nearest = std::min(nearest, octagonal_distance(px - q.x, py - q.y));
        });
        if (nearest < best) {
            best = nearest;
            best_x = px;
            best_y = py;
        }
    }
    x = best_x;
    y = best_y;
}

} // namespace orb::match
