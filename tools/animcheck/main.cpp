// animcheck ROOT [SHEET.png [SLOT...]]: reads the animation data of the tree at ROOT back through the game's
// loader and sampler, prints the contact points, turns, gaits and root travel, and exits 1 on a breach. With
// a second argument it also draws a contact sheet of stick figures.
#include <cstdio>
#include <string>

#include "app/layers.h"
#include "assetgen/anim_check.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "support/png.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: animcheck ROOT [SHEET.png]\n");
        return 2;
    }
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    std::string report;
    const int breaches = assetgen::run_anim_check(argv[1], report);
    std::fputs(report.c_str(), stdout);
    if (argc >= 3) {
        // Walk, run, a kick, a handball, a mark, a leap in its parts, a pick-up, a tackle with the fall
        // and the get-up, a turn, and officials' signals, the bounce and the throw-in.
        std::vector<uint32_t> slots = {1,   3,   21,  16,  40,  219, 220, 221,
                                       222, 239, 111, 148, 151, 176, 161, 193};
        if (argc > 3) {
            slots.clear();
            for (int i = 3; i < argc; ++i)
                slots.push_back(static_cast<uint32_t>(std::stoul(argv[i])));
        }
        const assetgen::ContactSheet sheet = assetgen::draw_contact_sheet(argv[1], slots, 8);
        if (!orbtest::write_png(argv[2], sheet.width, sheet.height, sheet.pixels)) {
            std::fprintf(stderr, "animcheck: cannot write %s\n", argv[2]);
            return 2;
        }
    }
    return breaches == 0 ? 0 : 1;
}
