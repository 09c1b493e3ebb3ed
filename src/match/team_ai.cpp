/*
 * Gives the players their orders for the current match phase. dispatch_team_ai picks one handler
 * by match_state.phase; the handlers mostly walk the list of active players, or the teams'
 * captains, and post an order with a code, a target point and a priority. Open play is the widest:
 * it first sends men at the carrier or ball target, then goes through the players one by one. The
 * pair phases share match_state.ai.pair, which team_ai_pair_up fills and team_ai_pair_scuffle
 * reads and clears. The toss phases share the captains, whose official_step moves the handshake on
 * from call to call.
 */
#include "match/team_ai.h"

#include <cstdlib>

#include "match/ball.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/interchange.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/set_plays.h"
#include "match/stoppages.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/carrier_choices.h"
#include "players/human_control.h"
#include "players/interception.h"
#include "players/locomotion.h"
#include "players/morale.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"

namespace orb::match {

// Starting spots as x, y, written for side 2; other users turn them through the centre by negating
// both values. Positions are taken modulo 24 before the lookup, so a number past the last row
// wraps to an earlier one.
const int32_t start_table[24][2] = {{-2048, 1536}, {-2048, 2048}, {-1792, 1280}, {-1792, 1536}, {-1792, 2048},
                                    {-1792, 2304}, {-1536, 1792}, {-1280, 2304}, {-1280, 2048}, {-1280, 1536},
                                    {-1024, 1792}, {-768, 1280},  {-768, 1536},  {-768, 2048},  {-768, 2304},
                                    {-1280, 1280}, {-512, 1536},  {-512, 1792},  {-512, 2048},  {-1792, 1792},
                                    {-1024, 1536}, {-2048, 1280}, {-1536, 2304}, {-1536, 1280}};

namespace {

// Not the top of the scale in spite of its name: orders here are also posted at 1200, 2255, 10000
// and 12000.
constexpr int16_t PRIORITY_HIGH = 255;
// Exclusive limit on the intercept_table distances that pressure_ball accepts for its extra men.
constexpr int32_t INTERCEPT_REACH = 12800;
constexpr uint32_t IDLE_ANIM = 0;
constexpr uint32_t ANIM_BACKSTEP = 312;
constexpr uint32_t ANIM_ON_GROUND = 313;
constexpr uint32_t ANIM_HANDSHAKE = 317;
constexpr uint32_t ANIM_ARGUE = 364;
constexpr int HAND_BONE = 14;
constexpr int ROLE_FOLLOWER = 12;

// The handles in player_array, nearest the ball first.
template <typename F> void for_each_listed(F&& f) {
    // A return inside the callback only moves on to the next player; there is no early exit, so a
    // callback that wants to stop must keep a flag of its own. Handles that resolve to no player
    // are passed over.
    const PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i)
        if (MatchPlayer* p = player_at(lists.player_array[i]); p != nullptr)
            f(*p);
}
template <typename F> void for_each_listed_reversed(F&& f) {
    // The index is signed and starts at the capped count less one, so an empty list starts at -1
    // and the loop body never runs.
    const PlayerLists& lists = match_state.lists;
    for (int i = std::min<int>(lists.player_array_count, MAX_ACTIVE_PLAYERS) - 1; i >= 0; --i)
        if (MatchPlayer* p = player_at(lists.player_array[i]); p != nullptr)
            f(*p);
}

bool is_field_player(const MatchPlayer& p) {
    return !is_official(p) && p.off_field == 0 && p.injured == 0 && (p.flags2 & FLAGS2_LEFT_OUT) == 0;
}

bool computer_player(const MatchPlayer& p) {
    return (p.flags & PLAYER_FLAG_HUMAN) == 0;
}

// The newest order in the queue, or null when the queue is empty or its count is out of range, so
// callers must test the pointer before reading the code.
const PlayerOrder* last_order(const MatchPlayer& p) {
    return p.order_count > 0 && p.order_count <= ORDER_QUEUE_LENGTH ? &p.orders[p.order_count - 1] : nullptr;
}

// True for a man of a computer team that faces a human team in game type 7; open play makes such
// men stand, or only take their support places when the ball is loose.
bool training_stand(const MatchPlayer& p) {
    const MatchTeam* team = team_at(p.team);
    return teams::game_type == 7 && team != nullptr && !team_is_human(*team) && facing_human_team(p);
}

// Turns a side 2 point through the centre for the other side: -2048, 1536 becomes 2048, -1536.
// Call it once per point, since a second call undoes the first.
void mirror(const MatchPlayer& p, int32_t& x, int32_t& y) {
    if (p.side != 2) {
        x = -x;
        y = -y;
    }
}

// Posts order code 2 at a point the given distance from t along the facing, so that the runner
// meets a moving man ahead of him. The point is clamped to 16 bits because orders store it that
// way.
void post_at_facing(MatchPlayer& p, uint8_t facing, int32_t distance, const MatchPlayer& t,
                    int16_t priority) {
    post_order(p, 2, ref_of(t), 0, clamp16(t.x + sin_mul(facing, distance)),
               clamp16(t.y + cos_mul(facing, distance)), priority);
}

// Ends the scuffle and goes back to the phase kept in the low byte of saved_phase_word. The two
// men must be released before the handles are overwritten, or they would stay in their fighting
// state.
void end_pair_phase() {
    for (PlayerRef ref : match_state.ai.pair)
        if (MatchPlayer* p = player_at(ref); p != nullptr)
            p->ai_state = 0;
    match_state.ai.pair[0] = match_state.ai.pair[1] = NO_PLAYER;
    clear_player_links();
    set_match_phase(static_cast<uint8_t>(match_state.phases.saved_phase_word & 0xFF));
}

// Sends the listed players, farthest from the ball first, to the race point and drops any fight or
// busy state that could hold them. Code 53 leaves out men who are off the field; code 20 brings
// them as well.
void inline_gather(bool speed_35, uint16_t code) {
    for_each_listed_reversed([&](MatchPlayer& p) {
        if (is_official(p) || (code == 53 && p.off_field != 0))
            return;
        p.fight_opponent = NO_PLAYER;
        p.busy = 0;
        if (speed_35)
            p.speed_percent = 35;
        post_order(p, code, 0, 0, clamp16(match_state.conditions.race_point_x),
                   clamp16(match_state.conditions.race_point_y), PRIORITY_HIGH);
    });
}

void team_ai_phase_19() {
    for_each_listed([](MatchPlayer& p) {
        if (is_official(p))
            return;
        set_bench_on_field(1);
        int32_t x = start_table[p.position % 24][0];
        int32_t y = start_table[p.position % 24][1];
        mirror(p, x, y);
        post_order(p, 6, 0, 0, clamp16(x), clamp16(y), 1);
    });
    // Team records are numbered one above the setting's index: a home_team of 4 matches db_team 5.
    // If team 0 does not match, team 1 is taken as the home side without a further test.
    const int home =
        match_state.teams[0].db_team == static_cast<DbRecordRef>(teams::match_settings.home_team + 1) ? 0 : 1;
    if (team_is_human(match_state.teams[home]) && match_state.set_play.menu_up == 0)
        set_play_reset(home, 13, 2);
}

bool is_captain(const MatchTeam& team, const MatchPlayer& p) {
    const PlayerRef ref = ref_of(p);
    return ref == team.captain || ref == team.second_captain;
}

// Everyone but the captains turns toward his spot of the start table and stands.
void toss_stance() {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        int s = team.role_numbers[0];
        // Captains are left out of the stance below, so when one of them holds this position,
        // position 9 stands in for it.
        for (PlayerRef c : {team.captain, team.second_captain})
            if (const MatchPlayer* cp = player_at(c); cp != nullptr && cp->position == s)
                s = 9;
        for (int slot = 0; slot < used_team_slots() && slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& p = team.players[slot].player;
            if (is_captain(team, p) || p.off_field != 0)
                continue;
            const int entry = p.position == s ? 7 : s % 24;
            int32_t x = start_table[entry][0];
            int32_t y = start_table[entry][1];
            if (t == 1) {
                x = -x;
                y = -y;
            }
            // The order targets the player's own place and carries only a heading, so he turns
            // without walking.
            const uint8_t heading = angle_to(x - p.x, y - p.y);
            p.target_facing = heading;
            post_order(p, 0, 0, heading, p.x, p.y, 12000);
            if (static_cast<uint8_t>(p.facing) == heading) {
                if ((p.position & 1) != 0 && p.position != s && (p.flags & PLAYER_FLAG_ONE_SHOT) == 0)
                    players::set_player_anim(p, IDLE_ANIM, 0, 1.0);
                else
                    p.anim_frame = 0;
            }
        }
    }
}

// Turns p toward the other man on the spot: the order's target is where p already stands.
// target_facing is written as well, so the heading holds before the order is taken up.
void face(MatchPlayer& p, const MatchPlayer& other) {
    const uint8_t heading = angle_to(other.x - p.x, other.y - p.y);
    p.target_facing = heading;
    post_order(p, 0, 0, heading, p.x, p.y, 12000);
}

} // namespace

// Runs the one handler of the current phase. Several phases share a handler, and a phase with no
// case and outside 58 to 73 posts nothing.
void dispatch_team_ai() {
    const uint8_t phase = match_state.phase;
    switch (phase) {
    case 1:
    case 18:
        team_ai_open_play();
        break;
    case 2:
        team_ai_boundary();
        break;
    case 3:
        team_ai_pair_scuffle();
        break;
    case 4:
    case 10:
        players::team_ai_phases_4_10();
        break;
    case 6:
        players::team_ai_phase_6();
        break;
    case 8:
        players::team_ai_phase_8();
        break;
    case 9:
        players::team_ai_phase_9();
        break;
    case 11:
        players::team_ai_phase_11();
        break;
    case 13:
        players::team_ai_phase_13();
        break;
    case 14:
    case 21:
    case 55:
        team_ai_walk_off();
        break;
    case 15:
        inline_gather(true, 20);
        break;
    case 16:
    case 17:
        inline_gather(false, 53);
        break;
    case 19:
        team_ai_phase_19();
        break;
    case 20:
        team_ai_toss_wait();
        break;
    case 22:
        team_ai_toss();
        break;
    case 23:
        team_ai_toss_call();
        break;
    case 24:
        team_ai_toss_return();
        break;
    case 25:
    case 40:
    case 46:
        players::team_ai_phases_25_40_46();
        break;
    case 36:
        players::team_ai_phase_36();
        break;
    case 37:
    case 38:
        players::team_ai_phases_37_38();
        break;
    case 39:
        players::team_ai_phase_39();
        break;
    case 41:
        players::team_ai_phase_41();
        break;
    case 42:
    case 45:
        players::team_ai_phases_42_45();
        break;
    case 44:
        team_ai_pair_up();
        break;
    case 47:
        players::team_ai_phase_47();
        break;
    case 48:
        team_ai_mark_play_on();
        break;
    case 49:
        players::team_ai_phase_49();
        break;
    case 52:
        players::team_ai_phase_52();
        break;
    case 53:
        players::team_ai_phase_53();
        break;
    case 54:
        players::team_ai_phase_54();
        break;
    case 57:
        players::team_ai_phase_57();
        break;
    default:
        // The table is indexed by phase less 58, so 58 takes entry 0 and 73 entry 15. The range
        // test and the order of the entries must change together.
        if (phase >= 58 && phase <= 73) {
            using Handler = void (*)();
            static constexpr Handler late[16] = {
                players::team_ai_phase_58, players::team_ai_phase_59, players::team_ai_phase_60,
                players::team_ai_phase_61, players::team_ai_phase_62, players::team_ai_phase_63,
                players::team_ai_phase_64, players::team_ai_phase_65, players::team_ai_phase_66,
                players::team_ai_phase_67, players::team_ai_phase_68, players::team_ai_phase_69,
                players::team_ai_phase_70, players::team_ai_phase_71, players::team_ai_phase_72,
                players::team_ai_phase_73};
            late[phase - 58]();
        }
        break;
    }
}

