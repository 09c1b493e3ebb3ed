// The front end's flow loop: `run_front_end` calls the flow in `next_flow` over and over until
// `quit_flag` is set. A flow runs one or more screens, looks at `screen_result` and either stores the
// next flow or leaves it (and so runs again). Here too: the front end's graphics set-up and release,
// and the flows of the title road.
#pragma once

#include <cstdint>

#include "frontend/icons.h"
#include "gfx2d/sprite_sets.h"

namespace orb::frontend {

using Flow = void (*)();

extern Flow next_flow;
extern Flow current_flow;

// The sprite sets of the front end and their handle tables; a slot of -1 is not loaded.
struct FrontEndGraphics {
    bool loaded = false;
    int32_t common_slot = gfx2d::NO_SPRITE_SET;
    int32_t caric_slot = gfx2d::NO_SPRITE_SET;
    int32_t controllers_slot = gfx2d::NO_SPRITE_SET;
    gfx2d::SpriteHandle common[48] = {};
    gfx2d::SpriteHandle caric[16] = {};
    gfx2d::SpriteHandle controllers[16] = {};
    // Portraits of the home club, the away club and the club under a list's cursor.
    int32_t portrait_slots[3] = {gfx2d::NO_SPRITE_SET, gfx2d::NO_SPRITE_SET, gfx2d::NO_SPRITE_SET};
    gfx2d::SpriteHandle portraits[3][1] = {};
};
extern FrontEndGraphics front_end_graphics;

// What the title road keeps between its flows.
struct FlowState {
    uint32_t start_time = 0;
    uint8_t pending_actions[2] = {};
    uint8_t first_screen = 0;
    uint8_t controllers_confirmed = 0;
    int32_t chosen_joystick = 0;
    uint8_t button_counts[30] = {};
};
extern FlowState flow_state;

void run_front_end();
// Calls the flow in next_flow until quit_flag is set; an empty next_flow runs `when_empty`.
void run_flow_loop(Flow when_empty);
// Tests: the loop's and the title road's state back to the start (nothing is freed).
void reset_flow_state();

void start_front_end();
void select_front_end_fonts();
void init_front_end_graphics();
void release_front_end_graphics();
void load_caricature_anim();
void free_front_end_anims();
void reset_controller_slots();

// The palette file every screen opening applies: the video palette, or none.
void set_video_palette();
void clear_video_palette();

void initial_flow();
void title_flow();
void restart_flow();
void run_controller_setup(int first_time);
void show_demo_splash();

// The controller screen and the demo splash, as the flows run them.
extern ScreenDef controller_screen;
extern ScreenDef demo_splash_screen;

} // namespace orb::frontend
