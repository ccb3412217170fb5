// Levels read for looking, not for play: a level's cameras and the figures it places,
// and the index of every starting level of the game folder's INITGAME folder with the
// level that owns each camera. Playing a level goes through the world's own loading.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/GameFolder.h"
#include "core/formats/Camera.h"

namespace quorvane {

struct LevelFigure {
    std::string instance;             // the unique instance name, upper-cased
    std::string type;                 // the figure type (its BODY files), upper-cased
    std::array<double, 3> position{};  // the record's point, engine units

    bool operator==(const LevelFigure&) const = default;
};

struct Level {
    std::string name;
    std::map<std::string, Camera> cameras;  // by the record's name upper-cased; the later record wins
    std::vector<LevelFigure> figures;       // "FIGR" records in file order, the first of each instance

    // Throws the failures of LevelObjects::load.
    Level(std::string name, ByteView data);
};

struct LevelIndex {
    std::map<std::string, Level> levels;            // by file name without extension, upper-cased
    std::map<std::string, std::string> cameraLevel;  // camera name to the first level holding it

    // Every ".IFF" file of INITGAME in listing order; the first failure fails the whole
    // index. A listed file that no longer resolves fails with "INITGAME/<file> not
    // found in <folder>", a damaged one with its reader's failure after its path
    // ("INITGAME/<file>: not an IFF FORM"); file-system errors pass through.
    explicit LevelIndex(const GameFolder& game);
};

}  // namespace quorvane
