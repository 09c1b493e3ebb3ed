// The game's sound system started on the headless sound device, with the window it is tied to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/startup.h"
#include "host/clock.h"
#include "host/mm_timer.h"
#include "host/sound_device.h"
#include "host/window.h"
#include "platform/sound.h"

namespace orbtest {

// Puts the sound module, the device, the timers, the clock and the windows into a known state
// around each test, so no voice or timer carries over to the next.
class SoundTest : public testing::Test {
protected:
    explicit SoundTest(uint32_t clock_start_ms) : clock_start_ms_(clock_start_ms) {}

    void SetUp() override {
        orb::platform::reset_sound_state();
        host::reset_sound_device();
        host::reset_timers();
        host::use_virtual_clock(clock_start_ms_);
        host::reset_windows();
        host::register_class({0, host::def_window_proc, 1, 0, 0, "sound"});
        orb::base::app_description.window =
            host::create_window(0, "sound", "sound", host::WS_POPUP | host::WS_CAPTION, 0, 0, 64, 64, 1);
        // Start-up comes last, once the window handle is stored. If it fails, googletest skips the
        // test body but still calls TearDown, so the cleanup runs either way.
        ASSERT_EQ(orb::platform::initialise_directsound(), 0);
    }
    void TearDown() override {
        orb::platform::reset_sound_state();
        host::reset_sound_device();
        host::reset_windows();
        orb::base::app_description.window = 0;
        host::reset_timers();
    }

private:
    uint32_t clock_start_ms_;
};

} // namespace orbtest
