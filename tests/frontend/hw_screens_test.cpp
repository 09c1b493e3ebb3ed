// The screen runner on the headless hardware display, in process over the generated data tree: a menu
// background coming in through its fade, the exit fades, and a pop-up over a screen. Page flips move the
// virtual clock one 1/60 s blank on, so the effects' stopwatches run as on a screen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/data_set.h"
#include "base/heap.h"
#include "frontend/error_popup.h"
#include "frontend/flow.h"
#include "frontend/icons.h"
#include "frontend/screens.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/palette.h"
#include "gfx2d/text_blocks.h"
#include "host/device_list.h"
#include "host/input.h"
#include "host/paths.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_anims.h"
#include "hwdisplay/texture_table.h"
#include "platform/controllers.h"
#include "platform/display_fixture.h"
#include "platform/input.h"
#include "platform/random.h"
#include "screen_fixture.h"
#include "support/png.h"
#include "support/support.h"

namespace {

using namespace orb::frontend;
using namespace orb::base;
namespace hw = orb::hwdisplay;

constexpr const char* BACKGROUND_HW = "front_en\\front_end_gfx\\menu_screens\\hw\\difficulty.tga";
constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
// The page is 16 bits a pixel: a channel read back may stand this far from the 32-bit picture's.
constexpr int32_t PAGE_PRECISION = 8;

int32_t channel(uint32_t pixel, int shift) {
    return int32_t(pixel >> shift & 0xFF);
}
bool close_to(uint32_t a, uint32_t b, int32_t tolerance) {
    for (const int shift : {16, 8, 0})
        if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance)
            return false;
    return true;
}
int64_t brightness(const std::vector<uint32_t>& rgb, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t sum = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t p = rgb[size_t(y) * WIDTH + size_t(x)];
            sum += channel(p, 16) + channel(p, 8) + channel(p, 0);
        }
    return sum;
}

