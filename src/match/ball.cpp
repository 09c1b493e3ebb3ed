/*
 * Moves the match ball one tick at a time and works out what it meets: the ground, the walls, the
 * posts and the scoring lines. step_ball advances spin and position, passes the record to
 * step_in_air or meet_ground, and ends with turn_at_walls. meet_ground picks a handler from
 * ball_bounce_table by spin frame, and the handlers share start_bounce and finish_bounce.
 * update_ball_events and update_ball_out_flags judge the live ball in match_state instead of a
 * record passed in. The launches set velocity, mask the state bits and restart the bounce count.
 * Positions and velocities are 16.16 fixed point, headings are 256ths of a turn, with x on the
 * sine and y on the cosine.
 */
#include "match/ball.h"
#include "match/commentary_queue.h"
#include "match/match_events.h"
#include "match/player_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/program.h"
#include "gfx2d/trig.h"
#include "match/awards.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/maths.h"
#include "match/phases.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/locomotion.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/skeleton.h"
#include "players/team_ai_phases.h"

namespace orb::match {
namespace {

// Half a tick's gravity: the exact drop over one tick under constant gravity.
constexpr int32_t HALF_GRAVITY_DROP = 21412;
constexpr uint8_t PHASE_OPEN_PLAY = 1;
constexpr uint8_t PHASE_BALL_UP_AFTER_BOUNCE = 13;
// In 256ths of a turn, so 20 is about 28 degrees either side of the line to goal.
constexpr int32_t KICK_TOP_ANGLE_SLACK = 20;
constexpr int32_t KICK_TOP_RANGE_SLACK = 2560;
constexpr int32_t NEAR_PLAYER = 1280;
constexpr uint16_t STATUS_NO_KICK_COMMENT = 17;
constexpr int32_t MAX_SPIN_PERIOD = 64;
constexpr int8_t REST_SPIN_FRAME = 12;
// Walls round the ground on the normal display.
constexpr int32_t WALL_Y_LOW = -17152;
constexpr int32_t WALL_Y_HIGH = 17664;
constexpr int32_t WALL_X = 29682;
// The ellipse beyond which the hardware display turns the ball back.
constexpr double RETURN_HALF_LENGTH = 26624.0;
constexpr double RETURN_HALF_WIDTH = 17920.0;
constexpr int32_t RETURN_DIVISOR = 2000;

constexpr uint16_t AI_STATE_WAIT_FOR_BALL = 23;

constexpr uint32_t ANIM_UMPIRE_BOUNCE = 167;
constexpr uint32_t ANIM_RUN_BOUNCE = 193;
constexpr int CONTACT_BONE = 15;

// Field units from centimetres, rounded to nearest (positive values only).
constexpr int32_t cm_to_units(double cm) {
    // The cast drops the fraction, so adding a half first rounds to nearest: 960 cm is 2457.6,
    // becomes 2458.1 and ends as 2458. A negative length would round wrongly.
    return static_cast<int32_t>(cm * 2.56 + 0.5);
}
// The ball's own radius, 9 cm.
constexpr int32_t BALL_RADIUS = cm_to_units(9);

// Distances are from the centre of the ground, so one set of positive numbers serves both ends and
// both sides. The callers compare them with |x| and |y|.
struct PostGeometry {
    int32_t goal_height;
    int32_t behind_height;
    int32_t goal_along;
    int32_t goal_across;
    int32_t behind_along;
    int32_t behind_across;
    // Posts are padded (24 cm against 14 cm) up to these heights.
    int32_t goal_pad_height;
    int32_t behind_pad_height;
    int32_t out_strip; // |y| from which a ball past the oval is out of bounds
};
constexpr int32_t PADDED_RADIUS = cm_to_units(24);
constexpr int32_t BARE_RADIUS = cm_to_units(14);
// The goal post's reach counts the ball's 23 with the post's centimetres before turning them to units, so
// it reaches farther than the behind post's: 120 padded, 95 bare.
constexpr int32_t GOAL_POST_PADDED_REACH = cm_to_units(24 + 23);
constexpr int32_t GOAL_POST_BARE_REACH = cm_to_units(14 + 23);
constexpr PostGeometry NORMAL_POSTS{
    1220, 800, cm_to_units(9594), cm_to_units(320), cm_to_units(9552), cm_to_units(960),
    61,   61,  cm_to_units(974)};
constexpr PostGeometry HARDWARE_POSTS{
    3123, 2048, cm_to_units(9550), cm_to_units(319), cm_to_units(9456), cm_to_units(959),
    512,  333,  cm_to_units(973)};
// These pin the rounding of cm_to_units at compile time, since the scoring and out-of-bounds tests
// compare whole units against these edges.
static_assert(NORMAL_POSTS.goal_across == 819 && NORMAL_POSTS.behind_across == 2458);
static_assert(NORMAL_POSTS.out_strip == 2493 && HARDWARE_POSTS.out_strip == 2491);

// Looked up on each call, so the geometry follows the display switch while the program runs.
const PostGeometry& posts() {
    return base::switches.hardware_mode != 0 ? HARDWARE_POSTS : NORMAL_POSTS;
}

// Positions and velocities wrap rather than overflow.
int32_t add_wrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// Subtracting as unsigned keeps the most negative value defined: it comes back unchanged instead
// of overflowing.
int32_t negate_wrap(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

bool open_play() {
    return match_state.phase == PHASE_OPEN_PLAY;
}

int32_t pending_commentary() {
    return commentary_queue.pending.event;
}

// The clamp keeps a bad player count from walking past the team's slots; a negative count visits
// nobody.
template <typename Visit> void for_each_player(Visit visit) {
    const int used = std::clamp<int32_t>(match_state.globals.player_count_per_team, 0, TEAM_SLOTS);
    for (MatchTeam& team : match_state.teams)
        for (int slot = 0; slot < used; ++slot)
            visit(team.players[slot].player);
}

void release_pick_up_blocks() {
    for_each_player([](MatchPlayer& player) {
        player.cannot_take_ball = 0;
        player.flags &= static_cast<uint16_t>(~PLAYER_FLAG_HANDBALLING);
    });
}

void face_velocity(MatchBall& ball) {
    ball.heading = angle_to(whole(ball.vx), whole(ball.vy));
}

// A velocity part less what the ground takes of it: the whole product, truncated toward zero.
int32_t after_friction(int32_t velocity) {
    // Truncating the loss toward zero treats both directions alike. With a friction of 0.25,
    // -65537 loses 16384 (from 16384.25) and becomes -49153.
    const double loss = std::trunc(static_cast<double>(velocity) * match_state.conditions.ground_friction);
    return clamp32(static_cast<int64_t>(velocity) - static_cast<int64_t>(loss));
}

// Team and number of a player for the commentary, -1 for none.
struct Named {
    int32_t team;
    int32_t number;
};
Named named(const MatchPlayer* player) {
    if (player == nullptr)
        return {-1, -1};
    return {player->team_index, player->position};
}

void queue_about(int32_t event, const MatchPlayer* first, const MatchPlayer* second, int32_t urgency) {
    const Named a = named(first);
    const Named b = named(second);
    queue_commentary(event, a.team, a.number, b.team, b.number, urgency);
}

void say_about(int32_t event, const MatchPlayer* first, const MatchPlayer* second, int32_t urgency) {
    const Named a = named(first);
    const Named b = named(second);
    commentary_events.play_commentary(event, a.team, a.number, b.team, b.number, urgency);
}

// At the top of an aimed kick's flight: quiet when it is heading for goal, else a word on who will get it.
void comment_on_kick_top(const MatchBall& ball, const MatchPlayer& kicker) {
    const int32_t goal_x = kicker.side == 2 ? GOAL_LINE_X : -GOAL_LINE_X;
    const int32_t bx = whole(ball.x);
    const int32_t by = whole(ball.y);
    // The bearing is taken from where the kicker stands, while the two distances below start from
    // the ball at the top of its flight.
    const uint8_t to_goal = angle_to(goal_x - kicker.x, -kicker.y);
    // The difference of the two distances is how far short of goal the kick will drop. With goal
    // 9000 away and the landing 7000 away it is 2000 short, within the 2560 allowed; a kick that
    // carries past goal gives a negative number and passes too.
    const int32_t to_goal_distance = hypot_int(goal_x - bx, -by);
    const int32_t to_landing_distance = hypot_int(ball.landing_x - bx, ball.landing_y - by);
    // Bearings wrap: 250 and 5 are 11 apart.
    if (angle_difference(to_goal, static_cast<uint8_t>(ball.heading)) < KICK_TOP_ANGLE_SLACK &&
        to_goal_distance - to_landing_distance <= KICK_TOP_RANGE_SLACK)
        return;
    kick_off_target = 1;

    const PlayerLists& lists = match_state.lists;
    const int count = std::clamp<int>(lists.player_array_count, 0, MAX_ACTIVE_PLAYERS);
    const MatchPlayer* mate = nullptr;
    int32_t mate_distance = std::numeric_limits<int32_t>::max();
    int32_t opponent_distance = std::numeric_limits<int32_t>::max();
    bool first_is_mate = false;
    // The first team-mate and the first opponent met are taken as the closest, so this relies on
    // by_aim running in rising order of aim_keys, with both arrays sharing an index.
    for (int i = 0; i < count; ++i) {
        const MatchPlayer* player = player_at(lists.by_aim[i]);
        if (player == nullptr)
            continue;
        if (player->team == kicker.team) {
            if (player == &kicker)
                continue;
            // A kicker at the head of the list has been skipped by now, so he does not count as a
            // team-mate being first.
            if (i == 0)
                first_is_mate = true;
            if (mate == nullptr) {
                mate = player;
                mate_distance = lists.aim_keys[i];
            }
        } else if (opponent_distance == std::numeric_limits<int32_t>::max()) {
            opponent_distance = lists.aim_keys[i];
        }
    }
    // With no opponent in the list, opponent_distance still holds the largest int32_t, which
    // passes the 1536 test as unmarked.
    if (first_is_mate || mate_distance <= 2560) {
        if (mate_distance < 1024 && opponent_distance > 1536) {
            clear_pending_commentary();
            static constexpr int32_t events[3] = {69, 68, 11};
            // Ten equally likely draws against three events: three times in ten something is
            // queued, otherwise the commentary just cleared stays empty.
            const uint32_t pick = lfsr_random() % 10;
            if (pick < 3)
                queue_about(events[pick], &kicker, mate, 1);
        }
    } else if (phase_flags.designated_player == NO_PLAYER && (lfsr_random() & 1) != 0) {
        if ((lfsr_random() & 1) != 0)
            queue_about(12, &kicker, mate, 4);
        else
            queue_about(71, &kicker, nullptr, 4);
    }
}

// Runs after step_ball has moved the ball, and takes off the full tick of gravity ready for the
// next one. From a vz of 65536 the ball has risen 44124 (65536 - 21412), and vz is now 22712
// (65536 - 42824). A prediction stops there, before commentary and players are touched.
void step_in_air(MatchBall& ball, int predicting) {
    const int32_t rising = ball.vz;
    ball.vz = add_wrap(ball.vz, negate_wrap(ball.gravity));
    if (predicting != 0)
        return;
    const MatchPlayer* kicker = player_at(match_state.roles.last_kicker);
    // The sign change from rising to falling picks out the single tick at the top of the arc, and
    // a bounce_count of zero limits it to the flight before the first landing.
    if (rising >= 0 && ball.vz < 0 && pending_commentary() != 10 && kicker != nullptr &&
        phase_flags.status_code != STATUS_NO_KICK_COMMENT && ball.bounce_count == 0 &&
        (ball.state & BALL_AIMED_KICK) != 0)
        comment_on_kick_top(ball, *kicker);
    // Event 12 is held back here because comment_on_first_landing decides whether to speak it or
    // drop it.
    if (open_play() && pending_commentary() != 12)
        flush_pending_commentary();
    // Repeated on each live tick of an aimed kick, so a block set while the kick is in the air is
    // lifted again on the next airborne tick.
    if ((ball.state & BALL_AIMED_KICK) != 0)
        for_each_player([](MatchPlayer& player) { player.cannot_take_ball = 0; });
}

void comment_on_first_landing(const MatchBall& ball) {
    if (open_play()) {
        const bool aimed = (ball.state & BALL_AIMED_KICK) != 0;
        const bool scored = (ball.state & (BALL_GOAL | BALL_BEHIND)) != 0;
        const PlayerLists& lists = match_state.lists;
        const MatchPlayer* nearest =
            lists.player_array_count > 0 ? player_at(lists.player_array[0]) : nullptr;
        // Entry 0 is used as the nearest man, so the lists must already be sorted by distance to
        // the ball. The random draws sit inside the conditions and happen only when reached, so
        // reordering the terms changes the sequence later callers see.
        if (nearest != nullptr && lists.ball_keys[0] < NEAR_PLAYER && (lfsr_random() & 1) != 0 && aimed) {
            say_about(78, nearest, nullptr, 1);
        } else if (pending_commentary() == 12 && (lfsr_random() & 3) == 0) {
            // A waiting line about who will get the ball makes no sense once the kick has scored,
            // so it is dropped instead of spoken.
            if (!scored)
                flush_pending_commentary();
            else
                clear_pending_commentary();
        } else if (aimed && (lfsr_random() & 3) == 0) {
            if (!scored)
                say_about(12, nullptr, nullptr, 4);
        } else {
            clear_pending_commentary();
        }
    }
    if (match_state.phase == PHASE_BALL_UP_AFTER_BOUNCE)
        sound_events.update_crowd_noise(0);
}

// BALL_MOVING is cleared, which makes step_ball return at once from the next tick on. The heading
// is left as it was.
void come_to_rest(MatchBall& ball, int predicting) {
    ball.spin_frame = REST_SPIN_FRAME;
    ball.state = static_cast<uint16_t>((ball.state & ~BALL_MOVING) | BALL_AT_REST);
    ball.z = 0;
    ball.vx = ball.vy = ball.vz = 0;
    if (predicting == 0)
        release_pick_up_blocks();
}

// Handles the tick on which the height drops below zero. The order matters: friction, then the
// deviation, then the handler, then the rest test on the speeds the handler left. bounce_count
// still holds the number of earlier contacts until it is raised near the end, so zero means the
// first landing.
void meet_ground(MatchBall& ball, int predicting) {
    if (predicting == 0) {
        const uint32_t r = lfsr_random();
        // A hard landing is as loud as an effect gets.
        const int32_t volume = std::clamp<int32_t>(55 - whole(ball.vz), 0, 127);
        // A vertical speed of -30 units a tick gives a volume of 85, and from -72 downward it is
        // held at 127.
        sound_events.play_sfx(SFX_BOUNCE, 21922 + static_cast<int32_t>(r & 255), volume);
    }
    // Taken before the handler runs, since start_bounce measures the horizontal speed that is left
    // after friction.
    ball.vx = after_friction(ball.vx);
    ball.vy = after_friction(ball.vy);

    int32_t deviation;
    if (ball.bounce_count == 0) {
        if (predicting == 0) {
            // Must come before the kick and player flags below are reset, and while the state
            // still tells an aimed kick or a score.
            comment_on_first_landing(ball);
            // Every player's kick is aimed: the kick stays markable until it lands, not only until it
            // leaves the boot.
            if ((ball.state & BALL_AIMED_KICK) != 0)
                phase_flags.ball_kicked = 0;
            for_each_player([](MatchPlayer& player) {
                player.cannot_take_ball = 0;
                player.flags &= static_cast<uint16_t>(~PLAYER_FLAG_HANDBALLING);
                if (player.ai_state == AI_STATE_WAIT_FOR_BALL)
                    player.ai_state = 0;
            });
        }
        // Between -32 and 31, up to an eighth of a turn either way. Later contacts use -64 to 63,
        // up to a quarter turn, before start_bounce halves it for a fast ball.
        deviation = 31 - static_cast<int32_t>(ball_random() & 63);
        ball.spin_period = 0;
        ball.spin_countdown = 0;
    } else {
        deviation = 63 - static_cast<int32_t>(ball_random() & 127);
    }

    // The umpire's first bounce goes straight back up at half speed and skips the handlers, so
    // neither spin nor deviation can turn it. Its later contacts use the table like other bounces.
    if ((ball.state & BALL_BOUNCED_BY_UMPIRE) != 0 && ball.bounce_count == 0)
        ball.vz = negate_wrap(ball.vz / 2);
    else
        ball_bounce_table[(ball.spin_frame & 15) >> 1](ball, deviation);

    const int32_t speed_sum = abs_int(whole(ball.vx)) + abs_int(whole(ball.vy)) + abs_int(whole(ball.vz));
    // The count has not been raised yet, so the third contact is the earliest on which the ball
    // can stop, however slow it is. The return leaves the claims and the designated player below
    // untouched.
    if (speed_sum <= match_state.conditions.ball_rest_threshold && ball.bounce_count >= 2) {
        come_to_rest(ball, predicting);
        return;
    }
    if (predicting == 0) {
        for_each_player([](MatchPlayer& player) { player.ball_claim = 0; });
        match_state.roles.ball_designated_player = NO_PLAYER;
    }
    // Stops at 127, because wrapping the int8_t would make the count negative and upset the tests
    // against zero and two.
    if (ball.bounce_count < std::numeric_limits<int8_t>::max())
        ++ball.bounce_count;
    // Lifts the ball by one tick's worth of its new speed, so it starts the next flight at or
    // above the ground instead of from the depth it had sunk to.
    ball.z = ball.vz;
    // The handlers compute 64 less the period and shift it, so a period above 64 would turn their
    // spin effect round.
    ball.spin_period = static_cast<int8_t>(std::clamp<int32_t>(ball.spin_period, 0, MAX_SPIN_PERIOD));
    // Recorded only after the handler has run: ball_bounce_d compares spin_frame with the frame of
    // the previous contact.
    ball.bounce_frame = ball.spin_frame;
    if ((ball.state & BALL_BOUNCED_BY_UMPIRE) != 0) {
        flight_time(ball);
    } else {
        // A quick estimate of the next landing: horizontal speed times vertical speed, laid along
        // the heading. A speed of 20 and a rise of 10 put it 200 units on.
        const auto heading = static_cast<uint8_t>(ball.heading);
        const int32_t reach = clamp32(
            static_cast<int64_t>(octagonal_distance(whole(ball.vx), whole(ball.vy))) * whole(ball.vz));
        ball.landing_x = static_cast<int16_t>(whole(ball.x) + sin_mul(heading, reach));
        ball.landing_y = static_cast<int16_t>(whole(ball.y) + cos_mul(heading, reach));
    }
}

// Has two rules, chosen by the display switch. The normal display reverses the velocity part that
// crossed a straight wall and takes friction off it; hardware mode ignores those walls and sends
// the ball back toward the centre from beyond an ellipse.
void turn_at_walls(MatchBall& ball) {
    if (base::switches.hardware_mode == 0) {
        const int32_t y = whole(ball.y);
        if (y < WALL_Y_LOW || y > WALL_Y_HIGH) {
            ball.vy = after_friction(negate_wrap(ball.vy));
            face_velocity(ball);
            ball.bounce_frame = ball.spin_frame;
        }
        const int32_t x = whole(ball.x);
        if (x > WALL_X || x < -WALL_X) {
            ball.vx = after_friction(negate_wrap(ball.vx));
            face_velocity(ball);
            ball.bounce_frame = ball.spin_frame;
            ball.spin_period = 0;
            ball.spin_countdown = 0;
        }
        return;
    }
    const int32_t x = whole(ball.x);
    const int32_t y = whole(ball.y);
    if (inside_field(clamp16(x), clamp16(y)) != 0)
        return;
    const double ex = static_cast<double>(x) / RETURN_HALF_LENGTH;
    const double ey = static_cast<double>(y) / RETURN_HALF_WIDTH;
    if (ex * ex + ey * ey <= 1.0)
        return;
    // Undoes this tick's horizontal move before the velocity is replaced, so the ball is not left
    // a further step outside.
    ball.x = add_wrap(ball.x, negate_wrap(ball.vx));
    ball.y = add_wrap(ball.y, negate_wrap(ball.vy));
    ball.vz = 0;
    // Points the ball at the centre with a speed proportional to its distance: at x = 27000 it
    // comes back at 13.5 units a tick.
    ball.vx = negate_wrap(ball.x / RETURN_DIVISOR);
    ball.vy = negate_wrap(ball.y / RETURN_DIVISOR);
    face_velocity(ball);
    ball.flags |= BALL_FLAG_ACTIVE;
    // step_ball calls this after meet_ground, so a ball that came to rest outside the ellipse on
    // this very tick is set moving again.
    ball.state = static_cast<uint16_t>((ball.state & ~BALL_AT_REST) | BALL_MOVING);
}

// What every handler starts from.
struct BounceStart {
    int32_t speed;     // whole horizontal speed
    int32_t period;    // spin_period on entry
    int32_t direction; // the new heading before any half turn
    int32_t lift;      // the reflected vertical speed, 16.16
};

// Reads the ball without changing it. Falling has a negative vz, so the lift is positive; if vz
// was upward the lift is negative and finish_bounce turns it into zero.
BounceStart start_bounce(const MatchBall& ball, int32_t deviation) {
    BounceStart start{};
    start.speed = hypot_int(whole(ball.vx), whole(ball.vy));
    // A ball faster than 34 units a tick strays half as far from its line. The shift rounds down,
    // so -63 becomes -32.
    if (start.speed > 34)
        deviation >>= 1;
    start.period = ball.spin_period;
    start.direction = (ball.heading + deviation) & 255;
    // Single precision, as the restitution is.
    const float product =
        static_cast<float>(-static_cast<int64_t>(ball.vz)) * match_state.conditions.ball_restitution;
    start.lift = clamp32(static_cast<int64_t>(std::nearbyintf(product)));
    return start;
}

// Writes back what a handler worked out. Handlers may pass a negative speed, a lift below zero or
// a period out of range, and rely on this to put them right.
void finish_bounce(MatchBall& ball, int32_t speed, int32_t direction, int32_t vz, int32_t period) {
    ball.spin_countdown = 0;
    if (vz < 0)
        vz = 0;
    // A negative speed means the ball kicks back. Speed -3 on direction 10 becomes 3 on direction
    // 138, keeping speed and heading consistent.
    if (speed < 0) {
        speed = -speed;
        direction = (direction + 128) & 255;
    }
    const auto heading = static_cast<uint8_t>(direction);
    // Rebuilt from whole numbers, so the fractions of the horizontal velocity are lost at each
    // handled contact.
    ball.vx = from_whole(static_cast<int16_t>(sin_mul(heading, speed)));
    ball.vy = from_whole(static_cast<int16_t>(cos_mul(heading, speed)));
    ball.vz = vz;
    ball.heading = static_cast<int16_t>(direction);
    ball.spin_period =
        static_cast<int8_t>(std::clamp<int32_t>(period, 0, std::numeric_limits<int8_t>::max()));
}

bool spinning_forward(const MatchBall& ball) {
    return ball.spin_step == 1;
}

} // namespace

// Trades lift for pace: each unit of speed costs 2048, a 32nd of a unit, so a speed of 32 lowers
// the bounce by one whole unit a tick. The delta runs from 4 at period 0 to 0 at period 64, so a
// faster spin pushes harder, against the ball when spinning forward and with it otherwise.
void ball_bounce_a(MatchBall& ball, int32_t deviation) {
    const BounceStart in = start_bounce(ball, deviation);
    int32_t period = in.period;
    const int32_t delta = (64 - period) >> 4;
    const int32_t vz = clamp32(static_cast<int64_t>(in.lift) - static_cast<int64_t>(in.speed) * 2048);
    int32_t speed = in.speed - (in.speed >> 4);
    if (spinning_forward(ball)) {
        speed -= delta;
        period *= 2;
        // Forward spin slows by doubling its period until it passes 4, then turns over: 2 becomes
        // 4 and carries on, 3 becomes 6 and is set to 2 with the spin reversed.
        if (period > 4) {
            period = 2;
            ball.spin_step = -1;
        }
    } else {
        speed += delta;
        period -= period >> 1;
    }
    finish_bounce(ball, speed, in.direction, vz, period);
}

// Adds a sixteenth to the lift and lets spin decide the pace, with a delta of up to 8.
void ball_bounce_b(MatchBall& ball, int32_t deviation) {
    const BounceStart in = start_bounce(ball, deviation);
    int32_t period = in.period;
    const int32_t delta = (64 - period) >> 3;
    const int32_t vz = clamp32(static_cast<int64_t>(in.lift) + (in.lift >> 4));
    int32_t speed;
    if (spinning_forward(ball)) {
        // This can go below zero and turn the ball back: speed 10 at period 0 gives 10 - 5 - 2 - 8
        // = -5, which finish_bounce makes 5 the other way. Without forward spin the same ball
        // leaves at 10 - 2 + 8 = 16.
        speed = in.speed - (in.speed >> 1) - 2 - delta;
        period -= period >> 1;
    } else {
        speed = in.speed - (in.speed >> 2) + delta;
        period -= period >> 2;
    }
    finish_bounce(ball, speed, in.direction, vz, period);
}

// The reverse of ball_bounce_a's trade: the speed kept after losing an eighth is added to the
// lift, a 32nd of a unit for each unit. The spin delta is taken off the pace whichever way the
// ball turns.
void ball_bounce_c(MatchBall& ball, int32_t deviation) {
    const BounceStart in = start_bounce(ball, deviation);
    int32_t period = in.period;
    const int32_t delta = (64 - period) >> 3;
    const int32_t carried = in.speed - (in.speed >> 3);
    const int32_t vz = clamp32(static_cast<int64_t>(in.lift) + static_cast<int64_t>(carried) * 2048);
    if (spinning_forward(ball)) {
        period += period >> 1;
        // A period of 3 grows to 4 and stays forward; 4 grows to 6, drops back to 4 and reverses.
        if (period > 4) {
            period -= 2;
            ball.spin_step = -1;
        }
    } else {
        period -= period >> 1;
    }
    finish_bounce(ball, carried - delta, in.direction, vz, period);
}

// Gives up a sixteenth of the lift and gains a 32nd of the speed, then loses the spin delta
// whichever way the ball turns. A forward spin that turns over here also gets some lift back.
void ball_bounce_d(MatchBall& ball, int32_t deviation) {
    const BounceStart in = start_bounce(ball, deviation);
    int32_t period = in.period;
    const int32_t delta = (64 - period) >> 3;
    int32_t vz = in.lift - (in.lift >> 4);
    int32_t carried = in.speed + (in.speed >> 5);
    if (spinning_forward(ball)) {
        period += period >> 1;
        if (period > 4) {
            vz += vz >> 4;
            period -= 2;
            ball.spin_step = -1;
        }
        // bounce_frame is still that of the last contact, wall or post. Four frames below it, the
        // ball stands up: a quarter more lift and half the pace. The test does not wrap, so a
        // recorded frame below 4 cannot match, and that includes the 0 a launch leaves.
        if (ball.spin_frame == ball.bounce_frame - 4) {
            vz += vz >> 2;
            carried -= carried >> 1;
        }
    } else {
        period -= period >> 1;
    }
    finish_bounce(ball, carried - delta, in.direction, vz, period);
}

// Two neighbouring spin frames share an entry, so frames 0 and 1 use the first and 14 and 15 the
// last. Entries i and 8 - i hold the same handler, and the order must stay in step with
// spin_frame.
const BounceHandler ball_bounce_table[8] = {ball_bounce_a, ball_bounce_b, ball_bounce_c, ball_bounce_d,
                                            ball_bounce_a, ball_bounce_d, ball_bounce_c, ball_bounce_b};

// Needs both bits: a held ball, or one at rest without BALL_MOVING, is left exactly as it is. The
// same path serves the live ball and predictions, so anything added here that reaches beyond the
// record must be guarded by predicting.
void step_ball(MatchBall& ball, int predicting) {
    if ((ball.flags & BALL_FLAG_ACTIVE) == 0 || (ball.state & BALL_MOVING) == 0)
        return;
    for (int axis = 0; axis < 3; ++axis)
        ball.rot_angle[axis] = add_wrap(ball.rot_angle[axis], ball.rot_rate[axis]);
    // The frame changes once in spin_period + 1 ticks: a period of 2 counts 2, 1, 0 and then
    // steps, three ticks a frame, while 0 steps on each tick. A smaller period is therefore a
    // faster spin.
    const int32_t countdown = ball.spin_countdown - 1;
    if (countdown < 0) {
        int32_t frame = ball.spin_frame + ball.spin_step;
        if (frame > 15)
            frame = 0;
        else if (frame < 0)
            frame = 15;
        ball.spin_frame = static_cast<int8_t>(frame);
        ball.spin_countdown = ball.spin_period;
    } else {
        ball.spin_countdown = static_cast<int8_t>(countdown);
    }

    ball.prev_x = static_cast<int16_t>(whole(ball.x));
    ball.prev_y = static_cast<int16_t>(whole(ball.y));
    ball.prev_z = static_cast<int16_t>(whole(ball.z));
    ball.x = add_wrap(ball.x, ball.vx);
    ball.y = add_wrap(ball.y, ball.vy);
    // The drop is a fixed constant while step_in_air subtracts ball.gravity; the two agree as long
    // as gravity holds BALL_GRAVITY, which the launches here set.
    ball.z = add_wrap(ball.z, add_wrap(ball.vz, -HALF_GRAVITY_DROP));

    if ((ball.state & BALL_AT_REST) == 0) {
        if (whole(ball.z) >= 0)
            step_in_air(ball, predicting);
        else
            meet_ground(ball, predicting);
    }
    turn_at_walls(ball);
}

void place_ball(int32_t x, int32_t y) {
    set_ball_carrier(nullptr);
    MatchBall& ball = match_state.ball;
    ball.x = from_whole(x);
    ball.y = from_whole(y);
    ball.z = 0;
    ball.vx = ball.vy = ball.vz = 0;
    ball.gravity = BALL_GRAVITY;
    ball.spin_frame = 0;
    ball.spin_period = 0;
    ball.spin_countdown = 0;
    ball.spin_step = -1;
    ball.bounce_count = 0;
    ball.flags = BALL_FLAG_ACTIVE;
    // Rest without BALL_MOVING, so step_ball ignores the ball until something else sets that bit.
    // Assigning instead of masking also wipes old scores and post hits.
    ball.state = BALL_AT_REST;
    ball.rot_rate[0] = 1024;
    ball.rot_rate[1] = 0;
    ball.rot_rate[2] = 512;
    ball.rot_angle[0] = ball.rot_angle[1] = ball.rot_angle[2] = 0;
    match_state.roles.ball_official = NO_PLAYER;
    for_each_player([](MatchPlayer& player) {
        player.cannot_take_ball = 0;
        // Men waiting for the ball go back to state 0 and stop coasting; the coasting of others is
        // left alone.
        if (player.ai_state == AI_STATE_WAIT_FOR_BALL) {
            player.ai_state = 0;
            player.flags &= static_cast<uint16_t>(~PLAYER_FLAG_COASTING);
        }
        player.flags &= static_cast<uint16_t>(~PLAYER_FLAG_HANDBALLING);
        player.flags2 &= static_cast<uint16_t>(~(FLAGS2_LEFT_OUT | FLAGS2_KNOCKED_OVER | FLAGS2_HELD));
    });
}

void update_ball_events() {
    if (!open_play())
        return;
    MatchBall& ball = match_state.ball;
    // One result per launch: after a score or a post hit nothing more is judged until a launch or
    // place_ball clears these bits, so a rebound off a post cannot go on to score.
    if ((ball.state & (BALL_GOAL | BALL_BEHIND | BALL_HIT_GOAL_POST | BALL_HIT_BEHIND_POST)) != 0)
        return;
    const PostGeometry& g = posts();
    const int32_t x = whole(ball.x);
    const int32_t y = whole(ball.y);
    const int32_t ax = abs_int(x);
    const int32_t ay = abs_int(y);
    bool moving_out = true; // a held ball counts as going out either way
    if ((ball.flags & BALL_FLAG_ACTIVE) != 0) {
        const int32_t height = whole(ball.z);
        // Tests a square round the post, not a circle. On the behind post the reach is 61 + 23 =
        // 84 units where padded and 36 + 23 = 59 above that. Using |x| and |y| covers the four
        // posts of a kind at once.
        auto near_post = [&](int32_t along, int32_t across, int32_t reach) {
            return ax >= along - reach && ax <= along + reach && ay >= across - reach && ay <= across + reach;
        };
        uint16_t hit = 0;
        // A ball lying still against a post is not struck by it: the rebound would take its rest away
        // without moving it again, and it would lie there for good with nobody able to pick it up.
        const bool still = (ball.state & BALL_AT_REST) != 0;
        if (!still && height < g.behind_height &&
            near_post(g.behind_along, g.behind_across,
                      (height < g.behind_pad_height ? PADDED_RADIUS : BARE_RADIUS) + BALL_RADIUS))
            hit = BALL_HIT_BEHIND_POST;
        else if (!still && height < g.goal_height &&
                 near_post(g.goal_along, g.goal_across,
                           height <= g.goal_pad_height ? GOAL_POST_PADDED_REACH : GOAL_POST_BARE_REACH))
            hit = BALL_HIT_GOAL_POST;
        if (hit != 0) {
            // The mask drops the rest, kick, handball and umpire bits but keeps BALL_MOVING and
            // the new hit bit.
            ball.state = static_cast<uint16_t>((ball.state | hit) & BALL_REBOUND_KEEP);
            sound_events.play_sfx(SFX_POST, 0, 105);
            ball.vx = negate_wrap(ball.vx);
            ball.vy = negate_wrap(ball.vy);
            face_velocity(ball);
            // Two ticks of the reversed velocity: one undoes the step that brought the ball into
            // the post, the other carries it clear.
            ball.x = add_wrap(ball.x, add_wrap(ball.vx, ball.vx));
            ball.y = add_wrap(ball.y, add_wrap(ball.vy, ball.vy));
            ball.bounce_frame = ball.spin_frame;
            ball.spin_period = 0;
            ball.spin_countdown = 0;
            ball.spin_step = static_cast<int8_t>(-ball.spin_step);
            return;
        }
        moving_out = (ball.x < 0 && ball.vx < 0) || (x > 0 && whole(ball.vx) > 0);
    }
    if (!moving_out || inside_field(clamp16(x), clamp16(y)) != 0)
        return;
    // The narrower test comes first. On the normal posts |y| of 500 is a goal (under 819), 1500 a
    // behind (under 2458), and 2470 sets neither.
    if (ay < g.goal_across)
        ball.state |= BALL_GOAL;
    else if (ay < g.behind_across)
        ball.state |= BALL_BEHIND;
}

// Unlike the scoring test, this does not depend on the phase. A ball past the oval but short of
// out_strip, as between the posts, keeps whatever bits it had.
void update_ball_out_flags() {
    MatchBall& ball = match_state.ball;
    const int32_t x = whole(ball.x);
    const int32_t y = whole(ball.y);
    if (inside_field(clamp16(x), clamp16(y)) != 0)
        ball.flags &= static_cast<uint16_t>(~BALL_FLAG_OUT);
    else if (abs_int(y) >= posts().out_strip)
        ball.flags |= BALL_FLAG_OUT;
}

namespace {

// Shared by the launches so that the next ground contact counts as a first landing, which is what
// lifts the players' pick-up blocks.
void reset_flight_bytes(MatchBall& ball) {
    ball.gravity = BALL_GRAVITY;
    ball.bounce_count = 0;
    ball.bounce_frame = 0;
    ball.spin_frame = 0;
    ball.spin_period = 0;
    ball.spin_countdown = 0;
    ball.spin_step = -1;
}

} // namespace

void goal_post_points(int32_t out[8][2]) {
    const PostGeometry& g = posts();
    int k = 0;
    for (int32_t along : {g.goal_along, g.behind_along}) {
        // Tells the two rows apart by their distance, which works because goal_along and
        // behind_along differ in both geometries.
        const int32_t across = along == g.goal_along ? g.goal_across : g.behind_across;
        for (int32_t sx : {-1, 1})
            for (int32_t sy : {-1, 1}) {
                out[k][0] = sx * along;
                out[k][1] = sy * across;
                ++k;
            }
    }
}

int32_t goal_posts_least_along() {
    const PostGeometry& g = posts();
    return std::min(abs_int(g.goal_along), abs_int(g.behind_along));
}

// Starts the ball at the umpire's hand and throws it hard at the ground; meet_ground then returns
// it at half that speed, about 51.6 units a tick upward.
void launch_centre_bounce(int32_t target_x, int32_t target_y) {
    MatchBall& ball = match_state.ball;
    const players::HandPoint hand = players::umpire_hand_point();
    const auto units = [](int32_t cm) { return static_cast<int32_t>(std::nearbyint(cm * 2.56)); };
    const int32_t x = units(hand.x);
    const int32_t y = units(hand.y);
    ball.x = from_whole(x);
    ball.y = from_whole(y);
    ball.z = from_whole(units(hand.z));
    ball.origin_x = clamp16(x);
    ball.origin_y = clamp16(y);
    ball.kick_type = 63;
    ball.landing_x = clamp16(target_x);
    ball.landing_y = clamp16(target_y);
    // The results are discarded, but the calls advance the shared random sequence by four, so
    // removing them would change what later draws return.
    for (int draw = 0; draw < 4; ++draw)
        lfsr_random();
    ball.vx = 102400;
    ball.vy = 0;
    ball.vz = -6765006;
    ball.heading = 64;
    reset_flight_bytes(ball);
    // BALL_LAUNCH_KEEP carries BALL_MOVING over if it was set but does not set it. The umpire bit
    // must be added after the mask, which would strip it.
    ball.state = static_cast<uint16_t>((ball.state & BALL_LAUNCH_KEEP) | BALL_BOUNCED_BY_UMPIRE);
    MatchPlayer& umpire = official(0);
    players::set_player_anim(umpire, ANIM_UMPIRE_BOUNCE, 0, 1.0);
    umpire.flags |= PLAYER_FLAG_ONE_SHOT;
}

// Sets velocity, height and origin, but leaves the ball's own x and y as they are. The thrower's
// movement is judged separately for x and y, so an axis on which he is not moving still gets a
// random direction.
void ball_up_throw(const MatchPlayer& player, const MatchPlayer* thrower) {
    const bool thrower_moving = thrower != nullptr && player_speed(*thrower) != 0;
    // Away from the thrower's run when he has one, else either way at random.
    auto horizontal = [&](int32_t thrower_velocity) {
        // Between 512 and 1535 units a second. With a draw of 600, a thrower velocity of 20 gives
        // 600 + 320 = 920 and -20 gives -920.
        const auto amount = static_cast<int32_t>(lfsr_random() & 0x3FF) + 512;
        if (thrower_moving && thrower_velocity != 0)
            return (thrower_velocity > 0 ? amount : -amount) + thrower_velocity * 16;
        return (lfsr_random() & 1) != 0 ? -amount : amount;
    };
    const int32_t px = horizontal(thrower != nullptr ? thrower->vel_x : 0);
    const int32_t py = horizontal(thrower != nullptr ? thrower->vel_y : 0);
    const auto pz = static_cast<int32_t>(lfsr_random() & 0x1FF);
    MatchBall& ball = match_state.ball;
    // Converts units a second to 16.16 units a tick at 62 ticks a second: 1000 becomes 1057032,
    // about 16.1 units. The product is formed in 64 bits to hold the scaling.
    ball.vx = clamp32(static_cast<int64_t>(px) * 65536 / 62);
    ball.vy = clamp32(static_cast<int64_t>(py) * 65536 / 62);
    ball.vz = clamp32(static_cast<int64_t>(pz) * 65536 / 62);
    ball.origin_x = player.x;
    ball.origin_y = player.y;
    ball.kick_type = 384;
    ball.z = from_whole(384);
    face_velocity(ball);
    ball.state &= BALL_LAUNCH_KEEP;
    reset_flight_bytes(ball);
}

// The block on the player lasts until the ball lands, comes to rest or is placed, because the mask
// below removes BALL_AIMED_KICK and with it the release in step_in_air.
void knock_ball_on(MatchPlayer& player, int32_t kind) {
    player.cannot_take_ball = 1;
    MatchBall& ball = match_state.ball;
    // Keeps about a quarter of the speed with a jitter of -3 to 4. A velocity of 20 with a draw of
    // 5 gives 7 for KNOCK_ON and -7 for KNOCK_BACK.
    auto knocked = [kind](int32_t velocity) {
        const auto jitter = static_cast<int32_t>(lfsr_random() & 7);
        const int32_t v = whole(velocity);
        return from_whole(kind == KNOCK_ON ? jitter + v / 4 - 3 : 3 - v / 4 - jitter);
    };
    if (kind == KNOCK_ON || kind == KNOCK_BACK) {
        ball.vx = knocked(ball.vx);
        ball.vy = knocked(ball.vy);
    }
    // Drawn and applied for any kind, so a kind that is neither constant slows only the vertical
    // speed and leaves the horizontal alone.
    const auto jitter = static_cast<int32_t>(lfsr_random() & 7);
    ball.vz = from_whole(jitter + whole(ball.vz) / 4 - 3);
    face_velocity(ball);
    ball.state &= BALL_LAUNCH_KEEP;
    reset_flight_bytes(ball);
}

void start_run_bounce(MatchPlayer& player) {
    // Must be read before set_player_speed changes it below. Multiplying before dividing keeps the
    // precision: a speed of 20 gives 20 * 2349 * 9 / 20 = 21141.
    player.run_speed = player_speed(player) * 2349 * 9 / 20;
    if (player.run_flag == 0) {
        set_player_speed(player, 20);
        players::set_player_anim(player, ANIM_RUN_BOUNCE, 0, 1.0);
    } else {
        players::set_player_anim(player, ANIM_RUN_BOUNCE, 0, 2.0);
    }
}

int ball_free_in_air() {
    const MatchBall& ball = match_state.ball;
    if (match_state.roles.ball_carrier != NO_PLAYER || match_state.roles.ball_official != NO_PLAYER ||
        (ball.flags & BALL_FLAG_HELD) != 0)
        return 0;
    const int32_t height = whole(ball.z);
    // Both ends count. A ball just thrown by ball_up_throw starts at 384 and is too low to
    // qualify.
    return height >= 512 && height <= 6400 ? 1 : 0;
}

void anim_contact_point(int32_t out[3], const MatchPlayer& player, uint32_t anim, int32_t frame) {
    model_point_at_frame(out, static_cast<uint8_t>(player.facing & 255), anim, frame);
}

void model_point_at_frame(int32_t out[3], uint8_t facing, uint32_t anim, int32_t frame) {
    // Cleared before the test, so an animation without contact data gives zeros instead of leaving
    // the caller's array unset.
    out[0] = out[1] = out[2] = 0;
    if (players::anim_has_contact_data(anim) == 0)
        return;
    // The sampler gives 24.8 field units; the point is added to whole units.
    int32_t point[3];
    players::get_anim_point_position(nullptr, point, nullptr, anim,
                                     static_cast<uint32_t>(frame) * players::KEY_TIME_PER_FRAME, CONTACT_BONE,
                                     static_cast<int32_t>(facing) * 64);
    // The shift rounds down for negatives too: 640 becomes 2 and -640 becomes -3.
    for (int i = 0; i < 3; ++i)
        out[i] = point[i] >> 8;
}

void anim_point_to_field(int32_t out[3], const int32_t point[3], uint8_t facing, int mirror) {
    // The facing is in 256ths of a turn; the rotation takes 16384ths.
    const int32_t angle = static_cast<int32_t>(static_cast<uint8_t>(facing - 128)) * 64;
    int32_t x = 0;
    int32_t height = 0;
    int32_t across = 0;
    gfx2d::rotate_point_xz(point[0], point[1], point[2], &x, &height, &across, angle);
    // Only the lowest bit of mirror counts. The flip comes after the turn, so it mirrors the
    // field's x and not the skeleton's own.
    if ((mirror & 1) != 0)
        x = -x;
    height = -height;
    // Scaling comes last, so rounding happens once, with halves going away from zero: 100 cm
    // becomes 256 units.
    const int32_t turned[3] = {x, height, across};
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int32_t>(std::round(turned[i] * 2.56));
}

} // namespace orb::match
