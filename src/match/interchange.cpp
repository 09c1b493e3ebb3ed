/*
 * Exchanges field and bench players through up to four waiting pairs a team, each stored as
 * position numbers instead of slots. queue_swap checks both men and fills a free pair.
 * update_interchange then looks the two up afresh every tick and, while swap_allowed agrees,
 * drives the leaving man to his gate. Once he stands there with facing 0, the two slot records are
 * exchanged and the pair is freed. swap_count has to move in step with the pairs' active words,
 * since the validity tests read the count and the search for a free entry reads the words.
 */
#include "match/interchange.h"
#include "match/loop_state.h"
#include "match/match_events.h"
#include "match/player_flags.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/string_ids.h"
#include "host/process.h"
#include "match/captions.h"
#include "match/field.h"
#include "match/orders.h"
#include "players/anim_control.h"
#include "players/locomotion.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
namespace {

// Measured on each axis separately: 42 units off on both axes counts as arrived, 43 on either does
// not.
constexpr int32_t ARRIVAL_RANGE = 42;

int bench_size() {
    return teams::match_settings.bench_size;
}

// The result points at a slot, not at a man: after complete_swap the same pointer reaches the
// player who was moved in. Slots beyond the used ones are not searched, so null is a normal
// answer.
MatchPlayer* player_in_position(int team, uint8_t position) {
    for (int slot = 0; slot < used_team_slots(); ++slot)
        if (team_player(team, slot).position == position)
            return &team_player(team, slot);
    return nullptr;
}

int free_pair_index(const MatchTeam& team) {
    for (int k = 0; k < SWAP_PAIR_LIMIT; ++k)
        if (read_swap_pair(team, k).active == 0)
            return k;
    return -1;
}

// The active word of 0 is what frees the entry; readers test it before they look at the positions.
void free_pair(MatchTeam& team, int k) {
    write_swap_pair(team, k, SwapPair{255, 255, 0});
}

bool is_role_position(const MatchTeam& team, uint8_t position) {
    for (const uint8_t role : team.role_numbers)
        if (role == position)
            return true;
    return false;
}

// Asked again every tick, not just at the start, so a walk already begun is no longer driven while
// the man is refused and goes on once he is allowed again.
int swap_allowed(const MatchTeam& team, int k) {
    if (match_state.orders.interchange_hold != 0)
        return 0;
    const MatchPlayer* leaving = player_in_position(team.index, read_swap_pair(team, k).off_position);
    // With nobody in that position the answer is 1, and update_interchange then skips the pair at
    // its own null check.
    if (leaving == nullptr)
        return 1;
    const PlayerRef ref = ref_of(*leaving);
    const BallRoles& roles = match_state.roles;
    uint16_t refusing = PLAYER_FLAG_HUMAN | PLAYER_FLAG_ONE_SHOT | PLAYER_FLAG_AIRBORNE |
                        PLAYER_FLAG_LANDED_STANDING | PLAYER_FLAG_COASTING;
    // The man lying injured plays his injury over and over until he is helped off, so his one-shot flag
    // is set every time this runs: waiting for it to clear would keep him on the field for good.
    if (ref == match_state.events.injured_player)
        refusing &= static_cast<uint16_t>(~PLAYER_FLAG_ONE_SHOT);
    if (ref == roles.ball_carrier || ref == roles.set_kicker || ref == roles.man_on_mark ||
        leaving->busy != 0 || (leaving->flags & refusing) != 0)
        return 0;
    // Outside phase 1 a man whose position is among the team's role numbers has to stay on.
    if (match_state.phase != 1 && is_role_position(team, leaving->position))
        return 0;
    return 1;
}

void complete_swap(MatchTeam& team, MatchPlayer& leaving, MatchPlayer& coming) {
    OrderState& orders = match_state.orders;
    orders.interchange_candidate = NO_PLAYER;
    orders.interchange_candidate_position = 255;
    commentary_events.swap_name_sample_slots(team.index, leaving.position, coming.position);

    // Handles name slots: whatever names the field slot now names the incoming player.
    const PlayerRef field_ref = ref_of(leaving);
    const PlayerRef bench_ref = ref_of(coming);
    PlayerSlot& field_slot = team.players[field_ref - player_ref(team.index, 0)];
    PlayerSlot& bench_slot = team.players[bench_ref - player_ref(team.index, 0)];
    // The whole records change places, so `leaving` and `coming`, which name slots, now reach the
    // opposite men. Below this point use `incoming` and `outgoing`.
    std::swap(field_slot, bench_slot);
    // Swapping the positions back keeps each number with its slot: the man coming on takes over
    // the field position, and other waiting pairs, which name positions, still find their men.
    std::swap(field_slot.player.position, bench_slot.player.position);

    MatchTeam* opponents = team_at(team.opponent);
    // Opponents marking the field slot need no change, as it now holds the new man. One who was
    // marking the bench man has to follow him to his new slot.
    if (opponents != nullptr)
        for (int slot = 0; slot < used_team_slots(); ++slot)
            if (opponents->players[slot].player.marking == bench_ref)
                opponents->players[slot].player.marking = field_ref;

    MatchPlayer& incoming = field_slot.player;
    MatchPlayer& outgoing = bench_slot.player;
    // The duties moved to the bench with the old record, so they are copied back to the field
    // before the outgoing man's are cleared.
    incoming.marking = outgoing.marking;
    incoming.paired = outgoing.paired;
    outgoing.marking = NO_PLAYER;
    outgoing.paired = 0;
    players::set_player_anim(incoming, 0, 0, 1.0);
    incoming.speed_percent = 100;
    incoming.off_field = 0;
    outgoing.off_field = 1;
    incoming.leaving = 0;
    outgoing.leaving = 0;
    const std::string note = "interchange done team " + std::to_string(team.index) + " off " +
                             std::to_string(outgoing.guernsey) + " on " + std::to_string(incoming.guernsey);
    host::trace(note.c_str());
}

// One tick of the leaving player's walk to the incoming player's gate; true once they have swapped.
bool walk_to_gate(MatchTeam& team, MatchPlayer& leaving, MatchPlayer& coming) {
    // Cleared on every tick of the walk; complete_swap sets it for him when he is replaced.
    leaving.off_field = 0;
    int32_t gate_x = 0;
    int32_t gate_y = 0;
    bench_gate(coming.position, leaving.side, gate_x, gate_y);
    leaving.target_x = static_cast<int16_t>(gate_x);
    leaving.target_y = static_cast<int16_t>(gate_y);
    leaving.to_target_x = clamp16(int64_t{gate_x} - leaving.x);
    leaving.to_target_y = clamp16(int64_t{gate_y} - leaving.y);
    // An injured man covers the distance at 35 percent, and he is steered anew on each tick until
    // both axes are in range.
    if (std::abs(leaving.to_target_x) > ARRIVAL_RANGE || std::abs(leaving.to_target_y) > ARRIVAL_RANGE) {
        leaving.arrived = 0;
        leaving.speed_percent = leaving.injured != 0 ? 35 : 100;
        players::update_player_heading(leaving);
        players::update_player_steering(leaving);
        return false;
    }
    leaving.arrived = 1;
    leaving.vel_x = leaving.vel_y = leaving.vel_z = 0;
    leaving.vel_x_frac = leaving.vel_y_frac = leaving.vel_z_frac = 0;
    leaving.desired_vel_x = leaving.desired_vel_y = 0;
    leaving.move_speed = 0;
    leaving.run_speed = 0;
    // His target becomes the spot where he stands, so he turns on it instead of still closing the
    // last few units to the gate.
    leaving.target_x = leaving.x;
    leaving.target_y = leaving.y;
    leaving.steer_facing = 0;
    leaving.target_facing = 0;
    if (leaving.injured != 0)
        match_state.orders.injured_replacement = ref_of(coming);
    // Arriving is not enough: the swap waits, over as many ticks as it takes, until he has turned
    // to facing 0.
    if (leaving.facing != 0)
        return false;
    complete_swap(team, leaving, coming);
    return true;
}

} // namespace

