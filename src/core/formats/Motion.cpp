// Motion file reader: head and pose chunk pairs, poses in plain records or in the
// planar run-length form.
#include "core/formats/Motion.h"

#include <algorithm>
#include <utility>

#include "core/formats/IFF.h"

namespace quorvane {

int MotionFrame::guardByte(int i) const {
    if (i < 0 || i > 5) return 0;
    const auto value = uint16_t(rootAngle[size_t(i / 2)]);
    return i % 2 == 0 ? value & 0xFF : value >> 8;
}

namespace {

Int3 readPos(ByteView chunk, int64_t at) { return {s32(chunk, at), s32(chunk, at + 4), s32(chunk, at + 8)}; }

Int3 readAngles(ByteView chunk, int64_t at) { return {s16(chunk, at), s16(chunk, at + 2), s16(chunk, at + 4)}; }

// Frame f at f * S: position, root angles, then limb l's rotation at 18 + 8l. Records
// smaller than their fields overlap and are read as they lie.
std::vector<MotionFrame> plainFrames(ByteView pose, int limbs, int64_t recordSize, int count) {
    std::vector<MotionFrame> frames;
    frames.reserve(size_t(count));
    for (int f = 0; f < count; ++f) {
        const int64_t at = f * recordSize;
        MotionFrame frame;
        frame.limbs.reserve(size_t(limbs));
        frame.pos = readPos(pose, at);
        frame.rootAngle = readAngles(pose, at + 12);
        for (int l = 0; l < limbs; ++l) frame.limbs.push_back(readAngles(pose, at + 18 + 8 * l));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The run-length stream from `from` to the end: a control byte below 128 is followed
// by that many literal bytes (fewer when the chunk ends); a control byte c of 128 or
// more by one byte repeated c - 128 times. The whole stream is walked (a repeat whose
// value is missing fails wherever it lies), but only the first `wanted` values are
// kept: values beyond them are never used, and a long stream of repeats must not
// turn into a large allocation. Answers the values kept and the stream's full count.
std::pair<std::vector<int8_t>, int64_t> decodeRuns(ByteView pose, int64_t from, int64_t wanted) {
    std::vector<int8_t> values;
    int64_t count = 0;
    const auto keep = [&](int8_t value, int64_t times) {
        const int64_t room = std::max<int64_t>(0, std::min(times, wanted - count));
        values.insert(values.end(), size_t(room), value);
        count += times;
    };
    const auto size = int64_t(pose.size());
    int64_t p = from;
    while (p < size) {
        const int control = pose[size_t(p++)];
        if (control < 128) {
            const int64_t end = std::min(size, p + control);
            for (; p < end; ++p) keep(int8_t(pose[size_t(p)]), 1);
        } else {
            keep(int8_t(u8(pose, p++)), control - 128);
        }
    }
    return {std::move(values), count};
}

// 18-byte frame heads, then three planes (x, y, z) of L x F values, limb by limb and
// within a limb frame by frame.
std::vector<MotionFrame> runLengthFrames(ByteView pose, int limbs, int count) {
    const int64_t headBytes = int64_t(count) * 18;
    const int64_t plane = int64_t(limbs) * count;
    const auto [values, decoded] = decodeRuns(pose, headBytes, 3 * plane);
    if (decoded < 3 * plane) throw FormatError("PRLE stream too short");
    std::vector<MotionFrame> frames;
    for (int f = 0; f < count; ++f) {
        MotionFrame frame;
        frame.limbs.reserve(size_t(limbs));
        frame.pos = readPos(pose, int64_t(f) * 18);
        frame.rootAngle = readAngles(pose, int64_t(f) * 18 + 12);
        for (int l = 0; l < limbs; ++l) {
            const int64_t i = int64_t(l) * count + f;
            frame.limbs.push_back({values[size_t(i)], values[size_t(plane + i)], values[size_t(2 * plane + i)]});
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// `budget` is what the file may still hold, in bytes (Motion::maxFrameBytes).
Motion readMotion(ByteView head, const IFFNode& poseNode, ByteView pose, int64_t& budget) {
    const int limbs = u8(head, 77);
    const int recordSize = u16(head, 79);
    const int count = u16(head, 81);
    const int codeCount = u8(head, 28);
    check(head, 32, codeCount);
    const ByteView codes = head.subspan(32, size_t(codeCount));
    budget -= int64_t(count) * Motion::frameBytes(limbs);
    if (budget < 0) throw FormatError("MTN frames take more than " + std::to_string(Motion::maxFrameBytes) + " bytes");

    Motion motion;
    motion.frames = poseNode.id == "POSE" ? plainFrames(pose, limbs, recordSize, count)
                                          : runLengthFrames(pose, limbs, count);
    motion.name = cString(head, 0, 16);
    motion.frameTime = head[76];
    motion.flags = head[30];
    motion.strength = head[24];
    motion.strikeLimb = head[25];
    motion.kind = head[31];
    if (!codes.empty()) motion.loops = std::find(codes.begin(), codes.end(), uint8_t{254}) != codes.end();
    return motion;
}

}  // namespace

int64_t Motion::frameBytes(int limbs) {
    // The frame itself, and its limb list's allocation with the allocator's header.
    return int64_t(sizeof(MotionFrame)) + (limbs > 0 ? 16 + int64_t(sizeof(Int3)) * limbs : 0);
}

int64_t Motion::claimedBytes(ByteView data) {
    std::vector<IFFNode> top;
    try {
        top = IFF::parse(data);
    } catch (const FormatError&) {
        return 0;
    }
    if (top.empty()) return 0;
    const std::vector<IFFNode>& children = top.front().children;
    int64_t bytes = 0;
    for (size_t k = 0; k + 1 < children.size(); k += 2) {
        const ByteView head = children[k].data(data);
        if (head.size() < 83) continue;
        bytes += int64_t(u16(head, 81)) * frameBytes(u8(head, 77));
    }
    return bytes;
}

int64_t Motion::heldBytes() const {
    int64_t bytes = int64_t(sizeof(Motion)) + int64_t(name.size());
    for (const MotionFrame& frame : frames) bytes += frameBytes(int(frame.limbs.size()));
    return bytes;
}

std::vector<Motion> Motion::load(ByteView data) {
    const std::vector<IFFNode> top = IFF::parse(data);
    if (top.empty() || top.front().children.empty()) throw FormatError("MTN is not an IFF FORM");
    const std::vector<IFFNode>& children = top.front().children;
    std::vector<Motion> motions;
    int64_t budget = maxFrameBytes;
    for (size_t k = 0; k + 1 < children.size(); k += 2) {
        motions.push_back(readMotion(children[k].data(data), children[k + 1], children[k + 1].data(data), budget));
    }
    return motions;
}

}  // namespace quorvane
