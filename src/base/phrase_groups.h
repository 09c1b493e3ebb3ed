// The sound data's choices: the match effects' file names, and the commentary's phrase groups (316 of
// them, the event id being the group's index, each with one to six spoken variants) and name banks. The
// game reads the file names; the asset builder writes the files and speaks the phrases' texts.
#pragma once

#include <cstdint>
#include <string>

namespace orb::data_set {

inline constexpr int32_t PHRASE_GROUP_COUNT = 316;
inline constexpr int32_t PHRASE_VARIANT_LIMIT = 6;
inline constexpr int32_t PHRASE_NAME_LIMIT = 32;

// Families by event id.
inline constexpr int32_t CLUB_PHRASES_FIRST = 106; // "T_": one group per club naming its six stars
inline constexpr int32_t CLUB_STAR_COUNT = 6;      // the stars are squad numbers 0..5
inline constexpr int32_t CLUB_NAME_PHRASES_FIRST = 298;
// The "T_" texts: printf forms of the star's full name, then the club's nickname.
extern const char* const STAR_FORMS[CLUB_STAR_COUNT];

// Which of a player's three name readings a phrase splices behind it.
enum class NameReading : uint8_t { none, plain, excited, rising, club };

struct PhraseGroup {
    uint8_t variants;
    NameReading reading; // the name spoken behind the phrase, none for a phrase that stands alone
    const char* texts[PHRASE_VARIANT_LIMIT];
};

// Group `id` (0..315); out of range gives a group of no variants.
const PhraseGroup& phrase_group(int32_t id);
// "P_075A", "T_01_03B_H", "INTRO2_04C", "J_270A" ...: at most 32 characters, "" out of range.
std::string phrase_variant_name(int32_t group, int32_t variant);

// The resident exclamations "P_01_01" .. "P_01_14", which also serve as the interrupt phrase.
inline constexpr int32_t RESIDENT_PHRASE_COUNT = 14;
std::string resident_phrase_name(int32_t index);
extern const char* const RESIDENT_PHRASE_TEXTS[RESIDENT_PHRASE_COUNT];

// The groups `comment_on_match_state` chooses from, and the fillers' list.
inline constexpr int32_t STATE_SCORES_LEVEL = 140;
inline constexpr int32_t STATE_CLOSE_LEAD = 141; // then the leader's name
inline constexpr int32_t STATE_HANDY_LEAD = 142; // then the leader's name
inline constexpr int32_t STATE_BIG_LEAD = 143;   // then the leader's name
inline constexpr int32_t STATE_LATE_CLOSE = 144; // last quarter, little time, a close game
inline constexpr int32_t STATE_EARLY = 145;      // first quarter, nothing in it
inline constexpr int32_t STATE_NO_SCORE = 146;   // nobody has scored yet
inline constexpr int32_t FILLER_COUNT = 23;
extern const int32_t FILLER_GROUPS[FILLER_COUNT];

// Name banks: "ORB99_SFX\TEAMnn.DAT", nn the club's database index + 1.
inline constexpr int32_t NAME_BANK_PLAYERS = 42;
inline constexpr int32_t NAME_READINGS = 3;
inline constexpr int32_t NAME_BANK_CLUB_RECORDS = 2; // the club's name, then its nickname
std::string name_bank_file(int32_t club_index);

inline constexpr const char* SOUND_FOLDER = "ORB99_SFX\\";

// The match effects by index, each "ORB99_SFX\\" + name + ".CAA".
inline constexpr int32_t EFFECT_COUNT = 47;
inline constexpr const char* EFFECT_NAMES[EFFECT_COUNT] = {
    "CATCH3",  "TACKLE1",  "TACKLE2",  "TACKLE3",  "TACKLE4",  "TACKLE5",  "TACKLE6", "TACKLE7",
    "TACKLE8", "HITPOST1", "KICK1",    "SLAP1",    "WHISTLE2", "SIREN",    "CHEER1",  "CHEER2",
    "CHEER3",  "BOO",      "BOO2",     "CHANT4",   "CHANT6",   "CHANT7",   "CHANT8",  "CHANT9",
    "CHANT11", "WHISTLE1", "BOUNCE",   "THUD1",    "FIGHT_1",  "FIGHT_3",  "FIGHT_4", "FIGHT_6",
    "FIGHT_7", "FIGHT_8",  "GRUNT_10", "GRUNT_13", "GRUNT_14", "GRUNT_17", "GRUNT_3", "GRUNT_4",
    "GRUNT_5", "GRUNT_6",  "GRUNT_7",  "GRUNT_18", "GRUNT_11", "ALLCLEAR", "PLAYON"};

} // namespace orb::data_set
