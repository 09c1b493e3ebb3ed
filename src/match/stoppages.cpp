/*
 * Rules on balls over the line, set-kick deadlines, protected-zone breaches and playing on, and
 * also shows the score caption, walks the players off and decides when to leave the match. A free
 * kick is prepared by writing its sides into the mark in match_state before the award is called. A
 * set kick's deadline is kept in its team's record: the mark must name the side awarded before a
 * kick clock is set, and check_kick_deadline later compares that value with the match clock.
 */
#include "match/stoppages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/language.h"
#include "base/string_ids.h"
#include "gfx2d/fonts.h"
#include "gfx2d/screen.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/captions.h"
#include "match/field.h"
#include "match/hud_state.h"
#include "match/match_events.h"
#include "match/officials.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/sides.h"
#include "platform/controllers.h"
#include "platform/window.h"
#include "players/anim_control.h"
#include "players/carrier_choices.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

constexpr int32_t BOUNDARY_REFERENCE_X = 0;
constexpr int32_t BOUNDARY_REFERENCE_Y = 16896;
constexpr int32_t BACK_INTO_FIELD = 1280;
constexpr uint16_t BALL_HELD_OVER_LINE = 0x8000;
constexpr uint16_t BALL_OVER_LINE_BITS = 0x04 | 0x08 | 0x40 | 0x80;

// The point clamped into the field and moved back towards the centre, along the line from where the ball
// went to the centre.
void mark_back_in_field(int32_t x, int32_t y) {
    int16_t px = clamp16(x);
    int16_t py = clamp16(y);
    clamp_to_field(px, py);
    // The bearing comes from the raw point, not the clamped one, so the push follows the ball's
    // own line to the centre.
    const uint8_t bearing = angle_to(-x, -y);
    match_state.mark.x = clamp16(px + sin_mul(bearing, BACK_INTO_FIELD));
    match_state.mark.y = clamp16(py + cos_mul(bearing, BACK_INTO_FIELD));
}

// Writes only the offender and the two sides; the caller must have put the spot in the mark
// already.
void award_against(MatchPlayer& offender, uint16_t kind) {
    MarkPoint& mark = match_state.mark;
    mark.offender = ref_of(offender);
    mark.side_awarded = other_side(offender.side);
    mark.side_penalised = offender.side;
    award_free_kick(nullptr, kind);
}

// The nearest opponent's distance to a player (octagonal); 32767 with nobody.
int32_t nearest_opponent_distance(const MatchPlayer& player) {
    // Teammates and players off the field are skipped. With nobody left, 32767 counts as clear in
    // check_out_of_bounds, which penalises a carrier beyond 2048.
    int32_t best = 32767;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        if (t == player.team_index)
            continue;
        for (int slot = 0; slot < used_team_slots(); ++slot) {
            const MatchPlayer& other = team_player(t, slot);
            if (other.off_field == 0)
                best = std::min(best, octagonal_distance(other.x - player.x, other.y - player.y));
        }
    }
    return best;
}

// The clock counts up in a time-on period and down otherwise. At clock 5000, 930 ticks give 5930
// or 4070; at clock 400 counting down they give -530, which check_kick_deadline treats specially.
int32_t kick_deadline_ticks(int32_t ticks) {
    const MatchClock& clock = match_state.clock;
    return (clock.flags & CLOCK_TIME_ON_PERIOD) != 0 ? clock.clock + ticks : clock.clock - ticks;
}

void set_kick_clock(int32_t ticks) {
    match_state.teams[team_of_side(match_state.mark.side_awarded)].kick_deadline = kick_deadline_ticks(ticks);
}

} // namespace

