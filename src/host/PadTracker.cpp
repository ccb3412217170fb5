// The controller poll tracker.
#include "host/PadTracker.h"

namespace quorvane {

// Compares each poll with the state kept from the last and replaces that state only afterwards, so
// a lasting press is reported once; buttons down at the first poll count as presses.
std::vector<PadTracker::Event> PadTracker::update(const std::set<PadButton>& pressed, double x, double y) {
    std::vector<Event> events;
    for (PadButton b : allPadButtons) {
        const bool down = pressed.count(b) != 0;
        if (down != (held_.count(b) != 0)) events.push_back(Event::press(b, down));
    }
    auto now = PadBindings::direction(x, y);
    if (now != direction_) events.push_back(Event::turn(direction_, now));
    held_ = pressed;
    direction_ = std::move(now);
    return events;
}

}  // namespace quorvane