SwapPair read_swap_pair(const MatchTeam& team, int index) {
    const uint8_t* bytes = team.swap_pairs[index];
    SwapPair pair{bytes[0], bytes[1], 0};
    // Copied bytewise because the record is a plain byte array, which promises no alignment for a
    // 32-bit word.
    std::memcpy(&pair.active, bytes + 4, sizeof pair.active);
    return pair;
}

void write_swap_pair(MatchTeam& team, int index, const SwapPair& pair) {
    uint8_t* bytes = team.swap_pairs[index];
    bytes[0] = pair.on_position;
    bytes[1] = pair.off_position;
    bytes[2] = bytes[3] = 0;
    std::memcpy(bytes + 4, &pair.active, sizeof pair.active);
}

// Looks at both ends of each active pair, so a man waiting to come on is as much taken as one
// waiting to leave.
int in_swap_list(const MatchPlayer& player) {
    const MatchTeam* team = team_at(player.team);
    if (team == nullptr)
        return 0;
    for (int k = 0; k < SWAP_PAIR_LIMIT; ++k) {
        const SwapPair pair = read_swap_pair(*team, k);
        if (pair.active != 0 && (pair.on_position == player.position || pair.off_position == player.position))
            return 1;
    }
    return 0;
}

// Weighs the injured against the bench size, not against who is fit to come on: with a bench of 3,
// two injured still allow a change and three do not.
int team_can_interchange(const MatchTeam& team) {
    return team.injured_count < bench_size() ? 1 : 0;
}

