// Routines for installing and removing the game: whole files in movable memory blocks, the ".install"
// list of files to copy, the uninstall entry in the settings store and a desktop shortcut (a .desktop
// file in the desktop folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb::platform {

// A block of memory holding a whole file; the caller frees it with free_global_block.
void* load_file_global(const std::string& name);
// Loads the file into *block unless it already holds one: 1 when *block holds the file's contents
// afterwards, 0 when the file cannot be read (then *block stays 0).
int load_file_global_once(void** block, const std::string& name);
void free_global_block(void** block);
uint32_t global_block_size(const void* block);

inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
inline constexpr int32_t INVALID_FILE_HANDLE = -1;

int32_t open_file_read_write(const std::string& name, uint32_t disposition);
uint32_t write_file_bytes(int32_t handle, uint32_t count, const void* buffer);
void close_file_handle(int32_t handle);
int file_can_be_read(const std::string& name);
// The size of a regular file; 0 when it cannot be opened, and at most 0xFFFFFFFF.
uint32_t get_file_size_by_name(const std::string& name);

struct InstallListEntry {
    char name[256] = {};
    uint32_t size = 0;
};
struct InstallList {
    uint32_t count = 0;
    uint32_t total = 0;
    std::vector<InstallListEntry> entries;
};
inline constexpr uint32_t INSTALL_LIST_HEADER_BYTES = 268;
inline constexpr uint32_t INSTALL_LIST_ENTRY_BYTES = 260;
// The ".install" file form: 268 header bytes, then 260 bytes an entry.
std::vector<uint8_t> install_list_bytes(const InstallList& list);

// Lists the files named one a line in `list_file` (names relative to `directory`) with their sizes
// in the list file's name with the extension ".install". 1 when written, 0 when the list cannot be read
// or the output cannot be written.
int build_install_list(const std::string& directory, const std::string& list_file);
uint32_t total_install_size(InstallList& list, uint32_t* flag);

// 1 when a new uninstall entry was made; an existing one is left as it is and gives 0.
int write_uninstall_entry(const std::string& key_name, const std::string& uninstall_command,
                          const std::string& display_name);

inline constexpr int32_t S_OK = 0;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
// $XDG_DESKTOP_DIR, else $HOME/Desktop.
std::string desktop_directory();
// Writes a launcher for `target` at `shortcut_path` (".lnk" becomes ".desktop"); S_OK or E_FAIL.
int32_t create_shortcut(const std::string& target, const std::string& shortcut_path,
                        const std::string& working_directory);
int32_t create_desktop_shortcut(const std::string& shortcut_file, const std::string& program_file,
                                const std::string& program_directory);
int delete_desktop_shortcut(const std::string& shortcut_file);

} // namespace orb::platform
