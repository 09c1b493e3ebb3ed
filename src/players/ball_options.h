// Ball options: the ways a man can meet the ball this tick, which contact planning fills from the
// ball's flight prediction, and the starts that take the best of them at once.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

struct BallOption {
    uint32_t used;
    uint32_t contact_step; // ticks ahead in the ball's prediction
    int32_t rating;        // the ball's predicted height there, 16.16
    uint32_t planner_value;
    uint32_t anim;
    int32_t step_x; // his movement a tick, 16.16
    int32_t step_y;
    uint32_t kind; // a tap-on's pass kind: 1 left, 2 right, 4 back, 8 forward
    uint32_t facing;
    uint32_t distance;
    double run_ratio; // speed needed / the animation's own
    double anim_rate;
};
static_assert(sizeof(BallOption) == 56);

inline constexpr int OPTION_INDEXES = 36; // team × 18 + number
inline constexpr int CATCH_SLOTS = 6;
inline constexpr int GATHER_SLOTS = 1;
inline constexpr int PICKUP_SLOTS = 3;
inline constexpr int OFFICIAL_SLOTS = 3;
inline constexpr int OFFICIAL_INDEXES = 8;
inline constexpr int TAP_ON_SLOTS = 17;

struct BallOptionTables {
    BallOption catches[OPTION_INDEXES][CATCH_SLOTS];
    BallOption gathers[OPTION_INDEXES][GATHER_SLOTS];
    BallOption pickups[OPTION_INDEXES][PICKUP_SLOTS];
    BallOption officials[OFFICIAL_INDEXES][OFFICIAL_SLOTS];
    BallOption tap_ons[OPTION_INDEXES][TAP_ON_SLOTS];
};
extern BallOptionTables ball_option_tables;

enum class OptionTable { Catch, Gather, Pickup, Official, TapOn };
// A man's slots of a table; null for a man with none (a bench slot, an official in a players' table).
// Slots handed out here are emptied by the next `clear_ball_option_slots`.
BallOption* option_slots(const match::MatchPlayer& player, OptionTable table, int* count = nullptr);
// The same slots only to read: a look alone leaves nothing for the next emptying to clear.
const BallOption* peek_option_slots(const match::MatchPlayer& player, OptionTable table,
                                    int* count = nullptr);
// The slots for a planner that may fill none; it calls `note_option_slots_filled` once it fills one.
BallOption* option_slots_to_fill(const match::MatchPlayer& player, OptionTable table, int* count = nullptr);
void note_option_slots_filled(const match::MatchPlayer& player, OptionTable table);
void clear_option_slots(const match::MatchPlayer& player, OptionTable table);
// Empties every table.
void clear_ball_option_slots();

// Start the best option of a table for a man, or nothing.
void start_best_option_a(match::MatchPlayer& player); // catch
void start_best_option_b(match::MatchPlayer& player); // gather
void start_best_option_c(match::MatchPlayer& player); // pick-up
void start_best_option_d(match::MatchPlayer& official);
// A ruck tap on to a team-mate, when an opponent contests the ball beside him.
void start_best_option_e(match::MatchPlayer& player);

// The standing leap (243): off the ground along his facing, its animation as long as his time in the air.
void start_leap(match::MatchPlayer& player);

// Posts at most one aerial contest order for a man under a falling ball.
void ai_choose_disposal(match::MatchPlayer& player);

} // namespace orb::players
