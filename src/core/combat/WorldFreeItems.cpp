// World: items that move on their own. An item's physics (bounciness, reflection,
// gravity, elasticity, its box) come from its type's properties, once. The tick moves
// every free item with a velocity: gravity first, then the step, tested against the
// level's boxes in sub-steps no longer than the item's box where the step is long. A
// blocked move either bounces, reflecting the first set of axes that frees the item and
// damping every component, or stops dead at the last free point; a fall that bounces
// back slowly comes to rest. THROWCURITEM lets go of the current item at the hand and
// gives it a leap along the thrower's facing.
#include <algorithm>
#include <cstdlib>

#include "core/monitor/InstallOptions.h"
#include "core/motion/BoxMath.h"
#include "core/script/PyText.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

constexpr int64_t gravityStep = 102;
constexpr int64_t fallLimit = -1279;  // gravity acts while vel.z is at least this
constexpr int64_t restSpeed = 102;

// A decimal integer: an optional sign and digits only; none otherwise or past 64 bits.
std::optional<int64_t> decimal(const std::string& text) {
    size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    if (i >= text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE) return std::nullopt;
    return int64_t(value);
}

// The first text of a property as a decimal integer, else the default.
int64_t firstNumber(const std::optional<std::vector<std::string>>& texts, int64_t fallback) {
    if (!texts || texts->empty()) return fallback;
    return decimal(texts->front()).value_or(fallback);
}

// v - ((v x elasticity) >> 8), the shifted part cut to 32 bits: the loss rounds toward
// minus infinity.
int64_t damped(int64_t v, int64_t elasticity) {
    const int64_t loss = int64_t(int32_t(uint32_t(uint64_t(wrapMul(v, elasticity) >> 8))));
    return wrapSub(v, loss);
}

Int3L plus(const Int3L& a, const Int3L& b) { return {wrapAdd(a[0], b[0]), wrapAdd(a[1], b[1]), wrapAdd(a[2], b[2])}; }
Int3L minus(const Int3L& a, const Int3L& b) { return {wrapSub(a[0], b[0]), wrapSub(a[1], b[1]), wrapSub(a[2], b[2])}; }
Vec3 real(const Int3L& p) { return {double(p[0]), double(p[1]), double(p[2])}; }

}  // namespace

void CombatPart::loadItemPhysics(Item& item) {
    if (item.physicsLoaded || dynamic_cast<const Missile*>(&item)) return;
    item.physicsLoaded = true;
    item.bouncy = firstNumber(itemProp(item.type, "IS_BOUNCY"), 0) != 0;
    item.reflective = firstNumber(itemProp(item.type, "IS_REFLECTIVE"), 0) != 0;
    item.gravity = firstNumber(itemProp(item.type, "HAS_GRAVITY"), 1) != 0;
    item.elasticity = firstNumber(itemProp(item.type, "ELASTICITY"), 200);
    if (const auto extent = itemProp(item.type, "EXTENT"); extent && extent->size() >= 3) {
        for (size_t k = 0; k < 3; ++k) item.extent[k] = wrapMul(decimal((*extent)[k]).value_or(0), 2048) / 100;
    }
}

Int3L CombatPart::ipos(const Item& item) const {
    const Vec3 p = item.pos.value_or(Vec3{0, 0, 0});
    return {truncated(p[0]), truncated(p[1]), truncated(p[2])};
}

// A free item's box is the missile box: the point plus and minus its extent.
bool CombatPart::itemBlockedAt(const Item& item, const Int3L& at) { return missileBlocked(item, at); }

void CombatPart::moveFreeItem(Item& item) {
    loadItemPhysics(item);
    if (item.gravity && item.vel[2] >= fallLimit) item.vel[2] -= gravityStep;
    const Int3L p = ipos(item);
    const std::vector<int64_t> s = velocityStep(item.vel, 512);
    item.step = {s[0], s[1], s[2]};
    const Int3L next = plus(p, item.step);
    if (item.noCollide) {
        item.pos = real(next);
        return;
    }
    const Int3L size{wrapMul(item.extent[0], 2), wrapMul(item.extent[1], 2), wrapMul(item.extent[2], 2)};
    const int64_t m = std::min({size[0], size[1], size[2]});
    Int3L free = p;
    if (m > 0 && (std::abs(item.step[0]) >= size[0] || std::abs(item.step[1]) >= size[1] ||
                  std::abs(item.step[2]) >= size[2])) {
        const int64_t length = approxLength(item.step[0], item.step[1], item.step[2]);
        const auto n = int64_t(int16_t(uint16_t(uint64_t((wrapMul(length, 256) / m) >> 8))));
        if (n >= 1) {
            const Int3L inc{item.step[0] / n, item.step[1] / n, item.step[2] / n};
            for (int64_t i = 1; i <= n; ++i) {
                const Int3L probe{wrapAdd(p[0], wrapMul(i, inc[0])), wrapAdd(p[1], wrapMul(i, inc[1])),
                                  wrapAdd(p[2], wrapMul(i, inc[2]))};
                if (itemBlockedAt(item, probe)) {
                    itemBlocked(item, p, probe, free, std::nullopt);
                    return;
                }
                free = probe;
            }
        }
    }
    if (itemBlockedAt(item, next)) {
        itemBlocked(item, p, next, free, std::nullopt);
        return;
    }
    item.pos = real(next);
}

