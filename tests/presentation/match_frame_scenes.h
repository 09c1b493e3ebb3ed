// Match frames to look at and to time: a display on the headless host, a match set up by the match set-up
// on the generated data and played by script to a named scene, and the frame's layers one function each.
// Scenes and layers are tables: add a row to show or time something new.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../match/scripted_run.h"
#include "app/startup.h"
#include "gfx2d/screen.h"
#include "host/display.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/window.h"
#include "match/setup.h"
#include "matchdisplay/pitch.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/display_meshes.h"
#include "matchdisplay/mesh_device.h"
#include "matchdisplay/stubs.h"
#include "platform/display.h"
#include "platform/window.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/skeleton.h"
#include "players/stubs.h"
#include "presentation/cameras.h"
#include "presentation/match_loop.h"
#include "presentation/player_drawing.h"

namespace orbtest {

// The display brought up as the game does it, with the player model and animations of the built tree.
class FrameWorld {
public:
    FrameWorld() {
        char pattern[] = "/tmp/orb99_frame_XXXXXX";
        const char* made = mkdtemp(pattern);
        runtime = made != nullptr ? made : "/tmp";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        screenshots = host::install_dir() + "/screenshots";
        orb::players::load_player_model();
        orb::players::load_player_anims();
        orb::app::describe_application(&orb::app::app_description);
        orb::gfx2d::set_screen_format(0, 0);
        orb::app::parse_command_line("/nm");
        ready = orb::platform::create_main_window(&orb::app::app_description.window, 1) != 0 &&
                orb::platform::initialise_windows(orb::app::app_description.window, 1, host::SW_SHOWDEFAULT,
                                                  0, 0) != 0;
        data = std::make_unique<ScriptedWorld>();
    }
    ~FrameWorld() {
        data.reset();
        orb::platform::release_display_objects();
        orb::platform::release_d3d_viewport();
        host::reset_windows();
        host::release_instance();
        std::string command = "rm -rf " + runtime;
        if (runtime.rfind("/tmp/orb99_frame_", 0) == 0)
            (void)std::system(command.c_str());
    }
    FrameWorld(const FrameWorld&) = delete;
    FrameWorld& operator=(const FrameWorld&) = delete;

    bool ready = false;
    std::string runtime;
    std::string screenshots;
    std::unique_ptr<ScriptedWorld> data;
};

// Until the players' movement is built nobody walks to his place: the scene stands each field player where
// the match's bounce placement puts him, facing the ball in a standing animation.
inline void stand_players_for_bounce() {
    using namespace orb::match;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        place_players_for_bounce(t);
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& player = team_player(t, slot);
            const double towards = std::atan2(-static_cast<double>(player.x), -static_cast<double>(player.y));
            player.facing = static_cast<uint16_t>(
                static_cast<int32_t>(std::lround(towards * 128 / 3.141592653589793)) & 255);
            const uint32_t anim = 194 + static_cast<uint32_t>(slot % 4);
            const int32_t frames = std::max(1, orb::players::anim_length_frames(anim));
            orb::players::set_player_anim(player, anim, (slot * 7 + t * 3) % frames, 1.0);
        }
    }
}

// The default camera over the centre bounce.
inline bool scene_bounce(ScriptedMatch& match) {
    using namespace orb::match;
    if (!match.run_until(PHASE_BOUNCE, 8000))
        return false;
    stand_players_for_bounce();
    for (int i = 0; i < 4; ++i)
        match.tick();
    return true;
}

// The player camera close on one man, 10 degrees down.
inline bool scene_close(ScriptedMatch& match) {
    using namespace orb::match;
    if (!scene_bounce(match))
        return false;
    const MatchPlayer& man = team_player(0, 3);
    namespace p = orb::presentation;
    p::camera_type = 7;
    const double to_camera = p::CAMERA_UNITS_PER_WORLD_UNIT;
    const int32_t yaw = 16384 / 8; // looking along +x+z
    const int32_t pitch = 455;     // 10 degrees down
    const double distance = 420;
    const double direction_x = std::sin(yaw * 2 * 3.141592653589793 / 16384);
    const double direction_z = std::cos(yaw * 2 * 3.141592653589793 / 16384);
    p::camera_yaw = yaw;
    p::camera_pitch = pitch;
    p::camera_x = static_cast<int32_t>(man.x * to_camera - direction_x * distance);
    p::camera_z = static_cast<int32_t>(man.y * to_camera - direction_z * distance);
    p::camera_height = static_cast<int32_t>(100 + distance * std::tan(pitch * 2 * 3.141592653589793 / 16384));
    return true;
}

// A high camera behind the -z side over the centre: the whole oval with every marking and the logos.
inline bool scene_overview(ScriptedMatch& match) {
    if (!scene_bounce(match))
        return false;
    namespace p = orb::presentation;
    p::camera_x = 0;
    p::camera_height = 15000;
    p::camera_z = -16000;
    p::camera_yaw = 0;
    p::camera_pitch = 1957; // looking at the centre
    return true;
}

// The set-play phase with both teams human: each team's ring about its set-play point.
inline bool scene_setplay(ScriptedMatch& match) {
    using namespace orb::match;
    if (!scene_bounce(match))
        return false;
    match_state.phase = 39;
    const int32_t points[TEAM_COUNT][6] = {{-2600, 1400, 1300, 800, 40, 0}, {1800, -1500, 1100, 900, 170, 0}};
    for (int t = 0; t < TEAM_COUNT; ++t) {
        match_state.teams[t].controller_count = 1;
        std::copy(points[t], points[t] + 6, match_state.teams[t].set_play_points);
    }
    return true;
}