class HwScreens : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        saved_devices = host::device_list_host();
        host::device_list_host() = host::default_device_list(true);
        hw::reset_device_choice();
        hw::reset_texture_table();
        host::set_install_dir(orbtest::bin_dir());
        ASSERT_EQ(bring_up("/3d /nm"), 1);
        orb::app::start_hardware_display();
        ASSERT_NE(hw::get_hw_device(), nullptr);
        orbtest::start_screen_runtime();
        hw::reset_texture_anims();
        start_front_end();
        init_front_end_graphics();
        int32_t w = 0, h = 0;
        background = hw::read_texture_image(BACKGROUND_HW, &w, &h);
        ASSERT_EQ(w, WIDTH);
        ASSERT_EQ(h, HEIGHT);
        for (uint32_t& pixel : background)
            pixel &= 0xFFFFFF;
        blocks_at_start = orb::base::tracked_block_count();
        started = true;
    }

    void TearDown() override {
        if (started) {
            EXPECT_EQ(hw::texture_anims_shown(), 0) << "the screen's effect outlived it";
            EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start) << "blocks left behind";
            hw::destroy_all_texture_anims();
            release_front_end_graphics();
            hw::free_texture_anim_textures();
            orbtest::stop_screen_runtime();
        }
        hw::reset_hw_render_layer();
        hw::reset_texture_table();
        hw::release_card_texture_list();
        hw::reset_hw_camera();
        hw::reset_hw_display();
        hw::reset_device_choice();
        host::device_list_host() = saved_devices;
        orb::base::switches.hardware_mode = 0;
        orb::base::switches.hardware_sprite_mode = 0;
        unsetenv("XDG_CONFIG_HOME");
        DisplayTest::TearDown();
    }

    // A full screen over the menu background, without the pointer.
    static ScreenDef screen(std::vector<ScreenItem>& items) {
        static const char* const names[] = {orb::data_set::BACKGROUND_DIFFICULTY, BACKGROUND_HW};
        ScreenDef def;
        def.name = "hw test";
        def.flags = SCREEN_BACKGROUND;
        def.background_names = names;
        def.item_count = int16_t(items.size());
        def.items = items.data();
        def.focus_item = items.empty() ? nullptr : &items[0];
        def.on_frame = scripted_frame;
        return def;
    }

    // What each frame of the running screen does: on_frame hands the phase and the picture on show (the
    // frame before) to `watch`.
    enum class Phase { FadeIn, Running, Exit };
    struct Script {
        std::function<void(Phase, const std::vector<uint32_t>&)> watch;
        int32_t running_frames = 1; // frames of the running screen before it ends with 99
        int32_t running = 0;
        bool fading_in = true;
    };
    static Script& script() {
        static Script instance;
        return instance;
    }
    static void scripted_frame(ScreenDef*) {
        Script& s = script();
        const std::vector<uint32_t>& shown = headless().capture().rgb;
        if (runner.screen_result != 0) {
            s.watch(Phase::Exit, shown);
            return;
        }
        // The fade-in's frames call on_frame before the runner's loop reads input; the loop's first
        // frame comes once the effect reports its end.
        if (s.fading_in && hw::get_texture_anim_flag() == 0) {
            s.watch(Phase::FadeIn, shown);
            return;
        }
        s.fading_in = false;
        s.watch(Phase::Running, shown);
        if (++s.running >= s.running_frames)
            runner.screen_result = 99;
    }
    void run(ScreenDef& def, int32_t running_frames,
             std::function<void(Phase, const std::vector<uint32_t>&)> watch) {
        script() = Script{};
        script().watch = std::move(watch);
        script().running_frames = running_frames;
        run_screen(&def);
    }

    // How many pixels of a picture differ from the background by more than the page's precision; the
    // first one is named.
    int32_t differences(const std::vector<uint32_t>& rgb, std::string* first) const {
        int32_t count = 0;
        for (size_t i = 0; i < rgb.size() && i < background.size(); ++i)
            if (!close_to(rgb[i], background[i], PAGE_PRECISION)) {
                if (count++ == 0 && first != nullptr) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%zu, %zu): %06x, not %06x", i % WIDTH, i / WIDTH,
                                  rgb[i], background[i]);
                    *first = text;
                }
            }
        return count;
    }

    orbtest::TempDir config;
    host::DeviceListHost saved_devices;
    std::vector<uint32_t> background;
    size_t blocks_at_start = 0;
    bool started = false;
};

// Each fade of the table, picked at the screen's opening: the background comes up through it from dark,
// part shown on the way, and once the fade-in reports its end the page is the picture whole, pixel for
// pixel, its edge rows and columns too.
TEST_F(HwScreens, TheBackgroundShowsThroughItsFadeAndWholeWhenItEnds) {
    std::vector<ScreenItem> none;
    ScreenDef def = screen(none);
    const int64_t whole = brightness(background, 0, 0, WIDTH, HEIGHT);
    for (int32_t entry = 0; entry < orb::data_set::SCREEN_FADES; ++entry) {
        const orb::data_set::ScreenFade& fade = orb::data_set::screen_fades[size_t(entry)];
        // A seed whose first draw picks this entry.
        uint32_t seed = 1;
        for (;; ++seed) {
            orb::platform::seed_random(seed);
            if (orb::platform::random_number() % orb::data_set::SCREEN_FADES == entry)
                break;
        }
        orb::platform::seed_random(seed);
        std::vector<double> shown;
        std::vector<uint32_t> first_running;
        run(def, 1, [&](Phase phase, const std::vector<uint32_t>& rgb) {
            if (phase == Phase::FadeIn)
                shown.push_back(double(brightness(rgb, 0, 0, WIDTH, HEIGHT)) / double(whole));
            if (phase == Phase::Running) {
                EXPECT_EQ(runner.effect_grid, fade.grid) << entry;
                EXPECT_EQ(runner.effect_exit, fade.exit) << entry;
                first_running = rgb;
                runner.effect_exit = 0; // no exit fade: the next entry follows
            }
        });
        ASSERT_GT(shown.size(), 10u) << entry;
        EXPECT_LT(shown.front(), 0.5) << "the fade starts dark, entry " << entry;
        bool part_shown = false;
        for (size_t i = 1; i < shown.size(); ++i) {
            EXPECT_GE(shown[i], shown[i - 1] - 0.01) << "entry " << entry << " frame " << i;
            part_shown = part_shown || (shown[i] > 0.1 && shown[i] < 0.9);
        }
        EXPECT_TRUE(part_shown) << "entry " << entry;
        std::string first;
        ASSERT_EQ(first_running.size(), background.size()) << entry;
        EXPECT_EQ(differences(first_running, &first), 0)
            << "entry " << entry << " (grid " << int(fade.grid) << ", fade " << int(fade.fade_in)
            << ") first at " << first;
    }
}