// The first ruling that fits returns, so the order decides: a bounced ball out from a kick-in, a
// ball held over the line, out on the full, a carrier with no opponent near, and last the
// throw-in. The first two move the mark back inside the field.
void check_out_of_bounds() {
    const uint8_t phase = match_state.phase;
    if (phase != PHASE_OPEN_PLAY && !is_kickin_kick_phase(phase))
        return;
    MatchBall& ball = match_state.ball;
    if ((ball.flags & BALL_OVER_LINE_BITS) == 0 && (ball.state & BALL_HIT_BEHIND_POST) == 0)
        return;
    BallRoles& roles = match_state.roles;
    MarkPoint& mark = match_state.mark;
    MatchPlayer* previous = player_at(roles.previous_carrier);
    // The previous phase counts too, so the ball is still judged as a kick-in after the phase has
    // moved on to open play.
    if (is_kickin_kick_phase(match_state.previous_phase) || is_kickin_kick_phase(phase)) {
        if (previous != nullptr && match_state.phases.kickin_set_play != 0 && ball.bounce_count != 0) {
            mark_back_in_field(whole(ball.x), whole(ball.y));
            award_against(*previous, AWARD_OUT_FROM_KICKIN);
            return;
        }
    }
    if ((ball.state & BALL_HELD_OVER_LINE) != 0) {
        mark_back_in_field(whole(ball.x), whole(ball.y));
        start_ball_up(nullptr, 2);
        return;
    }
    int32_t x = whole(ball.x);
    int32_t y = whole(ball.y);
    // A hit post gives a fixed spot whose signs come from the ball: (24700, -2790) becomes (24818,
    // -2816). The bit is cleared because it alone gets past the early return above, and the same
    // hit could be ruled on again.
    if ((ball.state & BALL_HIT_BEHIND_POST) != 0) {
        x = x < 0 ? -24818 : 24818;
        y = y < 0 ? -2816 : 2816;
        ball.state &= static_cast<uint16_t>(~BALL_HIT_BEHIND_POST);
    }
    if (std::abs(y) < 2816)
        y = y > 0 ? 2816 : -2816;
    int16_t px = clamp16(x);
    int16_t py = clamp16(y);
    clamp_to_field(px, py);
    mark.x = px;
    mark.y = py;
    // Affects only which commentary line is played, 40 for 39 or 42 for 41. The random draw is the
    // last operand, so the generator steps only for a ball near the reference spot.
    const bool near_point = std::abs(px - BOUNDARY_REFERENCE_X) <= 1792 &&
                            std::abs(py - BOUNDARY_REFERENCE_Y) <= 1792 && lfsr_random() % 3 == 0;
    const bool aimed = (ball.state & BALL_AIMED_KICK) != 0;
    MatchPlayer* carrier = player_at(roles.ball_carrier);
    if (ball.bounce_count == 0 && (aimed || (ball.state & 0x01) != 0)) {
        MatchPlayer* kicker = player_at(roles.last_kicker);
        commentary_events.play_commentary(near_point ? 40 : 39, -1, -1, -1, -1, 7);
        if (kicker != nullptr)
            award_against(*kicker, AWARD_OUT_ON_THE_FULL);
        return;
    }
    if (!aimed && carrier != nullptr && nearest_opponent_distance(*carrier) > 2048) {
        commentary_events.play_commentary(34, -1, -1, -1, -1, 7);
        award_against(*carrier, AWARD_OUT_FROM_KICKIN);
        return;
    }
    commentary_events.play_commentary(near_point ? 42 : 41, -1, -1, -1, -1, 7);
    call_throw_in();
}

// Uses mark.y to choose the umpire, so the spot must be set first. With the period's time up it
// only raises time_up and leaves the phase and carrier alone.
void call_throw_in() {
    if (period_time_up()) {
        match_state.globals.time_up = 1;
        return;
    }
    match_state.phases.restart = 1;
    set_match_phase(PHASE_THROW_IN_CALLED);
    set_ball_carrier(nullptr);
    block_ball_for_players();
    players::flag_players_by_ball_speed();
    // The umpire of the spot's wing takes the throw-in: the rules, and the throw itself, wait on him. Near
    // an end the other wing's umpire may stand nearer the spot, and the throw-in then waited for good.
    set_official_state(wing_boundary_umpire(match_state.mark.y), 32);
}

