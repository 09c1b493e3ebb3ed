/*
 * Runs one dialog that loads, saves, deletes or picks a folder, depending on a mode that selects
 * its texts, extensions and pictures. run_file_browser sets the mode and the starting folder in
 * the shared `file_browser` state and repeats the screen until OK, back or a quit. Controls and
 * buttons merely note what was pressed; browser_frame acts on it once per frame, changing folder
 * or calling confirm_file_choice, which does the work and sets the screen's result. Questions and
 * notices go through the replaceable pair in `browser_prompts`. The flows at the end start the
 * dialog and go on from what it loaded.
 */
#include "frontend/file_browser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "base/data_set.h"
#include "base/lists.h"
#include "base/program.h"
#include "base/settings.h"
#include "competition/competition.h"
#include "frontend/competition_screens.h"
#include "frontend/control_styles.h"
#include "frontend/flow.h"
#include "frontend/formation.h"
#include "frontend/loading_screen.h"
#include "frontend/saved_game.h"
#include "frontend/screens.h"
#include "gfx2d/palette.h"
#include "host/paths.h"
#include "host/process.h"
#include "match/setup.h"
#include "platform/cdaudio.h"
#include "platform/files.h"
#include "platform/fileutils.h"
#include "platform/input.h"
#include "platform/window.h"
#include "presentation/match_loop.h"
#include "presentation/replay.h"

