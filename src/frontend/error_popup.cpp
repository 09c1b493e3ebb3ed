#include "frontend/error_popup.h"

#include <algorithm>
#include <cstdio>

#include "competition/stubs.h"

namespace orb::frontend {
namespace {

struct MessageEntry {
    ErrorCode code;
    ButtonMode buttons;
    const char* format;   // null: the extra text alone
    const char* argument; // for a format holding %s
};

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

const MessageEntry* find_message(ErrorCode code) {
    for (const MessageEntry& entry : messages)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

} // namespace

ButtonMode write_error_message(char* buffer, size_t capacity, ErrorCode code, const char* extra) {
    if (capacity == 0)
        return BUTTONS_OK;
    buffer[0] = '\0';
    const MessageEntry* entry = find_message(code);
    int written = 0;
    if (entry == nullptr)
        written = std::snprintf(buffer, capacity, "System Error %d", code);
    else if (entry->format != nullptr)
        written = std::snprintf(buffer, capacity, entry->format, entry->argument);
    size_t length = written < 0 ? 0 : std::min(static_cast<size_t>(written), capacity - 1);
    if (extra != nullptr && extra[0] != '\0')
        std::snprintf(buffer + length, capacity - length, "%s%s", length != 0 ? " : " : "", extra);
    return entry != nullptr ? entry->buttons : BUTTONS_OK;
}

ErrorCode get_exit_query_code() {
    switch (competition::game_type) {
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

PopupBox popup_box(int32_t text_width, int32_t text_height, int32_t line_count) {
    PopupBox box;
    box.width = line_count > 1 ? BOX_WIDTH_SEVERAL_LINES : text_width + BOX_EXTRA_WIDTH;
    box.height = text_height + BOX_EXTRA_HEIGHT;
    box.left = (640 - box.width) / 2;
    box.top = (480 - box.height) / 2;
    return box;
}

} // namespace orb::frontend
