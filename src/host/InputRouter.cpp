// The input router. A key event first updates the held keys, then the release of a
// bound key (and of its monitor-table code on a screen) reaches the world, then the
// event is routed by the world's state, first match only: raw key reading, the options
// dialog, a movie, a monitor screen, play. The routes do not release a code that was
// released first, so each release reaches the world, and the session recording, once.
#include "host/InputRouter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane {
namespace {

constexpr uint16_t escapeUsage = 41;
// The scan codes that keep working on a monitor screen through the bindings: the
// outputs of the controls `load` and `exit`.
constexpr int monitorLoadScan = 38;
constexpr int monitorExitScan = 45;

// Auto-repeat fails this test, so a key held down acts once per press in the routes that use it.
bool freshDown(const KeyEvent& e) { return e.kind == KeyEvent::Kind::down && !e.isRepeat; }

// The scan code of the control a usage is bound to, when that control sends one.
std::optional<int> boundScan(const KeyBindings& bindings, uint16_t usage) { return bindings.scan(usage); }

}  // namespace

void InputRouter::handleKey(const KeyEvent& event, GameInput* world) {
    // Held keys.
    if (event.command) {
        switch (event.kind) {
        case KeyEvent::Kind::down:
            return;  // a menu shortcut: the game never sees it
        case KeyEvent::Kind::up:
            heldKeys_.erase(event.usage);
            break;
        case KeyEvent::Kind::modifiers:
            // Keys held when the menu modifier changes are let go now, so a release that never
            // arrives after a shortcut can't leave one stuck in the game.
            releaseKeysForCommand(world);
            if (event.modifierDown == true) heldKeys_.insert(event.usage);
            if (event.modifierDown == false) heldKeys_.erase(event.usage);
            break;
        }
    } else {
        switch (event.kind) {
        case KeyEvent::Kind::down:
            heldKeys_.insert(event.usage);
            break;
        case KeyEvent::Kind::up:
            heldKeys_.erase(event.usage);
            break;
        case KeyEvent::Kind::modifiers:
            if (event.modifierDown == true) heldKeys_.insert(event.usage);
            if (event.modifierDown == false) heldKeys_.erase(event.usage);
            break;
        }
    }
    // The held set is updated even without a world, so modifiers pressed before a game starts
    // already count in pcMods() when it does.
    if (!world) return;

    // Releases first, whatever the route; each code once.
    if (event.kind == KeyEvent::Kind::up) {
        const auto s = boundScan(bindings_, event.usage);
        if (s) world->keyUp(*s, pcMods());
        // On these screens an unbound key was pressed with its monitor-table code, so that code is
        // released too. A key whose binding and table entry are both 38 gets a single keyUp(38).
        if (world->isMonitorRunning() || world->isOptionsOpen())
            if (const auto m = MonitorKeys::scan(event.usage); m && m != s) world->keyUp(*m, pcMods());
    }
    routeKey(event, *world);
}

void InputRouter::routeKey(const KeyEvent& event, GameInput& world) {
    const bool options = world.isOptionsOpen();
    const bool monitor = world.isMonitorRunning();

    if (world.keyboardCaptured() && !options && !monitor) {
        const auto s = bindings_.capturedScan(event.usage);
        if (!s) return;
        // A bound key's release went first; only Escape, never bound, is released here.
        if (freshDown(event))
            world.keyEvent(*s, pcMods());
        else if (event.kind == KeyEvent::Kind::up && boundScan(bindings_, event.usage) != s)
            world.keyUp(*s, pcMods());
        // Nothing falls through to the routes below, so a script reading raw keys doesn't also
        // trigger play controls.
        return;
    }

    if (options) {
        if (!freshDown(event)) return;
        if (event.usage == escapeUsage) {
            world.optionKey("ESCAPE");
            if (onOptionsAction) onOptionsAction();
        } else if (const auto m = MonitorKeys::scan(event.usage)) {
            world.keyDown(*m, pcMods());
        }
        return;
    }

    // Presses are dropped during a movie, but handleKey has already sent the releases, so a key
    // held since before the movie still comes up. The dialog is tested earlier and keeps its keys.
    if (world.flicOpen()) return;

    if (monitor) {
        const auto s = boundScan(bindings_, event.usage);
        // A key bound to one of these two codes sends its bound code; the others send their table
        // code, whatever they do in play.
        const bool passed = s && (*s == monitorLoadScan || *s == monitorExitScan);
        // Releases went first.
        if (freshDown(event)) {
            if (passed)
                world.keyDown(*s, pcMods());
            else if (const auto m = MonitorKeys::scan(event.usage))
                world.keyDown(*m, pcMods());
        }
        return;
    }

    // Play.
    if (event.usage == escapeUsage) {
        // Press and release go out together without modifiers, so code 24 never stays down and the
        // later key-up of Escape has nothing left to do.
        if (freshDown(event)) {
            world.keyDown(24, 0);
            world.keyUp(24, 0);
        }
        return;
    }
    // The second test catches ordinary keys bound as modifiers, which arrive as down and up
    // events. heldKeys_ is already current, so pcMods() gives the new state.
    if (event.kind == KeyEvent::Kind::modifiers || bindings_.isModifier(event.usage)) {
        world.setKeyMods(pcMods());
        return;
    }
    // A bound key's release went first.
    if (const auto s = boundScan(bindings_, event.usage); s && freshDown(event)) {
        world.keyDown(*s, pcMods());
        if (onPlayKeyDown) onPlayKeyDown();
    }
}

