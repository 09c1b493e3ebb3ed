// A headless display, input devices and a small data tree (a background picture and a sprite set
// written by the game's own writers) for running screens in process. Page flips move the virtual clock
// one 1/60 s blank on, so frames, fades and steps advance as on a screen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "base/heap.h"
#include "frontend/flow.h"
#include "frontend/icons.h"
#include "frontend/screens.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette.h"
#include "gfx2d/sprite_sets.h"
#include "gfx2d/text_blocks.h"
#include "host/clock.h"
#include "host/input.h"
#include "host/paths.h"
#include "platform/controllers.h"
#include "platform/display_fixture.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "support/support.h"

namespace orbtest {

inline constexpr uint8_t BACKGROUND_INDEX = 7;
inline constexpr int32_t BUTTON_WIDTH = 40;
inline constexpr int32_t BUTTON_HEIGHT = 20;
inline constexpr const char* BACKGROUND_FILE = "pics\\back.lbm";
inline constexpr const char* NEXT_FILE = "pics\\next.lbm";
inline constexpr const char* SPRITE_FILE = "pics\\buttons.sph";

// Input devices, 2D drawing state and the front end's runtime as the game has them when its first screen
// runs, with page flips paced by the display's blanks. The display must be up.
inline void start_screen_runtime() {
    host::reset_input();
    orb::platform::reset_input_devices();
    orb::platform::reset_controllers();
    orb::platform::initialise_input(1, orb::base::app_description.window);
    host::headless_backend()->set_flip_pacing(true);
    orb::gfx2d::reset_palette_state();
    orb::gfx2d::reset_draw_list_state();
    orb::gfx2d::reset_text_block_state();
    orb::frontend::reset_icon_table();
    orb::frontend::reset_runner_state();
    orb::frontend::reset_flow_state();
}

// Drops what screens left in the 2D state and the input devices, and the blank pacing.
inline void stop_screen_runtime() {
    orb::gfx2d::reset_text_block_state();
    orb::gfx2d::reset_draw_list_state();
    orb::platform::reset_input_devices();
    host::headless_backend()->set_flip_pacing(false);
}

class ScreenTest : public DisplayTest {
public:
    void SetUp() override {
        DisplayTest::SetUp();
        host::set_install_dir(data.path());
        ASSERT_EQ(bring_up("/nm"), 1);
        start_screen_runtime();
        for (uint32_t n = 0; n < 4; ++n)
            orb::gfx2d::set_clip_rect(n, 0, 0, 480, 640);
        write_pictures();
        slot = orb::gfx2d::load_sprite_set(SPRITE_FILE, frames, 4);
        ASSERT_GE(slot, 0);
        blocks_at_start = orb::base::tracked_block_count();
    }

    void TearDown() override {
        EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start) << "blocks left behind";
        orb::gfx2d::free_sprite_set(slot);
        stop_screen_runtime();
        DisplayTest::TearDown();
    }

    void write_pictures() {
        std::filesystem::create_directories(data.path() + "/pics");
        std::vector<uint8_t> pixels(640 * 480, BACKGROUND_INDEX);
        uint8_t palette[768] = {};
        for (int c = 0; c < 3; ++c)
            palette[BACKGROUND_INDEX * 3 + c] = 63;
        palette[3 * 3] = 40; // entry 3: the next picture
        ASSERT_EQ(orb::gfx2d::write_lbm(BACKGROUND_FILE, pixels.data(), 640, 480, 640, 8, palette, 256), 1);
        std::fill(pixels.begin(), pixels.end(), 3);
        ASSERT_EQ(orb::gfx2d::write_lbm(NEXT_FILE, pixels.data(), 640, 480, 640, 8, palette, 256), 1);
        std::vector<std::vector<uint8_t>> sprites;
        for (uint8_t colour : {20, 21, 22, 23}) {
            std::vector<uint8_t> button(BUTTON_WIDTH * BUTTON_HEIGHT, colour);
            sprites.push_back(orb::gfx2d::encode_packed_sprite(button.data(), BUTTON_WIDTH, BUTTON_HEIGHT,
                                                               BUTTON_WIDTH, 0, 0, 0));
        }
        ASSERT_EQ(orb::gfx2d::write_sprite_set(SPRITE_FILE, sprites), 1);
    }

