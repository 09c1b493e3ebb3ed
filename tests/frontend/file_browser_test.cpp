// The file browser's confirmations in a data directory of a temporary drive: numbered names, questions
// before replacing or deleting, failed writes, folders with dots, formation files and the settings'
// folder fields. The questions are answered by the test in place of the pop-ups.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "competition/competition.h"
#include "competition/lineup.h"
#include "frontend/file_browser.h"
#include "frontend/flow.h"
#include "frontend/formation.h"
#include "frontend/saved_game.h"
#include "frontend/screens.h"
#include "host/paths.h"
#include "match/records.h"
#include "platform/controllers.h"
#include "support/support.h"

using namespace orb;
using namespace orb::frontend;
using namespace orb::base;
namespace fs = std::filesystem;

namespace {

// Runs file and folder choices against real files on a temporary drive mapped as C:, with two
// callbacks standing in for the pop-ups. A test calls open() with a mode, queues replies in
// answers where a question is expected, and hands a name to confirm_file_choice. It then checks
// the recorded prompts, runner.screen_result and the files or settings left behind. The prompts,
// the answers, the browser and the settings are globals shared by the tests, so SetUp and TearDown
// reset them around every test.
struct Prompt {
    ErrorCode code;
    std::string extra;
};
std::vector<Prompt> prompts;
std::vector<int32_t> answers;

// Replies are taken from the front of the queue, one for each question. With none queued the reply
// is No, so an unexpected question cannot replace or delete a file.
int32_t answer(ErrorCode code, const char* extra) {
    prompts.push_back({code, extra != nullptr ? extra : ""});
    if (answers.empty())
        return RESULT_NO;
    const int32_t a = answers.front();
    answers.erase(answers.begin());
    return a;
}
// Messages that need no reply land in the same list as the questions, which lets a test check
// their order. They use up no queued answer.
void note(ErrorCode code, const char* extra) {
    prompts.push_back({code, extra != nullptr ? extra : ""});
}

class FileBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        host::set_drive_root('C', drive.path());
        set_data_directory("C:\\orb99\\data");
        reset_file_browser();
        browser_prompts = {answer, note};
        prompts.clear();
        answers.clear();
        teams::competition_state = teams::CompetitionState{};
        teams::reset_match_settings();
        teams::match_settings.quarter_length = 4;
        teams::game_type = teams::GAME_SINGLE;
        platform::reset_controllers();
        runner.screen_result = 0;
        next_flow = nullptr;
    }
    // SetUp does not touch match_running, so it has to be cleared here: left true, it would make
    // later formation loads end in the notice.
    void TearDown() override {
        reset_browser_prompts();
        reset_file_browser();
        formation_screen_state.match_running = false;
        teams::competition_state = teams::CompetitionState{};
        host::reset_paths();
        base::reset_settings_state();
        next_flow = nullptr;
    }
    void set_data_directory(const char* folder) {
        // Clearing the whole field first leaves no tail of a longer earlier path. The copy checks
        // no length, so the folder must fit the field with its terminator.
        std::memset(base::live_settings.data_directory, 0, sizeof base::live_settings.data_directory);
        std::strcpy(base::live_settings.data_directory, folder);
    }
    // The browser opened on the data directory in a mode.
    void open(int32_t mode) {
        file_browser.mode = mode;
        file_browser.directory = data_directory();
        // Prompt indexes start again at 0 after each open. The queued answers, the listed entries
        // and runner.screen_result are left alone, so a test sets those itself.
        prompts.clear();
    }
    std::string linux_path(const std::string& game_path) const { return host::resolve_path(game_path); }
    std::string read(const std::string& game_path) const { return orbtest::read_file(linux_path(game_path)); }
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const BrowserEntry& e : file_browser.entries)
            names.push_back(e.name);
        return names;
    }

    // GoogleTest builds a new fixture object for each test, so every test starts on a drive of its
    // own, which outlives TearDown.
    orbtest::TempDir drive;
};

