/*
 * Answers CD audio commands without a device: each may be logged, then goes to a scripted answer
 * if one is set, else gets an error code. The recording switch, log and script share one state,
 * which reset_mci replaces whole.
 */
#include "host/mci.h"

namespace host {
namespace {

struct MciState {
    bool recording = false;
    std::vector<MciCommand> log;
    MciAnswer answer;
};
MciState mci_state;

} // namespace

uint32_t mci_send_command(uint32_t device, uint32_t message, uint32_t flags, MciParams* params) {
    MciParams unused;
    MciParams& record = params != nullptr ? *params : unused;
    // Logging comes before the answer runs, so the log holds the parameters as sent, not as the
    // answer leaves them.
    if (mci_state.recording)
        mci_state.log.push_back(MciCommand{device, message, flags, record});
    if (mci_state.answer)
        return mci_state.answer(device, message, flags, record);
    return message == MCI_OPEN ? MCIERR_DEVICE_NOT_INSTALLED : MCIERR_INVALID_DEVICE_ID;
}

std::string mci_error_text(uint32_t error, uint32_t length) {
    std::string text;
    switch (error) {
    case 0:
        text = "No error.";
        break;
    case MCIERR_INVALID_DEVICE_ID:
        text = "No device is open under this identifier.";
        break;
    case MCIERR_DEVICE_NOT_INSTALLED:
        text = "No such device is installed.";
        break;
    default:
        text = "Unknown media control error.";
        break;
    }
    if (length == 0)
        return {};
    // One character is kept for the terminator: with length 9, "No error." becomes "No error".
    if (text.size() > length - 1)
        text.resize(length - 1);
    return text;
}

void record_mci_commands(bool on) {
    mci_state.recording = on;
}

const std::vector<MciCommand>& mci_command_log() {
    return mci_state.log;
}

void set_mci_answer(MciAnswer answer) {
    mci_state.answer = std::move(answer);
}

void reset_mci() {
    mci_state = MciState{};
}

} // namespace host
