// Cameras from level object records.
#include "core/formats/Camera.h"

namespace quorvane {

// Turns a level record into a camera, copying its position unscaled and cutting the nine rotation
// integers into three rows in stored order, so a stored 128 becomes 0.5.
std::optional<Camera> Camera::from(const LevelObject& object) {
    if (object.tag != "CAMR" || !object.rotation || object.rotation->size() != 9) return std::nullopt;
    Camera camera;
    camera.name = object.name;
    for (size_t i = 0; i < 3; ++i) camera.pos[i] = double(object.pos[i]);
    for (size_t i = 0; i < 9; ++i) camera.rows[i / 3][i % 3] = double((*object.rotation)[i]) / 256.0;
    camera.extra = object.extra.value_or(std::vector<int32_t>{});
    return camera;
}

}  // namespace quorvane
