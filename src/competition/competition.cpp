/*
 * Plays the rounds of a competition, books their results and draws up the next finals matches.
 * play_season_round() and play_finals_round() walk a range of slots in competition_state.fixtures:
 * each slot sets the match teams, is either launched through round_hooks or worked out by
 * simulate_match(), and is then booked by record_result(). The score of the match in hand lives in
 * match::match_state.teams, so it must be booked before set_match_teams() zeroes it for the next
 * slot. The pairing functions read the booked scores back, so a finals round can be paired only
 * after the round it draws on is booked. Abandoning travels as a bit in the match flags and as
 * false from the human match helpers, and it ends the round at once.
 */
#include "competition/competition.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/program.h"
#include "competition/lineup.h"
#include "competition/match_launch.h"
#include "competition/tribunal.h"
#include "frontend/competition_screens.h"
#include "frontend/flow.h"
#include "frontend/ingame_menu.h"
#include "frontend/screens.h"
#include "match/maths.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/binary_io.h"
#include "presentation/replay.h"

namespace orb::competition {

using teams::bind_match_clubs;
using teams::COMPETITION_CLUBS;
using teams::competition_state;
using teams::CompetitionState;
using teams::FixturePair;
using teams::GAME_FINAL_EIGHT;
using teams::GAME_PRE_SEASON;
using teams::GAME_PREMIERSHIP;
using teams::GAME_SINGLE;
using teams::GAME_TRAINING;
using teams::game_type;
using teams::LADDER_SLOTS;
using teams::match_settings;
using teams::MATCH_SLOTS;
using teams::player_attribute;
using teams::player_record;
using teams::PlayerRecord;
using teams::ScorePair;
using teams::squad_count;
using teams::TEAM_COMPUTER;
using teams::TEAM_HUMAN;
using teams::team_mean;
using teams::TEAM_OUT;
using teams::team_record;
using teams::TeamRecord;
using teams::weighted_team_rating;
using teams::WinnerFlags;

namespace {

// The bits of the low half of the match flags that survive simulate_match(). MATCH_FLAGS_ABANDONED
// is not among them, so a simulated match clears it.
constexpr uint32_t MATCH_FLAGS_KEEP = 0x6300;
constexpr uint32_t MATCH_FLAGS_FIRST_QUARTER = 0x1;
constexpr uint32_t MATCH_FLAGS_ABANDONED = 0x80;
constexpr int KICKER_SQUAD_NUMBER = 17;
constexpr int FINALISTS = 8;

uint32_t& match_flags() {
    return match::match_state.clock.flags;
}

bool abandoned() {
    return (match_flags() & MATCH_FLAGS_ABANDONED) != 0;
}

// The slot is not checked here, so callers must keep it within MATCH_SLOTS.
const FixturePair& fixture(int slot) {
    return competition_state.fixtures[slot];
}

// The match teams' scores, home first.
int16_t& home_score() {
    return match::match_state.teams[0].score;
}
int16_t& away_score() {
    return match::match_state.teams[1].score;
}

int16_t club_grade(const match::MatchTeam& team) {
    const TeamRecord* club = team_record(team.db_team);
    return club != nullptr ? club->grade : 0;
}

// The ladder slot holding a team: the last one that does, else the match slot.
int ladder_slot_of(uint16_t team, int16_t match_slot) {
    // The team arrives as unsigned: a club of -1 becomes 65535, which equals no signed slot_team
    // entry, so the match slot is returned.
    int found = match_slot;
    for (int i = 0; i < LADDER_SLOTS; ++i)
        if (static_cast<int>(competition_state.slot_team[i]) == static_cast<int>(team))
            found = i;
    return found;
}

// Searches the first eight slots only. A team that is not there gets 8, which sorts it behind
// every finalist, and so does the -1 of a match without a winner.
int ladder_place(int team) {
    for (int i = 0; i < FINALISTS; ++i)
        if (competition_state.slot_team[i] == team)
            return i;
    return FINALISTS;
}

// Team numbers outside the table are ignored, so a -1 from a level match does not write before the
// array.
void set_team_control(int team, uint32_t value) {
    if (team >= 0 && team < COMPETITION_CLUBS)
        competition_state.team_control[team] = value;
}

// The loser of a booked match slot, or -1 on a level score.
int slot_loser(int slot) {
    const ScorePair& score = competition_state.scores[slot];
    if (score.home == score.away)
        return -1;
    return score.home < score.away ? fixture(slot).home : fixture(slot).away;
}

// The clubs are stored with the figures so that show_last_human_match() can tell whether the
// backup belongs to the slot it is asked to show.
void back_up_match_teams() {
    match_team_backups[0] = match::match_state.teams[0];
    match_team_backups[1] = match::match_state.teams[1];
    last_human_match.clubs[0] = match_settings.home_team;
    last_human_match.clubs[1] = match_settings.away_team;
    last_human_match.elapsed_ticks = match::match_state.globals.total_time_ticks;
    last_human_match.quarter_length = match::played_quarter_length();
}

// The post-match screens of a round talk of its last human match: the match teams are set to it, and
// take back its figures, which the simulated matches after it and the setting of the teams overwrote.
void show_last_human_match(int slot) {
    const FixturePair pair = fixture(slot);
    // This zeroes both scores, so the backup has to be copied back after it, not before.
    set_match_teams(pair.home, pair.away);
    if (last_human_match.clubs[0] == pair.home && last_human_match.clubs[1] == pair.away) {
        match::match_state.teams[0] = match_team_backups[0];
        match::match_state.teams[1] = match_team_backups[1];
        match::match_state.globals.total_time_ticks = last_human_match.elapsed_ticks;
    }
}

// The controller set-up before a human match, until OK; false when the user abandons the round.
bool prepare_human_match() {
    human_in_competition = 1;
    round_hooks.reset_controller_slots();
    for (;;) {
        // Result 1 is OK and 3 abandons; after any other result the set-up is run again.
        const int result = round_hooks.run_controller_setup();
        // A closed window leaves no screen to ask again: the round is abandoned.
        if (result == 3 || base::quit_flag != 0) {
            // Assigned, not or-ed: every other match flag is dropped along with the round.
            match_flags() = MATCH_FLAGS_ABANDONED;
            return false;
        }
        if (result == 1)
            return true;
    }
}

// Plays the human match of `slot`, telling it whether more human matches of [slot, end) follow;
// false when it was abandoned.
bool launch_human_match(int slot, int end, int* last_human) {
    // The count includes `slot` itself, so more than 1 means that another human match follows.
    const bool more = count_human_matches(slot, end) > 1;
    const bool played = round_hooks.launch_match(more ? 1 : 0);
    if (!more)
        *last_human = slot;
    // Each match played is booked once, before the next one is set up; the findings screens only show.
    if (played && !abandoned() && base::quit_flag == 0)
        review_match_absences();
    // Done after every launch, so the backup of a later human match replaces that of an earlier
    // one and the last one is left for the post-match screens.
    back_up_match_teams();
    // A closed window ends the program: nothing more of the round is played or booked. A cup's round
    // would otherwise take the match the close left level for a drawn one and launch it again for ever.
    if (base::quit_flag != 0)
        return false;
    // Nothing played leaves no result: the round stops as if abandoned, and a drawn final is not replayed.
    if (!played)
        match_flags() |= MATCH_FLAGS_ABANDONED;
    return !abandoned();
}

// A number outside the clubs counts as TEAM_OUT. A slot paired with -1 therefore has no human side
// there, and no table entry is read for it.
uint32_t team_control_of(int team) {
    return team >= 0 && team < COMPETITION_CLUBS ? competition_state.team_control[team] : TEAM_OUT;
}

bool slot_is_human(int slot) {
    return is_human_team(fixture(slot).home) || is_human_team(fixture(slot).away);
}

int16_t clamp_score(int32_t value) {
    return match::clamp16(value);
}

// The initialisers go by position, so they must stay in the order of the members of RoundHooks.
// The set-up screen leaves its answer in runner.screen_result, which the second hook turns into
// the return value prepare_human_match() tests.
RoundHooks default_round_hooks() {
    return RoundHooks{
        frontend::reset_controller_slots,
        [] {
            frontend::run_controller_setup(0);
            return static_cast<int>(frontend::runner.screen_result);
        },
        [](int more_human_matches) { return launch_match(more_human_matches); },
        frontend::run_post_match_screens,
        frontend::run_round_results_screen,
        [] { frontend::next_flow = frontend::initial_flow; },
    };
}

} // namespace

uint8_t human_in_competition = 0;
int16_t round_match_count = SEASON_ROUND_MATCHES;
match::MatchTeam match_team_backups[2];
LastHumanMatch last_human_match;
// Goals and behinds of each booked slot, indexed like competition_state.scores, which holds only
// the points.
SlotTally slot_tallies[MATCH_SLOTS] = {};
int8_t final_eight_finalists[8] = {};
// The control values of the finalists at the moment take_top_eight() ran, cut to a byte, in the
// order of final_eight_finalists.
uint8_t final_eight_table_bytes[8] = {};
RoundHooks round_hooks = default_round_hooks();

void reset_round_hooks() {
    round_hooks = default_round_hooks();
}

// One row for each round, each pair as home and away club. Every row holds each of the clubs 0 to
// 15 exactly once, so no club meets two opponents in a round; an edited row has to keep that.
const uint8_t fixture_table[SEASON_ROUNDS][SEASON_ROUND_MATCHES][2] = {
    {{9, 8}, {3, 10}, {15, 5}, {12, 7}, {14, 13}, {11, 6}, {0, 1}, {4, 2}},
    {{8, 3}, {11, 0}, {6, 14}, {13, 15}, {1, 12}, {10, 4}, {5, 7}, {9, 2}},
    {{13, 8}, {15, 11}, {12, 3}, {10, 6}, {14, 5}, {4, 9}, {2, 0}, {7, 1}},
    {{8, 15}, {3, 2}, {11, 5}, {6, 4}, {12, 13}, {14, 7}, {1, 9}, {0, 10}},
    {{4, 3}, {5, 12}, {8, 14}, {15, 0}, {7, 13}, {10, 1}, {9, 11}, {2, 6}},
    {{14, 15}, {4, 1}, {3, 0}, {6, 5}, {7, 9}, {13, 2}, {12, 8}, {10, 11}},
    {{9, 3}, {11, 2}, {15, 7}, {6, 13}, {12, 10}, {5, 8}, {1, 14}, {0, 4}},
    {{3, 15}, {8, 6}, {9, 10}, {0, 13}, {4, 12}, {2, 7}, {5, 1}, {11, 14}},
    {{10, 8}, {2, 5}, {7, 0}, {13, 3}, {1, 6}, {15, 9}, {12, 11}, {14, 4}},
    {{10, 2}, {9, 14}, {7, 3}, {6, 12}, {11, 8}, {4, 15}, {1, 13}, {5, 0}},
    {{3, 11}, {4, 7}, {15, 6}, {10, 13}, {14, 12}, {8, 0}, {9, 5}, {2, 1}},
    {{13, 11}, {15, 10}, {3, 14}, {6, 7}, {5, 4}, {12, 2}, {0, 9}, {8, 1}},
    {{14, 2}, {11, 4}, {12, 15}, {6, 0}, {10, 5}, {7, 8}, {13, 9}, {1, 3}},
    {{0, 14}, {6, 3}, {2, 15}, {12, 9}, {5, 13}, {4, 8}, {7, 10}, {1, 11}},
    {{9, 6}, {8, 2}, {15, 1}, {3, 5}, {0, 12}, {13, 4}, {11, 7}, {14, 10}},
    {{1, 0}, {2, 4}, {7, 12}, {6, 11}, {13, 14}, {10, 3}, {5, 15}, {8, 9}},
    {{4, 10}, {2, 9}, {7, 5}, {3, 8}, {0, 11}, {14, 6}, {15, 13}, {12, 1}},
    {{9, 4}, {8, 13}, {11, 15}, {6, 10}, {1, 7}, {0, 2}, {3, 12}, {5, 14}},
    {{9, 1}, {2, 3}, {15, 8}, {7, 14}, {5, 11}, {13, 12}, {4, 6}, {10, 0}},
    {{14, 8}, {3, 4}, {12, 5}, {6, 2}, {1, 10}, {13, 7}, {11, 9}, {0, 15}},
    {{8, 12}, {9, 7}, {2, 13}, {15, 14}, {1, 4}, {5, 6}, {11, 10}, {0, 3}},
    {{14, 1}, {8, 5}, {2, 11}, {7, 15}, {13, 6}, {10, 12}, {3, 9}, {4, 0}},
};

void default_game() {
    game_type = GAME_SINGLE;
    match_settings.home_team = 0;
    match_settings.away_team = 9;
    bind_match_clubs();
    match_settings.match_mode = 3;
    match_settings.weather = 4;
    match_settings.loaded_game_bytes[0] = match_settings.loaded_game_bytes[1] = 1;
    match_settings.time_of_day = 0;
    match_settings.replay = 0;
    match_settings.carrier_pace = 0;
    match_settings.drawn_matches_go_on = 0;
    match_settings.automatic_toss = 0;
    reset_team_lineups();
}

// Also the number of entries sort_ladder() fills, so its caller needs an array at least this long
// and must not read beyond it.
int competition_team_count() {
    switch (game_type) {
    case GAME_SINGLE:
    case GAME_TRAINING:
        return 1;
    case GAME_PREMIERSHIP:
    case GAME_PRE_SEASON:
        return 16;
    case GAME_FINAL_EIGHT:
        return 8;
    default:
        return 0;
    }
}

// Relies on the numeric order of the game types: everything from GAME_SINGLE to GAME_TRAINING
// counts as a competition of 16.
int competition_size() {
    return game_type >= GAME_SINGLE && game_type <= GAME_TRAINING ? 16 : 0;
}

int competition_extra_count() {
    return 0;
}

// Zeroes the points but not the goals and behinds, which simulate_match() clears for itself. Any
// score still wanted must be booked or backed up first.
int set_match_teams(int8_t home, int8_t away) {
    match_settings.home_team = home;
    match_settings.away_team = away;
    home_score() = 0;
    away_score() = 0;
    return 0;
}

// Any control value other than TEAM_OUT and TEAM_COMPUTER counts as human, which is wider than a
// comparison with TEAM_HUMAN.
bool is_human_team(int team) {
    const uint32_t control = team_control_of(team);
    return control != TEAM_OUT && control != TEAM_COMPUTER;
}

// Clears the round, the ladder figures and the chosen count. Fixtures, booked scores and team
// control are left alone, and slot_team goes back to club i in slot i only for the game types from
// GAME_PREMIERSHIP to GAME_FINAL_EIGHT.
void reset_competition() {
    CompetitionState& state = competition_state;
    state.round = 0;
    for (int i = 0; i < LADDER_SLOTS; ++i) {
        state.wins[i] = state.draws[i] = state.losses[i] = 0;
        state.points_for[i] = state.points_against[i] = 0;
        if (game_type >= GAME_PREMIERSHIP && game_type <= GAME_FINAL_EIGHT)
            state.slot_team[i] = static_cast<int8_t>(i);
    }
    state.chosen_count = 0;
}

// The order depends on nothing but the count, the seed and the slots as they stand, so the same
// input gives the same draw. With 16 slots and seed 5 the steps run 5, 14, 28, 17, so slot 0 swaps
// with 5, 1 with 15, 2 with 14 and 3 with 4.
void shuffle_competition_slots(int16_t count, uint8_t seed) {
    const int n = std::min<int>(count, LADDER_SLOTS);
    if (n < 1)
        return;
    auto step = static_cast<int8_t>(seed);
    for (int i = 0; i < n; ++i) {
        // A seed or step below zero would take j below the table: reduce it into 0..n-1 whatever its sign.
        const int j = ((step + i) % n + n) % n;
        std::swap(competition_state.slot_team[i], competition_state.slot_team[j]);
        // The inner cast wraps before the halving, so large steps turn negative: 50 * 3 = 150
        // becomes -106, halves to -53 and gives -46. With n = 16 and i = 1 the next j is then -45
        // % 16 = -13, plus 16, which is 3.
        auto next = static_cast<int8_t>(static_cast<int8_t>(step * 3) / 2 + 7);
        if (next > 31)
            next = static_cast<int8_t>(next - 32);
        step = next;
    }
}

// Rounds count from 1. A round outside the table leaves the fixtures as they were.
void copy_fixture_round(int round) {
    if (round < 1 || round > SEASON_ROUNDS)
        return;
    for (int m = 0; m < SEASON_ROUND_MATCHES; ++m) {
        competition_state.fixtures[m].home = static_cast<int8_t>(fixture_table[round - 1][m][0]);
        competition_state.fixtures[m].away = static_cast<int8_t>(fixture_table[round - 1][m][1]);
    }
}

// Counts over [first, end), cut to the valid slots; an empty or reversed range gives 0. It goes by
// the present control values, so a club knocked out during the round no longer counts as human.
int count_human_matches(int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, MATCH_SLOTS);
    int count = 0;
    for (int m = first; m < end; ++m)
        if (slot_is_human(m))
            ++count;
    return count;
}

