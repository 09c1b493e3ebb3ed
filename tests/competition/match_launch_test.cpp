// The match launch on the headless display with the generated data: who plays on the display, what the
// screen left on entry does, a training match played as a single match, and the results background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/data_set.h"
#include "base/language.h"
#include "base/program.h"
#include "competition/competition.h"
#include "competition/match_launch.h"
#include "competition/tribunal.h"
#include "frontend/competition_screens.h"
#include "frontend/control_styles.h"
#include "frontend/flow.h"
#include "frontend/ingame_menu.h"
#include "frontend/match_statistics.h"
#include "frontend/screens.h"
#include "gfx2d/palette.h"
#include "gfx2d/screen.h"
#include "host/paths.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/tick.h"
#include "platform/display.h"
#include "platform/display_fixture.h"
#include "platform/files.h"
#include "platform/timer.h"
#include "support/support.h"

using namespace orb;
using namespace orb::competition;
using namespace orb::teams;

namespace {

// Does nothing. Its address differs from that of initial_flow, so a test can tell whether the
// launch replaced the next flow.
void other_flow() {}

struct LaunchTick {
    int32_t ticks = 0;
    uint8_t game_type_seen = 0;
};
// Global because the timer takes a plain function, which has nowhere else to keep its results.
LaunchTick launch_tick;

// The first tick notes the game type and closes the window, which ends the match and the front end.
void closing_tick(int32_t) {
    // The count goes up on each call, but the game type is taken on the first alone, while the
    // match is surely still on.
    if (launch_tick.ticks++ == 0)
        launch_tick.game_type_seen = game_type;
    base::request_quit();
}

// Brings up the display, points the program at the generated data and resets the match,
// competition and front-end state. The frame timer runs closing_tick in place of the match's own
// update, so a launched match ends by itself at once unless a test installs another tick.
class MatchLaunch : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A failed assertion here leaves SetUp, so nothing below runs without a display.
        ASSERT_EQ(bring_up("/nm"), 1);
        host::set_install_dir(orbtest::bin_dir());
        platform::reset_file_state();
        match::clear_match_state_block();
        reset_match_settings();
        competition_state = CompetitionState{};
        frontend::reset_flow_state();
        frontend::reset_runner_state();
        // Tests index team_control by these two numbers, 0 and 9, to say who controls each side.
        match_settings.home_team = 0;
        match_settings.away_team = 9;
        match_settings.quarter_length = 4;
        launch_tick = LaunchTick{};
        platform::init_frame_timer(62, 1, &match::match_frame_timer(), closing_tick, 0);
    }
    void TearDown() override {
        // Graphics are released while the display still exists; the base class takes it down last.
        frontend::release_front_end_graphics();
        frontend::reset_flow_state();
        host::reset_paths();
        platform::reset_file_state();
        // Gives the timer back the match's real update, so no later test runs a tick from this
        // file.
        platform::init_frame_timer(62, 0, &match::match_frame_timer(), match::match_update, 0);
        DisplayTest::TearDown();
    }
};

