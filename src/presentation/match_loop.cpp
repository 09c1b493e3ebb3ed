#include "presentation/match_loop.h"
#include "platform/cdaudio.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/process.h"
#include "hwdisplay/view_transitions.h"
#include "match/phase_fade.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/tick.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/display_meshes.h"
#include "matchdisplay/kit_sprites.h"
#include "matchdisplay/pitch.h"
#include "matchdisplay/pitch_textures.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "platform/input_record.h"
#include "platform/mesh_device.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "players/human_control.h"
#include "presentation/cameras.h"
#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/hw_scene.h"
#include "presentation/panels.h"
#include "presentation/player_drawing.h"
#include "presentation/radar.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::presentation {

int32_t replay_marked_mode = 0;

void stop_cd_music() {
    platform::clear_cd_playing();
}

void empty_match_hook() {}
namespace {

constexpr int32_t FADE_STEP = 12;
constexpr uint32_t LEAVE_BITS =
    match::MATCH_FLAG_END_LOOP | match::MATCH_FLAG_LEAVE_ABANDON | match::MATCH_FLAG_LEAVE_MENU;
constexpr uint32_t CLEARED_AT_START = 0x2000 | match::MATCH_FLAG_END_LOOP;
constexpr int32_t WARM_UP_HEIGHT = 200;
constexpr int32_t WARM_UP_YAW_STEP = 2048;
constexpr int32_t WARM_UP_CAMERA = 3;
constexpr double DISPLAY_UNITS = 0.390625;
constexpr int32_t SHADOW_RADIUS = 50;
constexpr int32_t BALL_SHADOW_RADIUS = 25;
constexpr uint8_t PHASE_SET_PLAY = 39;
constexpr uint8_t RING_COLOURS[2] = {72, 246};
constexpr int32_t KICK_METER_STEP = 5;
constexpr uint32_t HUD_DEPTH = 125;
constexpr uint32_t PANEL_DEPTH = 32764;
constexpr uint8_t PHASE_START_OF_PLAY = 19;
constexpr uint8_t PHASE_TEAMS_OUT = 20;
constexpr int32_t MARKER_FONT = 4;

uint32_t& match_flags() {
    return match::match_state.clock.flags;
}

bool software() {
    return base::switches.hardware_mode == 0;
}

bool key_down(int code) {
    return platform::key_state_table[code] != 0;
}
bool modifier_down() {
    return key_down(match::KEY_LEFT_CTRL) || key_down(match::KEY_RIGHT_CTRL);
}

// The page of this frame, or null when it cannot be locked: that frame then draws no software scene.
uint8_t* lock_page(host::Surface* page, int32_t* pitch) {
    if (page == nullptr)
        return nullptr;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    if (page->lock(nullptr, &desc, 0) != host::DD_OK) {
        ++match_loop.lock_failures;
        return nullptr;
    }
    *pitch = desc.pitch;
    return static_cast<uint8_t*>(desc.surface);
}

void unlock_page(host::Surface* page, uint8_t* pixels) {
    if (page->unlock(pixels) != host::DD_OK)
        ++match_loop.lock_failures;
}

// The ground layer: grass, markings, then the pictures painted on the pitch.
void draw_ground(uint8_t* screen) {
    note_frame_step("draw_pitch_ground");
    matchdisplay::draw_pitch_ground(screen, matchdisplay::grass_texels(0), matchdisplay::grass_texels(1));
    note_frame_step("draw_pitch_markings");
    matchdisplay::draw_pitch_markings(screen);
    note_frame_step("draw_pitch_logos");
    matchdisplay::draw_pitch_logos(screen);
}

void draw_sky(uint8_t* screen) {
    note_frame_step("draw_sky");
    matchdisplay::draw_sky(screen, matchdisplay::display_meshes.sky_picture);
}

void draw_meshes() {
    note_frame_step("draw_meshes_hw");
    matchdisplay::draw_meshes_hw();
}

void draw_shadow(uint8_t* screen, int32_t x, int32_t z, int32_t radius) {
    note_frame_step("draw_shadow_shape");
    matchdisplay::draw_shadow_shape(screen, x, z, radius);
}

int32_t display_units(int32_t world) {
    return static_cast<int32_t>(std::lround(world * DISPLAY_UNITS));
}

} // namespace

