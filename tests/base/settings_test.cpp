/*
 * Tests how a settings block travels between its byte form, the registry store, the fallback file
 * and the live variables of the game. A typical test fills a block with distinct values, saves it,
 * resets the store or edits its file, and then loads and compares. The store, the paths and the
 * live variables belong to the whole process, so the fixture points them at temporary directories
 * and resets them around each test. Failed writes are simulated with a switch on the store. The
 * last tests cover the front end's start, small text helpers and a run of the built program as a
 * separate process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/language.h"
#include "base/settings.h"
#include "frontend/flow.h"
#include "gfx2d/fonts.h"
#include "host/drives.h"
#include "host/paths.h"
#include "host/registry.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/pitch_textures.h"
#include "platform/controllers.h"
#include "platform/input_fixture.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"
#include "support/support.h"

using namespace orb::base;
namespace so = orb::base::settings_offset;

namespace {

// Four joysticks and the keyboard stand ready, so that the settings reach every controller record.
class Settings : public orbtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        for (int n = 0; n < 4; ++n)
            add_joystick();
        start();
        // The variables are set before the resets, so that the paths and the store looked up
        // afterwards come from this test's own directories.
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        host::reset_registry();
        host::reset_paths();
        host::reset_drive_types();
        reset_settings_state();
    }
    void TearDown() override {
        // A test may end with the failure switch still on, for example at a failed ASSERT, and
        // later tests of the process would then be unable to save.
        host::fail_registry_writes(false);
        host::reset_registry();
        host::reset_paths();
        host::reset_drive_types();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        InputTest::TearDown();
    }

    // Reads one value straight from the store, without load_settings, so that saving can be
    // checked independently of loading. It returns 0 when the key or value cannot be read; pass
    // `result` to tell that from a stored 0.
    static uint32_t stored(const std::string& sub_key, const std::string& name, int32_t* result = nullptr) {
        host::RegistryKey key = 0;
        uint8_t bytes[4] = {};
        uint32_t size = 4;
        int32_t got = host::reg_open_key(host::HKEY_LOCAL_MACHINE, std::string(SETTINGS_KEY) + "\\" + sub_key,
                                         host::KEY_READ, &key);
        if (got == host::ERROR_SUCCESS) {
            got = host::reg_query_value(key, name, nullptr, bytes, &size);
            host::reg_close_key(key);
        }
        if (result != nullptr)
            *result = got;
        // The bytes are stored lowest first. The top byte is widened to unsigned before the shift
        // because shifting it as an int could reach the sign bit.
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }

    // The block as the defaults leave a zeroed one, with every stored value changed.
    static SettingsBlock changed_block() {
        SettingsBlock block;
        default_settings(block);
        // Counting up in table order gives every stored value its own number, so two values
        // swapped on the way through the store cannot go unnoticed. The table ends at the row
        // whose name is null.
        uint32_t value = 1000;
        for (int row = 0; registry_table[row].name != nullptr; ++row)
            for (int i = 0; i < registry_table[row].count; ++i)
                block.word(registry_table[row].values[i].offset) = value++;
        block.word(so::KEY_MAPPING) = 203; // "left_key_mapping": the key that moves up
        return block;
    }

    static uint8_t key_reference(int reference) { return orb::platform::controllers.key_mapping[reference]; }
    static uint8_t joystick_mask(int n, int button) {
        return orb::platform::controllers.records[n].joystick_masks[button];
    }

    orbtest::TempDir config;
    orbtest::TempDir data;
};

TEST_F(Settings, AnEmptyStoreGivesTheDefaults) {
    SettingsBlock block;
    block.word(so::MATCH_OPTION_1436) = 77; // words the defaults do not set keep what they held
    block.word(so::JOY_BUTTON_COUNT) = 12;
    block.word(so::MOON_PITCH_AVAILABLE) = 0xAABBCCDD;
    // False means the values did not come from storage; the block is still filled with defaults
    // and they are applied.
    EXPECT_FALSE(load_settings(block));

    EXPECT_STREQ(block.data_directory, "C:\\orb99\\data");
    EXPECT_STREQ(block.user_directory, "C:\\ORB");
    EXPECT_EQ(block.word(so::MATCH_OPTION_1436), 77u);
    EXPECT_EQ(block.word(so::JOY_BUTTON_COUNT), 12u);
    // Only the lowest byte is set by the defaults: 0xAABBCCDD becomes 0xAABBCC00 and the upper
    // three bytes stay.
    EXPECT_EQ(block.word(so::MOON_PITCH_AVAILABLE), 0xAABBCC00u);
    const struct {
        uint32_t offset;
        uint32_t value;
    } words[] = {
        {so::QUARTER_LENGTH, 4},
        {so::WEATHER_SELECTION, 4},
        {so::PUSH_IN_BACK, 1},
        {so::TURBO_MODE, 0},
        {so::COMMENTARY, 1},
        {so::SFX, 1},
        {so::CROWD, 1},
        {so::COMMENTARY_VOLUME, 127},
        {so::SFX_VOLUME, 127},
        {so::CROWD_VOLUME, 127},
        {2484, 255},
        {2488, 255},
        {2492, 67},
        {2440, 1},
        {2452, 1},
        {780, 200},
        {784, 208},
        {788, 203},
        {792, 205},
        {796, 44},
        {808, 47},
        {932, 1},
        {1064, 2},
        {1184, 4},
        {1304, 8},
        {1412, 40},
        {so::REPLAY_BUFFER_SIZE, 0x100000},
        {1440, 1},
        {1452, 25},
        {1456, 1},
        {1460, 1},
        {1464, 50},
        {1480, 1},
        {1488, 2},
        {1496, 2},
        {1500, 1},
        {1960, 1},
        {1968, 2},
        {1976, 2},
        {1980, 1},
        {1956, 0},
    };
    // The offsets are byte positions in the block. They are mostly written as plain numbers, which
    // pins the layout that the fallback file shares.
    for (const auto& w : words)
        EXPECT_EQ(block.word(w.offset), w.value) << "offset " << w.offset;

    // Applied to the live variables: cursor keys and Z, X, C, V; joystick buttons 1, 2, 4, 8.
    const uint8_t keys[8] = {203, 205, 200, 208, 44, 45, 46, 47};
    // The live order differs from the block's: the word at 780 (200) becomes reference 2 and the
    // one at 784 (208) reference 3, while 203 and 205 come first.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(key_reference(i), keys[i]) << i;
    for (int n = 0; n < 4; ++n)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(joystick_mask(n, b), 1 << b);
    EXPECT_EQ(orb::match::match_state.options.quarter_length, 4u);
    EXPECT_EQ(orb::match::match_state.options.weather_selection, 4);
    EXPECT_EQ(orb::presentation::crowd_volume, 127);
    EXPECT_EQ(orb::match::team_options[1].displayed_player_name_state, 2u);
    EXPECT_EQ(orb::matchdisplay::do_pitch_logos, 1);
    // Each key opened during the load must be closed again, also when the load finds nothing.
    EXPECT_EQ(host::open_registry_key_count(), 0u);
}

TEST_F(Settings, AWrittenBlockReadsBackEqual) {
    const SettingsBlock saved = changed_block();
    ASSERT_TRUE(save_settings(saved));
    EXPECT_EQ(host::open_registry_key_count(), 0u);
    // The file is only a fallback, so a save that reaches the store must not leave one behind.
    EXPECT_FALSE(std::filesystem::exists(settings_file_path()));

    // The 56 values under their sub-keys, in the store's own file.
    int values = 0;
    for (int row = 0; registry_table[row].name != nullptr; ++row)
        for (int i = 0; i < registry_table[row].count; ++i, ++values) {
            // Starts at a value other than success, so that the check below depends on stored()
            // filling it in.
            int32_t result = -1;
            const RegistryValueEntry& entry = registry_table[row].values[i];
            EXPECT_EQ(stored(registry_table[row].name, entry.name, &result), saved.word(entry.offset))
                << entry.name;
            EXPECT_EQ(result, host::ERROR_SUCCESS) << entry.name;
        }
    EXPECT_EQ(values, REGISTRY_VALUES);
    // The loop above takes names and offsets from the same table the save uses, so it could not
    // see a wrong pairing. These three fix the name and offset by hand.
    EXPECT_EQ(stored("Match Settings", "t2_auto_offload"), saved.word(1960));
    EXPECT_EQ(stored("Joystick Mappings", "joy_3_speedburst_fend"), saved.word(1180));
    EXPECT_EQ(stored("Sound", "replay_buffer_size"), saved.word(1416));

    // Drops what the store holds in memory, so that the load has to read the file the save wrote.
    host::reset_registry();
    SettingsBlock loaded;
    EXPECT_TRUE(load_settings(loaded));
    EXPECT_EQ(settings_to_bytes(loaded), settings_to_bytes(saved));
    EXPECT_EQ(host::open_registry_key_count(), 0u);
    // "left_key_mapping" = 203 (Left arrow) drives the up reference: Left moves the player up.
    EXPECT_EQ(key_reference(2), 203);
    // Goes through the keyboard path as a player would: the press must arrive as a direction,
    // which shows the loaded mapping is in use and not just stored.
    key(203, true);
    orb::platform::read_keyboard_controller();
    EXPECT_EQ(orb::platform::controllers.records[orb::platform::controllers.keyboard_controller].directions,
              orb::platform::DIR_UP);
    // The word at 1180 belongs to the third joystick's third button, index 2 for both. The live
    // mask is one byte, so only the low eight bits of the stored number can be compared.
    EXPECT_EQ(joystick_mask(2, 2), static_cast<uint8_t>(saved.word(1180)));
    EXPECT_EQ(orb::match::match_state.options.quarter_length, saved.word(so::QUARTER_LENGTH));
    EXPECT_EQ(orb::match::team_options[1].can_intercept_circle, static_cast<uint8_t>(saved.word(1972)));
}

TEST_F(Settings, OneMissingValueKeepsTheDefaults) {
    ASSERT_TRUE(save_settings(changed_block()));
    // Take out one value of the last sub-key, then one of a stored string type.
    const std::string path = host::registry_file_path();
    std::string text = orbtest::read_file(path);
    const size_t line = text.find("\"moon_pitch_available\"");
    ASSERT_NE(line, std::string::npos);
    // Erases from the name through the newline, so the line disappears whole and the entries
    // around it stay intact.
    text.erase(line, text.find('\n', line) + 1 - line);
    std::ofstream(path, std::ios::binary) << text;
    host::reset_registry();

    SettingsBlock block;
    // Loading is all or nothing: one missing value among the 56 makes the whole block fall back to
    // the defaults.
    EXPECT_FALSE(load_settings(block));
    SettingsBlock defaults;
    default_settings(defaults);
    EXPECT_EQ(settings_to_bytes(block), settings_to_bytes(defaults));
    EXPECT_EQ(orb::match::match_state.options.quarter_length, 4u);
    // 1000 is the first number changed_block() hands out, so this value was read from the store
    // before the load failed.
    EXPECT_EQ(registry_image.word(2440), 1000u); // what was read stays in the store's image only
    EXPECT_EQ(host::open_registry_key_count(), 0u);

    // A value of the wrong type counts as missing.
    text.insert(text.find("\"quarter_length\""), "\"moon_pitch_available\"=\"1\"\n");
    std::ofstream(path, std::ios::binary) << text;
    host::reset_registry();
    EXPECT_FALSE(load_settings(block));
    EXPECT_EQ(host::open_registry_key_count(), 0u);
}

TEST_F(Settings, AStoreThatCannotBeWrittenFallsBackToTheFile) {
    SettingsBlock saved = changed_block();
    host::fail_registry_writes(true);
    // A save counts as successful when either place takes it, so a failing store alone does not
    // make it false.
    EXPECT_TRUE(save_settings(saved));
    EXPECT_EQ(host::open_registry_key_count(), 0u);
    const std::string bytes = orbtest::read_file(settings_file_path());
    ASSERT_EQ(bytes.size(), SETTINGS_BLOCK_BYTES);
    const SettingsBytes expected = settings_to_bytes(saved);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), SETTINGS_BLOCK_BYTES), 0);
    // The length 14 is given explicitly so that the comparison includes the terminating zero after
    // the 13 characters; without it the string would stop short of that byte.
    EXPECT_EQ(bytes.substr(0, 14), std::string("C:\\orb99\\data\0", 14));
    // Pins the byte order and the position 1420. The numbers from changed_block() run from 1000 to
    // 1055, so two bytes hold them and the upper two are zero.
    const uint32_t quarter = saved.word(so::QUARTER_LENGTH);
    EXPECT_EQ(bytes.substr(1420, 4),
              std::string({static_cast<char>(quarter), static_cast<char>(quarter >> 8), 0, 0}));

    // The store has nothing: the next start reads the file.
    host::fail_registry_writes(false);
    SettingsBlock loaded;
    EXPECT_TRUE(load_settings(loaded));
    EXPECT_EQ(settings_to_bytes(loaded), expected);
    EXPECT_EQ(key_reference(2), 203);

    // A file of another size is not a settings block.
    std::ofstream(settings_file_path(), std::ios::binary) << std::string(100, 'x');
    // The block is judged by its exact size, so 100 bytes are refused and the defaults take over.
    EXPECT_FALSE(load_settings(loaded));
    EXPECT_EQ(loaded.word(so::QUARTER_LENGTH), 4u);

    // Neither place takes the settings: the failure is reported.
    std::filesystem::remove(settings_file_path());
    // A directory standing at the file's path keeps the file from being created, while the switch
    // blocks the store, so both places fail.
    std::filesystem::create_directory(settings_file_path());
    host::fail_registry_writes(true);
    EXPECT_FALSE(save_settings(saved));
    std::filesystem::remove(settings_file_path());
    // Neither the refused store nor the removed path left anything behind, so no settings may be
    // reported as existing.
    EXPECT_FALSE(settings_exist());
    host::fail_registry_writes(false);
    EXPECT_TRUE(save_settings(saved));
    EXPECT_TRUE(settings_exist());
}

TEST_F(Settings, TheNewestSavedBlockWinsOverTheFallbackFile) {
    SettingsBlock older = changed_block();
    // The two blocks differ only in this word, so its value tells which of them a load returned.
    older.word(so::QUARTER_LENGTH) = 7;
    SettingsBlock newer = changed_block();
    newer.word(so::QUARTER_LENGTH) = 9;
    SettingsBlock loaded;

    // The store keeps an old block; a later save fails over to the file, which the next start takes.
    ASSERT_TRUE(save_settings(older));
    host::fail_registry_writes(true);
    ASSERT_TRUE(save_settings(newer));
    host::fail_registry_writes(false);
    host::reset_registry();
    EXPECT_TRUE(load_settings(loaded));
    // The file wins although the store holds a complete block. It exists only after a save that
    // could not reach the store, so it must be the newer one.
    EXPECT_EQ(loaded.word(so::QUARTER_LENGTH), 9u);

    // A save that reaches the store removes the file, so a store that later cannot be read whole
    // gives the defaults and failure, not the file's older block.
    older.word(so::QUARTER_LENGTH) = 11;
    ASSERT_TRUE(save_settings(older));
    // If the file survived this save, its 9 would hide the 11 just stored at the next start.
    EXPECT_FALSE(std::filesystem::exists(settings_file_path()));
    const std::string path = host::registry_file_path();
    std::string text = orbtest::read_file(path);
    const size_t line = text.find("\"quarter_length\"");
    ASSERT_NE(line, std::string::npos);
    text.erase(line, text.find('\n', line) + 1 - line);
    std::ofstream(path, std::ios::binary) << text;
    host::reset_registry();
    // With the file gone and one value missing, neither place gives a whole block: the result is
    // false and the default 4, not the 9 of the earlier file.
    EXPECT_FALSE(load_settings(loaded));
    EXPECT_EQ(loaded.word(so::QUARTER_LENGTH), 4u);
}

TEST_F(Settings, StoredKeyCodesOutsideTheTableNameNoKey) {
    SettingsBlock saved = changed_block();
    // The low byte of 0x1CB is 0xCB, or 203, a real key. Cutting the code down to a byte would
    // therefore silently bind that key; the range has to be checked first, giving 0.
    saved.word(so::KEY_MAPPING + 4) = 0x1CB; // "right_key_mapping", the key that moves down
    ASSERT_TRUE(save_settings(saved));
    SettingsBlock loaded;
    ASSERT_TRUE(load_settings(loaded));
    EXPECT_EQ(loaded.word(so::KEY_MAPPING + 4), 0x1CBu); // kept as stored
    EXPECT_EQ(key_reference(3), 0);
}

// Writing them at the end is seen by the program run below.
TEST_F(Settings, TheFrontEndReadsThemAtItsStart) {
    orb::frontend::start_front_end();
    EXPECT_EQ(orb::presentation::replay_buffer.node_count, 594u); // 1 MiB of frames
    // After a normal start the block being edited and the live one are the same; the stored size
    // below makes them differ on purpose.
    EXPECT_EQ(settings_to_bytes(edit_settings), settings_to_bytes(live_settings));

    // A stored replay size below 1 MiB is raised for the run (and so saved raised).
    ASSERT_TRUE(save_settings(live_settings));
    // The value is written directly into the store, leaving the others from the save in place, so
    // that the load still finds a whole block.
    host::RegistryKey key = 0;
    ASSERT_EQ(host::reg_open_key(host::HKEY_LOCAL_MACHINE, std::string(SETTINGS_KEY) + "\\Sound",
                                 host::KEY_ALL_ACCESS, &key),
              host::ERROR_SUCCESS);
    // Lowest byte first, this is 0x1000, or 4096 bytes, far below 1 MiB.
    const uint8_t small[4] = {0, 0x10, 0, 0};
    ASSERT_EQ(host::reg_set_value(key, "replay_buffer_size", host::REG_DWORD, small, 4), host::ERROR_SUCCESS);
    host::reg_close_key(key);
    orb::frontend::start_front_end();
    // The edited block keeps the stored 0x1000 while the live one is raised to 0x100000.
    EXPECT_EQ(edit_settings.word(so::REPLAY_BUFFER_SIZE), 0x1000u);
    EXPECT_EQ(live_settings.word(so::REPLAY_BUFFER_SIZE), 0x100000u);
    // What the start loaded goes, so that later tests of this process start clean.
    orb::base::reset_language_state();
    orb::gfx2d::reset_font_state();
}

TEST_F(Settings, DefaultDirectoriesUseTheFirstFixedDrive) {
    host::set_drive_root('C', data.path());
    // C is given a root but marked as a CD-ROM, so it must be passed over. E has a root and no
    // type set here, and it is the drive the defaults pick.
    host::set_drive_type('C', host::DRIVE_CDROM);
    host::set_drive_root('E', data.path());
    SettingsBlock block;
    default_settings(block);
    EXPECT_STREQ(block.data_directory, "E:\\orb99\\data");
    EXPECT_STREQ(block.user_directory, "E:\\ORB");
}

TEST_F(Settings, InstallationSideRoutines) {
    // The expected file has Windows line ends and names the program path twice, with empty fields
    // between.
    EXPECT_EQ(install_program_group("C:\\orb99\\orb99.exe", "Games", "ORB 99"), 1);
    EXPECT_EQ(orbtest::read_file(host::config_dir() + "/SETUP.INI"),
              "[progman.groups]\r\ngroupX=Games\r\n[groupX]\r\n\"ORB 99\",\"C:\\orb99\\orb99.exe\",,,,"
              "\"C:\\orb99\\orb99.exe\"\r\n");

    char text[16] = "keep";
    on_off_text(text, 2);
    // A value that is neither 0 nor 1 leaves the text as it was.
    EXPECT_STREQ(text, "keep");
    on_off_text(text, 1);
    EXPECT_STREQ(text, "On");
    on_off_text(text, 0);
    EXPECT_STREQ(text, "Off");
    true_false_text(text, 1);
    EXPECT_STREQ(text, "True");
    true_false_text_2(text, 0);
    EXPECT_STREQ(text, "False");
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not be an int expression. The result needs 11 characters and a terminator, which the
    // 16-byte buffer holds.
    number_text(text, -2147483647 - 1);
    EXPECT_STREQ(text, "-2147483648");
    drive_letter_text(text, 3);
    // Drives are numbered from 1, so 3 gives C and, the other way, 'a' gives 1 and 'Z' gives 26;
    // lower and upper case are both accepted.
    EXPECT_STREQ(text, "C");
    EXPECT_EQ(drive_number_of('a'), 1);
    EXPECT_EQ(drive_number_of('Z'), 26);

    const uint32_t words[] = {5, 9, 1, 0, 7};
    // Counting stops at the first zero, so 5, 9 and 1 count and the 7 behind it does not.
    EXPECT_EQ(count_table_words(words), 3);
    EXPECT_EQ(count_sub_key_rows(registry_table), REGISTRY_SUB_KEYS);
    EXPECT_EQ(count_value_entries(registry_table[3].values), 20);
}

} // namespace

namespace {

// Runs the real program in its own process, with its files in a scratch directory and a script
// that closes it. This covers the save at shutdown, which the tests within this process do not
// reach.
TEST(SettingsRun, AProgramRunSavesTheSettings) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("close.txt", "1000 close\n");
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_program_environment(scratch, script));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string store = orbtest::read_file(scratch.path() + "/orb99/registry.txt");
    // The search string includes the sub-key's header line, so the value must come directly under
    // it and not merely appear somewhere. The scratch store starts empty, hence the default
    // quarter length of 4.
    EXPECT_NE(store.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VQ Raradi\\ORB 99 zuvizi\\Match Settings]\n"
                         "\"quarter_length\"=dword:00000004\n"),
              std::string::npos)
        << store;
}

} // namespace
