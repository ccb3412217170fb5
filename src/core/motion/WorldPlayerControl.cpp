// MotionPart: player control. Once a tick, before the figures move, `applyPlayerInput` turns
// the keys held and the one-shot actions queued since the last tick (and the pad's
// analogue input) into what the player figure does. Scripts keep the player whenever
// they want it: input takes the figure over only while it stands, plays one of its own
// manual moves, or plays a motion that may be cut short. Then an attack or item motion
// in progress plays out; otherwise combat switches, turning while walking, the queued
// one-shot actions (attacks, pick-up, use) and finally the movement motion the held keys
// ask for. A queued action that cannot be taken this tick is dropped, not kept.
#include <algorithm>

#include "core/motion/MotionWarnings.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// The motions of taking up and putting down an item; they play out like attacks.
const std::set<std::string, std::less<>>& itemMotions() {
    static const std::set<std::string, std::less<>> names{"PICK_UP_LTHAND", "PICK_UP_RTHAND", "PUT_DOWN_LTHAND",
                                                          "PUT_DOWN_RTHAND"};
    return names;
}

bool hasMotion(const Figure& figure, const std::string& name) {
    return figure.assets && figure.assets->assets.motion(name) != nullptr;
}

// "ATK_STAND" for a figure in combat whose type has it, else "STAND".
std::string standMotion(const Figure& figure) {
    return figure.combat && hasMotion(figure, "ATK_STAND") ? "ATK_STAND" : "STAND";
}

bool busy(const ScriptProcessPtr& process) { return process && !process->done; }

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The candidate blocks in order, each name once.
std::vector<std::string> distinct(std::initializer_list<std::string> names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

}  // namespace

using NameSet = std::set<std::string, std::less<>>;

// The motions the player turns in while moving, the turning keys and the turning
// motions; each is built once, on first use, and never changes.
const NameSet& MotionPart::turnWhileMoving() {
    static const NameSet names{"WALK", "WALK_BACK", "RUN", "ATK_M8", "ATK_M2"};
    return names;
}

// DOS scan codes: left arrow and Home turn left, right arrow and Page Up right.
const std::map<int64_t, int64_t>& MotionPart::turnKeys() {
    static const std::map<int64_t, int64_t> keys{{75, -1}, {71, -1}, {77, +1}, {73, +1}};
    return keys;
}

const NameSet& MotionPart::turnMotions() {
    static const NameSet names{"TURN_RIGHT", "TURN_LEFT", "TURN_RIGHT_FAST", "TURN_LEFT_FAST"};
    return names;
}

std::optional<std::string> MotionPart::heldMotion(const Figure& figure) const {
    std::optional<std::string> turning;
    for (auto scan = keysHeld.rbegin(); scan != keysHeld.rend(); ++scan) {
        const std::optional<KeyAction> action = Keys::action(*scan, keyMods, figure.combat, figure.motion);
        if (!action || action->kind != KeyAction::Case::motion) continue;
        std::string name = pyUpper(action->text);
        // Walking, backing, stepping aside and attacking beat turning and sideways keys.
        if (turnMotions().count(name) == 0 && name != "ATK_M4" && name != "ATK_M6") return name;
        if (!turning) turning = std::move(name);
    }
    return turning;
}

bool MotionPart::toggleCombat(Figure& figure) {
    figure.combat = !figure.combat;
    const std::string block = figure.name + (figure.combat ? "_ENTER" : "_LEAVE") + "_COMBAT";
    std::string byType = block;
    if (const size_t at = byType.find(figure.name); at != std::string::npos) {
        byType.replace(at, figure.name.size(), figure.type);
    }
    const bool ran = world.spawnFor(figure, block) || world.spawnFor(figure, byType);
    world.keyLog.push_back(KeyLogLine{world.machineTick(), "combat", figure.combat});
    return ran;
}

std::vector<std::string> MotionPart::usableObjects(Figure& figure) {
    if (!figure.area || !figure.pos) return {};
    const HullQuery hull = queryHull(figure, figure.pos);
    std::vector<std::string> names;
    for (const int64_t index : areaTriggers(*figure.area)) {
        const Trigger& box = world.data.triggers[size_t(index)];
        bool touches = true;
        for (size_t i = 0; i < 3; ++i) touches = touches && hull.lo[i] <= box.hi[i] && box.lo[i] <= hull.hi[i];
        if (touches) names.push_back(box.name);
    }
    return names;
}

std::optional<std::string> MotionPart::playerUse(Figure& figure) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return std::nullopt;
    std::vector<std::shared_ptr<Item>> held;
    for (const char* slot : {"LTHAND", "RTHAND"}) {
        for (const std::shared_ptr<Item>& item : world.items.values()) {
            if (item->owner == figure.name && item->slot == slot) {
                held.push_back(item);
                break;
            }
        }
    }
    const auto used = [&](const std::string& block, const Item* item) {
        if (!world.spawnFor(figure, block, item)) return false;
        world.keyLog.push_back(KeyLogLine{world.machineTick(), "use", block});
        return true;
    };
    const auto firstOf = [&](const std::vector<std::string>& candidates, const Item* item) -> std::optional<std::string> {
        for (const std::string& block : candidates) {
            if (machine->blocks.count(block) != 0) return used(block, item) ? std::optional(block) : std::nullopt;
        }
        return std::nullopt;
    };
    for (const std::string& object : usableObjects(figure)) {
        for (const std::shared_ptr<Item>& item : held) {
            const auto block = firstOf(distinct({object + "_" + item->name + "_USE", object + "_" + item->type + "_USE",
                                                 item->type + "_" + object + "_USE"}),
                                       item.get());
            if (block) return block;
        }
        if (used(object + "_USE", nullptr)) return object + "_USE";
    }
    for (const std::shared_ptr<Item>& item : held) {
        const auto block = firstOf(distinct({item->name + "_USE", item->type + "_USE"}), item.get());
        if (block) return block;
    }
    return std::nullopt;
}

