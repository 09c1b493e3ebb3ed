#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/keyboard.h"
#include "host/window.h"
#include "win/threads.h"

namespace {

using namespace orb::cmn;

std::vector<std::string> reports;
int32_t keep_report(const char* text) {
    reports.emplace_back(text);
    return 0;
}

class Keyboard : public testing::Test {
protected:
    void SetUp() override {
        resetkeyboard();
        resetabort();
        abortfilter = keep_report;
        reports.clear();
        orb::win::setkeyringsize(32);
        flushkeys();
    }
    void TearDown() override {
        flushkeys();
        resetkeyboard();
        resetabort();
    }
    static intptr_t lparam(int32_t scan, int32_t repeat = 1) {
        return static_cast<intptr_t>(static_cast<uint32_t>(scan) << 16 | static_cast<uint32_t>(repeat));
    }
    static void down(int32_t scan, uintptr_t vk = 0, int32_t repeat = 1) {
        lib_keydown(nullptr, 0, host::WM_KEYDOWN, vk, lparam(scan, repeat), nullptr);
    }
    static void up(int32_t scan) { lib_keyup(nullptr, 0, host::WM_KEYUP, 0, lparam(scan), nullptr); }
};

// The modifier held for each table: none, Shift, Caps Lock on, Ctrl, Alt.
enum Table { NORMAL, SHIFT, CAPS, CTRL, ALT };

uint32_t translate_in(Table table, int32_t scan) {
    const int32_t held = table == SHIFT  ? SCAN_LSHIFT
                         : table == CTRL ? SCAN_CTRL
                         : table == ALT  ? SCAN_ALT
                                         : -1;
    if (table == CAPS)
        translatescan(SCAN_CAPS, 0);
    if (held >= 0)
        lib_keydown(nullptr, 0, host::WM_KEYDOWN, 0, static_cast<intptr_t>(held << 16 | 1), nullptr);
    const uint32_t code = translatescan(scan, 0);
    if (held >= 0)
        lib_keyup(nullptr, 0, host::WM_KEYUP, 0, static_cast<intptr_t>(held << 16 | 1), nullptr);
    if (table == CAPS)
        translatescan(SCAN_CAPS, 0);
    orb::cmn::flushkeys();
    return code;
}

TEST_F(Keyboard, TranslationTables) {
    const struct {
        int32_t scan;
        uint32_t codes[5]; // normal, shift, caps, ctrl, alt
    } cases[] = {
        {30, {'a', 'A', 'A', 1, 0x1E00}},               // a
        {50, {'m', 'M', 'M', 0x3200, 0x3200}},          // m: Ctrl+M is not Enter
        {2, {'1', '!', '1', 0, '!'}},                   // 1
        {7, {'6', '^', '6', 30, '^'}},                  // 6
        {12, {'-', '_', '-', 31, 0}},                   // -
        {13, {'=', '+', '=', 0x3300, 0}},               // =
        {26, {'[', '{', '[', 27, 0}},                   // [
        {43, {'\\', '|', '\\', 28, 0}},                 // backslash
        {27, {']', '}', ']', 29, 0}},                   // ]
        {14, {8, 8, 8, 127, 0}},                        // Backspace
        {1, {27, 27, 27, 27, 0}},                       // Esc
        {28, {13, 13, 13, 10, 0}},                      // Enter
        {57, {32, 32, 32, 32, 0}},                      // Space
        {15, {9, 0x8F00, 0x8F00, 9, 0x8F00}},           // Tab
        {59, {0x3B00, 0x5400, 0x5400, 0x5E00, 0x7800}}, // F1
        {68, {0x4400, 0x5D00, 0x5D00, 0x6700, 0x8100}}, // F10
        {87, {0x8700, 0x8900, 0x8900, 0x8B00, 0x8D00}}, // F11
        {88, {0x8800, 0x8A00, 0x8A00, 0x8C00, 0x8E00}}, // F12
        {71, {0x4700, 0x4700, 0x4700, 0x4700, 0x4700}}, // keypad Home
        {74, {'-', '-', '-', '-', '-'}},                // keypad -
        {76, {0x4C00, 0x4C00, 0x4C00, 0x4C00, 0x4C00}}, // keypad centre
        {78, {'+', '+', '+', '+', '+'}},                // keypad +
        {83, {0x5300, 0x5300, 0x5300, 0x5300, 0x5300}}, // keypad Del
        {55, {'*', 0, 0, 0, 0}},                        // keypad *
        {90, {0, 0, 0, 0, 0}},                          // the last entry: no key
    };
    for (const auto& c : cases)
        for (int table = NORMAL; table <= ALT; ++table)
            EXPECT_EQ(translate_in(static_cast<Table>(table), c.scan), c.codes[table])
                << "scan " << c.scan << " table " << table;
    // Past the tables' 91 entries there is no key, in any table.
    for (int32_t scan = 91; scan < 128; ++scan)
        for (int table = NORMAL; table <= ALT; ++table)
            EXPECT_EQ(translate_in(static_cast<Table>(table), scan), 0u) << scan;
}

TEST_F(Keyboard, CapsLockTogglesAndNeverGivesACode) {
    EXPECT_EQ(capsstate(), 0);
    EXPECT_EQ(translatescan(SCAN_CAPS, 0), 0u);
    EXPECT_EQ(capsstate(), 1);
    EXPECT_EQ(translatescan(16, 0), static_cast<uint32_t>('Q'));
    // Caps Lock pressed in the ring is skipped by the reader, and the next key comes.
    orb::win::pushkeyring(0, SCAN_CAPS, 0, 1);
    orb::win::pushkeyring(0, 16, 0, 1);
    EXPECT_EQ(readkeycode(), static_cast<uint32_t>('q'));
    EXPECT_EQ(capsstate(), 0);
}

TEST_F(Keyboard, TheJapaneseRemap) {
    const struct {
        int32_t index, result;
    } cases[] = {{0, 1},    {11, 12},  {12, 0},   {13, 43}, {26, 41}, {27, 26},  {29, 30},  {39, 40},
                 {40, 27},  {41, 44},  {50, 53},  {51, 0},  {52, 57}, {53, 0},   {54, 81},  {55, 73},
                 {56, 82},  {57, 83},  {58, 72},  {59, 75}, {60, 77}, {61, 80},  {62, 71},  {63, 79},
                 {64, 74},  {65, 70},  {66, 71},  {67, 72}, {68, 73}, {69, 55},  {70, 75},  {76, 81},
                 {77, 0},   {78, 82},  {79, 0},   {80, 83}, {81, 0},  {82, 87},  {83, 88},  {84, 0},
                 {97, 0},   {98, 59},  {107, 68}, {108, 0}, {111, 0}, {112, 42}, {113, 58}, {114, 0},
                 {115, 56}, {116, 29}, {117, 0},  {127, 0}, {14, 14}, {28, 28}}; // the last two unlisted
    for (const auto& c : cases)
        EXPECT_EQ(japanesescan(c.index), c.result) << c.index;
}

TEST_F(Keyboard, KeyDownRepeatsShiftAndDirectSubstitutions) {
    // A held key with a repeat count of 40 fills the ring to its limit, as 40 separate presses do.
    down(30, 0, 40);
    int32_t held = 0;
    while (readkeycode() != 0)
        ++held;
    for (int i = 0; i < 40; ++i)
        down(30);
    int32_t pressed = 0;
    while (readkeycode() != 0)
        ++pressed;
    EXPECT_EQ(held, pressed);
    EXPECT_GE(held, 31);
    up(30);

    // Letting go of either Shift clears both.
    down(SCAN_LSHIFT);
    down(SCAN_RSHIFT);
    up(SCAN_RSHIFT);
    EXPECT_EQ(iskeydown(SCAN_LSHIFT), 0);
    EXPECT_EQ(iskeydown(SCAN_RSHIFT), 0);
    flushkeys();

    // Outside translating mode only the direct substitutions are taken; the rest go on as characters.
    untranslatekeys();
    const struct {
        uintptr_t vk;
        uint32_t code;
    } cases[] = {{0x21, 0x4900}, {0x69, 0x4900}, {0x22, 0x5100}, {0x63, 0x5100}, {0x23, 0x4F00},
                 {0x61, 0x4F00}, {0x24, 0x4700}, {0x67, 0x4700}, {0x25, 0x4B00}, {0x64, 0x4B00},
                 {0x26, 0x4800}, {0x68, 0x4800}, {0x27, 0x4D00}, {0x66, 0x4D00}, {0x28, 0x5000},
                 {0x62, 0x5000}, {0x2D, 0x5200}, {0x60, 0x5200}, {0x2E, 0x5300}, {0x65, 0x4C00},
                 {0x70, 0x3B00}, {0x79, 0x4400}, {0x7A, 0x8700}, {0x7B, 0x8800}};
    for (const auto& c : cases) {
        EXPECT_EQ(lib_keydown(nullptr, 0, host::WM_KEYDOWN, c.vk, lparam(72), nullptr), 1);
        EXPECT_EQ(readkeycode(), c.code) << c.vk;
    }
    EXPECT_EQ(lib_keydown(nullptr, 0, host::WM_KEYDOWN, 'A', lparam(30), nullptr), 0);
    EXPECT_EQ(readkeycode(), 0u);
}

std::string printed;
void keep_print(const char* text) {
    printed += text;
}

TEST_F(Keyboard, TheBreakKeyOnlyOnceEnabled) {
    setprinthook(keep_print);
    printed.clear();
    down(SCAN_ALT);
    down(SCAN_NUMLOCK); // Alt+Pause
    up(SCAN_NUMLOCK);
    EXPECT_EQ(printed, "");
    enablebreakkey(1);
    down(SCAN_NUMLOCK);
    up(SCAN_NUMLOCK);
    EXPECT_EQ(printed, "User break key\n");
    up(SCAN_ALT);
    // Ctrl+Esc ends the program only with the break key enabled (the probe sees that); without, it is Esc.
    enablebreakkey(0);
    down(SCAN_CTRL);
    EXPECT_EQ(translatescan(SCAN_ESC, 0), 27u);
    up(SCAN_CTRL);
    setprinthook(nullptr);
}

int calls[70];
template <int N> void bound() {
    ++calls[N];
}
template <int... N>
constexpr std::array<KeyFunction, sizeof...(N)> functions(std::integer_sequence<int, N...>) {
    return {bound<N>...};
}
const auto FUNCTIONS = functions(std::make_integer_sequence<int, 66>{});

TEST_F(Keyboard, KeySubstitutions) {
    std::fill(std::begin(calls), std::end(calls), 0);
    // A bound key runs its function and never reaches the caller of readkey.
    interpretsub('a', FUNCTIONS[0]);
    orb::win::pushkeyring('a', 30, 0, 1);
    orb::win::pushkeyring('b', 48, 0, 1);
    EXPECT_EQ(readkey(), 0u);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(readkey(), static_cast<uint32_t>('b'));

    // Codes of 256 and above bind by their high byte.
    interpretsub(0x3B00, FUNCTIONS[1]);
    orb::win::pushkeyring(0x3B42, 59, 0, 1);
    EXPECT_EQ(readkey(), 0u);
    EXPECT_EQ(calls[1], 1);

    // A function bound twice keeps its slot: 62 more functions still fit, the next does not.
    interpretsub('c', FUNCTIONS[0]);
    for (int i = 2; i < 64; ++i)
        interpretsub(static_cast<uint32_t>(0x100 * (i + 0x50)), FUNCTIONS[i]);
    EXPECT_TRUE(reports.empty());
    interpretsub('z', FUNCTIONS[64]);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("interpretsub -- MAXIMUM 64 KEYSUBS"), std::string::npos);

    // Unbinding: the key comes through again; a freed slot takes a new function.
    removesub('a');
    orb::win::pushkeyring('a', 30, 0, 1);
    EXPECT_EQ(readkey(), static_cast<uint32_t>('a'));
    orb::win::pushkeyring('c', 46, 0, 1);
    EXPECT_EQ(readkey(), 0u); // still bound to the same function
    EXPECT_EQ(calls[0], 2);
    removesub(0x3B00);
    interpretsub('z', FUNCTIONS[65]);
    EXPECT_EQ(reports.size(), 1u);
    orb::win::pushkeyring('z', 44, 0, 1);
    EXPECT_EQ(readkey(), 0u);
    EXPECT_EQ(calls[65], 1);
}

} // namespace
