#include "host/sdl/sdl_audio.h"

#include <SDL.h>
#include <atomic>

namespace host {
namespace {

struct SdlAudioState {
    SDL_AudioDeviceID device = 0;
    bool subsystem_ready = false;
    std::atomic<AudioPull> pull{nullptr};
};
SdlAudioState sdl_audio;

void audio_callback(void* /*user*/, Uint8* stream, int length) {
    const AudioPull pull = sdl_audio.pull.load(std::memory_order_acquire);
    if (pull != nullptr && length > 0)
        pull(stream, static_cast<uint32_t>(length));
    else
        SDL_memset(stream, 0, static_cast<size_t>(length));
}

} // namespace

AudioOutput sdl_open_audio(uint32_t rate, uint16_t channels, uint16_t bits, AudioPull pull) {
    sdl_close_audio();
    if (!sdl_audio.subsystem_ready) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return AudioOutput::unavailable;
        sdl_audio.subsystem_ready = true;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(rate);
    wanted.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(channels);
    // About 23 ms at 22050 Hz: play cursors move in steps of this many frames.
    wanted.samples = 512;
    wanted.callback = audio_callback;
    SDL_AudioSpec obtained = {};
    sdl_audio.pull.store(pull, std::memory_order_release);
    // No changes allowed: SDL converts our format to the hardware's.
    sdl_audio.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (sdl_audio.device == 0)
        return AudioOutput::unavailable;
    SDL_PauseAudioDevice(sdl_audio.device, 0);
    return AudioOutput::device;
}

void sdl_close_audio() {
    if (sdl_audio.device != 0) {
        // Waits for a running callback to return.
        SDL_CloseAudioDevice(sdl_audio.device);
        sdl_audio.device = 0;
    }
    sdl_audio.pull.store(nullptr, std::memory_order_release);
}

} // namespace host
