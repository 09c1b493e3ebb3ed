/*
 * Carries the front end from start-up to exit as a chain of flows, where a flow is a plain
 * function that runs screens and names its successor in next_flow. run_front_end loads settings
 * and graphics, hands over to run_flow_loop until quit_flag is set, then saves and releases in
 * turn. Screens answer through runner.screen_result, which the flow that ran them reads to pick
 * the next step. Sprite sets are held as slots in front_end_graphics, where NO_SPRITE_SET marks an
 * empty one, so the loaders and releasers can be called repeatedly.
 */
#include "frontend/flow.h"

#include <string>

#include "base/data_set.h"
#include "base/language.h"
#include "base/program.h"
#include "base/settings.h"
#include "competition/competition.h"
#include "competition/match_launch.h"
#include "frontend/competition_screens.h"
#include "frontend/controller_screen.h"
#include "frontend/menus.h"
#include "frontend/option_screens.h"
#include "frontend/screens.h"
#include "frontend/settings_screens.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette.h"
#include "gfx2d/scaler.h"
#include "host/clock.h"
#include "host/process.h"
#include "hwdisplay/hw_fonts.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_anims.h"
#include "match/records.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pump.h"
#include "platform/window.h"
#include "presentation/match_loop.h"
#include "presentation/replay.h"
#include "teams/team_database.h"

namespace orb::frontend {

using base::quit_flag;

using base::free_language_table;
using base::load_language_file;
using base::set_language;

namespace {

constexpr int32_t FADE_OUT_STEP = 24;
constexpr int32_t CLOSING_FLIPS = 3;
constexpr int32_t FRONT_END_FONT_IDS[] = {0, 1, 2, 3, 6, 7, 8};
// These codes travel in runner.screen_result beside RESULT_OK, RESULT_BACK and RESULT_YES, and
// run_controller_setup and title_flow tell them apart by value alone, so each must stay distinct
// from the shared ones.
constexpr uint8_t RESULT_KEYS = 5;
constexpr uint8_t RESULT_JOYSTICK = 6;
constexpr uint8_t RESULT_MENUS = 7;
constexpr uint8_t RESULT_ATTRACT = 8;
constexpr uint32_t DEMO_SPLASH_MATCH_FLAGS = 0xC0;
constexpr int8_t TITLE_HOME_TEAM = 0;
constexpr int8_t TITLE_AWAY_TEAM = 9;

void trace_flow(const char* name) {
    host::trace((std::string("flow ") + name).c_str());
}

// Leaves the slot marked empty, so a second call does nothing and a loader that tests for
// NO_SPRITE_SET knows it has to load again.
void free_slot(int32_t& slot) {
    if (slot != gfx2d::NO_SPRITE_SET)
        gfx2d::free_sprite_set(slot);
    slot = gfx2d::NO_SPRITE_SET;
}

// The controller screen: the title, OK and the caption; its callbacks build the rest.
const char* const CONTROLLER_BACKGROUND[] = {
    "front_en\\front_end_gfx\\menu_screens\\sw\\controller_setup.lbm",
    "front_en\\front_end_gfx\\menu_screens\\hw\\controller_setup.tga"};
// Built during static initialisation, before any sprite is loaded: only the address of the common
// frame array is taken here, and init_front_end_graphics fills the array later. The array must
// therefore stay where it is for as long as the icon is used.
Icon controller_ok = [] {
    Icon icon;
    icon.flags = ICON_FOCUSABLE;
    icon.result = RESULT_OK;
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s) {
        icon.states[s].frames = front_end_graphics.common;
        icon.states[s].frame = static_cast<uint8_t>(s == ICON_FOCUSED || s == ICON_SELECTED || s == ICON_HELD
                                                        ? data_set::common_frames::OK_LIT
                                                        : data_set::common_frames::OK);
    }
    return icon;
}();
constexpr const char* CONTROLLER_CAPTION = "Use Arrows To Select Controller";
Icon controller_caption = [] {
    Icon icon;
    icon.text = CONTROLLER_CAPTION;
    for (IconState& state : icon.states)
        state.font_slot = 1;
    return icon;
}();
// Only the title's controller screen leads into the menus.
Icon controller_menus = [] {
    Icon icon;
    icon.text = "Menus";
    icon.flags = ICON_FOCUSABLE;
    icon.result = RESULT_MENUS;
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s)
        icon.states[s].font_slot = s == ICON_FOCUSED || s == ICON_SELECTED || s == ICON_HELD ? 2 : 1;
    return icon;
}();
// The order matters. Item 0 takes the focus, item 1 is the caption that centre_controller_caption
// moves, and the Menus button stands last so that an item count of 2 leaves it out and 3 brings it
// in.
ScreenItem controller_items[] = {
    {1, &controller_ok, 110, 450, nullptr},
    {0, &controller_caption, 320, 115, nullptr},
    {1, &controller_menus, 170, 450, nullptr},
};
constexpr int16_t CONTROLLER_ITEMS = 2;
constexpr int16_t CONTROLLER_ITEMS_WITH_MENUS = 3;

