// MotionPart: the statements that work on the script machine's view of the world. A script
// process is bound to the figure or item it was started for (its referent, answered by
// `referent` when it starts); SETREFERENT binds it to another, and an item leaving the
// world ends every process bound to it. INCVIRTUALSECONDS switches the scripts' timing
// test off; FORCERELOAD marks the player dead in its script record and opens the options
// dialog for a reload; CHANGEMYFORM gives the current figure another body, playing on in
// its current motion where the new body has it.
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

}  // namespace

void MotionPart::cmdSetReferent(ScriptProcess& process, const Args& args) {
    if (args.empty()) return;
    const Referent object = world.combat.scriptObject(process, args[0]);
    if (object.figure) {
        process.referent = std::static_pointer_cast<void>(object.figure);
    } else if (object.item) {
        process.referent = std::static_pointer_cast<void>(object.item);
    }
}

void MotionPart::killItemReferents(const std::shared_ptr<Item>& item, ScriptProcess* caller) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!item || !machine) return;
    const std::shared_ptr<void> bound = std::static_pointer_cast<void>(item);
    for (const std::shared_ptr<ScriptProcess>& p : machine->processes()) {
        if (p->referent.lock() != bound) continue;
        if (p.get() == caller) {
            p->ended = true;
        } else {
            // Its waiters are let go rather than left waiting for a process that is gone.
            machine->finish(*p);
        }
    }
    // A caller already taken out of the table still stops after this statement.
    if (caller && caller->referent.lock() == bound) caller->ended = true;
}

void MotionPart::cmdIncVirtualSeconds(const Args& args) {
    if (args.empty() || !args[0].isInt() || args[0].asInt() == 0) return;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        machine->setGlobal("_timetest", ScriptValue(int64_t(0)));
    }
}

void MotionPart::cmdForceReload(ScriptProcess& process) {
    const std::shared_ptr<Figure> p = world.player();
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (p && machine) {
        const std::string key = world.objectKey(p->name);
        // A record always holds its ten values: one the player never had starts as ten 0s.
        ScriptRecord record = machine->objectRecord(key);
        record[0] = ScriptValue(int64_t(-1));
        machine->objects[key] = machine->godGuarded(key, record);
    }
    world.openOptions(2);
    // Gives up the rest of its turn and goes on at the next tick.
    process.waitPred = [] { return true; };
}

void MotionPart::cmdChangeMyForm(ScriptProcess& process, const Args& args) {
    const std::shared_ptr<Figure> f = world.figure(process.curFig);
    if (!f) {
        world.warn("CHANGEMYFORM: no current figure (error 0x4d)");
        return;
    }
    if (args.empty() || !args[0].isStr() || args[0].asStr().empty()) {
        world.warn("CHANGEMYFORM: needs a form name (error 0x64)");
        return;
    }
    const std::string form = pyUpper(args[0].asStr());
    const std::shared_ptr<WorldAssets> assets =
        world.resources->game().resolve("BODY/" + form + ".BED") ? world.asset(form) : nullptr;
    if (!assets) {
        world.warn("CHANGEMYFORM " + form + ": no such form (error 0x20)");
        return;
    }
    f->bakeTurn();
    f->assets = assets;
    f->type = form;
    f->anim.clear();
    f->footOverride.reset();
    const Motion* same = f->motion ? assets->assets.motion(*f->motion) : nullptr;
    if (same) {
        f->frames = FrameList(assets, same->frames);
        f->motionInfo = std::shared_ptr<const Motion>(assets, same);
        if (f->idx >= int64_t(same->frames.size())) f->idx = 0;
        f->motId += 1;
        return;
    }
    f->motion.reset();
    f->frames.reset();
    f->motionInfo.reset();
    f->idx = 0;
    f->setMotion("STAND", true, false, false, false);
}

}  // namespace quorvane
