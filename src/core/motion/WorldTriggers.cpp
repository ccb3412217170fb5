// MotionPart: trigger boxes. A trigger box is only ever tested against the figures standing
// in the physics area whose anchor box it overlaps; the level load lists them per box.
// As the last physics step of each figure in a tick, `updateTriggers` finds the area the
// figure stands in, takes its hull once and fires every box of the area it touches: a
// box marked "once" on the tick the figure enters it, any other box on every tick of
// contact. Firing may force the automatic camera onto the box's camera and starts the
// box's script block for the figure at once; since that block may move the figure or
// load another level, the check ends as soon as either happened. The movement substeps
// ask `triggerStop` so that a figure walking into a box with a block stops inside its
// edge and fires it on the same tick.
#include <algorithm>

#include "core/motion/BoxMath.h"
#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using boxmath::overlaps;

// The flag list is made for the level's trigger list; a figure that came from a level
// with fewer triggers has its list lengthened with zeros.
std::vector<uint8_t>& insideFlags(Figure& figure, size_t count) {
    if (!figure.inTrig) figure.inTrig = std::vector<uint8_t>(count, 0);
    if (figure.inTrig->size() < count) figure.inTrig->resize(count, 0);
    return *figure.inTrig;
}

}  // namespace

void MotionPart::enterLevel() {
    boxes.reset();
    areaCache.reset();
    areaTriggerCache.clear();
    for (int64_t box = 0; box < int64_t(world.data.phys.size()); ++box) areaTriggers(box);
}

std::vector<int64_t> MotionPart::areaTriggers(int64_t box) {
    if (const auto cached = areaTriggerCache.find(box); cached != areaTriggerCache.end()) return cached->second;
    // Only a physics box of the level has trigger boxes.
    if (box < 0 || box >= int64_t(world.data.phys.size())) return {};
    const Phys& phys = world.data.phys[size_t(box)];
    Int3L lo{};
    Int3L hi{};
    for (size_t i = 0; i < 3; ++i) {
        lo[i] = truncated(phys.lo[i]);
        hi[i] = truncated(phys.hi[i]);
    }
    std::vector<int64_t> found;
    for (size_t t = 0; t < world.data.triggers.size(); ++t) {
        if (overlaps(lo, hi, world.data.triggers[t].lo, world.data.triggers[t].hi)) found.push_back(int64_t(t));
    }
    areaTriggerCache[box] = found;
    return found;
}

std::string MotionPart::triggerBlock(const Trigger& trigger, const Figure& figure) const {
    if (world.playerName() && figure.name == *world.playerName()) return trigger.name;
    return trigger.name + "_" + figure.name;
}

bool MotionPart::triggerHasBlock(const Trigger& trigger) const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return false;
    if (machine->blocks.count(trigger.name) != 0) return true;
    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        if (world.playerName() && f->name == *world.playerName()) continue;
        if (machine->blocks.count(trigger.name + "_" + f->name) != 0) return true;
    }
    return false;
}

void MotionPart::fireTrigger(const Trigger& trigger, Figure& figure) {
    std::string followed = pyUpper(world.follow);
    if (followed == "PLAYER" && world.playerName()) followed = *world.playerName();
    if (world.data.cameras.count(trigger.camera) != 0 && figure.name == followed) world.forcedCamera = trigger.camera;

    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    const std::string block = triggerBlock(trigger, figure);
    if (!machine || machine->blocks.count(block) == 0) return;
    world.events.push_back(FiredEvent{machine->tick, block});
    world.spawnFor(figure, block, nullptr);
}

void MotionPart::updateTriggers(Figure& figure) {
    if (!figure.pos) return;
    enterArea(figure, figure.pos);
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return;
    if (world.playerName() && figure.name == *world.playerName() && world.hitPoints(figure) <= 0) return;
    insideFlags(figure, world.data.triggers.size());
    if (!figure.area || figure.noCollide) return;

    const int64_t anchor = *figure.area;
    const std::string levelName = world.level;
    const HullQuery h = queryHull(figure, std::nullopt);
    for (const int64_t t : areaTriggers(anchor)) {
        if (t < 0 || size_t(t) >= world.data.triggers.size()) break;
        std::vector<uint8_t>& flags = insideFlags(figure, world.data.triggers.size());
        const Trigger trigger = world.data.triggers[size_t(t)];  // a started block may replace the level
        if (overlaps(trigger.lo, trigger.hi, h.lo, h.hi)) {
            if (!trigger.once || flags[size_t(t)] == 0) {
                flags[size_t(t)] = 1;
                fireTrigger(trigger, figure);
            }
        } else {
            flags[size_t(t)] = 0;
        }
        if (!figure.area || *figure.area != anchor || world.level != levelName || !figure.inTrig) break;
    }
}

bool MotionPart::triggerStop(Figure& figure, const Vec3& position) {
    if (!world.vm.lock()) return false;
    std::vector<uint8_t>& flags = insideFlags(figure, world.data.triggers.size());
    if (!figure.area || figure.noCollide) return false;
    const HullQuery h = queryHull(figure, position);
    for (const int64_t t : areaTriggers(*figure.area)) {
        if (t < 0 || size_t(t) >= world.data.triggers.size() || size_t(t) >= flags.size()) break;
        const Trigger& trigger = world.data.triggers[size_t(t)];
        if (flags[size_t(t)] == 0 && overlaps(trigger.lo, trigger.hi, h.lo, h.hi) && triggerHasBlock(trigger)) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvane
