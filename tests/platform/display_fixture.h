// A display brought up through the game's own set-up on the headless host, and torn down again.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "base/program.h"
#include "frontend/flow.h"
#include "gfx2d/screen.h"
#include "host/display.h"
#include "host/headless/headless_backend.h"
#include "host/process.h"
#include "host/window.h"
#include "platform/display.h"
#include "platform/mesh_device.h"
#include "platform/pump.h"
#include "platform/window.h"
#include "support/support.h"

class DisplayTest : public testing::Test {
protected:
    void SetUp() override {
        // The instance lock lives here, away from any real copy of the game.
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        host::reset_windows();
        host::reset_display_host();
        headless().reset_screen();
        orb::app::reset_startup_state();
        orb::platform::reset_window_state();
        orb::platform::reset_pump_state();
        orb::platform::reset_display_objects();
        orb::gfx2d::reset_screen_info();
        orb::base::reset_quit_request();
        orb::app::describe_application(&orb::base::app_description);
        orb::gfx2d::set_screen_format(0, 0);
    }

    void TearDown() override {
        orb::platform::release_display_objects();
        orb::platform::release_d3d_viewport();
        host::reset_windows();
        host::release_instance();
        unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(host::live_display_objects(), 0u) << "display objects left behind";
    }

    // Creates the main window and sets the display up with these command-line switches.
    int bring_up(const char* switches) {
        orb::app::parse_command_line(switches);
        if (orb::platform::create_main_window(&orb::base::app_description.window, 1) == 0)
            return 0;
        return orb::platform::initialise_windows(orb::base::app_description.window, 1, host::SW_SHOWDEFAULT,
                                                 0, 0);
    }

    static host::HeadlessBackend& headless() { return *host::headless_backend(); }
    static orb::platform::DisplayState& display() { return orb::platform::display_state; }
    static host::WindowHandle window() { return orb::base::app_description.window; }

    // Fills the back page with one value through the row tables.
    static void fill_back(uint8_t value) {
        uint8_t* page = orb::platform::lock_surface(0);
        for (uint32_t y = 0; y < 480; ++y)
            std::memset(page + orb::gfx2d::screen_info.pitch_row_table[y], value, 640);
        orb::platform::unlock_surface(0, page);
    }

    orbtest::TempDir runtime;
};
