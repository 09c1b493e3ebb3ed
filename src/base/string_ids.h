// Word ids of the language table that the game's code names: the data set writes their texts under these
// ids, and the captions and screens ask for them by these names.
#pragma once

#include <cstdint>

namespace orb::base {

// Ends a list of word ids.
inline constexpr uint16_t WORD_LIST_END = 0xFFFF;

// A team's name is the word of its database index (0..15).
inline constexpr uint16_t WORD_TEAM_NAME_FIRST = 0;

inline constexpr uint16_t WORD_JOIN = 169; // joins the words of nearly every caption
inline constexpr uint16_t WORD_INTERCHANGE = 356;
// "Quarter time", the first quarter's siren.
inline constexpr uint16_t WORD_QUARTER_TIME = 357;

} // namespace orb::base
