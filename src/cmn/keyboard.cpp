#include "cmn/keyboard.h"

#include <array>
#include <atomic>

#include "cmn/abort.h"
#include "win/threads.h"

namespace orb::cmn {
namespace {

constexpr int SCAN_ALT = 56, SCAN_CTRL = 29, SCAN_LSHIFT = 42, SCAN_RSHIFT = 54, SCAN_CAPS = 58;

struct KeyboardState {
    std::array<std::atomic<uint8_t>, 128> down{};
    std::atomic<bool> translating{true};
    std::atomic<bool> caps{false};
    std::array<std::atomic<int32_t>, 3> locks{};
    std::atomic<int32_t> mouse_x{0}, mouse_y{0}, mouse_buttons{0};
};
KeyboardState keyboard;

// US layout, scan codes 0..57: unshifted and shifted characters.
constexpr char NORMAL[] = "\0\x1b"
                          "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char SHIFTED[] = "\0\x1b"
                           "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";

int scan_of(intptr_t lparam) {
    return static_cast<int>((static_cast<uint32_t>(lparam) >> 16) & 0x7F);
}

} // namespace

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
        if (vk >= 0x70 && vk <= 0x79)
            return static_cast<uint32_t>(0x3B00 + (vk - 0x70) * 0x100);
        return 0;
    }
}

uint32_t translatescan(int32_t scan, int32_t /*extended*/) {
    if (scan == SCAN_CAPS) {
        keyboard.caps = !keyboard.caps;
        return 0;
    }
    if (scan >= 59 && scan <= 68)
        return static_cast<uint32_t>(0x3B00 + (scan - 59) * 0x100);
    if (scan < 0 || scan >= static_cast<int32_t>(sizeof NORMAL - 1))
        return 0;
    const bool shift = keyboard.down[SCAN_LSHIFT] != 0 || keyboard.down[SCAN_RSHIFT] != 0;
    if (keyboard.down[SCAN_ALT] != 0)
        return static_cast<uint32_t>(scan) << 8;
    const unsigned char c = static_cast<unsigned char>(shift ? SHIFTED[scan] : NORMAL[scan]);
    if (keyboard.down[SCAN_CTRL] != 0)
        return (c >= 'a' && c <= 'z') ? c - 'a' + 1u : c;
    if (keyboard.caps && c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    return c;
}

void clearcapsstate() {
    keyboard.caps = false;
}

void setlockkey(int32_t which, int32_t on) {
    if (which >= 0 && which < 3)
        keyboard.locks[which] = on != 0;
}

void mouseevent(int32_t x, int32_t y, int32_t buttons, int32_t /*isbutton*/) {
    keyboard.mouse_x = x;
    keyboard.mouse_y = y;
    keyboard.mouse_buttons = buttons;
}

void getmouse(int32_t* buttons, int32_t* x, int32_t* y) {
    if (buttons != nullptr)
        *buttons = keyboard.mouse_buttons;
    if (x != nullptr)
        *x = keyboard.mouse_x;
    if (y != nullptr)
        *y = keyboard.mouse_y;
}

int32_t lib_keydown(void*, host::WindowHandle, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t*) {
    const int scan = scan_of(lparam);
    const int extended = (static_cast<uint32_t>(lparam) & host::KEY_EXTENDED_BIT) != 0;
    const int repeat = static_cast<int>(static_cast<uint32_t>(lparam) & 0xFFFF);
    keyboard.down[scan] = 1;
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

int32_t lib_keyup(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t lparam, intptr_t*) {
    const int scan = scan_of(lparam);
    if (scan == SCAN_LSHIFT || scan == SCAN_RSHIFT) {
        keyboard.down[SCAN_LSHIFT] = 0;
        keyboard.down[SCAN_RSHIFT] = 0;
    } else {
        keyboard.down[scan] = 0;
    }
    return 0;
}

void resetkeyboard() {
    initkeys();
    keyboard.caps = false;
    for (auto& lock : keyboard.locks)
        lock = 0;
    keyboard.mouse_x = keyboard.mouse_y = keyboard.mouse_buttons = 0;
}

} // namespace orb::cmn