// Takes the result from the match teams, not from arguments, so it must run while they still hold
// this match. Each call adds to the premiership ladder again, so a match may be booked only once.
void record_result(uint16_t home, uint16_t away, int16_t slot) {
    if (slot < 0 || slot >= MATCH_SLOTS)
        return;
    CompetitionState& state = competition_state;
    const int16_t hs = home_score();
    const int16_t as = away_score();
    state.scores[slot] = ScorePair{hs, as};
    const match::MatchTeam* teams = match::match_state.teams;
    slot_tallies[slot] = SlotTally{{teams[0].goals, teams[1].goals}, {teams[0].behinds, teams[1].behinds}};
    // Outside the premiership the ladder figures stay untouched, and a level score leaves the
    // winner flags of the slot as they were.
    if (game_type != GAME_PREMIERSHIP) {
        if (hs != as)
            state.winners[slot] = hs > as ? WinnerFlags{1, 0} : WinnerFlags{0, 1};
        return;
    }
    const int h = ladder_slot_of(home, slot);
    const int a = ladder_slot_of(away, slot);
    if (hs == as) {
        ++state.draws[h];
        ++state.draws[a];
    } else if (hs > as) {
        ++state.wins[h];
        ++state.losses[a];
    } else {
        ++state.losses[h];
        ++state.wins[a];
    }
    // The same score is entered from both sides: what one club scores, the other concedes.
    state.points_for[h] = static_cast<int16_t>(state.points_for[h] + hs);
    state.points_against[h] = static_cast<int16_t>(state.points_against[h] + as);
    state.points_for[a] = static_cast<int16_t>(state.points_for[a] + as);
    state.points_against[a] = static_cast<int16_t>(state.points_against[a] + hs);
}