// The title's controller screen gives way to the attract mode after a minute without input.
struct IdleWatch {
    uint32_t since = 0;
    uint32_t mouse_x = 0;
    uint32_t mouse_y = 0;
};
IdleWatch idle_watch;

// Not a pure query: each call stores the mouse position, so movement is measured against the
// previous call. A key, mouse button, controller direction or controller button counts for as long
// as it is held, not just when it goes down.
bool input_seen() {
    const platform::WindowState& window = platform::window_state;
    bool seen = window.mouse_x != idle_watch.mouse_x || window.mouse_y != idle_watch.mouse_y ||
                window.mouse_buttons != 0;
    idle_watch.mouse_x = window.mouse_x;
    idle_watch.mouse_y = window.mouse_y;
    for (const uint8_t key : platform::key_state_table)
        seen = seen || key != 0;
    for (const platform::ControllerState& record : platform::controllers.records)
        seen = seen || record.directions != 0 || record.buttons != 0;
    return seen;
}

// Runs for both uses of the controller screen, and the item count tells them apart: with two items
// the idle watch is skipped.
void title_screen_frame(ScreenDef* def) {
    controller_screen_frame(def);
    if (controller_screen.item_count != CONTROLLER_ITEMS_WITH_MENUS)
        return;
    const uint32_t now = host::clock_ms();
    if (input_seen())
        idle_watch.since = now;
    else if (now - idle_watch.since >= ATTRACT_IDLE_MS && runner.screen_result == 0)
        runner.screen_result = RESULT_ATTRACT;
}

// Restarts the idle watch on every entry, so time spent on the key or joystick pages doesn't count
// towards the attract mode. Taking the present mouse position stops an earlier move from passing
// as fresh input.
void centre_controller_caption(ScreenDef* def) {
    idle_watch.since = host::clock_ms();
    idle_watch.mouse_x = platform::window_state.mouse_x;
    idle_watch.mouse_y = platform::window_state.mouse_y;
    Icon* caption = controller_items[1].live;
    if (caption != nullptr) {
        calc_icon_extent(caption);
        // The extent has to be measured first because the width depends on the font. A caption 200
        // wide gets x = 320 - 100 = 220, which centres it on column 320; the second measurement
        // then brings the extent into line with the new x.
        caption->x = static_cast<int16_t>(320 - (caption->x2 - caption->x1) / 2);
        calc_icon_extent(caption);
    }
    controller_screen_enter(def);
}

const char* const DEMO_SPLASH_BACKGROUND[] = {data_set::BACKGROUND_DEMO_SPLASH,
                                              "front_en\\front_end_gfx\\menu_screens\\hw\\demosplash.tga"};
Icon demo_quit = [] {
    Icon icon;
    icon.text = "Quit";
    icon.flags = ICON_FOCUSABLE;
    icon.result = RESULT_OK;
    for (IconState& state : icon.states)
        state.font_slot = 1;
    return icon;
}();
ScreenItem demo_items[] = {{1, &demo_quit, 300, 420, nullptr}};

} // namespace

