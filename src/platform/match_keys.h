// The keys of the match that the controls leave open, chosen once here: scan codes
// of the keyboard device.
#pragma once

#include <cstdint>

namespace orb::platform {

// Camera types 0 to 8.
inline constexpr uint8_t CAMERA_KEYS[9] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43}; // F1..F9
// Either Ctrl turns the arrows over to the orbit camera.
inline constexpr uint8_t KEY_LEFT_CONTROL = 0x1D;
inline constexpr uint8_t KEY_RIGHT_CONTROL = 0x9D;
inline constexpr uint8_t KEY_ORBIT_TURN_LEFT = 0xCB;  // Left
inline constexpr uint8_t KEY_ORBIT_TURN_RIGHT = 0xCD; // Right
inline constexpr uint8_t KEY_ORBIT_RAISE = 0xC8;      // Up
inline constexpr uint8_t KEY_ORBIT_LOWER = 0xD0;      // Down
inline constexpr uint8_t KEY_WIDEN_VIEW = 0x4E;       // keypad +
inline constexpr uint8_t KEY_NARROW_VIEW = 0x4A;      // keypad -
// The replay viewer: opened with R, left with Escape; Home puts its camera back on the ball.
inline constexpr uint8_t KEY_REPLAY = 0x13; // R
inline constexpr uint8_t KEY_ESCAPE = 0x01;
inline constexpr uint8_t KEY_REPLAY_CAMERA_RESET = 0xC7; // Home
// The pause keys: Pause, and P (the frame hold). A press of either keeps the replay key from acting.
inline constexpr uint8_t KEY_PAUSE = 0xC5;
inline constexpr uint8_t KEY_PAUSE_SECOND = 0x19;
// A numbered screenshot, in play and in the viewer.
inline constexpr uint8_t KEY_SCREENSHOT = 0x58; // F12

} // namespace orb::platform