// For a slot out of range or a buffer of size 0 nothing is written, so `out` keeps its old
// content.
void format_slot_score(int slot, int side, char* out, size_t size) {
    if (slot < 0 || slot >= MATCH_SLOTS || size == 0)
        return;
    const ScorePair& score = competition_state.scores[slot];
    const int points = side == 0 ? score.home : score.away;
    const int s = side == 0 ? 0 : 1;
    int goals = slot_tallies[slot].goals[s];
    int behinds = slot_tallies[slot].behinds[s];
    // The tally is shown only if it adds up to the booked points. With 100 points, 14 goals and 16
    // behinds give "14.16 (100)"; a tally that does not fit falls back to as many goals as
    // possible, "16.4 (100)".
    if (goals < 0 || behinds < 0 || 6 * goals + behinds != points) {
        goals = std::max(points, 0) / 6;
        behinds = std::max(points, 0) % 6;
    }
    std::snprintf(out, size, "%d.%d (%d)", goals, behinds, points);
}

// The division drops the fraction: 1850 for and 1700 against give 185000 / 1700, shown as 108.
void format_ladder_percentage(int32_t points_for, int32_t points_against, char* out, size_t size) {
    // Nothing conceded leaves no percentage to show: a 0 there would read as the worst on the ladder.
    if (points_against == 0)
        std::snprintf(out, size, "-");
    else
        std::snprintf(out, size, "%d", points_for * 100 / points_against);
}

