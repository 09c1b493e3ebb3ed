// The program on the headless host from the title into the menus: every configuration screen with a
// change confirmed, the hints, and Quit; the same trace and frames every run, the changes kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

// A human-paced script: clicks held 150 ms, keys held 150 ms.
class Script {
public:
    void click(int x, int y, int wait = 2500) {
        add(std::to_string(time) + " pointer " + std::to_string(x) + " " + std::to_string(y));
        add(std::to_string(time + 300) + " button 0 down");
        add(std::to_string(time + 450) + " button 0 up");
        time += wait;
    }
    void key(int code, int wait = 600) {
        add(std::to_string(time) + " key " + std::to_string(code) + " down");
        add(std::to_string(time + 150) + " key " + std::to_string(code) + " up");
        time += wait;
    }
    const std::string& text() const { return lines; }

private:
    void add(const std::string& line) { lines += line + "\n"; }
    std::string lines;
    int time = 6000;
};

std::string menus_road() {
    Script s;
    s.click(180, 458);      // the title's Menus
    s.click(320, 278);      // Configuration
    s.click(320, 138);      // Sound
    s.click(324, 150, 800); // commentary volume down twice
    s.click(324, 150, 800);
    s.click(100, 148, 1200); // commentary off
    s.click(130, 460);       // OK
    s.click(320, 183);       // Joystick: none here
    s.click(130, 460);       // OK
    s.click(320, 228);       // Keys
    for (const int code : {17, 31, 30, 32, 36, 37, 38, 23})
        s.key(code);
    s.key(28, 2500);         // Return on OK
    s.click(320, 273);       // Match Options
    s.click(440, 222, 1000); // weather on one
    s.click(130, 460);
    s.click(320, 318);       // Display Options
    s.click(452, 344, 1000); // radar off
    s.click(130, 460);
    s.click(320, 363);       // Replay Memory
    s.click(430, 292, 1000); // a page more
    s.click(130, 460);
    s.click(70, 460);  // back to the welcome screen
    s.click(320, 228); // Hints and Tips
    s.click(130, 460);
    s.click(320, 328); // Quit
    s.click(310, 428); // and Quit on the demo splash
    return s.text();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(MenusRoad, EveryConfigurationScreenKeepsItsChangeAndRunsTheSameEveryTime) {
    std::vector<std::vector<std::string>> traces;
    std::string settings;
    for (int run = 0; run < 2; ++run) {
        orbtest::TempDir scratch;
        const std::string script = scratch.write("menus.txt", menus_road());
        const std::string trace = scratch.path() + "/trace";
        auto environment = orbtest::headless_program_environment(scratch, script, trace);
        std::filesystem::create_directories(scratch.path() + "/shots");
        environment["ORB99_SHOTS"] = scratch.path() + "/shots";
        const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        traces.push_back(lines_of(orbtest::read_file(trace)));
        settings = orbtest::read_file(scratch.path() + "/orb99/registry.txt");
        EXPECT_TRUE(std::filesystem::exists(scratch.path() + "/shots/004-sound_configuration.png"));
    }
    EXPECT_EQ(traces[0], traces[1]) << "the same frames and checksum every run";

    std::vector<std::string> road;
    int shots = 0;
    for (const std::string& line : traces[0]) {
        if (line.rfind("flow ", 0) == 0 || line.rfind("screen ", 0) == 0)
            road.push_back(line);
        shots += line.rfind("shot ", 0) == 0 ? 1 : 0;
    }
    const std::vector<std::string> expected = {
        "flow initial_flow",        "flow title_flow",        "flow run_controller_setup",
        "screen controller_setup",  "flow welcome_flow",      "screen welcome",
        "flow configuration_flow",  "screen configuration",   "screen sound configuration",
        "screen configuration",     "screen no joystick",     "screen configuration",
        "screen key configuration", "screen configuration",   "screen match options",
        "screen configuration",     "screen display options", "screen configuration",
        "screen replay memory",     "screen configuration",   "flow welcome_flow",
        "screen welcome",           "screen hints",           "flow welcome_flow",
        "screen welcome",           "flow show_demo_splash",  "screen demosplash"};
    EXPECT_EQ(road, expected);
    EXPECT_EQ(shots, 19);

    for (const char* value :
         {"\"commentary\"=dword:00000000", "\"commentary_volume\"=dword:00000067",
          "\"left_key_mapping\"=dword:00000011", "\"right_key_mapping\"=dword:0000001f",
          "\"button_4_key_mapping\"=dword:00000017", "\"weather_selection\"=dword:00000001",
          "\"is_alpha_radar_visible\"=dword:00000000", "\"quarter_length\"=dword:00000004"})
        EXPECT_NE(settings.find(value), std::string::npos) << value;
    EXPECT_EQ(settings.find("\"replay_buffer_size\"=dword:00100000"), std::string::npos) << "the memory grew";
}

} // namespace
