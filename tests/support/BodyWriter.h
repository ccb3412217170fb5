// Writes the body files of a figure type for tests: BED texts, skeleton (LIMB), skin
// (LINK), collision and motion files, motions in plain POSE records or in the planar
// run-length form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/ColVolume.h"
#include "core/formats/Motion.h"
#include "core/formats/Skeleton.h"

namespace quorvane::test {

namespace BodyWriter {

// "KEY = v1+v2" lines joined with line feeds.
std::string bed(const std::vector<std::pair<std::string, std::vector<std::string>>>& lines);

// One 39-byte LIMB record.
Bytes limbRecord(const Limb& limb);
// FORM SKEL holding a LIMB chunk of the limbs' records.
Bytes skeleton(const std::vector<Limb>& limbs);
// FORM SKIN holding a LINK chunk of 16-bit limb indices.
Bytes skin(const std::vector<int>& links);
Bytes collision(const std::vector<ColVolume>& volumes);

struct MotionPlan {
    std::string name;
    int frameTime = 0, flags = 0, strength = 0, strikeLimb = 0, kind = 0;
    std::vector<uint8_t> codes;   // the code list; holding 254 makes the motion loop
    int limbCount = 0;            // L of every frame
    std::vector<MotionFrame> frames;
    bool runLength = false;       // pose chunk "PRLE" (run-length) instead of "POSE"
    std::optional<int> recordSize; // S of the plain form; default 18 + 8 L
};

// The 83-byte head chunk data of a motion.
Bytes motionHead(const MotionPlan& plan);
// The pose chunk data: plain records, or the 18-byte frame heads and the encoded planes.
Bytes motionPose(const MotionPlan& plan);
// Signed bytes as a run-length stream: runs of three or more equal values as repeats,
// the rest as literals, each run at most 127 long.
Bytes runLength(const std::vector<int8_t>& values);
// FORM MTN holding a head chunk and a pose chunk per motion.
Bytes motionFile(const std::vector<MotionPlan>& motions);

// A motion plan whose fields match a read Motion (for comparing with the reader).
Motion expected(const MotionPlan& plan);

}  // namespace BodyWriter
}  // namespace quorvane::test
