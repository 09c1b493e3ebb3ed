// A data tree freshly written by the asset builder's front-end families, the fonts and the meshes,
// shared by the tests of one executable, and made the game's install directory while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assetgen/assetgen.h"
#include "gfx2d/fonts.h"
#include "gfx2d/sprite_sets.h"
#include "host/paths.h"
#include "support/support.h"

inline const std::vector<std::string>& tree_families() {
    static const std::vector<std::string> families = {"fonts", "pictures", "sprites", "text", "meshes", "hwfonts"};
    return families;
}

class GeneratedTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (tree_dir() == nullptr) {
            tree_dir() = std::make_unique<orbtest::TempDir>();
            ASSERT_EQ(assetgen::run(tree_dir()->path(), tree_families()), 0);
        }
    }
    void SetUp() override { host::set_install_dir(tree_dir()->path()); }
    void TearDown() override {
        orb::gfx2d::reset_sprite_set_state();
        orb::gfx2d::reset_font_state();
        host::set_install_dir("");
    }
    static const std::string& tree() { return tree_dir()->path(); }

private:
    static std::unique_ptr<orbtest::TempDir>& tree_dir() {
        static std::unique_ptr<orbtest::TempDir> dir;
        return dir;
    }
};
