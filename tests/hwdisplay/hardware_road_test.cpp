// The program on the headless host with "/3d": the hardware display starts on the chosen device in its
// rendering window, the title road's screens and match flip through the device, and the program ends
// with its settings written, the same way every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/heap.h"
#include "frontend/error_popup.h"
#include "gfx2d/ilbm.h"
#include "host/paths.h"
#include "hwdisplay/texture_table.h"
#include "support/input_script.h"
#include "support/png.h"
#include "support/shots.h"
#include "support/support.h"

namespace {

using orbtest::lines_of;
using orbtest::Picture;

// A player's input from 1.5 s on: a click or a key, then 3 s.
class Script : public orbtest::InputScript {
public:
    Script() : InputScript({1500, 3000, 3000}) {}
    // Pressed at one point, moved there in steps while held, released.
    void drag(int x1, int y1, int x2, int y2, int wait = 1500) {
        drag_at(now(), {x1, y1}, line(x1, y1, x2, y2, 10), 50);
        InputScript::wait(wait);
    }
    // The frame on show with the pointer in a corner; its time names it.
    int shot() {
        pointer_at(now(), 630, 4);
        const int at = int(now()) + 500;
        event_at(at, "shot");
        wait(1000);
        return at;
    }
};

using orbtest::ShotRun;

ShotRun run_with_shots(const std::string& arguments, const std::string& script_text) {
#ifdef ORB99_SANITIZED
    constexpr unsigned limit_ms = 900000;
#else
    constexpr unsigned limit_ms = 300000;
#endif
    return orbtest::run_with_shots({arguments}, script_text, limit_ms);
}

// The shot taken at a time; an empty picture when none was.
const Picture& shot_at(const ShotRun& run, int at) {
    static const Picture none;
    const auto found = run.shots.find(at);
    return found != run.shots.end() ? found->second : none;
}

bool has_step(const ShotRun& run, const std::string& step) {
    return std::find(run.trace.begin(), run.trace.end(), step) != run.trace.end();
}

int channel(uint32_t pixel, int shift) {
    return int(pixel >> shift & 0xFF);
}
int distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (const int shift : {16, 8, 0})
        most = std::max(most, std::abs(channel(a, shift) - channel(b, shift)));
    return most;
}

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr const char* MENU_PICTURES = "front_en\\front_end_gfx\\menu_screens\\";

// A menu picture of the data tree as a screen of 640 x 480 shows it (0x00RRGGBB): the hardware display's
// TGA, or the software display's LBM through its own colour map.
std::vector<uint32_t> hw_picture(const std::string& name) {
    host::set_install_dir(orbtest::bin_dir());
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels =
        orb::hwdisplay::read_texture_image((MENU_PICTURES + ("hw\\" + name) + ".tga").c_str(), &w, &h);
    EXPECT_EQ(w, WIDTH) << name;
    EXPECT_EQ(h, HEIGHT) << name;
    for (uint32_t& pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}
std::vector<uint32_t> sw_picture(const std::string& name) {
    const std::string file =
        orbtest::read_file(orbtest::bin_dir() + "/front_en/front_end_gfx/menu_screens/sw/" + name + ".lbm");
    uint8_t palette[768] = {};
    orb::gfx2d::LbmSize size;
    uint8_t* indexes = orb::gfx2d::decode_lbm(file.data(), file.size(), palette, name.c_str(), &size);
    EXPECT_EQ(size.width, WIDTH) << name;
    EXPECT_EQ(size.height, HEIGHT) << name;
    std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* rgb = palette + 3 * indexes[i];
        pixels[i] = uint32_t(rgb[0] * 255 / 63) << 16 | uint32_t(rgb[1] * 255 / 63) << 8 |
                    uint32_t(rgb[2] * 255 / 63);
    }
    orb::base::free_memory(indexes);
    return pixels;
}

// The share of a shot's pixels that show the picture (to a 16-bit page's precision).
double share_of_picture(const Picture& shot, const std::vector<uint32_t>& picture) {
    if (shot.width != WIDTH || shot.height != HEIGHT)
        return 0;
    size_t same = 0;
    for (size_t i = 0; i < shot.rgb.size(); ++i)
        same += distance(shot.rgb[i], picture[i]) <= 8 ? 1 : 0;
    return double(same) / double(shot.rgb.size());
}

