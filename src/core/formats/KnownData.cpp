// The built-in table of known files. It holds no rows: the known release's sizes and
// digests are data of that release, and the engine ships no game data.
#include "core/formats/KnownData.h"

namespace quorvane::KnownData {

std::span<const KnownFile> files() { return {}; }

}  // namespace quorvane::KnownData