TEST_F(MatchLaunch, WhatComesBeforeTheMatchDecidesWhetherItIsPlayed) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t home_control;
        uint32_t away_control;
        // The answer left by the screen before the launch. RESULT_YES declines the match and
        // RESULT_BACK returns to the start of the front end.
        uint8_t entry_result;
        // What human_in_competition must be afterwards. It becomes 0 or 1 for the competition
        // cases, according to whether a human has one of the teams, and keeps its starting 7 for a
        // single match.
        uint8_t human_after;
        bool next_is_initial;
    } cases[] = {
        {"two computer teams of a competition", GAME_PREMIERSHIP, TEAM_COMPUTER, TEAM_COMPUTER, 1, 0, false},
        {"a team not taking part against the computer", GAME_PRE_SEASON, TEAM_OUT, TEAM_COMPUTER, 1, 0,
         false},
        {"the player declined", GAME_SINGLE, TEAM_OUT, TEAM_OUT, frontend::RESULT_YES, 7, false},
        {"a human away team, declined", GAME_FINAL_EIGHT, TEAM_COMPUTER, TEAM_HUMAN, frontend::RESULT_YES, 1,
         false},
        {"a screen that went back", GAME_SINGLE, TEAM_OUT, TEAM_OUT, frontend::RESULT_BACK, 7, true},
    };
    for (const Case& c : cases) {
        game_type = c.type;
        competition_state.team_control[0] = c.home_control;
        competition_state.team_control[9] = c.away_control;
        // The launch writes 0 or 1 here, so a 7 that survives shows that the value was not
        // touched.
        human_in_competition = 7;
        frontend::runner.screen_result = c.entry_result;
        frontend::next_flow = other_flow;
        launch_match();
        EXPECT_EQ(human_in_competition, c.human_after) << c.name;
        EXPECT_EQ(frontend::next_flow == frontend::initial_flow, c.next_is_initial) << c.name;
        // No tick means the match loop was not entered. The counter is not cleared between cases,
        // so a tick in one case would fail the later ones too.
        EXPECT_EQ(launch_tick.ticks, 0) << c.name;
        // The clubs' ranks are written whatever follows.
        EXPECT_EQ(match::club_standing[0], 5) << c.name;
        EXPECT_EQ(match::club_standing[15], 2) << c.name;
    }
}

TEST_F(MatchLaunch, ATrainingMatchIsPlayedAsASingleMatchAndLeavesItsTeams) {
    game_type = GAME_TRAINING;
    // With this answer the launch goes on to play the match.
    frontend::runner.screen_result = frontend::RESULT_OK;
    frontend::init_front_end_graphics();
    launch_match();
    // At least one rather than exactly one, because the timer may tick again before the loop
    // notices the request to quit.
    EXPECT_GE(launch_tick.ticks, 1);
    // The type is switched for the duration of the match alone: the tick sees a single match, and
    // the next check finds training restored.
    EXPECT_EQ(launch_tick.game_type_seen, GAME_SINGLE);
    EXPECT_EQ(game_type, GAME_TRAINING);
    EXPECT_EQ(match_settings.home_team, 0);
    EXPECT_EQ(match_settings.away_team, 9);
    // The closed window ended the match for good and the launch sends the front end back to its start.
    EXPECT_NE(match::match_state.clock.flags & match::MATCH_FLAG_LEAVE_ABANDON, 0u);
    EXPECT_EQ(match::match_state.globals.match_exit_code, 0);
    EXPECT_EQ(frontend::next_flow, frontend::initial_flow);
    EXPECT_TRUE(frontend::front_end_graphics.loaded);
}

// A tick that stops the match as the umpire does: at half time (end code 2) in the first run, at the
// final siren (0x40 as well, end code 0) in the second.
struct UmpireTick {
    // Counts ticks within the present run and goes back to 0 when that run is stopped.
    int32_t ticks_this_run = 0;
    // Runs stopped so far. It is raised before it is tested, so the first stop gives 1 and counts
    // as half time, and the second gives 2 and counts as the final siren.
    int32_t runs = 0;
};
UmpireTick umpire_tick;
void stopping_tick(int32_t) {
    match::MatchClock& clock = match::match_state.clock;
    // The timer may fire again before the loop sees the flag. Without this return those ticks
    // would count towards the next run.
    if ((clock.flags & match::MATCH_FLAG_END_LOOP) != 0)
        return;
    // Lets two ticks of each run pass and stops it on the third.
    if (++umpire_tick.ticks_this_run < 3)
        return;
    umpire_tick.ticks_this_run = 0;
    const bool final_siren = ++umpire_tick.runs >= 2;
    clock.flags |=
        match::MATCH_FLAG_END_LOOP | MATCH_FLAG_RESULTS | (final_siren ? match::MATCH_FLAG_LEAVE_ABANDON : 0);
    match::match_state.globals.match_exit_code = final_siren ? 0 : 2;
}

