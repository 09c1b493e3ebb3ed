// Whole-file loading, saving and the data-path resolver. Names are the game's Windows-style paths
// relative to the program's directory; the host turns them into Linux paths. A data file missing where
// the program runs is looked for under the same relative path on the data CD ("?:\ORB99\...", the
// host's optional second data root). Failing to load is fatal; failing to save is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orb::platform {

inline constexpr size_t CD_ROOT_SIZE = 256;
inline constexpr const char CD_ROOT_PREFIX[] = "?:\\ORB99\\";
inline constexpr size_t CD_ROOT_PREFIX_LENGTH = sizeof CD_ROOT_PREFIX - 1;
// The longest name the CD fallback keeps; longer ones are cut.
inline constexpr size_t CD_NAME_MAX = CD_ROOT_SIZE - CD_ROOT_PREFIX_LENGTH - 1;
inline constexpr uint32_t CD_SECTOR_SIZE = 2048;

// The name itself when the file exists, else the shared CD path buffer holding it behind the CD root.
// The next fallback overwrites the buffer: use the result at once.
const char* resolve_data_path(const char* name);
// The same copy into the CD path buffer, without the existence test.
const char* cd_path(const char* name);
// The CD-audio openers store the drive letter of the CD-ROM drive here.
void set_cd_drive_letter(char letter);

int file_exists(const char* name);
uint32_t get_filelength(const char* name);

// A new tracked block holding the whole file, followed by one zero byte (not counted in the size) so
// that a text file can be read as a string. `size` receives the file's length when given.
void* load_file(const char* name, uint32_t* size = nullptr);
// Reads the whole file into the caller's buffer of `capacity` bytes; a longer file is fatal, as is a
// short read. Returns the file's length.
uint32_t load_file_to_buffer(const char* name, void* buffer, size_t capacity);
// Reads the whole file into `bytes`, with no CD fallback; 0 on success, else the system's error number.
int read_whole_file(const char* name, std::vector<uint8_t>& bytes);
// 1 when all `size` bytes were written (an existing file is replaced), 0 otherwise.
int write_file(const char* name, const void* data, size_t size);

// An open file of the system: the descriptor plus one, so that 0 is none.
using FileHandle = int32_t;
inline constexpr FileHandle NO_FILE = 0;
// The system's descriptor of a handle; -1 for none.
inline int file_descriptor(FileHandle handle) {
    return handle > 0 ? handle - 1 : -1;
}
FileHandle open_file_for_reading(const char* name);
// Creates the file or empties an existing one.
FileHandle create_file_for_writing(const char* name);
void close_file(FileHandle handle);

// Raw reads of whole 2048-byte sectors; the buffer holds `sectors` sectors. Returns the sectors read,
// a partial last one counting whole.
FileHandle open_cd_file(const char* name);
int32_t cd_load(FileHandle handle, void* buffer, int32_t sectors);

// The drive of the data CD: '?' when the host has a CD root; fatal when there is none.
char find_cd_drive();
// `size` rounded up to the cluster size of the drive's file system; letter 0 is the current directory's.
uint64_t cluster_rounded_size(uint64_t size, char letter);
// Appends the shared disks of the network below `container` (empty for the whole network); 1 when the
// enumeration went through. This host has no network neighbourhood to enumerate, so none are added.
int list_network_shares(std::vector<std::string>& names, const char* container);
void* global_alloc_block(uint32_t ignored, size_t size);
void global_free_block(void* block);

// Tests: the CD path buffer back to its first state.
void reset_file_state();

} // namespace orb::platform
