// MasterVolume: the 256-entry scaling table of a volume level (0...100 by convention),
// through which the sound mixer scales sample magnitudes.
#pragma once

#include <array>
#include <cstdint>

namespace quorvane::MasterVolume {

// All zeros for a level of 0 or less; otherwise entry i = (i * m) >> 8 with
// m = min(level * 255 / 100, 255), so entry 255 is 254 at full volume.
std::array<int32_t, 256> table(int64_t volume);

}  // namespace quorvane::MasterVolume
