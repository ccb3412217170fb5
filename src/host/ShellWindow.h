// ShellWindow: what the desktop shell's logic (AppShell) needs of the toolkit: the main
// window with its picture view and empty-state panel, alerts, the main-thread queue and
// timers, the display link and the ways the process ends. The Qt layer of the app
// implements it; tests implement it with a recording fake. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/HostTexts.h"
#include "host/PaletteShader.h"
#include "host/ShellInput.h"

namespace quorvane {

struct Framebuffer;
struct HiResFrame;

// A window-modal question of the shell: its buttons, first the default, and, with a
// placeholder, a comment field below the text.
struct ShellDialog {
    std::string message;
    std::string info;
    std::vector<std::string> buttons;
    std::optional<std::string> commentPlaceholder;
    bool operator==(const ShellDialog&) const = default;
};

// An open panel for one existing file.
struct FileChoice {
    std::string message;
    std::string prompt = "Open";
    // Where the panel starts; none: the panel's own default place.
    std::optional<std::filesystem::path> directory;
    // The file-name patterns that can be chosen ("*.IM1").
    std::vector<std::string> patterns;
    bool operator==(const FileChoice&) const = default;
};

class ShellWindow : public PointerSurface {
public:
    virtual ~ShellWindow() = default;

    // The empty-state panel with its problem line (hidden when there is none) in place
    // of the picture view.
    virtual void showEmptyState(const std::optional<std::string>& problem) = 0;
    // The picture view in place of the empty-state panel.
    virtual void showView() = 0;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // A warning alert with one default button, window-modal unless another one is up.
    virtual void showAlert(const HostAlert& alert) = 0;
    // A notice with one "OK" button; `done` runs when it is dismissed.
    virtual void showNotice(const HostAlert& alert, std::function<void()> done) = 0;
    virtual void beep() = 0;

    // Runs `work` on a later turn of the main event loop, in the order queued.
    virtual void queue(std::function<void()> work) = 0;
    // Runs `work` on the main event loop after `seconds`.
    virtual void after(double seconds, std::function<void()> work) = 0;

    // The picture view: shows the frame (with its own palette) at the next draw.
    virtual void present(const Framebuffer& frame) = 0;
    // The same with its high-resolution twin (shown with the frame's palette) in place
    // of the frame's pixels; a window without high-resolution pictures shows the frame.
    virtual void presentHiRes(const Framebuffer& frame, const HiResFrame&) { present(frame); }
    // The view's drawable in device pixels, and its aspect correction.
    virtual int drawableWidth() const = 0;
    virtual int drawableHeight() const = 0;
    virtual bool correctAspect() const = 0;
    // Whether the window fills the screen (its menu bar hidden then).
    virtual bool fullScreen() const { return false; }
    // Switches aspect correction: the view redraws and the window takes its shape.
    virtual void setCorrectAspect(bool) {}
    // Writes the exported picture of what the view shows (PaletteShader::framePNG: the
    // picture 1280 pixels wide, nearest neighbour) to `path`, or with `ofWindow` the view
    // as it is drawn (its own size, letterbox and blended texel edges); false when there
    // is no picture yet or the write failed.
    virtual bool writeShot(const std::string& path, bool ofWindow) = 0;

    // The display link: once made it calls AppShell::displayTick once per shown frame
    // while it is not paused.
    virtual void startDisplayLink() = 0;
    virtual void setDisplayLinkPaused(bool paused) = 0;

    // Ends the application normally (the window closes, the event loop returns `code`).
    virtual void quit(int code) = 0;
    // Ends the process at once, abnormally, naming `reason`; no clean-exit line.
    [[noreturn]] virtual void crash(const std::string& reason) = 0;
    // The system's monotonic clock in seconds.
    virtual double now() const = 0;

    // The system pointer and focus (PointerSurface); a window without them (a test's)
    // is always focused and has no pointer over its picture.
    bool windowIsKey() const override { return true; }
    WindowPoint pointerPosition() const override { return {}; }
    std::optional<InputRouter::Point> gamePoint(WindowPoint) const override { return std::nullopt; }
    std::optional<WindowPoint> windowPoint(InputRouter::Point) const override { return std::nullopt; }
    WindowPoint warpMouse(WindowPoint to) override { return to; }
    void setPointerHidden(bool) override {}
    // The platform's own state of the modifier keys now (ShellInput::modifiersDown);
    // none when the platform cannot tell.
    virtual std::optional<std::map<uint16_t, bool>> modifiersDown() const { return std::nullopt; }

    // A shell dialog as a window-modal sheet; `done` runs when it ends, with the index
    // of the chosen button (-1 when it was closed without one) and the comment's text.
    // A window without dialogs ends it at once, closed.
    virtual void askDialog(const ShellDialog&, std::function<void(int button, const std::string& comment)> done) {
        done(-1, {});
    }
    // An open panel as a window-modal sheet; `done` gets the chosen file, or none when
    // it was cancelled.
    virtual void chooseFile(const FileChoice&, std::function<void(const std::optional<std::filesystem::path>&)> done) {
        done(std::nullopt);
    }
    // Shows a file to the user in the desktop's file manager.
    virtual void reveal(const std::filesystem::path&) {}
};

}  // namespace quorvane
