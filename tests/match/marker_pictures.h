// The marker pictures the match set-up reads itself, each a small two-colour picture, written into a
// data folder's software picture folder. Free of the test framework: the tick benchmark uses it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx2d/ilbm.h"

namespace orbtest {

inline void write_marker_pictures(const std::string& data_dir) {
    const std::filesystem::path pictures = std::filesystem::path(data_dir) / "game_gfx" / "software";
    std::filesystem::create_directories(pictures);
    uint8_t pixels[8 * 8];
    for (int i = 0; i < 64; ++i)
        pixels[i] = static_cast<uint8_t>((i / 8 + i) & 1);
    const std::vector<uint8_t> bytes = orb::gfx2d::encode_lbm(pixels, 8, 8, 8, 1, nullptr, 0);
    std::vector<std::string> names = {"redx", "yello",  "yellox", "blue",
                                      "silv", "orange", "black",  "target2"};
    for (int i = 0; i < 8; ++i) {
        char kick[16];
        std::snprintf(kick, sizeof kick, "kick%04d", i + 1);
        names.emplace_back(kick);
        names.push_back("pass" + std::to_string(i));
    }
    for (const std::string& name : names) {
        std::ofstream out(pictures / (name + ".lbm"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

} // namespace orbtest
