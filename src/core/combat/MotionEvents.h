// Motion event lists: per motion of a figure type a short byte string read from the
// head chunks of the type's motion files. Bytes 0 to 223 mark where each frame of the
// motion begins; the bytes between the marks are events that happen when the figure
// reaches that frame (drop, take, fire, sound cues), and 254 ends the walk.
//
// The reader trusts nothing in the file: a head chunk too short for its count is
// skipped, and an event list whose count runs past its chunk is cut at the chunk's end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

// A decoded motion event: the number of frame marks before it, and its code.
struct MotionEventCode {
    int64_t after = 0;
    int64_t code = 0;

    bool operator==(const MotionEventCode&) const = default;
};

// Where the motion-event walk of one figure resumes: the motion instance (motId) it
// belongs to, the byte position and the frame index the walk reached (-1 before the
// first walk).
struct CueMark {
    int64_t id = 0;
    int64_t pos = 0;
    int64_t last = 0;

    bool operator==(const CueMark&) const = default;
};

// One motion's event list as its head chunk holds it.
struct MotionEventList {
    std::string name;  // upper-cased
    Bytes bytes;

    bool operator==(const MotionEventList&) const = default;
};

namespace MotionEvents {

inline constexpr uint8_t lastFrameMark = 223;
inline constexpr uint8_t drop = 238;       // the item of the figure's own hand, else left, else right
inline constexpr uint8_t take = 239;
inline constexpr uint8_t fire = 240;
inline constexpr uint8_t dropRight = 243;
inline constexpr uint8_t dropLeft = 244;
inline constexpr uint8_t end = 254;

// A head chunk shorter than this holds no count and is skipped.
inline constexpr int64_t minHead = 30;

// The event lists of one motion file, in file order: the first chunk of every child
// pair of the file's first top-level chunk (a last unpaired child is not read). Name:
// 16 bytes at 0, NUL-terminated; count: 16-bit little-endian at 28; the bytes from 32,
// cut at the chunk's end. Throws FormatError "motion file is not an IFF FORM" when the
// file does not start with a container, or the IFF parser's failure.
std::vector<MotionEventList> read(ByteView file);

// The events of a list: each byte 224 to 253 with the number of frame marks before it.
std::vector<MotionEventCode> decode(ByteView bytes);

// The sound cue of an event byte (249 is cue 4 ... 252 and 253 are cue 1); 0 for any
// other byte.
int cue(uint8_t code);

}  // namespace MotionEvents
}  // namespace quorvane
