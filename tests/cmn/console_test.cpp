#include <gtest/gtest.h>

#include <string>

#include "cmn/console.h"

namespace {

using namespace orb::cmn;

class Console : public testing::Test {
protected:
    void SetUp() override { resetmono(); }
    void TearDown() override { resetmono(); }
    static std::string row(int32_t r) {
        std::string text;
        for (int32_t c = 0; c < MONO_COLUMNS; ++c)
            text += static_cast<char>(monocell(c, r) & 0xFF);
        return text.erase(text.find_last_not_of(' ') + 1);
    }
    static std::pair<int32_t, int32_t> cursor() {
        int32_t c, r;
        getmonocursor(&c, &r);
        return {c, r};
    }
};

TEST_F(Console, WritesAsTable) {
    const struct {
        const char* name;
        int32_t column, row; // where the cursor is put first
        int32_t tab;
        const char* text;
        int32_t end_column, end_row;
        const char* row_text; // the text of the end row
    } cases[] = {
        {"letters", 0, 3, 8, "abc", 3, 3, "abc"},
        {"backspace overwrites", 0, 3, 8, "ab\bX", 2, 3, "aX"},
        {"backspace at the first cell stays", 0, 0, 8, "\b\bZ", 1, 0, "Z"},
        {"tab to the width's multiple", 0, 3, 8, "a\tb", 9, 3, "a       b"},
        {"tab of 5", 0, 3, 5, "abcdef\tg", 11, 3, "abcdef    g"},
        {"tab width 1 does nothing", 0, 3, 1, "a\tb", 2, 3, "ab"},
        {"line feed", 5, 3, 8, "ab\ncd", 2, 4, "cd"},
        {"carriage return ignored", 0, 3, 8, "ab\rcd", 4, 3, "abcd"},
        {"11 goes to the top row", 0, 3, 8,
         "ab\x0b"
         "c",
         1, 0, "c"},
    };
    for (const auto& c : cases) {
        resetmono();
        setmonotab(c.tab);
        monoprintat(c.column, c.row, "%s", "");
        monowrite(c.text);
        EXPECT_EQ(cursor(), std::make_pair(c.end_column, c.end_row)) << c.name;
        EXPECT_EQ(row(c.end_row), c.row_text) << c.name;
    }
}

TEST_F(Console, ScrollingKeepsTheRowsAboveTheTop) {
    for (int32_t r = 0; r < MONO_ROWS; ++r)
        monoprintat(0, r, "row %d", r);
    setmonotop(5);
    monoprintat(0, 24, "last\n");
    EXPECT_EQ(cursor(), std::make_pair(0, 24));
    EXPECT_EQ(row(4), "row 4");   // above the top: kept
    EXPECT_EQ(row(5), "row 6");   // the top row's text is gone, the rows below moved up
    EXPECT_EQ(row(23), "last24"); // written over "row 24", then moved up
    EXPECT_EQ(row(24), "");
    // A printable character at the very end scrolls first.
    monoprintat(79, 24, "X");
    monowrite("Y");
    EXPECT_EQ(row(23).back(), 'X');
    EXPECT_EQ(row(24), "Y");
    // 12 clears and starts at the top row.
    monowrite("\x0c"
              "top");
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(row(5), "top");
}

TEST_F(Console, AttributesLevelsPagesAndTheCursorQuery) {
    monoprintat(0, 2,
                "a\x0e\x70X\x0e\x07"
                "b");
    EXPECT_EQ(monocell(0, 2), 0x0700 | 'a');
    EXPECT_EQ(monocell(1, 2), 0x7000 | 'X'); // inverse video
    EXPECT_EQ(monocell(2, 2), 0x0700 | 'b');
    setmonoattr(0x70);
    monowrite("i");
    EXPECT_EQ(monocell(3, 2), 0x7000 | 'i');

    // Outside the 80x25 cells the cursor stays where it was.
    monoprintat(80, 0, "p");
    monoprintat(0, 25, "q");
    monoprintat(-1, 3, "r");
    EXPECT_EQ(row(2), "aXbipqr");
    EXPECT_EQ(cursor(), std::make_pair(7, 2));

    // Nothing is written below level 2.
    setmonolevel(1);
    monoprintf("hidden");
    monoprintat(0, 9, "hidden");
    monowrite("hidden");
    EXPECT_EQ(monotext().find("hidden"), std::string::npos);
    setmonolevel(2);

    // The second page is its own buffer.
    setmonopage(1);
    EXPECT_EQ(row(2), "");
    monoprintat(0, 0, "page one");
    setmonopage(0);
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(2), "aXbipqr");
}

} // namespace
