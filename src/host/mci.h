// The media control commands of CD audio. No device opens on Linux: every command answers with an
// error, which callers treat as a missing or closed device. Tests can record the commands sent and
// answer them with a script of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

inline constexpr uint32_t MCI_OPEN = 0x0803;
inline constexpr uint32_t MCI_CLOSE = 0x0804;
inline constexpr uint32_t MCI_PLAY = 0x0806;
inline constexpr uint32_t MCI_STOP = 0x0808;
inline constexpr uint32_t MCI_PAUSE = 0x0809;
inline constexpr uint32_t MCI_SET = 0x080D;
inline constexpr uint32_t MCI_STATUS = 0x0814;

inline constexpr uint32_t MCI_NOTIFY = 0x1;
inline constexpr uint32_t MCI_WAIT = 0x2;
inline constexpr uint32_t MCI_FROM = 0x4;
inline constexpr uint32_t MCI_TO = 0x8;
inline constexpr uint32_t MCI_STATUS_ITEM = 0x100;
inline constexpr uint32_t MCI_SET_TIME_FORMAT = 0x400;
inline constexpr uint32_t MCI_OPEN_SHAREABLE = 0x100;
inline constexpr uint32_t MCI_OPEN_TYPE = 0x2000;
inline constexpr uint32_t MCI_STATUS_NUMBER_OF_TRACKS = 3;
inline constexpr uint32_t MCI_STATUS_MEDIA_PRESENT = 5;
inline constexpr uint32_t MCI_FORMAT_TMSF = 10;

inline constexpr uint32_t MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr uint32_t MCIERR_DEVICE_NOT_INSTALLED = 306;

// One record for every command: the fields a command does not use stay 0.
struct MciParams {
    uint32_t callback = 0;  // window notified when the command ends (MCI_NOTIFY)
    uint32_t device_id = 0; // MCI_OPEN fills it
    std::string device_type;
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t time_format = 0;
    uint32_t item = 0;
    uint32_t track = 0;
    uint32_t return_value = 0; // MCI_STATUS fills it
};

// Sends a command to a device; 0 on success, else an error code.
uint32_t mci_send_command(uint32_t device, uint32_t message, uint32_t flags, MciParams* params);
// The text of an error code, cut to fit `length` characters with its terminator.
std::string mci_error_text(uint32_t error, uint32_t length);

// Tests: commands are recorded while recording is on; an answer function replaces the built-in one.
struct MciCommand {
    uint32_t device = 0;
    uint32_t message = 0;
    uint32_t flags = 0;
    MciParams params;
};
using MciAnswer =
    std::function<uint32_t(uint32_t device, uint32_t message, uint32_t flags, MciParams& params)>;
void record_mci_commands(bool on);
const std::vector<MciCommand>& mci_command_log();
void set_mci_answer(MciAnswer answer);
void reset_mci();

} // namespace host
