// Who takes a loose ball: the players nearest it try their pick-ups, hand contacts and intercept plans,
// the nearest may gather it outright, and an official sent to fetch it takes it from everybody.
#include <algorithm>

#include "match/awards.h"
#include "match/ball.h"
#include "match/maths.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "players/anim_control.h"
#include "players/ball_options.h"
#include "players/contact_planning.h"
#include "players/frame_events.h"
#include "players/locomotion.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "presentation/commentary.h"
#include "presentation/commentary_queue.h"
#include "presentation/hud.h"
#include "presentation/sfx.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

constexpr uint16_t AI_STATE_FETCH_BALL = 1;
constexpr int CANDIDATES = 4;
constexpr int GATHERERS = 3;
constexpr int32_t GATHER_RANGE = 128;
constexpr int32_t HAND_RANGE = 64;
constexpr int32_t HAND_CONTACT_RANGE = 256;
constexpr int32_t HAND_CONTACT_HEIGHT = 703;
constexpr int32_t HUMAN_PASS_OVER_DIFFICULTY = 40;

// The stored count is held within the list's bounds, so a negative or oversized one cannot send a
// loop outside the arrays.
int list_count() {
    return std::clamp<int>(match_state.lists.player_array_count, 0, MAX_ACTIVE_PLAYERS);
}

bool ball_taken() {
    return match_state.roles.ball_carrier != NO_PLAYER || match_state.roles.ball_official != NO_PLAYER;
}

// While a kicked ball is meant for one player (state 128 and up, read signed), he has it to himself.
bool kept_for_designated() {
    // The signed reading makes any state with the top bit set negative, so it does not count as
    // kept: 0x0080 is 128 and passes, 0x8080 is -32640 and fails.
    return static_cast<int16_t>(match_state.ball.state) >= 128;
}

bool human_team(const MatchTeam& team) {
    return team.controller_count != 0;
}

// The first matching flag decides, so a player gets one kind of attempt a call. One stepping by
// rate who is out of reach does not fall through to a rebound or a new plan, and a plan is made
// only for a player who is not coasting, airborne, in a one-shot animation or held.
void try_candidate(MatchPlayer& player) {
    if ((player.flags2 & FLAGS2_STEP_BY_RATE) != 0)
        attempt_pickup(player);
    else if ((player.flags2 & FLAGS2_KICKED_WAITING) != 0)
        hand_contact_rebound(player);
    else if ((player.flags & (PLAYER_FLAG_COASTING | PLAYER_FLAG_AIRBORNE | PLAYER_FLAG_ONE_SHOT)) == 0 &&
             (player.flags2 & FLAGS2_HELD) == 0)
        players::plan_player_intercepts(player);
}

bool can_gather(const MatchPlayer& player) {
    const MatchBall& ball = match_state.ball;
    if (player.cannot_take_ball != 0 || (player.flags & PLAYER_FLAG_ONE_SHOT) != 0)
        return false;
    // Whoever picked the ball up last cannot gather it straight back this way.
    if (ref_of(player) == players::last_pickup_player())
        return false;
    // The ball must be below five sixths of his reach: with a reach of 600 a ball at 499 can be
    // gathered and one at 500 cannot.
    if (whole(ball.z) >= teams::player_reach(player.record) * 5 / 6)
        return false;
    if (hypot_int(whole(ball.x) - player.x, whole(ball.y) - player.y) >= GATHER_RANGE)
        return false;
    return (player.flags2 & FLAGS2_LEFT_OUT) == 0 && players::is_pickup_anim(player.anim_index) == 0;
}

// Gives the ball outright to the first of the leading three in player_array who passes can_gather,
// with no roll for a fumble. The order of the list therefore settles who wins when several are in
// range.
void gather_loose_ball() {
    const MatchTeam* teams = match_state.teams;
    // Human players who are free to act are passed over when both teams have controllers or the
    // difficulty is above 40, which leaves them to win the ball by their own pick-up.
    const bool pass_over_humans = (human_team(teams[0]) && human_team(teams[1])) ||
                                  teams::match_settings.difficulty > HUMAN_PASS_OVER_DIFFICULTY;
    const MatchPlayer* designated = player_at(match_state.roles.ball_designated_player);
    // Until the first bounce a kept ball can be gathered by the designated player alone; if there
    // is none, nobody gathers it.
    const bool before_bounce = kept_for_designated() && match_state.ball.bounce_count == 0;
    const int count = std::min(list_count(), GATHERERS);
    for (int i = 0; i < count; ++i) {
        MatchPlayer* player = player_at(match_state.lists.player_array[i]);
        if (player == nullptr)
            continue;
        if ((player->flags & PLAYER_FLAG_HUMAN) != 0 &&
            players::is_free_to_act_anim(player->anim_index) != 0 && pass_over_humans)
            continue;
        if (before_bounce && player != designated)
            continue;
        if (can_gather(*player)) {
            set_ball_carrier(player);
            return;
        }
    }
}

