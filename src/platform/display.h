// The software display: one display object on the main window, a 640x480 page of 8 bits per pixel with a
// 256-entry palette, a front surface flipped once per frame and the back surface every 2D routine draws
// into; beside it the surface services of the rest of the game (off-screen surfaces, locks, copies,
// blits, the flip that ends every frame and the palette upload). A failing display call in these
// services ends the program with its fatal code.
#pragma once

#include <cstdint>

#include "host/display.h"
#include "platform/window.h"

namespace orb::platform {

struct DisplayState {
    host::Display* direct_draw = nullptr;
    host::Surface* front_surface = nullptr;
    host::Surface* back_surface = nullptr;
    // Only without page flips: the visible surface, with a clipper on the window when windowed.
    host::Surface* primary_surface = nullptr;
    host::Clipper* clipper = nullptr;
    host::Palette* palette_object = nullptr;
    // Red, green, blue and flags of every colour the display shows; every upload sends all of them.
    host::PaletteEntry palette_entries[256] = {};
    // The back surface again, for the text blocks to blit onto.
    host::Surface* target_surface = nullptr;
    WindowHandle main_window = 0;
    // Rectangles of the remapped copy: the paint handler sets the destination to the window's client
    // area on the screen.
    host::Rect remap_source_rect{0, 0, 640, 400};
    host::Rect remap_dest_rect{0, 0, 640, 400};
    uint8_t colour_remap[256] = {};
};
extern DisplayState display_state;
void reset_display_objects();

// Sets the display up on the window; 1 when it is ready, 0 (with nothing left made) when a set-up call
// fails. The last two arguments are only kept.
int initialise_windows(WindowHandle window, InstanceHandle instance, int show_command, int param_a,
                       int param_b);
// Caps 0 makes an off-screen plain surface in system memory. Both return the surface's memory, which
// stays where it is for the surface's life.
uint8_t* create_surface(host::Surface** out, uint32_t width, uint32_t height, uint32_t caps);
// Kinds: 0 8-bit palette-indexed, 1 and 3 16-bit 5-5-5, 2 16-bit 5-6-5, 4 24-bit, 5 32-bit, other the
// display's own format.
uint8_t* create_surface_kind(host::Surface** out, uint32_t width, uint32_t height, uint32_t kind);
// `which` 0 is the back surface, any other the front.
uint8_t* lock_surface(int which);
void unlock_surface(int which, void* address);
uint8_t* lock_any_surface(host::Surface* surface, int32_t* out_pitch, host::SurfaceDesc* desc);
void unlock_any_surface(host::Surface* surface, void* address);
uint8_t* get_surface_pointer(host::Surface* surface);
int32_t get_surface_width(host::Surface* surface);
// Copies width x height packed 8-bit rows into a surface of exactly that size (fatal 231 otherwise).
void copy_to_surface(const uint8_t* source, host::Surface* surface, uint32_t width, uint32_t height);
void copy_to_vram(host::Surface* source, host::Surface* destination);
// A null rectangle is the whole surface.
void blit(host::Surface* source, host::Surface* destination, const host::Rect* source_rect,
          const host::Rect* destination_rect);
// Shows the frame drawn into the back surface, then runs the message pump.
void flip_screen();
// Whether any picture of the run may be read. A headless run that reads none says no, and the match
// may leave its frames undrawn: nothing the game does reads them back.
bool pictures_read();
void set_ddpal();
// The same without waiting for the vertical blank: for colours a page flipped at once is shown in.
void set_ddpal_at_once();
void release_dd_object(host::DisplayObject* object);
int release_display_objects();
int setup_d3d_view(int mode);
int release_d3d_viewport();
void set_main_window(WindowHandle window);
void check_back_pitch();
// Both pages hold colour 0 afterwards.
void clear_screen_buffer();
void wait_vblank_end();
// The pixel value a surface stores for a colour 0x00BBGGRR (-1: none, only read the first pixel); -1
// when the surface cannot be locked.
int32_t colour_match(host::Surface* surface, int32_t colour);
void build_colour_remap(host::Surface* surface);
void copy_remapped_rect(host::Surface* source, host::Surface* destination);
int report_ddraw_failure(WindowHandle window);

} // namespace orb::platform
