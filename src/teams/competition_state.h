// The competition's record a saved game stores (fixtures, results, ladder, who takes part), which the
// match reads for the round it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "teams/team_database.h"

namespace orb::teams {

inline constexpr int MATCH_SLOTS = 16;
inline constexpr int LADDER_SLOTS = 16;
inline constexpr size_t COMPETITION_STATE_BYTES = 392;

// Participation of a database team.
inline constexpr uint32_t TEAM_OUT = 0;
inline constexpr uint32_t TEAM_HUMAN = 1;
inline constexpr uint32_t TEAM_COMPUTER = 2;

struct FixturePair {
    int8_t home;
    int8_t away;
};
struct ScorePair {
    int16_t home;
    int16_t away;
};
struct WinnerFlags {
    uint16_t home;
    uint16_t away;
};

// The competition block a saved game stores: 392 bytes, read and written field by field.
struct CompetitionState {
    FixturePair fixtures[MATCH_SLOTS];
    ScorePair scores[MATCH_SLOTS];
    WinnerFlags winners[MATCH_SLOTS];
    uint8_t reserved_160;
    int8_t round;
    uint8_t reserved_162[2];
    int8_t slot_team[LADDER_SLOTS]; // ladder slot -> database team
    uint8_t reserved_180[4];
    int8_t wins[LADDER_SLOTS];
    uint8_t reserved_200[4];
    int8_t draws[LADDER_SLOTS];
    uint8_t reserved_220[4];
    int8_t losses[LADDER_SLOTS];
    uint8_t reserved_240[4];
    int16_t points_for[LADDER_SLOTS];
    uint8_t reserved_276[8];
    int16_t points_against[LADDER_SLOTS];
    uint8_t reserved_316[8];
    uint32_t team_control[COMPETITION_CLUBS]; // by database team, not by slot
    uint32_t chosen_count;                    // teams chosen so far: the next free ladder slot
};
extern CompetitionState competition_state;

void write_competition_state(const CompetitionState& state, std::vector<uint8_t>& out);
// False (the state untouched) when fewer than 392 bytes are given.
bool read_competition_state(std::span<const uint8_t> bytes, CompetitionState* state);

} // namespace orb::teams
