// World: the base of the item code. An item type's properties are the named tables of
// the script block of that type; its mesh is "ITEMS/<type>.IFF", read once per world.
// A figure holds an item in the hand the type names ("HANDEDNESS"), unless its skeleton
// lacks such a limb and the figure names a hand of its own ("MY_HAND"). An item lies on
// the ground turned by its "ON_GROUND" angles, and sits in a hand at the end of the
// hand limb of the figure's current frame, moved and turned by its "ON_<hand>" numbers.
#include <algorithm>

#include "core/combat/ItemRules.h"
#include "core/formats/IFF.h"
#include "core/motion/BoxMath.h"
#include "core/picture/Scene.h"
#include "core/script/PyText.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// The number words of a property, parsed; empty when the property is absent.
std::map<std::string, int64_t> numbersOf(const std::optional<std::vector<std::string>>& words) {
    return words ? ItemRules::parseNumbers(*words) : std::map<std::string, int64_t>{};
}

int64_t number(const std::map<std::string, int64_t>& n, const char* name) {
    const auto found = n.find(name);
    return found == n.end() ? 0 : found->second;
}

// Centimetres to engine units, 2048 to the metre, truncated toward zero.
double engineUnits(int64_t centimetres) { return double(wrapMul(wrapMul(centimetres, 8), 256) / 100); }

// Degrees to whole units of 1/256 of a turn, truncated toward zero.
int64_t turnUnits(int64_t degrees) { return wrapMul(degrees, 32) / 45; }

// The index of the first limb of that upper-cased name.
std::optional<size_t> limbNamed(const Skeleton& skeleton, const std::string& name) {
    for (size_t k = 0; k < skeleton.limbs.size(); ++k) {
        if (pyUpper(skeleton.limbs[k].name) == name) return k;
    }
    return std::nullopt;
}


}  // namespace

std::optional<std::vector<std::string>> CombatPart::itemProp(const std::string& type, const std::string& name) const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return std::nullopt;
    const auto block = machine->blocks.find(pyUpper(type));
    if (block == machine->blocks.end()) return std::nullopt;
    const std::string wanted = pyUpper(name);
    for (const ScriptTable& table : block->second->tables) {
        if (!table.name || pyUpper(*table.name) != wanted) continue;
        std::vector<std::string> texts;
        for (const ScriptValue& value : table.values) texts.push_back(pyStr(value));
        return texts;
    }
    return std::nullopt;
}

std::string CombatPart::itemHand(const Item& item) const {
    const std::optional<std::vector<std::string>> hand = itemProp(item.type, "HANDEDNESS");
    if (!hand || hand->empty()) return "LTHAND";
    return pyUpper(hand->front());
}

std::shared_ptr<const EORMesh> CombatPart::itemMesh(const std::string& type) {
    if (const auto known = world.itemState.meshes.find(type); known != world.itemState.meshes.end())
        return known->second;
    std::shared_ptr<const EORMesh> mesh;
    const std::string path = "ITEMS/" + type + ".IFF";
    // Without a file the item has no shape (a missile may have none); a file that is
    // there but damaged is said, once per world.
    if (world.resources->game().resolve(path)) {
        try {
            const Bytes data = world.resources->game().read(path);
            if (const std::string cut = IFF::cutShort(data); !cut.empty()) world.warn(path + ": " + cut);
            mesh = std::make_shared<const EORMesh>(data);
        } catch (const std::exception& failure) {
            mesh.reset();
            world.warn(path + ": " + failure.what() + ": the item is drawn without its shape");
        }
    }
    world.itemState.meshes[type] = mesh;
    return mesh;
}

std::optional<std::string> CombatPart::myHand(const Figure& figure) {
    const GameResources::FigureProps& props = world.resources->figureProps();
    for (const std::string& key : {pyUpper(figure.name), pyUpper(figure.type)}) {
        const auto entry = props.find(key);
        if (entry == props.end()) continue;
        const auto hand = entry->second.find("MY_HAND");
        if (hand != entry->second.end() && !hand->second.empty()) return pyUpper(pyStr(hand->second.front()));
    }
    return std::nullopt;
}

std::string CombatPart::attachHand(const Figure& figure, const Item& item) {
    const std::string hand = itemHand(item);
    if (!figure.assets) return hand;
    const Skeleton& skeleton = figure.assets->assets.skeleton;
    if (skeleton.limbs.empty() || limbNamed(skeleton, hand)) return hand;
    return myHand(figure).value_or(hand);
}

