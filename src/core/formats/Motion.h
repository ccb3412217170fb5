// Motions: the animations of a figure type, read from its motion files. A motion file
// is an IFF container whose children pair up: a head chunk (name, timing, the limb and
// frame counts) and a pose chunk holding the frames, either as plain records (chunk id
// "POSE") or as a run-length stream of signed bytes in three planes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

using Int3 = std::array<int32_t, 3>;

struct MotionFrame {
    Int3 pos{};               // root position; posing uses z as the root's height
    Int3 rootAngle{};         // stored root angles, 16-bit each
    std::vector<Int3> limbs;  // per limb: rotation about x, y, z in 1/256 of a turn

    // Byte i (0 ... 5) of the root angles: of component i / 2, the low byte for even i,
    // the high byte for odd i. Other values of i give 0.
    int guardByte(int i) const;

    bool operator==(const MotionFrame&) const = default;
};

struct Motion {
    std::string name;  // up to 16 characters; upper-cased when taken into figure assets
    std::vector<MotionFrame> frames;
    int frameTime = 0;
    int flags = 0;
    int strength = 0;
    int strikeLimb = 0;
    int kind = 0;
    // None when the head's code list is empty; true when it holds the code 254.
    std::optional<bool> loops;

    // The motions of a motion file in file order. Fails with FormatError "MTN is not an
    // IFF FORM", "PRLE stream too short", "MTN frames take more than <n> bytes", or
    // the bounds message sized to the chunk being read.
    static std::vector<Motion> load(ByteView data);

    // What one motion file may make the engine hold, in bytes of decoded frames: plain
    // records may overlap (a record size smaller than its fields, even 0), so a few bytes
    // can stand for any number of frames. A frame takes its fixed fields and 12 bytes a
    // limb (frameBytes), over all motions of the file together. A DOS-era motion file
    // held its rotations as 3 bytes each in a machine of a few MB; at 12 bytes each, a
    // file of a quarter of a million rotations (far beyond the game's largest) is a few
    // MB, and 8 MB stays small beside the engine's other limits.
    static constexpr int64_t maxFrameBytes = int64_t(8) << 20;
    static int64_t frameBytes(int limbs);
    // What `load` would hold of a motion file's frames, in frameBytes, read from its
    // heads alone (nothing is decoded); heads it cannot read count nothing, `load` tells
    // them. For a caller that keeps several files within a budget of its own.
    static int64_t claimedBytes(ByteView data);

    // The bytes the motion holds: its frames (frameBytes) and its own record.
    int64_t heldBytes() const;

    bool operator==(const Motion&) const = default;
};

// A list of motion frames held by several owners without copies: a figure playing a
// motion and a pose it holds refer to the frames of the motion in its type's assets
// (keeping those alive), so fifty figures of one type hold one copy. A list of its own
// (the one frame a stopped figure keeps) is made by `owning`. Read like the vector it
// holds; two lists are equal when their frames are.
class FrameList {
public:
    FrameList() = default;
    // Refers to `frames`, which `owner` keeps alive (an aliasing pointer).
    template <class Owner>
    FrameList(std::shared_ptr<Owner> owner, const std::vector<MotionFrame>& frames)
        : frames_(std::move(owner), &frames) {}
    static FrameList owning(std::vector<MotionFrame> frames) {
        FrameList list;
        list.frames_ = std::make_shared<const std::vector<MotionFrame>>(std::move(frames));
        return list;
    }

    const std::vector<MotionFrame>& list() const { return frames_ ? *frames_ : none(); }
    operator const std::vector<MotionFrame>&() const { return list(); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const MotionFrame& operator[](size_t i) const { return list()[i]; }
    const MotionFrame& front() const { return list().front(); }
    const MotionFrame& back() const { return list().back(); }
    auto begin() const { return list().begin(); }
    auto end() const { return list().end(); }
    // Whether this list is `frames` itself rather than a copy of them.
    bool refersTo(const std::vector<MotionFrame>& frames) const { return &list() == &frames; }

    bool operator==(const FrameList& other) const {
        return frames_ == other.frames_ || list() == other.list();
    }
    bool operator==(const std::vector<MotionFrame>& other) const { return list() == other; }

private:
    static const std::vector<MotionFrame>& none() {
        static const std::vector<MotionFrame> empty;
        return empty;
    }

    std::shared_ptr<const std::vector<MotionFrame>> frames_;
};

}  // namespace quorvane
