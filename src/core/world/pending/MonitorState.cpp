// Waiting for the monitor's pointer and keyboard: the least of the screen's event
// polling and keys, enough for MON_JUMP and MON_SIMULATE. Keys only press the focused
// button or "ESCAPE"; the pointer, glides and focus movement come with the monitor's
// input.
#include "core/monitor/MonitorScreen.h"

namespace quorvane {

MonitorScreen::Event MonitorScreen::poll() {
    if (!highlightPending.empty()) {
        Event event{highlightPending + "_HIGHLIGHT", 0};
        highlightPending.clear();
        return event;
    }
    if (clickPending) {
        clickPending = false;
        repeatState = 1;
        return {pressed + "_BUTTON", 1};
    }
    if (!released.empty()) {
        Event event{released + "_RELEASED", 0};
        released.clear();
        pressed.clear();
        repeatState = 0;
        return event;
    }
    if (repeatState <= 0) {
        if (pressed.empty()) return {std::nullopt, 0};
        repeatState = 1;
        return {pressed + "_BUTTON", 1};
    }
    if (repeatState == 1) {
        repeatState = 2;
        return {std::nullopt, 10};
    }
    return {pressed + "_REPEAT", 1};
}

bool MonitorScreen::keyEvent(int64_t code, std::optional<int64_t> scan, bool force) {
    if (scan) keysDown.insert(*scan);
    if (!force && !inputEnabled) return false;
    if (code == 13 || code == 32) {
        heldKey = 28;
        const std::shared_ptr<Element> button = focus ? element(*focus) : nullptr;
        if (button && button->kind == 'B' && button->active) {
            pressed = button->name;
            repeatState = 0;
            clickPending = true;
        }
        return true;
    }
    if (code == 27) {
        heldKey = 1;
        pressed = "ESCAPE";
        repeatState = 0;
        return false;
    }
    return false;
}

}  // namespace quorvane
