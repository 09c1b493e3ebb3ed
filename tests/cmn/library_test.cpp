#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cmn/library_support.h"
#include "support/png.h"
#include "support/support.h"
#include "win/convert.h"

namespace {

using namespace libtest;
using namespace orb::cmn;
namespace win = orb::win;

std::vector<int32_t> steps;
void note_step(int32_t step) {
    steps.push_back(step);
}

std::vector<int32_t> full_steps() {
    std::vector<int32_t> all = {1, 2, 3};
    for (int32_t s = 401; s <= 419; ++s)
        all.push_back(s);
    return all;
}

TEST_F(Library, StartsInItsOrderAndASecondCallRepeatsTheLaterSteps) {
    steps.clear();
    setstartstephook(note_step);
    ASSERT_EQ(memclassexists(0), 0);
    start();
    EXPECT_EQ(steps, full_steps());
    EXPECT_NE(mempool(), nullptr); // made, as none existed
    EXPECT_EQ(win::timerrate(), 100);
    EXPECT_EQ(mousepresent(), 1);
    EXPECT_EQ(std::string(std::getenv("SST_GAMMA")), "1.0");
    EXPECT_EQ(std::string(std::getenv("FX_GLIDE_NO_SPLASH")), "1");
    EXPECT_EQ(std::string(std::getenv("SST_VIDEO_24BPP")), "");
    EXPECT_EQ(host::key_toggled(host::VK_NUMLOCK), false);
    EXPECT_EQ(getkeyreader(), readkey);
    EXPECT_EQ(abortmemreport.load(), memreportdefault);
    EXPECT_NE(win::defaultfont(), nullptr);
    EXPECT_EQ(win::view3d().centrex, 320);
    EXPECT_EQ(win::view3d().centrey, 240);
    EXPECT_EQ(win::view3d().originx, 0);
    EXPECT_EQ(win::view3d().originy, 0);
    EXPECT_EQ(remapscan(112), 112); // a US keyboard: no remap

    // Again: neither the environment nor the display is asked for, the rest runs once more.
    setenv("SST_GAMMA", "kept", 1);
    void* pool = mempool();
    steps.clear();
    initlibrary();
    EXPECT_EQ(steps, full_steps());
    EXPECT_EQ(std::string(std::getenv("SST_GAMMA")), "kept");
    EXPECT_EQ(mempool(), pool);
    EXPECT_TRUE(reports().empty());
}

TEST_F(Library, AnExistingPoolIsKeptAndAFailedDisplayEndsAfterTheRequest) {
    std::vector<uint8_t> own(4 << 20);
    ASSERT_NE(createmempool(own.data(), static_cast<uint32_t>(own.size())), 0u);
    steps.clear();
    setstartstephook(note_step);
    host::fail_next_call(host::DisplayCall::CreateDisplay);
    libraryconfig().width = 640;
    libraryconfig().height = 480;
    libraryconfig().depth = 16;
    initlibrary();
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(libraryconfig().displayready, 0);
    EXPECT_EQ(mempool(), nullptr); // no pool of its own was made
    EXPECT_EQ(mousepresent(), 0);
    clearmemclasses();
}

TEST_F(Library, OptionsOfTheStart) {
    // The mouse is left alone when it is already there, and a Japanese keyboard gets its remap.
    libraryconfig().mousepresent = 1;
    libraryconfig().timerrate = 50;
    host::set_keyboard_type(7, 0x0D01);
    start();
    EXPECT_EQ(mousepresent(), 0);
    EXPECT_EQ(win::timerrate(), 50);
    EXPECT_EQ(remapscan(112), 42);
}

TEST_F(Library, TheRemapNeedsAType7KeyboardOfTheListedSubtypes) {
    const struct {
        int32_t type, subtype, installed;
    } cases[] = {{4, 0, 0}, {7, 0x0D00, 0}, {7, 0x0D01, 1}, {7, 0x0D04, 1}, {7, 0x0D05, 0}, {6, 0x0D02, 0}};
    for (const auto& c : cases) {
        resetkeyboard();
        host::set_keyboard_type(c.type, c.subtype);
        EXPECT_EQ(initjapanesekeys(), c.installed) << c.type << " " << c.subtype;
        EXPECT_EQ(remapscan(112), c.installed != 0 ? 42 : 112);
    }
}

TEST_F(Library, MouseLimitsClampAndMoveTheCursor) {
    start();
    int32_t x0, y0, x1, y1;
    getmouselimits(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, 640);
    EXPECT_EQ(y1, 480);
    host::HeadlessBackend* backend = host::headless_backend();

    setmouse(700, -5);
    int32_t buttons, x, y;
    getmouse(&buttons, &x, &y);
    EXPECT_EQ(x, 640); // the maximum is inclusive
    EXPECT_EQ(y, 0);
    EXPECT_EQ(mousex, 640);
    const int32_t moves = backend->cursor_move_count();
    EXPECT_GT(moves, 0);

    static int32_t hooked = -1;
    hooked = -1;
    mousehooks().button = [](int32_t b) { hooked = b; };
    mouseevent(100, 200, 0, 0); // inside: the cursor stays where the person put it
    EXPECT_EQ(backend->cursor_move_count(), moves);
    getmouse(nullptr, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(hooked, -1);
    mouseevent(900, 600, 1, 1); // outside: clamped, the cursor follows, the hook hears the button
    getmouse(&buttons, &x, &y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(backend->cursor_move_count(), moves + 1);
    EXPECT_EQ(hooked, 1);

    setmouselimits(10, 10, 50, 50); // the position is clamped to new limits at once
    getmouse(nullptr, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);

    hidemouse();
    EXPECT_EQ(mousevisibility(), -1);
    showmouse();
    EXPECT_EQ(mousevisibility(), 0);
}

TEST_F(Library, LockKeysArePressedOnlyWhenTheirToggleDiffers) {
    start();
    EXPECT_FALSE(host::key_toggled(host::VK_NUMLOCK)); // off after start-up
    setlockkey(1, 1);
    EXPECT_TRUE(host::key_toggled(host::VK_NUMLOCK));
    setlockkey(1, 1); // a second press would turn it off again
    EXPECT_TRUE(host::key_toggled(host::VK_NUMLOCK));
    numlockoff();
    EXPECT_FALSE(host::key_toggled(host::VK_NUMLOCK));
    setlockkey(2, 1);
    EXPECT_TRUE(host::key_toggled(host::VK_SCROLL));
    EXPECT_FALSE(host::key_toggled(host::VK_CAPITAL));
}

TEST_F(Library, WaitsForKeys) {
    start();
    flushkeys();
    // A time-out after the ticks asked for.
    int32_t before = win::gettime();
    EXPECT_EQ(waitkey(5), 0u);
    EXPECT_GE(win::elapsedtime(before), 5);
    // A loaded machine can wake the wait a few ticks late; a wait many times too long is still caught.
    EXPECT_LE(win::elapsedtime(before), 15);
    // keyticks ends at the alarm.
    win::setalarm(3);
    EXPECT_EQ(keyticks(), 0u);
    EXPECT_NE(win::alarmreached(), 0);
    // A key typed during the wait.
    press(30, KEY_Q);
    EXPECT_EQ(waitkey(100), static_cast<uint32_t>('q'));
    // flushkeys empties the ring.
    win::pushkeyring('a', 30, 0, 3);
    flushkeys();
    EXPECT_EQ(readkeycode(), 0u);
    // inkey with the display locked is a fault of its caller.
    ASSERT_NE(win::activatedisplaywindow(), 0);
    win::pushkeyring('a', 30, 0, 1);
    inkey();
    win::deactivatewindow();
    ASSERT_FALSE(reports().empty());
    EXPECT_NE(reports().back().find("inkey - DO NOT CALL WITH SURFACE LOCKED"), std::string::npos);
}

// The box of the exit prompt: 160x24 at the screen's centre.
constexpr int32_t BOX_X = 320 - 80, BOX_Y = 240 - 8;

TEST_F(Library, CtrlXShowsTheExitPromptAndNoPutsTheScreenBack) {
    start();
    draw_scene();
    const std::vector<uint8_t> before = screen();
    std::vector<uint8_t> during;
    press(50, KEY_X, {CTRL});
    at(400, [&] { during = screen(); });
    press(500, KEY_N);
    press(800, KEY_Q);
    EXPECT_EQ(inkey(), static_cast<uint32_t>('q'));
    ASSERT_FALSE(during.empty());
    const uint32_t black = screen_colour(0xFF000000), red = screen_colour(0xFFAA0000);
    EXPECT_EQ(pixel(during, BOX_X, BOX_Y), black);
    EXPECT_EQ(pixel(during, BOX_X + 159, BOX_Y + 23), black);
    EXPECT_EQ(pixel(during, BOX_X + 4, BOX_Y + 4), red);
    EXPECT_EQ(pixel(during, BOX_X + 155, BOX_Y + 20), red);
    EXPECT_EQ(pixel(during, BOX_X - 1, BOX_Y), pixel(before, BOX_X - 1, BOX_Y));
    // White text inside the outline.
    int32_t white = 0;
    for (int32_t y = BOX_Y + 5; y < BOX_Y + 20; ++y)
        for (int32_t x = BOX_X + 5; x < BOX_X + 155; ++x)
            white += pixel(during, x, y) == screen_colour(0xFFFFFFFF);
    EXPECT_GT(white, 40);
    EXPECT_EQ(screen(), before); // pixel for pixel
    EXPECT_TRUE(reports().empty());
}

TEST_F(Library, CtrlPPausesUntilAKey) {
    start();
    draw_scene();
    const std::vector<uint8_t> before = screen();
    std::vector<uint8_t> paused, later;
    press(50, KEY_P, {CTRL});
    at(400, [&] { paused = screen(); });
    at(3000, [&] { later = screen(); });
    press(4000, KEY_Q); // the key that resumes is the prompt's own
    press(4500, ESC);
    const int32_t started = win::gettime();
    EXPECT_EQ(inkey(), 27u);
    EXPECT_GE(win::elapsedtime(started), 400);
    ASSERT_FALSE(paused.empty());
    EXPECT_EQ(paused, later); // still shown seconds later
    EXPECT_EQ(pixel(paused, 320 - 144, 240 - 8), screen_colour(0xFF000000));
    EXPECT_EQ(pixel(paused, 320 - 144 + 4, 240 - 8 + 4), screen_colour(0xFFAA0000));
    EXPECT_NE(paused, before);
    EXPECT_EQ(screen(), before);
}

// The prompts answer the mouse as well as keys: the left button is yes, another button of the mask no,
// buttons outside it are passed over, a button held as the prompt opens counts only once let go, and a
// click that comes and goes between two looks at the buttons still counts. Each case ends, should its
// click be missed, with the key of the other answer, so that a lost click fails instead of waiting on.
TEST_F(Library, PromptsAnswerTheMouse) {
    start();
    draw_scene();
    const std::vector<uint8_t> before = screen();
    auto click = [](uint32_t ms, int button, uint32_t held) {
        at(ms, [button] { host::inject_mouse_button(button, true, 330, 244); });
        at(ms + held, [button] { host::inject_mouse_button(button, false, 330, 244); });
    };
    constexpr uint32_t OTHER_ANSWER_AT = 3000;
    const struct {
        const char* name;
        int32_t mask;
        bool held;                // the left button is down as the prompt opens, let go at 300 ms
        std::vector<int> buttons; // clicked at 200, 600, ... ms
        uint32_t click_ms;        // how long each click holds its button
        bool key_n;               // "n" pressed at 1000 ms
        int32_t answer;
        uint32_t at_least; // when the input that answers comes, ms after the prompt opened
    } cases[] = {
        {"left: yes", 7, false, {0}, 150, false, 1, 200},
        {"right: no", 7, false, {1}, 150, false, 0, 200},
        {"middle: no", 7, false, {2}, 150, false, 0, 200},
        {"outside the mask: passed over", 1, false, {1, 2}, 150, true, 0, 1000},
        {"held as it opens: the next press", 7, true, {-1, 0}, 150, false, 1, 600},
        {"a click between two looks: yes", 7, false, {0}, 0, false, 1, 200},
        {"a click between two looks: no", 7, false, {1}, 0, false, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before anything is scripted: the script's times count from a moment no earlier.
        const uint32_t opened = host::clock_ms();
        if (c.held) {
            host::inject_mouse_button(0, true, 330, 244);
            ASSERT_TRUE(sync());
            at(300, [] { host::inject_mouse_button(0, false, 330, 244); });
        }
        for (size_t i = 0; i < c.buttons.size(); ++i)
            if (c.buttons[i] >= 0)
                click(200 + 400 * static_cast<uint32_t>(i), c.buttons[i], c.click_ms);
        if (c.key_n)
            press(1000, KEY_N);
        press(OTHER_ANSWER_AT, c.answer != 0 ? KEY_N : KEY_Y);
        EXPECT_EQ(prompt("Exit (Y/N)", BOX_X, BOX_Y, 160, 24, c.mask), c.answer);
        EXPECT_GE(host::clock_ms() - opened, c.at_least);
        EXPECT_EQ(screen(), before); // the box taken away
        // Let whatever was scripted come to pass before the next case.
        while (static_cast<int32_t>(host::clock_ms() - (opened + OTHER_ANSWER_AT + 500)) < 0)
            libwaitpass();
        flushkeys();
    }
}

struct Tga {
    std::vector<uint8_t> bytes;
    uint32_t u16(size_t at) const { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); }
};

Tga read_tga(const std::string& path) {
    const std::string text = orbtest::read_file(path);
    return Tga{std::vector<uint8_t>(text.begin(), text.end())};
}

TEST_F(Library, CtrlVSavesTheScreenAsSnapTga16) {
    start();
    draw_scene();
    const std::vector<uint8_t> before = screen();
    // The status line's time on the screen, sampled every 2 ms.
    const uint32_t black = screen_colour(0xFF000000);
    int32_t first_tick = -1, last_tick = -1;
    for (uint32_t t = 40; t < 400; t += 2)
        at(t, [&] {
            if (pixel(screen(), 0, 470) == black) {
                last_tick = win::gettime();
                first_tick = first_tick < 0 ? last_tick : first_tick;
            }
        });
    press(50, KEY_V, {CTRL});
    press(600, ESC);
    EXPECT_EQ(inkey(), 27u);
    const Tga tga = read_tga(user_path("snap.tga"));
    ASSERT_EQ(tga.bytes.size(), 614418u);
    EXPECT_EQ(tga.bytes[1], 0);
    EXPECT_EQ(tga.bytes[2], 2);
    EXPECT_EQ(tga.u16(12), 640u);
    EXPECT_EQ(tga.u16(14), 480u);
    EXPECT_EQ(tga.bytes[16], 16);
    EXPECT_EQ(tga.bytes[17], 0x20);
    // Pixels in the file's 5-5-5 form.
    for (const auto& [x, y] : {std::pair{0, 0}, {100, 100}, {300, 220}, {639, 479}}) {
        const uint32_t p = pixel(before, x, y);
        const uint32_t expected = ((p >> 11) & 0x1F) << 10 | ((p >> 6) & 0x1F) << 5 | (p & 0x1F);
        EXPECT_EQ(tga.u16(18 + (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 2), expected)
            << x << "," << y;
    }
    // The status line over the bottom rows for 4 ticks, then the screen as it was.
    EXPECT_NE(pixel(before, 0, 470), black);
    // Seen from the tick it started in until four ticks have passed (the samples fall between ticks). On a
    // loaded machine a sample or the line's removal may come a tick or two late, so only a line gone at
    // once or kept far too long fails.
    ASSERT_GE(first_tick, 0);
    EXPECT_GE(last_tick - first_tick, 2);
    EXPECT_LE(last_tick - first_tick, 6);
    EXPECT_EQ(screen(), before);
}

TEST_F(Library, CaptureOfAn8BitScreenCarriesThePalette) {
    start(8);
    draw_scene();
    const std::vector<uint8_t> before = screen();
    capturescreen();
    const Tga tga = read_tga(user_path("snap.tga"));
    ASSERT_EQ(tga.bytes.size(), 307986u);
    EXPECT_EQ(tga.bytes[1], 1);
    EXPECT_EQ(tga.bytes[2], 1);
    EXPECT_EQ(tga.u16(5), 256u);
    EXPECT_EQ(tga.bytes[7], 24);
    EXPECT_EQ(tga.bytes[16], 8);
    const uint32_t entry = win::libpalettecolour(pixel(before, 100, 100, 8));
    const size_t at = 18 + pixel(before, 100, 100, 8) * 3;
    EXPECT_EQ(tga.bytes[at], entry & 0xFF);
    EXPECT_EQ(tga.bytes[at + 2], (entry >> 16) & 0xFF);
    EXPECT_EQ(tga.bytes[18 + 768 + 100 * 640 + 100], pixel(before, 100, 100, 8));
    // A clip narrows the capture and sets its origin.
    setclip(10, 20, 110, 70);
    ASSERT_EQ(savescreen(userfile("clip.tga").c_str()), 1);
    const Tga clip = read_tga(user_path("clip.tga"));
    EXPECT_EQ(clip.bytes.size(), 100u * 50u + 18u + 768u);
    EXPECT_EQ(clip.u16(8), 10u);
    EXPECT_EQ(clip.u16(10), 480u - 70u);
    EXPECT_EQ(clip.bytes[18 + 768], pixel(before, 10, 20, 8));
}

TEST_F(Library, CtrlDAndCtrlEOpenTheViewerAndCtrlWSwitchesToAWindow) {
    start();
    draw_scene();
    const std::vector<uint8_t> before = screen();
    std::vector<uint8_t> viewer;
    std::string console;
    press(50, KEY_D, {CTRL});
    at(400, [&] { viewer = screen(); });
    press(500, ESC); // leaves the viewer
    press(900, KEY_E, {CTRL});
    at(1200, [&] { console = monotext(); });
    press(1300, ESC);
    press(1700, KEY_Q);
    EXPECT_EQ(inkey(), static_cast<uint32_t>('q'));
    ASSERT_FALSE(viewer.empty());
    EXPECT_NE(viewer, before);
    EXPECT_EQ(screen(), before);
    EXPECT_NE(console.find("Mem Blocks="), std::string::npos);
    EXPECT_NE(console.find("RAM LOW"), std::string::npos);

    const uint32_t flags = win::displayrequest().flags;
    press(50, KEY_W, {CTRL});
    press(400, KEY_Q);
    EXPECT_EQ(inkey(), static_cast<uint32_t>('q'));
    EXPECT_EQ(win::displayrequest().flags & win::DF_FULLSCREEN,
              (flags ^ win::DF_FULLSCREEN) & win::DF_FULLSCREEN);
    EXPECT_EQ(win::graphicsstate(), win::GRAPHICS_UP);
    press(50, KEY_W, {CTRL});
    press(400, KEY_Q);
    EXPECT_EQ(inkey(), static_cast<uint32_t>('q'));
    EXPECT_EQ(win::displayrequest().flags & win::DF_FULLSCREEN, flags & win::DF_FULLSCREEN);
    EXPECT_TRUE(reports().empty());
}

// A screen as a person would see it behind the library's aids: a ground under an evening sky.
void draw_ground() {
    win::WindowState windows;
    win::savewindowstate(&windows);
    ASSERT_NE(win::activatedisplaywindow(), 0);
    for (int32_t y = 0; y < 480; ++y) {
        const uint32_t t = static_cast<uint32_t>(y * 255 / 479);
        const uint32_t sky = 0xFF000000u | (0x20 + t / 6) << 16 | (0x30 + t / 3) << 8 | (0x70 + t / 3);
        win::fillrect(0, y, 640, 1, win::mapcolour(sky));
    }
    // The oval of the ground, in mown stripes, with its centre square and circle.
    for (int32_t y = 200; y < 470; ++y) {
        const double dy = (y - 335) / 135.0;
        const int32_t half = static_cast<int32_t>(300 * std::sqrt(std::max(0.0, 1 - dy * dy)));
        const uint32_t grass = (y / 18) % 2 != 0 ? 0xFF3C8C3Cu : 0xFF347A34u;
        win::fillrect(320 - half, y, 2 * half, 1, win::mapcolour(grass));
    }
    win::drawbox(270, 290, 370, 380, win::mapcolour(0xFFF0F0F0));
    for (int32_t a = 0; a < 360; ++a) {
        const double r = a * 3.14159265 / 180;
        win::writepixel(320 + static_cast<int32_t>(22 * std::cos(r)),
                        335 + static_cast<int32_t>(22 * std::sin(r)), win::mapcolour(0xFFF0F0F0));
    }
    win::textcolour(win::mapcolour(0xFFFFF0C0), win::mapcolour(0xFF000000));
    win::fortextat("Round 7  -  Harbour Hawks v Plains Magpies", 152, 40);
    win::restorewindowstate(&windows);
}

void write_screenshot(const std::string& name, const std::vector<uint32_t>& rgb) {
    const std::string folder = orbtest::bin_dir() + "/screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(orbtest::write_png(folder + "/" + name, 640, 480, rgb));
}

TEST_F(Library, ScreenshotsOfThePromptAndTheViewer) {
    start();
    draw_ground();
    for (const char* name : {"PITCH", "PLAYERS", "CROWD", "SOUNDS"})
        reservememadr(name, 4000 + static_cast<int32_t>(std::strlen(name)) * 1500, 0);
    std::vector<uint32_t> prompt_shot, viewer_shot;
    press(50, KEY_X, {CTRL});
    at(400, [&] { prompt_shot = screen_rgb(); });
    press(500, KEY_N);
    press(800, KEY_D, {CTRL});
    at(1300, [&] { viewer_shot = screen_rgb(); });
    press(1400, ESC);
    press(1800, KEY_Q);
    EXPECT_EQ(inkey(), static_cast<uint32_t>('q'));
    ASSERT_EQ(prompt_shot.size(), 640u * 480u);
    ASSERT_EQ(viewer_shot.size(), 640u * 480u);
    write_screenshot("library_prompt.png", prompt_shot);
    write_screenshot("library_memmap.png", viewer_shot);
}

// The exits end the process: run in the probe.
TEST(LibraryProbe, ExitPromptYesAndCtrlEscEndThroughTheExitList) {
    orbtest::TempDir scratch;
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"Ctrl+X then y", "5000 key 29 down\n5050 key 45 down\n5200 key 45 up\n5250 key 29 up\n"
                          "6000 key 21 down\n6150 key 21 up\n"},
        {"Ctrl+Esc", "5000 key 29 down\n5050 key 1 down\n5200 key 1 up\n5250 key 29 up\n"},
    };
    for (const auto& c : cases) {
        const std::string script = scratch.write("keys.txt", c.script + "9000 key 1 down\n9100 key 1 up\n");
        auto environment = orbtest::headless_program_environment(scratch, script);
        const orbtest::ProcessResult result =
            orbtest::run_process(orbtest::built_program("library_probe"), {"start"}, environment, 60000);
        EXPECT_EQ(result.exit_code, 0) << c.name << result.err;
        EXPECT_NE(result.out.find("library started"), std::string::npos) << c.name;
        EXPECT_NE(result.out.find("exit list ran"), std::string::npos) << c.name;
    }
}

// Keys pressed before the library first reads them wait in the ring and come out in order, each with
// the Ctrl it was pressed with, whatever is held when they are read.
TEST(LibraryProbe, EarlyKeysKeepTheirModifiers) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write(
        "keys.txt", "300 key 30 down\n450 key 30 up\n"                                     // a
                    "500 key 29 down\n530 key 48 down\n680 key 48 up\n730 key 29 up\n"     // Ctrl+B
                    "900 key 29 down\n930 key 30 down\n1080 key 30 up\n1130 key 29 up\n"   // Ctrl+A
                    "1200 key 29 down\n1230 key 31 down\n1380 key 31 up\n1700 key 29 up\n" // Ctrl+S
                    "1400 key 31 down\n1550 key 31 up\n" // Ctrl+S, Ctrl still down
                    "1800 key 31 down\n1950 key 31 up\n" // s
                    "4000 key 1 down\n4150 key 1 up\n");
    auto environment = orbtest::headless_program_environment(scratch, script);
    const orbtest::ProcessResult result =
        orbtest::run_process(orbtest::built_program("library_probe"), {"start"}, environment, 60000);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> keys;
    for (const std::string& line : orbtest::lines_of(result.out))
        if (line.rfind("key ", 0) == 0)
            keys.push_back(line);
    EXPECT_EQ(keys, (std::vector<std::string>{"key 0061", "key 0002", "key 0001", "key 0013", "key 0013",
                                              "key 0073"}));
}

// The memory map's P writes its dump even when no file has been touched yet: the file system's thread,
// started by the first file call, must not find the screen locked by the viewer.
TEST(LibraryProbe, TheMemoryMapDumpsBeforeAnyOtherFileCall) {
    orbtest::TempDir scratch;
    const std::string script =
        scratch.write("keys.txt", "3000 key 29 down\n3050 key 32 down\n3200 key 32 up\n"
                                  "3250 key 29 up\n4000 key 25 down\n4150 key 25 up\n"
                                  "5000 key 1 down\n5150 key 1 up\n"
                                  "6000 key 1 down\n6150 key 1 up\n");
    auto environment = orbtest::headless_program_environment(scratch, script);
    const orbtest::ProcessResult result =
        orbtest::run_process(orbtest::built_program("library_probe"), {"start"}, environment, 60000);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.err.find("UNLOCK DDRAW SURFACE"), std::string::npos) << result.err;
    const std::string dump = orbtest::read_file(scratch.path() + "/orb99/MEMMAP00.TXT");
    EXPECT_EQ(dump.rfind("Total memory = ", 0), 0u) << dump.substr(0, 80);
    EXPECT_NE(dump.find("IDX NAME"), std::string::npos);
}

