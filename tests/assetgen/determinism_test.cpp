// Two runs of the builder write the same files with the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_fixture.h"

namespace {

class Determinism : public GeneratedTree {};

} // namespace

TEST_F(Determinism, ASecondRunWritesTheSameBytes) {
    orbtest::TempDir again;
    ASSERT_EQ(assetgen::run(again.path(), tree_families()), 0);
    EXPECT_GT(orbtest::files_under(tree()).size(), 80u);
    EXPECT_EQ(orbtest::differing_files(tree(), again.path()), std::vector<std::string>{});
}

// A family name that is none of the builder's (a typing slip, a family since renamed) fails the run and
// writes nothing, instead of reporting that nothing was a success.
TEST(AssetBuilder, ANameThatIsNoFamilyFailsTheRun) {
    orbtest::TempDir tree;
    EXPECT_NE(assetgen::run(tree.path(), {"fonts", "no-such-family"}), 0);
    EXPECT_TRUE(orbtest::files_under(tree.path()).empty());
    EXPECT_EQ(assetgen::run(tree.path(), {"fonts"}), 0);
    EXPECT_FALSE(orbtest::files_under(tree.path()).empty());
}
