// assetgen ROOT [FAMILY...]: writes the game's data tree under ROOT.
#include <cstdio>
#include <string>
#include <vector>

#include "assetgen/assetgen.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: assetgen ROOT [FAMILY...]\n");
        return 2;
    }
    std::vector<std::string> only(argv + 2, argv + argc);
    return assetgen::run(argv[1], only);
}
