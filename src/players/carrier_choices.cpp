/*
 * Decides what a man with the ball does next, and where others go when a kick is coming down.
 * update_shot_chances lists the carrier's targets with their bearings; the handball and kick
 * choosers walk those lists, score each team-mate and post the best as an order, so the lists have
 * to be refreshed before they run. The set-kick chooser refreshes them itself and leaves its
 * result in the shared AI state instead of posting an order. Ratings, the difficulty setting and
 * random draws shape the scores and the errors in direction. Side 2 attacks toward positive x and
 * side 1 toward negative x, and the geometry throughout depends on that.
 */
#include "players/carrier_choices.h"

#include <cmath>
#include <cstdlib>

#include "match/ball.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/setup.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/locomotion.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "presentation/hud.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

// Readers stop at the first entry whose target is NO_PLAYER, so entries have to be packed from the
// front without gaps.
ShotLists shot_lists;

namespace {

constexpr int32_t GOAL_LINE = 24562;
constexpr int32_t SCORING_WIDTH = 1792;
// Measured from the centre, this leaves the last 24562 - 11762 = 12800 units before a side's own
// goal line as its defensive end.
constexpr int32_t DEFENSIVE_END = 11762;
constexpr int32_t NEAR_GOAL = 5120;
constexpr uint16_t KIND_HANDBALL = 18;
constexpr uint16_t KIND_HANDBALL_PAST = 30;
constexpr uint16_t KIND_STANDING_MATE = 32;
constexpr uint16_t KIND_NORMAL = 36;
constexpr uint16_t KIND_CONTESTED = 40;
constexpr uint32_t ANIM_BOUNCE = 193;
constexpr uint32_t ANIM_HANDBALL = 16;

int32_t difficulty() {
    return teams::match_settings.difficulty;
}

bool human_driven(const MatchPlayer& p) {
    return (p.flags & match::PLAYER_FLAG_HUMAN) != 0;
}

// x measured toward the goal the player attacks.
int32_t forward_of(const MatchPlayer& p, int32_t dx) {
    return p.side == 2 ? dx : -dx;
}

bool in_attacking_half(const MatchPlayer& p) {
    // The centre line itself, x = 0, belongs to neither side's attacking half.
    return p.side == 2 ? p.x >= 1 : p.x < 0;
}

bool in_defensive_end(const MatchPlayer& p) {
    return p.side == 2 ? p.x < -DEFENSIVE_END : p.x > DEFENSIVE_END;
}

int32_t crowding(const MatchPlayer& p, const match::GridStep* steps) {
    return static_cast<int32_t>(match::grid_path_count(p, steps, 1) & 0x27FF);
}

// The step list ahead of a man by his facing octant.
const match::GridStep* octant_steps(uint16_t facing) {
    // Adding 16 rounds to the nearest multiple of 32, and the mask wraps the top of the circle.
    // Facing 50 gives 66 >> 5 = 2, the list for 64; facing 250 gives 8, which wraps to 0. Octants
    // 0 and 4 have no list of their own here and use the ring.
    switch (((facing + 16) >> 5) & 7) {
    case 1:
        return match::kick_steps_32;
    case 2:
        return match::kick_steps_64;
    case 3:
        return match::kick_steps_96;
    case 5:
        return match::kick_steps_160;
    case 6:
        return match::kick_steps_192;
    case 7:
        return match::kick_steps_224;
    default:
        return match::ring_steps;
    }
}

bool moving(const MatchPlayer& p) {
    // Only the whole parts of the velocity are read; the 16-bit fractions do not count as
    // movement.
    return p.vel_x != 0 || p.vel_y != 0;
}

int32_t signed_step(int32_t a, int32_t b) {
    // Taking the difference in 8 bits gives the short way round the circle: 10 against 250 is
    // -240, which becomes 16. The result lies between -128 and 127.
    return static_cast<int8_t>(static_cast<uint8_t>(a - b));
}

bool is_opponent(const MatchPlayer& a, const MatchPlayer& b) {
    // Opposition is judged by side, and officials are ruled out first so that they do not count as
    // opponents.
    return !match::is_official(b) && b.side != a.side;
}

} // namespace

int32_t player_rating_word(const MatchPlayer& player, int word) {
    const teams::PlayerRecord* record = teams::player_record(player.record);
    // A man without a record rates 0, so the scores and ranges built on this still work, at their
    // lowest.
    return record != nullptr ? teams::rating_word(*record, word) : 0;
}

int32_t attacked_goal_x(const MatchPlayer& player) {
    return player.side == 2 ? GOAL_LINE : -GOAL_LINE;
}

int32_t kicking_range(const MatchPlayer& player) {
    // Ratings from 0 to 255 spread the range from 7680 to 12800, and a human gets 1280 more. A
    // rating of 128 gives 2570 + 7680 = 10250.
    return player_rating_word(player, 20) * 5120 / 255 + 7680 + (human_driven(player) ? 1280 : 0);
}

