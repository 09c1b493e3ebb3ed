// Changing players: swaps queued as pairs of position numbers, the leaving player's walk to his team's
// gate, and the exchange of the two player slots once he has turned there.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

inline constexpr int SWAP_PAIR_LIMIT = 4;
inline constexpr uint8_t BENCH_FIRST_POSITION = FIELD_POSITIONS;
inline constexpr int32_t BENCH_GATE_Y = -17920;

// A pair as the team record keeps it: the bench player's position, the field player's, and `active` as the
// 32-bit word at byte 4.
struct SwapPair {
    uint8_t on_position;
    uint8_t off_position;
    uint32_t active;
};
SwapPair read_swap_pair(const MatchTeam& team, int index);
void write_swap_pair(MatchTeam& team, int index, const SwapPair& pair);

// Validity tests, 1 or 0.
int can_go_to_bench(const MatchPlayer& player);
int can_come_off_bench(const MatchPlayer& player);
int can_take_field(const MatchPlayer& player);
int in_swap_list(const MatchPlayer& player);
int team_can_interchange(const MatchTeam& team);

// Queues a change of a field player and a bench player; 1 when queued.
int queue_swap(MatchPlayer& field_player, MatchPlayer& bench_player);
// Queues the interchange candidate's change with his team's first fit bench player.
void queue_requested_swap();
void reset_interchange();
void set_bench_on_field(int on);
// The gate a bench position walks to for a player of `side`.
void bench_gate(uint8_t bench_position, uint8_t side, int32_t& x, int32_t& y);
// Sends every bench player to his gate; 1 once every bench player is seated or paired.
int send_bench_to_gate();
// Once a tick: walks the leaving players of the pending pairs off and completes their swaps.
void update_interchange();

} // namespace orb::match
