/*
 * Turns the order stored in a player into the start of a kick, handball, receiving run or marking
 * leap. Both disposals read target_facing as the kind of kick or ball, copy it with the receiver
 * and target into match_state.events, then choose an animation from his speed and the direction
 * wanted. A handball also readies its receiver and names him in the match roles; receive_step
 * steers a receiver to where his hands can meet the predicted ball. Facings are bytes, 256 to a
 * full circle, so differences wrap. Starting an action clears ai_state and raises the one-shot
 * flag, which marks the animation as in progress.
 */
#include "players/disposals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/commentary_queue.h"
#include "match/maths.h"
#include "match/player_flags.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/contact_planning.h"
#include "players/human_control.h"
#include "players/locomotion.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/skeleton.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

namespace {

constexpr uint32_t ANIM_IDLE = 0;
constexpr uint32_t ANIM_RUN = 3;
constexpr uint32_t ANIM_KICK_STANDING = 21;
constexpr uint32_t ANIM_KICK_RUNNING = 22;
constexpr uint32_t ANIM_KICK_SET_SHOT = 24;
constexpr uint32_t ANIM_KICK_SWING_RIGHT = 237;
constexpr uint32_t ANIM_KICK_SWING_LEFT = 238;
constexpr uint32_t ANIM_BOUNCE = 193;
constexpr uint32_t ANIM_HANDBALL_RUNNING = 16;
constexpr uint32_t ANIM_SPOIL_START = 355;
constexpr uint32_t ANIM_SPOIL_FINISH = 357;
constexpr uint32_t ANIM_LEAP_ON_BACK = 260;
constexpr uint32_t ANIM_CATCH_STANDING = 41;
constexpr uint32_t ANIM_CATCH_RUNNING = 44;
constexpr int32_t LONG_KICK = 10240;
constexpr int32_t SHORT_KICK = 4608;
// The spoken call and the figures use different limits: a kick of 4000 to a team-mate counts as
// short in his figures, yet is too long for the short call.
constexpr int32_t SHORT_CALL = 3840;
constexpr int32_t RECEIVER_LEAD = 7680;

// Both disposals call this before anything else, while target_facing still holds the kind of
// disposal. That kind is therefore what lands in saved_heading, and a later call would save a real
// facing instead.
void save_order(MatchPlayer& p) {
    p.saved_heading = p.target_facing;
    p.saved_argument = p.target_player;
    p.saved_priority = p.order_priority;
    p.saved_x = p.target_x;
    p.saved_y = p.target_y;
}

// Without a second player, team and position both go out as -1.
void speak(int32_t event, const MatchPlayer& a, const MatchPlayer* b) {
    match::queue_commentary(event, a.team_index, a.position, b != nullptr ? b->team_index : -1,
                            b != nullptr ? b->position : -1, 0);
}

// Picks the commentary event for a kick of length d, where 0 means say nothing. Length decides
// first; between the limits the longer axis does. Mostly along y, moving further from the centre
// line gives 4 and otherwise 9. Along x, side 2 kicking towards positive x gives 7, as does the
// other side kicking towards negative x.
int32_t kick_call(const MatchPlayer& p, int32_t tx, int32_t ty, int32_t d) {
    if (d > LONG_KICK)
        return 1;
    if (d < SHORT_CALL)
        return 2;
    const int32_t dx = tx - p.x;
    const int32_t dy = ty - p.y;
    if (std::abs(dy) > std::abs(dx))
        return std::abs(p.y) < std::abs(ty) ? 4 : 9;
    if (dx == 0)
        return 0;
    return (p.side == 2) == (dx > 0) ? 7 : 9;
}

// The facing a man in a turn animation has reached by a frame of it: the animation's root turns him
// while his facing waits for the turn's end.
uint16_t turned_facing(const MatchPlayer& p, int32_t frame) {
    // The animation's yaw has 64 units to one unit of facing, and the mask wraps the sum. With
    // facing 224 and a yaw of 4096, the turn is 64 and the result is 288 & 255 = 32.
    const int32_t yaw = get_anim_heading_at(p.anim_index, frame);
    return static_cast<uint16_t>((p.facing + static_cast<int32_t>(std::lround(yaw / 64.0))) & 255);
}

} // namespace

