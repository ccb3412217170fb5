// PadTracker: turns successive polls of a game controller (the pressed buttons and the
// direction position) into press, release and direction-change events.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/PadBindings.h"

namespace quorvane {

class PadTracker {
public:
    struct Event {
        enum class Kind { button, direction };
        Kind kind = Kind::button;
        PadButton button = PadButton::a;  // of a button event
        bool down = false;                // of a button event
        std::optional<std::string> from;  // of a direction event: the movement controls
        std::optional<std::string> to;

        static Event press(PadButton b, bool down) { return {Kind::button, b, down, {}, {}}; }
        static Event turn(std::optional<std::string> from, std::optional<std::string> to) {
            return {Kind::direction, PadButton::a, false, std::move(from), std::move(to)};
        }
        bool operator==(const Event&) const = default;
    };

    // Button changes in declaration order, then a direction change; empty when
    // nothing changed.
    std::vector<Event> update(const std::set<PadButton>& pressed, double x, double y);

    const std::set<PadButton>& held() const { return held_; }
    const std::optional<std::string>& direction() const { return direction_; }

private:
    std::set<PadButton> held_;
    std::optional<std::string> direction_;
};

}  // namespace quorvane
