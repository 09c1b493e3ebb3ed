/*
 * Checks the error pop-up from the text it writes to the pixels it leaves behind. Two tests call
 * the message and exit-question functions directly; the fixture's tests run a scripted screen and
 * open a pop-up from one of its frames. Such a call returns only once the pop-up has ended, so
 * keys, clicks and looks at the page are queued by clock time, or latched, beforehand. The answer
 * arrives in runner.screen_result, and a test that goes on using the screen beneath clears it
 * before the frame ends.
 */
#include "frontend/error_popup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "competition/competition.h"
#include "frontend/screens.h"
#include "gfx2d/font_fixture.h"
#include "gfx2d/screen.h"
#include "platform/display.h"
#include "screen_fixture.h"

using namespace orb::frontend;
using namespace orb::base;

TEST(ErrorMessages, ExtraTextIsCutToTheBuffer) {
    // The 16 spare bytes of '#' lie behind the size that is passed, so a write past the end shows.
    // The text is cut to one less than that size to keep the closing zero.
    std::vector<char> buffer(MESSAGE_BUFFER_SIZE + 16, '#');
    const std::string extra(5000, 'x');
    EXPECT_EQ(write_error_message(buffer.data(), MESSAGE_BUFFER_SIZE, 25, extra.c_str()), BUTTONS_OK);
    const std::string written(buffer.data());
    EXPECT_EQ(written.size(), MESSAGE_BUFFER_SIZE - 1);
    EXPECT_EQ(written.substr(0, 26), "Game Saved Successfully : ");
    for (size_t index = MESSAGE_BUFFER_SIZE; index < buffer.size(); ++index)
        EXPECT_EQ(buffer[index], '#');
    // A buffer too small even for the message.
    char small[8];
    // Eight bytes hold seven characters and the zero, so the message itself is cut and the extra
    // text never appears.
    write_error_message(small, sizeof small, 45, "more");
    EXPECT_STREQ(small, "All Ava");
}

TEST(ErrorMessages, ExitQuestionFollowsTheGameType) {
    // Type 3 and the types past 7 all give code 3; 200 shows that a value far out of range still
    // gets an answer.
    const std::vector<std::pair<uint8_t, ErrorCode>> cases = {{0, 10}, {1, 11}, {2, 12}, {3, 3}, {4, 4},
                                                              {5, 5},  {6, 6},  {7, 34}, {8, 3}, {200, 3}};
    const uint8_t saved = orb::teams::game_type;
    for (const auto& [type, code] : cases) {
        orb::teams::game_type = type;
        EXPECT_EQ(get_exit_query_code(), code) << "game type " << int{type};
    }
    orb::teams::game_type = saved;
}

