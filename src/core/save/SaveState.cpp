// SaveState: loading a save folder, writing it back, and its current level's objects.
#include "core/save/SaveState.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

const std::string levelExtension = ".IFF";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The name less its last four characters (code points, not bytes).
std::string withoutExtension(const std::string& name) {
    const std::u32string points = codePoints(name);
    return fromCodePoints(std::u32string_view(points).substr(0, points.size() - std::min<size_t>(points.size(), 4)));
}

std::string removeAll(std::string text, const std::string& part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// A level file whose every figure record (FIGR, PLAY) fits the figure layout. A save is
// written from all its level files, and the figure records of a level the game is in
// or keeps figures for are patched through that layout; one that does not fit would
// make every save made there fail, so the save is refused when it is read. (Item
// records are patched only at their one size and carried as they are at any other, as
// the writer keeps them.) Throws FormatError "<object>: <what is wrong>".
LevelIff checkedLevel(const Bytes& bytes) {
    LevelIff level = LevelIff::parse(bytes);
    for (const LevelIff::Object& object : level.objects()) {
        if (object.tag != "FIGR" && object.tag != "PLAY") continue;
        try {
            (void)ObjRec(object.tag, object.raw);
        } catch (const FormatError& error) {
            // Named as the save names it: its instance name, else its type name.
            std::string name = object.raw.size() > 57 ? cString(object.raw, 33, 58) : std::string();
            if (name.empty()) name = object.name.empty() ? object.tag : object.name;
            throw FormatError(name + ": " + error.what());
        }
    }
    return level;
}

// A save from its files: `names` in sorted order, `read` giving a name's bytes, `where`
// naming the folder or archive in messages.
SaveState parseSave(const std::vector<std::string>& names, const std::function<Bytes(const std::string&)>& read,
                    const std::string& where, const std::optional<ClassNames>& classNames) {
    // The name of the first listed name equal to `wanted` without regard to case.
    const auto required = [&](const std::string& wanted) {
        for (const auto& name : names) {
            if (caseInsensitiveEqual(name, wanted)) return name;
        }
        throw FormatError(wanted + " not found in " + where);
    };
    // A reader's failure names the file it read, when its message does not already.
    const auto named = [&](const std::string& name, const auto& parse) {
        try {
            return parse(read(name));
        } catch (const FormatError& error) {
            const std::string message = error.what();
            if (message.find(name) != std::string::npos) throw;
            throw FormatError(name + ": " + message);
        }
    };
    SaveState state;
    for (const auto& name : names) {
        if (!endsWith(pyUpper(name), levelExtension)) continue;
        state.levels[withoutExtension(name)] = named(name, [](const Bytes& bytes) { return checkedLevel(bytes); });
    }
    state.misc = named(required("MISC.DAT"), [](const Bytes& bytes) { return Misc(bytes); });
    state.script = named(required("SCRIPT.DAT"),
                         [&](const Bytes& bytes) { return ScriptDat::parse(bytes, classNames); });
    state.lists = named(required("LISTS.FLX"), [](const Bytes& bytes) { return Lists::parse(bytes); });
    state.vars = named(required("VARS.DEF"), [](const Bytes& bytes) { return DefFile::parse(bytes); });
    state.sounds = named(required("SOUNDS.DEF"), [](const Bytes& bytes) { return DefFile::parse(bytes); });
    return state;
}

}  // namespace

SaveState SaveState::load(const std::filesystem::path& directory, const std::optional<ClassNames>& classNames) {
    auto listed = listDirectory(directory);
    if (!listed) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot list " + directory.string());
    }
    std::vector<std::string> names = std::move(*listed);
    std::sort(names.begin(), names.end());
    return parseSave(
        names, [&](const std::string& name) { return readWholeFile(directory / name); }, directory.string(),
        classNames);
}

SaveState SaveState::fromFiles(const SaveFiles& files, const std::optional<ClassNames>& classNames) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return parseSave(
        names, [&](const std::string& name) { return files.at(name); }, "the save", classNames);
}

SaveFiles SaveState::files() const {
    SaveFiles out;
    out["MISC.DAT"] = misc.encode();
    out["SCRIPT.DAT"] = script.encode();
    out["LISTS.FLX"] = lists.encode();
    out["VARS.DEF"] = vars.encode();
    out["SOUNDS.DEF"] = sounds.encode();
    for (const auto& [key, level] : levels) out[key + levelExtension] = level.encode();
    return out;
}

void SaveState::write(const std::filesystem::path& directory) const {
    const SaveFiles all = files();
    for (const auto& [name, bytes] : all) {
        if (!isPlainFileName(name)) throw FormatError("file " + name + " is not a plain file name");
    }
    std::filesystem::create_directories(directory);
    for (const auto& [name, bytes] : all) writeFileWhole(directory / name, bytes);
}

std::vector<LevelIff::Object> SaveState::levelObjects() const {
    const auto found = levels.find(removeAll(pyUpper(misc.level), levelExtension));
    return found == levels.end() ? std::vector<LevelIff::Object>{} : found->second.objects();
}

std::string SaveState::describeObj(int64_t number) const {
    if (number == 0) return "-";
    const auto objects = levelObjects();
    if (number >= 1 && number <= int64_t(objects.size())) {
        const auto& object = objects[size_t(number - 1)];
        return object.tag + " " + object.name;
    }
    return std::to_string(number);
}

}  // namespace quorvane
