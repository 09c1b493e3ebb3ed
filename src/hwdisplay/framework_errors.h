// The hardware display framework's failure codes and the message box that shows them.
#pragma once

#include <cstdint>
#include <string>

namespace orb::hwdisplay {

inline constexpr uint32_t ERR_NO_HARDWARE = 0x81000006;
inline constexpr uint32_t ERR_GENERIC_INIT = 0x82000000;
inline constexpr uint32_t ERR_NEEDS_16_BIT_DESKTOP = 0x8200000D;
inline constexpr uint32_t ERR_NO_PRIMARY_TO_SHOW = 0x8200000E;
inline constexpr uint32_t ERR_NO_CONFIG_FILE = 0x8200000F;

// What follows the text: kind 1 ends the program, kind 2 falls back to the software device.
inline constexpr int ERROR_KIND_EXIT = 1;
inline constexpr int ERROR_KIND_SOFTWARE = 2;

inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;

std::string framework_error_text(uint32_t code);
// The full text and icon of the box for the code and kind; shows it titled with the program's title.
std::string framework_error_message(uint32_t code, int kind);
void show_framework_error(uint32_t code, int kind);

} // namespace orb::hwdisplay