// Sorts slot numbers, not the ladder itself: order[0] becomes the slot of the leader and the
// figures stay where they are. Neighbours are swapped in repeated passes until a pass changes
// nothing.
void sort_ladder(int16_t* order) {
    const CompetitionState& state = competition_state;
    const int n = competition_team_count();
    for (int i = 0; i < n; ++i)
        order[i] = static_cast<int16_t>(i);
    // A side without points against keeps the percentage last computed for that side of a pair.
    double last_percentage[2] = {0.0, 0.0};
    // The division is done in whole numbers before the cast, so 108.2 and 108.8 per cent both
    // compare as 108 and the tie goes on to the next test.
    auto percentage = [&](int slot, int side) {
        if (state.points_against[slot] != 0)
            last_percentage[side] =
                static_cast<double>(state.points_for[slot] * 100 / state.points_against[slot]);
        return last_percentage[side];
    };
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < n; ++i) {
            const int a = order[i];
            const int b = order[i + 1];
            // A win is worth 4 and a draw 2, so 10 wins with 2 draws equal 11 wins with none, at
            // 44 points, and the percentage decides between them.
            const int points_a = 4 * state.wins[a] + 2 * state.draws[a];
            const int points_b = 4 * state.wins[b] + 2 * state.draws[b];
            bool swap = points_a < points_b;
            if (points_a == points_b) {
                const double pa = percentage(a, 0);
                const double pb = percentage(b, 1);
                if (pa != pb)
                    swap = pa < pb;
                else if (state.wins[a] != state.wins[b])
                    swap = state.wins[a] < state.wins[b];
                else if (state.draws[a] != state.draws[b])
                    swap = state.draws[a] < state.draws[b];
                else
                    swap = state.points_against[a] != 0 && state.points_against[b] == 0;
            }
            if (swap) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
    }
}

