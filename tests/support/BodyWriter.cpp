/*
 * Turns plain descriptions of limbs, skins, collision volumes and motions into the bytes of the
 * game's files, so tests can feed a reader known input. Small records are built first and then
 * wrapped in IFF chunks and forms. A motion becomes a head chunk followed by a pose chunk, and
 * both work from the same plan, so sizes and counts agree. The last function gives the motion a
 * reader should produce from that plan.
 */
#include "support/BodyWriter.h"

#include <algorithm>

#include "core/text/Text.h"
#include "support/ByteWriter.h"
#include "support/IFFWriter.h"

namespace quorvane::test::BodyWriter {

namespace {

// Fills a field of exactly the given width: short text is padded with zeros and long text is cut,
// without a closing zero.
void putText(Bytes& out, const std::string& text, size_t width) {
    Bytes raw = latin1Bytes(text);
    raw.resize(width, 0);
    out.insert(out.end(), raw.begin(), raw.end());
}

// Three 32-bit positions and three 16-bit angles make the 18 bytes that the record size formula
// starts from.
void putFrameHead(Bytes& out, const MotionFrame& frame) {
    for (int32_t v : frame.pos) appendLE32(out, uint32_t(v));
    for (int32_t v : frame.rootAngle) appendLE16(out, v);
}

}  // namespace

std::string bed(const std::vector<std::pair<std::string, std::vector<std::string>>>& lines) {
    std::string out;
    for (const auto& [key, values] : lines) {
        out += key + " = ";
        for (size_t i = 0; i < values.size(); ++i) out += (i ? "+" : "") + values[i];
        out += "\n";
    }
    return out;
}

Bytes limbRecord(const Limb& limb) {
    Bytes out;
    putText(out, limb.name, 9);
    appendLE16(out, limb.parent);
    for (int32_t v : limb.rest) appendLE16(out, v);
    for (int32_t v : limb.angle) appendLE16(out, v);
    appendLE32(out, uint32_t(limb.length));
    for (int32_t v : limb.offset) appendLE32(out, uint32_t(v));
    return out;
}

Bytes skeleton(const std::vector<Limb>& limbs) {
    Bytes records;
    for (const Limb& limb : limbs) {
        const Bytes r = limbRecord(limb);
        records.insert(records.end(), r.begin(), r.end());
    }
    return IFFWriter::form("SKEL", {IFFWriter::chunk("LIMB", records)});
}

Bytes skin(const std::vector<int>& links) {
    Bytes records;
    for (int l : links) appendLE16(records, l);
    return IFFWriter::form("SKIN", {IFFWriter::chunk("LINK", records)});
}

Bytes collision(const std::vector<ColVolume>& volumes) {
    Bytes out;
    for (const ColVolume& v : volumes) {
        out.push_back(uint8_t(v.limb));
        out.push_back(uint8_t(v.mode));
        appendLE32(out, uint32_t(v.half));
    }
    return out;
}

Bytes motionHead(const MotionPlan& plan) {
    // Bytes not set below stay zero. The codes have room for 44 entries, from byte 32 up to the
    // frame time at 76.
    Bytes out(83, 0);
    const Bytes name = latin1Bytes(plan.name);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 16), out.begin());
    out[24] = uint8_t(plan.strength);
    out[25] = uint8_t(plan.strikeLimb);
    out[28] = uint8_t(plan.codes.size());
    out[30] = uint8_t(plan.flags);
    out[31] = uint8_t(plan.kind);
    std::copy_n(plan.codes.begin(), std::min<size_t>(plan.codes.size(), 44), out.begin() + 32);
    out[76] = uint8_t(plan.frameTime);
    out[77] = uint8_t(plan.limbCount);
    // Each limb adds three 16-bit angles and two unread bytes, so three limbs give 18 + 8 * 3 =
    // 42. A plan can override the size.
    const int recordSize = plan.recordSize.value_or(18 + 8 * plan.limbCount);
    out[79] = uint8_t(recordSize);
    out[80] = uint8_t(recordSize >> 8);
    out[81] = uint8_t(plan.frames.size());
    out[82] = uint8_t(plan.frames.size() >> 8);
    return out;
}

