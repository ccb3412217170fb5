// World: the entry points of outside input. The host (through GameInput), the session
// replay and the application's menu call these between ticks. Every one first writes
// itself to the session recording, but only at recorder depth 0, and keeps the depth
// raised while it runs, so that a key handed from one entry point to another (a raw key
// event played as a press and a release) is recorded once and a replay makes exactly
// the same calls. Then it changes the input state or hands the event to the screen that
// owns it: a key goes to the open options dialog's screen or the running monitor, is
// held for play (read every tick by player control), queued as a one-shot action, or
// carried out at once (menus, gamma, the version line).
#include <algorithm>

#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// Writes the entry point's recording line when no outer entry point is running, and
// keeps the recorder's depth raised for the rest of the call.
class Recorded {
public:
    Recorded(World& world, const char* name, std::optional<std::vector<int64_t>> ints = std::nullopt,
             std::optional<std::string> text = std::nullopt)
        : recorder_(world.recorder) {
        if (!recorder_) return;
        if (recorder_->depth == 0) {
            recorder_->write(SessionRecorder::Line{world.frames, name, std::move(ints), std::move(text)});
        }
        ++recorder_->depth;
    }
    ~Recorded() {
        if (recorder_) --recorder_->depth;
    }
    Recorded(const Recorded&) = delete;
    Recorded& operator=(const Recorded&) = delete;

private:
    // Held, so that an entry point that replaces the recorder still lowers the one it raised.
    std::shared_ptr<SessionRecorder> recorder_;
};

int64_t sign(int64_t v) { return (v > 0) - (v < 0); }

bool isOpen(const std::shared_ptr<Options>& dialog) { return dialog && !dialog->closed; }

// The item the figure holds in a hand, the first of the world's items in order.
std::shared_ptr<Item> heldIn(const World& world, const std::string& owner, const char* slot) {
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (item->owner == owner && item->slot == slot) return item;
    }
    return nullptr;
}

}  // namespace

// --- Keys ---

void World::screenKey(int64_t scan, int64_t mods, bool down) {
    const bool dialog = isOpen(options_) && options_->monitor;
    MonitorScreen* target = dialog ? options_->monitor.get() : monitor_.get();
    if (!target) return;
    if (down) {
        const std::optional<int64_t> code = MonitorScreen::keyCode(scan, (mods & Keys::shift) != 0);
        // The dialog takes Escape through optionKey, not as a key of its screen.
        if (code && !(dialog && *code == 27)) target->keyEvent(*code, scan, false);
    } else {
        target->keyRelease(scan);
    }
}

void World::globalHotkey(const KeyAction& action, int64_t mods) {
    if (saving.saveBusy) return;
    const bool withAlt = (mods & Keys::alt) != 0;
    if (action.kind == KeyAction::Case::exit) {
        if (withAlt) openOptions(1024);
        return;
    }
    const std::shared_ptr<Figure> p = player();
    const bool alive = !p || hitPoints(*p) > 0;
    const bool screenFree = !monitor_ && !isOpen(options_);
    if (!vm.expired() && alive && (screenFree || withAlt)) openOptions(4);
}

void World::keyDown(int64_t scan, int64_t mods) {
    const Recorded recorded(*this, "keyDown", std::vector<int64_t>{scan, mods});
    motion.keyMods = mods;
    if (std::find(motion.keysHeld.begin(), motion.keysHeld.end(), scan) != motion.keysHeld.end()) return;
    screenKey(scan, mods, true);
    const std::shared_ptr<Figure> p = player();
    const std::optional<KeyAction> action =
        Keys::action(scan, mods, p && p->combat, p ? p->motion : std::nullopt);
    using C = KeyAction::Case;
    if (action && (action->kind == C::load || action->kind == C::exit)) {
        motion.keysHeld.push_back(scan);
        globalHotkey(*action, mods);
        return;
    }
    if (monitor_ || isOpen(options_)) return;
    motion.keysHeld.push_back(scan);
    if (!action) return;
    // Nothing is taken while the player is in the air or held in a pose.
    if (p && (p->falling || p->vz != 0 || p->hold != 0)) {
        if (action->kind == C::save && !saving.saveBusy) runAsPlayer("CANNOT_SAVE");
        return;
    }
    const int64_t tick = machineTick();
    switch (action->kind) {
        case C::motion: break;
        case C::oneshot:
        case C::use:
        case C::combatToggle:
        case C::pickup: motion.keyPending.push_back(*action); break;
        case C::pimm: {
            if (p) {
                if (const std::shared_ptr<Item> held = heldIn(*this, p->name, "LTHAND")) {
                    combat.stowItem(*p, *held);
                } else {
                    spawnFor(*p, action->text.empty() ? std::string("PIMM") : "PIMM_" + action->text);
                }
            }
            keyLog.push_back(KeyLogLine{tick, "pimm", action->text});
            break;
        }
        case C::gamma:
            keyLog.push_back(KeyLogLine{tick, "gamma", action->step});
            monitors.adjustGamma(action->step);
            break;
        case C::options:
        case C::credits:
        case C::save:
            if (keyboardCaptured_) {
                if (action->kind == C::save && !saving.saveBusy) runAsPlayer("CANNOT_SAVE");
            } else {
                openOptions(action->kind == C::options ? 1 : action->kind == C::credits ? 16 : 8);
            }
            break;
        case C::version:
            keyLog.push_back(KeyLogLine{tick, "version", LogValue()});
            monitors.showVersion();
            break;
        case C::load:
        case C::exit: break;  // taken as global hot keys above
    }
}

