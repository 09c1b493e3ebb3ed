#include "host/sdl/sdl_backend.h"

#include <SDL.h>

namespace host {
namespace {

class SdlBackend : public Backend {
public:
    SdlBackend() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        video_ready = SDL_Init(SDL_INIT_VIDEO) == 0;
    }

    const char* name() const override { return "sdl"; }

    int message_box(const std::string& title, const std::string& text, unsigned flags) override {
        SDL_MessageBoxButtonData buttons[2] = {};
        int count = 1;
        if ((flags & MB_BUTTON_MASK) == MB_YESNO) {
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
            buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
            count = 2;
        } else if ((flags & MB_BUTTON_MASK) == MB_OKCANCEL) {
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
            buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
            count = 2;
        } else {
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                          IDOK, "OK"};
        }
        SDL_MessageBoxData data = {};
        data.flags = (flags & MB_ICONHAND) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        data.title = title.c_str();
        data.message = text.c_str();
        data.numbuttons = count;
        data.buttons = buttons;
        int answer = buttons[0].buttonid;
        // Without a display (no X server) the box cannot be shown; the text has gone to stderr already.
        if (!video_ready || SDL_ShowMessageBox(&data, &answer) != 0)
            return buttons[0].buttonid;
        return answer;
    }

    void shutdown() override { SDL_Quit(); }

private:
    bool video_ready = false;
};

} // namespace

std::unique_ptr<Backend> make_sdl_backend() {
    return std::make_unique<SdlBackend>();
}

} // namespace host
