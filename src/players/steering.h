// The steering primitives the player AI and the officials use to send a man somewhere: his vector to the
// target, arrival, the heading he turns to and the one he rests on; and the re-planning mark after the
// ball is sent off.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// Toward the target, arriving within `radius` on both axes (2 × radius for a man who had arrived).
void steer_player(match::MatchPlayer& player, int32_t radius);
// The same, moving on to a pending waypoint on arrival.
void steer_player_waypoints(match::MatchPlayer& player, int32_t radius);
// Walks back to the target facing away from it.
void steer_player_backwards(match::MatchPlayer& player, int32_t radius);
// Wanted and target heading along his vector; returns it, or 0 (changing nothing) for a zero vector.
uint8_t update_player_heading(match::MatchPlayer& player);
// Marks the men the ball's new speed can reach for re-planning, nearest the ball first.
void flag_players_by_ball_speed();

} // namespace orb::players
