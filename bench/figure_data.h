// The benchmarks of the players' motion and poses run on the figure the asset builder makes: its model
// and animations written to a folder of their own and loaded as the game loads them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/layers.h"
#include "app/startup.h"
#include "assetgen/figure.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/paths.h"
#include "players/anim_table.h"
#include "players/skeleton.h"

namespace orbbench {

// The folder it wrote, for the caller to remove; empty when the data could not be written.
inline std::string load_generated_figure(const std::string& folder_name) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    // The process number keeps two runs of one benchmark at once out of each other's folder.
    const std::string root =
        std::filesystem::temp_directory_path() / (folder_name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    if (!assetgen::write_models(root) || !assetgen::write_anims(root))
        return {};
    host::set_install_dir(root);
    orb::base::switches.hardware_mode = 0;
    orb::players::load_player_model();
    orb::players::load_player_anims();
    return root;
}

} // namespace orbbench
