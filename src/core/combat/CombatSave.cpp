// CombatPart's piece of a save: what the world's combat holds that the DOS files
// of a save do not keep.
#include <nlohmann/json.hpp>

#include "core/combat/CombatPart.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

json CombatPart::savePiece() const { return json::object(); }

void CombatPart::restorePiece(const json& piece) { (void)piece; }

}  // namespace quorvane
