// Match-display services the match teardown and the shutdown call, until the match display is built.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

void free_display_meshes();
void free_sw_display();

// Tracked buffers of the shadow texture, freed by the match teardown.
extern void* shadow_texture;
extern void* shadow_alpha_table;

// The pitch detail the settings set.
extern uint8_t pitch_render_quality;

// The match set-up's loads.
// Picks the sky picture by the weather.
void select_sky_texture();
// Both teams' software sprite sets.
void load_team_sprites();
// Sets the software match display up with a sprite set, on the screen surface, with a palette work area.
void init_sw_display(const char* sprite_set, uint32_t surface, uint8_t* palette_work);
// Loads the shadow picture and stores its pixels and size.
void load_shadow_texture(const char* name, void** pixels, uint32_t* size);
extern uint32_t shadow_texture_size;
// Non-zero when the ground's meshes loaded.
int load_display_meshes(uint32_t* stadium, uint32_t* posts, uint32_t* sky);

// The frame's drawing stand-ins note their calls here, in order, so the frame's steps can be seen.
inline constexpr uint32_t STAND_IN_LOG_SIZE = 256;
struct StandInCalls {
    const char* names[STAND_IN_LOG_SIZE];
    uint32_t count; // every call, also those beyond the log
};
extern StandInCalls stand_in_calls;
void note_stand_in(const char* name);
void reset_stand_in_calls();

// The scene's drawing into the locked 640-wide page.
void draw_sky(uint8_t* screen);
// A shadow: a ground ellipse of the radius at a point of the ground, in world-display units.
void draw_shadow_shape(uint8_t* screen, int32_t x, int32_t z, int32_t radius);
int draw_meshes_hw();

} // namespace orb::matchdisplay
