// The world's combat and item bookkeeping (ItemState): pick-up targets, the motion
// event lists of every figure type read so far, where each figure's event walk
// resumes, and the item meshes. Made with the world, never replaced.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/combat/MotionEvents.h"
#include "core/formats/EORMesh.h"

namespace quorvane {

class ItemState final {
public:
    std::map<std::string, std::string> pickTargets;  // figure name -> item key
    // Figure type -> motion -> events, and the raw bytes the walk reads. An entry for a
    // type means its motion files have been read (also when they gave nothing).
    std::map<std::string, std::map<std::string, std::vector<MotionEventCode>>> events;
    std::map<std::string, std::map<std::string, Bytes>> eventLists;
    std::map<std::string, CueMark> cueSeen;  // figure name -> mark
    // Item type -> its mesh; a null entry records a type without a usable mesh.
    std::map<std::string, std::shared_ptr<const EORMesh>> meshes;
};

}  // namespace quorvane