// The screens the launch runs after the match: each notes itself once shown and is answered with its
// first choice (the menus' Resume or Continue, the results' Continue); the paused menu moves the
// difficulty slider to the end first.
std::vector<std::string> screens_seen;
// Frames of the present screen seen without an answer. It returns to 0 after each answer so that
// the next screen starts its own count.
int32_t frames_shown = 0;
frontend::ScreenCallback menu_frame = nullptr;
frontend::ScreenCallback results_frame = nullptr;
void answer(frontend::ScreenDef* def, frontend::ScreenCallback original) {
    if (original != nullptr)
        original(def);
    // The screen is called on while it fades out after the answer.
    if (frontend::runner.screen_result != 0)
        return;
    // Waiting past the fade-in means the screen has been fully shown. Testing for equality makes
    // this happen once for each screen.
    if (++frames_shown == frontend::FADE_IN_LEVELS + 2) {
        std::string seen = def->name;
        // One menu serves several moments of the match, so its mode is added to the name to tell
        // them apart.
        if (def == &frontend::ingame_menu_screen) {
            seen += " mode " + std::to_string(frontend::ingame_menu_state.mode);
            frontend::ingame_menu_state.slider = 100;
        }
        screens_seen.push_back(seen);
        frontend::runner.screen_result = frontend::RESULT_OK;
        frames_shown = 0;
    }
}
// A frame callback receives just its screen, so each replaced screen needs a wrapper that knows
// which original to call.
void answered_menu(frontend::ScreenDef* def) {
    answer(def, menu_frame);
}
void answered_results(frontend::ScreenDef* def) {
    answer(def, results_frame);
}

TEST_F(MatchLaunch, HalfTimeResumesAndTheFinalSirenShowsTheResultAndTheDebrief) {
    struct Case {
        uint8_t type;
        int32_t difficulty;
    } cases[] = {{GAME_SINGLE, 100}, {GAME_TRAINING, 100}};
    for (const Case& c : cases) {
        game_type = c.type;
        umpire_tick = UmpireTick{};
        screens_seen.clear();
        frames_shown = 0;
        match::clear_match_state_block();
        // Replaces the closing tick from SetUp. This match must end by the clock flags, with no
        // request to quit.
        platform::init_frame_timer(62, 1, &match::match_frame_timer(), stopping_tick, 0);
        menu_frame = frontend::ingame_menu_screen.on_frame;
        results_frame = results_screen.on_frame;
        frontend::ingame_menu_screen.on_frame = answered_menu;
        results_screen.on_frame = answered_results;
        frontend::runner.screen_result = frontend::RESULT_OK;
        frontend::next_flow = other_flow;
        frontend::init_front_end_graphics();
        // Starts at 0, so the 100 expected afterwards can come only from the slider moved in the
        // paused menu. At 100 both game types give the same difficulty.
        match_settings.difficulty = 0;
        launch_match();
        // The screens are global objects, so their callbacks go back before any check and before
        // the next case saves them again.
        frontend::ingame_menu_screen.on_frame = menu_frame;
        results_screen.on_frame = results_frame;

        EXPECT_EQ(screens_seen,
                  (std::vector<std::string>{"In game menu mode 0", "results", "In game menu mode 1"}));
        // Stops the test if there were not two runs, since the next check reads the entry of the
        // second.
        ASSERT_EQ(launch_record.runs, 2);
        EXPECT_EQ(launch_record.start_kinds[1], 2) << "the second half starts as the half-time stop left it";
        EXPECT_EQ(frontend::next_flow, frontend::initial_flow);
        // Shows that the front end returned to its start because of the siren and not because the
        // window was closed.
        EXPECT_EQ(base::quit_flag, 0);
        EXPECT_EQ(game_type, c.type);
        EXPECT_EQ(match_settings.difficulty, c.difficulty);
    }
}