// Plays one chain of possession, worth 0, 1, 6 or 7 points to the team. Without a kicker `kicking`
// is 0, no draw is below it, and no behind is scored.
void simulate_possession(match::MatchTeam& team, const PlayerRecord* kicker) {
    const TeamRecord* club = team_record(team.db_team);
    auto mean = [club](int attribute) {
        return club != nullptr ? static_cast<int16_t>(team_mean(*club, attribute)) : 0;
    };
    const int32_t attack = mean(5) + mean(4);
    const int32_t scoring = mean(0) + mean(2);
    const int32_t kicking = kicker != nullptr ? player_attribute(*kicker, 4) : 0;
    // A multiple of 4 from 0 to 1020, folded back at attack + scoring. With 130 and 140 the fold
    // is at 270: a draw of 400 becomes 140 and tries for a goal, while 900 becomes -360, which is
    // below attack and leaves only the chance of a behind.
    auto r = static_cast<int32_t>(match::lfsr_random() & 0x3FC);
    if (r > attack + scoring)
        r = 2 * (attack + scoring) - r;
    // Goals and behinds are counted beside the points, so that a result can be told as a score.
    const auto behind = [&team] {
        team.score = clamp_score(team.score + 1);
        team.behinds = clamp_score(team.behinds + 1);
    };
    if (r < attack) {
        // The number is thrown away, but drawing it moves the generator on; without this call
        // every later draw, and so every later simulated result, would change.
        match::lfsr_random();
        if (static_cast<int32_t>(match::lfsr_random() & 0xFF) < kicking)
            behind();
    } else if (static_cast<int32_t>(match::lfsr_random() & 0x200) < scoring) {
        // The masked draw above is either 0 or 512, so for a scoring sum from 1 to 512 the goal
        // hangs on that single bit. The behind drawn below comes on top of the goal.
        team.score = clamp_score(team.score + 6);
        team.goals = clamp_score(team.goals + 1);
        if (static_cast<int32_t>(match::lfsr_random() & 0xFF) < kicking)
            behind();
    }
}

namespace {

// The scaled points of a simulated side told as goals and behinds, in the share of its chains' points
// that came from goals.
void split_simulated_score(match::MatchTeam& team) {
    // Needs the points already scaled and the goals and behinds still as the chains left them.
    // With 10 goals, 8 behinds and 20 scaled points, goals are 20 * 10 / 68 = 2 and behinds 20 -
    // 12 = 8. The remainder always goes to the behinds, so 6 * goals + behinds matches the points;
    // with no chain points they are all behinds.
    const int32_t chain_points = 6 * team.goals + team.behinds;
    const int32_t points = std::max<int32_t>(team.score, 0);
    const int32_t goals = chain_points > 0 ? points * team.goals / chain_points : 0;
    team.goals = clamp_score(goals);
    team.behinds = clamp_score(points - 6 * goals);
}

// All three figures are doubled together so that goals and behinds still add up to the points.
void double_score(match::MatchTeam& team) {
    team.score = clamp_score(team.score * 2);
    team.goals = clamp_score(team.goals * 2);
    team.behinds = clamp_score(team.behinds * 2);
}

} // namespace

