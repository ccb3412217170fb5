// Damage: how one blow or dose of damage dealt to a figure is resolved.
//
// A blow reaches `damage` from the per-tick strike test (WorldHits) or from the DAMAGE
// statement. It is first judged: an "ELITE" attacker never harms, a dead target takes
// nothing more, and the difficulty bias may leave nothing to deal, which makes the blow
// a nullified one with its block sound. A real blow goes through the target's armour
// into its hit points (slot 0 of its script object record) and the second pool
// (slot 7), stops the target's motion, and raises the labels of the target's and the
// attacker's stimulus blocks. Those labels run at once and may heal or kill the figure,
// so every later hit-point test reads slot 0 again. Recoil, wounds and death follow;
// the blow ends as one record of the hit log.
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

const std::array<std::string, 6> CombatPart::hitZones = {"TL", "TR", "ML", "MR", "BL", "BR"};

namespace {

// The hit-point levels whose crossing the scripts hear of, in the order they are told.
constexpr std::array<int64_t, 3> thresholds = {75, 50, 25};

// Slots of a figure's script object record.
constexpr int64_t hitPointSlot = 0;
constexpr int64_t recoilSlot = 3;
constexpr int64_t poolSlot = 7;

// A sound name part for a material; the game's sound names spell a missing one "None".
std::string materialPart(const std::optional<std::string>& material) { return material.value_or("None"); }

// The game's "ELITE" figures spar without ever hurting anybody.
bool isElite(const Figure& figure) { return pyUpper(figure.name) == "ELITE" || pyUpper(figure.type) == "ELITE"; }

}  // namespace

void CombatPart::damage(Figure& target, Figure* attacker, int64_t amount, int64_t kind, int64_t zone,
                        bool superRecoil) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return;
    std::vector<std::string> raised;
    const auto raise = [&](Figure& on, const std::string& label, int64_t value) {
        if (raiseLabel(on, label, value)) raised.push_back(label);
    };
    const auto logHit = [&] {
        hits_.push_back(Hit{machine->tick, attacker ? std::optional<std::string>(attacker->name) : std::nullopt,
                           target.name, attacker && attacker->motion ? *attacker->motion : std::string("Unknown"),
                           raised.empty() ? std::string() : raised.back()});
    };
    const std::optional<std::string> zoneName =
        zone >= 0 && zone <= 5 ? std::optional<std::string>(hitZones[size_t(zone)]) : std::nullopt;
    const std::shared_ptr<Figure> thePlayer = world.player();
    const bool targetIsPlayer = thePlayer.get() == &target;
    const std::optional<std::string> targetMaterial = material(target);

    if (attacker) {
        if (isElite(*attacker)) {
            if (!target.invulnerable) raise(*attacker, "HIT_PLAYER_FOR_ZERO", amount);
            logHit();
            return;
        }
        if (local(target, hitPointSlot) < 1) return;
        if (target.bouncy && !target.invulnerable) {
            const FixedMat rows = world.motion.orientation(*attacker);
            target.vx -= rows[1][0];
            target.vy -= rows[1][1];
            target.vz -= rows[1][2];
        }
    } else if (local(target, hitPointSlot) < 1) {
        return;
    }

    // The difficulty level makes the player's wounds heavier and everybody else's lighter.
    int64_t difficulty = 0;
    if (const auto level = machine->globals.find("_difficulty_level");
        level != machine->globals.end() && level->second.isInt()) {
        difficulty = level->second.asInt();
    }
    const int64_t bias = targetIsPlayer ? (difficulty == 0 ? -4 : 4 * difficulty) : -4 * difficulty;
    const int64_t biased = amount + bias;

    if (target.invulnerable || biased < 1) {
        if (target.enemy) {
            if (const std::shared_ptr<Figure> enemy = world.figure(target.enemy))
                raise(*enemy, "HIT_PLAYER_FOR_ZERO", biased);
        }
        raise(target, "HIT_FOR_ZERO", biased);
        std::string sound = "_BLOCK_" + materialPart(targetMaterial);
        if (attacker) sound += "_" + materialPart(material(*attacker));
        if (const std::optional<int64_t> index = world.audio.ambientId(sound); index && *index >= 0) {
            world.audio.playSound(*index, 255, 0, false, 1, nullptr, nullptr);
        }
        logHit();
        return;
    }

    const int64_t armour = prop(target, kind == 1 ? "ENERGY_ARMOR" : "IMPACT_ARMOR", 0);
    const int64_t dealt = std::max<int64_t>(biased - armour, 0);
    const int64_t hp0 = local(target, hitPointSlot);
    setLocal(target, hitPointSlot, int64_t(uint64_t(hp0) - uint64_t(dealt)));
    setLocal(target, poolSlot, std::max<int64_t>(local(target, poolSlot) - dealt, 0));

    // A figure playing out its death keeps dying; anyone else stops short.
    const bool dying = target.motion == "DIE" && !target.finished;
    if (!dying) target.stopMotion();

    if (kind == 1) {
        raise(target, "ENERGY_DAMAGE", dealt);
        if (targetIsPlayer && target.enemy) {
            if (const std::shared_ptr<Figure> enemy = world.figure(target.enemy)) {
                raise(*enemy, local(target, hitPointSlot) > 0 ? "PLAYER_ENERGY_DAMAGE" : "KILLED_PLAYER", dealt);
            }
        }
    }

    bool playerHitByAttacker = false;
    if (attacker) {
        const std::string sound = "_" + materialPart(material(*attacker)) + "_HITS_" + materialPart(targetMaterial) +
                                  "_" + world.currentCamera().value_or("None");
        if (const std::optional<int64_t> index = world.audio.ambientId(sound); index && *index >= 0) {
            const auto* placed = target.pos ? world.figures.find(target.name) : nullptr;
            world.audio.playSound(*index, 255, 0, false, 1, placed ? *placed : nullptr, nullptr);
        }
        if (targetIsPlayer) {
            playerHitByAttacker = true;
            if (local(target, hitPointSlot) < 1) {
                attacker->hold += 1;
                if (attacker->aiProc && !attacker->aiProc->done) attacker->aiProc->suspended = true;
            }
        }
    }

    if (local(target, hitPointSlot) > 0) {
        if (zoneName) {
            const std::string gotHit = "GOT_HIT_" + *zoneName;
            const std::string withMotion = gotHit + "_" + target.motion.value_or("");
            if (raiseLabel(target, withMotion, dealt)) {
                raised.push_back(withMotion);
            } else {
                raise(target, gotHit, dealt);
            }
        }
        raise(target, "GOT_HIT", dealt);
        for (const int64_t t : thresholds) {
            if (hp0 >= t && local(target, hitPointSlot) < t) {
                raise(target, "MY_HPS_" + std::to_string(t), dealt);
                if (playerHitByAttacker) raise(*attacker, "PLAYERS_HPS_" + std::to_string(t), dealt);
            }
        }
        if (superRecoil) {
            if (targetIsPlayer && attacker) {
                raise(*attacker, "PLAYER_SUPER_RECOILED", dealt);
            } else if (!targetIsPlayer) {
                raise(target, "SUPER_RECOIL", dealt);
            }
        }
        if (playerHitByAttacker) {
            raise(*attacker, "HIT_PLAYER", dealt);
            raise(*attacker, "HIT_PLAYER_" + attacker->motion.value_or("Unknown"), dealt);
        }
        if (!dying && local(target, recoilSlot) == 0 && zoneName) {
            const std::string first = (superRecoil ? "SUPER_REC_" : "RECOIL_") + *zoneName;
            const std::string fallback = zoneName->back() == 'L' ? "RECOIL_TL" : "RECOIL_TR";
            std::optional<std::string> recoil;
            if (target.assets) {
                if (target.assets->assets.motion(first)) {
                    recoil = first;
                } else if (target.assets->assets.motion(fallback)) {
                    recoil = fallback;
                }
            }
            if (recoil && !target.go) {
                target.manualControl = false;
                target.confront.reset();
                target.setMotion(*recoil, false, false, false, false);
                target.taskName = *recoil;
                target.recoilId = target.motId;
                setLocal(target, recoilSlot, 1);
            }
        }
    }

    runFigureBlock(target, pyUpper(target.type) + "_WOUNDS");

    if (local(target, hitPointSlot) < 1) {
        if (playerHitByAttacker) raise(*attacker, "KILLED_PLAYER", dealt);
        target.hold += 1;
        if (target.aiProc && !target.aiProc->done) target.aiProc->suspended = true;
        target.invulnerable = true;
        runFigureBlock(target, pyUpper(target.name) + "_DEATH");
    }
    logHit();
}

