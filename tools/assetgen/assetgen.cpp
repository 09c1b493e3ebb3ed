/*
 * Drives the generation of data files under one root folder. run() creates the root, checks the
 * requested names against the table in families(), then calls the matching writers one after
 * another, timing them and stopping at the first that fails. write_file() is the helper that puts
 * bytes on disk under that root, and write_game_file() adapts backslashed names to it.
 */
#include "assetgen/assetgen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "assetgen/figure.h"
#include "assetgen/font_designs.h"
#include "assetgen/hw_fonts.h"
#include "assetgen/kits.h"
#include "assetgen/meshes.h"
#include "assetgen/movie.h"
#include "assetgen/pictures.h"
#include "assetgen/scene.h"
#include "assetgen/sounds.h"
#include "assetgen/sprites.h"
#include "assetgen/text.h"
#include "host/paths.h"

namespace assetgen {

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid. The names are what run() matches its arguments against, and the table order is the order
// of writing.
const std::vector<Family>& families() {
    // Families are added here as the game's data formats are built.
    static const std::vector<Family> all = {
        {"fonts", write_fonts}, {"pictures", write_pictures}, {"sprites", write_sprites},
        {"text", write_text},   {"models", write_models},     {"anims", write_anims},
        {"kits", write_kits},   {"sounds", write_sounds},     {"meshes", write_meshes},
        {"movie", write_movie}, {"hwfonts", write_hw_fonts}, {"scene", write_scene},
    };
    return all;
}

bool write_file(const std::string& root, const std::string& relative,
                const std::vector<unsigned char>& bytes) {
    const std::string path = root + "/" + relative;
    const size_t slash = path.rfind('/');
    // The "/" joined in above means a slash is found even for a bare file name, whose folder is
    // then the root itself.
    if (slash != std::string::npos && !host::make_directories(path.substr(0, slash))) {
        std::fprintf(stderr, "assetgen: cannot create the folder for %s\n", path.c_str());
        return false;
    }
    // Written beside the target and renamed, so an interrupted run never leaves half a file.
    const std::string temporary = path + ".part";
    {
        // The stream lives only in this block, so it is closed and its buffer flushed before the
        // rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One test covers both a failed open and a failed write, since writing to a stream that
        // did not open leaves it failed.
        if (!out) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write_game_file(const std::string& root, const std::string& game_name,
                     const std::vector<unsigned char>& bytes) {
    std::string relative = game_name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return write_file(root, relative, bytes);
}

// Returns 0 on success, 1 when the root or a family fails and 2 for an unknown name, which is
// found before any family has written.
int run(const std::string& root, const std::vector<std::string>& only) {
    if (!host::make_directories(root)) {
        std::fprintf(stderr, "assetgen: cannot create %s\n", root.c_str());
        return 1;
    }
    // A name that is no family would otherwise write nothing and report success.
    for (const std::string& name : only)
        if (std::none_of(families().begin(), families().end(),
                         [&](const Family& family) { return name == family.name; })) {
            std::fprintf(stderr, "assetgen: there is no data family named %s\n", name.c_str());
            return 2;
        }
    int written = 0;
    // Looping over the table rather than over `only` keeps the table's order whatever order was
    // asked for, and a name given twice still runs once.
    for (const Family& family : families()) {
        bool wanted = only.empty();
        for (const std::string& name : only)
            wanted = wanted || name == family.name;
        if (!wanted)
            continue;
        const auto start = std::chrono::steady_clock::now();
        // Families written before a failure keep their files; the later ones are not run.
        if (!family.write(root)) {
            std::fprintf(stderr, "assetgen: family %s failed\n", family.name);
            return 1;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("assetgen: %-10s %6.2f s\n", family.name, elapsed.count());
        ++written;
    }
    std::printf("assetgen: %d data families written to %s\n", written, root.c_str());
    return 0;
}

} // namespace assetgen