TEST_F(FileBrowser, SavingAGameOffersTheNextNumberAndAsksBeforeReplacing) {
    open(MODE_SAVE_GAME);
    EXPECT_EQ(next_numbered_file_name("Game", "game"), 0);
    confirm_file_choice(numbered_file_name("Game", "game", 0));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_GAME_SAVED);
    EXPECT_EQ(prompts[0].extra, "Game000.game");
    EXPECT_EQ(runner.screen_result, RESULT_OK);
    EXPECT_EQ(read("C:\\orb99\\data\\Game000.game").size(), SAVED_GAME_BYTES);
    EXPECT_EQ(next_numbered_file_name("Game", "game"), 1);

    // The same name again: the question first, and No writes nothing.
    const std::string before = read("C:\\orb99\\data\\Game000.game");
    // A changed round makes a new save differ from the first. Without it the file would look the
    // same whether or not it was replaced.
    teams::competition_state.round = 9;
    open(MODE_SAVE_GAME);
    // The first save left RESULT_OK here; only from 0 can the check below show that a No does not
    // finish the screen.
    runner.screen_result = 0;
    answers = {RESULT_NO};
    confirm_file_choice("Game000.game");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_FILE_EXISTS);
    EXPECT_EQ(runner.screen_result, 0);
    EXPECT_EQ(read("C:\\orb99\\data\\Game000.game"), before);
    // Yes replaces it.
    open(MODE_SAVE_GAME);
    answers = {RESULT_YES};
    // The name comes without its extension and still meets Game000.game: the question is asked
    // first, then the save is reported, which makes two prompts.
    confirm_file_choice("Game000");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].code, CODE_GAME_SAVED);
    EXPECT_NE(read("C:\\orb99\\data\\Game000.game"), before);
}

TEST_F(FileBrowser, WithEveryNumberTakenNoDefaultNameIsOffered) {
    const std::string folder = linux_path(data_directory());
    for (int n = 0; n < NUMBERED_FILES; ++n)
        std::ofstream(folder + "/" + numbered_file_name("Game", "game", n)) << "x";
    EXPECT_EQ(next_numbered_file_name("Game", "game"), -1);
    // The gap is in the middle of the range, so the search has to look for a free number and
    // cannot just count files or go on from the highest.
    fs::remove(folder + "/Game517.game");
    // Names match whatever their case.
    std::ofstream(folder + "/GAME517.GAME") << "x";
    EXPECT_EQ(next_numbered_file_name("Game", "game"), -1);
    fs::remove(folder + "/GAME517.GAME");
    EXPECT_EQ(next_numbered_file_name("Game", "game"), 517);
}

TEST_F(FileBrowser, ALoadedGameIsReportedAndTheFrontEndStartsAgain) {
    open(MODE_SAVE_GAME);
    teams::competition_state.round = 6;
    confirm_file_choice("Game000.game");
    // The save holds round 6; moving to 1 before loading means that the 6 expected below can only
    // come from the file.
    teams::competition_state.round = 1;
    open(MODE_LOAD_GAME);
    runner.screen_result = 0;
    confirm_file_choice("Game000.game");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_GAME_LOADED);
    EXPECT_EQ(prompts[0].extra, "Game000.game");
    EXPECT_EQ(file_browser.game_loaded, 1);
    EXPECT_EQ(runner.screen_result, RESULT_OK);
    EXPECT_EQ(next_flow, initial_flow);
    EXPECT_EQ(teams::competition_state.round, 6);

    // Not a saved game: the format error, nothing loaded.
    std::ofstream(linux_path(data_directory()) + "/Short.game") << "\x01short";
    open(MODE_LOAD_GAME);
    runner.screen_result = 0;
    confirm_file_choice("Short.game");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_INCORRECT_FORMAT);
    // The load before left this at 1 and open() does not touch it, so the failed load itself must
    // have put it back to 0.
    EXPECT_EQ(file_browser.game_loaded, 0);
    EXPECT_EQ(runner.screen_result, 0);
}

