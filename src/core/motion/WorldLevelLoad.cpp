// World: LOADLEVEL, the move from one level to another inside one statement of a tick.
// The level's file is found first (the restored game's own before INITGAME); then the
// arrival is worked out: in the volume form a volume of the level being left names what
// travels along (the figures and loose items inside it, and the player relative to the
// volume's centre), otherwise the player alone arrives exactly at the point. The picture
// goes black until the new room installs its palette, every sound but the one kept by
// handle stops, the old level's scripts are ended and unloaded and the new ones loaded,
// the level's objects are replaced, and what travelled is put down at the arrival point
// of the new level, on its floor. The new level's start event runs last, so that its
// script sees everything in place.
#include <algorithm>
#include <cmath>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

constexpr int64_t noFloorBelow = -819199;


// Whether the box [lo, hi] and the volume overlap on every axis, bounds included.
bool overlapsVolume(const Vec3& lo, const Vec3& hi, const World::Volume& volume) {
    for (size_t i = 0; i < 3; ++i) {
        if (!(lo[i] <= volume.hi[i] && hi[i] >= volume.lo[i])) return false;
    }
    return true;
}

}  // namespace

void World::cmdLoadLevel(const Args& args, ScriptProcess& caller) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return;
    // Missiles in flight end before anything of the level changes.
    combat.settleMissiles();
    if (args.empty()) return;
    const std::string name = pyUpper(pyStr(args[0]));
    if (!levelFile(name)) {
        warn("LOADLEVEL " + name + ": no such level (no INITGAME/" + name + ".IFF)");
        return;
    }

    // What travels along, each with its offset from the volume's centre.
    struct Traveller {
        std::shared_ptr<Figure> figure;
        Vec3 offset{};
    };
    struct Carried {
        std::shared_ptr<Item> item;
        Vec3 offset{};
    };
    std::vector<Traveller> travellers;
    std::vector<Carried> carried;
    std::optional<Vec3> playerOffset;
    std::optional<std::string> arrival;
    if (args.size() >= 2 && args[1].isStr()) arrival = pyUpper(args[1].asStr());
    const std::shared_ptr<Figure> p = player();
    if (args.size() >= 3 && args[1].isStr() && args[2].isStr()) {
        const std::string volumeName = *arrival;
        const std::optional<Volume> volume = levelVolume(volumeName);
        if (!volume) {
            warn("LOADLEVEL " + name + " " + args[1].asStr() + " " + args[2].asStr() + ": no volume " + volumeName +
                 " (error 0x8b): the caller ends, no level change");
            machine->finish(caller);
            return;
        }
        Vec3 centre{};
        for (size_t i = 0; i < 3; ++i) centre[i] = std::trunc((volume->lo[i] + volume->hi[i]) * 0.5);
        for (const std::shared_ptr<Figure>& f : figures.values()) {
            if (f == p || !f->pos) continue;
            const HullQuery q = motion.queryHull(*f, *f->pos);
            if (!touches(q.lo, q.hi, *volume)) continue;
            travellers.push_back({f, minus(*f->pos, centre)});
        }
        for (const std::shared_ptr<Item>& item : items.values()) {
            if (item->owner || !item->pos || dynamic_cast<const Missile*>(item.get()) != nullptr) continue;
            combat.loadItemPhysics(*item);
            const Vec3& at = *item->pos;
            const Int3L& e = item->extent;
            const Vec3 lo{at[0] - double(e[0]), at[1] - double(e[1]), at[2] - double(e[2])};
            const Vec3 hi{at[0] + double(e[0]), at[1] + double(e[1]), at[2] + double(e[2])};
            if (overlapsVolume(lo, hi, *volume)) carried.push_back({item, minus(at, centre)});
        }
        if (p && p->pos) playerOffset = minus(*p->pos, centre);
        arrival = pyUpper(args[2].asStr());
    }

    picture.presentation.installed = std::vector<int64_t>(768, 0);
    if (!arrival) warn("LOADLEVEL " + name + ": no arrival point (engine requires one); PLAYER keeps its position");

    // Every sound stops but the one whose handle the statement names.
    std::optional<int64_t> kept;
    for (const ScriptValue& arg : args) {
        if (arg.isInt()) {
            kept = arg.asInt();
            break;
        }
    }
    const std::vector<SoundHandle> playing = audio.soundHandles;
    for (const SoundHandle& sound : playing) {
        if (sound.handle == kept) continue;
        if (const ScriptProcessPtr process = machine->process(sound.handle); process && !process->done) {
            machine->finish(*process);
        }
        const bool listed = std::any_of(audio.soundHandles.begin(), audio.soundHandles.end(),
                                        [&](const SoundHandle& s) { return s.handle == sound.handle; });
        if (listed) audio.soundStops.push_back(HandleAt{machine->tick, sound.handle});
    }
    const bool keptListed = kept && std::any_of(audio.soundHandles.begin(), audio.soundHandles.end(),
                                                [&](const SoundHandle& s) { return s.handle == *kept; });

    machine->killLevelOwned(&caller, keptListed ? kept : std::nullopt);
    machine->unloadScripts();
    try {
        reportScripts(machine->loadLevel(name, resources->library()));
    } catch (const std::exception& failure) {
        // A level without its scripts still loads, but says so.
        warn("LOADLEVEL " + name + ": " + failure.what());
    }
    machine->endUnloaded(caller);

    std::vector<std::string> travelling;
    for (const Traveller& t : travellers) travelling.push_back(t.figure->name);
    std::set<std::string> carryItems;
    for (const Carried& c : carried) carryItems.insert(c.item->key);
    try {
        loadObjects(name, travelling, carryItems);
    } catch (const std::exception& failure) {
        warn("LOADLEVEL " + name + ": " + failure.what());
        return;
    }
    for (const Traveller& t : travellers) figures.set(t.figure->name, t.figure);

    std::optional<Vec3> point;
    if (arrival) {
        point = motion.arrivalPoint(*arrival);
        if (!point) {
            warn("LOADLEVEL " + name + ": arrival " + *arrival + " not found (error 0x136); PLAYER keeps its position");
        }
    }
    // Without the point, whatever travelled keeps its position rather than landing
    // around the world's origin.
    std::optional<Vec3> placed;
    if (point) {
        for (const Traveller& t : travellers) {
            const Vec3 at = plus(*point, t.offset);
            placeAfterLevelChange(*t.figure, at, at[2], {(*point)[0], (*point)[1]}, false);
        }
        for (const Carried& c : carried) {
            c.item->pos = plus(*point, c.offset);
            c.item->vel = {0, 0, 0};
            c.item->step = {0, 0, 0};
        }
        if (const std::shared_ptr<Figure> arriving = player()) {
            if (playerOffset) {
                const Vec3 at = plus(*point, *playerOffset);
                placeAfterLevelChange(*arriving, at, at[2], {(*point)[0], (*point)[1]}, false);
            } else {
                const double x = (*point)[0];
                const double y = (*point)[1];
                double z = 0;
                if (arriving->gravity && !arriving->noCollide) {
                    const int64_t floor = motion.pointFloor(truncated(x), truncated(y), truncated((*point)[2]),
                                                            truncated((*point)[2]), std::nullopt);
                    const int64_t foot =
                        arriving->footOverride.value_or(arriving->assets ? arriving->assets->footOffset : 0);
                    z = (floor < noFloorBelow ? (*point)[2] : double(floor)) + double(foot);
                } else {
                    z = (*point)[2] - double(modelRootZ(*arriving));
                }
                placeAfterLevelChange(*arriving, {x, y, z}, z, {x, y}, true);
            }
            placed = arriving->pos;
        }
    }
    shownPicture.reset();
    levelLoads.push_back(LevelLoad{machine->tick, name, arrival, placed});
    fireEvent(name + "_LOAD");
}

}  // namespace quorvane
