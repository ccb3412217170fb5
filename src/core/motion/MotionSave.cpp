// MotionPart's piece of a save: what the world's figure motion holds that the DOS files
// of a save do not keep: the player's key actions still waiting for the next tick (a
// blow, a use, a combat switch or a pick-up pressed just before the save key, whose
// options dialog holds the game until the save), so that a loaded game carries them out
// as the saved one does once the dialog closes.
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
    return json{{"keyPending", pending}};
}

void MotionPart::restorePiece(const json& piece) {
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
}

}  // namespace quorvane
