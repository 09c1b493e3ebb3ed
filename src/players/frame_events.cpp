#include "players/frame_events.h"

#include <algorithm>
#include <cmath>

#include "competition/team_database.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/maths.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/stubs.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/contact_planning.h"
#include "players/skeleton.h"
#include "players/stubs.h"
#include "presentation/commentary_queue.h"
#include "presentation/stubs.h"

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

namespace {

constexpr uint32_t ANIM_THROW_IN = 191;
constexpr uint32_t ANIM_TACKLED_IDLE = 131;
constexpr uint32_t ANIM_TOSS = 318;
constexpr uint32_t ANIM_MARK_SPOIL_FINISH = 357;
constexpr int32_t SFX_KICK = 10;
constexpr int32_t SFX_WHISTLE = 25;
constexpr int32_t SFX_BOUNCE = 26;
constexpr int32_t SFX_GRUNT = 41;
constexpr int32_t SFX_ALL_CLEAR = 45;
constexpr int32_t SFX_PLAY_ON = 46;
constexpr int32_t SFX_FIGHT_THUD = 33;
constexpr uint32_t CLOCK_TOSS_DONE = 0x100;
constexpr uint32_t CLOCK_TOSS_SIGNAL = 0x200;
constexpr int32_t MIN_OPEN_PLAY_KICK = 2560;
constexpr int32_t MIN_HANDBALL = 512;
constexpr int32_t CATCH_REACH = 64;
constexpr int32_t PICKUP_REACH = 33;
constexpr int KICKING_RATING = 20;

match::MatchState& ms() {
    return match::match_state;
}

bool in_open_play() {
    return ms().phase == match::PHASE_OPEN_PLAY;
}

bool is_carrier(const MatchPlayer& p) {
    const match::PlayerRef ref = match::ref_of(p);
    return ref != match::NO_PLAYER && ref == ms().roles.ball_carrier;
}

bool nobody_carries() {
    return ms().roles.ball_carrier == match::NO_PLAYER && ms().roles.ball_official == match::NO_PLAYER;
}

int64_t fixed_of_velocity(int16_t whole, uint16_t frac) {
    return (int64_t{whole} << 16) | frac;
}

int32_t number_of(const MatchPlayer& p) {
    return p.position;
}

void speak_about(void (*say)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t), int32_t event,
                 const MatchPlayer& a, const MatchPlayer* b, int32_t urgency) {
    say(event, a.team_index, number_of(a), b != nullptr ? b->team_index : -1,
        b != nullptr ? number_of(*b) : -1, urgency);
}

void stop_motion(MatchPlayer& p) {
    p.vel_x = p.vel_y = 0;
    p.vel_x_frac = p.vel_y_frac = 0;
    p.run_speed = 0;
    p.move_speed = 0;
}

// The animation that holds the ball: the overlay while one plays, else the main one.
void ball_anim_of(const MatchPlayer& p, uint32_t& anim, int32_t& frame) {
    if (p.overlay_paf != 0) {
        anim = p.overlay_anim;
        frame = match::whole(p.overlay_frame);
    } else {
        anim = p.anim_index;
        frame = match::whole(p.anim_frame);
    }
}

// The ball-contact point of an animation at a frame, on the field.
void contact_at(const MatchPlayer& p, uint32_t anim, int32_t frame, uint8_t facing, int32_t out[3]) {
    MatchPlayer turned = p;
    turned.facing = facing;
    int32_t point[3];
    match::anim_contact_point(point, turned, anim, frame);
    out[0] = p.x + point[0];
    out[1] = p.y + point[2];
    out[2] = p.z + point[1];
}

const competition::PlayerRecord* record_of(const MatchPlayer& p) {
    return competition::player_record(p.record);
}

int32_t rating_of(const MatchPlayer& p, int word, int32_t fallback) {
    const competition::PlayerRecord* r = record_of(p);
    return r != nullptr ? competition::rating_word(*r, word) : fallback;
}

void record_infringement(uint8_t code, const MatchPlayer& offender, const MatchPlayer& at) {
    match::MarkPoint& mark = ms().mark;
    mark.pending_decision = code;
    mark.offender = match::ref_of(offender);
    mark.x = at.x;
    mark.y = at.y;
}

