#include "frontend/text_format.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/heap.h"
#include "frontend/icons.h"
#include "gfx2d/font_fixture.h"

using namespace orb::frontend;
using namespace orb::base;

namespace {

// Font id 1 of the fixture: 6 pixels a character, 3 a space, line advance 12.
constexpr int32_t FONT = 1;

class TextFormat : public orbtest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        reset_text_format_state();
        load(1, FONT);
        orb::gfx2d::select_font(FONT);
    }
    void TearDown() override {
        free_formatted_lines();
        FontTest::TearDown();
    }

    int32_t format(const std::string& text, int32_t max_width) {
        height = format_text_block(lines.data(), &count, text.c_str(), max_width, FONT);
        return count;
    }
    std::vector<std::string> formatted() const {
        std::vector<std::string> out;
        for (int32_t line = 0; line < count; ++line)
            out.emplace_back(lines[line], coded_text_length(lines[line]));
        return out;
    }
    static int32_t width(const std::string& text) { return orb::gfx2d::get_string_width(text.c_str()); }

    std::array<char*, FORMAT_MAX_LINES> lines{};
    int32_t count = -1;
    int32_t height = -1;
};

} // namespace

TEST(TextHelpers, CopyLengthAppendAndCodedLength) {
    char buffer[32];
    EXPECT_EQ(copy_string(buffer, "Exit"), buffer);
    EXPECT_EQ(append_string(buffer, " Match?"), buffer);
    EXPECT_STREQ(buffer, "Exit Match?");
    EXPECT_EQ(string_length(buffer), 11u);

    struct Case {
        std::string text;
        size_t length;
    };
    // The argument bytes of codes 1 to 3 count even when they are 0 or look like other codes.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {std::string("\x01\x00"
                     "ab",
                     4),
         4},
        {std::string("\x02\x00\x00"
                     "x",
                     4),
         4},
        {std::string("\x03\x0A\x00\x01\x02", 5), 5},
        {std::string("a\nb", 3), 3},
    };
    for (const Case& c : cases) {
        std::string padded = c.text + std::string(3, '\0');
        EXPECT_EQ(coded_text_length(padded.c_str()), c.length) << testing::PrintToString(c.text);
    }
}

