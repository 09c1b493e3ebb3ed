/*
 * Drives the input layer on a virtual host and checks the shared `controllers` records it fills:
 * which record goes to which device, how device state becomes directions and buttons, how edges
 * and counts advance, and how a record survives being written and read back. Most tests call
 * start(), feed key, stick or mouse events through the fixture, run a menu or match frame and then
 * read a record. Match frames collect press and release edges until
 * update_controller_hold_counts() runs a tick and uses them up, so the order of frames and ticks
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx2d/screen.h"
#include "platform/binary_io.h"
#include "platform/controllers.h"
#include "platform/input_fixture.h"

namespace {

using namespace orb::platform;
using orbtest::InputTest;

using Controllers = InputTest;

// Hands out a reference into the live array, so a test can set `side` through it and later see
// what a frame wrote there. The index is not range-checked.
ControllerState& record(int n) {
    return controllers.records[n];
}

// Advances the virtual clock one menu frame at a time and notes the frames on which the joystick fired.
std::vector<uint32_t> menu_firings(int frames, uint32_t frame_ms) {
    std::vector<uint32_t> fired;
    for (int frame = 0; frame < frames; ++frame) {
        run_menu_input_frame();
        // The time is noted before the clock moves on, so each entry is the time of the very frame
        // that fired.
        if (record(0).directions & DIR_LEFT)
            fired.push_back(host::clock_ms());
        host::advance_clock(frame_ms);
    }
    return fired;
}

// The mouse takes the record number that follows the last joystick and the keyboard the one after
// it, so with no joysticks they are 0 and 1.
TEST_F(Controllers, WithoutJoysticksTheMouseIsRecordZeroAndTheKeyboardRecordOne) {
    start();
    EXPECT_EQ(get_joystick_count(), 0);
    EXPECT_EQ(controllers.mouse_controller, 0);
    EXPECT_EQ(controllers.keyboard_controller, 1);
    EXPECT_EQ(controllers.controller_record_count, 2);
    EXPECT_EQ(record(0).kind, CONTROLLER_MOUSE);
    EXPECT_EQ(record(1).kind, CONTROLLER_KEYBOARD);
    EXPECT_EQ(record(1).present, 1);
    for (int n = 2; n < CONTROLLER_COUNT; ++n) {
        EXPECT_EQ(record(n).kind, CONTROLLER_UNUSED);
        // Unused records still carry their own position in the array.
        EXPECT_EQ(record(n).index, n);
    }
    EXPECT_TRUE(is_controller_selected());
    shutdown_input();
    // After shutdown the count is -1, which differs from the 0 of a running input layer that found
    // no joystick.
    EXPECT_EQ(get_joystick_count(), -1);
    EXPECT_EQ(controllers.mouse_controller, -1);
}

// The host reports 31 devices but only records 0 to 27 go to joysticks, which leaves 28 for the
// mouse and 29 for the keyboard.
TEST_F(Controllers, AtMostTwentyEightJoysticksGetRecords) {
    for (int n = 0; n < 31; ++n)
        add_joystick(0, "Pad", 10);
    start();
    EXPECT_EQ(get_di_joystick_count(), 31);
    EXPECT_EQ(get_joystick_count(), 28);
    EXPECT_EQ(controllers.mouse_controller, 28);
    EXPECT_EQ(controllers.keyboard_controller, 29);
    EXPECT_EQ(record(27).kind, CONTROLLER_JOYSTICK);
    EXPECT_EQ(record(29).kind, CONTROLLER_KEYBOARD);
    EXPECT_EQ(get_controller_button_count(27), 10u);
    // Record 28 is the mouse and -1 is no record at all; both answer 0 buttons instead of reading
    // joystick data.
    EXPECT_EQ(get_controller_button_count(28), 0u);
    EXPECT_EQ(get_controller_button_count(-1), 0u);
    // Every joystick record takes a frame without reaching past the array.
    for (int n = 0; n < 28; ++n)
        record(n).side = 1;
    record(29).side = -1;
    run_match_input_frame();
    run_menu_input_frame();
    set_joystick_buttons(28, 1, 2, 4, 8); // no joystick record: nothing stored
    EXPECT_EQ(record(28).joystick_masks[0], 0);
}

TEST_F(Controllers, KeyboardInAMenuFrame) {
    start();
    key(DIK_LEFT, true);
    key(DIK_RIGHT, true);
    key(0x03, true); // game button 2
    read_keyboard_controller();
    const ControllerState& keyboard = record(1);
    EXPECT_EQ(keyboard.directions, DIR_LEFT | DIR_RIGHT);
    EXPECT_EQ(keyboard.raw_directions, DIR_LEFT | DIR_RIGHT);
    // Opposite directions both stay set in the bits, but the axis holds a single number, so
    // right's 32767 is kept. The y axis rests at its middle, 16384, and goes to 0 once up is held
    // below.
    EXPECT_EQ(keyboard.x, 32767); // right wins
    EXPECT_EQ(keyboard.y, 16384);
    EXPECT_EQ(keyboard.buttons, 2u);

    // The settings may map other keys; the up reference here is Z.
    const uint8_t codes[8] = {DIK_LEFT, DIK_RIGHT, 0x2C, DIK_DOWN, 2, 3, 4, 5};
    // The table runs left, right, up, down and then the four buttons. Left and right keep their
    // keys, so the two that are still held go on counting after the change.
    set_key_mapping(codes);
    key(0x2C, true);
    read_keyboard_controller();
    EXPECT_EQ(keyboard.directions, DIR_LEFT | DIR_RIGHT | DIR_UP);
    // Each read first moves the last result into previous_directions, so this holds the state
    // before up was pressed.
    EXPECT_EQ(keyboard.previous_directions, DIR_LEFT | DIR_RIGHT);
    EXPECT_EQ(keyboard.y, 0);
}

TEST_F(Controllers, AHeldJoystickDirectionRepeatsEveryHalfSecondInMenus) {
    const uint32_t pad = add_joystick();
    start();
    stick(pad, -32768, 0);
    // Controller 0 is among those whose edges the menu frame updates, and still fires once per repeat.
    const std::vector<uint32_t> fired = menu_firings(70, 16);
    // Frames come every 16 ms: 496 ms after a firing is still too early and 512 ms is enough, so
    // firings lie 32 frames apart. The 70 frames cover 1120 ms, which has room for three.
    EXPECT_EQ(fired, (std::vector<uint32_t>{10000, 10512, 11024}));
    // The stick is still held, but the last frame fell between two repeats, so the axis reads 0 as
    // well as the direction bits.
    EXPECT_EQ(record(0).x, 0);
    // Let go, then pressed again at once: the repeat time still runs.
    stick(pad, 0, 0);
    run_menu_input_frame();
    stick(pad, -32768, 0);
    run_menu_input_frame();
    // The clock stands at 11120, only 96 ms after the firing at 11024, so the fresh press gives
    // nothing yet.
    EXPECT_EQ(record(0).directions, 0);
    // Moves to 11720, which is 696 ms after the last firing. The stick is still held, so the next
    // frame fires without a new press.
    host::advance_clock(600);
    run_menu_input_frame();
    EXPECT_EQ(record(0).directions, DIR_LEFT);
    EXPECT_EQ(record(0).x, -1);
}

TEST_F(Controllers, CameraTurnOfTheDirections) {
    struct Case {
        int32_t yaw;
        uint8_t raw;
        uint8_t turned;
    };
    // A full turn is 16384 and the yaw is rounded to the nearest quarter of 4096, with the change
    // at 2048. Each quarter moves a direction one step along left, up, right, down. For 12288 that
    // is three steps, so down goes by left and up to right; 14336 rounds up to a full turn and
    // changes nothing.
    const Case cases[] = {
        {0, DIR_LEFT, DIR_LEFT},     {2047, DIR_UP, DIR_UP},
        {2048, DIR_LEFT, DIR_UP},    {4096, DIR_UP, DIR_RIGHT},
        {8192, DIR_LEFT, DIR_RIGHT}, {12288, DIR_DOWN, DIR_RIGHT},
        {14336, DIR_LEFT, DIR_LEFT}, {4096, DIR_LEFT | DIR_UP, DIR_UP | DIR_RIGHT},
    };
    for (const Case& c : cases) {
        orb::presentation::camera_yaw = c.yaw;
        EXPECT_EQ(turn_directions_to_camera(c.raw), c.turned) << c.yaw << " " << int(c.raw);
    }

    // In a match frame the keyboard's record keeps both forms.
    start();
    record(1).side = -1;
    orb::presentation::camera_yaw = 4096;
    key(DIK_LEFT, true);
    run_match_input_frame();
    EXPECT_EQ(record(1).directions, DIR_UP);
    EXPECT_EQ(record(1).raw_directions, DIR_LEFT);
}

TEST_F(Controllers, HoldAndIdleCountsPerTick) {
    start();
    ControllerState& keyboard = record(1);
    keyboard.side = 1;
    key(DIK_UP, true);
    key(0x02, true);
    run_match_input_frame();
    EXPECT_EQ(keyboard.pressed, BUTTON_PASS_TACKLE);
    // 0 means held with no tick counted yet, while -1 means not held, as the check after the
    // release shows.
    EXPECT_EQ(keyboard.button_hold[0], 0);
    EXPECT_EQ(keyboard.directions_set, DIR_UP);
    // 31 ticks are just enough to exceed the 30 idle ticks that set the flag bits checked below.
    // The first of them also uses up the press edges.
    for (int tick = 0; tick < 31; ++tick)
        update_controller_hold_counts();
    EXPECT_EQ(keyboard.pressed, 0u);
    EXPECT_EQ(keyboard.directions_set, 0);
    EXPECT_EQ(keyboard.button_hold[0], 31);
    // For each direction slot, entry 0 counts the ticks held and entry 1 the ticks idle.
    EXPECT_EQ(keyboard.direction_counts[SLOT_UP][0], 31);
    EXPECT_EQ(keyboard.direction_counts[SLOT_DOWN][1], 31);
    // Over 30 idle ticks: down, left and right are idle, up is not.
    EXPECT_EQ(keyboard.direction_flags, 0x1Cu);

    key(DIK_UP, false);
    key(0x02, false);
    run_match_input_frame();
    EXPECT_EQ(keyboard.button_hold[0], -1);
    EXPECT_EQ(keyboard.released, BUTTON_PASS_TACKLE);
    // The direction was let go: flag bit 0 for one tick, idle bits and idle counts start again.
    EXPECT_EQ(keyboard.direction_flags, 1u);
    // Down was never touched, yet its idle count restarts too, because letting go of a direction
    // resets the idle counts of the others.
    EXPECT_EQ(keyboard.direction_counts[SLOT_DOWN][1], 0);
    update_controller_hold_counts();
    EXPECT_EQ(keyboard.direction_flags, 0u);
    EXPECT_EQ(keyboard.direction_counts[SLOT_UP][1], 1);

    // A controller out of play gets no frame and its counts stop.
    keyboard.side = 0;
    key(DIK_DOWN, true);
    run_match_input_frame();
    // Taken after the frame, so the comparison below covers the tick alone: with `side` at 0 it
    // must not change a single byte.
    const ControllerState before = keyboard;
    update_controller_hold_counts();
    EXPECT_EQ(keyboard.raw_directions, 0);
    EXPECT_EQ(std::memcmp(&before, &keyboard, sizeof(before)), 0);
}

TEST_F(Controllers, APressAndReleaseBetweenTicksStillReachTheNextTick) {
    start();
    ControllerState& keyboard = record(1);
    keyboard.side = -1;
    key(0x03, true);
    run_match_input_frame(); // a frame that runs no tick
    key(0x03, false);
    key(DIK_RIGHT, true);
    run_match_input_frame();
    // Both edges of the button are kept although it is already up again, and its hold count is
    // back at -1. Without this collecting, a quick tap between two ticks would be lost.
    EXPECT_EQ(keyboard.pressed, BUTTON_KICK_SELECT);
    EXPECT_EQ(keyboard.released, BUTTON_KICK_SELECT);
    EXPECT_EQ(keyboard.directions_set, DIR_RIGHT);
    EXPECT_EQ(keyboard.button_hold[1], -1);
    update_controller_hold_counts();
    // The tick has used up the collected edges. Right is still held in this frame, but a held key
    // is no new edge.
    run_match_input_frame();
    EXPECT_EQ(keyboard.pressed, 0u);
    EXPECT_EQ(keyboard.released, 0u);
    EXPECT_EQ(keyboard.directions_set, 0);

    // Menu frames have no ticks: each frame's edges stand alone.
    key(0x03, true);
    run_menu_input_frame();
    EXPECT_EQ(keyboard.pressed, BUTTON_KICK_SELECT);
    run_menu_input_frame();
    EXPECT_EQ(keyboard.pressed, 0u);
}

TEST_F(Controllers, JoystickMatchFramesMapButtonsThroughTheMasks) {
    const uint32_t pad = add_joystick(0, "Pad", 12);
    start();
    ControllerState& joystick = record(0);
    joystick.side = 1;
    // Mask 4 is bit 2, so pad button 2 gives the first game button, and 128 is bit 7, so pad
    // button 7 gives the fourth. Pad buttons 0 and 1 are held too, and their bits add up to 3, yet
    // the third game button stays off.
    set_joystick_buttons(0, 4, 0, 3, 128); // a mask of 0 or of two bits never matches
    button(pad, 2, true);
    button(pad, 0, true);
    button(pad, 1, true);
    button(pad, 7, true);
    stick(pad, 32767, -32768);
    run_match_input_frame();
    EXPECT_EQ(joystick.buttons, BUTTON_PASS_TACKLE | BUTTON_QUIT);
    EXPECT_EQ(joystick.raw_directions, DIR_RIGHT | DIR_UP);
    // Full deflection is reduced to a step of 1 or -1, with up as negative y.
    EXPECT_EQ(joystick.x, 1);
    EXPECT_EQ(joystick.y, -1);
}

TEST_F(Controllers, MouseMatchFrame) {
    orb::gfx2d::set_screen_format(0, 0);
    start();
    mouse_move(5, 0);
    mouse_button(1, true);
    cursor(700, -3);
    // Set beforehand so that the check for 0 shows the frame clearing the window's own button
    // state. The record's value of 2 comes from the device event for button 1.
    window_state.mouse_buttons = 7;
    run_match_input_frame();
    const ControllerState& mouse = record(0);
    EXPECT_EQ(mouse.raw_directions, DIR_RIGHT);
    EXPECT_EQ(mouse.x, 5);
    EXPECT_EQ(mouse.y, 0);
    EXPECT_EQ(mouse.buttons, 2u);
    EXPECT_EQ(window_state.mouse_buttons, 0);
    // The window keeps the cursor position as reported, while the match pointer is held within the
    // screen: 700 becomes 639, the last column of 640, and -3 becomes 0.
    EXPECT_EQ(window_state.mouse_x, 700u);
    EXPECT_EQ(controllers.match_pointer_x, 639);
    EXPECT_EQ(controllers.match_pointer_y, 0);
}

TEST_F(Controllers, ClearInputEmptiesTheKeyTable) {
    start();
    // Written straight into the table with no event behind it, so a later read of events cannot
    // bring it back.
    key_state_table[DIK_LEFT] = 128;
    key(DIK_UP, true);
    clear_input(); // the keyboard is not in play: its events wait
    EXPECT_EQ(key_state_table[DIK_LEFT], 0);
    EXPECT_EQ(key_state_table[DIK_UP], 0);
    // With a side set, clear_input() also takes in the waiting event after emptying the table, so
    // the up key ends at 128, the value of a held key.
    record(1).side = -1;
    clear_input();
    EXPECT_EQ(key_state_table[DIK_UP], 128);
}

TEST_F(Controllers, RecordFileFormRoundTripsAndIsCheckedWhenRead) {
    ControllerState original{};
    // The pattern n * 7 + 1 gives a different value at each of the first 256 offsets, so a field
    // written to the wrong place shows up in the comparison.
    auto* bytes = reinterpret_cast<uint8_t*>(&original);
    for (size_t n = 0; n < sizeof(original); ++n)
        bytes[n] = static_cast<uint8_t>(n * 7 + 1);
    // Values that are in range, so that the read keeps them all.
    original.index = 4;
    original.kind = CONTROLLER_KEYBOARD;
    original.dir_index = 8;
    original.directions = original.raw_directions = original.previous_directions = 0x0F;
    original.previous_raw_directions = 0x03;
    original.directions_set = original.directions_cleared = 1;
    original.raw_directions_set = original.raw_directions_cleared = 2;
    original.players[0] = 48;
    original.players[1] = 1;
    original.players[2] = NO_PLAYER;
    for (int n = 0; n < 4; ++n) {
        original.button_hold[n] = n - 1;
        original.direction_counts[n][0] = n * 1000;
        original.direction_counts[n][1] = 0x7FFFFFFF - n;
    }
    ByteWriter writer;
    write_controller_record(original, writer);
    ASSERT_EQ(writer.size(), CONTROLLER_RECORD_BYTES);
    std::vector<uint8_t> file = writer.take();
    // Fields lie at fixed offsets with the low byte first: the index at 8, the kind at 16 and
    // player slot 0 at 128.
    EXPECT_EQ(file[8], 4);
    EXPECT_EQ(file[16], 2);
    EXPECT_EQ(file[128], 48);
    EXPECT_EQ(file[157], bytes[157]);
    ControllerState copy{};
    ByteReader reader(file.data(), file.size());
    ASSERT_TRUE(read_controller_record(reader, 4, &copy));
    EXPECT_EQ(std::memcmp(&copy, &original, sizeof(copy)), 0);

    // Damaged values: out-of-range indexes and players name nothing; the record keeps its own number.
    file[8] = 17;
    // These lie past the accepted ranges: kind 9 reads as unused, dir_index 9 is one above the
    // highest kept value of 8 and reads as 0, and player 49 below is one above 48.
    file[16] = 9;
    file[24] = 9;
    // Directions are masked instead of refused, so 0xFF comes back as the four direction bits,
    // 0x0F.
    file[36] = 0xFF;
    file[128] = 49;
    file[135] = 0x80; // player slot 1 negative
    ByteReader damaged(file.data(), file.size());
    ASSERT_TRUE(read_controller_record(damaged, 2, &copy));
    EXPECT_EQ(copy.index, 2);
    EXPECT_EQ(copy.kind, CONTROLLER_UNUSED);
    EXPECT_EQ(copy.dir_index, 0);
    EXPECT_EQ(copy.directions, 0x0F);
    EXPECT_EQ(copy.players[0], NO_PLAYER);
    EXPECT_EQ(copy.players[1], NO_PLAYER);
    // Tick counters come into range, and a counter at its top counts on without overflow.
    for (size_t at : {64u, 80u, 84u})
        for (size_t n = 0; n < 4; ++n)
            file[at + n] = n == 3 ? 0x80 : 0; // the smallest int32
    // Bytes 68 to 71 now form 0x7FFFFFFF, the largest int32, as the hold count of the second
    // button.
    file[68] = file[69] = file[70] = 0xFF;
    file[71] = 0x7F;
    ByteReader extreme(file.data(), file.size());
    ASSERT_TRUE(read_controller_record(extreme, 2, &copy));
    // The lower limits differ: a button hold count stops at -1, its value for not held, and a
    // direction count at 0.
    EXPECT_EQ(copy.button_hold[0], -1);
    EXPECT_EQ(copy.button_hold[1], 0x7FFFFFFF);
    EXPECT_EQ(copy.direction_counts[0][0], 0);
    EXPECT_EQ(copy.direction_counts[0][1], 0);
    copy.side = 1;
    // Both low buttons count as held, so the tick takes the first from -1 to 0 and has to leave
    // the second at its top. No direction is held, so the idle counts are the ones to advance.
    copy.buttons = 0x3;
    copy.directions = 0;
    copy.direction_counts[0][1] = 0x7FFFFFFF;
    controllers.records[2] = copy;
    update_controller_hold_counts();
    EXPECT_EQ(controllers.records[2].button_hold[0], 0);
    EXPECT_EQ(controllers.records[2].button_hold[1], 0x7FFFFFFF);
    EXPECT_EQ(controllers.records[2].direction_counts[0][1], 0x7FFFFFFF);

    ByteReader short_file(file.data(), 247);
    EXPECT_FALSE(read_controller_record(short_file, 2, &copy));
    EXPECT_EQ(copy.index, 2);
}

} // namespace
