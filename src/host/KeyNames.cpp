// The fixed key names and the naming rule.
#include "host/KeyNames.h"

#include "core/text/Text.h"
#include "host/LinuxKeyCodes.h"

namespace quorvane {

// Built once, on the first call, and shared by reference afterwards. The names here win over the
// layout in name(). The four usages that KeyBindings reserves have no entry.
const std::map<uint16_t, std::string>& KeyNames::fixed() {
    static const std::map<uint16_t, std::string> names = [] {
        std::map<uint16_t, std::string> n{
            {82, "↑"}, {81, "↓"}, {80, "←"}, {79, "→"},
            {74, "Home"}, {77, "End"}, {75, "Page Up"}, {78, "Page Down"},
            {73, "Insert"}, {76, "Delete"}, {42, "Backspace"},
            {44, "Space"}, {40, "Return"}, {43, "Tab"},
            {70, "Print Screen"}, {71, "Scroll Lock"}, {72, "Pause"}, {101, "Menu"},
            {225, "Left Shift"}, {229, "Right Shift"}, {224, "Left Control"}, {228, "Right Control"},
            {226, "Left Alt"}, {230, "Right Alt"},
            {98, "Keypad 0"}, {88, "Keypad Enter"}, {87, "Keypad +"}, {86, "Keypad −"},
            {85, "Keypad ×"}, {84, "Keypad ÷"}, {99, "Keypad ."}, {103, "Keypad ="}, {83, "Num Lock"},
        };
        // Keypad 1...9 are usages 89...97.
        for (int i = 1; i <= 9; ++i) n.emplace(uint16_t(88 + i), "Keypad " + std::to_string(i));
        // F1...F12 are usages 58...69, F13...F24 usages 104...115.
        for (int i = 1; i <= 12; ++i) n.emplace(uint16_t(57 + i), "F" + std::to_string(i));
        for (int i = 13; i <= 24; ++i) n.emplace(uint16_t(91 + i), "F" + std::to_string(i));
        return n;
    }();
    return names;
}

std::optional<std::string> KeyNames::layoutName(const std::string& text) {
    // The six ASCII white-space characters are spelled out, so the result doesn't depend on the
    // locale and no byte of a multi-byte UTF-8 character is trimmed.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin])) ++begin;
    while (end > begin && space(text[end - 1])) --end;
    // Text of white space alone, such as the line break a Return key may print, is no name, and
    // name() goes on to the number.
    if (begin == end) return std::nullopt;
    return pyUpper(std::string_view(text).substr(begin, end - begin));
}

std::string KeyNames::name(uint16_t usage, const Layout& layout) {
    const auto keyCode = LinuxKeyCodes::keyCode(usage);
    // This number is the usage, while the last fallback shows the key code. Usage 50 has no table
    // row, so it reads "Key 50".
    if (!keyCode) return "Key " + std::to_string(usage);
    if (const auto it = fixed().find(usage); it != fixed().end()) return it->second;
    // Calling an empty std::function would throw, so a caller without a layout still gets the
    // fixed names and numbers.
    if (layout) {
        if (const auto text = layout(*keyCode))
            if (auto shown = layoutName(*text)) return *shown;
    }
    // Usage 133 has key code 121, so it reads "Key 121" when the layout gives nothing.
    return "Key " + std::to_string(*keyCode);
}

}  // namespace quorvane