void launch_from(MatchPlayer& p, uint16_t kind, int32_t dx, int32_t dy, int32_t distance, int16_t height,
                 uint16_t state) {
    match::launch_kick(p, static_cast<int16_t>(kind), dx, dy, match::angle_to(dx, dy),
                       match::clamp16(distance), height, state);
}

void release_handball(MatchPlayer& p) {
    match::EventState& ev = ms().events;
    p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_HELD);
    presentation::clear_pending_commentary();
    uint16_t kind = ev.handball_kind;
    int32_t dx = ev.handball_dx;
    int32_t dy = ev.handball_dy;
    MatchPlayer* receiver = match::player_at(ev.handball_receiver);
    if (receiver == nullptr) {
        p.reaction_words[0] = 0;
        p.reaction_words[1] = 50;
        if (in_open_play())
            speak_about(presentation::queue_commentary, 22, p, nullptr, 0);
    } else {
        handball_lead_point(p, *receiver, kind, dx, dy);
        int16_t x = match::clamp16(p.x + dx);
        int16_t y = match::clamp16(p.y + dy);
        if (match::inside_field(x, y) == 0) {
            // Short of the line: the receiver's run would take him out.
            match::clamp_to_field(x, y);
            dx = (x - p.x) * 256 / 320;
            dy = (y - p.y) * 256 / 320;
            receiver->ai_state = 0;
            speak_about(presentation::queue_commentary, 22, p, receiver, 0);
        } else if (match::octagonal_distance(dx, dy) > 2560) {
            speak_about(presentation::queue_commentary, 21, p, receiver, 0);
        } else if (match::lfsr_random() % 3 != 0) {
            speak_about(presentation::queue_commentary, 23, p, receiver, 0);
        }
        if ((p.flags & match::PLAYER_FLAG_HUMAN) != 0) {
            assign_controller_to_player(p, *receiver, 1, 0);
            receiver->move_mode = 1;
        }
    }
    int32_t distance = static_cast<int32_t>(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy)));
    if (in_open_play())
        distance = std::max(distance, MIN_HANDBALL);
    launch_from(p, kind, dx, dy, distance, 384, 128);
    ms().motion.disposal_pending = 0;
}

bool is_set_shot_phase(uint8_t phase) {
    return phase == 60 || phase == 62 || phase == 64 || phase == 66 || phase == 68 || phase == 70;
}

void release_kick(MatchPlayer& p) {
    match::EventState& ev = ms().events;
    const match::MatchBall& ball = ms().ball;
    ms().motion.disposal_pending = 0;
    const bool human = p.controller != 0;
    ev.kick_time = ms().clock.clock + (human ? -62 : 1);
    const int32_t range = rating_of(p, KICKING_RATING, 0) * 5120 / 255 + 7680 + (human ? 1280 : 0);
    int32_t tx = ev.kick_x;
    int32_t ty = ev.kick_y;
    MatchPlayer* receiver = match::player_at(ev.kick_receiver);
    if (human && p.kick_to_space != 0) {
        const auto facing = static_cast<uint8_t>(p.facing);
        tx = p.x + match::sin_mul(facing, range);
        ty = p.y + match::cos_mul(facing, range);
        match::find_space_ahead(p, tx, ty);
        tx = std::clamp(tx, -32768, 32767);
        ty = std::clamp(ty, -32768, 32767);
        receiver = nullptr;
    }
    const int32_t bx = match::whole(ball.x);
    const int32_t by = match::whole(ball.y);
    int32_t dx = tx - bx;
    int32_t dy = ty - by;
    if (receiver != nullptr)
        kick_lead_point(p, *receiver, dx, dy, bx, by);
    int32_t d = static_cast<int32_t>(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy)));
    uint8_t direction = match::angle_to(dx, dy);
    bool recompute = false;
    if (ev.kick_direction_error != 0) {
        direction = static_cast<uint8_t>(direction + ev.kick_direction_error);
        recompute = true;
    }
    if (!is_set_shot_phase(ms().phase)) {
        if (d > range + 1280) {
            d = range;
            recompute = true;
        } else if (d < MIN_OPEN_PLAY_KICK) {
            d = MIN_OPEN_PLAY_KICK;
            recompute = true;
        }
    }
    if (recompute) {
        dx = match::sin_mul(direction, d);
        dy = match::cos_mul(direction, d);
    }
    for (match::MatchTeam& team : ms().teams)
        team.kick_deadline = 0;
    match::launch_kick(p, static_cast<int16_t>(ev.kick_kind), dx, dy, direction, match::clamp16(d),
                       match::clamp16(match::whole(ball.z)), 64);
    match::phase_flags.ball_kicked = 1;
    presentation::play_sfx(SFX_KICK, 0, 0);
}

} // namespace