void draw_actor_shadows(uint8_t* screen) {
    match::MatchState& state = match::match_state;
    const int32_t per_team = state.globals.player_count_per_team;
    for (match::MatchTeam& team : state.teams)
        for (int32_t slot = 0; slot < per_team && slot < match::TEAM_SLOTS; ++slot) {
            const match::MatchPlayer& player = team.players[slot].player;
            draw_shadow(screen, display_units(player.x), display_units(player.y), SHADOW_RADIUS);
        }
    for (match::PlayerSlot& official : state.officials)
        draw_shadow(screen, display_units(official.player.x), display_units(official.player.y),
                    SHADOW_RADIUS);
    if (state.roles.ball_carrier == match::NO_PLAYER && state.roles.ball_official == match::NO_PLAYER)
        draw_shadow(screen, display_units(state.ball.x >> 16), display_units(state.ball.y >> 16),
                    BALL_SHADOW_RADIUS);
}

namespace {

void draw_set_play_rings(uint8_t* screen) {
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const match::MatchTeam& team = match::match_state.teams[t];
        if (team.controller_count == 0)
            continue;
        const int32_t* points = team.set_play_points;
        double r = points[2] * 0.75 * DISPLAY_UNITS;
        double s = points[3] * DISPLAY_UNITS;
        if (t == 1) {
            r += 50;
            s += 50;
        }
        const int32_t heading = (points[4] + 64) & 255;
        const double angle =
            std::numbers::pi / 2 - (heading * 2 * std::numbers::pi / 256 - 2 * std::numbers::pi);
        note_frame_step("draw_pitch_ring");
        matchdisplay::draw_pitch_ring(screen, points[0] * DISPLAY_UNITS, points[1] * DISPLAY_UNITS, r, s, 0.0,
                                      angle, RING_COLOURS[t], 0);
    }
}

void queue_panel_sprite(int32_t piece, int32_t x, int32_t y, uint32_t flags, uint32_t depth, uint32_t scale) {
    const gfx2d::SpriteHandle sprite = panel_sprite(piece);
    if (sprite != 0)
        gfx2d::add_sprite_if_enabled(reinterpret_cast<const uint8_t*>(sprite), x, y, flags, depth, scale, 0);
    ++hud_state.overlay_sprite_count;
}

void queue_pause_sign() {
    queue_panel_sprite(data_set::panel_pieces::PAUSE, 320, 240, 32, HUD_DEPTH, 128);
}

void advance_kick_meter() {
    match_loop.kick_meter_value += KICK_METER_STEP;
    if (match_loop.kick_meter_value > 100.0f) {
        match_loop.kick_meter_value = 0;
        match_loop.kick_meter_active = 0;
    }
}

// The switch turns once, when a frame sees the key or the modifiers let go after both were held.
void watch_toggle_key(int key, uint32_t& armed, uint32_t& value) {
    if (key_down(key) && modifier_down()) {
        armed = 1;
        return;
    }
    if (armed != 0) {
        armed = 0;
        value = value == 0 ? 1 : 0;
    }
}

bool kick_aim_active() {
    return hud_state.kick_meter.on != 0 && replay_viewing == 0;
}

void warm_up() {
    gfx2d::fade_palette(0, 255, nullptr, FADE_STEP);
    camera_x = 0;
    camera_height = WARM_UP_HEIGHT;
    camera_z = 0;
    camera_pitch = 0;
    for (int32_t round = 0; round < WARM_UP_ROUNDS; ++round)
        for (int32_t step = 0; step < WARM_UP_YAWS; ++step) {
            camera_yaw = step * WARM_UP_YAW_STEP;
            draw_scene_pass();
        }
    camera_type = WARM_UP_CAMERA;
    update_camera();
    draw_scene_pass();
    gfx2d::fade_palette(0, 255, match_palette, FADE_STEP);
}