// Finds where the player must stand for the hands of this animation, at its contact frame, to meet
// the ball. The hand's height picks the prediction step, then the hand's offset is taken from the
// ball's position there. Returns that step, the ticks left until contact, or -1 with x and y
// untouched when no step fits, so callers must test the result first.
int32_t plan_catch(const MatchPlayer& player, uint32_t anim, uint8_t facing, int32_t& x, int32_t& y) {
    // The contact point depends on facing, so a copy is turned and the real player stays as he is.
    MatchPlayer turned = player;
    turned.facing = facing;
    int32_t point[3];
    match::anim_contact_point(point, turned, anim, anim_table[anim].contact_frame);
    const int32_t step = prediction_step_at_height(match::from_whole(player.z + point[1]));
    if (step < 0 || step >= match::PREDICTION_STEPS)
        return -1;
    const int32_t* at = match::ball_flight.ball_prediction[step];
    x = match::whole(at[0]) - point[0];
    y = match::whole(at[2]) - point[2];
    return step;
}

// Here turn is his facing minus the kick's heading, signed. The result also tells the caller how
// far off the heading he should face and whether he must be stopped first.
uint32_t choose_kick_anim(int32_t speed, int32_t turn, int32_t d, int32_t& heading_offset, bool& stands) {
    heading_offset = 0;
    stands = false;
    if (speed < 18) {
        stands = true;
        return ANIM_KICK_STANDING;
    }
    if (std::abs(turn) < 20 && d < 7680)
        return ANIM_KICK_RUNNING;
    // A long kick lands here even when he is nearly straight, since the running kick needs d below
    // 7680. The swing keeps him 20 units off the line on the side he already faces: heading 100
    // and facing 130 give turn 30, the right swing and a new facing of 120.
    if (std::abs(turn) < 41) {
        heading_offset = turn > 0 ? 20 : -20;
        return turn > 0 ? ANIM_KICK_SWING_RIGHT : ANIM_KICK_SWING_LEFT;
    }
    // Too far round for a running kick: he kicks standing, but only his wanted run is taken from him.
    return ANIM_KICK_STANDING;
}

