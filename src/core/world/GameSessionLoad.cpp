// GameSession: building a session from a saved game in the DOS format. The world is
// made in the saved level with the save folder as the place its level files come from,
// the script machine loads the level's scripts without starting anything, and then the
// save's globals, log lists and camera state are laid over it before the figures,
// items and kernel tasks are restored (save/Resume).
#include <map>

#include "core/formats/GameFolder.h"
#include "core/save/Resume.h"
#include "core/save/SaveExtras.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"
#include "core/world/GameSession.h"

namespace quorvane {

namespace {

// "<name>.iff" in any case names the level <NAME>.
std::string levelName(const std::string& field) {
    std::string name = pyUpper(field);
    for (size_t at = name.find(".IFF"); at != std::string::npos; at = name.find(".IFF")) name.erase(at, 4);
    return name;
}

// This engine's own member of the save with the SCRIPT.DAT it belongs to; none (with
// one line in the warnings, which the play log notes) when the save has no member, as
// a DOS game's save has not, or one written for another SCRIPT.DAT, or one that does
// not read. The DOS files are the save: a missing member only loses what it adds.
struct OwnMember {
    SaveExtras extras;
    Bytes scriptDat;
};
std::optional<OwnMember> ownMember(World& world, const std::filesystem::path& directory) {
    const GameFolder folder(directory);
    const std::optional<std::filesystem::path> member = folder.resolve(SaveExtras::member);
    const std::optional<std::filesystem::path> scriptDat = folder.resolve("SCRIPT.DAT");
    const std::string lost =
        ": the music, the sounds playing, captions and screen effects, the game clock and what figures and "
        "scripts were doing between statements start afresh";
    if (!member || !scriptDat) {
        world.warn(std::string("load: the save has no ") + SaveExtras::member + " (a DOS game's save)" + lost);
        return std::nullopt;
    }
    try {
        OwnMember own{SaveExtras::parse(readWholeFile(*member)), readWholeFile(*scriptDat)};
        if (!own.extras.belongsTo(own.scriptDat)) {
            world.warn(std::string("load: ") + SaveExtras::member + " was written for another SCRIPT.DAT" + lost);
            return std::nullopt;
        }
        return own;
    } catch (const std::exception& error) {
        world.warn(std::string("load: ") + error.what() + lost);
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<GameSession> GameSession::fromNativeState(std::shared_ptr<GameResources> resources,
                                                          const std::filesystem::path& directory) {
    // A save of another game is refused before anything is read into a world.
    if (resources) refuseOtherGame(SaveExtras::gameIn(directory), resources->identity(), "this save");
    const SaveState save = SaveState::load(directory);
    const std::string level = levelName(save.misc.level);
    const std::optional<std::string> camera =
        save.misc.camera.empty() ? std::nullopt : std::optional<std::string>(save.misc.camera);
    auto session = std::make_shared<GameSession>(std::move(resources), level, camera, directory);
    World& world = *session->world;
    ScriptVM& vm = *session->vm;

    // Globals by upper-cased name; of two names that differ only in case the first in
    // sorted order is kept, so the choice never depends on anything but the names.
    std::map<std::string, std::string> globals;
    for (const auto& entry : vm.globals) globals.emplace(pyUpper(entry.first), entry.first);
    for (const DefItem& item : save.vars.items) {
        if (const auto found = globals.find(pyUpper(item.name)); found != globals.end()) {
            vm.globals[found->second] = ScriptValue(item.value);
        }
    }

    for (const LogList& list : save.lists.lists()) {
        std::vector<std::string> keys;
        std::vector<int64_t> stamps;
        for (const LogItem& item : list.items) {
            keys.push_back(item.key);
            stamps.push_back(item.stamp);
        }
        world.logEntries.set(list.name, std::move(keys));
        world.logEntryTimes[list.name] = std::move(stamps);
    }

    world.scriptAuto = save.misc.autoCamera != 0;
    if (camera) {
        world.loadedCam = pyUpper(*camera);
        world.camera = world.loadedCam;
        world.loadedRoom = codePointLength(*world.loadedCam) <= 3
                               ? *world.loadedCam
                               : fromCodePoints(codePoints(*world.loadedCam).substr(0, 3));
    }

    // The loaded game's clock carries on from the saved game's, so that the DOS files'
    // waits, the diary's stamps and the music's time count on from where they were.
    const std::optional<OwnMember> own = ownMember(world, directory);
    if (own) vm.tick = own->extras.tick;
    world.resumed = session->restore(save);
    if (own) SaveExtras::apply(own->extras, *session, own->scriptDat);
    session->origin = directory;
    world.audio.ambientPending = true;
    return session;
}

std::map<int64_t, std::shared_ptr<ScriptProcess>> GameSession::restore(const SaveState& save) {
    return Resume(*this, save).run();
}

}  // namespace quorvane
