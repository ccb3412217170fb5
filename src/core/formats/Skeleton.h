// Skeletons: the limbs of a figure type, read from the LIMB chunk of its skeleton file,
// and the arithmetic that poses them: a floating-point pose for drawing and limb
// geometry, and the DOS engine's fixed-point pose for the foot offset.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/CosTable.h"
#include "core/formats/Mat3.h"
#include "core/formats/Motion.h"

namespace quorvane {

struct Limb {
    std::string name;   // up to nine Latin-1 characters
    int parent = -1;    // index of the parent limb; negative for a root
    Int3 rest{};        // rest rotation about x, y, z, 1/256 of a turn
    Int3 angle{};       // second rotation, used by the fixed-point pose only
    int32_t length = 0; // along the limb's own y axis, engine units
    Int3 offset{};      // start relative to the parent's end, in the parent's frame

    bool operator==(const Limb&) const = default;
};

// Where every limb starts and how it is turned, in skeleton order.
struct SkeletonPose {
    std::vector<Vec3> start;
    std::vector<Mat3> rot;
};

// The fixed-point pose: every limb's end point and rotation, in skeleton order.
struct FixedPose {
    std::vector<std::array<int64_t, 3>> pos;
    std::vector<FixedMat> mat;
};

struct Skeleton {
    std::vector<Limb> limbs;

    Skeleton() = default;
    // Reads the first "LIMB" found anywhere in the file: a big-endian size, then
    // size / 39 records. Fails with "tag LIMB not found" or the bounds message sized to
    // the whole file.
    explicit Skeleton(ByteView data);

    // Limbs in list order, each placed at its parent's end. With a frame, the root
    // stands at the frame's height (pos z) and each limb the frame covers is turned by
    // its rotation after the rest rotation. A limb whose parent is not an earlier limb
    // is placed like a root.
    SkeletonPose solve(const MotionFrame* frame = nullptr) const;

    // Carries every vertex from its limb's rest placement to the limb's placement in
    // `frame`. As many points as the shorter of the two lists; a vertex whose link names
    // no limb of this skeleton is not carried and keeps its place.
    std::vector<Vec3> pose(const std::vector<Vec3>& verts, const std::vector<int>& links,
                           const MotionFrame& frame) const;

    // The DOS engine's pose in 8.8 fixed point over the executable's cosine table.
    FixedPose solveFixed(const CosTable& table) const;

    // How far the lowest limb end lies below the root limb's end, in engine units
    // (0 for a skeleton without limbs).
    int64_t footDepth(const CosTable& table) const;

    bool operator==(const Skeleton&) const = default;
};

// A limb length as the fixed-point pose takes it: its low 24 bits, sign-extended.
int64_t length24(int32_t length);

}  // namespace quorvane
