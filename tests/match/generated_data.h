// The generated data the match set-up loads beside its marker pictures: the panel bank, the match fonts,
// the match palettes, the men's body-part sprites and the shadow, the grass and the pitch logos, and the
// ground's meshes, their textures and the sky pictures, copied from a built data tree into a test's own
// install folder.
#pragma once

#include <filesystem>
#include <string>

namespace orbtest {

inline void copy_generated_match_data(const std::string& from_root, const std::string& to_root) {
    namespace fs = std::filesystem;
    for (const char* folder : {"game_gfx/software", "palette", "sw display/mesh", "sw display/gfx"}) {
        const fs::path from = fs::path(from_root) / folder;
        const fs::path to = fs::path(to_root) / folder;
        fs::create_directories(to);
        const bool whole = std::string(folder) != "game_gfx/software";
        for (const fs::directory_entry& file : fs::directory_iterator(from))
            if (whole || file.path().extension() != ".lbm")
                fs::copy_file(file.path(), to / file.path().filename(), fs::copy_options::overwrite_existing);
    }
    fs::copy(fs::path(from_root) / "sw team gfx", fs::path(to_root) / "sw team gfx",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(from_root) / "game_gfx/software/shadow2.lbm",
                  fs::path(to_root) / "game_gfx/software/shadow2.lbm", fs::copy_options::overwrite_existing);
    for (const char* name :
         {"sw display/gfx/grassy.lbm", "sw display/gfx/grss_p.lbm", "game_gfx/software/VQorb.lbm",
          "game_gfx/software/tforb.lbm", "game_gfx/software/50_30_1.lbm", "game_gfx/software/50_30_2.lbm",
          "game_gfx/software/50_90.lbm"}) {
        fs::create_directories((fs::path(to_root) / name).parent_path());
        fs::copy_file(fs::path(from_root) / name, fs::path(to_root) / name,
                      fs::copy_options::overwrite_existing);
    }
}

} // namespace orbtest
