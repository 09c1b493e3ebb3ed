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
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../match/human_scene.h"
#include "../match/scripted_run.h"
#include "app/startup.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/screen.h"
#include "host/display.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/window.h"
#include "match/ball.h"
#include "match/phase_ids.h"
#include "match/setup.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/display_meshes.h"
#include "matchdisplay/pitch.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/spans.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "platform/mesh_device.h"
#include "platform/window.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/human_control.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/skeleton.h"
#include "players/team_ai_phases.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/player_drawing.h"
#include "presentation/radar.h"
#include "presentation/replay.h"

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
        orb::app::describe_application(&orb::base::app_description);
        orb::gfx2d::set_screen_format(0, 0);
        orb::app::parse_command_line("/nm");
        ready = orb::platform::create_main_window(&orb::base::app_description.window, 1) != 0 &&
                orb::platform::initialise_windows(orb::base::app_description.window, 1, host::SW_SHOWDEFAULT,
                                                  0, 0) != 0;
        const std::string built = host::install_dir();
        data = std::make_unique<ScriptedWorld>();
        // The frame shows the built tree's own marker and arrow pictures, not the set-up tests' small ones.
        const std::filesystem::path from = std::filesystem::path(built) / "game_gfx" / "software";
        const std::filesystem::path to = std::filesystem::path(data->directory) / "game_gfx" / "software";
        for (const std::filesystem::directory_entry& file : std::filesystem::directory_iterator(from))
            if (file.path().extension() == ".lbm")
                std::filesystem::copy_file(file.path(), to / file.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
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

// The heads-up display as a match shows it in the second quarter: scores on the board, the panel in.
inline void show_hud_mid_match() {
    using namespace orb::match;
    namespace p = orb::presentation;
    match_state.teams[0].goals = 7;
    match_state.teams[0].behinds = 5;
    match_state.teams[0].score = 47;
    match_state.teams[1].goals = 6;
    match_state.teams[1].behinds = 9;
    match_state.teams[1].score = 45;
    match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | 0x2;
    match_state.clock.clock = match_state.conditions.quarter_display_ticks * 3 / 8;
    p::clear_caption();
    p::show_score_panel();
    p::hud_state.score_panel.offset = 0;
    p::hud_state.score_panel.stage = 2;
}

// Open play with a human carrier: his team-mates controlled, the radar up and a caption showing.
inline bool scene_carrier(ScriptedMatch& match) {
    using namespace orb::match;
    namespace p = orb::presentation;
    if (!scene_bounce(match))
        return false;
    show_hud_mid_match();
    match_state.phase = PHASE_OPEN_PLAY;
    // The home man nearest the middle of the view carries the ball; the next nearest is his mate.
    const auto nearest = [](int skip) {
        int best = 0;
        int64_t best_distance = INT64_MAX;
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            const MatchPlayer& man = team_player(0, slot);
            const int64_t dx = man.x;
            const int64_t dy = man.y - 1500;
            if (slot != skip && dx * dx + dy * dy < best_distance) {
                best_distance = dx * dx + dy * dy;
                best = slot;
            }
        }
        return best;
    };
    const int carrier_slot = nearest(-1);
    MatchPlayer& carrier = team_player(0, carrier_slot);
    MatchPlayer& mate = team_player(0, nearest(carrier_slot));
    carrier.controller = 1;
    mate.controller = 2;
    mate.marker_flag = 1;
    orb::platform::controllers.records[0].players[0] = ref_of(carrier);
    orb::platform::controllers.records[1].players[0] = ref_of(mate);
    match_state.roles.ball_carrier = ref_of(carrier);
    // His options: two kicks forward (one chosen), one back, and passes to either side.
    CarrierOptions& options = match_state.carrier_options;
    options.kick_options[0] = {5, 64};
    options.kick_options[1] = {-1, 40};
    options.kick_options[2] = {6, 160};
    options.kick_options[3] = {7, 70};
    options.pass_options[0] = {1, 0};
    options.pass_options[1] = {2, 128};
    // A team-mate's earlier kick still in the air, coming down ahead of him.
    match_state.ball.flags |= BALL_FLAG_ACTIVE;
    match_state.ball.state = BALL_AIMED_KICK;
    match_state.ball.bounce_count = 0;
    match_state.ball.z = 900 << 16;
    match_state.ball.landing_x = static_cast<int16_t>(carrier.x + 2500);
    match_state.ball.landing_y = static_cast<int16_t>(carrier.y - 600);
    p::is_alpha_radar_visible = 1;
    p::start_caption(4);
    p::hud_state.caption.offset = 0;
    p::hud_state.caption.stage = 2;
    p::show_message("Play on");
    return true;
}

