// The saved game (".game", 556 bytes): the match options, the game type and difficulty, the
// controllers' sides, the final-eight table and the competition block, written field by field and read back
// only when every value is one the game can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/controllers.h"
#include "teams/competition_state.h"

namespace orb::frontend {

inline constexpr size_t SAVED_GAME_BYTES = 556;
inline constexpr uint8_t SAVED_GAME_VERSION = 1;

// What a saved game holds, in the order of the file.
struct SavedGame {
    uint8_t quarter_length = 4;
    uint8_t weather_selection = 0;
    uint8_t push_in_back_infringements = 0;
    uint32_t turbo_mode = 0;
    uint8_t pitch_render_quality = 0;
    uint8_t auto_offload[2] = {};
    uint8_t auto_bounce[2] = {};
    uint8_t name_state[2] = {1, 1};
    uint8_t intercept_circle[2] = {};
    uint8_t pitch_logos = 0;
    uint32_t alpha_radar = 0;
    // Kept in a byte the format leaves free, so that a loaded competition can go on.
    uint8_t game_type = 0;
    int8_t finalists[8] = {};
    uint8_t final_eight_bytes[8] = {};
    // Kept in a free byte as well, so that a loaded season plays as hard as it was chosen; -1 in a file
    // saved before it was kept, which then loads at the default.
    int32_t difficulty = -1;
    int32_t controller_sides[platform::CONTROLLER_COUNT] = {};
    teams::CompetitionState competition{};
};

std::vector<uint8_t> write_saved_game(const SavedGame& game);
// False, and `out` untouched, unless the bytes are exactly a saved game of version 1 whose every value
// is in range.
bool read_saved_game(std::span<const uint8_t> bytes, SavedGame* out);

// The live values a save takes, and a loaded game put back into them.
SavedGame capture_saved_game();
void apply_saved_game(const SavedGame& game);

// 1 when the whole file was written (a failed write leaves an earlier file whole), else 0.
int save_game(const char* name);
// 1 when the file was a saved game and is now the live state; 0, nothing changed, otherwise. Either way
// the next flow is the initial flow.
int load_game(const char* name);

} // namespace orb::frontend
