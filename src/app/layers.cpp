/*
 * Joins the lower layers to the code above them by filling in the function tables and hooks those
 * layers own. connect_layers stores two settings appliers, a camera getter, a window hook and the
 * whole hardware display table; the other functions here are what it stores or what builds it.
 * When the settings store calls the appliers, they copy words from a settings block into the
 * variables that the sound, match and drawing code read.
 */
#include "app/layers.h"

#include <algorithm>
#include <cstdint>

#include "base/settings.h"
#include "hwdisplay/services.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/spans.h"
#include "platform/controllers.h"
#include "platform/hardware_display.h"
#include "platform/window.h"
#include "presentation/cameras.h"
#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/sfx.h"

namespace orb::app {
namespace {

namespace so = base::settings_offset;

// Wraps rather than saturates: 255 stays 255, 256 becomes 0 and 300 becomes 44.
uint8_t low_byte(uint32_t value) {
    return static_cast<uint8_t>(value);
}

// The three switches are passed on as whole words, while the volumes are cut to their low byte.
void apply_sound_settings(const base::SettingsBlock& block) {
    presentation::commentary_enabled = block.word(so::COMMENTARY);
    presentation::sfx_enabled = block.word(so::SFX);
    presentation::crowd_enabled = block.word(so::CROWD);
    presentation::commentary_volume = low_byte(block.word(so::COMMENTARY_VOLUME));
    presentation::sfx_volume = low_byte(block.word(so::SFX_VOLUME));
    presentation::crowd_volume = low_byte(block.word(so::CROWD_VOLUME));
}

// Reaches beyond the match options: pitch quality, pitch logos and the radar's visibility belong
// to the drawing code but come from the same block, so they change together with the match's own
// values.
void apply_match_settings(const base::SettingsBlock& block) {
    match::MatchOptions& options = match::match_state.options;
    options.quarter_length = block.word(so::QUARTER_LENGTH);
    options.weather_selection = low_byte(block.word(so::WEATHER_SELECTION));
    options.push_in_back_infringements = low_byte(block.word(so::PUSH_IN_BACK));
    options.turbo_mode = block.word(so::TURBO_MODE);
    matchdisplay::pitch_render_quality = low_byte(block.word(so::PITCH_RENDER_QUALITY));
    matchdisplay::do_pitch_logos = low_byte(block.word(so::PITCH_LOGOS));
    presentation::is_alpha_radar_visible = block.word(so::ALPHA_RADAR_VISIBLE);
    for (uint32_t team = 0; team < 2; ++team) {
        // The offsets name the first team's words; the second team's lie TEAM_STRIDE further on,
        // so the shift is 0 for team 0 and one stride for team 1.
        const uint32_t shift = team * so::TEAM_STRIDE;
        match::TeamOptions& team_options = match::team_options[team];
        team_options.auto_offload = low_byte(block.word(so::TEAM_AUTO_OFFLOAD + shift));
        team_options.auto_bounce = low_byte(block.word(so::TEAM_AUTO_BOUNCE + shift));
        team_options.can_intercept_circle = low_byte(block.word(so::TEAM_INTERCEPT_CIRCLE + shift));
        team_options.displayed_player_name_state = block.word(so::TEAM_NAME_STATE + shift);
        // Clamped as an unsigned word before it is narrowed: 0 becomes 1, and both 7 and
        // 0xFFFFFFFF become 3. Narrowing first would turn 256 into 0 and so give 1 instead of 3.
        team_options.men_controlled =
            static_cast<uint8_t>(std::clamp<uint32_t>(block.word(so::TEAM_OPTION_1496 + shift), 1, 3));
    }
}

// Builds the table by value, one entry per routine the platform layer may call. Most entries are
// the hardware display's functions as they stand; a lambda is used where the entry needs a
// different form, such as a function that reads a variable.
platform::HardwareDisplay hardware_display_routines() {
    namespace hw = hwdisplay;
    platform::HardwareDisplay d;
    d.flip_hw_screen = hw::flip_hw_screen;
    d.restore_hw_surfaces = hw::restore_hw_surfaces;
    d.restore_hw_textures = hw::restore_hw_textures;
    d.get_viewport_width = hw::get_viewport_width;
    d.get_viewport_height = hw::get_viewport_height;
    d.get_hw_screen_width = hw::get_hw_screen_width;
    d.get_hw_screen_height = hw::get_hw_screen_height;
    // Read through a function at each call, so a caller sees the current size; a number stored
    // here would stay as it was when the layers were connected.
    d.hw_display_width = [] { return hw::hw_display_size.width; };
    d.hw_display_height = [] { return hw::hw_display_size.height; };
    d.push_hw_camera = hw::push_hw_camera;
    d.pop_hw_camera = hw::pop_hw_camera;
    d.get_hw_text_flag = hw::get_hw_text_flag;
    d.draw_hw_text_list = hw::draw_hw_text_list;
    d.add_hw_font = [](const char* name) { return hw::add_hw_font(name); };
    d.set_hw_font_colour = hw::set_hw_font_colour;
    d.free_hw_font = hw::free_hw_font;
    d.get_hw_font_height = hw::get_hw_font_height;
    d.get_hw_glyph_width = hw::get_hw_glyph_width;
    // The body has no return, so callers of this entry get no result back from the draw.
    d.draw_hw_string_at = [](const char* text, float* xy, uint32_t clip, int32_t n) {
        hw::draw_hw_string_at(text, xy, clip, n);
    };
    d.get_texture_load_options = hw::get_texture_load_options;
    d.set_texture_load_options = hw::set_texture_load_options;
    d.load_texture = hw::load_texture;
    d.release_texture = hw::release_texture;
    d.select_texture = hw::select_texture;
    d.get_bilinear_filter = hw::get_bilinear_filter;
    d.set_bilinear_filter = hw::set_bilinear_filter;
    d.get_z_buffer = hw::get_z_buffer;
    d.set_z_buffer = hw::set_z_buffer;
    d.get_alpha_blend = hw::get_alpha_blend;
    d.set_alpha_blend = hw::set_alpha_blend;
    d.get_hw_spare_toggle = hw::get_hw_spare_toggle;
    d.set_hw_spare_toggle = hw::set_hw_spare_toggle;
    d.set_hw_vertex_array = hw::set_hw_vertex_array;
    d.set_hw_texcoord_array = hw::set_hw_texcoord_array;
    d.set_hw_colour_array = hw::set_hw_colour_array;
    d.draw_hw_triangles = hw::draw_hw_triangles;
    return d;
}

} // namespace

// Only stores the functions and runs none of them, so the variables behind the settings keep their
// values until the settings store calls its appliers.
void connect_layers() {
    // The settings store: the sound's and the match's own copies of the values.
    base::settings_appliers = {apply_sound_settings, apply_match_settings};
    // The controllers turn the keyboard's directions with the match camera.
    platform::controller_hooks.camera_yaw = [] { return presentation::camera_yaw; };
    // The game message hook tells the match loop of a finished CD track.
    platform::window_hooks.cd_track_ended = presentation::empty_match_hook;
    // The page flip, the pump and the 2D drawing reach the hardware display.
    platform::hardware_display = hardware_display_routines();
}

} // namespace orb::app
