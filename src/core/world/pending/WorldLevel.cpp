// Waiting for level object loading: where a level file is found, and the first part of
// loading it. Loading reads and checks the file, then records its objects and the
// level's name; building the boxes, cameras, points and figure definitions, parking
// and restoring figures and items, creating the level's figures and seeding the script
// machine come with the level-loading code.
#include <string>

#include "core/formats/FormatError.h"
#include "core/formats/LevelObjects.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

std::optional<std::filesystem::path> World::levelFile(const std::string& name) const {
    const std::string file = pyUpper(name) + ".IFF";
    if (stateDirectory) return GameFolder(*stateDirectory).resolve(file);
    return resources->game().resolve("INITGAME/" + file);
}

void World::loadObjects(const std::string& name, const std::vector<std::string>& travelling,
                        const std::set<std::string>& carryItems) {
    (void)travelling;
    (void)carryItems;
    const auto file = levelFile(name);
    if (!file) throw FormatError(pyUpper(name) + ".IFF not found");
    std::vector<LevelObject> objects = LevelObjects::load(readWholeFile(*file));
    level = pyUpper(name);
    LevelData loaded;
    loaded.objs = std::move(objects);
    data = std::move(loaded);
}

}  // namespace quorvane
