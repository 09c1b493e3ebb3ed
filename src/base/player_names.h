// The invented names of the built-in players: every pairing of a given name and a family name is one
// player, so the 28 x 27 pairings name the 18 squads of 42 without a name twice. The name banks of the
// commentary read the same tables.
#pragma once

namespace orb::data_set {

inline constexpr int GIVEN_NAME_COUNT = 28;
inline constexpr int FAMILY_NAME_COUNT = 27;

inline constexpr const char* GIVEN_NAMES[GIVEN_NAME_COUNT] = {
    "Arlo",   "Brennan", "Cadell", "Dorran", "Elvan",  "Farrel", "Garvin", "Hollin", "Ivor",    "Jarrod",
    "Kelvan", "Lorcan",  "Marrin", "Nevan",  "Orrin",  "Perrin", "Quill",  "Rowan",  "Stellan", "Tavin",
    "Ulric",  "Vardin",  "Wendel", "Yorick", "Zandor", "Bevan",  "Corwin", "Dashel"};

inline constexpr const char* FAMILY_NAMES[FAMILY_NAME_COUNT] = {
    "Ashcombe",  "Barrowby",  "Coldwater", "Dunmore",   "Eldergate", "Fernleigh", "Glenharrow",
    "Hawkridge", "Ironbark",  "Jessop",    "Kettering", "Larchmont", "Mallory",   "Norbury",
    "Oakhollow", "Pendle",    "Quarrie",   "Redcliffe", "Stonyfell", "Thornbury", "Underhill",
    "Varley",    "Westbrook", "Yarrowby",  "Zellin",    "Brackwood", "Cindermoor"};

} // namespace orb::data_set
