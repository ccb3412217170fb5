// SaveWrite, whole saves: the file set of one save, and the .IM1 file it is packed into.
//
// The story of one build: a template save supplies everything the engine does not model
// (the loaded save when there is one, else the starting save set GAMEDAT beside the game
// folder); MISC.DAT gets the save's name, level, camera and automatic-camera flag; the
// tasks become SCRIPT.DAT and their slots go back into the figure records and MISC.DAT's
// serial table; the template's variables take the running values; and every level file
// of the level folder is written again, the current level and the levels the world
// keeps objects for patched, every other one as read. Nothing touches the disk until
// writeIM1 replaces the slot's file in one step.
#include "core/save/SaveWrite.h"

#include <algorithm>
#include <system_error>

#include "core/formats/CAMImage.h"
#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/picture/Framebuffer.h"
#include "core/save/DefFile.h"
#include "core/save/Misc.h"
#include "core/text/Text.h"

namespace quorvane::SaveWrite {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The save that supplies what the engine does not model.
SaveState templateSave(const std::optional<SaveState>& base, const GameFolder& game) {
    if (base) return *base;
    return startingSaveSet(game);
}

// The other levels by upper-cased name. Two names that differ only in case would give
// one key: the first in sorted order is kept, so the choice never depends on history.
std::map<std::string, const OtherLevel*> byUpperName(const std::map<std::string, OtherLevel>& otherLevels) {
    std::map<std::string, const OtherLevel*> out;
    for (const auto& [name, record] : otherLevels) out.emplace(pyUpper(name), &record);
    return out;
}

bool hasPlayer(const LevelIff& iff) {
    return std::any_of(iff.chunks.begin(), iff.chunks.end(), [](const LevelIff::Chunk& c) { return c.id == "PLAY"; });
}

// Which levels other than the current one may hold a player record: those whose own
// file in the game's INITGAME holds one. The writer puts the player's record into the
// current level's file; a save made there and loaded again keeps it in that level's
// file after the player has left, where the game that never loaded has the level as the
// game made it. Where the level folder is INITGAME itself nothing is left behind.
class LeftPlayers {
public:
    LeftPlayers(const GameFolder& game, const fs::path& levelDir) : initgame_(game.initgame()) {
        std::error_code ignored;
        if (initgame_ && fs::equivalent(*initgame_, levelDir, ignored)) initgame_.reset();
    }

    // The file of a level other than the current one, without a player record left
    // behind by an earlier save; the other chunks keep their pads. Throws the errors of reading and parsing the game's own file of the level.
    LevelIff without(LevelIff iff, const std::string& level) const {
        if (!initgame_ || !hasPlayer(iff)) return iff;
        const std::optional<fs::path> own = GameFolder(*initgame_).resolve(level + ".IFF");
        if (!own || hasPlayer(LevelIff::parse(readWholeFile(*own)))) return iff;
        // The writer appended the record as the last chunk; a short last pad was its own.
        if (iff.chunks.back().id == "PLAY") iff.shortPad = false;
        std::erase_if(iff.chunks, [](const LevelIff::Chunk& c) { return c.id == "PLAY"; });
        return iff;
    }

private:
    std::optional<fs::path> initgame_;  // none: nothing to drop
};

// A level the world keeps objects for: laid out from its file with the kept figures
// and items; figure records of the file that are not among kept figures count as
// killed.
Bytes otherLevelFile(const fs::path& levelDir, const LevelIff& iff, const OtherLevel& record,
                     std::vector<std::string>* leftOut) {
    std::set<std::string> killed;
    FigureStates figures;
    if (record.figures) {
        figures = *record.figures;
        for (const auto& chunk : iff.chunks) {
            if (chunk.id != "FIGR") continue;
            const std::string name = recName(chunk.id, chunk.data);
            if (!figures.count(name)) killed.insert(name);
        }
    }
    const LevelLayout layout = levelLayout(iff, levelDir, killed, std::nullopt, figures, record.figureOrder,
                                           std::nullopt, record.states, record.order, record.extra, true);
    if (leftOut) leftOut->insert(leftOut->end(), layout.leftOut.begin(), layout.leftOut.end());
    return encodeLevel(layout, {}, figures, record.states, record.extra, {});
}

// Runs `write` for the level file `file`. A failure that names no file of the level
// folder is told as that file's, by its path: the level folder is the loaded save's
// own (its unpacked folder) or the game's INITGAME, so the message says which level
// file of which save or game is damaged.
template <typename Write>
auto forLevelFile(const fs::path& file, Write&& write) -> decltype(write()) {
    try {
        return write();
    } catch (const FormatError& error) {
        const std::string message = error.what();
        const std::string folder = file.parent_path().string();
        if (!folder.empty() && message.find(folder) != std::string::npos) throw;
        throw FormatError(file.string() + ": " + message);
    }
}

// The level folder's file names in sorted order. Throws std::system_error when it
// cannot be listed.
std::vector<std::string> sortedNames(const fs::path& levelDir) {
    const std::optional<std::vector<std::string>> names = listDirectory(levelDir);
    if (!names) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot list " + levelDir.string());
    }
    std::vector<std::string> sorted = *names;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The file of `level` in the level folder, in any letter case; the first in sorted
// order, as the level writer takes it.
fs::path currentLevelFile(const fs::path& levelDir, const std::vector<std::string>& sorted, const std::string& level) {
    for (const std::string& name : sorted) {
        if (pyUpper(name) == pyUpper(level + ".IFF")) return levelDir / name;
    }
    return levelDir / (level + ".IFF");
}

}  // namespace