int is_in_scoring_range(MatchPlayer& player, int32_t range, int32_t x, int32_t y) {
    const int32_t gx = attacked_goal_x(player);
    if (match::octagonal_distance(gx - x, -y) >= range)
        return 0;
    // In front of goal distance alone decides. Wider than 1792 from the centre line, the goal must
    // also lie within 50 of straight ahead, about 70 degrees, which rules out shots from near the
    // goal line at the side.
    if (std::abs(y) > SCORING_WIDTH) {
        const uint8_t straight = player.side == 2 ? 64 : 192;
        if (match::angle_difference(match::angle_to(gx - x, -y), straight) > 50)
            return 0;
    }
    return 1;
}

void update_shot_chances() {
    // The lists are emptied before the early returns, so with no carrier, or an official holding
    // the ball, the choosers find nothing instead of the last carrier's targets.
    shot_lists = ShotLists{};
    MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier);
    if (carrier == nullptr || match::is_official(*carrier))
        return;
    int kicks = 0;
    int handballs = 0;
    const int32_t range = kicking_range(*carrier);
    // The goal goes in first, so a full list of team-mates cannot crowd it out.
    if (is_in_scoring_range(*carrier, range, carrier->x, carrier->y) != 0) {
        shot_lists.kick[kicks++] = {TARGET_GOAL,
                                    match::angle_to(attacked_goal_x(*carrier) - carrier->x, -carrier->y), 0};
    }
    const int32_t reach = (carrier->flags2 & match::FLAGS2_HELD) != 0 ? 1280 : 2560;
    match::MatchTeam* team = match::team_at(carrier->team);
    if (team == nullptr)
        return;
    for (int slot = 0; slot < match::used_team_slots() && slot < match::FIELD_POSITIONS; ++slot) {
        MatchPlayer& mate = team->players[slot].player;
        if (&mate == carrier || mate.off_field != 0)
            continue;
        const int32_t d = match::octagonal_distance(mate.x - carrier->x, mate.y - carrier->y);
        // A team-mate closer than 512 is left out of both lists.
        if (d < 512)
            continue;
        const uint8_t a = match::angle_to(mate.x - carrier->x, mate.y - carrier->y);
        const match::PlayerRef ref = match::ref_of(mate);
        // The bearing runs from the carrier to the mate, so a facing more than 99 away from it
        // means the mate is looking back toward him. Such a man may be 1024 farther off: a free
        // carrier reaches 2048 normally and 3072 to him, a held one 768 and 1792. Once a list is
        // full, later slots are dropped.
        if (handballs < SHOT_LIST_LENGTH &&
            (d <= reach - 512 ||
             (d <= reach + 512 && match::angle_difference(static_cast<uint8_t>(mate.facing), a) > 99)))
            shot_lists.handball[handballs++] = {ref, a, 0};
        // The upper limit works out as the range plus 2560, so a mate somewhat beyond the kicker's
        // range is still listed and left to the scoring.
        if (kicks < SHOT_LIST_LENGTH && d >= 4096 && d <= range - 7680 + 10240)
            shot_lists.kick[kicks++] = {ref, a, 0};
    }
}

int16_t kick_target_score(MatchPlayer& carrier, MatchPlayer& mate, uint16_t& kind, int32_t range,
                          int32_t angle) {
    // The kind is set before any return, so the caller gets a valid one even with a refusal. Low
    // results such as 0 to 3 come from early exits, and the callers take a mate only when his
    // score is above 0.
    kind = KIND_NORMAL;
    int32_t s = 4 * player_rating_word(carrier, 20) + player_rating_word(carrier, 22) / 2 +
                player_rating_word(carrier, 21);
    const int32_t d = match::octagonal_distance(mate.x - carrier.x, mate.y - carrier.y);
    // A mate beyond the range by less than 3840 loses the credit for ratings and starts from 1;
    // ground gained toward goal can still lift him.
    if (d > range && d < range + 3840)
        s = 1;
    const int32_t dx = forward_of(carrier, mate.x - carrier.x);
    if (dx < 0) {
        // Kicking backwards is refused unless the carrier is within 5120 of the goal he attacks,
        // which for side 2 means x of at least 19442.
        const bool near_goal =
            carrier.side == 2 ? carrier.x >= GOAL_LINE - NEAR_GOAL : carrier.x <= -(GOAL_LINE - NEAR_GOAL);
        if (!near_goal)
            return 0;
    } else {
        // Ground gained counts one point for each 16 units, so a mate 3200 further forward adds
        // 200.
        s += dx / 16;
    }
    // A target 64 or more off his facing, a quarter turn, is worth a bare 1; inside that, each
    // step of turn costs one point.
    const int32_t a = std::abs(signed_step(carrier.facing, angle));
    if (a > 63)
        return 1;
    s -= a;
    const int32_t g = crowding(mate, match::ring_steps);
    if (!moving(mate)) {
        // A standing mate with nobody around him gets a kind of his own and no deduction. With men
        // around him he is dismissed with 2 outside his attacking half, and inside it loses 8 a
        // count.
        if (g == 0) {
            kind = KIND_STANDING_MATE;
        } else if (!in_attacking_half(mate)) {
            return 2;
        } else {
            s -= 8 * g;
            kind = KIND_CONTESTED;
        }
    } else {
        s -= 8 * g;
        // For a moving mate the ground ahead of him is checked as well as the ring around him,
        // since that is where he will meet the ball.
        const int32_t g2 = crowding(mate, octant_steps(mate.facing));
        if (g2 == 0) {
            if (d >= range / 4)
                match::lfsr_random();
        } else if (!in_attacking_half(mate)) {
            return 3;
        } else {
            s -= 8 * g2;
            kind = KIND_CONTESTED;
        }
    }
    // Out of his own defensive end, wide targets are favoured. A mate at y = 4000 adds 250, or
    // 1000 when the carrier is beyond 22002, within 2560 of his goal line.
    if (in_defensive_end(carrier))
        s += std::abs(carrier.x) > GOAL_LINE - 2560 ? std::abs(mate.y) / 4 : std::abs(mate.y) / 16;
    // A negative total becomes 4 and so 2 after the halving, which keeps a poor target available
    // when there is nothing better.
    if (s < 0)
        s = 4;
    return match::clamp16(s / 2);
}