bool human_button_pressed() {
    for (const match::MatchTeam& team : match::match_state.teams)
        if (team.controller_count != 0)
            for (const platform::ControllerState& record : platform::controllers.records)
                if (record.side != 0 && record.players[0] != 0 && record.pressed != 0)
                    return true;
    return false;
}

// A human side's toss, unless the toss is automatic: he confirms before it and calls it, neither of which
// he can do in the dark, so a skip on its way through the toss ends there.
bool toss_waits_for_human() {
    if (teams::match_settings.automatic_toss != 0)
        return false;
    const match::MatchState& state = match::match_state;
    if (state.phase == match::PHASE_BEFORE_TOSS) {
        // He confirms once the captains have met in the middle; their walk there is still skipped.
        for (const match::MatchTeam& team : state.teams) {
            const match::MatchPlayer* captain = match::player_at(team.captain);
            if (captain == nullptr || captain->official_step <= 3)
                return false;
        }
        for (const match::MatchTeam& team : state.teams)
            if (team.controller_count != 0 && team.toss_side_choice == 0)
                return true;
        return false;
    }
    if (state.phase != match::PHASE_TOSS)
        return false;
    const match::MatchTeam& team =
        state.teams[std::clamp(state.phases.tossing_team, 0, match::TEAM_COUNT - 1)];
    return team.controller_count != 0 && team.toss_side_choice != 1 && team.toss_side_choice != 2;
}

// The screen goes dark (the palette faded out, or on the hardware display the view closed) and the match
// runs fast until the target phase.
void start_phase_skip(int32_t target) {
    silence_commentary();
    if (software())
        gfx2d::fade_palette(0, 255, nullptr, FADE_STEP);
    else
        close_view_for_phase_skip();
    match::phase_fade.fade_target = target;
    host::trace(
        ("phase skip from " + std::to_string(match::match_state.phase) + " to " + std::to_string(target))
            .c_str());
    platform::FrameTimer& timer = match::match_frame_timer();
    match_loop.saved_timer_speed = timer.speed;
    timer.speed = PHASE_SKIP_SPEED;
}

// The clock and the scores as the match loop starts and ends, so a headless run can tell a match that
// goes on from one that started afresh.
void trace_match_standing(const char* what) {
    const match::MatchState& m = match::match_state;
    char note[128];
    std::snprintf(note, sizeof note, "%s, clock %d, scores %d %d", what, int{m.clock.clock},
                  int{m.teams[0].score}, int{m.teams[1].score});
    host::trace(note);
}

} // namespace

FrameStepLog frame_steps{};

void note_frame_step(const char* name) {
    if (frame_steps.count < FRAME_STEP_LOG_SIZE)
        frame_steps.names[frame_steps.count] = name;
    ++frame_steps.count;
}

void reset_frame_steps() {
    frame_steps = FrameStepLog{};
}

void reset_match_loop() {
    match_loop = MatchLoopState{};
}

void clear_back_surface(host::Surface* surface) {
    int32_t pitch = 0;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    uint8_t* pixels = platform::lock_any_surface(surface, &pitch, &desc);
    for (uint32_t row = 0; row < desc.height; ++row)
        std::memset(pixels + static_cast<size_t>(row) * static_cast<size_t>(pitch), 0,
                    static_cast<size_t>(pitch));
    platform::unlock_any_surface(surface, pixels);
}

void draw_scene_pass() {
    host::Surface* page = platform::display_state.back_surface;
    int32_t pitch = 0;
    if (uint8_t* screen = lock_page(page, &pitch)) {
        draw_ground(screen);
        draw_sky(screen);
        unlock_page(page, screen);
    }
    const int scene = platform::begin_mesh_scene();
    draw_meshes();
    // The posts the mesh pass queued are drawn, and the list left empty for the next frame.
    matchdisplay::display_3D_man();
    if (scene != 0)
        platform::end_mesh_scene();
}

