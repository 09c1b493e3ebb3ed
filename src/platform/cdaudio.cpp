/*
 * Plays CD music by sending commands to a media control device whose identifier is kept in
 * cd_audio. An opening function has to come first, since it stores the identifier that send
 * attaches to later commands; open_cd_audio and open_cd_audio_on also store the track total, by
 * which play_cd_track recognises the last track. Play, stop and pause report no errors to the
 * caller, and the status queries answer 0 when the command fails.
 */
#include "platform/cdaudio.h"

#include "base/program.h"
#include "host/mci.h"
#include "platform/files.h"

namespace orb::platform {

CdAudioState cd_audio;

void reset_cd_audio() {
    cd_audio = CdAudioState{};
}

namespace {

uint32_t send(uint32_t message, uint32_t flags, host::MciParams* params) {
    return host::mci_send_command(cd_audio.cd_device, message, flags, params);
}

// Opens the device. A failed open leaves the record's identifier as it was made: 0.
void open_device() {
    host::MciParams open;
    open.device_type = "cdaudio";
    const uint32_t error =
        host::mci_send_command(0, host::MCI_OPEN, host::MCI_OPEN_TYPE | host::MCI_OPEN_SHAREABLE, &open);
    if (error != 0)
        host::mci_error_text(error, 128); // fetched and not shown
    cd_audio.cd_device = open.device_id;
}

uint32_t read_track_total() {
    host::MciParams status;
    status.item = host::MCI_STATUS_NUMBER_OF_TRACKS;
    const uint32_t error = send(host::MCI_STATUS, host::MCI_STATUS_ITEM, &status);
    if (error != 0) {
        host::mci_error_text(error, 256);
        cd_audio.cd_track_total = 0;
        return 0;
    }
    cd_audio.cd_track_total = status.return_value;
    return status.return_value;
}

uint32_t status_item(uint32_t item) {
    host::MciParams status;
    status.item = item;
    // A failed request and a true value of 0 look the same to the caller.
    return send(host::MCI_STATUS, host::MCI_STATUS_ITEM, &status) == 0 ? status.return_value : 0;
}

// A failed command closes the device but keeps its identifier.
void close_after_error() {
    send(host::MCI_CLOSE, 0, nullptr);
}

} // namespace

uint32_t open_cd_audio() {
    // The device is opened first because the track total is asked of the identifier stored here.
    open_device();
    set_cd_drive_letter(find_cd_drive());
    return read_track_total();
}

uint32_t open_cd_audio_on(char drive_letter) {
    open_device();
    set_cd_drive_letter(drive_letter);
    return read_track_total();
}

uint32_t open_cd_device() {
    host::MciParams open;
    open.device_type = "cdaudio";
    // Unlike open_device, a failure here leaves the stored identifier alone. The track total is
    // not read either way.
    if (host::mci_send_command(0, host::MCI_OPEN, host::MCI_OPEN_TYPE | host::MCI_OPEN_SHAREABLE, &open) != 0)
        return 0;
    cd_audio.cd_device = open.device_id;
    return open.device_id;
}

void play_cd_track(uint8_t track) {
    host::MciParams set;
    // In this format the lowest byte of a position is the track, so a plain 3 means the start of
    // track 3.
    set.time_format = host::MCI_FORMAT_TMSF;
    if (send(host::MCI_SET, host::MCI_SET_TIME_FORMAT, &set) != 0) {
        close_after_error();
        return;
    }
    host::MciParams play;
    // The window that receives the notification asked for by MCI_NOTIFY.
    play.callback = base::app_description.window;
    play.from = track;
    uint32_t flags = host::MCI_NOTIFY | host::MCI_FROM;
    // The last track plays to the end of the disc; any other stops where the next begins.
    if (track != cd_audio.cd_track_total) {
        // With 12 tracks, track 3 gets 4 as its end, while track 12 is given no end at all.
        play.to = static_cast<uint8_t>(track + 1);
        flags |= host::MCI_TO;
    }
    if (send(host::MCI_PLAY, flags, &play) != 0) {
        close_after_error();
        return;
    }
    // Stored only once the play command is accepted, so a failed start keeps the earlier track for
    // resume_cd_audio.
    cd_audio.cd_current_track = track;
}

void resume_cd_audio() {
    // Starts the track again from its beginning, not from where it was paused.
    play_cd_track(cd_audio.cd_current_track);
}

void stop_cd_audio() {
    // MCI_WAIT holds the call until the stop is complete; the pause command does not wait.
    send(host::MCI_STOP, host::MCI_WAIT, nullptr);
}

void pause_cd_audio() {
    send(host::MCI_PAUSE, 0, nullptr);
}

uint32_t cd_track_count() {
    return status_item(host::MCI_STATUS_NUMBER_OF_TRACKS);
}

uint32_t cd_media_present() {
    return status_item(host::MCI_STATUS_MEDIA_PRESENT);
}

int cd_status_error() {
    // A status request with flag word 4 and no item: only whether the device answers at all.
    constexpr uint32_t STATUS_PROBE_FLAGS = 4;
    host::MciParams status;
    return send(host::MCI_STATUS, STATUS_PROBE_FLAGS, &status) != 0 ? 1 : 0;
}

void close_cd_audio() {
    // Clearing the identifier afterwards makes a second close send nothing.
    if (cd_audio.cd_device != 0)
        send(host::MCI_CLOSE, 0, nullptr);
    cd_audio.cd_device = 0;
}

void set_cd_playing() {
    cd_audio.cd_playing = 1;
}
void clear_cd_playing() {
    cd_audio.cd_playing = 0;
}

void empty_volume_hook(int32_t, int32_t) {}
void empty_setting_hook_1(int32_t, int32_t) {}
void empty_setting_hook_2(int32_t, int32_t) {}

} // namespace orb::platform
