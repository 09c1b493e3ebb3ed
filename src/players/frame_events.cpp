#include "players/frame_events.h"

#include <cmath>

#include "match/maths.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/skeleton.h"

namespace orb::players {

using match::MatchPlayer;

namespace {

constexpr uint16_t ROOT_STEP_KEEPS_FLAGS = 0x8077;
constexpr uint16_t ROOT_STEP_KEEPS_FLAGS2 = 0xFBB5;
constexpr uint8_t LEAP_STAGE_DONE = 2;
constexpr uint16_t TURN_RUN_SPEED = 22;

void no_event(MatchPlayer&) {}

// Ends a turn animation facing `facing` at a speed, and starts what follows it.
void turn_and_chain(MatchPlayer& p, int32_t facing, uint16_t speed) {
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_ONE_SHOT);
    p.turn_word = 0;
    p.facing = static_cast<uint16_t>(facing & 255);
    p.target_facing = p.facing;
    p.steer_facing = p.facing;
    p.run_speed = match::from_whole(speed);
    set_player_anim(p, p.next_anim, 0, 1.0);
}

// The facing the turn's root has reached at the current frame.
int32_t root_turned_facing(const MatchPlayer& p) {
    const int32_t yaw = get_anim_heading_at(p.anim_index, match::whole(p.anim_frame));
    return static_cast<int32_t>(p.facing) + static_cast<int32_t>(std::lround(yaw * 256.0 / 16384.0));
}

} // namespace

void event_root_motion(MatchPlayer& p) {
    const uint32_t a = p.anim_index;
    if (a != 257 && a != 258 && a != 312 && (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0 &&
        p.anim_frame >= 65536) {
        const int32_t w = match::whole(p.anim_frame);
        int32_t x0 = 0, h0 = 0, y0 = 0, x1 = 0, h1 = 0, y1 = 0;
        get_anim_point(x0, h0, y0, p, a, w - 1, p.facing & 255, BONE_ROOT);
        get_anim_point(x1, h1, y1, p, a, w, p.facing & 255, BONE_ROOT);
        const int32_t d = match::hypot_int(x1 - x0, y1 - y0);
        const auto speed = static_cast<uint16_t>(std::lround(d / 3.0));
        match::set_player_speed(p, speed);
        p.vel_x = static_cast<int16_t>(match::sin_mul(static_cast<uint8_t>(p.facing), speed));
        p.vel_y = static_cast<int16_t>(match::cos_mul(static_cast<uint8_t>(p.facing), speed));
    }
    p.flags &= ROOT_STEP_KEEPS_FLAGS;
    p.flags2 &= ROOT_STEP_KEEPS_FLAGS2;
    p.move_mode = 1;
    p.leap_heading = 0;
    p.leap_stage = LEAP_STAGE_DONE;
}

void event_landed(MatchPlayer& p) {
    p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_HELD);
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_AIRBORNE);
    p.flags |=
        p.vel_x != 0 || p.vel_y != 0 ? match::PLAYER_FLAG_LANDED_MOVING : match::PLAYER_FLAG_LANDED_STANDING;
}

void event_turn_left_stop(MatchPlayer& p) {
    turn_and_chain(p, static_cast<int32_t>(p.facing) - 64, 0);
}
void event_turn_right_stop(MatchPlayer& p) {
    turn_and_chain(p, static_cast<int32_t>(p.facing) + 64, 0);
}
void event_turn_root_stop(MatchPlayer& p) {
    turn_and_chain(p, root_turned_facing(p), 0);
}
void event_veer_left(MatchPlayer& p) {
    turn_and_chain(p, static_cast<int32_t>(p.facing) - 32, TURN_RUN_SPEED);
}
void event_veer_right(MatchPlayer& p) {
    turn_and_chain(p, static_cast<int32_t>(p.facing) + 32, TURN_RUN_SPEED);
}
void event_turn_left_run(MatchPlayer& p) {
    turn_and_chain(p, static_cast<int32_t>(p.facing) - 64, TURN_RUN_SPEED);
}
void event_turn_right_run(MatchPlayer& p) {
    turn_and_chain(p, static_cast<int32_t>(p.facing) + 64, TURN_RUN_SPEED);
}
void event_turn_root_run(MatchPlayer& p) {
    turn_and_chain(p, root_turned_facing(p), TURN_RUN_SPEED);
}

void event_clear_one_shot(MatchPlayer& p) {
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_ONE_SHOT);
}

void event_official_step(MatchPlayer& p) {
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_ONE_SHOT);
    ++p.official_step;
}

void event_idle_flag(MatchPlayer& p) {
    p.flags2 |= match::FLAGS2_IDLE_EVENT;
}

void event_official_motion(MatchPlayer& p) {
    event_root_motion(p);
    if (match::is_official(p)) {
        p.hold_state = 1;
        p.ai_state = 0;
        p.official_state = 0;
        p.official_step = 0;
    }
}

// The entries still empty are the actions' (ball, contact and signals), filled with them.
const AnimEventHandler anim_event_table[ANIM_EVENT_COUNT] = {
    no_event,              // 0
    event_root_motion,     // 1
    event_landed,          // 2
    no_event,              // 3 release the ball
    no_event,              // 4
    no_event,              // 5
    event_turn_left_stop,  // 6
    event_turn_right_stop, // 7
    event_turn_root_stop,  // 8
    event_veer_left,       // 9
    event_veer_right,      // 10
    event_turn_left_run,   // 11
    event_turn_right_run,  // 12
    event_turn_root_run,   // 13
    no_event,              // 14 holding-the-ball check
    no_event,              // 15 kick committed
    no_event,              // 16 catch
    no_event,              // 17 leap take-off
    event_clear_one_shot,  // 18
    no_event,              // 19 stumble
    no_event,              // 20 hit-out
    no_event,              // 21 injury
    event_official_step,   // 22
    event_idle_flag,       // 23
    no_event,              // 24 landing rate
    no_event,              // 25 pick-up
    event_official_motion, // 26
    no_event,              // 27 ground kick
    no_event,              // 28 tackle
    no_event,              // 29 ball to hands
    no_event,              // 30 bounce release
    no_event,              // 31 tackled turn
    no_event,              // 32
    no_event,              // 33 check hold
    no_event,              // 34 release hold
    no_event,              // 35 ball-up released
    no_event,              // 36 bounce sound
    no_event,              // 37 goal crowd
    no_event,              // 38 punch
    no_event,              // 39 punched
    no_event,              // 40 face opponent
    no_event,              // 41 ball at hands
    no_event,              // 42 centre bounce signal
    no_event,              // 43 ruck contest start
    no_event,              // 44 spoil contact
    no_event,              // 45 goal umpire signal
    no_event,              // 46 centre bounce done
    no_event,              // 47 boundary umpire signal
    no_event,              // 48 whistle
    no_event,              // 49 injured leaves
    no_event,              // 50 end of list
    no_event,              // 51 play-on call
    no_event,              // 52 kick to self
    no_event,              // 53 tackle thud
};

void fire_anim_event(MatchPlayer& player, int8_t event) {
    if (event >= 0 && event < ANIM_EVENT_COUNT)
        anim_event_table[event](player);
}

} // namespace orb::players