// The match teardown that play_match and the front end run after each match.
void free_match_resources() {
    // A reference the match never filled (a match left before its set-up ended) is skipped rather than
    // freed: freeing an empty reference would end the program.
    auto release = [](void*& reference) {
        if (reference != nullptr)
            base::free_memory(reference);
        reference = nullptr;
    };
    if (base::switches.hardware_mode == 0) {
        release(match::sprite_scaling_buffer);
        matchdisplay::free_display_meshes();
        matchdisplay::free_sw_display();
        free_player_draw_buffers();
        release(matchdisplay::grass_texture_buffers[0]);
        release(matchdisplay::grass_texture_buffers[1]);
        release(matchdisplay::shadow_texture);
        release(matchdisplay::shadow_alpha_table);
        release(match::arrow_alpha_table);
        match::free_marker_textures();
        match::free_hardware_textures();
        matchdisplay::free_pitch_logos();
        free_power_bars();
    } else {
        hwdisplay::free_match_scene();
    }
    if (match::match_paused == 0) {
        free_crowd_sounds();
        free_commentary();
        free_sfx();
    }
    free_panels();
    free_match_fonts();
    base::switches.window_keys_enabled = 1;
    gfx2d::enable_sprites();
    gfx2d::enable_text_sprites();
}

void play_match(int start_kind) {
    // While a match runs only the keyboard device reports keys; the teardown gives them back to the window.
    base::switches.window_keys_enabled = 0;
    match_loop.radar_fade = 0;
    match_loop.quit_pending = 0;
    // A leave on the 3D display holds every tick until the match is left; the match taken up again
    // after the menus must run.
    match::match_state.globals.leave_pending = 0;
    match_loop.leaving_match = 0;
    match_loop.ending_transition = 0;
    reset_hw_transitions();
    // A skip left unfinished when the match was left goes on only when the same stretch is resumed; a new
    // match or period would otherwise start in the dark at the skip's speed until that phase came round.
    if (match::fade_pending() && start_kind != match::START_SHEETS_RELOADED) {
        match::phase_fade.fade_target = match::NO_FADE;
        match::match_frame_timer().speed = match_loop.saved_timer_speed;
        allow_commentary();
    }
    match::start_match(start_kind);
    // Keys pressed in the menus (the Escape that left them, a key they did not take) were theirs.
    platform::clear_key_latches();
    trace_match_standing(("match on, start kind " + std::to_string(start_kind)).c_str());
    if (software())
        warm_up();
    platform::FrameTimer& timer = match::match_frame_timer();
    if (match::fade_pending()) {
        update_crowd_noise(3);
        // Back from the menu in the middle of a skip: the settings have given the match its speed again,
        // which is the one to come back to.
        match_loop.saved_timer_speed = timer.speed;
        timer.speed = PHASE_SKIP_SPEED;
    }
    platform::pause_game_timer(&timer);
    match_flags() &= ~CLEARED_AT_START;
    // A closed window ends the match as the front end's leaving does, so the front end can quit.
    while ((match_flags() & LEAVE_BITS) == 0) {
        if (base::quit_flag != 0) {
            match_flags() |= match::MATCH_FLAG_LEAVE_ABANDON;
            break;
        }
        render_match_frame();
        if (software())
            platform::flip_screen();
        platform::run_match_input_frame();
        platform::run_game_timer(&timer);
    }
    if ((match_flags() & match::MATCH_FLAG_LEAVE_ABANDON) != 0)
        match::match_state.globals.match_exit_code = 0;
    trace_match_standing(
        ("match off, exit code " + std::to_string(match::match_state.globals.match_exit_code)).c_str());
    update_crowd_noise(-1);
    silence_commentary();
    free_match_resources();
    if (!software()) {
        // A closed window ends the loop without waiting for a view still closing or opening: that
        // transition ends here, or its stopwatch would outlive the match.
        hwdisplay::finish_view_transition();
        hwdisplay::restore_transition_viewport();
    }
}

