// MotionPart: the statements that keep a figure's bookkeeping rather than move it. Walking
// the figures (FINDFIRSTFIGURE, FINDNEXTFIGURE), renaming one (INDIVIDUALIZE), its AI
// switch with the count of AI OFF in force, its avoidance points, the cameras a process
// is linked to, and APPLY, which checks its decal and warns.
//
// AI OFF and AI ON nest: each OFF raises the figure's `hold`, each ON lowers it, and the
// figure's AI process runs again only when no OFF is left in force (the tick restarts an
// AI only at hold 0, WorldPlay).
#include <algorithm>

#include "core/script/PyText.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;


// Avoidance points a figure keeps, and how many of them REMOVEAVOIDANCEPOINT searches
// (the last place is never searched).
constexpr size_t avoidanceLimit = 8;
constexpr size_t avoidanceSearched = 7;
// Cameras a process can be linked to, and arguments LINKMETOCAMERAS looks at.
constexpr size_t cameraLinkLimit = 10;

}  // namespace

int64_t MotionPart::findFigure(ScriptProcess& process, bool first) {
    const std::vector<std::string>& keys = world.figures.keys();
    if (first) {
        process.figIndex = 0;
        if (!keys.empty()) process.curFig = keys.front();
        return 0;
    }
    if (keys.empty() || process.figIndex >= int64_t(keys.size()) - 1) return 0;
    process.figIndex += 1;
    process.curFig = keys[size_t(process.figIndex)];
    return 1;
}

void MotionPart::renameFigure(Figure& figure, const std::string& name, ScriptProcess& process) {
    const std::string old = figure.name;
    if (name == old) return;
    // The figure keeps its place in the world's order.
    world.figures = world.figures.renaming(old, name);
    figure.name = name;
    if (world.playerName() == old) world.setPlayerName(name);
    process.curFig = name;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) machine->renameObject(old, name);
}

void MotionPart::cmdAI(Figure& figure, bool on, bool stop, ScriptProcess* process) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    const bool aiLive = figure.aiProc && !figure.aiProc->done;
    if (on) {
        if (machine) {
            const auto record = machine->objects.find(world.objectKey(figure.name));
            if (record != machine->objects.end() && record->second[0].isInt() && record->second[0].asInt() <= 0) {
                world.warn("AI ON: " + figure.name + " is dead");
                return;
            }
        }
        figure.hold = std::max<int64_t>(figure.hold - 1, 0);
        // The AI runs again only when the last AI OFF in force is lifted.
        if (aiLive && figure.hold == 0) figure.aiProc->suspended = false;
        if (world.player().get() == &figure && figure.hold == 0) world.requestIdle(figure);
        return;
    }
    const int64_t before = figure.hold;
    figure.hold += 1;
    if (aiLive) figure.aiProc->suspended = true;
    if (before == 0 && stop) world.stopFigure(figure, true);
    if (process && figure.aiProc.get() == process) process->yieldNow = true;
}

void MotionPart::addAvoidance(Figure& figure, const std::string& name, const ScriptValue& radius) {
    std::string key = pyUpper(name);
    if (key == "PLAYER" && world.playerName()) key = *world.playerName();
    if (radius.isInt() && radius.asInt() > 0 && world.target(key) && figure.avoid.size() < avoidanceLimit) {
        const bool listed = std::any_of(figure.avoid.begin(), figure.avoid.end(),
                                        [&](const Figure::Avoid& a) { return a.name == key; });
        if (!listed) figure.avoid.push_back(Figure::Avoid{key, radius.asInt()});
        return;
    }
    world.warn("ADDAVOIDANCEPOINT " + key + " " + pyStr(radius) + ": refused");
}

void MotionPart::removeAvoidance(Figure& figure, const std::string& name) {
    std::string key = pyUpper(name);
    if (key == "PLAYER" && world.playerName()) key = *world.playerName();
    const size_t reach = std::min(figure.avoid.size(), avoidanceSearched);
    for (size_t i = 0; i < reach; ++i) {
        if (figure.avoid[i].name == key) {
            figure.avoid.erase(figure.avoid.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

void MotionPart::linkToCameras(ScriptProcess& process, const Args& args) {
    for (size_t i = 0; i < args.size() && i < cameraLinkLimit; ++i) {
        const std::string camera = word(args[i]);
        if (world.data.cameras.count(camera) == 0) {
            world.warn("LINKMETOCAMERAS " + camera + ": unknown camera (error 0x1e)");
        } else if (process.cameras.size() >= cameraLinkLimit) {
            world.warn("LINKMETOCAMERAS " + camera + ": " + (process.block ? process.block->name : std::string()) +
                       " already has 10 cameras (error 0xe1)");
        } else {
            process.cameras.push_back(camera);
        }
    }
}

void MotionPart::applyDecal(const std::shared_ptr<Figure>& figure, const Args& args) {
    if (!figure) return;
    std::vector<std::string> words;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].isStr()) words.push_back(pyUpper(args[i].asStr()));
    }
    const std::string mode = words.empty() ? std::string() : words[0];
    const std::string texture = words.size() >= 2 ? words[1] : std::string();
    if (mode != "DRAW" && mode != "DRAWONLY" && mode != "RESTORE" && mode != "CLEAR") {
        world.warn("APPLY " + mode + ": unknown mode");
        return;
    }
    // Figures are drawn without decals: the statement only checks what it names.
    bool found = false;
    if (figure->assets) {
        for (const EORTexture& t : figure->assets->assets.mesh.textures) {
            if (texture == "ALL" || pyUpper(t.name) == texture) found = true;
        }
    }
    if (!found) world.warn("APPLY " + figure->name + " " + texture + ": no such texture");
}

}  // namespace quorvane
