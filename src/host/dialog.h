// Modal dialogs built from an in-memory template: the controls' classes, ids, places and texts, a dialog
// procedure of the caller's that sees the opening, the commands and the notifications, and combo boxes
// that hold lists of strings with a selection and a word of item data each. The backend shows the running
// dialog and acts for the user through a DialogSession: choosing list entries and pressing buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/backend.h" // IDOK, IDCANCEL
#include "host/window.h"

namespace host {

inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;

// Combo-box messages; CB_ERR for a bad index or an empty selection.
inline constexpr uint32_t CB_ADDSTRING = 0x0143;
inline constexpr uint32_t CB_GETCOUNT = 0x0146;
inline constexpr uint32_t CB_GETCURSEL = 0x0147;
inline constexpr uint32_t CB_RESETCONTENT = 0x014B;
inline constexpr uint32_t CB_SETCURSEL = 0x014E;
inline constexpr uint32_t CB_GETITEMDATA = 0x0150;
inline constexpr uint32_t CB_SETITEMDATA = 0x0151;
inline constexpr intptr_t CB_ERR = -1;
// Notification (high word of WM_COMMAND's wParam) of a changed selection.
inline constexpr uint16_t CBN_SELCHANGE = 1;

inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x3;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t DS_MODALFRAME = 0x80;
inline constexpr uint32_t DS_SETFONT = 0x40;

struct DialogControl {
    std::string class_name; // "BUTTON", "COMBOBOX", "STATIC"
    int32_t id = -1;
    int16_t x = 0, y = 0, width = 0, height = 0; // dialog units
    uint32_t style = 0;
    std::string text;
};

struct DialogTemplate {
    std::string title;
    std::string font;
    uint16_t point_size = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    std::vector<DialogControl> controls;
};

using DialogHandle = uint32_t;
using DialogProcedure = intptr_t (*)(DialogHandle dialog, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

// Runs the dialog until the procedure ends it and returns the result it ended with; -1 for a template
// without controls or a missing procedure. WM_INITDIALOG carries `init_param`.
intptr_t dialog_box_indirect(WindowHandle owner, const DialogTemplate& layout, DialogProcedure procedure,
                             intptr_t init_param);
bool end_dialog(DialogHandle dialog, intptr_t result);
// A message to one of the dialog's controls (the combo-box messages above); CB_ADDSTRING takes the text
// as a `const char*` in lParam and returns the new item's index.
intptr_t send_dlg_item_message(DialogHandle dialog, int32_t id, uint32_t message, uintptr_t wparam,
                               intptr_t lparam);

// The running dialog as the backend shows it and acts on it.
class DialogSession {
public:
    virtual ~DialogSession() = default;
    virtual const DialogTemplate& layout() const = 0;
    // The combo boxes' ids in the template's order.
    virtual std::vector<int32_t> lists() const = 0;
    virtual std::vector<std::string> items(int32_t list) const = 0;
    virtual int32_t selection(int32_t list) const = 0;
    // The label in front of a list (the static control on its row), or "".
    virtual std::string label(int32_t list) const = 0;
    // The user picks an entry: the selection moves and the procedure hears of the change. False for an
    // index out of the list.
    virtual bool choose(int32_t list, int32_t index) = 0;
    // The user presses a button.
    virtual void press(int32_t button) = 0;
    virtual bool ended() const = 0;
};

// Forgets a dialog left running (tests).
void reset_dialogs();

} // namespace host