// The findings after a round with injured and suspended players: each screen lists its own, with the
// words of the injuries and the weeks; the pictures are kept where ORB99_SHOTS names.
TEST_F(MatchLaunch, TheFindingsScreensListTheInjuredAndTheSuspended) {
    orbtest::TempDir scratch;
    const std::string trace = scratch.path() + "/trace";
    // Remembers whether the caller asked for pictures, so the variable can be put back as it was
    // found.
    const char* shots = std::getenv("ORB99_SHOTS");
    const std::string shot_dir = shots != nullptr ? shots : scratch.path();
    setenv("ORB99_TRACE", trace.c_str(), 1);
    setenv("ORB99_SHOTS", shot_dir.c_str(), 1);
    reset_absences();
    // Listed by club and then by player, the order in which the trace is expected to name them.
    const struct { int club, player, kind, weeks; } injuries[] = {{3, 5, 2, 3}, {9, 1, 6, 7}, {9, 11, 0, 4}};
    for (const auto& i : injuries) {
        absence_records[i.club].injured[i.player] = 1;
        absence_records[i.club].injury_kind[i.player] = static_cast<uint8_t>(i.kind);
        absence_records[i.club].injury_weeks[i.player] = static_cast<uint8_t>(i.weeks);
    }
    // A suspension alone, for a club without injuries: it must show on the tribunal screen and not
    // on the medical one.
    absence_records[12].suspended[4] = 1;
    absence_records[12].suspension_weeks[4] = 2;
    frontend::init_front_end_graphics();
    base::load_language_file();
    // The two saved-callback variables are used again here for the medical and tribunal screens,
    // so the same wrappers can answer them.
    menu_frame = frontend::medical_screen.on_frame;
    results_frame = frontend::tribunal_screen.on_frame;
    frontend::medical_screen.on_frame = answered_menu;
    frontend::tribunal_screen.on_frame = answered_results;
    screens_seen.clear();
    frames_shown = 0;
    frontend::run_findings_screens();
    frontend::medical_screen.on_frame = menu_frame;
    frontend::tribunal_screen.on_frame = results_frame;
    unsetenv("ORB99_TRACE");
    // Clears the variable if it was unset before the test and otherwise restores the caller's
    // directory.
    if (shots == nullptr)
        unsetenv("ORB99_SHOTS");
    else
        setenv("ORB99_SHOTS", shots, 1);
    reset_absences();

    EXPECT_EQ(screens_seen, (std::vector<std::string>{"medical report", "tribunal findings"}));
    std::vector<std::string> findings;
    int pictures = 0;
    std::istringstream lines(orbtest::read_file(trace));
    for (std::string line; std::getline(lines, line);) {
        // A search from the end limited to position 0 tests whether the line starts with the word.
        // Other trace lines are passed over.
        if (line.rfind("findings ", 0) == 0)
            findings.push_back(line);
        pictures += line.rfind("shot ", 0) == 0 ? 1 : 0;
    }
    // Each entry reads club/player:weeks, so 3/5:3 is player 5 of club 3 with three weeks to go.
    EXPECT_EQ(findings,
              (std::vector<std::string>{"findings medical 3/5:3 9/1:7 9/11:4", "findings tribunal 12/4:2"}));
    // One picture for each of the two screens.
    EXPECT_EQ(pictures, 2);
}

// The in-game menu as it shows: in a paused match one item alone wears the focus colour (Save Replay
// stands out in a colour of its own); between rounds the title bar names where the player is and the
// controller panel shows no controllers of a match long over.
struct MenuLook {
    // Stays at -1 if the menu was never looked at, which then fails the check for exactly one lit
    // item.
    int32_t lit_items = -1;
    std::string title;
    bool controller_panel_blank = false;
};
MenuLook menu_look;
int32_t menu_frames = 0;
// Takes one look at the menu after the fade-in, stores it in menu_look and leaves the menu by
// going back.
void look_at_menu(frontend::ScreenDef* def) {
    menu_frame(def);
    // Frames are counted only while the menu has no answer, because the left-hand test ends the
    // condition before the increment.
    if (frontend::runner.screen_result != 0 || ++menu_frames != frontend::FADE_IN_LEVELS + 3)
        return;
    menu_look.lit_items = 0;
    for (int32_t i = 0; i < def->item_count; ++i) {
        const frontend::Icon* icon = def->items[i].live;
        menu_look.lit_items += icon->states[icon->state].font_slot == frontend::LIT_FONT ? 1 : 0;
    }
    menu_look.title = def->title_text != nullptr ? def->title_text : "";
    // The page on show against the bare picture, over the controller panel.
    const uint8_t* shown = platform::get_surface_pointer(platform::display_state.front_surface);
    const uint8_t* picture = platform::get_surface_pointer(frontend::runner.picture_surface);
    // Assumed blank until one pixel of the panel differs from the picture behind it.
    menu_look.controller_panel_blank = true;
    // The panel covers rows 90 to 419 and columns 485 to 614. The page and the picture have
    // different row lengths, so each needs its own row table to reach the same spot.
    for (int32_t y = 90; y < 420; ++y)
        for (int32_t x = 485; x < 615; ++x)
            if (shown[gfx2d::screen_info.pitch_row_table[y] + x] !=
                picture[gfx2d::screen_info.packed_row_table[y] + x])
                menu_look.controller_panel_blank = false;
    frontend::runner.screen_result = frontend::RESULT_BACK;
}