void event_release_ball(MatchPlayer& p) {
    const bool official_holds = match::ref_of(p) == ms().roles.ball_official && ms().roles.ball_official != 0;
    if (!is_carrier(p) && !official_holds)
        return;
    if (in_open_play()) {
        const int32_t pending = presentation::commentary_queue.pending.event;
        if (pending != 1 && pending != 2 && pending != 4 && pending != 7 && pending != 9 && pending != 10 &&
            pending != 11 && pending != 12)
            presentation::flush_pending_commentary();
    }
    match::MatchBall& ball = ms().ball;
    uint32_t anim = 0;
    int32_t frame = 0;
    ball_anim_of(p, anim, frame);
    if (anim_has_contact_data(anim) != 0) {
        const auto facing = static_cast<uint8_t>(p.facing + (anim == ANIM_THROW_IN ? 128 : 0));
        int32_t at[3];
        contact_at(p, anim, frame, facing, at);
        ball.x = match::from_whole(at[0]);
        ball.y = match::from_whole(at[1]);
        ball.z = match::from_whole(at[2]);
    } else if (anim != ANIM_THROW_IN && anim != ANIM_TACKLED_IDLE) {
        ball.x = match::from_whole(p.x);
        ball.y = match::from_whole(p.y);
    }
    ball.landing_x = match::clamp16(match::whole(ball.x));
    ball.landing_y = match::clamp16(match::whole(ball.y));
    if (official_holds) {
        if (p.position != match::OFFICIAL_POSITION_BASE + match::GOAL_UMPIRE_END_1 &&
            p.position != match::OFFICIAL_POSITION_BASE + match::GOAL_UMPIRE_END_2) {
            match::set_ball_carrier(nullptr);
            ms().events.official_throw_pending = 0;
        }
        return;
    }
    if ((p.flags & (match::PLAYER_FLAG_HANDBALLING | match::PLAYER_FLAG_KICKING)) != 0)
        ms().roles.last_kicker = match::ref_of(p);
    if ((p.flags & match::PLAYER_FLAG_HANDBALLING) != 0)
        release_handball(p);
    else if ((p.flags & match::PLAYER_FLAG_KICKING) != 0)
        release_kick(p);
    if ((ms().phase == match::PHASE_MARK || ms().phase == match::PHASE_MARK_MOVES_OFF) &&
        match::ref_of(p) == ms().roles.set_kicker)
        ms().events.kick_taken = 1;
    match::set_ball_carrier(nullptr);
    p.flags &= static_cast<uint16_t>(~(match::PLAYER_FLAG_KICKING | match::PLAYER_FLAG_HANDBALLING));
}

void event_check_held_carrier(MatchPlayer& p) {
    MatchPlayer* c = match::player_at(p.hold_partner);
    if (c != nullptr && is_carrier(*c)) {
        if ((c->flags2 & match::FLAGS2_KNOCKED_OVER) == 0)
            record_infringement(5, *c, *c);
        else if ((c->flags & (match::PLAYER_FLAG_KICKING | match::PLAYER_FLAG_HANDBALLING)) == 0)
            record_infringement(4, *c, *c);
    }
    p.hold_partner = match::NO_PLAYER;
}

void event_kick_committed(MatchPlayer& p) {
    p.flags |= match::PLAYER_FLAG_KICK_COMMITTED;
}

void event_take_catch(MatchPlayer& p) {
    if (p.z == 0) {
        const uint32_t a = p.anim_index;
        if (a >= 40 && a <= 42) {
            p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
            stop_motion(p);
            p.anim_speed = 3.0;
        } else {
            p.anim_speed = 1.5;
        }
    }
    if (p.cannot_take_ball != 0)
        return;
    presentation::flush_pending_commentary();
    if (!nobody_carries())
        return;
    int32_t at[3];
    if (p.overlay_anim != 0)
        contact_at(p, p.overlay_anim, match::whole(p.overlay_frame) + 1, static_cast<uint8_t>(p.facing), at);
    else
        contact_at(p, p.anim_index, match::whole(p.anim_frame) + 1, static_cast<uint8_t>(p.facing), at);
    const match::MatchBall& ball = ms().ball;
    const int32_t across = match::hypot_int(match::whole(ball.x) - at[0], match::whole(ball.y) - at[1]);
    const int32_t height = match::abs_int(match::whole(ball.z) - at[2]);
    if (across <= CATCH_REACH && height < CATCH_REACH) {
        p.ai_state = 0;
        match::set_ball_carrier(&p);
    }
}