TEST_F(FileBrowser, AFolderWithADotKeepsItsWholePath) {
    set_data_directory("C:\\.local\\share\\orb99");
    open(MODE_SAVE_GAME);
    confirm_file_choice("Game000.game");
    ASSERT_TRUE(fs::exists(drive.path() + "/.local/share/orb99/Game000.game"));
    open(MODE_LOAD_GAME);
    confirm_file_choice("C:\\.local\\share\\orb99\\Game000.game");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_GAME_LOADED);

    // Only a dot after the last separator starts an extension, and both slashes count as
    // separators. In "C:\dir.x/plain" the dot belongs to the folder, so nothing is cut; "a.b.game"
    // loses only its last part and gives "a.b".
    struct Case {
        const char* name;
        const char* cut;
    } cases[] = {
        {"C:\\.local\\share\\Game000.game", "C:\\.local\\share\\Game000"},
        {"C:\\.local\\share\\Game000", "C:\\.local\\share\\Game000"},
        {"a.b.game", "a.b"},
        {"C:\\dir.x/plain", "C:\\dir.x/plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut_extension(c.name), c.cut) << c.name;
}

TEST_F(FileBrowser, AFullDiskReportsASaveErrorAndKeepsTheEarlierSave) {
    open(MODE_SAVE_GAME);
    confirm_file_choice("Game000.game");
    const std::string before = read("C:\\orb99\\data\\Game000.game");
    teams::competition_state.round = 12;
    open(MODE_SAVE_GAME);
    runner.screen_result = 0;
    answers = {RESULT_YES};
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the save code can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, to 100 bytes, because a process may raise that again up to
    // its hard limit. The limit covers every file the process writes, so it is lifted before any
    // result is checked.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    confirm_file_choice("Game000.game");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].code, CODE_FILE_SAVE_ERROR);
    EXPECT_EQ(prompts[1].extra, "Game000.game");
    EXPECT_EQ(runner.screen_result, 0);
    // The Yes had already been given when the write failed, so the old save must survive until the
    // new one is written whole.
    EXPECT_EQ(read("C:\\orb99\\data\\Game000.game"), before);
}

TEST_F(FileBrowser, DeletingAsksByKindAndRebuildsTheList) {
    const std::string folder = linux_path(data_directory());
    std::ofstream(folder + "/Game000.game") << "g";
    std::ofstream(folder + "/Replay000.replay") << "r";
    std::ofstream(folder + "/notes.txt") << "t";
    fs::create_directory(folder + "/zeta");
    fs::create_directory(folder + "/Alpha");
    open(MODE_DELETE_FILES);
    file_browser.entries = list_browser_entries(file_browser.directory, MODE_DELETE_FILES);
    // The order is the parent, the folders, the files and then the drives. The text file is left
    // out, as it is neither a game nor a replay.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"..", "Alpha", "zeta", "Game000.game", "Replay000.replay", "C:\\"}));

    // The answers are used in the order of the choices below: No keeps the replay, Yes deletes the
    // game.
    answers = {RESULT_NO, RESULT_YES};
    confirm_file_choice("Replay000.replay");
    confirm_file_choice("Game000.game");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].code, CODE_DELETE_REPLAY);
    EXPECT_EQ(prompts[1].code, CODE_DELETE_GAME);
    EXPECT_TRUE(fs::exists(folder + "/Replay000.replay"));
    EXPECT_FALSE(fs::exists(folder + "/Game000.game"));
    // The test does not list the folder again, so the shorter list comes from confirm_file_choice.
    // The result stays 0, as a deletion does not finish the screen.
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "Alpha", "zeta", "Replay000.replay", "C:\\"}));
    EXPECT_EQ(runner.screen_result, 0);
}

// The host's drives close every listing; one chosen lists its root, where ".." stays, and the
// data directory can be chosen there.
TEST_F(FileBrowser, ADriveChosenFromTheListOpensItsRoot) {
    orbtest::TempDir other;
    fs::create_directory(other.path() + "/Games");
    std::ofstream(other.path() + "/Games/Old.game") << "g";
    host::set_drive_root('E', other.path());
    open(MODE_DATA_DIRECTORY);
    file_browser.entries = list_browser_entries(file_browser.directory, MODE_DATA_DIRECTORY);
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "C:\\", "E:\\"}));

    enter_browser_folder("E:\\");
    EXPECT_EQ(file_browser.directory, "E:\\");
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "Games", "C:\\", "E:\\"}));
    enter_browser_folder("..");
    EXPECT_EQ(file_browser.directory, "E:\\") << "the root has nothing above it";
    enter_browser_folder("Games");
    EXPECT_EQ(file_browser.directory, "E:\\Games");
    // In this mode the folder itself is the choice, and its path goes into the settings, where the
    // next open() picks it up.
    confirm_file_choice(file_browser.directory);
    EXPECT_STREQ(base::live_settings.data_directory, "E:\\Games");
    // Games are then listed from there.
    open(MODE_LOAD_GAME);
    file_browser.entries = list_browser_entries(file_browser.directory, MODE_LOAD_GAME);
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "Old.game", "C:\\", "E:\\"}));
}