SaveState startingSaveSet(const GameFolder& game) {
    // A folder without its starting saves cannot save at all: the message says which
    // set a save needs, not only the file a reader missed.
    static const std::string needed = "the starting save set every save is built from ";
    const std::optional<fs::path> gamedat = game.gamedat();
    if (!gamedat) throw FormatError(needed + "is missing: GAMEDAT not found next to " + game.displayPath());
    try {
        return SaveState::load(*gamedat);
    } catch (const FormatError& error) {
        throw FormatError(needed + "cannot be read: " + error.what());
    }
}

SaveFiles buildFiles(const std::string& slotName, const std::string& level, const std::optional<std::string>& camera,
                     bool autoCamera, const std::map<std::string, int64_t>& variables,
                     const std::vector<LogList>& lists, const fs::path& levelDir,
                     const std::map<std::string, std::array<double, 3>>& positions,
                     const std::optional<SaveState>& base, const GameFolder& game,
                     const std::optional<ItemStates>& itemStates, FigureStates figureStates,
                     const std::optional<std::string>& player, const std::optional<Bytes>& playerTemplate,
                     const std::optional<std::vector<TaskState>>& tasks, const ItemExtras& itemExtra,
                     const std::map<std::string, MissileExtra>& missiles, const std::set<std::string>& killed,
                     const std::vector<std::string>& figureOrder, const std::vector<std::string>& itemOrder,
                     const std::map<std::string, OtherLevel>& otherLevels, std::vector<std::string>* leftOut) {
    const SaveState templ = templateSave(base, game);

    Misc misc;
    if (base) {
        misc = Misc(base->misc.raw);
    } else {
        misc = Misc(Bytes(Misc::size, 0));
        misc.objA = 4;  // the DOS game's own values for a save never loaded
        misc.objB = 5;
    }
    misc.saveName = slotName;
    misc.level = level + ".IFF";
    misc.camera = camera.value_or("");
    misc.autoCamera = autoCamera ? 1 : 0;

    Bytes scriptDat;
    if (base) {
        scriptDat = base->script.encode();
    } else {
        scriptDat = systemScriptDat(templ.script);
        for (size_t n = 6; n < misc.serials.size(); ++n) misc.serials[n] = 0;
    }

    const std::vector<std::string> sorted = sortedNames(levelDir);
    const fs::path currentFile = currentLevelFile(levelDir, sorted, level);
    const LevelLayout layout = forLevelFile(currentFile, [&] {
        return levelLayout(levelDir, level, killed, player, figureStates, figureOrder, playerTemplate, itemStates,
                           itemOrder, itemExtra, true);
    });
    if (leftOut) leftOut->insert(leftOut->end(), layout.leftOut.begin(), layout.leftOut.end());

    if (tasks) {
        std::map<std::string, std::string> motions;
        for (const auto& [key, state] : figureStates) {
            if (state.motionTask) motions[key] = state.motion;
        }
        const TaskScriptDat built = taskScriptDat(templ.script, game, *tasks, layout.oids, motions);
        scriptDat = built.bytes;
        for (const auto& [key, slot] : built.motionSlots) {
            const auto state = figureStates.find(key);
            if (state != figureStates.end()) state->second.motionSlot = slot;
        }
        std::map<int64_t, int64_t> slotOfSerial;
        for (const auto& [slot, serial] : built.serials) slotOfSerial.emplace(serial, slot);
        int64_t hookSlot = 0;
        const auto hook = std::find_if(tasks->begin(), tasks->end(), [](const TaskState& t) { return t.hook; });
        if (hook != tasks->end()) {
            const auto found = slotOfSerial.find(hook->handle);
            if (found != slotOfSerial.end()) hookSlot = found->second;
        }
        const std::optional<std::string> playerKey = player ? std::optional(pyUpper(*player)) : std::nullopt;
        for (auto& [key, state] : figureStates) {
            const auto ai = slotOfSerial.find(state.aiHandle);
            state.aiSlot = ai == slotOfSerial.end() ? 0 : ai->second;
            state.hookSlot = playerKey && key == *playerKey ? hookSlot : 0;
        }
        for (size_t n = 6; n < misc.serials.size(); ++n) {
            const auto serial = built.serials.find(int64_t(n));
            misc.serials[n] = serial == built.serials.end() ? 0 : serial->second;
        }
        // The next serial follows the tasks written now. A loaded save's own value was
        // reckoned from the tasks it held then, and would make the loaded game's save
        // differ from the save of the game that never loaded.
        misc.nextSerial = built.nextSerial;
    }

    std::vector<DefItem> source = base ? base->vars.items : defaultVars(game);
    for (DefItem& item : source) {
        const auto running = variables.find(pyUpper(item.name));
        if (running != variables.end()) item.value = running->second;
    }

    SaveFiles files;
    files["MISC.DAT"] = misc.encode();
    files["SCRIPT.DAT"] = scriptDat;
    files["VARS.DEF"] = DefFile{templ.vars.head, templ.vars.kind, source}.encode();
    files["SOUNDS.DEF"] = templ.sounds.encode();
    files["LISTS.FLX"] = Lists::fromLists(lists, templ.lists).encode();

    const std::map<std::string, const OtherLevel*> others = byUpperName(otherLevels);
    const LeftPlayers leftPlayers(game, levelDir);
    for (const std::string& name : sorted) {
        const std::string upper = pyUpper(name);
        if (!endsWith(upper, ".IFF")) continue;
        const std::string levelName = upper.substr(0, upper.size() - 4);
        const fs::path file = levelDir / name;
        files[upper] = forLevelFile(file, [&] {
            if (levelName == level) return encodeLevel(layout, positions, figureStates, itemStates, itemExtra, missiles);
            if (const auto other = others.find(levelName); other != others.end()) {
                const LevelIff iff = leftPlayers.without(LevelIff::parse(readWholeFile(file)), levelName);
                return otherLevelFile(levelDir, iff, *other->second, leftOut);
            }
            return leftPlayers.without(LevelIff::parse(readWholeFile(file)), levelName).encode();
        });
    }
    return files;
}

