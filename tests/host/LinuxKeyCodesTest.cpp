// The evdev key-code table against the Linux input header: every entry's code is the
// header's value of its KEY_ name, the name's key is the usage's key, and both
// directions are one to one.
#include "host/LinuxKeyCodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace quorvane {
namespace {

// The KEY_ names of the header with their numeric values (aliases resolved).
std::map<std::string, int> headerKeyCodes() {
    std::ifstream in("/usr/include/linux/input-event-codes.h");
    EXPECT_TRUE(in) << "linux-libc-dev is missing: run scripts/setup";
    std::map<std::string, std::string> raw;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string define, name, value;
        if (words >> define >> name >> value && define == "#define" && name.rfind("KEY_", 0) == 0) raw[name] = value;
    }
    std::map<std::string, int> values;
    for (const auto& [name, value] : raw) {
        std::string v = value;
        for (int depth = 0; depth < 4 && raw.count(v); ++depth) v = raw.at(v);
        if (!v.empty() && std::isdigit(static_cast<unsigned char>(v[0]))) values[name] = std::stoi(v, nullptr, 0);
    }
    return values;
}

// The usage a KEY_ name stands for, derived from the name for the runs of keys the
// HID page numbers in order; none for the rest.
std::optional<int> usageOfRun(const std::string& name) {
    const std::string key = name.substr(4);
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return 4 + (key[0] - 'A');
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') return 30 + (key[0] - '1');
    if (key == "0") return 39;
    // F1...F24 and KP0...KP9: a prefix and a number.
    const auto numberAfter = [&](const std::string& prefix) -> std::optional<int> {
        if (key.rfind(prefix, 0) != 0 || key.size() == prefix.size()) return std::nullopt;
        for (size_t i = prefix.size(); i < key.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(key[i]))) return std::nullopt;
        return std::stoi(key.substr(prefix.size()));
    };
    if (const auto n = numberAfter("F")) return *n <= 12 ? 57 + *n : 103 + (*n - 12);
    if (const auto n = numberAfter("KP")) return *n == 0 ? 98 : 88 + *n;
    return std::nullopt;
}

TEST(LinuxKeyCodes, EveryEntryMatchesTheInputHeader) {
    const auto header = headerKeyCodes();
    ASSERT_GT(header.size(), 200u);
    // The keys outside the ordered runs, by their HID names.
    const std::map<std::string, int> named{
        {"KEY_ENTER", 40},      {"KEY_ESC", 41},        {"KEY_BACKSPACE", 42},   {"KEY_TAB", 43},
        {"KEY_SPACE", 44},      {"KEY_MINUS", 45},      {"KEY_EQUAL", 46},       {"KEY_LEFTBRACE", 47},
        {"KEY_RIGHTBRACE", 48}, {"KEY_BACKSLASH", 49},  {"KEY_SEMICOLON", 51},   {"KEY_APOSTROPHE", 52},
        {"KEY_GRAVE", 53},      {"KEY_COMMA", 54},      {"KEY_DOT", 55},         {"KEY_SLASH", 56},
        {"KEY_CAPSLOCK", 57},   {"KEY_SYSRQ", 70},      {"KEY_SCROLLLOCK", 71},  {"KEY_PAUSE", 72},
        {"KEY_INSERT", 73},     {"KEY_HOME", 74},       {"KEY_PAGEUP", 75},      {"KEY_DELETE", 76},
        {"KEY_END", 77},        {"KEY_PAGEDOWN", 78},   {"KEY_RIGHT", 79},       {"KEY_LEFT", 80},
        {"KEY_DOWN", 81},       {"KEY_UP", 82},         {"KEY_NUMLOCK", 83},     {"KEY_KPSLASH", 84},
        {"KEY_KPASTERISK", 85}, {"KEY_KPMINUS", 86},    {"KEY_KPPLUS", 87},      {"KEY_KPENTER", 88},
        {"KEY_KPDOT", 99},      {"KEY_102ND", 100},     {"KEY_COMPOSE", 101},    {"KEY_KPEQUAL", 103},
        {"KEY_MUTE", 127},      {"KEY_VOLUMEUP", 128},  {"KEY_VOLUMEDOWN", 129}, {"KEY_KPCOMMA", 133},
        {"KEY_RO", 135},        {"KEY_KATAKANAHIRAGANA", 136}, {"KEY_YEN", 137}, {"KEY_HENKAN", 138},
        {"KEY_MUHENKAN", 139},  {"KEY_HANGEUL", 144},   {"KEY_HANJA", 145},      {"KEY_LEFTCTRL", 224},
        {"KEY_LEFTSHIFT", 225}, {"KEY_LEFTALT", 226},   {"KEY_LEFTMETA", 227},   {"KEY_RIGHTCTRL", 228},
        {"KEY_RIGHTSHIFT", 229}, {"KEY_RIGHTALT", 230}, {"KEY_RIGHTMETA", 231},
    };
    std::set<uint16_t> codes, usages;
    for (const auto& e : LinuxKeyCodes::table()) {
        const std::string name = e.name;
        ASSERT_TRUE(header.count(name)) << name;
        EXPECT_EQ(header.at(name), e.keyCode) << name;
        const auto expected = usageOfRun(name) ? usageOfRun(name) : (named.count(name) ? std::optional<int>(named.at(name)) : std::nullopt);
        ASSERT_TRUE(expected) << name << " has no expected usage";
        EXPECT_EQ(e.usage, *expected) << name;
        EXPECT_TRUE(codes.insert(e.keyCode).second) << name;
        EXPECT_TRUE(usages.insert(e.usage).second) << name;
        EXPECT_EQ(LinuxKeyCodes::usage(e.keyCode), e.usage);
        EXPECT_EQ(LinuxKeyCodes::keyCode(e.usage), e.keyCode);
    }
    EXPECT_EQ(LinuxKeyCodes::table().size(), 129u);
}

TEST(LinuxKeyCodes, EveryKeyTheBindingsUseIsInTheTable) {
    // Defaults, the monitor table's keys and the modifier and reserved keys must be
    // reachable from a Linux keyboard.
    for (uint16_t usage : {4, 29, 30, 39, 40, 41, 43, 44, 54, 55, 56, 57, 74, 75, 77, 78, 79, 80, 81, 82, 83, 86, 87,
                           88, 89, 97, 224, 225, 226, 227, 228, 229, 230, 231})
        EXPECT_TRUE(LinuxKeyCodes::keyCode(usage)) << usage;
    EXPECT_EQ(LinuxKeyCodes::usageFromXkb(38), 4);  // X11's key code of A
    EXPECT_EQ(LinuxKeyCodes::usageFromXkb(9), 41);  // Escape
    for (uint32_t bad : {0u, 7u, 8u, 70000u}) EXPECT_EQ(LinuxKeyCodes::usageFromXkb(bad), std::nullopt) << bad;
    EXPECT_EQ(LinuxKeyCodes::usage(0), std::nullopt);
    EXPECT_EQ(LinuxKeyCodes::usage(600), std::nullopt);
    EXPECT_EQ(LinuxKeyCodes::keyCode(50), std::nullopt);  // non-US #: Linux reports it as Backslash
}

}  // namespace
}  // namespace quorvane
