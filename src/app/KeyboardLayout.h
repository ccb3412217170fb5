// KeyboardLayout: what the user's keyboard layout prints on each key, read through
// xkbcommon, for the key names of the controls and help windows. On X11 it is the
// keymap the X server uses now (so a layout chosen with the desktop's settings or
// setxkbmap counts); elsewhere the layout named by the XKB_DEFAULT_* variables, else
// xkbcommon's default. No toolkit header here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace quorvane {

class KeyboardLayout {
public:
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // The X server's current core keyboard keymap over an open xcb connection (an
    // xcb_connection_t); none when the server lacks the XKB extension.
    static std::unique_ptr<KeyboardLayout> fromX11(void* xcbConnection);
    // A keymap from layout names ("fr", "de" ...; empty: the defaults).
    static std::unique_ptr<KeyboardLayout> fromNames(const std::string& layout, const std::string& variant = "");

    // The text the key prints with no modifier held, by Linux (evdev) key code; none
    // for keys that print nothing (dead keys, modifiers, function keys).
    std::optional<std::string> print(uint16_t keyCode) const;

private:
    KeyboardLayout(xkb_context* context, xkb_keymap* keymap);
    xkb_context* context_;
    xkb_keymap* keymap_;
    xkb_state* state_;
};

}  // namespace quorvane