// The time_up test comes first and overrides the rest: the answer is then 0 even with a caption
// showing or in a listed phase.
int is_ball_dead() {
    if (match_state.globals.time_up != 0)
        return 0;
    if (caption_showing())
        return 1;
    const MatchBall& ball = match_state.ball;
    if ((ball.state & (BALL_AIMED_KICK | BALL_MOVING)) == (BALL_AIMED_KICK | BALL_MOVING))
        return 1;
    for (const PlayerRef holder : {match_state.roles.ball_carrier, match_state.roles.ball_official})
        if (const MatchPlayer* p = player_at(holder); p != nullptr && (p->flags & PLAYER_FLAG_ONE_SHOT) != 0)
            return 1;
    // The players' pending pick-up and ground kick come with their frame events.
    switch (match_state.phase) {
    case 4:
    case 36:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 47:
    case 48:
    case 49:
    case 56:
        return 1;
    default:
        return match_state.phase >= 59 && match_state.phase <= 73 ? 1 : 0;
    }
}

// At 3720 ticks a minute, 930 ticks are 15 seconds.
void set_kick_clock_short() {
    set_kick_clock(930);
}

// At the same rate, 1240 ticks are 20 seconds.
void set_kick_clock_long() {
    set_kick_clock(1240);
}

// Turns the kick over to the other side once the set kicker's deadline has passed, unless he is
// already kicking, his gauge is moving or the ball has left him.
void check_kick_deadline() {
    MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    // A gauge on the move (the meter rising or falling, the second stage filling) finishes by itself; one
    // opened and left alone must not hold the deadline off, or a human kicker could keep the ball for good.
    const KickMeter& gauge = hud_state.kick_meter;
    const bool gauge_moving =
        gauge.on != 0 && (gauge.mode != 0 || (gauge.second_stage != 0 && gauge.full == 0));
    if (kicker == nullptr || kicker->team_index < 0 || (kicker->flags & PLAYER_FLAG_KICKING) != 0 ||
        gauge_moving)
        return;
    // The kick is taken once the ball has left his foot, in the tick his kicking flag goes too.
    const BallRoles& roles = match_state.roles;
    if (roles.last_kicker == ref_of(*kicker) && roles.ball_carrier != ref_of(*kicker) &&
        roles.ball_official == NO_PLAYER)
        return;
    MatchTeam& team = match_state.teams[kicker->team_index];
    const MatchClock& clock = match_state.clock;
    const bool counting_up = (clock.flags & CLOCK_TIME_ON_PERIOD) != 0;
    // Once the regular time has run out the clock stands at zero while the ball is dead (unless time on
    // starts), so a deadline set below zero would never come: the ticks left past zero run out by
    // themselves instead, the deadline coming up a tick at a time.
    const bool standing = !counting_up && clock.clock < 1;
    // With a running clock, reaching the deadline exactly is not yet too late. With the clock
    // standing at 0 and a deadline of -530, each call adds one, so 530 calls bring it to 0 and the
    // next one penalises him.
    const bool passed = counting_up ? clock.clock > team.kick_deadline
                        : standing  ? team.kick_deadline >= 0
                                    : clock.clock < team.kick_deadline;
    if (!passed && standing)
        ++team.kick_deadline;
    if (!passed) {
        // Taken after the increment above, so it shrinks under a standing clock too. The warning's
        // 310 ticks are five seconds.
        const int32_t left =
            counting_up ? team.kick_deadline - clock.clock : clock.clock - team.kick_deadline;
        // The latch is the one every change of carrier clears, so each set kick is warned once.
        if (left <= 310 && match_state.phases.deadline_warning == 0) {
            match_state.phases.deadline_warning = 1;
            sound_events.schedule_sfx(12, 0, 101, 0);
        }
        return;
    }
    ++team.time_wasting_count;
    MarkPoint& mark = match_state.mark;
    mark.side_awarded = other_side(kicker->side);
    mark.side_penalised = kicker->side;
    place_set_shot_mark();
    // Only the low byte takes the new phase; the bits above it are kept.
    match_state.phases.saved_phase_word = (match_state.phases.saved_phase_word & ~0xFFu) | PHASE_FREE_KICK;
    award_free_kick(player_at(match_state.roles.man_on_mark), AWARD_KICK_DEADLINE);
}