int16_t handball_target_score(MatchPlayer& carrier, MatchPlayer& mate, uint16_t& kind, int32_t angle) {
    // This is written for each mate scored, even one refused below, so after a pass over the list
    // it names the last mate tried and not the best.
    carrier.target_player = match::ref_of(mate);
    const bool open_play = match_state.phase == 1;
    const AnimRecord& anim = anim_table[ANIM_HANDBALL];
    // Turns the handball's contact frame into the ticks until release; a contact frame of 6 gives
    // 12.4, rounded to 12. The mate is then carried forward that many ticks along his facing at
    // his present speed, and the pass is judged to that point.
    const int32_t t = static_cast<int32_t>(std::lround(anim.contact_frame * 3.1 * 2.0 / 3.0));
    const int32_t speed = match::player_speed(mate);
    const int32_t px = mate.x + match::sin_mul(static_cast<uint8_t>(mate.facing), t * speed);
    const int32_t py = mate.y + match::cos_mul(static_cast<uint8_t>(mate.facing), t * speed);
    // The ball leaves from his hand, not his feet.
    int32_t hand[3] = {};
    match::anim_contact_point(hand, carrier, ANIM_HANDBALL, anim.contact_frame);
    const int32_t hx = carrier.x + hand[0];
    const int32_t hy = carrier.y + hand[2];
    // The refusals below return codes from 0 to 7, and ai_carrier_handball treats a best of 7 or
    // less as no proper pass. A new refusal code must stay within that range.
    if (!open_play && (in_defensive_end(carrier) || !moving(mate)))
        return 0;
    kind = KIND_HANDBALL;
    int32_t s = player_rating_word(carrier, 21) + player_rating_word(carrier, 22) / 2 +
                4 * player_rating_word(carrier, 18);
    const int32_t dx = forward_of(carrier, px - hx);
    const int32_t d = match::octagonal_distance(px - hx, py - hy);
    if (!open_play && d < 1280)
        return 0;
    const uint8_t back = match::angle_to(carrier.x - mate.x, carrier.y - mate.y);
    // A mate facing back within 32 of the line to the carrier is refused when he is closer than
    // 1280, and at any distance outside phase 1.
    if (match::angle_difference(static_cast<uint8_t>(mate.facing), back) <= 32 && (d < 1280 || !open_play))
        return 0;
    const bool runs_back = moving(mate) && forward_of(carrier, mate.vel_x) < 0;
    // Passing backwards is limited. More than 1024 back to a man running back is refused, and
    // outside phase 1 so is any man running back or a pass of more than 256. Otherwise the ground
    // lost costs a point for each 16 units, so 800 back costs 50.
    if (dx < 0) {
        if (dx < -1024 && runs_back)
            return 0;
        if (!open_play && (runs_back || dx < -256))
            return 0;
        s -= std::abs(dx) / 16;
    } else {
        s += dx / 16;
    }
    if (crowding(mate, match::ring_steps) != 0 && mate.vel_x == 0)
        return 1;
    const int32_t a = std::abs(signed_step(carrier.facing, angle));
    if (a > 79)
        return 5;
    s -= a;
    const match::PlayerLists& lists = match_state.lists;
    // Starts at the second entry, passing over the man nearest the ball, and stops at the mate.
    // Only men listed before him can be in the way of the pass.
    for (int i = 1; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* other = match::player_at(lists.player_array[i]);
        if (other == nullptr || other == &mate)
            break;
        if (!is_opponent(carrier, *other))
            continue;
        const uint8_t bearing = match::angle_to(other->x - carrier.x, other->y - carrier.y);
        // An opponent within 32 of the pass line blocks it outright if he is no more than 768 from
        // the ball. Farther off, he changes the kind and costs 100 points, and the search ends
        // with him.
        if (match::angle_difference(bearing, static_cast<uint8_t>(angle)) <= 32) {
            if (other->ball_distance <= 768)
                return 6;
            kind = KIND_HANDBALL_PAST;
            s -= 100;
            break;
        }
    }
    const int32_t ahead = crowding(mate, octant_steps(mate.facing));
    if (ahead > 1)
        return 7;
    s -= 4 * ahead;
    // A total that falls below zero is reported as a refusal, so it cannot pass for the -1 with
    // which the caller starts.
    if (s < 0)
        return 7;
    return match::clamp16(s);
}