// A human set shot after a mark: the power chosen in the first stage, the second stage filling.
inline bool scene_setshot(ScriptedMatch& match) {
    using namespace orb::match;
    namespace p = orb::presentation;
    if (!scene_bounce(match))
        return false;
    show_hud_mid_match();
    match_state.phase = PHASE_KICKER_READY;
    MatchPlayer& kicker = team_player(0, 3);
    kicker.x = 0;
    kicker.y = 1200;
    kicker.controller = 1;
    match_state.roles.set_kicker = ref_of(kicker);
    kicker.aim_x = static_cast<int16_t>(kicker.x + 3000);
    kicker.aim_y = static_cast<int16_t>(kicker.y + 400);
    kicker.kick_action = 1;
    p::start_kick_power(kicker);
    p::hud_state.kick_meter.value = p::hud_state.kick_meter.maximum * 3 / 4;
    p::start_kick_power_stage2(200);
    match_state.clock.clock -= 120;
    return true;
}

// Time on in the fourth quarter: the panel sliding back in over a clock counting up.
inline bool scene_timeon(ScriptedMatch& match) {
    using namespace orb::match;
    namespace p = orb::presentation;
    if (!scene_bounce(match))
        return false;
    show_hud_mid_match();
    match_state.phase = PHASE_OPEN_PLAY;
    match_state.clock.flags = (match_state.clock.flags & ~CLOCK_PERIOD_BITS) | 0x8 | CLOCK_TIME_ON_PERIOD;
    match_state.clock.clock = match_state.conditions.quarter_display_ticks / 16;
    p::hud_state.score_panel.offset = -20;
    p::hud_state.score_panel.stage = 1;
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
// The replay viewer over the stretch after the bounce: playing, the ball-following camera, the mouse
// resting over the fast-forward button.
inline bool scene_replay(ScriptedMatch& match) {
    namespace p = orb::presentation;
    if (p::replay_buffer.node_count == 0)
        p::resize_replay_buffer(p::REPLAY_STARTUP_BUDGET);
    if (!scene_bounce(match))
        return false;
    p::clear_replay_buffer(); // the recording starts at the bounce
    match.run(300);
    p::begin_replay_view();
    p::camera_type = 9;
    p::press_replay_button(p::RI_PLAY);
    p::advance_replay(62 * 3 + 20);
    orb::platform::window_state.mouse_x = 50 + 98 + 12;
    orb::platform::window_state.mouse_y = 50 + 15 + 5;
    p::update_replay_digits();
    return p::replay_viewing != 0 && p::vcr_mode == p::VCR_PLAY;
}

// The player camera chosen, as every quarter after the first starts: the goal umpire's close-up at the +x
// end has ended, and the view has had four seconds to come back to the bounce.
inline bool scene_after_closeup(ScriptedMatch& match) {
    namespace p = orb::presentation;
    using namespace orb::match;
    if (!scene_bounce(match))
        return false;
    p::camera_type = 7;
    MatchPlayer& umpire = official(4);
    umpire.x = 26098;
    umpire.y = 0;
    match_state.globals.stoppage_countdown = 0;
    p::request_player_camera(ref_of(umpire), 620000);
    for (int tick = 0; tick < 30; ++tick)
        p::update_camera();
    match_state.globals.stoppage_countdown = 0;
    for (int tick = 0; tick < 250; ++tick)
        p::update_camera();
    return p::camera_request_pending == 0;
}

// The human's own man in play, driven by timed keys from the first open play: the scene sets up, plays the
// keys until the team's count of the act goes up and then `after` ticks more, so the frame catches it.
struct HumanAct {
    const char* keys;
    uint32_t seed;
    int32_t at[2];
    HumanScene scene;
    int (*count)();
    int after;
};
inline int team0_marks() {
    int marks = 0;
    for (int slot = 0; slot < orb::match::TEAM_SLOTS; ++slot)
        marks += orb::match::team_player(0, slot).marks;
    return marks;
}
inline bool play_human_act(ScriptedMatch& match, const HumanAct& act) {
    using namespace orb::match;
    std::vector<host::ScriptedInput> events;
    std::string error;
    if (!host::parse_input_script(act.keys, &events, &error))
        return false;
    orb::players::build_action_anim_tables();
    HumanPlay play;
    if (!start_human_play(match, events, act.seed, act.at, act.scene, play))
        return false;
    orb::matchdisplay::scale_ground_polygon(15800.0 / 6400, 24200.0 / 9600);
    const int before = act.count();
    const int limit = static_cast<int>((play.last - play.start) * 62 / 1000) + 62 * 3;
    int tick = 0;
    while (tick < limit && act.count() == before)
        human_tick(match, tick++);
    if (tick == limit)
        return false;
    for (int i = 0; i < act.after; ++i)
        human_tick(match, tick++);
    return true;
}
inline bool scene_human_kick(ScriptedMatch& match) {
    // Facing the goal from 3500 out, button 1 shoots once the camera has come to him; the frame a few
    // ticks after the ball left his foot (his kick takes some 40 ticks to release it).
    return play_human_act(match, {"1100 key 203 down\n1300 key 44 down\n1450 key 44 up\n1500 key 203 up\n",
                                  7,
                                  {-21000, 0},
                                  HumanScene::own_ball,
                                  [] { return int{orb::match::match_state.teams[0].kicks}; },
                                  44});
}
inline bool scene_human_handball(ScriptedMatch& match) {
    return play_human_act(match, {"300 key 45 down\n450 key 45 up\n",
                                  7,
                                  {-3000, 0},
                                  HumanScene::own_ball,
                                  [] { return int{orb::match::match_state.teams[0].handballs}; },
                                  4});
}
inline bool scene_human_tackle(ScriptedMatch& match) {
    // The opponent runs with the ball deep in his own half with the human's man beside him: button 2
    // brings him down (the frame comes once the camera has reached them).
    return play_human_act(match, {"300 key 45 down\n450 key 45 up\n",
                                  7,
                                  {-12000, 0},
                                  HumanScene::opponent_ball,
                                  [] { return int{orb::match::match_state.teams[0].tackles}; },
                                  24});
}
inline bool scene_human_mark(ScriptedMatch& match) {
    // A team-mate's long kick comes down on him: button 2 leaps and holds it.
    return play_human_act(
        match, {"1500 key 45 down\n1650 key 45 up\n", 7, {0, 0}, HumanScene::high_kick, team0_marks, 2});
}

inline bool scene_human_under_ball(ScriptedMatch& match) {
    // The same long kick coming down on him, no key pressed: the frame a few ticks after the ground marks
    // him as the man a leap would take up for it.
    return play_human_act(match, {"3000 key 46 down\n3150 key 46 up\n",
                                  7,
                                  {0, 0},
                                  HumanScene::high_kick,
                                  [] {
                                      int marked = 0;
                                      for (int slot = 0; slot < orb::match::TEAM_SLOTS; ++slot)
                                          marked += orb::match::team_player(0, slot).marker_flag != 0;
                                      return marked;
                                  },
                                  24});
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
        {"carrier", scene_carrier},
        {"setshot", scene_setshot},
        {"timeon", scene_timeon},
        {"replay", scene_replay},
        {"after_closeup", scene_after_closeup},
        {"human_kick", scene_human_kick},
        {"human_handball", scene_human_handball},
        {"human_tackle", scene_human_tackle},
        {"human_mark", scene_human_mark},
        {"human_under_ball", scene_human_under_ball},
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
    const int scene = orb::platform::begin_mesh_scene();
    orb::matchdisplay::draw_meshes_hw();
    orb::matchdisplay::display_3D_man();
    if (scene != 0)
        orb::platform::end_mesh_scene();
}
// The heads-up layer: markers and arrows on the grass, the panel, captions and text, the radar.
inline void layer_hud() {
    namespace p = orb::presentation;
    int32_t pitch = 0;
    if (uint8_t* screen = p::lock_back_page(&pitch)) {
        p::draw_carrier_arrows(screen);
        p::draw_ground_markers(screen);
        p::unlock_back_page(screen);
    }
    p::draw_hud();
    p::draw_radar();
    orb::gfx2d::render_draw_lists();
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
        {"hud", layer_hud},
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