// Only a player under a controller can breach, and only while pushing his stick towards the
// kicker: standing close with the stick centred is allowed. The man on the mark is exempt.
int is_breaching_protected_zone(const MatchPlayer& player) {
    const MarkPoint& mark = match_state.mark;
    const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    if (kicker == nullptr || player.controller == 0 || player.side == mark.side_awarded ||
        ref_of(player) == match_state.roles.man_on_mark)
        return 0;
    const int32_t bx = whole(match_state.ball.x);
    const int32_t by = whole(match_state.ball.y);
    if (octagonal_distance(player.x - bx, player.y - by) > 5120)
        return 0;
    const int32_t goal_x = mark.side_awarded == 2 ? GOAL_LINE_X : -GOAL_LINE_X;
    const uint8_t to_goal = angle_to(goal_x - mark.x, -mark.y);
    const uint8_t to_player = angle_to(player.x - mark.x, player.y - mark.y);
    // Bearings are bytes, 256 to a turn, so 64 is a quarter turn and the half circle from the mark
    // towards the goal is exempt. With side 2 awarded and the mark at (0, 0), a player at (500, 0)
    // is let off, while one at (-500, 0) differs by 128 and is tested further.
    if (angle_difference(to_goal, to_player) < 64)
        return 0;
    if (octagonal_distance(player.x - kicker->x, player.y - kicker->y) > 768)
        return 0;
    // Controllers are numbered from 1 and the records from 0.
    const int index = static_cast<int>(player.controller) - 1;
    if (index < 0 || index >= platform::CONTROLLER_COUNT)
        return 0;
    const platform::ControllerState& stick = platform::controllers.records[index];
    if (stick.dir_x == 0 && stick.dir_y == 0)
        return 0;
    const uint8_t to_kicker = angle_to(kicker->x - player.x, kicker->y - player.y);
    // The stick may point up to 32 units, an eighth of a turn, either side of the kicker.
    return angle_difference(static_cast<uint8_t>(stick.dir_facing), to_kicker) <= 32 ? 1 : 0;
}

// Checks the players linked to each controller. A team with more than one controller is exempt
// from the penalty.
void breach_scan() {
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
        for (const platform::PlayerRef ref : platform::controllers.records[c].players) {
            MatchPlayer* player = player_at(static_cast<PlayerRef>(ref));
            if (player == nullptr || player->team_index < 0 || is_breaching_protected_zone(*player) == 0 ||
                match_state.teams[player->team_index].controller_count > 1)
                continue;
            MarkPoint& mark = match_state.mark;
            mark.side_awarded = other_side(player->side);
            mark.side_penalised = player->side;
            mark.offender = ref_of(*player);
            place_set_shot_mark();
            match_state.phases.saved_phase_word =
                (match_state.phases.saved_phase_word & ~0xFFu) | PHASE_FREE_KICK;
            award_free_kick(nullptr, AWARD_PROTECTED_ZONE);
            break;
        }
    }
}