// Takes the ball from any carrier first, then lets each umpire in the fetching state try for it
// until one of them holds it.
void fetch_with_officials() {
    if (match_state.roles.ball_carrier != NO_PLAYER) {
        set_ball_carrier(nullptr);
        block_ball_for_players();
    }
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& umpire = official(i);
        if (umpire.ai_state != AI_STATE_FETCH_BALL)
            continue;
        // Read again for each umpire, so a holder set during an earlier turn of the loop is seen
        // by the next.
        const PlayerRef holder = match_state.roles.ball_official;
        if (holder == NO_PLAYER) {
            players::ai_contest_ball(umpire);
            players::plan_ball_contact(umpire);
            players::start_best_option_d(umpire);
        } else if (holder != official_ref(i)) {
            // Another official has the ball, so this one gives up fetching. The holder keeps his
            // fetching state, and while he does, update_ball_holders goes on shutting the players
            // out.
            umpire.ai_state = 0;
        }
    }
}

} // namespace

// One fetching official is enough to bypass the players' pick-ups, and the fetch does not ask
// whether the phase allows one. The option slots are cleared first on either path.
void update_ball_holders() {
    players::clear_ball_option_slots();
    bool fetching = false;
    for (int i = 0; i < OFFICIAL_COUNT; ++i)
        fetching = fetching || official(i).ai_state == AI_STATE_FETCH_BALL;
    if (fetching)
        fetch_with_officials();
    else if (phase_allows_pickup() != 0)
        try_pickups();
}

int phase_allows_pickup() {
    if (ball_taken())
        return 0;
    const uint8_t phase = match_state.phase;
    if (phase == 1 || phase == 41 || phase == 49 || (phase >= 58 && phase <= 73) || phase == 100)
        return 1;
    if (phase == 6 || phase == 36)
        return match_state.phases.stoppage_word != 0 ? 1 : 0;
    // In these phases the ball opens to the players only after the set number of bounces and once
    // it has stopped rising.
    if (phase == 13 || phase == 53 || phase == 54) {
        const MatchBall& ball = match_state.ball;
        // The sign is tested before the cast because a count of -1 would turn into 4294967295 and
        // pass as enough bounces.
        const bool bounced_enough = ball.bounce_count >= 0 && static_cast<uint32_t>(ball.bounce_count) >=
                                                                  match_state.phases.bounces_before_open_play;
        return bounced_enough && ball.vz <= 0 ? 1 : 0;
    }
    return 0;
}

// Tries up to four listed players, then the designated player if he had no turn, and in phase 1
// falls back on gather_loose_ball while the ball is still free.
void try_pickups() {
    const MatchBall& ball = match_state.ball;
    const PlayerLists& lists = match_state.lists;
    const bool aimed_in_flight =
        match_state.phase == 1 && (ball.state & BALL_AIMED_KICK) != 0 && (ball.state & BALL_MOVING) != 0;
    const PlayerRef* list = aimed_in_flight ? lists.by_aim : lists.player_array;
    MatchPlayer* designated = player_at(match_state.roles.ball_designated_player);
    // This shuts out only the designated player's team-mates; opponents on the list still get
    // their try.
    const bool designated_only = kept_for_designated() && designated != nullptr;
    bool designated_tried = false;
    const int count = std::min(list_count(), CANDIDATES);
    // Once somebody has the ball nobody else may take it off him in the same tick.
    for (int i = 0; i < count && !ball_taken(); ++i) {
        MatchPlayer* player = player_at(list[i]);
        if (player == nullptr || player->off_field != 0 || player->injured != 0 ||
            player->cannot_take_ball != 0 || (player->flags2 & FLAGS2_LEFT_OUT) != 0 ||
            ball_kept_for_kicker(*player))
            continue;
        if (designated_only && player != designated && player->team == designated->team)
            continue;
        designated_tried = designated_tried || player == designated;
        try_candidate(*player);
    }
    // He may stand beyond the first four of the list, or the list may be empty, and still gets his
    // turn.
    if (designated != nullptr && !designated_tried && !ball_taken() && !ball_kept_for_kicker(*designated) &&
        designated->off_field == 0 && designated->injured == 0 && designated->cannot_take_ball == 0)
        try_candidate(*designated);
    if (match_state.phase == 1 && match_state.roles.ball_carrier == NO_PLAYER && !ball_taken())
        gather_loose_ball();
}

