// Waiting for figure motion, physics and player control: the statements and queries of
// that code that the script dispatch reaches.
//
// Built as the code will have them: INCVIRTUALSECONDS, FORCERELOAD and SETREFERENT.
//
// In their least form:
//   - LOADLEVEL swaps the scripts and the level's objects and puts the player straight
//     onto the arrival point; no figure travels with the player and no floor is sought;
//   - SETFLOOROFPHYS moves the box without remembering the figures' hulls; TELEPORTALLONPHYS
//     carries the figures whose plain hull lies inside the source box;
//   - ANIMATE stores the texture animation without stepping it; GRABCRITTER,
//     RELEASEFROMLIMB, FREEHAND and CHANGEMYFORM only set the fields.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

std::string word(const ScriptValue& value) { return pyUpper(pyStr(value)); }


// The words (strings upper-cased) and numbers of a statement, a list argument read as
// its elements.
struct Words {
    std::vector<std::string> words;
    std::vector<int64_t> numbers;
};

Words scriptWords(const Args& args) {
    Words out;
    const auto take = [&out](const ScriptValue& v) {
        if (v.isStr()) out.words.push_back(pyUpper(v.asStr()));
        if (v.isInt()) out.numbers.push_back(v.asInt());
    };
    for (const ScriptValue& arg : args) {
        if (arg.isList()) {
            for (const ScriptValue& item : arg.asList()) take(item);
        } else {
            take(arg);
        }
    }
    return out;
}

Int3L roundedPoint(const Vec3& p) { return {roundEven(p[0]), roundEven(p[1]), roundEven(p[2])}; }

}  // namespace

// --- Levels ---

void World::cmdLoadLevel(const Args& args, ScriptProcess& process) {
    const std::string name = word(args[0]);
    if (!levelFile(name)) {
        warn("LOADLEVEL " + name + ": no such level");
        return;
    }
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
        machine->killLevelOwned(&process, std::nullopt);
        machine->unloadScripts();
        try {
            reportScripts(machine->loadLevel(name, resources->library()));
        } catch (const std::exception& failure) {
            // A level without its scripts still loads, but says so.
            warn("LOADLEVEL " + name + ": " + failure.what());
        }
        machine->endUnloaded(process);
    }
    try {
        loadObjects(name, {}, {});
    } catch (const std::exception& failure) {
        warn("LOADLEVEL " + name + ": " + failure.what());
        return;
    }
    std::optional<std::string> arrival;
    if (args.size() >= 2) arrival = word(args[1]);
    const std::shared_ptr<Figure> p = player();
    if (!arrival) {
        warn("LOADLEVEL " + name + ": no arrival point (engine requires one); PLAYER keeps its position");
    } else if (const auto point = data.waypoints.find(*arrival); point == data.waypoints.end()) {
        warn("LOADLEVEL " + name + ": arrival " + *arrival + " not found (error 0x136); PLAYER keeps its position");
    } else if (p) {
        p->pos = point->second;
        p->go.reset();
    }
    levelLoads.push_back(LevelLoad{machineTick(), level, arrival, p ? p->pos : std::nullopt});
    fireEvent(level + "_LOAD");
}

// --- Moving floors ---

void World::cmdSetFloorOfPhys(ScriptProcess& process, const Args& args) {
    (void)process;
    const Words w = scriptWords(args);
    if (w.words.empty() || w.words[0].empty()) {
        warn("SETFLOOROFPHYS: needs a PHYS name (error 0xfc)");
        return;
    }
    const std::string& name = w.words[0];
    if (w.numbers.empty() || (w.numbers[0] & 0xFFFF) == 0) {
        warn("SETFLOOROFPHYS " + name + ": needs a non-zero floor (error 0xfd)");
        return;
    }
    const int64_t floor = int64_t(int16_t(uint16_t(w.numbers[0] & 0xFFFF))) * 256;
    const auto found =
        std::find_if(data.phys.begin(), data.phys.end(), [&](const Phys& phys) { return pyUpper(phys.name) == name; });
    if (found == data.phys.end()) {
        warn("SETFLOOROFPHYS " + name + ": no such PHYS (error 0x8b)");
        return;
    }
    const int64_t state = physState(*found);
    if (state > 1) {
        warn("SETFLOOROFPHYS " + name + ": PHYS state " + std::to_string(state) + " (error 0x100)");
        return;
    }
    const int64_t height = wrapSub(truncated(found->hi[2]), truncated(found->lo[2]));
    if (state == 1) {
        found->hi[2] = double(floor);
        found->lo[2] = double(wrapSub(floor, height));
    } else {
        found->lo[2] = double(floor);
        found->hi[2] = double(wrapAdd(floor, height));
    }
    const bool hadBoxes = boxes.has_value();
    boxes.reset();
    areaCache.reset();
    if (hadBoxes) boxes = physBoxes();
}

