// KeyNames: how the shell names a key (a USB HID usage) on the controls window's slot
// buttons and in the help page. Keys that print nothing, or whose printed character is
// no good name (arrows, the keypad, modifiers, function keys), have fixed names; every
// other key is named by what the user's own keyboard layout prints on it, upper-cased,
// so that letter keys read as the capitals on the keycaps whatever the layout; a key
// neither names is "Key " and its number.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quorvane {

struct KeyNames {
    // What the current keyboard layout prints for a Linux (evdev) key code with no
    // modifier held; none when the layout prints nothing or cannot be read.
    using Layout = std::function<std::optional<std::string>(uint16_t keyCode)>;

    // The fixed names, by HID usage.
    static const std::map<uint16_t, std::string>& fixed();

    // The name of a key: a usage without a Linux key code is "Key <usage>"; else its
    // fixed name; else the layout's character for it (trimmed of white space and
    // upper-cased; an empty result counts as none); else "Key <key code>".
    static std::string name(uint16_t usage, const Layout& layout);
    // The layout's text as a name: white space and line breaks trimmed, upper-cased;
    // none when nothing is left.
    static std::optional<std::string> layoutName(const std::string& text);
};

}  // namespace quorvane