Bytes thumbnail(const Framebuffer& frame) {
    Bytes grey(frame.pixels.size());
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        const size_t p = frame.pixels[i];
        const double r = frame.palette[3 * p], g = frame.palette[3 * p + 1], b = frame.palette[3 * p + 2];
        const double y = ((0.299 * r + 0.587 * g) + 0.114 * b) / 255.0 * 31.0;
        const int64_t level = std::clamp<int64_t>(roundHalfEven(y), 0, 31);
        grey[i] = uint8_t(128 + level);
    }
    return CAMImage::encodeFrame(Framebuffer::width, Framebuffer::height, grey, 0, 0, true, std::nullopt, 4);
}

void writeIM1(const fs::path& to, const SaveFiles& files, const Framebuffer& frame, const FileRenamer& rename) {
    if (to.has_parent_path()) fs::create_directories(to.parent_path());
    // What an earlier save killed before its rename left in the folder goes first. Only
    // save files' temporaries: the folder may hold the user's own files. Saves are
    // written on the main thread, one at a time, so none of this process is in progress
    // here; a write of another process holds its temporary's lock and is left alone.
    removeAbandonedTemporaries(to.has_parent_path() ? to.parent_path() : fs::path("."),
                               [](std::string_view name) { return name.ends_with(".IM1"); });
    const Bytes packed = Im1::pack(files, thumbnail(frame));
    writeFileAtomically(to, std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()), rename);
}

}  // namespace quorvane::SaveWrite
