// Controller records: every device that can steer a player is one ControllerState, 30 in all
// (joysticks first, then the mouse, then the keyboard). Filled once per displayed frame (menu frames
// and match frames differ), with edges derived per frame and hold counts per match tick.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/input.h"

namespace orb::platform {

inline constexpr int CONTROLLER_COUNT = 30;
// Joysticks beyond this have no record: the mouse and the keyboard need the last two of the 30.
inline constexpr int MAX_CONTROLLER_JOYSTICKS = CONTROLLER_COUNT - 2;

inline constexpr int32_t CONTROLLER_JOYSTICK = 1;
inline constexpr int32_t CONTROLLER_KEYBOARD = 2;
inline constexpr int32_t CONTROLLER_MOUSE = 3;
inline constexpr int32_t CONTROLLER_UNUSED = -1;

// Game buttons in match frames, and the bits of the action words.
inline constexpr uint32_t BUTTON_PASS_TACKLE = 1;
inline constexpr uint32_t BUTTON_KICK_SELECT = 2;
inline constexpr uint32_t BUTTON_SPEED_BURST = 4;
inline constexpr uint32_t BUTTON_QUIT = 8;

// A player reference: 0 for none, else 1 + the index of the player's record in the match.
using PlayerRef = int32_t;
inline constexpr PlayerRef NO_PLAYER = 0;
// Both teams' 24 player slots; a reference above this (from a damaged recording) names nobody.
inline constexpr PlayerRef MAX_PLAYER_REF = 48;

// Direction indexes into the held and idle words.
enum DirectionSlot { SLOT_UP = 0, SLOT_DOWN = 1, SLOT_LEFT = 2, SLOT_RIGHT = 3 };

// One controller record: 248 bytes, every field at a fixed offset. The first six records are saved
// whole into input recordings, so neither the offsets nor the size may change; the reserved bytes are
// saved as they are.
//
//   off size field
//     0   8 reserved
//     8   4 index                  the record's own number
//    12   4 present                1 for every record in use
//    16   4 kind                   1 joystick, 2 keyboard, 3 mouse, -1 not in use
//    20   4 side                   0 not in play, -1 first team, 1 second team
//    24   4 dir_index              the direction's table index 0..8 (match code)
//    28   4 dir_facing             the facing of that direction, 256 steps a turn (match code)
//    32   4 joystick_masks[4]      joystick button bit for game buttons 1..4
//    36   1 directions             direction bits, turned to the camera in match frames
//    37   1 raw_directions         direction bits as the device gave them
//    38   1 previous_directions
//    39   1 previous_raw_directions
//    40   4 x                      signed; device units (16384 centre for the keyboard, -1/+1 for a
//    44   4 y                      joystick in match frames, movement for the mouse)
//    48   4 dir_x                  the direction as steps -1, 0, 1 (match code)
//    52   4 dir_y
//    56   4 buttons                held; in match frames the held action word (game buttons)
//    60   4 previous_buttons
//    64  16 button_hold[4]         0 on the frame a game button goes down, +1 a tick while down, -1 up
//    80  32 direction_counts[4][2] per up, down, left, right: held word, then idle word (ticks)
//   112   4 pressed                pressed action word: down now and not in the previous frame
//   116   4 released               released action word
//   120   1 directions_set         turned bits newly set
//   121   1 directions_cleared     turned bits newly cleared
//   122   1 raw_directions_set
//   123   1 raw_directions_cleared
//   124   4 direction_flags        bit 0: the last held direction was let go (one tick);
//                                  bits 1-4: up, down, left, right idle for more than 30 ticks
//   128  12 players[3]             controlled players (PlayerRef); slot 0 is the player in hand, and
//                                  is what "the record's first word" means to the match code
//   140   4 previous_dir_x         dir_x and dir_y of the previous tick (match code)
//   144   4 previous_dir_y
//   148   4 facing                 set by the player AI to the player's heading when he stands
//   152   1 menu_bits              bits 0, 1 choose, bit 2 previous, bit 3 next
//   153   1 option_bits            bit 2: the tackle button bumps
//   154   1 turn_bits              bit 0 forward, 1 back, 2 turn left, 3 turn right
//   155   1 kick_bits              bit 0: the kick button held
//   156   1 receive_bits           bit 0 lead, bit 1 catch (a receiving player)
//   157  91 reserved
struct ControllerState {
    uint8_t reserved_0[8];
    int32_t index;
    int32_t present;
    int32_t kind;
    int32_t side;
    int32_t dir_index;
    int32_t dir_facing;
    uint8_t joystick_masks[4];
    uint8_t directions;
    uint8_t raw_directions;
    uint8_t previous_directions;
    uint8_t previous_raw_directions;
    int32_t x;
    int32_t y;
    int32_t dir_x;
    int32_t dir_y;
    uint32_t buttons;
    uint32_t previous_buttons;
    int32_t button_hold[4];
    int32_t direction_counts[4][2];
    uint32_t pressed;
    uint32_t released;
    uint8_t directions_set;
    uint8_t directions_cleared;
    uint8_t raw_directions_set;
    uint8_t raw_directions_cleared;
    uint32_t direction_flags;
    PlayerRef players[3];
    int32_t previous_dir_x;
    int32_t previous_dir_y;
    int32_t facing;
    uint8_t menu_bits;
    uint8_t option_bits;
    uint8_t turn_bits;
    uint8_t kick_bits;
    uint8_t receive_bits;
    uint8_t reserved_157[91];
};
static_assert(sizeof(ControllerState) == 248);
static_assert(offsetof(ControllerState, index) == 8);
static_assert(offsetof(ControllerState, side) == 20);
static_assert(offsetof(ControllerState, dir_index) == 24);
static_assert(offsetof(ControllerState, joystick_masks) == 32);
static_assert(offsetof(ControllerState, directions) == 36);
static_assert(offsetof(ControllerState, x) == 40);
static_assert(offsetof(ControllerState, dir_x) == 48);
static_assert(offsetof(ControllerState, buttons) == 56);
static_assert(offsetof(ControllerState, button_hold) == 64);
static_assert(offsetof(ControllerState, direction_counts) == 80);
static_assert(offsetof(ControllerState, pressed) == 112);
static_assert(offsetof(ControllerState, directions_set) == 120);
static_assert(offsetof(ControllerState, direction_flags) == 124);
static_assert(offsetof(ControllerState, players) == 128);
static_assert(offsetof(ControllerState, previous_dir_x) == 140);
static_assert(offsetof(ControllerState, facing) == 148);
static_assert(offsetof(ControllerState, menu_bits) == 152);
static_assert(offsetof(ControllerState, receive_bits) == 156);
static_assert(offsetof(ControllerState, reserved_157) == 157);

inline constexpr size_t CONTROLLER_RECORD_BYTES = 248;
class ByteReader;
class ByteWriter;
// The file form: every field little-endian at its offset above.
void write_controller_record(const ControllerState& record, ByteWriter& out);
// Reads a record back; false (the record untouched) when fewer than 248 bytes remain. The record
// keeps its own number, and values the code uses as indexes are brought into range (a damaged file
// must not send a reader outside its tables).
bool read_controller_record(ByteReader& in, int record_number, ControllerState* record);

// The keys of the keyboard controller, as key-table indexes.
enum KeyMapping { KEY_MAP_LEFT, KEY_MAP_RIGHT, KEY_MAP_UP, KEY_MAP_DOWN, KEY_MAP_BUTTON_1 };

struct ControllersState {
    ControllerState records[CONTROLLER_COUNT] = {};
    int32_t controller_joystick_count = 0;
    int32_t mouse_controller = -1;
    int32_t keyboard_controller = -1;
    int32_t controller_record_count = 0;
    // Left, right, up, down, then game buttons 1 to 4.
    uint8_t key_mapping[8] = {0xCB, 0xCD, 0xC8, 0xD0, 0x02, 0x03, 0x04, 0x05};
    // The pointer position of the last match frame, kept inside the screen for the match display.
    int32_t match_pointer_x = 0;
    int32_t match_pointer_y = 0;
    // The menu auto-repeat: when each direction of each joystick last fired. Kept apart from the
    // record's held words, which the edge step resets.
    uint32_t menu_repeat_time[CONTROLLER_COUNT][4] = {};
    bool menu_repeat_fired[CONTROLLER_COUNT][4] = {};
    // Edges of a match frame that no tick has consumed yet; a frame that runs no tick adds to them.
    bool edges_unconsumed[CONTROLLER_COUNT] = {};
};
extern ControllersState controllers;

// Back to the state before start-up (tests).
void reset_controllers();

int initialise_input(uint32_t instance, uint32_t window);
void shutdown_input();
void build_controller_records();
void set_joystick_buttons(int controller, uint8_t mask_1, uint8_t mask_2, uint8_t mask_3, uint8_t mask_4);
void set_key_mapping(const uint8_t codes[8]);

void read_keyboard_controller();
void read_device_controller(int n);
void read_mouse();
void run_menu_input_frame();
void update_controller_edges(int n);
void update_controller_hold_counts();
void clear_input();

// The side (team choice) of record n: 0 not in play, -1 first team, 1 second team; out-of-range
// numbers read 0 and are not written.
void set_controller_side(int n, int side);
int controller_side(int n);
// The keyboard's record number; -1 before the records are built.
int keyboard_controller_index();
// Releases every record's players (the match set-up re-deals them); the sides stay.
void clear_controller_records();

int get_joystick_count();
uint32_t get_controller_button_count(int n);
bool is_controller_selected();
int32_t get_controller_device_info(int n, host::InputDeviceInstance* info);
uint8_t turn_directions_to_camera(uint8_t directions);
// The match camera turns the keyboard's directions; it lives above the controllers, so the start-up
// registers how its yaw is read (unregistered, the yaw is 0).
struct ControllerHooks {
    int32_t (*camera_yaw)() = nullptr;
};
extern ControllerHooks controller_hooks;

// Whether a key of the keyboard controller is down.
bool mapped_key_down(KeyMapping key);

// How match frames reach the records (the frames themselves: input_record.h).
void apply_keyboard_frame(uint8_t directions, uint8_t buttons);
void apply_joystick_frame(int n, uint8_t live_directions, uint8_t directions, uint8_t buttons);
// Reads the mouse for a match frame and applies it; gives the frame's direction and button bits.
void apply_mouse_frame(uint8_t* directions, uint8_t* buttons);
// The edge step of a match frame: edges of records in play add up until a tick consumes them.
void update_match_controller_edges(int n);

} // namespace orb::platform