// The lines of text of a shot between rows top and bottom: runs of rows in which words (pixels far from
// the picture beneath) stand.
using Lines = std::vector<std::pair<int, int>>;
Lines text_lines(const Picture& shot, const std::vector<uint32_t>& picture, int top, int bottom) {
    Lines lines;
    if (shot.width != WIDTH || shot.height != HEIGHT)
        return lines;
    for (int y = top; y < bottom; ++y) {
        int marks = 0;
        for (int x = 20; x < 620; ++x)
            marks += distance(shot.at(uint32_t(x), uint32_t(y)), picture[size_t(y) * WIDTH + size_t(x)]) > 48
                         ? 1
                         : 0;
        if (marks < 2)
            continue;
        if (!lines.empty() && lines.back().second == y)
            lines.back().second = y + 1;
        else
            lines.emplace_back(y, y + 1);
    }
    return lines;
}

// The lines of `expected` that no line of `shown` overlaps.
Lines missing_lines(const Lines& expected, const Lines& shown) {
    Lines missing;
    for (const auto& line : expected)
        if (std::none_of(shown.begin(), shown.end(),
                         [&](const auto& s) { return s.first < line.second && line.first < s.second; }))
            missing.push_back(line);
    return missing;
}

// The whole title road on the device: OK on the controller screen, the loading screen with both clubs'
// names exploding into the match, the match with its HUD and radar, Escape for the Runner's Report, Exit
// Game and yes back to the title, Escape and yes to the demo splash, and its Quit ends the program; the
// loading picture and a frame in mid-match are the same every run.
TEST(HardwareRoad, TitleRoadRunsOnTheDeviceTheSameEveryTime) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("road.txt", "1500 key 28 down\n"
                                                         "1650 key 28 up\n"
                                                         // The loading picture with both clubs' names
                                                         "2700 shot\n"
                                                         // The teams out, the radar faded in over the HUD
                                                         "24000 shot\n"
                                                         "25000 key 1 down\n"
                                                         "25150 key 1 up\n"
                                                         // Exit Game, yes
                                                         "28000 pointer 305 343\n"
                                                         "28100 button 0 down\n"
                                                         "28250 button 0 up\n"
                                                         "30000 key 28 down\n"
                                                         "30150 key 28 up\n"
                                                         // Escape on the title, yes, then Quit
                                                         "33000 key 1 down\n"
                                                         "33150 key 1 up\n"
                                                         "35000 key 28 down\n"
                                                         "35150 key 28 up\n"
                                                         "38000 key 28 down\n"
                                                         "38150 key 28 up\n"
                                                         "60000 close\n");
#ifdef ORB99_SANITIZED
    // The software device draws each frame the frame summary reads, which the sanitizers slow several
    // times over: one run checks the road and counts the frames, drawing only those the shots read, and
    // the plain build checks that two runs agree, pictures and all.
    constexpr int runs = 1;
    constexpr int run_limit_ms = 550000;
    constexpr const char* summary = "count";
#else
    constexpr const char* summary = "";
    constexpr int runs = 2;
    constexpr int run_limit_ms = 280000;
