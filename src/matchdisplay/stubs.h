// Match-display services the match teardown and the shutdown call, until the match display is built.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

void free_sw_display();
void free_pitch_logos();

// Tracked buffers of the grass and shadow textures, freed by the match teardown.
extern void* grass_texture_buffers[2];
extern void* shadow_texture;
extern void* shadow_alpha_table;

// Pitch options the settings set.
extern uint8_t pitch_render_quality;
extern uint8_t do_pitch_logos;

// The match set-up's loads.
void load_grass_textures();
void load_pitch_logos();
// Both teams' software sprite sets.
void load_team_sprites();
// Sets the software match display up with a sprite set, on the screen surface, with a palette work area.
void init_sw_display(const char* sprite_set, uint32_t surface, uint8_t* palette_work);
// Loads the shadow picture and stores its pixels and size.
void load_shadow_texture(const char* name, void** pixels, uint32_t* size);
extern uint32_t shadow_texture_size;
// Builds the ground polygon from the factors the pitch mesh's extents give; keeps them until the ground
// is drawn.
void scale_ground_polygon(double z_factor, double x_factor);
extern double ground_polygon_factors[2]; // z, x

// The frame's drawing stand-ins note their calls here, in order, so the frame's steps can be seen.
inline constexpr uint32_t STAND_IN_LOG_SIZE = 256;
struct StandInCalls {
    const char* names[STAND_IN_LOG_SIZE];
    uint32_t count; // every call, also those beyond the log
};
extern StandInCalls stand_in_calls;
void note_stand_in(const char* name);
void reset_stand_in_calls();

// The scene's drawing into the locked 640-wide page. The ground fills the page with colour 1.
void draw_pitch_ground(uint8_t* screen, int32_t pitch);
void draw_pitch_markings(uint8_t* screen);
void draw_pitch_logos(uint8_t* screen);
// A shadow: a ground ellipse of the radius at a point of the ground, in world-display units.
void draw_shadow_shape(uint8_t* screen, int32_t x, int32_t z, int32_t radius);
void draw_pitch_ring(uint8_t* screen, double x0, double y0, double r, double s, double start, double angle,
                     uint8_t colour, int32_t flags);

} // namespace orb::matchdisplay