// Leaves its result in the match teams, where record_result() picks it up. It plays a number of
// possession chains shared out by team rating, scales the points down, and then corrects draws and
// one-sided scores.
void simulate_match() {
    uint32_t& flags = match_flags();
    // Keeps the upper half and the MATCH_FLAGS_KEEP bits, clears the rest of the lower half and
    // marks the first quarter.
    flags = (flags & 0xFFFF0000u) | (flags & MATCH_FLAGS_KEEP) | MATCH_FLAGS_FIRST_QUARTER;
    match::match_state.conditions.period_start = 1;
    presentation::clear_replay_buffer();
    bind_match_clubs();
    match::MatchTeam& home = match::match_state.teams[0];
    match::MatchTeam& away = match::match_state.teams[1];
    home.score = away.score = 0;
    home.goals = away.goals = home.behinds = away.behinds = 0;

    // A quarter length of 0 counts as 1, so that the chain count and the scaling below still have
    // a length to work with.
    const int64_t quarter = match_settings.quarter_length == 0 ? 1 : match_settings.quarter_length;
    const int32_t hr = club_grade(home);
    const int32_t ar = club_grade(away);
    // Grades of 80 and 70 with a quarter length of 5 give (205 + 215) / 4 + 150 = 255, times 10,
    // divided by 32: 79 chains.
    const int64_t chains = (((285 - hr) + (285 - ar)) / 4 + std::abs(hr + ar)) * (2 * quarter) / 32;
    int16_t count = static_cast<int16_t>(chains);
    if (count < 2)
        count = 2;

    const TeamRecord* home_club = team_record(home.db_team);
    const TeamRecord* away_club = team_record(away.db_team);
    const int32_t hw =
        home_club != nullptr ? weighted_team_rating(*home_club, 0, squad_count(*home_club)) : 0;
    const int32_t aw =
        away_club != nullptr ? weighted_team_rating(*away_club, 0, squad_count(*away_club)) : 0;
    const int64_t total = static_cast<int64_t>(hw) + aw;
    auto kicker_of = [](const TeamRecord* club) {
        return club != nullptr ? player_record(club->squad[KICKER_SQUAD_NUMBER]) : nullptr;
    };
    for (int chain = 0; chain < count; ++chain) {
        // The home side gets the chain in proportion to its share of the ratings. With 600 against
        // 400, a draw of 12345 leaves 345 after the modulo, which is below 600, so home has it.
        const uint32_t x = match::lfsr_random() & 0xFFFF;
        // Ratings edited down to nothing give each side an even chance.
        const bool home_has_it = total > 0 ? static_cast<int64_t>(x) % total < hw : (x & 1) == 0;
        if (home_has_it)
            simulate_possession(home, kicker_of(home_club));
        else
            simulate_possession(away, kicker_of(away_club));
    }

    for (match::MatchTeam* team : {&home, &away}) {
        // With a quarter length of 5, 68 chain points become 27.2 - 6.25 = 20.95, cut to 20. The
        // floor of 1 matters further down: the doubling loops could never lift a score of 0 and
        // would not end.
        const double scaled = team->score * 0.4 - static_cast<double>(quarter) * 1.25;
        team->score = std::max<int16_t>(1, clamp_score(static_cast<int64_t>(scaled)));
        split_simulated_score(*team);
    }
    // The underdog is the club of the lower grade, the away club on equal grades. A drawn knock-out
    // match goes to the underdog, by a behind.
    const bool home_is_underdog = hr < ar;
    match::MatchTeam& underdog = home_is_underdog ? home : away;
    match::MatchTeam& favourite = home_is_underdog ? away : home;
    // slot_winner() has no answer for a level score, so the next cup or finals round could not be
    // paired without this. The extra point is also counted as a behind to keep the tally in step;
    // premiership matches may stay drawn.
    if ((game_type == GAME_PRE_SEASON || game_type == GAME_FINAL_EIGHT) && home.score == away.score) {
        ++underdog.score;
        ++underdog.behinds;
    }
    // Nobody is beaten by more than three times his score.
    if (underdog.score > favourite.score) {
        // The third is a whole number: at 50 against 7 the limit is 16, and 7 goes to 14 and then
        // 28.
        while (favourite.score < underdog.score / 3)
            double_score(favourite);
    } else if (static_cast<int32_t>(match::lfsr_random() & 31) < std::abs(hr - ar)) {
        // Reached when the underdog is not ahead and a draw from 0 to 31 falls below the grade
        // difference: a difference of 8 swaps on 8 of the 32 values, equal grades never swap.
        // Goals and behinds move with the points, and the favourite is now the side the limit
        // protects.
        std::swap(home.score, away.score);
        std::swap(home.goals, away.goals);
        std::swap(home.behinds, away.behinds);
        while (favourite.score < underdog.score / 3)
            double_score(favourite);
    } else {
        while (underdog.score < favourite.score / 3)
            double_score(underdog);
    }
}

// Reads slots 0 to 3 as booked and writes only as many entries as it returns, since a level slot
// has no loser. The best placed loser comes first.
int qualifying_final_losers(int losers[4]) {
    int count = 0;
    for (int slot = 0; slot < 4; ++slot)
        if (const int loser = slot_loser(slot); loser >= 0)
            losers[count++] = loser;
    std::stable_sort(losers, losers + count, [](int a, int b) { return ladder_place(a) < ladder_place(b); });
    return count;
}

