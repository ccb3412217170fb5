// KeyEvent and PointerPhase: one keyboard event and one pointer phase as the platform
// hands them to the input router. Keys are named by their USB HID usage on the
// keyboard page; the platform translates its own key codes at the edge (LinuxKeyCodes).
#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

struct KeyEvent {
    enum class Kind { down, up, modifiers };

    KeyEvent(uint16_t usage, Kind kind, bool isRepeat = false, bool command = false,
             std::optional<bool> modifierDown = std::nullopt)
        : usage(usage), kind(kind), isRepeat(isRepeat), command(command), modifierDown(modifierDown) {}

    uint16_t usage = 0;  // 0 when the platform key has no usage
    Kind kind = Kind::down;
    bool isRepeat = false;  // an automatic repeat of a key already held
    bool command = false;   // the platform's menu-shortcut modifier was held
    // For a modifiers event: whether that modifier key is now down; none when the
    // platform cannot tell.
    std::optional<bool> modifierDown;

    bool operator==(const KeyEvent&) const = default;
};

// move, a primary press and release, and a secondary-button press.
enum class PointerPhase { move, down, up, rightDown };

}  // namespace quorvane