void ai_carrier_default_order(MatchPlayer& carrier) {
    const int32_t from_spot = match::octagonal_distance(carrier.x - match_state.bookkeeping.carrier_spot_x,
                                                        carrier.y - match_state.bookkeeping.carrier_spot_y);
    // Nothing is asked of the carrier until he is more than 3072 from the recorded spot.
    if (from_spot <= 3072)
        return;
    const match::MatchTeam* team = match::team_at(carrier.team);
    const bool forced =
        human_driven(carrier) && team != nullptr && match::team_options[team->index & 1].auto_bounce != 0;
    // With auto bounce on, a human carrier past 3840 goes into state 50 without any of the checks
    // below. Between 3072 and 3840 those checks still apply, so the bounce comes early if there is
    // room.
    if (forced && from_spot > 3840) {
        carrier.ai_state = 50;
        carrier.order_priority = 256;
        return;
    }
    if (crowding(carrier, octant_steps(carrier.facing)) != 0)
        return;
    int32_t hx = 0;
    int32_t hy = 0;
    int32_t hz = 0;
    // Takes the hand's position at the last frame of the bounce; the bound of 0 covers a clip with
    // no frames. The height comes back in hy, so it is hz that is added to y.
    get_anim_point(hx, hy, hz, carrier, ANIM_BOUNCE, std::max(0, anim_length_frames(ANIM_BOUNCE) - 1),
                   carrier.facing, 14);
    const int32_t fx = carrier.x + hx;
    const int32_t fy = carrier.y + hz;
    const int32_t hand_distance = match::octagonal_distance(hx, hz);
    const int32_t ax = carrier.x + match::sin_mul(static_cast<uint8_t>(carrier.facing), 512);
    const int32_t ay = carrier.y + match::cos_mul(static_cast<uint8_t>(carrier.facing), 512);
    // The point 512 ahead must be inside the field, or he would run out of it while bouncing.
    if (match::inside_field(match::clamp16(ax), match::clamp16(ay)) == 0)
        return;
    int32_t m = -1;
    const match::PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* other = match::player_at(lists.player_array[i]);
        if (other == nullptr || !is_opponent(carrier, *other) || human_driven(*other))
            continue;
        // Keeps the ball distance of the first computer-driven opponent in the list, the nearest
        // one; it stays at -1 when there is none. It has to be set before the break below, or a
        // distant first opponent would not be recorded.
        if (m < 0)
            m = other->ball_distance;
        if (other->ball_distance > 3072)
            break;
        // An opponent who is closer to the spot where the ball returns to the hand than the hand's
        // own reach plus 256 could get there, so no bounce is made.
        if (match::octagonal_distance(other->x - fx, other->y - fy) < hand_distance + 256)
            return;
    }
    if (m >= 0 && m < 768)
        return;
    if (forced) {
        carrier.ai_state = 50;
        carrier.order_priority = 256;
        return;
    }
    match::post_order(carrier, 50, 0, 0, carrier.x, carrier.y, 256);
}

