// The one look of the front end's controls and menu text: fonts, sprite frames, the arrow and scroll-bar
// templates. Every screen builds its controls and text icons through these, so they all match.
#pragma once

#include <cstdint>

#include "base/lists.h"
#include "frontend/controls.h"
#include "frontend/icons.h"

namespace orb::frontend {

// Font slots of the front end.
inline constexpr int32_t TEXT_FONT = 1;
inline constexpr int32_t LIT_FONT = 2;
inline constexpr int32_t SMALL_FONT = 0;

// A line of text: one font, or a lit font while focused or pressed.
Icon text_style(int32_t font = TEXT_FONT, int32_t lit_font = TEXT_FONT);
// A focusable menu entry giving `result` when chosen.
Icon menu_text(const char* text, uint8_t result);
// A sprite button of the common set with its lit look.
Icon sprite_button(int32_t frame, int32_t lit_frame, uint8_t result = 0);
// The shared OK and back buttons (results 1 and 2).
Icon ok_button();
Icon back_button();

// The icons of a horizontal slider and of a vertical scroll bar.
SliderIcons slider_icons();
SliderIcons scroll_bar_icons();
// A styled template of each kind, ready for `add_control`; the caller frees it after adding.
A_CONTROL* string_template(const char* text, int32_t font = TEXT_FONT, int32_t lit_font = LIT_FONT);
A_CONTROL* select_template(const char* label, int32_t x, int32_t y, int32_t box_width);
A_CONTROL* list_template(int32_t x, int32_t y, int32_t width, int32_t height, int32_t clip_rect);
A_CONTROL* slider_template(int32_t* value, int32_t minimum, int32_t maximum, int32_t x, int32_t y);

// Adds a select of `items` (texts copied) to the panel at the given place with the selected index.
A_CONTROL* add_select(base::A_LLIST* panel, const char* label, const char* const* items, int32_t count,
                      int32_t x, int32_t y, int32_t box_width, int32_t selected);
// The text of a select's shown item, or "".
const char* selected_text(A_CONTROL* select);
// Adds a string item to a list or select control.
A_CONTROL* add_string_item(A_CONTROL* parent, const char* text, int32_t font = TEXT_FONT,
                           int32_t lit_font = LIT_FONT);

// A slider of the panel at (x, y) editing `value`: page and arrow steps a tenth of the range, the
// callback in every slot.
A_CONTROL* create_value_slider(base::A_LLIST* panel, int32_t* value, int32_t minimum, int32_t maximum,
                               int32_t x, int32_t y, ControlCallback callback);

} // namespace orb::frontend