// Works in two passes. The first looks at the ball: with a carrier or a target it sends pressure,
// with neither it covers the drop point. The second visits each listed player, and the first
// branch that fits him decides his orders, so the order of the tests is also their precedence.
void team_ai_open_play() {
    MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    // An official holding the ball counts as no carrier, so the players treat it as loose.
    if (carrier != nullptr && is_official(*carrier))
        carrier = nullptr;
    // Both flags live outside the player loop, so every order_contest_ball call in this pass gets
    // the same pair. They are cleared when there is neither a carrier nor a target.
    uint8_t contest_flags[2] = {1, 1};
    int32_t reference = 0;
    MatchPlayer* nearest = nullptr;
    MatchPlayer* target = player_at(match_state.orders.ai_ball_target);
    if (carrier == nullptr && target == nullptr) {
        contest_flags[0] = contest_flags[1] = 0;
        // Only before the first bounce is there a drop point to guard. After the guards are sent,
        // the first human-driven field player with a ball claim is positioned too.
        if (match_state.ball.bounce_count == 0) {
            players::send_drop_point_guards();
            // done is kept inside the mutable lambda and lasts for the whole walk, so only the
            // claimant nearest the ball is handled.
            for_each_listed([done = false](MatchPlayer& p) mutable {
                if (done || !is_field_player(p) || computer_player(p) || p.ball_claim == 0 ||
                    (p.flags2 & FLAGS2_LEFT_OUT) != 0)
                    return;
                done = true;
                players::open_play_positioning(p);
            });
        }
    } else if (carrier == nullptr) {
        pressure_ball(*target, nullptr);
    } else {
        const PlayerLists& lists = match_state.lists;
        // The list runs outward from the ball, so the first opponent who passes the tests is the
        // nearest and the search can stop. It begins at 1, past the entry closest to the ball.
        for (int i = 1; i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i) {
            MatchPlayer* p = player_at(lists.player_array[i]);
            if (p == nullptr || !is_field_player(*p) || p->side == carrier->side || (p->flags & 0x81) != 0)
                continue;
            nearest = p;
            break;
        }
        // The opponent's distance from the ball goes to the handball and fallback choices as the
        // measure of pressure. With no opponent found, the carrier's own distance stands in.
        reference = nearest != nullptr ? nearest->ball_distance : carrier->ball_distance;
        pressure_ball(*carrier, nearest);
        players::position_for_contest(*carrier, carrier->x, carrier->y, 3);
    }

    for_each_listed([&](MatchPlayer& p) {
        if (is_official(p))
            return;
        // While somebody carries the ball, the player's present state and target are posted again
        // and the count drops by one, which keeps him on his run. A count of 10 from pressure_ball
        // therefore lasts ten calls. With no carrier it is dropped at once and he is handled as
        // usual.
        if (p.repeat_count != 0) {
            if (carrier != nullptr) {
                post_order(p, p.ai_state, p.target_player, p.facing, p.target_x, p.target_y, PRIORITY_HIGH);
                --p.repeat_count;
                return;
            }
            p.repeat_count = 0;
        }
        if ((p.flags2 & FLAGS2_ALT_IDLES) != 0) {
            post_order(p, 79, 0, p.facing, p.x, p.y, PRIORITY_HIGH);
            return;
        }
        const bool able = player_cannot_act(p) == 0;
        // A held carrier who cannot act is dealt with here and goes no further. Both bits of 0x440
        // must be set for the state change, but the handball is tried whenever no controller
        // drives him.
        if (&p == carrier && !able && (p.flags2 & FLAGS2_HELD) != 0) {
            const MatchTeam* team = team_at(p.team);
            if ((computer_player(p) || (team != nullptr && team->team_auto_byte != 0)) &&
                (p.flags2 & 0x440) == 0x440) {
                p.ai_state = 22;
                // The low four random bits less 7 give -7 to 8, so each coordinate falls between
                // -1792 and 2048 in steps of 256. The state and target are written straight into
                // the player instead of being posted as an order.
                p.target_x = clamp16(((static_cast<int32_t>(lfsr_random() & 15)) - 7) * 256);
                p.target_y = clamp16(((static_cast<int32_t>(lfsr_random() & 15)) - 7) * 256);
                p.target_player = NO_PLAYER;
                p.order_priority = 10000;
                p.target_facing = static_cast<uint16_t>(40 + (lfsr_random() & 7));
            }
            if (p.controller == 0)
                players::ai_carrier_handball(p, reference);
            return;
        }
        // Only computer players able to act get the choices below, split by who has the ball: the
        // man himself, nobody, a team mate or an opponent. Human-driven players and those unable
        // to act fall through to the tests after this block.
        if (computer_player(p) && able) {
            if (&p == carrier) {
                if (training_stand(p)) {
                    post_order(p, 0, 0, 0, p.x, p.y, 2255);
                    return;
                }
                carrier_kick_directions(p);
                players::ai_carrier_default_order(p);
                carrier_open_play(p);
                players::ai_carrier_handball(p, reference);
                players::order_carrier_fallback(p, nearest, reference);
            } else if (carrier == nullptr) {
                players::order_support_position(p);
                // In training a loose ball is the learner's: the computer's men only take their places.
                if (training_stand(p))
                    return;
                players::ai_choose_disposal(p);
                players::start_best_option_e(p);
                players::start_best_option_a(p);
                players::start_best_option_b(p);
                players::start_best_option_c(p);
                order_contest_ball(contest_flags, p);
                if (p.position_role == ROLE_FOLLOWER)
                    players::formation_position_from_ball(p);
                players::ai_mark_opponent(p, 0);
            } else if (training_stand(p)) {
                post_order(p, 0, 0, 0, p.x, p.y, 2255);
            } else if (p.side == carrier->side) {
                if (p.position_role == ROLE_FOLLOWER)
                    players::formation_position_from_ball(p);
                players::order_support_position(p);
            } else {
                order_chase_carrier(p);
                scan_opponents(p);
                players::ai_charge_down(p);
                if (p.position_role == ROLE_FOLLOWER)
                    players::formation_position_from_ball(p);
                players::ai_mark_opponent(p, 0);
                players::order_support_position(p);
            }
            return;
        }
        if (p.ai_state == 23) {
            players::start_best_option_e(p);
            players::start_best_option_a(p);
        }
        // Bench men who have arrived are lined up beside the field, 256 apart: position 20 stands
        // at x 768, or -768 for side 2. Position, facing and animation are set directly, so
        // nothing needs to walk there.
        if (p.position >= FIELD_POSITIONS && p.off_field != 0 && p.arrived != 0) {
            const int32_t x = (p.position - 17) * 256;
            p.x = clamp16(p.side == 2 ? -x : x);
            p.y = -17920;
            p.facing = 0;
            p.target_facing = 0;
            players::set_player_anim(p, IDLE_ANIM, 0, 1.0);
        }
    });
}