TEST_F(MatchLaunch, TheMenuShowsOneFocusAndBetweenRoundsNoStaleControllers) {
    frontend::init_front_end_graphics();
    base::load_language_file();
    menu_frame = frontend::ingame_menu_screen.on_frame;
    frontend::ingame_menu_screen.on_frame = look_at_menu;
    struct Case {
        uint8_t type;
        int32_t mode;
    } cases[] = {{GAME_SINGLE, frontend::MENU_PAUSED},
                 {GAME_PREMIERSHIP, frontend::MENU_AFTER_MATCH},
                 {GAME_PREMIERSHIP, frontend::MENU_BETWEEN_ROUNDS}};
    // Looks are kept in the order of the cases: index 0 is the paused match and index 2 the menu
    // between rounds.
    std::vector<MenuLook> looks;
    for (const Case& c : cases) {
        game_type = c.type;
        // Cleared for each case, so a menu that did not open cannot pass on the look of the one
        // before.
        menu_look = MenuLook{};
        menu_frames = 0;
        frontend::run_in_game_menu(c.mode);
        looks.push_back(menu_look);
    }
    frontend::ingame_menu_screen.on_frame = menu_frame;
    base::free_language_table();
    game_type = 0;
    for (const MenuLook& look : looks) {
        EXPECT_EQ(look.lit_items, 1);
        EXPECT_FALSE(look.title.empty());
    }
    EXPECT_FALSE(looks[0].controller_panel_blank) << "a paused match lists its controllers";
    EXPECT_TRUE(looks[2].controller_panel_blank);
}

TEST(InGameMenu, TheDifficultySliderFollowsTheGameTypesBase) {
    struct Case {
        uint8_t type;
        // A single match spreads the slider over 30 to 100: 50 gives 30 + 35 = 65, and 13 gives 30
        // + 9.1, cut to 39. Training uses the slider as it is, so 45 stays 45.
        int32_t slider;
        int32_t difficulty;
        const char* word;
    } cases[] = {
        {GAME_SINGLE, 0, 30, "Easy"},      {GAME_SINGLE, 50, 65, "Tricky"},
        {GAME_SINGLE, 100, 100, "Hard"},   {GAME_TRAINING, 0, 0, "Very Easy"},
        {GAME_TRAINING, 45, 45, "Medium"}, {GAME_SINGLE, 13, 39, "Easy"},
    };
    for (const Case& c : cases) {
        game_type = c.type;
        // The type is a byte and would print as a character without the conversion to int.
        EXPECT_EQ(frontend::difficulty_from_slider(c.slider), c.difficulty) << int(c.type) << " " << c.slider;
        EXPECT_STREQ(frontend::difficulty_word(c.difficulty), c.word);
        EXPECT_TRUE(frontend::menu_shows_difficulty(frontend::MENU_PAUSED));
    }
    // Difficulty is offered in the paused menu of a single or training match. A competition hides
    // it, and so does the menu after the match.
    game_type = GAME_PREMIERSHIP;
    EXPECT_FALSE(frontend::menu_shows_difficulty(frontend::MENU_PAUSED));
    game_type = GAME_SINGLE;
    EXPECT_FALSE(frontend::menu_shows_difficulty(frontend::MENU_AFTER_MATCH));
    game_type = 0;
}