void event_take_pickup(MatchPlayer& p) {
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
    const bool official = match::is_official(p);
    if (!official)
        if (match::MatchTeam* team = match::team_at(p.team); team != nullptr)
            team->team_pickup_flag = 0;
    if (p.anim_index == 239)
        stop_motion(p);
    ms().events.last_pickup_player = match::ref_of(p);
    if (p.cannot_take_ball == 0 && nobody_carries() && (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0 &&
        match::whole(ms().ball.z) < PICKUP_REACH) {
        const match::MatchBall& ball = ms().ball;
        int32_t at[3] = {p.x, p.y, p.z};
        if (anim_has_contact_data(p.anim_index) != 0)
            contact_at(p, p.anim_index, match::whole(p.anim_frame) + 1, static_cast<uint8_t>(p.facing), at);
        const double dx = (static_cast<double>(ball.x) - match::from_whole(at[0])) / 65536.0;
        const double dy = (static_cast<double>(ball.y) - match::from_whole(at[1])) / 65536.0;
        if (std::hypot(dx, dy) < PICKUP_REACH) {
            if (in_open_play() && !official && (match::lfsr_random() & 1) != 0)
                speak_about(presentation::play_commentary, 72, p, nullptr, 2);
            p.flags |= match::PLAYER_FLAG_LANDED_STANDING;
            match::set_ball_carrier(&p);
        }
    }
    ms().events.pickup_claimant = match::NO_PLAYER;
}

void event_injure_player(MatchPlayer& p) {
    if (is_carrier(p))
        match::set_ball_carrier(nullptr);
    p.ai_state = 26;
    const match::MatchTeam* team = match::team_at(p.team);
    bool designated = false;
    if (team != nullptr)
        for (uint8_t number : team->role_numbers)
            designated = designated || number == p.position;
    match::EventState& ev = ms().events;
    if (match::is_official(p) || designated || ev.injured_player != match::NO_PLAYER) {
        p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_LEFT_OUT);
        p.next_anim = ANIM_GET_UP;
        return;
    }
    ev.injured_player = match::ref_of(p);
    const auto kind = static_cast<uint8_t>(match::lfsr_random() & 7);
    ev.injury_kind = kind;
    p.injury_kind = kind;
    p.injured = 1;
    p.injury_loops = static_cast<uint8_t>(2 + (match::lfsr_random() & 3));
    if (match::MatchTeam* own = match::team_at(p.team); own != nullptr)
        ++own->injured_count;
    ms().mark.x = p.x;
    ms().mark.y = p.y;
    presentation::play_sfx(SFX_GRUNT, 0, 127);
    p.next_anim = kind == 0 || kind == 7 ? 287 : kind == 2 || kind == 5 ? 286 : 285;
    if ((p.flags & match::PLAYER_FLAG_HUMAN) != 0)
        pick_controlled_player(p);
}

void event_ball_to_hands(MatchPlayer& p) {
    ms().ball.x = match::from_whole(p.x);
    ms().ball.y = match::from_whole(p.y);
    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
    ms().events.button_action = 0;
}

void event_bounce_release(MatchPlayer& p) {
    event_root_motion(p);
    if (ms().events.button_action == 22)
        ctl_handball(p, 0, 2);
    else if (ms().events.button_action == 49)
        ctl_kick(p, 0, 1);
}

void event_tackled_turn(MatchPlayer& p) {
    int32_t turn = 0;
    switch (p.anim_index) {
    case 269:
        turn = -16;
        break;
    case 270:
    case 271:
        turn = (p.anim_flags & 1) != 0 ? 80 : -80;
        break;
    case 375:
        turn = -64;
        break;
    case 268:
        turn = (p.flags2 & match::FLAGS2_LEFT_OUT) != 0 ? -64 : 0;
        break;
    default:
        break;
    }
    p.facing = static_cast<uint16_t>((p.facing + turn) & 255);
    p.steer_facing = p.facing;
}