// Expects target_facing to hold the kick's kind and either target_player or target_x and target_y
// to be set. The kind is copied out early because target_facing is overwritten with the new
// heading near the end.
void start_kick(MatchPlayer& player) {
    save_order(player);
    player.turn_correction = 0;
    match_state.roles.last_kicker = match::ref_of(player);
    const MatchPlayer* target = match::player_at(player.target_player);
    int32_t tx = player.target_x;
    int32_t ty = player.target_y;
    // A kick to a team-mate goes to where he stands now, replacing whatever point the order held,
    // and the saved order follows suit.
    if (target != nullptr) {
        tx = target->x;
        ty = target->y;
        player.saved_x = target->x;
        player.saved_y = target->y;
    }
    player.kick_receiver = player.target_player;
    player.kick_target_x = match::clamp16(tx);
    player.kick_target_y = match::clamp16(ty);
    player.kick_kind = static_cast<int16_t>(player.target_facing);
    // The release reads the kick from here.
    match::EventState& ev = match_state.events;
    ev.kick_kind = player.target_facing;
    ev.kick_receiver = player.target_player;
    ev.kick_x = match::clamp16(tx);
    ev.kick_y = match::clamp16(ty);
    ev.kick_direction_error = 0;
    const uint8_t heading = match::angle_to(tx - player.x, ty - player.y);
    const int32_t d = match::hypot_int(tx - player.x, ty - player.y);
    // Cut short, a turn leaves him facing as far round as it has taken him.
    if (player.turn_word != 0) {
        // This must come before the animation is chosen, as the turn angle below is measured from
        // his facing.
        player.facing = turned_facing(player, match::whole(player.anim_frame));
        player.turn_word = 0;
    }

    // In this phase the kick is judged against the mark. It counts as taken off the line only if
    // it points more than 32 units, an eighth of a circle, away from the mark and he has moved
    // over 384 from his own mark spot. Either one alone leaves it a clean kick.
    if (match_state.phase == 42) {
        const uint8_t to_mark = match::angle_to(match_state.mark.x - player.x, match_state.mark.y - player.y);
        const bool off_line = match::angle_difference(to_mark, heading) > 32;
        if (off_line && match::hypot_int(player.x - player.mark_x, player.y - player.mark_y) > 384) {
            match_state.events.kick_taken = 1;
            match_state.ai.clean_kick = 0;
            // A man on the mark still in his one-shot action is put into its finishing animation
            // and loses his state.
            if (MatchPlayer* man = match::player_at(match_state.roles.man_on_mark);
                man != nullptr && (man->flags & match::PLAYER_FLAG_ONE_SHOT) != 0) {
                set_player_anim(*man, ANIM_SPOIL_FINISH, 0, 6.0);
                man->ai_state = 0;
            }
        } else {
            match_state.ai.clean_kick = 1;
        }
    }
    uint32_t anim = ANIM_KICK_SET_SHOT;
    uint8_t new_heading = heading;
    bool stands = false;
    // A set shot is a kick like any other in the match's figures: left out, a side that kicked its goals
    // from marks showed fewer kicks than goals.
    match::MatchTeam* team = match::team_at(player.team);
    if (team != nullptr && teams::game_type != 10)
        ++team->kicks;
    if (target != nullptr) {
        if (team != nullptr)
            ++team->passes;
        // Kicks from 4608 to 10240 inclusive go into neither figure.
        if (d > LONG_KICK)
            ++player.stat_counts_a[0];
        else if (d < SHORT_KICK)
            ++player.stat_counts_a[1];
    }
    // State 43 keeps the set-shot animation and the exact heading, and draws no random number for
    // a call.
    if (player.ai_state != 43) {
        if ((match::lfsr_random() & 1) != 0) {
            const int32_t call = kick_call(player, tx, ty, d);
            if (call != 0)
                speak(call, player, target);
        }
        int32_t offset = 0;
        // The narrowing makes the difference signed and takes the short way round: facing 250 and
        // heading 10 give 240, read as -16, which is within reach of a running kick.
        const int32_t turn = static_cast<int8_t>(static_cast<uint8_t>(player.facing - heading));
        anim = choose_kick_anim(match::player_speed(player), turn, d, offset, stands);
        new_heading = static_cast<uint8_t>(heading + offset);
    }
    // All three facings are set alike so that steering has no leftover turn to make during the
    // kick. From here target_facing no longer tells the kind of kick.
    player.facing = new_heading;
    player.steer_facing = new_heading;
    player.target_facing = new_heading;
    player.desired_vel_x = player.desired_vel_y = 0;
    if (stands)
        stop_player(player);
    set_player_anim(player, anim, 0, 1.0);
    player.flags |= match::PLAYER_FLAG_KICKING | match::PLAYER_FLAG_ONE_SHOT;
    player.ai_state = 0;
    // The guards of where the ball comes down are chosen afresh for the new flight.
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        match_state.ai.first_guard[t] = match_state.ai.second_guard[t] = 0;
    match_state.ai.kick_guard = match::NO_PLAYER;
}

// Tries the straight, left and right handballs of the standing or running set and keeps the one
// whose throwing direction misses the target least. Facing 0 with the target at 50 gives misses of
// 50, 114 and 14, so the third wins.
uint32_t choose_handball_anim(MatchPlayer& player) {
    static constexpr uint32_t standing[3] = {11, 12, 13};
    static constexpr uint32_t running[3] = {16, 17, 18};
    static constexpr int32_t offsets[3] = {0, -64, 64};
    const uint32_t* candidates = match::player_speed(player) < 2 ? standing : running;
    const MatchPlayer* receiver = match::player_at(player.target_player);
    uint32_t best = candidates[0];
    int32_t best_miss = 1000;
    for (int i = 0; i < 3; ++i) {
        int32_t tx = player.target_x;
        int32_t ty = player.target_y;
        if (receiver != nullptr) {
            // A receiver for whose animation is_free_to_act_anim answers non-zero is aimed at
            // where he stands, without a lead.
            const int32_t speed =
                is_free_to_act_anim(receiver->anim_index) != 0 ? 0 : match::player_speed(*receiver);
            // The ball's flight to him from where this animation lets it go, led as the release leads it.
            int32_t hand[3];
            match::anim_contact_point(hand, player, candidates[i], anim_table[candidates[i]].release_frame);
            // Each candidate lets go from a different hand position, so the lead is worked out
            // anew for each one.
            const int32_t t =
                handball_lead_ticks(*receiver, player.x + hand[0], player.y + hand[2], player.target_facing);
            tx = receiver->x + match::sin_mul(static_cast<uint8_t>(receiver->facing), speed * t);
            ty = receiver->y + match::cos_mul(static_cast<uint8_t>(receiver->facing), speed * t);
        }
        const uint8_t wanted = match::angle_to(tx - player.x, ty - player.y);
        const int32_t miss =
            match::angle_difference(static_cast<uint8_t>(player.facing + offsets[i]), wanted);
        // The strict comparison leaves a tie with the earlier candidate: a target at 32 is equally
        // far from the straight and right throws, and the straight one is kept.
        if (miss < best_miss) {
            best_miss = miss;
            best = candidates[i];
        }
    }
    return best;
}