TEST(InGameMenu, EachModeListsItsItemsInOrder) {
    host::set_install_dir(orbtest::bin_dir());
    base::load_language_file();
    // Collects the result codes in menu order, which checks the items and their order without
    // depending on the wording.
    const auto results = [](int32_t mode) {
        std::vector<int> out;
        for (const frontend::MenuItem& item : frontend::ingame_menu_items(mode))
            out.push_back(item.result);
        return out;
    };
    EXPECT_EQ(results(frontend::MENU_PAUSED), (std::vector<int>{1, 10, 11, 6, 12, 13, 8, 9, 14, 3}));
    EXPECT_EQ(results(frontend::MENU_AFTER_MATCH), (std::vector<int>{1, 6, 13, 8, 9}));
    // Between rounds, code 15, the item that saves the game, follows the first one, and there is
    // no item to leave the match.
    EXPECT_EQ(results(frontend::MENU_BETWEEN_ROUNDS), (std::vector<int>{1, 15, 6, 13, 8, 9, 14}));
    EXPECT_STREQ(frontend::ingame_menu_title(frontend::MENU_PAUSED), "Runner's Report");
    EXPECT_STREQ(frontend::ingame_menu_title(frontend::MENU_AFTER_MATCH), "Locker Room Debrief");
    // The debrief's first item goes on to the next game of a competition.
    game_type = GAME_TRAINING;
    // Both wordings fill 17 characters: 8 letters with 9 spaces here, and 9 characters with 8
    // spaces in the next one.
    EXPECT_EQ(frontend::ingame_menu_items(frontend::MENU_AFTER_MATCH)[0].text, "    Continue     ");
    game_type = GAME_PREMIERSHIP;
    EXPECT_EQ(frontend::ingame_menu_items(frontend::MENU_AFTER_MATCH)[0].text, "    Next Game    ");
    game_type = 0;
    base::free_language_table();
}

// The menu's words are the language file's: a file of other words gives a menu of those words, the
// team entries naming their clubs in place of the placeholder.
TEST(InGameMenu, ItsWordsAreTheLanguageFilesOwn) {
    namespace ds = data_set;
    host::set_install_dir(orbtest::bin_dir());
    base::load_language_file();
    std::vector<std::string> strings;
    // The encoder gets the full set of strings, so those not replaced below keep their usual
    // words. They are copied because the table they come from is freed next.
    for (uint32_t id = 0; id <= ds::LAST_STRING_ID; ++id)
        strings.emplace_back(base::get_language_string(id));
    base::free_language_table();
    const std::pair<ds::StringId, const char*> words[] = {
        {ds::WORD_TEAM_ONE_INTERCHANGE, "Swap <team one>"},
        {ds::WORD_TEAM_TWO_INTERCHANGE, "Swap <team two>"},
        {ds::WORD_TEAM_ONE_STATISTICS, "Figures of <team one>"},
        {ds::WORD_TEAM_TWO_STATISTICS, "Figures of <team two>"},
        {ds::WORD_RESUME_GAME, "Play On"},
        {ds::WORD_SAVE_REPLAY, "Keep Replay"},
        {ds::WORD_MATCH_SETTINGS, "Conditions"},
        {ds::WORD_MATCH_STATISTICS, "Figures"},
        {ds::WORD_CONFIGURATION, "Set Up"},
        {ds::WORD_EXIT_GAME, "Leave"},
        {ds::WORD_CONTINUE, "Go On"},
        {ds::WORD_SAVE_GAME, "Keep Game"},
        {ds::WORD_NEXT_GAME, "Next Match"},
    };
    for (const auto& [id, text] : words)
        strings[id] = text;
    orbtest::TempDir data;
    const std::vector<uint8_t> file = base::encode_language_file(strings);
    // Building the string from both ends of the buffer keeps zero bytes, which a plain character
    // pointer would stop at.
    data.write("front_en/lang/english.dat", std::string(file.begin(), file.end()));
    // The directory must change before the load, since the language file is looked up below it.
    host::set_install_dir(data.path());
    base::load_language_file();

    const auto texts = [](int32_t mode) {
        std::vector<std::string> out;
        for (const frontend::MenuItem& item : frontend::ingame_menu_items(mode))
            out.push_back(item.text);
        return out;
    };
    const auto padded = [](const std::string& word) { return "    " + word + "    "; };
    game_type = GAME_SINGLE;
    // The expected texts are built from the names the menu itself uses, so the test does not
    // depend on which clubs are playing.
    const std::string home = frontend::statistics_team_name(frontend::MENU_PAUSED, 0);
    const std::string away = frontend::statistics_team_name(frontend::MENU_PAUSED, 1);
    // An empty name would let a menu that lost its team names match the expected text.
    ASSERT_FALSE(home.empty());
    ASSERT_FALSE(away.empty());
    EXPECT_EQ(texts(frontend::MENU_PAUSED),
              (std::vector<std::string>{padded("Play On"), padded("Swap " + home), padded("Swap " + away),
                                        padded("Keep Replay"), padded("Conditions"), padded("Figures"),
                                        padded("Figures of " + home), padded("Figures of " + away),
                                        padded("Set Up"), padded("Leave")}));
    // After a match this word has five spaces behind it, one more than the padding used elsewhere,
    // so the helper is not used here.
    EXPECT_EQ(texts(frontend::MENU_AFTER_MATCH)[0], "    Go On     ");
    game_type = GAME_PREMIERSHIP;
    EXPECT_EQ(texts(frontend::MENU_AFTER_MATCH)[0], "    Next Match    ");
    const std::vector<std::string> between = texts(frontend::MENU_BETWEEN_ROUNDS);
    EXPECT_EQ(std::vector<std::string>(between.begin(), between.begin() + 3),
              (std::vector<std::string>{padded("Go On"), padded("Keep Game"), padded("Keep Replay")}));
    EXPECT_EQ(between.back(), padded("Set Up"));
    game_type = 0;
    base::free_language_table();
    // The temporary directory disappears when the test ends, so the install directory must not go
    // on naming it.
    host::set_install_dir(orbtest::bin_dir());
}

