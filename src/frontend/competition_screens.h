// Competitions from the menus: the difficulty screen that picks the kind of game, the set-up of a
// premiership season, a pre-season cup or a final eight (with its finalists' picker), and the flow that
// runs it round by round: the round screen, the round's results, the medical and tribunal findings, the
// ladder and the winner's screen.
#pragma once

#include <cstdint>

#include "frontend/icons.h"

namespace orb::frontend {

// The game-type screen's entry to the difficulty screen.
inline constexpr uint8_t RESULT_COMPETITION = 10;

// The difficulty screen's kinds of game (their results).
inline constexpr uint8_t KIND_TRAINING = 11;
inline constexpr uint8_t KIND_EXHIBITION = 6;
inline constexpr uint8_t KIND_PRE_SEASON = 7;
inline constexpr uint8_t KIND_PREMIERSHIP = 8;
inline constexpr uint8_t KIND_FINAL_EIGHT = 9;

// The base difficulty of a kind (0 for Training and anything else, back included).
int32_t difficulty_base_of(uint8_t result);
// The level a slider value gives for the kind the screen was left with.
int32_t difficulty_level(uint8_t result, int32_t slider);
// The word shown beside the kinds for the focused one.
const char* difficulty_kind_label(uint8_t result);
// The game type a kind plays, or -1 for back and unknown results.
int32_t game_type_of_kind(uint8_t result);

struct DifficultyScreenState {
    int32_t slider = 50;
    uint8_t shown = 0; // the kind whose word the label shows
    uint8_t left_with = 0;
};
extern DifficultyScreenState difficulty_screen_state;
extern ScreenDef difficulty_screen;
// Runs the difficulty screen; its result (the kind chosen, or back). The level goes to the match settings.
uint8_t run_difficulty_screen();
// Makes all four switchable kinds focusable; each of the others makes one of them (0..3) unfocusable.
void make_kinds_focusable();
void make_kind_unfocusable(int32_t which);

// The final-eight picker: eight places (by default the clubs ranked 1 to 8), each a club not placed yet.
struct FinalEightPicker {
    int8_t places[8] = {};
};
extern FinalEightPicker final_eight_picker;
void default_final_eight_places(int8_t places[8]);
// Confirms the places: 0, with the finalists written into ladder slots 0..7 (participation 1 for human
// clubs, 2 for the others, none for the clubs left out) and a chosen count of 8; NO_MORE_TEAMS (44),
// nothing changed, when a human club is left out or a club is placed twice.
int32_t confirm_final_eight(const int8_t places[8]);

// After the difficulty screen chose a competition: the clubs, the set-up of its first round and, when
// confirmed, the competition flow as the next flow. False when the set-up was left.
bool set_up_competition(uint8_t game_type);
// The round to be played now: the competition's first, or where a loaded game left it.
void prepare_competition_round();
// After a load: true, with the round on show prepared, when the loaded game is a competition.
bool resume_loaded_competition();
// The name of the round on show ("Round 3", "Semi Finals" ...).
const char* competition_round_name();
// The match slots [first, end) of the round on show.
void competition_round_range(int* first, int* end);

// One pass: the round screen and what its choice leads to. Writes the next flow.
void competition_flow();
// Plays the round on show and everything after it: results, findings, ladder, the next round. False when
// the competition ended (abandoned, or won: then the winner's screen has been shown).
bool play_competition_round();
// A week passes and the competition moves to its next round; false after the last final.
bool advance_competition_round();
// The winner of the last final, or -1 before it.
int competition_winner();

// The screens a round runs after its results; tests put their own in.
struct CompetitionScreenHooks {
    void (*findings)();
    void (*ladder)();
    void (*winner)();
};
extern CompetitionScreenHooks competition_screen_hooks;
void reset_competition_screen_hooks();

// The two findings screens: the weeks out of the injured and of the suspended players.
extern ScreenDef& medical_screen;
extern ScreenDef& tribunal_screen;
// The competition's winner: its badge, portrait and final score.
extern ScreenDef& winner_screen;
// The screens after a round, each run once.
int run_round_results_screen();
void run_findings_screens();
void run_ladder_screen();
void run_winner_screen();

// The attract mode: demo matches between clubs drawn at random until a key is pressed.
void attract_flow();
// Seconds without input on the title before the attract mode starts.
inline constexpr uint32_t ATTRACT_IDLE_MS = 60000;

// Tests: the screens' kept state back to the start.
void reset_competition_screens();

} // namespace orb::frontend
