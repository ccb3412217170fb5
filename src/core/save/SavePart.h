// SavePart: the world's saved games — writing the running game into a numbered slot
// (WorldSaving, with the world exported by WorldSaveExport and its processes by
// WorldSaveTasks) and loading one into a new session (WorldLoading), with the state only
// they and their callers keep: the saves folder, the last file failure, the busy flag,
// the level last autosaved and the rename step of a save's write. World holds one as
// `world.saving`; its operations read the world through `world` and never change it,
// except the file error and the pending load a load leaves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/AtomicFile.h"
#include "core/world/OrderedMap.h"

namespace quorvane {

class World;
class Figure;
class Item;
class Missile;
class ScriptBlock;
class GameSession;
struct ExportedState;  // the world as the save files need it
namespace SaveWrite {
struct FigureState;
struct ItemState;
struct TaskState;
struct OtherLevel;
}  // namespace SaveWrite

// A save or load that failed in play, for the host to show.
struct FileError {
    bool load = false;
    int64_t slot = 0;
    std::string reason;

    bool operator==(const FileError&) const = default;
};

class SavePart {
public:
    explicit SavePart(World& world) : world(world) {}

    World& world;

    // Where saves are written and read; none refuses both. The host points it at the
    // player's saves folder (and for a moment at the autosave or bug report's folder), a
    // replay at a scratch folder, a load passes it on to the session it makes.
    std::optional<std::filesystem::path> savesDir;
    // The last failed save or load in play; the host shows and clears it.
    std::optional<FileError> fileError;
    // A save is being written: the options dialog and the save key then neither save nor
    // say that saving is impossible. Tests set it.
    bool saveBusy = false;
    // The level the host last wrote a level autosave of (done or failed); the host sets it.
    std::optional<std::string> autosavedLevel;
    // The last step of writing a save file; tests replace it to make the write fail.
    FileRenamer saveRenamer = renameFile;

    // Returns the last failed save or load in play and clears it.
    std::optional<FileError> takeFileError();

    // Saving a game (save/WorldSaveExport, save/WorldSaveTasks, save/WorldSaving). None of
    // these changes the world.
    // The whole world as the save files need it.
    ExportedState exportState() const;
    // The save states of the figures of a figure map that have a position, by upper-cased key.
    std::map<std::string, SaveWrite::FigureState> figureStates(const OrderedMap<std::shared_ptr<Figure>>& map) const;
    // An item's holder, slot, position and orientation as a save holds them.
    static SaveWrite::ItemState itemSaveState(const Item& item);
    // The live missiles a script process still drives, with their item-map keys, in map order.
    std::vector<std::pair<std::string, std::shared_ptr<Missile>>> savedMissiles() const;
    // The items and figures kept for other levels, by the level name the world keeps them under.
    std::map<std::string, SaveWrite::OtherLevel> levelItemStates() const;
    // The script processes, missile tasks and key-hook task as the DOS task kernel holds them.
    std::vector<SaveWrite::TaskState> processStates() const;
    // How many locals the task of a block uses: its LOCALVAR statements or the last
    // non-zero local, whichever is more, at most 10.
    static int64_t declaredLocals(const ScriptBlock& block, const std::vector<int64_t>& locals);

    // Saved games.
    // Writes the running game as GAME<slot>.IM1 in the saves folder and returns it; on
    // failure none, with a warning and the file error. The warnings name the save
    // "slot <slot>" unless `name` names it as the caller knows it ("autosave <file>",
    // "bug report"); the files written are the same either way.
    std::optional<std::filesystem::path> saveNative(int64_t slot, const std::optional<std::string>& name = std::nullopt);
    // Unpacks GAME<slot>.IM1 and builds a new session of it, left in the world's pending
    // load for the host; none on failure, with a warning and the file error.
    std::shared_ptr<GameSession> loadNative(int64_t slot);
    // Removes from a saves folder the earlier unpacked folders ("GAME<n>.d.old") that a
    // load killed before its new session stood left behind; none of this process's loads
    // may be under way. Failures are ignored (the next load of the slot removes its own).
    static void removeAbandonedLoads(const std::filesystem::path& savesDir);
};

}  // namespace quorvane
