// Two runs of the builder write the same files with the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tree_fixture.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = orbtest::read_file(entry.path().string());
    return files;
}

class Determinism : public GeneratedTree {};

} // namespace

TEST_F(Determinism, ASecondRunWritesTheSameBytes) {
    orbtest::TempDir again;
    ASSERT_EQ(assetgen::run(again.path(), tree_families()), 0);
    const std::map<std::string, std::string> first = contents(tree());
    const std::map<std::string, std::string> second = contents(again.path());
    ASSERT_GT(first.size(), 80u);
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        const auto other = second.find(name);
        ASSERT_NE(other, second.end()) << name;
        EXPECT_TRUE(bytes == other->second) << name << " differs";
    }
}