Flow next_flow = nullptr;
Flow current_flow = nullptr;
FrontEndGraphics front_end_graphics;
FlowState flow_state;

ScreenDef controller_screen = [] {
    ScreenDef def;
    def.name = "controller_setup";
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = CONTROLLER_BACKGROUND;
    // Two items is the resting state; run_controller_setup raises the count for the title and puts
    // it back when it ends.
    def.item_count = CONTROLLER_ITEMS;
    def.items = controller_items;
    def.focus_item = &controller_items[0];
    def.on_enter = centre_controller_caption;
    def.on_frame = title_screen_frame;
    def.on_leave = controller_screen_leave;
    def.title_text = "CONTROLLER SET-UP";
    def.title_x = 20;
    def.title_y = 20;
    return def;
}();

ScreenDef demo_splash_screen = [] {
    ScreenDef def;
    def.name = "demosplash";
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_BACKGROUND;
    def.background_names = DEMO_SPLASH_BACKGROUND;
    def.item_count = 1;
    def.items = demo_items;
    def.focus_item = &demo_items[0];
    return def;
}();

// Overwrites the slots without freeing what they hold, so loaded graphics must go through
// release_front_end_graphics first.
void reset_flow_state() {
    next_flow = nullptr;
    current_flow = nullptr;
    quit_flag = 0;
    front_end_graphics = FrontEndGraphics{};
    flow_state = FlowState{};
}

void start_front_end() {
    load_language_file();
    set_language(0);
    teams::use_builtin_teams();
    // Menu quads carry their own colours on the hardware display.
    if (base::switches.hardware_mode != 0)
        hwdisplay::set_hw_colour_mode(2, 0);
    base::load_settings(base::live_settings);
    base::edit_settings = base::live_settings;
    // A reference into the live settings, so the limited size is also what run_front_end saves on
    // exit. A stored 0x80000, for example, becomes 0x100000 before the buffer is made.
    uint32_t& replay_size = base::live_settings.word(base::settings_offset::REPLAY_BUFFER_SIZE);
    if (replay_size < 0x100000)
        replay_size = 0x100000;
    // The store is a text file anyone can edit: a size past what the Replay Memory screen offers would
    // take minutes and gigabytes to make, or end the game when the memory is not there.
    constexpr uint32_t REPLAY_MAXIMUM_BYTES = static_cast<uint32_t>(REPLAY_MAXIMUM_KB) * 1024;
    if (replay_size > REPLAY_MAXIMUM_BYTES)
        replay_size = REPLAY_MAXIMUM_BYTES;
    presentation::resize_replay_buffer(replay_size);
}

// Slots are filled in list order and match the font ids only up to 3: ids 6, 7 and 8 land in slots
// 4, 5 and 6. An icon's font_slot is the position in the list, not the id.
void select_front_end_fonts() {
    int32_t slot = 0;
    for (const int32_t id : FRONT_END_FONT_IDS)
        gfx2d::load_font(slot++, id);
}

// Does its work once until release_front_end_graphics clears the loaded flag. Messages are pumped
// between the steps so that the window keeps responding during the load.
void init_front_end_graphics() {
    FrontEndGraphics& graphics = front_end_graphics;
    if (graphics.loaded)
        return;
    flow_state.pending_actions[0] = 0;
    flow_state.pending_actions[1] = 0;
    gfx2d::init_draw_lists();
    platform::process_messages();
    clear_icon_table();
    platform::process_messages();
    platform::process_messages();
    select_front_end_fonts();
    platform::process_messages();
    if (base::switches.hardware_mode != 0) {
        hwdisplay::load_texture_anim_textures();
        hwdisplay::set_hw_text_queue_mode(1);
    }
    gfx2d::allocate_sprite_scaling_buffer(gfx2d::FRONT_END_SCALING_BUFFER_SIZE);
    graphics.common_slot = graphics.caric_slot = graphics.controllers_slot = gfx2d::NO_SPRITE_SET;
    graphics.common_slot =
        gfx2d::load_sprite_set(data_set::COMMON_SET, graphics.common, std::size(graphics.common));
    // The cursor points at a frame of the common set, so it can be set only after that set is
    // loaded and must be cleared before the set is freed.
    platform::input_devices.mouse_cursor_sprite =
        reinterpret_cast<const void*>(graphics.common[data_set::common_frames::CURSOR]);
    graphics.loaded = true;
}

