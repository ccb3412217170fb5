// InputRouter: turns the platform's key, pointer and game-controller events into calls
// on the game's input surface (GameInput). It keeps the keys held on the keyboard and
// the modifier bits held on the controller, routes each event by what the game shows
// (raw key reading by a script, the options dialog, a movie, a monitor screen, or play),
// turns bound keys into DOS scan codes and modifier bits, lets the controller's
// direction input move a pointer over dialogs and monitor screens, and releases keys
// so nothing stays pressed when the user switches away, uses a menu shortcut or
// rebinds keys.
//
// The platform owns one router for the whole run, shares it with GameHost and hands it
// every event with the current world (or none when no game runs). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "host/GameInput.h"
#include "host/KeyBindings.h"
#include "host/KeyEvent.h"
#include "host/PadBindings.h"
#include "host/PadTracker.h"

namespace quorvane {

class InputRouter {
public:
    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Remainder {
        double x = 0;
        double y = 0;
    };

    // Game pixels a full deflection moves the pointer per controller poll.
    static constexpr double pointerSpeed = 4.0;

    InputRouter() = default;
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    void handleKey(const KeyEvent& event, GameInput* world);
    void handlePad(const PadTracker::Event& event, GameInput& world);
    // Coordinates in game pixels; none when the pointer is outside the picture.
    void handlePointer(std::optional<int> x, std::optional<int> y, PointerPhase phase, GameInput* world);
    // The controller's direction position (x right, y up, each in -1...1), after
    // every poll: moves the pointer over the options dialog or a monitor screen.
    void movePointerWithPad(double x, double y, GameInput& world);
    void releasePointer(GameInput* world);
    void releaseAll(GameInput* world);
    void setBindings(const KeyBindings& bindings, GameInput* world);
    void setPadBindings(const PadBindings& bindings, GameInput* world);
    // For the modifier keys the platform can observe, whether each is down now; held
    // ones listed as up are dropped.
    void dropReleasedModifiers(const std::map<uint16_t, bool>& down, GameInput& world);
    // Clears the held keys and the controller's modifier bits, telling nobody.
    void clearHeld();

    // No movie plays and the options dialog or a monitor screen shows.
    static bool padDrivesPointer(const GameInput& world);

    // The DOS modifier bits of everything held, keyboard and controller.
    int pcMods() const { return bindings_.mods(heldKeys_) | padMods_; }

    const KeyBindings& bindings() const { return bindings_; }
    const PadBindings& padBindings() const { return padBindings_; }
    const std::set<uint16_t>& heldKeys() const { return heldKeys_; }
    int padMods() const { return padMods_; }
    Point pointerPosition() const { return pointerPosition_; }
    bool pointerHeld() const { return pointerHeld_; }
    Remainder pointerRemainder() const { return pointerRemainder_; }

    // Called after a bound game key is pressed in play.
    std::function<void()> onPlayKeyDown;
    // Called after the options dialog got Escape (keyboard or controller) or a
    // secondary click.
    std::function<void()> onOptionsAction;

private:
    void releaseKeysForCommand(GameInput* world);
    void padControl(const KeyBindings::Control& control, bool down, GameInput& world);
    void routeKey(const KeyEvent& event, GameInput& world);

    KeyBindings bindings_;
    PadBindings padBindings_;
    std::set<uint16_t> heldKeys_;
    int padMods_ = 0;
    Point pointerPosition_{160, 100};
    bool pointerHeld_ = false;
    Remainder pointerRemainder_;
};

}  // namespace quorvane
