// LinuxKeyCodes: the Linux input layer's key codes (evdev, the KEY_ names of
// <linux/input-event-codes.h>) to the USB HID usages the bindings store, and back.
// X11 and Wayland (and Qt's native scan code on both) give XKB key codes, which are the
// evdev code plus `xkbOffset`. Every code and every usage in the table is distinct.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quorvane {

struct LinuxKeyCodes {
    struct Entry {
        uint16_t keyCode;   // evdev code
        uint16_t usage;     // HID usage, keyboard page
        const char* name;   // the input header's name of the code
    };

    // X11 (XKB) key codes are evdev codes plus this.
    static constexpr uint16_t xkbOffset = 8;

    static std::span<const Entry> table();
    static std::optional<uint16_t> usage(uint16_t keyCode);
    static std::optional<uint16_t> keyCode(uint16_t usage);
    // The usage of an XKB key code (X11, Wayland, Qt's native scan code).
    static std::optional<uint16_t> usageFromXkb(uint32_t xkbKeyCode);
};

}  // namespace quorvane
