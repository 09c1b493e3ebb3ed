/*
 * Runs the install and uninstall helpers against real files in temporary directories and checks
 * the bytes, registry values and text they leave behind. The fixture points the install directory
 * and the configuration directory at fresh places and resets the registry before and after a test,
 * so game paths written with backslashes resolve inside the test's own directory. The helpers
 * report failure through return values, so a test pairs the result with a look at what was or was
 * not written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/paths.h"
#include "host/registry.h"
#include "platform/installer.h"
#include "support/support.h"

using namespace orb::platform;
namespace fs = std::filesystem;

namespace {

// Reads a little-endian number: bytes 36 01 00 00 in hex give 0x36 + 0x100 = 310. Going through
// uint8_t keeps bytes above 0x7F from turning negative, and the cast on the top byte keeps its
// shift out of the sign bit of an int. The caller must make sure that four bytes exist at the
// offset.
uint32_t u32_at(const std::string& bytes, size_t offset) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

class Installer : public testing::Test {
protected:
    void SetUp() override {
        host::reset_paths();
        host::set_install_dir(dir.path());
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        host::reset_registry();
    }
    // Environment variables belong to the whole process, so both are removed here. The desktop one
    // is set in a single test, but clearing it here also covers a test left early by a failed
    // ASSERT.
    void TearDown() override {
        host::reset_registry();
        host::reset_paths();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DESKTOP_DIR");
    }
    orbtest::TempDir dir;
    orbtest::TempDir config;
};

TEST_F(Installer, WholeFilesInMemoryBlocks) {
    // The length is given because the zero byte would otherwise end the string after two
    // characters. The file is then asked for in upper case with a backslash, so the lookup must
    // ignore case and translate separators.
    dir.write("data/file.bin", std::string("\x01\x02\0\x04", 4));
    void* block = load_file_global("DATA\\FILE.BIN");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(global_block_size(block), 4u);
    EXPECT_EQ(std::memcmp(block, "\x01\x02\0\x04", 4), 0);
    free_global_block(&block);
    EXPECT_EQ(block, nullptr);
    free_global_block(&block); // holds nothing: nothing happens
    EXPECT_EQ(load_file_global("data\\missing.bin"), nullptr);
    EXPECT_EQ(load_file_global("data"), nullptr); // a directory is no file

    // Once: a block already held is kept; the loaded data is left as the file has it.
    EXPECT_EQ(load_file_global_once(&block, "data\\missing.bin"), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(load_file_global_once(&block, "data\\file.bin"), 1);
    ASSERT_NE(block, nullptr);
    void* held = block;
    EXPECT_EQ(std::memcmp(block, "\x01\x02\0\x04", 4), 0);
    // No other.bin exists, yet the call succeeds: with a block held, the name is not needed and
    // the pointer stays the same.
    EXPECT_EQ(load_file_global_once(&block, "data\\other.bin"), 1);
    EXPECT_EQ(block, held);
    free_global_block(&block);

    // The three refusals differ: the file already exists, the file does not exist yet, and 99 is
    // no known way of opening.
    EXPECT_EQ(open_file_read_write("data\\file.bin", CREATE_NEW), INVALID_FILE_HANDLE);
    EXPECT_EQ(open_file_read_write("data\\new.bin", OPEN_EXISTING), INVALID_FILE_HANDLE);
    EXPECT_EQ(open_file_read_write("data\\new.bin", 99), INVALID_FILE_HANDLE);
    const int32_t handle = open_file_read_write("data\\new.bin", CREATE_ALWAYS);
    ASSERT_NE(handle, INVALID_FILE_HANDLE);
    EXPECT_EQ(write_file_bytes(handle, 3, "xyz"), 3u);
    close_file_handle(handle);
    EXPECT_EQ(file_can_be_read("data\\new.bin"), 1);
    EXPECT_EQ(get_file_size_by_name("data\\new.bin"), 3u);
    EXPECT_EQ(file_can_be_read("data\\gone.bin"), 0);
    // A size of 0 is also what a missing file and a directory give, so file_can_be_read is needed
    // to tell a missing file from an empty one.
    EXPECT_EQ(get_file_size_by_name("data\\gone.bin"), 0u);
    EXPECT_EQ(get_file_size_by_name("data"), 0u);
}

// The list is a 268-byte header, with the entry count at 256 and the total size at 260, followed
// by 260-byte entries: a name field of 256 bytes and a four-byte size.
TEST_F(Installer, TheInstallListBytes) {
    dir.write("game/a.bin", std::string(10, 'a'));
    dir.write("game/sub/b.bin", std::string(300, 'b'));
    const std::string long_line(1500, 'n');
    // Line ends are mixed on purpose, and a listed file that does not exist still gets an entry,
    // with size 0.
    dir.write("game/files.lst", "a.bin\r\nmissing.bin\nsub\\b.bin\n" + long_line + "\n");
    ASSERT_EQ(build_install_list("game", "files.lst"), 1);
    const std::string bytes = orbtest::read_file(dir.path() + "/game/files.install");
    // The long line is read in two pieces of 999 and 501 characters: five entries.
    ASSERT_EQ(bytes.size(), 268u + 5 * 260);
    EXPECT_EQ(bytes.substr(0, 256), std::string(256, '\0'));
    EXPECT_EQ(u32_at(bytes, 256), 5u);
    // The total is 10 + 0 + 300 + 0 + 0.
    EXPECT_EQ(u32_at(bytes, 260), 310u);
    EXPECT_EQ(u32_at(bytes, 264), 0u);
    // Names are cut to 255 characters so that the 256-byte field keeps a closing zero.
    const struct {
        std::string name;
        uint32_t size;
    } entries[] = {{"a.bin", 10},
                   {"missing.bin", 0},
                   {"sub\\b.bin", 300},
                   {std::string(255, 'n'), 0},
                   {std::string(255, 'n'), 0}};
    for (size_t i = 0; i < 5; ++i) {
        // Entry 2, for example, starts at 268 + 520 = 788 and has its size at 1044.
        const size_t at = 268 + 260 * i;
        std::string field = bytes.substr(at, 256);
        EXPECT_EQ(field.substr(0, field.find('\0')), entries[i].name) << i;
        // The rest of the field must be zero. The third name is shorter than the second, so
        // leftovers from a reused buffer would show here.
        EXPECT_EQ(field.find_first_not_of('\0', entries[i].name.size()), std::string::npos) << i;
        EXPECT_EQ(u32_at(bytes, at + 256), entries[i].size) << i;
    }

    dir.write("game/empty.lst", "");
    ASSERT_EQ(build_install_list("game", "empty.lst"), 1);
    const std::string empty = orbtest::read_file(dir.path() + "/game/empty.install");
    EXPECT_EQ(empty, std::string(268, '\0'));

    // A list name without an extension gets the new one appended. The output is the file written
    // above, and its shrinking from 1568 to 528 bytes shows that old contents are dropped.
    dir.write("game/files", "a.bin\n");
    ASSERT_EQ(build_install_list("game", "files"), 1);
    EXPECT_EQ(orbtest::read_file(dir.path() + "/game/files.install").size(), 268u + 260);

    // No list: nothing is read or written.
    EXPECT_EQ(build_install_list("game", "absent.lst"), 0);
    EXPECT_FALSE(fs::exists(dir.path() + "/game/absent.install"));

    InstallList list;
    list.entries.resize(2);
    list.entries[0].size = 7;
    list.entries[1].size = 8;
    uint32_t flag = 0;
    EXPECT_EQ(total_install_size(list, &flag), 15u);
    EXPECT_EQ(list.total, 15u);
    EXPECT_EQ(flag, 1u);
}

TEST_F(Installer, TheUninstallEntryIsMadeOnce) {
    EXPECT_EQ(write_uninstall_entry("ORB 99", "orb99-uninstall", "ORB 99"), 1);
    EXPECT_EQ(write_uninstall_entry("ORB 99", "other", "Other"), 0);
    // The entry is looked up after a reset, so it has to outlive the registry's state in memory.
    // The values read back are those of the first call, which the refused second call must not
    // replace.
    host::reset_registry();
    host::RegistryKey key = 0;
    ASSERT_EQ(host::reg_open_key(host::HKEY_LOCAL_MACHINE,
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORB 99",
                                 host::KEY_READ, &key),
              host::ERROR_SUCCESS);
    char text[64] = {};
    uint32_t size = sizeof text;
    ASSERT_EQ(host::reg_query_value(key, "UninstallString", nullptr, text, &size), host::ERROR_SUCCESS);
    EXPECT_STREQ(text, "orb99-uninstall");
    // The query receives size by pointer and may change it, so the full capacity is given again.
    size = sizeof text;
    ASSERT_EQ(host::reg_query_value(key, "DisplayName", nullptr, text, &size), host::ERROR_SUCCESS);
    EXPECT_STREQ(text, "ORB 99");
    host::reg_close_key(key);

    host::fail_registry_writes(true);
    EXPECT_EQ(write_uninstall_entry("Another", "x", "y"), 0);
    host::fail_registry_writes(false);
    // Neither the successful, the refused nor the failed call may leave a key open.
    EXPECT_EQ(host::open_registry_key_count(), 0u);
}

TEST_F(Installer, DesktopShortcut) {
    orbtest::TempDir desktop;
    setenv("XDG_DESKTOP_DIR", desktop.path().c_str(), 1);
    EXPECT_EQ(desktop_directory(), desktop.path());
    // The directory has a space in its name, which is why Exec is expected in quotes while Path is
    // written without them.
    dir.write("My Games/orb99", "#!/bin/sh\n");
    EXPECT_EQ(create_desktop_shortcut("ORB 99.lnk", "orb99", dir.path() + "/My Games"), S_OK);
    const std::string text = orbtest::read_file(desktop.path() + "/ORB 99.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    // The leading line feed ties the match to the start of a line, so a longer key ending in the
    // same word cannot satisfy it.
    EXPECT_NE(text.find("\nName=ORB 99\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"" + dir.path() + "/My Games/orb99\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nPath=" + dir.path() + "/My Games\n"), std::string::npos);
    EXPECT_EQ(delete_desktop_shortcut("ORB 99.lnk"), 1);
    EXPECT_FALSE(fs::exists(desktop.path() + "/ORB 99.desktop"));
    EXPECT_EQ(delete_desktop_shortcut("ORB 99.lnk"), 0);

    // A desktop directory that does not exist makes the call fail.
    setenv("XDG_DESKTOP_DIR", (desktop.path() + "/missing").c_str(), 1);
    EXPECT_EQ(create_desktop_shortcut("ORB 99.lnk", "orb99", dir.path()), E_FAIL);
}

} // namespace
