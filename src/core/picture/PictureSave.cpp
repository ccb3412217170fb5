// PicturePart's piece of a save: what the screen holds that the DOS files of a save do
// not keep, so that a loaded game's frames are the saved game's:
//   - the screen effects whole: the palette offsets with their age, the fade level and
//     the palette state, the shake's offsets, walk and generator, and the palette-cut
//     memory (the next frame is black after a load exactly when it would have been);
//   - each fade still running, which goes on as the same "Fade" pseudo-process under its
//     handle from the step it had reached, with the scripts that waited for it waiting
//     again (the DOS task kernel has no such task, so their waits were dropped);
//   - the scripts' freeze: the processes it suspended, for the THAW to come, and the
//     frozen periods, which the game clock (World::logTime, MotionPart::animClock)
//     leaves out;
//   - the full-screen picture shown in place of the camera view.
// A movie show is not kept: the keys go to the show while one is loaded, and no save is
// offered then.
#include <array>

#include <nlohmann/json.hpp>

#include "core/formats/JsonOptional.h"
#include "core/picture/PicturePart.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

namespace {

[[noreturn]] void wrong(const std::string& what) { throw json::other_error::create(501, what, nullptr); }

// A running fade as the piece keeps it.
struct SavedFade {
    PicturePart::FadeStep step;
    int64_t wake = 0;
    bool suspended = false;
    std::vector<int64_t> waiters;  // handles of the processes waiting for it, in the order they began
};

}  // namespace

json PicturePart::savePiece() const {
    const PresentationState& p = presentation;
    json fade = nullptr;
    if (p.fade) fade = p.fade->kind == PaletteFade::Case::black ? json("black") : json(p.fade->level);
    const json effects{{"palState", p.palState},   {"fade", fade},
                       {"installed", orNull(p.installed)}, {"fadeHandle", orNull(p.fadeHandle)},
                       {"cp", p.cp},               {"cpTicks", p.cpTicks},
                       {"cpAge", orNull(p.cpAge)}, {"rumbleAmp", p.rumbleAmp},
                       {"rumbleX", p.rumbleX},     {"rumbleY", p.rumbleY},
                       {"rumbleVX", p.rumbleVX},   {"rumbleVY", p.rumbleVY},
                       {"rumbleXP", p.rumbleXP},   {"rumbleYP", p.rumbleYP},
                       {"rumbleSeed", p.rumbleSeed}};

    json fades = json::array();
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        for (const ScriptProcessPtr& process : machine->processes()) {
            const FadeStep* step = process->done ? nullptr : process->gen.target<FadeStep>();
            if (!step) continue;
            json waiters = json::array();
            for (const ScriptProcessPtr& waiter : process->waiters) {
                if (!waiter->done && waiter->waitOn == process) waiters.push_back(waiter->handle);
            }
            fades.push_back(json{{"handle", process->handle},
                                 {"steps", step->steps},
                                 {"down", step->down},
                                 {"k", step->k},
                                 {"wake", process->wake},
                                 {"suspended", process->suspended},
                                 {"waiters", waiters}});
        }
    }

    // Each process the freeze marked: its handle, the tick its freeze began, and 1 while
    // it is still suspended (for the THAW to resume), else 0.
    json marks = json::array();
    for (size_t i = 0; i < show.freezeMarks.size(); ++i) {
        const ScriptProcess& marked = *show.freezeMarks[i];
        if (marked.done) continue;
        const int64_t since = i < show.freezeMarkTicks.size() ? show.freezeMarkTicks[i] : show.freezeTick;
        marks.push_back(json::array({marked.handle, since, marked.suspended ? 1 : 0}));
    }
    const json freeze{{"frozen", show.frozen},
                      {"marks", marks},
                      {"freezeTick", show.freezeTick},
                      {"frozenSince", orNull(show.frozenSince)},
                      {"frozenTicks", show.frozenTicks}};

    return json{{"effects", effects}, {"fades", fades}, {"freeze", freeze}, {"shownPicture", orNull(world.shownPicture)}};
}

