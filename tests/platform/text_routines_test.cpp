/*
 * Exercises the platform text helpers: path splitting, word counting and searching, prefix and
 * character tests, whitespace folding in place and string copying. The cases share no state and
 * need no fixture, since they work on literals or local buffers. Several helpers return a position
 * inside their argument, so many checks compare addresses and not only characters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text_routines.h"

using namespace orb::platform;

namespace {

TEST(TextRoutines, PathParts) {
    const char* path = "a\\b\\c.txt";
    EXPECT_STREQ(file_name_part(path), "c.txt");
    // Comparing with a string_view compares characters, so the result does not depend on two equal
    // literals sharing an address.
    EXPECT_EQ(file_name_part("plain"), std::string_view("plain"));
    EXPECT_STREQ(file_name_part("dir\\"), "");
    EXPECT_STREQ(file_extension("c.txt"), "txt");
    EXPECT_STREQ(file_extension("a.b.tar"), "tar");
    const char* bare = "readme";
    // Without a dot the argument itself comes back, so a missing extension shows as an unchanged
    // pointer and not as an empty string.
    EXPECT_EQ(file_extension(bare), bare);
}

TEST(TextRoutines, Words) {
    // The results equal the number of blanks plus one, so empty text counts as one word.
    EXPECT_EQ(count_words(""), 1);
    EXPECT_EQ(count_words("a b"), 2);
    EXPECT_EQ(count_words("a  b"), 3); // single blanks separate
    const char* text = "one two three";
    EXPECT_EQ(skip_words(text, 0), text);
    EXPECT_STREQ(skip_words(text, 2), "three");
    // Asking for more words than there are stops at the terminating null.
    EXPECT_EQ(skip_words(text, 5), text + std::strlen(text));
    EXPECT_STREQ(last_word(text), "three");
    EXPECT_EQ(last_word("single"), std::string_view("single"));

    const struct {
        const char* text;
        const char* prefix;
        int32_t index;
    } finds[] = {{"alpha beta gamma", "gam", 2},
                 {"alpha beta gamma", "x", -1},
                 {"alpha beta", "", 0},
                 {"alpha beta", "alpha", 0},
                 {"", "a", -1},
                 {"ab", "abc", -1}};
    for (const auto& f : finds)
        EXPECT_EQ(find_word(f.text, f.prefix), f.index) << f.text << " / " << f.prefix;
}

TEST(TextRoutines, LastBlankBeforeLooksShortOfTheEnd) {
    const char text[] = "ab cd ef";
    // Blanks sit at offsets 2 and 5, and the result is the character after the blank found, so 5
    // gives 6. With no blank in reach the start comes back.
    EXPECT_EQ(last_blank_before(text, text + 8), text + 6);
    EXPECT_EQ(last_blank_before(text, text + 6), text + 3); // the blank at end - 1 is not looked at
    EXPECT_EQ(last_blank_before(text, text + 2), text);
    EXPECT_EQ(last_blank_before(text, text), text);
    EXPECT_EQ(last_blank_before(text + 2, text + 3), text + 2);
}

TEST(TextRoutines, PrefixesAndCharacterClasses) {
    EXPECT_TRUE(begins_with("shoulder", "shou"));
    EXPECT_FALSE(begins_with("sh", "shou"));
    EXPECT_TRUE(begins_with("same", "same"));
    EXPECT_TRUE(begins_with("anything", ""));
    EXPECT_FALSE(begins_with("Shoulder", "shou"));
    for (char c : {'\t', '\n', '\v', '\f', '\r', ' '}) {
        EXPECT_TRUE(is_white_space(c));
        EXPECT_FALSE(is_word_char(c));
    }
    EXPECT_FALSE(is_white_space('\b'));
    EXPECT_FALSE(is_word_char('\0'));
    EXPECT_TRUE(is_word_char('\b'));
    // Where char is signed this value is negative, and it must still count as part of a word.
    EXPECT_TRUE(is_word_char(static_cast<char>(0xE9)));
}

TEST(TextRoutines, CollapseWhitespace) {
    const struct {
        const char* in;
        char separator;
        const char* out;
    } cases[] = {
        {"  a \t b  ", ' ', "a b"}, {"   ", ' ', ""},         {"", ' ', ""},          {"a", ' ', "a"},
        {"a\r\nb\n", ',', "a,b"},   {"x  y z", '_', "x_y_z"}, {"\tword", ' ', "word"}};
    for (const auto& c : cases) {
        std::string text = c.in;
        // The text is folded in its own buffer. The std::string keeps its old size, so the next
        // check reads through c_str(), which ends at the terminator the routine wrote.
        EXPECT_EQ(collapse_whitespace(text.data(), c.separator), text.data());
        EXPECT_STREQ(text.c_str(), c.out) << '"' << c.in << '"';
    }
}

TEST(TextRoutines, DuplicateString) {
    EXPECT_EQ(duplicate_string(nullptr), nullptr);
    const char* original = "copy me";
    const auto copy = duplicate_string(original);
    EXPECT_STREQ(copy.get(), original);
    EXPECT_NE(copy.get(), original);
}

} // namespace