namespace {

using orbtest::ScreenTest;

// What the user sees of a pop-up while it waits for an answer.
struct Seen {
    std::string message;
    std::vector<std::string> buttons;
    std::string focused;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    MessageCallback hook = nullptr;
    Icon ok_or_first;
};

// first and second choose a button by its place in Seen::buttons and click it; escape sends that
// key instead.
enum class Answer { first, second, escape };

class ErrorPopup : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        reset_error_popup_state();
        // Font 1 of the test font (6 pixels a character, 3 a space, lines 12 apart) in slot 1.
        orbtest::FixtureFont font;
        ASSERT_TRUE(assetgen::write_font(
            data.path(), orbtest::font_base(MESSAGE_FONT),
            assetgen::encode_font(orbtest::fixture_glyphs(font), orbtest::fixture_metrics(font))));
        orb::gfx2d::load_font(1, MESSAGE_FONT);
        // Taken after load_font, so the font's own blocks are part of the baseline and do not
        // count as left behind.
        blocks_at_start = orb::base::tracked_block_count();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        orb::gfx2d::reset_font_state();
        reset_error_popup_state();
    }

    // Reads the pop-up from the icon table: a focusable icon with text is a button, listed in slot
    // order, and one that is not focusable is the message. Inactive icons are passed over. The box
    // is the runner's tint rectangle.
    static Seen look() {
        Seen seen;
        for (const IconSlot& slot : icon_table.slots) {
            const Icon* icon = slot.icon;
            if (icon == nullptr || icon->text == nullptr || (icon->flags & ICON_INACTIVE) != 0)
                continue;
            if ((icon->flags & ICON_FOCUSABLE) != 0) {
                seen.buttons.emplace_back(icon->text);
                // Copied while the pop-up is open. Use just the coordinates later, as the text
                // pointer in the copy may not outlive the pop-up.
                if (seen.buttons.size() == 1)
                    seen.ok_or_first = *icon;
            } else {
                seen.message = icon->text;
            }
            if (icon == icon_table.focus)
                seen.focused = icon->text;
        }
        seen.left = runner.tint.left;
        seen.top = runner.tint.top;
        seen.right = runner.tint.right;
        seen.bottom = runner.tint.bottom;
        seen.hook = platform_message_callback;
        return seen;
    }

    // Runs `call` from a frame of a screen with one button, answering the pop-up it opens; gives what
    // was seen and `screen_result` after the call.
    std::pair<Seen, int32_t> session(const std::function<void()>& call, Answer answer) {
        Icon beneath = button(5);
        std::vector<ScreenItem> items = {{1, &beneath, 100, 100, nullptr}};
        ScreenDef def = screen(items);
        Seen seen;
        int32_t result = -1;
        uint8_t state_before = 0;
        uint8_t state_after = 0;
        uint32_t elapsed = 0;
        // The empty first step lets the screen run a frame before the pop-up opens. The events are
        // queued ahead because call() blocks until an answer comes: look and aim at 200, press at
        // 250, release at 300.
        run_scripted(def, {{}, [&] {
                               state_before = items[0].live->state;
                               // The pop-up is up and waiting after its opening flips.
                               headless().script_event(200, [&] {
                                   seen = look();
                                   if (answer == Answer::escape) {
                                       latch(0x01);
                                       return;
                                   }
                                   const auto& icons = icon_table.slots;
                                   for (const IconSlot& slot : icons) {
                                       const Icon* icon = slot.icon;
                                       if (icon == nullptr || icon->text == nullptr ||
                                           (icon->flags & ICON_FOCUSABLE) == 0 ||
                                           (icon->flags & ICON_INACTIVE) != 0)
                                           continue;
                                       if (icon->text == seen.buttons[answer == Answer::first ? 0 : 1])
                                           pointer((icon->x1 + icon->x2) / 2, (icon->y1 + icon->y2) / 2);
                                   }
                               });
                               if (answer != Answer::escape) {
                                   headless().script_event(250, [] { mouse_button(true); });
                                   headless().script_event(300, [] { mouse_button(false); });
                               }
                               const uint32_t start = host::clock_ms();
                               call();
                               elapsed = host::clock_ms() - start;
                               // Kept for the caller, then cleared, or the screen beneath would
                               // take the pop-up's answer for its own result.
                               result = runner.screen_result;
                               runner.screen_result = 0;
                               state_after = items[0].live->state;
                               // The pop-up must hand back what it took over: the focus on the
                               // screen's button, and an icon table holding that button alone.
                               EXPECT_EQ(focus_of(items), 0);
                               EXPECT_EQ(icon_table.count, 1);
                           }});
        EXPECT_EQ(state_after, state_before);
        EXPECT_GE(elapsed, POPUP_MINIMUM_MS);
        // The hook is set aside while a pop-up is open, as Seen::hook shows; by now it must be in
        // place again.
        EXPECT_EQ(platform_message_callback, error_control_callback);
        return {seen, result};
    }
};

// Passes the callbacks that store the answer: 1 for OK, 3 for Yes, 4 for No. Escape gives 2
// whichever buttons are shown.
void report(ErrorCode code, const char* extra) {
    report_error(code, extra, set_result_ok, set_result_yes, set_result_no);
}

} // namespace