void event_check_hold(MatchPlayer& p) {
    MatchPlayer* partner = match::player_at(p.hold_partner);
    if (partner == nullptr)
        return;
    if (!(is_carrier(*partner) && (partner->flags & match::PLAYER_FLAG_LANDED_STANDING) == 0)) {
        partner->flags2 &= static_cast<uint16_t>(~match::FLAGS2_HELD);
        p.hold_partner = match::NO_PLAYER;
    }
}

void event_release_hold(MatchPlayer& p) {
    p.hold_partner = match::NO_PLAYER;
}

void event_ball_up_released(MatchPlayer&) {
    ms().globals.ball_up_released = 1;
}

void event_bounce_sound(MatchPlayer&) {
    const int32_t volume = std::clamp(55 - ms().ball.vz / 65536, 0, 127);
    presentation::play_sfx(SFX_BOUNCE, 21922 + static_cast<int32_t>(match::lfsr_random() & 255), volume);
}

void event_goal_crowd(MatchPlayer&) {
    presentation::update_crowd_noise(0);
}

void event_punched(MatchPlayer& p) {
    p.flags2 &= static_cast<uint16_t>(~match::FLAGS2_DIRECT_CONTROL);
}

void event_ball_at_hands(MatchPlayer& p) {
    const match::PlayerRef ref = match::ref_of(p);
    if (ref != ms().roles.ball_carrier && ref != ms().roles.ball_official)
        return;
    match::set_ball_carrier(nullptr);
    int32_t at[3];
    contact_at(p, p.anim_index, match::whole(p.anim_frame), static_cast<uint8_t>(p.facing), at);
    ms().ball.x = match::from_whole(at[0]);
    ms().ball.y = match::from_whole(at[1]);
    ms().ball.z = 0;
}

void event_centre_bounce_signal(MatchPlayer& p) {
    ms().clock.flags |= CLOCK_TOSS_SIGNAL;
    p.hold_state = 0;
    const int t = std::clamp(ms().phases.tossing_team, 0, match::TEAM_COUNT - 1);
    const MatchPlayer* ruckman = match::player_at(ms().phases.role_lists[t][0]);
    presentation::queue_commentary(94, -1, -1, t, ruckman != nullptr ? number_of(*ruckman) : -1, 100);
}

void event_ruck_contest_start(MatchPlayer&) {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        if (MatchPlayer* ruckman = match::player_at(ms().phases.role_lists[t][0]); ruckman != nullptr) {
            set_player_anim(*ruckman, ANIM_TOSS, 0, 1.0);
            ruckman->flags |= match::PLAYER_FLAG_ONE_SHOT;
        }
}

void event_goal_umpire_signal(MatchPlayer& p) {
    presentation::play_sfx(SFX_ALL_CLEAR, 0, 74);
    const int umpire = ms().phases.scoring_end == 2 ? match::GOAL_UMPIRE_END_2 : match::GOAL_UMPIRE_END_1;
    ++match::official(umpire).official_step;
    ++p.official_step;
}

void event_centre_bounce_done(MatchPlayer&) {
    ms().clock.flags = (ms().clock.flags & ~CLOCK_TOSS_SIGNAL) | CLOCK_TOSS_DONE;
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        if (MatchPlayer* ruckman = match::player_at(ms().phases.role_lists[t][0]); ruckman != nullptr)
            ruckman->hold_state = 0;
}

void event_boundary_umpire_signal(MatchPlayer& p) {
    const int umpire = match::whole(ms().ball.y) < 1 ? match::BOUNDARY_UMPIRE_2 : match::BOUNDARY_UMPIRE_1;
    ++match::official(umpire).official_step;
    ++p.official_step;
}

void event_whistle(MatchPlayer&) {
    presentation::play_sfx(SFX_WHISTLE, 0, 101);
}

void event_play_on_call(MatchPlayer&) {
    presentation::play_sfx(SFX_PLAY_ON, 0, 74);
}

void event_kick_to_self_play_on(MatchPlayer&) {
    match::set_match_phase(match::PHASE_OPEN_PLAY);
    if (MatchPlayer* man = match::player_at(ms().roles.man_on_mark);
        man != nullptr && (man->overlay_anim == 355 || man->overlay_anim == 356))
        start_player_anim(*man, ANIM_MARK_SPOIL_FINISH, 0, 4.0);
}