// A count byte above 128 repeats the next value count - 128 times; one up to 127 announces that
// many literal values. So 5 5 5 5 7 8 becomes 132 5 2 7 8. Pairs stay literal, and the limit of
// 127 keeps both kinds of count within a byte.
Bytes runLength(const std::vector<int8_t>& values) {
    Bytes out;
    size_t i = 0;
    while (i < values.size()) {
        size_t same = 1;
        while (i + same < values.size() && same < 127 && values[i + same] == values[i]) ++same;
        if (same >= 3) {
            out.push_back(uint8_t(128 + same));
            out.push_back(uint8_t(values[i]));
            i += same;
            continue;
        }
        // A literal run up to the next run of three equal values.
        size_t end = i;
        while (end < values.size() && end - i < 127) {
            if (end + 2 < values.size() && values[end] == values[end + 1] && values[end] == values[end + 2]) break;
            ++end;
        }
        out.push_back(uint8_t(end - i));
        for (; i < end; ++i) out.push_back(uint8_t(values[i]));
    }
    return out;
}

Bytes motionPose(const MotionPlan& plan) {
    Bytes out;
    const size_t L = size_t(plan.limbCount);
    if (!plan.runLength) {
        const size_t recordSize = size_t(plan.recordSize.value_or(18 + 8 * plan.limbCount));
        for (const MotionFrame& frame : plan.frames) {
            Bytes record;
            putFrameHead(record, frame);
            for (size_t l = 0; l < L; ++l) {
                // A frame may list fewer limbs than the plan declares; the others get zero angles.
                const Int3 r = l < frame.limbs.size() ? frame.limbs[l] : Int3{};
                for (int32_t v : r) appendLE16(record, v);
                appendLE16(record, 0x7777);  // the two unread bytes
            }
            // Pads or cuts the record to the size the head announces.
            record.resize(recordSize, 0);
            out.insert(out.end(), record.begin(), record.end());
        }
        return out;
    }
    for (const MotionFrame& frame : plan.frames) putFrameHead(out, frame);
    std::vector<int8_t> planes;
    // Ordered by axis, then limb, then frame, so a limb that holds still yields a run of equal
    // values.
    for (size_t axis = 0; axis < 3; ++axis) {
        for (size_t l = 0; l < L; ++l) {
            for (const MotionFrame& frame : plan.frames) {
                // Angles shrink to 8 bits here, so a run-length plan must keep them within -128 to
                // 127 to read back unchanged.
                planes.push_back(int8_t(l < frame.limbs.size() ? frame.limbs[l][axis] : 0));
            }
        }
    }
    const Bytes stream = runLength(planes);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes motionFile(const std::vector<MotionPlan>& motions) {
    std::vector<Bytes> children;
    for (const MotionPlan& plan : motions) {
        children.push_back(IFFWriter::chunk("HEAD", motionHead(plan)));
        children.push_back(IFFWriter::chunk(plan.runLength ? "PRLE" : "POSE", motionPose(plan)));
    }
    return IFFWriter::form("MTN ", children);
}

Motion expected(const MotionPlan& plan) {
    Motion m;
    m.name = plan.name;
    m.frames = plan.frames;
    m.frameTime = plan.frameTime;
    m.flags = plan.flags;
    m.strength = plan.strength;
    m.strikeLimb = plan.strikeLimb;
    m.kind = plan.kind;
    // Code 254 anywhere in the list marks a looping motion; without codes the default of Motion
    // stands.
    if (!plan.codes.empty()) m.loops = std::find(plan.codes.begin(), plan.codes.end(), 254) != plan.codes.end();
    return m;
}

}  // namespace quorvane::test::BodyWriter
