/*
 * Turns the match controllers' input into 3-byte entries, applies them to the controller records,
 * and can log them to numbered files or take them from there instead of from the devices.
 * run_match_input_frame drives one frame: it empties the buffer, runs the keyboard, joystick and
 * mouse steps, appends the counted entries when recording, then updates the edges. Mode, file
 * number, read offset and buffer are shared through input_recording. Playback takes entries purely
 * in sequence and does not compare their controller byte, so the same controllers must be in play,
 * in the same order, as when the log was made.
 */
#include "platform/input_record.h"

#include <cstdio>
#include <memory>

#include "platform/binary_io.h"
#include "platform/controllers.h"
#include "platform/input.h"

namespace orb::platform {

InputRecordState input_recording;

namespace {

// Entries are stored byte by byte as buttons, directions, controller; the append and the read must
// keep to the same order.
constexpr int FRAME_BYTES = 3;

// Set while run_match_input_frame builds its frames, which it then appends as one batch.
bool building_match_frame = false;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Gives an empty File when the open fails. The longest name, with a ten-digit number, takes 28
// bytes with its terminator, so 32 are enough.
File open_numbered(uint32_t number, const char* mode) {
    char name[32];
    input_record_file_name(number, name, sizeof(name));
    return File(std::fopen(name, mode));
}

// Leaves the position at the end of the file, so a reader has to seek back before it reads. Gives
// -1 on failure.
long file_size(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

void append_frame_now(const InputRecordFrame& frame) {
    append_input_record_frames(&frame, 1);
}

} // namespace

void reset_input_recording() {
    input_recording = InputRecordState{};
    building_match_frame = false;
}

// Number 7 gives "input_record_00007.log". Five digits is a minimum width, and a name too long for
// the capacity is cut.
void input_record_file_name(uint32_t number, char* out, int capacity) {
    std::snprintf(out, static_cast<size_t>(capacity), "input_record_%05u.log", number);
}

void write_input_record_header() {
    if (input_recording.input_record_mode != INPUT_RECORD_RECORDING)
        return;
    if (File header = open_numbered(0, "ab")) {
        ByteWriter block;
        for (int n = 0; n < INPUT_RECORD_HEADER_RECORDS; ++n)
            write_controller_record(controllers.records[n], block);
        std::fwrite(block.data().data(), 1, block.size(), header.get());
    }
    // The returned File is closed at once: the open is there only to create or empty file 1, so
    // that the first append does not land behind an older log.
    open_numbered(1, "wb");
}

void read_input_record_header() {
    if (input_recording.input_record_mode != INPUT_RECORD_PLAYBACK)
        return;
    File header = open_numbered(0, "rb");
    if (!header)
        return;
    uint8_t block[INPUT_RECORD_HEADER_BYTES];
    // A short block would restore only some records: leave them all as they are.
    if (std::fread(block, 1, sizeof(block), header.get()) != sizeof(block))
        return;
    ByteReader in(block, sizeof(block));
    for (int n = 0; n < INPUT_RECORD_HEADER_RECORDS; ++n)
        read_controller_record(in, n, &controllers.records[n]);
}

// The size is checked once, before the batch, so a batch is not split over two files and a file
// may end above the limit. With one entry a batch, a file of 1023 bytes still takes one more and
// ends at 1026; the next batch then opens the following number.
void append_input_record_frames(const InputRecordFrame* frames, int count) {
    if (count <= 0)
        return;
    File file = open_numbered(input_recording.input_record_file_number, "ab");
    if (!file || file_size(file.get()) > INPUT_RECORD_FILE_LIMIT) {
        file.reset();
        ++input_recording.input_record_file_number;
        // Mode "wb" empties a file that an earlier recording left under this number.
        file = open_numbered(input_recording.input_record_file_number, "wb");
    }
    if (!file)
        return;
    for (int n = 0; n < count; ++n) {
        const uint8_t bytes[FRAME_BYTES] = {frames[n].buttons, frames[n].directions, frames[n].controller};
        std::fwrite(bytes, 1, FRAME_BYTES, file.get());
    }
}

bool read_input_record_frame(InputRecordFrame* destination) {
    InputRecordState& state = input_recording;
    File file = open_numbered(state.input_record_file_number, "rb");
    const long size = file ? file_size(file.get()) : -1;
    // A read offset at the end of the file means the next entry starts the next number: after 342
    // entries of a 1026-byte file the offset is 1026, so reading goes on at offset 0 of the
    // following file. Only one step forward is tried for a call.
    if (!file || size < 0 || static_cast<long>(state.input_record_read_offset) >= size) {
        file.reset();
        ++state.input_record_file_number;
        file = open_numbered(state.input_record_file_number, "rb");
        state.input_record_read_offset = 0;
    }
    uint8_t bytes[FRAME_BYTES] = {};
    size_t got = 0;
    if (file && std::fseek(file.get(), static_cast<long>(state.input_record_read_offset), SEEK_SET) == 0) {
        got = std::fread(bytes, 1, FRAME_BYTES, file.get());
        state.input_record_read_offset += static_cast<uint32_t>(got);
    }
    // One or two leftover bytes count as the end too, since an entry is used only when whole.
    if (got != FRAME_BYTES) {
        // The log is used up: the devices take over again.
        state.input_record_mode = INPUT_RECORD_OFF;
        return false;
    }
    destination->buttons = bytes[0];
    destination->directions = bytes[1];
    destination->controller = bytes[2];
    return true;
}

// File 0 holds the set-up block, so the entries begin in file 1.
void select_second_record_file() {
    input_recording.input_record_file_number = 1;
}

// Compares whole masks, so button_value must be a single bit: with masks[2] equal to 0x10, the
// value 0x10 sets bit 4 in the frame. Bits are only added, so the caller clears frame->buttons
// first. A device button that matches no mask is dropped.
void map_frame_buttons(int controller, InputRecordFrame* frame, uint32_t button_value) {
    if (controller < 0 || controller >= CONTROLLER_COUNT)
        return;
    const uint8_t* masks = controllers.records[controller].joystick_masks;
    for (int button = 0; button < 4; ++button)
        if (button_value == masks[button])
            frame->buttons |= static_cast<uint8_t>(1u << button);
}

void start_input_recording() {
    // The mode comes first because write_input_record_header does nothing in any other mode.
    input_recording.input_record_mode = INPUT_RECORD_RECORDING;
    select_second_record_file();
    write_input_record_header();
}

void start_input_playback() {
    // As with recording, the mode must be set before read_input_record_header, which otherwise
    // returns at once.
    input_recording.input_record_mode = INPUT_RECORD_PLAYBACK;
    select_second_record_file();
    input_recording.input_record_read_offset = 0;
    read_input_record_header();
}

// No file needs closing here, as the log is opened and closed again for each append or read.
void stop_input_recording() {
    input_recording.input_record_mode = INPUT_RECORD_OFF;
}

void keyboard_match_input() {
    // Read before the checks, so the key table keeps up with the keyboard's events even when no
    // controller in play uses it.
    read_keyboard_buffer();
    const int keyboard = controllers.keyboard_controller;
    if (keyboard < 0 || keyboard >= CONTROLLER_COUNT || controllers.records[keyboard].side == 0)
        return;
    InputRecordState& state = input_recording;
    InputRecordFrame& frame = state.frames[state.input_frame_count];
    // When the log runs out, the failed read makes this false and the same frame is built from the
    // live keys, leaving no gap.
    const bool played = state.input_record_mode == INPUT_RECORD_PLAYBACK && read_input_record_frame(&frame);
    if (!played) {
        frame.controller = static_cast<uint8_t>(keyboard);
        frame.directions = static_cast<uint8_t>((mapped_key_down(KEY_MAP_LEFT) ? DIR_LEFT : 0) |
                                                (mapped_key_down(KEY_MAP_RIGHT) ? DIR_RIGHT : 0) |
                                                (mapped_key_down(KEY_MAP_UP) ? DIR_UP : 0) |
                                                (mapped_key_down(KEY_MAP_DOWN) ? DIR_DOWN : 0));
        frame.buttons = 0;
        for (int button = 0; button < 4; ++button)
            if (mapped_key_down(static_cast<KeyMapping>(KEY_MAP_BUTTON_1 + button)))
                frame.buttons |= static_cast<uint8_t>(1u << button);
    }
    apply_keyboard_frame(frame.directions, frame.buttons);
    // Run on its own (a match loop held frozen), the step still records what playback will read.
    if (!building_match_frame && state.input_record_mode == INPUT_RECORD_RECORDING)
        append_frame_now(frame);
    ++state.input_frame_count;
}

void joystick_match_input() {
    InputRecordState& state = input_recording;
    for (int n = 0; n < controllers.controller_joystick_count; ++n) {
        if (controllers.records[n].side == 0)
            continue;
        uint8_t live_directions = 0;
        uint32_t live_buttons = 0;
        // The device is read during playback as well, because apply_joystick_frame takes the live
        // directions beside those of the entry.
        read_joystick(n, &live_directions, &live_buttons);
        InputRecordFrame& frame = state.frames[state.input_frame_count];
        const bool played =
            state.input_record_mode == INPUT_RECORD_PLAYBACK && read_input_record_frame(&frame);
        if (!played) {
            frame.controller = static_cast<uint8_t>(n);
            frame.directions = live_directions;
            frame.buttons = 0;
            // Splits the live buttons into single bits, the form map_frame_buttons compares with
            // the masks.
            for (int button = 0; button < 32; ++button)
                if (live_buttons & (1u << button))
                    map_frame_buttons(n, &frame, 1u << button);
        }
        apply_joystick_frame(n, live_directions, frame.directions, frame.buttons);
        ++state.input_frame_count;
    }
}

void mouse_match_input() {
    // The mode is not looked at, so the mouse stays live during playback.
    const int mouse = controllers.mouse_controller;
    if (mouse < 0 || mouse >= CONTROLLER_COUNT)
        return;
    // Built from the live mouse at the next free entry, and neither counted nor recorded.
    InputRecordFrame& frame = input_recording.frames[input_recording.input_frame_count];
    apply_mouse_frame(&frame.directions, &frame.buttons);
    frame.controller = static_cast<uint8_t>(mouse);
}

void run_match_input_frame() {
    InputRecordState& state = input_recording;
    state.input_frame_count = 0;
    // Keeps the keyboard step from appending its entry itself, which would put it in the log
    // twice.
    building_match_frame = true;
    keyboard_match_input();
    joystick_match_input();
    building_match_frame = false;
    mouse_match_input();
    // The count leaves out the mouse entry behind the last counted one, and a count of 0 writes
    // nothing.
    if (state.input_record_mode == INPUT_RECORD_RECORDING)
        append_input_record_frames(state.frames, state.input_frame_count);
    // Comes after the three input steps, so the edges take in what those steps applied in this
    // frame.
    for (int n = 0; n < INPUT_RECORD_HEADER_RECORDS; ++n)
        update_match_controller_edges(n);
}

} // namespace orb::platform
