// The asset builder: writes the game's data tree, family by family, deterministically.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace assetgen {

// A data family writes its files under `root` (the install directory); false on failure, with a
// message on stderr naming the file.
struct Family {
    const char* name;
    std::function<bool(const std::string& root)> write;
};

// Every family, in the order they are written.
const std::vector<Family>& families();

// Writes `bytes` to `root`/`relative` (with '/' separators), creating directories; false on failure.
bool write_file(const std::string& root, const std::string& relative,
                const std::vector<unsigned char>& bytes);

// write_file under the game's name of the file ("front_en\\lang\\english.dat").
bool write_game_file(const std::string& root, const std::string& game_name,
                     const std::vector<unsigned char>& bytes);

// Runs the families named in `only` (all when empty); returns the process exit code.
int run(const std::string& root, const std::vector<std::string>& only);

} // namespace assetgen
