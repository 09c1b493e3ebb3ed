/*
 * Translates game file names into host paths and finds the directories they start from.
 * resolve_path picks a base from the form of the name, then walks it one component at a time,
 * asking match_component for the spelling on disk. Overrides for the install directory and the
 * drive roots live in path_state, where an empty string means not set.
 */
#include "host/paths.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "host/process.h"

namespace host {
namespace {

struct PathState {
    std::string install_directory;
    std::array<std::string, 27> drive_roots; // A to Z, then '?'
};
PathState path_state;

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `component` ignoring case, or `component` when none does.
std::string match_component(const std::string& directory, const std::string& component) {
    // The exact spelling is tried first, so it wins over entries that differ only in case and the
    // directory need not be scanned.
    if (component == "." || component == ".." || exists(directory + "/" + component))
        return component;
    // An empty directory stands for the root, since resolve_path starts absolute names from an
    // empty base.
    DIR* dir = opendir(directory.empty() ? "/" : directory.c_str());
    if (dir == nullptr)
        return component;
    std::string found = component;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, component.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string xdg_dir(const char* variable, const char* fallback_under_home) {
    const char* value = std::getenv(variable);
    std::string base;
    // Only an absolute value is used; a relative one is treated as if the variable were not set.
    // With HOME=/h and no XDG_CONFIG_HOME, the configuration folder becomes /h/.config/orb99.
    if (value != nullptr && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "/tmp") + "/" + fallback_under_home;
    }
    const std::string dir = base + "/orb99";
    make_directories(dir);
    return dir;
}

constexpr int CD_DRIVE_INDEX = 26;

// Maps a letter of either case to its slot in drive_roots: 'c' gives 2 and '?' gives 26. Anything
// else gives -1, which callers must check before indexing.
int drive_index(char letter) {
    if (letter == '?')
        return CD_DRIVE_INDEX;
    const int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    return index >= 0 && index < 26 ? index : -1;
}

} // namespace

std::string install_dir() {
    // The executable's directory is looked up on first use and kept; setting an empty directory
    // makes the next call look it up again.
    if (path_state.install_directory.empty())
        path_state.install_directory = executable_directory();
    return path_state.install_directory;
}

void set_install_dir(std::string directory) {
    path_state.install_directory = std::move(directory);
}

void set_drive_root(char letter, std::string root) {
    const int index = drive_index(letter);
    if (index >= 0)
        path_state.drive_roots[static_cast<size_t>(index)] = std::move(root);
}

std::string drive_root(char letter) {
    const int index = drive_index(letter);
    if (index < 0)
        return {};
    const std::string& root = path_state.drive_roots[static_cast<size_t>(index)];
    if (!root.empty())
        return root;
    // Drive C without a root of its own falls back to the data folder, and asking for it creates
    // that folder.
    if (index == 'C' - 'A')
        return user_data_dir();
    if (index == CD_DRIVE_INDEX) {
        const char* cd_root = std::getenv("ORB99_CD_ROOT");
        return cd_root != nullptr ? std::string(cd_root) : std::string();
    }
    return {};
}

std::string resolve_path(std::string_view game_name) {
    std::string name(game_name);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::string base;
    size_t start = 0;
    // The drive's root replaces the two characters of the prefix, so "C:a" and "C:\a" give the
    // same path.
    if (name.size() >= 2 && name[1] == ':') {
        base = drive_root(name[0]);
        if (base.empty())
            return {};
        start = 2;
    } else if (!name.empty() && name[0] == '/') {
        base = "";
    } else {
        base = install_dir();
    }
    std::string result = base;
    bool matching = true; // once a component is missing, the rest cannot exist either
    // For "a//b", start goes 0, 2, 3 and then 5, past the size of 4, which ends the loop. The
    // empty component at 2 is skipped, so doubled and trailing slashes disappear.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        const std::string matched = matching ? match_component(result, component) : component;
        result += "/" + matched;
        if (matching && !exists(result))
            matching = false;
    }
    // The result is empty only for an absolute name without components, such as "/".
    return result.empty() ? std::string("/") : result;
}

std::string config_dir() {
    return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::string user_data_dir() {
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::string user_file_path(std::string_view name) {
    return config_dir() + "/" + std::string(name);
}

bool make_directories(const std::string& path) {
    // The search starts at 1 so that a leading slash does not yield an empty path. For "/a/b/c"
    // the loop makes /a and /a/b, and the call after it makes the last. mkdir fails on directories
    // that exist already, so its results are ignored and the final stat decides.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void reset_paths() {
    path_state = PathState{};
}

} // namespace host