// The exit fades, restarted on the background when the screen ends: 23 darkens the whole picture
// evenly, 24 darkens its corners one after another from set levels, 25 from random levels at random
// paces; each ends black, and no corner ever brightens on the way.
TEST_F(HwScreens, TheExitFadesDarkenThePictureToBlackFrameByFrame) {
    // Corner quarters of the page: top left, top right, bottom right, bottom left.
    constexpr int32_t PATCH_W = 160, PATCH_H = 120;
    const std::array<std::array<int32_t, 2>, 4> corners = {
        {{0, 0}, {WIDTH - PATCH_W, 0}, {WIDTH - PATCH_W, HEIGHT - PATCH_H}, {0, HEIGHT - PATCH_H}}};
    constexpr double FRAME_MS = 1000.0 / 60.0;
    struct Case {
        int32_t kind;
        // The corners in the order they start to darken (empty: no order), and how long the corner
        // that starts last keeps the picture whole at least.
        std::vector<size_t> order;
        int32_t last_whole_ms;
        int32_t shortest_ms, longest_ms;
        bool even;
    };
    // Kind 24's corners fall from 255, 505, 655 and 405 to 0 in 750 ms: each darkens once it passes 255,
    // the one from 655 after 458 ms.
    const Case cases[] = {
        {23, {}, 0, 700, 800, true}, {24, {0, 3, 1, 2}, 400, 700, 800, false}, {25, {}, 0, 300, 1200, false}};
    std::vector<ScreenItem> none;
    ScreenDef def = screen(none);
    for (const Case& c : cases) {
        orb::platform::seed_random(7);
        std::vector<uint32_t> page;
        std::vector<std::array<double, 4>> levels;
        std::vector<int64_t> totals;
        std::vector<int32_t> unevenly;
        const auto note = [&](const std::vector<uint32_t>& rgb) {
            std::array<double, 4> level{};
            for (size_t k = 0; k < 4; ++k) {
                const int32_t x = corners[k][0], y = corners[k][1];
                level[k] = double(brightness(rgb, x, y, x + PATCH_W, y + PATCH_H)) /
                           double(brightness(page, x, y, x + PATCH_W, y + PATCH_H));
            }
            levels.push_back(level);
            totals.push_back(brightness(rgb, 0, 0, WIDTH, HEIGHT));
            if (!c.even)
                return;
            // One level over the whole page: taken from its bright pixels, where the page's precision
            // matters least, every pixel is the page's darkened by it.
            double shown = 0, whole = 0;
            for (size_t i = 0; i < page.size(); ++i)
                if (channel(page[i], 16) >= 150) {
                    shown += channel(rgb[i], 16);
                    whole += channel(page[i], 16);
                }
            const double fade = whole > 0 ? shown / whole : 0;
            int32_t uneven = 0;
            for (size_t i = 0; i < page.size(); ++i) {
                uint32_t expected = 0;
                for (const int shift : {16, 8, 0})
                    expected |= uint32_t(std::lround(channel(page[i], shift) * fade)) << shift;
                uneven += close_to(rgb[i], expected, 2 * PAGE_PRECISION) ? 0 : 1;
            }
            unevenly.push_back(uneven);
        };
        run(def, 1, [&](Phase phase, const std::vector<uint32_t>& rgb) {
            if (phase == Phase::Running)
                runner.effect_exit = c.kind; // whichever fade the screen was given
            if (phase != Phase::Exit)
                return;
            // The first frame of the exit shows the running screen's last one: the picture whole.
            if (page.empty())
                page = rgb;
            else
                note(rgb);
        });
        ASSERT_FALSE(page.empty()) << "kind " << c.kind << " ran frames of its own";
        note(headless().capture().rgb);
        ASSERT_GT(levels.size(), 2u) << c.kind;
        const double length_ms = double(levels.size() - 1) * FRAME_MS;
        EXPECT_GE(length_ms, c.shortest_ms) << c.kind;
        EXPECT_LE(length_ms, c.longest_ms) << c.kind;
        EXPECT_EQ(totals.back(), 0) << "kind " << c.kind << " ends black";
        EXPECT_GT(levels.front()[0] + levels.front()[1] + levels.front()[2] + levels.front()[3], 3.6)
            << "kind " << c.kind << " starts from the picture whole";
        std::array<int32_t, 4> started = {-1, -1, -1, -1};
        for (size_t f = 0; f < levels.size(); ++f)
            for (size_t k = 0; k < 4; ++k) {
                if (f > 0) {
                    EXPECT_LE(levels[f][k], levels[f - 1][k] + 0.01) << "kind " << c.kind << " frame " << f;
                }
                if (started[k] < 0 && levels[f][k] < 0.95)
                    started[k] = int32_t(double(f) * FRAME_MS);
            }
        for (size_t f = 0; f < unevenly.size(); ++f)
            EXPECT_EQ(unevenly[f], 0) << "kind " << c.kind << " darkens the page evenly, frame " << f;
        for (size_t i = 1; i < c.order.size(); ++i)
            EXPECT_LT(started[c.order[i - 1]], started[c.order[i]]) << "kind " << c.kind << " corner " << i;
        if (!c.order.empty()) {
            EXPECT_GE(started[c.order.back()], c.last_whole_ms) << "kind " << c.kind;
        }
        if (!c.even) {
            EXPECT_FALSE(started[0] == started[1] && started[1] == started[2] && started[2] == started[3])
                << "kind " << c.kind << ": the corners go at their own paces";
        }
    }
}

