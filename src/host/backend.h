// The host's backends: `sdl` (a real window, sound and input devices) and `headless` (memory surfaces,
// a null audio device, scripted input and message boxes). The program installs one at start; tests
// install the headless one. Later services extend this interface with their own hooks.
#pragma once

#include <memory>
#include <string>

namespace host {

// Message-box button sets, icons and answers, with the values the game's callers pass and test.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_BUTTON_MASK = 0xF;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // Shows a modal message box and returns the button chosen.
    virtual int message_box(const std::string& title, const std::string& text, unsigned flags) = 0;
    // Called once just before the process ends.
    virtual void shutdown() {}
};

// The installed backend; a headless one is installed on first use when none was.
Backend& backend();
void install_backend(std::unique_ptr<Backend> backend);

// True when the environment asks for the headless backend (ORB99_HOST=headless).
bool headless_requested();

} // namespace host