void CombatPart::itemBlocked(Item& item, const Int3L& start, const Int3L& blocked, const Int3L& lastFree,
                        const std::optional<Int3L>& stoppedStep) {
    // The solid box the item's box overlaps most; the earlier one on a tie.
    std::vector<PhysBox> built;
    if (!world.motion.boxes) built = world.motion.physBoxes();
    const std::vector<PhysBox>& all = world.motion.boxes ? *world.motion.boxes : built;
    const Int3L lo = minus(blocked, item.extent);
    const Int3L hi = plus(blocked, item.extent);
    std::optional<size_t> struck;
    int32_t most = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].state != 1) continue;
        const int32_t v = boxmath::overlapVolume(lo, hi, all[i].lo, all[i].hi);
        if (v > most) {
            most = v;
            struck = i;
        }
    }
    const Bytes* raw = struck && *struck < world.data.phys.size() ? &world.data.phys[*struck].raw : nullptr;
    const bool mirror = raw && raw->size() >= 22 && ((*raw)[21] & 4) != 0;

    const std::shared_ptr<Item> held = [&]() -> std::shared_ptr<Item> {
        const auto* found = world.items.find(item.key);
        return found && found->get() == &item ? *found : nullptr;
    }();
    const auto play = [&](std::optional<int64_t> index) {
        if (index && *index >= 0) world.audio.playSound(*index, 255, 0, false, 1, nullptr, held);
    };

    if (item.bouncy || (item.reflective && mirror)) {
        const Int3L d = minus(blocked, start);
        static constexpr std::array<std::array<bool, 3>, 6> sets{{{true, false, false},
                                                                  {false, true, false},
                                                                  {false, false, true},
                                                                  {true, true, false},
                                                                  {true, false, true},
                                                                  {false, true, true}}};
        std::array<bool, 3> axes{true, true, true};
        Int3L to = lastFree;
        for (const std::array<bool, 3>& set : sets) {
            Int3L probe = blocked;
            for (size_t k = 0; k < 3; ++k) {
                if (set[k]) probe[k] = start[k];
            }
            if (!itemBlockedAt(item, probe)) {
                axes = set;
                to = probe;
                break;
            }
        }
        item.pos = real(to);
        const int64_t fallingSpeed = item.vel[2];
        for (size_t k = 0; k < 3; ++k) {
            if (axes[k]) item.vel[k] = wrapSub(0, item.vel[k]);
            item.vel[k] = damped(item.vel[k], item.elasticity);
            item.step[k] = damped(d[k], item.elasticity);
        }
        play(world.audio.soundIndex(ScriptValue("_" + item.type + "_BOUNCE")));
        if (item.gravity && fallingSpeed < 0 && axes[2] && std::abs(item.vel[2]) <= restSpeed) item.vel = {0, 0, 0};
    } else {
        item.pos = real(lastFree);
        item.vel = {0, 0, 0};
        item.step = stoppedStep.value_or(minus(lastFree, start));
    }
    if (struck) {
        std::string surface;
        if (raw && raw->size() >= 46) {
            const size_t end = std::min<size_t>(raw->size(), 54);
            size_t stop = 45;
            while (stop < end && (*raw)[stop] != 0) ++stop;
            surface = decodeUTF8Replacing(ByteView(raw->data() + 45, stop - 45));
        }
        play(world.audio.ambientId("_" + item.type + "_BONK_" + surface));
    }
}

void CombatPart::cmdThrowCurItem(ScriptProcess& process, const Args& args) {
    const std::shared_ptr<Figure> thrower = world.figure(process.curFig);
    if (!thrower) {
        world.warn("THROWCURITEM: no current figure (error 0x4d)");
        return;
    }
    const std::shared_ptr<Item> item = world.currentItem(process);
    if (!item) {
        world.warn("THROWCURITEM: no current item (error 0x62)");
        return;
    }
    std::vector<int64_t> numbers;
    for (const ScriptValue& arg : args) {
        if (arg.isList()) {
            for (const ScriptValue& element : arg.asList()) {
                if (element.isInt()) numbers.push_back(element.asInt());
            }
        } else if (arg.isInt()) {
            numbers.push_back(arg.asInt());
        }
    }
    numbers.resize(std::max<size_t>(numbers.size(), 2), 0);
    const std::optional<ItemPose> pose = itemWorldPose(*item);
    if (!pose) return;
    item->owner.reset();
    item->slot.reset();
    item->pos = Vec3{double(roundEven(pose->at[0])), double(roundEven(pose->at[1])), double(roundEven(pose->at[2]))};
    item->matrix = pose->m;
    loadItemPhysics(*item);
    FixedMat rows = world.motion.orientation(*thrower);
    world.addLeap(*item, rows, numbers[0], numbers[1]);
}

}  // namespace quorvane