// Offers the carrier three kick headings toward his side's attacking end, the straight one first
// and then 32 to either side.
void carrier_kick_directions(MatchPlayer& player) {
    // Rounds the facing to the nearest multiple of 32, with the byte wrapping past 255: 70 gives
    // 64, and 250 gives 0. The heading he already faces is then left out of the tries.
    const uint8_t rounded = static_cast<uint8_t>(((player.facing + 16) & 0xE0));
    struct Try {
        uint8_t heading;
        const GridStep* steps;
    };
    const Try side2[3] = {{64, kick_steps_64}, {32, kick_steps_32}, {96, kick_steps_96}};
    const Try side1[3] = {{192, kick_steps_192}, {160, kick_steps_160}, {224, kick_steps_224}};
    for (const Try& t : player.side == 2 ? side2 : side1)
        if (rounded != t.heading)
            order_kick_direction(player, t.heading, t.steps, t.steps);
}

// Sends up to a quota of the other team's men at the target. The man from compute_kick_aim goes
// first, then those with the shortest intercept distances, then the nearest in the list. The
// nearest opponent passed in is sent even when the quota is used up.
void pressure_ball(MatchPlayer& target, MatchPlayer* nearest) {
    MatchTeam* own = team_at(target.team);
    MatchTeam* other = own != nullptr ? team_at(own->opponent) : nullptr;
    if (other == nullptr)
        return;
    int quota = other->order_quotas[QUOTA_PRESSURE];
    const bool still = target.vel_x == 0 && target.vel_y == 0;
    MatchPlayer* best = players::compute_kick_aim(target);
    bool taken[TEAM_SLOTS] = {};
    if (best != nullptr && quota > 0) {
        // The modulo keeps the position within both intercept_table and taken, which are indexed
        // by team slot.
        const int slot = best->position % TEAM_SLOTS;
        // A standing target is approached where he stands; a moving one is met ahead of him, at
        // the distance the table holds for this slot.
        if (still)
            post_order(*best, 2, ref_of(target), 0, target.x, target.y, 100);
        else
            post_at_facing(*best, static_cast<uint8_t>(target.facing),
                           std::min(players::intercept_table[slot], 32767), target, 100);
        taken[slot] = true;
        --quota;
        while (quota > 0) {
            int pick = -1;
            // Takes the smallest distance not yet used; negative entries and those from 12800 up
            // do not count. With 3000, -1, 900 and 15000 and two places left, it picks 900, then
            // 3000, and a third search would find nobody and end the loop.
            for (int s = 0; s < used_team_slots(); ++s) {
                const int32_t d = players::intercept_table[s];
                if (!taken[s] && d >= 0 && d < INTERCEPT_REACH &&
                    (pick < 0 || d < players::intercept_table[pick]))
                    pick = s;
            }
            if (pick < 0)
                break;
            taken[pick] = true;
            --quota;
            MatchPlayer& p = other->players[pick].player;
            post_at_facing(p, static_cast<uint8_t>(target.facing), players::intercept_table[pick], target,
                           100);
            // Makes open play repeat the player's order over the next calls, so he does not drop
            // the run as soon as the choice changes.
            p.repeat_count = 10;
        }
    }
    const PlayerLists& lists = match_state.lists;
    // Spends what is left of the quota, which is all of it when compute_kick_aim found no man.
    for (int i = 1; quota > 0 && i < lists.player_array_count && i < MAX_ACTIVE_PLAYERS; ++i) {
        MatchPlayer* p = player_at(lists.player_array[i]);
        if (p == nullptr || !is_field_player(*p) || p->side == target.side || (p->flags & 0x481) != 0)
            continue;
        // Code 2 as the newest order means he was already sent, so he must not use up a second
        // place.
        const PlayerOrder* last = last_order(*p);
        if (last != nullptr && last->code == 2)
            continue;
        order_intercept_player(*p, target);
        --quota;
    }
    if (nearest != nullptr) {
        const PlayerOrder* last = last_order(*nearest);
        if (last == nullptr || last->code != 2)
            order_intercept_player(*nearest, target);
    }
}

