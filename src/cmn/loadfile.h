// Blocking forms of the file operations, whole-file loads and saves into memory classes, big-file
// directories, the current big file, and the optional "CRCF" trailer checked after every whole-file load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::cmn {

inline constexpr uint32_t FILE_PIECE = 8192;
inline constexpr uint32_t BIG_HEADER_READ = 2704;
inline constexpr uint32_t CRC_TRAILER_SIZE = 12;

int32_t FILE_openwait(const char* name, uint32_t mode, int32_t priority, int32_t* file);
uint32_t FILE_readwait(int32_t file, uint32_t position, void* buffer, uint32_t length, int32_t priority);
uint32_t FILE_writewait(int32_t file, uint32_t position, const void* buffer, uint32_t length,
                        int32_t priority);
int32_t FILE_closewait(int32_t file, int32_t priority);
uint32_t FILE_sizewait(int32_t file, int32_t priority);
int32_t FILE_setendwait(int32_t file, uint32_t position, int32_t priority);
int32_t FILE_registerbigwait(const char* name, uint32_t memtype, int32_t priority, int32_t* id);
int32_t FILE_unregisterbigwait(int32_t id, int32_t priority);
int32_t FILE_existswait(const char* name, int32_t priority);
int32_t FILE_deletewait(const char* name, int32_t priority);

uint32_t filesize(const char* name);
uint32_t filesizequiet(const char* name);
void* loadfileadr(const char* name, uint32_t memtype);
void* loadfileadrquiet(const char* name, uint32_t memtype);
// Reads the whole file to `address` (the caller sized it); the address, or null.
void* loadfileatadr(const char* name, void* address);
void* loadfileatadrquiet(const char* name, void* address);
int32_t savefileadr(const char* name, const void* address, uint32_t size);
void* loadbigfileheader(const char* name, uint32_t memtype);
int32_t scatterloadfileadr(int32_t count, const char* const* names, void** blocks, uint32_t memtype);
int32_t scatterloadfileadrquiet(int32_t count, const char* const* names, void** blocks, uint32_t memtype);

const char* setbigfile(const char* name);
const char* getbigfile();
int32_t fileexists(const char* name);

// Called with every block a whole-file load reserved; null frees the block and fails the load.
using PostLoadHook = void* (*)(void* block, const char* name, uint32_t memtype);
void setpostloadhook(PostLoadHook hook);
int32_t hascrctrailer(const void* block);
int32_t crctrailerok(const void* block);
void* loadfile(void* block, const char* name);
void installloadfilehook();

} // namespace orb::cmn