void MotionPart::applyPlayerInput() {
    std::vector<KeyAction> pending;
    pending.swap(keyPending);
    if (world.monitor() || (world.options() && !world.options()->closed)) keysHeld.clear();
    const bool active = playerInput.forward != 0 || playerInput.turn != 0 || playerInput.attack || !pending.empty() ||
                        !keysHeld.empty();
    const bool justStarted = active && !inputWasActive;
    const bool justEnded = !active && inputWasActive;
    inputWasActive = active;

    const std::shared_ptr<Figure> player = world.player();
    if (!player) return;
    Figure& p = *player;
    if (!p.pos || p.go || busy(p.aiProc) || p.falling || p.vz != 0 || p.hold != 0) return;

    // Combat switches come first; the other actions keep their order.
    std::vector<KeyAction> actions;
    for (const KeyAction& action : pending) {
        if (action.kind != KeyAction::Case::combatToggle) {
            actions.push_back(action);
            continue;
        }
        toggleCombat(p);
        const std::string stand = standMotion(p);
        if ((p.motion == "STAND" || p.motion == "ATK_STAND") && hasMotion(p, stand)) {
            p.setMotion(stand, true, false, true, false);
        }
    }
    if (playerInput.attack) actions.push_back(KeyAction::oneshot("shoot"));

    const std::optional<std::string> held = heldMotion(p);
    const bool wantsMove = playerInput.forward != 0 || playerInput.turn != 0 || held || !actions.empty();
    const std::string current = p.motion.value_or(std::string());
    bool mayInterrupt = p.finished;
    if (justStarted && !p.finished) {
        mayInterrupt = (p.frozen && !p.stopped) || p.noIdle ||
                       (p.unwaited && p.loop && current != "RECOIL" && current != "DIE" && current != "SUPER_REC") ||
                       (held && turnWhileMoving().count(*held) != 0 && !p.motionGateRefuses(*held));
    }
    if (p.frozen && !p.stopped && !wantsMove) return;

    // Taking control.
    const bool ownMotion = current == "STAND" || current == "ATK_STAND" || World::manualMoves().count(current) != 0;
    if ((p.manualControl || ownMotion || mayInterrupt) && wantsMove) {
        p.manualControl = true;
        if (mayInterrupt) p.setMotion("STAND", true, false, false, false);
    }
    // A level change drops keyboard control but leaves the keys' own move playing; when
    // the keys are let go in that tick, no key would ever take control again and the
    // player would walk on. The release takes control back, so the move ends in the
    // stand motion as any release under keyboard control does.
    if (!p.manualControl && justEnded && p.engineRequest && World::manualMoves().count(current) != 0) {
        p.manualControl = true;
    }
    if (!p.manualControl) return;

    // An attack or item motion plays out before anything else is taken.
    std::string motion = p.motion.value_or(std::string());
    if ((startsWith(motion, "ATK_") && World::manualMoves().count(motion) == 0 && motion != "ATK_STAND") ||
        itemMotions().count(motion) != 0) {
        if (!p.finished) return;
        p.setMotion(standMotion(p), true, false, false, false);
        motion = p.motion.value_or(std::string());
    }
    if (World::manualMoves().count(motion) == 0 && turnMotions().count(motion) == 0 && motion != "STAND" &&
        motion != "ATK_STAND" && motion != "ATK_SHOOT") {
        return;
    }

    if (turnWhileMoving().count(motion) != 0) {
        int64_t turn = playerInput.turn;
        for (const int64_t scan : keysHeld) {
            if (const auto found = turnKeys().find(scan); found != turnKeys().end()) turn += found->second;
        }
        p.heading += 4.0 * double((turn > 0) - (turn < 0));
    }

    for (const KeyAction& action : actions) {
        switch (action.kind) {
            case KeyAction::Case::oneshot:
            case KeyAction::Case::motion: {
                const std::string name = pyUpper(action.text);
                if (name == "SHOOT" || name == "ATK_SHOOT") {
                    world.spawnFor(p, p.name + "_ATK_SHOOT");
                    return;
                }
                if (hasMotion(p, name)) {
                    p.setMotion(name, false, false, true, false);
                    return;
                }
                world.warn(p.type + " has no motion " + name + motionFilesOf(p.type));
                break;
            }
            case KeyAction::Case::pickup: world.combat.playerPickup(p); return;
            case KeyAction::Case::use: {
                const int64_t started = p.motId;
                playerUse(p);
                if (p.go || busy(p.aiProc) || p.motId != started) return;
                break;
            }
            default: break;
        }
    }

    std::string wanted;
    if (held) {
        wanted = *held;
    } else if (playerInput.forward > 0) {
        wanted = playerInput.run ? "RUN" : "WALK";
    } else if (playerInput.forward < 0) {
        wanted = "WALK_BACK";
    } else {
        wanted = standMotion(p);
    }
    if (hasMotion(p, wanted)) {
        if (p.motion != wanted) p.setMotion(wanted, true, false, true, false);
    } else if (held) {
        world.warn(p.type + " has no motion " + wanted + motionFilesOf(p.type));
    }
}

}  // namespace quorvane
