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
