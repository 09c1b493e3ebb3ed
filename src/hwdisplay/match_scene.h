// The hardware match scene: the models loaded once for the 3D display, the objects built for each match
// (stadium, sky, pitch, ball, markers, arrows, boundary pieces, screen markers, coin, the players' and
// officials' models), the choice of stadium, pitch and sky by ground, weather and time of day, the
// placing of markers, and the frame driver that draws it all texture pass by texture pass.
#pragma once

#include <cstdint>

#include "hwdisplay/model_instance.h"

namespace orb::hwdisplay {

inline constexpr int32_t MODEL_TABLE_ROWS = 42;
inline constexpr int32_t MARKER_MODELS = 9;
inline constexpr int32_t MARKER_POOL = 43;
// A yellow ring under each controlled man about to take a mark, inside his controller's ring.
inline constexpr int32_t MARK_RINGS = 4;
inline constexpr int32_t ARROW_POOL = 8;
inline constexpr int32_t BOUNDARY_POOL = 64;
inline constexpr int32_t SCREEN_MARKERS = 16;
inline constexpr int32_t SCENE_RECORDS = 53; // five officials, then 24 a team
inline constexpr int32_t SCENE_OFFICIALS = 5;

struct ModelRow {
    const char* path;
    float scale;
    int32_t shadow_code;
};
extern const ModelRow model_table[MODEL_TABLE_ROWS];

// What the scene is chosen from.
struct SceneConditions {
    int32_t ground = 0;      // 0..6
    int32_t time_of_day = 1; // 0 night, 1 and 2 daylight
    int32_t game_type = 0;
    int32_t round = 0;
    bool moon = false;
    uint32_t detail = 1;
};

// The match camera the scene camera follows.
struct SceneCamera {
    int32_t type = 1;
    int32_t x = 0, height = 0, z = 0;
    int32_t yaw = 0, pitch = 0; // 16384ths of a turn
    uint32_t override_flag = 0;
    uint32_t replay_view = 0;
};

// The match presentation's parts of a frame; a null hook is skipped.
struct SceneHooks {
    void (*player_markers)() = nullptr;
    void (*camera_keys)() = nullptr;
    SceneCamera* (*camera)() = nullptr;
    void (*clear_channels)() = nullptr;
    void (*player_pass)() = nullptr;
    void (*marker_pass)() = nullptr;
    void (*draw_players)() = nullptr;
    void (*ball_setup)() = nullptr;
    void (*overlay_pass)(int32_t pass) = nullptr;
    void (*draw_lists)() = nullptr;
};

struct MatchScene {
    ModelData* table_models[MODEL_TABLE_ROWS] = {};
    ModelData* marker_models[MARKER_MODELS] = {};
    ModelData* mark_ring_model = nullptr;
    ModelData* arrow1_model = nullptr;
    ModelData* arrow2_model = nullptr;
    ModelData* boundary_models[2] = {};
    ModelData* coin_model = nullptr;
    ModelData* coloured_arrows[4] = {};
    ScreenObject bars[4];
    ScreenObject install_bars[2];
    bool models_loaded = false;

    ModelInstance stadium, sky, pitch, ball, arrow_o, coin;
    ScreenObject boundary_arrows[2];
    ModelInstance markers[MARKER_POOL];
    ModelInstance mark_rings[MARK_RINGS];
    ModelInstance arrow1[ARROW_POOL];
    ModelInstance arrow2[ARROW_POOL];
    ModelInstance boundary[BOUNDARY_POOL];
    ModelInstance screen_markers[SCREEN_MARKERS];
    ModelInstance players[SCENE_RECORDS][3];
    int32_t levels[SCENE_RECORDS] = {};
    bool loaded = false;
    // The pass count before the toss rebuilt the coin; the toss drops only a pass the coin added.
    int32_t passes_before_coin = -1;

    char stadium_folder[256] = {};
    char pitch_folder[256] = {};
    char sky_folder[256] = {};
    float sun[3] = {};
    uint32_t sun_flag = 0;
    uint32_t markers_flag = 1;
    int32_t depth_off_passes = 0;
    uint32_t start_time = 0;
    int32_t fill_counter = 0;
    SceneConditions conditions;
    SceneHooks hooks;
    // The frame-rate meter's last 100 frame times.
    uint32_t frame_times[100] = {};
    int32_t frame_count = 0;
};
extern MatchScene scene;

// The match's conditions from its settings; the presentation's hooks.
SceneConditions current_scene_conditions();
SceneHooks match_scene_hooks();

// The ground's own texture: nothing keeps one, so it is none, and releasing it does nothing.
inline constexpr TextureHandle current_ground_texture = -1;

// Start-up and shutdown of the 3D display.
void load_hw_models();
void free_hw_models();
void reload_table_models();
void free_table_models();
void load_install_bars();
void free_install_bars();

// The set-up of a match, in this order.
void choose_stadium_textures();
// The same from given conditions and a random stream; the weather is overwritten when random (4).
void choose_stadium_folders(const SceneConditions& conditions, uint8_t& weather, uint32_t (*random)());
void set_default_render_states();
void load_sky_and_pitch();
void load_stadium();
// The model of one record at one level of detail: players by head style, body size and detail, officials
// 0 to 2 as field umpires and 3 and 4 as goal umpires.
void create_record_model(int32_t record, int32_t level, int32_t body, int32_t head, const char* folder,
                         const char* const* option_names, int32_t option_count);
ModelInstance& record_model(int32_t record, int32_t level);
void free_match_scene();
void reset_phase_object();
void drop_last_texture_pass();

// Placing.
void place_fading_marker(const int32_t point[2], int32_t index, float width, float age);
void place_mark_ring(const int32_t point[2], int32_t index);
void place_arrow1_marker(const int32_t point[2], int32_t index, int32_t shade);
void place_arrow2_marker(const int32_t point[2], int32_t index, float x_scale);
void draw_circle_marker(float centre_x, float centre_z, float radius_x, float radius_z, float heading,
                        int32_t half);
void place_arrow_o_marker(int32_t side, int32_t arrow_counter);
void place_screen_marker(const float point[2], int32_t index, uint32_t colour);
void draw_boundary_arrows();
void animate_boundary_arrows();
void load_screen_object(ScreenObject& object);
void release_screen_object_texture(ScreenObject& object);
void draw_screen_object(ScreenObject& object, float x, float y, float x_factor, float y_factor, float fill);
uint32_t get_frame_microseconds();
void rebuild_marker_pool();
void free_marker_pool();
void free_arrow_pools();
void free_screen_marker_pool();
void draw_marker_pool(int32_t pass);
void draw_boundary_pool(int32_t pass);
void draw_ball(int32_t pass);
void draw_ball_arrow(int32_t pass);
void draw_coin();
void load_test_object(ModelInstance& object);
// The frame-rate meter: records a frame time and gives 100000 / the span of the last 100 (0 without one).
uint32_t note_frame_time(uint32_t milliseconds);

// Lighting of the players, officials and ball from the floodlights' map.
void light_match_models();

// The frame.
void draw_hw_scene();
void prime_match_frame();
void set_scene_camera();
void update_hw_scene();
void draw_scene_pass(int32_t pass);
void draw_screen_overlays();

// Tests: everything of the scene as at start (nothing released).
void reset_match_scene();

} // namespace orb::hwdisplay