#endif
    const auto run_in = [&](const orbtest::TempDir& folder) {
        const std::string trace = folder.path() + "/trace";
        auto environment = orbtest::headless_program_environment(folder, script, trace);
        environment["ORB99_FRAME_SUMMARY"] = summary;
        const auto result =
            orbtest::run_process(orbtest::built_program("orb99"), {"/3d /nm"}, environment, run_limit_ms);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return lines_of(orbtest::read_file(trace));
    };
    // The runs go side by side, each from a folder of its own; the stores read below are the first's.
    orbtest::TempDir second_folder;
    std::future<std::vector<std::string>> second;
    if (runs > 1)
        second = std::async(std::launch::async, [&] { return run_in(second_folder); });
    std::vector<std::vector<std::string>> traces = {run_in(scratch)};
    if (runs > 1)
        traces.push_back(second.get());
    if (runs > 1) {
        EXPECT_EQ(traces[0], traces[1]) << "the same trace, frame count and checksums every run";
    }
    std::vector<std::string> road;
    for (const std::string& line : traces[0])
        if (line.rfind("flow ", 0) == 0 || line.rfind("screen ", 0) == 0 || line == "launch_match" ||
            line == "start_hardware_display" || line.rfind("rendering window", 0) == 0 ||
            line.rfind("3d device", 0) == 0 || line == "load_player_model" || line == "shutdown_game" ||
            line == "show_hw_loading_screen" || line.rfind("frame at ", 0) == 0)
            road.push_back(line.rfind("frame at ", 0) == 0 ? line.substr(0, line.rfind(' ')) : line);
    const std::vector<std::string> expected = {
        "start_hardware_display", "rendering window 640x480 full screen",
        "3d device: Primary Display Driver / Hardware 3D device / 640 x 480 x 16", "load_player_model",
        "flow initial_flow", "flow title_flow", "flow run_controller_setup", "screen controller_setup",
        "flow restart_flow", "launch_match", "show_hw_loading_screen", "frame at 2700", "frame at 24000",
        // Escape leaves the 3D match through its quit transition, for the Runner's Report.
        "screen In game menu", "screen report_error", "flow initial_flow", "flow title_flow",
        "flow run_controller_setup", "screen controller_setup", "screen report_error",
        "flow show_demo_splash", "screen demosplash", "shutdown_game"};
    EXPECT_EQ(road, expected);
    ASSERT_FALSE(traces[0].empty());
    const std::string& frames = traces[0].back();
    ASSERT_EQ(frames.rfind("frames ", 0), 0u);
    EXPECT_GT(std::stoi(frames.substr(7)), 600) << "the screens and the match flipped through the device";
    EXPECT_LT(std::stoi(frames.substr(7)), 60 * 50) << "the Quit choice, not the closed window, ended it";
    EXPECT_NE(orbtest::read_file(scratch.path() + "/orb99/registry.txt").find("quarter_length"),
              std::string::npos);
    EXPECT_EQ(orbtest::read_file(scratch.path() + "/orb99/devconfig.dat").size(), 96u)
        << "the full-screen choice is remembered";
}

// In a window the frame reaches the screen by a blit, not a flip; the headless host must still see each
// frame shown, or its clock stands still, the scripted close never comes due and the menus spin forever.
TEST(HardwareRoad, ClosingTheWindowedRenderingWindowQuits) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("close.txt", "4000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result =
        orbtest::run_process(orbtest::built_program("orb99"), {"/3d /nm /ne"},
                             orbtest::headless_program_environment(scratch, script, trace), 120000);
    ASSERT_FALSE(result.timed_out) << "the close never ended the run";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> lines = lines_of(orbtest::read_file(trace));
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    EXPECT_NE(at("rendering window 640x480 in a window"), lines.end());
    ASSERT_NE(at("screen controller_setup"), lines.end());
    EXPECT_NE(std::find(at("screen controller_setup"), lines.end(), "shutdown_game"), lines.end())
        << "the close on the controller screen shut the game down";
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back().rfind("frames ", 0), 0u);
    // 4 s of menus at the display's 60 frames a second, give or take the start.
    EXPECT_GT(std::stoi(lines.back().substr(7)), 150);
    EXPECT_NE(orbtest::read_file(scratch.path() + "/orb99/registry.txt").find("quarter_length"),
              std::string::npos)
        << "the settings are written on the way out";
}

} // namespace

namespace {

constexpr int KEY_RETURN = 28, KEY_ESCAPE = 1;

// The title's match, paused for the Runner's Report.
void into_the_runners_report(Script& s) {
    s.key(KEY_RETURN, 24000);
    s.key(KEY_ESCAPE, 5000);
}

// A box of the screen, in from a pop-up box's edges.
struct Box {
    int left, top, right, bottom;
};

// The picture under a pop-up's box as the software display shows it: the box's tint over it.
uint32_t tinted(uint32_t pixel) {
    constexpr uint32_t word = orb::frontend::POPUP_TINT_COLOUR;
    constexpr uint32_t alpha = word & 0xFF;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t target = (word >> (24 - 8 * c) & 0x3F) * 255 / 63;
        const int shift = 16 - 8 * c;
        out |= ((target * alpha + (pixel >> shift & 0xFF) * (256 - alpha)) >> 8) << shift;
    }
    return out;
}