void ai_carrier_handball(MatchPlayer& carrier, int32_t opponent_distance) {
    const bool held = (carrier.flags2 & match::FLAGS2_HELD) != 0;
    if (!human_driven(carrier) && match_state.globals.stoppage_countdown != 0)
        return;
    // A computer carrier who is not held looks for a handball only under pressure, with a crowding
    // ring set and an opponent within 2560.
    if (!held && !human_driven(carrier) &&
        (match_state.orders.crowding_ring == 0 || opponent_distance > 2560))
        return;
    // Starting below zero lets a score of 0 be recorded. The strict comparison in the loop keeps
    // the first of equal scores.
    int16_t best = -1;
    uint16_t best_kind = KIND_HANDBALL;
    match::PlayerRef best_target = match::NO_PLAYER;
    for (const ShotTarget& entry : shot_lists.handball) {
        if (entry.target == match::NO_PLAYER)
            break;
        MatchPlayer* mate = match::player_at(entry.target);
        if (mate == nullptr)
            continue;
        uint16_t kind = KIND_HANDBALL;
        const int16_t score = handball_target_score(carrier, *mate, kind, entry.angle);
        if (score > best) {
            best = score;
            best_kind = kind;
            best_target = entry.target;
        }
    }
    int16_t priority = best;
    int16_t x = 0;
    int16_t y = 0;
    if (best <= 7) {
        // With no proper pass he gets rid of the ball only when held or with an opponent inside
        // 512, and only in phase 1. A best of 1 to 7 still goes to that mate, at priority 10; with
        // 0 or less the ball goes into space.
        if ((opponent_distance >= 512 && !held) || match_state.phase != 1)
            return;
        priority = 10;
        if (best <= 0) {
            // Into space, toward the attacked goal.
            best_target = match::NO_PLAYER;
            best_kind = KIND_HANDBALL;
            // The spot lies 640 to 1663 ahead of him and between 511 to one side and 512 to the
            // other.
            const int32_t ox = 640 + static_cast<int32_t>(match::lfsr_random() & 1023);
            const int32_t oy = 512 - static_cast<int32_t>(match::lfsr_random() & 1023);
            x = match::clamp16(carrier.x + (carrier.side == 2 ? ox : -ox));
            y = match::clamp16(carrier.y + oy);
        }
    }
    if (best_target != match::NO_PLAYER) {
        const MatchPlayer* mate = match::player_at(best_target);
        x = mate->x;
        y = mate->y;
    }
    if (!held) {
        match::post_order(carrier, 22, best_target, best_kind, x, y, priority);
        return;
    }
    // A held man gets the ball away only while the knocked-over flag is set. With rating word 22
    // at 64 or more he also passes up three calls in four, on average; below 64 he releases it at
    // once.
    if ((carrier.flags2 & match::FLAGS2_KNOCKED_OVER) == 0)
        return;
    if (player_rating_word(carrier, 22) >= 64 && (match::lfsr_random() & 3) != 0)
        return;
    carrier.ai_state = 22;
    carrier.target_player = best_target;
    // In this state target_facing carries the kind of the handball, not a direction.
    carrier.target_facing = best_kind;
    carrier.target_x = x;
    carrier.target_y = y;
    carrier.order_priority = 10;
}

void order_carrier_fallback(MatchPlayer& carrier, MatchPlayer* opponent, int32_t opponent_distance) {
    if (match_state.globals.stoppage_countdown != 0)
        return;
    // Gives up when the opponent is in state 2 and is either closer than 128 or farther than 1536.
    // With no opponent, or one in another state, the distance does not matter.
    if (!((opponent_distance >= 128 && opponent_distance <= 1536) || opponent == nullptr ||
          opponent->ai_state != 2))
        return;
    const int32_t range = kicking_range(carrier);
    int16_t best = 0;
    uint16_t best_kind = KIND_NORMAL;
    match::PlayerRef best_target = match::NO_PLAYER;
    for (const ShotTarget& entry : shot_lists.kick) {
        if (entry.target == match::NO_PLAYER)
            break;
        // Shots at goal are not this function's business; the goal entry is passed over and the
        // mates after it are still scored.
        if (entry.target == TARGET_GOAL)
            continue;
        MatchPlayer* mate = match::player_at(entry.target);
        if (mate == nullptr)
            continue;
        uint16_t kind = KIND_NORMAL;
        const int16_t score = kick_target_score(carrier, *mate, kind, range, entry.angle);
        if (score > best) {
            best = score;
            best_kind = kind;
            best_target = entry.target;
        }
    }
    // Difficulty scales the score as a percentage: 340 at 50 gives 170. A score of 1 at 50 rounds
    // down to 0, and then no order is posted.
    const int32_t priority = best * difficulty() / 100;
    if (priority > 0 && best_target != match::NO_PLAYER) {
        const MatchPlayer* mate = match::player_at(best_target);
        match::post_order(carrier, 49, best_target, best_kind, mate->x, mate->y, match::clamp16(priority));
    }
}

void ai_carrier_kick_default(MatchPlayer& player) {
    // The aim is 2560 short of the goal line the player attacks, on the centre line. He kicks no
    // farther than that even when his range would allow it.
    const int32_t px = player.side == 2 ? 22002 : -22002;
    const int32_t distance =
        std::min(kicking_range(player), match::octagonal_distance(px - player.x, -player.y));
    const uint8_t direction =
        add_kick_direction_error(player, match::angle_to(px - player.x, -player.y), 0, 0);
    match::post_order(player, 18, 0, 32, match::clamp16(player.x + match::sin_mul(direction, distance)),
                      match::clamp16(player.y + match::cos_mul(direction, distance)), 1);
}

