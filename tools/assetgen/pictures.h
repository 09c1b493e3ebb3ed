// The `pictures` family: menu backgrounds, the loading screen and the match palettes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assetgen/canvas.h"

namespace assetgen {

// A quiet area of a background: a darker panel where the screen puts its icons and text.
struct Quiet {
    float left, top, right, bottom;
};

struct BackgroundDesign {
    const char* file; // the game's name of the picture
    Colour accent;    // the screen's one accent colour
    int32_t motif;    // where the pitch lines and the glow fall, 0..3
    std::vector<Quiet> quiet;
    bool logo = false;       // splash and loading pictures carry the game's logo
    bool pitch_lines = true; // the faint pitch of the common ground
    // Screen-specific drawing over the common ground, before the quiet areas (may be empty).
    void (*extra)(Canvas& canvas, Colour accent) = nullptr;
};

// Every background and the loading screen.
const std::vector<BackgroundDesign>& background_designs();

// A 640x480 picture: its pixels (0..127) and its palette.
struct MenuPicture {
    std::vector<uint8_t> pixels;
    Palette palette;
};
MenuPicture draw_background(const BackgroundDesign& design);
// The same design in full colour for the hardware display: 0xAARRGGBB, row 0 at the top.
std::vector<uint32_t> draw_hw_background(const BackgroundDesign& design);
// A 32-bit picture for the hardware display under its ".tga" name, and its ".tfz" (the name up to its
// first '.') as start-up reads it with compressed textures on.
bool write_hw_picture(const std::string& root, const std::string& game_name, const std::vector<uint32_t>& pixels,
                      int32_t width, int32_t height);
// The hardware display's name of a picture: the "hw" folder for "sw", and ".tga".
std::string hw_background_name(const char* software_name);

// The match palette files, by weather 0..3.
const char* match_palette_file(int32_t weather);

bool write_pictures(const std::string& root);

} // namespace assetgen