// The words of the screen beneath a pop-up (where the shot before it stood far from the picture) inside
// the box: how many there are, and how many of them still read through the box (closer to the word
// tinted than to the picture tinted), leaving out what lies by the pop-up's own bright words.
struct Beneath {
    int words = 0;
    int through = 0;
};
Beneath words_beneath(const Picture& before, const Picture& with, const std::vector<uint32_t>& picture,
                      Box box) {
    Beneath count;
    if (before.width != WIDTH || with.width != WIDTH)
        return {0, -1};
    const auto own_word_near = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const uint32_t p = with.at(uint32_t(x + dx), uint32_t(y + dy));
                if (std::max({channel(p, 16), channel(p, 8), channel(p, 0)}) >= 140)
                    return true;
            }
        return false;
    };
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const uint32_t under = picture[size_t(y) * WIDTH + size_t(x)];
            const uint32_t word = before.at(uint32_t(x), uint32_t(y));
            if (distance(word, under) <= 64 || own_word_near(x, y))
                continue;
            ++count.words;
            const uint32_t shown = with.at(uint32_t(x), uint32_t(y));
            count.through += distance(shown, tinted(word)) < distance(shown, tinted(under)) ? 1 : 0;
        }
    return count;
}

} // namespace

// Match Statistics in a paused match on both displays: every page turned to on the 3D display shows the
// lines of words the software display shows on it: the header, the totals, each player's row, the team's
// total and its controllers.
TEST(HardwareRoad, EveryStatisticsPageShowsTheWordsOfTheSoftwareDisplay) {
    Script s;
    into_the_runners_report(s);
    s.click(305, 234, 4000); // Match Statistics
    std::vector<int> pages = {s.shot()};
    for (int page = 1; page < 5; ++page) {
        s.click(525, 457, 2500); // Next Page
        pages.push_back(s.shot());
    }
    s.close();
    const std::string script = s.text();
    const ShotRun hw = run_with_shots("/3d /nm", script);
    const ShotRun sw = run_with_shots("/nm", script);
    EXPECT_EQ(hw.exit_code, 0) << hw.err;
    EXPECT_EQ(sw.exit_code, 0) << sw.err;
    ASSERT_TRUE(has_step(hw, "screen match statistics"));
    const std::vector<uint32_t> hw_background = hw_picture("match statistics");
    const std::vector<uint32_t> sw_background = sw_picture("match statistics");
    for (size_t page = 0; page < pages.size(); ++page) {
        // Above the page buttons, whose focus differs by the page.
        const Lines expected = text_lines(shot_at(sw, pages[page]), sw_background, 0, 440);
        const Lines shown = text_lines(shot_at(hw, pages[page]), hw_background, 0, 440);
        EXPECT_GE(expected.size(), 10u) << "page " << page + 1 << " has its words on the software display";
        EXPECT_EQ(missing_lines(expected, shown), Lines{}) << "page " << page + 1 << ": rows without words";
    }
}

// The Runner's Report on both displays: each side's controllers and the difficulty are written as brightly
// as the menu's entries, not greyed as if they could not be had.
TEST(HardwareRoad, TheRunnersReportWritesControllersAndDifficultyLikeItsEntries) {
    Script s;
    into_the_runners_report(s);
    const int shot = s.shot();
    s.close();
    const std::string script = s.text();
    for (const char* arguments : {"/3d /nm", "/nm"}) {
        SCOPED_TRACE(arguments);
        const ShotRun run = run_with_shots(arguments, script);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const Picture& picture = shot_at(run, shot);
        ASSERT_EQ(picture.width, uint32_t(WIDTH));
        // The brightest ink of a box: its letters' colour.
        const auto ink = [&](Box box) {
            int best = 0;
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x) {
                    const uint32_t p = picture.at(uint32_t(x), uint32_t(y));
                    best = std::max(best, channel(p, 16) + channel(p, 8) + channel(p, 0));
                }
            return best;
        };
        const int entry = ink({250, 333, 360, 353}); // Exit Game
        EXPECT_GT(entry, 600);
        for (const auto& [box, what] :
             std::vector<std::pair<Box, const char*>>{{{490, 114, 610, 134}, "the home side's Computer"},
                                                      {{520, 280, 620, 300}, "the away side's Computer"},
                                                      {{185, 374, 370, 394}, "the difficulty"}})
            EXPECT_GE(ink(box), entry * 9 / 10) << what;
    }
}

