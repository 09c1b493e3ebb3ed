/*
 * Exercises a cursor-based text reader, first on keyed values as found in mesh files, then on
 * plain lines. A search moves the cursor past a key and reads the value up to a separator; later
 * reads carry on from there, so the order of calls decides what is found. The tests also pin down
 * what failures leave untouched and how far past a limit a write may go, which is why many outputs
 * start with marker values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/heap.h"
#include "host/paths.h"
#include "platform/files.h"
#include "platform/keyvalue.h"
#include "support/support.h"

using namespace orb::platform;

namespace {

// A value ends at one of these characters, and those before it are skipped. The double quote is
// among them, so a quoted file name comes out bare; the point and minus are not, so -2.25e1 stays
// in one piece.
constexpr const char* MESH_SEPARATORS = "\n\t );,]}'\"";

// A buffer over text held by the test; the reader must not need a zero byte after it.
class KeyValue : public testing::Test {
protected:
    // The buffer points into storage, so the copy comes first and storage must not change while
    // the buffer is read. Calling this again puts the cursor back to the start.
    void use(const std::string& text) {
        storage = text;
        buffer = TextBuffer{storage.data(), static_cast<uint32_t>(storage.size()), 0, 0};
    }
    std::string storage;
    TextBuffer buffer;
};

TEST_F(KeyValue, ReadsNumbersAndWordsBehindKeys) {
    use("xof 0302txt\nMesh {\n 3;\n 1.5, -2.25e1;\n Material { 0.5;\n TextureFilename { \"Grass.bmp\"; "
        "}\n}\n");
    int32_t count = 0;
    EXPECT_EQ(find_text_value(&buffer, "Mesh {", TEXT_INT, &count, MESH_SEPARATORS, ""), TEXT_READ);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(storage[buffer.cursor], ';'); // left on the separator, skipped by the next read
    float first = 0;
    // The read starts on the semicolon after 3, skips it with the line feed and space, and stops
    // at the comma after 1.5.
    EXPECT_EQ(read_text_value(&buffer, TEXT_FLOAT, &first, MESH_SEPARATORS, ""), TEXT_READ);
    EXPECT_EQ(first, 1.5f);
    double second = 0;
    EXPECT_EQ(read_text_value(&buffer, TEXT_DOUBLE, &second, MESH_SEPARATORS, ""), TEXT_READ);
    EXPECT_EQ(second, -22.5);
    char word[TEXT_TOKEN_SIZE];
    // The search passes over the unread 0.5 on its way to the key.
    EXPECT_EQ(find_text_value(&buffer, "TextureFilename {", TEXT_WORD, word, MESH_SEPARATORS, ""), TEXT_READ);
    EXPECT_STREQ(word, "Grass.bmp");
    // Keys are searched from the cursor on.
    EXPECT_EQ(find_text_value(&buffer, "Mesh {", TEXT_INT, &count, MESH_SEPARATORS, ""), TEXT_NOT_READ);
}

// The same text is read as both kinds. An integer stops at the first character that is no digit,
// so 1e3 gives 1 where the double gives 1000, and .25 gives 0. A lone sign counts as a number with
// value 0.
TEST_F(KeyValue, NumbersAsTheRuntimeReadsThem) {
    const struct {
        const char* text;
        double as_double;
        int32_t as_int;
    } cases[] = {
        {"abc12x;", 12, 12}, // text before the number is passed over, letters after it end it
        {"+7.;", 7, 7},
        {".25;", 0.25, 0},
        {"-;", 0, 0},
        {"1e3;", 1000, 1},
        {"2e;", 2, 2},
        {"0x10;", 0, 0}, // no hexadecimal
        {"-inf;", 0, 0},
        {"99999999999;", 99999999999.0, INT32_MAX}, // saturates
        {"-99999999999;", -99999999999.0, INT32_MIN},
        {"1e999;", HUGE_VAL, 1},
    };
    for (const auto& c : cases) {
        use(c.text);
        // No case expects -1, so a read that reports success without storing anything is caught.
        double value = -1;
        EXPECT_EQ(read_text_value(&buffer, TEXT_DOUBLE, &value, MESH_SEPARATORS, ""), TEXT_READ) << c.text;
        EXPECT_EQ(value, c.as_double) << c.text;
        // The first read moved the cursor, so the text is set up afresh.
        use(c.text);
        int32_t integer = -1;
        EXPECT_EQ(read_text_value(&buffer, TEXT_INT, &integer, MESH_SEPARATORS, ""), TEXT_READ) << c.text;
        EXPECT_EQ(integer, c.as_int) << c.text;
    }
}

TEST_F(KeyValue, FailuresStoreNothing) {
    // This marker must survive the failures below.
    int32_t value = -1;
    use("key 42"); // no separator after the value: the text ran out
    EXPECT_EQ(find_text_value(&buffer, "key", TEXT_INT, &value, MESH_SEPARATORS, ""), TEXT_NOT_READ);
    EXPECT_EQ(value, -1);
    use("key");
    EXPECT_EQ(find_text_value(&buffer, "key", TEXT_INT, &value, MESH_SEPARATORS, ""), TEXT_NOT_READ);
    // The brace is a terminator here and is left out of the separators; otherwise it would be
    // skipped and 5 read as the key's value. The cursor stays on it so that the caller can see
    // what ended the search.
    use("key  } 5;");
    EXPECT_EQ(find_text_value(&buffer, "key", TEXT_INT, &value, " ;", "}"), TEXT_TERMINATOR);
    EXPECT_EQ(storage[buffer.cursor], '}');
    EXPECT_EQ(value, -1);
    use("no digits here;");
    // With no digit, sign or point in the text, no number ever starts, unlike the lone minus
    // above.
    EXPECT_EQ(read_text_value(&buffer, TEXT_INT, &value, MESH_SEPARATORS, ""), TEXT_NOT_READ);
    use("7;");
    EXPECT_EQ(read_text_value(&buffer, 9, &value, MESH_SEPARATORS, ""), TEXT_NOT_READ); // no such kind
    EXPECT_EQ(value, -1);
}

TEST_F(KeyValue, TokensAreBounded) {
    // The eight extra bytes keep their marker, so a write past the token size can be seen.
    char word[TEXT_TOKEN_SIZE + 8];
    std::memset(word, '#', sizeof word);
    use("name " + std::string(300, 'w') + "; next 5;");
    EXPECT_EQ(find_text_value(&buffer, "name", TEXT_WORD, word, MESH_SEPARATORS, ""), TEXT_NOT_READ);
    EXPECT_EQ(word[0], '#');
    int32_t value = 0;
    // A token that is too long must not spoil the buffer: the cursor has not run past the next
    // key.
    EXPECT_EQ(find_text_value(&buffer, "next", TEXT_INT, &value, MESH_SEPARATORS, ""), TEXT_READ);
    EXPECT_EQ(value, 5);
    // The longest word that fits leaves one byte for the closing zero, so the byte at
    // TEXT_TOKEN_SIZE must still hold its marker.
    const std::string longest(TEXT_TOKEN_SIZE - 1, 'w');
    use("name " + longest + ";");
    EXPECT_EQ(find_text_value(&buffer, "name", TEXT_WORD, word, MESH_SEPARATORS, ""), TEXT_READ);
    EXPECT_EQ(std::string(word), longest);
    EXPECT_EQ(word[TEXT_TOKEN_SIZE], '#');
}

TEST_F(KeyValue, OpensThroughTheDataPathAndClosesOnce) {
    // The disc's drive as the game starts with it, whatever a test before this one chose.
    reset_file_state();
    orbtest::TempDir install;
    host::set_install_dir(install.path());
    install.write("Data/Mesh.x", "Mesh { 12;\n");
    const uint32_t blocks = orb::base::tracked_block_count();
    // The nines show that opening sets the size, cursor and reserved fields itself and does not
    // count on a cleared structure.
    TextBuffer file{nullptr, 9, 9, 9};
    open_text_buffer(&file, "data\\mesh.x");
    EXPECT_EQ(file.size, 11u);
    EXPECT_EQ(file.cursor, 0u);
    EXPECT_EQ(file.reserved, 0u);
    // The loaded text has a zero byte just past its counted size, so the size stays 11.
    EXPECT_EQ(file.data[file.size], '\0');
    int32_t value = 0;
    EXPECT_EQ(find_text_value(&file, "Mesh {", TEXT_INT, &value, MESH_SEPARATORS, ""), TEXT_READ);
    EXPECT_EQ(value, 12);
    close_text_buffer(&file);
    // A second close must do nothing, and a read from the closed buffer fails without touching
    // memory. The block count below shows that the text was released.
    close_text_buffer(&file);
    EXPECT_EQ(read_text_value(&file, TEXT_INT, &value, MESH_SEPARATORS, ""), TEXT_NOT_READ);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    try {
        open_text_buffer(&file, "data\\missing.x");
        ADD_FAILURE() << "a missing file is fatal";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, 196);
        EXPECT_EQ(error.tag, "load_file: ?:\\ORB99\\data\\missing.x");
    }
    // This fixture has no TearDown, so the install path is reset here, before its directory goes
    // away.
    host::reset_paths();
}

TEST(TextLines, ReadLinesDroppingCarriageReturns) {
    const std::string text = "ab\r\ncd";
    char line[8];
    uint32_t cursor = 0;
    EXPECT_EQ(read_text_line(line, 256, text.data(), 6, &cursor), line);
    EXPECT_STREQ(line, "ab\n");
    // Null means that the text ran out before a line feed, but the piece read so far is still
    // stored. A caller has to look at the buffer even then, or it loses an unended last line.
    EXPECT_EQ(read_text_line(line, 256, text.data(), 6, &cursor), nullptr);
    EXPECT_STREQ(line, "cd");

    const std::string longer = "abcdef\nz";
    // A limit of 3 needs five bytes: three characters, a line feed taken straight after them, and
    // the closing zero, as the second read shows.
    char bounded[5];
    cursor = 0;
    EXPECT_EQ(read_text_line(bounded, 3, longer.data(), 8, &cursor), bounded);
    EXPECT_STREQ(bounded, "abc");
    EXPECT_EQ(read_text_line(bounded, 3, longer.data(), 8, &cursor), bounded);
    EXPECT_STREQ(bounded, "def\n");
}

TEST(TextLines, WriteLinesStayInsideTheLimit) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    uint32_t cursor = 0;
    EXPECT_TRUE(write_text_line("a\r\nb", buffer, 7, &cursor));
    // The carriage return and the line feed are each written as a line feed followed by a carriage
    // return, so four characters become six.
    EXPECT_EQ(std::string(buffer, cursor), "a\n\r\n\rb");
    EXPECT_FALSE(write_text_line("\n", buffer, 7, &cursor)); // only the line feed fits
    EXPECT_EQ(cursor, 7u);
    EXPECT_EQ(buffer[6], '\n');
    // The limit is one less than the array, which leaves this last byte to show an overrun.
    EXPECT_EQ(buffer[7], '#');
    EXPECT_FALSE(write_text_line("x", buffer, 7, &cursor));
    EXPECT_EQ(buffer[7], '#');
}

TEST(TextLines, CursorHelpers) {
    const char text[] = "ab\r\n\n  c";
    uint32_t cursor = 0;
    // The cursor walks from the carriage return at 2, over three line-end characters to 5, then
    // over two spaces to 7. The last call finds no line end before the limit and reports 0.
    EXPECT_EQ(skip_to_line_end(text, &cursor, 8), 1);
    EXPECT_EQ(cursor, 2u);
    EXPECT_EQ(skip_newlines(text, &cursor, 8), 1);
    EXPECT_EQ(cursor, 5u);
    EXPECT_EQ(skip_blanks(text, &cursor, 8), 1);
    EXPECT_EQ(cursor, 7u);
    EXPECT_EQ(skip_to_line_end(text, &cursor, 8), 0);
    cursor = 2;
    EXPECT_EQ(skip_newlines(text, &cursor, 4), 0); // the run reached the limit
    EXPECT_TRUE(is_newline('\r') && is_newline('\n') && !is_newline(' '));
    EXPECT_TRUE(is_blank('\t') && is_blank(' ') && !is_blank('\n'));

    char out[6] = {};
    cursor = 1;
    // Writing starts at the cursor, here 1, and moves it on by the count; no closing zero is part
    // of the count.
    EXPECT_EQ(put_text_bytes(out, "xyz", 3, &cursor), 3);
    EXPECT_EQ(cursor, 4u);
    EXPECT_EQ(put_text_bytes(out, "xyz", 0, &cursor), 0);
    char in[3] = {};
    cursor = 1;
    EXPECT_EQ(get_text_bytes(in, "abcd", 2, &cursor), 2);
    EXPECT_EQ(std::string(in, 2), "bc");
    EXPECT_FALSE(enter_directory(""));
}

} // namespace
