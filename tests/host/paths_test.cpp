/*
 * Checks how paths with backslashes, drive letters and careless case become real paths. Each test
 * has a temporary folder as the install directory, and drive roots or environment variables are
 * added on top as needed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/paths.h"
#include "support/support.h"

namespace {

class Paths : public testing::Test {
protected:
    void SetUp() override { host::set_install_dir(install.path()); }
    // Keeps the install directory and drive roots from reaching the next test.
    void TearDown() override { host::reset_paths(); }
    orbtest::TempDir install;
};

TEST_F(Paths, BackslashesAndCaseFindExistingFiles) {
    const std::string file = install.write("Front_En/Lang/English.dat", "x");
    // The answer carries the case found on disk, not the one asked for.
    EXPECT_EQ(host::resolve_path("front_en\\lang\\english.dat"), file);
    EXPECT_EQ(host::resolve_path("FRONT_EN\\LANG\\ENGLISH.DAT"), file);
    EXPECT_EQ(host::resolve_path("front_en/lang/english.dat"), file);
}

TEST_F(Paths, MissingComponentsKeepTheirNames) {
    install.write("Saves/keep.txt", "x");
    // "saves" exists and takes its name on disk; the missing last part keeps its case, so a new
    // file gets the name asked for.
    EXPECT_EQ(host::resolve_path("saves\\New Game.GAME"), install.path() + "/Saves/New Game.GAME");
    EXPECT_EQ(host::resolve_path("nothing\\here.dat"), install.path() + "/nothing/here.dat");
}

TEST_F(Paths, DriveLettersMapToRoots) {
    // A drive without a root gives an empty path.
    EXPECT_EQ(host::resolve_path("?:\\ORB99\\front_en\\x.dat"), "");
    EXPECT_EQ(host::resolve_path("D:\\ORB99\\x.dat"), "");
    orbtest::TempDir cd;
    // Set in lower case, used below as "D:".
    host::set_drive_root('d', cd.path());
    const std::string file = cd.write("orb99/x.dat", "x");
    EXPECT_EQ(host::resolve_path("D:\\ORB99\\X.DAT"), file);
}

TEST_F(Paths, CdDriveIsAnOptionalSecondRoot) {
    orbtest::TempDir cd;
    const std::string file = cd.write("Orb99/Front_En/x.dat", "x");
    setenv("ORB99_CD_ROOT", cd.path().c_str(), 1);
    EXPECT_EQ(host::resolve_path("?:\\ORB99\\front_en\\X.DAT"), file);
    unsetenv("ORB99_CD_ROOT");
    // Empty again at once, so the variable is looked up at each call and not remembered.
    EXPECT_EQ(host::resolve_path("?:\\ORB99\\front_en\\X.DAT"), "");
    host::set_drive_root('?', cd.path());
    EXPECT_EQ(host::resolve_path("?:\\ORB99\\front_en\\X.DAT"), file);
}

TEST_F(Paths, UserDirectoriesFollowXdg) {
    orbtest::TempDir home;
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    EXPECT_EQ(host::config_dir(), home.path() + "/orb99");
    EXPECT_EQ(host::user_data_dir(), home.path() + "/data/orb99");
    // User files live in the configuration folder, not in the data folder.
    EXPECT_EQ(host::user_file_path("devconfig.dat"), home.path() + "/orb99/devconfig.dat");
    // Drive C is the user's data folder.
    EXPECT_EQ(host::resolve_path("C:\\orb99\\x.exe"), home.path() + "/data/orb99/orb99/x.exe");
    // The folder goes away with this test, so later ones must not see it.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

} // namespace