void InputRouter::releaseKeysForCommand(GameInput* world) {
    // The keys are gathered in a separate list because erasing from heldKeys_ inside the loop over
    // it would invalidate the iterator.
    std::vector<uint16_t> released;
    for (uint16_t usage : heldKeys_)
        if (!KeyBindings::modifierUsages().count(usage)) released.push_back(usage);
    if (released.empty()) return;
    // All are erased before the first keyUp, so the modifier bits sent with the releases no longer
    // count any of these keys.
    for (uint16_t usage : released) heldKeys_.erase(usage);
    if (!world) return;
    for (uint16_t usage : released) {
        // Escape is never bound, so boundScan has no code for it and its scan code is supplied
        // here.
        std::optional<int> s = usage == escapeUsage ? std::optional<int>(1) : boundScan(bindings_, usage);
        if (s) world->keyUp(*s, pcMods());
    }
    // An ordinary key bound as a modifier may be among those released, so the world needs the new
    // bits.
    world->setKeyMods(pcMods());
}

void InputRouter::handlePad(const PadTracker::Event& event, GameInput& world) {
    const bool pointerMode = padDrivesPointer(world);
    if (event.kind == PadTracker::Event::Kind::direction) {
        // The old direction is released even while the stick drives the pointer.
        if (event.from)
            if (const auto* c = KeyBindings::control(*event.from)) padControl(*c, false, world);
        if (!pointerMode && event.to)
            if (const auto* c = KeyBindings::control(*event.to)) padControl(*c, true, world);
        return;
    }
    if (pointerMode) {
        if (event.button == PadButton::a) {
            handlePointer(pointerPosition_.x, pointerPosition_.y, event.down ? PointerPhase::down : PointerPhase::up,
                          &world);
            // The release goes on to the binding code below, so a control that A pressed before
            // the screen opened is let go as well.
            if (event.down) return;
        } else if (event.button == PadButton::b && event.down) {
            if (world.isOptionsOpen()) {
                world.optionKey("ESCAPE");
                if (onOptionsAction) onOptionsAction();
            } else {
                world.monitorKey("ESCAPE");
            }
            return;
        } else if (event.down) {
            // Other presses do nothing over a dialog or monitor screen, while releases continue to
            // the bindings so that nothing stays held.
            return;
        }
    }
    const auto id = padBindings_.control(event.button);
    if (!id) return;
    const auto* c = KeyBindings::control(*id);
    if (!c) return;
    padControl(*c, event.down, world);
}

void InputRouter::padControl(const KeyBindings::Control& control, bool down, GameInput& world) {
    const int value = control.output.value;
    if (control.output.kind == KeyBindings::Control::Output::Kind::modifier) {
        // A press sets the control's bits and a release clears them: with padMods_ at 5, releasing
        // value 4 leaves 1.
        padMods_ = down ? (padMods_ | value) : (padMods_ & ~value);
        world.setKeyMods(pcMods());
        return;
    }
    if (world.keyboardCaptured()) {
        if (down)
            world.keyEvent(value, pcMods());
        else
            world.keyUp(value, pcMods());
    } else if (world.flicOpen()) {
        if (!down) world.keyUp(value, pcMods());
    } else if (down) {
        world.keyDown(value, pcMods());
    } else {
        world.keyUp(value, pcMods());
    }
}