TEST_F(ErrorPopup, ShowsTheCodesMessageAndButtonsAndGivesTheAnswer) {
    const std::vector<std::string> yes_no = {"Yes", "No"};
    const std::vector<std::string> ok = {"OK"};
    struct Case {
        ErrorCode code;
        const char* extra;
        Answer answer;
        std::string message;
        std::vector<std::string> buttons;
        int32_t result;
    };
    // Code -31 shows the extra text alone, while 27 and 99 put it after their message and a colon.
    // Null and an empty string both add nothing, as codes 1 and 22 show. Codes 13 and 99 have no
    // wording of their own and get their number instead.
    const std::vector<Case> cases = {
        {-31, "Overwrite the replay?", Answer::first, "Overwrite the replay?", yes_no, 3},
        {-31, "", Answer::second, "", yes_no, 4},
        {-28, nullptr, Answer::first, "Error - Incorrect File Format", ok, 1},
        {1, nullptr, Answer::second, "Quit to Windows?", yes_no, 4},
        {22, "", Answer::first, "Test sound sample is playing ... OK to end", ok, 1},
        {27, "a.GAME", Answer::escape, "Warning, File exists - Continue Save? : a.GAME", yes_no, 2},
        // Too long for a line: the file name starts the second, not the colon.
        {27, "Replay000.replay", Answer::escape, "Warning, File exists - Continue Save? :\nReplay000.replay",
         yes_no, 2},
        {39, nullptr, Answer::first, "Replay Deleted Successfully", ok, 1},
        {45, nullptr, Answer::first,
         "All Available Controllers Have Been Assigned \nHuman Control - OK to continue", ok, 1},
        {13, nullptr, Answer::first, "System Error 13", ok, 1},
        {99, "code", Answer::escape, "System Error 99 : code", ok, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto [seen, result] = session([&] { report(c.code, c.extra); }, c.answer);
        EXPECT_EQ(seen.message, c.message);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.focused, c.buttons[0]);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen.hook, nullptr); // taken away while the pop-up runs
        // True for code 1 although its row answers No: what is recorded is that the question was
        // asked, not that it was agreed to.
        EXPECT_EQ(quit_to_windows_asked(), c.code == 1);

        // The box: 84 taller than the text, 54 wider than one line or 354 for several, centred.
        const int32_t lines =
            c.message.empty()
                ? 0
                : static_cast<int32_t>(std::count(c.message.begin(), c.message.end(), '\n')) + 1;
        // One line makes a box 12 + 84 = 96 high, with its top at (480 - 96) / 2 = 192. Two lines
        // make one of 354 x 108 at (143, 186), however wide the text is.
        const int32_t width = lines > 1 ? 354 : orb::gfx2d::get_string_width(c.message.c_str()) + 54;
        const int32_t height = 12 * lines + 84;
        EXPECT_EQ(seen.right - seen.left, width);
        EXPECT_EQ(seen.bottom - seen.top, height);
        EXPECT_EQ(seen.left, (640 - width) / 2);
        EXPECT_EQ(seen.top, (480 - height) / 2);
        // The buttons lie inside it; the second layout's OK at its right.
        if (c.message.empty())
            continue;
        EXPECT_GT(seen.ok_or_first.x1, seen.left);
        EXPECT_LT(seen.ok_or_first.x2, seen.right);
        EXPECT_LT(seen.ok_or_first.y2, seen.bottom);
        // Code 39 uses the layout with OK 27 pixels in from the right edge. Otherwise a lone OK is
        // centred on x 320, give or take the pixel lost in halving.
        if (c.code == 39) {
            EXPECT_EQ(seen.ok_or_first.x2, seen.right - 27);
        } else if (c.buttons.size() == 1) {
            EXPECT_NEAR((seen.ok_or_first.x1 + seen.ok_or_first.x2) / 2, 320, 1);
        }
    }
}

TEST_F(ErrorPopup, PlatformMessagesAndTheQuitQuestion) {
    struct Case {
        // The quit question returns 3 for Yes but 0 for No, where the message callback returns 4,
        // so their results cannot be tested alike. The callback's second argument picks the
        // buttons: 0 for OK, 1 for Yes and No.
        std::function<int32_t()> call;
        Answer answer;
        std::vector<std::string> buttons;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {[] { return confirm_quit_to_windows(); }, Answer::first, {"Yes", "No"}, 3},
        {[] { return confirm_quit_to_windows(); }, Answer::second, {"Yes", "No"}, 0},
        {[] { return confirm_quit_to_windows(); }, Answer::escape, {"Yes", "No"}, 2},
        {[] { return error_control_callback("Disk full", 0); }, Answer::first, {"OK"}, 1},
        {[] { return error_control_callback("Retry?", 1); }, Answer::second, {"Yes", "No"}, 4},
    };
    for (const Case& c : cases) {
        int32_t returned = -1;
        const auto [seen, result] = session([&] { returned = c.call(); }, c.answer);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(returned, c.result);
    }
}