TEST(ResultsBackground, TheEndOfTheMatchAndTheRoundChooseThePicture) {
    const std::string results = "front_en\\front_end_gfx\\menu_screens\\sw\\results.lbm";
    const std::string round = "front_en\\front_end_gfx\\menu_screens\\sw\\round results.lbm";
    struct Case {
        const char* name;
        // With the results flag set, the extra bit 0x0008 chooses the results picture, and without
        // that bit the name stays as it was. With no flags, the game type and round decide.
        uint32_t flags;
        uint8_t type;
        // Round 5 is the last of a pre-season or final-eight competition and shows the results
        // picture. In a premiership season round 5 is an ordinary round.
        int8_t round;
        // In the cases that expect a change, this is the other picture, so a selection that did
        // nothing would be noticed.
        const std::string* before;
        const std::string* after;
    } cases[] = {
        {"full time of a hardware match", MATCH_FLAG_RESULTS | 0x0008, GAME_SINGLE, 1, &round, &results},
        {"hardware end without a result bit keeps the names", MATCH_FLAG_RESULTS, GAME_SINGLE, 1, &round,
         &round},
        {"a pre-season final", 0, GAME_PRE_SEASON, 5, &round, &results},
        {"a final-eight grand final", 0, GAME_FINAL_EIGHT, 5, &round, &results},
        {"a final-eight round", 0, GAME_FINAL_EIGHT, 3, &results, &round},
        {"a season round", 0, GAME_PREMIERSHIP, 5, &results, &round},
    };
    for (const Case& c : cases) {
        // The table now points into a string local to this test, which holds good just until the
        // test returns.
        results_background[0] = c.before->c_str();
        match::match_state.clock.flags = c.flags;
        game_type = c.type;
        competition_state.round = c.round;
        select_results_background();
        EXPECT_EQ(std::string(results_background[0]), *c.after) << c.name;
    }
    // Back to names of the program's own.
    match::match_state.clock.flags = 0;
    // With the flags cleared this writes the table afresh, so it no longer points into strings
    // about to be destroyed.
    select_results_background();
}

} // namespace

