/*
 * Lays out an archive in one growing buffer: the directory's size is worked out first, then each
 * entry's record is filled in while its data is appended behind.
 */
#include "assetgen/viv_writer.h"

namespace assetgen {
namespace {

// Fills from the last byte backwards, so 0xC0FB in 2 bytes gives C0, FB. Bytes above the width are
// dropped.
void put(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value);
}

} // namespace

std::vector<uint8_t> write_viv(const std::vector<VivEntry>& entries, bool long_form) {
    const int field = long_form ? 4 : 3;
    size_t header = long_form ? 16 : 6;
    for (const VivEntry& entry : entries)
        header += 2 * field + entry.name.size() + 1;
    std::vector<uint8_t> out(header);
    if (long_form) {
        out[0] = 'B', out[1] = 'I', out[2] = 'G', out[3] = 'F';
        put(out, 8, static_cast<uint32_t>(entries.size()), 4);
        put(out, 12, static_cast<uint32_t>(header), 4);
    } else {
        put(out, 0, 0xC0FB, 2);
        // Leaves out the first four bytes: one entry named "a" makes a 14-byte header, stored as
        // 10.
        put(out, 2, static_cast<uint32_t>(header - 4), 2);
        put(out, 4, static_cast<uint32_t>(entries.size()), 2);
    }
    size_t at = long_form ? 16 : 6;
    for (const VivEntry& entry : entries) {
        // The buffer's present end is where this entry's data will start, so the offset must be
        // taken before the insert.
        put(out, at, static_cast<uint32_t>(out.size()), field);
        put(out, at + field, static_cast<uint32_t>(entry.data.size()), field);
        at += 2 * field;
        for (char c : entry.name)
            out[at++] = static_cast<uint8_t>(c);
        out[at++] = 0;
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    // The long form's second word: the archive's size.
    if (long_form)
        put(out, 4, static_cast<uint32_t>(out.size()), 4);
    return out;
}

} // namespace assetgen
