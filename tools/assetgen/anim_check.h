// The animation data check: loads a data tree as start-up does (player model, then the table) and reads
// it back through the game's own sampler: contact, release and leap points, turn yaws, gait slide and
// foot height, root travel. Prints plain text; every breach is a line starting "BREACH".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// Returns the number of breaches. The tree is read from `root`; the table and model stay loaded only for
// the run.
int run_anim_check(const std::string& root, std::string& report);

// Stick figures of the given animation slots, a row each, `columns` figures spread over the animation
// (RGB pixels).
struct ContactSheet {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};
ContactSheet draw_contact_sheet(const std::string& root, const std::vector<uint32_t>& slots,
                                uint32_t columns);

} // namespace assetgen
