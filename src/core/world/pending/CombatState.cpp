// Waiting for items: the per-tick services of that code that the tick and the missiles
// call. Until it comes free items stay as they are, a blocked move stops where it was
// last free, and only an item lying in the world has a pose.
#include "core/world/World.h"

namespace quorvane {

void World::moveFreeItem(Item& item) { (void)item; }

void World::itemBlocked(Item& item, const Int3L& start, const Int3L& blocked, const Int3L& lastFree,
                        const std::optional<Int3L>& stoppedStep) {
    (void)blocked;
    item.pos = Vec3{double(lastFree[0]), double(lastFree[1]), double(lastFree[2])};
    item.vel = {0, 0, 0};
    item.step = stoppedStep.value_or(Int3L{lastFree[0] - start[0], lastFree[1] - start[1], lastFree[2] - start[2]});
}

std::optional<World::ItemPose> World::itemWorldPose(const Item& item) {
    if (item.owner || !item.pos) return std::nullopt;
    return ItemPose{*item.pos, item.matrix.value_or(Mat3::identity)};
}

}  // namespace quorvane
