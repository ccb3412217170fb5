// PicturePart's piece of a save: what the world's screen effects and captions hold that the DOS files
// of a save do not keep.
#include <nlohmann/json.hpp>

#include "core/picture/PicturePart.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

json PicturePart::savePiece() const { return json::object(); }

void PicturePart::restorePiece(const json& piece) { (void)piece; }

}  // namespace quorvane