TEST_F(ErrorPopup, AnAnswerAtOnceStillTakes150Milliseconds) {
    // Without paced flips the clock moves only for the pop-up's own wait.
    headless().set_flip_pacing(false);
    Icon beneath = button(5);
    std::vector<ScreenItem> items = {{1, &beneath, 100, 100, nullptr}};
    ScreenDef def = screen(items);
    uint32_t elapsed = 0;
    run_scripted(def, {[&] {
                     // Latched before the pop-up exists, so its answer is already waiting when it
                     // opens and nothing but the minimum wait is left to measure.
                     latch(0x01);
                     const uint32_t start = host::clock_ms();
                     report(25, nullptr);
                     elapsed = host::clock_ms() - start;
                     EXPECT_EQ(runner.screen_result, RESULT_BACK);
                     runner.screen_result = 0;
                 }});
    // Exact here, unlike the lower bound in session, because no flip adds to the clock.
    EXPECT_EQ(elapsed, POPUP_MINIMUM_MS);
    headless().set_flip_pacing(true);
}

namespace {

// Copies the visible page as 480 rows of 640 bytes. The surface's pitch may be wider than a row,
// so rows are taken one at a time; in the result a pixel is at y * 640 + x.
std::vector<uint8_t> front_page() {
    host::Surface* front = orb::platform::display_state.front_surface;
    int32_t pitch = 0;
    const uint8_t* pixels = orb::platform::lock_any_surface(front, &pitch, nullptr);
    std::vector<uint8_t> page;
    for (int32_t row = 0; row < 480; ++row)
        page.insert(page.end(), pixels + static_cast<size_t>(row) * pitch,
                    pixels + static_cast<size_t>(row) * pitch + 640);
    orb::platform::unlock_any_surface(front, const_cast<uint8_t*>(pixels));
    return page;
}

int32_t inner_popups = 0;
// Serves as the outer pop-up's Yes callback. The inner one reports through the same
// runner.screen_result, so the outer answer is written after it has closed and replaces its OK.
void open_inner_popup(int32_t, Icon*, ScreenDef*) {
    ++inner_popups;
    report_error(25, nullptr, set_result_ok, nullptr, nullptr);
    runner.screen_result = RESULT_YES;
}

} // namespace

// A pop-up opened from a pop-up's answer: once both have closed, the screen beneath shows no trace of
// either panel.
// What a pop-up's box shows of the screen beneath: its picture under the tint, never the screen's words
// (stamped into its clean background as they are), which would read through the pop-up's own.
std::vector<uint8_t> box_colours;
int box_frames = 0;
// Runs as the pop-up's frame function. It collects the distinct colours inside the box on the
// first frame, and ends the pop-up by setting a result.
void note_box_colours(ScreenDef*) {
    if (box_frames++ == 0) {
        const uint8_t* pixels = orb::platform::get_surface_pointer(runner.picture_surface);
        for (int32_t y = 250; y < 380; ++y)
            for (int32_t x = 150; x < 400; ++x) {
                const uint8_t colour = pixels[orb::gfx2d::screen_info.packed_row_table[y] + x];
                if (std::find(box_colours.begin(), box_colours.end(), colour) == box_colours.end())
                    box_colours.push_back(colour);
            }
    }
    runner.screen_result = RESULT_OK;
}