uint8_t add_kick_direction_error(MatchPlayer& player, uint8_t direction, int mode, int set_shot) {
    double e = 0;
    const match::MatchTeam* team = match::team_at(player.team);
    const match::MatchTeam* other = team != nullptr ? match::team_at(team->opponent) : nullptr;
    const bool human = team != nullptr && match::team_is_human(*team);
    const bool other_human = other != nullptr && match::team_is_human(*other);
    if (mode != 0) {
        e = static_cast<int32_t>(match::lfsr_random() & 255) - player_rating_word(player, 18);
    } else if (set_shot != 0) {
        // The set-shot error grows with the angle and the distance. At y = 2560 and x = 16384 with
        // rating 160 and a draw of 8 it is 10 + 32 - 20 - 8 = 14, cut to 7. A human's is reduced
        // by half of what the difficulty lacks to 100. This branch returns by itself, so the
        // adjustments further down do not touch it.
        int32_t v = std::abs(player.y) / 256 + (24576 - std::abs(player.x)) / 256 -
                    player_rating_word(player, 20) / 8 - static_cast<int32_t>(match::lfsr_random() & 15);
        if (human)
            v -= (100 - difficulty()) / 2;
        if (v <= 0)
            return direction;
        v = std::min(v, 7);
        return (match::lfsr_random() & 1) != 0 ? static_cast<uint8_t>(direction + v)
                                               : static_cast<uint8_t>(direction - v);
    } else {
        // A rating of 200 gives a spread from -20 to 43, and anything at or below zero is a
        // perfectly straight kick.
        e = static_cast<int32_t>(match::lfsr_random() & 63) - player_rating_word(player, 20) / 4 + 30;
    }
    // The first case helps a human facing a computer team while difficulty is below 30, and above
    // that it makes the computer more accurate. The second takes a quarter of what difficulty
    // lacks to 80 off a human's error, so 40 takes off 10.
    if (!human && other_human)
        e += (30 - difficulty()) / static_cast<int32_t>((match::lfsr_random() & 3) + 1);
    else if (human && !other_human)
        e -= (80 - difficulty()) / 4;
    if (e <= 0)
        return direction;
    e /= 4;
    // After the quartering, an error of 43 becomes a turn of 11. Turns are held to 32 or 33, an
    // eighth of a circle, and the cast to 8 bits wraps them past 0 or 255.
    int32_t turn = static_cast<int32_t>(std::lround(e));
    if (e > 32)
        turn = 32 + static_cast<int32_t>(match::lfsr_random() & 1);
    return (match::lfsr_random() & 1) == 0 ? static_cast<uint8_t>(direction - turn)
                                           : static_cast<uint8_t>(direction + turn);
}

void send_drop_point_guards() {
    const match::MatchBall& ball = match_state.ball;
    if ((ball.state & (match::BALL_MOVING | match::BALL_AIMED_KICK)) == 0)
        return;
    if (match::inside_field(ball.landing_x, ball.landing_y) == 0)
        return;
    const uint8_t phase = match_state.phase;
    const int per_side = (phase == 60 || phase == 62 || phase == 68 || phase == 70) ? 1 : 2;
    int needed[2] = {per_side, per_side};
    const match::PlayerLists& lists = match_state.lists;
    const MatchPlayer* nearest_of_side[2] = {nullptr, nullptr};
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        const MatchPlayer* p = match::player_at(lists.by_aim[i]);
        // The list runs outwards from the landing point, so the first man found for a side is its
        // nearest. This is worked out for both sides beforehand because each guard's position
        // depends on how close the other side is.
        if (p != nullptr && !match::is_official(*p) && p->off_field == 0 && (p->side == 1 || p->side == 2) &&
            nearest_of_side[p->side - 1] == nullptr)
            nearest_of_side[p->side - 1] = p;
    }
    // The bearing from the landing point back to the ball. Adding along it moves a man to the
    // ball's side of the drop, and subtracting moves him beyond it.
    const uint8_t a = match::angle_to(ball.x / 65536 - ball.landing_x, ball.y / 65536 - ball.landing_y);
    // Once both sides have their guards nobody further down the list is sent.
    for (int i = 0;
         i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS && (needed[0] > 0 || needed[1] > 0);
         ++i) {
        MatchPlayer* p = match::player_at(lists.by_aim[i]);
        if (p == nullptr || match::is_official(*p) || p->off_field != 0 ||
            (p->flags2 & match::FLAGS2_HELD) != 0 || match::player_cannot_act(*p) != 0)
            continue;
        // Ends the search at a distance of 65280, which keeps the priority 254 - distance / 256
        // from going below zero. Men who are held or cannot act were skipped above without using
        // up a place.
        if (p->aim_distance / 256 > 254)
            break;
        if (p->side != 1 && p->side != 2)
            continue;
        const int side = p->side - 1;
        if (needed[side] <= 0)
            continue;
        --needed[side];
        const int16_t priority = static_cast<int16_t>(254 - p->aim_distance / 256);
        int32_t x = ball.landing_x;
        int32_t y = ball.landing_y;
        const MatchPlayer* other = nearest_of_side[1 - side];
        const int team = p->team_index & 1;
        const MatchPlayer* ahead = nullptr;
        // With no opponent within 1792 of the drop he can wait 512 beyond it, with the ball coming
        // toward him.
        if (other == nullptr || other->aim_distance > 1792) {
            x -= match::sin_mul(a, 512);
            y -= match::cos_mul(a, 512);
        } else if (p->aim_distance <= 1024 &&
                   (ahead = match::player_at(match::player_ahead(*p))) != nullptr &&
                   ahead->aim_distance <= 1024) {
            // He and the man ahead of him are both within 1024, so he holds his ground instead of
            // running into the same spot.
            x = p->x;
            y = p->y;
        } else if (match_state.ai.first_guard[team] == 0) {
            x += match::sin_mul(a, 256);
            y += match::cos_mul(a, 256);
            match_state.ai.first_guard[team] = 1;
        } else if (match_state.ai.second_guard[team] == 0) {
            const uint8_t sidewards = static_cast<uint8_t>(p->side == 2 ? a + 64 : a - 64);
            x += -match::sin_mul(a, 704) + match::sin_mul(sidewards, 256);
            y += -match::cos_mul(a, 704) + match::cos_mul(sidewards, 256);
            match_state.ai.second_guard[team] = 1;
        } else {
            // Both values are dropped, but the calls move the random sequence on, so removing them
            // would change later results.
            match::lfsr_random();
            match::lfsr_random();
            int32_t mx = 0;
            int32_t my = 0;
            marking_offset(team, p->position, mx, my);
            x += 2 * mx;
            y += 2 * my;
        }
        match::post_order(*p, 5, 0, 0, match::clamp16(x), match::clamp16(y), priority);
    }
}

