/*
 * Holds the HUD's zeroed state, with two references naming words inside it.
 */
#include "match/hud_state.h"

namespace orb::match {

HudState hud_state{};
uint32_t is_alpha_radar_visible = 1;
int32_t& period_word = hud_state.score_panel.stage;
uint32_t& hud_latch_word = hud_state.latch_word;
ChoiceDisplay choice_display = {};

} // namespace orb::match
