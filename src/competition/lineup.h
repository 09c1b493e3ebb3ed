// A team's line-up as the formation screen edits it and a formation file (".frm") holds it: who plays,
// who sits on the bench and in reserve, each field player's spot and two codes, and the zone lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orb::competition {

inline constexpr int LINEUP_SLOTS = 44;
inline constexpr int LINEUP_FIELD_SLOTS = 18;
inline constexpr int LINEUP_NAME_BYTES = 256;
inline constexpr size_t FORMATION_FILE_BYTES = 1164;
// The pitch diagram's half-length and half-width, in diagram pixels from its centre.
inline constexpr int32_t DIAGRAM_HALF_LENGTH = 195;
inline constexpr int32_t DIAGRAM_HALF_WIDTH = 129;
inline constexpr int32_t LAST_SQUAD_PLAYER = 41;

struct LineupSlot {
    int32_t player; // index into the club's squad
    int32_t code_a; // 2..7 a zone line, 8 none
    int32_t code_b; // 9..12 the job
    int32_t x;      // along the pitch
    int32_t y;      // across
};

// Slots 0..17 take the field, 18..23 the bench, 24..43 the reserves.
struct TeamLineup {
    int32_t marker = 1;
    char name[LINEUP_NAME_BYTES] = {};
    int32_t lateral_lines[2] = {};
    int32_t longitudinal_lines[4] = {};
    LineupSlot slots[LINEUP_SLOTS] = {};
};

// The built-in line-up every fresh one starts from.
const TeamLineup& lineup_template();

// The record as its 1,164 bytes, the name given first taking the name field (cut to fit).
std::vector<uint8_t> write_formation(const TeamLineup& lineup);
// False, and `out` untouched, unless the bytes are a whole formation: exactly 1,164 of them, the marker,
// a name ended within its field, players 0..41 in every slot, the field slots' codes and spots on the
// pitch, and the zone lines inside it.
bool read_formation(std::span<const uint8_t> bytes, TeamLineup* out);

// The files: the save names the record after the typed name first. 1 on success, 0 on failure (a load
// that fails changes nothing).
int save_formation_file(const char* file_name, const char* typed_name, TeamLineup* lineup);
int load_formation_file(const char* file_name, TeamLineup* slot);

// Roles 1..7, each the holder's squad player index + 1; 0 (or -1 in the stored defaults) when nobody
// holds it. Roles 1..5 go to field players, 6 (captain) and 7 (vice-captain) to anyone who takes part.
inline constexpr int ROLE_COUNT = 7;
inline constexpr int FORMATION_SLOTS = 10;
inline constexpr int LINEUP_TEAMS = 16;
inline constexpr int DEFAULT_SQUAD_PLAYERS = 24;
using RoleSlots = std::array<int32_t, ROLE_COUNT>;

struct LineupStore {
    TeamLineup team_lineups[LINEUP_TEAMS];
    TeamLineup formation_slots[FORMATION_SLOTS];
    RoleSlots team_role_slots[LINEUP_TEAMS] = {};
    RoleSlots working_role_slots = {};
};
extern LineupStore lineup_store;

// The built-in tables: each team's role holders and its first 24 squad players (1-based numbers).
const RoleSlots& default_role_slots(int team);
const std::array<int32_t, DEFAULT_SQUAD_PLAYERS>& default_squad_players(int team);

// Every team's line-up and roles back to its defaults; the formation slots emptied.
void reset_team_lineups();
// Slots 24 onwards take, in order, the players 0..41 that slots 0..21 do not name.
void append_reserves(TeamLineup& lineup);
void load_role_slots(int team);
// Mends `roles` against the line-up: roles 1..5 on distinct field players, 6 and 7 on players taking
// part (the field and the first `interchange_limit` bench slots), 7 never the same player as 6, and 6
// always held.
void validate_role_slots(RoleSlots& roles, const TeamLineup& lineup, int interchange_limit);
// The working roles, validated against the line-up being edited, become the team's.
void store_role_slots(int team, const TeamLineup& lineup);
// A match side's sheet from its team's stored line-up and roles (the mended roles are stored back).
void apply_team_tactics(int side);
// The same sheet from the built-in template line-up and the team's built-in roles; nothing stored
// changes.
void apply_default_tactics(int side);
// Tests: every store back to zero.
void clear_lineup_store();

} // namespace orb::competition