namespace orb::frontend {

using base::A_LLIST;
using base::create_list;

using base::quit_flag;

namespace {

namespace fs = std::filesystem;

constexpr const char* LOAD_GAME_PICTURE = "front_en\\front_end_gfx\\menu_screens\\sw\\load game.lbm";
constexpr const char* LOAD_GAME_PICTURE_HW = "front_en\\front_end_gfx\\menu_screens\\hw\\load game.tga";
// Shown to the player only; the files listed are chosen by the extensions in the table below.
constexpr const char* GAMES_AND_REPLAYS = "*.GAME, *.REPLAY";
constexpr const char* FOLDERS = "Folders";
// Frames shown of the 3D loading picture before a saved replay loads.
constexpr int32_t REPLAY_LOADING_FRAMES = 100;

// Indexed by mode, so the rows must keep the order of the MODE_ values. Extensions are written in
// lower case with their dot, because ends_with_any lowers just the file's name. An empty notice
// text means that none is shown.
const FileModeTexts MODE_TEXTS[FILE_DIALOG_MODES] = {
    {"Load Replay",
     "Please Select a Replay to Load...",
     "*.REPLAY",
     {".replay", nullptr},
     "No Replays to Display !!",
     {"front_en\\front_end_gfx\\menu_screens\\sw\\Load replay.lbm",
      "front_en\\front_end_gfx\\menu_screens\\hw\\Load replay.tga"}},
    {"Load Game",
     "Please Select a Game to Load...",
     "*.GAME",
     {".game", nullptr},
     "No Games to Display !!",
     {LOAD_GAME_PICTURE, LOAD_GAME_PICTURE_HW}},
    {"Save Replay",
     "Please Select Save Replay Name...",
     "*.REPLAY",
     {".replay", nullptr},
     "No Replays to Display !!",
     {"front_en\\front_end_gfx\\menu_screens\\sw\\save replay.lbm",
      "front_en\\front_end_gfx\\menu_screens\\hw\\save replay.tga"}},
    {"Save Game",
     "Please Select Save Game Name...",
     "*.GAME",
     {".game", nullptr},
     "No Games to Display !!",
     {"front_en\\front_end_gfx\\menu_screens\\sw\\save game.lbm",
      "front_en\\front_end_gfx\\menu_screens\\hw\\save game.tga"}},
    {"File Management",
     "Please Select Files to Delete...",
     GAMES_AND_REPLAYS,
     {".game", ".replay"},
     "No Games to Display !!",
     {LOAD_GAME_PICTURE, LOAD_GAME_PICTURE_HW}},
    {"Location of Data Files",
     "Please Select Default Path for Data Files...",
     FOLDERS,
     {nullptr, nullptr},
     "",
     {LOAD_GAME_PICTURE, LOAD_GAME_PICTURE_HW}},
    {"Install Destination",
     "Please Select Path for Installation...",
     FOLDERS,
     {nullptr, nullptr},
     "",
     {LOAD_GAME_PICTURE, LOAD_GAME_PICTURE_HW}},
    {"Load Formation",
     "Select Formation To Load...",
     "*.frm",
     {".frm", nullptr},
     "No Formations to Display Yet",
     {data_set::browser_backgrounds[0], data_set::browser_hw_backgrounds[0]}},
    {"Save Formation",
     "Enter New Formation Filename:",
     "*.frm",
     {".frm", nullptr},
     "No Formations to Display Yet",
     {data_set::browser_backgrounds[1], data_set::browser_hw_backgrounds[1]}},
    {"Load Custom Team",
     "Please Select a Team to Load...",
     "*.team",
     {".team", nullptr},
     "No Teams Stored Here!",
     {data_set::browser_backgrounds[2], data_set::browser_hw_backgrounds[2]}},
    {"Save Custom Team",
     "Enter a name for your team:",
     "*.team",
     {".team", nullptr},
     "No Teams Stored Here!",
     {data_set::browser_backgrounds[3], data_set::browser_hw_backgrounds[3]}},
    {"Load Team Badge",
     "Select a Badge to Load...",
     "*.bmp",
     {".bmp", nullptr},
     "No Badge Files Found!",
     {data_set::browser_backgrounds[4], data_set::browser_hw_backgrounds[4]}},
    {"Load Team Strip",
     "Select a Strip to Load...",
     "*.bmp",
     {".bmp", nullptr},
     "No Strip Files Found!",
     {data_set::browser_backgrounds[5], data_set::browser_hw_backgrounds[5]}},
};

// In these modes picking a listed file copies its name into the field for editing instead of
// acting on it at once.
bool is_save_mode(int32_t mode) {
    return mode == MODE_SAVE_REPLAY || mode == MODE_SAVE_GAME || mode == MODE_SAVE_FORMATION ||
           mode == MODE_SAVE_TEAM;
}
// In these modes files are left out of the list, and OK takes the folder on show.
bool is_folder_mode(int32_t mode) {
    return mode == MODE_DATA_DIRECTORY || mode == MODE_INSTALL_DIRECTORY;
}

std::string lower(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ends_with_any(const std::string& name, const FileModeTexts& texts) {
    const std::string low = lower(name);
    for (const char* ext : texts.extensions) {
        if (ext == nullptr)
            continue;
        const size_t n = std::strlen(ext);
        // Strictly longer, so a file named just ".game" is not listed. "A.GAME" has 6 characters
        // against 5 and matches from the second on.
        if (low.size() > n && low.compare(low.size() - n, n, ext) == 0)
            return true;
    }
    return false;
}

// Passes an action for each kind of button; the code's row in the pop-up table decides which of
// them appear.
int32_t popup_ask(ErrorCode code, const char* extra) {
    report_error(code, extra, set_result_ok, set_result_yes, set_result_no);
    return runner.screen_result;
}
void popup_tell(ErrorCode code, const char* extra) {
    report_error(code, extra, set_result_ok, set_result_yes, set_result_no);
}

void trace_message(ErrorCode code, const std::string& extra) {
    host::trace(("browser message " + std::to_string(code) + " " + extra).c_str());
}

int32_t ask(ErrorCode code, const std::string& extra) {
    trace_message(code, extra);
    // Recorded before the prompt runs, so the state names the latest message; act_on_ok reads
    // `last_code` after a folder was confirmed.
    file_browser.last_code = code;
    file_browser.last_extra = extra;
    return browser_prompts.ask(code, extra.empty() ? nullptr : extra.c_str());
}
// Through the pop-up this overwrites `runner.screen_result`, so code that tells something sets its
// own result afterwards.
void tell(ErrorCode code, const std::string& extra) {
    trace_message(code, extra);
    file_browser.last_code = code;
    file_browser.last_extra = extra;
    browser_prompts.tell(code, extra.empty() ? nullptr : extra.c_str());
}

std::string last_component(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool exists(const std::string& game_path) {
    return platform::file_exists(game_path.c_str()) != 0;
}

// The typed name made a file name of the extension, in the folder on show unless it names its own.
std::string typed_file(const std::string& typed, const char* extension) {
    std::string file;
    platform::make_file_name(last_component(typed), extension, file);
    // "SAVES\ONE" is made into a file name from ONE and goes into SAVES, while a bare "ONE" goes
    // into the folder on show.
    const size_t at = typed.find_last_of("\\/");
    const std::string folder = at == std::string::npos ? file_browser.directory : typed.substr(0, at);
    return join_game_path(folder, file);
}

// Asks before replacing a file; true to go on.
bool may_replace(const std::string& path) {
    // A missing file passes without a question; any answer but yes, escape included, stops the
    // save.
    return !exists(path) || ask(CODE_FILE_EXISTS, last_component(path)) == RESULT_YES;
}

// A folder path into a settings text field, refused (nothing changed) when it does not fit.
bool store_folder(char* field, size_t capacity, std::string path, bool drop_trailing_separator) {
    if (drop_trailing_separator)
        while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
            path.pop_back();
    // One byte is kept for the terminator, so a field of 64 takes a path of 63 characters at most.
    if (path.size() + 1 > capacity) {
        tell(CODE_NOTICE, "That folder's path is too long to keep");
        return false;
    }
    // Clearing the whole field supplies the terminator and leaves nothing of a longer old path
    // behind.
    std::memset(field, 0, capacity);
    std::memcpy(field, path.data(), path.size());
    return true;
}

void set_result(uint8_t result) {
    runner.screen_result = result;
}

} // namespace

// The dialog's questions and notices all pass through here, so another pair of functions can
// answer in place of the pop-ups.
BrowserPrompts browser_prompts = {popup_ask, popup_tell};
FileBrowserState file_browser;
// A second name for the same variable. It stays valid through reset_file_browser, which assigns to
// the state object and does not replace it.
int32_t& file_dialog_mode = file_browser.mode;

void reset_browser_prompts() {
    browser_prompts = {popup_ask, popup_tell};
}

void reset_file_browser() {
    // Freed first, because the assignment below overwrites the pointer to the panel.
    free_control_list(&file_browser.panel);
    file_browser = FileBrowserState{};
}

const FileModeTexts& file_mode_texts(int32_t mode) {
    // Clamped, so -1 gives the texts of Load Replay and a number past the end those of the last
    // row.
    return MODE_TEXTS[std::clamp(mode, 0, FILE_DIALOG_MODES - 1)];
}

// Adds a separator only where one is missing: "GAMES" and "A" give "GAMES\A", while a folder that
// ends in either slash is used as it is.
std::string join_game_path(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    if (directory.back() == '\\' || directory.back() == '/')
        return directory + name;
    return directory + "\\" + name;
}

std::string data_directory() {
    const std::string folder = base::live_settings.data_directory;
    // Created on the way, so that a first listing or save has a folder to work in. An empty
    // setting is returned empty and creates nothing.
    if (!folder.empty())
        platform::create_directory_path(folder, 0);
    return folder;
}

std::string cut_extension(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    const size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder: "SAVE.1\ONE" comes back whole, while
    // "ONE.A.GAME" loses just its last part and becomes "ONE.A".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

// Pads to three digits: "Replay", "replay" and 7 give "Replay007.replay".
std::string numbered_file_name(const char* word, const char* extension, int32_t number) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%03d.%s", word, static_cast<int>(number), extension);
    return text;
}

int32_t next_numbered_file_name(const char* word, const char* extension) {
    // One look at the folder, not 999: names match whatever their case.
    std::unordered_set<std::string> taken;
    // With an error code a folder that cannot be opened counts as empty instead of throwing, and
    // the answer is then 0.
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(host::resolve_path(data_directory()), error))
        taken.insert(lower(entry.path().filename().string()));
    // Takes the lowest free number, so gaps are filled: with 000 and 002 present it returns 1.
    // When all are taken it returns -1, which default_name turns into an empty field.
    for (int32_t n = 0; n < NUMBERED_FILES; ++n)
        if (taken.count(lower(numbered_file_name(word, extension, n))) == 0)
            return n;
    return -1;
}

// The order is "..", the folders by name, the files by name, then the drives. A folder that cannot
// be opened still yields ".." and the drives, which leaves the player a way out.
std::vector<BrowserEntry> list_browser_entries(const std::string& directory, int32_t mode) {
    const FileModeTexts& texts = file_mode_texts(mode);
    std::vector<BrowserEntry> folders{{"..", true}};
    std::vector<BrowserEntry> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(host::resolve_path(directory), error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind_error;
        if (entry.is_directory(kind_error))
            folders.push_back({name, true});
        else if (!is_folder_mode(mode) && ends_with_any(name, texts))
            files.push_back({name, false});
    }
    const auto by_name = [](const BrowserEntry& a, const BrowserEntry& b) {
        const std::string la = lower(a.name), lb = lower(b.name);
        // Case is ignored first and then decides a tie, so "a.game" and "A.GAME" always stand in
        // the same order.
        return la != lb ? la < lb : a.name < b.name;
    };
    // Starts at the second element to keep ".." on top.
    std::sort(folders.begin() + 1, folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    folders.insert(folders.end(), files.begin(), files.end());
    // The host's drives close the list, each leading to its root.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (!host::drive_root(letter).empty())
            folders.push_back({std::string(1, letter) + ":\\", true});
    return folders;
}

// Carries out the mode's action on a name picked or typed. A result of 0 keeps the dialog going
// and RESULT_OK ends it; the folder modes set none here and leave that to act_on_ok. The first
// switch does the work and returns early when the player declines, the second reports success.
void confirm_file_choice(const std::string& chosen) {
    FileBrowserState& s = file_browser;
    const int32_t mode = s.mode;
    // A name holding a separator is taken as a path of its own; a bare one belongs to the folder
    // on show.
    const std::string name =
        chosen.find_first_of("\\/") == std::string::npos ? join_game_path(s.directory, chosen) : chosen;
    const std::string shown = last_component(name);
    int result = 0;
    // Stands for the loads; the saves replace it with the save error once they have tried to
    // write.
    ErrorCode failure = CODE_INCORRECT_FORMAT;
    switch (mode) {
    case MODE_LOAD_REPLAY:
        // The extension is cut and put back, so "ONE" and "ONE.REPLAY" both load "ONE.replay".
        result = presentation::load_replay((cut_extension(name) + ".replay").c_str());
        break;
    case MODE_LOAD_GAME:
        // Cleared before the attempt, so a failed load cannot leave the flag of an earlier one for
        // load_game_flow.
        s.game_loaded = 0;
        result = load_game((cut_extension(name) + ".game").c_str());
        break;
    case MODE_SAVE_REPLAY: {
        // With no frame recorded nothing would be written; a save error would send the player looking
        // for a fault of the disk.
        if (presentation::replay_frame_count() == 0) {
            tell(CODE_NOTICE, NO_REPLAY_TO_SAVE);
            set_result(0);
            return;
        }
        // Gets `chosen` and not `name`, because typed_file adds the folder itself.
        const std::string path = typed_file(chosen, "replay");
        int append = 0;
        if (exists(path)) {
            // Two questions in turn: yes appends, anything else leads to the question about
            // replacing. If that is refused too, nothing is written and the dialog goes on.
            append = ask(CODE_APPEND_QUESTION, "Append replay to existing data?") == RESULT_YES ? 1 : 0;
            if (append == 0 && !may_replace(path)) {
                set_result(0);
                return;
            }
        }
        result = presentation::save_replay(path.c_str(), append);
        failure = CODE_FILE_SAVE_ERROR;
        break;
    }
    case MODE_SAVE_GAME: {
        const std::string path = typed_file(chosen, "game");
        if (!may_replace(path)) {
            set_result(0);
            return;
        }
        result = save_game(path.c_str());
        failure = CODE_FILE_SAVE_ERROR;
        break;
    }
    case MODE_DELETE_FILES: {
        // Picks the wording of the question only; the removal is the same for both kinds.
        const bool replay = lower(name).find(".replay") != std::string::npos;
        if (ask(replay ? CODE_DELETE_REPLAY : CODE_DELETE_GAME, shown) == RESULT_YES) {
            std::error_code error;
            fs::remove(host::resolve_path(name), error);
            // Read again from the disk, so a file that could not be removed shows up once more.
            // browser_frame sees `rebuild` and makes the panel anew.
            s.entries = list_browser_entries(s.directory, mode);
            s.rebuild = true;
        }
        // The question has left yes or no in the screen's result, which is cleared here so that
        // more files can be deleted.
        set_result(0);
        return;
    }
    case MODE_DATA_DIRECTORY:
        store_folder(base::live_settings.data_directory, sizeof base::live_settings.data_directory, name,
                     false);
        return;
    case MODE_INSTALL_DIRECTORY:
        store_folder(base::live_settings.user_directory, sizeof base::live_settings.user_directory, name,
                     true);
        return;
    case MODE_LOAD_FORMATION:
        // Refused before the file is read, so the formation is not changed under a running match.
        if (formation_screen_state.match_running) {
            tell(CODE_NOTICE, FORMATION_IN_MATCH);
            set_result(0);
            return;
        }
        if (s.formation != nullptr)
            result = competition::load_formation_file((cut_extension(name) + ".frm").c_str(), s.formation);
        break;
    case MODE_SAVE_FORMATION: {
        const std::string path = typed_file(chosen, "frm");
        // Tested before may_replace, so that the player is not asked about a file that would not
        // be written.
        if (s.formation == nullptr)
            break;
        if (!may_replace(path)) {
            set_result(0);
            return;
        }
        result = competition::save_formation_file(path.c_str(), cut_extension(shown).c_str(), s.formation);
        failure = CODE_FILE_SAVE_ERROR;
        break;
    }
    default:
        break;
    }
    // Just 1 counts as success; any other value is reported with the code chosen above.
    if (result != 1) {
        tell(failure, shown);
        s.replay_loaded = 0;
        // Has to follow the notice: its OK button leaves RESULT_OK behind, which run_file_browser
        // would take for a finished job.
        set_result(0);
        return;
    }
    // Reached on success alone. As with a failure, each result is set after its notice, because
    // the pop-up writes to the same variable.
    switch (mode) {
    case MODE_LOAD_REPLAY:
        tell(CODE_REPLAY_LOADED, shown);
        s.replay_loaded = 1;
        set_result(RESULT_OK);
        break;
    case MODE_LOAD_GAME:
        tell(CODE_GAME_LOADED, shown);
        s.game_loaded = 1;
        set_result(RESULT_OK);
        break;
    case MODE_SAVE_REPLAY:
        tell(CODE_REPLAY_SAVED, shown);
        set_result(RESULT_OK);
        break;
    case MODE_SAVE_GAME:
        tell(CODE_GAME_SAVED, shown);
        set_result(RESULT_OK);
        break;
    case MODE_LOAD_FORMATION:
        tell(CODE_FORMATION_LOADED, shown);
        set_result(RESULT_OK);
        break;
    case MODE_SAVE_FORMATION:
        tell(CODE_FORMATION_SAVED, shown);
        set_result(RESULT_OK);
        break;
    default:
        break;
    }
}

namespace {

constexpr int32_t TEXT_X = 50;
constexpr int32_t PROMPT_Y = 86;
constexpr int32_t PATTERN_Y = 110;
constexpr int32_t DIRECTORY_Y = 134;
constexpr int32_t LIST_X = 50;
constexpr int32_t LIST_Y = 160;
constexpr int32_t LIST_WIDTH = 540;
constexpr int32_t LIST_HEIGHT = 165;
constexpr int32_t NAME_Y = 352;
constexpr int32_t NAME_X = 230;
constexpr int32_t NEW_FOLDER_Y = 392;
constexpr int32_t NAME_LENGTH = 60;
// A page key scrolls by this many single steps.
constexpr int32_t PAGE_ROWS = 6;
constexpr uint8_t KEY_TAB = 0x0F;
constexpr uint8_t KEY_PAGE_UP = 0xC9;
constexpr uint8_t KEY_PAGE_DOWN = 0xD1;

// What the player pressed, kept until browser_frame acts on it. The callbacks belong to controls
// of the panel, and acting at once could free that panel while it is still being updated. There is
// one slot, so a later press in the same frame replaces an earlier one.
enum class Pending : uint8_t { none, entry, ok, new_folder };
Pending pending = Pending::none;

// The screen definition points at this array, so run_file_browser changes the pictures by writing
// its two elements: the software one first, the hardware one second.
const char* browser_background[2] = {LOAD_GAME_PICTURE, LOAD_GAME_PICTURE_HW};

std::string default_name(int32_t mode) {
    const auto numbered = [](const char* word, const char* extension) {
        const int32_t n = next_numbered_file_name(word, extension);
        return n < 0 ? std::string() : numbered_file_name(word, extension, n);
    };
    switch (mode) {
    case MODE_SAVE_REPLAY:
        return numbered("Replay", "replay");
    case MODE_SAVE_GAME:
        return numbered("Game", "game");
    case MODE_SAVE_FORMATION:
        return numbered("Formation", "frm");
    // Modes without a numbered word start with an empty field.
    default:
        return "";
    }
}

A_CONTROL* add_text(A_LLIST* panel, const char* text, int32_t x, int32_t y, int32_t font) {
    A_CONTROL* tmpl = string_template(text, font, font);
    A_CONTROL* control = nullptr;
    add_control(panel, 0, CONTROL_STRING, tmpl, &control);
    // The template serves add_control alone and is released here; `control` is the one that stays
    // in the panel.
    free_control(&tmpl);
    control_data<A_STRING_CONTROL>(control)->icons.value_flags = ICON_PLAIN;
    set_control_position(control, x, y);
    return control;
}

void entry_chosen(void* owner, Icon*, int32_t) {
    const char* text = static_cast<A_STRING_CONTROL*>(owner)->fields.text;
    // Copied into a string, since the control and its text go when the panel is rebuilt. For a
    // folder the text still has its brackets.
    file_browser.chosen = text != nullptr ? text : "";
    pending = Pending::entry;
}
void name_confirmed(void*, Icon*, int32_t) {
    pending = Pending::ok;
}

bool is_drive_root(const std::string& folder) {
    // Exactly a letter, a colon and a backslash: "C:" and "C:\A" are both refused.
    return folder.size() == 3 && std::isalpha(static_cast<unsigned char>(folder[0])) != 0 &&
           folder[1] == ':' && folder[2] == '\\';
}

// act_on_entry tells a folder by these brackets, so the two must change together. A drive is
// marked the same way.
std::string display_name(const BrowserEntry& entry) {
    return entry.directory ? "[" + entry.name + "]" : entry.name;
}

// The dialog's panel and the controls it held go; the screen stays.
void free_file_dialog_panels() {
    free_control_list(&file_browser.panel);
    // Both pointed into the panel just freed. browser_frame tests them for null before using them.
    file_browser.list = file_browser.name_field = nullptr;
}

// Makes the whole panel again instead of patching it, since a change of folder changes most of it.
// The old controls are freed first, so `field_text` must not refer to text held by one of them.
void build_panel(const std::string& field_text) {
    FileBrowserState& s = file_browser;
    free_file_dialog_panels();
    create_list(&s.panel);
    const FileModeTexts& texts = file_mode_texts(s.mode);
    add_text(s.panel, texts.prompt, TEXT_X, PROMPT_Y, TEXT_FONT);
    const std::string pattern = std::string("Display files of type: ") + texts.pattern_text;
    add_text(s.panel, pattern.c_str(), TEXT_X, PATTERN_Y, SMALL_FONT);
    std::snprintf(
        s.directory_line, sizeof s.directory_line, "%s%s",
        s.mode == MODE_INSTALL_DIRECTORY ? "Install Directory: " : "Data Directory: ", s.directory.c_str());
    add_text(s.panel, s.directory_line, TEXT_X, DIRECTORY_Y, SMALL_FONT);

    A_CONTROL* list_tmpl = list_template(LIST_X, LIST_Y, LIST_WIDTH, LIST_HEIGHT, 1);
    add_control(s.panel, 0, CONTROL_LIST, list_tmpl, &s.list);
    free_control(&list_tmpl);
    const bool any_file = std::any_of(s.entries.begin(), s.entries.end(),
                                      [](const BrowserEntry& entry) { return !entry.directory; });
    // With no file to show, the notice stands where the files would, above the drives.
    bool notice_due = !any_file && texts.empty_text[0] != '\0';
    const auto add_notice = [&] {
        A_CONTROL* item = add_string_item(s.list, texts.empty_text);
        // The notice also gets no on_select, so it cannot be chosen as if it were a file.
        control_data<A_STRING_CONTROL>(item)->icons.value_flags = ICON_PLAIN;
        notice_due = false;
    };
    for (const BrowserEntry& entry : s.entries) {
        // The first drive in the list triggers the notice, which clears its own flag and so
        // appears once. On a host without drives it is added after the loop.
        if (notice_due && is_drive_root(entry.name))
            add_notice();
        const std::string text = display_name(entry);
        A_CONTROL* item = add_string_item(s.list, text.c_str());
        control_data<A_STRING_CONTROL>(item)->callbacks.on_select = entry_chosen;
    }
    if (notice_due)
        add_notice();

    const bool save = is_save_mode(s.mode);
    // Outside the save modes the field serves the Make Directory button, hence the other label.
    add_text(s.panel, save ? "Filename:" : "New Directory:", TEXT_X, NAME_Y, TEXT_FONT);
    A_CONTROL* field_tmpl = string_template(field_text.c_str());
    auto* field = control_data<A_STRING_CONTROL>(field_tmpl);
    // Set on the template before add_control, so the field in the panel starts out editable,
    // limited in length and with the cursor behind the suggested name.
    field->fields.flags |= STRING_EDITABLE;
    field->fields.maximum = NAME_LENGTH;
    field->fields.character_set = CHARACTERS_TEXT;
    field->fields.cursor = static_cast<int32_t>(field_text.size());
    field->callbacks.on_select = name_confirmed;
    add_control(s.panel, 0, CONTROL_STRING, field_tmpl, &s.name_field);
    free_control(&field_tmpl);
    set_control_position(s.name_field, NAME_X, NAME_Y);
    draw_control_list(s.panel);
}

std::string field_text() {
    auto* field = control_data<A_STRING_CONTROL>(file_browser.name_field);
    // Returns a copy, which lets browser_frame carry the typed name over into a new panel.
    return field != nullptr && field->fields.text != nullptr ? field->fields.text : "";
}

// Changes the folder on show and lists it; the panel follows when browser_frame next sees
// `rebuild`.
void go_into(const std::string& folder) {
    FileBrowserState& s = file_browser;
    // A drive replaces the path, where any other name is added to it.
    if (is_drive_root(folder)) {
        s.directory = folder;
    } else if (folder == "..") {
        const size_t at = s.directory.find_last_of("\\/");
        // From "C:\GAMES\OLD" the cut falls at the last separator and gives "C:\GAMES". From there
        // the separator follows the colon and is kept, giving the root "C:\" and not "C:". A path
        // without a separator stays as it is.
        if (at != std::string::npos && at > 0 && s.directory[at - 1] != ':')
            s.directory.resize(at);
        else if (at != std::string::npos)
            s.directory.resize(at + 1);
    } else {
        s.directory = join_game_path(s.directory, folder);
    }
    s.entries = list_browser_entries(s.directory, s.mode);
    s.rebuild = true;
}

void act_on_entry() {
    FileBrowserState& s = file_browser;
    std::string text = s.chosen;
    // Both brackets are needed: "[OLD]" opens the folder OLD, while a file called "[OLD].game"
    // stays a file.
    const bool folder = text.size() >= 2 && text.front() == '[' && text.back() == ']';
    if (folder) {
        go_into(text.substr(1, text.size() - 2));
        return;
    }
    if (is_save_mode(s.mode)) {
        build_panel(text);
        return;
    }
    confirm_file_choice(text);
}

void act_on_ok() {
    FileBrowserState& s = file_browser;
    if (is_folder_mode(s.mode)) {
        // Confirms the folder on show and not the field, which in these modes is for the name of a
        // new folder.
        confirm_file_choice(s.directory);
        if (s.last_code != CODE_NOTICE)
            runner.screen_result = RESULT_OK;
        return;
    }
    const std::string typed = field_text();
    // OK with an empty field does nothing, and the dialog stays.
    if (typed.empty())
        return;
    confirm_file_choice(typed);
}

void make_new_folder() {
    FileBrowserState& s = file_browser;
    const std::string typed = field_text();
    // A name with a separator is ignored, so the new folder lies directly in the one on show.
    if (typed.empty() || typed.find_first_of("\\/") != std::string::npos)
        return;
    platform::create_directory_path(join_game_path(s.directory, typed), 0);
    s.entries = list_browser_entries(s.directory, s.mode);
    s.rebuild = true;
}

// Runs again each time run_file_browser repeats the screen, so the list is read afresh and a save
// mode suggests the next free number.
void browser_enter(ScreenDef* def) {
    FileBrowserState& s = file_browser;
    const FileModeTexts& texts = file_mode_texts(s.mode);
    def->title_text = texts.title;
    // Drops a press left over from an earlier run of the dialog.
    pending = Pending::none;
    s.entries = list_browser_entries(s.directory, s.mode);
    build_panel(default_name(s.mode));
    // Escape ends the dialog through the loop's own condition, without touching a file.
    runner.escape_handler = [](ScreenDef*) { runner.screen_result = RESULT_BACK; };
}

// The controls are updated first, which may set `pending`; the choice is then carried out, and the
// panel rebuilt if that asked for it. While the screen fades, a choice stays pending.
void browser_frame(ScreenDef*) {
    FileBrowserState& s = file_browser;
    update_control_list(s.panel);
    // What the player chose acts once the screen runs: a file saved while the screen fades in would
    // tell so in a pop-up as dark as the screen beneath it.
    if (runner.fading)
        return;
    const Pending now = pending;
    // Cleared before acting, because the action may open a pop-up and must not be found pending
    // again afterwards.
    pending = Pending::none;
    if (now == Pending::entry)
        act_on_entry();
    else if (now == Pending::ok)
        act_on_ok();
    else if (now == Pending::new_folder)
        make_new_folder();
    if (s.rebuild) {
        s.rebuild = false;
        // The typed name is read before build_panel frees its field. Save modes keep it across a
        // change of folder; the others start empty.
        build_panel(is_save_mode(s.mode) ? field_text() : "");
    }
    uint8_t* keys = platform::key_state_table;
    // The top bit marks a key as down. Zeroing the entry makes one press act once and keeps it
    // from being handled again.
    if ((keys[KEY_TAB] & 0x80) != 0 && s.name_field != nullptr) {
        keys[KEY_TAB] = 0;
        set_focus_icon(&control_data<A_STRING_CONTROL>(s.name_field)->icons.value);
    }
    if (s.list != nullptr) {
        auto* list = control_data<A_LIST_CONTROL>(s.list);
        if ((keys[KEY_PAGE_UP] & 0x80) != 0) {
            keys[KEY_PAGE_UP] = 0;
            for (int32_t i = 0; i < PAGE_ROWS; ++i)
                scroll_list(list, -1);
        }
        if ((keys[KEY_PAGE_DOWN] & 0x80) != 0) {
            keys[KEY_PAGE_DOWN] = 0;
            for (int32_t i = 0; i < PAGE_ROWS; ++i)
                scroll_list(list, 1);
        }
    }
}

void browser_leave(ScreenDef*) {
    free_file_dialog_panels();
    // Removed with the panel, so that the next screen does not inherit this dialog's escape.
    runner.escape_handler = nullptr;
}

void ok_pressed(int32_t, Icon*, ScreenDef*) {
    pending = Pending::ok;
}
void new_folder_pressed(int32_t, Icon*, ScreenDef*) {
    pending = Pending::new_folder;
}

Icon browser_ok = [] {
    Icon icon = ok_button();
    // Pressing OK must not end the screen by itself; the outcome is known only after browser_frame
    // has carried the choice out.
    icon.result = 0;
    icon.states[ICON_SELECTED].on_action = ok_pressed;
    return icon;
}();
Icon browser_back = back_button();
Icon browser_new_folder = [] {
    Icon icon = menu_text("Make Directory", 0);
    icon.states[ICON_SELECTED].on_action = new_folder_pressed;
    return icon;
}();
ScreenItem browser_items[] = {{1, &browser_ok, 110, 450, nullptr},
                              {1, &browser_back, 50, 450, nullptr},
                              {1, &browser_new_folder, TEXT_X, NEW_FOLDER_Y, nullptr}};

} // namespace

// Leaves `rebuild` set, so an open dialog shows the new folder at its next frame.
void enter_browser_folder(const std::string& folder) {
    go_into(folder);
}

ScreenDef file_browser_screen = [] {
    ScreenDef def;
    def.name = "file_browser";
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = browser_background;
    def.items = browser_items;
    // Has to match the number of entries in `browser_items`.
    def.item_count = 3;
    def.focus_item = &browser_items[0];
    def.on_enter = browser_enter;
    def.on_frame = browser_frame;
    def.on_leave = browser_leave;
    def.title_x = 20;
    def.title_y = 20;
    return def;
}();

// Returns RESULT_OK or RESULT_BACK, or whatever the screen left behind when the program is
// quitting.
int32_t run_file_browser(int32_t mode) {
    FileBrowserState& s = file_browser;
    s.mode = std::clamp(mode, 0, FILE_DIALOG_MODES - 1);
    browser_background[0] = file_mode_texts(s.mode).background[0];
    browser_background[1] = file_mode_texts(s.mode).background[1];
    if (s.mode == MODE_INSTALL_DIRECTORY)
        s.directory = base::live_settings.user_directory;
    else
        s.directory = data_directory();
    // Any other result, such as the 0 after a failure or a declined question, shows the dialog
    // again with the same mode and folder.
    do {
        run_screen(&file_browser_screen);
    } while (runner.screen_result != RESULT_OK && runner.screen_result != RESULT_BACK && quit_flag == 0);
    return runner.screen_result;
}

void load_game_flow() {
    host::trace("flow load_game_flow");
    // Set first, so that backing out or a load that brings no competition goes to the initial
    // flow.
    next_flow = initial_flow;
    file_browser.game_loaded = 0;
    run_file_browser(MODE_LOAD_GAME);
    // A competition goes on at the round it was saved before.
    if (file_browser.game_loaded != 0 && quit_flag == 0 && resume_loaded_competition())
        next_flow = competition_flow;
}

void browse_mode5_flow() {
    host::trace("flow browse_mode5_flow");
    run_file_browser(MODE_DATA_DIRECTORY);
}

void delete_files_flow() {
    host::trace("flow delete_files_flow");
    run_file_browser(MODE_DELETE_FILES);
}

void view_replay_flow() {
    host::trace("flow view_replay_flow");
    // Both are asked for: the result says how the dialog ended, the flag that a replay was really
    // loaded.
    if (run_file_browser(MODE_LOAD_REPLAY) != RESULT_OK || file_browser.replay_loaded == 0)
        return;
    // Kept for the end of the function, because other code, such as get_exit_query_code, goes by
    // the game type.
    const uint8_t entry_type = teams::game_type;
    teams::game_type = teams::GAME_REPLAY;
    // Read once, so that the loading screen before the replay and the steps after it follow the
    // same choice.
    const bool hardware = base::switches.hardware_mode != 0;
    if (hardware) {
        show_hw_loading_screen("", "");
        present_hw_loading_frames(REPLAY_LOADING_FRAMES);
    } else {
        show_sw_loading_screen(data_set::LOADING_SCREEN);
    }
    // Taken away before the front end's graphics are released, since a platform message would open
    // a pop-up that draws with fonts and a palette.
    clear_message_callback();
    platform::clear_cd_playing();
    release_front_end_graphics();
    match::start_match(4);
    presentation::run_replay_viewer();
    if (!hardware)
        show_sw_loading_screen(data_set::LOADING_SCREEN);
    presentation::free_match_resources();
    install_message_callback();
    init_front_end_graphics();
    if (!hardware)
        gfx2d::fade_palette(0, 0, nullptr, 12);
    teams::game_type = entry_type;
}

} // namespace orb::frontend
