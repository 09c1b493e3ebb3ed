// The competition manager: the game type, the settings of the coming match, and the state of a
// premiership season, a pre-season cup or a final eight with the rules that move it from round to round
// (fixtures, results, ladder, finals, elimination, and the simulated matches between computer teams).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "teams/competition_state.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {
struct MatchTeam;
}

namespace orb::competition {

// A new single match: home 0 v away 9, the match words at their defaults, every line-up and role reset.
void default_game();

inline constexpr int SEASON_ROUNDS = 22;
inline constexpr int SEASON_ROUND_MATCHES = 8;
// Each booked match slot's goals and behinds, home first, beside its points (a saved game keeps points
// only, so a slot loaded from a file has none).
struct SlotTally {
    int16_t goals[2];
    int16_t behinds[2];
};
extern SlotTally slot_tallies[teams::MATCH_SLOTS];
// "12.15 (87)": the slot's side told as goals, behinds and points; points alone, as the most goals they
// allow, when the tally does not make those points.
void format_slot_score(int slot, int side, char* out, size_t size);
// 1 while a human team still takes part in the current round or competition.
extern uint8_t human_in_competition;
// Matches the season round plays (kept by the round screen).
extern int16_t round_match_count;
// The two match teams as the last human match of a competition left them.
extern match::MatchTeam match_team_backups[2];
// The clubs of the match the backups hold (-1 before a human match was played) and its elapsed time.
struct LastHumanMatch {
    int8_t clubs[2] = {-1, -1};
    int32_t elapsed_ticks = 0;
    uint32_t quarter_length = 0; // minutes, as that match was played
};
extern LastHumanMatch last_human_match;
// The final eight's finalists in ladder order and the first bytes of its table of eight values, kept by
// the final-eight screen; a saved game stores both.
extern int8_t final_eight_finalists[8];
extern uint8_t final_eight_table_bytes[8];

// What the round runners ask of the front end and the match launch. The defaults run the real screens;
// tests put their own in.
struct RoundHooks {
    void (*reset_controller_slots)();
    int (*run_controller_setup)();                // the screen's result: 1 OK, 3 abandon the round
    bool (*launch_match)(int more_human_matches); // false when nothing was played
    void (*run_post_match_screens)();
    int (*run_round_results_screen)(); // the screen's result: 3 leaves the competition
    void (*go_to_initial_flow)();
};
extern RoundHooks round_hooks;
void reset_round_hooks();

// The season draw: 22 rounds of 8 matches {home, away}.
extern const uint8_t fixture_table[SEASON_ROUNDS][SEASON_ROUND_MATCHES][2];

int competition_team_count();
int competition_size();
int competition_extra_count();
int set_match_teams(int8_t home, int8_t away);
bool is_human_team(int team);

void reset_competition();
void shuffle_competition_slots(int16_t count, uint8_t seed);
void copy_fixture_round(int round);
int count_human_matches(int first, int end);
void record_result(uint16_t home, uint16_t away, int16_t slot);
void sort_ladder(int16_t* order);
// The ladder's percentage column for a slot's points for and against.
void format_ladder_percentage(int32_t points_for, int32_t points_against, char* out, size_t size);
void simulate_possession(match::MatchTeam& team, const teams::PlayerRecord* kicker);
void simulate_match();
void mark_eliminated();
// The losers of the four qualifying finals (match slots 0..3) by their place among the finalists (the
// first eight ladder slots), best placed first; the first two are spared. Returns how many there are.
int qualifying_final_losers(int losers[4]);
void play_season_round();
void play_finals_round();
// The match slots [first, end) a finals round plays; empty for a round that plays nothing.
void finals_range(uint8_t type, int round, int* first, int* end);

// The winning team of a booked match slot, or -1 on a level score.
int slot_winner(int slot);
// Puts a cup round's pairs into its match slots: round 1 pairs ladder slots 2m and 2m + 1, rounds 2, 3
// and 5 the previous round's winners in order. Other rounds pair nothing.
void pair_cup_round(int round);
// Puts a final-eight round's pairs into its match slots from the finalists in ladder slots 0..7 (ladder
// order): week one 4th v 5th, 3rd v 6th, 2nd v 7th, 1st v 8th; then the two best-placed winners wait a
// week while the other two meet the spared losers; then the waiting pair; then the grand final.
void pair_final_eight_round(int round);
// After the last season round: the ladder's top eight, in ladder order, become the finalists (ladder
// slots 0..7 and the final-eight finalists); clubs outside them leave the competition.
void take_top_eight();

} // namespace orb::competition