// Ctrl+W makes the display again, in a window (at the desktop's depth) and back to full screen; the
// library's screen comes back as it was each time, not black, as a prompt opened and closed afterwards
// shows.
TEST(LibraryProbe, TheScreenComesBackAfterCtrlW) {
    orbtest::TempDir scratch;
    const std::string script =
        scratch.write("keys.txt", "2900 shot\n"
                                  "3000 key 29 down\n3050 key 17 down\n3200 key 17 up\n3250 key 29 up\n"
                                  "4000 key 29 down\n4050 key 17 down\n4200 key 17 up\n4250 key 29 up\n"
                                  "5000 key 29 down\n5050 key 45 down\n5200 key 45 up\n5250 key 29 up\n"
                                  "6000 key 49 down\n6150 key 49 up\n7500 shot\n"
                                  "8000 key 1 down\n8150 key 1 up\n");
    const std::string trace = scratch.path() + "/trace.txt";
    auto environment = orbtest::headless_program_environment(scratch, script, trace);
    const orbtest::ProcessResult result =
        orbtest::run_process(orbtest::built_program("library_probe"), {"start"}, environment, 60000);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    std::vector<std::string> frames;
    std::istringstream lines(orbtest::read_file(trace));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("frame at ", 0) == 0)
            frames.push_back(line.substr(line.rfind(' ') + 1));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frames[0]);
}

TEST(LibraryProbe, TheDebugSwitchShowsTheConsoleOnStandardError) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("keys.txt", "5000 key 1 down\n5100 key 1 up\n");
    auto environment = orbtest::headless_program_environment(scratch, script);
    for (const bool debug : {true, false}) {
        std::vector<std::string> arguments = {"start"};
        if (debug)
            arguments.push_back("/d");
        const orbtest::ProcessResult result =
            orbtest::run_process(orbtest::built_program("library_probe"), arguments, environment, 60000);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err.find("library started") != std::string::npos, debug);
    }
}

} // namespace
