/*
 * Checks how host drivers, devices and modes become the program's own records, and how one of them
 * becomes current. A test scripts the host's list with use(), enumerate_drivers turns it into
 * records and picks a default, and select_device then changes that pick by flags or by a saved
 * name; chosen() reads the result back as one string. The start path adds the config file, which
 * is read to choose a full-screen mode and written when one is remembered. The host list and the
 * device choice are global, so the fixture restores them after each test. The last test covers the
 * error texts alone.
 */
#include "hwdisplay/device_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/headless/headless_backend.h"
#include "host/paths.h"
#include "hwdisplay/framework_errors.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;
using host::Device3DInfo;
using host::Driver3DInfo;

// Fills only one of the two descriptions, hardware or software, and leaves the other as
// constructed; that is how a device counts as one kind or the other. The id goes into the last
// GUID byte to keep scripted devices distinct.
Device3DInfo device(const char* name, bool hardware, uint8_t id,
                    uint32_t depths = host::DDBD_16 | host::DDBD_32) {
    Device3DInfo out;
    out.guid = host::HARDWARE_DEVICE_GUID;
    out.guid[14] = 0x40; // apart from the well-known devices
    out.guid[15] = id;
    out.name = name;
    host::Device3DDesc& desc = hardware ? out.hardware : out.software;
    desc.flags = 1;
    desc.colour_model = hardware ? 0 : host::D3DCOLOR_RGB;
    desc.render_bit_depth = depths;
    return out;
}

// Replaces the whole GUID made by device(), since this device has to be recognised by its
// well-known one.
Device3DInfo rgb() {
    Device3DInfo out = device("RGB", false, 0);
    out.guid = host::RGB_DEVICE_GUID;
    return out;
}

// The mode order matters to the tests. A device that renders 16 and 32 bits keeps four of the five
// modes in this order: 640 x 480 x 16 at index 0, 800 x 600 x 16 at 1, 640 x 480 x 32 at 2 and
// 1024 x 768 x 32 at 3.
Driver3DInfo driver(const char* description, bool primary, std::vector<Device3DInfo> devices,
                    bool windowed = true) {
    Driver3DInfo out;
    out.primary = primary;
    out.description = description;
    out.caps2 = windowed ? host::DDCAPS2_CANRENDERWINDOWED : 0;
    out.modes = {{320, 200, 8}, {640, 480, 16}, {800, 600, 16}, {640, 480, 32}, {1024, 768, 32}};
    out.devices = std::move(devices);
    return out;
}

class DeviceChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sends the config file into the test's own folder, so that no run reads or overwrites the
        // user's. Set for each test, which also undoes the blocked path StartFailures puts here.
        setenv("XDG_CONFIG_HOME", scratch.path().c_str(), 1);
        saved = host::device_list_host();
        // The backend is shared between tests and keeps the boxes it recorded, so tests that count
        // them need an empty list.
        host::headless_backend()->clear_message_boxes();
    }
    void TearDown() override {
        host::device_list_host() = saved;
        reset_device_choice();
    }
    // Changes only what the host reports. The records stay as they were until enumerate_drivers
    // runs again; choose_start_device needs no such call before it.
    void use(std::vector<Driver3DInfo> drivers, uint32_t desktop = 32) {
        host::device_list_host().drivers = std::move(drivers);
        host::device_list_host().desktop_bits = desktop;
    }
    // Gives "none" before touching the driver or mode, which are dereferenced without a check of
    // their own. The mode's name appears for a windowed device too, as in "Primary/Card/640 x 480
    // x 16/windowed".
    std::string chosen() const {
        const DeviceRecord* device = current_device();
        if (device == nullptr)
            return "none";
        return current_driver()->description + "/" + device->name + "/" + current_mode()->name +
               (device->windowed ? "/windowed" : "");
    }
    // The folder comes first because a file stream does not create one. The stream is a temporary,
    // so the file is closed, and its bytes written, by the end of the statement.
    void write_config(const std::vector<uint8_t>& bytes) {
        host::make_directories(host::config_dir());
        std::ofstream(device_config_path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A missing file and an empty one both come back as an empty vector.
    std::vector<uint8_t> read_config() {
        std::ifstream in(device_config_path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    orbtest::TempDir scratch;
    host::DeviceListHost saved;
};

TEST_F(DeviceChoiceTest, DefaultOrderAndFlags) {
    struct Case {
        const char* name;
        std::vector<Driver3DInfo> drivers;
        uint32_t desktop;
        uint32_t flags;
        uint32_t result;
        std::string expected;
    };
    const auto primary = driver("Primary", true, {device("Card", true, 1), rgb()});
    const auto no_window = driver("Primary", true, {device("Card", true, 1), rgb()}, false);
    const auto addin = driver("Add-in", false, {device("Addin", true, 2), rgb()}, false);
    // A window needs three things: a driver that can render in one, a device with a mode of the
    // desktop's depth, and flags that allow it. On the 8-bit desktop the card's modes are 16 and
    // 32 bits deep, so it goes full screen.
    const Case cases[] = {
        {"hardware in a window first", {primary}, 32, 0, 0, "Primary/Card/640 x 480 x 16/windowed"},
        {"software in a window next",
         {primary},
         32,
         SELECT_SOFTWARE_ONLY,
         0,
         "Primary/RGB/640 x 480 x 16/windowed"},
        {"hardware full screen", {primary}, 32, SELECT_FULL_SCREEN_ONLY, 0, "Primary/Card/640 x 480 x 16"},
        {"software full screen", {primary}, 32, 3, 0, "Primary/RGB/640 x 480 x 16"},
        {"8-bit desktop: full screen", {primary}, 8, 0, 0, "Primary/Card/640 x 480 x 16"},
        {"no window rendering", {no_window}, 32, 0, 0, "Primary/Card/640 x 480 x 16"},
        {"rgb device by flag",
         {primary, addin},
         32,
         SELECT_RGB_DEVICE,
         0,
         "Primary/RGB/640 x 480 x 16/windowed"},
        {"secondary driver by flag",
         {primary, addin},
         32,
         SELECT_SECONDARY_DRIVER,
         0,
         "Add-in/Addin/640 x 480 x 16"},
        {"no reference device",
         {primary},
         32,
         SELECT_REFERENCE_DEVICE,
         ERR_NO_DEVICE_MATCHES,
         "Primary/Card/640 x 480 x 16/windowed"},
        {"no secondary driver",
         {primary},
         32,
         SELECT_SECONDARY_DRIVER,
         ERR_NO_DEVICE_MATCHES,
         "Primary/Card/640 x 480 x 16/windowed"},
    };
    for (const Case& c : cases) {
        use(c.drivers, c.desktop);
        // Enumerating again for each case resets the choice to the default, so nothing carries
        // over from the case before.
        const uint32_t first = enumerate_drivers();
        EXPECT_EQ(first, 0u) << c.name;
        // A selection that matches nothing returns its error and leaves the current choice alone,
        // which is why the failing cases expect the same device as the case without flags.
        EXPECT_EQ(select_device(c.flags, nullptr), c.result) << c.name;
        EXPECT_EQ(chosen(), c.expected) << c.name;
    }
}

TEST_F(DeviceChoiceTest, EnumerationDropsAndFailures) {
    Device3DInfo null_device = device("Null", true, 0);
    null_device.guid = host::NULL_DEVICE_GUID;
    // The driver does list 320 x 200 x 8, yet a device limited to 8 bits ends up with no modes:
    // that depth is not accepted.
    Device3DInfo reference = device("Reference", false, 0, host::DDBD_8);
    reference.guid = host::REFERENCE_DEVICE_GUID;
    const std::string long_name(60, 'x');
    Device3DInfo named = device(long_name.c_str(), true, 3);
    struct Case {
        const char* name;
        std::vector<Driver3DInfo> drivers;
        uint32_t result;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing at all", {}, ERR_ENUMERATION_FAILED, "none"},
        {"only the null device", {driver("Primary", true, {null_device})}, ERR_ENUMERATION_FAILED, "none"},
        {"devices without modes",
         {driver("Primary", true, {device("Card", true, 1, host::DDBD_8)})},
         ERR_NO_COMPATIBLE_DEVICES,
         "none"},
        {"a reference device without modes",
         {driver("Primary", true, {reference})},
         ERR_NO_COMPATIBLE_DEVICES,
         "none"},
        {"software device of a secondary driver skipped",
         {driver("Add-in", false, {rgb()}), driver("Primary", true, {device("Card", true, 1)})},
         0,
         "Primary/Card/640 x 480 x 16/windowed"},
        {"names cut to 39",
         {driver(long_name.c_str(), true, {named})},
         0,
         std::string(39, 'x') + "/" + std::string(39, 'x') + "/640 x 480 x 16/windowed"},
    };
    for (const Case& c : cases) {
        use(c.drivers);
        EXPECT_EQ(enumerate_drivers(), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(chosen(), c.expected) << c.name;
        }
    }
    // A reference device that renders sets its flag, so the failure names the other text.
    Device3DInfo windowless_reference = reference;
    // A 16-bit depth gives the reference device usable modes, so enumeration now succeeds where
    // the same device failed in the table.
    windowless_reference.software.render_bit_depth = host::DDBD_16;
    use({driver("Primary", true, {windowless_reference}, false)});
    EXPECT_EQ(enumerate_drivers(), 0u) << "a software device full screen";
    EXPECT_EQ(select_device(SELECT_SOFTWARE_ONLY | SELECT_FULL_SCREEN_ONLY, nullptr), 0u);
    Device3DInfo card_reference = windowless_reference;
    // Moves the reference device to the hardware side. Enumeration still finds it, but a
    // software-only selection has nothing left to match.
    card_reference.software = {};
    card_reference.hardware.flags = 1;
    card_reference.hardware.render_bit_depth = host::DDBD_16;
    use({driver("Primary", true, {card_reference}, false)});
    ASSERT_EQ(enumerate_drivers(), 0u);
    EXPECT_EQ(select_device(SELECT_SOFTWARE_ONLY, nullptr), ERR_NO_COMPATIBLE_DEVICES_REF);
}

TEST_F(DeviceChoiceTest, CurrentDeviceAccessors) {
    const host::Guid *driver_guid = nullptr, *device_guid = nullptr;
    DriverRecord* driver_out = nullptr;
    DeviceRecord* device_out = nullptr;
    // With no drivers the enumeration fails and leaves no current device, the state the next
    // checks need.
    use({});
    enumerate_drivers();
    EXPECT_EQ(get_first_driver(), nullptr);
    EXPECT_EQ(get_current_device(&driver_out, &device_out), ERR_ENUMERATION_FAILED);
    EXPECT_EQ(get_current_device_info(&driver_guid, &device_guid, nullptr, nullptr, nullptr),
              ERR_ENUMERATION_FAILED);
    // The argument check comes before the device check: the same empty state gives a different
    // error once a required output is null.
    EXPECT_EQ(get_current_device_info(nullptr, &device_guid, nullptr, nullptr, nullptr),
              ERR_INVALID_ARGUMENT);

    // The primary display driver is listed first and current; an add-in card follows.
    use({driver("Primary", true, {rgb()}), driver("Add-in", false, {device("Card3D", true, 2)}, false)});
    // The primary's software device wins over the add-in's hardware because the add-in cannot
    // render in a window, and any windowed device is preferred to a full-screen one.
    ASSERT_EQ(enumerate_drivers(), 0u);
    ASSERT_NE(get_first_driver(), nullptr);
    EXPECT_EQ(get_first_driver()->description, "Primary");
    ASSERT_EQ(get_current_device(&driver_out, &device_out), 0u);
    EXPECT_EQ(driver_out, current_driver());
    EXPECT_EQ(driver_out->description, "Primary");
    EXPECT_EQ(device_out, current_device());
    EXPECT_EQ(get_current_device(nullptr, nullptr), 0u) << "outputs are optional";
    const ModeRecord* mode = nullptr;
    bool windowed = false, hardware = true;
    EXPECT_EQ(get_current_device_info(&driver_guid, &device_guid, nullptr, nullptr, nullptr), 0u);
    // The two GUID outputs are required, separately and together; the call above shows that the
    // other three may be null.
    for (const auto& missing : {std::pair{true, false}, {false, true}, {true, true}}) {
        EXPECT_EQ(get_current_device_info(missing.first ? nullptr : &driver_guid,
                                          missing.second ? nullptr : &device_guid, &mode, &windowed,
                                          &hardware),
                  ERR_INVALID_ARGUMENT);
    }
    ASSERT_EQ(get_current_device_info(&driver_guid, &device_guid, &mode, &windowed, &hardware), 0u);
    EXPECT_EQ(driver_guid, nullptr) << "the primary display driver has no GUID";
    ASSERT_NE(device_guid, nullptr);
    EXPECT_EQ(*device_guid, host::RGB_DEVICE_GUID);
    EXPECT_EQ(mode, current_mode());
    EXPECT_TRUE(windowed);
    EXPECT_FALSE(hardware);

    // Chosen on the add-in card: its GUID and the hardware flag; the head of the list stays.
    ASSERT_EQ(select_device(SELECT_SECONDARY_DRIVER, nullptr), 0u);
    ASSERT_EQ(get_current_device_info(&driver_guid, &device_guid, &mode, &windowed, &hardware), 0u);
    ASSERT_NE(driver_guid, nullptr);
    // The pointer leads into the driver's record and not to a copy, so it is good only as long as
    // that record.
    EXPECT_EQ(driver_guid, &current_driver()->guid);
    EXPECT_EQ(current_driver()->description, "Add-in");
    EXPECT_EQ(get_first_driver()->description, "Primary");
    EXPECT_TRUE(hardware);
    EXPECT_FALSE(windowed);
}

TEST_F(DeviceChoiceTest, ModesByDepthAndSavedNameLastMatchWins) {
    Driver3DInfo only16 = driver("Primary", true, {device("Card", true, 1, host::DDBD_16)});
    only16.modes.push_back({640, 480, 16}); // listed twice: the later one wins
    use({only16});
    ASSERT_EQ(enumerate_drivers(), 0u);
    const DeviceRecord* card = current_device();
    ASSERT_NE(card, nullptr);
    // Of the six listed modes the three 16-bit ones stay, in listed order and with the repeat
    // kept: 640 x 480 at index 0, 800 x 600 at 1 and 640 x 480 again at 2.
    ASSERT_EQ(card->modes.size(), 3u);
    EXPECT_EQ(card->modes[0].name, "640 x 480 x 16");
    EXPECT_EQ(card->modes[1].name, "800 x 600 x 16");
    EXPECT_FALSE(card->desktop_compatible) << "no 32-bit mode on a 32-bit desktop";
    DeviceConfig saved{"Primary", "640 x 480 x 16", 0, 1};
    EXPECT_EQ(select_device(SELECT_BY_NAME, &saved), 0u);
    EXPECT_EQ(current_device()->current_mode, 2u);
    // The driver lists this mode, but the device renders 16 bits only, so it was never among the
    // device's modes and the name finds nothing.
    saved.mode_name = "1024 x 768 x 32";
    EXPECT_EQ(select_device(SELECT_BY_NAME, &saved), ERR_NO_DEVICE_MATCHES);
    // The mode name alone is not enough; the driver description has to match as well.
    saved = {"Elsewhere", "640 x 480 x 16", 0, 1};
    EXPECT_EQ(select_device(SELECT_BY_NAME, &saved), ERR_NO_DEVICE_MATCHES);
}

TEST_F(DeviceChoiceTest, ConfigRecordFieldsEndAtTheirFields) {
    DeviceConfig config{"Primary Display Driver", "800 x 600 x 32", 0, 1};
    const auto bytes = device_config_bytes(config);
    const DeviceConfig back = parse_device_config(bytes.data(), bytes.size());
    EXPECT_EQ(back.driver_description, config.driver_description);
    EXPECT_EQ(back.mode_name, config.mode_name);
    EXPECT_EQ(back.valid, 1u);
    std::array<uint8_t, DEVICE_CONFIG_SIZE> full;
    // No byte ends a string here, so each text has to stop at its field's width, 40 bytes for the
    // driver and 48 for the mode, without running into the next field.
    full.fill('A');
    const DeviceConfig unterminated = parse_device_config(full.data(), full.size());
    EXPECT_EQ(unterminated.driver_description, std::string(40, 'A'));
    EXPECT_EQ(unterminated.mode_name, std::string(48, 'A'));
    // Of 50 bytes the driver field takes 40, leaving 10 for the mode name: "800 x 600 " with its
    // trailing space. Fields past the end read as 0, so a cut file never counts as valid.
    const DeviceConfig short_file = parse_device_config(bytes.data(), 50);
    EXPECT_EQ(short_file.mode_name, "800 x 600 ");
    EXPECT_EQ(short_file.valid, 0u);
}

TEST_F(DeviceChoiceTest, StartReadsAndRemembersTheFile) {
    use({driver("Primary", true, {device("Card", true, 1), rgb()})});
    bool windowed = false;
    ASSERT_EQ(choose_start_device(windowed), 0u);
    EXPECT_TRUE(read_config().empty()) << "the first start makes an empty file";
    EXPECT_EQ(chosen(), "Primary/Card/640 x 480 x 16");
    // Index 3 is the card's 1024 x 768 x 32 mode. It differs from the default, so the next start
    // can only arrive at it through the file.
    current_device()->current_mode = 3;
    remember_device_choice(true);
    const auto written = read_config();
    ASSERT_EQ(written.size(), DEVICE_CONFIG_SIZE);
    const DeviceConfig record = parse_device_config(written.data(), written.size());
    EXPECT_EQ(record.driver_description, "Primary");
    EXPECT_EQ(record.mode_name, "1024 x 768 x 32");
    EXPECT_EQ(record.windowed, 0u);
    EXPECT_EQ(record.valid, 1u);

    // The flag is passed by reference and works both ways: it says what the caller wants, and a
    // valid record sets it to false. It is therefore set again before each later start.
    windowed = true;
    ASSERT_EQ(choose_start_device(windowed), 0u);
    EXPECT_FALSE(windowed) << "a valid record chooses full screen";
    EXPECT_EQ(chosen(), "Primary/Card/1024 x 768 x 32");
    remember_device_choice(false);
    EXPECT_EQ(read_config(), written) << "a windowed choice is never written";

    // Names a mode other than the default, so that using the record by mistake would show in the
    // chosen string.
    DeviceConfig invalid{"Primary", "800 x 600 x 16", 0, 0};
    auto bytes = device_config_bytes(invalid);
    write_config({bytes.begin(), bytes.end()});
    windowed = true;
    ASSERT_EQ(choose_start_device(windowed), 0u);
    EXPECT_EQ(chosen(), "Primary/Card/640 x 480 x 16/windowed") << "valid 0 is ignored";

    // The record is valid, so the start still goes full screen although a window was asked for;
    // only the name lookup fails, and the default mode stays.
    DeviceConfig missing{"Gone", "800 x 600 x 16", 0, 1};
    bytes = device_config_bytes(missing);
    write_config({bytes.begin(), bytes.end()});
    windowed = true;
    ASSERT_EQ(choose_start_device(windowed), 0u);
    EXPECT_EQ(chosen(), "Primary/Card/640 x 480 x 16") << "a missing driver keeps the default";
    EXPECT_TRUE(host::headless_backend()->message_boxes().empty());
}

TEST_F(DeviceChoiceTest, StartFailures) {
    use({driver("Primary", true, {device("Card", true, 1), rgb()})}, 8);
    bool windowed = true;
    // Enumeration accepts an 8-bit desktop by going full screen, but a start that asks for a
    // window cannot, and returns the error.
    EXPECT_EQ(choose_start_device(windowed), ERR_NEEDS_16_BIT_DESKTOP);
    // A folder that cannot be made (its parent is a file): the box, and the start goes on.
    use({driver("Primary", true, {device("Card", true, 1), rgb()})});
    // A plain file stands where the config folder's parent should be, so no folder can be made
    // below it.
    const std::string blocked = scratch.write("blocked", "a file");
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    windowed = false;
    EXPECT_EQ(choose_start_device(windowed), 0u);
    EXPECT_EQ(chosen(), "Primary/Card/640 x 480 x 16");
    const auto& boxes = host::headless_backend()->message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box holds the bare text, with neither of the closing sentences that
    // framework_error_message adds for kinds 1 and 2.
    EXPECT_EQ(boxes[0].text, framework_error_text(ERR_NO_CONFIG_FILE));
    EXPECT_EQ(boxes[0].title, "ORB 99");
}

TEST(FrameworkErrors, TextsAndSuffixes) {
    struct Case {
        uint32_t code;
        int kind;
        const char* starts;
        const char* ends;
    };
    // Kind 1 appends the exit sentence, kind 2 the switch to software, and kind 0 nothing. The
    // last two codes have no text of their own and get the generic one.
    const Case cases[] = {
        {0x81000001, 1, "Enumeration failed.", "support hardware rendering\n\nThis sample will now exit."},
        {0x82000004, 2, "No 3D Device", "\n\nSwitching to software rasterizer."},
        {0x8200000D, 1, "This sample requires a 16-bit", "accordingly.\n\nThis sample will now exit."},
        {0x8007000E, 0, "Not enough memory!", "memory!"},
        {0x8876017C, 0, "There was insufficient video memory", "hardware device."},
        {0x81000005, 0, "Generic application error.", "detailed information."},
        {0x8200000E, 0, "Generic application error.", "detailed information."},
    };
    for (const Case& c : cases) {
        const std::string text = framework_error_message(c.code, c.kind);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << std::hex << c.code;
        // The length is compared first because the subtraction is unsigned: a text shorter than
        // the ending would wrap to a huge position, and compare would throw.
        EXPECT_TRUE(text.size() >= std::string(c.ends).size() &&
                    text.compare(text.size() - std::string(c.ends).size(), std::string::npos, c.ends) == 0)
            << std::hex << c.code;
    }
}

} // namespace