namespace {

void point_along(int32_t x, int32_t y, uint8_t direction, int32_t distance, int16_t& out_x, int16_t& out_y) {
    out_x = match::clamp16(x + match::sin_mul(direction, distance));
    out_y = match::clamp16(y + match::cos_mul(direction, distance));
}

} // namespace

void ai_choose_shot_or_pass() {
    match::AiGlobals& ai = match_state.ai;
    // The target and kind are reset first, so an early return leaves no target from an earlier set
    // kick. The aim point is not reset and keeps its old value when there is no kicker.
    ai.set_shot_target = match::NO_PLAYER;
    ai.set_shot_kind = KIND_NORMAL;
    MatchPlayer* kicker = match::player_at(match_state.roles.set_kicker);
    if (kicker == nullptr || match::is_official(*kicker))
        return;
    const int32_t mx = match_state.mark.x;
    const int32_t my = match_state.mark.y;
    const int32_t range = kicking_range(*kicker);
    const uint8_t to_goal = match::angle_to(attacked_goal_x(*kicker) - mx, -my);
    // A kicker within range shoots, and returns before any pass is looked at and before the
    // special cases for phase 6 and his own goal end.
    if (is_in_scoring_range(*kicker, range, mx, my) != 0) {
        const uint8_t direction = add_kick_direction_error(*kicker, to_goal, 0, 1);
        point_along(mx, my, direction, range, ai.set_shot_x, ai.set_shot_y);
        return;
    }
    update_shot_chances();
    int16_t best = 0;
    for (const ShotTarget& entry : shot_lists.kick) {
        if (entry.target == match::NO_PLAYER)
            break;
        MatchPlayer* mate = entry.target != TARGET_GOAL ? match::player_at(entry.target) : nullptr;
        // The goal entry arrives here as null as well and is skipped, because a shot has already
        // been ruled out.
        if (mate == nullptr)
            continue;
        uint16_t kind = KIND_NORMAL;
        const int16_t score = kick_target_score(*kicker, *mate, kind, range, entry.angle);
        if (score > best) {
            best = score;
            ai.set_shot_target = entry.target;
            ai.set_shot_kind = kind;
            ai.set_shot_x = mate->x;
            ai.set_shot_y = mate->y;
        }
    }
    if (ai.set_shot_target == match::NO_PLAYER) {
        // No mate scored above 0, so he kicks the full range toward goal without a target.
        ai.set_shot_kind = KIND_CONTESTED;
        point_along(mx, my, to_goal, range, ai.set_shot_x, ai.set_shot_y);
    }
    if (match_state.phase == 6) {
        // In phase 6, three times in four the choice above is replaced by a long kick without a
        // target. Its direction is 32 to 95 for side 2, around straight ahead at 64, and 160 to
        // 223 for side 1.
        if ((match::lfsr_random() & 3) != 0) {
            const uint8_t direction =
                static_cast<uint8_t>((kicker->side == 2 ? 32 : 160) + (match::lfsr_random() & 63));
            ai.set_shot_target = match::NO_PLAYER;
            ai.set_shot_kind = KIND_CONTESTED;
            point_along(mx, my, direction, range + 2560, ai.set_shot_x, ai.set_shot_y);
        }
        return;
    }
    const bool own_goal_end = kicker->side == 2 ? kicker->x <= -(GOAL_LINE - NEAR_GOAL + 1)
                                                : kicker->x >= GOAL_LINE - NEAR_GOAL + 1;
    // Within about 5120 of his own goal line, one time in four he clears it long toward the far
    // goal, between 4 to one side and 3 to the other, and 1280 beyond his range.
    if (own_goal_end && (match::lfsr_random() & 3) == 0) {
        const uint8_t direction = static_cast<uint8_t>(to_goal - 4 + (match::lfsr_random() & 7));
        ai.set_shot_target = match::NO_PLAYER;
        ai.set_shot_kind = KIND_STANDING_MATE;
        point_along(mx, my, direction, range + 1280, ai.set_shot_x, ai.set_shot_y);
    }
}

