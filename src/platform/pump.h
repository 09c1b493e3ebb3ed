// The message pump that runs after every page flip: it drains the window messages, holds the game while
// its window is inactive, minimised or paused, pauses and resumes CD audio with it, and restores the
// surfaces lost meanwhile. Beside it: the screen saver held off, and the mouse co-ordinate conversions.
#pragma once

#include <cstdint>

namespace orb::platform {

struct PumpState {
    // The window starts active: its first activation arrives before the procedure takes the window.
    uint32_t app_active = 1;
    uint32_t app_paused = 0;
    // The screen must be redrawn (the game stopped, or a lost surface was restored).
    uint8_t screen_dirty = 0;
    uint8_t cd_paused = 0;
    uint8_t restore_pending = 0;
    // Whether the screen saver, the monitor's low-power and power-off phases were on at start.
    uint32_t saved_screen_saver = 0;
    uint32_t saved_low_power = 0;
    uint32_t saved_power_off = 0;
};
extern PumpState pump_state;
void reset_pump_state();

// Drains pending messages; returns when the application is active and not paused. The quit message
// sets the front end's quit path going (the game then saves and ends normally) and holds nothing back.
void process_messages();
// Runs the exit hook and ends the process with exit code 1.
[[noreturn]] void quit_program();
void disable_screen_saver();
void restore_screen_saver();
void client_to_screen_point(int32_t* x, int32_t* y);
void screen_to_client_point(int32_t* x, int32_t* y);
void request_repaint();
uint32_t check_foreground(uint32_t window);

} // namespace orb::platform
