// Level cameras and figures, and the index of the INITGAME levels.
#include "core/formats/Level.h"

#include <set>

#include "core/formats/FormatError.h"
#include "core/formats/LevelObjects.h"
#include "core/text/Text.h"

namespace quorvane {

Level::Level(std::string levelName, ByteView data) : name(std::move(levelName)) {
    const std::vector<LevelObject> objects = LevelObjects::load(data);
    std::set<std::string> instances;
    for (const LevelObject& object : objects) {
        // Runs for every record before the FIGR test below, so Camera::from alone decides which
        // records are cameras.
        if (auto camera = Camera::from(object)) cameras.insert_or_assign(pyUpper(object.name), std::move(*camera));
        if (object.tag != "FIGR") continue;
        std::string instance = pyUpper(cString(object.raw, 33, 42));
        // The set holds upper-cased names, so two instances that differ only in case count as one,
        // and the later record is dropped.
        if (!instances.insert(instance).second) continue;
        figures.push_back({std::move(instance), pyUpper(object.name),
                           {double(object.pos[0]), double(object.pos[1]), double(object.pos[2])}});
    }
}

// Files come in code-point order, and that order decides which level owns a camera found in
// several.
LevelIndex::LevelIndex(const GameFolder& game) {
    for (const std::string& file : game.list("INITGAME", "IFF")) {
        const size_t dot = file.rfind('.');
        // The extension filter lets through only names with a dot, so rfind finds one here:
        // "town.iff" gives "TOWN".
        const std::string levelName = pyUpper(file.substr(0, dot));
        const std::string path = "INITGAME/" + file;
        const auto resolved = game.resolve(path);
        if (!resolved) throw FormatError(path + " not found in " + game.displayPath());
        const Bytes data = readWholeFile(*resolved);
        // The level is built inside a lambda so that a FormatError can be thrown again with the
        // file's path in front. The file is read before this, so its std::system_error passes
        // unchanged.
        const Level& level = levels.insert_or_assign(levelName, [&] {
                                       try {
                                           return Level(levelName, data);
                                       } catch (const FormatError& error) {
                                           throw FormatError(path + ": " + error.what());
                                       }
                                   }()).first->second;
        // emplace leaves an existing entry alone, which keeps the first level as the camera's
        // owner.
        for (const auto& [camera, unused] : level.cameras) cameraLevel.emplace(camera, levelName);
    }
}

}  // namespace quorvane
