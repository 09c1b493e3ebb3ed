#include "presentation/hw_scene.h"

#include "app/startup.h"
#include "gfx2d/draw_lists.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/shadows.h"
#include "hwdisplay/view_transitions.h"
#include "platform/display.h"
#include "players/skeleton.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/phase_fade.h"
#include "presentation/player_drawing.h"
#include "presentation/radar.h"
#include "presentation/replay.h"

namespace orb::presentation {

HwTransitions hw_transitions;

namespace {

constexpr uint32_t CLOCK_HELD_FINAL = 32784;

hwdisplay::SceneCamera scene_camera;

hwdisplay::SceneCamera* read_camera() {
    scene_camera.type = camera_type;
    scene_camera.x = camera_x;
    scene_camera.height = camera_height;
    scene_camera.z = camera_z;
    scene_camera.yaw = camera_yaw;
    scene_camera.pitch = camera_pitch;
    scene_camera.replay_view = replay_viewing;
    return &scene_camera;
}

void write_camera_back() {
    camera_x = scene_camera.x;
    camera_z = scene_camera.z;
}

void camera_then_keys() {
    write_camera_back();
    select_camera_from_keys();
}

// A finished transition of ours: a leave ends the loop, a period end ends it with the clock held, an
// opening transition gives the HUD back.
void end_finished_transition() {
    if (hw_transitions.running == 0 || hwdisplay::view_transition_active() != 0)
        return;
    hw_transitions.running = 0;
    match::MatchClock& clock = match::match_state.clock;
    if (hw_transitions.ending != 0) {
        hw_transitions.ending = 0;
        match_loop.ending_transition = 0;
        return;
    }
    if (match_loop.quit_pending != 0) {
        match_loop.leaving_match = 0;
        clock.flags |= match::MATCH_FLAG_END_LOOP;
    } else {
        clock.flags |= static_cast<uint32_t>(hw_transitions.word) | match::MATCH_FLAG_END_LOOP;
        if (static_cast<uint32_t>(hw_transitions.word) == CLOCK_HELD_FINAL)
            clock.flags |= match::MATCH_FLAG_LEAVE_ABANDON;
    }
}

} // namespace

void reset_hw_transitions() {
    hw_transitions = HwTransitions{};
}

void start_quit_transition(int32_t kind, int32_t milliseconds, int32_t word) {
    hwdisplay::start_view_transition(kind, static_cast<uint32_t>(milliseconds), 0);
    hw_transitions.running = 1;
    hw_transitions.ending = 0;
    hw_transitions.word = word;
    if (word == 0)
        match_loop.quit_pending = 1;
}

void start_end_transition(int32_t kind) {
    hwdisplay::start_view_transition(kind, 1000, 1);
    hw_transitions.running = 1;
    hw_transitions.ending = 1;
    match_loop.ending_transition = 1;
}

void render_match_frame_hw() {
    hwdisplay::step_view_transition();
    end_finished_transition();
    if (!fade_pending()) {
        draw_kick_aim_panel();
        if (replay_viewing == 0)
            draw_hud();
        if (replay_viewing != 0)
            draw_replay_panel();
        if (is_alpha_radar_visible != 0)
            draw_radar_hw();
        hwdisplay::hw_begin_scene();
        hwdisplay::draw_hw_scene();
        hwdisplay::hw_end_scene();
    }
    platform::flip_screen();
}

int32_t scene_record_of(const match::MatchPlayer& actor) {
    const match::PlayerRef ref = match::ref_of(actor);
    if (ref == match::NO_PLAYER)
        return 0;
    const int32_t index = static_cast<int32_t>(ref) - 1;
    const int32_t players = match::TEAM_COUNT * match::TEAM_SLOTS;
    return index >= players ? index - players : index + hwdisplay::SCENE_OFFICIALS;
}

void clear_player_model_channels() {
    // A model shows only in the frames that pose it.
    for (auto& record : hwdisplay::scene.players)
        for (hwdisplay::ModelInstance& instance : record) {
            players::clear_bone_channels(instance, 0, players::BONE_COUNT, 0xF);
            instance.active = 0;
        }
}

void hw_player_pass() {}

void hw_marker_pass() {}

void hw_overlay_pass(int32_t pass) {
    for (int32_t r = 0; r < hwdisplay::SCENE_RECORDS; ++r) {
        const hwdisplay::ModelInstance& instance = hwdisplay::record_model(r, hwdisplay::scene.levels[r]);
        if (instance.active == 0)
            continue;
        hwdisplay::draw_object_pass(instance, pass);
        hwdisplay::draw_player_object_pass(instance, pass);
    }
}

void ball_render_setup() {
    hwdisplay::ModelInstance& ball = hwdisplay::scene.ball;
    const BallDrawing& drawing = player_drawing.ball;
    ball.active = drawing.visible;
    if (ball.active == 0)
        return;
    for (int i = 0; i < 3; ++i) {
        ball.position[i] = static_cast<float>(drawing.position[i]);
        ball.rotation[i] = static_cast<float>(drawing.spin[i]) * 3.14159265f / 8192.0f;
    }
    hwdisplay::transform_instance(ball);
    hwdisplay::add_shadow_polygon(14.0f, 1, ball.position);
}

hwdisplay::SceneHooks presentation_scene_hooks() {
    hwdisplay::SceneHooks hooks;
    hooks.player_markers = draw_player_markers;
    hooks.camera_keys = camera_then_keys;
    hooks.camera = read_camera;
    hooks.clear_channels = clear_player_model_channels;
    hooks.player_pass = hw_player_pass;
    hooks.marker_pass = hw_marker_pass;
    hooks.draw_players = draw_players;
    hooks.ball_setup = ball_render_setup;
    hooks.overlay_pass = hw_overlay_pass;
    hooks.draw_lists = gfx2d::render_draw_lists;
    return hooks;
}

} // namespace orb::presentation

namespace orb::hwdisplay {

SceneHooks match_scene_hooks() {
    return presentation::presentation_scene_hooks();
}

} // namespace orb::hwdisplay
