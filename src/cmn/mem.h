// Memory classes: the library allocates from its own ranges. A class keeps blocks in address order
// behind 16-byte headers, an address-ordered free list, LOW and HIGH sentinels at its ends, and behind
// each block an optional guard, source location and name. Links are 32-bit offsets from the class's
// base, so the layout is the same on every machine; reports print addresses as such offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::cmn {

inline constexpr int32_t MAX_MEM_CLASSES = 16;
inline constexpr uint32_t MEM_POOL_SIZE = 0x1000000;

inline constexpr uint16_t MB_CLASS_MASK = 0x000F;
inline constexpr uint16_t MB_TOP = 0x0010;
inline constexpr uint16_t MB_LARGEST = 0x0020;
inline constexpr uint16_t MB_NAMED = 0x0100;
inline constexpr uint16_t MB_GUARD = 0x0200;
inline constexpr uint16_t MB_LOCATION = 0x0400;
inline constexpr uint16_t MB_CHECKWORD = 0x0800;
inline constexpr uint16_t MB_FREE = 0x4000;
inline constexpr uint16_t MB_SENTINEL = 0x8000;

struct MemBlock {
    uint16_t signature;
    uint16_t flags;
    uint32_t size;
    uint32_t next;
    uint32_t previous;
};
static_assert(sizeof(MemBlock) == 16);

using MemClassCallback = int32_t (*)();
using OutOfMemoryCallback = void (*)();

uint32_t creatememclass(int32_t n, const char* name, void* base, uint32_t size, uint32_t granularity,
                        uint32_t alignment, uint32_t trailer, int32_t guard, int32_t location, int32_t named,
                        int32_t threadsafe, MemClassCallback callback);
int32_t deletememclass(int32_t n);
void clearmemclasses();
int32_t getfreememclass();
void* reservememadr(const char* name, int32_t size, uint32_t type);
int32_t purgememadr(void* data);
void purgememclass(int32_t n);
void* resize(void* data, int32_t size);
void* memalloc(int32_t size);
void memfree(void* data);
int32_t memblocksize(const void* data);
uint32_t memblockflags(const void* data);
const char* memblockname(const void* data);
int32_t largestfreemem();
int32_t largestfreememclass(int32_t n);
uint32_t memtrailersize(int32_t n);
uint32_t memextrasize(const char* name, int32_t n);
uint32_t createmempool(void* base, uint32_t size);
uint32_t initmem(uint32_t size = MEM_POOL_SIZE);
void freemempool();
void* mempool();
void memreport(int32_t n);
void memreportdefault();
uint16_t memcrc(const void* data, size_t length);
int32_t memguardstate(const MemBlock* header);
int32_t validatemem(int32_t n);
int32_t validateallmem();
void* findmemblock(const void* address);
void setdefaultmemclass(int32_t n);
int32_t getdefaultmemclass();
void setoutofmemory(OutOfMemoryCallback callback);
// Walks a class's blocks from LOW to HIGH under its lock; `visit` returns 0 to stop. The blocks visited.
using MemBlockVisitor = int32_t (*)(MemBlock* block, void* context);
int32_t walkmemclass(int32_t n, MemBlockVisitor visit, void* context);
int32_t memclassexists(int32_t n);
const char* memclassname(int32_t n);
// The class's range and its size from LOW to HIGH.
bool memclassrange(int32_t n, const uint8_t** base, uint32_t* size, uint32_t* high);
// An address as its offset from the base of the class holding it, as the reports print it.
uint32_t memreportoffset(const void* p);
// The recorded location of a block: its file (0 when none) and line.
const char* memblockfile(const void* data, int32_t* line);

} // namespace orb::cmn