void scan_opponents(MatchPlayer& player) {
    // An opponent counts only once his ai_timer has reached an eighth of this player's rating: a
    // rating of 80 passes over those whose timer is below 10.
    const int32_t wait = players::player_rating_word(player, 16 + 6) / 8;
    MatchTeam* own = team_at(player.team);
    MatchTeam* other = own != nullptr ? team_at(own->opponent) : nullptr;
    if (other == nullptr)
        return;
    for (int s = 0; s < used_team_slots() && s < FIELD_POSITIONS; ++s) {
        MatchPlayer& o = other->players[s].player;
        if (o.off_field != 0 || o.ai_timer < wait)
            continue;
        order_close_on_player(player, o);
        order_meet_pass(player, o);
    }
}

// Sets the players out while the ball is brought back from the boundary: the carrier gets code 37,
// and the others go to their places in the team's kick-out table.
void team_ai_boundary() {
    MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    for_each_listed([&](MatchPlayer& p) {
        if (!is_field_player(p))
            return;
        if (&p == carrier) {
            post_order(p, 37, 0, 0, 0, 0, PRIORITY_HIGH);
        } else if (p.y <= 24576) {
            // The point stays at 0, 0 for a player without a team, so he is sent to the centre.
            int32_t x = 0;
            int32_t y = 0;
            const MatchTeam* team = team_at(p.team);
            // Formation tables are stored turned for their team; the others are written for side 2.
            if (team != nullptr && table_point(kickout_table_of(*team), p.position, x, y) &&
                !is_formation_table(kickout_table_of(*team)))
                mirror(p, x, y);
            post_order(p, 36, 0, 0, clamp16(x), clamp16(y), PRIORITY_HIGH);
        } else {
            // Men beyond y 24576 are first brought back to 23296, to either side of the middle by
            // team. That is inside the limit, so a later call gives them their table place.
            post_order(p, 32, 0, 0, p.side == 2 ? -256 : 256, 23296, PRIORITY_HIGH);
        }
    });
}

