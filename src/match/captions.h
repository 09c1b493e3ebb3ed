// The umpire's captions: a sentence of language words shown in the caption banner.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

// Starts a caption of `duration` and shows the words (ended by 0xFFFF); nothing while one is showing.
// 1 when shown.
int show_word_caption(int32_t duration, const uint16_t* words);
// The same with a player's name after the words, or before them when `name_first`.
int show_named_caption(int32_t duration, const uint16_t* words, const MatchPlayer* player, bool name_first);
void show_interchange_caption();
bool caption_showing();
// The language word naming a team's club (0 for none).
uint16_t team_name_word(int team);

} // namespace orb::match
