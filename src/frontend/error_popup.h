// Confirmations, notices and errors of the front end: a pop-up box over the current screen with the
// message of a code (-31..46; negative codes are errors), an optional extra text, and an OK button or a
// Yes/No pair. The answer is left in `screen_result`: 1 OK, 3 yes, 4 no, 2 when left by escape.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/icons.h"

namespace orb::frontend {

using ErrorCode = int32_t;

enum ButtonMode : uint8_t {
    BUTTONS_OK = 1,
    BUTTONS_OK_SECOND = 3, // OK at the box's right
    BUTTONS_YES_NO = 4,
};

inline constexpr size_t MESSAGE_BUFFER_SIZE = 2560;
// Lines of the message are at most this wide, in the pop-up's font.
inline constexpr int32_t MESSAGE_LINE_WIDTH = 300;
inline constexpr int32_t MESSAGE_FONT = 1;
// The focused button's font: the message font's size in another colour, so the keyboard's choice shows.
inline constexpr int32_t FOCUSED_BUTTON_FONT = 2;
// The box round the text, in 640x480 design space.
inline constexpr int32_t BOX_EXTRA_HEIGHT = 84;
inline constexpr int32_t BOX_EXTRA_WIDTH = 54;
inline constexpr int32_t BOX_WIDTH_SEVERAL_LINES = 354;
inline constexpr uint32_t POPUP_TINT_COLOUR = 0x050709C8;
inline constexpr size_t POPUP_TINT_TABLE_SIZE = 1280;
inline constexpr int32_t POPUP_EDGE_WIDTH = 7;
// However quickly it is answered, the pop-up's call lasts at least this long.
inline constexpr uint32_t POPUP_MINIMUM_MS = 150;

// Writes the code's message into `buffer` (an unknown code gives "System Error <code>"), then " : "
// when the message is not empty and `extra` is, then `extra`; all cut to the buffer's size. Returns
// the code's buttons.
ButtonMode write_error_message(char* buffer, size_t capacity, ErrorCode code, const char* extra);

// The code of the exit question for the current game type.
ErrorCode get_exit_query_code();

struct PopupBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};
// The box round a text of `line_count` lines, centred on the 640x480 design screen.
PopupBox popup_box(int32_t text_width, int32_t text_height, int32_t line_count);

// Shows the pop-up and returns when it closes; `ok`, `yes` and `no` become the actions of the buttons.
void report_error(ErrorCode code, const char* extra, IconCallback ok, IconCallback yes, IconCallback no);
// Asks "Quit to Windows?": the result, or 0 when the answer was no.
int32_t confirm_quit_to_windows();
// Whether the last pop-up asked about quitting to Windows.
bool quit_to_windows_asked();

// Button actions: `screen_result` becomes 1, 3 or 4.
void set_result_ok(int32_t state, Icon* icon, ScreenDef* def);
void set_result_yes(int32_t state, Icon* icon, ScreenDef* def);
void set_result_no(int32_t state, Icon* icon, ScreenDef* def);

// The hook through which the platform hands messages up. Nothing in the platform calls it; the pop-up
// and the match launch take it away while they run and put error_control_callback back.
using MessageCallback = int32_t (*)(const char* text, int32_t kind);
extern MessageCallback platform_message_callback;
void install_message_callback();
void clear_message_callback();
// Shows a message of the platform: kind 0 with OK, 1 with Yes/No. Returns `screen_result`.
int32_t error_control_callback(const char* text, int32_t kind);

// Tests: no pop-up asked anything, no hook installed.
void reset_error_popup_state();

} // namespace orb::frontend