// Sets men with a fight opponent against each other and chooses one couple as the pair that the
// scuffle phase follows. Once a pair is stored, later calls only renew the orders.
void team_ai_pair_up() {
    MatchPlayer* first = nullptr;
    int64_t best = -1;
    bool best_retaliates = false;
    const bool stored = match_state.ai.pair[0] != NO_PLAYER;
    for_each_listed([&](MatchPlayer& p) {
        if (is_official(p))
            return;
        MatchPlayer* partner = player_at(p.fight_opponent);
        // If the partner is already in state 86, this man stands still, so that only one of the
        // two closes in.
        if (partner == nullptr || partner->ai_state == 86) {
            post_order(p, 0, 0, p.target_facing, p.x, p.y, 10000);
            return;
        }
        post_order(p, 86, p.fight_opponent, 0, p.x, p.y, 10000);
        if (stored)
            return;
        // Worked in 64 bits because the squares outgrow 32: a gap of 50000 squares to 2500000000.
        const int64_t dx = p.x - partner->x;
        const int64_t dy = p.y - partner->y;
        const int64_t d = dx * dx + dy * dy;
        const bool retaliates = players::would_retaliate(p, *partner) != 0;
        // A man who would retaliate beats one who would not, whatever the distance; between equals
        // the closer couple wins. So a retaliating couple at a squared distance of 9000000
        // replaces a calm one at 1000000, and is not replaced by it later.
        if (best < 0 || (retaliates && !best_retaliates) || (retaliates == best_retaliates && d < best)) {
            best = d;
            best_retaliates = retaliates;
            first = &p;
        }
    });
    if (stored || first == nullptr)
        return;
    MatchPlayer* second = player_at(first->fight_opponent);
    match_state.ai.pair[0] = ref_of(*first);
    match_state.ai.pair[1] = first->fight_opponent;
    for (MatchPlayer* p : {first, second}) {
        const MatchTeam* team = team_at(p->team);
        if (team != nullptr && team_is_human(*team)) {
            // The controller is moved to another player while this one still carries the human
            // flag; only then is the flag cleared, leaving him to the computer.
            players::reassign_controller_from_player(*p);
            p->flags &= static_cast<uint16_t>(~PLAYER_FLAG_HUMAN);
        }
    }
}

