// The evdev key-code table: one row per key of a PC keyboard that has a HID usage.
#include "host/LinuxKeyCodes.h"

#include <array>

namespace quorvane {
namespace {

// The size must equal the number of rows: a surplus row fails to compile, while a size too large
// adds zero-filled entries that would map code 0 to usage 0 with a null name. Both lookups take
// the first match, so a repeated code or usage would hide the later row and break the round trip.
// The first column holds evdev codes, not the DOS scan codes of the bindings: the Up arrow is 103
// here and 72 there.
constexpr std::array<LinuxKeyCodes::Entry, 129> entries{{
    // Letters A...Z are usages 4...29.
    {30, 4, "KEY_A"}, {48, 5, "KEY_B"}, {46, 6, "KEY_C"}, {32, 7, "KEY_D"}, {18, 8, "KEY_E"},
    {33, 9, "KEY_F"}, {34, 10, "KEY_G"}, {35, 11, "KEY_H"}, {23, 12, "KEY_I"}, {36, 13, "KEY_J"},
    {37, 14, "KEY_K"}, {38, 15, "KEY_L"}, {50, 16, "KEY_M"}, {49, 17, "KEY_N"}, {24, 18, "KEY_O"},
    {25, 19, "KEY_P"}, {16, 20, "KEY_Q"}, {19, 21, "KEY_R"}, {31, 22, "KEY_S"}, {20, 23, "KEY_T"},
    {22, 24, "KEY_U"}, {47, 25, "KEY_V"}, {17, 26, "KEY_W"}, {45, 27, "KEY_X"}, {21, 28, "KEY_Y"},
    {44, 29, "KEY_Z"},
    // Digits 1...9, 0 are usages 30...39.
    {2, 30, "KEY_1"}, {3, 31, "KEY_2"}, {4, 32, "KEY_3"}, {5, 33, "KEY_4"}, {6, 34, "KEY_5"},
    {7, 35, "KEY_6"}, {8, 36, "KEY_7"}, {9, 37, "KEY_8"}, {10, 38, "KEY_9"}, {11, 39, "KEY_0"},
    {28, 40, "KEY_ENTER"}, {1, 41, "KEY_ESC"}, {14, 42, "KEY_BACKSPACE"}, {15, 43, "KEY_TAB"},
    {57, 44, "KEY_SPACE"}, {12, 45, "KEY_MINUS"}, {13, 46, "KEY_EQUAL"}, {26, 47, "KEY_LEFTBRACE"},
    {27, 48, "KEY_RIGHTBRACE"}, {43, 49, "KEY_BACKSLASH"}, {39, 51, "KEY_SEMICOLON"},
    {40, 52, "KEY_APOSTROPHE"}, {41, 53, "KEY_GRAVE"}, {51, 54, "KEY_COMMA"}, {52, 55, "KEY_DOT"},
    {53, 56, "KEY_SLASH"}, {58, 57, "KEY_CAPSLOCK"},
    // F1...F12 are usages 58...69.
    {59, 58, "KEY_F1"}, {60, 59, "KEY_F2"}, {61, 60, "KEY_F3"}, {62, 61, "KEY_F4"}, {63, 62, "KEY_F5"},
    {64, 63, "KEY_F6"}, {65, 64, "KEY_F7"}, {66, 65, "KEY_F8"}, {67, 66, "KEY_F9"}, {68, 67, "KEY_F10"},
    {87, 68, "KEY_F11"}, {88, 69, "KEY_F12"},
    {99, 70, "KEY_SYSRQ"}, {70, 71, "KEY_SCROLLLOCK"}, {119, 72, "KEY_PAUSE"},
    {110, 73, "KEY_INSERT"}, {102, 74, "KEY_HOME"}, {104, 75, "KEY_PAGEUP"}, {111, 76, "KEY_DELETE"},
    {107, 77, "KEY_END"}, {109, 78, "KEY_PAGEDOWN"}, {106, 79, "KEY_RIGHT"}, {105, 80, "KEY_LEFT"},
    {108, 81, "KEY_DOWN"}, {103, 82, "KEY_UP"},
    // Num Lock and the keypad: usages 83...99.
    {69, 83, "KEY_NUMLOCK"}, {98, 84, "KEY_KPSLASH"}, {55, 85, "KEY_KPASTERISK"}, {74, 86, "KEY_KPMINUS"},
    {78, 87, "KEY_KPPLUS"}, {96, 88, "KEY_KPENTER"}, {79, 89, "KEY_KP1"}, {80, 90, "KEY_KP2"},
    {81, 91, "KEY_KP3"}, {75, 92, "KEY_KP4"}, {76, 93, "KEY_KP5"}, {77, 94, "KEY_KP6"}, {71, 95, "KEY_KP7"},
    {72, 96, "KEY_KP8"}, {73, 97, "KEY_KP9"}, {82, 98, "KEY_KP0"}, {83, 99, "KEY_KPDOT"},
    {86, 100, "KEY_102ND"}, {127, 101, "KEY_COMPOSE"}, {117, 103, "KEY_KPEQUAL"},
    // F13...F24 are usages 104...115.
    {183, 104, "KEY_F13"}, {184, 105, "KEY_F14"}, {185, 106, "KEY_F15"}, {186, 107, "KEY_F16"},
    {187, 108, "KEY_F17"}, {188, 109, "KEY_F18"}, {189, 110, "KEY_F19"}, {190, 111, "KEY_F20"},
    {191, 112, "KEY_F21"}, {192, 113, "KEY_F22"}, {193, 114, "KEY_F23"}, {194, 115, "KEY_F24"},
    {113, 127, "KEY_MUTE"}, {115, 128, "KEY_VOLUMEUP"}, {114, 129, "KEY_VOLUMEDOWN"},
    {121, 133, "KEY_KPCOMMA"},
    // International and language keys of Japanese and Korean keyboards.
    {89, 135, "KEY_RO"}, {93, 136, "KEY_KATAKANAHIRAGANA"}, {124, 137, "KEY_YEN"}, {92, 138, "KEY_HENKAN"},
    {94, 139, "KEY_MUHENKAN"}, {122, 144, "KEY_HANGEUL"}, {123, 145, "KEY_HANJA"},
    // Left and right Control, Shift, Alt and Meta: usages 224...231.
    {29, 224, "KEY_LEFTCTRL"}, {42, 225, "KEY_LEFTSHIFT"}, {56, 226, "KEY_LEFTALT"}, {125, 227, "KEY_LEFTMETA"},
    {97, 228, "KEY_RIGHTCTRL"}, {54, 229, "KEY_RIGHTSHIFT"}, {100, 230, "KEY_RIGHTALT"},
    {126, 231, "KEY_RIGHTMETA"},
}};

}  // namespace

// The span views the constant array above, so it stays valid for the whole run and owns nothing.
std::span<const LinuxKeyCodes::Entry> LinuxKeyCodes::table() { return entries; }

// A linear search that doesn't rely on row order. Code 30 gives usage 4; code 0 and codes without
// a row give none, which the migration of stored bindings turns into -1.
std::optional<uint16_t> LinuxKeyCodes::usage(uint16_t keyCode) {
    for (const auto& e : entries)
        if (e.keyCode == keyCode) return e.usage;
    return std::nullopt;
}

// The reverse search over the same rows, so usage(keyCode(u)) returns u for every usage in the
// table.
std::optional<uint16_t> LinuxKeyCodes::keyCode(uint16_t usage) {
    for (const auto& e : entries)
        if (e.usage == usage) return e.keyCode;
    return std::nullopt;
}

std::optional<uint16_t> LinuxKeyCodes::usageFromXkb(uint32_t xkbKeyCode) {
    // The lower bound is tested first because the unsigned subtraction would wrap for codes under
    // 8. The upper bound protects the cast below: 65574 less 8 is 65566, which would be cut down
    // to 30 and taken for the A key.
    if (xkbKeyCode < xkbOffset || xkbKeyCode - xkbOffset > 0xFFFF) return std::nullopt;
    // XKB code 38 becomes evdev code 30 and so usage 4. XKB code 8 becomes 0, which has no row and
    // gives none.
    return usage(static_cast<uint16_t>(xkbKeyCode - xkbOffset));
}

}  // namespace quorvane