void render_match_frame() {
    match::match_state.clock.tick_length = static_cast<uint16_t>(match::match_frame_timer().ticks);
    note_frame_step("update_hud_frame");
    update_hud_frame();
    if (!match::fade_pending() || match_loop.leaving_match != 0) {
        note_frame_step("refresh_actor_render_state");
        refresh_actor_render_state();
    }
    if (!software()) {
        render_match_frame_hw();
        return;
    }
    if (match::fade_pending() && match_loop.leaving_match == 0)
        return;

    // In a run that reads no picture the frame is not drawn; what it does besides drawing is done all
    // the same.
    const bool seen = platform::pictures_read();
    host::Surface* page = platform::display_state.back_surface;
    int32_t pitch = 0;
    uint8_t* screen = seen ? lock_page(page, &pitch) : nullptr;
    if (screen != nullptr) {
        draw_ground(screen);
        draw_actor_shadows(screen);
        if (camera_type == 3 || camera_type == 8) {
            note_frame_step("draw_carrier_arrows");
            draw_carrier_arrows(screen);
        }
        if (match::match_state.phase == PHASE_SET_PLAY)
            draw_set_play_rings(screen);
        note_frame_step("draw_ground_markers");
        draw_ground_markers(screen);
        draw_sky(screen);
        unlock_page(page, screen);
    }
    if (seen) {
        const int scene = platform::begin_mesh_scene();
        draw_meshes();
        note_frame_step("draw_players");
        draw_players();
        if (scene != 0)
            platform::end_mesh_scene();
    } else {
        queue_players();
        matchdisplay::discard_depth_list();
    }

    if (match_loop.kick_meter_active != 0)
        advance_kick_meter();
    if (screen != nullptr) {
        if (uint8_t* strip = lock_page(page, &pitch)) {
            draw_kick_meter_strip(strip, pitch,
                                  static_cast<int32_t>(std::lround(match_loop.kick_meter_value)));
            unlock_page(page, strip);
        }
    }
    if (replay_viewing == 0) {
        note_frame_step("draw_hud");
        draw_hud();
    }
    note_frame_step("draw_player_markers");
    draw_player_markers();
    if (replay_viewing != 0 || replay_panel_up != 0) {
        note_frame_step("draw_replay_panel");
        draw_replay_panel();
    }
    if (match_loop.hold_frame != 0)
        queue_pause_sign();
    watch_toggle_key(KEY_RADAR, match_loop.radar_key_armed, is_alpha_radar_visible);
    uint32_t logos = matchdisplay::do_pitch_logos;
    watch_toggle_key(KEY_LOGOS, match_loop.logo_key_armed, logos);
    matchdisplay::do_pitch_logos = static_cast<uint8_t>(logos);
    if (is_alpha_radar_visible != 0 && seen) {
        note_frame_step("draw_radar");
        draw_radar();
    }
    draw_kick_aim_panel();
    if (kick_aim_active())
        draw_kick_aim_panel();
    gfx2d::render_draw_lists();
    if (kick_aim_active()) {
        note_frame_step("draw_kick_power_bar");
        draw_kick_power_bar();
    }
    update_screenshot();
}

void draw_kick_meter_strip(uint8_t* screen, int32_t pitch, int32_t value) {
    constexpr int32_t LEFT = 160;
    constexpr int32_t TOP = 450;
    constexpr int32_t WIDTH = 320;
    constexpr int32_t HEIGHT = 15;
    const int32_t filled = std::clamp(static_cast<int32_t>(std::lround(value * 1.6)), 0, WIDTH);
    for (int32_t row = 0; row < HEIGHT; ++row) {
        uint8_t* line = screen + static_cast<ptrdiff_t>(TOP + row) * pitch + LEFT;
        for (int32_t i = 0; i < WIDTH; ++i) {
            // The ramp grows from the strip's right end.
            const int32_t from_right = WIDTH - 1 - i;
            line[i] = from_right < filled ? static_cast<uint8_t>(239 - from_right / 20) : uint8_t{223};
        }
    }
}