TEST_F(ErrorPopup, ItsBoxHidesTheWordsBeneathIt) {
    // At (200, 300) the words lie inside the tinted box, 150 to 400 by 250 to 380; the button at
    // (500, 100) lies outside it.
    Icon words;
    words.text = "Match Settings";
    for (IconState& state : words.states)
        state.font_slot = 1;
    Icon beside = button();
    std::vector<ScreenItem> items = {{0, &words, 200, 300, nullptr}, {1, &beside, 500, 100, nullptr}};
    ScreenDef def = screen(items, 1);
    // Has no items of its own, so whatever shows in the box comes from the screen beneath.
    ScreenDef popup;
    popup.name = "popup";
    popup.flags = SCREEN_POINTER | SCREEN_POPUP;
    popup.on_frame = note_box_colours;
    box_frames = 0;
    box_colours.clear();
    // Maps the background index to 1 and leaves the others as they are, in each stretch of 256
    // entries. A pixel of the words would keep its own index and appear as a second colour.
    uint8_t tables[orb::gfx2d::BEVEL_TABLES_SIZE];
    for (int32_t i = 0; i < orb::gfx2d::BEVEL_TABLES_SIZE; ++i)
        tables[i] = static_cast<uint8_t>(i % 256 == orbtest::BACKGROUND_INDEX ? 1 : i % 256);
    run_scripted(def, {{}, {}, [&] {
                           // Keeps the pointer out of the box, where its picture could add
                           // colours.
                           pointer(600, 450);
                           // Set before run_screen, because the colours are sampled on the
                           // pop-up's very first frame.
                           set_popup_tint(150, 250, 400, 380, 2, tables);
                           run_screen(&popup);
                       }});
    EXPECT_EQ(box_colours, std::vector<uint8_t>{1}) << "the tinted background alone";
}

