// The hardware display's services the start-up, the match and the sprite drawers call, in one include.
// The start-up switches to the hardware display only with "/3d".
#pragma once

#include <cstdint>

#include "hwdisplay/card_textures.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/hw_fonts.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_anims.h"
#include "hwdisplay/texture_table.h"
#include "hwdisplay/view_transitions.h"
