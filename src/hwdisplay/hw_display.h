// The hardware display's set-up at one of seven screen sizes, the record of what its rendering context
// holds, the page flip, the message pump and the callbacks the rest of the program drives it through.
#pragma once

#include <cstdint>

#include "hwdisplay/render_window.h"

namespace orb::hwdisplay {

inline constexpr int32_t HW_DISPLAY_MODES[7][2] = {{640, 480},   {800, 600},   {1024, 768}, {1152, 864},
                                                   {1280, 1024}, {1600, 1200}, {1600, 1280}};
inline constexpr uint32_t GL_COLOR_BUFFER_BIT = 0x4000;
inline constexpr uint32_t GL_DEPTH_BUFFER_BIT = 0x100;

// The screen size lives in hw_display_size.
struct HwDisplayRecord {
    int32_t windowed_argument = 0;
    host::WindowHandle window = 0;
    uint32_t instance = 0;
    host::Surface* primary = nullptr;
    host::Surface* back_buffer = nullptr;
    host::Device3D* device = nullptr;
    int32_t acceleration = 0;
    int32_t windowed = 0;
};
extern HwDisplayRecord hw_display;

// Width and height in pixels, 0 until the hardware display is set up (the sprite sets read it).
struct HwDisplaySize {
    int32_t width = 0;
    int32_t height = 0;
};
extern HwDisplaySize hw_display_size;

// `windowed` 0 is full screen, 1 a window; a mode above 6 is taken as mode 0.
void setup_hw_display(int32_t x, int32_t y, int32_t mode, int32_t windowed);
void refresh_hw_display_description();

host::WindowHandle get_hw_window();
host::Surface* get_hw_primary_surface();
host::Surface* get_hw_back_buffer();
host::Device3D* get_hw_device();
int32_t get_hw_acceleration_flag();
int32_t get_hw_windowed_flag();
uint32_t get_hw_screen_width();
uint32_t get_hw_screen_height();

void set_hw_message_hook(MessageHook hook);
void set_hw_paint_callback(PaintCallback callback);
void set_hw_frame_callback(IdleCallback callback);
void set_hw_exit_callback(ExitCallback callback);
void set_hw_key_callback(KeyCallback callback);
void run_hw_main_loop();
[[noreturn]] void exit_hw_display();

// The hardware page flip: presents, clears colour and depth, and pumps the program's messages.
void flip_hw_screen();
// Takes and dispatches what is waiting; 0 at the quit message, which leaves later messages queued.
int pump_hw_messages();

// Tests: forgets the record, the window, the context and the framework.
void reset_hw_display();

} // namespace orb::hwdisplay
