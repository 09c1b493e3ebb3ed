#include "host/sdl/sdl_audio.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>

namespace host {
namespace {

struct SdlAudioState {
    SDL_AudioDeviceID device = 0;
    bool subsystem_ready = false;
    bool told_silent = false;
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

// The sound library SDL loads prints its own complaints to stderr while SDL looks for a device (eight
// lines on a machine without a sound card). Giving it a handler that says nothing, before SDL loads it,
// keeps the terminal for our own words; the library stays loaded, so SDL's later load finds it as set.
void quiet_alsa_errors(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                       const char* /*format*/, ...) {}

void silence_sound_library() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr)
        return;
    using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    if (auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set_handler(quiet_alsa_errors);
}

AudioOutput no_device() {
    if (!sdl_audio.told_silent) {
        sdl_audio.told_silent = true;
        std::fprintf(stderr, "no sound device: playing silently\n");
    }
    return AudioOutput::unavailable;
}

} // namespace

AudioOutput sdl_open_audio(uint32_t rate, uint16_t channels, uint16_t bits, AudioPull pull) {
    sdl_close_audio();
    if (!sdl_audio.subsystem_ready) {
        silence_sound_library();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return no_device();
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
        return no_device();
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