// Returns 1 when play_on is already set, the ball has left the set kicker, he is more than 1024
// from the mark in ai_state 11, or a computer kicker chooses to play on. That choice is weighed
// only when the ai_state 11 test fails.
int check_play_on() {
    MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    if (kicker == nullptr)
        return 0;
    const MarkPoint& mark = match_state.mark;
    PhaseState& phases = match_state.phases;
    // A kicker who has already kicked or handballed the ball away has played on, however he chose to.
    const BallRoles& roles = match_state.roles;
    bool called =
        phases.play_on != 0 || (roles.last_kicker == roles.set_kicker &&
                                roles.ball_carrier != roles.set_kicker && roles.ball_official == NO_PLAYER);
    bool by_choice = false;
    if (kicker->ai_state == 11 && octagonal_distance(kicker->x - mark.x, kicker->y - mark.y) > 1024) {
        called = true;
        MatchPlayer* marker = player_at(match_state.roles.man_on_mark);
        if (marker != nullptr && marker->anim_index != ANIM_IDLE)
            players::set_player_anim(*marker, ANIM_MARK_SPOIL_FINISH, 0, 6.0);
    } else if (kicker->team_index >= 0 && !team_is_human(match_state.teams[kicker->team_index]) &&
               kicker->controller == 0) {
        const teams::PlayerRecord* record = teams::player_record(kicker->record);
        const int32_t kicking = record != nullptr ? teams::rating_word(*record, 20) : 0;
        // The rating stretches the range from 7680 at 0 to 12800 at 255; 128 gives 10250. A
        // missing record counts as 0.
        const int32_t range = 7680 + kicking * 5120 / 255;
        bool opponent_near = false;
        for (int slot = 0; slot < used_team_slots(); ++slot) {
            const MatchPlayer& o = team_player(1 - kicker->team_index, slot);
            if (o.off_field == 0 && octagonal_distance(o.x - mark.x, o.y - mark.y) <= 1280)
                opponent_near = true;
        }
        // The computer keeps the set kick if it is in scoring range, an opponent is within 1280 of
        // the mark, or the mark lies outside the field.
        if (players::is_in_scoring_range(*kicker, range, mark.x, mark.y) == 0 && !opponent_near &&
            inside_field(mark.x, mark.y) != 0)
            by_choice = true;
    }
    if (!called && !by_choice)
        return 0;
    // A kicker found off his mark, or without the ball, skips this block on the first call, which
    // sets play_on below; a later call can enter through that flag. A kick under way keeps its
    // phase here.
    if (by_choice || phases.play_on != 0) {
        kicker->flags = static_cast<uint16_t>(kicker->flags & ~0x1000);
        if ((match_state.ball.state & BALL_MOVING) == 0 && (lfsr_random() & 3) == 0)
            commentary_events.play_commentary(76, kicker->team_index, kicker->guernsey, -1, -1, 1);
        if ((kicker->flags & PLAYER_FLAG_KICKING) == 0)
            set_match_phase(PHASE_OPEN_PLAY);
    }
    phases.play_on = 1;
    if (match_state.phase == PHASE_MARK) {
        set_official_state(FIELD_UMPIRE, 20);
        set_match_phase(PHASE_OPEN_PLAY);
    }
    return 1;
}

// A request stays pending while another caption shows, but is cleared before start_caption_held is
// asked, so a refusal there drops it.
void show_score_caption() {
    if (caption_showing())
        return;
    match_state.globals.score_caption_requested = 0;
    if (hud_events.start_caption_held(3) == 0)
        return;
    char lines[2][CAPTION_TEXT_CHARS + 1];
    int32_t prefix[2];
    int32_t width[2];
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const teams::TeamRecord* club = teams::team_record(match_state.teams[t].db_team);
        const char* name = base::get_language_string(club != nullptr ? club->index : 0);
        std::snprintf(lines[t], sizeof lines[t], "%s ", name);
        prefix[t] = gfx2d::get_string_width(lines[t]);
        char score[12];
        hud_events.number_to_text(match_state.teams[t].score, score);
        std::strncat(lines[t], score, sizeof lines[t] - std::strlen(lines[t]) - 1);
        width[t] = gfx2d::get_string_width(lines[t]);
    }
    const bool full_screen = gfx2d::screen_info.width == 640;
    const int32_t box_width = full_screen ? 463 : 230;
    const int32_t box_x = full_screen ? 100 : 49;
    const int32_t y = full_screen ? 413 : 166;
    const int32_t height = gfx2d::get_string_height("Very silly indeed");
    // The wider line goes on top and is centred; equal widths put team 1 first.
    const int first = width[0] > width[1] ? 0 : 1;
    const int second = 1 - first;
    const int32_t x1 = (box_width - width[first]) / 2 + box_x;
    hud_events.set_message_line(x1, y, lines[first], 0);
    // Lines the two scores up in one column. In the 463 box at 100, with widths 200 and 150 and
    // prefixes 170 and 130, the lines start at 231 and 271 and both scores at 401.
    hud_events.set_message_line(x1 + prefix[first] - prefix[second], y + height, lines[second], 1);
}

