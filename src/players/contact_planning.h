// How a man meets the ball: the lead points that aim a handball or a kick at a moving receiver, the
// flight time of a kick on level ground, the spoil's new flight and the field clamps they use.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// Ticks a ball launched at an elevation (256ths of a turn) needs to cover a distance on level ground;
// 0 for an elevation outside 1..63, which launches nothing.
int32_t flight_ticks(int32_t elevation, int32_t distance);

// Where a handball must go, from the ball, to meet the receiver: his catch spot when he stands, his
// running-catch spot led by the flight otherwise. `kind` is the launch elevation; it may drop to 30 for
// a short pass.
void handball_lead_point(const match::MatchPlayer& handballer, const match::MatchPlayer& receiver,
                         uint16_t& kind, int32_t& dx, int32_t& dy);
// Where a kick from (from_x, from_y) must go to meet the receiver: 512 short of him, led along his run.
// A moving receiver's spot becomes the kicker's order target.
void kick_lead_point(match::MatchPlayer& kicker, const match::MatchPlayer& receiver, int32_t& dx, int32_t& dy,
                     int32_t from_x, int32_t from_y);

// The spoil's new flight: to the spoiler's team-mate named by his order, or down to the ground.
void deflect_spoiled_ball(match::MatchPlayer& spoiler);

// The prediction step at which the ball comes to a height (16.16): the first step at that height, or the
// step before the first one below it after one above it; -1 for none. Searched through an index of the
// prediction's monotone runs, built once a tick.
int32_t prediction_step_at_height(int32_t height);
// The same search, asked of the ball coming down to a height.
int32_t prediction_step_below(int32_t height);
// Forgets the index: the prediction changed.
void invalidate_prediction_index();

// A loose-ball candidate's planners: pick-up, gather, then catch (filling his option slots).
void plan_player_intercepts(match::MatchPlayer& player);
// An official's ways of taking the ball.
void plan_ball_contact(match::MatchPlayer& official);

// 1 when a leap of a kind (57..71) can meet the ball; with `commit` it also writes his leap plan.
int plan_contest_leap(match::MatchPlayer& player, int32_t kind, match::MatchPlayer* partner, int commit);
// The same question asked by the display: the answer alone, with the player's reaction words and the
// match's random stream left as they were, so that drawing a frame never changes the match.
int contest_leap_possible(match::MatchPlayer& player, int32_t kind, match::MatchPlayer* partner);
// The ticks of a leap's run-up before the planner looks at the ball, -1 for a kind that is no leap.
int32_t leap_run_up_ticks(const match::MatchPlayer& player, int32_t kind);
// The take-off for a leap: ticks to the meeting (0 for none), the vertical speed and the horizontal
// velocity (16.16), for an animation's contact at a frame (mode 1: the numbered model point).
struct LeapLaunch {
    int32_t ticks;
    int32_t vel_z;
    int32_t vel_x;
    int32_t vel_y;
};
LeapLaunch solve_leap_launch(const match::MatchPlayer& player, uint32_t anim, int32_t frame, int point,
                             int mode, int32_t cap);
// The opponents bearing on a man within 768 (integer length): 1 for one standing, 1 for one running at
// him within 64 steps of facing, 3 within 32; a runner facing further away counts nothing.
int opponent_pressure(const match::MatchPlayer& player);
// A ruckman's tap target among his team-mates (his order argument and tap point).
void choose_tap_target(match::MatchPlayer& player);

// The ticks a handball from (from_x, from_y) at an elevation takes to meet the receiver, led as
// `handball_lead_point` leads him, + 1.
int32_t handball_lead_ticks(const match::MatchPlayer& receiver, int32_t from_x, int32_t from_y,
                            uint16_t kind);

// The contest passes a ruckman can tap on to a team-mate: one for each used slot of his tap-on table and
// each team-mate it reaches.
struct TapOnPass {
    uint32_t mate; // a player handle
    uint32_t anim;
    uint32_t contact_step;
    int slot;
    int32_t mate_x, mate_y;       // where the team-mate will be when the ball reaches him
    int32_t contact_x, contact_y; // where the ruckman meets the ball
};
inline constexpr int TAP_ON_PASS_ENTRIES = 306;
struct TapOnPassList {
    int count;
    TapOnPass entries[TAP_ON_PASS_ENTRIES];
};
extern TapOnPassList tap_on_passes;
// Fills the list for a man and chooses an entry: its index, or -1 for none (one entry that goes back
// more than 1280 is refused).
int choose_tap_on_pass(match::MatchPlayer& player);

// x within the goal lines, less a margin.
int32_t clamp_x_to_goal_lines(int32_t x);
// x within the boundary's extent at |y|, less 256 on either side.
int32_t clamp_x_inside_boundary(int32_t x, int32_t y);

} // namespace orb::players