void event_tackle_thud(MatchPlayer&) {
    presentation::play_sfx(SFX_FIGHT_THUD, 0, 105);
}

void event_landing_rate(MatchPlayer& p) {
    int64_t height = (int64_t{p.z} << 16) | p.z_frac;
    int64_t vz = fixed_of_velocity(p.vel_z, p.vel_z_frac);
    int32_t k = 0;
    while (height >= 0 && k < 10000) {
        height += vz - 21412;
        vz -= 42824;
        ++k;
    }
    if (k > 0)
        p.anim_rate = static_cast<int32_t>((int64_t{anim_length_frames(p.anim_index) - 1} << 16) / k);
}

void event_face_opponent(MatchPlayer& p) {
    const MatchPlayer* opponent = match::player_at(p.fight_opponent);
    if (opponent == nullptr || p.fight_action == 0)
        return;
    const auto sum = [](const MatchPlayer& m) {
        return rating_of(m, 22, 0) + rating_of(m, 24, 0) + rating_of(m, 32, 0);
    };
    const int32_t step = sum(p) > sum(*opponent) ? 3 : 2;
    const uint8_t direction = match::angle_to(opponent->x - p.x, opponent->y - p.y);
    const auto diff = static_cast<int8_t>(static_cast<uint8_t>(direction - p.facing));
    p.facing = static_cast<uint16_t>((p.facing + (diff < 0 ? -step : step)) & 255);
    p.steer_facing = p.facing;
}

// The entries still empty wait for contact planning (leaps, hit-outs, ground kicks, tackles, punches,
// spoils).
const AnimEventHandler anim_event_table[ANIM_EVENT_COUNT] = {
    no_event,                     // 0
    event_root_motion,            // 1
    event_landed,                 // 2
    event_release_ball,           // 3
    no_event,                     // 4
    no_event,                     // 5
    event_turn_left_stop,         // 6
    event_turn_right_stop,        // 7
    event_turn_root_stop,         // 8
    event_veer_left,              // 9
    event_veer_right,             // 10
    event_turn_left_run,          // 11
    event_turn_right_run,         // 12
    event_turn_root_run,          // 13
    event_check_held_carrier,     // 14
    event_kick_committed,         // 15
    event_take_catch,             // 16
    no_event,                     // 17 leap take-off
    event_clear_one_shot,         // 18
    no_event,                     // 19 stumble
    no_event,                     // 20 hit-out
    event_injure_player,          // 21
    event_official_step,          // 22
    event_idle_flag,              // 23
    event_landing_rate,           // 24
    event_take_pickup,            // 25
    event_official_motion,        // 26
    no_event,                     // 27 ground kick
    no_event,                     // 28 tackle
    event_ball_to_hands,          // 29
    event_bounce_release,         // 30
    event_tackled_turn,           // 31
    no_event,                     // 32
    event_check_hold,             // 33
    event_release_hold,           // 34
    event_ball_up_released,       // 35
    event_bounce_sound,           // 36
    event_goal_crowd,             // 37
    no_event,                     // 38 punch
    event_punched,                // 39
    event_face_opponent,          // 40
    event_ball_at_hands,          // 41
    event_centre_bounce_signal,   // 42
    event_ruck_contest_start,     // 43
    no_event,                     // 44 spoil contact
    event_goal_umpire_signal,     // 45
    event_centre_bounce_done,     // 46
    event_boundary_umpire_signal, // 47
    event_whistle,                // 48
    no_event,                     // 49 injured leaves
    no_event,                     // 50 end of list
    event_play_on_call,           // 51
    event_kick_to_self_play_on,   // 52
    event_tackle_thud,            // 53
};

match::PlayerRef last_pickup_player() {
    return ms().events.last_pickup_player;
}

void pickup_hand_offset(const MatchPlayer& p, int16_t offset[3]) {
    int32_t x = 0, height = 0, y = 0;
    get_anim_point(x, height, y, p, p.anim_index, match::whole(p.anim_frame), p.facing & 255, 15);
    offset[0] = match::clamp16(x);
    offset[1] = match::clamp16(y);
    offset[2] = match::clamp16(height);
}

void fire_anim_event(MatchPlayer& player, int8_t event) {
    if (event >= 0 && event < ANIM_EVENT_COUNT)
        anim_event_table[event](player);
}

} // namespace orb::players
