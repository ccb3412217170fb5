// MotionPart's piece of a save: what the world's figure motion holds that the DOS files
// of a save do not keep:
//   - the keys the player holds, their modifiers and what they ask of the player, so that
//     a walk under the player's control goes on;
//   - the player's key actions still waiting for the next tick (a blow, a use, a combat
//     switch or a pick-up pressed just before the save key, whose options dialog holds
//     the game until the save), so that a loaded game carries them out as the saved one
//     does once the dialog closes;
//   - the combo clock of the player's attacks.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/motion/MotionPart.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

namespace {

// The key actions that wait for the next tick, by their log names.
constexpr KeyAction::Case waiting[] = {KeyAction::Case::oneshot, KeyAction::Case::use, KeyAction::Case::combatToggle,
                                       KeyAction::Case::pickup};

}  // namespace

json MotionPart::savePiece() const {
    json pending = json::array();
    for (const KeyAction& action : keyPending) pending.push_back(json{{"kind", action.name()}, {"text", action.text}});
    return json{{"keyPending", pending},
                {"keysHeld", keysHeld},
                {"keyMods", keyMods},
                {"inputWasActive", inputWasActive},
                {"playerInput", {playerInput.forward, playerInput.turn, playerInput.run, playerInput.attack}},
                {"comboTimer", comboTimer}};
}

void MotionPart::restorePiece(const json& piece) {
    // The held keys and the combo clock; a piece written before it kept them has none,
    // and they are then as the restore left them.
    const bool held = piece.contains("keysHeld");
    std::vector<int64_t> heldKeys;
    int64_t mods = 0;
    bool wasActive = false;
    PlayerInput input;
    int64_t combo = 0;
    if (held) {
        heldKeys = piece.at("keysHeld").get<std::vector<int64_t>>();
        mods = piece.at("keyMods").get<int64_t>();
        wasActive = piece.at("inputWasActive").get<bool>();
        const json& asked = piece.at("playerInput");
        input = PlayerInput{asked.at(0).get<int64_t>(), asked.at(1).get<int64_t>(), asked.at(2).get<bool>(),
                            asked.at(3).get<bool>()};
        combo = piece.at("comboTimer").get<int64_t>();
    }
    std::vector<KeyAction> pending;
    if (const auto found = piece.find("keyPending"); found != piece.end()) {
        for (const json& entry : found->get_ref<const json::array_t&>()) {
            const auto kind = entry.at("kind").get<std::string>();
            auto text = entry.at("text").get<std::string>();
            for (const KeyAction::Case known : waiting) {
                KeyAction action = KeyAction::plain(known);
                if (action.name() != kind) continue;
                if (known == KeyAction::Case::oneshot) action.text = std::move(text);
                pending.push_back(std::move(action));
                break;
            }
        }
    }
    keyPending = std::move(pending);
    if (held) {
        keysHeld = std::move(heldKeys);
        keyMods = mods;
        inputWasActive = wasActive;
        playerInput = input;
        comboTimer = combo;
    }
}

}  // namespace quorvane