// Runs the fight between the stored pair while the men round it back away. It ends when the two
// are too far apart, when either is on the ground or when an argument has played out.
void team_ai_pair_scuffle() {
    MatchPlayer* a = player_at(match_state.ai.pair[0]);
    MatchPlayer* b = player_at(match_state.ai.pair[1]);
    // Without a pair there is nobody to fight: straight back to play.
    if (a == nullptr || b == nullptr || hypot_int(a->x - b->x, a->y - b->y) >= 3841 ||
        a->anim_index == ANIM_ON_GROUND || b->anim_index == ANIM_ON_GROUND) {
        end_pair_phase();
        return;
    }
    const int32_t mx = (a->x + b->x) / 2;
    const int32_t my = (a->y + b->y) / 2;
    for_each_listed([&](MatchPlayer& p) {
        if (!is_field_player(p) || p.busy != 0 || (p.flags & 0xD80) != 0)
            return;
        // The bearing runs from the midpoint of the pair out to this player, so a step along it
        // leads away from the fight.
        const uint8_t bearing = angle_to(p.x - mx, p.y - my);
        const bool near = octagonal_distance(p.x - mx, p.y - my) <= 1536;
        const int16_t bx = clamp16(p.x + sin_mul(bearing, 256));
        const int16_t by = clamp16(p.y + cos_mul(bearing, 256));
        // The point 256 farther out must lie inside the field, so nobody is backed over the
        // boundary. The fighters themselves are left out, or they would be driven apart.
        if (near && &p != a && &p != b && inside_field(bx, by) != 0) {
            const uint8_t back = static_cast<uint8_t>(bearing + 128);
            // The signed byte difference handles the wrap at 256: facing 250 against a wanted 10
            // gives -16, which is within 31 and counts as facing the fight.
            const bool faces = std::abs(static_cast<int8_t>(static_cast<uint8_t>(p.facing - back))) <= 31;
            // Within 1024, or when moving or looking elsewhere, he goes out to 2048 from the
            // midpoint. Only a man between 1024 and 1536 who stands facing the fight steps
            // backward without turning.
            if (octagonal_distance(p.x - mx, p.y - my) <= 1024 || p.ai_state != 0 || !faces) {
                post_order(p, 20, 0, 0, clamp16(mx + sin_mul(bearing, 2048)),
                           clamp16(my + cos_mul(bearing, 2048)), PRIORITY_HIGH);
                p.arrived = 0;
                players::update_player_heading(p);
            } else {
                players::set_player_anim(p, ANIM_BACKSTEP, 0, 1.0);
                p.flags |= PLAYER_FLAG_ONE_SHOT;
            }
        } else if (p.fight_opponent != NO_PLAYER) {
            post_order(p, 86, p.fight_opponent, 0, p.x, p.y, 10000);
        } else {
            // Everyone else is stopped where he stands: target, speed and wanted speed are all
            // reset, since a leftover speed would carry him on.
            p.ai_state = 0;
            p.target_x = p.x;
            p.target_y = p.y;
            p.vel_x = p.vel_y = 0;
            p.desired_vel_x = p.desired_vel_y = 0;
            p.arrived = 1;
        }
    });
    for (MatchPlayer* p : {a, b}) {
        if (p->anim_index != ANIM_ARGUE)
            continue;
        MatchPlayer* other = p == a ? b : a;
        // The man released is the one the other fighter is facing, who need not be p, because a
        // link between two players may run one way only.
        if (MatchPlayer* partner = player_at(other->fight_opponent); partner != nullptr) {
            partner->ai_state = 0;
            partner->flags &= static_cast<uint16_t>(~PLAYER_FLAG_HUMAN);
        }
        // Ends just before the last frames: with a length of 40 the time must pass 38. The return
        // matters, since end_pair_phase has cleared the pair and the second man must not end the
        // phase again.
        if (players::key_time(p->anim_frame) > players::anim_length_frames(ANIM_ARGUE) - 2) {
            end_pair_phase();
            return;
        }
    }
}

void team_ai_mark_play_on() {
    for_each_listed_reversed([](MatchPlayer& p) {
        if (!is_field_player(p) || player_cannot_act(p) != 0)
            return;
        MatchTeam* team = team_at(p.team);
        if (team == nullptr)
            return;
        // The man in the team's first role runs on ahead by 2048 and skips the plan and the run to
        // space.
        if (p.position == team->role_numbers[0]) {
            players::order_to_point_ahead(p, 2048);
            return;
        }
        // The plan's three men are the umpire's chosen ball-up players, as while the umpire got the
        // ball: the plan's entries hold where its circles stand on the screen, not who plays them.
        for (int k = 0; k < 3; ++k) {
            // List places 0 to 2 use plan entries 1 to 3, hence the k + 1 below.
            if (match_state.phases.ruck_lists[p.team_index & 1][k] == ref_of(p)) {
                players::apply_team_plan_position(p, k + 1);
                return;
            }
        }
        players::order_run_to_space(p, kickout_table_of(*team), 3072);
    });
}

void team_ai_toss_wait() {
    toss_stance();
    const MatchPlayer& umpire = official(0);
    for (MatchTeam& team : match_state.teams) {
        for (PlayerRef c : {team.captain, team.second_captain}) {
            MatchPlayer* p = player_at(c);
            if (p == nullptr)
                continue;
            face(*p, umpire);
            // The one-shot flag is set with the animation and tested before it, so the animation
            // is not started afresh on every call.
            if ((match_state.clock.flags & 0x200) != 0 && (p->flags & PLAYER_FLAG_ONE_SHOT) == 0) {
                players::set_player_anim(*p, IDLE_ANIM, 0, 1.0);
                p->flags |= PLAYER_FLAG_ONE_SHOT;
            }
        }
    }
}

