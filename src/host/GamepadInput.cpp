// One controller poll: the pressed set and the direction position into the tracker,
// its events out in order, then the position.
#include "host/GamepadInput.h"

#include <set>

namespace quorvane {

void GamepadInput::poll() {
    std::set<PadButton> pressed;
    double x = 0, y = 0;
    if (const auto s = source_.read()) {
        for (size_t i = 0; i < allPadButtons.size(); ++i)
            if (s->pressed[i]) pressed.insert(allPadButtons[i]);
        // The d-pad wins over the stick whenever it is pressed at all.
        if (s->dpadX != 0 || s->dpadY != 0) {
            x = s->dpadX;
            y = s->dpadY;
        } else {
            x = s->stickX;
            y = s->stickY;
        }
    }
    for (const PadTracker::Event& e : tracker_.update(pressed, x, y))
        if (onEvent) onEvent(e);
    if (onStick) onStick(x, y);
}

std::string GamepadInput::label(PadButton button) {
    if (auto name = source_.buttonName(button); name && !name->empty()) return *name;
    return std::string(title(button));
}

}  // namespace quorvane