// The bounce with the logo switch turned off during the match: the logos loaded are not drawn.
inline bool scene_bounce_nologo(ScriptedMatch& match) {
    if (!scene_bounce(match))
        return false;
    orb::matchdisplay::do_pitch_logos = 0;
    return true;
}

// A camera of the scene: position in camera units, heading and pitch in 16384ths of a turn.
inline void place_camera(int32_t x, int32_t height, int32_t z, int32_t yaw, int32_t pitch) {
    namespace p = orb::presentation;
    p::camera_type = 7;
    p::camera_x = x;
    p::camera_height = height;
    p::camera_z = z;
    p::camera_yaw = yaw;
    p::camera_pitch = pitch;
}
// Behind the goal at the -x end, looking down the ground: the four near posts in front of the men, the far
// posts, the stands and the scoreboard beyond, the sky above.
inline bool scene_goal(ScriptedMatch& match) {
    if (!scene_bounce(match))
        return false;
    place_camera(-11400, 520, 150, 4096, -120);
    return true;
}
// From the wing across the ground: the men at the bounce in front of the far side's stands and roof.
inline bool scene_stands(ScriptedMatch& match) {
    if (!scene_bounce(match))
        return false;
    place_camera(0, 650, -4200, 0, 180);
    return true;
}
struct FrameScene {
    const char* name;
    bool (*play)(ScriptedMatch& match);
};
inline const std::vector<FrameScene>& frame_scenes() {
    static const std::vector<FrameScene> scenes = {
        {"bounce", scene_bounce},
        {"close", scene_close},
        {"overview", scene_overview},
        {"setplay", scene_setplay},
        {"bounce_nologo", scene_bounce_nologo},
        {"goal", scene_goal},
        {"stands", scene_stands},
    };
    return scenes;
}
inline const FrameScene* find_frame_scene(const std::string& name) {
    for (const FrameScene& scene : frame_scenes())
        if (name == scene.name)
            return &scene;
    return nullptr;
}

// Sets a new match up and plays it to the scene; false when the script does not reach it.
inline bool play_to_scene(const FrameScene& scene, ScriptedMatch& match) {
    orb::matchdisplay::do_pitch_logos = 1;
    start_scripted_match();
    // Until the stadium's "pitch.x" scales the ground at set-up, the frames scale it as that mesh does.
    orb::matchdisplay::scale_ground_polygon(15800.0 / 6400, 24200.0 / 9600);
    return scene.play(match);
}

// One layer of the frame as the render frame draws it.
struct FrameLayer {
    const char* name;
    void (*draw)();
};
inline void layer_men_and_shadows() {
    host::Surface* page = orb::platform::display_state.back_surface;
    int32_t pitch = 0;
    uint8_t* screen = orb::platform::lock_any_surface(page, &pitch, nullptr);
    orb::presentation::draw_actor_shadows(screen);
    orb::platform::unlock_any_surface(page, screen);
    orb::presentation::refresh_actor_render_state();
    orb::presentation::draw_players();
}
// Grass, markings and logos at a pitch detail level (0 the default, 1 every pixel its own texel).
inline void draw_ground_layer(uint8_t quality) {
    namespace md = orb::matchdisplay;
    const uint8_t kept = md::pitch_render_quality;
    md::pitch_render_quality = quality;
    host::Surface* page = orb::platform::display_state.back_surface;
    int32_t pitch = 0;
    uint8_t* screen = orb::platform::lock_any_surface(page, &pitch, nullptr);
    md::draw_pitch_ground(screen, md::grass_texels(0), md::grass_texels(1));
    md::draw_pitch_markings(screen);
    md::draw_pitch_logos(screen);
    orb::platform::unlock_any_surface(page, screen);
    md::pitch_render_quality = kept;
}
inline void layer_ground() {
    draw_ground_layer(0);
}
inline void layer_ground_per_pixel() {
    draw_ground_layer(1);
}
// The sky, the stadium and the posts, as the render frame draws them before the men.
inline void layer_meshes_and_sky() {
    host::Surface* page = orb::platform::display_state.back_surface;
    int32_t pitch = 0;
    uint8_t* screen = orb::platform::lock_any_surface(page, &pitch, nullptr);
    orb::matchdisplay::draw_sky(screen, orb::matchdisplay::display_meshes.sky_picture);
    orb::platform::unlock_any_surface(page, screen);
    const int scene = orb::matchdisplay::begin_mesh_scene();
    orb::matchdisplay::draw_meshes_hw();
    orb::matchdisplay::display_3D_man();
    if (scene != 0)
        orb::matchdisplay::end_mesh_scene();
}
inline void layer_whole_frame() {
    orb::presentation::render_match_frame();
}
inline const std::vector<FrameLayer>& frame_layers() {
    static const std::vector<FrameLayer> layers = {
        {"ground", layer_ground},
        {"ground_per_pixel", layer_ground_per_pixel},
        {"men_and_shadows", layer_men_and_shadows},
        {"meshes_and_sky", layer_meshes_and_sky},
        {"whole_frame", layer_whole_frame},
    };
    return layers;
}

// The back page's palette indices, row by row.
inline std::vector<uint8_t> page_indices() {
    host::Surface* page = orb::platform::display_state.back_surface;
    int32_t pitch = 0;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    uint8_t* pixels = orb::platform::lock_any_surface(page, &pitch, &desc);
    std::vector<uint8_t> out(static_cast<size_t>(desc.width) * desc.height);
    for (uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * desc.width, pixels + static_cast<size_t>(y) * pitch,
                    desc.width);
    orb::platform::unlock_any_surface(page, pixels);
    return out;
}

inline uint64_t fnv1a64(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

} // namespace orbtest