Mat3 CombatPart::groundMatrix(const Item& item) const {
    const std::map<std::string, int64_t> n = numbersOf(itemProp(item.type, "ON_GROUND"));
    const auto angle = [&n](const char* name) { return double(wrapMul(number(n, name), 256)) / 360; };
    Mat3 m = Mat3::identity;
    m = ItemRules::rot(m, angle("I"), 0);
    m = ItemRules::rot(m, angle("K"), 2);
    m = ItemRules::rot(m, angle("J"), 1);
    return m;
}

void CombatPart::dropItem(Figure& figure, Item& item) {
    if (!figure.pos) return;
    Vec3 p = *figure.pos;
    const Mat3 m = groundMatrix(item);
    if (const std::optional<ItemPose> pose = handPose(figure, item)) {
        const Scene::Point at = Scene::place({pose->at}, *figure.pos, -figure.heading).front();
        p[0] = at[0];
        p[1] = at[1];
    }
    const Hull h = world.motion.hull(figure, *figure.pos, std::nullopt);
    const int64_t floor = world.motion.support(h.lo, h.hi, world.motion.areaOf(figure));
    double z = floor >= -819199 ? double(floor) : (*figure.pos)[2] - double(boxmath::footOffset(figure));
    if (const std::shared_ptr<const EORMesh> mesh = itemMesh(item.type); mesh && !mesh->verts.empty()) {
        double lowest = m.apply(mesh->verts.front())[2];
        for (const Vec3& v : mesh->verts) lowest = std::min(lowest, m.apply(v)[2]);
        z -= lowest;
    }
    item.owner.reset();
    item.slot.reset();
    item.pos = Vec3{p[0], p[1], z};
    item.matrix = m;
}

std::optional<World::ItemPose> CombatPart::handPose(const Figure& figure, const Item& item) const {
    // A negative frame index names no frame: no pose rather than one before the first.
    if (!figure.frames || figure.frames->empty() || figure.idx < 0 || !item.slot || !figure.assets) {
        return std::nullopt;
    }
    const Skeleton& skeleton = figure.assets->assets.skeleton;
    const std::optional<size_t> limb = limbNamed(skeleton, *item.slot);
    if (!limb) return std::nullopt;
    const std::vector<MotionFrame>& frames = *figure.frames;
    const MotionFrame& frame = frames[std::min(frames.size() - 1, size_t(figure.idx))];
    const SkeletonPose solved = skeleton.solve(&frame);
    if (*limb >= solved.start.size() || *limb >= solved.rot.size()) return std::nullopt;
    const Vec3& start = solved.start[*limb];
    const Mat3& r = solved.rot[*limb];
    const auto length = double(skeleton.limbs[*limb].length);

    const std::map<std::string, int64_t> n = numbersOf(itemProp(item.type, "ON_" + *item.slot));
    const Mat3 m = r.rotated(turnUnits(number(n, "K")), 2)
                       .rotated(turnUnits(number(n, "I")), 0)
                       .rotated(turnUnits(number(n, "J")), 1);
    const Vec3 offset{engineUnits(number(n, "X")), engineUnits(number(n, "Y")), engineUnits(number(n, "Z"))};
    const Vec3 at = plus(plus(plus(start, scaled(r.r[1], length)), r.apply(offset)),
                         scaled(m.r[1], engineUnits(number(n, "LENGTH"))));
    return ItemPose{at, m};
}

std::optional<World::ItemPose> CombatPart::itemWorldPose(const Item& item) const {
    if (!item.owner) {
        if (!item.pos || !item.matrix) return std::nullopt;
        return ItemPose{*item.pos, *item.matrix};
    }
    const auto* owner = world.figures.find(*item.owner);
    if (!owner || !(*owner)->pos) return std::nullopt;
    const Figure& figure = **owner;
    const std::optional<ItemPose> pose = handPose(figure, item);
    if (!pose) return std::nullopt;
    const double yaw = -figure.heading;
    const Vec3 at = Scene::place({pose->at}, *figure.pos, yaw).front();
    const std::vector<Scene::Point> rows = Scene::place({pose->m.r[0], pose->m.r[1], pose->m.r[2]}, {0, 0, 0}, yaw);
    Mat3 m;
    for (size_t k = 0; k < 3; ++k) m.r[k] = rows[k];
    return ItemPose{at, m};
}

}  // namespace quorvane
