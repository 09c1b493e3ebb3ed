#include "presentation/hw_scene.h"

#include <algorithm>
#include <iterator>

#include "base/program.h"
#include "gfx2d/draw_lists.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/scene_lighting.h"
#include "hwdisplay/shadows.h"
#include "hwdisplay/view_transitions.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "players/human_control.h"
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
constexpr uint32_t TRANSITION_MS = 1000;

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
// opening transition gives the HUD back, a skip's closing leaves the view closed.
void end_finished_transition() {
    if (hw_transitions.running == 0 || hwdisplay::view_transition_active() != 0)
        return;
    hw_transitions.running = 0;
    match::MatchClock& clock = match::match_state.clock;
    if (hw_transitions.skip != 0) {
        hw_transitions.skip = 0;
        match_loop.leaving_match = 0;
        return;
    }
    if (hw_transitions.ending != 0) {
        hw_transitions.ending = 0;
        match_loop.ending_transition = 0;
        return;
    }
    if (match_loop.quit_pending != 0) {
        match_loop.leaving_match = 0;
        clock.flags |= match::MATCH_FLAG_END_LOOP;
        // The leave's exit code waited for the view to close; the launcher reads it to take the match up
        // again where it was.
        match::MatchGlobals& globals = match::match_state.globals;
        globals.match_exit_code = static_cast<uint8_t>(globals.hw_exit_code[0]);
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
    hw_transitions.skip = 0;
    hw_transitions.word = word;
    if (word == 0)
        match_loop.quit_pending = 1;
}

void close_view_for_phase_skip() {
    hwdisplay::start_view_transition(0, TRANSITION_MS, 0);
    hw_transitions.running = 1;
    hw_transitions.ending = 0;
    hw_transitions.skip = 1;
    hw_transitions.word = 0;
    // The men and the scene are still drawn while the view closes.
    match_loop.leaving_match = 1;
}

void start_end_transition(int32_t kind) {
    hwdisplay::start_view_transition(kind, TRANSITION_MS, 1);
    hw_transitions.running = 1;
    hw_transitions.ending = 1;
    hw_transitions.skip = 0;
    match_loop.ending_transition = 1;
}

void render_match_frame_hw() {
    hwdisplay::step_view_transition();
    end_finished_transition();
    // The panels and the HUD stay away from a skip's start until the view is whole again.
    if (!fade_pending() && hw_transitions.ending == 0) {
        note_frame_step("draw_kick_aim_panel");
        draw_kick_aim_panel();
        if (replay_viewing == 0) {
            note_frame_step("draw_hud");
            draw_hud();
        }
        if (replay_viewing != 0) {
            note_frame_step("draw_replay_panel");
            draw_replay_panel();
        }
        if (is_alpha_radar_visible != 0) {
            note_frame_step("draw_radar");
            draw_radar_hw();
        }
    }
    // The scene shows while a skip's view closes; behind the closed view nothing is drawn, and the flip
    // shows the cleared page (and takes the window's messages) while the match runs on fast.
    if (!fade_pending() || match_loop.leaving_match != 0) {
        note_frame_step("draw_hw_scene");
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

namespace {

// The marker pool: the landing cross, the carrier's pip, the contest ring, four rings of each controller
// colour (blue, purple, red, green) and twelve footprints a team for the set-play spots.
constexpr int32_t MARKER_LANDING = 0;
constexpr int32_t MARKER_CARRIER = 1;
constexpr int32_t MARKER_CONTEST = 2;
constexpr int32_t MARKER_COLOURS = 3;
constexpr int32_t MARKERS_A_COLOUR = 4;
constexpr int32_t MARKER_SPOTS = 19;
constexpr int32_t SPOTS_A_TEAM = 12;
constexpr int32_t SCREEN_MARKERS_A_COLOUR = 4;
constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFF;
// The arrows of the options not chosen are laid darker than the chosen kick's.
constexpr int32_t OPTION_SHADE = 96;
constexpr float PASS_ARROW_WIDTH = 0.6f;

// A world point (whole units) as the scene's placing takes it.
void scene_point(int32_t x, int32_t y, int32_t point[2]) {
    point[0] = x * 256;
    point[1] = y * 256;
}

void lay_marker(int32_t index, int32_t x, int32_t y, float width) {
    int32_t point[2];
    scene_point(x, y, point);
    hwdisplay::place_fading_marker(point, index, width, 0.0f);
}

// The kicker's aim as an arrow at the screen's edge pointing at it, or over it when it is in view.
void aim_marker(const match::MatchPlayer& kicker) {
    const double at[3] = {-kicker.aim_x * 0.390625, 0.0, kicker.aim_y * 0.390625};
    double sx = 0, sy = 0;
    hwdisplay::project_world_to_screen(at, &sx, &sy);
    const float point[2] = {static_cast<float>(sx), static_cast<float>(sy)};
    const int32_t colour = (static_cast<int32_t>(kicker.controller) - 1) & 3;
    hwdisplay::place_screen_marker(point, colour * SCREEN_MARKERS_A_COLOUR, OPAQUE_WHITE);
}

} // namespace

void hw_player_pass() {
    // The pool's markers stay placed until taken away: each frame shows only what this frame lays.
    for (hwdisplay::ModelInstance& marker : hwdisplay::scene.markers)
        marker.active = 0;
    for (hwdisplay::ModelInstance& marker : hwdisplay::scene.mark_rings)
        marker.active = 0;
    match::MatchState& state = match::match_state;
    if (replay_viewing == 0) {
        if (state.phase == 39)
            for (int t = 0; t < match::TEAM_COUNT; ++t) {
                int32_t spots[SET_PLAY_SPOTS_MAX][2];
                const int32_t n = set_play_spots(t, spots, SPOTS_A_TEAM);
                for (int32_t i = 0; i < n; ++i)
                    lay_marker(MARKER_SPOTS + t * SPOTS_A_TEAM + i, spots[i][0], spots[i][1], 1.0f);
            }
        if (landing_marked())
            lay_marker(MARKER_LANDING, state.ball.landing_x, state.ball.landing_y,
                       static_cast<float>(landing_marker_radius()) * 0.024f);
        int32_t used[4] = {};
        int32_t marking = 0;
        bool contest_laid = false;
        for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
            const platform::ControllerState& record = platform::controllers.records[c];
            match::MatchPlayer* active = match::player_at(record.players[0]);
            if (active == nullptr)
                continue;
            // One contest ring: the first human who can reach the ball or is to take the mark.
            if (!contest_laid && (contest_planned(*active) || active->marker_flag != 0)) {
                lay_marker(MARKER_CONTEST, active->x, active->y, 1.0f);
                contest_laid = true;
            }
            for (const uint32_t ref : record.players) {
                const match::MatchPlayer* player = match::player_at(ref);
                if (player == nullptr)
                    continue;
                // The yellow ring of a man to take the mark, inside his controller's ring.
                if (player->marker_flag != 0 && marking < hwdisplay::MARK_RINGS) {
                    int32_t point[2];
                    scene_point(player->x, player->y, point);
                    hwdisplay::place_mark_ring(point, marking++);
                }
                if (used[c & 3] == MARKERS_A_COLOUR)
                    continue;
                lay_marker(MARKER_COLOURS + (c & 3) * MARKERS_A_COLOUR + used[c & 3]++, player->x, player->y,
                           1.0f);
            }
        }
        const match::MatchPlayer* kicker = match::player_at(state.roles.set_kicker);
        if (set_shot_aim_phase(state.phase) && kicker != nullptr && kicker->controller != 0 &&
            kicker->kick_action != static_cast<uint8_t>(state.ball.kick_type))
            aim_marker(*kicker);
    }
    if (const match::MatchPlayer* carrier = match::player_at(state.roles.ball_carrier))
        lay_marker(MARKER_CARRIER, carrier->x, carrier->y, 1.0f);
}

namespace {

// At the toss a human tossing side's call shows as the arrow over the centre: it points at the chosen end,
// and after a change it swings there from the other end while the call's wait runs down.
void place_toss_arrow() {
    const match::MatchState& state = match::match_state;
    if (state.phase != 23)
        return;
    const match::MatchTeam& team =
        state.teams[std::clamp<int>(state.phases.tossing_team, 0, match::TEAM_COUNT - 1)];
    if (team.controller_count == 0 || (team.toss_call != 1 && team.toss_call != 2))
        return;
    hwdisplay::place_arrow_o_marker(team.toss_call, std::clamp(players::toss_call_timer, 0, 70));
}

} // namespace

void hw_marker_pass() {
    const match::MatchState& state = match::match_state;
    if (replay_viewing == 0)
        place_toss_arrow();
    const match::MatchPlayer* carrier = match::player_at(state.roles.ball_carrier);
    if (replay_viewing != 0 || carrier == nullptr || carrier->controller == 0)
        return;
    int32_t point[2];
    scene_point(carrier->x, carrier->y, point);
    // One arrow an eighth of a turn; the chosen kick's bright whatever else points its way.
    const match::CarrierOptions& options = state.carrier_options;
    int32_t shade[8];
    std::fill(std::begin(shade), std::end(shade), -1);
    for (int i = 0; i < match::CARRIER_OPTION_SLOTS && options.kick_options[i].key != 0; ++i) {
        int32_t& s = shade[arrow_direction(options.kick_options[i].heading)];
        s = options.kick_options[i].key == -1 ? 0 : s < 0 ? OPTION_SHADE : s;
    }
    for (int32_t d = 0; d < 8; ++d)
        if (shade[d] >= 0)
            hwdisplay::place_arrow1_marker(point, d, shade[d]);
    for (int i = 0; i < match::CARRIER_OPTION_SLOTS && options.pass_options[i].key != 0; ++i)
        hwdisplay::place_arrow2_marker(point, arrow_direction(options.pass_options[i].heading),
                                       PASS_ARROW_WIDTH);
}

void hw_overlay_pass(int32_t pass) {
    // At a floodlit night on detail 2 or more each man is drawn in the light sampled where he stands, as
    // the ball is.
    const bool lit = hwdisplay::scene.conditions.detail >= 2 && hwdisplay::floodlight_flag != 0;
    uint32_t colour = 0;
    const uint32_t mode = hwdisplay::get_hw_colour_mode(&colour);
    for (int32_t r = 0; r < hwdisplay::SCENE_RECORDS; ++r) {
        const hwdisplay::ModelInstance& instance = hwdisplay::record_model(r, hwdisplay::scene.levels[r]);
        if (instance.active == 0)
            continue;
        if (lit) {
            const uint8_t* light = instance.light_colour;
            hwdisplay::set_hw_colour_mode(1, uint32_t{light[3]} << 24 | uint32_t{light[0]} << 16 |
                                                 uint32_t{light[1]} << 8 | light[2]);
        }
        hwdisplay::draw_object_pass(instance, pass);
        hwdisplay::draw_player_object_pass(instance, pass);
    }
    if (lit)
        hwdisplay::set_hw_colour_mode(mode, colour);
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
