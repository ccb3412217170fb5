// Camera: one named camera of a level, made from its "CAMR" object record. Its rows
// are the camera's axes in world coordinates: right, forward (depth) and up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/LevelObjects.h"

namespace quorvane {

struct Camera {
    std::string name;                            // as the level file stores it
    std::array<double, 3> pos{};                 // world units
    std::array<std::array<double, 3>, 3> rows{};  // right, forward, up
    std::vector<int32_t> extra;                  // the record's further integers; not used by projection

    // A camera from a "CAMR" record whose rotation has exactly nine values (stored as
    // 8.8 fixed point, so each is divided by 256); none for any other record.
    static std::optional<Camera> from(const LevelObject& object);

    bool operator==(const Camera&) const = default;
};

}  // namespace quorvane