void World::cmdTeleportAllOnPhys(ScriptProcess& process, const Args& args) {
    (void)process;
    const Words w = scriptWords(args);
    if (w.words.size() < 2 || w.words[0].empty() || w.words[1].empty()) {
        warn("TELEPORTALLONPHYS: needs two PHYS names (error 0xff)");
        return;
    }
    const auto named = [&](const std::string& name) -> const Phys* {
        for (const Phys& phys : data.phys) {
            if (pyUpper(phys.name) == name) return &phys;
        }
        return nullptr;
    };
    const Phys* source = named(w.words[0]);
    const Phys* dest = named(w.words[1]);
    if (!source || !dest) {
        warn("TELEPORTALLONPHYS " + (source ? w.words[1] : w.words[0]) + ": no such PHYS (error 0x15)");
        return;
    }
    const int64_t state = physState(*dest);
    if (state > 1) {
        warn("TELEPORTALLONPHYS " + w.words[1] + ": PHYS state " + std::to_string(state));
        return;
    }
    const auto corner = [](const Vec3& v) { return Int3L{truncated(v[0]), truncated(v[1]), truncated(v[2])}; };
    const Int3L sLo = corner(source->lo), sHi = corner(source->hi), dLo = corner(dest->lo), dHi = corner(dest->hi);
    const auto scale = [](int64_t dlo, int64_t dhi, int64_t slo, int64_t shi) -> int64_t {
        const int64_t span = wrapSub(shi, slo);
        if (span == 0) return int64_t(256);
        const auto widened = int64_t(uint64_t(wrapSub(dhi, dlo)) * 256u);
        // The one quotient that does not fit: the most negative value by -1.
        if (span == -1 && widened == std::numeric_limits<int64_t>::min()) return int64_t(0);
        return int64_t(int32_t(uint32_t(uint64_t(widened / span))));
    };
    const int64_t sx = scale(dLo[0], dHi[0], sLo[0], sHi[0]);
    const int64_t sy = scale(dLo[1], dHi[1], sLo[1], sHi[1]);
    const int64_t zBase = state == 1 ? dHi[2] : dLo[2];
    // The DOS engine's 32-bit results; the products wrap rather than overflow.
    const auto map = [](int64_t v, int64_t from, int64_t to, int64_t factor) {
        const auto scaled = int64_t(uint64_t(wrapSub(v, from)) * uint64_t(factor)) >> 8;
        return double(int32_t(uint32_t(uint64_t(to) + uint64_t(scaled))));
    };
    const auto mapX = [&](int64_t x) { return map(x, sLo[0], dLo[0], sx); };
    const auto mapY = [&](int64_t y) { return map(y, sLo[1], dLo[1], sy); };
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (!item->pos) continue;
        const Int3L p = roundedPoint(*item->pos);
        if (!(sLo[0] < p[0] && p[0] < sHi[0] && sLo[1] < p[1] && p[1] < sHi[1])) continue;
        item->pos = Vec3{mapX(p[0]), mapY(p[1]), double(wrapAdd(zBase, item->physicsLoaded ? item->extent[2] : 0))};
        item->vel = {0, 0, 0};
        item->step = {0, 0, 0};
    }
    for (const std::shared_ptr<Figure>& f : figures.values()) {
        if (!f->pos) continue;
        const Hull h = hull(*f, *f->pos, std::nullopt);
        if (!(sLo[0] < h.lo[0] && h.hi[0] < sHi[0] && sLo[1] < h.lo[1] && h.hi[1] < sHi[1])) continue;
        const Int3L p = roundedPoint(*f->pos);
        f->pos = Vec3{mapX(p[0]), mapY(p[1]), (*f->pos)[2] + double(wrapSub(zBase, h.lo[2]))};
    }
}

// --- Textures, referents, time, reloads and forms ---

void World::cmdAnimate(ScriptProcess& process, const Args& args) {
    if (args.size() < 2) return;
    const Referent object = scriptObject(process, args[0]);
    std::map<std::string, TextureAnim>* anim = object.figure ? &object.figure->anim
                                               : object.item ? &object.item->anim
                                                             : nullptr;
    if (!anim) return;
    static const std::vector<std::string> modes{"FREEZE", "INCREMENT", "DECREMENT", "RANDOM", "LOOP",
                                                "YOYO",   "TO_LIMIT",  "RESET",     "ONCE"};
    TextureAnim entry;
    const Words w = scriptWords(Args(args.begin() + 2, args.end()));
    for (const std::string& mode : w.words) {
        const auto found = std::find(modes.begin(), modes.end(), mode);
        if (found != modes.end()) {
            entry.mode = int64_t(found - modes.begin());
            break;
        }
    }
    if (!w.numbers.empty()) entry.frame = w.numbers[0];
    if (w.numbers.size() >= 2) entry.period = w.numbers[1];
    (*anim)[word(args[1])] = entry;
}