// Works on the match just played, through the match settings and the live scores, so it must run
// before the next set_match_teams(). A beaten club is handed to the computer, not taken out, and a
// level score eliminates nobody.
void mark_eliminated() {
    if (game_type == GAME_PRE_SEASON || game_type == GAME_FINAL_EIGHT) {
        const int8_t home = match_settings.home_team;
        const int8_t away = match_settings.away_team;
        const bool qualifying = game_type == GAME_FINAL_EIGHT && competition_state.round == 2;
        if (!qualifying) {
            // Outside the qualifying finals one defeat is enough.
            if (home_score() != away_score())
                set_team_control(home_score() < away_score() ? home : away, TEAM_COMPUTER);
        } else if (home == fixture(3).home && away == fixture(3).away) {
            // The last qualifying final is booked: the two higher placed losers get a second chance.
            int losers[4];
            const int count = qualifying_final_losers(losers);
            // Entries 0 and 1 are the spared losers whom pair_final_eight_round() draws into round
            // 3; only those behind them are eliminated.
            for (int i = 2; i < count; ++i)
                set_team_control(losers[i], TEAM_COMPUTER);
        }
    }
    // Worked out anew over all clubs, because the club just eliminated may have been the last
    // human one.
    human_in_competition = 0;
    if (game_type >= GAME_SINGLE && game_type <= GAME_TRAINING)
        for (int team = 0; team < COMPETITION_CLUBS; ++team)
            if (is_human_team(team))
                human_in_competition = 1;
}

// Plays the slots in order and books each before the next is set up. When a human match is
// abandoned it returns at once: that match is not booked, the later slots are not played and no
// post-match screens run.
void play_season_round() {
    const int count = std::clamp<int>(round_match_count, 0, MATCH_SLOTS);
    // Stays -1 until a human match with no other behind it has been launched.
    int last_human = -1;
    for (int m = 0; m < count; ++m) {
        const FixturePair pair = fixture(m);
        set_match_teams(pair.home, pair.away);
        if (slot_is_human(m)) {
            if (!prepare_human_match())
                return;
            if (!launch_human_match(m, count, &last_human))
                return;
        } else {
            simulate_match();
        }
        record_result(static_cast<uint16_t>(pair.home), static_cast<uint16_t>(pair.away),
                      static_cast<int16_t>(m));
    }
    // Set again from the fixtures, as the flag was last written while matches were being prepared.
    human_in_competition = count_human_matches(0, count) > 0 ? 1 : 0;
    // After the last season round no post-match screens are run from here.
    if (competition_state.round < SEASON_ROUNDS && human_in_competition != 0 && last_human >= 0) {
        show_last_human_match(last_human);
        round_hooks.run_post_match_screens();
    }
}

// Gives the half-open slot range of a round, or 0 and 0 when the type and round are not listed,
// which play_finals_round() takes as nothing to play. Both types have their final in round 5; the
// pre-season cup goes from round 3 straight to it and the final eight starts at round 2.
void finals_range(uint8_t type, int round, int* first, int* end) {
    struct Range {
        uint8_t type;
        int round;
        int first;
        int end;
    };
    static constexpr Range RANGES[] = {{GAME_FINAL_EIGHT, 2, 0, 4},  {GAME_FINAL_EIGHT, 3, 4, 6},
                                       {GAME_FINAL_EIGHT, 4, 6, 8},  {GAME_FINAL_EIGHT, 5, 8, 9},
                                       {GAME_PRE_SEASON, 1, 0, 8},   {GAME_PRE_SEASON, 2, 8, 12},
                                       {GAME_PRE_SEASON, 3, 12, 14}, {GAME_PRE_SEASON, 5, 14, 15}};
    *first = *end = 0;
    for (const Range& range : RANGES) {
        if (range.type == type && range.round == round) {
            *first = range.first;
            *end = range.end;
        }
    }
}

// Goes by the booked scores and gives -1 for a bad slot or a level score, which the pairing
// functions pass on into the fixtures.
int slot_winner(int slot) {
    if (slot < 0 || slot >= MATCH_SLOTS)
        return -1;
    const ScorePair& score = competition_state.scores[slot];
    if (score.home == score.away)
        return -1;
    return score.home > score.away ? fixture(slot).home : fixture(slot).away;
}

namespace {

void set_pair(int slot, int home, int away) {
    competition_state.fixtures[slot] = FixturePair{static_cast<int8_t>(home), static_cast<int8_t>(away)};
}

} // namespace

// Each round writes slots behind those it reads, so the earlier results stay available: the
// winners of slots 0 and 1 meet in slot 8, those of 8 and 9 in slot 12, those of 12 and 13 in the
// final, slot 14. Other round numbers change nothing.
void pair_cup_round(int round) {
    const int8_t* slots = competition_state.slot_team;
    switch (round) {
    case 1:
        for (int m = 0; m < 8; ++m)
            set_pair(m, slots[2 * m], slots[2 * m + 1]);
        break;
    case 2:
        for (int m = 0; m < 4; ++m)
            set_pair(8 + m, slot_winner(2 * m), slot_winner(2 * m + 1));
        break;
    case 3:
        set_pair(12, slot_winner(8), slot_winner(9));
        set_pair(13, slot_winner(10), slot_winner(11));
        break;
    case 5:
        set_pair(14, slot_winner(12), slot_winner(13));
        break;
    default:
        break;
    }
}