// Injury does not bar a man from leaving; it is tested only for those coming on.
int can_go_to_bench(const MatchPlayer& player) {
    const MatchTeam* team = team_at(player.team);
    // Only a field player can leave: a bench position sent off would put a bench slot on the field.
    if (team == nullptr || player.position >= BENCH_FIRST_POSITION || in_swap_list(player) != 0)
        return 0;
    return team->swap_count < SWAP_PAIR_LIMIT && team_can_interchange(*team) != 0 ? 1 : 0;
}

// He must be seated already: a bench man whose off_field is still 0 is refused, as is one whose
// position lies outside the bench range.
int can_come_off_bench(const MatchPlayer& player) {
    const MatchTeam* team = team_at(player.team);
    if (team == nullptr || player.injured != 0 || player.off_field == 0 ||
        player.position < BENCH_FIRST_POSITION || player.position >= TEAM_SLOTS || in_swap_list(player) != 0)
        return 0;
    return team->swap_count < SWAP_PAIR_LIMIT ? 1 : 0;
}

// Narrower than can_come_off_bench: seat, position and swap count are not looked at, so a 1 here
// does not promise that queue_swap will accept him.
int can_take_field(const MatchPlayer& player) {
    return player.injured == 0 && in_swap_list(player) == 0 ? 1 : 0;
}

int queue_swap(MatchPlayer& field_player, MatchPlayer& bench_player) {
    if (can_go_to_bench(field_player) == 0 || can_come_off_bench(bench_player) == 0)
        return 0;
    // Cannot be null here, since can_come_off_bench has just refused anyone without a team.
    MatchTeam* team = team_at(bench_player.team);
    // Pairs finish in any order: a new one takes a free entry, never one still waiting.
    const int k = free_pair_index(*team);
    if (k < 0)
        return 0;
    write_swap_pair(*team, k, SwapPair{bench_player.position, field_player.position, 1});
    ++team->swap_count;
    return 1;
}

