// ShellInput: the desktop shell's side of input routing. It turns the platform's key
// events into the router's `KeyEvent`s, gates controller input (nothing reaches the
// game while the window is not focused, the game is suspended, the camera viewer runs
// or no game runs), keeps the system pointer and the game's pointer in step while a
// pointer-driven screen (the options dialog or a monitor screen) is up, warps the
// system pointer when the game asks, drops modifier keys whose release the window
// never saw, releases everything when the window loses focus, and copies the game's
// key log to the system log.
//
// Lifecycle: AppShell makes one for the whole run over its router and its window and
// asks it, on every call, what the game currently is (`Context`). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "host/HostLog.h"
#include "host/InputRouter.h"
#include "host/KeyEvent.h"
#include "host/PadTracker.h"

namespace quorvane {

class World;

// A key event as a Linux window system reports it: the key's native (XKB) code, press
// or release, the auto-repeat flag, and whether the shell's menu-shortcut modifier
// (the Super key, which the game never binds) was held.
struct PlatformKey {
    uint32_t nativeScanCode = 0;
    bool press = true;
    bool autoRepeat = false;
    bool menuModifier = false;
};

// A position in the window's own coordinates (logical pixels, y downwards).
struct WindowPoint {
    double x = 0, y = 0;
    bool operator==(const WindowPoint&) const = default;
};

// What the routing needs of the window and the system pointer.
class PointerSurface {
public:
    virtual ~PointerSurface() = default;
    // The main window has the keyboard focus.
    virtual bool windowIsKey() const = 0;
    // The system pointer's current position in the window.
    virtual WindowPoint pointerPosition() const = 0;
    // The game pixel under a window point; none outside the picture.
    virtual std::optional<InputRouter::Point> gamePoint(WindowPoint window) const = 0;
    // The window point of a game pixel; none when there is no picture.
    virtual std::optional<WindowPoint> windowPoint(InputRouter::Point game) const = 0;
    // Moves the system pointer to the window point and returns where it now is.
    virtual WindowPoint warpMouse(WindowPoint to) = 0;
    virtual void setPointerHidden(bool hidden) = 0;
};

class ShellInput {
public:
    // What runs now: the running game's world (none without a session or in the camera
    // viewer), and whether controller input is shut out (viewer, suspension).
    struct Context {
        World* world = nullptr;
        bool viewer = false;
        bool suspended = false;
    };

    // The six modifier keys whose state the platform reports: Left/Right Shift,
    // Control and Alt. The GUI keys are the shell's own and not among them.
    static constexpr uint16_t modifierUsages[6] = {225, 229, 224, 228, 226, 230};

    ShellInput(InputRouter& router, PointerSurface& surface, std::function<Context()> context,
               std::shared_ptr<HostLog> log);
    ShellInput(const ShellInput&) = delete;
    ShellInput& operator=(const ShellInput&) = delete;

    // The router's event for a platform key: the usage of its key code (0 for keys the
    // table lacks); the modifier keys (usages 224 to 231) become modifier events whose
    // `modifierDown` is the press; repeats only for ordinary keys. None for the release
    // half of an automatic repeat (X11 sends a release before every repeated press):
    // the key is still held.
    static std::optional<KeyEvent> keyEvent(const PlatformKey& key);
    // The down state of the six modifier usages from the platform's modifier flags,
    // which do not tell left from right: a flag that is set keeps both keys.
    static std::map<uint16_t, bool> modifiersDown(bool shift, bool control, bool alt);

    void handleKey(const PlatformKey& key);
    void handlePointer(std::optional<int> x, std::optional<int> y, PointerPhase phase);
    void handlePad(const PadTracker::Event& event);
    void movePointerWithPad(double x, double y);
    // After each batch of ticks, modifiers first.
    void dropReleasedModifiers(World& world, const std::map<uint16_t, bool>& down);
    void syncPointer(World& world);
    // The main window lost the keyboard focus.
    void focusLost();
    // The router's onPlayKeyDown: the new entries of the world's key log to the log.
    void logNewKeys();
    // A session started: its key log is read from the start.
    void sessionStarted() { loggedKeys_ = 0; }
    // The mouse moved: a pointer hidden by typing comes back.
    void mouseMoved();

    // Offered every controller button press before anything else, even while the game
    // is suspended: true when it was taken to bind a button in the controls window, and
    // then it does not reach the game.
    std::function<bool(PadButton)> capturePadButton;

    bool pointerHidden() const { return pointerHidden_; }
    const std::optional<WindowPoint>& lastMouse() const { return lastMouse_; }

private:
    bool padGated(const Context& c) const;
    void setHidden(bool hidden);

    InputRouter& router_;
    PointerSurface& surface_;
    std::function<Context()> context_;
    std::shared_ptr<HostLog> log_;
    std::optional<WindowPoint> lastMouse_;
    bool pointerHidden_ = false;
    bool hiddenByTyping_ = false;
    size_t loggedKeys_ = 0;
};

}  // namespace quorvane
