// Full-screen pictures on the hardware display as animated effects: the picture is cut into 128 x 128
// tiles held in shared textures, and the screen covered by a grid of cells, each a textured quad, that
// fade through a colour gradient, shrink, flip about an edge or fly apart. Two effects live at a time.
#pragma once

#include <cstdint>

#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"

namespace orb::hwdisplay {

inline constexpr int32_t TEXTURE_ANIM_SLOTS = 2;
inline constexpr int32_t ANIM_TILE_SIDE = 128;
// Tiles of one shared set at 640 x 480; a larger display makes its sets as large as it needs.
inline constexpr int32_t ANIM_TILES_PER_SET = 20;
inline constexpr uint32_t ANIM_MAX_ELAPSED_MS = 200;

// Method flags.
inline constexpr uint8_t ANIM_TRANSLATE = 1, ANIM_PIVOT = 2, ANIM_ROTATE_X = 4, ANIM_ROTATE_Y = 8,
                         ANIM_ROTATE_Z = 16, ANIM_SCALE = 32, ANIM_GRADIENT = 64;

// Makes the shared tile textures (blank, not on the card) for the current display.
void load_texture_anim_textures();
void free_texture_anim_textures();
int32_t texture_anim_textures_loaded();
// The shared texture i of set 0 (A) or 1 (B); -1 when not made.
TextureHandle texture_anim_shared_texture(int32_t set, int32_t i);

// `picture`: width x height words 0xAARRGGBB, row 0 at the top, shown at the display's size (what lies
// outside it is black). The slot, or -1 when two effects are live.
int32_t create_texture_anim(const uint32_t* picture, int32_t width, int32_t height, int32_t grid,
                            int32_t method, int32_t shown);
// Effects are named by slot, or with a negative slot by their place in creation order. Restarting builds
// new cells for the grid and method on the same tiles and starts them moving.
void restart_texture_anim(int32_t slot, int32_t index, int32_t grid, int32_t method);
void destroy_texture_anim(int32_t slot, int32_t index);
void destroy_all_texture_anims();
void show_texture_anim(int32_t slot, int32_t index);
void hide_texture_anim(int32_t slot, int32_t index);
void start_texture_anim(int32_t slot, int32_t index);
void end_texture_anim(int32_t slot, int32_t index);
int32_t is_texture_anim_running(int32_t slot, int32_t index);
// Set when an effect finishes or is destroyed (or when the one named does not exist), cleared by a start.
int32_t get_texture_anim_flag();
int32_t texture_anims_shown();
int32_t next_texture_anim(int32_t slot);
// Steps and draws every shown effect once, the newest first.
void draw_texture_anims();

void set_texture_anim_alpha_blend(int32_t on);
int32_t get_texture_anim_alpha_blend();
void set_texture_anim_z_buffer(int32_t on);
int32_t get_texture_anim_z_buffer();
void set_texture_anim_filter(int32_t on);
int32_t get_texture_anim_filter();

// Tests: what an effect holds.
struct TextureAnimView {
    int32_t tiles = 0;
    int32_t cells = 0;
    int32_t active_cells = 0;
    int32_t live = 0;
    int32_t drawn = 0;
    uint32_t running = 0;
    uint32_t shown = 0;
    uint8_t flags = 0;
    int32_t method = -1;
    float first_angle[3] = {};
};
bool texture_anim_view(int32_t slot, TextureAnimView* out);
TextureHandle texture_anim_tile_texture(int32_t slot, int32_t tile);
// Tests: destroys every effect, forgets the shared textures and the switches.
void reset_texture_anims();

} // namespace orb::hwdisplay
