// World: the items a camera view draws. A free item is its mesh turned by its matrix at
// its position, and so is an item that a missile carries (the missile sets both every
// tick); an item in a hand moves with the hand limb of its owner's current frame and is
// seen only where the owner is. Items in the inventory or on other limbs are not drawn,
// and an item any of whose vertices comes within 200 of the camera is left out whole,
// as figures are. The list keeps registry order; the compositor sorts by depth.
#include <algorithm>

#include "core/picture/Compositor.h"
#include "core/picture/Scene.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr double nearestDrawn = 200;

// Whether every vertex lies more than `nearestDrawn` in front of the camera.
bool clearOfCamera(const std::vector<Scene::Point>& vertices, const Camera& camera) {
    const auto& forward = camera.rows[1];
    return std::all_of(vertices.begin(), vertices.end(), [&](const Scene::Point& v) {
        const double depth = (v[0] - camera.pos[0]) * forward[0] + (v[1] - camera.pos[1]) * forward[1] +
                             (v[2] - camera.pos[2]) * forward[2];
        return depth > nearestDrawn;
    });
}

// m applied to every vertex, then moved by `at`.
std::vector<Scene::Point> turned(const EORMesh& mesh, const Mat3& m, const Vec3& at) {
    std::vector<Scene::Point> out;
    out.reserve(mesh.verts.size());
    for (const Vec3& v : mesh.verts) {
        const Vec3 r = m.apply(v);
        out.push_back({r[0] + at[0], r[1] + at[1], r[2] + at[2]});
    }
    return out;
}

// Whether a missile of the registry carries the item: its owner is then that missile.
bool carriedByMissile(const OrderedMap<std::shared_ptr<Item>>& items, const Item& item) {
    if (!item.owner) return false;
    const auto* holder = items.find(*item.owner);
    const auto* missile = holder ? dynamic_cast<const Missile*>(holder->get()) : nullptr;
    return missile && missile->carried && missile->carried->item.get() == &item;
}

}  // namespace

std::vector<DrawFigure> CombatPart::itemCels(const std::string& cameraName, const Camera& camera) {
    std::vector<DrawFigure> out;
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (item->hidden) continue;
        const std::shared_ptr<const EORMesh> mesh = itemMesh(item->type);
        if (!mesh) continue;
        std::vector<Scene::Point> points;
        if (!item->owner || carriedByMissile(world.items, *item)) {
            // Lying free, or carried by a missile, which puts it at its carry pose.
            if (!item->pos || !item->matrix) continue;
            points = turned(*mesh, *item->matrix, *item->pos);
        } else {
            const auto* owner = world.figures.find(*item->owner);
            if (!owner || !(*owner)->pos) continue;
            const Figure& figure = **owner;
            if (item->slot != "LTHAND" && item->slot != "RTHAND") continue;
            if (figure.viewCams &&
                std::find(figure.viewCams->begin(), figure.viewCams->end(), cameraName) == figure.viewCams->end()) {
                continue;
            }
            const std::optional<ItemPose> pose = handPose(figure, *item);
            if (!pose) continue;
            points = Scene::place(turned(*mesh, pose->m, pose->at), *figure.pos, -figure.heading);
        }
        if (!clearOfCamera(points, camera)) continue;
        DrawFigure drawn{item->name, mesh, std::move(points), {}, std::nullopt};
        for (const auto& [key, anim] : item->anim) drawn.anim[key] = int(anim.frame);
        out.push_back(std::move(drawn));
    }
    return out;
}

}  // namespace quorvane
