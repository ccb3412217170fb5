// ExportedState: the running game as one plain value, everything the DOS save files need
// and nothing of the engine's object graph. The world fills it (WorldSaveExport.cpp);
// the save builder turns it into files. Names the DOS files carry are upper-cased,
// script values are plain integers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/save/Lists.h"
#include "core/save/SaveWrite.h"

namespace quorvane {

struct ExportedState {
    std::string level;  // "<LEVEL>.IFF"
    std::optional<std::string> camera;
    bool autoCamera = false;
    std::map<std::string, int64_t> vars;  // integer globals by upper-cased name
    std::vector<LogList> lists;
    std::map<std::string, std::array<double, 3>> figures;  // positions by figure key
    SaveWrite::ItemStates items;                           // by item-map key, missiles included
    SaveWrite::FigureStates figureStates;                  // by upper-cased figure key
    std::optional<std::string> player;
    std::vector<SaveWrite::TaskState> tasks;
    SaveWrite::ItemExtras itemExtra;                       // by upper-cased item key
    std::map<std::string, SaveWrite::MissileExtra> missiles;  // by upper-cased item key
    std::set<std::string> killed;
    std::vector<std::string> figureOrder;  // upper-cased keys of figures with a position
    std::vector<std::string> itemOrder;    // item-map keys in map order
    std::map<std::string, SaveWrite::OtherLevel> otherLevels;  // by the world's level name

    bool operator==(const ExportedState&) const = default;
};

}  // namespace quorvane