// Forcing skips only the request test. The kick meter still holds the caption back, and a pending
// request then survives for a later call.
void update_score_caption(int32_t force) {
    if (force == 0 && match_state.globals.score_caption_requested != 1)
        return;
    if (hud_state.kick_meter.on != 0)
        return;
    show_score_caption();
}

// The period flags choose the destination: with 1 or 4 set the players take their team's formation
// table positions and the listed ones are barred from the ball; otherwise they head for the points
// worked out below.
void team_ai_walk_off() {
    const MatchConditions& conditions = match_state.conditions;
    const bool first_or_third = (match_state.clock.flags & (1 | 4)) != 0;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < used_team_slots(); ++slot) {
            MatchPlayer& player = team_player(t, slot);
            if (player.off_field != 0 || (player.flags2 & 0x800) != 0)
                continue;
            player.busy = 0;
            player.fight_opponent = NO_PLAYER;
            if (first_or_third) {
                order_to_table_position(player, FORMATION_TABLE_REF + static_cast<DataRef>(t));
            } else {
                const int16_t x = static_cast<int16_t>(player.side == 2 ? -256 : 256);
                // A side 1 player at x -600 is sent to (256, 25088), one at x 300 to (256,
                // race_point_y).
                const int16_t y = std::abs(player.x) >= 512 ? 25088 : clamp16(conditions.race_point_y);
                post_order(player, 27, 0, 0, x, y, 255);
            }
        }
    }
    if (first_or_third) {
        const PlayerLists& lists = match_state.lists;
        for (int i = 0; i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i)
            if (MatchPlayer* player = player_at(lists.player_array[i]))
                player->cannot_take_ball = 1;
    }
}

// Answers 0 while leaving is already under way, a view transition runs or replay_control is other
// than -1, so input then has no effect here.
int should_leave_match() {
    constexpr uint32_t leaving = MATCH_FLAG_END_LOOP | MATCH_FLAG_LEAVE_MENU | MATCH_FLAG_LEAVE_ABANDON;
    if ((match_state.clock.flags & leaving) != 0 || match_state.globals.leave_pending != 0 ||
        loop_events.view_transition_active() != 0 || match_state.conditions.replay_control != -1)
        return 0;
    if (platform::key_state_table[1] != 0) {
        const uint8_t phase = match_state.phase;
        int32_t& countdown = match_state.globals.stoppage_countdown;
        // In a break or stoppage the key only shortens the wait. Taking the minimum keeps a held
        // key from lengthening it: 400 becomes 61, while 30 stays 30.
        if (phase == PHASE_PERIOD_BREAK) {
            countdown = std::min(countdown, 61);
            return 0;
        }
        if (phase == PHASE_STOPPING_CODE_0 || phase == PHASE_STOPPING_CODE_2) {
            countdown = std::min(countdown, 93);
            return 0;
        }
        return 1;
    }
    // From the controllers, only the low four bits of the buttons and directions count.
    if (teams::game_type == 0) {
        for (const platform::ControllerState& record : platform::controllers.records)
            if ((record.buttons & 0x0F) != 0 || (record.directions & 0x0F) != 0)
                return 1;
        // Nobody's controller is on a side in a demo, so the keyboard's record is never refreshed:
        // any key held ends it.
        for (const uint8_t key : platform::key_state_table)
            if (key != 0)
                return 1;
    }
    return 0;
}

} // namespace orb::match