TEST_F(TextFormat, EmptyAndNarrowTexts) {
    EXPECT_EQ(format("", 300), 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(lines[0], nullptr);

    EXPECT_EQ(format("Game Saved Successfully", 300), 1);
    EXPECT_EQ(formatted(), std::vector<std::string>{"Game Saved Successfully"});
    EXPECT_EQ(height, 12);
    // Each line is sized to its text.
    EXPECT_EQ(lines[1], nullptr);
}

TEST_F(TextFormat, ALongTextIsBrokenIntoLinesOfSimilarWidth) {
    // 18 words of 5 characters: far wider than 120 pixels.
    std::string text;
    for (int word = 0; word < 18; ++word)
        text += std::string(word == 0 ? "" : " ") + "abcde";
    const int32_t whole = width(text);
    ASSERT_GT(whole, 240);
    ASSERT_LT(whole, 600);
    format(text, 120);
    const std::vector<std::string> out = formatted();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(height, 12 * count);
    std::string joined;
    int32_t widest = 0;
    int32_t narrowest = 1000;
    for (size_t line = 0; line < out.size(); ++line) {
        joined += out[line];
        widest = std::max(widest, width(out[line]));
        if (line + 1 < out.size())
            narrowest = std::min(narrowest, width(out[line]));
    }
    EXPECT_EQ(joined, text);
    EXPECT_LE(widest, 120);
    // Balanced: no line but the last falls far short of the others.
    EXPECT_GE(narrowest, widest - 40);
}

TEST_F(TextFormat, TwiceTheWidthBreaksNearTheMiddle) {
    // A greedy fill would put eight words on the first line and two on the second.
    const std::string text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj";
    ASSERT_LT(width(text), 2 * 220);
    ASSERT_GT(width(text), 220);
    format(text, 220);
    ASSERT_EQ(count, 2);
    const int32_t first = width(lines[0]);
    const int32_t second = width(lines[1]);
    EXPECT_LE(std::abs(first - second), 30) << lines[0] << " | " << lines[1];
}

TEST_F(TextFormat, LineBreaksAlwaysStartALine) {
    format("Exit?\nNow\n\nor later", 300);
    EXPECT_EQ(formatted(), (std::vector<std::string>{"Exit?", "Now", "", "or later"}));
    free_formatted_lines();
    // A break inside codes' argument bytes is no break.
    const std::string coded("a\x02\x0A\x00"
                            "b c",
                            7);
    format(coded, 300);
    EXPECT_EQ(formatted(), std::vector<std::string>{coded});
}

TEST_F(TextFormat, MoreThanFiveHundredLinesStopAtTheLastLine) {
    std::string text;
    for (int line = 0; line < 520; ++line)
        text += "l" + std::to_string(line) + "\n";
    format(text, 300);
    ASSERT_EQ(count, FORMAT_MAX_LINES);
    EXPECT_STREQ(lines[498], "l498");
    // The last line takes the rest, breaks and all.
    std::string rest;
    for (int line = 499; line < 520; ++line)
        rest += "l" + std::to_string(line) + (line < 519 ? "\n" : "");
    EXPECT_EQ(std::string(lines[499]), rest + "\n");
    const uint32_t blocks = orb::base::tracked_block_count();
    free_formatted_lines();
    EXPECT_EQ(orb::base::tracked_block_count(), blocks - FORMAT_MAX_LINES);
    EXPECT_EQ(lines[0], nullptr);
    EXPECT_EQ(lines[499], nullptr);
}

TEST_F(TextFormat, WidthTableVersionMeasuresByTheTable) {
    std::array<uint8_t, 256> widths{};
    widths.fill(10);
    widths[' '] = 5;
    for (int code = 0; code < 32; ++code)
        widths[code] = 50; // never counted
    const int32_t lines_height =
        format_text_block_widths(widths.data(), lines.data(), &count, "ab cd\x05 ef gh", 50);
    // 95 pixels in all, the code counting nothing: two lines of 50 and 45.
    EXPECT_EQ(formatted(), (std::vector<std::string>{"ab cd\x05 ", "ef gh"}));
    EXPECT_EQ(lines_height, 12 * 2);
}

TEST_F(TextFormat, IconsArePlacedByTheirText) {
    orb::frontend::Icon icon;
    icon.text = "Exit Match?"; // 10 characters of 6 and a space of 3: 63 pixels
    for (auto& state : icon.states)
        state.font_slot = 1;
    orb::gfx2d::font_state.current_font_slot = 0; // the icon's own font is measured, not the current one

    struct Case {
        const char* name;
        void (*place)(orb::frontend::Icon*);
        int32_t x;
    };
    const std::vector<Case> cases = {
        {"centred on 320", [](orb::frontend::Icon* i) { centre_icon_text(i, 320); }, 320 - 31},
        {"right-aligned on 600", [](orb::frontend::Icon* i) { right_align_icon_text(i, 600); }, 600 - 63},
        {"centred on the screen", [](orb::frontend::Icon* i) { centre_icon_text_on_screen(i); },
         (640 - 63) / 2},
        // "Exit " is 27 pixels and "Match" 30: the word's middle lands on 320.
        {"substring centred", [](orb::frontend::Icon* i) { align_icon_text_on_substring(i, 320, "Match"); },
         320 - 27 - 15},
        {"substring not in the text",
         [](orb::frontend::Icon* i) { align_icon_text_on_substring(i, 100, "Demo"); }, 320 - 27 - 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.place(&icon);
        EXPECT_EQ(icon.x, c.x);
        EXPECT_EQ(icon.x1, c.x);
        EXPECT_EQ(icon.x2, c.x + 63);
    }
}

TEST_F(TextFormat, SubstringInsideACodeOperandIsNoMatch) {
    // The font code's id byte is an 'M'; the match is the M of "Match", after 27 pixels of "Exit ".
    const std::string text = std::string("\x01MExit Match") + std::string(3, '\0');
    orb::frontend::Icon icon;
    icon.text = text.c_str();
    for (auto& state : icon.states)
        state.font_slot = 1;
    align_icon_text_on_substring(&icon, 320, "M");
    EXPECT_EQ(icon.x, 320 - 27 - 3);
    // Nothing but the operand matches: the icon stays.
    icon.x = 5;
    align_icon_text_on_substring(&icon, 320, "MEx");
    EXPECT_EQ(icon.x, 5);
}

TEST_F(TextFormat, AWordWiderThanTheLineStartsNoEmptyLine) {
    // 20 characters: 120 pixels, over a 100-pixel line.
    format("Supercalifragilistic ok", 100);
    EXPECT_EQ(formatted(), (std::vector<std::string>{"Supercalifragilistic ", "ok"}));
}

TEST_F(TextFormat, EachFormattedArrayIsFreedInItsTurn) {
    const uint32_t blocks = orb::base::tracked_block_count();
    // A screen's lines, then a pop-up's over it: closing the pop-up frees only its own.
    format("Harbour Gulls by a point", 60);
    std::array<char*, FORMAT_MAX_LINES> popup{};
    int32_t popup_count = 0;
    format_text_block(popup.data(), &popup_count, "Exit Match?", 300, FONT);
    ASSERT_EQ(popup_count, 1);
    free_formatted_lines();
    EXPECT_EQ(popup[0], nullptr);
    ASSERT_GT(count, 1);
    EXPECT_EQ(formatted().front(), "Harbour ");
    // Formatting the screen's array again gives back what it held.
    format("Saltmarsh", 300);
    free_formatted_lines();
    EXPECT_EQ(lines[0], nullptr);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}
