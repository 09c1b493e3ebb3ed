// What the software display lays over the match to show where things are: the radar in the top right
// corner (an oval map of the ground with a dot per player, the ball and the posts), the markers on the
// grass (controlled players, the ball carrier, the landing point, contests, set-play spots, the aim)
// and the arrows of a human ball carrier's kick and pass options.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
} // namespace orb::match

namespace orb::presentation {

inline constexpr int32_t RADAR_MARGIN = 20;
inline constexpr int32_t RADAR_HALF_WIDTH = 100;
inline constexpr int32_t RADAR_HALF_HEIGHT = 66;

// Where the radar stands on a page of `page_width` columns with the orbit camera turned by `angle`
// (16384ths of a turn): its centre and half sizes.
struct RadarPlacement {
    int32_t centre_x;
    int32_t centre_y;
    int32_t half_width;
    int32_t half_height;
    int32_t angle;
};
RadarPlacement radar_placement(int32_t page_width, int32_t angle);
// The radar pixel of a world point.
void radar_pixel(const RadarPlacement& radar, int32_t x, int32_t y, int32_t* column, int32_t* row);

// The radar onto the page (locks it itself) and into a given page.
void draw_radar();
void draw_radar_into(uint8_t* screen, int32_t pitch, int32_t width, int32_t height);

// The hardware display's radar: the panel bank's background and dot sprites queued on the draw lists,
// fading in by 4 a frame to 128 (and out in the stoppages that hide it).
inline constexpr int32_t RADAR_HW_LEFT = 432;
inline constexpr int32_t RADAR_HW_TOP = 10;
inline constexpr int32_t RADAR_HW_CENTRE_X = 528;
inline constexpr int32_t RADAR_HW_CENTRE_Y = 74;
inline constexpr uint32_t RADAR_HW_DEPTH = 200;
void draw_radar_hw();
// Where a world point's dot stands on the hardware radar.
void radar_hw_point(int32_t x, int32_t y, int32_t* column, int32_t* row);

// What the markers on the grass show, on either display: the ball's landing point while an aimed kick or
// a bounce comes down (its marker's radius growing with the ball's height), whether the contest planner
// sees a man reaching the ball in the air, the set-shot phases that show a human kicker's aim, and the
// eighth of a turn an option's heading (256ths) points into.
bool landing_marked();
int32_t landing_marker_radius();
bool contest_planned(match::MatchPlayer& player);
bool set_shot_aim_phase(uint8_t phase);
int32_t arrow_direction(int32_t heading);
// The set-play spots of a team that has a human controller, in world units, at most `room` of them.
inline constexpr int32_t SET_PLAY_SPOTS_MAX = 96;
int32_t set_play_spots(int team, int32_t spots[][2], int32_t room);

// Into the locked page: the markers on the grass and the carrier's option arrows.
void draw_ground_markers(uint8_t* screen);
void draw_carrier_arrows(uint8_t* screen);

} // namespace orb::presentation
