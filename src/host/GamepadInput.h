// GamepadInput: reads the user's game controller 60 times a second and turns its state
// into pad events. There is no connection handling of its own: each poll asks the
// source for the current controller, so a controller that is connected, switched or
// removed takes effect at the next poll, and removing one while buttons are held
// releases them. Button and direction changes leave through `onEvent`; the raw
// direction position leaves through `onStick` after every poll, (0, 0) included.
//
// Lifecycle: the program makes one for the run over its controller source (SDL's game
// controllers; a fake in tests) and polls it from its main-thread timer.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "host/PadBindings.h"
#include "host/PadTracker.h"

namespace quorvane {

// One reading of a controller, in the framework's own values (-1...1, x right, y up).
struct PadState {
    std::array<bool, 12> pressed{};  // by PadButton, in declaration order
    double dpadX = 0, dpadY = 0;
    double stickX = 0, stickY = 0;
};

class ControllerSource {
public:
    virtual ~ControllerSource() = default;
    // The current controller's state (the one with the latest input, else the first);
    // none without a controller.
    virtual std::optional<PadState> read() = 0;
    // The controller's own name of a button; none without a controller or that button.
    virtual std::optional<std::string> buttonName(PadButton) { return std::nullopt; }
};

class GamepadInput {
public:
    explicit GamepadInput(ControllerSource& source) : source_(source) {}
    GamepadInput(const GamepadInput&) = delete;
    GamepadInput& operator=(const GamepadInput&) = delete;

    void poll();
    // What the controls window shows for a button: the controller's name for it, else
    // the button's own title.
    std::string label(PadButton button);

    std::function<void(const PadTracker::Event&)> onEvent;
    std::function<void(double x, double y)> onStick;
    const PadTracker& tracker() const { return tracker_; }

private:
    ControllerSource& source_;
    PadTracker tracker_;
};

}  // namespace quorvane