// Each file-browser screen on the 3D display shows its own picture with its panels: Save Replay and the
// Exit Match question from the Runner's Report, then Load Game, View Replay's Load Replay, Delete Files
// and a season's Save Game. The pop-ups over the words of a screen (the saved replay's notice over the
// browser's list, the exit question over the menu) hide them as the software display's do.
TEST(HardwareRoad, FileBrowserScreensShowTheirPicturesAndPopUpsHideTheWordsBeneath) {
    Script s;
    into_the_runners_report(s);
    const int menu = s.shot();
    s.click(305, 182, 4000); // Save Replay
    const int save_replay = s.shot();
    s.click(130, 460, 3000); // OK: "Replay Saved Successfully"
    const int saved = s.shot();
    s.key(KEY_RETURN, 3000);
    s.click(305, 343, 3000); // Exit Game: "Exit Match?"
    const int exit_question = s.shot();
    s.key(KEY_RETURN, 8000); // yes: the title
    s.click(180, 458);       // Menus
    s.click(320, 178);       // Play
    s.click(318, 317, 4000); // Load Game
    const int load_game = s.shot();
    s.click(70, 460, 4000); // back: the title
    s.click(180, 458);
    s.click(320, 178);
    s.click(318, 377, 4000); // View Replay
    const int load_replay = s.shot();
    s.click(70, 460, 4000);  // back: the game types
    s.click(70, 460, 4000);  // back: the welcome screen
    s.click(320, 270);       // Configuration
    s.click(320, 376, 4000); // Delete Files
    const int delete_files = s.shot();
    s.click(70, 460, 4000);  // back
    s.click(70, 460, 4000);  // back to the welcome screen
    s.click(320, 178);       // Play
    s.click(320, 138);       // Competition
    s.click(320, 227);       // Premiership
    s.click(135, 461, 5000); // OK: the round
    s.click(260, 448);       // Menu
    s.click(305, 126, 4000); // Save Game
    const int save_game = s.shot();
    s.close();
    const ShotRun run = run_with_shots("/3d /nm", s.text());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const auto& [at, picture] : std::vector<std::pair<int, std::string>>{{save_replay, "save replay"},
                                                                              {load_game, "load game"},
                                                                              {load_replay, "Load replay"},
                                                                              {delete_files, "load game"},
                                                                              {save_game, "save game"}})
        EXPECT_GT(share_of_picture(shot_at(run, at), hw_picture(picture)), 0.8)
            << "the shot at " << at << ", " << picture;

    // In from the boxes' edges, as they stand on the 640 x 480 screen.
    const Beneath notice = words_beneath(shot_at(run, save_replay), shot_at(run, saved),
                                         hw_picture("save replay"), {147, 181, 486, 295});
    EXPECT_GT(notice.words, 100) << "the notice lies over the browser's words";
    EXPECT_EQ(notice.through, 0);
    const Beneath question =
        words_beneath(shot_at(run, menu), shot_at(run, exit_question),
                      hw_picture("In game menu with difficulty setting"), {246, 193, 396, 283});
    EXPECT_GT(question.words, 100) << "the question lies over the menu's words";
    EXPECT_EQ(question.through, 0);
}

namespace {

// The viewer's panel where it opens, and where the drag below takes it.
constexpr Box PANEL_AT_START{50, 50, 238, 108};
constexpr Box PANEL_DRAGGED{350, 300, 538, 358};

// The share of a box's pixels alike in two shots (the second's box moved by the offset).
double share_alike(const Picture& a, const Picture& b, Box box, int dx, int dy) {
    if (a.width != WIDTH || b.width != WIDTH)
        return -1;
    int alike = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            alike += distance(a.at(uint32_t(x), uint32_t(y)), b.at(uint32_t(x + dx), uint32_t(y + dy))) <= 8
                         ? 1
                         : 0;
    return double(alike) / double((box.right - box.left) * (box.bottom - box.top));
}

// Two shots of the stopped viewer, before and after its panel is dragged by its background.
std::pair<int, int> shots_around_a_drag(Script& s) {
    const int before = s.shot();
    s.drag(55, 80, 355, 330);
    return {before, s.shot()};
}

} // namespace

