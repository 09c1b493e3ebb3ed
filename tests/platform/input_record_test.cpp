#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/input_fixture.h"
#include "platform/input_record.h"
#include "support/support.h"

namespace {

using namespace orb::platform;
namespace fs = std::filesystem;

// The log files live in the current directory: each test runs in a scratch one.
class InputRecording : public orbtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        previous = fs::current_path();
        fs::current_path(scratch.path());
    }
    void TearDown() override {
        fs::current_path(previous);
        InputTest::TearDown();
    }

    static std::string log(int number) {
        char name[32];
        input_record_file_name(static_cast<uint32_t>(number), name, sizeof(name));
        return orbtest::read_file(name);
    }
    static bool log_exists(int number) {
        char name[32];
        input_record_file_name(static_cast<uint32_t>(number), name, sizeof(name));
        return fs::exists(name);
    }

    // The keyboard and two joysticks in play.
    void start_three_controllers() {
        pads[0] = add_joystick();
        pads[1] = add_joystick();
        start();
        controllers.records[0].side = -1;
        controllers.records[1].side = 1;
        controllers.records[3].side = -1; // the keyboard
        set_joystick_buttons(0, 1, 2, 4, 8);
        set_joystick_buttons(1, 1, 2, 4, 8);
    }

    orbtest::TempDir scratch;
    fs::path previous;
    uint32_t pads[2] = {};
};

TEST_F(InputRecording, ThreeFramesPlayBackToTheSameRecordsAndPlaybackEndsWithTheLog) {
    start_three_controllers();
    start_input_recording();
    EXPECT_EQ(log(0).size(), INPUT_RECORD_HEADER_BYTES);
    EXPECT_TRUE(log_exists(1));

    struct Input {
        int x0, y0;
        int button1;
        uint8_t key;
    };
    const Input inputs[3] = {{-32768, 0, 0, DIK_LEFT}, {0, 32767, 2, 0x02}, {32767, -32768, 3, DIK_DOWN}};
    ControllerState recorded[3][4];
    for (int frame = 0; frame < 3; ++frame) {
        stick(pads[0], inputs[frame].x0, inputs[frame].y0);
        button(pads[1], inputs[frame].button1, true);
        key(inputs[frame].key, true);
        run_match_input_frame();
        update_controller_hold_counts();
        for (int n = 0; n < 4; ++n)
            recorded[frame][n] = controllers.records[n];
        key(inputs[frame].key, false);
        button(pads[1], inputs[frame].button1, false);
    }
    stop_input_recording();
    // Keyboard, joystick 0, joystick 1 each frame; the mouse is not recorded.
    const std::string frames = log(1);
    ASSERT_EQ(frames.size(), 27u);
    EXPECT_EQ(frames.substr(0, 9), std::string("\x00\x04\x03\x00\x04\x00\x01\x00\x01", 9));

    // Play back into fresh records, with the devices doing something else.
    reset_controllers();
    build_controller_records();
    stick(pads[0], 0, 0);
    key(DIK_UP, true);
    controllers.records[3].side = 0; // the set-up block puts the sides back
    start_input_playback();
    EXPECT_EQ(controllers.records[3].side, -1);
    EXPECT_EQ(controllers.records[1].joystick_masks[2], 4);
    for (int frame = 0; frame < 3; ++frame) {
        run_match_input_frame();
        update_controller_hold_counts();
        for (int n : {1, 3}) {
            EXPECT_EQ(std::memcmp(&controllers.records[n], &recorded[frame][n], sizeof(ControllerState)), 0)
                << "frame " << frame << " record " << n;
        }
        // Joystick 0 takes its x and y from the live device, its directions from the log.
        EXPECT_EQ(controllers.records[0].raw_directions, recorded[frame][0].raw_directions);
        EXPECT_EQ(controllers.records[0].buttons, recorded[frame][0].buttons);
        EXPECT_EQ(input_recording.input_record_mode, INPUT_RECORD_PLAYBACK);
    }
    // The log is used up: playback ends and the live keyboard steers again.
    run_match_input_frame();
    EXPECT_EQ(input_recording.input_record_mode, INPUT_RECORD_OFF);
    EXPECT_EQ(controllers.records[3].raw_directions, DIR_UP);
}