// A pop-up with a tint over a screen with icons: while it is open the screen beneath shows as it was
// outside the tint, and darkened by the tint inside it; once it closes the page, the focus and the
// icons are as they were before it opened.
TEST_F(HwScreens, APopupLeavesTheScreenBeneathAsItWas) {
    namespace frames = orb::data_set::common_frames;
    const auto sprite = [](int32_t normal, int32_t lit) {
        Icon icon;
        icon.flags = ICON_FOCUSABLE;
        for (int32_t s = 0; s < ICON_STATE_COUNT; ++s) {
            icon.states[s].frames = front_end_graphics.common;
            icon.states[s].frame = uint8_t(s == ICON_FOCUSED ? lit : normal);
        }
        return icon;
    };
    Icon ok = sprite(frames::OK, frames::OK_LIT);
    Icon back = sprite(frames::BACK, frames::BACK_LIT);
    Icon answer = sprite(frames::OK, frames::OK_LIT);
    // One icon under the tint and one beside it.
    std::vector<ScreenItem> items = {{1, &ok, 220, 200, nullptr}, {1, &back, 60, 420, nullptr}};
    std::vector<ScreenItem> popup_items = {{1, &answer, 320, 290, nullptr}};
    ScreenDef def = screen(items);
    static ScreenDef popup;
    popup = ScreenDef{};
    popup.name = "hw popup";
    popup.flags = SCREEN_POPUP;
    popup.item_count = 1;
    popup.items = popup_items.data();
    popup.focus_item = &popup_items[0];
    struct Tint {
        int32_t left = 160, top = 150, right = 480, bottom = 330;
        bool inside(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    } tint;
    static std::vector<uint32_t> open;
    static std::array<int32_t, 4> answer_box;
    static int32_t popup_frames;
    open.clear();
    popup_frames = 0;
    popup.on_frame = [](ScreenDef* self) {
        // The first frame shows the screen beneath; the second, the pop-up's first.
        if (++popup_frames == 2) {
            open = headless().capture().rgb;
            const Icon* icon = self->items[0].live;
            answer_box = {icon->x1, icon->y1, icon->x2, icon->y2};
        }
        if (popup_frames == 3)
            runner.screen_result = 99;
    };

    struct Icons {
        uint8_t states[2];
        uint16_t flags[2];
        Icon* focus;
    };
    const auto icons_now = [&] {
        Icons now{};
        for (size_t i = 0; i < 2; ++i) {
            now.states[i] = items[i].live->state;
            now.flags[i] = items[i].live->flags;
        }
        now.focus = icon_table.focus;
        return now;
    };
    Icons icons_before{}, icons_after{};
    std::vector<uint32_t> steady, before, after;
    int32_t running = 0;
    run(def, 4, [&](Phase phase, const std::vector<uint32_t>& rgb) {
        if (phase != Phase::Running)
            return;
        runner.effect_exit = 0;
        ++running;
        if (running == 2)
            steady = rgb;
        if (running == 3) {
            before = rgb;
            icons_before = icons_now();
            set_popup_tint(tint.left, tint.top, tint.right, tint.bottom, 0, nullptr);
            run_screen(&popup);
            icons_after = icons_now();
            runner.screen_result = 0;
        }
        if (running == 4)
            after = rgb;
    });
    ASSERT_EQ(popup_frames, 3);
    ASSERT_EQ(before.size(), size_t(WIDTH * HEIGHT));
    ASSERT_EQ(steady, before) << "the screen beneath stands still";
    ASSERT_EQ(open.size(), before.size());
    ASSERT_EQ(after.size(), before.size());
    const std::string shots = orbtest::bin_dir() + "/screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(orbtest::write_png(shots + "/hw_popup.png", WIDTH, HEIGHT, open));

    // The tint darkens as the software display's tint table does: towards its dark navy target (in 6-bit
    // palette channels) by its alpha in 256ths. As there, only the screen's picture lies under it: the
    // icon beneath does not read through the pop-up's box.
    const double cover = (POPUP_TINT_COLOUR & 0xFF) / 256.0;
    uint32_t navy = 0;
    for (const int shift : {24, 16, 8})
        navy |= uint32_t(std::lround((POPUP_TINT_COLOUR >> shift & 0x3F) * 255.0 / 63.0)) << (shift - 8);
    int32_t changed_outside = 0, off_tint = 0, answer_changed = 0;
    for (int32_t y = 0; y < HEIGHT; ++y)
        for (int32_t x = 0; x < WIDTH; ++x) {
            const size_t i = size_t(y) * WIDTH + size_t(x);
            const bool on_answer = x >= answer_box[0] - 2 && x < answer_box[2] + 2 &&
                                   y >= answer_box[1] - 2 && y < answer_box[3] + 2;
            if (on_answer) {
                answer_changed += open[i] != before[i] ? 1 : 0;
                continue;
            }
            if (!tint.inside(x, y)) {
                changed_outside += open[i] != before[i] ? 1 : 0;
                continue;
            }
            uint32_t expected = 0;
            for (const int shift : {16, 8, 0}) {
                const double mixed =
                    channel(navy, shift) * cover + channel(background[i], shift) * (1.0 - cover);
                expected |= uint32_t(std::lround(mixed)) << shift;
            }
            off_tint += close_to(open[i], expected, PAGE_PRECISION + 1) ? 0 : 1;
        }
    EXPECT_EQ(changed_outside, 0) << "outside the tint the screen beneath shows as it was";
    EXPECT_EQ(off_tint, 0) << "inside the tint the screen's picture is darkened by it alone";
    EXPECT_GT(answer_changed, 100) << "the pop-up's own icon is drawn";
    EXPECT_EQ(after, before) << "the page after the pop-up closed";
    EXPECT_EQ(icons_after.focus, icons_before.focus);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(icons_after.states[i], icons_before.states[i]) << i;
        EXPECT_EQ(icons_after.flags[i], icons_before.flags[i]) << i;
    }
    EXPECT_FALSE(runner.tint.requested);
    EXPECT_EQ(runner.popup_depth, 0);
}

} // namespace