// The replay viewer on the 3D display shows its video-recorder panel, opened with R in play and with View
// Replay on a file saved from that match: dragged away, the panel takes its look with it and leaves the
// pitch where it stood.
TEST(HardwareRoad, TheReplayViewerShowsItsPanelFromPlayAndFromASavedReplay) {
    constexpr int KEY_R = 19;
    Script s;
    s.key(KEY_RETURN, 24000);
    s.key(KEY_R, 4000);
    const auto in_play = shots_around_a_drag(s);
    s.key(KEY_ESCAPE, 4000);
    s.key(KEY_ESCAPE, 5000); // the Runner's Report
    s.click(305, 182, 4000); // Save Replay
    s.click(130, 460, 3000); // OK
    s.key(KEY_RETURN, 3000);
    s.click(305, 343, 3000); // Exit Game
    s.key(KEY_RETURN, 8000); // yes: the title
    s.click(180, 458);       // Menus
    s.click(320, 178);       // Play
    s.click(318, 377, 4000); // View Replay
    s.click(100, 190, 3000); // Replay000.replay
    s.key(KEY_RETURN, 4000); // "Replay Loaded Successfully"
    const auto from_file = shots_around_a_drag(s);
    s.key(KEY_ESCAPE, 4000);
    s.close();
    const ShotRun run = run_with_shots("/3d /nm", s.text());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(std::count(run.trace.begin(), run.trace.end(), "begin_replay_view"), 2);
    for (const auto& [before, after] : {in_play, from_file}) {
        const Picture& a = shot_at(run, before);
        const Picture& b = shot_at(run, after);
        EXPECT_GT(share_alike(a, b, PANEL_AT_START, PANEL_DRAGGED.left - PANEL_AT_START.left,
                              PANEL_DRAGGED.top - PANEL_AT_START.top),
                  0.9)
            << "the panel at " << before << " moved whole";
        EXPECT_LT(share_alike(a, b, PANEL_AT_START, 0, 0), 0.5)
            << "the panel at " << before << " left its place";
    }
}

// View Replay on the 3D display: the saved replay loads behind the 3D loading picture, held for its
// hundred frames (over a second and a half), not behind the software display's picture, which the 3D
// display never shows.
TEST(HardwareRoad, AViewedReplayLoadsBehindTheHardwareLoadingPicture) {
    orbtest::TempDir scratch;
    // A replay of three standing frames: version 204, clubs 0 and 1; each frame its size, phase 1 and no
    // official, carrier or kicker.
    std::string frame(1740, '\0');
    frame[8] = static_cast<char>(1740 & 255);
    frame[9] = static_cast<char>(1740 >> 8);
    frame[1732] = 1;
    frame[1736] = frame[1737] = frame[1739] = static_cast<char>(255);
    std::string file = {'\xCC', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        file += frame;
    scratch.write("orb99/orb99/data/Replay000.replay", file);
    // Menus, Play, View Replay, the file, the message's Return; a shot every 100 ms from there.
    std::string script = "3000 pointer 180 458\n3100 button 0 down\n3250 button 0 up\n"
                         "6000 pointer 320 178\n6100 button 0 down\n6250 button 0 up\n"
                         "9000 pointer 320 378\n9100 button 0 down\n9250 button 0 up\n"
                         "12000 pointer 120 196\n12100 button 0 down\n12250 button 0 up\n"
                         "14000 key 28 down\n14150 key 28 up\n";
    for (int at = 14200; at <= 17200; at += 100)
        script += std::to_string(at) + " shot\n";
    script += "19000 key 1 down\n19150 key 1 up\n23000 close\n";
    const std::string input = scratch.write("replay.txt", script);
    const std::string trace_path = scratch.path() + "/trace";
    const auto result =
        orbtest::run_process(orbtest::built_program("orb99"), {"/3d", "/nm"},
                             orbtest::headless_program_environment(scratch, input, trace_path));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> trace = lines_of(orbtest::read_file(trace_path));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "show_sw_loading_screen"), 0);
    const auto loading = std::find(trace.begin(), trace.end(), "show_hw_loading_screen");
    const auto viewing = std::find(trace.begin(), trace.end(), "begin_replay_view");
    ASSERT_NE(viewing, trace.end());
    ASSERT_LT(loading - trace.begin(), viewing - trace.begin()) << "no 3D loading picture before the viewer";
    std::vector<std::string> pictures;
    for (auto line = loading; line != viewing; ++line)
        if (line->rfind("frame at ", 0) == 0)
            pictures.push_back(line->substr(line->rfind(' ') + 1));
    EXPECT_GE(pictures.size(), 15u) << "the loading picture stood for under 1.5 s";
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), pictures.empty() ? "" : pictures.front()),
              static_cast<long>(pictures.size()))
        << "one still picture";
}
