// The squad editor's values: a slider record per side (13 team values and six of each of the first 24
// squad players), written back into the players; the two database-change files ("SLIDEDB.DAT" with both
// records, "DELTADB.DAT" with a mask of edited names per team); and restoring edited player names.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "teams/team_database.h"

namespace orb::competition {

inline constexpr int SLIDER_TEAM_VALUES = 13;
inline constexpr int SLIDER_PLAYER_VALUES = 13;
inline constexpr int SLIDER_GROUPS = teams::MATCH_SQUAD;
inline constexpr int SLIDER_CAPTURED = 6;
inline constexpr size_t SLIDER_FILE_BYTES = 2 * 1300;
inline constexpr size_t NAME_CHANGE_FILE_BYTES = 32;
inline constexpr const char* SLIDER_FILE = "SLIDEDB.DAT";
inline constexpr const char* NAME_CHANGE_FILE = "DELTADB.DAT";

struct SliderRecord {
    int32_t team[SLIDER_TEAM_VALUES] = {};
    int32_t players[SLIDER_GROUPS][SLIDER_PLAYER_VALUES] = {};
};

struct SquadSliderState {
    SliderRecord records[2];
    uint16_t name_change_masks[teams::COMPETITION_CLUBS] = {};
    bool names_edited = false;
};
extern SquadSliderState squad_sliders;
void reset_squad_sliders();

// Group i of the side's record from squad slot i of the club (attributes 0, 4, 2, 3, 5 and value A), and
// back: group i goes to squad slot i, as the capture filed it.
void capture_squad_sliders(int side, int club);
void apply_squad_sliders(int side, int club);
// The squad editor's six values (slider order) written into one player.
void write_player_values(teams::PlayerRecord& record, const int32_t values[SLIDER_CAPTURED]);

// Both records as the file holds them, and back: false, and nothing changed, unless exactly 2,600 bytes.
std::vector<uint8_t> write_slider_records(const SliderRecord records[2]);
bool read_slider_records(std::span<const uint8_t> bytes, SliderRecord records[2]);
// The masks as 32 bytes, and back (exactly 32 bytes).
std::vector<uint8_t> write_name_change_masks(const uint16_t masks[teams::COMPETITION_CLUBS]);
bool read_name_change_masks(std::span<const uint8_t> bytes, uint16_t masks[teams::COMPETITION_CLUBS]);

// The files in the data directory: 1 on success, 0 on failure. A missing "DELTADB.DAT" is created as 32
// zero bytes and every mask reads 0.
int write_slider_file();
int read_slider_file();
int read_name_changes();
int write_name_changes();

// Restoring names: what to show first (0 nothing, -30 a notice with `text`, -31 or 29 a question), then
// the restore itself once the question is answered yes. `item` 0 is the whole team, 1..24 one player.
struct RestoreCheck {
    int32_t code = 0;
    const char* text = nullptr;
};
// A typed name for the player in squad slot `slot`: false, and nothing changed, for an unknown player or
// a name that is empty or all spaces; longer names are cut to fit. A change marks the name as edited.
bool rename_player(int club, int slot, const char* name);
RestoreCheck check_restore_all_names();
void restore_all_names();
RestoreCheck check_restore_names(int club, int item);
void restore_names(int club, int item);

} // namespace orb::competition
