// The real window under a virtual X server: the probe draws four coloured quarters through the row
// tables and flips; a screenshot of the screen shows them scaled by whole numbers and letterboxed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/data_set.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette_map.h"
#include "gfx2d/sprite_sets.h"
#include "host/paths.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/support.h"

namespace {

using orbtest::Child;
using orbtest::find_program;

constexpr int SCREEN_W = 1400;
constexpr int SCREEN_H = 1000;

// Limits on the processor time a program uses while a test waits on it, so that a loaded machine, which
// gives it less of each second, never ends a wait that is going well. The game's start or a match's
// loading under a sanitizer takes a good share of the first.
constexpr int START_CPU_MS = 180000;
constexpr int SCREEN_CPU_MS = 60000;
// A press of the pointer the game has not answered by the time it has used this much of the processor
// was lost (a frame outlasted the whole press) and is made again.
constexpr int PRESS_CPU_MS = 8000;

// Whether the trace file holds the line.
bool traced(const std::string& trace, const std::string& line) {
    const std::vector<std::string> lines = orbtest::lines_of(orbtest::read_file(trace));
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether the trace file holds a line that starts so.
bool traced_start(const std::string& trace, const std::string& start) {
    for (const std::string& line : orbtest::lines_of(orbtest::read_file(trace)))
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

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

    // The probe's page once the screen shows it: (x, y) turned red.
    Screenshot shoot(const std::string& switches, int x, int y) {
        orbtest::TempDir scratch;
        std::vector<std::string> arguments;
        if (!switches.empty())
            arguments.push_back(switches);
        Child probe(orbtest::built_program("sdl_window_probe"), arguments,
                    {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software",
                     "XDG_RUNTIME_DIR=" + scratch.path()},
                    1);
        probe.count_waits_of(*server);
        EXPECT_EQ(probe.read_line(20000), "ready");
        // The server draws what the window presented in its own time.
        Screenshot shot;
        EXPECT_TRUE(probe.wait_until(10000, [&] {
            shot = screenshot(scratch);
            return shot.width == SCREEN_W && shot.at(x, y) == 0xFF0000;
        })) << "the page did not show";
        return shot;
    }

    void controller_screen_then_match(const std::vector<std::string>& switches,
                                      const std::vector<std::string>& environment);

    Screenshot screenshot(const orbtest::TempDir& scratch) {
        Screenshot shot;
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
    const Screenshot shot = shoot("", 60 + 320, 20 + 240);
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
    // Without a window manager the window stays where it was put: centred, at scale 1.
    const int left = (SCREEN_W - 640) / 2;
    const int top = (SCREEN_H - 480) / 2;
    const Screenshot shot = shoot("/ne", left + 10, top + 10);
    ASSERT_EQ(shot.width, SCREEN_W);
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

// The game itself: once the controller screen has faded in, the screen shows its background picture
// and its focused OK button, in the picture's palette, scaled twice over at (60, 20). Return then
// starts the match, whose frame shows the ground's colour in the match palette.
// The game on the real window from its start: the controller screen (its picture and lit OK button),
// then Return starts a match.
void RealWindow::controller_screen_then_match(const std::vector<std::string>& switches,
                                              const std::vector<std::string>& environment) {
    host::set_install_dir(orbtest::bin_dir());
    const char* background = "front_en\\front_end_gfx\\menu_screens\\sw\\controller_setup.lbm";
    uint32_t size = 0;
    void* file = orb::platform::load_file(background, &size);
    uint8_t palette[768] = {};
    orb::gfx2d::LbmSize picture;
    uint8_t* pixels = orb::gfx2d::decode_lbm(file, size, palette, background, &picture);
    ASSERT_EQ(picture.width, 640);
    const auto colour = [&](uint8_t index) {
        return (uint32_t{palette[index * 3]} * 4) << 16 | (uint32_t{palette[index * 3 + 1]} * 4) << 8 |
               uint32_t{palette[index * 3 + 2]} * 4;
    };
    const int background_x = 20, background_y = 300;
    const uint32_t background_colour = colour(pixels[background_y * 640 + background_x]);
    orb::gfx2d::SpriteHandle common[orb::data_set::common_frames::COUNT] = {};
    const int32_t slot = orb::gfx2d::load_sprite_set(orb::data_set::COMMON_SET, common, std::size(common));
    ASSERT_GE(slot, 0);
    const auto* ok = reinterpret_cast<const uint8_t*>(common[orb::data_set::common_frames::OK_LIT]);
    const orb::gfx2d::PackedSpriteHeader header = orb::gfx2d::read_packed_header(ok);
    int ok_x = -1, ok_y = -1, ok_index = -1;
    for (int row = 1; row < header.rows / 2 && ok_index < 0; ++row)
        for (int column = 1; column < header.width / 2 && ok_index < 0; ++column) {
            const int index = orb::gfx2d::packed_sprite_pixel(ok, column, row);
            const int x = 110 - header.x_offset + column, y = 450 - header.y_offset + row;
            if (index >= 0 && colour(static_cast<uint8_t>(index)) != colour(pixels[y * 640 + x])) {
                ok_x = x;
                ok_y = y;
                ok_index = index;
            }
        }
    orb::gfx2d::free_sprite_set(slot);
    orb::base::free_memory(pixels);
    orb::base::free_memory(file);
    ASSERT_GE(ok_index, 0) << "the button does not stand out from the picture";

    orbtest::TempDir scratch;
    const std::string trace = scratch.path() + "/trace.txt";
    std::vector<std::string> variables{"DISPLAY=:" + display,
                                       "SDL_VIDEODRIVER=x11",
                                       "ORB99_HOST=",
                                       "XDG_RUNTIME_DIR=" + scratch.path(),
                                       "XDG_CONFIG_HOME=" + scratch.path(),
                                       "XDG_DATA_HOME=" + scratch.path(),
                                       "ORB99_TRACE=" + trace};
    variables.insert(variables.end(), environment.begin(), environment.end());
    Child game(orbtest::built_program("orb99"), switches, variables, 1);
    game.count_waits_of(*server);
    Screenshot shot;
    // The game says when it enters the screen; the screen shows it once faded in.
    ASSERT_TRUE(game.wait_until(START_CPU_MS, [&] { return traced(trace, "screen controller_setup"); }))
        << "the game did not reach the controller screen";
    game.wait_until(SCREEN_CPU_MS, [&] {
        shot = screenshot(scratch);
        return shot.width == SCREEN_W &&
               shot.at(60 + 2 * background_x, 20 + 2 * background_y) == background_colour &&
               shot.at(60 + 2 * ok_x, 20 + 2 * ok_y) == colour(static_cast<uint8_t>(ok_index));
    });
    ASSERT_EQ(shot.width, SCREEN_W);
    EXPECT_EQ(shot.at(60 + 2 * background_x, 20 + 2 * background_y), background_colour);
    EXPECT_EQ(shot.at(60 + 2 * ok_x, 20 + 2 * ok_y), colour(static_cast<uint8_t>(ok_index)));

    const std::string xdotool = find_program("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed";
    uint32_t match_size = 0;
    void* match_file = orb::platform::load_file("palette\\PAL_orb.lbm", &match_size);
    uint8_t match_palette[768] = {};
    orb::gfx2d::LbmSize swatch;
    orb::base::free_memory(orb::gfx2d::decode_lbm(match_file, match_size, match_palette, "PAL_orb", &swatch));
    orb::base::free_memory(match_file);
    // Held for a few frames, so the screen's frame sees it down; made again only when the game has run on a
    // good while without launching the match (a frame of a loaded machine outlasted the press).
    bool launched = false;
    for (int press = 0; press < 4 && !launched; ++press) {
        orbtest::run_process(xdotool, {"keydown", "Return", "sleep", "0.3", "keyup", "Return"},
                             {{"DISPLAY", ":" + display}});
        launched = game.wait_until(PRESS_CPU_MS, [&] { return traced(trace, "launch_match"); });
    }
    ASSERT_TRUE(launched) << "Return did not launch the match";
    // The field umpire stands over the ball in the middle of the frame, drawn in the umpires' colours.
    namespace pm = orb::gfx2d::palette_map;
    const auto umpire_pixels = [&] {
        int count = 0;
        for (int y = 140; y < 340; ++y)
            for (int x = 220; x < 420; ++x)
                for (int index = pm::UMPIRE_FIRST; index <= pm::UMPIRE_LAST; ++index) {
                    const uint32_t c = (uint32_t{match_palette[index * 3]} * 4) << 16 |
                                       (uint32_t{match_palette[index * 3 + 1]} * 4) << 8 |
                                       uint32_t{match_palette[index * 3 + 2]} * 4;
                    if (shot.at(60 + 2 * x, 20 + 2 * y) == c) {
                        ++count;
                        break;
                    }
                }
        return count;
    };
    ASSERT_TRUE(game.wait_until(START_CPU_MS, [&] { return traced_start(trace, "match on"); }))
        << "the match did not start";
    game.wait_until(SCREEN_CPU_MS, [&] {
        shot = screenshot(scratch);
        return shot.width == SCREEN_W &&
               shot.at(60 + 2 * background_x, 20 + 2 * background_y) != background_colour &&
               umpire_pixels() > 20;
    });
    // The controller screen has given way to the match (ground, stands or sky behind the men).
    EXPECT_NE(shot.at(60 + 2 * background_x, 20 + 2 * background_y), background_colour);
    EXPECT_GT(umpire_pixels(), 20) << "the match frame shows the men";
}

TEST_F(RealWindow, TheGameShowsTheControllerScreen) {
    controller_screen_then_match({"/nm"}, {"SDL_RENDER_DRIVER=software"});
}

// On a machine without a sound card the libraries the game loads have their own complaints to make; the
// player's terminal gets only our one line about it, up to the title (with the intro, and under /3d).
TEST_F(RealWindow, WithoutASoundDeviceTheStartSaysOnlyThat) {
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{"/ne"}, {"/ne", "/nm", "/3d"}}) {
        orbtest::TempDir scratch;
        const std::string trace = scratch.path() + "/trace.txt";
        // A sound card of a name no machine has: the sound library fails as it does with none at all.
        Child game(orbtest::built_program("orb99"), switches,
                   {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "ORB99_HOST=", "SDL_AUDIODRIVER=alsa",
                    "ALSA_CARD=orb99_no_such_card", "XDG_RUNTIME_DIR=" + scratch.path(),
                    "XDG_CONFIG_HOME=" + scratch.path(), "XDG_DATA_HOME=" + scratch.path(),
                    "ORB99_TRACE=" + trace},
                   2);
        game.count_waits_of(*server);
        std::vector<std::string> said;
        const auto take_said = [&] {
            for (std::string line = game.read_line(0); !line.empty(); line = game.read_line(0))
                said.push_back(line);
        };
        const bool at_title = game.wait_until(START_CPU_MS, [&] {
            take_said();
            return traced(trace, "screen controller_setup");
        });
        ASSERT_TRUE(at_title) << "the title did not come up";
        // What was said up to the title was written before the title's trace line.
        take_said();
        EXPECT_EQ(said, std::vector<std::string>{"no sound device: playing silently"}) << switches.back();
    }
}

// The intro's window is opened by the library's window thread while the game's pictures are drawn on the
// main thread; with the display's own renderer, full screen, the game's window must still come up after
// it and keep the screen (the intro's window going must not take its focus away).
TEST_F(RealWindow, TheIntroGivesWayToTheGamesWindow) {
    controller_screen_then_match({}, {});
}

} // namespace

namespace {

// A picture of the data tree with its palette, as 0x00RRGGBB by page position.
struct Picture {
    std::vector<uint8_t> pixels;
    uint8_t palette[768] = {};
    uint32_t colour(uint8_t index) const {
        return (uint32_t{palette[index * 3]} * 4) << 16 | (uint32_t{palette[index * 3 + 1]} * 4) << 8 |
               uint32_t{palette[index * 3 + 2]} * 4;
    }
    uint32_t at(int x, int y) const { return colour(pixels[static_cast<size_t>(y) * 640 + x]); }
};

Picture load_picture(const char* name) {
    Picture picture;
    uint32_t size = 0;
    void* file = orb::platform::load_file(name, &size);
    orb::gfx2d::LbmSize lbm;
    uint8_t* pixels = orb::gfx2d::decode_lbm(file, size, picture.palette, name, &lbm);
    picture.pixels.assign(pixels, pixels + 640 * 480);
    orb::base::free_memory(pixels);
    orb::base::free_memory(file);
    return picture;
}

// The real window: a press held over the title's Menus entry shows the welcome screen; Configuration and
// Sound then show the sound screen with its three sliders drawn over the picture.
TEST_F(RealWindow, TheMenusEntryLeadsToTheWelcomeAndSoundScreens) {
    const std::string xdotool = find_program("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed";
    host::set_install_dir(orbtest::bin_dir());
    const Picture controller =
        load_picture("front_en\\front_end_gfx\\menu_screens\\sw\\controller_setup.lbm");
    const Picture welcome = load_picture(orb::data_set::BACKGROUND_WELCOME);
    const Picture configuration = load_picture(orb::data_set::BACKGROUND_CONFIGURATION);
    const Picture sound = load_picture(orb::data_set::BACKGROUND_SOUND_CONFIGURATION);
    // A point of the pictures' edge band that no icon covers, where the three differ.
    const int px = 20, py = 300;
    ASSERT_NE(controller.at(px, py), welcome.at(px, py));
    ASSERT_NE(welcome.at(px, py), configuration.at(px, py));
    ASSERT_NE(configuration.at(px, py), sound.at(px, py));

    orbtest::TempDir scratch;
    const std::string trace = scratch.path() + "/trace.txt";
    Child game(orbtest::built_program("orb99"), {"/nm"},
               {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software",
                "ORB99_HOST=", "XDG_RUNTIME_DIR=" + scratch.path(), "XDG_CONFIG_HOME=" + scratch.path(),
                "XDG_DATA_HOME=" + scratch.path(), "ORB99_TRACE=" + trace},
               1);
    game.count_waits_of(*server);
    Screenshot shot;
    // The screen on show once it has faded in whole: the picture's own colours.
    const auto shown = [&](const Picture& picture) {
        return game.wait_until(SCREEN_CPU_MS, [&] {
            shot = screenshot(scratch);
            return shot.width == SCREEN_W && shot.at(60 + 2 * px, 20 + 2 * py) == picture.at(px, py);
        });
    };
    // A press held over a few frames at a point of the page, scaled twice over at (60, 20), given until
    // the game says it entered the screen `to`. An icon takes a press only in a frame after the one that
    // saw the pointer reach it, and a frame of a loaded machine may outlast the whole press: such a press
    // is lost, and only then (the game has run on a good while without entering `to`) is it made again.
    const auto click = [&](int x, int y, const std::string& to) {
        for (int press = 0; press < 4; ++press) {
            orbtest::run_process(xdotool,
                                 {"mousemove", std::to_string(60 + 2 * x), std::to_string(20 + 2 * y),
                                  "sleep", "0.5", "mousedown", "1", "sleep", "0.5", "mouseup", "1"},
                                 {{"DISPLAY", ":" + display}});
            if (game.wait_until(PRESS_CPU_MS, [&] { return traced(trace, "screen " + to); }))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(game.wait_until(START_CPU_MS, [&] { return traced(trace, "screen controller_setup"); }))
        << "the game did not reach the controller screen";
    ASSERT_TRUE(shown(controller)) << "no controller screen";
    ASSERT_TRUE(click(180, 458, "welcome")) << "the Menus entry did not lead to the welcome screen";
    ASSERT_TRUE(shown(welcome)) << "the welcome screen did not show";
    ASSERT_TRUE(click(320, 278, "configuration")) << "no configuration screen";
    ASSERT_TRUE(shown(configuration)) << "the configuration screen did not show";
    ASSERT_TRUE(click(320, 118, "sound configuration")) << "no sound screen";
    ASSERT_TRUE(shown(sound)) << "the sound screen did not show";
    // Each slider's track covers 200 x 16 from x 334 at its row: most of it differs from the picture.
    // They are drawn in the frames after the picture's: looked for until all three show.
    const std::vector<int> rows{142, 267, 392};
    std::vector<int> differing(rows.size()), samples(rows.size());
    game.wait_until(SCREEN_CPU_MS, [&] {
        shot = screenshot(scratch);
        if (shot.width != SCREEN_W)
            return false;
        bool all_shown = true;
        for (size_t i = 0; i < rows.size(); ++i) {
            differing[i] = samples[i] = 0;
            for (int y = rows[i] + 1; y < rows[i] + 15; y += 2)
                for (int x = 336; x < 532; x += 4, ++samples[i])
                    differing[i] += shot.at(60 + 2 * x, 20 + 2 * y) != sound.at(x, y) ? 1 : 0;
            all_shown = all_shown && differing[i] * 2 >= samples[i];
        }
        return all_shown;
    });
    ASSERT_EQ(shot.width, SCREEN_W);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_GT(samples[i], 0);
        EXPECT_GE(differing[i] * 2, samples[i]) << "no slider at y " << rows[i];
    }
}

} // namespace

namespace {

// The windowed software display from the title's Return into the match: each picture on show between them
// is the title, the loading picture, a dark page or the match. The match's plain page must not go on show
// in the loading picture's colours, where it is one bright colour from edge to edge.
TEST_F(RealWindow, NoBrightPlainPageShowsBetweenTheTitleAndTheMatch) {
    const std::string xdotool = find_program("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed";
    host::set_install_dir(orbtest::bin_dir());
    const Picture loading = load_picture(orb::data_set::LOADING_SCREEN);
    // Without a window manager the window stays centred, at scale 1.
    const int left = (SCREEN_W - 640) / 2;
    const int top = (SCREEN_H - 480) / 2;

    orbtest::TempDir scratch;
    const std::string trace = scratch.path() + "/trace.txt";
    Child game(orbtest::built_program("orb99"), {"/ne", "/nm"},
               {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software",
                "ORB99_HOST=", "XDG_RUNTIME_DIR=" + scratch.path(), "XDG_CONFIG_HOME=" + scratch.path(),
                "XDG_DATA_HOME=" + scratch.path(), "ORB99_TRACE=" + trace},
               1);
    Screenshot shot;
    // The window's one colour when it shows a plain page, else -1.
    const auto plain_colour = [&]() -> int64_t {
        if (shot.width != SCREEN_W)
            return -1;
        const uint32_t first = shot.at(left, top);
        for (int y = top; y < top + 480; ++y)
            for (int x = left; x < left + 640; ++x)
                if (shot.at(x, y) != first)
                    return -1;
        return first;
    };
    std::vector<uint32_t> bright_pages;
    const auto look = [&] {
        shot = screenshot(scratch);
        const int64_t colour = plain_colour();
        if (colour >= 0 &&
            (((colour >> 16) & 0xFF) > 0x30 || ((colour >> 8) & 0xFF) > 0x30 || (colour & 0xFF) > 0x30))
            bright_pages.push_back(static_cast<uint32_t>(colour));
    };
    ASSERT_TRUE(game.wait_until(START_CPU_MS, [&] { return traced(trace, "screen controller_setup"); }))
        << "the game did not reach the controller screen";
    ASSERT_TRUE(game.wait_until(SCREEN_CPU_MS, [&] {
        shot = screenshot(scratch);
        return plain_colour() < 0;
    })) << "the title did not show";
    bool launched = false;
    for (int press = 0; press < 4 && !launched; ++press) {
        orbtest::run_process(xdotool,
                             {"mousemove", std::to_string(left + 320), std::to_string(top + 240), "keydown",
                              "Return", "sleep", "0.3", "keyup", "Return"},
                             {{"DISPLAY", ":" + display}});
        launched = game.wait_until(PRESS_CPU_MS, [&] { return traced(trace, "launch_match"); });
    }
    ASSERT_TRUE(launched) << "Return did not launch the match";
    // The match's set-up, then its warm-up in the dark, which takes a good part of a second of fades
    // after "match on": a picture is taken as soon as the line is seen.
    ASSERT_TRUE(game.wait_until(START_CPU_MS, [&] {
        look();
        return traced_start(trace, "match on");
    })) << "the match did not start";
    look();
    // The match itself: neither plain nor the loading picture.
    const auto match_shown = [&] {
        if (plain_colour() >= 0)
            return false;
        int differing = 0, samples = 0;
        for (int y = 20; y < 480; y += 40)
            for (int x = 20; x < 640; x += 40, ++samples)
                differing += shot.at(left + x, top + y) != loading.at(x, y) ? 1 : 0;
        return differing * 2 > samples;
    };
    EXPECT_TRUE(game.wait_until(SCREEN_CPU_MS, [&] {
        look();
        return match_shown();
    })) << "the match did not show";
    EXPECT_TRUE(bright_pages.empty()) << "a plain page of colour " << std::hex << bright_pages.front()
                                      << " showed, " << std::dec << bright_pages.size() << " times";
}

} // namespace
