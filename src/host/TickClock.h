// TickClock: the fixed 30 Hz step of the game. Host time comes in per display frame;
// whole ticks of it run, at most eight per call (a slow machine slows the game down
// instead of falling further behind), and a picture hold keeps a newly shown
// full-screen picture up for two seconds without running ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane {

class TickClock {
public:
    struct Outcome {
        enum class Kind { ran, holding, stopped };
        Kind kind = Kind::ran;
        int ticks = 0;  // of ran

        static Outcome ran(int n) { return {Kind::ran, n}; }
        static Outcome holding() { return {Kind::holding, 0}; }
        static Outcome stopped() { return {Kind::stopped, 0}; }
        bool operator==(const Outcome&) const = default;
    };

    static constexpr double rate = 30;
    static constexpr int maxCatchUp = 8;
    static constexpr double tick = 1.0 / rate;
    static constexpr double hold = 2.0;

    // Game clock 0, no hold.
    void reset() { *this = TickClock(); }

    // Adds dt seconds and runs the whole ticks they hold. `now` gives host time,
    // `holdDue` says before each tick whether a picture hold must start, `tick` runs
    // one tick and answers false when the batch must end at once.
    Outcome advance(double dt, const std::function<double()>& now, const std::function<bool()>& holdDue,
                    const std::function<bool()>& tick);

    double gameClock = 0;                    // seconds received but not yet run
    std::optional<double> pictureHoldUntil;  // host time the shown picture is held until
    bool holding() const { return pictureHoldUntil.has_value(); }
};

}  // namespace quorvane