// The label probe hears every label asked for and may answer for it: a label it calls
// run counts as run without the script machine (tests stand in for the game's scripts).
bool CombatPart::raiseLabel(Figure& figure, const std::string& label, int64_t value) {
    if (labelProbe && labelProbe(figure.name, label, value)) return true;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return false;
    ScriptContext context;
    context.curFig = figure.name;
    context.owner = "level";
    return machine->spawnAt(pyUpper(figure.name + "_STIMULUS"), label, {ScriptValue(value)}, context) != nullptr;
}

bool CombatPart::runFigureBlock(Figure& figure, const std::string& block) {
    if (blockProbe) blockProbe(figure.name, block);
    return world.spawnFor(figure, block);
}

int64_t CombatPart::local(const Figure& figure, int64_t slot) const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || slot < 0 || slot > 9) return 0;
    const ScriptRecord record = machine->objectRecord(world.objectKey(figure.name));
    return size_t(slot) < record.size() ? record[size_t(slot)].intOrZero() : 0;
}

void CombatPart::setLocal(const Figure& figure, int64_t slot, int64_t value) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || slot < 0 || slot > 9) return;
    const std::string key = world.objectKey(figure.name);
    ScriptRecord record = machine->objectRecord(key);
    if (size_t(slot) >= record.size()) return;
    record[size_t(slot)] = ScriptValue(value);
    machine->objects[key] = machine->godGuarded(key, record);
}

std::optional<std::string> CombatPart::material(const Figure& figure) {
    const GameResources::FigureProps& props = world.resources->figureProps();
    const auto block = props.find(pyUpper(figure.type));
    if (block == props.end()) return std::nullopt;
    const auto entry = block->second.find("MATERIAL");
    if (entry == block->second.end() || entry->second.empty()) return std::nullopt;
    return pyUpper(pyStr(entry->second.front()));
}

int64_t CombatPart::prop(const Figure& figure, const std::string& name, int64_t fallback) {
    if (const auto found = world.propOverrides.find(name); found != world.propOverrides.end()) return found->second;
    return world.resources->figureProp(figure.type, figure.type, name, fallback);
}

}  // namespace quorvane
