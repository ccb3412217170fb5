// AudioPart's piece of a save: what the world's sound and music hold that the DOS files
// of a save do not keep.
#include <nlohmann/json.hpp>

#include "core/audio/AudioPart.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

json AudioPart::savePiece() const { return json::object(); }

void AudioPart::restorePiece(const json& piece) { (void)piece; }

}  // namespace quorvane