void free_front_end_anims() {
    free_slot(front_end_graphics.caric_slot);
    free_slot(front_end_graphics.controllers_slot);
    for (int32_t& slot : front_end_graphics.portrait_slots)
        free_slot(slot);
}

void release_front_end_graphics() {
    FrontEndGraphics& graphics = front_end_graphics;
    if (!graphics.loaded)
        return;
    // The cursor lets go of its frame before the common set that owns it is freed.
    platform::input_devices.mouse_cursor_sprite = nullptr;
    free_slot(graphics.common_slot);
    free_front_end_anims();
    gfx2d::free_all_fonts();
    gfx2d::free_sprite_scaling_buffer();
    graphics.loaded = false;
}

void load_caricature_anim() {
    FrontEndGraphics& graphics = front_end_graphics;
    if (graphics.caric_slot == gfx2d::NO_SPRITE_SET)
        graphics.caric_slot =
            gfx2d::load_sprite_set(data_set::CARIC_SET, graphics.caric, std::size(graphics.caric));
}

// Clears only the first four bytes of reserved_0 in each record, leaving the rest of the record
// alone, and takes a fresh button count for each controller.
void reset_controller_slots() {
    for (int32_t n = 0; n < platform::CONTROLLER_COUNT; ++n) {
        std::fill(std::begin(platform::controllers.records[n].reserved_0),
                  std::begin(platform::controllers.records[n].reserved_0) + 4, uint8_t{0});
        flow_state.button_counts[n] = static_cast<uint8_t>(platform::get_controller_button_count(n));
    }
}

void run_front_end() {
    // A quit that came before the front end (the window closed during start-up) still counts.
    start_front_end();
    teams::reset_match_settings();
    competition::default_game();
    teams::match_settings.weather = configured_weather();
    init_front_end_graphics();
    next_flow = initial_flow;
    presentation::empty_match_hook();
    gfx2d::fade_palette(0, 0, nullptr, FADE_OUT_STEP);
    run_flow_loop(initial_flow);
    gfx2d::fade_palette(0, 0, nullptr, FADE_OUT_STEP);
    // Each pass clears the surface that is then at the back and shows it, so with up to three
    // surfaces in rotation no old menu picture is left to reappear.
    for (int32_t i = 0; i < CLOSING_FLIPS; ++i) {
        presentation::clear_back_surface(platform::display_state.back_surface);
        platform::flip_screen();
    }
    // Saving waits until the loop has ended, so changes made to the live settings on any screen
    // are kept.
    base::save_settings(base::live_settings);
    release_front_end_graphics();
    presentation::empty_match_hook();
    free_language_table();
}

void set_video_palette() {
    runner.palette_file = "FRONT_EN\\ANIM\\VIDEO.PAL";
}

void clear_video_palette() {
    runner.palette_file = nullptr;
}

// The quit flag is tested after a flow, so one flow runs even when quitting was asked for
// beforehand; initial_flow then passes through without showing the controller screen. next_flow
// isn't cleared once taken: a flow that returns without setting it leads to the same next_flow
// again, and `when_empty` serves only when it is null.
void run_flow_loop(Flow when_empty) {
    do {
        // A flow that leaves no next flow starts again from `when_empty` rather than calling nothing.
        current_flow = next_flow != nullptr ? next_flow : when_empty;
        current_flow();
    } while (quit_flag == 0);
}