TEST_F(ErrorPopup, NestedPopupsBothLeaveTheScreen) {
    Icon beneath = button(5);
    std::vector<ScreenItem> items = {{1, &beneath, 100, 100, nullptr}};
    ScreenDef def = screen(items);
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    inner_popups = 0;
    // The page is copied before the question opens and again two steps later, which gives the
    // screen a whole frame between to repaint.
    run_scripted(def, {{},
                       [&] {
                           before = front_page();
                           // Return answers Yes on the outer, then OK on the inner.
                           headless().script_event(300, [] { latch(orb::platform::DIK_RETURN); });
                           // Queued well behind the first Return, so that the inner pop-up is open
                           // and waiting; each press must meet its own pop-up.
                           headless().script_event(700, [] { latch(orb::platform::DIK_RETURN); });
                           report_error(-31, "Save over the old game?", nullptr, open_inner_popup,
                                        set_result_no);
                           runner.screen_result = 0;
                       },
                       {},
                       [&] { after = front_page(); }});
    EXPECT_EQ(inner_popups, 1);
    EXPECT_EQ(runner.popup_depth, 0);
    ASSERT_EQ(before.size(), after.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i)
        differing += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// The screen beneath keeps its title while the question is up: only the box changes the picture.
TEST_F(ErrorPopup, TheScreenBeneathKeepsItsTitle) {
    Icon beneath = button(5);
    std::vector<ScreenItem> items = {{1, &beneath, 100, 100, nullptr}};
    ScreenDef def = screen(items);
    def.flags |= SCREEN_TITLE;
    def.title_text = "Saved Games";
    def.title_x = 260;
    def.title_y = 20;
    // The title is drawn in the current font, so the slot that SetUp loaded is selected first.
    orb::gfx2d::font_state.current_font_slot = 1;
    std::vector<uint8_t> before;
    std::vector<uint8_t> during;
    run_scripted(def, {{},
                       [&] {
                           before = front_page();
                           // Copies the page while the question is open, then sends Escape in the
                           // same event so that the blocked call can return.
                           headless().script_event(300, [&] {
                               during = front_page();
                               latch(0x01);
                           });
                           confirm_quit_to_windows();
                           runner.screen_result = 0;
                       },
                       {}});
    ASSERT_EQ(during.size(), before.size());
    size_t title_pixels = 0;
    size_t lost = 0;
    // Looks at the top 60 rows, where the title at y 20 lies. The box of a one-line question
    // starts at y 192, so nothing here may change. Counting the pixels that differ from the
    // background guards against comparing two empty strips.
    for (size_t i = 0; i < 60 * 640; ++i) {
        title_pixels += before[i] != orbtest::BACKGROUND_INDEX ? 1 : 0;
        lost += before[i] != during[i] ? 1 : 0;
    }
    ASSERT_GT(title_pixels, 0u) << "the title is drawn";
    EXPECT_EQ(lost, 0u);
}

// The focused answer is drawn in the focus font's colour, the other in the message font's; the keyboard
// moves the colour with the focus.
TEST_F(ErrorPopup, TheFocusedAnswerStandsOut) {
    constexpr uint8_t FOCUS_COLOUR = 200;
    orbtest::FixtureFont font;
    std::vector<std::vector<uint8_t>> glyphs;
    // Builds a font with the fixture's sizes and metrics whose glyphs are solid blocks of the
    // focus colour. Text takes the same room in both fonts, so the colour alone tells them apart.
    for (int32_t code = assetgen::FONT_FIRST_GLYPH; code <= assetgen::FONT_LAST_GLYPH; ++code) {
        const std::vector<uint8_t> pixels(static_cast<size_t>(font.glyph_width * font.glyph_rows),
                                          FOCUS_COLOUR);
        glyphs.push_back(orb::gfx2d::encode_packed_sprite(pixels.data(), font.glyph_width, font.glyph_rows,
                                                          font.glyph_width, 0, 0, 0,
                                                          orb::gfx2d::HeaderForm::Short));
    }
    ASSERT_TRUE(assetgen::write_font(data.path(), orbtest::font_base(FOCUSED_BUTTON_FONT),
                                     assetgen::encode_font(glyphs, orbtest::fixture_metrics(font))));
    orb::gfx2d::load_font(2, FOCUSED_BUTTON_FONT);

    Icon beneath = button(5);
    std::vector<ScreenItem> items = {{1, &beneath, 100, 100, nullptr}};
    ScreenDef def = screen(items);
    // Focus-coloured pixels within each answer's extent, looked at on the page.
    struct Lit {
        size_t yes = 0;
        size_t no = 0;
    };
    // Counts focus-coloured pixels inside the two answers' rectangles on the visible page. It
    // walks the icon table anew on each call, since the answers are there only while the question
    // is open.
    auto lit = [] {
        Lit counts;
        const std::vector<uint8_t> page = front_page();
        for (const IconSlot& slot : icon_table.slots) {
            const Icon* icon = slot.icon;
            if (icon == nullptr || icon->text == nullptr || (icon->flags & ICON_FOCUSABLE) == 0)
                continue;
            size_t& count = std::string(icon->text) == "Yes" ? counts.yes : counts.no;
            // The far edges count as inside, and the rectangle is cut to the 640 x 480 page so
            // that the index cannot run past the copy.
            for (int32_t y = std::max<int32_t>(icon->y1, 0); y <= std::min<int32_t>(icon->y2, 479); ++y)
                for (int32_t x = std::max<int32_t>(icon->x1, 0); x <= std::min<int32_t>(icon->x2, 639); ++x)
                    count += page[static_cast<size_t>(y) * 640 + x] == FOCUS_COLOUR ? 1 : 0;
        }
        return counts;
    };
    Lit first;
    Lit moved;
    run_scripted(def, {{},
                       [&] {
                           // The first look comes before the Right key and the second 200
                           // milliseconds after it, which gives the pop-up time to redraw with the
                           // focus moved.
                           headless().script_event(300, [&] {
                               first = lit();
                               latch(orb::platform::DIK_RIGHT);
                           });
                           headless().script_event(500, [&] {
                               moved = lit();
                               latch(0x01);
                           });
                           confirm_quit_to_windows();
                           runner.screen_result = 0;
                       },
                       {}});
    // Slot 2 was loaded after the fixture took its block count, so it is freed before the
    // teardown.
    orb::gfx2d::free_font(2);
    // Both answers are checked at both times, so a pop-up that lights the two of them, or neither,
    // fails.
    EXPECT_GT(first.yes, 0u);
    EXPECT_EQ(first.no, 0u);
    EXPECT_EQ(moved.yes, 0u);
    EXPECT_GT(moved.no, 0u);
}
