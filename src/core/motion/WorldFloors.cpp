// MotionPart: moving floors. SETFLOOROFPHYS moves a level PHYS box up or down, keeping its
// height (a lift, a rising floor); the tick's box list is rebuilt at once and the
// physics areas are worked out again when next asked for. Figures are not moved: they
// follow the floor through their own movement. Before the box moves, each figure's
// hull is remembered for the tick, so that TELEPORTALLONPHYS in the same tick still
// finds what stood on the box. TELEPORTALLONPHYS carries everything standing over one
// PHYS box to another, scaling positions between the two footprints in 8.8 fixed point
// with the DOS engine's 32-bit results: the items first, then the figures, which land
// on their floor there.
#include <algorithm>
#include <limits>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

Int3L truncatedPoint(const Vec3& v) { return {truncated(v[0]), truncated(v[1]), truncated(v[2])}; }

// The DOS engine's 8.8 scale between two spans: (to x 256) / from, as a 32-bit value;
// 256 (one to one) for a source of no width.
int64_t spanScale(int64_t toLo, int64_t toHi, int64_t fromLo, int64_t fromHi) {
    const int64_t span = wrapSub(fromHi, fromLo);
    if (span == 0) return 256;
    const int64_t widened = wrapMul(wrapSub(toHi, toLo), 256);
    // The one quotient that does not fit: the most negative value by -1.
    if (span == -1 && widened == std::numeric_limits<int64_t>::min()) return 0;
    return int64_t(int32_t(uint32_t(uint64_t(widened / span))));
}

// A coordinate carried from one span to another: to + ((v - from) x scale >> 8), the
// product wrapping and the result a 32-bit value.
double mapped(int64_t v, int64_t from, int64_t to, int64_t scale) {
    const int64_t shifted = wrapMul(wrapSub(v, from), scale) >> 8;
    return double(int32_t(uint32_t(uint64_t(wrapAdd(to, shifted)))));
}

// The statement's words upper-cased, and its numbers.
World::WordsAndNumbers upperWords(const Args& args) {
    World::WordsAndNumbers w = World::wordsAndNumbers(args);
    for (std::string& word : w.words) word = pyUpper(word);
    return w;
}

}  // namespace

Phys* MotionPart::physNamed(const std::string& name) {
    for (Phys& phys : world.data.phys) {
        if (pyUpper(phys.name) == name) return &phys;
    }
    return nullptr;
}

World::Hull MotionPart::tickHull(Figure& figure) {
    if (figure.storedHull && figure.storedHull->tick == world.machineTick())
        return Hull{figure.storedHull->lo, figure.storedHull->hi};
    const HullQuery q = queryHull(figure, std::nullopt);
    return Hull{q.lo, q.hi};
}

void MotionPart::cmdSetFloorOfPhys(ScriptProcess& process, const Args& args) {
    (void)process;
    const WordsAndNumbers w = upperWords(args);
    if (w.words.empty() || w.words[0].empty()) {
        world.warn("SETFLOOROFPHYS: needs a PHYS name (error 0xfc)");
        return;
    }
    const std::string& name = w.words[0];
    if (w.nums.empty() || (w.nums[0] & 0xFFFF) == 0) {
        world.warn("SETFLOOROFPHYS " + name + ": needs a non-zero floor (error 0xfd)");
        return;
    }
    const int64_t floor = int64_t(int16_t(uint16_t(w.nums[0] & 0xFFFF))) * 256;
    Phys* phys = physNamed(name);
    if (!phys) {
        world.warn("SETFLOOROFPHYS " + name + ": no such PHYS (error 0x8b)");
        return;
    }
    const int64_t state = world.physState(*phys);
    if (state > 1) {
        world.warn("SETFLOOROFPHYS " + name + ": PHYS state " + std::to_string(state) + " (error 0x100)");
        return;
    }
    // What stood on the box before it moves, for a teleport later in this tick.
    const int64_t tick = world.machineTick();
    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        if (!f->pos || (f->storedHull && f->storedHull->tick == tick)) continue;
        const HullQuery q = queryHull(*f, std::nullopt);
        f->storedHull = Figure::StoredHull{tick, q.lo, q.hi};
    }
    const int64_t height = wrapSub(truncated(phys->hi[2]), truncated(phys->lo[2]));
    if (state == 1) {
        phys->hi[2] = double(floor);
        phys->lo[2] = double(wrapSub(floor, height));
    } else {
        phys->lo[2] = double(floor);
        phys->hi[2] = double(wrapAdd(floor, height));
    }
    const bool hadBoxes = boxes.has_value();
    boxes.reset();
    areaCache.reset();
    if (hadBoxes) boxes = physBoxes();
}

void MotionPart::cmdTeleportAllOnPhys(ScriptProcess& process, const Args& args) {
    (void)process;
    const WordsAndNumbers w = upperWords(args);
    if (w.words.size() < 2 || w.words[0].empty() || w.words[1].empty()) {
        world.warn("TELEPORTALLONPHYS: needs two PHYS names (error 0xff)");
        return;
    }
    const Phys* source = physNamed(w.words[0]);
    const Phys* dest = physNamed(w.words[1]);
    if (!source || !dest) {
        world.warn("TELEPORTALLONPHYS " + (source ? w.words[1] : w.words[0]) + ": no such PHYS (error 0x15)");
        return;
    }
    const int64_t state = world.physState(*dest);
    if (state > 1) {
        world.warn("TELEPORTALLONPHYS " + w.words[1] + ": PHYS state " + std::to_string(state));
        return;
    }
    const Int3L sLo = truncatedPoint(source->lo), sHi = truncatedPoint(source->hi);
    const Int3L dLo = truncatedPoint(dest->lo), dHi = truncatedPoint(dest->hi);
    const int64_t sx = spanScale(dLo[0], dHi[0], sLo[0], sHi[0]);
    const int64_t sy = spanScale(dLo[1], dHi[1], sLo[1], sHi[1]);
    const int64_t zBase = state == 1 ? dHi[2] : dLo[2];
    const auto inside = [&](int64_t x, int64_t y) { return sLo[0] < x && x < sHi[0] && sLo[1] < y && y < sHi[1]; };

    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (!item->pos) continue;
        const int64_t x = roundEven((*item->pos)[0]);
        const int64_t y = roundEven((*item->pos)[1]);
        if (!inside(x, y)) continue;
        const bool raised = item->physicsLoaded || dynamic_cast<const Missile*>(item.get()) != nullptr;
        item->pos = Vec3{mapped(x, sLo[0], dLo[0], sx), mapped(y, sLo[1], dLo[1], sy),
                         double(wrapAdd(zBase, raised ? item->extent[2] : 0))};
        item->vel = {0, 0, 0};
        item->step = {0, 0, 0};
    }

    struct Carried {
        std::shared_ptr<Figure> figure;
        Vec3 to;
    };
    std::vector<Carried> carried;
    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        if (!f->pos) continue;
        const Hull h = tickHull(*f);
        if (!(sLo[0] < h.lo[0] && h.hi[0] < sHi[0] && sLo[1] < h.lo[1] && h.hi[1] < sHi[1])) continue;
        const int64_t x = roundEven((*f->pos)[0]);
        const int64_t y = roundEven((*f->pos)[1]);
        carried.push_back({f, Vec3{mapped(x, sLo[0], dLo[0], sx), mapped(y, sLo[1], dLo[1], sy),
                                   (*f->pos)[2] + double(wrapSub(zBase, h.lo[2]))}});
    }
    for (const Carried& c : carried) setPos(*c.figure, c.to, false);
}

}  // namespace quorvane
