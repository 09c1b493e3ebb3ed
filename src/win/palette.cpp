#include "win/palette.h"

#include <array>
#include <atomic>

namespace orb::win {
namespace {

uint32_t cube_colour(uint32_t index) {
    const uint32_t r = ((index >> 5) & 7) * 255 / 7;
    const uint32_t g = ((index >> 2) & 7) * 255 / 7;
    const uint32_t b = (index & 3) * 255 / 3;
    return r << 16 | g << 8 | b;
}

struct PaletteState {
    std::array<std::atomic<uint32_t>, 256> colours;
    PaletteState() { resetlibpalette(); }
    void reset() {
        for (uint32_t i = 0; i < 256; ++i)
            colours[i] = cube_colour(i);
    }
    void resetlibpalette() { reset(); }
};
PaletteState palette;

} // namespace

uint32_t libpalettecolour(uint32_t index) {
    return palette.colours[index & 255].load();
}

void setlibpalettecolour(uint32_t index, uint32_t rgb) {
    palette.colours[index & 255].store(rgb & 0xFFFFFF);
}

void resetlibpalette() {
    palette.reset();
}

} // namespace orb::win