// Records the handball for its release, readies the receiver, brings the passer out of any
// animation a handball cannot start from, then chooses the throw. With any of the 0x604 flags set
// the order is dropped before anything is saved or counted.
void start_handball(MatchPlayer& player) {
    if ((player.flags & 0x604) != 0) {
        player.ai_state = 0;
        return;
    }
    save_order(player);
    match::EventState& ev = match_state.events;
    ev.handball_receiver = player.target_player;
    ev.handball_kind = player.target_facing;
    ev.handball_dx = match::clamp16(player.target_x - player.x);
    ev.handball_dy = match::clamp16(player.target_y - player.y);
    match::MatchTeam* team = match::team_at(player.team);
    if (team != nullptr)
        ++team->handballs;
    ++player.stat_counts_b[0];
    MatchPlayer* receiver = match::player_at(player.target_player);
    // An order naming the passer himself is handled as having no receiver: no target is counted,
    // the commentary line is spoken and no one is designated to take the ball.
    if (receiver == &player)
        receiver = nullptr;
    if (receiver != nullptr) {
        if (team != nullptr)
            ++team->handball_targets;
        ++player.stat_counts_b[1];
        receiver->speed_percent = 120;
        update_player_steering(*receiver);
        receiver->ai_state = 23;
        receiver->lead_flag = 1;
        if (match::player_speed(*receiver) != 0) {
            // A turn is cut short, since he has to run on along the facing he has. Animations 124
            // to 128 resume as a run at speed 22, while 121 to 123 drop to idle at speed 0.
            if (receiver->turn_word != 0) {
                receiver->turn_word = 0;
                if (receiver->anim_index >= 124 && receiver->anim_index <= 128) {
                    set_player_anim(*receiver, ANIM_RUN, 0, 1.0);
                    match::set_player_speed(*receiver, 22);
                } else if (receiver->anim_index >= 121 && receiver->anim_index <= 123) {
                    set_player_anim(*receiver, ANIM_IDLE, 0, 1.0);
                    match::set_player_speed(*receiver, 0);
                }
            }
            receiver->steer_facing = receiver->facing;
            receiver->target_x = match::clamp16(
                receiver->x + match::sin_mul(static_cast<uint8_t>(receiver->facing), RECEIVER_LEAD));
            receiver->target_y = match::clamp16(
                receiver->y + match::cos_mul(static_cast<uint8_t>(receiver->facing), RECEIVER_LEAD));
        } else {
            // A standing receiver waits on his own spot with no leftover velocity until
            // receive_step plans his catch.
            receiver->target_x = receiver->x;
            receiver->target_y = receiver->y;
            receiver->vel_x = receiver->vel_y = 0;
            receiver->desired_vel_x = receiver->desired_vel_y = 0;
        }
    } else {
        speak(22, player, nullptr);
    }
    player.flags2 &= static_cast<uint16_t>(~0x10);
    player.ai_state = 0;
    // These resets come before the choice of throw because it reads his speed, facing and hand
    // position, which they may change.
    if (is_walking_back_anim(player.anim_index) != 0)
        set_player_anim(player, ANIM_IDLE, 0, 1.0);
    if (player.anim_index == ANIM_BOUNCE)
        set_gait_anim(player);
    if (player.turn_word != 0) {
        end_turn(player);
        set_gait_anim(player);
    }
    const uint32_t anim = choose_handball_anim(player);
    set_player_anim(player, anim, anim == ANIM_HANDBALL_RUNNING ? 3 : 0, 1.0);
    player.flags |= match::PLAYER_FLAG_HANDBALLING | match::PLAYER_FLAG_ONE_SHOT;
    match_state.ai.last_handballer = match::ref_of(player);
    match_state.roles.ball_designated_player =
        receiver != nullptr ? match::ref_of(*receiver) : match::NO_PLAYER;
}

