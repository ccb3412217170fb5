// HostPlatform: what the host layer needs of the application that embeds it. The
// platform owns the GameHost and implements this; the host holds it weakly.
#pragma once

namespace quorvane {

class World;

class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    // Quit the application (the game asked to exit).
    virtual void terminate() = 0;
    // Replace the session with a new game.
    virtual void startNewGame() = 0;
    // Replace the session with the world's pending loaded session.
    virtual void startPendingLoad() = 0;
    // Take the world's file-error record (read it and clear it) and, when there was
    // one, show HostText::fileError of it to the user.
    virtual void reportFileError(World& world) = 0;
    // After a batch of ticks, bring input in line with the platform: modifier keys
    // released outside the window (InputRouter::dropReleasedModifiers), the pointer.
    virtual void afterTicks(World& world) = 0;
    // Draw the world's current frame and present it.
    virtual void redrawGame() = 0;
    // Host time in seconds from a monotonic clock.
    virtual double now() = 0;
};

}  // namespace quorvane