// Walks the first captains through the handshake by official_step: 0 come together, 1 close to
// arm's reach, 2 start the handshake, 3 wait for it to finish and step back, 4 stand. The home
// team's choice is opened alongside, whatever the step.
void team_ai_toss() {
    toss_stance();
    MatchPlayer* firsts[2] = {player_at(match_state.teams[0].captain),
                              player_at(match_state.teams[1].captain)};
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        // Until the handshake has started, captains of a human team lose the human flag so that
        // these orders can lead them.
        if (team_is_human(team) && match_state.ai.toss_started == 0)
            for (PlayerRef c : {team.captain, team.second_captain})
                if (MatchPlayer* p = player_at(c); p != nullptr)
                    p->flags &= static_cast<uint16_t>(~PLAYER_FLAG_HUMAN);
        if (MatchPlayer* second = player_at(team.second_captain); second != nullptr)
            post_order(*second, 20, 0, 0, second->side == 2 ? -512 : 512, second->side == 2 ? 256 : -256,
                       12000);
    }
    if (firsts[0] == nullptr || firsts[1] == nullptr)
        return;
    // One captain's step serves for both, as advance raises the two together. It is read once
    // here, so the orders and the change of step in this call go by the same value.
    const uint8_t step = firsts[0]->official_step;
    const bool both_arrived = firsts[0]->arrived != 0 && firsts[1]->arrived != 0;
    for (MatchPlayer* p : firsts) {
        switch (step) {
        case 0:
            post_order(*p, 20, 0, 0, p->side == 2 ? -512 : 512, 0, 12000);
            break;
        case 1: {
            // The captains stand a handshake apart: where the right hand reaches at the first frame.
            int32_t hx = 0;
            int32_t hy = 0;
            int32_t hz = 0;
            // The captain is placed at the negated offset of his hand, so that both hands meet at
            // the centre: an offset of 120 puts him at x -120. The animation's z is the field's y.
            players::get_anim_point(hx, hy, hz, *p, ANIM_HANDSHAKE, 0, p->side == 2 ? 64 : 192, HAND_BONE);
            post_order(*p, 77, 0, 0, clamp16(-hx), clamp16(-hz), 12000);
            break;
        }
        case 4:
            post_order(*p, 0, 0, p->target_facing, p->x, p->y, 1200);
            break;
        default:
            break;
        }
    }
    auto advance = [&] {
        for (MatchPlayer* p : firsts)
            ++p->official_step;
    };
    switch (step) {
    case 0:
    case 1:
        if (both_arrived)
            advance();
        break;
    case 2:
        for (MatchPlayer* p : firsts) {
            players::set_player_anim(*p, ANIM_HANDSHAKE, 0, 1.0);
            p->flags |= PLAYER_FLAG_ONE_SHOT;
        }
        match_state.ai.toss_started = 1;
        advance();
        break;
    case 3:
        // Both flags must be clear, so neither captain steps back while the other is still shaking
        // hands.
        if ((firsts[0]->flags & PLAYER_FLAG_ONE_SHOT) == 0 &&
            (firsts[1]->flags & PLAYER_FLAG_ONE_SHOT) == 0) {
            for (MatchPlayer* p : firsts) {
                players::set_player_anim(*p, ANIM_BACKSTEP, 0, 1.0);
                p->flags |= PLAYER_FLAG_ONE_SHOT;
            }
            advance();
        }
        break;
    default:
        break;
    }
    const int home =
        match_state.teams[0].db_team == static_cast<DbRecordRef>(teams::match_settings.home_team + 1) ? 0 : 1;
    const MatchTeam& team = match_state.teams[home];
    // Opened only while no side is chosen and no menu is up, so a menu on the screen is not set up
    // again on every call.
    if (team_is_human(team) && team.toss_side_choice == 0 && match_state.set_play.menu_up == 0)
        set_play_positions(home, 13, 2);
}

// The tosser faces the umpire and the other team's captain faces the tosser; without a tosser the
// caller gets no order.
void team_ai_toss_call() {
    toss_stance();
    const int tossing = match_state.phases.tossing_team & 1;
    MatchPlayer* tosser = player_at(match_state.teams[tossing].captain);
    MatchPlayer* caller = player_at(match_state.teams[1 - tossing].captain);
    if (tosser != nullptr)
        face(*tosser, official(0));
    if (caller != nullptr && tosser != nullptr)
        face(*caller, *tosser);
    const MatchTeam& team = match_state.teams[tossing];
    if (team_is_human(team) && team.toss_side_choice == 0)
        set_play_positions(tossing, 14, 2);
}

void team_ai_toss_return() {
    toss_stance();
    const int tossing = match_state.phases.tossing_team & 1;
    const MatchPlayer* tosser = player_at(match_state.teams[tossing].captain);
    // Nobody leaves until the tosser's animation has finished. If there is no tosser, the captains
    // are sent off at once.
    if (tosser != nullptr && (tosser->flags & PLAYER_FLAG_ONE_SHOT) != 0)
        return;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        for (int k = 0; k < 2; ++k) {
            MatchPlayer* p = player_at(k == 0 ? team.captain : team.second_captain);
            if (p == nullptr)
                continue;
            // Both captains return to the start spots of their positions, turned for team 1 by its
            // index and not by its side: position 26 wraps to row 2, giving -1792, 1280 for team 0
            // and 1792, -1280 for team 1.
            int32_t x = start_table[p->position % 24][0];
            int32_t y = start_table[p->position % 24][1];
            if (t == 1) {
                x = -x;
                y = -y;
            }
            post_order(*p, k == 0 ? 10 : 20, 0, 0, clamp16(x), clamp16(y), 12000);
        }
    }
}

} // namespace orb::match
