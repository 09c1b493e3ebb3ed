// One menu frame of the GUI controls: `update_control_list` and the drawing of the icons it placed, for
// a 500-item list with its scroll bar scrolling a line a frame, and for the display options screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/layers.h"
#include "app/startup.h"
#include "base/language.h"
#include "frontend/control_styles.h"
#include "frontend/controls.h"
#include "frontend/flow.h"
#include "frontend/icons.h"
#include "frontend/option_screens.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/screen.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "platform/window.h"

using namespace orb::frontend;
using namespace orb::base;

namespace {

// The headless display and the front end's fonts and sprites, once.
bool bring_up() {
    // The flag is set after the last step, so a failed start is tried again by the next benchmark,
    // while a successful one is shared by both.
    static bool up = false;
    if (up)
        return true;
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    orb::app::describe_application(&orb::base::app_description);
    orb::gfx2d::set_screen_format(0, 0);
    orb::app::parse_command_line("/nm");
    // The window is made from the description filled in above, so that call must come first.
    // Either step returns 0 on failure, and the second is not tried when the first fails.
    if (orb::platform::create_main_window(&orb::base::app_description.window, 1) == 0 ||
        orb::platform::initialise_windows(orb::base::app_description.window, 1, host::SW_SHOWDEFAULT, 0, 0) ==
            0)
        return false;
    orb::platform::initialise_input(1, orb::base::app_description.window);
    load_language_file();
    init_front_end_graphics();
    // The four clip rectangles are opened to the whole page; the lower bound of 480 comes before
    // the right bound of 640.
    for (uint32_t n = 0; n < 4; ++n)
        orb::gfx2d::set_clip_rect(n, 0, 0, 480, 640);
    up = true;
    return true;
}

void draw_frame(ScreenDef* def) {
    draw_icons(def);
    orb::gfx2d::render_draw_lists();
}

void long_list(benchmark::State& state) {
    if (!bring_up()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<std::string> texts;
    // The strings are all in place before their pointers are taken below, so the vector no longer
    // grows and moves them, and they outlive the list that is filled from them.
    for (int i = 0; i < 500; ++i)
        texts.push_back("Line " + std::to_string(i) + " of the list, as wide as a hint");
    A_LLIST* panel = nullptr;
    create_list(&panel);
    A_CONTROL* list_tmpl = list_template(130, 130, 400, 250, 1);
    A_CONTROL* list = nullptr;
    add_control(panel, 0, CONTROL_LIST, list_tmpl, &list);
    // The template serves just to add the control; from here on the work is done on the one
    // returned in `list`.
    free_control(&list_tmpl);
    for (const std::string& text : texts)
        add_string_item(list, text.c_str(), TEXT_FONT, TEXT_FONT);
    draw_control_list(panel);
    ScreenDef def;
    auto* data = control_data<A_LIST_CONTROL>(list);
    int32_t direction = 1;
    for (auto _ : state) {
        // The list runs back and forth between its ends: with a maximum of 3 it goes 1, 2, 3, then
        // 2, 1, 0, and turns again. A missing scroll bar is tested before its maximum is read, and
        // then the direction flips each frame.
        scroll_list(data, direction);
        if (data->fields.v_position == 0 || data->fields.v_bar == nullptr ||
            data->fields.v_position == control_data<A_SLIDER_CONTROL>(data->fields.v_bar)->fields.maximum)
            direction = -direction;
        update_control_list(panel);
        draw_frame(&def);
    }
    // The panel is freed after the loop, as `list` and `data` belong to it and are used until
    // then.
    free_control_list(&panel);
}

void display_options(benchmark::State& state) {
    if (!bring_up()) {
        state.SkipWithError("no display");
        return;
    }
    ScreenDef& def = display_options_screen;
    // The screen's own handlers must run in order: enter once, then a frame call before each
    // drawing, then leave once. Entering and leaving fall outside the timing, so the figure is the
    // cost of a settled screen.
    def.on_enter(&def);
    for (auto _ : state) {
        def.on_frame(&def);
        draw_frame(&def);
    }
    def.on_leave(&def);
}

} // namespace

BENCHMARK(long_list)->Unit(benchmark::kMicrosecond);
BENCHMARK(display_options)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
