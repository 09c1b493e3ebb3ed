/*
 * Runs small screens in process on the headless display and checks how keys, mouse, fades, popups,
 * palette files and the icon table behave. A typical test builds icon templates and screen items
 * as locals, wraps them in a definition and has run_scripted play one action per main-loop frame.
 * The items point at the templates and the definition points at the items, so these must stay put
 * until the run ends. In a scripted frame the recorder runs before the action, so it sees what the
 * previous action led to. Results come back through the shared runner, icon table and palette
 * state, which the fixture resets before each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/fatal.h"
#include "frontend/screens.h"
#include "host/display.h"
#include "platform/input.h"
#include "platform/window.h"
#include "screen_fixture.h"

using namespace orb::frontend;
using namespace orb::base;
using orbtest::ScreenTest;

namespace {

constexpr uint8_t KEY_TAB = 0x0F;
constexpr uint8_t KEY_SHIFT = 0x2A;
constexpr uint8_t KEY_PAGE_DOWN = 0xD1;

enum Press { DOWN, UP, TAB, SHIFT_TAB, PAGE_DOWN };

// Sets key entries and releases none. Shift is therefore cleared by focus_walk before each press
// and after the run, so that a Shift+Tab cannot turn a later plain Tab backwards.
void press(Press key) {
    switch (key) {
    case DOWN:
        ScreenTest::latch(orb::platform::DIK_DOWN);
        break;
    case UP:
        ScreenTest::latch(orb::platform::DIK_UP);
        break;
    case TAB:
        ScreenTest::latch(KEY_TAB);
        break;
    case SHIFT_TAB:
        ScreenTest::latch(KEY_TAB);
        orb::platform::key_state_table[KEY_SHIFT] = 0x80;
        break;
    case PAGE_DOWN:
        ScreenTest::latch(KEY_PAGE_DOWN);
        break;
    }
}

class Screens : public ScreenTest {
protected:
    // Runs `keys` one a frame on a screen of these groups (one icon each, in table order), starting
    // on item `focus`; gives the focused item after each key.
    std::vector<int32_t> focus_walk(const std::vector<uint8_t>& groups, size_t focus,
                                    const std::vector<Press>& keys) {
        // Sized once and not grown afterwards: the items keep pointers to these elements, which a
        // reallocation would leave dangling.
        std::vector<Icon> templates(groups.size(), button());
        std::vector<ScreenItem> items;
        // Icons stand 60 pixels apart and are 40 wide, so their hit boxes do not overlap: x is 50,
        // 110, 170 and so on.
        for (size_t i = 0; i < groups.size(); ++i)
            items.push_back({groups[i], &templates[i], static_cast<int16_t>(50 + 60 * i), 100, nullptr});
        ScreenDef def = screen(items, focus);
        // A frame without keys after each press: the same key on the next frame would count as held.
        std::vector<int32_t> seen;
        std::vector<std::function<void()>> actions;
        for (Press key : keys) {
            // The key is captured by value because the action runs after this loop has ended. The
            // focus is read in the following action, since an action runs before its own frame
            // reads the input; n keys thus take 2n frames and give n entries.
            actions.push_back([key] {
                orb::platform::key_state_table[KEY_SHIFT] = 0;
                press(key);
            });
            actions.push_back([&] { seen.push_back(focus_of(items)); });
        }
        run_scripted(def, actions);
        orb::platform::key_state_table[KEY_SHIFT] = 0;
        return seen;
    }
};

// In the Tab case, groups {1, 2, 2, 3} starting on item 0 give item 1 (the first of group 2), then
// 3 (group 3), then 0 by wrapping; Shift+Tab from there wraps back to 3. In the first case Down
// from item 2 returns to 0 and does not enter item 3, which belongs to another group.
TEST_F(Screens, FocusMovesByKeysWithinAndAcrossGroups) {
    struct Case {
        const char* what;
        std::vector<uint8_t> groups;
        size_t focus;
        std::vector<Press> keys;
        std::vector<int32_t> expected;
    } cases[] = {
        {"on and back, wrapping in the group", {1, 1, 1, 2}, 0, {DOWN, DOWN, DOWN, UP, UP}, {1, 2, 0, 2, 1}},
        {"a group of one keeps the focus", {1, 2, 1}, 1, {DOWN, UP}, {1, 1}},
        {"Tab and Shift+Tab over the groups, wrapping",
         {1, 2, 2, 3},
         0,
         {TAB, TAB, TAB, SHIFT_TAB},
         {1, 3, 0, 3}},
        // A scrolling group: Page Down goes to the first icon of the group after its handler.
        {"Page Down on a scrolling group", {0x81, 0x81, 0x81}, 2, {PAGE_DOWN}, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(focus_walk(c.groups, c.focus, c.keys), c.expected) << c.what;
}

int page_down_calls = 0;
void count_page_down(ScreenDef*) {
    ++page_down_calls;
}

TEST_F(Screens, PageKeysCallTheirHandlerOnlyOnAScrollingGroup) {
    runner.page_down_handler = count_page_down;
    // The fixture resets the runner but not this file's counters, so a test clears its own before
    // use.
    page_down_calls = 0;
    EXPECT_EQ(focus_walk({0x81, 0x81}, 1, {PAGE_DOWN}), std::vector<int32_t>{0});
    EXPECT_EQ(page_down_calls, 1);
    // The handler is still set for this walk. With group 1 in place of 0x81 the count stays at 1
    // and the focus stays on item 1.
    EXPECT_EQ(focus_walk({1, 1}, 1, {PAGE_DOWN}), std::vector<int32_t>{1});
    EXPECT_EQ(page_down_calls, 1);
}

TEST_F(Screens, AHeldDirectionMovesOnceThenAfter32StepsThenEvery3) {
    std::vector<Icon> templates(50, button());
    std::vector<ScreenItem> items;
    // Rows of 14 at 45 by 30 pixels keep the 40 by 20 buttons apart and on the screen. Fifty icons
    // are far more than the five expected moves, so the focus does not wrap.
    for (size_t i = 0; i < templates.size(); ++i)
        items.push_back({1, &templates[i], static_cast<int16_t>(45 * (i % 14)),
                         static_cast<int16_t>(30 * (i / 14)), nullptr});
    ScreenDef def = screen(items);
    std::vector<int32_t> moves;
    int32_t frame = 0;
    int32_t last = 0;
    // Frames of exactly one step each: the clock moves 16 ms a frame and flips leave it alone.
    std::vector<std::function<void()>> actions(42, [] {
        // Switched off from within an action, so the fade-in before the first main frame still
        // runs on the display's blanks.
        headless().set_flip_pacing(false);
        host::advance_clock(16);
        ScreenTest::latch(orb::platform::DIK_DOWN);
    });
    run_scripted(def, actions, [&] {
        const int32_t now = focus_of(items);
        // A change seen in frame n was caused by the key latched in frame n - 1. The 42 actions
        // are frames 0 to 41, and the recorder's extra call in frame 42 catches the move made in
        // frame 41.
        if (now != last)
            moves.push_back(frame - 1);
        last = now;
        ++frame;
    });
    EXPECT_EQ(moves, (std::vector<int32_t>{0, 32, 35, 38, 41}));
}

TEST_F(Screens, TheMouseFocusesSelectsAndHolds) {
    Icon plain = button(5);
    // Its result is 0, so selecting it does not end the screen and the hold can be followed over
    // several frames.
    Icon hold = button(0, ICON_FOCUSABLE | ICON_PRESS_AND_HOLD);
    std::vector<ScreenItem> items = {{1, &plain, 100, 100, nullptr}, {1, &hold, 300, 100, nullptr}};
    ScreenDef def = screen(items);
    std::vector<std::pair<int32_t, int32_t>> seen; // focus, state of the hold icon
    std::vector<std::function<void()>> actions = {
        [] { ScreenTest::pointer(310, 110); },  // hover: the second icon takes the focus
        [] { ScreenTest::mouse_button(true); }, // pressed: selected
        [] {},                                  // held: state 4
        [] { ScreenTest::pointer(110, 110); },  // dragged over the other icon: the lock keeps it
        [] { ScreenTest::mouse_button(false); },
    };
    bool first = true;
    // The first call comes before any action and is skipped, which makes seen[n] the outcome of
    // action n: five actions, five entries. A nonzero screen result would stop the recorder, so
    // the fifth entry also shows that releasing over the plain icon did not select it.
    run_scripted(def, actions, [&] {
        if (!first)
            seen.emplace_back(focus_of(items), items[1].live->state);
        first = false;
    });
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {1, ICON_FOCUSED}, {1, ICON_SELECTED}, {1, ICON_HELD}, {1, ICON_HELD}, {0, ICON_NORMAL}};
    EXPECT_EQ(seen, expected);
}

TEST_F(Screens, AClickEndsTheScreenWithTheIconsResult) {
    Icon ok = button(1);
    std::vector<ScreenItem> items = {{1, &ok, 200, 200, nullptr}};
    ScreenDef def = screen(items);
    run_scripted(def,
                 {[] { ScreenTest::pointer(210, 210); }, [] { ScreenTest::mouse_button(true); }, {}, {}});
    EXPECT_EQ(runner.screen_result, 1);
    // Frame 0 moves the pointer and frame 1 presses. The result then makes scripted_frame return
    // before it counts, so the two spare actions are not reached.
    EXPECT_EQ(script().main_frames, 2);
    EXPECT_EQ(icon_table.count, 0);
}

void change_to_seven(ScreenDef*) {
    runner.screen_result = 7;
}

// The second pass starts with the first one's result still in the runner. Since scripted_frame
// counts a main frame only while the result is 0, a count of 1 also shows that the run began with
// a cleared result.
TEST_F(Screens, EscapeGivesBackAndAHandlerMayChangeIt) {
    for (ScreenCallback handler : {ScreenCallback{nullptr}, ScreenCallback{change_to_seven}}) {
        runner.escape_handler = handler;
        std::vector<ScreenItem> none;
        ScreenDef def = screen(none);
        run_scripted(def, {[] { ScreenTest::latch(0x01); }, {}, {}});
        EXPECT_EQ(runner.screen_result, handler == nullptr ? RESULT_BACK : 7);
        EXPECT_EQ(script().main_frames, 1);
    }
}

// Null until the test arms it, so the remover's callback does nothing in earlier frames. It is
// cleared after the removal so that a later call does not remove the icon twice.
Icon* victim = nullptr;
int victim_calls = 0;
void remove_victim(int32_t, Icon*, ScreenDef*) {
    if (victim != nullptr)
        remove_icon(victim);
    victim = nullptr;
}
void count_victim(int32_t, Icon*, ScreenDef*) {
    ++victim_calls;
}

TEST_F(Screens, AnIconRemovedByAnotherCallbackGetsNoCallThatFrame) {
    Icon remover = button();
    set_icon_state_value(&remover, -1, remove_victim);
    Icon counted = button();
    set_icon_state_value(&counted, -1, count_victim);
    set_icon_state_callback(&counted, -1, count_victim);
    std::vector<ScreenItem> items = {{1, &remover, 100, 100, nullptr}, {1, &counted, 300, 100, nullptr}};
    ScreenDef def = screen(items);
    victim = nullptr;
    victim_calls = 0;
    int32_t calls_before = -1;
    // Main frame 1 arms the remover; its callback runs in that frame's pass, before the victim's.
    run_scripted(def, {{},
                       [&] {
                           victim = items[1].live;
                           calls_before = victim_calls;
                       },
                       {}});
    // Proves that the victim's callbacks did run in earlier frames; without this, an unchanged
    // count would say nothing. The starting value of -1 also fails here if the arming action was
    // not reached.
    EXPECT_GT(calls_before, 0);
    EXPECT_EQ(victim_calls, calls_before);
}

TEST_F(Screens, FadesTakeTheirLevelsAndKeysWaitForTheRunningScreen) {
    Icon a = button();
    Icon b = button();
    std::vector<ScreenItem> items = {{1, &a, 100, 100, nullptr}, {1, &b, 300, 100, nullptr}};
    ScreenDef def = screen(items);
    std::vector<uint32_t> shown; // red of the background in each presented frame
    std::vector<int32_t> focus;
    def.on_frame = [](ScreenDef*) {};
    // Replaces scripted_frame, which skips the recorder during the fade-in. The screen ends on the
    // fourth running frame, and the recorder keeps noting through the fade-out.
    struct Probe {
        static void frame(ScreenDef*) {
            auto& s = ScreenTest::script();
            ++s.calls;
            if (s.calls == 5)
                ScreenTest::latch(orb::platform::DIK_DOWN); // during the fade-in
            if (s.calls > FADE_IN_LEVELS + 3 && runner.screen_result == 0)
                runner.screen_result = 99;
            if (s.recorder)
                s.recorder();
        }
    };
    // run_scripted is not used here, so the script is cleared by hand; otherwise the call count of
    // an earlier run would shift the frame numbers tested in the probe.
    script() = Script{};
    script().recorder = [&] {
        const host::Frame& frame = headless().capture();
        // The first pixel lies outside both icons and shows the background. Before anything is
        // presented the capture is empty and counts as black.
        shown.push_back(frame.rgb.empty() ? 0 : (frame.rgb[0] >> 16) & 0xFF);
        focus.push_back(focus_of(items));
    };
    def.on_frame = Probe::frame;
    run_screen(&def);
    // Each on_frame sees the frame presented before it; the last level gives way to the whole palette
    // before the first running frame.
    std::vector<uint32_t> fade_in(shown.begin() + 1, shown.begin() + FADE_IN_LEVELS);
    // The background's palette entry is 63, so level 12 gives 63 * 12 = 756, shifted right by 6 =
    // 11, and the whole palette gives 252.
    std::vector<uint32_t> expected_in;
    for (int32_t level = 12; level < 252; level += 12)
        expected_in.push_back((63u * static_cast<uint32_t>(level)) >> 6);
    EXPECT_EQ(fade_in, expected_in);
    EXPECT_EQ(shown[FADE_IN_LEVELS], 252u);
    std::vector<uint32_t> expected_out;
    for (int32_t level = 255; level >= 3; level -= 12)
        expected_out.push_back((63u * static_cast<uint32_t>(level)) >> 6);
    ASSERT_EQ(shown.size(), static_cast<size_t>(FADE_IN_LEVELS + 4 + FADE_OUT_LEVELS));
    // The first fade-out call still sees the last running frame, and the last level is presented
    // after the last call. One level fewer than the fade has is therefore seen, and the final one
    // is dropped from the expected values below.
    std::vector<uint32_t> fade_out(shown.end() - (FADE_OUT_LEVELS - 1), shown.end());
    EXPECT_EQ(fade_out, std::vector<uint32_t>(expected_out.begin(), expected_out.end() - 1));
    EXPECT_EQ((headless().capture().rgb[0] >> 16) & 0xFF, 0u); // black at the end
    // The key pressed during the fade moved the focus once, in the first running frame.
    EXPECT_EQ(focus[FADE_IN_LEVELS - 1], 0);
    // The first running frame's own entry is noted before its input is read, so the move shows one
    // entry later. With two icons a second move would return the focus to 0, which the check two
    // frames on would catch.
    EXPECT_EQ(focus[FADE_IN_LEVELS + 1], 1);
    EXPECT_EQ(focus[FADE_IN_LEVELS + 3], 1);
}

ScreenDef* popup_def = nullptr;
int popup_frames = 0;
std::array<uint8_t, 256 * 3> palette_before{};

// Counts for itself because the script belongs to the screen beneath, whose action is still
// running while the popup does. Going through run_scripted again would replace that script in
// mid-use.
void popup_frame(ScreenDef*) {
    if (++popup_frames == 3)
        runner.screen_result = RESULT_OK;
}

TEST_F(Screens, APopupLeavesTheScreenBeneathAsItWas) {
    Icon a = button(0, ICON_FOCUSABLE);
    Icon b = button();
    // Differs from the 0 that button() gives, so a popup that overwrote this frame and put back a
    // default would be noticed.
    b.states[ICON_DISABLED].frame = 3;
    Icon inner = button(1);
    std::vector<ScreenItem> items = {{1, &a, 100, 100, nullptr}, {1, &b, 300, 100, nullptr}};
    std::vector<ScreenItem> popup_items = {{1, &inner, 200, 300, nullptr}};
    ScreenDef def = screen(items);
    ScreenDef popup;
    popup.name = "popup";
    popup.flags = SCREEN_POINTER | SCREEN_POPUP;
    popup.item_count = 1;
    popup.items = popup_items.data();
    popup.focus_item = &popup_items[0];
    popup.on_frame = popup_frame;
    popup_def = &popup;
    popup_frames = 0;
    uint8_t tables[orb::gfx2d::BEVEL_TABLES_SIZE];
    // Maps colours to themselves, except that the background's 7 becomes 1, in repeating runs of
    // 256 bytes.
    for (int32_t i = 0; i < orb::gfx2d::BEVEL_TABLES_SIZE; ++i)
        tables[i] = static_cast<uint8_t>(i % 256 == orbtest::BACKGROUND_INDEX ? 1 : i % 256);

    struct Before {
        uint8_t states[2];
        uint16_t flags[2];
        int32_t focus;
        uint8_t disabled_frame;
    } before{}, after{};
    // Works only while the screen beneath is running, because it reads the live icons through the
    // items.
    const auto note = [&](Before& out) {
        for (int i = 0; i < 2; ++i) {
            out.states[i] = items[static_cast<size_t>(i)].live->state;
            out.flags[i] = items[static_cast<size_t>(i)].live->flags;
        }
        out.focus = focus_of(items);
        out.disabled_frame = items[1].live->states[ICON_DISABLED].frame;
    };
    bool palette_kept = false;
    // Down in frame 0 moves the focus to the second icon before the state is noted in frame 2.
    // Restoring the focus can thus be told from resetting it to the screen's starting item.
    run_scripted(def, {[] { ScreenTest::latch(orb::platform::DIK_DOWN); },
                       {},
                       [&] {
                           note(before);
                           std::memcpy(palette_before.data(), orb::gfx2d::palette_state.palette.data(), 768);
                           set_popup_tint(150, 250, 400, 380, 2, tables);
                           run_screen(popup_def);
                           palette_kept = std::memcmp(palette_before.data(),
                                                      orb::gfx2d::palette_state.palette.data(), 768) == 0;
                           note(after);
                       },
                       {}});
    EXPECT_EQ(popup_frames, 3); // no fade frames: on_frame ran once a frame of its own loop
    EXPECT_TRUE(palette_kept);
    EXPECT_EQ(after.focus, before.focus);
    EXPECT_EQ(after.states[0], before.states[0]);
    EXPECT_EQ(after.states[1], before.states[1]);
    EXPECT_EQ(after.flags[0], before.flags[0]);
    EXPECT_EQ(after.flags[1], before.flags[1]);
    EXPECT_EQ(after.disabled_frame, 3);
    EXPECT_FALSE(runner.tint.requested);
    EXPECT_EQ(runner.popup_depth, 0);
}

// Both files are longer than what they may set. Of the 1000 bytes in the first, entries 0 to 223
// (672 bytes) remain visible; the second holds 40 entries, of which 32 fill 224 to 255 and end the
// 768-byte palette.
TEST_F(Screens, AWholePaletteFileSetsAtMost256Entries) {
    std::vector<uint8_t> file(1000);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i % 64);
    data.write("pal.bin", std::string(file.begin(), file.end()));
    runner.palette_file = "pal.bin";
    std::vector<uint8_t> second(40 * 3, 5);
    data.write("pal32.bin", std::string(second.begin(), second.end()));
    runner.palette_file_32 = "pal32.bin";
    std::vector<ScreenItem> none;
    ScreenDef def = screen(none);
    run_scripted(def, {});
    const auto& palette = orb::gfx2d::palette_state.palette;
    EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + 224 * 3, file.begin()));
    EXPECT_TRUE(std::all_of(palette.begin() + 224 * 3, palette.end(), [](uint8_t v) { return v == 5; }));
}

// The refused calls throw, so the failure line after each is reached only if the call was
// accepted. The first icon had been placed and was then removed, which must count as unplaced
// again.
TEST_F(Screens, TheTableHolds170IconsAndFocusNeedsAPlacedIcon) {
    std::vector<Icon> icons(171, button());
    for (size_t i = 0; i < 170; ++i)
        place_icon(&icons[i], 0, 0, 1);
    EXPECT_EQ(icon_table.count, 170);
    try {
        place_icon(&icons[170], 0, 0, 1);
        ADD_FAILURE() << "the 171st icon was placed";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, 208);
    }
    remove_icon(&icons[0]);
    try {
        set_focus_icon(&icons[0]);
        ADD_FAILURE() << "an unplaced icon took the focus";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, 219);
    }
    // Empties the table while the icons it was given still exist; they are locals of this test.
    clear_icon_table();
}

TEST_F(Screens, EntryMovesEndOnThePlacedPosition) {
    for (int32_t steps : {1, 7}) {
        for (uint8_t kind : {5, 6, 7, 8}) {
            Icon icon = button();
            icon.entry_move = kind;
            place_icon(&icon, 200, 150, 1);
            const int16_t x1 = icon.x1;
            const int16_t y1 = icon.y1;
            EXPECT_NE(icon.x == 200 && icon.y == 150, true) << int(kind);
            std::vector<ScreenItem> none;
            ScreenDef def = screen(none);
            // Set by hand because no screen loop runs here to work out the steps.
            runner.steps = steps;
            int32_t frames = 0;
            // The limit of 100 frames keeps a move that does not finish from hanging the test.
            while (icon.moving != MOVE_NONE && frames < 100) {
                draw_icons(&def);
                ++frames;
                EXPECT_EQ(icon.x1, x1); // the hit box stays where the icon was placed
                EXPECT_EQ(icon.y1, y1);
            }
            // The division rounds up: a last frame with fewer than 7 steps left still counts as a
            // frame, and the icon must stop on its place rather than run past it.
            EXPECT_EQ(frames, (MOVE_ARRIVAL_STEPS + steps - 1) / steps) << int(kind) << " at " << steps;
            EXPECT_EQ(icon.x, 200) << int(kind) << " at " << steps;
            EXPECT_EQ(icon.y, 150) << int(kind) << " at " << steps;
            remove_icon(&icon);
            orb::gfx2d::reset_draw_list_state();
        }
    }
}

} // namespace
