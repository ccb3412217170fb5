/*
 * Builds one object record front to back: a zeroed head of 191 bytes filled at fixed offsets,
 * then, unless the tag is ITEM, a tail appended field by field. The in-trigger bytes and camera
 * names vary in length, so later fields have no fixed offset and the order of the appends is the
 * layout. Shortened guard records come from the same builder.
 */
#include "support/ObjRecWriter.h"

#include <algorithm>

#include "core/text/Text.h"
#include "support/ByteWriter.h"

namespace quorvane::test {

namespace {

// Text longer than `width` is cut with no zero after it; shorter text leaves the rest of the field
// untouched, so the field must already exist and be zeroed.
void putText(Bytes& out, size_t at, const std::string& text, size_t width) {
    const Bytes bytes = latin1Bytes(text);
    std::copy_n(bytes.begin(), std::min(bytes.size(), width), out.begin() + long(at));
}

constexpr int markerValue = 0x75F9;

}  // namespace

Bytes ObjRecPlan::build() const {
    Bytes out(191, 0);
    putText(out, 0, name, 9);
    for (size_t i = 0; i < 3; ++i) putLE32(out, 9 + 4 * i, uint32_t(pos[i]));
    out[21] = flags;
    putLE16(out, 22, holder);
    putText(out, 24, hand, 9);
    putText(out, 33, inst, 25);
    for (size_t i = 0; i < 3; ++i) putLE32(out, 58 + 4 * i, uint32_t(velocity[i]));
    for (size_t i = 0; i < 10; ++i) putLE32(out, 106 + 4 * i, uint32_t(locals[i]));
    for (size_t i = 0; i < 9; ++i) putLE32(out, 147 + 4 * i, uint32_t(matrix[i]));
    if (tag == "ITEM") return out;

    appendLE16(out, markerValue);  // 191
    out.resize(202, 0);            // type2
    appendLE16(out, enemy);
    appendLE16(out, motionTask);
    appendLE16(out, aiTask);
    appendLE16(out, 0);            // task3
    appendLE16(out, markerValue);  // 210
    out.push_back(0);              // 212
    appendLE32(out, teeter ? 1 : 0);
    out.resize(217 + 25, 0);
    putText(out, 217, motion, 25);
    appendLE16(out, int(inTrig.size()));
    out.insert(out.end(), inTrig.begin(), inTrig.end());
    appendLE16(out, markerValue);
    const size_t nameAt = out.size();
    out.resize(nameAt + 25, 0);
    putText(out, nameAt, aiName, 25);
    appendLE32(out, uint32_t(zCap));
    appendLE16(out, int(viewCams.size()));
    for (const std::string& camera : viewCams) {
        const size_t at = out.size();
        out.resize(at + 9, 0);
        putText(out, at, camera, 9);
    }
    appendLE16(out, aiOff);
    appendLE16(out, int(avoid.size()));
    // The slots take 32 bytes whatever the count says: with 10 pairs given, the count is 10 and
    // the first 8 follow.
    for (size_t i = 0; i < 8; ++i) {
        appendLE16(out, i < avoid.size() ? avoid[i].first : 0);
        appendLE16(out, i < avoid.size() ? avoid[i].second : 0);
    }
    appendLE32(out, uint32_t(foot));
    out.resize(out.size() + 16, 0);
    appendLE16(out, markerValue);
    out.resize(out.size() + 21, 0);
    if (tag == "PLAY") {
        appendLE16(out, hookTask);
        appendLE32(out, playerClock);
        appendLE16(out, playerTarget);
    }
    return out;
}

Bytes cutGuardRecord(size_t cut) {
    ObjRecPlan guard;
    guard.name = "DUMMY";
    guard.inst = "GUARD";
    Bytes record = guard.build();
    // With its lists empty the guard takes 356 bytes, so a cut of 2 leaves 354; a cut beyond the
    // size leaves an empty record instead of wrapping around.
    record.resize(record.size() - std::min(cut, record.size()));
    return record;
}

}  // namespace quorvane::test