// Needs slot_team in ladder order, as take_top_eight() leaves it, and the same order through all
// the finals, because the places are looked up again for each round.
void pair_final_eight_round(int round) {
    const int8_t* f = competition_state.slot_team;
    if (round == 2) {
        // Fourth plays fifth in slot 0, third plays sixth, second plays seventh, and first plays
        // eighth in slot 3, the better placed club at home.
        for (int m = 0; m < 4; ++m)
            set_pair(m, f[3 - m], f[4 + m]);
        return;
    }
    // The qualifying winners by their place among the finalists, best placed first.
    int winners[4];
    for (int m = 0; m < 4; ++m)
        winners[m] = slot_winner(m);
    std::stable_sort(winners, winners + 4, [](int a, int b) { return ladder_place(a) < ladder_place(b); });
    if (round == 3) {
        // Filled with -1 because the call below writes fewer entries when a qualifying final has
        // no loser.
        int spared[4] = {-1, -1, -1, -1};
        qualifying_final_losers(spared);
        // The two best placed winners sit this round out. The third winner meets the second spared
        // loser and the fourth winner meets the better placed one.
        set_pair(4, winners[2], spared[1]);
        set_pair(5, winners[3], spared[0]);
    } else if (round == 4) {
        // The rested winners now come in at home. The best of them takes the winner of slot 5,
        // where the fourth winner met the better placed loser; the other takes the winner of slot
        // 4.
        set_pair(6, winners[0], slot_winner(5));
        set_pair(7, winners[1], slot_winner(4));
    } else if (round == 5) {
        set_pair(8, slot_winner(6), slot_winner(7));
    }
}

// Call it while game_type still covers the whole ladder: sort_ladder() fills only
// competition_team_count() entries, which is 8 for GAME_FINAL_EIGHT, and the rest of `order` would
// be read without a value.
void take_top_eight() {
    CompetitionState& state = competition_state;
    int16_t order[LADDER_SLOTS];
    sort_ladder(order);
    // The whole ladder is put in ladder order, each club with its figures.
    const CompetitionState before = state;
    for (int i = 0; i < LADDER_SLOTS; ++i) {
        // Read from the copy, since the slots are overwritten in place and a later place may need
        // the figures of a slot already replaced.
        const int from = order[i];
        state.slot_team[i] = before.slot_team[from];
        state.wins[i] = before.wins[from];
        state.draws[i] = before.draws[from];
        state.losses[i] = before.losses[from];
        state.points_for[i] = before.points_for[from];
        state.points_against[i] = before.points_against[from];
    }
    for (int i = FINALISTS; i < LADDER_SLOTS; ++i)
        set_team_control(state.slot_team[i], TEAM_OUT);
    // Slots 0 to 7 now hold the finalists, best first; their clubs and control values are saved in
    // the same order.
    for (int i = 0; i < FINALISTS; ++i) {
        final_eight_finalists[i] = state.slot_team[i];
        final_eight_table_bytes[i] = static_cast<uint8_t>(team_control_of(state.slot_team[i]));
    }
}

// Plays the slots of the present finals round, which must already be paired. The live scores and
// the booked ones are both needed by mark_eliminated(), so each match is booked first and then
// judged.
void play_finals_round() {
    int first = 0;
    int end = 0;
    finals_range(game_type, competition_state.round, &first, &end);
    if (first >= end)
        return;
    // A human team in the final has screens of its own after it, won or lost.
    const FixturePair& final_pair = fixture(first);
    // Decided before the match is played, because mark_eliminated() turns a beaten human club into
    // a computer one.
    const bool human_final =
        competition_state.round == 5 &&
        (team_control_of(final_pair.home) == TEAM_HUMAN || team_control_of(final_pair.away) == TEAM_HUMAN);
    int last_human = -1;
    for (int m = first; m < end; ++m) {
        const FixturePair pair = fixture(m);
        set_match_teams(pair.home, pair.away);
        if (slot_is_human(m)) {
            if (!prepare_human_match())
                return;
            // A knock-out match needs a winner, so a drawn one is launched again; only the score
            // that ends the loop is booked.
            do {
                if (!launch_human_match(m, end, &last_human))
                    return;
            } while (home_score() == away_score());
        } else {
            simulate_match();
        }
        record_result(static_cast<uint16_t>(pair.home), static_cast<uint16_t>(pair.away),
                      static_cast<int16_t>(m));
        // Has to follow record_result(): for the last qualifying final it looks up the losers in
        // the booked scores, this match included.
        mark_eliminated();
    }
    // Counted with the control values after the eliminations, so a match whose only human club
    // lost does not count here.
    human_in_competition = count_human_matches(first, end) > 0 ? 1 : 0;
    if (human_in_competition != 0) {
        show_last_human_match(last_human >= 0 ? last_human : 0);
        round_hooks.run_post_match_screens();
    }
    if (human_final)
        return;
    // Result 3 abandons the competition from the results screen: the flag is added to the others
    // and the flow goes back to its start.
    if (round_hooks.run_round_results_screen() == 3) {
        match_flags() |= MATCH_FLAGS_ABANDONED;
        round_hooks.go_to_initial_flow();
    }
}

} // namespace orb::competition