void hand_contact_rebound(MatchPlayer& player) {
    MatchBall& ball = match_state.ball;
    const int32_t dx = whole(ball.x) - player.x;
    const int32_t dy = whole(ball.y) - player.y;
    if (abs_int(dx) >= HAND_CONTACT_RANGE || abs_int(dy) >= HAND_CONTACT_RANGE ||
        whole(ball.z) > HAND_CONTACT_HEIGHT)
        return;
    // Negated as unsigned because negating the lowest 32-bit value as signed would overflow.
    ball.vx = static_cast<int32_t>(0u - static_cast<uint32_t>(ball.vx));
    ball.vy = static_cast<int32_t>(0u - static_cast<uint32_t>(ball.vy));
    // The smallest downward speed ends any rise, so the ball drops from the hand.
    ball.vz = -1;
    ball.gravity = BALL_GRAVITY;
    // Taken from the reversed velocity, so it has to come after the two negations.
    ball.heading = angle_to(whole(ball.vx), whole(ball.vy));
    ball.state &= BALL_REBOUND_KEEP;
    players::flag_players_by_ball_speed();
    presentation::play_sfx(SFX_HAND_CONTACT, 0, 105);
    // try_candidate chooses the rebound by this flag; left set, the same player could turn the
    // ball round again on the next tick.
    player.flags2 &= static_cast<uint16_t>(~FLAGS2_KICKED_WAITING);
    presentation::play_commentary(32, player.team_index, player.position, -1, -1, 6);
}

// Once the hand is within 64 units of the ball on each axis, one random draw decides between a
// clean take and a fumble. A miss returns before the draw and leaves the random stream alone.
void attempt_pickup(MatchPlayer& player) {
    if ((player.flags2 & (FLAGS2_DIVING_PICKUP | FLAGS2_NORMAL_PICKUP)) == 0)
        return;
    const MatchBall& ball = match_state.ball;
    int16_t offset[3] = {0, 0, 0};
    players::pickup_hand_offset(player, offset);
    const int32_t hand[3] = {player.x + offset[0], player.y + offset[1], player.z + offset[2]};
    const int32_t at[3] = {whole(ball.x), whole(ball.y), whole(ball.z)};
    for (int axis = 0; axis < 3; ++axis)
        if (abs_int(hand[axis] - at[axis]) > HAND_RANGE)
            return;

    const MatchTeam* team = team_at(player.team);
    const MatchTeam* other = team != nullptr ? team_at(team->opponent) : nullptr;
    const uint32_t r = lfsr_random();
    const bool computer_against_human =
        team != nullptr && other != nullptr && !human_team(*team) && human_team(*other);
    // The ball is fumbled when skill is no higher than this number. With a skill of 90 the usual
    // range of -80 to 175 fumbles on rolls from 170, 86 in 256; a computer team facing humans at
    // difficulty 40 fumbles from 80, 176 in 256.
    const int32_t chance = computer_against_human
                               ? static_cast<int32_t>(r & 255) + 50 - teams::match_settings.difficulty
                               : static_cast<int32_t>(r & 255) - 80;
    const teams::RecordRef club = team != nullptr ? team->db_team : 0;
    const int32_t skill = teams::player_handling(player.record) * teams::team_handling_factor(club) / 100;
    // Sides 1 and 2 become indexes 0 and 1, and the clamp keeps any other value inside the two
    // counters.
    const int side = std::clamp<int>(player.side, 1, 2) - 1;
    // Nobody fumbles for a human.
    if (skill <= chance && player.controller == 0) {
        knock_ball_on(player, (player.flags2 & FLAGS2_DIVING_PICKUP) != 0 ? KNOCK_ON : KNOCK_BACK);
        ++match_state.pickups.fumbles[side];
        return;
    }
    ++match_state.pickups.clean[side];
    presentation::flush_pending_commentary();
    set_ball_carrier(&player);
    players::set_player_anim(player, player.alt_next_anim, 0, 1.0);
}

} // namespace orb::match
