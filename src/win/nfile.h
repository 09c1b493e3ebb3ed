// The platform file layer: the library's table of open files, addressed by small negative handles
// (NOT slot), with a block size and a position of its own; files may be mapped whole, and a range of
// memory can be opened as a read-only file (a view). All work on one drive holds that drive's lock.
// Linux paths carry no drive letter, so every file is on drive 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::win {

inline constexpr uint32_t FILEMODE_READ = 0x1;
inline constexpr uint32_t FILEMODE_WRITE = 0x2;
inline constexpr uint32_t FILEMODE_SHAREREAD = 0x4;
inline constexpr uint32_t FILEMODE_SHAREWRITE = 0x8;
inline constexpr uint32_t FILEMODE_CREATE = 0x10;
inline constexpr uint32_t FILEMODE_TRUNCATE = 0x20;
inline constexpr uint32_t FILEMODE_NOBUFFERING = 0x100;
inline constexpr uint32_t FILEMODE_SEQUENTIAL = 0x200;
inline constexpr uint32_t FILEMODE_WRITETHROUGH = 0x400;
inline constexpr uint32_t FILEMODE_MAPPED = 0x800;
inline constexpr uint32_t FILE_DEFAULT_BLOCK = 16384;
inline constexpr uint32_t FILE_DEFAULT_SECTOR = 2048;

// The debug-log channel of the file layer's platform failures (level 1).
extern int32_t filelogchannel;

void initfiletable(int32_t slots);
void closefiletable();
int32_t filetableready();
int32_t fileopen(const char* name, uint32_t mode, uint32_t blocksize, int32_t* handle);
int32_t openfileview(const void* address, uint32_t size, int32_t drive, uint32_t blocksize, int32_t* handle);
int32_t fileclose(int32_t handle);
uint32_t fileread(int32_t handle, void* buffer, uint32_t length);
uint32_t filewrite(int32_t handle, const void* buffer, uint32_t length);
int32_t fileseek(int32_t handle, uint32_t position);
uint32_t filetell(int32_t handle);
int32_t filesetend(int32_t handle, uint32_t position);
int32_t fileinfo(int32_t handle, uint32_t* mode, uint32_t* blocksize, uint32_t* size, uint64_t* freebytes);
int32_t filecancel(int32_t handle);
int32_t filedrive(int32_t handle);
void* filemappedaddress(int32_t handle);
int32_t filelock(int32_t handle);
int32_t fileunlock(int32_t handle);
int32_t filedelete(const char* name);
// 1 with the full path in `out` (cut to `size`); 0 with the name copied when no path can be made.
int32_t fullpathname(const char* name, char* out, size_t size);
char driveletterofname(const char* name);
int32_t driveofname(const char* name);
char driveletterofvolume(const char* name);
uint32_t logicaldrives();
uint64_t diskfreespace(const char* root);
int32_t setdirectory(const char* path);
// `buffer` holds 512 bytes; the length, or 0 after a report.
int32_t getdirectory(char* buffer);

// Tests: called after each block a read moves, with the handle.
using FileBlockHook = void (*)(int32_t handle);
void setfileblockhook(FileBlockHook hook);

} // namespace orb::win
