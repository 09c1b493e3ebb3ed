// The memory-map viewer: a full-screen listing of a memory class's blocks on one of the text devices,
// with sorting, horizontal scrolling of its columns, a viewer for shape and window blocks, a hex dump
// and a dump of the list to "MEMMAP??.TXT" in the user's directory.
#pragma once

#include <cstdint>

#include "cmn/mem.h"
#include "cmn/textdev.h"

namespace orb::cmn {

inline constexpr int32_t MEMMAP_ENTRIES = 1024;
inline constexpr int32_t MEMMAP_MENU_ENTRIES = 8;

void memsizedisplay(const TextDevice& device);
void addmemmenu(const char* name, void (*function)());

// What the viewer shows, for tests and the fuzz target.
struct MemMapEntry {
    MemBlock* block;
    uint16_t crc;
};
struct MemMapState {
    const TextDevice* device = nullptr;
    int32_t memclass = 0;
    int32_t count = 0;  // listed
    int32_t blocks = 0; // "Mem Blocks"
    int32_t selected = 0;
    int32_t first = 0;
    int32_t pagerows = 0;
    int32_t headerrows = 0;
    int32_t columns = 0, rows = 0;
    int32_t hex = 0;
    int32_t sortcolumn = 0;
    int32_t firstcolumn = 2;
    MemMapEntry* entries = nullptr;
};
const MemMapState& memmapstate();
// The viewer's parts on their own: the list of a class, VIEW and HEX DUMP of the selected block, and
// the file dump (its name, or null when it could not be opened).
void memmapopen(const TextDevice& device, int32_t memclass);
void memmapselect(int32_t index);
void memmapview();
void memmaphexdump();
const char* memmapdump();
// The flags text of a block.
void memflagstext(const MemBlock* block, char* out);

// Tests: the class, the menu and the state back to the start.
void resetmemmap();

} // namespace orb::cmn
