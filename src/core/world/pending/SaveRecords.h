// Waiting for saved games: the typed view of a level's FIGR, ITEM and PLAY records
// (ObjRec), which keeps only its tag and bytes until the saved-game code gives it its
// layout checks and accessors.
#pragma once

#include <set>
#include <string>

#include "core/formats/Bytes.h"

namespace quorvane {

// One FIGR, ITEM or PLAY record of a level file.
struct ObjRec {
    std::string tag;
    Bytes buf;

    // The record tags it understands.
    static const std::set<std::string>& tags() {
        static const std::set<std::string> all{"FIGR", "ITEM", "PLAY"};
        return all;
    }

    bool operator==(const ObjRec&) const = default;
};

}  // namespace quorvane
