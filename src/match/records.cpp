/*
 * Holds the one match block and turns team, slot and official indexes into the handles that
 * records store. Two helpers rewrite state inside it: one stamps each team's side on its players,
 * the other ends fights and clears tasks.
 */
#include "match/records.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "match/setup.h"

namespace orb::match {
namespace {

constexpr PlayerRef FIRST_OFFICIAL_REF = 1 + MAX_ACTIVE_PLAYERS;

static_assert(std::is_trivially_copyable_v<MatchState>, "the block is zeroed and copied as bytes");

} // namespace

MatchState match_state;

void clear_match_state_block() {
    // The frame timer lives in the block, so it is wiped too.
    std::memset(static_cast<void*>(&match_state), 0, sizeof match_state);
}

platform::FrameTimer& match_frame_timer() {
    return match_state.frame_timer;
}

PlayerRef player_ref(int team, int slot) {
    if (team < 0 || team >= TEAM_COUNT || slot < 0 || slot >= TEAM_SLOTS)
        return NO_PLAYER;
    // Team 1, slot 5 gives 1 + 24 + 5 = 30; the leading 1 keeps 0 free for none.
    return static_cast<PlayerRef>(1 + team * TEAM_SLOTS + slot);
}

PlayerRef official_ref(int index) {
    if (index < 0 || index >= OFFICIAL_COUNT)
        return NO_PLAYER;
    // Index 4 gives 53, the last entry of the handle table.
    return FIRST_OFFICIAL_REF + static_cast<PlayerRef>(index);
}

TeamRef team_ref(int team) {
    return team >= 0 && team < TEAM_COUNT ? static_cast<TeamRef>(team + 1) : NO_TEAM;
}

void refresh_player_sides() {
    // A count of zero or less touches nobody; one above 24 stops at the last slot.
    const int used = match_state.globals.player_count_per_team;
    for (MatchTeam& team : match_state.teams)
        for (int slot = 0; slot < used && slot < TEAM_SLOTS; ++slot)
            team.players[slot].player.side = team.team_side;
    load_formation_positions();
}

void clear_player_links() {
    for (MatchTeam& team : match_state.teams) {
        // Bench slots, 18 to 23, keep their links.
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& player = team.players[slot].player;
            player.busy = 0;
            player.byte_220 = 0;
            player.fight_action = 0;
            for (int16_t& word : player.fight_words)
                word = 0;
            if (player.fight_opponent != NO_PLAYER) {
                // A handle that names no player of the match is dropped without touching the table.
                const MatchPlayer* opponent = player_at(player.fight_opponent);
                // Positions index the table here, and an official's, 64 or more, would overrun it.
                // Only this team's entry is cleared.
                if (opponent != nullptr && player.position < TEAM_SLOTS && opponent->position < TEAM_SLOTS)
                    team.relation[player.position][opponent->position] = 0;
                player.fight_opponent = NO_PLAYER;
            }
        }
    }
    match_state.globals.scuffle_count = 0;
    match_state.globals.fighters[0] = NO_PLAYER;
    match_state.globals.fighters[1] = NO_PLAYER;
}

} // namespace orb::match
