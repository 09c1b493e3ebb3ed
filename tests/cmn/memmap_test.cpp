/*
 * Drives the memory class viewer with key presses and checks what it lists, sorts, draws and
 * dumps. Typically a test reserves named blocks in a class laid over a local arena, then gives its
 * keys to session(), which schedules them on a timer and runs the viewer until a closing Esc.
 * Callbacks between the keys copy the screen or the shared viewer state while the viewer is still
 * open, and the assertions mostly run after it has returned. Expected positions count the LOW
 * block as entry 0, so the first reserved block is entry 1.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cmn/library_support.h"
#include "win/convert.h"
#include "win/shape.h"
#include "win/shape_writer.h"

namespace {

using namespace libtest;
using namespace orb::cmn;
namespace win = orb::win;

// The cursor keys hold their code in the high byte over a zero low byte, so they cannot be
// mistaken for characters such as 'C', which travel in the same field.
constexpr uint32_t K_ESC = 27, K_ENTER = 13, K_SPACE = 32, K_UP = 0x4800, K_DOWN = 0x5000, K_PGUP = 0x4900,
                   K_PGDN = 0x5100, K_LEFT = 0x4B00, K_RIGHT = 0x4D00;
constexpr int32_t TEST_CLASS = 2; // even: free space is listed

// A step of a session: a key, then what to look at once the viewer has handled it.
struct Step {
    uint32_t key;
    // Left null when nothing is to be looked at; session() then schedules the key alone.
    std::function<void()> then = nullptr;
};

class MemMap : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        start();
        // A fatal failure inside start() leaves only that function, so it is checked here to stop
        // before the class is created.
        if (HasFatalFailure())
            return;
        // One MiB of storage for the class. As a member it outlives TearDown, which deletes the
        // class that lies in it.
        arena.assign(1 << 20, 0);
        creatememclass(TEST_CLASS, "TEST", arena.data(), static_cast<uint32_t>(arena.size()), 8, 32, 16, 1, 1,
                       1, 1, nullptr);
    }
    void TearDown() override {
        // The class goes first, while the library that manages it is still up.
        deletememclass(TEST_CLASS);
        Library::TearDown();
    }
    // The file and line set here are what the viewer later shows for the block, so tests of those
    // columns pass their own values.
    uint8_t* block(const char* name, int32_t size, const char* file = "game\\test.cpp", int32_t line = 42) {
        setabortlocation(file, "test", line);
        auto* data = static_cast<uint8_t*>(reservememadr(name, size, TEST_CLASS));
        // The fill gives each block known, changing contents: byte 3 is 21, and byte 37 is 259,
        // stored as 3. Nothing is written when the reservation gave null.
        for (int32_t i = 0; data != nullptr && i < size; ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        return data;
    }
    // Runs the viewer on a device through the steps, 20 ms apart; the session starts in the test class.
    static void session(const TextDevice& device, std::vector<Step> steps) {
        std::vector<Step> all = {{'C'}, {'C'}}; // 0 -> 1 -> 2
        all.insert(all.end(), steps.begin(), steps.end());
        // The session needs this last Esc: it closes the viewer and lets memsizedisplay return.
        all.push_back({K_ESC});
        uint32_t t = 20;
        for (const Step& s : all) {
            // The key is copied because the callback runs later, inside memsizedisplay. Counting
            // from 0, step n sends its key at 20 + 20n ms and looks 10 ms later, before the next
            // key. The two class keys are steps 0 and 1, so a test's own first key comes at 60 ms
            // and its look at 70 ms.
            at(t, [key = s.key] { win::pushkeyring(key, 0, 0, 1); });
            if (s.then)
                at(t + 10, s.then);
            t += 20;
        }
        memsizedisplay(device);
    }
    static int32_t index_of(const char* name) {
        const MemMapState& s = memmapstate();
        for (int32_t i = 0; i < s.count; ++i) {
            // The name is asked for by data address, which lies 16 bytes past the block header.
            // Free space is skipped, and -1 is returned when no block has the name.
            const char* n = memblockname(reinterpret_cast<uint8_t*>(s.entries[i].block) + 16);
            if ((s.entries[i].block->flags & MB_FREE) == 0 && n != nullptr && std::strcmp(n, name) == 0)
                return i;
        }
        return -1;
    }
    static std::vector<Step> select(int32_t index) {
        // One press of Down per row, counted from the selection's start at entry 0; index 0 gives
        // no presses at all.
        return std::vector<Step>(static_cast<size_t>(index), Step{K_DOWN});
    }
    static std::string console_row(int32_t row) {
        std::string text;
        // The low byte of a cell is its character and the high byte its attribute. Trailing blanks
        // are kept, so each row has the same length and tests can use fixed offsets into joined
        // rows.
        for (int32_t c = 0; c < MONO_COLUMNS; ++c)
            text += static_cast<char>(monocell(c, row) & 0xFF);
        return text;
    }
    std::vector<uint8_t> arena;
};

TEST_F(MemMap, HeaderRowsAndColourPairsOnTheConsole) {
    block("ALPHA", 100);
    block("BETA", 200);
    std::string decimal, hex;
    int32_t alpha_row = -1;
    uint16_t selected_cell = 0, other_cell = 0;
    // The first look is taken in decimal after one Down; 'H' then switches the numbers to hex for
    // the second.
    session(monodevice(), {{K_DOWN,
                            [&] {
                                decimal = monotext();
                                const MemMapState& s = memmapstate();
                                // Entry i is drawn on row headerrows + 1 + i while the list is not
                                // scrolled.
                                alpha_row = s.headerrows + 1 + index_of("ALPHA");
                                // Down has moved the selection to entry 1, so this cell and the
                                // one of entry 0 show the selected and the normal colours side by
                                // side.
                                selected_cell = monocell(0, s.headerrows + 1 + s.selected);
                                other_cell = monocell(0, s.headerrows + 1);
                            }},
                           {'H', [&] { hex = monotext(); }}});
    const MemMapState& s = memmapstate();
    EXPECT_EQ(s.memclass, TEST_CLASS);
    // LOW, the two blocks, the free space and HIGH.
    EXPECT_EQ(s.blocks, 5);
    EXPECT_EQ(s.count, 5);
    const uint8_t* base;
    uint32_t size, high;
    ASSERT_TRUE(memclassrange(TEST_CLASS, &base, &size, &high));
    char total[32];
    // The total is taken from the class itself. The used bytes are 100 + 200 = 300, which must
    // show as 00000300 here and as 0000012c in hex.
    std::snprintf(total, sizeof total, "Total=%-8.8u", high);
    EXPECT_NE(decimal.find("Mem Blocks=5 Class=TEST " + std::string(total) + " Used=00000300"),
              std::string::npos)
        << decimal;
    std::snprintf(total, sizeof total, "Total=%8.8x", high);
    EXPECT_NE(hex.find(std::string(total) + " Used=0000012c"), std::string::npos) << hex;
    // Rows: index, name, then size, address, flags, file and line as far as 80 columns go.
    ASSERT_EQ(alpha_row, memmapstate().headerrows + 2);
    EXPECT_NE(decimal.find("001 ALPHA               100 "), std::string::npos) << decimal;
    EXPECT_NE(decimal.find("e       ame\\test.cpp     42"), std::string::npos)
        << decimal; // the file's last 12
    EXPECT_NE(decimal.find("     SPACE "), std::string::npos);
    EXPECT_EQ(selected_cell >> 8, monoattribute(6)); // the selected row in (6, 7)
    EXPECT_EQ(other_cell >> 8, monoattribute(0));
}

// Every flag letter has its own column in a text of ten characters, and a clear flag leaves a
// blank there. The last case sets all the flags of the earlier ones and must give their texts laid
// over each other.
TEST_F(MemMap, FlagsText) {
    const struct {
        uint16_t flags;
        const char* text;
    } cases[] = {{0, "          "},
                 {MB_GUARD, "e         "},
                 {0x2000 | MB_TOP, " bh       "},
                 {0x0040 | MB_SENTINEL, "     as   "},
                 {MB_GUARD | 0x2000 | MB_TOP | 0x0040 | MB_SENTINEL, "ebh  as   "}};
    for (const auto& c : cases) {
        MemBlock b{0x424D, c.flags, 0, 0, 0};
        char text[16];
        memflagstext(&b, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(MemMap, MovingScrollingAndClasses) {
    // Sixty blocks make the list several pages long, so that two page downs from entry 1 still
    // land inside it.
    for (int i = 0; i < 60; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "B%02d", i);
        block(name, 16 + i);
    }
    std::vector<int32_t> selected, first, columns;
    auto note = [&] {
        selected.push_back(memmapstate().selected);
        first.push_back(memmapstate().first);
        columns.push_back(memmapstate().firstcolumn);
    };
    int32_t page = 0;
    session(monodevice(), {{K_DOWN, note},
                           {K_PGDN,
                            [&] {
                                // The page height is known only once the viewer is open, so it is
                                // picked up here and the expectations below are built from it.
                                page = memmapstate().pagerows;
                                note();
                            }},
                           {K_PGDN, note},
                           {K_UP, note},
                           {K_PGUP, note},
                           {K_UP, note},
                           {K_RIGHT, note},
                           {K_RIGHT, note},
                           {K_LEFT, note}});
    ASSERT_GT(page, 5);
    // With a page of 20 rows this reads 1, 21, 41, 40, 20, 19 and then 19 three times, since Left
    // and Right do not move the selection.
    EXPECT_EQ(selected, (std::vector<int32_t>{1, 1 + page, 1 + 2 * page, 2 * page, page, page - 1, page - 1,
                                              page - 1, page - 1}));
    EXPECT_EQ(first[0], 0);
    // The selection is at 1 + page and the last visible entry is first + page - 1, so a first
    // entry of 2 puts it on the bottom row.
    EXPECT_EQ(first[1], 2); // the selection scrolled just into view
    EXPECT_EQ(first[2], page + 2);
    // Moving up past the top edge scrolls the other way: the selected entry becomes the first one
    // shown, here and after the next Up.
    EXPECT_EQ(first[4], page);
    EXPECT_EQ(first[5], page - 1);
    // Right and Left shift the first shown column by one from its start at 2.
    EXPECT_EQ(columns, (std::vector<int32_t>{2, 2, 2, 2, 2, 2, 3, 4, 3}));

    // "C" goes through the classes that exist and from 15 back to 0.
    std::vector<uint8_t> top(64 << 10);
    creatememclass(15, "TOP", top.data(), static_cast<uint32_t>(top.size()), 8, 32, 16, 1, 1, 1, 1, nullptr);
    std::vector<int32_t> classes;
    auto note_class = [&] { classes.push_back(memmapstate().memclass); };
    // session() has already stepped to class 2. From there the classes 3 to 14 do not exist and
    // are passed over, so the next stop is 15.
    session(monodevice(), {{'C', note_class}, {'C', note_class}, {'C', note_class}});
    EXPECT_EQ(classes, (std::vector<int32_t>{15, 0, 1}));
    // The class must go before the local storage under it does.
    deletememclass(15);
}

TEST_F(MemMap, SortingByEachColumn) {
    // Name, size, file and line each put these three blocks in a different order from their
    // addresses, or at least can be told apart from it in one direction, so a sort by the wrong
    // column shows.
    block("MID", 300, "b.cpp", 7);
    block("ZED", 100, "a.cpp", 9);
    block("ABE", 200, "c.cpp", 3);
    const auto names = [] {
        std::vector<std::string> order;
        const MemMapState& s = memmapstate();
        for (int32_t i = 0; i < s.count; ++i) {
            const MemBlock* b = s.entries[i].block;
            const char* n = memblockname(reinterpret_cast<const uint8_t*>(b) + 16);
            // Free space and the sentinels LOW and HIGH are left out, which leaves the three
            // blocks in the order of the list.
            if ((b->flags & (MB_FREE | MB_SENTINEL)) == 0 && n != nullptr)
                order.push_back(n);
        }
        return order;
    };
    const struct {
        // Presses of Right in the sort mode: 1 is NAME, 2 SIZE, 3 ADR, 4 FLAGS, 5 FILE and 6 LINE.
        int32_t rights; // from IDX
        // Down sorts ascending and Up descending.
        uint32_t direction;
        std::vector<std::string> order;
    } cases[] = {
        {1, K_DOWN, {"ABE", "MID", "ZED"}},                                     // NAME
        {1, K_UP, {"ZED", "MID", "ABE"}},   {2, K_DOWN, {"ZED", "ABE", "MID"}}, // SIZE
        {2, K_UP, {"MID", "ABE", "ZED"}},   {5, K_DOWN, {"ZED", "MID", "ABE"}}, // FILE
        {6, K_DOWN, {"ABE", "MID", "ZED"}},                                     // LINE
        {6, K_UP, {"ZED", "MID", "ABE"}},   {3, K_UP, {"ABE", "ZED", "MID"}},   // ADR, descending
        {0, K_DOWN, {"MID", "ZED", "ABE"}},                                     // IDX: the address again
        {4, K_DOWN, {"MID", "ZED", "ABE"}},                                     // FLAGS does not sort
    };
    for (const auto& c : cases) {
        std::vector<Step> steps = {{'S'}};
        for (int32_t r = 0; r < c.rights; ++r)
            steps.push_back({K_RIGHT});
        std::vector<std::string> order;
        steps.push_back({c.direction, [&] { order = names(); }});
        session(monodevice(), steps);
        EXPECT_EQ(order, c.order) << c.rights << " " << c.direction;
    }
    // Esc ends the sort mode with the list as it was.
    std::vector<std::string> order;
    // The first Esc leaves the sort mode and the look follows it; the Esc that session() adds
    // closes the viewer.
    session(monodevice(), {{'S'}, {K_RIGHT}, {K_RIGHT}, {K_ESC, [&] { order = names(); }}});
    EXPECT_EQ(order, (std::vector<std::string>{"MID", "ZED", "ABE"}));
}

TEST_F(MemMap, DumpsToNumberedFiles) {
    block("ALPHA", 100);
    block("BETA", 200);
    for (const TextDevice* device : {&monodevice(), &graphicsdevice()}) {
        // Dumps take the next free number, so those of the device before are cleared to start at
        // 00 again.
        std::filesystem::remove_all(user_path(""));
        // The first dump is written in decimal and the second, after 'H', in hex.
        session(*device, {{'P'}, {'H'}, {'P'}});
        ASSERT_TRUE(std::filesystem::exists(user_path("MEMMAP00.TXT")));
        const std::string decimal = orbtest::read_file(user_path("MEMMAP00.TXT"));
        const std::string hex = orbtest::read_file(user_path("MEMMAP01.TXT"));
        // A result of 0 from rfind with start 0 means that the text begins with these words.
        EXPECT_EQ(decimal.rfind("Total memory = ", 0), 0u);
        EXPECT_NE(decimal.find("Used memory  = 00000300\n"), std::string::npos) << decimal;
        EXPECT_NE(hex.find("Used memory  = 0000012c\n"), std::string::npos) << hex;
        // The line of stars is as wide as the heading above it, 77 characters.
        EXPECT_NE(
            decimal.find("IDX NAME              SIZE  ADDRESS FLAGS   FILE               LINE CRC  SNTL\n" +
                         std::string(77, '*') + "\n"),
            std::string::npos);
        // Each block's line with its own index.
        EXPECT_NE(decimal.find("001 ALPHA              100 "), std::string::npos) << decimal;
        EXPECT_NE(decimal.find("002 BETA               200 "), std::string::npos) << decimal;
        EXPECT_NE(hex.find("002 BETA                c8 "), std::string::npos) << hex;
        EXPECT_NE(decimal.find("game\\test.cpp"), std::string::npos);
        EXPECT_NE(decimal.find("  OK\n"), std::string::npos);
    }
    // All hundred names taken: "xx".
    for (int n = 0; n < 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "MEMMAP%02d.TXT", n);
        std::ofstream(user_path(name)) << "taken";
    }
    session(monodevice(), {{'P'}});
    EXPECT_TRUE(std::filesystem::exists(user_path("MEMMAPxx.TXT")));
    // The fallback name is used without touching the files that hold the numbers.
    EXPECT_EQ(orbtest::read_file(user_path("MEMMAP99.TXT")), "taken");
    // A name that cannot be opened for writing is reported on the device.
    std::filesystem::remove(user_path("MEMMAPxx.TXT"));
    // A directory of that name makes opening the file for writing fail.
    std::filesystem::create_directory(user_path("MEMMAPxx.TXT"));
    std::string shown;
    session(monodevice(), {{'P', [&] { shown = console_row(0); }}});
    EXPECT_EQ(shown.rfind("memsizedisplay - FILE 'MEMMAPxx.TXT' DID NOT DUMP.", 0), 0u) << shown;
}

std::vector<uint8_t> pixels(int32_t w, int32_t h, int32_t bytes) {
    std::vector<uint8_t> p(static_cast<size_t>(w * h * bytes));
    // The added i / 7 breaks the even step of 13: byte 6 is 78 and byte 7 is 92. Values wrap at
    // 256.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 13 + i / 7);
    return p;
}

TEST_F(MemMap, ViewsShapeFilesWindowsShapesAndOtherBlocks) {
    // After the size come the centre 8,6 and the position 3,4, as the viewer's text below
    // confirms.
    win::ShapeSpec image{"face", win::SHAPE_8BIT, 16, 12, 8, 6, 3, 4, pixels(16, 12, 1), false, 0, 0, {}};
    win::ShapeSpec deep{"deep", win::SHAPE_16BIT, 8, 8, 0, 0, 0, 0, pixels(8, 8, 2), false, 0, 0, {}};
    win::ShapeSpec clut{"pal ", win::CLUT_RGB8, 4, 1, 0, 0, 0, 0, pixels(4, 1, 3), false, 0, 0, {}};
    win::ShapeSpec note{"text", 0x6F, 5, 1, 0, 0, 0, 0, {'h', 'e', 'l', 'l', 'o'}, false, 0, 0, {}};
    const std::vector<uint8_t> file = win::writeshapefile({image, deep, clut, note});
    uint8_t* shapes = block("SHAPES", static_cast<int32_t>(file.size()));
    std::memcpy(shapes, file.data(), file.size());
    shapes[3] = 'I'; // the viewer knows image files by "SHPI"
    const std::vector<uint8_t> raw = win::writeshape(deep);
    uint8_t* raw_block = block("RAW", static_cast<int32_t>(raw.size()));
    std::memcpy(raw_block, raw.data(), raw.size());
    win::WindowDesc* window = win::createwindow(24, 10, 16, TEST_CLASS);
    ASSERT_NE(window, nullptr);
    uint8_t* other = block("OTHER", 40);
    // Magic on a block too small for the directory it claims: 2^31 - 1 shapes, which the view must not
    // walk one by one.
    uint8_t* liar = block("LIAR", 24);
    // The length is given because the bytes hold zeros. The last four are the little-endian count
    // 0x7FFFFFFF, far more than 24 bytes could describe.
    std::memcpy(liar, "SHPI\xff\xff\x00\x00\xff\xff\xff\x7f", 12);
    (void)other;

    std::vector<std::string> lines;
    // The three top rows are joined with a bar between them, so one search covers whatever the
    // view wrote there.
    auto look = [&] { lines.push_back(console_row(0) + "|" + console_row(1) + "|" + console_row(2)); };
    // LOW is entry 0, and the window created between RAW and OTHER takes entry 3.
    const int32_t shapes_at = 1, raw_at = 2, liar_at = 5; // the blocks' places in the list
    std::vector<Step> steps = select(shapes_at);
    steps.push_back({K_SPACE, look});
    steps.push_back({K_RIGHT, look});
    steps.push_back({K_RIGHT, look});
    steps.push_back({K_RIGHT, look});
    steps.push_back({K_ESC});
    // The raw shape, the window, the other block and the liar, one after the other.
    for (int32_t i = raw_at; i <= liar_at; ++i) {
        steps.push_back({K_DOWN});
        steps.push_back({K_SPACE, look});
        steps.push_back({K_ESC});
    }
    session(monodevice(), steps);
    ASSERT_EQ(lines.size(), 8u);
    // 'face' and 'deep' count as unpacked shapes, the palette and the text as non-shapes. The file
    // name ends early because the row is full at 80 characters.
    EXPECT_NE(
        lines[0].find("BLOCK: Number of: Shapes=4 Packed=0 Not Packed=2 Non-Shapes=2  FILE: game\\test.c"),
        std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("'face' 16x12x8 type=7b position=3,4 center=8,6"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("'deep' 8x8x16 type=78"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("'pal ' 4x1 type=24 #colours=4"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("Pallete entry. Not displayed."), std::string::npos);
    EXPECT_NE(lines[3].find("Comment: Misc shape type. Not displayed."), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("'RAW' Width=8 Height=8 bpp=16"), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("BLOCK: UNKNOWN BLOCK TYPE - LOW BLOCK"), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find("Width=24 Height=10 bpp=16 type=78 ram=DRAM"), std::string::npos) << lines[5];
    EXPECT_NE(lines[5].find("'24x10x16' Width=24 Height=10 bpp=16"), std::string::npos) << lines[5];
    EXPECT_NE(lines[6].find("Block can not be viewed.  Invalid window or shape."), std::string::npos)
        << lines[6];
    // The liar's directory is outside the block: nothing is read there and no shape is drawn.
    EXPECT_NE(lines[7].find("Number of: Shapes=2147483647 Packed=0 Not Packed=0 Non-Shapes=0"),
              std::string::npos)
        << lines[7];
    EXPECT_NE(lines[7].find("Block can not be viewed.  Invalid window or shape."), std::string::npos)
        << lines[7];
    // The window's block lies in the test class, so it is given back before TearDown deletes that
    // class.
    win::disposewindow(window);
}

// A device of 40 columns: the hex dump takes 8 bytes a line there.
int32_t narrow_metrics(int32_t query) {
    // Query 0 is the number of columns; other queries go on to the console device.
    return query == 0 ? 40 : monodevice().metrics(query);
}

TEST_F(MemMap, HexDumpLines) {
    uint8_t* data = block("HEX", 64);
    // Sixteen bytes fill exactly one line of the dump. The last two are not printable and must
    // show as dots.
    std::memcpy(data, "Hello, memory!\x01\x7f", 16);
    const std::string offset = [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%8.8x", memreportoffset(data));
        return std::string(text);
    }();
    std::vector<std::string> seen;
    auto look = [&] { seen.push_back(console_row(0) + "|" + console_row(1)); };
    session(monodevice(),
            {{K_DOWN}, {K_ENTER}, {K_RIGHT}, {K_ENTER, look}, {K_DOWN, look}, {K_UP, look}, {K_ESC}});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rfind(offset + "  48 65 6c 6c 6f 2c 20 6d 65 6d 6f 72 79 21 01 7f Hello, memory!..", 0),
              0u)
        << seen[0];
    // A row is 80 characters and the bar one more, so 81 is where the address on the second row
    // starts. After Down that address must head the first row.
    EXPECT_EQ(seen[1].substr(0, 8), seen[0].substr(81, 8)); // one line down
    EXPECT_EQ(seen[2], seen[0]);

    TextDevice narrow = monodevice();
    // Only the metrics are replaced in this copy. The output still reaches the console, where
    // console_row can read it.
    narrow.metrics = narrow_metrics;
    seen.clear();
    session(narrow, {{K_DOWN}, {K_ENTER}, {K_RIGHT}, {K_ENTER, look}, {K_ESC}});
    ASSERT_EQ(seen.size(), 1u);
    // The narrow layout also drops the first of the eight address digits.
    EXPECT_EQ(seen[0].rfind(offset.substr(1) + "  48 65 6c 6c 6f 2c 20 6d Hello, m", 0), 0u) << seen[0];
}

TEST_F(MemMap, AClassOfMoreThan1024BlocksLists1024) {
    for (int i = 0; i < 1100; ++i)
        ASSERT_NE(block("MANY", 8), nullptr);
    // The list is opened without a key session, since only the counts matter. The 1100 blocks plus
    // LOW, the free space and HIGH make 1103, while the entries stop at their limit.
    memmapopen(monodevice(), TEST_CLASS);
    EXPECT_EQ(memmapstate().count, MEMMAP_ENTRIES);
    EXPECT_EQ(memmapstate().blocks, 1100 + 3); // and the header counts them all
}

} // namespace