TEST_F(InputRecording, AppendsGoToTheNextFileOnceOneIsOverTheLimit) {
    InputRecordFrame frames[342] = {};
    input_recording.input_record_mode = INPUT_RECORD_RECORDING;
    // Exactly 1024 bytes still takes an append.
    std::filesystem::resize_file(scratch.write("input_record_00001.log", ""), 1024);
    append_input_record_frames(frames, 1);
    EXPECT_EQ(log(1).size(), 1027u);
    EXPECT_EQ(input_recording.input_record_file_number, 1u);
    fs::remove("input_record_00001.log");

    append_input_record_frames(frames, 341); // 1023 bytes
    append_input_record_frames(frames, 1);   // 1026: this one still went to file 1
    EXPECT_EQ(log(1).size(), 1026u);
    append_input_record_frames(frames, 1);
    EXPECT_EQ(log(1).size(), 1026u);
    EXPECT_EQ(log(2).size(), 3u);
    EXPECT_EQ(input_recording.input_record_file_number, 2u);

    // Playback reads across the files in order, then ends.
    input_recording.input_record_mode = INPUT_RECORD_PLAYBACK;
    select_second_record_file();
    InputRecordFrame frame{};
    int read = 0;
    while (read_input_record_frame(&frame))
        ++read;
    EXPECT_EQ(read, 343);
    EXPECT_EQ(input_recording.input_record_mode, INPUT_RECORD_OFF);
}

TEST_F(InputRecording, SetUpBlocks) {
    start();
    controllers.records[1].side = -1;
    input_recording.input_record_mode = INPUT_RECORD_RECORDING;
    write_input_record_header();
    controllers.records[1].side = 1;
    write_input_record_header();
    EXPECT_EQ(log(0).size(), 2 * INPUT_RECORD_HEADER_BYTES);

    // Playback restores the first block; outside playback nothing is read.
    controllers.records[1].side = 0;
    read_input_record_header();
    EXPECT_EQ(controllers.records[1].side, 0);
    input_recording.input_record_mode = INPUT_RECORD_PLAYBACK;
    read_input_record_header();
    EXPECT_EQ(controllers.records[1].side, -1);

    // A cut-short block leaves every record as it was.
    fs::resize_file("input_record_00000.log", 300);
    controllers.records[0].side = 5;
    controllers.records[1].side = 5;
    read_input_record_header();
    EXPECT_EQ(controllers.records[0].side, 5);
    EXPECT_EQ(controllers.records[1].side, 5);
    fs::remove("input_record_00000.log");
    read_input_record_header();
    EXPECT_EQ(controllers.records[1].side, 5);
}

TEST_F(InputRecording, APlayedFrameGoesToTheControllerThatReadsIt) {
    start();
    controllers.records[1].side = -1;
    // A frame recorded for controller 7 with right held and button 4.
    const InputRecordFrame frame = {8, DIR_RIGHT, 7};
    input_recording.input_record_mode = INPUT_RECORD_RECORDING;
    append_input_record_frames(&frame, 1);
    input_recording.input_record_mode = INPUT_RECORD_PLAYBACK;
    select_second_record_file();
    keyboard_match_input();
    EXPECT_EQ(controllers.records[1].raw_directions, DIR_RIGHT);
    EXPECT_EQ(controllers.records[1].buttons, 8u);
    EXPECT_EQ(controllers.records[7].raw_directions, 0);
}

TEST_F(InputRecording, TheKeyboardStepOnItsOwnIsRecordedToo) {
    start();
    controllers.records[1].side = -1;
    start_input_recording();
    key(DIK_RIGHT, true);
    keyboard_match_input(); // a match loop held frozen
    run_match_input_frame();
    EXPECT_EQ(log(1), std::string("\x00\x08\x01\x00\x08\x01", 6));
}

} // namespace
