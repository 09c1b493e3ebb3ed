// The real window under a virtual X server: the probe draws four coloured quarters through the row
// tables and flips; a screenshot of the screen shows them scaled by whole numbers and letterboxed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"
#include "support/support.h"

namespace {

using orbtest::Child;
using orbtest::find_program;

constexpr int SCREEN_W = 1400;
constexpr int SCREEN_H = 1000;

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
};

bool read_ppm(const std::string& path, Screenshot* shot) {
    const std::string data = orbtest::read_file(path);
    size_t position = 0;
    auto token = [&]() {
        while (position < data.size() && std::isspace(static_cast<unsigned char>(data[position])))
            ++position;
        const size_t start = position;
        while (position < data.size() && !std::isspace(static_cast<unsigned char>(data[position])))
            ++position;
        return data.substr(start, position - start);
    };
    if (token() != "P6")
        return false;
    shot->width = std::atoi(token().c_str());
    shot->height = std::atoi(token().c_str());
    if (token() != "255")
        return false;
    ++position;
    const size_t size = static_cast<size_t>(shot->width) * shot->height * 3;
    if (shot->width <= 0 || shot->height <= 0 || data.size() < position + size) {
        *shot = Screenshot{};
        return false;
    }
    shot->rgb.assign(data.begin() + static_cast<long>(position),
                     data.begin() + static_cast<long>(position + size));
    return true;
}

class RealWindow : public testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = find_program("Xvfb");
        import = find_program("import");
        if (xvfb.empty() || import.empty())
            GTEST_SKIP() << "Xvfb or import is not installed";
        server = std::make_unique<Child>(
            xvfb,
            std::vector<std::string>{"-displayfd", "3", "-screen", "0",
                                     std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24", "-wr",
                                     "-nolisten", "tcp"},
            std::vector<std::string>{}, 3);
        display = server->started() ? server->read_line(10000) : std::string();
        if (display.empty())
            GTEST_SKIP() << "Xvfb could not start";
    }

    Screenshot shoot(const std::string& switches) {
        orbtest::TempDir scratch;
        std::vector<std::string> arguments;
        if (!switches.empty())
            arguments.push_back(switches);
        Child probe(orbtest::built_program("sdl_window_probe"), arguments,
                    {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software",
                     "XDG_RUNTIME_DIR=" + scratch.path()},
                    1);
        Screenshot shot;
        EXPECT_EQ(probe.read_line(20000), "ready");
        usleep(300 * 1000); // let the server draw what the window presented
        const std::string file = scratch.path() + "/shot.ppm";
        const auto result = orbtest::run_process(
            import, {"-display", ":" + display, "-window", "root", "-depth", "8", "ppm:" + file});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        if (!read_ppm(file, &shot))
            ADD_FAILURE() << "no screenshot";
        return shot;
    }

    std::string import;
    std::string display;
    std::unique_ptr<Child> server;
};

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF, BLACK = 0;

TEST_F(RealWindow, FullScreenPageIsScaledByWholeNumbersAndLetterboxed) {
    const Screenshot shot = shoot("");
    ASSERT_EQ(shot.width, SCREEN_W);
    ASSERT_EQ(shot.height, SCREEN_H);
    // 1400x1000 takes the page twice over: 1280x960 at 60, 20.
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {60 + 320, 20 + 240, RED},
        {60 + 960, 20 + 240, GREEN},
        {60 + 320, 20 + 720, BLUE},
        {60 + 960, 20 + 720, WHITE},
        {60, 20, RED},
        {60 + 639, 20 + 10, RED},
        {60 + 640, 20 + 10, GREEN},
        {60 + 10, 20 + 479, RED},
        {60 + 10, 20 + 480, BLUE},
        {60 + 1279, 20 + 959, WHITE},
        {59, 500, BLACK},
        {60 + 1280, 500, BLACK},
        {700, 19, BLACK},
        {700, 20 + 960, BLACK},
        {5, 5, BLACK},
        {SCREEN_W - 1, SCREEN_H - 1, BLACK},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(shot.at(probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
}

TEST_F(RealWindow, WindowedPageShowsInAWindowOfItsOwn) {
    const Screenshot shot = shoot("/ne");
    ASSERT_EQ(shot.width, SCREEN_W);
    // Without a window manager the window stays where it was put: centred, at scale 1.
    const int left = (SCREEN_W - 640) / 2;
    const int top = (SCREEN_H - 480) / 2;
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {left, top, RED},
        {left + 319, top + 239, RED},
        {left + 320, top, GREEN},
        {left, top + 240, BLUE},
        {left + 639, top + 479, WHITE},
        {left - 1, top, WHITE},
        {left + 640, top + 479, WHITE},
        {5, 5, WHITE},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(shot.at(probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
}

} // namespace
