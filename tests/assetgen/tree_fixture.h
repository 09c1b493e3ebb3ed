// A data tree freshly written by the asset builder's front-end families, the fonts and the meshes,
// shared by the tests of one executable, and made the game's install directory while a test runs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assetgen/assetgen.h"
#include "gfx2d/fonts.h"
#include "gfx2d/sprite_sets.h"
#include "host/paths.h"
#include "support/support.h"

inline const std::vector<std::string>& tree_families() {
    static const std::vector<std::string> families = {"fonts", "pictures", "sprites",
                                                      "text",  "meshes",   "hwfonts"};
    return families;
}

// The tree is written once for each build of the test program, by whichever of its processes comes
// first, and kept beside the build: ctest runs every test in a process of its own, and writing the tree
// anew in each was most of their time. Empty, with `error` set, when it cannot be written.
inline std::string shared_generated_tree(std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    struct stat built {};
    if (ec || stat(program.c_str(), &built) != 0) {
        *error = "cannot find the test program";
        return {};
    }
    const fs::path base = fs::path(orbtest::bin_dir()).parent_path() / "tests" / "generated-trees";
    const std::string build = program.filename().string() + "-" + std::to_string(built.st_size) + "-" +
                              std::to_string(built.st_mtim.tv_sec) + "-" +
                              std::to_string(built.st_mtim.tv_nsec);
    fs::create_directories(base, ec);
    const int lock = open((base / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        *error = "cannot lock " + (base / "lock").string();
        if (lock >= 0)
            close(lock);
        return {};
    }
    const fs::path dir = base / build;
    if (!fs::exists(dir / "complete")) {
        // Trees of earlier builds of this program, and one left half written, go.
        for (const auto& entry : fs::directory_iterator(base, ec))
            if (entry.is_directory() &&
                entry.path().filename().string().rfind(program.filename().string() + "-", 0) == 0)
                fs::remove_all(entry.path(), ec);
        fs::create_directories(dir / "tree", ec);
        if (assetgen::run((dir / "tree").string(), tree_families()) != 0)
            *error = "the asset builder failed";
        else
            std::ofstream(dir / "complete") << "written\n";
    }
    close(lock); // and with it the lock
    return error->empty() ? (dir / "tree").string() : std::string();
}

class GeneratedTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (tree_dir().empty()) {
            std::string error;
            tree_dir() = shared_generated_tree(&error);
            ASSERT_FALSE(tree_dir().empty()) << error;
        }
    }
    void SetUp() override { host::set_install_dir(tree_dir()); }
    void TearDown() override {
        orb::gfx2d::reset_sprite_set_state();
        orb::gfx2d::reset_font_state();
        host::set_install_dir("");
    }
    static const std::string& tree() { return tree_dir(); }

private:
    static std::string& tree_dir() {
        static std::string dir;
        return dir;
    }
};
