/*
 * Empties the message queue and, while the window is inactive or paused, sleeps until the flags in
 * pump_state change or a quit is requested. Before it sleeps it marks in pump_state what has to be
 * undone, and the code after the wait acts on those marks. The screen saver pair shares the same
 * record: disabling saves what restoring reads, so it must run first. The two point conversions
 * undo each other up to rounding and choose between hardware, exclusive and framed display.
 */
#include "platform/pump.h"

#include <cmath>

#include "base/fatal.h"
#include "base/program.h"
#include "host/display.h"
#include "host/process.h"
#include "host/window.h"
#include "platform/cdaudio.h"
#include "platform/display.h"
#include "platform/hardware_display.h"
#include "platform/window.h"

namespace orb::platform {
namespace {

void drain_messages() {
    host::Message message;
    // Peeking without removing keeps get_message from blocking on an empty queue.
    while (host::peek_message(&message, 0, 0, 0, host::PM_NOREMOVE)) {
        // Zero means the quit message; the loop still goes on, so messages queued behind it are
        // dispatched too.
        if (host::get_message(&message, 0, 0, 0) == 0) {
            // The window was closed or the session ends: the user is quitting.
            base::request_quit();
            continue;
        }
        host::dispatch_message(&message);
    }
}

bool holding() {
    return pump_state.app_active == 0 || pump_state.app_paused != 0;
}

void restore_if_lost(host::Surface* surface) {
    // Only a surface reported lost is restored, and its contents then need drawing again, hence
    // the dirty mark.
    if (surface != nullptr && surface->is_lost() == host::DDERR_SURFACELOST) {
        surface->restore();
        pump_state.screen_dirty = 1;
    }
}

// Reads the setting into `saved` and switches it off only if it was on, so a nonzero `saved` later
// means "switch it back on". A second call before the restore would read the off state and
// overwrite that memory.
void disable_setting(uint32_t get_action, uint32_t set_action, uint32_t* saved) {
    host::system_parameters_info(get_action, 0, saved, 0);
    if (*saved != 0)
        host::system_parameters_info(set_action, 0, nullptr, host::SPIF_SENDWININICHANGE);
}

// Multiplies in double so that a large product cannot overflow 32 bits. Halves go to the even
// neighbour in the default rounding mode: 101 * 640 / 1280 = 50.5 gives 50. A zero denominator
// returns the value unscaled.
int32_t scaled(int32_t value, uint32_t numerator, uint32_t denominator) {
    if (denominator == 0)
        return value;
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(value) * numerator / denominator));
}

// Where the client area of the framed (not exclusive) window starts on the screen.
host::Point windowed_client_origin(WindowHandle window) {
    host::Rect rect;
    host::get_window_rect(window, &rect);
    return {rect.left + host::get_system_metrics(host::SM_CXFRAME),
            rect.top + host::get_system_metrics(host::SM_CYFRAME) +
                host::get_system_metrics(host::SM_CYCAPTION)};
}

} // namespace

PumpState pump_state;

void reset_pump_state() {
    pump_state = PumpState{};
}

void process_messages() {
    drain_messages();
    // The marks are set once, before the wait, so they survive until the code below acts on them,
    // however long the hold lasts.
    if (holding()) {
        pump_state.screen_dirty = 1;
        pause_cd_audio();
        pump_state.cd_paused = 1;
        pump_state.restore_pending = 1;
    }
    // A quit holds nothing back: the front end must get to its quit path.
    while (holding() && !base::quit_requested()) {
        // Sleeps until a message arrives instead of spinning; the drain that follows may dispatch
        // the one that ends the hold.
        host::wait_message();
        drain_messages();
    }
    // If no CD track is playing, cd_paused stays set and the test is repeated on the next call.
    if (pump_state.cd_paused != 0 && cd_audio.cd_playing != 0) {
        resume_cd_audio();
        pump_state.cd_paused = 0;
    }
    if (pump_state.restore_pending != 0) {
        pump_state.restore_pending = 0;
        if (base::switches.hardware_mode != 0) {
            hardware_display.restore_hw_surfaces();
            hardware_display.restore_hw_textures();
        } else {
            restore_if_lost(display_state.front_surface);
            // Exclusive without page flips shows the pair through the primary, which is lost with it.
            restore_if_lost(display_state.primary_surface);
        }
    }
}