TEST_F(FileBrowser, TheTeamBadgeAndStripModesReportTheFormatError) {
    std::ofstream(linux_path(data_directory()) + "/any.bmp") << "b";
    // The loop counts through the modes, so it relies on the ones between these two being the
    // team, badge and strip loads.
    for (int32_t mode = MODE_LOAD_TEAM; mode <= MODE_LOAD_STRIP; ++mode) {
        open(mode);
        confirm_file_choice("any.bmp");
        ASSERT_EQ(prompts.size(), 1u) << mode;
        EXPECT_EQ(prompts[0].code, CODE_INCORRECT_FORMAT) << mode;
    }
}

TEST_F(FileBrowser, AFormationSavedFromOneSlotLoadsIntoAnother) {
    competition::reset_team_lineups();
    competition::TeamLineup& team = competition::lineup_store.team_lineups[3];
    // Moving one player sets this lineup apart from a default one, so the comparison after loading
    // cannot pass by chance.
    team.slots[2].x = 40;
    team.slots[2].y = -12;
    // The browser keeps a bare pointer to the lineup it saves from or loads into, so it is set
    // again before the load to aim at another slot.
    file_browser.formation = &team;
    open(MODE_SAVE_FORMATION);
    confirm_file_choice("Attack");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_FORMATION_SAVED);
    EXPECT_STREQ(team.name, "Attack");
    EXPECT_EQ(read("C:\\orb99\\data\\Attack.frm").size(), competition::FORMATION_FILE_BYTES);

    competition::TeamLineup& slot = competition::lineup_store.formation_slots[5];
    file_browser.formation = &slot;
    open(MODE_LOAD_FORMATION);
    confirm_file_choice("Attack.frm");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_FORMATION_LOADED);
    // Comparing the written form covers all that a formation file holds, including the name that
    // the save gave the team.
    EXPECT_EQ(competition::write_formation(slot), competition::write_formation(team));

    // During a match a formation is not loaded.
    slot = competition::lineup_template();
    formation_screen_state.match_running = true;
    open(MODE_LOAD_FORMATION);
    confirm_file_choice("Attack.frm");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_NOTICE);
    EXPECT_EQ(prompts[0].extra, "You can't load a formation during a match");
    // The slot was put back to the template before the attempt, so any part of the file that got
    // through would show here.
    EXPECT_EQ(competition::write_formation(slot),
              competition::write_formation(competition::lineup_template()));
}

TEST_F(FileBrowser, FolderChoicesGoToTheSettingsOnlyWhenTheyFit) {
    open(MODE_DATA_DIRECTORY);
    confirm_file_choice("C:\\games\\orb");
    EXPECT_STREQ(base::live_settings.data_directory, "C:\\games\\orb");
    EXPECT_TRUE(prompts.empty());
    open(MODE_INSTALL_DIRECTORY);
    // The closing backslash is dropped before the path is stored. The install folder goes into
    // user_directory, apart from the data folder.
    confirm_file_choice("C:\\programs\\orb\\");
    EXPECT_STREQ(base::live_settings.user_directory, "C:\\programs\\orb");

    // This makes 603 characters, too many for the field. The path must be refused with a notice
    // and the earlier folder kept, not stored cut short.
    const std::string long_path = "C:\\" + std::string(600, 'd');
    open(MODE_DATA_DIRECTORY);
    confirm_file_choice(long_path);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, CODE_NOTICE);
    EXPECT_STREQ(base::live_settings.data_directory, "C:\\games\\orb");
    open(MODE_INSTALL_DIRECTORY);
    confirm_file_choice("C:\\" + std::string(300, 'i'));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_STREQ(base::live_settings.user_directory, "C:\\programs\\orb");
}

} // namespace
