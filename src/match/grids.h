// Who stands where, rebuilt every tick before the team AI runs: two coarse grids that count each side's
// players in cells of 512 by 512 units, the step lists that read crowding off them, and the four sorted
// player lists (by distance to the ball, to its landing point, by x and by y).
#pragma once

#include <cstdint>

#include "match/maths.h"

namespace orb::match {

struct MatchPlayer;

inline constexpr int GRID_COLUMNS = 128;
inline constexpr int GRID_ROWS = 64;
inline constexpr int GRID_CELL_SIZE = 512;
inline constexpr int GRID_CELLS = GRID_COLUMNS * GRID_ROWS;
inline constexpr int GRID_CELL_SLOTS = 4;
// At most one cell for every listed man (two teams of 24).
inline constexpr int GRID_FILLED_MAX = 48;

// A cell byte: the low nibble counts the side's ordinary players, the high nibble the flagged players
// (flag 0x400) of either side. Cells are stored column by column.
struct PitchGrid {
    uint8_t cells[GRID_CELLS];
    // The first four ordinary players entered into each cell this tick; only as many as the count are
    // meaningful.
    PlayerRef slots[GRID_CELLS][GRID_CELL_SLOTS];
};

struct GridState {
    PitchGrid grids[2]; // the grid of side 2, then the grid of side 1
    // The cells the last build counted anybody in: only they need emptying before the next build, which
    // spares clearing both grids whole every tick. Only the build writes cells during a match.
    uint16_t filled[GRID_FILLED_MAX];
    int32_t filled_count;
};
extern GridState grid_state;
void reset_grid_state();

// The grid of the players of `side` (1 or 2).
PitchGrid& grid_of_side(int side);
int grid_column_of(int32_t x);
int grid_row_of(int32_t y);
inline int grid_cell_index(int column, int row) {
    return column * GRID_ROWS + row;
}

// A step list: (dx, dy, shift) triples in cells, ended by dx = dy = 127.
struct GridStep {
    int8_t dx;
    int8_t dy;
    int8_t shift;
};
inline constexpr int8_t GRID_STEPS_END = 127;

extern const GridStep* const carrier_pattern_a;
extern const GridStep* const carrier_pattern_b;
extern const GridStep* const ring_steps;
extern const GridStep* const forward_steps_side2;
extern const GridStep* const forward_steps_side1;
// Cells ahead of a kick along 64, 32 and 96 (side 2) and 192, 160 and 224 (side 1).
extern const GridStep* const kick_steps_64;
extern const GridStep* const kick_steps_32;
extern const GridStep* const kick_steps_96;
extern const GridStep* const kick_steps_192;
extern const GridStep* const kick_steps_160;
extern const GridStep* const kick_steps_224;

void build_pitch_grids();
// The opposing counts round the ball carrier, each shifted by its step; 0 without a carrier.
uint16_t grid_pattern_bits(const GridStep* steps);
// The opposing counts round a player; mode 1 starts from eight times his own cell. Bits from 0x8000
// mark a column off the grid, 0x4000 a row off it, 0x0800 a cell with two to seven flagged players.
uint32_t grid_path_count(const MatchPlayer& player, const GridStep* steps, int mode);

// The four sorted lists filled in slot order (team 0 first) with their keys; sorted by the bookkeeping.
void build_player_lists();
// The bookkeeping step of the AI tick: pick-up flags, the restart delay, the jitter, distances, the
// sorted lists, the carrier spot and the set-shot choice words.
// The stoppage countdown, once a tick: play is live again at 0. Not in the distances, which every take
// measures again.
void count_down_stoppage();
void update_player_distances();
void update_ball_bearings();
void save_previous_ai_states();

// A player standing ahead of `player` towards the ball, or none.
PlayerRef player_ahead(const MatchPlayer& player);
// Moves (x, y) sideways, across the player's facing, to the probe nearest an opponent.
void find_space_ahead(const MatchPlayer& player, int32_t& x, int32_t& y);

} // namespace orb::match
