// What the ground is painted from: the two grass textures (pitch and surrounding ground) and the
// pictures painted on the pitch, loaded at match set-up and freed at its end.
#pragma once

#include <cstdint>

#include "matchdisplay/pitch.h"

namespace orb::matchdisplay {

// 128 x 128 texels between two wrap words: the texture's last four bytes before its first texel and its
// first four after its last, so a walker may read one word past either end.
inline constexpr int32_t GRASS_TEXELS = 128 * 128;
inline constexpr int32_t GRASS_BUFFER_SIZE = GRASS_TEXELS + 8;
inline constexpr const char* PITCH_TEXTURE_FILE = "sw display\\gfx\\grassy.lbm";
inline constexpr const char* GROUND_TEXTURE_FILE = "sw display\\gfx\\grss_p.lbm";

// [0] pitch, [1] surrounding ground: tracked blocks of GRASS_BUFFER_SIZE bytes, or null.
extern void* grass_texture_buffers[2];
extern const char* grass_texture_names[2];
// The first texel of a loaded buffer, or null.
const uint8_t* grass_texels(int32_t which);

void load_grass_textures();
// Loads both textures; a picture smaller than 128 x 128 is fatal, naming the file.
void load_ground_textures(const char* pitch_name, void** pitch_buffer, const char* ground_name,
                          void** ground_buffer);

// The pictures painted on the pitch.
inline constexpr int32_t PITCH_LOGO_COUNT = 8;
inline constexpr int32_t PITCH_LOGO_BUFFER_SIZE = 65536;
struct PitchLogo {
    const char* path;
    uint8_t* pixels; // PITCH_LOGO_BUFFER_SIZE bytes while loaded
    int32_t width;
    int32_t height;
    uint8_t flags;
    GroundPoint corners[4];
};
extern PitchLogo pitch_logos[PITCH_LOGO_COUNT];

// The setting's switch: with it off no logo is loaded or drawn.
extern uint8_t do_pitch_logos;

void load_pitch_logos();
// Paints every loaded logo while the switch is on; texel 0 is transparent.
void draw_pitch_logos(uint8_t* screen);
// Frees every logo that was loaded, whatever the switch says now.
void free_pitch_logos();

} // namespace orb::matchdisplay