void draw_kick_aim_panel() {
    namespace pieces = data_set::panel_pieces;
    const KickMeter& meter = hud_state.kick_meter;
    // The score panel slides from -80 (hidden) to 0: followed below 0 it would lift the gauge into the
    // pitch whenever the panel is away, so the gauge stays on its line.
    const int32_t offset = hud_state.score_panel.offset < 0 ? 0 : hud_state.score_panel.offset;
    if (kick_aim_active()) {
        queue_panel_sprite(pieces::GAUGE_ONE_LEFT, 169, offset + 448, 288, PANEL_DEPTH, 256);
        queue_panel_sprite(pieces::GAUGE_ONE_RIGHT, 329, offset + 448, 288, PANEL_DEPTH, 256);
        const double power = meter.mode == -2 ? meter.stored_power : meter.value;
        double v = power / (meter.maximum + 0.00001) * 100;
        const int32_t percentage = std::clamp(teams::match_settings.player_ai_percentage, 10, 100);
        v = 100 - v * (percentage * 0.01);
        const int32_t n = static_cast<int32_t>(std::lround(v * 0.32));
        queue_panel_sprite(pieces::NEEDLE_LEFT, 197 - n, offset + 448, 32, PANEL_DEPTH, 256);
        queue_panel_sprite(pieces::NEEDLE_RIGHT, 197 + n, offset + 448, 32, PANEL_DEPTH, 256);
        const auto slider =
            static_cast<int32_t>(meter.aim_distance / (meter.maximum + 0.1) * 100 * 2.4 + 233 - 2);
        queue_panel_sprite(pieces::SLIDER, slider, offset + 448, 32, PANEL_DEPTH, 256);
        queue_panel_sprite(pieces::FRAME_LEFT, 160, offset + 440, 32, PANEL_DEPTH, 256);
        queue_panel_sprite(pieces::FRAME_RIGHT, 320, offset + 440, 32, PANEL_DEPTH, 256);
        if (!software())
            queue_hw_kick_power_bar();
    }
    if (match_loop.hold_frame != 0)
        queue_pause_sign();
    if (match_loop.kick_meter_active != 0)
        advance_kick_meter();
}

void draw_player_markers() {
    const match::MatchState& state = match::match_state;
    // No names over a view that a phase skip closes.
    if (state.phase == PHASE_START_OF_PLAY || match::fade_pending())
        return;
    if (state.phase == PHASE_TEAMS_OUT &&
        (state.teams[0].team_auto_byte == 0 || state.teams[1].team_auto_byte == 0))
        return;
    const int32_t per_team = state.globals.player_count_per_team;
    for (int32_t t = 0; t < match::TEAM_COUNT; ++t) {
        const uint32_t mode = match::team_options[t].displayed_player_name_state;
        for (int32_t slot = 0; slot < per_team && slot < match::TEAM_SLOTS; ++slot) {
            const match::MatchPlayer& player = state.teams[t].players[slot].player;
            const match::PlayerRef ref = match::ref_of(player);
            bool shown = false;
            switch (mode) {
            case 1:
                shown = true;
                break;
            case 2:
                shown = player.off_field == 0 && player.controller != 0;
                break;
            case 3:
                shown = ref == state.roles.ball_carrier;
                break;
            default:
                break;
            }
            if (replay_viewing != 0 && replay_marked_mode == 1 && replay_target_kind == 1 &&
                ref == replay_target)
                shown = true;
            if (!shown)
                continue;
            const teams::PlayerRecord* record = teams::player_record(player.record);
            int32_t x = 0;
            int32_t y = 0;
            if (record == nullptr || !project_actor_point(player, &x, &y))
                continue;
            char name[teams::PLAYER_NAME_BYTES + 1] = {};
            std::memcpy(name, record->bytes, teams::PLAYER_NAME_BYTES);
            gfx2d::print_string(name, x, y, MARKER_FONT, 0);
        }
    }
}