void World::keyUp(int64_t scan, std::optional<int64_t> mods) {
    const Recorded recorded(*this, "keyUp",
                            mods ? std::vector<int64_t>{scan, *mods} : std::vector<int64_t>{scan});
    screenKey(scan, 0, false);
    if (mods) motion.keyMods = *mods;
    std::erase(motion.keysHeld, scan);
    std::erase(keysCaptured, scan);
}

void World::setKeyMods(int64_t mods) {
    const Recorded recorded(*this, "setKeyMods", std::vector<int64_t>{mods});
    motion.keyMods = mods;
}

void World::releaseKeys() {
    const Recorded recorded(*this, "releaseKeys");
    motion.keysHeld.clear();
    keysCaptured.clear();
}

// --- Cheats and pad movement ---

void World::setGodMode(bool on) {
    const Recorded recorded(*this, "setGodMode", std::vector<int64_t>{on ? 1 : 0});
    godMode_ = on;
    updateGodKey();
}

void World::refillHealth() {
    const Recorded recorded(*this, "refillHealth");
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine || !playerName_ || !figures.find(*playerName_)) return;
    const std::string key = objectKey(*playerName_);
    // A player without a record reads as one of zeros, which is then stored.
    ScriptRecord record = machine->objectRecord(key);
    const ScriptValue& full = record[5];
    record[0] = ScriptValue(full.isInt() && full.asInt() > 0 ? full.asInt() : int64_t(100));
    machine->objects[key] = machine->godGuarded(key, record);
}

void World::setPlayerInput(int64_t forward, int64_t turn, bool run, bool attack) {
    const Recorded recorded(*this, "setPlayerInput", std::vector<int64_t>{forward, turn, run ? 1 : 0, attack ? 1 : 0});
    motion.playerInput = PlayerInput{sign(forward), sign(turn), run, attack};
}

// --- Monitor screens ---

void World::monitorPointerMove(int64_t x, int64_t y) {
    const Recorded recorded(*this, "monitorPointerMove", std::vector<int64_t>{x, y});
    if (monitor_) monitor_->pointerMove(x, y);
}

void World::monitorMouseDown() {
    const Recorded recorded(*this, "monitorMouseDown");
    if (monitor_) monitor_->mouseDown();
}

void World::monitorMouseUp() {
    const Recorded recorded(*this, "monitorMouseUp");
    if (monitor_) monitor_->mouseUp();
}

void World::monitorRightClick() {
    const Recorded recorded(*this, "monitorRightClick");
    if (monitor_) monitor_->rightClick();
}

void World::monitorKey(const std::string& name) {
    const Recorded recorded(*this, "monitorKey", std::nullopt, name);
    if (!monitor_ || !monitor_->inputEnabled) return;
    monitor_->pressed = pyUpper(name);
    monitor_->repeatState = 0;
}

// --- The options dialog (a closed dialog still receives these) ---

std::optional<std::string> World::optionMouseDown() {
    const Recorded recorded(*this, "optionMouseDown");
    if (options_ && options_->monitor) options_->monitor->mouseDown();
    return std::nullopt;
}

std::optional<std::string> World::optionMouseUp() {
    const Recorded recorded(*this, "optionMouseUp");
    if (options_ && options_->monitor) options_->monitor->mouseUp();
    return std::nullopt;
}

std::optional<std::string> World::optionPointerMove(int64_t x, int64_t y) {
    const Recorded recorded(*this, "optionPointerMove", std::vector<int64_t>{x, y});
    if (!options_) return std::nullopt;
    return options_->pointerMove(x, y);
}

std::optional<std::string> World::optionKey(const std::string& name) {
    const Recorded recorded(*this, "optionKey", std::nullopt, name);
    if (!options_) return std::nullopt;
    return monitors.recordOptionAction(options_->key(name));
}

std::optional<std::string> World::optionActivate(const std::string& name) {
    const Recorded recorded(*this, "optionActivate", std::nullopt, name);
    if (!options_) return std::nullopt;
    return monitors.recordOptionAction(options_->activate(name));
}

std::optional<std::string> World::optionClick(int64_t x, int64_t y) {
    const Recorded recorded(*this, "optionClick", std::vector<int64_t>{x, y});
    if (!options_) return std::nullopt;
    return monitors.recordOptionAction(options_->click(x, y));
}

std::optional<std::string> World::optionRightClick() {
    const Recorded recorded(*this, "optionRightClick");
    if (!options_) return std::nullopt;
    return monitors.recordOptionAction(options_->rightClick());
}

std::optional<ScreenPoint> World::takeMouseWarp() {
    MonitorScreen* screen = isOpen(options_) && options_->monitor ? options_->monitor.get() : monitor_.get();
    if (!screen) return std::nullopt;
    std::optional<ScreenPoint> warp;
    warp.swap(screen->mouseWarp);
    return warp;
}

}  // namespace quorvane