void choose_kick_aim(MatchPlayer& player, int mode) {
    const int32_t meter = presentation::hud_state.kick_meter.mode;
    if (meter == 1 || meter == -2)
        return;
    match::AiGlobals& ai = match_state.ai;
    int32_t range = kicking_range(player);
    if (mode == 0) {
        const uint8_t a = match::angle_to(attacked_goal_x(player) - player.x, -player.y);
        // Short of the end walls.
        while (range > 0 && std::abs(player.x + match::sin_mul(a, range)) > 29682)
            range -= 1280;
        range = std::max(range, 0);
        point_along(player.x, player.y, a, range, player.aim_x, player.aim_y);
        ai.aim_angle = a;
        ai.aim_distance = match::hypot_int(player.aim_x - player.x, player.aim_y - player.y);
        return;
    }
    if (mode != 1 && mode != 2)
        return;
    const int32_t mx = match_state.mark.x;
    const int32_t my = match_state.mark.y;
    const int32_t bx = match_state.ball.x >> 16;
    const int32_t by = match_state.ball.y >> 16;
    const int32_t a = match::angle_to(player.aim_x - mx, player.aim_y - my);
    match::MatchTeam* team = match::team_at(player.team);
    if (team == nullptr)
        return;
    // The candidate nearest round from the aim in the mode's direction, and the one to wrap to.
    MatchPlayer* next = nullptr;
    int32_t next_angle = 0;
    int32_t next_distance = 0;
    MatchPlayer* wrap = nullptr;
    int32_t wrap_angle = 0;
    int32_t wrap_distance = 0;
    // Candidates are ordered by bearing, with distance settling equal bearings. Mode 1 takes
    // rising bearings and the farther man first, mode 2 the exact reverse, so the two modes step
    // through the same ring in opposite directions.
    auto better = [mode](int32_t angle, int32_t distance, int32_t than_angle, int32_t than_distance,
                         bool smallest) {
        if (angle != than_angle)
            return smallest ? angle < than_angle : angle > than_angle;
        return mode == 1 ? distance > than_distance : distance < than_distance;
    };
    for (int slot = 0; slot < match::used_team_slots() && slot < match::FIELD_POSITIONS; ++slot) {
        MatchPlayer& mate = team->players[slot].player;
        // The present target is left out. The comparison below accepts a bearing equal to the
        // aim's, so without this the aim would stay on him.
        if (&mate == &player || mate.off_field != 0 || match::ref_of(mate) == player.aim_target)
            continue;
        const int32_t to_ball = match::octagonal_distance(mate.x - bx, mate.y - by);
        if (to_ball < 2560 || to_ball >= range)
            continue;
        // Men behind the mark, as the player attacks, are not offered; one level with it is.
        if (player.side == 2 ? mate.x < mx : mate.x > mx)
            continue;
        const int32_t angle = match::angle_to(mate.x - mx, mate.y - my);
        const bool ahead = mode == 1 ? angle >= a : angle <= a;
        if (ahead && (next == nullptr || better(angle, to_ball, next_angle, next_distance, mode == 1))) {
            next = &mate;
            next_angle = angle;
            next_distance = to_ball;
        }
        // Tracks the far end of the ring regardless of the present aim. With mates at 20, 70 and
        // 90, mode 1 moves an aim of 60 to 70, while an aim of 100 has nobody beyond it and wraps
        // to 20.
        if (wrap == nullptr || better(angle, to_ball, wrap_angle, wrap_distance, mode == 1)) {
            wrap = &mate;
            wrap_angle = angle;
            wrap_distance = to_ball;
        }
    }
    MatchPlayer* chosen = next != nullptr ? next : wrap;
    // With no candidate the player's aim and the shared values are left as they were.
    if (chosen == nullptr)
        return;
    player.aim_target = match::ref_of(*chosen);
    player.aim_x = chosen->x;
    player.aim_y = chosen->y;
    ai.aim_distance = match::hypot_int(chosen->x - mx, chosen->y - my);
    ai.aim_angle = match::angle_to(chosen->x - mx, chosen->y - my);
}

} // namespace orb::players
