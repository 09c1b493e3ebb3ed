/*
 * Turns key messages into key codes and tracks the mouse for the library. lib_keydown marks a scan
 * code as down and pushes it into the window layer's key ring; readkey takes codes out again and
 * runs a bound function instead of returning its code, while getkey and the wait loops go through
 * whichever reader is installed. Translation picks one of five compile-time tables by the held
 * modifiers and the caps state. Mouse positions are clamped to limits and kept in atomics; the
 * table of bound functions is guarded by a mutex.
 */
#include "cmn/keyboard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "win/ddraw.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/window.h"

namespace orb::cmn {

// Plain copies of the mouse state. read_hook and setmouse refresh them, but mouseevent changes
// only the atomics in mouse, so these can lag behind until the next refresh.
int32_t mousex = 0, mousey = 0, mousebuttons = 0;

namespace {

constexpr const char* SOURCE = "cmn\\keyboard";

using Table = std::array<uint8_t, TRANSLATION_ENTRIES>;

// An entry: 1..127 the code itself, 128..143 the entry times 256, 144..255 (entry - 128) times 256.
constexpr uint8_t entry(uint32_t code) {
    // Packs a 16-bit code into one byte that decode can undo. 0x3B00 has high byte 59, is stored
    // as 187 and decodes to 59 * 256; 0x8700 is stored as 135 and decodes to 135 * 256. High bytes
    // below 0x10 would land in 128..143 and come back wrong, and the low byte of a code above 255
    // is lost.
    if (code < 128)
        return static_cast<uint8_t>(code);
    const uint32_t high = code >> 8;
    return static_cast<uint8_t>(high >= 0x80 ? high : high + 128);
}

// US layout, scan codes 0..57.
constexpr char NORMAL[] = "\0\x1b"
                          "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
// Position is the scan code, so both strings must stay aligned, with \0 holding the place of keys
// that give no character.
constexpr char SHIFTED[] = "\0\x1b"
                           "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0\0\0 ";

enum TableIndex { T_NORMAL, T_SHIFT, T_CAPS, T_CTRL, T_ALT, TABLE_COUNT };

// Builds the five tables in passes: characters from the two strings first, then the Ctrl
// exceptions, then the tab, function and keypad keys, which overwrite what the strings gave. Later
// assignments win, so the order matters.
constexpr std::array<Table, TABLE_COUNT> make_tables() {
    std::array<Table, TABLE_COUNT> t{};
    for (int scan = 0; scan <= 57; ++scan) {
        const auto plain = static_cast<uint8_t>(NORMAL[scan]);
        const auto shifted = static_cast<uint8_t>(SHIFTED[scan]);
        const bool letter = plain >= 'a' && plain <= 'z';
        t[T_NORMAL][scan] = plain;
        t[T_SHIFT][scan] = shifted;
        t[T_CAPS][scan] = letter ? static_cast<uint8_t>(plain - 'a' + 'A') : plain;
        // Alt plus a letter gives the scan code in the high byte: q is scan 16, so 0x1000, the
        // smallest high byte entry can hold. Alt plus a digit gives the shifted character, so
        // Alt+1 is '!'.
        if (letter)
            t[T_ALT][scan] = entry(static_cast<uint32_t>(scan) << 8);
        else if (plain >= '0' && plain <= '9')
            t[T_ALT][scan] = shifted;
        // Ctrl plus a letter counts from a = 1 to z = 26. M would be 13, the same as Enter, so it
        // gets its scan code 50 in the high byte, 0x3200.
        if (letter)
            t[T_CTRL][scan] = plain == 'm' ? entry(0x3200) : static_cast<uint8_t>(plain - 'a' + 1);
    }
    t[T_CAPS][55] = 0;
    t[T_CTRL][1] = 27;             // Esc
    t[T_CTRL][14] = 127;           // Backspace
    t[T_CTRL][28] = 10;            // Enter
    t[T_CTRL][57] = 32;            // Space
    t[T_CTRL][26] = 27;            // [
    t[T_CTRL][43] = 28;            // backslash
    t[T_CTRL][27] = 29;            // ]
    t[T_CTRL][7] = 30;             // 6
    t[T_CTRL][12] = 31;            // -
    t[T_CTRL][13] = entry(0x3300); // =
    // The columns of these arrays follow TableIndex; a new table needs a value in each of them, or
    // its keys silently become 0.
    const uint32_t tab[TABLE_COUNT] = {9, 0x8F00, 0x8F00, 9, 0x8F00};
    const uint32_t function_base[TABLE_COUNT] = {0x3B00, 0x5400, 0x5400, 0x5E00, 0x7800};
    const uint32_t f11[TABLE_COUNT] = {0x8700, 0x8900, 0x8900, 0x8B00, 0x8D00};
    const uint32_t keypad[13] = {0x4700, 0x4800, 0x4900, '-',    0x4B00, 0x4C00, 0x4D00,
                                 '+',    0x4F00, 0x5000, 0x5100, 0x5200, 0x5300};
    for (int n = 0; n < TABLE_COUNT; ++n) {
        t[n][15] = entry(tab[n]);
        // F1 to F10 step the high byte by one: Alt+F9 is 0x7800 + 8 * 0x100 = 0x8000, which entry
        // stores as 128 and decode returns as 0x8000.
        for (int f = 0; f < 10; ++f)
            t[n][59 + f] = entry(function_base[n] + static_cast<uint32_t>(f) * 0x100);
        t[n][87] = entry(f11[n]);
        t[n][88] = entry(f11[n] + 0x100);
        for (int k = 0; k < 13; ++k)
            t[n][71 + k] = entry(keypad[k]);
    }
    return t;
}
// Being constexpr, an index outside a table while building it stops the build instead of
// corrupting memory at run time.
constexpr std::array<Table, TABLE_COUNT> TABLES = make_tables();

// Starts as the identity and is then overwritten in ranges; only 14 to 25 and 28 keep their own
// number. Each result stays below 128, so it can index the down array. A 0 leads to scan 0, which
// has no code in any table.
constexpr std::array<uint8_t, 128> make_remap() {
    std::array<uint8_t, 128> r{};
    for (int i = 0; i < 128; ++i)
        r[i] = static_cast<uint8_t>(i);
    for (int i = 0; i <= 11; ++i)
        r[i] = static_cast<uint8_t>(i + 1);
    r[12] = 0, r[13] = 43, r[26] = 41, r[27] = 26;
    for (int i = 29; i <= 39; ++i)
        r[i] = static_cast<uint8_t>(i + 1);
    r[40] = 27;
    for (int i = 41; i <= 50; ++i)
        r[i] = static_cast<uint8_t>(i + 3);
    const uint8_t tail[] = {0,  57, 0,  81, 73, 82, 83, 72, 75, 77,
                            80, 71, 79, 74, 70, 71, 72, 73, 55}; // 51..69
    for (int i = 0; i < 19; ++i)
        r[51 + i] = tail[i];
    for (int i = 70; i <= 76; ++i)
        r[i] = static_cast<uint8_t>(i + 5);
    r[77] = 0, r[78] = 82, r[79] = 0, r[80] = 83, r[81] = 0, r[82] = 87, r[83] = 88;
    for (int i = 84; i <= 97; ++i)
        r[i] = 0;
    for (int i = 98; i <= 107; ++i)
        r[i] = static_cast<uint8_t>(59 + i - 98);
    for (int i = 108; i <= 111; ++i)
        r[i] = 0;
    r[112] = 42, r[113] = 58, r[114] = 0, r[115] = 56, r[116] = 29;
    for (int i = 117; i <= 127; ++i)
        r[i] = 0;
    return r;
}
constexpr std::array<uint8_t, 128> REMAP = make_remap();

// Handlers and readers may be on different threads, so single values are atomics. Each is
// consistent by itself, but no two of them change together.
struct KeyboardState {
    std::array<std::atomic<uint8_t>, 128> down{};
    std::atomic<bool> translating{true};
    std::atomic<bool> caps{false};
    std::atomic<bool> remap{false};
    std::atomic<bool> breakkey{false};
    std::atomic<int32_t> breakscan{SCAN_NUMLOCK};
    std::atomic<KeyReader> reader{nullptr};
    // Guards subs, sublow and subhigh together. An index entry is the slot plus one, so 0 means
    // that nothing is bound.
    std::mutex subs_mutex;
    std::array<KeyFunction, MAX_KEYSUBS> subs{};
    std::array<uint8_t, 256> sublow{};  // codes 0..255, slot + 1
    std::array<uint8_t, 256> subhigh{}; // codes 256..65535 by their high byte
};
KeyboardState keyboard;

struct MouseState {
    std::atomic<int32_t> minx{0}, miny{0}, maxx{0}, maxy{0};
    std::atomic<int32_t> x{0}, y{0}, buttons{0};
    std::atomic<int32_t> pressed{0}; // buttons gone down since takemousepresses last looked
    std::atomic<int32_t> visibility{0};
    std::atomic<int32_t> present{0};
    MouseHooks hooks;
};
MouseState mouse;

int scan_of(intptr_t lparam) {
    // The scan code sits in bits 16 to 22 of the message parameter: 0x001E0001 gives 30. The mask
    // keeps the result within the 128 entries of the down array.
    return static_cast<int>((static_cast<uint32_t>(lparam) >> 16) & 0x7F);
}

uint32_t decode(uint8_t e) {
    if (e < 128)
        return e;
    if (e < 144)
        return static_cast<uint32_t>(e) << 8;
    return static_cast<uint32_t>(e - 128) << 8;
}

int32_t clampto(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// Moves the system cursor without changing the stored position; setmouse updates that first.
void move_cursor(int32_t x, int32_t y) {
    if (win::isthread(nullptr) != 0) {
        // The display lock is let go around the move and taken again.
        const bool locked = win::issurfacelockedbyme() != 0;
        win::WindowState windows;
        if (locked) {
            // The state is filled only when this thread held the lock, so the restore below must
            // test the same flag.
            win::savewindowstate(&windows);
            win::deactivatewindow();
        }
        win::placecursor(nullptr, x, y);
        if (locked)
            win::restorewindowstate(&windows);
    } else {
        // On other threads the display critical section is held around the move instead.
        win::entercritsec(win::displaycritsec());
        win::placecursor(nullptr, x, y);
        win::leavecritsec(win::displaycritsec());
    }
}

// Hiding and showing only count: two hides need two shows to bring visibility back to 0, and the
// count may go negative.
void hide_hook() {
    --mouse.visibility;
}
void show_hook() {
    ++mouse.visibility;
}
int32_t read_hook() {
    mousex = mouse.x;
    mousey = mouse.y;
    mousebuttons = mouse.buttons;
    return mousebuttons;
}

} // namespace

// One turn of the key wait loops: it lets messages arrive and system tasks run, then sleeps so
// that waiting does not spin the processor.
void libwaitpass() {
    if (win::isthread(nullptr) != 0)
        host::pump_events();
    win::runsystemtasks(0, 0);
    win::sleepthread(1);
}

int32_t iskeydown(int32_t scan) {
    return scan >= 0 && scan < 128 ? keyboard.down[scan].load() : 0;
}

void clearkeystate() {
    for (auto& key : keyboard.down)
        key = 0;
}

void initkeys() {
    keyboard.translating = true;
    clearkeystate();
}

void untranslatekeys() {
    keyboard.translating = false;
}

bool translatingkeys() {
    return keyboard.translating;
}

// Codes for keys without a character, by virtual key, used when translation is off. They match the
// unshifted table entries, whatever modifiers are held; 0 means the key is not one of these.
uint32_t keysubstitution(uintptr_t vk) {
    switch (vk) {
    case 0x21:
    case 0x69:
        return 0x4900; // PgUp, keypad 9
    case 0x22:
    case 0x63:
        return 0x5100; // PgDn, keypad 3
    case 0x23:
    case 0x61:
        return 0x4F00; // End, keypad 1
    case 0x24:
    case 0x67:
        return 0x4700; // Home, keypad 7
    case 0x25:
    case 0x64:
        return 0x4B00; // Left, keypad 4
    case 0x26:
    case 0x68:
        return 0x4800; // Up, keypad 8
    case 0x27:
    case 0x66:
        return 0x4D00; // Right, keypad 6
    case 0x28:
    case 0x62:
        return 0x5000; // Down, keypad 2
    case 0x2D:
    case 0x60:
        return 0x5200; // Insert, keypad 0
    case 0x2E:
        return 0x5300;
    case 0x65:
        return 0x4C00;
    case 0x7A:
        return 0x8700;
    case 0x7B:
        return 0x8800;
    default:
        // F4 is virtual key 0x73, so 0x3B00 + 3 * 0x100 = 0x3E00.
        if (vk >= 0x70 && vk <= 0x79)
            return static_cast<uint32_t>(0x3B00 + (vk - 0x70) * 0x100);
        return 0;
    }
}

uint8_t heldmodifiers() {
    uint8_t held = 0;
    if (keyboard.down[SCAN_ALT] != 0)
        held |= KEYS_HELD_ALT;
    if (keyboard.down[SCAN_CTRL] != 0)
        held |= KEYS_HELD_CTRL;
    if (keyboard.down[SCAN_LSHIFT] != 0 || keyboard.down[SCAN_RSHIFT] != 0)
        held |= KEYS_HELD_SHIFT;
    return held;
}

uint32_t translatescan(int32_t scan, int32_t extended) {
    return translatescanheld(scan, extended, heldmodifiers());
}

// Not a pure lookup: every call with the caps scan code flips the caps state, so a key press must
// be translated once only. Alt wins over Ctrl, Ctrl over Shift, and Shift over caps, so Shift+A
// gives 'A' with caps on or off.
uint32_t translatescanheld(int32_t scan, int32_t /*extended*/, uint8_t held) {
    if (scan == SCAN_CAPS) {
        keyboard.caps = !keyboard.caps;
        return 0;
    }
    // The tables end at scan 90; the keys beyond (newer keyboards' system keys) have no code.
    if (scan < 0 || scan >= TRANSLATION_ENTRIES)
        return 0;
    TableIndex table = T_NORMAL;
    if ((held & KEYS_HELD_ALT) != 0) {
        table = T_ALT;
    } else if ((held & KEYS_HELD_CTRL) != 0) {
        table = T_CTRL;
        // With the break key enabled, Ctrl+Esc leaves the program from here; with Alt held as
        // well, the Alt branch is taken and it does not.
        if (keyboard.breakkey && scan == SCAN_ESC)
            libexit();
    } else if ((held & KEYS_HELD_SHIFT) != 0) {
        table = T_SHIFT;
    } else if (keyboard.caps) {
        table = T_CAPS;
    }
    return decode(TABLES[table][scan]);
}

void clearcapsstate() {
    keyboard.caps = false;
}

int32_t capsstate() {
    return keyboard.caps ? 1 : 0;
}

// Indexes outside the table come back unchanged.
int32_t japanesescan(int32_t index) {
    return index >= 0 && index < 128 ? REMAP[index] : index;
}

int32_t remapscan(int32_t scan) {
    return keyboard.remap ? japanesescan(scan) : scan;
}

// Turns remapping on when the reported keyboard type and subtype match, and returns 1. Otherwise
// it returns 0 and leaves the flag as it was.
int32_t initjapanesekeys() {
    const int32_t subtype = host::get_keyboard_type(1);
    if (host::get_keyboard_type(0) != 7 || subtype < 0x0D01 || subtype > 0x0D04)
        return 0;
    keyboard.remap = true;
    return 1;
}

void enablebreakkey(int32_t on) {
    keyboard.breakkey = on != 0;
}

int32_t breakkeyenabled() {
    return keyboard.breakkey ? 1 : 0;
}

void setkeyreader(KeyReader reader) {
    keyboard.reader = reader;
}

KeyReader getkeyreader() {
    return keyboard.reader;
}

uint32_t getkey() {
    const KeyReader reader = keyboard.reader;
    return reader != nullptr ? reader() : 0;
}

uint32_t readkeycode() {
    return win::readkeyring() & 0xFFFF;
}

uint32_t peekkeycode() {
    return win::peekkeyring() & 0xFFFF;
}

// Returns 0 both for an empty ring and for a key whose function ran, so a wait loop keeps waiting
// after a hot key.
uint32_t readkey() {
    const uint32_t code = readkeycode();
    if (code == 0)
        return 0;
    KeyFunction function = nullptr;
    {
        std::lock_guard lock(keyboard.subs_mutex);
        // Codes from 256 up are matched by high byte alone: a function bound to 0x3B00 also
        // answers 0x3B01.
        const uint8_t index = code < 256 ? keyboard.sublow[code] : keyboard.subhigh[code >> 8];
        if (index == 0)
            return code;
        function = keyboard.subs[index - 1];
    }
    // Called after the lock is released, because the function may itself bind or remove keys, and
    // the mutex cannot be taken twice by one thread.
    if (function != nullptr)
        function();
    return 0;
}

// Reads the ring directly, so functions bound to the discarded keys do not run.
void flushkeys() {
    while (win::readkeyring() != 0) {
    }
}

// Waits without a time limit; with no reader installed getkey gives 0 and this never returns.
uint32_t inkey() {
    win::checksurfacelock("inkey");
    for (;;) {
        if (const uint32_t key = getkey())
            return key;
        libwaitpass();
    }
}

// Like inkey, but gives up with 0 once the alarm is reached. The key is tested first, so a waiting
// key wins over an expired alarm.
uint32_t keyticks() {
    win::checksurfacelock("keyticks");
    for (;;) {
        if (const uint32_t key = getkey())
            return key;
        if (win::alarmreached() != 0)
            return 0;
        libwaitpass();
    }
}

// Looks for a key at least once, even when ticks is 0, and returns 0 when the time is up.
uint32_t waitkey(int32_t ticks) {
    const int32_t start = win::gettime();
    for (;;) {
        if (const uint32_t key = getkey())
            return key;
        if (win::elapsedtime(start) >= ticks)
            return 0;
        libwaitpass();
    }
}

// Binds a function to a code. A function that already has a slot shares it, so several codes can
// use one slot; otherwise the first free slot is taken.
void interpretsub(uint32_t code, KeyFunction function) {
    int32_t slot = -1;
    {
        std::lock_guard lock(keyboard.subs_mutex);
        for (int32_t i = 0; i < MAX_KEYSUBS && slot < 0; ++i)
            if (keyboard.subs[i] == function)
                slot = i;
        for (int32_t i = 0; i < MAX_KEYSUBS && slot < 0; ++i)
            if (keyboard.subs[i] == nullptr)
                slot = i;
        if (slot >= 0) {
            keyboard.subs[slot] = function;
            if (code < 256)
                keyboard.sublow[code] = static_cast<uint8_t>(slot + 1);
            else if (code < 65536)
                keyboard.subhigh[code >> 8] = static_cast<uint8_t>(slot + 1);
        }
    }
    // Tested outside the block, so the mutex is no longer held when the abort runs.
    if (slot < 0)
        LIBABORT(SOURCE, "interpretsub -- MAXIMUM 64 KEYSUBS");
}

// Unbinds one code; an unbound code or one above 65535 is ignored. If codes 4 and 5 share a
// function, removing 4 keeps the slot, and removing 5 as well frees it.
void removesub(uint32_t code) {
    std::lock_guard lock(keyboard.subs_mutex);
    uint8_t* index = code < 256     ? &keyboard.sublow[code]
                     : code < 65536 ? &keyboard.subhigh[code >> 8]
                                    : nullptr;
    if (index == nullptr || *index == 0)
        return;
    const uint8_t slot = *index;
    *index = 0;
    // The function's slot is free once no code refers to it.
    const bool used =
        std::find(keyboard.sublow.begin(), keyboard.sublow.end(), slot) != keyboard.sublow.end() ||
        std::find(keyboard.subhigh.begin(), keyboard.subhigh.end(), slot) != keyboard.subhigh.end();
    if (!used)
        keyboard.subs[slot - 1] = nullptr;
}

// which is 0 for caps lock, 1 for num lock and 2 for scroll lock; other values do nothing. A lock
// key can only be flipped, so a key already in the wanted state is left alone.
void setlockkey(int32_t which, int32_t on) {
    static constexpr uint8_t keys[3] = {host::VK_CAPITAL, host::VK_NUMLOCK, host::VK_SCROLL};
    static constexpr uint8_t scans[3] = {58, 69, 70};
    if (which < 0 || which > 2 || host::key_toggled(keys[which]) == (on != 0))
        return;
    // A press and a release together make one flip.
    host::inject_key(scans[which], which == 1, keys[which], true);
    host::inject_key(scans[which], which == 1, keys[which], false);
}

void numlockon() {
    setlockkey(1, 1);
}

void numlockoff() {
    setlockkey(1, 0);
}

MouseHooks& mousehooks() {
    return mouse.hooks;
}

// Needs the display window, whose size becomes the limits. Limits are inclusive, so x may equal
// the width.
void initmouse() {
    mouse.minx = 0;
    mouse.miny = 0;
    mouse.maxx = win::displaywindowdesc()->width;
    mouse.maxy = win::displaywindowdesc()->height;
    mouse.visibility = 0;
    mouse.hooks.hide = hide_hook;
    mouse.hooks.show = show_hook;
    mouse.hooks.read = read_hook;
    mouse.present = 1;
}

int32_t mousepresent() {
    return mouse.present;
}

// Pulls the stored position inside the new limits at once, but leaves the visible cursor and the
// mousex and mousey copies alone.
void setmouselimits(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    mouse.minx = x0;
    mouse.miny = y0;
    mouse.maxx = x1;
    mouse.maxy = y1;
    mouse.x = clampto(mouse.x, x0, x1);
    mouse.y = clampto(mouse.y, y0, y1);
}

void getmouselimits(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    if (x0 != nullptr)
        *x0 = mouse.minx;
    if (y0 != nullptr)
        *y0 = mouse.miny;
    if (x1 != nullptr)
        *x1 = mouse.maxx;
    if (y1 != nullptr)
        *y1 = mouse.maxy;
}

void getmouse(int32_t* buttons, int32_t* x, int32_t* y) {
    if (buttons != nullptr)
        *buttons = mouse.buttons;
    if (x != nullptr)
        *x = mouse.x;
    if (y != nullptr)
        *y = mouse.y;
}

// Reads and clears in one atomic step, so a press arriving from another thread at that moment is
// kept for the next call.
int32_t takemousepresses() {
    return mouse.pressed.exchange(0);
}

void setmouse(int32_t x, int32_t y) {
    x = clampto(x, mouse.minx, mouse.maxx);
    y = clampto(y, mouse.miny, mouse.maxy);
    mouse.x = mousex = x;
    mouse.y = mousey = y;
    move_cursor(x, y);
}

// Events are dropped until initmouse has run and a key-down message handler is registered.
void mouseevent(int32_t x, int32_t y, int32_t buttons, int32_t isbutton) {
    if (mouse.present == 0 || win::getwinmessagehandler(host::WM_KEYDOWN) == nullptr)
        return;
    const int32_t cx = clampto(x, mouse.minx, mouse.maxx), cy = clampto(y, mouse.miny, mouse.maxy);
    const int32_t before = mouse.buttons.exchange(buttons);
    // Keeps only buttons that were up before: with 1 held and 3 reported, 3 & ~1 adds 2. The bits
    // collect, so a quick click between two calls of takemousepresses is still seen.
    mouse.pressed.fetch_or(buttons & ~before);
    // The system cursor has left the limits, so it is put back at the clamped point.
    if (cx != x || cy != y)
        win::placecursor(nullptr, cx, cy);
    mouse.x = cx;
    mouse.y = cy;
    // Runs last, so a hook that asks for the mouse state gets the new position and buttons.
    if (isbutton != 0)
        if (const MouseButtonHook hook = mouse.hooks.button)
            hook(buttons);
}

// Does nothing before initmouse, which installs the hooks.
void hidemouse() {
    if (const MouseHook hook = mouse.hooks.hide)
        hook();
}

void showmouse() {
    if (const MouseHook hook = mouse.hooks.show)
        hook();
}

int32_t mousevisibility() {
    return mouse.visibility;
}

// Returns 1 when the key went into the ring and 0 when it was left for others to handle. The key
// is marked down either way.
int32_t lib_keydown(void*, host::WindowHandle, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t*) {
    const int scan = remapscan(scan_of(lparam));
    const int extended = (static_cast<uint32_t>(lparam) & host::KEY_EXTENDED_BIT) != 0;
    const int repeat = static_cast<int>(static_cast<uint32_t>(lparam) & 0xFFFF);
    keyboard.down[scan] = 1;
    if (keyboard.breakkey && scan == keyboard.breakscan && keyboard.down[SCAN_ALT] != 0)
        debuglog(nullptr, 0, "User break key\n"); // and breaks into no debugger
    // Code 0 goes in with the scan code, leaving the translation to a later step.
    if (keyboard.translating) {
        win::pushkeyring(0, scan, extended, repeat);
        return 1;
    }
    const uint32_t code = keysubstitution(wparam);
    if (code == 0)
        return 0;
    win::pushkeyring(code, scan, extended, repeat);
    return 1;
}

// Must remap the scan code just as lib_keydown does, or the wrong entry is cleared and the key
// stays down.
int32_t lib_keyup(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t lparam, intptr_t*) {
    const int scan = remapscan(scan_of(lparam));
    // Either shift key going up clears both, so releasing one while the other is still held also
    // ends the shifted state.
    if (scan == SCAN_LSHIFT || scan == SCAN_RSHIFT) {
        keyboard.down[SCAN_LSHIFT] = 0;
        keyboard.down[SCAN_RSHIFT] = 0;
    } else {
        keyboard.down[scan] = 0;
    }
    return 0;
}

// Returns the key and mouse state to its start. The reader and the mouse hooks are gone
// afterwards, so setkeyreader and initmouse are needed again before input works.
void resetkeyboard() {
    initkeys();
    keyboard.caps = false;
    keyboard.remap = false;
    keyboard.breakkey = false;
    keyboard.reader = nullptr;
    {
        std::lock_guard lock(keyboard.subs_mutex);
        keyboard.subs.fill(nullptr);
        keyboard.sublow.fill(0);
        keyboard.subhigh.fill(0);
    }
    mouse.minx = mouse.miny = mouse.maxx = mouse.maxy = 0;
    mouse.x = mouse.y = mouse.buttons = mouse.pressed = 0;
    mouse.visibility = 0;
    mouse.present = 0;
    mouse.hooks = MouseHooks{};
    mousex = mousey = mousebuttons = 0;
}

} // namespace orb::cmn
