/*
 * Carries a settings block between memory, the registry and a fallback file, and pushes its values
 * on to the joysticks, keys, sound and match. A load fills in and applies the defaults, then takes
 * the file if it holds a whole block, else the registry, and applies the result. A save tries the
 * registry first and writes the file if that fails or an old file cannot be removed. Both registry
 * paths work through registry_image, which must hold a whole block beforehand, since the table
 * names just 56 of its words.
 */
#include "base/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/drives.h"
#include "host/paths.h"
#include "host/registry.h"
#include "platform/binary_io.h"
#include "platform/controllers.h"
#include "platform/files.h"
#include "platform/fileutils.h"

namespace orb::base {

SettingsBlock live_settings;
SettingsBlock edit_settings;
SettingsBlock registry_image;

void reset_settings_state() {
    live_settings = SettingsBlock{};
    edit_settings = SettingsBlock{};
    registry_image = SettingsBlock{};
}

namespace {

namespace so = settings_offset;

constexpr RegistryValueEntry dword(const char* name, uint32_t offset) {
    return {name, host::REG_DWORD, offset, 4};
}

// Each value list ends in an empty row whose null name stops the counting, so new rows go before
// it.
constexpr RegistryValueEntry video_values[] = {
    dword("game_gen_resolution_index", 2440),
    dword("game_kick_resolution_index", 2444),
    dword("replay_resolution_index", 2448),
    dword("player_numbers_index", 2452),
    {},
};

constexpr RegistryValueEntry sound_values[] = {
    dword("commentary", so::COMMENTARY),
    dword("SFX", so::SFX),
    dword("crowd", so::CROWD),
    dword("second_voice", so::SECOND_VOICE),
    dword("commentary_volume", so::COMMENTARY_VOLUME),
    dword("sfx_volume", so::SFX_VOLUME),
    dword("crowd_volume", so::CROWD_VOLUME),
    dword("replay_buffer_size", so::REPLAY_BUFFER_SIZE),
    {},
};

constexpr RegistryValueEntry key_values[] = {
    dword("left_key_mapping", 780),
    dword("right_key_mapping", 784),
    dword("up_key_mapping", 788),
    dword("down_key_mapping", 792),
    dword("button_1_key_mapping", 796),
    dword("button_2_key_mapping", 800),
    dword("button_3_key_mapping", 804),
    dword("button_4_key_mapping", 808),
    {},
};

constexpr RegistryValueEntry joystick_values[] = {
    dword("joy_1_number_of_buttons", 812),
    dword("joy_2_number_of_buttons", 816),
    dword("joy_3_number_of_buttons", 820),
    dword("joy_4_number_of_buttons", 824),
    dword("joy_1_pass_tackle", 932),
    dword("joy_2_pass_tackle", 936),
    dword("joy_3_pass_tackle", 940),
    dword("joy_4_pass_tackle", 944),
    dword("joy_1_kick_select", 1052),
    dword("joy_2_kick_select", 1056),
    dword("joy_3_kick_select", 1060),
    dword("joy_4_kick_select", 1064),
    dword("joy_1_speedburst_fend", 1172),
    dword("joy_2_speedburst_fend", 1176),
    dword("joy_3_speedburst_fend", 1180),
    dword("joy_4_speedburst_fend", 1184),
    dword("joy_1_quit", 1292),
    dword("joy_2_quit", 1296),
    dword("joy_3_quit", 1300),
    dword("joy_4_quit", 1304),
    {},
};

constexpr RegistryValueEntry match_values[] = {
    dword("quarter_length", so::QUARTER_LENGTH),
    dword("weather_selection", so::WEATHER_SELECTION),
    dword("push_in_back_infringements", so::PUSH_IN_BACK),
    dword("turbo_mode", so::TURBO_MODE),
    dword("pitch_render_quality", so::PITCH_RENDER_QUALITY),
    dword("t1_auto_offload", so::TEAM_AUTO_OFFLOAD),
    dword("t2_auto_offload", so::TEAM_AUTO_OFFLOAD + so::TEAM_STRIDE),
    dword("t1_auto_bounce", so::TEAM_AUTO_BOUNCE),
    dword("t2_auto_bounce", so::TEAM_AUTO_BOUNCE + so::TEAM_STRIDE),
    dword("t1_displayed_player_name_state", so::TEAM_NAME_STATE),
    dword("t2_displayed_player_name_state", so::TEAM_NAME_STATE + so::TEAM_STRIDE),
    dword("do_pitch_logos", so::PITCH_LOGOS),
    dword("is_alpha_radar_visible", so::ALPHA_RADAR_VISIBLE),
    dword("t1_can_intercept_circle", so::TEAM_INTERCEPT_CIRCLE),
    dword("t2_can_intercept_circle", so::TEAM_INTERCEPT_CIRCLE + so::TEAM_STRIDE),
    dword("moon_pitch_available", so::MOON_PITCH_AVAILABLE),
    {},
};

// The empty row is not counted, so the video list gives 4; without it the loop would run past the
// end.
constexpr int count_of(const RegistryValueEntry* values) {
    int count = 0;
    while (values[count].name != nullptr)
        ++count;
    return count;
}

// Keeps a key open for as long as it is in scope, so that no path leaves one behind.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (key != 0)
            host::reg_close_key(key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    host::RegistryKey key = 0;
};

void apply_sound(const SettingsBlock& block) {
    if (settings_appliers.apply_sound != nullptr)
        settings_appliers.apply_sound(block);
}

uint8_t low_byte(uint32_t value) {
    return static_cast<uint8_t>(value);
}

// A stored key code names an entry of the 256-entry key table; anything larger names no key.
uint8_t key_code(uint32_t value) {
    // Cutting to a byte instead would turn 456 into 200, the code of another key.
    return value <= 0xFF ? static_cast<uint8_t>(value) : 0;
}

void apply_joystick_masks(const SettingsBlock& block) {
    for (uint32_t n = 0; n < 4; ++n)
        platform::set_joystick_buttons(static_cast<int>(n), low_byte(block.word(so::JOY_PASS_TACKLE + 4 * n)),
                                       low_byte(block.word(so::JOY_KICK_SELECT + 4 * n)),
                                       low_byte(block.word(so::JOY_SPEEDBURST_FEND + 4 * n)),
                                       low_byte(block.word(so::JOY_QUIT + 4 * n)));
}

// Lowest byte first whatever the machine's own order: 0x100000 becomes 00 00 10 00. get_u32 must
// match.
void put_u32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The top byte is made unsigned before its shift, since 0x80 or more would reach the sign bit of
// an int.
uint32_t get_u32(const uint8_t* in) {
    return in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// Reads the 56 values into the store's image; every key opened here is closed again on every path.
bool read_store() {
    // A false result can leave the image half changed, with some words already read, so it is to
    // be used on true alone.
    OpenKey root;
    if (host::reg_open_key(host::HKEY_LOCAL_MACHINE, SETTINGS_KEY, host::KEY_READ, &root.key) !=
        host::ERROR_SUCCESS)
        return false;
    for (int row = 0; row < REGISTRY_SUB_KEYS; ++row) {
        const RegistrySubKey& sub_key = registry_table[row];
        OpenKey key;
        // One absent sub key or value rejects the whole store, so a load does not mix stored
        // values with defaults among the named words.
        if (host::reg_open_key(root.key, sub_key.name, host::KEY_READ, &key.key) != host::ERROR_SUCCESS)
            return false;
        for (int i = 0; i < sub_key.count; ++i) {
            const RegistryValueEntry& value = sub_key.values[i];
            uint8_t data[4];
            uint32_t type = 0;
            // Goes in as the room in the buffer and comes back as the value's length, so it is set
            // again for each value.
            uint32_t size = sizeof data;
            // A value of another type counts as missing.
            if (host::reg_query_value(key.key, value.name, &type, data, &size) != host::ERROR_SUCCESS ||
                type != host::REG_DWORD || size != 4)
                return false;
            registry_image.word(value.offset) = get_u32(data);
        }
    }
    return true;
}

// Sends the named words of registry_image, creating keys as needed. A failure part way leaves the
// earlier values written; save_settings then writes the whole block to the file, which
// load_settings prefers to such a mixed store.
bool write_store() {
    OpenKey root;
    if (host::reg_create_key(host::HKEY_LOCAL_MACHINE, SETTINGS_KEY, host::REG_OPTION_NON_VOLATILE,
                             host::KEY_WRITE, &root.key, nullptr) != host::ERROR_SUCCESS)
        return false;
    for (int row = 0; row < REGISTRY_SUB_KEYS; ++row) {
        const RegistrySubKey& sub_key = registry_table[row];
        OpenKey key;
        if (host::reg_create_key(root.key, sub_key.name, host::REG_OPTION_NON_VOLATILE, host::KEY_WRITE,
                                 &key.key, nullptr) != host::ERROR_SUCCESS)
            return false;
        for (int i = 0; i < sub_key.count; ++i) {
            const RegistryValueEntry& value = sub_key.values[i];
            uint8_t data[4];
            put_u32(data, registry_image.word(value.offset));
            if (host::reg_set_value(key.key, value.name, host::REG_DWORD, data, sizeof data) !=
                host::ERROR_SUCCESS)
                return false;
        }
    }
    return true;
}

// default_settings has already pushed the defaults to the devices, so a loaded block must be
// pushed over them.
void apply_loaded(SettingsBlock& block) {
    apply_joystick_masks(block);
    apply_key_mapping(block);
    apply_settings(block);
}

} // namespace

// Both read_store and write_store walk these rows, so a value added to a list is saved and loaded
// with no other change. A store saved before the addition lacks it, though, and read_store then
// refuses that store whole.
const RegistrySubKey registry_table[REGISTRY_SUB_KEYS + 1] = {
    {"Video", video_values, count_of(video_values)},
    {"Sound", sound_values, count_of(sound_values)},
    {"Key Mappings", key_values, count_of(key_values)},
    {"Joystick Mappings", joystick_values, count_of(joystick_values)},
    {"Match Settings", match_values, count_of(match_values)},
    {},
};

// Writes field by field, so padding in the struct never reaches the file. Order and sizes are the
// file's format: settings_from_bytes must read the same way.
SettingsBytes settings_to_bytes(const SettingsBlock& block) {
    platform::ByteWriter out;
    out.bytes(block.data_directory, sizeof block.data_directory);
    out.bytes(block.user_directory, sizeof block.user_directory);
    for (const uint32_t word : block.words)
        out.u32(word);
    SettingsBytes bytes{};
    std::memcpy(bytes.data(), out.data().data(), bytes.size());
    return bytes;
}

// Nothing in the bytes marks where a field ends, so the reads must follow the order of
// settings_to_bytes.
SettingsBlock settings_from_bytes(const SettingsBytes& bytes) {
    platform::ByteReader in(bytes.data(), bytes.size());
    SettingsBlock block;
    in.bytes(block.data_directory, sizeof block.data_directory);
    in.bytes(block.user_directory, sizeof block.user_directory);
    // The texts are used as C strings: a file without terminators must not run past them.
    block.data_directory[sizeof block.data_directory - 1] = '\0';
    block.user_directory[sizeof block.user_directory - 1] = '\0';
    for (uint32_t& word : block.words)
        word = in.u32();
    return block;
}

std::string settings_file_path() {
    return host::user_file_path(SETTINGS_FILE);
}

// Sends the stored words in the order 2, 3, 0, 1, then 4 to 7, so the defaults 200, 208, 203, 205
// go out as 203, 205, 200, 208 and the four buttons stay in place.
void apply_key_mapping(const SettingsBlock& block) {
    const uint32_t k = so::KEY_MAPPING;
    // The stored names do not match the directions: "left" holds the key that moves up, and so on.
    const uint8_t codes[8] = {key_code(block.word(k + 8)),  key_code(block.word(k + 12)),
                              key_code(block.word(k)),      key_code(block.word(k + 4)),
                              key_code(block.word(k + 16)), key_code(block.word(k + 20)),
                              key_code(block.word(k + 24)), key_code(block.word(k + 28))};
    platform::set_key_mapping(codes);
}

// Hooks for the sound and match code, either of which may be null and is then skipped. A block
// applied before a hook is set is not sent again later.
SettingsAppliers settings_appliers;

void apply_settings(const SettingsBlock& block) {
    apply_sound(block);
    if (settings_appliers.apply_match_options != nullptr)
        settings_appliers.apply_match_options(block);
}

// Not just a fill: the sound, joysticks, keys and match options take the values at once. Words
// without a default here keep what the block held.
void default_settings(SettingsBlock& block) {
    const char drive = platform::find_drive_of_type(host::DRIVE_FIXED);
    std::snprintf(block.data_directory, sizeof block.data_directory, "%c:\\orb99\\data", drive);
    std::snprintf(block.user_directory, sizeof block.user_directory, "%c:%s", drive, "\\ORB");

    block.word(so::COMMENTARY) = 1;
    block.word(so::SFX) = 1;
    block.word(so::CROWD) = 1;
    block.word(so::COMMENTARY_VOLUME) = 127;
    block.word(so::SFX_VOLUME) = 127;
    block.word(so::CROWD_VOLUME) = 127;
    block.word(so::SOUND_SCREEN_VALUES) = 255;
    block.word(so::SOUND_SCREEN_VALUES + 4) = 255;
    block.word(so::SOUND_SCREEN_VALUES + 8) = 67;
    apply_sound(block);

    for (uint32_t i = 0; i < 4; ++i)
        block.word(so::VIDEO_INDEXES + 4 * i) = 1;

    for (uint32_t n = 0; n < 4; ++n) {
        block.word(so::JOY_PASS_TACKLE + 4 * n) = 1;
        block.word(so::JOY_KICK_SELECT + 4 * n) = 2;
        block.word(so::JOY_SPEEDBURST_FEND + 4 * n) = 4;
        block.word(so::JOY_QUIT + 4 * n) = 8;
        platform::set_joystick_buttons(static_cast<int>(n), 1, 2, 4, 8);
    }

    constexpr uint32_t keys[8] = {200, 208, 203, 205, 44, 45, 46, 47};
    for (uint32_t i = 0; i < 8; ++i)
        block.word(so::KEY_MAPPING + 4 * i) = keys[i];
    apply_key_mapping(block);

    block.word(so::VALUE_1412) = 40;
    block.word(so::REPLAY_BUFFER_SIZE) = 0x100000;
    block.word(so::QUARTER_LENGTH) = 4;
    block.word(so::WEATHER_SELECTION) = 4;
    block.word(so::PUSH_IN_BACK) = 1;
    block.word(so::TURBO_MODE) = 0;
    block.word(so::MATCH_OPTION_1440) = 1;
    block.word(so::MOON_PITCH_AVAILABLE) &= ~0xFFu; // only its first byte has a default
    block.word(so::PITCH_RENDER_QUALITY) = 0;
    block.word(so::MATCH_OPTION_1452) = 25;
    block.word(so::ALPHA_RADAR_VISIBLE) = 1;
    block.word(so::PITCH_LOGOS) = 1;
    block.word(so::MATCH_OPTION_1464) = 50;
    block.word(so::MATCH_OPTION_1468) = 0;
    block.word(so::MATCH_OPTION_1472) = 0;
    // The mask clears the lowest byte and keeps the other three (0x1234 becomes 0x1200), while
    // team 2's word is cleared whole.
    block.word(so::TEAM_GROUP) &= ~0xFFu; // team 1's group starts with a byte
    block.word(so::TEAM_GROUP + so::TEAM_STRIDE) = 0;
    for (uint32_t team = 0; team < 2; ++team) {
        const uint32_t shift = team * so::TEAM_STRIDE;
        block.word(so::TEAM_AUTO_OFFLOAD + shift) = 1;
        block.word(so::TEAM_AUTO_BOUNCE + shift) = 1;
        block.word(so::TEAM_NAME_STATE + shift) = 2;
        block.word(so::TEAM_INTERCEPT_CIRCLE + shift) = 1;
        block.word(so::TEAM_OPTION_1496 + shift) = 2;
        block.word(so::TEAM_OPTION_1500 + shift) = 1;
    }
    block.word(so::VALUE_2436) = 0;
    // Comes last so that the match hook sees a finished block.
    apply_settings(block);
}

// Returns false when neither source could be used; the block then holds the defaults, already
// applied, and is usable as it stands.
bool load_settings(SettingsBlock& block) {
    default_settings(block);
    // The fallback file exists only while the store lags behind it: a save that reaches the store
    // removes the file. So when it holds a whole block, it is the newest.
    SettingsBlock from_file;
    if (load_settings_file(from_file)) {
        block = from_file;
        apply_loaded(block);
        return true;
    }
    // The registry holds neither the directories nor the words the table leaves out; starting from
    // the defaults gives these a value when the image is copied back.
    registry_image = block;
    if (read_store()) {
        block = registry_image;
        apply_loaded(block);
        return true;
    }
    return false;
}

bool save_settings(const SettingsBlock& block) {
    registry_image = block;
    if (!write_store())
        return save_settings_file(block);
    // The store now holds the newest block: an older one left in the fallback file must not come back.
    const std::string path = settings_file_path();
    // A file that cannot be removed would win over the registry at the next load, so it is
    // overwritten with the new block, and the result is then that of the write.
    if (platform::file_exists(path.c_str()) != 0 && std::remove(path.c_str()) != 0)
        return save_settings_file(block);
    return true;
}

bool load_settings_file(SettingsBlock& block) {
    const std::string path = settings_file_path();
    // Only a whole block is taken: a file of another size is not one.
    if (platform::file_exists(path.c_str()) == 0 ||
        platform::get_filelength(path.c_str()) != SETTINGS_BLOCK_BYTES)
        return false;
    SettingsBytes bytes{};
    if (platform::load_file_to_buffer(platform::resolve_data_path(path.c_str()), bytes.data(),
                                      bytes.size()) != SETTINGS_BLOCK_BYTES)
        return false;
    block = settings_from_bytes(bytes);
    return true;
}

bool save_settings_file(const SettingsBlock& block) {
    const SettingsBytes bytes = settings_to_bytes(block);
    return platform::write_file(settings_file_path().c_str(), bytes.data(), bytes.size()) == 1;
}

// Looks for the key or the file without reading either, so load_settings can still return false
// after a true here.
bool settings_exist() {
    OpenKey root;
    if (host::reg_open_key(host::HKEY_LOCAL_MACHINE, SETTINGS_KEY, host::KEY_READ, &root.key) ==
        host::ERROR_SUCCESS)
        return true;
    return platform::file_exists(settings_file_path().c_str()) != 0;
}

// Returns 1, or -1 if the file could not be opened or closed. Group Games gives the line
// groupX=Games and, under [groupX], the quoted item name and program path, four commas, and the
// path again.
int install_program_group(const std::string& program_path, const std::string& group_name,
                          const std::string& item_name) {
    std::string setup;
    platform::join_path(setup, host::config_dir(), "SETUP.INI");
    // Binary mode keeps each \r\n as written; text mode on Windows would add a second \r.
    std::FILE* out = std::fopen(host::resolve_path(setup).c_str(), "wb");
    if (out == nullptr)
        return -1;
    // No short form of a path here: the program path stands for both.
    std::fprintf(out, "[progman.groups]\r\ngroupX=%s\r\n[groupX]\r\n\"%s\",\"%s\",,,,\"%s\"\r\n",
                 group_name.c_str(), item_name.c_str(), program_path.c_str(), program_path.c_str());
    // Closing flushes the buffered text, so a full disk may show only here.
    return std::fclose(out) == 0 ? 1 : -1;
}

// A value above 1 leaves the buffer untouched, so the caller needs text in it beforehand; False
// takes 6 bytes with its terminator.
void true_false_text(char* buffer, uint32_t value) {
    if (value <= 1)
        std::strcpy(buffer, value == 0 ? "False" : "True");
}

void true_false_text_2(char* buffer, uint32_t value) {
    true_false_text(buffer, value);
}

void on_off_text(char* buffer, uint32_t value) {
    if (value <= 1)
        std::strcpy(buffer, value == 0 ? "Off" : "On");
}

// The buffer needs up to 12 bytes: -2147483648 has 11 characters, plus the terminator.
void number_text(char* buffer, int32_t value) {
    std::sprintf(buffer, "%ld", static_cast<long>(value));
}

// Counts from 1 for A, so 3 gives C (3 + 64 = 67); the buffer needs 2 bytes.
void drive_letter_text(char* buffer, int drive_number) {
    buffer[0] = static_cast<char>(drive_number + 64);
    buffer[1] = '\0';
}

// The inverse of drive_letter_text, for either case: c gives 67 - 64 = 3. The cast is needed
// because toupper is undefined for negative values other than EOF.
int drive_number_of(char letter) {
    return std::toupper(static_cast<unsigned char>(letter)) - 64;
}

// The zero that ends the table cannot be an entry: 5, 7, 0 gives 2.
int count_table_words(const uint32_t* table) {
    int count = 0;
    while (table[count] != 0)
        ++count;
    return count;
}

int count_value_entries(const RegistryValueEntry* table) {
    int count = 0;
    while (table[count].name != nullptr)
        ++count;
    return count;
}

int count_sub_key_rows(const RegistrySubKey* table) {
    int count = 0;
    while (table[count].name != nullptr)
        ++count;
    return count;
}

} // namespace orb::base
