// Turns the game's Windows-style file names into Linux paths. A backslash is a separator, each
// component is matched case-insensitively against what exists, and a relative name resolves against
// the install directory (where the executable and the generated data tree are), whatever the current
// directory. Settings and the user's own files live in the XDG directories.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The directory names resolve against: the executable's directory unless set.
std::string install_dir();
void set_install_dir(std::string directory);

// A drive letter ("C:\...") maps to a root directory. Drive C is the user's data folder; other letters
// map to nothing unless set, and a name on an unmapped drive resolves to "" (which opens nothing).
// Drive '?' names the data CD the game falls back to: a second data root, taken from ORB99_CD_ROOT
// when not set here.
void set_drive_root(char letter, std::string root);
std::string drive_root(char letter);

// The Linux path for a game file name. Components that exist under another case are found; the rest
// are kept as given, so a file about to be created gets the name the game asked for.
std::string resolve_path(std::string_view game_name);

// $XDG_CONFIG_HOME/orb99 and $XDG_DATA_HOME/orb99 (with the usual fall-backs under $HOME), created on
// first use.
std::string config_dir();
std::string user_data_dir();

// A file the program writes for the user (device choice, input recordings) in the configuration folder.
std::string user_file_path(std::string_view name);

// Creates a directory and its parents; true when it exists afterwards.
bool make_directories(const std::string& path);

// Forgets overrides (install directory, drive roots); for tests.
void reset_paths();

} // namespace host
