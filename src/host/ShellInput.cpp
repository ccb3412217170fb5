// The shell's input routing. Keys pass straight to the router after translation;
// controller input is dropped, not queued, while gated; after every batch of ticks the
// modifier keys are checked against the platform's own state (a release can be missed
// while a dialog has the keyboard) and then the system pointer is brought in line with
// the game's pointer-driven screens.
#include "host/ShellInput.h"

#include <variant>

#include "host/LinuxKeyCodes.h"
#include "core/world/World.h"

namespace quorvane {
namespace {

bool isModifierUsage(uint16_t usage) { return usage >= 224 && usage <= 231; }

// The text of a key log entry's detail.
std::string detailText(const LogValue& v) {
    if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? "true" : "false";
    if (std::holds_alternative<int64_t>(v)) return std::to_string(std::get<int64_t>(v));
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return "";
}

}  // namespace

ShellInput::ShellInput(InputRouter& router, PointerSurface& surface, std::function<Context()> context,
                       std::shared_ptr<HostLog> log)
    : router_(router), surface_(surface), context_(std::move(context)), log_(std::move(log)) {}

std::optional<KeyEvent> ShellInput::keyEvent(const PlatformKey& key) {
    const uint16_t usage = LinuxKeyCodes::usageFromXkb(key.nativeScanCode).value_or(0);
    if (isModifierUsage(usage)) {
        if (key.autoRepeat) return std::nullopt;
        return KeyEvent(usage, KeyEvent::Kind::modifiers, false, key.menuModifier, key.press);
    }
    if (key.autoRepeat && !key.press) return std::nullopt;
    return KeyEvent(usage, key.press ? KeyEvent::Kind::down : KeyEvent::Kind::up, key.autoRepeat, key.menuModifier);
}

std::map<uint16_t, bool> ShellInput::modifiersDown(bool shift, bool control, bool alt) {
    return {{225, shift}, {229, shift}, {224, control}, {228, control}, {226, alt}, {230, alt}};
}

void ShellInput::handleKey(const PlatformKey& key) {
    const std::optional<KeyEvent> translated = keyEvent(key);
    if (!translated) return;
    const KeyEvent& event = *translated;
    const Context c = context_();
    // Typing hides the pointer until the mouse moves; a menu shortcut does not.
    if (event.kind == KeyEvent::Kind::down && !event.command && c.world && !pointerHidden_) {
        hiddenByTyping_ = true;
        surface_.setPointerHidden(true);
    }
    router_.handleKey(event, c.world);
}

void ShellInput::handlePointer(std::optional<int> x, std::optional<int> y, PointerPhase phase) {
    router_.handlePointer(x, y, phase, context_().world);
}

bool ShellInput::padGated(const Context& c) const {
    return c.viewer || c.suspended || !surface_.windowIsKey() || !c.world;
}

void ShellInput::handlePad(const PadTracker::Event& event) {
    if (event.kind == PadTracker::Event::Kind::button && event.down && capturePadButton &&
        capturePadButton(event.button))
        return;
    const Context c = context_();
    if (padGated(c)) return;
    router_.handlePad(event, *c.world);
}

void ShellInput::movePointerWithPad(double x, double y) {
    const Context c = context_();
    if (padGated(c)) return;
    router_.movePointerWithPad(x, y, *c.world);
}

void ShellInput::dropReleasedModifiers(World& world, const std::map<uint16_t, bool>& down) {
    router_.dropReleasedModifiers(down, world);
}

void ShellInput::setHidden(bool hidden) {
    if (pointerHidden_ == hidden) return;
    pointerHidden_ = hidden;
    surface_.setPointerHidden(hidden || hiddenByTyping_);
}

void ShellInput::syncPointer(World& world) {
    const std::optional<ScreenPoint> warp = world.takeMouseWarp();
    const bool active = surface_.windowIsKey() && InputRouter::padDrivesPointer(world);
    if (!active) {
        // A warp asked for now is dropped, not kept for later.
        lastMouse_.reset();
        setHidden(false);
        return;
    }
    WindowPoint current = surface_.pointerPosition();
    if (warp && surface_.gamePoint(current)) {
        if (const auto target = surface_.windowPoint({int(warp->x), int(warp->y)})) {
            current = surface_.warpMouse(*target);
            lastMouse_ = current;
        }
    }
    const auto game = surface_.gamePoint(current);
    setHidden(game.has_value());
    if (lastMouse_ == current) return;
    lastMouse_ = current;
    if (game) router_.handlePointer(game->x, game->y, PointerPhase::move, &world);
}

void ShellInput::focusLost() {
    World* world = context_().world;
    router_.releaseAll(world);
    hiddenByTyping_ = false;
    if (pointerHidden_) {
        pointerHidden_ = false;
    }
    surface_.setPointerHidden(false);
    router_.releasePointer(world);
}

void ShellInput::mouseMoved() {
    if (!hiddenByTyping_) return;
    hiddenByTyping_ = false;
    if (!pointerHidden_) surface_.setPointerHidden(false);
}

void ShellInput::logNewKeys() {
    World* world = context_().world;
    if (!world) return;
    for (size_t i = loggedKeys_; i < world->keyLog.size(); ++i) {
        const World::KeyLogLine& line = world->keyLog[i];
        if (log_) log_->debug("keys", "key " + line.action + " " + detailText(line.detail));
    }
    loggedKeys_ = world->keyLog.size();
}

}  // namespace quorvane