void queue_requested_swap() {
    MatchPlayer* candidate = player_at(match_state.orders.interchange_candidate);
    if (candidate == nullptr || candidate->team_index < 0)
        return;
    const int team = candidate->team_index;
    if (team_can_interchange(match_state.teams[team]) == 0)
        return;
    MatchPlayer* bench = nullptr;
    // The second bound keeps the position inside the team even if the bench size setting is larger
    // than the slots left for it.
    for (int b = 0; b < bench_size() && BENCH_FIRST_POSITION + b < TEAM_SLOTS; ++b) {
        bench = player_in_position(team, static_cast<uint8_t>(BENCH_FIRST_POSITION + b));
        if (bench != nullptr && bench->injured == 0)
            break;
    }
    // If every bench man found was injured, `bench` still points at the last one looked up;
    // queue_swap then turns him down through can_come_off_bench.
    if (bench != nullptr)
        queue_swap(*candidate, *bench);
}

void reset_interchange() {
    for (MatchTeam& team : match_state.teams) {
        team.swap_count = 0;
        for (int k = 0; k < SWAP_PAIR_LIMIT; ++k)
            free_pair(team, k);
    }
}

void set_bench_on_field(int on) {
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = FIELD_POSITIONS; slot < TEAM_SLOTS; ++slot)
            team_player(t, slot).off_field = on != 0 ? 0 : 1;
}

// Gates lie 256 units apart, mirrored for side 2: the third bench position has k = 2 and so x =
// 768, or -768 for side 2. A position below the bench range uses the first gate.
void bench_gate(uint8_t bench_position, uint8_t side, int32_t& x, int32_t& y) {
    const int32_t k = bench_position >= BENCH_FIRST_POSITION ? bench_position - BENCH_FIRST_POSITION : 0;
    x = 256 * (k + 1);
    if (side == 2)
        x = -x;
    y = BENCH_GATE_Y;
}

// Each call orders every used bench slot again and judges the result afresh, so it has to be
// repeated until it answers 1.
int send_bench_to_gate() {
    bool walking = false;
    bool unseated = false;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = FIELD_POSITIONS; slot < used_team_slots(); ++slot) {
            MatchPlayer& player = team_player(t, slot);
            int32_t x = 0;
            int32_t y = 0;
            bench_gate(player.position, player.side, x, y);
            const auto gx = static_cast<int16_t>(x);
            const auto gy = static_cast<int16_t>(y);
            // Inside the field he goes at full speed and holds the result at 0, even if he is
            // paired. Once outside he slows to 35 percent, and is seated only after he has arrived
            // and finished turning.
            if (inside_field(player.x, player.y) == 0) {
                player.speed_percent = 35;
                post_order(player, 20, 0, 0, gx, gy, 10000);
                if (player.arrived != 0) {
                    post_order(player, 0, 0, 0, 0, 0, 1);
                    if (player.facing == player.steer_facing)
                        player.off_field = 1;
                }
            } else {
                player.speed_percent = 100;
                post_order(player, 20, 0, 0, gx, gy, 10000);
                walking = true;
            }
            // Tested after the seating above, so the last man to sit down counts in the same call.
            // A man in a waiting pair may stay unseated.
            if (player.off_field == 0 && in_swap_list(player) == 0)
                unseated = true;
        }
    }
    return walking || unseated ? 0 : 1;
}

void update_interchange() {
    for (MatchTeam& team : match_state.teams) {
        for (int k = 0; k < SWAP_PAIR_LIMIT; ++k) {
            const SwapPair pair = read_swap_pair(team, k);
            if (pair.active == 0 || swap_allowed(team, k) == 0)
                continue;
            MatchPlayer* leaving = player_in_position(team.index, pair.off_position);
            MatchPlayer* coming = player_in_position(team.index, pair.on_position);
            // The pair stays active when either man is not found, and is tried again on the next
            // tick.
            if (leaving == nullptr || coming == nullptr)
                continue;
            leaving->leaving = 1;
            if (replay_playing == 0)
                show_interchange_caption();
            if (walk_to_gate(team, *leaving, *coming)) {
                // Freed only after the exchange: until then the active pair keeps both men out of
                // any other swap.
                free_pair(team, k);
                if (team.swap_count > 0)
                    --team.swap_count;
            }
        }
    }
}

} // namespace orb::match
