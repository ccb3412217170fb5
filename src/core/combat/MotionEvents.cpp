// Motion event list reader: head chunks of a motion file, clamped to their chunk.
#include "core/combat/MotionEvents.h"

#include <algorithm>

#include "core/formats/FormatError.h"
#include "core/formats/IFF.h"
#include "core/text/Text.h"

namespace quorvane::MotionEvents {

std::vector<MotionEventList> read(ByteView file) {
    const std::vector<IFFNode> top = IFF::parse(file);
    if (top.empty() || !top.front().isContainer()) throw FormatError("motion file is not an IFF FORM");
    const std::vector<IFFNode>& children = top.front().children;
    std::vector<MotionEventList> lists;
    // Testing k + 1 rather than k is what leaves out a last child without a partner; the second
    // child of a pair is never read here.
    for (size_t k = 0; k + 1 < children.size(); k += 2) {
        const ByteView head = children[k].data(file);
        if (int64_t(head.size()) < minHead) continue;
        const int64_t count = u16(head, 28);
        // A head of 30 or 31 bytes passes the length test although its list would start at 32, so
        // the cut at the chunk's end matters even for the start.
        lists.push_back({pyUpper(cString(head, 0, 16)), slice(head, 32, 32 + count)});
    }
    return lists;
}

std::vector<MotionEventCode> decode(ByteView bytes) {
    std::vector<MotionEventCode> events;
    int64_t marks = 0;
    for (const uint8_t b : bytes) {
        if (b <= lastFrameMark) {
            ++marks;
        } else if (b < end) {
            // Bytes 0, 240, 1, 249 give the events {1, 240} and {2, 249}. Bytes 254 and 255 add
            // nothing and do not stop the loop.
            events.push_back({marks, b});
        }
    }
    return events;
}

int cue(uint8_t code) {
    switch (code) {
        case 249: return 4;
        case 250: return 3;
        case 251: return 2;
        case 252:
        case 253: return 1;
        default: return 0;
    }
}

}  // namespace quorvane::MotionEvents
