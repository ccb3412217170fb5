// Posing a skeleton: the floating-point pose (solve, pose) that everything drawn uses,
// and the DOS engine's fixed-point pose (solveFixed, footDepth) for the foot offset.
#include <algorithm>

#include "core/formats/Skeleton.h"

namespace quorvane {

namespace {

// The parent whose results a limb builds on, or none for a root. A parent that is not
// listed before the limb has no results yet, so such a limb is placed like a root.
std::optional<size_t> parentOf(const std::vector<Limb>& limbs, size_t i) {
    const int parent = limbs[i].parent;
    // The negative test comes first, so the cast never sees a negative number. Comparing with i
    // also turns away the limb itself and indexes past the list: for limb 3, parent 2 is accepted
    // while 3 and 7 are not. Callers can therefore index their results without a further check.
    if (parent < 0 || size_t(parent) >= i) return std::nullopt;
    return size_t(parent);
}

Vec3 toVec3(const Int3& v) { return {double(v[0]), double(v[1]), double(v[2])}; }

// Turns about z, then x, then y, each applied to the result of the last. Rotations do not commute,
// so another order gives another pose.
Mat3 turned(const Mat3& m, const Int3& angles) {
    return m.rotated(angles[2], 2).rotated(angles[0], 0).rotated(angles[1], 1);
}

}  // namespace

SkeletonPose Skeleton::solve(const MotionFrame* frame) const {
    const double rootZ = frame != nullptr ? double(frame->pos[2]) : 0.0;
    SkeletonPose out;
    // The ends are kept apart because SkeletonPose carries starts only, while children attach to
    // ends.
    std::vector<Vec3> ends;
    for (size_t i = 0; i < limbs.size(); ++i) {
        const Limb& limb = limbs[i];
        const auto parent = parentOf(limbs, i);
        const Vec3 parentEnd = parent ? ends[*parent] : Vec3{0, 0, rootZ};
        // This may refer into out.rot, so its last use must come before the push_back below, which
        // can move the elements.
        const Mat3& parentRot = parent ? out.rot[*parent] : Mat3::identity;
        const Vec3 o = parentRot.apply(toVec3(limb.offset));
        Mat3 R = turned(parentRot, limb.rest);
        // Limbs beyond the frame's list keep their rest rotation.
        if (frame != nullptr && i < frame->limbs.size()) R = turned(R, frame->limbs[i]);
        Vec3 start;
        Vec3 end;
        for (size_t k = 0; k < 3; ++k) {
            start[k] = parentEnd[k] + o[k];
            // Row 1 is the image of the y axis, along which the length runs. An unturned limb of
            // length 100 starting at (0, 0, 50) ends at (0, 100, 50).
            end[k] = start[k] + R.r[1][k] * double(limb.length);
        }
        out.start.push_back(start);
        out.rot.push_back(R);
        ends.push_back(end);
    }
    return out;
}

std::vector<Vec3> Skeleton::pose(const std::vector<Vec3>& verts, const std::vector<int>& links,
                                 const MotionFrame& frame) const {
    // Solved without a frame, so the vertices are taken to be placed around a root at height 0.
    const SkeletonPose rest = solve(nullptr);
    const SkeletonPose posed = solve(&frame);
    const size_t count = std::min(verts.size(), links.size());
    std::vector<Vec3> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Vec3& v = verts[i];
        const int l = links[i];
        if (l < 0 || size_t(l) >= limbs.size()) {
            out.push_back(v);  // not carried by any limb: the link comes from the file
            continue;
        }
        const auto L = size_t(l);
        // Undoes the rest placement, then applies the posed one. With no turns, a rest start of
        // (0, 0, 10) and a posed start of (0, 0, 40), the vertex (0, 5, 10) becomes (0, 5, 0)
        // locally and ends at (0, 5, 40).
        const Vec3 local = rest.rot[L].inverseApply({v[0] - rest.start[L][0], v[1] - rest.start[L][1], v[2] - rest.start[L][2]});
        const Vec3 moved = posed.rot[L].apply(local);
        out.push_back({posed.start[L][0] + moved[0], posed.start[L][1] + moved[1], posed.start[L][2] + moved[2]});
    }
    return out;
}

int64_t length24(int32_t length) {
    // The top byte is dropped, then bit 23 decides the sign: 0x01000005 gives 5, 0x00FFFFFF gives
    // -1.
    const auto low = int64_t(uint32_t(length) & 0xFFFFFF);
    return low >= 0x800000 ? low - 0x1000000 : low;
}

FixedPose Skeleton::solveFixed(const CosTable& table) const {
    FixedPose out;
    for (size_t i = 0; i < limbs.size(); ++i) {
        const Limb& limb = limbs[i];
        const auto parent = parentOf(limbs, i);
        // out.pos holds end points, so a child begins where its parent ends; a root begins at the
        // origin.
        std::array<int64_t, 3> start = parent ? out.pos[*parent] : std::array<int64_t, 3>{0, 0, 0};
        const FixedMat& M = parent ? out.mat[*parent] : fixedIdentity;
        for (size_t a = 0; a < 3; ++a) {
            for (size_t k = 0; k < 3; ++k) start[k] += fixedMul(limb.offset[a], M[a][k]);
        }
        FixedMat mat = M;
        // Both turns act on a copy of the parent's matrix, rest first. solve() leaves limb.angle
        // out.
        rotate8(table, mat, limb.rest);
        rotate8(table, mat, limb.angle);
        const int64_t length = length24(limb.length);
        std::array<int64_t, 3> end;
        for (size_t k = 0; k < 3; ++k) end[k] = start[k] + fixedMul(length, mat[1][k]);
        out.pos.push_back(end);
        out.mat.push_back(mat);
    }
    return out;
}

int64_t Skeleton::footDepth(const CosTable& table) const {
    if (limbs.empty()) return 0;
    const FixedPose fixed = solveFixed(table);
    const int64_t top = fixed.pos[0][2];
    // The height the root limb gains along its own length, by the same product solveFixed() added
    // to its end.
    const int64_t d = fixedMul(length24(limbs[0].length), fixed.mat[0][1][2]);
    int64_t lowest = top;
    // Each end counts both as it is and shifted by d. Starting from top keeps the result from
    // going negative: with top 100, another end at 20 and d = -10, the lowest is 10 and the depth
    // 90.
    for (const auto& e : fixed.pos) lowest = std::min({lowest, e[2], e[2] + d});
    return top - lowest;
}

}  // namespace quorvane