void PicturePart::restorePiece(const json& piece) {
    // An empty piece keeps nothing (the part kept nothing when it was written).
    if (piece.is_object() && piece.empty()) return;
    // Every value is read first, so that a piece of the wrong form changes nothing.
    const json& effects = piece.at("effects");
    PresentationState p;
    p.palState = effects.at("palState").get<int64_t>();
    if (const json& fade = effects.at("fade"); fade.is_string()) {
        if (fade.get<std::string>() != "black") wrong("picture: a fade is \"black\" or a level");
        p.fade = PaletteFade::black();
    } else if (!fade.is_null()) {
        p.fade = PaletteFade::scale(fade.get<int64_t>());
    }
    p.installed = optionalAt<std::vector<int64_t>>(effects, "installed");
    p.fadeHandle = optionalAt<int64_t>(effects, "fadeHandle");
    const auto cp = effects.at("cp").get<std::array<int64_t, 3>>();
    p.cp.assign(cp.begin(), cp.end());
    p.cpTicks = effects.at("cpTicks").get<int64_t>();
    p.cpAge = optionalAt<int64_t>(effects, "cpAge");
    p.rumbleAmp = effects.at("rumbleAmp").get<int64_t>();
    p.rumbleX = effects.at("rumbleX").get<int64_t>();
    p.rumbleY = effects.at("rumbleY").get<int64_t>();
    p.rumbleVX = effects.at("rumbleVX").get<int64_t>();
    p.rumbleVY = effects.at("rumbleVY").get<int64_t>();
    p.rumbleXP = effects.at("rumbleXP").get<int64_t>();
    p.rumbleYP = effects.at("rumbleYP").get<int64_t>();
    p.rumbleSeed = effects.at("rumbleSeed").get<int64_t>();

    std::vector<SavedFade> fades;
    for (const json& f : piece.at("fades")) {
        SavedFade fade;
        fade.step.world = world.lifeline;
        fade.step.handle = f.at("handle").get<int64_t>();
        fade.step.steps = f.at("steps").get<int64_t>();
        fade.step.down = f.at("down").get<bool>();
        fade.step.k = f.at("k").get<int64_t>();
        if (fade.step.steps < 1 || fade.step.k < -1 || fade.step.k >= fade.step.steps) {
            wrong("picture: fade " + std::to_string(fade.step.handle) + " has no step to take");
        }
        fade.wake = f.at("wake").get<int64_t>();
        fade.suspended = f.at("suspended").get<bool>();
        fade.waiters = f.at("waiters").get<std::vector<int64_t>>();
        fades.push_back(std::move(fade));
    }

    const json& freeze = piece.at("freeze");
    const auto frozen = freeze.at("frozen").get<bool>();
    const auto marks = freeze.at("marks").get<std::vector<std::array<int64_t, 3>>>();
    const auto freezeTick = freeze.at("freezeTick").get<int64_t>();
    const auto frozenSince = optionalAt<int64_t>(freeze, "frozenSince");
    const auto frozenTicks = freeze.at("frozenTicks").get<int64_t>();
    auto shownPicture = optionalAt<std::string>(piece, "shownPicture");

    presentation = std::move(p);
    show.frozen = frozen;
    show.freezeTick = freezeTick;
    show.frozenSince = frozenSince;
    show.frozenTicks = frozenTicks;
    show.freezeMarks.clear();
    show.freezeMarkTicks.clear();
    world.shownPicture = std::move(shownPicture);
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return;
    // The processes the freeze suspended came back from the DOS files under their
    // handles, and suspended unless the links to the camera shown resumed them; they
    // stay suspended until the THAW to come resumes them.
    for (const auto& [handle, since, held] : marks) {
        const ScriptProcessPtr marked = machine->process(handle);
        if (!marked || marked->done) continue;
        if (held != 0) marked->suspended = true;
        show.freezeMarks.push_back(marked);
        show.freezeMarkTicks.push_back(since);
    }
    for (SavedFade& fade : fades) {
        if (machine->process(fade.step.handle)) continue;  // the handle is another's
        const int64_t handle = fade.step.handle;
        const ScriptProcessPtr made = machine->adoptGenerator("Fade", handle, "level", std::move(fade.step));
        made->wake = fade.wake;
        made->suspended = fade.suspended;
        for (const int64_t waiting : fade.waiters) {
            const ScriptProcessPtr waiter = machine->process(waiting);
            if (!waiter || waiter->done || waiter->waitOn) continue;
            waiter->waitOn = made;
            made->waiters.push_back(waiter);
        }
    }
}

}  // namespace quorvane
