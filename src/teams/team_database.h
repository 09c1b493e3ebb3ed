// The team database: 18 clubs with their squads of 136-byte player records, the table of clubs a match
// is picked from, the team means of the player attributes, the weighted team rating, and the binding of
// controllers to the players of a match team.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchTeam;
struct MatchPlayer;
} // namespace orb::match

namespace orb::teams {

inline constexpr int CLUB_LIMIT = 18;
// Clubs 0..15 play competitions; 16 and 17 are two further squads.
inline constexpr int COMPETITION_CLUBS = 16;
inline constexpr int SQUAD_SIZE = 42;
// Players 0..23 of a squad are its match squad, the range every team mean defaults to.
inline constexpr int MATCH_SQUAD = 24;
inline constexpr int PLAYER_RECORD_BYTES = 136;
inline constexpr int PLAYER_RECORD_LIMIT = CLUB_LIMIT * SQUAD_SIZE;
inline constexpr int ATTRIBUTE_COUNT = 16;

// Squad sizes of the built-in clubs.
extern const uint8_t builtin_squad_sizes[CLUB_LIMIT];

// References to database records: 1 + the record's index in its store, 0 for none.
using RecordRef = uint32_t;

// A player as his 136 bytes:
//   0 name (32, zero-ended)   32 attributes 0..9 (i16)   52 attribute 10 (u32)
//  56 attributes 11..14 (i16)   64 attribute 15 (u32)   68 small code (head style)
//  69 hair (20)   89 skin (20)   109 facial hair (19)   128 u32, its second byte the guernsey number
// 132 reserved
// The match reads attributes 0..9 as rating words 16..25 and the height as word 26.
struct PlayerRecord {
    uint8_t bytes[PLAYER_RECORD_BYTES];
};
inline constexpr int PLAYER_NAME_BYTES = 32;
inline constexpr int HEAD_STYLE_BYTE = 68;
inline constexpr int HAIR_TEXT_BYTE = 69;
inline constexpr int SKIN_TEXT_BYTE = 89;
inline constexpr int FACIAL_TEXT_BYTE = 109;
inline constexpr int LOOK_TEXT_BYTES = 20;
inline constexpr int FACIAL_TEXT_BYTES = 19;
inline constexpr int GUERNSEY_BYTE = 129;
inline constexpr int ATTRIBUTES_OFFSET = 32;
inline constexpr int LONG_ATTRIBUTE_10 = 52;
inline constexpr int SECOND_ATTRIBUTES_OFFSET = 56;
inline constexpr int LONG_ATTRIBUTE_15 = 64;
// The readers are inline: the motion asks them for every man every tick.
inline int16_t rating_word(const PlayerRecord& record, int word) {
    if (word < 0 || word * 2 + 1 >= PLAYER_RECORD_BYTES)
        return 0;
    const uint8_t* bytes = record.bytes + word * 2;
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}
void set_rating_word(PlayerRecord& record, int word, int16_t value);
inline constexpr int RATING_SPEED = 16;
inline constexpr int RATING_HEIGHT = 26;
inline constexpr int RECORD_RATING_BYTE = 58;
// Attribute n (0..15): 10 and 15 are unsigned 32-bit values, the others signed 16-bit; 0 out of range.
inline int32_t player_attribute(const PlayerRecord& record, int attribute) {
    auto long_at = [&record](int offset) {
        const uint8_t* b = record.bytes + offset;
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    };
    if (attribute >= 0 && attribute <= 9)
        return rating_word(record, (ATTRIBUTES_OFFSET >> 1) + attribute);
    if (attribute == 10)
        return long_at(LONG_ATTRIBUTE_10);
    if (attribute >= 11 && attribute <= 14)
        return rating_word(record, (SECOND_ATTRIBUTES_OFFSET >> 1) + attribute - 11);
    if (attribute == 15)
        return long_at(LONG_ATTRIBUTE_15);
    return 0;
}
void set_player_attribute(PlayerRecord& record, int attribute, int32_t value);

// A club: its index in the table (also its name's word id), its grade, the captain numbers the match
// writes back (vice-captain -1 for none) and its squad by squad number.
struct TeamRecord {
    uint16_t index;
    int16_t grade;
    uint16_t captain;
    int16_t vice_captain;
    RecordRef squad[SQUAD_SIZE];
};

// The clubs a match can be picked from: `count` of them take part in competitions.
struct TeamDatabase {
    uint16_t count;
    RecordRef teams[CLUB_LIMIT];
};

// Where the records live. The built-in database fills it; tests put their own clubs in.
struct DatabaseStore {
    PlayerRecord players[PLAYER_RECORD_LIMIT];
    TeamRecord teams[CLUB_LIMIT];
};
extern DatabaseStore database_store;
extern TeamDatabase builtin_team_database;
// The table in use.
extern TeamDatabase* team_database;
// The built-in names of each competition club's first 24 squad players, for restoring edited names.
extern char builtin_player_names[COMPETITION_CLUBS][MATCH_SQUAD][PLAYER_NAME_BYTES];
void use_builtin_teams();
// Puts the built-in database back in the store, as at start-up.
void reset_database_store();
// The record a reference names, or null for none or a reference out of range. Inline: the motion asks
// it for every man every tick.
inline PlayerRecord* player_record(RecordRef ref) {
    return ref >= 1 && ref <= static_cast<RecordRef>(PLAYER_RECORD_LIMIT) ? &database_store.players[ref - 1]
                                                                          : nullptr;
}
TeamRecord* team_record(RecordRef ref);
// The club of database index `index` in the table in use, or null.
TeamRecord* database_club(int index);
// The built-in range of attribute n (0..15): what the data set draws from and the squad editor offers.
void attribute_range(int attribute, int32_t* low, int32_t* high);
// The number of players in a club's squad (its leading bound entries).
int squad_count(const TeamRecord& club);
// A club's folder of team pictures and textures, ending in a backslash ("" until the data set names them).
const char* club_folder(int index);

// The mean of one attribute over squad players from .. to - 1 (`to` < 0: the match squad), truncated;
// 0 over an empty range.
int32_t team_mean(const TeamRecord& club, int attribute, int from = 0, int to = -1);
// The club's overall rating from its grade and the means of attributes 0, 2, 3, 4, 5 and 10.
int32_t weighted_team_rating(const TeamRecord& club, int from = 0, int to = -1);

// Controller binding. The player the user steers between bindings (a match player handle, 0 for none).
extern uint32_t current_human_player;
// Binds controller record `controller` to the team's first player without one; an already bound record
// changes nothing. 1 while the team's bound count stays below 31; 0 when nothing was bound.
int assign_player_to_team(match::MatchTeam& team, int controller);
// The same for a given player.
int assign_controller_to_player(match::MatchPlayer& player, int controller);
// Sides: bit 0 the home team, bit 1 the away team.
void release_team_controllers(int sides);
void bind_team_controllers(int sides);
// 0 when any controller record holds `value` in its first word, else 1.
int controller_value_free(int32_t value);

// What a pick-up reads of the database. Reach is the player's height attribute (a player without a
// record has the default below); handling and the club handling factor keep one figure for everybody
// until the records name them. Tests set them.
struct PickupAttributes {
    int32_t handling;
    int32_t reach;
    int32_t handling_factor;
};
extern PickupAttributes pickup_attributes;
void reset_pickup_attributes();
int32_t player_handling(RecordRef player);
int32_t player_reach(RecordRef player);
int32_t team_handling_factor(RecordRef team);

} // namespace orb::teams