    // A focusable sprite button: frame 0 normal, frame 1 focused.
    orb::frontend::Icon button(uint8_t result = 0, uint16_t flags = orb::frontend::ICON_FOCUSABLE) {
        orb::frontend::Icon icon;
        icon.flags = flags;
        icon.result = result;
        for (int32_t s = 0; s < orb::frontend::ICON_STATE_COUNT; ++s) {
            icon.states[s].frames = frames;
            icon.states[s].frame = s == orb::frontend::ICON_FOCUSED ? 1 : 0;
        }
        return icon;
    }

    static const char* const* background_names() {
        static const char* const names[] = {BACKGROUND_FILE, BACKGROUND_FILE};
        return names;
    }

    // A full screen over the test background; `items` must outlive the run.
    static orb::frontend::ScreenDef screen(std::vector<orb::frontend::ScreenItem>& items, size_t focus = 0) {
        orb::frontend::ScreenDef def;
        def.name = "test";
        def.flags = orb::frontend::SCREEN_POINTER | orb::frontend::SCREEN_DETAIL_A |
                    orb::frontend::SCREEN_DETAIL_B | orb::frontend::SCREEN_BACKGROUND;
        def.background_names = background_names();
        def.item_count = static_cast<int16_t>(items.size());
        def.items = items.data();
        def.focus_item = items.empty() ? nullptr : &items[focus];
        return def;
    }

    // Frames of the running screen: on_frame is called 21 times during the fade-in, then once a frame.
    // Action n runs before main-loop frame n reads its input; once they are used up, the screen ends
    // with result 99. What the recorder notes before each action is kept too.
    struct Script {
        std::vector<std::function<void()>> actions;
        std::function<void()> recorder;
        int32_t calls = 0;
        int32_t main_frames = 0;
    };
    static Script& script() {
        static Script instance;
        return instance;
    }
    static void scripted_frame(orb::frontend::ScreenDef*) {
        Script& s = script();
        if (++s.calls <= orb::frontend::FADE_IN_LEVELS || orb::frontend::runner.screen_result != 0)
            return;
        if (s.recorder)
            s.recorder();
        if (s.main_frames < static_cast<int32_t>(s.actions.size())) {
            if (s.actions[static_cast<size_t>(s.main_frames)])
                s.actions[static_cast<size_t>(s.main_frames)]();
        } else {
            orb::frontend::runner.screen_result = 99;
        }
        ++s.main_frames;
    }
    static void run_scripted(orb::frontend::ScreenDef& def, std::vector<std::function<void()>> actions,
                             std::function<void()> recorder = {}) {
        script() = Script{};
        script().actions = std::move(actions);
        script().recorder = std::move(recorder);
        def.on_frame = scripted_frame;
        orb::frontend::run_screen(&def);
    }

    static void latch(uint8_t code) { orb::platform::key_state_table[code] = 0x80; }
    static void pointer(int32_t x, int32_t y) { host::set_cursor_pos(x, y); }
    static void mouse_button(bool down) {
        host::InputEvent event;
        event.kind = host::InputEvent::Kind::mouse_button;
        event.code = 0;
        event.value = down ? 1 : 0;
        host::feed_input(event);
    }

    // The index of the focused icon among the items, or -1.
    static int32_t focus_of(const std::vector<orb::frontend::ScreenItem>& items) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].live != nullptr && items[i].live == orb::frontend::icon_table.focus)
                return static_cast<int32_t>(i);
        return -1;
    }

    TempDir data;
    orb::gfx2d::SpriteHandle frames[4] = {};
    int32_t slot = -1;
    uint32_t blocks_at_start = 0;
};

} // namespace orbtest
