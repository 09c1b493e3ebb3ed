// Music from the game CD through the media control device "cdaudio". The message pump pauses it while
// the game stops and resumes the current track while `cd_playing` is set.
#pragma once

#include <cstdint>

namespace orb::platform {

struct CdAudioState {
    uint32_t cd_device = 0;      // 0: not open
    uint32_t cd_track_total = 0; // 0: unknown
    uint8_t cd_current_track = 0;
    uint8_t cd_playing = 0;
};
extern CdAudioState cd_audio;
void reset_cd_audio();

// Open the device and return the number of tracks (0 when unknown). The first searches for the
// CD-ROM drive; the second is given its letter.
uint32_t open_cd_audio();
uint32_t open_cd_audio_on(char drive_letter);
// The open alone: the device identifier, 0 when the open failed.
uint32_t open_cd_device();
void play_cd_track(uint8_t track);
void resume_cd_audio();
void stop_cd_audio();
void pause_cd_audio();
uint32_t cd_track_count();
uint32_t cd_media_present();
int cd_status_error();
void close_cd_audio();
void set_cd_playing();
void clear_cd_playing();

// The sound options screen reports changes here; nothing is done with them.
void empty_volume_hook(int32_t a, int32_t b);
void empty_setting_hook_1(int32_t a, int32_t b);
void empty_setting_hook_2(int32_t a, int32_t b);

} // namespace orb::platform
