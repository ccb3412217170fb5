// World: the one entry of the script machine's engine calls. A call is logged, a name
// the world does not model is noted, the calling process's current figure is chosen,
// and then a function goes to callFunction while a statement goes down the routing
// below: monitor statements, the statements the world carries out here (quitting,
// camera control), the figure, item and log statements, and the operations of the
// world's other concerns (music and stopping sounds the audio part's); what no row takes
// falls to callFigure.
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using NameSet = std::set<std::string, std::less<>>;
using Args = std::vector<ScriptValue>;

// The text of a value upper-cased.

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// Names that callStatement sends to audio.cmdAudio whatever their arguments are. The set is built
// on the first call and the same object is returned afterwards.
const NameSet& World::audioStmts() {
    static const NameSet names{"SETVOLUME",   "SETPITCH",  "ADDTOPITCH",    "REPLACESOUND",
                               "REVERTSOUND", "BANKINSFX", "SETSOUNDCACHE", "REVERTSOUNDCACHE"};
    return names;
}

// Like audioStmts, but these go to picture.cmdPresentation, which also receives the calling
// process.
const NameSet& World::presentationStmts() {
    static const NameSet names{"CHANGEPALETTE", "RUMBLE", "CAPTION", "SET_PTR_MOVEMENT", "SET_PTR_PRESS_TIME"};
    return names;
}

// Tested directly after presentationStmts in callStatement; a name listed in both sets would go to
// cmdPresentation and not reach cmdShow.
const NameSet& World::showStmts() {
    static const NameSet names{"STARTFLIC", "STOPFLIC", "SETFLICRATE", "FLICLOOP", "FREEZE",
                               "THAW",      "MENU",     "UNMENU",      "ADDKEY"};
    return names;
}

// A statement gives the script an empty ScriptValue, and so does a function for which callFunction
// has no value, so the caller gets a value in both cases.
ScriptValue World::call(CallKind kind, const std::string& name, const Args& args, ScriptProcess& process) {
    // Logged before routing, so a call that is later ignored still leaves an entry. Without a live
    // machine the tick is 0, and a process without a block gives an empty block name.
    if (recordLog) {
        const std::shared_ptr<ScriptVM> machine = vm.lock();
        log.push_back(
            Entry{machine ? machine->tick : 0, process.block ? process.block->name : std::string(), kind, name, args});
    }
    const NameSet& modelled = kind == CallKind::function ? modelledFuncs() : modelledStmts();
    // The note does not end the call: it is still routed below. MON_ names are exempt by prefix,
    // because monitors.cmdMonitor takes them whatever follows it.
    if (modelled.count(name) == 0 && !startsWith(name, "MON_")) {
        const std::string note =
            name + ": unmodelled " + (kind == CallKind::function ? "function" : "statement") + " (ignored)";
        // A script may repeat a call each tick, so a note is stored once, in order of first
        // appearance.
        if (std::find(unmodelled.begin(), unmodelled.end(), note) == unmodelled.end()) unmodelled.push_back(note);
    }
    // The lookup can create a figure as a side effect. CREATEFIGURE skips it because it sets its
    // own current figure: with curFig PLAYER and no player yet, the lookup could make a default
    // PLAYER before the requested one.
    std::shared_ptr<Figure> current;
    if (name != "CREATEFIGURE") current = figure(process.curFig);
    if (kind == CallKind::function) return callFunction(name, args, process, current).value_or(ScriptValue());
    callStatement(name, args, process, current);
    return ScriptValue();
}

