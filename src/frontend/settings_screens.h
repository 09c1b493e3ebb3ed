// The screens that configure the keys, the joysticks and the sound. Each edits the edit copy of the
// settings; OK copies it back to the live settings and hands it to the running input or sound.
#pragma once

#include <cstdint>

#include "base/lists.h"
#include "frontend/controls.h"
#include "frontend/icons.h"

namespace orb::frontend {

inline constexpr int32_t KEY_ROWS = 8;
inline constexpr int32_t JOYSTICK_FUNCTIONS = 4;
inline constexpr int32_t CONFIGURED_JOYSTICKS = 4;

// The name a key shows: its own name, or its character upper-cased ("" when neither).
const char* key_name(uint8_t code, char* buffer, size_t capacity);
// Keys a row may not take.
bool key_refused(uint8_t code);
// The byte offset in the settings of the word start-up binds to the row's direction or button.
uint32_t key_row_offset(int32_t row);

struct KeyConfigState {
    int32_t prompt = 0;
    uint8_t taken[KEY_ROWS] = {};
    Icon left[KEY_ROWS];
    Icon right[KEY_ROWS];
    char left_text[KEY_ROWS][64] = {};
    char right_text[KEY_ROWS][64] = {};
    Icon help[2];
    Icon message;
    const char* message_text = nullptr;
};
extern KeyConfigState key_config;

struct JoystickConfigState {
    int32_t joystick = 0;
    int32_t functions = 0;
    int32_t current = 0;
    bool armed = true;
    bool capture_requested = false;
    uint32_t masks[CONFIGURED_JOYSTICKS][JOYSTICK_FUNCTIONS] = {};
    base::A_LLIST* panel = nullptr;
    A_CONTROL* rows[JOYSTICK_FUNCTIONS] = {};
    Icon name;
    Icon caption;
    Icon previous;
    Icon next;
    Icon help[13];
    char name_text[64] = {};
    char caption_text[64] = {};
};
extern JoystickConfigState joystick_config;
// One capture step with the joystick's button number (32: none held), as the screen runs it.
void joystick_capture_step(int32_t button, uint8_t directions);
// The text of a row's select for a mask.
const char* joystick_button_name(uint32_t mask, char* buffer, size_t capacity);
// The OK check: 0 when every joystick has its functions set, else the number (from 1) of the first
// that does not.
int32_t joystick_unset_player();

struct SoundConfigState {
    base::A_LLIST* panel = nullptr;
    int32_t volumes[3] = {}; // commentary, effects, crowd: 0..127 as the sliders edit them
    int32_t shown_volumes[3] = {};
    int32_t samples[3] = {-1, -1, -1};
    int32_t voices[3] = {-1, -1, -1}; // the voice each test sample plays on, -1 when silent
    Icon switches[4];
    char switch_text[4][48] = {};
    Icon captions[3];
};
extern SoundConfigState sound_config;
// The volume a test sample plays at: the setting's volume times the master level / 255.
int32_t test_volume(int32_t volume, uint32_t master);
void refresh_test_volumes();

extern ScreenDef key_configuration_screen;
extern ScreenDef joystick_configuration_screen;
extern ScreenDef no_joystick_screen;
extern ScreenDef sound_configuration_screen;

void run_key_configuration();
void run_joystick_configuration();
// Runs the sound screen until it is left by OK or back.
void run_sound_configuration();

} // namespace orb::frontend
