/*
 * Runs a modal pop-up box over whatever screen is showing and leaves the answer in
 * `runner.screen_result`. report_error looks the code up in a table, composes and wraps the text,
 * sizes and tints a box, then hands it to run_screen as a screen of one item. The buttons are
 * added when that screen is entered and removed when it is left, by functions that find their
 * pop-up through the shared `popup.current`. That pointer is saved and put back around the run, so
 * one pop-up can open above another. The platform's message hook leads into the same path.
 */
#include "frontend/error_popup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/heap.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette.h"
#include "gfx2d/screen.h"
#include "host/clock.h"
#include "host/process.h"
#include "teams/match_settings.h"

namespace orb::frontend {
namespace {

struct MessageEntry {
    ErrorCode code;
    ButtonMode buttons;
    const char* format;   // null: the extra text alone
    const char* argument; // for a format holding %s
};

// Searched by code, so rows may stand in any order and gaps are allowed: 7 has no row and shows as
// "System Error 7". A format goes through snprintf with one argument, so a literal percent sign in
// a new text must be doubled.
constexpr MessageEntry messages[] = {
    {-31, BUTTONS_YES_NO, nullptr, nullptr},
    {-30, BUTTONS_OK, nullptr, nullptr},
    {-29, BUTTONS_OK, "Sound Hardware Error", nullptr},
    {-28, BUTTONS_OK, "Error - Incorrect File Format", nullptr},
    {-26, BUTTONS_YES_NO, "Insufficient disk space. Continue anyway?", nullptr},
    {-24, BUTTONS_OK, "Could not build Install List", nullptr},
    {-23, BUTTONS_OK, "Access Denied for Create New %s", "Folder"},
    {-22, BUTTONS_OK, "Please Insert Floppy Disk", nullptr},
    {-21, BUTTONS_OK, "File Did Not Exist", nullptr},
    {-20, BUTTONS_OK, "Unable to install Digital Driver", nullptr},
    {-19, BUTTONS_OK, "Driver list file AILDRVR.LST not found", nullptr},
    {-18, BUTTONS_OK, "No Drivers found on disk", nullptr},
    {-17, BUTTONS_OK, "No Driver entries found in AILDRVR.LST", nullptr},
    {-16, BUTTONS_OK, "No Sound Driver Currently Installed", nullptr},
    {-15, BUTTONS_OK, "File cannot be opened", nullptr},
    {-5, BUTTONS_OK, "File Save Error", nullptr},
    {1, BUTTONS_YES_NO, "%s?", "Quit to Windows"},
    {2, BUTTONS_YES_NO, "Exit Game?", nullptr},
    {3, BUTTONS_YES_NO, "Exit Match?", nullptr},
    {4, BUTTONS_YES_NO, "Exit Tournament?", nullptr},
    {5, BUTTONS_YES_NO, "Exit Tournament?", nullptr},
    {6, BUTTONS_YES_NO, "Exit Finals?", nullptr},
    {10, BUTTONS_YES_NO, "Exit Demo?", nullptr},
    {11, BUTTONS_YES_NO, "Exit Load Game?", nullptr},
    {12, BUTTONS_YES_NO, "Exit View Replay?", nullptr},
    {15, BUTTONS_OK, "Could Not Create Install Directory", nullptr},
    {16, BUTTONS_YES_NO, "Warning, the install directory already exists. Continue anyway?", nullptr},
    {19, BUTTONS_OK, "Driver successfully installed", nullptr},
    {21, BUTTONS_YES_NO, "Sound Hardware is already setup! Continue Anyway?", nullptr},
    {22, BUTTONS_OK, "Test sound sample is playing ... OK to end", nullptr},
    {23, BUTTONS_OK, "Game Loaded Successfully", nullptr},
    {24, BUTTONS_OK, "Replay Loaded Successfully", nullptr},
    {25, BUTTONS_OK, "Game Saved Successfully", nullptr},
    {26, BUTTONS_OK, "Replay Saved Successfully", nullptr},
    {27, BUTTONS_YES_NO, "Warning, File exists - Continue Save?", nullptr},
    {28, BUTTONS_OK, "Key is already in use - OK to continue", nullptr},
    {29, BUTTONS_YES_NO, "Warning, Entire team will be restored - Continue?", nullptr},
    {30, BUTTONS_YES_NO, "Warning, Team Forwards will be restored - Continue?", nullptr},
    {31, BUTTONS_YES_NO, "Warning, Team Backs will be restored - Continue?", nullptr},
    {32, BUTTONS_YES_NO, "Quit ORB Install process?", nullptr},
    {33, BUTTONS_OK, nullptr, nullptr},
    {34, BUTTONS_YES_NO, "Exit Match?", nullptr},
    {35, BUTTONS_OK, "Joystick Button is already in use - OK to continue", nullptr},
    {36, BUTTONS_YES_NO, "Warning - Delete Saved Replay?", nullptr},
    {37, BUTTONS_YES_NO, "Warning - Delete Saved Game?", nullptr},
    {38, BUTTONS_YES_NO, "Exit Network Play?", nullptr},
    {39, BUTTONS_OK_SECOND, "Replay Deleted Successfully", nullptr},
    {40, BUTTONS_OK_SECOND, "Game Deleted Successfully", nullptr},
    {41, BUTTONS_OK, "Formation Loaded", nullptr},
    {42, BUTTONS_OK, "Formation Saved Successfully", nullptr},
    {43, BUTTONS_OK, "Badge Loaded", nullptr},
    {44, BUTTONS_OK, "No More Teams Are Allowed To Enter - OK to continue", nullptr},
    {45, BUTTONS_OK, "All Available Controllers Have Been Assigned Human Control - OK to continue", nullptr},
    {46, BUTTONS_OK, "Player Already Chosen by Another Human - OK to continue", nullptr},
};

constexpr uint16_t POPUP_FLAGS = 0x3F;
constexpr uint8_t BUTTON_GROUP = 1;
// Places inside the box, in design pixels: the text below its top edge, the buttons below the text,
// Yes and No side by side about the middle, the second layout's OK in from the right edge.
constexpr int32_t TEXT_MARGIN = 20;
constexpr int32_t BUTTON_GAP = 16;
constexpr int32_t YES_NO_GAP = 10;
constexpr int32_t RIGHT_BUTTON_MARGIN = 27;

// One pop-up on screen; pop-ups may nest.
struct PopupRun {
    ButtonMode buttons = BUTTONS_OK;
    IconCallback ok = nullptr;
    IconCallback yes = nullptr;
    IconCallback no = nullptr;
    PopupBox box;
    // Must be set before run_screen starts, because place_buttons hangs the buttons below it.
    int32_t text_bottom = 0; // screen pixels
    // Owned by this run: filled by place_buttons, freed by remove_buttons. With a lone OK the
    // second slot stays null.
    Icon* button_icons[2] = {};
};

// `current` points at a PopupRun on report_error's stack, so it holds good only until that call
// puts the outer one back; null means no pop-up is open. `quit_to_windows` outlives the pop-up and
// stands until the next one begins.
struct PopupState {
    PopupRun* current = nullptr;
    bool quit_to_windows = false;
};
PopupState popup;

// A line of the diagnostic output, the text cut to the message buffer's size.
void log_line(const char* label, const char* text) {
    // The longest label is report_error's: 26 characters, up to 11 for the number and 2 for the
    // comma and blank. That fits the extra 64, so a text that fills a message buffer is still
    // logged whole.
    char line[MESSAGE_BUFFER_SIZE + 64];
    std::snprintf(line, sizeof line, "%s%s", label, text != nullptr ? text : "");
    host::debug_output(line);
}

int32_t message_font_slot() {
    return gfx2d::font_slot_for_id(MESSAGE_FONT, gfx2d::font_state.current_font_slot);
}

// The icon is constructed in memory from allocate_memory, so it must go back through free_memory,
// as remove_buttons does, and not through delete. It keeps the pointer `text`, which therefore has
// to outlive it; the callers pass literals.
Icon* new_button(const char* text, uint8_t result, IconCallback action) {
    Icon* icon = new (base::allocate_memory(sizeof(Icon), "Pop-up button")) Icon();
    icon->text = text;
    icon->result = result;
    icon->flags = ICON_FOCUSABLE;
    int32_t focused_slot = gfx2d::font_slot_for_id(FOCUSED_BUTTON_FONT, gfx2d::font_state.current_font_slot);
    // Without the second font the button falls back to the message font in every state, and the
    // focus no longer shows by colour.
    if (gfx2d::is_font_loaded(focused_slot) == 0)
        focused_slot = message_font_slot();
    for (int32_t s = 0; s < ICON_STATE_COUNT; ++s)
        icon->states[s].font_slot =
            s == ICON_FOCUSED || s == ICON_SELECTED || s == ICON_HELD ? focused_slot : message_font_slot();
    if (action != nullptr)
        set_icon_state_callback(icon, ICON_SELECTED, action);
    return icon;
}

// Called by run_screen on entry, when `popup.current` already points at this pop-up's run.
void place_buttons(ScreenDef*) {
    PopupRun& run = *popup.current;
    // `text_bottom` is in screen pixels already, so only the gap is scaled.
    const int32_t y = run.text_bottom + gfx2d::scale_y_to_screen(BUTTON_GAP);
    const int32_t middle = gfx2d::scale_x_to_screen(320);
    if (run.buttons == BUTTONS_YES_NO) {
        run.button_icons[0] = new_button("Yes", RESULT_YES, run.yes);
        run.button_icons[1] = new_button("No", RESULT_NO, run.no);
        const int32_t gap = gfx2d::scale_x_to_screen(YES_NO_GAP);
        place_icon(run.button_icons[0], middle, y, BUTTON_GROUP);
        place_icon(run.button_icons[1], middle + gap, y, BUTTON_GROUP);
        // Yes ends one gap left of the middle and No starts one gap right of it. On a screen twice
        // the design width the middle is 640 and the gap 20, so Yes ends at 620 and No starts at
        // 660.
        right_align_icon_text(run.button_icons[0], middle - gap);
    } else {
        run.button_icons[0] = new_button("OK", RESULT_OK, run.ok);
        place_icon(run.button_icons[0], middle, y, BUTTON_GROUP);
        if (run.buttons == BUTTONS_OK_SECOND)
            right_align_icon_text(run.button_icons[0], gfx2d::scale_x_to_screen(run.box.left + run.box.width -
                                                                                RIGHT_BUTTON_MARGIN));
        else
            centre_icon_text(run.button_icons[0], middle);
    }
    // The first button takes the focus, which in a Yes/No pair is Yes.
    set_focus_icon(run.button_icons[0]);
}

// Relies on report_error putting the outer run back only after run_screen has returned; otherwise
// this would free the buttons of the pop-up beneath.
void remove_buttons(ScreenDef*) {
    for (Icon*& icon : popup.current->button_icons) {
        if (icon == nullptr)
            continue;
        // The icon leaves the screen's keeping before its memory goes, and the nulled slot is
        // skipped should this run again.
        remove_icon(icon);
        base::free_memory(icon);
        icon = nullptr;
    }
}

const MessageEntry* find_message(ErrorCode code) {
    for (const MessageEntry& entry : messages)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

} // namespace

MessageCallback platform_message_callback = nullptr;

ButtonMode write_error_message(char* buffer, size_t capacity, ErrorCode code, const char* extra) {
    // Stops here because there is no room even for a terminator, and `capacity - 1` below would
    // wrap to a huge number.
    if (capacity == 0)
        return BUTTONS_OK;
    // A row with a null format prints nothing below, so the buffer has to be an empty string
    // already.
    buffer[0] = '\0';
    const MessageEntry* entry = find_message(code);
    int written = 0;
    if (entry == nullptr)
        written = std::snprintf(buffer, capacity, "System Error %d", code);
    else if (entry->format != nullptr)
        written = std::snprintf(buffer, capacity, entry->format, entry->argument);
    // snprintf returns the length the text would have had, or a negative number on failure. With a
    // capacity of 10, "File Save Error" returns 15, is clamped to 9, and leaves one byte for the
    // extra text, which is the terminator.
    size_t length = written < 0 ? 0 : std::min(static_cast<size_t>(written), capacity - 1);
    if (extra != nullptr && extra[0] != '\0')
        std::snprintf(buffer + length, capacity - length, "%s%s", length != 0 ? " : " : "", extra);
    return entry != nullptr ? entry->buttons : BUTTONS_OK;
}

// Types without a case, 3 among them, ask the plain "Exit Match?" of code 3. Type 7 shows the same
// words under code 34, so the two differ only in the code.
ErrorCode get_exit_query_code() {
    switch (teams::game_type) {
    case 0:
        return 10;
    case 1:
        return 11;
    case 2:
        return 12;
    case 4:
        return 4;
    case 5:
        return 5;
    case 6:
        return 6;
    case 7:
        return 34;
    default:
        return 3;
    }
}

// Blocks until the pop-up is closed. The run, the text, the icon and the screen definition are
// locals that the screen points into, which works because run_screen returns only when the pop-up
// is done.
void report_error(ErrorCode code, const char* extra, IconCallback ok, IconCallback yes, IconCallback no) {
    // Taken first, so the time spent building the pop-up counts towards the minimum.
    const uint32_t start = host::clock_ms();
    log_line(("report_error : error_code=" + std::to_string(code) + ", ").c_str(), extra);
    popup.quit_to_windows = false;
    clear_message_callback();
    PopupRun run;
    run.ok = ok;
    run.yes = yes;
    run.no = no;

    auto* message =
        static_cast<char*>(base::allocate_memory(MESSAGE_BUFFER_SIZE, "icon_report_extra_info.text_ptr"));
    run.buttons = write_error_message(message, MESSAGE_BUFFER_SIZE, code, extra);
    if (code == 1)
        popup.quit_to_windows = true;
    char* lines[FORMAT_MAX_LINES];
    int32_t line_count = 0;
    int32_t text_height = format_text_block(lines, &line_count, message, MESSAGE_LINE_WIDTH, MESSAGE_FONT);
    // The lines are copied out here because free_formatted_lines below gives up what `lines`
    // points to.
    std::string shown;
    for (int32_t line = 0; line < line_count; ++line) {
        if (line != 0)
            shown += static_cast<char>(gfx2d::TEXT_LINE_FEED);
        shown.append(lines[line], coded_text_length(lines[line]));
    }
    // A message and its extra text (a file name, mostly) that need more than a line: the extra takes the
    // second line whole, rather than a line that begins with the separator's colon.
    const size_t extra_length = extra != nullptr ? std::strlen(extra) : 0;
    const size_t length = std::strlen(message);
    // The separator must stand right before the extra text. For "File Save Error : A.GAME" the
    // length is 24 and the extra 6, so " : " is looked for at 15. A message cut short by the
    // buffer, or one that is the extra text alone, normally fails this and keeps its wrapped
    // lines.
    if (line_count > 1 && extra_length != 0 && length >= extra_length + 3 &&
        std::strncmp(message + length - extra_length - 3, " : ", 3) == 0) {
        // Keeps the blank and the colon but drops the blank after it: 24 - 6 - 1 gives the 17
        // characters "File Save Error :".
        const std::string head(message, length - extra_length - 1);
        const std::string tail(message + length - extra_length);
        gfx2d::select_font(MESSAGE_FONT);
        if (gfx2d::get_string_width(head.c_str()) <= MESSAGE_LINE_WIDTH &&
            gfx2d::get_string_width(tail.c_str()) <= MESSAGE_LINE_WIDTH) {
            shown = head + static_cast<char>(gfx2d::TEXT_LINE_FEED) + tail;
            // One line's height times two: three lines of 60 pixels in all become 40.
            text_height = text_height / line_count * 2;
            line_count = 2;
        }
    }
    free_formatted_lines();
    base::free_memory(message);
    const int32_t text_width = gfx2d::get_string_width(shown.c_str());
    run.box = popup_box(text_width, text_height, line_count);

    // set_popup_tint is handed this pointer, so the table is freed only after the pop-up has
    // closed.
    auto* tint = static_cast<uint8_t*>(base::allocate_memory(POPUP_TINT_TABLE_SIZE, "Tint lookup table"));
    gfx2d::build_colour_tables(gfx2d::palette_state.palette.data(), tint, POPUP_TINT_COLOUR);
    set_popup_tint(gfx2d::scale_x_to_screen(run.box.left), gfx2d::scale_y_to_screen(run.box.top),
                   gfx2d::scale_x_to_screen(run.box.left + run.box.width),
                   gfx2d::scale_y_to_screen(run.box.top + run.box.height), POPUP_EDGE_WIDTH, tint);
    set_title_text("");

    // The text, centred in the box; its lines keep their own widths.
    Icon message_icon;
    message_icon.text = shown.c_str();
    // The coordinates given to the item below are scaled already, which this flag matches.
    message_icon.flags = ICON_SCREEN_PIXELS;
    for (IconState& state : message_icon.states)
        state.font_slot = message_font_slot();
    const int32_t text_top = gfx2d::scale_y_to_screen(run.box.top + TEXT_MARGIN);
    run.text_bottom = text_top + text_height;
    ScreenItem item{0, &message_icon, static_cast<int16_t>(gfx2d::scale_x_to_screen(320) - text_width / 2),
                    static_cast<int16_t>(text_top), nullptr};
    ScreenDef def;
    def.name = "report_error";
    def.item_count = 1;
    def.flags = POPUP_FLAGS;
    def.title_text = runner.title_buffer;
    def.items = &item;
    def.on_enter = place_buttons;
    def.on_leave = remove_buttons;

    // Saved for nesting: place_buttons and remove_buttons of an inner pop-up must see its run, and
    // those of the outer one must find theirs again afterwards.
    PopupRun* const outer = popup.current;
    popup.current = &run;
    // The escape handler belongs to the screen beneath and is not its to call for the pop-up.
    const ScreenCallback escape_handler = runner.escape_handler;
    runner.escape_handler = nullptr;
    run_screen(&def);
    runner.escape_handler = escape_handler;
    popup.current = outer;

    // The unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // An answer after 40 ms sleeps for the other 110, and the loop repeats if the sleep ends
    // early.
    for (uint32_t elapsed = host::clock_ms() - start; elapsed < POPUP_MINIMUM_MS;
         elapsed = host::clock_ms() - start)
        host::sleep_ms(POPUP_MINIMUM_MS - elapsed);
    base::free_memory(tint);
    // Installed whatever the hook held on entry, so a caller that wants it empty has to clear it
    // again.
    install_message_callback();
}

// Yes returns 3, escape 2 and no 0, so a result other than 0 does not by itself mean yes.
int32_t confirm_quit_to_windows() {
    report_error(1, nullptr, nullptr, set_result_yes, set_result_no);
    return runner.screen_result == RESULT_NO ? 0 : runner.screen_result;
}

// Tells of the question and not of the answer: it stays true after a no.
bool quit_to_windows_asked() {
    return popup.quit_to_windows;
}

void set_result_ok(int32_t, Icon*, ScreenDef*) {
    runner.screen_result = RESULT_OK;
}
void set_result_yes(int32_t, Icon*, ScreenDef*) {
    runner.screen_result = RESULT_YES;
}
void set_result_no(int32_t, Icon*, ScreenDef*) {
    runner.screen_result = RESULT_NO;
}

void install_message_callback() {
    platform_message_callback = error_control_callback;
}
void clear_message_callback() {
    platform_message_callback = nullptr;
}

// Codes -31 and -30 have no format of their own, so `text` is the whole message. Any `kind` other
// than 1 gets the OK button.
int32_t error_control_callback(const char* text, int32_t kind) {
    log_line("error_control_callback : ", text);
    if (kind == 1)
        report_error(-31, text, nullptr, set_result_yes, set_result_no);
    else
        report_error(-30, text, set_result_ok, nullptr, nullptr);
    return runner.screen_result;
}

// Not for use while a pop-up is open, since its button functions read `popup.current` without a
// test for null.
void reset_error_popup_state() {
    popup = PopupState{};
    platform_message_callback = nullptr;
}

PopupBox popup_box(int32_t text_width, int32_t text_height, int32_t line_count) {
    PopupBox box;
    box.width = line_count > 1 ? BOX_WIDTH_SEVERAL_LINES : text_width + BOX_EXTRA_WIDTH;
    box.height = text_height + BOX_EXTRA_HEIGHT;
    box.left = (640 - box.width) / 2;
    box.top = (480 - box.height) / 2;
    return box;
}

} // namespace orb::frontend
