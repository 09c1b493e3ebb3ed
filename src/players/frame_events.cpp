#include "players/frame_events.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/process.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/commentary_queue.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/match_events.h"
#include "match/maths.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/contact_planning.h"
#include "players/control_actions.h"
#include "players/human_control.h"
#include "players/morale.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/skeleton.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "teams/team_database.h"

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
        // His signal is over: he is free again (the umpire's rules wait for it).
        p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_ONE_SHOT);
        p.arrived = 1;
    }
}

namespace {

constexpr uint32_t ANIM_THROW_IN = 191;
constexpr uint32_t ANIM_TACKLED_IDLE = 131;
constexpr uint32_t ANIM_TOSS = 318;
constexpr uint32_t ANIM_MARK_SPOIL_FINISH = 357;
constexpr uint32_t STANDING_SPOIL_RUN_UP = 242; // its take-off leads into 243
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

// The catches of one motion pass. The men are moved a team at a time, so the claims come in team order;
// the nearest hands win, and hands equally near share the ball by chance, not by who was moved first.
struct CatchContest {
    bool open = false;
    match::PlayerRef claimant = match::NO_PLAYER;
    int64_t distance = 0; // squared, hands to ball
    match::PlayerRef tied[match::MAX_ACTIVE_PLAYERS] = {};
    int tied_count = 0;
};
CatchContest catch_contest;

bool nobody_carries() {
    return ms().roles.ball_carrier == match::NO_PLAYER && ms().roles.ball_official == match::NO_PLAYER &&
           catch_contest.claimant == match::NO_PLAYER;
}

void take_catch(MatchPlayer& p) {
    if (match::ball_kept_for_kicker(p))
        return;
    p.ai_state = 0;
    match::set_ball_carrier(&p);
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
    int32_t point[3];
    match::model_point_at_frame(point, facing, anim, frame);
    out[0] = p.x + point[0];
    out[1] = p.y + point[2];
    out[2] = p.z + point[1];
}

const teams::PlayerRecord* record_of(const MatchPlayer& p) {
    return teams::player_record(p.record);
}

int32_t rating_of(const MatchPlayer& p, int word, int32_t fallback) {
    const teams::PlayerRecord* r = record_of(p);
    return r != nullptr ? teams::rating_word(*r, word) : fallback;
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
    match::clear_pending_commentary();
    uint16_t kind = ev.handball_kind;
    int32_t dx = ev.handball_dx;
    int32_t dy = ev.handball_dy;
    MatchPlayer* receiver = match::player_at(ev.handball_receiver);
    if (receiver == nullptr) {
        p.reaction_words[0] = 0;
        p.reaction_words[1] = 50;
        if (in_open_play())
            speak_about(match::queue_commentary, 22, p, nullptr, 0);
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
            speak_about(match::queue_commentary, 22, p, receiver, 0);
        } else if (match::octagonal_distance(dx, dy) > 2560) {
            speak_about(match::queue_commentary, 21, p, receiver, 0);
        } else if (match::lfsr_random() % 3 != 0) {
            speak_about(match::queue_commentary, 23, p, receiver, 0);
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
    // A human's stamp lies 62 ticks of play after the kick, a computer's one tick before it: the
    // aftertouch runs while the stamp is still to come, whichever way the clock runs.
    const int32_t ahead = human ? 62 : -1;
    ev.kick_time = (ms().clock.flags & match::CLOCK_TIME_ON_PERIOD) != 0 ? ms().clock.clock + ahead
                                                                         : ms().clock.clock - ahead;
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
    match::launch_kick(p, static_cast<int16_t>(ev.kick_kind), dx, dy, direction, match::clamp16(d),
                       match::clamp16(match::whole(ball.z)), 64);
    match::phase_flags.ball_kicked = 1;
    match::sound_events.play_sfx(SFX_KICK, 0, 0);
}

} // namespace

void event_release_ball(MatchPlayer& p) {
    const bool official_holds = match::ref_of(p) == ms().roles.ball_official && ms().roles.ball_official != 0;
    if (!is_carrier(p) && !official_holds)
        return;
    if (in_open_play()) {
        const int32_t pending = match::commentary_queue.pending.event;
        if (pending != 1 && pending != 2 && pending != 4 && pending != 7 && pending != 9 && pending != 10 &&
            pending != 11 && pending != 12)
            match::flush_pending_commentary();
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
    match::flush_pending_commentary();
    if (ms().roles.ball_carrier != match::NO_PLAYER || ms().roles.ball_official != match::NO_PLAYER)
        return;
    int32_t at[3];
    if (p.overlay_anim != 0)
        contact_at(p, p.overlay_anim, match::whole(p.overlay_frame) + 1, static_cast<uint8_t>(p.facing), at);
    else
        contact_at(p, p.anim_index, match::whole(p.anim_frame) + 1, static_cast<uint8_t>(p.facing), at);
    const match::MatchBall& ball = ms().ball;
    const int32_t across = match::hypot_int(match::whole(ball.x) - at[0], match::whole(ball.y) - at[1]);
    const int32_t height = match::abs_int(match::whole(ball.z) - at[2]);
    if (across > CATCH_REACH || height >= CATCH_REACH)
        return;
    if (!catch_contest.open) {
        take_catch(p);
        return;
    }
    const int64_t distance = int64_t{across} * across + int64_t{height} * height;
    if (catch_contest.claimant == match::NO_PLAYER || distance < catch_contest.distance) {
        catch_contest.claimant = match::ref_of(p);
        catch_contest.distance = distance;
        catch_contest.tied[0] = catch_contest.claimant;
        catch_contest.tied_count = 1;
    } else if (distance == catch_contest.distance && catch_contest.tied_count < match::MAX_ACTIVE_PLAYERS &&
               std::find(catch_contest.tied, catch_contest.tied + catch_contest.tied_count,
                         match::ref_of(p)) == catch_contest.tied + catch_contest.tied_count) {
        catch_contest.tied[catch_contest.tied_count++] = match::ref_of(p);
    }
}

void open_catch_contest() {
    catch_contest = CatchContest{};
    catch_contest.open = true;
}

// Of hands equally near the ball, one drawn at random. The draw picks from the men in field order, so
// a scene and its mirror with the teams' places swapped go the same way.
static MatchPlayer* draw_among_tied() {
    const int n = catch_contest.tied_count;
    if (n <= 1)
        return match::player_at(catch_contest.claimant);
    MatchPlayer* men[match::MAX_ACTIVE_PLAYERS];
    for (int i = 0; i < n; ++i)
        men[i] = match::player_at(catch_contest.tied[i]);
    std::sort(men, men + n, [](const MatchPlayer* a, const MatchPlayer* b) {
        return a->x != b->x ? a->x < b->x : a->y < b->y;
    });
    return men[match::lfsr_random() % static_cast<uint32_t>(n)];
}

void settle_catch_contest() {
    MatchPlayer* winner = draw_among_tied();
    catch_contest = CatchContest{};
    if (winner != nullptr && nobody_carries())
        take_catch(*winner);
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
    if (p.cannot_take_ball == 0 && nobody_carries() && !match::ball_kept_for_kicker(p) &&
        (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0 && match::whole(ms().ball.z) < PICKUP_REACH) {
        const match::MatchBall& ball = ms().ball;
        int32_t at[3] = {p.x, p.y, p.z};
        if (anim_has_contact_data(p.anim_index) != 0)
            contact_at(p, p.anim_index, match::whole(p.anim_frame) + 1, static_cast<uint8_t>(p.facing), at);
        const double dx = (static_cast<double>(ball.x) - match::from_whole(at[0])) / 65536.0;
        const double dy = (static_cast<double>(ball.y) - match::from_whole(at[1])) / 65536.0;
        if (std::hypot(dx, dy) < PICKUP_REACH) {
            if (in_open_play() && !official && (match::lfsr_random() & 1) != 0)
                speak_about(match::commentary_events.play_commentary, 72, p, nullptr, 2);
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
    match::sound_events.play_sfx(SFX_GRUNT, 0, 127);
    p.next_anim = kind == 0 || kind == 7 ? 287 : kind == 2 || kind == 5 ? 286 : 285;
    // The program's trace names the man who went down, so a run can be followed to his replacement.
    const std::string note = "injury " + std::to_string(p.team_index) + ":" + std::to_string(p.guernsey);
    host::trace(note.c_str());
    if ((p.flags & match::PLAYER_FLAG_HUMAN) != 0)
        pick_controlled_player(p);
}

void event_injured_leaves(MatchPlayer& p) {
    // Marked for the bench: the man chosen to leave the field.
    if (ms().orders.interchange_candidate != match::ref_of(p))
        return;
    p.facing = static_cast<uint16_t>((p.facing + 64) & 255);
    p.target_facing = p.facing;
    p.steer_facing = p.facing;
    p.flags |= 0x0400;
    if (match::MatchTeam* team = match::team_at(p.team); team != nullptr)
        ++team->injury_replacements;
    p.next_anim = ANIM_GET_UP;
    speak_about(match::commentary_events.play_commentary, 90, p, nullptr, 250);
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
        ctl_handball(p);
    else if (ms().events.button_action == 49)
        ctl_kick(p);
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
    match::sound_events.play_sfx(SFX_BOUNCE, 21922 + static_cast<int32_t>(match::lfsr_random() & 255),
                                 volume);
}

void event_goal_crowd(MatchPlayer&) {
    match::sound_events.update_crowd_noise(0);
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
    match::queue_commentary(94, -1, -1, t, ruckman != nullptr ? number_of(*ruckman) : -1, 100);
}

void event_ruck_contest_start(MatchPlayer&) {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        if (MatchPlayer* ruckman = match::player_at(ms().phases.role_lists[t][0]); ruckman != nullptr) {
            set_player_anim(*ruckman, ANIM_TOSS, 0, 1.0);
            ruckman->flags |= match::PLAYER_FLAG_ONE_SHOT;
        }
}

void event_goal_umpire_signal(MatchPlayer& p) {
    match::sound_events.play_sfx(SFX_ALL_CLEAR, 0, 74);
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
    match::sound_events.play_sfx(SFX_WHISTLE, 0, 101);
}

void event_play_on_call(MatchPlayer&) {
    match::sound_events.play_sfx(SFX_PLAY_ON, 0, 74);
}

void event_kick_to_self_play_on(MatchPlayer&) {
    match::set_match_phase(match::PHASE_OPEN_PLAY);
    if (MatchPlayer* man = match::player_at(ms().roles.man_on_mark);
        man != nullptr && (man->overlay_anim == 355 || man->overlay_anim == 356))
        start_player_anim(*man, ANIM_MARK_SPOIL_FINISH, 0, 4.0);
}

void event_tackle_thud(MatchPlayer&) {
    match::sound_events.play_sfx(SFX_FIGHT_THUD, 0, 105);
}

void event_time_landing(MatchPlayer& p) {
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
    event_root_motion,            // 1 (ANIM_EVENT_ROOT_STEP)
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
    event_leap_take_off,          // 17
    event_clear_one_shot,         // 18
    event_maybe_stumble,          // 19
    event_hit_out,                // 20
    event_injure_player,          // 21
    event_official_step,          // 22
    event_idle_flag,              // 23
    event_time_landing,           // 24
    event_take_pickup,            // 25
    event_official_motion,        // 26
    event_ground_kick,            // 27
    event_tackle_contact,         // 28
    event_ball_to_hands,          // 29
    event_bounce_release,         // 30
    event_tackled_turn,           // 31
    no_event,                     // 32
    event_check_hold,             // 33
    event_release_hold,           // 34
    event_ball_up_released,       // 35
    event_bounce_sound,           // 36
    event_goal_crowd,             // 37
    event_punch,                  // 38
    event_punched,                // 39
    event_face_opponent,          // 40
    event_ball_at_hands,          // 41
    event_centre_bounce_signal,   // 42
    event_ruck_contest_start,     // 43
    event_spoil_contact,          // 44
    event_goal_umpire_signal,     // 45
    event_centre_bounce_done,     // 46
    event_boundary_umpire_signal, // 47
    event_whistle,                // 48
    event_injured_leaves,         // 49
    no_event,                     // 50 end of list
    event_play_on_call,           // 51
    event_kick_to_self_play_on,   // 52
    event_tackle_thud,            // 53
};

namespace {

constexpr int32_t GROUND_REACH = 33;
constexpr int32_t GOAL_X = 24562;

// Whether a hand (whole units) meets the ball this tick: level with it, or the ball's height passing the
// hand's since last tick; and near it across, or the ball passing it on both axes.
bool hand_meets_ball(const int32_t hand[3], int32_t level, int32_t across) {
    const match::MatchBall& ball = ms().ball;
    const int32_t bx = match::whole(ball.x), by = match::whole(ball.y), bz = match::whole(ball.z);
    const auto passed = [](int32_t before, int32_t now, int32_t at) {
        return (before <= at && at <= now) || (now <= at && at <= before);
    };
    const bool level_ok = match::abs_int(bz - hand[2]) <= level || passed(ball.prev_z, bz, hand[2]);
    const bool across_ok = match::hypot_int(bx - hand[0], by - hand[1]) <= across ||
                           (passed(ball.prev_x, bx, hand[0]) && passed(ball.prev_y, by, hand[1]));
    return level_ok && across_ok;
}

// A numbered point of his main animation at the next whole frame, on the field.
void point_next(const MatchPlayer& p, int bone, uint8_t facing, int32_t out[3], bool mirror = false) {
    int32_t x = 0, h = 0, y = 0;
    get_anim_point(x, h, y, p, p.anim_index, match::whole(p.anim_frame) + 1, facing, bone, mirror);
    out[0] = p.x + x;
    out[1] = p.y + y;
    out[2] = p.z + h;
}

} // namespace

void event_ground_kick(MatchPlayer& p) {
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
    stop_motion(p);
    clear_option_slots(p, OptionTable::Gather);
    match::MatchBall& ball = ms().ball;
    const bool loose = (ball.state & match::BALL_AIMED_KICK) == 0 &&
                       (ball.flags & match::BALL_FLAG_HELD) == 0 && nobody_carries();
    if (!match::is_official(p) && loose && (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0 &&
        match::whole(ball.z) < GROUND_REACH) {
        int32_t foot[3];
        point_next(p, 3, static_cast<uint8_t>(p.facing), foot);
        if (match::hypot_int(match::whole(ball.x) - foot[0], match::whole(ball.y) - foot[1]) <=
            GROUND_REACH) {
            // 1. The team-mate most nearly on the line of his run at the ball.
            MatchPlayer* target = nullptr;
            int32_t best = INT32_MIN;
            const match::PlayerLists& lists = ms().lists;
            const uint8_t bearing = static_cast<uint8_t>(p.ball_bearing);
            for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
                MatchPlayer* m = match::player_at(lists.player_array[i]);
                if (m == nullptr)
                    continue;
                if (m->ball_distance > 5120)
                    break;
                if (m == &p || m->side != p.side || m->ball_distance < 1024 ||
                    match::inside_field(m->x, m->y) == 0)
                    continue;
                const uint8_t from_kicker = match::angle_to(m->x - p.x, m->y - p.y);
                if (match::abs_int(static_cast<int8_t>(static_cast<uint8_t>(from_kicker - bearing))) > 40)
                    continue;
                const uint8_t from_ball =
                    match::angle_to(m->x - match::whole(ball.x), m->y - match::whole(ball.y));
                const int32_t a =
                    match::abs_int(static_cast<int8_t>(static_cast<uint8_t>(bearing - from_ball)));
                // Far off the line scores below every candidate nearer it.
                const int32_t score = a < 32 ? 32 - a : 0;
                if (score > best) {
                    best = score;
                    target = m;
                }
            }
            p.target_player = target != nullptr ? match::ref_of(*target) : match::NO_PLAYER;
            // 2. The aim.
            const int32_t gx = p.side == 2 ? GOAL_X : -GOAL_X;
            const int32_t to_goal = match::octagonal_distance(gx - p.x, -p.y);
            const uint8_t goal_direction = match::angle_to(gx - p.x, -p.y);
            uint8_t direction = static_cast<uint8_t>(p.facing);
            int32_t speed = 0, lift = 0;
            if (to_goal < 3840 &&
                match::angle_difference(static_cast<uint8_t>(p.facing), goal_direction) <= 32) {
                direction = goal_direction;
                speed = to_goal / 256 + 5;
                lift = 3 + static_cast<int32_t>(match::lfsr_random() & 3);
            } else if (target != nullptr) {
                direction = match::angle_to(target->x - p.x, target->y - p.y);
                speed = target->ball_distance / 512 + 3;
                lift = target->ball_distance / 1024 + 3;
            } else {
                const uint8_t up_field = p.side == 2 ? 64 : 192;
                speed = match::angle_difference(static_cast<uint8_t>(p.facing), up_field) <= 32 ? 14 : 9;
                lift = 3 + static_cast<int32_t>(match::lfsr_random() & 3);
            }
            // 3. The launch.
            const int64_t h =
                int64_t{speed + static_cast<int32_t>(match::lfsr_random() & 7)} * (1 << 24) / 62;
            const int64_t v = int64_t{lift} * (1 << 24) / 62;
            ms().events.last_ground_kicker = match::ref_of(p);
            ms().roles.last_kicker = match::ref_of(p);
            speak_about(match::commentary_events.play_commentary, 3, p, nullptr, 1);
            // 4. The ball goes.
            ball.state = static_cast<uint16_t>((ball.state | match::BALL_MOVING) & ~match::BALL_AT_REST);
            p.flags &= static_cast<uint16_t>(~(match::PLAYER_FLAG_KICKING | match::PLAYER_FLAG_HANDBALLING));
            match::sound_events.play_sfx(SFX_KICK, 0, 0);
            ball.vx = match::sin_mul(direction, static_cast<int32_t>(h));
            ball.vy = match::cos_mul(direction, static_cast<int32_t>(h));
            ball.vz = static_cast<int32_t>(v);
            ball.heading = match::angle_to(ball.vx, ball.vy);
            ball.flags |= match::BALL_FLAG_ACTIVE;
            ball.bounce_count = 0;
            flag_players_by_ball_speed();
        }
    }
    ms().events.ground_ball_claim = match::NO_PLAYER;
}

void event_hit_out(MatchPlayer& p) {
    const uint32_t a = p.anim_index;
    if (a < 46 || a > 62)
        return;
    p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
    if (a <= 53)
        stop_motion(p);
    clear_option_slots(p, OptionTable::TapOn);
    if (!nobody_carries())
        return;
    const uint32_t k = (a - 46) % 4;
    const int32_t turn = a >= 61 ? 0 : k == 0 ? -64 : k == 1 ? 64 : k == 2 ? -128 : 0;
    const int bone = a <= 53 || a == 60 ? 14 : 11;
    // These four hit with the mirrored hand; 51 plays its file mirrored by its flag alone.
    const bool mirror = a == 47 || a == 51 || a == 54 || a == 58;
    int32_t hand[3];
    point_next(p, bone, static_cast<uint8_t>(p.facing), hand, mirror);
    if (!hand_meets_ball(hand, 41, 31))
        return;
    match::EventState& ev = ms().events;
    match::MatchBall& ball = ms().ball;
    int32_t dx = 0, dy = 0;
    uint16_t kind = ev.handball_kind;
    MatchPlayer* receiver = match::player_at(ev.handball_receiver);
    if (receiver == nullptr) {
        p.reaction_words[0] = 0;
        p.reaction_words[1] = 50;
        const auto direction = static_cast<uint8_t>(p.facing + turn);
        dx = match::sin_mul(direction, 288);
        dy = match::cos_mul(direction, 288);
    } else {
        ball.landing_x = match::clamp16(match::whole(ball.x));
        ball.landing_y = match::clamp16(match::whole(ball.y));
        kind = 18;
        handball_lead_point(p, *receiver, kind, dx, dy);
        int16_t x = match::clamp16(p.x + dx);
        int16_t y = match::clamp16(p.y + dy);
        if (match::inside_field(x, y) == 0) {
            match::clamp_to_field(x, y);
            dx = (x - p.x) * 256 / 320;
            dy = (y - p.y) * 256 / 320;
            receiver->ai_state = 0;
        }
    }
    const int32_t distance = std::max(
        MIN_HANDBALL, static_cast<int32_t>(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy))));
    launch_from(p, kind, dx, dy, distance, 384, 128);
    ms().roles.last_kicker = match::ref_of(p);
    if (match::whole(p.anim_frame) + 1 >= anim_length_frames(a)) {
        match::ball_update(ball, 1);
    } else {
        ball.x = match::from_whole(hand[0]);
        ball.y = match::from_whole(hand[1]);
        ball.z = match::from_whole(hand[2]);
    }
}

void event_spoil_contact(MatchPlayer& p) {
    const uint32_t a = p.anim_index;
    const int bone = a == 243 || a == 332 || a == 338 || a == 341 ? 11 : 14;
    int32_t hand[3];
    point_next(p, bone, static_cast<uint8_t>(p.facing), hand);
    if (!hand_meets_ball(hand, 41, 31))
        return;
    speak_about(match::commentary_events.play_commentary, 25, p, nullptr, 100);
    deflect_spoiled_ball(p);
}

void event_leap_take_off(MatchPlayer& p) {
    // The standing spoil off the mark times its own flight from his leap rating.
    if (p.anim_index == STANDING_SPOIL_RUN_UP) {
        start_leap(p);
        return;
    }
    if (p.leap_planned == 0)
        return;
    const match::MatchBall& ball = ms().ball;
    p.leap_heading =
        match::angle_to(match::whole(p.leap_target_x) - p.x, match::whole(p.leap_target_y) - p.y);
    if ((p.leap_flags & match::FLAGS2_SPOIL) != 0) {
        const bool standing = p.anim_index == 343;
        const auto diff = static_cast<int8_t>(static_cast<uint8_t>(p.facing - p.leap_heading));
        const int32_t a = match::abs_int(diff);
        // The mirrored sideways spoils are slots of their own.
        uint32_t next = 0;
        int bone = standing ? 14 : 11;
        if (a < 41) {
            next = standing ? 344 : 332;
        } else if (a < 97) {
            if (standing)
                next = diff <= 0 ? 353 : 350;
            else
                next = diff <= 0 ? 341 : 338;
        } else {
            next = standing ? 347 : 335;
            bone = 14;
        }
        const int32_t frame = standing ? 5 : 4;
        const LeapLaunch launch = solve_leap_launch(p, next, frame, bone, 1, 18);
        const int32_t t = std::max(launch.ticks, 1);
        p.next_anim = next;
        p.vel_z = static_cast<int16_t>(launch.vel_z >> 16);
        p.vel_z_frac = static_cast<uint16_t>(launch.vel_z & 0xFFFF);
        p.vel_x = static_cast<int16_t>(launch.vel_x >> 16);
        p.vel_x_frac = static_cast<uint16_t>(launch.vel_x & 0xFFFF);
        p.vel_y = static_cast<int16_t>(launch.vel_y >> 16);
        p.vel_y_frac = static_cast<uint16_t>(launch.vel_y & 0xFFFF);
        p.anim_rate = static_cast<int32_t>(std::lround(frame * 65536.0 / t + 0.5)) + 1;
        p.flags |= match::PLAYER_FLAG_AIRBORNE;
        p.flags2 |= p.leap_flags;
        p.leap_ticks[0] = p.leap_ticks[1] = t;
        p.leap_stage = 0;
        return;
    }
    int32_t t = 0;
    const int64_t closing = int64_t{p.leap_vel_z} - ball.vz;
    if (closing != 0)
        t = static_cast<int32_t>(std::round(
            (double(ball.z) - double(p.leap_contact_z) * 65536.0) / double(closing) + 0.9999999999));
    if (t > 0) {
        static constexpr struct {
            int16_t kind;
            uint16_t anim;
        } THIRD_PARTS[] = {{57, 229}, {58, 233}, {59, 221}, {60, 225}, {71, 262}, {62, 243}};
        int32_t offset[3] = {};
        for (const auto& part : THIRD_PARTS)
            if (part.kind == p.leap_kind) {
                if (part.kind == 62)
                    get_anim_point(offset[0], offset[1], offset[2], p, 243, 5, p.leap_heading, 11);
                else
                    match::model_point_at_frame(offset, static_cast<uint8_t>(p.leap_heading), part.anim, 0);
            }
        if (p.leap_kind == 71) {
            MatchPlayer* partner = match::player_at(p.leap_partner);
            const bool can_take =
                partner != nullptr &&
                ((partner->flags & match::PLAYER_FLAG_HUMAN) == 0 ||
                 ((partner->flags & match::PLAYER_FLAGS_OUT_OF_PLAY) == 0 &&
                  match::octagonal_distance(partner->x - p.x, partner->y - p.y) <= 256 &&
                  match::angle_difference(static_cast<uint8_t>(partner->facing), p.leap_heading) <= 32));
            if (!can_take) {
                // Nobody's back to go up on: the leap is dropped.
                p.leap_planned = 0;
                return;
            }
            set_player_anim(*partner, 0, 0, 1.0);
            set_player_anim(*partner, 259, 14, 1.0);
            partner->flags |= match::PLAYER_FLAG_ONE_SHOT;
        }
        const double bx = (double(ball.x) + double(t) * ball.vx) / 65536.0;
        const double by = (double(ball.y) + double(t) * ball.vy) / 65536.0;
        const auto need_x = static_cast<int32_t>((bx - offset[0] - p.x) / t * 65536.0);
        const auto need_y = static_cast<int32_t>((by - offset[2] - p.y) / t * 65536.0);
        if (std::abs(need_x - p.leap_vel_x) < 12 * 65536 && std::abs(need_y - p.leap_vel_y) < 12 * 65536) {
            p.leap_vel_x = need_x;
            p.leap_vel_y = need_y;
        }
    } else {
        t = static_cast<int32_t>(std::lround(p.leap_vel_z / 42824.0 + 0.5));
    }
    t = std::max(t, 1);
    p.vel_z = static_cast<int16_t>(p.leap_vel_z >> 16);
    p.vel_z_frac = static_cast<uint16_t>(p.leap_vel_z & 0xFFFF);
    p.vel_x = static_cast<int16_t>(p.leap_vel_x >> 16);
    p.vel_x_frac = static_cast<uint16_t>(p.leap_vel_x & 0xFFFF);
    p.vel_y = static_cast<int16_t>(p.leap_vel_y >> 16);
    p.vel_y_frac = static_cast<uint16_t>(p.leap_vel_y & 0xFFFF);
    p.anim_rate =
        static_cast<int32_t>(std::lround((anim_length_frames(p.next_anim) - 1) * 65536.0 / t + 0.9999999999));
    p.flags |= match::PLAYER_FLAG_AIRBORNE;
    p.flags2 |= p.leap_flags;
    p.leap_ticks[0] = p.leap_ticks[1] = t;
    p.leap_stage = 0;
}

namespace {

constexpr uint16_t BUSY_OR_DOWN = 0x500;
constexpr uint16_t FLAGS2_IN_TACKLE = 0x0001;

// The tackle reach at the next whole frame: 0 for none, else the distance + 1.
int32_t tackle_reach_of(const MatchPlayer& tackler, const MatchPlayer& other) {
    int32_t arm[3];
    point_next(tackler, 9, static_cast<uint8_t>(tackler.facing), arm);
    const int32_t dx = other.x - arm[0];
    const int32_t dy = other.y - arm[1];
    const uint8_t to_other = match::angle_to(other.x - tackler.x, other.y - tackler.y);
    if (match::angle_difference(to_other, static_cast<uint8_t>(tackler.facing)) > 48 ||
        match::abs_int(dx) >= 256 || match::abs_int(dy) >= 256)
        return 0;
    return match::hypot_int(dx, dy) + 1;
}

template <typename F> void for_each_man(F&& f) {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < match::used_team_slots(); ++slot)
            f(match::team_player(t, slot));
}

} // namespace

int32_t tackle_reach(const MatchPlayer& tackler, const MatchPlayer& other) {
    return tackle_reach_of(tackler, other);
}

void event_tackle_contact(MatchPlayer& p) {
    const bool side_tackle = p.anim_index == 375;
    const int32_t contact_frame = side_tackle ? 12 : 18;
    const int32_t frame = match::whole(p.anim_frame);
    int32_t n = 0;
    if (frame >= contact_frame)
        p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
    else
        n = static_cast<int32_t>(std::lround((contact_frame - frame) * 2.0666666666666664 + 0.5));
    MatchPlayer* target = match::player_at(p.target_player);
    bool in_the_back = false;
    if (target == nullptr) {
        if ((p.flags & match::PLAYER_FLAG_AIRBORNE) == 0) {
            if (p.controller == 0)
                p.flags &=
                    static_cast<uint16_t>(~(match::PLAYER_FLAG_ONE_SHOT | match::PLAYER_FLAG_COASTING));
            return;
        }
    } else {
        if ((target->flags & BUSY_OR_DOWN) != 0 || (target->flags2 & FLAGS2_IN_TACKLE) != 0) {
            p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
            return;
        }
        const auto heading = static_cast<uint8_t>(target->facing);
        const int32_t ex = target->x + match::sin_mul(heading, n * match::player_speed(*target));
        const int32_t ey = target->y + match::cos_mul(heading, n * match::player_speed(*target));
        const uint8_t to_target = match::angle_to(target->x - p.x, target->y - p.y);
        if (match::angle_difference(to_target, heading) <= 32 && !side_tackle) {
            const teams::PlayerRecord* r = record_of(p);
            const int32_t aggression = r != nullptr ? teams::rating_word(*r, 28) : 0;
            if (p.controller == 0 && (p.flags & match::PLAYER_FLAG_HUMAN) == 0 && aggression < 70) {
                p.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
                return;
            }
            in_the_back = is_carrier(*target);
        }
        const uint8_t to_expected = match::angle_to(ex - p.x, ey - p.y);
        if (match::angle_difference(to_expected, static_cast<uint8_t>(p.facing)) <= 32) {
            p.facing = to_expected;
            p.steer_facing = to_expected;
            if (n > 0) {
                const int64_t needed = int64_t{match::hypot_int(ex - p.x, ey - p.y)} * 65536 / n;
                if (needed > 14 * 65536 && needed < 40 * 65536) {
                    p.run_speed = static_cast<int32_t>(needed);
                    p.vel_x =
                        static_cast<int16_t>(match::sin_mul(to_expected, static_cast<int32_t>(needed >> 16)));
                    p.vel_y =
                        static_cast<int16_t>(match::cos_mul(to_expected, static_cast<int32_t>(needed >> 16)));
                }
            }
        }
    }
    // 4. Whom the arms meet.
    MatchPlayer* victim = nullptr;
    int32_t nearest = 0;
    for_each_man([&](MatchPlayer& m) {
        if (&m == &p || (m.flags & BUSY_OR_DOWN) != 0 || (m.flags2 & FLAGS2_IN_TACKLE) != 0)
            return;
        const int32_t reach = tackle_reach_of(p, m);
        if (reach != 0 && (victim == nullptr || reach < nearest)) {
            victim = &m;
            nearest = reach;
        }
    });
    if (victim == nullptr)
        return;
    const bool opponent = victim->team != p.team;
    if ((p.flags & match::PLAYER_FLAG_HUMAN) == 0 && !opponent)
        return;
    // 5. From where.
    const auto victim_heading = static_cast<uint8_t>(victim->facing);
    const auto d = static_cast<int8_t>(static_cast<uint8_t>(victim_heading - p.facing));
    int cls = 0;
    if (match::abs_int(d) < 32) {
        cls = 0;
        in_the_back = in_the_back || (!side_tackle && is_carrier(*victim));
    } else if (match::abs_int(d) < 96) {
        cls = d >= 0 ? 1 : 2;
    } else {
        cls = 3;
        victim->flags2 |= match::FLAGS2_LEFT_OUT;
        speak_about(match::commentary_events.play_commentary, 81, p, victim, 3);
    }
    if (match::player_speed(*victim) != 0)
        cls += 4;
    static constexpr int32_t START_FRAMES[8] = {20, 20, 20, 3, 2, 3, 3, 7};
    // 6. The victim goes down.
    victim->ai_state = 0;
    victim->target_x = victim->x;
    victim->target_y = victim->y;
    victim->overlay_anim = 0;
    victim->overlay_paf = 0;
    victim->flags &= static_cast<uint16_t>(~(match::PLAYER_FLAG_KICKING | match::PLAYER_FLAG_HANDBALLING));
    const uint32_t kept_target = victim->target_player;
    victim->target_player = match::ref_of(p);
    set_player_anim(*victim, 265 + static_cast<uint32_t>(cls), START_FRAMES[cls], 1.0);
    victim->target_player = kept_target;
    victim->flags |= 0x480;
    victim->facing = victim_heading;
    victim->steer_facing = victim_heading;
    const bool carrier = is_carrier(*victim);
    if (carrier) {
        match::ball_up_throw(*victim, &p);
        match::set_ball_carrier(nullptr);
    }
    // 7. The sound of it.
    match::sound_events.play_sfx(27, 0, 105);
    match::sound_events.play_sfx(1 + static_cast<int32_t>(match::lfsr_random() & 7), 0, 105);
    // 8. Infringements.
    if (!side_tackle && in_open_play() && opponent) {
        const match::MatchBall& ball = ms().ball;
        const bool ball_away =
            ((ball.state & match::BALL_AIMED_KICK) != 0 && ball.bounce_count == 1) ||
            match::hypot_int(match::whole(ball.x) - p.x, match::whole(ball.y) - p.y) > 1536;
        const match::MatchTeam* victim_team = match::team_at(victim->team);
        if (ball_away) {
            const bool late =
                carrier ? victim_team != nullptr && victim_team->team_possession_ticks > 186 : true;
            if (late)
                record_infringement(15, p, *victim);
        } else if (in_the_back) {
            if (ms().options.push_in_back_infringements != 0) {
                record_infringement(10, p, *victim);
                speak_about(match::commentary_events.play_commentary, 37, p, victim, 10);
            }
        } else if (carrier && (match::lfsr_random() & 1) != 0) {
            speak_about(match::commentary_events.play_commentary, 26, p, nullptr, 50);
        }
    }
    // 9.
    raise_grudge(*victim, p, 5);
    ++p.tackles_made;
}

namespace {

// Each punching animation: its two effects, the point that lands, the reactions and their start frame,
// and the damage factor.
struct Punch {
    uint16_t first, last;
    int8_t a, b;
    int8_t bone;
    uint16_t reactions[2];
    uint8_t start;
    double factor;
};
constexpr Punch PUNCHES[] = {
    {296, 296, 30, 42, 11, {288, 289}, 4, 0.6}, {297, 297, 29, 38, 11, {290, 291}, 4, 0.5},
    {298, 298, 29, 38, 11, {290, 291}, 4, 0.6}, {299, 299, 28, 40, 11, {288, 289}, 4, 0.4},
    {300, 300, 28, 40, 11, {288, 289}, 4, 0.3}, {301, 301, 33, 37, 3, {293, 294}, 4, 0.7},
    {302, 302, 31, 36, 2, {293, 294}, 4, 0.7},  {303, 303, 32, 37, 8, {288, 289}, 6, 0.5},
    {304, 304, 32, 37, 8, {288, 289}, 6, 1.0},  {305, 305, 32, 35, 6, {4, 4}, 4, 0.0},
    {306, 306, 33, 37, 6, {4, 4}, 4, 0.0},      {307, 307, 33, 34, 6, {4, 4}, 4, 0.0},
    {308, 308, 32, 44, 14, {293, 294}, 4, 0.8}, {309, 309, 32, 44, 14, {293, 294}, 4, 0.7},
    {310, 311, 39, 40, 14, {370, 370}, 1, 0.0},
};

const Punch* punch_of(uint32_t anim) {
    for (const Punch& candidate : PUNCHES)
        if (anim >= candidate.first && anim <= candidate.last)
            return &candidate;
    return nullptr;
}

} // namespace

int punch_point(uint32_t anim) {
    const Punch* punch = punch_of(anim);
    return punch != nullptr ? punch->bone : -1;
}

void event_punch(MatchPlayer& p) {
    MatchPlayer* f = match::player_at(p.fight_opponent);
    if (f == nullptr)
        return;
    const Punch* punch = punch_of(p.anim_index);
    if (punch == nullptr)
        return;
    if (punch->first == 310)
        raise_grudge(*f, p, 5);
    uint32_t reaction = punch->reactions[match::lfsr_random() & 1];
    int32_t start = punch->start;
    int32_t damage =
        static_cast<int32_t>(std::lround(((rating_of(p, 21, 0) + rating_of(p, 24, 0)) >> 1) * punch->factor));
    const uint8_t to_puncher = match::angle_to(p.x - f->x, p.y - f->y);
    if (match::angle_difference(static_cast<uint8_t>(f->facing), to_puncher) > 64) {
        damage >>= 1;
        reaction = 259;
        start = 15;
    }
    int32_t hand[3];
    point_next(p, punch->bone, static_cast<uint8_t>(p.facing), hand);
    int32_t b = punch->b;
    if (match::abs_int(hand[0] - f->x) <= 128 && match::abs_int(hand[1] - f->y) <= 128) {
        int16_t& stamina = f->fight_words[0];
        stamina = match::clamp16(stamina - damage);
        if (stamina < 1 && ms().phase != match::PHASE_MELEE_BREAKS_OUT) {
            reaction = reaction == 259 ? 265 : 295;
            b = 43;
        }
        f->flags |= match::PLAYER_FLAG_ONE_SHOT;
        set_player_anim(*f, reaction, start, 1.0);
    }
    const match::PlayerRef me = match::ref_of(p);
    const bool the_fight = me == ms().globals.fighters[0] || me == ms().globals.fighters[1];
    const int32_t volume = the_fight ? 127 : 84;
    match::sound_events.play_sfx(punch->a, 0, volume);
    match::sound_events.play_sfx(b, 0, volume);
    if (the_fight && (match::lfsr_random() & 1) != 0 &&
        match::commentary_queue.pending.event == match::NO_COMMENTARY &&
        match::commentary_events.commentary_is_speaking() == 0) {
        if (reaction >= 288 && reaction <= 291) {
            const bool common = (match::lfsr_random() & 3) != 0;
            speak_about(match::commentary_events.play_commentary, common ? 87 : 292, p, f,
                        common ? 150 : 100);
        } else if (reaction == 292 || reaction == 293) {
            speak_about(match::commentary_events.play_commentary, 88, p, f, 150);
        }
    }
}

void event_maybe_stumble(MatchPlayer& p) {
    if (is_carrier(p))
        return;
    const uint8_t h = match::angle_to(p.vel_x, p.vel_y);
    const int32_t a = match::abs_int(static_cast<int8_t>(static_cast<uint8_t>(p.facing - h)));
    int32_t chance = p.vel_x + p.vel_y;
    uint32_t reaction = 148;
    if (a > 48) {
        chance += a - 48;
        if (a > 64)
            reaction = 149;
    }
    if (static_cast<int32_t>(match::lfsr_random() & 127) < chance)
        p.next_anim = reaction;
}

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
