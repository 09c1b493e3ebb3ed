// Animation control: starting animations on a man's two channels (with the requests the game replaces),
// the 16.16 clocks stepped once a tick with their frame events and chaining, root motion, the held
// tackle, model points at a frame, and the contact-point tables filled at start-up.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
struct AnimSlots;
} // namespace orb::match

namespace orb::players {

// 20 frames a second at 62 ticks a second, in 16.16 frames per tick; the overlay's third of a frame.
inline constexpr int32_t BASE_ANIM_RATE = 21141;
inline constexpr int32_t OVERLAY_BASE_RATE = 21846;

// Request numbers the start replaces.
inline constexpr uint32_t ANIM_WALK_BACK_REQUEST = 147;
inline constexpr uint32_t ANIM_CELEBRATE_REQUEST = 319;
inline constexpr uint32_t ANIM_ARGUE_REQUEST = 358;
inline constexpr uint32_t ANIM_GET_UP = 150;
inline constexpr uint32_t ANIM_FIRST_IDLE = 194;

// Key time of a 16.16 frame, rounded half away from zero, in integers. Inline: every clock step asks it.
inline int32_t key_time(int32_t frame) {
    const int64_t scaled = int64_t{frame < 0 ? -int64_t{frame} : frame} * 50000;
    const auto time = static_cast<int32_t>((scaled + 32768) >> 16);
    return frame < 0 ? -time : time;
}
// The sampling state that follows a man's record in his slot; null for a record outside the match.
match::AnimSlots* anim_slots_of(match::MatchPlayer& player);
// Mode 0 writes the main slot and empties the overlay's, 1 writes the overlay slot, 2 the main slot only.
void set_anim_slot(match::AnimSlots& slots, int32_t anim, int32_t time, uint32_t flags, int mode);

// Starts an animation on the main channel at a whole frame and a speed factor (0 counts as 1).
void set_player_anim(match::MatchPlayer& player, uint32_t anim, int32_t frame, double speed);
// Starts an animation on the upper-body channel.
void start_player_anim(match::MatchPlayer& player, uint32_t anim, int32_t frame, double speed);
// The main channel's step this tick, 16.16 frames (updates the bounce's smoothed rate).
int32_t main_anim_step(match::MatchPlayer& player);
// Both channels' clocks for one tick.
void advance_player_anim(match::MatchPlayer& player);
// One step of at most a frame, firing the event of a frame crossed and chaining at the end.
void advance_anim_frame(match::MatchPlayer& player, int32_t step);
void advance_overlay_frame(match::MatchPlayer& player, int32_t step);
// Moves a man by his animation's root motion over the next `step` of its clock.
void advance_player_anim_clock(match::MatchPlayer& player, int32_t step);
// Where a bone of an animation lies at a whole frame for a man facing `facing`, from where he stands, in
// field units: x along the field's x, y the height, z along the field's y. `mirror` as for
// get_anim_point_position.
void get_anim_point(int32_t& x, int32_t& y, int32_t& z, const match::MatchPlayer& player, uint32_t anim,
                    int32_t frame, int32_t facing, int bone, bool mirror = false);
// Keeps a tackler on the man he holds, once a tick.
void update_tackle_hold(match::MatchPlayer& player);
// Every man of the match to idle, with his blend slot, at set-up.
void reset_player_poses();

// The contact points the AI plans with: a bone of an animation at its contact frame, at facing 0, in
// field units, for the three sizes of man.
inline constexpr int PLAYER_SIZES = 3;
struct ActionAnimPoint {
    uint16_t anim;
    uint8_t bone;
    uint8_t pad;
    int16_t point[PLAYER_SIZES][3]; // x, height, y
};
struct ActionAnimTables {
    ActionAnimPoint marks[6];    // 40..45
    ActionAnimPoint pickups[3];  // 239..241
    ActionAnimPoint kick[1];     // 142
    ActionAnimPoint hitouts[17]; // 46..62
};
extern ActionAnimTables action_anim_tables;
void build_action_anim_tables();
// The entry of an animation in the tables; null when it has none.
const ActionAnimPoint* find_action_anim_point(uint32_t anim);

} // namespace orb::players
