/*
 * Connects the match rules and the players' figures to the presentation and display routines
 * through tables of function pointers, so that those layers can call out without naming what
 * answers. One call assigns the tables for commentary, sound, HUD, cameras, the loop, the display
 * and the figures. Most entries point straight at a routine; small lambdas adapt the ones that
 * need fixed arguments or a value read at call time. The one routine with a body of its own here
 * plays the texture animation on the hardware display, and is reached through the display table
 * too.
 */
#include "presentation/match_events.h"

#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_instance.h"
#include "hwdisplay/services.h"
#include "hwdisplay/shadows.h"
#include "hwdisplay/texture_table.h"
#include "match/match_events.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/display_meshes.h"
#include "matchdisplay/kit_sprites.h"
#include "matchdisplay/pitch_textures.h"
#include "platform/display.h"
#include "platform/mesh_device.h"
#include "players/figure_events.h"
#include "presentation/cameras.h"
#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/hw_scene.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/player_drawing.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"

namespace orb::presentation {

namespace {

// Runs a small frame loop of its own and returns only once the texture animation's flag is set, so
// the caller waits for the whole animation.
void run_hw_intro() {
    // The leading -1, 0 is the same in the restart, start and destroy calls; change it in all
    // three together.
    hwdisplay::restart_texture_anim(-1, 0, 1, 12);
    hwdisplay::start_texture_anim(-1, 0);
    // The opening frames show the ground alone.
    hwdisplay::scene.markers_flag = 0;
    // The flag is tested after the flip, so at least one frame is shown even if it is already set.
    do {
        hwdisplay::hw_begin_scene();
        hwdisplay::prime_match_frame();
        hwdisplay::draw_texture_anims();
        hwdisplay::hw_end_scene();
        platform::flip_screen();
    } while (hwdisplay::get_texture_anim_flag() == 0);
    // Destroyed only after the loop, which draws the animation and polls its flag, and before the
    // textures are freed below.
    hwdisplay::destroy_texture_anim(-1, 0);
    hwdisplay::scene.markers_flag = 1;
    // The front end makes the tile textures again when it comes back.
    hwdisplay::free_texture_anim_textures();
}

} // namespace

// Each assignment replaces a whole table: an entry left out takes its default value instead of
// keeping an earlier one. Designated initialisers must also follow the order in which the table
// declares its members.
void install_match_events() {
    match::commentary_events = {
        .play_commentary = play_commentary,
        .silence_commentary = silence_commentary,
        .allow_commentary = allow_commentary,
        .commentary_is_speaking = commentary_is_speaking,
        .commentary_time_left = commentary_time_left,
        .swap_name_sample_slots = swap_name_sample_slots,
        .find_name_sample_slot = find_name_sample_slot,
        .stamp_commentary_time = stamp_commentary_time,
        .say_listed_filler = say_listed_filler,
        .say_if_quiet = say_if_quiet,
        .reset_commentary_state = reset_commentary_state,
        .update_commentary = update_commentary,
        .comment_on_match_state = comment_on_match_state,
        .load_commentary = load_commentary,
    };
    // Only loading goes through this table; free_match_resources calls the matching free routines
    // directly, and leaves the sounds loaded while match_paused is set.
    match::sound_events = {
        .play_sfx = play_sfx,
        .schedule_sfx = schedule_sfx,
        .update_delayed_sfx = update_delayed_sfx,
        .load_sfx = load_sfx,
        .update_crowd_noise = update_crowd_noise,
        .crowd_react = crowd_react,
        .load_crowd_sounds = load_crowd_sounds,
    };
    match::hud_events = {
        .start_caption = start_caption,
        .start_caption_held = start_caption_held,
        .clear_caption = clear_caption,
        .build_caption_text = build_caption_text,
        .append_caption_word = append_caption_word,
        .number_to_text = number_to_text,
        .set_message_line = set_message_line,
        .show_message = show_message,
        .stop_kick_power = stop_kick_power,
        .start_kick_power = start_kick_power,
        .start_kick_power_stage2 = start_kick_power_stage2,
        .show_score_panel = show_score_panel,
        .empty_hud_hook = empty_hud_hook,
    };
    match::camera_events = {
        .request_player_camera = request_player_camera,
        .request_stoppage_camera = request_stoppage_camera,
        .set_camera_target_point = set_camera_target_point,
        .set_camera_look_point = set_camera_look_point,
        .select_camera_from_keys = select_camera_from_keys,
        .reset_camera_type = reset_camera_type,
        .release_rules_camera = release_rules_camera,
        .init_cameras = init_cameras,
        .update_demo_camera = update_demo_camera,
        .update_camera_request = update_camera_request,
        .update_camera = update_camera,
        .set_camera_look_at = set_camera_look_at,
        .set_camera_eye = set_camera_eye,
        .set_all_camera_targets = set_all_camera_targets,
    };
    // The two fade entries work as a pair. With a human side in phase 19, a button press makes
    // fade_in_after_phase_change start a skip to phase 11; fade_for_phase_change then keeps the
    // timer fast until phase 11 comes, or a toss waits for a human, and restores the saved speed.
    match::loop_events = {
        .hold_frame_loop = hold_frame_loop,
        .fade_for_phase_change = fade_for_phase_change,
        .fade_in_after_phase_change = fade_in_after_phase_change,
        .update_phase_crowd_hooks = update_phase_crowd_hooks,
        .start_quit_transition = start_quit_transition,
        .view_transition_active = hwdisplay::view_transition_active,
        .set_hw_forced_aspect = hwdisplay::set_hw_forced_aspect,
        .step_replay = step_replay,
        .record_replay_frame = record_replay_frame,
        .enter_replay = enter_replay,
        .clear_replay_buffer = clear_replay_buffer,
    };
    // Holds entries for both displays.
    match::display_events = {
        .load_grass_textures = matchdisplay::load_grass_textures,
        .load_pitch_logos = matchdisplay::load_pitch_logos,
        .select_sky_texture = matchdisplay::select_sky_texture,
        .init_sw_display = matchdisplay::init_sw_display,
        .load_panels = load_panels,
        .load_team_sprites = matchdisplay::load_team_sprites,
        .load_power_bars = load_power_bars,
        .setup_match_display = setup_match_display,
        .match_palette = []() -> const uint8_t* { return match_palette; },
        .load_shadow_texture =
            [](const char* name) {
                // The caller gives only the name; the destinations are fixed here to the two
                // buffers that free_match_resources releases and nulls in software mode.
                matchdisplay::load_shadow_texture(name, &matchdisplay::shadow_texture,
                                                  &matchdisplay::shadow_alpha_table);
            },
        .begin_mesh_render_states = platform::begin_mesh_render_states,
        // The sky picture keeps the match palette: its colour map is not applied.
        .load_sky_meshes =
            []() {
                // sky_name is read when the entry is called, not when the table is filled, so it
                // must be set by then.
                return matchdisplay::load_display_meshes(nullptr, matchdisplay::display_meshes.sky_name,
                                                         &matchdisplay::display_meshes.sky_picture);
            },
        .load_match_fonts = load_match_fonts,
        .choose_stadium_textures = hwdisplay::choose_stadium_textures,
        .set_default_render_states = hwdisplay::set_default_render_states,
        .load_sky_and_pitch = hwdisplay::load_sky_and_pitch,
        // One reference goes; the slot stays for the next load of the same ground.
        .release_ground_texture = []() { hwdisplay::release_texture(hwdisplay::current_ground_texture, 0); },
        .load_stadium = hwdisplay::load_stadium,
        .create_record_model = hwdisplay::create_record_model,
        .run_hw_intro = run_hw_intro,
        .reference_sprite_textures = reference_hud_sprite_textures,
        .reset_phase_object = hwdisplay::reset_phase_object,
        .drop_last_texture_pass = hwdisplay::drop_last_texture_pass,
    };
    // meshes_unseen answers 1 when no picture is read, the case in which render_match_frame queues
    // the players and then discards the depth list.
    players::figure_events = {
        .copy_pose_to_batches = hwdisplay::copy_pose_to_batches,
        .cast_object_shadow = hwdisplay::cast_object_shadow,
        .apply_variant_counts = hwdisplay::apply_variant_counts,
        .sized_player_model =
            [](int32_t row, float* scale) {
                *scale = hwdisplay::model_table[row].scale;
                // The scale and the model come from the same row, which must be valid in both
                // tables.
                return hwdisplay::scene.table_models[row];
            },
        .meshes_unseen = [] { return platform::pictures_read() ? 0 : 1; },
    };
}

} // namespace orb::presentation
