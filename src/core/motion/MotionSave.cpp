// MotionPart's piece of a save: what the world's figure motion holds that the DOS files
// of a save do not keep.
#include <nlohmann/json.hpp>

#include "core/motion/MotionPart.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

json MotionPart::savePiece() const { return json::object(); }

void MotionPart::restorePiece(const json& piece) { (void)piece; }

}  // namespace quorvane