void hold_frame_loop() {
    if (match_loop.leaving_match != 0 || match_loop.quit_pending != 0 || match::fade_pending())
        return;
    if (!key_down(KEY_HOLD) || modifier_down())
        return;
    match_loop.hold_frame = 1;
    host::trace("hold frame");
    replay_panel_up = 1; // the cursor, over the held frame
    silence_commentary();
    update_crowd_noise(-1);
    // Held down, then pressed again, then let go; a closed window ends the hold too.
    for (int stage = 0; stage < 3 && base::quit_flag == 0;) {
        platform::keyboard_match_input();
        const bool down = key_down(KEY_HOLD);
        if ((stage == 0 && !down) || (stage == 1 && down) || (stage == 2 && !down)) {
            ++stage;
            continue;
        }
        render_match_frame();
        if (software())
            platform::flip_screen();
    }
    match_loop.hold_frame = 0;
    host::trace("hold frame ends");
    replay_panel_up = 0;
    update_crowd_noise(3);
    match::match_frame_timer().last = host::clock_ms();
}

void fade_in_after_phase_change() {
    // On the hardware display a leave or a period end closes the view through a transition of ours: a skip
    // started then would take the view over and lose where that transition leads. (The tick calls this
    // only while no leave is pending.)
    if (match::fade_pending() || (!software() && hw_transitions.running != 0))
        return;
    const match::MatchState& state = match::match_state;
    bool human = false;
    for (const match::MatchTeam& team : state.teams)
        human = human || team.controller_count != 0;
    switch (state.phase) {
    case 19:
        if (human && human_button_pressed())
            start_phase_skip(11);
        break;
    case 37:
        if (human && human_button_pressed())
            start_phase_skip(39);
        break;
    case 47:
        if (human && human_button_pressed())
            start_phase_skip(57);
        break;
    case 21:
        if (state.globals.stoppage_countdown < 60)
            start_phase_skip(11);
        break;
    default:
        break;
    }
}

void fade_for_phase_change() {
    if (!match::fade_pending())
        return;
    if (match::match_state.phase != match::phase_fade.fade_target && !toss_waits_for_human()) {
        // The period break's skip runs through the next period's set-up, which gives the match its speed
        // from the settings again: that is the speed to come back to, and the skip goes on fast rather
        // than walking the umpire back to the centre in the dark.
        platform::FrameTimer& timer = match::match_frame_timer();
        if (timer.speed != PHASE_SKIP_SPEED) {
            match_loop.saved_timer_speed = timer.speed;
            timer.speed = PHASE_SKIP_SPEED;
        }
        return;
    }
    match::phase_fade.fade_target = match::NO_FADE;
    host::trace(("phase skip ends at " + std::to_string(match::match_state.phase)).c_str());
    match::match_frame_timer().speed = match_loop.saved_timer_speed;
    match_loop.ending_transition = 0;
    match_loop.leaving_match = 0;
    if (software())
        gfx2d::fade_palette(0, 255, match_palette, FADE_STEP);
    else
        start_end_transition(0);
    allow_commentary();
}

void update_phase_crowd_hooks() {
    const match::MatchState& state = match::match_state;
    const bool quiet = (state.phase == 16 && state.globals.stoppage_countdown == 0) || state.phase == 17;
    if (!quiet)
        return;
    clear_caption();
    hud_state.kick_meter.on = 0;
    update_crowd_noise(-1);
    silence_commentary();
}

uint8_t* lock_back_page(int32_t* pitch) {
    return lock_page(platform::display_state.back_surface, pitch);
}
void unlock_back_page(uint8_t* pixels) {
    if (platform::display_state.back_surface != nullptr)
        unlock_page(platform::display_state.back_surface, pixels);
}

} // namespace orb::presentation
