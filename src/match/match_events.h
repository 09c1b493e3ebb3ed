// What the match's rules and the players tell the world around them: the commentary and the sounds they
// start, the captions and the kick gauge, the camera requests, the loop's per-tick steps and replays, and
// the display resources a match sets up. The rules call through these tables and never see who answers;
// whoever shows and sounds the match fills them in at start-up (and so does every test and tool that runs
// the rules with the presentation). A table nobody filled does nothing and answers 0.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

struct CameraState;

// What an empty entry of a table is: a function that does nothing and answers 0.
template <typename R, typename... A> R answer_nothing(A...) {
    return R();
}
struct Nothing {
    template <typename R, typename... A> using Function = R (*)(A...);
    template <typename R, typename... A> constexpr operator Function<R, A...>() const {
        return &answer_nothing<R, A...>;
    }
};
inline constexpr Nothing nothing{};

struct CommentaryEvents {
    // Event -1 says nothing, -2 speaks the waiting event, -3 stops the phrase, -4 an exclamation.
    void (*play_commentary)(int32_t event, int32_t team_a, int32_t player_a, int32_t team_b, int32_t player_b,
                            int32_t urgency) = nothing;
    void (*silence_commentary)() = nothing;
    void (*allow_commentary)() = nothing;
    int (*commentary_is_speaking)() = nothing;
    int32_t (*commentary_time_left)() = nothing;
    void (*swap_name_sample_slots)(int32_t team, int32_t position_a, int32_t position_b) = nothing;
    int32_t (*find_name_sample_slot)(int32_t club, int32_t number) = nothing;
    void (*stamp_commentary_time)() = nothing;
    void (*say_listed_filler)() = nothing;
    void (*say_if_quiet)(int32_t group) = nothing;
    void (*reset_commentary_state)() = nothing;
    void (*update_commentary)() = nothing;
    void (*comment_on_match_state)() = nothing;
    int (*load_commentary)() = nothing;
};
extern CommentaryEvents commentary_events;

struct SoundEvents {
    void (*play_sfx)(int32_t index, int32_t rate, int32_t volume) = nothing;
    void (*schedule_sfx)(int32_t index, int32_t rate, int32_t volume, int32_t delay) = nothing;
    void (*update_delayed_sfx)() = nothing;
    int (*load_sfx)() = nothing;
    // Codes 0 (a cheer), 2 (a boo), 5 (a chant), 3 (start or resume), -1 (stop), -3 (the tick).
    void (*update_crowd_noise)(int32_t code) = nothing;
    void (*crowd_react)(int32_t kind, int32_t flag) = nothing;
    int (*load_crowd_sounds)() = nothing;
};
extern SoundEvents sound_events;

struct HudEvents {
    // 1 when the caption started, 0 when one was already showing.
    int (*start_caption)(int32_t ticks) = nothing;
    int (*start_caption_held)(int32_t ticks) = nothing;
    void (*clear_caption)() = nothing;
    void (*build_caption_text)(const uint16_t* words, char* out) = nothing;
    void (*append_caption_word)(char* text, const char* word) = nothing;
    void (*number_to_text)(int32_t n, char* out) = nothing;
    void (*set_message_line)(int32_t x, int32_t y, const char* text, int32_t n) = nothing;
    void (*show_message)(const char* text) = nothing;
    void (*stop_kick_power)() = nothing;
    void (*start_kick_power)(const MatchPlayer& kicker) = nothing;
    void (*start_kick_power_stage2)(int32_t ticks) = nothing;
    void (*show_score_panel)() = nothing;
    void (*empty_hud_hook)() = nothing;
};
extern HudEvents hud_events;

struct CameraEvents {
    void (*request_player_camera)(PlayerRef actor, int32_t hold) = nothing;
    void (*request_stoppage_camera)(int32_t x, int32_t height, int32_t z, double fov, int32_t type) = nothing;
    void (*set_camera_target_point)(int32_t x, int32_t height, int32_t z, double fov) = nothing;
    void (*set_camera_look_point)(int32_t x, int32_t height, int32_t z, double speed_x, double speed_height,
                                  double speed_z) = nothing;
    void (*select_camera_from_keys)() = nothing;
    void (*reset_camera_type)(int32_t type) = nothing;
    void (*release_rules_camera)() = nothing;
    void (*init_cameras)() = nothing;
    void (*update_demo_camera)() = nothing;
    void (*update_camera_request)() = nothing;
    void (*update_camera)() = nothing;
    void (*set_camera_look_at)(CameraState& camera, double x, double height, double z) = nothing;
    void (*set_camera_eye)(CameraState& camera, double x, double height, double z) = nothing;
    void (*set_all_camera_targets)(int32_t x, int32_t height, int32_t z) = nothing;
};
extern CameraEvents camera_events;

// The match loop's steps the tick runs, the replay's recording and playback, and the view transitions.
struct LoopEvents {
    void (*hold_frame_loop)() = nothing;
    void (*fade_for_phase_change)() = nothing;
    void (*fade_in_after_phase_change)() = nothing;
    void (*update_phase_crowd_hooks)() = nothing;
    void (*start_quit_transition)(int32_t kind, int32_t milliseconds, int32_t word) = nothing;
    // Non-zero while a view transition of the hardware display runs.
    int (*view_transition_active)() = nothing;
    void (*set_hw_forced_aspect)(float forced_aspect) = nothing;
    void (*step_replay)() = nothing;
    void (*record_replay_frame)(int32_t tick_number) = nothing;
    void (*enter_replay)() = nothing;
    void (*clear_replay_buffer)() = nothing;
};
extern LoopEvents loop_events;

// The display resources of a match, each step as the set-up takes it, and the 3D scene's phase objects.
struct DisplayEvents {
    void (*load_grass_textures)() = nothing;
    void (*load_pitch_logos)() = nothing;
    void (*select_sky_texture)() = nothing;
    void (*init_sw_display)(const char* file_name, uint32_t surface, int32_t ball_set) = nothing;
    int32_t (*load_panels)() = nothing;
    void (*load_team_sprites)() = nothing;
    void (*load_power_bars)() = nothing;
    void (*setup_match_display)(const char* palette_name) = nothing;
    // The match palette the display set up (256 entries of 6-bit red, green, blue).
    const uint8_t* (*match_palette)() = nothing;
    void (*load_shadow_texture)(const char* name) = nothing;
    void (*begin_mesh_render_states)() = nothing;
    // The display meshes with the sky picture; non-zero when loaded.
    int (*load_sky_meshes)() = nothing;
    void (*load_match_fonts)() = nothing;
    void (*choose_stadium_textures)() = nothing;
    void (*set_default_render_states)() = nothing;
    void (*load_sky_and_pitch)() = nothing;
    // One reference of the current ground texture goes; its slot stays.
    void (*release_ground_texture)() = nothing;
    void (*load_stadium)() = nothing;
    void (*create_record_model)(int32_t record, int32_t level, int32_t body, int32_t head, const char* folder,
                                const char* const* option_names, int32_t option_count) = nothing;
    // The opening frames of the ground alone, until the tile animation has run.
    void (*run_hw_intro)() = nothing;
    // Each frame texture of sprite set 0 gains a reference.
    void (*reference_sprite_textures)() = nothing;
    void (*reset_phase_object)() = nothing;
    void (*drop_last_texture_pass)() = nothing;
};
extern DisplayEvents display_events;

// Every table back to doing nothing (tests of the rules alone).
void reset_match_events();

} // namespace orb::match
