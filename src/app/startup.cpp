/*
 * Takes the process from entry to exit: WinMain reads the switches, opens the display, then
 * initialises, runs and shuts down the game before ending the process. The stages share two
 * structures, `switches` and `app_description`. The command line is read before the movie and the
 * display, because it decides both. start_hardware_display sets hardware_mode and replaces the
 * window, so it has to come before initialise_game, which hands that window to the input code;
 * loading, freeing and teardown then branch on hardware_mode. The remaining routines are separate
 * helpers for match defaults, installation checks and map co-ordinates.
 */
#include "app/startup.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/layers.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "base/language.h"
#include "cmn/initlib.h"
#include "frontend/flow.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/screen.h"
#include "gfx2d/trig.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/paths.h"
#include "host/process.h"
#include "hwdisplay/services.h"
#include "match/field.h"
#include "match/interchange.h"
#include "match/maths.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/tick.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/display_meshes.h"
#include "matchdisplay/kit_sprites.h"
#include "matchdisplay/pitch_textures.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/input_record.h"
#include "platform/mesh_device.h"
#include "platform/pump.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/skeleton.h"
#include "players/team_ai_phases.h"
#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/player_drawing.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"
#include "teams/team_database.h"
#include "win/movie_play.h"

namespace orb::app {

using base::ALREADY_RUNNING_TEXT;
using base::APP_CLASS_NAME;
using base::app_description;
using base::APP_TITLE;
using base::AppDescription;
using base::DEVICE_CONFIG_FILE;
using base::fatal_error_detail;
using base::free_memory;
using base::pump_messages_per_block;
using base::release_tracked_table;
using base::Switches;
using base::switches;

namespace {

// Copies text into a fixed field, cutting what does not fit.
template <size_t N> void copy_field(char (&field)[N], const char* text) {
    // Writes at most N - 1 characters and a terminator. Passing the text through "%s" keeps a
    // percent sign in a path or command line from being read as a format.
    std::snprintf(field, N, "%s", text != nullptr ? text : "");
}

// Acts on one switch word (already upper-cased); false when the word names no switch.
bool apply_switch(const std::string& word) {
    // Whole words are compared, so "DEBUGX" matches nothing. SW and HW write the same flag, so the
    // later of the two on the command line wins; 3D has a flag of its own and only records the
    // request.
    if (word == "NE" || word == "NONEXCLUSIVE") {
        switches.exclusive_mode = 0;
    } else if (word == "NF" || word == "NOFLIP") {
        switches.flip_pages = 0;
    } else if (word == "D" || word == "DEBUG") {
        switches.debug_mode = 1;
    } else if (word == "SW" || word == "SOFTWARE") {
        switches.software_display_requested = 1;
    } else if (word == "HW" || word == "HARDWARE") {
        switches.software_display_requested = 0;
    } else if (word == "3D") {
        switches.hardware_display_requested = 1;
    } else if (word == "NM" || word == "NOMOVIE") {
        switches.movie_enabled = 0;
    } else if (word == "MIS" || word == "MOVIEINSOFT") {
        switches.movie_in_software = 1;
    } else if (word == "RS" || word == "RESET") {
        // A missing file is no error.
        unlink(host::user_file_path(DEVICE_CONFIG_FILE).c_str());
    } else {
        return false;
    }
    return true;
}

// a - b and a + b as the 32-bit machine words they are, wrapping instead of overflowing.
int32_t wrapped_difference(int32_t a, int32_t b) {
    // Unsigned arithmetic is taken modulo 2^32, where signed overflow would be undefined:
    // 2147483647 - (-1) gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapped_sum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

// Needed when start-up state is used more than once in a process: parse_command_line sets only
// exclusive_mode and flip_pages afresh, so the other switches would otherwise carry over.
void reset_startup_state() {
    switches = Switches{};
    app_description = AppDescription{};
}

void WinMain(platform::InstanceHandle instance, const char* module_path, const char* command_line,
             int show_command) {
    connect_layers();
    host::trace("single_instance_check");
    // Tested before COM is initialised or a window is made, so a second copy can leave with code 1
    // and has neither to undo.
    if (host::instance_running(APP_CLASS_NAME, APP_TITLE)) {
        host::message_box(APP_TITLE, ALREADY_RUNNING_TEXT, host::MB_ICONHAND);
        host::exit_process(1);
    }
    if (host::initialise_com() < 0)
        fatal_error_detail(0, 0, "WinMain: CoInitialize failed", 0);

    // "/games/orb/play" gives the name "play" and the directory "/games/orb". A path with no
    // slash, or with nothing after its last slash, is kept whole as the name. The directory is
    // empty when there is no slash, and also for "/play".
    const std::string path = module_path != nullptr ? module_path : "";
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size())
        copy_field(app_description.module_name, path.c_str() + slash + 1);
    else
        copy_field(app_description.module_name, path.c_str());
    copy_field(app_description.module_directory,
               slash == std::string::npos ? "" : path.substr(0, slash).c_str());
    copy_field(app_description.command_line, command_line);
    app_description.instance = instance;

    host::trace("describe_application");
    describe_application(&app_description);
    host::trace("parse_command_line");
    // The result is not used: an unknown word ends the parsing, and start-up goes on with the
    // switches read before it.
    parse_command_line(command_line);

    // The /d switch shows the library's mono console on standard error once the library starts.
    cmn::libraryconfig().debugconsole = switches.debug_mode != 0 ? 1 : 0;
    if (switches.movie_enabled != 0) {
        host::trace("play_movie");
        win::play_movie(platform::resolve_data_path("fmv\\orb99.mad"), nullptr, switches.movie_in_software, 0,
                        0);
    }
    host::trace("set_screen_format");
    gfx2d::set_screen_format(0, 0);
    host::trace("create_main_window");
    if (platform::create_main_window(&app_description.window, instance) == 0)
        fatal_error_detail(0, 0, "WinMain: create_main_window failed", 0);
    pre_display_hook();
    host::trace("initialise_windows");
    if (platform::initialise_windows(app_description.window, instance, show_command, 0, 0) == 0)
        fatal_error_detail(0, 0, "WinMain: initialise_windows failed", 0);
    // Cleared before the test below because start_hardware_display is what sets both to 1. Later
    // stages look at hardware_mode, not at the request.
    switches.hardware_mode = 0;
    switches.hardware_sprite_mode = 0;
    platform::disable_screen_saver();
    if (switches.hardware_display_requested != 0) {
        host::trace("start_hardware_display");
        start_hardware_display();
    }

    initialise_game(&app_description);
    run_game(&app_description);
    shutdown_game(&app_description);
    close_game(&app_description);

    // In hardware mode the exit program has to be handed over as a callback before
    // shutdown_platform, which calls destroy_main_window_and_exit. Otherwise it is started here
    // directly.
    if (switches.hardware_mode != 0)
        hwdisplay::set_hw_exit_callback(start_exit_program);
    else
        start_exit_program();
    shutdown_platform();
    host::trace("exit");
    host::exit_process(0);
}

// Also clears the match state block and seeds the random numbers, so it has to run before any
// match state that is meant to last is written.
int describe_application(AppDescription* description) {
    switches.window_keys_enabled = 1;
    match::clear_match_state_block();
    match::seed_random();
    copy_field(description->class_name, APP_CLASS_NAME);
    copy_field(description->title, APP_TITLE);
    description->icon_id = 101;
    hwdisplay::set_compressed_textures(1);
    return 1;
}

// Returns 1 when the line is used up and 0 at the first unknown word; switches applied before that
// word stay applied. The two defaults are set ahead of the empty test, so they hold with no
// command line too.
int parse_command_line(const char* text) {
    switches.exclusive_mode = 1;
    switches.flip_pages = 1;
    if (text == nullptr || text[0] == '\0')
        return 1;
    const std::string line = text;
    size_t position = 0;
    for (;;) {
        // The first "/" of the rest wins; a "-" is looked for only when no "/" is left.
        size_t marker = line.find('/', position);
        // The order of the markers matters: in "/nf -d" both switches are applied, but in "-d /nf"
        // the "/" is found first, so the text before it is passed over and only NF is applied.
        if (marker == std::string::npos)
            marker = line.find('-', position);
        if (marker == std::string::npos)
            return 1;
        // Only a blank ends a word, so "/nf/3d" is read as the single word "NF/3D", which names no
        // switch.
        const size_t blank = line.find(' ', marker + 1);
        std::string word =
            line.substr(marker + 1, blank == std::string::npos ? std::string::npos : blank - marker - 1);
        // The cut cannot turn an unknown word into a known one, since the longest switch,
        // NONEXCLUSIVE, has twelve letters.
        if (word.size() > 255)
            word.resize(255);
        // toupper is undefined for negative values other than EOF, which a plain char can hold,
        // hence the step through unsigned char.
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!apply_switch(word))
            return 0;
        if (blank == std::string::npos)
            return 1;
        // May equal the line's length when the line ends in a blank; both searches then find
        // nothing and the loop returns 1.
        position = blank + 1;
    }
}

// Needs the final window in the description and hardware_mode already settled. What is loaded here
// is freed by shutdown_game, so a new resource needs a matching release there.
int initialise_game(AppDescription* description) {
    host::trace("initialise_game");
    host::show_cursor(false);
    host::trace("initialise_directsound");
    platform::initialise_directsound();
    platform::input_recording.input_record_mode = platform::INPUT_RECORD_OFF;
    host::trace("init_frame_timer");
    // Hands over the address of the shared match timer, the same object whose `now`
    // restart_frame_clock sets.
    platform::init_frame_timer(62, 0, &match::match_frame_timer(), match::match_update, 0);
    host::trace("initialise_mouse");
    platform::initialise_mouse(nullptr);
    host::trace("initialise_input");
    platform::initialise_input(description->instance, description->window);
    host::trace("build_sin_cos_tables");
    gfx2d::build_sin_cos_tables();
    host::trace("build_field_tables");
    match::build_field_tables();
    host::trace("load_gen_sprites");
    presentation::load_gen_sprites();
    if (switches.hardware_mode != 0)
        hwdisplay::load_hw_models();
    host::trace("load_player_model");
    players::load_player_model();
    host::trace("load_player_anims");
    players::load_player_anims();
    host::trace("build_action_anim_tables");
    players::build_action_anim_tables();
    return 1;
}

// Holds the program until the front end returns; that return is what starts the shutdown.
int run_game(AppDescription* /*description*/) {
    host::trace("run_front_end");
    frontend::run_front_end();
    return 1;
}

// Tests hardware_mode just as initialise_game does, so the flag must not change between the two or
// the hardware models would be left loaded, or freed without having been loaded.
int shutdown_game(AppDescription* /*description*/) {
    host::trace("shutdown_game");
    if (switches.hardware_mode != 0)
        hwdisplay::free_hw_models();
    host::trace("free_player_model");
    players::free_player_model();
    host::trace("free_player_anims");
    players::free_player_anims();
    host::trace("free_replay_buffer");
    presentation::free_replay_buffer();
    host::trace("shutdown_input");
    platform::shutdown_input();
    host::trace("release_directsound");
    platform::release_directsound();
    return 1;
}

int close_game(AppDescription* /*description*/) {
    return 1;
}

// WinMain calls this after the window is created and before initialise_windows.
void pre_display_hook() {}

int ready_stage(AppDescription* /*description*/) {
    return 1;
}

// Runs after shutdown_game, so the game's own frees come before the tracked table is released.
void shutdown_platform() {
    host::trace("shutdown_platform");
    if (switches.hardware_mode != 0) {
        hwdisplay::destroy_all_texture_anims();
        hwdisplay::free_texture_anim_textures();
    }
    host::trace("stop_cd_music");
    presentation::stop_cd_music();
    host::trace("release_tracked_table");
    release_tracked_table();
    host::trace("uninitialise_com");
    host::uninitialise_com();
    if (switches.hardware_mode != 0)
        hwdisplay::destroy_main_window_and_exit();
    host::trace("release_display_objects");
    platform::release_display_objects();
    // The pointer is cleared after the release, so a second call does not release the viewport
    // twice.
    if (platform::mesh_display.viewport != nullptr) {
        platform::mesh_display.viewport->release();
        platform::mesh_display.viewport = nullptr;
    }
    platform::mesh_display.view_ready = 0;
}

// Follows the movie switch: with NM or NOMOVIE on the command line nothing is started at exit.
void start_exit_program() {
    if (switches.movie_enabled == 0)
        return;
    host::trace("start_exit_program");
    // Relative to the program's directory; a missing program is ignored.
    host::start_detached(host::resolve_path("fmv\\sc.exe"));
}

// The last argument is exclusive_mode inverted: 1 when exclusive mode is off.
void start_hardware_display() {
    hwdisplay::setup_hw_display(0, 0, 0, switches.exclusive_mode == 0 ? 1 : 0);
    hwdisplay::allow_bilinear_filter(1);
    // Replaces the window made by create_main_window, so that input is later attached to the
    // hardware display's window.
    app_description.window = hwdisplay::get_hw_window();
    gfx2d::screen_info.display_mode_index = 1;
    switches.hardware_mode = 1;
    // The sprite sets, the draw lists and the text then take their hardware forms.
    switches.hardware_sprite_mode = 1;
    hwdisplay::set_hw_message_hook(platform::game_message_hook);
}

void reset_match_defaults() {
    presentation::resize_replay_buffer(3528000);
    // Gives each club its own place, from 1 for entry 0 to 16 for entry 15.
    for (int entry = 0; entry < 16; ++entry)
        match::club_standing[entry] = static_cast<int8_t>(entry + 1);
    for (auto& team : match::team_option_bytes)
        for (uint8_t& option : team)
            option = 1;
    teams::use_builtin_teams();
    match::reset_interchange();
    base::load_language_file();
    base::set_language(0);
    frontend::select_front_end_fonts();
    gfx2d::free_all_fonts();
    // All controllers are set to side 0 first and the keyboard to -1 afterwards; in the other
    // order the loop would overwrite the keyboard's side.
    for (int record = 0; record < platform::CONTROLLER_COUNT; ++record)
        platform::set_controller_side(record, 0);
    platform::set_controller_side(platform::keyboard_controller_index(), -1);
}

// The clock is read last, so the time the first call takes falls before the new `now`.
void restart_frame_clock() {
    pump_messages_per_block(0);
    match::match_frame_timer().now = host::clock_ms();
}

void check_physical_memory() {
    // The result of the memory check does not matter: commentary is switched off either way.
    presentation::commentary_enabled = 0;
}

// The pieces join to C:\orb99\post_install_quit.exe before the path is resolved; 1 means the
// program was started.
int run_post_install_program() {
    char program[256];
    std::snprintf(program, sizeof program, "%s\\%s.exe", "\\orb99", "post_install_quit");
    return host::start_detached(host::resolve_path(std::string("C:") + program)) ? 1 : 0;
}

int typical_install_present() {
    return platform::file_exists(platform::cd_path("typical_install.caz")) ? 1 : 0;
}

// For a = 30000 and b = -10000 the difference 40000 wraps to -25536, so x is -1596 + 1544 = -52;
// the sum 20000 gives y = 472 - 312 = 160. The divisions round towards zero.
MapPoint map_point_16(int32_t a, int32_t b) {
    const auto difference = static_cast<int16_t>(wrapped_difference(a, b));
    const auto sum = static_cast<int16_t>(wrapped_sum(a, b));
    return {difference / 16 + 1544, 472 - sum / 64};
}

// Twice the divisors, so offsets from (1544, 472) are halved: a = 1600, b = 0 gives (1594, 460),
// where map_point_16 gives (1644, 447).
MapPoint map_point_16_half(int32_t a, int32_t b) {
    const auto difference = static_cast<int16_t>(wrapped_difference(a, b));
    const auto sum = static_cast<int16_t>(wrapped_sum(a, b));
    return {difference / 32 + 1544, 472 - sum / 128};
}

// Without the cut to 16 bits, 30000 and -10000 keep their difference of 40000 and give (4044,
// 160).
MapPoint map_point_32(int32_t a, int32_t b) {
    return {wrapped_difference(a, b) / 16 + 1544, 472 - wrapped_sum(a, b) / 64};
}

// The same inputs, 30000 and -10000, give 1250 + 1544 = 2794 and 472 - 156 = 316.
MapPoint map_point_32_half(int32_t a, int32_t b) {
    return {wrapped_difference(a, b) / 32 + 1544, 472 - wrapped_sum(a, b) / 128};
}

} // namespace orb::app
