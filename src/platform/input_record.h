// Match input frames: each controller's input for one displayed frame as 3 bytes, applied to its
// record; optionally written to numbered log files, or played back from them in place of the devices.
#pragma once

#include <cstdint>

namespace orb::platform {

inline constexpr uint32_t INPUT_RECORD_OFF = 0;
inline constexpr uint32_t INPUT_RECORD_RECORDING = 1;
inline constexpr uint32_t INPUT_RECORD_PLAYBACK = 2;

struct InputRecordFrame {
    uint8_t buttons;
    uint8_t directions; // as the device gave them, before the camera turn
    uint8_t controller; // the record number
};

inline constexpr int INPUT_FRAME_CAPACITY = 256;
// Records 0 to 5, whole.
inline constexpr int INPUT_RECORD_HEADER_RECORDS = 6;
inline constexpr uint32_t INPUT_RECORD_HEADER_BYTES = 6 * 248;
// A numbered file takes no more appends once it is over this size.
inline constexpr long INPUT_RECORD_FILE_LIMIT = 1024;

struct InputRecordState {
    uint32_t input_record_mode = INPUT_RECORD_OFF;
    // Wraps at 256 like the buffer's index: the keyboard step also runs alone without a reset.
    uint8_t input_frame_count = 0;
    InputRecordFrame frames[INPUT_FRAME_CAPACITY] = {};
    uint32_t input_record_file_number = 1;
    uint32_t input_record_read_offset = 0;
};
extern InputRecordState input_recording;

void reset_input_recording();

// The numbered log's name, "input_record_%05d.log", in the current directory.
void input_record_file_name(uint32_t number, char* out, int capacity);

void write_input_record_header();
void read_input_record_header();
void append_input_record_frames(const InputRecordFrame* frames, int count);
// Reads the next frame of the log into `destination`. When the log is used up playback ends: the mode
// goes back to off and the destination is left as it was. True when a frame was read.
bool read_input_record_frame(InputRecordFrame* destination);
void select_second_record_file();
void map_frame_buttons(int controller, InputRecordFrame* frame, uint32_t button_value);

// Starting and stopping: a recording starts a fresh log (the set-up block is appended to file 00000);
// a playback restores the set-up block and reads the log from its start.
void start_input_recording();
void start_input_playback();
void stop_input_recording();

// One match input frame: keyboard, joysticks in play, the mouse, then the edges of records 0 to 5.
void run_match_input_frame();
void keyboard_match_input();
void joystick_match_input();
void mouse_match_input();

} // namespace orb::platform
