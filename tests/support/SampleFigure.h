// A small figure type for tests, written into a synthetic game folder: five limbs
// (pelvis, chest, head, two legs; z is up), a mesh of eight vertices and three
// polygons with one texture, a STAND motion in plain records and a WALK motion in the
// run-length form, and two collision volumes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/formats/CosTable.h"
#include "support/BodyWriter.h"
#include "support/EORWriter.h"
#include "support/GameFolderBuilder.h"

namespace quorvane::test::SampleFigure {

inline constexpr const char* defaultType = "DUMMY";

std::vector<Limb> limbs();
std::vector<std::array<int32_t, 3>> verts();
std::vector<int> links();
EORBuilder mesh();
std::vector<BodyWriter::MotionPlan> motions();
std::vector<ColVolume> volumes();

// Writes BODY/<type>.BED naming <type>.EOR, .SKL, .SKN and .MTN, those files, and
// BODY/<type>.COL.
void addTo(GameFolderBuilder& game, const std::string& type = defaultType);
// Replaces the folder's QUORVANE.EXE with one that carries `table`.
void addCosTable(GameFolderBuilder& game, const CosTable& table);

}  // namespace quorvane::test::SampleFigure