void initial_flow() {
    trace_flow("initial_flow");
    flow_state.start_time = host::clock_ms();
    flow_state.pending_actions[0] = 0;
    flow_state.pending_actions[1] = 0;
    reset_controller_slots();
    flow_state.first_screen = 1;
    teams::match_settings.home_team = TITLE_HOME_TEAM;
    teams::match_settings.away_team = TITLE_AWAY_TEAM;
    // Called directly rather than through next_flow, so the title runs in the same turn of the
    // loop and its choice decides what follows.
    title_flow();
}

void title_flow() {
    trace_flow("title_flow");
    set_single_match_defaults();
    run_controller_setup(1);
    // After a quit the screen result may not be a choice at all, so no successor is picked from
    // it.
    if (quit_flag != 0)
        return;
    if (runner.screen_result == RESULT_OK) {
        next_flow = restart_flow;
    } else if (runner.screen_result == RESULT_MENUS) {
        next_flow = welcome_flow;
    } else if (runner.screen_result == RESULT_ATTRACT) {
        next_flow = attract_flow;
    } else if (runner.screen_result == RESULT_YES) {
        // Quitting follows whatever the splash screen returned, because the flag is set here as
        // well as in show_demo_splash.
        show_demo_splash();
        quit_flag = 1;
    }
}

void restart_flow() {
    trace_flow("restart_flow");
    competition::launch_match();
    // Going back through initial_flow renews the start time, the controller slots and the two
    // title teams after the match.
    next_flow = initial_flow;
}

// Loops so that the key and joystick pages come back to this screen, while the other handled
// results end it. The final result stays in runner.screen_result for the caller; `first_time`
// nonzero adds the Menus button and with it the idle watch.
void run_controller_setup(int first_time) {
    trace_flow("run_controller_setup");
    FrontEndGraphics& graphics = front_end_graphics;
    load_caricature_anim();
    if (graphics.controllers_slot == gfx2d::NO_SPRITE_SET)
        graphics.controllers_slot = gfx2d::load_sprite_set(data_set::CONTROLLERS_SET, graphics.controllers,
                                                           std::size(graphics.controllers));
    controller_screen.item_count = first_time != 0 ? CONTROLLER_ITEMS_WITH_MENUS : CONTROLLER_ITEMS;
    while (quit_flag == 0) {
        set_controller_escape(first_time);
        run_screen(&controller_screen);
        const uint8_t result = runner.screen_result;
        if (result == RESULT_OK) {
            flow_state.controllers_confirmed = 1;
            break;
        }
        if (result == RESULT_BACK || result == RESULT_YES || result == RESULT_MENUS ||
            result == RESULT_ATTRACT || quit_flag != 0)
            break;
        if (result == RESULT_KEYS) {
            run_key_configuration();
            flow_state.first_screen = 1;
        } else if (result == RESULT_JOYSTICK) {
            const int32_t joysticks = platform::get_joystick_count();
            if (joysticks <= 0)
                break;
            // The number of joysticks is asked anew each time, so an earlier choice may now be out
            // of range: index 2 with two joysticks present becomes 1.
            if (flow_state.chosen_joystick > joysticks - 1)
                flow_state.chosen_joystick = joysticks - 1;
            run_joystick_configuration();
        }
    }
    controller_screen.item_count = CONTROLLER_ITEMS;
    free_slot(graphics.controllers_slot);
    // On the software display the caricatures stay loaded, and load_caricature_anim finds the slot
    // filled next time; release_front_end_graphics frees them in the end.
    if (base::switches.hardware_mode != 0)
        free_slot(graphics.caric_slot);
}

void show_demo_splash() {
    trace_flow("show_demo_splash");
    run_screen(&demo_splash_screen);
    if (runner.screen_result == RESULT_OK) {
        match::match_state.clock.flags |= DEMO_SPLASH_MATCH_FLAGS;
        quit_flag = 1;
        // The button itself returns RESULT_OK, which title_flow would take as the start of a
        // match; RESULT_YES marks a confirmed exit instead.
        runner.screen_result = RESULT_YES;
    }
}

} // namespace orb::frontend
