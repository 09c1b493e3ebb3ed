// A team's line-up as the formation screen edits it and a formation file (".frm") holds it: who plays,
// who sits on the bench and in reserve, each field player's spot and two codes, and the zone lines.
#pragma once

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

} // namespace orb::competition
