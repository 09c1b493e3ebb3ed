// Morale and grudges: scores and phase changes move every man's morale, rough play raises the grudge
// one man holds against an opponent, and the match's fight level decides whether a provoked man fights.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

inline constexpr int32_t MORALE_CAP = 100;
inline constexpr int32_t GRUDGE_CAP = 255;

// Mode 1 a behind, 2 a goal (the scorer's side loses, the others gain), 4 the start of a period; n is a
// weight (0 counts as 1).
void adjust_morale(int32_t mode, int32_t n);
// Kinds 5..8; nothing between team-mates.
void raise_grudge(match::MatchPlayer& holder, match::MatchPlayer& other, int32_t kind);
// The provoked man argues (0) or squares up (1); he is busy either way.
int argue_or_fight(match::MatchPlayer& provoker, match::MatchPlayer& provoked);
// 1 when the provoked man would hit back.
int would_retaliate(const match::MatchPlayer& provoker, const match::MatchPlayer& provoked);
// A human fighter steps back from his scuffle.
void calm_down(match::MatchPlayer& player);

// The grudge a man holds against an opponent (0 for team-mates or officials).
uint8_t grudge_of(const match::MatchPlayer& holder, const match::MatchPlayer& other);
// The match's fight level, 0..100 (anything else counts as 0).
int32_t fight_level();

} // namespace orb::players