// The first matching row wins, so the order matters. A row whose argument test fails does not
// consume the statement; it goes on to the later rows and finally to callFigure, which ignores
// what it does not know.
void World::callStatement(const std::string& name, const Args& args, ScriptProcess& process,
                          const std::shared_ptr<Figure>& figure) {
    const size_t n = args.size();
    const bool machine = !vm.expired();
    // Both tests check the index first, so a short argument list gives false and not a read past
    // its end.
    const auto isInt = [&](size_t i) { return i < n && args[i].isInt(); };
    const auto isText = [&](size_t i) { return i < n && args[i].isStr(); };

    if (startsWith(name, "MON_") || name == "ADDENTRY" || name == "REMOVEENTRY") {
        return monitors.cmdMonitor(name, args, process);
    }
    if (name == "EXIT") {
        exitRequested = true;
        return;
    }
    if (name == "ADDLOGENTRY" && n >= 2) return scriptAddLogEntry(args);
    // The entry is the last argument while ADDLOGENTRY takes the second: with three arguments, the
    // middle one is ignored here.
    if (name == "REMOVELOGENTRY" && n >= 2) return removeLogEntry(pyStr(args[0]), pyStr(args.back()));
    if (name == "CAMERA" && isText(0)) return scriptCamera(args);
    if (name == "LOADLEVEL" && n >= 1) return cmdLoadLevel(args, process);
    if (name == "KILL") return scriptKill(args, process, figure);
    if (name == "CREATEFIGURE" && n >= 1) return scriptCreateFigure(args, process);
    if (name == "CREATEITEM" && n >= 1) return scriptCreateItem(args, process, figure);
    // INDIVIDUALIZE has two forms. With CURFIG as first word this test fails and callFigure
    // renames the figure instead.
    if (name == "INDIVIDUALIZE" && n >= 2 && word(args[0]) == "CURITEM") return scriptIndividualizeItem(args, process);
    if (name == "PLACEITEM" && n >= 1) return scriptPlaceItem(args, process, figure);
    if (name == "MAKEFLATOBJECT") return combat.cmdMakeFlatObject(process, args);
    if (name == "EXPLODE") return combat.cmdExplode(process, args);
    if (name == "THROWCURITEM") return combat.cmdThrowCurItem(process, args);
    if (name == "SETFLOOROFPHYS") return motion.cmdSetFloorOfPhys(process, args);
    if (name == "TELEPORTALLONPHYS") return motion.cmdTeleportAllOnPhys(process, args);
    if (audioStmts().count(name) != 0) return audio.cmdAudio(name, args);
    if (name == "ANIMATE") return motion.cmdAnimate(process, args);
    if (name == "SETREFERENT") return motion.cmdSetReferent(process, args);
    if (name == "INCVIRTUALSECONDS") return motion.cmdIncVirtualSeconds(args);
    if (name == "FORCERELOAD") return motion.cmdForceReload(process);
    if (name == "CHANGEMYFORM") return motion.cmdChangeMyForm(process, args);
    if (name == "GRABCRITTER") return motion.cmdGrabCritter(process, args);
    if (name == "RELEASEFROMLIMB") return motion.cmdReleaseFromLimb(process, args);
    if (name == "FREEHAND") return motion.cmdFreeHand(process, args);
    if (presentationStmts().count(name) != 0) return picture.cmdPresentation(name, args, process);
    if (showStmts().count(name) != 0) return picture.cmdShow(name, args, process);
    if (name == "KILLCURITEM") return scriptKillCurItem(process);
    // The name is upper-cased because updateCamera compares it with the level's camera names as
    // they stand. A disabled camera is passed over in the search for a new one, but it stays shown
    // while it accepts the figure. A second word other than OFF enables it again.
    if (name == "CAMERAAUTOACTIVATE" && n >= 2 && isText(0)) {
        const std::string camera = pyUpper(args[0].asStr());
        if (word(args[1]) == "OFF") {
            disabled.insert(camera);
        } else {
            disabled.erase(camera);
        }
        return;
    }
    // A first argument that is not text leaves the followed figure as it was, yet the statement
    // still ends here.
    if (name == "CAMERAFOLLOW" && n >= 1) {
        if (isText(0)) follow = pyUpper(args[0].asStr());
        return;
    }
    if (name == "FINDFIRSTFIGURE") {
        motion.findFigure(process, true);
        return;
    }
    if (name == "GRAVITY" && n >= 1) return scriptGravity(args, process, figure);
    if (name == "COLLISIONS" && n >= 1) return scriptCollisions(args, figure);
    if (name == "BOUNCINESS" && n >= 2) return scriptBounciness(args, figure);
    if (name == "STOPVELOCITY" && n >= 1) return scriptVelocity(name, args, process, figure);
    // scriptVelocity reads arguments 1 to 3 as integers without testing them, so the types must be
    // settled in this row.
    if (name == "SETVELOCITY" && n >= 4 && isInt(1) && isInt(2) && isInt(3)) {
        return scriptVelocity(name, args, process, figure);
    }
    // The two numbers are the last arguments, so an optional target may stand before them: three
    // arguments put them at 1 and 2, four at 2 and 3.
    if (name == "LEAP" && n >= 3 && isInt(n - 2) && isInt(n - 1)) return scriptVelocity(name, args, process, figure);
    if (name == "LINKMETOCAMERAS" && n >= 1) return motion.linkToCameras(process, args);
    // scriptViewingCams dereferences viewCams unchecked. A figure made the player by CREATEFIGURE
    // has no list, so for it the statement falls through and has no effect.
    if ((name == "DEFINEVIEWINGCAMS" || name == "ADDVIEWINGCAMS") && figure && figure->viewCams) {
        return scriptViewingCams(name, args, *figure);
    }
    // The three stop statements need a live machine; MUSIC does not. Without one they run on to
    // callFigure, which has no branch for them.
    if (name == "STOPSOUND" && n >= 1 && machine) return audio.scriptStopSound(args[0]);
    if (name == "STOPALLSOUNDS" && machine) return audio.scriptStopAllSounds();
    if (name == "STOPAMBIENT" && n >= 1 && machine) return audio.scriptStopAmbient(args[0]);
    if (name == "MUSIC" && n >= 1) return audio.scriptMusic(args[0]);
    if (name == "CAPTUREKEYBOARD") return picture.cmdCaptureKeyboard(process, args);
    if (name == "RELEASEKEYBOARD") return picture.cmdReleaseKeyboard();
    if (name == "APPLY" && n >= 1) return scriptApply(args, figure);
    if (name == "AI" && n >= 1) return scriptAI(args, process, figure);
    // Without a current figure, whatever got this far is dropped silently.
    if (figure) callFigure(name, args, process, figure);
}

// --- Inline statements ---

void World::scriptCamera(const Args& args) {
    // UNLOCK lets updateCamera choose again. The candidate is cleared so that an old choice cannot
    // count as confirmed: once a first camera has been selected, a new one must again be found
    // nearest on two ticks running.
    const std::string camera = word(args[0]);
    if (camera == "UNLOCK") {
        scriptAuto = true;
        candidate.reset();
        return;
    }
    if (args.size() >= 2 && word(args[1]) == "LOAD") return;
    // A plain camera name switches at once and locks: with scriptAuto false, updateCamera makes no
    // choice of its own, and a camera forced by a trigger is used up without being shown. SHOW, AT
    // and the UNLOAD form go on to the warning below.
    if (camera != "SHOW" && camera != "AT" && (args.size() == 1 || word(args[1]) != "UNLOAD")) {
        scriptAuto = false;
        candidate.reset();
        setCamera(camera, "script CAMERA (locked)");
        return;
    }
    if (camera == "SHOW" && args.size() >= 2) shownPicture = word(args[1]);
    std::string joined;
    for (const ScriptValue& arg : args) joined += (joined.empty() ? "" : " ") + pyStr(arg);
    warn("CAMERA " + joined + ": logged only, no switch");
}

}  // namespace quorvane