void quit_program() {
    if (base::ExitHook hook = base::exit_hook())
        hook();
    host::exit_process(1);
}

// Must come before restore_screen_saver, which relies on the three values saved here.
void disable_screen_saver() {
    disable_setting(host::SPI_GETSCREENSAVEACTIVE, host::SPI_SETSCREENSAVEACTIVE,
                    &pump_state.saved_screen_saver);
    disable_setting(host::SPI_GETLOWPOWERACTIVE, host::SPI_SETLOWPOWERACTIVE, &pump_state.saved_low_power);
    disable_setting(host::SPI_GETPOWEROFFACTIVE, host::SPI_SETPOWEROFFACTIVE, &pump_state.saved_power_off);
}

void restore_screen_saver() {
    if (pump_state.saved_screen_saver != 0)
        host::system_parameters_info(host::SPI_SETSCREENSAVEACTIVE, 1, nullptr, host::SPIF_SENDWININICHANGE);
    if (pump_state.saved_low_power != 0)
        host::system_parameters_info(host::SPI_SETLOWPOWERACTIVE, 1, nullptr, host::SPIF_SENDWININICHANGE);
    if (pump_state.saved_power_off != 0)
        host::system_parameters_info(host::SPI_SETPOWEROFFACTIVE, 1, nullptr, host::SPIF_SENDWININICHANGE);
}

// In hardware mode the point is scaled first and then moved by the window position: with a
// viewport 1280 wide and a hardware screen 640 wide, x = 100 becomes 200 before the move.
// Exclusive mode leaves the point as it is.
void client_to_screen_point(int32_t* x, int32_t* y) {
    const WindowHandle window = display_state.main_window;
    if (base::switches.hardware_mode != 0) {
        *x = scaled(*x, hardware_display.get_viewport_width(), hardware_display.get_hw_screen_width());
        *y = scaled(*y, hardware_display.get_viewport_height(), hardware_display.get_hw_screen_height());
        host::Point point{*x, *y};
        host::client_to_screen(window, &point);
        *x = point.x;
        *y = point.y;
        return;
    }
    if (base::switches.exclusive_mode != 0)
        return;
    const host::Point origin = windowed_client_origin(window);
    *x += origin.x;
    *y += origin.y;
}

// Takes the steps of client_to_screen_point in reverse order: the window position comes off first,
// then the scale is inverted. Rounding can cost a unit on a round trip.
void screen_to_client_point(int32_t* x, int32_t* y) {
    const WindowHandle window = display_state.main_window;
    if (base::switches.hardware_mode != 0) {
        host::Point point{*x, *y};
        host::screen_to_client(window, &point);
        *x = scaled(point.x, hardware_display.get_hw_screen_width(), hardware_display.get_viewport_width());
        *y = scaled(point.y, hardware_display.get_hw_screen_height(), hardware_display.get_viewport_height());
        return;
    }
    if (base::switches.exclusive_mode != 0)
        return;
    const host::Point origin = windowed_client_origin(window);
    *x -= origin.x;
    *y -= origin.y;
}

// Only marks the whole client area as invalid, background included; the painting follows when the
// paint message is dispatched.
void request_repaint() {
    host::invalidate_rect(display_state.main_window, nullptr, true);
}

// The argument is ignored; the result is the handle of the foreground window, not a yes or no.
uint32_t check_foreground(uint32_t /*window*/) {
    return host::get_foreground_window();
}

} // namespace orb::platform