namespace {

// Where a screen's first item, its Continue, stands against the panel lines of the bare picture: the rows
// its letters cover, and the rows of the picture's lines (bright across the screen) among them.
struct ContinueLook {
    // Counts pixel rows in which the word differs from the picture, not characters.
    int32_t letters = 0;
    std::vector<int32_t> lines_crossed;
};
ContinueLook continue_look;
int32_t continue_frames = 0;
frontend::ScreenCallback looked_frame = nullptr;
void look_at_continue(frontend::ScreenDef* def) {
    // A screen may have no frame callback of its own, so the saved pointer can be null.
    if (looked_frame != nullptr)
        looked_frame(def);
    if (frontend::runner.screen_result != 0 || ++continue_frames != frontend::FADE_IN_LEVELS + 3)
        return;
    const frontend::Icon* next = def->items[0].live;
    const uint8_t* shown = platform::get_surface_pointer(platform::display_state.front_surface);
    const uint8_t* picture = platform::get_surface_pointer(frontend::runner.picture_surface);
    // Brightness of a picture pixel: its palette index is multiplied by 3 to find the colour, and
    // the three parts are added up.
    const auto level = [&](int32_t x, int32_t y) {
        const uint8_t* rgb =
            &gfx2d::palette_state.palette[size_t(picture[gfx2d::screen_info.packed_row_table[y] + x]) * 3];
        return rgb[0] + rgb[1] + rgb[2];
    };
    continue_look = ContinueLook{};
    // Rows are held to 3 through 476 because the line test below reads three rows up and down,
    // which must stay within 0 to 479.
    for (int32_t y = std::max<int32_t>(next->y1, 3); y < std::min<int32_t>(next->y2, 477); ++y) {
        bool letter = false;
        // One differing pixel is enough to count the row, so the scan stops there.
        for (int32_t x = next->x1; x < next->x2 && !letter; ++x)
            letter = shown[gfx2d::screen_info.pitch_row_table[y] + x] !=
                     picture[gfx2d::screen_info.packed_row_table[y] + x];
        if (!letter)
            continue;
        ++continue_look.letters;
        // A line of the picture: brighter than the rows a little above and below it, on both sides of
        // the word.
        int32_t lit = 0;
        // A column counts when it is more than 8 brighter than both the row three above and the
        // row three below. This ignores broad bright areas and slow shading.
        for (int32_t x = 100; x < 540; ++x)
            lit += level(x, y) > level(x, y - 3) + 8 && level(x, y) > level(x, y + 3) + 8 ? 1 : 0;
        // More than 300 of the 440 columns must agree, so a short bright detail in the picture is
        // not taken for a line.
        if (lit > 300)
            continue_look.lines_crossed.push_back(y);
    }
    frontend::runner.screen_result = frontend::RESULT_OK;
}

} // namespace

// A match's results and a competition's winner, both on the results picture: Continue stands clear of the
// picture's panel lines.
TEST_F(MatchLaunch, ContinueOnTheResultsPictureCrossesNoPanelLine) {
    frontend::init_front_end_graphics();
    base::load_language_file();
    match::clear_match_state_block();
    match_settings.home_team = 0;
    match_settings.away_team = 9;
    struct Case {
        const char* name;
        frontend::ScreenDef* screen;
        // A plain function pointer. A lambda that captures nothing converts to it, so both ways of
        // opening a screen fit the same table.
        void (*run)();
    } cases[] = {{"results", &results_screen,
                  [] {
                      // The results are prepared first, as the screen is run directly here and not
                      // by the launch.
                      prepare_results_screen();
                      frontend::run_screen(&results_screen);
                  }},
                 {"winner", &frontend::winner_screen, frontend::run_winner_screen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved in the global that look_at_continue calls through, and put back on the screen
        // after the run.
        looked_frame = c.screen->on_frame;
        c.screen->on_frame = look_at_continue;
        continue_look = ContinueLook{};
        continue_frames = 0;
        c.run();
        c.screen->on_frame = looked_frame;
        // Guards the next check: if the word were not drawn, no row would be examined and the list
        // of crossed lines would be empty anyway.
        EXPECT_GT(continue_look.letters, 8) << "Continue is on show";
        EXPECT_EQ(continue_look.lines_crossed, std::vector<int32_t>{});
    }
    base::free_language_table();
}
