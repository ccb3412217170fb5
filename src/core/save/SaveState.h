// SaveState: one saved game in the DOS game's own format, held as its parsed files —
// the folder form of a save, as unpacking an .IM1 file leaves it and as the game's
// starting save set (GAMEDAT) holds it. Read from a folder with file names matched
// without regard to case, written back as files, and able to name the objects of its
// current level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/save/DefFile.h"
#include "core/save/Im1.h"
#include "core/save/LevelIff.h"
#include "core/save/Lists.h"
#include "core/save/Misc.h"
#include "core/save/SaveFlex.h"
#include "core/save/ScriptDat.h"

namespace quorvane {

struct SaveState {
    // SCRIPT.DAT's geometry: 8-byte index records, 210 entries.
    static constexpr int64_t scriptRecordSize = 8;
    static constexpr size_t scriptEntries = 210;

    Misc misc;          // MISC.DAT
    ScriptDat script;   // SCRIPT.DAT, the task kernel snapshot
    Lists lists;        // LISTS.FLX
    DefFile vars;       // VARS.DEF
    DefFile sounds;     // SOUNDS.DEF
    // One "<name>.IFF" per level, keyed by the file name less its extension, in the
    // case it has in the folder.
    std::map<std::string, LevelIff> levels;

    bool operator==(const SaveState&) const = default;

    // Reads the level files (every name ending in ".IFF" in any case, in sorted order),
    // then MISC.DAT, SCRIPT.DAT, LISTS.FLX, VARS.DEF and SOUNDS.DEF. `classNames`, when
    // given, names the classes of SCRIPT.DAT's slots. Throws FormatError "<name> not
    // found in <folder>" for a missing one, "unexpected SCRIPT.DAT geometry", every
    // reader's FormatError, and std::system_error when the folder cannot be listed or a
    // file cannot be read.
    static SaveState load(const std::filesystem::path& directory,
                          const std::optional<ClassNames>& classNames = std::nullopt);

    // A save held as files by name, as an unpacked .IM1 holds them, read as `load` reads
    // a folder (other files, such as the engine's own member, are passed over). Throws
    // as `load` does, a missing file as "<name> not found in the save".
    static SaveState fromFiles(const SaveFiles& files, const std::optional<ClassNames>& classNames = std::nullopt);

    // File name to bytes; level files as "<key>.IFF".
    SaveFiles files() const;
    // Writes every file whole into `directory`, made with its parents when missing.
    // Throws FormatError "file <name> is not a plain file name" for a level key that
    // would leave the folder (before anything is written), and std::system_error for
    // the first file that cannot be written (files written before it stay).
    void write(const std::filesystem::path& directory) const;

    // The objects of the level MISC.DAT names, or none when the save lacks that level.
    std::vector<LevelIff::Object> levelObjects() const;
    // "-" for 0, "<tag> <name>" for an object number of the current level, else the
    // number itself.
    std::string describeObj(int64_t number) const;
};

}  // namespace quorvane