void InputRouter::handlePointer(std::optional<int> x, std::optional<int> y, PointerPhase phase, GameInput* world) {
    if (phase == PointerPhase::down) pointerHeld_ = true;
    if (phase == PointerPhase::up) pointerHeld_ = false;
    if (!world) return;
    const bool point = x && y;
    // The last position is kept when the pointer leaves the picture. The controller shares it:
    // handlePad clicks there and movePointerWithPad moves on from there.
    if (point) pointerPosition_ = {*x, *y};

    if (world->isOptionsOpen()) {
        switch (phase) {
        case PointerPhase::move:
            if (point) world->optionPointerMove(*x, *y);
            break;
        case PointerPhase::down:
            if (point) {
                // The move goes first so that the press lands on what is under the pointer now. A
                // press outside the picture is ignored, but a release is passed on wherever it
                // happens.
                world->optionPointerMove(*x, *y);
                world->optionMouseDown();
            }
            break;
        case PointerPhase::up:
            world->optionMouseUp();
            break;
        case PointerPhase::rightDown:
            world->optionRightClick();
            if (onOptionsAction) onOptionsAction();
            break;
        }
    } else if (world->isMonitorRunning()) {
        switch (phase) {
        case PointerPhase::move:
            if (point) world->monitorPointerMove(*x, *y);
            break;
        case PointerPhase::down:
            if (point) {
                world->monitorPointerMove(*x, *y);
                world->monitorMouseDown();
            }
            break;
        case PointerPhase::up:
            world->monitorMouseUp();
            break;
        case PointerPhase::rightDown:
            world->monitorRightClick();
            break;
        }
    }
}

void InputRouter::movePointerWithPad(double x, double y, GameInput& world) {
    if (!padDrivesPointer(world) || std::hypot(x, y) < PadBindings::deadZone) return;
    // Whole pixels move now; the fractions wait for the next poll, so slow deflections
    // still move the pointer.
    const double dx = pointerSpeed * x + pointerRemainder_.x;
    // Controller y points up and screen y points down, hence the minus sign.
    const double dy = pointerRemainder_.y - pointerSpeed * y;
    // Truncation treats both directions alike. With x at 0.6 and no remainder, dx is 2.4: 2 pixels
    // move and 0.4 waits. The next polls give 2.8 and then 3.2, which moves 3.
    const double stepX = std::trunc(dx);
    const double stepY = std::trunc(dy);
    pointerRemainder_ = {dx - stepX, dy - stepY};
    // Clamping keeps the position inside the 320 by 200 picture.
    pointerPosition_.x = std::clamp(pointerPosition_.x + static_cast<int>(stepX), 0, 319);
    pointerPosition_.y = std::clamp(pointerPosition_.y + static_cast<int>(stepY), 0, 199);
    if (world.isOptionsOpen())
        world.optionPointerMove(pointerPosition_.x, pointerPosition_.y);
    else
        world.monitorPointerMove(pointerPosition_.x, pointerPosition_.y);
}

void InputRouter::releasePointer(GameInput* world) {
    if (!pointerHeld_) return;
    // Clearing the flag first makes a second call do nothing. The release goes to the screen
    // showing now, which may not be the one that got the press.
    pointerHeld_ = false;
    if (!world) return;
    if (world->isOptionsOpen())
        world->optionMouseUp();
    else if (world->isMonitorRunning())
        world->monitorMouseUp();
}

void InputRouter::clearHeld() {
    heldKeys_.clear();
    padMods_ = 0;
}

void InputRouter::releaseAll(GameInput* world) {
    clearHeld();
    if (world) world->releaseKeys();
}

void InputRouter::setBindings(const KeyBindings& bindings, GameInput* world) {
    bindings_ = bindings;
    // Held usages could mean other controls under the new bindings, so they are forgotten. The
    // controller's bits don't depend on these bindings and stay.
    heldKeys_.clear();
    if (world) world->releaseKeys();
}

void InputRouter::setPadBindings(const PadBindings& bindings, GameInput* world) {
    padBindings_ = bindings;
    // A button released later is looked up in the new bindings, so bits set through the old ones
    // might never be cleared.
    padMods_ = 0;
    if (world) world->releaseKeys();
}

void InputRouter::dropReleasedModifiers(const std::map<uint16_t, bool>& down, GameInput& world) {
    bool dropped = false;
    // Keys reported as down are not added, and keys missing from the map stay held. The world
    // hears once, after the loop, and only if something was dropped.
    for (const auto& [usage, isDown] : down)
        if (!isDown && heldKeys_.erase(usage)) dropped = true;
    if (dropped) world.setKeyMods(pcMods());
}

bool InputRouter::padDrivesPointer(const GameInput& world) {
    return !world.flicOpen() && (world.isOptionsOpen() || world.isMonitorRunning());
}

}  // namespace quorvane
