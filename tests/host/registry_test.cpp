/*
 * Checks that the host's registry keeps keys and values in a text file, refuses changes it cannot
 * store and reads past damaged lines. The fixture points XDG_CONFIG_HOME at a temporary folder
 * before it resets the registry, so the tests work on a file of their own. They change data
 * through key handles, then compare result codes, the file's bytes and what a later query sees. A
 * reset in mid-test makes the next open read the file again, which tells stored data from data
 * held only in memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/registry.h"
#include "support/support.h"

namespace {

class Registry : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        host::reset_registry();
    }
    void TearDown() override {
        // Resets while XDG_CONFIG_HOME still names the temporary folder, so the variable goes only
        // once this test's state is dropped.
        host::reset_registry();
        unsetenv("XDG_CONFIG_HOME");
    }

    // Uses EXPECT because a function that returns a value cannot hold an ASSERT: after a failed
    // create the test runs on with whatever is in key, which starts at 0.
    static host::RegistryKey create(const std::string& path, uint32_t* disposition = nullptr) {
        host::RegistryKey key = 0;
        EXPECT_EQ(host::reg_create_key(host::HKEY_LOCAL_MACHINE, path, host::REG_OPTION_NON_VOLATILE,
                                       host::KEY_WRITE, &key, disposition),
                  host::ERROR_SUCCESS);
        return key;
    }
    static int32_t set_dword(host::RegistryKey key, const std::string& name, uint32_t value) {
        // Lowest byte first: 0x80000001 goes in as 01 00 00 80.
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        return host::reg_set_value(key, name, host::REG_DWORD, bytes, 4);
    }
    // Writes *value on failure too, so the returned code, not *value, tells whether the value was
    // found. The type is checked only on success.
    static int32_t query_dword(host::RegistryKey key, const std::string& name, uint32_t* value) {
        uint8_t bytes[4] = {};
        uint32_t type = 0;
        uint32_t size = 4;
        const int32_t result = host::reg_query_value(key, name, &type, bytes, &size);
        *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        if (result == host::ERROR_SUCCESS) {
            EXPECT_EQ(type, host::REG_DWORD);
        }
        return result;
    }

    // A member, so the folder exists before SetUp runs and is removed only after TearDown.
    orbtest::TempDir config;
};

TEST_F(Registry, ValuesSurviveInTheFileAndNamesIgnoreCase) {
    uint32_t disposition = 0;
    host::RegistryKey key = create("SOFTWARE\\Maker\\Game\\Sound", &disposition);
    EXPECT_EQ(disposition, host::REG_CREATED_NEW_KEY);
    EXPECT_EQ(set_dword(key, "crowd_volume", 0x80000001u), host::ERROR_SUCCESS);
    // A quote, a backslash, a line break and a control character would each upset a line-based
    // text file if stored raw. The text has 24 characters, so 25 bytes are stored with the
    // terminator.
    const std::string text = std::string("quote \" back \\ line\nend") + '\x01';
    EXPECT_EQ(
        host::reg_set_value(key, "Name", host::REG_SZ, text.c_str(), static_cast<uint32_t>(text.size() + 1)),
        host::ERROR_SUCCESS);
    EXPECT_EQ(host::reg_close_key(key), host::ERROR_SUCCESS);
    EXPECT_EQ(host::registry_file_path(), config.path() + "/orb99/registry.txt");
    EXPECT_FALSE(std::filesystem::exists(host::registry_file_path() + ".new"));

    host::reset_registry(); // read back from the file alone
    host::RegistryKey game = 0;
    ASSERT_EQ(host::reg_open_key(host::HKEY_LOCAL_MACHINE, "software\\MAKER\\game", host::KEY_READ, &game),
              host::ERROR_SUCCESS);
    host::RegistryKey sound = 0;
    // Opened relative to game rather than to the root, so subkey handles are tested as parents
    // too.
    ASSERT_EQ(host::reg_open_key(game, "SOUND", host::KEY_READ, &sound), host::ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(query_dword(sound, "Crowd_Volume", &value), host::ERROR_SUCCESS);
    EXPECT_EQ(value, 0x80000001u);

    char buffer[64] = {};
    uint32_t type = 0;
    // Four bytes are too few for the 25 stored: the call must report the size needed through the
    // same variable.
    uint32_t size = 4;
    EXPECT_EQ(host::reg_query_value(sound, "name", &type, buffer, &size), host::ERROR_MORE_DATA);
    EXPECT_EQ(size, text.size() + 1);
    EXPECT_EQ(buffer[0], 0); // nothing copied
    // The failed call left 25 in size, so it is set again to the buffer's real capacity.
    size = sizeof buffer;
    EXPECT_EQ(host::reg_query_value(sound, "name", &type, buffer, &size), host::ERROR_SUCCESS);
    EXPECT_EQ(type, host::REG_SZ);
    EXPECT_EQ(std::string(buffer), text);

    EXPECT_EQ(query_dword(sound, "missing", &value), host::ERROR_FILE_NOT_FOUND);
    host::RegistryKey none = 0;
    EXPECT_EQ(host::reg_open_key(game, "Video", host::KEY_READ, &none), host::ERROR_FILE_NOT_FOUND);
    // A read-only key takes no values; closed keys are gone.
    EXPECT_EQ(set_dword(sound, "x", 1), host::ERROR_ACCESS_DENIED);
    host::reg_close_key(sound);
    EXPECT_EQ(query_dword(sound, "crowd_volume", &value), host::ERROR_INVALID_HANDLE);
    EXPECT_EQ(host::reg_close_key(sound), host::ERROR_INVALID_HANDLE);
    host::reg_close_key(game);

    uint32_t again = 0;
    host::reg_close_key(create("Software\\maker\\GAME\\sound", &again));
    EXPECT_EQ(again, host::REG_OPENED_EXISTING_KEY);
}

TEST_F(Registry, AFailedWriteKeepsTheOldStoreWhole) {
    host::RegistryKey key = create("SOFTWARE\\Game");
    ASSERT_EQ(set_dword(key, "a", 1), host::ERROR_SUCCESS);
    // The file after one good write is the yardstick for both kinds of failure below.
    const std::string before = orbtest::read_file(host::registry_file_path());

    host::fail_registry_writes(true);
    // Three kinds of change are refused: overwriting a value, adding a value and adding a key.
    EXPECT_EQ(set_dword(key, "a", 2), host::ERROR_ACCESS_DENIED);
    EXPECT_EQ(set_dword(key, "b", 3), host::ERROR_ACCESS_DENIED);
    host::RegistryKey other = 0;
    EXPECT_NE(host::reg_create_key(host::HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, host::KEY_WRITE, &other,
                                   nullptr),
              host::ERROR_SUCCESS);
    host::fail_registry_writes(false);
    EXPECT_EQ(orbtest::read_file(host::registry_file_path()), before);
    uint32_t value = 0;
    host::RegistryKey reader = 0;
    // A second handle, since key was created with KEY_WRITE and the queries need read access.
    ASSERT_EQ(host::reg_open_key(host::HKEY_LOCAL_MACHINE, "SOFTWARE\\Game", host::KEY_READ, &reader),
              host::ERROR_SUCCESS);
    EXPECT_EQ(query_dword(reader, "a", &value), host::ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(query_dword(reader, "b", &value), host::ERROR_FILE_NOT_FOUND);

    // A folder that cannot take the new file: the change is refused and undone in memory too.
    const std::string blocked = host::registry_file_path() + ".new";
    // A directory now sits where the new file would be written, and the child inside it keeps it
    // from being removed or replaced as an empty one could be.
    std::filesystem::create_directory(blocked);
    std::filesystem::create_directory(blocked + "/x");
    // A real write failure has its own code, unlike the ERROR_ACCESS_DENIED of the switched-on
    // failure above.
    EXPECT_EQ(set_dword(key, "a", 5), host::ERROR_WRITE_FAULT);
    EXPECT_EQ(query_dword(reader, "a", &value), host::ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(orbtest::read_file(host::registry_file_path()), before);
    host::reg_close_key(reader);
    host::reg_close_key(key);
}

TEST_F(Registry, DamagedLinesAreSkipped) {
    // Nothing has been stored yet in this test, so the folder must be made before a file can be
    // copied into it.
    std::filesystem::create_directories(config.path() + "/orb99");
    orbtest::TempDir scratch;
    std::filesystem::copy_file(scratch.write("r", "[HKEY_LOCAL_MACHINE\\A]\n"
                                                  "\"good\"=dword:0000002a\n"
                                                  "\"short\"=dword:2a\n"
                                                  "\"open=\"text\n"
                                                  "garbage\n"
                                                  "[NOT_A_ROOT\\B]\n"
                                                  "\"lost\"=dword:00000001\n"),
                               host::registry_file_path());
    host::RegistryKey key = 0;
    ASSERT_EQ(host::reg_open_key(host::HKEY_LOCAL_MACHINE, "A", host::KEY_READ, &key), host::ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(query_dword(key, "good", &value), host::ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    // "short" has two hex digits where the good line has eight. In the "open=" line the closing
    // quote comes after the equals sign, so no name and value can be split from it.
    EXPECT_EQ(query_dword(key, "short", &value), host::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(query_dword(key, "open", &value), host::ERROR_FILE_NOT_FOUND);
    // The value under the unknown root must not fall into A, the last good key before it.
    EXPECT_EQ(query_dword(key, "lost", &value), host::ERROR_FILE_NOT_FOUND);
    host::reg_close_key(key);
}

} // namespace