void World::cmdSetReferent(ScriptProcess& process, const Args& args) {
    if (args.empty()) return;
    const Referent object = scriptObject(process, args[0]);
    if (object.figure) {
        process.referent = std::static_pointer_cast<void>(object.figure);
    } else if (object.item) {
        process.referent = std::static_pointer_cast<void>(object.item);
    }
}

void World::cmdIncVirtualSeconds(const Args& args) {
    if (!args.empty() && args[0].isInt() && args[0].asInt() != 0) {
        if (const std::shared_ptr<ScriptVM> machine = vm.lock()) machine->setGlobal("_timetest", ScriptValue());
        return;
    }
    speedFactor = std::min<int64_t>(speedFactor + 1, 20);
}

void World::cmdForceReload(ScriptProcess& process) {
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
        const std::string key = objectKey("PLAYER");
        ScriptRecord record = machine->objectRecord(key);
        record[0] = ScriptValue(int64_t(-1));
        machine->objects[key] = machine->godGuarded(key, record);
    }
    openOptions(2);
    process.yieldNow = true;
}

void World::cmdChangeMyForm(ScriptProcess& process, const Args& args) {
    const std::shared_ptr<Figure> f = figure(process.curFig);
    if (!f) {
        warn("CHANGEMYFORM: no current figure (error 0x4d)");
        return;
    }
    if (args.empty() || !args[0].isStr() || args[0].asStr().empty()) {
        warn("CHANGEMYFORM: needs a form name (error 0x64)");
        return;
    }
    const std::string form = pyUpper(args[0].asStr());
    const std::shared_ptr<WorldAssets> assets =
        resources->game().resolve("BODY/" + form + ".BED") ? asset(form) : nullptr;
    if (!assets) {
        warn("CHANGEMYFORM " + form + ": no such form (error 0x20)");
        return;
    }
    f->assets = assets;
    f->setMotion("STAND", true, false, false, false);
}

// --- Limbs and hands ---

void World::cmdGrabCritter(ScriptProcess& process, const Args& args) {
    if (args.size() < 2 || pyStr(args[0]).empty() || pyStr(args[1]).empty()) {
        warn("GRABCRITTER: needs an object and a limb (error 0x123)");
        return;
    }
    const std::shared_ptr<Figure> holder = figure(process.curFig);
    if (!holder) {
        warn("GRABCRITTER: no current figure (error 0x4d)");
        return;
    }
    if (const std::shared_ptr<Figure> held = figure(std::optional<std::string>(pyStr(args[0])))) {
        held->limbHolder = Figure::LimbHolder{holder->name, word(args[1])};
    }
}

void World::cmdReleaseFromLimb(ScriptProcess& process, const Args& args) {
    if (args.empty() || pyStr(args[0]).empty()) {
        warn("RELEASEFROMLIMB: needs a limb (error 0x4f)");
        return;
    }
    const std::shared_ptr<Figure> holder = figure(process.curFig);
    if (!holder) {
        warn("RELEASEFROMLIMB: no current figure (error 0x4d)");
        return;
    }
    const std::string limb = word(args[0]);
    const bool has = holder->assets && std::any_of(holder->assets->assets.skeleton.limbs.begin(),
                                                   holder->assets->assets.skeleton.limbs.end(),
                                                   [&](const auto& l) { return pyUpper(l.name) == limb; });
    if (!has) {
        warn("RELEASEFROMLIMB " + limb + ": " + holder->type + " has no such limb (error 0x126)");
        return;
    }
    for (const std::shared_ptr<Figure>& f : figures.values()) {
        if (f->limbHolder && f->limbHolder->holder == holder->name && f->limbHolder->limb == limb)
            f->limbHolder.reset();
    }
}

void World::cmdFreeHand(ScriptProcess& process, const Args& args) {
    const std::shared_ptr<Figure> f = figure(process.curFig);
    if (!f) {
        warn("FREEHAND: no current figure (error 0x4d)");
        return;
    }
    if (args.empty() || pyStr(args[0]).empty()) {
        warn("FREEHAND: needs a hand (error 0x4f)");
        return;
    }
    const std::string motion = "PUT_DOWN_" + word(args[0]);
    if (f->assets && f->assets->assets.motion(motion)) f->setMotion(motion, false, false, true, false);
}

void World::killItemReferents(const std::shared_ptr<Item>& item, ScriptProcess* caller) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!item || !machine) return;
    for (const std::shared_ptr<ScriptProcess>& p : machine->processes()) {
        if (p->referent.lock() != std::static_pointer_cast<void>(item)) continue;
        if (p.get() == caller) {
            p->ended = true;
        } else {
            machine->finish(*p);
        }
    }
    if (caller && caller->referent.lock() == std::static_pointer_cast<void>(item)) caller->ended = true;
}

}  // namespace quorvane
