// The settings block: every user setting in one 2,496-byte record of little-endian words. 56 of its
// words are kept in the settings store under five sub-keys; when the store cannot be written the whole
// block goes raw to "ORB.DAT" instead, and is read back from there when the store cannot be read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orb::base {

inline constexpr uint32_t SETTINGS_BLOCK_BYTES = 2496;
inline constexpr uint32_t SETTINGS_TEXT_BYTES = 780;
inline constexpr uint32_t SETTINGS_WORD_COUNT = (SETTINGS_BLOCK_BYTES - SETTINGS_TEXT_BYTES) / 4;

// Byte offsets of the words, as the file form has them. Readers of fields without a stored name use
// the offset the block documents.
namespace settings_offset {
inline constexpr uint32_t KEY_MAPPING =
    780; // 8 words: "left" (moves up), "right" (down), "up", "down", 4 buttons
inline constexpr uint32_t JOY_BUTTON_COUNT = 812; // 4 words
inline constexpr uint32_t JOY_PASS_TACKLE = 932;  // 4 words each, one per joystick
inline constexpr uint32_t JOY_KICK_SELECT = 1052;
inline constexpr uint32_t JOY_SPEEDBURST_FEND = 1172;
inline constexpr uint32_t JOY_QUIT = 1292;
inline constexpr uint32_t VALUE_1412 = 1412;
inline constexpr uint32_t REPLAY_BUFFER_SIZE = 1416;
inline constexpr uint32_t QUARTER_LENGTH = 1420;
inline constexpr uint32_t WEATHER_SELECTION = 1424;
inline constexpr uint32_t PUSH_IN_BACK = 1428;
inline constexpr uint32_t TURBO_MODE = 1432;
inline constexpr uint32_t MATCH_OPTION_1436 = 1436;
inline constexpr uint32_t MATCH_OPTION_1440 = 1440;
inline constexpr uint32_t MOON_PITCH_AVAILABLE = 1444;
inline constexpr uint32_t PITCH_RENDER_QUALITY = 1448;
inline constexpr uint32_t MATCH_OPTION_1452 = 1452;
inline constexpr uint32_t ALPHA_RADAR_VISIBLE = 1456;
inline constexpr uint32_t PITCH_LOGOS = 1460;
inline constexpr uint32_t MATCH_OPTION_1464 = 1464;
inline constexpr uint32_t MATCH_OPTION_1468 = 1468;
inline constexpr uint32_t MATCH_OPTION_1472 = 1472;
// Each team's option group; team 2's stands 480 bytes after team 1's.
inline constexpr uint32_t TEAM_GROUP = 1476;
inline constexpr uint32_t TEAM_STRIDE = 480;
inline constexpr uint32_t TEAM_AUTO_OFFLOAD = 1480;
inline constexpr uint32_t TEAM_AUTO_BOUNCE = 1484;
inline constexpr uint32_t TEAM_NAME_STATE = 1488;
inline constexpr uint32_t TEAM_INTERCEPT_CIRCLE = 1492;
inline constexpr uint32_t TEAM_OPTION_1496 = 1496;
inline constexpr uint32_t TEAM_OPTION_1500 = 1500;
inline constexpr uint32_t VALUE_2436 = 2436;
inline constexpr uint32_t VIDEO_INDEXES = 2440; // 4 words
inline constexpr uint32_t COMMENTARY = 2456;
inline constexpr uint32_t SFX = 2460;
inline constexpr uint32_t CROWD = 2464;
inline constexpr uint32_t SECOND_VOICE = 2468;
inline constexpr uint32_t COMMENTARY_VOLUME = 2472;
inline constexpr uint32_t SFX_VOLUME = 2476;
inline constexpr uint32_t CROWD_VOLUME = 2480;
inline constexpr uint32_t SOUND_SCREEN_VALUES = 2484; // 3 words
} // namespace settings_offset

struct SettingsBlock {
    char data_directory[520] = {};
    char user_directory[260] = {};
    uint32_t words[SETTINGS_WORD_COUNT] = {};

    // The word at a byte offset of the file form (780 to 2492, a multiple of 4).
    uint32_t& word(uint32_t offset) { return words[index_of(offset)]; }
    uint32_t word(uint32_t offset) const { return words[index_of(offset)]; }
    static constexpr size_t index_of(uint32_t offset) { return (offset - SETTINGS_TEXT_BYTES) / 4; }
};

using SettingsBytes = std::array<uint8_t, SETTINGS_BLOCK_BYTES>;
SettingsBytes settings_to_bytes(const SettingsBlock& block);
SettingsBlock settings_from_bytes(const SettingsBytes& bytes);

// The live settings the program reads, the option screens' edit copy and the store's image.
extern SettingsBlock live_settings;
extern SettingsBlock edit_settings;
extern SettingsBlock registry_image;
void reset_settings_state();

inline constexpr const char* SETTINGS_KEY = "SOFTWARE\\VQ Raradi\\ORB 99 zuvizi";
inline constexpr const char* SETTINGS_FILE = "ORB.DAT";
// Where the fallback file lives: the configuration folder.
std::string settings_file_path();

struct RegistryValueEntry {
    const char* name;
    uint32_t type;
    uint32_t offset;
    uint32_t size;
};
struct RegistrySubKey {
    const char* name;
    const RegistryValueEntry* values;
    int32_t count;
};
inline constexpr int REGISTRY_SUB_KEYS = 5;
inline constexpr int REGISTRY_VALUES = 56;
// The five sub-keys with their values, in the order they are written and read; a zero row ends it.
extern const RegistrySubKey registry_table[REGISTRY_SUB_KEYS + 1];

void default_settings(SettingsBlock& block);
// Defaults, then the stored values (or "ORB.DAT" when the store cannot be read); true when every
// value came from one of them.
bool load_settings(SettingsBlock& block);
// The 56 values to the store, or the whole block to "ORB.DAT" when that fails; false when neither
// took the settings.
bool save_settings(const SettingsBlock& block);
bool load_settings_file(SettingsBlock& block);
bool save_settings_file(const SettingsBlock& block);
bool settings_exist();
// Points the live sound, input and match variables at the block's values.
void apply_settings(const SettingsBlock& block);
// The sound, the match and its displays read the settings' values from variables of their own, above
// this layer: the start-up registers what copies the values there (none until it does).
struct SettingsAppliers {
    void (*apply_sound)(const SettingsBlock& block) = nullptr;
    void (*apply_match_options)(const SettingsBlock& block) = nullptr;
};
extern SettingsAppliers settings_appliers;
// Binds the keyboard controller's directions and buttons from the block's key-mapping words.
void apply_key_mapping(const SettingsBlock& block);

// Routines of the installation side.
// Writes "SETUP.INI" for a program group into the configuration folder; -1 when it cannot be written.
int install_program_group(const std::string& program_path, const std::string& group_name,
                          const std::string& item_name);
void true_false_text(char* buffer, uint32_t value);
void true_false_text_2(char* buffer, uint32_t value);
void on_off_text(char* buffer, uint32_t value);
void number_text(char* buffer, int32_t value);
void drive_letter_text(char* buffer, int drive_number);
int drive_number_of(char letter);
int count_table_words(const uint32_t* table);
int count_value_entries(const RegistryValueEntry* table);
int count_sub_key_rows(const RegistrySubKey* table);

} // namespace orb::base
