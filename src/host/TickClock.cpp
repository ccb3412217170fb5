// The fixed-step clock.
#include "host/TickClock.h"

namespace quorvane {

// Adds dt to the clock, then asks holdDue before each tick until less than one tick is left. A
// call with 0.05 s runs one tick and keeps about 0.017 s for the next.
TickClock::Outcome TickClock::advance(double dt, const std::function<double()>& now,
                                      const std::function<bool()>& holdDue, const std::function<bool()>& tickOnce) {
    if (pictureHoldUntil) {
        if (now() < *pictureHoldUntil) return Outcome::holding();
        // The time that passed during the hold is not caught up.
        pictureHoldUntil.reset();
        gameClock = 0;
    }
    gameClock += dt;
    if (gameClock < tick) return Outcome::ran(0);
    int n = 0;
    for (;;) {
        if (holdDue()) {
            pictureHoldUntil = now() + hold;
            gameClock = 0;
            return Outcome::ran(n);
        }
        gameClock -= tick;
        if (!tickOnce()) return Outcome::stopped();
        ++n;
        if (gameClock >= tick && n < maxCatchUp) continue;
        // After eight ticks the rest is dropped, even a part of a tick.
        if (n == maxCatchUp) gameClock = 0;
        return Outcome::ran(n);
    }
}

}  // namespace quorvane