// Run repeatedly while he waits for a handball: it lets the ball options act first, then re-plans
// the meeting point from the current prediction, and finally drops the task once the ball can no
// longer reach him this way.
void receive_step(MatchPlayer& player) {
    if ((player.flags & match::PLAYER_FLAG_COASTING) != 0)
        return;
    // A human's receiver: button 2 held runs on to take the ball; a tap of it alone gives the ball on
    // to the team-mate the tap chooser finds.
    if (const platform::ControllerState* controller = controller_of(player); controller != nullptr) {
        // With neither a hold nor a tap, lead_flag keeps its last value, which start_handball set
        // to 1.
        if ((controller->buttons & 2) != 0) {
            player.lead_flag = 1;
        } else if ((controller->pressed & 2) != 0) {
            player.lead_flag = 0;
            choose_tap_target(player);
        }
    }
    if (player.lead_flag != 0)
        start_best_option_a(player);
    else
        start_best_option_e(player);
    // A ball option took him over.
    if ((player.flags & match::PLAYER_FLAG_COASTING) != 0)
        return;
    const match::MatchBall& ball = match_state.ball;
    const MatchPlayer* handballer = match::player_at(match_state.ai.last_handballer);
    // While the handballer still has the ball the throw is under way, so planning goes on and the
    // held ball does not end the task below.
    const bool handballer_holds = handballer != nullptr && is_ball_carrier(*handballer);
    const bool in_flight = match_state.roles.ball_carrier == match::NO_PLAYER && ball.state > 127;
    if (in_flight || handballer_holds) {
        const bool running = player.desired_speed != 0;
        // Standing, he takes the ball facing it; a ball that never comes up to his chest (a flat
        // handball) he runs to meet, as a moving receiver would.
        const uint8_t facing = static_cast<uint8_t>(running ? player.facing : player.ball_bearing);
        int32_t x = 0;
        int32_t y = 0;
        int32_t n = plan_catch(player, running ? ANIM_CATCH_RUNNING : ANIM_CATCH_STANDING, facing, x, y);
        if (n <= 0 && !running)
            n = plan_catch(player, ANIM_CATCH_RUNNING, facing, x, y);
        // Zero is refused along with failure because the distance is divided by n.
        if (n > 0) {
            player.target_x = match::clamp16(x);
            player.target_y = match::clamp16(y);
            player.to_target_x = match::clamp16(x - player.x);
            player.to_target_y = match::clamp16(y - player.y);
            // The pace that covers the distance just as the ball arrives: 900 units in 30 ticks
            // needs 30 a tick. It is capped at twice his top speed, so with a top speed of 12 he
            // runs at 24 and arrives late.
            const int32_t needed = match::hypot_int(x - player.x, y - player.y) / n;
            player.desired_speed = match::clamp16(std::min<int32_t>(needed, 2 * player.top_speed));
            const uint8_t at = match::angle_to(x - player.x, y - player.y);
            player.facing = player.steer_facing = player.target_facing = at;
        } else {
            player.desired_speed = match::clamp16(match::player_speed(player));
        }
    }
    player.react = 0;
    player.arrived = 0;
    const bool held_by_another = (ball.flags & match::BALL_FLAG_HELD) != 0 && !handballer_holds;
    // The designation is released together with his state, so the roles do not go on naming a man
    // who has stopped receiving.
    if ((ball.flags & 0x0C) != 0 || held_by_another || (ball.state & match::BALL_AT_REST) != 0) {
        player.ai_state = 0;
        match_state.roles.ball_designated_player = match::NO_PLAYER;
        player.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
    }
}

