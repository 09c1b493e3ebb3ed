/*
 * Moves player attributes between the team database and one slider record per side, and keeps
 * track of edited player names. The records, the name masks and the edited flag are shared through
 * squad_sliders: a capture or a file read fills a record, and applying it writes the players. File
 * contents are decoded into local copies and checked before they replace the state. A name counts
 * as changed when it differs from the built-in one; the check functions only report what to show,
 * and the restore functions do the work.
 */
#include "competition/squad_sliders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/settings.h"
#include "platform/binary_io.h"
#include "platform/files.h"

namespace orb::competition {

using teams::attribute_range;
using teams::builtin_player_names;
using teams::COMPETITION_CLUBS;
using teams::database_club;
using teams::MATCH_SQUAD;
using teams::player_attribute;
using teams::PLAYER_NAME_BYTES;
using teams::player_record;
using teams::PlayerRecord;
using teams::set_player_attribute;
using teams::SQUAD_SIZE;
using teams::TeamRecord;

SquadSliderState squad_sliders;

namespace {

// Slider order of the captured attributes; value A is attribute 10.
constexpr int CAPTURED_ATTRIBUTES[SLIDER_CAPTURED] = {0, 4, 2, 3, 5, 10};

// Words that hold a 16-bit attribute: team words 5 and 11 are 32-bit values, and a player group's words
// past the captured ones are never filled. A player's value A is 32-bit too, but it goes into his club's
// sums of it: it is held to the same range, which every value the editor writes keeps.
constexpr bool TEAM_ATTRIBUTE_WORD[SLIDER_TEAM_VALUES] = {true, true, true, true, true,  false, true,
                                                          true, true, true, true, false, true};
constexpr int PLAYER_CHECKED_WORDS = SLIDER_CAPTURED;

bool attribute_range(int32_t value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

// A value no attribute can hold would go on into the editor's sums and overflow them.
bool attributes_in_range(const SliderRecord& record) {
    // One bad value refuses the whole record. 32768 in team word 0 fails, as the top is 32767, but
    // in word 5 it passes because that word holds a 32-bit value.
    for (int i = 0; i < SLIDER_TEAM_VALUES; ++i)
        if (TEAM_ATTRIBUTE_WORD[i] && !attribute_range(record.team[i]))
            return false;
    for (const auto& group : record.players)
        for (int w = 0; w < PLAYER_CHECKED_WORDS; ++w)
            if (!attribute_range(group[w]))
                return false;
    return true;
}

// Null for a club the database does not give, a slot outside the squad, or when player_record
// finds nobody, so callers test the result before use.
PlayerRecord* squad_player(int club, int slot) {
    const TeamRecord* team = database_club(club);
    return team != nullptr && slot >= 0 && slot < SQUAD_SIZE ? player_record(team->squad[slot]) : nullptr;
}

// A separator is added only where one is needed: "data" gives "data\SLIDEDB.DAT", and an empty
// directory gives the bare file name.
std::string data_file(const char* name) {
    std::string path = base::live_settings.data_directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + name;
}

// The comparison ends at the terminator, so bytes left behind it do not count as a change, and a
// missing player counts as unchanged. Callers keep the slot below MATCH_SQUAD, because the table
// of built-in names is indexed without a check.
bool name_changed(int club, int slot) {
    const PlayerRecord* record = squad_player(club, slot);
    if (record == nullptr)
        return false;
    return strncmp(reinterpret_cast<const char*>(record->bytes), builtin_player_names[club][slot],
                   PLAYER_NAME_BYTES) != 0;
}

bool team_changed(int club) {
    for (int slot = 0; slot < MATCH_SQUAD; ++slot)
        if (name_changed(club, slot))
            return true;
    return false;
}

void restore_name(int club, int slot) {
    if (PlayerRecord* record = squad_player(club, slot))
        std::memcpy(record->bytes, builtin_player_names[club][slot], PLAYER_NAME_BYTES);
}

bool known_club(int club) {
    return club >= 0 && club < COMPETITION_CLUBS;
}

} // namespace

void reset_squad_sliders() {
    squad_sliders = SquadSliderState{};
}

// Side 1 uses record 1 and any other value record 0. Word 1 of a group comes from attribute 4,
// following CAPTURED_ATTRIBUTES. The team values, the words past the sixth and the groups of
// missing players keep what they held.
void capture_squad_sliders(int side, int club) {
    SliderRecord& record = squad_sliders.records[side == 1 ? 1 : 0];
    for (int i = 0; i < SLIDER_GROUPS; ++i)
        if (const PlayerRecord* player = squad_player(club, i))
            for (int w = 0; w < SLIDER_CAPTURED; ++w)
                record.players[i][w] = player_attribute(*player, CAPTURED_ATTRIBUTES[w]);
}

void write_player_values(PlayerRecord& record, const int32_t values[SLIDER_CAPTURED]) {
    // The attributes keep their low 16 bits, value A all 32.
    for (int w = 0; w < SLIDER_CAPTURED; ++w)
        set_player_attribute(record, CAPTURED_ATTRIBUTES[w], values[w]);
}

// The record has to be captured or loaded first: a freshly reset one holds zeros, and those would
// be written into every player found.
void apply_squad_sliders(int side, int club) {
    const SliderRecord& record = squad_sliders.records[side == 1 ? 1 : 0];
    // Group i belongs to squad slot i: the player index names up to 42 players, the record has 24 groups.
    for (int i = 0; i < SLIDER_GROUPS; ++i)
        if (PlayerRecord* player = squad_player(club, i))
            write_player_values(*player, record.players[i]);
}

// Side 0 comes first. Each side is 13 team values and 24 groups of 13, so 13 + 312 = 325 words of
// four bytes, or 1,300 bytes, half of SLIDER_FILE_BYTES.
std::vector<uint8_t> write_slider_records(const SliderRecord records[2]) {
    platform::ByteWriter out;
    for (int side = 0; side < 2; ++side) {
        for (int32_t value : records[side].team)
            out.i32(value);
        for (const auto& group : records[side].players)
            for (int32_t value : group)
                out.i32(value);
    }
    return out.take();
}

bool read_slider_records(std::span<const uint8_t> bytes, SliderRecord records[2]) {
    if (bytes.size() != SLIDER_FILE_BYTES || records == nullptr)
        return false;
    platform::ByteReader in(bytes);
    SliderRecord read[2];
    for (SliderRecord& record : read) {
        for (int32_t& value : record.team)
            value = in.i32();
        for (auto& group : record.players)
            for (int32_t& value : group)
                value = in.i32();
    }
    // Both sides are checked before either is stored, so a bad second record leaves the first one
    // untouched too.
    if (!in.ok() || !attributes_in_range(read[0]) || !attributes_in_range(read[1]))
        return false;
    records[0] = read[0];
    records[1] = read[1];
    return true;
}

std::vector<uint8_t> write_name_change_masks(const uint16_t masks[COMPETITION_CLUBS]) {
    platform::ByteWriter out;
    for (int club = 0; club < COMPETITION_CLUBS; ++club)
        out.u16(masks[club]);
    return out.take();
}

bool read_name_change_masks(std::span<const uint8_t> bytes, uint16_t masks[COMPETITION_CLUBS]) {
    if (bytes.size() != NAME_CHANGE_FILE_BYTES || masks == nullptr)
        return false;
    platform::ByteReader in(bytes);
    uint16_t read[COMPETITION_CLUBS];
    for (uint16_t& mask : read)
        mask = in.u16();
    if (!in.ok())
        return false;
    std::memcpy(masks, read, sizeof read);
    return true;
}

int write_slider_file() {
    const std::vector<uint8_t> bytes = write_slider_records(squad_sliders.records);
    return platform::write_file(data_file(SLIDER_FILE).c_str(), bytes.data(), bytes.size());
}

// read_whole_file reports success as 0, the reverse of this function's 1. A refused file leaves
// the current records as they were.
int read_slider_file() {
    std::vector<uint8_t> bytes;
    if (platform::read_whole_file(data_file(SLIDER_FILE).c_str(), bytes) != 0)
        return 0;
    return read_slider_records(bytes, squad_sliders.records) ? 1 : 0;
}

int read_name_changes() {
    const std::string name = data_file(NAME_CHANGE_FILE);
    if (platform::file_exists(name.c_str()) == 0) {
        const uint8_t zeros[NAME_CHANGE_FILE_BYTES] = {};
        // The masks are cleared whether or not the file can then be created; the return value
        // tells only about the write.
        std::memset(squad_sliders.name_change_masks, 0, sizeof squad_sliders.name_change_masks);
        return platform::write_file(name.c_str(), zeros, sizeof zeros);
    }
    std::vector<uint8_t> bytes;
    if (platform::read_whole_file(name.c_str(), bytes) != 0)
        return 0;
    return read_name_change_masks(bytes, squad_sliders.name_change_masks) ? 1 : 0;
}

int write_name_changes() {
    const std::vector<uint8_t> bytes = write_name_change_masks(squad_sliders.name_change_masks);
    return platform::write_file(data_file(NAME_CHANGE_FILE).c_str(), bytes.data(), bytes.size());
}

bool rename_player(int club, int slot, const char* name) {
    PlayerRecord* record = known_club(club) && slot < MATCH_SQUAD ? squad_player(club, slot) : nullptr;
    if (record == nullptr || name == nullptr || name[strspn(name, " ")] == '\0')
        return false;
    // Zero filling and copying at most one byte less than the field keep the stored name
    // terminated and its tail clear.
    char bytes[PLAYER_NAME_BYTES] = {};
    std::strncpy(bytes, name, PLAYER_NAME_BYTES - 1);
    // Entering the same name again is a success but not an edit, so neither the flag nor the mask
    // is touched.
    if (strncmp(bytes, reinterpret_cast<const char*>(record->bytes), PLAYER_NAME_BYTES) == 0)
        return true;
    std::memcpy(record->bytes, bytes, PLAYER_NAME_BYTES);
    squad_sliders.names_edited = true;
    squad_sliders.name_change_masks[club] |= static_cast<uint16_t>(1u << (slot & 15));
    return true;
}

// The flag alone is not enough: a name changed and then typed back to the built-in one leaves
// names_edited set, but nothing differs and the -30 notice is given.
RestoreCheck check_restore_all_names() {
    bool any = false;
    for (int club = 0; club < COMPETITION_CLUBS && !any; ++club)
        any = team_changed(club);
    if (!squad_sliders.names_edited || !any)
        return {-30, "No players in the database have been altered"};
    return {-31, "Warning, Entire Database will be restored - Continue?"};
}

void restore_all_names() {
    for (int club = 0; club < COMPETITION_CLUBS; ++club)
        if (team_changed(club)) {
            for (int slot = 0; slot < MATCH_SQUAD; ++slot)
                restore_name(club, slot);
            squad_sliders.name_change_masks[club] = 0;
        }
    squad_sliders.names_edited = false;
}

// Item 0 asks about the whole team and item n about slot n - 1. A single changed player gives code
// 0, so there is no question to show before the restore.
RestoreCheck check_restore_names(int club, int item) {
    if (!squad_sliders.names_edited || !known_club(club))
        return {-30, "No player names have been altered"};
    if (item == 0)
        return team_changed(club) ? RestoreCheck{29, nullptr}
                                  : RestoreCheck{-30, "No players in this team have been altered"};
    if (item < 1 || item > MATCH_SQUAD || !name_changed(club, item - 1))
        return {-30, "This player name has not been altered"};
    return {};
}

void restore_names(int club, int item) {
    if (!known_club(club))
        return;
    // Item 0 covers slots 0 to 23. Item 5 gives first 4 and end 5, so just slot 4, and item 25
    // gives 24 for both, so nothing is restored.
    const int first = item == 0 ? 0 : item - 1;
    const int end = item == 0 ? MATCH_SQUAD : std::min(item, MATCH_SQUAD);
    for (int slot = first; slot < end; ++slot) {
        restore_name(club, slot);
        squad_sliders.name_change_masks[club] &= static_cast<uint16_t>(~(1u << (slot & 15)));
    }
}

} // namespace orb::competition
