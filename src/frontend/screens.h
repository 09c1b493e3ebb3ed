// The screen runner: one call runs a menu screen from its definition (set-up, fade-in, frame by frame
// until something sets `screen_result`, exit moves, fade-out, transition, tear-down). Pop-ups run from a
// callback of the screen beneath, over a captured picture of it, and leave it exactly as it was.
#pragma once

#include <cstdint>

#include "frontend/icons.h"
#include "gfx2d/palette.h"

namespace host {
class Surface;
}

namespace orb::frontend {

// Results every screen shares; higher values are a screen's own buttons.
inline constexpr uint8_t RESULT_OK = 1;
inline constexpr uint8_t RESULT_BACK = 2;
inline constexpr uint8_t RESULT_YES = 3;
inline constexpr uint8_t RESULT_NO = 4;

inline constexpr int32_t FADE_IN_FIRST = 12;
inline constexpr int32_t FADE_IN_STEP = 12;
inline constexpr int32_t FADE_IN_LEVELS = 21;
inline constexpr int32_t FADE_OUT_FIRST = 255;
inline constexpr int32_t FADE_OUT_LEVELS = 22;
inline constexpr int32_t TITLE_BUFFER_SIZE = 256;
inline constexpr uint8_t ESCAPE_KEY = 0x01;
// On the hardware display F12 opens the device dialog from any screen.
inline constexpr uint8_t DRIVER_KEY = 0x58;

// A pop-up's panel darkened on the captured picture: the rectangle, the edge width (0: plain remap) and
// the requester's bevel tables (interior, top, bottom, left, right).
struct PopupTint {
    bool requested = false;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t edge_width = 0;
    uint8_t tables[gfx2d::BEVEL_TABLES_SIZE] = {};
};

struct RunnerState {
    uint8_t screen_result = 0;
    int32_t steps = 0; // whole 1/60 s steps of this frame
    ScreenCallback escape_handler = nullptr;
    ScreenCallback left_handler = nullptr;
    ScreenCallback right_handler = nullptr;
    ScreenCallback scroll_up_handler = nullptr;
    ScreenCallback scroll_down_handler = nullptr;
    ScreenCallback page_up_handler = nullptr;
    ScreenCallback page_down_handler = nullptr;
    PopupTint tint;
    // Palette files applied at every opening while set: a whole palette and 32 entries from 224.
    const char* palette_file = nullptr;
    const char* palette_file_32 = nullptr;
    ScreenDef* current_full_screen = nullptr;
    // The software surfaces of the screen on top: its picture and the clean background.
    host::Surface* picture_surface = nullptr;
    host::Surface* clean_surface = nullptr;
    uint8_t* alpha_table = nullptr;
    uint8_t* next_palette = nullptr;
    uint8_t* next_picture = nullptr;
    int32_t popup_depth = 0;
    // Set while the screen on top fades in or out: its frame callback runs, but reads no input.
    bool fading = false;
    // The hardware display's background effect of the screen on top, its grid and its exit fade.
    int32_t effect_slot = -1;
    int32_t effect_grid = 0;
    int32_t effect_exit = 0;
    char title_buffer[TITLE_BUFFER_SIZE] = {};
};
extern RunnerState runner;
// Tests: forgets every handler, request and surface (nothing is released).
void reset_runner_state();

void run_screen(ScreenDef* def);
void open_screen(ScreenDef* def);
void close_screen(ScreenDef* def);
void set_popup_tint(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t edge_width,
                    const uint8_t* bevel_tables);
void clear_next_picture();
// Copies into the shared title buffer, cut to fit.
void set_title_text(const char* text);

} // namespace orb::frontend
