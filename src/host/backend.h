// The host's backends: `sdl` (a real window, sound and input devices) and `headless` (memory surfaces,
// a null audio device, scripted input and message boxes). The program installs one at start; tests
// install the headless one. Later services extend this interface with their own hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Renderer3D;
class DialogSession;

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

// A picture for the screen: the shown page, or the part of the desktop under the window's client area.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> indices; // palette indices, when the shown surface is palette-indexed
    std::vector<uint32_t> rgb;    // 0x00RRGGBB, always
    // A checksum of what the picture is made from (the page's pixels and palette, or the picture itself
    // with overlays on it), when the backend asks for one: the same picture gives the same sum.
    uint64_t source_checksum = 0;
};

// How a window appears: full screen (the page scaled over the whole desktop) or in a frame of its own.
struct WindowSetup {
    uint32_t handle = 0;
    std::string title;
    uint32_t client_width = 0;
    uint32_t client_height = 0;
    bool fullscreen = false;
    bool resizable = false;
};

// Fills `bytes` bytes of mixed sound in the format the output was opened with; called on the backend's
// audio thread.
using AudioPull = void (*)(uint8_t* out, uint32_t bytes);
// How the sound device's output runs: played by the backend, which pulls the mix from its audio thread;
// a null output whose play position follows the clock (headless); or no audio device at all.
enum class AudioOutput { device, paced_by_clock, unavailable };

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // Shows a modal message box and returns the button chosen.
    virtual int message_box(const std::string& title, const std::string& text, unsigned flags) = 0;
    // Called once just before the process ends.
    virtual void shutdown() {}
    // Why the backend cannot show the game (no display to open), or "" when it can.
    virtual std::string startup_problem() const { return {}; }

    // The display: windows come and go, are shown or hidden and switch to full screen; present puts a
    // picture on the screen (the backend scales it to the window).
    virtual void open_window(const WindowSetup& /*setup*/) {}
    virtual void show_window(uint32_t /*handle*/, bool /*visible*/) {}
    virtual void set_fullscreen(uint32_t /*handle*/, bool /*on*/) {}
    virtual void close_window(uint32_t /*handle*/) {}
    virtual void present(const Frame& /*frame*/) {}
    // Whether every picture must be made as it is presented. A backend that says no is told of each one
    // by `present_unmade` instead, and makes the last one with `make_unmade_picture` (display.h) only
    // when it is read. `wants_source_checksums` asks present to fill Frame::source_checksum.
    virtual bool makes_every_picture() const { return true; }
    virtual void present_unmade(uint64_t /*source_checksum*/) {}
    virtual bool wants_source_checksums() const { return false; }
    // Whether what the software 3D device draws now may be seen. A backend that looks at a picture only
    // now and then says no between looks, and the device leaves its clears and triangles undrawn; the
    // game's state is the same either way.
    virtual bool sees_3d_drawing() const { return true; }
    // Whether any picture of the run may be read at all. A backend that reads none says no, and the
    // match leaves its software frames undrawn. (Frames drawn only now and then would not do there: a
    // fade shows the last frame drawn before it.)
    virtual bool reads_pictures() const { return true; }
    // The desktop's size and depth; the windowed display draws into a surface of that format.
    virtual uint32_t desktop_width() const { return 1024; }
    virtual uint32_t desktop_height() const { return 768; }
    virtual uint32_t desktop_bits_per_pixel() const { return 32; }

    // Events: poll reports what has happened through the inject_ calls of window.h; wait blocks until
    // at least one event has been reported.
    virtual void poll_events() {}
    virtual void wait_events() {}
    virtual void show_cursor(bool /*visible*/) {}
    virtual void set_screen_saver(bool /*enabled*/) {}

    // Opens (or reopens with a new format) the sound output; close waits for a running pull to return.
    virtual AudioOutput open_audio(uint32_t /*rate*/, uint16_t /*channels*/, uint16_t /*bits*/,
                                   AudioPull /*pull*/) {
        return AudioOutput::paced_by_clock;
    }
    virtual void close_audio() {}

    // Brings the attached input devices and their pending events up to date (host/input.h).
    virtual void poll_input() {}
    // Moves the real pointer to a point in screen co-ordinates.
    virtual void move_cursor(int32_t /*x*/, int32_t /*y*/) {}
    // A page flip has just shown a new frame.
    virtual void page_flipped() {}

    // The hardware 3D device: whether the backend lists one, and the GPU that draws for it. Headless the
    // software rasteriser stands for a 3D card (`out` stays empty); false when the GPU cannot start.
    virtual bool offers_hardware_3d() { return true; }
    virtual bool create_renderer3d(std::unique_ptr<Renderer3D>* /*out*/) { return true; }

    // Shows a modal dialog (host/dialog.h) and acts on it for the user until it ends; a dialog left
    // open counts as cancelled. `dialog_ended` reports the result it closed with.
    virtual void run_dialog(DialogSession& /*session*/) {}
    virtual void dialog_ended(intptr_t /*result*/) {}
};

// The installed backend; a headless one is installed on first use when none was.
Backend& backend();
void install_backend(std::unique_ptr<Backend> backend);

// True when the environment asks for the headless backend (ORB99_HOST=headless).
bool headless_requested();

} // namespace host
