// Asynchronous file operations: one device thread per drive runs prioritised operations (the smallest
// priority number first, equal ones in queue order) on the platform file layer; callers wait for an
// operation, or let its callback run on the device thread, and then complete it to take its result.
// "archive|entry" names, and read-only names the disk lacks, are opened as views of registered big files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::cmn {

inline constexpr int32_t FILE_DEVICES = 32;

enum FileOpType : int32_t {
    FILEOP_OPEN,
    FILEOP_CLOSE,
    FILEOP_READ,
    FILEOP_WRITE,
    FILEOP_SIZE,
    FILEOP_SETEND,
    FILEOP_EXISTS,
    FILEOP_DELETE,
    FILEOP_SYNC,
    FILEOP_REGISTERBIG,
    FILEOP_UNREGISTERBIG,
};

// Open modes of FILE_openop.
inline constexpr uint32_t FILEOPEN_READONLY = 0x1;
inline constexpr uint32_t FILEOPEN_CREATE = 0x2;
inline constexpr uint32_t FILEOPEN_TRUNCATE = 0x4;
inline constexpr uint32_t FILEOPEN_MAPPED = 0x8;
inline constexpr uint32_t FILEOPEN_NOBUFFERING = 0x10;
inline constexpr uint32_t FILEOPEN_SEQUENTIAL = 0x20;

// Called as (handle, status or -1 when cancelled, user value).
using FileCallback = void (*)(int32_t handle, int32_t status, uintptr_t user);
using FileAtomicFunction = int32_t (*)(int32_t priority, void* argument);

int32_t FILE_init(int32_t slots, int32_t ignored, int32_t ops);
void FILE_shutdown();
int32_t FILE_startdevice(int32_t device);

int32_t FILE_openop(const char* name, uint32_t mode, int32_t priority, uintptr_t user);
int32_t FILE_closeop(int32_t file, int32_t priority, uintptr_t user);
int32_t FILE_readop(int32_t file, uint32_t position, void* buffer, uint32_t length, int32_t priority,
                    uintptr_t user);
int32_t FILE_writeop(int32_t file, uint32_t position, const void* buffer, uint32_t length, int32_t priority,
                     uintptr_t user);
int32_t FILE_sizeop(int32_t file, int32_t priority, uintptr_t user);
int32_t FILE_setendop(int32_t file, uint32_t position, int32_t priority, uintptr_t user);
int32_t FILE_existsop(const char* name, int32_t priority, uintptr_t user);
int32_t FILE_deleteop(const char* name, int32_t priority, uintptr_t user);
int32_t FILE_syncop(int32_t device, int32_t priority, uintptr_t user);
int32_t FILE_registerbigop(const char* name, uint32_t memtype, int32_t priority, uintptr_t user);
int32_t FILE_unregisterbigop(int32_t id, int32_t priority, uintptr_t user);

// 0 while pending or running, then the status (1 done, -2 failed, -1 cancelled); -3 when unknown.
int32_t FILE_opstatus(int32_t handle);
int32_t FILE_operror(int32_t handle);
int32_t FILE_opdevice(int32_t handle);
uintptr_t FILE_opuser(int32_t handle);
int32_t FILE_waitop(int32_t handle);
void FILE_callbackop(int32_t handle, FileCallback callback);
void FILE_setoppriority(int32_t handle, int32_t priority);
void FILE_cancelop(int32_t handle);
int32_t FILE_completeop(int32_t handle);
int32_t FILE_atomic(FileAtomicFunction function, int32_t device, int32_t priority, void* argument);

int32_t FILE_fullpath(const char* name, char* out);
int32_t FILE_deviceofname(const char* name);
int32_t FILE_deviceofhandle(int32_t file);
void* FILE_mappedaddress(int32_t file);

} // namespace orb::cmn