// Starts the leap that ai_state 57 to 71 stands for. A man on the mark already in a one-shot
// action is dealt with first and is only moved on to his finishing animation.
void marking_contest_step(MatchPlayer& player) {
    struct Leap {
        uint32_t anim;
        uint16_t blend;
        bool rest;
    };
    // Indexed by ai_state minus 57, so rows and states must stay in step. The rest flag picks
    // target_facing over contest_heading for the leap. The row for state 61 has no animation: he
    // keeps his current one and his facing, but is still flagged as in a one-shot action.
    static constexpr Leap leaps[15] = {{227, 0x2001, true},  {231, 0x2001, false}, {219, 0x4001, true},
                                       {223, 0x4001, false}, {0, 0, false},        {242, 0x1001, true},
                                       {343, 0x1001, false}, {346, 0x1001, false}, {349, 0x1001, false},
                                       {352, 0x1001, false}, {331, 0x1001, false}, {334, 0x1001, false},
                                       {337, 0x1001, false}, {340, 0x1001, false}, {260, 0x4001, false}};
    const bool man_on_mark = match_state.roles.man_on_mark == match::ref_of(player);
    if (man_on_mark && (player.flags & match::PLAYER_FLAG_ONE_SHOT) != 0) {
        if (player.anim_index == ANIM_SPOIL_FINISH)
            return;
        int32_t frame = 0;
        // The finish is entered from its far end: the later he is in the start, the earlier the
        // frame. Were the finish 30 frames long, leaving the start at key 10 would enter at 19.
        // The clamp keeps the frame within 0 to 29.
        if (player.anim_index == ANIM_SPOIL_START)
            frame =
                std::clamp(anim_length_frames(ANIM_SPOIL_FINISH) - key_time(player.anim_frame) - 1, 0, 29);
        set_player_anim(player, ANIM_SPOIL_FINISH, frame, 4.0);
        return;
    }
    if (player.ai_state < 57 || player.ai_state > 71)
        return;
    if (player.turn_word != 0)
        end_turn(player);
    const Leap& leap = leaps[player.ai_state - 57];
    if (player.ai_state == 71) {
        if (MatchPlayer* under = match::player_at(player.leap_partner); under != nullptr) {
            const int32_t point[3] = {0, 0, 75};
            int32_t offset[3] = {0, 0, 0};
            match::anim_point_to_field(offset, point, static_cast<uint8_t>(player.facing), 0);
            // Each animation frame is taken as 3.1 ticks, and the floor of 1 keeps the divisions
            // below from dividing by zero.
            const int32_t ticks = std::max<int32_t>(
                1, static_cast<int32_t>(std::lround(anim_length_frames(ANIM_LEAP_ON_BACK) * 3.1)));
            // The gap is scaled to 16.16 fixed point in 64 bits so the shift cannot overflow.
            // Spread over the leap's ticks it gives his velocity: a gap of 600 with no offset over
            // 31 ticks is about 19.4 units a tick.
            const int64_t dx = (static_cast<int64_t>(under->x - player.x) << 16) - offset[0];
            const int64_t dy = (static_cast<int64_t>(under->y - player.y) << 16) - offset[2];
            player.leap_vel_x = match::clamp32(dx / ticks);
            player.leap_vel_y = match::clamp32(dy / ticks);
            // A computer player underneath is held in a one-shot action for the leap; a human's
            // flags are left alone.
            if ((under->flags & match::PLAYER_FLAG_HUMAN) == 0)
                under->flags |= match::PLAYER_FLAG_ONE_SHOT;
        }
    }
    if (leap.anim != 0) {
        const uint16_t facing = leap.rest ? player.target_facing : player.contest_heading;
        player.facing = facing;
        set_player_anim(player, leap.anim, 0, 1.0);
    }
    player.flags |= match::PLAYER_FLAG_ONE_SHOT;
    player.blend_mode = leap.blend;
    // A catching leap's bits go on him at the take-off for his time in the air: stepped by rate, and how
    // his hands may take the ball (to the chest or outstretched); without them no leap takes the ball.
    if ((leap.blend & (match::FLAGS2_NORMAL_PICKUP | match::FLAGS2_DIVING_PICKUP)) != 0)
        player.leap_flags = leap.blend;
    // With the state cleared, the range test above turns the next call away, so the leap is not
    // restarted.
    player.ai_state = 0;
    player.landing_counter = 2;
}

} // namespace orb::players
