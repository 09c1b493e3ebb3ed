// The file browser: one screen for every load, save and folder choice of the front end, chosen by
// `file_dialog_mode` (0..12): its texts and picture, the list of folders and matching files, the name
// field of the save modes, and what confirming a name does. Saved games and replays go to the data
// directory of the settings, created when missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/lists.h"
#include "competition/lineup.h"
#include "frontend/controls.h"
#include "frontend/error_popup.h"
#include "frontend/icons.h"

namespace orb::frontend {

enum FileDialogMode : int32_t {
    MODE_LOAD_REPLAY = 0,
    MODE_LOAD_GAME = 1,
    MODE_SAVE_REPLAY = 2,
    MODE_SAVE_GAME = 3,
    MODE_DELETE_FILES = 4,
    MODE_DATA_DIRECTORY = 5,
    MODE_INSTALL_DIRECTORY = 6,
    MODE_LOAD_FORMATION = 7,
    MODE_SAVE_FORMATION = 8,
    MODE_LOAD_TEAM = 9,
    MODE_SAVE_TEAM = 10,
    MODE_LOAD_BADGE = 11,
    MODE_LOAD_STRIP = 12,
};
inline constexpr int32_t FILE_DIALOG_MODES = 13;

// Message codes the browser shows.
inline constexpr ErrorCode CODE_FILE_SAVE_ERROR = -5;
inline constexpr ErrorCode CODE_INCORRECT_FORMAT = -28;
inline constexpr ErrorCode CODE_NOTICE = -30;
inline constexpr ErrorCode CODE_APPEND_QUESTION = -31;
inline constexpr ErrorCode CODE_GAME_LOADED = 23;
inline constexpr ErrorCode CODE_REPLAY_LOADED = 24;
inline constexpr ErrorCode CODE_GAME_SAVED = 25;
inline constexpr ErrorCode CODE_REPLAY_SAVED = 26;
inline constexpr ErrorCode CODE_FILE_EXISTS = 27;
inline constexpr ErrorCode CODE_DELETE_REPLAY = 36;
inline constexpr ErrorCode CODE_DELETE_GAME = 37;
inline constexpr ErrorCode CODE_FORMATION_LOADED = 41;
inline constexpr ErrorCode CODE_FORMATION_SAVED = 42;
inline constexpr const char* FORMATION_IN_MATCH = "You can't load a formation during a match";
inline constexpr const char* NO_REPLAY_TO_SAVE = "There is no replay to save";
inline constexpr int32_t NUMBERED_FILES = 999;

struct FileModeTexts {
    const char* title;
    const char* prompt;
    const char* pattern_text;  // what the file-type line shows
    const char* extensions[2]; // listed files end in one of these (case-insensitive); none: folders only
    const char* empty_text;
    const char* background[2]; // the software display's picture, the hardware display's
};
const FileModeTexts& file_mode_texts(int32_t mode);

// What the browser asks and tells. The defaults open the pop-ups; tests answer in their place.
struct BrowserPrompts {
    // The answer: 3 yes, 4 no.
    int32_t (*ask)(ErrorCode code, const char* extra);
    void (*tell)(ErrorCode code, const char* extra);
};
extern BrowserPrompts browser_prompts;
void reset_browser_prompts();

struct BrowserEntry {
    std::string name;
    bool directory = false;
};

struct FileBrowserState {
    int32_t mode = MODE_LOAD_GAME;
    // The folder on show, as a game path.
    std::string directory;
    std::vector<BrowserEntry> entries;
    uint8_t game_loaded = 0;
    uint8_t replay_loaded = 0;
    // The line-up the formation modes read into and write from, and the club whose line-up it is.
    competition::TeamLineup* formation = nullptr;
    int32_t formation_team = -1;
    // The last message shown, for what follows it.
    ErrorCode last_code = 0;
    std::string last_extra;
    // The screen's controls.
    base::A_LLIST* panel = nullptr;
    A_CONTROL* list = nullptr;
    A_CONTROL* name_field = nullptr;
    std::string chosen;
    bool rebuild = false;
    char title[64] = {};
    char directory_line[640] = {};
};
extern FileBrowserState file_browser;
extern int32_t& file_dialog_mode;
void reset_file_browser();

// The data directory of the settings as a game path, created when missing.
std::string data_directory();
// `directory` and `name` joined with one backslash.
std::string join_game_path(const std::string& directory, const std::string& name);
// The name cut at the last dot of its last component (a dot in a folder name stays).
std::string cut_extension(const std::string& name);
// The first of 000..998 free in the data directory for "<word>NNN.<extension>", or -1 when all are
// taken; `word` "Game" gives "Game000.game".
int32_t next_numbered_file_name(const char* word, const char* extension);
std::string numbered_file_name(const char* word, const char* extension, int32_t number);

// Folders (".." first, then the rest) and then the files of the mode, each group sorted by name; last the
// roots of the host's drives.
std::vector<BrowserEntry> list_browser_entries(const std::string& directory, int32_t mode);

// Opens a folder entry of the list: "..", a subdirectory or a drive's root (a name such as D:\ alone).
void enter_browser_folder(const std::string& folder);

// Does what the mode does with the chosen or typed name (a name alone is taken in the folder on show)
// and shows the outcome; sets `screen_result` 1 when a load or save succeeded.
void confirm_file_choice(const std::string& name);

// Runs the browser in a mode until it is left; returns the last screen result.
int32_t run_file_browser(int32_t mode);
extern ScreenDef file_browser_screen;

// The flows that reach the browser.
void load_game_flow();
void view_replay_flow();
void browse_mode5_flow();
void delete_files_flow();

} // namespace orb::frontend
