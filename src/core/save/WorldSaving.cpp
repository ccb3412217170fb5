// World: saving the running game into a numbered slot. The options dialog, the
// autosave and the bug report all come here, each pointing the saves folder where it
// wants the file, so the folder is read afresh on every call. The save is built whole
// in memory — template and level folder chosen, the world exported, the DOS files
// built, a grey thumbnail of the camera view (or the movie) drawn — and only then is
// GAME<slot>.IM1 replaced in one step. A failure never escapes: it becomes a warning
// and the file-error field, and leaves the world and any older save as they were.
#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/picture/Framebuffer.h"
#include "core/save/ExportedState.h"
#include "core/save/SaveExtras.h"
#include "core/save/SavePart.h"
#include "core/save/SaveState.h"
#include "core/save/SaveWrite.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// The save the running game was loaded from, when its folder holds all five fixed files.
std::optional<SaveState> baseSave(const std::optional<fs::path>& stateDirectory) {
    if (!stateDirectory) return std::nullopt;
    const GameFolder folder(*stateDirectory);
    for (const char* name : {"MISC.DAT", "SCRIPT.DAT", "VARS.DEF", "SOUNDS.DEF", "LISTS.FLX"}) {
        if (!folder.resolve(name)) return std::nullopt;
    }
    return SaveState::load(*stateDirectory);
}

// The PLAY record of the starting save set's CHAOS.IFF, the player record a level
// file without one is given; none when the folder, the file or the record is missing.
std::optional<Bytes> playerTemplate(const GameFolder& game) {
    const std::optional<fs::path> gamedat = game.gamedat();
    if (!gamedat) return std::nullopt;
    const std::optional<fs::path> chaos = GameFolder(*gamedat).resolve("CHAOS.IFF");
    if (!chaos) return std::nullopt;
    for (const LevelIff::Chunk& chunk : LevelIff::parse(readWholeFile(*chaos)).chunks) {
        if (chunk.id == "PLAY") return chunk.data;
    }
    return std::nullopt;
}

// Reads a save as loading will, before it replaces the slot: a save that would not load
// is refused, and the player keeps the one they had. Throws FormatError naming the
// reason.
void readBack(const SaveFiles& files, const std::string& level) {
    try {
        const SaveState save = SaveState::fromFiles(files);
        for (const auto& [key, iff] : save.levels) {
            if (pyUpper(key) == pyUpper(level)) (void)iff.records();
        }
        if (const auto member = files.find(SaveExtras::member); member != files.end()) {
            (void)SaveExtras::parse(member->second);
        }
    } catch (const FormatError& error) {
        throw FormatError(std::string("the save would not load: ") + error.what());
    }
}

}  // namespace

std::optional<fs::path> SavePart::saveNative(int64_t slot, const std::optional<std::string>& name) {
    if (!savesDir) {
        world.warn("save: no saves folder");
        fileError = FileError{false, slot, "There is no saves folder."};
        return std::nullopt;
    }
    const fs::path folder = *savesDir;
    const std::string named = name.value_or("slot " + std::to_string(slot));
    // A save keeps no monitor screen: a game loaded from one made over a running screen
    // would have lost the screen, and the script that waits for it would wait for good.
    // No save is written while one runs (the keys cannot save there; an autosave waits
    // for the screen to close; a bug report goes without its save).
    if (world.monitor()) {
        world.warn("save: " + named + ": not while a monitor screen is running");
        fileError = FileError{false, slot, "The game can’t be saved while a monitor screen is showing."};
        return std::nullopt;
    }
    try {
        const GameFolder& game = world.resources->game();
        const std::optional<SaveState> base = baseSave(world.stateDirectory);
        fs::path levelDir;
        if (world.stateDirectory) {
            levelDir = *world.stateDirectory;
        } else if (const std::optional<fs::path> initgame = game.initgame()) {
            levelDir = *initgame;
        } else {
            throw FormatError("INITGAME not found");
        }
        const ExportedState state = exportState();
        const std::optional<Bytes> player = playerTemplate(game);
        const std::string slotName = "GAME" + std::to_string(slot) + ".IM1";
        std::vector<std::string> leftOut;
        SaveFiles files = SaveWrite::buildFiles(
            slotName, world.level, state.camera, state.autoCamera, state.vars, state.lists, levelDir, state.figures,
            base, game, state.items, state.figureStates, state.player, player, state.tasks, state.itemExtra,
            state.missiles, state.killed, state.figureOrder, state.itemOrder, state.otherLevels, &leftOut);
        // What the DOS files have no room for goes beside them.
        if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
            files[SaveExtras::member] = SaveExtras::of(world, *machine, files.at("SCRIPT.DAT")).encode();
        }
        readBack(files, world.level);

        // The thumbnail shows the camera view alone (or the movie), without dialogs,
        // screens or palette effects.
        Framebuffer thumbnail;
        if (world.picture.show.flic) {
            world.picture.renderFlic(*world.picture.show.flic, thumbnail);
        } else {
            world.picture.render(world.currentCamera(), thumbnail);
        }
        const fs::path target = folder / slotName;
        SaveWrite::writeIM1(target, files, thumbnail, saveRenamer);
        // The save format keeps an object only as a record copied from one of its kind in
        // the level files; an object without one is missing from the save, and the
        // player must hear of it.
        for (const std::string& object : leftOut) {
            world.warn("save: " + named + ": " + object +
                       " left out: the level files hold no record of its kind to copy");
        }
        return target;
    } catch (const std::exception& error) {
        world.warn("save: " + named + ": " + error.what());
        fileError = FileError{false, slot, error.what()};
        return std::nullopt;
    }
}

}  // namespace quorvane
